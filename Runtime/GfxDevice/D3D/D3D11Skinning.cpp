/*
 * Builds the vertex programs for stream-output skinning and keeps the shaders made from them, one
 * record per pair of channel mask and bone count. Get packs the pair into a key, takes the program
 * bytes from a table filled on demand, describes the captured vertex and creates both shaders from
 * the same bytes. That table is static and outlives a cache, while the records belong to the
 * cache, so a pointer from Get holds only until Clear.
 */
#include "Runtime/GfxDevice/D3D/D3D11Skinning.h"

#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <string>
#include <vector>

using namespace d3d;

namespace
{
const std::uint32_t kNormalBit = 1u << 1;
const std::uint32_t kTangentBit = 1u << 7;

dynamic_array<std::uint8_t> BuildProgram(std::uint32_t mask, int bones)
{
    std::vector<const char*> inputs = {"POSITION"};
    if ((mask & kNormalBit) != 0)
        inputs.push_back("NORMAL");
    if ((mask & kTangentBit) != 0)
        inputs.push_back("TANGENT");
    // A single bone needs an index and no weight, which fits the 4-byte stride of
    // GetD3D11BoneWeightStride; two and four bones take eight bytes per bone, 16 and 32.
    if (bones == 1)
        inputs.push_back("BONEINDEX");
    else
    {
        inputs.push_back("BLENDWEIGHT");
        inputs.push_back("BLENDINDICES");
    }
    const std::vector<std::uint8_t> isgn = BuildDXBCSignatureChunk("ISGN", inputs);
    // Both TEXCOORD outputs are declared for every mask; the stream-output entries in Get pick the
    // ones to capture.
    const std::vector<std::uint8_t> osgn =
        BuildDXBCSignatureChunk("OSGN", {"POSITION", "TEXCOORD", "TEXCOORD"});
    // Shader model 4.0 vertex program; its instructions are not run by this device.
    const std::uint8_t shdr[] = {'S',
                                 'H',
                                 'D',
                                 'R',
                                 8,
                                 0,
                                 0,
                                 0,
                                 0x40,
                                 0,
                                 1,
                                 0,
                                 static_cast<std::uint8_t>(mask),
                                 static_cast<std::uint8_t>(bones),
                                 0,
                                 0};
    const std::uint8_t* chunks[] = {isgn.data(), osgn.data(), shdr};
    dynamic_array<std::uint8_t> container;
    BuildDXBCContainer(chunks, 3, container);
    return container;
}

// Slot in the table of twelve programs, or -1 for an unsupported pair. Mask 131 with 4 bones is
// row 2, column 2, so slot 8; the largest slot is 3 * 3 + 2 = 11.
int ProgramIndex(std::uint32_t mask, int bones)
{
    const int column = bones == 1 ? 0 : bones == 2 ? 1 : bones == 4 ? 2 : -1;
    int row = -1;
    switch (mask)
    {
    case 1:
        row = 0;
        break;
    case 3:
        row = 1;
        break;
    case 131:
        row = 2;
        break;
    case 129:
        row = 3;
        break;
    default:
        break;
    }
    return row < 0 || column < 0 ? -1 : row * 3 + column;
}
} // namespace

const dynamic_array<std::uint8_t>* GetD3D11SkinningProgram(std::uint32_t channelMask, int bonesPerVertex)
{
    static dynamic_array<std::uint8_t> programs[12];
    const int index = ProgramIndex(channelMask, bonesPerVertex);
    if (index < 0)
        return nullptr;
    if (programs[index].empty())
        programs[index] = BuildProgram(channelMask, bonesPerVertex);
    return &programs[index];
}

unsigned GetD3D11BoneWeightStride(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 4u : bonesPerVertex == 2 ? 16u : bonesPerVertex == 4 ? 32u : 1u;
}

const D3D11SkinningRecord* SkinningCacheD3D11::Get(std::uint32_t mask, int bones,
                                                   VertexDeclarationCacheD3D11& declarations)
{
    // The bone count sits above the low 16 bits: mask 3 with 4 bones gives 262147. Supported masks
    // end at 131, so the two parts can't collide.
    const std::uint32_t key = mask + static_cast<std::uint32_t>(bones) * 65536u;
    auto found = m_Records.find(key);
    if (found != m_Records.end())
        return &found->second;
    const dynamic_array<std::uint8_t>* code = GetD3D11SkinningProgram(mask, bones);
    ID3D11Device* device = GetD3D11Device();
    if (code == nullptr || device == nullptr)
        return nullptr;
    D3D11_SO_DECLARATION_ENTRY entries[3];
    // The stride grows with each captured channel; mask 131 ends at 12 + 12 + 16 = 40 bytes.
    UINT count = 0, stride = 12;
    entries[count].SemanticName = "POSITION";
    entries[count++].ComponentCount = 3;
    if ((mask & kNormalBit) != 0)
    {
        entries[count].SemanticName = "TEXCOORD";
        entries[count++].ComponentCount = 3;
        stride += 12;
    }
    if ((mask & kTangentBit) != 0)
    {
        entries[count].SemanticName = "TEXCOORD";
        // The tangent is the second TEXCOORD only when a normal comes before it; with mask 129 it
        // is captured from index 0.
        entries[count].SemanticIndex = (mask & kNormalBit) != 0 ? 1 : 0;
        entries[count++].ComponentCount = 4;
        stride += 16;
    }
    const UINT rasterized = GetGraphicsCaps().d3d11FeatureLevel >= 5 ? D3D11_SO_NO_RASTERIZED_STREAM : 0;
    D3D11SkinningRecord record;
    if (FAILED(device->CreateVertexShader(code->data(), code->size(), nullptr, &record.vertexShader)) ||
        FAILED(device->CreateGeometryShaderWithStreamOutput(code->data(), code->size(), entries, count,
                                                            &stride, 1, rasterized, nullptr,
                                                            &record.streamOutput)))
    {
        // The vertex shader may exist although the second creation failed. Nothing is stored on
        // failure, so the next Get tries again.
        if (record.vertexShader != nullptr)
            record.vertexShader->Release();
        return nullptr;
    }
    // The layout comes from the declaration cache, and Clear does not release it.
    record.inputLayout =
        declarations.GetInputLayoutForChannels(mask, code->data(), code->size(), true, bones);
    return &m_Records.emplace(key, record).first->second;
}

void SkinningCacheD3D11::Clear()
{
    for (auto& entry : m_Records)
    {
        if (entry.second.vertexShader != nullptr)
            entry.second.vertexShader->Release();
        if (entry.second.streamOutput != nullptr)
            entry.second.streamOutput->Release();
    }
    m_Records.clear();
    // The destructor calls Clear too, so the pointer is nulled to keep a second call from
    // releasing it twice.
    if (depthState != nullptr)
        depthState->Release();
    depthState = nullptr;
    bound = nullptr;
}
