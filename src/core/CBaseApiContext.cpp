#include "CBaseApiContext.h"

#include <atomic>
#include <cstdio>

#include "AppFolder.h"
#include "OnceCall.h"
#include "Platform.h"
#include "ProcessLifetime.h"
#include "StringConvertHelper.h"

namespace {

Platform::OnceFlag g_contextOnce;
CBaseApiContext* g_pContext = nullptr;
std::atomic<const CBaseApiContext::EngineRegistriesMaker*> g_engineRegistriesMaker{nullptr};

// logpath.dat is read as raw bytes: at most this many, the text ending at the first zero byte.
constexpr size_t kLogPathBytes = 2055;

std::unique_ptr<EngineRegistries, void (*)(EngineRegistries*)> MakeEngineRegistries() {
    const CBaseApiContext::EngineRegistriesMaker* maker = g_engineRegistriesMaker.load();
    if (maker == nullptr) return {nullptr, nullptr};
    return {maker->make(), maker->destroy};
}

}  // namespace

void CBaseApiContext::SetEngineRegistriesMaker(const EngineRegistriesMaker* maker) { g_engineRegistriesMaker = maker; }

CBaseApiContext* CBaseApiContext::GetInstance() {
    Platform::CallOnce(g_contextOnce, CreateInstance);
    return g_pContext;
}

void CBaseApiContext::CreateInstance() { g_pContext = KeepForProcess(new CBaseApiContext()); }

CBaseApiContext::CBaseApiContext() : m_engineRegistries(MakeEngineRegistries()) { Init(); }

bool CBaseApiContext::Init() {
    AppFolder folder;
    m_strLogPath = folder.GetPath(L"local_log/log.dat");
    m_directoryHelper.CreateDirectory(folder.GetPath(L"local_log").c_str());
    m_lock.Create("VorBaseLock", 1000, 30000000);

    std::string resultFolder;
    if (ReadLogPathFile(&resultFolder)) {
        std::wstring wide = ToWString(resultFolder);
        m_directoryHelper.CreateDirectory(wide.c_str());
        // Only '/' counts as a final separator; anything else gets "/results.txt" appended.
        m_strResultPath = wide + (resultFolder.back() == '/' ? L"results.txt" : L"/results.txt");
    } else {
        m_directoryHelper.CreateDirectory(folder.GetPath(L"log").c_str());
        m_strResultPath = folder.GetPath(L"log/results.txt");
    }
    std::printf("Initialized.\n");
    return true;
}

bool CBaseApiContext::ReadLogPathFile(std::string* folder) {
    AppFolder app;
    std::wstring path = app.GetPath(L"logpath.dat");
    if (!app.FileExists(path.c_str())) return false;
    std::string name = ToString(path.c_str());
    // Through the seam: on POSIX a pipe or a device standing there must not hold up the call.
    char buffer[kLogPathBytes + 1] = {};
    if (!Platform::ReadFileStart(name, buffer, kLogPathBytes)) return false;
    std::printf("Read log path : %s\n", buffer);
    if (buffer[0] == '\0') return false;
    *folder = buffer;
    return true;
}
