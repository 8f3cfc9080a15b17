// The GI debug view: its state's defaults, stepping by renderer and by system over the scene
// mapping's renderers, cycle mode at camera renders, the overlay's viewports and the bounds
// outline.

#include "Runtime/LightingEffects/GIDebugVisualisation.h"
#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Only byte 3 carries the tag, so different tags give different hashes, and a nonzero tag differs
// from the empty hash of a cleared selection.
Hash128 SystemHash(uint8_t tag)
{
    Hash128 hash;
    hash.bytes[3] = tag;
    return hash;
}

// A GI runtime with no data: its presence lets the view render; no snapshot is ever made.
class EmptyGIRuntime : public IGISnapshotSource
{
public:
    int GetAlbedoBatches() const override { return 0; }
    // The view only needs a source to be set before it renders, so each query here answers with
    // zero, false or null.
    int GetOutputVersion() const override { return 0; }
    bool GetInputBuffer(const Hash128&, int, int&, int&, const uint8_t*&) override { return false; }
    bool GetOutputSize(const Hash128&, int&, int&) override { return false; }
    int GetInputPointCount(const Hash128&) override { return 0; }
    bool ReadInputLighting(const Hash128&, std::vector<GIInputLightingPoint>&) override { return false; }
    Texture2D* GetSystemOutputTexture(const Hash128&, int) override { return nullptr; }
    const GISceneMapping* GetSceneMapping() override { return nullptr; }
    void ReleaseInputBuffers() override {}
};

// Being a function-local static, the time can be read by a clock lambda that captures nothing,
// while a test moves it by assigning through the reference.
double& TestClock()
{
    static double now = 0.0;
    return now;
}

// Puts a fresh settings object into the manager context and creates the debug view with a clock
// starting at 100. The settings, the clock and the snapshot source are process-wide, so the
// destructor has to put each of them back for the tests that follow.
class GIDebugVisualisationTest : public ::testing::Test
{
protected:
    GIDebugVisualisationTest()
    {
        fxtest::UseRealClass<LightmapSettings>();
        fxtest::UseRealClass<MeshRenderer>();
        m_Settings = camtest::ProduceHeld<LightmapSettings>();
        m_Previous = GetLightmapSettings();
        StoreManagerInContext(ManagerContext::kLightmapSettings, m_Settings.get());
        CreateGIDebugVisualisation();
        TestClock() = 100.0;
        SetGIDebugVisualisationClock([] { return TestClock(); });
    }
    ~GIDebugVisualisationTest() override
    {
        DestroyGIDebugVisualisation();
        SetGIDebugVisualisationClock(nullptr);
        // Tests set a runtime that lives on their own stack and is already gone by now, so the
        // pointer must not stay behind.
        SetGISnapshotSource(nullptr);
        // The previous manager returns to the slot here because m_Settings is destroyed right
        // after this body, and the slot would otherwise point at a dead object.
        StoreManagerInContext(ManagerContext::kLightmapSettings, m_Previous);
    }
    // One renderer per entry, entry i in the system of tag systems[i].
    void MapRenderers(const std::vector<uint8_t>& systems)
    {
        GISceneMapping& mapping = m_Settings->GetGISceneMapping();
        for (uint8_t tag : systems)
        {
            int systemIndex = mapping.FindSystemIndexByHash(SystemHash(tag));
            if (systemIndex < 0)
            {
                GISystemInformation system;
                system.rendererIndex = uint32_t(mapping.renderers.size());
                system.inputSystemHash = SystemHash(tag);
                mapping.systems.push_back(system);
                systemIndex = int(mapping.systems.size()) - 1;
            }
            ++mapping.systems[size_t(systemIndex)].rendererSize;
            // The mapping refers to renderers by instance ID only, so the fixture holds the
            // objects themselves until the test ends.
            m_Renderers.push_back(camtest::ProduceHeld<MeshRenderer>());
            GIRendererInformation record;
            record.renderer = PPtr<Object>::FromInstanceID(m_Renderers.back()->GetInstanceID());
            record.systemId = systemIndex;
            mapping.renderers.push_back(record);
        }
    }
    int32_t RendererID(size_t i) const { return m_Renderers[i]->GetInstanceID(); }
    // The selected item's position, checked against the selected renderer and hash.
    int Selected()
    {
        const GIDebugVisualisation& state = GetGIDebugVisualisation();
        EXPECT_EQ(state.renderer, RendererID(size_t(state.index)));
        const GISceneMapping& mapping = m_Settings->GetGISceneMapping();
        EXPECT_EQ(state.systemHash,
                  mapping.systems[size_t(mapping.renderers[size_t(state.index)].systemId)].inputSystemHash);
        return state.index;
    }

private:
    camtest::Held<LightmapSettings> m_Settings;
    LightmapSettings* m_Previous = nullptr;
    std::vector<camtest::Held<MeshRenderer>> m_Renderers;
};

TEST_F(GIDebugVisualisationTest, TheStateStartsEmptyWithTheFirstOutputTexture)
{
    ASSERT_TRUE(HasGIDebugVisualisation());
    const GIDebugVisualisation& state = GetGIDebugVisualisation();
    // Instance ID 0 means that no renderer is selected.
    EXPECT_EQ(state.renderer, 0);
    EXPECT_EQ(state.texType, 3);
    EXPECT_EQ(state.interval, 2.0f);
    EXPECT_FALSE(state.cycleMode);
    EXPECT_FALSE(state.paused);
    EXPECT_EQ(state.texture, nullptr);
    DestroyGIDebugVisualisation();
    EXPECT_FALSE(HasGIDebugVisualisation());
}

TEST_F(GIDebugVisualisationTest, StepRenderersWrapsAnyStepInsideTheList)
{
    GIDebugVisualisation& state = GetGIDebugVisualisation();
    state.StepRenderers(3);
    EXPECT_EQ(state.renderer, 0) << "an empty list changes nothing";
    EXPECT_EQ(state.index, 0);

    MapRenderers({1, 1, 2, 2, 3});
    // The result is from + steps modulo 5, brought into 0 to 4 for negative sums: 4 + 7 = 11 gives
    // 1, and 1 - 6 = -5 gives 0. The last two cases use the ends of the int range. 3 + 2147483647
    // = 2147483650 gives 0 but does not fit an int, so a plain int addition would overflow.
    // -2147483648 leaves -3, which wraps to 2.
    const struct
    {
        int from, steps, to;
    } cases[] = {
        {0, -1, 4}, {4, 7, 1}, {2, 0, 2}, {0, 5, 0}, {1, -6, 0}, {3, 2147483647, 0}, {0, -2147483647 - 1, 2}};
    for (const auto& c : cases)
    {
        // Only the index is set, so the renderer and hash still belong to the previous case. The
        // step has to rewrite them even when it moves by 0, or Selected would report a mismatch.
        state.index = c.from;
        state.StepRenderers(c.steps);
        EXPECT_EQ(Selected(), c.to) << c.from << " + " << c.steps;
    }
}

TEST_F(GIDebugVisualisationTest, StepSystemsSkipsTheRestOfTheCurrentSystem)
{
    GIDebugVisualisation& state = GetGIDebugVisualisation();
    // Items 0 and 1 share a system and item 2 has its own, so system steps land on different items
    // depending on the direction.
    MapRenderers({1, 1, 2});
    // The state starts with no renderer or hash; a step of 0 selects item 0 so that there is a
    // current system to step away from.
    state.StepRenderers(0);
    ASSERT_EQ(Selected(), 0);
    state.StepSystems(1);
    EXPECT_EQ(Selected(), 2);
    // Past the end the search wraps to item 0, which is the first item of the other system.
    state.StepSystems(1);
    EXPECT_EQ(Selected(), 0);
    state.StepSystems(-1);
    EXPECT_EQ(Selected(), 2);
    // Going back from 2 reaches item 1 first, so a backward step lands on the end of a system and
    // not on its start.
    state.StepSystems(-1);
    EXPECT_EQ(Selected(), 1) << "backwards, the last item of the other system";
    state.StepSystems(0);
    EXPECT_EQ(Selected(), 1);
    state.StepSystems(3);
    EXPECT_EQ(Selected(), 2) << "three changes of system from 1: 2, 0, 2";
}

TEST_F(GIDebugVisualisationTest, StepSystemsStaysWhenEverythingIsInTheCurrentSystem)
{
    GIDebugVisualisation& state = GetGIDebugVisualisation();
    MapRenderers({4, 4, 4});
    state.StepRenderers(1);
    ASSERT_EQ(Selected(), 1);
    // With no other system to find, the search must still end and leave the index alone, whatever
    // the sign or the size of the step.
    for (int steps : {1, -1, 1000})
    {
        state.StepSystems(steps);
        EXPECT_EQ(Selected(), 1) << steps;
    }
}

TEST_F(GIDebugVisualisationTest, CycleModeStepsOnceMoreThanTheIntervalHasPassedAtARender)
{
    EmptyGIRuntime runtime;
    SetGISnapshotSource(&runtime);
    GIDebugVisualisation& state = GetGIDebugVisualisation();
    MapRenderers({1, 2, 3});
    // Starting from the last item makes the jump to item 0 visible when cycle mode is switched on.
    state.index = 2;
    state.SetCycleMode(true);
    EXPECT_EQ(Selected(), 0) << "switching on starts at the first item";
    // The clock stands at 100 and the default interval is 2 seconds.
    EXPECT_EQ(state.nextStepTime, 102.0);

    std::vector<int> seen;
    // A render at 102.0 only reaches the due time and does not step; 102.5 is past it and moves to
    // item 1. 104.0 comes less than two seconds after that step, so item 1 stays. 104.6, 106.7 and
    // 109.0 each come more than two seconds after the step before them and give 2, then 0 by
    // wrapping, then 1.
    for (double t : {101.0, 102.0, 102.5, 104.0, 104.6, 106.7, 109.0})
    {
        TestClock() = t;
        state.Render();
        seen.push_back(Selected());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 2, 0, 1}));

    // Paused: no steps; without the GI runtime nothing happens at all.
    state.paused = true;
    // The time is far past due, so the pause alone holds the selection.
    TestClock() = 200.0;
    state.Render();
    EXPECT_EQ(Selected(), 1);
    state.paused = false;
    // The clock still reads 200 and the pause is off, so a step is due here and only the missing
    // runtime prevents it.
    SetGISnapshotSource(nullptr);
    state.Render();
    EXPECT_EQ(Selected(), 1);

    // Switching off clears the selection.
    state.SetCycleMode(false);
    EXPECT_EQ(state.renderer, 0);
    EXPECT_EQ(state.index, 0);
    EXPECT_EQ(state.systemHash, Hash128());
}

TEST(GIDebugViewports, TheTextureFillsTheWidthOrTheHeightLessTheMargins)
{
    // The margins take 10 pixels from each screen dimension, and the tighter one decides the size.
    // A 2:1 texture on 1920 x 1080 fills 1910 in width and needs 955 of the 1070 in height. A
    // square one is limited by the height to 1070. A 16 x 64 one takes the full 590, and a quarter
    // of that, 147.5, is cut to 147. The border starts one pixel earlier and is two pixels larger
    // each way.
    const struct
    {
        int tw, th, sw, sh;
        float scale;
        RectInt texture, border;
    } cases[] = {
        {256, 128, 1920, 1080, 1.0f, {5, 5, 1910, 955}, {4, 4, 1912, 957}},
        {64, 64, 1920, 1080, 1.0f, {5, 5, 1070, 1070}, {4, 4, 1072, 1072}},
        {256, 128, 1920, 1080, 0.5f, {5, 5, 954, 477}, {4, 4, 956, 479}},
        {16, 64, 800, 600, 1.0f, {5, 5, 147, 590}, {4, 4, 149, 592}},
    };
    for (const auto& c : cases)
    {
        RectInt texture;
        RectInt border;
        CalculateGIDebugViewports(c.tw, c.th, c.sw, c.sh, c.scale, texture, border);
        EXPECT_EQ(texture, c.texture) << c.tw << "x" << c.th << " on " << c.sw << "x" << c.sh;
        EXPECT_EQ(border, c.border) << c.tw << "x" << c.th << " on " << c.sw << "x" << c.sh;
    }
}

// Keeps the immediate-mode batches and the world matrix at each.
class LineRecordingDevice : public fxtest::EffectsDevice
{
public:
    struct Batch
    {
        GfxPrimitiveType type;
        std::vector<Vector3f> vertices;
        Matrix4x4f world;
    };
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        // The world matrix is copied when the batch begins, because the drawing code puts the old
        // matrix back before the test can look.
        batches.push_back(Batch{type, {}, GetWorldMatrix()});
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        // Vertices belong to the batch begun last, so a vertex before the first ImmediateBegin
        // would have nowhere to go.
        batches.back().vertices.emplace_back(x, y, z);
    }
    void ImmediateEnd() override {}
    std::vector<Batch> batches;
};

TEST(GIDebugBounds, TheBoxGrownByOnePercentIsTwelveLinesInFourSidesAndFourPosts)
{
    LineRecordingDevice device;
    // The drawing keeps using the shader it found for the rest of the process, so the shader has
    // to outlive this test and is never freed. When the test runs again in the same process, the
    // part without a shader is skipped.
    static fxtest::BuiltinShaders* s_Shaders = nullptr;
    if (s_Shaders == nullptr)
    {
        // Without the colour shader nothing is drawn (only before the first run of the process
        // made it: the drawing keeps the shader it found).
        DrawGIDebugBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
        EXPECT_TRUE(device.batches.empty());
        s_Shaders = new fxtest::BuiltinShaders();
        s_Shaders->Add("Unlit/Color");
    }
    // The first run has the mapper in place already from the constructor; a repeated run needs it
    // stored again, since the end of the drawing part clears the slot.
    StoreManagerInContext(ManagerContext::kScriptMapper, s_Shaders->GetMapper());
    Matrix4x4f world;
    // A world matrix other than identity shows both that the lines ignore it and that it comes
    // back afterwards.
    world.SetTranslate(Vector3f(7, 8, 9));
    device.SetWorldMatrix(world);
    DrawGIDebugBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
    StoreManagerInContext(ManagerContext::kScriptMapper, nullptr);

    // Two batches of 8 vertices and four of 2 make 24 vertices, which is twelve lines.
    ASSERT_EQ(device.batches.size(), 6u);
    EXPECT_EQ(device.batches[0].vertices.size(), 8u);
    EXPECT_EQ(device.batches[1].vertices.size(), 8u);
    // The limits start inverted, so the first vertex replaces them and the loop ends with the box
    // around everything drawn. Half sizes of 1, 2 and 3 grown by one percent give 1.01, 2.02 and
    // 3.03.
    Vector3f lo(1e9f, 1e9f, 1e9f);
    Vector3f hi(-1e9f, -1e9f, -1e9f);
    for (size_t b = 0; b < device.batches.size(); ++b)
    {
        const LineRecordingDevice::Batch& batch = device.batches[b];
        EXPECT_EQ(batch.type, kPrimitiveLines);
        EXPECT_TRUE(batch.world.IsIdentity()) << "drawn in world space";
        if (b >= 2)
            EXPECT_EQ(batch.vertices.size(), 2u) << "a post of its own";
        for (const Vector3f& v : batch.vertices)
        {
            lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
            if (b == 0)
                EXPECT_FLOAT_EQ(v.y, -2.02f) << "the bottom first";
            if (b == 1)
                EXPECT_FLOAT_EQ(v.y, 2.02f);
        }
    }
    EXPECT_FLOAT_EQ(lo.x, -1.01f);
    EXPECT_FLOAT_EQ(lo.y, -2.02f);
    EXPECT_FLOAT_EQ(lo.z, -3.03f);
    EXPECT_FLOAT_EQ(hi.x, 1.01f);
    EXPECT_FLOAT_EQ(hi.y, 2.02f);
    EXPECT_FLOAT_EQ(hi.z, 3.03f);
    // Comparing the bytes demands the very same matrix, not one recomputed to nearly the same
    // values.
    EXPECT_EQ(std::memcmp(&device.GetWorldMatrix(), &world, sizeof(world)), 0)
        << "the world matrix is restored";
}
} // namespace
