/*
 * Loads the OpenGL functions through GLEW and then looks up by name the EXT framebuffer functions
 * that GLEW left null. A context must be current first, and the result is true only when all of
 * those functions are present.
 */
#include "Runtime/GfxDevice/OpenGL/GLExtensions.h"

#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"

namespace
{
template <typename Pointer> bool Resolve(Pointer& entry, const char* name)
{
    // A pointer GLEW has already filled is kept; only a null one is looked up, so repeated calls
    // do no harm.
    if (entry == nullptr)
        entry = reinterpret_cast<Pointer>(win32::wglGetProcAddress(name));
    return entry != nullptr;
}
} // namespace

bool LoadGLExtensionEntryPoints()
{
    // Entry points are looked up for the current context, so without one the function stops before
    // touching GLEW.
    if (win32::wglGetCurrentContext() == nullptr)
        return false;
    if (!LoadGLLibrary())
        return false;
    *gGLLibrary.experimental = GL_TRUE;
    // The result is not examined: over an EGL context GLEW reports that it found no GLX
    // display after it has loaded the OpenGL entry points, which are what the devices use.
    gGLLibrary.Init();
    // The &= below does not short-circuit as && would, so one missing function turns the result
    // false while the remaining ones are still resolved.
    bool complete = true;
    complete &= Resolve(*gGLLibrary.__glewGenFramebuffersEXT, "glGenFramebuffersEXT");
    complete &= Resolve(*gGLLibrary.__glewBindFramebufferEXT, "glBindFramebufferEXT");
    complete &= Resolve(*gGLLibrary.__glewFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    complete &= Resolve(*gGLLibrary.__glewFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    complete &= Resolve(*gGLLibrary.__glewCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    complete &= Resolve(*gGLLibrary.__glewDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    complete &= Resolve(*gGLLibrary.__glewGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    complete &= Resolve(*gGLLibrary.__glewBindRenderbufferEXT, "glBindRenderbufferEXT");
    complete &= Resolve(*gGLLibrary.__glewRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    complete &=
        Resolve(*gGLLibrary.__glewRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT");
    complete &= Resolve(*gGLLibrary.__glewDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    complete &= Resolve(*gGLLibrary.__glewBlitFramebufferEXT, "glBlitFramebufferEXT");
    complete &= Resolve(*gGLLibrary.__glewGenerateMipmapEXT, "glGenerateMipmapEXT");
    return complete;
}
