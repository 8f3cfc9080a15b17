// Cube-map blend and convolution: the faces and mips drawn, completion only with face 5 in
// the mask, and the refusals for missing shaders and textures.

#include "Runtime/Rendering/CubemapConvolution.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts the face quads and keeps the depth and first texture coordinate of each.
class CubeFaceDevice : public GfxDevice
{
public:
    CubeFaceDevice() { m_Previous = SetGfxDevice(this); }
    ~CubeFaceDevice() override
    {
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { m_Vertices = 0; }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        if (m_Vertices == 0)
            firstCorners.push_back(Vector3f(x, y, z));
    }
    void ImmediateVertex(float, float, float z) override
    {
        if (m_Vertices++ == 0)
            depths.push_back(z);
    }
    void ImmediateEnd() override { ++quads; }
    int quads = 0;
    std::vector<float> depths;
    std::vector<Vector3f> firstCorners;

private:
    int m_Vertices = 0;
    GfxDevice* m_Previous = nullptr;
};

struct CubeScene
{
    CubeScene()
    {
        ResetCubemapMaterials();
        previous = GetScriptMapper();
        StoreManagerInContext(ManagerContext::kScriptMapper, mapper.get());
        for (auto* texture : {first.get(), second.get()})
        {
            texture->SetDimension(kTexDimCube);
            texture->SetWidth(8);
            texture->SetHeight(8);
            texture->SetMipMap(true);
        }
    }
    ~CubeScene()
    {
        ResetCubemapMaterials();
        StoreManagerInContext(ManagerContext::kScriptMapper, previous);
    }
    void AddShaders()
    {
        mapper->AddBuiltinShader("Hidden/CubeCopy", PPtr<Shader>(copy.get()));
        mapper->AddBuiltinShader("Hidden/CubeBlur", PPtr<Shader>(blur.get()));
        mapper->AddBuiltinShader("Hidden/CubeBlend", PPtr<Shader>(blend.get()));
    }
    pipetest::Held<ScriptMapper> mapper = pipetest::ProduceHeldRegistering<ScriptMapper>();
    pipetest::Held<Shader> copy = pipetest::ProduceHeldRegistering<Shader>();
    pipetest::Held<Shader> blur = pipetest::ProduceHeldRegistering<Shader>();
    pipetest::Held<Shader> blend = pipetest::ProduceHeldRegistering<Shader>();
    pipetest::Held<RenderTexture> first = pipetest::ProduceHeldRegistering<RenderTexture>();
    pipetest::Held<RenderTexture> second = pipetest::ProduceHeldRegistering<RenderTexture>();
    ScriptMapper* previous = nullptr;
};
} // namespace

TEST(CubemapConvolution, MissingShadersOrTexturesAreRefused)
{
    CubeFaceDevice device;
    CubeScene scene;
    EXPECT_EQ(-1, ConvolveCubemap(scene.first.get(), scene.second.get(), false, 63, 1, ~0u, true));
    EXPECT_FALSE(BlendCubemap(scene.first.get(), scene.second.get(), 0.5f, scene.first.get()));
    scene.AddShaders();
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, scene.second.get(), false, 63, 1, ~0u, true));
    EXPECT_EQ(0, device.quads);
}

TEST(CubemapConvolution, CompletionNeedsFaceFiveAndEachFaceIsDrawnNearer)
{
    CubeFaceDevice device;
    CubeScene scene;
    scene.AddShaders();
    // Every mask without bit 5, per mip and all the way: never complete.
    for (unsigned mask : {1u, 0x1Fu, 0x11u})
    {
        for (unsigned mip = 1; mip <= 3; ++mip)
            EXPECT_NE(1,
                      ConvolveCubemap(scene.first.get(), scene.second.get(), false, mask, mip, mip, false));
        EXPECT_EQ(0, ConvolveCubemap(scene.first.get(), scene.second.get(), false, mask, 1, ~0u, true));
    }
    // The whole chain with all faces completes; every quad lies in front of the one before.
    device.depths.clear();
    EXPECT_EQ(1, ConvolveCubemap(scene.first.get(), scene.second.get(), false, 63, 1, ~0u, true));
    ASSERT_GT(device.depths.size(), 6u);
    EXPECT_FLOAT_EQ(0.99998474f, device.depths[0]);
    for (size_t i = 1; i < device.depths.size(); ++i)
        EXPECT_LT(device.depths[i], device.depths[i - 1]);
    // The last single level of face 5 alone completes too.
    EXPECT_EQ(1, ConvolveCubemap(scene.first.get(), scene.second.get(), false, 0x20u, 3, 3, false));
}

TEST(CubemapConvolution, BlendDrawsEveryFaceOfEveryMip)
{
    CubeFaceDevice device;
    CubeScene scene;
    scene.AddShaders();
    EXPECT_TRUE(BlendCubemap(scene.first.get(), scene.second.get(), 3.0f, scene.first.get()));
    // 8x8: mips 8, 4, 2, 1, six faces each.
    EXPECT_EQ(24, device.quads);
    ASSERT_EQ(24u, device.firstCorners.size());
    // Face 0 (+X) starts at its (0,0) corner (1, 1, 1); face 5 (-Z) at (1, 1, -1).
    EXPECT_EQ(Vector3f(1, 1, 1), device.firstCorners[0]);
    EXPECT_EQ(Vector3f(1, 1, -1), device.firstCorners[5]);
}
