#include "FileEnumerator.h"

#include <fcntl.h>
#include <fnmatch.h>

#include <vector>

#include "FolderEntries.h"
#include "UniqueFd.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

// The callback's answer that passes over what lies below the entry it was asked about.
constexpr uint32_t kSkipBelow = 2;

}  // namespace

bool FileEnumerator::Run(const std::wstring& folder) {
    UniqueFd fd(::open(VorText::WideToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    // The caller's own text starts every path, so what it gets back begins exactly as it asked.
    std::wstring prefix = folder;
    if (prefix.empty() || prefix.back() != L'/') prefix.push_back(L'/');
    return Walk(fd.Get(), prefix, 0);
}

bool FileEnumerator::Walk(int fd, const std::wstring& prefix, int32_t level) {
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(fd, entries)) return false;
    const bool goDeeper = m_depth < 0 || level < m_depth;
    for (const FolderEntry& entry : entries) {
        const bool isFolder = entry.kind == FolderEntry::Kind::Folder;
        const std::wstring path = prefix + VorText::Utf8ToWide(entry.name);
        bool enter = isFolder && goDeeper;
        if (m_pattern.empty() || ::fnmatch(m_pattern.c_str(), entry.name.c_str(), 0) == 0) {
            if (m_callback->OnFile(path.c_str(), isFolder) == kSkipBelow) enter = false;
        }
        if (!enter) continue;
        // O_NOFOLLOW: an entry swapped for a link since it was read is not entered either.
        UniqueFd sub(::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.Valid()) Walk(sub.Get(), path + L'/', level + 1);
    }
    return true;
}

}  // namespace HvBaseLib
