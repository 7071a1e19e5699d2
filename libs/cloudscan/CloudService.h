// The service object of the cloud library: asks the hash-verdict service about each file that
// the module hands it and writes the verdict into the file's data object.
#pragma once

#include "CloudData.h"
#include "CloudSettings.h"
#include "CloudScanObjects.h"

namespace VorCloud {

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
    // The same for every entry, a few look-ups in flight at once; true when every look-up
    // gave a verdict.
    bool ScanList(CloudScan::ICloudDataList* list, int32_t option) override;

    // Look-ups in flight at once during a list scan, each thread with its own client.
    static constexpr unsigned kListThreads = 4;

private:
    ~CloudService() = default;
    bool ScanOne(CloudScan::ICloudData* data);

    const Settings m_settings;
};

}  // namespace VorCloud
