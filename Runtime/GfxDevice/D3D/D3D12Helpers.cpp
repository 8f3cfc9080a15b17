/*
 * Builds the plain data the Direct3D 12 back end hands to the API: topologies, resource
 * descriptions, shader containers and a vertex layout. The two program getters keep their
 * containers in function-local statics, built whole on the first call and alive until the process
 * ends, so callers may hold the returned records without owning them. Both sets go through
 * BuildBlitProgram, which sizes the code chunk so that the container comes out at a prescribed
 * length. The resource-state functions at the end just forward.
 */
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"

#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"

#include <cstring>
#include <vector>

using namespace d3d;

// A patch list takes as many control points as the primitive has vertices: 3, 4, 2 or 1. Without a
// patch, quads answer a triangle list because Direct3D has no quad topology, so their vertices
// have to reach the draw as triangles, for example through indices.
D3D_PRIMITIVE_TOPOLOGY PrimitiveTopologyFor(GfxPrimitiveType type, bool patch)
{
    switch (type)
    {
    case kPrimitiveTriangles:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                     : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case kPrimitiveTriangleStrip:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    case kPrimitiveQuads:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST
                     : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case kPrimitiveLines:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case kPrimitiveLineStrip:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    case kPrimitivePoints:
        return patch ? D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST
                     : D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    }
    return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

D3D12_RESOURCE_DESC BuildTexture2DResourceDesc(DXGI_FORMAT format, std::uint64_t width, std::uint32_t height,
                                               std::uint16_t arraySize, std::uint16_t mipCount,
                                               std::uint32_t sampleCount, std::uint32_t sampleQuality,
                                               std::uint32_t flags, std::uint32_t layout,
                                               std::uint64_t alignment)
{
    D3D12_RESOURCE_DESC desc;
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Alignment = alignment;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = arraySize;
    desc.MipLevels = mipCount;
    desc.Format = format;
    desc.SampleDesc.Count = sampleCount;
    desc.SampleDesc.Quality = sampleQuality;
    desc.Layout = layout;
    desc.Flags = flags;
    return desc;
}

// The width is the size in bytes. The fixed fields are what Direct3D 12 demands of a buffer: one
// row, one mip, one sample, unknown format and row-major layout; with other values resource
// creation fails.
D3D12_RESOURCE_DESC BuildBufferResourceDesc(std::uint64_t width, std::uint32_t flags, std::uint64_t alignment)
{
    D3D12_RESOURCE_DESC desc;
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Alignment = alignment;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    return desc;
}

namespace
{
// A container of the given total size: the input and output signatures, then a code chunk of
// the program type whose body fills the rest (a "ret" as its last token).
dynamic_array<std::uint8_t> BuildBlitProgram(std::uint32_t totalSize, std::uint32_t programType,
                                             const std::vector<const char*>& inputs,
                                             const std::vector<const char*>& outputs)
{
    const std::vector<std::uint8_t> input = BuildDXBCSignatureChunk("ISGN", inputs);
    const std::vector<std::uint8_t> output = BuildDXBCSignatureChunk("OSGN", outputs);
    // 32 header bytes, then per chunk a 4-byte offset and an 8-byte chunk header.
    const std::uint32_t used = 32 + static_cast<std::uint32_t>(input.size() + 4 + output.size() + 4) + 12;
    // The code fills the rest exactly (its body need not be whole tokens: nothing runs it).
    const std::uint32_t payload = totalSize - used;
    // Eight bytes of chunk header precede the payload. totalSize has to leave at least 12 bytes of
    // payload, two words at the front and one at the end; the subtraction above is unsigned and
    // would wrap for a total smaller than what is already used.
    std::vector<std::uint8_t> code(8 + payload, 0);
    const std::uint32_t fourCC = MakeDXBCFourCC('S', 'H', 'D', 'R');
    // The program type sits in the upper half of the first word: type 1 (vertex) gives 0x00010040,
    // type 0 (pixel) 0x00000040. The second word is the payload length in four-byte units, and the
    // third is the closing "ret".
    const std::uint32_t words[3] = {(programType << 16) | 0x40u, payload / 4, 0x0100003eu};
    std::memcpy(code.data(), &fourCC, 4);
    std::memcpy(code.data() + 4, &payload, 4);
    std::memcpy(code.data() + 8, &words[0], 8);
    std::memcpy(code.data() + 8 + payload - 4, &words[2], 4);
    const std::uint8_t* chunks[3] = {input.data(), output.data(), code.data()};
    dynamic_array<std::uint8_t> container;
    BuildDXBCContainer(chunks, 3, container);
    return container;
}

// The arrays own the bytes and the records point into them, so an instance must stay where it was
// built; the static in GetBuiltinShaderBytecode sees to that.
struct BuiltinPrograms
{
    dynamic_array<std::uint8_t> vertex;
    dynamic_array<std::uint8_t> pixel;
    D3D12_SHADER_BYTECODE records[2];
    BuiltinPrograms()
        : vertex(BuildBlitProgram(612, 1, {"POSITION", "TEXCOORD"}, {"SV_POSITION", "TEXCOORD"})),
          pixel(BuildBlitProgram(668, 0, {"SV_POSITION", "TEXCOORD"}, {"SV_TARGET"}))
    {
        records[0].pShaderBytecode = vertex.data();
        records[0].BytecodeLength = vertex.size();
        records[1].pShaderBytecode = pixel.data();
        records[1].BytecodeLength = pixel.size();
    }
};
} // namespace

const D3D12_SHADER_BYTECODE* GetBuiltinShaderBytecode(int index)
{
    static const BuiltinPrograms programs;
    return index == 0 || index == 1 ? &programs.records[index] : nullptr;
}

namespace
{
// Per channel set (position; position, normal; position, normal, tangent; position, tangent)
// and bone mode (1, 2, 4 bones) the container size of the skinning program.
const std::uint32_t kSkinningProgramSizes[4][3] = {
    {1316, 1692, 2172}, {1564, 1940, 2420}, {1884, 2260, 2740}, {1628, 2004, 2484}};

struct SkinningPrograms
{
    dynamic_array<std::uint8_t> code[12];
    D3D12_SHADER_BYTECODE records[12];
    SkinningPrograms()
    {
        // Entry 6 gives bone mode 1 and set 2: position, normal and tangent, then weights and
        // indices, in a container of kSkinningProgramSizes[2][1] = 2260 bytes. The size table is
        // indexed by set first, whereas consecutive entries step through the sets.
        for (int entry = 0; entry < 12; ++entry)
        {
            const int bones = entry / 4;
            const int set = entry % 4;
            std::vector<const char*> inputs = {"POSITION"};
            if (set == 1 || set == 2)
                inputs.push_back("NORMAL");
            if (set == 2 || set == 3)
                inputs.push_back("TANGENT");
            // A single bone has no weight to blend by, so mode 0 reads just an index.
            if (bones == 0)
                inputs.push_back("BONEINDEX");
            else
            {
                inputs.push_back("BLENDWEIGHT");
                inputs.push_back("BLENDINDICES");
            }
            code[entry] = BuildBlitProgram(kSkinningProgramSizes[set][bones], 1, inputs, {"SV_POSITION"});
            records[entry].pShaderBytecode = code[entry].data();
            records[entry].BytecodeLength = code[entry].size();
        }
    }
};
} // namespace

const D3D12_SHADER_BYTECODE* GetD3D12SkinningProgram(int entry)
{
    static const SkinningPrograms programs;
    return entry >= 0 && entry < 12 ? &programs.records[entry] : nullptr;
}

std::uint32_t BuildPositionUVChannelInfo(ChannelInfo channels[kShaderChannelCount])
{
    // Reset first so that channels outside the mask below do not keep the caller's earlier
    // contents. The stride answered is 12 + 8 = 20 bytes.
    for (int i = 0; i < kShaderChannelCount; ++i)
        channels[i] = ChannelInfo();
    return BuildDefaultChannelInfo((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0),
                                   kVertexChannelsDefault, channels);
}

void SetResourceStateOfDevice(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    SetResourceState(resource, state);
}

void ForgetResourceOfDevice(ID3D12Resource* resource)
{
    ForgetResource(resource);
}
