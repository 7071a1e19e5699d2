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
#include "Printed.h"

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
        return Printed([&] { context = std::make_unique<CBaseApiContext>(); });
    }
    // The lines of a file of the scenarios' expected/ folder, with this folder for "<host>".
    Calls ExpectedLines(const std::string& name) const {
        std::ifstream file(std::string(VOR_SCENARIO_EXPECTED) + "/" + name, std::ios::binary);
        EXPECT_TRUE(file.good()) << "cannot read " << VOR_SCENARIO_EXPECTED << "/" << name;
        Calls lines;
        const std::string host = "<host>";
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (size_t at = line.find(host); at != std::string::npos; at = line.find(host, at + m_folder.size())) {
                line.replace(at, host.size(), m_folder);
            }
            lines.push_back(line);
        }
        return lines;
    }
    static std::string Narrow(const std::wstring& text) { return Platform::NarrowPath(text.c_str()); }

    std::string m_folder;
};
