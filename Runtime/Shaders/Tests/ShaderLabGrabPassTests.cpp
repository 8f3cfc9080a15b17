// Grab passes over the temporary render-texture pool: a named grab is copied once per
// camera, an unnamed one every time, and nothing happens without a rendering camera.

#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

namespace
{
// The pool's textures are render-texture objects over the current device.
class GrabPassPoolDevice : public GfxDevice
{
public:
    GrabPassPoolDevice() : GfxDevice(kGfxRendererNull) {}
};

class ShaderLabGrabPassTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RenderTexture::RegisterClass();
        Object::InitializeAllClasses();
    }
    void SetUp() override { m_Previous = SetGfxDevice(&m_Device); }
    void TearDown() override
    {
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
    const int refraction = 1234;

    const int first = ShaderLab::GrabPassTexture(camera, refraction);
    ASSERT_NE(first, -1);
    EXPECT_EQ(ShaderLab::GrabPassTexture(camera, refraction), first) << "the second pass reuses the copy";
    EXPECT_EQ(ShaderLab::GetNamedGrabPassTextureCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 1);

    const int unnamed = ShaderLab::GrabPassTexture(camera, -1);
    ASSERT_NE(unnamed, -1);
    EXPECT_NE(unnamed, first);
    const int again = ShaderLab::GrabPassTexture(camera, -1);
    ASSERT_NE(again, -1);
    EXPECT_EQ(again, unnamed) << "the previous unnamed texture went back to the pool and is taken again";

    ShaderLab::ReleaseGrabPassTextures();
    EXPECT_EQ(ShaderLab::GetNamedGrabPassTextureCount(), 0);
    // Released textures are free for the next camera: the same request gets one of them.
    const int reused = ShaderLab::GrabPassTexture(camera, refraction);
    EXPECT_TRUE(reused == first || reused == unnamed);
    ShaderLab::ForgetGrabPassTextures();
}

TEST_F(ShaderLabGrabPassTest, WithoutARenderingCameraNothingIsGrabbed)
{
    CreateTempRenderTexturePool();
    ShaderLab::Pass* pass = new ShaderLab::Pass(ShaderLab::Pass::kPassGrab);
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
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 1);
    ShaderLab::SetGrabPassCameraProvider(nullptr);
    ShaderLab::ReleaseGrabPassTextures();
    pass->Release();
}

TEST_F(ShaderLabGrabPassTest, TheGrabIsABilinearGlobalTextureUnderItsNameOrGrabTexture)
{
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    // The global sheet and the render textures' binding to it, as the start-up makes them.
    const bool ownsSheet = ShaderLab::GetGlobalPropertySheet() == nullptr;
    ShaderLab::CreateGlobalPropertySheet();
    ShaderLab::PropertySheet& sheet = *ShaderLab::GetGlobalPropertySheet();
    CreateTempRenderTexturePool();
    ShaderLab::SetGrabPassCameraProvider(
        [](ShaderLab::GrabPassCamera& camera)
        {
            camera.width = 32;
            camera.height = 16;
            return true;
        });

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
        if (c.grabName != -1)
            named = texture;
        pass->Release();
    }
    // A render texture binds itself with scale (1, 1) and offset (0, 0), whatever was there.
    ASSERT_NE(named, nullptr);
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
    if (!ownsSheet)
        ShaderLab::CreateGlobalPropertySheet();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}
