/*
 * Keeps a type tree as one flat pre-order array of nodes, where the levels alone tell how nodes
 * nest, plus a buffer of zero-terminated texts that nodes refer to by offset. Iterators pair a
 * tree with a node index and find children, siblings and parents by scanning levels. ReadTypeTree
 * fills a tree from stored bytes in one of two layouts: an image of the flat arrays, or nested
 * records that are turned into the flat form one AddChild at a time. Comparison and printing then
 * walk the result.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"

#include <cstring>

const char* const kTypeTreeHeaderInvalidMessage = "Fatal error while reading file. Header is invalid!";

// ---------------------------------------------------------------------------------------------
// Iterator

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNodes()[m_NodeIndex];
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

// In pre-order a first child directly follows its parent, one level deeper, so one look at the
// next node decides. A leaf gives the null iterator.
TypeTreeIterator TypeTreeIterator::Children() const
{
    const TypeTree::Nodes& nodes = m_Tree->GetNodes();
    const size_t next = m_NodeIndex + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_NodeIndex].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const TypeTree::Nodes& nodes = m_Tree->GetNodes();
    const int level = nodes[m_NodeIndex].m_Level;
    for (size_t i = m_NodeIndex + 1; i < nodes.size(); ++i)
    {
        // Deeper nodes belong to this node's own subtree and are passed over; the first node at
        // its level or above settles the result. With levels 0 1 2 1, Next from index 1 skips
        // index 2 and returns index 3, while Next from index 3 runs off the end and gives null.
        if (nodes[i].m_Level <= level)
            return nodes[i].m_Level == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

// Scans backwards: earlier siblings and their subtrees have equal or deeper levels, so the nearest
// node one level up is the parent. The root finds none and gives null.
TypeTreeIterator TypeTreeIterator::Parent() const
{
    const TypeTree::Nodes& nodes = m_Tree->GetNodes();
    const int level = nodes[m_NodeIndex].m_Level;
    for (size_t i = m_NodeIndex; i-- > 0;)
    {
        if (nodes[i].m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Level < level - 1)
            break;
    }
    return TypeTreeIterator();
}

// Gives the node itself when no sibling follows it.
TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    return m_Tree->GetByteOffset(m_NodeIndex);
}

// Resolves a dotted path downwards from start, whose own name is not part of it. For "m_Center.x"
// the first pass finds the child m_Center and the second looks for x among that child's children.
// Of children with equal names the first is taken, without backtracking. A segment that is not
// found gives the null iterator.
TypeTreeIterator FindByPath(TypeTreeIterator start, const char* path)
{
    TypeTreeIterator current = start;
    const char* segment = path;
    while (!current.IsNull())
    {
        const char* dot = std::strchr(segment, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - segment) : std::strlen(segment);
        TypeTreeIterator child = current.Children();
        for (; !child.IsNull(); child = child.Next())
        {
            const char* name = child.Name();
            // strncmp alone would also accept a longer name, such as "xy" for the segment "x"; the
            // test of name[length] rejects it. That index is within the name because its first
            // length characters have just matched.
            if (std::strncmp(name, segment, length) == 0 && name[length] == '\0')
                break;
        }
        if (child.IsNull() || dot == nullptr)
            return child;
        current = child;
        segment = dot + 1;
    }
    return TypeTreeIterator();
}

// ---------------------------------------------------------------------------------------------
// Tree

TypeTree::TypeTree()
{
    m_Nodes.push_back(TypeTreeNode::Make(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(TypeTreeNode::Make(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// Appends at the end of the array, so pre-order holds only while parentIndex is the last node or
// one of its ancestors: finish a subtree before adding its next sibling. The push may move the
// array, so no node reference may be kept across this call.
size_t TypeTree::AddChild(size_t parentIndex)
{
    m_Nodes.push_back(TypeTreeNode::Make(static_cast<uint8_t>(m_Nodes[parentIndex].m_Level + 1)));
    return m_Nodes.size() - 1;
}

// Returns a reference, not a pointer: with kCommonStringReferenceBit set it is an offset into the
// shared common strings, otherwise into this tree's own buffer. A text found in either place is
// reused rather than added again. Null counts as the empty text.
uint32_t TypeTree::InternString(const char* text)
{
    if (text == nullptr)
        text = "";
    const char* common = FindCommonString(text);
    if (common != nullptr)
        return static_cast<uint32_t>(common - GetCommonStringBuffer()) | kCommonStringReferenceBit;

    const size_t length = std::strlen(text);
    const char* buffer = m_StringBuffer.data();
    const size_t size = m_StringBuffer.size();
    // Steps from the start of one stored text to the next, never into the middle. If the buffer
    // holds "ab" and "cd" with their terminators, the starts are 0 and 3, and a new text is
    // appended at 6.
    for (size_t start = 0; start < size;)
    {
        const char* stored = buffer + start;
        const void* terminator = std::memchr(stored, '\0', size - start);
        const size_t storedLength = terminator != nullptr
                                        ? static_cast<size_t>(static_cast<const char*>(terminator) - stored)
                                        : size - start;
        if (terminator != nullptr && storedLength == length && std::memcmp(stored, text, length) == 0)
            return static_cast<uint32_t>(start);
        start += storedLength + 1;
    }
    const uint32_t offset = static_cast<uint32_t>(size);
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return offset;
}

// An offset outside its table gives an empty text rather than null, so callers can compare or
// print the result directly.
const char* TypeTree::GetString(uint32_t reference) const
{
    if (reference & kCommonStringReferenceBit)
    {
        const char* common = GetCommonStringAtOffset(reference & ~kCommonStringReferenceBit);
        return common != nullptr ? common : "";
    }
    // The buffer always ends with a terminator (the flat reader adds one when stored data
    // lacks it), so every offset inside it names a terminated text.
    return reference < m_StringBuffer.size() ? m_StringBuffer.data() + reference : "";
}

void TypeTree::SetByteOffset(size_t nodeIndex, int32_t offset)
{
    // Grows on demand and marks nodes without an offset with -1: setting node 3 first leaves
    // entries 0 to 2 at -1.
    if (m_ByteOffsets.size() <= nodeIndex)
        m_ByteOffsets.resize(nodeIndex + 1, -1);
    m_ByteOffsets[nodeIndex] = offset;
}

// ---------------------------------------------------------------------------------------------
// Equality

namespace
{
bool SameText(const TypeTree& treeA, uint32_t a, const TypeTree& treeB, uint32_t b)
{
    // Two common references point into the same table, so their offsets can be compared. Offsets
    // into a tree's own buffer depend on the order in which its texts were added and need a
    // comparison by content.
    if ((a & kCommonStringReferenceBit) && (b & kCommonStringReferenceBit))
        return a == b;
    return std::strcmp(treeA.GetString(a), treeB.GetString(b)) == 0;
}

bool SameNode(const TypeTree& treeA, const TypeTreeNode& a, const TypeTree& treeB, const TypeTreeNode& b)
{
    // m_Index, m_IsArray and the meta flags outside kTypeTreeAlignAfterMetaFlag are left out, so
    // trees that differ only there count as equal.
    return a.m_ByteSize == b.m_ByteSize && a.m_Version == b.m_Version &&
           ((a.m_MetaFlag ^ b.m_MetaFlag) & kTypeTreeAlignAfterMetaFlag) == 0 &&
           SameText(treeA, a.m_NameStrOffset, treeB, b.m_NameStrOffset) &&
           SameText(treeA, a.m_TypeStrOffset, treeB, b.m_TypeStrOffset);
}
} // namespace

bool IsEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    // Both subtrees are compared as runs of the flat pre-order array: two subtrees have
    // pairwise equal children with the same counts exactly when their runs have the same
    // length, the same levels relative to their roots and equal nodes at every position.
    const TypeTree::Nodes& nodesA = a.GetTypeTree()->GetNodes();
    const TypeTree::Nodes& nodesB = b.GetTypeTree()->GetNodes();
    const size_t startA = a.GetNodeIndex();
    const size_t startB = b.GetNodeIndex();
    const int rootLevelA = nodesA[startA].m_Level;
    const int rootLevelB = nodesB[startB].m_Level;
    for (size_t i = 0;; ++i)
    {
        // Position 0 is the subtree's root and is always inside. After it the run lasts while
        // levels stay deeper than the root's, or until the array ends.
        const bool insideA =
            i == 0 || (startA + i < nodesA.size() && nodesA[startA + i].m_Level > rootLevelA);
        const bool insideB =
            i == 0 || (startB + i < nodesB.size() && nodesB[startB + i].m_Level > rootLevelB);
        if (insideA != insideB)
            return false;
        if (!insideA)
            return true;
        const TypeTreeNode& nodeA = nodesA[startA + i];
        const TypeTreeNode& nodeB = nodesB[startB + i];
        if (nodeA.m_Level - rootLevelA != nodeB.m_Level - rootLevelB)
            return false;
        if (!SameNode(*a.GetTypeTree(), nodeA, *b.GetTypeTree(), nodeB))
            return false;
    }
}

bool operator==(const TypeTree& a, const TypeTree& b)
{
    // IsEqual reads the root node at once, so trees without nodes have to be settled here.
    if (a.GetNodes().empty() || b.GetNodes().empty())
        return a.GetNodes().empty() && b.GetNodes().empty();
    return IsEqual(a.Root(), b.Root());
}

// ---------------------------------------------------------------------------------------------
// Stored layouts

void ReadZeroTerminatedText(const uint8_t*& cursor, const uint8_t* end, std::string& text)
{
    // Exhausted input gives an empty text and no error; in ReadNode the fixed-size read that
    // follows then fails.
    if (cursor >= end)
    {
        text.clear();
        return;
    }
    // The last byte before end is taken as the terminator without being looked at, so the cursor
    // never moves past end.
    const uint8_t* last = end - 1;
    const uint8_t* p = cursor;
    while (p < last && *p != 0)
        ++p;
    text.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(p - cursor));
    cursor = p + 1;
}

namespace
{
// When fewer than sizeof(T) bytes remain, cursor and value stay as they were. memcpy is needed
// because stored values follow texts of any length and may be unaligned.
template <typename T> bool ReadStored(const uint8_t*& cursor, const uint8_t* end, bool swap, T& value)
{
    if (static_cast<size_t>(end - cursor) < sizeof(T))
        return false;
    std::memcpy(&value, cursor, sizeof(T));
    if (swap)
        SwapEndianBytes(value);
    cursor += sizeof(T);
    return true;
}

// Expects node count, text buffer size, nodes as they lie in memory, then texts. It advances a
// local pointer and checks the sizes before touching the tree, so a false result leaves tree and
// cursor unchanged.
bool ReadFlatLayout(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    const uint8_t* p = cursor;
    uint32_t nodeCount = 0, bufferSize = 0;
    if (!ReadStored(p, end, swap, nodeCount) || !ReadStored(p, end, swap, bufferSize))
        return false;
    // Computed in 64 bits, because a large 32-bit count times the node size could wrap and then
    // pass the check.
    const uint64_t needed = uint64_t(nodeCount) * sizeof(TypeTreeNode) + bufferSize;
    if (uint64_t(end - p) < needed)
        return false;
    // A tree without a root has nothing to read data through.
    if (nodeCount == 0)
        return false;

    TypeTree::Nodes& nodes = tree.GetNodes();
    nodes.resize(nodeCount);
    std::memcpy(nodes.data(), p, size_t(nodeCount) * sizeof(TypeTreeNode));
    p += size_t(nodeCount) * sizeof(TypeTreeNode);
    if (swap)
    {
        // The bulk copy left the fields in stored byte order. A multi-byte field added to
        // TypeTreeNode needs a swap here too.
        for (TypeTreeNode& node : nodes)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    TypeTree::StringBuffer& strings = tree.GetStringBuffer();
    strings.assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + bufferSize);
    // Stored buffers end with a terminator; one cut short gets one in memory so that a
    // reference into its last text cannot run past it.
    if (!strings.empty() && strings.back() != '\0')
        strings.push_back('\0');
    // Advances by the stored size, since strings may have grown by the added terminator.
    p += bufferSize;
    cursor = p;
    return true;
}

// Holds the caller's cursor by reference, so it moves with each value read, even when a later one
// fails.
class NestedLayoutReader
{
public:
    NestedLayoutReader(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int version, bool swap)
        : m_Tree(tree), m_Cursor(cursor), m_End(end), m_Version(version), m_Swap(swap)
    {
        // The fixed part of one record: two terminators and the 32-bit values this version
        // stores. A child count must leave room for that many records.
        int values = 4; // byte size, is array, version, child count
        if (version == 2)
            ++values;
        if (version != 3)
            values += 2; // index, meta flags
        // Version 3 gives 2 + 4 * 4 = 18 bytes, version 2 gives 2 + 4 * 7 = 30, and other versions
        // give 2 + 4 * 6 = 26.
        m_MinimumRecordSize = 2 + 4 * static_cast<uint32_t>(values);
    }

    // Reads the record of the node at nodeIndex and, below it, its children's records.
    bool ReadNode(size_t nodeIndex, int depth)
    {
        // The nesting comes from the data, so this limit bounds the recursion. The root counts as
        // depth 1.
        if (depth > kTypeTreeMaxNestingDepth)
            return Fail();
        std::string type, name;
        ReadZeroTerminatedText(m_Cursor, m_End, type);
        ReadZeroTerminatedText(m_Cursor, m_End, name);
        int32_t byteSize = 0, skipped = 0, index = -1, isArray = 0, version = 0, childCount = 0;
        uint32_t metaFlag = 0;
        if (!ReadStored(m_Cursor, m_End, m_Swap, byteSize))
            return Fail();
        if (m_Version == 2 && !ReadStored(m_Cursor, m_End, m_Swap, skipped))
            return Fail();
        if (m_Version != 3 && !ReadStored(m_Cursor, m_End, m_Swap, index))
            return Fail();
        if (!ReadStored(m_Cursor, m_End, m_Swap, isArray) || !ReadStored(m_Cursor, m_End, m_Swap, version))
            return Fail();
        if (m_Version != 3 && !ReadStored(m_Cursor, m_End, m_Swap, metaFlag))
            return Fail();
        if (!ReadStored(m_Cursor, m_End, m_Swap, childCount))
            return Fail();

        uint32_t typeReference = m_Tree.InternString(type.c_str());
        // These two stored type names are replaced, so such nodes match nodes whose type is "int"
        // or "unsigned int".
        if (type == "SInt32")
            typeReference = m_Tree.InternString("int");
        else if (type == "UInt32")
            typeReference = m_Tree.InternString("unsigned int");
        const uint32_t nameReference = m_Tree.InternString(name.c_str());

        // This reference is used up before AddChild runs below, which may move the node array.
        TypeTreeNode& node = m_Tree.GetNodes()[nodeIndex];
        node.m_TypeStrOffset = typeReference;
        node.m_NameStrOffset = nameReference;
        node.m_ByteSize = byteSize;
        node.m_Index = index;
        node.m_IsArray = static_cast<uint8_t>(isArray);
        node.m_Version = static_cast<int16_t>(version);
        node.m_MetaFlag = metaFlag;

        // A stored -1 becomes 4294967295 here, so the upper bounds below serve for negative counts
        // too.
        const uint32_t count = static_cast<uint32_t>(childCount);
        if (count > kTypeTreeMaxChildCount)
            return Fail();
        // In version 3, 100 children need at least 1800 bytes; with fewer left the count is
        // refused before a child is added.
        if (uint64_t(count) * m_MinimumRecordSize > uint64_t(m_End - m_Cursor))
            return Fail();
        for (uint32_t i = 0; i < count; ++i)
        {
            const size_t child = m_Tree.AddChild(nodeIndex);
            // The level that failed has already logged, so the levels above only pass the result
            // on. Nodes added so far stay in the tree.
            if (!ReadNode(child, depth + 1))
                return false;
        }
        return true;
    }

private:
    bool Fail()
    {
        ErrorString(kTypeTreeHeaderInvalidMessage);
        return false;
    }

    TypeTree& m_Tree;
    const uint8_t*& m_Cursor;
    const uint8_t* m_End;
    int m_Version;
    bool m_Swap;
    uint32_t m_MinimumRecordSize;
};
} // namespace

// Versions 10 and 12 upwards use the flat layout; 11 and those below 10 use nested records. A
// failed nested read can leave the tree partly filled, so its contents count only after true.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int fileFormatVersion,
                  bool swapEndian)
{
    if (cursor == nullptr || end < cursor)
        return false;
    if (fileFormatVersion == 10 || fileFormatVersion > 11)
        return ReadFlatLayout(tree, cursor, end, swapEndian);
    // The nested reader fills node 0 instead of adding it, so a root has to exist.
    if (tree.GetNodes().empty())
        tree.Reset();
    NestedLayoutReader reader(tree, cursor, end, fileFormatVersion, swapEndian);
    return reader.ReadNode(0, 1);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// Prints a node before its children, one line each. The indent follows the level in the whole
// tree, so a subtree whose root is at level 2 starts with four spaces.
void PrintNode(const TypeTreeIterator& it, std::string& out)
{
    const TypeTreeNode& node = it.GetNode();
    out.append(size_t(node.m_Level) * 2, ' ');
    out += it.Type();
    out += ' ';
    out += it.Name();
    out += " size:" + std::to_string(node.m_ByteSize);
    out += " index:" + std::to_string(node.m_Index);
    out += " isArray:" + std::to_string(int(node.m_IsArray));
    out += " flags:" + std::to_string(node.m_MetaFlag);
    out += '\n';
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        PrintNode(child, out);
}
} // namespace

std::string DebugPrintTypeTree(TypeTreeIterator it)
{
    std::string out;
    if (!it.IsNull())
        PrintNode(it, out);
    return out;
}
