#include "CalcHelper.h"

#include <cstdio>

#include "ComponentObject.h"
#include "HvBaseObjects.h"

namespace HvBase {

namespace {

// MiB to bytes in 32-bit arithmetic, widened with its sign; the module passes only 0 and 10.
int64_t MiBToBytes(int count) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) << 20);
}

}  // namespace

CalcHelper::CalcHelper() {
    uint32_t word = 0;
    if (!CreateComponent(ComponentId::kCalc, m_pCalc, &word)) m_pCalc = nullptr;
}

CalcHelper::~CalcHelper() {
    ReleaseComponent(ComponentId::kCalc, m_pCalc);
    m_pCalc = nullptr;
}

std::string CalcHelper::WordsToHex(const uint32_t* words, int count) {
    std::string text;
    char digits[9];
    for (int i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(words[i]));
        text += digits;
    }
    return text;
}

bool CalcHelper::FileMd5Hex(const wchar_t* path, std::string* out, int first, int second) {
    if (m_pCalc == nullptr) return false;
    uint32_t words[kMd5Words] = {};  // cleared, so a library that fills nothing gives zeros, not garbage
    if (!m_pCalc->FileMd5(path, words, MiBToBytes(first), MiBToBytes(second))) return false;
    *out = WordsToHex(words, kMd5Words);
    return true;
}

bool CalcHelper::FileSha1Hex(const wchar_t* path, std::string* out, int first, int second) {
    if (m_pCalc == nullptr) return false;
    uint32_t words[kSha1Words] = {};
    if (!m_pCalc->FileSha1(path, words, MiBToBytes(first), MiBToBytes(second))) return false;
    *out = WordsToHex(words, kSha1Words);
    return true;
}

}  // namespace HvBase
