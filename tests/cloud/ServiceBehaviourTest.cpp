// The service object against the tests' verdict service in a process of its own: one look-up
// per distinct SHA-1 over kept connections, answers of 429 and 503 honoured, pacing, deadlines
// against a service that trickles its header, and reports whose counts are of the wrong kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "CloudService.h"
#include "VerdictServiceProcess.h"

using namespace VorCloud;

namespace {

std::string Sha1(int i) {
    char text[41];
    std::snprintf(text, sizeof text, "%036x%04d", 0xabc, i);
    return text;
}

// Verdict lines for the hashes 0..count-1: every third one malicious, the others clean.
std::string Verdicts(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += Sha1(i) + (i % 3 == 0 ? ",3,Test.Bad." + std::to_string(i) + ",trojan\n" : ",1,,\n");
    }
    return lines;
}

Settings At(const VerdictServiceProcess& service) {
    Settings settings;
    EXPECT_GT(service.Port(), 0) << "the verdict service did not start";
    EXPECT_TRUE(ParseServiceUrl(service.Url(), &settings.url));
    return settings;
}

// A service object of the library with its list; both given back at the end.
class ListScan {
public:
    explicit ListScan(const Settings& settings) : m_service(new CloudService(settings)) {}
    ~ListScan() {
        for (CloudScan::ICloudDataList* list : m_lists) list->Release();
        m_service->Release();
    }
    ListScan(const ListScan&) = delete;
    ListScan& operator=(const ListScan&) = delete;

    // Scans a list of the given hashes; the entries' levels afterwards (-1 without one).
    bool Scan(const std::vector<int>& hashes, std::vector<int>* levels = nullptr) {
        CloudScan::ICloudDataList* list = m_service->CreateDataList();
        m_lists.push_back(list);
        for (int i : hashes) {
            CloudScan::ICloudData* data = m_service->CreateData();
            data->PutString("file.sha1", Sha1(i).c_str());
            list->Add(data);
        }
        bool ok = m_service->ScanList(list, 0);
        if (levels != nullptr) {
            levels->clear();
            for (CloudScan::ICloudData** entry = list->Begin(); entry < list->End(); ++entry) {
                int32_t level = -1;
                (*entry)->GetInt("result.cloud.file_level", &level);
                levels->push_back(level);
            }
        }
        return ok;
    }
    CloudService* operator->() { return m_service; }

private:
    CloudService* m_service;
    std::vector<CloudScan::ICloudDataList*> m_lists;
};

int ExpectedLevel(int i) { return i % 3 == 0 ? 3 : 1; }

}  // namespace

TEST(ServiceBehaviour, EachDistinctHashIsAskedOnceOverOneConnectionPerWorker) {
    VerdictServiceProcess service(Verdicts(12), {"--delay-ms", "5"});
    const struct {
        unsigned threads;
        size_t most;  // connections at most
    } cases[] = {{1, 1}, {3, 3}};
    for (const auto& c : cases) {
        size_t before = service.Requests().size();
        Settings settings = At(service);
        settings.threads = c.threads;
        ListScan scan(settings);
        // Twelve files, three copies of each of four, and eight more once each.
        std::vector<int> hashes = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::vector<int> levels;
        ASSERT_TRUE(scan.Scan(hashes, &levels)) << c.threads;
        ASSERT_EQ(levels.size(), hashes.size());
        for (size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(levels[i], ExpectedLevel(hashes[i])) << i;
        std::vector<VerdictServiceProcess::Request> requests = service.Requests();
        EXPECT_EQ(requests.size() - before, 12u) << "one request per distinct hash";
        // A second list on the same engine goes over the connections already open.
        ASSERT_TRUE(scan.Scan({0, 1, 2, 3, 4, 5}, &levels));
        requests = service.Requests();
        EXPECT_EQ(requests.size() - before, 18u);
        std::set<int> ports;
        for (size_t i = before; i < requests.size(); ++i) ports.insert(requests[i].port);
        EXPECT_GE(ports.size(), 1u) << c.threads;
        EXPECT_LE(ports.size(), c.most) << c.threads << " workers";
        // And so does a single look-up after them.
        CloudScan::ICloudData* data = scan->CreateData();
        data->PutString("file.sha1", Sha1(9).c_str());
        EXPECT_TRUE(scan->Scan(data, 0));
        data->Release();
        requests = service.Requests();
        ASSERT_EQ(requests.size() - before, 19u);
        EXPECT_TRUE(ports.count(requests.back().port)) << "the single look-up opened a connection of its own";
    }
}

TEST(ServiceBehaviour, AQuotaIsWaitedForAndAPacedListStaysUnderIt) {
    // Two requests in any second: a list of five gets 429s, waits as told and loses nothing.
    VerdictServiceProcess service(Verdicts(5), {"--quota", "2/1000"});
    Settings settings = At(service);
    settings.threads = 1;
    {
        ListScan scan(settings);
        std::vector<int> levels;
        ASSERT_TRUE(scan.Scan({0, 1, 2, 3, 4}, &levels));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(levels[i], ExpectedLevel(i)) << i;
    }
    std::vector<VerdictServiceProcess::Request> requests = service.Requests();
    size_t refused = 0;
    for (const auto& r : requests) refused += r.status == 429;
    EXPECT_GT(refused, 0u) << "the quota was never reached";
    EXPECT_EQ(requests.size() - refused, 5u) << "one answered request per file";
    // At 100 look-ups a minute no two fall within one second: nothing is refused.
    VerdictServiceProcess paced(Verdicts(5), {"--quota", "2/1000"});
    settings = At(paced);
    settings.threads = 2;
    settings.rate = 100;
    {
        ListScan scan(settings);
        std::vector<int> levels;
        ASSERT_TRUE(scan.Scan({0, 1, 2, 3, 4}, &levels));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(levels[i], ExpectedLevel(i)) << i;
    }
    requests = paced.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) EXPECT_EQ(r.status, 200);
}

TEST(ServiceBehaviour, ABusyServiceIsAskedAgainOnlyWithinTheDeadline) {
    const struct {
        const char* busy;
        const char* retryAfter;
        bool ok;
        size_t requests;
    } cases[] = {
        {"2", "1", true, 3},      // 503, 503, then the verdict: not a failure
        {"9", "0", false, 4},     // busy for longer than the tries allowed
        {"1", "3600", false, 1},  // a wait beyond the deadline is not waited for
    };
    for (const auto& c : cases) {
        VerdictServiceProcess service(Verdicts(1), {"--busy", c.busy, "--retry-after", c.retryAfter});
        Settings settings = At(service);
        settings.lookupTime = std::chrono::seconds(20);
        ListScan scan(settings);
        auto start = std::chrono::steady_clock::now();
        std::vector<int> levels;
        EXPECT_EQ(scan.Scan({0}, &levels), c.ok) << c.busy;
        EXPECT_EQ(levels[0], c.ok ? 3 : -1) << c.busy;
        EXPECT_EQ(service.Requests().size(), c.requests) << c.busy;
        if (!c.ok) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.busy;
        }
    }
}

TEST(ServiceBehaviour, AServiceThatTricklesItsHeaderIsCutOffAtTheDeadline) {
    VerdictServiceProcess service("", {"--trickle-ms", "100"});
    Settings settings = At(service);
    settings.lookupTime = std::chrono::milliseconds(1500);
    {
        ListScan scan(settings);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(scan.Scan({0}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << "the look-up's deadline";
    }
    // The list's own deadline ends a list whose look-ups would each keep within theirs.
    settings.lookupTime = std::chrono::seconds(30);
    settings.listTime = std::chrono::milliseconds(1500);
    settings.threads = 1;
    size_t before = service.Requests().size();
    {
        ListScan scan(settings);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(scan.Scan({0, 1, 2}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << "the list's deadline";
    }
    EXPECT_EQ(service.Requests().size() - before, 1u) << "nothing is asked once the list's time is up";
}

TEST(ServiceBehaviour, CountsOfTheWrongKindGiveNoVerdict) {
    for (const char* kind : {"string", "float", "negative", "missing"}) {
        VerdictServiceProcess service(Verdicts(3), {"--counts", kind});
        ListScan scan(At(service));
        std::vector<int> levels;
        EXPECT_FALSE(scan.Scan({0, 1}, &levels)) << kind;
        EXPECT_EQ(levels, (std::vector<int>{-1, -1})) << kind;
        EXPECT_EQ(service.Requests().size(), 2u) << kind << ": a broken answer is not asked for again";
    }
}

// A service that serves a fixed number of connections at once keeps the others accepted but
// unanswered until a served one closes. A list with more workers than that must not wait on the
// workers stuck in that queue (nor fail when their first answer is late): it takes about as
// long as with as many workers as the service serves. A stall would cost at least the
// service's keep-alive wait of 5 s on an idle connection, and a first answer waited for in vain
// the read time of 10 s.
TEST(ServiceBehaviour, WorkersBeyondTheConnectionsAServiceServesDoNotStallTheList) {
    constexpr int kFiles = 1000;
    VerdictServiceProcess service(Verdicts(kFiles), {"--connections", "14"});
    std::vector<int> hashes;
    for (int i = 0; i < kFiles; ++i) hashes.push_back(i);
    // A stall happens at every run; a loaded machine slows one run now and then. So the
    // comparison is made again on a second round, each setting keeping its faster time.
    double took[2] = {1e9, 1e9};
    const unsigned workers[2] = {14, 64};
    // The slack takes in a loaded machine; a stall costs 5 s or more.
    auto unstalled = [&took] { return took[1] < 2 * took[0] + 2.0; };
    for (int round = 0; round < 2 && (round == 0 || !unstalled()); ++round) {
        for (int run = 0; run < 2; ++run) {
            Settings settings = At(service);
            settings.threads = workers[run];
            ListScan scan(settings);
            std::vector<int> levels;
            auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(scan.Scan(hashes, &levels)) << workers[run] << " workers";
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            took[run] = std::min(took[run], elapsed.count());
            for (int i = 0; i < kFiles; ++i) ASSERT_EQ(levels[i], ExpectedLevel(i)) << i;
        }
    }
    EXPECT_TRUE(unstalled())
        << "64 workers took " << took[1] << " s, 14 took " << took[0] << " s";
}
