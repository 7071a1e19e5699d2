// The hash wrapper against the double: digest words as text, the counts it hands on, and its
// object's life.
#include <cstring>

#include "BridgeFixture.h"
#include "CalcHelper.h"

using HvBase::CalcHelper;

class CalcHelperTest : public BridgeTest {};

TEST_F(CalcHelperTest, WordsBecomeEightLowerCaseDigitsEach) {
    struct Case {
        std::vector<uint32_t> words;
        const char* text;
    };
    // Each word is padded to eight digits, so 0x0a gives "0000000a" and a zero word still takes
    // its place in the text.
    const Case cases[] = {
        {{0x0a}, "0000000a"},
        {{0xdeadbeef, 0}, "deadbeef00000000"},
        {{0x01234567, 0x89abcdef, 0xffffffff, 0x10}, "0123456789abcdefffffffff00000010"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcHelper::WordsToHex(c.words.data(), static_cast<int>(c.words.size())), c.text);
    }
}

TEST_F(CalcHelperTest, EachWordIsReadInTheProcessorsByteOrder) {
    // Sixteen bytes fill the four words of an MD5, and the four 0x0a bytes added below make the
    // fifth word of a SHA-1. A little-endian host reads 01 02 03 04 as the word 0x04030201, which
    // is why the text starts with 04030201 there.
    std::string bytes = std::string("\x01\x02\x03\x04", 4) + std::string(12, '\0');
    m_fake.Set("fill:id.calc.0001#1", bytes);
    m_fake.Set("fill:id.calc.0001#3", bytes + std::string(4, '\x0a'));
    CalcHelper calc;
    std::string md5, sha1;
    ASSERT_TRUE(calc.FileMd5Hex(L"/f", &md5, 0, 0));
    ASSERT_TRUE(calc.FileSha1Hex(L"/f", &sha1, 0, 0));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    EXPECT_EQ(md5, "04030201000000000000000000000000");
    EXPECT_EQ(sha1, "040302010000000000000000000000000a0a0a0a");
#else
    EXPECT_EQ(md5, "01020304000000000000000000000000");
#endif
}

TEST_F(CalcHelperTest, CountsInMiBReachTheObjectAsBytes) {
    CalcHelper calc;
    std::string text;
    ASSERT_TRUE(calc.FileMd5Hex(L"/a", &text, 0, 0));
    ASSERT_TRUE(calc.FileSha1Hex(L"/b", &text, 10, 10));
    ASSERT_TRUE(calc.FileMd5Hex(L"/c", &text, 1, 2048));  // 2048 MiB overflows 32 bits: negative
    // In the record, #1 is the MD5 call and #3 the SHA-1 call. 10 MiB arrives as 10 * 1048576 =
    // 10485760, and 2048 MiB is 2^31, one more than a signed 32-bit count can hold.
    EXPECT_EQ(m_fake.Calls("id.calc.0001#"), (Calls{"id.calc.0001#1 /a 0 0", "id.calc.0001#3 /b 10485760 10485760",
                                                   "id.calc.0001#1 /c 1048576 -2147483648"}));
    // The last call was an MD5, so its 32 digits have replaced the 40 of the SHA-1 before it.
    EXPECT_EQ(text.size(), 32u);
}

TEST_F(CalcHelperTest, AFailingOrMissingObjectLeavesTheTextAlone) {
    {
        CalcHelper calc;
        m_fake.Fail("op:id.calc.0001#1");
        m_fake.Fail("op:id.calc.0001#3");
        std::string text = "kept";
        EXPECT_FALSE(calc.FileMd5Hex(L"/f", &text, 0, 0));
        EXPECT_FALSE(calc.FileSha1Hex(L"/f", &text, 0, 0));
        EXPECT_EQ(text, "kept");
    }
    // Checked after the block, because the object is released when calc goes; both hashes shared
    // the one object.
    EXPECT_EQ(m_fake.Calls("CreateObject id.calc"), (Calls{"CreateObject id.calc.0001 extra"}));
    ASSERT_EQ(m_fake.Calls("ReleaseObject id.calc").size(), 1u);
    EXPECT_EQ(m_fake.Calls("ReleaseObject id.calc")[0].rfind("ReleaseObject id.calc.0001 #", 0), 0u);

    m_fake.Reset();
    m_fake.Fail("create:id.calc.0001");
    {
        CalcHelper calc;
        std::string text = "kept";
        EXPECT_FALSE(calc.FileMd5Hex(L"/f", &text, 0, 0));
        EXPECT_EQ(text, "kept");
    }
    // Without an object there is nothing to call and nothing to release.
    EXPECT_TRUE(m_fake.Calls("id.calc.0001#").empty());
    EXPECT_TRUE(m_fake.Calls("ReleaseObject").empty());
}
