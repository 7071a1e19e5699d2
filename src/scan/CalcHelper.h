// Wrapper of the base library's hash object ("id.calc.0001"), made for one scan step: the
// digest words of a file, as lower-case hexadecimal text.
#pragma once

#include <string>

#include "HvCalcObject.h"

namespace HvBase {

class CalcHelper {
public:
    CalcHelper();
    ~CalcHelper();
    CalcHelper(const CalcHelper&) = delete;
    CalcHelper& operator=(const CalcHelper&) = delete;

    // first and second are counts in MiB (0 and 0: the whole file). On false out is untouched.
    bool FileMd5Hex(const wchar_t* path, std::string* out, int first, int second);
    bool FileSha1Hex(const wchar_t* path, std::string* out, int first, int second);

    // The words in order, each as exactly eight lower-case hexadecimal digits.
    static std::string WordsToHex(const uint32_t* words, int count);

private:
    ICalcObject* m_pCalc = nullptr;
};

}  // namespace HvBase
