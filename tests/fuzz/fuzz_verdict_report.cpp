// The cloud library's readers of outside text: the verdict report of the service, the service
// URL and the settings file. The first byte picks the reader, the rest is its text. Each
// answer is held against a reference: the report's verdict read through JSON pointers, the
// URL written back and read again, the settings file read line by line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "CloudSettings.h"
#include "FileReport.h"
#include "FuzzCheck.h"

using namespace VorCloud;

namespace {

using rapidjson::Pointer;
using rapidjson::Value;

std::string Text(const Value* value) {
    return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                                 : std::string();
}

// The hash every report is read as an answer about.
const std::string kAsked = "3395856ce81f2b7382dee72602f798b642f14140";

// Whether a name stands twice among the object's own members: counted by name over every pair
// of members, the plain way.
bool OwnNameTwice(const Value& object) {
    for (auto a = object.MemberBegin(); a != object.MemberEnd(); ++a) {
        for (auto b = a + 1; b != object.MemberEnd(); ++b) {
            if (a->name == b->name) return true;
        }
    }
    return false;
}

// Whether a name stands twice in one object anywhere within value.
bool NamedTwice(const Value& value) {
    std::vector<const Value*> pending{&value};
    while (!pending.empty()) {
        const Value* v = pending.back();
        pending.pop_back();
        if (v->IsArray()) {
            for (const Value& element : v->GetArray()) pending.push_back(&element);
        } else if (v->IsObject()) {
            if (OwnNameTwice(*v)) return true;
            for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) pending.push_back(&m->value);
        }
    }
    return false;
}

// The verdict a report stands for; false when it gives none: no JSON object, no statistics
// object, a name twice among the own members of the report, its data or its attributes (a
// pointer reads the first of two, another reader the last), a statistics object with a name
// twice anywhere in it, a sha1 attribute other than the hash
// asked about (in any case), or one of the four counts missing or not a non-negative integer.
// All four counts 0 is the unknown verdict.
bool ReferenceVerdict(const std::string& body, Verdict* verdict) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(body.c_str(), body.size());
    if (document.HasParseError() || !document.IsObject()) return false;
    const Value* stats = Pointer("/data/attributes/last_analysis_stats").Get(document);
    if (stats == nullptr || !stats->IsObject()) return false;
    const Value* data = Pointer("/data").Get(document);
    const Value* attributes = Pointer("/data/attributes").Get(document);
    if (OwnNameTwice(document) || OwnNameTwice(*data) || OwnNameTwice(*attributes)) return false;
    if (NamedTwice(*stats)) return false;
    const Value* own = Pointer("/data/attributes/sha1").Get(document);
    if (own != nullptr) {
        if (!own->IsString() || own->GetStringLength() != kAsked.size()) return false;
        for (size_t i = 0; i < kAsked.size(); ++i) {
            char c = own->GetString()[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kAsked[i]) return false;
        }
    }
    uint64_t counts[4];
    const char* names[] = {"malicious", "suspicious", "undetected", "harmless"};
    for (int i = 0; i < 4; ++i) {
        auto it = stats->FindMember(names[i]);
        if (it == stats->MemberEnd() || !it->value.IsUint64()) return false;
        counts[i] = it->value.GetUint64();
    }
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[3] == 0) {
        *verdict = Verdict{};
        return true;
    }
    Verdict found;
    found.level = counts[0] > 0 ? 3 : counts[1] > 0 ? 2 : 1;
    found.subLevel = counts[0] > 0x7fffffff ? 0x7fffffff : static_cast<int>(counts[0]);
    found.name = Text(Pointer("/data/attributes/popular_threat_classification/suggested_threat_label").Get(document));
    found.category =
        Text(Pointer("/data/attributes/popular_threat_classification/popular_threat_category/0/value").Get(document));
    const Value* results = Pointer("/data/attributes/last_analysis_results").Get(document);
    if (found.name.empty() && counts[0] > 0 && results != nullptr && results->IsObject()) {
        for (const auto& engine : results->GetObject()) {
            if (!engine.value.IsObject()) continue;
            auto category = engine.value.FindMember("category");
            auto result = engine.value.FindMember("result");
            if (category == engine.value.MemberEnd() || Text(&category->value) != "malicious") continue;
            if (result != engine.value.MemberEnd() && !Text(&result->value).empty()) {
                found.name = Text(&result->value);
                break;
            }
        }
    }
    *verdict = found;
    return true;
}

void CheckReport(const std::string& body) {
    Verdict got{7, 7, "(untouched)", "(untouched)"}, expected;
    const bool parsed = ParseFileReport(body, kAsked, &got);
    const bool reference = ReferenceVerdict(body, &expected);
    FUZZ_CHECK(parsed == reference, Shown(body));
    if (!parsed) {
        FUZZ_CHECK(got.level == 7 && got.name == "(untouched)", "a failed parse wrote a verdict: " + Shown(body));
        return;
    }
    FUZZ_CHECK(got.level == expected.level && got.subLevel == expected.subLevel, Shown(body));
    FUZZ_CHECK(got.name == expected.name && got.category == expected.category, Shown(body));
}

bool Control(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// An accepted URL names a service the client can reach, and writing it out and reading it
// again gives the same service: nothing was accepted that cannot be said back.
void CheckUrl(const std::string& text) {
    ServiceUrl url;
    if (!ParseServiceUrl(text, &url)) return;
    FUZZ_CHECK(url.scheme == "http" || url.scheme == "https", Shown(text));
    FUZZ_CHECK(!url.host.empty() && !Control(url.host), Shown(text));
    FUZZ_CHECK(url.host.find_first_of("/?#@ ") == std::string::npos, Shown(text));
    FUZZ_CHECK(url.port >= 1 && url.port <= 65535, Shown(text));
    FUZZ_CHECK(url.pathPrefix.empty() || (url.pathPrefix.front() == '/' && url.pathPrefix.back() != '/'), Shown(text));
    ServiceUrl again;
    const std::string written = url.Origin() + url.pathPrefix;
    FUZZ_CHECK(ParseServiceUrl(written, &again), Shown(text) + " written as " + Shown(written));
    FUZZ_CHECK(again.scheme == url.scheme && again.host == url.host && again.port == url.port &&
                   again.pathPrefix == url.pathPrefix,
               Shown(text) + " written as " + Shown(written));
}

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && space(text[begin])) ++begin;
    while (end > begin && space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// "key = value" lines; '#' starts a comment line; keys without case; later keys win.
std::map<std::string, std::string> ReferenceConfig(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (!key.empty()) values[key] = Trim(line.substr(equals + 1));
    }
    return values;
}

// A positive whole number of decimal digits.
bool PositiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::atol(text.c_str()) > 0;
}

void CheckSettings(const std::string& text) {
    const std::map<std::string, std::string> expected = ReferenceConfig(text);
    FUZZ_CHECK(ParseConfig(text) == expected, Shown(text));

    static const std::string path = [] {
        char name[] = "/tmp/vorfuzz-settings-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    Settings settings;
    const bool loaded = LoadSettings(path, &settings);
    auto value = [&](const char* key) {
        auto it = expected.find(key);
        return it == expected.end() ? std::string() : it->second;
    };
    ServiceUrl url;
    bool usable = ParseServiceUrl(value("url"), &url) && !Control(value("apikey")) && !Control(value("cafile"));
    // The pacing and the worker count, when written, must be positive numbers: a text that is
    // plainly none (zero, or with anything but digits and a point) makes no settings. An empty
    // value (which may stand for "not set") and a fraction such as "1.5" are not pinned down.
    bool pinned = true;
    // The worker count is a whole number from 1 to 64, leading zeros allowed.
    if (expected.count("threads") != 0 && PositiveNumber(value("threads")) && std::atol(value("threads").c_str()) > 64) {
        usable = false;
    }
    for (const char* key : {"rate", "threads"}) {
        if (expected.count(key) == 0 || PositiveNumber(value(key))) continue;
        const std::string given = value(key);
        if (given.empty()) {
            pinned = false;
        } else if (given.find_first_not_of("0123456789.") != std::string::npos || given.find_first_not_of("0.") == std::string::npos) {
            usable = false;
        } else {
            pinned = false;
        }
    }
    if (pinned || !usable) FUZZ_CHECK(loaded == usable, Shown(text));
    if (loaded) {
        FUZZ_CHECK(settings.apiKey == value("apikey") && settings.caFile == value("cafile"), Shown(text));
        FUZZ_CHECK(settings.url.host == url.host && settings.url.port == url.port, Shown(text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings come from the file alone.
    for (const char* variable : {"VORCLOUD_URL", "VORCLOUD_APIKEY", "VORCLOUD_CAFILE", "VORCLOUD_RATE", "VORCLOUD_THREADS"}) {
        unsetenv(variable);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: CheckReport(text); break;
        case 1: CheckUrl(text); break;
        default: CheckSettings(text); break;
    }
    return 0;
}
