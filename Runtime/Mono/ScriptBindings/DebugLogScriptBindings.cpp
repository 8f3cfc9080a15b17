// Internal calls of ZelvaEngine.Debug: script log entries and logged exceptions, the
// developer console, the build's debug flag and the log file's viewer. Lines and debug
// breaks do nothing in the player.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

#include <string>

namespace
{
// The source position every script log entry names (the managed declaration's source). The
// text is the log format's, not this file's place: logs and the tools that read them have
// always seen this path, so it stays as it is wherever the file lives.
const char kDebugBindingsFile[] = "artifacts/generated/common/runtime/ZelvaEngineDebugBindings.gen";
const int32_t kDebugBindingsLine = 64;

// A null message is empty; a null or destroyed context is no context (instance ID 0).
void Debug_Internal_Log(int32_t level, MonoString* message, MonoObject* context)
{
    const std::string text = ICallString{message}.AsUTF8();
    const int32_t contextID =
        context != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(context) != nullptr
            ? Scripting::GetInstanceIDFromScriptingWrapper(context)
            : 0;
    ZELVA_LOG_NAMED_FILE(text.c_str(), kDebugBindingsFile, kDebugBindingsLine,
                         LogModeForScriptLogLevel(level), contextID, 0);
}

void Debug_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    Scripting::LogException(exception, Scripting::GetInstanceIDFromScriptingWrapper(context), std::string());
}

void Debug_WriteLineToLogFile(MonoString* message)
{
    printf_console("%s\n", ICallString{message}.AsUTF8().c_str());
}

// The developer console is the immediate-mode GUI module's: without the module clearing does
// nothing and the console is never visible.
void Debug_ClearDeveloperConsole()
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->ClearDeveloperConsole();
}
ManagedBool Debug_get_developerConsoleVisible()
{
    const IIMGUI* gui = GetIIMGUI();
    return gui != nullptr && gui->IsDeveloperConsoleVisible() ? 1 : 0;
}
void Debug_set_developerConsoleVisible(ManagedBool visible)
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->SetDeveloperConsoleVisible(visible != 0);
}

ManagedBool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && settings->isDebugBuild ? 1 : 0;
}

void Debug_OpenConsoleFile()
{
    OpenConsoleFile();
}

#define DEBUG_BINDINGS(X)                                                                                    \
    X("ZelvaEngine.Debug::INTERNAL_CALL_DrawLine", ScriptingConstant::Nothing)                               \
    X("ZelvaEngine.Debug::Break", ScriptingConstant::Nothing)                                                \
    X("ZelvaEngine.Debug::DebugBreak", ScriptingConstant::Nothing)                                           \
    X("ZelvaEngine.Debug::Internal_Log", Debug_Internal_Log)                                                 \
    X("ZelvaEngine.Debug::Internal_LogException", Debug_Internal_LogException)                               \
    X("ZelvaEngine.Debug::ClearDeveloperConsole", Debug_ClearDeveloperConsole)                               \
    X("ZelvaEngine.Debug::get_developerConsoleVisible", Debug_get_developerConsoleVisible)                   \
    X("ZelvaEngine.Debug::set_developerConsoleVisible", Debug_set_developerConsoleVisible)                   \
    X("ZelvaEngine.Debug::WriteLineToLogFile", Debug_WriteLineToLogFile)                                     \
    X("ZelvaEngine.Debug::get_isDebugBuild", Debug_get_isDebugBuild)                                         \
    X("ZelvaEngine.Debug::OpenConsoleFile", Debug_OpenConsoleFile)

ZELVA_DEFINE_BINDING_TABLE(kDebugBindings, DEBUG_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetDebugBindingTable, kDebugBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddDebugBindingTables, {kCoreTableDebug, 0, &GetDebugBindingTable})
