#include "Runtime/Foundation/Log/LogAssert.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Log/LogRepeatLimit.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <mutex>
#include <new>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace
{
// Everything below is constant-initialised, so the log works from the first static
// initialiser to the last destructor.
std::atomic<int> g_StackTraceLogType{StackTraceLogType_ScriptOnly};
std::atomic<LogStackTraceCallback> g_StackTraceCallback{nullptr};
std::atomic<LogMessageHook> g_LogMessageHook{nullptr};
std::atomic<bool> g_LogMessageHookAnyThread{false};
std::atomic<LogPlayerSettingsQuery> g_PlayerSettingsQuery{nullptr};

struct LogHandlerNode
{
    LogEntryHandler handler;
    std::atomic<LogHandlerNode*> next;
};
// Handlers in insertion order; appended under g_LogFileMutex, read without a lock.
std::atomic<LogHandlerNode*> g_LogHandlers{nullptr};
// Record handler slots; written under g_LogFileMutex, read without a lock.
std::atomic<LogRecordHandler> g_LogRecordHandlers[kMaxLogRecordHandlers] = {};
std::atomic<FILE*> g_CleanedLogStream{nullptr};
std::atomic<bool> g_CleanedLogHandlerInstalled{false};

// Guards the log file path, the choice of the log stream and the redirection state.
std::mutex g_LogFileMutex;
std::string* g_LogFilePath = nullptr; // allocated on first use, never freed
std::atomic<FILE*> g_LogStream{nullptr};
int g_SavedStdout = -1;
int g_SavedStderr = -1;
// Set once a failed write moved the log off its file (see MoveLogToOriginalStderr).
std::atomic<bool> g_LogFileWriteFailed{false};

// What the console said before the log stream was chosen (the command line's refusals, the log
// file's own set-up), on standard output only: kept, up to a bound, and written at the start of
// the log file when it opens, so the log holds them too. The first lines that fit are kept
// whole; from the first that does not fit on, the rest are only counted. A fixed buffer, no
// heap: the crash path writes from a signal handler. Its lock is only ever tried for a while,
// never waited on for good, for the same reason; a line that finds it taken is not kept.
constexpr size_t kEarlyLinesBytes = 64 * 1024;
constexpr auto kEarlyLinesWait = std::chrono::milliseconds(100);
std::mutex g_EarlyLinesMutex;
char g_EarlyLines[kEarlyLinesBytes];
size_t g_EarlyLinesUsed = 0;
size_t g_EarlyLinesLeftOut = 0;
bool g_EarlyLinesDone = false; // the log stream was chosen: nothing more is kept

// The early lines' lock, tried again and again for at most kEarlyLinesWait (the lock is held for
// a copy or a write only); not owned when that time passed.
std::unique_lock<std::mutex> TryLockEarlyLines()
{
    std::unique_lock<std::mutex> lock(g_EarlyLinesMutex, std::try_to_lock);
    const auto start = std::chrono::steady_clock::now();
    while (!lock.owns_lock() && std::chrono::steady_clock::now() - start < kEarlyLinesWait)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.try_lock();
    }
    return lock;
}

// Set while this thread is inside the log, so that a log call made from a hook, a
// handler or an allocation failure inside the log is dropped instead of recursing.
thread_local bool t_InsideLog = false;

// The counting repeat-limit scope of this thread (LogRepeatLimit.h), or null.
thread_local LogRepeatLimitScope* t_RepeatLimit = nullptr;

struct LogOnceKey
{
    std::string message;
    int32_t mode;
    int32_t instanceID;

    bool operator<(const LogOnceKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return message < other.message;
    }
};
struct LogOnceSet
{
    std::set<LogOnceKey> keys;
};
// Created by the start-up list at run-time initialisation and destroyed at its clean-up;
// lookups and inserts from any thread are serialised by g_LogOnceMutex.
std::mutex g_LogOnceMutex;
RuntimeStatic<LogOnceSet> g_LogOnceSet(kMemUtility, "LogMessages");

const char* Text(const char* text)
{
    return text != nullptr ? text : "";
}

std::string& LogFilePathLocked()
{
    if (g_LogFilePath == nullptr)
        g_LogFilePath = new std::string();
    return *g_LogFilePath;
}

// Gives descriptors 1 and 2 back their saved originals; the caller holds g_LogFileMutex.
void RestoreStandardDescriptorsLocked()
{
    fflush(stdout);
    fflush(stderr);
    if (g_SavedStdout != -1)
    {
        dup2(g_SavedStdout, STDOUT_FILENO);
        close(g_SavedStdout);
        g_SavedStdout = -1;
    }
    if (g_SavedStderr != -1)
    {
        dup2(g_SavedStderr, STDERR_FILENO);
        close(g_SavedStderr);
        g_SavedStderr = -1;
    }
}

// Keeps one formatted console line said before the log stream was chosen; the caller holds
// g_EarlyLinesMutex.
void KeepEarlyLineLocked(const char* format, va_list args)
{
    if (g_EarlyLinesDone)
        return;
    if (g_EarlyLinesLeftOut == 0)
    {
        const size_t room = kEarlyLinesBytes - g_EarlyLinesUsed;
        const int length = vsnprintf(g_EarlyLines + g_EarlyLinesUsed, room, format, args);
        if (length >= 0 && size_t(length) < room)
        {
            g_EarlyLinesUsed += size_t(length);
            return;
        }
    }
    ++g_EarlyLinesLeftOut;
}

void WriteAllTo(int fd, const char* text, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the log's own writes say so when the file takes none
        text += written;
        size -= size_t(written);
    }
}

// The log stream is chosen: the kept lines go to the log file when it is one (fd, else -1),
// and nothing more is kept. The caller holds g_EarlyLinesMutex.
void EndEarlyLinesLocked(int fd)
{
    if (fd != -1 && !g_EarlyLinesDone)
    {
        WriteAllTo(fd, g_EarlyLines, g_EarlyLinesUsed);
        if (g_EarlyLinesLeftOut > 0)
        {
            char note[160];
            const int length = snprintf(note, sizeof(note),
                                        "(%zu more lines said before the log file opened are on the standard "
                                        "output only)\n",
                                        g_EarlyLinesLeftOut);
            if (length > 0)
                WriteAllTo(fd, note, std::min(size_t(length), sizeof(note) - 1));
        }
    }
    g_EarlyLinesDone = true;
    g_EarlyLinesUsed = 0;
    g_EarlyLinesLeftOut = 0;
}

void CloseLogFileLocked()
{
    g_LogStream.store(nullptr, std::memory_order_release);
    RestoreStandardDescriptorsLocked();
    LogFilePathLocked().clear();
}

// Redirects standard output and error to the log file; the caller holds g_LogFileMutex.
// The file is opened on a fresh descriptor first and only then moved onto 1 and 2, so a
// path that names the current standard output (/dev/stdout) still opens, and the stdio
// streams stay valid throughout.
void OpenLogFileLocked()
{
    const std::string& path = LogFilePathLocked();
    // Held until the stream is chosen: a line said meanwhile is either kept and written here, or
    // written once the redirection is in place, never both.
    std::unique_lock<std::mutex> early = TryLockEarlyLines();
    if (path.empty())
    {
        if (early.owns_lock())
            EndEarlyLinesLocked(-1);
        g_LogStream.store(stdout, std::memory_order_release);
        return;
    }
    // Opening again first undoes the earlier redirection, so the saved originals survive.
    RestoreStandardDescriptorsLocked();
    bool ok = false;
    bool keptLinesShown = false;
    g_SavedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    g_SavedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (g_SavedStdout != -1 && g_SavedStderr != -1)
    {
        // Non-blocking open: a pipe without a reader fails at once instead of hanging. A
        // symbolic link in the log's place is not followed: whoever could place it would
        // otherwise have the player append to (or create) a file of the link's choosing.
        int fd = open(path.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0600);
        if (fd == -1 && errno == ELOOP)
            fprintf(stderr,
                    "The log file %s is a symbolic link, which is not followed: the log stays on standard "
                    "output\n",
                    path.c_str());
        else if (fd == -1)
            fprintf(stderr, "The log file %s cannot be opened (%s): the log stays on standard output\n",
                    path.c_str(), strerror(errno));
        // The writing player holds an exclusive advisory lock on its log for as long as the
        // redirection lasts (the lock belongs to the open file that descriptors 1 and 2 then
        // share). A log another running player holds is not written into: this run stays on
        // standard output instead of interleaving with it.
        if (fd != -1 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        {
            close(fd);
            fd = -1;
            fprintf(stderr,
                    "The log file %s is in use by another running player: it is left as it is, and the log "
                    "stays on standard output\n",
                    path.c_str());
        }
        if (fd != -1)
        {
            int flags = fcntl(fd, F_GETFL);
            if (flags != -1)
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            // A log file that is the standard output the player started with (its terminal or
            // file named directly) already shows the lines said before it opened.
            struct stat logInfo, outputInfo;
            keptLinesShown = fstat(fd, &logInfo) == 0 && fstat(g_SavedStdout, &outputInfo) == 0 &&
                             logInfo.st_dev == outputInfo.st_dev && logInfo.st_ino == outputInfo.st_ino;
            fflush(stdout);
            fflush(stderr);
            ok = dup2(fd, STDOUT_FILENO) != -1 && dup2(STDOUT_FILENO, STDERR_FILENO) != -1;
            close(fd);
        }
    }
    if (!ok)
    {
        CloseLogFileLocked();
        if (early.owns_lock())
            EndEarlyLinesLocked(-1);
        g_LogStream.store(stdout, std::memory_order_release);
        return;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (early.owns_lock())
        EndEarlyLinesLocked(keptLinesShown ? -1 : STDOUT_FILENO);
    g_LogFileWriteFailed.store(false, std::memory_order_relaxed);
    g_LogStream.store(stdout, std::memory_order_release);
}

// A write to the log file that fails (a full disk, /dev/full, a file made immutable) would
// lose the rest of the log without a word, since the file also holds descriptors 1 and 2. The
// first failure says so once on the standard error the player started with, and moves both
// descriptors there for the rest of the run (the saved originals stay, so closing the log
// still restores each). Answers whether it moved them, so the caller writes again. Never
// waits for the lock: the crash path writes from a signal handler.
bool MoveLogToOriginalStderr(int error)
{
    if (g_LogFileWriteFailed.load(std::memory_order_relaxed))
        return false;
    std::unique_lock<std::mutex> lock(g_LogFileMutex, std::try_to_lock);
    if (!lock.owns_lock() || g_SavedStderr == -1 || LogFilePathLocked().empty() ||
        g_LogFileWriteFailed.exchange(true, std::memory_order_relaxed))
        return false;
    char notice[1024];
    const int length =
        snprintf(notice, sizeof(notice),
                 "Writing the log file %s failed (%s): the rest of the log goes to the standard "
                 "error\n",
                 LogFilePathLocked().c_str(), strerror(error));
    if (length > 0)
    {
        const size_t size = std::min(size_t(length), sizeof(notice) - 1);
        [[maybe_unused]] const ssize_t written = write(g_SavedStderr, notice, size);
    }
    return dup2(g_SavedStderr, STDOUT_FILENO) != -1 && dup2(g_SavedStderr, STDERR_FILENO) != -1;
}

// The stream a console write goes to. Until the player settings exist the answer is
// standard output without choosing (chosen false); the first write after that chooses once.
FILE* ConsoleStream(bool& chosen)
{
    chosen = true;
    FILE* stream = g_LogStream.load(std::memory_order_acquire);
    if (stream != nullptr)
        return stream;
    LogPlayerSettingsQuery query = g_PlayerSettingsQuery.load(std::memory_order_acquire);
    LogPlayerSettingsState state = query ? query() : kLogPlayerSettingsMissing;
    if (state == kLogPlayerSettingsMissing)
    {
        chosen = false;
        return stdout;
    }
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    stream = g_LogStream.load(std::memory_order_acquire);
    if (stream != nullptr)
        return stream;
    if (state == kLogPlayerSettingsNoPlayerLog)
    {
        std::unique_lock<std::mutex> early = TryLockEarlyLines();
        if (early.owns_lock())
            EndEarlyLinesLocked(-1);
        g_LogStream.store(stdout, std::memory_order_release);
    }
    else
        OpenLogFileLocked();
    return g_LogStream.load(std::memory_order_acquire);
}

// One formatted write under the stream's lock: entries from different threads never
// interleave inside one write. An entry that fits the stack buffer goes to the stream's
// descriptor at once, after whatever the stream holds: the stream's own first write would
// take its buffer from the heap, and the crash path writes here from a signal handler.
void ConsoleWriteV(const char* format, va_list args)
{
    bool chosen = true;
    FILE* stream = ConsoleStream(chosen);
    // A line before the stream is chosen is kept for the log file, and written while the keeping
    // lock is held, so that the log's opening cannot redirect the output between the two.
    std::unique_lock<std::mutex> early;
    if (!chosen)
    {
        early = TryLockEarlyLines();
        FILE* chosenMeanwhile = g_LogStream.load(std::memory_order_acquire);
        if (chosenMeanwhile != nullptr)
        {
            stream = chosenMeanwhile;
            if (early.owns_lock())
                early.unlock();
        }
        else if (early.owns_lock())
        {
            va_list kept;
            va_copy(kept, args);
            KeepEarlyLineLocked(format, kept);
            va_end(kept);
        }
    }
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    flockfile(stream);
    fflush(stream);
    if (length >= 0 && size_t(length) < sizeof(text))
    {
        const char* next = text;
        size_t left = size_t(length);
        while (left > 0)
        {
            const ssize_t written = write(fileno(stream), next, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && MoveLogToOriginalStderr(errno))
                continue;
            if (written <= 0)
                break;
            next += written;
            left -= size_t(written);
        }
    }
    else
    {
        va_list again;
        va_copy(again, args);
        const int printed = vfprintf(stream, format, args);
        fflush(stream);
        if ((printed < 0 || ferror(stream)) && MoveLogToOriginalStderr(errno))
        {
            clearerr(stream);
            vfprintf(stream, format, again);
            fflush(stream);
        }
        va_end(again);
    }
    funlockfile(stream);
}

void ConsoleWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleWriteV(format, args);
    va_end(args);
}

void CallHandler(LogEntryHandler handler, LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    handler(type, format, args);
    va_end(args);
}

void CleanedLogHandler(LogType, const char* format, va_list args)
{
    FILE* stream = g_CleanedLogStream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return;
    flockfile(stream);
    vfprintf(stream, format, args);
    const bool failed = fflush(stream) != 0 || ferror(stream);
    const int error = errno;
    funlockfile(stream);
    // A file that refuses the writes (a full disk, /dev/full, a file-size limit) would lose
    // every later line without a word: the first failure says so once in the player log, which
    // holds the same lines, and the cleaned log is written no more. The stream stays open: another
    // thread may still be about to write to it.
    FILE* expected = stream;
    if (failed && g_CleanedLogStream.compare_exchange_strong(expected, nullptr))
        ConsoleWrite("Writing the cleaned log file failed (%s): no more of it is written; its lines are in "
                     "the player log\n",
                     strerror(error));
}

// The writer proper; the caller has set t_InsideLog.
void WriteLogEntryGuarded(const CppLogEntry& entry)
{
    const char* message = Text(entry.message);
    const char* stackTrace = Text(entry.stackTrace);
    const char* fileStackTrace = Text(entry.fileStackTrace);
    const char* file = Text(entry.file);
    LogType type = LogTypeFromMode(entry.mode);

    LogMessageHook hook = g_LogMessageHook.load(std::memory_order_acquire);
    if (hook != nullptr &&
        (g_LogMessageHookAnyThread.load(std::memory_order_relaxed) || Thread::CurrentThreadIsMainThread()))
        hook(message, stackTrace, type);

    for (LogHandlerNode* node = g_LogHandlers.load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire))
    {
        if (entry.errorNum != 0)
            CallHandler(node->handler, type, "%s (Error: %d)\n\n", message, entry.errorNum);
        else
            CallHandler(node->handler, type, "%s\n\n", message);
    }

    CppLogEntry record = entry; // record handlers see no null texts either
    record.message = message;
    record.stackTrace = stackTrace;
    record.fileStackTrace = fileStackTrace;
    record.file = file;
    for (std::atomic<LogRecordHandler>& slot : g_LogRecordHandlers)
        if (LogRecordHandler recordHandler = slot.load(std::memory_order_acquire))
            recordHandler(record);

    // The console text is the message, a line break and the file stack trace; it is
    // written as separate arguments so that no buffer has to hold it.
    if (entry.errorNum != 0)
        ConsoleWrite("%s\n%s \n(Error: %i Filename: %s Line: %i)\n\n", message, fileStackTrace,
                     entry.errorNum, file, entry.line);
    else if ((entry.mode & kLogModeMaskFileLine) != 0 ||
             g_StackTraceLogType.load(std::memory_order_relaxed) != StackTraceLogType_None)
        ConsoleWrite("%s\n%s \n(Filename: %s Line: %i)\n\n", message, fileStackTrace, file, entry.line);
    else
        ConsoleWrite("%s\n", message);
}

struct InsideLogScope
{
    InsideLogScope() { t_InsideLog = true; }
    ~InsideLogScope() { t_InsideLog = false; }
};
} // namespace

LogType LogTypeFromMode(int32_t mode)
{
    if (mode & kLogModeMaskException)
        return LogType_Exception;
    if (mode & kLogModeMaskError)
        return LogType_Error;
    if (mode & kLogModeMaskAssert)
        return LogType_Assert;
    if (mode & kLogModeMaskWarning)
        return LogType_Warning;
    return LogType_Log;
}

int32_t LogModeForScriptLogLevel(int level)
{
    int32_t mode;
    switch (level)
    {
    case 0:
        mode = kLogModeScriptLog;
        break;
    case 1:
        mode = kLogModeWarning;
        break;
    case 2:
        mode = kLogModeScriptError;
        break;
    default:
        mode = kLogModeScriptAssert;
        break;
    }
    return mode | kLogModeFromScript;
}

void WriteLogEntry(const CppLogEntry& entry)
{
    if (t_InsideLog)
        return;
    InsideLogScope scope;
    WriteLogEntryGuarded(entry);
}

LogRepeatLimitScope::LogRepeatLimitScope(std::string what)
    : m_What(std::move(what)), m_Counting(t_RepeatLimit == nullptr)
{
    if (m_Counting)
        t_RepeatLimit = this;
}

LogRepeatLimitScope::~LogRepeatLimitScope()
{
    if (!m_Counting)
        return;
    t_RepeatLimit = nullptr;
    for (const Kind& kind : m_Kinds)
    {
        if (kind.seen <= uint64_t(kLinesPerKind))
            continue;
        const std::string message = std::to_string(kind.seen - uint64_t(kLinesPerKind)) +
                                    " more lines like this were left out while " + m_What + ": " + kind.first;
        DebugStringToFile(message.c_str(), 0, "", 0, kind.mode);
    }
}

LogRepeatLimitScope* LogRepeatLimitScope::Current()
{
    return t_RepeatLimit;
}

bool LogRepeatLimitScope::Admit(const char* message, int32_t mode)
{
    // The game's own lines (its log calls, its exceptions) and fatal ones always pass.
    if ((mode & (kLogModeFromScript | kLogModeScriptException | kLogModeFatal)) != 0)
        return true;
    try
    {
        std::string key;
        for (const char* c = message; *c != '\0'; ++c)
        {
            const bool digit = *c >= '0' && *c <= '9';
            if (!digit || key.empty() || key.back() != '#')
                key += digit ? '#' : *c;
        }
        for (Kind& kind : m_Kinds)
            if (kind.mode == mode && kind.key == key)
                return ++kind.seen <= uint64_t(kLinesPerKind);
        if (m_Kinds.size() < kMaxKinds)
            m_Kinds.push_back(Kind{std::move(key), message, mode, 1});
    }
    catch (...)
    {
        // Without memory the entry is logged as it comes.
    }
    return true;
}

void DebugStringToFile(const char* message, int32_t errorNum, const char* file, int32_t line, int32_t mode,
                       int32_t instanceID, int32_t identifier, LogEntryReportCallback reportCallback)
{
    // The guard also covers the stack-trace capture: an allocation failure while the
    // trace is built reports through the log and must not walk the stack again.
    if (t_InsideLog)
        return;
    InsideLogScope scope;
    if (LogRepeatLimitScope* limit = t_RepeatLimit)
        if (!limit->Admit(Text(message), mode))
            return;

    CppLogEntry entry = {Text(message), "",   "",         errorNum,   Text(file),
                         line,          mode, instanceID, identifier, reportCallback};
    try
    {
        std::string stackTrace;
        std::string fileName;
        if (g_StackTraceLogType.load(std::memory_order_relaxed) == StackTraceLogType_Full)
        {
            stackTrace = GetStackTrace(0);
            entry.stackTrace = stackTrace.c_str();
            entry.fileStackTrace = stackTrace.c_str();
            WriteLogEntryGuarded(entry);
            return;
        }
        if (LogStackTraceCallback callback = g_StackTraceCallback.load(std::memory_order_acquire))
        {
            std::string fileStackTrace;
            fileName = entry.file;
            callback(entry.message, stackTrace, fileStackTrace, errorNum, fileName, entry.line, mode,
                     instanceID);
            entry.stackTrace = stackTrace.c_str();
            entry.fileStackTrace = fileStackTrace.c_str();
            entry.file = fileName.c_str();
            WriteLogEntryGuarded(entry);
            return;
        }
    }
    catch (...)
    {
        // No memory for the traces: log the entry without them.
        entry.stackTrace = "";
        entry.fileStackTrace = "";
        entry.file = Text(file);
        entry.line = line;
    }
    WriteLogEntryGuarded(entry);
}

void DebugStringToFileOnce(const char* message, int32_t mode, int32_t instanceID)
{
    message = Text(message);
    {
        std::lock_guard<std::mutex> lock(g_LogOnceMutex);
        if (!g_LogOnceSet.IsNull())
        {
            try
            {
                if (!g_LogOnceSet->keys.insert(LogOnceKey{message, mode, instanceID}).second)
                    return;
            }
            catch (...)
            {
                // The key could not be stored: log anyway rather than lose the message.
            }
        }
    }
    DebugStringToFile(message, 0, "", 0, mode, instanceID, 0, nullptr);
}

void ClearLogOnceSet()
{
    std::lock_guard<std::mutex> lock(g_LogOnceMutex);
    if (!g_LogOnceSet.IsNull())
        g_LogOnceSet->keys.clear();
}

void CreateLogOnceSet()
{
    std::lock_guard<std::mutex> lock(g_LogOnceMutex);
    g_LogOnceSet.Initialize();
}

void DestroyLogOnceSet()
{
    std::lock_guard<std::mutex> lock(g_LogOnceMutex);
    g_LogOnceSet.Destroy();
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleWriteV(Text(format), args);
    va_end(args);
}

void PrintConsoleLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    size_t maximum = maxLineLength < 0 ? 1023 : size_t(maxLineLength);
    if (maximum == 0)
        return; // no piece could make progress
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p != '\0')
    {
        size_t length = strcspn(p, "\r\n");
        bool atBreak = length <= maximum && (p[length] == '\r' || p[length] == '\n');
        if (length > maximum)
            length = maximum;
        printf_console("%.*s\n", int(length), p);
        p += length;
        if (atBreak)
            while (*p == '\r' || *p == '\n')
                ++p;
    }
}

void SetStackTraceLogTypeGlobal(StackTraceLogType type)
{
    g_StackTraceLogType.store(type, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogTypeGlobal()
{
    return StackTraceLogType(g_StackTraceLogType.load(std::memory_order_relaxed));
}

void SetLogStackTraceCallback(LogStackTraceCallback callback)
{
    g_StackTraceCallback.store(callback, std::memory_order_release);
}

void SetManagedLogCallback(LogMessageHook hook, bool anyThread)
{
    g_LogMessageHookAnyThread.store(anyThread, std::memory_order_relaxed);
    g_LogMessageHook.store(hook, std::memory_order_release);
}

void AddLogHandler(LogEntryHandler handler)
{
    if (handler == nullptr)
        return;
    LogHandlerNode* node = new (std::nothrow) LogHandlerNode{handler, {nullptr}};
    if (node == nullptr)
        return; // the allocation front has reported it
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    LogHandlerNode* tail = g_LogHandlers.load(std::memory_order_acquire);
    if (tail == nullptr)
    {
        g_LogHandlers.store(node, std::memory_order_release);
        return;
    }
    while (LogHandlerNode* next = tail->next.load(std::memory_order_acquire))
        tail = next;
    tail->next.store(node, std::memory_order_release);
}

bool AddLogRecordHandler(LogRecordHandler handler)
{
    if (handler == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    std::atomic<LogRecordHandler>* freeSlot = nullptr;
    for (std::atomic<LogRecordHandler>& slot : g_LogRecordHandlers)
    {
        LogRecordHandler installed = slot.load(std::memory_order_relaxed);
        if (installed == handler)
            return false;
        if (installed == nullptr && freeSlot == nullptr)
            freeSlot = &slot;
    }
    if (freeSlot == nullptr)
        return false;
    freeSlot->store(handler, std::memory_order_release);
    return true;
}

void RemoveLogRecordHandler(LogRecordHandler handler)
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    for (std::atomic<LogRecordHandler>& slot : g_LogRecordHandlers)
        if (slot.load(std::memory_order_relaxed) == handler)
            slot.store(nullptr, std::memory_order_release);
}

void SetCleanedLogFile(FILE* stream)
{
    g_CleanedLogStream.store(stream, std::memory_order_release);
    // A second call replaces the stream; one handler serves it.
    if (!g_CleanedLogHandlerInstalled.exchange(true))
        AddLogHandler(CleanedLogHandler);
}

void CleanupLogHandlers()
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    LogHandlerNode* node = g_LogHandlers.exchange(nullptr, std::memory_order_acq_rel);
    g_CleanedLogHandlerInstalled.store(false);
    while (node != nullptr)
    {
        LogHandlerNode* next = node->next.load(std::memory_order_relaxed);
        delete node;
        node = next;
    }
    LogFilePathLocked().clear();
}

std::string SetLogFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    std::string& stored = LogFilePathLocked();
    stored = path;
    if (!stored.empty())
    {
        const char* env = getenv("ZELVA_LOG_FILE");
        if (env != nullptr && env[0] != '\0')
            stored = env;
    }
    return stored;
}

void StoreLogFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    LogFilePathLocked() = path;
}

std::string GetLogFilePath()
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    return LogFilePathLocked();
}

void OpenLogFile()
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    OpenLogFileLocked();
}

void CloseLogFile()
{
    std::lock_guard<std::mutex> lock(g_LogFileMutex);
    CloseLogFileLocked();
    // Until a stream is chosen again, the console's lines are kept anew for the next log file.
    std::unique_lock<std::mutex> early = TryLockEarlyLines();
    if (early.owns_lock())
    {
        g_EarlyLinesDone = false;
        g_EarlyLinesUsed = 0;
        g_EarlyLinesLeftOut = 0;
    }
}

void SetLogPlayerSettingsQuery(LogPlayerSettingsQuery query)
{
    g_PlayerSettingsQuery.store(query, std::memory_order_release);
}

FILE* GetLogStream()
{
    return g_LogStream.load(std::memory_order_acquire);
}

void OpenConsoleFile()
{
    std::string path = GetLogFilePath();
    if (path.empty())
        return;
    // The desktop opener, started with an argument vector (no shell parses the path).
    // "open" is the opener's only verb; a failed start has no "edit" to fall back to.
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
        {
        }
    }
}
