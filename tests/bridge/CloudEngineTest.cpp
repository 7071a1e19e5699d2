// One cloud engine against the cloud double (in the test's host folder): what it hands the
// service, what it reads back and what it logs, for one file and for a list.
#include <cstring>
#include <map>

#include "CCloudScanImpl.h"
#include "CloudFixture.h"

namespace {

const std::string kScanFile = "CCloudScanImpl::ScanFile";
const std::string kScanFiles = "CCloudScanImpl::ScanFiles";
const std::string kPrepare = "CCloudScanImpl::_PrepareInfo";
const std::string kCreate = "CCloudScanImpl::CreateScanObject";

// Derives every text from the name, so that a line of the record tells which file and which field
// it came from. The hashes are plain markers, not real digests.
CloudFileInfo FileOf(const std::string& name) {
    CloudFileInfo info;
    info.size = 1;
    info.md5 = "md5-" + name;
    info.sha1 = "sha1-" + name;
    info.path = "/files/" + name;
    return info;
}

// The record name of the service that the engine's CreateObj made ("service#N").
std::string ServiceOf(const Calls& story) {
    // The prefix compared includes "service#" but the one cut off does not, so the result keeps
    // the whole name, such as "service#4".
    for (const std::string& line : story) {
        if (line.rfind("VorCloudScan CreateObj service#", 0) == 0) return line.substr(std::strlen("VorCloudScan CreateObj "));
    }
    return "?";
}

}  // namespace

class CloudEngineTest : public CloudTest {
protected:
    // Starts each test with an engine that already has its service. The service's name has to be
    // read before Reset, which empties the record; the tests need it later to search the record
    // for calls on this service.
    void SetUp() override {
        CloudTest::SetUp();
        ASSERT_TRUE(m_engine.CreateScanObject());
        m_service = "VorCloudScan " + ServiceOf(Story());
        m_fake.Reset();
    }
    // Replaces the "data#N"/"list#N" serials of the record by their order of appearance, so
    // that a story can be written down.
    Calls Named() const {
        // Works on a copy, so the double's own record keeps the real serials. The map runs from a
        // real serial to its new name and lasts for the whole story, so an object has the same
        // name in every line.
        Calls story = Story();
        std::map<std::string, std::string> names;
        for (std::string& line : story) {
            for (const char* kind : {"data#", "list#", "service#"}) {
                size_t at;
                size_t from = 0;
                while ((at = line.find(kind, from)) != std::string::npos) {
                    // When the digits run to the end of the line, end is npos, and substr then
                    // simply takes the rest.
                    size_t end = line.find_first_not_of("0123456789", at + std::strlen(kind));
                    std::string serial = line.substr(at, end - at);
                    auto it = names.find(serial);
                    if (it == names.end()) {
                        int n = 0;
                        // Counts the names already given to this kind, so that each kind is
                        // numbered from 1: data#12, list#13, data#14 become data#1, list#1,
                        // data#2.
                        for (auto& entry : names) n += entry.first.rfind(kind, 0) == 0;
                        it = names.emplace(serial, std::string(kind) + std::to_string(n + 1)).first;
                    }
                    line.replace(at, serial.size(), it->second);
                    // Continues behind the new name; searching from its start would find the same
                    // "data#" again and never end.
                    from = at + it->second.size();
                }
            }
        }
        return story;
    }

    CCloudScanImpl m_engine;
    std::string m_service;
};

TEST_F(CloudEngineTest, OneFileGoesOutInOneDataObjectAndItsVerdictComesBack) {
    // The verdict carries another path than the one handed in, which shows that the result's path
    // is read back from the data object and not copied from the file information.
    m_fake.Set("cloud:verdict", "result.cloud.file_level=3\nresult.cloud.sub_level=2\nresult.virus_name=Eicar-Test\n"
                                "result.virus_class=test\nfile.path=/as/the/service/saw/it");
    CloudFileInfo info = FileOf("a");
    CloudScanResult result;
    ASSERT_TRUE(m_engine.ScanFile(&info, 7, &result));
    EXPECT_EQ(result.fileLevel, 3);
    EXPECT_EQ(result.subLevel, 2);
    EXPECT_EQ(result.virusName, "Eicar-Test");
    EXPECT_EQ(result.virusClass, "test");
    EXPECT_EQ(result.filePath, "/as/the/service/saw/it");
    // The whole story is compared, so the order counts too: all three texts are put before the
    // scan, the option 7 is passed on as it is, and the data object is released only after the
    // last value has been read from it.
    EXPECT_EQ(Named(), (Calls{
        Info(kScanFile, "Enter ScanFile ..."),
        "VorCloudScan service#1.CreateData data#1",
        "VorCloudScan data#1.PutString file.md5 md5-a",
        "VorCloudScan data#1.PutString file.sha1 sha1-a",
        "VorCloudScan data#1.PutString file.path /files/a",
        "VorCloudScan service#1.Scan data#1 7",
        "VorCloudScan data#1.GetInt result.cloud.file_level",
        "VorCloudScan data#1.GetInt result.cloud.sub_level",
        "VorCloudScan data#1.GetString result.virus_name 1024",
        "VorCloudScan data#1.GetString result.virus_class 1024",
        "VorCloudScan data#1.GetString file.path 1024",
        "VorCloudScan data#1.Release",
        Info(kScanFile, "Leave ScanFile ..."),
    }));
    // The handle is the engine's own address as an integer, so it stays the same for the engine's
    // whole life.
    EXPECT_EQ(m_engine.GetHandle(), static_cast<int64_t>(reinterpret_cast<uintptr_t>(&m_engine)));
    EXPECT_GT(m_engine.GetHandle(), 0);
}

TEST_F(CloudEngineTest, ValuesTheServiceLacksKeepTheirDefaultsAndLongTextsAreCut) {
    struct Case {
        std::string verdict;
        CloudScanResult expected;
    };
    // A read asks for 1024 bytes, and one of them goes to the closing zero. A text of 1023 bytes
    // therefore comes back whole, while 1024 and 2000 bytes are both cut to 1023.
    const std::string long1024(1024, 'n'), long2000(2000, 'c');
    const Case cases[] = {
        // no sub-level: -1 stays while the rest is filled
        {"result.cloud.file_level=1\nresult.virus_name=x", {1, -1, "x", "", "/files/a"}},
        {"", {-1, -1, "", "", "/files/a"}},
        // a text of 1024 bytes without a zero byte, and a longer one: the first 1023 bytes
        {"result.virus_name=" + long1024 + "\nresult.virus_class=" + long2000,
         {-1, -1, long1024.substr(0, 1023), long2000.substr(0, 1023), "/files/a"}},
        {"result.virus_name=" + std::string(1023, 'k'), {-1, -1, std::string(1023, 'k'), "", "/files/a"}},
    };
    for (const Case& c : cases) {
        m_fake.Set("cloud:verdict", c.verdict);
        CloudFileInfo info = FileOf("a");
        // Made anew for each case, since values left from the case before would hide whether the
        // defaults are kept. The path is never missing, because the data object still holds the
        // one that was put in.
        CloudScanResult result;
        ASSERT_TRUE(m_engine.ScanFile(&info, 0, &result));
        EXPECT_EQ(result.fileLevel, c.expected.fileLevel);
        EXPECT_EQ(result.subLevel, c.expected.subLevel);
        EXPECT_EQ(result.virusName, c.expected.virusName);
        EXPECT_EQ(result.virusClass, c.expected.virusClass);
        EXPECT_EQ(result.filePath, c.expected.filePath);
    }
}

TEST_F(CloudEngineTest, APreparationThatFailsReleasesTheDataAndNeverScans) {
    struct Case {
        const char* key;
        const char* text;
    };
    // One case for each text, in the order in which the engine puts them, so the failure comes at
    // the first, the second and the third put.
    for (Case c : {Case{"file.md5", "Put file md5 failed."}, Case{"file.sha1", "Put file sha1 failed."},
                   Case{"file.path", "Put file path failed."}}) {
        m_fake.Reset();
        m_fake.Set("cloud:putfail", c.key);
        CloudFileInfo info = FileOf("a");
        CloudScanResult result;
        EXPECT_FALSE(m_engine.ScanFile(&info, 0, &result));
        Calls story = Named();
        // Keeps the indexing from the end within the story.
        ASSERT_GE(story.size(), 4u);
        // The step that failed logs its own error first, then the data object is given back, and
        // only then does ScanFile log that the preparation failed.
        EXPECT_EQ(story[story.size() - 3], Error(kPrepare, c.text));
        EXPECT_EQ(story[story.size() - 2], "VorCloudScan data#1.Release");
        EXPECT_EQ(story.back(), Error(kScanFile, "Prepare data failed."));
        // Searches the raw record, where serials are not renumbered, hence m_service and not
        // "service#1". The prefix has no space after it and so covers ScanList as well.
        EXPECT_EQ(m_fake.Calls(m_service + ".Scan").size(), 0u) << c.key;
        EXPECT_EQ(result.fileLevel, -1);
    }
    m_fake.Reset();
    // Now CreateData itself yields null: there is no object to release, and the story ends with
    // the error.
    m_fake.Set("cloud:createdata", "0");
    CloudFileInfo info = FileOf("a");
    CloudScanResult result;
    EXPECT_FALSE(m_engine.ScanFile(&info, 0, &result));
    EXPECT_EQ(Named(), (Calls{Info(kScanFile, "Enter ScanFile ..."), "VorCloudScan service#1.CreateData null",
                              Error(kScanFile, "Create data buffer failed.")}));
}

TEST_F(CloudEngineTest, AListGoesOutInOneScanAndEveryEntryGivesARow) {
    m_fake.Set("cloud:verdict:/files/a", "result.cloud.file_level=3\nresult.virus_name=A");
    m_fake.Set("cloud:verdict:/files/c", "result.cloud.file_level=1");
    // One digit for each CreateData call, 1 for success and 0 for failure, so a and c get an
    // object and b does not.
    m_fake.Set("cloud:createdata", "101");  // the second file's data object cannot be made
    m_fake.Set("cloud:null-entry", "1");
    std::vector<CloudFileInfo> infos = {FileOf("a"), FileOf("b"), FileOf("c")};
    std::vector<CloudScanResult> results(1);  // appended to
    ASSERT_TRUE(m_engine.ScanFiles(&infos, 9, &results));
    // The row that was there before plus one each for a and c make three; b never reached the list
    // and gets no row.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].filePath, "/files/a");
    EXPECT_EQ(results[1].fileLevel, 3);
    EXPECT_EQ(results[1].virusName, "A");
    EXPECT_EQ(results[2].filePath, "/files/c");
    EXPECT_EQ(results[2].fileLevel, 1);
    Calls story = Named();
    EXPECT_EQ(m_fake.Calls(m_service + ".ScanList").size(), 1u);
    // The space at the end keeps the ScanList line from matching, so this proves that no file was
    // also scanned singly.
    EXPECT_EQ(m_fake.Calls(m_service + ".Scan ").size(), 0u);
    // The failure for b is logged and the loop goes on with c, so one bad file does not stop the
    // list. The reads that follow the scan are left out of this comparison.
    Calls expectedStart = {
        Info(kScanFiles, "Enter ScanFiles ..."),
        "VorCloudScan service#1.CreateDataList list#1",
        "VorCloudScan service#1.CreateData data#1",
        "VorCloudScan data#1.PutString file.md5 md5-a",
        "VorCloudScan data#1.PutString file.sha1 sha1-a",
        "VorCloudScan data#1.PutString file.path /files/a",
        "VorCloudScan list#1.Add data#1",
        "VorCloudScan service#1.CreateData null",
        Error(kScanFiles, "Create data buffer failed."),
        "VorCloudScan service#1.CreateData data#2",
        "VorCloudScan data#2.PutString file.md5 md5-c",
        "VorCloudScan data#2.PutString file.sha1 sha1-c",
        "VorCloudScan data#2.PutString file.path /files/c",
        "VorCloudScan list#1.Add data#2",
        "VorCloudScan list#1.Count",
        "VorCloudScan service#1.ScanList list#1 9",
    };
    ASSERT_GE(story.size(), expectedStart.size());
    EXPECT_EQ(Calls(story.begin(), story.begin() + static_cast<long>(expectedStart.size())), expectedStart);
    // The list gives up its entries; the engine never releases an added entry itself.
    EXPECT_EQ(Calls(story.end() - 4, story.end()),
              (Calls{"VorCloudScan list#1.Release", "VorCloudScan data#1.Release (with its list)",
                     "VorCloudScan data#2.Release (with its list)", Info(kScanFiles, "Leave ScanFiles ...")}));
    EXPECT_TRUE(m_fake.Calls("VorCloudScan ERROR").empty());
}

TEST_F(CloudEngineTest, AListWithNothingLeftFailsWithoutCountingAFailure) {
    // Other tests in the same process may have raised the count, so it is compared with its value
    // here and not with zero.
    const uint32_t before = CCloudScanImpl::FailedTimes();
    // Applies to every data object, so both files are dropped and the list stays empty.
    m_fake.Set("cloud:putfail", "file.md5");
    std::vector<CloudFileInfo> infos = {FileOf("a"), FileOf("b")};
    std::vector<CloudScanResult> results;
    EXPECT_FALSE(m_engine.ScanFiles(&infos, 0, &results));
    Calls errors;
    for (const std::string& line : Story()) {
        if (line.rfind("id.hv.log.info.001#3 5", 0) == 0) errors.push_back(line);
    }
    // Each file adds the same two lines, since the loop goes on after the first failure; the
    // refusal of the empty list comes last.
    EXPECT_EQ(errors, (Calls{Error(kPrepare, "Put file md5 failed."), Error(kScanFiles, "Prepare data failed."),
                             Error(kPrepare, "Put file md5 failed."), Error(kScanFiles, "Prepare data failed."),
                             Error(kScanFiles, "There is no file to scan.")}));
    EXPECT_EQ(m_fake.Calls(m_service + ".ScanList").size(), 0u);
    // Cuts the line at the dot to drop the serial: the last call on the list is its release, so
    // the list is given back although it was never scanned.
    EXPECT_EQ(m_fake.Calls("VorCloudScan list#").back().substr(m_fake.Calls("VorCloudScan list#").back().find('.')), ".Release");
    EXPECT_EQ(CCloudScanImpl::FailedTimes(), before);
    EXPECT_TRUE(results.empty());

    m_fake.Reset();
    // Without a list object the call fails as well, and the error about the list is the last line
    // logged.
    m_fake.Set("cloud:createlist", "null");
    EXPECT_FALSE(m_engine.ScanFiles(&infos, 0, &results));
    EXPECT_EQ(Story().back(), Error(kScanFiles, "Create data buffer list failed."));
}

// The count of failed service scans is process-wide; the limit itself is seen in a process of
// its own (scenario cloud_failure_limit).
TEST_F(CloudEngineTest, AServiceScanThatFailsCountsOnceAndReleasesItsObjects) {
    const uint32_t before = CCloudScanImpl::FailedTimes();
    // The two failures this test adds must stay below the limit, or the engine would refuse the
    // scan without calling the service and the record would differ.
    ASSERT_LT(before + 2, CCloudScanImpl::kFailureLimit) << "run in a process of its own";
    // Two service scans fail, one digit for each: the single file first, then the list.
    m_fake.Set("cloud:scan", "00");
    CloudFileInfo info = FileOf("a");
    CloudScanResult result;
    EXPECT_FALSE(m_engine.ScanFile(&info, 0, &result));
    EXPECT_EQ(CCloudScanImpl::FailedTimes(), before + 1);
    Calls story = Named();
    // The data object is released before the failure is logged, so the error is the last line.
    EXPECT_EQ(Calls(story.end() - 2, story.end()),
              (Calls{"VorCloudScan data#1.Release", Error(kScanFile, "Scan file failed.")}));
    std::vector<CloudFileInfo> infos = {info};
    std::vector<CloudScanResult> results;
    EXPECT_FALSE(m_engine.ScanFiles(&infos, 0, &results));
    // A failed list scan raises the same counter as a failed single scan.
    EXPECT_EQ(CCloudScanImpl::FailedTimes(), before + 2);
    EXPECT_EQ(Story().back(), Error(kScanFiles, "Scan files failed."));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(m_fake.Calls("VorCloudScan ERROR").empty());
}

TEST_F(CloudEngineTest, CreationAndReleaseFollowWhatTheLibraryAnswers) {
    // SetUp has already made the service, so a second call answers true and only logs that there
    // is one; the library is not called again.
    EXPECT_TRUE(m_engine.CreateScanObject());
    EXPECT_EQ(Story(), (Calls{Info(kCreate, "Enter CreateScanObject ..."), Info(kCreate, "m_pCloudService is not NULL.")}));

    struct Case {
        const char* mode;
        bool answer;
        Calls library;  // what the cloud library sees
    };
    // A false answer that still brings a service fails, and that service is given back so it does
    // not leak. A true answer without a service counts as success, since the engine goes by the
    // answer alone.
    const Case cases[] = {
        {"false", false, {"VorCloudScan CreateObj false"}},
        {"false+service", false, {"VorCloudScan CreateObj service#1 false", "VorCloudScan service#1.Release"}},
        {"true-null", true, {"VorCloudScan CreateObj true, no service"}},
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        m_fake.Set("cloud:create", c.mode);
        // A new engine for each case, because m_engine has its service and would not ask the
        // library again.
        CCloudScanImpl engine;
        EXPECT_EQ(engine.CreateScanObject(), c.answer) << c.mode;
        Calls library;
        for (const std::string& line : Named()) {
            if (line.rfind("VorCloudScan", 0) == 0) library.push_back(line);
        }
        EXPECT_EQ(library, c.library) << c.mode;
        // The failure is logged before a service left behind is given up.
        Calls story = Story();
        EXPECT_EQ(story.at(2), c.answer ? Info(kCreate, "Leave CreateScanObject ...")
                                        : Error(kCreate, "Create object failed.")) << c.mode;
        if (c.answer) {
            // No service after all: every scan is refused without a call, and the release
            // still hands the library the null service.
            m_fake.Reset();
            CloudFileInfo info = FileOf("a");
            CloudScanResult result;
            EXPECT_FALSE(engine.ScanFile(&info, 0, &result));
            EXPECT_EQ(Story(), (Calls{Info(kScanFile, "Enter ScanFile ..."),
                                      Error(kScanFile, "m_pCloudService is NULL or failed 3 times.")}));
            engine.ReleaseScanObject();
            // The two lines of the refused scan are still in the record, and one more comes before
            // the library call, which puts it at index 3.
            EXPECT_EQ(Story().at(3), "VorCloudScan ReleaseObj (null)");
        }
    }
}
