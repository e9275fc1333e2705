/*
 * Reports failed expectations on the standard output and counts them in one shared counter. The
 * macros add the expression's text and place, and CHECK and CHECK_EQUAL give back the result so
 * that a case can print more or skip what depends on it.
 */
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

// The suite's own checks, with the standard library only, so that it builds
// for Windows without Qt. A failed check is reported and the case goes on; a
// failed requirement ends the case.
namespace conformance {

// Carries no data: CHECK has already counted and printed the failure before REQUIRE throws this.
struct CaseAborted {};

int& failureCount();

// Instantiated for both operands of CHECK_EQUAL, even when the check passes, so their types must
// be printable. Strings are quoted, which makes an empty one visible.
template <typename T> std::string describe(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return '"' + value + '"';
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? describe(*value) : std::string("(nothing)");
    } else {
        std::ostringstream text;
        // The unary plus promotes small integers to int, so a std::uint8_t of 65 prints as 65 and
        // not as the letter A.
        text << +value;
        return text.str();
    }
}

inline bool check(bool passed, const char* expression, const char* file, int line) {
    if (!passed) {
        ++failureCount();
        std::cout << "  FAIL " << file << ':' << line << ": " << expression << '\n';
    }
    return passed;
}

template <typename A, typename E>
bool checkEqual(const A& actual, const E& expected, const char* expression, const char* file,
                int line) {
    const bool passed = actual == expected;
    if (!passed) {
        ++failureCount();
        std::cout << "  FAIL " << file << ':' << line << ": " << expression << " is "
                  << describe(actual) << ", expected " << describe(expected) << '\n';
    }
    return passed;
}

} // namespace conformance

#define CHECK(condition)                                                                           \
    ::conformance::check(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQUAL(actual, expected)                                                              \
    ::conformance::checkEqual((actual), (expected), #actual, __FILE__, __LINE__)
// The do-while makes the macro a single statement, so it can stand in an if without braces.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!CHECK(condition)) {                                                                   \
            throw ::conformance::CaseAborted();                                                    \
        }                                                                                          \
    } while (false)
