#include "CloudSettings.h"

#include <dlfcn.h>

#include <openssl/crypto.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LibraryNames.h"

namespace VorCloud {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasControl(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The environment's value when set and not empty, else the file's.
std::string Pick(const char* variable, const std::map<std::string, std::string>& file, const char* key) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
    auto it = file.find(key);
    return it != file.end() ? it->second : std::string();
}

void Wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

}  // namespace

Settings::~Settings() { Wipe(apiKey); }

std::string ServiceUrl::Origin() const {
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return scheme + "://" + h + ":" + std::to_string(port);
}

bool ParseServiceUrl(const std::string& text, ServiceUrl* url) {
    if (HasControl(text)) return false;
    size_t sep = text.find("://");
    if (sep == std::string::npos) return false;
    ServiceUrl parsed;
    parsed.scheme = Lower(text.substr(0, sep));
    if (parsed.scheme != "http" && parsed.scheme != "https") return false;
    std::string rest = text.substr(sep + 3);
    if (rest.find_first_of("?#@ ") != std::string::npos) return false;
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    std::string portText;
    bool portGiven = false;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        parsed.host = authority.substr(1, close - 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            portGiven = true;
            portText = after.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portGiven = true;
            portText = authority.substr(colon + 1);
        }
    }
    if (parsed.host.empty()) return false;
    if (!portGiven) {
        parsed.port = parsed.scheme == "https" ? 443 : 80;
    } else {
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
        parsed.port = std::stoi(portText);
        if (parsed.port < 1 || parsed.port > 65535) return false;
    }
    while (!path.empty() && path.back() == '/') path.pop_back();
    parsed.pathPrefix = path;
    *url = parsed;
    return true;
}

std::map<std::string, std::string> ParseConfig(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Lower(Trim(trimmed.substr(0, equals)));
        if (!key.empty()) values[key] = Trim(trimmed.substr(equals + 1));
    }
    return values;
}

bool LoadSettings(const std::string& confPath, Settings* settings) {
    std::map<std::string, std::string> file;
    if (!confPath.empty()) {
        std::ifstream in(confPath, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            std::string content = text.str();
            file = ParseConfig(content);
            Wipe(content);
        }
    }
    Settings loaded;
    std::string urlText = Pick("VORCLOUD_URL", file, "url");
    loaded.apiKey = Pick("VORCLOUD_APIKEY", file, "apikey");
    loaded.caFile = Pick("VORCLOUD_CAFILE", file, "cafile");
    for (auto& entry : file) Wipe(entry.second);
    // A control character in the key would let it break out of its header line.
    if (!ParseServiceUrl(urlText, &loaded.url) || HasControl(loaded.apiKey) || HasControl(loaded.caFile)) return false;
    *settings = loaded;
    return true;
}

std::string DefaultConfigPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DefaultConfigPath), &info) == 0 || info.dli_fname == nullptr) return "";
    std::string library = info.dli_fname;
    if (char* full = realpath(info.dli_fname, nullptr)) {
        library = full;
        std::free(full);
    }
    size_t slash = library.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : library.substr(0, slash + 1);
    return folder + "VorCloudScan.conf";
}

}  // namespace VorCloud
