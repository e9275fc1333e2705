/*
 * Converts text between UTF-8, numbered code pages and UTF-16 through iconv. The three public
 * functions each build a short-lived Converter for one direction and hand it a replacement text
 * and a skip function, which says how many input bytes one replacement stands for. Bad input
 * therefore costs a replacement, while an unknown code page throws std::invalid_argument.
 */
#include "sim_code_page.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace sim {
namespace {

std::string iconvName(int codePage) {
    return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {
        // iconv_open's documented failure value is (iconv_t)-1.
        if (handle_ == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
            throw std::invalid_argument("page de code inconnue: " + from + " vers " + to);
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole text; an input sequence that cannot be converted is
    // skipped (its length given by skip) and replaced.
    std::string convert(const std::string& input, const std::string& replacement,
                        std::size_t (*skip)(const std::string&, std::size_t)) {
        std::string output;
        std::size_t position = 0;
        // Each pass fills at most one buffer. iconv moves `in` and lowers inLeft as it consumes,
        // so the next position follows from what is left.
        while (position < input.size()) {
            char buffer[256];
            char* in = const_cast<char*>(input.data()) + position;
            std::size_t inLeft = input.size() - position;
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, sizeof buffer - outLeft);
            position = input.size() - inLeft;
            // E2BIG means that the buffer filled up, and the next pass goes on from there. The
            // other failures, an invalid or a truncated sequence, stop at the offending bytes.
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                output += replacement;
                position += skip(input, position);
                // Puts the descriptor back in its initial state after the failure, before the text
                // that follows.
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return output;
    }

private:
    iconv_t handle_;
};

std::size_t utf8SequenceLength(const std::string& text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    // The lead byte gives the length: for a euro sign (E2 82 AC) it is 3, so code page 850 gets
    // one '?' rather than three. The minimum keeps a sequence cut short within the text.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - position);
}

std::size_t oneByte(const std::string&, std::size_t) {
    return 1;
}

} // namespace

std::string utf8ToCodePage(const std::string& utf8, int codePage) {
    if (codePage == 65001) {
        return utf8;
    }
    return Converter(iconvName(codePage), "UTF-8").convert(utf8, "?", utf8SequenceLength);
}

std::string codePageToUtf8(const std::string& bytes, int codePage) {
    return Converter("UTF-8", iconvName(codePage)).convert(bytes, "\xEF\xBF\xBD", oneByte);
}

std::string utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    const auto twoBytes = [](const std::string& text, std::size_t position) {
        return std::min<std::size_t>(2, text.size() - position);
    };
    return Converter("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE")
        .convert(bytes, "\xEF\xBF\xBD", twoBytes);
}

} // namespace sim
