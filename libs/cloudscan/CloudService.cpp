#include "CloudService.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VerdictClient.h"

namespace VorCloud {

using CloudScan::ICloudData;
namespace Key = CloudScan::Key;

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

bool CloudService::ScanOne(ICloudData* data) {
    if (data == nullptr) return false;
    try {
        char text[64] = {};
        int32_t length = sizeof text;
        std::string sha1;
        if (data->GetString(Key::kSha1, text, &length) != 0 || !NormalizeSha1(text, &sha1)) return false;
        Verdict verdict;
        if (!LookupSha1(m_settings, sha1, &verdict)) return false;
        return data->PutString(Key::kFileLevel, std::to_string(verdict.level).c_str()) == 0 &&
               data->PutString(Key::kSubLevel, std::to_string(verdict.subLevel).c_str()) == 0 &&
               data->PutString(Key::kVirusName, verdict.name.c_str()) == 0 &&
               data->PutString(Key::kVirusClass, verdict.category.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

bool CloudService::Scan(ICloudData* data, int32_t) { return ScanOne(data); }

bool CloudService::ScanList(CloudScan::ICloudDataList* list, int32_t) {
    if (list == nullptr) return false;
    std::vector<ICloudData*> entries;
    for (ICloudData** entry = list->Begin(); entry != nullptr && entry < list->End(); ++entry) {
        if (*entry != nullptr) entries.push_back(*entry);
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> allGood{true};
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < entries.size(); i = next.fetch_add(1)) {
            if (!ScanOne(entries[i])) allGood = false;
        }
    };
    std::vector<std::thread> pool;
    size_t threads = entries.size() < kListThreads ? entries.size() : kListThreads;
    for (size_t i = 0; i < threads; ++i) {
        try {
            pool.emplace_back(work);
        } catch (...) {
            break;  // fewer threads: the ones running take the rest
        }
    }
    if (pool.empty()) work();
    for (std::thread& thread : pool) thread.join();
    return allGood.load();
}

}  // namespace VorCloud
