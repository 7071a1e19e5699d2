// The log object of the real base library: real lines in a real file.
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "HvBaseLibrary.h"

using HvBase::ILogObject;
using HvBaseTest::Object;
using HvBaseTest::ScopedEnv;

namespace {

// Writes lines through the log object and reads the file back while the object is still alive, so
// a line has to be there by the time Write returns. The fixture aims the log at a file in a fresh
// temporary folder and unsets the level; a test that needs other settings lays a ScopedEnv of its
// own over these. The environment must be in place before the object is made, because the level is
// read at that moment.
const char* const kLevelVariable = "HVBASE_LOG_LEVEL";
const char* const kFileVariable = "HVBASE_LOG_FILE";

// "2024-05-17 09:41:07.123 [2] Tag: text"
const std::regex kLineFormat(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}) \[(-?\d+)\] (.*): (.*))");

// Binary mode keeps a stray '\r' in the line, where the '.' of the line pattern refuses it. A file
// that is missing or empty gives an empty vector, and the newline at the end of the file adds no
// empty last line.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A time zone for the life of the object; the C library learns of it (and of its end) by tzset.
class ScopedZone {
public:
    // Members are initialised before the body runs, so this tzset already sees the new TZ.
    explicit ScopedZone(const char* zone) : m_env("TZ", zone) { tzset(); }

private:
    struct Reload {
        ~Reload() { tzset(); }
    } m_reload;  // declared first, so it runs after the variable is restored
    ScopedEnv m_env;
};

// Each test logs into a file of its own, in a folder that does not exist yet.
class LogObject : public ::testing::Test {
protected:
    HvBaseTest::TempFolder m_folder;
    // Built from m_folder, and m_file below takes its value from here, so the order of these
    // members matters. Two folder levels are missing on purpose: the log object has to create them
    // before it can open the file.
    const std::string m_path = m_folder.Path() + "not/yet/there.log";
    ScopedEnv m_file{kFileVariable, m_path.c_str()};
    // A level inherited from the caller's shell would move the threshold, so it is unset here.
    ScopedEnv m_level{kLevelVariable, nullptr};
};

TEST_F(LogObject, LineCarriesLocalTimeLevelTagAndText) {
    // A zone far from UTC, so that a stamp in UTC would show.
    ScopedZone zone("<+0530>-5:30");
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);

    // Both clock readings and the parsed stamp are whole seconds, so the inclusive bounds below
    // hold even when all three fall within the same second.
    std::time_t before = std::time(nullptr);
    // The text has one character of two UTF-8 bytes and one beyond the 16-bit range, which takes
    // four; a conversion that cuts characters to 16 bits would show in the last comparison.
    log->Write(5, L"VorBaseApi", L"[RVK_Test]caf\u00e9 \U0001F600 done");
    std::time_t after = std::time(nullptr);

    std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLineFormat)) << lines[0];
    EXPECT_EQ(m[8], "5");
    // The tag group is greedy and runs to the last ": " of the line, so these texts must not
    // contain ": " themselves: "Tag: a: b" would be read as the tag "Tag: a".
    EXPECT_EQ(m[9], "VorBaseApi");
    EXPECT_EQ(m[10], "[RVK_Test]caf\xC3\xA9 \xF0\x9F\x98\x80 done");

    // The stamp is the wall clock shifted by the zone's 5:30.
    std::tm stamp{};
    // The tm structure counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    stamp.tm_year = std::stoi(m[1]) - 1900;
    stamp.tm_mon = std::stoi(m[2]) - 1;
    stamp.tm_mday = std::stoi(m[3]);
    stamp.tm_hour = std::stoi(m[4]);
    stamp.tm_min = std::stoi(m[5]);
    stamp.tm_sec = std::stoi(m[6]);
    // timegm takes the fields as if they were UTC, which puts the result 19800 seconds too late
    // for a zone east of UTC. A stamp of 09:41:07 becomes 04:11:07 UTC.
    std::time_t asUtc = timegm(&stamp) - (5 * 3600 + 30 * 60);
    EXPECT_GE(asUtc, before);
    EXPECT_LE(asUtc, after);
}

TEST_F(LogObject, EveryRecordIsExactlyOneLine) {
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    // A line break inside the text has to become a space, and the one at the end has to vanish
    // without leaving a space behind.
    log->Write(2, L"Tag", L"first\nsecond\r\n");
    log->Write(2, nullptr, L"no tag");
    std::vector<std::string> lines = ReadLines(m_path);
    // Two lines for two writes prove that the break inside the first text did not split its
    // record. On failure the raw file is printed, as the split lines alone would hide how it was
    // written.
    ASSERT_EQ(lines.size(), 2u) << ReadAll(m_path);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLineFormat)) << lines[0];
    EXPECT_EQ(m[10], "first second");
    ASSERT_TRUE(std::regex_match(lines[1], m, kLineFormat)) << lines[1];
    EXPECT_EQ(m[9], "");
    EXPECT_EQ(m[10], "no tag");
}

// A name from outside (a file name, a service's answer) cannot end its record early, start a
// record of its own for any reader that splits lines, or steer a terminal showing the log.
TEST_F(LogObject, TextFromOutsideStaysOnItsLineAndDrivesNoTerminal) {
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    struct Case {
        const wchar_t* tag;
        const wchar_t* line;
        const char* tagWritten;
        const char* lineWritten;
    };
    const Case cases[] = {
        {L"Tag", L"name\u000b2024-01-01 00:00:00.000 [5] Forged: x", "Tag", "name\\x0b2024-01-01 00:00:00.000 [5] Forged: x"},
        {L"T\x1b[31m", L"\x1b]0;title\x07\x1b[2J", "T\\x1b[31m", "\\x1b]0;title\\x07\\x1b[2J"},
        {L"Tag", L"a\u0085b\u2028c\u2029d\u009be", "Tag", "a\\u0085b\\u2028c\\u2029d\\u009be"},
        // A file name's byte that is not UTF-8 (held as U+DC00 + byte) is shown as that byte.
        {L"Tag", L"bad\xdcff name", "Tag", "bad\\xff name"},
    };
    for (const Case& c : cases) log->Write(5, c.tag, c.line);
    std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), std::size(cases)) << ReadAll(m_path);
    // The tag ends at the first ": ", as the writer made it.
    const std::regex record(R"(\S+ \S+ \[5\] (.*?): (.*))");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, record)) << lines[i];
        EXPECT_EQ(m[1], cases[i].tagWritten);
        EXPECT_EQ(m[2], cases[i].lineWritten);
    }
}

// The base library's object keeps the bound HVBASE_LOG_MAX gave when it was made, and follows
// a log that was removed or moved between two of its records.
TEST_F(LogObject, SizeBoundFromTheSettingAndALogMovedAwayIsMadeAnew) {
    for (const char* setting : {"400", "0"}) {
        SCOPED_TRACE(setting);
        std::filesystem::remove_all(m_folder.Path() + "not");
        ScopedEnv bound("HVBASE_LOG_MAX", setting);
        Object<ILogObject> log(HvBase::ComponentId::kLog);
        ASSERT_TRUE(log);
        for (int i = 0; i < 20; ++i) log->Write(2, L"Tag", (L"record " + std::to_wstring(i)).c_str());
        const size_t kept = ReadLines(m_path).size() + ReadLines(m_path + ".1").size();
        if (std::string(setting) == "0") {
            EXPECT_EQ(ReadLines(m_path).size(), 20u);
            EXPECT_FALSE(Exists(m_path + ".1"));
        } else {
            EXPECT_TRUE(Exists(m_path + ".1"));
            EXPECT_LE(std::filesystem::file_size(m_path + ".1"), 400u);
            EXPECT_LT(kept, 20u);
            EXPECT_NE(ReadAll(m_path).find("record 19\n"), std::string::npos);
        }
    }
    ::rename(m_path.c_str(), (m_path + ".moved").c_str());
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    log->Write(2, L"Tag", L"after the move");
    std::filesystem::remove_all(m_folder.Path() + "not");
    log->Write(2, L"Tag", L"after the removal");
    const std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Tag: after the removal"), std::string::npos) << lines[0];
}

TEST_F(LogObject, NullLineWritesNothing) {
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    log->Write(5, L"Tag", nullptr);
    // Holds only if making the object does not create the file either. The write that follows
    // shows that the object does work, so the missing file is due to the null text.
    EXPECT_FALSE(Exists(m_path));
    log->Write(5, L"Tag", L"now");
    EXPECT_EQ(ReadLines(m_path).size(), 1u);
}

// The threshold comes from HVBASE_LOG_LEVEL when the object is made; 2 when unset or unusable.
TEST_F(LogObject, ThresholdDecidesWhatIsEnabledAndWritten) {
    struct Case {
        const char* setting;  // null: unset
        int32_t level;
        bool enabled;
    };
    // Each setting is tried on both sides of its threshold where that tells something: "4" refuses
    // 3 and takes 4. "3x" takes level 2, so a number with a tail counts as unusable and is not
    // read as 3.
    const Case cases[] = {
        {nullptr, 1, false}, {nullptr, 2, true}, {nullptr, 5, true},
        {"4", 3, false},     {"4", 4, true},     {"0", 0, true},
        {"0", -1, false},    {"abc", 1, false},  {"abc", 2, true},
        {"", 1, false},      {"", 2, true},      {"3x", 2, true},
    };
    for (const Case& c : cases) {
        std::string label = std::string("setting ") + (c.setting ? c.setting : "(unset)") + " level " +
                            std::to_string(c.level);
        ::unlink(m_path.c_str());
        // Must come before the object, which reads the level as it is made. It ends with the
        // loop's round, so the next case starts from the fixture's unset level.
        ScopedEnv level(kLevelVariable, c.setting);
        Object<ILogObject> log(HvBase::ComponentId::kLog);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->IsEnabled(c.level), c.enabled) << label;
        log->Write(c.level, L"Tag", L"line");
        // The file was unlinked at the start of the round, so its existence shows whether this one
        // write got through and that IsEnabled and Write agree.
        EXPECT_EQ(Exists(m_path), c.enabled) << label;
    }
}

TEST_F(LogObject, SettingIsReadWhenTheObjectIsMade) {
    ScopedEnv level(kLevelVariable, "5");
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    {
        ScopedEnv later(kLevelVariable, "0");
        // With a threshold of 0 level 4 would be enabled; it stays refused because the object
        // still holds 5.
        EXPECT_FALSE(log->IsEnabled(4));
    }
    EXPECT_TRUE(log->IsEnabled(5));
}

TEST_F(LogObject, ThreadsAndObjectsNeverInterleaveLines) {
    constexpr int kLinesPerThread = 1000;
    // One object shared by both threads, and one object per thread on the same file.
    for (bool shared : {true, false}) {
        ::unlink(m_path.c_str());
        Object<ILogObject> first(HvBase::ComponentId::kLog);
        Object<ILogObject> second(HvBase::ComponentId::kLog);
        ASSERT_TRUE(first && second);
        // In the shared round both threads get the first object and the second one lies idle. In
        // the other round the two objects have just the file in common, so a lock inside one
        // object would not be enough.
        ILogObject* logs[2] = {first.get(), shared ? first.get() : second.get()};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // The number and the pointer are captured by value, since t changes while the threads
            // are already running.
            threads.emplace_back([t, log = logs[t]] {
                // Long lines, so that a line written in pieces would have room to be split.
                const std::wstring padding(300, static_cast<wchar_t>(L'a' + t));
                for (int i = 0; i < kLinesPerThread; ++i) {
                    std::wstring line = L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" " + padding;
                    log->Write(2, L"Stress", line.c_str());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();

        std::vector<std::string> lines = ReadLines(m_path);
        ASSERT_EQ(lines.size(), 2u * kLinesPerThread) << (shared ? "shared object" : "two objects");
        const std::regex text(R"(thread ([01]) line (\d+) ([ab]{300}))");
        // Pairs of thread and line number. With 2000 lines in the file, 2000 different pairs mean
        // that no line was lost and none was written twice.
        std::set<std::pair<int, int>> seen;
        for (const std::string& line : lines) {
            std::smatch m, t;
            ASSERT_TRUE(std::regex_match(line, m, kLineFormat)) << line;
            // A named copy, because the matches in t point into the string they were found in and
            // are used further down.
            const std::string body = m[10];
            ASSERT_TRUE(std::regex_match(body, t, text)) << line;
            int thread = std::stoi(t[1]);
            // The pattern lets 'a' and 'b' mix, so this comparison is what catches a line with
            // padding from both threads.
            EXPECT_EQ(t[3], std::string(300, static_cast<char>('a' + thread))) << line;
            seen.emplace(thread, std::stoi(t[2]));
        }
        EXPECT_EQ(seen.size(), 2u * kLinesPerThread) << "every line once";
    }
}

TEST_F(LogObject, LinesAreOnDiskWhenTheProcessEndsWithoutCleanUp) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Object<ILogObject> log(HvBase::ComponentId::kLog);
        if (log) log->Write(2, L"Child", L"before _exit");
        // The child must leave here and not return from the test, or a second copy of the test
        // runner would carry on. Exit code 3 tells the parent that the object could not be made.
        _exit(log ? 0 : 3);  // no destructors, no atexit, no stdio flush
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[2] Child: before _exit"), std::string::npos) << lines[0];
}

TEST_F(LogObject, DashMeansStandardError) {
    HvBaseTest::TempFolder folder;
    const std::string captured = folder.Path() + "stderr.txt";
    ScopedEnv dash(kFileVariable, "-");
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);

    // Text still buffered for the real standard error has to go out before the descriptor is
    // switched, or it would land in the captured file.
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(captured.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    // There is no assertion until the descriptor is put back: an early return would leave the rest
    // of the run writing into the captured file.
    dup2(fileno(sink), STDERR_FILENO);
    log->Write(3, L"Err", L"to the console");
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);

    std::vector<std::string> lines = ReadLines(captured);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLineFormat)) << lines[0];
    EXPECT_EQ(m[10], "to the console");
    // The dash must not be taken for the name of a file in the working directory.
    EXPECT_FALSE(Exists("-"));
}

// Without HVBASE_LOG_FILE the log lives beside the executable. The test binary has a folder of
// its own, so that nothing else there is touched.
TEST_F(LogObject, DefaultFileIsInTheHostFolder) {
    char exe[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string host(exe, static_cast<size_t>(n));
    // Cuts after the last slash and keeps it: "/a/b/tests" becomes "/a/b/".
    host.erase(host.rfind('/') + 1);
    const std::string folder = host + "local_log";
    const std::string path = folder + "/hvbase.log";
    std::error_code ignored;
    // A folder left by an earlier run would add its lines to the count below.
    std::filesystem::remove_all(folder, ignored);

    ScopedEnv unset(kFileVariable, nullptr);
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    log->Write(2, L"Default", L"beside the host");
    std::vector<std::string> lines = ReadLines(path);
    // Removed before the assertions, so that a failing one does not leave the folder behind.
    std::filesystem::remove_all(folder, ignored);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Default: beside the host"), std::string::npos);
}

TEST_F(LogObject, PlaceholderSlotsAnswerFalse) {
    Object<ILogObject> log(HvBase::ComponentId::kLog);
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->Unused1());
    EXPECT_FALSE(log->Unused2());
}

}  // namespace
