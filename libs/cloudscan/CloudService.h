// The service object of the cloud library: asks the hash-verdict service about each file that
// the module hands it and writes the verdict into the file's data object.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "CloudData.h"
#include "CloudScanObjects.h"
#include "CloudSettings.h"
#include "VerdictClient.h"

namespace VorCloud {

// The tag of the library's records in the log.
constexpr const char* kLogTag = "VorCloudScan";

class CloudService final : public CloudScan::ICloudService {
public:
    explicit CloudService(const Settings& settings) : m_settings(settings) {}

    int32_t Unused0() override { return kBadArgument; }
    void Release() override { delete this; }
    CloudScan::ICloudData* CreateData() override;
    CloudScan::ICloudDataList* CreateDataList() override;
    // Looks up "file.sha1" and writes "result.cloud.file_level", "result.cloud.sub_level",
    // "result.virus_name" and "result.virus_class". The option has no meaning here.
    bool Scan(CloudScan::ICloudData* data, int32_t option) override;
    // The same for every entry: each distinct SHA-1 once, its verdict handed to every entry
    // that has it, with the settings' number of workers at once. True when every entry got its
    // verdict before the list's deadline.
    bool ScanList(CloudScan::ICloudDataList* list, int32_t option) override;

private:
    ~CloudService() = default;

    // A client whose connection is open from an earlier look-up, or a new one.
    std::unique_ptr<VerdictClient> TakeClient();
    void GiveBack(std::unique_ptr<VerdictClient> client);
    // The cause record of a failed look-up of sha1.
    void RecordFailure(const std::string& sha1, const std::string& cause) const;

    const Settings m_settings;
    DeadlineWatch m_watch;  // declared before the clients, which it watches: destroyed after them
    std::mutex m_lock;
    std::vector<std::unique_ptr<VerdictClient>> m_idle;
};

}  // namespace VorCloud
