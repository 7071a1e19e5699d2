#include "WebServiceObject.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FailureLog.h"
#include "HvBaseCallbacks.h"
#include "ProcFs.h"
#include "SocketTable.h"

namespace HvBaseLib {

namespace {

// The programs that are web servers (or front them) by their name alone.
constexpr const char* kWebServers[] = {"nginx", "apache2", "httpd", "lighttpd", "caddy", "haproxy", "traefik", "envoy"};
// Tomcat runs as "java": it is told from other Java programs by the class it starts.
constexpr const char* kTomcatMain = "org.apache.catalina.startup.Bootstrap";

constexpr uint16_t kWebPorts[] = {80, 443, 8000, 8080, 8443};
constexpr uint16_t kTlsPorts[] = {443, 8443};

template <class T, size_t N, class V>
bool Contains(const T (&list)[N], const V& value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsWebServer(const SocketOwner& owner) {
    for (const char* name : kWebServers) {
        if (owner.program == name) return true;
    }
    return owner.program == "java" && std::find(owner.argv.begin(), owner.argv.end(), kTomcatMain) != owner.argv.end();
}

}  // namespace

bool WebServiceObject::EnumWebServices(HvBase::IEnumWebServiceCallback* callback) {
    if (callback == nullptr) return RefuseWith(EINVAL, "EnumWebServices (no callback)", std::string());
    try {
        std::vector<SocketEntry> entries;
        if (!SocketTable::ReadBoth("tcp", &entries, "EnumWebServices")) return false;
        const auto owners = SocketTable::FindOwners();
        for (const SocketEntry& entry : entries) {
            if (entry.state != SocketTable::kTcpListen) continue;
            auto found = entry.inode == 0 ? owners.end() : owners.find(entry.inode);
            const SocketOwner* owner = found == owners.end() ? nullptr : &found->second;
            if (!Contains(kWebPorts, entry.localPort) && (owner == nullptr || !IsWebServer(*owner))) continue;

            // The texts live here until the callback has returned.
            std::string texts[6];
            texts[0] = owner != nullptr ? owner->program : std::string();
            texts[1] = entry.localAddress;
            texts[2] = Contains(kTlsPorts, entry.localPort) ? "https" : "http";
            if (owner != nullptr) {
                texts[3] = std::to_string(owner->pid);
                ProcDir process(owner->pid);
                process.ReadLink("exe", &texts[4]);  // not ours to read, or gone: stays empty
                process.ReadLink("cwd", &texts[5]);
            }
            WebServiceRecord record;
            std::memset(&record, 0, sizeof record);
            record.value = entry.localPort;
            WebServiceText* objects[6] = {&record.text1, &record.text2, &record.text3,
                                          &record.text4, &record.text5, &record.text6};
            for (int i = 0; i < 6; ++i) *objects[i] = WebServiceText::Refer(texts[i]);
            callback->OnWebService(&record);
        }
        return true;
    } catch (...) {
        return RefuseWith(CaughtError(), "EnumWebServices", std::string());
    }
}

}  // namespace HvBaseLib
