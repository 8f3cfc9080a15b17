// The frame pictures: runs the player's start-up and frame loop in this process (as the
// first-picture capture does) and screenshots chosen frames, from the very first one, the way
// Application.CaptureScreenshot does: the request is made after the scripts' LateUpdate of
// frame N (so it is the last of the frame, after any a script made in Start or Update) and is
// carried out once frame N was rendered. The pictures are "<prefix>_<N>.png"
// (ZELVA_FRAME_PICTURES gives the prefix; ZELVA_FRAME_PICTURE_FRAMES the frames, default
// "1 5 60"). Once the last one is written the checks named in ZELVA_FRAME_PICTURE_CHECK (space
// separated) run over them:
// - "static": every picture is byte for byte the first one (a scene that does not move draws
//   the same frame from the start).
// - "reference": the pictures have the size of the PNG that ZELVA_FRAME_PICTURE_REFERENCE
//   names, and their pixels that differ from the corner fill the same rectangle as its own.
// - "matches-reference": the pictures match the PNG that ZELVA_FRAME_PICTURE_REFERENCE names
//   channel by channel, byte for byte or within ZELVA_FRAME_PICTURE_TOLERANCE ("D N": at most
//   N channel values differ, none by more than D).
// - "effects": the effects scene's halo and lens flare show in every picture.
// - "features": the drawing-features scene shows its line, its render texture on a quad, its
//   particles, its sprite and its trail in their colours at their places in the last picture.
// - "primitives": the primitive scene's game objects made by GameObject.CreatePrimitive have
//   their meshes, colliders and the default material, and the cube shows it lit by the sun.
// The checks are in Tools/FirstPicture/FramePictureChecks.cpp. It then asks the player to quit (SIGTERM) and
// exits with 0 when every check passed, 2 when not.

#include "Tools/FirstPicture/FramePictureChecks.h"
#include "Tools/FirstPicture/PictureCapture.h"

#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Frames to wait for the last picture after it was asked for.
const int kStoreWaitFrames = 120;

std::string s_Prefix;
std::vector<int> s_Frames;
std::vector<std::string> s_Checks;
size_t s_Next = 0;
bool s_Waiting = false;
int s_WaitStart = 0;
int s_Frame = 0;

std::string PathOf(int frame)
{
    return s_Prefix + "_" + std::to_string(frame) + ".png";
}

int RunChecks()
{
    std::vector<FramePicture> pictures;
    for (int frame : s_Frames)
    {
        FramePicture picture;
        picture.frame = frame;
        picture.path = PathOf(frame);
        if (!DecodeCapturedPicture(picture.path, picture.picture))
        {
            std::printf("frame pictures: %s could not be read\n", picture.path.c_str());
            return 2;
        }
        std::printf("frame pictures: frame %d, %d x %d, %d colours\n", frame, picture.picture.width,
                    picture.picture.height, CountPictureColours(picture.picture));
        pictures.push_back(std::move(picture));
    }
    bool ok = true;
    for (const std::string& check : s_Checks)
    {
        const bool passed = RunFramePictureCheck(check, pictures);
        std::printf("frame pictures: check %s %s\n", check.c_str(), passed ? "ok" : "WRONG");
        ok = ok && passed;
    }
    std::printf("frame pictures: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

// What the player put into the slot (the director's phase 5), still called first.
PlayerLoopCallback s_ChainedAfterLateUpdate = nullptr;
void AfterLateUpdate();

void InstallAfterLateUpdate()
{
    if (gPlayerLoopCallbacks[kPlayerLoopDirectorPhase5] == &AfterLateUpdate)
        return;
    s_ChainedAfterLateUpdate = gPlayerLoopCallbacks[kPlayerLoopDirectorPhase5];
    SetPlayerLoopSlot(kPlayerLoopDirectorPhase5, &AfterLateUpdate);
}

int EveryFrame(int frame)
{
    // The player's start-up fills the slot after main: take it back, chained.
    InstallAfterLateUpdate();
    if (s_Waiting)
    {
        if (IsScreenshotRequested())
        {
            if (frame - s_WaitStart > kStoreWaitFrames)
            {
                std::printf("frame pictures: frame %d was never captured\n", s_Frames[s_Next]);
                return 2;
            }
            return -1;
        }
        // The frame that captured it has ended: the store thread writes the file.
        WaitForScreenshotStore();
        s_Waiting = false;
        ++s_Next;
        if (s_Next == s_Frames.size())
            return RunChecks();
    }
    s_Frame = frame;
    return -1;
}

// After the scripts' LateUpdate, before the frame is rendered.
void AfterLateUpdate()
{
    if (s_ChainedAfterLateUpdate != nullptr)
        s_ChainedAfterLateUpdate();
    if (s_Waiting || s_Next >= s_Frames.size() || s_Frame != s_Frames[s_Next])
        return;
    std::remove(PathOf(s_Frame).c_str());
    RequestScreenshot(PathOf(s_Frame), 0);
    s_Waiting = true;
    s_WaitStart = s_Frame;
}

std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}
} // namespace

int main(int argc, char** argv)
{
    const char* prefix = std::getenv("ZELVA_FRAME_PICTURES");
    s_Prefix = prefix != nullptr && *prefix != '\0' ? prefix : "frame_picture";
    const char* frames = std::getenv("ZELVA_FRAME_PICTURE_FRAMES");
    for (const std::string& word : Words(frames != nullptr ? frames : "1 5 60"))
    {
        const int frame = std::atoi(word.c_str());
        // Frames are taken in rising order, one screenshot per frame.
        if (frame > 0 && (s_Frames.empty() || frame > s_Frames.back()))
            s_Frames.push_back(frame);
    }
    if (s_Frames.empty())
    {
        std::printf("frame pictures: no frames to take\n");
        return 2;
    }
    s_Checks = Words(std::getenv("ZELVA_FRAME_PICTURE_CHECK"));
    PictureCapture capture;
    capture.name = "frame pictures";
    capture.everyFrame = &EveryFrame;
    // After LateUpdate: the director's phase 5, which nothing in the player uses.
    InstallAfterLateUpdate();
    return RunPictureCapture(argc, argv, capture);
}
