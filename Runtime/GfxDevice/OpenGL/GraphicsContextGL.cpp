/*
 * Tracks the process's OpenGL contexts through two global handles, a level and a set, and
 * switches, presents and destroys them with WGL calls. ActivateGraphicsContext holds the device on
 * the main thread while MakeGraphicsContextCurrent does the switch, then passes the new context to
 * the device's hooks. Presenting copies the offscreen image into the window when the current
 * context is shown, then swaps. The destroy functions move the current handle and the calling
 * thread off a context before deleting it; window contexts fall back to the master, so the master
 * has to go last.
 */
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

namespace
{
GraphicsContextHandle gMasterContext = nullptr;
GraphicsContextHandle gCurrentContext = nullptr;
int gMasterContextLevel = kGfxLevelUninitialized;

bool IsCoreOrESRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Keeps the low 32 bits, the width that %x reads: 0x100020003 prints as 20003.
unsigned PrintableHandle(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle));
}

// A cross-cast to a separate base beside GfxDevice. It gives null for a device that does not
// implement the hooks, so callers must test the result.
GLContextDeviceHooks* DeviceHooks(GfxDevice& device)
{
    return dynamic_cast<GLContextDeviceHooks*>(&device);
}

// Work that may run on a thread other than the real device's: the device's context is held
// by the calling thread for its duration.
class DeviceThreadBracket
{
public:
    // The test is made once and kept, so the destructor releases exactly when the constructor
    // acquired.
    DeviceThreadBracket() : m_Held(IsGfxDevice() && !IsRealGfxDeviceThread())
    {
        if (m_Held)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~DeviceThreadBracket()
    {
        if (m_Held)
            GetGfxDevice().ReleaseThreadOwnership();
    }

private:
    bool m_Held;
};

// The offscreen image goes into the window's default framebuffer before the swap.
void ShowOffscreenFramebuffer(const GraphicsContext& context, const GLFramebufferRecord& offscreen)
{
    if (glBindFramebufferEXT == nullptr || glBlitFramebufferEXT == nullptr)
        return;
    const GLFramebufferRecord* source = &offscreen;
    // A blit from multisampled storage may not change the size, so the image is first resolved at
    // equal size and the resolve target becomes the source of the scaled copy.
    if (offscreen.resolve != nullptr)
    {
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, offscreen.framebuffer);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, offscreen.resolve->framebuffer);
        glBlitFramebufferEXT(0, 0, offscreen.width, offscreen.height, 0, 0, offscreen.width, offscreen.height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = offscreen.resolve;
    }
    int x = offscreen.destinationX, y = offscreen.destinationY;
    int width = offscreen.destinationWidth, height = offscreen.destinationHeight;
    if (width <= 0 || height <= 0)
    {
        win32::Rect client{};
        win32::GetClientRect(context.window, &client);
        x = 0;
        y = 0;
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    // Scissor and clear colour are saved and put back because the device's state cache is not told
    // of these direct GL calls. The scissor must be off for the clear to reach the whole window.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColor[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glClearColor(0, 0, 0, 1);
    // Blackens what the image does not cover: a 1024x576 destination at y 96 in a 1024x768 window
    // leaves bars of 96 rows above and below.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, source->framebuffer);
    glBlitFramebufferEXT(0, 0, source->width, source->height, x, y, x + width, y + height,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void FreeRecord(GraphicsContextHandle& context)
{
    *context = GraphicsContext();
    delete context;
    context = nullptr;
}
} // namespace

// Relies on the ES levels having the lowest numbers: with minimum 2, level 4 passes while legacy
// level 5 and the uninitialized 0 fail.
bool IsGfxLevelES(int level, int minimum)
{
    return minimum <= level && level <= kGfxLevelES31AEP;
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    return gMasterContext;
}
void SetMasterGraphicsContext(GraphicsContextHandle context)
{
    gMasterContext = context;
}
int GetMasterContextLevel()
{
    return gMasterContextLevel;
}
void SetMasterContextLevel(int level)
{
    gMasterContextLevel = level;
}
GraphicsContextHandle GetCurrentGraphicsContext()
{
    return gCurrentContext;
}
void SetCurrentGraphicsContext(GraphicsContextHandle context)
{
    gCurrentContext = context;
}

// Allocated on first use and not deleted, so the set stays usable while other statics are
// destroyed at exit.
std::set<GraphicsContextHandle>& GetGLContexts()
{
    static auto* contexts = new std::set<GraphicsContextHandle>;
    return *contexts;
}

GraphicsContext CaptureCurrentGraphicsContext()
{
    GraphicsContext context;
    context.dc = win32::wglGetCurrentDC();
    context.glContext = win32::wglGetCurrentContext();
    return context;
}

bool MakeGraphicsContextCurrent(GraphicsContextHandle context, int flags)
{
    if (context == nullptr)
        return false;
    bool coreOrES = IsGfxDevice() && IsCoreOrESRenderer(GetRealGfxDevice().GetRenderer());
    bool result = true;
    // Skipped only when this thread already has exactly this pair current: a device context
    // shared by two rendering contexts (or the reverse) still needs the switch.
    if (win32::wglGetCurrentDC() != context->dc || win32::wglGetCurrentContext() != context->glContext)
    {
        if (!win32::wglMakeCurrent(context->dc, context->glContext))
        {
            printf_console("GLContext: failed to activate %x: %s\n", PrintableHandle(context->glContext),
                           FormatWindowsErrorText(static_cast<int>(win32::GetLastError())).c_str());
            result = false;
        }
    }
    if (coreOrES)
        return result;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        // The flags act independently, and also when the switch above was skipped: with flags 0
        // the cache and the bound programs are both reset even if the context was already current.
        if (!(flags & kGLContextKeepDeviceState))
            device.InvalidateState();
        if (!(flags & kGLContextKeepBoundPrograms))
            if (GLContextDeviceHooks* hooks = DeviceHooks(device))
                hooks->ResetBoundProgramsAndBuffers();
    }
    return result;
}

bool ActivateGraphicsContext(GraphicsContextHandle context, bool skipDeviceNotification, int flags)
{
    bool mainThread = Thread::CurrentThreadIsMainThread();
    bool hold = mainThread && IsGfxDevice();
    if (hold)
        GetGfxDevice().AcquireThreadOwnership();
    bool result = MakeGraphicsContextCurrent(context, flags);
    if (hold)
        GetGfxDevice().ReleaseThreadOwnership();
    if (!skipDeviceNotification && IsGfxDevice() && mainThread && context != nullptr)
    {
        // SetActiveContext takes an untyped pointer, so the compiler cannot catch a mix-up: the
        // legacy device must get the handle, the core and ES device the rendering context inside
        // it.
        if (GetGfxDevice().GetRenderer() == kGfxRendererOpenGL)
        {
            if (GLContextDeviceHooks* hooks = DeviceHooks(GetGfxDevice()))
                hooks->SetActiveContext(context);
        }
        else if (IsCoreOrESRenderer(GetRealGfxDevice().GetRenderer()))
        {
            if (GLContextDeviceHooks* hooks = DeviceHooks(GetRealGfxDevice()))
                hooks->SetActiveContext(context->glContext);
        }
    }
    return result;
}

bool ActivateMasterGraphicsContext()
{
    // The error does not end the call: the null handle goes on, and the result is false with no
    // hook called.
    if (gMasterContext == nullptr)
        ErrorString("!ctx.IsValid()");
    return ActivateGraphicsContext(gMasterContext, false, 0);
}

void PresentGraphicsContext(GraphicsContextHandle context)
{
    DeviceThreadBracket bracket;
    if (context == nullptr)
        return;
    GLFramebufferRecord* offscreen = gCurrentOffscreenFramebuffer;
    // The copy draws with whatever context this thread has current, so it runs only when that is
    // the one being presented. Other windows are just swapped.
    bool showOffscreen = offscreen != nullptr && context == gCurrentContext &&
                         win32::wglGetCurrentContext() == context->glContext;
    if (showOffscreen)
        ShowOffscreenFramebuffer(*context, *offscreen);
    win32::SwapBuffers(context->dc);
    // The copy left the default framebuffer bound for drawing, so the offscreen one is bound again
    // for later rendering.
    if (showOffscreen && glBindFramebufferEXT != nullptr)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, offscreen->framebuffer);
}

void DestroyGraphicsContext(GraphicsContextHandle& context)
{
    DeviceThreadBracket bracket;
    if (context != nullptr && context == gMasterContext)
    {
        ErrorString("GetMasterGraphicsContext () == contextHandle");
        return;
    }
    if (context == nullptr)
        return;
    // Repointed first, so that the switch below goes to the master and not to the context about to
    // be deleted.
    if (context == gCurrentContext)
        gCurrentContext = gMasterContext;
    // A thread that has the context current leaves it for the main context before it goes
    // (an extra display's context is current only between its activation and the main
    // context's).
    if (win32::wglGetCurrentContext() == context->glContext && gCurrentContext != nullptr)
        MakeGraphicsContextCurrent(gCurrentContext, kGLContextKeepDeviceState | kGLContextKeepBoundPrograms);
    GetGLContexts().erase(context);
    win32::wglDeleteContext(context->glContext);
    win32::ReleaseDC(context->window, context->dc);
    FreeRecord(context);
}

void DestroyCurrentGraphicsContext()
{
    DeviceThreadBracket bracket;
    if (gCurrentContext == gMasterContext)
        return;
    if (gCurrentContext != nullptr)
    {
        // Runs while the old context may still be current, before the activation below moves the
        // thread to the master.
        glFinish();
        ActivateGraphicsContext(gMasterContext, false, kGLContextKeepBoundPrograms);
        // A local copy is needed because DestroyGraphicsContext takes a reference and repoints
        // gCurrentContext to the master. Given the global itself, its remaining steps would act on
        // the master.
        GraphicsContextHandle former = gCurrentContext;
        DestroyGraphicsContext(former);
    }
    gCurrentContext = gMasterContext;
}

void DestroyMasterGraphicsContext()
{
    if (gMasterContext == nullptr)
        return;
    DeviceThreadBracket bracket;
    GraphicsContextHandle master = gMasterContext;
    GetGLContexts().erase(master);
    // The order matters: the context is unbound before it is deleted, the device context is
    // released while its window exists, and the class can be unregistered only once its window is
    // gone.
    win32::wglMakeCurrent(nullptr, nullptr);
    win32::wglDeleteContext(master->glContext);
    win32::ReleaseDC(master->window, master->dc);
    win32::DestroyWindow(master->window);
    win32::UnregisterClass(GetGLWindowClassName().c_str(), GetInstanceHandle());
    if (gCurrentContext == master)
        gCurrentContext = nullptr;
    FreeRecord(master);
    // FreeRecord nulls only the local copy, so the global is cleared separately.
    gMasterContext = nullptr;
}
