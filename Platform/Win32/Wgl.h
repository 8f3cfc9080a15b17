#pragma once
// Device contexts, pixel formats and OpenGL rendering contexts in the Windows form, over SDL2
// GL contexts (Mesa). Our windows are records only, so a window's device context carries a
// hidden SDL window with an OpenGL surface of the window's client size; the surface is made
// when the pixel format is set (the surface's configuration is fixed at that moment, as a
// window's pixel format is). Without a display the layer uses SDL's offscreen video driver
// (EGL, no X server).
//
// A device context belongs to its window for the window's whole life (the class-own DC
// kind): GetDC answers the same record each time and the pixel format, once set, stays.
// Failing calls set the calling thread's last error (errno values, see Window.h).

#include "Platform/Win32/Window.h"

#include <cstdint>
#include <string>

namespace win32
{
using HDC = struct DeviceContextRecord*;
using HGLRC = struct GLContextRecord*;
using PROC = void (*)();

// PIXELFORMATDESCRIPTOR.
constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x00000001u;
constexpr std::uint32_t PFD_STEREO = 0x00000002u;
constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x00000004u;
constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x00000020u;
constexpr std::uint8_t PFD_TYPE_RGBA = 0;
constexpr std::uint8_t PFD_MAIN_PLANE = 0;

struct PixelFormatDescriptor
{
    std::uint16_t size = sizeof(PixelFormatDescriptor);
    std::uint16_t version = 1;
    std::uint32_t flags = 0;
    std::uint8_t pixelType = PFD_TYPE_RGBA;
    std::uint8_t colorBits = 0;
    std::uint8_t redBits = 0, redShift = 0, greenBits = 0, greenShift = 0, blueBits = 0, blueShift = 0;
    std::uint8_t alphaBits = 0, alphaShift = 0;
    std::uint8_t accumBits = 0, accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
    std::uint8_t depthBits = 0;
    std::uint8_t stencilBits = 0;
    std::uint8_t auxBuffers = 0;
    std::uint8_t layerType = PFD_MAIN_PLANE;
    std::uint8_t reserved = 0;
    std::uint32_t layerMask = 0, visibleMask = 0, damageMask = 0;
};

// WGL_ARB_pixel_format / WGL_ARB_multisample attributes.
constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_STEREO_ARB = 0x2012;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;
// WGL_ARB_create_context and its profile extensions.
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_DEBUG_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_ES2_PROFILE_BIT_EXT = 0x0004;

// The window's device context (made on first use; null with EBADF for an invalid window,
// EIO when no OpenGL-capable video driver can be started). ReleaseDC answers 1 for a DC of
// that window, 0 otherwise; the record itself lives as long as the window.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The window a DC belongs to (null for an unknown DC).
HWND WindowFromDC(HDC dc);

// The formats this layer offers are numbered from 1: RGBA 8-8-8-8 with 24 depth and 8
// stencil bits, double-buffered ones first, each with 0, 2, 4, 8 or 16 samples as far as the
// driver gives surfaces for them (found when the first DC is made); no stereo.
// ChoosePixelFormat answers the closest match: single-sampled, with the descriptor's
// buffering when offered; what no format has (stereo, more bits) is left out.
int ChoosePixelFormat(HDC dc, const PixelFormatDescriptor* descriptor);
// Why no OpenGL surface can be made at all (SDL's video driver started but offered no pixel
// format): SDL's own message, and the GL library it failed to open when it names one
// ("libEGL.so.1" for the offscreen and Wayland drivers, "libGL.so.1" for X11), else empty.
// Empty while surfaces can be made. Main thread.
std::string GetOpenGLSurfaceError(std::string* library);
// Once per DC; a second call with another format fails with EEXIST, with the same format it
// succeeds. Creates the window's OpenGL surface (0 format or unknown format: EINVAL; a
// surface the driver refuses: EIO).
bool SetPixelFormat(HDC dc, int format, const PixelFormatDescriptor* descriptor);
int GetPixelFormat(HDC dc);
// What Windows lacks and this layer can do: the DC forgets its pixel format and drops its
// surface, so that SetPixelFormat may set another format (a window's multisampling chosen
// again). Refused with EBUSY while a context made on this DC lives or a thread has a context
// current on it; a DC without a format succeeds at once.
bool ReleasePixelFormat(HDC dc);
// The number of formats, or 0 for an invalid format; fills the descriptor.
int DescribePixelFormat(HDC dc, int format, unsigned descriptorSize, PixelFormatDescriptor* descriptor);

// A context of the DC's pixel format with the driver's default version (compatibility).
// Null with EINVAL when the DC has no pixel format, EIO when the driver refuses. The calling
// thread's current context is not changed.
HGLRC wglCreateContext(HDC dc);
// Also current on another thread fails (EBUSY). A null context releases the current one.
// A DC whose pixel format differs from the context's fails with EINVAL.
bool wglMakeCurrent(HDC dc, HGLRC context);
bool wglDeleteContext(HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// Makes `target` share the objects of `source`. As with WGL, the target must hold no
// objects of its own yet (whatever it holds is dropped); a target current on another thread
// fails with EBUSY. It stays current on the calling thread when it was.
bool wglShareLists(HGLRC source, HGLRC target);
// The WGL extension entry points ("wglCreateContextAttribsARB", "wglGetExtensionsStringEXT",
// "wglSwapIntervalEXT", "wglGetSwapIntervalEXT", "wglChoosePixelFormatARB",
// "wglGetPixelFormatAttribivARB", "wglGetPixelFormatAttribfvARB") and the driver's OpenGL
// functions (a current context is needed for those). Null for unknown names.
PROC wglGetProcAddress(const char* name);
// Shows the back buffer of the DC's surface; false for a DC without a surface.
bool SwapBuffers(HDC dc);

// The extension entry points, also reachable by name through wglGetProcAddress.
// Attributes end with 0; share may be null. Version, profile and forward-compatible flag
// are honoured; the result is null (EIO) when the driver cannot make that context.
HGLRC wglCreateContextAttribsARB(HDC dc, HGLRC share, const int* attributes);
// "WGL_ARB_create_context WGL_ARB_create_context_profile ..." : the extensions this layer
// offers; "WGL_EXT_create_context_es_profile" among them when the driver makes OpenGL ES
// contexts (probed once, on the first call from a thread with a current surface).
const char* wglGetExtensionsStringEXT();
bool wglSwapIntervalEXT(int interval);
int wglGetSwapIntervalEXT();
bool wglChoosePixelFormatARB(HDC dc, const int* intAttributes, const float* floatAttributes,
                             unsigned maxFormats, int* formats, unsigned* formatCount);
bool wglGetPixelFormatAttribivARB(HDC dc, int format, int layer, unsigned count, const int* attributes,
                                  int* values);
bool wglGetPixelFormatAttribfvARB(HDC dc, int format, int layer, unsigned count, const int* attributes,
                                  float* values);
} // namespace win32
