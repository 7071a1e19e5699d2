// The walk behind EnumFiles: depth first, the entries of each folder in byte order of their
// names, a folder reported before what lies below it. Links are reported as what they are and
// never entered; a sub-folder that cannot be opened is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "HvBaseCallbacks.h"

namespace HvBaseLib {

class FileEnumerator {
public:
    // pattern: shell wildcards matched against each entry's name, empty for every entry.
    // depth: how many levels below the folder are entered; negative for all of them.
    FileEnumerator(std::string pattern, int32_t depth, HvBase::FileCallback* callback)
        : m_pattern(std::move(pattern)), m_depth(depth), m_callback(callback) {}

    // False when the folder itself cannot be read.
    bool Run(const std::wstring& folder);

private:
    // False when the folder fd cannot be read; below it, such folders are passed over.
    bool Walk(int fd, const std::wstring& prefix, int32_t level);

    std::string m_pattern;
    int32_t m_depth;
    HvBase::FileCallback* m_callback;
};

}  // namespace HvBaseLib
