/*
 * Collects what the engine reports during a scan and hands it on as JSON, as a list of findings or
 * as held-back text. report_find_virus appends under m_lock, and the readers take the same lock,
 * so reports and reads may come from different threads. In buffered mode the printed texts gather
 * in m_strPrinted until TakePrinted removes them; otherwise they go to standard output at once.
 * The object lives by its reference count, which starts at one.
 */
#include "CCallBack.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <iostream>

CCallBack::CCallBack(CallBackPrinting printing)
    : m_nRefCount(0), m_bBuffered(printing == CallBackPrinting::Buffered) {
    AddRef();
}

uint32_t CCallBack::AddRef() noexcept { return ++m_nRefCount; }

uint32_t CCallBack::Release() noexcept {
    // The count is kept in a local because the member is gone after the delete.
    uint32_t count = --m_nRefCount;
    if (count == 0) delete this;
    return count;
}

// The callback offers no other interface, and leaves the out pointer as it was.
bool CCallBack::QueryInterface(PyrEngine::InterfaceId, void**) noexcept { return false; }

int32_t CCallBack::Callback3(int32_t, int32_t, int32_t, int32_t) noexcept { return -1; }

int32_t CCallBack::Callback4(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) noexcept { return -1; }

void CCallBack::Callback5(int32_t, int32_t) noexcept {}

int32_t CCallBack::Callback6(int32_t, int32_t) noexcept { return -1; }

void CCallBack::Callback7() noexcept {}

void CCallBack::Callback8(int32_t) noexcept {}

// No line end: whatever is printed next continues the line.
void CCallBack::ReportKillResult(int32_t result) noexcept {
    const char* text = result == 0 ? "\t Kill OK" : "\t Kill Failed";
    if (!m_bBuffered) {
        std::printf("%s", text);
        return;
    }
    // The append can run out of memory, and an exception leaving a noexcept method would end the
    // process; the text is dropped instead.
    try {
        std::lock_guard<std::mutex> guard(m_lock);
        m_strPrinted += text;
    } catch (...) {
    }
}

void CCallBack::Callback10() noexcept {}

void CCallBack::Callback11() noexcept {}

int32_t CCallBack::report_find_virus(int32_t, int32_t, const char* name, uint32_t identifier, int32_t) noexcept {
    // Nothing may unwind into the engine's frames: a finding that cannot be stored is lost.
    try {
        if (!m_bBuffered) std::cout << "Enter report_find_virus" << std::endl;
        std::lock_guard<std::mutex> guard(m_lock);
        // The newline and m_bFlush together stand in for the std::endl of the direct branch.
        if (m_bBuffered) {
            m_strPrinted += "Enter report_find_virus\n";
            m_bFlush = true;
        }
        m_vecFindings.emplace_back(name, identifier);
    } catch (...) {
        // Atomic, so it is set without the lock; taking the findings out does not clear it.
        m_lostFinding = true;
    }
    return -1;
}

void CCallBack::GetResultJson(std::string* out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("hit");
    // A flag, not a count: three findings still give 1, and none gives 0 with an empty array.
    writer.Uint(m_vecFindings.empty() ? 0u : 1u);
    writer.Key("viruses");
    writer.StartArray();
    for (const VirusRecord& finding : m_vecFindings) {
        writer.StartObject();
        writer.Key("identifier");
        writer.Uint(finding.identifier);
        writer.Key("nsname");
        writer.String(finding.nsname.c_str(), static_cast<rapidjson::SizeType>(finding.nsname.size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    out->assign(buffer.GetString(), buffer.GetSize());
}

std::string CCallBack::TakePrinted(bool* flush) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (flush != nullptr) *flush = m_bFlush;
    m_bFlush = false;
    std::string printed;
    // The swap empties the member, so a second call returns no text.
    printed.swap(m_strPrinted);
    return printed;
}

std::vector<VirusRecord> CCallBack::TakeFindings() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<VirusRecord> findings;
    findings.swap(m_vecFindings);
    return findings;
}

// Appends behind existing findings without removing duplicates; the source's lost mark does not
// travel with the list.
void CCallBack::AddFindings(std::vector<VirusRecord>&& findings) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (VirusRecord& finding : findings) m_vecFindings.push_back(std::move(finding));
}
