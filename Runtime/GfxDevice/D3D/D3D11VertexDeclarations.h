#pragma once
// Vertex declarations of the Direct3D 11 device: eight input elements, one per vertex channel
// (absent channels still declared, so any shader's signature finds each semantic it asks
// for), and per declaration one input layout per (interned input signature, extra bone
// stream kind), created on first use and cached (a failed creation as null).

#include "Platform/D3D/D3D11.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <map>
#include <utility>

// Per channel: stream, byte offset, format (0 float, 1 half, 2 8-bit colour, 3 byte) and
// dimension (0: absent).
struct D3D11ChannelInfo
{
    std::uint8_t stream, offset, format, dimension;
};
enum
{
    kD3D11VertexChannelCount = 8
};

class VertexDeclarationD3D11 : public VertexDeclaration
{
public:
    explicit VertexDeclarationD3D11(const D3D11ChannelInfo channels[kD3D11VertexChannelCount]);
    ~VertexDeclarationD3D11() override;
    // Null for a null signature. Without `extraStream` the kind is taken as 0 and no bone
    // elements are appended.
    d3d::ID3D11InputLayout* GetInputLayout(const D3D11InputSignature* signature, bool extraStream,
                                           int extraKind);
    const dynamic_array<d3d::D3D11_INPUT_ELEMENT_DESC>& GetElements() const { return m_Elements; }
    size_t GetCachedLayoutCount() const { return m_Layouts.size(); }

private:
    dynamic_array<d3d::D3D11_INPUT_ELEMENT_DESC> m_Elements{kMemGfxDevice};
    std::map<std::pair<const D3D11InputSignature*, int>, d3d::ID3D11InputLayout*> m_Layouts;
};

class VertexDeclarationCacheD3D11 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D11() override { Clear(); }
    // The input layout of one interleaved stream of the masked channels in their default
    // formats, for the vertex shader's input signature (null without one).
    d3d::ID3D11InputLayout* GetInputLayoutForChannels(std::uint32_t channelMask, const std::uint8_t* bytecode,
                                                      size_t size, bool extraStream, int extraKind);

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The element format of a channel's format and dimension (UNKNOWN for other combinations).
d3d::DXGI_FORMAT GetD3D11VertexFormat(int format, int dimension);

// The element of one channel (0 vertex ... 7 tangent): its semantic, and an absent channel
// (dimension 0) as R8G8B8A8_UNORM at offset 0 of stream 0; an unknown combination gets
// UNKNOWN. Shared with the Direct3D 12 declarations.
d3d::D3D11_INPUT_ELEMENT_DESC MakeD3DChannelElement(int channel, const D3D11ChannelInfo& info);
// A per-vertex bone element of stream 1.
d3d::D3D11_INPUT_ELEMENT_DESC MakeD3DBoneElement(const char* semantic, d3d::DXGI_FORMAT format,
                                                 d3d::UINT offset);
