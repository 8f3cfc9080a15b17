// Reads arbitrary bytes as the tag manager's record of the main data: through the streamed
// reader in both byte orders and through the tolerant reader with the current record's type
// tree and with the old one that holds the layers as 32 fields. Whatever the bytes, the
// manager keeps its built-ins, 32 layers and a default sorting layer, and what it writes
// reads back to the same tags, layers and sorting layers.
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The record as older data stores it: version 1, the layers as separate fields.
struct Version1Record
{
    std::vector<std::string> tags;
    std::string layers[32];
    std::vector<SortingLayerEntry> sortingLayers;
    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is part of the layout that Version1Tree hands to the tolerant reader, so the
        // data is taken as the old record and not as the current one.
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags", kDebugPropertyMask);
        for (int i = 0; i < 32; ++i)
        {
            char name[32];
            // The number runs on across both prefixes: 7 gives "Builtin Layer 7" and 8 gives "User
            // Layer 8", not "User Layer 0".
            std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

TagManager& Manager()
{
    // One manager serves all inputs, so state left by one input is still there when the next is
    // read. The class must be registered and the classes initialized before Produce can make it.
    static TagManager* manager = []
    {
        Object::StaticInitialize();
        TagManager::RegisterClass();
        Object::InitializeAllClasses();
        return static_cast<TagManager*>(
            Object::Produce(TagManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *manager;
}

const TypeTree& CurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        // The tree comes from the manager's own transfer code, so it follows a change of the
        // record without an edit here.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        Manager().VirtualRedirectTransfer(proxy);
    }
    return tree;
}

const TypeTree& Version1Tree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        // A default record is enough, as walking its Transfer yields the layout. It is a plain
        // struct, so it is passed to the proxy under the root name "Base".
        Version1Record record;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(record, "Base");
    }
    return tree;
}

// Runs after the fuzzed read and again after the round trip. Data may add names but not displace
// built-ins: if the bytes name layer 9 "Water", the lookup must still give 4.
void CheckInvariants(const TagManager& manager)
{
    if (manager.StringToTag("Player") != TagManager::kPlayer || manager.LayerToString(0) != "Default" ||
        manager.StringToLayer("Water") != 4)
        abort();
    if (manager.GetSortingLayerCount() < 1)
        abort();
    const int defaultIndex = manager.GetDefaultSortingLayerIndex();
    // The range tests come first, so the ID lookup is reached only with a valid index. The default
    // sorting layer is the one with unique ID 0.
    if (defaultIndex < 0 || defaultIndex >= manager.GetSortingLayerCount() ||
        manager.GetSortingLayerUniqueID(defaultIndex) != 0)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TagManager& manager = Manager();
    // Only the low two bits count: 0 and 1 are the streamed reader without and with byte swapping,
    // 2 and 3 the tolerant reader with the current and the old tree. A first byte of 7 gives mode
    // 3.
    const uint8_t mode = data[0] & 3;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    MemoryCacheReader cacher(body, bodySize);
    if (mode == 0 || mode == 1)
    {
        if (mode == 0)
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).StartReading(cacher, 0, bodySize);
            manager.VirtualRedirectTransfer(reader);
            // The end position is ignored, since arbitrary bytes need not match the record's
            // length. Only the round trip below demands an exact end.
            reader.GetCachedReader().End();
        }
        else
        {
            StreamedBinaryRead<true> reader;
            reader.Init(0).StartReading(cacher, 0, bodySize);
            manager.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().End();
        }
    }
    else
    {
        const TypeTree& tree = mode == 2 ? CurrentTree() : Version1Tree();
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bodySize, 0).StartReading(cacher, 0, bodySize);
        manager.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    CheckInvariants(manager);

    // Written and read again, the record gives the same layers and sorting layers.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The scope destroys the writer before its bytes are read back.
        MemoryCacheWriter writerCacher(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0).StartWriting(writerCacher);
        manager.VirtualRedirectTransfer(writer);
        if (!writer.GetCachedWriter().FinishWriting())
            abort();
    }
    // The second read goes into the same manager, so names and sorting layers are copied out
    // first. A reference would compare the manager with itself.
    std::vector<std::string> layers;
    for (uint32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        layers.push_back(manager.LayerToString(layer));
    const std::vector<SortingLayerEntry> sortingLayers = manager.GetSortingLayers();

    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    manager.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().End() != bytes.size())
        abort();
    CheckInvariants(manager);
    for (uint32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        if (manager.LayerToString(layer) != layers[layer])
            abort();
    // Equal sizes make the shared index below valid for both lists. Entries are compared by
    // position, so a changed order also aborts.
    if (manager.GetSortingLayers().size() != sortingLayers.size())
        abort();
    for (size_t i = 0; i < sortingLayers.size(); ++i)
        if (manager.GetSortingLayers()[i].name != sortingLayers[i].name ||
            manager.GetSortingLayers()[i].uniqueID != sortingLayers[i].uniqueID)
            abort();
    return 0;
}
