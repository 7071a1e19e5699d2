#include "BridgeFixture.h"
#include "StringConvertHelper.h"

namespace {
const std::string kConvert = "id.hv.string.convert.001#";
}

class StringConvertTest : public BridgeTest {};

TEST_F(StringConvertTest, ChainsConvertThroughTheObject) {
    EXPECT_EQ(ToWString("h\xC3\xA9llo"), L"h\u00E9llo");
    EXPECT_EQ(ToString(L"h\u00E9llo"), "h\xC3\xA9llo");
    EXPECT_EQ(WideToExternal(L"x\u00E9"), "x\xC3\xA9");
    EXPECT_EQ(ExternalToWide("x\xC3\xA9"), L"x\u00E9");
    EXPECT_EQ(m_fake.Calls(kConvert), (Calls{kConvert + "1 h\xC3\xA9llo", kConvert + "0 h\xC3\xA9llo",
                                             kConvert + "0 x\xC3\xA9", kConvert + "5 x\xC3\xA9",
                                             kConvert + "4 x\xC3\xA9", kConvert + "1 x\xC3\xA9"}));
}

TEST_F(StringConvertTest, NullInputMakesNoCall) {
    EXPECT_EQ(ToString(nullptr), "");
    EXPECT_EQ(WideToNarrow(nullptr), "");
    EXPECT_EQ(NarrowToWide(nullptr), L"");
    EXPECT_EQ(ExternalToNarrow(nullptr), "");
    EXPECT_EQ(NarrowToExternal(nullptr), "");
    EXPECT_EQ(m_fake.Calls(kConvert), Calls{});
}

TEST_F(StringConvertTest, EmptyTextStillReachesTheObject) {
    EXPECT_EQ(ToWString(""), L"");
    EXPECT_EQ(m_fake.Calls(kConvert), (Calls{kConvert + "1 \"\""}));
}

TEST_F(StringConvertTest, ToWStringStopsAtTheFirstZeroByte) {
    EXPECT_EQ(ToWString(std::string("ab\0cd", 5)), L"ab");
}

TEST_F(StringConvertTest, NarrowResultKeepsInnerZeroBytes) {
    m_fake.Set("fill:" + kConvert + "0", std::string("a\0b", 3));
    EXPECT_EQ(ToString(L"anything"), std::string("a\0b", 3));
}

TEST_F(StringConvertTest, WideResultCountsWholeCharactersOfTheByteSize) {
    // Seven bytes: the characters that fit whole, the rest dropped.
    std::wstring stored = L"wxyz";
    std::string bytes(reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(wchar_t));
    m_fake.Set("fill:" + kConvert + "1", bytes.substr(0, 7));
    EXPECT_EQ(ToWString("anything"), stored.substr(0, 7 / sizeof(wchar_t)));
    m_fake.Set("fill:" + kConvert + "1", bytes.substr(0, 1));
    EXPECT_EQ(ToWString("anything"), L"");
}

TEST_F(StringConvertTest, UnfilledOrFalseAnswersGiveEmptyText) {
    m_fake.Set("fill:" + kConvert + "0", "");  // true, buffer never filled
    EXPECT_EQ(ToString(L"abc"), "");
    m_fake.Set("fill:" + kConvert + "0", "filled");
    m_fake.Fail(("op:" + kConvert + "0").c_str());  // filled, then false
    EXPECT_EQ(ToString(L"abc"), "");
}

TEST_F(StringConvertTest, ChainsPassTheIntermediateAsTerminatedText) {
    m_fake.Set("fill:" + kConvert + "0", std::string("ab\0cd", 5));
    EXPECT_EQ(WideToExternal(L"ignored"), "ab");
    // An empty intermediate still goes on to the second conversion.
    m_fake.Set("fill:" + kConvert + "4", "");
    EXPECT_EQ(ExternalToWide("x"), L"");
    EXPECT_EQ(m_fake.Calls(kConvert + "1"), (Calls{kConvert + "1 \"\""}));
}

TEST_F(StringConvertTest, InvalidBytesSurviveTheRoundTrip) {
    const std::string name("file-\xFF\xFE-\xC3.txt", 12);
    std::wstring wide = ToWString(name);
    EXPECT_EQ(ToString(wide.c_str()), name);
}

TEST_F(StringConvertTest, WrapperWithoutObjectGivesEmptyTextWithoutCalls) {
    m_fake.Fail("create:id.hv.string.convert.001");
    HvBase::StringConvertHelper helper;
    EXPECT_EQ(helper.WideToNarrow(L"abc"), "");
    EXPECT_EQ(helper.NarrowToWide("abc"), L"");
    EXPECT_EQ(helper.ExternalToNarrow("abc"), "");
    EXPECT_EQ(helper.NarrowToExternal("abc"), "");
    EXPECT_EQ(m_fake.Calls(kConvert), Calls{});
}
