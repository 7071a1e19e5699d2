// The folder object of the real base library, on real folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HvBaseLibrary.h"

using HvBase::IDirectoryObject;
using HvBaseTest::EscapedWide;
using HvBaseTest::Object;

namespace {

// Checks what the folder object answers against what stat finds on disk, since a true answer alone
// does not prove that a folder was made. SetUp puts a file, a folder and a link to that folder
// into a fresh temporary folder, and the tests build their paths from these. Paths go to the
// object in the wide, escaped form of EscapedWide, and to the system calls as raw bytes.
bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class DirectoryObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir);
        ASSERT_FALSE(m_folder.Path().empty());
        // A plain file to stand in the way, and a link to a folder.
        int fd = ::open((Root() + "file").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::mkdir((Root() + "existing").c_str(), 0700), 0);
        ASSERT_EQ(::symlink((Root() + "existing").c_str(), (Root() + "link").c_str()), 0);
    }

    std::string Root() const { return m_folder.Path(); }

    HvBaseTest::TempFolder m_folder;
    Object<IDirectoryObject> m_dir{HvBase::ComponentId::kDirectory};
};

TEST_F(DirectoryObject, CreateDirectoryMakesMissingParents) {
    struct Case {
        const char* what;
        std::string relative;  // below the test folder; raw bytes
        bool created;
    };
    const Case cases[] = {
        {"one level", "one", true},
        {"nested missing parents", "a/b/c/d", true},
        {"trailing and doubled slashes", "x//y/z/", true},
        {"already there", "existing", true},
        {"below an existing folder", "existing/new/deeper", true},
        {"through a link", "link/via", true},
        {"bytes that are not UTF-8", "\xFF\xFE/\x80name", true},
        {"a file in the way", "file/sub", false},
        {"a file of that name", "file", false},
    };
    // The cases run in order in one folder. For "file" the path does exist afterwards, but not as
    // a folder, so IsFolder must still be false.
    for (const Case& c : cases) {
        const std::string raw = Root() + c.relative;
        EXPECT_EQ(m_dir->CreateDirectory(EscapedWide(raw).c_str()), c.created) << c.what;
        EXPECT_EQ(IsFolder(raw), c.created) << c.what;
    }
}

TEST_F(DirectoryObject, CreateDirectoryUsesTheUmask) {
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early.
    const mode_t old = ::umask(027);
    const std::string raw = Root() + "masked/inner";
    bool created = m_dir->CreateDirectory(EscapedWide(raw).c_str());
    ::umask(old);
    ASSERT_TRUE(created);
    for (const std::string& path : {Root() + "masked", raw}) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // 0777 without 027 is 0750, expected of the missing parent as well as of the innermost
        // folder.
        EXPECT_EQ(info.st_mode & 07777, 0777u & ~027u) << path;
    }
}

TEST_F(DirectoryObject, CreateDirectoryRefusesNoPath) {
    // Without a path there is nothing to create: null and the empty string are both refused, not
    // taken as the current folder.
    EXPECT_FALSE(m_dir->CreateDirectory(nullptr));
    EXPECT_FALSE(m_dir->CreateDirectory(L""));
}

TEST_F(DirectoryObject, PathIsDirFollowsLinks) {
    struct Case {
        const char* what;
        std::string relative;
        bool isDir;
    };
    const Case cases[] = {
        {"folder", "existing", true},
        {"link to a folder", "link", true},
        {"file", "file", false},
        {"missing", "missing", false},
    };
    for (const Case& c : cases) {
        // A dangling or missing name and a plain file give the same false, so callers cannot tell
        // them apart by this answer.
        EXPECT_EQ(m_dir->PathIsDir(EscapedWide(Root() + c.relative).c_str()), c.isDir) << c.what;
    }
    EXPECT_FALSE(m_dir->PathIsDir(nullptr));
    EXPECT_FALSE(m_dir->PathIsDir(L""));
}

// Positions the module never calls answer false.
TEST_F(DirectoryObject, UnusedPositionsAnswerFalse) {
    EXPECT_FALSE(m_dir->Unused2());
    EXPECT_FALSE(m_dir->Unused3());
}

}  // namespace
