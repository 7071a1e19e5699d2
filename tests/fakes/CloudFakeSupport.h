// What the cloud-library doubles (the C++ one and the foreign one) share: their record and
// settings, kept in the base double's, and the behaviour of their objects apart from how the
// objects are laid out.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace CloudFake {

// Appends "VorCloudScan <line>" to the base double's record.
void Record(const std::string& line);
// A setting of the base double ("cloud:..."); false when there is none.
bool Setting(const std::string& key, std::string& value);
// The next character of a queued setting; true (go on) when the queue is empty.
bool NextAnswer(const std::string& key);
std::string Text(const char* text);

// What every object of the double shares: a name for the record and a released mark.
struct Tracked {
    std::string name;
    bool released = false;

    void Init(const char* kind);
    void Use(const std::string& what);
    void Give(const std::string& how);
};

// Kept on purpose: a released object must still be there to tell that it is used again.
void KeepObject(void* object);
template <class T>
T* Keep(T* object) {
    KeepObject(object);
    return object;
}

// A data object's values and its operations on them; the answers are 0 for done.
struct DataValues : Tracked {
    std::map<std::string, std::string> values;

    int32_t Put(const char* key, const char* value);
    int32_t ReadInt(const char* key, int32_t* value);
    // Copies as much as fits and adds a zero byte only where there is room.
    int32_t ReadString(const char* key, char* text, int32_t* length);
    // A scan saw this object: the verdict it is told to give.
    void Judge();
};

}  // namespace CloudFake
