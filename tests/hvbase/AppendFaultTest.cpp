// Appending under faults: a record lands whole or not at all when the file system runs out of
// room, and no append (of the file object or of the log) ever waits on a special file.
#include <pty.h>
#include <stdlib.h>

#include <cstring>

#include "FileTestSupport.h"

using HvBase::IFileObject;
using HvBase::ILogObject;
using namespace HvBaseTest;

namespace {

class AppendFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_file);
        ASSERT_FALSE(m_folder.Path().empty());
    }

    std::string Root() const { return m_folder.Path(); }

    // Appends data to path in a child whose files cannot grow beyond limit bytes.
    int AppendLimited(const std::string& path, const std::string& data, rlim_t limit) {
        const std::wstring wide = EscapedWide(path);
        IFileObject* file = m_file.get();
        return RunChild([&] { return file->WriteFile(wide.c_str(), data.data(), static_cast<uint32_t>(data.size()), false); },
                        limit);
    }

    TempFolder m_folder;
    Object<IFileObject> m_file{HvBase::ComponentId::kFile};
};

std::string Record(size_t size) {
    std::string record;
    for (size_t i = 0; record.size() + 1 < size; ++i) record.push_back(static_cast<char>('a' + i % 26));
    record.push_back('\n');
    return record;
}

TEST_F(AppendFaults, RecordThatDoesNotFitLeavesTheFileAsItWas) {
    const std::string before = "first line\n";
    struct Case {
        const char* what;
        bool exists;
        size_t recordSize;
        rlim_t limit;  // the largest size any file may have
    };
    const Case cases[] = {
        {"368 of 1001 bytes fit", true, 1001, before.size() + 368},
        {"not one byte fits", true, 1001, before.size()},
        {"all but the last byte fit", true, 1001, before.size() + 1000},
        {"a new file takes part of it", false, 1001, 368},
        {"a new file takes nothing", false, 1001, 0},
        {"a large record, 300 KiB of 1 MiB", true, 1 << 20, 300 << 10},
    };
    for (const Case& c : cases) {
        const std::string path = Root() + "results.txt";
        ::unlink(path.c_str());
        if (c.exists) {
            ASSERT_TRUE(WriteRaw(path, before, 0640));
        }
        EXPECT_EQ(AppendLimited(path, Record(c.recordSize), c.limit), kChildFalse) << c.what;
        if (c.exists) {
            EXPECT_EQ(ContentOf(path), before) << c.what;
            EXPECT_EQ(ModeOf(path), 0640) << c.what;
        } else {
            EXPECT_FALSE(Exists(path)) << c.what;
        }
        // The next record starts a line of its own, not glued to a fragment.
        const std::string next = "next\n";
        ASSERT_TRUE(m_file->WriteFile(EscapedWide(path).c_str(), next.data(), static_cast<uint32_t>(next.size()), false));
        EXPECT_EQ(ContentOf(path), (c.exists ? before : std::string()) + next) << c.what;
        EXPECT_EQ(NamesIn(Root()), std::vector<std::string>{"results.txt"}) << c.what;
    }
}

TEST_F(AppendFaults, RecordThatFitsExactlyIsWritten) {
    const std::string path = Root() + "results.txt";
    ASSERT_TRUE(WriteRaw(path, "first\n"));
    const std::string record = Record(1001);
    EXPECT_EQ(AppendLimited(path, record, 6 + record.size()), kChildTrue);
    EXPECT_EQ(ContentOf(path), "first\n" + record);
}

TEST_F(AppendFaults, ShortRecordThroughALinkLeavesLinkAndTarget) {
    ASSERT_TRUE(WriteRaw(Root() + "target.txt", "kept\n"));
    ASSERT_EQ(::symlink("target.txt", (Root() + "link").c_str()), 0);
    EXPECT_EQ(AppendLimited(Root() + "link", Record(1001), 100), kChildFalse);
    EXPECT_EQ(ContentOf(Root() + "target.txt"), "kept\n");
    EXPECT_EQ(LinkTarget(Root() + "link"), "target.txt");
}

// A pipe without a reader would hold an ordinary open for ever; one with a reader, or a device,
// takes bytes that can never be taken back. Each is refused at once and gets nothing.
TEST_F(AppendFaults, SpecialFilesAreRefusedWithoutWaiting) {
    const std::string fifo = Root() + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", (Root() + "null").c_str()), 0);
    ASSERT_EQ(::mkdir((Root() + "folder").c_str(), 0755), 0);
    for (const char* name : {"pipe", "null", "folder"}) {
        EXPECT_EQ(AppendLimited(Root() + name, "a line\n", RLIM_INFINITY), kChildFalse) << name;
    }
    // With a reader waiting on the pipe, nothing reaches it either.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(AppendLimited(fifo, "a line\n", RLIM_INFINITY), kChildFalse);
    char buffer[16];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    EXPECT_EQ(NamesIn(Root()), (std::vector<std::string>{"folder", "null", "pipe"}));
}

// --- The log ---------------------------------------------------------------------------------

// Writes one record of the log object made for path, in a child limited to limit bytes per file.
int LogLimited(const std::string& path, const std::wstring& line, rlim_t limit) {
    return RunChild(
        [&] {
            if (::setenv("HVBASE_LOG_FILE", path.c_str(), 1) != 0 || ::unsetenv("HVBASE_LOG_LEVEL") != 0) return false;
            Object<ILogObject> log(HvBase::ComponentId::kLog);
            if (!log) return false;
            log->Write(5, L"Fault", line.c_str());
            return true;
        },
        limit);
}

TEST_F(AppendFaults, LogRecordThatDoesNotFitIsNotLeftHalf) {
    const std::string path = Root() + "hvbase.log";
    const std::string before = "an earlier record\n";
    ASSERT_TRUE(WriteRaw(path, before));
    EXPECT_EQ(LogLimited(path, std::wstring(2000, L'x'), before.size() + 100), kChildTrue);
    EXPECT_EQ(ContentOf(path), before);
    EXPECT_EQ(LogLimited(path, L"short", RLIM_INFINITY), kChildTrue);
    const std::string after = ContentOf(path);
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const std::string added = after.substr(before.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_NE(added.find("[5] Fault: short\n"), std::string::npos) << added;
}

TEST_F(AppendFaults, LogToAPipeOrDeviceNeverWaitsAndWritesNothing) {
    const std::string fifo = Root() + "log-pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(LogLimited(fifo, L"to a pipe without a reader", RLIM_INFINITY), kChildTrue);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(LogLimited(fifo, L"to a pipe with a reader", RLIM_INFINITY), kChildTrue);
    char buffer[256];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    EXPECT_EQ(LogLimited("/dev/null", L"to a device", RLIM_INFINITY), kChildTrue);
    EXPECT_EQ(NamesIn(Root()), std::vector<std::string>{"log-pipe"});
}

// A terminal is a log one watches: its lines arrive whole.
TEST_F(AppendFaults, LogToATerminalArrives) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    EXPECT_EQ(LogLimited(name, L"to a terminal", RLIM_INFINITY), kChildTrue);
    std::string seen;
    char buffer[512];
    const int flags = ::fcntl(master, F_GETFL);
    ASSERT_EQ(::fcntl(master, F_SETFL, flags | O_NONBLOCK), 0);
    for (int wait = 0; wait < 200 && seen.find('\n') == std::string::npos; ++wait) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(slave);
    ::close(master);
    EXPECT_NE(seen.find("[5] Fault: to a terminal"), std::string::npos) << seen;
}

}  // namespace
