// The LODGroup component: registration with the scene's LOD manager, a renderer listed by two
// groups, forcing levels, and the level count cut to eight.

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Class registration has to come before Produce, which looks the type up by class ID. Both
// registration calls run again for every object, so they must tolerate repetition. The caller owns
// the result: a test destroys it directly, or adds it to a game object that is destroyed together
// with its components.
template <class T> T* ProduceRegistered()
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

std::vector<LOD> LevelsOf(const std::vector<std::vector<Renderer*>>& levels)
{
    std::vector<LOD> lods;
    float height = 0.6f;
    for (const std::vector<Renderer*>& renderers : levels)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        height *= 0.5f;
        for (Renderer* renderer : renderers)
        {
            LODRenderer entry;
            entry.renderer = PPtr<Renderer>::FromInstanceID(renderer->GetInstanceID());
            lod.renderers.push_back(entry);
        }
        lods.push_back(lod);
    }
    return lods;
}

TEST(LODGroupTest, ARendererListedByTwoGroupsStaysWithTheFirstAndWarns)
{
    MeshRenderer* shared = ProduceRegistered<MeshRenderer>();
    LODGroup* first = ProduceRegistered<LODGroup>();
    LODGroup* second = ProduceRegistered<LODGroup>();
    first->SetLODs(LevelsOf({{shared}, {shared}}));
    second->SetLODs(LevelsOf({{shared}}));
    // The manager is shared with other tests, so the count is read here instead of assumed. A new
    // record goes to the end, which makes the old count the index the first group gets.
    const int records = GetLODGroupManager().GetRecordCount();
    first->Register();
    EXPECT_EQ(first->GetManagerIndex(), records);
    EXPECT_EQ(shared->GetLODGroup(), first);
    int index = 0, mask = 0;
    first->GetRendererLODInfo(*shared, index, mask);
    EXPECT_EQ(mask, 3); // listed in levels 0 and 1
    // Dropping earlier lines ensures that the warning found below comes from the second
    // registration.
    logcapture::Lines().clear();
    second->Register();
    EXPECT_TRUE(
        logcapture::Has("Renderer 'MeshRenderer' is registered with more than one LODGroup ('LODGroup' and "
                        "'LODGroup')."));
    // Both groups appear under the same name in the warning, so only this pointer shows which one
    // kept the renderer.
    EXPECT_EQ(shared->GetLODGroup(), first);
    EXPECT_TRUE(second->GetRegisteredRenderers().empty());

    // Removing the first group's record hands its index to the second group's record.
    first->Unregister();
    // The renderer's link is cleared, not handed on: the second group took no renderers when it
    // registered, and the first group's removal does not make it try again.
    EXPECT_EQ(shared->GetLODGroup(), nullptr);
    // The second group had index records + 1. Its record, the last one, fills the gap, and the
    // group must learn the new index or it would go on using a slot that no longer exists.
    EXPECT_EQ(second->GetManagerIndex(), records);
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), records + 1);
    second->Unregister();
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), records);
    Object::DestroySingleObject(second);
    Object::DestroySingleObject(first);
    Object::DestroySingleObject(shared);
}

TEST(LODGroupTest, ForcingALevelOutsideTheGroupWarnsAndDisabledGroupsUseIndexZero)
{
    MeshRenderer* renderer = ProduceRegistered<MeshRenderer>();
    LODGroup* group = ProduceRegistered<LODGroup>();
    group->SetLODs(LevelsOf({{renderer}, {}, {}}));
    group->Register();
    logcapture::Lines().clear();
    // Valid levels here are 0 to 2. A rejected request leaves the forced mask at 0, meaning no
    // level is forced.
    group->ForceLOD(5);
    EXPECT_TRUE(logcapture::Has("SetLODs: Attempting to force a LOD outside the number available LODs"));
    EXPECT_EQ(GetLODGroupManager().GetRecord(group->GetManagerIndex()).forcedMask, 0);
    group->ForceLOD(1);
    // The mask holds one bit per level, so level 1 gives 1 << 1 = 2. The level has no renderers
    // and can be forced all the same.
    EXPECT_EQ(GetLODGroupManager().GetRecord(group->GetManagerIndex()).forcedMask, 2);
    group->Unregister();

    // The group is disabled while unregistered, so the next Register sees the new state. It then
    // gets no record of its own but index 0, while its renderers are still linked to it. Index 0
    // therefore differs from -1, which means not registered.
    group->SetEnabled(false);
    group->Register();
    EXPECT_EQ(group->GetManagerIndex(), 0);
    EXPECT_EQ(renderer->GetLODGroup(), group);
    group->Unregister();
    EXPECT_EQ(group->GetManagerIndex(), -1);
    Object::DestroySingleObject(group);
    Object::DestroySingleObject(renderer);
}

TEST(LODGroupTest, APercentageFadeLeavesALastLevelOfOneBillboardOut)
{
    MeshRenderer* mesh = ProduceRegistered<MeshRenderer>();
    BillboardRenderer* billboard = ProduceRegistered<BillboardRenderer>();
    LODGroup* group = ProduceRegistered<LODGroup>();
    group->SetFadeMode(2);
    // This is the bit pattern of -0.0f. It compares equal to 0.0f as a float, so the test has to
    // compare bits to tell a percentage level from the fading level.
    const uint32_t percentage = 0x80000000u;
    struct Case
    {
        const char* what;
        std::vector<std::vector<Renderer*>> levels;
        std::vector<uint32_t> parameterBits;
    };
    // The fading level is the last one, or the one before a lone billboard; the levels below
    // it fade by percentage.
    const Case cases[] = {
        {"mesh last", {{mesh}, {mesh}, {mesh}}, {percentage, percentage, 0u}},
        {"billboard last", {{mesh}, {mesh}, {billboard}}, {percentage, 0u, 0u}},
        {"billboard beside a mesh", {{mesh}, {mesh}, {billboard, mesh}}, {percentage, percentage, 0u}},
        {"billboard alone", {{billboard}}, {0u}},
    };
    for (const Case& c : cases)
    {
        // The same group is reused with its fade mode kept. Registering after SetLODs builds a
        // fresh record from the new levels, and unregistering at the end of each pass lets the
        // next case do the same.
        group->SetLODs(LevelsOf(c.levels));
        group->Register();
        const LODGroupRecord& record = GetLODGroupManager().GetRecord(group->GetManagerIndex());
        for (size_t i = 0; i < c.parameterBits.size(); ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &record.fadeParameters[i], sizeof(bits));
            EXPECT_EQ(bits, c.parameterBits[i]) << c.what << ", level " << i;
        }
        group->Unregister();
    }
    Object::DestroySingleObject(group);
    Object::DestroySingleObject(billboard);
    Object::DestroySingleObject(mesh);
}

TEST(LODGroupTest, MoreThanEightLevelsAreCutToEight)
{
    LODGroup* group = ProduceRegistered<LODGroup>();
    group->SetLODs(std::vector<LOD>(11));
    EXPECT_EQ(group->GetLODCount(), 8);
    // The limit of eight is applied by SetLODs and CheckConsistency but not by SmartReset, which
    // leaves eleven levels until the consistency check cuts them.
    group->SmartReset();
    EXPECT_EQ(group->GetLODCount(), 11);
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODCount(), 8);
    Object::DestroySingleObject(group);
}

// A LOD group as version-1 data stores it: the fade mode on each level.
struct LODGroupVersion1Layout
{
    struct Level
    {
        float height = 0.5f;
        int fadeMode = 0;
        float width = 0.25f;
        std::vector<LODRenderer> renderers;
        static const char* GetTypeString() { return "LODStruct50"; }
        static bool MightContainPPtr() { return true; }
        static bool IsAnimationChannel() { return false; }
        static bool AllowTransferOptimization() { return false; }
        // The order of these calls fixes the byte layout, and the names are what the type tree
        // records for each field. The same function serves both the tree and the written bytes, so
        // the two agree.
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(height, "screenRelativeHeight");
            transfer.Transfer(fadeMode, "fadeMode");
            transfer.Transfer(width, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
        }
    };
    PPtr<Zelva::GameObject> gameObject;
    Vector3f point = Vector3f(1.0f, 2.0f, 3.0f);
    float size = 4.0f;
    // Left at 0 in every case, so a loaded mode of 1 or 2 can only have come from the first level.
    int fadeMode = 0;
    bool animate = false;
    std::vector<Level> lods;
    bool enabled = true;
    static const char* GetTypeString() { return "LODGroup"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(fadeMode, "m_FadeMode");
        transfer.Transfer(animate, "m_AnimateCrossFading");
        // The bool before this takes one byte; padding brings the level array back to an aligned
        // offset.
        transfer.Align();
        transfer.Transfer(lods, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

TEST(LODGroupTest, VersionOneDataTakesTheFadeModeFromItsFirstLevel)
{
    // The tree describes the layout and not the values, so one tree built from a default object
    // serves every case below.
    TypeTree tree;
    {
        LODGroupVersion1Layout shape;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(shape, "Base");
    }
    // Modes 1 and 2 swap their numbers on loading, while 0 stays 0 and the out-of-range 3 also
    // falls back to 0.
    const int cases[][2] = {{1, 2}, {2, 1}, {0, 0}, {3, 0}}; // first level's mode, loaded m_FadeMode
    for (const auto& c : cases)
    {
        LODGroupVersion1Layout old;
        old.lods.resize(2);
        old.lods[0].fadeMode = c[0];
        // The second level keeps mode 0 and gets its own height, so the checks can tell the two
        // levels apart.
        old.lods[1].height = 0.1f;
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(streamtest::WriteStreamed(old, bytes));
        LODGroup* group = ProduceRegistered<LODGroup>();
        streamtest::ReadSafeBinary(*group, tree.Root(), bytes);
        EXPECT_EQ(group->GetFadeMode(), c[1]) << "first level's mode " << c[0];
        ASSERT_EQ(group->GetLODCount(), 2);
        EXPECT_EQ(group->GetLODs()[0].fadeTransitionWidth, 0.25f);
        EXPECT_EQ(group->GetLODs()[1].screenRelativeHeight, 0.1f);
        EXPECT_EQ(group->GetSize(), 4.0f);
        Object::DestroySingleObject(group);
    }
}

// A group on a scene object at (10, 0, 0) with the class hooks of a running player.
struct SceneGroup
{
    // The message handlers are set up before the components exist, so that later transform changes
    // reach the group. The group is not registered here; each test does that once its levels are
    // set.
    SceneGroup()
    {
        gotest::RegisterMessageHandlersWith(+[] { LODGroup::InitializeClass(); });
        owner = gotest::NewSceneObject("group");
        group = ProduceRegistered<LODGroup>();
        owner->AddComponentInternal(group);
        owner->QueryComponentTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    }
    ~SceneGroup()
    {
        // Tests may end with the group still registered. Its record has to leave the shared
        // manager before the group is destroyed, or the manager would keep a record for a dead
        // group.
        if (group->IsRegistered())
            group->Unregister();
        gotest::DestroyWithComponents(owner);
        for (Zelva::GameObject* other : renderers)
            gotest::DestroyWithComponents(other);
    }
    MeshRenderer* AddRenderer(const Vector3f& position)
    {
        Zelva::GameObject* other = gotest::NewSceneObject("renderer");
        MeshRenderer* renderer = ProduceRegistered<MeshRenderer>();
        other->AddComponentInternal(renderer);
        other->QueryComponentTransform()->SetPosition(position);
        renderers.push_back(other);
        return renderer;
    }
    // Looks the record up anew on each call, because removing another group can change the index.
    // It needs a registered group, as the index is -1 otherwise.
    const LODGroupRecord& Record() const { return GetLODGroupManager().GetRecord(group->GetManagerIndex()); }
    Zelva::GameObject* owner = nullptr;
    LODGroup* group = nullptr;
    std::vector<Zelva::GameObject*> renderers;
};

TEST(LODGroupTest, MovingTheGroupMovesItsRecordAndScalingRefillsTheSize)
{
    SceneGroup scene;
    MeshRenderer* renderer = scene.AddRenderer(Vector3f(0.0f, 0.0f, 0.0f));
    scene.group->SetLODs(LevelsOf({{renderer}}));
    scene.group->SetLocalReferencePoint(Vector3f(1.0f, 0.0f, 0.0f));
    scene.group->SetSize(2.0f);
    scene.group->Register();
    // An index above 0 shows that the group has a record of its own, not the shared index of
    // disabled groups.
    ASSERT_GT(scene.group->GetManagerIndex(), 0);
    EXPECT_EQ(Vector3f(11.0f, 0.0f, 0.0f), scene.Record().worldReferencePoint);
    Transform* transform = scene.owner->QueryComponentTransform();
    transform->SetPosition(Vector3f(20.0f, 5.0f, 0.0f));
    EXPECT_EQ(Vector3f(21.0f, 5.0f, 0.0f), scene.Record().worldReferencePoint);
    EXPECT_EQ(2.0f, scene.Record().worldSize);
    // The world size uses the largest scale component by magnitude: 2 x |-3| = 6. The reference
    // point stays at x = 20 + 1 x 1 = 21, since the x scale is still 1.
    transform->SetLocalScale(Vector3f(1.0f, -3.0f, 2.0f));
    EXPECT_EQ(6.0f, scene.Record().worldSize);
    EXPECT_EQ(Vector3f(21.0f, 5.0f, 0.0f), scene.Record().worldReferencePoint);
}

TEST(LODGroupTest, RecalculatedBoundsSpanEveryLevelsRenderersInTheGroupsSpace)
{
    SceneGroup scene;
    // With no renderers to measure, the result is a reference point at the origin and a size of 1.
    scene.group->RecalculateBounds();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), scene.group->GetLocalReferencePoint());
    EXPECT_EQ(1.0f, scene.group->GetSize());

    MeshRenderer* near = scene.AddRenderer(Vector3f(9.0f, 1.0f, 0.0f));
    MeshRenderer* far = scene.AddRenderer(Vector3f(13.0f, 0.0f, 0.0f));
    scene.group->SetLODs(LevelsOf({{near}, {far}}));
    scene.group->Register();
    scene.group->RecalculateBounds();
    // Relative to the group at x = 10 the renderers sit at (-1, 1, 0) and (3, 0, 0). The box runs
    // from -1 to 3 in x and 0 to 1 in y, so its centre is (1, 0.5, 0) and its longest side, the
    // size, is 4.
    EXPECT_EQ(Vector3f(1.0f, 0.5f, 0.0f), scene.group->GetLocalReferencePoint());
    EXPECT_EQ(4.0f, scene.group->GetSize());
    // The record follows the setters.
    EXPECT_EQ(Vector3f(11.0f, 0.5f, 0.0f), scene.Record().worldReferencePoint);
    // A group scaled by 2 sees its renderers at half the distance.
    scene.owner->QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    scene.group->RecalculateBounds();
    EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.0f), scene.group->GetLocalReferencePoint());
    EXPECT_EQ(2.0f, scene.group->GetSize());
}

TEST(LODGroupTest, ARendererJoiningTheSceneAfterItsGroupKeepsTheGroupsLevels)
{
    SceneGroup scene;
    // The hook lambdas capture nothing, so they can report their arguments only through variables
    // with static storage.
    static int s_Index, s_Mask;
    s_Index = s_Mask = -1; // a static keeps the last run's values
    const RendererSceneHooks saved = GetRendererSceneHooks();
    RendererSceneHooks hooks;
    hooks.addRenderer = [](BaseRenderer*) { return 7; };
    hooks.setLOD = [](int handle, uint16_t index, int mask)
    {
        // Calls for other handles are ignored; 7 is the handle that addRenderer above gives out.
        if (handle == 7)
        {
            s_Index = index;
            s_Mask = mask;
        }
    };
    SetRendererSceneHooks(hooks);
    MeshRenderer* renderer = scene.AddRenderer(Vector3f(0.0f, 0.0f, 0.0f));
    scene.group->SetLODs(LevelsOf({{}, {renderer}, {renderer}}));
    scene.group->Register();
    EXPECT_EQ(-1, s_Index); // not in the scene yet
    renderer->AddToScene();
    // Joining the scene gives the renderer its handle, and this call then passes on the index and
    // mask the group already holds for it. Levels 1 and 2 give 2 | 4 = 6.
    renderer->UpdateLODGroup();
    EXPECT_EQ(scene.group->GetManagerIndex(), s_Index);
    EXPECT_EQ(6, s_Mask);
    // A renderer that goes is forgotten by its group.
    renderer->MainThreadCleanup();
    EXPECT_TRUE(scene.group->GetRegisteredRenderers().empty());
    // The hooks are global, so they are put back for later tests. This happens before the scene's
    // destructor runs, so teardown already uses the restored hooks.
    SetRendererSceneHooks(saved);
}
} // namespace
