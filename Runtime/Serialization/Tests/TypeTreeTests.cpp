#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

using typetreetest::ByteWriter;
using typetreetest::LogRecorder;

namespace
{
const std::string kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// Adds a child with the given texts and byte size below parent; returns its index.
size_t AddNode(TypeTree& tree, size_t parent, const char* type, const char* name, int32_t byteSize,
               uint32_t metaFlags = 0)
{
    const size_t index = tree.AddChild(parent);
    TypeTreeNode& node = tree.GetNodes()[index];
    node.m_TypeStrOffset = tree.InternString(type);
    node.m_NameStrOffset = tree.InternString(name);
    node.m_ByteSize = byteSize;
    node.m_MetaFlag = metaFlags;
    return index;
}

void NameRoot(TypeTree& tree, const char* type, const char* name, int32_t byteSize = -1)
{
    TypeTreeNode& root = tree.GetNodes()[0];
    root.m_TypeStrOffset = tree.InternString(type);
    root.m_NameStrOffset = tree.InternString(name);
    root.m_ByteSize = byteSize;
}
} // namespace

TEST(TypeTree, NewTreeHasOneDefaultRootAndChildrenStartAsDefaults)
{
    TypeTree tree;
    ASSERT_EQ(tree.GetNodes().size(), 1u);
    const TypeTreeNode& root = tree.GetNodes()[0];
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_Level, 0);
    EXPECT_EQ(root.m_IsArray, 0);
    EXPECT_EQ(root.m_TypeStrOffset, 0u);
    EXPECT_EQ(root.m_NameStrOffset, 0u);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_MetaFlag, 0u);

    const size_t child = tree.AddChild(0);
    const size_t grandChild = tree.AddChild(child);
    EXPECT_EQ(tree.GetNodes()[child].m_Level, 1);
    EXPECT_EQ(tree.GetNodes()[grandChild].m_Level, 2);
    EXPECT_EQ(tree.GetNodes()[grandChild].m_ByteSize, -1);
    EXPECT_EQ(tree.GetNodes()[grandChild].m_Version, 1);
}

TEST(TypeTree, CommonNamesInternAtTheirBufferOffsetsAndOthersOnceLocally)
{
    struct Case
    {
        const char* text;
        uint32_t reference;
    };
    const Case common[] = {{"AABB", 0x80000000u},
                           {"int", 0x800000DEu},
                           {"Array", 0x80000031u},
                           {"m_Name", 0x80000000u | 427},
                           {"string", 0x80000000u | 840},
                           {"UInt8", 0x80000000u | 928},
                           {"m_ScriptingClassIdentifier", 0x80000000u | 1015}};
    TypeTree tree;
    for (const Case& c : common)
    {
        EXPECT_EQ(tree.InternString(c.text), c.reference) << c.text;
        EXPECT_STREQ(tree.GetString(c.reference), c.text);
        // The table's own copy comes back, so common names compare by address.
        EXPECT_EQ(tree.GetString(c.reference), GetCommonStringBuffer() + (c.reference & 0x7FFFFFFF));
    }
    EXPECT_TRUE(tree.GetStringBuffer().empty());

    const uint32_t first = tree.InternString("m_MyField");
    const uint32_t second = tree.InternString("m_Other");
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 10u);
    EXPECT_EQ(tree.InternString("m_MyField"), first);
    EXPECT_EQ(tree.InternString("m_Other"), second);
    // A prefix of a stored name is its own string, not a match inside another.
    EXPECT_EQ(tree.InternString("m_My"), 18u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 23u);
    EXPECT_STREQ(tree.GetString(second), "m_Other");
    // References outside either buffer read as empty text.
    EXPECT_STREQ(tree.GetString(5000), "");
    EXPECT_STREQ(tree.GetString(0x80000000u | 5000), "");
}

TEST(TypeTree, IteratorWalksChildrenSiblingsParentsAndPaths)
{
    TypeTree tree;
    NameRoot(tree, "Thing", "Base");
    const size_t a = AddNode(tree, 0, "Inner", "a", -1);
    const size_t ax = AddNode(tree, a, "int", "x", 4);
    const size_t ay = AddNode(tree, a, "Deep", "y", -1);
    const size_t ayz = AddNode(tree, ay, "float", "z", 4);
    const size_t ab = AddNode(tree, 0, "int", "ab", 4);
    const size_t b = AddNode(tree, 0, "int", "b", 4);

    const TypeTreeIterator root = tree.Root();
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(root.Next().IsNull());
    EXPECT_EQ(root.Children().GetNodeIndex(), a);
    EXPECT_EQ(root.Children().Next().GetNodeIndex(), ab);
    EXPECT_EQ(root.Children().Last().GetNodeIndex(), b);
    EXPECT_TRUE(TypeTreeIterator(&tree, b).Next().IsNull());
    EXPECT_TRUE(TypeTreeIterator(&tree, ax).Children().IsNull());
    EXPECT_EQ(TypeTreeIterator(&tree, ax).Next().GetNodeIndex(), ay);
    EXPECT_TRUE(TypeTreeIterator(&tree, ay).Next().IsNull()); // the next node is an uncle
    EXPECT_EQ(TypeTreeIterator(&tree, ayz).Parent().GetNodeIndex(), ay);
    EXPECT_EQ(TypeTreeIterator(&tree, ab).Parent().GetNodeIndex(), 0u);
    EXPECT_STREQ(TypeTreeIterator(&tree, ayz).Type(), "float");
    EXPECT_STREQ(TypeTreeIterator(&tree, ayz).Name(), "z");

    struct PathCase
    {
        const char* path;
        long expected; // node index, -1 for none
    };
    const PathCase paths[] = {{"a", long(a)},    {"ab", long(ab)}, {"b", long(b)}, {"a.y.z", long(ayz)},
                              {"a.x", long(ax)}, {"a.z", -1},      {"a.y.q", -1},  {"c", -1},
                              {"a.x.y", -1},     {"", -1},         {"x", -1}};
    for (const PathCase& c : paths)
    {
        const TypeTreeIterator found = FindByPath(root, c.path);
        if (c.expected < 0)
        {
            EXPECT_TRUE(found.IsNull()) << c.path;
        }
        else
        {
            ASSERT_FALSE(found.IsNull()) << c.path;
            EXPECT_EQ(found.GetNodeIndex(), size_t(c.expected)) << c.path;
        }
    }
}

TEST(TypeTree, ByteOffsetsReadMinusOneWhereNoneWasRecorded)
{
    TypeTree tree;
    AddNode(tree, 0, "int", "a", 4);
    AddNode(tree, 0, "int", "b", 4);
    AddNode(tree, 0, "int", "c", 4);
    tree.SetByteOffset(2, 12);
    EXPECT_EQ(tree.GetByteOffsets().size(), 3u);
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 1).GetByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 2).GetByteOffset(), 12);
    EXPECT_EQ(TypeTreeIterator(&tree, 3).GetByteOffset(), -1); // beyond the array
}

TEST(TypeTree, EqualityComparesSizesVersionsTextsAndTheAlignFlagOnly)
{
    auto build = [](uint32_t childFlags, int32_t childIndex, int16_t version, int32_t size, const char* name,
                    bool extraChild)
    {
        TypeTree tree;
        NameRoot(tree, "Thing", "Base");
        const size_t child = AddNode(tree, 0, "int", name, size, childFlags);
        tree.GetNodes()[child].m_Index = childIndex;
        tree.GetNodes()[child].m_Version = version;
        if (extraChild)
            AddNode(tree, child, "int", "inner", 4);
        AddNode(tree, 0, "float", "f", 4);
        return tree;
    };
    const TypeTree reference = build(0, 1, 1, 4, "m_Value", false);
    struct Case
    {
        const char* what;
        TypeTree other;
        bool equal;
    };
    const Case cases[] = {
        {"same", build(0, 1, 1, 4, "m_Value", false), true},
        {"meta flag 0x1", build(0x1, 1, 1, 4, "m_Value", false), true},
        {"meta flag 0x8000", build(0x8000, 1, 1, 4, "m_Value", false), true},
        {"index", build(0, 7, 1, 4, "m_Value", false), true},
        {"meta flag 0x4000", build(0x4000, 1, 1, 4, "m_Value", false), false},
        {"version", build(0, 1, 2, 4, "m_Value", false), false},
        {"byte size", build(0, 1, 1, 8, "m_Value", false), false},
        {"name", build(0, 1, 1, 4, "m_Other", false), false},
        {"child count", build(0, 1, 1, 4, "m_Value", true), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reference == c.other, c.equal) << c.what;

    // Node order is significant.
    TypeTree swapped;
    NameRoot(swapped, "Thing", "Base");
    AddNode(swapped, 0, "float", "f", 4);
    AddNode(swapped, 0, "int", "m_Value", 4);
    EXPECT_FALSE(reference == swapped);
    // An uncommon type name in one tree equals the same text in another tree's buffer.
    TypeTree a, b;
    b.InternString("padding");
    NameRoot(a, "MyClass", "Base");
    NameRoot(b, "MyClass", "Base");
    EXPECT_TRUE(a == b);
}

TEST(TypeTree, ZeroTerminatedTextStopsAtTheTerminatorOrBeforeTheLastByte)
{
    struct Case
    {
        std::string bytes;
        std::string text;
        size_t advance;
    };
    const Case cases[] = {
        {std::string("abc\0def", 7), "abc", 4},
        {std::string("\0x", 2), "", 1},
        {"abcd", "abc", 4}, // no terminator: the last byte stands in for it
        {"a", "", 1},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint8_t* cursor = begin;
        std::string text = "old";
        ReadZeroTerminatedText(cursor, begin + c.bytes.size(), text);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(size_t(cursor - begin), c.advance) << c.bytes;
    }
}

// ---------------------------------------------------------------------------------------------
// Stored layouts

namespace
{
// A root "Base" of type "Thing" with children "m_A" (SInt32) and "m_S" (a string).
void PutNestedSample(ByteWriter& w, int version)
{
    w.PutNestedRecord(version, "Thing", "Base", -1, 0, 0, 3, 0x8000, 2);
    w.PutNestedRecord(version, "SInt32", "m_A", 4, 1, 0, 1, 0, 0);
    w.PutNestedRecord(version, "string", "m_S", -1, 2, 0, 1, 0x8000, 1);
    w.PutNestedRecord(version, "Array", "Array", -1, 3, 1, 1, 0x4001, 2);
    w.PutNestedRecord(version, "int", "size", 4, 4, 0, 1, 0x1, 0);
    w.PutNestedRecord(version, "char", "data", 1, 5, 0, 1, 0x1, 0);
}

TypeTree ExpectedSample(bool withFlagsAndIndex)
{
    TypeTree tree;
    NameRoot(tree, "Thing", "Base");
    tree.GetNodes()[0].m_Version = 3;
    AddNode(tree, 0, "int", "m_A", 4);
    const size_t s = AddNode(tree, 0, "string", "m_S", -1);
    const size_t array = AddNode(tree, s, "Array", "Array", -1, withFlagsAndIndex ? 0x4001 : 0);
    tree.GetNodes()[array].m_IsArray = 1;
    AddNode(tree, array, "int", "size", 4);
    AddNode(tree, array, "char", "data", 1);
    return tree;
}
} // namespace

TEST(TypeTreeRead, NestedLayoutOfEveryVersionAndByteOrder)
{
    const int versions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    for (int version : versions)
    {
        for (bool swap : {false, true})
        {
            ByteWriter w(swap);
            PutNestedSample(w, version);
            w.Put<uint32_t>(0xABCDABCD); // what follows the tree stays unread
            TypeTree tree;
            const uint8_t* cursor = w.Begin();
            ASSERT_TRUE(ReadTypeTree(tree, cursor, w.End(), version, swap)) << version;
            EXPECT_EQ(cursor, w.End() - 4) << version;

            const TypeTree expected = ExpectedSample(version != 3);
            EXPECT_TRUE(tree == expected) << version << " swap " << swap << "\n"
                                          << DebugPrintTypeTree(tree.Root());
            const TypeTree::Nodes& nodes = tree.GetNodes();
            ASSERT_EQ(nodes.size(), 6u);
            // "SInt32" is stored as the common "int".
            EXPECT_EQ(nodes[1].m_TypeStrOffset, 0x800000DEu);
            EXPECT_EQ(nodes[3].m_IsArray, 1);
            EXPECT_EQ(nodes[3].m_Level, 2);
            EXPECT_EQ(nodes[5].m_Level, 3);
            EXPECT_EQ(nodes[5].m_Index, version == 3 ? -1 : 5);
            EXPECT_EQ(nodes[3].m_MetaFlag, version == 3 ? 0u : 0x4001u);
        }
    }
}

TEST(TypeTreeRead, NestedUInt32IsStoredAsUnsignedIntAndUncommonNamesGoToTheBuffer)
{
    ByteWriter w;
    w.PutNestedRecord(9, "MyThing", "Base", -1, 0, 0, 1, 0, 2);
    w.PutNestedRecord(9, "UInt32", "m_Mine", 4, 1, 0, 1, 0, 0);
    w.PutNestedRecord(9, "MyThing", "m_Mine", 4, 2, 0, 1, 0, 0);
    TypeTree tree;
    const uint8_t* cursor = w.Begin();
    ASSERT_TRUE(ReadTypeTree(tree, cursor, w.End(), 9, false));
    const TypeTree::Nodes& nodes = tree.GetNodes();
    EXPECT_EQ(nodes[1].m_TypeStrOffset, 0x80000000u | 934);
    EXPECT_EQ(nodes[0].m_TypeStrOffset, nodes[2].m_TypeStrOffset);
    EXPECT_EQ(nodes[1].m_NameStrOffset, nodes[2].m_NameStrOffset);
    EXPECT_EQ(std::string(tree.GetStringBuffer().data(), tree.GetStringBuffer().size()),
              std::string("MyThing\0m_Mine\0", 15));
}

namespace
{
// A chain of records, each the only child of the one before.
ByteWriter NestedChain(int levels)
{
    ByteWriter w;
    for (int i = 0; i < levels; ++i)
        w.PutNestedRecord(9, "Thing", "m_Field", -1, i, 0, 1, 0, i + 1 < levels ? 1 : 0);
    return w;
}

// A root with count children of which the data holds `present`.
ByteWriter NestedWide(uint32_t count, uint32_t present)
{
    ByteWriter w;
    w.PutNestedRecord(9, "Thing", "Base", -1, 0, 0, 1, 0, int32_t(count));
    for (uint32_t i = 0; i < present; ++i)
        w.PutNestedRecord(9, "int", "a", 4, 1, 0, 1, 0, 0);
    return w;
}

bool ReadNested(ByteWriter& w, TypeTree& tree)
{
    const uint8_t* cursor = w.Begin();
    return ReadTypeTree(tree, cursor, w.End(), 9, false);
}
} // namespace

TEST(TypeTreeRead, NestingUpToTheBoundPassesAndDeeperFails)
{
    {
        LogRecorder log;
        ByteWriter w = NestedChain(50);
        TypeTree tree;
        EXPECT_TRUE(ReadNested(w, tree));
        EXPECT_EQ(tree.GetNodes().size(), 50u);
        EXPECT_EQ(tree.GetNodes().back().m_Level, 49);
        EXPECT_TRUE(log.Get().empty());
    }
    {
        LogRecorder log;
        ByteWriter w = NestedChain(51);
        TypeTree tree;
        EXPECT_FALSE(ReadNested(w, tree));
        EXPECT_EQ(log.Count(kHeaderInvalid), 1u);
        EXPECT_EQ(log.Get().size(), 1u);
    }
    {
        // The bound is per read: a second read after a failed one starts from the top again.
        ByteWriter w = NestedChain(50);
        TypeTree tree;
        EXPECT_TRUE(ReadNested(w, tree));
    }
}

TEST(TypeTreeRead, FiveThousandChildrenPassAndMoreFail)
{
    {
        LogRecorder log;
        ByteWriter w = NestedWide(5000, 5000);
        TypeTree tree;
        EXPECT_TRUE(ReadNested(w, tree));
        EXPECT_EQ(tree.GetNodes().size(), 5001u);
        EXPECT_TRUE(log.Get().empty());
    }
    const uint32_t badCounts[] = {5001, 0x7FFFFFFF, 0xFFFFFFFF /* -1 as unsigned */};
    for (uint32_t count : badCounts)
    {
        LogRecorder log;
        ByteWriter w = NestedWide(count, 5001);
        TypeTree tree;
        EXPECT_FALSE(ReadNested(w, tree)) << count;
        EXPECT_EQ(log.Count(kHeaderInvalid), 1u) << count;
        EXPECT_EQ(tree.GetNodes().size(), 1u) << count;
    }
}

TEST(TypeTreeRead, ChildCountsAreCheckedAgainstTheMetadataThatRemains)
{
    // 4000 children announced, room for 3: refused before any child is added.
    LogRecorder log;
    ByteWriter w = NestedWide(4000, 3);
    TypeTree tree;
    EXPECT_FALSE(ReadNested(w, tree));
    EXPECT_EQ(tree.GetNodes().size(), 1u);
    EXPECT_EQ(log.Count(kHeaderInvalid), 1u);

    // A record cut short anywhere fails, never reading past the end.
    ByteWriter full;
    PutNestedSample(full, 9);
    for (size_t cut = 0; cut < full.Bytes().size(); ++cut)
    {
        std::vector<uint8_t> bytes(full.Bytes().begin(), full.Bytes().begin() + cut);
        TypeTree cutTree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(ReadTypeTree(cutTree, cursor, bytes.data() + bytes.size(), 9, false)) << cut;
        EXPECT_LE(cursor, bytes.data() + bytes.size());
    }
}

namespace
{
void PutFlat(ByteWriter& w, const TypeTree& tree)
{
    w.Put<uint32_t>(uint32_t(tree.GetNodes().size()));
    w.Put<uint32_t>(uint32_t(tree.GetStringBuffer().size()));
    for (const TypeTreeNode& n : tree.GetNodes())
    {
        w.Put<int16_t>(n.m_Version);
        w.Put<uint8_t>(n.m_Level);
        w.Put<uint8_t>(n.m_IsArray);
        w.Put<uint32_t>(n.m_TypeStrOffset);
        w.Put<uint32_t>(n.m_NameStrOffset);
        w.Put<int32_t>(n.m_ByteSize);
        w.Put<int32_t>(n.m_Index);
        w.Put<uint32_t>(n.m_MetaFlag);
    }
    w.PutBytes(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
}
} // namespace

TEST(TypeTreeRead, FlatLayoutRecordsAndStringsInBothByteOrders)
{
    TypeTree source;
    NameRoot(source, "MyThing", "Base");
    source.GetNodes()[0].m_Version = 0x1234;
    AddNode(source, 0, "float", "m_Speed", 4, 0x10);
    const size_t arr = AddNode(source, 0, "Array", "m_Data", -1, 0x4001);
    source.GetNodes()[arr].m_IsArray = 1;
    source.GetNodes()[arr].m_Index = 0x01020304;
    for (int version : {10, 12, 15})
    {
        for (bool swap : {false, true})
        {
            ByteWriter w(swap);
            PutFlat(w, source);
            w.Put<uint8_t>(0xEE);
            TypeTree tree;
            const uint8_t* cursor = w.Begin();
            ASSERT_TRUE(ReadTypeTree(tree, cursor, w.End(), version, swap));
            EXPECT_EQ(cursor, w.End() - 1);
            EXPECT_TRUE(tree == source);
            ASSERT_EQ(tree.GetNodes().size(), 3u);
            EXPECT_EQ(tree.GetNodes()[0].m_Version, 0x1234);
            EXPECT_EQ(tree.GetNodes()[2].m_Index, 0x01020304);
            EXPECT_EQ(tree.GetNodes()[2].m_MetaFlag, 0x4001u);
            EXPECT_EQ(tree.GetNodes()[2].m_Level, 1);
            EXPECT_STREQ(tree.Root().Type(), "MyThing");
            EXPECT_STREQ(FindByPath(tree.Root(), "m_Speed").Type(), "float");
        }
    }
}

TEST(TypeTreeRead, FlatLayoutTooShortOrEmptyFailsWithoutMessage)
{
    TypeTree source;
    NameRoot(source, "MyThing", "Base");
    AddNode(source, 0, "float", "m_Speed", 4);
    ByteWriter full;
    PutFlat(full, source);

    LogRecorder log;
    for (size_t cut = 0; cut < full.Bytes().size(); ++cut)
    {
        TypeTree tree;
        const uint8_t* cursor = full.Begin();
        EXPECT_FALSE(ReadTypeTree(tree, cursor, full.Begin() + cut, 12, false)) << cut;
        EXPECT_EQ(cursor, full.Begin());
    }
    struct Header
    {
        uint32_t count, bufferSize;
    };
    const Header huge[] = {{0xFFFFFFFF, 0}, {0x0AAAAAAB, 0}, {1, 0xFFFFFFFF}, {0, 0}};
    for (const Header& h : huge)
    {
        ByteWriter w;
        w.Put(h.count);
        w.Put(h.bufferSize);
        w.Bytes().resize(w.Bytes().size() + 64, 0);
        TypeTree tree;
        const uint8_t* cursor = w.Begin();
        EXPECT_FALSE(ReadTypeTree(tree, cursor, w.End(), 15, false)) << h.count << " " << h.bufferSize;
        EXPECT_EQ(tree.GetNodes().size(), 1u);
    }
    EXPECT_TRUE(log.Get().empty());
}

TEST(TypeTreeRead, FlatStringBufferWithoutTerminatorAndWildReferencesStaySafe)
{
    ByteWriter w;
    w.Put<uint32_t>(2);
    w.Put<uint32_t>(3);
    const TypeTreeNode nodes[2] = {{1, 0, 0, 0, 1, -1, 0, 0}, {1, 7, 0, 0x80000000u | 9999, 1000, 4, 1, 0}};
    w.PutBytes(nodes, sizeof(nodes));
    w.PutBytes("abc", 3);
    TypeTree tree;
    const uint8_t* cursor = w.Begin();
    ASSERT_TRUE(ReadTypeTree(tree, cursor, w.End(), 15, false));
    EXPECT_STREQ(tree.Root().Type(), "abc");
    EXPECT_STREQ(tree.Root().Name(), "bc");
    const TypeTreeIterator odd(&tree, 1);
    EXPECT_STREQ(odd.Type(), "");
    EXPECT_STREQ(odd.Name(), "");
    // Level 7 below a root of level 0 is no child of it.
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(odd.Parent().IsNull());
}
