/*
 * Runs an object's own VirtualRedirectTransfer against three back ends: a writer that fills a byte
 * array, a reader that takes the bytes back, and a proxy that records the fields as a type tree.
 * CopyObjectData chains them: it checks that the two objects match, writes the source to temporary
 * bytes, reads these into the destination and then wakes it.
 */
#include "Runtime/Serialization/TransferUtility.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

void WriteObjectToBytes(dynamic_array<uint8_t>& bytes, Object& object, uint32_t flags)
{
    bytes.clear();
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
    cache.StartWriting(cacher);
    object.VirtualRedirectTransfer(writer);
    size_t position = cache.GetPosition();
    // The position was taken before finishing, so it can be checked against the size the array
    // really reached. A mismatch is only logged; the bytes stay in the array.
    if (!cache.FinishWriting() || bytes.size() != position)
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader cacher(bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(flags);
    reader.SetMemoryLabel(object.GetMemoryLabel());
    cache.StartReading(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    if (cache.End() > bytes.size())
        ErrorString("Error while reading serialized data.");
}

void BuildTypeTreeForObject(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    // A class without RTTI, or without a positive size, is described with size 0.
    size_t size = rtti != nullptr && rtti->size > 0 ? static_cast<size_t>(rtti->size) : 0;
    ProxyTransfer proxy(tree, flags, &object, size);
    proxy.BeginTransfer("Base", object.GetClassName(), reinterpret_cast<char*>(&object), 0);
    object.VirtualRedirectTransfer(proxy);
    proxy.EndTransfer();
}

void CopyObjectData(Object& source, Object& destination)
{
    const uint32_t kCopyFlags = kPerformUnloadDependencyTracking;
    if (source.GetClassID() != destination.GetClassID())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Equal class IDs do not settle the layout for objects that need a tree of their own, so for
    // these the trees are compared too, before the destination is touched.
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree sourceTree;
        TypeTree destinationTree;
        BuildTypeTreeForObject(source, sourceTree, kCopyFlags);
        BuildTypeTreeForObject(destination, destinationTree, kCopyFlags);
        if (!(sourceTree == destinationTree))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, source, kCopyFlags);
    // Reads with the flags used for writing, since they can change what is transferred. Waking
    // comes last because it needs the copied state.
    ReadObjectFromBytes(destination, bytes, kCopyFlags);
    destination.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
