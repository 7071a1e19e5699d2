// "id.hv.env.str.001": turns a target text into the path it names. Variables ($NAME, ${NAME},
// %NAME%) come from the environment; a variable that is not set stays as written. Nothing is
// ever handed to a shell: no command substitution, no patterns, no word splitting.
#pragma once

#include <string>

#include "HvBaseObjects.h"

namespace HvBaseLib {

class EnvStrObject final : public HvBase::IEnvStrObject {
public:
    bool Unused0() override { return false; }
    // Pushes the one path of text into out. False for a null or empty text or a null list.
    bool Expand(const wchar_t* text, ExportBuffer::HvOutputVec<wchar_t>* out) override;

    // The variable expansion alone, on UTF-8 bytes.
    static std::string ExpandVariables(const std::string& text);
};

}  // namespace HvBaseLib
