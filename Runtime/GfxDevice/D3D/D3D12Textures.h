#pragma once
// Textures of the Direct3D 12 back end: one committed resource in a default heap per
// texture with its shader-resource view, registered under the engine's texture id in the
// process-wide TextureIdMap as a TextureD3D12 record (records come from a pool and keep
// their address while registered). Render textures register the same record for their
// colour or depth surface, with an unordered-access view when they take random writes.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12Descriptors.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

struct RenderSurfaceBase;

struct TextureD3D12
{
    d3d::ID3D12Resource* resource = nullptr; // owned by the texture, or by its render surface
    D3D12DescriptorAllocator::Descriptor shaderResourceView;
    D3D12DescriptorAllocator::Descriptor unorderedAccessView; // random-write render textures only
    D3D12SamplerState sampler;
    RenderSurfaceBase* renderSurface = nullptr; // the surface of a render texture
};

// Records in blocks of 256 whose free records are linked through a pointer-width word, so a
// record never moves while it is registered. The pool is process-wide.
class TextureD3D12Pool
{
public:
    enum
    {
        kRecordsPerBlock = 256
    };
    static TextureD3D12Pool& Get();
    // A record with default settings.
    TextureD3D12* Allocate();
    void Free(TextureD3D12* record);
    std::size_t GetBlockCount() const { return m_Blocks.size(); }
    std::size_t GetFreeCount() const;
    // Frees every block (the back end's clean-up); records still registered become invalid.
    void Destroy();
    ~TextureD3D12Pool() { Destroy(); }

private:
    union Slot
    {
        Slot* next;
        alignas(TextureD3D12) unsigned char storage[sizeof(TextureD3D12)];
    };
    std::vector<Slot*> m_Blocks;
    Slot* m_Free = nullptr;
};

// The registered record of a texture id, or null.
TextureD3D12* FindTextureD3D12(TextureID texture);
// Registers `record` under the id (replacing any earlier record in the map).
void RegisterTextureD3D12(TextureID texture, TextureD3D12* record);
void UnregisterTextureD3D12(TextureID texture);

// How an engine texture format is uploaded on Direct3D 12: the engine format, the linear
// DXGI format and the sRGB one ({22, 0, 0} for an unknown format, logged). The record is
// Direct3D 11's (only YUY2 differs).
using D3D12UploadFormat = D3D11UploadFormat;
const D3D12UploadFormat& GetD3D12UploadFormat(int format);
