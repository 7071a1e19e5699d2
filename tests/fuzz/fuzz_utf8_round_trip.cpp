// UTF-8 <-> wide conversion: bytes -> wide -> bytes gives the bytes back, whatever they are,
// and both directions agree with a reference written from the table of well-formed UTF-8
// sequences (one invalid byte at a time becomes U+DC00 + byte).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "Utf8Text.h"

namespace {

// The length of the well-formed sequence at p, or 0; straight from the table of ranges.
size_t WellFormed(const unsigned char* p, size_t n) {
    auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    const unsigned char b = p[0];
    if (b <= 0x7F) return 1;
    if (n >= 2 && in(b, 0xC2, 0xDF) && in(p[1], 0x80, 0xBF)) return 2;
    if (n >= 3 && in(p[2], 0x80, 0xBF)) {
        if ((b == 0xE0 && in(p[1], 0xA0, 0xBF)) || (in(b, 0xE1, 0xEC) && in(p[1], 0x80, 0xBF)) ||
            (b == 0xED && in(p[1], 0x80, 0x9F)) || (in(b, 0xEE, 0xEF) && in(p[1], 0x80, 0xBF))) {
            return 3;
        }
    }
    if (n >= 4 && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF)) {
        if ((b == 0xF0 && in(p[1], 0x90, 0xBF)) || (in(b, 0xF1, 0xF3) && in(p[1], 0x80, 0xBF)) ||
            (b == 0xF4 && in(p[1], 0x80, 0x8F))) {
            return 4;
        }
    }
    return 0;
}

std::u32string ReferenceDecode(const std::string& bytes) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        size_t len = WellFormed(p + i, bytes.size() - i);
        if (len == 0) {
            out.push_back(0xDC00 + p[i]);
            ++i;
            continue;
        }
        static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t cp = p[i] & kLeadMask[len];
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The bytes of one wide character: its UTF-8 form, the byte it escapes, or U+FFFD for what
// no UTF-8 text can hold.
std::string ReferenceEncode(char32_t cp) {
    if (cp >= 0xDC80 && cp <= 0xDCFF) return std::string(1, static_cast<char>(cp - 0xDC00));
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_assert(sizeof(wchar_t) == 4, "the reference is written for UTF-32 wide text");
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Bytes -> wide: as the reference decodes them, and back to the very same bytes.
    const std::wstring wide = VorText::Utf8ToWide(bytes);
    const std::u32string expected = ReferenceDecode(bytes);
    FUZZ_CHECK(wide.size() == expected.size(), Shown(bytes));
    for (size_t i = 0; i < wide.size(); ++i) {
        FUZZ_CHECK(static_cast<char32_t>(wide[i]) == expected[i], Shown(bytes));
    }
    FUZZ_CHECK(VorText::WideToUtf8(wide) == bytes, "not lossless: " + Shown(bytes));

    // The same bytes read as wide characters -> UTF-8: character by character as the reference.
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!raw.empty()) std::memcpy(&raw[0], data, raw.size() * sizeof(wchar_t));
    std::string encoded;
    for (wchar_t c : raw) encoded += ReferenceEncode(static_cast<char32_t>(static_cast<uint32_t>(c)));
    FUZZ_CHECK(VorText::WideToUtf8(raw) == encoded, Shown(bytes));
    return 0;
}
