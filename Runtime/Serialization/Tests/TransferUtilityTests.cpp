/*
 * Checks the helpers that write an object to bytes, read it back, copy one object's state to
 * another and build its type tree. The test class sends every back end through a single Transfer,
 * so the bytes, the copy and the tree all follow the same field list. Made constructs and destroys
 * each object in storage of its own, and LogCapture collects the errors by which the helpers
 * report failure, since the tests get no return value from them.
 */
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using serialtest::LogCapture;

namespace
{
// A serializable test object: its transfer functions route every streamed back end and the
// type-tree builder to one Transfer. With m_ExtraField set its layout grows a field, so two
// instances can differ in their type trees.
template <int kID> class CopyThing : public EditorExtension
{
public:
    CopyThing() : EditorExtension(kMemBaseObject, kCreateObjectDefault) {}
    ClassIDType GetClassIDVirtualInternal() const override { return static_cast<ClassIDType>(kID); }
    bool GetNeedsPerObjectTypeTree() const override { return m_PerObjectTree; }
    // Only records the mode, so a test can tell whether an object was awakened, how often and in
    // which way.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { m_AwakeModes.push_back(mode); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Name, "m_Name");
        // The switch is read from the object itself and is never written to the stream. Source and
        // destination must therefore agree on it beforehand, or their layouts differ.
        if (m_ExtraField)
            transfer.Transfer(m_Extra, "m_Extra");
    }
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override { Transfer(transfer); }
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override { Transfer(transfer); }
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override { Transfer(transfer); }

    bool m_Enabled = false;
    int32_t m_Count = 0;
    std::string m_Name;
    bool m_ExtraField = false;
    float m_Extra = 0;
    bool m_PerObjectTree = false;
    std::vector<int> m_AwakeModes;
};

// Objects are made in zeroed storage so the constructor keeps no stray class-ID bits.
template <typename T> struct Made
{
    // Zeroed by its initializer before the constructor runs. The object pointer leads into this
    // same storage, so a Made must stay where it was built.
    alignas(T) unsigned char storage[sizeof(T)] = {};
    T* object;
    Made() { object = static_cast<T*>(Object::CalculateCachedClassID(new (storage) T())); }
    // Placement new has no matching delete here, so the destructor is called by hand; the memory
    // goes away with the Made.
    ~Made() { object->~T(); }
    T* operator->() { return object; }
    T& operator*() { return *object; }
};

// Two class IDs over identical fields, so a refused copy between them can only be due to the
// class.
typedef CopyThing<1900> ThingA;
typedef CopyThing<1901> ThingB;
} // namespace

TEST(TransferUtility, ObjectsWriteToBytesAndReadBack)
{
    Made<ThingA> source;
    source->m_Enabled = true;
    source->m_Count = 0x01020304;
    source->m_Name = "abc";
    dynamic_array<uint8_t> bytes;
    bytes.push_back(0xFF); // cleared first
    LogCapture log;
    WriteObjectToBytes(bytes, *source, 0);
    // The flag and its padding take 4 bytes, the count 4 with its low byte first, the length 4,
    // and "abc" with one zero another 4: 16 bytes in all.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    Made<ThingA> destination;
    ReadObjectFromBytes(*destination, bytes, 0);
    EXPECT_TRUE(destination->m_Enabled);
    EXPECT_EQ(destination->m_Count, 0x01020304);
    EXPECT_EQ(destination->m_Name, "abc");
    EXPECT_TRUE(log.Messages().empty());

    // A reader that ends beyond the bytes reports it.
    dynamic_array<uint8_t> cut;
    // The flag itself can still be read; the Align then moves the position from 1 to 4 while the
    // data ends at 1. The name must stay empty.
    cut.assign(bytes.begin(), bytes.begin() + 1); // the Align after m_Enabled passes the end
    Made<ThingA> partial;
    ReadObjectFromBytes(*partial, cut, 0);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "Error while reading serialized data.");
    EXPECT_TRUE(partial->m_Name.empty());
}

TEST(TransferUtility, CopyObjectDataCopiesStateAndAwakes)
{
    Made<ThingA> source;
    source->m_Enabled = true;
    source->m_Count = 42;
    source->m_Name = "copied";
    Made<ThingA> destination;
    LogCapture log;
    CopyObjectData(*source, *destination);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(destination->m_Enabled);
    EXPECT_EQ(destination->m_Count, 42);
    EXPECT_EQ(destination->m_Name, "copied");
    // The one-element list requires exactly one awake call on the destination, in this mode.
    EXPECT_EQ(destination->m_AwakeModes, std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad});
}

TEST(TransferUtility, CopyObjectDataRefusesMismatchedObjects)
{
    Made<ThingA> source;
    source->m_Count = 42;
    {
        Made<ThingB> otherClass;
        otherClass->m_Count = 7;
        LogCapture log;
        CopyObjectData(*source, *otherClass);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Source and Destination Types do not match");
        // The refusal must come before anything is written: the 7 stays and the object is not
        // awakened.
        EXPECT_EQ(otherClass->m_Count, 7);
        EXPECT_TRUE(otherClass->m_AwakeModes.empty());
    }
    {
        // Same class, but per-object type trees that differ.
        source->m_PerObjectTree = true;
        Made<ThingA> otherLayout;
        // Adds m_Extra to the tree of this object alone. The flag for per-object trees is set only
        // on the source, and that is enough for the layouts to be compared.
        otherLayout->m_ExtraField = true;
        otherLayout->m_Count = 7;
        LogCapture log;
        CopyObjectData(*source, *otherLayout);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Source and Destination Types do not match");
        EXPECT_EQ(otherLayout->m_Count, 7);

        Made<ThingA> sameLayout;
        // The source still asks for the comparison, but the trees now match, so the copy goes
        // through. The same log is still capturing, and its count stays at the one earlier
        // message.
        CopyObjectData(*source, *sameLayout);
        EXPECT_EQ(sameLayout->m_Count, 42);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}

TEST(TransferUtility, TypeTreeOfAnObjectHasItsFieldsAndOffsets)
{
    // The offsets are bounded by the class's registered instance size.
    if (Object::ClassIDToRTTI(1900) == nullptr)
        Object::RegisterClass(1900, EditorExtension::GetClassIDStatic(), "CopyThingA", sizeof(ThingA),
                              nullptr, false, false);
    ASSERT_NE(Object::ClassIDToRTTI(1900), nullptr);
    Made<ThingA> thing;
    TypeTree tree;
    BuildTypeTreeForObject(*thing, tree, 0);
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    std::vector<std::string> names;
    // Walks the direct children only, so the nodes below m_Name do not appear in the list.
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Enabled", "m_Count", "m_Name"}));
    const char* base = reinterpret_cast<const char*>(thing.object);
    // Nodes are numbered from the root: root 0, m_Enabled 1, m_Count 2, as a bool has no children
    // of its own. The stored offset must equal the member's distance from the start of the object.
    EXPECT_EQ(tree.GetByteOffset(2), reinterpret_cast<const char*>(&thing->m_Count) - base);
}
