// One engine of the library: a compiled libclamav engine with its signature databases, its
// limits and its parser and heuristic switches. Once initialised it may scan in several
// threads at once; a change of a limit waits for the scans running.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "PyrEngine.h"

struct cl_engine;

namespace PyrCore {

struct Failure;

// The option ids the engine honours (see the README for what each one does).
namespace OptionId {
constexpr int32_t kMaxRecursion = 2;
constexpr int32_t kMaxFiles = 3;
constexpr int32_t kMaxScanSize = 4;
constexpr int32_t kArchives = 5;
constexpr int32_t kPe = 6;
constexpr int32_t kElf = 7;
constexpr int32_t kOle2 = 8;
constexpr int32_t kPdf = 9;
constexpr int32_t kHtml = 10;
constexpr int32_t kMail = 11;
constexpr int32_t kHeuristicAlerts = 12;
constexpr int32_t kPotentiallyUnwanted = 13;
constexpr int32_t kOtherDocuments = 14;
constexpr int32_t kBrokenExecutables = 15;
constexpr int32_t kEncrypted = 16;
}  // namespace OptionId

// A stable 32-bit identifier of a signature name (FNV-1a over its bytes).
uint32_t NameHash(const char* name);

class ClamEngine final : public IEngine2 {
public:
    ClamEngine();
    ClamEngine(const ClamEngine&) = delete;
    ClamEngine& operator=(const ClamEngine&) = delete;

    uint32_t AddRef() override;
    uint32_t Release() override;
    bool QueryInterface(PyrEngine::InterfaceId id, void** out) override;
    // Loads the databases named by configuration (a file or folder; a relative one from the
    // engine folder), or else those of the signature setting or of <folder>/signatures (see
    // SignatureSet.h), and compiles the engine.
    bool Init(const char* folder, const char* configuration) override;
    bool Unused4() override { return false; }
    bool ScanFile(const wchar_t* path, ICallBack* callback) override;
    bool Unused6() override { return false; }
    bool Unused7() override { return false; }
    bool Unused8() override { return false; }
    bool SetOption(int32_t id, const EngineOption* option) override;

private:
    ~ClamEngine();
    bool ApplyLimit(int32_t id, uint64_t value);
    // Makes, loads and compiles a libclamav engine into *engine; false with the failure.
    bool Make(const char* folder, const char* configuration, cl_engine** engine, Failure* failure);
    // Gives back what a set-up that failed had made: the libclamav engine and the folder.
    void DiscardUnmade(cl_engine* engine) noexcept;
    // The cause of a scan left incomplete by the limit whose alert was limit.
    std::string LimitCause(const std::string& limit) const;

    std::atomic<uint32_t> m_refs{1};
    std::shared_mutex m_lock;  // scans shared; initialisation and option changes exclusive
    cl_engine* m_engine = nullptr;
    uint32_t m_parse;
    uint32_t m_general;
    uint32_t m_heuristic;
    bool m_bReportUnwanted = false;
    // Limits set before the engine existed, applied when it is compiled.
    bool m_bHaveLimit[3] = {false, false, false};
    uint64_t m_limit[3] = {0, 0, 0};
    std::string m_folder;  // the engine's own temporary folder, once initialisation began
};

}  // namespace PyrCore
