#include "Runtime/PlayerShell/StackWalker.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Platform/Win32/Thread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>
#include <unistd.h>
#include <dlfcn.h>
#include <execinfo.h>
#define UNW_LOCAL_ONLY
#include <libunwind.h>
// The C library declares basename already; libiberty's header would declare it again.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include <ucontext.h>

namespace
{
std::atomic<ManagedFrameNamer> gManagedFrameNamer{nullptr};

// Copies at most kMaxNameLength - 1 bytes and always terminates.
void CopyName(char (&dest)[StackWalker::kMaxNameLength], const char* src)
{
    if (src == nullptr)
    {
        dest[0] = '\0';
        return;
    }
    size_t length = strnlen(src, StackWalker::kMaxNameLength - 1);
    memcpy(dest, src, length);
    dest[length] = '\0';
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The demangler's pieces, joined into a frame's name field and cut to its size.
struct DemangledName
{
    char* text;
    size_t length;
};

void AppendDemangled(const char* piece, size_t size, void* opaque)
{
    DemangledName& name = *static_cast<DemangledName*>(opaque);
    const size_t room = StackWalker::kMaxNameLength - 1 - name.length;
    const size_t taken = size < room ? size : room;
    memcpy(name.text + name.length, piece, taken);
    name.length += taken;
    name.text[name.length] = '\0';
}

// Fills symbol and module fields of a frame from the dynamic symbol tables. The address is
// a return address, or (isReturnAddress false) the very instruction of the frame, as the
// first frame of a signal's context is.
bool ResolveFrame(void* address, StackWalker::StackFrameEntry& entry, bool isReturnAddress = true)
{
    Dl_info info;
    memset(&info, 0, sizeof(info));
    // A return address points just after the call; look up the call instruction itself
    // so that a call ending a function resolves to that function.
    void* lookup = isReturnAddress ? static_cast<char*>(address) - 1 : address;
    if (dladdr(lookup, &info) == 0)
    {
        const ManagedFrameNamer namer = gManagedFrameNamer.load();
        char name[StackWalker::kMaxNameLength];
        name[0] = '\0';
        if (namer == nullptr || !namer(reinterpret_cast<uintptr_t>(lookup), name, sizeof(name)))
            return false;
        name[sizeof(name) - 1] = '\0';
        CopyName(entry.moduleName, "Mono JIT Code");
        CopyName(entry.name, name);
        CopyName(entry.undName, name);
        CopyName(entry.undFullName, name);
        return true;
    }

    if (info.dli_fname != nullptr && info.dli_fname[0] != '\0')
    {
        CopyName(entry.loadedImageName, info.dli_fname);
        CopyName(entry.moduleName, BaseName(info.dli_fname));
    }
    entry.baseOfImage = reinterpret_cast<uintptr_t>(info.dli_fbase);
    if (info.dli_sname == nullptr)
        return true;

    CopyName(entry.name, info.dli_sname);
    entry.offsetFromSymbol =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr);
    // The demangler that hands its text out piece by piece keeps its work on the stack: a walk
    // in a signal handler that interrupted the allocator must not ask it for memory (the C++
    // run-time's own demangler allocates and frees as it goes). The options are that
    // demangler's: parameter lists, and type names as well as function names.
    DemangledName name{entry.undFullName, 0};
    entry.undFullName[0] = '\0';
    if (cplus_demangle_v3_callback(info.dli_sname, DMGL_PARAMS | DMGL_TYPES, AppendDemangled, &name) == 0)
        CopyName(entry.undFullName, info.dli_sname);
    // The name alone: the full name without its parameter list.
    CopyName(entry.undName, entry.undFullName);
    if (char* paren = strchr(entry.undName, '('))
        *paren = '\0';
    return true;
}
} // namespace

StackWalker::StackWalker(int options, const char* symbolPath, uint32_t processId, void* processHandle)
    : m_Options(options), m_SymbolPath(nullptr), m_ProcessId(processId), m_ProcessHandle(processHandle),
      m_ModulesLoaded(false)
{
    if (symbolPath != nullptr)
    {
        m_SymbolPath = strdup(symbolPath);
        m_Options |= SymBuildPath;
    }
}

StackWalker::~StackWalker()
{
    free(m_SymbolPath);
}

bool StackWalker::InitializeSymbols()
{
    if (m_ModulesLoaded)
        return true;
    // Symbols are read lazily from the modules' dynamic symbol tables: nothing to load.
    const char* user = getenv("USER");
    OnSymbolsReady(m_SymbolPath ? m_SymbolPath : "", static_cast<uint32_t>(m_Options), user ? user : "");
    m_ModulesLoaded = true;
    return true;
}

bool StackWalker::WalkContext(const void* context, int maxFrames)
{
    // On x86-64 the unwinder's context is the signal's saved machine context.
    unw_context_t saved;
    memcpy(&saved, context, sizeof(ucontext_t));
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, &saved, UNW_INIT_SIGNAL_FRAME) != 0)
    {
        OnError("WalkStack", static_cast<uint32_t>(EINVAL), 0);
        return false;
    }
    StackFrameEntry entry;
    int reported = 0;
    for (int step = 1; step > 0 && reported < maxFrames; step = unw_step(&cursor))
    {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
            break;
        memset(&entry, 0, sizeof(entry));
        entry.address = uint64_t(ip);
        entry.symTypeString = "";
        // The first frame stopped at its instruction; the others are return addresses.
        ResolveFrame(reinterpret_cast<void*>(ip), entry, reported != 0);
        OnFrame(reported == 0 ? kFirstEntry : kNextEntry, entry);
        ++reported;
    }
    if (reported > 0)
        OnFrame(kLastEntry, entry);
    return true;
}

bool StackWalker::WalkOtherThread(void* thread, int maxFrames)
{
    // Room for the addresses is made before the thread stops: it may hold the heap's lock.
    const int capacity = maxFrames < 4096 ? maxFrames : 4096;
    std::vector<uint64_t> addresses(static_cast<size_t>(capacity));
    win32::Handle handle = static_cast<win32::Handle>(thread);
    if (win32::SuspendThread(handle) == win32::kSuspendFailed)
    {
        OnError("SuspendThread", static_cast<uint32_t>(errno), 0);
        return false;
    }
    win32::ThreadContext context;
    if (!win32::GetThreadContext(handle, &context))
    {
        const int error = errno;
        win32::ResumeThread(handle);
        OnError("GetThreadContext", static_cast<uint32_t>(error), 0);
        return false;
    }
    // Only the addresses are read while the thread is stopped; the symbol look-ups take locks
    // that it may hold, so they wait until it runs again.
    int count = 0;
    unw_context_t saved;
    memcpy(&saved, context.machineContext, sizeof(ucontext_t));
    unw_cursor_t cursor;
    const bool started = unw_init_local2(&cursor, &saved, UNW_INIT_SIGNAL_FRAME) == 0;
    for (int step = started ? 1 : 0; step > 0 && count < capacity; step = unw_step(&cursor))
    {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
            break;
        addresses[static_cast<size_t>(count++)] = uint64_t(ip);
    }
    win32::ResumeThread(handle);
    if (!started)
    {
        OnError("WalkStack", static_cast<uint32_t>(EINVAL), 0);
        return false;
    }

    StackFrameEntry entry;
    for (int i = 0; i < count; ++i)
    {
        memset(&entry, 0, sizeof(entry));
        entry.address = addresses[static_cast<size_t>(i)];
        entry.symTypeString = "";
        // The first frame stopped at its instruction; the others are return addresses.
        ResolveFrame(reinterpret_cast<void*>(entry.address), entry, i != 0);
        OnFrame(i == 0 ? kFirstEntry : kNextEntry, entry);
    }
    if (count > 0)
        OnFrame(kLastEntry, entry);
    return true;
}

__attribute__((noinline)) bool StackWalker::WalkStack(void* thread, const void* context, int maxFrames)
{
    // The calling thread's own handle walks it as the null handle does.
    if (thread != kCurrentThread && thread == static_cast<void*>(win32::GetCurrentThread()))
        thread = kCurrentThread;
    if (!InitializeSymbols())
        return false;
    if (maxFrames <= 0)
        return true;
    if (context != nullptr)
        return WalkContext(context, maxFrames);
    if (thread != kCurrentThread)
        return WalkOtherThread(thread, maxFrames);

    // Capture into a buffer that grows until the whole stack fits (or maxFrames is met).
    void* localFrames[128];
    void** frames = localFrames;
    int capacity = 128;
    int count = backtrace(frames, capacity);
    // A few extra frames make room for the capture's own frames, skipped below.
    while (count == capacity && int64_t(capacity) < int64_t(maxFrames) + 8 && capacity < (1 << 20))
    {
        int grown = capacity * 2;
        void** bigger = static_cast<void**>(malloc(sizeof(void*) * static_cast<size_t>(grown)));
        if (bigger == nullptr)
            break;
        if (frames != localFrames)
            free(frames);
        frames = bigger;
        capacity = grown;
        count = backtrace(frames, capacity);
    }

    // The walk starts at the caller of WalkStack: skip the capture's own frames (their
    // number depends on how backtrace is provided) up to our return address.
    void* caller = __builtin_extract_return_addr(__builtin_return_address(0));
    int first = 1;
    for (int i = 0; i < count; ++i)
        if (frames[i] == caller)
        {
            first = i;
            break;
        }

    if (int64_t(count) > int64_t(first) + maxFrames)
        count = int(int64_t(first) + maxFrames);

    StackFrameEntry entry;
    int reported = 0;
    for (int i = first; i < count; ++i)
    {
        memset(&entry, 0, sizeof(entry));
        entry.address = reinterpret_cast<uintptr_t>(frames[i]);
        if (entry.address == 0)
            continue;
        entry.symTypeString = "";
        // A frame without symbol information is reported with empty names.
        ResolveFrame(frames[i], entry);
        OnFrame(reported == 0 ? kFirstEntry : kNextEntry, entry);
        ++reported;
    }
    if (reported > 0)
        OnFrame(kLastEntry, entry);
    if (frames != localFrames)
        free(frames);
    return true;
}

void SetManagedFrameNamer(ManagedFrameNamer namer)
{
    gManagedFrameNamer.store(namer);
}

void ManagedMethodNameFromDescription(const char* description, char* name, size_t capacity)
{
    if (capacity == 0)
        return;
    size_t length = description != nullptr ? strlen(description) : 0;
    if (const char* offset = description != nullptr ? strstr(description, " + 0x") : nullptr)
        length = size_t(offset - description);
    length = length < capacity - 1 ? length : capacity - 1;
    if (length > 0)
        memcpy(name, description, length);
    name[length] = '\0';
}

void StackWalker::OnSymbolsReady(const char* searchPath, uint32_t symbolOptions, const char* userName)
{
    char buffer[4096 + 128];
    snprintf(buffer, sizeof(buffer), "SymInit: Symbol-SearchPath: '%s', symOptions: %u, UserName: '%s'\n",
             searchPath, symbolOptions, userName);
    WriteText(buffer);
}

void StackWalker::OnModuleLoaded(const char* imageName, const char* moduleName, uint64_t baseAddress,
                                 uint32_t size, uint32_t result, const char* symbolType,
                                 const char* symbolFile, uint64_t fileVersion)
{
    char buffer[3 * kMaxNameLength + 256];
    if (fileVersion == 0)
        snprintf(buffer, sizeof(buffer), "%s:%s (%p), size: %u (result: %u), SymType: '%s', PDB: '%s'\n",
                 imageName, moduleName, reinterpret_cast<void*>(baseAddress), size, result, symbolType,
                 symbolFile);
    else
        snprintf(buffer, sizeof(buffer),
                 "%s:%s (%p), size: %u (result: %u), SymType: '%s', PDB: '%s', fileVersion: %u.%u.%u.%u\n",
                 imageName, moduleName, reinterpret_cast<void*>(baseAddress), size, result, symbolType,
                 symbolFile, unsigned((fileVersion >> 48) & 0xffff), unsigned((fileVersion >> 32) & 0xffff),
                 unsigned((fileVersion >> 16) & 0xffff), unsigned(fileVersion & 0xffff));
    WriteText(buffer);
}

void StackWalker::OnFrame(EntryKind kind, const StackFrameEntry& entry)
{
    if (kind == kLastEntry || entry.address == 0)
        return;
    const char* module = entry.moduleName[0] != '\0' ? entry.moduleName : "(<unknown>)";
    char buffer[3 * kMaxNameLength + 64];
    if (entry.lineFileName[0] != '\0')
        snprintf(buffer, sizeof(buffer), "0x%016" PRIX64 " (%s) [%s:%u] %s \n", entry.address, module,
                 entry.lineFileName, entry.lineNumber, entry.undFullName);
    else
        snprintf(buffer, sizeof(buffer), "0x%016" PRIX64 " (%s) %s\n", entry.address, module,
                 entry.undFullName);
    WriteText(buffer);
}

void StackWalker::OnError(const char* functionName, uint32_t errorCode, uint64_t address)
{
    char buffer[512];
    snprintf(buffer, sizeof(buffer), "  ERROR: %s, error: %u (Address: %p)\n", functionName, errorCode,
             reinterpret_cast<void*>(address));
    WriteText(buffer);
}

void StackWalker::WriteText(const char* text)
{
    printf_console("%s", text);
}

namespace
{
// The log's walker: formats each frame into a text instead of writing it out, one line per
// frame (address, module, source file and line when known, symbol).
class LogStackWalker : public StackWalker
{
public:
    LogStackWalker() : StackWalker(OptionsAll, nullptr, uint32_t(getpid()), nullptr) {}

    void Begin(std::string* sink, int framesToSkip)
    {
        m_Sink = sink;
        m_Skip = framesToSkip;
    }

protected:
    void OnSymbolsReady(const char*, uint32_t, const char*) override {}
    void OnModuleLoaded(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*, const char*,
                        uint64_t) override
    {
    }
    void OnError(const char*, uint32_t, uint64_t) override {}
    void WriteText(const char* text) override
    {
        if (m_Sink != nullptr)
            m_Sink->append(text);
    }

    void OnFrame(EntryKind kind, const StackFrameEntry& entry) override
    {
        if (m_Skip > 0)
        {
            --m_Skip;
            return;
        }
        if (kind == kLastEntry || entry.address == 0 || m_Sink == nullptr)
            return;
        const char* module = entry.moduleName[0] != '\0' ? entry.moduleName : "(<unknown>)";
        char line[3 * kMaxNameLength + 64];
        if (entry.lineFileName[0] != '\0')
        {
            // Only the file's own name, whatever separator the path used.
            char fileName[kMaxNameLength];
            strcpy(fileName, entry.lineFileName);
            for (char* c = fileName; *c; ++c)
                if (*c == '\\')
                    *c = '/';
            const char* slash = strrchr(fileName, '/');
            snprintf(line, sizeof(line), "0x%016" PRIX64 " (%s) [%s:%u] %s \n", entry.address, module,
                     slash ? slash + 1 : fileName, entry.lineNumber, entry.undFullName);
        }
        else
        {
            snprintf(line, sizeof(line), "0x%016" PRIX64 " (%s) %s\n", entry.address, module,
                     entry.undFullName);
        }
        m_Sink->append(line);
    }

private:
    std::string* m_Sink = nullptr;
    int m_Skip = 0;
};

LogStackWalker* g_LogStackWalker = nullptr; // created on first use, kept for the process
} // namespace

[[gnu::noinline]] void WalkStackForLog(std::string& text, int framesToSkip)
{
    if (g_LogStackWalker == nullptr)
        g_LogStackWalker = new (std::nothrow) LogStackWalker();
    if (g_LogStackWalker == nullptr)
        return;
    // One more frame than asked: this function's own, so the trace starts at the log's caller.
    g_LogStackWalker->Begin(&text, framesToSkip + 1);
    g_LogStackWalker->WalkStack(StackWalker::kCurrentThread, nullptr, 0x7fffffff);
    g_LogStackWalker->Begin(nullptr, 0);
    asm volatile("" ::: "memory"); // keeps the walk from becoming a tail call
}
