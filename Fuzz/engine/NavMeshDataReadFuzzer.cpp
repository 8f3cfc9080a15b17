// Reads a baked navigation asset from arbitrary bytes, as a scene's data file would hand it
// over: the first byte picks the native (even) or byte-swapping (odd) streamed reader, the rest
// is the object. The asset's height meshes and heightmaps are then registered with a height
// query and sampled, and its tile blobs are offered to a navigation mesh. Nothing may read
// outside the data or the asset's arrays, and nothing may hang.
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
NavMeshData* NewFuzzedData()
{
    static bool ready = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        NavMeshData::RegisterClass();
        Object::InitializeAllClasses();
        if (Object::RTTI* record = Object::ClassIDToRTTI(NavMeshData::GetClassIDStatic());
            record != nullptr && record->factory == nullptr)
            record->factory = &NavMeshData::PRODUCE;
        ignoredlog::Install();
        return true;
    }();
    (void)ready;
    return static_cast<NavMeshData*>(
        Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

template <bool kSwap> void Read(NavMeshData& data, const uint8_t* body, size_t size)
{
    MemoryCacheReader cacher(body, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    data.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    dtInstallMallocAllocHooks();
    NavMeshData* data = NewFuzzedData();
    if ((bytes[0] & 1) == 0)
        Read<false>(*data, bytes + 1, size - 1);
    else
        Read<true>(*data, bytes + 1, size - 1);

    HeightMeshQuery heights;
    heights.Init(0.525f, data->GetNavMeshParams().cellSize);
    heights.AddData(1, &data->GetHeightMeshes(), &data->GetHeightmaps());
    for (const HeightMeshData& mesh : data->GetHeightMeshes())
    {
        // Sample at the mesh's centre and at its vertices (a few of them).
        Vector3f p = mesh.m_Bounds.GetCenter();
        heights.GetHeight(p);
        for (size_t i = 0; i < mesh.m_Vertices.size() && i < 8; ++i)
        {
            Vector3f v = mesh.m_Vertices[i];
            heights.GetHeight(v);
        }
    }
    heights.RemoveData(1);

    dtNavMesh* mesh = dtAllocNavMesh();
    const NavMeshParams& params = data->GetNavMeshParams();
    dtNavMeshParams meshParams = {params.tileSize, params.walkableHeight, params.walkableRadius,
                                  params.walkableClimb, params.cellSize};
    if (!(meshParams.tileSize > 0.01f && meshParams.tileSize < 1e6f))
        meshParams.tileSize = 4.0f;
    if (mesh->init(meshParams) == DT_SUCCESS)
    {
        const std::vector<NavMeshTileData>& tiles = data->GetNavMeshTiles();
        for (size_t i = 0; i < tiles.size() && i < 16; ++i)
        {
            NavMeshTileData& tile = const_cast<NavMeshTileData&>(tiles[i]);
            if (!tile.m_MeshData.empty())
                mesh->addTile(tile.m_MeshData.data(), static_cast<int>(tile.m_MeshData.size()), 0, 0,
                              nullptr);
        }
    }
    dtFreeNavMesh(mesh);
    Object::DestroySingleObject(data);
    dtRemoveAllocHooks();
    return 0;
}
