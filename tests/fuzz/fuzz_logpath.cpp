// The read of logpath.dat in the host folder: at most its first 2055 bytes, the text ending at
// the first zero byte, and no folder at all for an empty text or a missing file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "AppFolder.h"
#include "CBaseApiContext.h"
#include "FuzzCheck.h"
#include "FuzzModule.h"
#include "StringConvertHelper.h"

namespace {

std::string g_file;

void RemoveFile() { std::remove(g_file.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadBaseLibraryOrStop();
    g_file = ToString(AppFolder().GetPath(L"logpath.dat").c_str());
    std::atexit(RemoveFile);
    // The read says what it read on standard output, once per input.
    if (g_file.empty() || std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(g_file, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    const std::string head = bytes.substr(0, 2055);
    const std::string expected = head.c_str();
    std::string folder = "(untouched)";
    const bool read = CBaseApiContext::ReadLogPathFile(&folder);
    FUZZ_CHECK(read == !expected.empty(), Shown(bytes.substr(0, 64)));
    FUZZ_CHECK(folder == (read ? expected : std::string("(untouched)")), Shown(bytes.substr(0, 64)));

    std::remove(g_file.c_str());
    folder = "(untouched)";
    FUZZ_CHECK(!CBaseApiContext::ReadLogPathFile(&folder) && folder == "(untouched)", "read a missing file");
    return 0;
}
