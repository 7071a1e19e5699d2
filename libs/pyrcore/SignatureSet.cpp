#include "SignatureSet.h"

#include <clamav.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ConfigText.h"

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

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One database file, which the caller found to be a regular file; an error message from
// libclamav during the load counts as failure.
bool LoadOne(cl_engine* engine, const std::string& path, const std::string& name) {
    unsigned int signatures = 0;
    t_loadErrors = 0;
    cl_error_t rc = cl_load(path.c_str(), engine, &signatures, CL_DB_STDOPT | CL_DB_PUA);
    return rc == CL_SUCCESS && t_loadErrors == 0 && (signatures > 0 || MayBeEmpty(name));
}

unsigned CvdVersion(const std::string& path) {
    cl_cvd* head = cl_cvdhead(path.c_str());
    if (head == nullptr) return 0;
    unsigned version = head->version;
    cl_cvdfree(head);
    return version;
}

bool LoadFolder(cl_engine* engine, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !IsDatabaseName(name)) continue;
        // A FIFO, a device or a socket would block or do harm when opened: skip it unopened.
        if (IsRegularFile(folder + "/" + name)) names.push_back(name);
    }
    closedir(dir);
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
        const std::string& older = CvdVersion(folder + "/" + a) >= CvdVersion(folder + "/" + b) ? b : a;
        names.erase(std::remove(names.begin(), names.end(), older), names.end());
    }
    // Ignore lists first: they act on the signatures loaded after them.
    std::stable_partition(names.begin(), names.end(), IsIgnoreList);
    bool any = false;
    for (const std::string& name : names) {
        if (!LoadOne(engine, folder + "/" + name, name)) return false;
        if (!MayBeEmpty(name)) any = true;
    }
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

std::string SignatureSource(const std::string& folder, const char* configuration) {
    if (configuration != nullptr && *configuration != '\0') return Beside(folder, configuration);
    std::string libraryFolder = VorConfig::LibraryFolder(reinterpret_cast<const void*>(&SignatureSource));
    std::map<std::string, std::string> file;
    if (!libraryFolder.empty()) {
        std::ifstream in(libraryFolder + "libpyrcore.conf", std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            file = VorConfig::ParseConfig(text.str());
        }
    }
    std::string setting = VorConfig::Pick("VORSCAN_SIGNATURES", file, "signatures");
    if (!setting.empty()) return Beside(libraryFolder.empty() ? folder : libraryFolder, setting);
    return folder + "/signatures";
}

bool LoadSignatures(cl_engine* engine, const std::string& source) {
    struct stat info {};
    if (stat(source.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return LoadFolder(engine, source);
    size_t slash = source.rfind('/');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    return S_ISREG(info.st_mode) && !MayBeEmpty(name) && LoadOne(engine, source, name);
}

}  // namespace PyrCore
