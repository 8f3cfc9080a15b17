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

#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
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

int Check(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    SkinnedMeshRenderer* renderer = FindFirstObjectOfType<SkinnedMeshRenderer>();
    if (camera == nullptr || renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
    {
        std::printf("skinning picture: the scene has no camera or no skinned quad\n");
        return 2;
    }
    const Vector3f place = renderer->GetGameObjectPtr()->QueryComponentTransform()->GetPosition();
    const ScreenRect own = QuadRect(*camera, place);
    const ScreenRect moved = QuadRect(*camera, place + Vector3f(kSampleSkinnedQuadBoneShift, 0.0f, 0.0f));
    const uint32_t clear = picture.Packed(0, 0);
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
            const bool drawn = picture.Packed(x, y) != clear;
            covered += drawn ? 1 : 0;
            hash = (hash ^ (drawn ? 1u : 0u)) * 16777619u;
            if (!drawn && ++wrong <= 8)
                std::printf("skinning picture: moved quad pixel (%d, %d) is the clear colour\n", x, y);
        }
    for (int y = own.y0 + 2; y <= own.y1 - 2; ++y)
        for (int x = own.x0 + 2; x <= std::min(own.x1 - 2, moved.x0 - 2); ++x)
            if (picture.Packed(x, y) != clear && ++wrong <= 16)
                std::printf("skinning picture: unskinned place pixel (%d, %d) is drawn\n", x, y);
    std::printf("skinning picture: covered %d pixels, mask hash %08x\n", covered, hash);
    std::printf("skinning picture: %s (%d wrong pixels)\n", wrong == 0 ? "ok" : "WRONG", wrong);
    return wrong == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_SKINNING_PICTURE");
    PictureCapture capture;
    capture.name = "skinning picture";
    capture.path = path != nullptr && *path != '\0' ? path : "skinning_picture.png";
    capture.check = &Check;
    return RunPictureCapture(argc, argv, capture);
}
