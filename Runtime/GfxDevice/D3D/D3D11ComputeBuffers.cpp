// Compute buffers of the Direct3D 11 texture manager: structured, raw, append, counter and
// draw-indirect argument buffers with their shader and unordered-access views.

#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace
{
// Thresholds on the scale of the caps field d3d11FeatureLevel. They are compared by order, so a
// larger number must mean a more capable device. The lower one is enough for plain buffers and
// bone poses; unordered-access views, compute shaders and indirect draws need the higher one.
const int kComputeLevel10_0 = 3;
const int kComputeLevel11_0 = 5;
} // namespace

// Builds the buffer and its views in one step and files them under the id. An id that is already
// present is left untouched, so changing size or flags means calling DestroyComputeBuffer first.
// D3D failures are not reported to the caller: the record then holds null pointers, which the
// users of FindComputeBuffer test for.
void TexturesD3D11::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, std::uint32_t flags)
{
    const int level = GetGraphicsCaps().d3d11FeatureLevel;
    ID3D11Device* device = GetD3D11Device();
    // The division tests count * stride against the 32-bit ByteWidth without overflowing itself.
    // With stride 16 the limit is 268435455 elements; one more would be 2^32 bytes and wrap to a
    // ByteWidth of 0. The zero test on stride has to come first, because stride is the divisor.
    if (device == nullptr || level < kComputeLevel10_0 || m_ComputeBuffers.count(id) != 0 || count == 0 ||
        stride == 0 || count > 0xffffffffu / stride)
        return;
    const bool level11 = level >= kComputeLevel11_0;
    const bool indirect = (flags & kD3D11ComputeBufferDrawIndirect) != 0;
    const bool raw = (flags & kD3D11ComputeBufferRaw) != 0;
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = static_cast<UINT>(count * stride);
    desc.Usage = D3D11_USAGE_DEFAULT;
    // Unordered access is requested only at the higher level, matching the condition under which a
    // UAV is created below. D3D11 refuses a view whose bind flag was not given when the buffer was
    // created.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (level11 ? D3D11_BIND_UNORDERED_ACCESS : 0);
    desc.StructureByteStride = static_cast<UINT>(stride);
    if (indirect)
    {
        if (level11)
        {
            desc.MiscFlags = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS;
            // Argument buffers get at least 12 bytes: one element of stride 4 would ask for 4 and
            // is raised to 12, while 5 elements of stride 4 keep their 20. The views below use
            // count, not ByteWidth, but argument buffers get no views, so the two cannot disagree.
            desc.ByteWidth = std::max<UINT>(desc.ByteWidth, 12);
        }
    }
    else
        desc.MiscFlags =
            raw ? D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS : D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    ComputeBufferD3D11 record;
    if (FAILED(device->CreateBuffer(&desc, nullptr, &record.buffer)))
        record.buffer = nullptr;
    const int countValue = static_cast<int>(count), strideValue = static_cast<int>(stride);
    SetD3D11DebugName(record.buffer, Format("ComputeBuffer-%dx%d", countValue, strideValue));
    // Argument buffers and devices below the higher level keep both view pointers null. Code that
    // binds or copies through a view therefore has to cope with a record whose buffer exists but
    // whose views do not.
    if (record.buffer != nullptr && level11 && !indirect)
    {
        D3D11_BUFFER_VIEW_DESC uav;
        // A raw view must be typeless 32-bit, while a structured view must use the unknown format
        // because the element layout comes from StructureByteStride.
        uav.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
        uav.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        uav.NumElements = static_cast<UINT>(count);
        // The flag constants are passed straight through as D3D view flags, so their values have
        // to equal the D3D11 ones. The mask drops the draw-indirect bit and anything else that is
        // no UAV flag. Append and counter views carry the hidden counter that
        // CopyComputeBufferCount reads.
        uav.Flags = flags & (kD3D11ComputeBufferRaw | kD3D11ComputeBufferAppend | kD3D11ComputeBufferCounter);
        if (FAILED(device->CreateUnorderedAccessView(record.buffer, &uav, &record.unorderedAccessView)))
            record.unorderedAccessView = nullptr;
        SetD3D11DebugName(record.unorderedAccessView,
                          Format("ComputeBuffer-UAV-%dx%d", countValue, strideValue));
        D3D11_BUFFER_VIEW_DESC srv;
        srv.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
        // Only the extended buffer view has a flags field that can mark a shader view as raw,
        // hence the different dimension.
        srv.ViewDimension = raw ? D3D11_SRV_DIMENSION_BUFFEREX : D3D11_SRV_DIMENSION_BUFFER;
        srv.NumElements = static_cast<UINT>(count);
        srv.Flags = raw ? kD3D11ComputeBufferRaw : 0;
        if (FAILED(device->CreateShaderResourceView(record.buffer, &srv, &record.view)))
            record.view = nullptr;
        SetD3D11DebugName(record.view, Format("ComputeBuffer-SRV-%dx%d", countValue, strideValue));
    }
    // The record is stored even when creation failed. Its map entry then takes over the references
    // held in the pointers, and DestroyComputeBuffer gives them back.
    m_ComputeBuffers.emplace(id, record);
}

// Returns a pointer into the map, or null for an unknown id. The pointer is borrowed: it must not
// be used after DestroyComputeBuffer has erased that id.
const ComputeBufferD3D11* TexturesD3D11::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

// Releases whatever parts were created and then forgets the id, which makes it available to
// CreateComputeBuffer again. An unknown id is ignored.
void TexturesD3D11::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferD3D11& record = found->second;
    if (record.unorderedAccessView != nullptr)
        record.unorderedAccessView->Release();
    if (record.view != nullptr)
        record.view->Release();
    if (record.buffer != nullptr)
        record.buffer->Release();
    // Erasing comes last because record refers to the entry inside the map.
    m_ComputeBuffers.erase(found);
}

// Reads back through a temporary staging copy, since a default-usage buffer cannot be mapped for
// reading here. Mapping without the do-not-wait flag blocks until the GPU has finished the copy
// and the work before it, so each call can stall the frame. On an early return or a failed map the
// destination stays unchanged.
void TexturesD3D11::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    const ComputeBufferD3D11* record = FindComputeBuffer(id);
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (destination == nullptr || size == 0 || record == nullptr || record->buffer == nullptr ||
        device == nullptr || context == nullptr)
        return;
    D3D11_BUFFER_DESC desc = record->buffer->Desc();
    // The caller's size is at most the buffer's; more is never read.
    size = std::min<size_t>(size, desc.ByteWidth);
    // The description keeps the source's full ByteWidth, even for a small request, because
    // CopyResource demands equal sizes. Asking for 16 bytes of a 1024-byte buffer copies 1024 on
    // the GPU and 16 to the caller. Bind flags must be zero for a staging resource.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Buffer* staging = nullptr;
    if (FAILED(device->CreateBuffer(&desc, nullptr, &staging)))
        return;
    SetD3D11DebugName(staging, Format("CSGetData-Staging-%d", static_cast<int>(desc.ByteWidth)));
    context->CopyResource(staging, record->buffer);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        std::memcpy(destination, mapped.pData, size);
        context->Unmap(staging, 0);
    }
    staging->Release();
}

// Returns a handle whose object owns one shader reference, to be given back through
// DestroyComputeProgram. When the device is missing, the level too low or the bytecode rejected,
// the default-constructed handle is returned.
ComputeProgramHandle GfxDeviceD3D11::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramHandle handle;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || GetGraphicsCaps().d3d11FeatureLevel < kComputeLevel11_0 || code == nullptr)
        return handle;
    ID3D11ComputeShader* shader = nullptr;
    if (FAILED(device->CreateComputeShader(code, codeSize, nullptr, &shader)))
        return handle;
    SetD3D11DebugName(shader, Format("ComputeShader-%d", static_cast<int>(codeSize)));
    handle.object = shader;
    return handle;
}

// Clears the caller's handle after the release, so a second call on the same handle has nothing
// left to release. Copies of the handle are not cleared and must not be used afterwards.
void GfxDeviceD3D11::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program.object != nullptr)
        static_cast<ID3D11ComputeShader*>(program.object)->Release();
    program.object = nullptr;
}

// Writes from the start of the buffer. Sizes beyond the buffer are cut to its ByteWidth, so 100
// bytes sent to a 64-byte buffer write the first 64. The caller's memory can be reused on return,
// as UpdateSubresource copies it during the call.
void GfxDeviceD3D11::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    const ComputeBufferD3D11* record = m_Textures.FindComputeBuffer(id);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (record == nullptr || record->buffer == nullptr || context == nullptr || data == nullptr || size == 0)
        return;
    D3D11_BOX box;
    // For buffers the box is measured in bytes along x. The two pitch arguments of the update are
    // zero because a buffer has neither rows nor slices.
    box.right = static_cast<UINT>(std::min<size_t>(size, record->buffer->Desc().ByteWidth));
    context->UpdateSubresource(record->buffer, 0, &box, data, 0, 0);
}

// Runs the program with whatever is bound to the compute stage at that moment, so
// UpdateComputeConstantBuffers and UpdateComputeResources belong before it. Outputs are unbound
// afterwards and have to be bound again for each dispatch; the shader, its inputs and constant
// buffers stay bound.
void GfxDeviceD3D11::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX,
                                            unsigned threadGroupsY, unsigned threadGroupsZ)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || program.object == nullptr)
        return;
    context->CSSetShader(static_cast<ID3D11ComputeShader*>(program.object), nullptr, 0);
    context->Dispatch(threadGroupsX, threadGroupsY, threadGroupsZ);
    // The written buffers and textures may be read by the next draws.
    ID3D11UnorderedAccessView* none[8] = {};
    // An initial count of all ones tells D3D to leave a view's hidden counter as it is. Any other
    // value would reset the counter of an append or counter buffer.
    const UINT keep[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    context->CSSetUnorderedAccessViews(0, 8, none, keep);
}

// The vertex and instance counts come from the buffer at argumentsOffset, given in bytes, so the
// CPU never sees them. The buffer must have been created with the draw-indirect flag. Nothing is
// drawn when PrepareNullGeometry reports failure.
void GfxDeviceD3D11::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID id,
                                              uint32_t argumentsOffset)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    const ComputeBufferD3D11* record = m_Textures.FindComputeBuffer(id);
    if (context == nullptr || GetGraphicsCaps().d3d11FeatureLevel < kComputeLevel11_0 || record == nullptr ||
        record->buffer == nullptr)
        return;
    if (!PrepareNullGeometry(topology))
        return;
    context->DrawInstancedIndirect(record->buffer, argumentsOffset);
}

GPUSkinningBufferD3D11::~GPUSkinningBufferD3D11()
{
    if (m_View != nullptr)
        m_View->Release();
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

// Uploads the first three rows of each bone matrix as shader-readable float4 elements. The buffer
// is reused while the bone count stays the same and rebuilt when it changes, in either direction.
// A rebuild also replaces the view, so a view pointer fetched before Update must not be kept.
void GPUSkinningBufferD3D11::Update(const Matrix4x4f* poses, int boneCount)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr || poses == nullptr || boneCount <= 0)
        return;
    if (m_Buffer == nullptr || boneCount != m_BoneCount)
    {
        if (m_View != nullptr)
            m_View->Release();
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        // Both pointers are cleared before anything can fail, so an early return below leaves
        // nothing dangling for the destructor or the next call.
        m_View = nullptr;
        m_Buffer = nullptr;
        m_BoneCount = boneCount;
        D3D11_BUFFER_DESC desc;
        // One bone takes 3 rows of 4 floats, which is 48 bytes or 3 elements of the RGBA32 view.
        // For 20 bones that gives 960 bytes and 60 elements, and bone 2 occupies elements 6 to 8.
        desc.ByteWidth = static_cast<UINT>(boneCount) * 48;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        desc.StructureByteStride = 16;
        if (FAILED(device->CreateBuffer(&desc, nullptr, &m_Buffer)))
        {
            // With the buffer null, the next call enters the rebuild branch again even for an
            // unchanged bone count, and so retries.
            m_Buffer = nullptr;
            return;
        }
        D3D11_BUFFER_VIEW_DESC view;
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.NumElements = static_cast<UINT>(boneCount) * 3;
        if (FAILED(device->CreateShaderResourceView(m_Buffer, &view, &m_View)))
            m_View = nullptr;
    }
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Discard hands out fresh memory, so earlier draws can still read the previous poses without a
    // stall. The old contents are lost, which is why the loop writes every bone and not just
    // changed ones.
    if (FAILED(context->Map(m_Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        return;
    float* rows = static_cast<float*>(mapped.pData);
    for (int bone = 0; bone < boneCount; ++bone)
    {
        // Matrices are stored column by column: the transposed copy's first 12 floats are
        // rows 0, 1 and 2.
        Matrix4x4f transposed = poses[bone];
        transposed.Transpose();
        std::memcpy(rows + 12 * bone, transposed.GetPtr(), 12 * sizeof(float));
    }
    context->Unmap(m_Buffer, 0);
}

// The caller owns the returned object. It starts without a D3D buffer; the first
// UpdateSkinPoseBuffer creates one sized for its bone count.
GPUSkinPoseBuffer* GfxDeviceD3D11::CreateSkinPoseBuffer()
{
    if (GetGraphicsCaps().d3d11FeatureLevel < kComputeLevel10_0)
        return nullptr;
    return new GPUSkinningBufferD3D11();
}

void GfxDeviceD3D11::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount)
{
    // The downcast is unchecked, so the buffer must be one that CreateSkinPoseBuffer made. A null
    // buffer, as returned on low feature levels, is ignored.
    if (buffer != nullptr)
        static_cast<GPUSkinningBufferD3D11*>(buffer)->Update(poses, boneCount);
}

// Every handle reached by the loop is written: null first, then the buffer if creation succeeds.
// One failure does not stop the others, so callers have to look at each handle. D3D11 accepts
// constant buffer sizes only in multiples of 16, so a size of 20 leaves a null handle.
void GfxDeviceD3D11::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                  ConstantBufferHandle* out)
{
    ID3D11Device* device = GetD3D11Device();
    for (unsigned i = 0; i < count && sizes != nullptr && out != nullptr; ++i)
    {
        out[i].object = nullptr;
        if (device == nullptr)
            continue;
        D3D11_BUFFER_DESC desc;
        desc.ByteWidth = sizes[i];
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ID3D11Buffer* buffer = nullptr;
        if (FAILED(device->CreateBuffer(&desc, nullptr, &buffer)))
            continue;
        SetD3D11DebugName(buffer,
                          Format("CSConstantBuffer-%d-%d", static_cast<int>(i), static_cast<int>(sizes[i])));
        out[i].object = buffer;
    }
}

// Handles are nulled after release, so the array can be passed in again, and null entries left by
// a failed creation are skipped.
void GfxDeviceD3D11::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    for (unsigned i = 0; i < count && buffers != nullptr; ++i)
    {
        if (buffers[i].object != nullptr)
            static_cast<ID3D11Buffer*>(buffers[i].object)->Release();
        buffers[i].object = nullptr;
    }
}

// Uploads the changed ranges of one shared data block and binds each buffer to the compute stage.
// Binding happens whether or not the buffer was dirty, since another program may have used the
// slot in between. A negative bind point means the program does not use the buffer: it is neither
// uploaded nor bound.
void GfxDeviceD3D11::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers,
                                                  uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                  const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || buffers == nullptr || sizes == nullptr || offsets == nullptr ||
        bindPoints == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        ID3D11Buffer* buffer = static_cast<ID3D11Buffer*>(buffers[i].object);
        if (bindPoints[i] < 0 || buffer == nullptr)
            continue;
        // The offset is tested first so that the subtraction cannot wrap below zero. With dataSize
        // 256, offset 240 and size 32, only 16 bytes remain and the upload is skipped, yet the
        // buffer is still bound with its earlier contents.
        const bool inside = data != nullptr && offsets[i] <= dataSize && sizes[i] <= dataSize - offsets[i] &&
                            sizes[i] <= buffer->Desc().ByteWidth;
        // The mask has 32 bits and the index wraps around it, so buffers 1 and 33 share bit 1.
        // Taking the remainder also keeps the shift below 32, beyond which it would be undefined.
        if ((dirtyMask & (1u << (i % 32))) != 0 && inside)
        {
            D3D11_MAPPED_SUBRESOURCE mapped;
            if (SUCCEEDED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                std::memcpy(mapped.pData, data + offsets[i], sizes[i]);
                context->Unmap(buffer, 0);
            }
        }
        context->CSSetConstantBuffers(static_cast<UINT>(bindPoints[i]), 1, &buffer);
    }
}

// Binds textures, samplers, input buffers and outputs for the next DispatchComputeProgram. A group
// whose arrays are null is skipped as a whole, and an unknown id leaves its slot as it was. The
// unnamed parameters have no effect here.
void GfxDeviceD3D11::UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                            const TextureDimension*, const int* textureUnits,
                                            unsigned samplerCount, const unsigned* samplers,
                                            unsigned inputBufferCount, const ComputeBufferID* inputBuffers,
                                            const int* inputBindPoints, const int*, unsigned outputCount,
                                            const ComputeBufferID* outputBuffers,
                                            const TextureID* outputTextures, const TextureDimension*,
                                            const uint32_t* outputBindPoints, const uint32_t*)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (unsigned i = 0; i < textureCount && textures != nullptr && textureUnits != nullptr; ++i)
    {
        TextureRecordD3D11* record = FindTextureRecordD3D11(textures[i]);
        if (record == nullptr)
            continue;
        // A texture read here must not stay bound for writing.
        const RenderSurfaceBase* color = GetActiveRenderColorSurface(0).object;
        const RenderSurfaceBase* depth = GetActiveRenderDepthSurface().object;
        // D3D11 will not keep a resource bound as a render target and as a shader input together,
        // and would bind null for the input. Switching to the back buffer first lets the view set
        // below take effect. Back buffer surfaces are excluded from the id comparison.
        if ((color != nullptr && !color->backBuffer && color->textureID == textures[i]) ||
            (depth != nullptr && !depth->backBuffer && depth->textureID == textures[i]))
            RestoreBackBufferTargets(GetStereoTarget());
        // One int carries both numbers: the texture slot in the low half and the sampler slot in
        // the high half, with 0xffff for no sampler. 0x00020005 means texture slot 5 and sampler
        // slot 2. The cast to unsigned keeps the shift well defined when the top bit is set.
        const UINT slot = static_cast<UINT>(textureUnits[i]) & 0xffffu;
        const UINT sampler = (static_cast<UINT>(textureUnits[i]) >> 16) & 0xffffu;
        ID3D11ShaderResourceView* view = record->view;
        context->CSSetShaderResources(slot, 1, &view);
        if (sampler != 0xffffu)
        {
            ID3D11SamplerState* state = m_Textures.GetSampler(record->sampler);
            context->CSSetSamplers(sampler, 1, &state);
        }
    }
    for (unsigned i = 0; i < samplerCount && samplers != nullptr; ++i)
    {
        // The halves mean something else here: the high one selects which built-in sampler, the
        // low one is the slot. 0x00010003 puts sampler 1 into slot 3.
        ID3D11SamplerState* state = m_Textures.GetBlitSampler(static_cast<int>(samplers[i] >> 16));
        context->CSSetSamplers(samplers[i] & 0xffffu, 1, &state);
    }
    for (unsigned i = 0; i < inputBufferCount && inputBuffers != nullptr && inputBindPoints != nullptr; ++i)
    {
        const ComputeBufferD3D11* record = m_Textures.FindComputeBuffer(inputBuffers[i]);
        if (record == nullptr || inputBindPoints[i] < 0)
            continue;
        // The view may be null, as for argument buffers; setting it then empties the slot instead
        // of leaving an older resource there.
        ID3D11ShaderResourceView* view = record->view;
        context->CSSetShaderResources(static_cast<UINT>(inputBindPoints[i]), 1, &view);
    }
    for (unsigned i = 0; i < outputCount && outputBindPoints != nullptr; ++i)
    {
        // The top bit tells whether the output is a texture or a buffer, and the rest is the slot:
        // 0x80000002 is a texture in slot 2, 0x00000001 a buffer in slot 1. The same index i is
        // used for both id arrays.
        const bool texture = (outputBindPoints[i] & 0x80000000u) != 0;
        const UINT slot = outputBindPoints[i] & 0x7fffffffu;
        ID3D11UnorderedAccessView* view = nullptr;
        if (texture && outputTextures != nullptr)
        {
            const TextureRecordD3D11* record = FindTextureRecordD3D11(outputTextures[i]);
            view = record != nullptr ? record->unorderedAccessView : nullptr;
        }
        else if (!texture && outputBuffers != nullptr)
        {
            const ComputeBufferD3D11* record = m_Textures.FindComputeBuffer(outputBuffers[i]);
            view = record != nullptr ? record->unorderedAccessView : nullptr;
        }
        // The limit of 8 matches the number of slots DispatchComputeProgram clears. A view in a
        // higher slot would stay bound after the dispatch.
        if (view == nullptr || slot >= 8)
            continue;
        const UINT keep = ~0u;
        context->CSSetUnorderedAccessViews(slot, 1, &view, &keep);
    }
}

// Copies the hidden counter of an append or counter buffer as one 32-bit value to a byte offset in
// the destination. It runs on the GPU without a read-back, so it can fill in a count for
// DrawNullGeometryIndirect.
void GfxDeviceD3D11::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                            uint32_t destinationOffset)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    const ComputeBufferD3D11* from = m_Textures.FindComputeBuffer(source);
    const ComputeBufferD3D11* to = m_Textures.FindComputeBuffer(destination);
    if (context == nullptr || from == nullptr || to == nullptr || from->unorderedAccessView == nullptr ||
        to->buffer == nullptr)
        return;
    context->CopyStructureCount(to->buffer, destinationOffset, from->unorderedAccessView);
}

// Skins vertices with a vertex shader and catches the result in the destination through stream
// output. Calls form a run: the first saves the applied shaders and topology, the following ones
// reuse the bound skinning shaders, and the one with lastThisFrame restores what was saved.
// Nothing else should change these shaders during a run, because the bound record would then no
// longer describe the context.
void GfxDeviceD3D11::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                               GPUSkinPoseBuffer* poses, VertexBuffer* destination, int vertexCount,
                               int bonesPerVertex, uint32_t channelMask, bool lastThisFrame)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11Device* device = GetD3D11Device();
    const D3D11SkinningRecord* record = m_Skinning.Get(channelMask, bonesPerVertex, m_VertexDeclarations);
    if (context == nullptr || device == nullptr || record == nullptr || destination == nullptr ||
        poses == nullptr)
        return;
    ID3D11Buffer* target = static_cast<VertexBufferD3D11*>(destination)->GetNativeBuffer();
    const UINT zero = 0;
    context->SOSetTargets(1, &target, &zero);
    // A null bound record marks the start of a run. Saving again on a later call would store the
    // skinning shaders themselves and lose the ones to restore.
    if (m_Skinning.bound == nullptr)
    {
        m_Skinning.savedShaders[0] = m_AppliedShaders[kShaderVertex];
        m_Skinning.savedShaders[1] = m_AppliedShaders[kShaderGeometry];
        m_Skinning.savedShaders[2] = m_AppliedShaders[kShaderFragment];
        m_Skinning.savedTopology = m_CurrentTopology;
        m_Skinning.savedTopologyKnown = m_TopologyKnown;
    }
    if (record != m_Skinning.bound)
    {
        context->VSSetShader(record->vertexShader, nullptr, 0);
        context->GSSetShader(record->streamOutput, nullptr, 0);
        // Without a pixel shader, and with depth testing off, nothing is rasterised and the draw
        // only feeds the stream output.
        context->PSSetShader(nullptr, nullptr, 0);
        // The device's record of applied shaders has to follow these direct calls, or later code
        // would compare against shaders that are no longer bound.
        m_AppliedShaders[kShaderVertex] = record->vertexShader;
        m_AppliedShaders[kShaderGeometry] = record->streamOutput;
        m_AppliedShaders[kShaderFragment] = nullptr;
        m_Skinning.bound = record;
    }
    ID3D11ShaderResourceView* bones = static_cast<GPUSkinningBufferD3D11*>(poses)->GetView();
    context->VSSetShaderResources(0, 1, &bones);
    // The bone view went into vertex slot 0 without passing through the texture binding code. The
    // entry of -1 keeps a later texture bind from being taken for one already in place.
    m_BoundTextures[kShaderVertex][0] = -1;
    const VertexBufferD3D11* vertices = static_cast<const VertexBufferD3D11*>(source.buffer);
    const VertexBufferD3D11* weights = static_cast<const VertexBufferD3D11*>(skinData);
    ID3D11Buffer* streams[2] = {vertices != nullptr ? vertices->GetNativeBuffer() : nullptr,
                                weights != nullptr ? weights->GetNativeBuffer() : nullptr};
    const UINT strides[2] = {source.stride, GetD3D11BoneWeightStride(bonesPerVertex)};
    const UINT offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, streams, strides, offsets);
    SetInputLayout(record->inputLayout);
    // Created on first use and then kept for later calls. After a failure the pointer stays null,
    // so the next call tries again.
    if (m_Skinning.depthState == nullptr)
    {
        D3D11_DEPTH_STENCIL_DESC desc;
        desc.DepthEnable = 0;
        desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        desc.DepthFunc = D3D11_COMPARISON_LESS;
        desc.StencilReadMask = desc.StencilWriteMask = 255;
        for (D3D11_DEPTH_STENCILOP_DESC* face : {&desc.FrontFace, &desc.BackFace})
        {
            face->StencilFailOp = face->StencilDepthFailOp = face->StencilPassOp = D3D11_STENCIL_OP_KEEP;
            face->StencilFunc = D3D11_COMPARISON_ALWAYS;
        }
        if (FAILED(device->CreateDepthStencilState(&desc, &m_Skinning.depthState)))
            m_Skinning.depthState = nullptr;
    }
    ID3D11DepthStencilState* savedDepth = context->GetDepthStencilState();
    // The extra reference keeps the previous state alive while another one is bound. It is given
    // back after the state has been restored.
    if (savedDepth != nullptr)
        savedDepth->AddRef();
    const UINT savedRef = context->GetStencilRef();
    context->OMSetDepthStencilState(m_Skinning.depthState, 0);
    // With points each vertex is processed once and in order, so output vertex n comes from input
    // vertex n. A triangle strip would emit shared vertices several times.
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    context->Draw(static_cast<UINT>(vertexCount < 0 ? 0 : vertexCount), 0);
    context->OMSetDepthStencilState(savedDepth, savedRef);
    if (savedDepth != nullptr)
        savedDepth->Release();
    if (lastThisFrame)
    {
        context->VSSetShader(static_cast<ID3D11VertexShader*>(m_Skinning.savedShaders[0]), nullptr, 0);
        context->GSSetShader(static_cast<ID3D11GeometryShader*>(m_Skinning.savedShaders[1]), nullptr, 0);
        context->PSSetShader(static_cast<ID3D11PixelShader*>(m_Skinning.savedShaders[2]), nullptr, 0);
        m_AppliedShaders[kShaderVertex] = m_Skinning.savedShaders[0];
        m_AppliedShaders[kShaderGeometry] = m_Skinning.savedShaders[1];
        m_AppliedShaders[kShaderFragment] = m_Skinning.savedShaders[2];
        if (m_Skinning.savedTopologyKnown)
            SetTopology(m_Skinning.savedTopology);
        else
            m_TopologyKnown = false;
        ID3D11ShaderResourceView* none = nullptr;
        context->VSSetShaderResources(0, 1, &none);
        m_Skinning.bound = nullptr;
    }
    ID3D11Buffer* noTarget = nullptr;
    // This happens on every call, not just the last, because a buffer cannot be read as vertex
    // input while it is still a stream output target.
    context->SOSetTargets(1, &noTarget, &zero);
}
