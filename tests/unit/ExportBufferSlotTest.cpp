// The output objects as a library built by another compiler calls them: it knows nothing of
// our classes, reads the object's table of operations and calls entry k. Operation k must
// stand at entry k (the destructor taking exactly entry 0) and behave as declared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "HvOutputDataImpl.h"

// The convention of a member function on the target, as a free function taking the object
// first: thiscall on 32-bit Windows, the ordinary one elsewhere.
#if defined(_WIN32) && defined(__i386__)
#define VOR_MEMBER_CALL __attribute__((thiscall))
#else
#define VOR_MEMBER_CALL
#endif

namespace {

using ExportBuffer::HvOutputData;
using ExportBuffer::HvOutputDataImpl;
using ExportBuffer::HvOutputVec;
using ExportBuffer::HvOutputVecImpl;
using WideVec = std::vector<wchar_t*>;

using DestructorFn = void*(VOR_MEMBER_CALL*)(void* self, unsigned int flags);
using SetDataFn = void(VOR_MEMBER_CALL*)(void* self, const void* data, int32_t size);
using GetDataFn = void*(VOR_MEMBER_CALL*)(void* self, uint32_t* size);
using CheckFn = int32_t(VOR_MEMBER_CALL*)(void* self);
using IsTypeFn = bool(VOR_MEMBER_CALL*)(void* self, int32_t type);
using PushValueFn = void(VOR_MEMBER_CALL*)(void* self, const wchar_t* value);
using PushArrayFn = void(VOR_MEMBER_CALL*)(void* self, const wchar_t* values, uint32_t count);
using GetVectorFn = WideVec*(VOR_MEMBER_CALL*)(void* self);

// Entry k of the operation table of the object behind an interface pointer.
template <class Fn>
Fn Entry(void* object, int k) {
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[k]);
}

std::string Stored(HvOutputData* out) {
    uint32_t size = 0;
    auto* data = static_cast<const char*>(Entry<GetDataFn>(out, 2)(out, &size));
    return data != nullptr ? std::string(data, size) : std::string("(none)");
}

}  // namespace

TEST(ExportBufferSlots, OutputDataStoresThroughEntryOneAndAnswersThroughEntriesTwoAndThree) {
    struct Case {
        const char* what;
        const char* data;
        int32_t size;
        std::string stored;  // what entry 2 answers afterwards
    };
    const std::string kept = "kept";
    const Case cases[] = {
        {"first data", "kept", 4, kept},
        {"null data", nullptr, 3, kept},
        {"zero size", "new", 0, kept},
        {"negative size", "new", -1, kept},
        {"inner zero byte", "a\0b", 3, std::string("a\0b", 3)},
        {"shorter than given text", "abcdef", 2, "ab"},
    };
    HvOutputDataImpl impl;
    HvOutputData* out = &impl;
    EXPECT_EQ(Stored(out), "(none)");
    for (const Case& c : cases) {
        Entry<SetDataFn>(out, 1)(out, c.data, c.size);
        EXPECT_EQ(Stored(out), c.stored) << c.what;
        // The entry answers the same block our own callers read.
        uint32_t size = 0;
        EXPECT_EQ(Entry<GetDataFn>(out, 2)(out, &size), impl.GetData(nullptr)) << c.what;
        EXPECT_EQ(size, impl.Block().size) << c.what;
    }
    EXPECT_EQ(Entry<CheckFn>(out, 3)(out), 1);
}

TEST(ExportBufferSlots, WideTextIsCountedInBytesOfThePlatformsWideCharacter) {
    const std::wstring text = L"C:\\\u00e9t\u00e9\\x";
    HvOutputDataImpl impl;
    HvOutputData* out = &impl;
    Entry<SetDataFn>(out, 1)(out, text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)));
    uint32_t size = 0;
    auto* data = static_cast<const wchar_t*>(Entry<GetDataFn>(out, 2)(out, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, text.size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(data, size / sizeof(wchar_t)), text);
    EXPECT_EQ(data[size / sizeof(wchar_t)], L'\0');  // the block ends in zero bytes
}

TEST(ExportBufferSlots, EntryZeroIsTheOneDeletingDestructor) {
    // With flag 1 it destroys and frees (the sanitizer build sees a wrong free or a leak).
    auto* heap = new HvOutputDataImpl();
    HvOutputData* out = heap;
    Entry<SetDataFn>(out, 1)(out, "data", 4);
    EXPECT_EQ(Entry<DestructorFn>(out, 0)(out, 1u), static_cast<void*>(heap));

    // Without it the object is destroyed in place and its storage left alone.
    alignas(HvOutputVecImpl<wchar_t>) unsigned char storage[sizeof(HvOutputVecImpl<wchar_t>)];
    auto* vec = new (storage) HvOutputVecImpl<wchar_t>();
    HvOutputVec<wchar_t>* list = vec;
    list->PushValue(L"v");
    EXPECT_EQ(Entry<DestructorFn>(list, 0)(list, 0u), static_cast<void*>(storage));
}

TEST(ExportBufferSlots, WideVectorOperationsStandAtEntriesOneToFour) {
    HvOutputVecImpl<wchar_t> impl;
    HvOutputVec<wchar_t>* list = &impl;

    for (int32_t type : {-1, 0, 1, 2}) {
        EXPECT_EQ(Entry<IsTypeFn>(list, 1)(list, type), type == 1) << "type " << type;
    }

    struct Push {
        const wchar_t* values;
        int32_t count;  // -1: one value through entry 2, else an array through entry 3
        const wchar_t* element;  // what the list holds afterwards; null for nothing added
    };
    const Push pushes[] = {
        {L"qrs", -1, L"q"},
        {nullptr, -1, nullptr},
        {L"abcdef", 3, L"abc"},
        {L"abc", 0, L""},
        {nullptr, 2, nullptr},
        {L"\u00e9\u00e8", 2, L"\u00e9\u00e8"},
    };
    std::vector<std::wstring> expected;
    for (const Push& p : pushes) {
        if (p.count < 0) {
            Entry<PushValueFn>(list, 2)(list, p.values);
        } else {
            Entry<PushArrayFn>(list, 3)(list, p.values, static_cast<uint32_t>(p.count));
        }
        if (p.element != nullptr) expected.push_back(p.element);
    }

    WideVec* vector = Entry<GetVectorFn>(list, 4)(list);
    ASSERT_EQ(vector, &impl.GetVector());
    ASSERT_EQ(vector->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const wchar_t* element = (*vector)[i];
        EXPECT_EQ(std::memcmp(element, expected[i].c_str(), (expected[i].size() + 1) * sizeof(wchar_t)), 0)
            << "element " << i;
    }
}
