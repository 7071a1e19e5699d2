#include "CVirusScanImpl.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "CCallBack.h"
#include "EnvStrHelper.h"
#include "FileHelper.h"
#include "HvOutputDataImpl.h"
#include "InterfaceHolder.h"
#include "PyrEngineLoader.h"
#include "ScanWorkers.h"
#include "StringConvertHelper.h"

namespace {

// Handles count up from 1 while the module is loaded (a module loaded again starts at 1, its
// registry empty): unlike an address, a number once given out is never given out again.
std::atomic<int64_t> g_nextHandle{1};

void PrintNotAFile(const wchar_t* path) {
    std::printf("%s is not a file or the file is not exist.\n", ToString(path).c_str());
}

// Scans the files of list one at a time, in order, with one callback for all; isFile(i) tells
// whether path i is an existing file. True when every file scan answered true and there was one.
template <class IsFile>
bool ScanOneAtATime(IEngine2* engine, const std::vector<wchar_t*>& list, CCallBack* callback, IsFile isFile) {
    bool allGood = true;
    bool scanned = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (isFile(i)) {
            scanned = true;
            bool good = engine->ScanFile(list[i], callback);
            if (!good) std::printf("Scan file %s failed.\n", ToString(list[i]).c_str());
            allGood = allGood && good;
        } else {
            PrintNotAFile(list[i]);
        }
    }
    return allGood && scanned;
}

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

    const std::vector<wchar_t*>& list = paths.GetVector();
    const unsigned workers = list.size() > 1 ? ScanWorkers::Count() : 1;
    bool ok = false;
    if (workers > 1) {
        ok = ScanInParallel(list, file, workers, callback.Get());
    } else {
        ok = ScanOneAtATime(m_pEngine, list, callback.Get(), [&](size_t i) {
            return file.PathIsFile(list[i]) && file.IsFileExist(list[i]);
        });
    }
    // Findings that lost one for want of memory are no answer.
    if (callback.Get()->LostFinding()) throw std::bad_alloc();
    // The findings are written whatever the loop found; a json pointer of null gets nothing.
    if (json != nullptr) callback.Get()->GetResultJson(json);
    return ok;
}

namespace {

// One file of a parallel scan: what its engine call answered, printed and found.
struct FileScan {
    const wchar_t* path = nullptr;
    size_t listIndex = 0;
    bool good = false;
    bool flush = false;
    std::string printed;
    std::vector<VirusRecord> findings;
};

}  // namespace

// The paths are checked here, in list order, as a scan one at a time checks them; only the
// engine calls go to the workers, each file with a callback of its own that keeps what it
// prints and finds. This thread then prints and collects each file's results in list order,
// so that the caller sees exactly what a scan one at a time gives.
bool CVirusScanImpl::ScanInParallel(const std::vector<wchar_t*>& list, HvBase::FileHelper& file,
                                    unsigned workers, CCallBack* callback) {
    std::vector<char> isFile(list.size(), 0);
    std::vector<FileScan> files;
    for (size_t i = 0; i < list.size(); ++i) {
        if (file.PathIsFile(list[i]) && file.IsFileExist(list[i])) {
            isFile[i] = 1;
            files.emplace_back();
            files.back().path = list[i];
            files.back().listIndex = i;
        }
    }
    // A single file is not worth a worker.
    if (files.size() <= 1) return ScanOneAtATime(m_pEngine, list, callback, [&](size_t i) { return isFile[i] != 0; });

    IEngine2* engine = m_pEngine;
    auto work = [engine, &files](size_t i) {
        FileScan& scan = files[i];
        // Nothing may leave a worker: a file whose scan could not run is a failed file.
        try {
            InterfaceHolder<CCallBack> own;
            *own.Address() = new CCallBack(CallBackPrinting::Buffered);
            scan.good = engine->ScanFile(scan.path, own.Get());
            scan.printed = own.Get()->TakePrinted(&scan.flush);
            scan.findings = own.Get()->TakeFindings();
            // a finding lost for want of memory makes the file's findings no answer
            if (own.Get()->LostFinding()) scan.good = false;
        } catch (...) {
            scan.good = false;
        }
    };
    bool allGood = true;
    size_t nextPath = 0;
    auto emit = [&](size_t i) {
        FileScan& scan = files[i];
        for (; nextPath < scan.listIndex; ++nextPath) PrintNotAFile(list[nextPath]);
        nextPath = scan.listIndex + 1;
        if (!scan.printed.empty()) std::fwrite(scan.printed.data(), 1, scan.printed.size(), stdout);
        if (scan.flush) std::fflush(stdout);
        if (!scan.good) std::printf("Scan file %s failed.\n", ToString(scan.path).c_str());
        callback->AddFindings(std::move(scan.findings));
        allGood = allGood && scan.good;
    };
    ScanWorkers::RunInOrder(files.size(), workers, work, emit);
    for (; nextPath < list.size(); ++nextPath) PrintNotAFile(list[nextPath]);
    return allGood;
}
