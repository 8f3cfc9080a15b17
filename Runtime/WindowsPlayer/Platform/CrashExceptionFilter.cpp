// The crash path over signals: the handler runs on an alternate stack (a stack overflow
// still reaches it), writes the trace and the report once, then restores the handler that
// was there before and hands the signal on to it, or lets the default action end the process.
//
// The managed runtime installs its handlers after this one and calls the one it found for
// the signals it does not handle itself. A signal whose disposition was "ignore" (a shell
// starts background jobs with SIGQUIT ignored) would leave it calling that disposition as a
// function, so every signal of the table gets this handler before the runtime starts.
//
// The runtime takes every fault signal that meets code it compiled for a fault of that code
// and throws it there as a managed exception (a sent SIGFPE became a DivideByZeroException
// and the player ran on), and its SIGFPE handler faults itself on a thread it does not know.
// Once it has started, the fault signals therefore get a front handler that hands the runtime
// only what it can take: faults the processor raised on threads it knows. Sent signals, and
// faults on other threads, go to the crash path at once.

#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/StackWalker.h"

#include <atomic>
#include <csetjmp>
#include <dlfcn.h>
#include <ucontext.h>
#include <csignal>
#include <new>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
const int kCrashSignalCount = int(sizeof(kCrashSignals) / sizeof(kCrashSignals[0]));
struct sigaction gPreviousActions[kCrashSignalCount];
bool gInstalled = false;
// The fault signals the front handler stands before the managed runtime's handlers for.
const int kFrontSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
const int kFrontSignalCount = int(sizeof(kFrontSignals) / sizeof(kFrontSignals[0]));
// The runtime's handlers the front handler found (sa_sigaction null where it found none).
struct sigaction gRuntimeActions[kFrontSignalCount];
bool gFrontInstalled = false;
// What the crash path's stack walk, symbol names and report writing need, with room to spare.
constexpr size_t kCrashStackSize = 256 * 1024;
alignas(16) char gAlternateStack[kCrashStackSize];
// The stack the crash path moves to from a signal stack that is not its own (the managed
// runtime's 16 KB ones): one thread at a time holds it.
alignas(16) char gCrashPathStack[kCrashStackSize];
std::atomic<bool> gCrashPathStackTaken{false};
volatile sig_atomic_t gEntryCounter = 0;

// The stack walk runs guarded: a fault inside it (an unwinder reading a frame at a broken
// instruction address) returns to ProcessInternalCrash, which goes on with the report.
sigjmp_buf gWalkRecovery;
volatile sig_atomic_t gWalkGuarded = 0;
volatile long gWalkThread = 0;
// Where the guarded walk met its fault: the instruction and the address it touched.
volatile uintptr_t gWalkFaultInstruction = 0;
volatile uintptr_t gWalkFaultAddress = 0;

// The signals a fault of the crash path itself raises.
bool IsFaultSignal(int signalNumber)
{
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE ||
           signalNumber == SIGILL;
}

long CurrentThreadId()
{
    return long(::syscall(SYS_gettid));
}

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

// Code the managed runtime compiled: its lock-free look-up of compiled methods knows the
// address. Outside the crash path the runtime's description of the address gives the
// method's full name; in the crash walk that would take heap memory and the runtime's locks,
// so the name stays empty there.
bool NameManagedCrashFrame(uint64_t address, char* name, size_t capacity)
{
    if (gMonoFunctions.mono_jit_info_table_find == nullptr || gMonoFunctions.mono_get_root_domain == nullptr)
        return false;
    MonoDomain* domain = gMonoFunctions.mono_get_root_domain();
    if (domain == nullptr || gMonoFunctions.mono_jit_info_table_find(
                                 domain, reinterpret_cast<void*>(uintptr_t(address))) == nullptr)
        return false;
    if (capacity > 0)
        name[0] = '\0';
    if (gWalkGuarded == 0 && gMonoFunctions.mono_pmip != nullptr && gMonoFunctions.g_free != nullptr)
        if (char* description = gMonoFunctions.mono_pmip(reinterpret_cast<void*>(uintptr_t(address))))
        {
            ManagedMethodNameFromDescription(description, name, capacity);
            gMonoFunctions.g_free(description);
        }
    return true;
}

// Calls function(argument) with the stack pointer at stackTop (16-byte aligned) and comes back
// to the caller's stack: a call on another stack, no heap and no system call (x86-64, as are
// the signal context's register names in this file).
void CallOnStack(void (*function)(void*), void* argument, char* stackTop)
{
    asm volatile("mov %%rsp, %%rbx\n\t"
                 "mov %[top], %%rsp\n\t"
                 "call *%[function]\n\t"
                 "mov %%rbx, %%rsp"
                 : "+D"(argument), [function] "+r"(function)
                 : [top] "r"(stackTop)
                 : "rax", "rbx", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2",
                   "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13",
                   "xmm14", "xmm15", "memory", "cc");
}

struct CrashPathCall
{
    const zelva::CrashExceptionPointers* pointers;
    sigset_t handlerMask;
};

// Runs on the crash path's stack with every signal blocked: makes that stack the thread's
// signal stack first, so that a fault of the crash path (the stack walk's guard expects some)
// is handled below the live frames here instead of at the top of the signal stack left behind,
// where the interrupted context and the handlers' frames still are.
void RunCrashFilterOnCrashPathStack(void* argument)
{
    CrashPathCall& call = *static_cast<CrashPathCall*>(argument);
    stack_t own = {};
    own.ss_sp = gCrashPathStack;
    own.ss_size = sizeof(gCrashPathStack);
    sigaltstack(&own, nullptr);
    pthread_sigmask(SIG_SETMASK, &call.handlerMask, nullptr);
    CrashExceptionFilter(*call.pointers);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
}

// The crash path on a stack large enough for it. A handler that runs on a signal stack that
// is not one of the crash path's own (the managed runtime gives each thread it attaches one of
// 16 KB, and runs SIGSEGV there) moves to the crash path's stack for the filter and comes back
// for the hand-on; the thread's signal stack is the crash path's meanwhile and is given back
// after. When another thread holds that stack, the filter runs where it is (a second crash
// only writes one line).
void RunCrashFilter(const zelva::CrashExceptionPointers& pointers)
{
    stack_t current = {};
    const bool onForeignSignalStack = sigaltstack(nullptr, &current) == 0 &&
                                      (current.ss_flags & SS_ONSTACK) != 0 &&
                                      current.ss_sp != gAlternateStack && current.ss_sp != gCrashPathStack;
    if (!onForeignSignalStack || gCrashPathStackTaken.exchange(true))
    {
        CrashExceptionFilter(pointers);
        return;
    }
    CrashPathCall call = {&pointers, {}};
    sigset_t all;
    sigfillset(&all);
    // No signal may arrive while the thread's signal stack and its stack pointer disagree.
    pthread_sigmask(SIG_SETMASK, &all, &call.handlerMask);
    CallOnStack(&RunCrashFilterOnCrashPathStack, &call, gCrashPathStack + sizeof(gCrashPathStack));
    // Back on the signal stack left behind (which the kernel now takes for an ordinary one):
    // it becomes the thread's signal stack again.
    stack_t previous = {};
    previous.ss_sp = current.ss_sp;
    previous.ss_size = current.ss_size;
    sigaltstack(&previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &call.handlerMask, nullptr);
    gCrashPathStackTaken.store(false);
}

int IndexOfSignal(int signalNumber)
{
    for (int i = 0; i < kCrashSignalCount; ++i)
        if (kCrashSignals[i] == signalNumber)
            return i;
    return -1;
}

void CrashSignalHandler(int signalNumber, siginfo_t* info, void* context)
{
    if (gWalkGuarded != 0 && IsFaultSignal(signalNumber) && gWalkThread == CurrentThreadId())
    {
        gWalkGuarded = 0;
        const ucontext_t* faultContext = static_cast<const ucontext_t*>(context);
        gWalkFaultInstruction =
            faultContext != nullptr ? uintptr_t(faultContext->uc_mcontext.gregs[REG_RIP]) : 0;
        gWalkFaultAddress = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
        siglongjmp(gWalkRecovery, 1);
    }

    zelva::CrashExceptionPointers pointers;
    pointers.signalNumber = signalNumber;
    pointers.signalInfo = info;
    pointers.context = context;
    RunCrashFilter(pointers);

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
    // An earlier "ignore" ends the process as well: the report says it crashed. A fault
    // raised by an instruction comes again under the default action when the handler
    // returns; every other signal (sent ones, abort, the quit key) is raised again.
    signal(signalNumber, SIG_DFL);
    if (!IsFaultSignal(signalNumber) || info == nullptr || info->si_code <= 0)
        raise(signalNumber);
}

int IndexOfFrontSignal(int signalNumber)
{
    for (int i = 0; i < kFrontSignalCount; ++i)
        if (kFrontSignals[i] == signalNumber)
            return i;
    return -1;
}

// Whether the managed runtime says the calling thread is not one of its own (no domain): a
// lock-free read of the thread's slot. Without the runtime's functions nothing is known.
bool IsThreadUnknownToRuntime()
{
    return gMonoFunctions.mono_domain_get != nullptr && gMonoFunctions.mono_domain_get() == nullptr;
}

void CrashFrontHandler(int signalNumber, siginfo_t* info, void* context)
{
    const int index = IndexOfFrontSignal(signalNumber);
    const bool sent = info == nullptr || info->si_code <= 0;
    if (index >= 0 && !sent && !IsThreadUnknownToRuntime())
    {
        const struct sigaction& runtime = gRuntimeActions[index];
        if ((runtime.sa_flags & SA_SIGINFO) != 0 && runtime.sa_sigaction != nullptr)
        {
            runtime.sa_sigaction(signalNumber, info, context);
            return;
        }
    }
    CrashSignalHandler(signalNumber, info, context);
}
} // namespace

bool UseCrashAlternateStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK) != 0)
        return false;
    if (current.ss_sp == gAlternateStack && (current.ss_flags & SS_DISABLE) == 0)
        return true;
    stack_t alternate = {};
    alternate.ss_sp = gAlternateStack;
    alternate.ss_size = sizeof(gAlternateStack);
    return sigaltstack(&alternate, nullptr) == 0;
}

bool InstallCrashExceptionFilter()
{
    if (gInstalled)
        return true;
    SetManagedFrameNamer(&NameManagedCrashFrame);
    UseCrashAlternateStack();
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

bool InstallCrashFrontHandlers()
{
    if (!gInstalled)
        return false;
    if (gFrontInstalled)
        return true;
    for (int i = 0; i < kFrontSignalCount; ++i)
    {
        struct sigaction current;
        if (sigaction(kFrontSignals[i], nullptr, &current) != 0)
            return false;
        const bool function = (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction != nullptr;
        gRuntimeActions[i] = {};
        // Where the crash handler is still on top, nobody stands between it and the signal.
        if (function && current.sa_sigaction == CrashSignalHandler)
            continue;
        if (function)
            gRuntimeActions[i] = current;
        // On the stack the runtime's handler ran on: the runtime gives the threads it attaches a
        // signal stack too small for the crash path, and takes only SIGSEGV there (a stack
        // overflow needs it); the others run on the thread's own stack, as they did.
        struct sigaction front = {};
        front.sa_sigaction = CrashFrontHandler;
        front.sa_flags = SA_SIGINFO | (function ? (current.sa_flags & SA_ONSTACK) : SA_ONSTACK);
        sigemptyset(&front.sa_mask);
        if (sigaction(kFrontSignals[i], &front, nullptr) != 0)
            return false;
    }
    gFrontInstalled = true;
    return true;
}

void UninstallCrashExceptionFilter()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kCrashSignalCount; ++i)
    {
        struct sigaction current;
        if (sigaction(kCrashSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) == 0)
            continue;
        // The front handler gives the runtime's handler its place back; a crash handler that is
        // still on top gives way to what was there before it (the managed runtime may sit on top,
        // and is left there).
        const int front = IndexOfFrontSignal(kCrashSignals[i]);
        if (current.sa_sigaction == CrashFrontHandler && front >= 0 &&
            gRuntimeActions[front].sa_sigaction != nullptr)
            sigaction(kCrashSignals[i], &gRuntimeActions[front], nullptr);
        else if (current.sa_sigaction == CrashSignalHandler || current.sa_sigaction == CrashFrontHandler)
            sigaction(kCrashSignals[i], &gPreviousActions[i], nullptr);
    }
    gInstalled = false;
    gFrontInstalled = false;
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
    // A fault of the crash path must reach the handler again (the guard below, or the
    // second-entry message) instead of ending the process at once: the signal being handled
    // is blocked while its handler runs.
    sigset_t faults, savedMask;
    sigemptyset(&faults);
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaddset(&faults, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &faults, &savedMask);

    printf_console("Crash!!!\n");
    int result = 0;
    {
        // Made once and never destroyed: the walk in the handler takes and frees no heap
        // memory, and only the first crash path enters here.
        alignas(CrashStackWalker) static unsigned char walkerStorage[sizeof(CrashStackWalker)];
        static CrashStackWalker* const crashWalker = new (walkerStorage) CrashStackWalker();
        CrashStackWalker& walker = *crashWalker;
        walker.InitializeSymbols();
        printf_console("\n========== OUTPUTING STACK TRACE ==================\n\n");
        if (sigsetjmp(gWalkRecovery, 1) == 0)
        {
            gWalkThread = CurrentThreadId();
            gWalkGuarded = 1;
            // The walk starts at the instruction the signal interrupted (the signal's saved
            // context), so the frames are the faulting thread's from the fault on.
            walker.WalkStack(StackWalker::kCurrentThread, pointers.context, 0x7fffffff);
            gWalkGuarded = 0;
        }
        else
        {
            Dl_info where = {};
            const bool named = ::dladdr(reinterpret_cast<void*>(gWalkFaultInstruction), &where) != 0;
            printf_console(
                "  ERROR: WalkStack met a fault at 0x%llx (%s+0x%llx, %s) touching 0x%llx, the stack trace "
                "ends here\n",
                (unsigned long long)gWalkFaultInstruction, named && where.dli_fname ? where.dli_fname : "?",
                (unsigned long long)(gWalkFaultInstruction - uintptr_t(named ? where.dli_fbase : nullptr)),
                named && where.dli_sname ? where.dli_sname : "?", (unsigned long long)gWalkFaultAddress);
        }
        printf_console("\n========== END OF STACKTRACE ===========\n\n");
        zelva::CrashHandler* handler = zelva::GetInstalledCrashHandler();
        if (report && handler != nullptr && handler->IsInstalled())
            result = handler->ProcessCrash(pointers) ? 1 : 0;
    }
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    return result;
}

void ResetInternalCrashCounterForTests()
{
    gEntryCounter = 0;
}
} // namespace winutils
