// The device's texture uploads: each engine texture id gets its GL texture on first use;
// the levels go through the storage and upload rules of GLESTextures.

#include "Runtime/GfxDevice/GLES/GLESTextures.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureImage.h"

namespace
{
// The id's GL texture of the dimension, made when it has none, bound on the active unit. A
// texture a shader wrote since the last texture-update barrier leaves that barrier pending
// (the upload itself runs at once).
GLESTextureRecord* BindForUpload(GfxDeviceGLES& device, TextureID texture, int dimension)
{
    GLESTextureRecord* record = device.GetTextureRecord(texture);
    if (record->texture == 0)
    {
        record->texture = device.GetApi().CreateTexture(dimension);
        record->dimension = dimension;
    }
    device.DeferBarrier(kGLESBarrierTextureUpdate, record->randomWriteStamp);
    device.GetApi().BindTexture(record->texture, record->dimension);
    return record;
}
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                    int dataSize, int width, int height, TextureFormat format, int mipCount,
                                    uint32_t uploadFlags, TextureUsageMode usageMode,
                                    TextureColorSpace colorSpace)
{
    GfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                               uploadFlags, usageMode, colorSpace);
    if (m_Contexts == nullptr || data == nullptr || dataSize <= 0)
        return;
    BindForUpload(*this, texture, kTexDim2D);
    GLESUploadTexture(m_Api, GetGraphicsCaps(), kTexDim2D, format, data, size_t(dataSize), width, height, 1,
                      mipCount, colorSpace, 0);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel,
                                           int x, int y, int width, int height, TextureFormat format,
                                           TextureColorSpace colorSpace)
{
    if (m_Contexts == nullptr || data == nullptr || dataSize <= 0)
        return;
    GLESTextureRecord* record = BindForUpload(*this, texture, kTexDim2D);
    GLESUploadTextureRect(m_Api, GetGraphicsCaps(), record->texture, format, data, size_t(dataSize), mipLevel,
                          x, y, width, height, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                      int size, TextureFormat format, int mipCount, uint32_t,
                                      TextureColorSpace colorSpace)
{
    if (m_Contexts == nullptr || data == nullptr || dataSize <= 0 || faceDataSize <= 0)
        return;
    BindForUpload(*this, texture, kTexDimCube);
    GLESUploadTexture(m_Api, GetGraphicsCaps(), kTexDimCube, format, data, size_t(dataSize), size, size, 1,
                      mipCount, colorSpace, size_t(faceDataSize));
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                    int height, int depth, TextureFormat format, int mipCount, uint32_t)
{
    if (m_Contexts == nullptr || data == nullptr || dataSize <= 0 || !GetGraphicsCaps().supports3DTextures)
        return;
    BindForUpload(*this, texture, kTexDim3D);
    GLESUploadTexture(m_Api, GetGraphicsCaps(), kTexDim3D, format, data, size_t(dataSize), width, height,
                      depth, mipCount, 0, 0);
}
