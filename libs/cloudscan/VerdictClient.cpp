#include "VerdictClient.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <chrono>

namespace VorCloud {

bool NormalizeSha1(const std::string& text, std::string* sha1) {
    if (text.size() != 40) return false;
    std::string lower;
    for (char c : text) {
        if (c >= '0' && c <= '9') lower += c;
        else if (c >= 'a' && c <= 'f') lower += c;
        else if (c >= 'A' && c <= 'F') lower += static_cast<char>(c - 'A' + 'a');
        else return false;
    }
    *sha1 = lower;
    return true;
}

// Whether the key may travel to this service: over HTTPS, or to this machine itself. Over plain
// HTTP to another host anyone on the way could read it.
bool KeyMayTravel(const ServiceUrl& url) {
    if (url.scheme == "https") return true;
    const std::string& host = url.host;
    if (host == "localhost" || host == "::1") return true;
    // A loopback address, not a name that merely starts like one ("127.example.org").
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool LookupSha1(const Settings& settings, const std::string& sha1, Verdict* verdict) {
    httplib::Client client(settings.url.Origin());
    if (!client.is_valid()) return false;
    client.set_connection_timeout(kConnectSeconds, 0);
    client.set_read_timeout(kReadSeconds, 0);
    client.set_write_timeout(kWriteSeconds, 0);
    client.set_follow_location(false);  // a redirect must not carry the key elsewhere
    client.set_keep_alive(false);
    if (settings.url.scheme == "https") {
        client.enable_server_certificate_verification(true);
        if (!settings.caFile.empty()) client.set_ca_cert_path(settings.caFile.c_str());
    }
    httplib::Headers headers = {{"Accept", "application/json"}};
    if (!settings.apiKey.empty() && KeyMayTravel(settings.url)) headers.emplace("x-apikey", settings.apiKey);

    std::string body;
    bool oversized = false;
    // The read timeout bounds each wait; this bounds a service that trickles its answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
    httplib::Result answer = client.Get(settings.url.pathPrefix + "/api/v3/files/" + sha1, headers,
                                        [&](const char* data, size_t length) {
                                            if (body.size() + length > kMaxAnswerBytes ||
                                                std::chrono::steady_clock::now() > deadline) {
                                                oversized = true;
                                                return false;
                                            }
                                            body.append(data, length);
                                            return true;
                                        });
    if (!answer || oversized) return false;
    if (answer->status == 404) {
        *verdict = UnknownVerdict();
        return true;
    }
    if (answer->status != 200) return false;
    return ParseFileReport(body, verdict);
}

}  // namespace VorCloud
