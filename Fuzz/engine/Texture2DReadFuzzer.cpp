// Reads arbitrary bytes as a serialized 2D texture: through the streamed reader in both byte
// orders and through the tolerant reader with the current layout and with the version 1
// layout (a mip flag instead of a mip count). Whatever the header says, a pixel block that
// survives the read holds every byte its sizes claim, reading its pixels stays inside it, and
// what it writes reads back to the same block.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Exists only to be walked by Texture2DVersion1Tree; fuzzed bytes are never read into it. The
// order, names and types of the transfers are the layout, so changing one changes how old data is
// interpreted.
struct Texture2DFuzzVersion1Layout
{
    std::string name;
    int width = 0, height = 0, imageSize = 0, format = 0;
    bool mipMap = false, readable = true, readAllowed = true;
    int imageCount = 0, dimension = 2;
    TextureSettings settings;
    int lightmapFormat = 0, colorSpace = 0;
    static const char* GetTypeString() { return "Texture2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name", 1);
        transfer.Align();
        transfer.Transfer(width, "m_Width", 16);
        transfer.Transfer(height, "m_Height", 16);
        transfer.Transfer(imageSize, "m_CompleteImageSize", 16);
        transfer.Transfer(format, "m_TextureFormat", 1);
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed", 16);
        // Three one-byte flags precede an int, so the padding after them has to be recorded in the
        // layout.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", 16);
        transfer.Transfer(dimension, "m_TextureDimension", 1);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // A count of zero with a null pointer describes the pixel block without needing storage
        // for it.
        uint32_t count = 0;
        transfer.TransferTypeless(&count, "image data", 1);
        transfer.TransferTypelessData(count, nullptr);
    }
};

Texture2D& FuzzedTexture()
{
    // Made on first use and shared by all inputs; nothing here resets it between them. Class
    // registration and initialization have to precede Produce.
    static Texture2D* texture = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        Texture2D::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        return static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *texture;
}

const TypeTree& Texture2DCurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        // Walking the texture's own transfer keeps this tree in step with the current layout.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        FuzzedTexture().VirtualRedirectTransfer(proxy);
    }
    return tree;
}

const TypeTree& Texture2DVersion1Tree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        Texture2DFuzzVersion1Layout layout;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(layout, "Base");
    }
    return tree;
}

// A texture without a block is an accepted outcome of a read. For any other, the sizes are checked
// before pixels are touched.
void CheckTexture2DBlock(Texture2D& texture)
{
    const TextureDataBlock* block = texture.GetTextureData();
    if (block == nullptr)
        return;
    // Negative sizes are ruled out first, because the casts to uint64_t below would turn them into
    // huge values.
    if (block->GetWidth() < 0 || block->GetHeight() < 0 || block->GetImageSize() < 0 ||
        block->GetImageCount() < 0)
        abort();
    // The product is taken in 64 bits: 65536 bytes times 65536 images would wrap to 0 in 32 bits
    // and skip the check. A product of zero claims no bytes, so nothing has to be present.
    if (uint64_t(block->GetImageSize()) * uint64_t(block->GetImageCount()) > 0 && !block->HasAllImageBytes())
        abort();
    // Pixel reads of the top level stay inside the block (the sanitizer watches them).
    const int64_t area = int64_t(std::max(block->GetWidth(), 4)) * std::max(block->GetHeight(), 4);
    // Each side counts as at least 4, so a 1 x 1 texture gets room for 16 colours. The limit of
    // 1048576 admits 1024 x 1024 but not 1024 x 1025, which bounds the buffer whatever the header
    // claims and lets the area fit an int.
    if (area > 0 && area <= (1 << 20))
    {
        std::vector<ColorRGBA32> colors(static_cast<size_t>(area));
        texture.GetPixels32(0, colors.data(), int(area));
        // Asks for the last pixel. A width or height of 0 turns the coordinate into -1, so
        // positions outside the texture are tried too.
        texture.GetPixel(0, block->GetWidth() - 1, block->GetHeight() - 1);
    }
    // Extraction is outside the area limit, so it also runs on blocks too large for the reads
    // above.
    Image small(8, 8, kTexFormatRGBA32);
    texture.ExtractImage(&small, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Texture2D& texture = FuzzedTexture();
    const uint8_t mode = data[0] & 3;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    // Mode 2 is paired with the current layout; the other modes are passed the version 1 tree.
    ReadFuzzedObject(texture, mode, body, bodySize,
                     mode == 2 ? Texture2DCurrentTree() : Texture2DVersion1Tree(), false);
    CheckTexture2DBlock(texture);

    // What the texture writes reads back to the same sizes and bytes.
    const TextureDataBlock* block = texture.GetTextureData();
    if (block == nullptr)
        return 0;
    // A copy is needed because the second read goes into the same texture. With an image size of
    // 64 and 6 images it holds 384 bytes; if the block lacks bytes it stays empty and the final
    // comparison is skipped.
    const std::vector<uint8_t> pixels(
        block->GetData(),
        block->GetData() +
            (block->HasAllImageBytes() ? size_t(block->GetImageSize()) * size_t(block->GetImageCount()) : 0));
    const int width = block->GetWidth(), height = block->GetHeight(), format = block->GetFormat();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The writer is gone before its bytes are read. A failed FinishWriting aborts, so
        // truncated output never reaches the comparison.
        MemoryCacheWriter writerCacher(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0).StartWriting(writerCacher);
        texture.VirtualRedirectTransfer(writer);
        if (!writer.GetCachedWriter().FinishWriting())
            abort();
    }
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    texture.VirtualRedirectTransfer(reader);
    // Unlike the fuzzed read, this one must consume exactly what was written, so any disagreement
    // between writing and reading about a field or its padding shows up here.
    if (reader.GetCachedReader().End() != bytes.size())
        abort();
    // The block is fetched again because the read may have replaced it. Null is now a failure, as
    // a block existed before writing.
    block = texture.GetTextureData();
    if (block == nullptr || block->GetWidth() != width || block->GetHeight() != height ||
        block->GetFormat() != format)
        abort();
    if (!pixels.empty() && std::memcmp(block->GetData(), pixels.data(), pixels.size()) != 0)
        abort();
    return 0;
}
