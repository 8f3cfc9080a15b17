#pragma once
// What the window records and the message queues tell each other.

#include "Platform/Win32/Window.h"

#include <cstdint>

namespace win32::detail
{
// Creates the calling thread's queue when it has none (a thread that creates a window gets one).
void EnsureCurrentThreadQueue();
// Drops the posted messages of a destroyed window from its thread's queue.
void DropPostedMessages(HWND window, std::uint32_t threadId);
// Wakes a blocking fetch of the thread (something became fetchable: a repaint).
void WakeThreadQueue(std::uint32_t threadId);
// The first window of the thread (matching the filter when it is not null) that needs a
// repaint, or null.
HWND FindWindowNeedingPaint(std::uint32_t threadId, HWND filter);
// Forgets the thread's active and focus window when it is this one.
void ForgetActiveWindow(HWND window);
} // namespace win32::detail
