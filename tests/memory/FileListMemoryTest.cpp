// The file list when its storage runs out: an entry that cannot be recorded makes the whole
// listing a failure, answered and logged as one, never a list with entries missing or made up.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "AllocationLimit.h"
#include "BridgeFixture.h"
#include "InspectFunctions.h"

namespace {

using AllocationTest::AllocationLimit;

const std::string kLog = "id.hv.log.info.001#3 ";
const std::string kReport = "report:id.hv.directory.info.001#6";

// count entries whose paths are 60 bytes long, as the double reports them.
std::string Entries(int count) {
    std::string report;
    for (int i = 0; i < count; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "/folder/entry-%05d-", i);
        std::string padded(path);
        padded.resize(60, 'x');
        report += (report.empty() ? "0|" : "\n0|") + padded;
    }
    return report;
}

class FileListMemoryTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        m_lua = luaL_newstate();
        ASSERT_NE(m_lua, nullptr);
    }
    void TearDown() override { lua_close(m_lua); }

    // Calls RVK_EnumFiles under the limit and answers its results as text ("0 [...]").
    std::string EnumFiles(size_t limit) {
        lua_settop(m_lua, 0);
        lua_pushcfunction(m_lua, RVK_EnumFiles);
        lua_pushstring(m_lua, "/folder");
        lua_pushstring(m_lua, "*");
        lua_pushinteger(m_lua, 0);
        {
            AllocationLimit limited(limit);
            lua_call(m_lua, 3, 2);
        }
        std::string answer = std::to_string(lua_tointeger(m_lua, 1)) + " ";
        answer += lua_isnil(m_lua, 2) ? "nil" : std::string(lua_tostring(m_lua, 2)).substr(0, 1);
        return answer;
    }

    lua_State* m_lua = nullptr;
};

}  // namespace

// Storage that holds the first entries but not all of them, and storage that holds none: both
// are the failure values with the failure text and the exit text, never a shorter list.
TEST_F(FileListMemoryTest, EntryWithoutRoomFailsTheWholeList) {
    struct Case {
        int entries;
        size_t limit;
    };
    // The first block of the list holds about a thousand such entries; the next is larger.
    const Case cases[] = {{1025, 100 << 10}, {9, 16 << 10}};
    for (const Case& c : cases) {
        m_fake.Reset();
        m_fake.Set(kReport, Entries(c.entries));
        EXPECT_EQ(EnumFiles(c.limit), "-1 nil") << c.entries;
        const Calls lines = m_fake.Calls(kLog);
        ASSERT_GE(lines.size(), 2u) << c.entries;
        EXPECT_EQ(lines[lines.size() - 2], kLog + "5 VorBaseApi [RVK_EnumFiles]EnumFiles failed.") << c.entries;
        EXPECT_EQ(lines.back(), kLog + "2 VorBaseApi [RVK_EnumFiles]Leave RVK_EnumFiles ...") << c.entries;
    }
    // Without the limit the same list is whole.
    m_fake.Reset();
    m_fake.Set(kReport, Entries(1025));
    EXPECT_EQ(EnumFiles(SIZE_MAX), "0 [");
    size_t entries = 0;
    for (size_t at = 0; (at = std::string(lua_tostring(m_lua, 2)).find("\"path\"", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 1025u);
}
