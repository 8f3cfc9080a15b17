// Under the leak checker: the managed runtime that the start-up tests load keeps its own
// allocations until the process ends; so do the OpenGL driver and window libraries that the
// OpenGL context tests load.
#define ZELVA_LSAN_EXTRA_SUPPRESSIONS "leak:libmonosgen-2.0.so\n"
#include "Platform/Win32/Tests/LeakSanitizerGL.h"
