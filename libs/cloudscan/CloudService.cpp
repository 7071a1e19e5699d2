#include "CloudService.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LogRecord.h"
#include "WorkerRunner.h"

namespace VorCloud {

using CloudScan::ICloudData;
namespace Key = CloudScan::Key;

namespace {

// The file's SHA-1 in its request form, or false.
bool Sha1Of(ICloudData* data, std::string* sha1) {
    // A value too long for the buffer arrives cut to 63 characters, which NormalizeSha1 refuses
    // because it wants exactly 40.
    char text[64] = {};
    int32_t length = sizeof text;
    return data->GetString(Key::kSha1, text, &length) == 0 && NormalizeSha1(text, sha1);
}

// Stops at the first write that fails; the fields written before it stay in the object.
bool PutVerdict(ICloudData* data, const Verdict& verdict) {
    return data->PutString(Key::kFileLevel, std::to_string(verdict.level).c_str()) == 0 &&
           data->PutString(Key::kSubLevel, std::to_string(verdict.subLevel).c_str()) == 0 &&
           data->PutString(Key::kVirusName, verdict.name.c_str()) == 0 &&
           data->PutString(Key::kVirusClass, verdict.category.c_str()) == 0;
}

}  // namespace

ICloudData* CloudService::CreateData() {
    try {
        return new CloudData();
    } catch (...) {
        return nullptr;
    }
}

CloudScan::ICloudDataList* CloudService::CreateDataList() {
    try {
        return new CloudDataList();
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<VerdictClient> CloudService::TakeClient() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_idle.empty()) {
            std::unique_ptr<VerdictClient> client = std::move(m_idle.back());
            m_idle.pop_back();
            return client;
        }
    }
    // Built outside the lock, so other workers need not wait for it.
    return std::make_unique<VerdictClient>(m_settings, m_watch);
}

void CloudService::GiveBack(std::unique_ptr<VerdictClient> client) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Beyond kMaxThreads idle clients, the extra one is destroyed when this function returns.
    if (m_idle.size() < kMaxThreads) m_idle.push_back(std::move(client));
}

void CloudService::RecordFailure(const std::string& sha1, const std::string& cause) const {
    // The address asked, never the key (which travels in a header only).
    VorLog::WriteCause(kLogTag, "Look up", m_settings.url.Origin() + m_settings.url.pathPrefix + "/api/v3/files/" + sha1,
                       cause);
}

bool CloudService::Scan(ICloudData* data, int32_t) {
    if (data == nullptr) return false;
    try {
        std::string sha1;
        if (!Sha1Of(data, &sha1)) {
            VorLog::WriteCause(kLogTag, "Look up", "file.sha1", "not a SHA-1 of 40 hexadecimal digits");
            return false;
        }
        std::unique_ptr<VerdictClient> client = TakeClient();
        Verdict verdict;
        std::string cause;
        // Even a single look-up waits for its turn under the rate no longer than a list would.
        bool ok = client->Lookup(sha1, Clock::now() + m_settings.listTime, &verdict, &cause);
        GiveBack(std::move(client));
        if (!ok) RecordFailure(sha1, cause);
        return ok && PutVerdict(data, verdict);
    } catch (...) {
        VorLog::WriteCause(kLogTag, "Look up", std::string(), "out of memory");
        return false;
    }
}

bool CloudService::ScanList(CloudScan::ICloudDataList* list, int32_t) {
    if (list == nullptr) return false;
    try {
        // Entries by their SHA-1: copies of one file are asked about once.
        std::map<std::string, std::vector<ICloudData*>> bySha1;
        bool allGood = true;
        for (ICloudData** entry = list->Begin(); entry != nullptr && entry < list->End(); ++entry) {
            if (*entry == nullptr) continue;
            std::string sha1;
            if (Sha1Of(*entry, &sha1)) bySha1[sha1].push_back(*entry);
            else allGood = false;
        }
        if (!allGood) VorLog::WriteCause(kLogTag, "Look up", "file.sha1", "not a SHA-1 of 40 hexadecimal digits");
        std::vector<const std::pair<const std::string, std::vector<ICloudData*>>*> jobs;
        for (const auto& job : bySha1) jobs.push_back(&job);

        auto listTime = std::chrono::duration_cast<Clock::duration>(m_settings.listTime);
        if (m_settings.rate > 0) {
            listTime += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(60.0 * static_cast<double>(jobs.size()) / m_settings.rate));
        }
        const Clock::time_point latest = Clock::now() + listTime;
        std::atomic<bool> good{allGood};
        // Look-ups in flight on connections that have carried no answer yet. A service that
        // serves a fixed number of connections at once leaves the others in its queue until a
        // served one closes; a worker that runs out of jobs while such a look-up waits closes
        // its connection rather than keeping it idle, so that the waiting one is served.
        std::atomic<int> waitingUnserved{0};
        // The first failed look-up's cause goes on record, and how many more failed at the end:
        // a service that is down must not write one record per file of a long list.
        std::mutex failures;
        size_t failed = 0;
        auto noteFailure = [&](const std::string& sha1, const std::string& cause) {
            std::lock_guard<std::mutex> guard(failures);
            if (failed++ == 0) RecordFailure(sha1, cause);
        };
        // Each worker keeps one client, and so its connection, for all the look-ups it takes.
        auto work = [&](VorWorkers::Jobs& pending) {
            try {
                std::unique_ptr<VerdictClient> client = TakeClient();
                for (;;) {
                    // Counted before the job is taken: a worker that then finds none left sees it.
                    const bool fresh = !client->Served();
                    if (fresh) ++waitingUnserved;
                    size_t i = 0;
                    if (!pending.Take(&i)) {
                        if (fresh) --waitingUnserved;
                        break;
                    }
                    Verdict verdict;
                    std::string cause;
                    bool ok = client->Lookup(jobs[i]->first, latest, &verdict, &cause);
                    if (fresh) --waitingUnserved;
                    if (!ok) noteFailure(jobs[i]->first, cause);
                    for (ICloudData* data : jobs[i]->second) ok = ok && PutVerdict(data, verdict);
                    if (!ok) good = false;
                }
                if (waitingUnserved.load() > 0) client->Disconnect();
                GiveBack(std::move(client));
            } catch (...) {
                good = false;
            }
        };
        // The runner holds work by reference: no copy of it to make.
        VorWorkers::Run(jobs.size(), m_settings.threads, std::ref(work));
        if (failed > 1) {
            VorLog::WriteCause(kLogTag, "Look up the list", std::to_string(jobs.size()) + " files",
                               std::to_string(failed) + " look-ups failed, the first as recorded before");
        }
        return good.load();
    } catch (...) {
        VorLog::WriteCause(kLogTag, "Look up the list", std::string(), "out of memory");
        return false;
    }
}

}  // namespace VorCloud
