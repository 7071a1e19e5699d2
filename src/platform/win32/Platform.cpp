// Win32 side of the platform seam: the system's own module loader, one-time initialisation,
// path helpers and process and host queries. Narrow paths are in the ANSI code page, the form the C runtime's fopen and Lua's
// own loader take.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // InitOnce needs Vista or later
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlwapi.h>
#undef FreeModule  // a 16-bit leftover in <winbase.h> that would rename the seam's own

#include <io.h>
#include <locale.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cwchar>
#include <string>

#include "Platform.h"

namespace Platform {
namespace {

static_assert(sizeof(INIT_ONCE) == sizeof(OnceFlag::storage), "OnceFlag must hold an INIT_ONCE");
static_assert(alignof(INIT_ONCE) <= alignof(OnceFlag), "OnceFlag must be aligned for an INIT_ONCE");

// A zero-filled OnceFlag is INIT_ONCE_STATIC_INIT.
PINIT_ONCE Once(OnceFlag& flag) { return reinterpret_cast<PINIT_ONCE>(flag.storage); }

}  // namespace

std::string NarrowPath(const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);  // the terminator was counted
    return narrow;
}

std::wstring WidePath(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::wstring();
    int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}

namespace {

// The code page of the process's file names, as the C runtime and the file functions use it.
UINT FileNameCodePage() {
    if (___lc_codepage_func() == CP_UTF8) return CP_UTF8;
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

}  // namespace

bool FileNameToWide(const std::string& narrow, std::wstring& wide) {
    wide.clear();
    if (narrow.empty()) return true;
    UINT codePage = FileNameCodePage();
    int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), static_cast<int>(narrow.size()),
                                   nullptr, 0);
    if (size <= 0) return false;
    wide.resize(static_cast<size_t>(size));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), static_cast<int>(narrow.size()),
                               &wide[0], size) == size;
}

bool FileNameToNarrow(const std::wstring& wide, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    UINT codePage = FileNameCodePage();
    // UTF-8 refuses what it cannot encode; other code pages report a substituted character.
    DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* substituted = codePage == CP_UTF8 ? nullptr : &usedDefault;
    int size = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                   substituted);
    if (size <= 0 || usedDefault) return false;
    narrow.resize(static_cast<size_t>(size));
    int written = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                                      nullptr, substituted);
    return written == size && !usedDefault;
}

ModuleHandle LoadModule(const wchar_t* path) {
    if (path == nullptr) return nullptr;
    return LoadLibraryW(path);
}

ModuleHandle LoadModuleA(const char* path) {
    if (path == nullptr) return nullptr;
    return LoadLibraryA(path);
}

ModuleHandle FindLoadedModule(const wchar_t* name) {
    if (name == nullptr) return nullptr;
    return GetModuleHandleW(name);
}

ModuleHandle FindLoadedModuleA(const char* name) {
    if (name == nullptr) return nullptr;
    return GetModuleHandleA(name);
}

std::string LastLoadError() {
    const DWORD error = GetLastError();
    char* text = nullptr;
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = size > 0 && text != nullptr ? std::string(text, size) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message + " (error " + std::to_string(error) + ")";
}

void RecordCause(const char*, const std::string&, const std::string&) noexcept {}

std::string PrintableText(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return line;
}

std::string WriteRefusal(const wchar_t* path) {
    if (path == nullptr) return std::string();
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return "read-only file";
    if (attributes == INVALID_FILE_ATTRIBUTES && _waccess(path, 0) != 0 && errno != ENOENT) {
        return std::strerror(errno);
    }
    return std::string();
}

void* FindEntry(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool FreeModule(ModuleHandle module) {
    return module != nullptr && FreeLibrary(static_cast<HMODULE>(module)) != FALSE;
}

unsigned GetExecutablePath(wchar_t* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) return 0;
    DWORD count = GetModuleFileNameW(nullptr, buffer, size);
    if (count == 0) {
        buffer[0] = L'\0';
        return 0;
    }
    // A cut path answers size and, on older systems, is not terminated: count what is written.
    if (count >= size) {
        count = size - 1;
        buffer[count] = L'\0';
    }
    return count;
}

void RemoveFileSpec(wchar_t* buffer) {
    if (buffer == nullptr) return;
    PathRemoveFileSpecW(buffer);
}

void AddSeparator(wchar_t* buffer) {
    if (buffer == nullptr) return;
    // PathAddBackslashW takes a buffer of MAX_PATH characters but still appends to a text of
    // MAX_PATH - 1; keep the separator and the terminator inside kMaxPath.
    if (std::wcslen(buffer) + 1 >= kMaxPath) return;
    PathAddBackslashW(buffer);
}

std::wstring ExecutableFolder() {
    wchar_t buffer[kMaxPath] = {};
    GetExecutablePath(buffer, kMaxPath);
    RemoveFileSpec(buffer);
    AddSeparator(buffer);
    return std::wstring(buffer);
}

bool ReadFileStart(const std::string& name, char* buffer, size_t size) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    size_t ignored = std::fread(buffer, 1, size, file);
    (void)ignored;
    std::fclose(file);
    return true;
}

bool PathExists(const wchar_t* path) {
    if (path == nullptr) return false;
    return PathFileExistsW(path) != FALSE;
}

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

std::string HostFullName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size)) return std::string();
    return NarrowPath(name);
}

bool ProcessImagePath(int pid, std::string& path) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    std::wstring image(MAX_PATH, L'\0');
    bool found = false;
    // A path longer than the buffer fails with ERROR_INSUFFICIENT_BUFFER: try a larger one.
    for (int attempt = 0; attempt < 6 && !found; ++attempt) {
        DWORD size = static_cast<DWORD>(image.size());
        if (QueryFullProcessImageNameW(process, 0, &image[0], &size)) {
            image.resize(size);
            found = true;
        } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            image.resize(image.size() * 2);
        } else {
            break;
        }
    }
    CloseHandle(process);
    if (found) path = NarrowPath(image.c_str());
    return found;
}

bool OnceBegin(OnceFlag& flag, bool& pending) {
    BOOL mustRun = FALSE;
    pending = false;
    if (!InitOnceBeginInitialize(Once(flag), 0, &mustRun, nullptr)) return false;
    pending = mustRun != FALSE;
    return true;
}

void OnceComplete(OnceFlag& flag, bool success) {
    // A failed body resets the flag: the next caller (or one already waiting) runs it again.
    InitOnceComplete(Once(flag), success ? 0 : INIT_ONCE_INIT_FAILED, nullptr);
}

}  // namespace Platform
