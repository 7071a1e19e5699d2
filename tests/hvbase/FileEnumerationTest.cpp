// EnumFiles of the folder object of the real base library, against a model of the tree it walks.
#include <fnmatch.h>
#include <sys/resource.h>

#include <cstdio>
#include <sstream>

#include "FileTestSupport.h"

using HvBase::IDirectoryObject;
using namespace HvBaseTest;

namespace {

// The tree below "top/", as MakeTree takes it. "a" and "a.txt" sort differently as names than as
// whole paths ("a.txt" < "a/b.txt"); "B" comes before "a" in byte order; two names are not
// ASCII, one of them not UTF-8 either.
const std::vector<std::string> kTree = {
    "a/",          "a/b.txt",     "a/c/",     "a/c/d.txt",  "a/c/e.log",   "a.txt",
    "B.txt",       ".hidden.txt", "notes.log", "z/",        "z/y/",        "z/y/x/",
    "z/y/x/w.txt", "z/y/v.txt",   "\xFF.txt", "\xC3\xA9t\xC3\xA9.txt",     "\x80" "dir/",
    "\x80" "dir/in.txt",          "linked -> ../outside",   "dangling -> nowhere",
};
const std::vector<std::string> kOutside = {"o.txt", "deeper/", "deeper/p.txt"};

// One report as the bytes of its path, so that failures print readably.
struct RawReport {
    std::string path;
    bool folder;
    bool operator==(const RawReport& other) const { return path == other.path && folder == other.folder; }
};

void PrintTo(const RawReport& report, std::ostream* os) {
    *os << ::testing::PrintToString(report.path) << (report.folder ? " (folder)" : "");
}

std::vector<RawReport> RawReports(const RecordingCallback& callback) {
    std::vector<RawReport> raw;
    for (const RecordingCallback::Report& report : callback.reports) raw.push_back({RawOf(report.path), report.flag});
    return raw;
}

struct ModelEntry {
    std::vector<std::string> parts;  // the path below the folder, one name each
    bool folder;
};

std::vector<ModelEntry> Model(const std::vector<std::string>& tree) {
    std::vector<ModelEntry> model;
    for (std::string entry : tree) {
        const size_t arrow = entry.find(" -> ");
        if (arrow != std::string::npos) entry.resize(arrow);
        const bool folder = entry.back() == '/';
        if (folder) entry.pop_back();
        ModelEntry item{{}, folder};
        std::istringstream in(entry);
        for (std::string part; std::getline(in, part, '/');) item.parts.push_back(part);
        model.push_back(item);
    }
    return model;
}

// What EnumFiles must report: depth first, names in byte order, each entry within depth whose
// name matches, leaving out what lies below a folder whose report is answered 2 (skip) or
// that cannot be opened (closed).
std::vector<RawReport> Expected(const std::string& prefix, const std::vector<ModelEntry>& model,
                                const std::string& pattern, int32_t depth, const std::set<std::string>& skip = {},
                                const std::set<std::string>& closed = {}) {
    std::vector<ModelEntry> sorted = model;
    std::sort(sorted.begin(), sorted.end(), [](const ModelEntry& a, const ModelEntry& b) { return a.parts < b.parts; });
    std::vector<RawReport> reports;
    std::vector<std::string> cut;  // paths below which nothing is reported
    for (const ModelEntry& entry : sorted) {
        std::string relative;
        for (const std::string& part : entry.parts) relative += (relative.empty() ? "" : "/") + part;
        if (depth >= 0 && entry.parts.size() > static_cast<size_t>(depth) + 1) continue;
        bool below = false;
        for (const std::string& c : cut) below = below || relative.rfind(c + "/", 0) == 0;
        if (below) continue;
        const bool matches = pattern.empty() || ::fnmatch(pattern.c_str(), entry.parts.back().c_str(), 0) == 0;
        if (matches) reports.push_back({prefix + relative, entry.folder});
        if ((matches && skip.count(relative) != 0) || closed.count(relative) != 0) cut.push_back(relative);
    }
    return reports;
}

class HostEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir);
        ASSERT_FALSE(m_folder.Path().empty());
        ASSERT_EQ(::mkdir((Root() + "top").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((Root() + "outside").c_str(), 0755), 0);
        ASSERT_TRUE(MakeTree(Root() + "top/", kTree));
        ASSERT_TRUE(MakeTree(Root() + "outside/", kOutside));
    }

    std::string Root() const { return m_folder.Path(); }

    TempFolder m_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

TEST_F(HostEnumeration, ReportsTheTreeByDepthAndPattern) {
    struct Case {
        std::string pattern;
        int32_t depth;  // passed as the uint32 the interface takes
    };
    const Case cases[] = {
        {"", 0},      {"", 1},       {"", 2},       {"", -1},     {"", -5},       {"", 100},
        {"*", -1},    {"*.txt", 0},  {"*.txt", -1}, {"*.log", 1}, {"[a-c]*", -1}, {"?.txt", -1},
        {"\xFF*", -1}, {"x", -1},    {"nothing", -1},
    };
    const std::vector<ModelEntry> model = Model(kTree);
    for (const Case& c : cases) {
        for (const char* folder : {"top", "top/"}) {
            const std::string what = ::testing::PrintToString(c.pattern) + " depth " + std::to_string(c.depth) + " " + folder;
            RecordingCallback callback;
            EXPECT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + folder).c_str(), EscapedWide(c.pattern).c_str(),
                                         static_cast<uint32_t>(c.depth), &callback))
                << what;
            EXPECT_EQ(RawReports(callback), Expected(Root() + "top/", model, c.pattern, c.depth)) << what;
        }
    }
}

TEST_F(HostEnumeration, NullPatternReportsEverything) {
    RecordingCallback callback;
    EXPECT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), nullptr, static_cast<uint32_t>(-1), &callback));
    EXPECT_EQ(RawReports(callback), Expected(Root() + "top/", Model(kTree), "", -1));
}

TEST_F(HostEnumeration, AnswerTwoSkipsWhatLiesBelow) {
    struct Case {
        std::string pattern;
        std::set<std::string> skip;
    };
    const Case cases[] = {
        {"", {"a"}},
        {"", {"a/c", "z/y"}},
        {"", {"z", "z/y"}},
        {"", {"a.txt", "notes.log"}},  // files: nothing below them to skip
        {"*.txt", {"a", "z"}},         // never reported, so never asked: walked as usual
        {"?", {"a", "z"}},
    };
    const std::vector<ModelEntry> model = Model(kTree);
    for (const Case& c : cases) {
        RecordingCallback callback;
        for (const std::string& relative : c.skip) callback.skip.insert(EscapedWide(Root() + "top/" + relative));
        EXPECT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), EscapedWide(c.pattern).c_str(),
                                     static_cast<uint32_t>(-1), &callback));
        EXPECT_EQ(RawReports(callback), Expected(Root() + "top/", model, c.pattern, -1, c.skip)) << c.pattern;
    }
}

TEST_F(HostEnumeration, LinksAreReportedButNeverEntered) {
    RecordingCallback callback;
    ASSERT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", static_cast<uint32_t>(-1), &callback));
    const std::vector<RawReport> reports = RawReports(callback);
    for (const char* link : {"linked", "dangling"}) {
        EXPECT_NE(std::find(reports.begin(), reports.end(), RawReport{Root() + "top/" + link, false}), reports.end()) << link;
    }
    for (const RawReport& report : reports) EXPECT_EQ(report.path.find("/linked/"), std::string::npos) << report.path;

    // The folder asked for may itself be a link: that one is followed.
    RecordingCallback through;
    ASSERT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top/linked").c_str(), L"", static_cast<uint32_t>(-1), &through));
    EXPECT_EQ(RawReports(through), Expected(Root() + "top/linked/", Model(kOutside), "", -1));
}

TEST_F(HostEnumeration, FoldersThatCannotBeOpenedArePassedOver) {
    ASSERT_EQ(::chmod((Root() + "top/z/y").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((Root() + "top/a/c").c_str(), 0300), 0);  // may be entered, not read
    ASSERT_TRUE(RunUnprivileged([&] {
        RecordingCallback callback;
        EXPECT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", static_cast<uint32_t>(-1), &callback));
        EXPECT_EQ(RawReports(callback), Expected(Root() + "top/", Model(kTree), "", -1, {}, {"z/y", "a/c"}));
    }));
    ::chmod((Root() + "top/z/y").c_str(), 0755);
    ::chmod((Root() + "top/a/c").c_str(), 0755);
}

TEST_F(HostEnumeration, AFolderThatCannotBeReadFails) {
    ASSERT_EQ(::chmod((Root() + "top").c_str(), 0300), 0);
    ASSERT_TRUE(RunUnprivileged([&] {
        RecordingCallback callback;
        EXPECT_FALSE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", static_cast<uint32_t>(-1), &callback));
        EXPECT_TRUE(callback.reports.empty());
    }));
    ::chmod((Root() + "top").c_str(), 0755);

    struct Case {
        const char* what;
        std::string folder;
    };
    const Case cases[] = {
        {"missing", Root() + "missing"},
        {"a file", Root() + "top/a.txt"},
        {"a dangling link", Root() + "top/dangling"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        RecordingCallback callback;
        EXPECT_FALSE(m_dir->EnumFiles(EscapedWide(c.folder).c_str(), L"", static_cast<uint32_t>(-1), &callback)) << c.what;
        EXPECT_TRUE(callback.reports.empty()) << c.what;
    }
    RecordingCallback callback;
    EXPECT_FALSE(m_dir->EnumFiles(nullptr, L"", 0, &callback));
    EXPECT_FALSE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", 0, nullptr));
}

TEST_F(HostEnumeration, WidePathsCarryEveryName) {
    // The folder's own text starts every path; names come as the library converts them.
    const std::wstring top = EscapedWide(Root()) + L"top/\xDC80" L"dir";
    RecordingCallback callback;
    ASSERT_TRUE(m_dir->EnumFiles(top.c_str(), L"", 0, &callback));
    EXPECT_EQ(callback.reports, (std::vector<RecordingCallback::Report>{{top + L"/in.txt", false}}));

    struct Case {
        std::string raw;
        std::wstring wide;
    };
    const Case cases[] = {
        {"\xFF.txt", L"\xDCFF.txt"},
        {"\xC3\xA9t\xC3\xA9.txt", L"\u00E9t\u00E9.txt"},
        {"\x80" "dir", L"\xDC80" L"dir"},
    };
    RecordingCallback all;
    ASSERT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", 0, &all));
    for (const Case& c : cases) {
        const std::wstring expected = EscapedWide(Root()) + L"top/" + c.wide;
        bool found = false;
        for (const RecordingCallback::Report& report : all.reports) found = found || report.path == expected;
        EXPECT_TRUE(found) << ::testing::PrintToString(c.raw);
        // And back: the reported path names the entry.
        EXPECT_TRUE(Exists(RawOf(expected))) << ::testing::PrintToString(c.raw);
    }
}

TEST_F(HostEnumeration, TheCallbackMayChangeTheTreeWhileItIsWalked) {
    // Entries are read before they are reported: removing one that is still to come does not
    // upset the walk, it is simply not entered.
    struct Remover final : HvBase::FileCallback {
        std::string root;
        std::vector<std::string> seen;
        uint32_t OnFile(const wchar_t* path, bool) override {
            seen.push_back(RawOf(path));
            if (seen.back() == root + "top/a") {
                ::unlink((root + "top/a.txt").c_str());
                ::unlink((root + "top/a/c/d.txt").c_str());
            }
            return 1;
        }
    } remover;
    remover.root = Root();
    ASSERT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "top").c_str(), L"", static_cast<uint32_t>(-1), &remover));
    EXPECT_EQ(std::count(remover.seen.begin(), remover.seen.end(), Root() + "top/a/c/d.txt"), 0);
    EXPECT_EQ(std::count(remover.seen.begin(), remover.seen.end(), Root() + "top/z/y/x/w.txt"), 1);
}

// --- Wide trees and trees deeper than the folders the walk keeps open ----------------------

// Twelve folders side by side, each with a file and a sub-folder, and a chain deeper than the
// walk keeps open.
std::vector<std::string> WideTree() {
    std::vector<std::string> tree;
    for (int i = 0; i < 12; ++i) {
        const std::string w = "w" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        tree.insert(tree.end(), {w + "/", w + "/f.txt", w + "/sub/", w + "/sub/g.txt"});
    }
    std::string chain;
    for (int level = 0; level < 40; ++level) {
        chain += "d/";
        tree.push_back(chain);
        if (level % 10 == 9) tree.push_back(chain + "x.txt");
    }
    return tree;
}

class WideEnumeration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempFolder();
        ASSERT_EQ(::mkdir((s_folder->Path() + "wide").c_str(), 0755), 0);
        ASSERT_TRUE(MakeTree(s_folder->Path() + "wide/", WideTree()));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string Root() { return s_folder->Path(); }

    static TempFolder* s_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

TempFolder* WideEnumeration::s_folder = nullptr;

TEST_F(WideEnumeration, ATreeWiderAndDeeperThanTheOpenFoldersIsReportedAsItIs) {
    struct Case {
        std::string pattern;
        int32_t depth;
        std::set<std::string> skip;
    };
    const Case cases[] = {
        {"", -1, {}}, {"", 1, {}}, {"*.txt", -1, {}}, {"", -1, {"w00", "w05/sub", "d/d/d"}}, {"w*", -1, {"w03"}},
    };
    const std::vector<ModelEntry> model = Model(WideTree());
    for (const Case& c : cases) {
        RecordingCallback callback;
        for (const std::string& relative : c.skip) callback.skip.insert(EscapedWide(Root() + "wide/" + relative));
        EXPECT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "wide").c_str(), EscapedWide(c.pattern).c_str(),
                                     static_cast<uint32_t>(c.depth), &callback));
        EXPECT_EQ(RawReports(callback), Expected(Root() + "wide/", model, c.pattern, c.depth, c.skip))
            << ::testing::PrintToString(c.pattern) << " depth " << c.depth;
    }
}

TEST_F(WideEnumeration, WhatTheCallbackChangesInFoldersStillToComeIsSeen) {
    // At the report of the first of the twelve all the others change. The walk must report
    // them as they are when it gets there.
    struct Changer final : HvBase::FileCallback {
        std::string root;
        std::vector<std::string> seen;
        uint32_t OnFile(const wchar_t* path, bool) override {
            seen.push_back(RawOf(path));
            if (seen.back() == root + "w00") {
                for (int i = 1; i < 12; ++i) {
                    const std::string w = root + "w" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "/";
                    ::unlink((w + "f.txt").c_str());
                    ::close(::open((w + "h.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                }
            }
            return 1;
        }
    } changer;
    changer.root = Root() + "wide/";
    ASSERT_TRUE(m_dir->EnumFiles(EscapedWide(Root() + "wide").c_str(), L"", static_cast<uint32_t>(-1), &changer));
    for (int i = 1; i < 12; ++i) {
        const std::string w = changer.root + "w" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "/";
        EXPECT_EQ(std::count(changer.seen.begin(), changer.seen.end(), w + "f.txt"), 0) << w;
        EXPECT_EQ(std::count(changer.seen.begin(), changer.seen.end(), w + "h.txt"), 1) << w;
        // as it was, for the tests after this one
        ::unlink((w + "h.txt").c_str());
        ::close(::open((w + "f.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
}

// --- Descriptors and the failures of folders below the one asked for ------------------------

// A listing as find would give it, order aside: how many paths and two sums of a hash of each,
// so that trees too large to hold twice in memory still compare path for path.
struct ListingDigest {
    uint64_t count = 0;
    uint64_t sum = 0;
    uint64_t mix = 0;
    void Add(const std::string& path) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
        ++count;
        sum += h;
        mix += (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull;
    }
    bool operator==(const ListingDigest& other) const {
        return count == other.count && sum == other.sum && mix == other.mix;
    }
};


// Runs a standard tool with its output handed line by line to line; false when it fails.
bool RunTool(std::vector<std::string> argv, const std::function<void(const std::string&)>& line = {}) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    FILE* out = ::fdopen(pipeFds[0], "r");
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while (out != nullptr && (n = ::getline(&buffer, &capacity, out)) > 0) {
        if (line) line(std::string(buffer, static_cast<size_t>(n) - (buffer[n - 1] == '\n' ? 1 : 0)));
    }
    std::free(buffer);
    if (out != nullptr) std::fclose(out);
    int status = 0;
    return spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs work in a child process of its own (it may lower its limits there), and answers what
// work answered.
std::string InChild(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string text = work();
        const bool written = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed";
    }
    return text;
}

// Lets the process open no descriptor numbered limit or above.
bool LimitDescriptors(rlim_t limit) {
    const rlimit low{limit, limit};
    return ::setrlimit(RLIMIT_NOFILE, &low) == 0;
}

// The lowest descriptor number not in use.
rlim_t NextDescriptor() {
    const int next = ::dup(0);
    if (next >= 0) ::close(next);
    return next >= 0 ? static_cast<rlim_t>(next) : 0;
}

struct DigestCallback final : HvBase::FileCallback {
    ListingDigest digest;
    uint32_t OnFile(const wchar_t* path, bool) override {
        digest.Add(RawOf(path));
        return 1;
    }
};

std::string DigestText(bool answered, const ListingDigest& digest) {
    return std::string(answered ? "true " : "false ") + std::to_string(digest.count) + " " + std::to_string(digest.sum) +
           " " + std::to_string(digest.mix);
}

// A chain of depth folders "d" below root, made relative to descriptors (the whole path is far
// longer than a path may be); every 1000th holds a file "f" and every 2500th a folder "e" with a
// file in it, which the walk reaches only after coming back up from the deep end.
bool MakeDeepChain(const std::string& root, int depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0;
    for (int level = 1; ok && level <= depth; ++level) {
        ok = ::mkdirat(fd, "d", 0755) == 0;
        if (ok && level % 1000 == 0) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ok = file >= 0 && ::close(file) == 0;
        }
        if (ok && level % 2500 == 0) {
            ok = ::mkdirat(fd, "e", 0755) == 0;
            const int file = ok ? ::openat(fd, "e/x", O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
            ok = file >= 0 && ::close(file) == 0;
        }
        const int next = ok ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        ok = ok && fd >= 0;
    }
    if (fd >= 0) ::close(fd);
    return ok;
}

class DeepEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir);
        ASSERT_FALSE(m_folder.Path().empty());
    }
    // Such a tree is beyond what std::filesystem removes.
    void TearDown() override { RunTool({"rm", "-rf", Root() + "deep"}); }

    std::string Root() const { return m_folder.Path(); }

    TempFolder m_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

TEST_F(DeepEnumeration, ATreeTenThousandFoldersDeepListsWholeWithFewDescriptors) {
    ASSERT_EQ(::mkdir((Root() + "deep").c_str(), 0755), 0);
    ASSERT_TRUE(MakeDeepChain(Root() + "deep", 10000));
    ListingDigest byFind;
    ASSERT_TRUE(RunTool({"find", Root() + "deep", "-mindepth", "1"}, [&](const std::string& path) { byFind.Add(path); }));
    ASSERT_EQ(byFind.count, 10000u + 10 + 4 * 2);

    const std::string got = InChild([&] {
        if (!LimitDescriptors(256)) return std::string("no limit");
        DigestCallback callback;
        const bool answered =
            m_dir->EnumFiles(EscapedWide(Root() + "deep").c_str(), L"", static_cast<uint32_t>(-1), &callback);
        return DigestText(answered, callback.digest);
    });
    EXPECT_EQ(got, DigestText(true, byFind));
}

TEST_F(DeepEnumeration, LackOfDescriptorsFailsTheEnumeration) {
    ASSERT_EQ(::mkdir((Root() + "deep").c_str(), 0755), 0);
    ASSERT_TRUE(MakeDeepChain(Root() + "deep", 3));
    // Room for the folder asked for and nothing more: the first sub-folder cannot be opened.
    const std::string got = InChild([&] {
        // Once without the limit, and once failing: the first call through an object (the log's
        // too) may need descriptors of its own in a sanitizer's checks.
        DigestCallback warm;
        m_dir->EnumFiles(EscapedWide(Root() + "deep").c_str(), L"", static_cast<uint32_t>(-1), &warm);
        m_dir->EnumFiles(EscapedWide(Root() + "missing").c_str(), L"", static_cast<uint32_t>(-1), &warm);
        if (!LimitDescriptors(NextDescriptor() + 1)) return std::string("no limit");
        DigestCallback callback;
        const bool answered =
            m_dir->EnumFiles(EscapedWide(Root() + "deep").c_str(), L"", static_cast<uint32_t>(-1), &callback);
        return DigestText(answered, callback.digest);
    });
    EXPECT_EQ(got.substr(0, 6), "false ") << got;
}

// The causes go to the library's log, which takes its file from the environment once per
// process: work runs in a process of its own, started afresh, with the log at log; it answers
// whether every check held, and tells what it found on standard error.
void ExpectWithFreshLog(const std::string& log, const std::function<bool()>& work) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [&] {
        ::setenv("HVBASE_LOG_FILE", log.c_str(), 1);
        ::unsetenv("HVBASE_LOG_LEVEL");
        std::_Exit(work() ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// What the library's log holds, empty before it is first written.
std::string LogText(const std::string& path) {
    std::string text;
    return ReadRaw(path, text) ? text : std::string();
}

// The lines the library's log gained since it held before, each without its time stamp.
std::vector<std::string> LinesAfter(const std::string& before, const std::string& now) {
    std::vector<std::string> lines;
    std::istringstream in(now.substr(std::min(before.size(), now.size())));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(std::min(line.find(" ["), line.size())));
    return lines;
}

// A soft limit that leaves exactly free descriptors to be opened, however the ones in use are
// numbered.
bool LeaveFreeDescriptors(rlim_t free) {
    std::vector<int> open;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(fds)) open.push_back(std::atoi(entry->d_name));
    }
    ::closedir(fds);
    std::sort(open.begin(), open.end());
    rlim_t limit = 0, left = 0;
    for (size_t used = 0; left < free; ++limit) {
        if (used < open.size() && open[used] == static_cast<int>(limit)) {
            ++used;
        } else {
            ++left;
        }
    }
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return false;
    now.rlim_cur = limit;
    return ::setrlimit(RLIMIT_NOFILE, &now) == 0;
}

// The walk holds at most 32 descriptors, the one of a record in the log included: a chain a
// hundred folders deep, with a folder it may not read at depth 60, lists whole with exactly 32
// free and names that folder in the log; with 31 it fails where it needed the 32nd, with one
// record, and never answers a part of the tree.
TEST_F(DeepEnumeration, ThirtyTwoFreeDescriptorsListAnyDepthAndFewerFailWithTheirCause) {
    const std::string root = Root();
    const std::string log = root + "hvbase.log";
    ExpectWithFreshLog(log, [&] {
        std::string chain = root + "deep";
        bool made = ::mkdir(chain.c_str(), 0755) == 0;
        ListingDigest whole;
        std::string locked, thirtyFirst;
        for (int level = 1; made && level <= 100; ++level) {
            chain += "/d";
            made = ::mkdir(chain.c_str(), 0755) == 0;
            whole.Add(chain);
            if (level == 31) thirtyFirst = chain;
            if (level == 60) {
                locked = chain + "/locked";
                made = made && ::mkdir(locked.c_str(), 0755) == 0 && WriteRaw(locked + "/in", "") &&
                       ::chmod(locked.c_str(), 0000) == 0;
                whole.Add(locked);
            }
        }
        struct Case {
            rlim_t free;
            ListingDigest expected;
            std::vector<std::string> records;
        };
        const Case cases[] = {
            {32, whole, {" [5] HvBase: EnumFiles left out the content of '" + locked + "': Permission denied"}},
            {31, ListingDigest{}, {" [5] HvBase: EnumFiles could not open '" + thirtyFirst + "': Too many open files"}},
        };
        bool ok = made;
        for (const Case& c : cases) {
            RunUnprivileged([&] {
                // Once without the limit: the first call through an object (the log's too) may
                // need descriptors of its own in a sanitizer's checks.
                DigestCallback warm;
                m_dir->EnumFiles(EscapedWide(root + "missing").c_str(), L"", static_cast<uint32_t>(-1), &warm);
                m_dir->EnumFiles(EscapedWide(root + "deep").c_str(), L"", static_cast<uint32_t>(-1), &warm);
                const std::string before = LogText(log);
                rlimit saved{};
                ::getrlimit(RLIMIT_NOFILE, &saved);
                const bool limited = LeaveFreeDescriptors(c.free);
                DigestCallback callback;
                const bool answered =
                    m_dir->EnumFiles(EscapedWide(root + "deep").c_str(), L"", static_cast<uint32_t>(-1), &callback);
                ::setrlimit(RLIMIT_NOFILE, &saved);
                const std::vector<std::string> records = LinesAfter(before, LogText(log));
                const bool whole = answered == (c.free == 32) && (!answered || callback.digest == c.expected);
                std::fprintf(stderr, "%d free: limited %d answered %d, %llu entries\n", static_cast<int>(c.free), limited,
                             answered, static_cast<unsigned long long>(callback.digest.count));
                for (const std::string& record : records) std::fprintf(stderr, "  %s\n", record.c_str());
                ok = ok && limited && whole && records == c.records;
            });
        }
        ::chmod(locked.c_str(), 0755);
        return ok;
    });
}

// One failure, one record in the log, with the system's own error text for what failed.
TEST_F(HostEnumeration, EachFailureWritesOneRecordWithItsCause) {
    const std::string root = Root();
    const std::string log = root + "hvbase.log";
    ExpectWithFreshLog(log, [&] {
        struct Case {
            std::string folder;
            std::string record;
        };
        const Case cases[] = {
            {root + "top/a.txt", "EnumFiles could not open '" + root + "top/a.txt': Not a directory"},
            {root + "missing", "EnumFiles could not open '" + root + "missing': No such file or directory"},
            {root + "top/dangling", "EnumFiles could not open '" + root + "top/dangling': No such file or directory"},
        };
        bool ok = true;
        for (const Case& c : cases) {
            const std::string before = LogText(log);
            RecordingCallback callback;
            const bool failed = !m_dir->EnumFiles(EscapedWide(c.folder).c_str(), L"", static_cast<uint32_t>(-1), &callback);
            const std::vector<std::string> records = LinesAfter(before, LogText(log));
            for (const std::string& record : records) std::fprintf(stderr, "%s\n", record.c_str());
            ok = ok && failed && records == std::vector<std::string>{" [5] HvBase: " + c.record};
        }
        return ok;
    });
}

TEST_F(HostEnumeration, TheLogNamesFoldersLeftOutAndTheFolderThatFailed) {
    const std::string root = Root();
    const std::string log = root + "hvbase.log";
    ExpectWithFreshLog(log, [&] {
        ::chmod((root + "top/z/y").c_str(), 0000);
        bool listed = false;
        RunUnprivileged([&] {
            RecordingCallback callback;
            listed = m_dir->EnumFiles(EscapedWide(root + "top").c_str(), L"", static_cast<uint32_t>(-1), &callback);
        });
        ::chmod((root + "top/z/y").c_str(), 0755);
        // "top" opens, a folder below it does not.
        const bool limited = LimitDescriptors(NextDescriptor() + 2);
        RecordingCallback callback;
        const bool failed = !m_dir->EnumFiles(EscapedWide(root + "top").c_str(), L"", static_cast<uint32_t>(-1), &callback);
        const std::string text = ContentOf(log);
        const bool leftOut = text.find("EnumFiles left out the content of '" + root + "top/z/y': Permission denied") != std::string::npos;
        const size_t cause = text.find("EnumFiles could not open '" + root + "top/a");
        const bool couldNot = cause != std::string::npos && text.find("': Too many open files", cause) != std::string::npos;
        std::fprintf(stderr, "%s", text.c_str());
        return listed && limited && failed && leftOut && couldNot;
    });
}

}  // namespace
