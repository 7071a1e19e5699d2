// The data objects of the cloud library: one key/value store of narrow texts per file, and
// lists of them.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CloudScanObjects.h"

namespace VorCloud {

// Answers of the data operations besides 0 (done).
constexpr int32_t kMissingKey = 1;
constexpr int32_t kBadArgument = 2;
constexpr int32_t kNotANumber = 3;

class CloudData final : public CloudScan::ICloudData {
public:
    int32_t Unused0() override { return kBadArgument; }
    void Release() override { delete this; }
    int32_t Unused2() override { return kBadArgument; }
    int32_t Unused3() override { return kBadArgument; }
    int32_t PutString(const char* key, const char* value) override;
    // The key's text read as a whole decimal number that fits 32 bits.
    int32_t GetInt(const char* key, int32_t* value) override;
    int32_t GetString(const char* key, char* text, int32_t* length) override;

    // The library's own side: an integer is stored as its decimal text.
    void PutInt(const char* key, int64_t value);

private:
    ~CloudData() = default;  // given up through Release only

    std::mutex m_lock;  // a list scan fills entries from several threads
    std::map<std::string, std::string> m_values;
};

class CloudDataList final : public CloudScan::ICloudDataList {
public:
    int32_t Unused0() override { return kBadArgument; }
    void Release() override { delete this; }
    int32_t Unused2() override { return kBadArgument; }
    // Takes the data object over; a null one is not added.
    void Add(CloudScan::ICloudData* data) override;
    int32_t Unused4() override { return kBadArgument; }
    int32_t Count() override { return static_cast<int32_t>(m_entries.size()); }
    int32_t Unused6() override { return kBadArgument; }
    CloudScan::ICloudData** Begin() override { return m_entries.data(); }
    CloudScan::ICloudData** End() override { return m_entries.data() + m_entries.size(); }

private:
    ~CloudDataList();

    std::vector<CloudScan::ICloudData*> m_entries;
};

}  // namespace VorCloud
