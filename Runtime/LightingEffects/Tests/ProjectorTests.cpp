// Projectors: defaults and clamps, the renamed fields of older data, the render queue they
// register at, the matrices they hand the shaders and which receivers' material slots they draw.
#include "Runtime/LightingEffects/Projector.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Serialization/TransferUtility.h"

#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Reset loads the defaults that the first test checks, such as a far plane of 100, so each caller
// sets only the fields it is about.
camtest::Held<Projector> NewProjector()
{
    fxtest::UseRealClass<Projector>();
    camtest::Held<Projector> projector = camtest::ProduceHeld<Projector>();
    projector->Reset();
    return projector;
}

// Logs "draw <subset>" for each draw, with one material per slot.
class RecordingReceiver : public BaseRenderer
{
public:
    RecordingReceiver() : BaseRenderer(kRendererMesh) {}
    void Render(int subset, const ChannelAssigns&) override { draws.push_back(subset); }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    PPtr<Material> GetMaterial(int i) const override
    {
        // An id of 0 makes an empty slot, which the frustum test uses for slot 2.
        return PPtr<Material>::FromInstanceID(materials[size_t(i)]);
    }
    // The offset of 10 keeps subsets apart from slots. Slot 1 must be logged as 11; a logged 1
    // would mean the slot number was passed to Render without being mapped to its subset.
    int GetSubsetIndex(int materialIndex) const override { return 10 + materialIndex; }
    void UpdateTransformInfo() override
    {
        // Reached through BaseRenderer::GetTransformInfo while the cached data is dirty. Only the
        // world matrix is filled in, and it is the same for each receiver; the boxes that decide
        // visibility come from RecordAt.
        m_TransformInfo.worldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    }

    std::vector<int32_t> materials;
    std::vector<int> draws;
    int layer = 0;
};

// The record holds a plain pointer, so the receiver must outlive the results it is put into. Only
// the box is set here; layer, materials and matrix have to come from the receiver itself.
VisibleRendererRecord RecordAt(RecordingReceiver& receiver, const Vector3f& centre)
{
    VisibleRendererRecord record;
    record.renderer = &receiver;
    record.transformInfo.worldAABB = AABB(centre, Vector3f(1.0f, 1.0f, 1.0f));
    return record;
}
} // namespace

TEST(Projector, ResetAndConsistencyClamps)
{
    camtest::Held<Projector> projector = NewProjector();
    EXPECT_FALSE(projector->m_Orthographic);
    EXPECT_EQ(60.0f, projector->m_FieldOfView);
    EXPECT_EQ(1.0f, projector->m_AspectRatio);
    EXPECT_EQ(0.1f, projector->m_NearClipPlane);
    EXPECT_EQ(100.0f, projector->m_FarClipPlane);
    EXPECT_EQ(10.0f, projector->m_OrthographicSize);
    EXPECT_EQ(0u, projector->m_IgnoreLayers.m_Bits);

    // In perspective, near is raised to at least 0.01 and far to at least near plus 0.01, so 0 and
    // 0.005 become 0.01 and 0.02. In orthographic mode near may be negative, and far may lie on
    // either side of near but is kept 0.01 away: with near at 5, a far of 5 becomes 5.01 while
    // 4.995 becomes 4.99. Field of view, aspect and size are kept off zero by 0.00000001, and the
    // size keeps its sign, as the third row shows.
    struct Case
    {
        bool ortho;
        float nearPlane, farPlane, fov, aspect, size;
        float expectedNear, expectedFar, expectedFov, expectedAspect, expectedSize;
    } cases[] = {
        {false, 0.0f, 0.005f, 60.0f, 1.0f, 10.0f, 0.01f, 0.02f, 60.0f, 1.0f, 10.0f},
        {false, 5.0f, 1.0f, 0.0f, -0.0f, 10.0f, 5.0f, 5.01f, 0.00000001f, 0.00000001f, 10.0f},
        {true, 5.0f, 5.0f, 60.0f, 1.0f, -0.000000001f, 5.0f, 5.01f, 60.0f, 1.0f, -0.00000001f},
        {true, 5.0f, 4.995f, 60.0f, 1.0f, 2.0f, 5.0f, 4.99f, 60.0f, 1.0f, 2.0f},
        {true, -3.0f, 4.0f, 60.0f, 1.0f, 2.0f, -3.0f, 4.0f, 60.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // One projector serves all rows and still holds the clamped values of the row before, so
        // each input is written again. The mode must be set before CheckConsistency because it
        // selects the rule for the planes.
        projector->m_Orthographic = c.ortho;
        projector->m_NearClipPlane = c.nearPlane;
        projector->m_FarClipPlane = c.farPlane;
        projector->m_FieldOfView = c.fov;
        projector->m_AspectRatio = c.aspect;
        projector->m_OrthographicSize = c.size;
        projector->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedNear, projector->m_NearClipPlane) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(c.expectedFar, projector->m_FarClipPlane) << c.nearPlane << " " << c.farPlane;
        // EXPECT_FLOAT_EQ compares within a few units in the last place, so 0.00000001 is still
        // told apart from 0. A fixed tolerance such as 1e-5 would accept an unclamped zero.
        EXPECT_FLOAT_EQ(c.expectedFov, projector->m_FieldOfView);
        EXPECT_FLOAT_EQ(c.expectedAspect, projector->m_AspectRatio);
        EXPECT_FLOAT_EQ(c.expectedSize, projector->m_OrthographicSize);
    }
}

TEST(Projector, LoadedClipPlanesAreClampedWhenTheProjectorAwakes)
{
    Projector::InitializeClass();
    camtest::Held<Projector> source = NewProjector();
    // These values are out of range on purpose, and CheckConsistency is not called on the source,
    // so the stored near plane is still 0 when it is read back.
    source->m_NearClipPlane = 0.0f;
    source->m_FarClipPlane = 0.005f;
    source->m_FieldOfView = 0.0f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    camtest::Held<Projector> target = NewProjector();
    ASSERT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    EXPECT_EQ(0.0f, target->m_NearClipPlane) << "read as stored";
    // Clamping belongs to the awake step, not to the read. Near goes from 0 to 0.01 first, and far
    // then follows from the new near: 0.01 + 0.01 = 0.02.
    target->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(0.01f, target->m_NearClipPlane);
    EXPECT_FLOAT_EQ(0.02f, target->m_FarClipPlane);
    EXPECT_FLOAT_EQ(0.00000001f, target->m_FieldOfView);
}

TEST(Projector, OlderFieldNamesLoadIntoTheCurrentFields)
{
    Projector::InitializeClass();
    camtest::Held<Projector> source = NewProjector();
    source->m_Orthographic = true;
    source->m_OrthographicSize = 7.5f;
    source->m_IgnoreLayers.m_Bits = 0x30u;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    // Only the names in the tree change; the bytes stay as written. The target starts at false and
    // 10, so finding true and 7.5 proves that the values came in under the older names.
    lighttest::RenameTreeField(tree, "m_Orthographic", "m_IsOrthoGraphic");
    lighttest::RenameTreeField(tree, "m_OrthographicSize", "m_OrthoGraphicSize");
    camtest::Held<Projector> target = NewProjector();
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    EXPECT_TRUE(target->m_Orthographic);
    EXPECT_EQ(7.5f, target->m_OrthographicSize);
    EXPECT_EQ(0x30u, target->m_IgnoreLayers.m_Bits);

    // The type tree: the meta flags of the clip planes, field of view, material and mask bits.
    TypeTree current;
    // Built afresh because the tree above now carries the two renamed fields.
    BuildTypeTreeForObject(*source, current, 0);
    for (const char* name : {"m_NearClipPlane", "m_FarClipPlane", "m_FieldOfView", "m_Material"})
        EXPECT_EQ(0x800u, lighttest::LightingTreeChild(current.Root(), name).GetNode().m_MetaFlag & 0x800u)
            << name;
    // The whole flag word is compared here, while the loop above tests a single bit and tolerates
    // others beside it.
    EXPECT_EQ(0u, lighttest::LightingTreeChild(current.Root(), "m_AspectRatio").GetNode().m_MetaFlag);
}

TEST(Projector, RegistersAtItsMaterialsQueueWith2501ForGeometry)
{
    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
    CreateRenderManager();
    Zelva::GameObject* owner = nullptr;
    Projector* projector = fxtest::NewComponentOnObject<Projector>(owner);
    // Finds the projector by the address of its callback and returns the queue it is listed under,
    // or -1 when it is not listed.
    auto queueOf = [&]() -> int
    {
        for (const auto& hook : GetRenderManager().GetRenderQueueHooks())
            if (hook.second == &projector->GetCallback())
                return hook.first;
        return -1;
    };
    EXPECT_EQ(2501, queueOf()) << "no material";
    camtest::Held<Zelva::Material> material = camtest::ProduceHeld<Zelva::Material>();
    material->SetShader(shaders.Add("Test/Decal"));
    material->SetCustomRenderQueue(2000);
    projector->m_Material = material.get();
    projector->SetEnabled(false);
    EXPECT_EQ(-1, queueOf());
    projector->SetEnabled(true);
    // The material asks for 2000, yet the projector is listed at 2501, the same queue as with no
    // material.
    EXPECT_EQ(2501, queueOf());
    material->SetCustomRenderQueue(3100);
    // Called while the projector is still listed at 2501. It has to move the entry to 3100 rather
    // than add a second one, which the size check below confirms.
    projector->AddToManager();
    EXPECT_EQ(3100, queueOf());
    EXPECT_EQ(1u, GetRenderManager().GetRenderQueueHooks().size()) << "never listed twice";
    gotest::DestroyWithComponents(owner);
    EXPECT_EQ(-1, queueOf());
}

TEST(Projector, ReceiversInTheFrustumGetEveryPassOnSlotsThatDoNotIgnoreProjectors)
{
    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
    fxtest::CurrentCamera view;
    Zelva::GameObject* owner = nullptr;
    Projector* projector = fxtest::NewComponentOnObject<Projector>(owner);
    camtest::Held<Zelva::Material> decal = camtest::ProduceHeld<Zelva::Material>();
    decal->SetShader(shaders.Add("Test/Decal", 2));
    camtest::Held<Zelva::Material> ignoring = camtest::ProduceHeld<Zelva::Material>();
    ignoring->SetShader(shaders.Add("Test/Ignoring", 1, "Tags { \"IgnoreProjector\" = \"True\" }"));
    camtest::Held<Zelva::Material> plain = camtest::ProduceHeld<Zelva::Material>();
    plain->SetShader(shaders.Add("Test/Plain"));

    RecordingReceiver inside;
    inside.materials = {ignoring->GetInstanceID(), plain->GetInstanceID(), 0};
    RecordingReceiver outside;
    outside.materials = {plain->GetInstanceID()};
    RecordingReceiver ignoredLayer;
    ignoredLayer.materials = {plain->GetInstanceID()};
    // Its box at z = 20 lies in front of the projector like the one at z = 10, so only layer 4,
    // matched by the bit set in m_IgnoreLayers, can keep it from being drawn.
    ignoredLayer.layer = 4;
    CullResults results;
    results.visibleRecords.push_back(RecordAt(inside, Vector3f(0.0f, 0.0f, 10.0f)));
    results.visibleRecords.push_back(RecordAt(outside, Vector3f(0.0f, 0.0f, -10.0f)));
    results.visibleRecords.push_back(RecordAt(ignoredLayer, Vector3f(0.0f, 0.0f, 20.0f)));
    projector->m_IgnoreLayers.m_Bits = 1u << 4;
    ShaderLab::ShaderPassContext context;

    projector->RenderAtQueue(results, context);
    EXPECT_TRUE(inside.draws.empty()) << "no material: nothing drawn";

    projector->m_Material = decal.get();
    // Passes form the outer loop and slots the inner one, hence 11, 12, 11, 12 and not 11, 11, 12,
    // 12. The decal shader was added with two passes.
    projector->RenderAtQueue(results, context);
    // Two passes over slots 1 and 2: the slot whose shader ignores projectors is skipped, an
    // empty slot still receives.
    EXPECT_EQ((std::vector<int>{11, 12, 11, 12}), inside.draws);
    EXPECT_TRUE(outside.draws.empty());
    EXPECT_TRUE(ignoredLayer.draws.empty());
    // The projector matrix times the receiver's matrix maps its centre to the middle of the texture.
    const Matrix4x4f& projected = device.GetBuiltinParamValues().GetMatrixParam(10);
    Vector3f uvw;
    // The receiver's origin lands at (0, 0, 10) in the world, on the projector's axis, which gives
    // 0.5 in x and y after the perspective divide. The assertion stops the test if that divide
    // fails, since uvw would then mean nothing.
    ASSERT_TRUE(projected.PerspectiveMultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f), uvw));
    EXPECT_NEAR(0.5f, uvw.x, 1e-5f);
    EXPECT_NEAR(0.5f, uvw.y, 1e-5f);
    EXPECT_NEAR(10.0f / 100.0f,
                device.GetBuiltinParamValues().GetMatrixParam(11).MultiplyPoint3(Vector3f(0, 0, 0)).x, 1e-6f)
        << "distance: depth over far";

    // A replacement-shader render, or a camera that does not see the projector's layer, draws nothing.
    inside.draws.clear();
    results.replacementShader =
        decal->GetShader() != nullptr ? static_cast<Shader*>(decal->GetShader()) : nullptr;
    projector->RenderAtQueue(results, context);
    // Cleared again so that the next call can be stopped only by the camera's mask.
    results.replacementShader = nullptr;
    // ~1u drops bit 0 alone, which hides layer 0, the one the projector's object is on.
    view.camera->SetCullingMask(~1u);
    projector->RenderAtQueue(results, context);
    EXPECT_TRUE(inside.draws.empty());
    gotest::DestroyWithComponents(owner);
}
