// The loader against variants of the recording double, each loaded by full path. Every test
// leaves no double loaded behind, which the fixture checks.
#include <gtest/gtest.h>

#include "FakeLibrary.h"
#include "HvBaseLoader.h"
#include "Platform.h"

using Calls = std::vector<std::string>;

class HvBaseLoaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
        EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_NORELEASE));
        EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_NOCREATE));
    }
    static std::wstring Wide(const char* path) { return Platform::WidePath(path); }
};

TEST_F(HvBaseLoaderTest, MissingFileLoadsNothingAndCreationFails) {
    HvBaseLoader loader;
    EXPECT_FALSE(loader.Load(nullptr, 0));
    EXPECT_FALSE(loader.Load(L"/nonexistent/folder/HvBase.so", 0));
    void* object = nullptr;
    EXPECT_FALSE(loader.CreateObject("id.hv.file.info.001", &object, nullptr));
    EXPECT_EQ(object, nullptr);
    loader.ReleaseObject("id.hv.file.info.001", &object);  // nothing to call: must not crash
}

TEST_F(HvBaseLoaderTest, LoadCreatesReleasesAndGivesEverythingBackAtRelease) {
    std::wstring path = Wide(HVFAKE_FULL);
    {
        HvBaseLoader loader;
        ASSERT_TRUE(loader.Load(path.c_str(), 0));
        FakeLibrary fake(HVFAKE_FULL);
        void* object = nullptr;
        int word = 7;
        ASSERT_TRUE(loader.CreateObject("id.hv.file.info.001", &object, &word));
        EXPECT_NE(object, nullptr);
        loader.ReleaseObject("id.hv.file.info.001", object);
        EXPECT_FALSE(loader.CreateObject("id.unknown", &object, nullptr));
        fake.Close();
        loader.Release();
        EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
        loader.Release();  // a second unload step calls nothing and frees nothing
    }
}

TEST_F(HvBaseLoaderTest, RecordOfAFullLoadAndUnload) {
    std::wstring path = Wide(HVFAKE_FULL);
    HvBaseLoader loader;
    ASSERT_TRUE(loader.Load(path.c_str(), 0));
    FakeLibrary fake(HVFAKE_FULL);
    void* object = nullptr;
    ASSERT_TRUE(loader.CreateObject("id.hv.log.info.001", &object, nullptr));
    loader.ReleaseObject("id.hv.log.info.001", object);
    // InitVorBase is exported but initArg 0 never calls it.
    EXPECT_EQ(fake.Calls(), (Calls{"loaded", "CreateObject id.hv.log.info.001 null",
                                   "ReleaseObject id.hv.log.info.001 #1"}));
    fake.Reset();
    // Keep the library alive past the unload step to read what it recorded there.
    loader.Release();
    EXPECT_EQ(fake.Calls(), (Calls{"ReleaseObject release_all null"}));
}

TEST_F(HvBaseLoaderTest, NonZeroInitArgumentCallsInitVorBaseAndAnswersIt) {
    std::wstring path = Wide(HVFAKE_FULL);
    for (bool failing : {false, true}) {
        FakeLibrary fake(HVFAKE_FULL);
        if (failing) fake.Fail("init");
        HvBaseLoader loader;
        EXPECT_EQ(loader.Load(path.c_str(), 5), !failing);
        EXPECT_EQ(fake.Calls().back(), "InitVorBase 5");
        loader.Release();
    }
}

TEST_F(HvBaseLoaderTest, WithoutReleaseObjectCreationStillWorksAndNothingIsReleased) {
    std::wstring path = Wide(HVFAKE_NORELEASE);
    HvBaseLoader loader;
    EXPECT_FALSE(loader.Load(path.c_str(), 0));
    FakeLibrary fake(HVFAKE_NORELEASE);
    void* object = nullptr;
    EXPECT_TRUE(loader.CreateObject("id.hv.file.info.001", &object, nullptr));
    EXPECT_NE(object, nullptr);
    loader.ReleaseObject("id.hv.file.info.001", object);
    fake.Close();
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_NORELEASE));  // it stayed loaded after the failed load
    loader.Release();
    EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_NORELEASE));  // and is freed once at unload
}

TEST_F(HvBaseLoaderTest, WithoutCreateObjectEveryCreationFails) {
    std::wstring path = Wide(HVFAKE_NOCREATE);
    HvBaseLoader loader;
    EXPECT_FALSE(loader.Load(path.c_str(), 0));
    void* object = nullptr;
    EXPECT_FALSE(loader.CreateObject("id.hv.file.info.001", &object, nullptr));
    EXPECT_EQ(object, nullptr);
    FakeLibrary fake(HVFAKE_NOCREATE);
    loader.Release();
    // ReleaseObject was found, so the unload step still makes its "release_all".
    EXPECT_EQ(fake.Calls(), (Calls{"loaded", "ReleaseObject release_all null"}));
}

TEST_F(HvBaseLoaderTest, AttachesToALibraryTheHostLoadedAndNeverFreesIt) {
    FakeLibrary host(HVFAKE_FULL);  // loaded by the "host", from a folder of its own
    ASSERT_TRUE(host.IsOpen());
    HvBaseLoader loader;
    EXPECT_FALSE(loader.Load(L"/nonexistent/HvBase.so", 0));
    void* object = nullptr;
    EXPECT_TRUE(loader.CreateObject("id.hv.user.info.001", &object, nullptr));
    EXPECT_NE(object, nullptr);
    loader.Release();
    EXPECT_EQ(host.Calls(), (Calls{"loaded", "CreateObject id.hv.user.info.001 null",
                                   "ReleaseObject release_all null"}));
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));  // the host's reference is untouched
}

TEST_F(HvBaseLoaderTest, AttachIsRetriedUntilALibraryAppears) {
    HvBaseLoader loader;
    void* object = nullptr;
    EXPECT_FALSE(loader.CreateObject("id.hv.file.info.001", &object, nullptr));
    FakeLibrary host(HVFAKE_FULL);
    EXPECT_TRUE(loader.CreateObject("id.hv.file.info.001", &object, nullptr));
    loader.Release();
}
