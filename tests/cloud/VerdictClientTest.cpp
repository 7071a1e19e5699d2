// The client of one look-up against a small service of the test's own on loopback: what it
// sends, which answers are verdicts, and what it refuses (redirects, oversized answers,
// untrusted certificates); and a list scan with several look-ups in flight.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "CloudService.h"
#include "VerdictClient.h"

using namespace VorCloud;

namespace {
// Allocations of at least this many bytes fail in the thread that sets it (none by default):
// memory running out in the middle of a look-up.
thread_local size_t t_failFrom = SIZE_MAX;
}  // namespace

void* operator new(size_t size) {
    if (size >= t_failFrom) throw std::bad_alloc();
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
// Not inlined: the compiler would see free() meet a block from new.
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

// Lower case on purpose: the expected request paths are built from this string, and the upper-case
// spelling in the first test must normalize to it.
const std::string kSha1 = "3395856ce81f2b7382dee72602f798b642f14140";

// A server on a free loopback port, listening on a thread of its own while the object lives.
class TestServer {
public:
    // The server comes in through its base type, so the HTTPS test can hand in an SSLServer and
    // use the same start and stop code.
    explicit TestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server)) {}
    // stop() ends the listening loop, which lets join() return. The join must come before m_server
    // is destroyed, because the thread still works on it. Without a Start() there is no thread to
    // join.
    ~TestServer() {
        m_server->stop();
        if (m_thread.joinable()) m_thread.join();
    }
    httplib::Server& operator*() { return *m_server; }
    httplib::Server* operator->() { return m_server.get(); }
    // Handlers are registered before this call. The bind happens on the caller's thread, so the
    // port is known at once; the wait for is_running() then means that a caller can connect right
    // away and that the destructor's stop() meets a running loop.
    int Start() {
        int port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

// A URL that does not parse is recorded as a test failure here, but the settings are still
// returned. Apart from the URL and the key they keep their defaults.
Settings At(const std::string& url, const std::string& key = "") {
    Settings settings;
    EXPECT_TRUE(ParseServiceUrl(url, &settings.url)) << url;
    settings.apiKey = key;
    return settings;
}

// A complete answer that parses as level 3, sub-level 4 (the malicious count), the label as name
// and "virus" as category. The label is pasted in unescaped, so it must hold no quotes or
// backslashes.
std::string Malicious(const std::string& label) {
    return R"({"data": {"attributes": {"last_analysis_stats": {"malicious": 4, "suspicious": 0, "undetected": 1, "harmless": 0},
              "popular_threat_classification": {"suggested_threat_label": ")" + label +
           R"(", "popular_threat_category": [{"value": "virus"}]}}}})";
}

}  // namespace

TEST(VerdictClient, OnlyFortyHexDigitsMakeARequestPath) {
    std::string sha1;
    EXPECT_TRUE(NormalizeSha1("3395856CE81F2B7382DEE72602F798B642F14140", &sha1));
    EXPECT_EQ(sha1, kSha1);
    // In order: nothing, 39 digits, 41 digits, a path that would climb out of the files directory,
    // and 40 characters whose last one is no hex digit.
    for (const char* bad : {"", "3395856ce81f2b7382dee72602f798b642f1414", "3395856ce81f2b7382dee72602f798b642f141400",
                            "../../../../../../../../../../api/v3/users", "3395856ce81f2b7382dee72602f798b642f1414g"}) {
        EXPECT_FALSE(NormalizeSha1(bad, &sha1)) << bad;
    }
}

TEST(VerdictClient, AnswersOf200And404AreVerdictsAndEverythingElseIsNot) {
    TestServer server;
    std::string seenPath, seenKey;
    bool keyHeader = false;
    int status = 200;
    std::string body;
    // One handler answers every path with whatever status and body hold at that moment. The test
    // changes them between look-ups, never during one, since LookupSha1 returns only when its
    // request is over.
    server->Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        seenPath = request.path;
        keyHeader = request.has_header("x-apikey");
        seenKey = request.get_header_value("x-apikey");
        response.status = status;
        response.set_content(body, "application/json");
    });
    int port = server.Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // The base ends in a slash here, and the path seen must still have a single slash between
    // "prefix" and "api".
    body = Malicious("eicar");
    Verdict verdict;
    ASSERT_TRUE(LookupSha1(At(base + "/prefix/", "the-key"), kSha1, &verdict));
    EXPECT_EQ(seenPath, "/prefix/api/v3/files/" + kSha1);
    EXPECT_EQ(seenKey, "the-key");
    EXPECT_EQ(verdict.level, 3);
    EXPECT_EQ(verdict.subLevel, 4);
    EXPECT_EQ(verdict.name, "eicar");
    EXPECT_EQ(verdict.category, "virus");

    // An unknown file is an answer too: the look-up succeeds with level 0. The same Verdict object
    // is used again, so these checks also show that the 3, 4 and "eicar" of the answer before are
    // overwritten.
    status = 404;
    body = R"({"error": {"code": "NotFoundError"}})";
    ASSERT_TRUE(LookupSha1(At(base), kSha1, &verdict));
    EXPECT_FALSE(keyHeader) << "no key, no header";
    EXPECT_EQ(verdict.level, 0);
    EXPECT_EQ(verdict.subLevel, 0);
    EXPECT_EQ(verdict.name, "");

    // 429 and 503 are tried again, until the look-up's deadline ends the tries.
    Settings shortLived = At(base, "k");
    // Keeps the 429 and 503 rounds short, as each of them may use up the whole time.
    shortLived.lookupTime = std::chrono::milliseconds(1500);
    for (int other : {401, 403, 429, 500, 503, 204}) {
        status = other;
        // The body is a good malicious verdict each time, so the status alone must make the
        // look-up fail, even for 204, which is a success code without being 200.
        body = Malicious("x");
        EXPECT_FALSE(LookupSha1(shortLived, kSha1, &verdict)) << other;
    }
    status = 200;
    body = "<html>not json</html>";
    EXPECT_FALSE(LookupSha1(At(base), kSha1, &verdict));
}

TEST(VerdictClient, NoRedirectIsFollowedAndNoOversizedAnswerIsRead) {
    TestServer target;
    std::atomic<int> targetHits{0};
    // The target would give a valid verdict, so a client that followed the redirect would both
    // pass the look-up and raise the counter.
    target->Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& response) {
        ++targetHits;
        response.set_content(Malicious("moved"), "application/json");
    });
    int targetPort = target.Start();
    TestServer server;
    server->Get(R"(/redirect/.*)", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://127.0.0.1:" + std::to_string(targetPort) + "/api/v3/files/" + kSha1);
    });
    server->Get(R"(/huge/.*)", [&](const httplib::Request&, httplib::Response& response) {
        // The padding alone is as long as the limit, so the answer exceeds it by the length of the
        // JSON text. Spaces after a JSON value are legal, which leaves the size as the only reason
        // to refuse it.
        std::string padding(kMaxAnswerBytes, ' ');
        response.set_content(Malicious("huge") + padding, "application/json");
    });
    int port = server.Start();
    Verdict verdict;
    EXPECT_FALSE(LookupSha1(At("http://127.0.0.1:" + std::to_string(port) + "/redirect", "k"), kSha1, &verdict));
    EXPECT_EQ(targetHits.load(), 0) << "the key went to another address";
    EXPECT_FALSE(LookupSha1(At("http://127.0.0.1:" + std::to_string(port) + "/huge"), kSha1, &verdict));
}

TEST(VerdictClient, AServiceThatIsNotThereIsNoVerdict) {
    int port;
    {
        TestServer gone;
        port = gone.Start();
    }
    Verdict verdict;
    std::string cause;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LookupSha1(At("http://127.0.0.1:" + std::to_string(port)), kSha1, &verdict, &cause));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kConnectSeconds + 2));
    EXPECT_EQ(cause, "cannot connect: Connection refused");
}

namespace {

// A key and a self-signed certificate for 127.0.0.1, in PEM files that go with the object.
struct SelfSigned {
    SelfSigned() {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        for (const char* ext : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
            std::string text = ext;
            size_t equals = text.find('=');
            X509_EXTENSION* made = X509V3_EXT_conf(nullptr, &context, text.substr(0, equals).c_str(),
                                                   text.substr(equals + 1).c_str());
            X509_add_ext(cert, made, -1);
            X509_EXTENSION_free(made);
        }
        X509_sign(cert, key, EVP_sha256());
        char pattern[] = "/tmp/vorcloud-ca-XXXXXX";
        int fd = mkstemp(pattern);
        close(fd);
        caFile = pattern;
        FILE* out = std::fopen(caFile.c_str(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
        char keyPattern[] = "/tmp/vorcloud-key-XXXXXX";
        fd = mkstemp(keyPattern);
        close(fd);
        keyFile = keyPattern;
        out = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
    }
    ~SelfSigned() {
        unlink(caFile.c_str());
        unlink(keyFile.c_str());
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string caFile;
    std::string keyFile;
};

}  // namespace

TEST(VerdictClient, HttpsVerifiesTheCertificate) {
    SelfSigned identity;
    TestServer server(std::make_unique<httplib::SSLServer>(identity.cert, identity.key));
    ASSERT_TRUE(server->is_valid());
    server->Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(Malicious("over-tls"), "application/json");
    });
    int port = server.Start();
    Settings settings = At("https://127.0.0.1:" + std::to_string(port), "k");
    Verdict verdict;
    std::string cause;
    EXPECT_FALSE(LookupSha1(settings, kSha1, &verdict, &cause)) << "a certificate the system does not trust";
    EXPECT_EQ(cause, "TLS: certificate verify failed: self-signed certificate");
    settings.caFile = identity.caFile;
    ASSERT_TRUE(LookupSha1(settings, kSha1, &verdict)) << "the same certificate, trusted through the CA file";
    EXPECT_EQ(verdict.name, "over-tls");
}

TEST(CloudService, AListScanAsksForEveryEntryWithSeveralLookUpsInFlight) {
    TestServer server;
    // Atomic because the server runs the handler on several threads at once.
    std::atomic<int> inFlight{0}, most{0}, requests{0};
    server->Get(R"(/api/v3/files/([0-9a-f]+))", [&](const httplib::Request& request, httplib::Response& response) {
        int now = ++inFlight;
        // Raises most to now unless it is already as high. A failed exchange reloads seen: with
        // most at 2 and now at 3, another thread storing 4 first makes seen 4, and the loop ends
        // without lowering it.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        ++requests;
        // Holds each request open long enough for others to overlap it; with instant answers the
        // check for more than one in flight could fail by chance.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::string sha1 = request.matches[1];
        // Hashes ending in 0 are unknown to the service, which makes files 0, 10, 20 and 30 come
        // back with level 0 and an empty name.
        if (sha1.back() == '0') {
            response.status = 404;
        } else {
            // The last two digits of the hash go into the name, so file 7 must get "name-07". A
            // verdict stored in the wrong entry would show up below.
            response.set_content(Malicious("name-" + sha1.substr(38)), "application/json");
        }
        --inFlight;
    });
    int port = server.Start();
    auto* service = new CloudService(At("http://127.0.0.1:" + std::to_string(port)));
    CloudScan::ICloudDataList* list = service->CreateDataList();
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        CloudScan::ICloudData* data = service->CreateData();
        char sha1[41];
        // 38 zeros and two decimal digits make 40 valid hex digits. All forty hashes differ, so
        // the request count must equal the number of files.
        std::snprintf(sha1, sizeof sha1, "%038x%02d", 0, i);
        data->PutString("file.sha1", sha1);
        list->Add(data);
    }
    ASSERT_TRUE(service->ScanList(list, 0));
    EXPECT_EQ(requests.load(), kFiles);
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 4) << "the default number of workers";
    for (int i = 0; i < kFiles; ++i) {
        CloudScan::ICloudData* data = list->Begin()[i];
        int32_t level = -1;
        char name[64] = {};
        // Goes in as the size of the buffer. The buffer is zeroed beforehand, so a short name is
        // terminated in any case.
        int32_t length = sizeof name;
        ASSERT_EQ(data->GetInt("result.cloud.file_level", &level), 0);
        ASSERT_EQ(data->GetString("result.virus_name", name, &length), 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "name-%02d", i);
        EXPECT_EQ(level, i % 10 == 0 ? 0 : 3) << i;
        EXPECT_EQ(std::string(name), i % 10 == 0 ? std::string() : std::string(expected)) << i;
    }
    // One entry without a usable hash: the others still get their verdicts, the list does not pass.
    CloudScan::ICloudData* bad = service->CreateData();
    bad->PutString("file.sha1", "not a hash");
    list->Add(bad);
    EXPECT_FALSE(service->ScanList(list, 0));
    // Only the list and the service are released here, the list first; the entries handed to Add
    // are not released by the test.
    list->Release();
    service->Release();
}

// A kept connection that the service drops as the next request arrives: that request goes once
// more over a new connection, and the look-up still gets its verdict.
TEST(VerdictClient, AKeptConnectionDroppedUnderARequestIsOpenedAgain) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 in the zeroed address, so the system picks a free one, and getsockname
    // reads it back for the URL.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::atomic<int> connections{0}, requests{0};
    // Each connection answers its first request (404, kept open) and drops at its second.
    std::thread server([&] {
        // Connection one answers request one and closes on request two without a reply. Connection
        // two answers the repeated request, then its next read ends because the client is gone.
        // That makes two connections and three requests.
        for (int c = 0; c < 2; ++c) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            ++connections;
            for (int r = 0; r < 2; ++r) {
                std::string request;
                char chunk[1024];
                // A GET has no body, so the blank line after the header ends the request. It may
                // arrive in several pieces.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t got = read(fd, chunk, sizeof chunk);
                    if (got <= 0) break;
                    request.append(chunk, static_cast<size_t>(got));
                }
                if (request.empty()) break;  // the client went
                ++requests;
                if (r == 1) break;
                // The length matches the two bytes of "{}", so the client knows where the answer
                // ends while the connection stays open.
                const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\n{}";
                if (write(fd, answer.data(), answer.size()) < 0) break;
            }
            close(fd);
        }
    });
    Settings settings = At("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    {
        // The client must be gone before the join below, since the server thread waits in read on
        // the kept connection until it closes. The watch is declared first and so outlives the
        // client that uses it.
        DeadlineWatch watch;
        VerdictClient client(settings, watch);
        Verdict verdict;
        EXPECT_TRUE(client.Lookup(kSha1, Clock::time_point::max(), &verdict));
        EXPECT_TRUE(client.Lookup(kSha1, Clock::time_point::max(), &verdict)) << "the dropped request was not sent again";
    }
    // Wakes the thread if it still waits in accept because no second connection came; otherwise
    // the join would hang instead of letting the counts fail.
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
    EXPECT_EQ(connections.load(), 2);
    EXPECT_EQ(requests.load(), 3);
}

namespace {

// A loopback listener whose connections are answered by a rule of the test: the number of the
// connection (from 0) says whether its requests get a 404 or no answer at all.
class ConnectionRules {
public:
    explicit ConnectionRules(std::function<bool(int)> answers) : m_answers(std::move(answers)) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ConnectionRules() {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        for (std::thread& t : m_connections) t.join();
        close(m_listener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Connections() const { return m_count.load(); }

private:
    void Serve() {
        for (int n = 0;; ++n) {
            int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0) return;
            ++m_count;
            const bool answer = m_answers(n);
            m_connections.emplace_back([fd, answer] {
                std::string request;
                char chunk[1024];
                for (;;) {
                    ssize_t got = read(fd, chunk, sizeof chunk);
                    if (got <= 0) break;
                    request.append(chunk, static_cast<size_t>(got));
                    size_t end;
                    while (answer && (end = request.find("\r\n\r\n")) != std::string::npos) {
                        request.erase(0, end + 4);
                        const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}";
                        if (write(fd, reply.data(), reply.size()) < 0) break;
                    }
                }
                close(fd);  // the client went, or gave up on this connection
            });
        }
    }

    std::function<bool(int)> m_answers;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_count{0};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
};

}  // namespace

// A connection on which no answer comes within the read time does not end the look-up: it is
// asked again on another connection, within the look-up's deadline and its count of requests.
TEST(VerdictClient, ARequestWithoutAnAnswerInTimeIsSentAgainOnAnotherConnection) {
    const struct {
        const char* what;
        std::function<bool(int)> answers;
        bool ok;
        int connections;
        const char* cause;
    } cases[] = {
        {"the first connection never answers", [](int n) { return n > 0; }, true, 2, ""},
        {"two connections never answer", [](int n) { return n > 1; }, true, 3, ""},
        {"no connection ever answers", [](int) { return false; }, false, kMaxAttempts, "no answer within 0.3 s, after 4 requests"},
    };
    for (const auto& c : cases) {
        ConnectionRules service(c.answers);
        Settings settings = At(service.Url());
        settings.readTime = std::chrono::milliseconds(300);
        Verdict verdict;
        verdict.level = 9;
        std::string cause;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LookupSha1(settings, kSha1, &verdict, &cause), c.ok) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(service.Connections(), c.connections) << c.what;
        EXPECT_EQ(cause, c.cause) << c.what;
        if (c.ok) {
            EXPECT_EQ(verdict.level, 0) << c.what;
        }
    }
    // The look-up's deadline bounds the tries: a read time as long as the deadline gets one.
    ConnectionRules silent([](int) { return false; });
    Settings settings = At(silent.Url());
    settings.readTime = std::chrono::seconds(10);
    settings.lookupTime = std::chrono::milliseconds(600);
    Verdict verdict;
    std::string cause;
    EXPECT_FALSE(LookupSha1(settings, kSha1, &verdict, &cause));
    EXPECT_EQ(cause, "deadline of 0.6 s passed");
    EXPECT_EQ(silent.Connections(), 1);
}

// The deadline watch shuts down a socket through a duplicate that its slot owns, never through
// the client's descriptor number, which the client may close and another thread get again.
TEST(VerdictClient, TheDeadlineWatchHoldsADuplicateOfTheSocketItMayShutDown) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    struct stat original {};
    fstat(pair[0], &original);
    DeadlineWatch watch;
    SocketSlot slot;
    slot.Adopt(pair[0]);
    ASSERT_GE(slot.fd, 0);
    EXPECT_NE(slot.fd, pair[0]) << "the slot keeps the client's own number";
    struct stat held {};
    fstat(slot.fd, &held);
    EXPECT_EQ(held.st_ino, original.st_ino) << "the slot's descriptor is not the client's socket";
    // The client closes its descriptor and the number is handed out again, to another socket.
    close(pair[0]);
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    uint64_t ticket = watch.Arm(&slot, Clock::now());
    while (!watch.Disarm(ticket)) ticket = watch.Arm(&slot, Clock::now());
    // The watch reached the client's socket (its peer sees the end) and left the other alone.
    char byte;
    EXPECT_EQ(read(pair[1], &byte, 1), 0);
    EXPECT_EQ(write(other[0], "x", 1), 1);
    EXPECT_EQ(read(other[1], &byte, 1), 1);
    slot.Forget();
    EXPECT_EQ(slot.fd, -1);
    for (int fd : {pair[1], other[0], other[1]}) close(fd);
}

// Memory that runs out while an answer is read ends the look-up with std::bad_alloc. The
// watch must not keep watching the slot of that request: it would shut down the next
// request's connection at the old deadline (and a client destroyed meanwhile leaves it a slot
// that is gone).
TEST(VerdictClient, ALookUpEndedByExhaustedMemoryLeavesNothingWatched) {
    std::atomic<bool> slow{false};
    std::atomic<int> slowRequests{0};
    TestServer server;
    server->Get(R"(/api/v3/files/.*)", [&](const httplib::Request&, httplib::Response& response) {
        if (!slow) {
            response.set_content(Malicious("big") + std::string(2 << 20, ' '), "application/json");
            return;
        }
        ++slowRequests;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content(Malicious("slow"), "application/json");
    });
    int port = server.Start();
    Settings settings = At("http://127.0.0.1:" + std::to_string(port));
    DeadlineWatch watch;
    VerdictClient client(settings, watch);
    Verdict verdict;
    t_failFrom = 1 << 20;
    EXPECT_THROW(client.Lookup(kSha1, Clock::now() + std::chrono::seconds(1), &verdict), std::bad_alloc);
    t_failFrom = SIZE_MAX;
    slow = true;
    // Outlives the first look-up's deadline by half a second.
    std::string cause;
    EXPECT_TRUE(client.Lookup(kSha1, Clock::time_point::max(), &verdict, &cause)) << cause;
    EXPECT_EQ(verdict.name, "slow");
    EXPECT_EQ(slowRequests.load(), 1) << "the request was cut short and sent again";
}

TEST(VerdictClient, RetryAfterIsSecondsOrAnHttpDate) {
    // Sun, 06 Nov 1994 08:49:37 GMT, the date of the HTTP standard's own example.
    const auto now = std::chrono::system_clock::from_time_t(784111777);
    // Dates count from now: 08:50:07 is 30 seconds after 08:49:37, hence 30000, and a past date
    // gives 0 rather than a negative wait. A number too large to hold is capped at one day,
    // 86400000 ms.
    const struct {
        const char* value;
        bool ok;
        long long ms;
    } cases[] = {
        {"120", true, 120000},
        {"0", true, 0},
        {"99999999999999999999", true, 86400000},  // no deadline reaches that far anyway
        {"Sun, 06 Nov 1994 08:50:07 GMT", true, 30000},
        {"Sun, 06 Nov 1994 08:00:00 GMT", true, 0},  // already past
        {"", false, 0},
        {"1.5", false, 0},
        {"-3", false, 0},
        {"soon", false, 0},
        {"Sun, 06 Nov 1994 08:50:07 GMT trailing", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -7, so a parser that reports success without writing a result is caught.
        std::chrono::milliseconds wait{-7};
        EXPECT_EQ(ParseRetryAfter(c.value, now, &wait), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(wait.count(), c.ms) << c.value;
        }
    }
}

namespace {

// A real web server in front of the look-ups: Debian's nginx on a free loopback port, over TLS
// with the test's certificate, closing every kept connection after one idle second, and
// answering every file report with one malicious verdict. Stopped when the object goes.
class KeptTlsServer {
public:
    static constexpr const char* kNginx = "/usr/sbin/nginx";

    explicit KeptTlsServer(const SelfSigned& identity) {
        char pattern[] = "/tmp/vorcloud-nginx-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_folder = pattern;
        m_port = FreePort();
        std::ofstream(m_folder + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << m_folder << "/nginx.pid;\n"
            << "error_log " << m_folder << "/error.log;\nevents { worker_connections 64; }\n"
            << "http {\n  access_log off;\n  keepalive_timeout 1s;\n"
            << "  client_body_temp_path " << m_folder << "/body;\n  proxy_temp_path " << m_folder << "/proxy;\n"
            << "  fastcgi_temp_path " << m_folder << "/fastcgi;\n  uwsgi_temp_path " << m_folder << "/uwsgi;\n"
            << "  scgi_temp_path " << m_folder << "/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << " ssl;\n"
            << "    ssl_certificate " << identity.caFile << ";\n    ssl_certificate_key " << identity.keyFile << ";\n"
            << "    location /api/v3/files/ { default_type application/json; return 200 '" << Malicious("via-nginx")
            << "'; }\n  }\n}\n";
        std::string conf = m_folder + "/nginx.conf", log = m_folder + "/error.log";
        std::vector<std::string> args = {kNginx, "-p", m_folder, "-e", log, "-c", conf};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        // Forked by hand: the server goes with the test even when a signal ends the test.
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execv(kNginx, argv.data());
            _exit(127);
        }
        // Ready once it takes connections.
        for (int i = 0; i < 500 && m_pid > 0 && !m_ready; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(m_port);
            m_ready = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~KeptTlsServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    KeptTlsServer(const KeptTlsServer&) = delete;
    KeptTlsServer& operator=(const KeptTlsServer&) = delete;

    bool Ready() const { return m_ready; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static int FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        close(fd);
        return ntohs(address.sin_port);
    }

    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};

bool SigpipePending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

// A kept TLS connection that the server has closed while it idled is written into by the next
// look-up. That write must be an error the client handles (a new connection, a verdict), not a
// signal that ends the host: single scans some time apart, and a list paced so that every
// look-up finds its connection closed. The host's disposition of SIGPIPE stays its own.
TEST(VerdictClient, AKeptTlsConnectionClosedByTheServerNeverSignalsTheHost) {
    if (access(KeptTlsServer::kNginx, X_OK) != 0) {
        GTEST_SKIP() << "nginx is not installed (scripts/deps.sh installs it); the test of closed TLS connections needs it";
    }
    // As in a host that leaves SIGPIPE as it comes (the test servers of this file ignore it).
    struct sigaction plain {}, before {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGPIPE, &plain, &before);
    SelfSigned identity;
    KeptTlsServer server(identity);
    ASSERT_TRUE(server.Ready()) << "nginx did not start";
    Settings settings = At(server.Url(), "the-key");
    settings.caFile = identity.caFile;
    settings.threads = 1;

    auto* service = new CloudService(settings);
    for (int scan = 0; scan < 3; ++scan) {
        if (scan > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        CloudScan::ICloudData* data = service->CreateData();
        data->PutString("file.sha1", kSha1.c_str());
        EXPECT_TRUE(service->Scan(data, 0)) << "single scan " << scan;
        char name[64] = {};
        int32_t length = sizeof name;
        data->GetString("result.virus_name", name, &length);
        EXPECT_STREQ(name, "via-nginx") << "single scan " << scan;
        data->Release();
    }
    service->Release();

    // 40 look-ups a minute: 1.5 s apart, each after the server closed the connection.
    settings.rate = 40;
    service = new CloudService(settings);
    CloudScan::ICloudDataList* list = service->CreateDataList();
    for (int i = 0; i < 3; ++i) {
        CloudScan::ICloudData* data = service->CreateData();
        char sha1[41];
        std::snprintf(sha1, sizeof sha1, "%038x%02d", 7, i);
        data->PutString("file.sha1", sha1);
        list->Add(data);
    }
    EXPECT_TRUE(service->ScanList(list, 0));
    for (CloudScan::ICloudData** entry = list->Begin(); entry < list->End(); ++entry) {
        int32_t level = -1;
        (*entry)->GetInt("result.cloud.file_level", &level);
        EXPECT_EQ(level, 3);
    }
    list->Release();
    service->Release();  // the kept connections say goodbye over TLS as well

    struct sigaction after {};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "the client changed the process's disposition of SIGPIPE";
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_FALSE(SigpipePending());
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "SIGPIPE was left blocked in the calling thread";
}
