#pragma once
// The contexts of the extra display windows, one per window, made beside the master
// context (sharing its objects) and owned by the map until deleted.

#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include <map>

class GLContextMap
{
public:
    // A context for the window (pixel format for the size and anti-aliasing, then a context
    // at the master's level, made with the display record as every context is): the new
    // handle, or the one the window already has; null when it cannot be made (the reasons go
    // to the fatal-error details). The main context stays what it was.
    GraphicsContextHandle CreateContext(win32::HWND window, int width, int height, int antiAliasing,
                                        const GfxDisplaySettings& display);
    // Activates the context with the device told (false for a context not in the map).
    bool MakeCurrent(GraphicsContextHandle context);
    // Removes the context from the map, destroys it and clears the handle; nothing for a
    // null handle or one the map does not hold.
    void DeleteContext(GraphicsContextHandle& context);
    GraphicsContextHandle Find(win32::HWND window) const;
    size_t size() const { return m_Contexts.size(); }

private:
    std::map<win32::HWND, GraphicsContextHandle> m_Contexts;
};

GLContextMap& GetGLContextMap();
