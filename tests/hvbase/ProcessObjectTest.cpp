// The process object of the real base library, on the processes of this host.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "InventoryTestSupport.h"

using HvBase::IProcessObject;
using HvBaseTest::Child;
using HvBaseTest::Columns;
using HvBaseTest::IsNumber;
using HvBaseTest::Join;
using HvBaseTest::Object;
using HvBaseTest::ProcessLines;

namespace {

// Column numbers of proc lines, counted from 0.
enum Column { kUser, kParent, kPid, kState, kStarted, kResident, kThreads, kProgram };

// The start time column read back as seconds since the epoch; -1 when it is not a local
// ISO time.
time_t StartTime(const std::string& column) {
    tm local{};
    const char* end = strptime(column.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
    if (end == nullptr || *end != '\0') return -1;
    local.tm_isdst = -1;
    return mktime(&local);
}

class ProcessObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_process); }

    // Enumerates until want accepts the line of pid (a child may not have settled yet).
    std::vector<std::string> LineOf(pid_t pid, bool (*want)(const std::vector<std::string>&)) {
        std::vector<std::string> columns;
        for (int attempt = 0; attempt < 100; ++attempt) {
            ProcessLines lines;
            EXPECT_TRUE(m_process->EnumProcess(&lines));
            columns = lines.Of(pid);
            if (!columns.empty() && want(columns)) break;
            usleep(20000);
        }
        return columns;
    }

    Object<IProcessObject> m_process{HvBase::ComponentId::kProcess};
};

TEST_F(ProcessObject, OwnProcessShowsUserParentAndProgram) {
    ProcessLines lines;
    ASSERT_TRUE(m_process->EnumProcess(&lines));
    const std::vector<std::string> own = lines.Of(getpid());
    ASSERT_GE(own.size(), 8u) << "no line of pid " << getpid();
    EXPECT_EQ(own[kUser], HvBaseTest::AccountName(geteuid()));
    EXPECT_EQ(own[kParent], std::to_string(getppid()));
    EXPECT_EQ(own[kState], "R") << "the process is running while it reads";
    EXPECT_EQ(own[kProgram], program_invocation_name);
}

TEST_F(ProcessObject, ChildShowsItsCommandLineAndStartTime) {
    const time_t before = time(nullptr);
    Child child({"sleep", "29", "1"});
    const time_t after = time(nullptr);
    ASSERT_GT(child.pid(), 0);
    const std::vector<std::string> line =
        LineOf(child.pid(), [](const std::vector<std::string>& c) { return c[kState] == "S"; });
    ASSERT_GE(line.size(), 8u) << "no line of pid " << child.pid();
    EXPECT_EQ(line[kParent], std::to_string(getpid()));
    EXPECT_EQ(line[kUser], HvBaseTest::AccountName(geteuid()));
    EXPECT_EQ(line[kState], "S");
    EXPECT_EQ(Join(line, kProgram), "sleep 29 1");
    EXPECT_EQ(line[kThreads], "1");
    ASSERT_TRUE(IsNumber(line[kResident])) << line[kResident];
    EXPECT_GT(std::stoll(line[kResident]), 0);
    // The boot time is kept in whole seconds and the start in clock ticks: up to two seconds early.
    const time_t started = StartTime(line[kStarted]);
    EXPECT_GE(started, before - 2) << line[kStarted];
    EXPECT_LE(started, after + 1) << line[kStarted];
}

// A process that has ended but is not reaped has no command line any more: it goes by its name.
TEST_F(ProcessObject, ZombieGoesByItsNameInBrackets) {
    Child child({"true"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.WaitUntilEnded());
    ProcessLines lines;
    ASSERT_TRUE(m_process->EnumProcess(&lines));
    const std::vector<std::string> line = lines.Of(child.pid());
    ASSERT_EQ(line.size(), 8u) << Join(line);
    EXPECT_EQ(line[kState], "Z");
    EXPECT_EQ(line[kProgram], "[true]");
    EXPECT_EQ(line[kParent], std::to_string(getpid()));
}

TEST_F(ProcessObject, ThreadAndResidentColumnsFollowTheProcess) {
    auto own = [&] {
        ProcessLines lines;
        EXPECT_TRUE(m_process->EnumProcess(&lines));
        std::vector<std::string> line = lines.Of(getpid());
        EXPECT_GE(line.size(), 8u);
        if (line.size() < 8 || !IsNumber(line[kThreads]) || !IsNumber(line[kResident])) return std::make_pair(-1LL, -1LL);
        return std::make_pair(std::stoll(line[kThreads]), std::stoll(line[kResident]));
    };
    const auto [threadsBefore, residentBefore] = own();
    ASSERT_GT(threadsBefore, 0);

    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [&] { return done; });
        });
    }
    constexpr size_t kBytes = 64u << 20;
    std::vector<char> touched(kBytes);
    std::memset(touched.data(), 1, touched.size());
    const auto [threadsDuring, residentDuring] = own();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(threadsDuring, threadsBefore + 3);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_GE(residentDuring, residentBefore + static_cast<long long>(kBytes / 1024) * 9 / 10)
        << "resident KiB before " << residentBefore << ", with 64 MiB touched " << residentDuring;
    // Resident, not mapped: never above the most the process has ever had resident.
    EXPECT_LE(residentDuring, static_cast<long long>(usage.ru_maxrss)) << "KiB";
    EXPECT_NE(touched[kBytes / 2], 0);
}

TEST_F(ProcessObject, EveryLineHasTheColumnsInOrder) {
    ProcessLines lines;
    ASSERT_TRUE(m_process->EnumProcess(&lines));
    ASSERT_GT(lines.lines.size(), 1u);
    std::set<std::string> pids;
    for (const std::string& line : lines.lines) {
        const std::vector<std::string> c = Columns(line);
        ASSERT_GE(c.size(), 8u) << line;
        EXPECT_FALSE(c[kUser].empty()) << line;
        for (Column number : {kParent, kPid, kResident, kThreads}) EXPECT_TRUE(IsNumber(c[number])) << line;
        EXPECT_EQ(c[kState].size(), 1u) << line;
        EXPECT_NE(std::string("RSDZTtWXxKPIL").find(c[kState]), std::string::npos) << line;
        EXPECT_EQ(c[kStarted].size(), 19u) << line;  // YYYY-MM-DDTHH:MM:SS
        EXPECT_NE(StartTime(c[kStarted]), -1) << line;
        EXPECT_TRUE(pids.insert(c[kPid]).second) << "pid twice: " << line;
        EXPECT_EQ(line.find_first_of("\n\r\t"), std::string::npos) << line;
    }
    EXPECT_EQ(pids.count(std::to_string(getpid())), 1u);
}

// Children start and end all the time while the enumeration reads /proc: whoever is gone by
// the time their files are read is left out, and the enumeration goes on.
TEST_F(ProcessObject, SurvivesProcessesEndingMeanwhile) {
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::thread churn([&] {
        while (!stop) {
            Child quick({"true"});
            Child killed({"sleep", "10"});
            if (killed.pid() > 0) ::kill(killed.pid(), SIGKILL);
            if (quick.pid() > 0 || killed.pid() > 0) ++started;
            quick.Reap();
        }
    });
    int enumerations = 0;
    for (; enumerations < 40; ++enumerations) {
        ProcessLines lines;
        const bool listed = m_process->EnumProcess(&lines);
        EXPECT_TRUE(listed) << "enumeration " << enumerations;
        EXPECT_FALSE(lines.Of(getpid()).empty()) << "enumeration " << enumerations;
        for (const std::string& line : lines.lines) EXPECT_GE(Columns(line).size(), 8u) << line;
        if (!listed || HasFailure()) break;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(enumerations, 40);
    EXPECT_GT(started.load(), 0) << "no child was started: nothing ended meanwhile";
}

}  // namespace
