#pragma once
// Leak-checker settings of the test programs that make OpenGL contexts (include once per
// program). The video subsystem and the OpenGL driver keep their start-up allocations until
// the process ends, so their allocations are not reported. A driver that is unloaded before
// the check leaves frames no suppression can name: the EGL libraries and the software
// drivers are therefore loaded once at start with "never unload", and the ones the
// contexts load are those.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <initializer_list>

#ifndef ZELVA_LSAN_EXTRA_SUPPRESSIONS
#define ZELVA_LSAN_EXTRA_SUPPRESSIONS ""
#endif

extern "C" const char* __lsan_default_suppressions()
{
    return ZELVA_LSAN_EXTRA_SUPPRESSIONS
        "leak:libEGL_mesa.so\nleak:libglapi.so\nleak:libSDL2-2.0.so\nleak:libgallium\nleak:swrast_dri.so\n";
}

namespace
{
const bool kGLDriversPinned = []
{
    for (const char* driver :
         {"libEGL.so.1", "libEGL_mesa.so.0", "libGLdispatch.so.0", "libglapi.so.0", "libgbm.so.1",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        dlopen(driver, RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
}();
} // namespace
#endif
