#pragma once
// Making NavMeshData objects and moving them through the streamed back ends, for the asset
// tests and the fuzz target.

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace navtest
{
// A new asset; the caller destroys it (Object::DestroySingleObject).
inline NavMeshData* NewNavMeshData()
{
    Object::StaticInitialize();
    if (Object::ClassIDToRTTI(NavMeshData::GetClassIDStatic()) == nullptr)
    {
        NavMeshData::RegisterClass();
        Object::InitializeAllClasses(); // the derivation table PPtr casts use
    }
    Object::RTTI* record = Object::ClassIDToRTTI(NavMeshData::GetClassIDStatic());
    if (record != nullptr && record->factory == nullptr)
        record->factory = &NavMeshData::PRODUCE;
    return static_cast<NavMeshData*>(
        Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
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
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0).StartWriting(cacher);
    data.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// Reads the bytes into the asset; true when the reader stayed inside them.
template <bool kSwap> bool ReadNavMeshData(NavMeshData& data, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    data.VirtualRedirectTransfer(reader);
    const bool inside = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    return inside;
}
} // namespace navtest
