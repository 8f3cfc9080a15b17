// Draw, clear and dispatch state application of the Direct3D 12 command context: the
// wanted state is compared with what the context last recorded, and only the differences
// are recorded (targets, viewport, scissor, stencil reference, root signature, pipeline
// state, descriptor heaps), then one descriptor table per stage and resource kind.
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace
{
// The pipeline values index kRootTableSetters, so their order must match that array. The RTV heap
// holds eight descriptors because ActiveColorCount never returns more than eight, and color target
// i uses heap slot i.
enum
{
    kGraphicsPipeline = 0,
    kComputePipeline = 1,
    kRTVHeapSize = 8,
    kViewHeapSize = 16384,
    kSamplerHeapSize = 2048,
    kUploadPageSize = 262144,
};

using RootTableSetter = void (ID3D12GraphicsCommandList::*)(UINT, D3D12_GPU_DESCRIPTOR_HANDLE);
// Pointers to member functions let BindTables fill graphics and compute root tables with the same
// code; entry 0 is graphics and entry 1 compute.
const RootTableSetter kRootTableSetters[2] = {&ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable,
                                              &ID3D12GraphicsCommandList::SetComputeRootDescriptorTable};

// D3D12 rectangles hold exclusive edges, not sizes: x 10 with width 100 gives left 10 and right
// 110.
D3D12_RECT ToRect(const D3D12Rect& rect)
{
    D3D12_RECT result;
    result.left = rect.x;
    result.top = rect.y;
    result.right = rect.x + rect.width;
    result.bottom = rect.y + rect.height;
    return result;
}

// Render target views and pipeline keys both take their color format from here, so the two agree
// on the sRGB choice. D3D12 expects the pipeline's target formats to match the bound views.
DXGI_FORMAT TargetFormat(const RenderSurfaceD3D12& surface, bool srgb)
{
    return srgb ? surface.viewFormat : surface.linearFormat;
}
} // namespace

// ---- records

bool D3D12RenderTargetSet::operator==(const D3D12RenderTargetSet& other) const
{
    // Surfaces are compared by pointer, and all eight entries count, even those past colorCount.
    // Two sets that differ only in an unused entry therefore compare unequal and cause the targets
    // to be recorded again.
    for (int i = 0; i < 8; ++i)
        if (color[i] != other.color[i])
            return false;
    return depth == other.depth && colorCount == other.colorCount && mipLevel == other.mipLevel &&
           slice == other.slice;
}

// Only the unbroken run of usable targets from slot 0 counts: with colorCount 4 and color[2] null
// the result is 2, and color[3] is ignored. Callers may dereference each surface below the
// returned count without checking it again.
int D3D12RenderTargetSet::ActiveColorCount() const
{
    const int count = std::clamp(colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
        if (color[i] == nullptr || color[i]->resource == nullptr)
            return i;
    return count;
}

bool D3D12RenderTargetSet::HasDepth() const
{
    return depth != nullptr && depth->resource != nullptr;
}

// Returns the record to its defaults but carries over the parts of the pipeline key that describe
// the root signature, the target formats and the sample count, even when keepTargets is false. The
// old values are copied out first because the assignment below overwrites them.
void ResetDrawState(D3D12DrawState& state, bool keepTargets)
{
    const D3D12RenderTargetSet targets = state.targets;
    const GraphicsPipelineKey oldKey = state.key;
    state = D3D12DrawState();
    if (keepTargets)
        state.targets = targets;
    state.key.rootSignature = oldKey.rootSignature;
    std::memcpy(state.key.renderTargetFormats, oldKey.renderTargetFormats,
                sizeof(oldKey.renderTargetFormats));
    state.key.depthStencilFormat = oldKey.depthStencilFormat;
    state.key.sampleCount = oldKey.sampleCount;
    // Of the old flags only winding and wireframe survive; the other key flags start again at
    // zero.
    state.key.flags = oldKey.flags & (kPipelineFlagWindingMask | kPipelineFlagWireframe);
    state.key.cullOverride = -1;
    // No 8-bit stencil reference equals this value, so the first real reference compares as
    // different and is recorded on the list.
    state.stencilRef = ~0u;
}

void ResetComputeState(D3D12ComputeState& state)
{
    state = D3D12ComputeState();
}

// Returns one shared object by reference: creation fills it, release resets it, and
// CopyConstantBuffers copies its constant buffer view into slots without data.
D3D12NullDescriptors& GetD3D12NullDescriptors()
{
    static D3D12NullDescriptors descriptors;
    return descriptors;
}

namespace
{
// These own the allocated descriptors so that they can be freed later; D3D12NullDescriptors only
// holds copies of their handles.
D3D12DescriptorAllocator::Descriptor gNullDescriptors[3];
}

// Views over a null resource give shaders something defined to read in an unfilled slot. Without a
// device nothing is allocated and the shared handles stay as they were. A second call without a
// release in between would overwrite the owning descriptors.
void CreateD3D12NullDescriptors(D3D12DescriptorAllocator& allocator)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return;
    for (D3D12DescriptorAllocator::Descriptor& descriptor : gNullDescriptors)
        descriptor = allocator.Allocate();
    D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    nulls.texture = gNullDescriptors[0].handle;
    nulls.constantBuffer = gNullDescriptors[1].handle;
    nulls.unorderedAccess = gNullDescriptors[2].handle;
    device->CreateShaderResourceView(nullptr, nullptr, nulls.texture);
    device->CreateConstantBufferView(nullptr, nulls.constantBuffer);
    device->CreateUnorderedAccessView(nullptr, nullptr, nullptr, nulls.unorderedAccess);
}

// Must get the allocator that created the descriptors. The shared handles are reset as well, so
// none is left pointing at a freed slot.
void ReleaseD3D12NullDescriptors(D3D12DescriptorAllocator& allocator)
{
    for (D3D12DescriptorAllocator::Descriptor& descriptor : gNullDescriptors)
        allocator.Free(descriptor);
    GetD3D12NullDescriptors() = D3D12NullDescriptors();
}

D3D12_RENDER_TARGET_VIEW_DESC GetSurfaceRenderTargetViewDesc(const RenderSurfaceD3D12& surface)
{
    D3D12_RENDER_TARGET_VIEW_DESC desc;
    desc.Format = surface.viewFormat;
    // An explicit dimension on the surface wins; an unknown one falls back to a plain 2D view,
    // multisampled or not. Mip and slice are left for SetRenderTargets to fill in.
    desc.ViewDimension = surface.rtvDimension != D3D12_RTV_DIMENSION_UNKNOWN ? surface.rtvDimension
                         : surface.multisampledView                          ? D3D12_RTV_DIMENSION_TEXTURE2DMS
                                                                             : D3D12_RTV_DIMENSION_TEXTURE2D;
    return desc;
}

D3D12_DEPTH_STENCIL_VIEW_DESC GetSurfaceDepthStencilViewDesc(const RenderSurfaceD3D12& surface)
{
    D3D12_DEPTH_STENCIL_VIEW_DESC desc;
    desc.Format = surface.viewFormat;
    desc.ViewDimension =
        surface.multisampledView ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
    return desc;
}

// Maps the constant buffers that each bound program declares to their CPU shadows. The tables
// receive pointers, not copies, so the dirty flag and GPU address that CopyConstantBuffers updates
// are shared by all stages using the same shadow.
void ResolveConstantBufferSlots(D3D12BindingState& binding, const D3D12ConstantBufferShadowMap& shadows)
{
    for (int type = kShaderVertex; type <= kShaderDomain; ++type)
    {
        D3D12StageBindings& stage = binding.GetTables().stages[type - 1];
        // Slots are cleared before the program is checked, so a stage that lost its program keeps
        // no pointers from the previous one.
        std::fill(std::begin(stage.constantBuffers), std::end(stage.constantBuffers), nullptr);
        const D3D12ShaderProgram* program = binding.GetProgram(static_cast<ShaderType>(type));
        if (program == nullptr)
            continue;
        for (const D3D12ShaderProgram::ConstantBuffer& buffer : program->constantBuffers)
        {
            if (buffer.bindSlot < 0 || buffer.bindSlot >= kD3D12MaxConstantBuffers)
                continue;
            // Size and name together identify a shadow: size 64 with name 5 gives 0x00400005.
            // Buffers of equal name but different size thus get separate shadows. Only the low 16
            // bits of the name take part, and the shadow map must be filled with keys built the
            // same way.
            const std::uint32_t key =
                (buffer.size << 16) | static_cast<std::uint32_t>(buffer.nameID & 0xFFFF);
            auto found = shadows.find(key);
            stage.constantBuffers[buffer.bindSlot] = found != shadows.end() ? found->second : nullptr;
        }
    }
}

// ---- context

D3D12CommandContext::D3D12CommandContext(D3D12UploadBufferSource* uploads, RootSignatureCache* rootSignatures)
    : D3D12CommandList(uploads), m_RootSignatures(rootSignatures),
      m_RTVHeap(kRTVHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false),
      m_DSVHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, false), m_ViewHeaps(kViewHeapSize, true),
      m_SamplerHeaps(kSamplerHeapSize, true), m_UploadPages(kUploadPageSize)
{
    ResetState();
}

// Members go in reverse order: upload pages, sampler heaps, view heaps, DSV heap, RTV heap.
D3D12CommandContext::~D3D12CommandContext() = default;

// Forgets what was recorded, because a fresh command list inherits no targets, root signature or
// heaps from an earlier one. The records and the heaps are reset together, so that the draw record
// does not go on naming a heap that has been recycled.
void D3D12CommandContext::ResetState()
{
    ResetDrawState(m_Draw, false);
    ResetComputeState(m_Compute);
    m_ViewHeaps.Recycle();
    m_SamplerHeaps.Recycle();
    m_UploadPages.Recycle();
}

// Only asks for the resource states and binds nothing; ApplyCommonState uses it when the bound
// targets have not changed.
void D3D12CommandContext::DeclareTargets(const D3D12RenderTargetSet& targets)
{
    const int count = targets.ActiveColorCount();
    for (int i = 0; i < count; ++i)
        Transition(targets.color[i]->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    if (targets.HasDepth())
        Transition(targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
}

// Writes fresh views into the context's own RTV and DSV heaps and binds them. The same slots can
// be overwritten at every change because D3D12 reads these descriptors when a command is recorded,
// not when it runs. Clear later uses the same slots, so they must still describe m_Draw.targets.
void D3D12CommandContext::SetRenderTargets(const D3D12RenderTargetSet& targets, bool srgb)
{
    ID3D12Device* device = GetD3D12Device();
    ID3D12GraphicsCommandList* list = GetList();
    if (device == nullptr || list == nullptr)
        return;
    const bool depth = targets.HasDepth();
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle = m_DSVHeap.GetCPUHandle(0);
    if (depth)
    {
        const D3D12_DEPTH_STENCIL_VIEW_DESC desc = GetSurfaceDepthStencilViewDesc(*targets.depth);
        device->CreateDepthStencilView(targets.depth->resource, &desc, depthHandle);
        Transition(targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    }
    const int count = targets.ActiveColorCount();
    // The slice is limited to 0 to 5, so a request for slice 7 renders to slice 5. Negative mip
    // levels become 0.
    const UINT slice = static_cast<UINT>(std::clamp(targets.slice, 0, 5));
    const UINT mip = static_cast<UINT>(std::max(targets.mipLevel, 0));
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceD3D12& surface = *targets.color[i];
        D3D12_RENDER_TARGET_VIEW_DESC desc = GetSurfaceRenderTargetViewDesc(surface);
        desc.Format = TargetFormat(surface, srgb);
        switch (desc.ViewDimension)
        {
        case D3D12_RTV_DIMENSION_TEXTURE2D:
            desc.Texture2D.MipSlice = mip;
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
            desc.Texture2DArray.MipSlice = mip;
            desc.Texture2DArray.FirstArraySlice = slice;
            desc.Texture2DArray.ArraySize = 1;
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY:
            desc.Texture2DMSArray.FirstArraySlice = slice;
            desc.Texture2DMSArray.ArraySize = 1;
            break;
        case D3D12_RTV_DIMENSION_TEXTURE3D:
            desc.Texture3D.MipSlice = mip;
            desc.Texture3D.FirstWSlice = 0;
            // All bits set means every depth slice from FirstWSlice on, so the whole volume level
            // is bound and targets.slice has no effect here.
            desc.Texture3D.WSize = ~0u;
            break;
        default:
            break;
        }
        device->CreateRenderTargetView(surface.resource, &desc,
                                       m_RTVHeap.GetCPUHandle(static_cast<std::uint32_t>(i)));
        Transition(surface.resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE colorStart = m_RTVHeap.GetCPUHandle(0);
    // The true argument says that the color views lie side by side in the heap from colorStart,
    // which holds because view i was written to slot i. A null depth pointer unbinds depth, so the
    // unwritten DSV slot is not read.
    list->OMSetRenderTargets(static_cast<UINT>(count), &colorStart, true, depth ? &depthHandle : nullptr);
    if (IsGfxDevice() && GetGfxDevice().GetFrameStats().timerRunning)
        ++GetGfxDevice().GetFrameStats().renderTargetChanges;
}

// Makes the key describe the targets in use: with two active colors, entries 2 to 7 become 0,
// which is DXGI_FORMAT_UNKNOWN. The srgb argument must be the one given to SetRenderTargets, or
// pipeline and views would disagree on the format.
void D3D12CommandContext::FillKeyTargets(GraphicsPipelineKey& key, const D3D12RenderTargetSet& targets,
                                         bool srgb) const
{
    const int count = targets.ActiveColorCount();
    for (int i = 0; i < 8; ++i)
        key.renderTargetFormats[i] = i < count ? std::uint32_t(TargetFormat(*targets.color[i], srgb)) : 0u;
    key.depthStencilFormat = targets.HasDepth() ? std::uint32_t(targets.depth->viewFormat) : 0u;
    key.sampleCount = count > 0 ? targets.color[0]->resource->GetDesc().SampleDesc.Count : 1;
}

// Records the state that draws and clears share. Each group is compared with m_Draw and copied
// into it once recorded, so repeating the same wanted state adds no viewport, scissor or stencil
// commands.
void D3D12CommandContext::ApplyCommonState(const D3D12DrawState& wanted)
{
    const bool srgb = (wanted.flags & kD3D12DrawFlagSRGBWrite) != 0;
    const bool recordedSRGB = (m_Draw.flags & kD3D12DrawFlagSRGBWrite) != 0;
    // The sRGB choice is compared too because it changes the view format while the surfaces stay
    // the same. Unchanged targets are still declared, since a resource may have been moved to
    // another state since, for example by being read as a texture.
    if (wanted.targets == m_Draw.targets && srgb == recordedSRGB)
        DeclareTargets(m_Draw.targets);
    else
    {
        SetRenderTargets(wanted.targets, srgb);
        m_Draw.targets = wanted.targets;
    }
    // Only the scissor bit is taken over here. The sRGB bit is left to ApplyGraphicsState, which
    // records it after the comparison above has used the old value.
    m_Draw.flags =
        (m_Draw.flags & ~std::uint32_t(kD3D12DrawFlagScissor)) | (wanted.flags & kD3D12DrawFlagScissor);
    // Without a main list the record keeps its old scissor, viewport and stencil values, so the
    // differences remain and are recorded by a later call.
    ID3D12GraphicsCommandList* list = GetMainList();
    if (list == nullptr)
        return;
    if (wanted.scissor != m_Draw.scissor)
    {
        const D3D12_RECT rect = ToRect(wanted.scissor);
        GetList()->RSSetScissorRects(1, &rect);
        m_Draw.scissor = wanted.scissor;
    }
    if (wanted.viewport != m_Draw.viewport)
    {
        D3D12_VIEWPORT viewport;
        viewport.TopLeftX = static_cast<float>(wanted.viewport.x);
        viewport.TopLeftY = static_cast<float>(wanted.viewport.y);
        viewport.Width = static_cast<float>(wanted.viewport.width);
        viewport.Height = static_cast<float>(wanted.viewport.height);
        viewport.MinDepth = 0.0f;
        viewport.MaxDepth = 1.0f;
        GetList()->RSSetViewports(1, &viewport);
        m_Draw.viewport = wanted.viewport;
    }
    if (wanted.stencilRef != m_Draw.stencilRef)
    {
        GetList()->OMSetStencilRef(wanted.stencilRef);
        m_Draw.stencilRef = wanted.stencilRef;
    }
}

// Finds heaps with room for all descriptors of one draw or dispatch and binds them if they
// changed. The totals are asked for up front because all tables of a draw must lie in the heaps
// bound at that moment; switching midway would invalidate tables already set. Returns false when
// either heap is unavailable.
bool D3D12CommandContext::SelectHeaps(const ShaderResourceLayout& layout, D3D12DescriptorHeap*& viewHeap,
                                      D3D12DescriptorHeap*& samplerHeap)
{
    std::uint32_t views = static_cast<std::uint32_t>(layout.RandomWriteCount());
    std::uint32_t samplers = 0;
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
    {
        views += layout.shaderResources[stage] + layout.constantBuffers[stage];
        samplers += layout.samplers[stage];
    }
    viewHeap = m_ViewHeaps.AcquireViewHeap(views);
    samplerHeap = m_SamplerHeaps.AcquireSamplerHeap(samplers);
    if (viewHeap == nullptr || samplerHeap == nullptr)
        return false;
    // Both pipelines read the heaps bound on the list.
    if (viewHeap != m_Draw.viewHeap || samplerHeap != m_Draw.samplerHeap)
    {
        // Compute calls update the draw record as well, since there is one heap binding per list.
        // Both heaps are passed even if only one changed, because SetDescriptorHeaps replaces the
        // whole set.
        m_Draw.viewHeap = viewHeap;
        m_Draw.samplerHeap = samplerHeap;
        ID3D12DescriptorHeap* heaps[2] = {viewHeap->GetHeap(), samplerHeap->GetHeap()};
        GetList()->SetDescriptorHeaps(2, heaps);
    }
    return true;
}

// Appends one constant buffer view per slot and uploads changed shadows on the way. A shadow that
// is clean and already has an address is not copied again, so successive draws can read the same
// uploaded bytes.
void D3D12CommandContext::CopyConstantBuffers(const D3D12StageBindings& stage, int count,
                                              D3D12DescriptorHeap* heap)
{
    ID3D12Device* device = GetD3D12Device();
    for (int i = 0; i < count; ++i)
    {
        // The slot is taken before its content is known, so an empty buffer still fills its place
        // and later buffers keep their position in the table.
        const D3D12_CPU_DESCRIPTOR_HANDLE destination = heap->GetCPUHandle(heap->GetUsed());
        heap->Advance(1);
        D3D12ConstantBufferShadow* shadow = stage.constantBuffers[i];
        // D3D12 wants view sizes and addresses in multiples of 256 bytes: 300 becomes 512, and 256
        // stays 256. Advancing the page by the rounded size keeps the next buffer's offset aligned
        // as well.
        const std::uint32_t size = shadow != nullptr ? (shadow->size + 255u) & ~255u : 0;
        if (shadow != nullptr && (shadow->dirty || shadow->gpuAddress == 0))
        {
            D3D12UploadPage* page = size != 0 ? m_UploadPages.AcquirePage(size) : nullptr;
            if (page == nullptr)
                shadow = nullptr; // nothing to upload into: the null view instead
            else
            {
                // A changed shadow gets new space instead of overwriting its old bytes, which
                // draws recorded earlier may still have to read when the GPU reaches them.
                shadow->gpuAddress = page->resource->GetGPUVirtualAddress() + page->used;
                // Only the shadow's own bytes are read; the rounding stays as the page had it.
                if (shadow->data != nullptr)
                    std::memcpy(page->mapped + page->used, shadow->data, shadow->size);
                page->used += size;
                shadow->dirty = false;
            }
        }
        if (shadow == nullptr)
        {
            device->CopyDescriptorsSimple(1, destination, GetD3D12NullDescriptors().constantBuffer,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            continue;
        }
        D3D12_CONSTANT_BUFFER_VIEW_DESC view;
        view.BufferLocation = shadow->gpuAddress;
        view.SizeInBytes = size;
        device->CreateConstantBufferView(&view, destination);
    }
}

// Fills the heaps and points the root parameters at them. Each stage's view table holds its shader
// resources followed by its constant buffers, then come the sampler tables and last the
// random-write table. The root signature's ranges must follow the same order. SelectHeaps must
// have succeeded first, because the copies here do not check for room.
void D3D12CommandContext::BindTables(int pipeline, const RootSignatureInfo& info,
                                     const ShaderResourceLayout& layout, const D3D12BindingTables& tables,
                                     D3D12DescriptorHeap* viewHeap, D3D12DescriptorHeap* samplerHeap)
{
    ID3D12Device* device = GetD3D12Device();
    ID3D12GraphicsCommandList* list = GetList();
    const RootTableSetter setTable = kRootTableSetters[pipeline];
    auto copyViews = [&](const D3D12ShaderResourceSlot* slots, int count, D3D12_RESOURCE_STATES state)
    {
        for (int i = 0; i < count; ++i)
        {
            device->CopyDescriptorsSimple(1, viewHeap->GetCPUHandle(viewHeap->GetUsed()), slots[i].handle,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            viewHeap->Advance(1);
            // Slots without a resource still get their descriptor copied, but there is nothing to
            // transition.
            if (slots[i].resource != nullptr)
                Transition(slots[i].resource, state);
        }
    };
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
    {
        if (info.viewTables[stage] == kD3D12NoRootParameter)
            continue;
        (list->*setTable)(info.viewTables[stage], viewHeap->GetGPUHandle(viewHeap->GetUsed()));
        // A layout never reads past the tables, whatever counts it was given.
        copyViews(tables.stages[stage].shaderResources,
                  std::min<int>(layout.shaderResources[stage], kD3D12MaxShaderResources),
                  D3D12_RESOURCE_STATE_GENERIC_READ);
        CopyConstantBuffers(tables.stages[stage],
                            std::min<int>(layout.constantBuffers[stage], kD3D12MaxConstantBuffers), viewHeap);
    }
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
    {
        if (info.samplerTables[stage] == kD3D12NoRootParameter)
            continue;
        // The table start is taken before the loop, because each copy moves GetUsed forward and
        // the handle would otherwise point past the samplers.
        const D3D12_GPU_DESCRIPTOR_HANDLE table = samplerHeap->GetGPUHandle(samplerHeap->GetUsed());
        const int samplers = std::min<int>(layout.samplers[stage], kD3D12MaxSamplers);
        for (int i = 0; i < samplers; ++i)
        {
            device->CopyDescriptorsSimple(1, samplerHeap->GetCPUHandle(samplerHeap->GetUsed()),
                                          tables.stages[stage].samplers[i],
                                          D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
            samplerHeap->Advance(1);
        }
        (list->*setTable)(info.samplerTables[stage], table);
    }
    if (info.randomWriteTable != kD3D12NoRootParameter)
    {
        const D3D12_GPU_DESCRIPTOR_HANDLE table = viewHeap->GetGPUHandle(viewHeap->GetUsed());
        copyViews(tables.randomWrites, std::min<int>(layout.RandomWriteCount(), kD3D12MaxRandomWrites),
                  D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        (list->*setTable)(info.randomWriteTable, table);
    }
}

// Brings the list to the wanted state and returns whether a draw can follow. With null tables only
// the common state is applied and the result is true, which is how Clear uses it. The order
// matters: the root signature goes into the pipeline key, and the layout decides how much heap
// space is needed.
bool D3D12CommandContext::ApplyGraphicsState(const D3D12DrawState& wanted, const D3D12BindingTables* tables)
{
    ApplyCommonState(wanted);
    bool ready = true;
    if (tables != nullptr && GetMainList() != nullptr)
    {
        bool rootSignatureSet = false;
        // A null record also enters here, so a failed root signature is asked for again at the
        // next draw even when the layout is the same.
        if (wanted.layout != m_Draw.layout || m_Draw.rootSignature == nullptr)
        {
            m_Draw.layout = wanted.layout;
            m_Draw.rootSignature =
                m_RootSignatures != nullptr ? m_RootSignatures->GetOrCreate(wanted.layout) : nullptr;
            if (m_Draw.rootSignature != nullptr && m_Draw.rootSignature->rootSignature != nullptr)
            {
                GetList()->SetGraphicsRootSignature(m_Draw.rootSignature->rootSignature);
                rootSignatureSet = true;
            }
        }
        const RootSignatureInfo* info = m_Draw.rootSignature;
        // The wanted key supplies the shader and fixed-function part; its target formats, sample
        // count and root signature are then replaced by those really in use, so callers need not
        // keep them current.
        m_Draw.key = wanted.key;
        FillKeyTargets(m_Draw.key, wanted.targets, (wanted.flags & kD3D12DrawFlagSRGBWrite) != 0);
        m_Draw.key.rootSignature = info != nullptr ? info->rootSignature : nullptr;
        if (info == nullptr || info->rootSignature == nullptr)
            ready = false; // a program whose root signature failed draws nothing
        else
        {
            ID3D12PipelineState* state = GetGraphicsPipelineState(m_Draw.key);
            // A new root signature forces the pipeline state to be set again, even if the lookup
            // returns the same pointer.
            if (rootSignatureSet || state != m_Draw.pipelineState)
            {
                // A null state becomes the recorded one but is never set on the list.
                if (state != nullptr)
                    GetList()->SetPipelineState(state);
                m_Draw.pipelineState = state;
            }
            D3D12DescriptorHeap* viewHeap = nullptr;
            D3D12DescriptorHeap* samplerHeap = nullptr;
            if (state == nullptr || !SelectHeaps(m_Draw.layout, viewHeap, samplerHeap))
                ready = false;
            else
                BindTables(kGraphicsPipeline, *info, m_Draw.layout, *tables, viewHeap, samplerHeap);
        }
    }
    // Recorded last, after ApplyCommonState has compared the old bit with the wanted one. Updating
    // it earlier would hide an sRGB change and leave the old views bound.
    m_Draw.flags =
        (m_Draw.flags & ~std::uint32_t(kD3D12DrawFlagSRGBWrite)) | (wanted.flags & kD3D12DrawFlagSRGBWrite);
    return ready;
}

// Clears only inside the viewport, not the whole target. The targets are applied first so that the
// RTV and DSV slots used below describe them.
void D3D12CommandContext::Clear(const D3D12DrawState& wanted, std::uint32_t clearFlags, const float color[4],
                                float depth, std::uint32_t stencil)
{
    ApplyGraphicsState(wanted, nullptr);
    const D3D12_RECT rect = ToRect(m_Draw.viewport);
    if ((rect.left == 0 && rect.top == 0 && rect.right == 0) || GetMainList() == nullptr)
        return;
    if ((clearFlags & (kD3D12ClearDepth | kD3D12ClearStencil)) != 0 && m_Draw.targets.HasDepth())
    {
        Transition(m_Draw.targets.depth->resource, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        const UINT flags = ((clearFlags & kD3D12ClearDepth) != 0 ? D3D12_CLEAR_FLAG_DEPTH : 0) |
                           ((clearFlags & kD3D12ClearStencil) != 0 ? D3D12_CLEAR_FLAG_STENCIL : 0);
        // The stencil value is cut to its low 8 bits: 0x1FF clears to 0xFF.
        GetList()->ClearDepthStencilView(m_DSVHeap.GetCPUHandle(0), flags, depth,
                                         static_cast<std::uint8_t>(stencil), 1, &rect);
    }
    if ((clearFlags & kD3D12ClearColor) != 0)
    {
        const int count = m_Draw.targets.ActiveColorCount();
        for (int i = 0; i < count; ++i)
        {
            Transition(m_Draw.targets.color[i]->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
            GetList()->ClearRenderTargetView(m_RTVHeap.GetCPUHandle(static_cast<std::uint32_t>(i)), color, 1,
                                             &rect);
        }
    }
}

// The compute counterpart of ApplyGraphicsState, with two separate results: the return value tells
// whether the root signature or pipeline state changed, while ready tells whether a dispatch can
// run. A repeated dispatch with the same program returns false with ready set to true.
bool D3D12CommandContext::ApplyComputeState(const D3D12ShaderProgram& program,
                                            const ShaderResourceLayout& layout,
                                            const D3D12BindingTables* tables, bool* ready)
{
    bool changed = false;
    bool canRun = false;
    if (GetMainList() != nullptr)
    {
        bool rootSignatureSet = false;
        if (layout != m_Compute.layout || m_Compute.rootSignature == nullptr)
        {
            m_Compute.layout = layout;
            m_Compute.rootSignature =
                m_RootSignatures != nullptr ? m_RootSignatures->GetOrCreate(layout) : nullptr;
            if (m_Compute.rootSignature != nullptr && m_Compute.rootSignature->rootSignature != nullptr)
            {
                GetList()->SetComputeRootSignature(m_Compute.rootSignature->rootSignature);
                rootSignatureSet = true;
                changed = true;
            }
        }
        const RootSignatureInfo* info = m_Compute.rootSignature;
        if (info != nullptr && info->rootSignature != nullptr)
        {
            D3D12_COMPUTE_PIPELINE_STATE_DESC desc;
            desc.pRootSignature = info->rootSignature;
            desc.CS = program.bytecode;
            ID3D12PipelineState* state = GetComputePipelineState(desc);
            // As for draws, a null state is recorded but not set; ready then stays false because
            // the heaps are not selected.
            if (rootSignatureSet || state != m_Compute.pipelineState)
            {
                if (state != nullptr)
                    GetList()->SetPipelineState(state);
                m_Compute.pipelineState = state;
                changed = true;
            }
            m_Compute.bytecode = program.bytecode;
            D3D12DescriptorHeap* viewHeap = nullptr;
            D3D12DescriptorHeap* samplerHeap = nullptr;
            if (state != nullptr && SelectHeaps(layout, viewHeap, samplerHeap))
            {
                m_Compute.viewHeap = viewHeap;
                m_Compute.samplerHeap = samplerHeap;
                // Null tables leave the root tables untouched, yet the dispatch still counts as
                // ready.
                if (tables != nullptr)
                    BindTables(kComputePipeline, *info, layout, *tables, viewHeap, samplerHeap);
                canRun = true;
            }
        }
    }
    if (ready != nullptr)
        *ready = canRun;
    return changed;
}
