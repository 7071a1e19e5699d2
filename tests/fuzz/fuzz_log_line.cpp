// A text on its log line: whatever the bytes, the line holds no control character, no line or
// paragraph separator and nothing that is not UTF-8, and reading its escapes back gives the
// bytes given (LF and CR as blanks, a trailing line break dropped).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "LogFile.h"
#include "Utf8Text.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads hex digits of text from at; -1 when they are not all there.
long HexAt(const std::string& text, size_t at, size_t digits) {
    if (at + digits > text.size()) return -1;
    long value = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int v = HexValue(text[at + k]);
        if (v < 0) return -1;
        value = value * 16 + v;
    }
    return value;
}

void PutUtf8(std::string& out, long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// "\\" is a backslash, "\xHH" a byte, "\uHHHH" a code point; any other backslash is itself.
std::string Unescape(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char kind = line[i + 1];
            long value = -1;
            if (kind == '\\') {
                out += '\\';
                i += 2;
                continue;
            }
            if (kind == 'x' && (value = HexAt(line, i + 2, 2)) >= 0) {
                out += static_cast<char>(value);
                i += 4;
                continue;
            }
            if (kind == 'u' && (value = HexAt(line, i + 2, 4)) >= 0) {
                PutUtf8(out, value);
                i += 6;
                continue;
            }
        }
        out += line[i++];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string given(reinterpret_cast<const char*>(data), size);
    std::string line = "kept ";
    VorLog::AppendOneLine(line, given.data(), given.size());
    FUZZ_CHECK(line.compare(0, 5, "kept ") == 0, "what was there before was touched: " + Shown(given));
    line.erase(0, 5);

    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    for (size_t i = 0; i < line.size();) {
        char32_t cp = 0;
        const size_t len = VorText::ValidSequence(p + i, line.size() - i, cp);
        FUZZ_CHECK(len > 0, "not UTF-8: " + Shown(line));
        FUZZ_CHECK(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F) && cp != 0x2028 && cp != 0x2029,
                   "a control on the line: " + Shown(line) + " from " + Shown(given));
        i += len;
    }

    std::string expected = given;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    for (char& c : expected) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    FUZZ_CHECK(Unescape(line) == expected, Shown(line) + " does not read back as " + Shown(expected));
    return 0;
}
