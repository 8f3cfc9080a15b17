/*
 * Runs the player inside this process and drives a picture test from a callback at the start of
 * each frame. RunPictureCapture stores the caller's settings and hooks OnFrameStart into the
 * player loop before it starts the player, which returns once the player has quit. Until then
 * OnFrameStart either leaves each frame to the caller's everyFrame hook or requests one
 * screenshot, waits for its file, decodes it and hands it to the caller's check. Both ways end in
 * Finish, whose result becomes the exit code if the player itself returned 0.
 */
#include "Tools/FirstPicture/PictureCapture.h"

#include "Platform/Win32/Window.h"
#include "Runtime/Textures/ImageDecoder.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

// A strict order, as std::sort needs: equal IDs give false. IDs 12, -6, 4, -2 sort to 4, 12, -2,
// -6.
bool ComesFirstInPictureOrder(const Object* a, const Object* b)
{
    const int32_t x = a->GetInstanceID(), y = b->GetInstanceID();
    // Loaded objects (positive IDs) first, rising; then made ones (negative), falling.
    if ((x > 0) != (y > 0))
        return x > 0;
    return x > 0 ? x < y : x > y;
}

namespace
{
const int kCaptureAfterFrame = 3;
// Frames to wait for the picture before giving up.
const int kFrameLimit = 600;

// Borrowed from RunPictureCapture's caller, so it must stay alive until PlayerWinMain returns.
const PictureCapture* s_Capture = nullptr;
int s_Frame = 0;
bool s_Requested = false;
bool s_Done = false;
int s_Result = 2;

void Finish(int result)
{
    // Set before the signal is raised, because a handler runs inside raise.
    s_Result = result;
    s_Done = true;
    // The player quits as when its window is closed.
    std::raise(SIGTERM);
}

void OnFrameStart()
{
    if (s_Done)
        return;
    ++s_Frame;
    const PictureCapture& capture = *s_Capture;
    if (capture.prepare != nullptr)
        capture.prepare(s_Frame);
    if (capture.everyFrame != nullptr)
    {
        // A negative result means carry on; 0 or more ends the run with that value as its result.
        const int result = capture.everyFrame(s_Frame);
        if (result >= 0)
            Finish(result);
        return;
    }
    if (!s_Requested)
    {
        if (s_Frame > kCaptureAfterFrame)
        {
            // A picture left by an earlier run would otherwise decode and pass for the new one.
            std::remove(capture.path.c_str());
            RequestScreenshot(capture.path, 0);
            s_Requested = true;
            if (capture.announce)
                std::printf("%s: screenshot requested after frame %d\n", capture.name, kCaptureAfterFrame);
        }
        return;
    }
    if (IsScreenshotRequested())
        return;
    // The frame that captured it has ended: the store thread writes the file.
    WaitForScreenshotStore();
    // A file that does not decode yet is tried again next frame, until the frame limit.
    CapturedPicture picture;
    if (DecodeCapturedPicture(capture.path, picture))
    {
        if (capture.announce)
            std::printf("%s: written to %s\n", capture.name, capture.path.c_str());
        Finish(capture.check(picture));
    }
    else if (s_Frame > kFrameLimit)
    {
        std::printf("%s: no picture in %s after %d frames\n", capture.name, capture.path.c_str(), s_Frame);
        Finish(2);
    }
}
} // namespace

bool DecodeCapturedPicture(const std::string& path, CapturedPicture& picture)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    // The source reads the header; the rows come out bottom first, as the screen's y runs.
    PNGImageDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    if (decoder.HasError() || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
        return false;
    picture.width = decoder.GetWidth();
    picture.height = decoder.GetHeight();
    // Four bytes per pixel, rows unpadded: 640 x 480 takes 1228800 bytes with a stride of 2560.
    // The cast comes first so the product is not computed in int.
    picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    decoder.ReadImage(picture.rgba.data(), picture.width * 4, true, kTexFormatRGBA32);
    // The pixel data can fail after a good header, so picture may already be changed when this
    // returns false.
    return !decoder.HasError();
}

int RunPictureCapture(int argc, char** argv, const PictureCapture& capture)
{
    s_Capture = &capture;
    SetPlayerLoopSlot(kPlayerLoopFrameStart1, &OnFrameStart);
    SetupArgv(argc, argv);
    const int code = PlayerWinMain(nullptr, nullptr, "", win32::SW_SHOWDEFAULT);
    std::fflush(stdout);
    if (code != 0)
        return code;
    if (!s_Done)
        std::printf("%s: the player ended before the picture was checked\n", capture.name);
    return s_Done ? s_Result : 2;
}
