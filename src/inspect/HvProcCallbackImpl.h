// The process enumeration's callback: collects one line per process, then cuts each line into
// a ProcessRecord of eight fields.
#pragma once

#include <string>
#include <vector>

#include "HvBaseCallbacks.h"
#include "HvCallbacks.h"

struct ProcessRecord {
    std::string fields[8];
};

class HvProcCallbackImpl : public HvBase::IEnumProcessCallback, public HvCallbacks {
public:
    uint32_t OnProcess(const wchar_t* line) noexcept override;

    // Fills records, one per collected line, in order; prints the number of lines. Answers true.
    bool GetProcessInfo(std::vector<ProcessRecord>* records, bool wantHostName);
    // The full path of process pid's executable; false when it cannot be found.
    bool GetFullPathByPid(int32_t pid, std::string* path);
    // True when a line could not be kept for want of memory.
    bool Failed() const { return m_failed; }

private:
    std::vector<std::string> m_vecLines;
    bool m_failed = false;
};
