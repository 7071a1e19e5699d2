// Copies of whole trees under faults: a merge that fails leaves the destination as it was, and
// the clean-up of a failed copy never leaves its tree, whatever is swapped in while it runs.
#include <poll.h>
#include <sys/inotify.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../support/StressRounds.h"
#include "FileTestSupport.h"

using HvBase::IDirectoryObject;
using namespace HvBaseTest;

namespace {

class TreeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir);
        ASSERT_FALSE(m_folder.Path().empty());
    }

    std::string Root() const { return m_folder.Path(); }
    std::wstring W(const std::string& relative) const { return EscapedWide(Root() + relative); }

    TempFolder m_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

// --- A merge with overwrite is whole or nothing ---------------------------------------------

// The destination holds files and a link that the source replaces, folders that the merge goes
// into and adds to, and an entry of its own; the source's last entry (in name order) makes the
// merge fail after all of that has been done.
const std::vector<std::string> kDestination = {
    "own.txt", "a.txt", "link -> own.txt", "sub/", "sub/inner.txt", "sub/deep/", "sub/deep/leaf",
};
const std::vector<std::string> kSource = {
    "src/",         "src/a.txt",      "src/link -> a.txt", "src/newdir/", "src/newdir/x",
    "src/sub/",     "src/sub/inner.txt", "src/sub/new.txt", "src/sub/deep/", "src/sub/deep/leaf",
    "src/sub/deep/added",
};

TEST_F(TreeFaults, MergeThatFailsPutsBackEveryEntryItReplaced) {
    struct Case {
        const char* what;
        std::function<void(const std::string& src)> fault;
        rlim_t fileSizeLimit;
    };
    const Case cases[] = {
        {"a pipe as the last entry of the source",
         [](const std::string& src) { ASSERT_EQ(::mkfifo((src + "zz-pipe").c_str(), 0644), 0); }, RLIM_INFINITY},
        // A file system that is full by the time the last file comes: the copy of zz-big
        // stops short of its 64 KiB.
        {"a full file system at the last file",
         [](const std::string& src) { ASSERT_TRUE(WriteRaw(src + "zz-big", std::string(1 << 16, 'z'))); }, 1 << 14},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string root = folder.Path();
        ASSERT_EQ(::mkdir((root + "dst").c_str(), 0755), 0);
        ASSERT_TRUE(MakeTree(root + "dst/", kDestination)) << c.what;
        ASSERT_TRUE(MakeTree(root, kSource)) << c.what;
        // The replaced files carry other content and modes than their replacements.
        ASSERT_TRUE(WriteRaw(root + "dst/a.txt", "the original a", 0600));
        ASSERT_TRUE(WriteRaw(root + "dst/sub/inner.txt", "the original inner", 0640));
        ASSERT_TRUE(WriteRaw(root + "dst/sub/deep/leaf", "the original leaf", 0444));
        c.fault(root + "src/");
        const std::vector<std::string> before = ListTree(root + "dst/");
        const std::vector<std::string> source = ListTree(root + "src/");

        const std::wstring from = EscapedWide(root + "src");
        const std::wstring to = EscapedWide(root + "dst");
        IDirectoryObject* dir = m_dir.get();
        EXPECT_EQ(RunChild([&] { return dir->CopyDirectory(from.c_str(), to.c_str(), true); }, c.fileSizeLimit),
                  kChildFalse)
            << c.what;
        // Every entry as it was, byte for byte, and nothing kept aside left behind.
        EXPECT_EQ(ListTree(root + "dst/"), before) << c.what;
        EXPECT_EQ(ListTree(root + "src/"), source) << c.what;
    }
}

TEST_F(TreeFaults, MergeThatSucceedsKeepsNothingAside) {
    ASSERT_EQ(::mkdir((Root() + "dst").c_str(), 0755), 0);
    ASSERT_TRUE(MakeTree(Root() + "dst/", {"a.txt", "sub/", "sub/inner.txt", "link -> a.txt"}));
    ASSERT_TRUE(MakeTree(Root(), {"src/", "src/a.txt", "src/sub/", "src/sub/inner.txt", "src/link -> sub"}));
    ASSERT_TRUE(m_dir->CopyDirectory(W("src").c_str(), W("dst").c_str(), true));
    EXPECT_EQ(ListTree(Root() + "dst/"), ListTree(Root() + "src/"));
}

// --- The clean-up of a failed copy under a racing tree --------------------------------------

// A source of many folders, each with a file and a sub-folder, whose last entry, a pipe, makes
// every copy of it fail once everything else has been copied.
constexpr int kRaceFolders = 40;

std::string RaceName(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "d%02d", i);
    return name;
}

void MakeRaceSource(const std::string& src) {
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    for (int i = 0; i < kRaceFolders; ++i) {
        const std::string folder = src + "/" + RaceName(i);
        ASSERT_TRUE(MakeTree(folder, {"/", "/f", "/g/", "/g/h"}));
    }
    ASSERT_EQ(::mkfifo((src + "/zz-pipe").c_str(), 0644), 0);
}

// Swaps the folder at path for a link to target: the folder moves to a name beside it, inside
// the same tree, and the link takes its name. Nothing happens when no folder stands there
// (false).
bool SwapForLink(const std::string& path, const std::string& target) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::rename(path.c_str(), (path + ".moved").c_str()) == 0) (void)::symlink(target.c_str(), path.c_str());
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Wakes the racer when the copy has put down its last folder, without polling the tree the copy
// is writing: a copy to a new destination closes the source's last file once its copy is whole
// in the temporary tree, and a merge publishes its last folder by a rename into the destination.
// Wait() blocks until that event, or until the copy has returned (a byte on the stop pipe).
class LastFolderWatch {
public:
    LastFolderWatch(const std::string& folder, uint32_t mask, std::string name)
        : m_fd(::inotify_init1(IN_CLOEXEC)), m_name(std::move(name)) {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), mask) >= 0;
        m_stop[0] = m_stop[1] = -1;
        m_watching = m_watching && ::pipe2(m_stop, O_CLOEXEC) == 0;
    }
    ~LastFolderWatch() {
        for (int fd : {m_fd, m_stop[0], m_stop[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    LastFolderWatch(const LastFolderWatch&) = delete;
    LastFolderWatch& operator=(const LastFolderWatch&) = delete;

    bool Watching() const { return m_watching; }
    void Stop() { (void)!::write(m_stop[1], "x", 1); }

    // True when the event came, false when the copy returned first.
    bool Wait() {
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents != 0) return false;
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0) return false;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_stop[2];
    std::string m_name;
    bool m_watching = false;
};

// Waits until the copy has put down its last folder in the tree that tree() finds, then swaps
// the folders of that tree and their sub-folders for links to target, going against the order
// in which the clean-up removes them, so that the two meet half-way. It ends when the copy has
// returned or no folder is left at any of those names (the clean-up makes none).
void Race(const std::function<std::string()>& tree, LastFolderWatch& watch, bool descending,
          const std::string& target, const std::atomic<bool>& stop) {
    std::string folder;
    while (folder.empty()) {
        if (!watch.Wait()) return;
        folder = tree();
    }
    for (bool found = true; found && !stop.load();) {
        found = false;
        for (int step = 0; step < kRaceFolders; ++step) {
            const std::string path = folder + RaceName(descending ? kRaceFolders - 1 - step : step);
            found = SwapForLink(path + "/g", target) | found;
            found = SwapForLink(path, target) | found;
        }
    }
}

TEST_F(TreeFaults, CleanUpOfAFailedCopyNeverLeavesTheTree) {
    // Outside the tree: a folder with the mode, files and sub-folder that must stay as they are.
    const std::string outside = Root() + "outside";
    ASSERT_TRUE(MakeTree(Root(), {"outside/", "outside/keep.txt", "outside/inner/", "outside/inner/more.txt"}));
    ASSERT_EQ(::chmod(outside.c_str(), 0755), 0);
    MakeRaceSource(Root() + "src");
    const std::vector<std::string> outsideBefore = ListTree(outside + "/");
    const std::vector<std::string> sourceBefore = ListTree(Root() + "src/");
    const int outsideMode = ModeOf(outside);

    // Racing runs of each kind of copy: to a new destination (its temporary tree is removed)
    // and merging into an existing one (the folders it added are taken away again).
    const int runs = StressRounds();
    for (int run = 0; run < runs; ++run) {
        for (bool merge : {false, true}) {
            const std::string parent = Root() + "run/";
            std::error_code ignored;
            std::filesystem::remove_all(parent, ignored);
            ASSERT_EQ(::mkdir(parent.c_str(), 0755), 0);
            const std::string destination = parent + "dst";
            if (merge) {
                ASSERT_TRUE(MakeTree(parent, {"dst/", "dst/own.txt"}));
            }
            // A new destination is built as a temporary tree beside it; a merge publishes each new
            // folder in the destination itself, the last one last.
            auto tree = [&]() -> std::string {
                if (merge) return IsFolder(destination + "/" + RaceName(kRaceFolders - 1)) ? destination + "/" : std::string();
                for (const std::string& name : NamesIn(parent)) {
                    const std::string temporary = parent + name + "/";
                    if (name.rfind(".hvbase-", 0) == 0 && Exists(temporary + RaceName(kRaceFolders - 1) + "/g/h")) return temporary;
                }
                return std::string();
            };
            // The source's last file is read once, by the copy; the merge's last folder is renamed
            // into the destination.
            LastFolderWatch watch(merge ? destination : Root() + "src/" + RaceName(kRaceFolders - 1) + "/g",
                                  merge ? IN_MOVED_TO : IN_CLOSE_NOWRITE, merge ? RaceName(kRaceFolders - 1) : "h");
            ASSERT_TRUE(watch.Watching()) << std::strerror(errno);
            std::atomic<bool> stop{false};
            std::thread racer(Race, tree, std::ref(watch), !merge, outside, std::cref(stop));
            const bool copied = m_dir->CopyDirectory(W("src").c_str(), EscapedWide(destination).c_str(), true);
            stop = true;
            watch.Stop();
            racer.join();
            ASSERT_FALSE(copied) << "run " << run << (merge ? " merging" : " to a new destination");
            ASSERT_EQ(ModeOf(outside), outsideMode) << "run " << run << (merge ? " merging" : " to a new destination");
            ASSERT_EQ(ListTree(outside + "/"), outsideBefore) << "run " << run << (merge ? " merging" : "");
            ASSERT_EQ(ListTree(Root() + "src/"), sourceBefore) << "run " << run << (merge ? " merging" : "");
        }
    }
}

// Without a race the same clean-up is complete: a link that stood in the tree from the start
// goes as a link, and nothing of the copy is left.
TEST_F(TreeFaults, CleanUpRemovesEverythingItMade) {
    MakeRaceSource(Root() + "src");
    ASSERT_TRUE(MakeTree(Root(), {"outside/", "outside/keep.txt", "src/link -> ../outside"}));
    ASSERT_EQ(::chmod((Root() + "src/d03").c_str(), 0500), 0);  // copied read-only, removed all the same
    const std::vector<std::string> outsideBefore = ListTree(Root() + "outside/");
    ASSERT_EQ(::mkdir((Root() + "merge").c_str(), 0755), 0);
    for (const char* destination : {"copy", "merge"}) {
        EXPECT_FALSE(m_dir->CopyDirectory(W("src").c_str(), W(destination).c_str(), true)) << destination;
        EXPECT_EQ(NamesIn(Root()), (std::vector<std::string>{"merge", "outside", "src"})) << destination;
        EXPECT_EQ(NamesIn(Root() + "merge"), std::vector<std::string>{}) << destination;
        EXPECT_EQ(ListTree(Root() + "outside/"), outsideBefore) << destination;
    }
    ASSERT_EQ(::chmod((Root() + "src/d03").c_str(), 0755), 0);
}

}  // namespace
