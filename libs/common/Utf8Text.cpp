#include "Utf8Text.h"

#include <cstring>

namespace VorText {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // invalid byte b maps to kEscapeBase + b
constexpr char32_t kReplacement = 0xFFFD;

void AppendWide(std::wstring& out, char32_t cp) {
    // With a 2-byte wchar_t a larger code point needs a surrogate pair: 0x1F600 less 0x10000 is
    // 0xF600, which gives 0xD83D and 0xDE00.
    if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Length of the valid UTF-8 sequence starting at p (at most n bytes), 0 when invalid.
size_t ValidSequence(const unsigned char* p, size_t n, char32_t& cp) {
    unsigned char b = p[0];
    size_t len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass 0x10FFFF, so
        // neither range is a lead byte.
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2; cp = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3; cp = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4; cp = b & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates must fail here as
    // well: ED B2 80 would decode to 0xDC80 and come back as the single byte 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::wstring Utf8ToWide(const char* data, size_t size) {
    std::wstring out;
    if (data == nullptr) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Plain ASCII, the bulk of most texts, goes across without the checks below.
    size_t i = 0;
    while (i < size && p[i] < 0x80) ++i;
    out.assign(p, p + i);
    if (i == size) return out;
    out.reserve(size);
    while (i < size) {
        char32_t cp = 0;
        size_t len = ValidSequence(p + i, size - i, cp);
        if (len == 0) {
            // Only one byte is consumed, so a valid character right after it is still found: E2 41
            // becomes 0xDCE2 and then 'A'.
            AppendWide(out, kEscapeBase + p[i]);
            ++i;
        } else {
            AppendWide(out, cp);
            i += len;
        }
    }
    return out;
}

void AppendUtf8Of(std::string& out, const wchar_t* data, size_t size) {
    if (data == nullptr) return;
    // Plain ASCII, the bulk of most texts, goes across in one pass without the checks below.
    const size_t start = out.size();
    out.resize(start + size);
    char* to = &out[start];
    size_t i = 0;
    // Eight characters at a time while all of them are ASCII: one test instead of eight.
    for (; i + 8 <= size; i += 8) {
        char32_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= static_cast<char32_t>(data[i + k]);
        if (any >= 0x80) break;
        char block[8];
        for (size_t k = 0; k < 8; ++k) block[k] = static_cast<char>(data[i + k]);
        std::memcpy(to + i, block, sizeof block);
    }
    for (; i < size && static_cast<char32_t>(data[i]) < 0x80; ++i) to[i] = static_cast<char>(data[i]);
    out.resize(start + i);
    if (i == size) return;
    for (; i < size; ++i) {
        char32_t cp = static_cast<char32_t>(data[i]);
        if (sizeof(wchar_t) == 2) cp &= 0xFFFF;
        if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(cp - kEscapeBase));
            continue;
        }
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size) {
            char32_t low = static_cast<char32_t>(data[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
        AppendUtf8(out, cp);
    }
}

std::string WideToUtf8(const wchar_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    AppendUtf8Of(out, data, size);
    return out;
}

}  // namespace VorText
