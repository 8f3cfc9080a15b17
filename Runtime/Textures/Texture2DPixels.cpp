// Reading and changing the CPU copy of a Texture2D: readiness checks, copy-on-write, whole
// levels and rectangles of 32-bit colours, resizing, raw data, DXT compression and reading
// back the render target. Changes reach the device only through Apply.

#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/CompressedImage.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr int kTexture2DPixelsScriptMode = 0x100;

// Halves once per level, rounding down, and stops at 1 so that the short side of an oblong texture
// still has a pixel: size 5 gives 5, 2, 1, and a further level would shift to 0 and is held at 1.
int Texture2DPixelsLevelSize(int size, int mip)
{
    return std::max(size >> mip, 1);
}

// Bytes of the first `levels` levels of the RGBA32 chain of a size.
size_t Texture2DPixelsRGBAChainOffset(int width, int height, int levels)
{
    // With `levels` equal to a level's index this is where that level starts; with the full count
    // it is the size of the whole chain. For 8 x 4 and two levels: 8 * 4 * 4 + 4 * 2 * 4 = 160
    // bytes.
    size_t offset = 0;
    for (int level = 0; level < levels; ++level)
        offset += size_t(Texture2DPixelsLevelSize(width, level)) *
                  size_t(Texture2DPixelsLevelSize(height, level)) * 4;
    return offset;
}
} // namespace

// Callers rely on a true result to use GetTextureData() without a null check of their own. The
// test looks at the block alone, so a block that is still present passes even when m_IsReadable is
// false; that flag only chooses the message.
bool Texture2D::CheckHasPixelData() const
{
    const TextureDataBlock* block = GetTextureData();
    if (block != nullptr && block->GetWidth() != 0 && block->GetHeight() != 0)
        return true;
    std::string message;
    if (block != nullptr)
        message = Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), block->GetWidth(),
                         block->GetHeight());
    else if (m_IsReadable)
        message = Format("Texture '%s' has no data", GetName());
    else
        message =
            Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                   "can make the texture readable in the Texture Import Settings.",
                   GetName());
    DebugStringToFileOnce(message.c_str(), kTexture2DPixelsScriptMode, GetInstanceID());
    return false;
}

// Every writer calls this before taking a pointer into the pixels. It may swap the block, so
// pointers, views and block variables fetched earlier must be fetched again afterwards.
void Texture2D::UnshareTextureData()
{
    TextureDataBlock* block = GetTextureData();
    if (block == nullptr || block->GetRefCount() == 1)
        return;
    // The copy is made while this texture still holds its reference. Other holders may let go at
    // any time, so releasing first could destroy the bytes about to be copied.
    TextureDataBlock* copy = new TextureDataBlock(*block);
    block->Release();
    m_TexData = copy;
}

bool Texture2D::GetWriteImageReference(ImageReference* reference, int image, int mip)
{
    if (GetTextureData() == nullptr)
        return false;
    // Unsharing comes before the view is built, because a view taken earlier would point into the
    // block the other holders still use.
    UnshareTextureData();
    return GetImageReferenceInternal(reference, image, mip);
}

// The view may point into bytes shared with other textures, so it is for reading; writers go
// through GetWriteImageReference.
bool Texture2D::GetImageReferenceInternal(ImageReference* reference, int image, int mip) const
{
    const TextureDataBlock* block = GetTextureData();
    return block != nullptr && reference != nullptr && block->GetImageReference(*reference, image, mip);
}

uint8_t* Texture2D::GetImageData(int image) const
{
    const TextureDataBlock* block = GetTextureData();
    return block != nullptr ? block->GetImageData(image) : nullptr;
}

uint8_t* Texture2D::GetWritableImageData(int image)
{
    // Does nothing without a block, in which case the result below is null.
    UnshareTextureData();
    return GetImageData(image);
}

int Texture2D::GetRawImageDataSize() const
{
    const TextureDataBlock* block = GetTextureData();
    // The size of one image with its mip levels, not multiplied by the image count.
    return block != nullptr ? block->GetImageSize() : 0;
}

int Texture2D::GetImageCount() const
{
    const TextureDataBlock* block = GetTextureData();
    return block != nullptr ? block->GetImageCount() : 0;
}

int Texture2D::CountDataMipmaps() const
{
    // Worked out from the texture's own size fields rather than from the block's mip count, so it
    // also answers when there is no block.
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// ---------------------------------------------------------------------------------------
// Single pixels and rectangles of float colours

namespace
{
// Opaque white stands for every failed single-pixel read; the caller can't tell it from a pixel
// that really is white.
const ColorRGBAf kTexture2DFailedPixel(1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

// Reads mip level 0 only. The coordinates are not range checked here: they go to GetImagePixel
// together with the wrap mode.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckHasPixelData())
        return kTexture2DFailedPixel;
    const TextureDataBlock* block = GetTextureData();
    if (image < 0 || image >= block->GetImageCount())
    {
        ErrorStringObject(Format("GetPixel called on an undefined image (valid values are 0 - %d",
                                 block->GetImageCount() - 1)
                              .c_str(),
                          GetInstanceID());
        return kTexture2DFailedPixel;
    }
    // Null when the level's bytes do not lie inside the image, for example after the block's
    // allocation failed.
    const uint8_t* data = block->GetMipLevelData(image, 0);
    if (data == nullptr)
        return kTexture2DFailedPixel;
    return GetImagePixel(data, block->GetWidth(), block->GetHeight(), block->GetFormat(), GetWrapMode(), x,
                         y);
}

// Same checks and same failure colour as GetPixel, but u and v are passed on as floats for a
// filtered read of level 0.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckHasPixelData())
        return kTexture2DFailedPixel;
    const TextureDataBlock* block = GetTextureData();
    if (image < 0 || image >= block->GetImageCount())
    {
        ErrorStringObject(Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                 block->GetImageCount() - 1)
                              .c_str(),
                          GetInstanceID());
        return kTexture2DFailedPixel;
    }
    const uint8_t* data = block->GetMipLevelData(image, 0);
    if (data == nullptr)
        return kTexture2DFailedPixel;
    return GetImagePixelBilinear(data, block->GetWidth(), block->GetHeight(), block->GetFormat(),
                                 GetWrapMode(), u, v);
}

namespace
{
// The checks shared by the rectangle reads; the level's data or null (after the message).
const uint8_t* Texture2DReadableLevel(const Texture2D& texture, int mip, int image, const char* operation)
{
    // Has to come first, since the block is dereferenced below without another null check.
    if (!texture.CheckHasPixelData())
        return nullptr;
    const TextureDataBlock* block = texture.GetTextureData();
    // The mip index is checked against the texture's count and the image index against the
    // block's. The final lookup still returns null, without a message, when the level's bytes are
    // missing.
    if (mip < 0 || mip >= texture.CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", texture.GetInstanceID());
        return nullptr;
    }
    if (image < 0 || image >= block->GetImageCount())
    {
        ErrorStringObject(Format("%s called on an undefined image (valid values are 0 - %d", operation,
                                 block->GetImageCount() - 1)
                              .c_str(),
                          texture.GetInstanceID());
        return nullptr;
    }
    return block->GetMipLevelData(image, mip);
}
} // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    // An empty rectangle succeeds before any check, so it logs nothing even on a texture without
    // data. The rectangle's position and extent are otherwise left to GetImagePixels.
    if (width == 0 || height == 0)
        return true;
    const uint8_t* data = Texture2DReadableLevel(*this, mip, image, "GetPixels");
    if (data == nullptr)
        return false;
    const TextureDataBlock* block = GetTextureData();
    // The size passed is that of the chosen level, so x, y, width and height count pixels of that
    // level and not of level 0.
    return GetImagePixels(data, block->GetMipLevelWidth(mip), block->GetMipLevelHeight(mip),
                          block->GetFormat(), x, y, width, height, colors);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const
{
    // Same order as the float version: an empty rectangle is a success whatever the state of the
    // texture.
    if (width == 0 || height == 0)
        return true;
    const uint8_t* data = Texture2DReadableLevel(*this, mip, image, "GetPixels");
    if (data == nullptr)
        return false;
    const TextureDataBlock* block = GetTextureData();
    return GetImagePixels32(data, block->GetMipLevelWidth(mip), block->GetMipLevelHeight(mip),
                            block->GetFormat(), x, y, width, height, colors);
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    // Only level 0 is changed here; the smaller levels keep their old content until the mip chain
    // is rebuilt, for instance by Apply with updateMipmaps.
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringObject(
            Format("SetPixel called on an undefined image (valid values are 0 - %d", GetImageCount() - 1)
                .c_str(),
            GetInstanceID());
        return;
    }
    ImageReference level;
    // A view can't be made for a compressed format, so that case gets a message listing usable
    // formats and every other failure a general one.
    if (!GetWriteImageReference(&level, image, 0))
    {
        if (IsCompressedTextureFormat(GetTextureFormat()))
            ErrorStringObject(
                "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of "
                "float formats",
                GetInstanceID());
        else
            ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    SetImagePixel(level, x, y, GetWrapMode(), color);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors,
                          int mip, int image)
{
    if (width == 0 || height == 0 || !CheckHasPixelData())
        return;
    if (mip < 0 || mip >= CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringObject(
            Format("SetPixels called on an undefined image (valid values are 0 - %d", GetImageCount() - 1)
                .c_str(),
            GetInstanceID());
        return;
    }
    // Placed after the argument checks so that a rejected call does not cost a deep copy, and
    // before the block is fetched because it may replace the block.
    UnshareTextureData();
    const TextureDataBlock* block = GetTextureData();
    uint8_t* data = block->GetMipLevelData(image, mip);
    if (data == nullptr)
        return;
    SetImagePixels(data, block->GetMipLevelWidth(mip), block->GetMipLevelHeight(mip), block->GetFormat(), x,
                   y, width, height, colorCount, colors);
}

// ---------------------------------------------------------------------------------------
// Whole levels and rectangles of 32-bit colours

bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors, int colorCount) const
{
    // Reads image 0 by one of two routes: an uncompressed level is converted through a view, a
    // compressed one is decoded as DXT. A texture without a block returns false with no message.
    const TextureDataBlock* block = GetTextureData();
    if (block != nullptr && (block->GetWidth() == 0 || block->GetHeight() == 0))
    {
        ErrorStringObject(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)",
                                 block->GetWidth(), block->GetHeight())
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    ImageReference level;
    // Fails for compressed formats as well as for a bad mip index or missing bytes; the format
    // test after this branch lets only the compressed case go on.
    if (GetImageReferenceInternal(&level, 0, mip))
    {
        if (int64_t(colorCount) < int64_t(level.GetWidth()) * level.GetHeight())
        {
            ErrorString(
                Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                       colorCount, level.GetWidth(), level.GetHeight())
                    .c_str());
            return false;
        }
        // Wraps the caller's buffer as a tightly packed RGBA32 image, so the blit converts
        // straight into it and no temporary is needed.
        ImageReference destination(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4,
                                   kTexFormatRGBA32, colors);
        BlitImage(destination, level, 0);
        return true;
    }
    if (block == nullptr || !IsCompressedTextureFormat(block->GetFormat()) || colors == nullptr)
        return false;
    const TextureFormat format = block->GetFormat();
    if (mip < 0 || mip >= std::max(block->GetMipCount(), 1))
        return false;
    // A compressed level is never smaller than one block, and the caller's buffer must match that.
    // With a minimum of 4, level 3 of a 16 x 16 texture shifts to 2 x 2 but is returned as 4 x 4,
    // so 16 colours are needed and not 4.
    const int minimum = GetTextureFormatMinimumSize(format);
    const int width = std::max(block->GetWidth() >> mip, minimum);
    const int height = std::max(block->GetHeight() >> mip, minimum);
    if (int64_t(colorCount) < int64_t(width) * height)
    {
        ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                           colorCount, width, height)
                        .c_str());
        return false;
    }
    const uint8_t* image = block->GetImageData(0);
    const size_t offset = block->GetMipLevelOffset(mip);
    // The decoder gets no data size, so the level's last byte must be known to lie inside the
    // image before it runs.
    if (image == nullptr ||
        offset + CalculateImageSize(block->GetMipLevelWidth(mip), block->GetMipLevelHeight(mip), format) >
            size_t(block->GetImageSize()))
        return false;
    // When both sides are whole blocks the decoded rows match the caller's buffer exactly, so the
    // decoder writes there directly.
    if (width % minimum == 0 && height % minimum == 0)
    {
        DecompressDXTImage(format, width, height, image + offset, width, reinterpret_cast<uint8_t*>(colors));
        return true;
    }
    // Otherwise the level is decoded into an image rounded up to whole blocks, which gives the
    // edge blocks room. A width of 10 with a minimum of 4 becomes (10 + 3) / 4 * 4 = 12.
    Image decoded((width + minimum - 1) / minimum * minimum, (height + minimum - 1) / minimum * minimum,
                  kTexFormatRGBA32);
    if (decoded.GetImageData() == nullptr)
        return false;
    // The decoder takes its row length in pixels, hence the row bytes divided by 4.
    DecompressDXTImage(format, width, height, image + offset, decoded.GetRowBytes() / 4,
                       decoded.GetImageData());
    // Rows are copied one by one because the decoded rows can be longer than the caller's: for a
    // width of 10, the first 10 of 12 pixels are kept.
    for (int y = 0; y < height; ++y)
        std::memcpy(colors + size_t(y) * width, decoded.GetRowPtr(y), size_t(width) * 4);
    return true;
}

void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int colorCount)
{
    if (GetTextureData() == nullptr || colors == nullptr)
        return;
    ImageReference level;
    if (!GetWriteImageReference(&level, 0, mip))
        return;
    // The count must match the level exactly, otherwise the call is ignored without a message.
    // Level 1 of an 8 x 4 texture is 4 x 2 and takes 8 colours.
    if (int64_t(colorCount) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // The view type needs a non-const pointer, hence the cast; this view is the source of the
    // blit.
    ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                          const_cast<ColorRGBA32*>(colors));
    BlitImage(level, source, 0);
}

void Texture2D::SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors)
{
    if (width <= 0 || height <= 0 || GetTextureData() == nullptr || colors == nullptr || x < 0 || y < 0)
        return;
    ImageReference level;
    // This first view serves only to check the bounds, so that a rejected rectangle does not force
    // a copy of a shared block.
    if (!GetImageReferenceInternal(&level, 0, mip))
        return;
    // The rectangle must lie wholly inside the level; it is dropped rather than clipped. The sums
    // are 64-bit because a large x plus width would overflow an int.
    if (int64_t(x) + width > level.GetWidth() || int64_t(y) + height > level.GetHeight())
        return;
    // The view is taken again because unsharing may have moved the pixels to a new block.
    if (!GetWriteImageReference(&level, 0, mip))
        return;
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageAt(level, x, y, source);
}

// ---------------------------------------------------------------------------------------
// Whole-texture operations

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both flags are set before the update calls below, so whatever those run already sees the new
    // state.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // A compressed texture is uploaded with its levels as stored, even when updateMipmaps is true.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

bool Texture2D::Resize(int width, int height)
{
    // Keeps the format and the choice of mips. A texture in a compressed format is therefore
    // refused by ResizeWithFormat, and one with an unknown format becomes ARGB32.
    return ResizeWithFormat(width, height, GetTextureFormat(), HasMipMap());
}

bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, bool mipmap)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // The old pixels are not carried over: InitTexture makes a new empty block with one image. It
    // also checks the size limits, and its result is passed on.
    return InitTexture(width, height, format, mipmap ? kTexture2DMipmap : 0, 1, -1, 0);
}

bool Texture2D::LoadRawTextureData(const void* data, size_t size)
{
    TextureDataBlock* block = GetTextureData();
    if (block == nullptr || data == nullptr)
        return false;
    // Crunched data has no fixed size for given dimensions, so the block is replaced by one as
    // large as the input. Other formats keep their block and need at least its image size.
    if (IsCrunchedTextureFormat(block->GetFormat()))
    {
        // The block stores its image size as an int, so a larger input can't be described.
        if (size > size_t(std::numeric_limits<int32_t>::max()))
            return false;
        // Built before the old block is released because its label, size, format and mip count are
        // read from that block. The bytes stay uninitialised since the copy below fills them.
        TextureDataBlock* replaced =
            new TextureDataBlock(block->GetLabel(), block->GetWidth(), block->GetHeight(), block->GetFormat(),
                                 int(size), 1, block->GetMipCount(), false);
        block->Release();
        m_TexData = block = replaced;
    }
    const size_t imageSize = size_t(std::max(block->GetImageSize(), 0));
    // Too little data is refused before anything is copied; surplus bytes are ignored. Only image
    // 0 is filled.
    if (size < imageSize)
        return false;
    UnshareTextureData();
    block = GetTextureData();
    // Catches a block whose allocation failed: it still states its image size but holds no bytes.
    if (imageSize > block->GetDataSize())
        return false;
    if (imageSize > 0)
        std::memcpy(block->GetData(), data, imageSize);
    return true;
}

namespace
{
// The checks shared by the two encoders; the level to encode or false (after the message).
bool Texture2DEncodableLevel(Texture2D& texture, ImageReference& level)
{
    if (IsCompressedTextureFormat(texture.GetTextureFormat()))
    {
        ErrorStringObject(
            "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
            "formats",
            texture.GetInstanceID());
        return false;
    }
    // This is a write view, so encoding a texture that shares its block first gives it a private
    // copy.
    if (!texture.GetWriteImageReference(&level, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", texture.GetInstanceID());
        return false;
    }
    return true;
}
} // namespace

bool Texture2D::EncodeToPNG(std::vector<uint8_t>& bytes)
{
    ImageReference level;
    if (!Texture2DEncodableLevel(*this, level))
        return false;
    if (!ConvertImageToPNGBuffer(level, bytes))
    {
        ErrorStringObject("Failed to encode to PNG", GetInstanceID());
        return false;
    }
    return true;
}

bool Texture2D::EncodeToJPG(std::vector<uint8_t>& bytes, int quality)
{
    ImageReference level;
    if (!Texture2DEncodableLevel(*this, level))
        return false;
    if (!ConvertImageToJPGBuffer(level, bytes, quality))
    {
        ErrorStringObject("Failed to encode to JPG", GetInstanceID());
        return false;
    }
    return true;
}

void Texture2D::Compress(bool highQuality)
{
    // The work goes in three steps: expand every level of image 0 to RGBA32, replace the block
    // with a DXT one, then compress each level into it. The expansion must come first because
    // InitTexture discards the source pixels.
    if (!m_IsReadable)
    {
        ErrorStringObject(
            Format("Texture '%s' is not readable, Compress will not work. You can make the texture "
                   "readable in the Texture Import Settings.",
                   GetName())
                .c_str(),
            GetInstanceID());
        return;
    }
    const TextureFormat format = GetTextureFormat();
    // Returns silently when the device lacks DXT1, the texture is already compressed or there is
    // no block.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] || IsCompressedTextureFormat(format) ||
        GetTextureData() == nullptr)
        return;
    const bool mipmapped = HasMipMap();
    const int width = m_Width, height = m_Height;
    const int levels = mipmapped ? CalculateMipMapCount3D(width, height, 1) : 1;
    // One buffer holds all levels back to back. An 8 x 8 chain of 4 levels takes 256 + 64 + 16 + 4
    // = 340 bytes.
    const size_t bytes = Texture2DPixelsRGBAChainOffset(width, height, levels);
    std::vector<uint8_t> chain(bytes);
    for (int level = 0; level < levels; ++level)
    {
        const int w = Texture2DPixelsLevelSize(width, level), h = Texture2DPixelsLevelSize(height, level);
        ImageReference target(w, h, w * 4, kTexFormatRGBA32,
                              chain.data() + Texture2DPixelsRGBAChainOffset(width, height, level));
        // The source level is chosen by the target's size, so each pass picks up the stored level
        // that fits it, without resampling.
        ExtractImageInternal(&target, false, 0);
    }
    // Formats with alpha go to DXT5 and the rest to DXT1; the same choice tells the compressor
    // below which kind of block to write.
    const TextureFormat target = HasAlphaTextureFormat(format) ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, target, mipmapped ? kTexture2DMipmap : 0, 1, -1, 0))
    {
        ErrorString("Unable to create destination texture");
        return;
    }
    UnshareTextureData();
    TextureDataBlock* block = GetTextureData();
    // The new block exists even when its bytes could not be allocated, so that is checked before
    // writing.
    if (block == nullptr || !block->HasAllImageBytes())
        return;
    // Bounded by both chains, so the loop neither reads past the expanded levels nor writes past
    // the stored ones.
    const int storedLevels = std::min(levels, std::max(block->GetMipCount(), 1));
    for (int level = 0; level < storedLevels; ++level)
    {
        const int w = Texture2DPixelsLevelSize(width, level), h = Texture2DPixelsLevelSize(height, level);
        // Source and destination offsets come from different layouts: the RGBA32 chain on one
        // side, the block's own compressed levels on the other.
        CompressImageDXT(w, h, chain.data() + Texture2DPixelsRGBAChainOffset(width, height, level),
                         block->GetData() + block->GetMipLevelOffset(level), target == kTexFormatDXT5,
                         highQuality);
    }
    // Each level was compressed from its own pixels above, so the chain is uploaded as it is and
    // not rebuilt.
    UpdateImageDataDontTouchMipmap();
}

void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flipY,
                           bool recomputeMipMaps)
{
    // The destination corner must lie inside level 0. A rectangle that runs past the far edges is
    // not an error; it is cut down further on.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // A render texture counts as active when the first colour surface is not the back buffer. This
    // decides both the message below and whether the screen offset is applied.
    const bool renderTextureActive =
        device.GetActiveRenderColorSurface(0).object != device.GetBackBufferColorSurface().object;
    // This only reports; the read still goes ahead.
    if (!device.IsInsideFrame() && !renderTextureActive)
        ErrorStringObject(
            "ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
            "frame.",
            GetInstanceID());
    if (image < 0 || image >= GetImageCount())
    {
        ErrorStringObject(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                                 GetImageCount() - 1)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    const TextureFormat format = GetTextureFormat();
    const int renderer = device.GetRenderer();
    // Alpha8 is accepted only on the three listed renderers. The format is tested before the write
    // view is taken, so a refused one never copies a shared block.
    const bool allowed = format == kTexFormatRGB24 || format == kTexFormatARGB32 ||
                         format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf ||
                         format == kTexFormatRGBAFloat ||
                         (format == kTexFormatAlpha8 && (renderer == 8 || renderer == 11 || renderer == 16));
    if (!allowed)
    {
        ErrorStringObject(
            "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
            GetInstanceID());
        return;
    }
    ImageReference level;
    if (!GetWriteImageReference(&level, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // The back buffer is read in screen coordinates: the source moves with the screen rectangle.
    if (!renderTextureActive)
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            const Rectf rect = screen->GetScreenRect();
            x += int(rect.x);
            y += int(rect.y);
        }
    // A source starting left of or below zero loses the part outside: x = -10 with width 100
    // becomes x = 0 with width 90. This follows the screen offset, so it applies to the final
    // position.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Cut to the room left in the texture: 64 pixels wide with destX 48 leaves 16, even if 32 were
    // asked for. Width or height may now be zero or negative, which ends the call quietly.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    if (width <= 0 || height <= 0)
        return;
    FlushHeldDraws(); // what is read includes them
    device.ReadbackImage(level, x, y, width, height, destX, destY);
    // The flip is limited to the rectangle just read, so the pixels around it stay where they are.
    if (flipY)
        FlipImageY(ClipImage(level, destX, destY, width, height));
    if (recomputeMipMaps && HasMipMap())
        RebuildMipMap();
}

// ---------------------------------------------------------------------------------------
// Extraction

bool Texture2D::ExtractImage(ImageReference* destination, int imageIndex) const
{
    // Asks for scaling, so a destination of another size gets a resampled picture; Compress passes
    // false instead.
    return ExtractImageInternal(destination, true, imageIndex);
}

bool Texture2D::ExtractImageInternal(ImageReference* destination, bool scale, int image) const
{
    const TextureDataBlock* block = GetTextureData();
    if (block == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    if (destination == nullptr)
        return false;
    // Other formats can be read from the block directly. Crunched data must first be expanded to
    // DXT levels, which are then read through a temporary block.
    if (!IsCrunchedTextureFormat(block->GetFormat()))
        return block->ExtractImage(*destination, scale, image);
    DecompressCrunchedTextureFunction decrunch = GetDecompressCrunchedTextureFunction();
    int size = 0;
    TextureFormat decodedFormat = block->GetFormat();
    // The decoder runs only if one is installed and the block really holds the bytes whose total
    // is passed to it. It reports the size and format of its output through the last two
    // arguments.
    uint8_t* decoded = decrunch != nullptr && block->HasAllImageBytes()
                           ? decrunch(block->GetFormat(), block->GetData(),
                                      int(int64_t(block->GetImageSize()) * block->GetImageCount()), m_GLWidth,
                                      m_GLHeight, m_MipCount, block->GetImageCount(), size, decodedFormat)
                           : nullptr;
    if (decoded == nullptr)
    {
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        return false;
    }
    // At least 1, because the decoded size is divided by it to get the bytes per image: 6000 bytes
    // for 6 images gives 1000 each.
    const int imageCount = std::max(block->GetImageCount(), 1);
    // Borrows the decoded buffer without owning it, so its destructor leaves the buffer alone and
    // it has to be freed here.
    TextureDataBlock wrapped(decoded, size_t(size), m_GLWidth, m_GLHeight, decodedFormat, size / imageCount,
                             imageCount, m_MipCount);
    const bool result = wrapped.ExtractImage(*destination, scale, image);
    // Freed only after the extraction, which reads from it, and with the label the decoder
    // allocated it under.
    free_alloc_internal(decoded, kMemTempAlloc);
    return result;
}

bool Texture2D::ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int image) const
{
    const TextureDataBlock* block = GetTextureData();
    if (block == nullptr)
    {
        ErrorStringObject("Texture data can not be accessed", GetInstanceID());
        return false;
    }
    // The blocks are copied in the stored format without decoding, so the destination needs room
    // for width x height in that format. The result is true whenever a block exists.
    block->ExtractCompressedImage(destination, width, height, image);
    return true;
}
