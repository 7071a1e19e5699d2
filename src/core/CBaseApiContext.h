// The one process-wide object the Lua functions share: the base-library wrappers that live as
// long as the process, the lock "VorBaseLock", the paths of the results file and the saved log
// the registry of local scan engines and the cloud engine registry. Built by the first Lua call
// that asks for it and never
// destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "CloudScanHelper.h"
#include "DirectoryHelper.h"
#include "FileHelper.h"
#include "HvRWLock.h"
#include "NetHelper.h"
#include "ProcessHelper.h"
#include "ServiceHelper.h"
#include "UserHelper.h"
#include "WebServiceHelper.h"

class CVirusScanImpl;

class CBaseApiContext {
public:
    // Builds the context once for the process; a build that throws is tried again next time.
    static CBaseApiContext* GetInstance();

    // Builds every wrapper (each creating its object), then runs Init. The module makes
    // exactly one, through GetInstance.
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
    CloudScanHelper& GetCloudScanHelper() { return m_cloudScanHelper; }
    std::wstring GetResultPath() const { return m_strResultPath; }
    std::wstring GetLogPath() const { return m_strLogPath; }

    // The local engine registry, which owns its bindings. The caller holds "VorBaseLock":
    // exclusively to add or remove and to set the shared handle, at least shared to read.
    // Adds the binding under its handle; an entry already there stays and the binding is not kept.
    void AddPyrEngine(CVirusScanImpl* binding);
    CVirusScanImpl* FindPyrEngine(int64_t handle);
    // Deletes the binding of handle; true also when none is registered, false on an exception.
    bool RemovePyrEngine(int64_t handle);
    // Deletes every binding and clears the shared handle: the module's unload step.
    void RemoveAllPyrEngines();
    int64_t GetSharedPyrHandle() const { return m_nSharedPyrHandle; }
    void SetSharedPyrHandle(int64_t handle) { m_nSharedPyrHandle = handle; }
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
    std::map<int64_t, CVirusScanImpl*> m_mapPyrEngines;
    int64_t m_nSharedPyrHandle = 0;  // the engine that mode 1 hands out; 0 when none
    CloudScanHelper m_cloudScanHelper;  // sets up its own lock "CloudScanHelperLock"
};
