/*
 * Translates pipeline keys into Direct3D 12 pipeline state objects and keeps them in two
 * process-wide caches, one for graphics and one for compute. A lookup returns the cached object,
 * or else fills a description, creates the object and stores it. Keys hold the addresses of states
 * and shaders, not their contents, so a shader's pipelines must be dropped through the functions
 * that release by shader before its address can be reused. The caches own the objects and callers
 * borrow them. Nothing here takes a lock, so calls must not overlap.
 */
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>
#include <unordered_map>

using namespace d3d;

// Clears padding along with the fields, because equality and the hash run over the raw bytes;
// stray padding would make equal keys miss the cache. Zero is not neutral for cullOverride: it
// forces culling off, and -1 is what leaves the choice to the raster state.
GraphicsPipelineKey::GraphicsPipelineKey()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

bool GraphicsPipelineKey::operator==(const GraphicsPipelineKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

// Copies field by field into zeroed memory, so padding in the caller's description does not reach
// ComputeKeyHash, which hashes the whole struct. Equality compares fields, and keys equal there
// have to hash alike.
ComputePipelineKey::ComputePipelineKey(const D3D12_COMPUTE_PIPELINE_STATE_DESC& from)
{
    std::memset(static_cast<void*>(&desc), 0, sizeof(desc));
    desc.pRootSignature = from.pRootSignature;
    desc.CS = from.CS;
    desc.NodeMask = from.NodeMask;
    desc.CachedPSO = from.CachedPSO;
    desc.Flags = from.Flags;
}

bool ComputePipelineKey::operator==(const ComputePipelineKey& other) const
{
    return desc.pRootSignature == other.desc.pRootSignature &&
           desc.CS.pShaderBytecode == other.desc.CS.pShaderBytecode &&
           desc.CS.BytecodeLength == other.desc.CS.BytecodeLength && desc.NodeMask == other.desc.NodeMask &&
           desc.CachedPSO.pCachedBlob == other.desc.CachedPSO.pCachedBlob &&
           desc.CachedPSO.CachedBlobSizeInBytes == other.desc.CachedPSO.CachedBlobSizeInBytes &&
           desc.Flags == other.desc.Flags;
}

std::uint32_t HashPipelineBytes(const void* data, std::size_t size)
{
    std::uint32_t hash = 0;
    MurmurHash3_x86_32(data, size, 0xdeadbeefu, &hash);
    return hash;
}

namespace
{
struct GraphicsKeyHash
{
    std::size_t operator()(const GraphicsPipelineKey& key) const
    {
        return HashPipelineBytes(&key, sizeof(key));
    }
};
struct ComputeKeyHash
{
    std::size_t operator()(const ComputePipelineKey& key) const
    {
        return HashPipelineBytes(&key.desc, sizeof(key.desc));
    }
};

using GraphicsPipelineMap = dense_hash_map<GraphicsPipelineKey, ID3D12PipelineState*, GraphicsKeyHash>;

// Makes the marker keys of the dense map. No real key may equal one, and a real key would need its
// pointers, formats and flags all to repeat the same byte.
GraphicsPipelineKey FilledKey(std::uint8_t byte)
{
    GraphicsPipelineKey key;
    std::memset(static_cast<void*>(&key), byte, sizeof(key));
    return key;
}

GraphicsPipelineMap& GraphicsCache()
{
    static GraphicsPipelineMap cache{MemLabelId(kMemGfxDevice)};
    static bool keysSet = false;
    // A dense_hash_map needs its empty key before the first lookup or insertion and its deleted
    // key before the first erase, and the two must differ. The flag is a plain bool, so the first
    // call has to come from one thread alone; InitGraphicsPipelineCache can make it ahead of the
    // lookups.
    if (!keysSet)
    {
        cache.set_empty_key(FilledKey(0xFE));
        cache.set_deleted_key(FilledKey(0xFF));
        keysSet = true;
    }
    return cache;
}

std::unordered_map<ComputePipelineKey, ID3D12PipelineState*, ComputeKeyHash>& ComputeCache()
{
    static std::unordered_map<ComputePipelineKey, ID3D12PipelineState*, ComputeKeyHash> cache;
    return cache;
}

D3D12_BLEND ColorFactor(std::uint8_t factor)
{
    static const D3D12_BLEND kTable[11] = {D3D12_BLEND_ZERO,           D3D12_BLEND_ONE,
                                           D3D12_BLEND_DEST_COLOR,     D3D12_BLEND_SRC_COLOR,
                                           D3D12_BLEND_INV_DEST_COLOR, D3D12_BLEND_SRC_ALPHA,
                                           D3D12_BLEND_INV_SRC_COLOR,  D3D12_BLEND_DEST_ALPHA,
                                           D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA_SAT,
                                           D3D12_BLEND_INV_SRC_ALPHA};
    return factor < 11 ? kTable[factor] : D3D12_BLEND_ONE;
}

// Direct3D 12 rejects colour factors in the alpha equation, so colour entries become their alpha
// counterparts: factor 2 is DEST_COLOR in ColorFactor and DEST_ALPHA here. The other entries
// match.
D3D12_BLEND AlphaFactor(std::uint8_t factor)
{
    static const D3D12_BLEND kTable[11] = {D3D12_BLEND_ZERO,           D3D12_BLEND_ONE,
                                           D3D12_BLEND_DEST_ALPHA,     D3D12_BLEND_SRC_ALPHA,
                                           D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA,
                                           D3D12_BLEND_INV_SRC_ALPHA,  D3D12_BLEND_DEST_ALPHA,
                                           D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA_SAT,
                                           D3D12_BLEND_INV_SRC_ALPHA};
    return factor < 11 ? kTable[factor] : D3D12_BLEND_ONE;
}

D3D12_BLEND_OP BlendOperation(std::uint8_t operation)
{
    static const D3D12_BLEND_OP kTable[5] = {D3D12_BLEND_OP_ADD, D3D12_BLEND_OP_SUBTRACT,
                                             D3D12_BLEND_OP_REV_SUBTRACT, D3D12_BLEND_OP_MIN,
                                             D3D12_BLEND_OP_MAX};
    return operation < 5 ? kTable[operation] : D3D12_BLEND_OP_ADD;
}

D3D12_COMPARISON_FUNC CompareFunction(std::uint8_t function)
{
    // 0 (disabled) compares as ALWAYS; 1-8 are the platform's values.
    return function >= 1 && function <= 8 ? static_cast<D3D12_COMPARISON_FUNC>(function)
                                          : D3D12_COMPARISON_FUNC_ALWAYS;
}

// The incoming operations count from 0 and the platform's from 1, so 0 becomes KEEP (1) and 7
// becomes 8.
D3D12_STENCIL_OP StencilOperation(std::uint8_t operation)
{
    return operation <= 7 ? static_cast<D3D12_STENCIL_OP>(operation + 1) : D3D12_STENCIL_OP_KEEP;
}

// The parameters share one type, so a swapped pair compiles silently: the order is function, pass,
// fail, depth fail, while the platform's struct begins with the fail operation.
D3D12_DEPTH_STENCILOP_DESC StencilFace(std::uint8_t function, std::uint8_t pass, std::uint8_t fail,
                                       std::uint8_t depthFail)
{
    D3D12_DEPTH_STENCILOP_DESC face;
    face.StencilFunc = CompareFunction(function);
    face.StencilPassOp = StencilOperation(pass);
    face.StencilFailOp = StencilOperation(fail);
    face.StencilDepthFailOp = StencilOperation(depthFail);
    return face;
}

D3D12_SHADER_BYTECODE Bytecode(const D3D12_SHADER_BYTECODE* record)
{
    return record != nullptr ? *record : D3D12_SHADER_BYTECODE();
}

// Compares record addresses. A null shader would match each key that has an unused stage, so the
// caller has to turn null away first.
bool UsesShader(const GraphicsPipelineKey& key, const D3D12_SHADER_BYTECODE* shader)
{
    for (const D3D12_SHADER_BYTECODE* used : key.shaders)
        if (used == shader)
            return true;
    return false;
}
} // namespace

D3D12_BLEND_DESC BuildBlendDesc(const DeviceBlendState* blend, bool logicOps)
{
    D3D12_BLEND_DESC desc; // the platform default: blending and logic operations off
    if (blend == nullptr)
        return desc;
    const GfxBlendState& state = blend->sourceState;
    std::memset(static_cast<void*>(&desc), 0, sizeof(desc));
    desc.AlphaToCoverageEnable = state.alphaToMask != 0;
    desc.IndependentBlendEnable = 0;
    D3D12_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    // Operations 5 to 20 are the 16 logic operations: 5 becomes 0 and 20 becomes 15. Blending is
    // off then, since Direct3D 12 does not allow both on one target. Without device support they
    // take the other branch, where BlendOperation answers ADD.
    if (state.blendOp >= 5 && state.blendOp <= 20 && logicOps)
    {
        target.BlendEnable = 0;
        target.LogicOpEnable = 1;
        target.LogicOp = static_cast<D3D12_LOGIC_OP>(state.blendOp - 5);
    }
    else
    {
        target.BlendEnable = !(state.srcBlend == 1 && state.dstBlend == 0 && state.srcBlendAlpha == 1 &&
                               state.dstBlendAlpha == 0);
        target.SrcBlend = ColorFactor(state.srcBlend);
        target.DestBlend = ColorFactor(state.dstBlend);
        target.SrcBlendAlpha = AlphaFactor(state.srcBlendAlpha);
        target.DestBlendAlpha = AlphaFactor(state.dstBlendAlpha);
        target.BlendOp = BlendOperation(state.blendOp);
        target.BlendOpAlpha = BlendOperation(state.blendOpAlpha);
    }
    // The state's mask has its bits in the reverse order of the platform's (red 1, green 2, blue
    // 4, alpha 8). A mask of 14 = 8 + 4 + 2 gives 1 + 2 + 4 = 7, colour without alpha.
    const std::uint32_t mask = state.renderTargetWriteMask;
    target.RenderTargetWriteMask = static_cast<std::uint8_t>(((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) |
                                                             ((mask & 2) ? 4 : 0) | ((mask & 1) ? 8 : 0));
    return desc;
}

D3D12_RASTERIZER_DESC BuildRasterizerDesc(const GraphicsPipelineKey& key)
{
    D3D12_RASTERIZER_DESC desc;
    // Without a raster state the key's bias, winding, wireframe flag and cull override are
    // ignored.
    if (key.rasterState == nullptr)
    {
        desc.FillMode = D3D12_FILL_MODE_SOLID;
        desc.CullMode = D3D12_CULL_MODE_NONE;
        return desc;
    }
    const GfxRasterState& state = key.rasterState->sourceState;
    const std::uint32_t winding = key.flags & kPipelineFlagWindingMask;
    // An XOR of the three winding bits: two flips cancel, so 0b011 gives false, while 0b001 and
    // 0b111 give true.
    const bool oddFlips = ((winding & 1) ^ ((winding >> 1) & 1) ^ ((winding >> 2) & 1)) != 0;
    desc.FrontCounterClockwise = state.cullMode != 0 && oddFlips;
    // Summed as doubles and then cut toward zero, so a fraction is lost and the total must fit 32
    // bits.
    desc.DepthBias =
        static_cast<std::int32_t>(static_cast<double>(state.depthBias) + static_cast<double>(key.depthBias));
    desc.SlopeScaledDepthBias = key.slopeScaledDepthBias + state.slopeScaledDepthBias;
    desc.DepthBiasClamp = 0;
    desc.DepthClipEnable = 1;
    desc.MultisampleEnable = 1;
    desc.FillMode =
        (key.flags & kPipelineFlagWireframe) != 0 ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    // Only -1 defers to the state; 0 is an override too and yields NONE.
    const std::int32_t cull = key.cullOverride != -1 ? key.cullOverride : state.cullMode;
    desc.CullMode = cull == 1   ? D3D12_CULL_MODE_FRONT
                    : cull == 2 ? D3D12_CULL_MODE_BACK
                                : D3D12_CULL_MODE_NONE;
    return desc;
}

D3D12_DEPTH_STENCIL_DESC BuildDepthStencilDesc(const DeviceDepthState* depth,
                                               const DeviceStencilState* stencil)
{
    D3D12_DEPTH_STENCIL_DESC desc;
    // Depth stays enabled whenever there is a depth state, even if its comparison is disabled
    // (ALWAYS), because Direct3D drops depth writes when DepthEnable is off.
    desc.DepthEnable = depth != nullptr;
    if (depth != nullptr)
    {
        desc.DepthWriteMask =
            depth->sourceState.depthWrite != 0 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = CompareFunction(depth->sourceState.depthFunc);
    }
    if (stencil != nullptr)
    {
        const GfxStencilState& state = stencil->sourceState;
        desc.StencilEnable = state.stencilEnable != 0;
        desc.StencilReadMask = state.readMask;
        desc.StencilWriteMask = state.writeMask;
        desc.FrontFace = StencilFace(state.stencilFuncFront, state.stencilPassOpFront,
                                     state.stencilFailOpFront, state.stencilZFailOpFront);
        desc.BackFace = StencilFace(state.stencilFuncBack, state.stencilPassOpBack, state.stencilFailOpBack,
                                    state.stencilZFailOpBack);
    }
    return desc;
}

// A pipeline fixes just the family of primitives; list or strip is chosen on the command list.
// Quads count as triangles, in line with PrimitiveTopologyFor.
D3D12_PRIMITIVE_TOPOLOGY_TYPE PrimitiveTopologyTypeFor(std::uint32_t primitiveType)
{
    switch (primitiveType)
    {
    case kPrimitiveTriangles:
    case kPrimitiveTriangleStrip:
    case kPrimitiveQuads:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    case kPrimitiveLines:
    case kPrimitiveLineStrip:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case kPrimitivePoints:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    }
    return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
}

void InitGraphicsPipelineCache()
{
    GraphicsCache();
}

// Answers null, and caches nothing, when there is no device or creation fails, so the next call
// with that key tries again. The object belongs to the cache: the caller must not release the
// reference.
ID3D12PipelineState* GetGraphicsPipelineState(const GraphicsPipelineKey& key)
{
    GraphicsPipelineMap& cache = GraphicsCache();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;

    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc;
    desc.pRootSignature = key.rootSignature;
    desc.VS = Bytecode(key.shaders[0]);
    desc.PS = Bytecode(key.shaders[1]);
    desc.GS = Bytecode(key.shaders[2]);
    desc.HS = Bytecode(key.shaders[3]);
    desc.DS = Bytecode(key.shaders[4]);
    desc.BlendState = BuildBlendDesc(key.blendState, GetGraphicsCaps().hasBlendLogicOps);
    desc.SampleMask = 0xffffffffu;
    desc.RasterizerState = BuildRasterizerDesc(key);
    desc.DepthStencilState = BuildDepthStencilDesc(key.depthState, key.stencilState);
    if (key.vertexDeclaration != nullptr)
        desc.InputLayout = key.vertexDeclaration->GetInputLayout((key.flags & kPipelineFlagDeclarationMask) >>
                                                                 kPipelineFlagDeclarationShift);
    desc.IBStripCutValue = 0;
    // Hull and domain shaders work on patches, so with either one the key's primitive type is not
    // consulted.
    desc.PrimitiveTopologyType = key.shaders[3] != nullptr || key.shaders[4] != nullptr
                                     ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH
                                     : PrimitiveTopologyTypeFor(key.primitiveType);
    // Counts the non-zero formats rather than finding the highest slot, so bound formats have to
    // fill the slots from 0 without gaps: formats in slots 0 and 1 give 2.
    desc.NumRenderTargets = 0;
    for (int i = 0; i < 8; ++i)
    {
        desc.RTVFormats[i] = static_cast<DXGI_FORMAT>(key.renderTargetFormats[i]);
        desc.NumRenderTargets += key.renderTargetFormats[i] != 0 ? 1 : 0;
    }
    desc.DSVFormat = static_cast<DXGI_FORMAT>(key.depthStencilFormat);
    desc.SampleDesc.Count = key.sampleCount;
    desc.SampleDesc.Quality = 0;

    ID3D12PipelineState* state = nullptr;
    const HRESULT result =
        device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&state));
    if (FAILED(result))
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n",
                       static_cast<unsigned>(result));
        return nullptr;
    }
    cache.resize_delta(1);
    cache.insert(std::make_pair(key, state));
    return state;
}

ID3D12PipelineState* GetComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc)
{
    // The key's cleaned copy is also what the object is created from, so the cached entry and its
    // description agree.
    const ComputePipelineKey key(desc);
    auto& cache = ComputeCache();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    ID3D12PipelineState* state = nullptr;
    const HRESULT result = device->CreateComputePipelineState(&key.desc, IID_ID3D12PipelineState,
                                                              reinterpret_cast<void**>(&state));
    if (FAILED(result))
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n",
                       static_cast<unsigned>(result));
        return nullptr;
    }
    cache.emplace(key, state);
    return state;
}

// The objects leave the cache at once, so no later lookup finds them, but their release is queued
// under releaseValue because submitted command lists may still use them.
void ReleaseGraphicsPipelinesUsingShader(const D3D12_SHADER_BYTECODE* shader, std::uint64_t releaseValue)
{
    if (shader == nullptr)
        return;
    GraphicsPipelineMap& cache = GraphicsCache();
    // Erasing from a dense_hash_map marks the slot deleted and moves nothing, so the iterator can
    // still be advanced.
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (UsesShader(it->first, shader))
        {
            QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(it->second), releaseValue);
            cache.erase(it);
        }
}

// Matches the bytecode's own address, not that of a record as the graphics version does. Erasing
// from an unordered_map invalidates the iterator, so the loop goes on from the one erase returns.
void ReleaseComputePipelinesUsingShader(const void* bytecode, std::uint64_t releaseValue)
{
    auto& cache = ComputeCache();
    for (auto it = cache.begin(); it != cache.end();)
    {
        if (it->first.desc.CS.pShaderBytecode == bytecode)
        {
            QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(it->second), releaseValue);
            it = cache.erase(it);
        }
        else
            ++it;
    }
}

// Releases directly instead of queueing, so the GPU must have finished with these objects. The
// clear that follows keeps a later lookup from returning a released pointer.
void ReleaseAllGraphicsPipelines()
{
    GraphicsPipelineMap& cache = GraphicsCache();
    for (auto& entry : cache)
        SafeRelease(&entry.second);
    cache.clear();
}

// No fence value guards these releases either, so the same condition on the GPU holds.
void ReleaseAllComputePipelines()
{
    auto& cache = ComputeCache();
    for (auto& entry : cache)
        SafeRelease(&entry.second);
    cache.clear();
}

std::size_t GetGraphicsPipelineCount()
{
    return GraphicsCache().size();
}

std::size_t GetComputePipelineCount()
{
    return ComputeCache().size();
}
