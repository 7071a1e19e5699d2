// "id.hv.env.str.001": turns a target text into the paths it names. Variables ($NAME, ${NAME},
// %NAME%) and a leading ~ come from the environment, then file-name patterns (*, ?, [...]) are
// matched against the file system, in sorted order. Nothing is ever handed to a shell: there is
// no command substitution, no arithmetic, no word splitting. A wildcard never matches "." or
// "..", so a pattern stays inside the folders it names; ".." written out is taken as written.
#pragma once

#include <string>

#include "HvBaseObjects.h"

namespace HvBaseLib {

class EnvStrObject final : public HvBase::IEnvStrObject {
public:
    bool Unused0() override { return false; }
    // Pushes every path of text into out; a text that matches nothing goes back as it stands
    // after the variables, as the one path. False for a null or empty text or a null list.
    // A text whose patterns would name more than kMaxPaths paths answers false, as a text that
    // cannot be expanded.
    bool Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) override;

    static constexpr size_t kMaxPaths = 100000;

    // The variable and ~ expansion alone, on UTF-8 bytes. A variable that is not set stays
    // as written, so that a mistyped name shows in the path instead of silently vanishing.
    static std::string ExpandVariables(const std::string& text);
};

}  // namespace HvBaseLib
