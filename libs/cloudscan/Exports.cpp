// The two exports of the cloud library.
#include "CloudScanObjects.h"
#include "CloudService.h"
#include "CloudSettings.h"

// A service for the settings found now; false without a usable service URL.
VORCLOUD_EXPORT bool CreateObj(CloudScan::ICloudService** service) {
    if (service == nullptr) return false;
    try {
        VorCloud::Settings settings;
        if (!VorCloud::LoadSettings(VorCloud::DefaultConfigPath(), &settings)) return false;
        *service = new VorCloud::CloudService(settings);
        return true;
    } catch (...) {
        return false;
    }
}

VORCLOUD_EXPORT void ReleaseObj(CloudScan::ICloudService* service) {
    if (service != nullptr) service->Release();
}
