// The context tests share this: a context built against the double in this test program's own
// folder, which is its host folder, with the logpath.dat there made by the test.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "AppFolder.h"
#include "BridgeFixture.h"
#include "CBaseApiContext.h"

class BaseApiContextTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        m_folder = Platform::NarrowPath(AppFolder().GetFolder().c_str());
        std::remove(LogPathFile().c_str());
    }
    void TearDown() override { std::remove(LogPathFile().c_str()); }

    std::string LogPathFile() const { return m_folder + "logpath.dat"; }
    void WriteLogPath(const std::string& bytes) const {
        std::ofstream(LogPathFile(), std::ios::binary) << bytes;
    }
    // Builds a context and answers what it printed.
    std::string Build(std::unique_ptr<CBaseApiContext>& context) const {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        context = std::make_unique<CBaseApiContext>();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    static std::string Narrow(const std::wstring& text) { return Platform::NarrowPath(text.c_str()); }

    std::string m_folder;
};
