#pragma once
// A stack walker for this process: reports what it finds as lines of text, by kind, to a
// CustomOutput. Frames come from the unwinder (backtrace) with names from the dynamic symbol
// tables (dladdr, demangled); modules from the loader's list. Source files and line numbers,
// symbol files and file versions, which need debugging information, are not reported.
#include <pthread.h>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
namespace Internal
{
// The receiving end of a walk; every operation takes one line ending in a line feed.
class CustomOutput
{
public:
    virtual ~CustomOutput() = default;
    // The walker's start-up lines (search path, options, user; operating system).
    virtual void WriteSymbolLine(const char* /*text*/) {}
    // One line per module of the process.
    virtual void WriteModuleLine(const char* /*text*/) {}
    // One line per stack frame, innermost first.
    virtual void WriteFrameLine(const char* /*text*/) {}
    // One line per failure.
    virtual void WriteErrorLine(const char* /*text*/) {}
    // Every line of the four kinds once more.
    virtual void WriteText(const char* /*text*/) {}
};

class StackWalker : private NonCopyable
{
public:
    StackWalker();
    ~StackWalker();

    // Lines go to output (not owned); without one they go to standard error.
    void SetOutput(CustomOutput* output);
    // Walks the calling thread; thread may be null or the calling thread (another thread gives
    // an error line: it cannot be walked here). With a signal context (ucontext_t) the frames
    // start at the interrupted instruction. False when no frame could be reported.
    bool Walk(const pthread_t* thread, const void* context);

private:
    enum class Kind
    {
        Symbol,
        Module,
        Frame,
        Error,
    };
    void Emit(Kind kind, const char* text);
    void ReportStart();
    void ReportModules();
    void ReportError(const char* function, int error, const void* address);

    CustomOutput* m_Output;
};
} // namespace Internal
} // namespace nbprv
