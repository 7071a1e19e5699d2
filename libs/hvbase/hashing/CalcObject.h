// "id.calc.0001": MD5 and SHA-1 of a file, streamed through OpenSSL's libcrypto, either over
// the whole file or over its first and last bytes only (what a cloud scan asks for files too
// large to read whole).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "HvCalcObject.h"

namespace HvBaseLib {

class CalcObject final : public HvBase::ICalcObject {
public:
    bool Unused0() override { return false; }
    // Each call reads the file once for both digests and keeps the one it was not asked for,
    // which the next call answers from when it asks for that one over the same counts, of the
    // same file, unchanged (a cloud scan asks for MD5 and then SHA-1 of every file).
    bool FileMd5(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override;
    bool Unused2() override { return false; }
    bool FileSha1(const wchar_t* path, uint32_t* words, int64_t first, int64_t second) override;

    // The MD5 and SHA-1 digests of the file at path (UTF-8 bytes), over one read of it. Counts
    // as FileMd5 takes them; negative counts answer false. Only regular files are read; the file
    // is opened once, without waiting (a FIFO swapped in fails at once), and info receives what
    // its descriptor said of it before it was read.
    static bool DigestFile(const std::string& path, int64_t first, int64_t second, unsigned char md5[16],
                           unsigned char sha1[20], struct stat* info);

private:
    enum class Digest { Md5, Sha1 };
    bool Words(Digest digest, const wchar_t* path, uint32_t* words, int64_t first, int64_t second);

    // The digest a call computed besides its own, and what identifies the file it is of.
    struct Kept {
        bool valid = false;
        bool sha1 = false;  // which of the two it is
        std::string path;
        int64_t first = 0, second = 0;
        struct stat info {};
        uint32_t words[5] = {};
    };
    std::mutex m_lock;
    Kept m_kept;
};

}  // namespace HvBaseLib
