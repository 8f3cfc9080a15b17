// The canvas picture: runs the player's start-up and frame loop in this process over a data
// folder written with "--canvas-scene". At the first frame it gives the scene's canvas
// renderers quad meshes, colours and the canvases' default material (the scripts cannot yet);
// after frame 3 it asks for a screenshot and checks it:
// - "Sample Overlay A" (red) and "Sample Overlay B" (green) of the overlay canvas: B, later in
//   the hierarchy, covers A where they overlap; each is its colour 2 pixels in from its edges.
// - "Sample Faded" (blue, under a CanvasGroup of alpha 0.5) is the 50 % blend of blue and the
//   clear colour within 1 per channel.
// - "Sample Camera Element" (yellow) of the screen-space camera canvas, drawn by the camera.
// - Every pixel 2 pixels or more outside all quads is exactly the clear colour (as the device
//   rounds it: the corner pixel, within 1 of the camera's background colour).
// It then asks the player to quit and exits with 0 when the picture is right, 2 when it is
// not. The path comes from ZELVA_CANVAS_PICTURE (default "canvas_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/FirstPicture/PictureCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Element
{
    const char* name;
    // The quad in the element's own space (canvas units: pixels at scale factor 1).
    float x0, y0, x1, y1;
    ColorRGBAf color;
};

const Element kElements[] = {
    {"Sample Overlay A", -140.0f, 10.0f, -40.0f, 90.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)},
    {"Sample Overlay B", -80.0f, 40.0f, 20.0f, 110.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)},
    {"Sample Faded", 40.0f, 30.0f, 140.0f, 100.0f, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)},
    {"Sample Camera Element", 40.0f, -100.0f, 140.0f, -30.0f, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f)},
};
const int kElementCount = int(sizeof(kElements) / sizeof(kElements[0]));

struct ScreenRect
{
    float x0, y0, x1, y1;
    bool Contains(int x, int y, float margin) const
    {
        return x >= x0 + margin && x + 1 <= x1 - margin && y >= y0 + margin && y + 1 <= y1 - margin;
    }
};

std::vector<Mesh*> s_Meshes;
bool s_Prepared = false;

CanvasRenderer* FindRenderer(const char* name)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(CanvasRenderer::GetClassIDStatic(), found);
    for (Object* object : found)
    {
        auto* renderer = static_cast<CanvasRenderer*>(object);
        const Zelva::GameObject* go = renderer->GetGameObjectPtr();
        if (go != nullptr && std::strcmp(go->GetName(), name) == 0)
            return renderer;
    }
    return nullptr;
}

Mesh* MakeQuad(const Element& e)
{
    auto* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f corners[4] = {
        {e.x0, e.y0, 0.0f}, {e.x1, e.y0, 0.0f}, {e.x1, e.y1, 0.0f}, {e.x0, e.y1, 0.0f}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

void Prepare(int)
{
    if (s_Prepared)
        return;
    Zelva::Material* material = Canvas::GetDefaultCanvasMaterial();
    for (const Element& e : kElements)
    {
        CanvasRenderer* renderer = FindRenderer(e.name);
        if (renderer == nullptr || material == nullptr)
        {
            std::printf("canvas picture: no renderer \"%s\" or no default material yet\n", e.name);
            return;
        }
        Mesh* mesh = MakeQuad(e);
        s_Meshes.push_back(mesh);
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zelva::Material>(material), 0);
        renderer->SetColor(e.color);
    }
    std::printf("canvas picture: %d canvas renderers have quads, material \"%s\"\n", kElementCount,
                material->GetName());
    s_Prepared = true;
}

int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

bool Near(const PictureRgb& p, int r, int g, int b, int tolerance)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

int Check(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    if (camera == nullptr || !s_Prepared)
    {
        std::printf("canvas picture: no camera or the renderers were never given quads\n");
        return 2;
    }
    // Screen rectangles: overlay canvases are in screen pixels already, the camera canvas goes
    // through its camera.
    ScreenRect rects[kElementCount];
    for (int i = 0; i < kElementCount; ++i)
    {
        const Element& e = kElements[i];
        CanvasRenderer* renderer = FindRenderer(e.name);
        Canvas* canvas = renderer != nullptr ? renderer->GetCanvas() : nullptr;
        if (canvas == nullptr)
        {
            std::printf("canvas picture: \"%s\" has no canvas\n", e.name);
            return 2;
        }
        const Transform* transform = renderer->GetGameObject().QueryComponentTransform();
        ScreenRect r{1e9f, 1e9f, -1e9f, -1e9f};
        const Vector3f corners[4] = {
            {e.x0, e.y0, 0.0f}, {e.x1, e.y0, 0.0f}, {e.x1, e.y1, 0.0f}, {e.x0, e.y1, 0.0f}};
        for (const Vector3f& corner : corners)
        {
            Vector3f p = transform->TransformPoint(corner);
            if (canvas->GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
                p = camera->WorldToScreenPoint(p);
            r.x0 = std::min(r.x0, p.x);
            r.y0 = std::min(r.y0, p.y);
            r.x1 = std::max(r.x1, p.x);
            r.y1 = std::max(r.y1, p.y);
        }
        rects[i] = r;
        const CanvasBatchData& batches = canvas->GetRootCanvas().GetBatchData();
        std::printf("canvas picture: \"%s\" (mode %d, %zu batches) at (%.1f, %.1f)-(%.1f, %.1f)\n", e.name,
                    canvas->GetEffectiveRenderMode(), batches.GetBatches().size(), r.x0, r.y0, r.x1, r.y1);
    }
    // The device turns the clear colour into bytes with its own rounding: the corner pixel
    // (far from every quad) must be it within 1, and every pixel away from the quads exactly
    // the corner's.
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const PictureRgb corner = picture.At(0, 0);
    if (!Near(corner, Channel(background.r), Channel(background.g), Channel(background.b), 1))
    {
        std::printf("canvas picture: the corner (%d, %d, %d) is not the clear colour\n", corner.r, corner.g,
                    corner.b);
        return 2;
    }
    const int cr = corner.r, cg = corner.g, cb = corner.b;
    // Per element: pixels 2 in from the edges (those of A under B excepted) and how many of
    // them are its expected colour.
    int inside[kElementCount] = {};
    int right[kElementCount] = {};
    int stray = 0;
    int strayShown = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            bool near = false;
            for (const ScreenRect& r : rects)
                near = near || (x + 1 > r.x0 - 2 && x < r.x1 + 2 && y + 1 > r.y0 - 2 && y < r.y1 + 2);
            if (!near)
            {
                if (!(p.r == cr && p.g == cg && p.b == cb))
                {
                    if (strayShown++ < 5)
                        std::printf("canvas picture: (%d, %d) is (%d, %d, %d), not the clear colour\n", x, y,
                                    p.r, p.g, p.b);
                    ++stray;
                }
                continue;
            }
            // The latest element covering the pixel is what shows there.
            for (int i = kElementCount - 1; i >= 0; --i)
            {
                if (!rects[i].Contains(x, y, 2.0f))
                    continue;
                const bool underB = i == 0 && rects[1].x0 - 2 < x + 1 && x < rects[1].x1 + 2 &&
                                    rects[1].y0 - 2 < y + 1 && y < rects[1].y1 + 2;
                if (underB)
                    break;
                const ColorRGBAf& c = kElements[i].color;
                bool ok;
                if (i == 2)
                    ok = Near(p, (Channel(c.r) + cr + 1) / 2, (Channel(c.g) + cg + 1) / 2,
                              (Channel(c.b) + cb + 1) / 2, 1);
                else
                    ok = Near(p, Channel(c.r), Channel(c.g), Channel(c.b), 1);
                ++inside[i];
                right[i] += ok ? 1 : 0;
                if (!ok && inside[i] - right[i] <= 3)
                    std::printf("canvas picture: \"%s\" pixel (%d, %d) is (%d, %d, %d)\n", kElements[i].name,
                                x, y, p.r, p.g, p.b);
                break;
            }
        }
    bool ok = stray == 0;
    for (int i = 0; i < kElementCount; ++i)
    {
        std::printf("canvas picture: \"%s\": %d of %d pixels right\n", kElements[i].name, right[i],
                    inside[i]);
        ok = ok && inside[i] > 0 && right[i] == inside[i];
    }
    // Where A and B overlap (2 pixels in), B shows.
    const ScreenRect both{std::max(rects[0].x0, rects[1].x0), std::max(rects[0].y0, rects[1].y0),
                          std::min(rects[0].x1, rects[1].x1), std::min(rects[0].y1, rects[1].y1)};
    int overlap = 0, green = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (both.Contains(x, y, 2.0f))
            {
                ++overlap;
                green += Near(picture.At(x, y), 0, 255, 0, 1) ? 1 : 0;
            }
    std::printf("canvas picture: %d of %d pixels where B overlaps A are B's\n", green, overlap);
    std::printf("canvas picture: %d pixels outside the quads differ from the clear colour\n", stray);
    ok = ok && overlap > 0 && green == overlap;
    std::printf("canvas picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    PictureCapture capture;
    capture.name = "canvas picture";
    const char* path = std::getenv("ZELVA_CANVAS_PICTURE");
    capture.path = path != nullptr ? path : "canvas_picture.png";
    capture.check = &Check;
    capture.prepare = &Prepare;
    return RunPictureCapture(argc, argv, capture);
}
