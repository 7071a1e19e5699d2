#include "VerdictClient.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
            watched.slot->Shutdown();
        }
        m_wakeAt = next;
        if (next == Clock::time_point::max()) {
            m_changed.wait(guard);
        } else {
            m_changed.wait_until(guard, next);
        }
    }
}

void SocketSlot::Adopt(int socket) {
    std::lock_guard<std::mutex> guard(lock);
    if (fd >= 0) close(fd);
    fd = fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

void SocketSlot::Forget() {
    std::lock_guard<std::mutex> guard(lock);
    if (fd >= 0) close(fd);
    fd = -1;
}

void SocketSlot::Shutdown() {
    std::lock_guard<std::mutex> guard(lock);
    // Acts on the socket itself, so the client's own descriptor sees it as well.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

namespace {

// A write into a connection the peer has closed raises SIGPIPE in the writing thread, and
// OpenSSL writes with plain write(2), without MSG_NOSIGNAL. While this lives, SIGPIPE is
// blocked in this thread; one raised meanwhile is taken off with sigtimedwait before the old
// mask comes back, so the write fails with EPIPE and the process's disposition of SIGPIPE is
// never touched. A SIGPIPE that was pending before is someone else's and is left alone.
class SigpipeShield {
public:
    SigpipeShield() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        m_hadPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        m_active = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~SigpipeShield() {
        if (!m_active) return;
        const int saved = errno;
        sigset_t pending;
        if (!m_hadPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
        errno = saved;
    }
    SigpipeShield(const SigpipeShield&) = delete;
    SigpipeShield& operator=(const SigpipeShield&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_hadPending = false;
    bool m_active = false;
};

}  // namespace

VerdictClient::VerdictClient(const Settings& settings, DeadlineWatch& watch) : m_settings(settings), m_watch(watch) {}

VerdictClient::~VerdictClient() {
    SigpipeShield shield;  // a TLS connection says goodbye with a write
    Drop();
}

void VerdictClient::Drop() {
    m_client.reset();
    m_socket.Forget();
    m_used = false;
}

void VerdictClient::Disconnect() {
    SigpipeShield shield;
    Drop();
}

void VerdictClient::Connect() {
    m_client = std::make_unique<httplib::Client>(m_settings.url.Origin());
    m_client->set_write_timeout(kWriteSeconds, 0);
    m_client->set_follow_location(false);  // a redirect must not carry the key elsewhere
    m_client->set_keep_alive(true);
    m_client->set_tcp_nodelay(true);
    // Each socket the client makes is taken over by the slot as a duplicate, for the watch.
    m_client->set_socket_options([this](socket_t fd) { m_socket.Adopt(fd); });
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

namespace {

// A duration as a reader says it: "30 s", "0.3 s".
std::string Seconds(Clock::duration duration) {
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char tenths[8];
        std::snprintf(tenths, sizeof tenths, ".%lld", (ms % 1000) / 100);
        text += tenths;
    }
    return text + " s";
}

// Why a connection to host and port cannot be had. The HTTP client says only that it failed (its
// connect runs without blocking and keeps the socket's error to itself), so one more connect,
// bounded, finds the system's words: "Connection refused", a name that does not resolve, or
// no answer.
std::string ConnectCause(const ServiceUrl& url) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int resolved = getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found);
    if (resolved != 0) return std::string("cannot resolve the host: ") + gai_strerror(resolved);
    std::string cause = "no answer";
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    if (fd >= 0) {
        int error = connect(fd, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd ready{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            error = poll(&ready, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : ETIMEDOUT;
        }
        cause = error == 0 ? std::string("connection failed, and worked when tried again") : std::strerror(error);
        close(fd);
    }
    freeaddrinfo(found);
    return cause;
}

// "HTTP 401 WrongCredentialsError: Wrong API key": the status with the service's own error
// code and message, when its answer carries them (cut short: they are the service's text).
std::string StatusCause(int status, const std::string& body) {
    std::string cause = "HTTP " + std::to_string(status);
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    if (document.HasParseError() || !document.IsObject()) return cause;
    auto error = document.FindMember("error");
    if (error == document.MemberEnd() || !error->value.IsObject()) return cause;
    auto text = [&](const char* name) {
        auto it = error->value.FindMember(name);
        if (it == error->value.MemberEnd() || !it->value.IsString()) return std::string();
        return std::string(it->value.GetString(), std::min<size_t>(it->value.GetStringLength(), 200));
    };
    std::string code = text("code"), message = text("message");
    if (!code.empty()) cause += " " + code;
    if (!message.empty()) cause += (code.empty() ? " " : ": ") + message;
    return cause;
}

}  // namespace

VerdictClient::Outcome VerdictClient::Attempt(const std::string& sha1, Clock::time_point deadline, Verdict* verdict,
                                              std::chrono::milliseconds* wait, std::string* cause) {
    // Around the request only, not the waits between requests: a SIGPIPE sent to the process
    // meanwhile is not ours to take.
    SigpipeShield shield;
    if (!m_client) Connect();
    if (!m_client->is_valid()) {
        *cause = "cannot set up the HTTP client";
        return Outcome::kFailed;
    }
    const Clock::time_point sent = Clock::now();
    Clock::duration left = deadline - sent;
    if (left <= Clock::duration::zero()) return Outcome::kDeadline;
    m_client->set_connection_timeout(Bound(kConnectSeconds, left));
    // The last wait that the deadline leaves: its end is the deadline's.
    const bool lastWait = left <= m_settings.readTime;
    const auto readBound = std::min<Clock::duration>(m_settings.readTime, left);
    m_client->set_read_timeout(std::max(std::chrono::duration_cast<std::chrono::microseconds>(readBound),
                                        std::chrono::microseconds(1000)));

    httplib::Headers headers = {{"Accept", "application/json"}};
    if (!m_settings.apiKey.empty() && KeyMayTravel(m_settings.url)) headers.emplace("x-apikey", m_settings.apiKey);
    std::string body;
    bool oversized = false;
    uint64_t ticket = m_watch.Arm(&m_socket, deadline);
    errno = 0;
    httplib::Result answer = [&] {
        try {
            return m_client->Get(m_settings.url.pathPrefix + "/api/v3/files/" + sha1, headers,
                                 [&](const char* data, size_t length) {
                                     if (body.size() + length > kMaxAnswerBytes) {
                                         oversized = true;
                                         return false;
                                     }
                                     body.append(data, length);
                                     return true;
                                 });
        } catch (...) {
            // Out of memory within the request: the watch lets go of the slot, which may be gone
            // before the deadline, and the connection, left in the middle of an answer, goes.
            m_watch.Disarm(ticket);
            Drop();
            throw;
        }
    }();
    const int error = errno;
    bool expired = m_watch.Disarm(ticket);
    const bool reused = m_used;
    if (expired || !answer || oversized) {
        const httplib::Error kind = answer.error();
        long verifyResult = m_client->get_openssl_verify_result();
        Drop();  // its connection is in no state to be used again
        if (expired) return Outcome::kDeadline;
        if (oversized) {
            *cause = "answer larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB";
            return Outcome::kFailed;
        }
        switch (kind) {
            case httplib::Error::Read:
                // Nothing came back in time, or the connection was closed under the request:
                // a kept one the service closed just as it went out, or a new one waiting in
                // the queue of a service that serves others first. Once more on a new one.
                // The client's wait is counted in whole milliseconds and may end a little early.
                if (Clock::now() - sent + std::chrono::milliseconds(50) < readBound) {
                    *cause = "connection closed before the answer";
                    return Outcome::kReconnect;
                }
                if (lastWait) return Outcome::kDeadline;
                *cause = "no answer within " + Seconds(readBound);
                return Outcome::kReconnect;
            case httplib::Error::Write:
                *cause = "cannot send the request: " + std::string(error != 0 ? std::strerror(error) : "connection closed");
                return reused ? Outcome::kReconnect : Outcome::kFailed;
            case httplib::Error::Connection:
                *cause = "cannot connect: " + ConnectCause(m_settings.url);
                return Outcome::kFailed;
            case httplib::Error::ConnectionTimeout:
                *cause = "cannot connect: no answer within " + std::to_string(kConnectSeconds) + " s";
                return Outcome::kFailed;
            case httplib::Error::SSLServerVerification:
                *cause = std::string("TLS: certificate verify failed: ") + X509_verify_cert_error_string(verifyResult);
                return Outcome::kFailed;
            case httplib::Error::SSLLoadingCerts:
                *cause = "TLS: cannot load the CA certificates";
                return Outcome::kFailed;
            case httplib::Error::SSLConnection:
                *cause = "TLS: handshake failed";
                return reused ? Outcome::kReconnect : Outcome::kFailed;
            default:
                *cause = httplib::to_string(kind);
                return reused ? Outcome::kReconnect : Outcome::kFailed;
        }
    }
    if (!m_client->is_socket_open()) m_socket.Forget();  // the client closed it (the service said so)
    m_used = true;
    if (answer->status == 404) {
        *verdict = UnknownVerdict();
        return Outcome::kVerdict;
    }
    if (answer->status == 429 || answer->status == 503) {
        if (!ParseRetryAfter(answer->get_header_value("Retry-After"), std::chrono::system_clock::now(), wait)) {
            *wait = std::chrono::milliseconds(-1);
        }
        *cause = StatusCause(answer->status, body);
        return Outcome::kRetry;
    }
    if (answer->status != 200) {
        *cause = StatusCause(answer->status, body);
        if (answer->status == 401 || answer->status == 403) {
            if (m_settings.apiKey.empty()) *cause += "; no API key is set (VORCLOUD_APIKEY, or apikey in VorCloudScan.conf)";
            else if (!KeyMayTravel(m_settings.url)) *cause += "; the API key is not sent over plain HTTP to another host";
        }
        return Outcome::kFailed;
    }
    return ParseFileReport(body, sha1, verdict, cause) ? Outcome::kVerdict : Outcome::kFailed;
}

bool VerdictClient::Lookup(const std::string& sha1, Clock::time_point latest, Verdict* verdict, std::string* cause) {
    std::string why;
    std::string& reason = cause != nullptr ? *cause : why;
    reason.clear();
    Pacer& pacer = Pacer::Process();
    Clock::time_point at;
    const std::string listDeadline = "the list's deadline passed before the look-up's turn";
    if (!pacer.Reserve(m_settings.rate, latest, &at)) {
        reason = listDeadline;
        return false;
    }
    std::this_thread::sleep_until(at);
    // The look-up's deadline counts from its first request, retries and their waits included.
    const Clock::time_point own = Clock::now() + m_settings.lookupTime;
    const Clock::time_point deadline = std::min(latest, own);
    auto passed = [&] {
        reason = own <= latest ? "deadline of " + Seconds(m_settings.lookupTime) + " passed"
                               : std::string("the list's deadline passed");
        return false;
    };
    for (int attempt = 1;; ++attempt) {
        std::chrono::milliseconds wait{-1};
        std::string last;
        Outcome outcome = Attempt(sha1, deadline, verdict, &wait, &last);
        if (outcome == Outcome::kVerdict) {
            reason.clear();
            return true;
        }
        if (outcome == Outcome::kDeadline || Clock::now() >= deadline) return passed();
        reason = last;
        if (outcome == Outcome::kFailed) return false;
        if (attempt >= kMaxAttempts) {
            reason += ", after " + std::to_string(attempt) + " requests";
            return false;
        }
        if (outcome == Outcome::kReconnect) continue;
        // Without a wait of the service's own: one second, then two, then four.
        if (wait.count() < 0) wait = std::chrono::seconds(kBackoffSeconds << (attempt - 1));
        Clock::time_point retryAt = Clock::now() + wait;
        if (retryAt >= deadline) {
            reason += ", and the wait it asks for ends after the deadline";
            return false;
        }
        pacer.HoldUntil(retryAt);  // the quota is the whole process's: everyone waits
        if (!pacer.Reserve(m_settings.rate, deadline, &at)) return passed();
        std::this_thread::sleep_until(at);
    }
}

bool LookupSha1(const Settings& settings, const std::string& sha1, Verdict* verdict, std::string* cause) {
    DeadlineWatch watch;
    VerdictClient client(settings, watch);
    return client.Lookup(sha1, Clock::time_point::max(), verdict, cause);
}

}  // namespace VorCloud
