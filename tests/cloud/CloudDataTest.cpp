// The data objects: the capacity contract of texts, integers stored as text, and the list that
// owns what is added to it.
#include <gtest/gtest.h>

#include <cstring>

#include "CloudData.h"

using namespace VorCloud;

TEST(CloudData, TextsAreCutToTheCapacityAndAlwaysZeroTerminated) {
    auto* data = new CloudData();
    ASSERT_EQ(data->PutString("k", "abcdef"), 0);
    struct Case {
        int32_t capacity;
        const char* text;
        int32_t length;
    };
    // The length goes in as the capacity, zero included, and comes back as the text length without
    // it. Seven is the smallest capacity that holds "abcdef" whole; six cuts it to five
    // characters, and one leaves room for the zero alone.
    for (Case c : {Case{64, "abcdef", 6}, Case{7, "abcdef", 6}, Case{6, "abcde", 5}, Case{2, "a", 1}, Case{1, "", 0}}) {
        // One byte more than the largest capacity, so that buffer[c.capacity] is still inside the
        // array when the capacity is 64.
        char buffer[65];
        std::memset(buffer, 'X', sizeof buffer);
        int32_t length = c.capacity;
        ASSERT_EQ(data->GetString("k", buffer, &length), 0) << c.capacity;
        EXPECT_STREQ(buffer, c.text) << c.capacity;
        EXPECT_EQ(length, c.length) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 'X') << "nothing written past the capacity";
    }
    char buffer[8];
    // A capacity of zero has no room even for the terminator, so the call must fail rather than
    // return an empty text.
    int32_t length = 0;
    EXPECT_NE(data->GetString("k", buffer, &length), 0);
    // A usable capacity again, so that the next failure comes from the missing key and not from
    // the length.
    length = sizeof buffer;
    EXPECT_NE(data->GetString("missing", buffer, &length), 0);
    EXPECT_NE(data->GetString("k", nullptr, &length), 0);
    EXPECT_NE(data->GetString(nullptr, buffer, &length), 0);
    EXPECT_NE(data->PutString(nullptr, "v"), 0);
    EXPECT_NE(data->PutString("k", nullptr), 0);
    data->Release();
}

TEST(CloudData, IntegersAreWholeDecimalTextsThatFit) {
    auto* data = new CloudData();
    struct Case {
        const char* text;
        bool number;
        int32_t value;
    };
    // 2147483648 is one more than an int32_t holds and is refused, while -2147483648 just fits.
    // That minimum is written as a subtraction because the literal 2147483648 is no int before the
    // minus applies.
    const Case cases[] = {{"0", true, 0},          {"3", true, 3},       {"-1", true, -1},
                          {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"3x", false, 0},
                          {"", false, 0},           {"x", false, 0},      {"-2147483648", true, -2147483647 - 1}};
    for (const Case& c : cases) {
        data->PutString("k", c.text);
        // A marker that no case expects: a refused text must leave the caller's variable as it
        // was.
        int32_t value = 77;
        EXPECT_EQ(data->GetInt("k", &value) == 0, c.number) << c.text;
        EXPECT_EQ(value, c.number ? c.value : 77) << c.text;
    }
    data->PutInt("n", 42);
    int32_t value = 0;
    EXPECT_EQ(data->GetInt("n", &value), 0);
    EXPECT_EQ(value, 42);
    EXPECT_NE(data->GetInt("missing", &value), 0);
    EXPECT_NE(data->GetInt("n", nullptr), 0);
    data->Release();
}

TEST(CloudDataList, EntriesStandInAddOrderAndGoWithTheList) {
    auto* list = new CloudDataList();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Begin(), list->End());
    // Neither entry is released here, because Add hands the test's reference over to the list.
    CloudScan::ICloudData* first = new CloudData();
    CloudScan::ICloudData* second = new CloudData();
    list->Add(first);
    // A null entry is ignored: the count below is 2, and second directly follows first.
    list->Add(nullptr);
    list->Add(second);
    ASSERT_EQ(list->Count(), 2);
    ASSERT_EQ(list->End() - list->Begin(), 2);
    EXPECT_EQ(list->Begin()[0], first);
    EXPECT_EQ(list->Begin()[1], second);
    list->Release();  // gives both entries up (the sanitizer build sees any leak)
}
