// The GUI text picture: runs the player's start-up and frame loop in this process over a data
// folder written with "--gui-text-scene" (the camera's GUI layer draws a GUI texture and the
// pixel-correct GUI text "GUI" centred on the screen), asks for a screenshot after frame 3 and
// checks it: the texture's rectangle holds the texture's colour, the text's rectangle is
// centred on the screen's centre pixel and holds both text pixels and clear ones (glyph shapes,
// not a filled box), the text pixels lie around the centre pixel, and every pixel outside the
// two rectangles is the clear colour (within 1 per channel). It then asks the player to quit
// and exits with 0 when the picture is right, 2 when it is not. The path comes from
// ZELVA_GUI_TEXT_PICTURE (default "gui_text_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Tools/FirstPicture/PictureCapture.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

bool Inside(int x, int y, const Rectf& r, float margin)
{
    // Pixel centres.
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    return cx >= r.x - margin && cx <= r.x + r.width + margin && cy >= r.y - margin &&
           cy <= r.y + r.height + margin;
}

int Check(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    GUIText* text = FindFirstObjectOfType<GUIText>();
    GUITexture* texture = FindFirstObjectOfType<GUITexture>();
    if (camera == nullptr || text == nullptr || texture == nullptr)
    {
        std::printf("GUI text picture: no camera, GUI text or GUI texture\n");
        return 2;
    }
    const Rectf cameraRect = camera->GetScreenViewportRect();
    const Rectf textRect = text->GetScreenRect(cameraRect);
    const Rectf textureRect = texture->GetScreenRect(cameraRect);
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int cr = Channel(background.r), cg = Channel(background.g), cb = Channel(background.b);
    auto isClear = [&](const PictureRgb& p)
    { return std::abs(p.r - cr) <= 1 && std::abs(p.g - cg) <= 1 && std::abs(p.b - cb) <= 1; };
    auto isTextureColour = [&](const PictureRgb& p)
    {
        return std::abs(p.r - kSampleGUITextureColor[0]) <= 2 &&
               std::abs(p.g - kSampleGUITextureColor[1]) <= 2 &&
               std::abs(p.b - kSampleGUITextureColor[2]) <= 2;
    };

    int textureRight = 0, textureWrong = 0, lit = 0, clearInText = 0, stray = 0;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const PictureRgb p = picture.At(x, y);
            if (Inside(x, y, textureRect, -1.0f))
                ++(isTextureColour(p) ? textureRight : textureWrong);
            else if (Inside(x, y, textRect, 1.0f))
            {
                if (isClear(p))
                    ++clearInText;
                else
                {
                    ++lit;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
            else if (!Inside(x, y, textureRect, 1.0f) && !isClear(p))
                ++stray;
        }
    const float centreX = std::floor(float(picture.width) * 0.5f),
                centreY = std::floor(float(picture.height) * 0.5f);
    const float rectCentreX = textRect.x + textRect.width * 0.5f,
                rectCentreY = textRect.y + textRect.height * 0.5f;
    std::printf("GUI text picture: texture (%.0f, %.0f)-(%.0f, %.0f): %d pixels of its colour, %d others\n",
                textureRect.x, textureRect.y, textureRect.x + textureRect.width,
                textureRect.y + textureRect.height, textureRight, textureWrong);
    std::printf(
        "GUI text picture: text \"%s\" (%.1f, %.1f)-(%.1f, %.1f), centre (%.1f, %.1f) for the centre pixel "
        "(%.0f, %.0f): %d text pixels in (%d, %d)-(%d, %d), %d clear\n",
        text->m_Text.c_str(), textRect.x, textRect.y, textRect.x + textRect.width,
        textRect.y + textRect.height, rectCentreX, rectCentreY, centreX, centreY, lit, minX, minY, maxX, maxY,
        clearInText);
    std::printf("GUI text picture: %d pixels outside both rectangles differ from the clear colour\n", stray);
    const bool centred = std::fabs(rectCentreX - centreX) <= 0.5f && std::fabs(rectCentreY - centreY) <= 0.5f;
    // The glyphs' ink is not symmetric in its box: its middle lies within a few pixels of the centre.
    const bool inkAround = lit > 0 && std::abs((minX + maxX) / 2 - int(centreX)) <= 4 &&
                           std::abs((minY + maxY) / 2 - int(centreY)) <= 4;
    const bool ok = textureRight > 0 && textureWrong == 0 && lit > 0 && clearInText > 0 && stray == 0 &&
                    centred && inkAround && textRect.width > 0.0f && text->m_Text == "GUI";
    std::printf("GUI text picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    PictureCapture capture;
    capture.name = "GUI text picture";
    const char* path = std::getenv("ZELVA_GUI_TEXT_PICTURE");
    capture.path = path != nullptr ? path : "gui_text_picture.png";
    capture.check = &Check;
    return RunPictureCapture(argc, argv, capture);
}
