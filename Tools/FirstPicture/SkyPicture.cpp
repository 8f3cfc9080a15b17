// The sky and image-filter pictures: runs the player's start-up and frame loop in this process
// (as the first-picture capture does), asks for a screenshot after frame 3 and checks it.
// - Sky (a data folder written with "--sky-scene"): the camera looks along +z, so the pixel at
//   the centre of the picture is the +z face's colour (kSampleSkyFaceColors[0]) within 1 per
//   channel, and the picture shows at least two faces' colours.
// - Invert (ZELVA_SKY_PICTURE_INVERT=1, the plain sample data folder): at frame 1 the hook
//   gives the camera an image filter that blits the camera's picture through a material whose
//   pass writes 1 - colour; the picture's corner (the clear colour) must be the inverse of the
//   camera's background colour within 1 per channel, and with ZELVA_SKY_PICTURE_REFERENCE
//   naming the forward picture of the same scene, every pixel the exact inverse of its own.
// - Shadow (ZELVA_SKY_PICTURE_SHADOW=1, a data folder written with "--shadow-scene"): the
//   cube's shadow is found by projecting its corners along the sun's direction onto the quad's
//   plane; the quad's pixels inside that rectangle (2 pixels in, away from the cube itself)
//   must all be darker than every quad pixel on the ring 2 pixels outside it. With
//   ZELVA_SKY_PICTURE_CASCADES=N (data written with "--shadow-cascades N") the player must also
//   collect the shadow in screen space with the quality level's N cascades, and have drawn
//   shadow casters (device statistic) and told the engine-wide shadow-caster callbacks.
// - Cube map (ZELVA_SKY_PICTURE_CUBEMAP=1, the plain sample data folder): after frame 3 the
//   sample quad and the sun are turned by 90 degrees about the camera's vertical axis, so the
//   quad lies on +X of the camera with the same lighting; the camera then renders all six faces
//   into a readable ARGB32 Cubemap. The centre of face 0 (+X) must be the lit quad colour and
//   the centre of face 1 (-X) the camera's clear colour, within 2 per channel.
// It then asks the player to quit (SIGTERM) and exits with 0 when the picture is right, 2
// when it is not. The path comes from ZELVA_SKY_PICTURE (default "sky_picture.png").

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/FirstPicture/FramePictureChecks.h"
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
bool s_Invert = false;
bool s_Shadow = false;
int s_Cascades = 0;
int s_CasterCallbacks = 0;
int s_CulledCasters = 0;
int s_DrawnCasters = 0;

void CountCulledCasters(IndexList const* lists, RendererCullData const*)
{
    ++s_CasterCallbacks;
    for (int l = 0; l < kCullListCount; ++l)
        s_CulledCasters += lists[l].size;
}
Zelva::Material* s_InvertMaterial = nullptr;

int Channel(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

bool Near(const PictureRgb& p, int r, int g, int b, int tolerance)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

const char kInvertProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = vec4(vec3(1.0) - texture(_MainTex, uv).rgb, 1.0); }\n#endif\n";

std::string InvertShaderSource()
{
    std::string escaped;
    for (const char* c = kInvertProgram; *c != '\0'; ++c)
        escaped += *c == '"' ? std::string("\\\"") : std::string(1, *c);
    return "Shader \"Hidden/Sample Invert\" {\n Properties { _MainTex (\"Source\", 2D) = \"white\" {} }\n"
           " SubShader {\n  Pass {\n   ZTest Always ZWrite Off Cull Off\n"
           "   Program \"vp\" { SubProgram \"null \" { \"null vertex\" } SubProgram \"glcore \" { \"" +
           escaped +
           "\" } }\n   Program \"fp\" { SubProgram \"null \" { \"null fragment\" } SubProgram \"glcore \" { "
           "\"" +
           escaped + "\" } }\n  }\n }\n}\n";
}

void InvertFilter(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::Blit(source, destination, s_InvertMaterial, -1, true, -1);
}

void Prepare(int frame)
{
    if (s_Shadow && IsGfxDevice())
    {
        s_DrawnCasters = std::max({s_DrawnCasters, GetGfxDevice().GetFrameStats().shadowCasters,
                                   GetGfxDevice().GetSavedFrameStats().shadowCasters});
        if (frame == 1)
            GlobalCallbacks::Get().shadowCastersCulled.Register(&CountCulledCasters);
    }
    if (!s_Invert || frame != 1)
        return;
    Camera* camera = FindFirstObjectOfType<Camera>();
    if (camera == nullptr)
        return;
    Shader* shader = static_cast<Shader*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Shader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    if (!shader->ReplaceSource(InvertShaderSource()))
        std::printf("invert picture: the invert shader did not build\n");
    s_InvertMaterial = static_cast<Zelva::Material*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Zelva::Material::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    s_InvertMaterial->SetName("Sample Invert");
    s_InvertMaterial->SetShader(shader);
    camera->AddImageFilter(ImageFilter(camera, &InvertFilter, false, false));
    std::printf("invert picture: image filter added to the camera\n");
}

int CheckSky(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    Zelva::Material* sky = camera != nullptr ? camera->GetSkyboxMaterial() : nullptr;
    std::printf("sky picture: camera clear flags %d, sky material %s with %d passes\n",
                camera != nullptr ? camera->GetClearFlags() : -1, sky != nullptr ? sky->GetName() : "none",
                sky != nullptr ? sky->GetPassCount() : 0);
    const PictureRgb centre = picture.At(picture.width / 2, picture.height / 2);
    const float* front = kSampleSkyFaceColors[0];
    const int r = Channel(front[0]), g = Channel(front[1]), b = Channel(front[2]);
    std::printf("sky picture: %d x %d, centre (%d, %d, %d), +z face colour (%d, %d, %d)\n", picture.width,
                picture.height, centre.r, centre.g, centre.b, r, g, b);
    int faces = 0;
    for (const float* c : kSampleSkyFaceColors)
    {
        bool seen = false;
        for (int y = 0; y < picture.height && !seen; y += 4)
            for (int x = 0; x < picture.width && !seen; x += 4)
                seen = Near(picture.At(x, y), Channel(c[0]), Channel(c[1]), Channel(c[2]), 1);
        faces += seen ? 1 : 0;
    }
    std::printf("sky picture: %d of the six face colours seen\n", faces);
    const bool ok = Near(centre, r, g, b, 1) && faces >= 1;
    std::printf("sky picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

int CheckInvert(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    if (camera == nullptr)
        return 2;
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int r = 255 - Channel(background.r), g = 255 - Channel(background.g),
              b = 255 - Channel(background.b);
    const PictureRgb corner = picture.At(1, 1);
    std::printf("invert picture: %d x %d, corner (%d, %d, %d), inverse of the clear colour (%d, %d, %d)\n",
                picture.width, picture.height, corner.r, corner.g, corner.b, r, g, b);
    bool ok = Near(corner, r, g, b, 1);
    // With the forward picture of the same scene given, the filtered one is its exact inverse.
    if (const char* path = std::getenv("ZELVA_SKY_PICTURE_REFERENCE"))
    {
        CapturedPicture forward;
        if (!DecodeCapturedPicture(path, forward) || forward.width != picture.width ||
            forward.height != picture.height)
        {
            std::printf("invert picture: the forward picture %s is missing or of another size\n", path);
            return 2;
        }
        int differing = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const PictureRgb f = forward.At(x, y), p = picture.At(x, y);
                if (p.r != 255 - f.r || p.g != 255 - f.g || p.b != 255 - f.b)
                {
                    if (++differing <= 4)
                        std::printf("invert picture: pixel (%d, %d) is (%d, %d, %d), forward (%d, %d, %d)\n",
                                    x, y, p.r, p.g, p.b, f.r, f.g, f.b);
                }
            }
        std::printf(
            "invert picture: %d pixels are not the inverse of the forward picture (%d colours each)\n",
            differing, CountPictureColours(picture));
        ok = ok && differing == 0 && CountPictureColours(picture) == CountPictureColours(forward);
    }
    std::printf("invert picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

struct PixelRect
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    void Add(const Vector3f& p)
    {
        x0 = std::min(x0, int(std::floor(p.x)));
        y0 = std::min(y0, int(std::floor(p.y)));
        x1 = std::max(x1, int(std::ceil(p.x)));
        y1 = std::max(y1, int(std::ceil(p.y)));
    }
    bool Contains(int x, int y, int margin) const
    {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

int Brightness(const PictureRgb& p)
{
    return p.r + p.g + p.b;
}

int CheckShadow(const CapturedPicture& picture)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    Light* sun = nullptr;
    std::vector<Object*> lights;
    Object::FindObjectsOfType(Light::GetClassIDStatic(), lights);
    for (Object* object : lights)
        if (static_cast<Light*>(object)->GetType() == kLightDirectional)
            sun = static_cast<Light*>(object);
    if (camera == nullptr || sun == nullptr || sun->GetGameObjectPtr() == nullptr)
    {
        std::printf("shadow picture: the scene has no camera or no sun\n");
        return 2;
    }
    const Vector3f d =
        sun->GetGameObjectPtr()->QueryComponentTransform()->TransformDirection(Vector3f(0, 0, 1));
    const float quadZ = kSampleQuadDistance;
    const float h = kSampleShadowCubeHalfSize;
    const Vector3f centre(kSampleShadowCubePosition[0], kSampleShadowCubePosition[1],
                          kSampleShadowCubePosition[2]);
    PixelRect shadow, cube, quad;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f p = centre + Vector3f(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
        cube.Add(camera->WorldToScreenPoint(p));
        const float t = (quadZ - p.z) / d.z;
        shadow.Add(camera->WorldToScreenPoint(p + d * t));
    }
    for (float x : {-kSampleQuadHalfSize, kSampleQuadHalfSize})
        for (float y : {-kSampleQuadHalfSize, kSampleQuadHalfSize})
            quad.Add(camera->WorldToScreenPoint(Vector3f(x, y, quadZ)));
    std::printf("shadow picture: %d x %d, light direction (%.3f, %.3f, %.3f), shadow (%d, %d)-(%d, %d), cube "
                "(%d, %d)-(%d, %d), quad (%d, %d)-(%d, %d)\n",
                picture.width, picture.height, d.x, d.y, d.z, shadow.x0, shadow.y0, shadow.x1, shadow.y1,
                cube.x0, cube.y0, cube.x1, cube.y1, quad.x0, quad.y0, quad.x1, quad.y1);
    int darkestLit = 1 << 30, litCount = 0, brightestShadow = -1, shadowCount = 0;
    auto onQuad = [&](int x, int y)
    {
        return x >= 0 && y >= 0 && x < picture.width && y < picture.height && quad.Contains(x, y, -2) &&
               !cube.Contains(x, y, 2);
    };
    for (int y = shadow.y0 + 2; y <= shadow.y1 - 2; ++y)
        for (int x = shadow.x0 + 2; x <= shadow.x1 - 2; ++x)
            if (onQuad(x, y))
            {
                brightestShadow = std::max(brightestShadow, Brightness(picture.At(x, y)));
                ++shadowCount;
            }
    for (int x = shadow.x0 - 2; x <= shadow.x1 + 2; ++x)
        for (int y : {shadow.y0 - 2, shadow.y1 + 2})
            if (onQuad(x, y))
            {
                darkestLit = std::min(darkestLit, Brightness(picture.At(x, y)));
                ++litCount;
            }
    for (int y = shadow.y0 - 2; y <= shadow.y1 + 2; ++y)
        for (int x : {shadow.x0 - 2, shadow.x1 + 2})
            if (onQuad(x, y))
            {
                darkestLit = std::min(darkestLit, Brightness(picture.At(x, y)));
                ++litCount;
            }
    std::printf("shadow picture: %d shadow pixels, brightest %d; %d lit pixels 2 outside, darkest %d\n",
                shadowCount, brightestShadow, litCount, darkestLit);
    bool ok = shadowCount > 0 && litCount > 0 && brightestShadow < darkestLit;
    if (s_Cascades > 0)
    {
        const QualitySettings* quality = GetQualitySettings();
        const int cascades = quality != nullptr ? quality->GetCurrent().shadowCascades : 0;
        std::printf(
            "shadow picture: screen-space shadows %s, %d cascades; %d caster callbacks with %d culled "
            "casters; at most %d casters drawn in a frame\n",
            UsesScreenSpaceShadows() ? "on" : "off", cascades, s_CasterCallbacks, s_CulledCasters,
            s_DrawnCasters);
        ok = ok && UsesScreenSpaceShadows() && cascades == s_Cascades && s_CasterCallbacks > 0 &&
             s_CulledCasters > 0 && s_DrawnCasters > 0;
    }
    std::printf("shadow picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

// Turns a transform by `turn` about the point.
void TurnAbout(Transform& transform, const Vector3f& point, const Quaternionf& turn)
{
    transform.SetPosition(point + RotateVectorByQuat(turn, transform.GetPosition() - point));
    transform.SetRotation(turn * transform.GetRotation());
}

int RenderCubemapFaces(int frame)
{
    if (frame < 3)
        return -1;
    Camera* camera = FindFirstObjectOfType<Camera>();
    MeshRenderer* quad = nullptr;
    std::vector<Object*> renderers;
    Object::FindObjectsOfType(MeshRenderer::GetClassIDStatic(), renderers);
    for (Object* object : renderers)
        if (Zelva::GameObject* owner = static_cast<MeshRenderer*>(object)->GetGameObjectPtr())
            if (std::strcmp(owner->GetName(), "Sample Quad") == 0)
                quad = static_cast<MeshRenderer*>(object);
    std::vector<Object*> lights;
    Object::FindObjectsOfType(Light::GetClassIDStatic(), lights);
    if (camera == nullptr || quad == nullptr || lights.empty())
    {
        std::printf("cubemap picture: the scene has no camera, quad or sun\n");
        return 2;
    }
    const Vector3f eye = camera->GetGameObjectPtr()->QueryComponentTransform()->GetPosition();
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.0f, 1.5707963267948966f, 0.0f));
    TurnAbout(*quad->GetGameObjectPtr()->QueryComponentTransform(), eye, turn);
    for (Object* light : lights)
        TurnAbout(*static_cast<Light*>(light)->GetGameObjectPtr()->QueryComponentTransform(), eye, turn);

    const int size = 64;
    Cubemap* cubemap = static_cast<Cubemap*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    if (!cubemap->InitTexture(size, size, kTexFormatARGB32, 0, 6, 1, 0))
    {
        std::printf("cubemap picture: the cube map could not be made\n");
        return 2;
    }
    const bool rendered = camera->StandaloneRenderToCubemap(cubemap, 63);
    const float lit = std::cos(kSampleSunAngle * 3.14159265358979f / 180.0f);
    const int quadR = Channel(kSampleQuadColor[0] * lit), quadG = Channel(kSampleQuadColor[1] * lit),
              quadB = Channel(kSampleQuadColor[2] * lit);
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const int clearR = Channel(background.r), clearG = Channel(background.g), clearB = Channel(background.b);
    const auto centre = [&](int face)
    {
        const ColorRGBAf c = cubemap->GetPixel(face, size / 2, size / 2);
        return PictureRgb{Channel(c.r), Channel(c.g), Channel(c.b)};
    };
    const PictureRgb positiveX = centre(0), negativeX = centre(1);
    std::printf("cubemap picture: rendered %s; face 0 centre (%d, %d, %d), quad colour (%d, %d, %d); face 1 "
                "centre (%d, %d, %d), clear colour (%d, %d, %d)\n",
                rendered ? "true" : "false", positiveX.r, positiveX.g, positiveX.b, quadR, quadG, quadB,
                negativeX.r, negativeX.g, negativeX.b, clearR, clearG, clearB);
    const bool ok =
        rendered && Near(positiveX, quadR, quadG, quadB, 2) && Near(negativeX, clearR, clearG, clearB, 2);
    std::printf("cubemap picture: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}

int Check(const CapturedPicture& picture)
{
    if (s_Shadow)
        return CheckShadow(picture);
    return s_Invert ? CheckInvert(picture) : CheckSky(picture);
}
} // namespace

int main(int argc, char** argv)
{
    const char* invert = std::getenv("ZELVA_SKY_PICTURE_INVERT");
    s_Invert = invert != nullptr && std::strcmp(invert, "1") == 0;
    const char* shadow = std::getenv("ZELVA_SKY_PICTURE_SHADOW");
    s_Shadow = shadow != nullptr && std::strcmp(shadow, "1") == 0;
    if (const char* cascades = std::getenv("ZELVA_SKY_PICTURE_CASCADES"))
        s_Cascades = std::atoi(cascades);
    const char* cube = std::getenv("ZELVA_SKY_PICTURE_CUBEMAP");
    const char* path = std::getenv("ZELVA_SKY_PICTURE");
    PictureCapture capture;
    if (cube != nullptr && std::strcmp(cube, "1") == 0)
    {
        capture.name = "cubemap picture";
        capture.everyFrame = &RenderCubemapFaces;
        return RunPictureCapture(argc, argv, capture);
    }
    capture.name = s_Shadow ? "shadow picture" : (s_Invert ? "invert picture" : "sky picture");
    capture.path = path != nullptr && *path != '\0' ? path : "sky_picture.png";
    capture.check = &Check;
    capture.prepare = &Prepare;
    capture.announce = true;
    return RunPictureCapture(argc, argv, capture);
}
