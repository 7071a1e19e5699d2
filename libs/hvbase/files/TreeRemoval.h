// Removing a folder with everything below it through descriptors of the folders themselves
// (openat/unlinkat/fchmod, O_NOFOLLOW): a link inside is removed as a link, and no entry that is
// swapped for a link meanwhile can lead the removal out of the tree; such an entry is removed
// as what it has become.
#pragma once

#include <string>

namespace HvBaseLib {
namespace TreeRemoval {

// Whether a removal first makes every folder ours to change (mode 0700): Take is for trees this
// library made and has already given their final modes.
enum class FolderAccess { AsFound, Take };

// Removes name in the folder parentFd: a folder with everything below it, anything else as
// itself. False on the first entry that stays.
bool RemoveEntry(int parentFd, const std::string& name, FolderAccess access = FolderAccess::AsFound);

}  // namespace TreeRemoval
}  // namespace HvBaseLib
