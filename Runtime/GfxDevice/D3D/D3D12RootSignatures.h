#pragma once
// Root signatures of the Direct3D 12 back end: every program reaches its resources through
// descriptor tables only (per stage one table of shader resources and constant buffers and
// one of samplers, plus one table of random-write targets), so a root signature follows from
// the resource counts alone. Programs with equal counts share one cached root signature.

#include "Platform/D3D/D3D12.h"

#include <cstdint>
#include <map>

// Stage order of the layout and of the binding tables: vertex, pixel, geometry, hull, domain.
enum
{
    kD3D12StageCount = 5,
    kD3D12MaxShaderResources = 32,
    kD3D12MaxConstantBuffers = 16,
    kD3D12MaxSamplers = 32,
    kD3D12MaxRandomWrites = 32,
    kD3D12NoRootParameter = 0xFF,
};
// Bit 7 of the random-write field: every table is visible to all stages.
constexpr std::uint8_t kShaderResourceLayoutAllStages = 0x80;

// Sixteen bytes compared and ordered as one byte string.
struct ShaderResourceLayout
{
    std::uint8_t shaderResources[kD3D12StageCount] = {};
    std::uint8_t constantBuffers[kD3D12StageCount] = {};
    std::uint8_t samplers[kD3D12StageCount] = {};
    std::uint8_t randomWrites = 0; // bits 0-6 the count; bit 7 all stages
    int RandomWriteCount() const { return randomWrites & 0x7F; }
    bool operator<(const ShaderResourceLayout& other) const;
    bool operator==(const ShaderResourceLayout& other) const;
    bool operator!=(const ShaderResourceLayout& other) const { return !(*this == other); }
};
static_assert(sizeof(ShaderResourceLayout) == 16, "the layout is sixteen bytes");

struct RootSignatureInfo
{
    ShaderResourceLayout layout;
    d3d::ID3D12RootSignature* rootSignature = nullptr; // null when serialisation or creation failed
    std::uint8_t viewTables[kD3D12StageCount];
    std::uint8_t samplerTables[kD3D12StageCount];
    std::uint8_t randomWriteTable = kD3D12NoRootParameter;
};

class RootSignatureCache
{
public:
    RootSignatureCache() = default;
    ~RootSignatureCache() { Destroy(); }
    RootSignatureCache(const RootSignatureCache&) = delete;
    RootSignatureCache& operator=(const RootSignatureCache&) = delete;

    // The record of the layout, made on first use. A failed serialisation or creation is
    // logged once and cached with a null root signature: its programs draw nothing.
    const RootSignatureInfo* GetOrCreate(const ShaderResourceLayout& layout);
    void Destroy();
    std::size_t GetCount() const { return m_Records.size(); }

private:
    std::map<ShaderResourceLayout, RootSignatureInfo*> m_Records;
};
