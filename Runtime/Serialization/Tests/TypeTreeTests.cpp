/*
 * Checks a type tree from three sides: the tree itself (string interning, iteration, paths, byte
 * offsets, equality), reading one from stored bytes, and building one from an object's Transfer
 * method. The reading tests lay out bytes with ByteWriter, in a nested layout where a record
 * announces its child count and in a flat layout of fixed-size records followed by a string
 * buffer, then hand them to ReadTypeTree with a cursor whose final position is checked too. The
 * building tests run small structs through ProxyTransfer and compare the resulting nodes in
 * storage order. Trees from different sources are mostly compared with operator==, which skips
 * indexes and most meta flags, so those are checked node by node. Tests that check log messages
 * make a LogRecorder first, because its constructor clears the process-wide list.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Serialization/ProxyTransfer.h"

#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

using typetreetest::ByteWriter;
using typetreetest::LogRecorder;

namespace
{
// Compared with whole logged messages through LogRecorder::Count, so a change of a single
// character in the logged text fails the tests that use it.
const std::string kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// Adds a child with the given texts and byte size below parent; returns its index.
size_t AddNode(TypeTree& tree, size_t parent, const char* type, const char* name, int32_t byteSize,
               uint32_t metaFlags = 0)
{
    // The child is added before a reference into the node array is taken, since adding may
    // reallocate that array and leave an earlier reference dangling.
    const size_t index = tree.AddChild(parent);
    TypeTreeNode& node = tree.GetNodes()[index];
    node.m_TypeStrOffset = tree.InternString(type);
    node.m_NameStrOffset = tree.InternString(name);
    node.m_ByteSize = byteSize;
    node.m_MetaFlag = metaFlags;
    return index;
}

// Fills in node 0, which a new tree already has, and leaves its version, index and meta flag at
// their defaults.
void NameRoot(TypeTree& tree, const char* type, const char* name, int32_t byteSize = -1)
{
    TypeTreeNode& root = tree.GetNodes()[0];
    root.m_TypeStrOffset = tree.InternString(type);
    root.m_NameStrOffset = tree.InternString(name);
    root.m_ByteSize = byteSize;
}
} // namespace

// Pins the defaults that other tests rely on when they set only some fields of a node, such as
// version 1 and index -1.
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

// A string reference is a byte offset with bit 31 telling which buffer it counts in: set for the
// shared table of common names, clear for the tree's own buffer.
TEST(TypeTree, CommonNamesInternAtTheirBufferOffsetsAndOthersOnceLocally)
{
    struct Case
    {
        const char* text;
        uint32_t reference;
    };
    // The low 31 bits are the offset in the common table: "int" is 0x800000DE, so its text starts
    // at byte 0xDE = 222. Stored trees hold these numbers, so a change to the order or spelling of
    // the table breaks them.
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
        SCOPED_TRACE(testing::Message() << "row " << (&c - common) << ": " << c.text);
        EXPECT_EQ(tree.InternString(c.text), c.reference) << c.text;
        EXPECT_STREQ(tree.GetString(c.reference), c.text);
        // The table's own copy comes back, so common names compare by address.
        EXPECT_EQ(tree.GetString(c.reference), GetCommonStringBuffer() + (c.reference & 0x7FFFFFFF));
    }
    // Interning common names must not add to the tree's own buffer, which is why the first local
    // name below gets offset 0.
    EXPECT_TRUE(tree.GetStringBuffer().empty());

    // Offsets count the terminators: "m_MyField" takes 9 + 1 bytes, so "m_Other" starts at 10;
    // that takes 7 + 1, so the next new text starts at 18, and "m_My" with its 5 bytes brings the
    // buffer to 23.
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
    // Nodes are added depth first, parents before their children, so the indexes run root 0, a 1,
    // x 2, y 3, z 4, ab 5, b 6. An iterator finds relatives from this order and the levels alone.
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
    // The sibling after "a" is node 5: the step has to pass over nodes 2 to 4, which are deeper
    // and belong to "a".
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
    // Each part between dots must equal a whole name of a direct child: "a" must not stop at "ab"
    // or the other way round, "a.z" fails because z lies below y, and "x" fails because the search
    // does not descend by itself.
    const PathCase paths[] = {{"a", long(a)},    {"ab", long(ab)}, {"b", long(b)}, {"a.y.z", long(ayz)},
                              {"a.x", long(ax)}, {"a.z", -1},      {"a.y.q", -1},  {"c", -1},
                              {"a.x.y", -1},     {"", -1},         {"x", -1}};
    for (const PathCase& c : paths)
    {
        const TypeTreeIterator found = FindByPath(root, c.path);
        // Index 0 is the root and is never an expected result here, so any negative value can
        // stand for "no node".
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

// The offset array grows only as far as the highest index set. Setting node 2 gives three entries,
// with -1 filled in for nodes 0 and 1, while node 3 has no entry at all and must still answer -1.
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
    // Builds the same small tree each time, so that each row below differs from the reference in
    // one argument and a failure points at one property.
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
    // Of the meta flags tried, only 0x4000 makes trees differ, because alignment changes where the
    // following bytes lie; 0x1, 0x8000 and the index do not affect the stored layout.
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
    // Shifts the local buffer of b by 8 bytes, so "MyClass" has reference 0 in a and 8 in b.
    // Comparing the raw references would call the trees different; the texts must be compared.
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
    // The first two rows pass an explicit length, because a std::string made from the literal
    // alone would end at the embedded zero. When no zero is found, the last byte is consumed but
    // left out of the text: "abcd" gives "abc" and advances 4.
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
        // The output starts with old content, so a call that leaves the text untouched, for
        // example on empty input, is noticed.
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
    // Records come depth first and the last argument is the child count, which is all the reader
    // has to rebuild the levels: 2 below the root, none below m_A, 1 below m_S, 2 below the Array.
    w.PutNestedRecord(version, "Thing", "Base", -1, 0, 0, 3, 0x8000, 2);
    w.PutNestedRecord(version, "SInt32", "m_A", 4, 1, 0, 1, 0, 0);
    w.PutNestedRecord(version, "string", "m_S", -1, 2, 0, 1, 0x8000, 1);
    w.PutNestedRecord(version, "Array", "Array", -1, 3, 1, 1, 0x4001, 2);
    w.PutNestedRecord(version, "int", "size", 4, 4, 0, 1, 0x1, 0);
    w.PutNestedRecord(version, "char", "data", 1, 5, 0, 1, 0x1, 0);
}

// Holds what the sample must read as, with "int" in place of the stored "SInt32". Only the Array's
// flag depends on the version, since its 0x4000 bit takes part in equality; the other flags and
// the indexes are left out because equality ignores them.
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
    // Version 10 is absent because it uses the flat layout, tested further down. Versions 2 and 3
    // are the odd ones: 2 has an extra integer after the byte size that must be skipped, and 3
    // stores neither index nor meta flags.
    const int versions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    for (int version : versions)
    {
        for (bool swap : {false, true})
        {
            // The same value drives writer and reader: the writer reverses each number, and the
            // reader is told to reverse it back. Texts are written unchanged in both cases.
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
            // Asserted rather than expected, because the lines below index up to node 5.
            ASSERT_EQ(nodes.size(), 6u);
            // "SInt32" is stored as the common "int".
            EXPECT_EQ(nodes[1].m_TypeStrOffset, 0x800000DEu);
            EXPECT_EQ(nodes[3].m_IsArray, 1);
            EXPECT_EQ(nodes[3].m_Level, 2);
            EXPECT_EQ(nodes[5].m_Level, 3);
            // Equality does not see indexes, so they are checked here. In version 3 the node keeps
            // its default of -1.
            EXPECT_EQ(nodes[5].m_Index, version == 3 ? -1 : 5);
            EXPECT_EQ(nodes[3].m_MetaFlag, version == 3 ? 0u : 0x4001u);
        }
    }
}

// Checks the second renamed type, "UInt32" to the common "unsigned int" at offset 934, and that
// repeated uncommon texts share one entry even when one is a type and the other a later type.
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
    // The buffer is compared by length because it holds zeros: 8 bytes for "MyThing" and 7 for
    // "m_Mine" make 15. "Base" is a common name and takes no room.
    EXPECT_EQ(std::string(tree.GetStringBuffer().data(), tree.GetStringBuffer().size()),
              std::string("MyThing\0m_Mine\0", 15));
}

namespace
{
// A chain of records, each the only child of the one before.
ByteWriter NestedChain(int levels)
{
    // The last record announces no children, so the chain is complete data and a failed read can
    // only come from its depth.
    ByteWriter w;
    for (int i = 0; i < levels; ++i)
        w.PutNestedRecord(9, "Thing", "m_Field", -1, i, 0, 1, 0, i + 1 < levels ? 1 : 0);
    return w;
}

// A root with count children of which the data holds `present`.
ByteWriter NestedWide(uint32_t count, uint32_t present)
{
    // The announced and the present number are separate so that a test can promise more children
    // than the data holds. The count is stored signed, so 0xFFFFFFFF goes out as -1.
    ByteWriter w;
    w.PutNestedRecord(9, "Thing", "Base", -1, 0, 0, 1, 0, int32_t(count));
    for (uint32_t i = 0; i < present; ++i)
        w.PutNestedRecord(9, "int", "a", 4, 1, 0, 1, 0, 0);
    return w;
}

// Reads with version 9 in native byte order, matching the records that NestedChain and NestedWide
// write. The final cursor is dropped, as the callers look only at the result, the tree and the
// log.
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
        // Fifty records have levels 0 to 49, the deepest nesting accepted.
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
        // A failure deep in the tree must be reported once, not again by each enclosing record.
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
        // The bound applies to the children of one node, so the root comes on top and the tree
        // ends with 5001 nodes.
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
        // The data really holds 5001 children, so the first row is refused for its count and not
        // for missing bytes.
        ByteWriter w = NestedWide(count, 5001);
        TypeTree tree;
        EXPECT_FALSE(ReadNested(w, tree)) << count;
        EXPECT_EQ(log.Count(kHeaderInvalid), 1u) << count;
        // Only the root is left, which shows that the count is checked before children are added;
        // a huge count must not lead to a huge allocation.
        EXPECT_EQ(tree.GetNodes().size(), 1u) << count;
    }
}

TEST(TypeTreeRead, ChildCountsAreCheckedAgainstTheMetadataThatRemains)
{
    // 4000 children announced, room for 3: refused before any child is added.
    LogRecorder log;
    // 4000 is below the bound of 5000, so only the remaining size can refuse it. Each child record
    // here takes 4 + 2 bytes of text and six integers, 30 bytes, so 90 bytes remain for 4000
    // children.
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
        // Each shortened input is copied into a vector of its own, so the bytes after the cut are
        // not simply there to be read, and a memory checker can notice a read past the end.
        std::vector<uint8_t> bytes(full.Bytes().begin(), full.Bytes().begin() + cut);
        TypeTree cutTree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(ReadTypeTree(cutTree, cursor, bytes.data() + bytes.size(), 9, false)) << cut;
        EXPECT_LE(cursor, bytes.data() + bytes.size());
    }
}

namespace
{
// Writes the flat layout: node count, string buffer size, one 24-byte record per node (2 + 1 + 1 +
// 5 times 4), then the string buffer. Fields go out one at a time because each is swapped by its
// own width, while the strings are copied as they are.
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
    // The bytes of this value and of the index below all differ, so a missing swap or one of the
    // wrong width changes the result; a value such as 0 would hide it.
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
            // One byte beyond the tree, which the reader must leave alone: the cursor has to stop
            // right before it.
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
    // Tries every length short of the full data. Unlike the nested layout, the flat one fails
    // without a log message and leaves the cursor where it was.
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
    // The sizes are chosen to wrap in 32-bit arithmetic. 0x0AAAAAAB records of 24 bytes make 2^32
    // + 8, which would wrap to 8 and seem to fit; one record plus 0xFFFFFFFF string bytes would
    // wrap to 23. The last row has no node at all, and a tree needs its root.
    const Header huge[] = {{0xFFFFFFFF, 0}, {0x0AAAAAAB, 0}, {1, 0xFFFFFFFF}, {0, 0}};
    for (const Header& h : huge)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&h - huge));
        ByteWriter w;
        w.Put(h.count);
        w.Put(h.bufferSize);
        // Leaves 64 bytes after the header, enough for the wrapped sizes, so a reader that
        // computes them in 32 bits would accept these rows.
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
    // The nodes are written straight from memory, so this counts on TypeTreeNode having the field
    // order and the 24 bytes of a stored record. The root's type and name point at bytes 0 and 1
    // of the string buffer; the second node's references both lie outside their buffers.
    const TypeTreeNode nodes[2] = {{1, 0, 0, 0, 1, -1, 0, 0}, {1, 7, 0, 0x80000000u | 9999, 1000, 4, 1, 0}};
    w.PutBytes(nodes, sizeof(nodes));
    w.PutBytes("abc", 3);
    TypeTree tree;
    const uint8_t* cursor = w.Begin();
    ASSERT_TRUE(ReadTypeTree(tree, cursor, w.End(), 15, false));
    // The stored buffer is "abc" without a final zero, so the text can end correctly only if the
    // reader supplies a terminator.
    EXPECT_STREQ(tree.Root().Type(), "abc");
    EXPECT_STREQ(tree.Root().Name(), "bc");
    const TypeTreeIterator odd(&tree, 1);
    EXPECT_STREQ(odd.Type(), "");
    EXPECT_STREQ(odd.Name(), "");
    // Level 7 below a root of level 0 is no child of it.
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(odd.Parent().IsNull());
}

// ---------------------------------------------------------------------------------------------
// Builder

namespace
{
// The structs from here on describe themselves in the way ProxyTransfer expects: GetTypeString
// gives the type text of the node, and the Transfer template visits the fields in stored order.
struct OneInt
{
    int32_t m_Value = 0;
    static const char* GetTypeString() { return "OneInt"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Value, "m_Value"); }
};

struct BoolThenAlign
{
    bool m_Enabled = false;
    static const char* GetTypeString() { return "BoolThenAlign"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // Align acts on the field transferred just before it, so it has to follow m_Enabled.
        transfer.Align();
    }
};

struct Named
{
    std::string m_Name;
    static const char* GetTypeString() { return "Named"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Name, "m_Name"); }
};

// Combines a nested struct, two container classes, an own version and two flagged fields, so that
// indexes, inherited flags and variable sizes can be checked in one tree.
struct Mixed
{
    OneInt m_Inner;
    double m_Speed = 0;
    std::vector<uint8_t> m_Bytes;
    dynamic_array<int16_t> m_Shorts;
    uint32_t m_Debug = 0;
    static const char* GetTypeString() { return "Mixed"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Inner, "m_Inner", 0x10);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Shorts, "m_Shorts");
        transfer.Transfer(m_Debug, "m_Debug", 0x1000);
    }
};

struct Raw
{
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "Raw"; }
    template <class T> void Transfer(T& transfer)
    {
        // The two calls belong together: the first opens the block and passes the address of the
        // count, the second supplies the bytes. The data may be null here because the count is 0
        // and only the layout is wanted.
        transfer.TransferTypeless(&m_Count, "m_Image", 0x1);
        transfer.TransferTypelessData(m_Count, nullptr);
    }
};

// The field order is that of the braced lists in the tests below: type, name, level, byte size,
// index, flags, is-array. Reordering the members would change what those lists mean.
struct NodeView
{
    std::string type, name;
    int level;
    int32_t byteSize;
    int32_t index;
    uint32_t flags;
    int isArray;
};

std::vector<NodeView> View(const TypeTree& tree)
{
    std::vector<NodeView> out;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        out.push_back({it.Type(), it.Name(), n.m_Level, n.m_ByteSize, n.m_Index, n.m_MetaFlag, n.m_IsArray});
    }
    return out;
}

void ExpectNodes(const TypeTree& tree, const std::vector<NodeView>& expected)
{
    const std::vector<NodeView> actual = View(tree);
    // The assertion keeps the loop from indexing past the shorter list. It leaves only this
    // helper, not the calling test, which goes on with its next line.
    ASSERT_EQ(actual.size(), expected.size()) << DebugPrintTypeTree(tree.Root());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].type, expected[i].type) << i;
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].level, expected[i].level) << i;
        EXPECT_EQ(actual[i].byteSize, expected[i].byteSize) << i;
        EXPECT_EQ(actual[i].index, expected[i].index) << i;
        EXPECT_EQ(actual[i].flags, expected[i].flags) << i;
        EXPECT_EQ(actual[i].isArray, expected[i].isArray) << i;
    }
}
} // namespace

TEST(ProxyTransfer, OneIntFieldGivesARootOfFourBytesWithOneChild)
{
    OneInt object;
    const TypeTree tree = typetreetest::BuildTree(object);
    ExpectNodes(tree, {{"OneInt", "Base", 0, 4, 0, 0, 0}, {"int", "m_Value", 1, 4, 1, 0, 0}});
    EXPECT_EQ(tree.GetNodes()[1].m_TypeStrOffset, 0x800000DEu);
    EXPECT_EQ(tree.GetByteOffset(0), 0);
    EXPECT_EQ(tree.GetByteOffset(1), 0);
}

// The byte size stays 1 although alignment follows, so padding is not part of it. The flags carry
// the fact instead: 0x4000 on the aligned field and 0x8000 on the node that contains it.
TEST(ProxyTransfer, AlignMarksTheLastChildAndItsParentWithoutChangingSizes)
{
    BoolThenAlign object;
    const TypeTree tree = typetreetest::BuildTree(object);
    ExpectNodes(tree,
                {{"BoolThenAlign", "Base", 0, 1, 0, 0x8000, 0}, {"bool", "m_Enabled", 1, 1, 1, 0x4000, 0}});
}

TEST(ProxyTransfer, StringFieldIsStringArraySizeAndData)
{
    Named object;
    const TypeTree tree = typetreetest::BuildTree(object);
    // One child of unknown size makes each parent above it -1 as well. The align flag sits on the
    // inner Array, and 0x8000 passes from there up through "string" to the root.
    ExpectNodes(tree, {{"Named", "Base", 0, -1, 0, 0x8000, 0},
                       {"string", "m_Name", 1, -1, 1, 0x8000, 0},
                       {"Array", "Array", 2, -1, 2, 0x4001, 1},
                       {"int", "size", 3, 4, 3, 0x1, 0},
                       {"char", "data", 3, 1, 4, 0x1, 0}});
    EXPECT_EQ(tree.GetByteOffset(1), int32_t(offsetof(Named, m_Name)));
    // The element is a stand-in, not a field of the object: no offset for it.
    EXPECT_EQ(tree.GetByteOffset(4), -1);
}

TEST(ProxyTransfer, NestedTypesContainersVersionsAndIndexFlags)
{
    Mixed object;
    const TypeTree tree = typetreetest::BuildTree(object);
    // Flag 0x10 given to m_Inner also reaches its child m_Value. Both containers appear as
    // "vector", but only m_Bytes is aligned; its 0x4000 on the Array gives 0x8000 to the vector
    // and the root, while m_Shorts stays at 0.
    ExpectNodes(tree, {{"Mixed", "Base", 0, -1, 0, 0x8000, 0},
                       {"OneInt", "m_Inner", 1, 4, 1, 0x10, 0},
                       {"int", "m_Value", 2, 4, 2, 0x10, 0},
                       {"double", "m_Speed", 1, 8, 3, 0, 0},
                       {"vector", "m_Bytes", 1, -1, 4, 0x8000, 0},
                       {"Array", "Array", 2, -1, 5, 0x4000, 1},
                       {"int", "size", 3, 4, 6, 0, 0},
                       {"UInt8", "data", 3, 1, 7, 0, 0},
                       {"vector", "m_Shorts", 1, -1, 8, 0, 0},
                       {"Array", "Array", 2, -1, 9, 0, 1},
                       {"int", "size", 3, 4, 10, 0, 0},
                       {"SInt16", "data", 3, 2, 11, 0, 0},
                       {"unsigned int", "m_Debug", 1, 4, 12, 0x1000, 0}});
    EXPECT_EQ(tree.GetNodes()[0].m_Version, 3);
    EXPECT_EQ(tree.GetNodes()[1].m_Version, 1);
    // m_Value is the first member of OneInt, so its offset within the whole object equals that of
    // m_Inner.
    EXPECT_EQ(tree.GetByteOffset(2), int32_t(offsetof(Mixed, m_Inner)));
    EXPECT_EQ(tree.GetByteOffset(3), int32_t(offsetof(Mixed, m_Speed)));
    EXPECT_EQ(tree.GetByteOffset(12), int32_t(offsetof(Mixed, m_Debug)));

    // With instruction flag 0x20, a field flagged 0x1000 gets no index and uses none up.
    const TypeTree withoutDebug = typetreetest::BuildTree(object, 0x20);
    EXPECT_EQ(withoutDebug.GetNodes()[12].m_Index, -1);
    EXPECT_EQ(withoutDebug.GetNodes()[11].m_Index, 11);
    // Indexes are not part of equality.
    EXPECT_TRUE(tree == withoutDebug);
}

TEST(ProxyTransfer, TypelessDataIsAnArrayOfBytesFollowedByAlign)
{
    Raw object;
    const TypeTree tree = typetreetest::BuildTree(object);
    // The typeless field is itself the array, without the extra Array node that a vector or string
    // has, so its size and data lie one level higher.
    ExpectNodes(tree, {{"Raw", "Base", 0, -1, 0, 0x8000, 0},
                       {"TypelessData", "m_Image", 1, -1, 1, 0x4001, 1},
                       {"int", "size", 2, 4, 2, 0x1, 0},
                       {"UInt8", "data", 2, 1, 3, 0x1, 0}});
    // The size node takes the offset of m_Count, because that is the address given to
    // TransferTypeless.
    EXPECT_EQ(tree.GetByteOffset(2), int32_t(offsetof(Raw, m_Count)));
}

TEST(ProxyTransfer, ManagedFieldsGetOffsetsWithBitThirtyOneAndQueriesAnswer)
{
    struct Native
    {
        int32_t a = 0;
        int32_t b = 0;
    } native;
    struct Managed
    {
        // Twelve bytes of padding put value at offset 12, which with bit 31 set becomes
        // 0x8000000C. A zero offset would not show whether the offset was added to the bit.
        int32_t pad[3] = {};
        float value = 0;
    } managed;
    // Lies in neither object, so no offset can be given and the node must read -1.
    int32_t elsewhere = 0;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0x2000, &native, sizeof(native));
    // Has to come before the fields, since an offset is worked out from the two address ranges
    // while a field is transferred.
    proxy.SetScriptingObject(&managed, sizeof(managed));
    // The root is opened by hand because its fields come from two objects. EndTransfer must close
    // it, after which there is no current node.
    proxy.BeginTransfer("Base", "MonoBehaviour", reinterpret_cast<char*>(&native), 0);
    proxy.Transfer(native.b, "b");
    proxy.Transfer(managed.value, "value");
    proxy.Transfer(elsewhere, "elsewhere");
    // Applies to the node still open, the root, so it must come before EndTransfer.
    proxy.AddMetaFlag(0x40);
    proxy.EndTransfer();
    EXPECT_EQ(tree.GetByteOffset(1), 4);
    EXPECT_EQ(uint32_t(tree.GetByteOffset(2)), 0x8000000Cu);
    EXPECT_EQ(tree.GetByteOffset(3), -1);
    EXPECT_EQ(tree.GetNodes()[0].m_MetaFlag, 0x40u);
    // Native, managed and foreign fields all count towards the size: three fields of 4 bytes make
    // 12.
    EXPECT_EQ(tree.GetNodes()[0].m_ByteSize, 12);
    EXPECT_TRUE(proxy.GetCurrentNode().IsNull());
    EXPECT_FALSE(proxy.NeedNonCriticalMetaFlags());
    EXPECT_FALSE(proxy.IsOldVersion(1));
    EXPECT_FALSE(proxy.IsVersionSmallerOrEqual(100));
    TypeTree other;
    EXPECT_TRUE(ProxyTransfer(other, 0, nullptr, 0).NeedNonCriticalMetaFlags());
}

TEST(ProxyTransfer, StoredSInt32TreeEqualsABuiltIntTree)
{
    OneInt object;
    const TypeTree built = typetreetest::BuildTree(object);
    ByteWriter w;
    // Byte size 4 and version 1 repeat what the builder works out for OneInt, because equality
    // compares both. The "SInt32" below matches only because reading turns it into "int".
    w.PutNestedRecord(9, "OneInt", "Base", 4, 0, 0, 1, 0, 1);
    w.PutNestedRecord(9, "SInt32", "m_Value", 4, 1, 0, 1, 0, 0);
    TypeTree stored;
    const uint8_t* cursor = w.Begin();
    ASSERT_TRUE(ReadTypeTree(stored, cursor, w.End(), 9, false));
    EXPECT_TRUE(stored == built);
}
