#include "CCloudScanImpl.h"

#include <cstring>

#include "AppFolder.h"
#include "LibraryNames.h"
#include "LoadFailure.h"
#include "LogLine.h"

using namespace CloudScan;

// Counts only failed Scan and ScanList calls, not data that could not be created or prepared. A
// successful scan does not lower it, so the failures need not follow one another.
std::atomic<uint32_t> CCloudScanImpl::s_nFailedTimes{0};

namespace {

constexpr const wchar_t* kCreateName = L"CCloudScanImpl::CreateScanObject";
constexpr const wchar_t* kReleaseName = L"CCloudScanImpl::ReleaseScanObject";
constexpr const wchar_t* kScanFileName = L"CCloudScanImpl::ScanFile";
constexpr const wchar_t* kScanFilesName = L"CCloudScanImpl::ScanFiles";
// The records of the preparation step keep the name they have always carried.
constexpr const wchar_t* kPrepareName = L"CCloudScanImpl::_PrepareInfo";

// Every text value is read through one buffer of this size, cleared before each read.
constexpr int32_t kTextBuffer = 1024;

// The key's text into field when the service has it; at most kTextBuffer - 1 bytes, so that a
// library that fills the whole buffer without a zero byte cannot make us read past it.
void ReadText(ICloudData* data, const char* key, std::string* field) {
    char buffer[kTextBuffer];
    std::memset(buffer, 0, sizeof buffer);
    int32_t length = kTextBuffer;
    // On failure the field keeps the value it had.
    if (data->GetString(key, buffer, &length) != 0) return;
    // The text ends at its first zero byte, whatever length the service wrote back; a full buffer
    // without one gives 1023 bytes.
    field->assign(buffer, strnlen(buffer, kTextBuffer - 1));
}

}  // namespace

CCloudScanImpl::CCloudScanImpl() : m_pCloudService(nullptr), m_funCreateObj(nullptr), m_funReleaseObj(nullptr) {
    LoadModule();  // a missing entry point shows in CreateScanObject or ReleaseScanObject
}

CCloudScanImpl::~CCloudScanImpl() {
    // Null when no service was created or ReleaseScanObject already gave it back.
    if (m_pCloudService != nullptr) m_pCloudService->Release();
    // m_module leaves the library loaded.
}

bool CCloudScanImpl::LoadModule() {
    if (m_funCreateObj != nullptr && m_funReleaseObj != nullptr) return true;
    AppFolder folder;
    std::wstring path = folder.GetFolder() + VorLibraryNames::kCloudScanLibrary;
    if (!folder.FileExists(path.c_str())) {
        LoadFailure::Report(path, LoadFailure::kNoFile);
        return false;
    }
    if (!m_module.Load(path.c_str())) return false;
    m_funCreateObj = reinterpret_cast<CreateObjFn>(m_module.GetFunction(kCreateObjName));
    m_funReleaseObj = reinterpret_cast<ReleaseObjFn>(m_module.GetFunction(kReleaseObjName));
    if (m_funCreateObj != nullptr && m_funReleaseObj != nullptr) return true;
    LoadFailure::Report(path, LoadFailure::LacksEntry(m_funCreateObj == nullptr ? kCreateObjName : kReleaseObjName));
    return false;
}

bool CCloudScanImpl::CreateScanObject() {
    VOR_LOG_INFO(kCreateName, L"Enter CreateScanObject ...");
    // A repeated call keeps the present service, so one ReleaseScanObject ends it however often
    // this was called.
    if (m_pCloudService != nullptr) {
        VOR_LOG_INFO(kCreateName, L"m_pCloudService is not NULL.");
        return true;
    }
    if (m_funCreateObj == nullptr) {
        VOR_LOG_ERROR(kCreateName, L"m_funCreateObj is NULL.");
        return false;
    }
    if (m_funCreateObj(&m_pCloudService)) {
        VOR_LOG_INFO(kCreateName, L"Leave CreateScanObject ...");
        return true;
    }
    VOR_LOG_ERROR(kCreateName, L"Create object failed.");
    if (m_pCloudService != nullptr) {
        m_pCloudService->Release();  // what the library left behind while answering false
        // Without this the next call would take the dead pointer for a working service and answer
        // true.
        m_pCloudService = nullptr;
    }
    return false;
}

void CCloudScanImpl::ReleaseScanObject() {
    VOR_LOG_INFO(kReleaseName, L"Enter ReleaseScanObject ...");
    // The pointer is kept here, so the destructor still gives the service back through its own
    // Release.
    if (m_funReleaseObj == nullptr) {
        VOR_LOG_ERROR(kReleaseName, L"m_funReleaseObj is NULL.");
        return;
    }
    m_funReleaseObj(m_pCloudService);
    // The service is gone: the engine must not give it back a second time at destruction.
    m_pCloudService = nullptr;
    VOR_LOG_INFO(kReleaseName, L"Leave ReleaseScanObject ...");
}

bool CCloudScanImpl::Refused() const {
    return m_pCloudService == nullptr || s_nFailedTimes.load() >= kFailureLimit;
}

bool CCloudScanImpl::ScanFile(const CloudFileInfo* info, int option, CloudScanResult* result) {
    VOR_LOG_INFO(kScanFileName, L"Enter ScanFile ...");
    if (Refused()) {
        VOR_LOG_ERROR(kScanFileName, L"m_pCloudService is NULL or failed 3 times.");
        return false;
    }
    ICloudData* data = m_pCloudService->CreateData();
    if (data == nullptr) {
        VOR_LOG_ERROR(kScanFileName, L"Create data buffer failed.");
        return false;
    }
    if (!PrepareInfo(data, info)) {
        data->Release();
        VOR_LOG_ERROR(kScanFileName, L"Prepare data failed.");
        return false;
    }
    if (m_pCloudService->Scan(data, option)) {
        GetResult(data, result);
        data->Release();
        VOR_LOG_INFO(kScanFileName, L"Leave ScanFile ...");
        return true;
    }
    s_nFailedTimes.fetch_add(1);
    data->Release();
    VOR_LOG_ERROR(kScanFileName, L"Scan file failed.");
    return false;
}

bool CCloudScanImpl::ScanFiles(const std::vector<CloudFileInfo>* infos, int option,
                               std::vector<CloudScanResult>* results) {
    VOR_LOG_INFO(kScanFilesName, L"Enter ScanFiles ...");
    if (Refused()) {
        VOR_LOG_ERROR(kScanFilesName, L"m_pCloudService is NULL or failed 3 times.");
        return false;
    }
    ICloudDataList* list = m_pCloudService->CreateDataList();
    if (list == nullptr) {
        VOR_LOG_ERROR(kScanFilesName, L"Create data buffer list failed.");
        return false;
    }
    for (const CloudFileInfo& info : *infos) {
        ICloudData* data = m_pCloudService->CreateData();
        if (data == nullptr) {
            VOR_LOG_ERROR(kScanFilesName, L"Create data buffer failed.");
            continue;
        }
        if (PrepareInfo(data, &info)) {
            list->Add(data);  // the list owns it from now on
        } else {
            data->Release();
            VOR_LOG_ERROR(kScanFilesName, L"Prepare data failed.");
        }
    }
    if (list->Count() <= 0) {
        VOR_LOG_ERROR(kScanFilesName, L"There is no file to scan.");
        list->Release();
        return false;
    }
    if (!m_pCloudService->ScanList(list, option)) {
        s_nFailedTimes.fetch_add(1);
        list->Release();
        VOR_LOG_ERROR(kScanFilesName, L"Scan files failed.");
        return false;
    }
    ICloudData** begin = list->Begin();
    ICloudData** end = list->End();
    for (ICloudData** entry = begin; entry != nullptr && entry < end; ++entry) {
        if (*entry == nullptr) continue;
        CloudScanResult record;
        GetResult(*entry, &record);
        results->push_back(record);
    }
    list->Release();
    VOR_LOG_INFO(kScanFilesName, L"Leave ScanFiles ...");
    return true;
}

bool CCloudScanImpl::PrepareInfo(ICloudData* data, const CloudFileInfo* info) {
    if (data == nullptr) return false;
    if (data->PutString(Key::kMd5, info->md5.c_str()) != 0) {
        VOR_LOG_ERROR(kPrepareName, L"Put file md5 failed.");
        return false;
    }
    if (data->PutString(Key::kSha1, info->sha1.c_str()) != 0) {
        VOR_LOG_ERROR(kPrepareName, L"Put file sha1 failed.");
        return false;
    }
    if (data->PutString(Key::kPath, info->path.c_str()) != 0) {
        VOR_LOG_ERROR(kPrepareName, L"Put file path failed.");
        return false;
    }
    return true;
}

void CCloudScanImpl::GetResult(ICloudData* data, CloudScanResult* result) {
    if (data == nullptr) return;
    int32_t value = 0;
    if (data->GetInt(Key::kFileLevel, &value) == 0) result->fileLevel = value;
    value = 0;
    if (data->GetInt(Key::kSubLevel, &value) == 0) result->subLevel = value;
    ReadText(data, Key::kVirusName, &result->virusName);
    ReadText(data, Key::kVirusClass, &result->virusClass);
    ReadText(data, Key::kPath, &result->filePath);
}

int64_t CCloudScanImpl::GetHandle() const {
    // The handle is the object's own address, so it means something only while the object lives.
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(this));
}
