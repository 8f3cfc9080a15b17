// Under the leak checker: the managed runtime that the start-up tests load, and the OpenGL
// driver and window libraries that the OpenGL context tests load, keep their own allocations
// until the process ends, so their allocations are not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n"
           "leak:libEGL_mesa.so\nleak:libglapi.so\nleak:libSDL2-2.0.so\nleak:libgallium\nleak:swrast_dri.so\n";
}
#endif
