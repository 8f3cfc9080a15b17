#pragma once
// The Direct3D 11 texture registry: every texture the device knows (uploaded, render
// textures, textures handed in by native plug-ins) is found from its engine id through the
// process-wide TextureIdMap, whose value is a TextureRecordD3D11 from a pool of fixed blocks.
// TexturesD3D11 (one per device) shares one sampler object among all textures of equal
// sampler settings and binds textures with their samplers to the five program stages,
// skipping a sampler a stage's slot already holds.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11States.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <vector>

// Sampler settings of a texture, compared byte-wise: filter 0 point, 1 bilinear, 2
// trilinear; wrap 0 repeat, 1 clamp; flags bit 0 the texture has mip maps, bit 1 a depth
// texture sampled with comparison.
struct D3D11SamplerKey
{
    float mipBias = 0.0f;
    std::uint8_t filter = 0;
    std::uint8_t wrap = 0;
    std::uint8_t anisotropy = 0;
    std::uint8_t flags = 0;
};
enum
{
    kD3D11SamplerHasMips = 1,
    kD3D11SamplerDepthCompare = 2
};

struct TextureRecordD3D11
{
    d3d::ID3D11Resource* texture = nullptr;
    d3d::ID3D11ShaderResourceView* view = nullptr;
    d3d::ID3D11View* unorderedAccessView = nullptr;
    D3D11SamplerKey sampler;
    // Uploaded textures own one reference to each object; render and native textures only
    // point at objects owned elsewhere.
    bool ownsObjects = false;
};

// Records in blocks of 255; a free record's first byte links the block's free list. Blocks
// are freed only with the pool (at shutdown).
class TextureRecordPool
{
public:
    enum
    {
        kRecordsPerBlock = 255
    };
    struct Block
    {
        TextureRecordD3D11 records[kRecordsPerBlock];
        Block* next;
        std::uint8_t firstFree;
        std::uint8_t freeCount;
    };

    TextureRecordPool() = default;
    TextureRecordPool(const TextureRecordPool&) = delete;
    TextureRecordPool& operator=(const TextureRecordPool&) = delete;
    ~TextureRecordPool();
    // A cleared record.
    TextureRecordD3D11* Allocate();
    void Free(TextureRecordD3D11* record);
    size_t GetBlockCount() const;
    const Block* GetFirstBlock() const { return m_First; }

    // The process-wide pool (made at start-up, or on first use before it).
    static TextureRecordPool& Get();
    static void Create(void* = nullptr);
    static void Destroy(void* = nullptr);

private:
    Block* NewBlock();
    Block* m_First = nullptr;
    Block* m_LastAllocated = nullptr;
    Block* m_LastFreed = nullptr;
};

// A staging 2D texture (one sample) the CPU reads or writes (`cpuAccess`); the creation's
// result, with null in *texture on failure.
d3d::HRESULT CreateD3D11StagingTexture(int width, int height, int mips, d3d::DXGI_FORMAT format,
                                       unsigned cpuAccess, d3d::ID3D11Texture2D** texture);

// The record registered for a texture id, or null.
TextureRecordD3D11* FindTextureRecordD3D11(TextureID texture);

// How an engine texture format is uploaded: the format the data goes up as and the DXGI
// formats for linear and sRGB data (UNKNOWN when there is no sRGB form).
struct D3D11UploadFormat
{
    int uploadAs;
    d3d::DXGI_FORMAT linear;
    d3d::DXGI_FORMAT sRGB;
};
// Logs "Invalid argument passed to GetUploadFormat. Returning unknown" for a format without
// a row (row 22: nothing usable).
const D3D11UploadFormat* GetUploadFormat(int format);
// Shared by the Direct3D 11 and 12 uploads: the block-compressed engine formats (DXT1-5);
// R8G8B8A8 (sRGB or not) as B8G8R8A8, other formats unchanged; the sRGB column of a row for
// colour spaces 1 and 2 when it has one, else the linear one; the upload decision with the
// capability values of the graphics caps.
bool IsD3DBlockFormat(int format);
d3d::DXGI_FORMAT SwapToBGRAFormat(d3d::DXGI_FORMAT format);
d3d::DXGI_FORMAT SelectUploadColumn(const D3D11UploadFormat& row, int colorSpace);
struct TextureUploadDecision;
TextureUploadDecision DecideD3DUpload(int format, int& usageMode, int colorSpace);
// Bits per element of a DXGI format (block formats per pixel).
int DXGIFormatBitsPerPixel(int format);
// One image into 32-bit RGBA rows of `destinationPitch`; format 9 (16-bit single channel)
// becomes grey from each value's high byte with opaque alpha.
void ConvertToRGBA32(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                     int destinationPitch, int sourceFormat);

// A compute buffer: the buffer and its views (null below level 11.0 or for draw-indirect
// buffers), each owned.
struct ComputeBufferD3D11
{
    d3d::ID3D11Buffer* buffer = nullptr;
    d3d::ID3D11ShaderResourceView* view = nullptr;
    d3d::ID3D11UnorderedAccessView* unorderedAccessView = nullptr;
};
enum
{
    kD3D11ComputeBufferRaw = 1,
    kD3D11ComputeBufferAppend = 2,
    kD3D11ComputeBufferCounter = 4,
    kD3D11ComputeBufferDrawIndirect = 256
};

// The tile pool of a sparse texture: 64 KiB tiles, tile 0 the shared empty tile.
struct SparseTilePoolD3D11
{
    struct MappedTile
    {
        std::int32_t x, y, mip;
        std::uint32_t tile;
    };
    d3d::ID3D11Buffer* pool = nullptr;
    std::uint32_t capacity = 16;
    std::uint32_t highest = 0;
    std::uint32_t standardMips = 0;
    int format = 0;
    d3d::DXGI_FORMAT dxgiFormat = d3d::DXGI_FORMAT_UNKNOWN;
    std::vector<std::uint32_t> freeTiles;
    std::vector<MappedTile> mapped;
};

class TexturesD3D11
{
public:
    TexturesD3D11();
    TexturesD3D11(const TexturesD3D11&) = delete;
    TexturesD3D11& operator=(const TexturesD3D11&) = delete;
    ~TexturesD3D11() { ClearTextureResources(); }

    // Binds the texture's view at the view slot of the stage (1 vertex ... 5 domain) and its
    // sampler at the sampler slot (when not negative). False for an unknown texture and for
    // the texture of colour render target 0 unless it has random-write access.
    bool SetTexture(int stage, int viewSlot, int samplerSlot, TextureID texture);
    void SetTextureParams(TextureID texture, int filter, int wrap, int anisotropy, float mipBias,
                          bool hasMips);
    d3d::ID3D11SamplerState* GetSampler(const D3D11SamplerKey& key);
    // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat; others point repeat.
    d3d::ID3D11SamplerState* GetBlitSampler(int kind);
    // Releases what an uploaded texture owns, frees the record and forgets the id.
    void DeleteTexture(TextureID texture);
    // A plug-in's shader resource view: the record points at the view and its texture.
    void RegisterNativeTexture(TextureID texture, d3d::ID3D11ShaderResourceView* view);
    void UpdateNativeTexture(TextureID texture, d3d::ID3D11ShaderResourceView* view);
    // Render textures (the objects stay the surface's).
    void RegisterRenderTexture(TextureID texture, d3d::ID3D11Resource* resource,
                               d3d::ID3D11ShaderResourceView* view, d3d::ID3D11View* unorderedAccessView,
                               bool isDepth);
    void UnregisterRenderTexture(TextureID texture);
    // Uploaded textures: the record takes over one reference to each object given.
    TextureRecordD3D11* RegisterUploadedTexture(TextureID texture, d3d::ID3D11Resource* resource,
                                                d3d::ID3D11ShaderResourceView* view);
    // Uploads: the data holds every mip level, largest first (dataSize bounds the reading);
    // textures without a record are created and registered. Upload flag bit 2 asks for a
    // texture a GDI surface can be made of.
    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, std::uint32_t uploadFlags, int usageMode,
                         int colorSpace);
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, int dataSize, int faceDataSize,
                           int size, int format, int mipCount, std::uint32_t uploadFlags, int colorSpace);
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, int dataSize, int width, int height,
                         int depth, int format, int mipCount, std::uint32_t uploadFlags);
    void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, int dataSize, int mipLevel,
                                int x, int y, int width, int height, int format, int colorSpace);
    size_t GetStagingTextureCount() const { return m_Staging.size(); }
    d3d::ID3D11Texture2D* FindStagingTexture(int width, int height, int format, int mips) const;

    void InvalidateState();
    // Releases every cached sampler and staging texture.
    void ClearTextureResources();
    size_t GetSamplerCount() const { return m_Samplers.size(); }

    // Compute buffers by id: made below level 10.0 never; an id already present keeps its
    // record.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, std::uint32_t flags);
    const ComputeBufferD3D11* FindComputeBuffer(ComputeBufferID id) const;
    // Sparse textures: a tiled texture whose tiles map into a pool that grows by doubling.
    // Answers the tile size in texels ((1, 1) without a texture).
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace);
    // Null data unmaps the tile.
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const std::uint8_t* data,
                                 int dataSize, int rowPitch);
    const SparseTilePoolD3D11* FindTilePool(TextureID texture) const;
    // Releases the buffer and its views and forgets the id.
    void DestroyComputeBuffer(ComputeBufferID id);
    // Copies `size` bytes (at most the buffer's) through a staging buffer made for the call.
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size);

private:
    // One level through a cached staging texture into the destination subresource.
    void UploadLevelThroughStaging(const std::uint8_t* data, size_t dataSize, int format, int width,
                                   int height, bool decompress, d3d::ID3D11Texture2D* destination,
                                   d3d::DXGI_FORMAT dxgiFormat, int usageMode, int colorSpace, bool gdi,
                                   unsigned subresource);
    std::map<std::uint64_t, d3d::ID3D11Texture2D*> m_Staging;
    std::map<ComputeBufferID, ComputeBufferD3D11> m_ComputeBuffers;
    std::map<TextureID, SparseTilePoolD3D11> m_TilePools;
    void RemoveTilePool(TextureID texture);
    std::map<D3D11SamplerKey, d3d::ID3D11SamplerState*, BytewiseLess<D3D11SamplerKey>> m_Samplers;
    d3d::ID3D11SamplerState* m_BoundSamplers[6][32];
};
