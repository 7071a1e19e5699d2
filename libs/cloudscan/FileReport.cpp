#include "FileReport.h"

#include <rapidjson/document.h>

#include <cstring>

namespace VorCloud {

namespace {

using Value = rapidjson::Value;

const Value* Member(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

// A count of engines: a whole number, not negative. Anything else (a text, a fraction, a
// negative number, no member at all) makes the report unreadable, never a zero.
bool Count(const Value& stats, const char* name, uint64_t* count) {
    const Value* value = Member(stats, name);
    if (value == nullptr || !value->IsUint64()) return false;
    *count = value->GetUint64();
    return true;
}

std::string Text(const Value* value) {
    return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                                 : std::string();
}

// The result of the first engine, in the report's order, that says malicious.
std::string FirstMaliciousResult(const Value* results) {
    if (results == nullptr || !results->IsObject()) return std::string();
    for (const auto& engine : results->GetObject()) {
        if (Text(Member(engine.value, "category")) != "malicious") continue;
        std::string result = Text(Member(engine.value, "result"));
        if (!result.empty()) return result;
    }
    return std::string();
}

}  // namespace

bool ParseFileReport(const std::string& body, Verdict* verdict) {
    rapidjson::Document document;
    // Iterative: a deeply nested answer must not exhaust the stack of the scanning thread.
    document.Parse<rapidjson::kParseIterativeFlag>(body.c_str(), body.size());
    if (document.HasParseError() || !document.IsObject()) return false;
    const Value* data = Member(document, "data");
    const Value* attributes = data != nullptr ? Member(*data, "attributes") : nullptr;
    const Value* stats = attributes != nullptr ? Member(*attributes, "last_analysis_stats") : nullptr;
    if (stats == nullptr || !stats->IsObject()) return false;

    Verdict found;
    uint64_t malicious = 0, suspicious = 0, undetected = 0, harmless = 0;
    if (!Count(*stats, "malicious", &malicious) || !Count(*stats, "suspicious", &suspicious) ||
        !Count(*stats, "undetected", &undetected) || !Count(*stats, "harmless", &harmless)) {
        return false;
    }
    found.level = malicious > 0 ? 3 : suspicious > 0 ? 2 : 1;
    found.subLevel = malicious > 0x7fffffff ? 0x7fffffff : static_cast<int>(malicious);

    const Value* popular = Member(*attributes, "popular_threat_classification");
    if (popular != nullptr) {
        found.name = Text(Member(*popular, "suggested_threat_label"));
        const Value* categories = Member(*popular, "popular_threat_category");
        if (categories != nullptr && categories->IsArray() && !categories->Empty()) {
            found.category = Text(Member((*categories)[0], "value"));
        }
    }
    if (found.name.empty() && malicious > 0) {
        found.name = FirstMaliciousResult(Member(*attributes, "last_analysis_results"));
    }
    *verdict = found;
    return true;
}

}  // namespace VorCloud
