#pragma once
// Texture2D (class 28): the 2D texture asset and the base of cubemaps. Its pixels live in a
// reference-counted TextureDataBlock (every image with all its mip levels, one format) that
// is serialized with a small header, created for script-made textures by InitTexture and
// shared between textures until one of them writes. The upload builds resampled and padded
// copies when the device cannot take the stored size, and skips top mip levels for the
// master texture limit and the device's maximum size.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ImageReference;

// The CPU copy of a texture's pixels: image 0 first, then image 1 and so on; each image holds
// all its mip levels, largest first. Reference counted atomically (starts at 1) because the
// device worker may hold upload references; the last release destroys it.
class TextureDataBlock : public SharedTextureData
{
public:
    // Allocates imageSize x imageCount bytes plus the format's padding under `label`; with
    // `initialise` the bytes are filled with 0xCD. A size that does not fit leaves no bytes.
    TextureDataBlock(MemLabelId label, int width, int height, TextureFormat format, int imageSize,
                     int imageCount, int mipCount, bool initialise);
    // Deep copy: same label, bytes and size fields.
    TextureDataBlock(const TextureDataBlock& other);
    // Wraps an external buffer without owning it (temporary decoded data).
    TextureDataBlock(uint8_t* externalData, size_t externalSize, int width, int height, TextureFormat format,
                     int imageSize, int imageCount, int mipCount);
    ~TextureDataBlock() override;
    TextureDataBlock& operator=(const TextureDataBlock&) = delete;

    // Blocks are allocated and freed under the texture label.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    uint8_t* GetData() const { return m_Data; }
    size_t GetDataSize() const { return m_DataSize; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    MemLabelId GetLabel() const { return m_Label; }
    // True when the block owns bytes for every image it claims.
    bool HasAllImageBytes() const;

    // Start of an image, or null outside 0..image count - 1.
    uint8_t* GetImageData(int image) const;
    // Byte offset of mip level `mip` inside one image.
    size_t GetMipLevelOffset(int mip) const;
    int GetMipLevelWidth(int mip) const;
    int GetMipLevelHeight(int mip) const;
    // The start of one level when its bytes lie inside the image, else null.
    uint8_t* GetMipLevelData(int image, int mip) const;
    // A view of one level; false for compressed formats, missing bytes or an index out of range.
    bool GetImageReference(ImageReference& reference, int image, int mip) const;

    // Fills level `mip` of `image` of the destination block from this block: compressed
    // blocks copied with zero padding when blockCopy and the destination is compressed,
    // else resampled (scale) or copied with edge padding.
    void ExtractMipLevel(TextureDataBlock& destination, int image, int mip, bool blockCopy, bool scale) const;
    // Fills the destination view from the closest level of an image; false when a compressed
    // source cannot be decoded.
    bool ExtractImage(ImageReference& destination, bool scale, int image) const;
    // Copies whole compressed blocks of the closest level into a destination of the given
    // size (in this block's format), zeroing the blocks beyond the source.
    void ExtractCompressedImage(uint8_t* destination, int width, int height, int image) const;

    // One more reference; returns this.
    TextureDataBlock* Acquire()
    {
        AddRef();
        return this;
    }
    // Drops one reference; the last one destroys the block.
    void Release();

private:
    void AllocateBytes(bool initialise);

    uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    MemLabelId m_Label;
    bool m_OwnsData = true;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = 0;
    int m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

// Options of Texture2D::InitTexture, kept as the creation options.
enum Texture2DCreationOptions
{
    kTexture2DMipmap = 1,
    kTexture2DDeviceFlag4 = 8, // passed to the device as upload flag 4
    kTexture2DDontInitializeData = 0x10,
    kTexture2DKeepDeviceTextures = 0x20,
    kTexture2DNoCPUData = 0x40, // set for a native texture
};

// The longest side a 2D texture may have (also the largest movie picture).
constexpr int kTexture2DMaxSize = 16384;

class Texture2D : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(Texture2D, "Texture2D", Texture, 28, false, false)
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    // ---- Texture2D's own virtual operations
    // Uploads the pixel block (dontUseSubImage forces a full re-creation on the device).
    virtual void UploadTexture(bool dontUseSubImage);
    virtual TextureFormat GetDataFormat() const { return m_TextureFormat; }
    // Makes the device use a native texture object made elsewhere for this texture's ID: what
    // the device held for it before (an uploaded texture of ours, or an earlier native one) is
    // let go first. A null object changes nothing.
    void UpdateExternalTexture(intptr_t nativeTexture);
    // Creates an empty pixel block (or registers a native texture); false with a message
    // for a size outside 0..16384 or an invalid format, without one on byte-size overflow.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount,
                             int mipCount, intptr_t nativeTexture);
    // Rebuilds the mip chain, then uploads.
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    // ---- Texture overrides
    TextureDimension GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    TextureID GetUnscaledTextureID() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // ---- Object overrides
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Data and state
    // The stored format; 5 (ARGB32) while unknown.
    TextureFormat GetTextureFormat() const
    {
        return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
    }
    TextureDataBlock* GetTextureData() const { return static_cast<TextureDataBlock*>(m_TexData); }
    // One more reference to the block (null when none); the caller releases it.
    TextureDataBlock* AcquireSharedTextureData() const;
    int GetCreationOptions() const { return m_CreationOptions; }
    bool IsNonPowerOfTwo() const { return !m_IsPowerOfTwo; }
    bool GetIsUploaded() const { return m_IsUploaded; }
    bool GetIsUnscaledUploaded() const { return m_IsUnscaledUploaded; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetSecurityPolicyAllowAccess() const { return m_ReadAllowed; }
    // False also clears the process-wide screen-read permission, for good.
    void SetSecurityPolicyAllowAccess(bool allow);
    bool GetIsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    static bool GetScreenReadAllowed() { return s_ScreenReadAllowed; }
    static void IntegrateLoadedImmediately() {}

    // Releases the block and both device textures.
    void DestroyTexture();
    // Deletes the device textures that exist.
    void DeleteGfxTexture();
    // Both-axis power-of-two state; a non-power-of-two texture without mips is clamped on a
    // device with restricted support.
    void UpdatePOTStatus();

    // ---- Pixel access (Texture2DPixels.cpp)
    // True when a block of nonzero size exists; else logs once why not.
    bool CheckHasPixelData() const;
    // Replaces a block shared with others by a private deep copy.
    void UnshareTextureData();
    bool GetWriteImageReference(ImageReference* reference, int image, int mip);
    bool GetImageReferenceInternal(ImageReference* reference, int image, int mip) const;
    uint8_t* GetImageData(int image) const;
    uint8_t* GetWritableImageData(int image);
    int GetRawImageDataSize() const;
    int GetImageCount() const;
    int CountDataMipmaps() const;

    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const;
    bool GetPixels32(int mip, ColorRGBA32* colors, int colorCount) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
                   int image);
    void SetPixels32(int mip, const ColorRGBA32* colors, int colorCount);
    void SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int width, int height);
    bool ResizeWithFormat(int width, int height, TextureFormat format, bool mipmap);
    bool LoadRawTextureData(const void* data, size_t size);
    // PNG / JPEG bytes of level 0 of image 0; false (with the reason logged) for compressed
    // formats, a missing block or a failed encoder.
    bool EncodeToPNG(std::vector<uint8_t>& bytes);
    bool EncodeToJPG(std::vector<uint8_t>& bytes, int quality);
    void Compress(bool highQuality);
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flipY,
                    bool recomputeMipMaps);
    bool ExtractImageInternal(ImageReference* destination, bool scale, int image) const;
    bool ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int image) const;

protected:
    // Replaces the block and the size fields (options 0x20 keep the device textures).
    void InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags,
                             int imageCount, int mipCount);
    // Builds the two upload sources (each one reference the caller owns).
    void CreateScaledAndPaddedData(TextureDataBlock** scaled, TextureDataBlock** padded);
    void ReleaseTextureData();
    // Reads the header and image bytes; shared by the streamed and safe readers.
    template <class TransferFunction> void TransferImageData(TransferFunction& transfer);

    TextureDimension m_TextureDimension = kTexDimNone;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = -1;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_CreationOptions = 0;
    bool m_IsPowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_IsUnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;
    TextureID m_UnscaledTexID;

    static bool s_ScreenReadAllowed;
};

// The size of the device texture on one axis: a multiple of the format's block size, a power
// of two where the device needs one.
int GetDeviceTextureSize(TextureFormat format, int size, bool mipmapped);
// The data label of a texture object with the given label: the cache label stays, every other
// becomes the texture label.
MemLabelId GetTextureDataMemoryLabel(MemLabelId objectLabel);
// The level of a source that is closest to the destination size (at least 0).
int CalculateClosestMipLevel(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
// Uploads one 2D mip chain (also for procedural textures): decodes crunched data, skips top
// levels for the master texture limit and the device maximum, substitutes a 1 x 1 texture
// when the chain cannot reach the maximum.
void UploadTexture2DData(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace, int masterTextureLimit);
// The crunched-data decoder the upload and the readers use; installed by the crunch kit.
// Returns a temporary buffer of DXT levels (freed with kMemTempAlloc) and fills the size
// and format, or null.
typedef uint8_t* (*DecompressCrunchedTextureFunction)(TextureFormat format, const uint8_t* data, int dataSize,
                                                      int width, int height, int mipCount, int imageCount,
                                                      int& outSize, TextureFormat& outFormat);
void SetDecompressCrunchedTextureFunction(DecompressCrunchedTextureFunction function);
DecompressCrunchedTextureFunction GetDecompressCrunchedTextureFunction();
