/*
 * Drives the log through its public calls and checks the exact text or callbacks that result.
 * Console output is caught by pointing descriptor 1 at a temporary file, and StdoutCapture::Stop()
 * must run before that text is compared, since it flushes the streams and puts the descriptor
 * back. Hooks, handlers and the script invoker instead record what they receive in globals, which
 * tests reset before they rely on counts or contents. The log's own settings are process-wide, so
 * LogTest installs the main thread id and stack walker before a test and undoes hooks, handlers,
 * files and trace type after it.
 */
#include "Runtime/Foundation/Log/ForwardLogMessageToScripts.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Log/LogRepeatLimit.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Platform/Win32/Heap.h"
#include "Runtime/PlayerShell/StackWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Exported, so that the native stack trace can name them.
[[gnu::noinline]] std::string LogTestNamedCallerOfGetStackTrace(int skip)
{
    // The result is held in a local so that work remains after the call. Together with noinline
    // this keeps a frame of this function on the stack for the walker to find.
    std::string trace = GetStackTrace(skip);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return trace;
}

// Gives the log's own path a caller with a known name. FullModeAttachesTheNativeStack looks for
// this name in the console text, and for the line number 8 in the position block.
[[gnu::noinline]] void LogTestNamedCallerOfDebugStringToFile()
{
    DebugStringToFile("with trace", 0, "", 8, kLogModeLog);
    asm volatile("" ::: "memory");
}

namespace
{
// Returns the whole file as bytes, without newline translation. A file that cannot be opened gives
// an empty string, so a caller can't tell a missing file from an empty one and needs stat() for
// that.
std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

// The process id keeps test runs that go on side by side apart. Within one process the same name
// gives the same path, so TempPath("stdout") names the very file that StdoutCapture writes.
std::string TempPath(const char* name)
{
    const char* dir = getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    return std::string(dir && *dir ? dir : "/tmp") + "/zelva_log_" + std::to_string(getpid()) + "_" + name;
}

// Sends descriptor 1 (or the one given) to a file for the lifetime of the object.
class StdoutCapture
{
public:
    // The file name depends on the descriptor alone, so a capture of standard output and one of
    // standard error can run together. Two captures of the same descriptor share one file: the
    // earlier one must be stopped before the next is made, as the new one truncates the file.
    explicit StdoutCapture(int descriptor = STDOUT_FILENO)
        : m_Path(TempPath(descriptor == STDOUT_FILENO ? "stdout" : "stderr")), m_Descriptor(descriptor)
    {
        // Text still buffered from before the capture has to leave now, or it would be flushed
        // into the capture file later.
        fflush(stdout);
        fflush(stderr);
        // This duplicate is the way back to the original target, which dup2 below replaces.
        m_Saved = dup(m_Descriptor);
        // With O_APPEND each write lands at the current end of the file. That matters when the log
        // opens the same file through a descriptor of its own: two separate offsets would
        // otherwise overwrite each other's text.
        int fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        dup2(fd, m_Descriptor);
        // m_Descriptor now refers to the same open file, so the extra number is no longer needed.
        close(fd);
    }
    ~StdoutCapture()
    {
        // Does nothing when the test has already stopped the capture; otherwise it restores the
        // descriptor even if an ASSERT left the test early.
        Stop();
        unlink(m_Path.c_str());
    }
    // Ends the capture on the first call and returns its text. Later calls return the same stored
    // text without touching the descriptor, so calling it again, also from the destructor, is
    // harmless.
    std::string Stop()
    {
        if (m_Saved != -1)
        {
            // Flushing comes before the descriptor is restored; buffered text would otherwise go
            // to the original target and be missing from the result.
            fflush(stdout);
            fflush(stderr);
            dup2(m_Saved, m_Descriptor);
            close(m_Saved);
            m_Saved = -1;
            // Read once and kept, because a later capture may truncate or unlink the same path.
            m_Text = ReadFile(m_Path);
        }
        return m_Text;
    }

private:
    std::string m_Path;
    std::string m_Text;
    int m_Descriptor;
    // The duplicate of the original descriptor while the capture runs, and -1 once it has stopped.
    int m_Saved = -1;
};

class LogTest : public ::testing::Test
{
protected:
    // Run-time initialisation records the main thread and installs the player's stack walker;
    // the tests run on the main thread.
    void SetUp() override
    {
        // The log compares thread ids with this value to tell the main thread from workers, which
        // the hook and script forwarding tests depend on.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetNativeStackTraceWalker(&WalkStackForLog);
    }
    void TearDown() override
    {
        // Tests that set no trace type, such as StackTraceCallbackFillsTracesAndPosition, count on
        // this value whatever test ran before them.
        SetStackTraceLogTypeGlobal(StackTraceLogType_ScriptOnly);
        SetManagedLogCallback(nullptr, false);
        SetLogStackTraceCallback(nullptr);
        SetLogPlayerSettingsQuery(nullptr);
        // Gives descriptors 1 and 2 back if a test left a log file open, so that later output
        // doesn't end up in it.
        CloseLogFile();
        CleanupLogHandlers();
        DestroyLogOnceSet();
        SetScriptLogCallbackInvoker(nullptr);
        SetNativeStackTraceWalker(nullptr);
    }
};

// One row of the table below: the arguments of a DebugStringToFile call, the trace type in force
// and the complete console text expected from it.
struct FormatCase
{
    const char* message;
    int32_t errorNum;
    const char* file;
    int32_t line;
    int32_t mode;
    StackTraceLogType traceType;
    const char* expected;
};

// The rows pin down when the position block follows the message. A kLogModeLog line with trace
// type None and error number 0 goes without it, while ScriptOnly or error number 5 brings it back
// for the same mode. The error number itself is printed when it is not zero, negative ones
// included, and a null message or file counts as empty text.
TEST_F(LogTest, ConsoleTextFollowsErrorNumberModeAndTraceType)
{
    const FormatCase cases[] = {
        {"msg", 0, "", 42, kLogModeError, StackTraceLogType_ScriptOnly, "msg\n \n(Filename:  Line: 42)\n\n"},
        {"msg", 0, "", 42, kLogModeLog, StackTraceLogType_None, "msg\n"},
        {"warn", 0, "", 3, kLogModeWarning, StackTraceLogType_None, "warn\n \n(Filename:  Line: 3)\n\n"},
        {"scr", 0, "a.cpp", 9, kLogModeScriptError, StackTraceLogType_None,
         "scr\n \n(Filename: a.cpp Line: 9)\n\n"},
        {"plain", 0, "x.cpp", 1, kLogModeLog, StackTraceLogType_ScriptOnly,
         "plain\n \n(Filename: x.cpp Line: 1)\n\n"},
        {"bad", 5, "f.cpp", 7, kLogModeLog, StackTraceLogType_None,
         "bad\n \n(Error: 5 Filename: f.cpp Line: 7)\n\n"},
        {"neg", -2, "", 0, kLogModeError, StackTraceLogType_ScriptOnly,
         "neg\n \n(Error: -2 Filename:  Line: 0)\n\n"},
        {nullptr, 0, nullptr, 4, kLogModeError, StackTraceLogType_ScriptOnly,
         "\n \n(Filename:  Line: 4)\n\n"},
        {nullptr, 0, nullptr, 4, kLogModeLog, StackTraceLogType_None, "\n"},
    };
    for (const FormatCase& c : cases)
    {
        SetStackTraceLogTypeGlobal(c.traceType);
        // A fresh capture for each row truncates the file, so the comparison covers the whole
        // output of one call.
        StdoutCapture capture;
        DebugStringToFile(c.message, c.errorNum, c.file, c.line, c.mode);
        EXPECT_EQ(capture.Stop(), c.expected) << (c.message ? c.message : "(null)");
    }
}

// Written by RecordingHook on whichever thread logs. These are plain variables, so a test joins
// its worker before it reads them.
LogType g_LastHookType;
std::string g_LastHookMessage;
int g_HookCalls = 0;
void RecordingHook(const char* message, const char* stackTrace, LogType type)
{
    g_LastHookType = type;
    g_LastHookMessage = message;
    ++g_HookCalls;
}

// The rows with several bits fix which one wins. 0x200000 alone gives Assert, but together with
// 0x20000 it gives Exception; 0x200 alone gives Warning, but with 0x2000 it gives Error; and 0x804
// is an Error although 0x4 alone is a Log. No bits at all count as Log.
TEST_F(LogTest, ModeBitsSelectTheLogType)
{
    const std::pair<int32_t, LogType> cases[] = {
        {0x1, LogType_Error},       {0x4, LogType_Log},
        {0x200, LogType_Warning},   {0x100, LogType_Error},
        {0x400, LogType_Log},       {0x200000, LogType_Assert},
        {0x4400, LogType_Log},      {0x11, LogType_Error},
        {0x8011, LogType_Error},    {0x40001, LogType_Error},
        {0x40200, LogType_Warning}, {0x804, LogType_Error},
        {0x44, LogType_Error},      {0x20104, LogType_Exception},
        {0x1000, LogType_Warning},  {0x800, LogType_Error},
        {0x2, LogType_Assert},      {0x20000 | 0x200000, LogType_Exception},
        {0x100000, LogType_Error},  {0x80, LogType_Warning},
        {0, LogType_Log},           {0x2000 | 0x200, LogType_Error},
    };
    SetManagedLogCallback(RecordingHook, true);
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    StdoutCapture capture;
    for (const auto& c : cases)
    {
        DebugStringToFile("m", 0, "", 0, c.first);
        // The hook's type and the direct LogTypeFromMode result are checked against the same
        // value, so the logging path and the plain function cannot drift apart.
        EXPECT_EQ(g_LastHookType, c.second) << std::hex << c.first;
        EXPECT_EQ(LogTypeFromMode(c.first), c.second) << std::hex << c.first;
    }
}

// Levels 0 to 2 map to log, warning and error. Level 3 and the out-of-range -1 share the assert
// mode. Every resulting mode carries 0x4000, which leaves the type unchanged: 0x4200 is a Warning
// just as 0x200 is.
TEST_F(LogTest, ScriptLogLevelsMapToModes)
{
    const std::pair<int, std::pair<int32_t, LogType>> cases[] = {
        {0, {0x4400, LogType_Log}},      {1, {0x4200, LogType_Warning}},   {2, {0x4100, LogType_Error}},
        {3, {0x204000, LogType_Assert}}, {-1, {0x204000, LogType_Assert}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LogModeForScriptLogLevel(c.first), c.second.first) << c.first;
        EXPECT_EQ(LogTypeFromMode(LogModeForScriptLogLevel(c.first)), c.second.second) << c.first;
    }
}

// Collects handler calls in the order they happen, across handlers, so that one comparison checks
// both text and order.
std::vector<std::string> g_HandlerLines;
// Puts the type after the letter as one digit: a warning "first" is recorded as "A2first" and an
// error "second" as "A0second". Text past 255 characters is cut by the buffer, so messages used
// with it must stay shorter.
void HandlerA(LogType type, const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_HandlerLines.push_back(std::string("A") + char('0' + type) + buffer);
}
// Leaves the type out, so lines of different types can be compared by text alone.
void HandlerB(LogType type, const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_HandlerLines.push_back(std::string("B") + buffer);
}
// Logs from within a handler, to provoke the nested call that the log has to drop.
void LoggingHandler(LogType, const char*, va_list)
{
    DebugStringToFile("inner from handler", 0, "", 0, kLogModeLog);
}

// Handlers receive neither file, line nor stack, even in Full mode. A non-zero error number is
// added in brackets, and two newlines end the text. HandlerA comes before HandlerB for each
// message because it was added first.
TEST_F(LogTest, HandlersGetTheBareMessageInInsertionOrder)
{
    g_HandlerLines.clear();
    AddLogHandler(HandlerA);
    AddLogHandler(HandlerB);
    SetStackTraceLogTypeGlobal(StackTraceLogType_Full);
    StdoutCapture capture;
    DebugStringToFile("first", 0, "f.cpp", 1, kLogModeWarning);
    DebugStringToFile("second", 12, "f.cpp", 2, kLogModeError);
    capture.Stop();
    const std::vector<std::string> expected = {"A2first\n\n", "Bfirst\n\n", "A0second (Error: 12)\n\n",
                                               "Bsecond (Error: 12)\n\n"};
    EXPECT_EQ(g_HandlerLines, expected);

    // After the cleanup neither handler may be called again, so "third" has to leave the list
    // empty.
    CleanupLogHandlers();
    g_HandlerLines.clear();
    StdoutCapture again;
    DebugStringToFile("third", 0, "", 0, kLogModeLog);
    again.Stop();
    EXPECT_TRUE(g_HandlerLines.empty());
}

// Within a repeat-limit scope a kind's lines past the first few are counted, then told as one
// line at the scope's end; other kinds, other threads, the game's lines and an inner scope
// are not cut.
TEST_F(LogTest, ARepeatLimitScopeCutsEachKindShortAndTellsTheCount)
{
    g_HandlerLines.clear();
    AddLogHandler(HandlerB);
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    StdoutCapture capture;
    const int kLimit = LogRepeatLimitScope::kLinesPerKind;
    {
        LogRepeatLimitScope scope("loading level7");
        {
            // The hundred messages differ in their number alone, from 1000 to 1099, and still
            // count as one kind. The nested scope must not start a count of its own.
            LogRepeatLimitScope inner("an inner load");
            for (int i = 0; i < 100; ++i)
                DebugStringToFile(("The object " + std::to_string(1000 + i) + " is spoiled").c_str(), 0, "",
                                  0, kLogModeError);
        }
        EXPECT_EQ(g_HandlerLines.size(), size_t(kLimit)) << "the inner scope counts into the outer one";
        DebugStringToFile("The object 7 is spoiled", 0, "", 0, kLogModeWarning); // another mode
        DebugStringToFile("Another fault", 0, "", 0, kLogModeError);
        // Ten equal lines marked as coming from a script pass uncut, even though their text is of
        // one kind.
        for (int i = 0; i < 10; ++i)
            DebugStringToFile("Spawned 3", 0, "", 0, kLogModeLog | kLogModeFromScript);
        // The scope belongs to the thread that opened it, so ten equal lines from this worker all
        // arrive.
        std::thread other(
            []
            {
                for (int i = 0; i < 10; ++i)
                    DebugStringToFile("From another thread", 0, "", 0, kLogModeLog);
            });
        other.join();
        // The sum is the cut kind at its limit, the warning and the other error, ten script lines
        // and ten lines from the worker.
        EXPECT_EQ(g_HandlerLines.size(), size_t(kLimit + 2 + 10 + 10));
    }
    capture.Stop();
    // The extra line is the summary written when the scope ends. One kind went past the limit, so
    // there is one such line.
    ASSERT_EQ(g_HandlerLines.size(), size_t(kLimit + 2 + 10 + 10 + 1));
    EXPECT_EQ(g_HandlerLines[0], "BThe object 1000 is spoiled\n\n");
    // The count in the summary is what was left out, 100 less the limit, and the text quoted is
    // the first line of the kind.
    EXPECT_EQ(g_HandlerLines.back(),
              "B" + std::to_string(100 - kLimit) +
                  " more lines like this were left out while loading level7: The object 1000 is spoiled\n\n");
    // After the scope every line is logged again.
    for (int i = 0; i < 10; ++i)
        DebugStringToFile("The object 1 is spoiled", 0, "", 0, kLogModeError);
    EXPECT_EQ(g_HandlerLines.size(), size_t(kLimit + 2 + 10 + 10 + 1 + 10));
    CleanupLogHandlers();
    g_HandlerLines.clear();
}

// Tries both ways back into the log from inside a hook: DebugStringToFile, which the guard stops,
// and printf_console, which goes through.
void LoggingHook(const char* message, const char*, LogType)
{
    ++g_HookCalls;
    DebugStringToFile("inner from hook", 0, "", 0, kLogModeLog);
    printf_console("console from hook\n");
}

// The expected order also shows that the hook runs before the entry itself reaches the console.
// Neither "inner from hook" nor "inner from handler" may appear.
TEST_F(LogTest, LogCallsFromInsideTheLogAreDropped)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    g_HookCalls = 0;
    SetManagedLogCallback(LoggingHook, true);
    AddLogHandler(LoggingHandler);
    StdoutCapture capture;
    DebugStringToFile("outer", 0, "", 0, kLogModeLog);
    // printf_console has no guard: it still writes; the nested entries do not.
    EXPECT_EQ(capture.Stop(), "console from hook\nouter\n");
    // A nested entry that got through would have called the hook a second time.
    EXPECT_EQ(g_HookCalls, 1);

    // The guard is released after each entry.
    SetManagedLogCallback(nullptr, false);
    CleanupLogHandlers();
    // Reuses the file of the first capture, which is fine because that one is stopped and holds
    // its text in memory.
    StdoutCapture next;
    DebugStringToFile("next", 0, "", 0, kLogModeLog);
    EXPECT_EQ(next.Stop(), "next\n");
}

// With anyThread false the worker's line leaves the count at 0 and the main thread's line makes it
// 1; with true the counts are 1 and then 2.
TEST_F(LogTest, HookRunsOnTheMainThreadUnlessAnyThreadIsSet)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    StdoutCapture capture;
    for (bool anyThread : {false, true})
    {
        g_HookCalls = 0;
        SetManagedLogCallback(RecordingHook, anyThread);
        std::thread worker([] { DebugStringToFile("worker", 0, "", 0, kLogModeLog); });
        // The join puts the worker's change of g_HookCalls before the read below, as the counter
        // is not atomic.
        worker.join();
        EXPECT_EQ(g_HookCalls, anyThread ? 1 : 0);
        DebugStringToFile("main", 0, "", 0, kLogModeLog);
        EXPECT_EQ(g_HookCalls, anyThread ? 2 : 1);
        EXPECT_EQ(g_LastHookMessage, "main");
    }
}

// Holds copies of the text, so a record stays valid after the invoker has returned.
struct ScriptCall
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool mainThread;
};
std::vector<ScriptCall> g_ScriptCalls;
void RecordingInvoker(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    g_ScriptCalls.push_back({message, stackTrace, type, isMainThread});
}

// Without an invoker the message is dropped rather than kept for later: "before scripting" doesn't
// show up once the invoker is set, and the list holds exactly the two later lines.
TEST_F(LogTest, ForwardingToScriptsNeedsTheScriptingSide)
{
    g_ScriptCalls.clear();
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    SetManagedLogCallback(ForwardLogMessageToScripts, true);
    StdoutCapture capture;
    DebugStringToFile("before scripting", 0, "", 0, kLogModeLog);
    EXPECT_TRUE(g_ScriptCalls.empty());

    SetScriptLogCallbackInvoker(RecordingInvoker);
    DebugStringToFile("from main", 0, "", 0, kLogModeWarning);
    std::thread worker([] { DebugStringToFile("from worker", 0, "", 0, kLogModeError); });
    worker.join();
    capture.Stop();
    ASSERT_EQ(g_ScriptCalls.size(), 2u);
    EXPECT_EQ(g_ScriptCalls[0].message, "from main");
    EXPECT_EQ(g_ScriptCalls[0].type, LogType_Warning);
    // The flag comes from comparing the logging thread with the main thread id set in SetUp.
    EXPECT_TRUE(g_ScriptCalls[0].mainThread);
    EXPECT_EQ(g_ScriptCalls[1].message, "from worker");
    EXPECT_EQ(g_ScriptCalls[1].type, LogType_Error);
    EXPECT_FALSE(g_ScriptCalls[1].mainThread);
}

TEST_F(LogTest, LogOnceFiltersByMessageModeAndInstance)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    {
        // Without the set every call logs.
        StdoutCapture capture;
        DebugStringToFileOnce("x", kLogModeLog, 0);
        DebugStringToFileOnce("x", kLogModeLog, 0);
        EXPECT_EQ(capture.Stop(), "x\nx\n");
    }
    CreateLogOnceSet();
    {
        StdoutCapture capture;
        DebugStringToFileOnce("x", kLogModeLog, 0);
        DebugStringToFileOnce("x", kLogModeLog, 0);
        DebugStringToFileOnce("x", kLogModeLog, 7); // other instance
        DebugStringToFileOnce("x", kLogModeLog, 7);
        DebugStringToFileOnce("x", kLogModeLog | kLogModeFromScript, 0); // other mode
        DebugStringToFileOnce("y", kLogModeLog, 0);                      // other text
        DebugStringToFileOnce(nullptr, kLogModeLog, 0);
        DebugStringToFileOnce("", kLogModeLog, 0);
        // Three lines "x" stand for instance 0, instance 7 and the script mode; then comes "y".
        // The last newline is the null message, logged as an empty line, and the empty string
        // after it counts as its repeat.
        EXPECT_EQ(capture.Stop(), "x\nx\nx\ny\n\n");
    }
    // Clearing forgets what was logged but keeps the filter on: "x" appears again, though once.
    // Without a set it would appear twice, as at the start of this test.
    ClearLogOnceSet();
    {
        StdoutCapture capture;
        DebugStringToFileOnce("x", kLogModeLog, 0);
        DebugStringToFileOnce("x", kLogModeLog, 0);
        EXPECT_EQ(capture.Stop(), "x\n");
    }
}

// Races eight threads on one shared key and on keys of their own. The shared text must appear once
// in total, however the 1600 calls interleave.
TEST_F(LogTest, LogOnceFromManyThreadsLogsOnce)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    CreateLogOnceSet();
    StdoutCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    DebugStringToFileOnce("shared", kLogModeLog, 0);
                    // The instance alternates between 0 and 1, which makes two keys for each
                    // thread, so each "own" text is expected exactly twice.
                    DebugStringToFileOnce(("own " + std::to_string(t)).c_str(), kLogModeLog, i % 2);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    std::string text = capture.Stop();
    size_t shared = 0;
    for (size_t at = text.find("shared\n"); at != std::string::npos; at = text.find("shared\n", at + 1))
        ++shared;
    EXPECT_EQ(shared, 1u);
    // Looks for a first and a second match and then for the absence of a third. The newline at the
    // end of the pattern makes it match whole lines.
    for (int t = 0; t < 8; ++t)
    {
        std::string own = "own " + std::to_string(t) + "\n";
        size_t first = text.find(own);
        ASSERT_NE(first, std::string::npos);
        size_t second = text.find(own, first + 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_EQ(text.find(own, second + 1), std::string::npos);
    }
}

// Checks that entries from different threads are not mixed. The loop index goes into both the
// message and the line number, so "T3-17" must be followed by "Line: 17"; a piece of another entry
// would break that pair.
TEST_F(LogTest, ManyThreadsWriteWholeEntries)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_ScriptOnly);
    // Both are compile-time constants, which is why the lambda can use kEntries without capturing
    // it.
    const int kThreads = 8, kEntries = 300;
    StdoutCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kEntries; ++i)
                {
                    std::string message = "T" + std::to_string(t) + "-" + std::to_string(i);
                    DebugStringToFile(message.c_str(), 0, "", i, kLogModeError);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    std::string text = capture.Stop();
    // Each entry is "<msg>\n \n(Filename:  Line: <i>)\n\n": split on the blank line.
    std::map<std::string, int> seen;
    size_t at = 0;
    while (at < text.size())
    {
        // The two newlines inside an entry have a space between them, so the first blank line
        // found is really the end of the entry.
        size_t end = text.find("\n\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string entry = text.substr(at, end - at);
        size_t nl = entry.find('\n');
        ASSERT_NE(nl, std::string::npos) << entry;
        std::string message = entry.substr(0, nl);
        std::string index = message.substr(message.find('-') + 1);
        EXPECT_EQ(entry.substr(nl), "\n \n(Filename:  Line: " + index + ")") << entry;
        ++seen[message];
        at = end + 2;
    }
    // 8 threads with 300 entries each give 2400 different messages. The loop below then rules out
    // that one was written twice.
    EXPECT_EQ(seen.size(), size_t(kThreads * kEntries));
    for (const auto& item : seen)
        EXPECT_EQ(item.second, 1) << item.first;
}

// Sends 3 MiB through both DebugStringToFile and printf_console, far beyond what a fixed buffer
// would hold. The closing "|" shows that the end of the text arrived.
TEST_F(LogTest, HugeMessageIsWrittenWhole)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    std::string huge(3 * 1024 * 1024, 'h');
    // One odd character makes the text uneven, so pieces that are swapped or shifted show up in
    // the comparison.
    huge[12345] = 'k';
    StdoutCapture capture;
    DebugStringToFile(huge.c_str(), 0, "", 0, kLogModeLog);
    printf_console("%s|", huge.c_str());
    EXPECT_EQ(capture.Stop(), huge + "\n" + huge + "|");
}

// The crash path writes to the console from a signal handler, where the heap may be in any
// state: a console write takes no heap memory, also as the stream's first write (a stream
// takes its buffer from the heap then). In a child, whose standard output is a fresh stream.
TEST_F(LogTest, AConsoleWriteTakesNoHeapMemoryEvenAsTheStreamsFirst)
{
    const std::string path = TempPath("first-write");
    // The child gets its own copy of the heap and streams, so reopening stdout there leaves the
    // test process alone.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (freopen(path.c_str(), "w", stdout) == nullptr)
            _exit(2);
        // Measures the bytes in use on the heap just around the write. A stream buffer taken on
        // the first write would stay allocated and raise the second figure.
        const size_t before = mallinfo2().uordblks;
        printf_console("Crash!!! %d %s\n", 11, "first");
        const size_t after = mallinfo2().uordblks;
        // _exit skips the exit handlers and the flushing of streams. The text checked below must
        // therefore have left the process by itself, without help from a flush at exit. Code 1
        // means that heap use changed, and 2 that stdout could not be reopened.
        _exit(after == before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that died from a signal has no exit code, so this is checked before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write took heap memory";
    EXPECT_EQ(ReadFile(path), "Crash!!! 11 first\n");
    unlink(path.c_str());
}

// Text is split at each \r or \n, empty pieces are dropped and each piece is cut to the maximum.
// With -1 the limit is 1023 characters, so 3000 become 1023 + 1023 + 954. A piece that exactly
// fills the limit, as "abc" does with 3, adds no empty line.
TEST_F(LogTest, PrintConsoleLinesSplitsOnBreaksAndLength)
{
    const std::string line3000(3000, 'q');
    const struct
    {
        std::string text;
        int max;
        std::string expected;
    } cases[] = {
        {"a\r\n\r\nbc", -1, "a\nbc\n"},
        {"\r\n\n\rlead\n", -1, "lead\n"},
        {line3000, -1,
         std::string(1023, 'q') + "\n" + std::string(1023, 'q') + "\n" + std::string(954, 'q') + "\n"},
        {"abcdefg", 3, "abc\ndef\ng\n"},
        {"abc\n\ndef", 3, "abc\ndef\n"},
        {"abcd\nx", 3, "abc\nd\nx\n"},
        {"", -1, ""},
        {"\n\r\n", -1, ""},
    };
    for (const auto& c : cases)
    {
        StdoutCapture capture;
        PrintConsoleLines(c.text.c_str(), c.max);
        EXPECT_EQ(capture.Stop(), c.expected) << c.text.substr(0, 20);
    }
    StdoutCapture capture;
    // A null text and a maximum of 0 write nothing at all, not even a newline.
    PrintConsoleLines(nullptr);
    PrintConsoleLines("zero", 0);
    EXPECT_EQ(capture.Stop(), "");
}

// Fills every output with a recognisable value. The test can then tell which trace goes to the
// console, which goes to scripts, and whether the position given by the caller was replaced.
void ReplacingTraceCallback(const char* message, std::string& stackTrace, std::string& fileStackTrace,
                            int32_t, std::string& file, int32_t& line, int32_t, int32_t)
{
    stackTrace = std::string("managed trace of ") + message;
    fileStackTrace = "at Script.cs:3\n";
    file = "Script.cs";
    line = 3;
}

TEST_F(LogTest, StackTraceCallbackFillsTracesAndPosition)
{
    SetLogStackTraceCallback(ReplacingTraceCallback);
    SetManagedLogCallback(ForwardLogMessageToScripts, true);
    g_ScriptCalls.clear();
    SetScriptLogCallbackInvoker(RecordingInvoker);
    StdoutCapture capture;
    DebugStringToFile("boom", 0, "", 1, kLogModeScriptError);
    EXPECT_EQ(capture.Stop(), "boom\nat Script.cs:3\n \n(Filename: Script.cs Line: 3)\n\n");
    ASSERT_EQ(g_ScriptCalls.size(), 1u);
    EXPECT_EQ(g_ScriptCalls[0].stackTrace, "managed trace of boom");
}

// An entry brings its own traces, so the trace type None doesn't suppress them. The third string
// is what the console prints after the message; the second, "trace", doesn't appear there.
TEST_F(LogTest, WriteLogEntryUsesTheGivenTraces)
{
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    CppLogEntry entry = {
        "Exception: x", "trace", "  at A.B()\n", 0, nullptr, 0, kLogModeManagedException, 5, 0, nullptr};
    g_HookCalls = 0;
    SetManagedLogCallback(RecordingHook, true);
    StdoutCapture capture;
    WriteLogEntry(entry);
    EXPECT_EQ(capture.Stop(), "Exception: x\n  at A.B()\n \n(Filename:  Line: 0)\n\n");
    EXPECT_EQ(g_LastHookType, LogType_Exception);
}

TEST_F(LogTest, WithoutAStackWalkerTracesAreEmpty)
{
    // Takes away the walker that SetUp installed. Full mode must then write the entry with its
    // position and without a trace.
    SetNativeStackTraceWalker(nullptr);
    EXPECT_EQ(GetStackTrace(0), "");
    SetStackTraceLogTypeGlobal(StackTraceLogType_Full);
    StdoutCapture capture;
    DebugStringToFile("no walker", 0, "", 3, kLogModeLog);
    EXPECT_EQ(capture.Stop(), "no walker\n \n(Filename:  Line: 3)\n\n");
}

// Frame 0 is GetStackTrace itself and its caller comes next. Skipping one frame therefore moves
// LogTestNamedCallerOfGetStackTrace to the top line and makes the trace one line shorter.
TEST_F(LogTest, FullModeAttachesTheNativeStack)
{
    std::string trace = LogTestNamedCallerOfGetStackTrace(0);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.compare(0, 2, "0x"), 0) << trace;
    EXPECT_EQ(trace.back(), '\n');
    std::string firstLine = trace.substr(0, trace.find('\n'));
    EXPECT_NE(firstLine.find("GetStackTrace"), std::string::npos) << trace;
    EXPECT_NE(trace.find("LogTestNamedCallerOfGetStackTrace"), std::string::npos) << trace;

    // Skipping one frame drops the top line.
    std::string skipped = LogTestNamedCallerOfGetStackTrace(1);
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), '\n') + 1,
              std::count(trace.begin(), trace.end(), '\n'));
    EXPECT_NE(skipped.substr(0, skipped.find('\n')).find("LogTestNamedCallerOfGetStackTrace"),
              std::string::npos)
        << skipped;

    SetStackTraceLogTypeGlobal(StackTraceLogType_Full);
    StdoutCapture capture;
    LogTestNamedCallerOfDebugStringToFile();
    std::string text = capture.Stop();
    EXPECT_EQ(text.compare(0, 11, "with trace\n"), 0) << text;
    EXPECT_NE(text.find("DebugStringToFile"), std::string::npos) << text;
    EXPECT_NE(text.find("LogTestNamedCallerOfDebugStringToFile"), std::string::npos) << text;
    // The position block comes after the trace, so the trace must not replace it.
    EXPECT_NE(text.find(" \n(Filename:  Line: 8)\n\n"), std::string::npos) << text;
}

// A non-empty ZELVA_LOG_FILE replaces a non-empty path. An empty variable is ignored, and an empty
// path stays empty even when the variable is set, so the variable cannot turn a log file on by
// itself.
TEST_F(LogTest, LogFilePathYieldsToTheEnvironment)
{
    const struct
    {
        const char* path;
        const char* env;
        const char* expected;
    } cases[] = {
        {"Data/output_log.txt", nullptr, "Data/output_log.txt"},
        {"Data/output_log.txt", "", "Data/output_log.txt"},
        {"Data/output_log.txt", "/tmp/env.log", "/tmp/env.log"},
        {"", "/tmp/env.log", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.path);
        // Each row sets or clears the variable, so that no value is left over from the row before.
        if (c.env)
            setenv("ZELVA_LOG_FILE", c.env, 1);
        else
            unsetenv("ZELVA_LOG_FILE");
        EXPECT_EQ(SetLogFilePath(c.path), c.expected);
        EXPECT_EQ(GetLogFilePath(), c.expected);
    }
    unsetenv("ZELVA_LOG_FILE");
    // The cleanup forgets the path as well as the handlers.
    CleanupLogHandlers();
    EXPECT_EQ(GetLogFilePath(), "");
}

// What SettingsQuery answers. Tests change it midway to act out the moment when the player
// settings come into existence.
LogPlayerSettingsState g_SettingsState = kLogPlayerSettingsMissing;
LogPlayerSettingsState SettingsQuery()
{
    return g_SettingsState;
}

TEST_F(LogTest, ConsoleGoesToTheLogFileOnceThePlayerSettingsAskForIt)
{
    std::string logPath = TempPath("player.log");
    unlink(logPath.c_str());
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    SetLogFilePath(logPath);
    SetLogPlayerSettingsQuery(SettingsQuery);
    StdoutCapture capture;

    g_SettingsState = kLogPlayerSettingsMissing;
    // While the settings are missing the line goes to standard output and no stream is chosen yet,
    // so a later write can still pick the log file.
    printf_console("early\n");
    EXPECT_EQ(GetLogStream(), nullptr);

    g_SettingsState = kLogPlayerSettingsUsePlayerLog;
    // The first writes after the settings exist race to choose the stream: one opens it.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 50; ++i)
                    DebugStringToFile(("file " + std::to_string(t) + " " + std::to_string(i)).c_str(), 0, "",
                                      0, kLogModeLog);
            });
    for (std::thread& thread : threads)
        thread.join();
    // The stream is stdout even though the log is a file: descriptor 1 itself has been redirected.
    // Standard error goes along, which is why the line below is expected in the log.
    EXPECT_EQ(GetLogStream(), stdout);
    fprintf(stderr, "stderr too\n");

    // Closing also clears the chosen stream and the path. The next write would choose anew, so the
    // settings are set back to missing before "late".
    CloseLogFile();
    EXPECT_EQ(GetLogStream(), nullptr);
    EXPECT_EQ(GetLogFilePath(), "");
    g_SettingsState = kLogPlayerSettingsMissing;
    printf_console("late\n");
    EXPECT_EQ(capture.Stop(), "early\nlate\n");

    std::string logged = ReadFile(logPath);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_NE(logged.find("file " + std::to_string(t) + " " + std::to_string(i) + "\n"),
                      std::string::npos);
    EXPECT_NE(logged.find("stderr too\n"), std::string::npos);
    // A log the player makes is its user's alone: games log what their players type.
    struct stat made = {};
    ASSERT_EQ(stat(logPath.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    unlink(logPath.c_str());
}

// What the console says before the log file opens (the command line's refusals come before the
// player settings exist) reaches the log too: kept, and written at its start, after what the file
// already holds, each line once. Past the bound the rest is only counted, in one line.
TEST_F(LogTest, LinesSaidBeforeTheLogFileOpensAreWrittenAtItsStart)
{
    const std::string longLine(2000, 'l'); // past the console's stack buffer
    std::string many;
    // A line has 97 characters plus the digits of its number: 98 for 0 to 9, 99 for 10 to 99 and
    // 100 from there on, 99890 in all.
    for (int i = 0; i < 1000; ++i)
        many += "line " + std::to_string(i) + " " + std::string(90, 'm') + "\n";
    const struct
    {
        const char* name;
        std::vector<std::string> before; // said while the settings do not exist yet
        std::string kept;                // what the log holds of them
    } cases[] = {
        {"a refusal and a plain line",
         {"refused before the log\n", longLine + "\n"},
         "refused before the log\n" + longLine + "\n"},
        {"nothing before", {}, ""},
        // About 98 KB, of which the 64 KiB bound holds the first 656 lines whole.
        {"more than the bound", {many}, ""},
    };
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    SetLogPlayerSettingsQuery(SettingsQuery);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string logPath = TempPath("early.log");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the log opens the file.
        std::ofstream(logPath) << "first line\n";
        SetLogFilePath(logPath);
        g_SettingsState = kLogPlayerSettingsMissing;
        std::string said;
        {
            StdoutCapture capture;
            for (const std::string& text : c.before)
            {
                // The long text is sent line by line, so the bound is met at a line break and not
                // inside a single huge write.
                if (text == many)
                    for (size_t start = 0; start < many.size(); start = many.find('\n', start) + 1)
                        printf_console("%s", many.substr(start, many.find('\n', start) + 1 - start).c_str());
                else
                    DebugStringToFile(text.substr(0, text.size() - 1).c_str(), 0, "", 0, kLogModeLog);
            }
            g_SettingsState = kLogPlayerSettingsUsePlayerLog;
            // This is the first write that finds the settings, so it opens the file. The kept
            // lines have to be written before this one.
            printf_console("after the log opened\n");
            // The two redirections are undone in reverse order: closing the log gives descriptor 1
            // back to the capture, and Stop then gives it back to the original target.
            CloseLogFile();
            said = capture.Stop();
        }
        std::string expected = "first line\n" + c.kept;
        if (std::string(c.name) == "more than the bound")
        {
            size_t end = 0;
            int lines = 0;
            // Adds whole lines as long as they fit in 65536 bytes. The first 100 lines take 9890
            // and 556 more take 55600, together 65490 for 656 lines; one more would make 65590.
            // The remaining 344 appear as a count.
            while (many.find('\n', end) + 1 <= 64 * 1024)
            {
                end = many.find('\n', end) + 1;
                ++lines;
            }
            EXPECT_EQ(lines, 656);
            expected += many.substr(0, end) + "(" + std::to_string(1000 - lines) +
                        " more lines said before the log file opened are on the standard output only)\n";
        }
        EXPECT_EQ(ReadFile(logPath), expected + "after the log opened\n");
        // Standard output had them as they were said, and not the lines after the log opened.
        std::string before;
        for (const std::string& text : c.before)
            before += text;
        // Standard output must hold each early line, including those past the bound that the log
        // merely counts.
        EXPECT_EQ(said, before);
        unlink(logPath.c_str());
    }
    // Lines said before a run without a log file are not kept for a later one.
    const std::string logPath = TempPath("later.log");
    unlink(logPath.c_str());
    g_SettingsState = kLogPlayerSettingsMissing;
    {
        StdoutCapture capture;
        printf_console("before a run without a log file\n");
        SetLogFilePath("");
        // With an empty path this write settles on standard output, and the line kept so far is
        // given up.
        g_SettingsState = kLogPlayerSettingsUsePlayerLog;
        printf_console("on standard output\n");
        SetLogFilePath(logPath);
        OpenLogFile();
        printf_console("in the later log\n");
        CloseLogFile();
    }
    EXPECT_EQ(ReadFile(logPath), "in the later log\n");
    unlink(logPath.c_str());
    // A log file that is the standard output itself showed them already: not written twice.
    g_SettingsState = kLogPlayerSettingsMissing;
    {
        StdoutCapture capture;
        printf_console("said once\n");
        // This is the file that the capture has put under descriptor 1, so the early line is
        // already in it when the log opens.
        SetLogFilePath(TempPath("stdout"));
        g_SettingsState = kLogPlayerSettingsUsePlayerLog;
        printf_console("into the same file\n");
        CloseLogFile();
        EXPECT_EQ(capture.Stop(), "said once\ninto the same file\n");
    }
}

TEST_F(LogTest, PlayerSettingsWithoutPlayerLogChooseStandardOutput)
{
    std::string logPath = TempPath("unused.log");
    unlink(logPath.c_str());
    SetLogFilePath(logPath);
    SetLogPlayerSettingsQuery(SettingsQuery);
    g_SettingsState = kLogPlayerSettingsNoPlayerLog;
    StdoutCapture capture;
    printf_console("to stdout\n");
    EXPECT_EQ(GetLogStream(), stdout);
    EXPECT_EQ(capture.Stop(), "to stdout\n");
    struct stat info;
    // GetLogStream() gives stdout for a redirected log too, so the missing file is what proves
    // that no log was opened.
    EXPECT_NE(stat(logPath.c_str(), &info), 0);
}

TEST_F(LogTest, UnopenableLogFileFallsBackToStandardOutput)
{
    const std::string folder = TempPath("folder");
    mkdir(folder.c_str(), 0755);
    const std::string fifo = TempPath("fifo");
    // Nothing reads from this pipe. A plain blocking open for writing would wait for a reader, so
    // the open of the log must not block here or the test would hang.
    mkfifo(fifo.c_str(), 0644);
    // A log another running player writes: it holds the log's lock (any other open file of
    // it conflicts the same way, within this process too).
    const std::string held = TempPath("held.log");
    const int holder = open(held.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_NE(holder, -1);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    // A link in the log's place is not followed, wherever it points.
    const std::string target = TempPath("link-target.txt");
    const std::string link = TempPath("link.log");
    const std::string dangling = TempPath("dangling.log");
    std::ofstream(target) << "kept";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Points to a file that doesn't exist. An open that followed the link and created files would
    // make it, which the stat() below checks.
    ASSERT_EQ(symlink(TempPath("created-through-link.txt").c_str(), dangling.c_str()), 0);
    const std::string paths[] = {folder, TempPath("missing/dir/log.txt"), fifo, held, link, dangling};
    for (const std::string& path : paths)
    {
        SetLogFilePath(path);
        StdoutCapture capture;
        OpenLogFile();
        EXPECT_EQ(GetLogStream(), stdout);
        // A failed open clears the path, so the log no longer claims to write to a file.
        EXPECT_EQ(GetLogFilePath(), "") << path;
        printf_console("still here\n");
        EXPECT_EQ(capture.Stop(), "still here\n") << path;
        CloseLogFile();
    }
    EXPECT_EQ(ReadFile(held), "") << "the other player's log was written into";
    EXPECT_EQ(ReadFile(target), "kept");
    struct stat info;
    EXPECT_NE(stat(TempPath("created-through-link.txt").c_str(), &info), 0)
        << "a file was made through a link";
    unlink(link.c_str());
    unlink(dangling.c_str());
    unlink(target.c_str());
    // Closing the descriptor also releases the lock on the held log.
    close(holder);
    rmdir(folder.c_str());
    unlink(fifo.c_str());
    unlink(held.c_str());
}

// The second open must not take first.log for the original standard output. If it saved descriptor
// 1 while that still pointed there, "three" would end up in first.log after the close.
TEST_F(LogTest, OpeningTwiceKeepsTheOriginalStandardOutput)
{
    const std::string first = TempPath("first.log"), second = TempPath("second.log");
    StdoutCapture capture;
    SetLogFilePath(first);
    OpenLogFile();
    printf_console("one\n");
    SetLogFilePath(second);
    OpenLogFile();
    printf_console("two\n");
    CloseLogFile();
    printf_console("three\n");
    EXPECT_EQ(capture.Stop(), "three\n");
    EXPECT_EQ(ReadFile(first), "one\n");
    EXPECT_EQ(ReadFile(second), "two\n");
    unlink(first.c_str());
    unlink(second.c_str());
}

TEST_F(LogTest, AFailingLogFileSaysSoOnceAndTheLogGoesOnOnTheOriginalStandardError)
{
    StdoutCapture capturedOut;
    StdoutCapture capturedErr(STDERR_FILENO);
    // This device can be opened, but each write to it fails for lack of space. The failure thus
    // shows at the first line and not in OpenLogFile().
    SetLogFilePath("/dev/full");
    OpenLogFile();
    ASSERT_EQ(GetLogStream(), stdout) << "the full device opens as a log";
    printf_console("first\n");
    printf_console("second\n");
    // Past the stack buffer the write goes through the stream.
    const std::string longLine(3000, 'x');
    printf_console("%s\n", longLine.c_str());
    // Written past the log's own functions. It arrives in the standard error capture because
    // descriptor 2 no longer leads to the failing device.
    fprintf(stderr, "from stderr\n");
    CloseLogFile();
    printf_console("after close\n");
    const std::string err = capturedErr.Stop();
    EXPECT_EQ(capturedOut.Stop(), "after close\n") << "closing gives standard output back";
    const std::string notice = "Writing the log file /dev/full failed";
    ASSERT_NE(err.find(notice), std::string::npos) << err;
    EXPECT_EQ(err.find(notice, err.find(notice) + 1), std::string::npos) << "said once";
    // Nothing may be lost in the switch, including the line whose write revealed the failure.
    for (const std::string& text :
         {std::string("first\n"), std::string("second\n"), longLine + "\n", std::string("from stderr\n")})
        EXPECT_NE(err.find(text), std::string::npos) << text.substr(0, 20);
}

TEST_F(LogTest, LogFileNamingStandardOutputStillReachesIt)
{
    // The path is looked up when the log opens, not here. By then descriptor 1 is the capture
    // file, so that is what the log reaches.
    SetLogFilePath("/dev/stdout");
    StdoutCapture capture;
    OpenLogFile();
    printf_console("via dev stdout\n");
    CloseLogFile();
    printf_console("after close\n");
    EXPECT_EQ(capture.Stop(), "via dev stdout\nafter close\n");
}

TEST_F(LogTest, CleanedLogFileReceivesBareMessages)
{
    std::string path = TempPath("cleaned.log");
    FILE* stream = fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    SetCleanedLogFile(stream);
    SetCleanedLogFile(nullptr); // a failed open hands over no stream: ignored safely
    SetCleanedLogFile(stream);
    StdoutCapture capture;
    // The cleaned log gets neither the file name nor the line, while the error number 3 of the
    // next message is kept in brackets.
    DebugStringToFile("clean one", 0, "file.cpp", 10, kLogModeError);
    DebugStringToFile("clean two", 3, "", 0, kLogModeWarning);
    capture.Stop();
    // The handler must be gone before the stream is closed, or a later message would be written to
    // a closed stream. The test opened the stream and closes it itself.
    CleanupLogHandlers();
    fclose(stream);
    // Setting the stream again replaces it; the handler is installed once.
    EXPECT_EQ(ReadFile(path), "clean one\n\nclean two (Error: 3)\n\n");
    unlink(path.c_str());
}

// A cleaned log whose writes fail (here /dev/full) says so once in the player log, whose lines go
// on whole, and is written no more.
TEST_F(LogTest, ACleanedLogThatCannotBeWrittenSaysSoOnceAndTheLogGoesOn)
{
    FILE* stream = fopen("/dev/full", "w");
    ASSERT_NE(stream, nullptr);
    SetCleanedLogFile(stream);
    StdoutCapture capture;
    // Two lines are logged so that a notice repeated for each failed write would be found.
    DebugStringToFile("kept one", 0, "file.cpp", 10, kLogModeLog);
    DebugStringToFile("kept two", 0, "file.cpp", 11, kLogModeLog);
    const std::string text = capture.Stop();
    CleanupLogHandlers();
    fclose(stream);
    const std::string notice =
        "Writing the cleaned log file failed (No space left on device): no more of it is "
        "written; its lines are in the player log\n";
    const size_t first = text.find(notice);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(notice, first + 1), std::string::npos) << "said more than once:\n" << text;
    EXPECT_NE(text.find("kept one"), std::string::npos) << text;
    EXPECT_NE(text.find("kept two"), std::string::npos) << text;
}

TEST_F(LogTest, ConvenienceMacrosCarryTheirModes)
{
    g_HookCalls = 0;
    SetManagedLogCallback(RecordingHook, true);
    StdoutCapture capture;
    WarningString("w");
    EXPECT_EQ(g_LastHookType, LogType_Warning);
    LogString("l");
    EXPECT_EQ(g_LastHookType, LogType_Log);
    ErrorStringObject("e", 12);
    EXPECT_EQ(g_LastHookType, LogType_Error);
    // A failed condition is logged with its source text and execution goes on.
    Assert(1 + 1 == 3);
    EXPECT_EQ(g_LastHookMessage, "Assertion failed: 1 + 1 == 3");
    Assert(true);
    // Warning, log, error and the failed assertion make four calls; Assert(true) adds none.
    EXPECT_EQ(g_HookCalls, 4);
    std::string text = capture.Stop();
    EXPECT_NE(text.find("Assertion failed: 1 + 1 == 3\n \n(Filename:  Line: "), std::string::npos) << text;
}
// Atomic, since the heap hook that reads it can be asked from whichever thread allocates.
std::atomic<bool> g_FailAllocations{false};
// Answers true to make an allocation fail, whatever its size and alignment.
bool FailingHeap(std::size_t, std::size_t)
{
    return g_FailAllocations.load();
}

TEST_F(LogTest, LoggingWorksWhileAllocationsFail)
{
    // Warm up the lazily built pieces (stack walker, path text) while memory is there.
    GetStackTrace(0);
    GetLogFilePath();
    const StackTraceLogType modes[] = {StackTraceLogType_ScriptOnly, StackTraceLogType_None,
                                       StackTraceLogType_Full};
    for (StackTraceLogType mode : modes)
    {
        SetStackTraceLogTypeGlobal(mode);
        // The capture is made before allocations start to fail and read after they work again,
        // because it builds strings itself.
        StdoutCapture capture;
        win32::SetAlignedHeapFailureHook(FailingHeap);
        g_FailAllocations = true;
        // Larger than any heap pool, so only the system could serve it; asked for without
        // the out-of-memory report.
        DynamicHeapAllocator::SetProbeSleepEnabled(false);
        void* probe = malloc_internal(16 * 1024 * 1024, 16, kMemDefault,
                                      kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        DynamicHeapAllocator::SetProbeSleepEnabled(true);
        EXPECT_EQ(probe, nullptr); // the failure really is in force
        DebugStringToFile("still logged", 0, "", 5, kLogModeError);
        printf_console("console %d\n", 7);
        // Memory has to be back before the captured text is read and compared.
        g_FailAllocations = false;
        win32::SetAlignedHeapFailureHook(nullptr);
        std::string text = capture.Stop();
        // In full mode the trace cannot be built; the entry itself is still written.
        EXPECT_NE(text.find("still logged\n"), std::string::npos) << text;
        const char* tail = mode == StackTraceLogType_None ? "still logged\nconsole 7\n"
                                                          : "\n \n(Filename:  Line: 5)\n\nconsole 7\n";
        EXPECT_NE(text.find(tail), std::string::npos) << text;
        // Full mode may report the memory it could not get for the trace. In the other modes such
        // a report would mean that plain logging needs the heap.
        if (mode != StackTraceLogType_Full)
            EXPECT_EQ(text.find("Could not allocate memory"), std::string::npos) << text;
    }
}
TEST_F(LogTest, OpenConsoleFilePassesThePathAsOneArgument)
{
    // A stand-in opener on PATH records the argument it was given.
    const std::string folder = TempPath("opener");
    mkdir(folder.c_str(), 0755);
    const std::string opener = folder + "/xdg-open";
    FILE* script = fopen(opener.c_str(), "w");
    ASSERT_NE(script, nullptr);
    // The doubled percent signs become single ones in the script. It writes the number of its
    // arguments, a bar and the first argument to the file args.
    fprintf(script, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s/args'\n", folder.c_str());
    fclose(script);
    chmod(opener.c_str(), 0755);
    const char* oldPath = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    // The folder comes first, so the script is found ahead of an installed xdg-open.
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);

    OpenConsoleFile(); // no log file: nothing to open
    struct stat info;
    EXPECT_NE(stat((folder + "/args").c_str(), &info), 0);

    // Holds spaces, a semicolon, a command substitution and quotes. If a shell read it, the
    // argument would be split or the file pwned would appear.
    const std::string tricky = folder + "/my log; $(touch " + folder + "/pwned) 'x'.txt";
    SetLogFilePath(tricky);
    OpenConsoleFile();
    setenv("PATH", savedPath.c_str(), 1);
    // The count 1 shows that the path was not split, and the rest that it arrived unchanged. The
    // file is read right after the call, so the test relies on the opener having finished when
    // OpenConsoleFile() returns.
    EXPECT_EQ(ReadFile(folder + "/args"), "1|" + tricky);
    EXPECT_NE(stat((folder + "/pwned").c_str(), &info), 0);

    unlink((folder + "/args").c_str());
    unlink(opener.c_str());
    // rmdir removes empty folders alone, so the files inside go first.
    rmdir(folder.c_str());
}
} // namespace
