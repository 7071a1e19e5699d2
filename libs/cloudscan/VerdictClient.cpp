#include "VerdictClient.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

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

bool ParseRetryAfter(const std::string& value, std::chrono::system_clock::time_point now,
                     std::chrono::milliseconds* wait) {
    if (value.empty()) return false;
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        // Anything beyond a day is as good as a day: no deadline reaches that far.
        long long seconds = value.size() > 6 ? 86400 : std::min(std::atoll(value.c_str()), 86400LL);
        *wait = std::chrono::seconds(seconds);
        return true;
    }
    std::tm parts{};
    const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (end == nullptr || *end != '\0') return false;
    auto at = std::chrono::system_clock::from_time_t(timegm(&parts));
    *wait = at > now ? std::chrono::duration_cast<std::chrono::milliseconds>(at - now) : std::chrono::milliseconds(0);
    return true;
}

Pacer& Pacer::Process() {
    static Pacer pacer;
    return pacer;
}

bool Pacer::Reserve(double perMinute, Clock::time_point latest, Clock::time_point* at) {
    std::lock_guard<std::mutex> guard(m_lock);
    Clock::time_point slot = std::max(Clock::now(), m_hold);
    if (perMinute > 0) slot = std::max(slot, m_next);
    if (slot > latest) return false;
    if (perMinute > 0) {
        m_next = slot + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(60.0 / perMinute));
    }
    *at = slot;
    return true;
}

void Pacer::HoldUntil(Clock::time_point until) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hold = std::max(m_hold, until);
}

DeadlineWatch::~DeadlineWatch() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

uint64_t DeadlineWatch::Arm(SocketSlot* slot, Clock::time_point deadline) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    uint64_t ticket = m_nextTicket++;
    m_watched[ticket] = Watched{slot, deadline, false};
    // A deadline no earlier than the one the watch waits for is seen when it wakes anyway.
    if (deadline < m_wakeAt) m_changed.notify_all();
    return ticket;
}

bool DeadlineWatch::Disarm(uint64_t ticket) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_watched.find(ticket);
    if (it == m_watched.end()) return false;
    bool fired = it->second.fired;
    m_watched.erase(it);
    return fired;
}

void DeadlineWatch::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
        Clock::time_point next = Clock::time_point::max();
        Clock::time_point now = Clock::now();
        for (auto& entry : m_watched) {
            Watched& watched = entry.second;
            if (watched.fired) continue;
            if (watched.deadline > now) {
                next = std::min(next, watched.deadline);
                continue;
            }
            watched.fired = true;
            std::lock_guard<std::mutex> socketGuard(watched.slot->lock);
            // Only the socket the client made: a number closed and handed out again since
            // belongs to another inode.
            struct stat info {};
            if (watched.slot->fd >= 0 && fstat(watched.slot->fd, &info) == 0 &&
                static_cast<uint64_t>(info.st_ino) == watched.slot->inode) {
                shutdown(watched.slot->fd, SHUT_RDWR);
            }
        }
        m_wakeAt = next;
        if (next == Clock::time_point::max()) {
            m_changed.wait(guard);
        } else {
            m_changed.wait_until(guard, next);
        }
    }
}

VerdictClient::VerdictClient(const Settings& settings, DeadlineWatch& watch) : m_settings(settings), m_watch(watch) {}

VerdictClient::~VerdictClient() = default;

void VerdictClient::Connect() {
    m_client = std::make_unique<httplib::Client>(m_settings.url.Origin());
    m_client->set_write_timeout(kWriteSeconds, 0);
    m_client->set_follow_location(false);  // a redirect must not carry the key elsewhere
    m_client->set_keep_alive(true);
    m_client->set_tcp_nodelay(true);
    // Each socket the client makes is noted, for the deadline watch.
    m_client->set_socket_options([this](socket_t fd) {
        struct stat info {};
        std::lock_guard<std::mutex> guard(m_socket.lock);
        m_socket.fd = fd;
        m_socket.inode = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
    });
    if (m_settings.url.scheme == "https") {
        m_client->enable_server_certificate_verification(true);
        if (!m_settings.caFile.empty()) m_client->set_ca_cert_path(m_settings.caFile.c_str());
    }
}

namespace {

// The bound of one wait: the usual one, or what is left of the deadline; 1 ms at least.
std::chrono::microseconds Bound(int seconds, Clock::duration left) {
    auto bound = std::chrono::duration_cast<std::chrono::microseconds>(std::min<Clock::duration>(std::chrono::seconds(seconds), left));
    return std::max(bound, std::chrono::microseconds(1000));
}

}  // namespace

VerdictClient::Outcome VerdictClient::Attempt(const std::string& sha1, Clock::time_point deadline, Verdict* verdict,
                                              std::chrono::milliseconds* wait) {
    if (!m_client) Connect();
    if (!m_client->is_valid()) return Outcome::kFailed;
    Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return Outcome::kFailed;
    m_client->set_connection_timeout(Bound(kConnectSeconds, left));
    m_client->set_read_timeout(Bound(kReadSeconds, left));

    httplib::Headers headers = {{"Accept", "application/json"}};
    if (!m_settings.apiKey.empty() && KeyMayTravel(m_settings.url)) headers.emplace("x-apikey", m_settings.apiKey);
    std::string body;
    bool oversized = false;
    uint64_t ticket = m_watch.Arm(&m_socket, deadline);
    httplib::Result answer = m_client->Get(m_settings.url.pathPrefix + "/api/v3/files/" + sha1, headers,
                                           [&](const char* data, size_t length) {
                                               if (body.size() + length > kMaxAnswerBytes) {
                                                   oversized = true;
                                                   return false;
                                               }
                                               body.append(data, length);
                                               return true;
                                           });
    bool expired = m_watch.Disarm(ticket);
    const bool reused = m_used;
    if (expired || !answer || oversized) {
        m_client.reset();  // its connection is in no state to be used again
        m_used = false;
        // A kept connection the service closed just as the request went out: once more on a
        // new one.
        return reused && !expired && !oversized ? Outcome::kReconnect : Outcome::kFailed;
    }
    m_used = true;
    if (answer->status == 404) {
        *verdict = UnknownVerdict();
        return Outcome::kVerdict;
    }
    if (answer->status == 429 || answer->status == 503) {
        if (!ParseRetryAfter(answer->get_header_value("Retry-After"), std::chrono::system_clock::now(), wait)) {
            *wait = std::chrono::milliseconds(-1);
        }
        return Outcome::kRetry;
    }
    if (answer->status != 200) return Outcome::kFailed;
    return ParseFileReport(body, verdict) ? Outcome::kVerdict : Outcome::kFailed;
}

bool VerdictClient::Lookup(const std::string& sha1, Clock::time_point latest, Verdict* verdict) {
    Pacer& pacer = Pacer::Process();
    Clock::time_point at;
    if (!pacer.Reserve(m_settings.rate, latest, &at)) return false;
    std::this_thread::sleep_until(at);
    // The look-up's deadline counts from its first request, retries and their waits included.
    const Clock::time_point deadline = std::min(latest, Clock::now() + m_settings.lookupTime);
    for (int attempt = 1;; ++attempt) {
        std::chrono::milliseconds wait{-1};
        Outcome outcome = Attempt(sha1, deadline, verdict, &wait);
        if (outcome == Outcome::kVerdict || outcome == Outcome::kFailed) return outcome == Outcome::kVerdict;
        if (attempt >= kMaxAttempts) return false;
        if (outcome == Outcome::kReconnect) continue;
        // Without a wait of the service's own: one second, then two, then four.
        if (wait.count() < 0) wait = std::chrono::seconds(kBackoffSeconds << (attempt - 1));
        Clock::time_point retryAt = Clock::now() + wait;
        if (retryAt >= deadline) return false;
        pacer.HoldUntil(retryAt);  // the quota is the whole process's: everyone waits
        if (!pacer.Reserve(m_settings.rate, deadline, &at)) return false;
        std::this_thread::sleep_until(at);
    }
}

bool LookupSha1(const Settings& settings, const std::string& sha1, Verdict* verdict) {
    DeadlineWatch watch;
    VerdictClient client(settings, watch);
    return client.Lookup(sha1, Clock::time_point::max(), verdict);
}

}  // namespace VorCloud
