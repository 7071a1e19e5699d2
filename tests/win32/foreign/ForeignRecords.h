// The records that cross the library boundary, as the other compiler lays them out: byte
// arrays written and read at explicit offsets, never a struct of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Foreign {

// The web-service record: a 32-bit value, then six text objects of 24 bytes. A text object
// holds up to 15 characters inline in its first 16 bytes, a longer text as a pointer there;
// then the length and the capacity, 32 bits each.
namespace WebRecord {
constexpr size_t kValue = 0;
constexpr size_t kFirstText = 4;
constexpr size_t kTextSize = 24;
constexpr size_t kTextCount = 6;
constexpr size_t kSize = 148;
constexpr size_t kLength = 16;
constexpr size_t kCapacity = 20;
constexpr uint32_t kInlineCapacity = 15;
static_assert(kFirstText + kTextCount * kTextSize == kSize, "six texts after the value fill 148 bytes");
static_assert(kCapacity + 4 == kTextSize && kLength + 4 == kCapacity, "length and capacity close a text object");
static_assert(sizeof(void*) <= kLength, "a text's pointer fits where its inline characters go");

inline void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Writes one record into bytes (kSize of them); a text longer than 15 characters is referred
// to, so it must outlive the record.
inline void Build(uint8_t* bytes, uint32_t value, const std::string* const texts[kTextCount]) {
    std::memset(bytes, 0, kSize);
    Put32(bytes + kValue, value);
    for (size_t i = 0; i < kTextCount; ++i) {
        uint8_t* text = bytes + kFirstText + i * kTextSize;
        const std::string& chars = *texts[i];
        Put32(text + kLength, static_cast<uint32_t>(chars.size()));
        if (chars.size() <= kInlineCapacity) {
            std::memcpy(text, chars.c_str(), chars.size() + 1);
            Put32(text + kCapacity, kInlineCapacity);
        } else {
            const char* pointer = chars.c_str();
            std::memcpy(text, &pointer, sizeof pointer);
            Put32(text + kCapacity, static_cast<uint32_t>(chars.size()));
        }
    }
}
}  // namespace WebRecord

// The engine's option record: the type as 32 bits at byte 0, the value's bytes from byte 8.
namespace OptionRecord {
constexpr size_t kType = 0;
constexpr size_t kValue = 8;
constexpr size_t kValueSize = 8;
constexpr size_t kSize = 16;
static_assert(kValue + kValueSize == kSize, "the value closes the 16-byte record");

inline uint32_t Type(const uint8_t* record) {
    uint32_t type = 0;
    std::memcpy(&type, record + kType, 4);
    return type;
}
}  // namespace OptionRecord

// A 16-byte interface id, passed by value: the first field 32 bits, then two of 16, then
// eight bytes, each field little-endian.
struct InterfaceId {
    uint8_t bytes[16];
};
static_assert(sizeof(InterfaceId) == 16, "an interface id is 16 bytes");

}  // namespace Foreign
