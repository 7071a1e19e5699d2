#include "FileCallbackImpl.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "JsonText.h"
#include "StringConvertHelper.h"

namespace {

constexpr uint32_t kGoOn = 1;

// The paths are kept in blocks that double from the first size up to the last (a longer path
// gets a block of its own): a short list stays small, and the blocks of a long one are large
// enough that the allocator maps them apart and gives them back whole when they go.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLastBlock = size_t{64} << 20;
constexpr size_t kBlockAlignment = size_t{2} << 20;

// Large buffers are backed by huge pages where the system lets a process ask for them: a list
// of a million entries spends a good part of its time in page faults otherwise.
void AdviseHugePages(void* data, size_t size) {
#if defined(__linux__)
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

// The entries as records in large blocks, one after the other in the order reported: a header
// (the path's size, the flag and whether the path goes into the JSON as it stands) and the
// path's bytes, which the conversion object stores
// straight into place. No text of its own and no index per entry: a list that arrives in order
// is written from here as it stands.
class FileCallbackImpl::Paths final : public ExportBuffer::HvOutputData {
public:
    Paths() = default;
    ~Paths() {
        for (const Block& block : m_blocks) ::operator delete[](block.data, std::align_val_t{kBlockAlignment});
    }
    Paths(const Paths&) = delete;
    Paths& operator=(const Paths&) = delete;
    VOR_DESTRUCTOR_SLOT_IMPL(Paths)

    // Forgets what was stored since the last record, for the next conversion.
    void Start() { m_pending = 0; }
    // The base library's operations never throw: a path that finds no room is recorded as a
    // failure of the whole list (Failed), which then takes no more records.
    void SetData(const void* data, int32_t size) noexcept override {
        if (data == nullptr || size <= 0 || m_failed) return;
        const size_t count = static_cast<size_t>(size);
        if (!Room(kHeader + count)) return;
        std::memcpy(m_free + kHeader, data, count);
        m_pending = count;
    }
    void* GetData(uint32_t* size) noexcept override {
        if (size != nullptr) *size = static_cast<uint32_t>(m_pending);
        return m_pending > 0 ? m_free + kHeader : nullptr;
    }
    int32_t Check() noexcept override { return 1; }
    // True once a path or a record could not be stored: the list is not whole.
    bool Failed() const { return m_failed; }

    // The path stored since Start, as it stands.
    const char* Pending() const { return m_pending > 0 ? m_free + kHeader : ""; }
    size_t PendingSize() const { return m_pending; }
    // Makes what was stored since Start (nothing: the empty path) a record with flag; plain:
    // the path is written as it stands, between quotation marks.
    void Commit(bool flag, bool plain) noexcept {
        if (m_failed || !Room(kHeader + m_pending)) return;
        const uint32_t size = static_cast<uint32_t>(m_pending);
        std::memcpy(m_free, &size, sizeof size);
        m_free[sizeof size] = static_cast<char>((flag ? kFlag : 0) | (plain ? kPlain : 0));
        m_free += kHeader + m_pending;
        m_blocks.back().used = static_cast<size_t>(m_free - m_blocks.back().data);
        m_pending = 0;
        ++m_count;
    }
    size_t Count() const { return m_count; }

    // Calls visit(Entry) for every record, in the order they were made.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const Block& block : m_blocks) {
            for (const char* at = block.data; at < block.data + block.used;) {
                uint32_t size;
                std::memcpy(&size, at, sizeof size);
                const char bits = at[sizeof size];
                visit(Entry{at + kHeader, size, (bits & kFlag) != 0, (bits & kPlain) != 0});
                at += kHeader + size;
            }
        }
    }

private:
    static constexpr size_t kHeader = sizeof(uint32_t) + 1;
    static constexpr char kFlag = 1;
    static constexpr char kPlain = 2;

    struct Block {
        char* data;
        size_t used;
    };

    // Makes sure that count bytes from m_free lie in one block; what is pending moves along.
    // False, with the failure recorded, when there is no room to be had.
    bool Room(size_t count) noexcept {
        if (!m_blocks.empty() && count <= static_cast<size_t>(m_end - m_free)) return true;
        const size_t blockSize = std::max(count, m_nextBlock);
        char* block = nullptr;
        if (count <= UINT32_MAX) {
            try {
                m_blocks.reserve(m_blocks.size() + 1);
                block = static_cast<char*>(::operator new[](blockSize, std::align_val_t{kBlockAlignment}, std::nothrow));
            } catch (...) {
            }
        }
        if (block == nullptr) {
            m_failed = true;
            m_pending = 0;
            return false;
        }
        AdviseHugePages(block, blockSize);
        if (m_pending > 0) std::memcpy(block + kHeader, m_free + kHeader, m_pending);
        m_blocks.push_back({block, 0});
        m_nextBlock = std::min(m_nextBlock * 2, kLastBlock);
        m_free = block;
        m_end = block + blockSize;
        return true;
    }

    std::vector<Block> m_blocks;
    size_t m_nextBlock = kFirstBlock;
    char* m_free = nullptr;  // where the next record goes, in the newest block
    char* m_end = nullptr;
    size_t m_pending = 0;    // bytes stored since Start
    size_t m_count = 0;
    bool m_failed = false;   // a path or a record found no room
};

namespace {

// The order of two paths, byte by byte: negative, 0 or positive.
int Compare(const FileCallbackImpl::Entry& a, const FileCallbackImpl::Entry& b) {
    return std::string_view(a.path, a.size).compare(std::string_view(b.path, b.size));
}

}  // namespace

FileCallbackImpl::FileCallbackImpl() : m_paths(std::make_unique<Paths>()) {}

FileCallbackImpl::~FileCallbackImpl() = default;

uint32_t FileCallbackImpl::OnFile(const wchar_t* path, bool flag) noexcept {
    // A list that lost an entry for want of memory is no answer: the rest goes unrecorded.
    if (m_paths->Failed()) return kGoOn;
    // As ToString: what the object stored, the empty text when it failed or stored nothing.
    m_paths->Start();
    if (!ToString(path, *m_paths)) m_paths->Start();
    if (m_paths->Failed()) return kGoOn;
    // as written: a text counts up to its first zero byte
    const size_t textSize = ::strnlen(m_paths->Pending(), m_paths->PendingSize());
    const size_t jsonSize = JsonStringSize(m_paths->Pending(), textSize);
    m_paths->Commit(flag, textSize == m_paths->PendingSize() && jsonSize == textSize + 2);
    if (m_paths->Failed()) return kGoOn;
    m_jsonSize += jsonSize;
    if (!flag) ++m_files;
    return kGoOn;
}

bool FileCallbackImpl::Failed() const { return m_paths->Failed(); }

// Sorts the entries by path, stably (so that of equal paths the first reported comes first),
// by merging the ascending runs the entries arrive in: a walk that reports each folder in name
// order gives few runs, and a single one costs one pass. On real trees (/usr, a kernel source
// tree) this takes about a third less time than std::stable_sort does after the same check.
bool FileCallbackImpl::Order() {
    std::vector<size_t> runs{0};
    bool unique = true;
    Entry previous{nullptr, 0, false, false};
    size_t i = 0;
    m_paths->ForEach([&](const Entry& entry) {
        if (i > 0) {
            const int order = Compare(previous, entry);
            if (order > 0) runs.push_back(i);
            if (order == 0) unique = false;
        }
        previous = entry;
        ++i;
    });
    runs.push_back(i);
    // In order and without repeats: written from the records as they stand.
    if (runs.size() <= 2 && unique) return false;
    m_entries.reserve(i);
    m_paths->ForEach([this](const Entry& entry) { m_entries.push_back(entry); });
    if (runs.size() <= 2) return true;
    auto less = [](const Entry& a, const Entry& b) { return Compare(a, b) < 0; };
    std::vector<Entry> other(m_entries.size());
    std::vector<Entry>* from = &m_entries;
    std::vector<Entry>* to = &other;
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        size_t k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            std::merge(from->begin() + runs[k], from->begin() + runs[k + 1], from->begin() + runs[k + 1],
                       from->begin() + runs[k + 2], to->begin() + runs[k], less);
            merged.push_back(runs[k + 2]);
        }
        if (k + 1 < runs.size()) {
            std::copy(from->begin() + runs[k], from->begin() + runs[k + 1], to->begin() + runs[k]);
            merged.push_back(runs[k + 1]);
        }
        std::swap(from, to);
        runs.swap(merged);
    }
    if (from != &m_entries) m_entries.swap(other);
    return true;
}

namespace {

// The file list JSON is written by hand rather than through the RapidJSON writer that every
// other JSON text of the module goes through: for this text, millions of small objects of one
// fixed layout, it is about three times as fast, and it writes straight into the room sized
// beforehand instead of into a buffer that grows and is copied again. The unit test and the
// fuzz target hold it to the writer's output byte for byte.
//
// Where the JSON goes: counted, or written into room sized beforehand.
struct CountedText {
    size_t size = 0;
    void Append(const char*, size_t count) { size += count; }
    void Path(const FileCallbackImpl::Entry& entry) {
        // a text counts up to its first zero byte
        size += JsonStringSize(entry.path, ::strnlen(entry.path, entry.size));
    }
};

struct PlacedText {
    char* at;
    void Append(const char* text, size_t count) {
        std::memcpy(at, text, count);
        at += count;
    }
    // Most paths need no escape (as found when they were collected): those go across as they
    // stand, the rest through the writer's escaping.
    void Path(const FileCallbackImpl::Entry& entry) {
        if (entry.plain) {
            *at++ = '"';
            Append(entry.path, entry.size);
            *at++ = '"';
            return;
        }
        // a text counts up to its first zero byte
        const size_t count = ::strnlen(entry.path, entry.size);
        std::string escaped;
        escaped.reserve(JsonStringSize(entry.path, count));
        AppendJsonString(escaped, entry.path, count);
        Append(escaped.data(), escaped.size());
    }
};

// The layout of the writer (four blanks per level) around each entry's path and flag.
constexpr char kFirstOpening[] = "\n    {\n        \"path\": ";
constexpr char kNextOpening[] = ",\n    {\n        \"path\": ";
constexpr char kIsFile[] = ",\n        \"isfile\": true\n    }";
constexpr char kIsNoFile[] = ",\n        \"isfile\": false\n    }";

template <class Text>
void WriteEntry(Text& text, bool first, const FileCallbackImpl::Entry& entry) {
    if (first) {
        text.Append(kFirstOpening, sizeof kFirstOpening - 1);
    } else {
        text.Append(kNextOpening, sizeof kNextOpening - 1);
    }
    text.Path(entry);
    if (entry.flag) {
        text.Append(kIsNoFile, sizeof kIsNoFile - 1);
    } else {
        text.Append(kIsFile, sizeof kIsFile - 1);
    }
}

}  // namespace

template <class Text>
void FileCallbackImpl::Write(Text& text) const {
    text.Append("[", 1);
    bool first = true;
    if (m_indexed) {
        // Of equal paths only the first is written.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            if (i > 0 && Compare(m_entries[i - 1], entry) == 0) continue;
            WriteEntry(text, first, entry);
            first = false;
        }
    } else {
        m_paths->ForEach([&](const Entry& entry) {
            WriteEntry(text, first, entry);
            first = false;
        });
    }
    if (!first) text.Append("\n", 1);
    text.Append("]", 1);
}

size_t FileCallbackImpl::JsonSize() {
    m_indexed = Order();
    const size_t count = m_paths->Count();
    if (count == 0) return m_textSize = 2;
    bool repeats = false;
    for (size_t i = 1; m_indexed && i < m_entries.size() && !repeats; ++i) {
        repeats = Compare(m_entries[i - 1], m_entries[i]) == 0;
    }
    if (repeats) {
        CountedText counted;
        Write(counted);
        m_textSize = counted.size;
        return m_textSize;
    }
    // Every entry written: worked out from the sizes gathered on the way ("true" being a byte
    // shorter than "false").
    m_textSize = 3 + m_jsonSize + (sizeof kFirstOpening - 1) + (count - 1) * (sizeof kNextOpening - 1) +
           count * (sizeof kIsNoFile - 1) - m_files;
    return m_textSize;
}

void FileCallbackImpl::WriteJson(char* out) const {
    // Millions of entries make a text of many megabytes, written once, in place.
    AdviseHugePages(out, m_textSize);
    PlacedText placed{out};
    Write(placed);
    // The room was worked out beforehand: a text that does not fill it exactly is not handed on.
    if (placed.at != out + m_textSize) throw std::logic_error("file list JSON of another size than worked out");
}
