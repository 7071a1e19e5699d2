#include "CloudSettings.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cctype>
#include <cstdlib>

#include "ConfigText.h"

namespace VorCloud {

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for most negative values, and a plain char may be negative, hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasControl(const std::string& text) {
    // Read as unsigned, bytes from 0x80 up, as in UTF-8 text, do not count as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// A host that can name a service: an IPv6 literal in brackets, else a name or IPv4 address.
// A run of digits, not empty and at most most long.
bool IsDigits(const std::string& text, size_t most = std::string::npos) {
    return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string::npos;
}

bool HostIsValid(const std::string& host, bool bracketed) {
    if (host.empty()) return false;
    if (bracketed) {
        in6_addr address{};
        return inet_pton(AF_INET6, host.c_str(), &address) == 1;
    }
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

void Wipe(std::string& text) {
    // OPENSSL_cleanse is used because a plain memset just before the clear could be optimised
    // away.
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

}  // namespace

Settings::~Settings() { Wipe(apiKey); }

std::string ServiceUrl::Origin() const {
    // Of the hosts the parser accepts, only an IPv6 address holds a colon; without brackets its
    // colons would run into the port's. "::1" with port 8443 gives "[::1]:8443".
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
    // Without a slash, find gives npos and substr takes the whole rest.
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    std::string portText;
    bool portGiven = false;
    // Brackets need their own branch because an IPv6 address has colons of its own: "[::1]:8443"
    // gives host "::1" and port text "8443".
    const bool bracketed = !authority.empty() && authority[0] == '[';
    if (bracketed) {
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
    if (!HostIsValid(parsed.host, bracketed)) return false;
    if (!portGiven) {
        parsed.port = parsed.scheme == "https" ? 443 : 80;
    } else {
        // A colon with nothing after it is refused here, and the limit of five digits keeps stoi
        // from overflowing.
        if (!IsDigits(portText, 5)) return false;
        parsed.port = std::stoi(portText);
        if (parsed.port < 1 || parsed.port > 65535) return false;
    }
    while (!path.empty() && path.back() == '/') path.pop_back();
    parsed.pathPrefix = path;
    *url = parsed;
    return true;
}

bool ParseRate(const std::string& text, double* rate) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    // A missing fraction counts as "0", so "4" passes, while "4." and ".5" fail on an empty part
    // and "1e3" on its letter.
    std::string fraction = dot == std::string::npos ? std::string("0") : text.substr(dot + 1);
    if (!IsDigits(whole, 9) || !IsDigits(fraction)) return false;
    double value = std::strtod(text.c_str(), nullptr);
    if (!(value > 0)) return false;
    *rate = value;
    return true;
}

bool ParseThreads(const std::string& text, unsigned* threads) {
    // Leading zeros are allowed ("08" is 8); nine digits at most, so the number always fits.
    if (!IsDigits(text, 9)) return false;
    unsigned value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    if (value < 1 || value > kMaxThreads) return false;
    *threads = value;
    return true;
}

namespace {

// Where a setting's value came from: its variable, its key in the file, or nowhere.
std::string Origin(const char* variable, const std::map<std::string, std::string>& file, const char* key,
                   const std::string& confPath) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return std::string(key) + " from " + variable;
    if (file.count(key) != 0) return std::string(key) + " in " + confPath;
    return key;
}

// Says that a setting is not set, and where it was looked for.
std::string NotSet(const char* variable, const char* key, const std::string& confPath) {
    std::string where = std::string("not set: ") + variable + " is unset or empty";
    return confPath.empty() ? where : where + " and " + confPath + " has no " + key;
}

}  // namespace

bool LoadSettings(const std::string& confPath, Settings* settings, SettingsFailure* failure) {
    SettingsFailure unused;
    SettingsFailure& why = failure != nullptr ? *failure : unused;
    why.operation = "Create the cloud service";
    std::map<std::string, std::string> file;
    if (!confPath.empty()) {
        // A file that stands there but is no readable settings file of a sane size fails the
        // set-up: it is never waited on, read without end, or passed over.
        std::string content;
        std::string cause;
        VorConfig::ConfigFile read = VorConfig::ReadConfigFile(confPath, &content, &cause);
        if (read == VorConfig::ConfigFile::kFailed) {
            why = {"Read the cloud settings file", confPath, cause};
            return false;
        }
        file = ParseConfig(content);
        Wipe(content);
    }
    Settings loaded;
    std::string urlText = VorConfig::Pick("VORCLOUD_URL", file, "url");
    loaded.apiKey = VorConfig::Pick("VORCLOUD_APIKEY", file, "apikey");
    loaded.caFile = VorConfig::Pick("VORCLOUD_CAFILE", file, "cafile");
    std::string rate = VorConfig::Pick("VORCLOUD_RATE", file, "rate");
    std::string threads = VorConfig::Pick("VORCLOUD_THREADS", file, "threads");
    auto fail = [&](const char* variable, const char* key, std::string cause) {
        why.object = Origin(variable, file, key, confPath);
        why.cause = std::move(cause);
        for (auto& entry : file) Wipe(entry.second);
        return false;
    };
    // The URL's text is not shown: a URL with user information in it may hold a password.
    if (urlText.empty()) return fail("VORCLOUD_URL", "url", NotSet("VORCLOUD_URL", "url", confPath));
    if (!ParseServiceUrl(urlText, &loaded.url)) {
        return fail("VORCLOUD_URL", "url",
                    "not an http or https URL of a host, an optional port and path, without user, query or fragment");
    }
    // A control character in the key would let it break out of its header line.
    if (HasControl(loaded.apiKey)) return fail("VORCLOUD_APIKEY", "apikey", "holds a control character");
    if (HasControl(loaded.caFile)) return fail("VORCLOUD_CAFILE", "cafile", "holds a control character");
    // Rates and worker counts are no secrets: the text is shown, control characters escaped by
    // the record writer.
    if (!rate.empty() && !ParseRate(rate, &loaded.rate)) {
        return fail("VORCLOUD_RATE", "rate", "'" + rate + "' is not a positive decimal number of look-ups a minute");
    }
    if (!threads.empty() && !ParseThreads(threads, &loaded.threads)) {
        return fail("VORCLOUD_THREADS", "threads",
                    "'" + threads + "' is not a whole number from 1 to " + std::to_string(kMaxThreads));
    }
    for (auto& entry : file) Wipe(entry.second);
    *settings = loaded;
    return true;
}

std::string DefaultConfigPath() {
    std::string folder = VorConfig::LibraryFolder(reinterpret_cast<const void*>(&DefaultConfigPath));
    // The file name is appended as it is, so the folder has to end in a separator. An empty path
    // makes LoadSettings skip the file.
    return folder.empty() ? folder : folder + "VorCloudScan.conf";
}

}  // namespace VorCloud
