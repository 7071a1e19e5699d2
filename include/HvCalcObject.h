// "id.calc.0001", the base library's file digests, as the module calls it: operations at their
// positions, counted from 0 ("Unused..." keep the slots the module never calls).
#pragma once

#include <cstdint>

namespace HvBase {

// Both digests read the file in one stream. With both counts 0 the whole file is digested;
// otherwise its first `first` bytes followed by its last `second` bytes, or the whole file when
// it is not longer than the two together. Each word holds four consecutive digest bytes, the
// first of them as its most significant byte, so that printing the words in order as 8-digit
// hexadecimal numbers gives the conventional digest text.
class ICalcObject {
public:
    virtual bool Unused0() = 0;                                                                  // 0
    // MD5 into four words.
    virtual bool FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) = 0;   // 1
    virtual bool Unused2() = 0;                                                                  // 2
    // SHA-1 into five words.
    virtual bool FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) = 0;  // 3
};

constexpr int kMd5Words = 4;
constexpr int kSha1Words = 5;

}  // namespace HvBase
