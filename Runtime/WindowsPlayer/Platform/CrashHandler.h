#pragma once
// The crash reporter: turns one fatal signal into a crash report folder beside the game
// ("Crash_<time>/") with a readable "error.log" (the exception, the machine's state and the
// registers), and copies of the files the player registered (its log). Each value and file
// is announced to a crash-report sink. The crash handler (CrashExceptionFilter.h) drives it.
//
// Linux stands in signals for structured exceptions: a crash is a signal number with its
// signal information and the interrupted context; the exception codes the report names are
// derived from them (SIGSEGV is an access violation, SIGFPE a divide by zero, SIGQUIT a
// Control-Break, ...). A signal sent by a process has no fault address: the report names the
// sender instead. The raw stack dump ends at the end of the thread's stack, before the main
// thread's start-up data (arguments and environment), or after 2048 32-bit words.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelva
{
// One crash as the signal handler received it.
struct CrashExceptionPointers
{
    int signalNumber = 0;
    const void* signalInfo = nullptr; // siginfo_t*
    const void* context = nullptr;    // ucontext_t*
};

// The exception code a crash stands for (0xC0000005 access violation, 0xC0000094 integer
// divide by zero, 0xC000001D illegal instruction, 0x80000002 misalignment, ...).
uint32_t GetCrashExceptionCode(const CrashExceptionPointers& pointers);
// The report's description of an exception code ("an Access Violation", ...; "an Unknown
// exception type" for codes without one).
const char* GetExceptionDescription(uint32_t code);
// "%d-%02d-%02d_%02d%02d%02d" of a local time in two-second steps (seconds always even);
// empty when the time cannot be converted.
std::string FormatCrashTime(int64_t secondsSinceEpoch);

class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerAttached() = 0;
    virtual ~ExecutionEnvironment() = default;
};
// True when a tracer is attached to the process ("TracerPid" of /proc/self/status).
class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    bool IsDebuggerAttached() override;
};

class CrashReporter
{
public:
    virtual void AddValue(const char* name, const char* value) = 0;
    virtual void AddFile(const char* description, const char* path) = 0;
    virtual bool Submit(const char* text) = 0;
    virtual ~CrashReporter() = default;
};
// Accepts every report and keeps nothing.
class DefaultCrashReporter : public CrashReporter
{
public:
    void AddValue(const char*, const char*) override {}
    void AddFile(const char*, const char*) override {}
    bool Submit(const char*) override { return true; }
};

typedef void (*CrashCallback)(const char* crashFolder);

class CrashHandlerImpl;

class CrashHandler
{
public:
    // reportTarget: null in the player (the folder goes beside the game, below baseFolder).
    CrashHandler(const char* reportTarget, const char* applicationName, const char* information,
                 const char* baseFolder);
    // Tests hand their own environment and sink (borrowed, must outlive the handler).
    CrashHandler(const char* reportTarget, const char* applicationName, const char* information,
                 const char* baseFolder, ExecutionEnvironment* environment, CrashReporter* reporter);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool silent);
    // Records this handler as the installed one (one at most per process); true when it is.
    bool Install();
    void AddFile(const char* path, const char* description);
    bool IsInstalled() const;
    // False while a debugger is attached; otherwise writes the report (once per handler).
    bool ProcessCrash(const CrashExceptionPointers& pointers);
    // Uninstalls when installed, then destroys the handler (delete this).
    void UninstallAndDestroy();

    // The report folder (ends with "/"), and the error log's path inside it.
    const std::string& GetFolderPath() const;
    std::string GetErrorLogPath() const;

private:
    CrashHandlerImpl* m_Impl;
};

// The installed handler, null when none.
CrashHandler* GetInstalledCrashHandler();
} // namespace zelva
