/*
 * Turns settings text into a map and answers single values from it, an environment variable going
 * before the map. ParseConfig lower-cases the keys it stores while Pick looks its key up exactly
 * as given, so callers must pass Pick a lower-case key. LibraryFolder keeps no state and asks the
 * dynamic loader which library an address belongs to.
 */
#include "ConfigText.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace VorConfig {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::map<std::string, std::string> ParseConfig(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Only the first '=' splits the line: "Mode = a=b" gives key "mode" and value "a=b". An
        // empty value is stored too and replaces an earlier one.
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(trimmed.substr(0, equals));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!key.empty()) values[key] = Trim(trimmed.substr(equals + 1));
    }
    return values;
}

std::string LibraryFolder(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    std::string library = info.dli_fname;
    // Links are followed, so the folder is that of the real library file; when realpath fails, the
    // loader's name is used. realpath allocates its answer, hence the free.
    if (char* full = realpath(info.dli_fname, nullptr)) {
        library = full;
        std::free(full);
    }
    size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string("./") : library.substr(0, slash + 1);
}

std::string Pick(const char* variable, const std::map<std::string, std::string>& file, const char* key) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
    auto it = file.find(key);
    return it != file.end() ? it->second : std::string();
}

}  // namespace VorConfig
