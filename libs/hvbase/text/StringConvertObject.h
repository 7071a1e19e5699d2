// "id.hv.string.convert.001": text conversion between the module's wide text and the host's
// narrow forms. On POSIX both narrow forms are UTF-8, and bytes that are not valid UTF-8 map
// losslessly to U+DC80..U+DCFF and back, so that every file name survives a round trip.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class StringConvertObject final : public HvBase::IStringConvertObject {
public:
    bool WideToNarrow(const wchar_t* input, ExportBuffer::HvOutputData* out) override;
    bool NarrowToWide(const char* input, ExportBuffer::HvOutputData* out) override;
    bool Unused2() override { return false; }
    bool Unused3() override { return false; }
    bool ExternalToNarrow(const char* input, ExportBuffer::HvOutputData* out) override;
    bool NarrowToExternal(const char* input, ExportBuffer::HvOutputData* out) override;
};

}  // namespace HvBaseLib
