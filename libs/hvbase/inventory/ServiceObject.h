// "id.hv.service.info.001": the services of the host: systemd service units and SysV init scripts.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class ServiceObject final : public HvBase::IServiceObject {
public:
    // The folders are read below $HVBASE_SYSTEM_ROOT ("/" when unset), so that a tree of
    // another system (or a test's) can be looked at.
    static constexpr const char* kRootVariable = "HVBASE_SYSTEM_ROOT";

    bool Unused0() override { return false; }
    bool Unused1() override { return false; }
    bool Unused2() override { return false; }
    bool Unused3() override { return false; }
    // OnService(unit name, unit file, 1 when enabled else 0): the *.service units of
    // /etc/systemd/system, /run/systemd/system, /lib/systemd/system and /usr/lib/systemd/system
    // (a name in an earlier folder hides the same name in later ones; enabled when a *.wants or
    // *.requires folder of /etc/systemd/system links it), then the scripts of /etc/init.d
    // (enabled when an /etc/rc?.d/S<nn><name> link starts it).
    bool EnumService(HvBase::IEnumServiceCallback* callback) override;
};

}  // namespace HvBaseLib
