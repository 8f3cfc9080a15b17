// Binding render targets: volume textures refused once, mip clamps, pending actions consumed,
// the resolve of a multisampled texture that stops being bound, the list form's count, and the
// viewport of the new target.

#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

namespace
{
// Adds nothing to the base fixture; the name gives these tests their own suite.
class RenderTextureActivationTest : public RenderTextureTestBase
{
};

TEST_F(RenderTextureActivationTest, AVolumeTextureIsRefusedWithOneMessage)
{
    // Both volume capabilities are switched on so that the refusal comes from the texture's
    // dimension and not from missing support. TearDown puts the capabilities back.
    GetGraphicsCaps().supports3DTextures = true;
    GetGraphicsCaps().supports3DRenderTextures = true;
    RenderTexture* volume = MakeRenderTexture();
    volume->SetDimension(kTexDim3D);
    volume->SetVolumeDepth(4);
    // The player creates the log-once set at start-up.
    CreateLogOnceSet();
    // The count is taken before the attempts, so the later comparison shows that a refused texture
    // never reached the device.
    const int binds = m_Device.bindCount;
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    EXPECT_EQ(CountLoggedRT("3D RenderTexture cannot be set as active render target"), 1);
    EXPECT_EQ(m_Device.bindCount, binds);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(RenderTextureActivationTest, MipLevelsAreClampedToTheChain)
{
    RenderTexture* mipped = MakeRenderTexture();
    mipped->SetWidth(64);
    mipped->SetHeight(64);
    mipped->SetMipMap(true);
    RenderTexture* plain = MakeRenderTexture();
    plain->SetWidth(64);
    plain->SetHeight(64);
    struct Case
    {
        RenderTexture* texture;
        int requested, bound;
        int viewportSide;
    };
    // A 64-pixel chain runs 64, 32, 16, 8, 4, 2, 1, which is levels 0 to 6. Asking for 9 gives
    // level 6 with side 64 >> 6 = 1, asking for -1 gives level 0, and level 2 has side 16. The
    // texture without mips has just level 0, so 3 falls back to it.
    const Case cases[] = {{mipped, 9, 6, 1}, {mipped, -1, 0, 64}, {mipped, 2, 2, 16}, {plain, 3, 0, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ASSERT_TRUE(RenderTexture::SetActive(c.texture, c.requested));
        EXPECT_EQ(m_Device.bound.mipLevel, c.bound) << c.requested;
        EXPECT_EQ(m_Device.viewport.width, c.viewportSide) << c.requested;
        EXPECT_EQ(m_Device.viewport.height, c.viewportSide) << c.requested;
        EXPECT_TRUE(m_Device.GetInvertProjectionMatrix()) << "top-down render textures flip the projection";
    }
}

TEST_F(RenderTextureActivationTest, PendingActionsOfBoundSurfacesAreConsumed)
{
    RenderTexture* texture = MakeRenderTexture();
    // The surfaces have to exist before the test can put actions on them, so the texture is
    // created by hand instead of being left to SetActive.
    ASSERT_TRUE(texture->Create());
    RenderSurfaceBase* color = texture->GetColorSurfaceHandle().object;
    RenderSurfaceBase* depth = texture->GetDepthSurfaceHandle().object;
    // Colour and depth get swapped pairs, 2 and 1 against 1 and 2, so that reading the wrong
    // surface or the wrong field gives a different number.
    color->loadAction = 2;
    color->storeAction = 1;
    depth->loadAction = 1;
    depth->storeAction = 2;
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(m_Device.bound.color[0], color);
    EXPECT_EQ(m_Device.bound.depth, depth);
    EXPECT_EQ(m_Device.colorLoadAtBind, 2) << "the device sees the pending action while binding";
    EXPECT_EQ(m_Device.depthLoadAtBind, 1);
    EXPECT_EQ(color->loadAction, 0);
    EXPECT_EQ(color->storeAction, 0);
    EXPECT_EQ(depth->loadAction, 0);
    EXPECT_EQ(depth->storeAction, 0);
    EXPECT_EQ(RenderTexture::GetActive(), texture);

    // The not-loaded flags override the pending actions for that bind.
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, kRTActiveDontLoadColor | kRTActiveDontLoadDepth));
    EXPECT_EQ(m_Device.colorLoadAtBind, 2);
    EXPECT_EQ(m_Device.depthLoadAtBind, 2);
    EXPECT_EQ(m_Device.bound.flags, uint32_t(kRTSetupColorNotLoaded | kRTSetupDepthNotLoaded));
    EXPECT_EQ(color->loadAction, 0);
    EXPECT_EQ(depth->loadAction, 0);
}

TEST_F(RenderTextureActivationTest, AMultisampledTextureIsResolvedWhenItStopsBeingBound)
{
    RenderTexture* msaa = MakeRenderTexture();
    msaa->SetAntiAliasing(4);
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    ASSERT_TRUE(msaa->GetResolvedColorSurfaceHandle().IsValid());
    // Emptied here and after each check so that the next count covers a single SetActive call.
    m_Device.resolves.clear();

    // The same texture again: no resolve, unless the depth-not-loaded bit forces it.
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_TRUE(m_Device.resolves.empty());
    // The texture stays bound, yet passing this flag produces one resolve, and the flag must still
    // arrive at the device.
    ASSERT_TRUE(RenderTexture::SetActive(msaa, 0, -1, kRTActiveDontLoadDepth));
    ASSERT_EQ(m_Device.resolves.size(), 1u);
    EXPECT_EQ(m_Device.bound.flags & kRTSetupDepthNotLoaded, uint32_t(kRTSetupDepthNotLoaded));
    m_Device.resolves.clear();

    // A new target resolves the bound one into its resolve surface.
    RenderTexture* other = MakeRenderTexture();
    // The resolve belongs to the texture being left: its multisampled colour surface is the source
    // and its own resolved surface the destination. The new target takes no part in it.
    ASSERT_TRUE(RenderTexture::SetActive(other));
    ASSERT_EQ(m_Device.resolves.size(), 1u);
    EXPECT_EQ(m_Device.resolves[0].first, msaa->GetColorSurfaceHandle().object);
    EXPECT_EQ(m_Device.resolves[0].second, msaa->GetResolvedColorSurfaceHandle().object);
    EXPECT_EQ(RenderTexture::GetActive(), other);
}

TEST_F(RenderTextureActivationTest, TheListFormBindsAtMostEightAndTheScreenWhenUnusable)
{
    // One texture more than the eight that can be bound. The two arrays run in parallel, entry i
    // of colors being the surface of textures[i], and SetActive receives both.
    RenderTexture* textures[9] = {};
    RenderSurfaceHandle colors[9];
    for (int i = 0; i < 9; ++i)
    {
        textures[i] = MakeRenderTexture();
        textures[i]->SetWidth(32);
        textures[i]->SetHeight(32);
        ASSERT_TRUE(textures[i]->Create());
        colors[i] = textures[i]->GetColorSurfaceHandle();
    }
    ASSERT_TRUE(
        RenderTexture::SetActive(9, colors, textures[0]->GetDepthSurfaceHandle(), textures, 0, -1, 0));
    EXPECT_EQ(m_Device.bound.colorCount, 8);
    EXPECT_EQ(m_Device.bound.color[7], colors[7].object);
    EXPECT_EQ(RenderTexture::GetActive(7), textures[7]);
    // A negative count is treated as zero colours, and the call still succeeds.
    EXPECT_EQ(RenderTexture::SetActive(-3, colors, RenderSurfaceHandle(), textures, 0, -1, 0), true);
    EXPECT_EQ(m_Device.bound.colorCount, 0);

    // Without render texture support, the list is ignored and the back buffer's colour and depth
    // are bound instead. The call returns true even so, and no texture is recorded as active.
    GetGraphicsCaps().supportsRenderTextures = false;
    ASSERT_TRUE(
        RenderTexture::SetActive(4, colors, textures[0]->GetDepthSurfaceHandle(), textures, 0, -1, 0));
    EXPECT_EQ(m_Device.bound.colorCount, 1);
    EXPECT_EQ(m_Device.bound.color[0], &m_Device.backColor);
    EXPECT_EQ(m_Device.bound.depth, &m_Device.backDepth);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(RenderTextureActivationTest, TheScreenTakesTheRenderingCameraRectOrTheScreenSize)
{
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(m_Device.viewport.width, 640) << "without hooks: the back buffer's size";
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());

    // The viewport source is tried in steps: first no hooks, then a screen size, then a camera
    // rectangle as well. With both hooks set the camera rectangle wins, giving a width of 100 and
    // not 800.
    RenderTextureCameraHooks hooks;
    hooks.getScreenSize = [](int& width, int& height)
    {
        width = 800;
        height = 600;
        return true;
    };
    SetRenderTextureCameraHooks(hooks);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(m_Device.viewport.width, 800);
    EXPECT_EQ(m_Device.viewport.height, 600);
    hooks.getRenderingCameraRect = [](Rectf& rect)
    {
        // The fractional x checks the conversion to whole pixels: 10.4 becomes 10 while the width
        // stays 100.
        rect = Rectf(10.4f, 20.0f, 100.0f, 50.0f);
        return true;
    };
    SetRenderTextureCameraHooks(hooks);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(m_Device.viewport.x, 10);
    EXPECT_EQ(m_Device.viewport.width, 100);
    EXPECT_EQ(m_Device.viewport.height, 50);

    // Keeping the viewport leaves it alone.
    m_Device.viewport = RectInt(1, 2, 3, 4);
    RenderTexture* texture = MakeRenderTexture();
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, kRTActiveKeepViewport));
    EXPECT_EQ(m_Device.viewport.width, 3);
}
} // namespace
