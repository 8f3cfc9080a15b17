/*
 * Builds the input element list of a vertex declaration and turns it into Direct3D 11 input
 * layouts on demand. The cache class converts engine channel records into a declaration whose
 * constructor fills one element per channel. GetInputLayout then joins those elements with
 * optional bone elements and asks the device for a layout matching the shader's input signature.
 * Layouts stay in the declaration's map and are released with it, so callers get a pointer they do
 * not own.
 */
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"

#include "Runtime/GfxDevice/VertexChannelsLayout.h"

#include "Runtime/GfxDevice/D3D/D3D11Context.h"

#include <cstdio>
#include <cstring>

using namespace d3d;

// The engine hands declarations its channel records as the layout key.
static_assert(sizeof(ChannelInfo) * kShaderChannelCount ==
                  sizeof(D3D11ChannelInfo) * kD3D11VertexChannelCount,
              "channel records and Direct3D 11 channel records have one size");

namespace
{
struct BaseElement
{
    const char* semantic;
    UINT index;
    DXGI_FORMAT format;
};
// The row number is the channel number, so the order must match the engine's channels: channel 5
// reads row 5 and becomes TEXCOORD with index 2.
const BaseElement kBaseElements[kD3D11VertexChannelCount] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT}, {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM},     {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT},    {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT},    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT},
};

} // namespace

// Stream 1 is reserved for bone data here, apart from the channel streams. The semantic pointer is
// stored as it is, so it has to outlive the element; the callers in this file pass string
// literals.
D3D11_INPUT_ELEMENT_DESC MakeD3DBoneElement(const char* semantic, DXGI_FORMAT format, UINT offset)
{
    D3D11_INPUT_ELEMENT_DESC element;
    element.SemanticName = semantic;
    element.Format = format;
    element.InputSlot = 1;
    element.AlignedByteOffset = offset;
    return element;
}

D3D11_INPUT_ELEMENT_DESC MakeD3DChannelElement(int channel, const D3D11ChannelInfo& info)
{
    D3D11_INPUT_ELEMENT_DESC element;
    element.SemanticName = kBaseElements[channel].semantic;
    element.SemanticIndex = kBaseElements[channel].index;
    if (info.dimension == 0)
    {
        // An absent channel still answers the shader: colour-sized, from stream 0.
        element.InputSlot = 0;
        // A fixed offset of 0 keeps the element independent of the record's stream, offset and
        // format, which are not read when the dimension is 0.
        element.AlignedByteOffset = 0;
        element.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    }
    else
    {
        element.InputSlot = info.stream;
        element.AlignedByteOffset = info.offset;
        element.Format = GetD3D11VertexFormat(info.format, info.dimension);
    }
    return element;
}

// Maps the pair to a DXGI format; for example format 0 with dimension 3 gives R32G32B32_FLOAT, and
// format 1 with dimension 3 gives UNKNOWN.
DXGI_FORMAT GetD3D11VertexFormat(int format, int dimension)
{
    switch (format)
    {
    case 0:
    {
        static const DXGI_FORMAT kFloat[4] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
                                              DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
        // The range test guards the table index: dimension 1 reads entry 0 and dimension 4 reads
        // entry 3.
        return dimension >= 1 && dimension <= 4 ? kFloat[dimension - 1] : DXGI_FORMAT_UNKNOWN;
    }
    case 1:
        // DXGI has no three-component 16-bit float format, so a half channel is accepted with two
        // or four components.
        return dimension == 2   ? DXGI_FORMAT_R16G16_FLOAT
               : dimension == 4 ? DXGI_FORMAT_R16G16B16A16_FLOAT
                                : DXGI_FORMAT_UNKNOWN;
    case 2:
        // Formats 2 and 3 are four bytes wide whatever the dimension says.
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case 3:
        return DXGI_FORMAT_R8G8B8A8_SNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

VertexDeclarationD3D11::VertexDeclarationD3D11(const D3D11ChannelInfo channels[kD3D11VertexChannelCount])
{
    m_Elements.reserve(kD3D11VertexChannelCount);
    for (int i = 0; i < kD3D11VertexChannelCount; ++i)
        m_Elements.push_back(MakeD3DChannelElement(i, channels[i]));
    m_Elements.shrink_to_fit();
}

VertexDeclarationD3D11::~VertexDeclarationD3D11()
{
    // The map holds the reference that CreateInputLayout returned, so this is where each layout is
    // given up.
    for (auto& entry : m_Layouts)
        SafeRelease(&entry.second);
    m_Layouts.clear();
}

// Looks up the signature and bone kind first and creates a layout only on a miss. The signature is
// compared by address, which works because signatures are interned: equal bytecode signatures
// share one object.
ID3D11InputLayout* VertexDeclarationD3D11::GetInputLayout(const D3D11InputSignature* signature,
                                                          bool extraStream, int extraKind)
{
    if (signature == nullptr)
        return nullptr;
    // Without the extra stream the kind collapses to 0, so calls with (false, 2) and (false, 4)
    // share one cached layout.
    const int kind = extraStream ? extraKind : 0;
    const auto key = std::make_pair(signature, kind);
    auto found = m_Layouts.find(key);
    if (found != m_Layouts.end())
        return found->second;
    // Room for eight channels plus the largest bone set, which is two elements; a bone kind with
    // more elements needs a larger array.
    D3D11_INPUT_ELEMENT_DESC elements[kD3D11VertexChannelCount + 2];
    UINT count = 0;
    for (const D3D11_INPUT_ELEMENT_DESC& element : m_Elements)
        elements[count++] = element;
    if (extraStream)
    {
        if (kind == 2)
        {
            // Two float weights take 8 bytes, so the indices start at offset 8. With four weights
            // below they take 16 bytes and the indices start at 16.
            elements[count++] = MakeD3DBoneElement("BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0);
            elements[count++] = MakeD3DBoneElement("BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8);
        }
        else if (kind == 4)
        {
            elements[count++] = MakeD3DBoneElement("BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0);
            elements[count++] = MakeD3DBoneElement("BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16);
        }
        else
            elements[count++] = MakeD3DBoneElement("BONEINDEX", DXGI_FORMAT_R32_SINT, 0);
    }
    ID3D11InputLayout* layout = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr ||
        FAILED(device->CreateInputLayout(elements, count, signature->bytes, signature->size, &layout)))
        layout = nullptr;
    if (layout != nullptr)
    {
        char name[32];
        // The name carries the element count: eight channels with kind 4 give InputLayout-10.
        std::snprintf(name, sizeof(name), "InputLayout-%d", static_cast<int>(count));
        SetD3D11DebugName(layout, name);
    }
    // A failure is kept too, so the same combination is not tried again.
    m_Layouts[key] = layout;
    return layout;
}

VertexDeclaration* VertexDeclarationCacheD3D11::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    D3D11ChannelInfo channels[kD3D11VertexChannelCount];
    // A raw byte copy, so ChannelInfo and D3D11ChannelInfo must agree in field order as well as in
    // the total size asserted above.
    std::memcpy(channels, &layout, sizeof(channels));
    return new VertexDeclarationD3D11(channels);
}

ID3D11InputLayout* VertexDeclarationCacheD3D11::GetInputLayoutForChannels(std::uint32_t channelMask,
                                                                          const std::uint8_t* bytecode,
                                                                          size_t size, bool extraStream,
                                                                          int extraKind)
{
    ChannelInfo channels[kShaderChannelCount];
    BuildDefaultChannelInfo(channelMask, kVertexChannelsDefault, channels);
    // The downcast holds because CreateVertexDeclaration makes nothing but VertexDeclarationD3D11
    // objects for this cache.
    auto* declaration = static_cast<VertexDeclarationD3D11*>(
        GetVertexDecl(*reinterpret_cast<const VertexChannelsLayout*>(channels)));
    return declaration->GetInputLayout(GetInputSignature(bytecode, size), extraStream, extraKind);
}

// Counterpart of the new in CreateVertexDeclaration. The cache's own destructor calls Clear, while
// virtual calls still reach this override.
void VertexDeclarationCacheD3D11::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}
