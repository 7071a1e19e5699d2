// The Win32 side of the platform seam, and the host folder derived through it.
#include "AppFolder.h"
#include "Platform.h"

// The seam's header must not bring in <windows.h>: its CreateDirectory, DeleteFile, CopyFile,
// RemoveDirectory and GetFileSize macros would rename our own operations in some sources only.
#if defined(_WINDOWS_) || defined(CreateDirectory) || defined(DeleteFile)
#error "Platform.h pulls in <windows.h>"
#endif

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef FreeModule  // <winbase.h> maps it to FreeLibrary

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::wstring ModuleFileName() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer, n);
}

}  // namespace

TEST(PlatformWin32, HostFolderIsTheExecutablesFolderWithFinalBackslash) {
    std::wstring exe = ModuleFileName();
    ASSERT_NE(exe.rfind(L'\\'), std::wstring::npos);
    std::wstring folder = AppFolder().GetFolder();
    EXPECT_EQ(folder, exe.substr(0, exe.rfind(L'\\') + 1));
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(AppFolder().GetPath(L"log/results.txt"), folder + L"log/results.txt");
}

TEST(PlatformWin32, FolderDerivationFromExecutablePaths) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\app\\host.exe", L"C:\\app\\"},
        {L"C:\\host.exe", L"C:\\"},  // an executable at a drive's root: the root itself
        {L"C:\\a\\b\\c\\vorlua.exe", L"C:\\a\\b\\c\\"},
        {L"C:\\app\\", L"C:\\app\\"},  // a path that already ends in the separator keeps one
        {L"\\\\server\\share\\host.exe", L"\\\\server\\share\\"},
        {L"host.exe", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[Platform::kMaxPath] = {};
        std::wcsncpy(buffer, c.path, Platform::kMaxPath - 1);
        Platform::RemoveFileSpec(buffer);
        Platform::AddSeparator(buffer);
        EXPECT_EQ(std::wstring(buffer), c.folder) << Platform::NarrowPath(c.path);
    }
}

TEST(PlatformWin32, ExecutablePathIsCutToTheBuffer) {
    wchar_t whole[Platform::kMaxPath] = {};
    unsigned length = Platform::GetExecutablePath(whole, Platform::kMaxPath);
    ASSERT_GT(length, 10u);
    EXPECT_EQ(std::wstring(whole), ModuleFileName());
    wchar_t small[11];
    std::wmemset(small, L'x', 11);
    EXPECT_EQ(Platform::GetExecutablePath(small, 11), 10u);
    EXPECT_EQ(small[10], L'\0');
    EXPECT_EQ(std::wstring(small), std::wstring(whole).substr(0, 10));
}

TEST(PlatformWin32, SeparatorIsNotAddedBeyondTheBuffer) {
    wchar_t buffer[Platform::kMaxPath + 1];  // one spare character to see an overrun
    std::wmemset(buffer, L'a', Platform::kMaxPath + 1);
    buffer[Platform::kMaxPath - 1] = L'\0';  // 259 characters: no room for a separator
    Platform::AddSeparator(buffer);
    EXPECT_EQ(std::wcslen(buffer), Platform::kMaxPath - 1);
    EXPECT_EQ(buffer[Platform::kMaxPath], L'a');
    buffer[Platform::kMaxPath - 2] = L'\0';  // 258 characters: room for exactly one
    Platform::AddSeparator(buffer);
    EXPECT_EQ(std::wcslen(buffer), Platform::kMaxPath - 1);
    EXPECT_EQ(buffer[Platform::kMaxPath - 2], L'\\');
}

TEST(PlatformWin32, PathsConvertThroughTheAnsiCodePage) {
    for (const char* text : {"C:\\dir\\file.txt", "a b", "x"}) {
        std::wstring wide = Platform::WidePath(text);
        EXPECT_EQ(wide.size(), std::strlen(text)) << text;
        EXPECT_EQ(Platform::NarrowPath(wide.c_str()), text);
    }
    EXPECT_EQ(Platform::NarrowPath(nullptr), "");
    EXPECT_EQ(Platform::NarrowPath(L""), "");
    EXPECT_EQ(Platform::WidePath(nullptr), L"");
    EXPECT_EQ(Platform::WidePath(""), L"");
}

// The narrow form is the one the C runtime opens: a file created under its wide name is found
// by fopen under the narrow one, also for a character beyond ASCII.
TEST(PlatformWin32, NarrowPathOpensWithTheCRuntime) {
    std::wstring name = TempFolder() + Platform::WidePath("vor_\xE9_narrow.tmp");
    ASSERT_EQ(Platform::WidePath(Platform::NarrowPath(name.c_str()).c_str()), name);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "seam", 4, &written, nullptr);
    CloseHandle(file);

    char content[8] = {};
    FILE* in = std::fopen(Platform::NarrowPath(name.c_str()).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fread(content, 1, sizeof content, in), 4u);
    std::fclose(in);
    EXPECT_STREQ(content, "seam");
    DeleteFileW(name.c_str());
}

TEST(PlatformWin32, PathExistsForFilesAndFoldersAlike) {
    std::wstring folder = TempFolder();
    wchar_t name[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameW(folder.c_str(), L"vor", 0, name), 0u);
    EXPECT_TRUE(Platform::PathExists(name));
    EXPECT_TRUE(Platform::PathExists(folder.c_str()));
    DeleteFileW(name);
    EXPECT_FALSE(Platform::PathExists(name));
    EXPECT_FALSE(Platform::PathExists(nullptr));
}

TEST(PlatformWin32, ModulesOfTheSystemAreFoundWithoutLoading) {
    Platform::ModuleHandle kernel = Platform::FindLoadedModule(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(Platform::FindLoadedModuleA("kernel32.dll"), kernel);
    EXPECT_NE(Platform::FindEntry(kernel, "GetProcAddress"), nullptr);
    EXPECT_EQ(Platform::FindEntry(kernel, "NoSuchEntryPoint"), nullptr);
    EXPECT_EQ(Platform::FindEntry(nullptr, "GetProcAddress"), nullptr);
    EXPECT_EQ(Platform::FindLoadedModule(L"HvBase.dll"), nullptr);
    EXPECT_EQ(Platform::LoadModule(L"C:\\nonexistent\\HvBase.dll"), nullptr);
    EXPECT_EQ(Platform::LoadModuleA("C:\\nonexistent\\HvBase.dll"), nullptr);
    EXPECT_FALSE(Platform::FreeModule(nullptr));
}

TEST(PlatformWin32, ProcessImagePathOfRunningAndMissingProcesses) {
    std::string path;
    ASSERT_TRUE(Platform::ProcessImagePath(static_cast<int>(GetCurrentProcessId()), path));
    EXPECT_EQ(path, Platform::NarrowPath(ModuleFileName().c_str()));
    for (int pid : {0, -4}) {
        std::string untouched = "kept";
        EXPECT_FALSE(Platform::ProcessImagePath(pid, untouched)) << pid;
        EXPECT_EQ(untouched, "kept") << pid;
    }
    // Process ids are multiples of four; this one is far above any the system hands out.
    std::string none;
    EXPECT_FALSE(Platform::ProcessImagePath(0x7FFFFFFC, none));
}

TEST(PlatformWin32, HostFullNameStartsWithTheHostsOwnName) {
    wchar_t host[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, host, &size));
    std::string full = Platform::HostFullName();
    std::string own = Platform::NarrowPath(host);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(full.substr(0, own.size()), own);
    EXPECT_TRUE(full.size() == own.size() || full[own.size()] == '.') << full;
}

// File names are taken apart in the file-name code page, strictly: a character that the code
// page cannot hold makes the conversion fail instead of turning into '?'.
TEST(PlatformWin32, FileNamesConvertStrictlyInTheFileNameCodePage) {
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8));  // the checks below assume a single-byte ANSI code page
    std::wstring wide;
    std::string narrow;
    ASSERT_TRUE(Platform::FileNameToWide("C:\\dir\\caf\xE9.txt", wide));
    EXPECT_EQ(wide, L"C:\\dir\\caf\u00E9.txt");
    ASSERT_TRUE(Platform::FileNameToNarrow(wide, narrow));
    EXPECT_EQ(narrow, "C:\\dir\\caf\xE9.txt");
    EXPECT_FALSE(Platform::FileNameToNarrow(L"C:\\dir\\\u4E2D.txt", narrow));
    EXPECT_TRUE(Platform::FileNameToWide("", wide));
    EXPECT_TRUE(wide.empty());
}
