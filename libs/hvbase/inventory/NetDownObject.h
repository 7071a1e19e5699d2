// "id.hv.net.down.002" and "id.hv.net.down.004": the network companions that the module
// creates beside the connection objects. Of "002" it calls nothing, of "004" only Call1.
// Nothing is done yet: every operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class NetDownObject final : public HvBase::INetDownObject {
public:
    bool Unused0() override { return false; }
    bool Call1(int32_t a) override;
};

}  // namespace HvBaseLib
