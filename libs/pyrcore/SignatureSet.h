// Where an engine finds its signature databases, and how they are loaded: one database file at
// a time, so that a file that does not load, or loads nothing, is noticed, and so that nothing
// but a regular file is ever opened.
#pragma once

#include <string>

struct cl_engine;

namespace PyrCore {

// The databases of an engine whose folder is folder (its dll/): the configuration when one is
// given, else VORSCAN_SIGNATURES, else "signatures" in libpyrcore.conf beside the library,
// else folder/signatures. A relative configuration is taken from folder, a relative setting
// from the library's folder.
std::string SignatureSource(const std::string& folder, const char* configuration);

// Loads the database file or folder at source into engine. False when there is no database,
// or when one of them reports an error or yields no signature. A folder's entries that are not
// regular files are skipped, never opened.
bool LoadSignatures(cl_engine* engine, const std::string& source);

// For the message callback: libclamav reported an error on this thread.
void NoteLoadError();

}  // namespace PyrCore
