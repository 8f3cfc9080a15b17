#pragma once
// Type trees: the serialized layout of one class as a flat pre-order array of 24-byte node
// records (field name, type name, byte size, version, flags, depth), the tree's own string
// buffer for names that are not common names, and the byte offset of each field inside the
// object. Also the reader of the two stored layouts found in serialized-file metadata.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

// Meta-flag bits the type-tree code interprets.
enum
{
    kTypeTreeNoIndexMetaFlag = 0x1000,
    kTypeTreeAlignAfterMetaFlag = 0x4000,
    kTypeTreeAnyChildAlignsMetaFlag = 0x8000
};

// A string reference with this bit set is an offset into the common-string buffer.
constexpr uint32_t kCommonStringReferenceBit = 0x80000000u;

// Limits of the nested stored layout.
constexpr int kTypeTreeMaxNestingDepth = 50;
constexpr uint32_t kTypeTreeMaxChildCount = 5000;

// Logged when a stored tree of the nested layout breaks a limit or is cut short.
extern const char* const kTypeTreeHeaderInvalidMessage;

// Allocates under kMemTypeTree, so the node, string and offset arrays are counted there.
template <typename T> struct TypeTreeAllocator
{
    typedef T value_type;
    TypeTreeAllocator() = default;
    template <typename U> TypeTreeAllocator(const TypeTreeAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* block = malloc_internal(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemTypeTree,
                                      kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free_alloc_internal(block, kMemTypeTree); }
    template <typename U> bool operator==(const TypeTreeAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const TypeTreeAllocator<U>&) const { return false; }
};

// One node; the same 24 bytes, in this order, are the record of the flat stored layout.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;

    // The node a new tree's root and every added child start as.
    static TypeTreeNode Make(uint8_t level)
    {
        TypeTreeNode node;
        node.m_Version = 1;
        node.m_Level = level;
        node.m_IsArray = 0;
        node.m_TypeStrOffset = 0;
        node.m_NameStrOffset = 0;
        node.m_ByteSize = -1;
        node.m_Index = -1;
        node.m_MetaFlag = 0;
        return node;
    }
};
static_assert(sizeof(TypeTreeNode) == 24, "the node record is the stored 24-byte record");
static_assert(offsetof(TypeTreeNode, m_TypeStrOffset) == 4 && offsetof(TypeTreeNode, m_ByteSize) == 12 &&
                  offsetof(TypeTreeNode, m_MetaFlag) == 20,
              "stored field offsets");

class TypeTree;

// A (tree, node index) pair; the empty iterator has no tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_NodeIndex(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t nodeIndex) : m_Tree(tree), m_NodeIndex(nodeIndex) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTypeTree() const { return m_Tree; }
    size_t GetNodeIndex() const { return m_NodeIndex; }

    const TypeTreeNode& GetNode() const;
    // Texts of the type and of the name ("" for a reference that lies outside its buffer).
    const char* Type() const;
    const char* Name() const;

    // First child: the next node when its level is this level + 1, else empty.
    TypeTreeIterator Children() const;
    // Next sibling (scans over this node's subtree), empty when there is none.
    TypeTreeIterator Next() const;
    // Parent (scans backward), empty at the root.
    TypeTreeIterator Parent() const;
    // The last sibling reached by repeated Next (this one when there is no next).
    TypeTreeIterator Last() const;
    // The recorded byte offset of the field inside its object, -1 when none.
    int32_t GetByteOffset() const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_NodeIndex == other.m_NodeIndex);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    size_t m_NodeIndex;
};

// The descendant of start named by a dotted path of field names ("m_Script", "a.b.c"); empty
// when a segment is not found.
TypeTreeIterator FindByPath(TypeTreeIterator start, const char* path);

class TypeTree
{
public:
    typedef std::vector<TypeTreeNode, TypeTreeAllocator<TypeTreeNode>> Nodes;
    typedef std::vector<char, TypeTreeAllocator<char>> StringBuffer;
    typedef std::vector<int32_t, TypeTreeAllocator<int32_t>> ByteOffsets;

    // One root node.
    TypeTree();
    TypeTree(const TypeTree& other) = default;
    TypeTree& operator=(const TypeTree& other) = default;

    // Back to the single root node, with empty strings and offsets.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    // Appends a child of the node at parentIndex (the tree is built strictly in pre-order);
    // returns the new node's index.
    size_t AddChild(size_t parentIndex);

    // The string reference for a text: the common-buffer offset with bit 31 for a common name,
    // else the offset of an equal string in this tree's buffer, appended when there is none.
    uint32_t InternString(const char* text);
    // The text of a reference ("" when it lies outside its buffer).
    const char* GetString(uint32_t reference) const;

    // Records the byte offset of a node's field; earlier unrecorded entries read -1.
    void SetByteOffset(size_t nodeIndex, int32_t offset);
    int32_t GetByteOffset(size_t nodeIndex) const
    {
        return nodeIndex < m_ByteOffsets.size() ? m_ByteOffsets[nodeIndex] : -1;
    }

    Nodes& GetNodes() { return m_Nodes; }
    const Nodes& GetNodes() const { return m_Nodes; }
    StringBuffer& GetStringBuffer() { return m_StringBuffer; }
    const StringBuffer& GetStringBuffer() const { return m_StringBuffer; }
    const ByteOffsets& GetByteOffsets() const { return m_ByteOffsets; }

private:
    Nodes m_Nodes;
    StringBuffer m_StringBuffer;
    ByteOffsets m_ByteOffsets;
};

// Two nodes are equal when byte size, version, name and type name are equal, their meta flags
// agree in bit 0x4000, and their children are pairwise equal with the same count. Indexes,
// offsets and the other flag bits are ignored.
bool IsEqual(TypeTreeIterator a, TypeTreeIterator b);
bool operator==(const TypeTree& a, const TypeTree& b);
inline bool operator!=(const TypeTree& a, const TypeTree& b)
{
    return !(a == b);
}

// Reads one stored type tree from serialized-file metadata into a fresh tree and advances
// the cursor. Flat layout (24-byte records) for format versions 10 and 12 and above, nested
// records for the others. Every count read from the data is checked against the bytes that
// remain before anything is allocated for it.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int fileFormatVersion,
                  bool swapEndian);

// The text from the cursor up to its terminator or up to the last byte before the end,
// whichever comes first; the cursor moves one byte past it (never past the end).
void ReadZeroTerminatedText(const uint8_t*& cursor, const uint8_t* end, std::string& text);

// A printable outline of the tree, one node per line (for messages and tests).
std::string DebugPrintTypeTree(TypeTreeIterator it);
