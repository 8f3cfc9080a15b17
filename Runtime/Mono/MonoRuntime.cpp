#include "Runtime/Mono/MonoRuntime.h"

#include "Platform/Win32/BlockingWait.h"
#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MainThreadCallGuard.h"
#include "Runtime/Mono/ScriptProcessExit.h"
#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntimeFiles.h"
#include "Runtime/Mono/NurseryCollectionPacer.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptComponentBridge.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Mono/ScriptThreads.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Mono/StructuredTypeProperties.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/DebuggerAttach.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

MonoFunctionTable gMonoFunctions = {};

namespace
{
// A process starts the runtime's root domain once and ends it once: neither can be done again.
bool s_RuntimeStarted = false;
bool s_RuntimeEnded = false;
// The quit left script threads running in the runtime (CleanupMono).
bool s_ScriptThreadsLeft = false;
// Called once by the next start, once the runtime itself has started.
void (*s_RuntimeStartedCallback)() = nullptr;
} // namespace

namespace
{
const char* const kMonoFunctionNames[kMonoFunctionCount] = {
#define DO_API(ret, name, params) #name,
#include "Runtime/Mono/MonoFunctionList.h"
#undef DO_API
};

std::vector<std::string>* gPlatformAssemblyFolders = nullptr;

// The data folder's places of the runtime's files: its class library root is the first
// assembly folder ("Managed").
MonoRuntimeFileSources MakeRuntimeFileSources(const std::vector<std::string>& assemblyFolders,
                                              const std::string& configFolder)
{
    MonoRuntimeFileSources sources;
    sources.dataClassLibraryRoot = assemblyFolders.empty() ? std::string() : assemblyFolders[0];
    sources.dataConfigFolder = configFolder;
    return sources;
}

void FreeLibrary()
{
    if (gMonoFunctions.module != nullptr)
        dlclose(gMonoFunctions.module);
    gMonoFunctions.module = nullptr;
}

// Paths keep "/" on this platform; search lists join with ":". A folder with a ':' of its own
// would split into two wrong folders there, and the runtime fails on a file whose path is not
// UTF-8 (a folder named in Latin-1): such a folder is left out, and the preload hook below
// searches it instead.
bool CanStandInSearchPath(const std::string& folder)
{
    return folder.find(':') == std::string::npos && IsValidUTF8(folder);
}

std::string JoinSearchPath(const std::vector<std::string>& folders)
{
    std::string joined;
    for (const std::string& folder : folders)
    {
        if (!CanStandInSearchPath(folder))
            continue;
        if (!joined.empty())
            joined += ':';
        joined += folder;
    }
    return joined;
}

// The assembly folders the search list cannot hold (CanStandInSearchPath), searched by the
// preload hook in order.
std::vector<std::string> gColonAssemblyFolders;
typedef MonoAssembly* (*MonoAssemblyPreloadFunction)(MonoAssemblyName* name, char** assembliesPath,
                                                     void* userData);
typedef void (*InstallPreloadHookFunction)(MonoAssemblyPreloadFunction hook, void* userData);
typedef const char* (*AssemblyNameGetNameFunction)(MonoAssemblyName* name);
AssemblyNameGetNameFunction gAssemblyNameGetName = nullptr;

// Opens "<folder>/<name>.dll" from the first of those folders that has it; the runtime's own
// search goes on when none has. A name with a path separator is no assembly name.
MonoAssembly* PreloadFromColonFolders(MonoAssemblyName* name, char**, void*)
{
    if (gAssemblyNameGetName == nullptr || gMonoFunctions.mono_assembly_open == nullptr)
        return nullptr;
    const char* simpleName = gAssemblyNameGetName(name);
    if (simpleName == nullptr || simpleName[0] == '\0' || std::strchr(simpleName, '/') != nullptr)
        return nullptr;
    for (const std::string& folder : gColonAssemblyFolders)
    {
        const std::string path = folder + "/" + simpleName + ".dll";
        if (access(path.c_str(), R_OK) != 0)
            continue;
        // A path that is not UTF-8 is read here and handed to the runtime as bytes, under a
        // name that is (see LoadAssemblyFromFile).
        if (!IsValidUTF8(path))
        {
            if (MonoAssembly* assembly = LoadAssemblyFromFile(path))
                return assembly;
            continue;
        }
        MonoImageOpenStatus status = 0;
        if (MonoAssembly* assembly = gMonoFunctions.mono_assembly_open(path.c_str(), &status))
            return assembly;
    }
    return nullptr;
}

// Installs the hook for the folders with a ':'; false (with the details) when the runtime
// offers no preload hook.
bool SearchColonFoldersThroughPreloadHook(const std::vector<std::string>& assemblyFolders)
{
    gColonAssemblyFolders.clear();
    for (const std::string& folder : assemblyFolders)
        if (!CanStandInSearchPath(folder))
            gColonAssemblyFolders.push_back(folder);
    if (gColonAssemblyFolders.empty())
        return true;
    auto install = reinterpret_cast<InstallPreloadHookFunction>(
        dlsym(gMonoFunctions.module, "mono_install_assembly_preload_hook"));
    gAssemblyNameGetName = reinterpret_cast<AssemblyNameGetNameFunction>(
        dlsym(gMonoFunctions.module, "mono_assembly_name_get_name"));
    if (install == nullptr || gAssemblyNameGetName == nullptr)
    {
        AddErrorDetails(
            "The managed assemblies folder \"%s\" has a ':' in its path or a name that is not UTF-8, "
            "which cannot stand in the runtime's search list, and the runtime offers no other way to "
            "search it. Move the game to a folder whose path has no ':' and is UTF-8.",
            gColonAssemblyFolders[0].c_str());
        return false;
    }
    install(&PreloadFromColonFolders, nullptr);
    return true;
}

// The name of a folder the runtime reads files from. The runtime keeps such a name as UTF-8
// text (it hands the configuration's path to managed code): a folder whose name is not UTF-8 is
// opened once and named through the process's descriptor of it, "/proc/self/fd/N", which is
// held for the life of the process. When it cannot be opened the name is escaped, and the
// runtime then finds nothing there.
std::string RuntimeFolderName(const std::string& folder)
{
    if (IsValidUTF8(folder))
        return folder;
    const int descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return EscapeInvalidUTF8(folder);
    return "/proc/self/fd/" + std::to_string(descriptor);
}

std::string AbsoluteFolder(const std::string& folder)
{
    char buffer[PATH_MAX];
    if (realpath(folder.c_str(), buffer) != nullptr)
        return buffer;
    if (!folder.empty() && folder[0] == '/')
        return folder;
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return folder;
    return std::string(buffer) + "/" + folder;
}

// The system's runtime leaves the thread that starts it in its "GC-safe" (blocking) state and
// expects every later call to switch the thread to "GC-unsafe" for its duration. Several
// exported functions do not switch (mono_thread_current, the custom-attribute and class
// look-ups among them), and when one of them meets a lock another thread holds, it tries to
// enter the blocking state a second time and aborts the process. A thread attached with
// mono_thread_attach is left GC-unsafe instead. The starting thread is put into that same
// state once, right after the start-up; the runtime's own clean-up accepts a thread in it.
// The collector stops a GC-unsafe thread only when it reaches a safepoint (managed code and
// the runtime's calls poll for one), so such a thread never blocks in engine code outside a
// GC-safe region (see EnterBlockingWait below).
// Each switch copies the stack from the runtime's frames up to the marker it is given (here a
// local of this function) for its conservative scan: the frame stays out of line and without
// the address sanitizer's poisoned guards, so that the copy reads only plain stack.
__attribute__((noinline, no_sanitize_address)) void LeaveStartingThreadGCUnsafe()
{
    typedef void* (*EnterUnsafeRegionFunction)(void** stackData);
    EnterUnsafeRegionFunction enter = reinterpret_cast<EnterUnsafeRegionFunction>(
        dlsym(gMonoFunctions.module, "mono_threads_enter_gc_unsafe_region_unbalanced"));
    // A runtime without thread states has nothing to switch.
    if (enter == nullptr)
        return;
    void* stackData = nullptr;
    enter(&stackData);
}

// A thread the runtime knows and that runs engine code stays "GC-unsafe" (see above), and the
// runtime's suspend policy (hybrid) stops such a thread only at its own safepoints: one that
// blocks in engine code (a semaphore, a sleep, a message wait, a contended lock) would make
// every collection another thread starts wait for it without end. Each blocking wait of such a
// thread is therefore a "GC-safe" region: the collector stops the thread with a signal and
// scans its stack conservatively, and the thread's way out of the wait waits for the world
// to restart. Whatever state the thread is in, it is first made GC-unsafe (no change when it
// is, the usual case; a thread the runtime left blocking, or code called from a pinvoke, is
// switched) so that the switch to GC-safe is always allowed, and both go back in turn. A
// thread the runtime does not know is left alone. The cost lies on waits that block anyway:
// about 240 ns for the four switches of an attached thread, about 13 ns for the runtime's
// look-up of a thread it does not know; a wait that finds its object signalled, and the
// internal calls, pay nothing.
typedef void* (*ThreadInfoCurrentFunction)();
typedef void* (*EnterRegionFunction)(void** stackData);
typedef void (*ExitRegionFunction)(void* cookie, void** stackData);
struct ThreadStateFunctions
{
    ThreadInfoCurrentFunction current = nullptr;
    EnterRegionFunction enterUnsafe = nullptr;
    ExitRegionFunction exitUnsafe = nullptr;
    EnterRegionFunction enterSafe = nullptr;
    ExitRegionFunction exitSafe = nullptr;
};
ThreadStateFunctions gThreadState;

struct BlockingRegion
{
    int depth = 0;
    bool switched = false;
    void* unsafeCookie = nullptr;
    void* safeCookie = nullptr;
};
thread_local BlockingRegion tBlockingRegion;

// The marker of each switch is a local of these out-of-line frames, as for
// LeaveStartingThreadGCUnsafe: the runtime copies the stack from it to the thread's base.
__attribute__((noinline, no_sanitize_address)) void EnterBlockingWait()
{
    BlockingRegion& region = tBlockingRegion;
    if (region.depth++ != 0)
        return;
    region.switched = false;
    if (gThreadState.current() == nullptr)
        return;
    void* stackData = nullptr;
    region.unsafeCookie = gThreadState.enterUnsafe(&stackData);
    region.safeCookie = gThreadState.enterSafe(&stackData);
    region.switched = true;
}

__attribute__((noinline, no_sanitize_address)) void LeaveBlockingWait()
{
    BlockingRegion& region = tBlockingRegion;
    if (region.depth == 0 || --region.depth != 0 || !region.switched)
        return;
    region.switched = false;
    void* stackData = nullptr;
    gThreadState.exitSafe(region.safeCookie, &stackData);
    gThreadState.exitUnsafe(region.unsafeCookie, &stackData);
}

// The callback threads' own record: the domain each is attached to and the cookie of the
// GC-safe region it was left in between callbacks.
struct CallbackThread
{
    MonoDomain* domain = nullptr;
    void* safeCookie = nullptr;
    int depth = 0;
};
thread_local CallbackThread tCallbackThread;

const win32::BlockingWaitHooks kBlockingWaitHooks = {&EnterBlockingWait, &LeaveBlockingWait};

// Installs the hooks when the runtime has thread states (a runtime without them stops every
// thread with a signal and needs none).
void InstallBlockingWaitHooks()
{
    void* module = gMonoFunctions.module;
    gThreadState.current =
        reinterpret_cast<ThreadInfoCurrentFunction>(dlsym(module, "mono_thread_info_current_unchecked"));
    gThreadState.enterUnsafe = reinterpret_cast<EnterRegionFunction>(
        dlsym(module, "mono_threads_enter_gc_unsafe_region_unbalanced"));
    gThreadState.exitUnsafe =
        reinterpret_cast<ExitRegionFunction>(dlsym(module, "mono_threads_exit_gc_unsafe_region_unbalanced"));
    gThreadState.enterSafe =
        reinterpret_cast<EnterRegionFunction>(dlsym(module, "mono_threads_enter_gc_safe_region_unbalanced"));
    gThreadState.exitSafe =
        reinterpret_cast<ExitRegionFunction>(dlsym(module, "mono_threads_exit_gc_safe_region_unbalanced"));
    if (gThreadState.current == nullptr || gThreadState.enterUnsafe == nullptr ||
        gThreadState.exitUnsafe == nullptr || gThreadState.enterSafe == nullptr ||
        gThreadState.exitSafe == nullptr)
        return;
    win32::SetBlockingWaitHooks(&kBlockingWaitHooks);
}

void RemoveBlockingWaitHooks()
{
    if (win32::GetBlockingWaitHooks() == &kBlockingWaitHooks)
        win32::SetBlockingWaitHooks(nullptr);
}

__attribute__((noinline, no_sanitize_address)) void ReturnCallbackThreadToManaged(CallbackThread& thread,
                                                                                  MonoDomain* domain)
{
    if (thread.domain != domain)
    {
        // A new attachment (the first, or to another domain) leaves the thread GC-unsafe; a
        // region left for the old domain ends first.
        if (thread.safeCookie != nullptr)
        {
            void* stackData = nullptr;
            gThreadState.exitSafe(thread.safeCookie, &stackData);
            thread.safeCookie = nullptr;
        }
        gMonoFunctions.mono_thread_attach(domain);
        thread.domain = domain;
        return;
    }
    if (thread.safeCookie != nullptr)
    {
        void* stackData = nullptr;
        gThreadState.exitSafe(thread.safeCookie, &stackData);
        thread.safeCookie = nullptr;
    }
}

__attribute__((noinline, no_sanitize_address)) void LeaveCallbackThreadGCSafe(CallbackThread& thread)
{
    if (gThreadState.enterSafe == nullptr || gThreadState.current == nullptr ||
        gThreadState.current() == nullptr)
        return;
    void* stackData = nullptr;
    thread.safeCookie = gThreadState.enterSafe(&stackData);
}

// The system's runtime wraps every internal call added with mono_add_internal_call in a switch
// to the "GC-safe" state and back, which copies the caller's stack for the collector's scan
// each time: about 60 ns a call, where the call itself costs a few. Engine code runs in the
// "GC-unsafe" state everywhere else (see LeaveStartingThreadGCUnsafe; its blocking waits are
// GC-safe regions, in which the collector stops the thread with a signal and scans its whole
// stack), and the engine's internal calls hold
// managed object pointers in their own frames, which only that state has scanned. Where the
// runtime can add an internal call without the switch, every engine registration (the
// table's entry is what they all call) takes that form; a runtime without it keeps the plain
// one.
void RegisterInternalCallsWithoutStateSwitch()
{
    typedef void (*AddInternalCallFunction)(const char* name, const void* method);
    if (void* raw = dlsym(gMonoFunctions.module, "mono_dangerous_add_raw_internal_call"))
        gMonoFunctions.mono_add_internal_call = reinterpret_cast<AddInternalCallFunction>(raw);
}

// The runtime's class library asks for the process's current folder through one internal call,
// which aborts the process when the folder's name is not UTF-8 (a player started from inside a
// folder named in Latin-1). A managed string cannot name such a folder to the runtime, so the
// process cannot move into one later: when the folder the player starts in is one, that call
// is answered here instead, with the bytes kept as the engine's strings keep them
// (scripting_string_new). Error 3 is "path not found" when the folder is gone.
MonoString* GetCurrentDirectoryKeepingBytes(int32_t* error)
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
    {
        if (error != nullptr)
            *error = 3;
        return nullptr;
    }
    if (error != nullptr)
        *error = 0;
    return scripting_string_new(buffer);
}

void AnswerACurrentFolderThatIsNotUTF8()
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == nullptr || IsValidUTF8(buffer, std::strlen(buffer)))
        return;
    gMonoFunctions.mono_add_internal_call("System.IO.MonoIO::GetCurrentDirectory",
                                          reinterpret_cast<const void*>(&GetCurrentDirectoryKeepingBytes));
}

// An exception that nothing caught on a thread the runtime made: logged as the engine logs a
// script's exception, with its stack. It runs on that thread.
void LogExceptionNothingCaught(MonoObject* exception, void*)
{
    Scripting::LogException(exception, 0, std::string());
}
} // namespace

const char* const kMonoRuntimeVersion = "v4.0.30319";

const char* const* GetMonoFunctionNames()
{
    return kMonoFunctionNames;
}

void** GetMonoFunctionSlot(int index)
{
    static_assert(sizeof(MonoFunctionTable) == (kMonoFunctionCount + 1) * sizeof(void*),
                  "one pointer per function plus the module handle");
    return reinterpret_cast<void**>(&gMonoFunctions) + index;
}

const std::vector<std::string>& GetPlatformAssemblyFolders()
{
    static const std::vector<std::string> empty;
    return gPlatformAssemblyFolders != nullptr ? *gPlatformAssemblyFolders : empty;
}

// A native crash reaches the runtime's signal handler first, which chains to the player's
// crash handler once it has dumped what it knows. Part of that dump attaches a debugger to
// the crashing process, which can take a minute or longer on a busy machine before the
// player's own crash report runs: the player writes its report itself, so the runtime is
// told to leave the debugger out (its debug options are read when the runtime starts).
static void DisableRuntimeDebuggerDump()
{
    static const char kOption[] = "no-gdb-backtrace";
    const char* current = std::getenv("MONO_DEBUG");
    if (current == nullptr || current[0] == '\0')
    {
        setenv("MONO_DEBUG", kOption, 1);
        return;
    }
    if (std::strstr(current, kOption) != nullptr)
        return;
    const std::string combined = std::string(current) + "," + kOption;
    setenv("MONO_DEBUG", combined.c_str(), 1);
}

// The runtime's default suspend policy (hybrid) stops a thread that is in a GC-safe region (an
// engine wait, an internal call) with a signal, and the collection waits for each such thread
// to answer it. Under the thread checker a signal reaches its handler only when the thread next
// enters a call the checker intercepts: a thread that waits in a system call the checker does
// not intercept, or computes without one, never answers, and the collection never ends, with
// every thread that waits for it. The cooperative policy stops no thread by a signal: a
// GC-safe thread runs on, and its stack is scanned from the copy its region took. The checker's
// build asks for it unless the caller chose a policy (read when the runtime loads).
static void UseCooperativeSuspendUnderThreadChecker()
{
#if defined(__SANITIZE_THREAD__)
    setenv("MONO_THREADS_SUSPEND", "coop", 0);
#endif
}

// The script collector's nursery. Each nursery collection moves what is still alive (typically
// the current frame's objects) into the old generation, and the runtime starts an old-generation
// collection once four nurseries' worth has been moved there. With the runtime's 4 MB, a game
// that makes 1 MB of small objects a frame collects in one frame of four and runs such an
// old-generation collection (two pauses) every sixteen of them: three frames in a hundred. An
// 8 MB nursery halves both, and each collection costs what it did, as it moves the same live
// objects. The split nursery, which would keep the frame's objects out of the old generation,
// is no choice: the runtime crashes with it once pinned objects fill the nursery, and every
// wrapper of an engine object is pinned. What the user sets is kept as it is, empty included.
// Answers what the runtime will read, and whether it is the player's choice.
static std::string ChooseScriptCollectorParameters(bool& playersChoice)
{
    static const char kPlayerDefault[] = "nursery-size=8m";
    const char* current = std::getenv("MONO_GC_PARAMS");
    playersChoice = current == nullptr;
    if (current != nullptr)
        return current;
    setenv("MONO_GC_PARAMS", kPlayerDefault, 1);
    return kPlayerDefault;
}

// The value of the last "name=" among the comma-separated parameters (the runtime takes the
// last); false when none names it.
static bool LastCollectorParameter(const std::string& parameters, const char* name, std::string& value)
{
    const std::string prefix = std::string(name) + "=";
    bool found = false;
    size_t start = 0;
    while (start <= parameters.size())
    {
        const size_t end = std::min(parameters.find(',', start), parameters.size());
        if (parameters.compare(start, prefix.size(), prefix) == 0 && end - start >= prefix.size())
        {
            value = parameters.substr(start + prefix.size(), end - start - prefix.size());
            found = true;
        }
        start = end + 1;
    }
    return found;
}

// Whether the runtime will run split minor collections: the last "minor=" names the nursery's
// collector.
static bool AsksForSplitMinorCollections(const std::string& parameters)
{
    std::string minor;
    return LastCollectorParameter(parameters, "minor", minor) && minor == "split";
}

// Whether the parameters set the old generation's allowance or save target without a heap
// limit: the runtime reads both only when "max-heap-size=" is given too, and drops them
// otherwise without a word.
static bool SetsRatiosWithoutHeapLimit(const std::string& parameters)
{
    std::string value;
    const bool ratio = LastCollectorParameter(parameters, "default-allowance-ratio", value) ||
                       LastCollectorParameter(parameters, "save-target-ratio", value);
    return ratio && !LastCollectorParameter(parameters, "max-heap-size", value);
}

// The nursery's size the runtime will take from its parameters: the last "nursery-size=" (a
// number with an optional k, m or g), or the runtime's own 4 MB when none is given or the value
// is not one the runtime takes (a power of two). Only where the pacing starts: it learns the
// rest from the collections.
static int64_t ConfiguredNurseryBytes(const std::string& parameters)
{
    const int64_t kRuntimeDefault = int64_t(4) << 20;
    std::string size;
    if (!LastCollectorParameter(parameters, "nursery-size", size))
        return kRuntimeDefault;
    const char* text = size.c_str();
    char* rest = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text, &rest, 10);
    int shift = 0;
    if (*rest == 'k' || *rest == 'K')
        shift = 10;
    else if (*rest == 'm' || *rest == 'M')
        shift = 20;
    else if (*rest == 'g' || *rest == 'G')
        shift = 30;
    if (shift != 0)
        ++rest;
    const bool valid = rest != text && *rest == '\0' && errno == 0 && number != 0 &&
                       number <= (1ull << (40 - shift)) && (number & (number - 1)) == 0;
    return valid ? static_cast<int64_t>(number << shift) : kRuntimeDefault;
}

// A script assembly compiled with symbols ("mcs -debug" writes "X.dll.mdb" beside "X.dll")
// lets the runtime name a script's file and line in the stack traces of its exceptions and log
// entries, once its debug support is started; that support must start before the root domain
// and costs a little on every method compiled, so it starts only when an assembly folder holds
// a symbol file. Answers the first symbol file found (empty when none is).
static std::string FindScriptSymbolFile(const std::vector<std::string>& assemblyFolders)
{
    static const char kSuffix[] = ".dll.mdb";
    const size_t suffixLength = sizeof(kSuffix) - 1;
    for (const std::string& folder : assemblyFolders)
    {
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr)
            continue;
        std::string found;
        while (const dirent* entry = readdir(directory))
        {
            const size_t length = std::strlen(entry->d_name);
            if (length > suffixLength && std::strcmp(entry->d_name + length - suffixLength, kSuffix) == 0)
            {
                found = folder + "/" + entry->d_name;
                break;
            }
        }
        closedir(directory);
        if (!found.empty())
            return found;
    }
    return std::string();
}

static void StartDebugSupportWhenSymbolsArePresent(const std::vector<std::string>& assemblyFolders)
{
    const std::string symbols = FindScriptSymbolFile(assemblyFolders);
    if (symbols.empty())
        return;
    // MONO_DEBUG_FORMAT_MONO: the runtime's own symbol files and portable ones.
    const int kDebugFormatMono = 1;
    gMonoFunctions.mono_debug_init(kDebugFormatMono);
    printf_console("Mono: script symbols found (%s): stack traces name the scripts' files and lines\n",
                   symbols.c_str());
}

// The abort handler found when the runtime starts: the player's crash handler, which reports
// an abort of the runtime itself too (an assertion over a damaged assembly's metadata).
static struct sigaction gAbortActionBeforeRuntime;

void HandleAbortSignal(int signalNumber, siginfo_t* info, void* context)
{
    printf_console("Received abort signal from the operating system\n");
    const struct sigaction& previous = gAbortActionBeforeRuntime;
    if ((previous.sa_flags & SA_SIGINFO) != 0)
    {
        if (previous.sa_sigaction != nullptr)
            previous.sa_sigaction(signalNumber, info, context);
    }
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
             previous.sa_handler != nullptr)
        previous.sa_handler(signalNumber);
}

int GetScriptExitCode()
{
    if (gMonoFunctions.module == nullptr)
        return 0;
    using ExitCodeFunction = int32_t (*)();
    auto exitCode =
        reinterpret_cast<ExitCodeFunction>(dlsym(gMonoFunctions.module, "mono_environment_exitcode_get"));
    return exitCode != nullptr ? exitCode() : 0;
}

void RegisterAllScriptBindings()
{
    // The scripting bridge's own parts of the core tables; the player has added its parts
    // before the runtime was loaded.
    AddObjectBindingTables();
    AddGameObjectBindingTables();
    AddTransformBindingTables();
    AddMonoBehaviourBindingTables();
    AddTimeBindingTables();
    AddCoreBindingTable(kCoreTableWWW, kWWWPlaceEventQueue, &GetEventQueueBindingTable());
    AddGradientBindingTables();
    RegisterCoreBindingTables();
    ModuleManager::Get().Load();
    ModuleManager::Get().InvokeRegisterICalls();
    // The record-owning types of modules that are not built (animation curves, GUI styles
    // and rect offsets) are bound by the scripting bridge after the modules; gradients have
    // their core table.
    RegisterStructuredTypeBindings();
    RegisterStructuredTypePropertyBindings();
    RegisterScriptProcessExit();
}

bool CreateMonoRootDomain(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                          int argc, const char** argv)
{
    delete gPlatformAssemblyFolders;
    gPlatformAssemblyFolders = new std::vector<std::string>();
    OfferDebuggerAttach();

    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());
    MonoRuntimeFiles files;
    std::string error;
    if (!FindMonoRuntimeFiles(MakeRuntimeFileSources(assemblyFolders, configFolder), files, error))
    {
        AddErrorDetails("%s", error.c_str());
        return false;
    }
    printf_console("Mono config path = '%s'\n", files.configFolder.c_str());
    printf_console("%s\n", DescribeMonoRuntimeFiles(files).c_str());

    MonoFunctionTable& mono = gMonoFunctions;
    // The class libraries' root and the configuration folder found above: the package's or the
    // data folder's own.
    // Both are named to it in UTF-8 (RuntimeFolderName).
    mono.mono_set_dirs(RuntimeFolderName(files.classLibraryRoot).c_str(),
                       RuntimeFolderName(files.configFolder).c_str());
    mono.mono_set_assemblies_path(JoinSearchPath(assemblyFolders).c_str());
    // Compared with the names the runtime gives assemblies, which are UTF-8 (see
    // LoadAssemblyFromFile).
    gPlatformAssemblyFolders->reserve(assemblyFolders.size());
    for (const std::string& folder : assemblyFolders)
        gPlatformAssemblyFolders->push_back(EscapeInvalidUTF8(AbsoluteFolder(folder)));

    mono.mono_config_parse(nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = HandleAbortSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &gAbortActionBeforeRuntime);

    mono.mono_set_signal_chaining(1);
    DisableRuntimeDebuggerDump();
    mono.mono_set_defaults(0, mono.mono_parse_default_optimizations(nullptr));

    StartDebugSupportWhenSymbolsArePresent(assemblyFolders);
    const char* noArguments[] = {""};
    mono.mono_set_commandline_arguments(argc, argv != nullptr ? argv : noArguments, nullptr);

    MonoDomain* domain = mono.mono_jit_init_version("Zelva Root Domain", kMonoRuntimeVersion);
    if (domain == nullptr)
        return false;
    s_RuntimeStarted = true;
    // Every variable the start sets (the collector's parameters, the debug options) is set by
    // now, and nothing below sets another: what the callback starts may read the environment.
    if (void (*started)() = std::exchange(s_RuntimeStartedCallback, nullptr))
        started();
    LeaveStartingThreadGCUnsafe();
    InstallBlockingWaitHooks();
    // From here on, before any script runs: the quit's wait for the game's own threads.
    if (!StartFollowingScriptThreads())
        printf_console("The runtime reports no thread events: the quit waits for every script thread.\n");
    mono.mono_thread_set_main(mono.mono_thread_current());
    mono.mono_zelva_set_embeddinghostname("Zelva");
    // Under the legacy policy an exception that nothing caught on a thread the runtime made (a
    // script's own thread, a finalizer) ends that work, not the player; the runtime layer hands
    // each one to this handler, which logs it with its stack.
    mono.mono_zelva_set_unhandled_exception_handler(reinterpret_cast<void*>(&LogExceptionNothingCaught));
    mono.mono_runtime_unhandled_exception_policy_set(0);
    // Engine objects keep their wrappers through the runtime's gc handles from now on.
    SetScriptingRuntimeFunctions(&GetMonoScriptingRuntimeFunctions());
    // The component rules ask the bridge about script classes and script components.
    InstallScriptComponentBridge();

    RegisterAllScriptBindings();
    AnswerACurrentFolderThatIsNotUTF8();
    // The loader reaches script assets and behaviours from here on.
    InstallScriptingBridgeHooks();
    return true;
}

namespace
{
typedef int (*CollectionCountFunction)(int generation);
typedef void* (*UnmanagedThunkFunction)(MonoMethod* method);
// A static method without parameters that answers a long, called from native code.
typedef int64_t (*AllocatedBytesThunk)(MonoException** exception);

// The nursery collected at a frame's end (NurseryCollectionPacer): the runtime's count of
// collections and the main thread's allocated bytes, which the runtime gives only through
// the class library's GC.GetAllocatedBytesForCurrentThread (an internal call, reached through
// a thunk made once). Null while off.
struct NurseryPacing
{
    explicit NurseryPacing(int64_t nurseryBytes) : pacer(nurseryBytes) {}
    NurseryCollectionPacer pacer;
    CollectionCountFunction collectionCount = nullptr;
    AllocatedBytesThunk allocatedBytes = nullptr;
};
NurseryPacing* gNurseryPacing = nullptr;
// The nursery's size from the collector parameters, kept from the runtime's load.
int64_t gConfiguredNurseryBytes = 0;

void StopPacingNurseryCollections()
{
    delete gNurseryPacing;
    gNurseryPacing = nullptr;
}

// The collections that emptied the nursery: the nursery's own and the old generation's.
int64_t CountNurseryEmptyings(const NurseryPacing& pacing)
{
    return int64_t(pacing.collectionCount(0)) + pacing.collectionCount(1);
}

// Makes what the pacing reads once the root domain runs; one console line says the policy,
// or why it is off.
void StartPacingNurseryCollections()
{
    StopPacingNurseryCollections();
    MonoFunctionTable& mono = gMonoFunctions;
    auto collectionCount =
        reinterpret_cast<CollectionCountFunction>(dlsym(mono.module, "mono_gc_collection_count"));
    auto makeThunk =
        reinterpret_cast<UnmanagedThunkFunction>(dlsym(mono.module, "mono_method_get_unmanaged_thunk"));
    MonoClass* gc = mono.mono_get_corlib() != nullptr
                        ? mono.mono_class_from_name(mono.mono_get_corlib(), "System", "GC")
                        : nullptr;
    MonoMethod* method =
        gc != nullptr ? mono.mono_class_get_method_from_name(gc, "GetAllocatedBytesForCurrentThread", 0)
                      : nullptr;
    void* thunk = makeThunk != nullptr && method != nullptr ? makeThunk(method) : nullptr;
    if (collectionCount == nullptr || thunk == nullptr)
    {
        printf_console("Script nursery collections at a frame's end: off (the runtime gives no %s)\n",
                       collectionCount == nullptr ? "count of its collections"
                                                  : "allocated bytes of a thread");
        return;
    }
    gNurseryPacing = new NurseryPacing(gConfiguredNurseryBytes);
    gNurseryPacing->collectionCount = collectionCount;
    gNurseryPacing->allocatedBytes = reinterpret_cast<AllocatedBytesThunk>(thunk);
    printf_console("Script nursery collections at a frame's end: when the next frame would fill the nursery "
                   "(%lld KB to start with, then what the runtime's own collections show); not while a frame "
                   "makes half of it or more, nor while a frame's objects outlive it\n",
                   static_cast<long long>(gConfiguredNurseryBytes >> 10));
}

// The main thread's allocated bytes; false (and the pacing off) when the call raised.
bool ReadAllocatedBytes(NurseryPacing& pacing, int64_t& bytes)
{
    MonoException* exception = nullptr;
    bytes = pacing.allocatedBytes(&exception);
    if (exception == nullptr)
        return true;
    ErrorString("Reading the main thread's allocated bytes raised an exception: script nursery collections "
                "at a frame's end are off.");
    StopPacingNurseryCollections();
    return false;
}
} // namespace

void CollectScriptNurseryAtFrameEnd()
{
    NurseryPacing* pacing = gNurseryPacing;
    if (pacing == nullptr)
        return;
    int64_t allocated = 0;
    if (!ReadAllocatedBytes(*pacing, allocated))
        return;
    if (!pacing->pacer.ShouldCollectAtFrameEnd(allocated, CountNurseryEmptyings(*pacing)))
        return;
    // The old generation's growth across the collection is what it moved out of the nursery
    // (the used size follows the old generation and the large objects, not the nursery).
    const int64_t usedBefore = gMonoFunctions.mono_gc_get_used_size();
    gMonoFunctions.mono_gc_collect(0);
    const int64_t moved = std::max<int64_t>(gMonoFunctions.mono_gc_get_used_size() - usedBefore, 0);
    if (ReadAllocatedBytes(*pacing, allocated))
        pacing->pacer.NurseryCollectedAtFrameEnd(allocated, CountNurseryEmptyings(*pacing), moved);
}

bool LoadMonoRuntime(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                     const std::string& libraryPath)
{
    if (s_RuntimeEnded)
    {
        AddErrorDetails("The managed runtime was shut down in this process and cannot start again.");
        return false;
    }
    // A pipe or a device in place of a file the runtime reads would block the start-up (or
    // fail it obscurely): refused before anything is loaded.
    {
        std::string error = RefuseIrregularRuntimeFile(libraryPath, "The runtime library");
        MonoRuntimeFiles files;
        if (error.empty())
            FindMonoRuntimeFiles(MakeRuntimeFileSources(assemblyFolders, configFolder), files, error);
        if (!error.empty())
        {
            AddErrorDetails("%s", error.c_str());
            return false;
        }
    }
    // A layer cut short by an interrupted copy would end the process by SIGBUS in the loader.
    if (const std::string damage = access(libraryPath.c_str(), F_OK) == 0
                                       ? win32::CheckSharedLibraryFile(libraryPath)
                                       : std::string();
        !damage.empty())
    {
        AddErrorDetails(
            "Unable to load mono library from \"%s\" (error = %d): the file is damaged (%s), the copy "
            "of the game is incomplete: copy the game again.",
            libraryPath.c_str(), ENOEXEC, damage.c_str());
        return false;
    }
    UseCooperativeSuspendUnderThreadChecker();
    bool playersChoice = false;
    const std::string collector = ChooseScriptCollectorParameters(playersChoice);
    gConfiguredNurseryBytes = ConfiguredNurseryBytes(collector);
    printf_console("Script collector parameters: '%s' (%s)\n", collector.c_str(),
                   playersChoice ? "the player's default" : "MONO_GC_PARAMS as set");
    if (AsksForSplitMinorCollections(collector))
        WarningString(
            "MONO_GC_PARAMS asks for split minor collections (minor=split): the runtime crashes with them "
            "once pinned objects fill the nursery, and the wrapper of every engine object a script uses is "
            "pinned, so a game with many objects will crash.");
    if (SetsRatiosWithoutHeapLimit(collector))
        WarningString(
            "MONO_GC_PARAMS sets default-allowance-ratio or save-target-ratio without max-heap-size: "
            "the runtime applies them only when max-heap-size is set too, so they have no effect.");
    errno = 0;
    gMonoFunctions.module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (gMonoFunctions.module == nullptr)
    {
        const int error = errno;
        const char* reason = dlerror();
        printf_console("%s\n", reason != nullptr ? reason : "dlopen failed");
        AddErrorDetails("Unable to load mono library from \"%s\" (error = %d).", libraryPath.c_str(), error);
        return false;
    }

    bool missing = false;
    for (int i = 0; i < kMonoFunctionCount; ++i)
    {
        void* address = dlsym(gMonoFunctions.module, kMonoFunctionNames[i]);
        *GetMonoFunctionSlot(i) = address;
        if (address == nullptr)
        {
            AddErrorDetails("mono: function %s not found", kMonoFunctionNames[i]);
            missing = true;
        }
    }
    if (missing || !SearchColonFoldersThroughPreloadHook(assemblyFolders))
    {
        FreeLibrary();
        return false;
    }
    RegisterInternalCallsWithoutStateSwitch();
    InstallMainThreadCallGuard();

    // The process's command line, each argument as UTF-8 of at most 999 bytes.
    const std::vector<std::string>& arguments = GetArgv();
    const int argc = static_cast<int>(arguments.size());
    char** argv = argc > 0 ? new char*[argc] : nullptr;
    for (int i = 0; i < argc; ++i)
    {
        char buffer[1000];
        buffer[0] = '\0';
        const size_t length = std::min<size_t>(arguments[i].size(), sizeof(buffer) - 1);
        std::memcpy(buffer, arguments[i].data(), length);
        buffer[length] = '\0';
        argv[i] = strdup(buffer);
    }

    const bool created =
        CreateMonoRootDomain(assemblyFolders, configFolder, argc, const_cast<const char**>(argv));
    for (int i = 0; i < argc; ++i)
        std::free(argv[i]);
    delete[] argv;

    if (!created)
    {
        AddErrorDetails("mono: initialization failed");
        FreeLibrary();
        return false;
    }
    StartPacingNurseryCollections();
    return true;
}

bool HasMonoRuntimeStarted()
{
    return s_RuntimeStarted;
}

void SetMonoRuntimeStartedCallback(void (*callback)())
{
    s_RuntimeStartedCallback = callback;
}

bool HasMonoRuntimeEnded()
{
    return s_RuntimeEnded;
}

void CleanupMono()
{
    CleanupMono(std::chrono::steady_clock::now() + kScriptThreadsQuitWait);
}

void CleanupMono(std::chrono::steady_clock::time_point scriptThreadsDeadline)
{
    MonoFunctionTable& mono = gMonoFunctions;
    if (mono.mono_jit_cleanup == nullptr || s_ScriptThreadsLeft)
        return;
    // No frame runs from here on.
    StopPacingNurseryCollections();
    DisableMethodCompileAhead();
    // The runtime's clean-up waits for every foreground thread without end: the game's own
    // threads get until the deadline, and those still running then are left to end with the
    // process. The runtime then stays as it is (its library, the function table and what its
    // callbacks read), for they still run in it.
    const std::vector<ScriptThreadDescription> left = WaitForForegroundScriptThreads(scriptThreadsDeadline);
    if (!left.empty())
    {
        printf_console("%s\n", DescribeScriptThreadsLeft(left).c_str());
        RemoveBlockingWaitHooks();
        s_ScriptThreadsLeft = true;
        s_RuntimeEnded = true;
        return;
    }
    // The runtime's clean-up stops the other threads its own way (not one that runs the
    // ProcessExit handlers of an Environment.Exit) and runs the handlers.
    RemoveBlockingWaitHooks();
    NoteRuntimeRunsProcessExitHandlers();
    mono.mono_threads_set_shutting_down();
    mono.mono_runtime_set_shutting_down();
    mono.mono_thread_pool_cleanup();
    mono.mono_thread_suspend_all_other_threads();
    mono.mono_jit_cleanup(mono.mono_get_root_domain());
    s_RuntimeEnded = true;
    delete gPlatformAssemblyFolders;
    gPlatformAssemblyFolders = nullptr;
}

bool WereScriptThreadsLeftRunning()
{
    return s_ScriptThreadsLeft;
}

void UnloadMonoRuntime()
{
    if (s_ScriptThreadsLeft)
        return;
    StopPacingNurseryCollections();
    RemoveBlockingWaitHooks();
    RemoveScriptingBridgeHooks();
    RemoveScriptComponentBridge();
    const ScriptingRuntimeFunctions* previous = SetScriptingRuntimeFunctions(nullptr);
    if (previous != &GetMonoScriptingRuntimeFunctions())
        SetScriptingRuntimeFunctions(previous);
    for (int i = 0; i < kMonoFunctionCount; ++i)
        *GetMonoFunctionSlot(i) = nullptr;
    gColonAssemblyFolders.clear();
    gAssemblyNameGetName = nullptr;
    FreeLibrary();
}

ScriptingCallbackThreadScope::ScriptingCallbackThreadScope(MonoDomain* domain)
{
    if (domain == nullptr || gMonoFunctions.mono_thread_attach == nullptr)
        return;
    m_Entered = true;
    CallbackThread& thread = tCallbackThread;
    if (thread.depth++ == 0)
        ReturnCallbackThreadToManaged(thread, domain);
}

ScriptingCallbackThreadScope::~ScriptingCallbackThreadScope()
{
    if (!m_Entered)
        return;
    CallbackThread& thread = tCallbackThread;
    if (--thread.depth == 0)
        LeaveCallbackThreadGCSafe(thread);
}
