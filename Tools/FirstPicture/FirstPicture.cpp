// The first-picture capture: runs the player's start-up and frame loop in this process with
// the arguments it is given (PlayerWinMain, as zelva_runner's main does) and adds one frame
// hook. After frame 3 the hook asks for a screenshot as the script call
// Application.CaptureScreenshot does; once the frame loop has captured it and the store
// thread has written the PNG, the hook decodes the file and checks the sample's lit quad:
// inside the quad's screen rectangle (from the camera's WorldToScreenPoint, 2 pixels in from
// its edges) every pixel is the lit colour within 1 per channel; 2 pixels outside it every
// pixel is exactly the clear colour. The lit colour is the quad's colour times the sun's
// colour and intensity times the cosine of its angle, each colour taken into linear space
// first when the player renders in linear space (which writes the linear values as they are). It then asks the player to quit (SIGTERM, as the end of a
// session does) and exits with 0 when the picture is right, 2 when it is not.
//
// The picture's path comes from ZELVA_FIRST_PICTURE (default "first_picture.png" in the
// current folder).
//
// With ZELVA_SPLASH_PICTURE set instead, the hook draws the start-up splash as it stands
// 2.5 seconds after it began (the data folder's built-in splash shaders and text texture),
// reads the screen back before presenting it and writes it as a PNG to that path; the picture
// must show the logo (many pixels of other colours than the splash's background in the
// logo's square above the centre) and the white logo text below the centre.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/GfxDevice/TextureFormat.h"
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
const int kCaptureAfterFrame = 3;

std::string s_Path;

using Rgb = PictureRgb;
using DecodedPicture = CapturedPicture;

int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Checks the picture against the scene; prints what it found and returns 0 or 2.
int CheckPicture(const DecodedPicture& picture)
{
    Camera* camera = FindObjectOfTypeNamed<Camera>("Sample Camera");
    MeshRenderer* quad = FindObjectOfTypeNamed<MeshRenderer>("Sample Quad");
    if (camera == nullptr || quad == nullptr)
    {
        std::printf("first picture: the scene has no camera or no quad\n");
        return 2;
    }
    AABB bounds;
    quad->GetWorldAABB(bounds);
    const Vector3f low = bounds.GetMin();
    const Vector3f high = bounds.GetMax();
    const Vector3f a = camera->WorldToScreenPoint(Vector3f(low.x, low.y, low.z));
    const Vector3f b = camera->WorldToScreenPoint(Vector3f(high.x, high.y, low.z));
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x)));
    const int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x)));
    const int y0 = static_cast<int>(std::floor(std::min(a.y, b.y)));
    const int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y)));
    const float lit = std::cos(kSampleSunAngle * 3.14159265358979f / 180.0f);
    const bool linear = GetActiveColorSpace() == 1;
    auto space = [linear](float value) { return linear ? GammaToLinearSpace(value) : value; };
    ColorRGBAf sun(1.0f, 1.0f, 1.0f, 1.0f);
    if (const Light* light = FindObjectOfTypeNamed<Light>("Sample Sun"))
        sun = light->GetColor() * light->GetIntensity();
    const Rgb expected{Channel(space(kSampleQuadColor[0]) * space(sun.r) * lit),
                       Channel(space(kSampleQuadColor[1]) * space(sun.g) * lit),
                       Channel(space(kSampleQuadColor[2]) * space(sun.b) * lit)};
    const ColorRGBAf& gammaBackground = camera->GetBackgroundColor();
    const ColorRGBAf background(space(gammaBackground.r), space(gammaBackground.g), space(gammaBackground.b),
                                gammaBackground.a);
    std::printf("first picture: colour space %s\n", linear ? "linear" : "gamma");
    const Rgb clear = picture.At(0, 0);
    std::printf("first picture: camera rendering path %d\n", camera->CalculateRenderingPath());
    std::printf("first picture: %d x %d, quad on screen (%d, %d)-(%d, %d), lit colour (%d, %d, %d) "
                "expected (%d, %d, %d), clear colour (%d, %d, %d)\n",
                picture.width, picture.height, x0, y0, x1, y1, picture.At((x0 + x1) / 2, (y0 + y1) / 2).r,
                picture.At((x0 + x1) / 2, (y0 + y1) / 2).g, picture.At((x0 + x1) / 2, (y0 + y1) / 2).b,
                expected.r, expected.g, expected.b, clear.r, clear.g, clear.b);
    if (x0 < 3 || y0 < 3 || x1 > picture.width - 4 || y1 > picture.height - 4 || x1 - x0 < 8 || y1 - y0 < 8)
    {
        std::printf("first picture: the quad does not lie well inside the picture\n");
        return 2;
    }
    int wrong = 0;
    auto near = [](const Rgb& p, const Rgb& q, int tolerance)
    {
        return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
               std::abs(p.b - q.b) <= tolerance;
    };
    auto report = [&wrong](const char* what, int x, int y, const Rgb& p)
    {
        if (++wrong <= 8)
            std::printf("first picture: %s pixel (%d, %d) is (%d, %d, %d)\n", what, x, y, p.r, p.g, p.b);
    };
    if (!near(clear, Rgb{Channel(background.r), Channel(background.g), Channel(background.b)}, 1))
        report("clear", 0, 0, clear);
    for (int y = y0 + 2; y <= y1 - 2; ++y)
        for (int x = x0 + 2; x <= x1 - 2; ++x)
            if (!near(picture.At(x, y), expected, 1))
                report("quad", x, y, picture.At(x, y));
    // The ring 2 pixels outside the rectangle.
    for (int x = x0 - 2; x <= x1 + 2; ++x)
        for (int y : {y0 - 2, y1 + 2})
            if (!near(picture.At(x, y), clear, 0))
                report("outside", x, y, picture.At(x, y));
    for (int y = y0 - 2; y <= y1 + 2; ++y)
        for (int x : {x0 - 2, x1 + 2})
            if (!near(picture.At(x, y), clear, 0))
                report("outside", x, y, picture.At(x, y));
    std::printf("first picture: %s (%d wrong pixels)\n", wrong == 0 ? "ok" : "WRONG", wrong);
    return wrong == 0 ? 0 : 2;
}

// Draws the splash at 2.5 s, reads it back, writes it and checks the logo and the text.
int CaptureSplash()
{
    GfxDevice& device = GetGfxDevice();
    const int width = GetScreenManager().GetWidth(), height = GetScreenManager().GetHeight();
    const char* time = std::getenv("ZELVA_SPLASH_TIME");
    DrawSplashFrameAt(FindSplashResources(), time != nullptr ? float(std::atof(time)) : 2.5f, false);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    const bool read = device.ReadbackImage(image, 0, 0, width, height, 0, 0);
    device.PresentFrame(nullptr);
    if (!read || !SaveImageToPNGFile(image, s_Path.c_str()))
    {
        std::printf("splash picture: the screen could not be read back or written\n");
        return 2;
    }
    const int a = GetSplashTargetSize(width, height);
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; };
    int logo = 0, text = 0;
    for (int y = height / 2; y < height / 2 + a / 2; ++y)
        for (int x = width / 2 - a / 2; x < width / 2 + a / 2; ++x)
        {
            const uint8_t* p = at(x, y);
            logo += std::abs(p[0] - 34) + std::abs(p[1] - 44) + std::abs(p[2] - 55) > 30;
        }
    for (int y = height / 2 - a / 3 - 10; y < height / 2 - a / 3 + 10; ++y)
        for (int x = width / 2 - a / 2; x < width / 2 + a / 2; ++x)
        {
            const uint8_t* p = at(x, y);
            text += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    std::printf("splash picture: %d x %d written to %s; %d logo pixels, %d white text pixels\n", width,
                height, s_Path.c_str(), logo, text);
    return logo > a * a / 40 && text > 50 ? 0 : 2;
}

// The splash is drawn and checked after frame 3, without a screenshot.
int SplashFrame(int frame)
{
    return frame > kCaptureAfterFrame ? CaptureSplash() : -1;
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = std::getenv("ZELVA_FIRST_PICTURE");
    s_Path = path != nullptr && *path != '\0' ? path : "first_picture.png";
    PictureCapture capture;
    capture.name = "first picture";
    capture.check = &CheckPicture;
    capture.announce = true;
    const char* splash = std::getenv("ZELVA_SPLASH_PICTURE");
    if (splash != nullptr && *splash != '\0')
    {
        capture.everyFrame = &SplashFrame;
        s_Path = splash;
    }
    capture.path = s_Path;
    return RunPictureCapture(argc, argv, capture);
}
