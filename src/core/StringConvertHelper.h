// Every text conversion of the module goes through the base library's string-conversion
// object: wide <-> narrow, and narrow <-> the external narrow form.
#pragma once

#include <string>

#include "HvBaseObjects.h"

namespace HvBase {

class StringConvertHelper {
public:
    // The process-wide wrapper, made on first use and never destroyed.
    static StringConvertHelper& Instance();

    StringConvertHelper();
    StringConvertHelper(const StringConvertHelper&) = delete;
    StringConvertHelper& operator=(const StringConvertHelper&) = delete;

    std::string WideToNarrow(const wchar_t* input) const;
    std::wstring NarrowToWide(const char* input) const;
    std::string ExternalToNarrow(const char* input) const;
    std::string NarrowToExternal(const char* input) const;

private:
    bool Create();

    IStringConvertObject* m_pConvert = nullptr;
};

}  // namespace HvBase

std::string WideToNarrow(const wchar_t* input);
std::wstring NarrowToWide(const char* input);
std::string ExternalToNarrow(const char* input);
std::string NarrowToExternal(const char* input);

// The chains the rest of the module calls.
std::wstring ToWString(std::string text);
std::string ToString(const wchar_t* text);
std::string WideToExternal(const wchar_t* text);
std::wstring ExternalToWide(const char* text);
