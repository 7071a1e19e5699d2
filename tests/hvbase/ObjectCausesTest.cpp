// The causes that the connection, web-service, lock, text-conversion and target-expansion
// objects leave in the library's log when they answer false: one level-5 record each, naming the
// operation, the object and the cause, never the text being converted.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "FileTestSupport.h"
#include "HvBaseLibrary.h"

using HvBaseTest::Object;

namespace {

class ObjectCauses : public ::testing::Test {
protected:
    HvBaseTest::TempFolder m_folder;
};

// The log takes its file from the environment once per process: the checks run in a process of
// their own, started afresh.
TEST_F(ObjectCauses, EachFailureLeavesItsCause) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string root = m_folder.Path();
    auto check = [root] {
        const std::string log = root + "hvbase.log";
        ::setenv("HVBASE_LOG_FILE", log.c_str(), 1);
        ::unsetenv("HVBASE_LOG_LEVEL");
        // 50 folders: "many/*/../*/../*" names 50, then 2 500, then 125 000 paths.
        ::mkdir((root + "many").c_str(), 0755);
        for (int i = 0; i < 50; ++i) ::mkdir((root + "many/d" + std::to_string(i)).c_str(), 0755);
        uint32_t word = 0;
        Object<HvBase::INetObject> net{HvBase::ComponentId::kNetInfo1, &word};
        Object<HvBase::IWebServiceObject> web{HvBase::ComponentId::kWebService, &word};
        Object<HvBase::ILockObject> lock{HvBase::ComponentId::kRWLock};
        Object<HvBase::ILockObject> unset{HvBase::ComponentId::kRWLock};
        Object<HvBase::IStringConvertObject> text{HvBase::ComponentId::kStringConvert};
        Object<HvBase::IEnvStrObject> expand{HvBase::ComponentId::kEnvStr, &word};
        if (!net || !web || !lock || !unset || !text || !expand || !lock->Setup("CauseTestLock", 30000000, 1000)) {
            std::_Exit(2);
        }
        struct Callback final : HvBase::IEnumNetCallback {
            uint32_t OnNetLink(uint32_t, const wchar_t*) override { return 1; }
        } rows;
        HvBaseTest::TestOutputData out;
        HvBaseTest::TestOutputVec paths;
        struct Case {
            std::function<bool()> fails;
            std::string record;
        };
        const Case cases[] = {
            {[&] { return net->EnumNetLink(7, nullptr); }, "EnumNetLink (no callback): Invalid argument"},
            {[&] { return net->EnumNetLink(7, &rows); }, "EnumNetLink (kind not 1 or 2) '7': Invalid argument"},
            {[&] { return web->EnumWebServices(nullptr); }, "EnumWebServices (no callback): Invalid argument"},
            {[&] { return lock->UnlockRead(); }, "UnlockRead (not held) 'CauseTestLock': Operation not permitted"},
            {[&] { return lock->UnlockWrite(); }, "UnlockWrite (not held) 'CauseTestLock': Operation not permitted"},
            {[&] { return unset->LockRead(); }, "LockRead (no lock set up): Invalid argument"},
            {[&] { return unset->Setup(nullptr, 0, 0); }, "LockSetup (no name): Invalid argument"},
            {[&] { return text->WideToNarrow(nullptr, &out); }, "WideToNarrow (no text or no buffer): Invalid argument"},
            {[&] { return text->NarrowToWide("a secret text", nullptr); }, "NarrowToWide (no text or no buffer): Invalid argument"},
            {[&] { return text->ExternalToNarrow(nullptr, &out); }, "ExternalToNarrow (no text or no buffer): Invalid argument"},
            {[&] { return expand->Expand(L"", &paths); }, "Expand (no text or no buffer): Invalid argument"},
            {[&] { return expand->Expand(HvBaseTest::EscapedWide(root + "many/*/../*/../*").c_str(), &paths); },
             "Expand (more than 100000 paths match) '" + root + "many/*/../*/../*': Argument list too long"},
        };
        bool ok = true;
        for (const Case& c : cases) {
            if (c.fails()) {
                std::fprintf(stderr, "answered true: %s\n", c.record.c_str());
                ok = false;
            }
        }
        const std::string logged = HvBaseTest::ContentOf(log);
        for (const Case& c : cases) {
            if (logged.find("[5] HvBase: " + c.record + "\n") == std::string::npos) {
                std::fprintf(stderr, "missing: %s\n", c.record.c_str());
                ok = false;
            }
        }
        if (logged.find("a secret text") != std::string::npos) ok = false;
        std::fprintf(stderr, "%s", logged.c_str());
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Whether this process may make a mount namespace of its own (root in a container may not).
bool CanMountPrivately() {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool can = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Connection and web-service tables that cannot be read (here: an empty /proc in a mount
// namespace of the child's own) name the table and the system's error text.
TEST(ObjectCausesWithoutProc, UnreadableSocketTablesNameTheTable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HvBaseTest::TempFolder folder;
    const std::string log = folder.Path() + "hvbase.log";
    auto check = [log] {
        ::setenv("HVBASE_LOG_FILE", log.c_str(), 1);
        ::unsetenv("HVBASE_LOG_LEVEL");
        uint32_t word = 0;
        Object<HvBase::INetObject> net{HvBase::ComponentId::kNetInfo1, &word};
        Object<HvBase::IWebServiceObject> web{HvBase::ComponentId::kWebService, &word};
        if (!net || !web) std::_Exit(2);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, "") != 0) {
            std::_Exit(3);
        }
        struct Rows final : HvBase::IEnumNetCallback {
            uint32_t OnNetLink(uint32_t, const wchar_t*) override { return 1; }
        } rows;
        struct Services final : HvBase::IEnumWebServiceCallback {
            uint32_t OnWebService(const WebServiceRecord*) override { return 1; }
        } services;
        const bool answered = net->EnumNetLink(2, &rows) || web->EnumWebServices(&services);
        const std::string logged = HvBaseTest::ContentOf(log);
        std::fprintf(stderr, "%s", logged.c_str());
        const bool named =
            logged.find("[5] HvBase: EnumNetLink '/proc/net/udp': No such file or directory\n") != std::string::npos &&
            logged.find("[5] HvBase: EnumWebServices '/proc/net/tcp': No such file or directory\n") != std::string::npos;
        std::_Exit(!answered && named ? 0 : 1);
    };
    if (!CanMountPrivately()) GTEST_SKIP() << "no rights to make a mount namespace here";
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
