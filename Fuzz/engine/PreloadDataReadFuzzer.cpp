// Reads arbitrary bytes as a scene's preload list (the first byte picks the reader: streamed
// in either byte order, or tolerant through the record's type tree in either byte order).
// Whatever the bytes, the reference visit sees exactly the listed assets, and what the record
// writes reads back to the same name, assets and bundle names.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
PreloadData& Record()
{
    static PreloadData* record = []
    {
        Object::StaticInitialize();
        PreloadData::RegisterClass();
        Object::InitializeAllClasses();
        return static_cast<PreloadData*>(
            Object::Produce(PreloadData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *record;
}

const TypeTree& RecordTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        Record().VirtualRedirectTransfer(proxy);
    }
    return tree;
}

struct CountingFunctor : GenerateIDFunctor
{
    size_t seen = 0;
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        ++seen;
        return oldInstanceID;
    }
};

std::vector<int32_t> AssetIDs(const PreloadData& record)
{
    std::vector<int32_t> ids;
    for (const PPtr<Object>& asset : record.GetAssets())
        ids.push_back(asset.GetInstanceID());
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    PreloadData& record = Record();
    const uint8_t mode = data[0] & 3;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    ReadFuzzedObject(record, mode, body, bodySize, RecordTree(), mode == 3);

    CountingFunctor counter;
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&counter);
    record.VirtualRedirectTransfer(remap);
    if (counter.seen != record.GetAssets().size())
        abort();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter writerCacher(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0).StartWriting(writerCacher);
        record.VirtualRedirectTransfer(writer);
        if (!writer.GetCachedWriter().FinishWriting())
            abort();
    }
    const std::string name = record.GetName();
    const std::vector<int32_t> assets = AssetIDs(record);
    const std::vector<std::string> dependencies = record.GetDependencies();

    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    record.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().End() != bytes.size())
        abort();
    if (name != record.GetName() || assets != AssetIDs(record) || dependencies != record.GetDependencies())
        abort();
    return 0;
}
