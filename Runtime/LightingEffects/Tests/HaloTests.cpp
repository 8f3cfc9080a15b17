// Halos: the manager's handles and order, the halo component's entry, and the strip of
// camera-space fans the halo callback draws (fade near the camera, layer masks, the cap).
#include "Runtime/LightingEffects/Halo.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"

#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Members are constructed before the constructor body and destroyed after the destructor body, so
// the recording device and the shaders exist before the halo manager is set up and outlive its
// cleanup.
class HaloFixture : public ::testing::Test
{
protected:
    HaloFixture()
    {
        CreateRenderManager();
        InitializeHaloManager();
    }
    ~HaloFixture() override { CleanupHaloManager(); }

    // Draws the current camera's halos; the recorded draws.
    std::vector<fxtest::RecordingVBO::Draw>& Render(const CullResults& results)
    {
        ShaderLab::ShaderPassContext context;
        GetHaloManager()->RenderHalos(results, context);
        // The list belongs to the device and grows over successive calls, so a test that renders
        // more than once reads the newest draw with back() or compares the running total.
        return device.VBO().draws;
    }
    // Places the halo on the z axis. World z 10 is camera depth -10 in these tests, so a positive
    // z lies in front of the camera and a negative one behind it.
    int AddHaloAt(float z, ColorRGBA32 color, float size = 2.0f, uint32_t layers = 1)
    {
        const int handle = GetHaloManager()->AddHalo();
        GetHaloManager()->UpdateHalo(handle, Vector3f(0.0f, 0.0f, z), color, size, layers);
        return handle;
    }

    // The halo material is made once per process and kept, so its shader lives as long.
    static void UseHaloShader()
    {
        static fxtest::BuiltinShaders* s_Shaders = nullptr;
        if (s_Shaders == nullptr)
        {
            s_Shaders = new fxtest::BuiltinShaders();
            s_Shaders->Add("Hidden/Internal-Halo");
        }
        // Done on later calls too: the shaders are made once, but the slot may hold another mapper
        // by the time the next test asks for them.
        StoreManagerInContext(ManagerContext::kScriptMapper, s_Shaders->GetMapper());
    }

    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
};

std::vector<int> Handles()
{
    std::vector<int> handles;
    for (const HaloEntry& entry : GetHaloManager()->GetHalos())
        handles.push_back(entry.handle);
    return handles;
}
} // namespace

TEST_F(HaloFixture, HandlesRiseFromOneAndDeletionKeepsTheOrder)
{
    HaloManager& halos = *GetHaloManager();
    EXPECT_EQ(1, halos.AddHalo());
    EXPECT_EQ(2, halos.AddHalo());
    EXPECT_EQ(3, halos.AddHalo());
    // Halo 2 has been added but not updated, so the values below are the manager's own defaults:
    // opaque black, size 1, layer 0.
    const HaloEntry* fresh = halos.FindHalo(2);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), fresh->color);
    EXPECT_EQ(1.0f, fresh->size);
    EXPECT_EQ(1u, fresh->layerMask);

    halos.DeleteHalo(2);
    EXPECT_EQ((std::vector<int>{1, 3}), Handles());
    // Unknown handles change nothing.
    halos.DeleteHalo(7);
    halos.UpdateHalo(7, Vector3f(1.0f, 1.0f, 1.0f), ColorRGBA32(1, 1, 1, 1), 9.0f, 4);
    EXPECT_EQ((std::vector<int>{1, 3}), Handles());
    // The next handle is the last entry's plus one, not the entry count plus one: with 1 and 3
    // left it is 4. Once the highest handles are deleted their numbers come back, so a handle
    // identifies its halo just until that halo is deleted.
    EXPECT_EQ(4, halos.AddHalo());
    halos.DeleteHalo(4);
    halos.DeleteHalo(3);
    EXPECT_EQ(2, halos.AddHalo()) << "the last remaining + 1";
    halos.DeleteHalo(1);
    halos.DeleteHalo(2);
    EXPECT_EQ(1, halos.AddHalo()) << "an empty table starts at 1 again";
}

TEST_F(HaloFixture, WithoutTheHaloShaderNothingIsDrawnOrReported)
{
    // The material outlives the test that made it, so this case can be checked only while no
    // earlier test has drawn with the shader. In declaration order it runs before the tests that
    // call UseHaloShader.
    if (GetHaloMaterial() != nullptr)
        GTEST_SKIP() << "an earlier test of this process made the halo material";
    fxtest::CurrentCamera view;
    AddHaloAt(10.0f, ColorRGBA32(10, 20, 30, 40), 1.0f);
    CullResults results;
    // Counted after the halo is added, so that a difference can come only from the render itself.
    const size_t logged = objtest::LoggedMessages().size();
    EXPECT_TRUE(Render(results).empty());
    EXPECT_EQ(nullptr, GetHaloMaterial());
    EXPECT_EQ(logged, objtest::LoggedMessages().size());
}

TEST_F(HaloFixture, ColourFadesBetweenOneAndTwoSizesInFrontOfTheCamera)
{
    UseHaloShader();
    fxtest::CurrentCamera view;
    // Size 2 at camera depths -2, -3 and -4 (world z 2, 3, 4); one behind and one too near.
    for (float z : {2.0f, 3.0f, 4.0f, -5.0f, 1.5f})
        AddHaloAt(z, ColorRGBA32(255, 255, 255, 255));
    CullResults results;
    std::vector<fxtest::RecordingVBO::Draw>& draws = Render(results);
    ASSERT_EQ(1u, draws.size());
    const fxtest::RecordingVBO::Draw& draw = draws[0];
    // Three position floats (12 bytes), four colour bytes and two texture coordinate floats (8
    // bytes) add up to 24.
    EXPECT_EQ(24u, draw.stride);
    EXPECT_EQ(kPrimitiveTriangleStrip, draw.topology);
    ASSERT_EQ(3u * 21u, fxtest::VertexCount(draw)) << "the halo behind and the one too near are skipped";
    // The fade is (distance - size) / size, clamped at 1. With size 2, distance 2 gives 0,
    // distance 3 gives 0.5 (127.5, rounded to 128) and distance 4 gives 255. A halo at exactly one
    // size is still emitted, with zero colour. The factor scales alpha as well as the three
    // colours.
    const uint8_t expected[3] = {0, 128, 255};
    for (size_t halo = 0; halo < 3; ++halo)
        for (size_t v = 0; v < 21; ++v)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(expected[halo], fxtest::VertexAt(draw, halo * 21 + v).color[c]) << halo << "/" << v;

    // The fan of the first halo: doubled centre (0.333 of a size nearer), then left, bottom left...
    const fxtest::Vertex centre = fxtest::VertexAt(draw, 0);
    EXPECT_FLOAT_EQ(-2.0f + 0.333f * 2.0f, centre.z);
    EXPECT_FLOAT_EQ(0.5f, centre.u);
    const fxtest::Vertex left = fxtest::VertexAt(draw, 2);
    EXPECT_FLOAT_EQ(-2.0f, left.x);
    EXPECT_FLOAT_EQ(0.0f, left.y);
    EXPECT_FLOAT_EQ(-2.0f, left.z);
    EXPECT_FLOAT_EQ(0.0f, left.u);
    EXPECT_FLOAT_EQ(0.5f, left.v);
    // The outline runs from the left point at vertex 2 back to it at 18, eight steps of two
    // vertices. Top right is the fifth step, 2 + 5 x 2 = 12. The size is a half extent, so the
    // quad spans -2 to 2.
    const fxtest::Vertex topRight = fxtest::VertexAt(draw, 12);
    EXPECT_FLOAT_EQ(2.0f, topRight.x);
    EXPECT_FLOAT_EQ(2.0f, topRight.y);
    EXPECT_FLOAT_EQ(1.0f, topRight.u);
    EXPECT_FLOAT_EQ(1.0f, topRight.v);
    EXPECT_FLOAT_EQ(-2.0f, fxtest::VertexAt(draw, 18).x) << "back to the left";
    EXPECT_FLOAT_EQ(centre.z, fxtest::VertexAt(draw, 20).z);
    // The identity view of the draw, then the saved view again.
    EXPECT_EQ(2, device.viewChanges);
}

TEST_F(HaloFixture, LayersReplacementShadersAndTheMaterialDecideWhatIsDrawn)
{
    fxtest::CurrentCamera view;
    AddHaloAt(10.0f, ColorRGBA32(10, 20, 30, 40), 1.0f, 1u << 3);
    CullResults results;
    UseHaloShader();
    view.camera->SetCullingMask(~(1u << 3));
    // A draw is recorded even when the layer mask rejects the sole halo; it simply holds no
    // vertices. That is why the vertex count is checked and not just the number of draws.
    ASSERT_EQ(1u, Render(results).size());
    EXPECT_EQ(0u, fxtest::VertexCount(device.VBO().draws.back()))
        << "the camera does not see the halo's layer";
    view.camera->SetCullingMask(1u << 3);
    ASSERT_EQ(2u, Render(results).size());
    EXPECT_EQ(21u, fxtest::VertexCount(device.VBO().draws.back()));
    EXPECT_EQ(40, fxtest::VertexAt(device.VBO().draws.back(), 0).color[3]) << "full colour ten units away";

    Shader* replacement = shaders.Add("Test/Replacement");
    results.replacementShader = replacement;
    EXPECT_EQ(2u, Render(results).size()) << "a replacement-shader render draws no halos";
    // Cleared before the next check, which would otherwise pass because of the replacement shader
    // and not because the device refuses the chunk.
    results.replacementShader = nullptr;

    device.VBO().refuse = true;
    EXPECT_EQ(2u, Render(results).size()) << "no chunk: nothing drawn, the entries stay";
    EXPECT_EQ(1, GetHaloManager()->GetHaloCount());
}

TEST_F(HaloFixture, OnlyTheFirst3120HalosAreDrawn)
{
    UseHaloShader();
    fxtest::CurrentCamera view;
    for (int i = 0; i < 3121; ++i)
        AddHaloAt(10.0f + float(i), ColorRGBA32(255, 255, 255, 255), 1.0f);
    CullResults results;
    std::vector<fxtest::RecordingVBO::Draw>& draws = Render(results);
    ASSERT_EQ(1u, draws.size());
    ASSERT_EQ(3120u * 21u, fxtest::VertexCount(draws[0]));
    // Vertex 2 of a fan is its left point, which keeps the halo's true depth; the centre is
    // shifted towards the camera. Halo index 3119 stands at z 10 + 3119 = 3129, so its depth shows
    // which halo was drawn last.
    EXPECT_FLOAT_EQ(-(10.0f + 3119.0f), fxtest::VertexAt(draws[0], 3119u * 21u + 2u).z)
        << "the last drawn is 3120th";
}

TEST_F(HaloFixture, AHaloComponentHoldsAnEntryWhileEnabled)
{
    Zelva::GameObject* owner = nullptr;
    Halo* halo = fxtest::NewComponentOnObject<Halo>(owner);
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), halo->GetColor());
    EXPECT_EQ(5.0f, halo->GetSize());
    ASSERT_EQ(1, halo->GetHaloHandle());
    const HaloEntry* entry = GetHaloManager()->FindHalo(1);
    ASSERT_NE(nullptr, entry);
    // These values differ from the manager's defaults of black and size 1, so they show that the
    // component has pushed its own settings into the entry.
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), entry->color);
    EXPECT_EQ(5.0f, entry->size);

    // A move reaches the entry through the transform message; colour alone waits for it.
    owner->SetLayer(3);
    halo->SetColor(ColorRGBA32(1, 2, 3, 4));
    owner->QueryComponentTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    halo->OnTransformChanged();
    entry = GetHaloManager()->FindHalo(1);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), entry->position);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), entry->color);
    EXPECT_EQ(1u << 3, entry->layerMask);

    halo->SetEnabled(false);
    // Zero means no entry, which is unambiguous because handles start at 1.
    EXPECT_EQ(0, halo->GetHaloHandle());
    EXPECT_EQ(0, GetHaloManager()->GetHaloCount());
    gotest::DestroyWithComponents(owner);
}
