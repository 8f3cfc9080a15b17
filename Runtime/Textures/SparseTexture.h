#pragma once
// SparseTexture (class 171): a tiled 2D texture whose device memory is committed tile by
// tile. It keeps no pixels on the CPU: the device texture is created empty and scripts
// upload or release single tiles of single mip levels. The device chooses the tile size.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>

class SparseTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(SparseTexture, "SparseTexture", Texture, 171, false, false)
public:
    SparseTexture(MemLabelId label, ObjectCreationMode mode);
    ~SparseTexture() override;

    // Creates the device texture; a mip count of -1 is the full chain, counts are kept within
    // 1 .. the full chain. False with a message when the format, the device or the size is
    // refused.
    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    // Uploads raw bytes of the texture's format for one tile, or releases it when data is
    // null.
    void UploadTile(int tileX, int tileY, int mip, const void* data, size_t size);
    // The same from colours converted to the texture's format; null colours release.
    void UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count);
    // The tile size at a level: the tile size, limited to the level size.
    void GetUploadTileSize(int mip, int& width, int& height) const;

    bool IsInitialized() const { return m_Initialized; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    TextureFormat GetTextureFormat() const { return m_Format; }

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    void UploadToGfxDevice() override {}
    void UnloadFromGfxDevice(bool forceUnloadAll) override { DeleteGfxTexture(); }
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    void MainThreadCleanup() override;
    void DeleteGfxTexture();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // False when the device has no sparse textures (silently) or an index is refused (with
    // its message).
    bool TileUploadErrorCheck(int tileX, int tileY, int mip) const;

    int m_Width = 0;
    int m_Height = 0;
    int m_TileWidth = 1;
    int m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    bool m_Initialized = false;
};
