#include "Runtime/Mono/ScriptComponentBridge.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <string>

namespace
{
MonoClass* AsClass(void* scriptClass)
{
    return static_cast<MonoClass*>(scriptClass);
}

MonoScript* AsScript(Object* script)
{
    return dynamic_zelva_object_cast<MonoScript>(script);
}

MonoBehaviour* AsBehaviour(Zelva::Component& component)
{
    return dynamic_zelva_object_cast<MonoBehaviour>(&component);
}

MonoScript* FindScript(MonoClass* klass)
{
    MonoManager* manager = GetScriptingManager();
    return manager != nullptr && klass != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass)
                                                  : nullptr;
}

bool IsDerived(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr &&
           (klass == base || scripting_class_is_subclass_of(klass, base));
}

// The script of a class derived from the script component class: the registered one, else
// a new one made for the class; null for any other class.
MonoScript* EnsureScript(MonoClass* klass)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr || !IsDerived(klass, manager->GetCommonClasses().monoBehaviour))
        return nullptr;
    if (MonoScript* script = FindScript(klass))
        return script;
    return CreateMonoScriptForClass(klass);
}

// Invokes one of the engine assembly's attribute helpers with the class's type object.
MonoObject* InvokeAttributeHelper(const ScriptingMethodMono& method, MonoClass* klass)
{
    if (method.IsEmpty() || klass == nullptr)
        return nullptr;
    MonoObject* typeObject = scripting_class_get_object(klass);
    if (typeObject == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(typeObject);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    return exception == nullptr ? result : nullptr;
}

Object* BridgeFindScriptForClass(void* scriptClass)
{
    return FindScript(AsClass(scriptClass));
}

int BridgeScriptTypeCode(Object* script)
{
    MonoScript* asset = AsScript(script);
    return asset != nullptr ? asset->GetScriptType() : kScriptTypeClassNotDerivedFromMonoBehaviour;
}

bool BridgeIsEditorScript(Object* script)
{
    MonoScript* asset = AsScript(script);
    return asset != nullptr && asset->IsEditorScript();
}

// A script made at run time for a class has no name of its own: its class name stands in.
std::string BridgeScriptName(Object* script)
{
    MonoScript* asset = AsScript(script);
    if (asset == nullptr)
        return std::string();
    const char* name = asset->GetName();
    return name != nullptr && name[0] != '\0' ? std::string(name) : asset->GetScriptClassName();
}

const char* BridgeClassName(void* scriptClass)
{
    return scriptClass != nullptr ? scripting_class_get_name(AsClass(scriptClass)) : nullptr;
}

const char* BridgeClassNamespace(void* scriptClass)
{
    return scriptClass != nullptr ? scripting_class_get_namespace(AsClass(scriptClass)) : nullptr;
}

bool BridgeIsDerivedFrom(void* scriptClass, void* baseClass)
{
    return IsDerived(AsClass(scriptClass), AsClass(baseClass));
}

// Whether a class or one of its bases below the script component class carries a custom
// attribute: only then can it require components or allow just one of its kind.
bool MayCarryComponentRules(MonoClass* klass, MonoClass* scriptComponentClass)
{
    for (MonoClass* type = klass; type != nullptr && type != scriptComponentClass;
         type = scripting_class_get_parent(type))
        if (scripting_class_has_any_attribute(type))
            return true;
    return false;
}

// The script class's component rules: read through the attribute helpers the first time a
// class is asked about (each read runs managed code and makes garbage; the first one compiles
// the helpers and the reflection under them), then kept by the scripting manager. A class
// without any attribute in its chain has no rules, and the helpers are not asked. False
// without a manager or class.
bool ComponentRulesOf(MonoClass* klass, ScriptingManager::ScriptComponentRules& rules)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr || klass == nullptr)
        return false;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (manager->FindScriptComponentRules(klass, rules) &&
        rules.requiredHelper == common.getRequiredComponents.method &&
        rules.singleInclusionHelper == common.getParentTypeDisallowingMultipleInclusion.method)
        return true;
    rules = ScriptingManager::ScriptComponentRules();
    rules.requiredHelper = common.getRequiredComponents.method;
    rules.singleInclusionHelper = common.getParentTypeDisallowingMultipleInclusion.method;
    if (MayCarryComponentRules(klass, common.monoBehaviour))
    {
        GetRequiredComponents(klass, rules.required);
        rules.singleInclusionBase = GetParentTypeDisallowingMultipleInclusion(klass);
    }
    manager->StoreScriptComponentRules(klass, rules);
    return true;
}

void BridgeRequiredComponents(void* scriptClass, std::vector<void*>& types)
{
    ScriptingManager::ScriptComponentRules rules;
    types.clear();
    if (ComponentRulesOf(AsClass(scriptClass), rules))
        types.assign(rules.required.begin(), rules.required.end());
}

void* BridgeParentTypeDisallowingMultipleInclusion(void* scriptClass)
{
    ScriptingManager::ScriptComponentRules rules;
    return ComponentRulesOf(AsClass(scriptClass), rules) ? rules.singleInclusionBase : nullptr;
}

void* BridgeClassIDToScriptingClass(ClassIDType classID)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr || classID < 0 || classID >= manager->GetClassTableSize())
        return nullptr;
    return manager->ClassIDToScriptingClass(classID);
}

// A script class by name: the class of a registered script of that class name, else a
// class of the loaded assemblies (global namespace) derived from the script component
// class.
void* BridgeFindScriptClassByName(const char* name)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(std::string(name)))
        if (MonoClass* klass = script->GetClass())
            return klass;
    MonoClass* klass = manager->GetMonoClass(name, "");
    return IsDerived(klass, manager->GetCommonClasses().monoBehaviour) ? klass : nullptr;
}

void* BridgeComponentScriptClass(Zelva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour != nullptr ? behaviour->GetClass() : nullptr;
}

std::string BridgeComponentScriptClassName(Zelva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour != nullptr ? behaviour->GetScriptClassName() : std::string();
}

bool BridgeIsScriptComponentBeingDestroyed(Zelva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour != nullptr && behaviour->IsDestroying();
}

void BridgeBindScriptComponent(Zelva::Component& component, Object* script, void* scriptClass)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    if (behaviour == nullptr)
        return;
    if (MonoScript* asset = AsScript(script))
        behaviour->SetScript(PPtr<MonoScript>(asset));
    else
        behaviour->SetClass(AsClass(scriptClass));
}

Object* BridgeEnsureScriptForClass(void* scriptClass)
{
    return EnsureScript(AsClass(scriptClass));
}

// A scriptable object made from its class alone has no script asset to be read back into its
// clone: the clone takes the class (or the script) here, and the data copy fills its fields.
void BridgeInitializeCloneScript(Object& clone, Object& source)
{
    MonoBehaviour* copy = dynamic_zelva_object_cast<MonoBehaviour>(&clone);
    MonoBehaviour* original = dynamic_zelva_object_cast<MonoBehaviour>(&source);
    if (copy != nullptr && original != nullptr && original->GetClass() != nullptr)
        copy->CopyScriptReference(*original);
}

const ScriptComponentFunctions kBridgeFunctions = {
    &BridgeFindScriptForClass,
    &BridgeScriptTypeCode,
    &BridgeIsEditorScript,
    &BridgeScriptName,
    &BridgeClassName,
    &BridgeClassNamespace,
    &BridgeIsDerivedFrom,
    &BridgeRequiredComponents,
    &BridgeParentTypeDisallowingMultipleInclusion,
    &BridgeClassIDToScriptingClass,
    &BridgeFindScriptClassByName,
    &BridgeComponentScriptClass,
    &BridgeComponentScriptClassName,
    &BridgeIsScriptComponentBeingDestroyed,
    &BridgeBindScriptComponent,
    &BridgeEnsureScriptForClass,
    &BridgeInitializeCloneScript,
};

} // namespace

const ScriptComponentFunctions& GetScriptComponentBridgeFunctions()
{
    return kBridgeFunctions;
}

void InstallScriptComponentBridge()
{
    SetScriptComponentFunctions(&kBridgeFunctions);
}

void RemoveScriptComponentBridge()
{
    const ScriptComponentFunctions* previous = SetScriptComponentFunctions(nullptr);
    if (previous != &kBridgeFunctions)
        SetScriptComponentFunctions(previous);
}

void GetRequiredComponents(MonoClass* klass, std::vector<MonoClass*>& types)
{
    types.clear();
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return;
    MonoArray* array = reinterpret_cast<MonoArray*>(
        InvokeAttributeHelper(manager->GetCommonClasses().getRequiredComponents, klass));
    const uint32_t count = scripting_array_length_safe(array);
    types.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        types.push_back(scripting_class_from_systemtype(scripting_array_get_object(array, i)));
}

MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    return scripting_class_from_systemtype(
        InvokeAttributeHelper(manager->GetCommonClasses().getParentTypeDisallowingMultipleInclusion, klass));
}

MonoObject* AddComponentWithType(Zelva::GameObject& gameObject, MonoObject* type)
{
    MonoClass* klass = scripting_class_from_systemtype(type);
    if (klass == nullptr)
    {
        WarningString("AddComponent asking for invalid type");
        return nullptr;
    }
    MonoManager* manager = GetScriptingManager();
    MonoClass* scriptComponentClass =
        manager != nullptr ? manager->GetCommonClasses().monoBehaviour : nullptr;
    ClassIDType classID = kUndefinedClassID;
    void* scriptClass = nullptr;
    if (IsDerived(klass, scriptComponentClass))
    {
        // A script component needs a script; a class without a registered one gets a new one.
        EnsureScript(klass);
        classID = MonoBehaviour::GetClassIDStatic();
        scriptClass = klass;
    }
    else
    {
        const char* name = scripting_class_get_name(klass);
        classID = Object::StringToClassID(name != nullptr ? name : "");
        if (classID < 0)
        {
            WarningString(Format("AddComponent asking for \"%s\" which is not a Zelva engine type.",
                                 name != nullptr ? name : "")
                              .c_str());
            return nullptr;
        }
    }
    const int32_t gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Zelva::Component* component = AddComponent(gameObject, classID, scriptClass, &error);
    if (component != nullptr)
        return Scripting::ScriptingWrapperFor(component);
    // Script code run while adding may have destroyed the game object.
    const int32_t context = Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0;
    LogStringObject(error.c_str(), context);
    return nullptr;
}
