// The callback object the engine reports to: its answers by operation, its reference count and
// the findings JSON it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CCallBack.h"
#include "InterfaceHolder.h"
#include "Printed.h"

namespace {

// The text starts as "untouched", so a GetResultJson that wrote nothing would fail the comparison
// instead of passing as an empty answer. The cast is unchecked: callback must point to a
// CCallBack.
std::string Json(ICallBack* callback) {
    std::string json = "untouched";
    static_cast<CCallBack*>(callback)->GetResultJson(&json);
    return json;
}

}  // namespace

TEST(CallBack, OperationsAnswerAsTheEngineExpects) {
    InterfaceHolder<CCallBack> holder;
    *holder.Address() = new CCallBack();
    ICallBack* callback = holder.Get();
    // out starts as a known non-null address, so a refused query that cleared it to null would be
    // noticed too.
    void* out = &holder;
    EXPECT_FALSE(callback->QueryInterface(PyrEngine::kEngine2Id, &out));
    EXPECT_FALSE(callback->QueryInterface(PyrEngine::InterfaceId{}, &out));
    EXPECT_EQ(out, &holder) << "the out pointer stays untouched";
    EXPECT_EQ(callback->Callback3(1, 2, 3, 4), -1);
    EXPECT_EQ(callback->Callback4(1, 2, 3, 4, 5, 6), -1);
    EXPECT_EQ(callback->Callback6(7, 8), -1);
    // These operations return nothing that is checked, so the test looks at their side effects: no
    // output here and no finding in the JSON below.
    std::string printed = Printed([&] {
        callback->Callback5(1, 2);
        callback->Callback7();
        callback->Callback8(3);
        callback->Callback10();
        callback->Callback11();
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Json(callback), "{\n    \"hit\": 0,\n    \"viruses\": []\n}") << "no operation adds a finding";
}

TEST(CallBack, KillResultPrintsWithoutLineEnd) {
    InterfaceHolder<CCallBack> holder;
    *holder.Address() = new CCallBack();
    const struct {
        int32_t result;
        const char* text;
    } cases[] = {{0, "\t Kill OK"}, {1, "\t Kill Failed"}, {-1, "\t Kill Failed"}};
    // Zero is the one success among the cases. 1 and -1 give the same failure text, so the sign of
    // a non-zero result makes no difference.
    for (const auto& c : cases) {
        EXPECT_EQ(Printed([&] { holder.Get()->ReportKillResult(c.result); }), c.text) << c.result;
    }
    // Both writes fall into one capture, so "next" follows "OK" directly. A line end after the
    // result would show between them.
    EXPECT_EQ(Printed([&] {
                  holder.Get()->ReportKillResult(0);
                  std::printf("next");
              }),
              "\t Kill OKnext");
}

TEST(CallBack, CountStartsAtOneAndTheLastReleaseDeletes) {
    CCallBack* callback = new CCallBack();
    // AddRef and Release answer the count after the change: 1 from construction, up to 2 and 3,
    // then back through 2 and 1 to 0. After the 0 the pointer must not be used.
    EXPECT_EQ(callback->AddRef(), 2u);
    EXPECT_EQ(callback->AddRef(), 3u);
    EXPECT_EQ(callback->Release(), 2u);
    EXPECT_EQ(callback->Release(), 1u);
    EXPECT_EQ(callback->Release(), 0u);  // deleted here: the sanitizer build sees a double free otherwise
}

TEST(CallBack, HolderReleasesOnceAndOnlyWhatItHolds) {
    CCallBack* callback = new CCallBack();
    callback->AddRef();  // a reference of the engine's own
    {
        // Writing through Address hands over the reference from new without counting it again. The
        // count is 2 here, the end of the scope takes it to 1, and the Release below reaches 0.
        InterfaceHolder<CCallBack> holder;
        *holder.Address() = callback;
        EXPECT_EQ(holder.Get(), callback);
    }
    EXPECT_EQ(callback->Release(), 0u) << "the holder gave back exactly one reference";
    InterfaceHolder<CCallBack> empty;
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST(CallBack, FindingsJsonHasTheFixedLayout) {
    struct Finding {
        const char* name;
        uint32_t identifier;
    };
    const struct {
        std::vector<Finding> findings;
        const char* json;
    } cases[] = {
        {{}, "{\n    \"hit\": 0,\n    \"viruses\": []\n}"},
        {{{"X", 7}},
         "{\n    \"hit\": 1,\n    \"viruses\": [\n        {\n            \"identifier\": 7,\n"
         "            \"nsname\": \"X\"\n        }\n    ]\n}"},
        // Report order; a null name is the empty text; the largest identifier stays unsigned.
        {{{"B", 2}, {nullptr, 4294967295u}, {"A", 1}},
         "{\n    \"hit\": 1,\n    \"viruses\": [\n"
         "        {\n            \"identifier\": 2,\n            \"nsname\": \"B\"\n        },\n"
         "        {\n            \"identifier\": 4294967295,\n            \"nsname\": \"\"\n        },\n"
         "        {\n            \"identifier\": 1,\n            \"nsname\": \"A\"\n        }\n    ]\n}"},
        // The writer's string rules: quote, backslash and control characters escaped, other bytes kept.
        {{{"a\"b\\c\td\xc3\xa9\xff", 0}},
         "{\n    \"hit\": 1,\n    \"viruses\": [\n        {\n            \"identifier\": 0,\n"
         "            \"nsname\": \"a\\\"b\\\\c\\td\xc3\xa9\xff\"\n        }\n    ]\n}"},
    };
    // Findings add up inside a callback, so each case needs a new one.
    for (const auto& c : cases) {
        InterfaceHolder<CCallBack> holder;
        *holder.Address() = new CCallBack();
        std::string printed = Printed([&] {
            for (const Finding& f : c.findings) EXPECT_EQ(holder.Get()->report_find_virus(1, 2, f.name, f.identifier, 3), -1);
        });
        // Each report prints one line: three findings give three lines, the empty list gives an
        // empty text.
        std::string expectedPrint;
        for (size_t i = 0; i < c.findings.size(); ++i) expectedPrint += "Enter report_find_virus\n";
        EXPECT_EQ(printed, expectedPrint);
        EXPECT_EQ(Json(holder.Get()), c.json);
    }
}

TEST(CallBack, NameIsCopiedUpToItsZeroByte) {
    InterfaceHolder<CCallBack> holder;
    *holder.Address() = new CCallBack();
    char name[] = {'a', 'b', '\0', 'c', '\0'};
    Printed([&] { holder.Get()->report_find_virus(0, 0, name, 5, 0); });
    name[0] = 'z';  // the finding is a copy
    // The closing quote and the line end are part of the search, so "abc" would not match. Neither
    // would "zb", which a stored pointer would give after the change above.
    EXPECT_NE(Json(holder.Get()).find("\"nsname\": \"ab\"\n"), std::string::npos) << Json(holder.Get());
}
