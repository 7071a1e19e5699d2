// "id.calc.0001": MD5 and SHA-1 of a file, streamed through OpenSSL's libcrypto, either over
// the whole file or over its first and last bytes only (what a cloud scan asks for files too
// large to read whole).
#pragma once

#include <cstdint>
#include <string>

#include "HvCalcObject.h"

namespace HvBaseLib {

class CalcObject final : public HvBase::ICalcObject {
public:
    bool Unused0() override { return false; }
    bool FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override;
    bool Unused2() override { return false; }
    bool FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override;

    // The digest named by OpenSSL ("MD5", "SHA1") of the file at path (UTF-8 bytes) into
    // digest, which holds size bytes. Counts as FileMd5 takes them; negative counts answer
    // false. Only regular files are read.
    static bool DigestFile(const char* algorithm, const std::string& path, int64_t first, int64_t second,
                           unsigned char* digest, unsigned size);
};

}  // namespace HvBaseLib
