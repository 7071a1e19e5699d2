#include "SignatureSet.h"

#include <clamav.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "ConfigText.h"
#include "RegularFile.h"

namespace PyrCore {

namespace {

thread_local unsigned t_loadErrors = 0;

// The name endings libclamav reads as databases in a folder.
const char* const kDatabaseEndings[] = {
    ".db",  ".hdb", ".hdu", ".fp",  ".mdb", ".mdu", ".hsb", ".hsu", ".sfp", ".msb", ".msu", ".ndb", ".ndu",
    ".ldb", ".ldu", ".sdb", ".zmd", ".rmd", ".pdb", ".gdb", ".wdb", ".cbc", ".ftm", ".cfg", ".cvd", ".cld",
    ".cdb", ".cat", ".crb", ".idb", ".ioc", ".yar", ".yara", ".pwdb", ".ign", ".ign2", ".imp"};

bool EndsWith(const std::string& name, const char* ending) {
    size_t n = std::strlen(ending);
    if (name.size() < n) return false;
    return strcasecmp(name.c_str() + name.size() - n, ending) == 0;
}

bool IsDatabaseName(const std::string& name) {
    for (const char* ending : kDatabaseEndings) {
        if (EndsWith(name, ending)) return true;
    }
    return false;
}

bool IsIgnoreList(const std::string& name) { return EndsWith(name, ".ign") || EndsWith(name, ".ign2"); }

// Ignore lists and the engine configuration carry no signatures of their own.
bool MayBeEmpty(const std::string& name) { return IsIgnoreList(name) || EndsWith(name, ".cfg"); }

// "open signatures (from VORSCAN_SIGNATURES)": what was done with the signatures of source.
std::string WithSetting(const char* operation, const Source& source) {
    return std::string(operation) + " signatures (from " + source.setting + ")";
}

void Fail(Failure* failure, const std::string& operation, const std::string& object, const std::string& cause) {
    failure->operation = operation;
    failure->object = object;
    failure->cause = cause;
}

// One database file, open at fd, which was found to be a regular file. libclamav reads a
// database by name and tells its format by the name's ending, so it is given a link named as
// the database, in a folder nobody else may change, to this process's descriptor: whatever is
// done meanwhile to the path it was found at, what is loaded is what was checked. An error
// message from libclamav during the load counts as failure.
bool LoadOne(cl_engine* engine, int fd, const std::string& path, const std::string& name,
             const std::string& privateFolder, Failure* failure) {
    const std::string link = privateFolder + "/" + name;
    const std::string target = "/proc/self/fd/" + std::to_string(fd);
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        Fail(failure, "load database", path, std::string("cannot hand it over: ") + std::strerror(errno));
        return false;
    }
    unsigned int signatures = 0;
    t_loadErrors = 0;
    cl_error_t rc = cl_load(link.c_str(), engine, &signatures, CL_DB_STDOPT | CL_DB_PUA);
    ::unlink(link.c_str());
    if (rc != CL_SUCCESS || t_loadErrors != 0) {
        Fail(failure, "load database", path, cl_strerror(rc != CL_SUCCESS ? rc : CL_EMALFDB));
        return false;
    }
    if (signatures == 0 && !MayBeEmpty(name)) {
        Fail(failure, "load database", path, "no signature in it");
        return false;
    }
    return true;
}

// The version in the header of a .cvd or .cld open at fd; 0 when it has none.
unsigned CvdVersion(int fd) {
    char head[513] = {};
    ssize_t n = ::pread(fd, head, 512, 0);
    if (n != 512) return 0;
    for (int i = 511; i >= 0 && (head[i] == ' ' || head[i] == '\0'); --i) head[i] = '\0';
    cl_cvd* parsed = cl_cvdparse(head);
    if (parsed == nullptr) return 0;
    unsigned version = parsed->version;
    cl_cvdfree(parsed);
    return version;
}

// The version of the .cvd or .cld name in the folder open at folderFd; 0 when it is none.
unsigned CvdVersionOf(int folderFd, const std::string& name) {
    VorFile::Fd fd(VorFile::OpenRegular(name.c_str(), nullptr, folderFd));
    return fd.Get() >= 0 ? CvdVersion(fd.Get()) : 0;
}

// The databases of a folder are opened one at a time, each when it is loaded: however many the
// folder holds, loading takes two descriptors, so none is passed over for want of one.
bool LoadFolder(cl_engine* engine, int folderFd, const Source& source, const std::string& privateFolder,
                Failure* failure) {
    // Close-on-exec like every descriptor here: a program another thread starts meanwhile
    // would otherwise inherit it.
    int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) ::close(listFd);
        Fail(failure, WithSetting("read", source), source.path, std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && IsDatabaseName(name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    // Of a .cvd and a .cld of the same database only the newer one is loaded, as libclamav does.
    std::map<std::string, std::vector<std::string>> byStem;
    for (const std::string& name : names) {
        if (EndsWith(name, ".cvd") || EndsWith(name, ".cld")) byStem[name.substr(0, name.size() - 4)].push_back(name);
    }
    for (const auto& stem : byStem) {
        if (stem.second.size() < 2) continue;
        const std::string& a = stem.second[0];
        const std::string& b = stem.second[1];
        const std::string older = CvdVersionOf(folderFd, a) >= CvdVersionOf(folderFd, b) ? b : a;
        names.erase(std::remove(names.begin(), names.end(), older), names.end());
    }
    // Ignore lists first: they act on the signatures loaded after them.
    std::stable_partition(names.begin(), names.end(), IsIgnoreList);
    bool loaded = false;
    bool any = false;
    for (const std::string& name : names) {
        const std::string path = source.path + "/" + name;
        std::string cause;
        VorFile::Fd fd(VorFile::OpenRegular(name.c_str(), &cause, folderFd));
        if (fd.Get() < 0) {
            // A FIFO, a device, a socket or a folder is skipped, opened without waiting and let
            // go unread; so is an entry gone since the listing or a link that leads nowhere.
            // Any other error fails: a database that cannot be read is never passed over.
            if (errno == 0 || errno == ENOENT || errno == ELOOP) continue;
            Fail(failure, "load database", path, cause);
            return false;
        }
        if (!LoadOne(engine, fd.Get(), path, name, privateFolder, failure)) return false;
        loaded = true;
        if (!MayBeEmpty(name)) any = true;
    }
    if (!loaded) {
        Fail(failure, WithSetting("load", source), source.path, "no database file in it");
        return false;
    }
    if (!any) Fail(failure, WithSetting("load", source), source.path, "no signature database in it, only ignore lists or engine settings");
    return any;
}

std::string Beside(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string folder = base;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + path;
}

}  // namespace

void NoteLoadError() { ++t_loadErrors; }

bool SignatureSource(const std::string& folder, const char* configuration, Source* source, Failure* failure) {
    if (configuration != nullptr && *configuration != '\0') {
        *source = Source{Beside(folder, configuration), "the engine's configuration"};
        return true;
    }
    std::string libraryFolder = VorConfig::LibraryFolder(reinterpret_cast<const void*>(&NoteLoadError));
    std::map<std::string, std::string> file;
    const std::string confPath = libraryFolder + "libpyrcore.conf";
    if (!libraryFolder.empty()) {
        std::string text;
        std::string cause;
        if (VorConfig::ReadConfigFile(confPath, &text, &cause) == VorConfig::ConfigFile::kFailed) {
            Fail(failure, "read settings", confPath, cause);
            return false;
        }
        file = VorConfig::ParseConfig(text);
    }
    const char* variable = std::getenv("VORSCAN_SIGNATURES");
    if (variable != nullptr && *variable != '\0') {
        *source = Source{Beside(libraryFolder.empty() ? folder : libraryFolder, variable), "VORSCAN_SIGNATURES"};
        return true;
    }
    auto it = file.find("signatures");
    if (it != file.end() && !it->second.empty()) {
        *source = Source{Beside(libraryFolder.empty() ? folder : libraryFolder, it->second), "signatures in " + confPath};
        return true;
    }
    *source = Source{folder + "/signatures", "the default, signatures/ in the engine folder"};
    return true;
}

bool LoadSignatures(cl_engine* engine, const Source& source, const std::string& privateFolder, Failure* failure) {
    VorFile::Fd fd(::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
        Fail(failure, WithSetting("open", source), source.path, std::strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) return LoadFolder(engine, fd.Get(), source, privateFolder, failure);
    if (!S_ISREG(info.st_mode)) {
        Fail(failure, WithSetting("open", source), source.path, VorFile::NotRegular(info.st_mode));
        return false;
    }
    size_t slash = source.path.rfind('/');
    std::string name = slash == std::string::npos ? source.path : source.path.substr(slash + 1);
    if (MayBeEmpty(name)) {
        Fail(failure, WithSetting("load", source), source.path, "an ignore list or engine settings file holds no signature");
        return false;
    }
    return LoadOne(engine, fd.Get(), source.path, name, privateFolder, failure);
}

}  // namespace PyrCore
