// The batching picture: runs the player's start-up and frame loop in this process over a data
// folder written with "--batching-scene" (a row of small cubes in front of the sample quad, all
// drawn with the quad's material). The device's frame statistics run from each camera render;
// the frame hook reads what the previous frame drew. With the project's dynamic batching on it
// screenshots the scene, then turns batching off, waits a few frames and screenshots it again.
// The two pictures must be the same (every pixel within 2 per channel, at most
// kAllowedDifferingPixels off by more: the batch transforms the cubes on the CPU, the single
// draws on the GPU), and the batched frame must have drawn the cubes in one dynamic batch: one
// device draw call where they took one each. It prints both frames' statistics, then asks the player to quit (SIGTERM) and
// exits with 0 when all holds, 2 when not. The pictures go to ZELVA_BATCHING_PICTURE
// (default "batching_picture.png") and the same name with "-single" before the extension.

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Tools/FirstPicture/FramePictureChecks.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kAllowedDifferingPixels = 40;
constexpr int kSettleFrames = 3;

struct FrameDraws
{
    int calls = 0;   // device draw calls (a dynamic batch is one)
    int meshes = 0;  // meshes drawn inside dynamic batches (the device counts no others here)
    int batched = 0; // static batch draws
};

std::string s_Path;
std::string s_SinglePath;
FrameDraws s_Batched;
FrameDraws s_Single;
CapturedPicture s_BatchedPicture;
int s_Phase = 0; // 0 settle, 1 batched shot asked, 2 settle single, 3 single shot asked
int s_PhaseStart = 0;

void StartCameraStats(Camera*)
{
    if (IsGfxDevice() && !GetGfxDevice().GetFrameStats().timerRunning)
        GetGfxDevice().BeginFrameStats();
}

void SetDynamicBatching(bool on)
{
    if (BuildSettings* settings = GetBuildSettings())
        settings->enableDynamicBatching = on;
}

// What the previous frame drew: its statistics are reset only after this hook.
FrameDraws PreviousFrameDraws()
{
    // Through a device client the counts are the real device's.
    GfxDevice& device = GetGfxDevice();
    device.SynchronizeFrameStats();
    const GfxDeviceStats& stats = device.GetFrameStats();
    return FrameDraws{stats.plain.calls, stats.plain.drawCalls, stats.batched.calls};
}

// False when the screenshot is not written yet.
bool TakeShot(const std::string& path, CapturedPicture& picture)
{
    if (IsScreenshotRequested())
        return false;
    WaitForScreenshotStore();
    return DecodeCapturedPicture(path, picture);
}

int Compare(const CapturedPicture& single)
{
    std::printf("batching picture: batched frame %d draw calls, %d meshes in dynamic batches, %d static "
                "batches; unbatched frame %d draw calls, %d meshes in dynamic batches\n",
                s_Batched.calls, s_Batched.meshes, s_Batched.batched, s_Single.calls, s_Single.meshes);
    if (single.width != s_BatchedPicture.width || single.height != s_BatchedPicture.height)
    {
        std::printf("batching picture: the pictures differ in size\n");
        return 2;
    }
    int differing = 0, far = 0;
    for (int y = 0; y < single.height; ++y)
        for (int x = 0; x < single.width; ++x)
        {
            const PictureRgb a = s_BatchedPicture.At(x, y), b = single.At(x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            differing += d != 0 ? 1 : 0;
            far += d > 2 ? 1 : 0;
        }
    std::printf("batching picture: %d x %d, %d colours, %d pixels differ, %d by more than 2\n", single.width,
                single.height, CountPictureColours(single), differing, far);
    // The cubes' colour must show: the lit quad alone has two colours (quad and clear).
    const bool pictureSame = far <= kAllowedDifferingPixels && CountPictureColours(single) > 2;
    // The cubes are one dynamic batch: one call where they took one each.
    const bool fewerCalls = s_Batched.meshes == kSampleBatchCubeCount && s_Single.meshes == 0 &&
                            s_Single.calls - s_Batched.calls == kSampleBatchCubeCount - 1;
    std::printf("batching picture: %s\n", pictureSame && fewerCalls ? "ok" : "WRONG");
    return pictureSame && fewerCalls ? 0 : 2;
}

int EveryFrame(int frame)
{
    if (frame == 1)
    {
        GlobalCallbacks::Get().beforeCameraRender.Register(&StartCameraStats);
        SetDynamicBatching(true);
        s_PhaseStart = frame;
    }
    switch (s_Phase)
    {
    case 0:
        if (frame - s_PhaseStart > kSettleFrames)
        {
            s_Batched = PreviousFrameDraws();
            std::remove(s_Path.c_str());
            RequestScreenshot(s_Path, 0);
            s_Phase = 1;
        }
        break;
    case 1:
        if (TakeShot(s_Path, s_BatchedPicture))
        {
            SetDynamicBatching(false);
            s_Phase = 2;
            s_PhaseStart = frame;
        }
        break;
    case 2:
        if (frame - s_PhaseStart > kSettleFrames)
        {
            s_Single = PreviousFrameDraws();
            std::remove(s_SinglePath.c_str());
            RequestScreenshot(s_SinglePath, 0);
            s_Phase = 3;
        }
        break;
    default:
    {
        CapturedPicture single;
        if (TakeShot(s_SinglePath, single))
            return Compare(single);
        break;
    }
    }
    if (frame > 600)
    {
        std::printf("batching picture: no pictures after %d frames\n", frame);
        return 2;
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_BATCHING_PICTURE");
    s_Path = path != nullptr && *path != '\0' ? path : "batching_picture.png";
    const size_t dot = s_Path.rfind('.');
    s_SinglePath = dot == std::string::npos ? s_Path + "-single" : s_Path.substr(0, dot) + "-single" + s_Path.substr(dot);
    PictureCapture capture;
    capture.name = "batching picture";
    capture.everyFrame = &EveryFrame;
    return RunPictureCapture(argc, argv, capture);
}
