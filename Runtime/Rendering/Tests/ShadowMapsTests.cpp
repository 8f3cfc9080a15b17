// Shadow maps: the map sizes per light type, the resolution shift (stored values outside 0-3
// included), the fade constants without a fade distance and the shadow keyword rules.

#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Rendering/Shadows/ShadowMaps.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"
#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Rendering/Tests/LightRecordTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

TEST(ShadowMaps, MapSizesFollowTheLightTypeTheViewAndTheMemory)
{
    struct Case
    {
        const char* what;
        int type;
        float rectW, rectH, cameraW, cameraH, memoryMB;
        int maxRT, shift, expected;
    };
    const Case cases[] = {
        // v = 7295 (3.8 in single precision), NextPow2 8192, limited to 4096 on a large device.
        {"directional, large", 1, 0, 0, 1920, 1080, 512, 16384, 0, 4096},
        {"directional, small device", 1, 0, 0, 1920, 1080, 256, 16384, 0, 2048},
        {"directional, RT limit", 1, 0, 0, 1920, 1080, 512, 1024, 0, 1024},
        {"directional, tiny view", 1, 0, 0, 4, 4, 512, 4096, 3, 32},
        // 2 x max(0.25 x 1024, 0.25 x 768) = 512, shifted by 2.
        {"spot", 0, 0.25f, 0.25f, 1024, 768, 512, 4096, 2, 128},
        {"spot, off screen", 0, 0, 0, 1024, 768, 512, 4096, 0, 16},
        {"point, empty rectangle", 2, 0, 0, 1024, 768, 512, 4096, 0, 16},
        {"point, large", 2, 1, 1, 1920, 1080, 512, 4096, 0, 1024},
        {"area", 3, 1, 1, 1920, 1080, 512, 4096, 0, 128},
    };
    for (const Case& c : cases)
    {
        ShadowMapSizeInputs in;
        in.lightType = c.type;
        in.screenRectWidth = c.rectW;
        in.screenRectHeight = c.rectH;
        in.cameraWidth = c.cameraW;
        in.cameraHeight = c.cameraH;
        in.videoMemoryMB = c.memoryMB;
        in.maxRenderTextureSize = c.maxRT;
        in.maxCubeMapSize = c.maxRT;
        EXPECT_EQ(ComputeShadowMapSize(in, c.shift), c.expected) << c.what;
    }
    EXPECT_EQ(uint32_t(double(1920) * double(3.8f)), 7295u);
}

TEST(ShadowMaps, ResolutionShiftUsesTheQualityLevelAndClampsStoredValues)
{
    struct Case
    {
        int light, quality, expected;
    };
    const Case cases[] = {{-1, 0, 3}, {-1, 3, 0}, {2, 0, 1}, {3, 1, 0}, {7, 0, 0}, {-5, 0, 3}, {-1, 9, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeShadowResolutionShift(c.light, c.quality), c.expected)
            << c.light << " " << c.quality;
}

TEST(ShadowMaps, NoFadeDistanceMeansNoFading)
{
    pipetest::TestView view; // far 1000
    const Vector4f data = ComputeLightShadowData(view, 0.75f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(data.x, 0.25f);
    EXPECT_TRUE(std::isinf(data.y) && data.y > 0.0f);
    EXPECT_EQ(data.z, 0.0f);
    EXPECT_EQ(data.w, 1.0f);
    // With a fade distance: s = fade - 0.2 x distance, z = 1 / (fade - s), w = -s x z.
    const Vector4f faded = ComputeLightShadowData(view, 1.0f, 20.0f, 10.0f);
    EXPECT_FLOAT_EQ(faded.z, 1.0f / 4.0f);
    EXPECT_FLOAT_EQ(faded.w, -6.0f / 4.0f);
}

TEST(ShadowMaps, KeywordRules)
{
    ShaderLab::ShaderPassContext context;
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    const int off = FindOrCreateShaderKeyword("SHADOWS_OFF");
    const int depth = FindOrCreateShaderKeyword("SHADOWS_DEPTH");
    const int screen = FindOrCreateShaderKeyword("SHADOWS_SCREEN");
    const int cube = FindOrCreateShaderKeyword("SHADOWS_CUBE");
    const int soft = FindOrCreateShaderKeyword("SHADOWS_SOFT");
    const int spheres = FindOrCreateShaderKeyword("SHADOWS_SPLIT_SPHERES");
    const int native = FindOrCreateShaderKeyword("SHADOWS_NATIVE");
    const int single = FindOrCreateShaderKeyword("SHADOWS_SINGLE_CASCADE");
    const bool previousNative = GetGraphicsCaps().supportsNativeShadowMap;
    GetGraphicsCaps().supportsNativeShadowMap = true;

    // A point light samples its cube map without the native comparison.
    keywords.Enable(single);
    SetShadowKeywords(context, 2, 1, false, true, nullptr);
    EXPECT_TRUE(keywords.IsEnabled(cube));
    EXPECT_FALSE(keywords.IsEnabled(native));
    EXPECT_FALSE(keywords.IsEnabled(depth));
    EXPECT_FALSE(keywords.IsEnabled(off));
    EXPECT_TRUE(keywords.IsEnabled(single)); // left as it was

    // Directional, soft but not allowed, close fit (no quality settings): depth with native.
    SetShadowKeywords(context, 1, 2, false, false, nullptr);
    EXPECT_TRUE(keywords.IsEnabled(depth));
    EXPECT_TRUE(keywords.IsEnabled(native));
    EXPECT_FALSE(keywords.IsEnabled(soft));
    EXPECT_FALSE(keywords.IsEnabled(spheres));
    EXPECT_FALSE(keywords.IsEnabled(cube));
    SetShadowKeywords(context, 1, 2, true, true, nullptr);
    EXPECT_TRUE(keywords.IsEnabled(screen));
    EXPECT_TRUE(keywords.IsEnabled(soft));
    EXPECT_FALSE(keywords.IsEnabled(spheres));
    // The render's quality level with the stable projection: split spheres for a directional
    // light only.
    QualitySetting stable;
    stable.shadowProjection = 1;
    SetShadowKeywords(context, 1, 1, true, false, &stable);
    EXPECT_TRUE(keywords.IsEnabled(spheres));
    SetShadowKeywords(context, 2, 1, false, false, &stable);
    EXPECT_FALSE(keywords.IsEnabled(spheres));
    stable.shadowProjection = 0;
    SetShadowKeywords(context, 1, 1, true, false, &stable);
    EXPECT_FALSE(keywords.IsEnabled(spheres));

    SetShadowsOffKeywords(context);
    EXPECT_TRUE(keywords.IsEnabled(off));
    for (int k : {depth, screen, cube, soft, spheres, native, single})
        EXPECT_FALSE(keywords.IsEnabled(k)) << GetShaderKeywordName(k);
    GetGraphicsCaps().supportsNativeShadowMap = previousNative;
}

TEST(ShadowMaps, FormatFollowsNativeShadowMapSupport)
{
    const bool previous = GetGraphicsCaps().supportsNativeShadowMap;
    GetGraphicsCaps().supportsNativeShadowMap = true;
    EXPECT_EQ(ChooseShadowMapFormat(), kRTFormatShadowMap);
    GetGraphicsCaps().supportsNativeShadowMap = false;
    EXPECT_EQ(ChooseShadowMapFormat(), kRTFormatDepth);
    GetGraphicsCaps().supportsNativeShadowMap = previous;
}

TEST(ShadowMaps, CascadeSplitsAndTheTwoCascadeAtlas)
{
    float f[5], d[5];
    ComputeCascadeSplits(4, 0.33f, Vector3f(0.1f, 0.25f, 0.5f), 0.5f, 40.5f, f, d);
    const float expected4[5] = {0.5f, 0.5f + 0.1f * 40.0f, 0.5f + 0.25f * 40.0f, 0.5f + 0.5f * 40.0f, 40.5f};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(d[k], expected4[k]) << k;
    ComputeCascadeSplits(2, 0.25f, Vector3f(), 1.0f, 21.0f, f, d);
    EXPECT_FLOAT_EQ(d[1], 6.0f);
    EXPECT_FLOAT_EQ(d[2], 21.0f);
    EXPECT_FLOAT_EQ(d[3], 21.0f * 1.01f);
    EXPECT_FLOAT_EQ(d[4], 21.0f * 1.01f * 1.01f);
    EXPECT_FLOAT_EQ(f[3], 1.01f);
    int w = 0, h = 0;
    ComputeShadowMapExtent(2048, 2, w, h);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 1024);
    ComputeShadowMapExtent(2048, 4, w, h);
    EXPECT_EQ(h, 2048);
}

namespace
{
// An axis-aligned box frustum: x, y in [-1, 1], z (forward) in [1, 10]; normals point inside.
void BoxFrustum(Plane planes[6], Vector3f corners[8])
{
    planes[0] = Plane(Vector3f(1, 0, 0), 1);   // left: x >= -1
    planes[1] = Plane(Vector3f(-1, 0, 0), 1);  // right: x <= 1
    planes[2] = Plane(Vector3f(0, 1, 0), 1);   // bottom
    planes[3] = Plane(Vector3f(0, -1, 0), 1);  // top
    planes[4] = Plane(Vector3f(0, 0, 1), -1);  // near: z >= 1
    planes[5] = Plane(Vector3f(0, 0, -1), 10); // far: z <= 10
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 10.0f : 1.0f);
}
} // namespace

TEST(ShadowMaps, CasterPlanesOfLightsInsideAndOutsideTheView)
{
    Plane frustum[6], out[10];
    Vector3f corners[8];
    BoxFrustum(frustum, corners);
    // A point light inside the view faces all six planes: all kept, no silhouette.
    EXPECT_EQ(BuildCasterCullingPlanes(frustum, corners, 2, Vector3f(0, 0, 5), 0, out), 6);
    // Within 0.01 of the left plane: kept, but its edges make no silhouettes.
    EXPECT_EQ(BuildCasterCullingPlanes(frustum, corners, 2, Vector3f(-0.995f, 0, 5), 0, out), 6);
    // A point light beyond the left plane: five facing planes and the four left edges.
    const int n = BuildCasterCullingPlanes(frustum, corners, 2, Vector3f(-3, 0, 5), 0, out);
    EXPECT_EQ(n, 9);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(out[i].GetDistanceToPoint(Vector3f(-3, 0, 5)), -1e-4f) << i; // the light is never culled
    // A directional light shining along +z faces the far plane only (its normal points against
    // the light); the far rim's four edges give the silhouettes.
    const int d = BuildCasterCullingPlanes(frustum, corners, 1, Vector3f(0, 0, 1), 0, out);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(out[0].normal.z, -1.0f);
    for (int i = 1; i < d; ++i)
        EXPECT_NEAR(out[i].normal.z, 0.0f, 1e-6f) << i; // planes along the light's direction
    // Excluding the side planes leaves near and far with their rims only.
    EXPECT_EQ(BuildCasterCullingPlanes(frustum, corners, 2, Vector3f(0, 0, 5), 0xF, out), 2);
}

TEST(ShadowMaps, PointLightFacesLookAlongTheirAxes)
{
    Matrix4x4f views[6], projection;
    const Vector3f position(1, 2, 3);
    ComputePointLightFaceMatrices(position, 10.0f, views, projection);
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        // A point on the face's axis lies straight ahead (view space looks along -z).
        const Vector3f v = views[face].MultiplyPoint3(position + axes[face] * 2.0f);
        EXPECT_NEAR(v.x, 0.0f, 1e-5f) << face;
        EXPECT_NEAR(v.y, 0.0f, 1e-5f) << face;
        EXPECT_NEAR(v.z, -2.0f, 1e-5f) << face;
    }
    // 90 degrees, aspect 1: cot(45) = 1; near min(0.1, 0.01), far 10.1.
    EXPECT_NEAR(projection.Get(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(projection.Get(1, 1), 1.0f, 1e-5f);
    const float n = 0.01f, f = 10.1f;
    EXPECT_NEAR(projection.Get(2, 2), (n + f) / (n - f), 1e-5f);
}

namespace
{
class ScreenSpaceShadowTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        RenderTextureTestBase::SetUp();
        RenderTexture::SetEnabled(true);
        classtest::FillFactories<RenderTexture>();
        CreateTempRenderTexturePool();
        RenderTextureCameraHooks hooks;
        hooks.getCurrentCameraViewport = [](RectInt& viewport)
        {
            viewport = RectInt(0, 0, 32, 16);
            return true;
        };
        SetRenderTextureCameraHooks(hooks);
    }
    void TearDown() override
    {
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        RenderTextureTestBase::TearDown();
    }
};
} // namespace

TEST_F(ScreenSpaceShadowTest, CollectionMakesTheScreenTextureReturnsTheMapAndSetsTheLitKeywords)
{
    pipetest::EnsureShaderAndMaterialClasses();
    pipetest::Held<Shader> shader = pipetest::ProduceHeld<Shader>();
    ASSERT_TRUE(shader->ReplaceSource("Shader \"Test/Collect\" { SubShader { Pass { Program \"vp\" { "
                                      "SubProgram \"null \" { \"v\" } } Program \"fp\" "
                                      "{ SubProgram \"null \" { \"f\" } } } } }"));
    pipetest::Held<Zelva::Material> collector = pipetest::ProduceHeld<Zelva::Material>();
    collector->SetShader(shader.get());
    pipetest::TestView view;
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(64, 64, 2, kRTFormatDepth, 0, 0, 1);
    ASSERT_NE(map, nullptr);
    const int inUse = GetTempRenderTexturePool()->GetInUseCount();
    VisibleLight light;
    light.type = 1;
    ShaderLab::ShaderPassContext context;
    RenderTexture* collected = CollectScreenSpaceShadowsWith(*collector, view, light, map, 1, context);
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(std::string(collected->GetName()), "Screenspace ShadowMap");
    EXPECT_EQ(collected->GetWidth(), 32);
    EXPECT_EQ(collected->GetColorFormat(), kRTFormatARGB32);
    // The map went back; the collected texture is handed out.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), inUse);
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    EXPECT_TRUE(keywords.IsEnabled(FindOrCreateShaderKeyword("SHADOWS_SCREEN")));
    EXPECT_FALSE(keywords.IsEnabled(FindOrCreateShaderKeyword("SHADOWS_DEPTH")));
    EXPECT_FALSE(keywords.IsEnabled(FindOrCreateShaderKeyword("SHADOWS_OFF")));
}

namespace
{
// A view at a point looking down +z, 64 x 64 pixels, near 0.5, far 50. (The fits of a camera
// turning or with an oblique projection are tested with the camera.)
class CascadeFitTest : public ::testing::Test
{
protected:
    CameraView& Aimed(const Vector3f& position)
    {
        m_Views.push_back(std::make_unique<pipetest::TestView>());
        pipetest::TestView& view = *m_Views.back();
        view.position = position;
        view.viewport = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
        view.nearClip = 0.5f;
        view.farClip = 50.0f;
        view.Update();
        return view;
    }
    // A light looking down at 50 degrees, turned 30 degrees about y.
    static Matrix4x4f LightRotation()
    {
        Matrix4x4f rotation;
        QuaternionToMatrix(EulerToQuaternion(Vector3f(50.0f, 30.0f, 0.0f) * (3.14159265f / 180.0f)),
                           rotation);
        return rotation;
    }
    static MinMaxAABB Box(const Vector3f& low, const Vector3f& high)
    {
        MinMaxAABB box;
        box.Encapsulate(low);
        box.Encapsulate(high);
        return box;
    }

    std::vector<std::unique_ptr<pipetest::TestView>> m_Views;
};
} // namespace

TEST_F(CascadeFitTest, SlicesWithoutCastersCoverageOrReceiversAreDisabled)
{
    CameraView& camera = Aimed(Vector3f(0, 1, 0));
    ShadowCullingContext context;
    SetupShadowCullingContext(camera, Vector3f(0, 1, 0), context);
    const Matrix4x4f light = LightRotation();
    const MinMaxAABB casters = Box(Vector3f(-5, 0, 0), Vector3f(5, 2, 10));
    const float fractions[5] = {0, 1, 1.01f, 1.0201f, 1.030301f};
    CascadeFitSettings settings;
    settings.tileWidth = settings.tileHeight = 256;
    CascadeSlice slice;
    slice.enabled = true;
    EXPECT_FALSE(
        SetupCascadeSlice(context, MinMaxAABB(), MinMaxAABB(), fractions, 0, settings, light, slice));
    EXPECT_FALSE(slice.enabled);

    // A shadow distance that does not reach past the near plane covers nothing.
    ShadowCullingContext shortRange = context;
    shortRange.shadowDistance = 0.25f;
    EXPECT_FALSE(SetupCascadeSlice(shortRange, casters, MinMaxAABB(), fractions, 0, settings, light, slice));

    // Close fit: receivers behind the camera leave no part of the slice; receivers in view
    // give a slice no wider than they need.
    settings.projection = 0;
    EXPECT_FALSE(SetupCascadeSlice(context, casters, Box(Vector3f(-1, 0, -20), Vector3f(1, 1, -18)),
                                   fractions, 0, settings, light, slice));
    ASSERT_TRUE(SetupCascadeSlice(context, casters, Box(Vector3f(-1, 0, 4), Vector3f(1, 1, 6)), fractions, 0,
                                  settings, light, slice));
    EXPECT_LT(2.0f / slice.projection.Get(0, 0), 5.0f);
    settings.projection = 1;
    CascadeSlice stable;
    ASSERT_TRUE(SetupCascadeSlice(context, casters, MinMaxAABB(), fractions, 0, settings, light, stable));
    EXPECT_GT(2.0f / stable.projection.Get(0, 0), 20.0f); // the whole view up to the distance

    // The near plane offset pulls the near plane towards the light.
    settings.nearPlaneOffset = 3.0f;
    CascadeSlice offset;
    ASSERT_TRUE(SetupCascadeSlice(context, casters, MinMaxAABB(), fractions, 0, settings, light, offset));
    EXPECT_NEAR(offset.projectionNear, stable.projectionNear - 3.0f, 1e-4f);
    EXPECT_NEAR(offset.projectionFar, stable.projectionFar, 1e-4f);
}

TEST_F(CascadeFitTest, CastersAreAssignedToTheCascadesTheyReach)
{
    CameraView& camera = Aimed(Vector3f(0, 1, 0));
    ShadowCullingContext context;
    SetupShadowCullingContext(camera, Vector3f(0, 1, 0), context);
    // A light straight down: its x, y are the ground's x and z.
    Matrix4x4f light;
    QuaternionToMatrix(EulerToQuaternion(Vector3f(90.0f, 0.0f, 0.0f) * (3.14159265f / 180.0f)), light);
    const Vector3f down(light.Get(0, 2), light.Get(1, 2), light.Get(2, 2));
    ASSERT_NEAR(down.y, -1.0f, 1e-5f);
    float fractions[5], distances[5];
    ComputeCascadeSplits(4, 0.33f, Vector3f(0.067f, 0.2f, 0.467f), 0.5f, 50.0f, fractions, distances);
    CascadeFitSettings settings;
    settings.projection = 1;
    settings.cascadeCount = 4;
    settings.tileWidth = settings.tileHeight = 256;
    const MinMaxAABB all = Box(Vector3f(-60, 0, -60), Vector3f(60, 3, 60));
    CascadeSlice slices[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SetupCascadeSlice(context, all, MinMaxAABB(), fractions, i, settings, light, slices[i]))
            << i;
    // Cascade 0 covers the first metres, cascade 3 the last stretch up to the distance.
    ShadowCasterCascades casters[3];
    casters[0].bounds = AABB(Vector3f(0, 0.5f, 2.0f), Vector3f(0.5f, 0.5f, 0.5f));   // next to the camera
    casters[1].bounds = AABB(Vector3f(0, 0.5f, 40.0f), Vector3f(0.5f, 0.5f, 0.5f));  // far ahead
    casters[2].bounds = AABB(Vector3f(0, 0.5f, -30.0f), Vector3f(0.5f, 0.5f, 0.5f)); // far behind
    AssignCastersToCascades(casters, 3, slices, 4, light, down, context, 1);
    EXPECT_TRUE(casters[0].cascadeMask & 1u);
    EXPECT_FALSE(casters[0].cascadeMask & 8u);
    EXPECT_FALSE(casters[1].cascadeMask & 1u);
    EXPECT_TRUE(casters[1].cascadeMask & 8u);
    EXPECT_EQ(casters[2].cascadeMask, 0u);

    // Close fit with one cascade keeps whatever the casters had.
    casters[0].cascadeMask = 5u;
    AssignCastersToCascades(casters, 1, slices, 1, light, down, context, 0);
    EXPECT_EQ(casters[0].cascadeMask, 5u);
}

TEST(ShadowMaps, CasterSortKeysGroupMaterialsThenMeshesThenDepthWithTwoSidedLast)
{
    struct Case
    {
        uint32_t mesh;
        float depth;
        bool twoSided;
        uint32_t hash;
    };
    const Case cases[] = {
        {7, 0.5f, true, 1},   // two-sided: after every one-sided caster
        {7, 0.9f, false, 2},  // material 2 after material 1
        {9, 0.1f, false, 1},  // mesh 9 after mesh 3 within material 1
        {3, 0.8f, false, 1},  // farther than the next one
        {3, 0.2f, false, 1},  // nearest of mesh 3
        {3, -4.0f, false, 1}, // clamped to 0: first
    };
    std::vector<ShadowCasterSortKey> keys;
    for (int i = 0; i < int(std::size(cases)); ++i)
        keys.push_back(
            MakeShadowCasterSortKey(cases[i].mesh, cases[i].depth, cases[i].twoSided, cases[i].hash, i, 0));
    std::stable_sort(keys.begin(), keys.end());
    const int expected[] = {5, 4, 3, 2, 1, 0};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].caster, expected[i]) << i;
    const ShadowCasterSortKey key = MakeShadowCasterSortKey(0x12345, 2.0f, true, 0xFFFFFFFFu, 0, 0);
    EXPECT_EQ(key.low, (0x2345u << 16) | 16383u);
    EXPECT_EQ(key.high, 0xFFFFFFFFu);
}

namespace
{
// Remembers each viewport, each forced cull mode and which caster drew under which viewport.
class ShadowDrawDevice : public RenderTargetRecordingDevice
{
public:
    // Programs as the shader runtime asks for them, so passes can be set.
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput&) override
    {
        return source.empty() ? nullptr : new shaderlabtest::RecordedGpuProgram(source, false);
    }
    void DestroyGpuProgram(GpuProgram* program) override { delete program; }
    void DestroySubProgram(GpuProgram*) override {}
    void SetViewport(const RectInt& rect) override
    {
        viewport = rect;
        viewports.push_back(rect);
    }
    void SetForceCullMode(int mode) override
    {
        GfxDevice::SetForceCullMode(mode);
        cullModes.push_back(mode);
    }
    std::vector<RectInt> viewports;
    std::vector<int> cullModes;
};

class ShadowCasterDouble : public BaseRenderer
{
public:
    ShadowCasterDouble(int material, ShadowCastingMode mode, const AABB& bounds,
                       std::vector<std::string>& log, const ShadowDrawDevice& device, std::string name)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Bounds(bounds), m_Log(log), m_Device(device),
          m_Name(std::move(name))
    {
        m_ShadowCastingMode = mode;
    }
    void Render(int, const ChannelAssigns&) override
    {
        m_Log.push_back(m_Name + "@" + std::to_string(m_Device.viewport.x) + " cull " +
                        std::to_string(m_Device.GetForcedCullMode()));
        if (fades != nullptr)
        {
            int slot = -1;
            EXPECT_TRUE(FindBuiltinVectorParam("zelva_LODFade", &slot));
            fades->push_back(
                const_cast<ShadowDrawDevice&>(m_Device).GetBuiltinParamValues().GetVectorParam(slot).x);
        }
    }
    // Where Render writes the LOD fade it draws with (none: not recorded).
    std::vector<float>* fades = nullptr;
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(m_Material); }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix.SetIdentity();
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB = m_Bounds;
    }

private:
    int m_Material;
    AABB m_Bounds;
    std::vector<std::string>& m_Log;
    const ShadowDrawDevice& m_Device;
    std::string m_Name;
};

RenderTexture* NoCollection(CameraView&, const VisibleLight&, RenderTexture*, int,
                            ShaderLab::ShaderPassContext&)
{
    return nullptr;
}

// A directional light's map drawn for a view at the origin looking along +z, with the
// screen-space collection in use so that the quality level's two cascades apply.
class ShadowMapDrawTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        RenderTextureTestBase::SetUp();
        SetGfxDevice(&m_Draws);
        RenderTexture::SetEnabled(true);
        classtest::FillFactories<RenderTexture>();
        CreateTempRenderTexturePool();
        GetGraphicsCaps().videoMemoryMB = 512.0f;
        GetGraphicsCaps().supportsNativeShadowMap = true;
        m_SavedHooks = GetShadowMapHooks();
        InstallShadowMapRendering();
        ShadowMapHooks hooks = GetShadowMapHooks();
        hooks.collectScreenSpaceShadows = &NoCollection;
        hooks.screenSpaceCollectionAvailable = nullptr;
        SetShadowMapHooks(hooks);

        m_Quality =
            static_cast<QualitySettings*>(QualitySettings::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Quality);
        m_Quality->Reset();
        m_Quality->m_QualitySettings.assign(1, QualitySetting());
        QualitySetting& level = m_Quality->m_QualitySettings[0];
        level.shadows = 1;
        level.shadowCascades = 2;
        level.shadowDistance = 40.0f;
        level.shadowProjection = 1;
        level.shadowNearPlaneOffset = 0.0f;
        m_Quality->m_CurrentQuality = 0;

        m_View.nearClip = 0.5f;
        m_View.farClip = 50.0f;
        m_View.viewport = Rectf(0.0f, 0.0f, 800.0f, 600.0f);
        m_View.shadowDistance = 40.0f;
        m_View.Update();
        // The shadows read the level from the render's record.
        FillRecordSettings(m_View.GetRenderLoop().record, nullptr, m_Quality, nullptr);

        lighttest::EnsureLightingClasses();
        m_Light = rendertest::LightRecord(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
        m_Light.instanceID = 1;
        m_Light.shadows.m_Type = kShadowHard;
        // Shining forward and down, at 45 degrees.
        Matrix4x4f rotation;
        QuaternionToMatrix(EulerToQuaternion(Vector3f(45.0f, 0.0f, 0.0f) * (3.14159265f / 180.0f)), rotation);
        m_Visible.data = &m_Light;
        m_Visible.type = kLightDirectional;
        m_Visible.forward = Vector3f(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
        Matrix4x4f::Invert_Full(rotation, m_Visible.worldToLocal);
        m_Visible.screenRect[2] = m_Visible.screenRect[3] = 1.0f;

        pipetest::EnsureShaderAndMaterialClasses();
        m_Shader = pipetest::ProduceHeld<Shader>();
        EXPECT_TRUE(m_Shader->ReplaceSource(
            "Shader \"Test/Caster\" { SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } "
            "Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" "
            "{ \"f\" } } } } }"));
        m_Material = pipetest::ProduceHeld<Zelva::Material>();
        m_Material->SetShader(m_Shader.get());
    }
    void TearDown() override
    {
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        Object::DestroySingleObject(m_Quality);
        SetShadowMapHooks(m_SavedHooks);
        m_Casters.clear();
        m_Material.reset();
        m_Shader.reset();
        SetGfxDevice(&m_Device);
        RenderTextureTestBase::TearDown();
    }
    void AddCaster(const char* name, const Vector3f& center, ShadowCastingMode mode)
    {
        m_Casters.push_back(std::make_unique<ShadowCasterDouble>(m_Material->GetInstanceID(), mode,
                                                                 AABB(center, Vector3f(0.5f, 0.5f, 0.5f)),
                                                                 m_Log, m_Draws, name));
        SceneNode node;
        node.renderer = m_Casters.back().get();
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(center, Vector3f(0.5f, 0.5f, 0.5f)));
    }
    void ListCasters(CullResults& results)
    {
        results.parameters.renderers[kCullListDynamic].nodes = m_Nodes.data();
        results.parameters.renderers[kCullListDynamic].bounds = m_Bounds.data();
        results.parameters.renderers[kCullListDynamic].count = int(m_Nodes.size());
    }

    ShadowDrawDevice m_Draws;
    ShadowMapHooks m_SavedHooks;
    QualitySettings* m_Quality = nullptr;
    // A 800 x 600 view at the origin looking down +z, near 0.5, far 50, shadows to 40.
    pipetest::TestView m_View;
    LightRenderData m_Light;
    VisibleLight m_Visible;
    pipetest::Held<Shader> m_Shader;
    pipetest::Held<Zelva::Material> m_Material;
    std::vector<std::unique_ptr<ShadowCasterDouble>> m_Casters;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<std::string> m_Log;
};

// The ground in front of the camera: what the render loop would give as receivers.
MinMaxAABB GroundReceivers()
{
    MinMaxAABB receivers;
    receivers.Encapsulate(Vector3f(-10.0f, -1.0f, 0.0f));
    receivers.Encapsulate(Vector3f(10.0f, 0.0f, 40.0f));
    return receivers;
}
} // namespace

TEST_F(ShadowMapDrawTest, TwoCascadesDrawTheirOwnCastersIntoTilesSideBySide)
{
    ASSERT_LT(m_Visible.forward.y, 0.0f);
    ASSERT_GT(m_Visible.forward.z, 0.0f);
    AddCaster("near", Vector3f(0.0f, 0.5f, 3.0f), kShadowCastingOn);
    AddCaster("far", Vector3f(0.0f, 0.5f, 32.0f), kShadowCastingTwoSided);
    CullResults results;
    ListCasters(results);
    const MinMaxAABB receivers = GroundReceivers();

    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, receivers);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cascadeCount, 2);
    // Split distances: near, near + 1/3 of the way to the shadow distance, the distance, then
    // growing by 1 %.
    EXPECT_FLOAT_EQ(data->splitDistances[0], 0.5f);
    EXPECT_FLOAT_EQ(data->splitDistances[1], 0.5f + (1.0f / 3.0f) * 39.5f);
    EXPECT_FLOAT_EQ(data->splitDistances[2], 40.0f);

    ShaderLab::ShaderPassContext context;
    RenderTexture* map = CreateAndRenderShadowMap(*data, context);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(map->GetName()), "Shadowmap");
    // A comparison map collected into screen space is filtered.
    EXPECT_EQ(map->GetColorFormat(), kRTFormatShadowMap);
    EXPECT_EQ(map->GetFilterMode(), 1);
    // The matrices are there once the map is drawn (its set-up job has run).
    // The slots of the cascades that do not exist hold cascade 0's matrix.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(data->worldToShadow[2].GetPtr()[i], data->worldToShadow[0].GetPtr()[i]) << i;
        EXPECT_EQ(data->worldToShadow[3].GetPtr()[i], data->worldToShadow[0].GetPtr()[i]) << i;
    }
    // Cascade 0's atlas half: x in [0, 0.5] for a point it covers, cascade 1's in [0.5, 1].
    const Vector3f nearPoint = data->worldToShadow[0].MultiplyPoint3(Vector3f(0.0f, 0.0f, 3.0f));
    const Vector3f farPoint = data->worldToShadow[1].MultiplyPoint3(Vector3f(0.0f, 0.0f, 32.0f));
    EXPECT_GT(nearPoint.x, 0.0f);
    EXPECT_LT(nearPoint.x, 0.5f);
    EXPECT_GT(farPoint.x, 0.5f);
    EXPECT_LT(farPoint.x, 1.0f);
    EXPECT_GT(data->splitSpheres[1].w, data->splitSpheres[0].w);
    const int width = map->GetWidth(), height = map->GetHeight();
    EXPECT_EQ(width, 2 * height);
    // One tile per cascade, side by side, without the single cascade's border (the first
    // viewport is the full one of binding the map).
    ASSERT_EQ(m_Draws.viewports.size(), 3u);
    EXPECT_EQ(m_Draws.viewports[0].width, width);
    EXPECT_EQ(m_Draws.viewports[1].x, 0);
    EXPECT_EQ(m_Draws.viewports[1].width, width / 2);
    EXPECT_EQ(m_Draws.viewports[2].x, width / 2);
    EXPECT_EQ(m_Draws.viewports[2].height, height);
    // The near caster only reaches cascade 0, the far one only cascade 1, drawn with culling off.
    const std::string secondTile = std::to_string(width / 2);
    EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "near@0 cull -1"), 1) << ::testing::PrintToString(m_Log);
    EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "far@" + secondTile + " cull 0"), 1)
        << ::testing::PrintToString(m_Log);
    EXPECT_EQ(std::count(m_Log.begin(), m_Log.end(), "far@0 cull 0"), 0);
    EXPECT_EQ(m_Draws.GetForcedCullMode(), -1);
    EXPECT_EQ(m_Draws.GetGlobalDepthBias(), 0.0f);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    ReleaseShadowMap(data);
}

TEST_F(ShadowMapDrawTest, WithoutScreenSpaceCollectionOneCascadeKeepsABorderAndCastersOutOfRangeGiveNoMap)
{
    ShadowMapHooks hooks = GetShadowMapHooks();
    hooks.collectScreenSpaceShadows = nullptr;
    SetShadowMapHooks(hooks);
    AddCaster("near", Vector3f(0.0f, 0.5f, 3.0f), kShadowCastingOn);
    CullResults results;
    ListCasters(results);
    const MinMaxAABB receivers = GroundReceivers();
    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, receivers);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cascadeCount, 1);
    ShaderLab::ShaderPassContext context;
    RenderTexture* map = CreateAndRenderShadowMap(*data, context);
    ASSERT_NE(map, nullptr);
    // Hard shadows read single texels of the map.
    EXPECT_EQ(map->GetFilterMode(), 0);
    ASSERT_EQ(m_Draws.viewports.size(), 2u);
    EXPECT_EQ(m_Draws.viewports[1].x, 1);
    EXPECT_EQ(m_Draws.viewports[1].width, map->GetWidth() - 2);
    EXPECT_EQ(m_Log, std::vector<std::string>{"near@1 cull -1"});
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    ReleaseShadowMap(data);

    // A caster far behind the camera and away from the light casts into nothing in view.
    m_Casters.clear();
    m_Nodes.clear();
    m_Bounds.clear();
    AddCaster("behind", Vector3f(0.0f, -30.0f, -60.0f), kShadowCastingOn);
    CullResults none;
    ListCasters(none);
    EXPECT_EQ(PrepareShadowMap(none, &m_View, m_Visible, receivers), nullptr);
}

TEST_F(ShadowMapDrawTest, ASpotLightCastsOnlyFromWithinItsCone)
{
    // A spot light 4 m up and 4 m ahead of the camera, looking straight down, 40 degrees wide.
    Matrix4x4f rotation;
    QuaternionToMatrix(EulerToQuaternion(Vector3f(90.0f, 0.0f, 0.0f) * (3.14159265f / 180.0f)), rotation);
    VisibleLight spot = m_Visible;
    spot.type = kLightSpot;
    spot.position = Vector3f(0.0f, 4.0f, 4.0f);
    spot.forward = Vector3f(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
    ASSERT_NEAR(spot.forward.y, -1.0f, 1e-5f);
    spot.spotAngle = 40.0f;
    spot.range = 10.0f;
    Matrix4x4f lightToWorld = rotation;
    lightToWorld.SetPosition(spot.position);
    Matrix4x4f::Invert_Full(lightToWorld, spot.worldToLocal);
    spot.screenRect[2] = spot.screenRect[3] = 0.5f;
    m_Light.type = kLightSpot;

    AddCaster("under the light", Vector3f(0.0f, 1.0f, 4.0f), kShadowCastingOn);
    // In view and within the light's range, but well outside its cone.
    AddCaster("beside the light", Vector3f(1.5f, 1.0f, 6.0f), kShadowCastingOn);
    CullResults results;
    ListCasters(results);
    const MinMaxAABB receivers = GroundReceivers();
    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, spot, receivers);
    ASSERT_NE(data, nullptr);
    ShaderLab::ShaderPassContext context;
    RenderTexture* map = CreateAndRenderShadowMap(*data, context);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(m_Log.size(), 1u);
    EXPECT_EQ(m_Log[0].rfind("under the light@", 0), 0u) << m_Log[0];
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    ReleaseShadowMap(data);
}

TEST_F(ShadowMapDrawTest, CastersOfOneMaterialDrawWithTheirOwnLODFade)
{
    AddCaster("whole", Vector3f(0.0f, 0.5f, 3.0f), kShadowCastingOn);
    AddCaster("fading", Vector3f(1.0f, 0.5f, 3.0f), kShadowCastingOn);
    // The second caster is level 0 of a group cross-fading from level 0 to level 1.
    const uint8_t selected[2] = {0, 3};
    const float groupFades[2] = {0.0f, 0.3f};
    LODDataRecord lod;
    lod.selectedMasks = selected;
    lod.fades = groupFades;
    lod.count = 2;
    m_Nodes[1].lodMask = 1;
    m_Nodes[1].lodGroupIndex = 1;
    std::vector<float> fades;
    for (auto& caster : m_Casters)
        caster->fades = &fades;
    CullResults results;
    ListCasters(results);
    results.parameters.lodData = &lod;
    results.parameters.lodDataCount = 1;
    const MinMaxAABB receivers = GroundReceivers();
    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, receivers);
    ASSERT_NE(data, nullptr);
    ShaderLab::ShaderPassContext context;
    RenderTexture* map = CreateAndRenderShadowMap(*data, context);
    ASSERT_NE(map, nullptr);
    // Both draw in every cascade they reach, each time with its own fade.
    ASSERT_GE(m_Log.size(), 2u);
    ASSERT_EQ(fades.size(), m_Log.size());
    EXPECT_EQ(std::count_if(m_Log.begin(), m_Log.end(),
                            [](const std::string& l) { return l.rfind("fading", 0) == 0; }),
              std::count_if(m_Log.begin(), m_Log.end(),
                            [](const std::string& l) { return l.rfind("whole", 0) == 0; }));
    for (size_t i = 0; i < m_Log.size(); ++i)
        EXPECT_FLOAT_EQ(fades[i], m_Log[i].rfind("fading", 0) == 0 ? 0.3f : 0.0f) << m_Log[i];
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    ReleaseShadowMap(data);
}

TEST_F(ShadowMapDrawTest, CastersOnlyOutsideTheViewFitNoCascadeAndGiveNoMap)
{
    // Above and behind the camera, on the light's side: it casts into the view, but no caster
    // inside the view sets the depth range, so no slice can be fitted.
    AddCaster("behind", Vector3f(0.0f, 6.0f, -2.0f), kShadowCastingOn);
    CullResults results;
    ListCasters(results);
    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, GroundReceivers());
    ASSERT_NE(data, nullptr);
    ShaderLab::ShaderPassContext context;
    const int inUse = GetTempRenderTexturePool()->GetInUseCount();
    EXPECT_EQ(CreateAndRenderShadowMap(*data, context), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), inUse);
    EXPECT_TRUE(m_Log.empty());
    ReleaseShadowMap(data);
}

namespace
{
// What the engine-wide shadow-caster callbacks were shown: the renderers of every culled list.
std::vector<BaseRenderer*> s_CulledCasters;
int s_CasterCallbackCount = 0;

void RecordCulledCasters(IndexList const* lists, RendererCullData const* renderers)
{
    ++s_CasterCallbackCount;
    for (int l = 0; l < kCullListCount; ++l)
        for (int k = 0; k < lists[l].size; ++k)
            s_CulledCasters.push_back(renderers[l].nodes[lists[l].indices[k]].renderer);
}
} // namespace

TEST_F(ShadowMapDrawTest, MixedLightsDropLightmappedCastersWhenAskedAndTheCallbacksAndCounterSeeTheCasters)
{
    AddCaster("plain", Vector3f(0.0f, 0.5f, 3.0f), kShadowCastingOn);
    AddCaster("baked", Vector3f(1.5f, 0.5f, 3.0f), kShadowCastingOn);
    m_Casters[1]->SetLightmapIndexIntNoDirty(0);
    GlobalCallbacks::Get().shadowCastersCulled.Register(&RecordCulledCasters);
    struct Case
    {
        bool exclude;
        int lightmapping; // 1 mixed, 2 baked, 4 realtime
        bool bakedCasts;
    };
    const Case cases[] = {{false, 1, true}, {true, 1, false}, {true, 4, true}, {true, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "exclude " << c.exclude << ", lightmapping " << c.lightmapping);
        m_Light.lightmappingMode = c.lightmapping;
        s_CulledCasters.clear();
        s_CasterCallbackCount = 0;
        m_Log.clear();
        CullResults results;
        ListCasters(results);
        results.parameters.excludeLightmappedShadowCasters = c.exclude;
        ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, GroundReceivers());
        ASSERT_NE(data, nullptr);
        // One call for the light, before its map is drawn, with the casters the map gets.
        EXPECT_EQ(s_CasterCallbackCount, 1);
        std::vector<BaseRenderer*> expected = {m_Casters[0].get()};
        if (c.bakedCasts)
            expected.push_back(m_Casters[1].get());
        EXPECT_EQ(s_CulledCasters, expected);
        m_Draws.GetFrameStats().ResetFrame();
        ShaderLab::ShaderPassContext context;
        RenderTexture* map = CreateAndRenderShadowMap(*data, context);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(std::count_if(m_Log.begin(), m_Log.end(),
                                [](const std::string& line) { return line.rfind("baked@", 0) == 0; }) > 0,
                  c.bakedCasts);
        // Every caster part counts once for each cascade it is drawn into.
        EXPECT_GE(m_Log.size(), c.bakedCasts ? 2u : 1u);
        EXPECT_EQ(m_Draws.GetFrameStats().shadowCasters, int(m_Log.size()));
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        ReleaseShadowMap(data);
    }
    GlobalCallbacks::Get().shadowCastersCulled.Unregister(&RecordCulledCasters);
}

namespace
{
// An occlusion module whose shadow-caster query answers 7 and hides the casters right of x = 1.
class CasterOcclusionDouble : public scenetest::OcclusionDouble
{
public:
    UmbraShadowCasterWorkspace* CreateShadowCasterWorkspace() override
    {
        ++workspaces;
        return reinterpret_cast<UmbraShadowCasterWorkspace*>(&workspaceBlock);
    }
    void DestroyShadowCasterWorkspace(UmbraShadowCasterWorkspace* workspace) override
    {
        EXPECT_EQ(workspace, reinterpret_cast<UmbraShadowCasterWorkspace*>(&workspaceBlock));
        --workspaces;
    }
    int QueryShadowCasterVisibility(UmbraShadowCasterWorkspace*, int flags, const UmbraOcclusionData*,
                                    const UmbraSceneBuffer*, const Vector3f& direction, const Vector3f* pairs,
                                    int pairCount) override
    {
        queryFlags = flags;
        queryDirection = direction;
        pointPairs.assign(pairs, pairs + 2 * pairCount);
        return 7;
    }
    int CullShadowCasters(const UmbraShadowCasterWorkspace*, const AABB* bounds, int* indices, int count,
                          int lightQueryValue) override
    {
        queryValues.push_back(lightQueryValue);
        int kept = 0;
        for (int k = 0; k < count; ++k)
            if (bounds[indices[k]].GetCenter().x <= 1.0f)
                indices[kept++] = indices[k];
        return kept;
    }
    int workspaceBlock = 0;
    int workspaces = 0;
    int queryFlags = -1;
    Vector3f queryDirection = Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<Vector3f> pointPairs;
    std::vector<int> queryValues;
};
} // namespace

TEST_F(ShadowMapDrawTest, AnOcclusionCulledViewLetsTheOcclusionModuleChooseADirectionalLightsCasters)
{
    AddCaster("seen", Vector3f(0.0f, 0.5f, 3.0f), kShadowCastingOn);
    AddCaster("hidden", Vector3f(3.0f, 0.5f, 3.0f), kShadowCastingOn);
    // Well outside the caster planes (behind the camera, away from the light): without
    // occlusion it is culled, with occlusion the module alone decides.
    AddCaster("behind", Vector3f(0.0f, -20.0f, -30.0f), kShadowCastingOn);
    s_CulledCasters.clear();
    GlobalCallbacks::Get().shadowCastersCulled.Register(&RecordCulledCasters);
    {
        CasterOcclusionDouble occlusion;
        int data = 0;
        CullResults results;
        ListCasters(results);
        results.useOcclusion = true;
        results.parameters.occlusionData = reinterpret_cast<UmbraOcclusionData*>(&data);
        results.parameters.occlusionQueryOption = 3;
        ShadowMapRenderData* data2 = PrepareShadowMap(results, &m_View, m_Visible, GroundReceivers());
        ASSERT_NE(data2, nullptr);
        EXPECT_EQ(occlusion.workspaces, 0) << "the workspace is released once the casters are culled";
        EXPECT_EQ(occlusion.queryFlags, 3);
        EXPECT_FLOAT_EQ(occlusion.queryDirection.y, -m_Visible.forward.y);
        EXPECT_FLOAT_EQ(occlusion.queryDirection.z, -m_Visible.forward.z);
        // The bounds of every listed renderer as (min, max).
        ASSERT_EQ(occlusion.pointPairs.size(), 6u);
        EXPECT_FLOAT_EQ(occlusion.pointPairs[2].x, 2.5f);
        EXPECT_FLOAT_EQ(occlusion.pointPairs[3].x, 3.5f);
        ASSERT_FALSE(occlusion.queryValues.empty());
        for (int value : occlusion.queryValues)
            EXPECT_EQ(value, 7);
        EXPECT_EQ(s_CulledCasters, (std::vector<BaseRenderer*>{m_Casters[0].get(), m_Casters[2].get()}));
        ReleaseShadowMap(data2);
    }
    // Without occlusion the planes decide: the caster behind goes, the one on the right stays.
    s_CulledCasters.clear();
    CullResults results;
    ListCasters(results);
    ShadowMapRenderData* data = PrepareShadowMap(results, &m_View, m_Visible, GroundReceivers());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(s_CulledCasters, (std::vector<BaseRenderer*>{m_Casters[0].get(), m_Casters[1].get()}));
    ReleaseShadowMap(data);
    GlobalCallbacks::Get().shadowCastersCulled.Unregister(&RecordCulledCasters);
}

TEST(ShadowMapInstall, WithoutTheCollectionShaderTheInstalledCollectionIsNotInUse)
{
    const ShadowMapHooks saved = GetShadowMapHooks();
    InstallShadowMapRendering();
    ASSERT_NE(GetShadowMapHooks().collectScreenSpaceShadows, nullptr);
    // No data holds "Hidden/Internal-PrePassCollectShadows" here: receivers keep reading the
    // shadow map, with one cascade.
    EXPECT_FALSE(UsesScreenSpaceShadows());
    ShadowMapHooks hooks = GetShadowMapHooks();
    hooks.screenSpaceCollectionAvailable = nullptr;
    SetShadowMapHooks(hooks);
    EXPECT_TRUE(UsesScreenSpaceShadows());
    SetShadowMapHooks(saved);
}
