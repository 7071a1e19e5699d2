// The file list JSON, written by hand for speed, must be the JSON writer's own text byte for
// byte, whatever order the paths come in, with repeats, escapes and bytes that are no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "BridgeFixture.h"
#include "FileListReference.h"
#include "Utf8Text.h"

namespace {

using FileListReference::Reports;

// A path given as its bytes, mapped to wide text losslessly, as the base library reports it.
std::wstring Path(const std::string& bytes) { return VorText::Utf8ToWide(bytes.data(), bytes.size()); }

// Paths of a walk: a folder before what lies below it, names in byte order, so that "a.txt"
// comes after all of "a/" although it sorts before it; count of them, in many runs.
Reports Walk(int folders, int files) {
    Reports reports;
    for (int f = 0; f < folders; ++f) {
        const std::string folder = "/tree/d" + std::to_string(f);
        reports.push_back({Path(folder), true});
        for (int i = 0; i < files; ++i) reports.push_back({Path(folder + "/file-" + std::to_string(i)), false});
        reports.push_back({Path(folder + ".txt"), false});
    }
    return reports;
}

class FileListJson : public BridgeTest {};

TEST_F(FileListJson, IsTheWritersTextByteForByte) {
    struct Case {
        const char* what;
        Reports reports;
    };
    Reports reversed = Walk(40, 30);
    std::reverse(reversed.begin(), reversed.end());
    const Case cases[] = {
        {"nothing", {}},
        {"one", {{Path("/a"), false}}},
        {"in order", {{Path("/a"), true}, {Path("/a.txt"), false}, {Path("/b"), false}}},
        {"as a walk reports them", {{Path("/t/a"), true}, {Path("/t/a/b"), false}, {Path("/t/a.txt"), false},
                                    {Path("/t/a-b"), false}, {Path("/t/B"), false}, {Path("/t/a b"), false}}},
        {"repeats keep the first flag", {{Path("/x"), false}, {Path("/y"), true}, {Path("/x"), true}, {Path("/y"), false},
                                         {Path("/x"), false}}},
        {"repeats of a list in order", {{Path("/a"), true}, {Path("/a"), false}, {Path("/b"), false}}},
        {"escapes", {{Path("q\"t\\b"), false}, {Path("ctl\x01\x1f\x7f"), true}, {Path("\b\t\n\f\r"), false},
                     {Path("/"), true}, {Path("\\\\server\\share"), false}}},
        {"bytes from 0x80 up", {{Path("\xC3\xA9t\xC3\xA9"), false}, {Path("\xFF.bin"), true}, {Path("cut\xE2\x82"), false},
                                {Path("\xF0\x9F\x98\x80"), true}}},
        {"the empty path", {{L"", false}, {Path("/a"), true}, {L"", true}}},
        {"a walk over more than one block", Walk(40, 100)},
        {"a walk reported backwards", reversed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileListReference::Collected(c.reports), FileListReference::ByTheWriter(c.reports)) << c.what;
    }
}

}  // namespace
