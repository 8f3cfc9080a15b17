// Image filters and blits: the order of filters by component, removal from both groups, the
// warning without render textures, and the passes a blit draws.

#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class BlitTestDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    BlitTestDevice() : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull) {}
    void ImmediateEnd() override
    {
        fragments.push_back(boundPrograms.empty() ? std::string() : boundPrograms.back()[kShaderFragment]);
        ShaderLabRecordingDevice::ImmediateEnd();
    }
    std::vector<std::string> fragments;
};

void FilterA(Behaviour*, RenderTexture*, RenderTexture*) {}
void FilterB(Behaviour*, RenderTexture*, RenderTexture*) {}

// Any behaviour will do: the filters are ordered by their components' places on the object.
LightProbeGroup* AddBehaviour(Zelva::GameObject& go)
{
    classtest::EnsureClasses<LightProbeGroup>();
    LightProbeGroup* component = static_cast<LightProbeGroup*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(LightProbeGroup::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    go.AddComponentInternal(component);
    return component;
}
} // namespace

TEST(ImageFilters, FiltersOfEarlierComponentsRunFirstAndRemovalLeavesBothGroups)
{
    pipetest::EnsureShaderAndMaterialClasses();
    Zelva::GameObject* go = gotest::NewSceneObject("filters");
    LightProbeGroup* first = AddBehaviour(*go);
    LightProbeGroup* second = AddBehaviour(*go);
    ImageFilters filters;
    // Added in the opposite order of the components.
    filters.Add(ImageFilter(second, &FilterA, false, false));
    filters.Add(ImageFilter(first, &FilterB, false, false));
    filters.Add(ImageFilter(second, &FilterB, false, false));
    filters.Add(ImageFilter(first, &FilterA, false, true));
    ASSERT_EQ(filters.GetFilters().size(), 3u);
    EXPECT_EQ(filters.GetFilters()[0].behaviour, first);
    EXPECT_EQ(filters.GetFilters()[1].behaviour, second);
    EXPECT_EQ(filters.GetFilters()[1].callback, &FilterA); // equal keys keep the order of adding
    EXPECT_EQ(filters.GetFilters()[2].callback, &FilterB);
    EXPECT_EQ(filters.GetOpaqueFilters().size(), 1u);
    filters.Remove(ImageFilter(first, &FilterA, false, false));
    EXPECT_FALSE(filters.HasOpaqueFilters());
    EXPECT_EQ(filters.GetFilters().size(), 3u);
    filters.Remove(ImageFilter(second, &FilterA, false, false));
    EXPECT_EQ(filters.GetFilters().size(), 2u);
    gotest::DestroyWithComponents(go);
}

// The warning is given once in a process: the test runs in a process of its own (its name says so).
TEST(ImageFilters, WithoutRenderTexturesTheFiltersWarnOnceInTheirOwnProcess)
{
    BlitTestDevice device;
    logcapture::Lines().clear();
    // Once in the process: a repeat of the test in the same process sees no warning at all.
    static int s_Runs = 0;
    const long expected = s_Runs++ == 0 ? 1 : 0;
    ImageFilters filters;
    filters.Add(ImageFilter(nullptr, &FilterA, false, false));
    filters.Prepare(false, false, 1);
    filters.Prepare(true, true, 1);
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(),
                         std::string("can't use image filters (npot-RT are not supported or RT are disabled "
                                     "completely)")),
              expected);
    EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    // Nothing runs either.
    filters.DoRender(nullptr, false, false, false, false, nullptr);
    EXPECT_EQ(filters.GetLastTarget(), nullptr);
}

TEST(ImageFilters, BlitDrawsTheGivenPassOrEveryPassAndRefusesOthers)
{
    BlitTestDevice device;
    pipetest::EnsureShaderAndMaterialClasses();
    pipetest::Held<Shader> shader = pipetest::ProduceHeld<Shader>();
    std::string passes;
    for (int i = 0; i < 2; ++i)
        passes += "Pass { Program \"vp\" { SubProgram \"null \" { \"vblit" + std::to_string(i) +
                  "\" } } Program \"fp\" { SubProgram \"null \" { \"blit" + std::to_string(i) + "\" } } }";
    ASSERT_TRUE(shader->ReplaceSource("Shader \"Test/Blit\" { SubShader { " + passes + " } }"));
    pipetest::Held<Zelva::Material> material = pipetest::ProduceHeld<Zelva::Material>();
    material->SetShader(shader.get());
    material->SetName("Two Passes");
    logcapture::Lines().clear();

    ImageFilters::Blit(nullptr, nullptr, material.get(), 5, false, -1);
    EXPECT_TRUE(device.fragments.empty());
    EXPECT_TRUE(logcapture::Has("Invalid pass number (5) for Graphics.Blit. Material=Two Passes, npasses=2"));
    ImageFilters::Blit(nullptr, nullptr, material.get(), -2, false, -1);
    EXPECT_TRUE(device.fragments.empty());

    ImageFilters::Blit(nullptr, nullptr, material.get(), -1, false, -1);
    EXPECT_EQ(device.fragments, (std::vector<std::string>{"blit0", "blit1"}));
    device.fragments.clear();
    ImageFilters::Blit(nullptr, nullptr, material.get(), 1, false, -1);
    EXPECT_EQ(device.fragments, (std::vector<std::string>{"blit1"}));

    // The multi-tap blit draws every pass once.
    device.fragments.clear();
    const float taps[4] = {1, 0, -1, 0};
    ImageFilters::BlitMultiTap(nullptr, nullptr, material.get(), 2, taps, -1);
    EXPECT_EQ(device.fragments.size(), 2u);
}

namespace
{
// The chain as the filters saw it: source format, whether the first target was still held.
struct ChainSeen
{
    std::vector<int> sourceFormats;
    std::vector<bool> firstTargetHeld;
    std::vector<int> inUse;
};
ChainSeen s_Chain;
ImageFilters* s_Filters = nullptr;

void RecordChain(Behaviour*, RenderTexture* source, RenderTexture*)
{
    s_Chain.sourceFormats.push_back(source != nullptr ? source->GetColorFormat() : -1);
    s_Chain.firstTargetHeld.push_back(s_Filters->GetFirstTarget() != nullptr);
    s_Chain.inUse.push_back(GetTempRenderTexturePool()->GetInUseCount());
}

class ImageFilterChainTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        RenderTextureTestBase::SetUp();
        RenderTexture::SetEnabled(true);
        // Other tests of this program rebuild the class table without the texture's factory.
        classtest::FillFactories<RenderTexture>();
        CreateTempRenderTexturePool();
        RenderTextureCameraHooks hooks;
        hooks.getCurrentCameraViewport = [](RectInt& viewport)
        {
            viewport = RectInt(0, 0, 64, 32);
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

TEST_F(ImageFilterChainTest, AnHDRChainDropsToLDRAtItsFirstLDRFilterAndReleasesTheHDRSource)
{
    ImageFilters filters;
    s_Filters = &filters;
    s_Chain = ChainSeen();
    filters.Add(ImageFilter(nullptr, &RecordChain, true, false));
    filters.Add(ImageFilter(nullptr, &RecordChain, false, false));
    filters.Add(ImageFilter(nullptr, &RecordChain, false, false));
    filters.Prepare(false, true, 1);
    ASSERT_NE(filters.GetFirstTarget(), nullptr);
    const int hdrFormat = m_Device.GetDefaultHDRRTFormat();
    const int ldrFormat = m_Device.GetDefaultRTFormat();
    EXPECT_EQ(filters.GetFirstTarget()->GetColorFormat(), hdrFormat);
    EXPECT_EQ(filters.GetFirstTarget()->GetName(), std::string("ImageEffects Temp"));
    filters.DoRender(nullptr, false, false, false, true, nullptr);
    ASSERT_EQ(s_Chain.sourceFormats.size(), 3u);
    // The first filter reads the HDR picture; after it the chain is LDR and the HDR source
    // has gone back to the pool.
    EXPECT_EQ(s_Chain.sourceFormats[0], hdrFormat);
    EXPECT_TRUE(s_Chain.firstTargetHeld[0]);
    EXPECT_EQ(s_Chain.sourceFormats[1], ldrFormat);
    EXPECT_EQ(s_Chain.sourceFormats[2], ldrFormat);
    EXPECT_FALSE(s_Chain.firstTargetHeld[1]);
    EXPECT_LT(s_Chain.inUse[1], s_Chain.inUse[0] + 1);
    // The final group gives every temporary back.
    EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    EXPECT_EQ(filters.GetOpaqueTarget(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
    s_Filters = nullptr;
}

namespace
{
void WriteNothing(Behaviour*, RenderTexture*, RenderTexture*) {}
} // namespace

TEST_F(ImageFilterChainTest, EachFilterOutputIsDiscardedBeforeItsWriteButTheSceneDepthIsKept)
{
    ImageFilters filters;
    filters.Add(ImageFilter(nullptr, &WriteNothing, false, false));
    filters.Add(ImageFilter(nullptr, &WriteNothing, false, false));
    filters.Prepare(false, false, 1);
    RenderTexture* first = filters.GetFirstTarget();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsCreated() || first->Create());
    const RenderSurfaceBase* sceneDepth = first->GetDepthSurfaceHandle().object;
    ASSERT_NE(sceneDepth, nullptr);
    // The final destination has the camera's size: the last filter writes it over the scene
    // depth of the first target.
    RenderTexture* destination = GetTempRenderTexturePool()->GetTempBuffer(
        first->GetWidth(), first->GetHeight(), 2, m_Device.GetDefaultRTFormat(), 0, 0, 1);
    ASSERT_NE(destination, nullptr);
    ASSERT_TRUE(destination->IsCreated() || destination->Create());
    m_Device.discards.clear();
    filters.DoRender(destination, false, false, false, false, nullptr);

    EXPECT_EQ(std::count(m_Device.discards.begin(), m_Device.discards.end(), sceneDepth), 0);
    EXPECT_EQ(std::count(m_Device.discards.begin(), m_Device.discards.end(),
                         destination->GetColorSurfaceHandle().object),
              1);
    // The destination's own depth is not bound for the last filter, so it is left alone too;
    // the temporary between the filters was discarded as well.
    EXPECT_EQ(std::count(m_Device.discards.begin(), m_Device.discards.end(),
                         destination->GetDepthSurfaceHandle().object),
              0);
    EXPECT_GE(m_Device.discards.size(), 2u);
    GetTempRenderTexturePool()->ReleaseTempBuffer(destination);
}
