// The output buffers when memory runs out. Their caller is the base library, built by another
// compiler: an exception thrown into its frames ends the host. This program replaces the global
// allocation functions (AllocationLimit.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "AllocationLimit.h"
#include "HvOutputDataImpl.h"

namespace {

using AllocationTest::AllocationLimit;

std::string Content(ExportBuffer::HvOutputDataImpl& buffer) {
    uint32_t size = 0;
    auto* data = static_cast<const char*>(buffer.GetData(&size));
    return data == nullptr ? std::string("(none)") : std::string(data, size);
}

}  // namespace

// A store of 2 GiB cannot be satisfied: nothing is stored, nothing is thrown, and what the
// buffer held before is still there to be read.
TEST(OutputBufferMemory, HugeStoreIsRefusedWithoutThrowing) {
    ExportBuffer::HvOutputDataImpl buffer;
    buffer.SetData("kept", 4);
    static const char source[16] = "never read";
    {
        AllocationLimit limit(1u << 30);
        buffer.SetData(source, INT32_MAX);
    }
    EXPECT_EQ(Content(buffer), "kept");
    EXPECT_EQ(buffer.Block().capacity, 8u);
}

// A list value that cannot be allocated is left out; the values before and after it stand.
TEST(OutputBufferMemory, ValueWithoutMemoryIsLeftOut) {
    ExportBuffer::HvOutputVecImpl<wchar_t> list;
    const wchar_t one = L'a';
    list.PushArray(L"first", 5);
    {
        // Too small for any new value, and for the list to grow.
        AllocationLimit limit(1);
        list.PushValue(&one);
        list.PushArray(L"second", 6);
    }
    {
        AllocationLimit limit(1u << 30);
        list.PushArray(L"huge", UINT32_MAX - 1);
    }
    list.PushValue(&one);
    ASSERT_EQ(list.GetVector().size(), 2u);
    EXPECT_EQ(std::wstring(list.GetVector()[0]), L"first");
    EXPECT_EQ(std::wstring(list.GetVector()[1]), L"a");
}

// The list cannot grow: the value already made is given back and nothing escapes.
TEST(OutputBufferMemory, ListThatCannotGrowDropsTheValue) {
    ExportBuffer::HvOutputVecImpl<wchar_t> list;
    list.PushArray(L"x", 1);
    const wchar_t one = L'b';
    {
        // A two-character value fits; the list's next array of pointers does not.
        AllocationLimit limit(2 * sizeof(wchar_t));
        list.PushValue(&one);
    }
    ASSERT_EQ(list.GetVector().size(), 1u);
    EXPECT_EQ(std::wstring(list.GetVector()[0]), L"x");
}
