/*
 * Stores a file's properties as text under text keys and reads them back as text or as 32-bit
 * integers. Every access to the map happens under the object's lock, so several threads may use
 * one object. The list owns the objects added to it and releases them when it is itself destroyed;
 * it has no lock of its own.
 */
#include "CloudData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace VorCloud {

int32_t CloudData::PutString(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return kBadArgument;
    std::lock_guard<std::mutex> guard(m_lock);
    m_values[key] = value;
    return 0;
}

void CloudData::PutInt(const char* key, int64_t value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_values[key] = std::to_string(value);
}

int32_t CloudData::GetInt(const char* key, int32_t* value) {
    if (key == nullptr || value == nullptr) return kBadArgument;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_values.find(key);
        if (it == m_values.end()) return kMissingKey;
        text = it->second;
    }
    if (text.empty()) return kNotANumber;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would spoil
    // a good number.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text.c_str(), &end, 10);
    // "12abc" stops at 'a' and "2147483648" exceeds the range; both leave the caller's value
    // untouched.
    if (errno != 0 || *end != '\0' || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        return kNotANumber;
    }
    *value = static_cast<int32_t>(number);
    return 0;
}

int32_t CloudData::GetString(const char* key, char* text, int32_t* length) {
    if (key == nullptr || text == nullptr || length == nullptr || *length <= 0) return kBadArgument;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_values.find(key);
    if (it == m_values.end()) return kMissingKey;
    // Cut to the capacity, always zero-terminated; the length tells what was written.
    size_t fits = static_cast<size_t>(*length) - 1;
    // With a capacity of 8, fits is 7, so a ten-character value is written as seven characters and
    // a zero, and the length becomes 7.
    size_t count = it->second.size() < fits ? it->second.size() : fits;
    std::memcpy(text, it->second.data(), count);
    text[count] = '\0';
    *length = static_cast<int32_t>(count);
    return 0;
}

void CloudDataList::Add(CloudScan::ICloudData* data) {
    if (data == nullptr) return;
    try {
        m_entries.push_back(data);
    } catch (...) {
        data->Release();  // taken over, so given up even when it cannot be kept
    }
}

CloudDataList::~CloudDataList() {
    for (CloudScan::ICloudData* data : m_entries) data->Release();
}

}  // namespace VorCloud
