#pragma once
// The system clipboard in the Windows form: one caller at a time opens it, empties it, hands
// it data of a format in a movable global memory block (the clipboard owns the block from
// then on) and asks for data, which stays the clipboard's. Text (CF_UNICODETEXT: UTF-16 with
// a terminating zero) is the desktop's clipboard through SDL2 while SDL's video subsystem
// runs, else a clipboard of this process; other formats stay in this process (SDL2 carries
// text only). Failing calls set the thread's last error: EINVAL a bad argument or a
// format that is not held, EBUSY a clipboard opened already, EPERM a clipboard that is not
// open, ENOMEM an allocation that failed.

#include "Platform/Win32/Window.h"

#include <cstddef>
#include <cstdint>

namespace win32
{
using HGLOBAL = struct GlobalMemoryBlock*;

constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;

// Clipboard formats.
constexpr std::uint32_t CF_TEXT = 1;
constexpr std::uint32_t CF_BITMAP = 2;
constexpr std::uint32_t CF_DIB = 8;
constexpr std::uint32_t CF_UNICODETEXT = 13;

// A block of at least one byte (a size of 0 gives one byte); null when it cannot be had.
HGLOBAL GlobalAlloc(std::uint32_t flags, std::size_t bytes);
// The block's memory (null for a bad handle); every lock wants an unlock.
void* GlobalLock(HGLOBAL block);
// True while the block is still locked.
bool GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Null when freed, else the handle (a block the clipboard owns is not freed).
HGLOBAL GlobalFree(HGLOBAL block);

bool OpenClipboard(HWND owner);
bool CloseClipboard();
// Drops every format (the desktop's text too); the clipboard must be open.
bool EmptyClipboard();
bool IsClipboardFormatAvailable(std::uint32_t format);
// Takes the block for the format (replacing what the format held); the clipboard must be open.
// Text is read up to its first zero unit within the block. Returns the block, null on failure
// (the block stays the caller's then).
HGLOBAL SetClipboardData(std::uint32_t format, HGLOBAL data);
// The format's block, owned by the clipboard until it is emptied or the format replaced; null
// when the clipboard is not open or the format is not held. Desktop text arrives as UTF-16
// with a terminating zero.
HGLOBAL GetClipboardData(std::uint32_t format);

// Tests make the next GlobalAlloc fail (once).
void FailNextGlobalAllocForTests();
} // namespace win32
