// Verdicts from file reports of the shape the v3 API answers.
#include <gtest/gtest.h>

#include "FileReport.h"
#include "VerdictClient.h"

using namespace VorCloud;

namespace {

// The hash the reports are asked for, in lower case. Most bodies here carry no sha1 attribute, and
// they are still accepted as answers for it.
const std::string kAsked = "3395856ce81f2b7382dee72602f798b642f14140";

// Puts the statistics into a report as raw text, so they may be broken on purpose. The extra text
// lands inside the attributes object and must bring its own leading comma. It may also close that
// object and open another, as long as the three closing braces added here still match.
std::string Report(const std::string& stats, const std::string& extra = "") {
    return R"({"data": {"id": "x", "type": "file", "attributes": {"last_analysis_stats": )" + stats + extra + "}}}";
}

}  // namespace

TEST(FileReport, LevelsSubLevelNameAndClassFollowTheEngines) {
    // Engine A comes first but found nothing and has a null result, so the expected name
    // "Trojan.B" shows that the choice goes by category and not by position alone.
    const std::string results =
        R"(, "last_analysis_results": {"A": {"category": "undetected", "result": null},
                                       "B": {"category": "malicious", "result": "Trojan.B"},
                                       "C": {"category": "malicious", "result": "Trojan.C"}})";
    const std::string popular =
        R"(, "popular_threat_classification": {"suggested_threat_label": "trojan.label",
              "popular_threat_category": [{"count": 2, "value": "trojan"}, {"count": 1, "value": "dropper"}]})";
    struct Case {
        const char* what;
        std::string body;
        Verdict expected;
    };
    // Expected verdicts are level, sub-level, name and class. Any malicious count gives level 3,
    // suspicious ones alone give 2, and neither gives 1. The sub-level is the malicious count
    // only: 2 malicious and 1 suspicious give 2, and 4 suspicious alone give 0. A suggested label
    // wins over the engines' results, and 5000000000 is capped at 0x7fffffff, where cutting it to
    // 32 bits would give a wrong number.
    const Case cases[] = {
        {"malicious with a label",
         Report(R"({"malicious": 2, "suspicious": 1, "undetected": 60, "harmless": 0, "timeout": 1})", results + popular),
         {3, 2, "trojan.label", "trojan"}},
        {"malicious without a label: the first malicious engine's result",
         Report(R"({"malicious": 2, "suspicious": 0, "undetected": 1, "harmless": 0})", results), {3, 2, "Trojan.B", ""}},
        {"suspicious only", Report(R"({"malicious": 0, "suspicious": 4, "undetected": 0, "harmless": 0})"), {2, 0, "", ""}},
        {"clean", Report(R"({"malicious": 0, "suspicious": 0, "harmless": 70, "undetected": 2})"), {1, 0, "", ""}},
        {"a count beyond 32 bits",
         Report(R"({"malicious": 5000000000, "suspicious": 0, "undetected": 0, "harmless": 0})"), {3, 0x7fffffff, "", ""}},
        {"empty category list", Report(R"({"malicious": 1, "suspicious": 0, "undetected": 0, "harmless": 0})",
                                       R"(, "popular_threat_classification": {"popular_threat_category": []})"),
         {3, 1, "", ""}},
    };
    for (const Case& c : cases) {
        Verdict verdict;
        // 99 is no level the parser gives, so a level left unwritten would show in the comparison
        // below.
        verdict.level = 99;
        ASSERT_TRUE(ParseFileReport(c.body, kAsked, &verdict)) << c.what;
        EXPECT_EQ(verdict.level, c.expected.level) << c.what;
        EXPECT_EQ(verdict.subLevel, c.expected.subLevel) << c.what;
        EXPECT_EQ(verdict.name, c.expected.name) << c.what;
        EXPECT_EQ(verdict.category, c.expected.category) << c.what;
    }
}

// Counts that are missing or of the wrong kind make no verdict: never a clean file, never a hit.
TEST(FileReport, StatisticsThatAreNotWholeCountsAreNoVerdict) {
    // The four counts must each be present and be written as an integer that is not negative. 5.0
    // and 1e2 are whole in value but are refused for their form, and a missing or null count is
    // not taken as 0, since that could turn a broken report into a clean one.
    const char* const cases[] = {
        "{}",
        R"({"malicious": 0, "suspicious": 0, "undetected": 5})",
        R"({"suspicious": 0, "undetected": 5, "harmless": 1})",
        R"({"malicious": "5", "suspicious": 0, "undetected": 0, "harmless": 0})",
        R"({"malicious": 5.0, "suspicious": 0, "undetected": 0, "harmless": 0})",
        R"({"malicious": 0, "suspicious": 0.5, "undetected": 0, "harmless": 0})",
        R"({"malicious": -1, "suspicious": 0, "undetected": 0, "harmless": 0})",
        R"({"malicious": 0, "suspicious": 0, "undetected": null, "harmless": 0})",
        R"({"malicious": 0, "suspicious": 0, "undetected": 0, "harmless": true})",
        R"({"malicious": 0, "suspicious": 0, "undetected": 0, "harmless": [1]})",
        R"({"malicious": 1e2, "suspicious": 0, "undetected": 0, "harmless": 0})",
    };
    for (const char* stats : cases) {
        Verdict verdict;
        verdict.level = 99;
        EXPECT_FALSE(ParseFileReport(Report(stats), kAsked, &verdict)) << stats;
        // On failure the caller's verdict must be left as it was, so a refused report cannot leave
        // a half-filled result behind.
        EXPECT_EQ(verdict.level, 99) << stats;
    }
}

TEST(FileReport, AnAnswerWithoutAnalysisIsNoVerdict) {
    // Some bodies are no JSON, some are JSON of the wrong shape, and one is a complete report
    // followed by more text, which must not be ignored. The last is two million opening brackets:
    // a parser that calls itself for each one would run out of stack, so depth has to be limited
    // while parsing.
    for (const std::string& body : {std::string(""), std::string("not json"), std::string("[]"),
                                    std::string(R"({"data": {}})"), std::string(R"({"data": {"attributes": {}}})"),
                                    Report("[1, 2]"), std::string(R"({"error": {"code": "NotFoundError"}})"),
                                    Report(R"({"malicious": 1, "suspicious": 0, "undetected": 0, "harmless": 0})") + "trailing",
                                    std::string(2000000, '[')}) {  // nested deeper than any stack

        Verdict verdict;
        verdict.level = 99;
        // Only the first 80 characters are printed, as the longest body would otherwise put two
        // million into the failure message.
        EXPECT_FALSE(ParseFileReport(body, kAsked, &verdict)) << body.substr(0, 80);
        EXPECT_EQ(verdict.level, 99) << body.substr(0, 80);
    }
}

// A report is a verdict only when engines judged the file it is asked about: no judgement at all
// is the unknown verdict of a 404, and a report that can be read two ways or is on another file
// is none.
TEST(FileReport, OnlyAJudgementOfTheFileAskedAboutIsAVerdict) {
    // A label and a class that must not reach the verdict when the counts say no engine judged the
    // file.
    const std::string popular =
        R"(, "popular_threat_classification": {"suggested_threat_label": "old.label", "popular_threat_category": [{"value": "x"}]})";
    struct Case {
        const char* what;
        std::string body;
        bool verdict;
        int level;
    };
    // Level 0 needs the four counts to be zero together; three timeouts are no judgement, while a
    // single harmless one gives level 1. A repeated name is refused at any depth, even when both
    // values agree or the member is not one of the four counts. With malicious given as 0 and then
    // 7, a reader that keeps the first value would call the file clean and one that keeps the last
    // would call it malicious. A sha1 attribute may be absent, but if present it must be text and
    // match, whatever the case of its letters.
    const Case cases[] = {
        {"no engine judged it", Report(R"({"malicious": 0, "suspicious": 0, "undetected": 0, "harmless": 0})"), true, 0},
        {"no engine judged it, with a label left over",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 0, "harmless": 0, "timeout": 3})", popular), true, 0},
        {"one engine found it harmless", Report(R"({"malicious": 0, "suspicious": 0, "undetected": 0, "harmless": 1})"), true, 1},
        {"malicious named twice, the first 0",
         Report(R"({"malicious": 0, "malicious": 7, "suspicious": 0, "undetected": 1, "harmless": 0})"), false, 0},
        {"harmless named twice, alike",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 1, "harmless": 2, "harmless": 2})"), false, 0},
        {"another member named twice",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 1, "harmless": 0, "timeout": 1, "timeout": 1})"), false, 0},
        {"the asked hash in capitals", Report(R"({"malicious": 1, "suspicious": 0, "undetected": 0, "harmless": 0})",
                                              R"(, "sha1": "3395856CE81F2B7382DEE72602F798B642F14140")"),
         true, 3},
        {"the report of another file", Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                                              R"(, "sha1": "0000000000000000000000000000000000000001")"),
         false, 0},
        {"a hash attribute that is no text", Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                                                    R"(, "sha1": 7)"),
         false, 0},
        {"the statistics named twice, the first clean",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                R"(, "last_analysis_stats": {"malicious": 7, "suspicious": 0, "undetected": 2, "harmless": 0})"),
         false, 0},
        {"the hash named twice, the second another file's",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                R"(, "sha1": "3395856ce81f2b7382dee72602f798b642f14140", "sha1": "0000000000000000000000000000000000000001")"),
         false, 0},
        {"the attributes named twice",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                R"(}, "attributes": {"last_analysis_stats": {"malicious": 7, "suspicious": 0, "undetected": 2, "harmless": 0})"),
         false, 0},
        {"the data named twice",
         Report(R"({"malicious": 0, "suspicious": 0, "undetected": 9, "harmless": 0})",
                R"(}}, "data": {"attributes": {"last_analysis_stats": {"malicious": 7, "suspicious": 0, "undetected": 2, "harmless": 0})"),
         false, 0},
    };
    for (const Case& c : cases) {
        // The fields start with marks and not with their defaults, so the checks for level 0 prove
        // that the parser clears the sub-level, name and class itself.
        Verdict verdict{99, 99, "untouched", "untouched"};
        std::string cause;
        EXPECT_EQ(ParseFileReport(c.body, kAsked, &verdict, &cause), c.verdict) << c.what;
        if (c.verdict) {
            EXPECT_EQ(verdict.level, c.level) << c.what;
            if (c.level == 0) {
                EXPECT_EQ(verdict.subLevel, 0) << c.what;
                EXPECT_EQ(verdict.name, "") << c.what;
                EXPECT_EQ(verdict.category, "") << c.what;
            }
        } else {
            EXPECT_EQ(verdict.level, 99) << c.what;
            // Here a refusal only has to give some reason; the exact words are held by the next
            // test.
            EXPECT_FALSE(cause.empty()) << c.what;
        }
    }
}

// What is wrong with a report is said in words a reader can act on.
TEST(FileReport, ABrokenReportSaysWhatIsWrong) {
    // A missing member and one of the wrong kind get different words, and both name the place: a
    // count by its path under last_analysis_stats, the statistics themselves by their path from
    // data. These texts are compared whole, so rewording a message means changing it here too.
    const struct {
        std::string body;
        const char* cause;
    } cases[] = {
        {Report(R"({"malicious": 0, "suspicious": 0, "undetected": 5})"), "report lacks last_analysis_stats.harmless"},
        {Report(R"({"malicious": "5", "suspicious": 0, "undetected": 0, "harmless": 0})"),
         "report has no whole count in last_analysis_stats.malicious"},
        {"not json", "report is no JSON object"},
        {R"({"data": {"attributes": {}}})", "report lacks data.attributes.last_analysis_stats"},
    };
    for (const auto& c : cases) {
        Verdict verdict;
        std::string cause;
        EXPECT_FALSE(ParseFileReport(c.body, kAsked, &verdict, &cause)) << c.body;
        EXPECT_EQ(cause, c.cause) << c.body;
    }
}

TEST(FileReport, TheKeyTravelsOnlyOverHttpsOrToThisMachine) {
    struct Case {
        const char* scheme;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"https", "www.example.org", true}, {"https", "10.0.0.1", true},  {"http", "127.0.0.1", true},
        {"http", "127.5.6.7", true},         {"http", "::1", true},        {"http", "localhost", true},
        {"http", "www.example.org", false},  {"http", "10.0.0.1", false},  {"http", "127.example.org", false},
    };
    for (const Case& c : cases) {
        // Built by hand and not parsed, so the answer rests on scheme and host alone. The IPv6
        // host is given without its brackets.
        ServiceUrl url;
        url.scheme = c.scheme;
        url.host = c.host;
        EXPECT_EQ(KeyMayTravel(url), c.allowed) << c.scheme << "://" << c.host;
    }
}
