// Copying and removing whole trees with the folder object of the real base library.
#include <set>

#include "../support/StressRounds.h"
#include "FileTestSupport.h"

using HvBase::IDirectoryObject;
using namespace HvBaseTest;

namespace {

// The source tree: files of several modes, an empty and a read-only folder, links inside the
// tree, out of it and to nowhere, and a name that is not UTF-8.
const std::vector<std::string> kSourceTree = {
    "src/",
    "src/a.txt",
    "src/exec.sh",
    "src/private",
    "src/empty/",
    "src/sub/",
    "src/sub/inner.txt",
    "src/sub/deep/",
    "src/sub/deep/leaf",
    "src/sub/link-up -> ..",
    "src/readonly/",
    "src/readonly/kept",
    "src/link-rel -> a.txt",
    "src/link-dangling -> nowhere",
    "src/\xFF\x80-raw",
    "outside/",
    "outside/keep.txt",
    "outside/deeper/",
    "outside/deeper/more.txt",
};

// Each test starts from a fresh folder of its own holding `src`, the tree to copy or remove, and
// `outside`, which must come through untouched. The library gets its paths through W; the checks
// look at the same places with plain Root() paths.
class HostTrees : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir);
        ASSERT_FALSE(m_folder.Path().empty());
        ASSERT_TRUE(MakeTree(Root(), kSourceTree));
        // The target is an absolute path inside the temporary folder, known only at run time, so
        // this link cannot stand in kSourceTree with the others.
        ASSERT_EQ(::symlink((Root() + "outside").c_str(), (Root() + "src/link-out").c_str()), 0);
        // Modes come last: once `src/readonly` is 0555, an ordinary user could no longer create
        // `kept` in it.
        for (const auto& [relative, mode] : std::vector<std::pair<const char*, mode_t>>{
                 {"src/exec.sh", 0755}, {"src/private", 0600}, {"src/sub", 0750},
                 {"src/sub/deep", 0700}, {"src/readonly/kept", 0444}, {"src/readonly", 0555}}) {
            ASSERT_EQ(::chmod((Root() + relative).c_str(), mode), 0) << relative;
        }
    }

    // Read-only folders would keep the temporary folder from going.
    void TearDown() override { OpenUp(Root()); }

    // `folder` must end in a slash, because names are appended to it directly. Each folder is
    // opened before the descent, since a locked one could not be listed.
    static void OpenUp(const std::string& folder) {
        for (const std::string& name : NamesIn(folder)) {
            struct stat info;
            const std::string path = folder + name;
            // lstat keeps links out of the walk. With stat, `src/sub/link-up` would lead back to
            // `src` and the recursion would go round in circles, and `link-out` would lead to
            // another tree.
            if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                ::chmod(path.c_str(), 0700);
                OpenUp(path + "/");
            }
        }
    }

    std::string Root() const { return m_folder.Path(); }
    // The result is a temporary, so its c_str() holds only until the end of the full expression;
    // use it directly as a call argument.
    std::wstring W(const std::string& relative) const { return EscapedWide(Root() + relative); }

    TempFolder m_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

// For comparisons where entries are added to or taken out of a listing, so that their order no
// longer counts.
std::set<std::string> AsSet(const std::vector<std::string>& listing) { return {listing.begin(), listing.end()}; }

// --- CopyDirectory ---------------------------------------------------------------------------

TEST_F(HostTrees, CopyToANewDestinationIsAWholeCopy) {
    for (bool overwrite : {false, true}) {
        const std::string destination = overwrite ? "copy-overwrite" : "copy";
        const std::vector<std::string> outside = ListTree(Root() + "outside/");
        // Without the superuser's powers, so that a read-only folder must get its content first.
        ASSERT_TRUE(RunUnprivileged([&] {
            EXPECT_TRUE(m_dir->CopyDirectory(W("src").c_str(), W(destination).c_str(), overwrite)) << destination;
        }));
        EXPECT_EQ(ListTree(Root() + destination + "/"), ListTree(Root() + "src/")) << destination;
        // A listing covers what is below a folder and not the folder itself, so the mode of the
        // top folder needs its own check.
        EXPECT_EQ(ModeOf(Root() + destination), ModeOf(Root() + "src")) << destination;
        // Links stay links, with their targets as they were written.
        EXPECT_TRUE(IsLink(Root() + destination + "/link-out"));
        // The copied link still names the original `outside` by its absolute path; nothing of that
        // folder is drawn into the copy.
        EXPECT_EQ(LinkTarget(Root() + destination + "/link-out"), Root() + "outside");
        EXPECT_EQ(ListTree(Root() + "outside/"), outside);
    }
    // Nothing else appeared beside them: the temporary folders went.
    EXPECT_EQ(NamesIn(Root()), (std::vector<std::string>{"copy", "copy-overwrite", "outside", "src"}));
}

TEST_F(HostTrees, CopyThroughALinkedSourceCopiesWhatItLeadsTo) {
    ASSERT_EQ(::symlink("src", (Root() + "src-link").c_str()), 0);
    // Only a link given as the source itself is followed; links found inside the tree are copied
    // as links. The trailing slash on the destination must make no difference.
    ASSERT_TRUE(m_dir->CopyDirectory(W("src-link").c_str(), W("copy/").c_str(), false));
    EXPECT_FALSE(IsLink(Root() + "copy"));
    EXPECT_EQ(ListTree(Root() + "copy/"), ListTree(Root() + "src/"));
}

TEST_F(HostTrees, CopyMergesIntoAnExistingDestination) {
    // The destination already holds one of the deepest files, so that without overwrite the
    // conflict comes after many entries have been copied.
    struct Case {
        bool overwrite;
        bool copied;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        TempFolder folder;
        const std::string dst = folder.Path();
        ASSERT_TRUE(MakeTree(dst, {"own.txt", "sub/", "sub/deep/", "sub/deep/leaf"}));
        // Both folders get the modes their counterparts have in the source, so the merged listing
        // can be compared without asking whose folder mode wins.
        ASSERT_EQ(::chmod((dst + "sub").c_str(), 0750), 0);
        ASSERT_EQ(::chmod((dst + "sub/deep").c_str(), 0700), 0);
        // The old leaf differs from the source's in content and here in mode as well, so the
        // listing matches only if both were replaced.
        ASSERT_EQ(::chmod((dst + "sub/deep/leaf").c_str(), 0666), 0);
        const std::vector<std::string> before = ListTree(dst);

        EXPECT_EQ(m_dir->CopyDirectory(W("src").c_str(), EscapedWide(dst).c_str(), c.overwrite), c.copied);
        if (c.copied) {
            std::set<std::string> expected = AsSet(ListTree(Root() + "src/"));
            // A listing line holds name, kind, mode and content. MakeTree fills a file with the
            // relative name it was given, hence `own.txt` at both ends.
            expected.insert("own.txt f 0644 own.txt");
            EXPECT_EQ(AsSet(ListTree(dst)), expected);
        } else {
            // What was copied before the conflict went again, the conflicting file stayed.
            EXPECT_EQ(ListTree(dst), before);
        }
        // The merge brings in the 0555 folder `readonly`. TearDown opens up only Root(), so this
        // has to happen before `folder` is destroyed at the end of the round.
        OpenUp(dst);
    }
}

TEST_F(HostTrees, CopyMergeNeverWritesThroughLinksOfTheDestination) {
    // A link where the source has a file is replaced as a link; where it has a folder, the
    // copy fails rather than fill the folder the link leads to.
    TempFolder folder;
    const std::string dst = folder.Path();
    ASSERT_EQ(::symlink((Root() + "outside/keep.txt").c_str(), (dst + "a.txt").c_str()), 0);
    // Listings include file contents, so a write through the link into `keep.txt` would show up as
    // a difference here.
    const std::vector<std::string> outside = ListTree(Root() + "outside/");
    ASSERT_TRUE(m_dir->CopyDirectory(W("src").c_str(), EscapedWide(dst).c_str(), true));
    EXPECT_FALSE(IsLink(dst + "a.txt"));
    EXPECT_EQ(ContentOf(dst + "a.txt"), "src/a.txt");
    EXPECT_EQ(ListTree(Root() + "outside/"), outside);

    TempFolder second;
    ASSERT_EQ(::symlink((Root() + "outside").c_str(), (second.Path() + "sub").c_str()), 0);
    EXPECT_FALSE(m_dir->CopyDirectory(W("src").c_str(), EscapedWide(second.Path()).c_str(), true));
    EXPECT_EQ(ListTree(Root() + "outside/"), outside);
    // Only the link that was there before remains: whatever had been copied before the conflict
    // was taken back. With no read-only folder left in it, `second` needs no OpenUp.
    EXPECT_EQ(NamesIn(second.Path()), std::vector<std::string>{"sub"});
    OpenUp(dst);
}

TEST_F(HostTrees, CopyFailuresLeaveNothingBehind) {
    ASSERT_TRUE(MakeTree(Root(), {"file", "with-fifo/", "with-fifo/a", "existing/"}));
    ASSERT_EQ(::mkfifo((Root() + "with-fifo/z-pipe").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
    };
    const Case cases[] = {
        {"missing source", "missing", "copy"},
        {"source is a file", "file", "copy"},
        {"destination below a missing folder", "src", "missing/copy"},
        {"destination is a file", "src", "file"},
        {"into itself", "src", "src/sub/inside"},
        {"onto itself", "src", "src"},
        {"a pipe in the source", "with-fifo", "copy"},
        {"a pipe in the source, merging", "with-fifo", "existing"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = ListTree(Root());
        for (bool overwrite : {false, true}) {
            EXPECT_FALSE(m_dir->CopyDirectory(W(c.source).c_str(), W(c.destination).c_str(), overwrite)) << c.what;
            // The whole root is compared, which catches a partial destination, a leftover
            // temporary folder and a changed source alike.
            EXPECT_EQ(ListTree(Root()), before) << c.what;
        }
    }
    EXPECT_FALSE(m_dir->CopyDirectory(nullptr, W("copy").c_str(), true));
    EXPECT_FALSE(m_dir->CopyDirectory(W("src").c_str(), nullptr, true));
}

TEST_F(HostTrees, CopyOfAnUnreadableEntryFailsWhole) {
    ASSERT_TRUE(MakeTree(Root(), {"src/zz-locked/", "src/zz-locked/hidden", "existing/"}));
    // Mode 0000 stops only an ordinary user, which is why the copies run through RunUnprivileged.
    // TearDown gives the folder 0700 again before it descends into it.
    ASSERT_EQ(::chmod((Root() + "src/zz-locked").c_str(), 0000), 0);
    const std::vector<std::string> before = ListTree(Root());
    ASSERT_TRUE(RunUnprivileged([&] {
        EXPECT_FALSE(m_dir->CopyDirectory(W("src").c_str(), W("copy").c_str(), false));
        // The same failure while merging, where `existing` must stay and be as empty as before.
        EXPECT_FALSE(m_dir->CopyDirectory(W("src").c_str(), W("existing").c_str(), false));
    }));
    EXPECT_EQ(ListTree(Root()), before);
}

// Copies racing for one new destination: one wins, the rest fail and leave nothing.
TEST_F(HostTrees, CopiesRacingForOneDestinationHaveOneWinner) {
    constexpr int kCopiers = 4;
    const int kRounds = StressRounds();
    // Every round removes its copy, and the copy takes over the source's modes. An ordinary user
    // could not delete `kept` from a 0555 folder, so the source is made writable first.
    ASSERT_EQ(::chmod((Root() + "src/readonly").c_str(), 0755), 0);
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0}, winners{0};
        std::vector<std::thread> copiers;
        for (int i = 0; i < kCopiers; ++i) {
            // `i` is captured by value because the loop goes on changing it. The references stay
            // valid since all threads are joined within the round.
            copiers.emplace_back([&, i] {
                const bool overwrite = i % 2 == 1;  // into a new destination the flag makes no difference
                ++ready;
                // Spins until all four threads have arrived, so that the copies start as close
                // together as possible.
                while (ready.load() < kCopiers) {
                }
                if (m_dir->CopyDirectory(W("src").c_str(), W("copy").c_str(), overwrite)) ++winners;
            });
        }
        for (std::thread& copier : copiers) copier.join();
        // At least one, not exactly one: a copier with overwrite that starts after another has
        // finished finds an existing folder, merges into it and also answers true.
        EXPECT_GE(winners.load(), 1) << "round " << round;
        EXPECT_EQ(ListTree(Root() + "copy/"), ListTree(Root() + "src/")) << "round " << round;
        EXPECT_EQ(NamesIn(Root()), (std::vector<std::string>{"copy", "outside", "src"})) << "round " << round;
        // The next round needs a destination that does not exist, so a failure here ends the test.
        ASSERT_TRUE(m_dir->RemoveDirectory(W("copy").c_str(), true));
    }
}

// --- RemoveDirectory -------------------------------------------------------------------------

TEST_F(HostTrees, RemoveTreeNeverLeavesIt) {
    const std::vector<std::string> outside = ListTree(Root() + "outside/");
    // Emptying a folder takes write permission on it; at 0555 an ordinary user could not remove
    // `kept` and the call would fail.
    ASSERT_EQ(::chmod((Root() + "src/readonly").c_str(), 0755), 0);
    ASSERT_TRUE(m_dir->RemoveDirectory(W("src").c_str(), true));
    EXPECT_FALSE(Exists(Root() + "src"));
    // The link to outside went as a link; what it led to is all there.
    EXPECT_EQ(ListTree(Root() + "outside/"), outside);
    EXPECT_EQ(NamesIn(Root()), std::vector<std::string>{"outside"});
}

TEST_F(HostTrees, RemoveDirectoryCases) {
    struct Case {
        const char* what;
        std::string path;
        bool recursive;
        bool removed;
        // Written without a trailing slash even where `path` has one, because it is matched
        // against the names in the listing.
        std::string gone;  // what no longer exists afterwards, when removed
    };
    const Case cases[] = {
        {"empty folder", "t/empty", false, true, "t/empty"},
        {"empty folder, recursive", "t/empty", true, true, "t/empty"},
        {"full folder, not recursive", "t/full", false, false, ""},
        {"full folder", "t/full", true, true, "t/full"},
        {"trailing slash", "t/full/", true, true, "t/full"},
        {"a file", "t/file", true, false, ""},
        {"a file, not recursive", "t/file", false, false, ""},
        {"missing", "t/missing", true, false, ""},
        {"link to a folder", "t/link", true, true, "t/link"},
        {"link to a folder, not recursive", "t/link", false, true, "t/link"},
        {"link to a file", "t/file-link", true, false, ""},
        {"dangling link", "t/dangling", true, false, ""},
        {"a dot at the end", "t/full/.", true, false, ""},
        {"two dots at the end", "t/full/sub/..", true, false, ""},
        {"not UTF-8", "t/\xFE\xC3-raw", true, true, "t/\xFE\xC3-raw"},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that one removal cannot affect the next.
        TempFolder folder;
        const std::string root = folder.Path();
        ASSERT_TRUE(MakeTree(root, {"t/", "t/empty/", "t/full/", "t/full/sub/", "t/full/sub/f", "t/full/g",
                                    "t/file", "t/target/", "t/target/kept", "t/link -> target",
                                    "t/file-link -> file", "t/dangling -> nowhere", "t/\xFE\xC3-raw/",
                                    "t/\xFE\xC3-raw/\x80"}));
        std::set<std::string> expected = AsSet(ListTree(root));
        EXPECT_EQ(m_dir->RemoveDirectory(EscapedWide(root + c.path).c_str(), c.recursive), c.removed) << c.what;
        if (c.removed) {
            for (auto it = expected.begin(); it != expected.end();) {
                // The space matches the entry itself and the slash what lies below it. For
                // `t/full` that drops the folder, `sub`, `sub/f` and `g`; a bare prefix would also
                // let `t/file` match `t/file-link`.
                const bool below = it->rfind(c.gone + " ", 0) == 0 || it->rfind(c.gone + "/", 0) == 0;
                // erase returns the following iterator; advancing the erased one would be
                // undefined.
                it = below ? expected.erase(it) : std::next(it);
            }
        }
        // Checked for refusals too, where nothing was dropped from `expected` and the tree must be
        // exactly as it was.
        EXPECT_EQ(AsSet(ListTree(root)), expected) << c.what;
    }
    EXPECT_FALSE(m_dir->RemoveDirectory(nullptr, true));
    EXPECT_FALSE(m_dir->RemoveDirectory(L"", true));
    EXPECT_FALSE(m_dir->RemoveDirectory(L"/", true));
}

TEST_F(HostTrees, RemoveThatCannotFinishAnswersFalse) {
    ASSERT_EQ(::chmod((Root() + "src/readonly").c_str(), 0555), 0);
    // `kept` cannot be unlinked from a 0555 folder without the superuser's powers, so `src` cannot
    // go either. How much of the rest of `src` was removed by then is left open.
    ASSERT_TRUE(RunUnprivileged([&] { EXPECT_FALSE(m_dir->RemoveDirectory(W("src").c_str(), true)); }));
    EXPECT_EQ(ContentOf(Root() + "src/readonly/kept"), "src/readonly/kept");
    // The three entries are `keep.txt`, `deeper` and `deeper/more.txt`.
    EXPECT_EQ(ListTree(Root() + "outside/").size(), 3u);
}

}  // namespace
