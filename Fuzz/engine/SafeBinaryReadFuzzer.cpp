// Reads arbitrary object data through the type-tree-driven reader. The input carries a stored
// type tree (any layout, any content: negative byte sizes, wild levels, huge counts) followed
// by the object's bytes; when the tree does not read, the class's own tree is used, so the
// data alone is fuzzed too. The class asks for fields in another order, under renamed and
// retyped names, so walking, name conversions and converters all run. Every count is checked
// against what remains of the object's data: nothing may allocate more than a small multiple
// of the input, read outside it, or loop without consuming it.
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Inner
{
    int16_t small = 0;
    std::string label;
    std::vector<uint8_t> bytes;
    static const char* GetTypeString() { return "Inner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(label, "label");
        transfer.Transfer(bytes, "bytes");
        if (transfer.IsOldVersion(1))
            small = -small;
    }
};

// The layout the data was "written" with.
struct Written
{
    bool enabled = false;
    int32_t i32 = 0;
    double d = 0;
    uint64_t u64 = 0;
    std::string name;
    std::vector<int32_t> ints;
    dynamic_array<float> floats;
    std::vector<std::string> names;
    std::vector<Inner> inners;
    std::vector<std::pair<int32_t, std::vector<uint16_t>>> pairs;
    std::vector<std::vector<std::vector<int8_t>>> nested;
    dynamic_array<uint32_t> imageArray;
    std::vector<uint8_t> blob;

    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(i32, "i32");
        transfer.Transfer(d, "d");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(name, "name");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(names, "names");
        transfer.Transfer(inners, "inners");
        transfer.Transfer(pairs, "pairs");
        transfer.Transfer(nested, "nested");
        transfer.EnableResourceImage(kGPUResourceImage);
        transfer.Transfer(imageArray, "imageArray");
        uint32_t size = 0;
        transfer.TransferTypeless(&size, "blob");
        blob.resize(size);
        transfer.TransferTypelessData(size, blob.data());
    }
};

// The current layout: other order, a renamed field, other types.
struct Current
{
    std::vector<Inner> inners;
    std::string title; // was "name"
    int64_t i32 = 0;   // was int
    float d = 0;       // was double
    uint8_t u64 = 0;   // was UInt64
    std::vector<std::vector<std::vector<int8_t>>> nested;
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, std::vector<uint16_t>>> pairs;
    std::vector<int16_t> ints; // was int elements
    int32_t enabled = 0;       // was bool
    dynamic_array<float> floats;
    std::vector<uint8_t> blob;

    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inners, "inners");
        transfer.Transfer(title, "title");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(d, "d");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(nested, "nested");
        transfer.Transfer(names, "names");
        transfer.Transfer(pairs, "pairs");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(floats, "floats");
        uint32_t size = 0;
        transfer.TransferTypeless(&size, "blob");
        blob.resize(size);
        transfer.TransferTypelessData(size, blob.data());
    }
};

bool Check(size_t count, size_t limit)
{
    return count <= limit;
}

template <typename T>
void ReadOnce(const TypeTree& tree, const uint8_t* data, size_t size, uint32_t flags, ResourceImage& image,
              T& object)
{
    MemoryCacheReader cacher(data, size);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, size, flags).StartReading(cacher, 0, size);
    ResourceImageGroup group;
    group.resourceImages[kGPUResourceImage] = &image;
    reader.GetCachedReader().SetResourceImageGroup(group);
    reader.Transfer(object, "Base");
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        RegisterBuiltinTypeConversions();
        RegisterAllowNameConversion("Outer", "name", "title");
    }
    static ResourceImage image("fuzz-image");

    if (size < 3)
        return 0;
    // Byte 0: format version (low 4 bits), byte order (bit 4); bytes 1-2: the tree's length.
    const int version = data[0] & 0x0F;
    const uint32_t flags = (data[0] & 0x10) ? kSwapEndianess : 0;
    const size_t treeLength = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    const uint8_t* treeBegin = data + 3;
    const uint8_t* cursor = treeBegin;

    TypeTree tree;
    if (!ReadTypeTree(tree, cursor, treeBegin + treeLength, version, (flags & kSwapEndianess) != 0))
    {
        Written layout;
        tree.Reset();
        ProxyTransfer proxy(tree, 0, &layout, sizeof(layout));
        proxy.Transfer(layout, "Base");
    }
    const uint8_t* body = treeBegin + treeLength;
    const size_t bodySize = size - 3 - treeLength;

    Written written;
    ReadOnce(tree, body, bodySize, flags, image, written);
    // Containers never hold more elements than the object's data had bytes.
    if (!Check(written.ints.size(), bodySize) || !Check(written.names.size(), bodySize) ||
        !Check(written.inners.size(), bodySize) || !Check(written.blob.size(), bodySize) ||
        !Check(written.name.size(), bodySize) || !Check(written.nested.size(), bodySize))
        abort();

    Current current;
    ReadOnce(tree, body, bodySize, flags, image, current);
    if (!Check(current.ints.size(), bodySize) || !Check(current.blob.size(), bodySize) ||
        !Check(current.title.size(), bodySize) || !Check(current.inners.size(), bodySize))
        abort();
    return 0;
}
