// The file list JSON two ways, for the tests that hold the collector's hand-written text to
// the JSON writer: the collector fed report by report, and the writer over an ordered map that
// keeps the first flag of each path.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FileCallbackImpl.h"
#include "JsonText.h"
#include "StringConvertHelper.h"

namespace FileListReference {

using Reports = std::vector<std::pair<std::wstring, bool>>;

// What RVK_EnumFiles makes of the reports; "failed" when the collector could not keep them.
inline std::string Collected(const Reports& reports) {
    FileCallbackImpl callback;
    for (const auto& report : reports) callback.OnFile(report.first.c_str(), report.second);
    if (callback.Failed()) return "failed";
    std::string text(callback.JsonSize(), '\0');
    callback.WriteJson(&text[0]);
    return text;
}

// The same list by the writer: paths as the conversion object gives them, up to their first
// zero byte, in byte order; "isfile" the negated flag of a path's first report.
inline std::string ByTheWriter(const Reports& reports) {
    std::map<std::string, bool> entries;
    for (const auto& report : reports) entries.emplace(ToString(report.first.c_str()).c_str(), report.second);
    return PrettyJson([&](JsonWriter& writer) {
        writer.StartArray();
        for (const auto& entry : entries) {
            writer.StartObject();
            JsonText(writer, "path", entry.first);
            writer.Key("isfile");
            writer.Bool(!entry.second);
            writer.EndObject();
        }
        writer.EndArray();
    });
}

}  // namespace FileListReference
