#include "StringConvertHelper.h"

#include "ComponentObject.h"
#include "HvOutputDataImpl.h"
#include "ProcessLifetime.h"

#include <new>

namespace HvBase {
namespace {

// The bytes the object stored, as given (inner zero bytes kept, the buffer's four trailing
// zero bytes not part of it).
std::string NarrowResult(ExportBuffer::HvOutputDataImpl& out) {
    uint32_t size = 0;
    const void* data = out.GetData(&size);
    // The size is tested as a signed number: 0 and values from 0x80000000 up both give the empty
    // text.
    if (data == nullptr || static_cast<int32_t>(size) < 1) return std::string();
    return std::string(static_cast<const char*>(data), size);
}

std::wstring WideResult(ExportBuffer::HvOutputDataImpl& out) {
    uint32_t size = 0;
    const void* data = out.GetData(&size);
    if (data == nullptr || static_cast<int32_t>(size) < 1) return std::wstring();
    // The size counts bytes, the string counts characters: with a two-byte wchar_t, 10 bytes make
    // 5 characters, and an odd last byte is dropped.
    return std::wstring(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
}

template <class Input, class Result, class Call>
Result Convert(IStringConvertObject* object, const Input* input, Call call,
               Result (*read)(ExportBuffer::HvOutputDataImpl&)) {
    if (object == nullptr || input == nullptr) return Result();
    ExportBuffer::HvOutputDataImpl out;
    const bool converted = (object->*call)(input, &out);
    // A text the buffer could not hold is no text: the caller fails as for any exhausted
    // allocation, now that the base library's call has returned.
    if (out.Refused()) throw std::bad_alloc();
    if (!converted) return Result();
    return read(out);
}

}  // namespace

StringConvertHelper& StringConvertHelper::Instance() {
    static StringConvertHelper* instance = KeepForProcess(new StringConvertHelper());
    return *instance;
}

StringConvertHelper::StringConvertHelper() { Create(); }

bool StringConvertHelper::Create() { return CreateComponent(ComponentId::kStringConvert, m_pConvert, nullptr); }

std::string StringConvertHelper::WideToNarrow(const wchar_t* input) const {
    return Convert(m_pConvert, input, &IStringConvertObject::WideToNarrow, NarrowResult);
}

bool StringConvertHelper::WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData& out) const {
    // With no object or null input, out is not touched and keeps its earlier content; a caller
    // that reuses one buffer has to empty it itself.
    return m_pConvert != nullptr && input != nullptr && m_pConvert->WideToNarrow(input, &out);
}

std::wstring StringConvertHelper::NarrowToWide(const char* input) const {
    return Convert(m_pConvert, input, &IStringConvertObject::NarrowToWide, WideResult);
}

std::string StringConvertHelper::ExternalToNarrow(const char* input) const {
    return Convert(m_pConvert, input, &IStringConvertObject::ExternalToNarrow, NarrowResult);
}

std::string StringConvertHelper::NarrowToExternal(const char* input) const {
    return Convert(m_pConvert, input, &IStringConvertObject::NarrowToExternal, NarrowResult);
}

}  // namespace HvBase

std::string WideToNarrow(const wchar_t* input) { return HvBase::StringConvertHelper::Instance().WideToNarrow(input); }
std::wstring NarrowToWide(const char* input) { return HvBase::StringConvertHelper::Instance().NarrowToWide(input); }
std::string ExternalToNarrow(const char* input) {
    return HvBase::StringConvertHelper::Instance().ExternalToNarrow(input);
}
std::string NarrowToExternal(const char* input) {
    return HvBase::StringConvertHelper::Instance().NarrowToExternal(input);
}

// Only the pointer is passed on, so a text holding "ab", a zero byte and "cd" is converted as
// "ab".
std::wstring ToWString(std::string text) { return NarrowToWide(text.c_str()); }
std::string ToString(const wchar_t* text) { return WideToNarrow(text); }
bool ToString(const wchar_t* text, ExportBuffer::HvOutputData& out) {
    return HvBase::StringConvertHelper::Instance().WideToNarrow(text, out);
}

// The intermediate text goes on as a terminated text: an inner zero byte cuts it, and an
// empty one still reaches the second conversion.
std::string WideToExternal(const wchar_t* text) { return NarrowToExternal(WideToNarrow(text).c_str()); }
// The temporary narrow string lives until the whole expression ends, so its pointer stays valid
// during the second conversion. A null text becomes an empty one after the first step.
std::wstring ExternalToWide(const char* text) { return NarrowToWide(ExternalToNarrow(text).c_str()); }
