// The crash path over signals: the handler runs on an alternate stack (a stack overflow
// still reaches it), writes the trace and the report once, then restores the handler that
// was there before and hands the signal on to it, or lets the default action end the process.

#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/WindowsPlayer/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/StackWalker.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int kCrashSignalCount = int(sizeof(kCrashSignals) / sizeof(kCrashSignals[0]));
struct sigaction gPreviousActions[kCrashSignalCount];
bool gInstalled = false;
alignas(16) char gAlternateStack[256 * 1024];
volatile sig_atomic_t gEntryCounter = 0;

class CrashStackWalker : public StackWalker
{
public:
    CrashStackWalker() : StackWalker(OptionsAll, nullptr, uint32_t(::getpid()), nullptr) {}

protected:
    void OnError(const char* functionName, uint32_t errorCode, uint64_t address) override
    {
        PrintStackWalkError(functionName, int(errorCode), reinterpret_cast<const void*>(uintptr_t(address)));
    }
    void WriteText(const char* text) override { printf_console("%s", text); }
};

int IndexOfSignal(int signalNumber)
{
    for (int i = 0; i < kCrashSignalCount; ++i)
        if (kCrashSignals[i] == signalNumber)
            return i;
    return -1;
}

void CrashSignalHandler(int signalNumber, siginfo_t* info, void* context)
{
    zelva::CrashExceptionPointers pointers;
    pointers.signalNumber = signalNumber;
    pointers.signalInfo = info;
    pointers.context = context;
    CrashExceptionFilter(pointers);

    // Hand the signal on: the earlier handler when it was one, else the default action.
    const int index = IndexOfSignal(signalNumber);
    if (index >= 0)
    {
        const struct sigaction& previous = gPreviousActions[index];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        {
            sigaction(signalNumber, &previous, nullptr);
            previous.sa_sigaction(signalNumber, info, context);
            return;
        }
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
            previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
        {
            sigaction(signalNumber, &previous, nullptr);
            previous.sa_handler(signalNumber);
            return;
        }
    }
    signal(signalNumber, SIG_DFL);
    // Returning re-runs the faulting instruction under the default action; abort and
    // signals sent by another process are raised again.
    if (info == nullptr || info->si_code <= 0 || signalNumber == SIGABRT)
        raise(signalNumber);
}
} // namespace

bool InstallCrashExceptionFilter()
{
    if (gInstalled)
        return true;
    stack_t alternate = {};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = sizeof(gAlternateStack);
    sigaltstack(&alternate, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCrashSignalCount; ++i)
        if (sigaction(kCrashSignals[i], &action, &gPreviousActions[i]) != 0)
            return false;
    gInstalled = true;
    return true;
}

void UninstallCrashExceptionFilter()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kCrashSignalCount; ++i)
    {
        struct sigaction current;
        // Only a handler that is still ours is replaced (the managed runtime may sit on top).
        if (sigaction(kCrashSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
            current.sa_sigaction == CrashSignalHandler)
            sigaction(kCrashSignals[i], &gPreviousActions[i], nullptr);
    }
    gInstalled = false;
}

int CrashExceptionFilter(const zelva::CrashExceptionPointers& pointers)
{
    return winutils::ProcessInternalCrash(pointers, true);
}

namespace winutils
{
int ProcessInternalCrash(const zelva::CrashExceptionPointers& pointers, bool report)
{
    if (gEntryCounter != 0)
    {
        if (gEntryCounter == 1)
        {
            gEntryCounter = 2;
            printf_console("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)");
        }
        return 0;
    }
    gEntryCounter = 1;
    printf_console("Crash!!!\n");
    int result = 0;
    {
        CrashStackWalker walker;
        walker.InitializeSymbols();
        printf_console("\n========== OUTPUTING STACK TRACE ==================\n\n");
        // The walk starts in this handler; the frames below the signal frame are the
        // faulting thread's.
        walker.WalkStack(StackWalker::kCurrentThread, nullptr, 0x7fffffff);
        printf_console("\n========== END OF STACKTRACE ===========\n\n");
        zelva::CrashHandler* handler = zelva::GetInstalledCrashHandler();
        if (report && handler != nullptr && handler->IsInstalled())
            result = handler->ProcessCrash(pointers) ? 1 : 0;
    }
    return result;
}

void ResetInternalCrashCounterForTests()
{
    gEntryCounter = 0;
}
} // namespace winutils
