/*
 * Checks the two output holders that producers fill: one keeps a single block of bytes, the other
 * a list of wide strings. Both copy what they are given, so the tests change, repeat or reuse the
 * source and then read the holder back. Input that is refused must leave earlier content as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HvOutputDataImpl.h"

using ExportBuffer::HvOutputDataImpl;
using ExportBuffer::HvOutputVecImpl;

namespace {
std::string Content(HvOutputDataImpl& buffer) {
    // The 99 shows whether GetData writes the size even when it returns null: a fresh buffer must
    // give "<null>0", not "<null>99". Building the string from the size keeps inner zero bytes in
    // the comparison.
    uint32_t size = 99;
    auto* data = static_cast<const char*>(buffer.GetData(&size));
    return data == nullptr ? std::string("<null>") + std::to_string(size) : std::string(data, size);
}
}  // namespace

TEST(OutputData, FreshBufferReadsEmptyAndNull) {
    HvOutputDataImpl buffer;
    uint32_t size = 99;
    EXPECT_EQ(buffer.GetData(&size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer.Check(), 1);
}

TEST(OutputData, StoreKeepsExactBytesFollowedByFourZeros) {
    HvOutputDataImpl buffer;
    buffer.SetData("a\0c", 3);
    EXPECT_EQ(Content(buffer), std::string("a\0c", 3));
    const ExportBuffer::DataBlock& block = buffer.Block();
    EXPECT_EQ(block.size, 3u);
    // Capacity is the size plus the four zeros: 3 + 4 = 7.
    EXPECT_EQ(block.capacity, 7u);
    EXPECT_EQ(std::memcmp(block.data, "a\0c\0\0\0\0", 7), 0);
    EXPECT_EQ(buffer.Check(), 1);
}

TEST(OutputData, IgnoredStoresKeepTheEarlierContent) {
    struct Case {
        const char* data;
        int32_t size;
    };
    // Null data is ignored even with a positive size, and sizes of zero or below are ignored even
    // with valid data. INT32_MIN is included because negating it or adding to it as unsigned could
    // pass for a large size.
    const Case ignored[] = {{nullptr, 5}, {"xyz", 0}, {"xyz", -1}, {"xyz", INT32_MIN}};
    HvOutputDataImpl fresh;
    HvOutputDataImpl filled;
    filled.SetData("keep", 4);
    for (const Case& c : ignored) {
        fresh.SetData(c.data, c.size);
        filled.SetData(c.data, c.size);
        EXPECT_EQ(Content(fresh), "<null>0") << c.size;
        EXPECT_EQ(Content(filled), "keep") << c.size;
    }
}

TEST(OutputData, EveryStoreReplacesTheWholeContent) {
    HvOutputDataImpl buffer;
    buffer.SetData("first, longer", 13);
    buffer.SetData("2nd", 3);
    EXPECT_EQ(Content(buffer), "2nd");
    // The block follows the new content and does not keep the 13 + 4 = 17 bytes of the longer
    // store before it.
    EXPECT_EQ(buffer.Block().capacity, 7u);
    // A producer may hand back the buffer's own data: the copy must be taken before freeing.
    uint32_t size = 0;
    const void* own = buffer.GetData(&size);
    buffer.SetData(own, static_cast<int32_t>(size));
    EXPECT_EQ(Content(buffer), "2nd");
}

TEST(OutputVec, TypeTestAnswersOnlyOne) {
    HvOutputVecImpl<wchar_t> list;
    EXPECT_TRUE(list.IsType(1));
    EXPECT_FALSE(list.IsType(0));
    EXPECT_FALSE(list.IsType(2));
    EXPECT_FALSE(list.IsType(-1));
}

TEST(OutputVec, PushesMakeTerminatedCopiesInOrder) {
    HvOutputVecImpl<wchar_t> list;
    const wchar_t letter = L'x';
    // The source has Z after its fifth letter, so a copy that relied on the source's terminator
    // would read "abcdeZ".
    const wchar_t longer[] = {L'a', L'b', L'c', L'd', L'e', L'Z', L'\0'};  // sixth not zero
    list.PushValue(nullptr);
    list.PushArray(nullptr, 3);
    list.PushValue(&letter);
    list.PushArray(longer, 5);
    list.PushArray(longer, 0);
    std::vector<wchar_t*>& values = list.GetVector();
    // Five pushes give three values: the two null ones add nothing, while a length of 0 with a
    // valid pointer adds an empty string.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::wstring(values[0]), L"x");
    EXPECT_EQ(std::wstring(values[1]), L"abcde");
    EXPECT_EQ(std::wstring(values[2]), L"");
    EXPECT_NE(static_cast<const void*>(values[1]), static_cast<const void*>(longer));
}
