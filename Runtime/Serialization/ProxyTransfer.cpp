/*
 * Builds a type tree by walking an object's fields without reading or writing their values.
 * BeginTransfer adds a node under the one on top of the stack and pushes it; EndTransfer pops it
 * and folds its size and alignment flag into its parent. The first transfer fills node 0, which
 * must already exist in the tree. Calls must therefore nest, and sizes, versions and flags are set
 * while their node is still open.
 */
#include "Runtime/Serialization/ProxyTransfer.h"

#include <cstdint>

ProxyTransfer::ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectPtr, size_t objectSize)
    : m_Tree(tree), m_ObjectPtr(static_cast<const char*>(objectPtr)), m_ObjectSize(objectSize),
      m_ScriptingObjectPtr(nullptr), m_ScriptingObjectSize(0), m_Index(0)
{
    m_Flags = flags;
    m_Stack.reserve(32);
}

// Must run before the transfers of the managed fields, since offsets are computed as each node
// opens.
void ProxyTransfer::SetScriptingObject(void* objectPtr, size_t objectSize)
{
    m_ScriptingObjectPtr = static_cast<const char*>(objectPtr);
    m_ScriptingObjectSize = objectSize;
}

void ProxyTransfer::BeginTransfer(const char* name, const char* typeName, char* fieldAddress,
                                  uint32_t metaFlags)
{
    size_t index;
    if (m_Stack.empty())
    {
        index = 0;
        m_Tree.GetNodes()[0].m_MetaFlag = metaFlags;
    }
    else
    {
        Entry& parent = m_Stack.back();
        index = m_Tree.AddChild(parent.node);
        parent.lastChild = index;
        const uint32_t inherited = m_Tree.GetNodes()[parent.node].m_MetaFlag | metaFlags;
        // A child takes every flag of its parent except the one saying a descendant aligns.
        m_Tree.GetNodes()[index].m_MetaFlag = inherited & ~uint32_t(kTypeTreeAnyChildAlignsMetaFlag);
    }
    const uint32_t typeReference = m_Tree.InternString(typeName);
    const uint32_t nameReference = m_Tree.InternString(name);
    TypeTreeNode& node = m_Tree.GetNodes()[index];
    node.m_TypeStrOffset = typeReference;
    node.m_NameStrOffset = nameReference;
    node.m_ByteSize = 0;
    // An ignored node takes no number, so the nodes after it are numbered as if it were absent.
    if ((node.m_MetaFlag & kTypeTreeNoIndexMetaFlag) && (m_Flags & kIgnoreDebugPropertiesForIndex))
        node.m_Index = -1;
    else
        node.m_Index = m_Index++;

    if (m_ObjectPtr != nullptr && fieldAddress != nullptr)
    {
        // Compared as integers: the field may lie in neither object.
        const uintptr_t field = reinterpret_cast<uintptr_t>(fieldAddress);
        const uintptr_t object = reinterpret_cast<uintptr_t>(m_ObjectPtr);
        const uintptr_t managed = reinterpret_cast<uintptr_t>(m_ScriptingObjectPtr);
        // The lower bound is tested first because the unsigned subtraction would wrap. With the
        // object at 1000 and a size of 64, a field at 1016 gets offset 16; the same distance into
        // the managed object gives 0x80000010, the top bit telling the two apart.
        if (field >= object && field - object < m_ObjectSize)
            m_Tree.SetByteOffset(index, static_cast<int32_t>(field - object));
        else if (m_ScriptingObjectPtr != nullptr && field >= managed &&
                 field - managed < m_ScriptingObjectSize)
            m_Tree.SetByteOffset(index, static_cast<int32_t>(uint32_t(field - managed) | 0x80000000u));
    }
    m_Stack.push_back(Entry{index, kNoChild});
}

void ProxyTransfer::EndTransfer()
{
    if (m_Stack.empty())
        return;
    const size_t child = m_Stack.back().node;
    m_Stack.pop_back();
    if (m_Stack.empty())
        return;
    TypeTreeNode& parentNode = m_Tree.GetNodes()[m_Stack.back().node];
    const TypeTreeNode& childNode = m_Tree.GetNodes()[child];
    // A size of -1 is sticky: children of 4 and 8 bytes make 12, but one variable-size child makes
    // every enclosing node -1.
    if (parentNode.m_ByteSize != -1 && childNode.m_ByteSize != -1)
        parentNode.m_ByteSize += childNode.m_ByteSize;
    else
        parentNode.m_ByteSize = -1;
    if (childNode.m_MetaFlag & kTypeTreeAnyChildAlignsMetaFlag)
        parentNode.m_MetaFlag |= kTypeTreeAnyChildAlignsMetaFlag;
}

// Leaves the array node open, so the caller adds the element and then calls EndArrayTransfer.
void ProxyTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size,
                                       uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginTransfer("size", "int", reinterpret_cast<char*>(&size), kNoTransferFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void ProxyTransfer::EndArrayTransfer()
{
    SetCurrentByteSize(-1);
    EndTransfer();
}

void ProxyTransfer::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginTransfer("size", "int", reinterpret_cast<char*>(byteCount), kNoTransferFlags);
    SetCurrentByteSize(4);
    EndTransfer();
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    // Replaces the 4 + 1 bytes summed from the children, which would otherwise reach the parent as
    // a fixed size.
    SetCurrentByteSize(-1);
    EndTransfer();
    // Runs after the node closed, so it marks the whole block, now the parent's last child.
    Align();
}

void ProxyTransfer::Align()
{
    if (m_Stack.empty() || m_Stack.back().lastChild == kNoChild)
        return;
    m_Tree.GetNodes()[m_Stack.back().lastChild].m_MetaFlag |= kTypeTreeAlignAfterMetaFlag;
    // EndTransfer carries this flag up to each ancestor; the padding itself is never added to a
    // byte size.
    CurrentNode().m_MetaFlag |= kTypeTreeAnyChildAlignsMetaFlag;
}

void ProxyTransfer::SetVersion(int version)
{
    if (!m_Stack.empty())
        CurrentNode().m_Version = static_cast<int16_t>(version);
}

// Children opened later inherit these flags, those already added do not.
void ProxyTransfer::AddMetaFlag(uint32_t metaFlags)
{
    if (!m_Stack.empty())
        CurrentNode().m_MetaFlag |= metaFlags;
}
