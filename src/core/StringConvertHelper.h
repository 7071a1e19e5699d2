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
    // The same conversion into a buffer of the caller's, for callers that convert millions of
    // texts and keep them elsewhere: the object stores into out directly. False when the object
    // is missing or fails.
    bool WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData& out) const;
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
// ToString into the caller's buffer: what ToString answers is what out holds afterwards (the
// empty text when this answers false or nothing was stored).
bool ToString(const wchar_t* text, ExportBuffer::HvOutputData& out);
std::string WideToExternal(const wchar_t* text);
std::wstring ExternalToWide(const char* text);
