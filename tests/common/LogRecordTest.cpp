// The record writer that every run-time library links: what a text from outside becomes on
// its line, and the records of the process-wide writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../hvbase/HvBaseLibrary.h"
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

// --- The file under the records: held open, followed when moved, bounded in size ----------

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(ReadAll(path));
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A record of a fixed length whose text is "writer W record N" and padding.
std::string NumberedRecord(int writer, int number, size_t padding) {
    return VorLog::FormatRecord(2, "Test", "writer " + std::to_string(writer) + " record " + std::to_string(number) + " " +
                                               std::string(padding, static_cast<char>('a' + writer)));
}

const std::regex kNumbered(R"(\S+ \S+ \[2\] Test: writer (\d+) record (\d+) ([a-z]+))");

// Every line of the file is one whole record: (writer, number) of each, in file order.
std::vector<std::pair<int, int>> RecordsIn(const std::string& path, size_t padding) {
    std::vector<std::pair<int, int>> records;
    for (const std::string& line : Lines(path)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, kNumbered)) << path << ": " << line;
        if (m.empty()) continue;
        const int writer = std::stoi(m[1]);
        EXPECT_EQ(m[3], std::string(padding, static_cast<char>('a' + writer))) << line;
        records.emplace_back(writer, std::stoi(m[2]));
    }
    return records;
}

class LogFileTest : public LogRecordWriter {
protected:
    bool Append(const std::string& record, uint64_t limit = 0) {
        return VorLog::AppendRecord(m_path, record, limit, VorLog::Unwritable::Quiet);
    }

    // After writers that together wrote count records across one move of the log: every
    // record is whole and in one of the two files, none is lost and none is there twice, and
    // each writer's records in the old file come before its records in the new one.
    void ExpectEveryRecordOnceAcrossOneMove(int count, size_t padding, uint64_t limit, size_t recordSize) {
        const auto old = RecordsIn(m_path + ".1", padding);
        const auto current = RecordsIn(m_path, padding);
        EXPECT_FALSE(old.empty());
        EXPECT_FALSE(current.empty());
        std::map<int, int> lastInOld;
        std::set<std::pair<int, int>> seen;
        for (const auto& record : old) {
            EXPECT_TRUE(seen.insert(record).second) << "twice: " << record.first << " " << record.second;
            lastInOld[record.first] = std::max(lastInOld[record.first], record.second);
        }
        for (const auto& record : current) {
            EXPECT_TRUE(seen.insert(record).second) << "twice: " << record.first << " " << record.second;
            if (lastInOld.count(record.first)) {
                EXPECT_GT(record.second, lastInOld[record.first]);
            }
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(count)) << "records lost";
        // Moved once it was about to pass the bound, not before. The others' records that were
        // on their way meanwhile land in it too (as many as they write while the mover is held
        // up), so how far past the bound it ends depends on the machine's load.
        struct stat info;
        ASSERT_EQ(::stat((m_path + ".1").c_str(), &info), 0);
        EXPECT_GT(static_cast<uint64_t>(info.st_size), limit - recordSize);
    }
};

// Someone else moves, removes or replaces the log between two records: the second record goes
// to the file now at the path, made anew when there is none.
TEST_F(LogFileTest, ALogMovedRemovedOrReplacedBetweenRecordsIsFollowed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& folder)> action;
        const char* before;  // what the path holds before the second record
    };
    const Case cases[] = {
        {"removed", [](const std::string& path, const std::string&) { ::unlink(path.c_str()); }, ""},
        {"moved", [](const std::string& path, const std::string& folder) { ::rename(path.c_str(), (folder + "/moved.log").c_str()); }, ""},
        {"replaced",
         [](const std::string& path, const std::string& folder) {
             std::ofstream(folder + "/other.log") << "other\n";
             ::rename((folder + "/other.log").c_str(), path.c_str());
         },
         "other\n"},
        {"folder removed", [](const std::string& path, const std::string&) {
             (void)std::system(("rm -rf '" + path.substr(0, path.rfind('/')) + "'").c_str());
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)std::system(("rm -rf '" + m_folder + "'/*").c_str());
        const std::string first = VorLog::FormatRecord(2, "Test", "first");
        const std::string second = VorLog::FormatRecord(2, "Test", "second");
        ASSERT_TRUE(Append(first));
        c.action(m_path, m_folder);
        ASSERT_TRUE(Append(second));
        EXPECT_EQ(ReadAll(m_path), c.before + second);
        if (std::string(c.name) == "moved") {
            EXPECT_EQ(ReadAll(m_folder + "/moved.log"), first);
        }
    }
}

// One writer: each file holds as many whole records as fit under the bound; the old file is
// the one just before, the one before that is gone.
TEST_F(LogFileTest, PastTheBoundTheLogMovesToDotOneAndBeginsAnew) {
    constexpr size_t kPadding = 40;
    const size_t recordSize = NumberedRecord(0, 10, kPadding).size();
    const uint64_t limit = 10 * recordSize + recordSize / 2;
    for (int i = 10; i < 35; ++i) ASSERT_TRUE(Append(NumberedRecord(0, i, kPadding), limit)) << i;

    auto numbers = [&](const std::string& path) {
        std::vector<int> found;
        for (const auto& record : RecordsIn(path, kPadding)) found.push_back(record.second);
        return found;
    };
    std::vector<int> old, current;
    for (int i = 20; i < 30; ++i) old.push_back(i);
    for (int i = 30; i < 35; ++i) current.push_back(i);
    EXPECT_EQ(numbers(m_path + ".1"), old);
    EXPECT_EQ(numbers(m_path), current);
    EXPECT_FALSE(Exists(m_path + ".2"));

    // No bound: the same records stay in one file.
    (void)std::system(("rm -rf '" + m_folder + "'/*").c_str());
    for (int i = 10; i < 35; ++i) ASSERT_TRUE(Append(NumberedRecord(0, i, kPadding), 0));
    EXPECT_EQ(numbers(m_path).size(), 25u);
    EXPECT_FALSE(Exists(m_path + ".1"));

    // A record longer than the bound still lands, in a file of its own.
    (void)std::system(("rm -rf '" + m_folder + "'/*").c_str());
    ASSERT_TRUE(Append(NumberedRecord(0, 1, kPadding), 2 * recordSize));
    ASSERT_TRUE(Append(NumberedRecord(0, 2, 4 * kPadding), 2 * recordSize));
    EXPECT_EQ(numbers(m_path + ".1"), std::vector<int>{1});
    EXPECT_EQ(Lines(m_path).size(), 1u);
}

// Several processes, each with two threads, write across the move of the log.
TEST_F(LogFileTest, ConcurrentWritersInTwoProcessesAcrossAMoveLoseNothing) {
    constexpr int kProcesses = 4;  // more than one, so that several find the bound passed at once
    constexpr int kWriters = 2 * kProcesses;
    constexpr int kRecords = 250;
    constexpr size_t kPadding = 120;
    const size_t recordSize = NumberedRecord(0, 100, kPadding).size();
    // One move and no second: all records fill about one and a half bounds.
    const uint64_t limit = kWriters * kRecords * recordSize * 2 / 3;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        (void)std::system(("rm -rf '" + m_folder + "'/*").c_str());
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int process = 0; process < kProcesses; ++process) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char byte;
                (void)!::read(go[0], &byte, 1);  // all start together, at the end of the pipe
                bool ok[2] = {true, true};
                std::thread other([&] {
                    for (int i = 0; i < kRecords; ++i) ok[1] &= Append(NumberedRecord(2 * process + 1, i, kPadding), limit);
                });
                for (int i = 0; i < kRecords; ++i) ok[0] &= Append(NumberedRecord(2 * process, i, kPadding), limit);
                other.join();
                _exit(ok[0] && ok[1] ? 0 : 3);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        ExpectEveryRecordOnceAcrossOneMove(kWriters * kRecords, kPadding, limit, recordSize);
    }
}

// Two copies of the writer in one process, as the base library and another run-time library
// each link their own: neither knows of the other's open file, and across a move the records
// of both stay whole and none is lost.
TEST_F(LogFileTest, TwoCopiesOfTheWriterInOneProcessAcrossAMoveLoseNothing) {
    constexpr int kRecords = 500;
    constexpr size_t kPadding = 120;
    const size_t recordSize = NumberedRecord(0, 100, kPadding).size();
    const uint64_t limit = 2 * kRecords * recordSize * 2 / 3;
    HvBaseTest::ScopedEnv file(VorLog::kFileVariable, m_path.c_str());
    HvBaseTest::ScopedEnv bound(VorLog::kSizeVariable, std::to_string(limit).c_str());
    HvBaseTest::ScopedEnv level(VorLog::kLevelVariable, nullptr);
    HvBaseTest::Object<HvBase::ILogObject> library(HvBase::ComponentId::kLog);
    ASSERT_TRUE(library);
    std::thread other([&] {
        const std::wstring padding(kPadding, L'b');
        for (int i = 0; i < kRecords; ++i) {
            library->Write(2, L"Test", (L"writer 1 record " + std::to_wstring(i) + L" " + padding).c_str());
        }
    });
    bool ok = true;
    for (int i = 0; i < kRecords; ++i) ok &= Append(NumberedRecord(0, i, kPadding), limit);
    other.join();
    EXPECT_TRUE(ok);
    ExpectEveryRecordOnceAcrossOneMove(2 * kRecords, kPadding, limit, recordSize);
}

// Past many moves only the log and one old file remain, and all their lines are whole.
TEST_F(LogFileTest, ManyMovesKeepOneOldFileOfWholeRecords) {
    constexpr size_t kPadding = 60;
    const uint64_t limit = 4096;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < 2000; ++i) ok &= Append(NumberedRecord(process, i, kPadding), limit);
            _exit(ok ? 0 : 3);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/not/yet")) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"hvbase.log", "hvbase.log.1"}));
    const auto old = RecordsIn(m_path + ".1", kPadding);
    const auto current = RecordsIn(m_path, kPadding);
    EXPECT_FALSE(old.empty());
    // The newest record is never the one dropped: the last one written is in the log itself.
    const std::set<std::pair<int, int>> inLog(current.begin(), current.end());
    EXPECT_TRUE(inLog.count({0, 1999}) || inLog.count({1, 1999}));
}

// A user who may not write the log hears of it once, on standard error, with the path and the
// cause; a copy of the writer asked to stay silent says nothing.
TEST_F(LogFileTest, AnUnwritableLogIsSaidOnceOnStandardError) {
    const std::string captured = m_folder + "/stderr.txt";
    // Below a folder the writer may not enter: root's own temporary folder seen by nobody, or
    // one without rights for a user who is not root.
    const std::string locked = m_folder + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    const std::string path = locked + "/sub\x1b[1m/hvbase.log";
    for (bool sayWhy : {true, false}) {
        SCOPED_TRACE(sayWhy ? "told" : "silent");
        ::unlink(captured.c_str());
        ASSERT_TRUE(InChild(nullptr, nullptr, [&] {
            const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) _exit(7);
            if (::geteuid() == 0) {
                const passwd* nobody = ::getpwnam("nobody");
                if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(6);
            } else if (::chmod(locked.c_str(), 0) != 0) {
                _exit(6);
            }
            const std::string record = VorLog::FormatRecord(2, "Test", "lost");
            const auto unwritable = sayWhy ? VorLog::Unwritable::SayWhy : VorLog::Unwritable::Quiet;
            if (VorLog::AppendRecord(path, record, 0, unwritable)) _exit(8);
            if (VorLog::AppendRecord(path, record, 0, unwritable)) _exit(8);
        }));
        const std::string expected = sayWhy ? "HvBase: cannot write the log '" + locked +
                                                  "/sub\\x1b[1m/hvbase.log': Permission denied "
                                                  "(HVBASE_LOG_FILE names another file)\n"
                                            : "";
        EXPECT_EQ(ReadAll(captured), expected);
    }
    ::chmod(locked.c_str(), 0700);
}

TEST(LogSizeSetting, WholeBytesOrTheDefault) {
    struct Case {
        const char* setting;
        uint64_t limit;
    };
    const uint64_t byDefault = 16u << 20;
    const Case cases[] = {
        {nullptr, byDefault}, {"", byDefault},   {"0", 0},           {"4096", 4096},
        {"12k", byDefault},   {"-1", byDefault}, {" 5", byDefault},  {"99999999999999999999999", byDefault},
    };
    for (const Case& c : cases) {
        c.setting ? setenv(VorLog::kSizeVariable, c.setting, 1) : unsetenv(VorLog::kSizeVariable);
        EXPECT_EQ(VorLog::SizeLimitFromEnvironment(), c.limit) << (c.setting ? c.setting : "(unset)");
    }
    unsetenv(VorLog::kSizeVariable);
}

}  // namespace
