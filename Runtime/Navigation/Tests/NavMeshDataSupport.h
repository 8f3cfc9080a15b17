#pragma once
// Making NavMeshData objects and moving them through the streamed back ends, for the asset
// tests and the fuzz target.

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

namespace navtest
{
// A new object of a navigation class, its class registered (with the derivation table that
// reference casts use) and given its factory; the caller destroys it.
template <typename T> T* NewNavObject()
{
    Object::StaticInitialize();
    classtest::EnsureClasses<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

inline NavMeshData* NewNavMeshData()
{
    return NewNavObject<NavMeshData>();
}

// A tile record holding a copy of the blob's bytes.
inline NavMeshTileData TileFromBlob(const Blob& blob)
{
    NavMeshTileData tile;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(blob.words.data());
    tile.m_MeshData.assign(p, p + blob.size);
    return tile;
}

struct ScopedNavMeshData
{
    NavMeshData* data = NewNavMeshData();
    ScopedNavMeshData() = default;
    ScopedNavMeshData(const ScopedNavMeshData&) = delete;
    ScopedNavMeshData& operator=(const ScopedNavMeshData&) = delete;
    ~ScopedNavMeshData() { Object::DestroySingleObject(data); }
    NavMeshData* operator->() const { return data; }
    NavMeshData& operator*() const { return *data; }
};

template <bool kSwap> dynamic_array<uint8_t> WriteNavMeshData(NavMeshData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed<kSwap>(data, bytes);
    return bytes;
}

// Reads the bytes into the asset; true when the reader stayed inside them.
template <bool kSwap> bool ReadNavMeshData(NavMeshData& data, const dynamic_array<uint8_t>& bytes)
{
    const bool inside = !streamtest::ReadStreamed<kSwap>(data, bytes).outOfBounds;
    return inside;
}
} // namespace navtest
