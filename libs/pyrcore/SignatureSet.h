// Where an engine finds its signature databases, and how they are loaded: one database file at
// a time, so that a file that does not load, or loads nothing, is noticed, and each from the
// descriptor that was checked to be a regular file, so that nothing else is ever read.
#pragma once

#include <string>

struct cl_engine;

namespace PyrCore {

// A failure on the way to an engine or through a scan: what was being done (with the setting
// that chose the object, where one did), to what (a path, or empty), and why.
struct Failure {
    std::string operation;
    std::string object;
    std::string cause;
};

// The database file or folder of an engine, and in words the setting that chose it.
struct Source {
    std::string path;
    std::string setting;
};

// The databases of an engine whose folder is folder (its dll/): the configuration when one is
// given, else VORSCAN_SIGNATURES, else "signatures" in libpyrcore.conf beside the library,
// else folder/signatures. A relative configuration is taken from folder, a relative setting
// from the library's folder. False, with the failure, when libpyrcore.conf stands there but
// cannot be read as a settings file.
bool SignatureSource(const std::string& folder, const char* configuration, Source* source, Failure* failure);

// Loads the database file or folder of source into engine. False, with the failure, when there
// is no database, or when one of them reports an error or yields no signature. A folder's
// entries that are not regular files are skipped, never read. privateFolder is a folder that
// only this process may change: the descriptor checked is handed to libclamav through a link
// there, under the database's own name (which tells libclamav its format).
bool LoadSignatures(cl_engine* engine, const Source& source, const std::string& privateFolder, Failure* failure);

// For the message callback: libclamav reported an error on this thread.
void NoteLoadError();

}  // namespace PyrCore
