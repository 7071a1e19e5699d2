#include "EngineUnload.h"

#include "CBaseApiContext.h"
#include "HvBaseLoader.h"
#include "PyrEngineGuard.h"

namespace {

void ReleaseRegisteredEngines() {
    // An engine was registered, so the context exists: this only looks it up.
    CBaseApiContext* context = CBaseApiContext::GetInstance();
    {
        PyrEngineGuard guard(context, false);
        context->RemoveAllPyrEngines();
    }
    context->GetCloudScanHelper().ReleaseAllCloudEngines();
}

}  // namespace

void ReleaseEnginesAtUnload() { HvBaseLoader::Instance().SetUnloadHook(&ReleaseRegisteredEngines); }
