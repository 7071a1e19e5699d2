/*
 * Gives the context a pair of functions, one to create its engine registries and one to delete
 * them.
 */
#include "EngineRegistries.h"

namespace {

EngineRegistries* MakeEngineRegistries() { return new EngineRegistries(); }
void DeleteEngineRegistries(EngineRegistries* registries) { delete registries; }

}  // namespace

const CBaseApiContext::EngineRegistriesMaker kEngineRegistriesMaker = {MakeEngineRegistries, DeleteEngineRegistries};
