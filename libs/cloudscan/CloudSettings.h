// Where the cloud library finds its verdict service and how it asks it: the base URL, the API
// key, the look-up rate and the workers of a list, from the environment (VORCLOUD_URL,
// VORCLOUD_APIKEY, VORCLOUD_CAFILE, VORCLOUD_RATE, VORCLOUD_THREADS) or else from
// VorCloudScan.conf beside the library ("key = value" lines: url, apikey, cafile, rate, threads).
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "ConfigText.h"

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
    // Look-ups a minute for the whole process; 0: as fast as the service answers.
    double rate = 0;
    // Look-ups in flight at once during a list scan, each worker with its own connection.
    unsigned threads = 4;
    // One look-up, its retries included, from its first request; and a list scan, to which
    // the time its look-ups need at the rate is added.
    std::chrono::milliseconds lookupTime{std::chrono::seconds(30)};
    std::chrono::milliseconds listTime{std::chrono::minutes(10)};
    // The wait for an answer on one connection before the request is sent again on another.
    std::chrono::milliseconds readTime{std::chrono::seconds(10)};

    Settings() = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
    ~Settings();  // wipes the key
};

// Parses an http or https URL with an optional port and path prefix. Userinfo, a query or a
// fragment are refused: the key must go only where the user pointed, in the header. The host is
// a name or IPv4 address of letters, digits, '-', '_' and '.', or an IPv6 address in brackets.
bool ParseServiceUrl(const std::string& text, ServiceUrl* url);

using VorConfig::ParseConfig;

// A rate: a positive decimal number ("4", "0.5").
bool ParseRate(const std::string& text, double* rate);
// A number of workers: a whole number from 1 to kMaxThreads.
bool ParseThreads(const std::string& text, unsigned* threads);
constexpr unsigned kMaxThreads = 64;

// Resolves the settings: each value from its environment variable when that is set and not
// empty, else from the configuration file at confPath (which may be missing). False without a
// usable URL, with a rate or a number of workers that is not a positive number, or with a key
// or CA path holding control characters.
// On false, failure (when given) names the setting and where it came from, and says what is
// wrong with it; it never holds the key.
struct SettingsFailure {
    std::string operation;  // what failed: reading the settings file, or the settings
    std::string object;     // "rate from VORCLOUD_RATE", "url in /opt/x/VorCloudScan.conf", a path
    std::string cause;
};
bool LoadSettings(const std::string& confPath, Settings* settings, SettingsFailure* failure = nullptr);

// The configuration file beside this library.
std::string DefaultConfigPath();

}  // namespace VorCloud
