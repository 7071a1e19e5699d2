#include <gtest/gtest.h>

#include "DllModule.h"
#include "FakeLibrary.h"
#include "LibraryNames.h"
#include "Platform.h"

namespace {
const std::wstring kFull = Platform::WidePath(HVFAKE_FULL);
}

TEST(DllModule, NullOrMissingNamesFail) {
    DllModule module;
    EXPECT_FALSE(module.Load(nullptr));
    EXPECT_FALSE(module.Load(L"/nonexistent/HvBase.so"));
    EXPECT_FALSE(module.Attach(nullptr));
    EXPECT_TRUE(module.Unload());  // nothing held
}

TEST(DllModule, LoadedLibraryIsFreedExactlyOnce) {
    ASSERT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
    DllModule module;
    ASSERT_TRUE(module.Load(kFull.c_str()));
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));
    EXPECT_NE(module.GetFunction("CreateObject"), nullptr);
    EXPECT_EQ(module.GetFunction("NoSuchEntry"), nullptr);

    // A reference of the test keeps the library in memory, so a second free would show.
    FakeLibrary keeper(HVFAKE_FULL);
    EXPECT_TRUE(module.Unload());
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));
    EXPECT_TRUE(module.Unload());  // the second unload does nothing
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));
    keeper.Close();
    EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
}

TEST(DllModule, AttachTakesNoReferenceAndNeverFrees) {
    DllModule module;
    EXPECT_FALSE(module.Attach(VorLibraryNames::kBaseLibrary));  // nothing of that name loaded
    {
        FakeLibrary keeper(HVFAKE_FULL);
        ASSERT_TRUE(module.Attach(VorLibraryNames::kBaseLibrary));
        EXPECT_NE(module.GetFunction("ReleaseObject"), nullptr);
        EXPECT_TRUE(module.Unload());
        EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));
    }
    // The test's own reference was the only one: attaching added none.
    EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
}

TEST(DllModule, DestructorLeavesTheLibraryLoaded) {
    FakeLibrary keeper(HVFAKE_FULL);
    {
        DllModule module;
        ASSERT_TRUE(module.Load(kFull.c_str()));
    }
    keeper.Close();
    // The holder's own reference was never given back.
    EXPECT_TRUE(FakeLibrary::Loaded(HVFAKE_FULL));
    DllModule cleanup;
    ASSERT_TRUE(cleanup.Load(kFull.c_str()));
    Platform::FreeModule(cleanup.Handle());
    Platform::FreeModule(cleanup.Handle());
    EXPECT_FALSE(FakeLibrary::Loaded(HVFAKE_FULL));
}
