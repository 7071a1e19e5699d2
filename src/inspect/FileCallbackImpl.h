// The callback of RVK_EnumFiles: it collects the entries and writes the file list JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HvBaseCallbacks.h"

// The entries reported, ordered byte by byte; a path reported again keeps its first flag.
// A listing may run to millions of entries, so the paths are packed one after the other in
// large blocks and ordered only once, at the end; the order in which the base library reports
// them is nearly the final one already, and the sort takes advantage of that.
class FileCallbackImpl : public HvBase::FileCallback {
public:
    FileCallbackImpl();
    ~FileCallbackImpl();
    FileCallbackImpl(const FileCallbackImpl&) = delete;
    FileCallbackImpl& operator=(const FileCallbackImpl&) = delete;

    uint32_t OnFile(const wchar_t* path, bool flag) noexcept override;
    // Puts the entries in order and answers the size of the file list JSON, to the byte.
    size_t JsonSize();
    // Writes the file list JSON, JsonSize() bytes, to out (no terminating zero).
    void WriteJson(char* out) const;
    // True when an entry could not be recorded for want of memory: the list is not whole.
    bool Failed() const;

    struct Entry {
        const char* path;
        uint32_t size;
        bool flag;
        bool plain;  // no byte to escape and no zero byte: written as it stands
    };
    class Paths;

private:
    // True when the entries had to be put in order in m_entries; false when the records are
    // in order and without repeats as they stand.
    bool Order();
    template <class Text>
    void Write(Text& text) const;

    std::unique_ptr<Paths> m_paths;  // the entries as reported
    std::vector<Entry> m_entries;    // ordered, when they did not arrive in order
    bool m_indexed = false;          // m_entries holds the order (Order's answer)
    size_t m_jsonSize = 0;           // of the paths as JSON strings, repeats included
    size_t m_files = 0;              // entries reported with flag false, repeats included
    size_t m_textSize = 0;           // JsonSize's answer
};
