#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Loading/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
thread_local int t_MonoBehaviourInConstructor = 0;

void RegisterMonoBehaviourClass()
{
    MonoBehaviour::RegisterClass();
}

struct MonoBehaviourClassHooks
{
    MonoBehaviourClassHooks()
    {
        RegisterInitializeClassCallback(MonoBehaviour::GetClassIDStatic(), &RegisterMonoBehaviourClass,
                                        nullptr, nullptr, nullptr);
    }
} s_MonoBehaviourClassHooks;

// Invokes a method without arguments on the instance, logging an exception against the
// behaviour; answers whether it ran without one.
bool CallMethodOnInstance(MonoObject* instance, const ScriptingMethodMono& method, int32_t instanceID)
{
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = instanceID;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void LogWhilePlaying(const std::string& message, int32_t instanceID)
{
    if (IsWorldPlaying())
        DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeWarning, instanceID);
}
} // namespace

int GetMonoBehaviourInConstructor()
{
    return t_MonoBehaviourInConstructor;
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ScriptCache(nullptr), m_Methods(nullptr), m_DidAwake(false),
      m_DidStart(false), m_UseGUILayout(true), m_IsDestroying(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    ReleaseScriptCache();
}

void MonoBehaviour::ReleaseScriptCache()
{
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
    {
        MonoScriptCache* cache = m_ScriptCache;
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

void MonoBehaviour::MainThreadCleanup()
{
    ReleaseScriptCache();
    Behaviour::MainThreadCleanup();
}

const char* MonoBehaviour::GetName() const
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// The update lists are joined with the behaviour's per-frame calls; until then a behaviour
// is registered with no list.
void MonoBehaviour::AddToManager() {}

void MonoBehaviour::RemoveFromManager() {}

MonoClass* MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = m_Script)
        return script->GetScriptClassName();
    if (MonoClass* klass = GetClass())
        return scripting_class_get_name(klass);
    return std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = m_Script)
        return script->GetScriptFullClassName();
    if (MonoClass* klass = GetClass())
    {
        const std::string nameSpace = scripting_class_get_namespace(klass);
        const std::string name = scripting_class_get_name(klass);
        return nameSpace.empty() ? name : nameSpace + "." + name;
    }
    return std::string();
}

bool MonoBehaviour::IsUnsharedStateMachineAsset() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour &&
           !m_ScriptCache->isSharedBetweenAnimators && IsPersistent();
}

bool MonoBehaviour::ReceivesScriptableCallbacks() const
{
    if (m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour && !IsUnsharedStateMachineAsset())
        return true;
    const int type = GetScriptType();
    return type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived;
}

bool MonoBehaviour::IsAlive() const
{
    MonoObject* instance = GetCachedScriptingObject();
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

void MonoBehaviour::SetScriptAndClass(MonoClass* klass, MonoScript* script)
{
    m_Script = PPtr<MonoScript>(script);
    CreateManagedInstance(klass, nullptr, script);
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    if (script == m_Script)
    {
        if (GetClass() == nullptr)
            LogWhilePlaying("The referenced script on this Behaviour is missing!", GetInstanceID());
        return;
    }
    m_Script = script;
    MonoScript* asset = script;
    MonoClass* klass = asset != nullptr ? asset->GetClass() : nullptr;
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    CreateManagedInstance(klass, instance, asset);
    if (added)
        AddToManager();
}

void MonoBehaviour::SetClass(MonoClass* klass, MonoObject* instance)
{
    if (klass == nullptr)
    {
        if (GetClass() == nullptr)
            LogWhilePlaying("The referenced script on this Behaviour is missing!", GetInstanceID());
        return;
    }
    ScriptingManager* manager = GetScriptingManager();
    if (MonoScript* script =
            manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr)
    {
        SetScript(PPtr<MonoScript>(script), instance);
        return;
    }
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    CreateManagedInstance(klass, instance, m_Script);
    if (added)
        AddToManager();
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_IsDestroying)
    {
        DebugStringToFile("DestroyImmediate should not be called on the same game object when destroying a "
                          "MonoBehaviour",
                          0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || !m_DidAwake)
        return;
    // Scriptable instances never leave a manager, so their disable callbacks run here.
    const int type = GetScriptType();
    if (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived)
        for (const char* name : {"OnDisable", "OnDisableINTERNAL"})
        {
            if (!IsAlive())
                return;
            const ScriptingMethodMono method = scripting_class_find_method(
                GetClass(), name, kScriptingMethodInstanceOnly | kScriptingMethodNoParameters);
            if (!method.IsEmpty())
                CallMethodOnInstance(instance, method, GetInstanceID());
        }
    if (!IsAlive())
        return;
    const ScriptingMethodMono onDestroy = scripting_class_find_method(
        GetClass(), "OnDestroy", kScriptingMethodInstanceOnly | kScriptingMethodNoParameters);
    if (!onDestroy.IsEmpty())
        CallMethodOnInstance(instance, onDestroy, GetInstanceID());
}

void MonoBehaviour::CreateManagedInstance(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();

    MonoClass* resolved = script != nullptr ? script->GetClass() : klass;
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(resolved, script);
    cache->Retain();
    m_ScriptCache = cache;
    if (!IsValidScriptType(cache->scriptType))
    {
        LogWhilePlaying(FormatScriptTypeError(cache->scriptType, GetScriptFullClassName()), GetInstanceID());
        return;
    }
    m_Methods = cache->methods.empty() ? nullptr : cache->methods.data();
    if (instance != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    MonoObject* created = scripting_object_new(cache->klass);
    if (created == nullptr)
    {
        LogWhilePlaying("The script behaviour '" + GetScriptFullClassName() + "' could not be instantiated!",
                        GetInstanceID());
        return;
    }
    Scripting::ConnectScriptingWrapperToObject(created, this);
    const int previous = t_MonoBehaviourInConstructor;
    ++t_MonoBehaviourInConstructor;
    MonoObject* exception = nullptr;
    scripting_object_invoke_default_constructor(created, &exception);
    t_MonoBehaviourInConstructor = previous;
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID(), std::string());
}

void MonoBehaviour::ReleaseManagedInstance()
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

bool MonoBehaviour::CallOnDisableIfScriptable()
{
    MonoObject* instance = GetCachedScriptingObject();
    MonoScript* script = m_Script;
    if (instance == nullptr || script == nullptr)
        return true;
    if (!ReceivesScriptableCallbacks())
        return true;
    for (const char* name : {"OnDisable", "OnDisableINTERNAL"})
    {
        const ScriptingMethodMono method = scripting_class_find_method(
            GetClass(), name, kScriptingMethodInstanceOnly | kScriptingMethodNoParameters);
        if (!method.IsEmpty())
            CallMethodOnInstance(instance, method, GetInstanceID());
        if (!IsAlive())
            return false;
    }
    return true;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// Services for the loader

bool GetBehaviourScriptFullClassName(Object& behaviour, std::string& fullClassName)
{
    MonoBehaviour* component = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour);
    if (component == nullptr)
        return false;
    Object* object =
        InstanceIDToObjectPartiallyLoadedThreadSafe(component->GetScript().GetInstanceID(), true);
    MonoScript* script = dynamic_zelva_object_cast<MonoScript>(object);
    if (script == nullptr)
        return false;
    fullClassName = script->GetScriptFullClassName();
    return true;
}

int GetBehaviourScriptExecutionOrder(Object* behaviour)
{
    MonoBehaviour* component = dynamic_zelva_object_cast<MonoBehaviour>(behaviour);
    if (component == nullptr)
        return 0;
    MonoScript* script = component->GetScript();
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

void BindProducedScriptComponent(Object& behaviour, int32_t scriptInstanceID, Object* script)
{
    MonoBehaviour* component = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour);
    if (component == nullptr)
        return;
    MonoScript* asset = dynamic_zelva_object_cast<MonoScript>(script);
    component->SetScriptAndClass(asset != nullptr ? asset->GetClass() : nullptr, asset);
    component->SetScriptReference(scriptInstanceID);
}

namespace
{
// The loading thread works in the main thread's domain: attached at its start, detached at
// its exit.
void* CapturePreloadDomain()
{
    return scripting_domain_get();
}

void AttachPreloadThread(void* domain)
{
    scripting_thread_attach(static_cast<MonoDomain*>(domain));
}

void DetachPreloadThread()
{
    if (MonoThread* thread = scripting_thread_current())
        scripting_thread_detach(thread);
}
} // namespace

void InstallScriptingBridgeHooks()
{
    PreloadManager::ScriptingThreadHooks threadHooks;
    threadHooks.captureDomain = &CapturePreloadDomain;
    threadHooks.attachThread = &AttachPreloadThread;
    threadHooks.detachThread = &DetachPreloadThread;
    PreloadManager::SetScriptingThreadHooks(threadHooks);
    SetSerializedFileScriptNameHook(&GetBehaviourScriptFullClassName);
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&GetBehaviourScriptExecutionOrder);
    SetPersistentManagerScriptBindingHook(&BindProducedScriptComponent);
}

void RemoveScriptingBridgeHooks()
{
    PreloadManager::SetScriptingThreadHooks(PreloadManager::ScriptingThreadHooks());
    SetSerializedFileScriptNameHook(nullptr);
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
    SetPersistentManagerScriptBindingHook(nullptr);
}

MonoObject* ScriptingWrapperForInstanceIDThreaded(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Only inside a read the manager runs on this thread may an object be preallocated;
    // elsewhere the ID resolves as usual.
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr && PersistentManager::IsReadingOnThisThread())
        return Scripting::ScriptingWrapperFor(manager->PreallocateObjectThreaded(instanceID));
    return Scripting::ScriptingWrapperForInstanceID(instanceID);
}
