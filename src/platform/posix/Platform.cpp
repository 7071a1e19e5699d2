// POSIX side of the platform seam: dlopen for module loading, /proc/self/exe for the
// executable's path (whole, never cut), stat for existence. Wide paths are handed to the system as UTF-8 with the
// lossless byte mapping, so that every file name the caller can name reaches the file system.
#include "Platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "LogFile.h"
#include "LogRecord.h"
#include "Utf8Text.h"

namespace Platform {
std::string NarrowPath(const wchar_t* path) {
    if (path == nullptr) return std::string();
    return VorText::WideToUtf8(path, std::wcslen(path));
}

std::wstring WidePath(const char* path) {
    if (path == nullptr) return std::wstring();
    return VorText::Utf8ToWide(path, std::strlen(path));
}

// UTF-8 with the lossless byte mapping: every byte string has its wide form and back.
bool FileNameToWide(const std::string& narrow, std::wstring& wide) {
    wide = VorText::Utf8ToWide(narrow);
    return true;
}

bool FileNameToNarrow(const std::wstring& wide, std::string& narrow) {
    narrow = VorText::WideToUtf8(wide);
    return true;
}

ModuleHandle LoadModule(const wchar_t* path) {
    if (path == nullptr) return nullptr;
    return LoadModuleA(NarrowPath(path).c_str());
}

ModuleHandle LoadModuleA(const char* path) {
    if (path == nullptr) return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle FindLoadedModule(const wchar_t* name) {
    if (name == nullptr) return nullptr;
    return FindLoadedModuleA(NarrowPath(name).c_str());
}

ModuleHandle FindLoadedModuleA(const char* name) {
    if (name == nullptr) return nullptr;
    // RTLD_NOLOAD still counts a reference; give it back at once so that an attached library
    // carries none of ours, as on Windows.
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle;
}

std::string LastLoadError() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

void RecordCause(const char* operation, const std::string& object, const std::string& cause) noexcept {
    try {
        // Only into a log that is there to be had: the default log's folder beside the host is
        // not made for this record. A host that is not ours (the stock interpreter in /usr/bin/)
        // must not get a folder of the module's beside it; standard error has the line anyway.
        const char* named = std::getenv(VorLog::kFileVariable);
        if (named == nullptr || *named == '\0') {
            const std::string path = VorLog::PathFromEnvironment();
            const size_t slash = path.rfind('/');
            struct stat info;
            if (slash != std::string::npos &&
                (stat(path.substr(0, slash).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
                return;
            }
        }
        VorLog::WriteCause("VorBaseApi", operation, object, cause);
    } catch (...) {
        // the line on standard error still says it
    }
}

std::string PrintableText(const std::string& text) {
    std::string line;
    VorLog::AppendOneLine(line, text.data(), text.size());
    return line;
}

std::string WriteRefusal(const wchar_t* path) {
    if (path == nullptr) return std::string();
    const std::string file = NarrowPath(path);
    struct stat info;
    int refused = 0;
    if (stat(file.c_str(), &info) == 0) {
        if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) refused = errno;
    } else if (errno != ENOENT) {
        refused = errno;
    } else {
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) refused = errno;
    }
    if (refused == 0) return std::string();
    char buffer[256];
    return strerror_r(refused, buffer, sizeof buffer);
}

void* FindEntry(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

bool FreeModule(ModuleHandle module) { return module != nullptr && dlclose(module) == 0; }

namespace {

// The whole path of the running executable, wide; empty when /proc/self/exe cannot be read.
std::wstring WholeExecutablePath() {
    std::vector<char> raw(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", raw.data(), raw.size());
        if (n < 0) return std::wstring();
        if (static_cast<size_t>(n) < raw.size()) return VorText::Utf8ToWide(raw.data(), static_cast<size_t>(n));
        raw.resize(raw.size() * 2);
    }
}

}  // namespace

unsigned GetExecutablePath(wchar_t* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) return 0;
    const std::wstring wide = WholeExecutablePath();
    // Like GetModuleFileNameW: a path that does not fit is cut to size - 1 characters.
    unsigned count = wide.size() < size ? static_cast<unsigned>(wide.size()) : size - 1;
    wide.copy(buffer, count);
    buffer[count] = L'\0';
    return count;
}

std::wstring ExecutableFolder() {
    // The whole path, however long: 260 characters is the Windows limit, and a path cut there
    // names another folder, from which the module would load other libraries and where it
    // would write its files. Room for the separator and the terminator after the path.
    const std::wstring path = WholeExecutablePath();
    std::vector<wchar_t> buffer(path.size() + 2, L'\0');
    path.copy(buffer.data(), path.size());
    RemoveFileSpec(buffer.data());
    AddSeparator(buffer.data());
    return std::wstring(buffer.data());
}

void RemoveFileSpec(wchar_t* buffer) {
    if (buffer == nullptr) return;
    wchar_t* last = std::wcsrchr(buffer, L'/');
    if (last == nullptr) {
        buffer[0] = L'\0';
    } else if (last == buffer) {
        buffer[1] = L'\0';  // "/host" -> "/": the root stays
    } else {
        *last = L'\0';
    }
}

void AddSeparator(wchar_t* buffer) {
    if (buffer == nullptr) return;
    size_t len = std::wcslen(buffer);
    if (len == 0 || buffer[len - 1] == kSeparator) return;  // an empty text stays empty
    buffer[len] = kSeparator;
    buffer[len + 1] = L'\0';
}

bool ReadFileStart(const std::string& name, char* buffer, size_t size) {
    // O_NONBLOCK: the open of a pipe without a writer answers at once instead of waiting.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = read(fd, buffer + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

bool PathExists(const wchar_t* path) {
    if (path == nullptr) return false;
    struct stat st;
    return stat(NarrowPath(path).c_str(), &st) == 0;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string HostFullName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return std::string();
    std::string name = host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
        if (found->ai_canonname != nullptr && found->ai_canonname[0] != '\0') name = found->ai_canonname;
        freeaddrinfo(found);
    }
    return name;
}

bool ProcessImagePath(int pid, std::string& path) {
    if (pid <= 0) return false;
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> raw(4096);
    for (;;) {
        ssize_t n = readlink(link.c_str(), raw.data(), raw.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < raw.size()) {
            path.assign(raw.data(), static_cast<size_t>(n));
            return true;
        }
        raw.resize(raw.size() * 2);
    }
}

bool OnceBegin(OnceFlag& flag, bool& pending) {
    pending = false;
    if (flag.done.load(std::memory_order_acquire)) return true;
    flag.lock.lock();
    if (flag.done.load(std::memory_order_relaxed)) {
        flag.lock.unlock();
        return true;
    }
    pending = true;  // the caller holds the lock until OnceComplete
    return true;
}

void OnceComplete(OnceFlag& flag, bool success) {
    if (success) flag.done.store(true, std::memory_order_release);
    flag.lock.unlock();
}

}  // namespace Platform
