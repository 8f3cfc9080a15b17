/*
 * Gives a window a pixel format and then an OpenGL context, which is left current and recorded in
 * the context registry. Each context starts as a plain one; for versioned levels it serves only
 * until the extension call has made the real context. The master comes first, on a hidden window:
 * it loads the extension table, fixes the profiles of the version table and stores the level
 * reached, which later window contexts ask for while sharing its objects. These tables and the map
 * of windows with a set format are unlocked state common to all calls.
 */
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include "Runtime/GfxDevice/OpenGL/GLLibrary.h"

#include "Platform/Win32/Module.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace win32;

namespace
{
// Filled when a context is made without a share partner, normally the master; contexts sharing
// with it reuse the same pointers and flags. Until then the pointers are null and the flags false.
WGLExtensions gWGL;
std::u16string gWindowClassName;
// The windows whose pixel format is set, each with the sample count its format was chosen
// for (0 when it was not chosen by sample count: legacy only, or without the extensions).
std::map<HWND, int>* gPixelFormatWindows = nullptr;
PROC (*gProcResolver)(const char*) = nullptr;

// The sample count a window's pixel format is chosen for: the anti-aliasing the video memory
// allows at that size, at least 1.
int WantedWindowSamples(int width, int height, int antiAliasing)
{
    const int wanted = ClampAntiAliasingToVideoMemory(width, height, 4, 4, 4, antiAliasing);
    // A clamped result of 0 becomes 1, which keeps 0 free in gPixelFormatWindows to mean a format
    // not chosen by sample count.
    return wanted < 1 ? 1 : wanted;
}

// The version table by level (index 0 unused); the core entries get their profile on the
// first GetGLContextVersion call.
GLContextVersion gVersions[14] = {
    {0, 0, 0}, {2, 0, 4}, {3, 0, 4}, {3, 1, 4}, {3, 1, 4}, {2, 1, 2}, {3, 2, 1},
    {3, 3, 1}, {4, 0, 1}, {4, 1, 1}, {4, 2, 1}, {4, 3, 1}, {4, 4, 1}, {4, 5, 1},
};
// Once true, the core entries keep their profile whatever level or desktop flag later calls bring;
// only the test reset clears it.
bool gVersionProfilesChosen = false;

const char16_t kHiddenWindowTitle[] = u"ZelvaHiddenWindow";

bool IsESLevel(int level)
{
    // Relies on the ES levels being one unbroken run of values, as entries 1 to 4 of the version
    // table are.
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

unsigned PrintableHandle(const void* handle)
{
    // Keeps the low 32 bits, because the %x of the messages takes an unsigned; two 64-bit handles
    // may therefore print alike.
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle));
}

std::string LastErrorText()
{
    // Reads whatever error is stored at that moment, so call it straight after the failing call,
    // before another call can replace the value.
    return FormatWindowsErrorText(static_cast<int>(GetLastError()));
}

// Levels for which the desktop context of level 13 stands in.
bool UsesTopDesktopEntry(int level, bool desktopContext)
{
    return desktopContext || (IsESLevel(level) && !gWGL.hasCreateContextESProfile);
}

LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A non-zero answer tells the window system that the background is already erased, so nothing
    // is painted over the surface.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(window, message, wParam, lParam);
}

// The vertical-sync count of the display record the context is made with.
void SetVSyncOfDisplaySettings(const GfxDisplaySettings& display)
{
    // Without the swap-control extension the interval stays at the driver's default. The call acts
    // on the current context, so the new context must be current before this runs.
    if (gWGL.swapInterval == nullptr)
        return;
    gWGL.swapInterval(display.vSyncCount);
}

// Releases the pixel format of a window whose format was chosen for another sample count
// than `antiAliasing` asks at width x height, so that SetupPixelFormat chooses again.
void ReleasePixelFormatForAntiAliasing(HWND window, int width, int height, int antiAliasing)
{
    if (gPixelFormatWindows == nullptr)
        return;
    // An unknown window has no recorded format to release, and one recorded with 0 was not chosen
    // by sample count. Example: a window recorded for 4 samples is resized, and video memory now
    // allows 2; 4 differs from 2, so the format is released. If 4 is still allowed, nothing
    // happens.
    auto found = gPixelFormatWindows->find(window);
    if (found == gPixelFormatWindows->end() || found->second == 0 ||
        found->second == WantedWindowSamples(width, height, antiAliasing))
        return;
    HDC dc = GetDC(window);
    if (dc == nullptr || !ReleasePixelFormat(dc))
    {
        WarningString(Format("GLContext: the window keeps its pixel format of %i samples (%s)", found->second,
                             LastErrorText().c_str())
                          .c_str());
        return;
    }
    // SetupPixelFormat returns at once for a recorded window, so only this removal makes it choose
    // again. When the release is refused the entry stays, and the old format goes on being used.
    gPixelFormatWindows->erase(found);
}
} // namespace

const WGLExtensions& GetWGLExtensions()
{
    return gWGL;
}

void SetGLWindowClassName(const char16_t* name)
{
    gWindowClassName = name != nullptr ? name : u"";
}

const std::u16string& GetGLWindowClassName()
{
    return gWindowClassName;
}

void LoadWGLExtensions()
{
    // wglGetProcAddress needs a current context, which is why CreateGLContext makes the plain
    // context current before it calls this function.
    PROC (*resolve)(const char*) = gProcResolver != nullptr ? gProcResolver : &wglGetProcAddress;
    gWGL.getExtensionsString =
        reinterpret_cast<decltype(gWGL.getExtensionsString)>(resolve("wglGetExtensionsStringEXT"));
    gWGL.createContextAttribs =
        reinterpret_cast<decltype(gWGL.createContextAttribs)>(resolve("wglCreateContextAttribsARB"));
    gWGL.getPixelFormatAttribfv =
        reinterpret_cast<decltype(gWGL.getPixelFormatAttribfv)>(resolve("wglGetPixelFormatAttribfvARB"));
    gWGL.getPixelFormatAttribiv =
        reinterpret_cast<decltype(gWGL.getPixelFormatAttribiv)>(resolve("wglGetPixelFormatAttribivARB"));
    gWGL.choosePixelFormat =
        reinterpret_cast<decltype(gWGL.choosePixelFormat)>(resolve("wglChoosePixelFormatARB"));
    gWGL.swapInterval = reinterpret_cast<decltype(gWGL.swapInterval)>(resolve("wglSwapIntervalEXT"));

    // When the extension string cannot be fetched the text is empty and all the flags below become
    // false, even if some entry points were resolved.
    const char* text = gWGL.getExtensionsString != nullptr ? gWGL.getExtensionsString() : nullptr;
    std::string extensions = text != nullptr ? text : "";
    auto has = [&extensions](const char* name) { return extensions.find(name) != std::string::npos; };
    gWGL.hasFramebufferSRGB = has("WGL_ARB_framebuffer_sRGB");
    gWGL.hasFramebufferSRGBEXT = has("WGL_EXT_framebuffer_sRGB");
    gWGL.hasCreateContextProfile = has("WGL_ARB_create_context_profile");
    gWGL.hasCreateContextRobustness = has("WGL_ARB_create_context_robustness");
    gWGL.hasRobustnessIsolation = has("WGL_ARB_robustness_application_isolation");
    gWGL.hasContextFlushControl = has("WGL_ARB_context_flush_control");
    gWGL.hasCreateContextESProfile = has("WGL_EXT_create_context_es_profile");
    gWGL.hasSwapControlTear = has("WGL_EXT_swap_control_tear");
    gWGL.hasDelayBeforeSwap = has("WGL_NV_delay_before_swap");
}

GLContextVersion GetGLContextVersion(int level, bool desktopContext)
{
    // The first call decides the profile of entries 6 to 13 for all later ones. It reads the ES
    // extension flag through UsesTopDesktopEntry, so the extensions must be loaded before it.
    // Example: a first call for level 9 without the desktop flag stores the core profile, and
    // level 9 then yields 4.1 core.
    if (!gVersionProfilesChosen)
    {
        int profile = UsesTopDesktopEntry(level, desktopContext) ? WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
                                                                 : WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
        for (int entry = kGfxLevelCore32; entry <= kGfxLevelCore45; ++entry)
            gVersions[entry].profile = profile;
        gVersionProfilesChosen = true;
    }
    // Tested before the range check, so with the desktop flag even an out-of-range level yields
    // the 4.5 entry. Without the flag, level 14 or -1 yields the all-zero entry below.
    if (UsesTopDesktopEntry(level, desktopContext))
        return gVersions[kGfxLevelCore45];
    if (level < 0 || level > kGfxLevelCore45)
        return gVersions[0];
    return gVersions[level];
}

bool IsDesktopGLLevelAtLeast(int level, int minimum)
{
    return minimum <= level && level <= kGfxLevelCore45;
}

bool IsMasterGraphicsContextValid()
{
    return GetMasterGraphicsContext() != nullptr;
}

bool SetupPixelFormat(int width, int height, HWND window, HDC dc, bool doubleBuffered, bool legacyOnly,
                      int antiAliasing, int* samples, bool stereo)
{
    if (gPixelFormatWindows == nullptr)
        gPixelFormatWindows = new std::map<HWND, int>;
    // A window's pixel format can be set only once, so a recorded window is left alone. `samples`
    // is not written on this path and keeps the caller's value.
    if (gPixelFormatWindows->count(window) != 0)
        return true;

    // Serves twice: as the request for ChoosePixelFormat when the extension path finds nothing,
    // and as the descriptor that SetPixelFormat takes in either case.
    PixelFormatDescriptor descriptor;
    descriptor.version = 1;
    descriptor.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0) |
                       (stereo ? PFD_STEREO : 0);
    descriptor.pixelType = PFD_TYPE_RGBA;
    descriptor.colorBits = 32;
    descriptor.depthBits = 24;
    descriptor.stencilBits = 8;

    // Name and value pairs closed by a 0. No sample count is listed, so formats of differing
    // counts can come back and the loop below picks among them.
    const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                              1,
                              WGL_ACCELERATION_ARB,
                              WGL_FULL_ACCELERATION_ARB,
                              WGL_DOUBLE_BUFFER_ARB,
                              doubleBuffered ? 1 : 0,
                              WGL_RED_BITS_ARB,
                              8,
                              WGL_GREEN_BITS_ARB,
                              8,
                              WGL_BLUE_BITS_ARB,
                              8,
                              WGL_ALPHA_BITS_ARB,
                              8,
                              WGL_DEPTH_BITS_ARB,
                              24,
                              WGL_STENCIL_BITS_ARB,
                              8,
                              WGL_STEREO_ARB,
                              stereo ? 1 : 0,
                              0};

    int chosen = 0;
    int chosenSamples = 0;
    int chosenFor = 0;
    if (!legacyOnly && gWGL.getPixelFormatAttribiv != nullptr && gWGL.choosePixelFormat != nullptr)
    {
        // Asks for the number of formats to size the list. If the query fails the count stays 0,
        // the list stays empty and the code falls through to ChoosePixelFormat.
        const int numberAttribute = WGL_NUMBER_PIXEL_FORMATS_ARB;
        int formatCount = 0;
        gWGL.getPixelFormatAttribiv(dc, 0, 0, 1, &numberAttribute, &formatCount);
        std::vector<int> formats(formatCount > 0 ? formatCount : 0);
        unsigned returned = 0;
        if (!formats.empty() &&
            gWGL.choosePixelFormat(dc, attributes, nullptr, static_cast<unsigned>(formats.size()),
                                   formats.data(), &returned))
        {
            const int wanted = WantedWindowSamples(width, height, antiAliasing);
            // Stores the count asked for, not the one found, because the release check compares
            // requests. A window that wanted 8 and got a 4-sample format is thus not chosen anew
            // each time 8 is asked.
            chosenFor = wanted;
            int bestDistance = 65535;
            const int samplesAttribute = WGL_SAMPLES_ARB;
            for (unsigned i = 0; i < returned && i < formats.size(); ++i)
            {
                int formatSamples = 0;
                if (!gWGL.getPixelFormatAttribiv(dc, formats[i], 0, 1, &samplesAttribute, &formatSamples))
                    continue;
                int distance = std::abs(wanted - formatSamples);
                // The nearest count wins, above or below the wish, and the strict comparison keeps
                // the earlier format on a tie. Example: for 4 wanted and formats with 0, 8 and 2
                // samples, the distances are 4, 4 and 2, so the 2-sample format is taken.
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    chosen = formats[i];
                    chosenSamples = formatSamples;
                }
            }
        }
    }
    // Written before the fallback, so a format found by ChoosePixelFormat is reported as 0
    // samples.
    if (samples != nullptr)
        *samples = chosenSamples;

    // Format numbers start at 1, so 0 means that the extension path was skipped or found nothing.
    if (chosen == 0)
    {
        chosen = ChoosePixelFormat(dc, &descriptor);
        if (chosen == 0)
        {
            AddErrorDetails("OPENGL ERROR: failed to choose pixel format for dc %x", PrintableHandle(dc));
            return false;
        }
    }
    // The window is recorded only after this succeeds, so a failed attempt can be repeated with
    // another call.
    if (!SetPixelFormat(dc, chosen, &descriptor))
    {
        AddErrorDetails("OPENGL ERROR: failed to set pixel format %i for dc %x", chosen, PrintableHandle(dc));
        return false;
    }
    (*gPixelFormatWindows)[window] = chosenFor;
    return true;
}

HGLRC CreateGLContext(HDC dc, HGLRC shareWith, int level, int* reachedLevel,
                      const GfxDisplaySettings& display)
{
    const bool desktopContext = display.switches.desktopGLContext;
    int reachedStore = 0;
    int& reached = reachedLevel != nullptr ? *reachedLevel : reachedStore;
    // Has two uses: it is the current context that loading the extensions needs, and it is itself
    // the result for the legacy level and level 0.
    HGLRC legacy = wglCreateContext(dc);
    if (legacy == nullptr)
        return nullptr;
    if (!wglMakeCurrent(dc, legacy))
    {
        wglDeleteContext(legacy);
        return nullptr;
    }
    // A shared context follows an earlier one whose table is already loaded, so only an unshared
    // context loads it.
    if (shareWith == nullptr)
        LoadWGLExtensions();

    // The version table takes its profiles from the level first asked for: an ES level that
    // the driver cannot make as such gets desktop compatibility contexts.
    GetGLContextVersion(level, desktopContext);
    // The substitute starts at 4.5 and falls back through the desktop levels, since `level` itself
    // changes and the loop's lower bound is worked out from it.
    if (IsESLevel(level) && !gWGL.hasCreateContextESProfile)
        level = kGfxLevelCore45;
    if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45 &&
        (!gWGL.hasCreateContextProfile || gWGL.createContextAttribs == nullptr))
    {
        // No way to ask for a versioned context: the plain context is not what was asked.
        reached = 0;
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        return nullptr;
    }
    reached = level;

    HGLRC result = legacy;
    // wglCreateContext takes no share partner, so the lists are joined afterwards. A failed join
    // is only noted, and the context is still returned, without the master's objects.
    if (level == kGfxLevelLegacy || (level >= 0 && level < kGfxLevelES2))
    {
        if (shareWith != nullptr && !wglShareLists(shareWith, legacy))
            AddErrorDetails("OPENGL ERROR: failed to share context %x: %s", PrintableHandle(legacy),
                            LastErrorText().c_str());
    }
    else if (gWGL.createContextAttribs != nullptr)
    {
        // Keeps the fallback within its family, as the ES levels lie below the core ones in the
        // table. Level 10 tries 4.2, 4.1, 4.0, 3.3 and 3.2 and then stops, never reaching the
        // legacy or ES entries.
        int lowest = IsESLevel(level) ? kGfxLevelES2 : kGfxLevelCore32;
        for (int tryLevel = level; tryLevel >= lowest; --tryLevel)
        {
            GLContextVersion version = GetGLContextVersion(tryLevel, desktopContext);
            // Only core contexts are asked to be forward compatible; compatibility and ES contexts
            // pass no flags. The closing 0 ends the list.
            const int contextAttributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                             version.major,
                                             WGL_CONTEXT_MINOR_VERSION_ARB,
                                             version.minor,
                                             WGL_CONTEXT_FLAGS_ARB,
                                             version.profile == WGL_CONTEXT_CORE_PROFILE_BIT_ARB
                                                 ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB
                                                 : 0,
                                             WGL_CONTEXT_PROFILE_MASK_ARB,
                                             version.profile,
                                             0};
            HGLRC context = gWGL.createContextAttribs(dc, shareWith, contextAttributes);
            if (context == nullptr)
                continue;
            reached = tryLevel;
            // The plain context is given up only once its replacement exists. If the replacement
            // then cannot be made current, both are gone, so the function reports level 0 and
            // tries no lower level.
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(legacy);
            if (!wglMakeCurrent(dc, context))
            {
                reached = 0;
                wglDeleteContext(context);
                return nullptr;
            }
            result = context;
            break;
        }
    }
    // Placed last so that the interval goes to the context that is returned, not to the plain one
    // it replaced.
    SetVSyncOfDisplaySettings(display);
    return result;
}

int CreateMasterGLContext(int level, GfxDisplaySettings display)
{
    // The OpenGL library is opened with the first context, never at start-up; LoadGLLibrary
    // logs why it failed.
    if (!LoadGLLibrary())
    {
        AddErrorDetails("GLContext: the OpenGL library could not be loaded");
        return 0;
    }
    wglMakeCurrent(nullptr, nullptr);

    WindowClass windowClass;
    // CS_OWNDC gives the window a device context of its own for its whole life, which the master
    // record can go on holding.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.windowProcedure = &HiddenWindowProc;
    windowClass.instance = GetInstanceHandle();
    windowClass.className = gWindowClassName.c_str();
    if (RegisterClass(windowClass) == 0)
    {
        AddErrorDetails("GLContext: failed to register master context class: %s", LastErrorText().c_str());
        return 0;
    }

    HWND window = CreateWindowEx(0, gWindowClassName.c_str(), kHiddenWindowTitle,
                                 WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 0, 0, 32, 32,
                                 nullptr, nullptr, GetInstanceHandle(), nullptr);
    HDC dc = nullptr;
    if (window == nullptr)
        AddErrorDetails("GLContext: failed to create offscreen window: %s", LastErrorText().c_str());
    else
        dc = GetDC(window);

    int samples = 0;
    // Asks for a single-buffered format by the plain route, as nothing is presented from this
    // window. A failure is only noted here; whether a context can be made decides the outcome
    // further down.
    if (!SetupPixelFormat(32, 32, window, dc, false, true, 0, &samples, display.stereo))
    {
        AddErrorDetails("GLContext warn: failed to setup offscreen pixel format: %s",
                        LastErrorText().c_str());
        // No surface at all: the GL library SDL opens by name is missing or broken. Said once.
        std::string library;
        const std::string surfaceError = GetOpenGLSurfaceError(&library);
        static bool s_Said = false;
        if (!surfaceError.empty() && !s_Said)
        {
            s_Said = true;
            std::string text = "OpenGL: no OpenGL surface can be made (" + surfaceError + ")";
            if (!library.empty())
            {
                const char* package = win32::DebianPackageOfLibrary(library.c_str());
                text += ": the library " + library + " is missing or cannot be loaded";
                if (package != nullptr)
                    text += std::string(": install Debian's package ") + package;
            }
            ErrorString((text + "; the OpenGL devices are off").c_str());
        }
    }

    int reached = 0;
    HGLRC context = dc != nullptr ? CreateGLContext(dc, nullptr, level, &reached, display) : nullptr;
    // On success the hidden window and its class are kept, because the master record goes on using
    // the window and its device context.
    if (context != nullptr && reached != 0)
    {
        auto* master = new GraphicsContext;
        master->dc = dc;
        master->glContext = context;
        master->window = window;
        SetMasterGraphicsContext(master);
        GetGLContexts().insert(master);
        // Window contexts start from the level reached, not the one requested: if 13 was asked and
        // 9 made, they begin at 9.
        SetMasterContextLevel(reached);
        return reached;
    }

    AddErrorDetails("GLContext: failed to create context: %s", LastErrorText().c_str());
    // The device context is released while its window still exists, then the window is destroyed,
    // and only then can its class be unregistered.
    if (window != nullptr)
    {
        ReleaseDC(window, dc);
        DestroyWindow(window);
    }
    // The class goes too, so that a later device creation can register it again.
    UnregisterClass(gWindowClassName.c_str(), GetInstanceHandle());
    return 0;
}

GraphicsContextHandle CreateGLContextForWindow(HWND window, int width, int height, int antiAliasing,
                                               int* samples, GfxDisplaySettings display)
{
    HDC dc = GetDC(window);
    if (dc == nullptr)
    {
        AddErrorDetails("GLContext: failed to get DC for %x: %s", PrintableHandle(window),
                        LastErrorText().c_str());
        return nullptr;
    }
    if (!SetupPixelFormat(width, height, window, dc, true, false, antiAliasing, samples, display.stereo))
    {
        AddErrorDetails("GLContext: failed to setup pixel format for window %x: %s", PrintableHandle(window),
                        LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    // Without a master the context shares with nothing, and CreateGLContext then loads the
    // extensions itself.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    int reached = 0;
    HGLRC context = CreateGLContext(dc, master != nullptr ? master->glContext : nullptr,
                                    GetMasterContextLevel(), &reached, display);
    if (context == nullptr)
    {
        AddErrorDetails("GLContext: failed to create context for %x: %s", PrintableHandle(window),
                        LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    auto* record = new GraphicsContext;
    // CreateGLContext leaves its result current, so these calls return the new context and its
    // device context. The device context is not released on success because the record keeps it;
    // only the failure paths above give it back.
    record->dc = wglGetCurrentDC();
    record->glContext = wglGetCurrentContext();
    record->window = window;
    // A rendering context the registry already holds would be destroyed twice.
    for (GraphicsContextHandle live : GetGLContexts())
        if (live->glContext == record->glContext)
        {
            ErrorString("GetGLContexts().count(*ctx)");
            break;
        }
    GetGLContexts().insert(record);
    return record;
}

GraphicsContextHandle SetupGLContextForWindow(HWND window, int width, int height, int antiAliasing,
                                              int* samples, GfxDisplaySettings display)
{
    // Has to precede the creation, where SetupPixelFormat would accept the window's recorded
    // format whatever its sample count.
    ReleasePixelFormatForAntiAliasing(window, width, height, antiAliasing);
    GraphicsContextHandle context =
        CreateGLContextForWindow(window, width, height, antiAliasing, samples, display);
    // On failure the main context's record is left as it was.
    if (context == nullptr)
        return nullptr;
    ActivateGraphicsContext(context, false, kGLContextKeepBoundPrograms);
    SetCurrentGraphicsContext(context);
    return context;
}

void CleanupGLContextSetup()
{
    // Forgets all windows, so SetupPixelFormat would set a format anew for each. The null pointer
    // makes it build a new map on demand and makes a second clean-up harmless.
    delete gPixelFormatWindows;
    gPixelFormatWindows = nullptr;
}

void SetWGLProcResolverForTests(PROC (*resolver)(const char* name))
{
    gProcResolver = resolver;
}

void ResetGLContextSetupForTests()
{
    // The version table needs no reset of its own, since clearing the flag makes the next look-up
    // rewrite the core profiles. A resolver set for tests stays in place.
    gWGL = WGLExtensions();
    gVersionProfilesChosen = false;
    CleanupGLContextSetup();
}
