// Reads arbitrary bytes as a controller constant tree into a block allocator: streamed in both
// byte orders, and through the tolerant reader with the current layout. Whatever the data says, the tree
// check runs over it; a tree that passes has its states looked up and is written again (the sanitizer watches
// every access).
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
const TypeTree& CurrentTree()
{
    static TypeTree* tree = []
    {
        TypeTree* built = new TypeTree();
        ChainedBlockAllocator scratch(4096);
        ProxyTransfer proxy(*built, 0, nullptr, 0);
        proxy.Transfer(*NewBlobRecord<ControllerConstant>(scratch), "m_Controller");
        return built;
    }();
    return *tree;
}

// kind 0: native stream, 1: swapped stream, 2: tolerant reader.
void ReadAndWalk(const uint8_t* data, size_t size, int kind)
{
    ChainedBlockAllocator allocator(4096);
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return;
    MemoryCacheReader cacher(data, size);
    if (kind == 2)
    {
        SafeBinaryRead reader;
        reader.Init(CurrentTree().Root(), 0, size, 0).StartReading(cacher, 0, size);
        reader.SetUserData(&allocator);
        reader.Transfer(*constant, "m_Controller");
    }
    else if (kind == 1)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        reader.SetUserData(&allocator);
        reader.Transfer(*constant, "m_Controller");
        reader.GetCachedReader().End();
    }
    else
    {
        StreamedBinaryRead<false> reader;
        reader.Init(0).StartReading(cacher, 0, size);
        reader.SetUserData(&allocator);
        reader.Transfer(*constant, "m_Controller");
        reader.GetCachedReader().End();
    }

    std::string problem;
    if (!CheckControllerConstant(*constant, 4, &problem))
        return;
    for (uint32_t i = 0; i < constant->m_StateMachineCount; ++i)
        FindStateIndex(BlobRecordAt(constant->m_StateMachineArray, i), 0x12345678u);
    FindParameterIndex(constant->m_Values.Get(), 1u);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter written(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(written);
    writer.SetUserData(&allocator);
    writer.Transfer(*constant, "m_Controller");
    writer.GetCachedWriter().FinishWriting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool prepared = false;
    if (!prepared)
    {
        prepared = true;
        ignoredlog::Install();
    }
    for (int kind = 0; kind < 3; ++kind)
        ReadAndWalk(data, size, kind);
    return 0;
}
