// Writing a file beside its final name and renaming it into place, so that readers see either
// the old entry or the whole new one, never a part. Every function works relative to an open
// folder (or AT_FDCWD), keeps errno of the step that failed, and throws nothing of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "UniqueFd.h"
#include "WholeWrite.h"

namespace HvBaseLib {
namespace FilePlacement {

// Opens path for reading when it is a regular file (links followed). O_NONBLOCK keeps a pipe
// that stands there from blocking the caller; for a regular file it changes nothing. False with
// errno (EISDIR, EINVAL for anything else that is no regular file) when it is not one.
bool OpenRegularFile(const std::string& path, UniqueFd& fd, struct stat& info);

// A fresh name for a temporary entry, short enough for any folder: ".hvbase-<16 hex>.tmp".
std::string TemporaryName();

// Splits path into the folder that holds its last entry ("." when there is none) and the
// entry's name; trailing slashes are ignored. False for the root, an empty path, "." and "..".
bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// path with the links of its last entry followed, hop by hop, to the entry that is no link
// (which need not exist). False on a link that cannot be read or a loop.
bool FinalTarget(const std::string& path, std::string& target);

// The target of the link name in folder dirFd.
bool ReadLink(int dirFd, const std::string& name, std::string& target);

// Creates a new empty file under a fresh temporary name in folder dirFd, mode before the umask.
bool CreateTemporaryFile(int dirFd, mode_t mode, UniqueFd& fd, std::string& name);

// Whole writes and whole appends (WholeWrite.h), shared with the log writer.
using VorFile::AppendRecord;
using VorFile::WriteAll;

// Copies everything from the current offset of from to the current offset of to.
bool CopyContent(int from, int to);

// What a move does to a name that is already there.
enum class Existing { Keep, Replace };

// Moves dirFd/temporary to dirFd/name. Existing::Replace replaces an existing name in one step;
// with Existing::Keep an existing name makes the move fail with EEXIST and stays as it was.
bool Publish(int dirFd, const std::string& temporary, const std::string& name, Existing existing);

// Removes a file or link, keeping errno of whatever failed before.
void DiscardQuietly(int dirFd, const std::string& name);

}  // namespace FilePlacement
}  // namespace HvBaseLib
