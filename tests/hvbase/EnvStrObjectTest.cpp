// The real base library's environment-string expansion: variables and a leading ~ from the
// environment, then patterns against the file system in sorted order; nothing runs a command.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "HvBaseLibrary.h"

using namespace HvBase;
using HvBaseTest::Object;
using HvBaseTest::ScopedEnv;
using HvBaseTest::TempFolder;
using HvBaseTest::TestOutputVec;

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class EnvStrObject : public ::testing::Test {
protected:
    // The paths that text expands to, or a single "(false)" when the expansion answers false.
    std::vector<std::wstring> Expand(const std::wstring& text) {
        TestOutputVec out;
        if (!m_object->Expand(text.c_str(), &out)) return {L"(false)"};
        std::vector<std::wstring> paths;
        for (wchar_t* value : out.values) paths.emplace_back(value);
        return paths;
    }

    uint32_t m_word = 0;
    Object<IEnvStrObject> m_object{ComponentId::kEnvStr, &m_word};
    TempFolder m_folder;
};

}  // namespace

TEST_F(EnvStrObject, VariablesAndHomeComeFromTheEnvironment) {
    ASSERT_TRUE(m_object);
    ScopedEnv folder("VOR_TEST_DIR", "/srv/data");
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv unset("VOR_TEST_UNSET", nullptr);
    const struct {
        const wchar_t* text;
        const wchar_t* expanded;
    } cases[] = {
        {L"$VOR_TEST_DIR/a.bin", L"/srv/data/a.bin"},
        {L"${VOR_TEST_DIR}x/a.bin", L"/srv/datax/a.bin"},
        {L"%VOR_TEST_DIR%/a.bin", L"/srv/data/a.bin"},
        {L"~/a.bin", L"/home/tester/a.bin"},
        {L"~", L"/home/tester"},
        {L"/x/~/a", L"/x/~/a"},                       // only a leading ~
        {L"$VOR_TEST_UNSET/a", L"$VOR_TEST_UNSET/a"},  // not set: stays as written
        {L"%VOR_TEST_UNSET%/a", L"%VOR_TEST_UNSET%/a"},
        {L"${VOR_TEST_DIR", L"${VOR_TEST_DIR"},       // unclosed
        {L"100%/$/a", L"100%/$/a"},
        {L"$VOR_TEST_DIR$VOR_TEST_DIR", L"/srv/data/srv/data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.text), (std::vector<std::wstring>{c.expanded})) << c.text;
    }
}

TEST_F(EnvStrObject, NoCommandIsEverRun) {
    ASSERT_TRUE(m_object);
    std::string witness = m_folder.Path() + "ran";
    // Shell forms of command substitution and chaining are plain characters here.
    const std::string texts[] = {"$(touch " + witness + ")", "`touch " + witness + "`", "; touch " + witness,
                                 "$((1+1))", "a | touch " + witness};
    for (const std::string& text : texts) {
        EXPECT_EQ(Expand(Wide(text)), (std::vector<std::wstring>{Wide(text)})) << text;
    }
    struct stat st;
    EXPECT_NE(stat(witness.c_str(), &st), 0) << "a command ran";
}

TEST_F(EnvStrObject, PatternsMatchTheFileSystemInSortedOrder) {
    ASSERT_TRUE(m_object);
    std::string dir = m_folder.Path();
    for (const char* name : {"b.txt", "a.txt", "c.log", "d1.txt"}) Touch(dir + name);
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
    ScopedEnv folder("VOR_TEST_DIR", dir.c_str());
    const struct {
        std::string text;
        std::vector<std::string> names;  // in the folder
    } cases[] = {
        {dir + "*.txt", {"a.txt", "b.txt", "d1.txt"}},
        {"$VOR_TEST_DIR?.txt", {"a.txt", "b.txt"}},
        {dir + "[ac]*", {"a.txt", "c.log"}},
        {dir + "*", {"a.txt", "b.txt", "c.log", "d1.txt", "sub"}},  // folders too: the scan tells them apart
        {dir + "a.txt", {"a.txt"}},
        {dir + "*.none", {"*.none"}},                                // no match: the text itself
        {dir + "missing.txt", {"missing.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> expected;
        for (const std::string& name : c.names) expected.push_back(Wide(dir + name));
        EXPECT_EQ(Expand(Wide(c.text)), expected) << c.text;
    }
}

// A name that exists is taken as it stands, even when it reads as a pattern or a variable
// that would pick another file; wildcards reach hidden files, and a backslash is plain.
TEST_F(EnvStrObject, ExistingNamesAreNeverReadAsPatterns) {
    ASSERT_TRUE(m_object);
    std::string dir = m_folder.Path();
    for (const char* name : {"a[1].com", "a1.com", "b\\x.com", "bx.com", "$HOME.bin", ".hidden"}) Touch(dir + name);
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {dir + "a[1].com", {"a[1].com"}},
        {dir + "b\\x.com", {"b\\x.com"}},
        {dir + "$HOME.bin", {"$HOME.bin"}},
        {dir + "a[12].com", {"a1.com"}},  // not a file of its own: a pattern
        {dir + "*", {"$HOME.bin", ".hidden", "a1.com", "a[1].com", "b\\x.com", "bx.com"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> expected;
        for (const std::string& name : c.names) expected.push_back(Wide(dir + name));
        EXPECT_EQ(Expand(Wide(c.text)), expected) << c.text;
    }
}

TEST_F(EnvStrObject, FileNamesThatAreNotUtf8SurviveTheExpansion) {
    ASSERT_TRUE(m_object);
    std::string raw = m_folder.Path() + "caf\xe9.bin";  // a Latin-1 byte, not UTF-8
    Touch(raw);
    std::wstring pattern = HvBaseTest::EscapedWide(m_folder.Path() + "caf*");
    EXPECT_EQ(Expand(pattern), (std::vector<std::wstring>{HvBaseTest::EscapedWide(raw)}));
}

TEST_F(EnvStrObject, EmptyOrMissingArgumentsAnswerFalse) {
    ASSERT_TRUE(m_object);
    TestOutputVec out;
    EXPECT_FALSE(m_object->Expand(L"", &out));
    EXPECT_FALSE(m_object->Expand(nullptr, &out));
    EXPECT_FALSE(m_object->Expand(L"/tmp", nullptr));
    EXPECT_TRUE(out.values.empty());
    EXPECT_FALSE(m_object->Unused0());
}

// A wildcard never names "." or "..", in any component: a pattern cannot climb out of the
// folder it names, while hidden entries still match and ".." written out is taken as written.
TEST_F(EnvStrObject, WildcardsStayInsideTheFoldersTheyName) {
    ASSERT_TRUE(m_object);
    std::string dir = m_folder.Path();
    ASSERT_EQ(mkdir((dir + "inner").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "inner/.cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "home").c_str(), 0700), 0);
    for (const char* name : {"eicar.com", "file", "inner/.cache/eicar.com", "inner/.dot", "home/.profile"}) {
        Touch(dir + name);
    }
    ScopedEnv home("HOME", (dir + "home").c_str());
    const struct {
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        // ".*" reaches hidden entries only, never the folder itself nor its parent.
        {dir + "inner/.*/eicar.com", {dir + "inner/.cache/eicar.com"}},
        {dir + "inner/.*", {dir + "inner/.cache", dir + "inner/.dot"}},
        {dir + "inner/[.][.]/eicar.com", {dir + "inner/[.][.]/eicar.com"}},  // no match: as written
        {dir + "inner/.?/eicar.com", {dir + "inner/.?/eicar.com"}},
        {"~/.*", {dir + "home/.profile"}},
        {"~/.*/*", {dir + "home/.*/*"}},  // no match: the text after ~
        // A final '/' keeps folders only, with their '/'.
        {dir + "*/", {dir + "home/", dir + "inner/"}},
        {dir + "inner/*/", {dir + "inner/.cache/"}},
        // ".." written out is taken as written, also after a wildcard.
        {dir + "inner/../eicar.com", {dir + "inner/../eicar.com"}},
        {dir + "i*/../e*", {dir + "inner/../eicar.com"}},
        {dir + "*/../file", {dir + "home/../file", dir + "inner/../file"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> expected;
        for (const std::string& path : c.paths) expected.push_back(Wide(path));
        EXPECT_EQ(Expand(Wide(c.text)), expected) << c.text;
    }
}

// A target ending in '/' names a folder: a file written so keeps its '/', so that the scan
// sees a path that is no file, instead of being handed the file.
TEST_F(EnvStrObject, AFinalSlashNeverNamesAFile) {
    ASSERT_TRUE(m_object);
    std::string dir = m_folder.Path();
    Touch(dir + "file");
    Object<IFileObject> files{ComponentId::kFile};
    ASSERT_TRUE(files);
    for (const std::string& text : {dir + "file/", dir + "fil?/", dir + "file//"}) {
        std::vector<std::wstring> paths = Expand(Wide(text));
        ASSERT_EQ(paths.size(), 1u) << text;
        EXPECT_EQ(paths[0], Wide(text)) << text;
        EXPECT_FALSE(files->PathIsFile(paths[0].c_str())) << text;
    }
}

// Entries that lead back to their own folder make every further "/*" multiply the paths: the
// expansion gives all of them up to the limit and fails beyond it, at once, however deep.
TEST_F(EnvStrObject, ExpansionIsBoundedInThePathsItNames) {
    ASSERT_TRUE(m_object);
    std::string dir = m_folder.Path();
    auto link = [&](int i) { return symlink(".", (dir + "l" + std::to_string(100 + i)).c_str()) == 0; };
    for (int i = 0; i < 46; ++i) ASSERT_TRUE(link(i));
    std::string three = dir + "*/*/*";
    static_assert(46 * 46 * 46 <= 100000 && 47 * 47 * 47 > 100000, "the counts below straddle the limit");
    std::vector<std::wstring> within = Expand(Wide(three));
    ASSERT_EQ(within.size(), 46u * 46u * 46u);
    EXPECT_EQ(within.front(), Wide(dir + "l100/l100/l100"));
    EXPECT_EQ(within.back(), Wide(dir + "l145/l145/l145"));
    ASSERT_TRUE(link(46));
    EXPECT_EQ(Expand(Wide(three)), (std::vector<std::wstring>{L"(false)"}));
    std::string deep = dir;
    for (int i = 0; i < 40; ++i) deep += "*/";
    EXPECT_EQ(Expand(Wide(deep + "x")), (std::vector<std::wstring>{L"(false)"}));
}
