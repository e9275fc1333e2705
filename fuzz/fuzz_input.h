#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz entry functions.

// The fuzzer's bytes, copied: its buffer is gone once the entry returns.
inline QByteArray inputBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A property of the parser that must hold for every input: breaking it stops
// the run like a crash, so that the fuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "Propriété non tenue: %s\n", property);
        std::abort();
    }
}

// The moment against which a signed file's expiry is judged, the same for every run.
inline QDateTime fuzzNow() {
    return QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
}
