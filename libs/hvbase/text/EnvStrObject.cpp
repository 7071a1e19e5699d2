#include "EnvStrObject.h"

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <vector>

#include "FailureLog.h"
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

bool HasWildcard(const std::string& component) {
    return component.find_first_of("*?[") != std::string::npos;
}

// The entries of folder that pattern matches. "." and ".." are never among them: a wildcard
// must not lead out of the folder it names (".*" would otherwise reach the parent). Hidden
// entries are: a scan of "dir/*" must not pass over ".evil". A backslash is a plain character
// of a file name.
bool MatchInFolder(const std::string& path, bool root, const std::string& pattern,
                   std::vector<std::string>& into) {
    const std::string folder = path.empty() ? (root ? "/" : ".") : path;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return true;  // not a folder, or unreadable: nothing matches there
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(pattern.c_str(), name, FNM_NOESCAPE) != 0) continue;
        if (into.size() >= EnvStrObject::kMaxPaths) {
            closedir(dir);
            return false;
        }
        into.push_back(path.empty() && !root ? std::string(name) : path + "/" + name);
    }
    closedir(dir);
    return true;
}

// The paths that pattern matches, component by component, sorted; empty when it matches
// nothing. False when some step would hold more than kMaxPaths paths.
bool Match(const std::string& pattern, std::vector<std::string>& paths) {
    std::vector<std::string> components;
    for (size_t start = 0;;) {
        size_t slash = pattern.find('/', start);
        components.push_back(pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const bool root = pattern[0] == '/';
    // The path text built so far; "" stands for the current folder, or the root.
    std::vector<std::string> current{std::string()};
    bool first = true;
    bool literalsSinceWildcard = false;
    bool wildcard = false;
    for (const std::string& component : components) {
        if (HasWildcard(component)) {
            std::vector<std::string> next;
            for (const std::string& path : current) {
                if (!MatchInFolder(path, root && path.empty(), component, next)) return false;
            }
            current.swap(next);
            wildcard = true;
            literalsSinceWildcard = false;
        } else {
            // Taken as written, ".." included; whether it exists is seen at the next folder
            // read or at the end.
            for (std::string& path : current) path = first ? component : path + "/" + component;
            literalsSinceWildcard = true;
        }
        first = false;
        if (current.empty()) break;
    }
    paths.clear();
    if (!wildcard) return true;  // a text without wildcards matches nothing beyond itself
    for (std::string& path : current) {
        // A final '/' leaves an empty last component: "dir/*/" names folders only, each
        // ending in '/', and so never a file.
        if (!literalsSinceWildcard || Exists(path)) paths.push_back(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return true;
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

static_assert(EnvStrObject::kMaxPaths == 100000, "the cause on record names the limit");

bool EnvStrObject::Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) {
    if (text == nullptr || out == nullptr || *text == L'\0') return RefuseWith(EINVAL, "Expand (no text or no buffer)", std::string());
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
                // Too many paths fails the expansion: no script text may set the host
                // walking the file system for minutes.
                if (!Match(expanded, paths)) {
                    return RefuseWith(E2BIG, "Expand (more than 100000 paths match)", expanded);
                }
                if (paths.empty()) paths.push_back(expanded);
            }
        }
        for (const std::string& path : paths) Push(out, path);
        return true;
    } catch (...) {
        return RefuseWith(CaughtError(), "Expand", std::string());
    }
}

}  // namespace HvBaseLib
