/*
 * Gives the cloud-library doubles their record, their settings and the behaviour of their data
 * objects. Record and Setting go through entries of the base double, looked up by name at each
 * call, so both doubles share one record and one set of settings. Tracked writes each use of an
 * object to that record and marks uses after a release as errors. DataValues builds on it: Put
 * fills the map, Judge merges in the verdict from the settings, and the two Read methods hand the
 * values out.
 */
#include "CloudFakeSupport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "HvFakeApi.h"
#include "LibraryNames.h"
#include "Platform.h"

namespace CloudFake {
namespace {

// An entry of the base double already loaded in the process (no reference is taken).
void* BaseEntry(const char* name) {
    // Null while the base double is not loaded; Record then drops its line and Setting finds
    // nothing.
    Platform::ModuleHandle base = Platform::FindLoadedModuleA(VorLibraryNames::kBaseLibraryA);
    return base != nullptr ? Platform::FindEntry(base, name) : nullptr;
}

// Guards the serial number and the list of kept objects, not the values of a data object.
std::mutex g_lock;
int g_serial = 0;

// Takes "key=value" lines, split at the first equals sign, so a value may contain more of them.
// Lines without one are skipped, and a key already present is overwritten.
void Apply(std::map<std::string, std::string>& values, const std::string& lines) {
    size_t start = 0;
    while (start <= lines.size()) {
        size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace

void Record(const std::string& line) {
    if (auto record = reinterpret_cast<HvFakeRecordFn>(BaseEntry(HVFAKE_RECORD))) record(("VorCloudScan " + line).c_str());
}

bool Setting(const std::string& key, std::string& value) {
    auto get = reinterpret_cast<HvFakeGetFn>(BaseEntry(HVFAKE_GET));
    if (get == nullptr) return false;
    // The first call, without a buffer, only asks for the length; a length of -1 means that there
    // is no such setting. An empty setting is still found and gives an empty value.
    size_t length = get(key.c_str(), nullptr, 0);
    if (length == static_cast<size_t>(-1)) return false;
    value.assign(length, '\0');
    if (length > 0) get(key.c_str(), &value[0], length);
    return true;
}

bool NextAnswer(const std::string& key) {
    std::string queue;
    if (!Setting(key, queue) || queue.empty()) return true;
    // Stores the queue back without its first character: "10" answers true and leaves "0", the
    // next call answers false and leaves it empty, and from then on the answer is true.
    if (auto set = reinterpret_cast<HvFakeSetFn>(BaseEntry(HVFAKE_SET))) set(key.c_str(), queue.data() + 1, queue.size() - 1);
    return queue[0] != '0';
}

std::string Text(const char* text) {
    if (text == nullptr) return "(null)";
    return *text == '\0' ? "\"\"" : text;
}

void Tracked::Init(const char* kind) {
    std::lock_guard<std::mutex> guard(g_lock);
    // One counter serves all kinds, so a number occurs once in the whole record.
    name = std::string(kind) + "#" + std::to_string(++g_serial);
}

void Tracked::Use(const std::string& what) {
    // The error line comes in addition: the use itself is recorded too, and the call goes on.
    if (released) Record("ERROR " + name + "." + what + " after its release");
    Record(name + "." + what);
}

void Tracked::Give(const std::string& how) {
    if (released) Record("ERROR " + name + " given up twice (" + how + ")");
    released = true;
    Record(name + "." + how);
}

void KeepObject(void* object) {
    // The vector is never deleted, so the kept objects stay reachable even while the process shuts
    // down.
    static std::vector<void*>* kept = new std::vector<void*>();
    std::lock_guard<std::mutex> guard(g_lock);
    kept->push_back(object);
}

int32_t DataValues::Put(const char* key, const char* value) {
    Use("PutString " + Text(key) + " " + Text(value));
    std::string failing;
    // The setting names one key whose Put is to fail. The call is in the record by then, but the
    // value is not stored.
    if (key == nullptr || value == nullptr || (Setting("cloud:putfail", failing) && failing == key)) return 1;
    values[key] = value;
    return 0;
}

int32_t DataValues::ReadInt(const char* key, int32_t* value) {
    Use("GetInt " + Text(key));
    auto it = key != nullptr ? values.find(key) : values.end();
    if (it == values.end() || value == nullptr) return 1;
    // A value that is no 32-bit number answers as a missing one; nothing may throw here.
    char* end = nullptr;
    // strtol sets errno only on failure, so an old error has to be cleared first.
    errno = 0;
    long number = std::strtol(it->second.c_str(), &end, 10);
    // Refuses an empty text, trailing characters as in "12x", and numbers outside 32 bits;
    // 3000000000 fits a 64-bit long and is caught only by the range check.
    if (errno != 0 || end == it->second.c_str() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return 1;
    *value = static_cast<int32_t>(number);
    return 0;
}

int32_t DataValues::ReadString(const char* key, char* text, int32_t* length) {
    Use("GetString " + Text(key) + " " + (length != nullptr ? std::to_string(*length) : "(null)"));
    auto it = key != nullptr ? values.find(key) : values.end();
    if (it == values.end() || text == nullptr || length == nullptr || *length <= 0) return 1;
    size_t capacity = static_cast<size_t>(*length);
    size_t count = it->second.size() < capacity ? it->second.size() : capacity;
    std::memcpy(text, it->second.data(), count);
    // With room for 4, "trojan" gives "troj" without a zero byte and a length of 4; with room for
    // 16 it gives all 6 characters and a zero byte. The length never counts the zero.
    if (count < capacity) text[count] = '\0';
    *length = static_cast<int32_t>(count);
    return 0;
}

void DataValues::Judge() {
    std::string lines;
    auto path = values.find("file.path");
    // A verdict for this very path takes precedence over the general one; they are not combined.
    // With neither set, the values stay as they are.
    if (path != values.end() && Setting("cloud:verdict:" + path->second, lines)) {
        Apply(values, lines);
    } else if (Setting("cloud:verdict", lines)) {
        Apply(values, lines);
    }
}

}  // namespace CloudFake
