// The web-service record that the base library builds and hands to the module, byte for byte:
// a 32-bit value and six narrow text objects of 24 bytes each, 148 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 4)

// A narrow text in the library's string layout: short texts (capacity below 16) inline, longer
// ones through a pointer, then the length and the capacity, both without the terminating zero.
struct WebServiceText {
    union {
        char inlineChars[16];
        const char* pointer;
    } data;
    uint32_t length;
    uint32_t capacity;

    static constexpr uint32_t kInlineCapacity = 15;

    // The text object for text as the library lays it out: inline up to 15 characters, else a
    // pointer to text, which must then outlive the record.
    static WebServiceText Refer(const std::string& text) {
        WebServiceText object;
        std::memset(&object, 0, sizeof object);
        object.length = static_cast<uint32_t>(text.size());
        if (text.size() <= kInlineCapacity) {
            object.capacity = kInlineCapacity;
            std::memcpy(object.data.inlineChars, text.c_str(), text.size() + 1);
        } else {
            object.capacity = static_cast<uint32_t>(text.size());
            object.data.pointer = text.c_str();
        }
        return object;
    }

    // The text up to its first zero byte, read as the library laid it out: the 16 inline bytes,
    // or length bytes at the address.
    std::string Read() const {
        if (capacity <= kInlineCapacity) return std::string(data.inlineChars, strnlen(data.inlineChars, 16));
        if (data.pointer == nullptr) return std::string();
        std::string text(data.pointer, length);
        text.resize(std::strlen(text.c_str()));
        return text;
    }
};

struct WebServiceRecord {
    uint32_t value;
    WebServiceText text1;
    WebServiceText text2;
    WebServiceText text3;
    WebServiceText text4;
    WebServiceText text5;
    WebServiceText text6;
};

#pragma pack(pop)

static_assert(sizeof(WebServiceText) == 24, "a text object takes 24 bytes");
static_assert(offsetof(WebServiceText, length) == 16 && offsetof(WebServiceText, capacity) == 20,
              "length and capacity follow the 16 bytes of characters");
static_assert(sizeof(WebServiceRecord) == 148, "the record takes 148 bytes");
static_assert(offsetof(WebServiceRecord, text1) == 4 && offsetof(WebServiceRecord, text6) == 124,
              "the texts follow the value without padding");
