// Curve binding by name: the key hash and numbering, material attributes, transform fields
// through the type tree, and binding a key set below a root with its notify list.

#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
LegacyCurveKey Key(const char* path, int classID, const char* attribute)
{
    LegacyCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    return key;
}

// The shared class table of the tests registers Transform as a small plain record; the type
// tree records field offsets only inside the registered size, so the test gives the record
// the real size (and takes it back after).
class TransformSizeScope
{
public:
    // The scope must be alive before the first bind that needs the type tree: a tree generated
    // against the small registered size would lack the transform's field offsets.
    TransformSizeScope() : m_Record(Object::ClassIDToRTTI(Transform::GetClassIDStatic()))
    {
        // The registered size is saved before the next line overwrites it, as nothing else here
        // remembers it.
        m_Size = m_Record->size;
        m_Record->size = int32_t(sizeof(Transform));
    }
    // The record belongs to the shared class table, so the old size is put back even when a failed
    // ASSERT leaves the test early.
    ~TransformSizeScope() { m_Record->size = m_Size; }

private:
    Object::RTTI* m_Record;
    int32_t m_Size;
};

// Gives the property name part of a material kind: the low 24 bits of the name's index, moved to
// bits 4 to 27. An index of 5 gives 0x50; the kind's low four bits and the component's top four
// stay 0.
uint32_t NameBits(const char* name)
{
    ShaderLab::FastPropertyName id;
    id.Init(name);
    return (uint32_t(id.index) & 0xFFFFFFu) << 4;
}
} // namespace

TEST(LegacyCurveBinding, KeyHashAndIndicesInOrderOfFirstInsertion)
{
    EXPECT_EQ(CommonStringHash("Hips") ^ CommonStringHash("m_LocalPosition"),
              ComputeLegacyCurveKeyHash("Hips", "m_LocalPosition"));
    // The hash is the XOR of two text hashes, so equal texts give 0, the value kept for empty
    // slots; 2 is returned in its place.
    EXPECT_EQ(2u, ComputeLegacyCurveKeyHash("", "")) << "0 marks the empty slot";
    EXPECT_EQ(2u, ComputeLegacyCurveKeyHash("A", "A")) << "equal texts cancel out";

    LegacyCurveKeyTable table;
    EXPECT_EQ(0, AddLegacyCurveKey(table, Key("Hips", 4, "m_LocalPosition")));
    EXPECT_EQ(1, AddLegacyCurveKey(table, Key("Hips", 4, "m_LocalRotation")));
    // Adding a known key returns its first index, 0, and uses up no number, so the next new key
    // gets 2.
    EXPECT_EQ(0, AddLegacyCurveKey(table, Key("Hips", 4, "m_LocalPosition")));
    // The hash takes only path and attribute, so this key collides with key 0; the class ID has to
    // be compared as well to tell them apart.
    EXPECT_EQ(2, AddLegacyCurveKey(table, Key("Hips", 23, "m_LocalPosition"))) << "another class";
    EXPECT_EQ(3, table.GetKeyCount());
}

TEST(LegacyCurveBinding, MaterialAttributes)
{
    struct Case
    {
        const char* attribute;
        bool bound;
        uint32_t kind;      // bits 0 to 3
        uint32_t component; // bits 28 to 31
        // The slot comes back in the location pointer as a plain integer, 0 when the attribute has
        // no "[n]." prefix.
        uintptr_t slot;
        const char* property;
    };
    // Colour suffixes r or x, g, b, and a or w give components 0 to 3. A texture packs scale x, y
    // as 0, 1 and offset x, y as 2, 3, so "[1]._MainTex.offset.y" gives slot 1, kind 13, component
    // 3. "_Color.xyz" binds like ".x", while ".rg" is refused.
    const Case cases[] = {
        {"_Color.r", true, 12, 0, 0, "_Color"},
        {"_Color.rg", false, 0, 0, 0, nullptr},
        {"_Color.x", true, 12, 0, 0, "_Color"},
        {"_Color.xyz", true, 12, 0, 0, "_Color"},
        {"_Color.g", true, 12, 1, 0, "_Color"},
        {"_Color.b", true, 12, 2, 0, "_Color"},
        {"_Color.a", true, 12, 3, 0, "_Color"},
        {"_Color.w", true, 12, 3, 0, "_Color"},
        {"_Glossiness", true, 11, 0, 0, "_Glossiness"},
        {"[1]._MainTex.offset.y", true, 13, 3, 1, "_MainTex"},
        {"_MainTex.offset.x", true, 13, 2, 0, "_MainTex"},
        {"_MainTex.scale.x", true, 13, 0, 0, "_MainTex"},
        {"_MainTex.scale.y", true, 13, 1, 0, "_MainTex"},
        {"[2]_Color", false, 0, 0, 0, nullptr}, // a slot without a "."
        {"_Color.q", false, 0, 0, 0, nullptr},
        {"[4294967295]._Color.r", true, 12, 0, 4294967295u, "_Color"},
        {"[4294967296]._Color.r", false, 0, 0, 0, nullptr}, // past 32 bits
    };
    // Material attributes are parsed from the text alone, so with class ID 21 an unrelated object
    // and a null cache are enough.
    AnimationClip* anyObject = animtest::NewClip();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        // Both outputs start with values no case expects, which proves that a failed bind resets
        // them and a successful one writes them.
        void* location = reinterpret_cast<void*>(0x1);
        uint32_t kind = 0xFFFFFFFFu;
        EXPECT_EQ(c.bound, BindLegacyAttribute(nullptr, 21, *anyObject, c.attribute, location, kind));
        if (!c.bound)
        {
            EXPECT_EQ(nullptr, location);
            EXPECT_EQ(0u, kind);
            continue;
        }
        EXPECT_EQ(c.kind, kind & 0xFu);
        EXPECT_EQ(NameBits(c.property), kind & 0x0FFFFFF0u);
        EXPECT_EQ(c.component, kind >> 28);
        EXPECT_EQ(c.slot, reinterpret_cast<uintptr_t>(location));
    }
    animtest::DestroyClip(anyObject);
}

TEST(LegacyCurveBinding, TransformFieldsByNameOrThroughTheTypeTree)
{
    legacytest::EnsureLegacyAnimationClasses();
    gotest::TransformFactoryScope factory;
    Zelva::GameObject* go = gotest::NewSceneObject("Go");
    Transform& transform = *go->QueryComponentTransform();
    TransformSizeScope size;
    LegacyTypeTreeCache cache;
    struct Case
    {
        const char* attribute;
        uint32_t kind;
        const void* location;
    };
    // The expected locations are the addresses of the transform's own fields. Whole fields have
    // kinds 1 to 3 by name; a single component is a plain float, kind 5, found through the type
    // tree.
    const Case cases[] = {
        {"m_LocalPosition", 1, &transform.GetLocalPosition()},
        {"m_LocalRotation", 2, &transform.GetLocalRotation()},
        {"m_LocalScale", 3, &transform.GetLocalScale()},
        {"m_LocalPosition.x", 5, &transform.GetLocalPosition().x},
        {"m_LocalScale.z", 5, &transform.GetLocalScale().z},
        {"m_Nothing", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        void* location = nullptr;
        uint32_t kind = 0;
        EXPECT_EQ(c.kind != 0, BindLegacyAttribute(&cache, 4, transform, c.attribute, location, kind));
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.location, location);
    }
    EXPECT_EQ(1u, cache.GetCount()) << "the transform's tree is generated once";

    LegacyBoundCurve bound;
    ASSERT_TRUE(BindLegacyCurve(&cache, Key("", 4, "m_LocalPosition.y"), transform, bound));
    // The write goes straight through the bound location, so the getter sees the new y at once.
    EXPECT_TRUE(SetLegacyBoundFloat(bound, 3.5f));
    EXPECT_FLOAT_EQ(3.5f, transform.GetLocalPosition().y);
    EXPECT_EQ(transform.GetInstanceID(), bound.targetInstanceID);
    gotest::DestroyTree(go);
}

TEST(LegacyCurveBinding, ASetOfKeysBindsBelowTheRootAndNamesTheTransformsToNotify)
{
    legacytest::EnsureLegacyAnimationClasses();
    gotest::TransformFactoryScope factory;
    Zelva::GameObject* root = gotest::NewSceneObject("Root");
    Zelva::GameObject* arm = gotest::NewSceneObject("Arm", root);
    gotest::NewSceneObject("Hand", arm);
    Zelva::GameObject* leg = gotest::NewSceneObject("Leg", root);
    struct Case
    {
        const char* name;
        std::vector<LegacyCurveKey> keys;
        // Expected kinds, parallel to the keys; 0 stands for a key that stays unbound.
        std::vector<int> kinds;
        std::vector<Zelva::GameObject*> notified;
        int flags;
    };
    // Arm covers Hand below it, so only Arm is notified, while Leg is a branch of its own. A root
    // curve covers both branches even when its key comes last. The active flag of a GameObject
    // binds as kind 8 but is no transform channel, so it adds neither a notified transform nor a
    // flag.
    const Case cases[] = {
        {"children: the highest animated transform of each branch",
         {Key("Arm", 4, "m_LocalRotation"), Key("Arm/Hand", 4, "m_LocalPosition"),
          Key("Leg", 4, "m_LocalScale")},
         {2, 1, 3},
         {arm, leg},
         kLegacyChannelRotation | kLegacyChannelPosition | kLegacyChannelScale},
        {"a curve on the root: only the root",
         {Key("Arm/Hand", 4, "m_LocalPosition"), Key("", 4, "m_LocalRotation")},
         {1, 2},
         {root},
         kLegacyChannelRotation | kLegacyChannelPosition},
        {"a path that no longer exists stays unbound",
         {Key("Arm/Finger", 4, "m_LocalPosition"), Key("Leg", 1, "m_IsActive")},
         {0, 8},
         {},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LegacyCurveKeyTable table;
        for (const LegacyCurveKey& key : c.keys)
            AddLegacyCurveKey(table, key);
        dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
        std::vector<Transform*> notify;
        // Starts at -1 so that the last case shows the call itself writing 0.
        int flags = -1;
        // No type tree cache is passed: the attributes in these cases bind without one.
        BindLegacyCurveSet(nullptr, table, *root->QueryComponentTransform(), bound, notify, flags);
        // Unbound keys keep their place, so bound[i] belongs to the key numbered i; the sizes must
        // agree before the loop indexes both.
        ASSERT_EQ(c.kinds.size(), bound.size());
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(c.kinds[i], bound[i].GetKind()) << i;
        std::vector<Transform*> expected;
        for (Zelva::GameObject* go : c.notified)
            expected.push_back(go->QueryComponentTransform());
        // The comparison includes the order of the notify list, not just its members.
        EXPECT_EQ(expected, notify);
        EXPECT_EQ(c.flags, flags);
    }
    gotest::DestroyTree(root);
}

TEST(LegacyCurveBinding, MaterialWritesNeedASlotOfTheRenderer)
{
    legacytest::EnsureLegacyAnimationClasses();
    classtest::EnsureRegistered<MeshRenderer>();
    Zelva::GameObject* go = gotest::NewSceneObject("Go");
    auto* renderer = static_cast<MeshRenderer*>(
        Object::AllocateAndAssignInstanceID(MeshRenderer::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    go->AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    LegacyBoundCurve bound;
    // Binding succeeds although the renderer has only slot 0, because the slot is checked at the
    // write and not here.
    ASSERT_TRUE(BindLegacyCurve(nullptr, Key("", 21, "[1]._Color.r"), *go->QueryComponentTransform(), bound));
    EXPECT_EQ(renderer, bound.target) << "material curves bind to the renderer";
    EXPECT_FALSE(SetLegacyBoundFloat(bound, 1.0f)) << "slot 1 of one material writes nothing";
    EXPECT_EQ(1, renderer->GetMaterialCount()) << "no slot was added";
    bound.kind = kLegacyMaterialReference;
    EXPECT_FALSE(SetLegacyBoundFloat(bound, 1.0f)) << "reference kinds are not written as floats";
    gotest::DestroyTree(go);
}
