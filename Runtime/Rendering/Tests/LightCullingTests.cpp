#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/Tests/LightCullingTestCamera.h"
#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/Tests/LightRecordTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using camtest::LightCullingTestCamera;

LightScreenRect LightCullingPointRect(const Vector3f& position, float range)
{
    Vector3f corners[8];
    GetAABBCorners(AABB(position, Vector3f(range, range, range)), corners);
    return ComputeLightScreenRect(corners, 8, range, LightCullingTestCamera());
}
} // namespace

TEST(LightCulling, SphereInViewOffViewOrDroppedByDistanceBehindThePlanes)
{
    // One culling plane, x >= 0 in front; spheres of radius 2 at decreasing x.
    const Plane planes[1] = {Plane(1.0f, 0.0f, 0.0f, 0.0f)};
    struct Case
    {
        float x;
        float radius;
        bool visible;
        bool offView;
        float fade;
    };
    const Case cases[] = {
        {1.0f, 2.0f, true, false, 0.0f},    // in front
        {-1.0f, 2.0f, true, false, 0.0f},   // behind by less than the radius
        {-2.0f, 2.0f, false, true, 1.0f},   // exactly one radius: off view, full fade
        {-3.0f, 2.0f, false, true, 0.5f},   // 1 - (3 - 2) / 2
        {-3.9f, 2.0f, false, true, 0.05f},  // near two radii: fade close to 0
        {-4.0f, 2.0f, false, false, 0.0f},  // two radii: dropped
        {-10.0f, 2.0f, false, false, 0.0f}, // far away
        {0.0f, 0.0f, false, false, 0.0f},   // degenerate sphere: never visible
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        LightCullSphere sphere;
        sphere.position = Vector3f(c.x, 0.0f, 0.0f);
        sphere.radius = c.radius;
        std::vector<int> visible;
        std::vector<OffViewLight> offView;
        CullLocalLightRange(&sphere, 0, 1, planes, 1, visible, offView);
        EXPECT_EQ(c.visible, visible.size() == 1);
        ASSERT_EQ(c.offView, offView.size() == 1);
        if (c.offView)
            EXPECT_NEAR(c.fade, offView[0].fade, 1e-5f);
    }
}

TEST(LightCulling, RangesKeepTheirIndicesInOrder)
{
    const Plane planes[1] = {Plane(1.0f, 0.0f, 0.0f, 0.0f)};
    std::vector<LightCullSphere> spheres(6);
    const float xs[6] = {5.0f, -3.0f, 1.0f, -100.0f, -1.5f, 2.0f};
    for (int i = 0; i < 6; ++i)
    {
        spheres[i].position = Vector3f(xs[i], 0.0f, 0.0f);
        spheres[i].radius = 1.0f;
    }
    std::vector<int> visible;
    std::vector<OffViewLight> offView;
    CullLocalLightRange(spheres.data(), 1, 5, planes, 1, visible, offView);
    EXPECT_EQ((std::vector<int>{2, 5}), visible);
    ASSERT_EQ(1u, offView.size());
    EXPECT_EQ(4, offView[0].index);
    EXPECT_NEAR(0.5f, offView[0].fade, 1e-6f);
}

TEST(LightCulling, ScreenRectOfPointLightBoxes)
{
    // Centred box at depth 10, half-size 1: its nearest face at depth 9 spans +-1/9 in NDC.
    const LightScreenRect centred = LightCullingPointRect(Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_TRUE(centred.onScreen);
    EXPECT_NEAR(0.5f - 1.0f / 18.0f, centred.x, 1e-4f);
    EXPECT_NEAR(1.0f / 9.0f, centred.width, 1e-4f);
    EXPECT_NEAR(0.5f - 1.0f / 18.0f, centred.y, 1e-4f);
    EXPECT_NEAR(1.0f / 9.0f, centred.height, 1e-4f);

    // Behind the camera: nothing is left in front of the near plane.
    EXPECT_FALSE(LightCullingPointRect(Vector3f(0.0f, 0.0f, -10.0f), 1.0f).onScreen);

    // Around the eye: clipped by the near plane, the rectangle covers the viewport, clamped.
    const LightScreenRect around = LightCullingPointRect(Vector3f(0.0f, 0.0f, 0.0f), 5.0f);
    EXPECT_TRUE(around.onScreen);
    EXPECT_NEAR(0.0f, around.x, 1e-5f);
    EXPECT_NEAR(1.0f, around.width, 1e-5f);

    // Off to the right, partly visible: the rectangle stays inside the viewport's right edge.
    const LightScreenRect right = LightCullingPointRect(Vector3f(10.0f, 0.0f, 10.0f), 2.0f);
    EXPECT_TRUE(right.onScreen);
    EXPECT_NEAR(1.0f, right.x + right.width, 1e-5f);
    EXPECT_GT(right.x, 0.5f);
}

TEST(LightCulling, ScreenRectOfSpotPyramid)
{
    // Apex at depth 5 pointing away from the camera; the far square at depth 15, half-size 10.
    Vector3f corners[5] = {Vector3f(0.0f, 0.0f, 5.0f), Vector3f(-10.0f, -10.0f, 15.0f),
                           Vector3f(10.0f, -10.0f, 15.0f), Vector3f(10.0f, 10.0f, 15.0f),
                           Vector3f(-10.0f, 10.0f, 15.0f)};
    const LightScreenRect rect = ComputeLightScreenRect(corners, 5, 10.0f, LightCullingTestCamera());
    EXPECT_TRUE(rect.onScreen);
    EXPECT_NEAR(0.5f - 10.0f / 30.0f, rect.x, 1e-4f);
    EXPECT_NEAR(20.0f / 30.0f, rect.width, 1e-4f);
}

TEST(LightCulling, LuminanceWeightsTheChannels)
{
    EXPECT_NEAR(0.3f * 2.0f, LightLuminance(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 2.0f), 1e-6f);
    EXPECT_NEAR(0.59f, LightLuminance(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f), 1e-6f);
    EXPECT_NEAR(0.11f * 0.5f, LightLuminance(ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f), 0.5f), 1e-6f);
}

namespace
{
// The scene's lights as the cull takes them: records made by value, culled through a list made
// of them at each cull.
class LightCullingSceneTest : public ::testing::Test
{
protected:
    // A light of that type at that position with range 2; answers its index in m_Lights.
    size_t LightCullingPlaced(LightType type, const Vector3f& position, float intensity = 1.0f)
    {
        LightRenderData light = rendertest::LightRecord(type, position);
        light.intensity = intensity;
        light.range = 2.0f;
        light.instanceID = int32_t(m_Lights.size()) + 1;
        m_Lights.push_back(light);
        return m_Lights.size() - 1;
    }
    // The instance ID the light at that index was given.
    static int32_t IDOf(size_t index) { return int32_t(index) + 1; }
    // The test camera culling the lights made so far with its own six frustum planes.
    LightCullingCamera FrustumCamera()
    {
        LightCullingCamera camera = LightCullingTestCamera(LightRenderRecords(m_Lights));
        ExtractProjectionPlanes(camera.worldToClip, m_Planes);
        camera.planes = m_Planes;
        camera.planeCount = 6;
        return camera;
    }
    // Culls the lights as they are now.
    void Cull(LightCullingCamera& camera, VisibleLightList& list)
    {
        camera.lights = LightRenderRecords(m_Lights);
        CullCameraLights(camera, list);
    }

    std::vector<LightRenderData> m_Lights;

private:
    Plane m_Planes[6];
};

int32_t VisibleID(const VisibleLight& light)
{
    return light.data != nullptr ? light.data->instanceID : 0;
}
} // namespace

TEST_F(LightCullingSceneTest, CameraLightsInGroupOrderWithMainLightAndOffViewFade)
{
    const size_t offView = LightCullingPlaced(kLightPoint, Vector3f(-10.0f - 3.0f * std::sqrt(2.0f), 0.0f, 10.0f));
    const size_t first = LightCullingPlaced(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    const size_t point = LightCullingPlaced(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    const size_t second = LightCullingPlaced(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    const size_t spot = LightCullingPlaced(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f));
    rendertest::SetSpotAngle(m_Lights[spot], 60.0f);
    LightCullingPlaced(kLightPoint, Vector3f(0.0f, 0.0f, 8.0f), 0.0005f); // too dim
    m_Lights[LightCullingPlaced(kLightPoint, Vector3f(0.0f, 0.0f, 8.0f))].cullingMask = 0;
    const size_t degenerate = LightCullingPlaced(kLightSpot, Vector3f(0.0f, 0.0f, 8.0f));
    m_Lights[degenerate].range = 0.0f;
    m_Lights[degenerate].renderable = false;
    m_Lights[LightCullingPlaced(kLightPoint, Vector3f(0.0f, 0.0f, 8.0f))].type = 7; // unknown type

    LightCullingCamera camera = FrustumCamera();
    VisibleLightList list;
    {
        logcapture::ScopedCapture log;
        Cull(camera, list);
        EXPECT_EQ(1, log.Count("Unsupported light type"));
    }

    // Equal directional lights: the first listed is the main light.
    ASSERT_EQ(5u, list.lights.size());
    const std::vector<size_t> order = {first, second, spot, point, offView};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(IDOf(order[i]), VisibleID(list.lights[i])) << i;
    EXPECT_TRUE(list.hasMainLight);
    EXPECT_EQ(2, list.directionalCount);
    EXPECT_EQ(1, list.spotCount);
    EXPECT_EQ(1, list.pointCount);
    EXPECT_EQ(1, list.offViewPointCount);
    EXPECT_FALSE(list.anyDirectionalShadows);
    EXPECT_TRUE(list.lights[3].lightsView);
    EXPECT_FALSE(list.lights[3].offView);
    EXPECT_TRUE(list.lights[4].offView);
    EXPECT_FALSE(list.lights[4].lightsView);
    EXPECT_NEAR(0.5f, list.lights[4].fade, 1e-4f);
    EXPECT_EQ(1.0f, list.lights[0].screenRect[2]);

    // A dimmer shadowed directional light counts sixteen times brighter and leads the list.
    m_Lights[second].intensity = 0.5f;
    m_Lights[second].shadows.m_Type = kShadowHard;
    Cull(camera, list);
    ASSERT_GE(list.lights.size(), 2u);
    EXPECT_EQ(IDOf(second), VisibleID(list.lights[0]));
    EXPECT_EQ(IDOf(first), VisibleID(list.lights[1]));
    EXPECT_TRUE(list.anyDirectionalShadows);

    // The cull takes the lights the camera hands it: none handed, none culled.
    camera.lights = LightRenderRecords();
    CullCameraLights(camera, list);
    EXPECT_TRUE(list.lights.empty());
    EXPECT_EQ(0, list.directionalCount);
}

TEST_F(LightCullingSceneTest, TheListKeepsItsRecordsWhenTheLightsChange)
{
    LightCullingPlaced(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    LightCullingCamera camera = FrustumCamera();
    VisibleLightList list;
    CullCameraLights(camera, list);
    // The records the camera handed go; the visible light still reads its own.
    camera.lights = LightRenderRecords();
    m_Lights.clear();
    ASSERT_EQ(1u, list.lights.size());
    ASSERT_NE(nullptr, list.lights[0].data);
    EXPECT_EQ(IDOf(0), list.lights[0].data->instanceID);
    EXPECT_EQ(kLightDirectional, list.lights[0].data->type);
}

TEST_F(LightCullingSceneTest, RangesCulledOnWorkersKeepTheRecordsOrder)
{
    // 40 point lights over three ranges: in view, off view and dropped ones interleaved.
    std::vector<size_t> inView, offView;
    for (int i = 0; i < 40; ++i)
    {
        const float x = (i % 3 == 0) ? -10.0f - 3.0f * std::sqrt(2.0f) : (i % 3 == 1 ? float(i % 7) : -40.0f);
        const size_t light = LightCullingPlaced(kLightPoint, Vector3f(x, 0.0f, 10.0f));
        if (i % 3 == 0)
            offView.push_back(light);
        else if (i % 3 == 1)
            inView.push_back(light);
    }
    LightCullingCamera camera = FrustumCamera();
    CreateJobQueue(3);
    VisibleLightList list;
    Cull(camera, list);
    DestroyJobQueue();

    ASSERT_EQ(int(inView.size()), list.pointCount);
    ASSERT_EQ(int(offView.size()), list.offViewPointCount);
    ASSERT_EQ(inView.size() + offView.size(), list.lights.size());
    for (size_t i = 0; i < inView.size(); ++i)
        EXPECT_EQ(IDOf(inView[i]), VisibleID(list.lights[i])) << i;
    for (size_t i = 0; i < offView.size(); ++i)
    {
        EXPECT_EQ(IDOf(offView[i]), VisibleID(list.lights[inView.size() + i])) << i;
        EXPECT_NEAR(0.5f, list.lights[inView.size() + i].fade, 1e-4f);
    }
}

TEST_F(LightCullingSceneTest, WithAnOcclusionResultEveryRangeDropsTheLightsTheModuleHides)
{
    // 40 point lights in view over three ranges; the module hides those right of x = 2.
    std::vector<int32_t> kept;
    for (int i = 0; i < 40; ++i)
    {
        const float x = float(i % 7) - 3.0f;
        const size_t light = LightCullingPlaced(kLightPoint, Vector3f(x, 0.0f, 10.0f));
        if (x <= 2.0f)
            kept.push_back(IDOf(light));
    }
    LightCullingPlaced(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    LightCullingCamera camera = FrustumCamera();
    scenetest::OcclusionDouble umbra;
    umbra.hideBeyondX = 2.0f;
    VisibleLightList list;
    Cull(camera, list);
    EXPECT_EQ(0, umbra.lightRanges) << "no occlusion result: the module is not asked";
    EXPECT_EQ(40, list.pointCount);

    static int visibility;
    camera.occlusion = reinterpret_cast<const UmbraVisibility*>(&visibility);
    CreateJobQueue(3);
    Cull(camera, list);
    DestroyJobQueue();
    EXPECT_EQ(3, umbra.lightRanges);
    EXPECT_EQ(1, list.directionalCount) << "directional lights are never occluded";
    ASSERT_EQ(int(kept.size()), list.pointCount);
    std::vector<int32_t> points;
    for (const VisibleLight& light : list.lights)
        if (light.type == kLightPoint)
            points.push_back(VisibleID(light));
    EXPECT_EQ(kept, points) << "the records' order is kept";
}
