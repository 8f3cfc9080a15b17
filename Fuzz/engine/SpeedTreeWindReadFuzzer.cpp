// Reads arbitrary bytes as a stored tree wind asset: through the streamed reader in both byte
// orders and through the tolerant reader with the current layout, natively and byte-swapped.
// Whatever the data says, reading stays inside it (the sanitizer watches), and what the asset
// writes is its 1376-byte wind after the name and reads back bit for bit.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
SpeedTreeWindAsset& FuzzedAsset()
{
    static SpeedTreeWindAsset* asset = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        RegisterSpeedTreeWindAssetClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        return static_cast<SpeedTreeWindAsset*>(
            Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *asset;
}

const TypeTree& CurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        BuildTypeTreeForObject(FuzzedAsset(), tree, 0);
    }
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SpeedTreeWindAsset& asset = FuzzedAsset();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(asset, mode, data + 1, size - 1, CurrentTree(), mode == 3);

    SpeedTreeWind wind;
    std::memcpy(static_cast<void*>(&wind), &asset.GetWind(), sizeof(SpeedTreeWind));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    asset.VirtualRedirectTransfer(writer);
    if (!writer.GetCachedWriter().FinishWriting() || bytes.size() < 1376)
        abort();
    if (std::memcmp(bytes.data() + bytes.size() - 1376, &wind, 1376) != 0)
        abort();
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    asset.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().IsOutOfBounds() || reader.GetCachedReader().End() != bytes.size())
        abort();
    if (std::memcmp(&asset.GetWind(), &wind, 1376) != 0)
        abort();
    return 0;
}
