// Under the leak checker: the video subsystem and the OpenGL driver keep their start-up
// allocations until the process ends.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa.so\nleak:libglapi.so\nleak:libSDL2-2.0.so\nleak:libgallium\nleak:swrast_dri."
           "so\n";
}
#endif
