#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "AppFolder.h"
#include "Platform.h"

namespace {

std::wstring ExecutableFolder() {
    char raw[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", raw, sizeof raw - 1);
    std::string path(raw, n > 0 ? static_cast<size_t>(n) : 0);
    return Platform::WidePath(path.substr(0, path.rfind('/') + 1).c_str());
}

}  // namespace

TEST(AppFolder, FolderIsTheExecutablesFolderWithFinalSeparator) {
    std::wstring folder = AppFolder().GetFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(folder, ExecutableFolder());
}

TEST(AppFolder, GetPathJoinsUnchangedAndNullGivesEmpty) {
    AppFolder folder;
    EXPECT_EQ(folder.GetPath(L"log/results.txt"), folder.GetFolder() + L"log/results.txt");
    EXPECT_EQ(folder.GetPath(L"a\\b"), folder.GetFolder() + L"a\\b");
    EXPECT_EQ(folder.GetPath(L""), folder.GetFolder());
    EXPECT_EQ(folder.GetPath(nullptr), L"");
}

TEST(AppFolder, FileExistsForFilesAndFoldersAlike) {
    AppFolder folder;
    char name[] = "/tmp/vor_appfolder_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::wstring file = Platform::WidePath(name);
    EXPECT_TRUE(folder.FileExists(file.c_str()));
    EXPECT_TRUE(folder.FileExists(folder.GetFolder().c_str()));
    std::remove(name);
    EXPECT_FALSE(folder.FileExists(file.c_str()));
    EXPECT_FALSE(folder.FileExists(nullptr));
}

// The folder derivation of the seam, on path texts as the executable path gives them.
TEST(AppFolder, FolderDerivationFromExecutablePaths) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"/app/host", L"/app/"},
        {L"/host", L"/"},          // an executable at the root: the folder is the root itself
        {L"/a/b/c/vorlua", L"/a/b/c/"},
        {L"/app/", L"/app/"},      // a path that already ends in the separator keeps one
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[Platform::kMaxPath] = {};
        std::wcsncpy(buffer, c.path, Platform::kMaxPath - 1);
        Platform::RemoveFileSpec(buffer);
        Platform::AddSeparator(buffer);
        EXPECT_EQ(std::wstring(buffer), c.folder) << "path " << std::wstring(c.path).size();
    }
}

TEST(AppFolder, ExecutablePathIsCutToTheBuffer) {
    wchar_t whole[Platform::kMaxPath] = {};
    unsigned length = Platform::GetExecutablePath(whole, Platform::kMaxPath);
    ASSERT_GT(length, 10u);
    wchar_t small[11];
    std::wmemset(small, L'x', 11);
    EXPECT_EQ(Platform::GetExecutablePath(small, 11), 10u);
    EXPECT_EQ(small[10], L'\0');
    EXPECT_EQ(std::wstring(small), std::wstring(whole).substr(0, 10));
}

// Paths are never cut on POSIX: a folder far beyond the Windows limit keeps every character
// and gets its separator.
TEST(AppFolder, LongPathsKeepEveryCharacter) {
    std::wstring path;
    for (int i = 0; i < 40; ++i) path += L"/folder" + std::to_wstring(i);
    ASSERT_GT(path.size(), 300u);
    std::vector<wchar_t> buffer(path.size() + 16, L'\0');
    path.copy(buffer.data(), path.size());
    Platform::AddSeparator(buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), path + L"/");
    path += L"/vorlua";
    std::fill(buffer.begin(), buffer.end(), L'\0');
    buffer.resize(path.size() + 2, L'\0');
    path.copy(buffer.data(), path.size());
    Platform::RemoveFileSpec(buffer.data());
    Platform::AddSeparator(buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), path.substr(0, path.size() - 6));
}

// On POSIX a file name is UTF-8 with the lossless byte mapping: every byte string converts and
// comes back unchanged.
TEST(AppFolder, FileNamesConvertLosslessly) {
    const std::string names[] = {"plain.txt", std::string("caf\xC3\xA9", 5), std::string("bad\xFF\xFE", 5), ""};
    for (const std::string& name : names) {
        std::wstring wide;
        std::string back;
        ASSERT_TRUE(Platform::FileNameToWide(name, wide));
        ASSERT_TRUE(Platform::FileNameToNarrow(wide, back));
        EXPECT_EQ(back, name);
    }
}
