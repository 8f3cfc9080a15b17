#include "Runtime/Textures/Texture3D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cstring>

namespace
{
const int kTexture3DMaxSize = 2048;

bool IsTexture3DPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The buffer: the data size plus one pixel, 32-byte aligned, under the texture label.
uint8_t* AllocateTexture3DData(uint64_t size, TextureFormat format)
{
    const uint64_t total = size + uint64_t(GetBytesFromTextureFormat(format));
    if (total == 0 || total > uint64_t(0x7FFFFFFF) + 64)
        return nullptr;
    return static_cast<uint8_t*>(malloc_internal(size_t(total), 32, kMemTexture,
                                                 kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

void RegisterTexture3DClass()
{
    Texture3D::RegisterClass();
}

struct Texture3DClassHooks
{
    Texture3DClassHooks()
    {
        RegisterInitializeClassCallback(Texture3D::GetClassIDStatic(), &RegisterTexture3DClass, nullptr,
                                        nullptr, nullptr);
    }
} s_Texture3DClassHooks;
} // namespace

uint64_t CalculateVolumeMipMapSize(int width, int height, int depth, TextureFormat format, int levels)
{
    const uint64_t bytes = uint64_t(std::max(GetBytesFromTextureFormat(format), 0));
    uint64_t total = 0;
    for (int level = 0; level < levels && level < 32; ++level)
        total += uint64_t(std::max(width >> level, 1)) * uint64_t(std::max(height >> level, 1)) *
                 uint64_t(std::max(depth >> level, 1)) * bytes;
    return total;
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    FreeData();
    DeleteDeviceTexture();
}

void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        free_alloc_internal(m_Data, kMemTexture);
    m_Data = nullptr;
    m_DataSize = 0;
}

void Texture3D::DeleteDeviceTexture()
{
    if (m_Uploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Uploaded = false;
}

uint64_t Texture3D::GetLevelOffset(int mip) const
{
    return CalculateVolumeMipMapSize(m_Width, m_Height, m_Depth, m_Format, mip);
}

int Texture3D::GetLevelWidth(int mip) const
{
    return std::max(m_Width >> mip, 1);
}

int Texture3D::GetLevelHeight(int mip) const
{
    return std::max(m_Height >> mip, 1);
}

int Texture3D::GetLevelDepth(int mip) const
{
    return std::max(m_Depth >> mip, 1);
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmap)
{
    if (!IsTexture3DPowerOfTwo(width) || !IsTexture3DPowerOfTwo(height) || !IsTexture3DPowerOfTwo(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (format >= kTexFormatDXT1 || !IsValidTextureFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", GetInstanceID());
        return false;
    }
    if (unsigned(width) > kTexture3DMaxSize || unsigned(height) > kTexture3DMaxSize ||
        unsigned(depth) > kTexture3DMaxSize)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", GetInstanceID());
        return false;
    }
    const int mipCount = mipmap ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = CalculateVolumeMipMapSize(width, height, depth, format, mipCount);
    if (size >= (uint64_t(1) << 31))
    {
        ErrorStringObject("Texture3D is too large", GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateTexture3DData(size, format);
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, size_t(size) + size_t(GetBytesFromTextureFormat(format)));
    FreeData();
    DeleteDeviceTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = uint32_t(size);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture(bool force)
{
    if (!IsGfxDevice() || !GetGraphicsCaps().supports3DTextures || m_Data == nullptr)
        return;
    const uint32_t flags = (force || !m_Uploaded) ? 2u : 0u;
    GfxDevice& device = GetGfxDevice();
    FlushHeldDraws();
    device.UploadTexture3D(m_TexID, m_Data, int(m_DataSize), m_Width, m_Height, m_Depth, m_Format,
                           CountMipmaps(), flags);
    Texture::RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    DeleteDeviceTexture();
}

bool Texture3D::ExtractImage(ImageReference* destination, int imageIndex) const
{
    if (m_Data == nullptr || destination == nullptr)
        return false;
    const ImageReference slice(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format,
                               m_Data);
    BlitImage(*destination, slice, 2);
    return true;
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    if ((mode == kDefaultAwakeFromLoad || mode == kInstantiateOrCreateFromCodeAwakeFromLoad) &&
        m_Data == nullptr)
        return;
    UploadTexture(false);
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Texture::MainThreadCleanup();
}

uint8_t* Texture3D::CheckedLevel(int mip) const
{
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return nullptr;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return nullptr;
    }
    return m_Data + GetLevelOffset(mip);
}

bool Texture3D::SetPixels(const ColorRGBAf* colors, int count, int mip)
{
    if (colors == nullptr || count == 0)
        return false;
    uint8_t* level = CheckedLevel(mip);
    if (level == nullptr)
        return false;
    const int width = GetLevelWidth(mip), rows = GetLevelHeight(mip) * GetLevelDepth(mip);
    return SetImagePixels(level, width, rows, m_Format, 0, 0, width, rows, count, colors);
}

bool Texture3D::SetPixels32(const ColorRGBA32* colors, int count, int mip)
{
    if (colors == nullptr || count == 0)
        return false;
    uint8_t* level = CheckedLevel(mip);
    if (level == nullptr)
        return false;
    const int width = GetLevelWidth(mip), rows = GetLevelHeight(mip) * GetLevelDepth(mip);
    if (int64_t(count) != int64_t(width) * rows)
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return false;
    }
    const ImageReference source(width, rows, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    const ImageReference destination(width, rows, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format,
                                     level);
    BlitImage(destination, source, 0);
    return true;
}

bool Texture3D::GetPixels(ColorRGBAf* colors, int mip) const
{
    if (colors == nullptr)
        return false;
    const uint8_t* level = CheckedLevel(mip);
    if (level == nullptr)
        return false;
    const int width = GetLevelWidth(mip), rows = GetLevelHeight(mip) * GetLevelDepth(mip);
    return GetImagePixels(level, width, rows, m_Format, 0, 0, width, rows, colors);
}

bool Texture3D::GetPixels32(ColorRGBA32* colors, int mip) const
{
    if (colors == nullptr)
        return false;
    const uint8_t* level = CheckedLevel(mip);
    if (level == nullptr)
        return false;
    const int width = GetLevelWidth(mip), rows = GetLevelHeight(mip) * GetLevelDepth(mip);
    return GetImagePixels32(level, width, rows, m_Format, 0, 0, width, rows, colors);
}

// ---------------------------------------------------------------------------------------
// Serialization

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    int width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = m_DataSize;
    bool mipMapFlag = m_MipCount > 1;
    transfer.Transfer(width, "m_Width", 16);
    transfer.Transfer(height, "m_Height", 16);
    transfer.Transfer(depth, "m_Depth", 16);
    transfer.Transfer(format, "m_Format");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(mipMapFlag, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", 16);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", 16);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");

    uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
    if (!transfer.IsReading())
    {
        transfer.TransferTypeless(&byteCount, "image data", 1);
        transfer.TransferTypelessData(byteCount, m_Data);
        return;
    }
    transfer.TransferTypeless(&byteCount, "image data", 1);
    if (transfer.IsOldVersion(1))
        mipCount = mipMapFlag ? CalculateMipMapCount3D(width, height, depth) : 1;

    FreeData();
    DeleteDeviceTexture();
    // The header's sizes, the stored size and the bytes present must agree; otherwise the
    // texture keeps no pixels.
    const bool sizesValid = width > 0 && height > 0 && depth > 0 && width <= kTexture3DMaxSize &&
                            height <= kTexture3DMaxSize && depth <= kTexture3DMaxSize &&
                            format < kTexFormatDXT1 && IsValidTextureFormat(format) && mipCount >= 1 &&
                            mipCount <= CalculateMipMapCount3D(width, height, depth);
    const uint64_t expected =
        sizesValid ? CalculateVolumeMipMapSize(width, height, depth, format, mipCount) : 0;
    uint8_t* data = nullptr;
    if (!sizesValid || expected != dataSize || byteCount != dataSize ||
        (data = AllocateTexture3DData(dataSize, format)) == nullptr)
    {
        if (byteCount > 0 || dataSize > 0 || !sizesValid)
            ErrorStringObject(
                Format("Texture3D image data of %u bytes does not match its header (%d x %d x %d, "
                       "format %d, %d mips, m_DataSize %u)",
                       byteCount, width, height, depth, format, mipCount, dataSize)
                    .c_str(),
                GetInstanceID());
        transfer.TransferTypelessData(byteCount, nullptr);
        m_Width = m_Height = m_Depth = 0;
        m_Format = kTexFormatARGB32;
        m_MipCount = 1;
        return;
    }
    transfer.TransferTypelessData(byteCount, data);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = dataSize;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
}

template void Texture3D::Transfer(StreamedBinaryWrite<1>&);
template void Texture3D::Transfer(StreamedBinaryWrite<0>&);
template void Texture3D::Transfer(StreamedBinaryRead<1>&);
template void Texture3D::Transfer(StreamedBinaryRead<0>&);
template void Texture3D::Transfer(SafeBinaryRead&);
template void Texture3D::Transfer(ProxyTransfer&);
template void Texture3D::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
