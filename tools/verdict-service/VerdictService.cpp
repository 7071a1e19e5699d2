// verdict-service: a small hash-verdict service for the tests and the demo. It answers the
// file-report request of the VirusTotal v3 API (GET /api/v3/files/{sha1}) from a verdict
// file, on 127.0.0.1 only.
//
//   verdict-service --verdicts FILE [--port N] [--apikey KEY] [--delay-ms N]
//                   [--request-log FILE] [--cert FILE --key FILE]
//
// Verdict lines: "sha1,level,name,class" ('#' starts a comment); level 3 malicious, 2
// suspicious, 1 clean, 0 (or a hash not listed) unknown: 404. The file is read again whenever
// it changes. With --apikey a request without that x-apikey header gets 401. Port 0 picks a
// free port; the port is printed as "listening on 127.0.0.1:PORT". SIGTERM or SIGINT stops it.
#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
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

// The report of a listed file, in the shape of the v3 API's file object.
std::string ReportJson(const std::string& sha1, const Entry& entry) {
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
    w.Key("malicious");
    w.Int(malicious);
    w.Key("suspicious");
    w.Int(suspicious);
    w.Key("undetected");
    w.Int(engines - malicious - suspicious);
    w.Key("harmless");
    w.Int(0);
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

int Usage() {
    std::fprintf(stderr,
                 "usage: verdict-service --verdicts FILE [--port N] [--apikey KEY] [--delay-ms N]\n"
                 "                       [--request-log FILE] [--cert FILE --key FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string verdicts, apiKey, requestLog, cert, key;
    int port = 0, delayMs = 0;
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
        else return Usage();
    }
    if (verdicts.empty() || cert.empty() != key.empty()) return Usage();

    // Stop requests arrive on a thread of their own, where stopping the server is safe.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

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
    VerdictFile file(verdicts);
    std::mutex logLock;
    std::atomic<int> inFlight{0};

    server->Get(R"(/api/v3/files/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
        int now = ++inFlight;
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::string sha1 = request.matches[1];
        bool keyOk = apiKey.empty() || request.get_header_value("x-apikey") == apiKey;
        Entry entry;
        if (!keyOk) {
            response.status = 401;
            response.set_content(ErrorJson("WrongCredentialsError", "Wrong API key"), "application/json");
        } else if (file.Find(sha1, &entry)) {
            response.status = 200;
            response.set_content(ReportJson(Lower(sha1), entry), "application/json");
        } else {
            response.status = 404;
            response.set_content(ErrorJson("NotFoundError", "File not found"), "application/json");
        }
        if (!requestLog.empty()) {
            // The key itself is never written: only whether it matched.
            std::lock_guard<std::mutex> guard(logLock);
            std::ofstream(requestLog, std::ios::app) << Lower(sha1) << " " << response.status << " in-flight "
                                                     << now << " key " << (request.has_header("x-apikey") ? (keyOk ? "ok" : "wrong") : "none")
                                                     << "\n";
        }
        --inFlight;
    });

    int bound = port == 0 ? server->bind_to_any_port("127.0.0.1") : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "verdict-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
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
