// Loads arbitrary bytes as an image file into a Texture2D. The first byte picks the
// compression mode, whether the device has DXT and whether the texture starts out mipmapped
// DXT5; the rest are the file bytes (a leading 0x89 or 0xFF selects PNG or JPEG decoding).
// Whatever the bytes, loading succeeds, the texture's block holds every byte its size
// claims, and the decoders alone end in a consistent state.
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/ImageDecoder.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
Texture2D& ImageLoadFuzzTexture()
{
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

// Decodes with a decoder alone into a buffer of the reported size (small images only).
template <class Decoder>
void DecodeImageLoadFuzzBytes(const uint8_t* data, size_t size, int format, int bytes)
{
    Decoder decoder;
    decoder.SetMemorySource(data, size);
    if (decoder.HasError())
    {
        if (decoder.GetWidth() != 0 || decoder.GetHeight() != 0)
            abort();
        return;
    }
    const int64_t area = int64_t(decoder.GetWidth()) * decoder.GetHeight();
    if (area <= 0 || area > (1 << 20))
        return;
    std::vector<uint8_t> pixels(size_t(area) * size_t(bytes));
    decoder.ReadImage(pixels.data(), decoder.GetWidth() * bytes, true, format);
    if (decoder.HasError() && (decoder.GetWidth() != 0 || decoder.GetHeight() != 0))
        abort();
}
// The largest image compressed to DXT here: with its mipmaps about two seconds in this build
// (a 2048 x 2048 one takes seven), far from the time-out on a busy machine.
constexpr int64_t kImageLoadFuzzMaxCompressedArea = int64_t(1024) * 1024;

// The width times the height the file's header declares; 0 when neither decoder reads one.
int64_t DeclaredImageArea(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 0x89)
    {
        PNGImageDecoder decoder;
        decoder.SetMemorySource(data, size);
        return int64_t(decoder.GetWidth()) * decoder.GetHeight();
    }
    if (size > 0 && data[0] == 0xFF)
    {
        JPEGImageDecoder decoder;
        decoder.SetMemorySource(data, size);
        return int64_t(decoder.GetWidth()) * decoder.GetHeight();
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Texture2D& texture = ImageLoadFuzzTexture();
    const uint8_t options = data[0];
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    // Compressing to DXT costs about a microsecond a pixel in this build: an image the size
    // limit allows (a 700-byte JPEG can declare 12556 x 8192) would take over a minute with
    // its mipmaps, past the fuzzers' time-out. Such images are still decoded, without the
    // compression (a third of a second in a release build, two with the compression).
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] =
        (options & 4) != 0 && DeclaredImageArea(body, bodySize) <= kImageLoadFuzzMaxCompressedArea;
    if (options & 8)
        texture.InitTexture(4, 4, kTexFormatDXT5, kTexture2DMipmap, 1, -1, 0);
    if (!LoadImageIntoTexture2D(texture, body, bodySize, options % 3, (options & 16) != 0))
        abort();
    const TextureDataBlock* block = texture.GetTextureData();
    if (block == nullptr || !block->HasAllImageBytes() || block->GetWidth() <= 0 || block->GetHeight() <= 0)
        abort();
    texture.SetIsReadable(true);
    texture.SetIsUnreloadable(false);

    if (bodySize > 0 && body[0] == 0x89)
        DecodeImageLoadFuzzBytes<PNGImageDecoder>(body, bodySize, kTexFormatRGBA32, 4);
    else if (bodySize > 0 && body[0] == 0xFF)
        DecodeImageLoadFuzzBytes<JPEGImageDecoder>(body, bodySize, kTexFormatRGB24, 3);
    return 0;
}
