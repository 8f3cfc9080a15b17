// The renderer component's scene membership through the update lists, its material and
// sub-mesh tables, sorting layers, property block, placement and stored form.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Foundation/Interfaces/IParticleSystem.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// NewMembershipRenderer() takes a class already registered under this ID to be its own, so no
// other test class in the same program may use the number.
constexpr ClassIDType kMembershipRendererClassID = 312;

// A renderer scene that records what the renderers ask of it.
struct MembershipSceneRecord
{
    // A handle is an index into this list and into layers. Removal writes null and does not erase,
    // so the other handles stay valid and none is given out twice.
    std::vector<BaseRenderer*> nodes; // null: removed
    // Handles in the order they were reported, repeats included, so tests can count the
    // notifications.
    std::vector<int> dirtied;
    std::vector<int> layers;
    // When set, addRenderer answers -1 and records nothing, as a scene would that does not accept
    // the renderer.
    bool refuse = false;
};

// The hooks are lambdas without captures, so they reach the record through this function and not
// through a local of the test.
MembershipSceneRecord& MembershipScene()
{
    static MembershipSceneRecord record;
    return record;
}

// Messages and events go into one list, which makes their order relative to each other visible. It
// lives across tests, so a test clears it before the step it wants to observe.
std::vector<std::string>& MembershipJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Starts with an empty record, so handles count from 0 again, and routes the renderer's scene
// calls into it. Tests that install it put back empty hooks at the end.
void InstallMembershipScene()
{
    MembershipScene() = MembershipSceneRecord();
    RendererSceneHooks hooks;
    hooks.addRenderer = [](BaseRenderer* renderer)
    {
        if (MembershipScene().refuse)
            return -1;
        MembershipScene().nodes.push_back(renderer);
        // No layer yet. The slot must exist before setLayer is called with the new handle, since
        // that hook writes by index.
        MembershipScene().layers.push_back(-1);
        return int(MembershipScene().nodes.size()) - 1;
    };
    hooks.removeRenderer = [](int handle) { MembershipScene().nodes[size_t(handle)] = nullptr; };
    hooks.setDirty = [](int handle) { MembershipScene().dirtied.push_back(handle); };
    hooks.setLayer = [](int handle, int layer) { MembershipScene().layers[size_t(handle)] = layer; };
    SetRendererSceneHooks(hooks);
}

// A renderer just concrete enough to be created: it draws nothing, takes its local bounds from a
// field the test can change, and counts its updates. On request it also lists itself again from
// inside its own update.
class MembershipRenderer : public Renderer
{
public:
    MembershipRenderer() : Renderer(kRendererMesh, kMemBaseObject, kCreateObjectDefault) {}
    ClassIDType GetClassIDVirtualInternal() const override { return kMembershipRendererClassID; }
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = localBox; }
    void UpdateRenderer() override
    {
        ++updates;
        Renderer::UpdateRenderer();
        // Runs after the base update, while the pass is still under way. This is the case where a
        // renderer could otherwise be visited again and again within one frame.
        if (relistWhileUpdating)
            UpdateManagerState(true);
    }
    // Centred on the object's own origin, so the world centre equals the object's position. A
    // change made here takes effect once UpdateLocalAABB() runs again, so call BoundsChanged()
    // after it.
    AABB localBox{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    int updates = 0;
    bool relistWhileUpdating = false;
};

// Builds the object by hand: register the class if needed, allocate, construct, assign the
// instance ID and class ID, and only then attach it. With a null game object the caller destroys
// the renderer itself; otherwise it goes with the game object's components.
MembershipRenderer* NewMembershipRenderer(Zelva::GameObject* go)
{
    gotest::EnsureGameObjectClasses();
    // The class table outlives a single test, so registration happens only for the first renderer
    // made in the program.
    if (Object::ClassIDToRTTI(kMembershipRendererClassID) == nullptr)
    {
        Object::RegisterClass(kMembershipRendererClassID, Renderer::GetClassIDStatic(), "MembershipRenderer",
                              64, nullptr, false, false);
        Object::InitializeAllClasses();
    }
    // The memory label is the same one the constructor passes to the base class, so the object's
    // record of where it lives matches the real allocation.
    void* memory = malloc_internal(sizeof(MembershipRenderer), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    auto* renderer = new (memory) MembershipRenderer();
    Object::AllocateAndAssignInstanceID(renderer);
    Object::CalculateCachedClassID(renderer);
    if (go != nullptr)
        go->AddComponentInternal(renderer);
    return renderer;
}

void MembershipOnMessage(void*, int messageID, MessageData&)
{
    MembershipJournal().push_back(Zelva::GameObject::GetMessageHandler().MessageIDToName(messageID));
}

void MembershipOnEvent(void*, Object*, int eventCode)
{
    MembershipJournal().push_back("event" + std::to_string(eventCode));
}

// Runs the frame's pass until the lists are empty (renderers left by earlier tests are dropped).
void DrainMembershipLists()
{
    // One pass may not be enough, because a renderer can list itself again during its update. The
    // argument is true because passes made with false leave such renderers waiting.
    for (int i = 0; i < 4; ++i)
        Renderer::UpdateAllRenderersInternal(true);
}

// Copies the table into a plain vector so that it can be compared with a literal list.
std::vector<int> MembershipSubsets(const Renderer& renderer)
{
    return std::vector<int>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end());
}
} // namespace

TEST(RendererMembership, JoinsAtNextPassAndLeavesAtOnceWithNotifications)
{
    // The test component listens for the became-invisible message, so the journal can show when it
    // arrives relative to the renderer's events.
    gotest::RegisterMessageHandlersWith(+[]
                                        {
                                            Zelva::GameObject::RegisterMessageHandler(
                                                gotest::kTestComponentA, kBecameInvisible,
                                                &MembershipOnMessage, 0);
                                        });
    InstallMembershipScene();
    DrainMembershipLists();

    Zelva::GameObject* go = gotest::NewSceneObject("membership");
    go->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "listener"));
    // Set before the renderer joins; the scene must be told layer 6 when the renderer is added.
    go->SetLayer(6);
    go->Activate();
    MembershipRenderer* renderer = NewMembershipRenderer(go);
    renderer->AddEvent(&MembershipOnEvent, nullptr);

    // Waking puts the renderer on the update list only. The scene sees it when a pass takes it off
    // that list, updates it and adds it.
    renderer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Eligible and listed, but not in the scene before the update pass.
    EXPECT_TRUE(renderer->IsListed());
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_TRUE(MembershipScene().nodes.empty());
    // Listing again changes nothing.
    renderer->SetVisible(true);
    // Although it was listed twice, the pass updates the renderer once and adds one node.
    UpdateAllRenderers();
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_EQ(MembershipScene().nodes.size(), 1u);
    EXPECT_EQ(MembershipScene().layers[0], 6);
    EXPECT_FALSE(renderer->IsListed());
    EXPECT_EQ(renderer->updates, 1);

    // Changes to bounds queue the node once it is in the scene.
    renderer->TransformChanged(0);
    renderer->SetMaterialCount(2);
    EXPECT_EQ(MembershipScene().dirtied, (std::vector<int>{0, 0}));

    // Seen by a camera, then disabled: removed at once, the message before the events.
    renderer->RendererBecameVisible();
    MembershipJournal().clear();
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(MembershipScene().nodes[0], nullptr);
    EXPECT_FALSE(renderer->IsVisibleInScene());
    // The message goes to the game object's components first. The single callback added above then
    // receives code 1 twice.
    EXPECT_EQ(MembershipJournal(), (std::vector<std::string>{"OnBecameInvisible", "event1", "event1"}));

    // Enabled again: back only after the next pass. A scene that refuses leaves it out.
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    // Enabling only lists the renderer again. The following pass tries to add it, gets -1, and the
    // renderer must remain outside the scene.
    MembershipScene().refuse = true;
    UpdateAllRenderers();
    EXPECT_FALSE(renderer->IsInScene());
    MembershipScene().refuse = false;
    // Hiding and showing it lists it for another try, now that the scene accepts.
    renderer->SetVisible(false);
    renderer->SetVisible(true);
    UpdateAllRenderers();
    // Handle 1, not 0: slot 0 keeps the null of the first removal, and the refused attempt took no
    // slot.
    EXPECT_EQ(renderer->GetSceneHandle(), 1);

    // Deactivation leaves the scene and the lists without the disable events.
    renderer->UpdateManagerState(true);
    MembershipJournal().clear();
    renderer->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsListed());
    EXPECT_TRUE(MembershipJournal().empty());
    gotest::DestroyWithComponents(go);
    // Empty hooks keep renderers of later tests from writing into this test's record.
    SetRendererSceneHooks(RendererSceneHooks());
}

TEST(RendererMembership, RelistedRendererWaitsForTheNextFramePass)
{
    InstallMembershipScene();
    DrainMembershipLists();
    Zelva::GameObject* go = gotest::NewSceneObject("relist");
    go->Activate();
    MembershipRenderer* self = NewMembershipRenderer(go);
    MembershipRenderer* other = NewMembershipRenderer(go);
    // This renderer lists itself again each time it is updated, while the other one is listed just
    // once. Comparing their counts shows who is visited in which pass.
    self->relistWhileUpdating = true;
    self->UpdateManagerState(true);
    other->UpdateManagerState(true);

    UpdateAllRenderers();
    EXPECT_EQ(self->updates, 1);
    EXPECT_EQ(other->updates, 1);
    // Two cameras' passes of the same frame.
    Renderer::UpdateAllRenderersInternal(false);
    Renderer::UpdateAllRenderersInternal(false);
    EXPECT_EQ(self->updates, 1);
    EXPECT_TRUE(self->IsListed());
    // The next frame updates it once more; the other renderer is not visited again.
    UpdateAllRenderers();
    EXPECT_EQ(self->updates, 2);
    EXPECT_EQ(other->updates, 1);

    // It is still listed from its last update, so one more update follows, the third. As it no
    // longer relists itself, the list is empty afterwards.
    self->relistWhileUpdating = false;
    UpdateAllRenderers();
    EXPECT_EQ(self->updates, 3);
    EXPECT_FALSE(self->IsListed());
    gotest::DestroyWithComponents(go);
    SetRendererSceneHooks(RendererSceneHooks());
}

TEST(RendererMembership, MaterialsAndSubsetTables)
{
    MembershipRenderer* renderer = NewMembershipRenderer(nullptr);
    // The tables store instance IDs and the test compares only those, so no material has to be
    // created.
    const PPtr<Material> a = PPtr<Material>::FromInstanceID(50);
    const PPtr<Material> b = PPtr<Material>::FromInstanceID(52);

    renderer->SetMaterialCount(2);
    renderer->SetMaterial(a, 0);
    renderer->SetMaterial(b, 1);
    // Outside the list: nothing changes and nothing grows.
    renderer->SetMaterial(a, 2);
    renderer->SetMaterial(a, -1);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), 52);

    renderer->SetSubsetIndex(0, 5);
    renderer->SetSubsetIndex(1, 6);
    // Growing from 2 to 3 keeps the existing entries. The new slot has a null material and draws
    // the sub-mesh of its own number, 2.
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), 50);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), 52);
    EXPECT_TRUE(renderer->GetMaterial(2).IsNull());
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{5, 6, 2}));

    // With an empty table each slot stands for the sub-mesh of the same number, so slot 2 answers
    // 2.
    renderer->ClearSubsetIndices();
    EXPECT_TRUE(renderer->GetSubsetIndices().empty());
    EXPECT_EQ(renderer->GetSubsetIndex(2), 2);
    // Setting one entry first fills the empty table with the slots' own numbers, {0, 1, 2}, and
    // then puts 7 in slot 1. Index 9 is past the three materials and changes nothing.
    renderer->SetSubsetIndex(1, 7);
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{0, 7, 2}));
    renderer->SetSubsetIndex(9, 1);
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{0, 7, 2}));

    // The table follows the material count; new slots draw their own sub-mesh.
    renderer->SetMaterialCount(2);
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{0, 7}));
    // Shrinking dropped the third entry for good, so growing again fills slots 2 and 3 with their
    // own numbers.
    renderer->SetMaterialCount(4);
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{0, 7, 2, 3}));
    // The accessor returns the table itself, so this leaves five entries for four materials.
    // CheckConsistency() has to cut it back to the material count.
    renderer->GetSubsetIndices().push_back(9);
    renderer->CheckConsistency();
    EXPECT_EQ(MembershipSubsets(*renderer), (std::vector<int>{0, 7, 2, 3}));
    renderer->SmartReset();
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    Object::DestroySingleObject(renderer);
}

TEST(RendererMembership, SortingLayerRules)
{
    MembershipRenderer* renderer = NewMembershipRenderer(nullptr);
    // Two 16-bit halves: the layer above, the sorting order below, each stored with 32768 added.
    // Order 0 gives 0x8000. The lowest order, -32768, gives 0 and leaves the upper half alone.
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x80008000u);
    renderer->SetSortingLayerName("");
    renderer->SetSortingOrder(-32768);
    EXPECT_EQ(renderer->GetSortingLayerID(), 0);
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x80000000u);

    // Earlier lines are dropped so that a match can only come from the next call.
    logcapture::Lines().clear();
    // An ID that belongs to no layer is reported in the log, and both the old ID and the packed
    // value stay as they were.
    renderer->SetSortingLayerID(424242);
    EXPECT_TRUE(
        logcapture::Has("Invalid layer id. Please use the unique id of the layer (which is not the same "
                        "as its index in the list)."));
    EXPECT_EQ(renderer->GetSortingLayerID(), 0);
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x80000000u);
    Object::DestroySingleObject(renderer);
}

TEST(RendererMembership, StaticBatchPlacementAndProbePosition)
{
    Zelva::GameObject* go = gotest::NewSceneObject("placed");
    // The local box is centred on 0, so its world centre is 0 + 5 on the x axis. The light probe
    // position is that same centre.
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    MembershipRenderer* renderer = NewMembershipRenderer(go);

    AABB world;
    renderer->GetWorldAABB(world);
    EXPECT_EQ(world.GetCenter().x, 5.0f);
    EXPECT_EQ(renderer->GetLightProbeInterpolationPosition().x, 5.0f);

    // Statically batched without a root: the combined mesh is in world space.
    renderer->SetMaterialCount(1);
    renderer->SetSubsetIndex(0, 0);
    renderer->TransformChanged(0);
    const Matrix4x4f& matrix = renderer->GetTransformInfo().worldMatrix;
    // Indices 0, 5, 10 and 15 form the diagonal, so this expects the identity matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.m_Data[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    // Element 12 is the x translation. It is 0 although the object stands at 5, because the
    // object's own placement must not be applied a second time to world-space vertices.
    EXPECT_EQ(renderer->GetLocalToWorldMatrix().m_Data[12], 0.0f);

    // Bounds that are not finite give the origin as probe position.
    renderer->localBox =
        AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(std::numeric_limits<float>::infinity(), 1.0f, 1.0f));
    // Needed for the new box to be taken over; until then the renderer still works with the old
    // bounds.
    renderer->BoundsChanged();
    const Vector3f probe = renderer->GetLightProbeInterpolationPosition();
    EXPECT_EQ(probe.x, 0.0f);
    EXPECT_EQ(probe.y, 0.0f);
    gotest::DestroyWithComponents(go);
}

TEST(RendererMembership, PropertyBlockLifetime)
{
    MembershipRenderer* renderer = NewMembershipRenderer(nullptr);
    MaterialPropertyBlock out;
    // Reading from a renderer without a block leaves the caller's block empty and must not create
    // one.
    renderer->GetPropertyBlock(out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);

    // This accessor creates the block on first use and returns the same one afterwards. The new
    // block is empty, so its hash is still the zero hash.
    MaterialPropertyBlock& own = renderer->GetPropertyBlockRememberToUpdateHash();
    EXPECT_EQ(renderer->GetCustomProperties(), &own);
    EXPECT_EQ(&renderer->GetPropertyBlockRememberToUpdateHash(), &own);
    EXPECT_EQ(renderer->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash);
    // The renderer lets go of its block here, so the reference taken above must not be used any
    // more.
    renderer->ClearPropertyBlock();
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);
    Object::DestroySingleObject(renderer);
}

TEST(RendererMembership, StoredFormRoundTrips)
{
    MembershipRenderer* source = NewMembershipRenderer(nullptr);
    source->SetMaterialCount(2);
    source->SetMaterial(PPtr<Material>::FromInstanceID(60), 1);
    // Setting only slot 1 also fills slot 0 with its own number, which is why {0, 3} is expected
    // after reading.
    source->SetSubsetIndex(1, 3);
    source->SetLightmapIndexInt(4, kStaticLightmap);
    source->SetLightmapST(Vector4f(2.0f, 3.0f, 0.25f, 0.5f), kDynamicLightmap);
    source->SetShadowCastingMode(kShadowCastingTwoSided);
    source->SetSortingLayer(0, 0);
    source->SetSortingOrder(-7);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*source, bytes);
    // Every field is aligned to four bytes, so the stream length is too.
    EXPECT_EQ(bytes.size() % 4, 0u);

    MembershipRenderer* copy = NewMembershipRenderer(nullptr);
    // Makes the copy differ from the source beforehand, so the blend mode expected below can only
    // come from the stream.
    copy->SetUseLightProbes(false);
    streamtest::ReadStreamed(*copy, bytes);
    EXPECT_EQ(copy->GetMaterialCount(), 2);
    EXPECT_EQ(copy->GetMaterial(1).GetInstanceID(), 60);
    EXPECT_EQ(MembershipSubsets(*copy), (std::vector<int>{0, 3}));
    EXPECT_EQ(copy->GetLightmapIndex(kStaticLightmap), 4);
    // The source never set a dynamic index, only its scale and offset, so the "none" value 0xFFFF
    // must come through unchanged.
    EXPECT_EQ(copy->GetLightmapIndex(kDynamicLightmap), 0xFFFF);
    EXPECT_EQ(copy->GetLightmapST(kDynamicLightmap).z, 0.25f);
    EXPECT_EQ(copy->GetShadowCastingMode(), kShadowCastingTwoSided);
    EXPECT_EQ(copy->GetSortingOrder(), -7);
    EXPECT_EQ(copy->GetLightProbeMode(), kLightProbesBlend);
    EXPECT_EQ(copy->GetReflectionProbeUsage(), kReflectionProbesBlendProbes);
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(copy);
}

TEST(RendererMembership, InstantiatedMaterialReplacesTheSlot)
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<Zelva::Material>();
    Zelva::Material* shared = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_NE(shared, nullptr);
    shared->SetName("Shared");
    MembershipRenderer* renderer = NewMembershipRenderer(nullptr);
    renderer->SetMaterialCount(1);
    renderer->GetMaterialArray()[0].SetInstanceID(shared->GetInstanceID());

    // The first request copies the shared material, adds " (Instance)" to the name and puts the
    // copy into the slot. The second finds the renderer's own copy there and returns it; otherwise
    // each access would make another one.
    Zelva::Material* copy = renderer->GetAndAssignInstantiatedMaterial(0, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Shared (Instance)");
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), copy->GetInstanceID());
    // Asked again: the renderer's copy, unchanged.
    EXPECT_EQ(renderer->GetAndAssignInstantiatedMaterial(0, true), copy);
    EXPECT_EQ(renderer->GetMaterialCount(), 1);

    // Destroying the renderer does not destroy the copy it made. The test therefore frees both
    // materials itself, with each one's main-thread cleanup before its destruction.
    Object::DestroySingleObject(renderer);
    for (Zelva::Material* material : {copy, shared})
    {
        material->MainThreadCleanup();
        Object::DestroySingleObject(material);
    }
}

namespace
{
// Stands in for the particle module and counts how often a pass waits for its jobs.
class CountingParticleSystem : public IParticleSystem
{
public:
    void SyncJobs() override { ++syncs; }
    int syncs = 0;
};
} // namespace

// The frame's renderer pass first waits for the particle systems' jobs (their renderers'
// bounds come from them); without the module it just updates.
TEST(RendererUpdate, TheRendererPassFirstSyncsTheParticleJobs)
{
    CountingParticleSystem particles;
    // The counter is a local of this test, so the earlier module must be put back before it goes
    // out of scope.
    IParticleSystem* previous = GetIParticleSystem();
    SetIParticleSystem(&particles);
    UpdateAllRenderers();
    UpdateAllRenderers();
    EXPECT_EQ(particles.syncs, 2);
    SetIParticleSystem(nullptr);
    // The count runs on across tests, so only its difference says anything: one more pass even
    // with no module to wait for.
    const int before = GetUpdateAllRenderersCount();
    UpdateAllRenderers();
    EXPECT_EQ(GetUpdateAllRenderersCount(), before + 1);
    SetIParticleSystem(previous);
}
