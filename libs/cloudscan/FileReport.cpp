#include "FileReport.h"

#include <rapidjson/document.h>

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace VorCloud {

namespace {

using Value = rapidjson::Value;

const Value* Member(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

// A name given twice among the object's own members (not those of objects within it).
bool NamesTwice(const Value& object) {
    std::set<std::string> names;
    for (const auto& member : object.GetObject()) {
        if (!names.emplace(member.name.GetString(), member.name.GetStringLength()).second) return true;
    }
    return false;
}

// A member named twice, in the object or in any object within it: which of the two a reader
// takes is anyone's guess, so the report says nothing for sure. Walked with a list of its own,
// not by recursion: the nesting is the service's to choose.
bool HasDuplicateMember(const Value& root) {
    std::vector<const Value*> pending{&root};
    while (!pending.empty()) {
        const Value* value = pending.back();
        pending.pop_back();
        if (value->IsArray()) {
            for (const Value& element : value->GetArray()) pending.push_back(&element);
        } else if (value->IsObject()) {
            if (NamesTwice(*value)) return true;
            for (const auto& member : value->GetObject()) pending.push_back(&member.value);
        }
    }
    return false;
}

bool SameHash(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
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

bool ParseFileReport(const std::string& body, const std::string& sha1, Verdict* verdict, std::string* cause) {
    std::string why;
    std::string& reason = cause != nullptr ? *cause : why;
    rapidjson::Document document;
    // Iterative: a deeply nested answer must not exhaust the stack of the scanning thread.
    document.Parse<rapidjson::kParseIterativeFlag>(body.c_str(), body.size());
    if (document.HasParseError() || !document.IsObject()) {
        reason = "report is no JSON object";
        return false;
    }
    const Value* data = Member(document, "data");
    const Value* attributes = data != nullptr ? Member(*data, "attributes") : nullptr;
    const Value* stats = attributes != nullptr ? Member(*attributes, "last_analysis_stats") : nullptr;
    if (stats == nullptr || !stats->IsObject()) {
        reason = "report lacks data.attributes.last_analysis_stats";
        return false;
    }
    // The objects on the way to the statistics, and the one that holds the report's own hash,
    // are read by their first member of a name as well: one named twice leaves the verdict open.
    if (NamesTwice(document) || NamesTwice(*data) || NamesTwice(*attributes)) {
        reason = "report names a member of data.attributes, or on the way to it, twice";
        return false;
    }
    if (HasDuplicateMember(*stats)) {
        reason = "report names a member of last_analysis_stats twice";
        return false;
    }
    // A report on another file (a service or proxy that mixed its answers up) is no verdict on
    // this one.
    const Value* own = Member(*attributes, "sha1");
    if (own != nullptr && !(own->IsString() && SameHash(Text(own), sha1))) {
        reason = "report is on another file (its sha1 differs)";
        return false;
    }

    Verdict found;
    uint64_t counts[4] = {};
    const char* const names[4] = {"malicious", "suspicious", "undetected", "harmless"};
    for (int i = 0; i < 4; ++i) {
        if (!Count(*stats, names[i], &counts[i])) {
            reason = std::string(Member(*stats, names[i]) == nullptr ? "report lacks last_analysis_stats."
                                                                    : "report has no whole count in last_analysis_stats.") +
                     names[i];
            return false;
        }
    }
    const uint64_t malicious = counts[0], suspicious = counts[1];
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[3] == 0) {
        // No engine judged the file: neither clean nor anything else.
        *verdict = UnknownVerdict();
        return true;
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
