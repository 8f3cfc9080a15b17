#pragma once
// Set-up side of the log: the entry record, the writer, handlers and hooks, the log
// file and the native stack trace. Engine code that only logs includes LogAssert.h.

#include "Runtime/Foundation/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// The record of one log call.
struct CppLogEntry
{
    const char* message;
    const char* stackTrace;     // handed to the log-message hook
    const char* fileStackTrace; // written to the console and the log file
    int32_t errorNum;           // 0 = none
    const char* file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;                    // 0 = none
    int32_t identifier;                    // 0 = none; no effect on output
    LogEntryReportCallback reportCallback; // no effect on output
};

// The writer behind DebugStringToFile; the scripting bridge calls it directly to log a
// managed exception with its own stack traces. Null texts count as empty.
void WriteLogEntry(const CppLogEntry& entry);

// Fills the traces for an entry and may replace its file name and line.
typedef void (*LogStackTraceCallback)(const char* message, std::string& stackTrace,
                                      std::string& fileStackTrace, int32_t errorNum, std::string& file,
                                      int32_t& line, int32_t mode, int32_t instanceID);
void SetLogStackTraceCallback(LogStackTraceCallback callback);

// Mode flags of the script API's log call for its level argument: 0 message, 1 warning,
// 2 error, anything else assertion; always marked as coming from a script.
int32_t LogModeForScriptLogLevel(int level);

// The log-message hook (message, stack trace, log type). It runs on the main thread only,
// unless anyThread is set. Null removes it.
typedef void (*LogMessageHook)(const char* message, const char* stackTrace, LogType type);
void SetManagedLogCallback(LogMessageHook hook, bool anyThread);

// A log handler receives every entry's bare message as a format with its arguments.
typedef void (*LogEntryHandler)(LogType type, const char* format, va_list args);
void AddLogHandler(LogEntryHandler handler);
// A record handler receives every entry's record as the writer got it: the message
// without the error number's suffix, its mode, instance ID and error number (the log
// type is LogTypeFromMode(entry.mode)). It may run on any thread and must not log. Up to
// kMaxLogRecordHandlers are installed at once; adding one more, or the same one twice,
// returns false. CleanupLogHandlers leaves them: each owner removes its own.
typedef void (*LogRecordHandler)(const CppLogEntry& entry);
constexpr int kMaxLogRecordHandlers = 4;
bool AddLogRecordHandler(LogRecordHandler handler);
// Entries that start after the return no longer reach the handler; one that is already
// running may still finish.
void RemoveLogRecordHandler(LogRecordHandler handler);
// Installs a handler that writes each entry to the stream and flushes it (a null stream
// receives nothing).
void SetCleanedLogFile(FILE* stream);
// Removes and frees every handler and clears the log file path.
void CleanupLogHandlers();

// Stores the log file path; a non-empty path yields to a non-empty "ZELVA_LOG_FILE"
// environment variable. Returns the path in force (empty = no log file).
std::string SetLogFilePath(const std::string& path);
// Stores the path as it is given (the environment variable does not replace it): the player
// shell's fall-back when it refuses the file the chosen path names.
void StoreLogFilePath(const std::string& path);
std::string GetLogFilePath();

// Redirects descriptors 1 and 2 to the log file (append) and makes it the log stream;
// on any failure everything stays on standard output and the path is cleared.
void OpenLogFile();
// Ends the redirection: standard output and error get their original descriptors back.
void CloseLogFile();
// Shows the log file in the desktop's default application ("open", then "edit").
void OpenConsoleFile();

// Whether the player settings exist and ask for a log file. Until the player settings
// manager is up, console output goes to standard output and no stream is chosen.
enum LogPlayerSettingsState
{
    kLogPlayerSettingsMissing = 0,
    kLogPlayerSettingsNoPlayerLog = 1,
    kLogPlayerSettingsUsePlayerLog = 2,
};
typedef LogPlayerSettingsState (*LogPlayerSettingsQuery)();
void SetLogPlayerSettingsQuery(LogPlayerSettingsQuery query);

// The stream console output currently goes to (null while not chosen).
FILE* GetLogStream();

// The log-once set lives from run-time initialisation to run-time clean-up; while it
// does not exist every DebugStringToFileOnce call logs.
void CreateLogOnceSet();
void DestroyLogOnceSet();

// The calling thread's native stack as text, one line per frame, after skipping frames.
// The walk itself is the player's stack walker, installed at start-up (the walker builds on
// this log); without one the trace is empty. Serialised by one process-wide lock.
typedef void (*NativeStackTraceWalker)(std::string& text, int framesToSkip);
void SetNativeStackTraceWalker(NativeStackTraceWalker walker);
std::string GetStackTrace(int framesToSkip);
