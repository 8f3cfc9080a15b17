/*
 * Connects the GUI code to the script runtime, the behaviours and the player loop through tables
 * of plain function pointers. RegisterModule_IMGUI hands over the callbacks; the initialise step
 * then fills the tables, makes the GUI manager and state, and puts the two hooks into their loop
 * slots. From then on a hook drives the GUI manager, and the GUI code calls back into the
 * functions here, which either invoke a managed method or find a behaviour by its instance ID. A
 * missing manager, object or method gives a neutral answer such as null, false or 0, so callers
 * need no checks of their own.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <new>

namespace
{
// Holds no state: it passes calls on to the free functions and the GUI manager, so one object
// serves for the whole module.
class IMGUIModule : public IIMGUI
{
public:
    bool DoOnGUIPass(ObjectGUIState& state, int layoutMode, int skinMode, MonoMethod* onGUI,
                     int32_t instanceID) override
    {
        // The leading :: selects the free function; without it the name would find this method
        // again and recurse without end.
        return ::DoOnGUIPass(state, layoutMode, skinMode, onGUI, instanceID);
    }
    void AddGUIObject(ListNode<Behaviour>& node) override
    {
        // With no GUI manager the node is not linked anywhere, and the caller is not told.
        if (GUIManager* manager = GetGUIManager())
            manager->AddGUIObject(node);
    }
    // The developer console calls do nothing, so visibility reads false even right after it was
    // set to true.
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool) override {}
    bool IsDeveloperConsoleVisible() const override { return false; }
};

// Owned here: made at most once by InitializeIMGUIModule, and freed and reset to null by
// CleanupIMGUIModule, so a later initialise makes a new one.
IMGUIModule* g_Module = nullptr;

// Null as long as there is no script manager; callers then skip the managed call.
const CommonScriptingClasses* Common()
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Invokes a static method of the engine assembly; a raised exception is left to the runtime's
// logging of the invocation.
void InvokeStatic(const ScriptingMethodMono& method, ScriptingInvocation& invocation)
{
    // A method the engine assembly does not provide is skipped silently; the call counts as done.
    if (method.IsEmpty())
        return;
    invocation.method = method;
    // The exception ends in this local, so callers cannot tell a method that raised from one that
    // returned.
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void MakeMasterEventCurrent()
{
    if (const CommonScriptingClasses* common = Common())
    {
        ScriptingInvocation invocation;
        InvokeStatic(common->makeMasterEventCurrent, invocation);
    }
}

// The parameters come in another order than in CallGUI, which has instance ID, layout mode, skin
// mode. All are integers, so a swap would compile unnoticed: skin 0, instance 7 and layout 1 must
// reach the managed side as 0, 7, 1.
void BeginGUI(int skinMode, int instanceID, int layoutMode)
{
    if (const CommonScriptingClasses* common = Common())
    {
        ScriptingInvocation invocation;
        invocation.arguments.AddInt(skinMode);
        invocation.arguments.AddInt(instanceID);
        invocation.arguments.AddInt(layoutMode);
        invocation.logException = false; // an exception of BeginGUI is not examined
        InvokeStatic(common->beginGUI, invocation);
    }
}

void EndGUI(int layoutMode)
{
    if (const CommonScriptingClasses* common = Common())
    {
        ScriptingInvocation invocation;
        invocation.arguments.AddInt(layoutMode);
        InvokeStatic(common->endGUI, invocation);
    }
}

// True only if the managed method ran, answered true and raised nothing itself.
bool EndGUIFromException(void* exception)
{
    if (GetMonoManager() == nullptr)
        return false;
    // Looked up by name at each call, as the method is not taken from the common classes like the
    // others.
    const ScriptingMethodMono method =
        scripting_method_find("ZelvaEngine.dll", "ZelvaEngine", "GUIUtility", "EndGUIFromException");
    if (method.IsEmpty())
        return false;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(static_cast<MonoObject*>(exception));
    invocation.logException = false;
    MonoObject* raised = nullptr;
    // The order matters: InvokeBool has to run first, because it fills the variable that the
    // second test reads.
    return invocation.InvokeBool(&raised) && raised == nullptr;
}

// Null means that no exception was raised, which includes the case that nothing ran because the
// object, its managed instance or the method is missing.
void* InvokeOnGUI(MonoMethod* method, int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    MonoObject* instance = object != nullptr ? object->GetCachedScriptingObject() : nullptr;
    if (instance == nullptr || method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, instance, nullptr, &exception);
    return exception;
}

void LogGUIException(void* exception, int32_t instanceID)
{
    Scripting::LogException(static_cast<MonoObject*>(exception), instanceID, std::string());
}

// The signature has to match GUIWindowDelegateCall, and the arguments are added in the order of
// the managed parameters. Null is also the answer when the method is missing and the window
// function was never called.
void* CallWindowDelegate(MonoObject* function, int id, MonoObject* skin, int forceRect, float width,
                         float height, MonoObject* style)
{
    const CommonScriptingClasses* common = Common();
    if (common == nullptr || common->callGUIWindowDelegate.IsEmpty())
        return nullptr;
    ScriptingInvocation invocation(common->callGUIWindowDelegate);
    invocation.arguments.AddObject(function);
    invocation.arguments.AddInt(id);
    invocation.arguments.AddObject(skin);
    invocation.arguments.AddInt(forceRect);
    invocation.arguments.AddFloat(width);
    invocation.arguments.AddFloat(height);
    invocation.arguments.AddObject(style);
    invocation.logException = false;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    return exception;
}

// A window frame in the window's managed style (its native record).
void DrawWindowFrame(GUIState& state, MonoObject* style, const Rectf& position, const GUIContent& title,
                     bool hover, bool on)
{
    // If the style yields no native record, the window simply gets no frame.
    if (const GUIStyle* native = static_cast<const GUIStyle*>(GetStructuredRecord(style)))
        native->Draw(state, position, title, hover, false, on, false);
}

// Turns an ID back into an object at each use, so a behaviour destroyed since the ID was taken
// gives null instead of a stale pointer. The class test must come before the cast, as an ID can
// name any kind of object.
MonoBehaviour* BehaviourOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetClassIDStatic())
               ? static_cast<MonoBehaviour*>(object)
               : nullptr;
}

// The cast is unchecked, unlike in BehaviourOf: the argument must be a MonoBehaviour and not null.
bool UsesLayout(Behaviour* behaviour)
{
    return static_cast<MonoBehaviour*>(behaviour)->GetUseGUILayout();
}

int32_t InstanceIDOf(Behaviour* behaviour)
{
    return behaviour->GetInstanceID();
}

bool CallGUI(int32_t instanceID, int layoutMode, int skinMode)
{
    MonoBehaviour* behaviour = BehaviourOf(instanceID);
    return behaviour != nullptr && behaviour->CallOnGUI(layoutMode, skinMode);
}

// Points at the behaviour's own state, so use it at once and ask again by ID later instead of
// keeping it.
ObjectGUIState* ObjectGUIStateOf(int32_t instanceID)
{
    MonoBehaviour* behaviour = BehaviourOf(instanceID);
    return behaviour != nullptr ? &behaviour->GetObjectGUIState() : nullptr;
}

// 0 stands for no dialog, which fits BehaviourOf, where ID 0 finds no object.
int32_t AuthorizationDialog()
{
    Object* dialog = GetUserAuthorizationManager().GetAuthorizationDialog();
    return dialog != nullptr ? dialog->GetInstanceID() : 0;
}

int CursorLockState()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}

double Realtime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRealtime() : 0.0;
}

void SetMouseMoved()
{
    if (const CommonScriptingClasses* common = Common())
    {
        ScriptingInvocation invocation;
        InvokeStatic(common->setMouseMoved, invocation);
    }
}

} // namespace

void RegisterIMGUIBindings()
{
    RegisterBindingTable(GetEventBindingTable());
    RegisterBindingTable(GetGUIBindingTable());
    RegisterBindingTable(GetGUILayoutUtilityBindingTable());
    RegisterBindingTable(GetGUISettingsBindingTable());
    RegisterBindingTable(GetGUIStyleBindingTable());
    RegisterBindingTable(GetGUIUtilityBindingTable());
}

void IMGUIRepaintHook()
{
    // Both objects are tested because clean-up destroys them but leaves this hook in its
    // player-loop slot; a later call then does nothing.
    if (GUIManager* manager = GetGUIManager(); manager != nullptr && GetGUIStatePtr() != nullptr)
        manager->Repaint();
}

void IMGUIInputHook()
{
    if (GUIManager* manager = GetGUIManager(); manager != nullptr && GetGUIStatePtr() != nullptr)
        manager->DoGUIEvents(GetGUIEventQueue());
}

void InitializeIMGUIModule(ModuleManager&)
{
    // A second initialise without a clean-up in between keeps the existing object.
    if (g_Module == nullptr)
        g_Module = new (kMemEditorGui, false, 16, __FILE__, __LINE__) IMGUIModule();
    SetIIMGUI(g_Module);

    // These are references to the shared tables, so each assignment takes effect for the GUI code
    // at once.
    GUIManagedCalls& calls = GetGUIManagedCalls();
    calls.makeMasterEventCurrent = &MakeMasterEventCurrent;
    calls.beginGUI = &BeginGUI;
    calls.endGUI = &EndGUI;
    calls.endGUIFromException = &EndGUIFromException;
    calls.invokeOnGUI = &InvokeOnGUI;
    calls.logException = &LogGUIException;
    SetGUIWindowDelegateCall(&CallWindowDelegate);
    SetGUIWindowFrameDraw(&DrawWindowFrame);

    GUIClientCalls& clients = GetGUIClientCalls();
    clients.usesLayout = &UsesLayout;
    clients.instanceIDOf = &InstanceIDOf;
    clients.callGUI = &CallGUI;
    clients.objectGUIStateOf = &ObjectGUIStateOf;
    clients.authorizationDialog = &AuthorizationDialog;
    clients.cursorLockState = &CursorLockState;
    clients.realtime = &Realtime;
    clients.setMouseMoved = &SetMouseMoved;
    // The input manager's text-field flag is the player's: its start-up installs that call.

    CreateGUIManager();
    // The loop slots are filled only after the manager and the state exist, since both hooks need
    // the two.
    CreateGUIState();
    SetPlayerLoopSlot(kPlayerLoopIMGUIRepaint, &IMGUIRepaintHook);
    SetPlayerLoopSlot(kPlayerLoopIMGUIInput, &IMGUIInputHook);
}

void CleanupIMGUIModule()
{
    DestroyGUIState();
    DestroyGUIManager();
    if (g_Module != nullptr)
    {
        // The object came from new with a memory label, so it is destroyed by hand and its memory
        // given back under the same label; a plain delete would not match.
        g_Module->~IMGUIModule();
        free_alloc_internal(g_Module, kMemEditorGui);
        g_Module = nullptr;
    }
    SetIIMGUI(nullptr);
}

namespace
{
// The module has no native classes to register, so its class callback is empty.
void RegisterNoIMGUIClasses(ClassRegistrationContext&) {}
} // namespace

// Only hands over callbacks: no GUI object exists until the module manager runs the initialise
// step.
extern "C" void RegisterModule_IMGUI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterNoIMGUIClasses);
    modules.AddRegisterICallsCallback(&RegisterIMGUIBindings);
    modules.AddInitCallback(&InitializeIMGUIModule);
    modules.AddCleanupAllModulesCallback(&CleanupIMGUIModule);
}
