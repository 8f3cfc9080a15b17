// Optimising a character's transform hierarchy against its avatar's skeleton (kept non-bone
// objects, flattening, removal of what nothing keeps, the skinned meshes' bones dropped) and
// rebuilding it (missing bones recreated at the default pose, skinned meshes reconnected);
// the animator-level calls through the animator accessors.

#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Stands in for the animator component where the animation module has none registered.
class OptimizationTestAnimator : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(OptimizationTestAnimator, "Animator", Zelva::Component, 95, false, true)
public:
    OptimizationTestAnimator(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
};

std::vector<std::string>& DestroyedNames()
{
    static std::vector<std::string> names;
    return names;
}
void RecordAndDestroy(Object* object, bool)
{
    auto* go = dynamic_zelva_object_cast<Zelva::GameObject>(object);
    ASSERT_NE(nullptr, go);
    ASSERT_EQ(0, go->GetComponentTransform().GetChildrenCount()) << "children go before their parents";
    DestroyedNames().push_back(go->GetName());
    gotest::DestroyTree(go);
}

SkinnedMeshRenderer* AddSkinned(Zelva::GameObject* go)
{
    classtest::EnsureClasses<SkinnedMeshRenderer>();
    auto* renderer = static_cast<SkinnedMeshRenderer*>(
        Object::Produce(SkinnedMeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    go->AddComponentInternal(renderer);
    return renderer;
}

// The character: Root > Body (skinned over the bones) and Root > Hips > Spine > Chest > Hand,
// Hips > Leg; every bone 0.1 above its parent (the body 0.5), the root at x 1. The avatar is built from that
// hierarchy; then "Sword" (with a renderer) and "Knife" (a transform alone) are hung under the
// hand, so neither is a skeleton node.
class HierarchyOptimizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        classtest::EnsureRegistered<Avatar>();
        avatar = static_cast<Avatar*>(
            Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        avatar->SetName("HeroAvatar");

        root = gotest::NewSceneObject("Root");
        root->GetComponentTransform().SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        body = Add("Body", root);
        body->GetComponentTransform().SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        Zelva::GameObject* hips = Add("Hips", root);
        Zelva::GameObject* spine = Add("Spine", hips);
        Zelva::GameObject* chest = Add("Chest", spine);
        hand = Add("Hand", chest);
        Add("Leg", hips);
        std::string error = "not set";
        AvatarBuilder::BuildAvatar(error, *avatar, root, HumanDescription(), AvatarBuilder::kGenericAvatar,
                                   true, false);
        ASSERT_EQ("", error);
        ASSERT_TRUE(avatar->IsValid());

        sword = Add("Sword", hand);
        AddSkinned(sword);
        Add("Knife", hand);

        renderer = AddSkinned(body);
        mesh->GetBonePathHashes().clear();
        for (const char* path : kBonePaths)
            mesh->GetBonePathHashes().push_back(CRC32OfString(path));
        mesh->SetRootBonePathHash(CRC32OfString("Hips"));
        renderer->SetMesh(mesh.mesh);
        renderer->SetRootBone(&Find("Hips"));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (const char* path : kBonePaths)
            bones.push_back(PPtr<Transform>(&Find(path)));
        renderer->SetBones(bones);

        DestroyedNames().clear();
        Zelva::SetDestroyObjectHighLevelHook(&RecordAndDestroy);
        // The access is kept by value (the installed one is the layer's own copy).
        if (const AnimatorSkeletonAccess* installed = GetAnimatorSkeletonAccess())
            m_PreviousAccess = *installed;
    }
    void TearDown() override
    {
        Zelva::SetDestroyObjectHighLevelHook(nullptr);
        // The real animator's access, installed by another test of the process, comes back.
        SetAnimatorSkeletonAccess(m_PreviousAccess ? &*m_PreviousAccess : nullptr);
        gotest::DestroyTree(root);
        for (Zelva::GameObject* go : created)
            if (Object::IDToPointer(go->GetInstanceID()) == go &&
                go->GetComponentTransform().GetParent() == nullptr)
                gotest::DestroyTree(go);
        avatar->MainThreadCleanup();
        Object::DestroySingleObject(avatar);
    }

    Zelva::GameObject* Add(const char* name, Zelva::GameObject* father)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name, father);
        if (father != nullptr)
            go->GetComponentTransform().SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        return go;
    }
    Transform& RootTransform() const { return root->GetComponentTransform(); }
    Transform& Find(const char* path) const
    {
        Transform* found = FindRelativeTransformWithPath(RootTransform(), path, false);
        EXPECT_NE(nullptr, found) << path;
        return *found;
    }
    bool Exists(const char* path) const
    {
        return FindRelativeTransformWithPath(RootTransform(), path, false) != nullptr;
    }
    void Optimize(std::vector<const char*> exposed)
    {
        OptimizeTransformsUnder(*root, RootTransform(), *avatar->GetAsset()->m_AvatarSkeleton, exposed.data(),
                                int(exposed.size()));
    }
    // The names of the root's children, in order.
    std::vector<std::string> RootChildren() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < RootTransform().GetChildrenCount(); ++i)
            names.push_back(RootTransform().GetChild(i).GetGameObject().GetName());
        return names;
    }

    static constexpr const char* kBonePaths[5] = {"Hips", "Hips/Spine", "Hips/Spine/Chest",
                                                  "Hips/Spine/Chest/Hand", "Hips/Leg"};
    gotest::TransformFactoryScope transformFactory;
    meshtest::ScopedMesh mesh;
    Avatar* avatar = nullptr;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* body = nullptr;
    Zelva::GameObject* hand = nullptr;
    Zelva::GameObject* sword = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    std::vector<Zelva::GameObject*> created;
    std::optional<AnimatorSkeletonAccess> m_PreviousAccess;
};

TEST_F(HierarchyOptimizationTest, OptimisingKeepsWhatHoldsComponentsOrIsExposedAndDestroysTheRest)
{
    Optimize({"Hips/Spine/Chest"});

    // The sword keeps itself and, through its mark, the flattened hand; the knife holds
    // nothing and goes, as do the bones nothing marks.
    EXPECT_EQ((std::vector<std::string>{"Body", "Chest", "Hand"}), RootChildren());
    ASSERT_TRUE(Exists("Hand/Sword"));
    EXPECT_EQ(&hand->GetComponentTransform(), sword->GetComponentTransform().GetParent());
    EXPECT_FALSE(Exists("Hand/Knife"));
    EXPECT_EQ((std::vector<std::string>{"Leg", "Knife", "Spine", "Hips"}), DestroyedNames());

    // The flattened bones keep their world placement.
    EXPECT_NEAR(0.3f, Find("Chest").GetPosition().y, 1e-5f);
    EXPECT_NEAR(0.4f, Find("Hand").GetPosition().y, 1e-5f);
    EXPECT_NEAR(1.0f, Find("Hand").GetPosition().x, 1e-5f);

    // The skinned mesh sits where its root bone was and has no bones left.
    EXPECT_NEAR(0.1f, body->GetComponentTransform().GetPosition().y, 1e-5f);
    EXPECT_NEAR(1.0f, body->GetComponentTransform().GetPosition().x, 1e-5f);
    EXPECT_EQ(nullptr, renderer->GetRootBone());
    EXPECT_EQ(0u, renderer->GetBones().size());
}

TEST_F(HierarchyOptimizationTest, ANameInsideAnExposedPathSavesNothing)
{
    // "Hips/Spine" exposes the spine alone: the hips, named only inside the path, go.
    Optimize({"Hips/Spine", nullptr});
    EXPECT_EQ((std::vector<std::string>{"Body", "Spine", "Hand"}), RootChildren());
    EXPECT_FALSE(Exists("Hips"));
    EXPECT_FALSE(Exists("Chest"));
}

TEST_F(HierarchyOptimizationTest, DeoptimisingRebuildsTheBonesAtTheDefaultPoseAndReconnectsTheMeshes)
{
    Optimize({});
    ASSERT_FALSE(Exists("Hips"));
    DeoptimizeTransformsUnder(RootTransform(), *avatar->GetAsset(), avatar->GetTOS());

    for (const char* path : kBonePaths)
        ASSERT_TRUE(Exists(path)) << path;
    EXPECT_TRUE(Exists("Hips/Spine/Chest/Hand/Sword")) << "a kept object stays under its bone";
    EXPECT_EQ(&hand->GetComponentTransform(), &Find("Hips/Spine/Chest/Hand")) << "the kept hand is reused";
    for (const char* path : kBonePaths)
    {
        SCOPED_TRACE(path);
        const Transform& bone = Find(path);
        EXPECT_NEAR(0.1f, bone.GetLocalPosition().y, 1e-5f);
        EXPECT_NEAR(0.0f, bone.GetLocalPosition().x, 1e-5f);
        EXPECT_NEAR(1.0f, bone.GetLocalScale().x, 1e-5f);
        EXPECT_NEAR(1.0f, bone.GetLocalRotation().w, 1e-5f);
    }
    EXPECT_NEAR(0.4f, Find("Hips/Spine/Chest/Hand").GetPosition().y, 1e-5f);

    EXPECT_EQ(&Find("Hips"), renderer->GetRootBone());
    ASSERT_EQ(5u, renderer->GetBones().size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(&Find(kBonePaths[i]), static_cast<Transform*>(renderer->GetBones()[i])) << kBonePaths[i];
}

TEST_F(HierarchyOptimizationTest, AHashWithoutNodeOrPathGivesNoTransform)
{
    // A bone hash no node holds, and a node whose path the table lacks.
    mesh->GetBonePathHashes()[4] = 12345u;
    IDToNameMap tos = avatar->GetTOS();
    tos.erase(CRC32OfString("Hips/Leg"));
    Optimize({});
    DeoptimizeTransformsUnder(RootTransform(), *avatar->GetAsset(), tos);
    ASSERT_EQ(5u, renderer->GetBones().size());
    EXPECT_EQ(nullptr, static_cast<Transform*>(renderer->GetBones()[4]));
    EXPECT_EQ(&Find("Hips/Spine/Chest/Hand"), static_cast<Transform*>(renderer->GetBones()[3]));
    // The pathless node becomes an unnamed object under the root.
    Transform* unnamed = FindTransformByName(RootTransform(), "");
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(&RootTransform(), unnamed->GetParent());
}

// The script-level calls: the first component of class 95 answers through the accessors.
struct AccessFake
{
    bool hasTransformHierarchy = true;
    Avatar* avatar = nullptr;
    Transform* root = nullptr;
    int switches = 0;
};
AccessFake* s_Access = nullptr;

TEST_F(HierarchyOptimizationTest, TheAnimatorCallsSwitchItsFormOnceAndOnlyWithValidData)
{
    if (Object::ClassIDToRTTI(95) == nullptr)
    {
        OptimizationTestAnimator::RegisterClass();
        Object::InitializeAllClasses();
    }
    if (Object::RTTI* record = Object::ClassIDToRTTI(95); record->factory == nullptr)
        record->factory = &OptimizationTestAnimator::PRODUCE;

    AccessFake fake;
    fake.avatar = avatar;
    fake.root = &RootTransform();
    s_Access = &fake;
    AnimatorSkeletonAccess access;
    access.hasTransformHierarchy = [](Object&) { return s_Access->hasTransformHierarchy; };
    access.setHasTransformHierarchy = [](Object&, bool has)
    {
        s_Access->hasTransformHierarchy = has;
        ++s_Access->switches;
    };
    access.avatar = [](Object&) { return s_Access->avatar; };
    access.avatarRoot = [](Object&) { return s_Access->root; };
    SetAnimatorSkeletonAccess(&access);

    // Without an animator component nothing happens.
    OptimizeTransformHierarchy(*root, nullptr, 0);
    EXPECT_EQ(0, fake.switches);
    EXPECT_TRUE(Exists("Hips"));

    Zelva::Component* animator =
        static_cast<Zelva::Component*>(Object::Produce(95, 0, kMemBaseObject, kCreateObjectDefault));
    root->AddComponentInternal(animator);
    fake.avatar = nullptr;
    OptimizeTransformHierarchy(*root, nullptr, 0);
    EXPECT_EQ(0, fake.switches) << "no avatar";
    fake.avatar = avatar;

    const char* exposed[] = {"Hips/Leg"};
    OptimizeTransformHierarchy(*root, exposed, 1);
    EXPECT_EQ(1, fake.switches);
    EXPECT_FALSE(fake.hasTransformHierarchy);
    EXPECT_TRUE(Exists("Leg"));
    EXPECT_FALSE(Exists("Hips"));
    const size_t destroyed = DestroyedNames().size();
    OptimizeTransformHierarchy(*root, nullptr, 0);
    EXPECT_EQ(1, fake.switches) << "a second optimisation does nothing";
    EXPECT_EQ(destroyed, DestroyedNames().size());
    EXPECT_TRUE(Exists("Leg"));

    DeoptimizeTransformHierarchy(*root);
    EXPECT_EQ(2, fake.switches);
    EXPECT_TRUE(fake.hasTransformHierarchy);
    EXPECT_TRUE(Exists("Hips/Leg"));
    DeoptimizeTransformHierarchy(*root);
    EXPECT_EQ(2, fake.switches) << "already de-optimised";
    s_Access = nullptr;
}
} // namespace
