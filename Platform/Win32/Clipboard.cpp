// The clipboard over SDL2's text clipboard, with the other formats and the text of runs
// without SDL video kept in this process.

#include "Platform/Win32/Clipboard.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace win32
{
struct GlobalMemoryBlock
{
    std::size_t size = 0;
    int locks = 0;
    bool ownedByClipboard = false;
    unsigned char* bytes = nullptr;
};

namespace
{
std::atomic<bool> gFailNextGlobalAlloc{false};

struct ClipboardState
{
    std::mutex mutex;
    bool open = false;
    // Formats held in this process (text too while SDL video is not running).
    std::map<std::uint32_t, HGLOBAL> formats;
    // The text last put on the desktop's clipboard was empty: SDL reports no text then, the
    // clipboard still holds an empty text.
    bool desktopTextSetEmpty = false;
    // The desktop's text as last handed out by GetClipboardData.
    HGLOBAL desktopTextBlock = nullptr;
    // The block last set as text while SDL video runs: the desktop holds a copy, and the
    // block stays the clipboard's (its handle valid, GlobalFree refused) until the clipboard
    // is emptied or another text is set.
    HGLOBAL desktopTextSetBlock = nullptr;
};

ClipboardState& TheClipboard()
{
    static ClipboardState* state = new ClipboardState();
    return *state;
}

bool DesktopClipboardRuns()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void FreeClipboardBlock(HGLOBAL block)
{
    if (block == nullptr)
        return;
    std::free(block->bytes);
    delete block;
}

void DropClipboardFormat(ClipboardState& state, std::uint32_t format)
{
    auto found = state.formats.find(format);
    if (found == state.formats.end())
        return;
    FreeClipboardBlock(found->second);
    state.formats.erase(found);
}

void DropDesktopTextBlock(ClipboardState& state)
{
    FreeClipboardBlock(state.desktopTextBlock);
    state.desktopTextBlock = nullptr;
}

void DropDesktopTextSetBlock(ClipboardState& state)
{
    FreeClipboardBlock(state.desktopTextSetBlock);
    state.desktopTextSetBlock = nullptr;
}

// The UTF-16 units of a text block up to its first zero unit (or its end).
std::size_t ClipboardTextUnits(const GlobalMemoryBlock& block)
{
    const std::size_t capacity = block.size / sizeof(char16_t);
    const unsigned char* at = block.bytes;
    for (std::size_t i = 0; i < capacity; ++i, at += 2)
    {
        if (at[0] == 0 && at[1] == 0)
            return i;
    }
    return capacity;
}

HGLOBAL MakeBlockFromBytes(const void* bytes, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block->bytes, bytes, size);
    block->ownedByClipboard = true;
    return block;
}

// Puts the block's text on the desktop's clipboard; false when SDL refuses it.
bool SetDesktopText(ClipboardState& state, const GlobalMemoryBlock& block)
{
    const std::size_t units = ClipboardTextUnits(block);
    // The conversion terminates its result only when the input holds the zero unit, so the
    // units are converted together with one.
    std::u16string wide(units + 1, u'\0');
    std::memcpy(wide.data(), block.bytes, units * sizeof(char16_t));
    char* utf8 = SDL_iconv_string("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(wide.data()),
                                  wide.size() * sizeof(char16_t));
    if (utf8 == nullptr)
        return false;
    const std::string text(utf8);
    SDL_free(utf8);
    const bool stored = SDL_SetClipboardText(text.c_str()) == 0;
    state.desktopTextSetEmpty = stored && text.empty();
    return stored;
}

HGLOBAL GetDesktopText(ClipboardState& state)
{
    DropDesktopTextBlock(state);
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(utf8);
    if (length == 0 && !state.desktopTextSetEmpty)
    {
        SDL_free(utf8);
        return nullptr;
    }
    // Text of another program may hold bytes that are no UTF-8: the converter skips them.
    // The terminating zero is converted too: the units are counted up to it.
    char* utf16 = SDL_iconv_string("UTF-16LE", "UTF-8", utf8, length + 1);
    SDL_free(utf8);
    if (utf16 == nullptr)
        return nullptr;
    std::size_t units = 0;
    while (utf16[2 * units] != 0 || utf16[2 * units + 1] != 0)
        ++units;
    state.desktopTextBlock = MakeBlockFromBytes(utf16, (units + 1) * sizeof(char16_t));
    SDL_free(utf16);
    return state.desktopTextBlock;
}
} // namespace

HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes)
{
    if (gFailNextGlobalAlloc.exchange(false))
    {
        SetLastError(ENOMEM);
        return nullptr;
    }
    const std::size_t size = bytes == 0 ? 1 : bytes;
    HGLOBAL block = new (std::nothrow) GlobalMemoryBlock();
    if (block != nullptr)
        block->bytes = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) != 0 ? std::calloc(size, 1)
                                                                                : std::malloc(size));
    if (block == nullptr || block->bytes == nullptr)
    {
        delete block;
        SetLastError(ENOMEM);
        return nullptr;
    }
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL block)
{
    if (block == nullptr)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    ++block->locks;
    return block->bytes;
}

bool GlobalUnlock(HGLOBAL block)
{
    if (block == nullptr || block->locks == 0)
        return false;
    return --block->locks > 0;
}

std::size_t GlobalSize(HGLOBAL block)
{
    return block == nullptr ? 0 : block->size;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    if (block == nullptr)
        return nullptr;
    if (block->ownedByClipboard)
    {
        SetLastError(EPERM);
        return block;
    }
    FreeClipboardBlock(block);
    return nullptr;
}

bool OpenClipboard(HWND)
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.open)
    {
        SetLastError(EBUSY);
        return false;
    }
    state.open = true;
    return true;
}

bool CloseClipboard()
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.open)
    {
        SetLastError(EPERM);
        return false;
    }
    state.open = false;
    return true;
}

bool EmptyClipboard()
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.open)
    {
        SetLastError(EPERM);
        return false;
    }
    for (auto& entry : state.formats)
        FreeClipboardBlock(entry.second);
    state.formats.clear();
    DropDesktopTextBlock(state);
    DropDesktopTextSetBlock(state);
    state.desktopTextSetEmpty = false;
    if (DesktopClipboardRuns())
        SDL_SetClipboardText("");
    return true;
}

bool IsClipboardFormatAvailable(std::uint32_t format)
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (format == CF_UNICODETEXT && DesktopClipboardRuns())
    {
        if (SDL_HasClipboardText())
            return true;
        // Another program may have taken the clipboard since an empty text was put there;
        // that is not seen here, and the empty text still counts.
        return state.desktopTextSetEmpty;
    }
    return state.formats.count(format) != 0;
}

HGLOBAL SetClipboardData(std::uint32_t format, HGLOBAL data)
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.open)
    {
        SetLastError(EPERM);
        return nullptr;
    }
    if (data == nullptr || data->ownedByClipboard)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    if (format == CF_UNICODETEXT && DesktopClipboardRuns())
    {
        if (!SetDesktopText(state, *data))
        {
            SetLastError(EINVAL);
            return nullptr;
        }
        // The desktop holds a copy; the block is the clipboard's from now on, as it is for
        // the formats kept here.
        DropDesktopTextSetBlock(state);
        data->ownedByClipboard = true;
        state.desktopTextSetBlock = data;
        return data;
    }
    DropClipboardFormat(state, format);
    data->ownedByClipboard = true;
    state.formats[format] = data;
    return data;
}

HGLOBAL GetClipboardData(std::uint32_t format)
{
    ClipboardState& state = TheClipboard();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.open)
    {
        SetLastError(EPERM);
        return nullptr;
    }
    if (format == CF_UNICODETEXT && DesktopClipboardRuns())
        return GetDesktopText(state);
    auto found = state.formats.find(format);
    if (found == state.formats.end())
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    return found->second;
}

void FailNextGlobalAllocForTests()
{
    gFailNextGlobalAlloc = true;
}
} // namespace win32
