#include "ServiceObject.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "FailureLog.h"
#include "HostPath.h"
#include "HvBaseCallbacks.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

constexpr const char* kUnitFolders[] = {"/etc/systemd/system", "/run/systemd/system", "/lib/systemd/system",
                                        "/usr/lib/systemd/system"};
constexpr const char* kConfigFolder = "/etc/systemd/system";

// The root without its trailing slashes: "" for "/", so that root + "/etc/..." is a clean path.
std::string SystemRoot() {
    const char* value = std::getenv(ServiceObject::kRootVariable);
    std::string root = value != nullptr && *value != '\0' ? value : "/";
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names of a folder, sorted so that every run reports in the same order; none when it is missing.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string LastPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every unit that a *.wants or *.requires link pulls in: the link's own name, the unit it
// points to (an alias links under another name), and for an instance ("getty@tty1.service")
// its template ("getty@.service"), which is what was enabled.
std::set<std::string> EnabledUnits(const std::string& root) {
    std::set<std::string> enabled;
    const std::string config = root + kConfigFolder;
    for (const std::string& folder : Names(config)) {
        if (!EndsWith(folder, ".wants") && !EndsWith(folder, ".requires")) continue;
        const std::string path = config + "/" + folder;
        for (const std::string& link : Names(path)) {
            std::vector<std::string> names = {link};
            char target[4096];
            ssize_t n = ::readlink((path + "/" + link).c_str(), target, sizeof target - 1);
            if (n > 0) names.push_back(LastPart(std::string(target, static_cast<size_t>(n))));
            for (const std::string& name : names) {
                enabled.insert(name);
                size_t at = name.find('@');
                size_t dot = name.rfind('.');
                if (at != std::string::npos && dot != std::string::npos && dot > at + 1) {
                    enabled.insert(name.substr(0, at + 1) + name.substr(dot));
                }
            }
        }
    }
    return enabled;
}

// Scripts that some runlevel starts: /etc/rc?.d/S<two digits><script>.
std::set<std::string> StartedScripts(const std::string& root) {
    std::set<std::string> started;
    const std::string etc = root + "/etc";
    for (const std::string& folder : Names(etc)) {
        if (folder.size() != 5 || folder.compare(0, 2, "rc") != 0 || !EndsWith(folder, ".d")) continue;
        for (const std::string& link : Names(etc + "/" + folder)) {
            if (link.size() > 3 && link[0] == 'S' && std::isdigit(static_cast<unsigned char>(link[1])) &&
                std::isdigit(static_cast<unsigned char>(link[2]))) {
                started.insert(link.substr(3));
            }
        }
    }
    return started;
}

void Report(HvBase::IEnumServiceCallback* callback, const std::string& name, const std::string& path, bool enabled) {
    callback->OnService(name.c_str(), VorText::Utf8ToWide(path).c_str(), enabled ? 1u : 0u);
}

}  // namespace

bool ServiceObject::EnumService(HvBase::IEnumServiceCallback* callback) {
    if (callback == nullptr) return false;
    try {
        const std::string root = SystemRoot();
        if (!HostPath::IsDirectory(root.empty() ? "/" : root)) {
            LogFailure("EnumService: the system root", root.empty() ? "/" : root, errno != 0 ? errno : ENOTDIR);
            return false;
        }

        const std::set<std::string> enabled = EnabledUnits(root);
        std::set<std::string> seen;
        for (const char* folder : kUnitFolders) {
            const std::string base = root + folder;
            for (const std::string& name : Names(base)) {
                if (!EndsWith(name, ".service")) continue;
                const std::string path = base + "/" + name;
                // A masked unit links to /dev/null and a broken link points nowhere: both are
                // still units of that name. A folder of that name is not.
                if (HostPath::IsDirectory(path)) continue;
                if (!seen.insert(name).second) continue;  // hidden by an earlier folder
                Report(callback, name, path, enabled.count(name) != 0);
            }
        }

        const std::set<std::string> started = StartedScripts(root);
        const std::string scripts = root + "/etc/init.d";
        for (const std::string& name : Names(scripts)) {
            const std::string path = scripts + "/" + name;
            struct stat info;
            // Only what can run: a README or a shared function file there is no service.
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0) continue;
            Report(callback, name, path, started.count(name) != 0);
        }
        return true;
    } catch (...) {
        LogFailure("EnumService", std::string(), ENOMEM);
        return false;
    }
}

}  // namespace HvBaseLib
