// Look-ups at the hash-verdict service: GET {url}/api/v3/files/{sha1}, the key in the x-apikey
// header only. A client keeps its connection open from one look-up to the next; every look-up
// has one deadline for connect, TLS, headers and body together, and answers of 429 and 503 are
// retried after the wait the service asks for, within that deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CloudSettings.h"
#include "FileReport.h"

namespace httplib {
class Client;
}

namespace VorCloud {

using Clock = std::chrono::steady_clock;

// The lower-case form of a 40-digit hexadecimal SHA-1 text; false for anything else, so that
// no other text ever becomes part of the request path.
bool NormalizeSha1(const std::string& text, std::string* sha1);

// True when the API key may be sent to the service: over HTTPS, or over HTTP to this machine.
bool KeyMayTravel(const ServiceUrl& url);

// The wait a Retry-After value asks for: delay-seconds or an HTTP date (compared with now).
bool ParseRetryAfter(const std::string& value, std::chrono::system_clock::time_point now,
                     std::chrono::milliseconds* wait);

// Paces the look-ups of the whole process: at most `rate` a minute when a rate is set, and
// none before a time a service asked all of them to wait for.
class Pacer {
public:
    static Pacer& Process();
    // The time the next request may go out, reserved; false (nothing reserved) when that time
    // is after latest.
    bool Reserve(double perMinute, Clock::time_point latest, Clock::time_point* at);
    void HoldUntil(Clock::time_point until);

private:
    std::mutex m_lock;
    Clock::time_point m_next{};
    Clock::time_point m_hold{};
};

// The socket a client is using, as the deadline watch may shut it down: a duplicate of the
// client's descriptor, owned by the slot and closed only under its lock, so that the watch
// never acts on a number that another thread may have been handed since.
struct SocketSlot {
    SocketSlot() = default;
    SocketSlot(const SocketSlot&) = delete;
    SocketSlot& operator=(const SocketSlot&) = delete;
    ~SocketSlot() { Forget(); }

    // Takes a duplicate of a socket the client has just made, in place of the one before.
    void Adopt(int socket);
    // Gives the duplicate up (the client's connection is gone).
    void Forget();
    // Ends whatever waits on the socket; nothing when there is none.
    void Shutdown();

    std::mutex lock;
    int fd = -1;
};

// Shuts a socket down when its look-up's deadline passes: whatever the client is waiting for
// then (connect, TLS, header or body bytes) fails at once. One thread, started on first use.
class DeadlineWatch {
public:
    DeadlineWatch() = default;
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;
    ~DeadlineWatch();

    uint64_t Arm(SocketSlot* slot, Clock::time_point deadline);
    // True when the deadline had passed and the socket was shut down.
    bool Disarm(uint64_t ticket);

private:
    struct Watched {
        SocketSlot* slot;
        Clock::time_point deadline;
        bool fired;
    };
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, Watched> m_watched;
    uint64_t m_nextTicket = 1;
    Clock::time_point m_wakeAt = Clock::time_point::max();  // when Run looks next, unless woken
    bool m_stop = false;
    std::thread m_thread;
};

// One connection's worth of look-ups; used by one thread at a time.
class VerdictClient {
public:
    VerdictClient(const Settings& settings, DeadlineWatch& watch);
    VerdictClient(const VerdictClient&) = delete;
    VerdictClient& operator=(const VerdictClient&) = delete;
    ~VerdictClient();

    // True with a verdict for 200 (a readable report) and 404 (unknown); false for any other
    // final answer, a transport or certificate error, an oversized answer, or a deadline: the
    // look-up's own, or latest (a list's). On false, cause (when given) says why.
    bool Lookup(const std::string& sha1, Clock::time_point latest, Verdict* verdict, std::string* cause = nullptr);

    // Whether the connection has carried an answer already: a connection that has not may be
    // waiting in the service's queue of connections not yet served.
    bool Served() const { return m_used; }
    // Closes the connection, so that the service can serve another in its place.
    void Disconnect();

private:
    enum class Outcome { kVerdict, kRetry, kReconnect, kFailed, kDeadline };
    Outcome Attempt(const std::string& sha1, Clock::time_point deadline, Verdict* verdict,
                    std::chrono::milliseconds* wait, std::string* cause);
    void Connect();
    void Drop();

    const Settings& m_settings;
    DeadlineWatch& m_watch;
    SocketSlot m_socket;
    std::unique_ptr<httplib::Client> m_client;
    bool m_used = false;  // its connection has carried an answer already
};

// A single look-up with a client and a watch of its own.
bool LookupSha1(const Settings& settings, const std::string& sha1, Verdict* verdict, std::string* cause = nullptr);

// Bounds of one request (the wait for an answer is the settings' readTime).
constexpr int kConnectSeconds = 3;
constexpr int kWriteSeconds = 5;
constexpr size_t kMaxAnswerBytes = 16u << 20;
// Requests of one look-up: answers of 429 and 503, and connections that carried no answer in
// time, are tried again up to this count; and the waits between answers of 429 and 503 when
// the service does not say how long.
constexpr int kMaxAttempts = 4;
constexpr int kBackoffSeconds = 1;

}  // namespace VorCloud
