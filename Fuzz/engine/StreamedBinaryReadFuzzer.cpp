// Reads arbitrary bytes as streamed object data through both byte orders: basic values,
// strings, nested containers, typeless data and a resource-image array. Every count in the
// data is checked against what remains, so nothing here may allocate more than a small
// multiple of the input, read outside it, or loop without consuming it.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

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
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(label, "label");
        transfer.Transfer(bytes, "bytes");
    }
};

struct Outer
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
        transfer.TransferTypelessData(size, nullptr);
    }
};

template <bool kSwap> void ReadAll(const uint8_t* data, size_t size, size_t start, ResourceImage& image)
{
    MemoryCacheReader cacher(data, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, start, size - start);
    ResourceImageGroup group;
    group.resourceImages[kGPUResourceImage] = &image;
    reader.GetCachedReader().SetResourceImageGroup(group);
    // Several objects one after another, as a file holds them.
    for (int i = 0; i < 3; ++i)
    {
        Outer outer;
        reader.Transfer(outer, "Base");
        // Containers never hold more elements than the input had bytes.
        if (outer.ints.size() > size || outer.names.size() > size || outer.inners.size() > size ||
            outer.blob.size() > size || outer.name.size() > size)
            abort();
        for (uint32_t value : outer.imageArray)
            (void)value; // a view into the image: reading it must stay inside the image
    }
    size_t end = reader.GetCachedReader().End();
    (void)end;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the byte order and where the permitted range starts.
    uint8_t options = data[0];
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    size_t start = std::min<size_t>(options >> 1, bodySize);
    static ResourceImage image("fuzz-image");
    if (options & 1)
        ReadAll<true>(body, bodySize, start, image);
    else
        ReadAll<false>(body, bodySize, start, image);
    return 0;
}
