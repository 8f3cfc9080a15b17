// Named objects: the abstract class 130 and its place in the class table, the name kept as a
// shared text (an equal name is not assigned again), and the serialized "m_Name" field that
// subclasses transfer first: streamed in both byte orders, tolerant reading and the type tree.

#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// An asset of the tests (class ID 17 is free in the engine table): a name and one field.
class TestNamedAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(TestNamedAsset, "TestNamedAsset", NamedObject, 17, false, false)
public:
    TestNamedAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The base class goes first, which puts "m_Name" ahead of "m_Value" in the stream and in
        // the type tree. The tests below depend on this order.
        Super::Transfer(transfer);
        transfer.Transfer(value, "m_Value");
    }
    // Gives the tests the text object itself, since GetName returns just the characters and not
    // the label they are held under.
    const ConstantString& NameText() const { return m_Name; }
    int32_t value = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TestNamedAsset)

namespace
{
// The class table outlives a single test, so the class is registered only if the lookup finds
// nothing. InitializeAllClasses must follow the registration before the object is produced.
TestNamedAsset* NewAsset()
{
    objtest::EnsureClassTable();
    Object::RTTI* record = Object::ClassIDToRTTI(TestNamedAsset::GetClassIDStatic());
    if (record == nullptr)
    {
        TestNamedAsset::RegisterClass();
        Object::InitializeAllClasses();
    }
    return static_cast<TestNamedAsset*>(
        Object::Produce(TestNamedAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Owns one asset for the length of a scope, so it is destroyed even when an ASSERT leaves the test
// early. It must not be copied: both copies would destroy the same object.
struct AssetHolder
{
    TestNamedAsset* asset = NewAsset();
    ~AssetHolder() { Object::DestroySingleObject(asset); }
    TestNamedAsset* operator->() const { return asset; }
};

template <bool kSwap> std::vector<uint8_t> WriteAsset(TestNamedAsset& asset)
{
    // The stream is written to an engine array and then copied, which gives the tests a plain
    // vector to compare and slice. A failed write is reported by EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed<kSwap>(asset, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template <bool kSwap> void ReadAsset(TestNamedAsset& asset, const std::vector<uint8_t>& bytes)
{
    // The read has to end exactly at the last byte, so a field that is skipped or read too far is
    // noticed even when the values look right.
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed<kSwap>(asset, bytes).end);
}

// Stored data that lacks the name: only "m_Value".
struct ValueOnly
{
    int32_t value = 0;
    // Uses the type name of the real asset, so the stored tree differs from the asset's own by the
    // missing name field and not by its root type.
    static const char* GetTypeString() { return "TestNamedAsset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
    }
};
} // namespace

TEST(NamedObjectTest, IsTheAbstractClass130BelowEditorExtension)
{
    objtest::EnsureClassTable();
    NamedObject::RegisterClass();
    const Object::RTTI* record = Object::ClassIDToRTTI(130);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(Object::ClassIDToString(130), "NamedObject");
    EXPECT_EQ(Object::StringToClassID("NamedObject"), 130);
    EXPECT_TRUE(Object::IsDerivedFromClassID(130, EditorExtension::GetClassIDStatic()));
    EXPECT_STREQ(NamedObject::GetPPtrTypeString(), "PPtr<NamedObject>");
    EXPECT_TRUE(NamedObject::IsAbstract());
    // An abstract class is in the table with its name and its base but cannot be instantiated, so
    // both ways of producing it give null.
    EXPECT_EQ(Object::Produce(130, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << "nothing to produce";
    EXPECT_EQ(NamedObject::PRODUCE(kMemBaseObject, kCreateObjectDefault), nullptr);

    AssetHolder asset;
    ASSERT_NE(asset.asset, nullptr);
    EXPECT_TRUE(asset->IsDerivedFrom(130));
}

TEST(NamedObjectTest, TheNameIsEmptyAtFirstAndAnEqualNameIsNotAssignedAgain)
{
    AssetHolder asset;
    EXPECT_STREQ(asset->GetName(), "");

    // A built-in name points into the common texts and stays shared.
    const char* common = FindCommonString("Texture2D");
    ASSERT_NE(common, nullptr);
    asset->SetName("Texture2D");
    // Pointers are compared on purpose: equal characters at another address would mean that the
    // name had been copied to the heap.
    EXPECT_EQ(asset->GetName(), common);
    // The copy has the same bytes at another address, so a comparison of pointers would see a new
    // name here.
    std::string copy = "Texture2D";
    asset->SetName(copy.c_str());
    EXPECT_EQ(asset->GetName(), common) << "an equal name changes nothing";

    // Another name is a heap text under the object's own label.
    asset->SetName("Rock Texture");
    EXPECT_STREQ(asset->GetName(), "Rock Texture");
    EXPECT_EQ(asset->NameText().GetLabel().GetIdentifier(), asset->GetMemoryLabel().GetIdentifier());
    // Holds the address of the current text. Had the equal name been assigned again, the text
    // could have moved.
    const char* heapText = asset->GetName();
    copy = "Rock Texture";
    asset->SetName(copy.c_str());
    EXPECT_EQ(asset->GetName(), heapText) << "compared by bytes, not by pointer";
    // Begins with the old name and just adds to it, so comparing no further than the old length
    // would take the two for equal.
    asset->SetName("Rock Texture 2");
    EXPECT_STREQ(asset->GetName(), "Rock Texture 2");

    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "") << "a null name is the empty name";
}

TEST(NamedObjectTest, TheNameIsTheFirstFieldALengthPrefixedTextAlignedToFour)
{
    for (bool swapped : {false, true})
    {
        AssetHolder source;
        source->SetName("Stone");
        // Four different bytes, so that a value read in the wrong byte order cannot come out right
        // by chance.
        source->value = 0x01020304;
        // The byte order is a template argument and has to be known at compile time, hence a
        // branch for each of the two cases.
        const std::vector<uint8_t> bytes =
            swapped ? WriteAsset<true>(*source.asset) : WriteAsset<false>(*source.asset);
        // Count, five bytes, three zero bytes of alignment, then the value.
        ASSERT_EQ(bytes.size(), 4u + 5u + 3u + 4u) << swapped;
        // The count 5 is a 32-bit number and follows the byte order: 5, 0, 0, 0 unswapped and 0,
        // 0, 0, 5 swapped. The characters are single bytes and are the same in both.
        const std::vector<uint8_t> count =
            swapped ? std::vector<uint8_t>{0, 0, 0, 5} : std::vector<uint8_t>{5, 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), count);
        EXPECT_EQ(std::memcmp(bytes.data() + 4, "Stone", 5), 0);
        // The text ends at byte 9, and the next multiple of 4 is 12, which leaves bytes 9 to 11 as
        // padding.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.begin() + 12),
                  (std::vector<uint8_t>{0, 0, 0}));

        AssetHolder target;
        // A name that differs from the stored one, so the read has to replace it.
        target->SetName("Old");
        if (swapped)
            ReadAsset<true>(*target.asset, bytes);
        else
            ReadAsset<false>(*target.asset, bytes);
        EXPECT_STREQ(target->GetName(), "Stone");
        EXPECT_EQ(target->value, 0x01020304);
        // SetName holds a heap text under the object's own label, as the test before shows, but
        // reading puts it under the string label.
        EXPECT_EQ(target->NameText().GetLabel().GetIdentifier(), MemLabelId(kMemString).GetIdentifier())
            << "a read name is held under the string label";
    }
}

TEST(NamedObjectTest, TheTypeTreeDeclaresTheNameAsAHiddenStringAndTheTolerantReaderMayLackIt)
{
    AssetHolder asset;
    TypeTree tree;
    // This transfer records the fields in the tree instead of moving data, so the asset's values
    // play no part in it.
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    asset->VirtualRedirectTransfer(proxy);
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TestNamedAsset");
    const TypeTreeIterator name = root.Children();
    ASSERT_FALSE(name.IsNull());
    EXPECT_STREQ(name.Name(), "m_Name");
    EXPECT_STREQ(name.Type(), "string");
    EXPECT_NE(name.GetNode().m_MetaFlag & kHideInEditorMask, 0u);
    // The alignment flag sits on the first child of the string node, not on the string node
    // itself.
    ASSERT_FALSE(name.Children().IsNull());
    EXPECT_NE(name.Children().GetNode().m_MetaFlag & kTypeTreeAlignAfterMetaFlag, 0u)
        << "aligned to 4 after the text";
    ASSERT_FALSE(name.Next().IsNull());
    EXPECT_STREQ(name.Next().Name(), "m_Value");

    // Read with its own tree, the record gives the name back.
    asset->SetName("Pebble");
    asset->value = 9;
    const std::vector<uint8_t> bytes = WriteAsset<false>(*asset.asset);
    {
        AssetHolder target;
        streamtest::ReadSafeBinary(*target.asset, tree.Root(), bytes);
        EXPECT_STREQ(target->GetName(), "Pebble");
        EXPECT_EQ(target->value, 9);
    }

    // Data without "m_Name" leaves the name as it was.
    ValueOnly stored;
    stored.value = 12;
    TypeTree storedTree;
    {
        // Describes the stored record through its own struct, so that the reader gets a tree that
        // truly lacks the name.
        ProxyTransfer storedProxy(storedTree, 0, nullptr, 0);
        storedProxy.Transfer(stored, "Base");
    }
    dynamic_array<uint8_t> storedBytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(stored, storedBytes));
    AssetHolder target;
    target->SetName("Kept");
    streamtest::ReadSafeBinary(*target.asset, storedTree.Root(), storedBytes);
    EXPECT_STREQ(target->GetName(), "Kept");
    // The value is found although it is the first field in the stored data and the second in the
    // asset: fields are matched by name and not by position.
    EXPECT_EQ(target->value, 12);
}
