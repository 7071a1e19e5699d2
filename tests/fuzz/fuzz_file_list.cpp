// The cloud file list (a JSON array of paths) as the list scan reads it: converted to wide text
// through the base library, parsed strictly, string elements kept up to their first zero
// character. The reference parses the same bytes as UTF-8 JSON and converts each string on
// its own: both must accept the same texts and, where no \u escape could make the two routes
// spell a character differently, give the same paths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "CloudScanHelper.h"
#include "FuzzCheck.h"
#include "FuzzModule.h"
#include "Utf8Text.h"

namespace {

bool ReferenceList(const std::string& text, std::vector<std::wstring>* paths) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    if (document.HasParseError() || !document.IsArray()) return false;
    for (const auto& element : document.GetArray()) {
        if (element.IsString()) paths->push_back(VorText::Utf8ToWide(element.GetString(), std::strlen(element.GetString())));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadBaseLibraryOrStop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The list reaches the module as a C string: it ends at its first zero byte.
    const std::string list(reinterpret_cast<const char*>(data), size);
    const std::string text = list.c_str();
    std::vector<std::wstring> paths, expected;
    const bool parsed = CloudScanHelper::ParseFileList(list.c_str(), &paths);
    const bool reference = ReferenceList(text, &expected);
    FUZZ_CHECK(parsed == reference, Shown(text));
    if (!parsed) {
        FUZZ_CHECK(paths.empty(), "a refused list gave paths: " + Shown(text));
        return 0;
    }
    // A \u escape of half a surrogate pair is one wide character on the module's route and
    // three escaped bytes on the reference's; only the count of paths is compared then.
    FUZZ_CHECK(paths.size() == expected.size(), Shown(text));
    if (text.find("\\u") == std::string::npos) FUZZ_CHECK(paths == expected, Shown(text));
    for (const std::wstring& path : paths) FUZZ_CHECK(path.find(L'\0') == std::wstring::npos, Shown(text));
    return 0;
}
