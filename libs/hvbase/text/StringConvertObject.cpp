#include "StringConvertObject.h"

#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "FailureLog.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

// The text itself is never named in a record: it may be a file's content.
bool NoText(const char* operation) { return RefuseWith(EINVAL, operation, std::string()); }

// Hands size bytes to out. The buffer takes a signed 32-bit size, so anything larger is
// refused rather than cut. Nothing is stored for empty text: the buffer ignores size 0 anyway.
bool Store(const char* operation, ExportBuffer::HvOutputData* out, const void* data, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return RefuseWith(EOVERFLOW, operation, std::to_string(size) + " bytes, more than a buffer holds");
    }
    if (size > 0) out->SetData(data, static_cast<int32_t>(size));
    return true;
}

// Both narrow forms are UTF-8 here, so between them the bytes go across unchanged.
bool CopyNarrow(const char* operation, const char* noText, const char* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return NoText(noText);
    return Store(operation, out, input, std::strlen(input));
}

}  // namespace

// An exception (only bad_alloc can come) must not cross into the module's frames: it answers false.
bool StringConvertObject::WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return NoText("WideToNarrow (no text or no buffer)");
    try {
        // Made per call, not kept per thread: the library is unloaded with the module, and
        // thread-local blocks of an unloaded library crash LeakSanitizer's exit scan.
        std::string narrow;
        VorText::AppendUtf8Of(narrow, input, std::wcslen(input));
        return Store("WideToNarrow", out, narrow.data(), narrow.size());
    } catch (...) {
        return RefuseWith(CaughtError(), "WideToNarrow", std::string());
    }
}

bool StringConvertObject::NarrowToWide(const char* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return NoText("NarrowToWide (no text or no buffer)");
    try {
        std::wstring wide = VorText::Utf8ToWide(input, std::strlen(input));
        return Store("NarrowToWide", out, wide.data(), wide.size() * sizeof(wchar_t));
    } catch (...) {
        return RefuseWith(CaughtError(), "NarrowToWide", std::string());
    }
}

bool StringConvertObject::ExternalToNarrow(const char* input, ExportBuffer::HvOutputData* out) {
    return CopyNarrow("ExternalToNarrow", "ExternalToNarrow (no text or no buffer)", input, out);
}

bool StringConvertObject::NarrowToExternal(const char* input, ExportBuffer::HvOutputData* out) {
    return CopyNarrow("NarrowToExternal", "NarrowToExternal (no text or no buffer)", input, out);
}

}  // namespace HvBaseLib
