// Where the cloud library finds its verdict service: the base URL and the API key, from the
// environment (VORCLOUD_URL, VORCLOUD_APIKEY, VORCLOUD_CAFILE) or else from VorCloudScan.conf
// beside the library ("key = value" lines: url, apikey, cafile).
#pragma once

#include <map>
#include <string>

namespace VorCloud {

struct ServiceUrl {
    std::string scheme;      // "http" or "https"
    std::string host;        // a name, an IPv4 address or an IPv6 address without brackets
    int port = 0;
    std::string pathPrefix;  // empty, or starting with '/' and without a final '/'

    // "scheme://host:port", as the HTTP client takes it.
    std::string Origin() const;
};

struct Settings {
    ServiceUrl url;
    // Sent only as the x-apikey header; never logged, printed or kept anywhere else.
    std::string apiKey;
    // A CA bundle that replaces the system's store for HTTPS (a private service); empty: the system's.
    std::string caFile;

    Settings() = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
    ~Settings();  // wipes the key
};

// Parses an http or https URL with an optional port and path prefix. Userinfo, a query or a
// fragment are refused: the key must go only where the user pointed, in the header.
bool ParseServiceUrl(const std::string& text, ServiceUrl* url);

// Parses "key = value" lines ('#' starts a comment line); later keys win.
std::map<std::string, std::string> ParseConfig(const std::string& text);

// Resolves the settings: each value from its environment variable when that is set and not
// empty, else from the configuration file at confPath (which may be missing). False without a
// usable URL, or with a key or CA path holding control characters.
bool LoadSettings(const std::string& confPath, Settings* settings);

// The configuration file beside this library.
std::string DefaultConfigPath();

}  // namespace VorCloud
