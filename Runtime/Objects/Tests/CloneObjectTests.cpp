// Cloning: a game object hierarchy copied with its components and subtree, references inside
// the copy redirected to the copies and references outside kept, the "(Clone)" name, a
// component cloned through its game object, an asset cloned alone, placement before the
// awake, hide flags cleared, classes that cannot be produced, and the remap table.

#include "Runtime/Objects/BaseClasses/CloneObject.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
// A component with plain values, a payload larger than one buffer block and references.
class CloneProbe : public Component
{
    ZELVA_DECLARE_OBJECT_CLASS(CloneProbe, "CloneProbe", Component, 313, false, false)
public:
    CloneProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    // Only records. The tests read these fields after the cloning to learn how the probe was
    // awakened and what it could see at that moment; the list grows by one entry a call, so a
    // single entry proves a single awake.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        awakeModes.push_back(mode);
        hideFlagsAtAwake = GetHideFlags();
        // The root's position is taken instead of the probe's own, so a probe on a child also
        // shows whether the root was already placed when the child awoke. Without a game object or
        // transform the field keeps its (-1, -1, -1).
        if (Transform* transform =
                m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr)
            rootPositionAtAwake = transform->GetRoot().GetPosition();
    }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Payload, "m_Payload");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Outside, "m_Outside");
        transfer.Transfer(m_Owner, "m_Owner");
    }

    int32_t m_Value = 0;
    std::string m_Label;
    std::vector<int32_t> m_Payload;
    PPtr<Object> m_Target;
    PPtr<Object> m_Outside;
    ImmediatePtr<GameObject> m_Owner;

    // This and the two fields after it are not transferred, so a clone starts with the defaults
    // and whatever they show later comes from its own awake.
    std::vector<int> awakeModes;
    // -1 stands for no awake yet, so a check for 0 fails when the awake never ran instead of
    // passing on a default.
    int hideFlagsAtAwake = -1;
    Vector3f rootPositionAtAwake = Vector3f(-1, -1, -1);
};

// An asset with a value and two references.
class CloneAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(CloneAsset, "CloneAsset", NamedObject, 314, false, false)
public:
    CloneAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakeModes.push_back(mode); }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Self, "m_Self");
        transfer.Transfer(m_Other, "m_Other");
    }

    float m_Value = 0.0f;
    PPtr<Object> m_Self;
    PPtr<Object> m_Other;
    std::vector<int> awakeModes;
};

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CloneProbe)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CloneAsset)

struct CloneTestClassHooks
{
    // Runs while the program's static objects are constructed, so both hooks are in place before
    // the first test. The lambdas put off RegisterClass itself until the class hooks are called,
    // as Object::InitializeAllClasses does.
    CloneTestClassHooks()
    {
        // The IDs must match those in the class declarations and be free: a second hook under one
        // ID logs a message and replaces the first.
        RegisterInitializeClassCallback(
            313, [] { CloneProbe::RegisterClass(); }, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(
            314, [] { CloneAsset::RegisterClass(); }, nullptr, nullptr, nullptr);
    }
} s_CloneTestClassHooks;

// Needs the class registered with a factory, since Object::Produce gives null otherwise and the
// callers use the result straight away. An instance ID of 0 asks for a new one, which is negative,
// and the default mode enters the object in the instance table.
template <typename T> T* Make()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The probe is appended, which puts it at index 1 of a scene object whose Transform is at 0; the
// tests fetch it by that index. m_Owner points back at the game object, so a copy that still names
// the source is noticed.
CloneProbe* AddProbe(GameObject* go, int32_t value)
{
    CloneProbe* probe = Make<CloneProbe>();
    GameObject::AddComponentInternal(*go, *probe);
    probe->m_Value = value;
    probe->m_Owner = go;
    return probe;
}

// The game object must have a Transform and the index must be below its child count. Children come
// in sibling order, so in the fixture's tree 0 is A and 1 is B.
GameObject* ChildAt(GameObject& go, int index)
{
    return go.GetComponentTransform().GetChild(index).GetGameObjectPtr();
}

// Compares axis by axis with a tolerance: 1 and 1.00005 are near, 1 and 1.001 are not. A NaN on
// one axis gives false.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// Gives each test a fresh tree with references down to a child, across to a sibling and out to an
// asset. A test that clones the tree stores the copy's root in the clone member, through which
// TearDown destroys it.
class CloneObjectTest : public ::testing::Test
{
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so its scope covers
    // the tree, the clones and their destruction.
    TransformFactoryScope m_TransformFactory;
    void SetUp() override
    {
        EnsureGameObjectClasses();
        objtest::LoggedMessages().clear();
        // "X" (Transform, probe) with children "A" (Transform, probe) and "B" (Transform),
        // and an asset outside the hierarchy.
        outside = Make<CloneAsset>();
        outside->SetName("Outside");
        root = NewSceneObject("X");
        a = NewSceneObject("A", root);
        b = NewSceneObject("B", root);
        a->GetComponentTransform().SetLocalPosition(Vector3f(1, 2, 3));
        b->GetComponentTransform().SetLocalPosition(Vector3f(-4, 0, 0.5f));
        b->SetLayer(9);
        rootProbe = AddProbe(root, 7);
        childProbe = AddProbe(a, 8);
        rootProbe->m_Label = "root probe";
        for (int32_t i = 0; i < 200; ++i)
            rootProbe->m_Payload.push_back(i * 3);
        // This target, like the one of childProbe below, comes later in the depth-first order than
        // its holder. Its clone doesn't exist yet when the holder's clone is made, so the
        // references can be redirected only once the remap table is complete.
        rootProbe->m_Target = childProbe;
        rootProbe->m_Outside = outside;
        childProbe->m_Target = &b->GetComponentTransform();
        childProbe->m_Outside = outside;
    }
    void TearDown() override
    {
        // A null clone is normal, as the asset test makes no second tree. The asset outside
        // belongs to neither tree and is destroyed on its own.
        for (GameObject* go : {root, clone})
            if (go != nullptr)
                DestroyTree(go);
        Object::DestroySingleObject(outside);
    }

    CloneAsset* outside = nullptr;
    GameObject* root = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    CloneProbe* rootProbe = nullptr;
    CloneProbe* childProbe = nullptr;
    GameObject* clone = nullptr;
};

TEST_F(CloneObjectTest, HierarchyIsCopiedWithInternalReferencesRemappedAndExternalOnesKept)
{
    Object* result = CloneObjectWithSuffix(root);
    ASSERT_NE(result, nullptr);
    clone = dynamic_zelva_object_cast<GameObject>(result);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, root);
    EXPECT_STREQ(clone->GetName(), "X(Clone)");
    EXPECT_STREQ(root->GetName(), "X");

    // Same component order, same sibling order, names and local positions of the children.
    ASSERT_EQ(clone->GetComponentCount(), 2);
    EXPECT_EQ(clone->GetComponentClassIDAtIndex(0), 4);
    EXPECT_EQ(clone->GetComponentClassIDAtIndex(1), 313);
    Transform& cloneTransform = clone->GetComponentTransform();
    ASSERT_EQ(cloneTransform.GetChildrenCount(), 2);
    EXPECT_EQ(cloneTransform.GetParent(), nullptr);
    GameObject* cloneA = ChildAt(*clone, 0);
    GameObject* cloneB = ChildAt(*clone, 1);
    EXPECT_STREQ(cloneA->GetName(), "A");
    EXPECT_STREQ(cloneB->GetName(), "B");
    EXPECT_NE(cloneA, a);
    EXPECT_EQ(cloneB->GetLayer(), 9u);
    EXPECT_EQ(cloneA->GetComponentTransform().GetParent(), &cloneTransform);
    EXPECT_TRUE(Near(cloneA->GetComponentTransform().GetLocalPosition(), Vector3f(1, 2, 3)));
    EXPECT_TRUE(Near(cloneB->GetComponentTransform().GetLocalPosition(), Vector3f(-4, 0, 0.5f)));
    EXPECT_EQ(root->GetComponentTransform().GetChildrenCount(), 2);
    EXPECT_EQ(&a->GetComponentTransform().GetParent()->GetGameObject(), root);

    // Data copied; references inside the copy point into it, the asset outside is kept.
    auto* probe = static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1));
    auto* probeA = static_cast<CloneProbe*>(cloneA->GetComponentPtrAtIndex(1));
    EXPECT_EQ(probe->m_Value, 7);
    EXPECT_EQ(probe->m_Label, "root probe");
    EXPECT_EQ(probe->m_Payload, rootProbe->m_Payload);
    EXPECT_EQ(probe->GetGameObjectPtr(), clone);
    EXPECT_EQ(probe->m_Owner.GetTarget(), clone);
    EXPECT_EQ(probe->m_Target.GetInstanceID(), probeA->GetInstanceID());
    EXPECT_EQ(probe->m_Outside.GetInstanceID(), outside->GetInstanceID());
    EXPECT_EQ(probeA->m_Value, 8);
    EXPECT_EQ(probeA->m_Owner.GetTarget(), cloneA);
    EXPECT_EQ(probeA->m_Target.GetInstanceID(), cloneB->GetComponentTransform().GetInstanceID());
    EXPECT_EQ(probeA->m_Outside.GetInstanceID(), outside->GetInstanceID());
    // The source is untouched.
    EXPECT_EQ(rootProbe->m_Target.GetInstanceID(), childProbe->GetInstanceID());
    EXPECT_EQ(childProbe->m_Owner.GetTarget(), a);

    // Every clone is awakened once, as created from code.
    EXPECT_EQ(probe->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
    EXPECT_EQ(probeA->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
    EXPECT_FALSE(clone->IsPersistent());
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(CloneObjectTest, ProductionListsEachGameObjectBeforeItsComponentsAndSubtreesDepthFirst)
{
    // CloneObjectImpl stops before the naming and the awake, so the test can look at the state
    // between the steps; AwakeAndActivateClonedObjects then takes the same table for the awake.
    CloneRemapTable table;
    Object* result = CloneObjectImpl(root, table);
    clone = static_cast<GameObject*>(result);
    ASSERT_NE(clone, nullptr);
    // Pairs compare by their first member, here the source ID, so the table is ordered by source
    // and not by production.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // New instance IDs count down, so ordering by clone ID (descending) gives production order.
    std::vector<CloneRemapPair> produced = table;
    // Sorts the copy and leaves table as it was delivered. With clone IDs -100, -102 and -104 the
    // largest, -100, was handed out first and comes first.
    std::sort(produced.begin(), produced.end(),
              [](const CloneRemapPair& x, const CloneRemapPair& y) { return x.second > y.second; });
    std::vector<int32_t> sources;
    for (const CloneRemapPair& pair : produced)
        sources.push_back(pair.first);
    const std::vector<int32_t> expected = {
        root->GetInstanceID(), root->GetComponentTransform().GetInstanceID(), rootProbe->GetInstanceID(),
        a->GetInstanceID(),    a->GetComponentTransform().GetInstanceID(),    childProbe->GetInstanceID(),
        b->GetInstanceID(),    b->GetComponentTransform().GetInstanceID()};
    EXPECT_EQ(sources, expected);
    // Not named and not awakened yet.
    EXPECT_STREQ(clone->GetName(), "X");
    EXPECT_TRUE(static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1))->awakeModes.empty());
    AwakeAndActivateClonedObjects(table);
    EXPECT_EQ(static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1))->awakeModes.size(), 1u);
}

TEST_F(CloneObjectTest, CloningAComponentClonesItsGameObjectAndReturnsTheComponentsClone)
{
    Object* result = CloneObjectWithSuffix(childProbe);
    ASSERT_NE(result, nullptr);
    auto* probe = dynamic_zelva_object_cast<CloneProbe>(result);
    ASSERT_NE(probe, nullptr);
    EXPECT_NE(probe, childProbe);
    clone = probe->GetGameObjectPtr();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "A(Clone)");
    EXPECT_EQ(clone->GetComponentPtrAtIndex(1), probe);
    // Cloned from a child, the copy is a root: the father is not part of it.
    EXPECT_EQ(clone->GetComponentTransform().GetParent(), nullptr);
    EXPECT_EQ(root->GetComponentTransform().GetChildrenCount(), 2);
    // B is outside the cloned set: the reference to its transform is kept.
    EXPECT_EQ(probe->m_Target.GetInstanceID(), b->GetComponentTransform().GetInstanceID());
}

TEST_F(CloneObjectTest, AnAssetIsClonedAloneWithItsSelfReferenceRemapped)
{
    CloneAsset* asset = Make<CloneAsset>();
    asset->SetName("Tex");
    asset->m_Value = 2.5f;
    asset->m_Self = asset;
    asset->m_Other = outside;
    // Counted after the source exists, so the increase of 1 is the copy alone: outside is referred
    // to by the copy but not cloned with it.
    const int before = Object::GetLoadedObjectCount();
    Object* result = CloneObjectWithSuffix(asset);
    ASSERT_NE(result, nullptr);
    auto* copy = dynamic_zelva_object_cast<CloneAsset>(result);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);
    EXPECT_STREQ(copy->GetName(), "Tex(Clone)");
    EXPECT_STREQ(asset->GetName(), "Tex");
    EXPECT_EQ(copy->m_Value, 2.5f);
    EXPECT_EQ(copy->m_Self.GetInstanceID(), copy->GetInstanceID());
    EXPECT_EQ(copy->m_Other.GetInstanceID(), outside->GetInstanceID());
    EXPECT_EQ(copy->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
    // The fixture doesn't know these two objects, so the test destroys them itself.
    Object::DestroySingleObject(copy);
    Object::DestroySingleObject(asset);
}

TEST_F(CloneObjectTest, InstantiatePlacesTheRootBeforeAnyCloneIsAwakened)
{
    root->GetComponentTransform().SetPosition(Vector3f(10, 0, 0));
    // Not normalised: the clone's rotation is.
    Object* result = InstantiateObject(root, Vector3f(5, 6, 7), Quaternionf(0, 0, 2, 0));
    clone = static_cast<GameObject*>(result);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "X(Clone)");
    Transform& transform = clone->GetComponentTransform();
    EXPECT_TRUE(Near(transform.GetPosition(), Vector3f(5, 6, 7)));
    const Quaternionf rotation = transform.GetRotation();
    // (0, 0, 2, 0) has length 2 and becomes (0, 0, 1, 0). The absolute value is compared because a
    // quaternion and its negation are the same rotation, and the next check holds x, y and w to
    // zero.
    EXPECT_NEAR(std::fabs(rotation.z), 1.0f, 1e-5f);
    EXPECT_NEAR(rotation.x * rotation.x + rotation.y * rotation.y + rotation.w * rotation.w, 0.0f, 1e-6f);
    auto* probe = static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1));
    auto* probeA = static_cast<CloneProbe*>(ChildAt(*clone, 0)->GetComponentPtrAtIndex(1));
    // What the awake itself saw: the source's (10, 0, 0) would mean the root was placed too late,
    // (-1, -1, -1) that no awake ran.
    EXPECT_TRUE(Near(probe->rootPositionAtAwake, Vector3f(5, 6, 7)));
    EXPECT_TRUE(Near(probeA->rootPositionAtAwake, Vector3f(5, 6, 7)));
    // The source stays where it was.
    EXPECT_TRUE(Near(root->GetComponentTransform().GetPosition(), Vector3f(10, 0, 0)));
}

TEST_F(CloneObjectTest, ClonesKeepNoHideFlags)
{
    // Setting the flags on the game object reaches its components too, as the next check confirms;
    // otherwise a 0 on the cloned probe would prove nothing.
    root->SetHideFlags(3);
    EXPECT_EQ(rootProbe->GetHideFlags(), 3);
    clone = static_cast<GameObject*>(CloneObjectWithSuffix(root));
    ASSERT_NE(clone, nullptr);
    auto* probe = static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1));
    EXPECT_EQ(clone->GetHideFlags(), 0);
    EXPECT_EQ(probe->GetHideFlags(), 0);
    EXPECT_EQ(probe->hideFlagsAtAwake, 0);
    EXPECT_EQ(root->GetHideFlags(), 3);
}

TEST_F(CloneObjectTest, AComponentWhoseClassCannotBeProducedIsLeftOutAndLogged)
{
    // The test class record has no factory.
    TestComponent* unproducible = NewComponent(kTestComponentA, "plain");
    GameObject::AddComponentInternal(*b, *unproducible);
    clone = static_cast<GameObject*>(CloneObjectWithSuffix(root));
    ASSERT_NE(clone, nullptr);
    GameObject* cloneB = ChildAt(*clone, 1);
    ASSERT_EQ(cloneB->GetComponentCount(), 1);
    EXPECT_EQ(cloneB->GetComponentClassIDAtIndex(0), 4);
    EXPECT_EQ(CountLogged("Can't clone the component 'TestComponentA' of 'B'"), 1);

    // Cloned itself, it gives null with the reason logged, and nothing is produced.
    objtest::LoggedMessages().clear();
    const int before = Object::GetLoadedObjectCount();
    EXPECT_EQ(CloneObjectWithSuffix(unproducible), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
    // The requested component would be the result itself, so it can't just be left out as in the
    // tree above, and the whole request fails. The text names the game object that holds it, B.
    EXPECT_EQ(CountLogged("Can't clone 'B': its class 'TestComponentA' can't be produced."), 1);
}

TEST(CloneRemapFunctorTest, MapsSourcesToClonesAndLeavesEveryOtherIDAlone)
{
    const CloneRemapTable table = {{-40, -100}, {-20, -102}, {-6, -104}, {12, -106}};
    CloneRemapFunctor functor(table);
    // The misses cover the different gaps in the table: -41 lies before the first entry, -7 and 0
    // between two entries, 13 after the last.
    const std::pair<int32_t, int32_t> cases[] = {{-40, -100}, {-20, -102}, {-6, -104}, {12, -106},
                                                 {0, 0},      {-7, -7},    {13, 13},   {-41, -41}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(functor.GenerateInstanceID(c.first, kNoTransferFlags), c.second) << c.first;
        // The two answer a miss differently: for -7 the functor returns -7, which keeps references
        // to outside objects, while FindCloneInstanceID returns 0 for no clone.
        EXPECT_EQ(FindCloneInstanceID(table, c.first), c.first == c.second ? 0 : c.second) << c.first;
    }
}

TEST(CloneObjectNullTest, NullSourcesAreRefused)
{
    CloneRemapTable table;
    EXPECT_EQ(CloneObjectWithSuffix(nullptr), nullptr);
    EXPECT_EQ(InstantiateObject(nullptr, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)), nullptr);
    EXPECT_EQ(CloneObjectImpl(nullptr, table), nullptr);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(GetGameObjectOfObject(nullptr), nullptr);
}
} // namespace
