/*
 * Loads small "key = value" settings texts and settles each value between the environment and the
 * file. A text is read whole or not at all, then parsed into a map, which Pick consults only after
 * the environment. The functions share no state, so the text and the map pass between them through
 * their arguments and results.
 */
#include "ConfigText.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <sstream>

#include "RegularFile.h"

namespace VorConfig {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A settings text may hold a key: what is given up is overwritten first.
void Wipe(std::string* text) {
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead
    // ahead of the clear.
    volatile char* p = text->empty() ? nullptr : &(*text)[0];
    for (size_t i = 0; i < text->size(); ++i) p[i] = '\0';
    text->clear();
}

}  // namespace

std::map<std::string, std::string> ParseConfig(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c"; a '#' later in
        // the line stays in the value.
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(trimmed.substr(0, equals));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!key.empty()) values[key] = Trim(trimmed.substr(equals + 1));
    }
    return values;
}

ConfigFile ReadConfigFile(const std::string& path, std::string* text, std::string* cause) {
    text->clear();
    std::string why;
    VorFile::Fd fd(VorFile::OpenRegular(path.c_str(), &why));
    if (fd.Get() < 0) {
        // Tests errno as the open left it, so no call that may change it belongs in between.
        if (errno == ENOENT) return ConfigFile::kAbsent;
        *cause = why;
        return ConfigFile::kFailed;
    }
    // Room for one byte beyond the bound, taken once: a file that fills it is too large, and
    // a settings text (which may hold a key) is never copied into a larger buffer.
    text->resize(kMaxConfigBytes + 1);
    size_t filled = 0;
    while (filled < text->size()) {
        ssize_t n = ::read(fd.Get(), &(*text)[filled], text->size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *cause = std::strerror(errno);
            Wipe(text);
            return ConfigFile::kFailed;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    // Exactly 65536 bytes still pass; the 65537th is what proves the file too large.
    if (filled > kMaxConfigBytes) {
        *cause = "larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
        Wipe(text);
        return ConfigFile::kFailed;
    }
    text->resize(filled);
    return ConfigFile::kRead;
}

std::string LibraryFolder(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    std::string library = info.dli_fname;
    // Links are resolved, so the folder is the real file's; if that fails, the loader's name
    // stands.
    if (char* full = realpath(info.dli_fname, nullptr)) {
        library = full;
        std::free(full);
    }
    size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string("./") : library.substr(0, slash + 1);
}

// The search is exact and ParseConfig stores lower-case keys, so key must be given in lower case.
std::string Pick(const char* variable, const std::map<std::string, std::string>& file, const char* key) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
    auto it = file.find(key);
    return it != file.end() ? it->second : std::string();
}

}  // namespace VorConfig
