/*
 * Holds at most one context per window and hands creation, activation and destruction on to the
 * context functions. A handle is accepted only while the map stores that same handle under the
 * window it names, so an old handle cannot activate or destroy a newer context.
 */
#include "Runtime/GfxDevice/OpenGL/GLContextMap.h"

#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

GraphicsContextHandle GLContextMap::CreateContext(win32::HWND window, int width, int height, int antiAliasing,
                                                  const GfxDisplaySettings& display)
{
    // The size, anti-aliasing and display record are ignored for a window already held.
    auto found = m_Contexts.find(window);
    if (found != m_Contexts.end())
        return found->second;
    // Making the context leaves it current on this thread: the main context comes back.
    GraphicsContextHandle main = GetCurrentGraphicsContext();
    int samples = 0;
    GraphicsContextHandle context =
        CreateGLContextForWindow(window, width, height, antiAliasing, &samples, display);
    if (main != nullptr)
        MakeGraphicsContextCurrent(main, kGLContextKeepDeviceState | kGLContextKeepBoundPrograms);
    if (context != nullptr)
        m_Contexts[window] = context;
    return context;
}

bool GLContextMap::MakeCurrent(GraphicsContextHandle context)
{
    // Counting first keeps operator[] from inserting an empty entry for an unknown window.
    if (context == nullptr || m_Contexts.count(context->window) == 0 ||
        m_Contexts[context->window] != context)
        return false;
    return ActivateGraphicsContext(context, false, 0);
}

void GLContextMap::DeleteContext(GraphicsContextHandle& context)
{
    if (context == nullptr)
        return;
    auto found = m_Contexts.find(context->window);
    if (found == m_Contexts.end() || found->second != context)
        return;
    // Erasing comes first, so the map never holds a destroyed context.
    m_Contexts.erase(found);
    DestroyGraphicsContext(context);
}

GraphicsContextHandle GLContextMap::Find(win32::HWND window) const
{
    auto found = m_Contexts.find(window);
    return found != m_Contexts.end() ? found->second : nullptr;
}

GLContextMap& GetGLContextMap()
{
    // Never deleted, so it outlives other static objects.
    static auto* map = new GLContextMap;
    return *map;
}
