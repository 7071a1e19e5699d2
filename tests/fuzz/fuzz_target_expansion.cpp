// The scan target's expansion inside a sandbox folder of its own, with its own HOME: patterns
// of any shape over a small tree give exactly the entries a brute-force reference finds by
// matching every entry of the tree component by component, never a "." or ".." that a
// wildcard produced, and never anything outside the sandbox. Variables, "~user", absolute
// paths and written-out ".", ".." or empty components are left to the unit tests: they reach
// outside the sandbox by design.
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EnvStrObject.h"
#include "FuzzCheck.h"
#include "Utf8Text.h"

namespace {

// Collects what Expand reports. Each entry is a zero-terminated copy owned here and freed with the
// object, so the pointers in values must not outlive it.
class Paths final : public ExportBuffer::HvOutputVec<wchar_t> {
public:
    ~Paths() {
        for (wchar_t* value : values) delete[] value;
    }
    VOR_DESTRUCTOR_SLOT_IMPL(Paths)
    bool IsType(int32_t type) override { return type == 1; }
    void PushValue(const wchar_t* value) override { PushArray(value, 1); }
    void PushArray(const wchar_t* text, uint32_t count) override {
        // The trailing () zeroes all count + 1 characters, so the copy ends in a zero even though
        // text is read for exactly count characters and needs no terminator.
        wchar_t* copy = new wchar_t[count + 1]();
        std::copy(text, text + count, copy);
        values.push_back(copy);
    }
    std::vector<wchar_t*>& GetVector() override { return values; }
    std::vector<wchar_t*> values;
};

// Set before the tree is walked, since its length is what cuts each entry down to a relative path.
std::string g_sandbox;  // absolute, without a final '/'
struct Entry {
    std::vector<std::string> components;  // relative to the sandbox
    bool folder;
};
std::vector<Entry> g_entries;

// Empty parts are kept: "dir/" gives "dir" and "", and an empty text gives one empty part. The
// result therefore has at least one element, which Reference relies on when it calls back().
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

bool Wildcard(const std::string& component) { return component.find_first_of("*?[") != std::string::npos; }

// Relative paths resolve against the current folder, so this depends on the chdir made at
// start-up.
bool Exists(const std::string& path) {
    struct stat info;
    return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// What the target names, by brute force over every entry of the tree.
std::vector<std::string> Reference(const std::string& written) {
    std::string text = written, prefix;
    // "~/notes" becomes the prefix "<sandbox>/" and the text "home/notes", so it can be matched
    // against entries relative to the sandbox; the prefix is put back on each path found.
    if (text == "~" || text.rfind("~/", 0) == 0) {
        prefix = g_sandbox + "/";
        text = "home" + text.substr(1);
    }
    const std::string expanded = prefix + text;
    // An existing name wins over its reading as a pattern: "a[1]" gives the folder of that name,
    // although as a pattern it would match the file "a1".
    if (Exists(written)) return {written};
    if (Exists(expanded)) return {expanded};
    std::vector<std::string> pattern = Split(text);
    const bool folderOnly = pattern.size() > 1 && pattern.back().empty();
    if (folderOnly) pattern.pop_back();
    std::vector<std::string> found;
    if (std::any_of(pattern.begin(), pattern.end(), Wildcard)) {
        for (const Entry& entry : g_entries) {
            if (entry.components.size() != pattern.size() || (folderOnly && !entry.folder)) continue;
            bool match = true;
            for (size_t i = 0; match && i < pattern.size(); ++i) {
                // FNM_NOESCAPE makes a backslash an ordinary character, so "x\*" finds "x\y".
                // Without FNM_PERIOD a wildcard also matches a leading dot, so "*" finds
                // ".hidden".
                match = Wildcard(pattern[i]) ? fnmatch(pattern[i].c_str(), entry.components[i].c_str(), FNM_NOESCAPE) == 0
                                             : pattern[i] == entry.components[i];
            }
            if (!match) continue;
            std::string path = prefix;
            for (size_t i = 0; i < entry.components.size(); ++i) path += (i ? "/" : "") + entry.components[i];
            found.push_back(folderOnly ? path + "/" : path);
        }
    }
    // The caller compares lists in order, so this byte order is part of the expectation: for "a*"
    // it is "a.txt", "a1", "a[1]".
    std::sort(found.begin(), found.end());
    // A pattern that matches nothing stands for itself, with its "~" already expanded.
    if (found.empty()) found.push_back(expanded);
    return found;
}

// Texts the sandbox cannot hold are not tried.
bool InSandbox(const std::string& text) {
    if (text.empty() || text.size() > 256 || text[0] == '/') return false;
    // The explicit length 3 keeps the zero byte in the set; such a text would be cut short when
    // passed on as a C string.
    if (text.find_first_of(std::string("$%\0", 3)) != std::string::npos) return false;
    if (text[0] == '~' && text != "~" && text.rfind("~/", 0) != 0) return false;
    std::vector<std::string> parts = Split(text);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Only the last part may be empty, so "dir/" is tried while "a//b" and "dir//" are not.
        if (part == "." || part == ".." || (part.empty() && i + 1 != parts.size())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/vorfuzz-expand-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    g_sandbox = folder;
    namespace fs = std::filesystem;
    // Parents come before their children, because create_directory makes one level only.
    for (const char* name : {"dir", "dir/sub", "dir/.cache", "home", "home/.config", "a[1]"}) {
        fs::create_directory(g_sandbox + "/" + name);
    }
    for (const char* name : {"a.txt", "b.bin", ".hidden", "sp ace", "a1", "x\\y", "dir/x.com", "dir/.y", "dir/sub/z",
                             "dir/.cache/eicar.com", "home/.profile", "home/notes", "home/.config/rc", "a[1]/in"}) {
        std::ofstream(g_sandbox + "/" + name) << "x";
    }
    for (const auto& item : fs::recursive_directory_iterator(g_sandbox)) {
        std::string relative = item.path().string().substr(g_sandbox.size() + 1);
        g_entries.push_back({Split(relative), item.is_directory()});
    }
    // The working folder and HOME must both point into the sandbox before the first input, or
    // relative and "~" targets would resolve elsewhere than in the reference.
    if (chdir(g_sandbox.c_str()) != 0 || setenv("HOME", (g_sandbox + "/home").c_str(), 1) != 0) std::abort();
    // Runs on a normal exit only: abort skips atexit handlers, so a failed check leaves the folder
    // behind.
    std::atexit([] { std::filesystem::remove_all(g_sandbox); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!InSandbox(text)) return 0;
    HvBaseLib::EnvStrObject expansion;
    Paths paths;
    const std::wstring wide = VorText::Utf8ToWide(text);
    // Expand has to succeed even for a pattern without matches.
    FUZZ_CHECK(expansion.Expand(wide.c_str(), &paths), Shown(text));
    std::vector<std::string> got;
    for (const wchar_t* path : paths.values) got.push_back(VorText::WideToUtf8(path, std::wcslen(path)));
    const std::vector<std::string> expected = Reference(text);
    std::string story = Shown(text) + " gave";
    for (const std::string& path : got) story += " [" + Shown(path) + "]";
    FUZZ_CHECK(got == expected, story);
    for (const std::string& path : got) {
        // An absolute path can only come from a "~" target here, and must then lie below the
        // sandbox.
        FUZZ_CHECK(path[0] != '/' || path.rfind(g_sandbox + "/", 0) == 0, story);
        for (const std::string& part : Split(path)) FUZZ_CHECK(part != "." && part != "..", story);
    }
    return 0;
}
