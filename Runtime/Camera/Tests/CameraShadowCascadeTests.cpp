// The shadow cascades fitted to a camera's own frustum: a camera that turns, and one whose
// projection a script made oblique.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Rendering/Shadows/ShadowMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A perspective camera on a game object, 64 x 64 pixels, near 0.5, far 50.
class CascadeFitTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Zelva::GameObject* owner : m_Owners)
            gotest::DestroyWithComponents(owner);
    }
    Camera& Aimed(const Vector3f& position, const Quaternionf& rotation)
    {
        Zelva::GameObject* owner = nullptr;
        Camera* camera = camtest::NewSceneCamera(owner);
        m_Owners.push_back(owner);
        owner->QueryComponentTransform()->SetPosition(position);
        owner->QueryComponentTransform()->SetRotation(rotation);
        camera->SetNear(0.5f);
        camera->SetFar(50.0f);
        return *camera;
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

    std::vector<Zelva::GameObject*> m_Owners;
};
} // namespace

TEST_F(CascadeFitTest, AnObliqueProjectionCullsShadowsWithTheRegularFrustum)
{
    Camera& camera = Aimed(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::identity());
    ShadowCullingContext regular;
    SetupShadowCullingContext(camera, Vector3f(1.0f, 2.0f, 3.0f), regular);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert_Full(regular.worldToClip, clipToWorld);
    EXPECT_TRUE(IsRegularPerspectiveFrustum(clipToWorld, regular.eyePosition, 0.5f, 50.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(regular.shadowWorldToClip.GetPtr()[i], regular.worldToClip.GetPtr()[i]) << i;

    // A near plane tilted by the projection's third row (a water reflection's clip plane).
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    oblique.Get(2, 0) = 0.4f;
    oblique.Get(2, 1) = -0.3f;
    camera.SetProjectionMatrix(oblique);
    ShadowCullingContext tilted;
    SetupShadowCullingContext(camera, Vector3f(1.0f, 2.0f, 3.0f), tilted);
    Matrix4x4f::Invert_Full(tilted.worldToClip, clipToWorld);
    EXPECT_FALSE(IsRegularPerspectiveFrustum(clipToWorld, tilted.eyePosition, 0.5f, 50.0f));
    // The shadow frustum is the regular one of the same near and far planes.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(tilted.shadowWorldToClip.GetPtr()[i], regular.shadowWorldToClip.GetPtr()[i], 1e-5f) << i;
    EXPECT_NEAR(tilted.shadowCullPlanes[0].normal.x, regular.shadowCullPlanes[0].normal.x, 1e-5f);
}

TEST_F(CascadeFitTest, StableSlicesKeepTheirSizeWhileTheCameraTurnsAndSitOnWholeTexels)
{
    const Matrix4x4f light = LightRotation();
    const Vector3f x(light.Get(0, 0), light.Get(1, 0), light.Get(2, 0));
    const Vector3f y(light.Get(0, 1), light.Get(1, 1), light.Get(2, 1));
    const MinMaxAABB casters = Box(Vector3f(-30, -1, -30), Vector3f(30, 4, 30));
    const float fractions[5] = {0, 1, 1.01f, 1.0201f, 1.030301f};
    CascadeFitSettings settings;
    settings.projection = 1;
    settings.tileWidth = settings.tileHeight = 512;
    float firstWidth = 0.0f;
    for (float yaw : {0.0f, 25.0f, 90.0f, 200.0f})
    {
        Camera& camera = Aimed(Vector3f(0.3f, 1.0f, -0.7f),
                               EulerToQuaternion(Vector3f(10.0f, yaw, 0.0f) * (3.14159265f / 180.0f)));
        ShadowCullingContext context;
        SetupShadowCullingContext(camera, Vector3f(0.3f, 1.0f, -0.7f), context);
        CascadeSlice slice;
        ASSERT_TRUE(SetupCascadeSlice(context, casters, MinMaxAABB(), fractions, 0, settings, light, slice))
            << yaw;
        const float width = 2.0f / slice.projection.Get(0, 0);
        if (firstWidth == 0.0f)
            firstWidth = width;
        EXPECT_NEAR(width, firstWidth, firstWidth * 1e-4f) << yaw;
        EXPECT_NEAR(2.0f / slice.projection.Get(1, 1), width, width * 1e-4f) << yaw;
        EXPECT_NEAR(slice.texelSizeX, width / 512.0f, 1e-5f);
        // The light sits on whole texels of its own x and y.
        const Vector3f position = slice.lightToWorld.GetPosition();
        const float texelsX = Dot(position, x) / slice.texelSizeX;
        const float texelsY = Dot(position, y) / slice.texelSizeY;
        EXPECT_NEAR(texelsX, std::round(texelsX), 2e-3f) << yaw;
        EXPECT_NEAR(texelsY, std::round(texelsY), 2e-3f) << yaw;
        // The slice's split sphere is inside the shadow distance (the far clip without quality
        // settings) and its far distance follows the sphere.
        EXPECT_GT(slice.splitRadius, 0.0f);
        EXPECT_LE(slice.sliceFar, 50.0f + 1e-3f);
        // Every caster lies between the projection's near and far planes.
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = Vector3f(i & 1 ? 30.0f : -30.0f, i & 2 ? 4.0f : -1.0f, i & 4 ? 30.0f : -30.0f);
            const float depth = -slice.view.MultiplyPoint3(corners[i]).z;
            EXPECT_GE(depth, slice.projectionNear - 1e-3f) << yaw << " " << i;
            EXPECT_LE(depth, slice.projectionFar + 1e-3f) << yaw << " " << i;
        }
    }
}
