// The service object of the real base library, on a system tree of the test's own (through
// HVBASE_SYSTEM_ROOT) and on the host's.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "InventoryTestSupport.h"

using HvBase::IServiceObject;
using HvBaseTest::Object;
using HvBaseTest::ScopedEnv;
using HvBaseTest::TempFolder;

namespace {

// What the recorder keeps for one reported name. The count is there because a map would otherwise
// hide a name that was reported twice.
struct Service {
    std::string path;
    uint32_t enabled;
    int reported;
};

class ServiceRecorder final : public HvBase::IEnumServiceCallback {
public:
    uint32_t OnService(const char* name, const wchar_t* path, uint32_t value) override {
        // A name seen for the first time gets a zeroed entry, so its count starts at 0. A repeated
        // name overwrites path and enabled but keeps counting. A null name is filed under
        // "(null)", since building a std::string from null is undefined; the tests then meet it as
        // an unexpected name.
        Service& service = services[name != nullptr ? name : "(null)"];
        service.path = HvBaseTest::Narrow(path);
        service.enabled = value;
        ++service.reported;
        return 1;
    }
    std::map<std::string, Service> services;
};

// Creates the parents from the top down, then the folder itself. For "/tmp/a/b" the loop makes
// "/tmp" and "/tmp/a", and the last line makes the full path. The search starts at 1 so that the
// leading slash does not yield an empty name. Results inside the loop are ignored because existing
// parents make mkdir fail; a real failure shows up at the last folder.
bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0755);
    }
    struct stat info;
    // mkdir also fails when the path exists, so stat decides: a folder already there counts as
    // success, a plain file in its place does not.
    return ::mkdir(path.c_str(), 0755) == 0 || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// The path must contain a slash, as the part before the last one is taken as the folder to create.
bool MakeFile(const std::string& path, mode_t mode) {
    const size_t slash = path.rfind('/');
    if (!MakeFolders(path.substr(0, slash))) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    const char text[] = "[Unit]\n";
    const bool written = ::write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    // close comes first so that the descriptor is released even after a short write. chmod is
    // needed because the umask may take bits away from the mode given to open, and the init script
    // cases depend on the execute bits.
    return ::close(fd) == 0 && written && ::chmod(path.c_str(), mode) == 0;
}

// The target is stored as text and not looked up, so a dangling link is fine. An existing path
// makes symlink fail.
bool MakeLink(const std::string& target, const std::string& path) {
    return MakeFolders(path.substr(0, path.rfind('/'))) && ::symlink(target.c_str(), path.c_str()) == 0;
}

// A small system: units in every folder, names hidden by earlier folders, links that enable,
// init scripts with and without a start link, and things that look like services but are not.
class ServiceObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service);
        const std::string r = m_root.Path();
        ASSERT_FALSE(r.empty());
        const std::string etc = r + "etc/systemd/system/", run = r + "run/systemd/system/";
        const std::string lib = r + "lib/systemd/system/", usr = r + "usr/lib/systemd/system/";
        // Two names occur twice: shadowed.service in etc and lib, plain.service in lib and
        // usr/lib. The socket unit and the README are there to be left out.
        for (const std::string& file : {etc + "shadowed.service", run + "runtime.service", lib + "shadowed.service",
                                        lib + "wanted.service", lib + "aliased.service", lib + "getty@.service",
                                        lib + "plain.service", lib + "sockets.socket", lib + "README",
                                        usr + "plain.service", usr + "usronly.service", usr + "required.service"}) {
            ASSERT_TRUE(MakeFile(file, 0644)) << file;
        }
        // Its name ends like a unit's, so it takes a look at the file type to leave it out.
        ASSERT_TRUE(MakeFolders(etc + "folder.service"));
        ASSERT_TRUE(MakeFile(etc + "shadowed.service.d/override.conf", 0644));
        // Linking a unit to /dev/null is how systemd masks it. The target is no regular file, yet
        // the unit has to be listed, as not enabled.
        ASSERT_TRUE(MakeLink("/dev/null", etc + "masked.service"));
        // Enabling links point where the host keeps the units, not into this tree.
        ASSERT_TRUE(MakeLink("/lib/systemd/system/wanted.service", etc + "multi-user.target.wants/wanted.service"));
        // The link's own name matches no unit; its target leads to aliased.service. No service
        // called alias.service may show up.
        ASSERT_TRUE(MakeLink("/lib/systemd/system/aliased.service", etc + "multi-user.target.wants/alias.service"));
        ASSERT_TRUE(MakeLink("/lib/systemd/system/getty@.service", etc + "getty.target.wants/getty@tty1.service"));
        ASSERT_TRUE(MakeLink("/usr/lib/systemd/system/required.service", etc + "basic.target.requires/required.service"));
        // An enabling link must not bring a socket unit into the list.
        ASSERT_TRUE(MakeLink("/lib/systemd/system/sockets.socket", etc + "sockets.target.wants/sockets.socket"));

        for (const char* script : {"started", "stopped", "startedS"}) {
            ASSERT_TRUE(MakeFile(r + "etc/init.d/" + script, 0755)) << script;
        }
        ASSERT_TRUE(MakeFile(r + "etc/init.d/README", 0644));
        // This one is executable, so its leading dot is what has to keep it out; the README before
        // it lacks the execute bits instead.
        ASSERT_TRUE(MakeFile(r + "etc/init.d/.depend.start", 0755));
        // Relative targets resolve from the link's folder, here etc/rc2.d, and so stay inside the
        // test's tree.
        ASSERT_TRUE(MakeLink("../init.d/started", r + "etc/rc2.d/S02started"));
        ASSERT_TRUE(MakeLink("../init.d/stopped", r + "etc/rc0.d/K01stopped"));
        // The script's own name ends in S: without the S10 in front, startedS must remain whole.
        ASSERT_TRUE(MakeLink("../init.d/startedS", r + "etc/rcS.d/S10startedS"));
        ASSERT_TRUE(MakeLink("../init.d/stopped", r + "etc/rc3.d/Sxxstopped"));  // not S<two digits>
    }

    // Lists the services with the variable set to root for the length of this call. The object in
    // m_service exists before that, so the tests count on the variable being read when listing.
    // The answer of EnumService goes to listed, which tells a failed listing from an empty one.
    std::map<std::string, Service> Enumerate(const char* root, bool* listed) {
        ScopedEnv env("HVBASE_SYSTEM_ROOT", root);
        ServiceRecorder recorder;
        *listed = m_service->EnumService(&recorder);
        return recorder.services;
    }

    TempFolder m_root;
    Object<IServiceObject> m_service{HvBase::ComponentId::kService};
};

TEST_F(ServiceObject, ReportsUnitsAndScriptsOfTheTree) {
    const std::string root = m_root.Path();  // ends in '/'
    struct Expected {
        const char* name;
        std::string path;
        uint32_t enabled;
        const char* why;
    };
    // Paths are relative to the root. Where a name exists in two folders, the row holds the one
    // that must win.
    const Expected expected[] = {
        {"masked.service", "etc/systemd/system/masked.service", 0, "a masked unit is still a unit"},
        {"shadowed.service", "etc/systemd/system/shadowed.service", 0, "hides the one of lib/"},
        {"runtime.service", "run/systemd/system/runtime.service", 0, "a unit of /run"},
        {"aliased.service", "lib/systemd/system/aliased.service", 1, "linked under another name"},
        {"getty@.service", "lib/systemd/system/getty@.service", 1, "an instance of the template is linked"},
        {"plain.service", "lib/systemd/system/plain.service", 0, "hides the one of usr/lib/"},
        {"wanted.service", "lib/systemd/system/wanted.service", 1, "linked from a .wants folder"},
        {"required.service", "usr/lib/systemd/system/required.service", 1, "linked from a .requires folder"},
        {"usronly.service", "usr/lib/systemd/system/usronly.service", 0, "a unit of /usr/lib"},
        {"started", "etc/init.d/started", 1, "an S link in rc2.d"},
        {"startedS", "etc/init.d/startedS", 1, "an S link in rcS.d"},
        {"stopped", "etc/init.d/stopped", 0, "only a K link, and a malformed S link"},
    };
    // The root as given, with and without its trailing slash: the paths come out the same.
    for (const std::string& given : {root, root.substr(0, root.size() - 1)}) {
        bool listed = false;
        const std::map<std::string, Service> services = Enumerate(given.c_str(), &listed);
        EXPECT_TRUE(listed) << given;
        for (const Expected& e : expected) {
            auto found = services.find(e.name);
            // A missing name is recorded and skipped, so one run shows all the gaps and the end
            // iterator is never dereferenced.
            if (found == services.end()) {
                ADD_FAILURE() << given << ": " << e.name << " is missing (" << e.why << ")";
                continue;
            }
            EXPECT_EQ(found->second.path, root + e.path) << e.name << " (" << e.why << ")";
            EXPECT_EQ(found->second.enabled, e.enabled) << e.name << " (" << e.why << ")";
            // A hidden unit that was reported as well would raise this to 2, even if the path came
            // out right.
            EXPECT_EQ(found->second.reported, 1) << e.name << " (" << e.why << ")";
        }
        // Nothing else: no socket unit, no folder, no README, no hidden or plain file of init.d.
        EXPECT_EQ(services.size(), std::size(expected)) << given;
        // The size check just says that the number is off; this loop names the strangers and where
        // they were found.
        for (const auto& [name, service] : services) {
            bool known = false;
            for (const Expected& e : expected) known = known || name == e.name;
            EXPECT_TRUE(known) << "unexpected " << name << " at " << service.path;
        }
    }
}

TEST_F(ServiceObject, AMissingRootListsNothing) {
    // Starts as true, so that the false expected below has to come from the call.
    bool listed = true;
    const std::string missing = m_root.Path() + "not-there";
    EXPECT_TRUE(Enumerate(missing.c_str(), &listed).empty());
    EXPECT_FALSE(listed);
}

// Without the variable the host's own folders are read.
TEST_F(ServiceObject, HostFoldersByDefault) {
    // Unset, empty and "/" must all mean the host's root. The cast is needed because a bare
    // nullptr and string literals give the list no common element type. What the host has
    // installed is unknown, so the checks cover the form of each entry, and an empty list passes.
    for (const char* root : {static_cast<const char*>(nullptr), "", "/"}) {
        bool listed = false;
        const std::map<std::string, Service> services = Enumerate(root, &listed);
        EXPECT_TRUE(listed) << (root ? root : "(unset)");
        for (const auto& [name, service] : services) {
            // The length test keeps size() - 8 from wrapping and refuses a bare ".service". For
            // "cron.service", 12 characters long, the comparison starts at 4.
            const bool unit = name.size() > 8 && name.compare(name.size() - 8, 8, ".service") == 0;
            // Keeps the trailing slash: "/etc/init.d/cron" gives "/etc/init.d/". Without a slash
            // in the path, npos + 1 is 0, the folder is empty and the checks below fail.
            const std::string folder = service.path.substr(0, service.path.rfind('/') + 1);
            if (unit) {
                EXPECT_TRUE(folder == "/etc/systemd/system/" || folder == "/run/systemd/system/" ||
                            folder == "/lib/systemd/system/" || folder == "/usr/lib/systemd/system/")
                    << name << " at " << service.path;
            } else {
                EXPECT_EQ(folder, "/etc/init.d/") << name;
            }
            EXPECT_EQ(service.path.substr(folder.size()), name);
            EXPECT_LE(service.enabled, 1u) << name;
            EXPECT_EQ(service.reported, 1) << name;
        }
    }
}

}  // namespace
