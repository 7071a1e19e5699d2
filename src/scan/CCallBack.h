// The callback object the engine reports to during one scan: it keeps every finding in report
// order, for all files of the scan, and writes them as the findings JSON at the end. A callback
// of one file of a parallel scan keeps what it would print, too, so that the scan can print it
// in list order.
#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

#include "PyrEngine.h"
#include "VirusRecord.h"

// Where a callback's printed texts go: straight to standard output, or kept (buffered) for the
// scan to print later.
enum class CallBackPrinting { Direct, Buffered };

class CCallBack final : public ICallBack {
public:
    // Starts with one reference, the creator's.
    explicit CCallBack(CallBackPrinting printing = CallBackPrinting::Direct);
    CCallBack(const CCallBack&) = delete;
    CCallBack& operator=(const CCallBack&) = delete;

    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    bool QueryInterface(PyrEngine::InterfaceId id, void** out) noexcept override;
    int32_t Callback3(int32_t a, int32_t b, int32_t c, int32_t d) noexcept override;
    int32_t Callback4(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) noexcept override;
    void Callback5(int32_t a, int32_t b) noexcept override;
    int32_t Callback6(int32_t a, int32_t b) noexcept override;
    void Callback7() noexcept override;
    void Callback8(int32_t a) noexcept override;
    void ReportKillResult(int32_t result) noexcept override;
    void Callback10() noexcept override;
    void Callback11() noexcept override;
    int32_t report_find_virus(int32_t a, int32_t b, const char* name, uint32_t identifier, int32_t c) noexcept override;

    // The findings so far as the findings JSON: {"hit", "viruses": [{"identifier", "nsname"}]}.
    void GetResultJson(std::string* out) const;

    // What a buffered callback printed so far, in order, and whether standard output was to
    // be flushed after it; both are taken out.
    std::string TakePrinted(bool* flush);
    // Moves the findings out, in report order; AddFindings appends such a list.
    std::vector<VirusRecord> TakeFindings();
    void AddFindings(std::vector<VirusRecord>&& findings);
    // True when a finding could not be kept for want of memory: the findings are not whole.
    bool LostFinding() const { return m_lostFinding.load(); }

private:
    // Only Release deletes the object.
    ~CCallBack() = default;

    // Atomic: an engine may hand the callback to threads of its own.
    std::atomic<uint32_t> m_nRefCount;
    // Guards the findings for the same reason.
    mutable std::mutex m_lock;
    std::vector<VirusRecord> m_vecFindings;
    std::atomic<bool> m_lostFinding{false};
    const bool m_bBuffered;
    std::string m_strPrinted;
    bool m_bFlush = false;
};
