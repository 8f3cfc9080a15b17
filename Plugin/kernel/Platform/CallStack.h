#pragma once
// The calling thread's call stack as text: the stack walker's lines of the chosen kinds, one per
// line, in the order the walker reports them.
#include <pthread.h>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Internal
{
struct CallStackParts
{
    enum Type : int
    {
        None = 0,
        Symbols = 1, // the walker's start-up lines
        Modules = 2, // one line per module
        Frames = 4,  // one line per frame
        Errors = 8,  // one line per failure
        All = 15,
    };
};

// thread: null or the calling thread; context: null or the ucontext_t of a signal handler.
// The text is built on the heap: not a call for an asynchronous signal handler.
nb::string GetCallStack(int parts, const pthread_t* thread = nullptr, const void* context = nullptr);
// Logs GetCallStack's text at trace level with "Stack trace:\n%s".
void PrintCallStack(int parts, const pthread_t* thread = nullptr, const void* context = nullptr);
} // namespace Internal
} // namespace nbprv
