// How every enumeration of the host inventory calls back: from within the call, on the
// calling thread, and without letting a callback's exception out.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "InventoryTestSupport.h"

using namespace HvBase;
using HvBaseTest::Object;

namespace {

// What a probe's call does once counted.
enum class ProbeCall { Answers, Throws };

// Counts its calls and where they came from; throws from the first one when told to.
class Probe {
public:
    explicit Probe(ProbeCall call) : m_throws(call == ProbeCall::Throws) {}

    // The counters go up before the throw, so a call that throws is still counted and a test can
    // tell one call from none.
    uint32_t Called() {
        ++calls;
        if (!inside) ++outside;
        if (std::this_thread::get_id() != caller) ++otherThread;
        if (m_throws) throw std::runtime_error("from the callback");
        return 1;
    }

    bool inside = false;
    // Taken when the probe is constructed, so a probe has to be made on the same thread that then
    // runs the enumeration.
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0, outside = 0, otherThread = 0;

private:
    bool m_throws;
};

// One object implements all five interfaces, so the same pointer serves every enumeration and each
// call converts it to the base it takes. The reported values are dropped, as only the fact of the
// call matters here.
class AllCallbacks final : public IEnumProcessCallback,
                           public IEnumNetCallback,
                           public IEnumUsersCallback,
                           public IEnumServiceCallback,
                           public IEnumWebServiceCallback {
public:
    explicit AllCallbacks(Probe& probe) : m_probe(probe) {}
    uint32_t OnProcess(const wchar_t*) override { return m_probe.Called(); }
    uint32_t OnNetLink(uint32_t, const wchar_t*) override { return m_probe.Called(); }
    uint32_t OnUser(const wchar_t*, uint32_t) override { return m_probe.Called(); }
    uint32_t OnService(const char*, const wchar_t*, uint32_t) override { return m_probe.Called(); }
    uint32_t OnWebService(const WebServiceRecord*) override { return m_probe.Called(); }

private:
    // Held by reference, so the probe must outlive this object; the tests declare it first.
    Probe& m_probe;
};

class InventoryCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        // An object is false when the library or its entry points could not be loaded, and
        // stopping here keeps the lambdas from calling through a null pointer.
        ASSERT_TRUE(m_process && m_net && m_user && m_service && m_web);
        // Something for each enumeration to report: a listener a web server holds, a UDP
        // socket, a service in a tree of our own.
        prctl(PR_GET_NAME, m_name, 0, 0, 0);
        // The old name is read before this overwrites it. The new one has to last while the
        // enumerations run, so it is put back only in TearDown.
        prctl(PR_SET_NAME, "nginx", 0, 0, 0);
        m_listener = HvBaseTest::Listener(AF_INET, "127.0.0.1");
        m_udp = HvBaseTest::BoundSocket(SOCK_DGRAM, AF_INET, "127.0.0.1");
        ASSERT_TRUE(m_listener && m_udp);
        const std::string units = m_root.Path() + "etc/init.d";
        // mkdir makes one level at a time, so etc must exist before etc/init.d.
        ASSERT_EQ(::mkdir((m_root.Path() + "etc").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(units.c_str(), 0755), 0);
        int fd = ::open((units + "/script").c_str(), O_WRONLY | O_CREAT, 0755);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    void TearDown() override { prctl(PR_SET_NAME, m_name, 0, 0, 0); }

    struct Enumeration {
        const char* what;
        std::function<bool(AllCallbacks*)> run;
    };
    // The lambdas capture this, so the list must not outlive the fixture.
    std::vector<Enumeration> Enumerations() {
        return {
            {"EnumProcess", [this](AllCallbacks* c) { return m_process->EnumProcess(c); }},
            {"EnumNetLink tcp", [this](AllCallbacks* c) { return m_net->EnumNetLink(1, c); }},
            {"EnumNetLink udp", [this](AllCallbacks* c) { return m_net->EnumNetLink(2, c); }},
            {"EnumUsers", [this](AllCallbacks* c) { return m_user->EnumUsers(c); }},
            {"EnumService", [this](AllCallbacks* c) {
                 // Local to the lambda, so the variable is set for this enumeration and not while
                 // the others run.
                 HvBaseTest::ScopedEnv root("HVBASE_SYSTEM_ROOT", m_root.Path().c_str());
                 return m_service->EnumService(c);
             }},
            {"EnumWebServices", [this](AllCallbacks* c) { return m_web->EnumWebServices(c); }},
        };
    }

    Object<IProcessObject> m_process{ComponentId::kProcess};
    Object<INetObject> m_net{ComponentId::kNetInfo1};
    Object<IUserObject> m_user{ComponentId::kUser};
    Object<IServiceObject> m_service{ComponentId::kService};
    Object<IWebServiceObject> m_web{ComponentId::kWebService};
    HvBaseTest::TempFolder m_root;
    HvBaseTest::Socket m_listener, m_udp;
    // The kernel writes at most 16 bytes, terminator included, so the last byte stays zero.
    char m_name[17] = {};
};

TEST_F(InventoryCallbacks, CalledWithinTheCallOnTheCallingThread) {
    for (const Enumeration& e : Enumerations()) {
        Probe probe(ProbeCall::Answers);
        AllCallbacks callbacks(probe);
        probe.inside = true;
        EXPECT_TRUE(e.run(&callbacks)) << e.what;
        probe.inside = false;
        EXPECT_GT(probe.calls, 0) << e.what;
        EXPECT_EQ(probe.outside, 0) << e.what;
        EXPECT_EQ(probe.otherThread, 0) << e.what;
    }
}

TEST_F(InventoryCallbacks, AThrowingCallbackMakesTheCallAnswerFalse) {
    for (const Enumeration& e : Enumerations()) {
        Probe probe(ProbeCall::Throws);
        AllCallbacks callbacks(probe);
        bool answer = true;
        EXPECT_NO_THROW(answer = e.run(&callbacks)) << e.what;
        EXPECT_FALSE(answer) << e.what;
        EXPECT_EQ(probe.calls, 1) << e.what << ": the enumeration stops at the exception";
    }
}

TEST_F(InventoryCallbacks, NoCallbackNoEnumeration) {
    // A null AllCallbacks pointer stays null when converted to any of its bases, so each
    // enumeration really receives null.
    for (const Enumeration& e : Enumerations()) EXPECT_FALSE(e.run(nullptr)) << e.what;
}

}  // namespace
