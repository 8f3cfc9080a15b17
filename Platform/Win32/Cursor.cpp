/*
 * Keeps bitmaps and cursors as records in two maps, looked up by numbers cast to handle types, so
 * a handle is checked without being followed as a pointer. A colour bitmap and a mask go into
 * CreateIconIndirect, which copies the pixels top row first into a cursor of its own. SetCursor
 * records the current cursor and, while SDL's video runs, hands SDL a matching one that
 * SdlCursorFor builds on first use. The maps and the current cursor are plain globals without a
 * lock, so the calls belong on one thread.
 */
#include "Platform/Win32/Cursor.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace win32
{
struct BitmapRecord
{
    std::int32_t width = 0;
    std::int32_t height = 0; // as created: positive stores the bottom row first
    std::uint32_t bitCount = 0;
    std::vector<std::uint32_t> pixels; // 32-bit bitmaps only
};

// The image is the cursor's own copy. The SDL cursor is made from it on demand, stays null until
// then, and is freed by DestroyCursor.
struct CursorRecord
{
    CursorImage image;
    SDL_Cursor* sdlCursor = nullptr;
};

namespace
{
// Handles are numbers that are never given out twice (1 is the system arrow), so a stale
// handle can never name a newer cursor or bitmap.
std::uintptr_t gLastCursorHandle = 1;
// Bitmaps and cursors draw numbers from the same counter, so a bitmap's number is never found
// among the cursors, nor the other way round.
std::map<std::uintptr_t, std::unique_ptr<BitmapRecord>> gCursorBitmaps;
std::map<std::uintptr_t, std::unique_ptr<CursorRecord>> gCursors;
constexpr std::uintptr_t kSystemArrowHandle = 1;
CursorRecord gSystemArrow;
HCURSOR gCurrentCursor = nullptr;
SDL_Cursor* gSdlHiddenCursor = nullptr;

std::uintptr_t HandleNumber(const void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

CursorRecord* FindCursor(HCURSOR cursor)
{
    if (HandleNumber(cursor) == kSystemArrowHandle)
        return &gSystemArrow;
    const auto found = gCursors.find(HandleNumber(cursor));
    return found == gCursors.end() ? nullptr : found->second.get();
}

BitmapRecord* FindBitmap(HBITMAP bitmap)
{
    const auto found = gCursorBitmaps.find(HandleNumber(bitmap));
    return found == gCursorBitmaps.end() ? nullptr : found->second.get();
}

// Takes ownership of the record. The counter starts at 1, the arrow's number, and is raised before
// use, so the first handle given out is 2.
HBITMAP KeepBitmap(std::unique_ptr<BitmapRecord> record)
{
    const std::uintptr_t number = ++gLastCursorHandle;
    gCursorBitmaps.emplace(number, std::move(record));
    return reinterpret_cast<HBITMAP>(number);
}

bool ValidBitmapSize(std::int32_t width, std::int32_t height)
{
    // Widened before the sign is turned: the lowest 32-bit height, -2147483648, has no positive
    // 32-bit counterpart. Here it becomes 2147483648 rows and is refused as above kMaxBitmapSide.
    const std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
    return width >= 1 && width <= kMaxBitmapSide && rows >= 1 && rows <= kMaxBitmapSide;
}

// SDL's cursor for a record while SDL's video runs (made on first use; null otherwise).
SDL_Cursor* SdlCursorFor(CursorRecord* cursor)
{
    // SDL cursors need the video subsystem. A cursor set while it is off is only recorded by
    // SetCursor.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    if (cursor == nullptr)
    {
        // One fully transparent pixel serves as the hidden cursor and is kept for later calls.
        if (gSdlHiddenCursor == nullptr)
        {
            std::uint32_t transparent = 0;
            if (SDL_Surface* surface =
                    SDL_CreateRGBSurfaceWithFormatFrom(&transparent, 1, 1, 32, 4, SDL_PIXELFORMAT_ARGB8888))
            {
                gSdlHiddenCursor = SDL_CreateColorCursor(surface, 0, 0);
                // SDL's colour cursor holds its own copy of the pixels, so the surface, which only
                // borrows them, can go at once.
                SDL_FreeSurface(surface);
            }
        }
        return gSdlHiddenCursor;
    }
    if (cursor->image.systemArrow)
        return SDL_GetDefaultCursor();
    if (cursor->sdlCursor == nullptr)
    {
        CursorImage& image = cursor->image;
        // 32-bit values with blue in the low byte and alpha in the high byte: SDL's ARGB8888.
        if (SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                                   image.width * 4, SDL_PIXELFORMAT_ARGB8888))
        {
            cursor->sdlCursor = SDL_CreateColorCursor(surface, int(image.xHotspot), int(image.yHotspot));
            SDL_FreeSurface(surface);
        }
    }
    return cursor->sdlCursor;
}
} // namespace

HBITMAP CreateDIBSection(HDC, const BitmapV5Header* header, std::uint32_t usage, void** bits)
{
    // Cleared before the checks, so a refused call never leaves an old pointer with the caller.
    if (bits != nullptr)
        *bits = nullptr;
    if (header == nullptr || bits == nullptr || usage != DIB_RGB_COLORS || header->planes != 1 ||
        header->bitCount != 32 || (header->compression != BI_RGB && header->compression != BI_BITFIELDS) ||
        !ValidBitmapSize(header->width, header->height))
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    auto record = std::make_unique<BitmapRecord>();
    record->width = header->width;
    record->height = header->height;
    record->bitCount = 32;
    const std::size_t rows = std::size_t(header->height < 0 ? -std::int64_t(header->height) : header->height);
    // The caller writes straight into this vector. Its storage stays in place when the record's
    // pointer moves into the map, so *bits holds until DeleteObject.
    record->pixels.assign(std::size_t(header->width) * rows, 0u);
    *bits = record->pixels.data();
    return KeepBitmap(std::move(record));
}

HBITMAP CreateBitmap(std::int32_t width, std::int32_t height, std::uint32_t planes, std::uint32_t bitCount,
                     const void*)
{
    if (planes != 1 || bitCount != 1 || height < 0 || !ValidBitmapSize(width, height))
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    // A mask's bits: a cursor made here takes its transparency from the colour bitmap's
    // alpha, so the mask keeps only its size.
    auto record = std::make_unique<BitmapRecord>();
    record->width = width;
    record->height = height;
    record->bitCount = 1;
    return KeepBitmap(std::move(record));
}

bool DeleteObject(HBITMAP bitmap)
{
    if (gCursorBitmaps.erase(HandleNumber(bitmap)) == 0)
    {
        SetLastError(EINVAL);
        return false;
    }
    return true;
}

HCURSOR CreateIconIndirect(const IconInfo* info)
{
    const BitmapRecord* color = info != nullptr ? FindBitmap(info->color) : nullptr;
    const BitmapRecord* mask = info != nullptr ? FindBitmap(info->mask) : nullptr;
    // A mask is always stored with a positive height, so a colour bitmap of height -32 needs a
    // mask of height 32. The 32-bit check also refuses a mask passed as the colour bitmap, which
    // has no pixels to copy.
    if (color == nullptr || mask == nullptr || color->bitCount != 32 || mask->width != color->width ||
        mask->height != (color->height < 0 ? -color->height : color->height))
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    auto record = std::make_unique<CursorRecord>();
    CursorImage& image = record->image;
    image.width = color->width;
    image.height = color->height < 0 ? -color->height : color->height;
    // An icon ignores the given hot spot and takes its centre: 32 by 32 gives 16, 16.
    image.xHotspot = info->icon ? std::uint32_t(image.width / 2) : info->xHotspot;
    image.yHotspot = info->icon ? std::uint32_t(image.height / 2) : info->yHotspot;
    image.pixels.resize(color->pixels.size());
    const std::size_t width = std::size_t(image.width);
    for (std::size_t row = 0; row < std::size_t(image.height); ++row)
    {
        // A bottom-up bitmap (positive height) holds the top row last.
        const std::size_t source = color->height > 0 ? std::size_t(image.height) - 1 - row : row;
        // With three rows stored bottom-up, rows 0, 1 and 2 are read from source rows 2, 1 and 0.
        std::memcpy(&image.pixels[row * width], &color->pixels[source * width], width * 4);
    }
    const std::uintptr_t number = ++gLastCursorHandle;
    gCursors.emplace(number, std::move(record));
    return reinterpret_cast<HCURSOR>(number);
}

bool DestroyCursor(HCURSOR cursor)
{
    // The system arrow is not in this map, so destroying it fails like an unknown handle.
    const auto found = gCursors.find(HandleNumber(cursor));
    if (found == gCursors.end())
    {
        SetLastError(EINVAL);
        return false;
    }
    if (gCurrentCursor == cursor)
    {
        // SDL must not keep showing a cursor that is freed below.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_SetCursor(SDL_GetDefaultCursor());
        gCurrentCursor = nullptr;
    }
    if (found->second->sdlCursor != nullptr)
        SDL_FreeCursor(found->second->sdlCursor);
    gCursors.erase(found);
    return true;
}

HCURSOR LoadCursorA(void* instance, std::uintptr_t name)
{
    if (instance != nullptr || name != IDC_ARROW)
    {
        SetLastError(ENOENT);
        return nullptr;
    }
    // The arrow's record has no pixels; this flag makes SdlCursorFor answer with SDL's default
    // cursor instead of building one.
    gSystemArrow.image.systemArrow = true;
    return reinterpret_cast<HCURSOR>(kSystemArrowHandle);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CursorRecord* record = cursor != nullptr ? FindCursor(cursor) : nullptr;
    // Null is a valid request to hide the cursor, so only a non-null handle without a record is
    // refused, before anything changes.
    if (cursor != nullptr && record == nullptr)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    const HCURSOR previous = gCurrentCursor;
    gCurrentCursor = cursor;
    if (SDL_Cursor* sdlCursor = SdlCursorFor(record))
        SDL_SetCursor(sdlCursor);
    return previous;
}

HCURSOR GetCursor()
{
    return gCurrentCursor;
}

bool GetCursorImage(HCURSOR cursor, CursorImage* image)
{
    const CursorRecord* record = FindCursor(cursor);
    if (image == nullptr || record == nullptr)
    {
        SetLastError(EINVAL);
        return false;
    }
    *image = record->image;
    return true;
}

int GetLiveCursorCount()
{
    return static_cast<int>(gCursors.size());
}
} // namespace win32
