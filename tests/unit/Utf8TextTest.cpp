/*
 * Checks the conversion between UTF-8 and wide text in both directions. Invalid bytes are carried
 * through wide text as lone low surrogates, so going there and back restores them; wide characters
 * that stand for neither text nor such a byte become the replacement character.
 */
#include <gtest/gtest.h>

#include "Utf8Text.h"

TEST(Utf8Text, ValidTextConvertsBothWays) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    std::wstring wide = VorText::Utf8ToWide(text);
    // Where wchar_t has 2 bytes the last symbol takes a surrogate pair, so this list of single
    // values holds only for 4 bytes.
    if (sizeof(wchar_t) == 4) {
        EXPECT_EQ(wide, (std::wstring{L'a', 0xE9, 0x20AC, static_cast<wchar_t>(0x1F600), L'z'}));
    }
    EXPECT_EQ(VorText::WideToUtf8(wide), text);
}

TEST(Utf8Text, InvalidBytesRoundTripLosslessly) {
    const std::string cases[] = {
        std::string("\xFF\xFE", 2),          // never valid
        std::string("\xC3", 1),              // cut sequence
        std::string("\xC0\xAF", 2),          // overlong '/'
        std::string("\xED\xA0\x80", 3),      // encoded surrogate
        std::string("\xF4\x90\x80\x80", 4),  // above U+10FFFF
        std::string("ok\x80\0mid", 7),       // zero byte kept
    };
    for (const std::string& bytes : cases) {
        std::wstring wide = VorText::Utf8ToWide(bytes);
        EXPECT_EQ(VorText::WideToUtf8(wide), bytes);
    }
    // The carrier is 0xDC00 plus the byte: 0xDC00 + 0xFF = 0xDCFF.
    EXPECT_EQ(VorText::Utf8ToWide(std::string("\xFF", 1)), std::wstring(1, static_cast<wchar_t>(0xDCFF)));
}

TEST(Utf8Text, UnrepresentableWideCharactersBecomeReplacement) {
    std::wstring lone(1, static_cast<wchar_t>(0xD800));
    // A lone high surrogate carries no byte, so it turns into U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(VorText::WideToUtf8(lone), "\xEF\xBF\xBD");
}
