#include "FileEnumerator.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "FailureLog.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

// The callback's answer that passes over what lies below the entry it was asked about.
constexpr uint32_t kSkipBelow = 2;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Reasons to list a folder without its content, as find does: no right to read it, or it is no
// longer the folder that was read (gone, or swapped for a file or a link). Everything else,
// lack of descriptors or memory above all, would leave a silent gap: the walk fails.
bool PassOver(int error) {
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR || error == ELOOP;
}

}  // namespace

FileEnumerator::FileEnumerator(std::string pattern, int32_t depth, HvBase::FileCallback* callback)
    : m_pattern(std::move(pattern)), m_depth(depth), m_callback(callback) {}

FileEnumerator::~FileEnumerator() = default;

bool FileEnumerator::Run(const std::wstring& folder) {
    const std::string narrow = VorText::WideToUtf8(folder);
    UniqueFd fd(::open(narrow.c_str(), kFolderFlags));
    if (!fd.Valid()) {
        LogFailure("EnumFiles could not open", narrow, errno);
        return false;
    }
    // The caller's own text starts every path, so what it gets back begins exactly as it asked.
    m_path = folder;
    if (m_path.empty() || m_path.back() != L'/') m_path.push_back(L'/');
    m_active = 0;
    m_firstOpen = 0;
    if (Enter(std::move(fd)) && Walk()) return true;
    // The cause is written once every folder of the walk is closed: when descriptors ran out,
    // the log needs one of its own.
    for (size_t i = 0; i < m_levels.size(); ++i) m_levels[i]->fd.Reset();
    LogFailure(m_failure.operation, m_failure.path, m_failure.error);
    return false;
}

bool FileEnumerator::Fail(const char* operation, size_t pathSize, int error) {
    m_failure.operation = operation;
    m_failure.path = PathText(pathSize);
    m_failure.error = error;
    return false;
}

bool FileEnumerator::Walk() {
    while (m_active > 0) {
        Level& level = *m_levels[m_active - 1];
        if (level.next == level.listing.Size()) {
            if (!Leave()) return false;
            continue;
        }
        const size_t i = level.next++;
        const char* name = level.listing.Name(i);
        const bool isFolder = level.listing.KindOf(i) == FolderEntry::Kind::Folder;
        m_path.resize(level.pathSize);
        AppendName(name, level.listing.NameSize(i));
        const int32_t depth = static_cast<int32_t>(m_active - 1);
        bool enter = isFolder && (m_depth < 0 || depth < m_depth);
        if (m_pattern.empty() || ::fnmatch(m_pattern.c_str(), name, 0) == 0) {
            if (m_callback->OnFile(m_path.c_str(), isFolder) == kSkipBelow) enter = false;
        }
        if (enter && !EnterFolder(level.fd.Get(), name)) return false;
    }
    return true;
}

// Opens the sub-folder name of the deepest level (its path in m_path) and makes it the deepest.
bool FileEnumerator::EnterFolder(int parentFd, const char* name) {
    // O_NOFOLLOW: an entry swapped for a link since it was read is not entered either.
    UniqueFd fd(::openat(parentFd, name, kFolderFlags | O_NOFOLLOW));
    if (!fd.Valid()) {
        const int error = errno;
        if (PassOver(error)) {
            LogFailure("EnumFiles left out the content of", VorText::WideToUtf8(m_path), error);
            return true;
        }
        return Fail("EnumFiles could not open", m_path.size(), error);
    }
    m_path.push_back(L'/');
    return Enter(std::move(fd));
}

// Reads the folder fd as a new deepest level, its path being m_path.
bool FileEnumerator::Enter(UniqueFd fd) {
    if (m_levels.size() == m_active) m_levels.push_back(std::make_unique<Level>());
    Level& level = *m_levels[m_active];
    level.fd = std::move(fd);
    level.next = 0;
    level.pathSize = m_path.size();
    if (!level.listing.Read(level.fd.Get())) {
        const int error = errno;
        level.fd.Reset();
        // The top folder itself must be read; below it the same rules as for opening hold.
        if (m_active > 0 && PassOver(error)) {
            LogFailure("EnumFiles left out the content of", PathText(level.pathSize), error);
            m_path.resize(level.pathSize - 1);
            return true;
        }
        return Fail("EnumFiles could not read", level.pathSize, error);
    }
    ++m_active;
    return m_active - m_firstOpen <= kOpenLevels || CloseShallowest();
}

bool FileEnumerator::CloseShallowest() {
    Level& level = *m_levels[m_firstOpen];
    struct stat info;
    if (::fstat(level.fd.Get(), &info) != 0) return Fail("EnumFiles could not look at", level.pathSize, errno);
    level.device = info.st_dev;
    level.inode = info.st_ino;
    level.fd.Reset();
    ++m_firstOpen;
    return true;
}

// Drops the deepest level; its parent, when closed, is opened again first, through "..", and
// must still be the folder it was.
bool FileEnumerator::Leave() {
    Level& level = *m_levels[m_active - 1];
    if (m_active >= 2 && m_firstOpen == m_active - 1) {
        Level& parent = *m_levels[m_active - 2];
        UniqueFd fd(::openat(level.fd.Get(), "..", kFolderFlags));
        struct stat info;
        if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
            return Fail("EnumFiles could not open again", parent.pathSize, errno);
        }
        if (info.st_dev != parent.device || info.st_ino != parent.inode) {
            // Moved while it was walked: what lies on in it can no longer be found for sure.
            return Fail("EnumFiles lost its way back to", parent.pathSize, 0);
        }
        parent.fd = std::move(fd);
        --m_firstOpen;
    }
    level.fd.Reset();
    --m_active;
    return true;
}

void FileEnumerator::AppendName(const char* name, size_t size) {
    // Most names are plain ASCII, which widens byte by byte; the rest goes through the
    // lossless conversion.
    size_t i = 0;
    while (i < size && static_cast<unsigned char>(name[i]) < 0x80) ++i;
    if (i == size) {
        // Widened in place: appending the range would build a wide copy of it first.
        const size_t at = m_path.size();
        m_path.resize(at + size);
        for (size_t k = 0; k < size; ++k) m_path[at + k] = static_cast<wchar_t>(name[k]);
    } else {
        m_path += VorText::Utf8ToWide(name, size);
    }
}

// The first size characters of m_path for the log, without the separator a folder ends in.
std::string FileEnumerator::PathText(size_t size) const {
    if (size > 1 && m_path[size - 1] == L'/') --size;
    return VorText::WideToUtf8(m_path.data(), size);
}

}  // namespace HvBaseLib
