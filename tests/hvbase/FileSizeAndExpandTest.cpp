// What the cloud scan needs of the real file and expansion objects: the size of a regular file
// in full 64 bits, and a target text turned into its one path without a shell.
#include <fcntl.h>
#include <unistd.h>

#include "ExportBuffer.h"
#include "HvBaseLibrary.h"

using namespace HvBase;
using HvBaseTest::Object;
using HvBaseTest::ScopedEnv;
using HvBaseTest::TempFolder;
using HvBaseTest::TestOutputVec;

namespace {

}  // namespace

TEST(FileSize, RegularFilesAnswerTheirWholeSizeAndAnythingElseTheDefault) {
    TempFolder folder;
    int32_t word = 0;
    Object<IFileObject> file(ComponentId::kFile, &word);
    ASSERT_TRUE(file);
    struct Case {
        const char* name;
        int64_t size;
    };
    // Sizes at and beyond the 32-bit limits, as sparse files.
    const Case cases[] = {{"empty", 0}, {"small", 3}, {"2GiB", int64_t{1} << 31},
                          {"4GiB", int64_t{1} << 32}, {"5GiB+1", (int64_t{5} << 30) + 1}};
    for (const Case& c : cases) {
        std::string path = folder.Path() + c.name;
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        EXPECT_EQ(file->GetFileSize(HvBaseTest::EscapedWide(path).c_str(), -7), c.size) << c.name;
    }
    EXPECT_EQ(file->GetFileSize(HvBaseTest::EscapedWide(folder.Path() + "missing").c_str(), -7), -7);
    EXPECT_EQ(file->GetFileSize(HvBaseTest::EscapedWide(folder.Path()).c_str(), 42), 42);
    EXPECT_EQ(file->GetFileSize(nullptr, 9), 9);
}

TEST(EnvStrExpand, VariablesComeFromTheEnvironmentAndNothingElseIsInterpreted) {
    int32_t word = 0;
    Object<IEnvStrObject> expand(ComponentId::kEnvStr, &word);
    ASSERT_TRUE(expand);
    ScopedEnv set("VOR_TEST_DIR", "/data/in");
    ScopedEnv unset("VOR_TEST_UNSET", nullptr);
    struct Case {
        const wchar_t* text;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"/plain/file.txt", L"/plain/file.txt"},
        {L"$VOR_TEST_DIR/a", L"/data/in/a"},
        {L"${VOR_TEST_DIR}x", L"/data/inx"},
        {L"%VOR_TEST_DIR%\\b", L"/data/in\\b"},
        {L"$VOR_TEST_UNSET/c", L"$VOR_TEST_UNSET/c"},  // a mistyped name shows in the path
        {L"$(echo hi)/`id`/*.txt", L"$(echo hi)/`id`/*.txt"},  // no command substitution, no patterns
        {L"100% sure", L"100% sure"},
        {L"caf\u00e9", L"caf\u00e9"},
    };
    for (const Case& c : cases) {
        TestOutputVec out;
        EXPECT_TRUE(expand->Expand(c.text, &out));
        EXPECT_EQ(out.Texts(), std::vector<std::wstring>{c.path});
    }
    TestOutputVec out;
    EXPECT_FALSE(expand->Expand(L"", &out));
    EXPECT_FALSE(expand->Expand(nullptr, &out));
    EXPECT_FALSE(expand->Expand(L"/x", nullptr));
    EXPECT_TRUE(out.values.empty());
}
