#pragma once
// MonoBehaviour (class 114): the component that carries a game script. It references its
// MonoScript asset, holds one reference to the script cache of its class and owns the
// managed instance of that class (the object's cached managed object).
//
// This is the part of the class that loading and the script domain's reload use: the
// script reference and name, the script cache, creating and releasing the managed
// instance, and the serialized record up to the script's own fields. The per-frame calls,
// messages and the update-manager lists come with the behaviour's life cycle.

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

#include <string>

struct MonoScriptCache;

class MonoBehaviour : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(MonoBehaviour, "MonoBehaviour", Behaviour, 114, false, true)
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void MainThreadCleanup() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Marks the behaviour as being destroyed (a second call is reported and does nothing
    // more), then, once the script has awoken, runs its destruction callbacks.
    void WillDestroyComponent() override;
    bool IsDestroying() const { return m_IsDestroying; }

    // Sets the script reference and makes the managed instance of the class (the script's
    // class when a script is given, else the class) with its cache. The loader calls it right
    // after producing the behaviour, so that the read that follows (which finds the same
    // script) fills the instance.
    void SetScriptAndClass(MonoClass* klass, MonoScript* script);
    // Sets the script and (re)creates the managed instance, or connects the given one.
    void SetScript(const PPtr<MonoScript>& script, MonoObject* instance = nullptr);
    // Starts from a managed class: with a registered script of the class, as SetScript with
    // it; otherwise the managed instance of the class is made and the script reference
    // stays as it is. A null class is reported as a missing script while playing.
    void SetClass(MonoClass* klass, MonoObject* instance = nullptr);
    // Takes the class's cache and makes (or connects) the managed instance.
    void CreateManagedInstance(MonoClass* klass, MonoObject* instance, MonoScript* script);
    // Detaches the managed instance, releases the cache and clears the method table.
    void ReleaseManagedInstance();
    // For a scriptable instance: "OnDisable", then, while alive, "OnDisableINTERNAL".
    // Answers whether the behaviour is still alive (true without an instance or script).
    bool CallOnDisableIfScriptable();

    PPtr<MonoScript> GetScript() const { return m_Script; }
    void SetScriptReference(int32_t instanceID) { m_Script.SetInstanceID(instanceID); }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const ScriptingMethodMono* GetMethodTable() const { return m_Methods; }
    MonoClass* GetClass() const;
    int GetScriptType() const;
    MonoObject* GetInstance() const { return GetCachedScriptingObject(); }
    bool HasManagedInstance() const { return GetCachedScriptingObject() != nullptr; }
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;
    bool IsUnsharedStateMachineAsset() const;
    bool ReceivesScriptableCallbacks() const;
    // The wrapper of the managed instance still points at a native object.
    bool IsAlive() const;

    // --- Coroutines (MonoBehaviourCoroutines.cpp) ---
    // Creates a coroutine on the enumerator and runs its first step; returns it while it is
    // still running, else null. `method` is the creating method (empty for none).
    Coroutine* CreateCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method);
    // CreateCoroutine on `result` when the method is declared to return an IEnumerator.
    Coroutine* StartCoroutineIfEnumerator(const ScriptingMethodMono& method, MonoObject* result);
    // The script API's StartCoroutine of an enumerator / of a method name; a managed
    // "Coroutine" object or null.
    MonoObject* StartCoroutineManaged(MonoObject* enumerator);
    Coroutine* StartCoroutineByName(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineByNameManaged(const char* name, MonoObject* argument);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(MonoObject* enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    CoroutineList& GetActiveCoroutines() { return m_ActiveCoroutines; }

private:
    // Unlinks a stopped coroutine, clears its behaviour and drops the reference of its wait
    // on another coroutine or an asynchronous operation.
    void CleanupStoppedCoroutine(Coroutine* coroutine);
    CoroutineList m_ActiveCoroutines;
    // --- end of coroutines ---

public:
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void ReleaseScriptCache();

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodMono* m_Methods;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_IsDestroying;
};

// The value of the per-thread counter raised while a script constructor runs.
int GetMonoBehaviourInConstructor();

// The scripting bridge's answers to the loader, installed by InstallScriptingBridgeHooks:
// the full class name of a behaviour's script (false when the script is not found), the
// execution order of a behaviour's script (0 without one) and the binding of a produced
// behaviour to its script.
bool GetBehaviourScriptFullClassName(Object& behaviour, std::string& fullClassName);
int GetBehaviourScriptExecutionOrder(Object* behaviour);
void BindProducedScriptComponent(Object& behaviour, int32_t scriptInstanceID, Object* script);
// Installs them into Serialization, with the loading thread's attach and detach of the
// preload manager; the scripting runtime's start-up calls it.
void InstallScriptingBridgeHooks();
void RemoveScriptingBridgeHooks();

// The managed wrapper of an instance ID. During a threaded read an object that is not
// integrated yet is found (or preallocated) through the persistent manager.
MonoObject* ScriptingWrapperForInstanceIDThreaded(int32_t instanceID);

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsReading() && !transfer.IsReadingPPtr())
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        return;
    }
    // A read (or a remapping that writes back) sets the script through SetScript, which
    // binds the cache and makes the managed instance.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", 1);
    SetScript(script);
}
