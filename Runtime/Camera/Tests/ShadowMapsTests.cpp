// Shadow maps: the map sizes per light type, the resolution shift (stored values outside 0-3
// included), the fade constants without a fade distance and the shadow keyword rules.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Shadows/ShadowInterfaces.h"
#include "Runtime/Camera/Shadows/ShadowMaps.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
    Camera* camera = camtest::NewLooseCamera();
    const Vector4f data = ComputeLightShadowData(*camera, 0.75f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(data.x, 0.25f);
    EXPECT_TRUE(std::isinf(data.y) && data.y > 0.0f);
    EXPECT_EQ(data.z, 0.0f);
    EXPECT_EQ(data.w, 1.0f);
    // With a fade distance: s = fade - 0.2 x distance, z = 1 / (fade - s), w = -s x z.
    const Vector4f faded = ComputeLightShadowData(*camera, 1.0f, 20.0f, 10.0f);
    EXPECT_FLOAT_EQ(faded.z, 1.0f / 4.0f);
    EXPECT_FLOAT_EQ(faded.w, -6.0f / 4.0f);
    Object::DestroySingleObject(camera);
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
    SetShadowKeywords(context, 2, 1, false, true);
    EXPECT_TRUE(keywords.IsEnabled(cube));
    EXPECT_FALSE(keywords.IsEnabled(native));
    EXPECT_FALSE(keywords.IsEnabled(depth));
    EXPECT_FALSE(keywords.IsEnabled(off));
    EXPECT_TRUE(keywords.IsEnabled(single)); // left as it was

    // Directional, soft but not allowed, close fit (no quality settings): depth with native.
    SetShadowKeywords(context, 1, 2, false, false);
    EXPECT_TRUE(keywords.IsEnabled(depth));
    EXPECT_TRUE(keywords.IsEnabled(native));
    EXPECT_FALSE(keywords.IsEnabled(soft));
    EXPECT_FALSE(keywords.IsEnabled(spheres));
    EXPECT_FALSE(keywords.IsEnabled(cube));
    SetShadowKeywords(context, 1, 2, true, true);
    EXPECT_TRUE(keywords.IsEnabled(screen));
    EXPECT_TRUE(keywords.IsEnabled(soft));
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
        if (Object::RTTI* record = Object::ClassIDToRTTI(RenderTexture::GetClassIDStatic());
            record != nullptr && record->factory == nullptr)
            record->factory = &RenderTexture::PRODUCE;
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
    camtest::EnsureShaderAndMaterialClasses();
    camtest::Held<Shader> shader = camtest::ProduceHeld<Shader>();
    ASSERT_TRUE(shader->ReplaceSource("Shader \"Test/Collect\" { SubShader { Pass { Program \"vp\" { "
                                      "SubProgram \"null \" { \"v\" } } Program \"fp\" "
                                      "{ SubProgram \"null \" { \"f\" } } } } }"));
    camtest::Held<Zelva::Material> collector = camtest::ProduceHeld<Zelva::Material>();
    collector->SetShader(shader.get());
    Camera* camera = camtest::NewLooseCamera();
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(64, 64, 2, kRTFormatDepth, 0, 0, 1);
    ASSERT_NE(map, nullptr);
    const int inUse = GetTempRenderTexturePool()->GetInUseCount();
    VisibleLight light;
    light.type = 1;
    ShaderLab::ShaderPassContext context;
    RenderTexture* collected = CollectScreenSpaceShadowsWith(*collector, *camera, light, map, 1, context);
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
    Object::DestroySingleObject(camera);
}
