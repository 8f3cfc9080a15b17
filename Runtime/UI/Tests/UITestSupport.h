#pragma once
// Set-up shared by the UI tests: the engine class table with the game-object classes, and a
// new UI object (canvas, renderer, group) of a class given its real factory.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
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
    classtest::EnsureClasses<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The object's stored bytes, as the native-order writer gives them.
inline dynamic_array<uint8_t> StoredBytes(Object& source)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(source, bytes);
    return bytes;
}

// Reads the bytes into `target` through the tolerant reader with the type tree of `layout`,
// as a load would; true when the reader ran past the data. The target is left on no game
// object (the stored reference names the writer's).
inline bool ReadStoredBytes(Object& layout, Zelva::Component& target, const dynamic_array<uint8_t>& bytes)
{
    TypeTree tree;
    BuildTypeTreeForObject(layout, tree, 0);
    const bool outOfBounds = streamtest::ReadSafeBinary(target, tree.Root(), bytes).outOfBounds;
    target.SetGameObjectInternal(nullptr);
    return outOfBounds;
}
} // namespace uitest
