#include "Runtime/GfxDevice/OpenGL/GLExtensions.h"

#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"

namespace
{
template <typename Pointer> bool Resolve(Pointer& entry, const char* name)
{
    if (entry == nullptr)
        entry = reinterpret_cast<Pointer>(win32::wglGetProcAddress(name));
    return entry != nullptr;
}
} // namespace

bool LoadGLExtensionEntryPoints()
{
    if (win32::wglGetCurrentContext() == nullptr)
        return false;
    glewExperimental = GL_TRUE;
    // The result is not examined: over an EGL context GLEW reports that it found no GLX
    // display after it has loaded the OpenGL entry points, which are what the devices use.
    glewInit();
    bool complete = true;
    complete &= Resolve(__glewGenFramebuffersEXT, "glGenFramebuffersEXT");
    complete &= Resolve(__glewBindFramebufferEXT, "glBindFramebufferEXT");
    complete &= Resolve(__glewFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    complete &= Resolve(__glewFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    complete &= Resolve(__glewCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    complete &= Resolve(__glewDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    complete &= Resolve(__glewGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    complete &= Resolve(__glewBindRenderbufferEXT, "glBindRenderbufferEXT");
    complete &= Resolve(__glewRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    complete &= Resolve(__glewRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT");
    complete &= Resolve(__glewDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    complete &= Resolve(__glewBlitFramebufferEXT, "glBlitFramebufferEXT");
    complete &= Resolve(__glewGenerateMipmapEXT, "glGenerateMipmapEXT");
    return complete;
}
