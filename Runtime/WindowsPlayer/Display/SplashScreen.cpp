/*
 * Draws the animated start-up logo as a function of elapsed time, so the same time gives the same
 * shapes and colours. DrawSplashFrame reads the timer; DrawSplashFrameAt opens the device frame,
 * clears it and from 0.5 seconds on calls DrawSplashLogo. That shapes the triangles, renders and
 * blurs their shadows in pooled buffers, lights the logo into a square offscreen target and
 * composes it with the text on the target that was active before. The logo table and the materials
 * are kept for later frames, while the render targets are borrowed and returned within one frame.
 */
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using Zelva::Material;

namespace
{
// Stays 0 until StartSplashTimer runs, so before that the splash is timed from the zero of
// GetTimeSinceStartup.
double gSplashStartTime = 0.0;
// The logo's fade ends at 4.3 seconds, so the last 0.2 seconds show the plain background.
constexpr double kSplashDuration = 4.5;

// Red, green and blue from 0 to 255. GetSplashTriangleColors picks a row with
// RandomRange(generator, 0, 6), so the row count has to match that bound.
const int kSplashPalette[6][3] = {{0, 204, 204},  {255, 246, 0},  {255, 0, 102},
                                  {25, 227, 177}, {255, 127, 51}, {184, 60, 130}};
} // namespace

void StartSplashTimer()
{
    gSplashStartTime = GetTimeSinceStartup();
}

bool IsSplashFinished()
{
    return GetTimeSinceStartup() >= gSplashStartTime + kSplashDuration;
}

// Both the frame and the logo's offscreen target are cleared to this colour, so the square logo
// image shows no border against the screen around it.
ColorRGBAf GetSplashClearColor()
{
    return ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f);
}

// ---- The logo's data: 34 key frames of 252 vectors and the 28 triangles' corner indices.
// The first 84 vectors are the triangles' corners (three each); the next 84 are the corners'
// rest places and the last 84 the triangles' flight offsets, interpolated with the corners so
// that the table keeps one layout for every frame. The logo at rest is a low-polygon shell: a
// hexagon of 24 lattice triangles with a head and two feet, its corners rippled in depth. Over
// the first 29 key frames the triangles fly in from scattered, spun places and settle.
namespace
{
// The second index of frames runs over three blocks of 28 x 3 = 84 vectors, and triangles points
// into the first block. Another triangle count would also move the block starts 84 and 168 used in
// BuildSplashLogoTables.
struct SplashLogoTables
{
    Vector3f frames[kSplashKeyFrameCount][kSplashVectorCount];
    int triangles[kSplashTriangleCount][3];
};

// A deterministic generator of the flight offsets (the same table on every run).
uint32_t NextSplashLcg(uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat after short
    // periods, so the shift drops eight of them before callers take a remainder.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

SplashLogoTables* BuildSplashLogoTables()
{
    SplashLogoTables* tables = new SplashLogoTables();
    const float side = 75.0f;
    const Vector3f e1(side, 0.0f, 0.0f);
    const Vector3f e2(side * 0.5f, side * 0.8660254f, 0.0f);
    // Centred where the logo camera looks (it subtracts (-25, -80) from the logo's place).
    const Vector3f centre(25.0f, 80.0f, 0.0f);
    // Has to end up with kSplashTriangleCount entries, 24 from the hexagon and four for head and
    // feet, because the later loop indexes it by triangle number.
    std::vector<std::array<Vector3f, 3>> rest;
    auto inHexagon = [](int a, int b)
    { return std::abs(a) <= 2 && std::abs(b) <= 2 && std::abs(a + b) <= 2; };
    auto lattice = [&](int a, int b) { return centre + e1 * float(a) + e2 * float(b); };
    for (int b = -2; b <= 2; ++b)
        for (int a = -2; a <= 2; ++a)
        {
            // Each lattice cell is a rhombus split in two, and a half is kept when its three
            // corners lie in the hexagon. At (1, 0) the first half has corners (1, 0), (2, 0) and
            // (1, 1) and is kept; at (2, 0) it would need (3, 0), which lies outside.
            if (inHexagon(a, b) && inHexagon(a + 1, b) && inHexagon(a, b + 1))
                rest.push_back({lattice(a, b), lattice(a + 1, b), lattice(a, b + 1)});
            if (inHexagon(a + 1, b) && inHexagon(a + 1, b + 1) && inHexagon(a, b + 1))
                rest.push_back({lattice(a + 1, b), lattice(a + 1, b + 1), lattice(a, b + 1)});
        }
    // Head (two triangles on the top edge) and two feet at the lower corners.
    const Vector3f top0 = lattice(0, 2), top1 = lattice(-2, 2);
    const Vector3f headTip = (top0 + top1) * 0.5f + Vector3f(0.0f, side * 0.9f, 0.0f);
    rest.push_back({top1, top0, headTip});
    rest.push_back({top0, lattice(1, 1), headTip + Vector3f(side * 0.6f, -side * 0.2f, 0.0f)});
    rest.push_back({lattice(-2, 0), lattice(-1, -1), lattice(-2, 0) + Vector3f(-side * 0.3f, -side, 0.0f)});
    rest.push_back({lattice(1, -2), lattice(2, -2), lattice(2, -2) + Vector3f(side * 0.3f, -side, 0.0f)});
    // The depth ripple of the corners: the shell's low-polygon relief.
    for (auto& triangle : rest)
        for (Vector3f& corner : triangle)
        {
            // Depth depends on x and y alone, so triangles that share a corner give it the same z
            // and the resting shell has no cracks. The offset stays within 18 + 10 = 28 units
            // either way.
            const float x = corner.x - centre.x, y = corner.y - centre.y;
            corner.z = 18.0f * std::sin(0.031f * x + 0.017f * y) - 10.0f * std::cos(0.023f * y);
        }

    uint32_t state = 20170611u;
    for (int t = 0; t < kSplashTriangleCount; ++t)
    {
        const Vector3f mid = (rest[t][0] + rest[t][1] + rest[t][2]) * (1.0f / 3.0f);
        // The numbers are drawn in a fixed order per triangle: angle, reach, depth, spin. Adding
        // or moving a draw changes the flights that follow. The angle covers a full turn in
        // radians, the reach is 260 to 459 units and the depth 150 to 299.
        const float angle = float(NextSplashLcg(state) % 6283u) * 0.001f;
        const float reach = 260.0f + float(NextSplashLcg(state) % 200u);
        const Vector3f flight(std::cos(angle) * reach, std::sin(angle) * reach,
                              150.0f + float(NextSplashLcg(state) % 150u));
        const float spin = 2.0f + float(NextSplashLcg(state) % 1000u) * 0.003f;
        for (int c = 0; c < 3; ++c)
            tables->triangles[t][c] = t * 3 + c;
        for (int k = 0; k < kSplashKeyFrameCount; ++k)
        {
            // Progress reaches 1 at key frame 29, and frames 29 to 33 hold the logo at rest. The
            // cube makes the pieces start fast and settle slowly: away is 1 at frame 0, about 0.11
            // at frame 15 and 0 at frame 29.
            const float progress = std::min(1.0f, float(k) / 29.0f);
            const float away = (1.0f - progress) * (1.0f - progress) * (1.0f - progress);
            const float turn = spin * away;
            const float cs = std::cos(turn), sn = std::sin(turn);
            for (int c = 0; c < 3; ++c)
            {
                // The corner is turned about its triangle's centre in the x-y plane, then carried
                // along the flight offset. With away at 0 both vanish and the rest corner comes
                // back.
                const Vector3f local = rest[t][c] - mid;
                const Vector3f turned(local.x * cs - local.y * sn, local.x * sn + local.y * cs, local.z);
                tables->frames[k][t * 3 + c] = mid + turned + flight * away;
                tables->frames[k][84 + t * 3 + c] = rest[t][c];
                tables->frames[k][168 + t * 3 + c] = flight * away;
            }
        }
    }
    return tables;
}

const SplashLogoTables& GetSplashLogoTables()
{
    // Built by the first caller and kept until the process ends; the language initializes a
    // function-local static once, even with several threads.
    static const SplashLogoTables* tables = BuildSplashLogoTables();
    return *tables;
}

// The splash's materials, made on first use and kept for the rest of the process.
struct SplashMaterials
{
    Material* receiver = nullptr;
    Material* caster = nullptr;
    Material* blur = nullptr;
    Material* copy = nullptr;
    Material* screenTexture = nullptr;
    // Tells whether weak has been determined; until then weak holds just its default.
    bool made = false;
    bool weak = false;
};
SplashMaterials gSplashMaterials;
// Hidden, not saved and not unloaded with the scene's assets.
constexpr int kSplashMaterialHideFlags = 61;

Material* MakeSplashMaterial(Shader* shader)
{
    return shader != nullptr ? Material::CreateMaterial(shader, kSplashMaterialHideFlags) : nullptr;
}

bool PrepareSplashMaterials(const SplashResources& resources)
{
    // Each is made once its shader is there (a missing shader is looked for again next frame).
    SplashMaterials& m = gSplashMaterials;
    if (!m.made)
    {
        // Decided once, because the receiver material chosen by it is kept. DrawSplashLogo derives
        // its group and blur level counts from the same flag, so they agree with the receiver's
        // shader.
        m.weak = IsWeakSplashDevice(GetGraphicsCaps());
        m.made = true;
    }
    if (m.receiver == nullptr)
        m.receiver = MakeSplashMaterial(m.weak ? resources.receiverSimple : resources.receiver);
    if (m.caster == nullptr)
        m.caster = MakeSplashMaterial(resources.caster);
    if (m.blur == nullptr)
        m.blur = MakeSplashMaterial(resources.blur);
    if (m.copy == nullptr)
        m.copy = MakeSplashMaterial(resources.copy);
    if (m.screenTexture == nullptr)
        m.screenTexture = MakeSplashMaterial(resources.screenTexture);
    // screenTexture is not required: without it ComposeSplashLogo still copies the opaque logo,
    // but draws neither the text nor the fade.
    return m.receiver != nullptr && m.caster != nullptr && m.blur != nullptr && m.copy != nullptr;
}

struct SplashTriangle
{
    Vector3f corners[3];
    float key;
    int plane;
};

// Callers set the material's properties first, then hand the returned channels to the draw that
// follows.
const ChannelAssigns* ApplySplashPass(Material& material)
{
    ShaderLab::ShaderPassContext context;
    return material.SetPassSlow(0, context, ShaderKeywordSet(), 0, true);
}

// The quad of a screen-space texture draw in pixels: the corner (x, y) with a signed width and
// height; v runs from 1 at y to 0 at y + height, so a negative height draws the texture upright
// downwards from y.
void DrawSplashScreenQuad(GfxDevice& device, const ChannelAssigns* channels, float x, float y, float width,
                          float height, const ColorRGBAf& color)
{
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // The colour is set once for all four vertices, while each texture coordinate has to come
    // before the vertex it belongs to.
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateTexCoordAll(0.0f, 1.0f, 0.0f);
    device.ImmediateVertex(x, y, 0.1f);
    device.ImmediateTexCoordAll(1.0f, 1.0f, 0.0f);
    device.ImmediateVertex(x + width, y, 0.1f);
    device.ImmediateTexCoordAll(1.0f, 0.0f, 0.0f);
    device.ImmediateVertex(x + width, y + height, 0.1f);
    device.ImmediateTexCoordAll(0.0f, 0.0f, 0.0f);
    device.ImmediateVertex(x, y + height, 0.1f);
    device.ImmediateEnd();
}

// One pass of the blur material from `source` into `destination` (a full-target quad).
void SplashBlurPass(GfxDevice& device, Material& blur, RenderTexture* source, RenderTexture* destination)
{
    RenderTexture::SetActive(destination);
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    static const ShaderLab::FastPropertyName kBlurStep("zelva_SplashBlurStep");
    blur.SetTexture(kMainTex, source);
    // One texel of the source as a step in texture coordinates: a 256-pixel source gives 1/256,
    // even when the destination is 64 pixels wide. Source and destination must differ, as the pass
    // reads one while it writes the other.
    blur.SetColor(kBlurStep,
                  ColorRGBAf(1.0f / float(source->GetWidth()), 1.0f / float(source->GetHeight()), 0, 0));
    const ChannelAssigns* channels = ApplySplashPass(blur);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawUnitQuad(device, channels, false, 1.0f, 1.0f);
}

Matrix4x4f SplashTRS(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
    return m;
}
} // namespace

// Nine is the number of shadow maps the full path binds: three groups at three blur levels. A weak
// device gets one group at two levels.
bool IsWeakSplashDevice(const GraphicsCaps& caps)
{
    return caps.shaderCaps < 30 || caps.maxTexUnits < 9;
}

// Interpolates linearly between two neighbouring key frames. A negative u is not clamped and would
// extrapolate backwards from frames 0 and 1; DrawSplashFrameAt avoids this by drawing the logo
// from t = 0.5, where u is 0.
void GetSplashLogoVectors(float u, Vector3f out[kSplashVectorCount])
{
    int first, second;
    float weight;
    GetSplashKeyFrames(u, first, second, weight);
    const SplashLogoTables& tables = GetSplashLogoTables();
    // Past the last key frame both frames are the last one; its weight grows without bound
    // there, so the frame is taken as it is rather than as (1 - f) a + f a.
    if (first == second)
        weight = 0.0f;
    for (int i = 0; i < kSplashVectorCount; ++i)
        out[i] = tables.frames[first][i] * (1.0f - weight) + tables.frames[second][i] * weight;
}

void GetSplashTriangleCorners(const Vector3f vectors[kSplashVectorCount], int triangle, Vector3f corners[3])
{
    const SplashLogoTables& tables = GetSplashLogoTables();
    for (int c = 0; c < 3; ++c)
        corners[c] = vectors[tables.triangles[triangle][c]];
}

// Ranks a triangle mostly by size and a little by its lowest corner; the rank sets the draw order
// and which planes get shadows. The area comes from the side lengths by Heron's formula. A
// triangle at z = 0 with three sides of 75 has area 2435.7, whose root is 49.35, so its key is
// about 39.5.
float GetSplashTriangleKey(const Vector3f corners[3])
{
    const float p = Magnitude(corners[1] - corners[0]);
    const float q = Magnitude(corners[2] - corners[1]);
    const float r = Magnitude(corners[0] - corners[2]);
    const float s = (p + q + r) * 0.5f;
    // Rounding can push the product below zero for a thin sliver. Without the max the root would
    // be NaN, and a NaN key would break the sort in OrderSplashTriangles.
    const float area = std::sqrt(std::max(0.0f, s * (s - p) * (s - q) * (s - r)));
    const float lowestZ = std::min(corners[0].z, std::min(corners[1].z, corners[2].z));
    return 0.8f * std::sqrt(area) + 0.2f * lowestZ;
}

void OrderSplashTriangles(const float keys[kSplashTriangleCount], int order[kSplashTriangleCount])
{
    for (int i = 0; i < kSplashTriangleCount; ++i)
        order[i] = i;
    // Largest key first, and the higher index first on a tie. std::sort may swap equal elements,
    // so the tie rule is what fixes the order: keys 5, 7, 5 give 1, 2, 0.
    std::sort(order, order + kSplashTriangleCount,
              [&](int a, int b) { return keys[a] != keys[b] ? keys[a] > keys[b] : a > b; });
}

// Collects the distinct planes of the triangles in draw order, so they come out with falling keys.
// A triangle joins the first plane that all its corners lie within 0.5 units of, or else opens a
// new one. It keeps -1 when no plane fits and the limit is reached or the triangle is too small.
int BuildSplashShadowPlanes(const Vector3f (*corners)[3], const float* keys, const int* order, int count,
                            int groups, SplashShadowPlane planes[kSplashMaxShadowPlanes],
                            int* planeOfTriangle)
{
    // One plane more than the shadow maps have channels for, if the array allows it: three groups
    // give 12 channels and 13 planes. The extra plane is not drawn, but its key marks where the
    // fades reach zero, so a plane about to lose its channel is already faint.
    const int limit = std::min(4 * groups + 1, kSplashMaxShadowPlanes);
    int planeCount = 0;
    for (int n = 0; n < count; ++n)
    {
        const int t = order[n];
        planeOfTriangle[t] = -1;
        for (int p = 0; p < planeCount && planeOfTriangle[t] < 0; ++p)
        {
            bool within = true;
            for (int c = 0; c < 3; ++c)
                within =
                    within && std::fabs(Dot(planes[p].normal, corners[t][c]) + planes[p].distance) <= 0.5f;
            if (within)
                planeOfTriangle[t] = p;
        }
        if (planeOfTriangle[t] >= 0 || planeCount >= limit)
            continue;
        const Vector3f cross = Cross(corners[t][1] - corners[t][0], corners[t][2] - corners[t][0]);
        const float length = Magnitude(cross);
        // The length is twice the triangle's area, so a triangle under half a square unit opens no
        // plane. This also keeps the division below away from zero.
        if (length < 1.0f)
            continue;
        SplashShadowPlane& plane = planes[planeCount];
        plane.normal = cross * (1.0f / length);
        // Chosen so that Dot(normal, point) + distance is 0 on the plane, the form the test above
        // relies on.
        plane.distance = -Dot(plane.normal, corners[t][0]);
        plane.key = keys[t];
        planeOfTriangle[t] = planeCount++;
    }
    return planeCount;
}

// Relies on falling keys, so the last plane has the smallest. First and last keys of 40 and 20 put
// fadeEnd at 21: keys of 21 or more get 1, a key of 20.25 gets 0.25 and the last plane gets 0.
void GetSplashPlaneFades(const SplashShadowPlane* planes, int planeCount, float* fades)
{
    if (planeCount <= 0)
        return;
    const float first = planes[0].key;
    const float last = planes[planeCount - 1].key;
    const float fadeEnd = 0.95f * last + 0.05f * first;
    // When fadeEnd does not exceed the last key, as can happen with a single plane, scale 0 leaves
    // each fade at 1 instead of dividing by zero.
    const float scale = fadeEnd - last > 0.0f ? 1.0f / (fadeEnd - last) : 0.0f;
    for (int j = 0; j < planeCount; ++j)
        fades[j] = 1.0f - std::clamp((fadeEnd - planes[j].key) * scale, 0.0f, 1.0f);
}

// The logo is drawn with an identity view, so this world matrix does the camera's work. A point p
// ends up at rotation * (p + (-25, -80, distance)); the position is rotated beforehand because a
// TRS matrix rotates first and translates afterwards.
void GetSplashCameraMatrix(float u, Matrix4x4f& world)
{
    // The roll starts at 0.27 radians for u = 0 and the max stops it at level from about u = 0.97,
    // where the curve would turn negative.
    const float angle = std::max(0.0f, 0.37f * std::pow(0.26f, u) - 0.1f);
    const Quaternionf rotation(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    const Vector3f position =
        RotateVectorByQuat(rotation, Vector3f(-25.0f, -80.0f, GetSplashCameraDistance(u)));
    world = SplashTRS(position, rotation);
}

namespace
{
// The logo's triangles in one frame: corners, colours and draw order, and the planes their shadows fall on.
struct SplashLogoShape
{
    Vector3f corners[kSplashTriangleCount][3];
    // Keys, colours and planeOfTriangle are indexed by triangle; order turns a draw position into
    // a triangle.
    float keys[kSplashTriangleCount];
    float colors[kSplashTriangleCount][4];
    int order[kSplashTriangleCount];
    SplashShadowPlane planes[kSplashMaxShadowPlanes];
    // Index into planes and fades, or -1 for a triangle without a plane, which casts no shadow.
    int planeOfTriangle[kSplashTriangleCount];
    int planeCount = 0;
    float fades[kSplashMaxShadowPlanes] = {};
};

struct SplashLight
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f matrix;
    Vector3f direction;
};

// Each step feeds the next: corners give the keys, keys the draw order, the order decides which
// planes are found first, and the planes' falling keys give the fades.
void ShapeSplashLogo(float u, int groups, SplashLogoShape& s)
{
    Vector3f vectors[kSplashVectorCount];
    GetSplashLogoVectors(u, vectors);
    for (int i = 0; i < kSplashTriangleCount; ++i)
    {
        GetSplashTriangleCorners(vectors, i, s.corners[i]);
        s.keys[i] = GetSplashTriangleKey(s.corners[i]);
    }
    // b, c. Colours and draw order.
    GetSplashTriangleColors(s.colors);
    OrderSplashTriangles(s.keys, s.order);
    // d. Shadow planes.
    s.planeCount = BuildSplashShadowPlanes(s.corners, s.keys, s.order, kSplashTriangleCount, groups, s.planes,
                                           s.planeOfTriangle);
    GetSplashPlaneFades(s.planes, s.planeCount, s.fades);
}

// The light the shadows are seen from.
SplashLight PlaceSplashLight(float u)
{
    const Quaternionf lightRotation = EulerToQuaternion(Vector3f(0.2f, 0.4f * u - 0.5f, 0.0f));
    SplashLight light;
    // This is the light's placement in the world; inverting it turns it into the world-to-light
    // view.
    light.view = SplashTRS(Vector3f(-25.0f, -80.0f, 0.0f), lightRotation);
    light.view.Invert_Full();
    // Depth runs to 1000 on both sides of the light's position, so triangles behind it land in the
    // map too.
    light.projection.SetOrtho(-250.0f, 250.0f, -250.0f, 250.0f, -1000.0f, 1000.0f);
    // The shadow maps are drawn with the same projection and view, so the receiver is handed the
    // very transform they were made with.
    MultiplyMatrices4x4(&light.projection, &light.view, &light.matrix);
    light.direction = RotateVectorByQuat(lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
    return light;
}

// Each group of four planes gets a shadow map from the light, blurred to every level.
void RenderSplashShadowMaps(GfxDevice& device, const SplashMaterials& m, const SplashLogoShape& s,
                            const SplashLight& light, RenderTexture* shadow, RenderTexture* const* blurred,
                            int groups, int blurLevels)
{
    for (int g = 0; g < groups; ++g)
    {
        // The groups share this one target. A group has to be blurred into its own maps before the
        // next group clears it, which is why the blur sits inside this loop.
        RenderTexture::SetActive(shadow);
        device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        device.SetProjectionMatrix(light.projection);
        device.SetViewMatrix(light.view);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const ChannelAssigns* channels = ApplySplashPass(*m.caster);
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        for (int n = 0; n < kSplashTriangleCount; ++n)
        {
            const int tri = s.order[n];
            const int p = s.planeOfTriangle[tri];
            // Skips planes of other groups and, as -1 is below 0, triangles without a plane. With
            // three groups, plane 12 lies in none of the ranges 0-3, 4-7 and 8-11.
            if (p < 4 * g || p > 4 * g + 3)
                continue;
            float channel[4] = {0, 0, 0, 0};
            // Each plane owns one colour channel: plane 6 is in group 1 and writes its fade to
            // channel 2, blue, leaving the others at 0.
            channel[p % 4] = s.fades[p];
            device.ImmediateColor(channel[0], channel[1], channel[2], channel[3]);
            for (int c = 0; c < 3; ++c)
                device.ImmediateVertex(s.corners[tri][c].x, s.corners[tri][c].y, s.corners[tri][c].z);
        }
        device.ImmediateEnd();
        for (int level = 0; level < blurLevels; ++level)
        {
            RenderTexture* target = blurred[g * blurLevels + level];
            const int passes = level == 0 ? 2 : 4;
            // Each round blurs from shadow to target and back, and the next level starts from the
            // already blurred shadow, so the blur builds up from level to level. The target keeps
            // the result of the last forward pass. Three levels take 4 + 8 + 8 = 20 draws per
            // group.
            for (int i = 0; i < passes; ++i)
            {
                SplashBlurPass(device, *m.blur, shadow, target);
                SplashBlurPass(device, *m.blur, target, shadow);
            }
        }
    }
}

// The receiver's shadow maps, shadow planes and light.
void SetSplashReceiverProperties(Material* receiver, const SplashLogoShape& s, const SplashLight& light,
                                 RenderTexture* const* blurred, int shadowCount, float u)
{
    static const char* const kShadowTexNames[9] = {
        "zelva_SplashScreenShadowTex0", "zelva_SplashScreenShadowTex1", "zelva_SplashScreenShadowTex2",
        "zelva_SplashScreenShadowTex3", "zelva_SplashScreenShadowTex4", "zelva_SplashScreenShadowTex5",
        "zelva_SplashScreenShadowTex6", "zelva_SplashScreenShadowTex7", "zelva_SplashScreenShadowTex8"};
    // Textures go group by group, then by level: with three levels, 3 to 5 belong to the second
    // group. shadowCount must not exceed the nine names.
    for (int i = 0; i < shadowCount; ++i)
        receiver->SetTexture(ShaderLab::FastPropertyName(kShadowTexNames[i]), blurred[i]);
    receiver->SetMatrix(ShaderLab::FastPropertyName("zelva_SplashLightMatrix"), light.matrix);
    // Per group of four planes: their normals' x, y and z components, then their distances.
    for (int g = 0; g < 3; ++g)
        for (int row = 0; row < 4; ++row)
        {
            // Slots without a plane are written as zeros; the material is kept between frames and
            // would otherwise still hold an earlier frame's plane.
            float v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
            {
                const int p = 4 * g + k;
                if (p >= s.planeCount || p >= 12)
                    continue;
                v[k] = row == 0   ? s.planes[p].normal.x
                       : row == 1 ? s.planes[p].normal.y
                       : row == 2 ? s.planes[p].normal.z
                                  : s.planes[p].distance;
            }
            char name[32];
            // The normal y of plane 5 (group 1, row 1) becomes the second component of
            // zelva_SplashPlanes5. The longest name, ending in 11, has 20 characters and fits the
            // buffer.
            std::snprintf(name, sizeof(name), "zelva_SplashPlanes%d", g * 4 + row);
            receiver->SetColor(ShaderLab::FastPropertyName(name), ColorRGBAf(v[0], v[1], v[2], v[3]));
        }
    // Brightens from about 1.16 at u = 0 to its cap of 1.5 at u = 4/3.
    const float l = 1.5f * std::sqrt(std::min(1.0f, 0.6f + 0.3f * u));
    receiver->SetColor(ShaderLab::FastPropertyName("zelva_SplashLightColor"), ColorRGBAf(l, l, l, 1.0f));
    receiver->SetColor(ShaderLab::FastPropertyName("zelva_SplashAmbientColor"),
                       ColorRGBAf(16.0f / 255.0f, 18.0f / 255.0f, 20.0f / 255.0f, 1.0f));
    // Moves away along negative z ever faster: -210 at u = 0, -280 at u = 1.
    const float lightZ = -(200.0f + 10.0f * std::pow(u + 1.0f, 3.0f));
    receiver->SetColor(ShaderLab::FastPropertyName("zelva_SplashLightPoint"), ColorRGBAf(0, 0, lightZ, 1.0f));
    receiver->SetColor(ShaderLab::FastPropertyName("zelva_SplashLightDirection"),
                       ColorRGBAf(light.direction.x, light.direction.y, light.direction.z, 0.0f));
}

void DrawLitSplashTriangles(GfxDevice& device, Material* receiver, const SplashLogoShape& s, float u)
{
    const ChannelAssigns* channels = ApplySplashPass(*receiver);
    // Whitens the colours with time, completely from about u = 1.45. At u = 1 a channel of 0.2
    // becomes 0.2 * 0.31 + 0.69 = 0.752.
    const float bleach = std::clamp(0.69f * u, 0.0f, 1.0f);
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    for (int n = 0; n < kSplashTriangleCount; ++n)
    {
        const int tri = s.order[n];
        Vector3f normal = Cross(s.corners[tri][1] - s.corners[tri][0], s.corners[tri][2] - s.corners[tri][0]);
        const float length = Magnitude(normal);
        // A collapsed triangle keeps its near-zero normal, as dividing by a zero length would give
        // NaN.
        if (length > 0.00001f)
            normal = normal * (1.0f / length);
        // One normal for all three vertices gives each triangle a flat, faceted look.
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        device.ImmediateColor(s.colors[tri][0] * (1.0f - bleach) + bleach,
                              s.colors[tri][1] * (1.0f - bleach) + bleach,
                              s.colors[tri][2] * (1.0f - bleach) + bleach, 1.0f);
        for (int c = 0; c < 3; ++c)
            device.ImmediateVertex(s.corners[tri][c].x, s.corners[tri][c].y, s.corners[tri][c].z);
    }
    device.ImmediateEnd();
}

// f. The logo, lit and shadowed, into its target.
void RenderSplashLogoTarget(GfxDevice& device, const SplashMaterials& m, const SplashLogoShape& s,
                            const SplashLight& light, RenderTexture* logoTarget,
                            RenderTexture* const* blurred, int shadowCount, float u)
{
    RenderTexture::SetActive(logoTarget);
    device.Clear(kGfxClearAll, GetSplashClearColor(), 1.0f, 0);
    Matrix4x4f cameraWorld;
    GetSplashCameraMatrix(u, cameraWorld);
    Matrix4x4f projection;
    // Aspect 1 fits the square target. The camera distance starts at 580, which leaves the near
    // plane at 100 clear even of triangles flying up to 299 units towards the camera.
    projection.SetPerspective(45.0f, 1.0f, 100.0f, 1000.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(cameraWorld);
    SetSplashReceiverProperties(m.receiver, s, light, blurred, shadowCount, u);
    DrawLitSplashTriangles(device, m.receiver, s, u);
}

// g. Composition on the screen: the logo, fading out at the end, and the text under it.
void ComposeSplashLogo(GfxDevice& device, const SplashMaterials& m, const SplashResources& resources,
                       RenderTexture* logoTarget, RenderTexture* previousTarget, float t, const Rectf& screen,
                       int a, int textWidth)
{
    // The offscreen passes left their own target and matrices behind, so these have to be set
    // again before anything is placed in pixels.
    RenderTexture::SetActive(previousTarget);
    SetupFullScreenViewportAndPixelMatrix(device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // Stays 1 until t = 3.8, is 0.5 at t = 4.05 and 0 from t = 4.3 on.
    const float opacity = 1.0f - SmoothStep(0.0f, 1.0f, (t - 3.8f) * 2.0f);
    const float cx = screen.x + screen.width * 0.5f, cy = screen.y + screen.height * 0.5f;
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    // The height is passed as -a, so logoY is the upper edge and the square's centre lies a/9
    // above the screen's centre, about 57 pixels for a = 512.
    const float logoX = cx - float(a) * 0.5f, logoY = cy + float(a) * 0.5f + float(a) / 9.0f;
    if (opacity > 0.99f)
    {
        m.copy->SetTexture(kMainTex, logoTarget);
        DrawSplashScreenQuad(device, ApplySplashPass(*m.copy), logoX, logoY, float(a), -float(a),
                             ColorRGBAf(1, 1, 1, 1));
    }
    else if (m.screenTexture != nullptr)
    {
        m.screenTexture->SetTexture(kMainTex, logoTarget);
        DrawSplashScreenQuad(device, ApplySplashPass(*m.screenTexture), logoX, logoY, float(a), -float(a),
                             ColorRGBAf(0.5f, 0.5f, 0.5f, opacity));
    }
    if (m.screenTexture != nullptr)
    {
        // The text keeps a fixed ratio of height to width: a = 512 gives 614 by 130 pixels. Its
        // centre lies a/3 below the screen's centre.
        const int textHeight = int(0.213f * float(textWidth));
        m.screenTexture->SetTexture(kMainTex, resources.text);
        DrawSplashScreenQuad(device, ApplySplashPass(*m.screenTexture), cx - float(textWidth) * 0.5f,
                             cy + float(textHeight) * 0.5f - float(a) / 3.0f, float(textWidth),
                             -float(textHeight), ColorRGBAf(0.5f, 0.5f, 0.5f, opacity));
    }
}
} // namespace

// The logo and its text are sized by the screen rectangle and centred in it.
void DrawSplashLogo(GfxDevice& device, const SplashResources& resources, float t, const Rectf& screen)
{
    const int screenWidth = int(screen.width), screenHeight = int(screen.height);
    // Both early returns come before a buffer is borrowed or the active target changes, so there
    // is nothing to undo.
    if (!PrepareSplashMaterials(resources))
        return;
    SplashMaterials& m = gSplashMaterials;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    const int a = GetSplashTargetSize(screenWidth, screenHeight);
    const int textWidth = int(1.2f * float(a));
    // Groups times levels is the number of blurred maps: 9 on a full device, 2 on a weak one.
    // Larger values would need a longer blurred array and more texture names in the receiver.
    const int groups = m.weak ? 1 : 3;
    const int blurLevels = m.weak ? 2 : 3;

    // a. The animated vectors.
    const float u = (t - 0.5f) * 0.8f;
    SplashLogoShape shape;
    // u is 0 at t = 0.5, 1 at t = 1.75, when the triangles come to rest, and 3.2 at the end of the
    // splash, past the last key frame.
    ShapeSplashLogo(u, groups, shape);

    // e. Shadow maps, seen from the light.
    const SplashLight light = PlaceSplashLight(u);

    // Read before the passes change it, since the composition draws into this target.
    RenderTexture* previousTarget = RenderTexture::GetActive();
    RenderTexture* logoTarget = pool->GetTempBuffer(a, a, kDepthFormat24, kRTFormatARGB32, 0, 0, 1);
    RenderTexture* shadow = pool->GetTempBuffer(a / 2, a / 2, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
    RenderTexture* blurred[9] = {};
    bool complete = logoTarget != nullptr && shadow != nullptr;
    for (int g = 0; g < groups && complete; ++g)
        for (int level = 0; level < blurLevels; ++level)
        {
            // For a = 512 the levels are 256, 128 and 64 pixels wide; the first is as large as the
            // shadow target.
            const int size = std::max(1, a / (2 << level));
            blurred[g * blurLevels + level] =
                pool->GetTempBuffer(size, size, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
            // One failed buffer cancels the drawing, but those already obtained stay in the array
            // and are still released below.
            complete = complete && blurred[g * blurLevels + level] != nullptr;
        }

    if (complete)
    {
        RenderSplashShadowMaps(device, m, shape, light, shadow, blurred, groups, blurLevels);
        RenderSplashLogoTarget(device, m, shape, light, logoTarget, blurred, groups * blurLevels, u);
        ComposeSplashLogo(device, m, resources, logoTarget, previousTarget, t, screen, a, textWidth);
    }
    // Restored before the releases, so that no buffer returns to the pool while it is the active
    // target.
    RenderTexture::SetActive(previousTarget);
    for (RenderTexture* texture : blurred)
        if (texture != nullptr)
            pool->ReleaseTempBuffer(texture);
    if (shadow != nullptr)
        pool->ReleaseTempBuffer(shadow);
    if (logoTarget != nullptr)
        pool->ReleaseTempBuffer(logoTarget);
}

SplashResources FindSplashResources()
{
    SplashResources r;
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    const int32_t shaderClass = Shader::GetClassIDStatic();
    // dynamic_cast gives null for a null pointer and for a resource of another type, so either
    // shows up as a null field. A null text stops the drawing and a null shader yields no
    // material.
    auto shader = [&](const char* name)
    { return dynamic_cast<Shader*>(manager.GetResource(shaderClass, name)); };
    r.text =
        dynamic_cast<Texture*>(manager.GetResource(Texture2D::GetClassIDStatic(), "ZelvaSplash-text.png"));
    r.receiver = shader("Internal-SplashShadowReceiver.shader");
    r.receiverSimple = shader("Internal-SplashShadowReceiverSimple.shader");
    r.caster = shader("Internal-SplashShadowCaster.shader");
    r.blur = shader("Internal-SplashShadowBlur.shader");
    r.copy = shader("Internal-BlitCopy.shader");
    r.screenTexture = shader("Internal-GUITexture.shader");
    return r;
}

void DrawSplashFrame()
{
    if (!IsGfxDevice())
        return;
    if (IVRDevice* vr = GetIVRDevice())
        if (vr->IsActive())
            return;
    // Looked up on the first frame, as the materials are made: a data folder without the splash
    // resources would otherwise log each missing one on every frame of the splash.
    static const SplashResources resources = FindSplashResources();
    // Subtracted in double and narrowed afterwards, so a long uptime does not cost the small
    // difference its precision.
    DrawSplashFrameAt(resources, float(GetTimeSinceStartup() - gSplashStartTime), true);
}

// Takes the time as an argument instead of reading the timer. With present false the frame is
// ended but not presented. Once BeginFrame has run, both ways out call EndFrame.
void DrawSplashFrameAt(const SplashResources& resources, float t, bool present)
{
    if (!IsGfxDevice())
        return;
    // Without its text texture the splash draws nothing; the timer still runs.
    if (resources.text == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    if (!device.IsValidState())
    {
        // The device recovers on its own (a lost device is reset by a later frame).
        device.EndFrame();
        return;
    }
    device.Clear(kGfxClearAll, GetSplashClearColor(), 1.0f, 0);
    if (t >= 0.5f)
    {
        DeviceMVPMatricesState saved(device);
        // Used when there is no screen manager; its shorter side of 480 leads to the 256-pixel
        // logo.
        Rectf screen(0.0f, 0.0f, 640.0f, 480.0f);
        if (ScreenManager* manager = GetScreenManagerPtr())
            screen = manager->GetScreenRect();
        SetupFullScreenViewportAndPixelMatrix(device);
        DrawSplashLogo(device, resources, t, screen);
    }
    device.EndFrame();
    if (present)
        device.PresentFrame(nullptr);
}

// Eases from a to b with zero slope at both ends. t is a fraction, clamped to 0 to 1, not a value
// between a and b: t = 0.25 from 0 to 1 gives 0.156.
float SmoothStep(float a, float b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float s = 3.0f * t * t - 2.0f * t * t * t;
    return (1.0f - s) * a + s * b;
}

// max is exclusive: (0, 6) gives 0 to 5, and reversed bounds (6, 0) give 6 down to 1. Equal bounds
// return min without drawing a number, which avoids a remainder by zero and leaves the generator's
// state alone.
int RandomRange(Rand& generator, int min, int max)
{
    if (min < max)
        return min + static_cast<int>(generator.Get() % static_cast<std::uint32_t>(max - min));
    if (max < min)
        return min - static_cast<int>(generator.Get() % static_cast<std::uint32_t>(min - max));
    return min;
}

// Seeds its own generator with fixed values on each call, so the triangles keep their colours from
// frame to frame.
void GetSplashTriangleColors(float colors[28][4])
{
    Rand generator;
    generator.x = 12345678u;
    generator.y = 2877759943u;
    generator.z = 3721712260u;
    generator.w = 3678122517u;
    for (int t = 0; t < kSplashTriangleCount; ++t)
    {
        // The four draws stand in separate statements, which fixes their order; swapping two would
        // change the colours.
        const int* first = kSplashPalette[RandomRange(generator, 0, 6)];
        const int* second = kSplashPalette[RandomRange(generator, 0, 6)];
        const int mix = RandomRange(generator, 0, 255);
        const int pale = RandomRange(generator, 230, 255);
        for (int c = 0; c < 3; ++c)
        {
            // Floor division of possibly negative products, as the channel difference may be.
            const int blended = first[c] + static_cast<int>(std::floor((second[c] - first[c]) * mix / 256.0));
            // pale is 230 to 254, so a channel moves about nine tenths of the way to white or
            // more. With first 0, second 255, mix 128 and pale 240, blended is 127 and tinted 127
            // + 120 = 247.
            const int tinted = blended + static_cast<int>(std::floor((255 - blended) * pale / 256.0));
            colors[t][c] = static_cast<float>(tinted) / 255.0f;
        }
        colors[t][3] = 1.0f;
    }
}

// u = 1 falls on key frame 29, and u = 0.5 is position 14.5: frames 14 and 15 with weight 0.5. The
// indices are clamped but the weight is not, so from position 33 on both frames are 33 while the
// weight keeps growing, and the caller has to treat equal frames separately.
void GetSplashKeyFrames(float u, int& first, int& second, float& weight)
{
    const float position = u * 29.0f;
    first = std::clamp(static_cast<int>(std::floor(position)), 0, kSplashKeyFrameCount - 1);
    second = std::clamp(first + 1, 0, kSplashKeyFrameCount - 1);
    weight = position - static_cast<float>(first);
}

// The logo's z before the camera: -580 at u = 0, receding to about -789 at u = 2.3 (t = 3.375),
// where the min holds it still.
float GetSplashCameraDistance(float u)
{
    return 220.0f * std::pow(0.275f, std::min(u, 2.3f)) - 800.0f;
}

// The larger size needs a shorter screen side of at least 1177.6 pixels: 2560 x 1440 gets 512,
// 1920 x 1080 gets 256.
int GetSplashTargetSize(int screenWidth, int screenHeight)
{
    return 2.3f * 512.0f <= static_cast<float>(std::min(screenWidth, screenHeight)) ? 512 : 256;
}
