// The skinning picture: runs the player's start-up and frame loop in this process (as the
// first-picture capture does) over a sample data folder written with "--skinned-quad 0", asks
// for a screenshot after frame 3 and checks "Sample Skinned Quad": inside the screen rectangle
// of the quad moved right by its bone (2 pixels in from the edges) no pixel is the clear
// colour, and inside the rectangle of its own, unskinned place (2 pixels in, where the two do
// not overlap) every pixel is. It prints the covered pixels of the moved rectangle as a count
// and a hash, so that runs with and without GPU skinning can be compared, and whether the
// renderer qualified for GPU skinning. It then asks the player to quit (SIGTERM) and exits
// with 0 when the picture is right, 2 when it is not.
//
// The picture's path comes from ZELVA_SKINNING_PICTURE (default "skinning_picture.png").

#include "Platform/Win32/Window.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/ImageDecoder.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/WindowsPlayer/PlayerLoopCallbacks.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const int kCaptureAfterFrame = 3;
const int kFrameLimit = 600;

int s_Frame = 0;
bool s_Requested = false;
bool s_Done = false;
int s_Result = 2;
std::string s_Path;

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows bottom first
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
};

bool Decode(const std::string& path, Picture& picture)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    PNGImageDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    if (decoder.HasError() || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
        return false;
    picture.width = decoder.GetWidth();
    picture.height = decoder.GetHeight();
    picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    decoder.ReadImage(picture.rgba.data(), picture.width * 4, true, kTexFormatRGBA32);
    return !decoder.HasError();
}

template <class T> T* FindFirst()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), found);
    return found.empty() ? nullptr : static_cast<T*>(found.front());
}

struct ScreenRect
{
    int x0, y0, x1, y1;
};

// The screen rectangle of the quad centred at `centre` (world space, facing the camera).
ScreenRect QuadRect(Camera& camera, const Vector3f& centre)
{
    const float h = kSampleSkinnedQuadHalfSize;
    const Vector3f a = camera.WorldToScreenPoint(centre - Vector3f(h, h, 0.0f));
    const Vector3f b = camera.WorldToScreenPoint(centre + Vector3f(h, h, 0.0f));
    return {int(std::floor(std::min(a.x, b.x))), int(std::floor(std::min(a.y, b.y))),
            int(std::ceil(std::max(a.x, b.x))), int(std::ceil(std::max(a.y, b.y)))};
}

int Check(const Picture& picture)
{
    Camera* camera = FindFirst<Camera>();
    SkinnedMeshRenderer* renderer = FindFirst<SkinnedMeshRenderer>();
    if (camera == nullptr || renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
    {
        std::printf("skinning picture: the scene has no camera or no skinned quad\n");
        return 2;
    }
    const Vector3f place = renderer->GetGameObjectPtr()->QueryComponentTransform()->GetPosition();
    const ScreenRect own = QuadRect(*camera, place);
    const ScreenRect moved = QuadRect(*camera, place + Vector3f(kSampleSkinnedQuadBoneShift, 0.0f, 0.0f));
    const uint32_t clear = picture.At(0, 0);
    const VertexBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    const char* skinner = skinned == nullptr                              ? "nothing"
                          : skinned->GetMode() == kGfxBufferModeStreamOut ? "stream output"
                                                                          : "the CPU";
    std::printf(
        "skinning picture: gpu skinning %s; skinned by %s; own place (%d, %d)-(%d, %d), moved (%d, %d)-"
        "(%d, %d)\n",
        renderer->DoesQualifyForGPUSkinning() ? "on" : "off", skinner, own.x0, own.y0, own.x1, own.y1,
        moved.x0, moved.y0, moved.x1, moved.y1);
    for (const ScreenRect& r : {own, moved})
        if (r.x0 < 3 || r.y0 < 3 || r.x1 > picture.width - 4 || r.y1 > picture.height - 4 || r.x1 - r.x0 < 8)
        {
            std::printf("skinning picture: the quad does not lie well inside the picture\n");
            return 2;
        }
    int wrong = 0;
    int covered = 0;
    uint32_t hash = 2166136261u;
    for (int y = moved.y0 + 2; y <= moved.y1 - 2; ++y)
        for (int x = moved.x0 + 2; x <= moved.x1 - 2; ++x)
        {
            const bool drawn = picture.At(x, y) != clear;
            covered += drawn ? 1 : 0;
            hash = (hash ^ (drawn ? 1u : 0u)) * 16777619u;
            if (!drawn && ++wrong <= 8)
                std::printf("skinning picture: moved quad pixel (%d, %d) is the clear colour\n", x, y);
        }
    for (int y = own.y0 + 2; y <= own.y1 - 2; ++y)
        for (int x = own.x0 + 2; x <= std::min(own.x1 - 2, moved.x0 - 2); ++x)
            if (picture.At(x, y) != clear && ++wrong <= 16)
                std::printf("skinning picture: unskinned place pixel (%d, %d) is drawn\n", x, y);
    std::printf("skinning picture: covered %d pixels, mask hash %08x\n", covered, hash);
    std::printf("skinning picture: %s (%d wrong pixels)\n", wrong == 0 ? "ok" : "WRONG", wrong);
    return wrong == 0 ? 0 : 2;
}

void Finish(int result)
{
    s_Result = result;
    s_Done = true;
    std::raise(SIGTERM);
}

void OnFrameStart()
{
    if (s_Done)
        return;
    ++s_Frame;
    if (!s_Requested)
    {
        if (s_Frame > kCaptureAfterFrame)
        {
            std::remove(s_Path.c_str());
            RequestScreenshot(s_Path, 0);
            s_Requested = true;
        }
        return;
    }
    if (IsScreenshotRequested())
        return;
    WaitForScreenshotStore();
    Picture picture;
    if (Decode(s_Path, picture))
        Finish(Check(picture));
    else if (s_Frame > kFrameLimit)
    {
        std::printf("skinning picture: no picture in %s after %d frames\n", s_Path.c_str(), s_Frame);
        Finish(2);
    }
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_SKINNING_PICTURE");
    s_Path = path != nullptr && *path != '\0' ? path : "skinning_picture.png";
    SetPlayerLoopSlot(kPlayerLoopFrameStart1, &OnFrameStart);
    SetupArgv(argc, argv);
    const int code = PlayerWinMain(nullptr, nullptr, "", win32::SW_SHOWDEFAULT);
    std::fflush(stdout);
    if (code != 0)
        return code;
    if (!s_Done)
        std::printf("skinning picture: the player ended before the picture was checked\n");
    return s_Done ? s_Result : 2;
}
