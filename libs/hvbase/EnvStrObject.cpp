#include "EnvStrObject.h"

#include <cstdlib>
#include <cwchar>

#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

bool NameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// Appends the value of name, or what was written when it is not set.
void Substitute(std::string& out, const std::string& name, const std::string& written) {
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += value != nullptr ? std::string(value) : written;
}

}  // namespace

std::string EnvStrObject::ExpandVariables(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            size_t close = text.find('}', i + 2);
            if (close != std::string::npos) {
                Substitute(out, text.substr(i + 2, close - i - 2), text.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        } else if (c == '$' && i + 1 < text.size() && NameStart(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && NameChar(text[end])) ++end;
            Substitute(out, text.substr(i + 1, end - i - 1), text.substr(i, end - i));
            i = end;
            continue;
        } else if (c == '%') {
            size_t close = text.find('%', i + 1);
            if (close != std::string::npos && close > i + 1) {
                Substitute(out, text.substr(i + 1, close - i - 1), text.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool EnvStrObject::Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) {
    if (text == nullptr || *text == L'\0' || out == nullptr) return false;
    try {
        std::wstring path = VorText::Utf8ToWide(ExpandVariables(VorText::WideToUtf8(text, std::wcslen(text))));
        out->PushArray(path.c_str(), static_cast<uint32_t>(path.size()));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace HvBaseLib
