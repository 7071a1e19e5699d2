// The file object of the real base library, on real files.
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "../support/StressRounds.h"
#include "FileTestSupport.h"

using HvBase::IFileObject;
using namespace HvBaseTest;

namespace {

// Three different fallbacks, so that a fixed error value cannot pass for the caller's default. The
// last, 2^40, would also be lost if the default went through 32 bits.
constexpr int64_t kDefaults[] = {-1, 0, int64_t{1} << 40};

// Googletest builds a new fixture for each test, so each starts with its own empty folder and its
// own file object. Tests form paths by plain concatenation, Root() + "file", which relies on the
// folder's path ending in a slash.
class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_file and
        // Root() without checking them again. With an empty root, Root() + "file" would name an
        // entry of the current directory.
        ASSERT_TRUE(m_file);
        ASSERT_FALSE(m_folder.Path().empty());
    }

    std::string Root() const { return m_folder.Path(); }
    std::wstring W(const std::string& relative) const { return EscapedWide(Root() + relative); }

    // No temporary file of the library is left in the test folder.
    void ExpectNoLeftovers() const {
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test: "x.hvbase-1" would pass, ".hvbase-1" fails.
        for (const std::string& name : NamesIn(Root())) EXPECT_EQ(name.rfind(".hvbase-", 0), std::string::npos) << name;
    }

    // Declared before m_file and so destroyed after it: the file object is gone before the folder
    // is.
    TempFolder m_folder;
    Object<IFileObject> m_file{HvBase::ComponentId::kFile};
};

// Sets the umask for a scope. The umask belongs to the whole process, so files that other threads
// create in that time are affected too.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, so one call both sets the new value and yields the one
    // to restore.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// --- Queries ------------------------------------------------------------------------------

TEST_F(HostFiles, QueriesTellEntriesApart) {
    const std::string content = "twelve bytes";
    ASSERT_TRUE(WriteRaw(Root() + "file", content));
    ASSERT_TRUE(WriteRaw(Root() + "empty", ""));
    ASSERT_EQ(::mkdir((Root() + "folder").c_str(), 0755), 0);
    // Link targets are relative and resolve against the folder that holds the link, so they need
    // no root in front.
    ASSERT_EQ(::symlink("file", (Root() + "link-file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (Root() + "link-folder").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (Root() + "dangling").c_str()), 0);
    // Opening a FIFO for reading waits for a writer. A query that opened its path, instead of
    // asking for its status, would hang here.
    ASSERT_EQ(::mkfifo((Root() + "fifo").c_str(), 0644), 0);

    struct Case {
        const char* relative;
        bool isFile;
        bool exists;
        int64_t size;  // -1: not a regular file, the default comes back
    };
    // PathIsFile and GetFileSize look through a link at what it leads to, while IsFileExist is
    // content with the entry itself: "dangling" exists although its target does not. The empty
    // file has size 0, a real answer that must not turn into the default. "file/" asks for a
    // folder of that name, so all three queries treat it as absent.
    const Case cases[] = {
        {"file", true, true, static_cast<int64_t>(content.size())},
        {"empty", true, true, 0},
        {"link-file", true, true, static_cast<int64_t>(content.size())},
        {"folder", false, true, -1},
        {"link-folder", false, true, -1},
        {"dangling", false, true, -1},
        {"fifo", false, true, -1},
        {"missing", false, false, -1},
        {"file/", false, false, -1},
    };
    for (const Case& c : cases) {
        const std::wstring path = W(c.relative);
        EXPECT_EQ(m_file->PathIsFile(path.c_str()), c.isFile) << c.relative;
        EXPECT_EQ(m_file->IsFileExist(path.c_str()), c.exists) << c.relative;
        // Sizes below zero stand for "expect whatever default was passed": for "folder" the three
        // calls must return -1, 0 and 2^40, for "file" 12 each time.
        for (int64_t fallback : kDefaults) {
            EXPECT_EQ(m_file->GetFileSize(path.c_str(), fallback), c.size < 0 ? fallback : c.size) << c.relative;
        }
    }
    EXPECT_FALSE(m_file->PathIsFile(nullptr));
    EXPECT_FALSE(m_file->IsFileExist(nullptr));
    EXPECT_FALSE(m_file->IsFileExist(L""));
    for (int64_t fallback : kDefaults) EXPECT_EQ(m_file->GetFileSize(nullptr, fallback), fallback);
}

TEST_F(HostFiles, GetFileSizeReportsSizesBeyond32Bits) {
    const std::string path = Root() + "sparse";
    ASSERT_TRUE(WriteRaw(path, ""));
    // 4294967303 bytes. Cut to 32 bits this would come back as 7, a believable size, which is why
    // the offset is not a round number.
    const off_t size = (off_t{1} << 32) + 7;
    // truncate() extends the file with a hole, so on file systems with sparse files the four
    // gigabytes take up no disk space.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    EXPECT_EQ(m_file->GetFileSize(W("sparse").c_str(), -1), static_cast<int64_t>(size));
}

// --- DeleteFile -----------------------------------------------------------------------------

TEST_F(HostFiles, DeleteFileRemovesFilesAndLinksOnly) {
    // In these lists a trailing slash makes a folder and "->" a link. Any other entry becomes a
    // file whose content is its own relative name, which is what later checks such as
    // "folder/inside" compare with.
    ASSERT_TRUE(MakeTree(Root(), {"target", "folder/", "folder/inside", "empty/", "link -> target",
                                  "dangling -> nowhere", "folder-link -> folder"}));
    struct Case {
        const char* relative;
        bool deleted;
    };
    // The order matters. "link" goes first and "target" later, so deleting "target" can succeed
    // only if removing the link left it in place. A folder is refused whether it is empty or not,
    // and with or without a trailing slash.
    const Case cases[] = {
        {"link", true},         {"dangling", true}, {"folder-link", true}, {"target", true},
        {"folder", false},      {"empty", false},   {"missing", false},    {"folder/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_file->DeleteFile(W(c.relative).c_str()), c.deleted) << c.relative;
        if (c.deleted) {
            EXPECT_FALSE(Exists(Root() + c.relative)) << c.relative;
        }
    }
    // A link goes as a link: what it led to stays, and so do the folders.
    EXPECT_EQ(ContentOf(Root() + "folder/inside"), "folder/inside");
    EXPECT_TRUE(Exists(Root() + "empty"));
    EXPECT_FALSE(m_file->DeleteFile(nullptr));
}

// --- WriteFile ------------------------------------------------------------------------------

TEST_F(HostFiles, WriteFileAppendsAndReplaces) {
    // Held for the whole test: a file created with 0666 under mask 027 gets 0640, the mode
    // expected after every step.
    const ScopedUmask mask(027);
    struct Step {
        bool replace;
        const char* data;  // null: no data, size 0
        std::string expected;
    };
    // The steps build on one another in a single file, so their order is part of the test. Null
    // data with size 0 is a valid call: appending it changes nothing, replacing with it empties
    // the file.
    const Step steps[] = {
        {false, "first line\n", "first line\n"},
        {false, "second\n", "first line\nsecond\n"},
        {false, nullptr, "first line\nsecond\n"},
        {true, "new", "new"},
        {false, "+more", "new+more"},
        {true, nullptr, ""},
        {false, "again", "again"},
    };
    const std::wstring path = W("log");
    for (const Step& s : steps) {
        const uint32_t size = s.data != nullptr ? static_cast<uint32_t>(std::strlen(s.data)) : 0;
        EXPECT_TRUE(m_file->WriteFile(path.c_str(), s.data, size, s.replace)) << s.expected;
        EXPECT_EQ(ContentOf(Root() + "log"), s.expected);
        // Created by the first append, and replaced as a file with its old bits.
        EXPECT_EQ(ModeOf(Root() + "log"), 0640);
    }
    // The exact list also shows that the replacing steps left no second file behind.
    EXPECT_EQ(NamesIn(Root()), std::vector<std::string>{"log"});
}

TEST_F(HostFiles, WriteFileCreatesWithTheUmask) {
    for (bool replace : {false, true}) {
        for (mode_t mask : {mode_t{022}, mode_t{077}}) {
            // to_string prints the mask in decimal, so 022 gives "appended-18" and 077 gives
            // "appended-63". The names only have to differ, so that each combination creates a new
            // file.
            const std::string name = std::string(replace ? "replaced-" : "appended-") + std::to_string(mask);
            {
                const ScopedUmask scoped(mask);
                ASSERT_TRUE(m_file->WriteFile(W(name).c_str(), "x", 1, replace)) << name;
            }
            // Expected are 0644 for mask 022 and 0600 for 077. The first is the telling one for
            // replacement: a temporary file made by mkstemp starts with 0600, which would look
            // right under 077 but not under 022.
            EXPECT_EQ(ModeOf(Root() + name), static_cast<int>(0666 & ~mask)) << name;
        }
    }
}

TEST_F(HostFiles, ReplaceKeepsTheFileAndGoesThroughLinks) {
    // The old content is longer than the new, so writing over it without cutting it off would
    // leave a visible tail. The mode 0604 is one that creation under a usual umask does not give,
    // so finding it afterwards means it was kept.
    ASSERT_TRUE(WriteRaw(Root() + "target", "old content, longer than the new", 0604));
    ASSERT_EQ(::symlink("target", (Root() + "alias").c_str()), 0);
    ASSERT_EQ(::symlink("alias", (Root() + "alias2").c_str()), 0);
    // Two links have to be followed, alias2 to alias to target. Replacing the name that was passed
    // in would turn alias2 into a regular file and leave the target with its old content.
    ASSERT_TRUE(m_file->WriteFile(W("alias2").c_str(), "new", 3, true));
    EXPECT_EQ(ContentOf(Root() + "target"), "new");
    EXPECT_EQ(ModeOf(Root() + "target"), 0604);
    EXPECT_TRUE(IsLink(Root() + "alias"));
    EXPECT_TRUE(IsLink(Root() + "alias2"));
    ExpectNoLeftovers();
}

TEST_F(HostFiles, WriteFileRefusesAndLeavesThingsAsTheyWere) {
    ASSERT_TRUE(MakeTree(Root(), {"folder/", "kept"}));
    struct Case {
        const char* what;
        std::string relative;  // empty: null path
        const char* data;
        uint32_t size;
    };
    // Both modes must refuse each of these. Null data is an error only together with a size above
    // zero; with size 0 it is accepted, as the append and replace steps show.
    const Case cases[] = {
        {"no path", "", "x", 1},
        {"no data but a size", "new", nullptr, 3},
        {"missing folder", "missing/new", "x", 1},
        {"a folder", "folder", "x", 1},
        {"trailing slash", "new/", "x", 1},
        {"below a file", "kept/new", "x", 1},
    };
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            const std::wstring path = W(c.relative);
            // An empty relative name selects the null path. W("") would give the folder itself,
            // which is a different case.
            EXPECT_FALSE(m_file->WriteFile(c.relative.empty() ? nullptr : path.c_str(), c.data, c.size, replace))
                << c.what << (replace ? " (replace)" : " (append)");
        }
    }
    // No "new" may appear, so a refused call must not create its file first and fail afterwards.
    // Temporary files would show up here as well.
    EXPECT_EQ(NamesIn(Root()), (std::vector<std::string>{"folder", "kept"}));
    EXPECT_EQ(ContentOf(Root() + "kept"), "kept");
    EXPECT_TRUE(NamesIn(Root() + "folder").empty());
}

TEST_F(HostFiles, WriteFileRefusedByPermissionsChangesNothing) {
    ASSERT_TRUE(MakeTree(Root(), {"locked/", "locked/file", "readonly"}));
    ASSERT_EQ(::chmod((Root() + "readonly").c_str(), 0444), 0);
    // Mode 0555 forbids adding or removing entries in the folder, whatever the modes of the files
    // in it. It is opened up again at the end so that its content can be removed.
    ASSERT_EQ(::chmod((Root() + "locked").c_str(), 0555), 0);
    // Permission bits do not hold back root, so the calls run without privileges; otherwise they
    // would succeed when the tests are run as root.
    ASSERT_TRUE(RunUnprivileged([&] {
        // No temporary file can be made beside it: the content stays.
        EXPECT_FALSE(m_file->WriteFile(W("locked/file").c_str(), "new", 3, true));
        // This append is stopped by the file's own mode, 0444. The next is stopped by the folder,
        // because "other" does not exist yet and would have to be created there.
        EXPECT_FALSE(m_file->WriteFile(W("readonly").c_str(), "more", 4, false));
        EXPECT_FALSE(m_file->WriteFile(W("locked/other").c_str(), "new", 3, false));
    }));
    EXPECT_EQ(ContentOf(Root() + "locked/file"), "locked/file");
    EXPECT_EQ(ContentOf(Root() + "readonly"), "readonly");
    EXPECT_EQ(NamesIn(Root() + "locked"), std::vector<std::string>{"file"});
    ::chmod((Root() + "locked").c_str(), 0755);
}

// Lines of the concurrency tests: "<writer> <number> <padding>\n", long enough that a line
// written in pieces would show.
std::string Line(int writer, int number) {
    std::string line = std::to_string(writer) + " " + std::to_string(number) + " ";
    // Between 100 and 499 padding characters, fixed by the two numbers alone, so a reader can
    // rebuild the line and compare. For writer 1, number 2: (7919 + 62) % 400 = 381, which gives
    // 481 times 'b'. Varying lengths keep the lines from falling on regular offsets.
    line.append(100 + static_cast<size_t>((writer * 7919 + number * 31) % 400), static_cast<char>('a' + writer % 26));
    return line + "\n";
}

// Every line whole, each exactly once, each writer's lines in the order it wrote them.
void ExpectWholeLines(const std::string& content, int writers, int perWriter) {
    std::istringstream in(content);
    // The number expected next from each writer; operator[] starts a new writer at 0.
    std::map<int, int> next;
    int lines = 0;
    for (std::string text; std::getline(in, text);) {
        ++lines;
        int writer = -1, number = -1;
        // In a helper a fatal assertion ends only the helper. The calling test goes on, so checks
        // that depend on a success here belong inside this function.
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &writer, &number), 2) << "line " << lines;
        // The line is rebuilt from the numbers it starts with, so a piece of another line, a
        // missing part or a wrong length makes the two differ.
        ASSERT_EQ(text + "\n", Line(writer, number)) << "line " << lines;
        // Compares and moves on in one step. A writer's numbers 0, 1, 3 fail at 3, where 2 is due;
        // a repeated or swapped line fails in the same way.
        ASSERT_EQ(number, next[writer]++) << "writer " << writer;
    }
    EXPECT_EQ(lines, writers * perWriter);
    EXPECT_EQ(next.size(), static_cast<size_t>(writers));
    for (const auto& [writer, count] : next) EXPECT_EQ(count, perWriter) << "writer " << writer;
}

TEST_F(HostFiles, ConcurrentAppendsFromThreadsStayWholeLines) {
    constexpr int kThreads = 8, kLines = 2000;
    const std::wstring path = W("shared.log");
    // Shared by all writers, so it must be atomic; it is checked once they have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs. The other
        // captures are references to locals, which stay valid because the threads are joined
        // before the test returns. All threads use the one m_file at the same time.
        threads.emplace_back([&, t] {
            for (int n = 0; n < kLines; ++n) {
                const std::string line = Line(t, n);
                if (!m_file->WriteFile(path.c_str(), line.data(), static_cast<uint32_t>(line.size()), false)) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    ExpectWholeLines(ContentOf(Root() + "shared.log"), kThreads, kLines);
}

TEST_F(HostFiles, ConcurrentAppendsFromProcessesStayWholeLines) {
    constexpr int kProcesses = 4, kLines = 500;
    const std::wstring path = W("shared.log");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child gets its own copy of the file object and of its memory, so a lock held in
        // ordinary memory cannot order these writers. The appends have to stay whole between
        // processes.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child's counters and test failures stay in its own memory, so the result travels
            // in the exit status. It is reduced to 0 or 1 because only the low eight bits survive:
            // 256 failures would otherwise read as 0.
            int failed = 0;
            for (int n = 0; n < kLines; ++n) {
                // Even the shortest record, writer 0 with number 0, has 105 + 4001 = 4106 bytes
                // and so does not fit in 4096.
                const std::string line = Line(p, n) + std::string(4000, '-') + "\n";
                // One call, two lines: both must stay together too.
                if (!m_file->WriteFile(path.c_str(), line.data(), static_cast<uint32_t>(line.size()), false)) ++failed;
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        // Waits for each child in turn, so the log is complete before it is read. WIFEXITED rules
        // out a child ended by a signal, whose status holds no exit code.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Take the padding lines out, each of which must follow its own line.
    std::istringstream in(ContentOf(Root() + "shared.log"));
    std::string lines, previous;
    int paddings = 0;
    for (std::string text; std::getline(in, text);) {
        if (text == std::string(4000, '-')) {
            ++paddings;
            // Numbered lines contain spaces and padding has none, so the space tells which kind
            // came before. Padding at the very start fails too, since previous is still empty
            // then.
            EXPECT_NE(previous.find(' '), std::string::npos) << "padding after padding";
        } else {
            // What remains is a log as the threads would write it, 4 * 500 = 2000 lines, and it
            // goes through the same check of wholeness and order.
            lines += text + "\n";
        }
        previous = text;
    }
    EXPECT_EQ(paddings, kProcesses * kLines);
    ExpectWholeLines(lines, kProcesses, kLines);
}

// --- CopyFile -------------------------------------------------------------------------------

TEST_F(HostFiles, CopyFileCopiesContentAndPermissionBits) {
    struct Case {
        const char* what;
        std::string destination;
        bool overwrite;
        bool copied;
        std::string through;  // where the content lands, when the destination is a link
    };
    // Without overwrite, a taken name is enough for a refusal, even a dangling link that leads to
    // no file. With overwrite, a link is followed and the file behind it receives the content, so
    // "through" differs from the destination in that case alone.
    const Case cases[] = {
        {"new name", "new", false, true, "new"},
        {"new name, overwrite allowed", "new2", true, true, "new2"},
        {"existing file, overwrite", "existing", true, true, "existing"},
        {"existing file, no overwrite", "existing", false, false, ""},
        {"link to a file, overwrite", "to-other", true, true, "other"},
        {"link to a file, no overwrite", "to-other", false, false, ""},
        {"dangling link, no overwrite", "dangling", false, false, ""},
        {"a folder, overwrite", "folder", true, false, ""},
        {"a folder, no overwrite", "folder", false, false, ""},
        {"missing folder", "missing/new", true, false, ""},
        {"trailing slash", "new3/", true, false, ""},
    };
    const std::string content = "the source's content\n";
    // The modes include execute bits and, with 04755, the set-user-ID bit, none of which a file
    // created with 0666 has. Linux clears set-user-ID when an unprivileged process writes to a
    // file, so the bits have to be set after the last write.
    for (mode_t mode : {mode_t{0640}, mode_t{0751}, mode_t{04755}}) {
        for (const Case& c : cases) {
            // A new folder for each of the 33 combinations, so that what one copy creates cannot
            // decide the outcome of the next.
            TempFolder folder;
            const std::string root = folder.Path();
            ASSERT_TRUE(MakeTree(root, {"existing", "other", "to-other -> other", "dangling -> nowhere", "folder/"}));
            ASSERT_TRUE(WriteRaw(root + "source", content, mode));
            // 0600 is none of the source modes, so a copy that kept the old file's bits would be
            // noticed. This is the opposite of WriteFile, which keeps them.
            ASSERT_EQ(::chmod((root + "existing").c_str(), 0600), 0);
            // Taken after all the preparation, so that any difference found later comes from the
            // refused copy.
            const std::vector<std::string> before = ListTree(root);

            EXPECT_EQ(m_file->CopyFile(EscapedWide(root + "source").c_str(), EscapedWide(root + c.destination).c_str(),
                                       c.overwrite),
                      c.copied)
                << c.what;
            if (c.copied) {
                EXPECT_EQ(ContentOf(root + c.through), content) << c.what;
                EXPECT_EQ(ModeOf(root + c.through), static_cast<int>(mode)) << c.what;
                if (c.through != c.destination) {
                    EXPECT_TRUE(IsLink(root + c.destination)) << c.what;
                }
            } else {
                EXPECT_EQ(ListTree(root), before) << c.what;
            }
            // ExpectNoLeftovers looks in the fixture's folder, but these copies work in a folder
            // of their own, hence the same prefix check here.
            for (const std::string& name : NamesIn(root)) EXPECT_EQ(name.rfind(".hvbase-", 0), std::string::npos) << c.what;
        }
    }
}

TEST_F(HostFiles, CopyFileNeedsARegularSource) {
    ASSERT_TRUE(MakeTree(Root(), {"file", "folder/", "link -> file", "dangling -> nowhere"}));
    // Copying from the FIFO must be refused without waiting on it: nothing ever writes to it, so a
    // blocking open for reading would not return.
    ASSERT_EQ(::mkfifo((Root() + "fifo").c_str(), 0644), 0);
    struct Case {
        const char* source;
        bool copied;
    };
    const Case cases[] = {{"file", true}, {"link", true}, {"folder", false}, {"dangling", false},
                          {"fifo", false}, {"missing", false}};
    for (const Case& c : cases) {
        // Each source gets its own destination name, so its presence afterwards depends on this
        // one copy.
        const std::string destination = std::string("copy-of-") + c.source;
        EXPECT_EQ(m_file->CopyFile(W(c.source).c_str(), W(destination).c_str(), true), c.copied) << c.source;
        EXPECT_EQ(Exists(Root() + destination), c.copied) << c.source;
        if (c.copied) {
            // Holds for "link" too: the copy receives the content of the file behind the link,
            // which is that file's name, "file".
            EXPECT_EQ(ContentOf(Root() + destination), "file") << c.source;
        }
    }
    EXPECT_FALSE(m_file->CopyFile(nullptr, W("x").c_str(), true));
    EXPECT_FALSE(m_file->CopyFile(W("file").c_str(), nullptr, true));
    ExpectNoLeftovers();
}

TEST_F(HostFiles, CopyFileOfAnUnreadableSourceLeavesNothing) {
    ASSERT_TRUE(WriteRaw(Root() + "secret", "secret", 0000));
    // Run without privileges because root could read the file in spite of mode 0000. The exact
    // list that follows rules out both an empty destination and a temporary file.
    ASSERT_TRUE(RunUnprivileged([&] { EXPECT_FALSE(m_file->CopyFile(W("secret").c_str(), W("copy").c_str(), true)); }));
    EXPECT_EQ(NamesIn(Root()), std::vector<std::string>{"secret"});
}

// Copies racing for one new name without overwrite: exactly one wins and its content stays.
TEST_F(HostFiles, CopiesRacingForOneNameHaveOneWinner) {
    constexpr int kCopiers = 6;
    const int kRounds = 4 * StressRounds();
    for (int i = 0; i < kCopiers; ++i) {
        // Each source has its own letter and length, 20000 times 'a' up to 20005 times 'f', so
        // content mixed from two copies equals none of them.
        ASSERT_TRUE(WriteRaw(Root() + "source" + std::to_string(i), std::string(20000 + i, static_cast<char>('a' + i))));
    }
    const std::wstring destination = W("destination");
    for (int round = 0; round < kRounds; ++round) {
        ::unlink((Root() + "destination").c_str());
        std::atomic<int> ready{0};
        std::atomic<int> winners{0}, winner{-1};
        std::vector<std::thread> copiers;
        for (int i = 0; i < kCopiers; ++i) {
            copiers.emplace_back([&, i] {
                const std::wstring source = W("source" + std::to_string(i));
                ++ready;
                // Spins until all six threads have arrived, so that the copies start as close
                // together as possible. The source path is built before the thread reports ready,
                // to keep that work out of the race.
                while (ready.load() < kCopiers) {
                }
                if (m_file->CopyFile(source.c_str(), destination.c_str(), false)) {
                    ++winners;
                    winner = i;
                }
            });
        }
        for (std::thread& copier : copiers) copier.join();
        // Fatal, because the comparison below needs exactly one winner: with none, the index would
        // still be -1, and with several it would be just the last one stored.
        ASSERT_EQ(winners.load(), 1) << "round " << round;
        EXPECT_EQ(ContentOf(Root() + "destination"), ContentOf(Root() + "source" + std::to_string(winner.load())));
    }
    ExpectNoLeftovers();
}

// Readers of a file being replaced, again and again, see one whole version or the other.
TEST_F(HostFiles, ReplacementIsNeverSeenHalfDone) {
    // 262144 times 'A' and 266240 times 'B'. As both letter and length differ, a cut-off version
    // and a mixture each differ from both.
    const std::string versions[2] = {std::string(1 << 18, 'A'), std::string((1 << 18) + 4096, 'B')};
    ASSERT_TRUE(WriteRaw(Root() + "A", versions[0]));
    ASSERT_TRUE(WriteRaw(Root() + "B", versions[1]));
    const std::wstring target = W("target");
    struct Way {
        const char* what;
        // The argument picks the version: even numbers write A, odd ones B. Successive numbers
        // therefore change the content each time.
        std::function<bool(int)> replace;
    };
    const Way ways[] = {
        {"WriteFile", [&](int i) {
             const std::string& v = versions[i % 2];
             return m_file->WriteFile(target.c_str(), v.data(), static_cast<uint32_t>(v.size()), true);
         }},
        {"CopyFile", [&](int i) { return m_file->CopyFile(W(i % 2 ? "B" : "A").c_str(), target.c_str(), true); }},
    };
    for (const Way& way : ways) {
        // Puts version A in place before the reader starts, so there is a complete file to read
        // from the beginning.
        ASSERT_TRUE(way.replace(0)) << way.what;
        std::atomic<bool> done{false};
        // Plain integers are enough: only the reader changes them, and the main thread looks at
        // them after join().
        int torn = 0, reads = 0;
        std::thread reader([&] {
            while (!done.load()) {
                std::string seen;
                // A failed read is neither counted nor taken as torn. The later check that reads
                // is above zero keeps the test from passing without having seen anything.
                if (!ReadRaw(Root() + "target", seen)) continue;
                ++reads;
                if (seen != versions[0] && seen != versions[1]) ++torn;
            }
        });
        int failures = 0;
        // Starts at 1, so the first call writes B over the A already there. Failures are counted
        // rather than asserted, because leaving the test here would destroy a thread that is still
        // joinable and end the program.
        for (int i = 1; i <= 150; ++i) failures += way.replace(i) ? 0 : 1;
        // Must come before join(): the reader's loop ends only when it sees this flag.
        done = true;
        reader.join();
        EXPECT_EQ(failures, 0) << way.what;
        EXPECT_GT(reads, 0) << way.what;
        EXPECT_EQ(torn, 0) << way.what << " of " << reads << " reads";
    }
    ExpectNoLeftovers();
}

// --- GetFileInfo / SetFileInfo -------------------------------------------------------------

std::string FourOctalDigits(int mode) {
    char digits[8];
    // At least four digits with leading zeros, so 064 becomes "0064". The largest value used,
    // 07777, needs five bytes with the terminator.
    std::snprintf(digits, sizeof(digits), "%04o", static_cast<unsigned>(mode));
    return digits;
}

TEST_F(HostFiles, AuthSetsAndReadsPermissionBits) {
    ASSERT_TRUE(WriteRaw(Root() + "file", "x", 0644));
    struct Case {
        const wchar_t* value;
        uint32_t length;
        int mode;  // -1: refused, the bits stay
    };
    // One to four octal digits are accepted, and the length decides how many characters count:
    // "06449" with length 3 is read as 064, so the 9 does no harm. Signs, blanks, the digit 8 and
    // an "x" are refused rather than skipped.
    const Case cases[] = {
        {L"600", 3, 0600},   {L"0755", 4, 0755},  {L"7", 1, 07},       {L"4750", 4, 04750},
        {L"0000", 4, 0},     {L"1777", 4, 01777}, {L"06449", 3, 064},  {L"75", 2, 075},
        {L"", 0, -1},        {L"12345", 5, -1},   {L"0a44", 4, -1},    {L"8", 1, -1},
        {L"-644", 4, -1},    {L" 644", 4, -1},    {L"644 ", 4, -1},    {L"0x1f", 4, -1},
        {nullptr, 3, -1},
    };
    const std::wstring path = W("file");
    // Carried from case to case. After "75" sets 075 the remaining values are all refused, so each
    // later round must still find 075 and read back "0075".
    int expected = 0644;
    for (const Case& c : cases) {
        const std::string what = c.value != nullptr ? RawOf(c.value) + "/" + std::to_string(c.length) : "null";
        EXPECT_EQ(m_file->SetFileInfo(path.c_str(), "auth", c.value, c.length), c.mode >= 0) << what;
        if (c.mode >= 0) expected = c.mode;
        EXPECT_EQ(ModeOf(Root() + "file"), expected) << what;
        TestOutputData out;
        ASSERT_TRUE(m_file->GetFileInfo(path.c_str(), "auth", &out)) << what;
        EXPECT_EQ(out.bytes, FourOctalDigits(expected)) << what;
        // The answer has to arrive in a single call, not in pieces.
        EXPECT_EQ(out.setCalls, 1) << what;
    }
}

TEST_F(HostFiles, AuthReadsWhatTheSystemSays) {
    ASSERT_TRUE(MakeTree(Root(), {"folder/", "file", "link -> file"}));
    for (int mode : {0, 0400, 0640, 0777, 02755, 07777}) {
        ASSERT_EQ(::chmod((Root() + "file").c_str(), static_cast<mode_t>(mode)), 0);
        // The owner's bits are added for the folder, so it stays accessible to its owner even when
        // the mode under test is 0.
        ASSERT_EQ(::chmod((Root() + "folder").c_str(), static_cast<mode_t>(mode | 0700)), 0);
        for (const char* relative : {"file", "link", "folder"}) {
            struct stat info;
            // The expected value is what stat() reports, not what was passed to chmod(), since the
            // system may drop bits such as set-group-ID. stat() follows links, so "link" must give
            // the bits of "file".
            ASSERT_EQ(::stat((Root() + relative).c_str(), &info), 0);
            TestOutputData out;
            EXPECT_TRUE(m_file->GetFileInfo(W(relative).c_str(), "auth", &out)) << relative;
            // st_mode also holds the type of the entry; the mask removes it, so 0100640 becomes
            // 0640.
            EXPECT_EQ(out.bytes, FourOctalDigits(static_cast<int>(info.st_mode & 07777))) << relative;
        }
    }
}

TEST_F(HostFiles, FileInfoRefusesOtherKeysAndMissingFiles) {
    ASSERT_TRUE(WriteRaw(Root() + "file", "x", 0644));
    ASSERT_EQ(::mkdir((Root() + "folder").c_str(), 0755), 0);
    struct Case {
        std::string relative;
        const char* key;
    };
    // Keys are compared exactly, with case: "Auth" and "md5" are refused although "auth" and "MD5"
    // work. In the last entries the key is valid and the path is at fault: it is missing, a folder
    // with no content to digest, or a file name with a slash after it.
    const Case cases[] = {
        {"file", "Auth"}, {"file", "md5"},  {"file", "size"},    {"file", ""},
        {"file", nullptr}, {"missing", "auth"}, {"missing", "MD5"}, {"folder", "MD5"},
        {"file/", "auth"},
    };
    for (const Case& c : cases) {
        const std::string what = c.relative + " " + (c.key != nullptr ? c.key : "null");
        TestOutputData out;
        EXPECT_FALSE(m_file->GetFileInfo(W(c.relative).c_str(), c.key, &out)) << what;
        // A refusal must leave the output object alone, not hand it an empty result.
        EXPECT_EQ(out.setCalls, 0) << what;
        if (c.relative != "missing") {
            EXPECT_FALSE(m_file->SetFileInfo(W(c.relative).c_str(), c.key, L"0600", 4)) << what;
        }
    }
    // The digest can be read but not set.
    EXPECT_FALSE(m_file->SetFileInfo(W("file").c_str(), "MD5", L"0600", 4));
    EXPECT_FALSE(m_file->SetFileInfo(W("missing").c_str(), "auth", L"0600", 4));
    EXPECT_FALSE(m_file->SetFileInfo(nullptr, "auth", L"0600", 4));
    TestOutputData out;
    EXPECT_FALSE(m_file->GetFileInfo(nullptr, "auth", &out));
    EXPECT_FALSE(m_file->GetFileInfo(W("file").c_str(), "auth", nullptr));
    // Each refused call carried 0600, so the unchanged 0644 shows that none of them took effect.
    EXPECT_EQ(ModeOf(Root() + "file"), 0644);
}

TEST_F(HostFiles, Md5MatchesTheKnownDigests) {
    // The test suite of RFC 1321.
    struct Case {
        std::string content;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteRaw(Root() + "data", c.content));
        for (const char* relative : {"data", "link"}) {
            // The link is made in the first round only. Later rounds rewrite "data" behind it, so
            // the digest read through the link must follow the new content.
            if (std::string(relative) == "link" && !IsLink(Root() + "link")) {
                ASSERT_EQ(::symlink("data", (Root() + "link").c_str()), 0);
            }
            TestOutputData out;
            EXPECT_TRUE(m_file->GetFileInfo(W(relative).c_str(), "MD5", &out)) << c.content;
            EXPECT_EQ(out.bytes, c.digest) << c.content;
        }
    }
}

TEST_F(HostFiles, Md5OfALargeFileMatchesMd5sum) {
    // Several megabytes and an odd tail, so that every chunk boundary is crossed.
    std::string content((5u << 20) + 12345, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (char& c : content) c = static_cast<char>(random());
    ASSERT_TRUE(WriteRaw(Root() + "large.bin", content));
    const std::string expected = Md5sumOf(Root() + "large.bin");
    // A digest is 32 hex digits; any other length means the tool gave no answer, which is reported
    // as that and not as a wrong digest.
    ASSERT_EQ(expected.size(), 32u) << "md5sum did not run";
    TestOutputData out;
    ASSERT_TRUE(m_file->GetFileInfo(W("large.bin").c_str(), "MD5", &out));
    EXPECT_EQ(out.bytes, expected);
}

// --- Names that are not UTF-8 --------------------------------------------------------------

TEST_F(HostFiles, NamesRoundTripThroughWidePaths) {
    struct Case {
        std::string raw;
        std::wstring wide;
    };
    // Valid UTF-8 is decoded, C3 A9 to U+00E9. A byte that is not part of a valid sequence becomes
    // 0xDC00 plus its value, FF to DCFF. In "\xC3(" only the first byte is escaped, as "(" cannot
    // continue it. ED A0 80 would decode to a surrogate, which UTF-8 does not allow, so its three
    // bytes are escaped one by one.
    const Case cases[] = {
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xFF\xFE", L"\xDCFF\xDCFE"},
        {"a\x80z", L"a\xDC80z"},
        {"\xC3(", L"\xDCC3("},
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
    };
    const std::wstring root = EscapedWide(Root());
    for (const Case& c : cases) {
        const std::wstring path = root + c.wide;
        const std::wstring copy = root + c.wide + L"-copy";
        // The raw names are not all valid text, so messages use the printable form.
        const std::string what = ::testing::PrintToString(c.raw);
        ASSERT_TRUE(m_file->WriteFile(path.c_str(), "abc", 3, false)) << what;
        // The library gets the wide path while the checks use the raw bytes. A name converted
        // wrongly, even if consistently, would therefore not be found here.
        EXPECT_EQ(ContentOf(Root() + c.raw), "abc") << what;
        EXPECT_TRUE(m_file->WriteFile(path.c_str(), "abcd", 4, true)) << what;
        EXPECT_EQ(ContentOf(Root() + c.raw), "abcd") << what;
        EXPECT_TRUE(m_file->PathIsFile(path.c_str())) << what;
        EXPECT_EQ(m_file->GetFileSize(path.c_str(), -1), 4) << what;
        EXPECT_TRUE(m_file->SetFileInfo(path.c_str(), "auth", L"0604", 4)) << what;
        EXPECT_EQ(ModeOf(Root() + c.raw), 0604) << what;
        EXPECT_TRUE(m_file->CopyFile(path.c_str(), copy.c_str(), false)) << what;
        EXPECT_EQ(ContentOf(Root() + c.raw + "-copy"), "abcd") << what;
        // Comes last, since the calls before it work on this file. The copy keeps its own name and
        // stays.
        EXPECT_TRUE(m_file->DeleteFile(path.c_str())) << what;
        EXPECT_FALSE(Exists(Root() + c.raw)) << what;
    }
}

}  // namespace
