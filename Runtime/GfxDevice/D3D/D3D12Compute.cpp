// Compute programs, compute buffers and dispatches of the Direct3D 12 device, the indirect
// draw that reads its arguments from a compute buffer, and GPU skinning (built-in vertex
// programs that write skinned vertices into an unordered-access buffer, one point each).

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace
{
// Compute-buffer flags the back end reads.
const std::uint32_t kComputeBufferRaw = 1u << 0;
// Adds a separate 4-byte buffer that holds the element count of the unordered-access view;
// CopyComputeBufferCount reads it.
const std::uint32_t kComputeBufferCounter = 1u << 1;
// Suppresses both views and, since it is created in the same branch, the counter too. FindBuffer
// and FindRandomWriteBuffer then report such a buffer as not found.
const std::uint32_t kComputeBufferNoViews = 1u << 8;
// Bit 31 of an unordered-access slot word: the target is a texture.
const std::uint32_t kRandomWriteTextureBit = 1u << 31;

// A program whose deletion waits for the frame fence.
class DeferredComputeProgram : public D3D12DeferredObject
{
public:
    explicit DeferredComputeProgram(ComputeProgramD3D12* program) : m_Program(program) {}
    // Frees the bytecode copy inside the program, so this may run only after the pipelines that
    // refer to that memory are out of use.
    ~DeferredComputeProgram() override { delete m_Program; }

private:
    ComputeProgramD3D12* m_Program;
};

// Puts null descriptors into all texture, buffer and random-write slots and the default sampler
// into all sampler slots. The slot counters cover everything up to the highest bound slot, so gaps
// need a valid descriptor: with only slot 3 bound, slots 0 to 2 hold these nulls. Constant buffers
// are left alone, as UpdateComputeConstantBuffers manages them.
void EmptyBindingTables(D3D12BindingTables& tables)
{
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    for (D3D12StageBindings& stage : tables.stages)
    {
        for (D3D12ShaderResourceSlot& slot : stage.shaderResources)
        {
            slot.handle = nulls.texture;
            slot.resource = nullptr;
        }
        for (d3d::D3D12_CPU_DESCRIPTOR_HANDLE& sampler : stage.samplers)
            sampler = SamplerCache::GetDefaultDescriptor();
    }
    for (D3D12ShaderResourceSlot& slot : tables.randomWrites)
    {
        slot.handle = nulls.unorderedAccess;
        slot.resource = nullptr;
    }
}

// Keeps the counter at the highest bound slot plus one, whatever the binding order: counter 2 with
// slot 4 gives 5, and slot 1 afterwards leaves it at 5.
std::uint8_t AdvanceCounter(std::uint8_t counter, int slot)
{
    return static_cast<std::uint8_t>(std::max<int>(counter, slot + 1));
}
} // namespace

ComputeProgramD3D12::ComputeProgramD3D12(const std::uint8_t* code, std::size_t size)
    : m_Code(code, code + size)
{
    // The descriptor points into this object's own copy of the code, so the caller may free its
    // buffer. The address also identifies the program when its pipelines are released, so m_Code
    // must not be changed or reallocated later.
    bytecode.pShaderBytecode = m_Code.data();
    bytecode.BytecodeLength = m_Code.size();
}

// ---- programs

ComputeProgramHandle GfxDeviceD3D12::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle handle;
    if (code == nullptr || codeSize == 0)
        return handle;
    handle.object = new ComputeProgramD3D12(code, codeSize);
    return handle;
}

void GfxDeviceD3D12::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramD3D12* record = static_cast<ComputeProgramD3D12*>(program.object);
    // Cleared before the null test, so destroying the same handle twice does nothing the second
    // time.
    program.object = nullptr;
    if (record == nullptr)
        return;
    // The frame being recorded may already dispatch this program, so both the pipelines built from
    // it and the program itself wait for that frame's fence value. The pipelines are looked up by
    // the bytecode address, which is why this happens while the program still exists.
    ReleaseComputePipelinesUsingShader(record->bytecode.pShaderBytecode, m_FrameFence->GetNextValue());
    QueueDeferredRelease(kDeferredReleaseObject, new DeferredComputeProgram(record),
                         m_FrameFence->GetNextValue());
}

// ---- constant buffers

void GfxDeviceD3D12::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                  ConstantBufferHandle* outBuffers)
{
    for (unsigned i = 0; i < count && sizes != nullptr && outBuffers != nullptr; ++i)
    {
        // Allocates a CPU-side shadow only; there is no GPU memory yet, hence the address 0. The
        // shadow starts dirty, marking its zeroed contents as not yet uploaded.
        D3D12ConstantBufferShadow* buffer = new D3D12ConstantBufferShadow();
        buffer->size = sizes[i];
        // At least one byte is requested, so a size of 0 still yields a real allocation. The
        // memory comes from calloc and must go back through free.
        buffer->data = static_cast<std::uint8_t*>(std::calloc(std::max<std::uint32_t>(sizes[i], 1), 1));
        buffer->dirty = true;
        buffer->gpuAddress = 0;
        outBuffers[i].object = buffer;
    }
}

void GfxDeviceD3D12::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    for (unsigned i = 0; i < count && buffers != nullptr; ++i)
    {
        D3D12ConstantBufferShadow* buffer = static_cast<D3D12ConstantBufferShadow*>(buffers[i].object);
        buffers[i].object = nullptr;
        if (buffer == nullptr)
            continue;
        // The compute tables hold raw pointers to the shadows. Any slot that still names this one
        // is cleared, or the next dispatch would read freed memory.
        for (D3D12StageBindings& stage : m_Compute.tables.stages)
            for (D3D12ConstantBufferShadow*& slot : stage.constantBuffers)
                if (slot == buffer)
                    slot = nullptr;
        std::free(const_cast<std::uint8_t*>(buffer->data));
        delete buffer;
    }
}

void GfxDeviceD3D12::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers,
                                                  uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                  const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    // Unbinds all constant buffers first, so after the call exactly the valid entries of the
    // argument arrays are bound.
    for (D3D12StageBindings& stage : m_Compute.tables.stages)
        std::fill(std::begin(stage.constantBuffers), std::end(stage.constantBuffers), nullptr);
    for (unsigned i = 0; i < count && buffers != nullptr && bindPoints != nullptr; ++i)
    {
        D3D12ConstantBufferShadow* buffer = static_cast<D3D12ConstantBufferShadow*>(buffers[i].object);
        const int slot = bindPoints[i];
        if (buffer == nullptr || slot < 0 || slot >= kD3D12MaxConstantBuffers)
            continue;
        // Bit i of the mask requests new contents for buffer i, wrapping every 32: mask 2
        // refreshes buffers 1 and 33. A buffer whose bit is clear keeps its old contents and is
        // still bound below.
        if ((dirtyMask & (1u << (i % 32))) != 0 && data != nullptr && sizes != nullptr && offsets != nullptr)
        {
            // Only bytes inside both the source block and the buffer are copied.
            const std::size_t offset = offsets[i];
            const std::size_t bytes = std::min<std::size_t>(sizes[i], buffer->size);
            // Comparing against the remaining space avoids an overflowing sum. With dataSize 256
            // and offset 192, a request for 128 bytes exceeds the 64 left, so nothing is copied
            // and the buffer is bound with its old contents.
            if (offset <= dataSize && bytes <= dataSize - offset)
            {
                std::memcpy(const_cast<std::uint8_t*>(buffer->data), data + offset, bytes);
                buffer->dirty = true;
            }
        }
        // Compute uses row 0 of the stage tables, the same row that UpdateComputeResources fills
        // and DispatchComputeProgram describes.
        m_Compute.tables.stages[0].constantBuffers[slot] = buffer;
        m_Compute.constantBuffers = AdvanceCounter(m_Compute.constantBuffers, slot);
    }
}

// ---- buffers

ComputeBufferD3D12* GfxDeviceD3D12::LookupComputeBuffer(ComputeBufferID id)
{
    // The map owns the record; the returned pointer is valid until DestroyComputeBuffer erases the
    // id.
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second.get() : nullptr;
}

void GfxDeviceD3D12::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // The limit is tested by division so the product cannot overflow: the byte size has to fit the
    // int that Update takes. For a stride of 16 the largest count is 134217727. An id already in
    // use is refused and its existing buffer kept.
    if (m_CurrentContext == nullptr || LookupComputeBuffer(id) != nullptr || count == 0 || stride == 0 ||
        count > 0x7FFFFFFF / stride)
    {
        // Only bad sizes are logged; a missing context or an id already in use returns silently.
        if (count == 0 || stride == 0 || count > 0x7FFFFFFF / std::max<size_t>(stride, 1))
            printf_console("d3d12: compute buffer %i of %zu elements of %zu bytes cannot be made\n", id,
                           count, stride);
        return;
    }
    // Called for its side effect: it moves an idle context to the recording state.
    m_CurrentContext->GetList();
    auto record = std::make_unique<ComputeBufferD3D12>();
    record->buffer = std::make_unique<BufferD3D12>(*this, kD3D12BufferCompute);
    record->buffer->Update(0, 1, static_cast<int>(count * stride), nullptr);
    ID3D12Device* device = GetD3D12Device();
    if ((flags & kComputeBufferNoViews) == 0 && record->buffer->GetResource() != nullptr && device != nullptr)
    {
        const bool raw = (flags & kComputeBufferRaw) != 0;
        if ((flags & kComputeBufferCounter) != 0)
        {
            const std::uint32_t zero = 0;
            // The counter is a resource of its own and starts at 0, so its value sits at offset 0
            // and does not reduce the space for elements.
            record->counter = std::make_unique<BufferD3D12>(*this, kD3D12BufferCompute);
            record->counter->Update(0, 0, 4, &zero);
        }
        // Both views are made once and refer to this particular resource. New contents must
        // therefore arrive by copy, as in SetComputeBufferData; replacing the resource would leave
        // the views pointing at the old one.
        record->unorderedAccessView = m_ViewDescriptors->Allocate();
        D3D12_UNORDERED_ACCESS_VIEW_DESC access;
        // A structured view has no format of its own: it uses UNKNOWN and takes its element size
        // from the stride, whereas a raw view is R32_TYPELESS with the raw flag.
        access.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
        access.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        access.Buffer.NumElements = static_cast<UINT>(count);
        access.Buffer.StructureByteStride = static_cast<UINT>(stride);
        access.Buffer.Flags = raw ? D3D12_BUFFER_UAV_FLAG_RAW : 0;
        device->CreateUnorderedAccessView(record->buffer->GetResource(),
                                          record->counter != nullptr ? record->counter->GetResource()
                                                                     : nullptr,
                                          &access, record->unorderedAccessView.handle);
        record->shaderResourceView = m_ViewDescriptors->Allocate();
        D3D12_SHADER_RESOURCE_VIEW_DESC view;
        view.Format = access.Format;
        view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        view.Buffer.NumElements = static_cast<UINT>(count);
        view.Buffer.StructureByteStride = static_cast<UINT>(stride);
        view.Buffer.Flags = raw ? D3D12_BUFFER_SRV_FLAG_RAW : 0;
        device->CreateShaderResourceView(record->buffer->GetResource(), &view,
                                         record->shaderResourceView.handle);
    }
    // The record is stored even when no resource could be made. Its views are then missing, and
    // the other methods test GetResource or the view block before they use it.
    m_ComputeBuffers.emplace(id, std::move(record));
}

void GfxDeviceD3D12::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferD3D12& record = *found->second;
    // A null block means that no view was allocated, either because of the no-views flag or
    // because the resource was missing. The views are freed before the erase, since `record`
    // refers to memory the map is about to destroy.
    if (record.unorderedAccessView.block != nullptr)
        m_ViewDescriptors->Free(record.unorderedAccessView);
    if (record.shaderResourceView.block != nullptr)
        m_ViewDescriptors->Free(record.shaderResourceView);
    m_ComputeBuffers.erase(found); // the buffers queue their resources for release
}

void GfxDeviceD3D12::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferD3D12* record = LookupComputeBuffer(id);
    if (data == nullptr || size == 0 || record == nullptr || record->buffer->GetResource() == nullptr)
        return;
    // Bytes beyond the buffer are not copied.
    const std::uint32_t bytes = static_cast<std::uint32_t>(
        std::min<size_t>(size, static_cast<size_t>(record->buffer->GetNativeSize())));
    D3D12UploadBuffer* upload = nullptr;
    std::uint32_t offset = 0;
    // The data is copied into upload memory before the function returns, so the caller may free or
    // change its source at once. For a 64-byte buffer, a 100-byte source is cut to 64 bytes.
    std::uint8_t* memory = TakeUploadMemory(bytes, 0, true, &upload, &offset);
    if (memory == nullptr)
        return;
    std::memcpy(memory, data, bytes);
    ID3D12Resource* resource = record->buffer->GetResource();
    // The copy is recorded in the current context, so it takes its place among dispatches: those
    // recorded earlier see the old contents, later ones the new. Returning to GENERIC_READ makes
    // the buffer readable by shaders and as indirect arguments.
    m_CurrentContext->Transition(resource, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentContext->GetList()->CopyBufferRegion(resource, 0, upload->resource, offset, bytes);
    m_CurrentContext->Transition(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
}

// Reads back synchronously: the whole buffer is copied to a temporary readback resource, the
// context is flushed, and the result is mapped. This stalls the CPU, so it is costly in the middle
// of a frame. On any failure the destination stays untouched.
void GfxDeviceD3D12::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferD3D12* record = LookupComputeBuffer(id);
    if (record == nullptr || destination == nullptr || record->buffer->GetResource() == nullptr ||
        m_CurrentContext == nullptr)
        return;
    const std::uint64_t bytes = static_cast<std::uint64_t>(record->buffer->GetNativeSize());
    // Sized like the source, not like the request, because CopyResource needs two resources of
    // equal size.
    ID3D12Resource* readback = CreateReadbackBuffer(bytes);
    if (readback == nullptr)
        return;
    m_CurrentContext->Transition(record->buffer->GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
    m_CurrentContext->Transition(readback, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentContext->GetList()->CopyResource(readback, record->buffer->GetResource());
    // The memory is mapped right afterwards, so the GPU copy must have finished when this call
    // returns.
    FlushCommandList(m_CurrentContext);
    void* mapped = nullptr;
    if (SUCCEEDED(readback->Map(0, nullptr, &mapped)) && mapped != nullptr)
    {
        // A request larger than the buffer copies only the buffer's bytes; the tail of the
        // destination keeps its old contents.
        std::memcpy(destination, mapped, static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes)));
        readback->Unmap(0, nullptr);
    }
    // Dropped from the state table before the release. A later resource could get the same address
    // and would otherwise inherit this one's recorded state.
    ForgetResource(readback);
    readback->Release();
}

// Copies the hidden element counter on the GPU, typically to feed indirect arguments; the CPU does
// not see the value. In a 16-byte destination, offset 12 is the last that fits, as 12 + 4 = 16.
// The sum is 64-bit, so an offset near the 32-bit limit cannot wrap past the test.
void GfxDeviceD3D12::CopyComputeBufferCount(ComputeBufferID sourceId, ComputeBufferID destinationId,
                                            uint32_t destinationOffset)
{
    ComputeBufferD3D12* source = LookupComputeBuffer(sourceId);
    ComputeBufferD3D12* destination = LookupComputeBuffer(destinationId);
    if (source == nullptr || source->counter == nullptr || source->counter->GetResource() == nullptr ||
        destination == nullptr || destination->buffer->GetResource() == nullptr ||
        m_CurrentContext == nullptr)
        return;
    // The 4-byte count must fit the destination.
    if (static_cast<std::uint64_t>(destinationOffset) + 4 >
        static_cast<std::uint64_t>(destination->buffer->GetNativeSize()))
    {
        printf_console("d3d12: a buffer count at offset %u does not fit compute buffer %i\n",
                       destinationOffset, destinationId);
        return;
    }
    ID3D12Resource* counter = source->counter->GetResource();
    ID3D12Resource* target = destination->buffer->GetResource();
    // Both buffers stay in their copy states. The next user has to declare the state it needs, as
    // DrawNullGeometryIndirect does for its arguments.
    m_CurrentContext->Transition(counter, D3D12_RESOURCE_STATE_COPY_SOURCE);
    m_CurrentContext->Transition(target, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentContext->GetList()->CopyBufferRegion(target, destinationOffset, counter, 0, 4);
}

// Looks up the read view of a buffer along with the resource behind it. The outputs are written
// only on success, so callers must test the result before using them.
bool GfxDeviceD3D12::FindBuffer(int id, D3D12_CPU_DESCRIPTOR_HANDLE* view, ID3D12Resource** resource)
{
    ComputeBufferD3D12* record = LookupComputeBuffer(id);
    if (record == nullptr || record->shaderResourceView.block == nullptr)
        return false;
    *view = record->shaderResourceView.handle;
    *resource = record->buffer->GetResource();
    return true;
}

// The same lookup for the write view; it fails for buffers created without views.
bool GfxDeviceD3D12::FindRandomWriteBuffer(int id, D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                           ID3D12Resource** resource)
{
    ComputeBufferD3D12* record = LookupComputeBuffer(id);
    if (record == nullptr || record->unorderedAccessView.block == nullptr)
        return false;
    *view = record->unorderedAccessView.handle;
    *resource = record->buffer->GetResource();
    return true;
}

void GfxDeviceD3D12::SetComputeBufferForStage(ShaderType stage, int slot, ComputeBufferID buffer)
{
    // An id that is not registered binds the null view.
    m_Binding.SetComputeBufferResource(stage, slot, buffer);
}

// ---- resources and dispatch

void GfxDeviceD3D12::UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                            const TextureDimension*, const int* textureUnits,
                                            unsigned samplerCount, const unsigned* samplers,
                                            unsigned inputBufferCount, const ComputeBufferID* inputBuffers,
                                            const int* inputBindPoints, const int*, unsigned outputCount,
                                            const ComputeBufferID* outputBuffers,
                                            const TextureID* outputTextures, const TextureDimension*,
                                            const uint32_t* outputBindPoints, const uint32_t*)
{
    // Each call describes the complete set of textures, samplers and buffers. Starting from null
    // descriptors and zero counters keeps bindings of the previous program from leaking into this
    // one.
    EmptyBindingTables(m_Compute.tables);
    m_Compute.shaderResources = m_Compute.samplers = m_Compute.randomWrites = 0;
    D3D12StageBindings& row = m_Compute.tables.stages[0];
    for (unsigned i = 0; i < textureCount && textures != nullptr && textureUnits != nullptr; ++i)
    {
        // The low 16 bits are the view slot, the high 16 bits the sampler slot, with 0xFFFF for no
        // sampler: 0x00020005 binds view 5 and sampler 2, 0xFFFF0005 only view 5. The unsigned
        // cast keeps the shift from extending the sign.
        const std::uint32_t word = static_cast<std::uint32_t>(textureUnits[i]);
        const int viewSlot = static_cast<int>(word & 0xFFFF);
        const int samplerSlot = static_cast<int>(word >> 16);
        TextureD3D12* record = FindTextureD3D12(textures[i]);
        // A texture that is not found leaves its slot with the null descriptor and does not
        // advance the counter.
        if (record == nullptr || viewSlot >= kD3D12MaxShaderResources)
            continue;
        row.shaderResources[viewSlot].handle = record->shaderResourceView.handle;
        row.shaderResources[viewSlot].resource = record->resource;
        m_Compute.shaderResources = AdvanceCounter(m_Compute.shaderResources, viewSlot);
        if (samplerSlot != 0xFFFF && samplerSlot < kD3D12MaxSamplers)
        {
            row.samplers[samplerSlot] = record->sampler.GetDescriptor();
            m_Compute.samplers = AdvanceCounter(m_Compute.samplers, samplerSlot);
        }
    }
    for (unsigned i = 0; i < samplerCount && samplers != nullptr; ++i)
    {
        // Here the low half is the target slot and the high half the index of the built-in
        // sampler: 0x00030001 puts sampler 3 into slot 1.
        const int slot = static_cast<int>(samplers[i] & 0xFFFF);
        D3D12SamplerState* builtin = SamplerCache::GetBuiltinSampler(static_cast<int>(samplers[i] >> 16));
        if (builtin == nullptr || slot >= kD3D12MaxSamplers)
            continue;
        // Runs after the textures, so a built-in sampler replaces a texture's own sampler in the
        // same slot.
        row.samplers[slot] = builtin->GetDescriptor();
        m_Compute.samplers = AdvanceCounter(m_Compute.samplers, slot);
    }
    for (unsigned i = 0; i < inputBufferCount && inputBuffers != nullptr && inputBindPoints != nullptr; ++i)
    {
        const int slot = inputBindPoints[i];
        D3D12_CPU_DESCRIPTOR_HANDLE view;
        ID3D12Resource* resource = nullptr;
        // Input buffers share the shader-resource slots with textures, and a buffer bound to the
        // same slot wins because it comes later.
        if (slot < 0 || slot >= kD3D12MaxShaderResources || !FindBuffer(inputBuffers[i], &view, &resource))
            continue;
        row.shaderResources[slot].handle = view;
        row.shaderResources[slot].resource = resource;
        m_Compute.shaderResources = AdvanceCounter(m_Compute.shaderResources, slot);
    }
    for (unsigned i = 0; i < outputCount && outputBindPoints != nullptr; ++i)
    {
        const std::uint32_t word = outputBindPoints[i];
        // With the texture bit masked off the slot cannot be negative, so an upper bound test is
        // enough: 0x80000002 means a texture in slot 2, and 2 a buffer in slot 2.
        const int slot = static_cast<int>(word & ~kRandomWriteTextureBit);
        D3D12_CPU_DESCRIPTOR_HANDLE view;
        ID3D12Resource* resource = nullptr;
        const bool found =
            (word & kRandomWriteTextureBit) != 0
                ? outputTextures != nullptr && FindRandomWriteTexture(outputTextures[i], &view, &resource)
                : outputBuffers != nullptr && FindRandomWriteBuffer(outputBuffers[i], &view, &resource);
        // An output that cannot be found, for example a buffer without views, keeps the null
        // unordered-access descriptor.
        if (!found || slot >= kD3D12MaxRandomWrites)
            continue;
        m_Compute.tables.randomWrites[slot].handle = view;
        m_Compute.tables.randomWrites[slot].resource = resource;
        m_Compute.randomWrites = AdvanceCounter(m_Compute.randomWrites, slot);
    }
}

void GfxDeviceD3D12::DispatchComputeProgram(ComputeProgramHandle program, unsigned x, unsigned y, unsigned z)
{
    ComputeProgramD3D12* record = static_cast<ComputeProgramD3D12*>(program.object);
    if (record == nullptr || m_CurrentContext == nullptr)
        return;
    // The layout is rebuilt per dispatch from the counters, so it describes what is bound now
    // rather than what the program declares.
    ShaderResourceLayout layout;
    layout.shaderResources[0] = m_Compute.shaderResources;
    layout.constantBuffers[0] = m_Compute.constantBuffers;
    layout.samplers[0] = m_Compute.samplers;
    // The count occupies the low bits and bit 7 is added on top: three random-write slots give
    // 0x83.
    layout.randomWrites = static_cast<std::uint8_t>(m_Compute.randomWrites | 0x80);
    bool ready = false;
    m_CurrentContext->ApplyComputeState(*record, layout, &m_Compute.tables, &ready);
    // Without a pipeline state there is nothing to run, so the dispatch is skipped. The return
    // value of ApplyComputeState says only whether something changed, which is why readiness comes
    // back separately.
    if (ready)
        m_CurrentContext->GetList()->Dispatch(x, y, z);
}

// ---- indirect draws

void GfxDeviceD3D12::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                              uint32_t argumentsOffset)
{
    // The arguments are read by the GPU at execution time, so only their position can be checked
    // here: a 32-byte buffer accepts offset 16 but not 17.
    ComputeBufferD3D12* record = LookupComputeBuffer(buffer);
    if (record == nullptr || record->buffer->GetResource() == nullptr)
        return;
    // Four 32-bit arguments must fit at the offset.
    if (static_cast<std::uint64_t>(argumentsOffset) + 16 >
        static_cast<std::uint64_t>(record->buffer->GetNativeSize()))
    {
        printf_console("d3d12: indirect arguments at offset %u do not fit compute buffer %i\n",
                       argumentsOffset, buffer);
        return;
    }
    // Made on the first indirect draw and then reused. It needs no root signature because its one
    // argument is a plain draw and changes no root bindings; the stride of 16 is the size of that
    // argument.
    if (m_DrawSignature == nullptr)
    {
        ID3D12Device* device = GetD3D12Device();
        D3D12_INDIRECT_ARGUMENT_DESC argument;
        argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
        D3D12_COMMAND_SIGNATURE_DESC desc;
        desc.ByteStride = 16;
        desc.NumArgumentDescs = 1;
        desc.pArgumentDescs = &argument;
        if (device == nullptr ||
            FAILED(device->CreateCommandSignature(&desc, nullptr, IID_ID3D12CommandSignature,
                                                  reinterpret_cast<void**>(&m_DrawSignature))))
        {
            // Left null after a failure, so the next indirect draw tries again.
            m_DrawSignature = nullptr;
            printf_console("d3d12: the indirect draw signature could not be made\n");
            return;
        }
    }
    if (!PrepareDraw(topology, nullptr))
        return;
    ID3D12Resource* arguments = record->buffer->GetResource();
    // ExecuteIndirect requires this state. It is declared after PrepareDraw, so it is the last
    // state given to the buffer before the draw.
    m_CurrentContext->Transition(arguments, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    // With no count buffer, the maximum of 1 is the exact number of draws.
    m_CurrentContext->GetList()->ExecuteIndirect(m_DrawSignature, 1, arguments, argumentsOffset, nullptr, 0);
}

// ---- GPU skinning

GPUSkinningBufferD3D12::~GPUSkinningBufferD3D12()
{
    // The device may already be gone when a pose buffer is destroyed. The view is then not
    // returned, since its allocator belongs to the device.
    GfxDeviceD3D12* device = GetLiveD3D12Device();
    if (view.block != nullptr && device != nullptr)
        device->GetViewDescriptors().Free(view);
    if (bones != nullptr)
    {
        ForgetResource(bones);
        // The current frame may still read the bones, so the release waits for its fence value.
        // Without a device the value is 0, which every fence has already reached.
        QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(bones),
                             device != nullptr ? device->GetFrameFence().GetNextValue() : 0);
        bones = nullptr;
    }
}

GPUSkinPoseBuffer* GfxDeviceD3D12::CreateSkinPoseBuffer()
{
    return new GPUSkinningBufferD3D12();
}

void GfxDeviceD3D12::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount)
{
    GPUSkinningBufferD3D12* skin = dynamic_cast<GPUSkinningBufferD3D12*>(buffer);
    ID3D12Device* device = GetD3D12Device();
    // The upper limit keeps the byte size in range: 1048576 bones * 48 bytes = 50331648, well
    // inside 32 bits.
    if (skin == nullptr || poses == nullptr || boneCount <= 0 || boneCount > (1 << 20) || device == nullptr)
        return;
    const std::uint32_t bytes = static_cast<std::uint32_t>(boneCount) * 48u;
    // The resource is re-created only when the bone count changes; otherwise new poses are copied
    // into the existing one.
    if (skin->bones == nullptr || skin->boneCount != boneCount)
    {
        if (skin->bones != nullptr)
        {
            ForgetResource(skin->bones);
            // Draws already recorded this frame may refer to the old buffer, so it is queued
            // rather than released here.
            QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(skin->bones),
                                 m_FrameFence->GetNextValue());
            skin->bones = nullptr;
        }
        skin->boneCount = boneCount;
        D3D12_HEAP_PROPERTIES heap;
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        const D3D12_RESOURCE_DESC desc = BuildBufferResourceDesc(bytes, D3D12_RESOURCE_FLAG_NONE, 0);
        if (FAILED(device->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                IID_ID3D12Resource, reinterpret_cast<void**>(&skin->bones))))
        {
            // Null bones and a count of 0 make the next update try again, and SkinOnGPU returns
            // early in the meantime.
            skin->bones = nullptr;
            skin->boneCount = 0;
            return;
        }
        // A resource missing from the table counts as COMMON, so without this entry the next
        // submission would record a barrier from the wrong state.
        SetResourceState(skin->bones, D3D12_RESOURCE_STATE_GENERIC_READ);
    }
    // The descriptor is allocated once and kept when the bones are re-created. It is rewritten
    // below on each update, so it points at the current resource.
    if (skin->view.block == nullptr)
        skin->view = m_ViewDescriptors->Allocate();
    D3D12_SHADER_RESOURCE_VIEW_DESC view;
    view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    view.Buffer.NumElements = static_cast<UINT>(boneCount);
    view.Buffer.StructureByteStride = 48;
    device->CreateShaderResourceView(skin->bones, &view, skin->view.handle);
    D3D12UploadBuffer* upload = nullptr;
    std::uint32_t offset = 0;
    std::uint8_t* memory = TakeUploadMemory(bytes, 48, true, &upload, &offset);
    if (memory == nullptr)
        return;
    // Each bone goes up as the first three rows of its transposed matrix: 3x4, row-major.
    for (int bone = 0; bone < boneCount; ++bone)
    {
        float rows[12];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                rows[row * 4 + column] = poses[bone].Get(row, column);
        // One bone takes 12 floats, 48 bytes, matching the stride of the view: bone 2 starts at
        // byte 96. The fourth matrix row is not sent.
        std::memcpy(memory + static_cast<std::size_t>(bone) * 48, rows, 48);
    }
    // The copy takes its place in the command stream, so skinning recorded before it uses the old
    // poses and skinning recorded after it the new ones.
    m_CurrentContext->Transition(skin->bones, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentContext->GetList()->CopyBufferRegion(skin->bones, 0, upload->resource, offset, bytes);
    m_CurrentContext->Transition(skin->bones, D3D12_RESOURCE_STATE_GENERIC_READ);
}

void GfxDeviceD3D12::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                               GPUSkinPoseBuffer* poses, VertexBuffer* destination, int vertexCount,
                               int bonesPerVertex, uint32_t channelMask, bool)
{
    // Skins by drawing: each source vertex becomes one point, and the vertex program writes its
    // result to the destination through an unordered-access view. The poses must have been
    // uploaded by UpdateSkinPoseBuffer. The vertex buffers are cast without a check, so they must
    // come from this device.
    GPUSkinningBufferD3D12* skin = dynamic_cast<GPUSkinningBufferD3D12*>(poses);
    VertexBufferD3D12* from = static_cast<VertexBufferD3D12*>(source.buffer);
    VertexBufferD3D12* influences = static_cast<VertexBufferD3D12*>(skinData);
    VertexBufferD3D12* to = static_cast<VertexBufferD3D12*>(destination);
    ID3D12Device* device = GetD3D12Device();
    if (skin == nullptr || skin->bones == nullptr || from == nullptr || from->GetResource() == nullptr ||
        influences == nullptr || influences->GetResource() == nullptr || to == nullptr ||
        to->GetResource() == nullptr || vertexCount <= 0 || device == nullptr || m_CurrentContext == nullptr)
        return;
    const D3D12SkinningEntry entry = SelectD3D12SkinningEntry(channelMask, bonesPerVertex);
    const d3d::D3D12_SHADER_BYTECODE* program = GetD3D12SkinningProgram(entry.index);
    // The skinned vertices must fit the destination.
    if (program == nullptr || static_cast<std::uint64_t>(vertexCount) * entry.stride >
                                  static_cast<std::uint64_t>(to->GetNativeSize()))
        return;
    // Created on first use and kept. Skinning has its own binding state, so it does not overwrite
    // the shaders and resources bound in m_Binding for ordinary draws.
    if (m_Skinning == nullptr)
        m_Skinning = std::make_unique<SkinningState>();
    SkinningState& state = *m_Skinning;
    ChannelInfo channels[kShaderChannelCount];
    BuildDefaultChannelInfo(channelMask, kVertexChannelsDefault, channels);
    // The cast relies on VertexChannelsLayout starting with the same channel array.
    const D3D12VertexDeclaration* declaration = dynamic_cast<const D3D12VertexDeclaration*>(
        m_VertexDeclarations.GetVertexDecl(reinterpret_cast<const VertexChannelsLayout&>(channels)));
    state.vertex.bytecode = *program;
    // One shader resource, the bones, and one random-write target, the destination; the layout and
    // tables below use slot 0 for each.
    state.vertex.shaderResourceCount = 1;
    state.vertex.randomWriteCount = 1;
    D3D12ShaderProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = &state.vertex;
    state.binding.SetShaders(programs, nullptr, nullptr);
    // A vertex program alone (no pixel stage): its key and layout are set here.
    GraphicsPipelineKey& key = state.binding.GetDrawState().key;
    key.shaders[0] = &state.vertex.bytecode;
    ShaderResourceLayout& layout = state.binding.GetDrawState().layout;
    layout.shaderResources[0] = 1;
    // Replaces the count but keeps bit 7 as it was: 0x83 becomes 0x81.
    layout.randomWrites = static_cast<std::uint8_t>((layout.randomWrites & 0x80) | 1);
    key.vertexDeclaration = declaration;
    key.primitiveType = kPrimitivePoints;
    const int boneMode = bonesPerVertex == 4 ? 4 : bonesPerVertex == 2 ? 2 : 1;
    // The state is reused between calls, so the old bone mode is masked out before the new one is
    // merged in; otherwise a 4-bone mode followed by a 2-bone one would leave both bits set.
    key.flags = (key.flags & ~kPipelineFlagDeclarationMask) |
                (static_cast<std::uint32_t>(boneMode) << kPipelineFlagDeclarationShift);
    // A temporary view of this call's destination. Any return added below this line must free it
    // as well.
    D3D12DescriptorAllocator::Descriptor output = m_ViewDescriptors->Allocate();
    D3D12_UNORDERED_ACCESS_VIEW_DESC access;
    access.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    access.Buffer.NumElements = static_cast<UINT>(vertexCount);
    access.Buffer.StructureByteStride = static_cast<UINT>(entry.stride);
    device->CreateUnorderedAccessView(to->GetResource(), nullptr, &access, output.handle);
    D3D12BindingTables& tables = state.binding.GetTables();
    // Rows of the stage tables are indexed by shader type minus one.
    tables.stages[kShaderVertex - 1].shaderResources[0].handle = skin->view.handle;
    tables.stages[kShaderVertex - 1].shaderResources[0].resource = skin->bones;
    tables.randomWrites[0].handle = output.handle;
    tables.randomWrites[0].resource = to->GetResource();
    // When no pipeline can be applied the draw is skipped, but the cleanup after the block still
    // runs.
    if (m_CurrentContext->ApplyGraphicsState(state.binding.GetDrawState(), &tables))
    {
        ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
        // Stream 0 carries the source vertices and stream 1 the bone influences; both advance by
        // one element per point.
        D3D12_VERTEX_BUFFER_VIEW streams[2];
        streams[0].BufferLocation = from->GetResource()->GetGPUVirtualAddress();
        streams[0].SizeInBytes = static_cast<UINT>(from->GetNativeSize());
        streams[0].StrideInBytes = source.stride;
        streams[1].BufferLocation = influences->GetResource()->GetGPUVirtualAddress();
        streams[1].SizeInBytes = static_cast<UINT>(influences->GetNativeSize());
        // The influence stride follows the bone count: 1000 vertices with 4 bones read 32000
        // bytes, with 1 bone 4000.
        streams[1].StrideInBytes = bonesPerVertex == 1   ? 4u
                                   : bonesPerVertex == 2 ? 16u
                                   : bonesPerVertex == 4 ? 32u
                                                         : 1u;
        list->IASetVertexBuffers(0, 2, streams);
        list->IASetPrimitiveTopology(PrimitiveTopologyFor(kPrimitivePoints, false));
        // The destination must be in the unordered-access state during the draw and is then
        // returned to GENERIC_READ, which includes use as a vertex buffer, so later draws see the
        // finished vertices.
        m_CurrentContext->Transition(to->GetResource(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        list->DrawInstanced(static_cast<UINT>(vertexCount), 1, 0, 0);
        m_CurrentContext->Transition(to->GetResource(), D3D12_RESOURCE_STATE_GENERIC_READ);
        // Marks all three buffers as in use by the frame being recorded, so that a whole-buffer
        // map replaces the resource instead of writing into memory the GPU still reads.
        const std::uint64_t frame = m_FrameFence->GetNextValue();
        from->MarkUsed(frame);
        influences->MarkUsed(frame);
        to->MarkUsed(frame);
    }
    // The tables outlive this call, so slot 0 is reset to the null descriptor; otherwise it would
    // keep the freed view and a destination that may be gone by the next call.
    tables.randomWrites[0].handle = GetD3D12NullDescriptors().unorderedAccess;
    tables.randomWrites[0].resource = nullptr;
    // Must come after ApplyGraphicsState, which receives this handle through the tables.
    m_ViewDescriptors->Free(output);
}
