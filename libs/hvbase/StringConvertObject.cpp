#include "StringConvertObject.h"

#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

// Hands size bytes to out. The buffer takes a signed 32-bit size, so anything larger is
// refused rather than cut. Nothing is stored for empty text: the buffer ignores size 0 anyway.
bool Store(ExportBuffer::HvOutputData* out, const void* data, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if (size > 0) out->SetData(data, static_cast<int32_t>(size));
    return true;
}

// Both narrow forms are UTF-8 here, so between them the bytes go across unchanged.
bool CopyNarrow(const char* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return false;
    return Store(out, input, std::strlen(input));
}

}  // namespace

// An exception (only bad_alloc can come) must not cross into the module's frames: it answers false.
bool StringConvertObject::WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return false;
    try {
        // A walk converts every path it reports: the room is kept per thread, not made per call.
        thread_local std::string narrow;
        narrow.clear();
        VorText::AppendUtf8Of(narrow, input, std::wcslen(input));
        return Store(out, narrow.data(), narrow.size());
    } catch (...) {
        return false;
    }
}

bool StringConvertObject::NarrowToWide(const char* input, ExportBuffer::HvOutputData* out) {
    if (input == nullptr || out == nullptr) return false;
    try {
        std::wstring wide = VorText::Utf8ToWide(input, std::strlen(input));
        return Store(out, wide.data(), wide.size() * sizeof(wchar_t));
    } catch (...) {
        return false;
    }
}

bool StringConvertObject::ExternalToNarrow(const char* input, ExportBuffer::HvOutputData* out) {
    return CopyNarrow(input, out);
}

bool StringConvertObject::NarrowToExternal(const char* input, ExportBuffer::HvOutputData* out) {
    return CopyNarrow(input, out);
}

}  // namespace HvBaseLib
