// The cloud registry and front desk against both doubles: engines by handle, the lock spans,
// path expansion and file lists, and the results JSON.
#include "CCloudScanImpl.h"
#include "CloudFixture.h"
#include "CloudScanHelper.h"

namespace {

// The digit after "#" is the lock operation: 1 takes the lock shared and 3 gives that back, 2
// takes it exclusively and 4 gives that back. Tests compare these lines as whole strings.
const std::string kLockRead = "id.rw.lock.0001#1 CloudScanHelperLock";
const std::string kLockWrite = "id.rw.lock.0001#2 CloudScanHelperLock";
const std::string kUnlockRead = "id.rw.lock.0001#3 CloudScanHelperLock";
const std::string kUnlockWrite = "id.rw.lock.0001#4 CloudScanHelperLock";

CloudScanResult Row(int level, int sub, const std::string& name, const std::string& kind, const std::string& path) {
    CloudScanResult row;
    row.fileLevel = level;
    row.subLevel = sub;
    row.virusName = name;
    row.virusClass = kind;
    row.filePath = path;
    return row;
}

}  // namespace

class CloudScanHelperTest : public CloudTest {
protected:
    // Lines of the story that are lock operations or calls of the cloud library's exports.
    Calls LocksAndExports() const {
        // Starts from the story, so level tests and conversions are already gone, and drops the
        // log writes as well.
        Calls lines;
        for (const std::string& line : Story()) {
            if (line.rfind("id.rw.lock", 0) == 0 || line.rfind("VorCloudScan CreateObj", 0) == 0 ||
                line.find(".ReleaseObj") != std::string::npos || line.find(".Scan") != std::string::npos) {
                // Cuts the line before " service#", because the service's number and what follows
                // it would vary between tests. A scan therefore appears as the bare word
                // "VorCloudScan" in expected lists, while a line without " service#" stays whole.
                lines.push_back(line.substr(0, line.find(" service#") != std::string::npos ? line.find(" service#") : line.size()));
            }
        }
        return lines;
    }

    // Built after the CloudTest part of the fixture and destroyed before it, so the double's
    // handle outlives the helper. googletest makes a new fixture object for each test.
    CloudScanHelper m_helper;
};

TEST_F(CloudScanHelperTest, ModeOneSharesOneEngineOtherModesAlwaysMakeANewOne) {
    m_fake.Reset();
    int64_t shared = m_helper.CreateCloudEngine(1);
    ASSERT_GT(shared, 0);
    // The first request looks for a shared engine under the shared lock and gives that lock back.
    // The library object is then created with no lock held, and the exclusive lock is taken just
    // to register it.
    EXPECT_EQ(LocksAndExports(), (Calls{kLockRead, kUnlockRead, "VorCloudScan CreateObj", kLockWrite, kUnlockWrite}));
    m_fake.Reset();
    EXPECT_EQ(m_helper.CreateCloudEngine(1), shared);
    EXPECT_EQ(LocksAndExports(), (Calls{kLockRead, kUnlockRead})) << "nothing created for the shared engine";
    // Modes 0 and 2 each get a handle of their own, even while a shared engine exists.
    int64_t other = m_helper.CreateCloudEngine(0), third = m_helper.CreateCloudEngine(2);
    EXPECT_NE(other, shared);
    EXPECT_NE(third, shared);
    EXPECT_NE(other, third);
    EXPECT_EQ(m_helper.CreateCloudEngine(1), shared) << "other modes leave the shared handle";

    m_fake.Reset();
    EXPECT_TRUE(m_helper.ReleaseCloudEngine(shared));
    // The full story is used here because the log lines count too. The library's release runs
    // between its enter and leave lines, all inside the exclusive lock. The size is asserted
    // first, since the lines are then read by index.
    Calls release = Story();
    ASSERT_EQ(release.size(), 5u);
    EXPECT_EQ(release[0], kLockWrite);
    EXPECT_EQ(release[1], Info("CCloudScanImpl::ReleaseScanObject", "Enter ReleaseScanObject ..."));
    EXPECT_NE(release[2].find(".ReleaseObj"), std::string::npos);
    EXPECT_EQ(release[3], Info("CCloudScanImpl::ReleaseScanObject", "Leave ReleaseScanObject ..."));
    EXPECT_EQ(release[4], kUnlockWrite);
    // Releasing the shared handle also makes the registry forget it as the shared engine.
    // Otherwise mode 1 would answer with a handle whose engine is gone.
    int64_t next = m_helper.CreateCloudEngine(1);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, shared) << "a new shared engine after the release";
}

TEST_F(CloudScanHelperTest, ReleasingAnUnknownHandleSucceedsAndChangesNothing) {
    int64_t handle = m_helper.CreateCloudEngine(0);
    ASSERT_TRUE(m_helper.ReleaseCloudEngine(handle));
    m_fake.Reset();
    // Covers zero, a number this test never obtained, a handle already released above, and its
    // negative. Release answers true for all four, so a caller may release twice, and no call
    // reaches the cloud library.
    for (int64_t unknown : {int64_t{0}, int64_t{12345}, handle, -handle}) {
        EXPECT_TRUE(m_helper.ReleaseCloudEngine(unknown)) << unknown;
    }
    EXPECT_TRUE(m_fake.Calls("VorCloudScan").empty());
    EXPECT_TRUE(m_fake.Calls("VorCloudScan ERROR").empty());
}

TEST_F(CloudScanHelperTest, ASingleScanHashesTheFirstExpandedPathAndScansUnderTheSharedLock) {
    int64_t handle = m_helper.CreateCloudEngine(0);
    m_fake.Reset();
    // The expansion answers two paths, one per line, but a single scan takes the first. "/second"
    // must not turn up in the hash calls or in the JSON.
    m_fake.Set("expand:/target", "/first\n/second");
    m_fake.Set("size:/first", "10");
    m_fake.Set("cloud:verdict", "result.cloud.file_level=3\nresult.cloud.sub_level=1\nresult.virus_name=EICAR\n"
                                "result.virus_class=test");
    std::string json;
    ASSERT_TRUE(m_helper.ScanFile(handle, "/target", 5, &json));
    EXPECT_EQ(json,
              "{\n"
              "    \"viruses\": [\n"
              "        {\n"
              "            \"virus_level\": 3,\n"
              "            \"virus_sub_level\": 1,\n"
              "            \"virus_name\": \"EICAR\",\n"
              "            \"virus_class\": \"test\",\n"
              "            \"file_path\": \"/first\"\n"
              "        }\n"
              "    ],\n"
              "    \"hit\": 1\n"
              "}");
    // The size of 10 is far below the partial limit, so both hashes run over the whole file with
    // zero counts.
    EXPECT_EQ(m_fake.Calls("id.calc.0001#"), (Calls{"id.calc.0001#1 /first 0 0", "id.calc.0001#3 /first 0 0"}));
    // File information under its own shared span, then the scan under another.
    EXPECT_EQ(LocksAndExports(), (Calls{kLockRead, kUnlockRead, kLockRead, "VorCloudScan", kUnlockRead}));
    // The path is handed to the expansion as given and expanded once.
    EXPECT_EQ(m_fake.Calls("id.hv.env.str.001#1"), (Calls{"id.hv.env.str.001#1 /target"}));
}

TEST_F(CloudScanHelperTest, ASingleScanThatCannotStartAnswersFalseWithItsOwnLine) {
    int64_t handle = m_helper.CreateCloudEngine(0);
    // Each row prepares one reason for a scan not to start. The printed text tells the two
    // expansion problems apart, and the other reasons stay silent on the output. The last column
    // says whether the second hash was reached, which shows how far the call got.
    struct Case {
        const char* what;
        std::function<void(const FakeLibrary&)> arrange;
        int64_t handle;
        const char* printed;
        bool hashed;
    };
    // An empty file is still hashed before it is turned away. When the first hash fails, the
    // second is not tried, hence false in that row. With an unregistered handle the file is hashed
    // first and the handle is looked up afterwards, so the cost of hashing is paid even for a
    // wrong handle.
    const Case cases[] = {
        {"expansion fails", [](const FakeLibrary& f) { f.Fail("op:id.hv.env.str.001#1"); }, handle,
         "Parse the target file path failed.\n", false},
        {"expansion empty", [](const FakeLibrary& f) { f.Set("expand:/t", ""); }, handle,
         "The target file path is incorrect.\n", false},
        {"empty file", [](const FakeLibrary& f) { f.Set("expand:/t", "/t"); f.Set("size:/t", "0"); }, handle, "", true},
        {"information fails", [](const FakeLibrary& f) { f.Set("expand:/t", "/t"); f.Set("size:/t", "3");
                                                          f.Fail("op:id.calc.0001#1"); }, handle, "", false},
        {"unregistered handle", [](const FakeLibrary& f) { f.Set("expand:/t", "/t"); f.Set("size:/t", "3"); },
         handle + 8, "", true},
    };
    for (const Case& c : cases) {
        // Clears the failure and the expansion set by the row before. Without it, the failing
        // expansion of the first row would decide the later ones as well.
        m_fake.Reset();
        c.arrange(m_fake);
        std::string json = "left";
        // Starts as true so that the check below proves the scan answered false.
        bool ok = true;
        EXPECT_EQ(Printed([&] { ok = m_helper.ScanFile(c.handle, "/t", 0, &json); }), c.printed) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(m_fake.Calls("VorCloudScan").empty()) << c.what;
        EXPECT_EQ(m_fake.Calls("id.calc.0001#3").size(), c.hashed ? 1u : 0u) << c.what;
    }
}

TEST_F(CloudScanHelperTest, FileListsAreStrictJsonArraysOfPathStrings) {
    struct Case {
        std::string list;
        bool parsed;
        std::vector<std::wstring> paths;
    };
    // The top level must be an array with nothing but white space around it. Elements that are not
    // strings are skipped without failing the list, and strings inside nested arrays or objects
    // are not picked up: the mixed row yields just "/a". An escaped surrogate pair is joined into
    // one character: d83d and de00 give 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600.
    const Case cases[] = {
        {"[]", true, {}},
        {"[\"/a\", \"/b\"]", true, {L"/a", L"/b"}},
        {"[1, null, \"/a\", {\"p\": \"/x\"}, [\"/y\"], true]", true, {L"/a"}},
        {"[\"/a\\u0000/b\"]", true, {L"/a"}},               // cut at an escaped zero character
        {" [\"/\\u00e9\\ud83d\\ude00\"] \n", true, {L"/\u00e9\U0001F600"}},
        {"{\"files\": [\"/a\"]}", false, {}},
        {"\"/a\"", false, {}},
        {"[\"/a\"] trailing", false, {}},
        {"[\"/a\",]", false, {}},
        {"not json", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> paths;
        EXPECT_EQ(CloudScanHelper::ParseFileList(c.list.c_str(), &paths), c.parsed) << c.list;
        // Compared for refused lists too, where the output must stay empty.
        EXPECT_EQ(paths, c.paths) << c.list;
    }
}

TEST_F(CloudScanHelperTest, AListScanGathersEveryExpandedFileAndScansThemAtOnce) {
    int64_t handle = m_helper.CreateCloudEngine(0);
    m_fake.Reset();
    // The list below has five elements. The number 7 is skipped, which leaves four expansions.
    // They yield three paths, none, one and one. "/dir/empty" then drops out for its size of 0, so
    // four files go to the scan.
    m_fake.Set("expand:/dir/*", "/dir/a\n/dir/empty\n/dir/b");
    m_fake.Set("expand:/c", "/c");
    m_fake.Set("expand:/none", "");
    for (const char* path : {"/dir/a", "/dir/b", "/c"}) m_fake.Set(std::string("size:") + path, "4");
    m_fake.Set("size:/dir/empty", "0");
    // The verdict is tied to one path, so the other files come back without a virus name.
    m_fake.Set("cloud:verdict:/dir/b", "result.virus_name=Bad\nresult.cloud.file_level=3");
    std::string json;
    // The lambda returns void, as ASSERT_TRUE requires of the function it stands in.
    std::string printed = Printed([&] {
        ASSERT_TRUE(m_helper.ScanFiles(handle, "[\"/dir/*\", 7, \"/none\", \"/c\", \"/c\"]", 2, &json));
    });
    EXPECT_EQ(printed, "");
    std::vector<std::string> paths;
    // The paths are read from what was put into the library's data objects, so this checks what
    // the scan was really given and in which order.
    for (const std::string& line : m_fake.Calls("VorCloudScan data#")) {
        size_t at = line.find(".PutString file.path ");
        if (at != std::string::npos) paths.push_back(line.substr(at + std::strlen(".PutString file.path ")));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/dir/a", "/dir/b", "/c", "/c"})) << "duplicates are scanned again";
    EXPECT_EQ(m_fake.Calls("VorCloudScan service#").size() > 0, true);
    EXPECT_EQ(m_fake.Calls("id.hv.env.str.001#1").size(), 4u) << "one expansion per listed path";
    EXPECT_EQ(m_fake.Calls("CreateObject id.hv.env.str").size(), 1u) << "one expansion object for the list";
    std::string rows = json.substr(0, json.find("\"hit\""));
    // If "/dir/a" had no row, find would answer npos, the largest value, and the comparison would
    // fail. So this checks that the row exists as well as the order.
    EXPECT_LT(rows.find("/dir/a"), rows.find("/dir/b"));
    // The expected tail is exactly 17 characters long. A hit of 1 for four scanned files shows
    // that the field is not the number of rows.
    EXPECT_EQ(json.substr(json.size() - 17), "],\n    \"hit\": 1\n}");
}

TEST_F(CloudScanHelperTest, AListWithNothingToScanOrNoUsableTextFails) {
    int64_t handle = m_helper.CreateCloudEngine(0);
    struct Case {
        const char* list;
        const char* printed;
    };
    // A valid array that leads to no file prints the notice, whether it is empty or its paths
    // expand to nothing. Text that is not a JSON array fails silently.
    const Case cases[] = {
        {"[]", "There is no file to scan.\n"},
        {"[\"/missing\"]", "There is no file to scan.\n"},
        {"{}", ""},
        {"[", ""},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        m_fake.Set("expand:/missing", "");
        std::string json = "left";
        bool ok = true;
        EXPECT_EQ(Printed([&] { ok = m_helper.ScanFiles(handle, c.list, 0, &json); }), c.printed) << c.list;
        EXPECT_FALSE(ok) << c.list;
        EXPECT_TRUE(m_fake.Calls("VorCloudScan").empty()) << c.list;
    }
    m_fake.Reset();
    m_fake.Set("expand:/a", "/a");
    m_fake.Set("size:/a", "2");
    // The old text must be gone after the call: with an unregistered handle the output ends up
    // empty. The list is parsed, expanded and hashed before the handle is found to be unknown, as
    // the one hash call shows.
    std::string json = "left";
    EXPECT_FALSE(m_helper.ScanFiles(handle + 8, "[\"/a\"]", 0, &json)) << "unregistered handle";
    EXPECT_EQ(json, "");
    EXPECT_EQ(m_fake.Calls("id.calc.0001#1").size(), 1u);
}

TEST_F(CloudScanHelperTest, ResultsJsonPutsVirusesFirstAndHitLast) {
    std::string json;
    std::vector<CloudScanResult> none;
    CloudScanHelper::ResultsToJson(&none, &json);
    EXPECT_EQ(json, "{\n    \"viruses\": [],\n    \"hit\": 0\n}");

    // The second row tests the text handling. The name holds three characters with a zero in the
    // middle and is cut to "v", the quote is escaped, and the two UTF-8 bytes of the path pass
    // through unchanged. The two rows give a hit of 1; the first has an empty name.
    std::vector<CloudScanResult> rows = {Row(1, 0, "", "", "/clean"), Row(-1, -1, std::string("v\0x", 3), "c\"q", "/\xc3\xa9")};
    CloudScanHelper::ResultsToJson(&rows, &json);
    EXPECT_EQ(json,
              "{\n"
              "    \"viruses\": [\n"
              "        {\n"
              "            \"virus_level\": 1,\n"
              "            \"virus_sub_level\": 0,\n"
              "            \"virus_name\": \"\",\n"
              "            \"virus_class\": \"\",\n"
              "            \"file_path\": \"/clean\"\n"
              "        },\n"
              "        {\n"
              "            \"virus_level\": -1,\n"
              "            \"virus_sub_level\": -1,\n"
              "            \"virus_name\": \"v\",\n"
              "            \"virus_class\": \"c\\\"q\",\n"
              "            \"file_path\": \"/\xc3\xa9\"\n"
              "        }\n"
              "    ],\n"
              "    \"hit\": 1\n"
              "}");
    CloudScanResult empty = Row(0, 0, "", "", "/unknown");
    // The form for a single result has the same layout. A row with level 0 and no name is listed
    // but leaves the hit at 0.
    CloudScanHelper::ResultToJson(&empty, &json);
    EXPECT_NE(json.find("\"file_path\": \"/unknown\""), std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 10), "\"hit\": 0\n}");
}
