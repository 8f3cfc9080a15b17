/*
 * Implements the WGL drawing interface on SDL: a window gets a device context, the device context
 * gets a hidden SDL window as its surface once a pixel format is set, and contexts are made on
 * that surface. The usual order is GetDC, ChoosePixelFormat, SetPixelFormat, wglCreateContext,
 * wglMakeCurrent and then SwapBuffers. Handles are pointers to records kept in process-wide tables
 * under one lock, and they are looked up in the live sets before use. What is current is kept per
 * thread, beside SDL's own current state, so functions that disturb SDL's state put it back.
 * Records of vanished windows are collected when device contexts are requested or contexts are
 * released or deleted.
 */
#include "Platform/Win32/Wgl.h"

#include "Platform/Win32/SdlWindowEvents.h"
#include "Platform/Win32/SdlLibrary.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace win32
{
// What an HDC points to. GetDC makes one per window without a surface; SetPixelFormat adds the
// surface, and DestroyDCLocked frees both.
struct DeviceContextRecord
{
    // Kept after the window is gone, so it must pass IsWindow or the windowGone check before it is
    // relied on.
    HWND window = nullptr;
    SDL_Window* surface = nullptr; // made by SetPixelFormat
    // Number of the format the surface was made with, counted from 1; 0 means none was set yet.
    int format = 0;
    // Set by the purge and never cleared: from then on the record only waits for its last user and
    // accepts no pixel format.
    bool windowGone = false;
    int threadsCurrent = 0; // threads that have a context current on this DC
};

// What an HGLRC points to. The record outlives the SDL context inside it: wglShareLists replaces
// that context while the handle stays the same.
struct GLContextRecord
{
    SDL_GLContext context = nullptr;
    // A context keeps its home alive: the purge does not free a DC that a live context names here,
    // because sharing later needs its surface.
    DeviceContextRecord* home = nullptr; // the DC whose surface the context was made on
    // Copied from the DC at creation; wglMakeCurrent accepts only DCs with this same format.
    int format = 0;
    // What the context was created with, so that wglShareLists can make it again.
    int major = 2, minor = 1, flags = 0, profile = 0;
    // The thread the context is current on; a default-constructed id means none. Another thread
    // gets EBUSY when it tries to use or delete the context.
    std::thread::id currentThread;
};

namespace
{
// The two properties in which the offered formats differ; colour, depth and stencil sizes are the
// same for all of them.
struct PixelFormatInfo
{
    bool doubleBuffered;
    int samples;
};

// The formats the driver gives surfaces for, numbered from 1: found once, when the video
// subsystem starts, by making a surface of each candidate.
std::vector<PixelFormatInfo>& PixelFormats()
{
    // Allocated once and never freed, so the list stays usable while static objects are destroyed
    // at exit. The record tables below do the same.
    static auto* formats = new std::vector<PixelFormatInfo>;
    return *formats;
}
constexpr int kColorBits = 8, kDepthBits = 24, kStencilBits = 8;

const char kExtensions[] = "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format "
                           "WGL_ARB_multisample WGL_ARB_create_context WGL_ARB_create_context_profile "
                           "WGL_EXT_swap_control";

// Guards the tables, the records and the SDL attribute calls. It is recursive, so a thread already
// holding it can enter another locking function. Helpers whose names end in Locked expect the
// caller to hold it.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex mutex;
    return mutex;
}
// Gives GetDC the same DC each time for one window. An entry leaves the map when its window is
// found gone, even if the record itself must live on in LiveDCs.
std::map<HWND, DeviceContextRecord*>& DCsByWindow()
{
    static auto* map = new std::map<HWND, DeviceContextRecord*>;
    return *map;
}
// The DCs not yet deleted, including those already out of the window map. Handles from callers are
// searched here by pointer value, so one that is not in the set is refused without being read.
std::set<DeviceContextRecord*>& LiveDCs()
{
    static auto* set = new std::set<DeviceContextRecord*>;
    return *set;
}
std::set<GLContextRecord*>& LiveContexts()
{
    static auto* set = new std::set<GLContextRecord*>;
    return *set;
}

// What this layer regards as current on the thread. SDL's own current context can differ for a
// moment inside functions that switch it and restore it.
thread_local HDC tCurrentDC = nullptr;
thread_local HGLRC tCurrentContext = nullptr;
thread_local int tSwapInterval = 0;

// Changes the thread's current DC and keeps both DCs' threadsCurrent in step. Assigning tCurrentDC
// directly would break the count that FollowWindowSizeLocked and ReleasePixelFormat rely on.
void SetThreadDC(HDC dc)
{
    if (tCurrentDC == dc)
        return;
    if (tCurrentDC != nullptr)
        --tCurrentDC->threadsCurrent;
    tCurrentDC = dc;
    if (dc != nullptr)
        ++dc->threadsCurrent;
}

// Always returns false, so a caller can set the error and leave in one statement. Functions
// returning a number write "Fail(...), 0", where the comma operator yields the 0.
bool Fail(std::uint32_t error)
{
    SetLastError(error);
    return false;
}

// SDL's video subsystem, started once; without a display server the offscreen driver.
void SetFramebufferAttributes(const PixelFormatInfo& info);

// Why EnsureVideo found no pixel format (SDL's message), empty otherwise.
std::string& SurfaceError()
{
    static std::string error;
    return error;
}

bool StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // A driver chosen through the environment is respected: its failure is reported and not hidden
    // behind the offscreen driver.
    if (std::getenv("SDL_VIDEODRIVER") != nullptr)
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Starts video and fills the format list. A filled list is kept, so format numbers stay stable; an
// empty one makes the next call probe again.
bool EnsureVideo()
{
    if (!StartVideo())
    {
        // Without SDL itself there is no surface at all: the reason is the loader's.
        if (*SdlLibraryError() != '\0')
            SurfaceError() = SdlLibraryError();
        return false;
    }
    if (!PixelFormats().empty())
        return true;
    // The order fixes the format numbers. If every candidate works, 1 to 5 are double-buffered
    // with 0, 2, 4, 8 and 16 samples and 6 to 10 are single-buffered with the same counts. A
    // refused candidate moves the later ones down.
    for (bool doubleBuffered : {true, false})
        for (int samples : {0, 2, 4, 8, 16})
        {
            PixelFormatInfo info{doubleBuffered, samples};
            SetFramebufferAttributes(info);
            // A hidden 1x1 window is enough to learn whether the driver has such a configuration;
            // it is destroyed at once and no context is made.
            if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN))
            {
                SDL_DestroyWindow(probe);
                PixelFormats().push_back(info);
            }
        }
    if (PixelFormats().empty())
    {
        const char* message = SDL_GetError();
        SurfaceError() = message != nullptr && *message != 0 ? message : "SDL made no OpenGL surface";
    }
    return !PixelFormats().empty();
}

int PixelFormatCount()
{
    return static_cast<int>(PixelFormats().size());
}

bool IsLiveDC(HDC dc)
{
    return dc != nullptr && LiveDCs().count(dc) != 0;
}
bool IsLiveContext(HGLRC context)
{
    return context != nullptr && LiveContexts().count(context) != 0;
}
// Turns a format number into its entry: 1 is element 0. Returns null for 0, negative numbers and
// numbers past the end, which is how callers detect a bad format.
const PixelFormatInfo* FormatInfo(int format)
{
    return format >= 1 && format <= PixelFormatCount() ? &PixelFormats()[format - 1] : nullptr;
}

// The caller must have made sure that nothing uses the DC any more. The window map is not touched
// here, so an entry there has to be erased by the caller.
void DestroyDCLocked(DeviceContextRecord* dc)
{
    if (dc->surface != nullptr)
    {
        // Forgotten before it is destroyed, while the SDL window pointer is still valid.
        SdlForgetSdlWindow(dc->surface);
        SDL_DestroyWindow(dc->surface);
    }
    LiveDCs().erase(dc);
    delete dc;
}

// DCs of windows that no longer exist go once no context was made on their surface.
void PurgeDeadDCsLocked()
{
    auto& byWindow = DCsByWindow();
    for (auto it = byWindow.begin(); it != byWindow.end();)
    {
        DeviceContextRecord* dc = it->second;
        if (!dc->windowGone && IsWindow(dc->window))
        {
            ++it;
            continue;
        }
        // Marked even if the record cannot be freed yet, because the second loop finds it by this
        // flag once the map entry is gone.
        dc->windowGone = true;
        bool used = false;
        for (GLContextRecord* context : LiveContexts())
            used = used || context->home == dc;
        // The DC current on this thread counts as used even when the context current on it was
        // made on another DC.
        if (tCurrentDC == dc)
            used = true;
        if (!used)
            DestroyDCLocked(dc);
        it = byWindow.erase(it);
    }
    // DCs already out of the window map wait for their last context.
    for (auto it = LiveDCs().begin(); it != LiveDCs().end();)
    {
        // The iterator moves on before the record is handled, because DestroyDCLocked erases that
        // element from the set and would invalidate an iterator still on it.
        DeviceContextRecord* dc = *it++;
        if (!dc->windowGone)
            continue;
        bool used = tCurrentDC == dc;
        for (GLContextRecord* context : LiveContexts())
            used = used || context->home == dc;
        if (!used)
            DestroyDCLocked(dc);
    }
}

// SDL reads these attributes when a window is created, so they must be set right before each
// SDL_CreateWindow. With 4 samples the multisample buffer count becomes 1 and the sample count 4;
// with 0 both are 0.
void SetFramebufferAttributes(const PixelFormatInfo& info)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, kStencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, info.doubleBuffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, info.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, info.samples);
    // The surface's configuration also depends on the API the profile names.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
}

// Creates the SDL context of `record` on its home surface, sharing with `share` when given;
// the thread's current context stays what it was.
bool CreateSDLContextLocked(GLContextRecord* record, GLContextRecord* share)
{
    // Remembered because both making the share context current and SDL_GL_CreateContext change
    // what is current on the thread.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    if (share != nullptr)
    {
        // Sharing is with the context current when the new one is made.
        if (share->home == nullptr || share->home->surface == nullptr ||
            SDL_GL_MakeCurrent(share->home->surface, share->context) != 0)
            return Fail(EIO);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, record->major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, record->minor);
    // The WGL flag and profile bits are translated one by one to SDL's. For the profile the first
    // match wins, in the order core, compatibility, ES; with none set, 0 leaves the choice to SDL.
    int sdlFlags = 0;
    if (record->flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB)
        sdlFlags |= SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG;
    if (record->flags & WGL_CONTEXT_DEBUG_BIT_ARB)
        sdlFlags |= SDL_GL_CONTEXT_DEBUG_FLAG;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, sdlFlags);
    int sdlProfile = 0;
    if (record->profile & WGL_CONTEXT_CORE_PROFILE_BIT_ARB)
        sdlProfile = SDL_GL_CONTEXT_PROFILE_CORE;
    else if (record->profile & WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB)
        sdlProfile = SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
    else if (record->profile & WGL_CONTEXT_ES2_PROFILE_BIT_EXT)
        sdlProfile = SDL_GL_CONTEXT_PROFILE_ES;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, sdlProfile);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share != nullptr ? 1 : 0);
    // Overwrites the record's context even when creation fails, leaving null; wglShareLists
    // therefore keeps the old pointer itself.
    record->context = SDL_GL_CreateContext(record->home->surface);
    // SDL keeps attributes between calls. Left set, sharing would tie later contexts to whatever
    // is current, and the profile would influence the configuration of later surfaces.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (record->context == nullptr)
        return Fail(EIO);
    return true;
}

// A surface keeps the size it was made with: when the window's client area has another
// size, the DC gets a new surface of the same format (contexts are not tied to a surface),
// unless another thread is drawing to the old one.
void FollowWindowSizeLocked(DeviceContextRecord* dc)
{
    Rect client{};
    if (dc->windowGone || !GetClientRect(dc->window, &client))
        return;
    int width = client.right - client.left, height = client.bottom - client.top;
    int surfaceWidth = 0, surfaceHeight = 0;
    SDL_GetWindowSize(dc->surface, &surfaceWidth, &surfaceHeight);
    // An empty client area, such as that of a minimised window, keeps the old surface; so does an
    // unchanged size.
    if (width <= 0 || height <= 0 || (width == surfaceWidth && height == surfaceHeight))
        return;
    // The calling thread's own use is allowed for. If the DC is current only here, 1 > 1 is false
    // and the surface is replaced; with a second thread on it, 2 > 1 keeps the old one.
    if (dc->threadsCurrent > (tCurrentDC == dc ? 1 : 0))
        return;
    const PixelFormatInfo* info = FormatInfo(dc->format);
    if (info == nullptr)
        return;
    SetFramebufferAttributes(*info);
    // The new surface is made before the old one is given up, so a failure leaves the DC as it
    // was.
    SDL_Window* surface = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (surface == nullptr)
        return;
    // The old surface must not be current while it is destroyed. wglMakeCurrent, the caller, binds
    // a context to the new surface right afterwards.
    if (tCurrentDC == dc)
        SDL_GL_MakeCurrent(nullptr, nullptr);
    SdlForgetSdlWindow(dc->surface);
    SDL_DestroyWindow(dc->surface);
    dc->surface = surface;
    SdlBindWindow(dc->window, surface);
}

// Common end of both creation calls. The DC must already have a surface, so SetPixelFormat comes
// first. The record enters LiveContexts only after SDL made the context; on failure it is deleted
// and null is returned.
HGLRC CreateContextLocked(HDC dc, HGLRC share, int major, int minor, int flags, int profile)
{
    if (!IsLiveDC(dc) || dc->surface == nullptr)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    if (share != nullptr && !IsLiveContext(share))
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    auto* record = new GLContextRecord;
    record->home = dc;
    record->format = dc->format;
    record->major = major;
    record->minor = minor;
    record->flags = flags;
    record->profile = profile;
    if (!CreateSDLContextLocked(record, share))
    {
        delete record;
        return nullptr;
    }
    LiveContexts().insert(record);
    return record;
}

// Answers one attribute query for both the ARB selection and the attribute getters. Returns false
// for an unknown attribute or a bad format number, which callers turn into EINVAL.
bool DescribeFormatAttribute(int format, int attribute, int* value)
{
    // Answered before the format is checked, since the count does not belong to one format; it
    // works with format 0 too.
    if (attribute == WGL_NUMBER_PIXEL_FORMATS_ARB)
    {
        *value = PixelFormatCount();
        return true;
    }
    const PixelFormatInfo* info = FormatInfo(format);
    if (info == nullptr)
        return false;
    switch (attribute)
    {
    case WGL_DRAW_TO_WINDOW_ARB:
    case WGL_SUPPORT_OPENGL_ARB:
        *value = 1;
        return true;
    case WGL_ACCELERATION_ARB:
        *value = WGL_FULL_ACCELERATION_ARB;
        return true;
    case WGL_DOUBLE_BUFFER_ARB:
        *value = info->doubleBuffered ? 1 : 0;
        return true;
    case WGL_STEREO_ARB:
        *value = 0;
        return true;
    case WGL_PIXEL_TYPE_ARB:
        *value = WGL_TYPE_RGBA_ARB;
        return true;
    // Alpha is counted in: 4 * 8 gives 32.
    case WGL_COLOR_BITS_ARB:
        *value = 4 * kColorBits;
        return true;
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
        *value = kColorBits;
        return true;
    case WGL_DEPTH_BITS_ARB:
        *value = kDepthBits;
        return true;
    case WGL_STENCIL_BITS_ARB:
        *value = kStencilBits;
        return true;
    case WGL_SAMPLE_BUFFERS_ARB:
        *value = info->samples > 0 ? 1 : 0;
        return true;
    case WGL_SAMPLES_ARB:
        *value = info->samples;
        return true;
    default:
        return false;
    }
}

// Exact-match attributes and minimum attributes, as the ARB selection defines them.
bool IsMinimumAttribute(int attribute)
{
    switch (attribute)
    {
    case WGL_COLOR_BITS_ARB:
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
        return true;
    default:
        return false;
    }
}
} // namespace

// Returns the stored reason and, if asked, guesses the system library behind it. A message naming
// libGL.so, or any message without "EGL" under the x11 driver, gives libGL.so.1; otherwise one
// with "EGL" gives libEGL.so.1. With no error the library name stays empty.
std::string GetOpenGLSurfaceError(std::string* library)
{
    const std::string& error = SurfaceError();
    if (library != nullptr)
    {
        library->clear();
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool x11 = driver != nullptr && std::string(driver) == "x11";
        const bool egl = error.find("EGL") != std::string::npos;
        if (!error.empty() && (error.find("libGL.so") != std::string::npos || (x11 && !egl)))
            *library = "libGL.so.1";
        else if (egl)
            *library = "libEGL.so.1";
    }
    return error;
}

// Repeated calls for one window return the same DC, so its format and surface persist between
// them. A new DC needs at least one usable pixel format, otherwise the call fails with EIO.
HDC GetDC(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsWindow(window))
    {
        SetLastError(EBADF);
        return nullptr;
    }
    PurgeDeadDCsLocked();
    auto found = DCsByWindow().find(window);
    if (found != DCsByWindow().end())
        return found->second;
    if (!EnsureVideo())
    {
        SetLastError(EIO);
        return nullptr;
    }
    auto* dc = new DeviceContextRecord;
    dc->window = window;
    DCsByWindow()[window] = dc;
    LiveDCs().insert(dc);
    return dc;
}

// Only checks that the DC belongs to the window; nothing is freed, and the DC lives on until its
// window is gone.
int ReleaseDC(HWND window, HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return IsLiveDC(dc) && dc->window == window ? 1 : 0;
}

HWND WindowFromDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return IsLiveDC(dc) ? dc->window : nullptr;
}

int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc) || descriptor == nullptr || descriptor->pixelType != PFD_TYPE_RGBA)
        return Fail(EINVAL), 0;
    // The closest match: the buffering asked for, single-sampled; what no format has
    // (stereo, more bits) is not offered and does not prevent a match.
    bool doubleBuffered = (descriptor->flags & PFD_DOUBLEBUFFER) != 0;
    // First single-sampled format with the other buffering, returned only when none has the
    // requested one. With all ten candidates available, a double-buffered request gives 1 and a
    // single-buffered one gives 6.
    int fallback = 0;
    for (int format = 1; format <= PixelFormatCount(); ++format)
    {
        const PixelFormatInfo& info = PixelFormats()[format - 1];
        if (info.samples != 0)
            continue;
        if (info.doubleBuffered == doubleBuffered)
            return format;
        if (fallback == 0)
            fallback = format;
    }
    if (fallback == 0)
        Fail(ENOTSUP);
    return fallback;
}

bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor* /*descriptor*/)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc) || dc->windowGone)
        return Fail(EINVAL);
    const PixelFormatInfo* info = FormatInfo(format);
    if (info == nullptr)
        return Fail(EINVAL);
    // A format is set once: repeating the same number succeeds without a new surface, another
    // number fails with EEXIST until ReleasePixelFormat has cleared it.
    if (dc->format != 0)
        return dc->format == format ? true : Fail(EEXIST);
    Rect client{};
    if (!GetClientRect(dc->window, &client))
        return Fail(EBADF);
    // A window with an empty client area still gets a 1x1 surface; wglMakeCurrent replaces it once
    // the window has a real size.
    int width = client.right - client.left > 0 ? client.right - client.left : 1;
    int height = client.bottom - client.top > 0 ? client.bottom - client.top : 1;
    SetFramebufferAttributes(*info);
    SDL_Window* surface = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (surface == nullptr)
        return Fail(EIO);
    dc->surface = surface;
    dc->format = format;
    SdlBindWindow(dc->window, surface);
    return true;
}

// Undoes SetPixelFormat so another format can be chosen. It is refused with EBUSY while the DC is
// current on a thread or is the home of a live context, since both need the surface.
bool ReleasePixelFormat(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc))
        return Fail(EINVAL);
    if (dc->format == 0)
        return true;
    if (dc->threadsCurrent > 0)
        return Fail(EBUSY);
    for (GLContextRecord* context : LiveContexts())
        if (context->home == dc)
            return Fail(EBUSY);
    if (dc->surface != nullptr)
    {
        SdlForgetSdlWindow(dc->surface);
        SDL_DestroyWindow(dc->surface);
        dc->surface = nullptr;
    }
    dc->format = 0;
    return true;
}

int GetPixelFormat(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc))
        return Fail(EINVAL), 0;
    return dc->format;
}

int DescribePixelFormat(HDC dc, int format, unsigned descriptorSize, PixelFormatDescriptor* descriptor)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc))
        return Fail(EINVAL), 0;
    const PixelFormatInfo* info = FormatInfo(format);
    if (info == nullptr)
        return Fail(EINVAL), 0;
    // A null or too small descriptor is left untouched, yet the count is still returned, so a
    // caller can ask just for the number of formats.
    if (descriptor != nullptr && descriptorSize >= sizeof(PixelFormatDescriptor))
    {
        *descriptor = PixelFormatDescriptor{};
        descriptor->flags =
            PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (info->doubleBuffered ? PFD_DOUBLEBUFFER : 0);
        descriptor->colorBits = 4 * kColorBits;
        descriptor->redBits = descriptor->greenBits = descriptor->blueBits = descriptor->alphaBits =
            kColorBits;
        descriptor->depthBits = kDepthBits;
        descriptor->stencilBits = kStencilBits;
    }
    return PixelFormatCount();
}

HGLRC wglCreateContext(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return CreateContextLocked(dc, nullptr, 2, 1, 0, 0);
}

HGLRC wglCreateContextAttribsARB(HDC dc, HGLRC share, const int* attributes)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Defaults for attributes the list leaves out. With no version given, 1.0 is asked for and the
    // core profile is replaced by the compatible one below.
    int major = 1, minor = 0, flags = 0, profile = WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    // The list is pairs of name and value ended by a 0 name; a null list counts as empty. An
    // unknown name fails the whole call before anything is created.
    for (const int* attribute = attributes; attribute != nullptr && attribute[0] != 0; attribute += 2)
    {
        switch (attribute[0])
        {
        case WGL_CONTEXT_MAJOR_VERSION_ARB:
            major = attribute[1];
            break;
        case WGL_CONTEXT_MINOR_VERSION_ARB:
            minor = attribute[1];
            break;
        case WGL_CONTEXT_FLAGS_ARB:
            flags = attribute[1];
            break;
        case WGL_CONTEXT_PROFILE_MASK_ARB:
            profile = attribute[1];
            break;
        default:
            SetLastError(EINVAL);
            return nullptr;
        }
    }
    // Profiles only exist from 3.2 on; below that the context is the compatible kind.
    if (major < 3 || (major == 3 && minor < 2))
        if (!(profile & WGL_CONTEXT_ES2_PROFILE_BIT_EXT))
            profile = WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
    return CreateContextLocked(dc, share, major, minor, flags, profile);
}

bool wglMakeCurrent(HDC dc, HGLRC context)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // A null context releases whatever is current on this thread; dc is ignored and the call
    // succeeds even if nothing was current.
    if (context == nullptr)
    {
        if (IsLiveContext(tCurrentContext))
            tCurrentContext->currentThread = std::thread::id();
        SDL_GL_MakeCurrent(nullptr, nullptr);
        tCurrentContext = nullptr;
        // Must come before the purge, which would otherwise still see the old DC as used by this
        // thread and keep it.
        SetThreadDC(nullptr);
        PurgeDeadDCsLocked();
        return true;
    }
    if (!IsLiveContext(context) || !IsLiveDC(dc) || dc->surface == nullptr)
        return Fail(EINVAL);
    if (dc->format != context->format)
        return Fail(EINVAL);
    if (context->currentThread != std::thread::id() && context->currentThread != std::this_thread::get_id())
        return Fail(EBUSY);
    // May replace dc->surface, so it has to run before that surface is handed to SDL below.
    FollowWindowSizeLocked(dc);
    if (SDL_GL_MakeCurrent(dc->surface, context->context) != 0)
        return Fail(EIO);
    // The previous context is given up only after SDL accepted the switch; until then it still
    // counts as current on this thread. Making the same context current again skips this.
    if (IsLiveContext(tCurrentContext) && tCurrentContext != context)
        tCurrentContext->currentThread = std::thread::id();
    context->currentThread = std::this_thread::get_id();
    tCurrentContext = context;
    SetThreadDC(dc);
    return true;
}

bool wglDeleteContext(HGLRC context)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveContext(context))
        return Fail(EINVAL);
    if (context->currentThread != std::thread::id() && context->currentThread != std::this_thread::get_id())
        return Fail(EBUSY);
    // A context current on this thread is released first, so neither the thread's variables nor
    // SDL's state refer to it once it is deleted.
    if (tCurrentContext == context)
    {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        tCurrentContext = nullptr;
        SetThreadDC(nullptr);
    }
    // SDL drops the context from the calling thread's current state only when it is the
    // current one; keep what is current now.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_DeleteContext(context->context);
    if (previousContext != nullptr && previousContext != context->context)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    // Removed from the set before the purge, so that its home DC can go in the same call if the
    // window is gone and nothing else uses it.
    LiveContexts().erase(context);
    delete context;
    PurgeDeadDCsLocked();
    return true;
}

HGLRC wglGetCurrentContext()
{
    return tCurrentContext;
}

HDC wglGetCurrentDC()
{
    return tCurrentDC;
}

// Makes target share the objects of source. The source's context is left as it is, while target
// gets a new SDL context behind the same handle, built from the version, flags and profile stored
// in its record.
bool wglShareLists(HGLRC source, HGLRC target)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveContext(source) || !IsLiveContext(target) || source == target)
        return Fail(EINVAL);
    bool currentHere = tCurrentContext == target;
    if (target->currentThread != std::thread::id() && !currentHere)
        return Fail(EBUSY);
    // SDL contexts share only from their creation: the target is made again beside the
    // source (what it held is gone, as it must hold nothing yet) and stays current here
    // when it was.
    SDL_GLContext old = target->context;
    if (!CreateSDLContextLocked(target, source))
    {
        // The failed attempt may have put null into the record; the old context was not deleted
        // yet, so the target remains as it was.
        target->context = old;
        return false;
    }
    // Read after CreateSDLContextLocked has restored the thread's state, so when the target is
    // current here this is the old context, which must not be made current again after its
    // deletion.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_DeleteContext(old);
    // Uses the surface of the DC current now, which can be another one than the target's home.
    if (currentHere)
        SDL_GL_MakeCurrent(tCurrentDC->surface, target->context);
    else if (previousContext != nullptr && previousContext != old)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    return true;
}

bool SwapBuffers(HDC dc)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc) || dc->surface == nullptr)
        return Fail(EINVAL);
    // The surface is shown through the context current on it in this thread.
    if (tCurrentDC != dc)
        return Fail(EPERM);
    SDL_GL_SwapWindow(dc->surface);
    return true;
}

namespace
{
// Whether SDL makes OpenGL ES contexts here (an EGL or GLX driver with the ES profile): one
// ES 2.0 context made and deleted on the calling thread's surface, the thread's current
// context restored. Asked once; unknown (-1) until a thread with a surface asks.
int gESContextsProbe = -1;

// Needs a surface, so without a current DC it answers false and stores nothing; a later call may
// still find out. The first real result is kept for the whole process.
bool CanMakeESContextsLocked()
{
    if (gESContextsProbe >= 0)
        return gESContextsProbe == 1;
    if (!IsLiveDC(tCurrentDC) || tCurrentDC->surface == nullptr)
        return false;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext probe = SDL_GL_CreateContext(tCurrentDC->surface);
    // Cleared again so that the ES profile does not influence surfaces made later. The version
    // needs no reset, because CreateSDLContextLocked sets its own each time.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    if (probe != nullptr)
        SDL_GL_DeleteContext(probe);
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    gESContextsProbe = probe != nullptr ? 1 : 0;
    return probe != nullptr;
}
} // namespace

// Both strings live as long as the program, so the caller may keep the pointer. The answer can
// grow: asked before any DC is current it lacks the ES extension, which may appear once one is.
const char* wglGetExtensionsStringEXT()
{
    static const std::string withES = std::string(kExtensions) + " WGL_EXT_create_context_es_profile";
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return CanMakeESContextsLocked() ? withES.c_str() : kExtensions;
}

// Needs a context current on the thread and refuses negative intervals. The value is remembered
// per thread, not per context, and starts at 0.
bool wglSwapIntervalEXT(int interval)
{
    if (tCurrentContext == nullptr || interval < 0)
        return Fail(EINVAL);
    // Surfaces that are never shown accept no interval; the request is still kept.
    SDL_GL_SetSwapInterval(interval);
    tSwapInterval = interval;
    return true;
}

int wglGetSwapIntervalEXT()
{
    return tSwapInterval;
}

bool wglChoosePixelFormatARB(HDC dc, const int* intAttributes, const float* /*floatAttributes*/,
                             unsigned maxFormats, int* formats, unsigned* formatCount)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc) || formatCount == nullptr || (maxFormats > 0 && formats == nullptr))
        return Fail(EINVAL);
    unsigned count = 0;
    for (int format = 1; format <= PixelFormatCount() && count < maxFormats; ++format)
    {
        bool matches = true;
        for (const int* attribute = intAttributes; attribute != nullptr && attribute[0] != 0; attribute += 2)
        {
            int value = 0;
            // An attribute that cannot be described fails the whole call instead of just excluding
            // the format. As every format gets the same list, this happens at the first one,
            // before any output is written.
            if (!DescribeFormatAttribute(format, attribute[0], &value))
                return Fail(EINVAL);
            // Asking for 4 samples also accepts 8 and 16, while double buffering must be equal.
            // With all ten candidates, both together give formats 3, 4 and 5, in number order and
            // not by closeness.
            if (IsMinimumAttribute(attribute[0]) ? value < attribute[1] : value != attribute[1])
                matches = false;
        }
        if (matches)
            formats[count++] = format;
    }
    *formatCount = count;
    return true;
}

bool wglGetPixelFormatAttribivARB(HDC dc, int format, int /*layer*/, unsigned count, const int* attributes,
                                  int* values)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!IsLiveDC(dc) || (count > 0 && (attributes == nullptr || values == nullptr)))
        return Fail(EINVAL);
    // Values are written as they are found, so after a failure those before the bad attribute are
    // already filled in.
    for (unsigned i = 0; i < count; ++i)
        if (!DescribeFormatAttribute(format, attributes[i], &values[i]))
            return Fail(EINVAL);
    return true;
}

// Goes through the integer version one attribute at a time, so both always give the same answers;
// the lock is taken anew for each.
bool wglGetPixelFormatAttribfvARB(HDC dc, int format, int layer, unsigned count, const int* attributes,
                                  float* values)
{
    for (unsigned i = 0; i < count; ++i)
    {
        int value = 0;
        if (values == nullptr || !wglGetPixelFormatAttribivARB(dc, format, layer, 1, &attributes[i], &value))
            return Fail(EINVAL);
        values[i] = static_cast<float>(value);
    }
    return true;
}

PROC wglGetProcAddress(const char* name)
{
    if (name == nullptr)
        return nullptr;
    struct Entry
    {
        const char* name;
        PROC address;
    };
    // Extension functions implemented in this layer. They are found by exact name and need no
    // current context.
    static const Entry kEntries[] = {
        {"wglCreateContextAttribsARB", reinterpret_cast<PROC>(&wglCreateContextAttribsARB)},
        {"wglGetExtensionsStringEXT", reinterpret_cast<PROC>(&wglGetExtensionsStringEXT)},
        {"wglSwapIntervalEXT", reinterpret_cast<PROC>(&wglSwapIntervalEXT)},
        {"wglGetSwapIntervalEXT", reinterpret_cast<PROC>(&wglGetSwapIntervalEXT)},
        {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(&wglChoosePixelFormatARB)},
        {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribivARB)},
        {"wglGetPixelFormatAttribfvARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribfvARB)},
    };
    for (const Entry& entry : kEntries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.address;
    // Any other name starting with "wgl" gets null and is not passed to SDL, so a caller sees that
    // the function is not offered. OpenGL functions are looked up only while a context is current.
    if (tCurrentContext == nullptr || std::strncmp(name, "wgl", 3) == 0)
        return nullptr;
    return reinterpret_cast<PROC>(SDL_GL_GetProcAddress(name));
}
} // namespace win32
