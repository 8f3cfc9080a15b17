// Internal calls of ZelvaEngine.Application beyond the player services' part: quitting, the
// build's scenes and their streaming state, the player's constants and identity, the log
// callback and stack-trace mode, background loading priority, user authorization, the
// splash screen and the crash-report test hook.

#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include "Runtime/Foundation/Log/ForwardLogMessageToScripts.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
// The engine version the player reports.
const char kZelvaVersionText[] = "5.2.3f1";
// This player's platform number (also its answer for the internet reachability).
constexpr int32_t kPlayerPlatform = 2;

// Only raises the quit-requested flag and returns, so the calling script runs on. Without an input
// manager the request is dropped.
void Application_Quit()
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(true);
}
// Clears the same flag that Application_Quit sets. Called from a script's "OnApplicationQuit",
// this is how the script refuses a quit, since NotifyPlayerQuit looks at the flag after sending
// that message.
void Application_CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(false);
}

// Gives -1 without a scene manager. GetLoadedSceneName treats a negative index as "no build
// index", so scripts should not use the result as an index unchecked.
int32_t Application_get_loadedLevel()
{
    SceneManager* scenes = GetSceneManagerPtr();
    return scenes != nullptr ? scenes->GetLoadedSceneIndex() : -1;
}
int32_t Application_get_levelCount()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? build->GetSceneCount() : 0;
}
// Counts queued operations too, so the answer is already true between a script's request and the
// start of the actual loading.
ManagedBool Application_get_isLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    return preload != nullptr && preload->IsLoadingOrQueued() ? 1 : 0;
}

// Unloads a loaded scene found by name (index -1) or build index.
ManagedBool Application_UnloadLevel(MonoString* name, int32_t index)
{
    std::string path, assetPath;
    int32_t buildIndex = -1;
    // Turns the name or index into the scene's path, which is the key for the lookup below. A
    // scene that cannot be resolved ends here with false.
    if (!GetSceneLoadPaths(ICallString{name}.AsUTF8(), index, path, assetPath, buildIndex))
        return 0;
    SceneManager* scenes = GetSceneManagerPtr();
    ZelvaScene* scene = scenes != nullptr ? scenes->FindSceneByPath(path) : nullptr;
    // A scene that was found implies a scene manager, so the second test needs no null check. The
    // result is true only when UnloadScene itself reports success.
    return scene != nullptr && scenes->UnloadScene(scene) ? 1 : 0;
}

// Every build scene is in the player's data: streaming is complete.
bool IsBuildSceneIndex(int32_t index)
{
    // With three scenes the indices 0 to 2 pass, and -1 and 3 do not. Without build settings the
    // count is 0, so no index passes.
    return index >= 0 && index < Application_get_levelCount();
}
float Application_GetStreamProgressForLevel(int32_t index)
{
    return IsBuildSceneIndex(index) ? 1.0f : 0.0f;
}
float Application_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}
ManagedBool Application_CanStreamedLevelBeLoaded(int32_t index)
{
    return IsBuildSceneIndex(index) ? 1 : 0;
}
ManagedBool Application_CanStreamedLevelBeLoadedByName(MonoString* name)
{
    const std::string scene = ICallString{name}.AsUTF8();
    // The build's own scenes are tried first and asset bundles only if that fails. The comparison
    // and the "or" bind tighter than the conditional, so the whole test selects between 1 and 0.
    return FindLevelIndexByName(scene) >= 0 || CanLoadSceneFromAssetBundle(scene) ? 1 : 0;
}

// Bound to two script names, get_platform and get_internetReachability, and read by the check
// below. A change to this number reaches all three.
int32_t Application_get_platform()
{
    return kPlayerPlatform;
}
// True only for the platform numbers 3 and 5; this player is 2.
ManagedBool Application_get_isVorArozaz()
{
    const int32_t platform = Application_get_platform();
    return platform == 3 || platform == 5 ? 1 : 0;
}
ManagedBool Application_get_isPlaying()
{
    return IsWorldPlaying() ? 1 : 0;
}
ManagedBool Application_get_isBatchmode()
{
    return IsBatchmode() ? 1 : 0;
}
ManagedBool Application_get_isHumanControllingUs()
{
    return IsHumanControllingUs() ? 1 : 0;
}
ManagedBool Application_get_isRunningUnitTests()
{
    return IsRunningUnitTests() ? 1 : 0;
}

// The player settings' strings ("" without player settings).
MonoString* PlayerSettingsString(std::string PlayerSettings::*field)
{
    // Looked up on each call, so a script gets the current settings and no pointer to them is kept
    // here.
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return scripting_string_new("");
    // The member pointer picks the field, which lets one function serve all five text properties.
    // The string is built from pointer and length, so its size comes from the field and not from a
    // search for a terminator.
    const std::string& text = settings->*field;
    return scripting_string_new_len(text.data(), static_cast<uint32_t>(text.size()));
}
MonoString* Application_get_srcValue()
{
    return PlayerSettingsString(&PlayerSettings::srcValue);
}
MonoString* Application_get_absoluteURL()
{
    return PlayerSettingsString(&PlayerSettings::absoluteURL);
}
MonoString* Application_get_productName()
{
    return PlayerSettingsString(&PlayerSettings::productName);
}
MonoString* Application_get_companyName()
{
    return PlayerSettingsString(&PlayerSettings::companyName);
}
MonoString* Application_get_cloudProjectId()
{
    return PlayerSettingsString(&PlayerSettings::cloudProjectId);
}
ManagedBool Application_get_submitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetSubmitAnalytics() ? 1 : 0;
}

// A script's external call is only logged: the player has no page to run it in.
void Application_Internal_ExternalCall(MonoString* script)
{
    // The text is kept in a named string so that the pointer given to LogString stays valid for
    // the whole call.
    const std::string message = "External Call: " + ICallString{script}.AsUTF8();
    LogString(message.c_str());
}

MonoString* Application_get_zelvaVersion()
{
    return scripting_string_new(kZelvaVersionText);
}
// The version packed into one number, or 0 without build settings. Scripts that compare it with
// another version must expect that 0.
int32_t Application_GetBuildZelvaVersion()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? static_cast<int32_t>(build->GetPackedVersion()) : 0;
}
// Packs the text the script passes in and does not look at the running player's version. The
// result is cast to int32_t, the type GetBuildZelvaVersion also returns.
int32_t Application_GetNumericZelvaVersion(MonoString* version)
{
    return static_cast<int32_t>(PackVersionNumber(ICallString{version}.AsUTF8()));
}
// Shared by get_streamedBytes and get_sandboxType; giving one of them a real value takes a
// function of its own, not a change here.
int32_t Application_get_zero()
{
    return 0;
}
// Shared by get_isEditor and get_webSecurityEnabled, so the same care applies as for the zero
// above.
ManagedBool Application_get_false()
{
    return 0;
}
MonoString* Application_get_webSecurityHostUrl()
{
    return scripting_string_new("");
}

// The crash reporting's test hook: 0 crashes through the fatal-signal path (the crash
// handler writes its report), 1 logs a fatal error, 2 ends the process at once.
void Application_CommitSuicide(int32_t mode)
{
    // Modes other than 0, 1 and 2 match no branch and do nothing.
    if (mode == 0)
    {
        printf_console("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // Raises the signal directly instead of reading through a null pointer, which would be
        // undefined behaviour that a compiler may remove.
        std::raise(SIGSEGV);
    }
    else if (mode == 1)
        FatalErrorString("Intentionally caused fatal error");
    else if (mode == 2)
        _exit(1);
}

// The log callback's native side: the managed dispatcher gets message, stack trace, log type
// and whether the entry came from the main thread; a managed exception is ignored. An entry of
// a thread the scripting runtime has not seen (a worker of the engine or of a library) is
// delivered too: the thread is attached to the root domain for the call and let go after it.
void CallManagedLogCallback(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    // Entries can arrive before the scripting manager exists or without a managed dispatcher; they
    // are dropped here without a log message, which would itself be a new log entry.
    MonoManager* scripting = GetScriptingManager();
    if (scripting == nullptr)
        return;
    const ScriptingMethodMono& method = scripting->GetCommonClasses().callLogCallback;
    if (method.IsEmpty())
        return;
    MonoThread* attached = nullptr;
    // A thread without a current domain is not attached to the runtime and may not run managed
    // code yet. A thread that has one skips this block and is not detached at the end.
    if (scripting_domain_get() == nullptr)
    {
        MonoDomain* root =
            gMonoFunctions.mono_get_root_domain != nullptr ? gMonoFunctions.mono_get_root_domain() : nullptr;
        // The main thread is not attached here: without a domain it has no running scripts to
        // deliver to. Attach and detach are both required up front, because a thread attached with
        // no way to detach it would stay registered with the runtime.
        if (isMainThread || root == nullptr || gMonoFunctions.mono_thread_attach == nullptr ||
            gMonoFunctions.mono_thread_detach == nullptr)
            return;
        attached = scripting_thread_attach(root);
        if (attached == nullptr)
            return;
    }
    {
        // The inner block ends the invocation's life before the detach below, so no part of it is
        // torn down on a thread that has already left the runtime.
        ScriptingInvocation invocation(method);
        // The order and types of the four arguments must match the managed dispatcher's
        // parameters: message, stack trace, type, main-thread flag.
        invocation.arguments.AddString(message);
        invocation.arguments.AddString(stackTrace);
        invocation.arguments.AddInt(static_cast<int32_t>(type));
        invocation.arguments.AddBoolean(isMainThread);
        // Logging an exception from here would create a new log entry, which could come back to
        // this same callback and throw again.
        invocation.logException = false;
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
    }
    // Set only if this call attached the thread, so threads that belonged to the runtime before
    // keep their attachment.
    if (attached != nullptr)
        scripting_thread_detach(attached);
}
// Sets two links of one chain: the log calls ForwardLogMessageToScripts, and the invoker is the
// native function that enters managed code. When defining, the invoker is set first so it is in
// place once the log begins forwarding. Undefining clears both.
void Application_SetLogCallbackDefined(ManagedBool defined, ManagedBool threaded)
{
    SetScriptLogCallbackInvoker(defined != 0 ? &CallManagedLogCallback : nullptr);
    SetManagedLogCallback(defined != 0 ? &ForwardLogMessageToScripts : nullptr, threaded != 0);
}

int32_t Application_get_stackTraceLogType()
{
    return static_cast<int32_t>(GetStackTraceLogTypeGlobal());
}
// The setting is global, so a script's change applies to the whole player and replaces whatever
// the command line chose. The number is cast without conversion, so the managed enum must use the
// same values as StackTraceLogType.
void Application_set_stackTraceLogType(int32_t type)
{
    SetStackTraceLogTypeGlobal(static_cast<StackTraceLogType>(type));
}

// Uses the reference accessor, not the pointer one of get_isLoadingLevel, so a preload manager
// must exist by the time scripts read or set the priority. The managed enum's numbers have to
// match ThreadPriority.
int32_t Application_get_backgroundLoadingPriority()
{
    return static_cast<int32_t>(GetPreloadManager().GetThreadPriority());
}
void Application_set_backgroundLoadingPriority(int32_t priority)
{
    GetPreloadManager().SetThreadPriority(static_cast<ThreadPriority>(priority));
}

// User authorization: the request's operation as a managed AsyncOperation.
MonoObject* Application_RequestUserAuthorization(int32_t mode)
{
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    // The native operation is wrapped so that a script can wait on it. Without the common classes
    // a null class goes to the wrapper in place of AsyncOperation.
    return WrapAsyncOperation(
        GetUserAuthorizationManager().RequestUserAuthorization(static_cast<uint32_t>(mode)),
        classes != nullptr ? classes->asyncOperation : nullptr);
}
// The mode is passed on as an unsigned value, the same form the request uses, so both calls must
// be given the same numbers for the answer to fit the request.
ManagedBool Application_HasUserAuthorization(int32_t mode)
{
    return GetUserAuthorizationManager().HasUserAuthorization(static_cast<uint32_t>(mode)) ? 1 : 0;
}
// The second argument is not used but has to stay: the managed declaration passes two values, and
// the native signature must agree with it.
void Application_ReplyToUserAuthorizationRequest(ManagedBool granted, ManagedBool)
{
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(granted != 0);
}
int32_t Application_GetUserAuthorizationRequestMode_Internal()
{
    return static_cast<int32_t>(GetUserAuthorizationManager().GetPendingRequestMode());
}

// True until 4.5 seconds after the splash screen's timer started (the time since start-up
// against the splash start time).
ManagedBool Application_get_isShowingSplashScreen()
{
    // The inverse of IsSplashFinished. It goes by the splash timer and does not consult
    // IsPlayerSplashActive, so the two can differ. With a timer started at 2.0 seconds, the answer
    // turns false at about 6.5.
    return IsSplashFinished() ? 0 : 1;
}

// Calls each method of the array behind the handle (native method handles) on the target
// with the arguments, in array order; a method that throws is logged and the rest still run.
void WeakListenerBindings_InvokeCallbacks(MonoObject* target, uintptr_t handle, MonoArray* arguments)
{
    // Both runtime functions are looked up at run time and may be absent; without them, or without
    // a target, no listener is called.
    if (target == nullptr || gMonoFunctions.mono_gchandle_get_target == nullptr ||
        gMonoFunctions.mono_runtime_invoke_array == nullptr)
        return;
    // The handle arrives pointer-sized from managed code, while the runtime's handle functions
    // take 32 bits, hence the narrowing. It is resolved to the array once, before the loop.
    MonoArray* methods =
        reinterpret_cast<MonoArray*>(gMonoFunctions.mono_gchandle_get_target(static_cast<uint32_t>(handle)));
    const uint32_t count = scripting_array_length_safe(methods);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The elements are raw method pointers, not objects, so the element size is that of a
        // pointer and the slot is dereferenced once to get the method.
        MonoMethod* method =
            *static_cast<MonoMethod**>(scripting_array_element_ptr(methods, i, sizeof(MonoMethod*)));
        if (method == nullptr)
            continue;
        // Declared inside the loop so it starts as null for each method; otherwise one listener's
        // exception would be reported again for the next.
        MonoException* exception = nullptr;
        // With a place to put the exception, the runtime hands it back instead of letting it
        // unwind through this native frame, which is what allows the loop to go on.
        gMonoFunctions.mono_runtime_invoke_array(method, target, arguments, &exception);
        if (exception != nullptr)
            Scripting::LogException(reinterpret_cast<MonoObject*>(exception), 0, "Error Invoking ZelvaEvent");
    }
}

// Each row pairs a managed name, in the form Namespace.Class::Method, with its native function.
// Adding a call takes the function above and a row here. The name must match the managed
// declaration exactly, and the parameters and return type must agree with it, since the pairing
// goes by name and the C++ compiler cannot check the managed side.
#define APPLICATION_STATE_BINDINGS(X)                                                                        \
    X("ZelvaEngine.Application::Quit", Application_Quit)                                                     \
    X("ZelvaEngine.Application::CancelQuit", Application_CancelQuit)                                         \
    X("ZelvaEngine.Application::get_loadedLevel", Application_get_loadedLevel)                               \
    X("ZelvaEngine.Application::UnloadLevel", Application_UnloadLevel)                                       \
    X("ZelvaEngine.Application::get_isLoadingLevel", Application_get_isLoadingLevel)                         \
    X("ZelvaEngine.Application::get_levelCount", Application_get_levelCount)                                 \
    X("ZelvaEngine.Application::GetStreamProgressForLevelByName",                                            \
      Application_GetStreamProgressForLevelByName)                                                           \
    X("ZelvaEngine.Application::GetStreamProgressForLevel", Application_GetStreamProgressForLevel)           \
    X("ZelvaEngine.Application::get_streamedBytes", Application_get_zero)                                    \
    X("ZelvaEngine.Application::CanStreamedLevelBeLoadedByName", Application_CanStreamedLevelBeLoadedByName) \
    X("ZelvaEngine.Application::CanStreamedLevelBeLoaded", Application_CanStreamedLevelBeLoaded)             \
    X("ZelvaEngine.Application::get_isPlaying", Application_get_isPlaying)                                   \
    X("ZelvaEngine.Application::get_isEditor", Application_get_false)                                        \
    X("ZelvaEngine.Application::get_isVorArozaz", Application_get_isVorArozaz)                               \
    X("ZelvaEngine.Application::get_platform", Application_get_platform)                                     \
    X("ZelvaEngine.Application::get_isBatchmode", Application_get_isBatchmode)                               \
    X("ZelvaEngine.Application::get_isHumanControllingUs", Application_get_isHumanControllingUs)             \
    X("ZelvaEngine.Application::get_isRunningUnitTests", Application_get_isRunningUnitTests)                 \
    X("ZelvaEngine.Application::get_srcValue", Application_get_srcValue)                                     \
    X("ZelvaEngine.Application::get_absoluteURL", Application_get_absoluteURL)                               \
    X("ZelvaEngine.Application::Internal_ExternalCall", Application_Internal_ExternalCall)                   \
    X("ZelvaEngine.Application::get_zelvaVersion", Application_get_zelvaVersion)                             \
    X("ZelvaEngine.Application::GetBuildZelvaVersion", Application_GetBuildZelvaVersion)                     \
    X("ZelvaEngine.Application::GetNumericZelvaVersion", Application_GetNumericZelvaVersion)                 \
    X("ZelvaEngine.Application::get_sandboxType", Application_get_zero)                                      \
    X("ZelvaEngine.Application::get_productName", Application_get_productName)                               \
    X("ZelvaEngine.Application::get_companyName", Application_get_companyName)                               \
    X("ZelvaEngine.Application::get_cloudProjectId", Application_get_cloudProjectId)                         \
    X("ZelvaEngine.Application::get_webSecurityEnabled", Application_get_false)                              \
    X("ZelvaEngine.Application::get_webSecurityHostUrl", Application_get_webSecurityHostUrl)                 \
    X("ZelvaEngine.Application::CommitSuicide", Application_CommitSuicide)                                   \
    X("ZelvaEngine.Application::SetLogCallbackDefined", Application_SetLogCallbackDefined)                   \
    X("ZelvaEngine.Application::get_stackTraceLogType", Application_get_stackTraceLogType)                   \
    X("ZelvaEngine.Application::set_stackTraceLogType", Application_set_stackTraceLogType)                   \
    X("ZelvaEngine.Application::get_backgroundLoadingPriority", Application_get_backgroundLoadingPriority)   \
    X("ZelvaEngine.Application::set_backgroundLoadingPriority", Application_set_backgroundLoadingPriority)   \
    X("ZelvaEngine.Application::get_internetReachability", Application_get_platform)                         \
    X("ZelvaEngine.Application::RequestUserAuthorization", Application_RequestUserAuthorization)             \
    X("ZelvaEngine.Application::HasUserAuthorization", Application_HasUserAuthorization)                     \
    X("ZelvaEngine.Application::ReplyToUserAuthorizationRequest",                                            \
      Application_ReplyToUserAuthorizationRequest)                                                           \
    X("ZelvaEngine.Application::GetUserAuthorizationRequestMode_Internal",                                   \
      Application_GetUserAuthorizationRequestMode_Internal)                                                  \
    X("ZelvaEngine.Application::get_submitAnalytics", Application_get_submitAnalytics)                       \
    X("ZelvaEngine.Application::get_isShowingSplashScreen", Application_get_isShowingSplashScreen)           \
    X("ZelvaEngine.WeakListenerBindings::InvokeCallbacks", WeakListenerBindings_InvokeCallbacks)

// Expands the list above into the table. It sits inside the unnamed namespace, next to functions
// that other files cannot name.
ZELVA_DEFINE_BINDING_TABLE(kApplicationStateBindings, APPLICATION_STATE_BINDINGS)
} // namespace

// Placed outside the unnamed namespace so the getter has a name other files can link to; it is the
// way to reach the table from there. The adder below registers this getter under the application
// table's place for this group.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetApplicationStateBindingTable, kApplicationStateBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddApplicationStateBindingTables,
                                 {kCoreTableApplication, kApplicationPlaceState,
                                  &GetApplicationStateBindingTable})
