/*
 * Turns a packed per-channel vertex layout into Direct3D 12 input elements and picks the entry and
 * stride for GPU skinning. The constructor builds the channel elements once; GetInputLayout then
 * hands out either that list or a copy extended with bone elements, cached per bone count. The
 * returned layout only points into these arrays, so the declaration must outlive its use.
 */
#include "Runtime/GfxDevice/D3D/D3D12VertexDeclarations.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"

#include <cstring>

using namespace d3d;

namespace
{
void LogVertexProblem(const char* message)
{
    AssertString(message);
}
} // namespace

VertexDeclarationD3D12::VertexDeclarationD3D12(const std::uint8_t channels[kD3D12VertexChannelCount][4])
{
    m_Elements.reserve(kD3D12VertexChannelCount);
    for (int i = 0; i < kD3D12VertexChannelCount; ++i)
    {
        const D3D11ChannelInfo info{channels[i][0], channels[i][1], channels[i][2], channels[i][3]};
        const D3D12_INPUT_ELEMENT_DESC element = MakeD3DChannelElement(i, info);
        // An absent channel has dimension 0 and is not reported. The element is pushed even after
        // a report, so element i stays channel i.
        if (info.dimension != 0 && element.Format == DXGI_FORMAT_UNKNOWN)
            LogVertexProblem("d3d12: no matching vertex declaration type!");
        m_Elements.push_back(element);
    }
    m_Elements.shrink_to_fit();
}

const dynamic_array<D3D12_INPUT_ELEMENT_DESC>&
VertexDeclarationD3D12::GetSkinningInputElements(int boneCount) const
{
    // operator[] inserts a null entry on the first request, and filling this reference fills the
    // map itself.
    std::unique_ptr<dynamic_array<D3D12_INPUT_ELEMENT_DESC>>& cached = m_Skinning[boneCount];
    if (cached != nullptr)
        return *cached;
    cached = std::make_unique<dynamic_array<D3D12_INPUT_ELEMENT_DESC>>(kMemVertexData);
    dynamic_array<D3D12_INPUT_ELEMENT_DESC>& elements = *cached;
    elements.reserve(kD3D12VertexChannelCount + 2);
    for (const D3D12_INPUT_ELEMENT_DESC& element : m_Elements)
        elements.push_back(element);
    if (boneCount == 1)
    {
        elements.push_back(MakeD3DBoneElement("BONEINDEX", DXGI_FORMAT_R32_SINT, 0));
    }
    else if (boneCount == 2)
    {
        // Two float weights take 8 bytes, so the indices start at offset 8; with four bones the
        // weights take 16. A single bone has an index and no weight.
        elements.push_back(MakeD3DBoneElement("BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0));
        elements.push_back(MakeD3DBoneElement("BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8));
    }
    else if (boneCount == 4)
    {
        elements.push_back(MakeD3DBoneElement("BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0));
        elements.push_back(MakeD3DBoneElement("BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16));
    }
    return elements;
}

D3D12_INPUT_LAYOUT_DESC VertexDeclarationD3D12::GetInputLayout(std::uint32_t boneCount) const
{
    const dynamic_array<D3D12_INPUT_ELEMENT_DESC>& elements =
        boneCount == 0 ? m_Elements : GetSkinningInputElements(static_cast<int>(boneCount));
    D3D12_INPUT_LAYOUT_DESC layout;
    layout.pInputElementDescs = elements.data();
    layout.NumElements = static_cast<UINT>(elements.size());
    return layout;
}

VertexDeclaration* VertexDeclarationCacheD3D12::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    std::uint8_t channels[kD3D12VertexChannelCount][4];
    // Relies on the layout holding 32 bytes: four per channel, ordered as stream, offset, format,
    // dimension.
    std::memcpy(channels, &layout, sizeof(channels));
    return new VertexDeclarationD3D12(channels);
}

D3D12SkinningEntry SelectD3D12SkinningEntry(std::uint32_t channelMask, int bonesPerVertex)
{
    int set = 0;
    switch (channelMask)
    {
    case 0x01:
        set = 0;
        break;
    case 0x03:
        set = 1;
        break;
    case 0x83:
        set = 2;
        break;
    case 0x81:
        set = 3;
        break;
    default:
        LogVertexProblem("Unsupported vertex format for GPU skinning.");
        set = 0;
        break;
    }
    // Bone counts other than 2 and 4 fall back to mode 0. Mask 0x83 with 4 bones gives entry 4 * 2
    // + 2 = 10 and stride 40.
    const int boneMode = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    static const int kStrides[4] = {12, 24, 40, 28};
    return D3D12SkinningEntry{4 * boneMode + set, kStrides[set]};
}
