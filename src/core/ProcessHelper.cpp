/*
 * Holds one process object from constructor to destructor and passes the caller's callback to it.
 */
#include "ProcessHelper.h"

#include "ComponentObject.h"

namespace HvBase {

ProcessHelper::ProcessHelper() { Create(); }

ProcessHelper::~ProcessHelper() { ReleaseComponent(ComponentId::kProcess, m_pProcess); }

bool ProcessHelper::Create() {
    uint32_t word = 0;  // the library's extra word; never read back
    return CreateComponent(ComponentId::kProcess, m_pProcess, &word);
}

bool ProcessHelper::EnumProcess(IEnumProcessCallback* callback) {
    // The constructor ignores a failed creation, so it first shows here.
    if (m_pProcess == nullptr) return false;
    return m_pProcess->EnumProcess(callback);
}

}  // namespace HvBase
