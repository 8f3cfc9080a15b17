/*
 * Keeps the pixels of a 2D texture in a reference-counted CPU block and turns them into one or two
 * device textures. Pixels arrive through InitTexture or Transfer; AwakeFromLoad or UpdateImageData
 * then leads to UploadTexture, which gets blocks of a size the device takes from
 * CreateScaledAndPaddedData and sends them through UploadTexture2DData. When the device size
 * differs from the data size, the main ID gets a stretched copy and the second ID a padded one
 * with the pixels at their own size. A texture that is not readable drops its block after the
 * upload, so UploadToGfxDevice has to read the object from its file again. The destructor releases
 * only the CPU block; device textures and the second ID go in MainThreadCleanup.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Textures/CompressedImage.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Shared by all textures and one-way in SetSecurityPolicyAllowAccess: one texture that denies
// access clears it, and allowing access again restores only that texture's own flag.
bool Texture2D::s_ScreenReadAllowed = true;

namespace
{
// Flag of an awake-from-load mode that keeps the upload for later.
constexpr int kTexture2DAwakeWithoutUpload = 0x20;

// Null until a decoder is installed; until then UploadTexture2DData reports crunched data as
// failed. The buffer a decoder returns must come from kMemTempAlloc, because the upload frees it
// under that label.
DecompressCrunchedTextureFunction s_DecompressCrunchedTexture = nullptr;

int Texture2DNextPowerOfTwo(int value)
{
    int result = 1;
    // The bound at 1 << 30 keeps the shift from overflowing an int. 5 gives 8, 8 stays 8, and zero
    // or a negative value gives 1.
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

bool Texture2DIsPowerOfTwo(int value)
{
    // A power of two has one bit set, so clearing the lowest set bit leaves nothing: 8 & 7 is 0,
    // while 6 & 5 is 4. Zero would pass that test too, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}

// Bytes behind the pixels that let readers of the last pixel touch a few bytes beyond it.
int Texture2DDataPadding(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

// No device of this player needs power-of-two sizes for its compressed formats.
bool DeviceNeedsPowerOfTwoCompressedTextures()
{
    return false;
}

// Bytes of the first `levels` mip levels, in 64 bits (sizes from data may be anything).
int64_t Texture2DLevelsBytes(int width, int height, TextureFormat format, int levels)
{
    if (width <= 0 || height <= 0)
        return 0;
    int64_t total = 0;
    // Each side halves per level but stays at least 1; a 4 x 4 RGBA32 image with 3 levels takes 64
    // + 16 + 4 = 84 bytes. Shifting an int by 32 or more is undefined, so the loop stops there
    // whatever count the caller passes.
    for (int level = 0; level < levels && level < 32; ++level)
        total +=
            int64_t(CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format));
    return total;
}

// Bytes of the whole mip chain.
int64_t Texture2DFullChainBytes(int width, int height, TextureFormat format)
{
    return Texture2DLevelsBytes(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

void RegisterTexture2DClass()
{
    Texture2D::RegisterClass();
}

struct Texture2DClassHooks
{
    Texture2DClassHooks()
    {
        // Runs during static initialization, when the object below is constructed, so the class
        // registration is queued without an explicit call from elsewhere.
        RegisterInitializeClassCallback(Texture2D::GetClassIDStatic(), &RegisterTexture2DClass, nullptr,
                                        nullptr, nullptr);
    }
} s_Texture2DClassHooks;
} // namespace

void SetDecompressCrunchedTextureFunction(DecompressCrunchedTextureFunction function)
{
    s_DecompressCrunchedTexture = function;
}

DecompressCrunchedTextureFunction GetDecompressCrunchedTextureFunction()
{
    return s_DecompressCrunchedTexture;
}

// ---------------------------------------------------------------------------------------
// TextureDataBlock

void* TextureDataBlock::operator new(size_t size)
{
    return malloc_internal(size, alignof(TextureDataBlock), kMemTexture, kAllocateOptionNone, __FILE__,
                           __LINE__);
}

void TextureDataBlock::operator delete(void* pointer)
{
    free_alloc_internal(pointer, kMemTexture);
}

// The block may end up without bytes: AllocateBytes leaves the data null on sizes it refuses or
// when memory runs out. Callers find out through HasAllImageBytes or a null from the level
// getters.
TextureDataBlock::TextureDataBlock(MemLabelId label, int width, int height, TextureFormat format,
                                   int imageSize, int imageCount, int mipCount, bool initialise)
    : m_Label(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    AllocateBytes(initialise);
}

// Makes a deep copy with a fresh base, so the copy does not inherit the reference count of the
// source. The bytes go into a new allocation under the same label, and only as many are copied as
// both blocks hold.
TextureDataBlock::TextureDataBlock(const TextureDataBlock& other)
    : SharedTextureData(), m_Label(other.m_Label), m_Width(other.m_Width), m_Height(other.m_Height),
      m_Format(other.m_Format), m_ImageSize(other.m_ImageSize), m_ImageCount(other.m_ImageCount),
      m_MipCount(other.m_MipCount)
{
    AllocateBytes(false);
    if (m_Data != nullptr && other.m_Data != nullptr)
        std::memcpy(m_Data, other.m_Data, std::min(m_DataSize, other.m_DataSize));
}

// Wraps memory the block does not own: the destructor leaves it alone, so the caller must keep it
// alive as long as the block has users.
TextureDataBlock::TextureDataBlock(uint8_t* externalData, size_t externalSize, int width, int height,
                                   TextureFormat format, int imageSize, int imageCount, int mipCount)
    : m_Data(externalData), m_DataSize(externalSize), m_Label(kMemTempAlloc), m_OwnsData(false),
      m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize), m_ImageCount(imageCount),
      m_MipCount(mipCount)
{
}

TextureDataBlock::~TextureDataBlock()
{
    if (m_OwnsData && m_Data != nullptr)
        free_alloc_internal(m_Data, m_Label);
}

// Sets the data and its size together: both stay empty for negative sizes, zero bytes, a total
// above the int range or a failed allocation. The size includes the padding, so two RGBA32 images
// of 64 bytes give 2 * 64 + 4 = 132.
void TextureDataBlock::AllocateBytes(bool initialise)
{
    m_Data = nullptr;
    m_DataSize = 0;
    if (m_ImageSize < 0 || m_ImageCount < 0)
        return;
    // Widened before multiplying, since the product of two valid ints can exceed 32 bits and would
    // then slip past the limit check below.
    const int64_t bytes = int64_t(m_ImageSize) * m_ImageCount;
    if (bytes == 0)
        return;
    const int64_t total = bytes + Texture2DDataPadding(m_Format);
    if (total > std::numeric_limits<int32_t>::max())
        return;
    m_Data = static_cast<uint8_t*>(malloc_internal(
        size_t(total), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return;
    m_DataSize = size_t(total);
    if (initialise)
        std::memset(m_Data, 0xCD, m_DataSize);
}

// False also for a block of zero bytes, because it has no allocation. Code that accepts empty
// textures must therefore test the byte count first, as TransferImageData does.
bool TextureDataBlock::HasAllImageBytes() const
{
    return m_Data != nullptr && m_ImageSize >= 0 && m_ImageCount >= 0 &&
           uint64_t(m_ImageSize) * uint64_t(m_ImageCount) <= m_DataSize;
}

uint8_t* TextureDataBlock::GetImageData(int image) const
{
    if (!HasAllImageBytes() || image < 0 || image >= m_ImageCount)
        return nullptr;
    return m_Data + size_t(image) * size_t(m_ImageSize);
}

// Levels lie one after the other within an image, so a level starts where the sum of the larger
// ones ends: level 2 of an 8 x 8 RGBA32 image starts at 256 + 64 = 320. The offset is not checked
// against the data; GetMipLevelData does that.
size_t TextureDataBlock::GetMipLevelOffset(int mip) const
{
    return size_t(Texture2DLevelsBytes(m_Width, m_Height, m_Format, mip));
}

int TextureDataBlock::GetMipLevelWidth(int mip) const
{
    return std::max(m_Width >> mip, 1);
}

int TextureDataBlock::GetMipLevelHeight(int mip) const
{
    return std::max(m_Height >> mip, 1);
}

namespace
{
// The start of a level whose bytes lie inside the image, or null.
uint8_t* Texture2DLevelData(const TextureDataBlock& block, int image, int mip)
{
    uint8_t* imageData = block.GetImageData(image);
    // A block that claims 0 mips still has its level 0. The limit of 31 keeps the shifts in the
    // level size getters defined.
    if (imageData == nullptr || mip < 0 || mip >= std::max(block.GetMipCount(), 1) || mip > 31)
        return nullptr;
    const size_t offset = block.GetMipLevelOffset(mip);
    const size_t bytes =
        CalculateImageSize(block.GetMipLevelWidth(mip), block.GetMipLevelHeight(mip), block.GetFormat());
    // Checked against one image and not the whole block, so a level that does not fit is refused
    // instead of running into the next image.
    if (offset + bytes > size_t(block.GetImageSize()))
        return nullptr;
    return imageData + offset;
}
} // namespace

uint8_t* TextureDataBlock::GetMipLevelData(int image, int mip) const
{
    return Texture2DLevelData(*this, image, mip);
}

bool TextureDataBlock::GetImageReference(ImageReference& reference, int image, int mip) const
{
    // Compressed data comes in blocks and has no pixel rows that an image reference could
    // describe.
    if (IsCompressedTextureFormat(m_Format) || m_Width <= 0 || m_Height <= 0)
        return false;
    uint8_t* data = Texture2DLevelData(*this, image, mip);
    if (data == nullptr)
        return false;
    const int width = GetMipLevelWidth(mip), height = GetMipLevelHeight(mip);
    reference = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format, data);
    return reference.GetImageData() != nullptr;
}

int CalculateClosestMipLevel(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    auto log2OfPower = [](int value)
    {
        int power = Texture2DNextPowerOfTwo(std::max(value, 1)), log = 0;
        while (power > 1)
            power >>= 1, ++log;
        return log;
    };
    // Sides are rounded up to powers of two and compared by their logarithms. From 256 x 256 to 64
    // x 32 the differences are 2 and 3, and the larger one wins, so level 3 is chosen. A
    // destination larger than the source gives a negative difference, which ends as level 0.
    const int x = log2OfPower(sourceWidth) - log2OfPower(destinationWidth);
    const int y = log2OfPower(sourceHeight) - log2OfPower(destinationHeight);
    return std::max(std::max(x, y), 0);
}

// Picks the stored level nearest the destination size, then either stretches it over the
// destination or copies it at its own size and pads the rest. Compressed levels are decoded to
// RGBA32 first. Returns false, with the destination untouched, when the level is not in the data
// or cannot be decoded.
bool TextureDataBlock::ExtractImage(ImageReference& destination, bool scale, int image) const
{
    if (m_Width <= 0 || m_Height <= 0)
        return false;
    // The closest level among those stored (a block may claim more levels than its data size has).
    const int storedLevels = std::min(m_MipCount, CalculateMipMapCount3D(m_Width, m_Height, 1));
    const int level = std::clamp(
        CalculateClosestMipLevel(m_Width, m_Height, destination.GetWidth(), destination.GetHeight()), 0,
        std::max(storedLevels - 1, 0));
    const int width = GetMipLevelWidth(level), height = GetMipLevelHeight(level);
    auto blitInto = [&](const ImageReference& source)
    {
        if (scale)
            BlitImage(destination, source, 2);
        else
        {
            BlitImage(destination, source, 0);
            PadImageEdges(destination, std::min(width, destination.GetWidth()),
                          std::min(height, destination.GetHeight()));
        }
    };
    if (!IsCompressedTextureFormat(m_Format))
    {
        ImageReference source;
        if (!GetImageReference(source, image, level))
            return false;
        blitInto(source);
        return true;
    }
    const uint8_t* data = Texture2DLevelData(*this, image, level);
    if (data == nullptr)
        return false;
    // The decoder works in whole 4 x 4 blocks, so the buffer is rounded up to hold them: a 6 x 5
    // level decodes into 8 x 8 pixels. The clip below cuts the surplus off, or it would be blitted
    // as part of the image.
    Image decoded((width + 3) / 4 * 4, (height + 3) / 4 * 4, kTexFormatRGBA32);
    if (decoded.GetImageData() == nullptr ||
        !DecompressDXTImage(m_Format, width, height, data, decoded.GetRowBytes() / 4, decoded.GetImageData()))
        return false;
    blitInto(ClipImage(decoded, 0, 0, width, height));
    return true;
}

// Copies compressed blocks without decoding them. The destination must have room for width x
// height in this block's own format, since nothing here can check its size.
void TextureDataBlock::ExtractCompressedImage(uint8_t* destination, int width, int height, int image) const
{
    if (m_Width <= 0 || m_Height <= 0 || destination == nullptr)
        return;
    const int storedLevels = std::min(m_MipCount, CalculateMipMapCount3D(m_Width, m_Height, 1));
    const int level = std::clamp(CalculateClosestMipLevel(m_Width, m_Height, width, height), 0,
                                 std::max(storedLevels - 1, 0));
    // When the level is missing the destination keeps its former contents, and the caller gets no
    // signal.
    const uint8_t* data = Texture2DLevelData(*this, image, level);
    if (data == nullptr)
        return;
    CopyCompressedImageBlocks(m_Format, data, std::min(GetMipLevelWidth(level), width),
                              std::min(GetMipLevelHeight(level), height), destination, width, height, true);
}

// Fills one level of the destination from whichever source level is closest in size, which need
// not have the same index. For a 100 x 100 source and a 128 x 128 destination, level 1 is 64 x 64,
// and source level 1 of 50 x 50 is stretched or padded to it.
void TextureDataBlock::ExtractMipLevel(TextureDataBlock& destination, int image, int mip, bool blockCopy,
                                       bool scale) const
{
    if (m_Width == 0 || m_Height == 0)
        return;
    uint8_t* target = Texture2DLevelData(destination, image, mip);
    if (target == nullptr)
        return;
    const int width = destination.GetMipLevelWidth(mip), height = destination.GetMipLevelHeight(mip);
    // Block copying requires both blocks to have the same compressed format, because
    // ExtractCompressedImage writes the source's format. Other cases go through pixels, where the
    // blit handles a change of format.
    if (blockCopy && IsCompressedTextureFormat(destination.GetFormat()))
    {
        ExtractCompressedImage(target, width, height, image);
        return;
    }
    ImageReference reference(width, height, GetRowBytesFromWidthAndFormat(width, destination.GetFormat()),
                             destination.GetFormat(), target);
    ExtractImage(reference, scale, image);
}

// Gives up one reference and deletes the block with the last one, so the caller must not use its
// pointer afterwards.
void TextureDataBlock::Release()
{
    if (ReleaseRef())
        delete this;
}

// ---------------------------------------------------------------------------------------
// Sizes

int GetDeviceTextureSize(TextureFormat format, int size, bool mipmapped)
{
    const int block = GetTextureFormatBlockSize(format);
    // Rounding to whole blocks comes first and the power of two second. With 4-texel blocks a side
    // of 10 becomes 12, and 16 if the device refuses other sizes. A side of 0 stays 0 in the first
    // step but becomes 1 in the second.
    size = (size + block - 1) / block * block;
    if (IsCompressedTextureFormat(format) && GetGraphicsCaps().npotSupport <= 1 &&
        DeviceNeedsPowerOfTwoCompressedTextures())
        size = Texture2DNextPowerOfTwo(size);
    if (!IsNPOTTextureAllowed(mipmapped))
        size = Texture2DNextPowerOfTwo(size);
    return size;
}

MemLabelId GetTextureDataMemoryLabel(MemLabelId objectLabel)
{
    // Blocks of texture-cache objects stay under the cache's label; the rest are accounted to the
    // general texture label, whatever label the object itself has.
    return objectLabel.identifier == kMemTextureCacheId ? objectLabel : MemLabelId(kMemTextureId);
}

// ---------------------------------------------------------------------------------------
// Texture2D: creation and state

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_UnscaledTexID(GfxDevice::CreateTextureID())
{
}

Texture2D::~Texture2D()
{
    ReleaseTextureData();
}

void Texture2D::ReleaseTextureData()
{
    // Drops only this texture's reference; a holder from AcquireSharedTextureData keeps the block
    // alive. Clearing the pointer makes a repeated call harmless.
    if (TextureDataBlock* block = GetTextureData())
        block->Release();
    m_TexData = nullptr;
}

// The caller owns the returned reference and must call Release on it. Null when the texture has no
// CPU data.
TextureDataBlock* Texture2D::AcquireSharedTextureData() const
{
    TextureDataBlock* block = GetTextureData();
    return block != nullptr ? block->Acquire() : nullptr;
}

void Texture2D::SetSecurityPolicyAllowAccess(bool allow)
{
    m_ReadAllowed = allow;
    if (!allow)
        s_ScreenReadAllowed = false;
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

TextureID Texture2D::GetUnscaledTextureID() const
{
    // Before a padded copy has been uploaded the second ID has no texture behind it, so the main
    // one serves for both.
    return m_IsUnscaledUploaded ? m_UnscaledTexID : m_TexID;
}

bool Texture2D::IsNPOTAllowed() const
{
    const int support = GetGraphicsCaps().npotSupport;
    if (support == 0)
        return false;
    if (support == 1 && DeviceNeedsPowerOfTwoCompressedTextures() &&
        IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return IsNPOTTextureAllowed(HasMipMap());
}

// Reads the size and mip count, so it must run after they are set. With restricted support for odd
// sizes, an unmipmapped 100 x 64 texture is forced to clamp, which overwrites the wrap mode it was
// given or loaded with.
void Texture2D::UpdatePOTStatus()
{
    m_IsPowerOfTwo = Texture2DIsPowerOfTwo(m_Width) && Texture2DIsPowerOfTwo(m_Height);
    if (!m_IsPowerOfTwo && !HasMipMap() && GetGraphicsCaps().npotSupport == 1)
        m_TextureSettings.m_WrapMode = 1;
}

// Checks the sizes and format and works out the bytes before any state changes, so a refused call
// leaves the old texture intact. Of the refusals, the one for too many bytes returns false without
// an error message.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount,
                            int mipCount, intptr_t nativeTexture)
{
    // The cast turns a negative side into a very large number, so one comparison refuses both ends
    // of the range.
    if (uint32_t(width) > uint32_t(kTexture2DMaxSize) || uint32_t(height) > uint32_t(kTexture2DMaxSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipmapped = (flags & kTexture2DMipmap) != 0;
    // -1 asks for the full chain, counted from the device size and not the data size. A 100 x 50
    // texture on a device that needs powers of two becomes 128 x 64 and gets 8 levels.
    if (mipCount == -1)
        mipCount = mipmapped ? CalculateMipMapCount3D(GetDeviceTextureSize(format, width, true),
                                                      GetDeviceTextureSize(format, height, true), 1)
                             : 1;
    int64_t imageSize = 0;
    // The size of crunched data does not follow from the width and height, so it stays 0 and the
    // block is created without bytes.
    if (!IsCrunchedTextureFormat(format))
        imageSize = mipmapped ? Texture2DFullChainBytes(width, height, format)
                              : int64_t(CalculateImageSize(width, height, format));
    const int64_t total = imageSize * std::max(imageCount, 0);
    if (imageCount < 0 || total > std::numeric_limits<int32_t>::max() ||
        total + Texture2DDataPadding(format) > std::numeric_limits<int32_t>::max())
        return false;
    // A native texture already has its pixels on the device, so no CPU block is made, and
    // AwakeFromLoad finds nothing to upload over it.
    if (nativeTexture != 0)
    {
        if (IsGfxDevice())
            GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTexture2DNoCPUData;
    }
    InitTextureInternal(width, height, format, int(imageSize), flags, imageCount, mipCount);
    return true;
}

// Puts another native texture behind the same ID, so users of the ID need no update. A texture
// uploaded from here is deleted, while a native one is only unregistered. Clearing the uploaded
// flag keeps DeleteGfxTexture from later deleting the new native texture.
void Texture2D::UpdateExternalTexture(intptr_t nativeTexture)
{
    if (nativeTexture == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_IsUploaded)
        device.DeleteTexture(m_TexID);
    else
        device.UnregisterNativeTexture(m_TexID);
    m_IsUploaded = false;
    device.RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags,
                                    int imageCount, int mipCount)
{
    // The keep flag drops only the CPU block. The device texture and its uploaded flags survive,
    // so the next UploadTexture can update it in place.
    if (flags & kTexture2DKeepDeviceTextures)
        ReleaseTextureData();
    else
        DestroyTexture();
    m_TextureDimension = kTexDim2D;
    m_CreationOptions = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    const bool mipmapped = (flags & kTexture2DMipmap) != 0;
    m_GLWidth = GetDeviceTextureSize(format, width, mipmapped);
    m_GLHeight = GetDeviceTextureSize(format, height, mipmapped);
    const int fullChain = CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1);
    // A count outside 1 to the full chain of the device size falls back to a single level.
    m_MipCount = mipCount >= 1 && mipCount <= fullChain ? mipCount : 1;
    // The block is built with the data size, not the device size; any scaling or padding waits
    // until upload.
    if (!(flags & kTexture2DNoCPUData))
        m_TexData =
            new TextureDataBlock(GetTextureDataMemoryLabel(GetMemoryLabel()), width, height, format,
                                 imageSize, imageCount, m_MipCount, !(flags & kTexture2DDontInitializeData));
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f,
                 m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    UpdatePOTStatus();
}

void Texture2D::DestroyTexture()
{
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::DeleteGfxTexture()
{
    // Draws still held back may use this texture, so they must go out before it is deleted.
    FlushHeldDraws();
    if (m_IsUploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    if (m_IsUnscaledUploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_UnscaledTexID);
    // Cleared even without a device, so the next upload creates the textures anew. The IDs
    // themselves are kept for that.
    m_IsUploaded = false;
    m_IsUnscaledUploaded = false;
}

void Texture2D::RebuildMipMap()
{
    TextureDataBlock* block = GetTextureData();
    if (!HasMipMap() || block == nullptr)
        return;
    if (IsCompressedTextureFormat(block->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Others may be reading the shared block, and the mips are about to be written into it.
    // Unsharing can put a different block in its place, hence the second fetch.
    UnshareTextureData();
    block = GetTextureData();
    // The chain generator writes the full chain behind level 0: only when the image holds it.
    const int64_t chainBytes =
        Texture2DFullChainBytes(block->GetWidth(), block->GetHeight(), block->GetFormat());
    if (block->GetWidth() <= 0 || block->GetHeight() <= 0 || chainBytes > block->GetImageSize())
        return;
    for (int image = 0; image < block->GetImageCount(); ++image)
        if (uint8_t* data = block->GetImageData(image))
            CreateMipMap(data, block->GetWidth(), block->GetHeight(), 1, block->GetFormat());
}

void Texture2D::UpdateImageData()
{
    // The order matters: the upload drops the block of a texture that is not readable, after which
    // there would be nothing to build mips from.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

// ---------------------------------------------------------------------------------------
// Upload

namespace
{
// Returns a block with one reference for the caller, or null if an image would exceed the int
// range. Even a returned block can lack bytes after a failed allocation; ExtractMipLevel then
// skips it.
TextureDataBlock* AllocateScaledOrPaddedData(const TextureDataBlock& source, int width, int height,
                                             TextureFormat format, bool mipmapped)
{
    const int64_t imageSize = mipmapped ? Texture2DFullChainBytes(width, height, format)
                                        : int64_t(CalculateImageSize(width, height, format));
    const int mipCount = mipmapped ? CalculateMipMapCount3D(width, height, 1) : 1;
    if (imageSize > std::numeric_limits<int32_t>::max())
        return nullptr;
    return new TextureDataBlock(source.GetLabel(), width, height, format, int(imageSize),
                                source.GetImageCount(), mipCount, true);
}
} // namespace

// Requires CPU data. Hands out two references, which may be to the same block and which the caller
// must both give up. The first is for the main texture ID and the second for the unscaled one.
void Texture2D::CreateScaledAndPaddedData(TextureDataBlock** scaled, TextureDataBlock** padded)
{
    TextureDataBlock* block = GetTextureData();
    *scaled = nullptr;
    *padded = nullptr;
    if (int(m_TextureDimension) == 1) // an old 1D value
        m_TextureDimension = kTexDim2D;
    // Whole blocks are needed even where the device takes any size: with 4-texel blocks, a 10 x 10
    // image takes the copying path and is brought to 12 x 12.
    const int blockSize = GetTextureFormatBlockSize(block->GetFormat());
    const bool blockAligned = block->GetWidth() % blockSize == 0 && block->GetHeight() % blockSize == 0;
    // Nothing needs changing, so the texture's own block is shared for both results at the cost of
    // two references and no copy.
    if (blockAligned && (m_IsPowerOfTwo || IsNPOTAllowed()))
    {
        *scaled = block->Acquire();
        *padded = block->Acquire();
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
        return;
    }
    const bool mipmapped = HasMipMap();
    const int glWidth = GetDeviceTextureSize(block->GetFormat(), block->GetWidth(), mipmapped);
    const int glHeight = GetDeviceTextureSize(block->GetFormat(), block->GetHeight(), mipmapped);
    const TextureFormat format = block->GetFormat();
    // Stretching needs single pixels, so the scaled copy of a compressed texture is uncompressed.
    // The padded copy can keep the format because its blocks are moved whole.
    const TextureFormat scaledFormat = IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
    TextureDataBlock* scaledCopy = nullptr;
    // Usage mode 6 gets no stretched copy: its padded copy becomes the main texture, which keeps
    // the stored values from being resampled.
    if (m_UsageMode != 6)
        scaledCopy = AllocateScaledOrPaddedData(*block, glWidth, glHeight, scaledFormat, mipmapped);
    TextureDataBlock* paddedCopy = AllocateScaledOrPaddedData(*block, glWidth, glHeight, format, mipmapped);
    const int levels = std::min(m_MipCount, paddedCopy != nullptr ? paddedCopy->GetMipCount() : 0);
    // A 100 x 60 image on a device that needs powers of two gives two 128 x 64 copies: one
    // stretched to fill it, one with the pixels at their own size and padded edges.
    for (int image = 0; image < block->GetImageCount(); ++image)
        for (int mip = 0; mip < levels; ++mip)
        {
            if (scaledCopy != nullptr)
                block->ExtractMipLevel(*scaledCopy, image, mip, false, true);
            if (paddedCopy != nullptr)
                block->ExtractMipLevel(*paddedCopy, image, mip, true, false);
        }
    if (m_UsageMode == 6)
    {
        *scaled = paddedCopy;
        *padded = block->Acquire();
    }
    else
    {
        *scaled = scaledCopy;
        *padded = paddedCopy;
    }
}

// Uploads the main texture and, if the sizes differ, the unscaled one. With dontUseSubImage the
// device textures are set up anew instead of being updated in place.
void Texture2D::UploadTexture(bool dontUseSubImage)
{
    TextureDataBlock* block = GetTextureData();
    if (block == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (block->GetWidth() == 0 || block->GetHeight() == 0 || !IsGfxDevice())
        return;
    TextureDataBlock* scaled = nullptr;
    TextureDataBlock* padded = nullptr;
    CreateScaledAndPaddedData(&scaled, &padded);
    GfxDevice& device = GetGfxDevice();
    // No main block could be made, so the padded one is given back and the device keeps what it
    // had.
    if (scaled == nullptr)
    {
        if (padded != nullptr)
            padded->Release();
        return;
    }
    // The main texture of this mode is the padded copy, or the block itself, so the device size
    // and texel size are taken from what is really uploaded.
    if (m_UsageMode == 6)
    {
        m_GLWidth = scaled->GetWidth();
        m_GLHeight = scaled->GetHeight();
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    // Counted from the device size, then capped in the call below by the levels the block stores.
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    // The value 2 is added when there is no device texture yet to update, or when the caller rules
    // out updating it.
    uint32_t flags = (dontUseSubImage || !m_IsUploaded) ? 3u : 1u;
    if (m_CreationOptions & kTexture2DDeviceFlag4)
        flags |= 4u;
    if (m_IsReadable)
        flags |= 0x10u;
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    // The size passed leaves out the padding behind the pixels, and the minimum makes it 0 for a
    // block that has no bytes.
    UploadTexture2DData(m_TexID, scaled->GetData(),
                        int(std::min<int64_t>(int64_t(scaled->GetImageSize()) * scaled->GetImageCount(),
                                              int64_t(scaled->GetDataSize()))),
                        scaled->GetWidth(), scaled->GetHeight(), std::min(mipCount, scaled->GetMipCount()),
                        scaled->GetFormat(), flags, m_UsageMode, colorSpace, GetMasterTextureLimit());
    Texture::RegisterTextureID(m_TexID, this);
    m_TextureSettings.Apply(
        m_TexID, GetDimension(), scaled->GetMipCount() > 1, colorSpace,
        !(Texture2DIsPowerOfTwo(scaled->GetWidth()) && Texture2DIsPowerOfTwo(scaled->GetHeight())));
    m_IsUploaded = true;
    // This passes our reference to the device, so the pointer must not be used again. The
    // texture's own block stays valid for the comparison below, because its reference is dropped
    // only at the end.
    device.ReleaseSharedTextureData(scaled);

    if ((block->GetWidth() == m_GLWidth && block->GetHeight() == m_GLHeight) || m_UsageMode == 6 ||
        padded == nullptr)
    {
        if (padded != nullptr)
            padded->Release();
    }
    else
    {
        // Must be read before the flag is set on the next line, or a first upload would be taken
        // for an update of a texture that does not exist yet.
        uint32_t paddedFlags = (dontUseSubImage || !m_IsUnscaledUploaded) ? 3u : 1u;
        m_IsUnscaledUploaded = true;
        if (m_CreationOptions & kTexture2DDeviceFlag4)
            paddedFlags |= 4u;
        UploadTexture2DData(m_UnscaledTexID, padded->GetData(),
                            int(std::min<int64_t>(int64_t(padded->GetImageSize()) * padded->GetImageCount(),
                                                  int64_t(padded->GetDataSize()))),
                            padded->GetWidth(), padded->GetHeight(),
                            std::min(mipCount, padded->GetMipCount()), padded->GetFormat(), paddedFlags,
                            m_UsageMode, colorSpace, GetMasterTextureLimit());
        Texture::RegisterTextureID(m_UnscaledTexID, this);
        m_TextureSettings.Apply(
            m_UnscaledTexID, GetDimension(), padded->GetMipCount() > 1, colorSpace,
            !(Texture2DIsPowerOfTwo(padded->GetWidth()) && Texture2DIsPowerOfTwo(padded->GetHeight())));
        device.ReleaseSharedTextureData(padded);
    }
    device.SetTextureName(m_TexID, GetName());
    // Saves the CPU memory once the device has the pixels. From here on a device reset needs the
    // object's file to bring them back.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Decodes crunched data, skips the top levels the limit or the device rules out, and uploads the
// rest. The data must hold the levels of one image back to back from the largest down, as skipping
// only moves the pointer forward.
void UploadTexture2DData(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace, int masterTextureLimit)
{
    if (!IsGfxDevice())
        return;
    uint8_t* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        if (data == nullptr)
            return;
        int size = 0;
        TextureFormat decodedFormat = format;
        // The decoder reports a new size and format, which replace the caller's below; level sizes
        // computed from the crunched format would be meaningless for the decoded bytes.
        if (s_DecompressCrunchedTexture != nullptr)
            decrunched = s_DecompressCrunchedTexture(format, data, dataSize, width, height, mipCount, 1, size,
                                                     decodedFormat);
        if (decrunched == nullptr)
        {
            ErrorString("Decrunching failed.");
            return;
        }
        data = decrunched;
        dataSize = size;
        format = decodedFormat;
        uploadFlags &= ~1u;
    }
    mipCount = std::max(mipCount, 1);
    int skip = std::max(std::min(masterTextureLimit, mipCount - 1), 0);
    // Reduces the skip until both sides of the first uploaded level have at least 8 texels. For a
    // 64 x 16 texture and a limit of 3, the height would be 2, then 4, then 8, so one level is
    // skipped and 32 x 8 is uploaded.
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    int skipped = 0;
    // Steps over one level and keeps the pointer, remaining size, width and height in agreement;
    // changing one without the others would make the device read at the wrong place.
    auto skipLevel = [&]()
    {
        const int64_t levelBytes = int64_t(CalculateImageSize(width, height, format));
        data += levelBytes;
        dataSize = int(std::max<int64_t>(int64_t(dataSize) - levelBytes, 0));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    };
    while (skipped < skip)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Levels beyond the device's maximum go regardless of the limit, but the last one is kept:
    // with a maximum of 4096, an 8192 x 8192 texture loses its top level.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        skipLevel();
    GfxDevice& device = GetGfxDevice();
    FlushHeldDraws(); // they draw what the texture held until now
    // Still too large after skipping, as for a big texture without mips: a 1 x 1 texture is
    // uploaded under the ID, so that it has valid contents.
    if (width > maxSize || height > maxSize)
    {
        static const uint8_t kSubstitute[4] = {0xFF, 0x80, 0x80, 0xFF};
        device.UploadTexture2D(texture, kTexDim2D, kSubstitute, 4, 1, 1, kTexFormatARGB32, 1, uploadFlags,
                               usageMode, colorSpace);
    }
    else
        device.UploadTexture2D(texture, kTexDim2D, data, dataSize, width, height, format, mipCount - skipped,
                               uploadFlags, usageMode, colorSpace);
    // The decoded buffer is freed only after the upload call has returned.
    if (decrunched != nullptr)
        free_alloc_internal(decrunched, kMemTempAlloc);
}

void Texture2D::ApplySettings()
{
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, false);
    // The second texture exists on the device only after a padded upload; without this it would
    // keep the old sampling.
    if (m_IsUnscaledUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace, false);
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    // Without CPU data there is nothing to send, as after a refused read or for a native texture,
    // and calling UploadTexture would log an error.
    if (GetTextureData() != nullptr && !(int(mode) & kTexture2DAwakeWithoutUpload))
        UploadTexture(false);
}

void Texture2D::UploadToGfxDevice()
{
    // Matches UnloadFromGfxDevice, which leaves such a texture on the device unless forced.
    if (m_IsUnreloadable)
        return;
    if (GetTextureData() != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // The CPU copy was dropped after upload: read the object again from its file (which
    // uploads it), keeping the sampler settings set at run time.
    const TextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(this);
    // Reading the object overwrites the sampler settings with the stored ones, so the saved copy
    // is put back and sent to the device again.
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // A texture that cannot be reloaded would stay lost, since UploadToGfxDevice skips it; only a
    // forced unload removes it.
    if (!m_IsUnreloadable || forceUnloadAll)
        DeleteGfxTexture();
}

void Texture2D::MainThreadCleanup()
{
    // The device textures go first, while both IDs are still valid; the base call at the end gives
    // up the main ID.
    DeleteGfxTexture();
    // The map keeps the first texture registered under an ID, so the entry is removed only if it
    // is this one.
    if (Texture::FindTextureByID(m_UnscaledTexID) == this)
        Texture::UnregisterTextureID(m_UnscaledTexID);
    if (m_UnscaledTexID != 0 && IsGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Texture::MainThreadCleanup();
}

// ---------------------------------------------------------------------------------------
// Serialization

template <class TransferFunction> void Texture2D::TransferImageData(TransferFunction& transfer)
{
    // Header fields are read into locals; the block is replaced only when they and the image
    // bytes agree.
    int width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 0;
    bool mipMapFlag = false;
    TextureDataBlock* block = GetTextureData();
    // Only writing fills the header from the block. A texture without CPU data therefore writes
    // zeros, which the reader accepts as the empty header with format 0.
    if (!transfer.IsReading() && block != nullptr)
    {
        width = block->GetWidth();
        height = block->GetHeight();
        imageSize = block->GetImageSize();
        format = block->GetFormat();
        mipCount = block->GetMipCount();
        imageCount = block->GetImageCount();
    }
    transfer.SetVersion(2);
    transfer.Transfer(width, "m_Width", 16);
    transfer.Transfer(height, "m_Height", 16);
    transfer.Transfer(imageSize, "m_CompleteImageSize", 16);
    transfer.Transfer(format, "m_TextureFormat", 1);
    // Version 1 stored only whether there are mips; version 2 stores how many. The unused one of
    // the two locals keeps its default.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(mipMapFlag, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", 16);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", 16);
    int dimension = m_TextureDimension;
    transfer.Transfer(dimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    uint32_t byteCount = 0;
    if (!transfer.IsReading())
    {
        byteCount =
            block != nullptr && block->HasAllImageBytes() ? uint32_t(imageSize) * uint32_t(imageCount) : 0;
        transfer.TransferTypeless(&byteCount, "image data", 1);
        transfer.TransferTypelessData(byteCount, block != nullptr ? block->GetData() : nullptr);
        return;
    }

    // A stored dimension outside the known ones keeps the texture's own (the enumeration
    // cannot hold it).
    if (dimension >= kTexDimUnknown && dimension <= kTexDimAny)
        m_TextureDimension = TextureDimension(dimension);
    transfer.TransferTypeless(&byteCount, "image data", 1);
    const bool mipmapped = transfer.IsOldVersion(1) ? mipMapFlag : mipCount > 1;
    // The old form stores a mip flag: the count follows from the sizes, when they are ones a
    // texture can have (others are refused below).
    const bool sizesInRange =
        width >= 0 && height >= 0 && width <= kTexture2DMaxSize && height <= kTexture2DMaxSize;
    if (transfer.IsOldVersion(1))
        mipCount = mipMapFlag && sizesInRange
                       ? CalculateMipMapCount3D(GetDeviceTextureSize(format, width, true),
                                                GetDeviceTextureSize(format, height, true), 1)
                       : 1;

    // The old data and device textures go before the header is judged, so a refused read leaves
    // the texture empty, not with its former contents.
    DestroyTexture();
    const int64_t expected = int64_t(imageSize) * int64_t(imageCount);
    // Format 0 stands only for the empty header of a texture written without pixels.
    const bool formatValid =
        format == 0 ? width == 0 && height == 0 && imageSize == 0 : IsValidTextureFormat(format);
    const bool sizesValid = sizesInRange && imageSize >= 0 && imageCount >= 0 && mipCount >= 1 &&
                            mipCount <= 32 && formatValid && expected <= std::numeric_limits<int32_t>::max();
    // Sizes are judged first, so the product is known to be small and not negative here. Two
    // images of 84 bytes need exactly 168 stored bytes; more or fewer are refused.
    const bool bytesAgree = sizesValid && uint64_t(byteCount) == uint64_t(expected);
    // The data holds at least the levels the header claims.
    const bool levelsFit = !bytesAgree || format == 0 || IsCrunchedTextureFormat(format) ||
                           Texture2DLevelsBytes(width, height, format, mipCount) <= imageSize;
    // Leaves the texture with size 0, an invalid format and no block, so AwakeFromLoad will not
    // try to upload it.
    if (!bytesAgree || !levelsFit)
    {
        ErrorStringObject(
            Format("Texture2D image data of %u bytes does not match its header (%d x %d, format %d, "
                   "%d images of %d bytes, %d mips)",
                   byteCount, width, height, format, imageCount, imageSize, mipCount)
                .c_str(),
            GetInstanceID());
        transfer.TransferTypelessData(byteCount, nullptr);
        m_Width = m_Height = 0;
        m_GLWidth = m_GLHeight = 0;
        m_TextureFormat = -1;
        m_MipCount = 1;
        return;
    }
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_GLWidth = GetDeviceTextureSize(format, width, mipmapped);
    m_GLHeight = GetDeviceTextureSize(format, height, mipmapped);
    m_MipCount = mipCount;
    TextureDataBlock* created = new TextureDataBlock(GetTextureDataMemoryLabel(GetMemoryLabel()), width,
                                                     height, format, imageSize, imageCount, mipCount, true);
    m_TexData = created;
    // A block without bytes is right for an empty texture, so this counts as a failed allocation
    // only if bytes were expected.
    if (byteCount > 0 && !created->HasAllImageBytes())
    {
        ErrorStringObject("Texture2D image data could not be allocated", GetInstanceID());
        transfer.TransferTypelessData(byteCount, nullptr);
        ReleaseTextureData();
        return;
    }
    transfer.TransferTypelessData(byteCount, created->GetData());
    if (transfer.ConvertEndianess() && byteCount > 0)
    {
        uint8_t* bytes = created->GetData();
        // Swaps within the unit a format is stored in: two bytes for the 16-bit formats, so 12 34
        // becomes 34 12, and four for floats, so 1 2 3 4 becomes 4 3 2 1. Data in other formats
        // stays as read.
        if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
            for (uint32_t i = 0; i + 2 <= byteCount; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        else if (format == kTexFormatARGBFloat)
            for (uint32_t i = 0; i + 4 <= byteCount; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
    }
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f,
                 m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    // Has to follow the settings read above, because it may replace the stored wrap mode.
    UpdatePOTStatus();
}

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    UnshareTextureData();
    // The image data holds no references to other objects, so a remapping pass is done after the
    // base class.
    if (transfer.IsRemapPPtrTransfer())
        return;
    TransferImageData(transfer);
}

// The template bodies are in a source file, so each transfer type has to be instantiated here; a
// new one that is not listed would fail to link.
template void Texture2D::Transfer(StreamedBinaryWrite<1>&);
template void Texture2D::Transfer(StreamedBinaryWrite<0>&);
template void Texture2D::Transfer(StreamedBinaryRead<1>&);
template void Texture2D::Transfer(StreamedBinaryRead<0>&);
template void Texture2D::Transfer(SafeBinaryRead&);
template void Texture2D::Transfer(ProxyTransfer&);
template void Texture2D::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
