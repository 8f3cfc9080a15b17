#include "Runtime/Mono/ScriptApiCommon.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

const CommonScriptingClasses* GetScriptApiCommonClasses()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

MonoClass* GetScriptApiCommonClass(MonoClass* CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    return common != nullptr ? common->*member : nullptr;
}

MonoObject* ScriptWrapperOfInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceID) : nullptr;
}

int32_t ScriptLiveInstanceID(MonoObject* wrapper)
{
    const Object* object = ScriptingObjectOf<Object>(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}
