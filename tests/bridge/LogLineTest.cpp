#include "BridgeFixture.h"
#include "LogHelper.h"
#include "LogLine.h"

namespace {
const std::string kLog = "id.hv.log.info.001#";
}

class LogLineTest : public BridgeTest {};

TEST_F(LogLineTest, EnabledRecordWritesFunctionNameAndText) {
    VOR_LOG_INFO(L"RVK_GetFileAuth", L"Enter RVK_GetFileAuth ...");
    VOR_LOG_ERROR(L"RVK_GetFileHash", L"GetFileInfo failed.");
    EXPECT_EQ(m_fake.Calls(kLog), (Calls{kLog + "0 2", kLog + "0 2",
                                         kLog + "3 2 VorBaseApi [RVK_GetFileAuth]Enter RVK_GetFileAuth ...",
                                         kLog + "0 5", kLog + "0 5",
                                         kLog + "3 5 VorBaseApi [RVK_GetFileHash]GetFileInfo failed."}));
}

TEST_F(LogLineTest, LevelAnswersDecideWhatIsStreamedAndWritten) {
    struct Case {
        const char* answers;  // level answer while streaming, then while writing
        const char* line;
    };
    const Case cases[] = {
        {"00", "(null)"},  // disabled: the write still happens, with a null line
        {"01", "[fn]"},    // disabled while streaming, enabled when written: the bare prefix
        {"10", "(null)"},  // streamed, then disabled: nothing written
        {"11", "[fn]text"},
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        m_fake.Set("log.enabled", c.answers);
        LogInfoLine(kLogTag, L"fn") << L"text";
        EXPECT_EQ(m_fake.Calls(kLog + "3"), (Calls{kLog + "3 2 VorBaseApi " + c.line})) << c.answers;
    }
}

TEST_F(LogLineTest, ChainedTextsJoinWithoutSeparator) {
    LogInfoLine(kLogTag, L"fn") << L"a" << L"b" << nullptr << L"c";
    EXPECT_EQ(m_fake.Calls(kLog + "3"), (Calls{kLog + "3 2 VorBaseApi [fn]abc"}));
}

TEST_F(LogLineTest, NullNamesGiveEmptyBracketsAndEmptyTag) {
    LogLine(LogLine::kInfo, nullptr, nullptr) << L"x";
    EXPECT_EQ(m_fake.Calls(kLog + "3"), (Calls{kLog + "3 2 \"\" []x"}));
}

TEST_F(LogLineTest, WrapperWithoutObjectCallsNothing) {
    m_fake.Fail("create:id.hv.log.info.001");
    HvBase::LogHelper helper;
    EXPECT_FALSE(helper.IsEnabled(2));
    helper.Write(2, L"VorBaseApi", L"line");
    EXPECT_EQ(m_fake.Calls(kLog), Calls{});
}
