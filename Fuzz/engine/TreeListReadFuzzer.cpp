// Reads arbitrary bytes as a stored terrain asset and works on its tree lists: through the
// streamed reader in both byte orders and through the tolerant reader with the current
// layout. Whatever the lists say, validation leaves every instance inside [0, 1]^3 with an
// existing prototype; the prototype records (prefabs that do not resolve here) are invalid;
// planting, removal, re-placement and a partition of the instances stay inside the lists (the
// sanitizer watches), and what is written reads back to the same lists.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Fuzz/engine/TerrainFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBSP.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckValid(const TreeDatabase& trees)
{
    const int prototypes = int(trees.GetTreePrototypes().size());
    for (const TreeInstance& tree : trees.GetInstances())
    {
        if (tree.index < 0 || tree.index >= prototypes)
            abort();
        for (int axis = 0; axis < 3; ++axis)
            if (!(tree.position[axis] >= 0.0f && tree.position[axis] <= 1.0f))
                abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TerrainData& terrain = FuzzedTerrainData();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(terrain, mode, data + 1, size - 1, FuzzedTerrainDataTree(), mode == 3);
    TreeDatabase& trees = terrain.GetTreeDatabase();
    // Huge lists are read (the readers bound them by the data) but not worked on at length.
    if (trees.GetInstances().size() > 20000 || trees.GetTreePrototypes().size() > 1000)
        return 0;
    trees.ValidateTrees();
    CheckValid(trees);
    trees.RefreshPrototypes();
    if (trees.GetPrototypes().size() != trees.GetTreePrototypes().size())
        abort();
    for (const TreeDatabase::Prototype& prototype : trees.GetPrototypes())
        if (prototype.type != TreeDatabase::kPrototypeInvalid)
            abort();
    TreeInstance planted;
    planted.position = Vector3f(0.5f, 2.0f, 0.5f);
    planted.index = trees.GetTreePrototypes().empty() ? 0 : int(trees.GetTreePrototypes().size()) - 1;
    const size_t before = trees.GetInstances().size();
    if (trees.AddTree(planted) != !trees.GetTreePrototypes().empty())
        abort();
    trees.RecalculateTreePositions();
    CheckValid(trees);
    const size_t planted_count = trees.GetInstances().size();
    const int removed = trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.01f, -1);
    if (removed < 0 || trees.GetInstances().size() != planted_count - size_t(removed) ||
        (planted_count > before && removed == 0))
        abort(); // the planted tree stands at the centre of the circle
    CheckValid(trees);
    const Vector3f size3 = terrain.GetHeightmap().GetSize();
    if (BuildTreeBSP(trees, Vector3f(0, 0, 0), size3, 500) != nullptr)
        abort(); // no prototype is soft-occlusion here

    const std::vector<TreeInstance> instances = trees.GetInstances();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    terrain.VirtualRedirectTransfer(writer);
    if (!writer.GetCachedWriter().FinishWriting())
        abort();
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    terrain.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().IsOutOfBounds() || reader.GetCachedReader().End() != bytes.size())
        abort();
    if (trees.GetInstances().size() != instances.size())
        abort();
    for (size_t i = 0; i < instances.size(); ++i)
        if (std::memcmp(&trees.GetInstances()[i], &instances[i], 36) != 0)
            abort();
    return 0;
}
