// Internal calls of ZelvaEngine.Cloud.Service.CloudService over a cloud service handler (the
// module registers them: CloudWebServicesModule.cpp).

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/CloudServiceHandler.h"
#include "Runtime/Network/CloudWebServicesManager.h"
#include "Runtime/Network/CloudWebServicesModule.h"

#include <string>

namespace
{
CloudServiceHandler* BoundHandler(MonoObject* self)
{
    return self != nullptr ? static_cast<CloudServiceHandler*>(GetNativePointerOfManaged(self)) : nullptr;
}

CloudServiceHandler& HandlerOf(MonoObject* self)
{
    CloudServiceHandler* handler = BoundHandler(self);
    if (handler == nullptr)
        Scripting::RaiseNullException("CloudServiceHandler has already been destroyed");
    return *handler;
}

// A string argument that must not be null. The checks run before any text is converted:
// a raised exception leaves the frame without running destructors.
void Require(MonoString* text, const char* message)
{
    if (text == nullptr)
        Scripting::RaiseNullException("%s", message);
}

std::string Text(MonoString* text)
{
    return ICallString{text}.AsUTF8();
}

void CloudService_InternalCreate(MonoObject* self, int32_t serviceType)
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    CloudServiceHandler* handler = manager != nullptr ? manager->GetOrCreateHandler(serviceType) : nullptr;
    if (handler == nullptr)
    {
        ZELVA_LOG_AT("Unable to initialize CloudServiceHandler", 17, 0);
        return;
    }
    handler->Retain();
    SetNativePointerOfManaged(self, handler);
}
void CloudService_InternalDestroy(MonoObject* self)
{
    CloudServiceHandler* handler = BoundHandler(self);
    if (handler == nullptr)
        return;
    SetNativePointerOfManaged(self, nullptr);
    handler->Release();
}
ManagedBool CloudService_Initialize(MonoObject* self, MonoString* projectId)
{
    Require(projectId, "ProjectId is null");
    CloudServiceHandler& handler = HandlerOf(self);
    return handler.Initialize(Text(projectId));
}
ManagedBool CloudService_StartEventHandler(MonoObject* self, MonoString* sessionInfo, int32_t eventsPerBlock,
                                           int32_t flushIntervalSeconds)
{
    Require(sessionInfo, "sessionInfo is null");
    CloudServiceHandler& handler = HandlerOf(self);
    return handler.StartEventHandler(Text(sessionInfo), eventsPerBlock, flushIntervalSeconds);
}
ManagedBool CloudService_PauseEventHandler(MonoObject* self, ManagedBool flushNow)
{
    return HandlerOf(self).PauseEventHandler(flushNow != 0);
}
ManagedBool CloudService_StopEventHandler(MonoObject* self)
{
    return HandlerOf(self).StopEventHandler();
}
ManagedBool CloudService_InternalStartEventDispatcher(MonoObject* self, MonoObject* config,
                                                      MonoArray* headers)
{
    if (config == nullptr)
        Scripting::RaiseNullException("serviceConfig is null");
    return HandlerOf(self).StartEventDispatcher(config, headers);
}
ManagedBool CloudService_PauseEventDispatcher(MonoObject* self)
{
    return HandlerOf(self).PauseEventDispatcher();
}
ManagedBool CloudService_StopEventDispatcher(MonoObject* self)
{
    return HandlerOf(self).StopEventDispatcher();
}
void CloudService_ResetNetworkRetryIndex(MonoObject* self)
{
    HandlerOf(self).ResetNetworkRetryIndex();
}
ManagedBool CloudService_QueueEvent(MonoObject* self, MonoString* eventData, int32_t flags)
{
    Require(eventData, "eventData is null");
    CloudServiceHandler& handler = HandlerOf(self);
    CloudEvent* event = CloudEvent::Create(Text(eventData), flags);
    if (event == nullptr)
        return 0;
    const bool queued = handler.QueueEvent(event);
    event->Release();
    return queued;
}
ManagedBool CloudService_InternalSaveFileFromServer(MonoObject* self, MonoString* fileName, MonoString* url,
                                                    MonoArray* headers, MonoObject* callbackObject,
                                                    MonoString* callbackMethod)
{
    Require(fileName, "fileName is null");
    Require(url, "url is null");
    CloudServiceHandler& handler = HandlerOf(self);
    return handler.SaveFileFromServer(Text(fileName), Text(url), headers, callbackObject,
                                      Text(callbackMethod));
}
ManagedBool CloudService_SaveFile(MonoObject* self, MonoString* fileName, MonoString* data)
{
    Require(fileName, "fileName is null");
    Require(data, "data is null");
    CloudServiceHandler& handler = HandlerOf(self);
    return handler.SaveFile(Text(fileName), Text(data));
}
MonoString* CloudService_RestoreFile(MonoObject* self, MonoString* fileName)
{
    Require(fileName, "fileName is null");
    CloudServiceHandler& handler = HandlerOf(self);
    std::string text;
    if (!handler.RestoreFile(Text(fileName), text))
        return nullptr;
    return scripting_string_new(text);
}
MonoString* CloudService_get_serviceFolderName(MonoObject* self)
{
    return scripting_string_new(HandlerOf(self).GetServiceFolder());
}

#define CLOUD_SERVICE(name) "ZelvaEngine.Cloud.Service.CloudService::" name
#define CLOUD_SERVICE_BINDINGS(X)                                                                            \
    X(CLOUD_SERVICE("InternalCreate"), CloudService_InternalCreate)                                          \
    X(CLOUD_SERVICE("InternalDestroy"), CloudService_InternalDestroy)                                        \
    X(CLOUD_SERVICE("Initialize"), CloudService_Initialize)                                                  \
    X(CLOUD_SERVICE("StartEventHandler"), CloudService_StartEventHandler)                                    \
    X(CLOUD_SERVICE("PauseEventHandler"), CloudService_PauseEventHandler)                                    \
    X(CLOUD_SERVICE("StopEventHandler"), CloudService_StopEventHandler)                                      \
    X(CLOUD_SERVICE("InternalStartEventDispatcher"), CloudService_InternalStartEventDispatcher)              \
    X(CLOUD_SERVICE("PauseEventDispatcher"), CloudService_PauseEventDispatcher)                              \
    X(CLOUD_SERVICE("StopEventDispatcher"), CloudService_StopEventDispatcher)                                \
    X(CLOUD_SERVICE("ResetNetworkRetryIndex"), CloudService_ResetNetworkRetryIndex)                          \
    X(CLOUD_SERVICE("QueueEvent"), CloudService_QueueEvent)                                                  \
    X(CLOUD_SERVICE("InternalSaveFileFromServer"), CloudService_InternalSaveFileFromServer)                  \
    X(CLOUD_SERVICE("SaveFile"), CloudService_SaveFile)                                                      \
    X(CLOUD_SERVICE("RestoreFile"), CloudService_RestoreFile)                                                \
    X(CLOUD_SERVICE("get_serviceFolderName"), CloudService_get_serviceFolderName)

ZELVA_DEFINE_BINDING_TABLE(kCloudServiceBindings, CLOUD_SERVICE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCloudServiceBindingTable, kCloudServiceBindings)
