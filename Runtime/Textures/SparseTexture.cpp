/*
 * Creates a tiled device texture and passes single tiles to the device, keeping only the sizes,
 * the format and the state on the CPU. InitTexture has to succeed before any upload: it sets
 * m_Initialized, which both the upload check and the deletion rely on. The colour upload checks
 * and converts its input, then ends in UploadTile, which runs the same check again. Deleting the
 * device texture clears the flag, and uploads are refused until the next InitTexture.
 */
#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"

#include <algorithm>
#include <vector>

namespace
{
const int kSparseTextureMaxSize = 16384;

void RegisterSparseTextureClass()
{
    SparseTexture::RegisterClass();
}

// The static object's constructor only registers the callback during static initialisation; the
// class itself is registered when that callback runs.
struct SparseTextureClassHooks
{
    SparseTextureClassHooks()
    {
        RegisterInitializeClassCallback(SparseTexture::GetClassIDStatic(), &RegisterSparseTextureClass,
                                        nullptr, nullptr, nullptr);
    }
} s_SparseTextureClassHooks;

bool DeviceHasSparseTextures()
{
    // The device test comes first, so the capabilities are read only while a device exists.
    return IsGfxDevice() && GetGraphicsCaps().supportsSparseTextures;
}
} // namespace

SparseTexture::SparseTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

SparseTexture::~SparseTexture()
{
    DeleteGfxTexture();
}

// The flag prevents a second delete of the same texture ID, so clean-up followed by the destructor
// deletes once. It is cleared even without a device; the size and format members stay as they are.
void SparseTexture::DeleteGfxTexture()
{
    if (m_Initialized && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Initialized = false;
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Texture::MainThreadCleanup();
}

// Every refusal comes before the old device texture is deleted, so a failed call leaves the
// current texture and its properties in place.
bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (!DeviceHasSparseTextures())
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || height < 1 || width > kSparseTextureMaxSize || height > kSparseTextureMaxSize)
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    // The format indexes the capability table, so its upper bound has to be tested before the
    // lookup.
    if (format >= kGraphicsCapsTextureFormatCount || !GetGraphicsCaps().supportsTextureFormat[format])
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    // With a full chain of 11 levels, -1 and 20 both give 11, while 0 and -5 give 1.
    if (mipCount == -1 || mipCount > fullChain)
        mipCount = fullChain;
    else if (mipCount < 1)
        mipCount = 1;
    // This has to run before m_Initialized is set below: the flag still tells whether m_TexID
    // holds a texture from an earlier call.
    DeleteGfxTexture();
    m_Width = width;
    m_Height = height;
    m_MipCount = mipCount;
    m_Format = format;
    m_Initialized = true;
    m_ColorSpace = linear ? 0 : 1;
    const SparseTextureInfo info = GetGfxDevice().CreateSparseTexture(m_TexID, width, height, format,
                                                                      mipCount, GetActiveTextureColorSpace());
    // At least 1, because TileUploadErrorCheck divides by the tile sizes.
    m_TileWidth = std::max(info.tileWidth, 1);
    m_TileHeight = std::max(info.tileHeight, 1);
    Texture::RegisterTextureID(m_TexID, this);
    ApplySettings();
    return true;
}

// A 1024 by 256 texture with 128 by 128 tiles gives 128 by 128 at level 0, 128 by 64 at level 2
// (level size 256 by 64) and 64 by 16 at level 4. The shift is kept within 0 to 31 because
// shifting an int by any other amount is undefined.
void SparseTexture::GetUploadTileSize(int mip, int& width, int& height) const
{
    const int shift = std::clamp(mip, 0, 31);
    width = std::min(std::max(m_Width >> shift, 1), m_TileWidth);
    height = std::min(std::max(m_Height >> shift, 1), m_TileHeight);
}

bool SparseTexture::TileUploadErrorCheck(int tileX, int tileY, int mip) const
{
    if (!DeviceHasSparseTextures())
        return false;
    if (!m_Initialized)
    {
        ErrorStringObject("Uploading sparse texture tile before the texture is initialized!",
                          GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level for sparse texture tile upload", GetInstanceID());
        return false;
    }
    // The tile counts of level 0 apply at every level.
    const int64_t tilesX = (int64_t(m_Width) + m_TileWidth - 1) / m_TileWidth;
    // Rounded up, so a partly filled last tile counts: 1000 pixels in tiles of 128 give 1127 / 128
    // = 8 tiles, indices 0 to 7. The 64-bit sum can't overflow.
    const int64_t tilesY = (int64_t(m_Height) + m_TileHeight - 1) / m_TileHeight;
    if (tileX < 0 || tileX >= tilesX)
    {
        ErrorStringObject("Invalid tile X index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    if (tileY < 0 || tileY >= tilesY)
    {
        ErrorStringObject("Invalid tile Y index for sparse texture tile upload", GetInstanceID());
        return false;
    }
    return true;
}

void SparseTexture::UploadTile(int tileX, int tileY, int mip, const void* data, size_t size)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    int width = 0, height = 0;
    GetUploadTileSize(mip, width, height);
    // Measured for the tile at this level, not for a full tile: 64 by 16 at 4 bytes a pixel needs
    // 4096 bytes. A longer buffer is accepted.
    const size_t needed = CalculateImageSize(width, height, m_Format);
    if (data != nullptr && size < needed)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    // The size goes to the device as an int, so it is capped at the largest int value. Null data
    // skips the size test and is passed on with size 0. The row value below is, for 128 by 128 at
    // 4 bytes a pixel, 65536 / 128 = 512.
    const int uploadSize = data != nullptr ? int(std::min<size_t>(size, 0x7FFFFFFF)) : 0;
    GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, static_cast<const uint8_t*>(data),
                                           uploadSize, int(needed / size_t(height)));
}

void SparseTexture::UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UploadTile(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int width = 0, height = 0;
    GetUploadTileSize(mip, width, height);
    // Counted in pixels: a 128 by 64 tile needs 8192 colours. Negative counts are refused here,
    // before the cast to size_t below would turn them into huge sizes.
    if (count < 0 || int64_t(count) < int64_t(width) * height)
    {
        ErrorStringObject("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    if (m_Format == kTexFormatRGBA32)
    {
        UploadTile(tileX, tileY, mip, colors, size_t(count) * 4);
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, m_Format);
    std::vector<uint8_t> converted(size_t(rowBytes) * size_t(height));
    // The const_cast only satisfies the ImageReference constructor, which takes a writable pointer
    // for sources and destinations alike; this image is the one read by the blit.
    const ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    const ImageReference destination(width, height, rowBytes, m_Format, converted.data());
    BlitImage(destination, source, 0);
    UploadTile(tileX, tileY, mip, converted.data(), converted.size());
}

// The binary streams carry the fields in the order of these calls, so reading and writing share
// one sequence. A remapping pass stops after the base class, since none of the fields below is an
// object reference.
template <class TransferFunction> void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if (transfer.IsReading())
    {
        // Values from data are only remembered; InitTexture creates the device texture.
        m_Width = std::clamp(m_Width, 0, kSparseTextureMaxSize);
        m_Height = std::clamp(m_Height, 0, kSparseTextureMaxSize);
        // 15 is the full chain of the largest side: 16384 is 2 to the power of 14, and halving it
        // down to 1 gives 15 levels.
        m_MipCount = std::clamp(m_MipCount, 1, 15);
    }
}

// The template body is visible only in this source, so every transfer type used elsewhere needs
// its instantiation here to link.
template void SparseTexture::Transfer(StreamedBinaryWrite<1>&);
template void SparseTexture::Transfer(StreamedBinaryWrite<0>&);
template void SparseTexture::Transfer(StreamedBinaryRead<1>&);
template void SparseTexture::Transfer(StreamedBinaryRead<0>&);
template void SparseTexture::Transfer(SafeBinaryRead&);
template void SparseTexture::Transfer(ProxyTransfer&);
template void SparseTexture::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)
