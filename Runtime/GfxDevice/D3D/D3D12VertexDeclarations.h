#pragma once
// Vertex declarations of the Direct3D 12 device: eight input elements, one per vertex channel
// (absent channels declared at offset 0 in slot 0, so every shader finds its semantics),
// which become the input layout of the pipelines drawn with them; GPU skinning adds the bone
// influences of slot 1 in a variant per bone count. Also the choice of the built-in skinning
// program for a channel set and bone count.

#include "Platform/D3D/D3D12.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <map>
#include <memory>

enum
{
    kD3D12VertexChannelCount = 8,
};

class VertexDeclarationD3D12 : public VertexDeclaration, public D3D12VertexDeclaration
{
public:
    // Per channel: stream, byte offset, format (0 float, 1 half, 2 colour, 3 byte), dimension.
    explicit VertexDeclarationD3D12(const std::uint8_t channels[kD3D12VertexChannelCount][4]);
    // `boneCount` 0: the eight elements; 1, 2 or 4: the skinning variant.
    d3d::D3D12_INPUT_LAYOUT_DESC GetInputLayout(std::uint32_t boneCount) const override;
    const dynamic_array<d3d::D3D12_INPUT_ELEMENT_DESC>& GetElements() const { return m_Elements; }
    // The eight elements and the bone elements of that count (none for other counts),
    // made on first request and kept.
    const dynamic_array<d3d::D3D12_INPUT_ELEMENT_DESC>& GetSkinningInputElements(int boneCount) const;

private:
    dynamic_array<d3d::D3D12_INPUT_ELEMENT_DESC> m_Elements{kMemGfxDevice};
    mutable std::map<int, std::unique_ptr<dynamic_array<d3d::D3D12_INPUT_ELEMENT_DESC>>> m_Skinning;
};

class VertexDeclarationCacheD3D12 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D12() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }
};

// The skinning program table's entry (4 x bone mode + channel set) and the skinned vertex's
// stride for a channel mask and bones per vertex; an unsupported mask is logged and skins
// positions only.
struct D3D12SkinningEntry
{
    int index;
    int stride;
};
D3D12SkinningEntry SelectD3D12SkinningEntry(std::uint32_t channelMask, int bonesPerVertex);
