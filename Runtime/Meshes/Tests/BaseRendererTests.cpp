// Renderer base: construction defaults, the lazy transform update, lightmap index assignment,
// sorting keys, type queries and the layer mask.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

namespace
{
// Smallest concrete renderer the tests can build. Its bounds depend on how many updates have run,
// so a stale record and a fresh one can be told apart: after the second update the world centre is
// (2, 4, 6) and the local extent 1.0 on each axis.
class CountingTestRenderer : public BaseRenderer
{
public:
    explicit CountingTestRenderer(RendererType type = kRendererMesh) : BaseRenderer(type) {}

    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    // Runs when a base getter finds a dirty flag set. It leaves the flags alone, so seeing them
    // clear afterwards tests the base class.
    void UpdateTransformInfo() override
    {
        ++updates;
        m_TransformInfo.worldAABB =
            AABB(Vector3f(1.0f, 2.0f, 3.0f) * float(updates), Vector3f(1.0f, 1.0f, 1.0f));
        m_TransformInfo.localAABB =
            AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f) * float(updates));
    }

    int updates = 0;
    int layer = 0;
};
} // namespace

TEST(BaseRenderer, NewRendererHasNoLightmapsUnitScaleOffsetAndDefaults)
{
    CountingTestRenderer renderer;
    for (LightmapType type : {kStaticLightmap, kDynamicLightmap})
    {
        // An unset index is stored as 0xFFFF; the int getter turns that into -1 while the 16-bit
        // getter returns it as stored.
        EXPECT_EQ(renderer.GetLightmapIndexInt(type), -1);
        EXPECT_EQ(renderer.GetLightmapIndex(type), 0xFFFF);
        const Vector4f& st = renderer.GetLightmapST(type);
        EXPECT_EQ(st.x, 1.0f);
        EXPECT_EQ(st.y, 1.0f);
        EXPECT_EQ(st.z, 0.0f);
        EXPECT_EQ(st.w, 0.0f);
    }
    EXPECT_EQ(renderer.GetShadowCastingMode(), kShadowCastingOn);
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), kReflectionProbesOff);
    // Both flags start set, so the first bounds read has to run an update.
    EXPECT_TRUE(renderer.IsTransformDirty());
    EXPECT_TRUE(renderer.IsBoundsDirty());
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), 0u);
    EXPECT_EQ(renderer.GetGlobalLayeringData(), 0x80008000u);
    EXPECT_EQ(renderer.GetLightProbeMode(), kLightProbesOff);
    EXPECT_EQ(renderer.GetSpecifiedLightProbeIndex(), -1);
    EXPECT_TRUE(renderer.GetProbeAnchor().IsNull());
    EXPECT_EQ(renderer.GetSubsetIndex(7), 7);
    EXPECT_EQ(renderer.GetStaticBatchIndex(), 0);
    EXPECT_EQ(renderer.GetMeshIDSmall(), 0u);
    EXPECT_FALSE(renderer.AllowsBatching());

    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(renderer.IsVisibleInScene());
}

TEST(BaseRenderer, BoundsUpdateOnlyWhenAFlagIsSet)
{
    CountingTestRenderer renderer;
    AABB box;
    renderer.GetWorldAABB(box);
    EXPECT_EQ(renderer.updates, 1);
    EXPECT_FALSE(renderer.IsTransformDirty());
    EXPECT_FALSE(renderer.IsBoundsDirty());

    // Both flags clear: the cached record is returned without an update.
    renderer.GetWorldAABB(box);
    renderer.GetLocalAABB(box);
    renderer.GetTransformInfo();
    EXPECT_EQ(renderer.updates, 1);
    // The local read came last, so the box holds the local extent of update one: 0.5 * 1.
    EXPECT_EQ(box.GetExtent().x, 0.5f);

    // Only the bounds flag: the next read updates once and clears both.
    renderer.SetBoundsDirty();
    renderer.GetLocalAABB(box);
    EXPECT_EQ(renderer.updates, 2);
    EXPECT_EQ(box.GetExtent().x, 1.0f);
    EXPECT_FALSE(renderer.IsBoundsDirty());
    renderer.GetWorldAABB(box);
    EXPECT_EQ(renderer.updates, 2);
    EXPECT_EQ(box.GetCenter().y, 4.0f);

    renderer.SetTransformDirty();
    // This getter returns the record as it stands and leaves the flag set, so the update is
    // postponed until GetTransformInfo below.
    renderer.GetTransformInfoDoNotUpdate();
    EXPECT_EQ(renderer.updates, 2);
    renderer.GetTransformInfo();
    EXPECT_EQ(renderer.updates, 3);
    EXPECT_FALSE(renderer.IsTransformDirty());
}

TEST(BaseRenderer, LightmapIndexAssignment)
{
    struct Case
    {
        int requested;
        uint16_t stored;
        int readBack;
        bool logs;
    };
    // 65535 is the stored form of no lightmap, so 65534 is the highest usable index. Requests of
    // -1 and 65535 clear the slot quietly; 65536 and -2 are out of range, clear it and log. Cut
    // down to 16 bits without a check, they would become the valid indices 0 and 65534.
    const Case cases[] = {
        {-1, 0xFFFF, -1, false},      {65536, 0xFFFF, -1, true}, {65535, 0xFFFF, -1, false},
        {65534, 65534, 65534, false}, {0, 0, 0, false},          {-2, 0xFFFF, -1, true},
    };
    for (const Case& c : cases)
    {
        CountingTestRenderer renderer;
        // A known value in the other slot shows that assigning the static index leaves the dynamic
        // one alone.
        renderer.SetLightmapIndexIntNoDirty(12, kDynamicLightmap);
        // Lines left by an earlier case would otherwise count as this one's message.
        logcapture::Lines().clear();
        renderer.SetLightmapIndexIntNoDirty(c.requested, kStaticLightmap);
        EXPECT_EQ(renderer.GetLightmapIndex(kStaticLightmap), c.stored) << c.requested;
        EXPECT_EQ(renderer.GetLightmapIndexInt(kStaticLightmap), c.readBack) << c.requested;
        EXPECT_EQ(renderer.GetLightmapIndexInt(kDynamicLightmap), 12) << c.requested;
        EXPECT_EQ(logcapture::Has("Lightmap index must be less than 65535"), c.logs) << c.requested;
    }

    uint16_t slot = 5;
    // The return value tells whether the slot changed: 5 to 6 does, 6 to 6 does not.
    EXPECT_TRUE(AssignLightmapIndex(slot, 6));
    EXPECT_FALSE(AssignLightmapIndex(slot, 6));
    EXPECT_EQ(slot, 6);
}

TEST(BaseRenderer, SortingKeyOrdersByLayerThenOrder)
{
    struct Case
    {
        int16_t layer;
        int16_t order;
        uint32_t key;
    };
    // (layer + 0x8000) fills the high 16 bits and (order + 0x8000) the low 16. For layer -1, order
    // 5 that is 0x7FFF and 0x8005, giving 0x7FFF8005. The offset lets a plain unsigned compare
    // sort signed values.
    const Case cases[] = {
        {-1, 5, 0x7FFF8005u},        {0, -1, 0x80007FFFu},          {0, 0, 0x80008000u},
        {32767, 32767, 0xFFFFFFFFu}, {-32768, -32768, 0x00000000u}, {1, -32768, 0x80010000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeGlobalLayeringData(c.layer, c.order), c.key) << c.layer << "/" << c.order;
    // The highest order of one layer still sorts below the lowest order of the next: 0x7FFFFFFF
    // against 0x80000000.
    EXPECT_LT(MakeGlobalLayeringData(-1, 32767), MakeGlobalLayeringData(0, -32768));

    CountingTestRenderer renderer;
    renderer.SetGlobalLayeringData(0x12345678u);
    EXPECT_EQ(renderer.GetGlobalLayeringData(), 0x12345678u);
}

TEST(BaseRenderer, TypeQueriesAndLayerMask)
{
    EXPECT_TRUE(CountingTestRenderer(kRendererBillboard).IsRenderer());
    EXPECT_FALSE(CountingTestRenderer(kRendererBillboard).IsIntermediateRenderer());
    EXPECT_FALSE(CountingTestRenderer(kRendererIntermediate).IsRenderer());
    EXPECT_TRUE(CountingTestRenderer(kRendererIntermediate).IsIntermediateRenderer());
    EXPECT_EQ(CountingTestRenderer(kRendererSprite).GetRendererType(), kRendererSprite);

    CountingTestRenderer renderer;
    // The mask is one bit at the layer modulo 32, so layer 37 wraps to bit 5 and gives 32.
    const struct
    {
        int layer;
        uint32_t mask;
    } masks[] = {{0, 1u}, {5, 32u}, {31, 0x80000000u}, {32, 1u}, {37, 32u}};
    for (const auto& m : masks)
    {
        renderer.layer = m.layer;
        EXPECT_EQ(renderer.GetLayerMask(), m.mask) << m.layer;
    }
}

TEST(BaseRenderer, CopySharesPropertyBlockAndKeepsFlags)
{
    CountingTestRenderer renderer;
    AABB box;
    // Reading the bounds clears the dirty flags, which a new renderer has set; a copy with clear
    // flags must therefore have taken them from the source.
    renderer.GetWorldAABB(box);
    renderer.SetLightmapIndexIntNoDirty(3);
    MaterialPropertyBlock block;
    block.ComputeZeroHash();
    renderer.SetCustomPropertiesShared(&block);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash);
    // The renderer reads the block's stored hash; it neither copies nor recomputes it.
    block.AddPropertyFloat(ShaderLab::FastPropertyName(), 2.0f);
    block.ComputeHash();
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), block.GetHash());

    CountingTestRenderer copy(renderer);
    EXPECT_EQ(copy.GetCustomProperties(), &block);
    EXPECT_EQ(copy.GetLightmapIndexInt(), 3);
    EXPECT_FALSE(copy.IsTransformDirty());
    EXPECT_EQ(copy.GetTransformInfoDoNotUpdate().worldAABB, renderer.GetTransformInfoDoNotUpdate().worldAABB);
    // Dropping the block from the copy changes the copy's own pointer only; the hash without a
    // block is 0.
    copy.SetCustomPropertiesShared(nullptr);
    EXPECT_EQ(copy.GetCustomPropertiesHash(), 0u);
    EXPECT_EQ(renderer.GetCustomProperties(), &block);
}
