// The web-service object of the real base library, on listeners of the test's own.
#include <limits.h>
#include <sys/prctl.h>

#include <cstring>

#include "InventoryTestSupport.h"

using HvBase::IWebServiceObject;
using HvBaseTest::Listener;
using HvBaseTest::LocalPort;
using HvBaseTest::Object;
using HvBaseTest::Socket;

namespace {

// One record as read back, with what its text objects looked like.
struct WebService {
    uint32_t port;
    // By index: 0 process name, 1 address, 2 scheme, 3 process id in decimal, 4 path of the
    // executable, 5 working folder.
    std::string texts[6];
    std::string layoutFault;  // empty when every text object is laid out as the module reads it
};

// Returns a description of the first fault found, or an empty string for a sound layout. The
// length is checked first, since the later checks index with it.
std::string LayoutFault(const WebServiceText& text) {
    const std::string read = text.Read();
    if (text.length != read.size()) return "length " + std::to_string(text.length) + " for \"" + read + "\"";
    // The capacity tells which member of data holds the characters: up to kInlineCapacity they sit
    // in the object itself, and the capacity must then be exactly that constant; above it they are
    // behind the pointer.
    if (text.capacity <= WebServiceText::kInlineCapacity) {
        if (text.capacity != WebServiceText::kInlineCapacity) return "inline capacity " + std::to_string(text.capacity);
        if (text.data.inlineChars[text.length] != '\0') return "inline text without its zero";
    } else if (text.data.pointer == nullptr || text.capacity < text.length) {
        return "a long text without its characters";
    }
    return std::string();
}

// Copies each record into strings of its own during the callback, so that the tests can look at
// the results after the enumeration without touching the records again.
class WebServiceRecorder final : public HvBase::IEnumWebServiceCallback {
public:
    uint32_t OnWebService(const WebServiceRecord* record) override {
        WebService service;
        service.port = record->value;
        const WebServiceText* texts[6] = {&record->text1, &record->text2, &record->text3,
                                          &record->text4, &record->text5, &record->text6};
        for (int i = 0; i < 6; ++i) {
            service.texts[i] = texts[i]->Read();
            const std::string fault = LayoutFault(*texts[i]);
            // Only the first fault of a record is kept, named by the field's number from 1: i = 3
            // gives "text4: ...".
            if (!fault.empty() && service.layoutFault.empty()) service.layoutFault = "text" + std::to_string(i + 1) + ": " + fault;
        }
        services.push_back(service);
        return 1;
    }
    // The record of this process's listener on port; null when there is none.
    const WebService* Own(uint32_t port) const {
        for (const WebService& service : services) {
            // The process id is compared too, because another process may listen on the same port
            // at another address. The pointer leads into services, so it is good only while the
            // recorder lives and gets no further records.
            if (service.port == port && service.texts[3] == std::to_string(getpid())) return &service;
        }
        return nullptr;
    }
    std::vector<WebService> services;
};

std::string Link(const char* path) {
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned count; a
    // failure gives an empty string.
    ssize_t n = readlink(path, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::string WorkingFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

// Gives the process another name (as the kernel reports it) for the life of the object.
class ScopedProcessName {
public:
    // The old name has to be read before the new one is set. prctl names the calling thread, which
    // speaks for the process only when it is the main thread, and the kernel keeps at most 15
    // characters.
    explicit ScopedProcessName(const char* name) {
        prctl(PR_GET_NAME, m_old, 0, 0, 0);
        prctl(PR_SET_NAME, name, 0, 0, 0);
    }
    ~ScopedProcessName() { prctl(PR_SET_NAME, m_old, 0, 0, 0); }
    ScopedProcessName(const ScopedProcessName&) = delete;
    ScopedProcessName& operator=(const ScopedProcessName&) = delete;

private:
    // The kernel writes up to 16 bytes, its zero included; the zeroed array has one to spare.
    char m_old[17] = {};
};

// The ports on which any listener counts, whatever its process is called. A test that needs an
// ordinary port checks against this list.
bool IsWebPort(uint16_t port) {
    for (uint16_t web : {80, 443, 8000, 8080, 8443}) {
        if (port == web) return true;
    }
    return false;
}

class WebServiceObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_web); }

    // Returns the recorder by value. Callers keep it in a variable, since what Own() returns
    // points into it.
    WebServiceRecorder Enumerate() {
        WebServiceRecorder recorder;
        EXPECT_TRUE(m_web->EnumWebServices(&recorder));
        return recorder;
    }

    Object<IWebServiceObject> m_web{HvBase::ComponentId::kWebService};
};

// Whatever listens on a web port is a web service, whoever runs it.
TEST_F(WebServiceObject, ListenerOnAWebPortIsReported) {
    struct Case {
        int family;
        const char* address;
        uint16_t port;
        const char* scheme;
    };
    const Case cases[] = {
        {AF_INET, "127.0.0.1", 8000, "http"},
        {AF_INET, "127.0.0.1", 8080, "http"},
        {AF_INET, "127.0.0.1", 8443, "https"},
        {AF_INET6, "::1", 8080, "http"},
    };
    int tried = 0;
    for (const Case& c : cases) {
        // The socket lives for one round, so a listener of an earlier case is closed before the
        // next case binds and cannot be reported in its place.
        Socket listener = Listener(c.family, c.address, c.port);
        if (!listener) continue;  // taken, or no IPv6
        ++tried;
        const WebServiceRecorder recorder = Enumerate();
        const WebService* service = recorder.Own(c.port);
        // Fails without leaving the loop, so that the remaining cases still run and the null
        // pointer is not used.
        if (service == nullptr) {
            ADD_FAILURE() << c.address << " port " << c.port << " is not reported";
            continue;
        }
        EXPECT_EQ(service->texts[0], program_invocation_short_name) << c.port;
        EXPECT_EQ(service->texts[1], c.address) << c.port;
        EXPECT_EQ(service->texts[2], c.scheme) << c.port;
        EXPECT_EQ(service->texts[4], Link("/proc/self/exe")) << c.port;
        EXPECT_EQ(service->texts[5], WorkingFolder()) << c.port;
        EXPECT_EQ(service->layoutFault, "") << c.port;
    }
    // With no port to bind, nothing was checked, and a pass would say more than the test knows.
    if (tried == 0) GTEST_SKIP() << "ports 8000, 8080 and 8443 are all taken";
}

// On any other port only a web server's listener counts; the kernel's name of the process is
// what tells a web server.
TEST_F(WebServiceObject, OtherPortsCountForWebServersOnly) {
    struct Case {
        const char* name;  // null: the test's own
        bool web;
    };
    const Case cases[] = {{nullptr, false}, {"nginx", true}, {"apache2", true}, {"httpd", true},
                          {"caddy", true},  {"haproxy", true}, {"java", false}, {"nginx-ish", false}};
    for (const Case& c : cases) {
        // Held by pointer because the first case keeps the test's own name. The old name comes
        // back at the end of each round, before the next case sets another.
        std::unique_ptr<ScopedProcessName> name;
        if (c.name != nullptr) name = std::make_unique<ScopedProcessName>(c.name);
        const std::string label = c.name != nullptr ? c.name : program_invocation_short_name;
        // Without a port argument the system picks a free one, which LocalPort then reads back.
        Socket listener = Listener(AF_INET, "127.0.0.1");
        ASSERT_TRUE(listener) << label;
        const uint16_t port = LocalPort(listener.fd());
        // On a web port every process counts, so the cases that expect no report would fail for
        // the wrong reason.
        ASSERT_FALSE(IsWebPort(port)) << "the system picked a web port";
        const WebServiceRecorder recorder = Enumerate();
        const WebService* service = recorder.Own(port);
        // Checks both directions. "nginx-ish" shows that the name is compared whole: beginning
        // with a web server's name is not enough.
        EXPECT_EQ(service != nullptr, c.web) << label << " on port " << port;
        if (service == nullptr) continue;
        EXPECT_EQ(service->texts[0], label);
        EXPECT_EQ(service->texts[1], "127.0.0.1");
        EXPECT_EQ(service->texts[2], "http");
        EXPECT_EQ(service->layoutFault, "") << label;
    }
}

// A connection is no service, even on a web port; only the listener is.
TEST_F(WebServiceObject, OnlyListenersAreReported) {
    // Makes the listener count on whatever port the system picks.
    ScopedProcessName name("nginx");
    Socket listener = Listener(AF_INET, "127.0.0.1");
    ASSERT_TRUE(listener);
    const uint16_t port = LocalPort(listener.fd());
    Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    HvBaseTest::EndPoint end = HvBaseTest::MakeEndPoint(AF_INET, "127.0.0.1", port);
    // The connection completes in the listener's backlog, so connecting and then accepting works
    // on a single thread.
    ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&end.storage), end.size), 0);
    Socket accepted(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    const WebServiceRecorder recorder = Enumerate();
    int own = 0;
    for (const WebService& service : recorder.services) {
        // Listener, client and accepted socket all belong to this process, and the accepted one
        // shares the listener's port. Counting by process id rather than stopping at the first
        // match, as Own() does, is what reveals a surplus record.
        if (service.texts[3] == std::to_string(getpid())) {
            ++own;
            EXPECT_EQ(service.port, port);
        }
    }
    EXPECT_EQ(own, 1);
}

}  // namespace
