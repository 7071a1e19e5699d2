// The record writer that every run-time library links: what a text from outside becomes on
// its line, and the records of the process-wide writer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "LogFile.h"
#include "LogRecord.h"

namespace {

std::string OneLine(const std::string& text) {
    std::string out;
    VorLog::AppendOneLine(out, text.data(), text.size());
    return out;
}

TEST(LogText, ControlsLineBreaksAndBadBytesNeverLeaveTheLine) {
    struct Case {
        std::string given;
        std::string written;
    };
    const Case cases[] = {
        {"plain words, 'quoted' / path", "plain words, 'quoted' / path"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        // LF and CR become blanks, as they always have; one at the end is dropped.
        {"first\nsecond\r\n", "first second"},
        {"a\r\rb\n", "a  b"},
        // Every other C0 control, TAB too, and DEL.
        {"a\tb", "a\\x09b"},
        {"up\x1B[2Jclear", "up\\x1b[2Jclear"},
        {"\x0B\x0C\x1C\x1D\x1E\x7F", "\\x0b\\x0c\\x1c\\x1d\\x1e\\x7f"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        // C1 controls (NEL, CSI) and the Unicode line and paragraph separators.
        {"x\xC2\x85y", "x\\u0085y"},
        {"\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f"},
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\\u2028b\\u2029c"},
        // Neighbours that are plain text.
        {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA"},
        // Bytes that are not UTF-8: stray, cut short, overlong, surrogate, past U+10FFFF.
        {"\xFF\xFE", "\\xff\\xfe"},
        {"end\xC3", "end\\xc3"},
        {"\xC0\x8A", "\\xc0\\x8a"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // A backslash stays as it is unless an escape could be read into it.
        {"C:\\Users\\me\\notes", "C:\\Users\\me\\notes"},
        {"literal \\x1b and \\u2028", "literal \\\\x1b and \\\\u2028"},
        {"\\\x1B", "\\\\\\x1b"},
        {"two \\\\ here", "two \\\\\\ here"},
        {"ends in \\", "ends in \\"},
    };
    for (const Case& c : cases) EXPECT_EQ(OneLine(c.given), c.written) << c.written;
}

// --- The process-wide writer: its settings are read once, so each case runs in a child ----

// "2024-05-17 09:41:07.123 [5] Tag: text"
const std::regex kRecord(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(-?\d+)\] (.*?): (.*))");

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class LogRecordWriter : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vor-logrecord-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
        m_path = m_folder + "/not/yet/hvbase.log";
    }
    void TearDown() override { (void)std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // Runs body in a child with the two settings (null: unset); true when it ended well.
    bool InChild(const char* level, const char* file, const std::function<void()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            level ? setenv(VorLog::kLevelVariable, level, 1) : unsetenv(VorLog::kLevelVariable);
            file ? setenv(VorLog::kFileVariable, file, 1) : unsetenv(VorLog::kFileVariable);
            body();
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string m_folder;
    std::string m_path;
};

TEST_F(LogRecordWriter, CauseRecordsNameOperationObjectAndCause) {
    ASSERT_TRUE(InChild(nullptr, m_path.c_str(), [] {
        VorLog::WriteCause("PyrCore", "Load signatures", "/opt/sig\n\x1B[1A", "Permission denied");
        VorLog::WriteCause("CloudScan", "Create object", "", "setting 'url' missing");
        VorLog::WriteCause("CloudScan", "Connect", "localhost:1", "");
        VorLog::Write(2, "Tag\tx", "info text");
        VorLog::Write(1, "Tag", "below the threshold");
    }));
    std::istringstream lines(ReadAll(m_path));
    const char* const expected[][3] = {
        {"5", "PyrCore", "Load signatures '/opt/sig \\x1b[1A': Permission denied"},
        {"5", "CloudScan", "Create object: setting 'url' missing"},
        {"5", "CloudScan", "Connect 'localhost:1'"},
        {"2", "Tag\\x09x", "info text"},
    };
    std::string line;
    for (const auto& record : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << record[2];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kRecord)) << line;
        EXPECT_EQ(m[1], record[0]);
        EXPECT_EQ(m[2], record[1]);
        EXPECT_EQ(m[3], record[2]);
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

// The threshold and the file are those of the first use; later changes of the environment
// do not move them.
TEST_F(LogRecordWriter, SettingsAreReadOncePerProcess) {
    const std::string other = m_folder + "/other.log";
    ASSERT_TRUE(InChild("4", m_path.c_str(), [&other] {
        if (VorLog::IsEnabled(3) || !VorLog::IsEnabled(4)) _exit(3);
        setenv(VorLog::kLevelVariable, "0", 1);
        setenv(VorLog::kFileVariable, other.c_str(), 1);
        if (VorLog::IsEnabled(3)) _exit(4);
        VorLog::Write(4, "T", "first file");
    }));
    EXPECT_NE(ReadAll(m_path).find("[4] T: first file\n"), std::string::npos);
    EXPECT_EQ(ReadAll(other), "");
}

TEST_F(LogRecordWriter, ThresholdSettingTable) {
    struct Case {
        const char* setting;
        int level;
        bool enabled;
    };
    const Case cases[] = {
        {nullptr, 1, false}, {nullptr, 2, true}, {"3", 2, false}, {"3", 3, true},
        {"-1", -1, true},    {"x", 1, false},    {"x", 2, true},  {"99999999999", 2, true},
    };
    for (const Case& c : cases) {
        const bool ran = InChild(c.setting, m_path.c_str(), [&c] { _exit(VorLog::IsEnabled(c.level) == c.enabled ? 0 : 5); });
        EXPECT_TRUE(ran) << (c.setting ? c.setting : "(unset)") << " level " << c.level;
    }
}

}  // namespace
