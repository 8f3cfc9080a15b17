#pragma once
// The engine's one diagnostic entry point (DebugStringToFile), plain console
// output (printf_console), the mode flags every entry carries and the short
// macros engine code uses. Lean on purpose: included nearly everywhere.

#include <cstdint>

// Log type handed to the log-message hook and to the log handlers.
enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_NumLevels
};

// Mode flags: a 32-bit mask passed with every entry.
enum LogMode : int32_t
{
    kLogModeError = 1 << 0,
    kLogModeAssert = 1 << 1,
    kLogModeLog = 1 << 2,
    kLogModeFatal = 1 << 4,
    kLogModeAssetImportError = 1 << 6,
    kLogModeAssetImportWarning = 1 << 7,
    kLogModeScriptError = 1 << 8,
    kLogModeWarning = 1 << 9,
    kLogModeScriptLog = 1 << 10,
    kLogModeScriptCompileError = 1 << 11,
    kLogModeScriptCompileWarning = 1 << 12,
    kLogModeStickyError = 1 << 13,
    kLogModeFromScript = 1 << 14,
    kLogModeDontPreprocessCondition = 1 << 15,
    kLogModeScriptException = 1 << 17,
    kLogModeNoScriptStack = 1 << 18,
    kLogModeGraphicsError = 1 << 20,
    kLogModeScriptAssert = 1 << 21,
};

// Groups the writer tests, in this order, to derive the log type.
constexpr int32_t kLogModeMaskException = 0x20000;
constexpr int32_t kLogModeMaskError = 0x102951;
constexpr int32_t kLogModeMaskAssert = 0x200002;
constexpr int32_t kLogModeMaskWarning = 0x1280;
// A mode with a bit of this mask always gets the file-and-line suffix.
constexpr int32_t kLogModeMaskFileLine = 0x300;

// Combined modes callers pass.
constexpr int32_t kLogModeBrokenInvariant = kLogModeError | kLogModeFatal; // 0x11
constexpr int32_t kLogModeFatalError =
    kLogModeError | kLogModeFatal | kLogModeDontPreprocessCondition; // 0x8011
constexpr int32_t kLogModeManagedException =
    kLogModeScriptException | kLogModeScriptError | kLogModeLog; // 0x20104

// Stack-trace mode (one global integer).
enum StackTraceLogType
{
    StackTraceLogType_None = 0,
    StackTraceLogType_ScriptOnly = 1,
    StackTraceLogType_Full = 2,
};

struct CppLogEntry;
typedef void (*LogEntryReportCallback)(const CppLogEntry& entry);

// Logs one entry. Texts are zero-terminated UTF-8; a null text counts as empty.
// Callable from any thread; never fails toward the caller.
void DebugStringToFile(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                       int32_t instanceID = 0, int32_t identifier = 0,
                       LogEntryReportCallback reportCallback = nullptr);

// Logs only the first time the key (message, mode, instance ID) is seen since the
// log-once set was last cleared.
void DebugStringToFileOnce(const char* message, int32_t mode, int32_t instanceID);
void ClearLogOnceSet();

// printf-style text straight to the log stream: no type, no hooks, no handlers.
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a long text as console lines of at most maxLineLength bytes (-1: 1023).
void PrintConsoleLines(const char* text, int maxLineLength = -1);

LogType LogTypeFromMode(int32_t mode);

void SetStackTraceLogTypeGlobal(StackTraceLogType type);
StackTraceLogType GetStackTraceLogTypeGlobal();

// Engine code passes an empty file name and its own line. The file name is read in two places:
// the console writer prints it in the "(Filename: <file> Line: <line>)" suffix of errors,
// warnings and entries with stack traces, and the stack-trace callback receives it and may
// replace it and the line with the script file and line of the managed caller. Left empty, the
// suffix names a file only where a script stands behind the entry; the line still tells which
// call logged.
#define ZELVA_LOG_AT(msg, mode, instanceID) DebugStringToFile((msg), 0, "", __LINE__, (mode), (instanceID))
// The same with a fixed line, for messages whose suffix shows a set number (0 for most)
// rather than the line of the call: what players' logs have always shown for them.
#define ZELVA_LOG_AT_LINE(msg, line, mode, instanceID)                                                       \
    DebugStringToFile((msg), 0, "", (line), (mode), (instanceID))

// Which messages show a file: only those logged through the two macros below. They are the few
// that have always named one in players' logs, and keep it: some messages of the VR devices,
// threads, the TLS and callback registries, particle systems, movies and video textures, deferred
// reflections, occlusion culling and the Direct3D 11 states name the file they are logged from;
// the script cache's errors and scripts' own log calls a set source name; the physics kit's
// errors the kit's file and line. Every other engine message goes through ZELVA_LOG_AT or its
// short forms and names no file: players' logs have never shown one for them, and the line alone
// tells which call logged.
//
// The calling file's __FILE__ (the path the compiler was given for it: the macro expands at the
// call, so the name is the caller's, never this header's) and the line the caller passes, its own
// __LINE__. The line is an argument rather than a __LINE__ in the macro because, for a call
// written over several lines, g++ and clang disagree on which line such a __LINE__ names, while a
// __LINE__ among the arguments is the line it is written on with either.
#define ZELVA_LOG_WITH_FILE(msg, line, mode, instanceID)                                                     \
    DebugStringToFile((msg), 0, __FILE__, (line), (mode), (instanceID))
// A file and line named by the caller (a set source name, or the file and line a kit reports),
// with the entry's identifier.
#define ZELVA_LOG_NAMED_FILE(msg, file, line, mode, instanceID, identifier)                                  \
    DebugStringToFile((msg), 0, (file), (line), (mode), (instanceID), (identifier))

#define ErrorString(msg) ZELVA_LOG_AT(msg, kLogModeError, 0)
#define ErrorStringObject(msg, instanceID) ZELVA_LOG_AT(msg, kLogModeError, instanceID)
#define WarningString(msg) ZELVA_LOG_AT(msg, kLogModeWarning, 0)
#define WarningStringObject(msg, instanceID) ZELVA_LOG_AT(msg, kLogModeWarning, instanceID)
#define LogString(msg) ZELVA_LOG_AT(msg, kLogModeLog, 0)
#define LogStringObject(msg, instanceID) ZELVA_LOG_AT(msg, kLogModeLog, instanceID)
// A broken invariant (mode 0x11).
#define AssertString(msg) ZELVA_LOG_AT(msg, kLogModeBrokenInvariant, 0)
// A condition the engine cannot continue from (mode 0x8011).
#define FatalErrorString(msg) ZELVA_LOG_AT(msg, kLogModeFatalError, 0)

#define ErrorStringOnce(msg) DebugStringToFileOnce((msg), kLogModeError, 0)
#define WarningStringOnce(msg) DebugStringToFileOnce((msg), kLogModeWarning, 0)

// Logs "Assertion failed: <condition>" as a broken invariant when the condition is false.
#define AssertMsg(cond, msg)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            AssertString(msg);                                                                               \
    } while (0)
#define Assert(cond) AssertMsg(cond, "Assertion failed: " #cond)
