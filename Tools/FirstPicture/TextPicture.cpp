// The text picture: runs the player's start-up and frame loop in this process over a data
// folder written with "--text-scene" (its script sets the TextMesh's text to "Hello"), asks for
// a screenshot after frame 3 and checks it: each letter's quad, projected through the camera,
// holds text pixels and, but for a bar-shaped letter, clear ones (the glyph's shape, not a filled quad), and
// every pixel more than 2 pixels away from all the letters' quads is the clear colour (within 1 per channel).
// It then asks the player to quit and exits with 0 when the picture is right, 2 when it is not. The path
// comes from ZELVA_TEXT_PICTURE (default "text_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Text/TextMesh.h"
#include "Tools/FirstPicture/PictureCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct ScreenRect
{
    float x0, y0, x1, y1;
};

int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

int Check(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    TextMesh* text = FindFirstObjectOfType<TextMesh>();
    if (camera == nullptr || text == nullptr || text->GetMesh() == nullptr)
    {
        std::printf("text picture: no camera or text mesh\n");
        return 2;
    }
    const std::string& string = text->GetText();
    Mesh& mesh = *text->GetMesh();
    Transform* transform = text->GetGameObject().QueryComponentTransform();
    StrideIterator<Vector3f> vertices = mesh.GetVertexBegin();
    if (mesh.GetVertexCount() < 4 * string.size())
    {
        std::printf("text picture: %u vertices for \"%s\"\n", mesh.GetVertexCount(), string.c_str());
        return 2;
    }
    std::vector<ScreenRect> letters;
    for (size_t i = 0; i < string.size(); ++i)
    {
        ScreenRect r{1e9f, 1e9f, -1e9f, -1e9f};
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f p = camera->WorldToScreenPoint(transform->TransformPoint(vertices[4 * i + k]));
            r.x0 = std::min(r.x0, p.x);
            r.y0 = std::min(r.y0, p.y);
            r.x1 = std::max(r.x1, p.x);
            r.y1 = std::max(r.y1, p.y);
        }
        letters.push_back(r);
    }
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int cr = Channel(background.r), cg = Channel(background.g), cb = Channel(background.b);
    auto isClear = [&](const PictureRgb& p)
    { return std::abs(p.r - cr) <= 1 && std::abs(p.g - cg) <= 1 && std::abs(p.b - cb) <= 1; };
    bool ok = true;
    for (size_t i = 0; i < letters.size(); ++i)
    {
        const ScreenRect& r = letters[i];
        int lit = 0, clear = 0;
        for (int y = std::max(0, int(std::floor(r.y0))); y < std::min(picture.height, int(std::ceil(r.y1)));
             ++y)
            for (int x = std::max(0, int(std::floor(r.x0)));
                 x < std::min(picture.width, int(std::ceil(r.x1))); ++x)
                ++(isClear(picture.At(x, y)) ? clear : lit);
        std::printf("text picture: '%c' at (%.0f, %.0f)-(%.0f, %.0f): %d text pixels, %d clear\n", string[i],
                    r.x0, r.y0, r.x1, r.y1, lit, clear);
        // A glyph drawn from the font texture covers part of its quad, not all of it, except
        // a plain bar such as the regular face's 'l', whose quad is its outline.
        const bool bar = string[i] == 'l' || string[i] == 'I';
        ok = ok && lit > 0 && (bar || clear > 0);
    }
    int stray = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            bool near = false;
            for (const ScreenRect& r : letters)
                near = near || (x >= r.x0 - 2 && x <= r.x1 + 2 && y >= r.y0 - 2 && y <= r.y1 + 2);
            if (!near && !isClear(picture.At(x, y)))
                ++stray;
        }
    std::printf("text picture: %d pixels outside the letters differ from the clear colour\n", stray);
    ok = ok && stray == 0 && string == "Hello";
    std::printf("text picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    PictureCapture capture;
    capture.name = "text picture";
    const char* path = std::getenv("ZELVA_TEXT_PICTURE");
    capture.path = path != nullptr ? path : "text_picture.png";
    capture.check = &Check;
    return RunPictureCapture(argc, argv, capture);
}
