#pragma once
// Cubemap (class 89): a Texture2D whose block holds six square power-of-two faces (+X, -X,
// +Y, -Y, +Z, -Z), uploaded as one cube texture with clamped wrapping, plus the seamless
// edge fix-up that blends texels across the cube's edges and corners. Also the unpacking of
// crunched texture data into DXT levels that 2D textures and cubes share.

#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <vector>

class Cubemap : public Texture2D
{
    ZELVA_DECLARE_OBJECT_CLASS(Cubemap, "Cubemap", Texture2D, 89, false, false)
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    // Square power-of-two faces only (messages otherwise); always six images.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                     intptr_t nativeTexture) override;
    // Rebuilds each face's mip chain from its level 0.
    void RebuildMipMap() override;
    // Uploads the six faces as one cube texture (crunched data is unpacked first).
    void UploadTexture(bool dontUseSubImage) override;
    TextureDimension GetDimension() const override { return kTexDimCube; }

    // Blends every level's faces across the cube's edges (in linear space for sRGB storage)
    // over fixupWidth texels; nothing without mips or with a width of 0. No upload.
    void FixupEdgesSeamless(int fixupWidth);

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

// Blends six float faces of side `side` and `channels` channels (rows top to bottom) across
// the cube's corners and edges. fixupType 0 or fixupWidth 0 does nothing; 1-4 blend the
// edges with linear or smooth weights (2 is the seamless fix-up); 5-7 act only on 1 x 1
// faces, which become their mean.
void FixupCubeEdges(float* const faces[6], int side, int channels, int fixupType, int fixupWidth);

// Unpacks crunched data into imageCount full DXT mip chains of width x height (mipCount
// levels filled) in a buffer of the temporary allocator (free with kMemTempAlloc); sets the
// size and the DXT format. Null with a message when the data cannot be unpacked.
uint8_t* DecompressCrunchedTexture(TextureFormat format, const uint8_t* data, int dataSize, int width,
                                   int height, int mipCount, int imageCount, int& outSize,
                                   TextureFormat& outFormat);
