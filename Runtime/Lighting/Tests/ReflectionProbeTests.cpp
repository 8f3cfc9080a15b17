// Reflection probes: the component's defaults, limits, version-1 intensity, texture by mode
// and box; the manager's default blend data and its choice and weighting of probes for
// renderer bounds (containment, skybox share, equal importance, importance order, anchors,
// box projection) and the script query's list.

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Exercises reflection probes placed in a small scene, first for what they store and report, then
// for how the shared manager picks, weights and renders them. Scene probes are built on active
// game objects, and a blend check rebuilds the manager's probe data before asking it about a
// renderer's bounds. The rendering tests swap the drawing functions for counters and step the
// manager with Update, then compare the logged face masks and copies with what was scheduled.
// Because the manager outlives a single probe, teardown takes probes out of it before their owners
// are destroyed.
class ReflectionProbeTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    // The tests compare against the built-in black cube and dereference the manager, so both must
    // exist before a test body runs. The real factory is needed because the tests create actual
    // probe components.
    ReflectionProbeTest()
    {
        lighttest::UseRealFactory<ReflectionProbe>();
        InitializeBuiltinTextures();
        CreateReflectionProbes();
    }
    // A probe on its own active game object at a position, box size and importance.
    ReflectionProbe* SceneProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
    {
        // The probe is reset first, since a later Reset would wipe the box size and importance,
        // and it is fully set up before its owner is activated. The size is the full edge length,
        // unlike the half extents an AABB takes. Owner and probe are remembered so that TearDown
        // can undo the scene.
        Zelva::GameObject* owner = gotest::NewSceneObject("probe");
        m_Owners.push_back(owner);
        owner->QueryComponentTransform()->SetPosition(position);
        ReflectionProbe* probe = lighttest::NewObjectOf<ReflectionProbe>();
        probe->Reset();
        probe->SetBoxSize(size);
        probe->SetImportance(importance);
        owner->AddComponentInternal(probe);
        owner->Activate();
        m_Probes.push_back(probe);
        return probe;
    }

    ReflectionProbes& Manager() { return *GetReflectionProbes(); }

    // Asks for blend data after a fresh rebuild, so probes moved, added or given a new importance
    // since the last call are taken into account. Calling GetProbeBlendData alone could answer
    // from older probe data.
    ReflectionProbeBlendData Blend(const AABB& bounds, int usage, Transform* anchor = nullptr)
    {
        Manager().RebuildProbeData();
        ReflectionProbeBlendData data;
        Manager().GetProbeBlendData(bounds, anchor, usage, data);
        return data;
    }

    std::vector<ReflectionProbe*> m_Probes;
    // Holds more than probe owners: a test may add a plain marker object here to have it destroyed
    // with the rest.
    std::vector<Zelva::GameObject*> m_Owners;

public:
    void TearDown() override
    {
        // Probes leave the manager while they are still alive, because destroying the owners first
        // would leave it holding pointers to dead probes. Tests that already removed a probe do
        // not drop it from m_Probes, so RemoveProbe must accept a second call for the same probe.
        if (ReflectionProbes* manager = GetReflectionProbes())
            for (ReflectionProbe* probe : m_Probes)
                manager->RemoveProbe(*probe);
        m_Probes.clear();
        for (Zelva::GameObject* owner : m_Owners)
            gotest::DestroyWithComponents(owner);
        m_Owners.clear();
    }
};

// Checks the values Reset gives, then feeds out-of-range values through the setters and reads them
// back after CheckConsistency.
TEST_F(ReflectionProbeTest, ResetGivesTheDefaultsAndLoadedValuesAreClamped)
{
    ReflectionProbe* probe = lighttest::NewObjectOf<ReflectionProbe>();
    Keep(probe);
    probe->Reset();
    EXPECT_EQ(probe->GetBoxSize(), Vector3f(10, 10, 10));
    EXPECT_EQ(probe->GetBoxOffset(), Vector3f(0, 0, 0));
    EXPECT_EQ(probe->GetImportance(), 1);
    EXPECT_EQ(probe->GetResolution(), 128);
    EXPECT_FLOAT_EQ(probe->GetNearClip(), 0.3f);
    EXPECT_FLOAT_EQ(probe->GetFarClip(), 1000.0f);
    EXPECT_FLOAT_EQ(probe->GetShadowDistance(), 100.0f);
    EXPECT_EQ(probe->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(probe->GetClearFlags(), 1u);
    EXPECT_TRUE(probe->GetHDR());
    EXPECT_TRUE(probe->GetUseOcclusionCulling());
    EXPECT_FLOAT_EQ(probe->GetIntensityMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(probe->GetBlendDistance(), 1.0f);
    EXPECT_EQ(probe->GetRenderId(), -1);
    EXPECT_EQ(probe->GetLastFinishedFrame(), -9999);

    // Each row gives the inputs and then the expected results. Row 0 has the far plane at 0.2, in
    // front of the near plane at 0.3, so it is pushed to 0.30001. Row 1 shows the order: the near
    // plane rises from 0.001 to 0.01 first, and the far plane is then limited by that new value,
    // giving 0.01001. Row 2 is in range and stays as it is, even with a resolution of 3, which is
    // no power of two.
    struct Case
    {
        int resolution;
        float nearClip, farClip, shadow, intensity, blend;
        int expectedResolution;
        float expectedNear, expectedFar, expectedShadow, expectedIntensity, expectedBlend;
    } cases[] = {
        {1, 0.3f, 0.2f, -1.0f, -2.0f, -0.5f, 2, 0.3f, 0.3f + 0.00001f, 0.0f, 0.0f, 0.0f},
        {2, 0.001f, 0.005f, 0.0f, 0.5f, 0.0f, 2, 0.01f, 0.01f + 0.00001f, 0.0f, 0.5f, 0.0f},
        {3, 0.5f, 50.0f, 20.0f, 2.0f, 3.0f, 3, 0.5f, 50.0f, 20.0f, 2.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        probe->SetResolution(c.resolution);
        probe->SetNearClip(c.nearClip);
        probe->SetFarClip(c.farClip);
        probe->SetShadowDistance(c.shadow);
        probe->SetIntensityMultiplier(c.intensity);
        probe->SetBlendDistance(c.blend);
        probe->CheckConsistency();
        EXPECT_EQ(probe->GetResolution(), c.expectedResolution);
        EXPECT_FLOAT_EQ(probe->GetNearClip(), c.expectedNear);
        EXPECT_FLOAT_EQ(probe->GetFarClip(), c.expectedFar);
        EXPECT_FLOAT_EQ(probe->GetShadowDistance(), c.expectedShadow);
        EXPECT_FLOAT_EQ(probe->GetIntensityMultiplier(), c.expectedIntensity);
        EXPECT_FLOAT_EQ(probe->GetBlendDistance(), c.expectedBlend);
        // Picks out row 0, the one with resolution 1, and checks the gap between the planes
        // against a written-out number instead of the same sum the table uses.
        if (c.resolution == 1)
            EXPECT_NEAR(probe->GetFarClip(), 0.30001f, 1e-7f);
    }
}

// Writes one probe once and reads the same bytes back under two version numbers, so a difference
// in the result can come only from the version in the type tree.
TEST_F(ReflectionProbeTest, StoredFormKeepsItsOrderAndVersionOneIntensityIsConverted)
{
    ReflectionProbe* source = lighttest::NewObjectOf<ReflectionProbe>();
    Keep(source);
    source->Reset();
    source->SetIntensityMultiplier(0.5f);
    source->SetImportance(4);
    source->SetBoxProjection(true);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);
    EXPECT_EQ(baseTree.Root().GetNode().m_Version, 2);
    std::vector<std::string> names;
    // Walks the direct children of the root, which appear in stored order. The size check that
    // follows must stop the test, because names.size() - 2 would wrap around on a shorter list.
    for (TypeTreeIterator child = baseTree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "m_CustomBakedTexture");
    EXPECT_EQ(names.back(), "m_BakedTexture");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);

    for (int version : {2, 1})
    {
        // The tree is copied for each round, so changing its version leaves the base tree as it
        // was built. The bytes stay untouched, and importance and box projection must come through
        // in both versions.
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, version);
        ReflectionProbe* target = lighttest::NewObjectOf<ReflectionProbe>();
        Keep(target);
        target->Reset();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(target->GetImportance(), 4);
        EXPECT_TRUE(target->GetBoxProjection());
        // Version 2 data is taken as stored. Version 1 data is converted from linear to gamma:
        // 1.055 * 0.5^(1/2.4) - 0.055 is about 0.7354.
        if (version == 2)
            EXPECT_FLOAT_EQ(target->GetIntensityMultiplier(), 0.5f);
        else
            EXPECT_NEAR(target->GetIntensityMultiplier(), 0.7354f, 1e-4f);
    }
}

TEST_F(ReflectionProbeTest, TextureFollowsTheModeAndTheBoxFollowsOnlyThePosition)
{
    Cubemap* baked = NewCube(8);
    Cubemap* custom = NewCube(8);
    // The negative y size is deliberate input for the box check further down, where the extent
    // must still come out positive.
    ReflectionProbe* probe = SceneProbe(Vector3f(1, 2, 3), Vector3f(4, -6, 8));
    probe->SetBakedTexture(PPtr<Texture>(baked));
    probe->SetCustomBakedTexture(PPtr<Texture>(custom));
    // No mode has been set yet, so this also shows that a probe fresh from Reset uses the baked
    // slot, although the custom slot is filled too.
    EXPECT_EQ(static_cast<Texture*>(probe->GetTexture()), baked);
    probe->SetMode(kReflectionProbeModeCustom);
    EXPECT_EQ(static_cast<Texture*>(probe->GetTexture()), custom);
    // A real-time probe that never finished a render supplies the black cube map.
    probe->SetMode(kReflectionProbeModeRealtime);
    EXPECT_EQ(static_cast<Texture*>(probe->GetTexture()), GetBlackCubeTexture());

    // The log is emptied so that its first entry must come from the unknown mode. The rfind call
    // with position 0 is a starts-with test, which leaves room for text after the message.
    objtest::LoggedMessages().clear();
    probe->SetMode(3);
    EXPECT_TRUE(probe->GetTexture().IsNull());
    ASSERT_FALSE(objtest::LoggedMessages().empty());
    EXPECT_EQ(objtest::LoggedMessages()[0].rfind("Unknown probe mode: 3", 0), 0u);

    Transform* transform = probe->GetGameObjectPtr()->QueryComponentTransform();
    // A turn of 45 degrees about y and a scale of 3 are applied to show that neither reaches the
    // box. With scaling, the extents would triple and the offset would move the centre by 3
    // instead of 1.
    transform->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    transform->SetLocalScale(Vector3f(3, 3, 3));
    probe->SetBoxOffset(Vector3f(0, 1, 0));
    const AABB box = probe->GetGlobalAABB();
    // The centre is the position plus the offset, (1, 2, 3) + (0, 1, 0), and the extent is half
    // the absolute size, so 4, -6, 8 becomes 2, 3, 4.
    EXPECT_EQ(box.m_Center, Vector3f(1, 3, 3));
    EXPECT_EQ(box.m_Extent, Vector3f(2, 3, 4));
    transform->SetPosition(Vector3f(0, 0, 0));
    // The box follows a later move without a call to the manager, so it must not be kept from the
    // first query.
    EXPECT_EQ(probe->GetGlobalAABB().m_Center, Vector3f(0, 1, 0));
}

TEST_F(ReflectionProbeTest, WithoutProbesEveryRendererGetsTheDefaultReflection)
{
    Cubemap* sky = NewCube(8);
    Manager().SetDefaultReflection(sky->GetInstanceID(), 0.75f);
    const ReflectionProbeBlendData data = Blend(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 2);
    // Weight 0 is expected even with usage 2, and the loop checks each entry, so unused slots must
    // be filled with the default as well and never left unset. The infinite extent makes the
    // default box hold a renderer anywhere.
    EXPECT_EQ(data.weight, 0.0f);
    for (const ReflectionProbeRenderData& entry : data.entries)
    {
        EXPECT_TRUE(std::isinf(entry.box.m_Extent.x));
        EXPECT_EQ(entry.box.m_Center, Vector3f(0, 0, 0));
        EXPECT_EQ(entry.texture, sky->GetTextureID());
        EXPECT_EQ(entry.boxProjection, 0.0f);
    }
    // A default reflection that does not resolve gives the black cube map.
    Manager().SetDefaultReflection(0, 1.0f);
    EXPECT_EQ(Blend(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 1).entries[0].texture,
              GetBlackCubeTextureID());
}

// Works through the weight rules with boxes whose overlaps can be computed by hand. The tests
// build on one another: the second probe and the raised importance stay in force for the checks
// after them.
TEST_F(ReflectionProbeTest, WeightsFollowContainmentUsageAndImportance)
{
    Cubemap* sky = NewCube(8);
    Manager().SetDefaultReflection(sky->GetInstanceID(), 1.0f);
    // The size of 10 makes this box run from -5 to 5 on each axis.
    ReflectionProbe* big = SceneProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    Cubemap* bigTexture = NewCube(8);
    big->SetBakedTexture(PPtr<Texture>(bigTexture));

    // Fully inside one probe: weight 1 with usage 1; with usage 2 the share inside, the rest
    // to the skybox in entry 1.
    const AABB inside(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ReflectionProbeBlendData data = Blend(inside, 1);
    EXPECT_EQ(data.entries[0].texture, bigTexture->GetTextureID());
    EXPECT_FLOAT_EQ(data.weight, 1.0f);
    EXPECT_EQ(data.entries[1].texture, sky->GetTextureID());
    // Spans x from 4 to 6, so 1 of its 2 units lies in the box, while y and z are fully inside.
    // That gives 0.5 when the skybox takes a share; with usage 1 the lone probe takes the full
    // weight however little it overlaps.
    const AABB halfInside(Vector3f(5, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(Blend(halfInside, 2).weight, 0.5f);
    EXPECT_FLOAT_EQ(Blend(halfInside, 1).weight, 1.0f);

    // Equal importance, neither box inside the other: S / (S + T).
    ReflectionProbe* right = SceneProbe(Vector3f(10, 0, 0), Vector3f(10, 10, 10));
    // 0.5 of its 2 units lie in the left box, 1.5 in the right one.
    const AABB straddling(Vector3f(5.5f, 0, 0), Vector3f(1, 1, 1));
    data = Blend(straddling, 1);
    // The factor 4 is the 2 by 2 cross-section, so s is 2 and t is 6. The probe with more overlap
    // comes first and its weight is 6 / 8 = 0.75.
    const float s = 0.5f * 4.0f, t = 1.5f * 4.0f;
    EXPECT_EQ(data.entries[0].texture, GetBlackCubeTextureID()); // the right probe overlaps more
    EXPECT_NEAR(data.weight, t / (s + t), 1e-6f);
    EXPECT_EQ(data.entries[1].texture, bigTexture->GetTextureID());

    // Importance wins over overlap: the fraction of the renderer inside the important one.
    big->SetImportance(2);
    data = Blend(straddling, 1);
    EXPECT_EQ(data.entries[0].texture, bigTexture->GetTextureID());
    // The divisor 8 is the renderer's whole volume, 2 * 2 * 2, so the weight is 2 / 8 = 0.25. The
    // more important probe leads even though it covers less.
    EXPECT_NEAR(data.weight, s / 8.0f, 1e-6f);
    (void)right;

    // A degenerate renderer still overlaps with the smallest volume.
    EXPECT_EQ(Blend(AABB(Vector3f(-2, 0, 0), Vector3f(0, 0, 0)), 2).weight, 1.0f);
}

TEST_F(ReflectionProbeTest, AnchorsAndBoxProjection)
{
    // The boxes run from -2 to 2 and from 99 to 101 in x, so no bounds used here overlap both.
    // Which probe answers therefore shows where the bounds were placed.
    ReflectionProbe* near = SceneProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    ReflectionProbe* far = SceneProbe(Vector3f(100, 0, 0), Vector3f(2, 2, 2));
    Cubemap* farTexture = NewCube(8);
    far->SetBakedTexture(PPtr<Texture>(farTexture));
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    // The anchor is a registered cube probe: that probe alone at weight 1, wherever the
    // renderer is.
    Transform* farTransform = far->GetGameObjectPtr()->QueryComponentTransform();
    // The bounds lie at the origin, out of reach of the far probe, and usage 2 would normally give
    // the skybox a share. Both are overruled by the anchor.
    ReflectionProbeBlendData data = Blend(bounds, 2, farTransform);
    EXPECT_EQ(data.entries[0].texture, farTexture->GetTextureID());
    EXPECT_EQ(data.weight, 1.0f);

    // Any other anchor moves the bounds to its position.
    Zelva::GameObject* marker = gotest::NewSceneObject("anchor");
    // The marker has no probe, so it goes into the owners list by hand for TearDown to destroy.
    // Placed at x = 100, the moved bounds fill 99 to 101, exactly the far box.
    m_Owners.push_back(marker);
    marker->QueryComponentTransform()->SetPosition(Vector3f(100, 0, 0));
    data = Blend(bounds, 1, marker->QueryComponentTransform());
    EXPECT_EQ(data.entries[0].texture, farTexture->GetTextureID());

    // Box projection widens the probe's box to hold the renderer's bounds.
    near->SetBoxProjection(true);
    // Spans x from 1 to 3 against a box of -2 to 2. The widened box must be the union, -2 to 3, so
    // the side that the renderer does not cross stays where it was.
    const AABB stickingOut(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    data = Blend(stickingOut, 1);
    EXPECT_EQ(data.entries[0].boxProjection, 1.0f);
    EXPECT_FLOAT_EQ(data.entries[0].box.m_Center.x + data.entries[0].box.m_Extent.x, 3.0f);
    EXPECT_FLOAT_EQ(data.entries[0].box.m_Center.x - data.entries[0].box.m_Extent.x, -2.0f);

    // The script query: both probes containing the bounds, best first, the first two weighted.
    std::vector<ReflectionProbeBlendInfo> closest;
    // The same vector serves both queries. The second one lies between the two boxes at x = 49 to
    // 51 and must leave the vector empty, so earlier results may not survive a call.
    GetClosestReflectionProbes(AABB(Vector3f(100, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), nullptr, 1, closest);
    ASSERT_EQ(closest.size(), 1u);
    EXPECT_EQ(closest[0].probe, far);
    EXPECT_EQ(closest[0].weight, 1.0f);
    GetClosestReflectionProbes(AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), nullptr, 1, closest);
    EXPECT_TRUE(closest.empty());

    // A probe that leaves the manager has index -1 and no entry after the next rebuild.
    Manager().RemoveProbe(*near);
    EXPECT_EQ(near->GetManagerIndex(), -1);
    Manager().RebuildProbeData();
    EXPECT_EQ(Manager().GetCubeData().size(), 1u);
    // The far probe is now the sole cube entry and holds index 0, so indices match positions in
    // the list again after a removal.
    EXPECT_EQ(far->GetManagerIndex(), 0);
}
// Real-time rendering with a quality level that allows it (or not) and renderers that count
// what they were asked to draw.
struct ProbeRenderLog
{
    // One entry per call of the cube drawing function, in call order. Each face is one bit, so 63
    // is a complete cube and 1, 2, 4, 8, 16, 32 are single faces.
    std::vector<int> cubeMasks;
    int convolutions = 0;
    int copies = 0;
};
// A function-local static that lives on from test to test, so the fixture and its helper assign a
// fresh log before counting starts.
ProbeRenderLog& RenderLog()
{
    static ProbeRenderLog log;
    return log;
}

// Adds real-time rendering to the base fixture, whose constructor has already created the manager.
// The hooks draw nothing, which leaves the scheduling as the thing under test.
class RealtimeProbeTest : public ReflectionProbeTest
{
protected:
    RealtimeProbeTest()
    {
        RenderLog() = ProbeRenderLog();
        ReflectionProbeRenderHooks hooks;
        hooks.renderCubeProbe = [](ReflectionProbe&, RenderTexture&, int mask, bool)
        {
            // Checks from inside the drawing call that the global render count is raised for as
            // long as a probe is being drawn.
            EXPECT_GT(gReflectionProbeRenderCount, 0);
            RenderLog().cubeMasks.push_back(mask);
        };
        hooks.convolveCubemap = [](RenderTexture&, RenderTexture&, int, int, int, bool)
        {
            ++RenderLog().convolutions;
            return true;
        };
        hooks.blendCubemap = [](RenderTexture&, RenderTexture&, float, Texture&)
        {
            ++RenderLog().copies;
            return 0;
        };
        SetReflectionProbeRenderHooks(hooks);
        objtest::EnsureClassTable();
        lighttest::UseRealFactory<QualitySettings>();
        m_Quality = lighttest::NewObjectOf<QualitySettings>();
        m_Quality->Reset();
        // Set after Reset so that the defaults cannot overwrite it. Without this permission the
        // manager would leave the requests waiting.
        m_Quality->GetCurrentMutable()->realtimeReflectionProbes = true;
        Keep(m_Quality);
        StoreManagerInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        // Requests of probes the fixture destroys must not outlive them.
        ReflectionProbeTest::TearDown();
        // The context slot and the hooks are put back once the probes are gone, so the next test
        // finds neither these settings nor the counting functions.
        StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
        SetReflectionProbeRenderHooks(ReflectionProbeRenderHooks());
    }

    ReflectionProbe* RealtimeProbe(int slicing)
    {
        ReflectionProbe* probe = SceneProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        // Scripted refresh is chosen before the mode, so after the first render the probe renders
        // again only when a test asks. The log is cleared after that render, which keeps it out of
        // the counts.
        probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
        probe->SetMode(kReflectionProbeModeRealtime);
        probe->SetTimeSlicingMode(slicing);
        // Changing the mode queued a complete render; let it run.
        Manager().Update();
        RenderLog() = ProbeRenderLog();
        return probe;
    }

    // Processings until the probe's render finishes (at most `limit`).
    int ProcessingsUntilFinished(ReflectionProbe& probe, int id, int limit = 20)
    {
        for (int count = 1; count <= limit; ++count)
        {
            Manager().Update();
            if (probe.IsFinishedRendering(id) && !probe.IsRenderInProgress())
                return count;
        }
        return -1;
    }

    QualitySettings* m_Quality = nullptr;
};

TEST_F(RealtimeProbeTest, TimeSlicingSpreadsARenderOverItsSteps)
{
    struct Case
    {
        int slicing;
        int processings;
        std::vector<int> masks;
    } cases[] = {
        {kReflectionProbeTimeSlicingAllFacesAtOnce, 3, {63}},
        {kReflectionProbeTimeSlicingIndividualFaces, 8, {1, 2, 4, 8, 16, 32}},
        {kReflectionProbeTimeSlicingNone, 1, {63}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ReflectionProbe* probe = RealtimeProbe(c.slicing);
        const int id = probe->ScheduleRender(probe->GetTimeSlicingMode(), PPtr<Texture>(), false);
        EXPECT_FALSE(probe->IsFinishedRendering(id) && !probe->IsRenderInProgress()) << c.slicing;
        EXPECT_EQ(ProcessingsUntilFinished(*probe, id), c.processings) << c.slicing;
        EXPECT_EQ(RenderLog().cubeMasks, c.masks) << c.slicing;
        EXPECT_TRUE(probe->IsFinishedRendering(id));
        // The finished render is the probe's texture now, and its entry serves again.
        ASSERT_NE(probe->GetRealtimeTexture(), nullptr);
        EXPECT_EQ(static_cast<Texture*>(probe->GetTexture()), probe->GetRealtimeTexture());
        EXPECT_EQ(probe->GetCacheEntry(), nullptr);
        EXPECT_FALSE(probe->IsDirty());
        // Takes the probe out before the next row, so the Updates of that row work on its own
        // probe alone.
        Manager().RemoveProbe(*probe);
    }
}

TEST_F(RealtimeProbeTest, ASecondRequestWhileRenderingReturnsTheFirstID)
{
    ReflectionProbe* probe = RealtimeProbe(kReflectionProbeTimeSlicingIndividualFaces);
    const int id = probe->ScheduleRender(1, PPtr<Texture>(), false);
    const size_t queued = Manager().GetQueuedRequests().size();
    // Six face steps plus two later ones are queued at once. A repeated request must not add to
    // them.
    EXPECT_EQ(queued, 8u);
    EXPECT_EQ(probe->ScheduleRender(1, PPtr<Texture>(), false), id);
    EXPECT_EQ(Manager().GetQueuedRequests().size(), queued);

    // A baked probe with no slicing queues nothing and still answers an ID.
    ReflectionProbe* baked = SceneProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Manager().Update();
    const size_t immediate = Manager().GetImmediateRequests().size();
    // The answered ID equals the one given to the other probe's render, so no new one was handed
    // out. The immediate list is measured after an Update and must not grow.
    EXPECT_EQ(baked->ScheduleRender(2, PPtr<Texture>(), false), id);
    EXPECT_EQ(Manager().GetImmediateRequests().size(), immediate);

    // Leaving the manager drops the probe's requests.
    Manager().RemoveProbe(*probe);
    EXPECT_TRUE(Manager().GetQueuedRequests().empty());
}

TEST_F(RealtimeProbeTest, NothingRunsWhileTheQualityLevelDisallowsRealtimeProbes)
{
    ReflectionProbe* probe = RealtimeProbe(kReflectionProbeTimeSlicingAllFacesAtOnce);
    // Turned off after the first probe has completed its initial render. The second probe is
    // created under the ban, so its initial render stays waiting.
    m_Quality->GetCurrentMutable()->realtimeReflectionProbes = false;
    const int id = probe->ScheduleRender(0, PPtr<Texture>(), false);
    ReflectionProbe* other = RealtimeProbe(kReflectionProbeTimeSlicingNone);
    other->ScheduleRender(2, PPtr<Texture>(), false);
    // Five Updates are more than the three this render needs, so a request that slipped through
    // would show up in the log.
    for (int i = 0; i < 5; ++i)
        Manager().Update();
    EXPECT_EQ(Manager().GetRealtimeProbesAllowed(), 0);
    EXPECT_TRUE(RenderLog().cubeMasks.empty());
    // The three sliced steps wait in one list. The second probe has a single immediate entry,
    // because its explicit request met the one still pending from the mode change.
    EXPECT_EQ(Manager().GetQueuedRequests().size(), 3u);
    EXPECT_EQ(Manager().GetImmediateRequests().size(), 1u);
    EXPECT_FALSE(probe->IsFinishedRendering(id) && !probe->IsRenderInProgress());

    m_Quality->GetCurrentMutable()->realtimeReflectionProbes = true;
    // Counting from permission onwards gives the full three again, so the blocked Updates neither
    // dropped nor advanced a step.
    EXPECT_EQ(ProcessingsUntilFinished(*probe, id), 3);
    EXPECT_FALSE(other->IsRenderInProgress());
}

TEST_F(RealtimeProbeTest, AScriptTargetTakesTheResultAndTheProbeFallsBackToBlack)
{
    ReflectionProbe* probe = RealtimeProbe(kReflectionProbeTimeSlicingNone);
    ASSERT_NE(probe->GetRealtimeTexture(), nullptr);
    Cubemap* target = NewCube(8);
    const int copies = RenderLog().copies;
    probe->ScheduleRender(2, PPtr<Texture>(target), false);
    Manager().Update();
    EXPECT_EQ(RenderLog().copies, copies + 1);
    // The result went to the target and the probe keeps no texture of its own, although it had one
    // before. It then behaves like a real-time probe that has not rendered.
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr);
    EXPECT_EQ(static_cast<Texture*>(probe->GetTexture()), GetBlackCubeTexture());

    // Working textures are pooled: another render of the same shape makes none.
    const size_t cached = Manager().GetRenderCacheSize();
    probe->ScheduleRender(2, PPtr<Texture>(), false);
    Manager().Update();
    EXPECT_EQ(Manager().GetRenderCacheSize(), cached);
}
TEST_F(RealtimeProbeTest, EveryFrameProbesStartAgainAfterEachFinishAndBouncesRepeatTheRender)
{
    ReflectionProbe* probe = RealtimeProbe(kReflectionProbeTimeSlicingAllFacesAtOnce);
    probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    Manager().Update(); // the complete render the refresh-mode change asked for
    RenderLog() = ProbeRenderLog();
    // Three processings per render, the next one scheduled the frame after the finish.
    for (int frame = 0; frame < 9; ++frame)
        Manager().Update();
    EXPECT_EQ(RenderLog().cubeMasks, (std::vector<int>{63, 63, 63}));
    // Four Updates without the every-frame refresh let a three-step render that may have begun run
    // out, so it cannot add to the bounce counts below.
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    for (int frame = 0; frame < 4; ++frame)
        Manager().Update();

    // Three bounces: one complete request renders and copies the probe three times.
    RenderSettings* settings = lighttest::NewObjectOf<RenderSettings>();
    settings->Reset();
    Keep(settings);
    settings->SetReflectionBounces(3);
    StoreManagerInContext(ManagerContext::kRenderSettings, settings);
    RenderLog() = ProbeRenderLog();
    probe->ScheduleRender(kReflectionProbeTimeSlicingNone, PPtr<Texture>(), false);
    Manager().Update();
    // The teardown of this fixture clears the quality settings slot, so the render settings are
    // taken out of the context here.
    StoreManagerInContext(ManagerContext::kRenderSettings, nullptr);
    EXPECT_EQ(RenderLog().cubeMasks, (std::vector<int>{63, 63, 63}));
    EXPECT_EQ(RenderLog().copies, 3);
    EXPECT_FALSE(probe->IsRenderInProgress());
}
} // namespace
