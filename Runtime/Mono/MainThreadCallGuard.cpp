#include "Runtime/Mono/MainThreadCallGuard.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
typedef void (*AddInternalCallFunction)(const char* name, const void* method);
AddInternalCallFunction g_PlainAddInternalCall = nullptr;

// Whole classes whose calls compute on their arguments alone.
const char* const kAnyThreadClasses[] = {
    "ZelvaEngine.Mathf::",     "ZelvaEngine.Vector3::",      "ZelvaEngine.Quaternion::",
    "ZelvaEngine.Matrix4x4::", "ZelvaEngine.Bounds::",       "ZelvaEngine.Rendering.SphericalHarmonicsL2::",
    "ZelvaEngine.Hash128::",   "ZelvaEngine.ColorUtility::",
};
const char* const kAnyThreadCalls[] = {
    // The log may be written from any thread.
    "ZelvaEngine.Debug::Internal_Log",
    "ZelvaEngine.Debug::Internal_LogException",
    "ZelvaEngine.Debug::WriteLineToLogFile",
    "ZelvaEngine.Debug::get_isDebugBuild",
    "ZelvaEngine.ZelvaLogWriter::WriteStringToZelvaLog",
    "ZelvaEngine.Time::get_realtimeSinceStartup",
    // The class library's exit, which the engine takes over: it ends the process from any thread.
    "System.Environment::Exit",
    // What the engine's classes call from their finalizers (the runtime's finalizer thread):
    // each gives back the native record of its own object alone.
    "ZelvaEngine.AsyncOperation::InternalDestroy",
    "ZelvaEngine.Coroutine::ReleaseCoroutine",
    "ZelvaEngine.Cloud.Service.CloudService::InternalDestroy",
    "ZelvaEngine.GUIStyleState::Cleanup",
    "ZelvaEngine.NavMeshPath::DestroyNavMeshPath",
    "ZelvaEngine.Rendering.CommandBuffer::ReleaseBuffer",
    "ZelvaEngine.Ping::DestroyPing",
    "ZelvaEngine.MaterialPropertyBlock::DestroyBlock",
    "ZelvaEngine.ComputeBuffer::DestroyBuffer",
    "ZelvaEngine.Event::Cleanup",
    "ZelvaEngine.TextGenerator::Dispose_cpp",
    "ZelvaEngine.Experimental.Networking.ZelvaWebRequest::InternalDestroy",
    "ZelvaEngine.Experimental.Networking.UploadHandler::InternalDestroy",
    "ZelvaEngine.Experimental.Networking.DownloadHandler::InternalDestroy",
    "ZelvaEngine.WWW::DestroyWWW",
    "ZelvaEngine.CullingGroup::FinalizerFailure",
    "ZelvaEngine.AnimationCurve::Cleanup",
    "ZelvaEngine.Gradient::Cleanup",
    "ZelvaEngine.RectOffset::Cleanup",
    "ZelvaEngine.GUIStyle::Cleanup",
    "ZelvaEngine.Networking.ConnectionSimulatorConfig::Dispose",
    "ZelvaEngine.Networking.ConnectionConfigInternal::Dispose",
    "ZelvaEngine.Networking.HostTopologyInternal::Dispose",
    "ZelvaEngine.Networking.GlobalConfigInternal::Dispose",
};

// The entry stub, x86-64 System V: it keeps every argument register (the six integer ones,
// al for variadic callees, xmm0-7) around the check, then jumps to the call with the stack as
// the caller left it, so any signature passes through unchanged (stack arguments, a hidden
// result pointer, struct results). The three 64-bit fields are patched per stub.
constexpr uint8_t kStubCode[] = {
    0x55,                                              // push rbp
    0x48, 0x89, 0xe5,                                  // mov rbp, rsp
    0x57, 0x56, 0x52, 0x51,                            // push rdi, rsi, rdx, rcx
    0x41, 0x50, 0x41, 0x51, 0x50,                      // push r8, r9, rax
    0x48, 0x81, 0xec, 0x88, 0x00, 0x00, 0x00,          // sub rsp, 136 (keeps the call 16-byte aligned)
    0xf3, 0x0f, 0x7f, 0x04, 0x24,                      // movdqu [rsp], xmm0
    0xf3, 0x0f, 0x7f, 0x4c, 0x24, 0x10,                // movdqu [rsp+16], xmm1
    0xf3, 0x0f, 0x7f, 0x54, 0x24, 0x20,                // ... xmm2
    0xf3, 0x0f, 0x7f, 0x5c, 0x24, 0x30,                // ... xmm3
    0xf3, 0x0f, 0x7f, 0x64, 0x24, 0x40,                // ... xmm4
    0xf3, 0x0f, 0x7f, 0x6c, 0x24, 0x50,                // ... xmm5
    0xf3, 0x0f, 0x7f, 0x74, 0x24, 0x60,                // ... xmm6
    0xf3, 0x0f, 0x7f, 0x7c, 0x24, 0x70,                // ... xmm7
    0x48, 0xbf, 0,    0,    0,    0,    0,    0, 0, 0, // mov rdi, <name>
    0x48, 0xb8, 0,    0,    0,    0,    0,    0, 0, 0, // mov rax, <check>
    0xff, 0xd0,                                        // call rax
    0xf3, 0x0f, 0x6f, 0x04, 0x24,                      // movdqu xmm0, [rsp]
    0xf3, 0x0f, 0x6f, 0x4c, 0x24, 0x10,                // ... xmm1
    0xf3, 0x0f, 0x6f, 0x54, 0x24, 0x20,                // ... xmm2
    0xf3, 0x0f, 0x6f, 0x5c, 0x24, 0x30,                // ... xmm3
    0xf3, 0x0f, 0x6f, 0x64, 0x24, 0x40,                // ... xmm4
    0xf3, 0x0f, 0x6f, 0x6c, 0x24, 0x50,                // ... xmm5
    0xf3, 0x0f, 0x6f, 0x74, 0x24, 0x60,                // ... xmm6
    0xf3, 0x0f, 0x6f, 0x7c, 0x24, 0x70,                // ... xmm7
    0x48, 0x81, 0xc4, 0x88, 0x00, 0x00, 0x00,          // add rsp, 136
    0x58, 0x41, 0x59, 0x41, 0x58,                      // pop rax, r9, r8
    0x59, 0x5a, 0x5e, 0x5f,                            // pop rcx, rdx, rsi, rdi
    0x5d,                                              // pop rbp
    0x49, 0xbb, 0,    0,    0,    0,    0,    0, 0, 0, // mov r11, <call>
    0x41, 0xff, 0xe3,                                  // jmp r11
};
constexpr size_t kNameField = 69;
constexpr size_t kCheckField = 79;
constexpr size_t kCallField = 155;
constexpr size_t kStubSize = (sizeof(kStubCode) + 15) & ~size_t(15);

static_assert(kStubCode[kNameField - 2] == 0x48 && kStubCode[kNameField - 1] == 0xbf);
static_assert(kStubCode[kCheckField - 2] == 0x48 && kStubCode[kCheckField - 1] == 0xb8);
static_assert(kStubCode[kCallField - 2] == 0x49 && kStubCode[kCallField - 1] == 0xbb);

// The stubs live in memory seen through two views of one shared file in memory: written
// through a writable view and run through an executable one, so no page is ever both, and a
// stub running on one thread never finds its page changed under it while another registers.
struct StubBlock
{
    uint8_t* writable = nullptr;
    uint8_t* executable = nullptr;
    size_t used = 0;
};
std::mutex g_StubMutex;
StubBlock g_StubBlock;
std::deque<std::string> g_StubNames;
constexpr size_t kStubBlockSize = size_t(64) * 1024;

bool MapStubBlock(StubBlock& block)
{
    const int fd = memfd_create("zelva-call-stubs", MFD_CLOEXEC);
    if (fd == -1)
        return false;
    bool ok = ftruncate(fd, off_t(kStubBlockSize)) == 0;
    void* writable =
        ok ? mmap(nullptr, kStubBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    void* executable =
        ok ? mmap(nullptr, kStubBlockSize, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (writable == MAP_FAILED || executable == MAP_FAILED)
    {
        if (writable != MAP_FAILED)
            munmap(writable, kStubBlockSize);
        if (executable != MAP_FAILED)
            munmap(executable, kStubBlockSize);
        return false;
    }
    block.writable = static_cast<uint8_t*>(writable);
    block.executable = static_cast<uint8_t*>(executable);
    block.used = 0;
    return true;
}

// Null when no stub can be made (the call is then registered without the check).
const void* MakeStub(const char* name, const void* call)
{
    std::lock_guard<std::mutex> lock(g_StubMutex);
    if (g_StubBlock.writable == nullptr || g_StubBlock.used + kStubSize > kStubBlockSize)
        if (!MapStubBlock(g_StubBlock))
            return nullptr;
    // The name outlives the registration: the tables' names are static, but a copy holds for
    // any caller (kept where the leak checker sees it; a deque never moves its elements).
    const char* kept = g_StubNames.emplace_back(name).c_str();
    const uint64_t nameField = reinterpret_cast<uintptr_t>(kept);
    const uint64_t checkField = reinterpret_cast<uintptr_t>(&CheckInternalCallOnMainThread);
    const uint64_t callField = reinterpret_cast<uintptr_t>(call);
    uint8_t* stub = g_StubBlock.writable + g_StubBlock.used;
    std::memcpy(stub, kStubCode, sizeof(kStubCode));
    std::memcpy(stub + kNameField, &nameField, 8);
    std::memcpy(stub + kCheckField, &checkField, 8);
    std::memcpy(stub + kCallField, &callField, 8);
    const void* entry = g_StubBlock.executable + g_StubBlock.used;
    g_StubBlock.used += kStubSize;
    return entry;
}

void AddInternalCallCheckingThread(const char* name, const void* method)
{
    const void* registered = method;
    if (name != nullptr && method != nullptr && !IsInternalCallAllowedOnAnyThread(name))
        if (const void* stub = MakeStub(name, method))
            registered = stub;
    g_PlainAddInternalCall(name, registered);
}
} // namespace

bool IsInternalCallAllowedOnAnyThread(const char* name)
{
    // Asked once for every internal call the engine registers (some 3,400 at start-up): the two
    // lists are looked up by hash, a class by the name up to its first "::" (each listed class
    // ends there, so that is the same as the name beginning with it).
    static const std::unordered_set<std::string_view> classes(std::begin(kAnyThreadClasses),
                                                              std::end(kAnyThreadClasses));
    static const std::unordered_set<std::string_view> calls(std::begin(kAnyThreadCalls),
                                                            std::end(kAnyThreadCalls));
    const std::string_view whole(name);
    const size_t separator = whole.find("::");
    if (separator != std::string_view::npos && classes.count(whole.substr(0, separator + 2)) != 0)
        return true;
    return calls.count(whole) != 0;
}

ZELVA_RAISE_PATH void CheckInternalCallOnMainThread(const char* name)
{
    if (Thread::mainThreadId == 0 || Thread::CurrentThreadIsEngineThread())
        return;
    // The class library's exception: the engine assembly's classes are main-thread state (the
    // finalizer thread may still run while the engine's scripting shuts down), the class
    // library lives as long as the runtime does.
    Scripting::RaiseInvalidOperationException("%s can only be called from the main thread.", name);
}

void InstallMainThreadCallGuard()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr ||
        gMonoFunctions.mono_add_internal_call == &AddInternalCallCheckingThread)
        return;
    g_PlainAddInternalCall = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &AddInternalCallCheckingThread;
}

bool RemoveMainThreadCallGuardForTests()
{
    if (gMonoFunctions.mono_add_internal_call != &AddInternalCallCheckingThread)
        return false;
    gMonoFunctions.mono_add_internal_call = g_PlainAddInternalCall;
    g_PlainAddInternalCall = nullptr;
    return true;
}
