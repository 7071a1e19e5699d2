// The real hash object against the system's md5sum and sha1sum: whole files, the boundary of
// the module's 100 MiB rule, and the first-and-last part of a large file. Large files are sparse,
// with a few written bytes at places that matter, so the tests stay fast.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "HvBaseLibrary.h"
#include "HvCalcObject.h"

// Each digest is worked out twice and compared as hex text: the hash object fills 32-bit words
// that the fixture prints with Hex, and ToolDigest runs a system tool on a file holding the
// expected bytes. MakeFile lays those files out in the fixture's temporary folder. For a digest
// over parts of a file, the tool gets a second file made of just those parts. The tests need
// md5sum and sha1sum on the search path.
extern char** environ;

using namespace HvBase;
using HvBaseTest::Object;
using HvBaseTest::TempFolder;

namespace {

// Being 64-bit, it keeps products such as 150 * kMiB (157286400) and the file offsets made from
// them in 64-bit arithmetic.
constexpr int64_t kMiB = 1 << 20;

// The first word of what a tool prints for path (md5sum and sha1sum print the digest first).
std::string ToolDigest(const char* tool, const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so what the tool prints lands in
    // fds[0] of this process.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(tool), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns its error number directly. The result is looked at only after both pipe
    // ends are closed, so a failed spawn leaks no descriptor.
    int rc = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // This must come before the read loop: while the parent holds a write end, read would never
    // report the end of the output.
    close(fds[1]);
    std::string out;
    char chunk[256];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    if (rc != 0) return "spawn failed";
    int status = 0;
    // Waiting comes after the pipe is drained, so the child cannot be stuck writing to a full
    // pipe, and it leaves no zombie behind.
    waitpid(pid, &status, 0);
    return out.substr(0, out.find(' '));
}

std::string Hex(const uint32_t* words, int count) {
    std::string text;
    char digits[9];
    for (int i = 0; i < count; ++i) {
        // Eight digits with leading zeros, highest byte first, plus the terminator fill the nine
        // chars. For "abc" md5sum prints 90015098 first, so the object's first MD5 word has to be
        // 0x90015098.
        std::snprintf(digits, sizeof digits, "%08x", words[i]);
        text += digits;
    }
    return text;
}

// A file of size bytes: sparse, with marks (offset, bytes) written over the holes.
void MakeFile(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, std::string>>& marks) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Growing the emptied file leaves a hole that reads as zeros, so 150 MiB costs hardly any disk
    // space. A failed assertion here ends only MakeFile, not the calling test.
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (const auto& [offset, bytes] : marks) {
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
}

std::string RandomBytes(size_t count, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a failing digest can be reproduced.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::wstring Wide(const std::string& path) { return HvBaseTest::EscapedWide(path); }

class CalcObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t word = 0;
        m_calc = std::make_unique<Object<ICalcObject>>(ComponentId::kCalc, &word);
        // The pointer is never null after make_unique; it is the wrapper behind it that tells
        // whether the library made the component.
        ASSERT_TRUE(*m_calc);
    }
    std::string Md5(const std::string& path, int64_t first = 0, int64_t second = 0) {
        uint32_t words[kMd5Words] = {};
        // A refusal becomes a text that no digest can equal, so it shows up plainly in a failed
        // comparison.
        if (!(*m_calc)->FileMd5(Wide(path).c_str(), words, first, second)) return "(false)";
        return Hex(words, kMd5Words);
    }
    std::string Sha1(const std::string& path, int64_t first = 0, int64_t second = 0) {
        uint32_t words[kSha1Words] = {};
        if (!(*m_calc)->FileSha1(Wide(path).c_str(), words, first, second)) return "(false)";
        return Hex(words, kSha1Words);
    }

    TempFolder m_folder;
    std::unique_ptr<Object<ICalcObject>> m_calc;
};

}  // namespace

TEST_F(CalcObjectTest, WholeFilesGiveTheDigestsOfMd5sumAndSha1sum) {
    struct Case {
        const char* name;
        int64_t size;
        std::vector<std::pair<int64_t, std::string>> marks;
    };
    const Case cases[] = {
        {"empty", 0, {}},
        {"one byte", 1, {{0, "x"}}},
        {"abc", 3, {{0, "abc"}}},
        {"a MiB of noise", kMiB, {{0, RandomBytes(kMiB, 7)}}},
        {"a block and one byte", 65537, {{65536, "z"}}},
        {"exactly 100 MiB", 100 * kMiB, {{0, "head"}, {100 * kMiB - 4, "tail"}}},
        {"a name with bytes that are not UTF-8 \xff\xfe", 5, {{0, "bytes"}}},
    };
    // The counts stay at their default of 0 and 0, which asks for the whole file. With 65537
    // bytes, the "z" stands alone after 65536 zeros, so losing a short last read would change the
    // digest.
    for (const Case& c : cases) {
        std::string path = m_folder.Path() + c.name;
        MakeFile(path, c.size, c.marks);
        EXPECT_EQ(Md5(path), ToolDigest("md5sum", path)) << c.name;
        EXPECT_EQ(Sha1(path), ToolDigest("sha1sum", path)) << c.name;
    }
}

TEST_F(CalcObjectTest, LargeFileInPartIsItsFirstThenItsLastBytes) {
    // 150 MiB with distinct bytes at both ends of each part and in the middle (which must not count).
    const int64_t size = 150 * kMiB, part = 10 * kMiB;
    const std::string path = m_folder.Path() + "large";
    // "end of head" starts three bytes before the 10 MiB boundary: "end" belongs to the head and
    // the other eight bytes do not. A head that is one byte too long or too short therefore gives
    // another digest.
    MakeFile(path, size, {{0, "start"}, {part - 3, "end of head"}, {75 * kMiB, "middle"},
                          {size - part, "start of tail"}, {size - 4, "last"}});
    // Exactly those bytes, laid end to end, in a file of their own.
    const std::string parts = m_folder.Path() + "parts";
    // The order of the marks matters: "end of head" spills eight bytes past the boundary, and
    // "start of tail", written after it at the same place, covers them.
    MakeFile(parts, 2 * part, {{0, "start"}, {part - 3, "end of head"}, {part, "start of tail"}, {2 * part - 4, "last"}});
    EXPECT_EQ(Md5(path, part, part), ToolDigest("md5sum", parts));
    EXPECT_EQ(Sha1(path, part, part), ToolDigest("sha1sum", parts));
    // The middle 130 MiB were really left out; otherwise this would be the digest of the whole
    // file.
    EXPECT_NE(Md5(path, part, part), ToolDigest("md5sum", path));
}

TEST_F(CalcObjectTest, CountsThatCoverTheFileDigestItWhole) {
    const std::string path = m_folder.Path() + "f";
    MakeFile(path, 20, {{0, RandomBytes(20, 3)}});
    const std::string whole = ToolDigest("md5sum", path);
    struct Case {
        int64_t first, second;
    };
    // 10+10 just meet, while 15+15 overlap by ten bytes that must not be digested twice. The last
    // pair adds up to 2147483648, one more than a signed 32-bit sum can hold.
    for (Case c : {Case{10, 10}, Case{20, 0}, Case{0, 20}, Case{15, 15}, Case{1 << 30, 1 << 30}}) {
        EXPECT_EQ(Md5(path, c.first, c.second), whole) << c.first << "+" << c.second;
    }
    // One byte short of the whole: head and tail only, which differs from the whole digest.
    const std::string head = m_folder.Path() + "head";
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // First 10 and last 9 of 20 bytes leave out only the byte at offset 10, so the expected file
    // is bytes 0 to 9 followed by 11 to 19.
    MakeFile(head, 19, {{0, bytes.substr(0, 10) + bytes.substr(11)}});
    EXPECT_EQ(Md5(path, 10, 9), ToolDigest("md5sum", head));
    EXPECT_NE(Md5(path, 10, 9), whole);
}

TEST_F(CalcObjectTest, WhatCannotBeDigestedAnswersFalseAndLeavesTheWords) {
    const std::string file = m_folder.Path() + "f";
    MakeFile(file, 3, {{0, "abc"}});
    const std::string fifo = m_folder.Path() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::wstring path;
        int64_t first, second;
    };
    const Case cases[] = {
        {"missing file", Wide(m_folder.Path() + "missing"), 0, 0},
        {"folder", Wide(m_folder.Path()), 0, 0},
        {"fifo (would block)", Wide(fifo), 0, 0},
        {"negative first count", Wide(file), -1, 0},
        {"negative second count", Wide(file), 0, -1},
    };
    for (const Case& c : cases) {
        // Known values are set afresh for each case, so even a partly written result of either
        // call would show in the comparison below.
        uint32_t words[kSha1Words] = {1, 2, 3, 4, 5};
        EXPECT_FALSE((*m_calc)->FileMd5(c.path.c_str(), words, c.first, c.second)) << c.what;
        EXPECT_FALSE((*m_calc)->FileSha1(c.path.c_str(), words, c.first, c.second)) << c.what;
        EXPECT_EQ(Hex(words, kSha1Words), Hex(std::vector<uint32_t>{1, 2, 3, 4, 5}.data(), kSha1Words)) << c.what;
    }
    uint32_t words[kSha1Words] = {};
    // Each call has just one null argument and is otherwise valid, so the null alone must cause
    // the refusal.
    EXPECT_FALSE((*m_calc)->FileMd5(nullptr, words, 0, 0));
    EXPECT_FALSE((*m_calc)->FileSha1(Wide(file).c_str(), nullptr, 0, 0));
    EXPECT_FALSE((*m_calc)->Unused0());
    EXPECT_FALSE((*m_calc)->Unused2());
}

namespace {

// The bytes this process has read through read(2) and pread(2) so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

}  // namespace

// MD5 and then SHA-1 of one file, as a cloud scan asks for them, read the file once: whole, in
// part, and with a size that takes the two-thread path as well as one that does not.
TEST_F(CalcObjectTest, BothDigestsOfAFileComeFromOneReadOfIt) {
    struct Case {
        const char* what;
        int64_t size;
        int64_t first, second;
        int64_t read;  // the bytes one read covers
    };
    const Case cases[] = {
        {"1 MiB whole", kMiB, 0, 0, kMiB},
        {"24 MiB whole", 24 * kMiB, 0, 0, 24 * kMiB},
        {"150 MiB in part", 150 * kMiB, 10 * kMiB, 10 * kMiB, 20 * kMiB},
    };
    for (const Case& c : cases) {
        const std::string path = m_folder.Path() + "once";
        MakeFile(path, c.size, {{0, RandomBytes(kMiB, 11)}, {c.size - 5, "tail!"}});
        const std::string parts = m_folder.Path() + "parts";
        if (c.first > 0) {
            MakeFile(parts, c.first + c.second, {{0, RandomBytes(kMiB, 11)}, {c.first + c.second - 5, "tail!"}});
        }
        const std::string reference = c.first > 0 ? parts : path;
        const long long before = BytesRead();
        const std::string md5 = Md5(path, c.first, c.second), sha1 = Sha1(path, c.first, c.second);
        const long long read = BytesRead() - before;
        EXPECT_EQ(md5, ToolDigest("md5sum", reference)) << c.what;
        EXPECT_EQ(sha1, ToolDigest("sha1sum", reference)) << c.what;
        EXPECT_GE(read, c.read) << c.what;
        EXPECT_LT(read, c.read + c.read / 2) << c.what << ": the file was read " << read << " bytes, for " << c.read;
        // The other order reads it once as well.
        const long long again = BytesRead();
        EXPECT_EQ(Sha1(path, c.first, c.second), sha1) << c.what;
        EXPECT_EQ(Md5(path, c.first, c.second), md5) << c.what;
        EXPECT_LT(BytesRead() - again, c.read + c.read / 2) << c.what;
    }
}

// The digest kept from the first call answers only for the same file, unchanged, over the same
// counts: a file rewritten or swapped between the two calls is read again, and a FIFO swapped in
// fails at once.
TEST_F(CalcObjectTest, AKeptDigestAnswersOnlyForTheSameUnchangedFile) {
    const std::string path = m_folder.Path() + "f";
    const std::string other = m_folder.Path() + "other";
    auto write = [&](const std::string& where, unsigned seed) { MakeFile(where, 6 * kMiB, {{0, RandomBytes(6 * kMiB, seed)}}); };

    write(path, 1);
    Md5(path);
    write(path, 2);  // the same size, new content, in place
    EXPECT_EQ(Sha1(path), ToolDigest("sha1sum", path)) << "rewritten in place";

    write(path, 3);
    Md5(path);
    write(other, 4);
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(Sha1(path), ToolDigest("sha1sum", path)) << "renamed over";

    write(path, 5);
    const std::string parts = m_folder.Path() + "parts";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MakeFile(parts, 2 * kMiB, {{0, bytes.substr(0, kMiB) + bytes.substr(bytes.size() - kMiB)}});
    Md5(path);
    EXPECT_EQ(Sha1(path, kMiB, kMiB), ToolDigest("sha1sum", parts)) << "other counts after a whole MD5";

    Md5(path);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Sha1(path), "(false)") << "a FIFO swapped in";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Files renamed over by FIFOs, links and folders while they are hashed, as a cloud list does it
// (MD5, then SHA-1 of each file): no call waits, and every answer is the pair of digests of one
// regular file that stood at the path (the original, or the file a link names), or false.
TEST_F(CalcObjectTest, SwapsDuringHashingAnswerAWholeFileOrFalseAndNeverWait) {
    constexpr int kFiles = 400;
    const std::string target = m_folder.Path() + "target";
    MakeFile(target, 3, {{0, "lnk"}});
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(m_folder.Path() + "f" + std::to_string(i));
        MakeFile(paths.back(), 5000, {{0, RandomBytes(5000, 100 + i)}});
    }
    // What a path may answer: its own file's digests, or the link target's (the object's own
    // digests of a quiet file, which the tests above hold against the tools).
    std::vector<std::pair<std::string, std::string>> own;
    for (const std::string& path : paths) own.emplace_back(Md5(path), Sha1(path));
    const std::pair<std::string, std::string> linked(ToolDigest("md5sum", target), ToolDigest("sha1sum", target));

    std::atomic<bool> stop{false};
    std::thread racer([&] {
        for (int round = 0; !stop.load(); ++round) {
            const std::string& path = paths[(round * 7) % kFiles];
            const std::string swap = m_folder.Path() + "swap" + std::to_string(round % 3);
            unlink(swap.c_str());
            rmdir(swap.c_str());
            const int kind = round % 3;
            if (kind == 0) mkfifo(swap.c_str(), 0600);
            else if (kind == 1) mkdir(swap.c_str(), 0700);
            else symlink(target.c_str(), swap.c_str());
            if (kind == 1) rmdir(path.c_str());  // a folder cannot replace a file by rename
            if (kind == 1) unlink(path.c_str());
            rename(swap.c_str(), path.c_str());
        }
    });
    int answered = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string md5 = Md5(paths[i]), sha1 = Sha1(paths[i]);
            if (md5 == "(false)" || sha1 == "(false)") {
                ++refused;
                continue;
            }
            ++answered;
            // Each digest is of a file that stood there; the two may be of two of them when the
            // swap came between the calls.
            EXPECT_TRUE((md5 == own[i].first || md5 == linked.first) && (sha1 == own[i].second || sha1 == linked.second))
                << paths[i] << ": " << md5 << " " << sha1;
        }
    }
    stop = true;
    racer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "a call waited";
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0) << "the racer never got between a check and a read";
}
