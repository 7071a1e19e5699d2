// What the fuzz targets share: a check that stops the run with the input's story when the
// code under test and the target's reference disagree. libFuzzer keeps the input that aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, what)                                                          \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d): %s\n", #condition, __FILE__, \
                         __LINE__, std::string(what).c_str());                              \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

// A printable form of bytes, for the failure message.
inline std::string Shown(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            shown.push_back(static_cast<char>(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}
