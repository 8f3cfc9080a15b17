/*
 * Connects a native component to an instance of its script class and turns engine events into
 * calls of the script's methods. CreateManagedInstance takes a reference on the class's script
 * cache and points m_Methods at its method table; the load, enable, update, GUI and message entry
 * points then pick a method from that table by index and invoke it. A script call may destroy the
 * component, so code that goes on after one holds the managed object in a local and asks
 * InstanceAlive before touching a member. Start has several possible triggers, and m_DidStart lets
 * the first of them win. The functions at the end serve the loader, which works on its own thread
 * and reaches this code through installed hooks.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/IPhysics2D.h"
#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
// Depth of script constructors that CreateManagedInstance is running on this thread. It is per
// thread because instances are also built on the loading thread, whose constructors must not make
// the main thread look as if it were inside one.
thread_local int t_MonoBehaviourInConstructor = 0;
// Set while a loaded script component is bound to its script as it is produced, before its
// read: a missing script is reported by that read, which knows the component's game object,
// so that each such component is reported once and by name.
thread_local bool t_BindingProducedComponent = false;

void RegisterMonoBehaviourClass()
{
    MonoBehaviour::RegisterClass();
}

// The constructor of the one static instance hands over the class's callbacks during static
// initialisation, before main, so it must not depend on other static objects having been
// constructed.
struct MonoBehaviourClassHooks
{
    MonoBehaviourClassHooks()
    {
        RegisterInitializeClassCallback(MonoBehaviour::GetClassIDStatic(), &RegisterMonoBehaviourClass,
                                        &MonoBehaviour::InitializeClass, nullptr,
                                        &MonoBehaviour::CleanupClass);
    }
} s_MonoBehaviourClassHooks;

MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// Managed type codes of method parameters.
enum
{
    // These are Mono's own element type codes, so they can be compared directly with what
    // scripting_type_get_type returns. CallMethodWithArgument relies on their order: the range
    // from boolean (2) to double (13) covers the primitive types.
    kTypeCodeBoolean = 2,
    kTypeCodeInt32 = 8,
    kTypeCodeDouble = 13,
    kTypeCodeSingle = 12,
    kTypeCodeString = 14,
    kTypeCodeValueType = 17,
    kTypeCodeClass = 18,
    kTypeCodeObject = 28
};

// A managed call may destroy the behaviour; the wrapper held across the call tells whether
// its native object still exists without touching the behaviour.
bool InstanceAlive(MonoObject* instance)
{
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

// Invokes a method without arguments on the instance, logging an exception against the
// behaviour; answers whether it ran without one.
// (The per-frame calls come here, so it invokes directly instead of building an invocation
// with its argument slots.)
bool CallMethodOnInstance(MonoObject* instance, const ScriptingMethodMono& method, int32_t instanceID)
{
    MonoObject* exception = nullptr;
    scripting_method_invoke(method.method, instance, nullptr, &exception);
    if (exception == nullptr)
        return true;
    // The ID was passed in by value, so the exception can be logged even when the call destroyed
    // the behaviour.
    Scripting::LogException(exception, instanceID, "");
    return false;
}

// Compares the declared return type with IEnumerator itself, not the object that comes back. A
// method declared to return object, or a class that implements IEnumerator, is therefore not taken
// for a coroutine.
bool ReturnsEnumerator(const ScriptingMethodMono& method)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoType* type = scripting_method_get_return_type(method.method);
    return manager != nullptr && type != nullptr && manager->GetCommonClasses().iEnumerator != nullptr &&
           scripting_class_from_type(type) == manager->GetCommonClasses().iEnumerator;
}

// Null until GetRenderObjectBehaviours is first asked for it, so CallRenderObjectBehaviours has to
// test it; CleanupClass frees it.
List<Behaviour>* s_RenderObjectBehaviours = nullptr;

// Animation curves drive "m_Enabled" of a script behaviour through this binding.
class MonoBehaviourEnabledBinding : public IAnimationBinding
{
public:
    bool RecognizesAttribute(const char* attribute) const override
    {
        return attribute != nullptr && std::string(attribute) == "m_Enabled";
    }
    float GetFloatValue(Object& target) const override
    {
        return static_cast<MonoBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
    }
    void SetFloatValue(Object& target, float value) const override
    {
        // A curve delivers floats, so values within 0.001 of zero count as off and all others as
        // on: 0.0005 disables, while 0.5 and -1 both enable.
        static_cast<MonoBehaviour&>(target).SetEnabled(value > 0.001f || value < -0.001f);
    }
    int GetValueType() const override { return kMessageParamBool; }

    // Float curves named "m_Enabled" (attribute 0) drive the flag of the script component.
    bool GenerateBinding(const char* attribute, bool referenceCurve, GenericBinding& out) const override
    {
        // The flag is animated as a number, so a curve that yields object references is refused
        // even when its name matches.
        if (referenceCurve || !RecognizesAttribute(attribute))
            return false;
        out.attribute = 0;
        return true;
    }
    int BindValue(Object& target, const GenericBinding&, AnimationBoundCurve& bound) const override
    {
        // This check is what makes the unchecked static_cast in GetFloatValue and SetFloatValue
        // valid for a bound curve. An object of another class gives -1 and leaves `bound`
        // untouched.
        if (dynamic_zelva_object_cast<MonoBehaviour>(&target) == nullptr)
            return -1;
        bound.target = &target;
        bound.binding = this;
        return kMessageParamBool;
    }
    float GetBoundFloatValue(const AnimationBoundCurve& bound) const override
    {
        return bound.target != nullptr ? GetFloatValue(*bound.target) : 0.0f;
    }
    void SetBoundFloatValue(const AnimationBoundCurve& bound, float value) const override
    {
        if (bound.target != nullptr)
            SetFloatValue(*bound.target, value);
    }
};
// Created in InitializeClass, and only when there is an animation module to register it with;
// owned here and freed in CleanupClass.
MonoBehaviourEnabledBinding* s_EnabledBinding = nullptr;

// Says nothing unless the world is playing, so binding a component to a broken script outside play
// raises no warning.
void LogWhilePlaying(const std::string& message, int32_t instanceID)
{
    if (IsWorldPlaying())
        WarningStringObject(message.c_str(), instanceID);
}
} // namespace

// The missing-script report: its fixed words, which logs are searched for, then which object and
// which script class, so that a scene with several such components says which ones they are.
std::string MonoBehaviour::MissingScriptMessage() const
{
    // For an object named Door whose script cannot be named, the end of the message reads: (game
    // object "Door", script class unknown). A behaviour without a game object gives the word none,
    // without quotes.
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    const std::string className = ReportedScriptClassName();
    return std::string("The referenced script on this Behaviour is missing! (game object ") +
           (gameObject != nullptr ? "\"" + std::string(gameObject->GetName()) + "\"" : std::string("none")) +
           ", script class " + (className.empty() ? std::string("unknown") : "\"" + className + "\"") + ")";
}

int GetMonoBehaviourInConstructor()
{
    return t_MonoBehaviourInConstructor;
}

List<Behaviour>& GetRenderObjectBehaviours()
{
    if (s_RenderObjectBehaviours == nullptr)
        s_RenderObjectBehaviours = new (kMemManager, false, 16, __FILE__, __LINE__) List<Behaviour>();
    return *s_RenderObjectBehaviours;
}

void CallRenderObjectBehaviours()
{
    if (s_RenderObjectBehaviours == nullptr)
        return;
    // Each node is moved to the end before its call, so a behaviour that leaves or joins the
    // list from its callback neither stops the pass nor runs twice.
    List<Behaviour> running;
    // Takes every node out of the shared list first. A behaviour that joins during the pass lands
    // in the shared list and is first called in the next pass, and the loop ends because `running`
    // loses a node on each turn.
    running.append(*s_RenderObjectBehaviours);
    while (!running.empty())
    {
        BehaviourListNode* node = running.front();
        // The node goes back before the call because it is a member of the behaviour: after the
        // callback it may have been destroyed along with it.
        s_RenderObjectBehaviours->push_back(*node);
        static_cast<MonoBehaviour*>(node->GetData())->RenderObject();
    }
}

void MonoBehaviour::InitializeClass()
{
    // Both functions receive the component as an untyped receiver and cast it back to
    // MonoBehaviour, so they may be registered for this class's ID only.
    Zelva::GameObject::RegisterAllMessagesHandler(GetClassIDStatic(), &HandleScriptMessage,
                                                  &CanHandleScriptMessage);
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    if (IAnimation* animation = GetIAnimation())
    {
        s_EnabledBinding = new (kMemAnimation, false, 16, __FILE__, __LINE__) MonoBehaviourEnabledBinding();
        animation->RegisterCustomBindingHandler(GetClassIDStatic(), 24, s_EnabledBinding);
    }
}

void MonoBehaviour::CleanupClass()
{
    // The pointers are cleared after the deletes so that a later InitializeClass or
    // GetRenderObjectBehaviours starts from nothing instead of using freed memory.
    delete_internal(s_EnabledBinding, kMemAnimation);
    s_EnabledBinding = nullptr;
    delete_internal(s_RenderObjectBehaviours, kMemManager);
    s_RenderObjectBehaviours = nullptr;
}

// A new behaviour has no script: m_ScriptCache and m_Methods stay null until CreateManagedInstance
// sets them. Each list node carries this object as its data, which is what the list passes cast
// back to a behaviour.
MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ScriptCache(nullptr), m_Methods(nullptr), m_UpdateNode(this),
      m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this),
      m_DidAwake(false), m_DidStart(false), m_UseGUILayout(true), m_IsDestroying(false),
      m_AudioCustomFilter(nullptr)
{
}

// The nodes must leave their lists before the memory goes, or a manager would walk into a freed
// behaviour. After MainThreadCleanup the cache pointer is already null, so the reference is not
// given back twice.
MonoBehaviour::~MonoBehaviour()
{
    UnlinkListNodes();
    ReleaseScriptCache();
}

void MonoBehaviour::UnlinkListNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

// m_Methods points into the cache's own vector, so it is cleared before the reference is given up,
// which may be the last one. The member is also cleared before Release, which makes a second call
// do nothing.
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

// Gives up what the behaviour shares with other systems: its places in the lists, its audio filter
// and its script cache. The filter was made by the audio module and has to be deleted by it. The
// base class cleans up last.
void MonoBehaviour::MainThreadCleanup()
{
    UnlinkListNodes();
    if (m_AudioCustomFilter != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->DeleteAudioCustomFilter(m_AudioCustomFilter);
        m_AudioCustomFilter = nullptr;
    }
    ReleaseScriptCache();
    Behaviour::MainThreadCleanup();
}

// A behaviour on a game object answers with that object's name; m_Name is used only without one,
// as for a scriptable object.
const char* MonoBehaviour::GetName() const
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

// On a game object this renames the object itself, so its other components report the new name
// too. Without one, a null name is stored as an empty string.
void MonoBehaviour::SetName(const char* name)
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

bool MonoBehaviour::IsGameObjectActive() const
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Decides who sends Awake. An enabled behaviour on an active object goes straight to the base
// class, and its Awake is left to AddToManager. What remains is handled here: a disabled behaviour
// on an active object gets Awake alone, and a scriptable instance, which has no manager to join,
// gets Awake and then OnEnable.
void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetSupportedMessagesDirty();
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool stateMachineAsset = IsUnsharedStateMachineAsset();
    // The mode is a set of bits. When this one is set, the script hears about it before anything
    // else happens, provided its game object is active.
    if ((static_cast<int>(mode) & 0x10) != 0 && IsGameObjectActive() && !stateMachineAsset)
    {
        CallMethodIfActive(kScriptMethodOnDidApplyAnimationProperties);
        // If the script destroyed the component in that call, even the base class call below would
        // work on freed memory, so the method ends without touching a member.
        if (!InstanceAlive(instance))
            return;
    }
    if (!stateMachineAsset && GetEnabled() && IsGameObjectActive())
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    // The enabled case on an active object has returned above, so an ordinary behaviour that gets
    // here with an active object is a disabled one; it still receives its single Awake.
    const bool awakeNow = !stateMachineAsset && !m_DidAwake && IsGameObjectActive();
    const bool scriptable = !m_DidAwake && ReceivesScriptableCallbacks();
    if (awakeNow || scriptable)
    {
        // Set before the call, so that an Awake that leads back here, or into AddToManager, does
        // not run a second time.
        m_DidAwake = true;
        if (HasMethod(kScriptMethodAwake) && !CallMethod(m_Methods[kScriptMethodAwake]))
        {
            if (!InstanceAlive(instance))
                return;
            // An Awake that threw leaves the script half set up, so the behaviour is switched off.
            SetEnabled(false);
        }
        if (!InstanceAlive(instance))
            return;
        if (scriptable && HasMethod(kScriptMethodOnEnable))
        {
            CallMethod(m_Methods[kScriptMethodOnEnable]);
            if (!InstanceAlive(instance))
                return;
        }
    }
    // Reached only while the component still exists: each script call above returns early when it
    // does not.
    Behaviour::AwakeFromLoad(mode);
}

// Marks the behaviour as awake even when the script has no Awake, because OnDisable and OnDestroy
// are sent only to behaviours that carry the mark. An exception disables the behaviour, which
// AddToManager notices through GetEnabled.
void MonoBehaviour::CallAwake()
{
    m_DidAwake = true;
    if (!HasMethod(kScriptMethodAwake))
        return;
    MonoObject* instance = GetCachedScriptingObject();
    if (!CallMethod(m_Methods[kScriptMethodAwake]) && InstanceAlive(instance))
        SetEnabled(false);
}

void MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    if (MonoBehaviour* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(object))
        behaviour->CallStart();
}

// Called by the delayed call and ahead of each update, render and GUI callback; whichever comes
// first runs Start and the rest return at once. The flag is set before the script runs, so a Start
// that triggers one of those callbacks cannot start itself again.
void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr)
        return;
    // A script may have both methods: Main runs first, then Start, each as a coroutine when it is
    // declared to return an enumerator. Main may destroy the behaviour, hence the check between
    // them.
    if (HasMethod(kScriptMethodCoroutineMain))
    {
        CallMethodOrStartCoroutine(m_Methods[kScriptMethodCoroutineMain], nullptr);
        if (!InstanceAlive(instance))
            return;
    }
    if (HasMethod(kScriptMethodCoroutineStart))
        CallMethodOrStartCoroutine(m_Methods[kScriptMethodCoroutineStart], nullptr);
}

// Joins the lists first and calls Awake and OnEnable afterwards. A script that disables itself in
// either one then has nodes that RemoveFromManager can unlink; if joining came last, it would put
// a disabled behaviour back into the update lists.
void MonoBehaviour::AddToManager()
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || IsUnsharedStateMachineAsset())
        return;
    // Start is queued instead of called because Awake and OnEnable, further down, must come before
    // it. Enabling the behaviour again queues it again, and CallStart then finds m_DidStart set
    // and does nothing.
    if (HasMethod(kScriptMethodCoroutineStart) || HasMethod(kScriptMethodCoroutineMain))
        // Due at once in the next delayed-call pass of the fixed, frame or script-update
        // kind, never in the end-of-frame pass.
        CallDelayed(&DelayedStartCall, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr, 7);

    MonoScript* script = m_Script;
    // The script asset's execution order places the behaviour among the others in each manager; a
    // behaviour without an asset takes the neutral order 0.
    const int order = script != nullptr ? script->GetExecutionOrder() : 0;
    if (HasMethod(kScriptMethodUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (HasMethod(kScriptMethodFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (HasMethod(kScriptMethodLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (HasMethod(kScriptMethodOnRenderObject))
        GetRenderObjectBehaviours().push_back(m_RenderObjectNode);
    if (HasMethod(kScriptMethodOnGUI))
        if (IIMGUI* gui = GetIIMGUI())
            gui->AddGUIObject(m_GUINode);

    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may have destroyed the behaviour, disabled it, or thrown and been disabled for
        // that; in none of these cases may OnEnable follow.
        if (!InstanceAlive(instance) || !GetEnabled())
            return;
    }
    if (HasMethod(kScriptMethodOnEnable))
    {
        CallMethodIfActive(kScriptMethodOnEnable);
        if (!InstanceAlive(instance) || !GetEnabled())
            return;
    }
    // Image filters go to the game object's camera; this build has no camera component, so
    // a script's OnRenderImage has no camera to join.
    if (IAudio* audio = GetIAudio())
        if (AudioDSP* dsp = GetOrCreateAudioCustomFilterDSP())
            audio->SetDSPBypass(dsp, false);
}

// The nodes are unlinked before OnDisable runs, so a pass that the callback sets off no longer
// finds this behaviour. This happens even without a managed instance, since the nodes must not
// outlive their use.
void MonoBehaviour::RemoveFromManager()
{
    UnlinkListNodes();
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || IsUnsharedStateMachineAsset())
        return;
    // Each callback has its own check because the one before may have destroyed the behaviour. One
    // that was never awake gets no OnDisable, which keeps it paired with an earlier Awake.
    if (InstanceAlive(instance) && m_DidAwake && HasMethod(kScriptMethodOnDisable))
        CallMethod(m_Methods[kScriptMethodOnDisable]);
    if (InstanceAlive(instance) && m_DidAwake && HasMethod(kScriptMethodOnDisableINTERNAL))
        CallMethod(m_Methods[kScriptMethodOnDisableINTERNAL]);
    if (!InstanceAlive(instance))
        return;
    // A Start that has not run yet must not reach a disabled behaviour. AddToManager queues it
    // again when the behaviour is next enabled.
    if (HasMethod(kScriptMethodCoroutineStart) || HasMethod(kScriptMethodCoroutineMain))
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCallDelayed(PPtr<Object>(this), &DelayedStartCall);
    if (IAudio* audio = GetIAudio())
        if (AudioDSP* dsp = GetOrCreateAudioCustomFilterDSP())
            audio->SetDSPBypass(dsp, true);
}

// Coroutines end here and not in RemoveFromManager, so a behaviour that merely leaves its managers
// keeps them running until it is deactivated.
void MonoBehaviour::Deactivate(Zelva::DeactivateOperation operation)
{
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

// CallStart comes first so that Start precedes the first Update even when the delayed call has not
// arrived yet. Start may destroy the behaviour or deactivate its game object, so both are tested
// again before Update is sent.
void MonoBehaviour::Update()
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || IsUnsharedStateMachineAsset())
        return;
    CallStart();
    if (InstanceAlive(instance))
        CallMethodIfActive(kScriptMethodUpdate);
}

void MonoBehaviour::LateUpdate()
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || IsUnsharedStateMachineAsset())
        return;
    CallStart();
    if (InstanceAlive(instance))
        CallMethodIfActive(kScriptMethodLateUpdate);
}

// A fixed step can come before the first frame update, in which case Start runs from here.
void MonoBehaviour::FixedUpdate()
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || IsUnsharedStateMachineAsset())
        return;
    CallStart();
    if (InstanceAlive(instance))
        CallMethodIfActive(kScriptMethodFixedUpdate);
}

// Has no test for an unshared state machine asset because AddToManager returns before it would put
// such an asset into the render list.
void MonoBehaviour::RenderObject()
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr)
        return;
    CallStart();
    if (InstanceAlive(instance))
        CallMethodIfActive(kScriptMethodOnRenderObject);
}

// A static function, so that it can be passed around as a plain function pointer with the
// behaviour as its argument. The two textures reach the script as managed wrappers, source first.
void MonoBehaviour::RenderImageFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(behaviour);
    MonoObject* instance = self->GetCachedScriptingObject();
    if (instance == nullptr || self->IsUnsharedStateMachineAsset())
        return;
    self->CallStart();
    if (!InstanceAlive(instance) || !self->HasMethod(kScriptMethodOnRenderImage))
        return;
    ScriptingInvocation invocation(self->m_Methods[kScriptMethodOnRenderImage]);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = self->GetInstanceID();
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(source)));
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(destination)));
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

ObjectGUIState& MonoBehaviour::GetObjectGUIState()
{
    // Allocated on first request, so behaviours that take no part in the GUI pay only for an empty
    // pointer.
    if (m_GUIState == nullptr)
        m_GUIState = std::make_unique<MonoBehaviourGUIState>();
    return m_GUIState->objectGUIState;
}

// Returns false when there is nothing to run: no instance, no OnGUI, no GUI module, or a Start
// that destroyed the behaviour. Otherwise the GUI module gets the method and this behaviour's GUI
// state, runs the pass and supplies the result.
bool MonoBehaviour::CallOnGUI(int layoutMode, int skinMode)
{
    MonoObject* instance = GetCachedScriptingObject();
    if (instance == nullptr || !HasMethod(kScriptMethodOnGUI))
        return false;
    CallStart();
    IIMGUI* gui = GetIIMGUI();
    if (!InstanceAlive(instance) || gui == nullptr)
        return false;
    return gui->DoOnGUIPass(GetObjectGUIState(), layoutMode, skinMode, m_Methods[kScriptMethodOnGUI].method,
                            GetInstanceID());
}

// The conditions guard creation only: the script must have OnAudioFilterRead and its game object
// must be active. An existing filter is returned whatever the object's state, which lets
// RemoveFromManager bypass it while the object is being deactivated.
AudioDSP* MonoBehaviour::GetOrCreateAudioCustomFilterDSP()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (!HasMethod(kScriptMethodOnAudioFilterRead) || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(*this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetAudioCustomFilterDSP(m_AudioCustomFilter);
}

// Only looks the filter up and creates nothing, so it can be const; null means that there is no
// filter yet or no audio module.
AudioDSP* MonoBehaviour::GetAudioCustomFilterDSP() const
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return nullptr;
    return audio->GetAudioCustomFilterDSP(m_AudioCustomFilter);
}

// Builds the mask that tells the game object which costly kinds of messages this script wants.
// Several messages can share one bit: a script with only an exit-contact method still sets the bit
// for enter and exit together. Without an instance, a method table or a message handler the mask
// is 0.
uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    MessageHandler* handler = Zelva::GameObject::GetMessageHandlerPtr();
    if (GetCachedScriptingObject() == nullptr || m_Methods == nullptr || handler == nullptr)
        return 0;
    auto has = [this, handler](const MessageIdentifier& message)
    {
        const int id = message.messageID;
        // Engine messages follow the built-in methods in the table, so message 3 sits at
        // kScriptMethodBuiltinCount + 3. The ID is checked first, since one outside the handler's
        // range would index a foreign slot or run past the table.
        return id >= 0 && id < handler->GetMessageCount() && HasMethod(kScriptMethodBuiltinCount + id);
    };
    uint32_t mask = 0;
    if (has(kStayContact))
        mask |= kHasCollisionStay;
    if (has(kEnterContact) || has(kExitContact))
        mask |= kHasCollisionEnterExit;
    if (has(kOnWillRenderObject))
        mask |= kHasOnWillRenderObject;
    if (has(kAnimatorMove))
        mask |= kHasOnAnimatorMove;
    if (has(kAnimatorIK))
        mask |= kHasOnAnimatorIK;
    if (has(kCollisionEnter2D) || has(kCollisionExit2D) || has(kCollisionStay2D))
        mask |= kHasCollision2D;
    if (has(kStayTrigger))
        mask |= kHasOnTriggerStay;
    return mask;
}

// Gives an empty method, which callers test with IsEmpty, when there is no instance to call it on.
// Static methods are not found.
ScriptingMethodMono MonoBehaviour::FindMethod(const char* name) const
{
    if (GetCachedScriptingObject() == nullptr)
        return ScriptingMethodMono();
    return scripting_class_find_method(GetClass(), name, kScriptingMethodInstanceOnly);
}

bool MonoBehaviour::CallMethod(const ScriptingMethodMono& method)
{
    return CallMethodOnInstance(GetCachedScriptingObject(), method, GetInstanceID());
}

// Activity is asked at the moment of the call, because an earlier callback in the same pass may
// have deactivated the game object.
void MonoBehaviour::CallMethodIfActive(int index)
{
    if (HasMethod(index) && IsGameObjectActive())
        CallMethod(m_Methods[index]);
}

// True means that a method without parameters was found and called, not that it succeeded: an
// exception is logged by CallMethod and the answer is still true.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    if (GetCachedScriptingObject() == nullptr)
        return false;
    const ScriptingMethodMono method =
        scripting_class_find_method(GetClass(), name, kScriptingMethodNoParameters);
    if (method.IsEmpty())
        return false;
    CallMethod(method);
    return true;
}

// Invokes a method with at most one loosely typed argument, as a call by name needs. It converts
// or checks the argument against the declared parameter and leaves unmatched cases to the managed
// binder. An exception goes back through `exception` instead of being logged, so the caller
// decides how to report it.
MonoObject* MonoBehaviour::CallMethodWithArgument(const ScriptingMethodMono& method, MonoObject* argument,
                                                  MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* instance = GetCachedScriptingObject();
    const int count = scripting_method_get_param_count(method.method);
    const char* name = scripting_method_get_name(method.method);
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.logException = false;
    // A method without parameters accepts a call that carries an argument; the argument is
    // dropped.
    if (count == 0)
        return invocation.Invoke(exception);
    // The engine can supply one argument at most. A method that needs two and gets one is reported
    // as called with 1 parameter but requiring 2, and is not invoked.
    if (argument == nullptr || count > 1)
    {
        char buffer[1024];
        snprintf(buffer, sizeof(buffer),
                 argument == nullptr ? "Failed to call function %s of class %s\nCalling function %s with no "
                                       "parameters but the function requires %d."
                                     : "Failed to call function %s of class %s\nCalling function %s with 1 "
                                       "parameter but the function requires %d.",
                 name, GetScriptClassName().c_str(), name, count);
        ErrorStringObject(buffer, GetInstanceID());
        return nullptr;
    }

    MonoType* parameterType = scripting_method_get_nth_param_type(method.method, 0);
    const int typeCode = parameterType != nullptr ? scripting_type_get_type(parameterType) : 0;
    MonoClass* parameterClass = parameterType != nullptr ? scripting_class_from_type(parameterType) : nullptr;
    MonoClass* argumentClass = scripting_object_get_class(argument);
    void* passed = nullptr;
    // The range also takes in types such as boolean and byte, which ConvertBoxedNumber refuses;
    // `passed` then stays null and the managed binder below gets its turn. For a float parameter
    // and a boxed int 3, a new box with 3.0 is made and the address of its contents is passed.
    if (typeCode >= kTypeCodeBoolean && typeCode <= kTypeCodeDouble)
    {
        if (MonoObject* converted = ConvertBoxedNumber(argument, typeCode))
            passed = Mono().mono_object_unbox(converted);
    }
    else if (typeCode == kTypeCodeValueType)
    {
        // Mono expects a pointer to the raw data for a value type and the object itself for a
        // reference type. The classes must be identical, because the method would read those bytes
        // with its own layout.
        if (argumentClass == parameterClass)
            passed = Mono().mono_object_unbox(argument);
    }
    else if (typeCode == kTypeCodeClass)
    {
        // The runtime does not check argument types on an invoke, so an object of an unrelated
        // class must not get through here.
        if (parameterClass != nullptr && scripting_class_is_subclass_of(argumentClass, parameterClass))
            passed = argument;
    }
    else if (typeCode == kTypeCodeString)
    {
        ScriptingManager* manager = GetScriptingManager();
        if (manager != nullptr && argumentClass == manager->GetCommonClasses().string)
            passed = argument;
    }
    else if (typeCode == kTypeCodeObject)
        passed = argument;

    if (passed != nullptr)
    {
        void* arguments[1] = {passed};
        *exception = nullptr;
        return scripting_method_invoke(method.method, instance, arguments, exception);
    }
    // What the engine cannot match is bound at run time by the managed side.
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr || manager->GetCommonClasses().invokeMember.IsEmpty())
        return nullptr;
    // The helper is a static method, hence the null instance; the target, the method name and the
    // argument are its three parameters, in that order.
    void* arguments[3] = {instance, scripting_string_new(name), argument};
    return scripting_method_invoke(manager->GetCommonClasses().invokeMember.method, nullptr, arguments,
                                   exception);
}

// Calls the method and starts a coroutine only when its declared return type is an enumerator and
// the behaviour survived the call. Null therefore also stands for an ordinary method that ran
// without trouble.
Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(const ScriptingMethodMono& method, MonoObject* argument)
{
    MonoObject* exception = nullptr;
    MonoObject* instance = GetCachedScriptingObject();
    MonoObject* result = CallMethodWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        // Once the call has destroyed the behaviour its ID can no longer be read from it, so the
        // exception is logged against ID 0.
        Scripting::LogException(exception, InstanceAlive(instance) ? GetInstanceID() : 0, std::string());
        return nullptr;
    }
    if (result == nullptr || !InstanceAlive(instance) || !ReturnsEnumerator(method))
        return nullptr;
    return StartCoroutineIfEnumerator(method, result);
}

// Delivers an engine message to the script: finds the method for the message, turns the payload
// into one managed argument, invokes, and starts a coroutine if the method returned one. Messages
// that the script does not implement are ignored without a word.
void MonoBehaviour::HandleScriptMessage(void* receiver, int messageID, MessageData& data)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(receiver);
    MonoObject* instance = self->GetCachedScriptingObject();
    const int index = kScriptMethodBuiltinCount + messageID;
    // A negative ID would land among the built-in methods, and the size check covers a table that
    // has no slot for this ID; both come before HasMethod reads the slot.
    if (instance == nullptr || self->IsUnsharedStateMachineAsset() || messageID < 0 || !self->m_ScriptCache ||
        index >= static_cast<int>(self->m_ScriptCache->methods.size()) || !self->HasMethod(index))
        return;
    MessageHandler& handler = Zelva::GameObject::GetMessageHandler();
    const MessageIdentifier identifier = handler.MessageIDToMessageIdentifier(messageID);
    if (!self->GetEnabled() && identifier.HasOption(MessageIdentifier::kDontSendToDisabled))
        return;
    // Copied, because the script may change its own script during the call, and that gives up the
    // cache the table belongs to; the method is still needed afterwards.
    const ScriptingMethodMono method = self->m_Methods[index];
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = self->GetInstanceID();
    switch (data.type)
    {
    case 0:
        break;
    case kMessageParamInt:
        invocation.arguments.AddInt(data.GetInt());
        break;
    case kMessageParamBool:
        invocation.arguments.AddBoolean(data.GetBool());
        break;
    case kMessageParamFloat:
        invocation.arguments.AddFloat(data.GetFloat());
        break;
    case kMessageParamScriptObject:
    {
        MonoObject* object = data.scriptParameter;
        if (object != nullptr && scripting_method_get_param_count(method.method) > 0)
        {
            MonoType* type = scripting_method_get_nth_param_type(method.method, 0);
            MonoClass* expected = type != nullptr ? scripting_class_from_type(type) : nullptr;
            MonoClass* actual = scripting_object_get_class(object);
            // Unchecked, the method would treat the object as a class it is not. A null object
            // skips this test, since null fits any reference parameter.
            if (expected != nullptr && !scripting_class_is_subclass_of(actual, expected))
            {
                const std::string message = std::string(identifier.messageName) +
                                            " couldn't be called because the expected parameter " +
                                            scripting_class_get_name(expected) + " doesn't match " +
                                            scripting_class_get_name(actual) + ".";
                ErrorStringObject(message.c_str(), self->GetInstanceID());
                return;
            }
        }
        invocation.arguments.AddObject(object);
        break;
    }
    case kMessageParamCollision:
    {
        IPhysics* physics = GetIPhysics();
        MonoObject* collision = physics != nullptr ? physics->ConvertContactToMono(data) : nullptr;
        // A contact that cannot be turned into a managed collision drops the message, even for a
        // method that declares no parameter.
        if (collision == nullptr)
            return;
        invocation.arguments.AddObject(collision);
        break;
    }
    case kMessageParamCollision2D:
    {
        IPhysics2D* physics = GetIPhysics2D();
        MonoObject* collision = physics != nullptr ? physics->ConvertContactToMono(data) : nullptr;
        if (collision == nullptr)
            return;
        invocation.arguments.AddObject(collision);
        break;
    }
    default:
        // The remaining payload types are native objects, which reach the script as their managed
        // wrappers.
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(data.GetDataPtr<Object>()));
        break;
    }
    // A method declared without the parameter takes the message without it.
    if (scripting_method_get_param_count(method.method) == 0)
        invocation.arguments = ScriptingArguments();
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    if (exception == nullptr && result != nullptr && InstanceAlive(instance) && ReturnsEnumerator(method))
        self->StartCoroutineIfEnumerator(method, result);
}

// Makes the same lookup as HandleScriptMessage but ignores the enabled flag, so it can answer yes
// for a message that the handler then withholds from a disabled behaviour.
bool MonoBehaviour::CanHandleScriptMessage(void* receiver, int messageID, MessageData&)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(receiver);
    const int index = kScriptMethodBuiltinCount + messageID;
    return self->GetCachedScriptingObject() != nullptr && messageID >= 0 && self->m_ScriptCache != nullptr &&
           index < static_cast<int>(self->m_ScriptCache->methods.size()) && self->HasMethod(index);
}

MonoClass* MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int MonoBehaviour::GetScriptType() const
{
    // Without a cache no script was ever bound, which is a different answer from a cache that
    // records its script as missing.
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
    return ReportedScriptClassName();
}

std::string MonoBehaviour::ReportedScriptClassName() const
{
    // As the loader names a behaviour's script: the object table under its lock, else the
    // object the persistent manager is reading; neither reads an object in.
    const int32_t scriptID = m_Script.GetInstanceID();
    if (MonoScript* script = dynamic_zelva_object_cast<MonoScript>(
            scriptID != 0 ? InstanceIDToObjectPartiallyLoadedThreadSafe(scriptID, true) : nullptr))
        return script->GetScriptFullClassName();
    if (MonoClass* klass = GetClass())
    {
        // A class Door in namespace Game is reported as Game.Door; without a namespace it is just
        // Door.
        const std::string nameSpace = scripting_class_get_namespace(klass);
        const std::string name = scripting_class_get_name(klass);
        return nameSpace.empty() ? name : nameSpace + "." + name;
    }
    return std::string();
}

// Recognises the stored asset of a state machine behaviour that animators do not share. It serves
// as a template, so the callback entry points skip it; an instance that is not persistent, or a
// shared one, does receive callbacks.
bool MonoBehaviour::IsUnsharedStateMachineAsset() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour &&
           !m_ScriptCache->isSharedBetweenAnimators && IsPersistent();
}

// Instances that get Awake and OnEnable on load instead of through a manager: scriptable objects,
// and state machine behaviours except for the templates described above.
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

// Binds without leaving and rejoining the managers, so it suits a component that has not been
// added to them yet; SetScript handles one that has.
void MonoBehaviour::SetScriptAndClass(MonoClass* klass, MonoScript* script)
{
    m_Script = PPtr<MonoScript>(script);
    CreateManagedInstance(klass, nullptr, script);
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    // Setting the script it already has keeps the managed instance and its field values; at most
    // the missing script is reported again.
    if (script == m_Script)
    {
        if (GetClass() == nullptr)
            LogWhilePlaying(MissingScriptMessage(), GetInstanceID());
        return;
    }
    m_Script = script;
    MonoScript* asset = script;
    MonoClass* klass = asset != nullptr ? asset->GetClass() : nullptr;
    const bool added = IsAddedToManager();
    // The behaviour leaves the managers while the old instance and method table are in place, so
    // OnDisable reaches the old script; AddToManager then registers it by the new script's
    // methods.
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
            LogWhilePlaying(MissingScriptMessage(), GetInstanceID());
        return;
    }
    ScriptingManager* manager = GetScriptingManager();
    // A class that has a script asset is set through that asset, so that m_Script refers to it and
    // execution order and names come from it.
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

void MonoBehaviour::CopyScriptReference(const MonoBehaviour& source)
{
    // A source may run a class without a script asset, and then the class is the only thing to
    // copy.
    MonoScript* script = source.m_Script;
    if (script != nullptr)
        SetScript(source.m_Script, nullptr);
    else
        SetClass(source.GetClass(), nullptr);
}

void MonoBehaviour::WillDestroyComponent()
{
    // An OnDisable or OnDestroy that destroys the same object at once would come back here; the
    // flag turns that into an error instead of an endless recursion.
    if (m_IsDestroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a "
                          "MonoBehaviour",
                          GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    MonoObject* instance = GetCachedScriptingObject();
    // A behaviour that was never awake is not told about its end either.
    if (instance == nullptr || !m_DidAwake)
        return;
    // Scriptable instances never leave a manager, so their disable callbacks run here.
    const int type = GetScriptType();
    if (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived)
    {
        if (HasMethod(kScriptMethodOnDisable))
            CallMethod(m_Methods[kScriptMethodOnDisable]);
        if (!InstanceAlive(instance))
            return;
        if (HasMethod(kScriptMethodOnDisableINTERNAL))
            CallMethod(m_Methods[kScriptMethodOnDisableINTERNAL]);
    }
    // Sent last, after the disable callbacks; an ordinary component received those when it left
    // its managers.
    if (InstanceAlive(instance) && HasMethod(kScriptMethodOnDestroy))
        CallMethod(m_Methods[kScriptMethodOnDestroy]);
}

// Replaces whatever managed instance the behaviour has. The old wrapper is detached before the old
// cache is released, then the new cache is retained and its methods are used. With `instance`
// given, that object is only connected; otherwise a new one is allocated, connected and
// constructed.
void MonoBehaviour::CreateManagedInstance(MonoClass* klass, MonoObject* instance, MonoScript* script)
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();

    // The script asset decides the class when there is one; `klass` counts only without it.
    MonoClass* resolved = script != nullptr ? script->GetClass() : klass;
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(resolved, script);
    cache->Retain();
    // Kept even when the script type turns out to be invalid, so that GetScriptType can still say
    // why. Retain above is matched by ReleaseScriptCache.
    m_ScriptCache = cache;
    if (!IsValidScriptType(cache->scriptType))
    {
        if (cache->scriptType != kScriptTypeScriptMissing)
            LogWhilePlaying(FormatScriptTypeError(cache->scriptType, ReportedScriptClassName()),
                            GetInstanceID());
        else if (!t_BindingProducedComponent)
            LogWhilePlaying(MissingScriptMessage(), GetInstanceID());
        return;
    }
    // Points into the cache's vector without owning it, so it holds only as long as this behaviour
    // keeps its reference to the cache. An invalid script returned above and has no table.
    m_Methods = cache->methods.empty() ? nullptr : cache->methods.data();
    if (instance != nullptr)
    {
        // Whoever made this instance is responsible for its constructor: none is run here, and the
        // class is not queued for compiling ahead.
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    MonoObject* created = scripting_object_new(cache->klass);
    if (created == nullptr)
    {
        LogWhilePlaying("The script behaviour '" + ReportedScriptClassName() + "' could not be instantiated!",
                        GetInstanceID());
        return;
    }
    // Connected before the constructor runs, so script code inside the constructor already finds
    // the native object behind its wrapper.
    Scripting::ConnectScriptingWrapperToObject(created, this);
    const int previous = t_MonoBehaviourInConstructor;
    ++t_MonoBehaviourInConstructor;
    MonoObject* exception = nullptr;
    scripting_object_invoke_constructor(created, cache->defaultConstructor, &exception);
    // Restores the saved depth, so the count is right for an enclosing constructor that created
    // this instance. An exception in the constructor is logged below, and the instance is kept.
    t_MonoBehaviourInConstructor = previous;
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID(), std::string());
    // The first instances are made on the loading thread while the scene is read, before the
    // script's first message: the main thread, waiting for that load, compiles the class's
    // first messages meanwhile. A constructor that ran has run the class's type initializer
    // (or failed it for good).
    QueueScriptClassForCompileAhead(*cache, cache->defaultConstructor != nullptr);
}

// Drops the managed side but leaves m_Script alone, so the behaviour still knows which script it
// refers to.
void MonoBehaviour::ReleaseManagedInstance()
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

// Answers whether the behaviour still exists afterwards: false means that a callback destroyed it,
// while true includes the cases where there was nothing to call.
bool MonoBehaviour::CallOnDisableIfScriptable()
{
    MonoObject* instance = GetCachedScriptingObject();
    MonoScript* script = m_Script;
    if (instance == nullptr || script == nullptr)
        return true;
    if (!ReceivesScriptableCallbacks())
        return true;
    for (int index :
         {static_cast<int>(kScriptMethodOnDisable), static_cast<int>(kScriptMethodOnDisableINTERNAL)})
    {
        if (HasMethod(index))
            CallMethod(m_Methods[index]);
        if (!InstanceAlive(instance))
            return false;
    }
    return true;
}

// Converts between boxed int, float and double; any other type on either side gives null. An equal
// type returns the same box, otherwise a new one is made. To int, 2.9 becomes 2, -2.9 becomes -2
// and 3000000000.0 becomes INT32_MAX.
MonoObject* ConvertBoxedNumber(MonoObject* boxed, int targetTypeCode)
{
    if (boxed == nullptr)
        return nullptr;
    MonoClass* klass = scripting_object_get_class(boxed);
    const int sourceCode = scripting_type_get_type(scripting_class_get_type(klass));
    auto isNumber = [](int code)
    { return code == kTypeCodeInt32 || code == kTypeCodeSingle || code == kTypeCodeDouble; };
    if (!isNumber(sourceCode) || !isNumber(targetTypeCode))
        return nullptr;
    if (sourceCode == targetTypeCode)
        return boxed;
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    const void* data = Mono().mono_object_unbox(boxed);
    // A double holds every 32-bit integer and every float exactly, so this intermediate step loses
    // nothing.
    double value = 0.0;
    if (sourceCode == kTypeCodeInt32)
        value = *static_cast<const int32_t*>(data);
    else if (sourceCode == kTypeCodeSingle)
        value = *static_cast<const float*>(data);
    else
        value = *static_cast<const double*>(data);
    MonoDomain* domain = scripting_domain_get();
    if (targetTypeCode == kTypeCodeInt32)
    {
        // Toward zero; values outside the 32-bit range saturate instead of being undefined.
        int32_t converted = 0;
        // Only NaN is unequal to itself; it becomes 0, because casting it to an integer is
        // undefined.
        if (value != value)
            converted = 0;
        else if (value >= 2147483647.0)
            converted = INT32_MAX;
        else if (value <= -2147483648.0)
            converted = INT32_MIN;
        else
            converted = static_cast<int32_t>(value);
        return common.int32 != nullptr ? Mono().mono_value_box(domain, common.int32, &converted) : nullptr;
    }
    if (targetTypeCode == kTypeCodeSingle)
    {
        // Precision can be lost here: the integer 16777217 arrives as 16777216, since a float has
        // 24 significant bits.
        float converted = static_cast<float>(value);
        return common.floatSingle != nullptr ? Mono().mono_value_box(domain, common.floatSingle, &converted)
                                             : nullptr;
    }
    double converted = value;
    return common.floatDouble != nullptr ? Mono().mono_value_box(domain, common.floatDouble, &converted)
                                         : nullptr;
}

// The defaults are filled in before the object is awakened, so its awake code sees initialised
// fields.
void ResetAndAwakeNewObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Passes the script's own fields to the given transfer, and does nothing for a behaviour whose
// script is missing, as it has no instance to read from or write to.
template <class TransferFunction> void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    MonoObject* instance = GetInstance();
    MonoClass* klass = GetClass();
    if (instance == nullptr || klass == nullptr)
        return;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        transfer.OverrideRootTypeName(gMonoFunctions.mono_class_get_name(klass));
    // For a transfer type outside this list the call is discarded at compile time, so
    // TransferScriptData need not support it and the fields are skipped.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
                  std::is_same_v<TransferFunction, SafeBinaryRead> ||
                  std::is_same_v<TransferFunction, ProxyTransfer> ||
                  std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        TransferScriptData(transfer, instance, klass, m_ScriptCache);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// Services for the loader

bool GetBehaviourScriptFullClassName(Object& behaviour, std::string& fullClassName)
{
    MonoBehaviour* component = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour);
    if (component == nullptr)
        return false;
    // Looks the script up without reading it in, so the loader can ask in the middle of its own
    // read. On failure `fullClassName` is left as it was.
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
    // No script means order 0, the same default that AddToManager uses, so loading and updating
    // agree on it.
    MonoScript* script = component->GetScript();
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// Gives a component its managed instance as soon as it is produced, so that the read that follows
// has an object to put the script's fields into.
void BindProducedScriptComponent(Object& behaviour, int32_t scriptInstanceID, Object* script)
{
    MonoBehaviour* component = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour);
    if (component == nullptr)
        return;
    MonoScript* asset = dynamic_zelva_object_cast<MonoScript>(script);
    t_BindingProducedComponent = true;
    component->SetScriptAndClass(asset != nullptr ? asset->GetClass() : nullptr, asset);
    t_BindingProducedComponent = false;
    // Set last, because binding a null script has cleared the reference. With the ID restored, the
    // component still records which script it wanted, and the later report can look it up.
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
    // A thread that is not attached has no current managed thread and nothing to detach.
    if (MonoThread* thread = scripting_thread_current())
        scripting_thread_detach(thread);
}
} // namespace

void NotifyScriptComponentOfUnload(Object& behaviour)
{
    // The answer is ignored: the unload goes on whether or not a callback destroyed the behaviour.
    if (MonoBehaviour* script = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour))
        script->CallOnDisableIfScriptable();
}

// Hands the loader function pointers for its script work: thread attachment, script names,
// execution order and binding. They need to be in place before a load starts, or its components
// are produced without a managed instance.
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

// Undoes each setting made by InstallScriptingBridgeHooks; a hook added there needs its
// counterpart here.
void RemoveScriptingBridgeHooks()
{
    PreloadManager::SetScriptingThreadHooks(PreloadManager::ScriptingThreadHooks());
    SetSerializedFileScriptNameHook(nullptr);
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
    SetPersistentManagerScriptBindingHook(nullptr);
}

// Resolves an object ID to its managed wrapper. On the main thread the usual lookup does. During a
// threaded transfer the object is sought under the creation lock, and read through the persistent
// manager if it does not exist yet.
MonoObject* PPtrToScriptingObject(int32_t instanceID, uint32_t transferFlags)
{
    if ((transferFlags & kThreadedSerialization) == 0)
        return Scripting::ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The object-creation lock is recursive: the wrapper's connection takes it again.
    LockObjectCreation();
    // The lock covers both the lookup and the wrapping, so the object cannot disappear between the
    // two.
    Object* object = Object::IDToPointerNoThreadCheck(instanceID);
    MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
    UnlockObjectCreation();
    // Tests the object and not the wrapper: an object that exists but has no wrapper gives null
    // instead of being read a second time. The read below runs after the lock has been released.
    if (object != nullptr)
        return wrapper;
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(manager->ReadObject(instanceID));
}

MonoObject* ScriptingWrapperForInstanceIDThreaded(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Only inside a read the manager runs on this thread may an object be preallocated;
    // elsewhere the ID resolves as usual.
    PersistentManager* manager = GetPersistentManagerPtr();
    // Preallocating gives a reference its wrapper before the object it points to has been read, so
    // two objects that refer to each other can both be loaded.
    if (manager != nullptr && PersistentManager::IsReadingOnThisThread())
        return Scripting::ScriptingWrapperFor(manager->PreallocateObjectThreaded(instanceID));
    return Scripting::ScriptingWrapperForInstanceID(instanceID);
}
