#pragma once
// Set-up shared by the UI tests: the engine class table with the game-object classes, and a
// new UI object (canvas, renderer, group) of a class given its real factory.

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>

namespace uitest
{
// A new object of the class; the caller destroys it (Object::DestroySingleObject), or its
// game object does.
template <class T> T* Produce()
{
    gotest::EnsureGameObjectClasses();
    Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic());
    if (record == nullptr)
    {
        T::RegisterClass();
        Object::InitializeAllClasses();
        record = Object::ClassIDToRTTI(T::GetClassIDStatic());
    }
    if (record->factory == nullptr)
        record->factory = &T::PRODUCE;
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The object's stored bytes, as the native-order writer gives them.
inline dynamic_array<uint8_t> StoredBytes(Object& source)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    source.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// Reads the bytes into `target` through the tolerant reader with the type tree of `layout`,
// as a load would; true when the reader ran past the data. The target is left on no game
// object (the stored reference names the writer's).
inline bool ReadStoredBytes(Object& layout, Zelva::Component& target, const dynamic_array<uint8_t>& bytes)
{
    TypeTree tree;
    BuildTypeTreeForObject(layout, tree, 0);
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).StartReading(cacher, 0, bytes.size());
    target.VirtualRedirectTransfer(reader);
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    target.SetGameObjectInternal(nullptr);
    return outOfBounds;
}
} // namespace uitest
