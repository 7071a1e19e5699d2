// The component ids this library answers, each with the factory of its object.
#include <cstring>

#include "CalcObject.h"
#include "ComponentRegistry.h"
#include "DirectoryObject.h"
#include "EnvStrObject.h"
#include "FileObject.h"
#include "LogObject.h"
#include "NetDownObject.h"
#include "NetInfoObject.h"
#include "ProcessObject.h"
#include "RWLockObject.h"
#include "ServiceObject.h"
#include "StringConvertObject.h"
#include "UserObject.h"
#include "WebServiceObject.h"

namespace HvBaseLib {

namespace {

using namespace HvBase;

const ComponentEntry kComponents[] = {
    {ComponentId::kFile, Make<IFileObject, FileObject>},
    {ComponentId::kDirectory, Make<IDirectoryObject, DirectoryObject>},
    {ComponentId::kLog, Make<ILogObject, LogObject>},
    {ComponentId::kService, Make<IServiceObject, ServiceObject>},
    {ComponentId::kProcess, Make<IProcessObject, ProcessObject>},
    {ComponentId::kNetInfo1, Make<INetObject, NetInfoObject>},
    {ComponentId::kNetDown2, Make<INetDownObject, NetDownObject>},
    {ComponentId::kNetInfo3, Make<INetObject, NetInfoObject>},
    {ComponentId::kNetDown4, Make<INetDownObject, NetDownObject>},
    {ComponentId::kUser, Make<IUserObject, UserObject>},
    {ComponentId::kWebService, Make<IWebServiceObject, WebServiceObject>},
    {ComponentId::kStringConvert, Make<IStringConvertObject, StringConvertObject>},
    {ComponentId::kRWLock, Make<ILockObject, RWLockObject>},
    {ComponentId::kCalc, Make<ICalcObject, CalcObject>},
    {ComponentId::kEnvStr, Make<IEnvStrObject, EnvStrObject>},
};

}  // namespace

const ComponentEntry* FindComponent(const char* id) {
    for (const ComponentEntry& entry : kComponents) {
        if (entry.id != nullptr && std::strcmp(entry.id, id) == 0) return &entry;
    }
    return nullptr;
}

}  // namespace HvBaseLib
