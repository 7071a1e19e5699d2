// UTF-8 <-> wchar_t conversion that maps every byte sequence losslessly: a byte that is not
// part of a valid UTF-8 sequence becomes the wide character U+DC80..U+DCFF (0xDC00 + byte) and
// turns back into that same byte, so that any file name survives a round trip.
#pragma once

#include <string>

namespace VorText {

std::wstring Utf8ToWide(const char* data, size_t size);
std::string WideToUtf8(const wchar_t* data, size_t size);
// WideToUtf8 onto the end of out, for callers that convert many texts into room they keep.
void AppendUtf8Of(std::string& out, const wchar_t* data, size_t size);
// Length of the valid UTF-8 sequence that starts at p (at most n bytes) and its code point in
// cp; 0 when the bytes there are no valid sequence (overlong forms and surrogates included).
size_t ValidSequence(const unsigned char* p, size_t n, char32_t& cp);

inline std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }
inline std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.data(), text.size()); }

}  // namespace VorText
