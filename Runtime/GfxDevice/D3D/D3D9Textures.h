#pragma once
// Textures of the Direct3D 9 device: the record registered for every texture id (native
// texture and sampler states), the pool the records come from, uploads of 2D, cube and 3D
// textures with the format fall-backs, sampler state per texture and the bindings of the 16
// pixel and 4 vertex samplers.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

struct TextureRecordD3D9
{
    d3d::IDirect3DBaseTexture9* texture = nullptr; // owned for uploaded textures only
    std::uint32_t address = d3d::D3DTADDRESS_CLAMP;
    std::uint32_t minFilter = d3d::D3DTEXF_POINT;
    std::uint32_t magFilter = d3d::D3DTEXF_POINT;
    std::uint32_t mipFilter = d3d::D3DTEXF_NONE;
    std::uint32_t anisotropy = 1;
    float mipBias = 0.0f;
    std::uint32_t sRGB = 0;
    bool owned = false;
};

// Records in blocks of 255 with a free list per block; blocks are freed with the pool only.
class TextureRecordPoolD3D9
{
public:
    enum
    {
        kBlockRecords = 255
    };
    ~TextureRecordPoolD3D9();
    TextureRecordD3D9* Allocate();
    void Free(TextureRecordD3D9* record);
    int GetBlockCount() const;
    // The process-wide pool.
    static TextureRecordPoolD3D9& Get();

private:
    struct Block
    {
        TextureRecordD3D9 records[kBlockRecords];
        Block* next = nullptr; // a pointer-wide link
        std::uint8_t firstFree = 0;
        std::uint8_t freeCount = kBlockRecords;
        std::uint8_t nextFree[kBlockRecords];
        Block();
    };
    Block* m_First = nullptr;
    Block* m_LastAllocated = nullptr;
    Block* m_LastFreed = nullptr;
};

enum
{
    kD3D9PixelSamplers = 32,
    kD3D9VertexSamplers = 4
};

// The record of a texture id, or null.
TextureRecordD3D9* GetTextureRecordD3D9(TextureID texture);
// A new record with the defaults for a render texture's native texture (not owned).
void RegisterRenderTextureD3D9(TextureID texture, d3d::IDirect3DBaseTexture9* native);
// The record back to the pool and the id erased (the texture is not released).
void UnregisterTextureD3D9(TextureID texture);
