// verdict-service: a small hash-verdict service for the tests and the demo. It answers the
// file-report request of the VirusTotal v3 API (GET /api/v3/files/{sha1}) from a verdict
// file, on 127.0.0.1 only.
//
//   verdict-service --verdicts FILE [--port N] [--apikey KEY] [--delay-ms N]
//                   [--request-log FILE] [--cert FILE --key FILE]
//                   [--counts string|float|negative|missing] [--quota N/MS] [--busy N]
//                   [--retry-after SECONDS] [--busy-status 503|429] [--trickle-ms N]
//                   [--connections N]
//
// Verdict lines: "sha1,level,name,class" ('#' starts a comment); level 3 malicious, 2
// suspicious, 1 clean, 0 (or a hash not listed) unknown: 404. The file is read again whenever
// it changes. With --apikey a request without that x-apikey header gets 401. Port 0 picks a
// free port; the port is printed as "listening on 127.0.0.1:PORT". SIGTERM or SIGINT stops it.
//
// For the tests of what a client does with a difficult service: --counts writes the analysis
// counts of every report in a wrong form (as texts, as fractions, negative, or leaves them
// out); --quota answers 429 to a request beyond N requests within any MS milliseconds, with
// the Retry-After (whole seconds) after which one is free again; --busy answers 503 to the
// first N requests, with Retry-After --retry-after (1 by default), or 429 with --busy-status
// 429 (a quota that never frees); --trickle-ms answers every
// request with a header of which it writes one byte every N milliseconds, for a minute;
// --connections serves that many connections at once (one thread each) and leaves the others
// waiting, accepted, until a served one closes.
//
// The request log has one line a request: "sha1 status in-flight N key K port P"; P is the
// client's port, so the distinct ports are the connections. Connections are kept open for any
// number of requests.
#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Entry {
    int level = 0;
    std::string name;
    std::string category;
};

// The engines of a report: a malicious verdict names this many of them.
const char* const kEngines[] = {"Alpha", "Bravo", "Charlie", "Delta"};
constexpr int kMaliciousEngines = 3;

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class VerdictFile {
public:
    explicit VerdictFile(std::string path) : m_path(std::move(path)) {}

    // The entry of sha1, the file read again first when it changed.
    bool Find(const std::string& sha1, Entry* entry) {
        std::lock_guard<std::mutex> guard(m_lock);
        Reload();
        auto it = m_entries.find(Lower(sha1));
        if (it == m_entries.end() || it->second.level <= 0) return false;
        *entry = it->second;
        return true;
    }

private:
    void Reload() {
        struct stat info {};
        std::string stamp;
        if (stat(m_path.c_str(), &info) == 0) {
            stamp = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                    std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        }
        if (stamp == m_stamp) return;
        m_stamp = stamp;
        m_entries.clear();
        std::ifstream in(m_path);
        std::string line;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (line.empty() || line[0] == '#') continue;
            std::string fields[4];
            std::istringstream parts(line);
            for (std::string& field : fields) std::getline(parts, field, ',');
            Entry entry;
            entry.level = std::atoi(Trim(fields[1]).c_str());
            entry.name = Trim(fields[2]);
            entry.category = Trim(fields[3]);
            m_entries[Lower(Trim(fields[0]))] = entry;
        }
    }

    std::string m_path;
    std::string m_stamp;
    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
};

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string ErrorJson(const char* code, const char* message) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("error");
    w.StartObject();
    w.Key("code");
    w.String(code);
    w.Key("message");
    w.String(message);
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

// How the analysis counts of a report are written.
enum class Counts { kRight, kString, kFloat, kNegative, kMissing };

void WriteCount(Writer& w, Counts counts, const char* key, int value) {
    if (counts == Counts::kMissing && std::strcmp(key, "harmless") == 0) return;
    w.Key(key);
    switch (counts) {
        case Counts::kString: w.String(std::to_string(value).c_str()); break;
        case Counts::kFloat: w.Double(value + 0.0); break;
        case Counts::kNegative: w.Int(std::strcmp(key, "malicious") == 0 ? -1 : value); break;
        default: w.Int(value); break;
    }
}

// The report of a listed file, in the shape of the v3 API's file object.
std::string ReportJson(const std::string& sha1, const Entry& entry, Counts counts) {
    int malicious = entry.level >= 3 ? kMaliciousEngines : 0;
    int suspicious = entry.level == 2 ? 1 : 0;
    int engines = static_cast<int>(sizeof kEngines / sizeof kEngines[0]);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("data");
    w.StartObject();
    w.Key("id");
    w.String(sha1.c_str());
    w.Key("type");
    w.String("file");
    w.Key("attributes");
    w.StartObject();
    w.Key("sha1");
    w.String(sha1.c_str());
    w.Key("last_analysis_stats");
    w.StartObject();
    WriteCount(w, counts, "malicious", malicious);
    WriteCount(w, counts, "suspicious", suspicious);
    WriteCount(w, counts, "undetected", engines - malicious - suspicious);
    WriteCount(w, counts, "harmless", 0);
    w.EndObject();
    w.Key("last_analysis_results");
    w.StartObject();
    for (int i = 0; i < engines; ++i) {
        const char* category = i < malicious ? "malicious" : (i == 0 && suspicious) ? "suspicious" : "undetected";
        w.Key(kEngines[i]);
        w.StartObject();
        w.Key("category");
        w.String(category);
        w.Key("engine_name");
        w.String(kEngines[i]);
        w.Key("result");
        if (i < malicious || (i == 0 && suspicious)) {
            w.String(entry.name.c_str());
        } else {
            w.Null();
        }
        w.EndObject();
    }
    w.EndObject();
    if (entry.level >= 2 && (!entry.name.empty() || !entry.category.empty())) {
        w.Key("popular_threat_classification");
        w.StartObject();
        if (!entry.name.empty()) {
            w.Key("suggested_threat_label");
            w.String(entry.name.c_str());
        }
        if (!entry.category.empty()) {
            w.Key("popular_threat_category");
            w.StartArray();
            w.StartObject();
            w.Key("count");
            w.Int(malicious + suspicious);
            w.Key("value");
            w.String(entry.category.c_str());
            w.EndObject();
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

// The HTTP server listens with a backlog of 5, and connections beyond it have their first SYN
// dropped and sent again by TCP a second later: a client that opens many connections at once
// would measure that. A real service's backlog is in the hundreds, so the listening socket on
// port is given one of that size (listen(2) again on a listening socket only changes it).
void WidenBacklog(int port) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return;
    while (dirent* entry = readdir(fds)) {
        int fd = std::atoi(entry->d_name);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        int listening = 0;
        socklen_t flagSize = sizeof listening;
        if (fd <= 2 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) != 0 ||
            !listening) {
            continue;
        }
        listen(fd, 512);
    }
    closedir(fds);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: verdict-service --verdicts FILE [--port N] [--apikey KEY] [--delay-ms N]\n"
                 "                       [--request-log FILE] [--cert FILE --key FILE]\n"
                 "                       [--counts string|float|negative|missing] [--quota N/MS] [--busy N]\n"
                 "                       [--retry-after SECONDS] [--busy-status 503|429] [--trickle-ms N]\n"
                 "                       [--connections N]\n");
    return 2;
}

// At most a number of requests within a sliding window; the wait until the next one is free.
class Quota {
public:
    Quota(int count, int windowMs) : m_count(count), m_window(std::chrono::milliseconds(windowMs)) {}
    // True when the request may be answered; else the whole seconds until one may.
    bool Admit(int* retryAfter) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto now = std::chrono::steady_clock::now();
        while (!m_times.empty() && now - m_times.front() >= m_window) m_times.pop_front();
        if (m_count <= 0 || static_cast<int>(m_times.size()) < m_count) {
            m_times.push_back(now);
            return true;
        }
        auto free = m_times.front() + m_window - now;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(free).count();
        *retryAfter = static_cast<int>((ms + 999) / 1000);
        return false;
    }

private:
    int m_count;
    std::chrono::steady_clock::duration m_window;
    std::mutex m_lock;
    std::deque<std::chrono::steady_clock::time_point> m_times;
};

class RequestLog {
public:
    explicit RequestLog(std::string path) : m_path(std::move(path)) {}
    // The key itself is never written: only whether it matched.
    void Write(const std::string& sha1, int status, int inFlight, const char* key, int port) {
        if (m_path.empty()) return;
        std::lock_guard<std::mutex> guard(m_lock);
        std::ofstream(m_path, std::ios::app) << Lower(sha1) << " " << status << " in-flight " << inFlight << " key "
                                             << key << " port " << port << "\n";
    }

private:
    std::string m_path;
    std::mutex m_lock;
};

// Answers every request with a header that never seems to end: one byte every interval, for a
// minute, on plain sockets (the HTTP server writes its headers at once).
int TrickleServer(int port, int intervalMs, RequestLog& log, const sigset_t& stopSignals) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::fprintf(stderr, "verdict-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    std::thread([listener, intervalMs, &log] {
        for (;;) {
            sockaddr_in peer{};
            socklen_t peerSize = sizeof peer;
            int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int peerPort = ntohs(peer.sin_port);
            std::thread([fd, peerPort, intervalMs, &log] {
                std::string request;
                char chunk[1024];
                while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                    ssize_t got = read(fd, chunk, sizeof chunk);
                    if (got <= 0) break;
                    request.append(chunk, static_cast<size_t>(got));
                }
                size_t files = request.find("/api/v3/files/");
                std::string sha1 = files == std::string::npos ? "-" : request.substr(files + 14, 40);
                log.Write(sha1, 200, 1, "none", peerPort);
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: ";
                bool open = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
                auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (open && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
                    open = write(fd, "x", 1) == 1;
                }
                close(fd);
            }).detach();
        }
    }).detach();
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string verdicts, apiKey, requestLog, cert, key, countsText, quotaText;
    int port = 0, delayMs = 0, busy = 0, retryAfter = 1, trickleMs = 0, connections = 0, busyStatus = 503;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--verdicts") verdicts = value;
        else if (arg == "--port") port = std::atoi(value.c_str());
        else if (arg == "--apikey") apiKey = value;
        else if (arg == "--delay-ms") delayMs = std::atoi(value.c_str());
        else if (arg == "--request-log") requestLog = value;
        else if (arg == "--cert") cert = value;
        else if (arg == "--key") key = value;
        else if (arg == "--counts") countsText = value;
        else if (arg == "--quota") quotaText = value;
        else if (arg == "--busy") busy = std::atoi(value.c_str());
        else if (arg == "--retry-after") retryAfter = std::atoi(value.c_str());
        else if (arg == "--trickle-ms") trickleMs = std::atoi(value.c_str());
        else if (arg == "--connections") connections = std::atoi(value.c_str());
        else if (arg == "--busy-status") busyStatus = std::atoi(value.c_str());
        else return Usage();
    }
    if (verdicts.empty() || cert.empty() != key.empty() || (busyStatus != 503 && busyStatus != 429)) return Usage();
    Counts counts = Counts::kRight;
    if (countsText == "string") counts = Counts::kString;
    else if (countsText == "float") counts = Counts::kFloat;
    else if (countsText == "negative") counts = Counts::kNegative;
    else if (countsText == "missing") counts = Counts::kMissing;
    else if (!countsText.empty()) return Usage();
    int quotaCount = 0, quotaMs = 0;
    if (!quotaText.empty() && (std::sscanf(quotaText.c_str(), "%d/%d", &quotaCount, &quotaMs) != 2 || quotaCount <= 0 || quotaMs <= 0)) {
        return Usage();
    }

    // Stop requests arrive on a thread of their own, where stopping the server is safe.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    RequestLog log(requestLog);
    if (trickleMs > 0) return TrickleServer(port, trickleMs, log, stopSignals);

    std::unique_ptr<httplib::Server> server;
    if (cert.empty()) {
        server = std::make_unique<httplib::Server>();
    } else {
        server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    }
    if (!server->is_valid()) {
        std::fprintf(stderr, "verdict-service: cannot set up the server\n");
        return 1;
    }
    // A connection serves as many requests as its client sends, so that a client's connections
    // can be counted.
    server->set_keep_alive_max_count(1 << 30);
    if (connections > 0) {
        server->new_task_queue = [connections] { return new httplib::ThreadPool(static_cast<size_t>(connections)); };
    }
    // Header and body go out in two writes: without this the body of an answer on a kept
    // connection waits for the client's delayed acknowledgement of the header.
    server->set_tcp_nodelay(true);
    VerdictFile file(verdicts);
    Quota quota(quotaCount, quotaMs);
    std::atomic<int> inFlight{0}, busyLeft{busy};

    server->Get(R"(/api/v3/files/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
        int now = ++inFlight;
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::string sha1 = request.matches[1];
        bool keyOk = apiKey.empty() || request.get_header_value("x-apikey") == apiKey;
        Entry entry;
        int wait = 0;
        if (busyLeft.fetch_sub(1) > 0) {
            response.status = busyStatus;
            response.set_header("Retry-After", std::to_string(retryAfter));
            response.set_content(busyStatus == 429 ? ErrorJson("QuotaExceededError", "Quota exceeded")
                                                   : ErrorJson("TransientError", "Busy"),
                                 "application/json");
        } else if (!quota.Admit(&wait)) {
            response.status = 429;
            response.set_header("Retry-After", std::to_string(wait));
            response.set_content(ErrorJson("QuotaExceededError", "Quota exceeded"), "application/json");
        } else if (!keyOk) {
            response.status = 401;
            response.set_content(ErrorJson("WrongCredentialsError", "Wrong API key"), "application/json");
        } else if (file.Find(sha1, &entry)) {
            response.status = 200;
            response.set_content(ReportJson(Lower(sha1), entry, counts), "application/json");
        } else {
            response.status = 404;
            response.set_content(ErrorJson("NotFoundError", "File not found"), "application/json");
        }
        log.Write(sha1, response.status, now, request.has_header("x-apikey") ? (keyOk ? "ok" : "wrong") : "none",
                  request.remote_port);
        --inFlight;
    });

    int bound = port == 0 ? server->bind_to_any_port("127.0.0.1") : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "verdict-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    WidenBacklog(bound);
    std::printf("listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);

    std::thread stopper([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // A stop before the listening loop runs is lost (the server is not running yet), and
        // the loop would then wait for ever: wait for it to run first.
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server->stop();
    });
    stopper.detach();
    server->listen_after_bind();
    return 0;
}
