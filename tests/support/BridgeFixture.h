// The bridge tests run with the recording double loaded into the process's own loader, as the
// module's entry would load it, and with the maker of the registries of engines that the entry
// sets; each test starts from an empty record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBaseApiContext.h"
#include "EngineRegistries.h"
#include "FakeLibrary.h"
#include "HvBaseLoader.h"

using Calls = std::vector<std::string>;

class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool loaded = HvBaseLoader::Instance().Load(Platform::WidePath(HVFAKE_FULL).c_str(), 0);
        ASSERT_TRUE(loaded);
        CBaseApiContext::SetEngineRegistriesMaker(&kEngineRegistriesMaker);
    }
    void SetUp() override {
        ASSERT_TRUE(m_fake.IsOpen());
        m_fake.Reset();
    }

    FakeLibrary m_fake{HVFAKE_FULL};
};
