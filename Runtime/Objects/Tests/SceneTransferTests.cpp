// Serialized forms of game objects, components, transforms and behaviours: bytes written by
// the streamed back ends (native and byte-swapped), what the readers restore (references
// resolved to the live objects), the tolerant reader's handling of old game-object data,
// the type trees, the clone flag, and the behaviour class hooks.

#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
enum
{
    // SetUp registers the class under this ID and GetClassIDVirtualInternal reports it. The two
    // must stay the same number, or an instance would be looked up as a different class than the
    // one registered.
    kSceneTestBehaviourClassID = 308 // free in the engine table
};

// Lists of strings compare in one EXPECT_EQ, so a wrong type tree fails with both complete lists
// printed rather than with a single differing field.
typedef std::vector<std::string> Names;

// A behaviour that uses the update manager while it is enabled and active.
class SceneTestBehaviour : public Behaviour
{
public:
    // The list node is given a pointer back to its behaviour, and it is a member of the object. It
    // must therefore be out of the manager's list before the behaviour is destroyed. Construction
    // itself registers nothing.
    SceneTestBehaviour() : Behaviour(kMemBaseObject, kCreateObjectDefault), m_Node(this) {}
    ClassIDType GetClassIDVirtualInternal() const override { return kSceneTestBehaviourClassID; }
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, 0); }
    // Takes out the same node that AddToManager put in, so the pair needs no search key or other
    // bookkeeping.
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
    void Update() override { ++updates; }
    // Lets a test tell one update from several: a behaviour that sat in two updated managers would
    // show 2 here instead of 1.
    int updates = 0;

private:
    BehaviourListNode m_Node;
};

// Builds the behaviour by hand instead of through Object::Produce, so the steps that give an
// object its instance ID and cached class ID have to be done here too.
SceneTestBehaviour* NewSceneTestBehaviour()
{
    void* memory = malloc_internal(sizeof(SceneTestBehaviour), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    auto* behaviour = new (memory) SceneTestBehaviour();
    // Both calls come after the constructor has finished. A virtual such as
    // GetClassIDVirtualInternal reaches this class's override once the object is complete, not
    // while a base constructor is still running.
    Object::AllocateAndAssignInstanceID(behaviour);
    Object::CalculateCachedClassID(behaviour);
    return behaviour;
}

Component* NewPlainComponent()
{
    // The unchecked cast holds because the class ID asked for is that of Component itself.
    return static_cast<Component*>(
        Object::Produce(Component::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The transform belongs to no tree, so DestroyTree will not reach it. A test that calls this has
// to cut the links that a read has set and destroy the transform itself.
Transform* NewLooseTransform()
{
    return NewTransformOf<Transform>(nullptr);
}

// Copies with memcpy because the buffer offsets need not suit the alignment of T, for example a
// 64-bit value at offset 12. Nothing checks the range: callers assert the size of the buffer
// before they read from it.
template <typename T> T ReadAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Patches a serialized field in place. T decides how many bytes are replaced, which is why callers
// spell it out; the range is as unchecked as in ReadAt.
template <typename T> void WriteAt(dynamic_array<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// "name:type:byte size:meta flags" of each child of a node; the alignment markers the
// type-tree builder adds (0x4000, 0x8000) are left out.
Names Describe(TypeTreeIterator node)
{
    // Goes one level deep and keeps the order of the children, so a comparison also fixes the
    // field order. Deeper levels are examined by passing the result of Child.
    Names fields;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        char flags[16];
        // The mask clears the two marker bits before printing: a node with 0x14041 is shown as
        // 0x10041. The longest text, "0xffffffff", takes 11 characters with its terminator, so 16
        // are enough.
        std::snprintf(flags, sizeof(flags), "0x%x",
                      child.GetNode().m_MetaFlag &
                          ~static_cast<uint32_t>(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));
        // Gives entries such as "m_Tag:UInt16:2:0x0". Fields of variable length, such as strings
        // and vectors, show a byte size of -1.
        fields.push_back(std::string(child.Name()) + ":" + child.Type() + ":" +
                         std::to_string(child.GetNode().m_ByteSize) + ":" + flags);
    }
    return fields;
}

// Finds a direct child by exact name, taking the first in sibling order. When no name matches, the
// result is a null iterator, which callers can recognise with IsNull.
TypeTreeIterator Child(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// The two fields of an object reference; nested nodes carry their field's meta flags.
Names PPtrFields(const char* flags)
{
    // The 4 and 8 bytes of these two fields add up to the 12 that the tests expect for a PPtr
    // node.
    return {std::string("m_FileID:int:4:") + flags, std::string("m_PathID:SInt64:8:") + flags};
}

class SceneTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGameObjectClasses();
        // SetUp runs before each test of the fixture, but the class table lasts for the whole
        // process. The static flag keeps the registration to one time.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            // Needs the engine classes that EnsureGameObjectClasses sets up, since Behaviour is
            // named as the base. InitializeAllClasses follows so that it takes the new entry into
            // account.
            Object::RegisterClass(kSceneTestBehaviourClassID, Behaviour::GetClassIDStatic(),
                                  "SceneTestBehaviour", static_cast<int32_t>(sizeof(SceneTestBehaviour)),
                                  nullptr, false, false);
            Object::InitializeAllClasses();
        }
        // Messages from earlier tests would otherwise make a check for an empty log fail in a test
        // that logged nothing.
        objtest::LoggedMessages().clear();
    }
};
} // namespace

// Pins the native byte layout field by field, then reads the same bytes back twice: once intact,
// and once with one reference pointing at nothing.
TEST_F(SceneTransferTest, GameObjectBytesAndRoundTrip)
{
    GameObject* go = NewSceneObject("hero");
    TestComponent* extra = NewComponent(kTestComponentA, "extra");
    go->AddComponentInternal(extra);
    // Layer, tag and active flag get different values that are not zero, so that a field left out
    // or written in the wrong place shows up in the byte checks.
    go->SetLayer(5);
    go->SetTag(3);
    go->SetActiveBitInternal(true);
    Transform* transform = go->QueryComponentTransform();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *go, 0);
    // Count, two (class ID, reference) pairs of 4 + 12 bytes, layer, "hero" with its length,
    // tag, active flag.
    ASSERT_EQ(51u, bytes.size());
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 0));
    EXPECT_EQ(4, ReadAt<int32_t>(bytes, 4));
    // A reference takes 12 bytes: the instance ID in the first 4, here at offset 8, and a 64-bit
    // part that is zero for these live objects, at offset 12.
    EXPECT_EQ(transform->GetInstanceID(), ReadAt<int32_t>(bytes, 8));
    EXPECT_EQ(0, ReadAt<int64_t>(bytes, 12));
    // The second pair starts at 4 + 16 = 20. The transform comes first because NewSceneObject
    // attached it before the extra component was added.
    EXPECT_EQ(kTestComponentA, ReadAt<int32_t>(bytes, 20));
    EXPECT_EQ(extra->GetInstanceID(), ReadAt<int32_t>(bytes, 24));
    // The two pairs end at 4 + 2 * 16 = 36. From there the layer takes 36 to 39, the name length
    // 40 to 43, the four characters 44 to 47, the tag 48 and 49, and the active flag 50.
    EXPECT_EQ(5u, ReadAt<uint32_t>(bytes, 36));
    EXPECT_EQ(4, ReadAt<int32_t>(bytes, 40));
    EXPECT_EQ(0, std::memcmp("hero", bytes.data() + 44, 4));
    EXPECT_EQ(3, ReadAt<uint16_t>(bytes, 48));
    EXPECT_EQ(1, bytes[50]);

    // A fresh game object reads the fields back; the references resolve to the live
    // components, and one that names no object reads as null.
    GameObject* copy = NewGameObject("other");
    ReadObjectFromBytes(*copy, bytes, 0);
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(transform, copy->GetComponentPtrAtIndex(0));
    EXPECT_EQ(4, copy->GetComponentClassIDAtIndex(0));
    EXPECT_EQ(extra, copy->GetComponentPtrAtIndex(1));
    EXPECT_EQ(kTestComponentA, copy->GetComponentClassIDAtIndex(1));
    EXPECT_EQ(5u, copy->GetLayer());
    EXPECT_STREQ("hero", copy->GetName());
    EXPECT_EQ(3u, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());

    // Offset 24 is the instance ID of the second pair (4 for the count, 16 for the first pair, 4
    // for the class ID). The class ID before it stays intact, so the entry still counts and just
    // its pointer is null.
    WriteAt<int32_t>(bytes, 24, -987654);
    ReadObjectFromBytes(*copy, bytes, 0);
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(transform, copy->GetComponentPtrAtIndex(0));
    EXPECT_EQ(nullptr, copy->GetComponentPtrAtIndex(1));
    // A reference that cannot be resolved is accepted silently; the reader logs nothing for it.
    EXPECT_TRUE(objtest::LoggedMessages().empty());

    // The copy now lists the transform of go, which DestroyTree takes care of below. Emptying the
    // list first keeps the destruction of the copy away from a component it does not own.
    copy->GetComponentContainerInternal().clear();
    Object::DestroySingleObject(copy);
    DestroyTree(go);
}

// Checks the tree built for a game object down to the fields of a component reference, and that
// ProxyTransfer gives the same result when it is driven directly.
TEST_F(SceneTransferTest, GameObjectTypeTree)
{
    GameObject* go = NewSceneObject("tree");
    TypeTree tree;
    BuildTypeTreeForObject(*go, tree, 0);
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("GameObject", root.Type());
    EXPECT_EQ(4, root.GetNode().m_Version);
    // The version and this list belong together: a change to the serialized fields of a game
    // object has to be reflected here and in the byte offsets of the round-trip test.
    EXPECT_EQ((Names{"m_Component:vector:-1:0x10041", "m_Layer:unsigned int:4:0x0", "m_Name:string:-1:0x0",
                     "m_Tag:UInt16:2:0x0", "m_IsActive:bool:1:0x0"}),
              Describe(root));

    // A vector node holds one "Array" node, which in turn describes the count and a single sample
    // element. The element is a pair of 4 + 12 = 16 bytes, matching the stride in the written
    // data.
    TypeTreeIterator array = Child(Child(root, "m_Component"), "Array");
    EXPECT_EQ((Names{"size:int:4:0x10041", "data:pair:16:0x10041"}), Describe(array));
    TypeTreeIterator pair = Child(array, "data");
    EXPECT_EQ((Names{"first:int:4:0x10041", "second:PPtr<Component>:12:0x10041"}), Describe(pair));
    EXPECT_EQ(PPtrFields("0x10041"), Describe(Child(pair, "second")));

    // The type-tree builder opens the root itself when its caller did not.
    TypeTree own;
    ProxyTransfer proxy(own, 0, nullptr, 0);
    go->VirtualRedirectTransfer(proxy);
    EXPECT_STREQ("Base", own.Root().Name());
    EXPECT_STREQ("GameObject", own.Root().Type());
    EXPECT_EQ(Describe(tree.Root()), Describe(own.Root()));
    // A null current node shows that the root opened on demand was also closed again when the
    // transfer ended.
    EXPECT_TRUE(proxy.GetCurrentNode().IsNull());
    DestroyTree(go);
}

// The base component serializes nothing but its link to the game object, so this test isolates the
// handling of that one reference.
TEST_F(SceneTransferTest, ComponentLinkRoundTripAndTypeTree)
{
    GameObject* go = NewGameObject("owner");
    Component* component = NewPlainComponent();
    go->AddComponentInternal(component);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *component, 0);
    // One reference: 4 bytes of instance ID and 8 bytes of zero.
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ(go->GetInstanceID(), ReadAt<int32_t>(bytes, 0));
    EXPECT_EQ(0, ReadAt<int64_t>(bytes, 4));

    // Plain and threaded reads both resolve the reference to the live game object.
    Component* loose = NewPlainComponent();
    for (uint32_t flags : {0u, static_cast<uint32_t>(kThreadedSerialization)})
    {
        // Clears the result of the previous pass, so that the second mode cannot succeed merely
        // because the first one had already set the link.
        loose->SetGameObjectInternal(nullptr);
        ReadObjectFromBytes(*loose, bytes, flags);
        EXPECT_EQ(go, loose->GetGameObjectPtr()) << flags;
    }
    // A reference to nothing reads as no game object.
    WriteAt<int32_t>(bytes, 0, 0);
    ReadObjectFromBytes(*loose, bytes, 0);
    EXPECT_EQ(nullptr, loose->GetGameObjectPtr());

    TypeTree tree;
    BuildTypeTreeForObject(*component, tree, 0);
    EXPECT_STREQ("Component", tree.Root().Type());
    EXPECT_EQ((Names{"m_GameObject:PPtr<GameObject>:12:0x10041"}), Describe(tree.Root()));
    EXPECT_EQ(PPtrFields("0x10041"), Describe(Child(tree.Root(), "m_GameObject")));

    // The last read left this component without a game object, and go never listed it, so it is
    // destroyed separately from the tree.
    Object::DestroySingleObject(loose);
    DestroyWithComponents(go);
}

// With the flag set, component lists, hierarchy and game-object links are neither written, nor
// described in the type tree, nor touched by a read.
TEST_F(SceneTransferTest, CloneFlagLeavesTheLinksAlone)
{
    GameObject* go = NewSceneObject("clone");
    GameObject* parent = NewSceneObject("parent");
    Transform* transform = go->QueryComponentTransform();
    transform->SetParent(parent->QueryComponentTransform(), Transform::kKeepLocalValues);
    const uint32_t kClone = kPerformUnloadDependencyTracking;

    struct Case
    {
        Object* object;
        size_t bytes;
        Names fields;
    };
    // For the game object: layer 4, then the name with 4 bytes of length and 5 characters, 9
    // padded to 12, then tag 2 and active flag 1, which makes 19. For the transform: rotation 16,
    // position 12 and scale 12, which makes 40.
    const Case cases[] = {
        {go, 4u + 12u + 2u + 1u, {"m_Layer", "m_Name", "m_Tag", "m_IsActive"}},
        {transform, 40u, {"m_LocalRotation", "m_LocalPosition", "m_LocalScale"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *c.object, kClone);
        EXPECT_EQ(c.bytes, bytes.size()) << c.object->GetClassName();
        TypeTree tree;
        BuildTypeTreeForObject(*c.object, tree, kClone);
        Names names;
        // Field names are enough here, because the type tree tests already fix types, sizes and
        // flags; what matters is which fields are absent.
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            names.push_back(child.Name());
        EXPECT_EQ(c.fields, names) << c.object->GetClassName();
    }

    // Reading a clone's data into another object keeps that object's own links.
    GameObject* other = NewSceneObject("other");
    Transform* otherTransform = other->QueryComponentTransform();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *go, kClone);
    // Reader and writer must be given the same flag. The data has no component list, so a read
    // without the flag would take the layer for the component count.
    ReadObjectFromBytes(*other, bytes, kClone);
    ASSERT_EQ(1, other->GetComponentCount());
    EXPECT_EQ(otherTransform, other->GetComponentPtrAtIndex(0));
    EXPECT_STREQ("clone", other->GetName());
    WriteObjectToBytes(bytes, *transform, kClone);
    ReadObjectFromBytes(*otherTransform, bytes, kClone);
    // The source transform has a parent, and other has none. A null parent after the read
    // therefore shows that no link came across, and the next check that the existing game-object
    // link survived.
    EXPECT_EQ(nullptr, otherTransform->GetParent());
    EXPECT_EQ(other, otherTransform->GetGameObjectPtr());

    DestroyTree(other);
    // Takes go with it, since go was made a child of this object above.
    DestroyTree(parent);
}

// Covers both directions of the hierarchy: a child that names its father, and a parent that lists
// its children. Loose transforms do the reading, so the original tree stays as it was.
TEST_F(SceneTransferTest, TransformRoundTripResolvesTheHierarchy)
{
    GameObject* parent = NewSceneObject("parent");
    GameObject* first = NewSceneObject("first", parent);
    GameObject* second = NewSceneObject("second", parent);
    Transform* parentTransform = parent->QueryComponentTransform();
    Transform* child = first->QueryComponentTransform();
    child->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // A unit quaternion, as 0.6 squared plus 0.8 squared is 1. Its y and w differ, so a change in
    // component order would be noticed.
    child->SetLocalRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    // Three different magnitudes and a single negative sign, chosen to give a scale that is both
    // non-uniform and of odd negative sign.
    child->SetLocalScale(Vector3f(2.0f, 3.0f, -1.0f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *child, 0);
    // Game object, rotation, position, scale, an empty child list, the father.
    ASSERT_EQ(12u + 16u + 12u + 12u + 4u + 12u, bytes.size());
    EXPECT_EQ(first->GetInstanceID(), ReadAt<int32_t>(bytes, 0));
    // The rotation starts at 12, after the game object, so y is at 16 and w at 24. Position starts
    // at 28 and scale at 40, with its z at 48. The child count follows at 52 and the father at 56.
    EXPECT_EQ(0.6f, ReadAt<float>(bytes, 16));
    EXPECT_EQ(0.8f, ReadAt<float>(bytes, 24));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 28));
    EXPECT_EQ(-1.0f, ReadAt<float>(bytes, 48));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 52));
    EXPECT_EQ(parentTransform->GetInstanceID(), ReadAt<int32_t>(bytes, 56));

    Transform* loaded = NewLooseTransform();
    // The starting type is asserted so that the check after the read proves a change and not a
    // value that was there from the beginning.
    ASSERT_EQ(kNoScaleType, loaded->GetInternalTransformType());
    ReadObjectFromBytes(*loaded, bytes, 0);
    EXPECT_EQ(first, loaded->GetGameObjectPtr());
    // This link runs one way: the loaded transform names the parent, but the parent's own child
    // list does not contain it. The cleanup at the end relies on that.
    EXPECT_EQ(parentTransform, loaded->GetParent());
    EXPECT_EQ(0, loaded->GetChildrenCount());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), loaded->GetLocalPosition());
    EXPECT_EQ(0.6f, loaded->GetLocalRotation().y);
    EXPECT_EQ(0.8f, loaded->GetLocalRotation().w);
    EXPECT_EQ(Vector3f(2.0f, 3.0f, -1.0f), loaded->GetLocalScale());
    // The read recomputed the internal type of the scale.
    EXPECT_EQ(kNonUniformScaleType | kOddNegativeScaleType, loaded->GetInternalTransformType());

    // The parent's children come back in sibling order; a child reference to an object that
    // is gone reads as a null entry, which the consistency repair removes.
    WriteObjectToBytes(bytes, *parentTransform, 0);
    ASSERT_EQ(12u + 40u + 4u + 2u * 12u + 12u, bytes.size());
    // The count sits at 12 + 40 = 52, the two child references at 56 and 68, and the father at 80,
    // giving 92 bytes in total.
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, 52));
    Transform* loadedParent = NewLooseTransform();
    ReadObjectFromBytes(*loadedParent, bytes, 0);
    ASSERT_EQ(2, loadedParent->GetChildrenCount());
    EXPECT_EQ(child, &loadedParent->GetChild(0));
    EXPECT_EQ(second->QueryComponentTransform(), &loadedParent->GetChild(1));
    EXPECT_EQ(nullptr, loadedParent->GetParent());

    // Offset 56 holds the instance ID of the first child. The second reference is left intact to
    // show that a null entry does not shift its neighbours.
    WriteAt<int32_t>(bytes, 56, -987654);
    ReadObjectFromBytes(*loadedParent, bytes, 0);
    ASSERT_EQ(2, loadedParent->GetChildrenCount());
    // Looks into the raw list because GetChild returns a reference, which must not be formed from
    // a null entry.
    EXPECT_EQ(nullptr, loadedParent->GetChildrenInternal()[0]);
    EXPECT_EQ(second->QueryComponentTransform(), &loadedParent->GetChild(1));

    // Both loaded transforms point into the living tree. The child list, the parent pointer and
    // the game-object links are cut by hand before destruction, so that nothing in the tree is
    // reached through them.
    loadedParent->GetChildrenInternal().clear();
    loaded->GetParentPtrInternal() = nullptr;
    loaded->SetGameObjectInternal(nullptr);
    loadedParent->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(loaded);
    Object::DestroySingleObject(loadedParent);
    DestroyTree(parent);
}

// The type-tree counterpart of the byte checks above; its sizes, 12, 16, 12 and 12, are the same
// steps by which the offsets there advance.
TEST_F(SceneTransferTest, TransformTypeTree)
{
    GameObject* go = NewSceneObject("tree");
    TypeTree tree;
    BuildTypeTreeForObject(*go->QueryComponentTransform(), tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Transform", root.Type());
    // The father and the children are both transform references, yet their flags differ: 0x10001
    // against 0x10041. The remapping test below expects the same two values.
    EXPECT_EQ((Names{"m_GameObject:PPtr<GameObject>:12:0x10041", "m_LocalRotation:Quaternionf:16:0x800",
                     "m_LocalPosition:Vector3f:12:0x800", "m_LocalScale:Vector3f:12:0x800",
                     "m_Children:vector:-1:0x10041", "m_Father:PPtr<Transform>:12:0x10001"}),
              Describe(root));
    EXPECT_EQ((Names{"x:float:4:0x800", "y:float:4:0x800", "z:float:4:0x800", "w:float:4:0x800"}),
              Describe(Child(root, "m_LocalRotation")));
    EXPECT_EQ((Names{"x:float:4:0x800", "y:float:4:0x800", "z:float:4:0x800"}),
              Describe(Child(root, "m_LocalScale")));
    TypeTreeIterator array = Child(Child(root, "m_Children"), "Array");
    EXPECT_EQ((Names{"size:int:4:0x10041", "data:PPtr<Transform>:12:0x10041"}), Describe(array));
    EXPECT_EQ(PPtrFields("0x10041"), Describe(Child(array, "data")));
    EXPECT_EQ(PPtrFields("0x10001"), Describe(Child(root, "m_Father")));
    DestroyTree(go);
}

// Writes and reads with swapped byte order. The length is the same 68 bytes as in native order,
// since swapping rearranges bytes within a value and adds none.
TEST_F(SceneTransferTest, ByteSwappedBackEndsRoundTripATransform)
{
    GameObject* go = NewSceneObject("swapped");
    Transform* transform = go->QueryComponentTransform();
    transform->SetLocalPosition(Vector3f(4.0f, -5.0f, 6.5f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed<true>(*transform, bytes));
    ASSERT_EQ(68u, bytes.size());
    // The game object's instance ID, most significant byte first.
    const uint32_t id = static_cast<uint32_t>(go->GetInstanceID());
    // The ID goes through an unsigned type so that the shift is well defined for negative IDs too.
    // An ID of 0x01020304 would have to appear as 01 first and 04 last.
    EXPECT_EQ(static_cast<uint8_t>(id >> 24), bytes[0]);
    EXPECT_EQ(static_cast<uint8_t>(id), bytes[3]);

    Transform* loaded = NewLooseTransform();
    // The end position equals the buffer size only if the reader consumed exactly what the writer
    // produced.
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed<true>(*loaded, bytes).end);
    EXPECT_EQ(go, loaded->GetGameObjectPtr());
    EXPECT_EQ(Vector3f(4.0f, -5.0f, 6.5f), loaded->GetLocalPosition());
    // The identity rotation was never set explicitly. Its w is a useful probe all the same,
    // because the bytes of 1.0f, 3F 80 00 00, give a different number when reversed.
    EXPECT_EQ(1.0f, loaded->GetLocalRotation().w);

    loaded->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(loaded);
    DestroyTree(go);
}

// Uses one set of bytes for all rows and changes just the version in the type tree, so any
// difference between the results comes from the version and the persistent flag.
TEST_F(SceneTransferTest, TolerantReaderActivatesPersistentGameObjectsOfOldData)
{
    GameObject* source = NewGameObject("stored");
    source->SetLayer(7);
    // The stored flag is false, so an active target can come only from the reader's treatment of
    // old data and not from the bytes.
    source->SetActiveBitInternal(false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);

    struct Case
    {
        int storedVersion;
        bool persistent;
        bool expectedActive;
    };
    // Versions 2 and 3 activate a persistent object. The third row shows that an old version alone
    // is not enough, and the last that the current version, 4, keeps the stored false even for a
    // persistent object.
    const Case cases[] = {{3, true, true}, {2, true, true}, {3, false, false}, {4, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Node 0 is the root, whose version stands for the whole game object. The fields below it
        // stay as built and still describe the bytes correctly.
        tree.GetNodes()[0].m_Version = static_cast<int16_t>(c.storedVersion);
        GameObject* target = NewGameObject("target");
        // Has to be set before the transfer, since the outcome for old data depends on it while
        // the object is being read.
        target->SetIsPersistent(c.persistent);
        // Declared before the reader that works on it, so it is destroyed after the reader.
        MemoryCacheReader cacher(bytes);
        SafeBinaryRead reader;
        // The order matters: Init supplies the tree and the size, StartReading attaches the bytes,
        // the transfer pulls the fields, and End closes the cached reader.
        reader.Init(tree.Root(), 0, bytes.size(), 0).StartReading(cacher, 0, bytes.size());
        target->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        EXPECT_TRUE(reader.DidReadLastProperty());
        EXPECT_EQ(7u, target->GetLayer()) << c.storedVersion;
        EXPECT_STREQ("stored", target->GetName());
        EXPECT_EQ(c.expectedActive, target->IsSelfActive())
            << "version " << c.storedVersion << (c.persistent ? " persistent" : " not persistent");
        target->SetIsPersistent(false);
        Object::DestroySingleObject(target);
    }
    Object::DestroySingleObject(source);
}

// Reads with the tree as a guide instead of relying on the field order, then repeats the transfer
// with no tree at all.
TEST_F(SceneTransferTest, TolerantReaderReadsATransformByFieldName)
{
    GameObject* parent = NewSceneObject("parent");
    GameObject* go = NewSceneObject("child", parent);
    Transform* transform = go->QueryComponentTransform();
    transform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *transform, 0);
    TypeTree tree;
    BuildTypeTreeForObject(*transform, tree, 0);

    Transform* loaded = NewLooseTransform();
    EXPECT_FALSE(streamtest::ReadSafeBinary(*loaded, tree.Root(), bytes).outOfBounds);
    EXPECT_EQ(go, loaded->GetGameObjectPtr());
    EXPECT_EQ(parent->QueryComponentTransform(), loaded->GetParent());
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), loaded->GetLocalScale());
    // As in the plain read, the scale type is derived anew after loading: three equal factors of 2
    // make it uniform.
    EXPECT_EQ(kUniformScaleType, loaded->GetInternalTransformType());

    // Without stored data nothing is read and the object keeps its values.
    SafeBinaryRead nothing;
    // A null root and zero sizes describe an object with no stored form. No bytes are attached, so
    // the transfer has to cope without a source.
    nothing.Init(TypeTreeIterator(), 0, 0, 0);
    // Differs from the 2, 2, 2 loaded before, so the check below would notice stale data being
    // applied again.
    loaded->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    loaded->VirtualRedirectTransfer(nothing);
    EXPECT_FALSE(nothing.DidReadLastProperty());
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), loaded->GetLocalScale());

    loaded->GetParentPtrInternal() = nullptr;
    loaded->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(loaded);
    DestroyTree(parent);
}

// Follows the enabled flag through writing, reading and the type tree, using a behaviour on an
// inactive holder.
TEST_F(SceneTransferTest, BehaviourEnabledFlagFollowsTheComponentField)
{
    // Creates the behaviour managers that the behaviours in this test may turn to. CleanupClass at
    // the end is its counterpart and comes after both behaviours are gone.
    Behaviour::InitializeClass();
    GameObject* go = NewGameObject("holder");
    SceneTestBehaviour* behaviour = NewSceneTestBehaviour();
    go->AddComponentInternal(behaviour);
    behaviour->SetEnabled(false);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *behaviour, 0);
    // The game-object reference, one byte, alignment to 4.
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(go->GetInstanceID(), ReadAt<int32_t>(bytes, 0));
    EXPECT_EQ(0, bytes[12]);
    // The bitwise or of the three padding bytes is zero only when each of them is zero, so the
    // padding is known to be cleared and the output is repeatable.
    EXPECT_EQ(0, bytes[13] | bytes[14] | bytes[15]);

    // The stored flag is turned on while the receiving behaviour is turned off, so a read that
    // ignored the field would leave false and fail.
    bytes[12] = 1;
    SceneTestBehaviour* loaded = NewSceneTestBehaviour();
    loaded->SetEnabled(false);
    ReadObjectFromBytes(*loaded, bytes, 0);
    EXPECT_TRUE(loaded->GetEnabled());
    EXPECT_EQ(go, loaded->GetGameObjectPtr());
    // Reading sets the field only; registration follows at awakening.
    EXPECT_FALSE(loaded->IsAddedToManager());

    TypeTree tree;
    BuildTypeTreeForObject(*behaviour, tree, 0);
    EXPECT_STREQ("SceneTestBehaviour", tree.Root().Type());
    EXPECT_EQ((Names{"m_GameObject:PPtr<GameObject>:12:0x10041", "m_Enabled:UInt8:1:0x101"}),
              Describe(tree.Root()));

    // The loaded behaviour points at go without being in its component list, so its link is cut
    // and it is destroyed separately.
    loaded->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(loaded);
    DestroyWithComponents(go);
    Behaviour::CleanupClass();
}

TEST_F(SceneTransferTest, ClassInitialisationCreatesTheBehaviourManagers)
{
    // Class 8's hooks are installed at start-up: initialising the classes creates the four
    // managers, and each is a separate instance that calls its own behaviours.
    Behaviour::CleanupClass();
    // Runs after the managers have been cleaned up, so the four fetched below must come from this
    // call and not from an earlier test.
    Object::CallInitializeClass();
    BaseBehaviourManager* managers[] = {&GetBehaviourManager(), &GetFixedBehaviourManager(),
                                        &GetLateBehaviourManager(), &GetUpdateManager()};
    // Starting j at i + 1 compares each pair once, 6 comparisons for 4 managers.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(managers[i], managers[j]);

    GameObject* go = NewGameObject("holder");
    // The game object has to be active before AwakeFromLoad, because a behaviour registers itself
    // only when it is both enabled and active.
    go->SetActiveBitInternal(true);
    SceneTestBehaviour* behaviour = NewSceneTestBehaviour();
    go->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(behaviour->IsAddedToManager());
    // Two managers are run but the behaviour is in the first one alone. One update is the proof;
    // two would mean that both calls reached the same list.
    GetBehaviourManager().Update();
    GetUpdateManager().Update();
    EXPECT_EQ(1, behaviour->updates);

    // Disabled ahead of destruction, because the list node lies inside the behaviour and must not
    // remain linked in a manager once that memory is gone.
    behaviour->SetEnabled(false);
    DestroyWithComponents(go);
    Behaviour::CleanupClass();
}

namespace
{
// Stands in for the collection's marking state: records what it is asked to mark.
struct RecordingMarkState
{
    // Static with the state as a parameter, which is the form the marking code calls. IDs are kept
    // in call order and duplicates are not removed, so the test sees precisely what was requested.
    static void MarkInstanceID(int32_t instanceID, RecordingMarkState& state)
    {
        state.marked.push_back(instanceID);
    }
    std::vector<int32_t> marked;
};
} // namespace

// Marking runs in both directions: a game object marks its components, and a component marks its
// game object.
TEST_F(SceneTransferTest, DependencyMarkingLinksGameObjectsAndComponents)
{
    GameObject* go = NewSceneObject("marked");
    TestComponent* extra = NewComponent(kTestComponentB, "extra");
    go->AddComponentInternal(extra);
    Transform* transform = go->QueryComponentTransform();

    RecordingMarkState state;
    go->MarkGameObjectAndComponentDependencies(state);
    // The game object hands over its components in list order and does not mark itself.
    EXPECT_EQ((std::vector<int32_t>{transform->GetInstanceID(), extra->GetInstanceID()}), state.marked);

    state.marked.clear();
    extra->MarkGameObjectAndComponentDependencies(state);
    transform->MarkGameObjectAndComponentDependencies(state);
    // Both components name the same game object, so its ID appears twice: the calls do not filter
    // what was already marked.
    EXPECT_EQ((std::vector<int32_t>{go->GetInstanceID(), go->GetInstanceID()}), state.marked);

    // A component without a game object hands the state 0, which the state ignores.
    Component* loose = NewPlainComponent();
    state.marked.clear();
    loose->MarkGameObjectAndComponentDependencies(state);
    EXPECT_EQ((std::vector<int32_t>{0}), state.marked);

    Object::DestroySingleObject(loose);
    DestroyTree(go);
}

namespace
{
// Records each visited reference with its meta flags and answers from a table (the ID
// itself when the table has no entry).
class MappingFunctor : public GenerateIDFunctor
{
public:
    // The visit is recorded before the table is consulted, so seen holds the old ID even when it
    // is replaced. Each ID is looked up once and the answer is not looked up again, which lets a
    // table exchange two objects.
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(std::to_string(oldInstanceID) + "/" +
                       std::to_string(static_cast<uint32_t>(metaFlags)));
        for (const auto& entry : table)
            if (entry.first == oldInstanceID)
                return entry.second;
        return oldInstanceID;
    }
    std::vector<std::pair<int32_t, int32_t>> table;
    Names seen;
};

// Builds the text that MappingFunctor records. Flags are printed in decimal on both sides, so
// 0x10041 appears as 65601 and 0x10001 as 65537.
std::string Seen(const Object* object, uint32_t flags)
{
    return std::to_string(object->GetInstanceID()) + "/" + std::to_string(flags);
}
} // namespace

TEST_F(SceneTransferTest, RemappingPassVisitsAndReplacesTheReferences)
{
    GameObject* parent = NewSceneObject("parent");
    GameObject* go = NewSceneObject("go", parent);
    GameObject* first = NewSceneObject("first", go);
    GameObject* second = NewSceneObject("second", go);
    GameObject* elsewhere = NewSceneObject("elsewhere");
    Transform* transform = go->QueryComponentTransform();
    Transform* parentTransform = parent->QueryComponentTransform();
    Transform* firstTransform = first->QueryComponentTransform();
    Transform* secondTransform = second->QueryComponentTransform();
    Transform* elsewhereTransform = elsewhere->QueryComponentTransform();

    // A pass that only looks: every reference of the transform, under its field's flags.
    MappingFunctor look;
    // The table offers a different parent although this pass must not write. An unchanged parent
    // afterwards therefore means the answer was ignored, not that there was none.
    look.table = {{parentTransform->GetInstanceID(), elsewhereTransform->GetInstanceID()}};
    RemapPPtrTransfer visit(0, false);
    // The functor is passed by address and must stay alive for as long as the transfer is used;
    // visit is used again for the game object below.
    visit.SetGenerateIDFunctor(&look);
    transform->VirtualRedirectTransfer(visit);
    EXPECT_EQ((Names{Seen(go, 0x10041), Seen(firstTransform, 0x10041), Seen(secondTransform, 0x10041),
                     Seen(parentTransform, 0x10001)}),
              look.seen);
    EXPECT_EQ(parentTransform, transform->GetParent());

    // The game object's components, each under the list's flags.
    look.seen.clear();
    go->VirtualRedirectTransfer(visit);
    EXPECT_EQ((Names{Seen(transform, 0x10041)}), look.seen);

    // A clone's pass visits neither the hierarchy nor the game-object link.
    look.seen.clear();
    // The flag leaves out the fields with references, so the functor is never asked, neither for
    // the transform nor for the game object's component list.
    RemapPPtrTransfer clone(kPerformUnloadDependencyTracking, false);
    clone.SetGenerateIDFunctor(&look);
    transform->VirtualRedirectTransfer(clone);
    go->VirtualRedirectTransfer(clone);
    EXPECT_TRUE(look.seen.empty());

    // A pass that writes back replaces each pointer by the object of the answer.
    MappingFunctor swap;
    // Exchanges the two children in one pass. With first mapped to second and second to first, a
    // lookup that followed its own answers would not end up with the reversed order checked below.
    swap.table = {{parentTransform->GetInstanceID(), elsewhereTransform->GetInstanceID()},
                  {firstTransform->GetInstanceID(), secondTransform->GetInstanceID()},
                  {secondTransform->GetInstanceID(), firstTransform->GetInstanceID()}};
    RemapPPtrTransfer writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&swap);
    transform->VirtualRedirectTransfer(writeBack);
    EXPECT_EQ(elsewhereTransform, transform->GetParent());
    ASSERT_EQ(2, transform->GetChildrenCount());
    EXPECT_EQ(secondTransform, &transform->GetChild(0));
    EXPECT_EQ(firstTransform, &transform->GetChild(1));
    // The game object has no entry in the table, so the functor answers with the same ID and the
    // link is written back unchanged.
    EXPECT_EQ(go, transform->GetGameObjectPtr());

    // Undo, so the trees come apart cleanly.
    transform->GetParentPtrInternal() = parentTransform;
    // The pass changed just the fields of this one transform; the other objects still hold their
    // original links. Restoring these entries makes both sides of the hierarchy agree again before
    // DestroyTree walks it.
    transform->GetChildrenInternal()[0] = firstTransform;
    transform->GetChildrenInternal()[1] = secondTransform;
    DestroyTree(parent);
    DestroyTree(elsewhere);
}
