#include "ClamEngine.h"

#include <clamav.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "EngineFolder.h"
#include "LogRecord.h"
#include "RegularFile.h"
#include "SignatureSet.h"
#include "Utf8Text.h"

namespace PyrCore {

namespace {

// libclamav speaks only when something went wrong; its notes and warnings are not ours to print.
// An error while a database loads fails that database.
void OnMessage(enum cl_msg severity, const char* fullmsg, const char*, void*) {
    if (severity != CL_MSG_ERROR) return;
    NoteLoadError();
    if (fullmsg != nullptr) std::fprintf(stderr, "%s", fullmsg);
}

// cl_init runs once per process, however many engines come and go; its answer is kept.
cl_error_t ClamInitialised() {
    static const cl_error_t rc = [] {
        cl_set_clcb_msg(OnMessage);
        return cl_init(CL_INIT_DEFAULT);
    }();
    return rc;
}

// Every parser the library has; each switch below takes some of them away.
constexpr uint32_t kAllParsers = CL_SCAN_PARSE_ARCHIVE | CL_SCAN_PARSE_ELF | CL_SCAN_PARSE_PDF | CL_SCAN_PARSE_SWF |
                                 CL_SCAN_PARSE_HWP3 | CL_SCAN_PARSE_XMLDOCS | CL_SCAN_PARSE_MAIL |
                                 CL_SCAN_PARSE_OLE2 | CL_SCAN_PARSE_HTML | CL_SCAN_PARSE_PE |
                                 CL_SCAN_PARSE_ONENOTE | CL_SCAN_PARSE_IMAGE | CL_SCAN_PARSE_IMAGE_FUZZY_HASH;
constexpr uint32_t kOtherDocuments =
    CL_SCAN_PARSE_SWF | CL_SCAN_PARSE_HWP3 | CL_SCAN_PARSE_XMLDOCS | CL_SCAN_PARSE_ONENOTE;
constexpr uint32_t kEncryptedAlerts = CL_SCAN_HEURISTIC_ENCRYPTED_ARCHIVE | CL_SCAN_HEURISTIC_ENCRYPTED_DOC;

enum class Word { kParse, kGeneral, kHeuristic, kUnwanted };
struct Switch {
    int32_t id;
    Word word;
    uint32_t bits;
};
const Switch kSwitches[] = {
    {OptionId::kArchives, Word::kParse, CL_SCAN_PARSE_ARCHIVE},
    {OptionId::kPe, Word::kParse, CL_SCAN_PARSE_PE},
    {OptionId::kElf, Word::kParse, CL_SCAN_PARSE_ELF},
    {OptionId::kOle2, Word::kParse, CL_SCAN_PARSE_OLE2},
    {OptionId::kPdf, Word::kParse, CL_SCAN_PARSE_PDF},
    {OptionId::kHtml, Word::kParse, CL_SCAN_PARSE_HTML},
    {OptionId::kMail, Word::kParse, CL_SCAN_PARSE_MAIL},
    {OptionId::kHeuristicAlerts, Word::kGeneral, CL_SCAN_GENERAL_HEURISTICS},
    {OptionId::kPotentiallyUnwanted, Word::kUnwanted, 0},
    {OptionId::kOtherDocuments, Word::kParse, kOtherDocuments},
    {OptionId::kBrokenExecutables, Word::kHeuristic, CL_SCAN_HEURISTIC_BROKEN},
    {OptionId::kEncrypted, Word::kHeuristic, kEncryptedAlerts},
};

const cl_engine_field kLimitFields[3] = {CL_ENGINE_MAX_RECURSION, CL_ENGINE_MAX_FILES, CL_ENGINE_MAX_SCANSIZE};

// The largest file libclamav scans at all; its default (100 MB) would pass bigger files unread.
constexpr uint64_t kMaxFileSize = 2147483645;

// The file-size limit that goes with a scan-size limit: the same, within what libclamav takes.
long long FileSizeFor(uint64_t scanSize) {
    return static_cast<long long>(scanSize == 0 || scanSize > kMaxFileSize ? kMaxFileSize : scanSize);
}

// What one scan reports to: the module's callback, whether unwanted-program findings count,
// the names reported so far, and the first limit whose alert said that libclamav left part of
// the file unread.
struct ScanContext {
    ICallBack* callback = nullptr;
    bool reportUnwanted = false;
    std::vector<std::string> reported;
    bool incomplete = false;
    std::string limit;
    bool failed = false;  // a finding or limit could not be kept track of
};

// libclamav's alert for a file, member or depth beyond a limit: the file was not judged whole.
constexpr char kLimitAlert[] = "Heuristics.Limits.Exceeded.";
bool IsLimitExceeded(const char* name) { return std::strncmp(name, kLimitAlert, sizeof(kLimitAlert) - 1) == 0; }

// Potentially unwanted programs are always loaded and filtered here, so that the switch works
// on a compiled engine (libclamav decides about them only when it loads the databases).
bool IsUnwanted(const char* name) { return std::strncmp(name, "PUA.", 4) == 0; }

// In all-matches mode libclamav may report one signature more than once for one file (once per
// layer or member it matched in): a name already reported for this file is not reported again.
// Names are few per file, so a list is searched.
void OnVirusFound(int, const char* name, void* context) {
    auto* scan = static_cast<ScanContext*>(context);
    if (scan == nullptr || scan->callback == nullptr || name == nullptr) return;
    // Nothing may cross libclamav's frames: what cannot be remembered fails the scan.
    if (IsLimitExceeded(name)) {
        scan->incomplete = true;
        try {
            if (scan->limit.empty()) scan->limit = name + sizeof(kLimitAlert) - 1;
        } catch (...) {
            scan->failed = true;
        }
        return;
    }
    if (!scan->reportUnwanted && IsUnwanted(name)) return;
    try {
        for (const std::string& seen : scan->reported) {
            if (seen == name) return;
        }
        scan->reported.emplace_back(name);
    } catch (...) {
        scan->failed = true;  // reported all the same, rather than lost
    }
    scan->callback->report_find_virus(0, 0, name, NameHash(name), 0);
}

// A size in bytes as people read it: whole KiB, MiB or GiB where it is one.
std::string SizeText(long long bytes) {
    const char* const units[] = {"GiB", "MiB", "KiB"};
    const long long sizes[] = {1ll << 30, 1ll << 20, 1ll << 10};
    for (int i = 0; i < 3; ++i) {
        if (bytes > 0 && bytes % sizes[i] == 0) return std::to_string(bytes / sizes[i]) + " " + units[i];
    }
    return std::to_string(bytes) + " bytes";
}

// One cause record in the log the base library writes: the module prints only that a step
// failed, this says which object and why.
constexpr char kTag[] = "libpyrcore";

bool Fails(const Failure& failure) {
    VorLog::WriteCause(kTag, failure.operation.c_str(), failure.object, failure.cause);
    return false;
}

bool Fails(const char* operation, const std::string& object, const std::string& cause) {
    VorLog::WriteCause(kTag, operation, object, cause);
    return false;
}

// For a catch block at the library's border: the record of the exception being handled.
bool FailsCaught(const char* operation, const std::string& object) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return Fails(operation, object, "out of memory");
        } catch (...) {
            return Fails(operation, object, "unexpected error");
        }
    } catch (...) {
        return false;  // no room even for the record
    }
}

uint64_t ReadLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p != nullptr && *p != 0; ++p) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

ClamEngine::ClamEngine()
    : m_parse(kAllParsers), m_general(CL_SCAN_GENERAL_HEURISTICS), m_heuristic(0) {}

ClamEngine::~ClamEngine() {
    if (m_engine != nullptr) cl_engine_free(m_engine);
    RemoveEngineFolder(m_folder);
}

uint32_t ClamEngine::AddRef() { return ++m_refs; }

uint32_t ClamEngine::Release() {
    uint32_t count = --m_refs;
    if (count == 0) delete this;
    return count;
}

bool ClamEngine::QueryInterface(PyrEngine::InterfaceId id, void** out) {
    if (out == nullptr || id != PyrEngine::kEngine2Id) return false;
    AddRef();
    *out = static_cast<IEngine2*>(this);
    return true;
}

bool ClamEngine::Make(const char* folder, const char* configuration, cl_engine** made, Failure* failure) {
    cl_error_t rc = ClamInitialised();
    if (rc != CL_SUCCESS) {
        *failure = Failure{"initialise libclamav", "", cl_strerror(rc)};
        return false;
    }
    // What engines of killed processes left behind goes before this one adds its own.
    RemoveOrphanedFolders();
    Source source;
    if (!SignatureSource(folder, configuration, &source, failure)) return false;
    std::string cause;
    if (!MakeEngineFolder(&m_folder, &cause)) {
        *failure = Failure{"make temporary folder", m_folder, cause};
        m_folder.clear();
        return false;
    }
    cl_engine* engine = cl_engine_new();
    if (engine == nullptr) {
        *failure = Failure{"create libclamav engine", "", cl_strerror(CL_EMEM)};
        return false;
    }
    *made = engine;
    rc = cl_engine_set_str(engine, CL_ENGINE_TMPDIR, m_folder.c_str());
    if (rc != CL_SUCCESS) {
        *failure = Failure{"set temporary folder", m_folder, cl_strerror(rc)};
        return false;
    }
    if (!LoadSignatures(engine, source, m_folder, failure)) return false;
    cl_engine_set_clcb_virus_found(engine, OnVirusFound);
    // libclamav remembers clean files by their hash, whatever the switches were: a file found
    // clean with archives off would stay clean once they are on again.
    rc = cl_engine_set_num(engine, CL_ENGINE_DISABLE_CACHE, 1);
    if (rc == CL_SUCCESS) rc = cl_engine_set_num(engine, CL_ENGINE_MAX_FILESIZE, FileSizeFor(m_limit[2]));
    for (int i = 0; i < 3 && rc == CL_SUCCESS; ++i) {
        if (m_bHaveLimit[i]) rc = cl_engine_set_num(engine, kLimitFields[i], static_cast<long long>(m_limit[i]));
    }
    if (rc != CL_SUCCESS) {
        *failure = Failure{"set limits", "", cl_strerror(rc)};
        return false;
    }
    rc = cl_engine_compile(engine);
    if (rc != CL_SUCCESS) {
        *failure = Failure{"compile signatures (from " + source.setting + ")", source.path, cl_strerror(rc)};
        return false;
    }
    return true;
}

void ClamEngine::DiscardUnmade(cl_engine* engine) noexcept {
    if (engine != nullptr) cl_engine_free(engine);
    RemoveEngineFolder(m_folder);
    m_folder.clear();
}

bool ClamEngine::Init(const char* folder, const char* configuration) {
    try {
        std::unique_lock<std::shared_mutex> guard(m_lock);
        if (folder == nullptr) return Fails("initialise engine", "", "no engine folder");
        if (m_engine != nullptr) return Fails("initialise engine", folder, "the engine is initialised already");
        cl_engine* engine = nullptr;
        Failure failure;
        bool made = false;
        try {
            made = Make(folder, configuration, &engine, &failure);
        } catch (...) {
            // Memory that ran out half-way: what was made goes, as for any failed set-up.
            DiscardUnmade(engine);
            throw;
        }
        if (!made) {
            DiscardUnmade(engine);
            return Fails(failure);
        }
        m_engine = engine;
        return true;
    } catch (...) {
        return FailsCaught("initialise engine", std::string());
    }
}

std::string ClamEngine::LimitCause(const std::string& limit) const {
    struct Known {
        const char* alert;
        const char* what;
        cl_engine_field field;
        int32_t optionId;
        bool bytes;
    };
    static const Known kKnown[] = {
        {"MaxFileSize", "file size", CL_ENGINE_MAX_FILESIZE, OptionId::kMaxScanSize, true},
        {"MaxScanSize", "scan size", CL_ENGINE_MAX_SCANSIZE, OptionId::kMaxScanSize, true},
        {"MaxRecursion", "recursion", CL_ENGINE_MAX_RECURSION, OptionId::kMaxRecursion, false},
        {"MaxFiles", "files", CL_ENGINE_MAX_FILES, OptionId::kMaxFiles, false},
    };
    for (const Known& known : kKnown) {
        if (limit != known.alert) continue;
        int err = CL_SUCCESS;
        long long value = cl_engine_get_num(m_engine, known.field, &err);
        std::string amount = err != CL_SUCCESS ? std::string("?") : known.bytes ? SizeText(value) : std::to_string(value);
        return std::string("limit: ") + known.what + " " + amount + " (option id " + std::to_string(known.optionId) + ")";
    }
    return "limit: " + limit;
}

bool ClamEngine::ScanFile(const wchar_t* path, ICallBack* callback) {
    if (path == nullptr) return Fails("scan", "", "no path");
    std::string narrow;
    try {
        narrow = VorText::WideToUtf8(path, std::wcslen(path));
        if (callback == nullptr) return Fails("scan", narrow, "no callback to report to");
        std::shared_lock<std::shared_mutex> guard(m_lock);
        if (m_engine == nullptr) return Fails("scan", narrow, "the engine is not initialised");
        // What is scanned is what was opened: a regular file, whatever stands at the path by
        // the time libclamav reads. Nothing waits on a FIFO swapped in, and nothing but a
        // regular file is read (a FIFO without a writer would read as an empty, clean file).
        std::string cause;
        VorFile::Fd fd(VorFile::OpenRegular(narrow.c_str(), &cause));
        if (fd.Get() < 0) return Fails("scan", narrow, cause);
        cl_scan_options options;
        std::memset(&options, 0, sizeof(options));
        options.general = CL_SCAN_GENERAL_ALLMATCHES | m_general;
        options.parse = m_parse;
        // A limit reached is reported to us as an alert, so that it never passes as clean.
        options.heuristic = m_heuristic | CL_SCAN_HEURISTIC_EXCEEDS_MAX;
        ScanContext context;
        context.callback = callback;
        context.reportUnwanted = m_bReportUnwanted;
        const char* name = nullptr;
        unsigned long int scanned = 0;
        cl_error_t rc = cl_scandesc_callback(fd.Get(), narrow.c_str(), &name, &scanned, m_engine, &options, &context);
        if (rc != CL_CLEAN && rc != CL_VIRUS) return Fails("scan", narrow, cl_strerror(rc));
        if (context.incomplete) return Fails("scan", narrow, LimitCause(context.limit));
        if (context.failed) return Fails("scan", narrow, "out of memory while keeping its findings");
        return true;
    } catch (...) {
        return FailsCaught("scan", narrow);
    }
}

bool ClamEngine::ApplyLimit(int32_t id, uint64_t value) {
    int index = id - OptionId::kMaxRecursion;
    const std::string object = "option id " + std::to_string(id);
    if (value > static_cast<uint64_t>(INT64_MAX)) {  // libclamav takes a signed number
        return Fails("set option", object, "value " + std::to_string(value) + " beyond what libclamav takes");
    }
    cl_error_t rc = CL_SUCCESS;
    if (m_engine != nullptr) rc = cl_engine_set_num(m_engine, kLimitFields[index], static_cast<long long>(value));
    // The scan-size limit governs the file-size limit too: a file is read whole or not passed.
    if (rc == CL_SUCCESS && id == OptionId::kMaxScanSize && m_engine != nullptr) {
        rc = cl_engine_set_num(m_engine, CL_ENGINE_MAX_FILESIZE, FileSizeFor(value));
    }
    if (rc != CL_SUCCESS) return Fails("set option", object, cl_strerror(rc));
    m_bHaveLimit[index] = true;
    m_limit[index] = value;
    return true;
}

bool ClamEngine::SetOption(int32_t id, const EngineOption* option) {
    try {
        const std::string object = "option id " + std::to_string(id);
        if (option == nullptr) return Fails("set option", object, "no option record");
        auto wrongType = [&](uint32_t expected) {
            return Fails("set option", object,
                         "type " + std::to_string(option->type) + " where the option takes type " + std::to_string(expected));
        };
        std::unique_lock<std::shared_mutex> guard(m_lock);
        if (id == OptionId::kMaxRecursion || id == OptionId::kMaxFiles) {
            if (option->type != PyrEngine::kOptionUint32) return wrongType(PyrEngine::kOptionUint32);
            return ApplyLimit(id, ReadLittleEndian(option->value, 4));
        }
        if (id == OptionId::kMaxScanSize) {
            if (option->type != PyrEngine::kOptionUint64) return wrongType(PyrEngine::kOptionUint64);
            return ApplyLimit(id, ReadLittleEndian(option->value, 8));
        }
        for (const Switch& s : kSwitches) {
            if (s.id != id) continue;
            if (option->type != PyrEngine::kOptionBool) return wrongType(PyrEngine::kOptionBool);
            const bool on = option->value[0] != 0;
            uint32_t* word = s.word == Word::kParse ? &m_parse : s.word == Word::kGeneral ? &m_general : &m_heuristic;
            if (s.word == Word::kUnwanted) {
                m_bReportUnwanted = on;
            } else if (on) {
                *word |= s.bits;
            } else {
                *word &= ~s.bits;
            }
            return true;
        }
        return Fails("set option", object, "an id the engine does not honour");
    } catch (...) {
        return FailsCaught("set option", std::string());
    }
}

}  // namespace PyrCore
