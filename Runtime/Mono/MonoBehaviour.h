#pragma once
// MonoBehaviour (class 114): the component that carries a game script. It references its
// MonoScript asset, holds one reference to the script cache of its class and owns the
// managed instance of that class (the object's cached managed object).
//
// The behaviour reads its script's callbacks from the cache's method table by fixed index:
// it is awakened, enabled and started, registers with the update managers for the per-frame
// methods it has, receives the engine's messages and its rendering, GUI and audio callbacks,
// and runs its destruction callbacks. A managed call may destroy the behaviour; after each
// one it checks that it is still alive and stops the current operation when it is not.

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <memory>
#include <string>
#include <vector>

struct MonoScriptCache;
struct MessageData;
class AudioCustomFilter;
class RenderTexture;
struct AudioDSP;

// The per-behaviour state the IMGUI module keeps between OnGUI calls, created on the first:
// the behaviour's control-ID list.
struct MonoBehaviourGUIState
{
    ObjectGUIState objectGUIState;
};

class MonoBehaviour : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(MonoBehaviour, "MonoBehaviour", Behaviour, 114, false, true)
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void MainThreadCleanup() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    // Enabled on an active game object: hands over to Behaviour (which adds it to the
    // managers); otherwise Awake (and, for a scriptable instance, OnEnable) runs here.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Schedules Start, registers with the managers of the methods the script has, then
    // Awake once and OnEnable.
    void AddToManager() override;
    // Unlinks from every list, then OnDisable (after Awake) and cancels the pending Start.
    void RemoveFromManager() override;
    // Called by the three behaviour managers: Start first when it has not run, then the
    // script's method while the game object is active.
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    uint32_t CalculateSupportedMessages() override;
    // Stops the behaviour's coroutines, then leaves the managers.
    void Deactivate(Zelva::DeactivateOperation operation) override;
    // Marks the behaviour as being destroyed (a second call is reported and does nothing
    // more), then, once the script has awoken, runs its destruction callbacks.
    void WillDestroyComponent() override;
    bool IsDestroying() const { return m_IsDestroying; }

    // Awake: sets didAwake and calls it; a raised exception disables the behaviour.
    void CallAwake();
    // Main, then Start, once (each may be a coroutine).
    void CallStart();
    // The render manager's call for a behaviour with OnRenderObject.
    void RenderObject();
    // The IMGUI module's call for a behaviour with OnGUI; answers whether the event was used.
    virtual bool CallOnGUI(int layoutMode, int skinMode);
    // The camera's image filter: Start, then OnRenderImage(source, destination).
    static void RenderImageFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);
    // The DSP of the script's audio filter, made through the audio module when the script has
    // OnAudioFilterRead and its game object is active; null without the audio module.
    AudioDSP* GetOrCreateAudioCustomFilterDSP();
    AudioDSP* GetAudioCustomFilterDSP() const;

    // The script's instance method of that name (any parameters, bases included), or empty.
    ScriptingMethodMono FindMethod(const char* name) const;
    // Calls the method without arguments, logging an exception against the behaviour;
    // true when none was raised.
    bool CallMethod(const ScriptingMethodMono& method);
    // Calls a method-table entry when present and the game object exists and is active.
    void CallMethodIfActive(int index);
    // Calls the script's method of that name without parameters (static or instance, bases
    // included); answers whether it was found.
    bool CallMethodByName(const char* name);
    // Calls the method with an optional argument matched to its parameter (numbers are
    // converted); what cannot be matched goes through the managed InvokeMember. The
    // exception is returned, not logged.
    MonoObject* CallMethodWithArgument(const ScriptingMethodMono& method, MonoObject* argument,
                                       MonoObject** exception);
    // CallMethodWithArgument with the exception logged; an enumerator returned by a
    // coroutine method is started as a coroutine, which is returned.
    Coroutine* CallMethodOrStartCoroutine(const ScriptingMethodMono& method, MonoObject* argument);

    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool GetDidAwake() const { return m_DidAwake; }
    bool GetDidStart() const { return m_DidStart; }
    MonoBehaviourGUIState* GetGUIState() const { return m_GUIState.get(); }
    // The behaviour's control-ID list, made on first use.
    ObjectGUIState& GetObjectGUIState();
    BehaviourListNode& GetGUINode() { return m_GUINode; }
    BehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // The engine-message dispatch of class 114, registered for every message.
    static void HandleScriptMessage(void* receiver, int messageID, MessageData& data);
    static bool CanHandleScriptMessage(void* receiver, int messageID, MessageData& data);
    static void InitializeClass();
    static void CleanupClass();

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
    // Gives this behaviour the source's script (a clone's): its script asset when that
    // resolves, else its class; a new managed instance either way.
    void CopyScriptReference(const MonoBehaviour& source);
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
    // "The referenced script on this Behaviour is missing!" with the game object's name and the
    // script's class.
    std::string MissingScriptMessage() const;
    // The script's full class name for a report: the script asset when it is in the object
    // table (looked up under the object-creation lock) or is being read by the persistent
    // manager, else the class. Reports are made on the loading thread too, which must neither
    // read an object in nor enter one in the table that the main thread reads without a lock.
    std::string ReportedScriptClassName() const;
    // Unlinks a stopped coroutine, clears its behaviour and drops the reference of its wait
    // on another coroutine or an asynchronous operation.
    void CleanupStoppedCoroutine(Coroutine* coroutine);
    CoroutineList m_ActiveCoroutines;
    // --- end of coroutines ---

public:
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The script's serialized fields, after the native ones (only with a managed instance).
    template <class TransferFunction> void TransferScriptFields(TransferFunction& transfer);

private:
    void ReleaseScriptCache();
    bool HasMethod(int index) const { return m_Methods != nullptr && !m_Methods[index].IsEmpty(); }
    bool IsGameObjectActive() const;
    // The start call the delayed-call manager runs.
    static void DelayedStartCall(Object* object, void* userData);
    void UnlinkListNodes();

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodMono* m_Methods;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    std::unique_ptr<MonoBehaviourGUIState> m_GUIState;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_IsDestroying;
    AudioCustomFilter* m_AudioCustomFilter;
};

// The behaviours with OnRenderObject, in the order the render manager calls them.
List<Behaviour>& GetRenderObjectBehaviours();
// Calls RenderObject on each of them (the render manager's pass after the cameras).
void CallRenderObjectBehaviours();

// For numbers: the object when its managed type code is the requested one, else a new boxed
// Int32, Single or Double of the converted value (floating to integer toward zero); null
// for any other pair. Type codes: 8 Int32, 12 Single, 13 Double.
MonoObject* ConvertBoxedNumber(MonoObject* boxed, int targetTypeCode);

// The managed object of an instance ID for a transfer. Without the threaded-serialization
// flag it is the ordinary wrapper look-up. With it (a load on the loading thread) a loaded
// object's wrapper is made under the object-table lock, and an object not loaded yet is
// read from its file after the lock is given back; null for ID 0 or when it cannot load.
MonoObject* PPtrToScriptingObject(int32_t instanceID, uint32_t transferFlags);

// A managed object met by a transfer that reports the managed objects it walks over.
struct GeneralMonoObject
{
    MonoObject* instance;
    MonoClass* klass;
};

// The transfer object that hands every managed object it is told of to a callback.
class ReportScriptingObjectsTransfer
{
public:
    using Callback = void (*)(GeneralMonoObject* object);
    explicit ReportScriptingObjectsTransfer(Callback callback) : m_Callback(callback) {}
    void ReportScriptingObject(GeneralMonoObject* object)
    {
        if (m_Callback != nullptr)
            m_Callback(object);
    }

private:
    Callback m_Callback;
};

// A freshly created object: Reset, SmartReset, then awakened as created from code.
void ResetAndAwakeNewObject(Object& object);

// The value of the per-thread counter raised while a script constructor runs.
int GetMonoBehaviourInConstructor();

// The scripting bridge's answers to the loader, installed by InstallScriptingBridgeHooks:
// the full class name of a behaviour's script (false when the script is not found), the
// execution order of a behaviour's script (0 without one) and the binding of a produced
// behaviour to its script.
bool GetBehaviourScriptFullClassName(Object& behaviour, std::string& fullClassName);
int GetBehaviourScriptExecutionOrder(Object* behaviour);
void BindProducedScriptComponent(Object& behaviour, int32_t scriptInstanceID, Object* script);
// The unused-asset collection's notice to a script component it is about to destroy: a
// scriptable instance hears "OnDisable" (and "OnDisableINTERNAL" while alive), as it never
// leaves the update managers. Other objects are left alone.
void NotifyScriptComponentOfUnload(Object& behaviour);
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
        TransferScriptFields(transfer);
        return;
    }
    // A read (or a remapping that writes back) sets the script through SetScript, which
    // binds the cache and makes the managed instance.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", 1);
    SetScript(script);
    TransferScriptFields(transfer);
}
