// Grab passes over the temporary render-texture pool: a named grab is copied once per
// camera, an unnamed one every time, and nothing happens without a rendering camera.

#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
// The pool's textures are render-texture objects over the current device.
class GrabPassPoolDevice : public GfxDevice
{
public:
    GrabPassPoolDevice() : GfxDevice(kGfxRendererNull) {}
    // Keeps the rectangle and ignores both surface handles, so no pixels move. The tests read the
    // number of copies from the size of `grabs` and the copied area from its entries.
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int x, int y, int width,
                               int height) override
    {
        grabs.push_back({x, y, width, height});
    }
    // Plain surface records, so that pooled textures are created and can receive a grab.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int, int,
                                                 TextureDimension, RenderTextureFormat format,
                                                 uint32_t) override
    {
        RenderSurfaceBase* surface = new RenderSurfaceBase();
        // This flag sets a colour record apart from a depth record, which leaves it as
        // constructed. Both kinds are heap objects that stay alive until DestroyRenderSurface
        // deletes them.
        surface->colorSurface = 1;
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->format = format;
        return RenderSurfaceHandle(surface);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int,
                                                 TextureDimension, DepthBufferFormat format,
                                                 uint32_t) override
    {
        RenderSurfaceBase* surface = new RenderSurfaceBase();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->format = format;
        return RenderSurfaceHandle(surface);
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // Counterpart of both create functions. The handle comes by reference and is reset after
        // the delete, so the caller's copy does not keep a dangling pointer.
        delete surface.object;
        surface.Reset();
    }
    // One {x, y, width, height} entry for each copy, in call order. Tests clear it just before the
    // step whose copies they count.
    std::vector<std::array<int, 4>> grabs;
};

class ShaderLabGrabPassTest : public ::testing::Test
{
protected:
    // Runs once for the suite. RenderTexture is registered before InitializeAllClasses, so the
    // class is known by the time the classes are initialized.
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RenderTexture::RegisterClass();
        Object::InitializeAllClasses();
    }
    // Installs the recording device before the test body runs. The tests create the pool
    // themselves, so its textures get their surfaces from m_Device; the device that was current is
    // kept for TearDown.
    void SetUp() override { m_Previous = SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // The order matters: pooled textures go first, then the pool, and the former device comes
        // back last. Their surfaces were allocated by m_Device, so it has to be current while they
        // are destroyed. The null check covers a test that made no pool.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        SetGfxDevice(m_Previous);
    }
    GrabPassPoolDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(ShaderLabGrabPassTest, NamedGrabsAreCopiedOncePerCameraAndUnnamedOnesEveryTime)
{
    CreateTempRenderTexturePool();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    ShaderLab::GrabPassCamera camera;
    camera.width = 64;
    camera.height = 32;
    // Any number other than -1 acts as a name here. GrabPassTexture is called directly with the
    // camera, so neither the camera provider nor the property name table is needed.
    const int refraction = 1234;

    const int first = ShaderLab::GrabPassTexture(camera, refraction);
    // Checked first because a failing call returns -1, and two failures in a row would satisfy the
    // equality below.
    ASSERT_NE(first, -1);
    EXPECT_EQ(ShaderLab::GrabPassTexture(camera, refraction), first) << "the second pass reuses the copy";
    EXPECT_EQ(ShaderLab::GetNamedGrabPassTextureCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 1);

    const int unnamed = ShaderLab::GrabPassTexture(camera, -1);
    ASSERT_NE(unnamed, -1);
    // The named texture is still held for the camera, so an unnamed request of the same size has
    // to get another one.
    EXPECT_NE(unnamed, first);
    // The old unnamed texture has to be returned before the new one is requested. In the opposite
    // order the pool would still see it in use and hand out a third texture with a different ID.
    const int again = ShaderLab::GrabPassTexture(camera, -1);
    ASSERT_NE(again, -1);
    EXPECT_EQ(again, unnamed) << "the previous unnamed texture went back to the pool and is taken again";

    ShaderLab::ReleaseGrabPassTextures();
    EXPECT_EQ(ShaderLab::GetNamedGrabPassTextureCount(), 0);
    // Released textures are free for the next camera: the same request gets one of them.
    const int reused = ShaderLab::GrabPassTexture(camera, refraction);
    // Both released textures have the requested size, so either is a valid answer; the test does
    // not depend on the order in which the pool searches.
    EXPECT_TRUE(reused == first || reused == unnamed);
    // The grab records live outside the fixture. They are dropped here, before TearDown destroys
    // the textures they refer to.
    ShaderLab::ForgetGrabPassTextures();
}

TEST_F(ShaderLabGrabPassTest, TheCopyIsADepthTextureOfTheTargetSizeHoldingTheRenderRectangle)
{
    // The capabilities are global, so a full copy is taken here and written back at the end for
    // the tests that follow.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // Entries 0 and 2 are the two colour formats the cases below expect. The size limit of 1024
    // leaves room for the 256 x 128 target.
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    GetGraphicsCaps().supportsRenderTextureFormat[2] = true;
    GetGraphicsCaps().supportsRenderTextures = true;
    GetGraphicsCaps().maxRenderTextureSize = 1024;
    CreateTempRenderTexturePool();
    // The default formats resolve to the device's: ARGB32 (0), and ARGBHalf (2) in HDR.
    struct Case
    {
        bool hdr;
        int format;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 2}})
    {
        ShaderLab::GrabPassCamera camera;
        camera.width = 256;
        camera.height = 128;
        camera.hdr = c.hdr;
        // All four values differ from each other and from the target's 0, 0, 256, 128, so a
        // swapped coordinate or a copy of the full target would show up in the recorded entry.
        camera.copyX = 10;
        camera.copyY = 20;
        camera.copyWidth = 150;
        camera.copyHeight = 60;
        m_Device.grabs.clear();
        // The unnamed grab (-1) makes a copy in both cases. A named one would be reused in the
        // second case and leave the list of grabs empty.
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(ShaderLab::GrabPassTexture(camera, -1));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), 256);
        EXPECT_EQ(texture->GetColorFormat(), c.format);
        EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
        EXPECT_STREQ(texture->GetName(), "GrabPass Temp");
        ASSERT_EQ(m_Device.grabs.size(), 1u);
        EXPECT_EQ(m_Device.grabs[0], (std::array<int, 4>{10, 20, 150, 60}))
            << "the render rectangle is copied";
        // Applies just to devices whose render textures are not bottom-up. There a negative texel
        // height tells shaders that the rows run the other way.
        if (!GetGraphicsCaps().usesBottomUpRenderTextures)
        {
            EXPECT_LT(texture->GetTexelSizeY(), 0.0f) << "the copy keeps the screen's row order";
        }
    }
    ShaderLab::ReleaseGrabPassTextures();
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    GetGraphicsCaps() = savedCaps;
}

TEST_F(ShaderLabGrabPassTest, ClearingAfterThePoolWasEmptiedForgetsTheGrabs)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
    GetGraphicsCaps().supportsRenderTextures = true;
    CreateTempRenderTexturePool();
    ShaderLab::GrabPassCamera camera;
    camera.width = 64;
    camera.height = 64;
    camera.copyWidth = 64;
    camera.copyHeight = 64;
    const int refraction = 77;
    // One named and one unnamed grab, so that the clearing below has both kinds of record to
    // forget.
    ASSERT_NE(ShaderLab::GrabPassTexture(camera, refraction), -1);
    ASSERT_NE(ShaderLab::GrabPassTexture(camera, -1), -1);
    // A scene change empties the pool, then the player clears the grab records.
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    // The records now refer to destroyed textures, so clearing has to work without them being
    // alive.
    ClearGrabPassTextures();
    EXPECT_EQ(ShaderLab::GetNamedGrabPassTextureCount(), 0);
    // Drops the two grabs made above, so the count of 1 further down can come only from the new
    // request.
    m_Device.grabs.clear();
    RenderTexture* texture =
        PPtr<RenderTexture>::FromInstanceID(ShaderLab::GrabPassTexture(camera, refraction));
    ASSERT_NE(texture, nullptr) << "a live texture, not the destroyed one";
    EXPECT_EQ(m_Device.grabs.size(), 1u) << "the name is copied again";
    ShaderLab::ReleaseGrabPassTextures();
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    GetGraphicsCaps() = savedCaps;
}

TEST_F(ShaderLabGrabPassTest, WithoutARenderingCameraNothingIsGrabbed)
{
    CreateTempRenderTexturePool();
    ShaderLab::Pass* pass = new ShaderLab::Pass(ShaderLab::Pass::kPassGrab);
    // First of two ways to have no camera: no provider at all, and below a provider that returns
    // false. Both have to give -1.
    ShaderLab::SetGrabPassCameraProvider(nullptr);
    EXPECT_EQ(ShaderLab::ApplyGrabPass(*pass), -1);
    ShaderLab::SetGrabPassCameraProvider([](ShaderLab::GrabPassCamera&) { return false; });
    EXPECT_EQ(ShaderLab::ApplyGrabPass(*pass), -1);
    ShaderLab::SetGrabPassCameraProvider(
        [](ShaderLab::GrabPassCamera& camera)
        {
            camera.width = 16;
            camera.height = 16;
            camera.hdr = true;
            return true;
        });
    EXPECT_NE(ShaderLab::ApplyGrabPass(*pass), -1);
    // A count of 1 also shows that the two refused calls took no texture from the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 1);
    ShaderLab::SetGrabPassCameraProvider(nullptr);
    ShaderLab::ReleaseGrabPassTextures();
    pass->Release();
}

TEST_F(ShaderLabGrabPassTest, TheGrabIsABilinearGlobalTextureUnderItsNameOrGrabTexture)
{
    // Read before the table is initialized, because afterwards the answer would be the same in
    // both situations. The test cleans up the table only if it was the one to set it up.
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    // The global sheet and the render textures' binding to it, as the start-up makes them.
    const bool ownsSheet = ShaderLab::GetGlobalPropertySheet() == nullptr;
    ShaderLab::CreateGlobalPropertySheet();
    // This reference is valid until DestroyGlobalPropertySheet below; neither it nor a TexEnv
    // taken from the sheet may be used after that.
    ShaderLab::PropertySheet& sheet = *ShaderLab::GetGlobalPropertySheet();
    CreateTempRenderTexturePool();
    ShaderLab::SetGrabPassCameraProvider(
        [](ShaderLab::GrabPassCamera& camera)
        {
            camera.width = 32;
            camera.height = 16;
            return true;
        });

    // Made after the name table exists, since the index used for the sheet lookups comes from it.
    const ShaderLab::FastPropertyName refraction("_Refraction");
    const ShaderLab::FastPropertyName unnamed("_GrabTexture");
    struct Case
    {
        int grabName;
        ShaderLab::FastPropertyName bound;
    };
    RenderTexture* named = nullptr;
    for (const Case& c : {Case{refraction.index, refraction}, Case{-1, unnamed}})
    {
        ShaderLab::Pass* pass = new ShaderLab::Pass(ShaderLab::Pass::kPassGrab);
        pass->SetGrabTextureName(c.grabName);
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(ShaderLab::ApplyGrabPass(*pass));
        ASSERT_NE(texture, nullptr) << c.bound.GetName();
        EXPECT_EQ(texture->GetFilterMode(), 1) << "bilinear";
        const ShaderLab::TexEnv* env = sheet.GetTexEnv(c.bound.index);
        ASSERT_NE(env, nullptr) << c.bound.GetName();
        EXPECT_EQ(env->GetGivenTextureID(), texture->GetTextureID()) << c.bound.GetName();
        // The pointer is used after the loop. Releasing the pass does not free the texture, which
        // stays held as a named grab until ReleaseGrabPassTextures.
        if (c.grabName != -1)
            named = texture;
        pass->Release();
    }
    // A render texture binds itself with scale (1, 1) and offset (0, 0), whatever was there.
    ASSERT_NE(named, nullptr);
    // Sets values other than the defaults first, so the vector changes from (3, 3, 0.5, 0.5) to
    // (1, 1, 0, 0) and the check proves a reset.
    sheet.SetTextureScale(refraction.index, 3.0f, 3.0f);
    sheet.SetTextureOffset(refraction.index, 0.5f, 0.5f);
    const ShaderLab::TexEnv* env = named->SetGlobalProperty(refraction);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetScaleOffsetVector(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // Without the shader layer's sheet nothing is bound.
    ShaderLab::DestroyGlobalPropertySheet();
    EXPECT_EQ(named->SetGlobalProperty(refraction), nullptr);

    ShaderLab::SetGrabPassCameraProvider(nullptr);
    ShaderLab::ReleaseGrabPassTextures();
    // Leaves the global state as it was found: a sheet that existed before the test is replaced by
    // a new one, otherwise none remains.
    if (!ownsSheet)
        ShaderLab::CreateGlobalPropertySheet();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}
