// The module's handle on one engine object of the local scan engine library: creates and
// initialises the engine, sets its options and scans targets through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileHelper.h"
#include "IVirusScan.h"
#include "PyrEngine.h"

class CCallBack;

class CVirusScanImpl final : public IVirusScan {
public:
    // Takes a handle of its own; no library work.
    CVirusScanImpl();
    // Gives the engine object back: a signature database is large, and an engine nobody can
    // reach any more must not keep it. The library itself stays loaded.
    ~CVirusScanImpl();
    CVirusScanImpl(const CVirusScanImpl&) = delete;
    CVirusScanImpl& operator=(const CVirusScanImpl&) = delete;

    bool SetConfig(int32_t id, uint64_t value) override;
    bool ScanFile(const char* target, std::string* json) override;
    bool CreateEngine(const wchar_t* folder, const wchar_t* configuration) override;

    // The handle scripts know this binding by: non-zero and never given to another binding while
    // the module is loaded, so a handle kept after its release can never reach a later engine.
    int64_t GetHandle() const { return m_nHandle; }

private:
    // The files of list over workers threads on this one engine, printed and collected in list
    // order; list holds at least two paths.
    bool ScanInParallel(const std::vector<wchar_t*>& list, HvBase::FileHelper& file, unsigned workers,
                        CCallBack* callback);

    IEngine2* m_pEngine;
    int64_t m_nHandle;
};
