#pragma once
// The read step the object-reader fuzz targets share: an object read from the fuzzed bytes by
// the streamed reader in the file's byte order (mode 0) or swapped (mode 1), or by the tolerant
// reader over a stored type tree (modes 2 and 3; the caller picks the tree and whether that
// read swaps); and the objects and current-layout type trees those targets read into.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>

inline void ReadFuzzedObject(Object& object, int mode, const uint8_t* body, size_t size,
                             const TypeTree& tolerantTree, bool tolerantSwaps)
{
    MemoryCacheReader cacher(body, size);
    if (mode == 0)
    {
        StreamedBinaryRead<false> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    else if (mode == 1)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        SafeBinaryRead reader;
        reader.Init(tolerantTree.Root(), 0, size, tolerantSwaps ? uint32_t(kSwapEndianess) : 0u)
            .StartReading(cacher, 0, size);
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
}

// A fresh object of class T (whose class the caller has registered).
template <class T> T* ProduceFuzzedObject()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The type tree of T's current layout, built once from an object make() returns, which is then
// destroyed: the tree the tolerant reader reads the fuzzed bytes with.
template <class T> const TypeTree& CurrentLayoutTree(T* (*make)())
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        T* object = make();
        BuildTypeTreeForObject(*object, tree, 0);
        Object::DestroySingleObject(object);
    }
    return tree;
}
