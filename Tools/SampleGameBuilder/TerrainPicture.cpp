// The terrain picture: runs the player's start-up and frame loop in this process (as the
// first-picture capture does) over a sample data folder written with "--terrain-picture", and
// screenshots the frame once the terrain camera has drawn a few frames. Through "Sample
// Terrain Camera" (orthographic, straight down) the terrain's world bounds project to a screen
// rectangle: every pixel 2 in from its edges must show kSampleTerrainColor (so no patch seam
// leaves a hole) and every pixel 2 out from them the camera's clear colour, within 1 per
// channel. The terrain's one tree near the camera is drawn as its mesh: its projected box must
// show kSampleTreeColor at its centre, and the terrain check leaves that box out. Exits with 0
// when the picture is right, 2 when it is not.
//
// The picture's path comes from ZELVA_TERRAIN_PICTURE (default "terrain_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

bool Near(const PictureRgb& p, const float colour[4])
{
    return std::abs(p.r - Channel(colour[0])) <= 1 && std::abs(p.g - Channel(colour[1])) <= 1 &&
           std::abs(p.b - Channel(colour[2])) <= 1;
}

Camera* TerrainCamera()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(Camera::GetClassIDStatic(), found);
    for (Object* object : found)
    {
        auto* camera = static_cast<Camera*>(object);
        if (camera->GetGameObjectPtr() != nullptr &&
            std::string(camera->GetGameObject().GetName()) == "Sample Terrain Camera")
            return camera;
    }
    return nullptr;
}

Terrain* PictureTerrain()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(Terrain::GetClassIDStatic(), found);
    for (Object* object : found)
    {
        auto* terrain = static_cast<Terrain*>(object);
        if (terrain->GetGameObjectPtr() != nullptr &&
            std::string(terrain->GetGameObject().GetName()) == "Sample Picture Terrain")
            return terrain;
    }
    return nullptr;
}

int CheckTerrain(const CapturedPicture& picture)
{
    Camera* camera = TerrainCamera();
    Terrain* terrain = PictureTerrain();
    if (camera == nullptr || terrain == nullptr)
    {
        std::printf("terrain picture: the scene has no terrain camera or no picture terrain\n");
        return 2;
    }
    const AABB bounds = terrain->GetWorldBounds();
    const Vector3f a = camera->WorldToScreenPoint(bounds.GetMin());
    const Vector3f b = camera->WorldToScreenPoint(bounds.GetMax());
    const int x0 = int(std::lround(std::min(a.x, b.x))), x1 = int(std::lround(std::max(a.x, b.x)));
    const int y0 = int(std::lround(std::min(a.y, b.y))), y1 = int(std::lround(std::max(a.y, b.y)));
    if (x0 < 4 || y0 < 4 || x1 > picture.width - 5 || y1 > picture.height - 5 || x1 - x0 < 32 || y1 - y0 < 32)
    {
        std::printf(
            "terrain picture: the terrain (%d, %d)-(%d, %d) does not lie well inside the %d x %d picture\n",
            x0, y0, x1, y1, picture.width, picture.height);
        return 2;
    }
    // The tree's world box on screen (the orthographic camera looks straight down).
    TerrainData* data = terrain->GetTerrainData();
    int tx0 = 0, tx1 = -1, ty0 = 0, ty1 = -1;
    bool treeOk = false;
    if (data != nullptr && data->GetTreeDatabase().GetInstances().size() == 1)
    {
        const TreeDatabase& trees = data->GetTreeDatabase();
        const AABB box = TreeInstanceBox(trees, trees.GetInstances()[0], terrain->GetPosition(),
                                         data->GetHeightmap().GetSize());
        const Vector3f ta = camera->WorldToScreenPoint(box.GetMin());
        const Vector3f tb = camera->WorldToScreenPoint(box.GetMax());
        tx0 = int(std::lround(std::min(ta.x, tb.x))) - 2;
        tx1 = int(std::lround(std::max(ta.x, tb.x))) + 2;
        ty0 = int(std::lround(std::min(ta.y, tb.y))) - 2;
        ty1 = int(std::lround(std::max(ta.y, tb.y))) + 2;
        const PictureRgb centre = picture.At((tx0 + tx1) / 2, (ty0 + ty1) / 2);
        treeOk = Near(centre, kSampleTreeColor);
        std::printf("terrain picture: tree (%d, %d)-(%d, %d), centre (%d, %d, %d): %s\n", tx0, ty0, tx1, ty1,
                    centre.r, centre.g, centre.b, treeOk ? "ok" : "WRONG");
    }
    else
        std::printf("terrain picture: the picture terrain has no tree\n");
    int holes = 0, spills = 0, inside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            if (x >= tx0 && x <= tx1 && y >= ty0 && y <= ty1)
                continue;
            if (x >= x0 + 2 && x <= x1 - 2 && y >= y0 + 2 && y <= y1 - 2)
            {
                ++inside;
                if (!Near(p, kSampleTerrainColor) && ++holes <= 4)
                    std::printf("terrain picture: pixel (%d, %d) inside is (%d, %d, %d)\n", x, y, p.r, p.g,
                                p.b);
            }
            else if (x < x0 - 2 || x > x1 + 2 || y < y0 - 2 || y > y1 + 2)
            {
                if (!Near(p, kSampleTerrainClearColor) && ++spills <= 4)
                    std::printf("terrain picture: pixel (%d, %d) outside is (%d, %d, %d)\n", x, y, p.r, p.g,
                                p.b);
            }
        }
    const PictureRgb centre = picture.At((x0 + x1) / 2, (y0 + y1) / 2);
    std::printf("terrain picture: terrain (%d, %d)-(%d, %d), %d pixels inside, centre (%d, %d, %d), %d wrong "
                "inside, %d wrong outside: %s\n",
                x0, y0, x1, y1, inside, centre.r, centre.g, centre.b, holes, spills,
                holes == 0 && spills == 0 ? "ok" : "WRONG");
    return holes == 0 && spills == 0 && treeOk ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_TERRAIN_PICTURE");
    PictureCapture capture;
    capture.name = "terrain picture";
    capture.path = path != nullptr && path[0] != '\0' ? path : "terrain_picture.png";
    capture.check = &CheckTerrain;
    return RunPictureCapture(argc, argv, capture);
}
