// The splat terrain picture: runs the player's start-up and frame loop in this process over a
// sample data folder written with "--splat-terrain" and screenshots the frame once the splat
// terrain's camera has drawn a few frames; with "--check-png FILE" it only checks a
// screenshot the real player wrote. The camera is orthographic, so the terrain's ground and
// the grass patch's box map to screen rectangles by the scene's figures alone:
//   - inside the terrain (3 pixels in from its edges), away from the seam of the two layers
//     (12 units each side of the middle, where the control texels blend), and outside the
//     grass patch's rectangle: red on the left half and green on the right, in the rows near
//     the camera (drawn with the splat pass) and in the far rows (beyond the base-map
//     distance, drawn with the base map);
//   - grass-coloured pixels only inside the grass patch's rectangle, and some there.
// In the player it also checks that the terrain drew near and far patches and that the
// camera projects the terrain's centre where the figures put it. Exits with 0 when the
// picture is right, 2 when it is not.
//
// The picture's path comes from ZELVA_SPLAT_TERRAIN_PICTURE (default "splat_terrain_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ScreenRect
{
    float x0, y0, x1, y1;
    bool Contains(float x, float y, float margin) const
    {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

// Screen pixel (x right, y up from the bottom) of a terrain-relative point.
struct Projection
{
    float width, height;
    Vector3f Screen(const Vector3f& local) const
    {
        const float size = kSampleSplatTerrainSize;
        const float pitch = kSampleSplatCameraPitch * 3.14159265358979f / 180.0f;
        const Vector3f d = local - Vector3f(size * 0.5f, 0.0f, size * 0.5f);
        // The camera's right is +x; its up is +y turned by the pitch about x.
        const float up = d.y * std::cos(pitch) + d.z * std::sin(pitch);
        const float scale = height / (2.0f * kSampleSplatCameraSize);
        return Vector3f(width * 0.5f + d.x * scale, height * 0.5f + up * scale, 0.0f);
    }
    ScreenRect Box(const Vector3f& a, const Vector3f& b) const
    {
        ScreenRect r{1e9f, 1e9f, -1e9f, -1e9f};
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
            const Vector3f s = Screen(corner);
            r.x0 = std::min(r.x0, s.x);
            r.x1 = std::max(r.x1, s.x);
            r.y0 = std::min(r.y0, s.y);
            r.y1 = std::max(r.y1, s.y);
        }
        return r;
    }
};

bool IsRed(const PictureRgb& p)
{
    return p.r > 200 && p.g < 60 && p.b < 60;
}
bool IsGreen(const PictureRgb& p)
{
    return p.g > 200 && p.r < 60 && p.b < 60;
}
bool IsGrass(const PictureRgb& p)
{
    const int r = int(kSampleGrassColor[0] * 255.0f), g = int(kSampleGrassColor[1] * 255.0f),
              b = int(kSampleGrassColor[2] * 255.0f);
    return std::abs(p.r - r) <= 40 && std::abs(p.g - g) <= 40 && std::abs(p.b - b) <= 40;
}

int CheckPixels(const CapturedPicture& picture)
{
    const Projection projection{float(picture.width), float(picture.height)};
    const float size = kSampleSplatTerrainSize;
    const ScreenRect ground = projection.Box(Vector3f(0, 0, 0), Vector3f(size, 0, size));
    // Detail patch (0, 0): the first of 4 x 4 patches, up to the grass height.
    const ScreenRect grass =
        projection.Box(Vector3f(0, 0, 0), Vector3f(size * 0.25f, kSampleGrassHeight + 1.0f, size * 0.25f));
    const float seamLeft = projection.Screen(Vector3f(size * 0.5f - 12.0f, 0, 0)).x;
    const float seamRight = projection.Screen(Vector3f(size * 0.5f + 12.0f, 0, 0)).x;
    const float middleRow = projection.Screen(Vector3f(0, 0, size * 0.5f)).y;
    if (ground.x0 < 2 || ground.y0 < 2 || ground.x1 > picture.width - 3 || ground.y1 > picture.height - 3)
    {
        std::printf(
            "splat terrain picture: the terrain (%.0f, %.0f)-(%.0f, %.0f) does not lie inside the %d x %d "
            "picture\n",
            ground.x0, ground.y0, ground.x1, ground.y1, picture.width, picture.height);
        return 2;
    }
    // [near, far][left red, right green] counts, wrong layer pixels, grass inside and outside.
    int right[2][2] = {{0, 0}, {0, 0}};
    int wrong = 0, grassInside = 0, grassOutside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            const bool inGrass = grass.Contains(float(x), float(y), 2.0f);
            if (IsGrass(p))
            {
                if (inGrass)
                    ++grassInside;
                else if (++grassOutside <= 4)
                    std::printf(
                        "splat terrain picture: grass-coloured pixel (%d, %d) outside the grass patch\n", x,
                        y);
            }
            if (inGrass || !ground.Contains(float(x), float(y), -3.0f) || (x > seamLeft && x < seamRight))
                continue;
            const bool left = x <= seamLeft;
            const bool ok = left ? IsRed(p) : IsGreen(p);
            if (!ok)
            {
                if (++wrong <= 4)
                    std::printf("splat terrain picture: pixel (%d, %d) on the %s is (%d, %d, %d)\n", x, y,
                                left ? "left" : "right", p.r, p.g, p.b);
                continue;
            }
            ++right[y < middleRow ? 0 : 1][left ? 0 : 1];
        }
    const bool covered = right[0][0] > 100 && right[0][1] > 100 && right[1][0] > 100 && right[1][1] > 100;
    const bool ok = wrong == 0 && covered && grassInside > 20 && grassOutside == 0;
    std::printf(
        "splat terrain picture: terrain (%.0f, %.0f)-(%.0f, %.0f), grass patch (%.0f, %.0f)-(%.0f, %.0f); "
        "near red %d green %d, far red %d green %d, %d wrong; grass %d inside, %d outside: %s\n",
        ground.x0, ground.y0, ground.x1, ground.y1, grass.x0, grass.y0, grass.x1, grass.y1, right[0][0],
        right[0][1], right[1][0], right[1][1], wrong, grassInside, grassOutside, ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

template <class T> T* Named(const char* name)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), found);
    for (Object* object : found)
    {
        auto* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr &&
            std::string(component->GetGameObject().GetName()) == name)
            return component;
    }
    return nullptr;
}

int CheckInPlayer(const CapturedPicture& picture)
{
    Camera* camera = Named<Camera>("Sample Splat Terrain Camera");
    Terrain* terrain = Named<Terrain>("Sample Splat Terrain");
    if (camera == nullptr || terrain == nullptr)
    {
        std::printf("splat terrain picture: the scene has no splat terrain or no camera for it\n");
        return 2;
    }
    // The figures' projection against the camera's.
    const Vector3f origin(kSampleSplatTerrainOrigin[0], kSampleSplatTerrainOrigin[1],
                          kSampleSplatTerrainOrigin[2]);
    const Vector3f corner(kSampleSplatTerrainSize, 0.0f, kSampleSplatTerrainSize);
    const Vector3f byCamera = camera->WorldToScreenPoint(origin + corner);
    const Vector3f byFigures = Projection{float(picture.width), float(picture.height)}.Screen(corner);
    int nearNodes = 0, farNodes = 0;
    if (Terrain::RendererSet* set = terrain->GetRenderers(*camera, false))
        for (const QuadTreeNode& node : set->terrain->GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                ((node.flags & QuadTreeNode::kNear) != 0 ? nearNodes : farNodes)++;
    std::printf(
        "splat terrain picture: far corner at (%.1f, %.1f) by the camera, (%.1f, %.1f) by the figures; "
        "%d near and %d far patches\n",
        byCamera.x, byCamera.y, byFigures.x, byFigures.y, nearNodes, farNodes);
    const int pixels = CheckPixels(picture);
    if (std::abs(byCamera.x - byFigures.x) > 1.0f || std::abs(byCamera.y - byFigures.y) > 1.0f ||
        nearNodes == 0 || farNodes == 0)
        return 2;
    return pixels;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--check-png") == 0)
    {
        CapturedPicture picture;
        if (!DecodeCapturedPicture(argv[2], picture))
        {
            std::printf("splat terrain picture: %s is not a readable PNG\n", argv[2]);
            return 2;
        }
        return CheckPixels(picture);
    }
    const char* path = std::getenv("ZELVA_SPLAT_TERRAIN_PICTURE");
    PictureCapture capture;
    capture.name = "splat terrain picture";
    capture.path = path != nullptr && path[0] != '\0' ? path : "splat_terrain_picture.png";
    capture.check = &CheckInPlayer;
    return RunPictureCapture(argc, argv, capture);
}
