#pragma once
// Texture3D (class 117): a volume texture of one uncompressed format with an optional full
// 3D mip chain, kept in one plain buffer (levels largest first, each level's depth slices
// one after the other) and uploaded as a 3D device texture where the device has them.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

class Texture3D : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(Texture3D, "Texture3D", Texture, 117, false, false)
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;

    // Power-of-two sizes up to 2048, a plain format below 10, all levels below 2 GiB; false
    // with a message otherwise (no message when only the allocation fails). The buffer is
    // filled with 0xCD.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmap);
    // Uploads the buffer as a 3D texture (nothing without device support).
    void UploadTexture(bool force);
    // Optionally rebuilds the mip chain, then uploads.
    void Apply(bool updateMipmaps);
    void RebuildMipMap();

    // Whole-level pixel access: a level is seen as a 2D image of level width x (level
    // height x level depth) rows. Messages with the instance ID; false on refusal.
    bool SetPixels(const ColorRGBAf* colors, int count, int mip);
    bool SetPixels32(const ColorRGBA32* colors, int count, int mip);
    bool GetPixels(ColorRGBAf* colors, int mip) const;
    bool GetPixels32(ColorRGBA32* colors, int mip) const;

    TextureDimension GetDimension() const override { return kTexDim3D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    // Byte offset and texel sizes of a level.
    uint64_t GetLevelOffset(int mip) const;
    int GetLevelWidth(int mip) const;
    int GetLevelHeight(int mip) const;
    int GetLevelDepth(int mip) const;

    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }
    // The first depth slice of level 0, bilinear-blitted into the destination.
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    int64_t GetRuntimeMemorySize() const override { return m_DataSize; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The level's pixels, or null with "Texture has no data" / "Invalid mip level" logged.
    uint8_t* CheckedLevel(int mip) const;
    void FreeData();
    void DeleteDeviceTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
};

// Bytes of the first `levels` levels of a width x height x depth volume (64-bit).
uint64_t CalculateVolumeMipMapSize(int width, int height, int depth, TextureFormat format, int levels);
