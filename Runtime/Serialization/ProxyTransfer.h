#pragma once
// The type-tree builder: a transfer back end that appends one node per visited field to a
// TypeTree, in Transfer order, with the field's name, type name, byte size, version and meta
// flags, and records where in the object (or in its managed instance) each field lives.

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ProxyTransfer : public TransferBase
{
public:
    // objectPtr and objectSize bound the byte offsets recorded for fields; a null object
    // records none.
    ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectPtr, size_t objectSize);

    // The managed instance of a script component: fields inside it get their offset with
    // bit 31 set.
    void SetScriptingObject(void* objectPtr, size_t objectSize);

    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool NeedNonCriticalMetaFlags() const { return (m_Flags & kDontRequireAllMetaFlags) == 0; }
    bool GetTransferFileInfo(uint32_t*, const char**) const { return false; }

    template <typename T> void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(), reinterpret_cast<char*>(&data), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template <typename T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName,
                                uint32_t metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, reinterpret_cast<char*>(&data), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    // A basic value of n bytes is a node of byte size n.
    template <typename T> void TransferBasicData(T&) { SetCurrentByteSize(static_cast<int32_t>(sizeof(T))); }

    // The array node with its "size", then one element "data" declared by its own transfer.
    template <typename Container> void TransferArray(Container&, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename ContainerTraits<Container>::value_type Element;
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        Element element = Element();
        Transfer(element, "data");
        EndArrayTransfer();
    }

    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t, void*, uint32_t = kNoTransferFlags) {}

    void Align();
    void SetVersion(int version);
    void AddMetaFlag(uint32_t metaFlags);

    // The node operations the field transfers above are made of.
    void BeginTransfer(const char* name, const char* typeName, char* fieldAddress, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, uint32_t metaFlags);
    void EndArrayTransfer();

    // The node being built (empty before the root is begun and after it is ended).
    TypeTreeIterator GetCurrentNode() const
    {
        return m_Stack.empty() ? TypeTreeIterator() : TypeTreeIterator(&m_Tree, m_Stack.back().node);
    }

private:
    struct Entry
    {
        size_t node;
        size_t lastChild; // kNoChild until the first child is added
    };
    static constexpr size_t kNoChild = ~size_t(0);

    TypeTreeNode& CurrentNode() { return m_Tree.GetNodes()[m_Stack.back().node]; }
    void SetCurrentByteSize(int32_t size) { CurrentNode().m_ByteSize = size; }

    TypeTree& m_Tree;
    std::vector<Entry> m_Stack;
    const char* m_ObjectPtr;
    size_t m_ObjectSize;
    const char* m_ScriptingObjectPtr;
    size_t m_ScriptingObjectSize;
    int32_t m_Index;
};
