/*
 * Records rendering work for Direct3D 12 and hands it to the GPU frame by frame. Setters store
 * into the binding object, the transform state and the constant-buffer shadows; PrepareDraw turns
 * that stored state into commands on the current context just before a draw. SubmitCommandList
 * sends a list to the queue and signals the submission fence, whose values decide when contexts,
 * plain lists and upload buffers leave their pools for reuse. A second fence counts frames and
 * decides when deferred objects such as deleted programs are released. PresentFrame ends a frame:
 * it submits, presents, then lets FinishFrame wait and recycle. The native device has to exist
 * before the device object, which is why CreateGfxDeviceD3D12 initialises it first.
 */
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Caps.h"
#include "Runtime/GfxDevice/D3D/D3D12DynamicVBO.h"
#include "Runtime/GfxDevice/D3D/D3D12GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3DTransforms.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <atomic>

using namespace d3d;

namespace
{
// Set as the constructor's last step and cleared in the destructor. The free functions at the end
// read it, and answer null or 0 while no device is alive.
std::atomic<GfxDeviceD3D12*> gLiveDevice{nullptr};

// The values pass through unchanged, y included; no flip between bottom-left and top-left origins
// happens here.
D3D12Rect ToD3D12Rect(const RectInt& rect)
{
    D3D12Rect result;
    result.x = rect.x;
    result.y = rect.y;
    result.width = rect.width;
    result.height = rect.height;
    return result;
}

RectInt ToRectInt(const D3D12Rect& rect)
{
    return RectInt(rect.x, rect.y, rect.width, rect.height);
}

// Upload buffers stay mapped from their creation in AcquireUploadBuffer until this point, so this
// is the one place that unmaps them.
void DestroyUploadBuffer(D3D12UploadBuffer* buffer)
{
    if (buffer->resource != nullptr)
        buffer->resource->Unmap(0, nullptr);
    SafeRelease(&buffer->resource);
    delete buffer;
}

// Pending items are destroyed whatever fence value they wait for, so the GPU must be done with
// them before this runs. The callback may push into another pool, as the destructor's does, but
// not into the one being walked.
template <class T, class Destroy> void EmptyPool(D3D12FencedPool<T>& pool, Destroy destroy)
{
    for (T* item : pool.free)
        destroy(item);
    for (auto& entry : pool.pending)
        destroy(entry.second);
    pool.free.clear();
    pool.pending.clear();
}
} // namespace

// A shadow the device made, with its 16-byte aligned copy.
struct GfxDeviceD3D12::OwnedShadow
{
    // shadow.data points at storage, and the device's map holds the address of this member. The
    // record therefore has to stay at one address for as long as the map refers to it.
    D3D12ConstantBufferShadow shadow;
    std::uint8_t* storage = nullptr;
    // The bytes come from std::aligned_alloc, which pairs with std::free and not with delete.
    // Null, left by a failed allocation, is allowed.
    ~OwnedShadow() { std::free(storage); }
};

// Builds the helpers in order of need: pipeline and sampler caches, null descriptors, binding,
// fences, then the contexts that record commands.
GfxDeviceD3D12::GfxDeviceD3D12(const GfxDisplaySettings& display) : GfxDevice(kGfxRendererD3D12)
{
    m_DisplaySettings = display;
    m_IsThreadable = true;
    m_SwapChain.SetDevice(this);
    // The engine's back-buffer records: binding them binds the swap chain's surfaces.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->backBuffer = 1;
    InitGraphicsPipelineCache();
    SamplerCache::Init();
    // A heap without the shader-visible flag cannot be set on a command list; its descriptors
    // serve as sources to copy from.
    m_ViewDescriptors = std::make_unique<D3D12DescriptorAllocator>(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                                                   D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    // Has to come before the binding reset below, which fills the slots from these descriptors.
    CreateD3D12NullDescriptors(*m_ViewDescriptors);
    m_Binding.SetResources(this);
    m_Binding.Reset(false); // the slots take the null views
    // Counts submissions. SubmitCommandList signals it, and the pools are checked against its
    // completed value.
    m_SubmissionFence = std::make_unique<D3D12Fence>(3);
    // Counts frames. FinishFrame signals it; its value plus one stands for the frame now being
    // recorded, which is how buffers in use and deferred releases are marked.
    m_FrameFence = std::make_unique<D3D12Fence>(3);
    // Fence value 0 means no GPU work to wait for, so TakeCommandContext can hand these out at
    // once. It takes the first of them just below.
    for (int i = 0; i < 3; ++i)
        m_Contexts.Push(0, new D3D12CommandContext(this, &m_RootSignatures));
    m_CurrentContext = TakeCommandContext();
    InvalidateState();
    ResetFrameStats();
    m_GpuCount = GetD3D11ForcedGpuCount(display.switches);
    // Published last, so that code reaching the device through the global finds it fully built.
    gLiveDevice.store(this);
}

// Tears down in dependency order: users of a pool before the pool, objects made from the native
// device before the fences, and the native device at the very end.
GfxDeviceD3D12::~GfxDeviceD3D12()
{
    // Sent first, while everything a plug-in might still refer to is alive.
    SendGfxPluginDeviceEvent(nullptr, kGfxRendererD3D12, kZelvaGfxDeviceEventShutdown);
    m_SwapChain.Shutdown();
    // Its upload buffers go back to the pool before the pool is emptied.
    ReleaseDynamicVBO();
    // Textures, compute buffers and the blits' objects the engine left go with the device.
    const std::set<TextureID> textures = m_Textures;
    // Runs over a copy of the set, so the loop stays valid whatever a release does to m_Textures.
    for (TextureID texture : textures)
        if (TextureD3D12* record = FindTextureD3D12(texture))
            ReleaseTextureRecord(texture, record->renderSurface == nullptr);
    // Takes the first entry until the map is empty. This relies on DestroyComputeBuffer removing
    // the entry; one left in place would keep the loop running for ever.
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(m_ComputeBuffers.begin()->first);
    m_QuadVertices.reset();
    m_QuadIndices.reset();
    m_Blit.reset();
    m_Skinning.reset();
    SafeRelease(&m_DrawSignature);
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // The exchange clears the global only if it still names this device, so a device published
    // later keeps its place. A failed exchange overwrites its first argument, hence the local copy
    // of this.
    GfxDeviceD3D12* self = this;
    gLiveDevice.compare_exchange_strong(self, nullptr);
    // The context in use belongs to no pool. Pushing it lets EmptyPool delete it along with the
    // others.
    if (m_CurrentContext != nullptr)
        m_Contexts.Push(m_SubmissionFence->GetValue(), m_CurrentContext);
    m_CurrentContext = nullptr;
    // Upload buffers a list still holds are destroyed with the pool's (not leaked).
    auto keepUploads = [this](D3D12CommandList* list)
    {
        // The buffers move to the upload pool's free list before their list is deleted, so the two
        // list pools must be emptied before m_UploadBuffers.
        for (D3D12UploadBuffer* buffer : list->GetUploadBuffers())
            m_UploadBuffers.free.push_back(buffer);
        list->GetUploadBuffers().clear();
        delete list;
    };
    EmptyPool(m_Contexts, keepUploads);
    EmptyPool(m_PlainLists, keepUploads);
    EmptyPool(m_UploadBuffers, DestroyUploadBuffer);
    m_VertexDeclarations.Clear();
    ReleaseAllGraphicsPipelines();
    ReleaseAllComputePipelines();
    m_RootSignatures.Destroy();
    SamplerCache::Shutdown();
    // The null descriptors go back to the allocator they came from, so this has to precede its
    // reset.
    ReleaseD3D12NullDescriptors(*m_ViewDescriptors);
    m_ViewDescriptors.reset();
    // Queued objects go while the fences and the native device still exist.
    ReleaseAllDeferred();
    m_SubmissionFence.reset();
    m_FrameFence.reset();
    CleanupD3D12();
}

void GfxDeviceD3D12::InvalidateState()
{
    // The base call comes first because the two culling getters read further down return what it
    // leaves behind.
    GfxDevice::InvalidateState();
    ResetD3DTransforms(m_Transform, m_DeviceProjection);
    m_Binding.Reset(true);
    // The binding state follows the base's culling settings (both back to their defaults).
    m_Binding.SetForceCullMode(GetForcedCullMode());
    m_Binding.SetUserBackfaceMode(GetUserBackfaceMode());
}

// Leaves the calling thread with a context that holds no earlier commands. A missing context is
// taken from the pool, an unused one is kept, and one with recorded work is submitted and
// replaced.
void GfxDeviceD3D12::AcquireThreadOwnership()
{
    D3D12CommandContext* context = m_CurrentContext;
    if (context == nullptr)
    {
        m_CurrentContext = TakeCommandContext();
        return;
    }
    // A list can be idle and still carry resource states noted on the context, so both have to be
    // clear before the submission can be skipped.
    if (context->GetState() == D3D12CommandList::kIdle && !context->HasLocalStates())
        return;
    SubmitCommandList(context, kSubmitRecycle); // takes a fresh context
}

void GfxDeviceD3D12::SetInvertProjectionMatrix(bool enable)
{
    // An unchanged flag returns early, which spares the projection from being derived again.
    if (enable == GetInvertProjectionMatrix())
        return;
    // The base holds the new flag before the projection is updated, because the helper receives
    // this device and can ask it for the current value.
    GfxDevice::SetInvertProjectionMatrix(enable);
    OnD3DInvertProjectionChanged(*this, m_Transform, m_DeviceProjection);
    m_Binding.SetInvertProjection(enable);
}

void GfxDeviceD3D12::SetUserBackfaceMode(bool enable)
{
    // The setting is kept twice: the base answers GetUserBackfaceMode, and the binding works from
    // its own copy. InvalidateState copies base to binding, so a setter that changed only the
    // binding would lose its value there. The cull mode below follows the same pattern.
    GfxDevice::SetUserBackfaceMode(enable);
    m_Binding.SetUserBackfaceMode(enable);
}

void GfxDeviceD3D12::SetForceCullMode(int cullMode)
{
    GfxDevice::SetForceCullMode(cullMode);
    m_Binding.SetForceCullMode(cullMode);
}

void GfxDeviceD3D12::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_Binding.SetDepthBias(bias, slopeBias);
}

void GfxDeviceD3D12::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Only stores the matrix. The combined world-view matrix is brought up to date in
    // BeforeDrawCall, so several changes between draws cost one update.
    m_Transform.SetWorldMatrix(matrix);
}

void GfxDeviceD3D12::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The view lives in the built-in values and not in the transform state alone; GetViewMatrix
    // reads it back from there.
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceD3D12::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    SetD3DProjectionMatrix(*this, m_Transform, m_DeviceProjection, matrix);
}

const Matrix4x4f& GfxDeviceD3D12::GetWorldViewMatrix() const
{
    return GetD3DWorldViewMatrix(*this, m_Transform);
}

const Matrix4x4f& GfxDeviceD3D12::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

void GfxDeviceD3D12::SetViewport(const RectInt& rect)
{
    m_Binding.SetViewport(ToD3D12Rect(rect));
}

RectInt GfxDeviceD3D12::GetViewport() const
{
    // Returns the rectangle as it was requested, so a caller can save it and set it again without
    // change. GetScissorRect does the same.
    return ToRectInt(m_Binding.GetRequestedViewport());
}

void GfxDeviceD3D12::SetScissorRect(const RectInt& rect)
{
    m_Binding.SetScissorRect(ToD3D12Rect(rect));
}

RectInt GfxDeviceD3D12::GetScissorRect() const
{
    return ToRectInt(m_Binding.GetRequestedScissor());
}

void GfxDeviceD3D12::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    // The null test sits in the loop condition, so a null list, like a count of zero or less,
    // binds nothing.
    for (int i = 0; i < count && textures != nullptr; ++i)
        m_Binding.SetTexture(stage, textures[i].nameIndex, textures[i].samplerUnit, textures[i].textureID);
}

bool GfxDeviceD3D12::IsShaderActive(ShaderType stage) const
{
    // The range is tested before the binding is asked, so 0 and kShaderTypeCount both give false
    // without a lookup.
    return stage > 0 && stage < kShaderTypeCount && m_Binding.GetProgram(stage) != nullptr;
}

void GfxDeviceD3D12::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_Binding.SetRandomWriteBuffer(index, buffer);
}

void GfxDeviceD3D12::RegisterNativeTexture(TextureID, intptr_t, TextureDimension)
{
    printf_console("d3d12: RegisterNativeTexture is not implemented.\n");
}

void GfxDeviceD3D12::UpdateNativeTexture(TextureID, ID3D12Resource*)
{
    printf_console("d3d12: UpdateNativeTexture is not implemented.\n");
}

void* GfxDeviceD3D12::GetNativeGfxDevice()
{
    return GetD3D12Device();
}

// Finds or adds the state for a description. Equal descriptions get the same pointer, and the map
// owns the object, so callers must not delete it. The address has to survive later inserts, which
// holds for node-based maps such as std::map and std::unordered_map.
template <class Map, class Desc> typename Map::mapped_type* InternState(Map& map, const Desc& desc)
{
    auto found = map.find(desc);
    if (found == map.end())
        found = map.emplace(desc, typename Map::mapped_type{desc}).first;
    return &found->second;
}

DeviceBlendState* GfxDeviceD3D12::CreateBlendState(const GfxBlendState& state)
{
    return InternState(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceD3D12::CreateDepthState(const GfxDepthState& state)
{
    return InternState(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceD3D12::CreateStencilState(const GfxStencilState& state)
{
    return InternState(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceD3D12::CreateRasterState(const GfxRasterState& state)
{
    return InternState(m_RasterStates, state);
}

// Returns the CPU copy of a constant buffer, made on first request. The size is part of the
// identity: one name used with two sizes gets two separate shadows. Null means the size cannot be
// keyed or memory ran out.
D3D12ConstantBufferShadow* GfxDeviceD3D12::SetConstantBufferInfo(int nameId, int size)
{
    // The key holds the size in its upper 16 bits: larger buffers cannot be keyed.
    if (size <= 0 || size > 0xFFFF)
        return nullptr;
    // Size 80 (0x50) with name 5 gives 0x00500005. The mask keeps a name above 16 bits, or a
    // negative one, from spilling into the size half.
    const std::uint32_t key =
        (static_cast<std::uint32_t>(size) << 16) | (static_cast<std::uint32_t>(nameId) & 0xFFFFu);
    // The reference points into the map, and operator[] adds a null entry on first use. That entry
    // is either filled below or erased when the allocation fails, so no empty one stays behind.
    D3D12ConstantBufferShadow*& slot = m_ConstantBufferShadows[key];
    if (slot != nullptr)
        return slot;
    auto owned = std::make_unique<OwnedShadow>();
    // Rounds up to a multiple of 16, as std::aligned_alloc expects for this alignment: 20 becomes
    // 35 and then 32, while 16 stays 16.
    const std::size_t bytes = (static_cast<std::size_t>(size) + 15) & ~std::size_t(15);
    owned->storage = static_cast<std::uint8_t*>(std::aligned_alloc(16, bytes));
    if (owned->storage == nullptr)
    {
        m_ConstantBufferShadows.erase(key);
        return nullptr;
    }
    std::memset(owned->storage, 0, bytes);
    // Records the requested size and not the rounded one, so WriteConstantBufferShadow refuses
    // writes into the padding.
    owned->shadow.size = static_cast<std::uint32_t>(size);
    owned->shadow.data = owned->storage;
    // Starts dirty and without a GPU address, so the zeroed contents count as not yet uploaded.
    owned->shadow.dirty = true;
    owned->shadow.gpuAddress = 0;
    slot = &owned->shadow;
    // The vector holds pointers, so its growth moves those and not the shadows; the address stored
    // in the map stays valid.
    m_OwnedShadows.push_back(std::move(owned));
    return slot;
}

// Copies bytes into a shadow. A write that does not fit is dropped whole, never clipped: with 80
// bytes, 64 at offset 16 end at 80 and are taken, 64 at offset 32 would end at 96 and are ignored.
// The sum is made in 64 bits so that it cannot overflow.
void GfxDeviceD3D12::WriteConstantBufferShadow(D3D12ConstantBufferShadow* shadow, int offset,
                                               const void* data, int size)
{
    if (shadow == nullptr || data == nullptr || offset < 0 || size <= 0 ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > shadow->size)
        return;
    // Every shadow reached through the map was made by SetConstantBufferInfo: its copy is ours.
    std::memcpy(const_cast<std::uint8_t*>(shadow->data) + offset, data, static_cast<std::size_t>(size));
    // Set even when the new bytes equal the old ones; no comparison is made.
    shadow->dirty = true;
}

GpuProgram* GfxDeviceD3D12::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    // The current target is kept except for its renderer, which is forced to Direct3D 12 so that
    // the source is chosen for this device.
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = kGfxRendererD3D12;
    return CreateGpuProgramFromSource(source, output, target,
                                      [](GpuProgramSourceKind kind, int programType, const std::string& text,
                                         CreateGpuProgramOutput&) -> GpuProgram*
                                      {
                                          // Direct3D 11 program texts are accepted next to
                                          // Direct3D 12 ones. Any other kind, or a type outside
                                          // the vertex to domain range, yields no program.
                                          if ((kind != kGpuSourceD3D12 && kind != kGpuSourceD3D11) ||
                                              programType < kShaderVertex || programType > kShaderDomain)
                                              return nullptr;
                                          return CreateGpuProgramD3D12(programType, text);
                                      });
}

// Replaces the programs of all stages in one call. The array starts out null, so a stage without a
// program in this call loses the one it had.
void GfxDeviceD3D12::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const params[kShaderTypeCount],
                                          uint8_t* const paramsBuffer[kShaderTypeCount])
{
    D3D12ShaderProgram* stages[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        // The cast gives null both for an empty stage and for a program of another renderer, so
        // either leaves the stage unbound.
        GpuProgramD3D12* program = dynamic_cast<GpuProgramD3D12*>(programs[stage]);
        stages[stage] = program;
        // Parameter values are applied stage by stage before the set is bound, and only where both
        // a program and its parameters exist.
        if (program != nullptr && params[stage] != nullptr)
            program->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
    }
    m_Binding.SetShaders(stages, params, nullptr);
}

namespace
{
// A program whose deletion waits for the frame fence.
class DeferredProgram : public D3D12DeferredObject
{
public:
    // Takes over the program; it is deleted with this object, when the release queue lets go of
    // it.
    explicit DeferredProgram(GpuProgram* program) : m_Program(program) {}
    ~DeferredProgram() override { delete m_Program; }

private:
    GpuProgram* m_Program;
};
} // namespace

// Removes everything that refers to the program, its pipelines and its binding, but puts off the
// deletion, since commands already recorded may still use it.
void GfxDeviceD3D12::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (GpuProgramD3D12* d3d12 = dynamic_cast<GpuProgramD3D12*>(program))
    {
        // The value plus one is the frame being recorded. With the fence at 10 that is frame 11,
        // which FinishFrame releases once it has signalled 13 and waited for 11.
        ReleaseGraphicsPipelinesUsingShader(&d3d12->bytecode, m_FrameFence->GetValue() + 1);
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
            if (m_Binding.GetProgram(static_cast<ShaderType>(stage)) == d3d12)
            {
                // One match is enough to unbind every stage, not just the matching one; the loop
                // can then stop, as nothing is left to find.
                D3D12ShaderProgram* none[kShaderTypeCount] = {};
                const GpuProgramParameters* noParams[kShaderTypeCount] = {};
                m_Binding.SetShaders(none, noParams, nullptr);
                break;
            }
    }
    // Reached for programs of any class, so one that fails the cast above is also deleted late and
    // not at once.
    QueueDeferredRelease(kDeferredReleaseObject, new DeferredProgram(program), m_FrameFence->GetValue() + 1);
}

// Brings the command list in line with the recorded state. False means that no draw may follow:
// there is no context, or the graphics state could not be applied.
bool GfxDeviceD3D12::PrepareDraw(GfxPrimitiveType topology, VertexDeclaration* declaration)
{
    if (m_CurrentContext == nullptr)
        return false;
    GraphicsPipelineKey& key = m_Binding.GetDrawState().key;
    // A null declaration, as DrawNullGeometry passes, puts null into the key and stands for a draw
    // without vertex input.
    key.vertexDeclaration = dynamic_cast<const D3D12VertexDeclaration*>(declaration);
    m_Binding.SetInvertProjection(GetInvertProjectionMatrix());
    key.primitiveType = static_cast<std::uint32_t>(topology);
    // The order matters: this writes the matrices into the shadows, the next call resolves the
    // shadows for the slots, and the context then applies the result. A shadow written after that
    // would miss this draw.
    BeforeDrawCall();
    ResolveConstantBufferSlots(m_Binding, m_ConstantBufferShadows);
    if (!m_CurrentContext->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()))
        return false;
    // With a hull or domain program the input assembler has to receive patches, so the same engine
    // primitive maps to another topology.
    const bool patch =
        m_Binding.GetProgram(kShaderHull) != nullptr || m_Binding.GetProgram(kShaderDomain) != nullptr;
    m_CurrentContext->GetList()->IASetPrimitiveTopology(PrimitiveTopologyFor(topology, patch));
    return true;
}

// Draws one range from views the caller has filled in, and returns the number of primitives, or 0
// if the state could not be prepared. Null index data selects a plain vertex draw.
int GfxDeviceD3D12::DrawDynamicGeometry(const D3D12_VERTEX_BUFFER_VIEW& vertices,
                                        const D3D12_INDEX_BUFFER_VIEW* indices, const DrawBuffersRange& range,
                                        VertexDeclaration* declaration)
{
    if (!PrepareDraw(range.topology, declaration))
        return 0;
    ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
    list->IASetVertexBuffers(0, 1, &vertices);
    if (indices != nullptr)
    {
        list->IASetIndexBuffer(indices);
        // Indices are two bytes wide, so the byte offset is halved: byte 12 is index 6.
        list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2,
                                   static_cast<std::int32_t>(range.baseVertex), 0);
    }
    else
    {
        list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
    }
    // Primitives follow from the indices when there are some, otherwise from the vertices.
    const int primitives = BatchPrimitiveCount(
        range.topology, static_cast<int>(indices != nullptr ? range.indexCount : range.vertexCount));
    AddDrawCallStats(primitives, static_cast<int>(range.vertexCount), 1);
    return primitives;
}

void GfxDeviceD3D12::BeforeDrawCall()
{
    // The combined matrix must be current before WriteD3DBuiltinMatrices, which is given the
    // transform state.
    m_Transform.UpdateWorldViewMatrix(m_BuiltinParamValues);
    // A stage without a program keeps null parameters even if the binding still holds some for it.
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        if (m_Binding.GetProgram(static_cast<ShaderType>(stage)) != nullptr)
            params[stage] = m_Binding.GetParameters(static_cast<ShaderType>(stage));
    WriteD3DBuiltinMatrices(*this, m_Transform, params,
                            [this](std::uint32_t key, int offset, const Matrix4x4f& matrix)
                            {
                                // Only looks the shadow up and never makes one, so a matrix for an
                                // unknown buffer is skipped. The 64 bytes are the sixteen floats
                                // of a matrix.
                                auto found = m_ConstantBufferShadows.find(key);
                                if (found != m_ConstantBufferShadows.end())
                                    WriteConstantBufferShadow(found->second, offset, matrix.GetPtr(), 64);
                            });
}

void GfxDeviceD3D12::ApplyShaderPropertyList(const ShaderPropertyList& list)
{
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        if (m_Binding.GetProgram(static_cast<ShaderType>(stage)) != nullptr)
            params[stage] = m_Binding.GetParameters(static_cast<ShaderType>(stage));
    // Unlike the matrix path, this makes a missing shadow on demand. If the size cannot be keyed
    // the result is null, which WriteConstantBufferShadow ignores.
    ApplyD3DShaderPropertyList(list, params, *this,
                               [this](int, const GpuProgramParameters::ConstantBuffer& buffer, int offset,
                                      const void* data, int size) {
                                   WriteConstantBufferShadow(
                                       SetConstantBufferInfo(buffer.nameId, buffer.size), offset, data, size);
                               });
}

void GfxDeviceD3D12::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // The counts are tested first, so an empty draw leaves the draw state and the command list
    // untouched. It also means the unsigned casts below keep their values.
    if (vertexCount <= 0 || instanceCount <= 0 || !PrepareDraw(topology, nullptr))
        return;
    m_CurrentContext->GetList()->DrawInstanced(static_cast<UINT>(vertexCount),
                                               static_cast<UINT>(instanceCount), 0, 0);
}

void GfxDeviceD3D12::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GfxDevice::Clear(clearFlags, color, depth, stencil);
    if (m_CurrentContext == nullptr)
        return;
    // A clear does not go through PrepareDraw, so the constant-buffer slots are resolved here
    // before the context is given the draw state.
    ResolveConstantBufferSlots(m_Binding, m_ConstantBufferShadows);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_CurrentContext->Clear(m_Binding.GetDrawState(), clearFlags, rgba, depth,
                            static_cast<std::uint32_t>(stencil));
}

IndexBuffer* GfxDeviceD3D12::CreateIndexBuffer()
{
    IndexBufferD3D12* buffer = new IndexBufferD3D12(*this);
    // Registration links the buffer into the device's bookkeeping; DeleteIndexBuffer has to undo
    // it before the object goes.
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D12::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // The description takes a negative size as 0, while Update receives the caller's number
    // unchanged.
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<IndexBufferD3D12*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D12::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    // The limit leaves room for doubling to bytes: 0x3FFFFFFF * 2 is 0x7FFFFFFE, which still fits
    // an int, and one more index would not.
    if (buffer == nullptr || firstIndex > 0x3FFFFFFF || count > 0x3FFFFFFF)
        return nullptr;
    return static_cast<IndexBufferD3D12*>(buffer)->Map(static_cast<int>(firstIndex * 2),
                                                       static_cast<int>(count * 2));
}

void GfxDeviceD3D12::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<IndexBufferD3D12*>(buffer)->Unmap();
}

void GfxDeviceD3D12::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the object is still alive, so the device never lists a deleted buffer.
    UnregisterBuffer(buffer);
    delete static_cast<IndexBufferD3D12*>(buffer);
}

VertexBuffer* GfxDeviceD3D12::CreateVertexBuffer()
{
    VertexBufferD3D12* buffer = new VertexBufferD3D12(*this);
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D12::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                        int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<VertexBufferD3D12*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D12::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    // Offsets and sizes are already in bytes here, so the limit is the largest int and not half of
    // it as for indices.
    if (buffer == nullptr || offset > 0x7FFFFFFF || size > 0x7FFFFFFF)
        return nullptr;
    return static_cast<VertexBufferD3D12*>(buffer)->Map(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceD3D12::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<VertexBufferD3D12*>(buffer)->Unmap();
}

void GfxDeviceD3D12::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferD3D12*>(buffer);
}

// Draws several ranges from one set of buffers. State is prepared once, with the first range's
// topology in the pipeline key; later ranges change only the list's topology, so they must all
// suit that pipeline.
void GfxDeviceD3D12::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount,
                                 VertexDeclaration* declaration, const ChannelAssigns&)
{
    if (ranges == nullptr || rangeCount <= 0 || !PrepareDraw(ranges[0].topology, declaration))
        return;
    ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
    const std::uint64_t frame = m_FrameFence->GetValue() + 1;
    for (int i = 0; i < streamCount && streams != nullptr; ++i)
    {
        VertexBufferD3D12* buffer = static_cast<VertexBufferD3D12*>(streams[i].buffer);
        // A stream without a resource is skipped, but slots are numbered by i, so the streams
        // after it keep their places.
        if (buffer == nullptr || buffer->GetResource() == nullptr)
            continue;
        // Marks the buffer as used by the frame being recorded, whose fence value is not signalled
        // until FinishFrame.
        buffer->MarkUsed(frame);
        D3D12_VERTEX_BUFFER_VIEW view;
        view.BufferLocation = buffer->GetResource()->GetGPUVirtualAddress();
        view.SizeInBytes = static_cast<UINT>(buffer->GetNativeSize());
        view.StrideInBytes = streams[i].stride;
        list->IASetVertexBuffers(static_cast<UINT>(i), 1, &view);
    }
    IndexBufferD3D12* indexBuffer = static_cast<IndexBufferD3D12*>(indices);
    // An index buffer that has no resource yet counts as none, and the ranges are then drawn by
    // their vertex counts.
    const bool indexed = indexBuffer != nullptr && indexBuffer->GetResource() != nullptr;
    if (indexed)
    {
        indexBuffer->MarkUsed(frame);
        D3D12_INDEX_BUFFER_VIEW view;
        view.BufferLocation = indexBuffer->GetResource()->GetGPUVirtualAddress();
        view.SizeInBytes = static_cast<UINT>(indexBuffer->GetNativeSize());
        // Indices are 16 bits wide throughout, which matches the halved byte offsets below and the
        // doubling in BeginWriteIndices.
        view.Format = DXGI_FORMAT_R16_UINT;
        list->IASetIndexBuffer(&view);
    }
    const bool patch =
        m_Binding.GetProgram(kShaderHull) != nullptr || m_Binding.GetProgram(kShaderDomain) != nullptr;
    int primitives = 0;
    int vertices = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        list->IASetPrimitiveTopology(PrimitiveTopologyFor(range.topology, patch));
        if (indexed)
            list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2,
                                       static_cast<std::int32_t>(range.baseVertex), 0);
        else
            list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
        primitives += BatchPrimitiveCount(range.topology,
                                          static_cast<int>(indexed ? range.indexCount : range.vertexCount));
        vertices += static_cast<int>(range.vertexCount);
    }
    // One call of rangeCount draws.
    AddDrawCallStats(primitives, vertices, rangeCount);
}

DynamicVBO* GfxDeviceD3D12::CreateDynamicVBO()
{
    return new DynamicVBOD3D12(*this);
}

// Sends a list to the queue and returns the fence value that marks its completion. If nothing was
// sent, the latest value comes back, so a caller can still wait on the result.
std::uint64_t GfxDeviceD3D12::SubmitCommandList(D3D12CommandList* list, std::uint32_t flags)
{
    // A list already submitted is not signalled or pooled again (it would be handed out twice).
    if (list == nullptr || !list->Submit(GetD3D12CommandQueue(), GetGlobalResourceStates()))
        return m_SubmissionFence->GetValue();
    // Signalled after the submission, so reaching this value means the GPU has finished the list.
    const std::uint64_t value = m_SubmissionFence->Signal();
    // The upload buffers leave the list here and become reusable once the GPU passes the value.
    // Clearing the list's own record keeps a buffer from being pooled twice.
    for (D3D12UploadBuffer* buffer : list->GetUploadBuffers())
        m_UploadBuffers.Push(value, buffer);
    list->GetUploadBuffers().clear();
    // Without the recycle flag the list stays with the caller, as FlushCommandList needs.
    if ((flags & kSubmitRecycle) == 0)
        return value;
    if (list->IsPlainList())
        m_PlainLists.Push(value, list);
    else
        m_Contexts.Push(value, static_cast<D3D12CommandContext*>(list));
    // The current context now sits in the pool, so recording must not go on in it. The replacement
    // may be the same object if the GPU is already done, but then it has been reset.
    if (list == m_CurrentContext)
        m_CurrentContext = TakeCommandContext();
    return value;
}

// Submits and blocks until the GPU is done. Only then may the list be reset, since its command
// memory is in use until that point. The caller keeps the list; null just waits for the latest
// submission.
std::uint64_t GfxDeviceD3D12::FlushCommandList(D3D12CommandList* list)
{
    const std::uint64_t value = SubmitCommandList(list, 0);
    m_SubmissionFence->Wait(value);
    if (list != nullptr)
        list->Reset();
    return value;
}

D3D12CommandContext* GfxDeviceD3D12::TakeCommandContext()
{
    m_Contexts.MoveCompleted(m_SubmissionFence->GetCompletedValue());
    // A new context is made when all others are in flight, so the pool grows to the largest number
    // needed at once.
    if (m_Contexts.free.empty())
        return new D3D12CommandContext(this, &m_RootSignatures);
    D3D12CommandContext* context = m_Contexts.free.back();
    m_Contexts.free.pop_back();
    // Reset on the way out and not on the way in, because the GPU may still be reading the context
    // when it is pooled.
    context->Reset();
    return context;
}

// Hands out a mapped buffer of at least the given size: the first free one that is large enough,
// else a new one. Null means that the limit is reached or creation failed, so callers must handle
// it.
D3D12UploadBuffer* GfxDeviceD3D12::AcquireUploadBuffer(std::uint32_t size, bool force)
{
    m_UploadBuffers.MoveCompleted(m_SubmissionFence->GetCompletedValue());
    std::vector<D3D12UploadBuffer*>& free = m_UploadBuffers.free;
    for (std::size_t i = 0; i < free.size(); ++i)
        if (free[i]->capacity >= size)
        {
            D3D12UploadBuffer* buffer = free[i];
            // The last entry fills the gap, which avoids shifting the rest; the order of the free
            // list carries no meaning.
            free[i] = free.back();
            free.pop_back();
            buffer->used = 0;
            return buffer;
        }
    // The limit stops new buffers only, never the reuse of free ones, and force overrides it. The
    // total is tested before the addition, so the buffer that crosses the limit is still made.
    if (!force && m_UploadBytes >= kUploadBytesLimit)
        return nullptr;
    // Rounds up to whole granules: one byte more than a granule gives two, and size 0 gives 0,
    // which is refused below. The 64-bit arithmetic keeps sizes near 4 GB from wrapping.
    const std::uint64_t capacity = (std::uint64_t(size) + kUploadBufferGranularity - 1) /
                                   kUploadBufferGranularity * kUploadBufferGranularity;
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr || capacity == 0 || capacity > 0xFFFFFFFFull)
        return nullptr;
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    const D3D12_RESOURCE_DESC desc = BuildBufferResourceDesc(capacity, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* resource = nullptr;
    void* mapped = nullptr;
    // Direct3D 12 requires resources on an upload heap to start in the generic-read state.
    HRESULT result =
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ,
                                        nullptr, IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
    if (SUCCEEDED(result))
        result = resource->Map(0, nullptr, &mapped);
    // Mapping can fail after the resource was made, so the resource is released here in either
    // case.
    if (FAILED(result) || mapped == nullptr)
    {
        printf_console("d3d12: could not create an upload buffer of %llu bytes [%x]\n",
                       static_cast<unsigned long long>(capacity), static_cast<unsigned>(result));
        SafeRelease(&resource);
        return nullptr;
    }
    D3D12UploadBuffer* buffer = new D3D12UploadBuffer();
    buffer->capacity = static_cast<std::uint32_t>(capacity);
    buffer->resource = resource;
    buffer->mapped = static_cast<std::uint8_t*>(mapped);
    // Counts memory created, not memory in use; a buffer returned to the pool still counts.
    m_UploadBytes += capacity;
    return buffer;
}

void GfxDeviceD3D12::ReleaseUploadBuffer(D3D12UploadBuffer* buffer, std::uint64_t value)
{
    if (buffer != nullptr)
        m_UploadBuffers.Push(value, buffer);
}

void GfxDeviceD3D12::FinishFrame()
{
    // The frame's dynamic geometry memory is reused once the GPU passes this submission.
    if (DynamicVBOD3D12* geometry = dynamic_cast<DynamicVBOD3D12*>(m_DynamicVBO))
        geometry->ReleaseUploadBuffers(m_SubmissionFence->GetValue());
    // After signalling 7, for example, the thread waits for 5, so only 6 and 7 can still be
    // running, and whatever was queued for 5 can be released.
    const std::uint64_t frame = m_FrameFence->Signal();
    m_FrameFence->Wait(frame - 2); // at most two frames in flight
    ReleaseCompletedObjects(frame - 2);
    if (m_CurrentContext == nullptr)
        m_CurrentContext = TakeCommandContext();
    // Each constant buffer is uploaded again in the new frame.
    for (auto& entry : m_ConstantBufferShadows)
        if (entry.second != nullptr)
        {
            // Puts the shadow back to the not-yet-uploaded state it was created with. Its bytes
            // are kept, so values set in earlier frames carry over.
            entry.second->dirty = true;
            entry.second->gpuAddress = 0;
        }
}

void GfxDeviceD3D12::PresentFrame(void* target)
{
    // Records into the current context, so it has to come before the submission below.
    if (m_CurrentContext != nullptr)
        m_SwapChain.PrepareForPresent(*m_CurrentContext);
    SubmitCommandList(m_CurrentContext, kSubmitRecycle);
    GfxDevice::PresentFrame(target);
    // Presented only after the submission, so the frame's commands are in the queue ahead of it.
    // FinishFrame comes last because its signal then covers the whole frame.
    m_SwapChain.Present();
    FinishFrame();
}

// The leading :: selects the free function; without it the name would resolve to this method,
// which would call itself. The next two methods depend on it in the same way.
void GfxDeviceD3D12::SetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    ::SetResourceState(resource, state);
}

bool GfxDeviceD3D12::GetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES* state)
{
    return ::GetResourceState(resource, state);
}

void GfxDeviceD3D12::ForgetResource(ID3D12Resource* resource)
{
    ::ForgetResource(resource);
}

HRESULT GfxDeviceD3D12::SetDebugName(ID3D12Object* object, const char* text)
{
    if (object == nullptr)
        return 0;
    std::u16string wide;
    // Each byte becomes one UTF-16 unit. The step through unsigned char prevents sign extension:
    // 0xE9 turns into 0x00E9 and not 0xFFE9. Null text gives an empty name.
    for (const char* c = text; c != nullptr && *c != 0; ++c)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return object->SetName(wide.c_str());
}

GfxDeviceD3D12* GetLiveD3D12Device()
{
    return gLiveDevice.load();
}

ID3D12Fence* GetD3D12FrameFence()
{
    // Loaded once into a local, so the null test and the call see the same pointer.
    GfxDeviceD3D12* device = gLiveDevice.load();
    return device != nullptr ? device->GetFrameFence().GetFence() : nullptr;
}

std::uint64_t GetD3D12FrameFenceValue()
{
    GfxDeviceD3D12* device = gLiveDevice.load();
    return device != nullptr ? device->GetFrameFence().GetValue() : 0;
}

GfxDevice* CreateGfxDeviceD3D12(GfxDisplaySettings display)
{
    // Without native objects there is nothing to build on: the constructor makes fences,
    // descriptors and contexts right away. On failure no device object is made.
    if (!InitializeD3D12(display.switches))
        return nullptr;
    // The capabilities are filled in before the device object exists, so its constructor already
    // runs with them in place.
    FillCapsD3D12(GetGraphicsCaps());
    GfxDeviceD3D12* device = new GfxDeviceD3D12(display);
    // Direct3D 12 plug-ins reach the device through their interface, not the event.
    SendGfxPluginDeviceEvent(nullptr, kGfxRendererD3D12, kZelvaGfxDeviceEventInitialize);
    return device;
}
