/*
 * Drives the wrapper classes against the double and compares the calls it records with the
 * expected text. A table of cases runs each operation once with the object answering true and once
 * with it answering false. The other tests cover the life of the objects behind the wrappers:
 * creation that fails or yields no object, the word passed on creation, and release when the
 * wrapper is destroyed. Since a wrapper creates its objects on construction, a creation failure
 * has to be arranged before the wrapper is built.
 */
#include <functional>

#include "BridgeFixture.h"
#include "DirectoryHelper.h"
#include "EnvStrHelper.h"
#include "FileHelper.h"
#include "HvOutputDataImpl.h"
#include "NetHelper.h"
#include "ProcessHelper.h"
#include "ServiceHelper.h"
#include "UserHelper.h"
#include "WebServiceHelper.h"

using namespace HvBase;

namespace {

// One row of the forwarding table. The key has two uses: it selects the recorded calls, and with
// "op:" in front it makes that operation fail.
struct Forwarding {
    const char* failKey;                  // the operation, as the double names it
    std::function<bool()> call;           // one wrapper operation
    std::string recorded;                 // what the double saw
};

// Every wrapper operation reaches the right position with its arguments, and answers what the
// object answers.
void CheckForwarding(const FakeLibrary& fake, const std::vector<Forwarding>& cases) {
    // The record is compared after the first call and before the second, because the second adds
    // another line for the same operation. Reset at the top removes the failure set for the
    // previous row. It does not disturb the wrappers, which were built before the table and keep
    // using their objects.
    for (const Forwarding& c : cases) {
        fake.Reset();
        EXPECT_TRUE(c.call()) << c.recorded;
        EXPECT_EQ(fake.Calls(c.failKey), (Calls{c.recorded}));
        fake.Fail((std::string("op:") + c.failKey).c_str());
        EXPECT_FALSE(c.call()) << c.recorded << " (object answering false)";
    }
}

}  // namespace

class ComponentWrapperTest : public BridgeTest {};

TEST_F(ComponentWrapperTest, FileOperationsForwardToTheirPositions) {
    FileHelper file;
    ExportBuffer::HvOutputDataImpl out;
    // The number after "#" is the position of the operation in the object's interface, so a row
    // fails if the wrapper calls a neighbouring one. In the write row the text is "xyz" with a
    // length of 2 and the double sees "xy": the length decides, not the terminating zero.
    // WriteMode::Replace arrives as true.
    CheckForwarding(m_fake, {
        {"id.hv.file.info.001#0", [&] { return file.PathIsFile(L"/a"); }, "id.hv.file.info.001#0 /a"},
        {"id.hv.file.info.001#1", [&] { return file.IsFileExist(L"/a"); }, "id.hv.file.info.001#1 /a"},
        {"id.hv.file.info.001#2", [&] { return file.WriteFile(L"/a", "xyz", 2, WriteMode::Replace); },
         "id.hv.file.info.001#2 /a [xy] 2 true"},
        {"id.hv.file.info.001#5", [&] { return file.DeleteFile(L"/a"); }, "id.hv.file.info.001#5 /a"},
        {"id.hv.file.info.001#7", [&] { return file.CopyFile(L"/a", L"/b", false); },
         "id.hv.file.info.001#7 /a /b false"},
        {"id.hv.file.info.001#8", [&] { return file.GetFileInfo(L"/a", "MD5", &out); },
         "id.hv.file.info.001#8 /a MD5"},
        {"id.hv.file.info.001#9", [&] { return file.SetFileInfo(L"/a", "auth", L"0644", 4); },
         "id.hv.file.info.001#9 /a auth 0644 4"},
    });
    // The size is a number and not a yes or no, so it cannot be a row of the table. The second
    // argument, 7, is passed on to the object, whose own answer of 12345 is what comes back.
    m_fake.Set("size:id.hv.file.info.001#6", "12345");
    EXPECT_EQ(file.GetFileSize(L"/a", 7), 12345);
    EXPECT_EQ(m_fake.Calls("id.hv.file.info.001#6"), (Calls{"id.hv.file.info.001#6 /a 7"}));
}

TEST_F(ComponentWrapperTest, DirectoryAndEnumerationOperationsForwardToTheirPositions) {
    DirectoryHelper directory;
    ServiceHelper service;
    ProcessHelper process;
    UserHelper user;
    WebServiceHelper web;
    NetHelper net;
    // The null receivers are passed on and not refused by the wrappers, unlike in
    // EnvStrHelper::Expand. RemoveMode::EmptyOnly arrives as false. The calls of NetHelper are
    // spread over several objects: InfoCall2(5, 6) goes to position 2 of "id.hv.net.info.003",
    // DownCall1(7) to position 1 of "id.hv.net.down.004".
    CheckForwarding(m_fake, {
        {"id.hv.directory.info.001#0", [&] { return directory.PathIsDir(L"/d"); }, "id.hv.directory.info.001#0 /d"},
        {"id.hv.directory.info.001#1", [&] { return directory.CreateDirectory(L"/d"); },
         "id.hv.directory.info.001#1 /d"},
        {"id.hv.directory.info.001#4", [&] { return directory.CopyDirectory(L"/d", L"/e", true); },
         "id.hv.directory.info.001#4 /d /e true"},
        {"id.hv.directory.info.001#5", [&] { return directory.RemoveDirectory(L"/d", RemoveMode::EmptyOnly); },
         "id.hv.directory.info.001#5 /d false"},
        {"id.hv.directory.info.001#6", [&] { return directory.EnumFiles(L"/d", L"*.txt", 3, nullptr); },
         "id.hv.directory.info.001#6 /d *.txt 3"},
        {"id.hv.service.info.001#4", [&] { return service.EnumService(nullptr); }, "id.hv.service.info.001#4"},
        {"id.hv.process.info.001#1", [&] { return process.EnumProcess(nullptr); }, "id.hv.process.info.001#1"},
        {"id.hv.user.info.001#0", [&] { return user.EnumUsers(nullptr); }, "id.hv.user.info.001#0"},
        {"id.hv.web.service.info.001#0", [&] { return web.EnumWebServices(nullptr); },
         "id.hv.web.service.info.001#0"},
        {"id.hv.net.info.001#0", [&] { return net.EnumNetLink(2, nullptr); }, "id.hv.net.info.001#0 2"},
        {"id.hv.net.info.003#2", [&] { return net.InfoCall2(5, 6); }, "id.hv.net.info.003#2 5 6"},
        {"id.hv.net.down.004#1", [&] { return net.DownCall1(7); }, "id.hv.net.down.004#1 7"},
        {"id.hv.net.info.003#1", [&] { return net.InfoCall1(8, 9); }, "id.hv.net.info.003#1 8 9"},
        {"id.hv.net.info.003#3", [&] { return net.InfoCall3(1, 2); }, "id.hv.net.info.003#3 1 2"},
        {"id.hv.net.info.003#4", [&] { return net.InfoCall4(3); }, "id.hv.net.info.003#4 3"},
    });
}

TEST_F(ComponentWrapperTest, WithoutObjectsEveryOperationFailsWithoutACall) {
    // These failures must be set before the wrappers below are constructed, as that is when the
    // objects are requested.
    for (const char* id : {"id.hv.file.info.001", "id.hv.directory.info.001", "id.hv.service.info.001",
                           "id.hv.process.info.001", "id.hv.net.info.001", "id.hv.user.info.001",
                           "id.hv.web.service.info.001", "id.hv.env.str.001"}) {
        m_fake.Fail((std::string("create:") + id).c_str());
    }
    FileHelper file;
    DirectoryHelper directory;
    ServiceHelper service;
    ProcessHelper process;
    NetHelper net;
    UserHelper user;
    WebServiceHelper web;
    EnvStrHelper env;
    ExportBuffer::HvOutputDataImpl out;
    ExportBuffer::HvOutputVecImpl<wchar_t> list;
    // With no object to ask, the caller's second argument comes back as the size, so 42 in gives
    // 42 out.
    EXPECT_EQ(file.GetFileSize(L"/a", 42), 42);
    const std::vector<std::function<bool()>> calls = {
        [&] { return file.PathIsFile(L"/a"); },
        [&] { return file.IsFileExist(L"/a"); },
        [&] { return file.WriteFile(L"/a", "x", 1, WriteMode::Append); },
        [&] { return file.DeleteFile(L"/a"); },
        [&] { return file.CopyFile(L"/a", L"/b", true); },
        [&] { return file.GetFileInfo(L"/a", "auth", &out); },
        [&] { return file.SetFileInfo(L"/a", "auth", L"0600", 4); },
        [&] { return directory.PathIsDir(L"/d"); },
        [&] { return directory.CreateDirectory(L"/d"); },
        [&] { return directory.CopyDirectory(L"/d", L"/e", true); },
        [&] { return directory.RemoveDirectory(L"/d", RemoveMode::WithContent); },
        [&] { return directory.EnumFiles(L"/d", L"", 0, nullptr); },
        [&] { return service.EnumService(nullptr); },
        [&] { return process.EnumProcess(nullptr); },
        [&] { return net.EnumNetLink(1, nullptr); },
        [&] { return net.InfoCall2(1, 2); },
        [&] { return net.DownCall1(1); },
        [&] { return user.EnumUsers(nullptr); },
        [&] { return web.EnumWebServices(nullptr); },
        [&] { return env.Expand(L"$HOME", &list); },
    };
    // The lambdas have no names, so the index in the message is the way to find the failing row.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_FALSE(calls[i]()) << "operation " << i;
    // Each recorded line must be an attempt to create an object. This rules out operations, and
    // also releases of objects that were never obtained.
    for (const std::string& line : m_fake.Calls()) {
        EXPECT_EQ(line.rfind("CreateObject ", 0), 0u) << "unexpected call " << line;
    }
    EXPECT_TRUE(list.GetVector().empty());
}

TEST_F(ComponentWrapperTest, WrappersCreateWithTheirWordAndReleaseUnderTheirId) {
    { FileHelper file; }
    EXPECT_EQ(m_fake.Calls("CreateObject"), (Calls{"CreateObject id.hv.file.info.001 extra"}));
    Calls released = m_fake.Calls("ReleaseObject");
    ASSERT_EQ(released.size(), 1u);
    // Compares the start of the line up to "#", since the number of the object after it is not
    // fixed.
    EXPECT_EQ(released[0].rfind("ReleaseObject id.hv.file.info.001 #", 0), 0u) << released[0];
}

TEST_F(ComponentWrapperTest, NetHelperCreatesInOrderStopsAtAFailureAndReleasesInOrder) {
    // The created list holds attempts, including the one that fails, while the released list holds
    // objects really obtained. If the second creation fails, two ids are created, one is released,
    // and the third and fourth are never asked for.
    struct Case {
        const char* failing;  // creation that fails, or null
        Calls created;
        Calls released;
    };
    const Case cases[] = {
        {nullptr,
         {"id.hv.net.info.001", "id.hv.net.down.002", "id.hv.net.info.003", "id.hv.net.down.004"},
         {"id.hv.net.info.001", "id.hv.net.down.002", "id.hv.net.info.003", "id.hv.net.down.004"}},
        {"id.hv.net.down.002", {"id.hv.net.info.001", "id.hv.net.down.002"}, {"id.hv.net.info.001"}},
        {"id.hv.net.info.001", {"id.hv.net.info.001"}, {}},
    };
    for (const Case& c : cases) {
        m_fake.Reset();
        if (c.failing != nullptr) m_fake.Fail((std::string("create:") + c.failing).c_str());
        {
            // The inner scope destroys the wrapper before the record is read, so the releases are
            // included. With the second creation failing, EnumNetLink still answers true.
            NetHelper net;
            // The enumeration works as long as the first object is there.
            EXPECT_EQ(net.EnumNetLink(1, nullptr), c.released.size() > 0);
        }
        Calls created, released;
        // Takes the id out of "CreateObject <id> extra": the prefix with its space is 13
        // characters, and the last space ends the id. The release lines below work the same way
        // with a prefix of 14 and the object number at the end.
        for (const std::string& line : m_fake.Calls("CreateObject ")) created.push_back(line.substr(13, line.rfind(' ') - 13));
        for (const std::string& line : m_fake.Calls("ReleaseObject ")) {
            released.push_back(line.substr(14, line.rfind(' ') - 14));
            EXPECT_NE(line.find(" #"), std::string::npos) << "released under another id: " << line;
        }
        EXPECT_EQ(created, c.created) << (c.failing ? c.failing : "none failing");
        EXPECT_EQ(released, c.released) << (c.failing ? c.failing : "none failing");
    }
}

TEST_F(ComponentWrapperTest, EnvStrExpandRefusesNullArgumentsWithoutACall) {
    EnvStrHelper env;
    ExportBuffer::HvOutputVecImpl<wchar_t> list;
    // Either null argument is refused before the object is reached. Of the three calls, just the
    // last one is recorded.
    EXPECT_FALSE(env.Expand(nullptr, &list));
    EXPECT_FALSE(env.Expand(L"$HOME", nullptr));
    EXPECT_TRUE(env.Expand(L"$HOME", &list));
    EXPECT_EQ(m_fake.Calls("id.hv.env.str.001#"), (Calls{"id.hv.env.str.001#1 $HOME"}));
    EXPECT_EQ(m_fake.Calls("CreateObject"), (Calls{"CreateObject id.hv.env.str.001 extra"}));
}

TEST_F(ComponentWrapperTest, CreationAnsweringTrueWithoutObjectLeavesNone) {
    // Creation reports success here but hands over no object. The wrapper has to go by the pointer
    // and not by the answer: the operation fails, and nothing is released when the wrapper is
    // destroyed.
    m_fake.Set("create-null:id.hv.user.info.001", "1");
    {
        UserHelper user;
        EXPECT_FALSE(user.EnumUsers(nullptr));
    }
    EXPECT_EQ(m_fake.Calls("ReleaseObject"), Calls{});
}
