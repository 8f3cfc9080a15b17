#pragma once
// Call-stack walker: captures the calling thread's return addresses and resolves each to
// module, symbol and (when known) source position, reporting frame by frame to the
// derived class. Symbols come from the dynamic symbol tables of the loaded modules.

#include <cstddef>
#include <cstdint>
#include <string>

class StackWalker
{
public:
    enum Options
    {
        RetrieveSymbol = 0x01,
        RetrieveLine = 0x02,
        RetrieveModuleInfo = 0x04,
        RetrieveFileVersion = 0x08,
        SymBuildPath = 0x10,
        SymUseSymSrv = 0x20,
        OptionsAll = 0x3f
    };

    enum EntryKind
    {
        kFirstEntry = 0,
        kNextEntry = 1,
        kLastEntry = 2
    };

    enum
    {
        kMaxNameLength = 2048
    };

    struct StackFrameEntry
    {
        uint64_t address;
        char name[kMaxNameLength];
        char undName[kMaxNameLength];
        char undFullName[kMaxNameLength];
        uint64_t offsetFromSymbol;
        uint32_t offsetFromLine;
        uint32_t lineNumber;
        char lineFileName[kMaxNameLength];
        uint32_t symType;
        const char* symTypeString;
        char moduleName[kMaxNameLength];
        uint64_t baseOfImage;
        char loadedImageName[kMaxNameLength];
    };

    // A null thread handle walks the calling thread.
    static constexpr void* kCurrentThread = nullptr;

    StackWalker(int options, const char* symbolPath, uint32_t processId, void* processHandle);
    virtual ~StackWalker();
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    bool InitializeSymbols();
    // Walks the calling thread's stack from the caller of WalkStack, or, given a context (the
    // ucontext_t a signal handler receives), from the instruction the signal interrupted on
    // down through that thread's callers, or, given the handle of another thread the platform
    // layer started, that thread's stack where it stood: the thread is stopped while its
    // return addresses are read and runs on before they are named (a thread that cannot be
    // stopped is reported through OnError, result false). A walk from a context takes no heap
    // memory of its own.
    bool WalkStack(void* thread = kCurrentThread, const void* context = nullptr, int maxFrames = 0x7fffffff);

protected:
    bool WalkContext(const void* context, int maxFrames);
    bool WalkOtherThread(void* thread, int maxFrames);
    virtual void OnSymbolsReady(const char* searchPath, uint32_t symbolOptions, const char* userName);
    virtual void OnModuleLoaded(const char* imageName, const char* moduleName, uint64_t baseAddress,
                                uint32_t size, uint32_t result, const char* symbolType,
                                const char* symbolFile, uint64_t fileVersion);
    virtual void OnFrame(EntryKind kind, const StackFrameEntry& entry);
    virtual void OnError(const char* functionName, uint32_t errorCode, uint64_t address);
    virtual void WriteText(const char* text);

    int m_Options;
    char* m_SymbolPath;
    uint32_t m_ProcessId;
    void* m_ProcessHandle;
    bool m_ModulesLoaded;
};

// Names a frame in code that no loaded module holds (code the managed runtime compiled):
// true when the address is such code, with its name (possibly empty) in `name`. It also runs
// in the crash path, where it takes no heap memory and no locks (the name stays empty there).
using ManagedFrameNamer = bool (*)(uint64_t address, char* name, size_t capacity);
// The method's full name out of the runtime's description of a code address
// ("Namespace.Class:Method (args) + 0x1c (start end) [domain - name]"): the text before its
// " + 0x" offset, cut to capacity - 1 characters.
void ManagedMethodNameFromDescription(const char* description, char* name, size_t capacity);
// Installed by the player once the crash handler is; frames it names show the module "Mono JIT
// Code". Null removes it.
void SetManagedFrameNamer(ManagedFrameNamer namer);

// The log's native stack trace (installed with SetNativeStackTraceWalker at start-up): appends
// the calling thread's frames to text, one line per frame ("0x<address> (<module>) [<file>:<line>]
// <symbol>", or without the file part when no source is known), dropping framesToSkip frames
// after the log's own. Callers serialise (the log holds its lock around the walk).
void WalkStackForLog(std::string& text, int framesToSkip);
