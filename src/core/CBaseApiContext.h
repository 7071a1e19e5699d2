// The one process-wide object the Lua functions share: the base-library wrappers that live as
// long as the process, the lock "VorBaseLock", the paths of the results file and the saved
// log, and the registries of the local and the cloud scan engines. It is built by the first
// Lua call that asks for it and never destroyed.
#pragma once

#include <memory>
#include <string>

#include "DirectoryHelper.h"
#include "FileHelper.h"
#include "HvRWLock.h"
#include "NetHelper.h"
#include "ProcessHelper.h"
#include "ServiceHelper.h"
#include "UserHelper.h"
#include "WebServiceHelper.h"

// The registries of engines belong to the scan room, above this one: the context holds them
// without knowing them, made and deleted through the maker the module sets.
struct EngineRegistries;

class CBaseApiContext {
public:
    // How the registries of engines are made and deleted. The module sets its maker before any
    // of its functions can run; a context built while none is set holds no registries.
    struct EngineRegistriesMaker {
        EngineRegistries* (*make)();
        void (*destroy)(EngineRegistries*);
    };
    static void SetEngineRegistriesMaker(const EngineRegistriesMaker* maker);

    // Builds the context once for the process; a build that throws is tried again next time.
    static CBaseApiContext* GetInstance();

    // Builds every wrapper (each creating its object) and the registries of engines, then runs
    // Init. The module makes exactly one, through GetInstance.
    CBaseApiContext();
    CBaseApiContext(const CBaseApiContext&) = delete;
    CBaseApiContext& operator=(const CBaseApiContext&) = delete;

    HvBase::FileHelper& GetFileHelper() { return m_fileHelper; }
    HvBase::DirectoryHelper& GetDirectoryHelper() { return m_directoryHelper; }
    HvBase::ServiceHelper& GetServiceHelper() { return m_serviceHelper; }
    HvBase::ProcessHelper& GetProcessHelper() { return m_processHelper; }
    HvBase::NetHelper& GetNetHelper() { return m_netHelper; }
    HvBase::UserHelper& GetUserHelper() { return m_userHelper; }
    HvBase::IHvRWLock* GetLock() { return &m_lock; }
    HvBase::WebServiceHelper& GetWebServiceHelper() { return m_webServiceHelper; }
    std::wstring GetResultPath() const { return m_strResultPath; }
    std::wstring GetLogPath() const { return m_strLogPath; }

    // The registries of engines (EngineRegistries.h of the scan room); null when the context
    // was built without a maker.
    EngineRegistries* GetEngineRegistries() { return m_engineRegistries.get(); }
    // The result folder named in logpath.dat; false without one. Public for its fuzz target.
    static bool ReadLogPathFile(std::string* folder);

private:
    static void CreateInstance();
    bool Init();

    std::wstring m_strResultPath;
    std::wstring m_strLogPath;
    HvBase::FileHelper m_fileHelper;
    HvBase::DirectoryHelper m_directoryHelper;
    HvBase::ServiceHelper m_serviceHelper;
    HvBase::ProcessHelper m_processHelper;
    HvBase::NetHelper m_netHelper;
    HvBase::UserHelper m_userHelper;
    HvBase::HvRWLock m_lock;
    HvBase::WebServiceHelper m_webServiceHelper;
    // Made last among the members, after the wrappers and before Init, so that the base
    // library sees the cloud registry's lock set up between the two; deleted first.
    std::unique_ptr<EngineRegistries, void (*)(EngineRegistries*)> m_engineRegistries;
};
