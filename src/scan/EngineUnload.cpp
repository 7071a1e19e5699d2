/*
 * Remembers one local registry holder and one cloud registry in atomic slots and sets one hook for
 * both, so either arrangement alone is enough to get the hook called. The hook empties each slot
 * as it reads it, so a second run finds null and releases nothing.
 */
#include "EngineUnload.h"

#include <atomic>

#include "CBaseApiContext.h"
#include "CloudScanHelper.h"
#include "EngineRegistries.h"
#include "HvBaseLoader.h"
#include "PyrEngineGuard.h"

namespace {

std::atomic<CBaseApiContext*> g_localRegistry{nullptr};
std::atomic<CloudScanHelper*> g_cloudRegistry{nullptr};

void ReleaseRegisteredEngines() {
    if (CBaseApiContext* context = g_localRegistry.exchange(nullptr)) {
        PyrEngineGuard guard(context, HvBase::LockMode::Exclusive);
        context->GetEngineRegistries()->local.RemoveAll();
    }
    if (CloudScanHelper* helper = g_cloudRegistry.exchange(nullptr)) helper->ReleaseAllCloudEngines();
}

}  // namespace

void ArrangeEngineReleaseAtUnload(CBaseApiContext* localRegistryHolder) {
    g_localRegistry = localRegistryHolder;
    HvBaseLoader::Instance().SetUnloadHook(&ReleaseRegisteredEngines);
}

void ArrangeEngineReleaseAtUnload(CloudScanHelper* cloudRegistry) {
    g_cloudRegistry = cloudRegistry;
    HvBaseLoader::Instance().SetUnloadHook(&ReleaseRegisteredEngines);
}

void ForgetEngineReleaseAtUnload(CloudScanHelper* cloudRegistry) {
    CloudScanHelper* expected = cloudRegistry;
    // Clears the slot only while it still holds this registry; another one arranged since then
    // stays.
    g_cloudRegistry.compare_exchange_strong(expected, nullptr);
}
