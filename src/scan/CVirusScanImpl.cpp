#include "CVirusScanImpl.h"

#include <atomic>
#include <cstdio>

#include "CCallBack.h"
#include "EnvStrHelper.h"
#include "FileHelper.h"
#include "HvOutputDataImpl.h"
#include "InterfaceHolder.h"
#include "PyrEngineLoader.h"
#include "StringConvertHelper.h"

namespace {

// Handles count up from 1 for the life of the process: unlike an address, a number once given
// out is never given out again.
std::atomic<int64_t> g_nextHandle{1};

void PutLittleEndian(uint8_t* bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CVirusScanImpl::CVirusScanImpl() : m_pEngine(nullptr), m_nHandle(g_nextHandle.fetch_add(1)) {}

CVirusScanImpl::~CVirusScanImpl() {
    if (m_pEngine != nullptr) m_pEngine->Release();
    m_pEngine = nullptr;
}

bool CVirusScanImpl::CreateEngine(const wchar_t* folder, const wchar_t* configuration) {
    if (folder == nullptr) {
        std::printf("Engin path is NULL.\n");
        return false;
    }
    if (m_pEngine != nullptr) {
        std::printf("PYR engine is already exist.\n");
        return true;
    }
    std::string externalFolder = WideToExternal(folder);
    std::string externalConfiguration = WideToExternal(configuration);

    InterfaceHolder<IEngineObject> factory;
    // A library that answers true without writing a factory has given us nothing to call.
    if (!LoadPyrEngineObject(externalFolder.c_str(), factory.Address()) || factory.Get() == nullptr) {
        std::printf("Create engine failed.\n");
        return false;
    }
    // Only a pointer handed out with true is kept: anything else never reaches m_pEngine.
    void* engine = nullptr;
    if (!factory.Get()->QueryInterface(PyrEngine::kEngine2Id, &engine) || engine == nullptr) {
        std::printf("Query engine2 interface failed.\n");
        return false;
    }
    m_pEngine = static_cast<IEngine2*>(engine);
    if (!m_pEngine->Init(externalFolder.c_str(), configuration != nullptr ? externalConfiguration.c_str() : nullptr)) {
        std::printf("Engine init failed.\n");
        return false;
    }
    return true;
}

bool CVirusScanImpl::SetConfig(int32_t id, uint64_t value) {
    if (m_pEngine == nullptr) {
        std::printf("PYR engine is NULL.\n");
        return false;
    }
    // One unsigned test keeps negative ids out as well.
    if (static_cast<uint32_t>(id) - 2u > 14u) return false;

    EngineOption option;  // only the bytes of the type's layout are written
    if (id <= 3) {
        option.type = PyrEngine::kOptionUint32;
        PutLittleEndian(option.value, value, 4);
    } else if (id == 4) {
        option.type = PyrEngine::kOptionUint64;
        PutLittleEndian(option.value, value, 8);
    } else {
        option.type = PyrEngine::kOptionBool;
        option.value[0] = value != 0 ? 1 : 0;
    }
    return m_pEngine->SetOption(id, &option);
}

bool CVirusScanImpl::ScanFile(const char* target, std::string* json) {
    if (target == nullptr) {
        std::printf("Target file is NULL.\n");
        return false;
    }
    if (m_pEngine == nullptr) {
        std::printf("PYR engine is NULL.\n");
        return false;
    }
    // Declared in this order so that they go in the reverse one: file wrapper, callback, wide
    // target, list, expansion wrapper.
    HvBase::EnvStrHelper expansion;
    ExportBuffer::HvOutputVecImpl<wchar_t> paths;
    std::wstring wideTarget = ExternalToWide(target);
    if (!expansion.Expand(wideTarget.c_str(), &paths)) {
        std::printf("Parse the target file path failed.\n");
        return false;
    }
    if (paths.GetVector().empty()) {
        std::printf("The target file path is incorrect.\n");
        return false;
    }
    InterfaceHolder<CCallBack> callback;
    *callback.Address() = new CCallBack();
    HvBase::FileHelper file;

    bool allGood = true;
    bool scanned = false;
    for (const wchar_t* path : paths.GetVector()) {
        if (file.PathIsFile(path) && file.IsFileExist(path)) {
            scanned = true;
            bool good = m_pEngine->ScanFile(path, callback.Get());
            if (!good) std::printf("Scan file %s failed.\n", ToString(path).c_str());
            allGood = allGood && good;
        } else {
            std::printf("%s is not a file or the file is not exist.\n", ToString(path).c_str());
        }
    }
    // The findings are written whatever the loop found; a json pointer of null gets nothing.
    if (json != nullptr) callback.Get()->GetResultJson(json);
    return allGood && scanned;
}
