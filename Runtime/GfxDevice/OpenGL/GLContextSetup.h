#pragma once
// OpenGL context creation for the player's windows: the master context on a hidden 32 x 32
// window (made when an OpenGL device is created) and one context per real window sharing
// the master's objects. Pixel formats are chosen with multisampling when anti-aliasing is
// asked for; versioned core or compatibility contexts come from the context-creation
// extension, falling back from the requested API level downwards. The contexts go to the
// OpenGL back ends' registry (Runtime/GfxDevice/OpenGL/GraphicsContextGL.h), which keeps,
// activates, presents and destroys them.
//
// Main thread (device creation and resolution changes). Failures go to the fatal-error
// details (AddErrorDetails) with a null or 0 result.

#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include <string>

// Major, minor and WGL profile bit (core 1, compatibility 2, ES2 4) of an API level.
struct GLContextVersion
{
    int major;
    int minor;
    int profile;
};

// The WGL extension entry points and the flags of the extension string (each true when
// the name occurs in the string), loaded by LoadWGLExtensions.
struct WGLExtensions
{
    const char* (*getExtensionsString)() = nullptr;
    win32::HGLRC (*createContextAttribs)(win32::HDC, win32::HGLRC, const int*) = nullptr;
    bool (*getPixelFormatAttribfv)(win32::HDC, int, int, unsigned, const int*, float*) = nullptr;
    bool (*getPixelFormatAttribiv)(win32::HDC, int, int, unsigned, const int*, int*) = nullptr;
    bool (*choosePixelFormat)(win32::HDC, const int*, const float*, unsigned, int*, unsigned*) = nullptr;
    bool (*swapInterval)(int) = nullptr;

    bool hasFramebufferSRGB = false;      // "WGL_ARB_framebuffer_sRGB"
    bool hasFramebufferSRGBEXT = false;   // "WGL_EXT_framebuffer_sRGB"
    bool hasCreateContextProfile = false; // "WGL_ARB_create_context_profile"
    bool hasCreateContextRobustness = false;
    bool hasRobustnessIsolation = false;
    bool hasContextFlushControl = false;
    bool hasCreateContextESProfile = false; // "WGL_EXT_create_context_es_profile"
    bool hasSwapControlTear = false;
    bool hasDelayBeforeSwap = false;
};
const WGLExtensions& GetWGLExtensions();

// The hidden window's class name; the legacy device passes "WindowGLClassName".
void SetGLWindowClassName(const char16_t* name);
const std::u16string& GetGLWindowClassName();

// Every context is made with a display record: its stereo flag goes into the pixel format,
// its vertical-sync count becomes the new context's swap interval and its switches'
// "force-desktop-glcontext" makes desktop compatibility contexts stand in for every level.

// Creates the master context at the level (falling back downwards) and registers it as the
// master with the level reached, which it returns; 0 on failure.
int CreateMasterGLContext(int level, GfxDisplaySettings display = GfxDisplaySettings());
// A context for the window sharing the master's objects at the master's level, entered in
// GetGLContexts; null on failure. `samples` receives the sample count of the pixel format
// (asked for with `antiAliasing`, not the record's samples: callers fit it to their surface).
GraphicsContextHandle CreateGLContextForWindow(win32::HWND window, int width, int height, int antiAliasing,
                                               int* samples,
                                               GfxDisplaySettings display = GfxDisplaySettings());
// CreateGLContextForWindow, then the new context is activated (bound programs kept) and
// becomes the main context. After a resolution change on an OpenGL renderer, following
// DestroyCurrentGraphicsContext and ResetGLWindowState. A window whose pixel format was chosen
// for another sample count than `antiAliasing` now asks (at this size) gets its format chosen
// again first, so that its back buffer follows a changed quality level; when the window layer
// refuses (a context of the window still lives) a warning is logged and the format stays.
GraphicsContextHandle SetupGLContextForWindow(win32::HWND window, int width, int height, int antiAliasing,
                                              int* samples,
                                              GfxDisplaySettings display = GfxDisplaySettings());

// Sets the window's pixel format once (a window already set up answers true at once); with
// `stereo` the format asks for a stereo buffer.
bool SetupPixelFormat(int width, int height, win32::HWND window, win32::HDC dc, bool doubleBuffered,
                      bool legacyOnly, int antiAliasing, int* samples, bool stereo = false);
// A context at the level, or the nearest lower one of its family, current on return;
// `reachedLevel` receives the level made (0 when none could be).
win32::HGLRC CreateGLContext(win32::HDC dc, win32::HGLRC shareWith, int level, int* reachedLevel,
                             const GfxDisplaySettings& display = GfxDisplaySettings());
void LoadWGLExtensions();
// The version, for `desktopContext` ("force-desktop-glcontext") the desktop compatibility
// context of level 13 for every level.
GLContextVersion GetGLContextVersion(int level, bool desktopContext = false);
// minimum <= level <= 13.
bool IsDesktopGLLevelAtLeast(int level, int minimum);
// True while a master context exists.
bool IsMasterGraphicsContextValid();

// Frees the set of windows whose pixel format was set (run-time clean-up).
void CleanupGLContextSetup();

// Tests: the look-up LoadWGLExtensions resolves the WGL entry points with (null: the
// window layer's wglGetProcAddress), and a fresh start of the version table and the
// extension state.
void SetWGLProcResolverForTests(win32::PROC (*resolver)(const char* name));
void ResetGLContextSetupForTests();
