#pragma once
// The graphics context registry both OpenGL back ends share with the player window: the
// master context (on the hidden master window, sharing its objects with every later
// context), the current context that rendering and presentation use (the master or the main
// window's context), the set of every live context, and the operations that activate,
// present and destroy contexts. The player's window set-up creates the contexts
// (Runtime/GfxDevice/OpenGL/GLContextSetup.h); from then on the registry owns them.
//
// All of it is unsynchronised: the main thread and the graphics worker touch it under the
// device's hand-over (AcquireThreadOwnership / ReleaseThreadOwnership of the device), which
// the operations below take themselves where they may run on the other thread.

#include "Platform/Win32/Wgl.h"

#include <set>

// One context: the window's device context, the rendering context and the window (none
// for a record captured from the calling thread). Heap records handed around by pointer; a
// handle is valid when not null.
struct GraphicsContext
{
    win32::HDC dc = nullptr;
    win32::HGLRC glContext = nullptr;
    win32::HWND window = nullptr;
};
typedef GraphicsContext* GraphicsContextHandle;

// OpenGL API levels of both devices: ES 2.0, ES 3.0, ES 3.1, ES 3.1 with the extension
// pack, legacy desktop OpenGL, then the core levels 3.2 to 4.5.
enum GLApiLevel
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelLegacy = 5,
    kGfxLevelCore32 = 6,
    kGfxLevelCore33 = 7,
    kGfxLevelCore40 = 8,
    kGfxLevelCore41 = 9,
    kGfxLevelCore42 = 10,
    kGfxLevelCore43 = 11,
    kGfxLevelCore44 = 12,
    kGfxLevelCore45 = 13,
};

// minimum <= level <= 4 (an ES level at least the minimum).
bool IsGfxLevelES(int level, int minimum);

GraphicsContextHandle GetMasterGraphicsContext();
// Only the master context's creation sets these two.
void SetMasterGraphicsContext(GraphicsContextHandle context);
int GetMasterContextLevel();
void SetMasterContextLevel(int level);
// The main context: the one rendering and presenting use.
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle context);

// Every live context, the master included, ordered by address.
std::set<GraphicsContextHandle>& GetGLContexts();

// The calling thread's current device and rendering context, no window; not registered.
GraphicsContext CaptureCurrentGraphicsContext();

// What the OpenGL devices do when the registry changes the current context. A device of the
// OpenGL family implements this beside GfxDevice; the registry finds it on the installed
// device (a device without it is not told).
class GLContextDeviceHooks
{
public:
    virtual ~GLContextDeviceHooks() = default;
    // Forget the bound programs and buffers: they belong to the context left.
    virtual void ResetBoundProgramsAndBuffers() = 0;
    // The context the device's own thread must make current too: the handle for the legacy
    // device, the rendering context (win32::HGLRC) for the core/ES device.
    virtual void SetActiveContext(void* context) = 0;
};

enum MakeCurrentFlags
{
    kGLContextKeepDeviceState = 1,   // do not invalidate the device's state cache
    kGLContextKeepBoundPrograms = 2, // do not reset bound programs and buffers
};

// Makes the context current on the calling thread (only when the thread does not already
// have exactly this device and rendering context), then, unless the core/ES device is in
// use, tells the device as the flags allow. False with "GLContext: failed to activate %x: %s"
// printed when the context cannot be made current, or for a null handle.
bool MakeGraphicsContextCurrent(GraphicsContextHandle context, int flags);
// The activation used everywhere else: on the main thread with the device's context held,
// then (unless skipped) the device is told so that its own thread adopts the same context.
bool ActivateGraphicsContext(GraphicsContextHandle context, bool skipDeviceNotification, int flags);
// "!ctx.IsValid()" (error) without a master.
bool ActivateMasterGraphicsContext();
// SwapBuffers of the context's window (a failure is ignored). The current context shows
// the offscreen framebuffer first when one is in use (GLWindowState.h).
void PresentGraphicsContext(GraphicsContextHandle context);
// Destroys a window context and clears the caller's handle; the master is the main context
// again when this was the main one, and a thread that had it current gets the main context. The master itself
// is refused with the error "GetMasterGraphicsContext () == contextHandle" and left alone.
void DestroyGraphicsContext(GraphicsContextHandle& context);
// Drops the current window context (a finish first) and makes the master current; nothing
// when the master is current. Called before the player window changes or goes.
void DestroyCurrentGraphicsContext();
// Destroys the master context, its hidden window and the hidden window class (nothing
// without a master). The current context is cleared when it was the master.
void DestroyMasterGraphicsContext();
