// The JSON texts handed to scripts: pretty-printed with four blanks per level, texts escaped
// as the writer does (bytes from 0x80 up copied unchanged).
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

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
