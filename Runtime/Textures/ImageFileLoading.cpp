/*
 * Fills a Texture2D from the bytes of an image file, choosing the decoder by the first byte alone.
 * The pixels are decoded either straight into the texture's own storage or, when compression is
 * asked for, into an RGBA32 side buffer that is then compressed into the texture, level by level.
 * If no decoder succeeds, the texture is set up again with a built-in placeholder. Loading only
 * fills memory; uploading is a separate step that the two outer functions add, and it depends on
 * the format the load ended with.
 */
#include "Runtime/Textures/ImageFileLoading.h"

#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/CompressedImage.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageDecoder.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The red columns of a row are the bits of one uint8_t, so a larger side would need a wider type
// in the table below.
const int kImagePlaceholderSide = 8;

// Rows of the placeholder: the red columns of each row (bit c set: column c red).
const uint8_t kImagePlaceholderRedColumns[kImagePlaceholderSide] = {
    0x18, // row 0: columns 3-4
    0x18, // row 1: columns 3-4
    0x00, // row 2
    0x18, // row 3: columns 3-4
    0x30, // row 4: columns 4-5
    0x66, // row 5: columns 1-2 and 5-6
    0x66, // row 6: columns 1-2 and 5-6
    0x3C, // row 7: columns 2-5
};

// Expands the bit rows into RGB24 once. The dot of the question mark comes first because row 0 is
// the bottom row of a texture.
struct ImagePlaceholderPixelTable
{
    uint8_t bytes[kImagePlaceholderSide * kImagePlaceholderSide * 3];
    ImagePlaceholderPixelTable()
    {
        for (int y = 0; y < kImagePlaceholderSide; ++y)
            for (int x = 0; x < kImagePlaceholderSide; ++x)
            {
                // For y = 5 and x = 1 the pixel starts at byte (5 * 8 + 1) * 3 = 123. Bit 1 of
                // 0x66 is set, so it becomes 255, 0, 0; at x = 0 the bit is clear and the pixel is
                // white.
                uint8_t* p = bytes + (y * kImagePlaceholderSide + x) * 3;
                const bool red = (kImagePlaceholderRedColumns[y] >> x) & 1;
                p[0] = 255;
                p[1] = red ? 0 : 255;
                p[2] = red ? 0 : 255;
            }
    }
};

bool IsImageLoadDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Makes the texture ready for the decoded pixels: its own storage for the format, or the
// RGBA32 side buffer when the pixels are compressed afterwards.
bool PrepareImageDecodeTarget(Texture2D& texture, TextureFormat format, int width, int height, bool separate,
                              ImageReference& image, std::vector<uint8_t>& sideBuffer)
{
    // The mipmap setting of the texture's present state is carried over to any new storage.
    const bool mipmapped = texture.HasMipMap();
    const int flags = kTexture2DDontInitializeData | (mipmapped ? kTexture2DMipmap : 0);
    // Storage that already has the decoded size and format is reused; any difference, or no
    // storage at all, means a new InitTexture.
    const TextureDataBlock* block = texture.GetTextureData();
    if (block == nullptr || block->GetWidth() != width || block->GetHeight() != height ||
        block->GetFormat() != format)
    {
        if (!texture.InitTexture(width, height, format, flags, 1, -1, 0))
            return false;
    }
    // Without compression the decoder writes directly into the first level, and the side buffer
    // stays empty.
    if (!separate)
        return texture.GetWriteImageReference(&image, 0, 0);
    // This limit applies only to the side buffer path. It also keeps the row size of width * 4
    // used below within an int.
    if (!IsImageSizeAllowed(width, height))
        return false;
    size_t bytes = 0;
    if (mipmapped)
    {
        // The running sum of the RGBA32 level sizes must not overflow.
        uint64_t total = 0;
        // Sides are clamped to 1 because the shorter one reaches 0 first. A 4 x 1 image gives 16 +
        // 8 + 4 = 28 bytes and stops at 1 x 1.
        for (int level = 0; level < 32; ++level)
        {
            const uint64_t w = uint64_t(std::max(width >> level, 1)),
                           h = uint64_t(std::max(height >> level, 1));
            total += w * h * 4;
            if (total > 0x7FFFFFFFu)
                return false;
            if (w == 1 && h == 1)
                break;
        }
        // Room for the whole chain: the lower levels are later built in this same buffer, behind
        // level 0.
        bytes = size_t(CalculateImageFullMipMapSize(width, height, kTexFormatRGBA32));
    }
    else
        bytes = CalculateImageSize(width, height, kTexFormatRGBA32);
    sideBuffer.assign(bytes, 0);
    // The view covers level 0 only, which is all that the decoder fills.
    image = ImageReference(width, height, width * 4, kTexFormatRGBA32, sideBuffer.data());
    return image.GetImageData() != nullptr;
}

// Decodes with the decoder into the texture (or the side buffer); false leaves the side
// buffer empty.
bool LoadDecodedImageIntoTexture(ImageDecoder& decoder, Texture2D& texture, const uint8_t* data, size_t size,
                                 bool separate, TextureFormat defaultFormat, std::vector<uint8_t>& sideBuffer)
{
    // The header is read inside this call, so the size is known before any storage is prepared.
    decoder.SetMemorySource(data, size);
    if (decoder.HasError())
        return false;
    ImageReference image;
    // With `separate` the texture's storage is DXT5 while `image` is the RGBA32 side buffer, for
    // PNG and JPEG alike.
    if (!PrepareImageDecodeTarget(texture, separate ? kTexFormatDXT5 : defaultFormat, decoder.GetWidth(),
                                  decoder.GetHeight(), separate, image, sideBuffer))
    {
        sideBuffer.clear();
        return false;
    }
    // Image files store the top row first and the texture wants the bottom row first, hence the
    // flip. The format comes from the prepared view, so the decoder writes what the storage
    // expects.
    decoder.ReadImage(image.GetImageData(), image.GetRowBytes(), true, image.GetFormat());
    // The target may hold part of an image by now; the caller then replaces it with the
    // placeholder.
    if (decoder.HasError())
    {
        sideBuffer.clear();
        return false;
    }
    return true;
}
} // namespace

const uint8_t* GetImagePlaceholderPixels()
{
    // Built on the first call and kept for the life of the program, so callers don't free the
    // pointer.
    static const ImagePlaceholderPixelTable pixels;
    return pixels.bytes;
}

bool IsImageSizeAllowed(int width, int height)
{
    // Negative sides turn into huge unsigned values: -1 becomes 0xFFFFFFFF and is refused.
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    if (w >= 0xFFFFFFFDu || h >= 0xFFFFFFFDu)
        return false;
    // The product is taken in 64 bits; in 32 bits 65536 x 65536 would wrap to 0 and pass. 16384 x
    // 8192 is exactly 2^27 and is refused, while 16384 x 8191 passes.
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    return pixels <= 0xFFFFFFFFu && pixels < (uint64_t(1) << 27);
}

bool LoadImageIntoTexture2D(Texture2D& texture, const uint8_t* data, size_t size, int compressMode,
                            bool markNonReadable, bool* decodedImage)
{
    // The DXT1 capability decides for compression as a whole, although the format produced is
    // DXT5.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1])
        compressMode = 0;
    texture.UnshareTextureData();
    const bool separate = compressMode != 0;
    std::vector<uint8_t> sideBuffer;
    bool decoded = false;
    if (data != nullptr && size > 0)
    {
        // One byte is enough to pick a decoder, since data that only looks like a JPEG or PNG ends
        // in the decoder's error state and so in the placeholder.
        if (data[0] == 0xFF)
        {
            JPEGImageDecoder decoder;
            decoded = LoadDecodedImageIntoTexture(decoder, texture, data, size, separate, kTexFormatRGB24,
                                                  sideBuffer);
        }
        else if (data[0] == 0x89)
        {
            PNGImageDecoder decoder;
            decoded = LoadDecodedImageIntoTexture(decoder, texture, data, size, separate, kTexFormatARGB32,
                                                  sideBuffer);
        }
    }
    // Reported before the placeholder steps in, as the return value is true in both cases.
    if (decodedImage != nullptr)
        *decodedImage = decoded;
    if (!decoded)
    {
        sideBuffer.clear();
        // Replaces whatever storage a failed decode left, without mipmaps.
        if (!texture.InitTexture(kImagePlaceholderSide, kImagePlaceholderSide, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        ImageReference image;
        // A single copy of 192 bytes, which relies on rows of 24 bytes with no padding.
        if (texture.GetWriteImageReference(&image, 0, 0))
            std::memcpy(image.GetImageData(), GetImagePlaceholderPixels(),
                        kImagePlaceholderSide * kImagePlaceholderSide * 3);
    }

    // Read again because the format may have changed above: the placeholder is RGB24 and so skips
    // the compression.
    const TextureFormat format = texture.GetTextureFormat();
    if (IsImageLoadDXTFormat(format) && !sideBuffer.empty())
    {
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        uint8_t* target = texture.GetWritableImageData(0);
        const bool withAlpha = format == kTexFormatDXT5;
        const bool dither = compressMode == 2;
        if (target != nullptr)
        {
            CompressImageDXT(width, height, sideBuffer.data(), target, withAlpha, dither);
            if (texture.HasMipMap())
            {
                // Builds the smaller levels from the uncompressed pixels, so each is compressed
                // once from RGBA32 and not from DXT data.
                CreateMipMap(sideBuffer.data(), width, height, 1, kTexFormatRGBA32);
                const int levels = texture.CountDataMipmaps();
                for (int level = 1; level < levels; ++level)
                {
                    // The sizes of the levels before this one give its offset. For 8 x 8, level 1
                    // is read at byte 256 (8 * 8 * 4) and written at byte 64 (four DXT5 blocks of
                    // 16 bytes).
                    const size_t from =
                        size_t(CalculateImageMipMapSize(width, height, kTexFormatRGBA32, level));
                    const size_t to = size_t(CalculateImageMipMapSize(width, height, format, level));
                    CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                                     sideBuffer.data() + from, target + to, withAlpha, dither);
                }
            }
        }
    }
    sideBuffer.clear();
    // Applies to the placeholder as well as to a decoded image.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return true;
}

bool LoadImageIntoTexture2DAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int compressMode,
                                     bool markNonReadable, bool* decoded)
{
    if (!LoadImageIntoTexture2D(texture, data, size, compressMode, markNonReadable, decoded))
        return false;
    // The format is tested after loading, not before, because loading may have changed it.
    // Compressed levels were already made from the side buffer, so they are uploaded as they are.
    if (IsImageLoadDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return true;
}

Texture2D* CreateTexture2DFromImageData(const uint8_t* data, size_t size, bool markNonReadable)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // Must precede the format query below, which reads the state of the fresh texture to choose
    // between dithered compression and none.
    texture->Reset();
    const int compressMode = IsImageLoadDXTFormat(texture->GetTextureFormat()) ? 2 : 0;
    // No `decoded` pointer is passed, so callers of this function can't tell the placeholder from
    // a real image.
    if (!LoadImageIntoTexture2D(*texture, data, size, compressMode, markNonReadable))
    {
        // The texture isn't handed out on failure, so it is destroyed here.
        Object::DestroyObjectLocked(texture);
        return nullptr;
    }
    // The object already has its instance ID; upload as the script loader does, then wake it.
    if (IsImageLoadDXTFormat(texture->GetTextureFormat()))
        texture->UpdateImageDataDontTouchMipmap();
    else
        texture->UpdateImageData();
    texture->AwakeFromLoad(kMadeFromDataAwakeFromLoad);
    return texture;
}
