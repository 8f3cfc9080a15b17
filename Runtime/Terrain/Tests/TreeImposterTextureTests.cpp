// The tree imposter texture: the texture width and prototype areas from the aspect ratios, the
// billboard factors from the pitch, the texture and hidden camera it makes (or not, without
// render textures), and when a turning camera renders the pictures again.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Each prototype adds 256 times its aspect, at most 256, plus 1: 0.5 gives 129, while 1 and 2 both
// give 257. The sum goes to the nearer power of two, a tie goes up, and 2048 is the ceiling.
TEST(TreeImposterLayout, TheWidthIsTheNearerPowerOfTwoOfThePixelSum)
{
    struct Case
    {
        const char* what;
        std::vector<float> aspects;
        int width;
    };
    const Case cases[] = {
        // 129 + 129 + 257 = 515: 512 is nearer than 1024.
        {"two narrow, one wide", {0.5f, 0.5f, 2.0f}, 512},
        // 2570 is nearer 2048 than 4096, and 2048 is the limit anyway.
        {"ten square", std::vector<float>(10, 1.0f), 2048},
        // 257 + 257 + 254 = 768, half way between 512 and 1024: the larger.
        {"a tie", {1.0f, 1.0f, 253.0f / 256.0f}, 1024},
        {"one narrow", {0.5f}, 128},
        // 40 squares sum to 10280: nearer 8192, cut to 2048.
        {"past the limit", std::vector<float>(40, 1.0f), 2048},
    };
    for (const Case& c : cases)
    {
        std::vector<Rectf> areas;
        EXPECT_EQ(TreeImposterTexture::ComputeLayout(c.aspects, areas), c.width) << c.what;
        // The cut to 2048 narrows the areas but drops none: there is one for each aspect.
        EXPECT_EQ(areas.size(), c.aspects.size()) << c.what;
    }
}

// Areas are placed by their share of the pixel sum, 515, and then drawn in by one texel of the
// final width, 512, on each side. The inset keeps filtering at the border of one picture from
// picking up its neighbour.
TEST(TreeImposterLayout, AreasSitSideBySideWithOneClearTexelEachSide)
{
    std::vector<Rectf> areas;
    ASSERT_EQ(TreeImposterTexture::ComputeLayout({0.5f, 0.5f, 2.0f}, areas), 512);
    const float third = 256.0f / 515.0f;
    // The two narrow areas before it take 128 / 515 each, so the third starts at 256 / 515, plus
    // its clear texel.
    EXPECT_NEAR(areas[2].x, third + 1.0f / 512.0f, 1e-6f);
    // Its share happens to be 256 / 515 as well, and it loses a texel on both sides, hence the 2.
    EXPECT_NEAR(areas[2].width, third - 2.0f / 512.0f, 1e-6f);
    EXPECT_NEAR(areas[0].x, 1.0f / 512.0f, 1e-7f);
    EXPECT_NEAR(areas[1].x, 128.0f / 515.0f + 1.0f / 512.0f, 1e-6f);
    for (const Rectf& area : areas)
        EXPECT_TRUE(area.y == 0.0f && area.height == 1.0f);
}

// The offset is a smooth step of the pitch between 40 and 90 degrees, but not less than 0.1. The
// middle, 65, gives 0.5; 60 is 0.4 of the way, so 3 x 0.16 - 2 x 0.064 = 0.352.
TEST(TreeImposterFactors, TheOffsetStepsUpFromFortyToNinetyDegreesOfPitch)
{
    struct Case
    {
        float degrees;
        float offset;
        float counted; // the pitch the factors are taken at
    };
    const Case cases[] = {
        {30.0f, 0.1f, 30.0f},
        {65.0f, 0.5f, 65.0f},
        {90.0f, 1.0f, 90.0f},
        {0.0f, 0.1f, 0.0f},
        // Past 90 degrees the pitch counts as negative: 350 is -10, 300 is -60 (smooth step of 0.4).
        {350.0f, 0.1f, -10.0f},
        {300.0f, 0.352f, -60.0f},
    };
    for (const Case& c : cases)
    {
        float angle = 0.0f, offset = 0.0f;
        TreeImposterTexture::ComputeBillboardFactors(c.degrees * 3.1415927f / 180.0f, angle, offset);
        EXPECT_NEAR(offset, c.offset, 1e-5f) << c.degrees;
        // The angle factor is one minus the cosine of the pitch, 0 for a level view and 1 for one
        // straight down. The cosine ignores the sign, so -60 and 60 give the same factor.
        EXPECT_NEAR(angle, 1.0f - std::cos(c.counted * 3.1415927f / 180.0f), 1e-5f) << c.degrees;
    }
}

// Fixture for tests that change the process-wide graphics caps. It saves them before a test and
// puts them back afterwards, so that a test without render textures does not affect the next one.
class TreeImposterTextureTest : public treetest::TreeFixture
{
protected:
    void SetUp() override
    {
        treetest::TreeFixture::SetUp();
        savedCaps = GetGraphicsCaps();
        classtest::EnsureRegistered<RenderTexture>();
        terraintest::UseRealFactory<RenderTexture>();
        terraintest::UseRealFactory<Transform>();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = savedCaps;
        treetest::TreeFixture::TearDown();
    }
    // Switches the general cap and the cap of each format together. Call it before making a
    // TreeImposterTexture, which relies on these caps. RenderTexture is enabled in both cases, so
    // the caps alone decide the outcome.
    void UseRenderTextures(bool on)
    {
        GetGraphicsCaps().supportsRenderTextures = on;
        std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
                  std::end(GetGraphicsCaps().supportsRenderTextureFormat), on);
        RenderTexture::SetEnabled(true);
    }
    GraphicsCaps savedCaps;
};

// The object can still be made and asked without render textures. Callers get no texture, no areas
// and an identity matrix, so they have to check for a null texture.
TEST_F(TreeImposterTextureTest, WithoutRenderTexturesNothingIsMade)
{
    UseRenderTextures(false);
    SetPrototypeCount(2);
    TreeImposterTexture imposters(Trees());
    EXPECT_FALSE(imposters.IsSupported());
    EXPECT_EQ(imposters.GetCurrentTexture(), nullptr);
    EXPECT_TRUE(imposters.GetAreas().empty());
    EXPECT_TRUE(imposters.GetImposterCameraMatrix().IsIdentity());
}

TEST_F(TreeImposterTextureTest, MakesAHiddenTextureAndADisabledOrthographicCamera)
{
    UseRenderTextures(true);
    SetPrototypeCount(3);
    // The IDs live outside the inner scope, because the pointers are of no use once the imposter
    // object has gone; the IDs can still be looked up.
    int32_t textureID = 0, cameraObjectID = 0;
    {
        TreeImposterTexture imposters(Trees());
        ASSERT_TRUE(imposters.IsSupported());
        RenderTexture* texture = imposters.GetCurrentTexture();
        ASSERT_NE(texture, nullptr);
        textureID = texture->GetInstanceID();
        // Three records of aspect 1: 771 texels sum, nearer 1024 than 512.
        EXPECT_EQ(texture->GetWidth(), 1024);
        EXPECT_EQ(texture->GetHeight(), 256);
        EXPECT_STREQ(texture->GetName(), "Tree Imposter Texture");
        EXPECT_EQ(texture->GetHideFlags(), 61);
        EXPECT_EQ(texture->GetMipMapBias(), -1.0f);
        EXPECT_EQ(imposters.GetAreas().size(), 3u);
        // The camera matrix stays identity until the first UpdateImposters, which turns the
        // camera.
        EXPECT_TRUE(imposters.GetImposterCameraMatrix().IsIdentity());

        Camera* camera = imposters.GetImposterCamera();
        ASSERT_NE(camera, nullptr);
        cameraObjectID = camera->GetGameObject().GetInstanceID();
        EXPECT_STREQ(camera->GetGameObject().GetName(), "Imposter Camera");
        EXPECT_EQ(camera->GetGameObject().GetHideFlags(), 61);
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_FALSE(camera->GetEnabled());
        EXPECT_EQ(camera->GetCullingMask(), 0u);
        EXPECT_EQ(camera->GetClearFlags(), 2);
        // With zero alpha the background stays transparent wherever no tree is drawn.
        EXPECT_EQ(camera->GetBackgroundColor().a, 0.0f);
        EXPECT_EQ(camera->GetBackgroundColor().r, 0.2f);
        EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), textureID);
    }
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr) << "the texture goes with the object";
    EXPECT_EQ(Object::IDToPointer(cameraObjectID), nullptr) << "and so does the camera";
}
// Follows one view camera through a series of turns. A render leaves two traces, the pitch behind
// the billboard factors and the imposter camera's matrix, and a skipped one leaves both as they
// were.
TEST_F(TreeImposterTextureTest, OnlyATurnOfAtLeastATenthOfADegreeRendersAgain)
{
    UseRenderTextures(true);
    SetPrototypeCount(1);
    // A device that makes surfaces, so the texture counts as created once it has them.
    RenderTargetRecordingDevice surfaces;
    GfxDevice* previousDevice = SetGfxDevice(&surfaces);
    TreeImposterTexture imposters(Trees());
    ASSERT_TRUE(imposters.IsSupported());
    // The surfaces must exist before the first update. Otherwise each update would count as a lost
    // texture and render again, and the threshold could not be seen.
    ASSERT_TRUE(imposters.GetCurrentTexture()->Create());
    Zelva::GameObject& view = CreateGameObjectWithHideFlags("view", true, 0, "Transform", "Camera", nullptr);
    Camera* camera = view.QueryComponent<Camera>();
    Transform* transform = view.QueryComponentTransform();
    ASSERT_TRUE(camera != nullptr && transform != nullptr);
    // Recovers the pitch of the last render by undoing the angle factor: for 30 degrees the factor
    // is 1 - cos 30, about 0.134, and its arc cosine leads back to 30.
    const auto pitchOfLastRender = [&]
    {
        float angle = 0.0f, offset = 0.0f;
        imposters.GetBillboardFactors(angle, offset);
        return std::acos(1.0f - angle) * 180.0f / 3.1415927f;
    };

    transform->SetLocalEulerAngles(Vector3f(30.0f, 10.0f, 0.0f));
    imposters.UpdateImposters(*camera);
    EXPECT_NEAR(pitchOfLastRender(), 30.0f, 0.01f);
    EXPECT_FALSE(imposters.GetImposterCameraMatrix().IsIdentity()) << "the imposter camera turned with it";
    const Matrix4x4f first = imposters.GetImposterCameraMatrix();

    // Moving, or turning by less than 0.1 degree, keeps the pictures.
    transform->SetPosition(Vector3f(100.0f, 5.0f, -40.0f));
    transform->SetLocalEulerAngles(Vector3f(30.05f, 10.05f, 0.0f));
    imposters.UpdateImposters(*camera);
    // The tolerance of 0.01 is smaller than the turn of 0.05, so a render at 30.05 would be
    // noticed.
    EXPECT_NEAR(pitchOfLastRender(), 30.0f, 0.01f);
    // Compared byte for byte: a kept matrix is the very same one, not merely close to it.
    EXPECT_TRUE(memcmp(imposters.GetImposterCameraMatrix().GetPtr(), first.GetPtr(), sizeof(float) * 16) ==
                0);

    // A yaw of a degree more renders again.
    transform->SetLocalEulerAngles(Vector3f(30.0f, 11.0f, 0.0f));
    // The pitch is 30 again and only the yaw differs, so the recovered pitch cannot show this
    // render and the matrix has to.
    imposters.UpdateImposters(*camera);
    EXPECT_FALSE(memcmp(imposters.GetImposterCameraMatrix().GetPtr(), first.GetPtr(), sizeof(float) * 16) ==
                 0);
    transform->SetLocalEulerAngles(Vector3f(65.0f, 11.0f, 0.0f));
    imposters.UpdateImposters(*camera);
    EXPECT_NEAR(pitchOfLastRender(), 65.0f, 0.01f);

    // A texture that lost its surfaces is rendered again whatever the turn.
    imposters.GetCurrentTexture()->Release();
    transform->SetLocalEulerAngles(Vector3f(65.05f, 11.0f, 0.0f));
    // From 65 to 65.05 is below the threshold, so only the released surfaces can be the cause of
    // this render.
    imposters.UpdateImposters(*camera);
    EXPECT_NEAR(pitchOfLastRender(), 65.05f, 0.01f);
    Zelva::DestroyObjectHighLevel(&view);
    SetGfxDevice(previousDevice);
}
} // namespace
