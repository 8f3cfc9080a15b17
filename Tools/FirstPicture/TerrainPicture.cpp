// The terrain picture: runs the player's start-up and frame loop in this process (as the
// first-picture capture does) over a sample data folder written with "--terrain-picture", and
// screenshots the frame once the terrain camera has drawn a few frames. Through "Sample
// Terrain Camera" (orthographic, straight down) the terrain's world bounds project to a screen
// rectangle: every pixel 2 in from its edges must show kSampleTerrainColor (so no patch seam
// leaves a hole) and every pixel 2 out from them the camera's clear colour, within 1 per
// channel. The terrain's tree near the camera is drawn as its mesh and the one beyond the
// billboard distance as a quad from the imposter texture: the projected box of the first must
// show kSampleTreeColor at its centre, the camera-facing quad of the second 60% of the tree's
// top face in that colour, centred on the quad, and the terrain check leaves both out (so
// nothing else of the tree colour and no clear colour shows on the terrain). A third tree, of a
// prefab with an LOD group, is drawn as the copy of its level 0 renderer and checked as the near
// one. Exits with 0 when the picture is right, 2 when it is not.
//
// The picture's path comes from ZELVA_TERRAIN_PICTURE (default "terrain_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/Transform/Transform.h"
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

// A world rectangle's screen rectangle, 2 pixels wider on every side.
struct TreeRect
{
    int x0, y0, x1, y1;
    const char* name;
    bool billboard = false;
    int minimumPixels = 0;
};

TreeRect ScreenRect(const Camera& camera, const Vector3f& a, const Vector3f& b, const char* name)
{
    const Vector3f sa = camera.WorldToScreenPoint(a);
    const Vector3f sb = camera.WorldToScreenPoint(b);
    TreeRect rect;
    rect.x0 = int(std::lround(std::min(sa.x, sb.x))) - 2;
    rect.y0 = int(std::lround(std::min(sa.y, sb.y))) - 2;
    rect.x1 = int(std::lround(std::max(sa.x, sb.x))) + 2;
    rect.y1 = int(std::lround(std::max(sa.y, sb.y))) + 2;
    rect.name = name;
    return rect;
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
    // The near tree's world box on screen (the orthographic camera looks straight down), and the
    // far tree's billboard quad: it faces the camera, centred on the tree box's centre moved
    // along the camera's up vector by its height above the root.
    TerrainData* data = terrain->GetTerrainData();
    std::vector<TreeRect> trees;
    bool treesOk = false;
    if (data != nullptr && data->GetTreeDatabase().GetInstances().size() == 3)
    {
        const TreeDatabase& database = data->GetTreeDatabase();
        const Vector3f size = data->GetHeightmap().GetSize();
        const AABB nearBox =
            TreeInstanceBox(database, database.GetInstances()[0], terrain->GetPosition(), size);
        trees.push_back(ScreenRect(*camera, nearBox.GetMin(), nearBox.GetMax(), "near tree (mesh)"));
        const AABB lodBox =
            TreeInstanceBox(database, database.GetInstances()[2], terrain->GetPosition(), size);
        trees.push_back(ScreenRect(*camera, lodBox.GetMin(), lodBox.GetMax(), "LOD-group tree (level 0)"));
        const TreeInstance& far = database.GetInstances()[1];
        const AABB farBox = TreeInstanceBox(database, far, terrain->GetPosition(), size);
        const Vector3f root = TreeInstanceRoot(far, terrain->GetPosition(), size);
        Transform* eye = camera->GetGameObject().QueryComponentTransform();
        const Vector3f up = eye->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        const Vector3f right = eye->TransformDirection(Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f centre = root + up * (farBox.GetCenter().y - root.y);
        const float r = std::max(farBox.GetExtent().x, farBox.GetExtent().y);
        TreeRect quad =
            ScreenRect(*camera, centre - (up + right) * r, centre + (up + right) * r, "far tree (billboard)");
        const float pixelsPerUnit = float(picture.height) / (2.0f * camera->GetOrthographicSize());
        quad.billboard = true;
        // From straight above the imposter shows the tree's top face, cut to the quad's width
        // (0.95 of the box's) and thinned at its alpha-cut edges: 60% of that face must show.
        quad.minimumPixels = int(0.6f * farBox.GetExtent().x * 2.0f * farBox.GetExtent().z * 2.0f *
                                 pixelsPerUnit * pixelsPerUnit);
        trees.push_back(quad);
        treesOk = true;
        for (const TreeRect& tree : trees)
        {
            // The mesh fills its box, so its centre shows it. The quad shows the imposter's
            // picture of the tree, which covers only part of the quad.
            const PictureRgb c = picture.At((tree.x0 + tree.x1) / 2, (tree.y0 + tree.y1) / 2);
            int count = 0, cx0 = picture.width, cx1 = -1, cy0 = picture.height, cy1 = -1;
            for (int y = std::max(tree.y0, 0); y <= std::min(tree.y1, picture.height - 1); ++y)
                for (int x = std::max(tree.x0, 0); x <= std::min(tree.x1, picture.width - 1); ++x)
                    if (Near(picture.At(x, y), kSampleTreeColor))
                    {
                        ++count;
                        cx0 = std::min(cx0, x), cx1 = std::max(cx1, x);
                        cy0 = std::min(cy0, y), cy1 = std::max(cy1, y);
                    }
            // The quad's picture is centred on it: as many tree pixels left of its centre as
            // right of it, within two pixels.
            const int middle = (tree.x0 + tree.x1) / 2;
            const bool centred = count > 0 && std::abs((middle - cx0) - (cx1 - middle)) <= 2;
            const bool ok =
                tree.billboard ? count >= tree.minimumPixels && centred : Near(c, kSampleTreeColor);
            treesOk = treesOk && ok;
            std::printf("terrain picture: %s (%d, %d)-(%d, %d), centre (%d, %d, %d), %d tree pixels in "
                        "(%d, %d)-(%d, %d): %s\n",
                        tree.name, tree.x0, tree.y0, tree.x1, tree.y1, c.r, c.g, c.b, count, cx0, cy0, cx1,
                        cy1, ok ? "ok" : "WRONG");
        }
    }
    else
        std::printf("terrain picture: the picture terrain does not have its three trees\n");
    auto inTree = [&trees](int x, int y)
    {
        for (const TreeRect& tree : trees)
            if (x >= tree.x0 && x <= tree.x1 && y >= tree.y0 && y <= tree.y1)
                return true;
        return false;
    };
    int holes = 0, spills = 0, inside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            if (inTree(x, y))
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
    return holes == 0 && spills == 0 && treesOk ? 0 : 2;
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
