// The registry and front desk of the cloud scan: creates cloud engines and keeps them under
// their handles (one of them optionally shared), gives them back, and runs a scan request end
// to end: expansion of the path text or of the paths of a JSON list, file information, the
// engine's scan under "CloudScanHelperLock", and the results as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#include "CloudFileInfo.h"
#include "HvRWLock.h"

class CCloudScanImpl;

// The file list is parsed in the platform's wide form: UTF-16 where wchar_t has two bytes,
// UTF-32 where it has four, so that every character of a converted path comes back whole.
using WideJsonEncoding =
    std::conditional_t<sizeof(wchar_t) == 2, rapidjson::UTF16<wchar_t>, rapidjson::UTF32<wchar_t>>;
using WideJsonDocument = rapidjson::GenericDocument<WideJsonEncoding>;

// Parses text up to its first zero character into document, strictly (one root value, nothing
// but white space after it); true when the parse reported no error.
bool ParseJsonText(const std::wstring& text, WideJsonDocument* document);

class CloudScanHelper {
public:
    CloudScanHelper();
    ~CloudScanHelper();
    CloudScanHelper(const CloudScanHelper&) = delete;
    CloudScanHelper& operator=(const CloudScanHelper&) = delete;

    // The new engine's handle, or the shared one for mode 1 when there is one; 0 on failure.
    int64_t CreateCloudEngine(int mode);
    // False only when the removal from the registry ended in an exception.
    bool ReleaseCloudEngine(int64_t handle);
    // Releases and deletes every engine still registered and clears the shared handle: the
    // module's unload step.
    void ReleaseAllCloudEngines();
    bool ScanFile(int64_t handle, const char* path, int option, std::string* json);
    bool ScanFiles(int64_t handle, const char* list, int option, std::string* json);

    // The cloud results JSON of one row or of every row.
    static void ResultToJson(const CloudScanResult* result, std::string* json);
    static void ResultsToJson(const std::vector<CloudScanResult>* results, std::string* json);
    // The string elements of a JSON array of paths, each up to its first zero character.
    static bool ParseFileList(const char* list, std::vector<std::wstring>* paths);

    // Files above this size are hashed in part.
    static constexpr int64_t kWholeHashLimit = 104857600;  // 100 MiB
    static constexpr int kPartMiB = 10;

    // Size, MD5 and SHA-1 texts and the external path of one file, under the lock held shared.
    bool GetFileInfo(const wchar_t* path, CloudFileInfo* info);

private:
    void AddScanner(CCloudScanImpl* engine);
    CCloudScanImpl* FindScanner(int64_t handle);
    bool EraseScanner(int64_t handle);
    bool EngineScanFile(int64_t handle, const CloudFileInfo* info, int option, CloudScanResult* result);
    bool EngineScanFiles(int64_t handle, const std::vector<CloudFileInfo>* infos, int option,
                         std::vector<CloudScanResult>* results);

    std::map<int64_t, CCloudScanImpl*> m_mapEngines;
    int64_t m_nSharedHandle;
    HvBase::HvRWLock m_lock;
    std::mutex m_sharedCreation;  // serialises the creations of the shared engine
};
