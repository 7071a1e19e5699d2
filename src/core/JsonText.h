// The JSON texts handed to scripts: pretty-printed with four blanks per level, texts escaped
// as the writer does (bytes from 0x80 up copied unchanged).
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Writes one JSON text with write(JsonWriter&) and answers it.
template <class Write>
std::string PrettyJson(Write write) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.SetIndent(' ', 4);
    write(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A text member up to its first zero byte.
inline void JsonText(JsonWriter& writer, const char* key, const std::string& text) {
    writer.Key(key);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(std::strlen(text.c_str())));
}

// Appends bytes[0, size) to out as a JSON string, quotes included, escaped exactly as the
// writer above escapes: a quotation mark and a backslash get a backslash, \b \t \n \f \r
// stand for themselves, the other bytes below 0x20 become \u00 and two upper-case hex digits,
// and every other byte is copied. For the file list, whose entries (millions of small objects)
// are written by hand straight into room sized beforehand rather than through the writer and
// its buffer that grows and is copied again; the tests hold it to the writer byte for byte.
inline void AppendJsonString(std::string& out, const char* bytes, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    size_t plain = 0;  // start of the bytes not yet appended
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(bytes + plain, i - plain);
        plain = i + 1;
        const char* shortForm = nullptr;
        switch (c) {
            case '"': shortForm = "\\\""; break;
            case '\\': shortForm = "\\\\"; break;
            case '\b': shortForm = "\\b"; break;
            case '\t': shortForm = "\\t"; break;
            case '\n': shortForm = "\\n"; break;
            case '\f': shortForm = "\\f"; break;
            case '\r': shortForm = "\\r"; break;
            default: break;
        }
        if (shortForm != nullptr) {
            out.append(shortForm, 2);
        } else {
            const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(code, sizeof code);
        }
    }
    out.append(bytes + plain, size - plain);
    out.push_back('"');
}

// What escaping adds to each byte: 1 for a quotation mark, a backslash and the bytes with a
// short form, 5 for the other bytes below 0x20. Looked up, not tested, as paths by the million
// go through JsonStringSize.
struct JsonEscapeSizes {
    unsigned char extra[256] = {};
    constexpr JsonEscapeSizes() {
        for (int c = 0; c < 0x20; ++c) extra[c] = 5;
        for (unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) extra[c] = 1;
    }
};
inline constexpr JsonEscapeSizes kJsonEscapeSizes{};

// True when none of the eight bytes of block needs escaping. Each test is the exact "some byte
// is below n" of a word (n up to 0x80, bytes from 0x80 up never counting), over the block and
// over it xor a quotation mark and a backslash in every byte.
inline bool JsonPlainBlock(uint64_t block) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = 0x8080808080808080u;
    auto anyBelow = [](uint64_t word, uint64_t n) { return (word - kOnes * n) & ~word & kHigh; };
    return (anyBelow(block, 0x20) | anyBelow(block ^ (kOnes * '"'), 1) | anyBelow(block ^ (kOnes * '\\'), 1)) == 0;
}

// The bytes AppendJsonString appends for bytes[0, size). Most paths have nothing to escape:
// they are passed over eight bytes at a time up to the first block that has something.
inline size_t JsonStringSize(const char* bytes, size_t size) {
    size_t total = size + 2;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t block;
        std::memcpy(&block, bytes + i, sizeof block);
        if (!JsonPlainBlock(block)) break;
    }
    for (; i < size; ++i) total += kJsonEscapeSizes.extra[static_cast<unsigned char>(bytes[i])];
    return total;
}
