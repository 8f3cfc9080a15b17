// Under the sanitizers: the managed runtime these tests start is not reported for its stack
// copies or for the allocations it keeps until the process ends. The WebSocket library keeps
// a small block when its server context cannot be made (an occupied port): that is the
// library's, and not reported either.
#define ZELVA_MONO_OWN_LEAK_LIST
#include "Runtime/Mono/Tests/MonoSanitizerSettings.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libwebsockets.so\n";
}
#endif
