// Each engine's own temporary folder, where libclamav puts what it extracts while it scans and
// where the engine hands it its databases: made under $TMPDIR (else /tmp) with mode 0700, so
// that nobody else reads what is extracted or swaps what is loaded, and removed when the
// engine goes. Its name, libpyrcore-<pid>-XXXXXX, tells which process owns it, so that the
// folders of a process that was killed are removed by the next engine made anywhere.
#pragma once

#include <string>

namespace PyrCore {

// Makes a new engine folder and puts its path in *path; false, with the path tried and the
// cause, when it cannot be made.
bool MakeEngineFolder(std::string* path, std::string* cause);

// Removes the folder at path and all it holds, never following a link. Without memory to list
// it, what is left stays for the sweep below once this process is gone.
void RemoveEngineFolder(const std::string& path) noexcept;

// Removes the engine folders under $TMPDIR whose process is gone. A folder of a live process
// (this one included) stays, as does anything not made as an engine folder by this user.
void RemoveOrphanedFolders();

}  // namespace PyrCore
