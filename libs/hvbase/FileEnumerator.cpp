#include "FileEnumerator.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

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

// What a folder is, as far as its listing goes: any change to its entries, its rights or its
// place gives it a new change time.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FolderStamp& other) const {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool StampOf(int fd, FolderStamp& stamp) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return false;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return true;
}

// How many sub-folders of a folder are read ahead of the walk at most, and by how many helpers:
// reading a folder costs about as much as reporting its entries, so two keep the walk fed.
constexpr size_t kReadAhead = 8;
constexpr size_t kHelpers = 2;
static_assert(FileEnumerator::kOpenLevels + kHelpers == 32, "the walk and its helpers hold 32 folders open at most");

}  // namespace

// The helper threads and the folders they are asked to read: for each folder of the walk that has
// sub-folders still to come, the next of them in the order the walk enters them; the deepest
// folder's first, as the walk needs those soonest. The walk keeps a folder open and its listing
// unchanged until it has forgotten what it asked about it (Forget waits for a read in progress).
class FileEnumerator::ReadAhead {
public:
    ~ReadAhead() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    // Asks for the entries of folder (generation tells apart the folders it holds in turn),
    // open as fd, from first on that are folders; folders are indices into its listing.
    void Ask(const Level* folder, uint64_t generation, int fd, const std::vector<uint32_t>& folders, size_t first) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ask = Find(folder);
        if (ask != m_asks.end() && ask->generation != generation) {
            DropLocked(lock, folder);
            ask = m_asks.end();
        }
        if (ask == m_asks.end()) {
            ask = m_asks.emplace(m_asks.end());
            ask->folder = folder;
            ask->generation = generation;
            ask->fd = fd;
            ask->listing = &folder->listing;
        }
        auto from = std::lower_bound(folders.begin(), folders.end(), static_cast<uint32_t>(first));
        if (!ask->items.empty()) from = std::upper_bound(from, folders.end(), ask->items.back().index);
        bool more = false;
        for (; from != folders.end() && ask->items.size() < kReadAhead; ++from) {
            ask->items.emplace_back();
            ask->items.back().index = *from;
            more = true;
        }
        if (!more) return;
        while (m_threads.size() < kHelpers) m_threads.emplace_back([this] { Serve(); });
        lock.unlock();
        m_wake.notify_one();
    }

    // The listing read ahead for the entry index of folder, into listing, when there is one and
    // the folder the walk opened as fd is still what was read.
    bool Take(const Level* folder, uint64_t generation, uint32_t index, int fd, FolderListing& listing) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ask = Find(folder);
        if (ask == m_asks.end() || ask->generation != generation) return false;
        std::deque<Item>& items = ask->items;
        // Entries passed over (not entered after all) go first; one being read is waited for.
        for (;;) {
            while (!items.empty() && items.front().index < index && items.front().state != Item::Reading) {
                items.pop_front();
            }
            if (items.empty() || items.front().index >= index) break;
            m_done.wait(lock);
        }
        if (items.empty() || items.front().index != index) return false;
        m_done.wait(lock, [&] { return items.front().state != Item::Reading; });
        Item item = std::move(items.front());
        items.pop_front();
        lock.unlock();
        m_wake.notify_one();
        if (item.state != Item::Read || !item.usable) return false;
        FolderStamp now;
        if (!StampOf(fd, now) || !(now == item.stamp)) return false;
        std::swap(listing, item.listing);
        return true;
    }

    // Forgets what was asked about folder, whose descriptor or listing is about to change.
    void Forget(const Level* folder) {
        std::unique_lock<std::mutex> lock(m_mutex);
        DropLocked(lock, folder);
    }

private:
    struct Item {
        enum State { Waiting, Reading, Read };
        uint32_t index = 0;
        State state = Waiting;
        bool usable = false;
        FolderStamp stamp;
        FolderListing listing;
    };
    struct FolderAsk {
        const Level* folder = nullptr;
        uint64_t generation = 0;
        int fd = -1;
        const FolderListing* listing = nullptr;
        std::deque<Item> items;
    };

    std::list<FolderAsk>::iterator Find(const Level* folder) {
        return std::find_if(m_asks.begin(), m_asks.end(), [folder](const FolderAsk& ask) { return ask.folder == folder; });
    }

    // Drops what was asked about folder, once a read of its in progress is over.
    void DropLocked(std::unique_lock<std::mutex>& lock, const Level* folder) {
        m_done.wait(lock, [&] { return std::find(m_reading.begin(), m_reading.end(), folder) == m_reading.end(); });
        auto ask = Find(folder);
        if (ask != m_asks.end()) m_asks.erase(ask);
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(m_mutex);
        FolderListing listing;
        for (;;) {
            FolderAsk* ask = nullptr;
            Item* item = nullptr;
            m_wake.wait(lock, [&] {
                if (m_stop) return true;
                // the deepest folder first: the asks are kept in the order they were made
                for (auto at = m_asks.rbegin(); at != m_asks.rend() && item == nullptr; ++at) {
                    for (Item& i : at->items) {
                        if (i.state != Item::Waiting) continue;
                        ask = &*at;
                        item = &i;
                        break;
                    }
                }
                return item != nullptr;
            });
            if (m_stop) return;
            item->state = Item::Reading;
            m_reading.push_back(ask->folder);
            const uint32_t index = item->index;
            const int parent = ask->fd;
            const char* name = ask->listing->Name(index);
            lock.unlock();
            FolderStamp stamp;
            const bool usable = ReadOne(parent, name, stamp, listing);
            lock.lock();
            // The ask stays while its read is in progress; the item may have been taken.
            for (Item& i : ask->items) {
                if (i.index != index || i.state != Item::Reading) continue;
                i.state = Item::Read;
                i.usable = usable;
                i.stamp = stamp;
                std::swap(i.listing, listing);
                break;
            }
            m_reading.erase(std::find(m_reading.begin(), m_reading.end(), ask->folder));
            m_done.notify_all();
        }
    }

    // Reads the sub-folder name of parent as the walk would, for a folder that has not changed
    // lately: a change made in the same tick of the file system's clock as the read would not
    // show in the stamp, so a folder changed in the last seconds is left to the walk.
    static bool ReadOne(int parent, const char* name, FolderStamp& stamp, FolderListing& listing) {
        timespec now{};
        if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
        UniqueFd fd(::openat(parent, name, kFolderFlags | O_NOFOLLOW));
        if (!fd.Valid() || !StampOf(fd.Get(), stamp)) return false;
        if (stamp.changed.tv_sec >= now.tv_sec - 1 || stamp.modified.tv_sec >= now.tv_sec - 1) return false;
        try {
            return listing.Read(fd.Get());
        } catch (...) {
            return false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // for the helper: something asked, or the end
    std::condition_variable m_done;  // for the walk: a read is over
    std::list<FolderAsk> m_asks;     // shallowest first
    std::vector<const Level*> m_reading;  // the folders reads in progress are below
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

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
    if (Enter(fd.Release(), false) && Walk()) {
        m_ahead.reset();
        return true;
    }
    // The cause is written once every folder of the walk is closed: when descriptors ran out,
    // the log needs one of its own.
    m_ahead.reset();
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
        if (enter && !EnterFolder(level.fd.Get(), name, static_cast<uint32_t>(i))) return false;
    }
    return true;
}

// Opens the sub-folder name of the deepest level (its path in m_path) and makes it the deepest.
bool FileEnumerator::EnterFolder(int parentFd, const char* name, uint32_t index) {
    // O_NOFOLLOW: an entry swapped for a link since it was read is not entered either.
    const int fd = ::openat(parentFd, name, kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        if (PassOver(error)) {
            LogFailure("EnumFiles left out the content of", VorText::WideToUtf8(m_path), error);
            return true;
        }
        return Fail("EnumFiles could not open", m_path.size(), error);
    }
    m_path.push_back(L'/');
    Level& parent = *m_levels[m_active - 1];
    if (m_levels.size() == m_active) m_levels.push_back(std::make_unique<Level>());
    Level& level = *m_levels[m_active];
    const bool readAhead = m_ahead && m_ahead->Take(&parent, parent.generation, index, fd, level.listing);
    return Enter(fd, readAhead);
}

// Reads the folder fd (taken over) as a new deepest level, its path being m_path.
bool FileEnumerator::Enter(int fd, bool listed) {
    if (m_levels.size() == m_active) m_levels.push_back(std::make_unique<Level>());
    Level& level = *m_levels[m_active];
    level.fd.Reset(fd);
    level.next = 0;
    level.pathSize = m_path.size();
    ++level.generation;
    level.folders.clear();
    if (!listed && !level.listing.Read(fd)) {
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
    // Its sub-folders are entered when the walk may go below it.
    if (m_depth < 0 || static_cast<int32_t>(m_active - 1) < m_depth) {
        for (size_t i = 0; i < level.listing.Size(); ++i) {
            if (level.listing.KindOf(i) == FolderEntry::Kind::Folder) level.folders.push_back(static_cast<uint32_t>(i));
        }
    }
    if (m_active - m_firstOpen > kOpenLevels && !CloseShallowest()) return false;
    AskAhead();
    return true;
}

void FileEnumerator::AskAhead() {
    const Level& level = *m_levels[m_active - 1];
    // A folder without sub-folders still to come leaves the helper at the folder above.
    if (level.folders.empty() || level.folders.back() < level.next) return;
    // Reading ahead only saves time: a helper that cannot be had leaves the reading to the walk.
    try {
        if (!m_ahead) m_ahead = std::make_unique<ReadAhead>();
        m_ahead->Ask(&level, level.generation, level.fd.Get(), level.folders, level.next);
    } catch (...) {
    }
}

bool FileEnumerator::CloseShallowest() {
    Level& level = *m_levels[m_firstOpen];
    struct stat info;
    if (::fstat(level.fd.Get(), &info) != 0) return Fail("EnumFiles could not look at", level.pathSize, errno);
    level.device = info.st_dev;
    level.inode = info.st_ino;
    if (m_ahead) m_ahead->Forget(&level);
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
    if (m_ahead) m_ahead->Forget(&level);
    level.fd.Reset();
    --m_active;
    if (m_active > 0) AskAhead();
    return true;
}

void FileEnumerator::AppendName(const char* name, size_t size) {
    // Most names are plain ASCII, which widens byte by byte; the rest goes through the
    // lossless conversion.
    size_t i = 0;
    while (i < size && static_cast<unsigned char>(name[i]) < 0x80) ++i;
    if (i == size) {
        m_path.append(name, name + size);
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
