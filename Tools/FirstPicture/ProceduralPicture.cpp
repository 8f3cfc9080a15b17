// The procedural picture: runs the player's start-up and frame loop in this process (as the
// first-picture capture does) over a sample data folder written with "--procedural-material".
// Once the material's load-time generation has ended it screenshots the frame and checks that
// "Sample Quad" (2 pixels in from its screen rectangle's edges) shows the material's colour
// input kSampleProceduralColor, within 1 per channel. It then sets the colour input to
// another colour with SetProceduralColor, rebuilds with RebuildTexturesImmediately,
// screenshots again and checks the new colour. It asks the player to quit (SIGTERM) and exits
// with 0 when both pictures are right, 2 when they are not.
//
// The pictures' paths come from ZELVA_PROCEDURAL_PICTURE (default "procedural_picture.png";
// the second picture adds "-rebuilt" before ".png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const float kRebuiltColor[4] = {0.9f, 0.3f, 0.1f, 1.0f};
const int kFrameLimit = 600;

std::string s_Path;
int s_Phase = 0; // 0 waiting for generation, 1 first shot asked, 2 second shot asked

int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::string PicturePath(int phase)
{
    if (phase == 1)
        return s_Path;
    const size_t dot = s_Path.rfind(".png");
    return dot == std::string::npos ? s_Path + "-rebuilt" : s_Path.substr(0, dot) + "-rebuilt.png";
}

// 0 when the quad shows the colour, else 2.
int CheckQuad(const CapturedPicture& picture, const float color[4], const char* what)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    MeshRenderer* quad = FindFirstObjectOfType<MeshRenderer>();
    if (camera == nullptr || quad == nullptr)
    {
        std::printf("procedural picture: the scene has no camera or no quad\n");
        return 2;
    }
    AABB bounds;
    quad->GetWorldAABB(bounds);
    const Vector3f a = camera->WorldToScreenPoint(bounds.GetMin());
    const Vector3f b =
        camera->WorldToScreenPoint(Vector3f(bounds.GetMax().x, bounds.GetMax().y, bounds.GetMin().z));
    const int x0 = int(std::floor(std::min(a.x, b.x))), x1 = int(std::ceil(std::max(a.x, b.x)));
    const int y0 = int(std::floor(std::min(a.y, b.y))), y1 = int(std::ceil(std::max(a.y, b.y)));
    const PictureRgb expected{Channel(color[0]), Channel(color[1]), Channel(color[2])};
    if (x0 < 3 || y0 < 3 || x1 > picture.width - 4 || y1 > picture.height - 4 || x1 - x0 < 8 || y1 - y0 < 8)
    {
        std::printf("procedural picture: the quad does not lie well inside the picture\n");
        return 2;
    }
    int wrong = 0;
    for (int y = y0 + 2; y <= y1 - 2; ++y)
        for (int x = x0 + 2; x <= x1 - 2; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            if (std::abs(p.r - expected.r) > 1 || std::abs(p.g - expected.g) > 1 ||
                std::abs(p.b - expected.b) > 1)
                if (++wrong <= 4)
                    std::printf("procedural picture: %s: pixel (%d, %d) is (%d, %d, %d)\n", what, x, y, p.r,
                                p.g, p.b);
        }
    const PictureRgb centre = picture.At((x0 + x1) / 2, (y0 + y1) / 2);
    std::printf(
        "procedural picture: %s: quad (%d, %d)-(%d, %d) shows (%d, %d, %d), expected (%d, %d, %d): %s\n",
        what, x0, y0, x1, y1, centre.r, centre.g, centre.b, expected.r, expected.g, expected.b,
        wrong == 0 ? "ok" : "WRONG");
    return wrong == 0 ? 0 : 2;
}

// The frame hook: -1 to go on, else the program's result.
int EveryFrame(int frame)
{
    if (frame > kFrameLimit)
    {
        std::printf("procedural picture: no picture after %d frames\n", frame);
        return 2;
    }
    ProceduralMaterial* material = FindFirstObjectOfType<ProceduralMaterial>();
    if (material == nullptr)
    {
        std::printf("procedural picture: the scene has no procedural material\n");
        return 2;
    }
    if (s_Phase == 0 || s_Phase == 2)
    {
        if (s_Phase == 0 && (frame < 4 || material->GetPendingBuildCount() != 0))
            return -1;
        std::remove(PicturePath(s_Phase + 1).c_str());
        RequestScreenshot(PicturePath(s_Phase + 1), 0);
        ++s_Phase;
        return -1;
    }
    if (IsScreenshotRequested())
        return -1;
    WaitForScreenshotStore();
    CapturedPicture picture;
    if (!DecodeCapturedPicture(PicturePath(s_Phase), picture))
        return -1;
    if (s_Phase == 1)
    {
        if (CheckQuad(picture, kSampleProceduralColor, "generated at load") != 0)
            return 2;
        material->SetProceduralColor("color", kRebuiltColor);
        material->RebuildTexturesImmediately();
        std::printf("procedural picture: rebuilt with SetProceduralColor, pending %d\n",
                    material->GetPendingBuildCount());
        s_Phase = 2;
        return -1;
    }
    return CheckQuad(picture, kRebuiltColor, "after the rebuild");
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_PROCEDURAL_PICTURE");
    s_Path = path != nullptr && path[0] != '\0' ? path : "procedural_picture.png";
    PictureCapture capture;
    capture.name = "procedural picture";
    capture.path = s_Path;
    capture.everyFrame = &EveryFrame;
    return RunPictureCapture(argc, argv, capture);
}
