#pragma once
// Screenshots the scripts ask for: the request is remembered and carried out by the frame
// loop after the frame was rendered; the image is encoded as PNG and written by a store
// thread so the frame loop does not wait for the encoding. Main thread, except the store.

#include <cstdint>
#include <string>
#include <vector>

// A captured image: rows of RGBA32 (4 channels) or RGB24 (3 channels) pixels in the order
// the device reads them back.
struct ScreenshotImage
{
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<uint8_t> pixels;
};

// Stores the absolute form of the path and the factor (negative gives 0, at most 16). A later
// request before the frame's capture replaces the earlier one.
void RequestScreenshot(const std::string& path, int superSize);
// The frame loop's step after rendering: nothing without a pending request; otherwise
// captures the screen and hands the image to the store thread ("Failed to capture screen
// shot" when the capture fails). The request is forgotten either way.
void CaptureScreenshotIfRequested();
// Waits until the store thread has written the last image handed to it, for 10 seconds at
// most: a store still running then is left (logged), and the answer is false.
bool WaitForScreenshotStore();
// Whether a request is pending, and its path and factor (tests and tools).
bool IsScreenshotRequested();
const std::string& GetRequestedScreenshotPath();
int GetRequestedScreenshotSuperSize();
