#pragma once
// Colour bitmaps and cursors in the Windows form: a 32-bit DIB section, a monochrome mask, a
// cursor made from them with its hot spot, the shared system arrow, and the cursor of the
// calling program. The windows are records, so the cursor set is recorded (GetCursor reads it
// back); while SDL's video is running the same image becomes SDL's cursor (a null cursor is
// a transparent one, which hides it over SDL's windows).
//
// Handles are checked numbers, never given out twice: a destroyed or unknown handle is
// refused (false or null, last error EINVAL), never dereferenced. Failing calls set the calling thread's last
// error (errno values, see Window.h). Main thread only, like the cursor calls of a window procedure.

#include "Platform/Win32/Wgl.h"

#include <cstdint>
#include <vector>

namespace win32
{
using HBITMAP = struct BitmapRecord*;
using HCURSOR = struct CursorRecord*;

// BITMAPV5HEADER's fields that a cursor image uses. A positive height stores the bottom row
// first.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t DIB_RGB_COLORS = 0;
struct BitmapV5Header
{
    std::uint32_t size = sizeof(BitmapV5Header);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
};

// The largest side of a bitmap the layer makes (a cursor is tens of pixels).
constexpr std::int32_t kMaxBitmapSide = 4096;

// A 32-bit bitmap whose pixels the caller writes through *bits (width x |height| 32-bit
// values, zeroed). Only 32 bits with one plane, BI_RGB or BI_BITFIELDS, sides 1 to
// kMaxBitmapSide; the device context may be null (the screen). Null on failure.
HBITMAP CreateDIBSection(HDC dc, const BitmapV5Header* header, std::uint32_t usage, void** bits);
// A bitmap of 1 plane and 1 bit per pixel (a mask); `bits` may be null (all zero).
HBITMAP CreateBitmap(std::int32_t width, std::int32_t height, std::uint32_t planes, std::uint32_t bitCount,
                     const void* bits);
bool DeleteObject(HBITMAP bitmap);

struct IconInfo
{
    bool icon = false; // false: a cursor with the hot spot below
    std::uint32_t xHotspot = 0;
    std::uint32_t yHotspot = 0;
    HBITMAP mask = nullptr;
    HBITMAP color = nullptr;
};
// A cursor holding a copy of the colour bitmap (the bitmaps stay the caller's). The colour
// bitmap must be 32 bits and the mask's size must match it. Null on failure.
HCURSOR CreateIconIndirect(const IconInfo* info);
// False for the shared system cursors and for handles that are not live cursors.
bool DestroyCursor(HCURSOR cursor);

// The shared system cursor (never destroyed); IDC_ARROW is the only one offered.
constexpr std::uintptr_t IDC_ARROW = 32512;
HCURSOR LoadCursorA(void* instance, std::uintptr_t name);

// Sets the program's cursor (null: no cursor shows) and returns the one set before. A handle
// that is not a live cursor is refused: null, the cursor stays.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// What a cursor shows (the layer's own query, for the shell's tests and SDL): the pixels as
// 32-bit values with blue in the low byte and alpha in the high byte, top row first.
struct CursorImage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t xHotspot = 0;
    std::uint32_t yHotspot = 0;
    bool systemArrow = false;
    std::vector<std::uint32_t> pixels;
};
bool GetCursorImage(HCURSOR cursor, CursorImage* image);
// How many cursors made by CreateIconIndirect are alive.
int GetLiveCursorCount();
} // namespace win32
