#include "EnvStrObject.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <mutex>
#include <vector>

#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

bool NameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// The value of a variable; false when it is not set.
bool Lookup(const std::string& name, std::string& value) {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    value = found;
    return true;
}

// The home folder of the user named (the current user for an empty name); false when unknown.
bool HomeOf(const std::string& user, std::string& home) {
    if (user.empty()) {
        if (Lookup("HOME", home) && !home.empty()) return true;
    }
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* result = nullptr;
    int rc = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)
                          : getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result);
    if (rc != 0 || result == nullptr || result->pw_dir == nullptr) return false;
    home = result->pw_dir;
    return true;
}

bool Exists(const std::string& path) {
    struct stat info;
    return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// glibc documents glob(3) as not safe to run in several threads at once; scans may.
std::mutex g_globLock;

// The paths that pattern matches, sorted; empty when it matches nothing.
std::vector<std::string> Match(const std::string& pattern) {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> guard(g_globLock);
    glob_t found;
    std::memset(&found, 0, sizeof(found));
    // No GLOB_NOCHECK, GLOB_TILDE or GLOB_BRACE: the tilde is done already, and no match is
    // handled by the caller. A backslash is a plain character of a file name, and a wildcard
    // reaches hidden files too: a scan of "dir/*" must not pass over ".evil".
    if (glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_PERIOD, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::string path = found.gl_pathv[i];
            std::string name = path.substr(path.rfind('/') + 1);
            if (name != "." && name != "..") paths.push_back(path);
        }
    }
    globfree(&found);
    return paths;
}

void Push(ExportBuffer::HvOutputVec<wchar_t>* out, const std::string& path) {
    std::wstring wide = VorText::Utf8ToWide(path);
    if (wide.size() > std::numeric_limits<uint32_t>::max()) return;
    out->PushArray(wide.c_str(), static_cast<uint32_t>(wide.size()));
}

}  // namespace

std::string EnvStrObject::ExpandVariables(const std::string& text) {
    std::string result;
    size_t i = 0;
    // A leading ~ or ~user, up to the first '/'.
    if (!text.empty() && text[0] == '~') {
        size_t end = text.find('/');
        if (end == std::string::npos) end = text.size();
        std::string home;
        if (HomeOf(text.substr(1, end - 1), home)) {
            result = home;
            i = end;
        }
    }
    while (i < text.size()) {
        char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            size_t close = text.find('}', i + 2);
            std::string name = close == std::string::npos ? std::string() : text.substr(i + 2, close - i - 2);
            std::string value;
            if (!name.empty() && NameStart(name[0]) && Lookup(name, value)) {
                bool valid = true;
                for (char n : name) valid = valid && NameChar(n);
                if (valid) {
                    result += value;
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '$' && i + 1 < text.size() && NameStart(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && NameChar(text[end])) ++end;
            std::string value;
            if (Lookup(text.substr(i + 1, end - i - 1), value)) {
                result += value;
                i = end;
                continue;
            }
        } else if (c == '%' && i + 1 < text.size() && NameStart(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && NameChar(text[end])) ++end;
            std::string value;
            if (end < text.size() && text[end] == '%' && Lookup(text.substr(i + 1, end - i - 1), value)) {
                result += value;
                i = end + 1;
                continue;
            }
        }
        result += c;  // anything else, and a variable that is not set, stays as written
        ++i;
    }
    return result;
}

bool EnvStrObject::Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) {
    if (text == nullptr || out == nullptr || *text == L'\0') return false;
    // Nothing may unwind into the caller's frames; only bad_alloc can come.
    try {
        // A text that names an existing entry is that entry: a file called "a[1].com" must never
        // be read as a pattern that picks "a1.com" instead, nor "$X.bin" as a variable.
        std::string written = VorText::WideToUtf8(text, std::wcslen(text));
        std::vector<std::string> paths;
        if (Exists(written)) {
            paths.push_back(written);
        } else {
            std::string expanded = ExpandVariables(written);
            if (Exists(expanded)) {
                paths.push_back(expanded);
            } else {
                paths = Match(expanded);
                if (paths.empty()) paths.push_back(expanded);
            }
        }
        for (const std::string& path : paths) Push(out, path);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace HvBaseLib
