// The local engine binding against both doubles: the base library's (text conversions,
// expansion, file checks) loaded into the process's loader, and the engine library's, loaded from
// its own folder as the binding loads it.
#include <cstdlib>
#include <sstream>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "CVirusScanImpl.h"
#include "LibraryNames.h"
#include "Platform.h"
#include "Printed.h"
#include "PyrFakeLibrary.h"
#include "ScanSetting.h"

namespace {

const std::string kFolder = PYRFAKE_DIR;
const std::wstring kWideFolder = Platform::WidePath(PYRFAKE_DIR);

// "engine12#5 ScanFile /a" -> "engine#5 ScanFile /a": which engine is told apart elsewhere.
Calls Normalised(const Calls& lines) {
    Calls out;
    for (std::string line : lines) {
        if (line.compare(0, 6, "engine") == 0) {
            size_t end = line.find_first_not_of("0123456789", 6);
            if (end != std::string::npos && end > 6 && line[end] == '#') line.erase(6, end - 6);
        }
        out.push_back(line);
    }
    return out;
}

const char* const kEmptyJson = "{\n    \"hit\": 0,\n    \"viruses\": []\n}";

std::string FindingJson(const std::vector<std::pair<std::string, unsigned>>& findings) {
    std::string json = "{\n    \"hit\": 1,\n    \"viruses\": [\n";
    for (size_t i = 0; i < findings.size(); ++i) {
        json += "        {\n            \"identifier\": " + std::to_string(findings[i].second) +
                ",\n            \"nsname\": \"" + findings[i].first + "\"\n        }";
        json += i + 1 < findings.size() ? ",\n" : "\n";
    }
    return json + "    ]\n}";
}

std::string ThisThread() {
    std::ostringstream text;
    text << std::this_thread::get_id();
    return text.str();
}

}  // namespace

class VirusScanBindingTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        ASSERT_TRUE(m_engine.IsOpen()) << kFolder;
        m_engine.Reset();
    }

    // A binding with an engine of the double; the engine's record starts empty.
    void Ready(CVirusScanImpl& binding) {
        ASSERT_TRUE(binding.CreateEngine(kWideFolder.c_str(), nullptr));
        m_engine.Reset();
        m_fake.Reset();
    }

    PyrFakeLibrary m_engine{kFolder + static_cast<char>(Platform::kSeparator) + VorLibraryNames::kEngineLibraryA};
};

TEST_F(VirusScanBindingTest, CreationReleasesTheFactoryOnceAfterInit) {
    CVirusScanImpl binding;
    std::string printed = Printed([&] { EXPECT_TRUE(binding.CreateEngine(kWideFolder.c_str(), nullptr)); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Normalised(m_engine.Calls()),
              (Calls{"CreateEngineObject", "factory#2 QueryInterface {BF635421-6A61-441D-9A9C-07459AFE2ACB}",
                     "engine#3 Init " + kFolder + " (null)", "factory#1 Release"}));
    // Both texts went through the conversion chain, wide to narrow and narrow to external; the
    // missing configuration as the empty text.
    EXPECT_EQ(m_fake.Calls("id.hv.string.convert.001#"),
              (Calls{"id.hv.string.convert.001#0 " + kFolder, "id.hv.string.convert.001#5 " + kFolder,
                     "id.hv.string.convert.001#5 \"\""}));
}

TEST_F(VirusScanBindingTest, ConfigurationReachesInitOnlyWhenGiven) {
    CVirusScanImpl binding;
    EXPECT_TRUE(binding.CreateEngine(kWideFolder.c_str(), L"db/main.cvd"));
    EXPECT_EQ(Normalised(m_engine.Calls("engine")), (Calls{"engine#3 Init " + kFolder + " db/main.cvd"}));
}

TEST_F(VirusScanBindingTest, FailedCreationsPrintTheirTextAndReleaseWhatTheyGot) {
    const struct {
        const char* failure;
        const char* printed;
        Calls calls;
    } cases[] = {
        {"export", "Create engine failed.\n", {"CreateEngineObject"}},
        {"export-null", "Create engine failed.\n", {"CreateEngineObject"}},
        {"export-written", "Create engine failed.\n", {"CreateEngineObject", "factory#1 Release"}},
        {"query", "Query engine2 interface failed.\n",
         {"CreateEngineObject", "factory#2 QueryInterface {BF635421-6A61-441D-9A9C-07459AFE2ACB}", "factory#1 Release"}},
        {"query-null", "Query engine2 interface failed.\n",
         {"CreateEngineObject", "factory#2 QueryInterface {BF635421-6A61-441D-9A9C-07459AFE2ACB}", "factory#1 Release"}},
        {"init", "Engine init failed.\n",
         {"CreateEngineObject", "factory#2 QueryInterface {BF635421-6A61-441D-9A9C-07459AFE2ACB}",
          "engine#3 Init " + kFolder + " (null)", "factory#1 Release"}},
    };
    for (const auto& c : cases) {
        m_engine.Reset();
        m_engine.Fail(c.failure);
        int alive = m_engine.Alive();
        {
            CVirusScanImpl binding;
            EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.CreateEngine(kWideFolder.c_str(), nullptr)); }), c.printed)
                << c.failure;
            EXPECT_EQ(Normalised(m_engine.Calls()), c.calls) << c.failure;
            // Without an engine the binding refuses; with one whose Init failed it still has it.
            bool initFailed = std::string(c.failure) == "init";
            EXPECT_EQ(Printed([&] { binding.SetConfig(2, 1); }), initFailed ? "" : "PYR engine is NULL.\n") << c.failure;
        }
        EXPECT_EQ(m_engine.Alive(), alive) << c.failure << ": the binding gave back what it obtained";
    }
}

TEST_F(VirusScanBindingTest, NoLibraryOrNoFolderCreatesNothing) {
    CVirusScanImpl binding;
    EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.CreateEngine(nullptr, nullptr)); }), "Engin path is NULL.\n");
    // An empty folder would put the library at the file-system root: nothing is loaded from there.
    for (const wchar_t* folder : {L"/nonexistent/folder", L""}) {
        EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.CreateEngine(folder, nullptr)); }), "Create engine failed.\n");
    }
    EXPECT_EQ(m_engine.Calls(), Calls{});
    EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.SetConfig(2, 1)); }), "PYR engine is NULL.\n");
    std::string json = "untouched";
    EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.ScanFile("/a", &json)); }), "PYR engine is NULL.\n");
    EXPECT_EQ(json, "untouched");
}

TEST_F(VirusScanBindingTest, SecondCreationKeepsTheEngine) {
    CVirusScanImpl binding;
    Ready(binding);
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(binding.CreateEngine(L"/elsewhere", nullptr)); }), "PYR engine is already exist.\n");
    EXPECT_EQ(m_engine.Calls(), Calls{});
}

TEST_F(VirusScanBindingTest, DeletingTheBindingReleasesItsEngine) {
    int alive = m_engine.Alive();
    auto* binding = new CVirusScanImpl();
    Ready(*binding);
    EXPECT_EQ(m_engine.Alive(), alive + 1);
    delete binding;
    EXPECT_EQ(Normalised(m_engine.Calls()), (Calls{"engine#1 Release"}));
    EXPECT_EQ(m_engine.Alive(), alive);
}

TEST_F(VirusScanBindingTest, HandlesAreNonZeroAndNeverRepeat) {
    std::set<int64_t> seen;
    for (int i = 0; i < 200; ++i) {
        auto* binding = new CVirusScanImpl();
        int64_t handle = binding->GetHandle();
        EXPECT_NE(handle, 0);
        EXPECT_EQ(handle, binding->GetHandle()) << "a binding keeps its handle";
        EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " given out twice";
        delete binding;  // freed memory is reused at once: an address-derived handle would repeat here
    }
}

TEST_F(VirusScanBindingTest, OptionRecordsAreLaidOutByType) {
    CVirusScanImpl binding;
    Ready(binding);
    const struct {
        int32_t id;
        uint64_t value;
        const char* type;
        const char* written;  // the value bytes that the type writes, in memory order
    } cases[] = {
        {2, (1ull << 32) + 1, "22", "01000000"},
        {3, 0xDEADBEEFull, "22", "efbeadde"},
        {4, ~0ull, "21", "ffffffffffffffff"},
        {4, 0x0102030405060708ull, "21", "0807060504030201"},
        {5, 1, "11", "01"},
        {9, 1ull << 32, "11", "01"},
        {16, 0, "11", "00"},
    };
    for (const auto& c : cases) {
        m_engine.Reset();
        EXPECT_TRUE(binding.SetConfig(c.id, c.value)) << c.id;
        Calls calls = Normalised(m_engine.Calls());
        ASSERT_EQ(calls.size(), 1u) << c.id;
        std::string prefix = "engine#9 SetOption " + std::to_string(c.id) + " type=" + c.type + " value=" + c.written;
        EXPECT_EQ(calls[0].compare(0, prefix.size(), prefix), 0) << calls[0] << " (expected " << prefix << "...)";
    }
    for (int32_t id : {1, 17, -1, 0, INT32_MIN, INT32_MAX}) {
        m_engine.Reset();
        EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.SetConfig(id, 1)) << id; }), "");
        EXPECT_EQ(m_engine.Calls(), Calls{}) << id;
    }
    m_engine.Fail("option");
    EXPECT_FALSE(binding.SetConfig(2, 1)) << "the engine's false is passed on";
}

TEST_F(VirusScanBindingTest, ScanReportsEveryFileInExpansionOrder) {
    CVirusScanImpl binding;
    Ready(binding);
    ScanSetting one("1");  // the engine calls themselves in list order
    m_fake.Set("expand:/t/*", "/t/a\n/t/b");
    m_engine.Set("find:/t/a", "First\t1\nSecond\t2");
    m_engine.Set("find:/t/b", "Third\t3");
    std::string json;
    std::string printed = Printed([&] { EXPECT_TRUE(binding.ScanFile("/t/*", &json)); });
    EXPECT_EQ(json, FindingJson({{"First", 1}, {"Second", 2}, {"Third", 3}}));
    EXPECT_EQ(printed, "Enter report_find_virus\nEnter report_find_virus\nEnter report_find_virus\n");
    EXPECT_EQ(Normalised(m_engine.Calls("engine")),
              (Calls{"engine#5 ScanFile /t/a", "engine#5 reported First -> -1", "engine#5 reported Second -> -1",
                     "engine#5 ScanFile /t/b", "engine#5 reported Third -> -1"}));
    // The target went to the expansion in its wide form, and every path was checked in order,
    // each by its own short-lived objects.
    EXPECT_EQ(m_fake.Calls("id.hv.env.str.001#"), (Calls{"id.hv.env.str.001#1 /t/*"}));
    EXPECT_EQ(m_fake.Calls("id.hv.file.info.001#"),
              (Calls{"id.hv.file.info.001#0 /t/a", "id.hv.file.info.001#1 /t/a", "id.hv.file.info.001#0 /t/b",
                     "id.hv.file.info.001#1 /t/b"}));
    Calls lifetimes;
    for (const std::string& line : m_fake.Calls()) {
        if (line.find("id.hv.env.str.001") != std::string::npos || line.find("id.hv.file.info.001") != std::string::npos) {
            if (line.compare(0, 6, "Create") == 0 || line.compare(0, 7, "Release") == 0) lifetimes.push_back(line);
        }
    }
    EXPECT_EQ(lifetimes.size(), 4u);
    if (lifetimes.size() == 4) {
        EXPECT_EQ(lifetimes[0], "CreateObject id.hv.env.str.001 extra");
        EXPECT_EQ(lifetimes[1], "CreateObject id.hv.file.info.001 extra");
        EXPECT_EQ(lifetimes[2].compare(0, 33, "ReleaseObject id.hv.file.info.001"), 0) << lifetimes[2];
        EXPECT_EQ(lifetimes[3].compare(0, 31, "ReleaseObject id.hv.env.str.001"), 0) << lifetimes[3];
    }
}

TEST_F(VirusScanBindingTest, PathsThatAreNoFileAreReportedAndSkipped) {
    CVirusScanImpl binding;
    Ready(binding);
    const struct {
        const char* paths;        // what the expansion hands back
        const char* failing;      // file checks answering false
        bool answer;
        const char* printed;
        Calls scanned;
    } cases[] = {
        // A directory only: nothing scanned, false, the findings JSON all the same.
        {"/t/dir", "op:id.hv.file.info.001#0 /t/dir", false, "/t/dir is not a file or the file is not exist.\n", {}},
        // An existing and a missing file: the existing one decides.
        {"/t/a\n/t/gone", "op:id.hv.file.info.001#1 /t/gone", true,
         "/t/gone is not a file or the file is not exist.\n", {"engine#5 ScanFile /t/a"}},
    };
    for (const auto& c : cases) {
        m_fake.Reset();
        m_engine.Reset();
        m_fake.Set("expand:/t/x", c.paths);
        m_fake.Fail(c.failing);
        std::string json;
        EXPECT_EQ(Printed([&] { EXPECT_EQ(binding.ScanFile("/t/x", &json), c.answer) << c.paths; }), c.printed);
        EXPECT_EQ(json, kEmptyJson);
        EXPECT_EQ(Normalised(m_engine.Calls("engine")), c.scanned) << c.paths;
    }
    // Existence is asked only of what is a file.
    EXPECT_EQ(m_fake.Calls("id.hv.file.info.001#"),
              (Calls{"id.hv.file.info.001#0 /t/a", "id.hv.file.info.001#1 /t/a", "id.hv.file.info.001#0 /t/gone",
                     "id.hv.file.info.001#1 /t/gone"}));
    m_fake.Reset();
    m_fake.Set("expand:/t/x", "/t/dir");
    m_fake.Fail("op:id.hv.file.info.001#0 /t/dir");
    std::string json;
    Printed([&] { binding.ScanFile("/t/x", &json); });
    EXPECT_EQ(m_fake.Calls("id.hv.file.info.001#"), (Calls{"id.hv.file.info.001#0 /t/dir"}));
}

TEST_F(VirusScanBindingTest, FailedEngineScanFailsTheTargetButKeepsItsFindings) {
    CVirusScanImpl binding;
    Ready(binding);
    m_fake.Set("expand:/t/x", "/t/bad\n/t/good");
    m_engine.Set("find:/t/bad", "Partial\t9");
    m_engine.Set("find:/t/good", "Whole\t10");
    m_engine.Fail("scan:/t/bad");
    std::string json;
    std::string printed = Printed([&] { EXPECT_FALSE(binding.ScanFile("/t/x", &json)); });
    EXPECT_EQ(printed, "Enter report_find_virus\nScan file /t/bad failed.\nEnter report_find_virus\n");
    EXPECT_EQ(json, FindingJson({{"Partial", 9}, {"Whole", 10}})) << "the scan goes on after a failed file";
}

TEST_F(VirusScanBindingTest, TargetsThatExpandToNothingLeaveTheOutputAlone) {
    CVirusScanImpl binding;
    Ready(binding);
    m_fake.Set("expand:/t/empty", "");
    const struct {
        const char* target;
        const char* failing;
        const char* printed;
    } cases[] = {
        {nullptr, "", "Target file is NULL.\n"},
        {"/t/empty", "", "The target file path is incorrect.\n"},
        {"/t/x", "op:id.hv.env.str.001#1", "Parse the target file path failed.\n"},
    };
    for (const auto& c : cases) {
        if (*c.failing != '\0') m_fake.Fail(c.failing);
        std::string json = "untouched";
        EXPECT_EQ(Printed([&] { EXPECT_FALSE(binding.ScanFile(c.target, &json)); }), c.printed);
        EXPECT_EQ(json, "untouched");
    }
    EXPECT_EQ(m_engine.Calls(), Calls{});
}

TEST_F(VirusScanBindingTest, CallbackAnswersTheEngineThroughItsPositions) {
    CVirusScanImpl binding;
    Ready(binding);
    m_fake.Set("expand:/t/x", "/t/a");
    m_engine.Set("probe", "1");
    m_engine.Set("kill:/t/a", "0");
    m_engine.Set("find:/t/a", "(null)\t4");
    std::string json;
    std::string printed = Printed([&] { EXPECT_TRUE(binding.ScanFile("/t/x", &json)); });
    EXPECT_EQ(printed, "\t Kill OKEnter report_find_virus\n");
    EXPECT_EQ(json, FindingJson({{"", 4}}));
    EXPECT_EQ(Normalised(m_engine.Calls("engine")),
              (Calls{"engine#5 ScanFile /t/a", "engine#5 probe qi=false out=untouched 3=-1 4=-1 6=-1 addref=2 release=1",
                     "engine#5 reported (null) -> -1"}));
}

// One tree, scanned one file at a time and on four workers: the same lines in the same order,
// the same findings JSON and the same answer, with files that end out of list order, findings in
// several files, kill results, a failing file and paths that are no files.
TEST_F(VirusScanBindingTest, ParallelScanGivesWhatAScanOneAtATimeGives) {
    CVirusScanImpl binding;
    Ready(binding);
    auto prepare = [&] {
        m_fake.Reset();
        m_engine.Reset();
        m_fake.Set("expand:/t/*", "/t/a\n/t/dir\n/t/b\n/t/bad\n/t/gone\n/t/c\n/t/d\n/t/e\n/t/dir2");
        m_fake.Fail("op:id.hv.file.info.001#0 /t/dir");
        m_fake.Fail("op:id.hv.file.info.001#0 /t/dir2");
        m_fake.Fail("op:id.hv.file.info.001#1 /t/gone");
        m_engine.Set("find:/t/a", "First\t1\nSecond\t2");
        m_engine.Set("scan-ms:/t/a", "80");
        m_engine.Set("kill:/t/b", "0");
        m_engine.Set("find:/t/b", "Third\t3");
        m_engine.Set("scan-ms:/t/b", "40");
        m_engine.Set("find:/t/bad", "Partial\t9");
        m_engine.Fail("scan:/t/bad");
        m_engine.Set("kill:/t/c", "5");
        m_engine.Set("scan-ms:/t/c", "20");
        m_engine.Set("find:/t/e", "Last\t7");
    };
    struct Run {
        bool answer = false;
        std::string json, printed;
        Calls checks;
        int mostAtOnce = 0;
    };
    auto scan = [&](const char* workers) {
        ScanSetting setting(workers);
        prepare();
        Run run;
        run.printed = Printed([&] { run.answer = binding.ScanFile("/t/*", &run.json); });
        run.checks = m_fake.Calls("id.hv.file.info.001#");
        run.mostAtOnce = m_engine.MostAtOnce();
        return run;
    };
    Run serial = scan("1");
    Run parallel = scan("4");
    EXPECT_EQ(serial.printed,
              "Enter report_find_virus\nEnter report_find_virus\n"
              "/t/dir is not a file or the file is not exist.\n"
              "\t Kill OKEnter report_find_virus\n"
              "Enter report_find_virus\nScan file /t/bad failed.\n"
              "/t/gone is not a file or the file is not exist.\n"
              "\t Kill Failed"
              "Enter report_find_virus\n"
              "/t/dir2 is not a file or the file is not exist.\n");
    EXPECT_EQ(serial.json,
              FindingJson({{"First", 1}, {"Second", 2}, {"Third", 3}, {"Partial", 9}, {"Last", 7}}));
    EXPECT_FALSE(serial.answer);
    EXPECT_EQ(serial.mostAtOnce, 1);
    EXPECT_EQ(parallel.printed, serial.printed);
    EXPECT_EQ(parallel.json, serial.json);
    EXPECT_EQ(parallel.answer, serial.answer);
    EXPECT_EQ(parallel.checks, serial.checks) << "the paths are checked in list order either way";
    EXPECT_GT(parallel.mostAtOnce, 1) << "the files were not scanned at the same time";
    EXPECT_LE(parallel.mostAtOnce, 4);

    // Without the failing file both answer true.
    ScanSetting setting("4");
    prepare();
    m_engine.Reset();
    m_engine.Set("find:/t/a", "First\t1");
    std::string json;
    Printed([&] { EXPECT_TRUE(binding.ScanFile("/t/*", &json)); });
    EXPECT_EQ(json, FindingJson({{"First", 1}}));
}

// A list with one file among paths that are no files, and a list of one path, scan on the
// calling thread, as a scan one at a time does.
TEST_F(VirusScanBindingTest, ASingleFileIsScannedOnTheCallingThread) {
    CVirusScanImpl binding;
    Ready(binding);
    ScanSetting setting("8");
    for (const char* paths : {"/t/only", "/t/dir\n/t/only\n/t/dir2"}) {
        m_fake.Reset();
        m_engine.Reset();
        m_fake.Set("expand:/t/x", paths);
        m_fake.Fail("op:id.hv.file.info.001#0 /t/dir");
        m_fake.Fail("op:id.hv.file.info.001#0 /t/dir2");
        m_engine.Set("threads", "1");
        std::string json;
        Printed([&] { EXPECT_TRUE(binding.ScanFile("/t/x", &json)) << paths; });
        EXPECT_EQ(Normalised(m_engine.Calls("engine")),
                  (Calls{"engine#5 ScanFile /t/only", "engine#5 on thread " + ThisThread()}))
            << paths;
    }
}
