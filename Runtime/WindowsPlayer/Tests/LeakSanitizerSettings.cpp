// Under the sanitizers: the managed runtime that the start-up tests load keeps its own
// allocations until the process ends, and its collector's stack copies are not reported; the
// OpenGL driver and window libraries that the OpenGL context tests load keep theirs too.
#define ZELVA_LSAN_EXTRA_SUPPRESSIONS "leak:libmonosgen-2.0.so\n"
#include "Platform/Win32/Tests/LeakSanitizerGL.h"
#define ZELVA_MONO_OWN_LEAK_LIST
#include "Runtime/Mono/Tests/MonoSanitizerSettings.h"
