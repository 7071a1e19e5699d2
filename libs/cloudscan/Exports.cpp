// The two exports of the cloud library.
#include "CloudScanObjects.h"
#include "CloudService.h"
#include "CloudSettings.h"
#include "LogRecord.h"

// A service for the settings found now; false, with its cause on record, without usable settings.
VORCLOUD_EXPORT bool CreateObj(CloudScan::ICloudService** service) {
    if (service == nullptr) return false;
    try {
        VorCloud::Settings settings;
        VorCloud::SettingsFailure failure;
        if (!VorCloud::LoadSettings(VorCloud::DefaultConfigPath(), &settings, &failure)) {
            VorLog::WriteCause(VorCloud::kLogTag, failure.operation.c_str(), failure.object, failure.cause);
            return false;
        }
        *service = new VorCloud::CloudService(settings);
        return true;
    } catch (...) {
        VorLog::WriteCause(VorCloud::kLogTag, "Create the cloud service", std::string(), "out of memory");
        return false;
    }
}

VORCLOUD_EXPORT void ReleaseObj(CloudScan::ICloudService* service) {
    if (service != nullptr) service->Release();
}
