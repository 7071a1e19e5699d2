// One cloud engine: the service object of the cloud scan library, loaded again for this engine
// from the host folder. It hands the service what the module knows of a file and reads the
// verdict back. It reports through log records only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "CloudFileInfo.h"
#include "CloudScanObjects.h"
#include "DllModule.h"

class CCloudScanImpl {
public:
    CCloudScanImpl();
    ~CCloudScanImpl();
    CCloudScanImpl(const CCloudScanImpl&) = delete;
    CCloudScanImpl& operator=(const CCloudScanImpl&) = delete;

    bool CreateScanObject();
    void ReleaseScanObject();
    bool ScanFile(const CloudFileInfo* info, int option, CloudScanResult* result);
    // Appends one result for every entry the service hands back.
    bool ScanFiles(const std::vector<CloudFileInfo>* infos, int option, std::vector<CloudScanResult>* results);
    // The engine's address, unsigned, widened: above 0 for every engine.
    int64_t GetHandle() const;

    // Failed service scans so far in this process, all engines together.
    static uint32_t FailedTimes() { return s_nFailedTimes.load(); }
    // From this many failed service scans on, every engine of the process refuses to scan.
    static constexpr uint32_t kFailureLimit = 3;

private:
    bool LoadModule();
    bool PrepareInfo(CloudScan::ICloudData* data, const CloudFileInfo* info);
    void GetResult(CloudScan::ICloudData* data, CloudScanResult* result);
    bool Refused() const;

    CloudScan::ICloudService* m_pCloudService;
    CloudScan::CreateObjFn m_funCreateObj;
    CloudScan::ReleaseObjFn m_funReleaseObj;
    DllModule m_module;

    static std::atomic<uint32_t> s_nFailedTimes;
};
