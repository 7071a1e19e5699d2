// Which components the real base library makes, and how objects go back to it.
#include <malloc.h>

#include <functional>
#include <vector>

#include "HvBaseLibrary.h"

using namespace HvBase;
using HvBaseTest::Library;
using HvBaseTest::Object;
using HvBaseTest::TestOutputData;

namespace {

struct ComponentCase {
    const char* id;
    bool withWord;  // the module passes a 32-bit word of its own, except for log, text and lock
};

const ComponentCase kModuleComponents[] = {
    {ComponentId::kFile, true},       {ComponentId::kDirectory, true}, {ComponentId::kLog, false},
    {ComponentId::kService, true},    {ComponentId::kProcess, true},   {ComponentId::kNetInfo1, true},
    {ComponentId::kNetDown2, true},   {ComponentId::kNetInfo3, true},  {ComponentId::kNetDown4, true},
    {ComponentId::kUser, true},       {ComponentId::kWebService, true}, {ComponentId::kStringConvert, false},
    {ComponentId::kRWLock, false},    {ComponentId::kCalc, true},       {ComponentId::kEnvStr, true},
};

TEST(Components, EveryIdTheModuleCreatesIsMade) {
    Library& library = Library::Instance();
    ASSERT_NE(library.create, nullptr) << dlerror();
    ASSERT_NE(library.release, nullptr);
    for (const ComponentCase& c : kModuleComponents) {
        int32_t word = 0x5A5A1234;
        void* object = nullptr;
        EXPECT_TRUE(library.create(c.id, &object, c.withWord ? &word : nullptr)) << c.id;
        EXPECT_NE(object, nullptr) << c.id;
        EXPECT_EQ(word, 0x5A5A1234) << c.id << ": the word is never written";
        library.release(c.id, object);
    }
}

TEST(Components, DistinctObjectsPerCreation) {
    Object<ILockObject> first(ComponentId::kRWLock), second(ComponentId::kRWLock);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

TEST(Components, UnknownOrMissingArgumentsMakeNothing) {
    Library& library = Library::Instance();
    ASSERT_NE(library.create, nullptr);
    const char* const unknown[] = {"id.hv.nothing.001", "", "id.hv.file.info.00", "ID.HV.FILE.INFO.001",
                                   kReleaseAll};
    for (const char* id : unknown) {
        void* object = nullptr;
        EXPECT_FALSE(library.create(id, &object, nullptr)) << id;
        EXPECT_EQ(object, nullptr) << id;
    }
    void* object = nullptr;
    EXPECT_FALSE(library.create(nullptr, &object, nullptr));
    EXPECT_FALSE(library.create(ComponentId::kFile, nullptr, nullptr));
}

// The components that do nothing yet answer false everywhere (GetFileSize its default), so the
// module takes its failure paths rather than trusting empty results.
// Positions the module never calls, and enumerations without a callback, answer false.
TEST(Components, UnusedPositionsAndMissingCallbacksAnswerFalse) {
    int32_t word = 0;
    Object<IFileObject> file(ComponentId::kFile, &word);
    Object<IServiceObject> service(ComponentId::kService, &word);
    Object<IProcessObject> process(ComponentId::kProcess, &word);
    Object<INetObject> net1(ComponentId::kNetInfo1, &word), net3(ComponentId::kNetInfo3, &word);
    Object<INetDownObject> down2(ComponentId::kNetDown2, &word), down4(ComponentId::kNetDown4, &word);
    Object<IUserObject> user(ComponentId::kUser, &word);
    Object<IWebServiceObject> web(ComponentId::kWebService, &word);
    ASSERT_TRUE(file && service && process && net1 && net3 && down2 && down4 && user && web);

    TestOutputData out;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"File Unused3", [&] { return file->Unused3(); }},
        {"File Unused4", [&] { return file->Unused4(); }},
        {"Service Unused0", [&] { return service->Unused0(); }},
        {"Service Unused3", [&] { return service->Unused3(); }},
        {"EnumService", [&] { return service->EnumService(nullptr); }},
        {"Process Unused0", [&] { return process->Unused0(); }},
        {"EnumProcess", [&] { return process->EnumProcess(nullptr); }},
        {"EnumNetLink 001", [&] { return net1->EnumNetLink(0, nullptr); }},
        {"Call1 001", [&] { return net1->Call1(0, 0); }},
        {"Call4 001", [&] { return net1->Call4(0); }},
        {"EnumNetLink 003", [&] { return net3->EnumNetLink(1, nullptr); }},
        {"Call2 003", [&] { return net3->Call2(0, 0); }},
        {"Call3 003", [&] { return net3->Call3(0, 0); }},
        {"NetDown 002 Call1", [&] { return down2->Call1(0); }},
        {"NetDown 004 Call1", [&] { return down4->Call1(0); }},
        {"EnumUsers", [&] { return user->EnumUsers(nullptr); }},
        {"EnumWebServices", [&] { return web->EnumWebServices(nullptr); }},
    };
    for (const auto& [name, call] : calls) EXPECT_FALSE(call()) << name;
    EXPECT_EQ(out.setCalls, 0);
    for (int64_t fallback : {int64_t{-1}, int64_t{0}, int64_t{1} << 40}) {
        EXPECT_EQ(file->GetFileSize(L"/", fallback), fallback);
    }
}

// An object given back under another id is not ours to delete: it must stay alive and usable.
TEST(Components, ReleaseUnderAnotherIdKeepsTheObject) {
    Library& library = Library::Instance();
    void* object = nullptr;
    ASSERT_TRUE(library.create(ComponentId::kStringConvert, &object, nullptr));
    library.release(ComponentId::kLog, object);
    library.release(ComponentId::kStringConvert, nullptr);
    TestOutputData out;
    EXPECT_TRUE(static_cast<IStringConvertObject*>(object)->NarrowToExternal("still here", &out));
    EXPECT_EQ(out.bytes, "still here");
    library.release(ComponentId::kStringConvert, object);
    // Given back twice: the second time it is no longer known and nothing happens.
    library.release(ComponentId::kStringConvert, object);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Bytes the allocator has handed out and not had back.
size_t HeapInUse() { return mallinfo2().uordblks; }

TEST(Components, ReleaseAllFreesEveryObjectStillAlive) {
    Library& library = Library::Instance();
    constexpr int kObjects = 2000;
    std::vector<std::pair<const char*, void*>> made;
    made.reserve(kObjects);
    const size_t before = HeapInUse();
    for (int i = 0; i < kObjects; ++i) {
        const char* id = (i % 2) ? ComponentId::kLog : ComponentId::kRWLock;
        void* object = nullptr;
        ASSERT_TRUE(library.create(id, &object, nullptr));
        made.emplace_back(id, object);
    }
    const size_t grown = HeapInUse() - before;
    ASSERT_GT(grown, static_cast<size_t>(kObjects) * sizeof(void*));

    library.release(kReleaseAll, nullptr);
    const size_t after = HeapInUse();
    // A few freed blocks stay counted in the allocator's per-thread caches.
    EXPECT_LT(after, before + grown / 10) << "grown by " << grown << ", still "
                                        << static_cast<long long>(after) - static_cast<long long>(before);

    // They are gone from the library's books as well: giving one back again does nothing.
    for (const auto& [id, object] : made) library.release(id, object);
    EXPECT_LE(HeapInUse(), after);
}
#endif

}  // namespace
