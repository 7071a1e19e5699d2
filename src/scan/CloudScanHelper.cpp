#include "CloudScanHelper.h"

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "CCloudScanImpl.h"
#include "CalcHelper.h"
#include "EngineUnload.h"
#include "EnvStrHelper.h"
#include "FileHelper.h"
#include "HvOutputDataImpl.h"
#include "JsonText.h"
#include "ProcessLifetime.h"
#include "StringConvertHelper.h"

using HvBase::HvRWLockGuard;
using HvBase::LockMode;

namespace {

using PathList = ExportBuffer::HvOutputVecImpl<wchar_t>;

// The levels go out signed, so a row left at its defaults shows -1 for both.
void WriteRow(JsonWriter& writer, const CloudScanResult& result) {
    writer.StartObject();
    writer.Key("virus_level");
    writer.Int(result.fileLevel);
    writer.Key("virus_sub_level");
    writer.Int(result.subLevel);
    JsonText(writer, "virus_name", result.virusName);
    JsonText(writer, "virus_class", result.virusClass);
    JsonText(writer, "file_path", result.filePath);
    writer.EndObject();
}

// "viruses" first, one row each; "hit" last, 1 as soon as one row names a virus.
std::string ResultsJson(const CloudScanResult* rows, size_t count) {
    return PrettyJson([&](JsonWriter& writer) {
        // Rows named "", "X" and "" give 1. Without rows the array is empty and this stays 0.
        unsigned hit = 0;
        writer.StartObject();
        writer.Key("viruses");
        writer.StartArray();
        for (size_t i = 0; i < count; ++i) {
            WriteRow(writer, rows[i]);
            if (hit == 0 && !rows[i].virusName.empty()) hit = 1;
        }
        writer.EndArray();
        writer.Key("hit");
        writer.Uint(hit);
        writer.EndObject();
    });
}

}  // namespace

bool ParseJsonText(const std::wstring& text, WideJsonDocument* document) {
    // Iterative: the same strict grammar, without recursing once per nesting level of the
    // script's text.
    document->Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    return !document->HasParseError();
}

CloudScanHelper::CloudScanHelper() : m_nSharedHandle(0) {
    m_lock.Create("CloudScanHelperLock", 1000, 30000000);
}

CloudScanHelper::~CloudScanHelper() {
    // The pointer is withdrawn first, so that a later unload step does not reach a helper that is
    // gone.
    ForgetEngineReleaseAtUnload(this);
    m_mapEngines.clear();  // registered engines are never destroyed
}

int64_t CloudScanHelper::CreateCloudEngine(int mode) {
    // Callers asking for the shared engine at the same time wait for the one that makes it and
    // then get its handle; private creations never take this lock.
    std::unique_lock<std::mutex> sharedCreation;
    if (mode == 1) {
        sharedCreation = std::unique_lock<std::mutex>(m_sharedCreation);
        HvRWLockGuard guard(&m_lock, LockMode::Shared);
        if (m_nSharedHandle != 0) return m_nSharedHandle;
    }
    // Loading the library and creating the service take no lock.
    CCloudScanImpl* engine = new CCloudScanImpl();
    if (!engine->CreateScanObject()) {
        delete engine;
        return 0;
    }
    int64_t handle = engine->GetHandle();
    {
        HvRWLockGuard guard(&m_lock, LockMode::Exclusive);
        AddScanner(engine);
        if (mode == 1) m_nSharedHandle = handle;
    }
    return handle;
}

bool CloudScanHelper::ReleaseCloudEngine(int64_t handle) {
    HvRWLockGuard guard(&m_lock, LockMode::Exclusive);
    if (CCloudScanImpl* engine = FindScanner(handle)) engine->ReleaseScanObject();
    bool ok = EraseScanner(handle);
    if (ok && handle == m_nSharedHandle) m_nSharedHandle = 0;
    return ok;
}

void CloudScanHelper::AddScanner(CCloudScanImpl* engine) {
    // A registered engine lives for the process, also once it has been released.
    m_mapEngines.emplace(engine->GetHandle(), KeepForProcess(engine));
    ArrangeEngineReleaseAtUnload(this);
}

void CloudScanHelper::ReleaseAllCloudEngines() {
    HvRWLockGuard guard(&m_lock, LockMode::Exclusive);
    // Handles die with the module, so the engines themselves can go as well.
    for (auto& entry : m_mapEngines) {
        entry.second->ReleaseScanObject();
        delete entry.second;
    }
    m_mapEngines.clear();
    m_nSharedHandle = 0;
}

CCloudScanImpl* CloudScanHelper::FindScanner(int64_t handle) {
    auto it = m_mapEngines.find(handle);
    return it != m_mapEngines.end() ? it->second : nullptr;
}

bool CloudScanHelper::EraseScanner(int64_t handle) {
    try {
        m_mapEngines.erase(handle);
        return true;
    } catch (...) {
        return false;
    }
}

bool CloudScanHelper::EngineScanFile(int64_t handle, const CloudFileInfo* info, int option, CloudScanResult* result) {
    CCloudScanImpl* engine = FindScanner(handle);
    if (engine == nullptr) return false;
    return engine->ScanFile(info, option, result);
}

bool CloudScanHelper::EngineScanFiles(int64_t handle, const std::vector<CloudFileInfo>* infos, int option,
                                      std::vector<CloudScanResult>* results) {
    CCloudScanImpl* engine = FindScanner(handle);
    if (engine == nullptr) return false;
    return engine->ScanFiles(infos, option, results);
}

bool CloudScanHelper::GetFileInfo(const wchar_t* path, CloudFileInfo* info) {
    HvRWLockGuard guard(&m_lock, LockMode::Shared);
    // Declared after the guard: both objects go back before the lock is released.
    HvBase::FileHelper file;
    HvBase::CalcHelper calc;
    info->size = file.GetFileSize(path, 0);
    int counts = 0;
    if (info->size > kWholeHashLimit) {
        std::cout << "File is greater than 100M, use PMD5 and PSHA1." << std::endl;
        counts = kPartMiB;
    }
    std::string text;
    if (!calc.FileMd5Hex(path, &text, counts, counts)) return false;
    info->md5 = text;
    text.clear();
    if (!calc.FileSha1Hex(path, &text, counts, counts)) return false;
    info->sha1 = text;
    info->path = WideToExternal(path);
    return true;
}

bool CloudScanHelper::ScanFile(int64_t handle, const char* path, int option, std::string* json) {
    std::wstring widePath = ExternalToWide(path);
    HvBase::EnvStrHelper expander;
    PathList paths;
    if (!expander.Expand(widePath.c_str(), &paths)) {
        std::printf("Parse the target file path failed.\n");
        return false;
    }
    if (paths.GetVector().empty()) {
        std::printf("The target file path is incorrect.\n");
        return false;
    }
    CloudFileInfo info;
    if (!GetFileInfo(paths.GetVector().front(), &info)) return false;
    if (info.size <= 0) return false;
    CloudScanResult result;
    bool ok;
    {
        HvRWLockGuard guard(&m_lock, LockMode::Shared);
        ok = EngineScanFile(handle, &info, option, &result);
    }
    if (!ok) {
        json->clear();
        return false;
    }
    ResultToJson(&result, json);
    return true;
}

bool CloudScanHelper::ScanFiles(int64_t handle, const char* list, int option, std::string* json) {
    std::vector<std::wstring> listed;
    if (!ParseFileList(list, &listed)) return false;
    HvBase::EnvStrHelper expander;
    std::vector<CloudFileInfo> infos;
    for (const std::wstring& entry : listed) {
        PathList paths;
        if (!expander.Expand(entry.c_str(), &paths)) continue;
        for (const wchar_t* path : paths.GetVector()) {
            CloudFileInfo info;
            if (GetFileInfo(path, &info) && info.size > 0) infos.push_back(std::move(info));
        }
    }
    if (infos.empty()) {
        std::printf("There is no file to scan.\n");
        return false;
    }
    std::vector<CloudScanResult> results;
    bool ok;
    {
        HvRWLockGuard guard(&m_lock, LockMode::Shared);
        ok = EngineScanFiles(handle, &infos, option, &results);
    }
    if (!ok) {
        json->clear();
        return false;
    }
    ResultsToJson(&results, json);
    return true;
}

bool CloudScanHelper::ParseFileList(const char* list, std::vector<std::wstring>* paths) {
    WideJsonDocument document;
    std::wstring text = ExternalToWide(list);
    if (!ParseJsonText(text, &document)) return false;
    if (!document.IsArray()) return false;
    for (const auto& element : document.GetArray()) {
        if (element.IsString()) paths->emplace_back(element.GetString());  // up to a zero character
    }
    return true;
}

void CloudScanHelper::ResultToJson(const CloudScanResult* result, std::string* json) {
    *json = ResultsJson(result, 1);
}

void CloudScanHelper::ResultsToJson(const std::vector<CloudScanResult>* results, std::string* json) {
    *json = ResultsJson(results->data(), results->size());
}
