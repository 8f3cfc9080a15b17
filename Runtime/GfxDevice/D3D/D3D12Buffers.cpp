/*
 * Manages the memory behind one vertex, index or compute buffer. Update replaces the resource when
 * its size or heap kind no longer fits, then writes through Map for upload heaps or records a copy
 * from upload memory for default heaps. Map and Unmap share a write range that also tells whether
 * a mapping is open. Replaced resources go to a deferred release queue, since the GPU may still be
 * using them.
 */
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include <cstdio>
#include <cstring>

using namespace d3d;

namespace
{
// Modes 1 and 2 live in upload heaps, 0 and 3 in default heaps.
bool IsUploadMode(int mode)
{
    return mode == 1 || mode == 2;
}
} // namespace

// Creates the resource for the current m_Mode, which callers must set first. On failure the buffer
// is left released with size 0, so a later Update tries again.
bool BufferD3D12::CreateNative(int size)
{
    ID3D12Device* device = GetD3D12Device();
    const bool upload = IsUploadMode(m_Mode);
    const std::uint32_t flags = m_Mode == 3 || m_Kind == kD3D12BufferCompute
                                    ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                    : D3D12_RESOURCE_FLAG_NONE;
    // Direct3D 12 requires upload heap resources to start in GENERIC_READ and stay there. Default
    // heap buffers start in COMMON and are transitioned when used.
    const D3D12_RESOURCE_STATES initial =
        upload ? D3D12_RESOURCE_STATE_GENERIC_READ : D3D12_RESOURCE_STATE_COMMON;
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = upload ? D3D12_HEAP_TYPE_UPLOAD : D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    const D3D12_RESOURCE_DESC desc = BuildBufferResourceDesc(static_cast<std::uint64_t>(size), flags, 0);
    // Starting from E_FAIL sends a missing device or a size of 0 or less through the same failure
    // path as a refused creation.
    HRESULT result = E_FAIL;
    if (device != nullptr && size > 0)
        result = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, initial, nullptr,
                                                 IID_ID3D12Resource, reinterpret_cast<void**>(&m_Resource));
    if (FAILED(result) || m_Resource == nullptr)
    {
        printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", size,
                       static_cast<unsigned>(result));
        SafeRelease(&m_Resource);
        m_Mode = kD3D12BufferModeReleased;
        m_Size = 0;
        return false;
    }
    // Indexed by m_Kind, so the order must follow the kind constants.
    static const char* const kNames[] = {"VertexBuffer-%d", "IndexBuffer-%d", "ComputeBuffer-%d"};
    char name[64];
    std::snprintf(name, sizeof(name), kNames[m_Kind], size);
    m_Device.SetDebugName(m_Resource, name);
    m_Size = size;
    // Registers the starting state for the new resource; it has to equal the state passed to
    // CreateCommittedResource, or later transitions would begin from the wrong one.
    m_Device.SetResourceState(m_Resource, initial);
    return true;
}

// Adds to the frame statistics for vertex and index buffers; compute buffers are not counted. A
// negative size counts as an upload of 0 bytes.
void BufferD3D12::CountUpload(int bytes) const
{
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    const std::uint64_t count = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    if (m_Kind == kD3D12BufferVertex)
    {
        ++stats.vertexUploads;
        stats.vertexUploadBytes += count;
    }
    else if (m_Kind == kD3D12BufferIndex)
    {
        ++stats.indexUploads;
        stats.indexUploadBytes += count;
    }
}

void BufferD3D12::Update(int mode, int tag, int size, const void* data)
{
    m_Tag = tag;
    // A change between modes 1 and 2 keeps the resource, because both use upload heaps. A new size
    // always replaces it, even a smaller one.
    if (m_Resource == nullptr || size != m_Size || IsUploadMode(mode) != IsUploadMode(m_Mode))
    {
        Release();
        // Release has just set the mode to released, so the wanted one is stored again before
        // CreateNative reads it.
        m_Mode = mode;
        m_Size = 0;
        if (!CreateNative(size))
            return;
    }
    // Null data is a plain allocation: the buffer exists with the requested size and nothing is
    // uploaded.
    if (data == nullptr)
        return;
    if (IsUploadMode(m_Mode))
    {
        // Offset 0 with size 0 asks for the whole buffer, which lets Map swap in a new resource if
        // the GPU still uses the old one.
        void* memory = Map(0, 0);
        if (memory == nullptr)
            return;
        std::memcpy(memory, data, static_cast<std::size_t>(size));
        Unmap();
        return;
    }
    D3D12CommandContext* context = m_Device.GetCurrentContext();
    if (context == nullptr)
        return;
    const std::uint32_t bytes = static_cast<std::uint32_t>(size);
    D3D12UploadBuffer* upload = context->GetUploadBuffer(bytes, 0, false);
    if (upload == nullptr)
    {
        // The upload memory is at its limit: what was recorded runs, then a forced request.
        m_Device.FlushCommandList(context);
        upload = context->GetUploadBuffer(bytes, 0, true);
        if (upload == nullptr)
            return;
    }
    // Takes the next free bytes of the upload buffer: with 256 used and 100 requested, the data
    // goes to offset 256 and used becomes 356. Advancing it keeps the next upload from overwriting
    // data that the recorded copy has yet to read.
    const std::uint32_t offset = upload->used;
    std::memcpy(upload->mapped + offset, data, bytes);
    upload->used = offset + bytes;
    context->Transition(m_Resource, D3D12_RESOURCE_STATE_COPY_DEST);
    context->GetList()->CopyBufferRegion(m_Resource, 0, upload->resource, offset, bytes);
    // The copy needs COPY_DEST, and later reads need a read state, so the buffer is moved back
    // right after it.
    context->Transition(m_Resource, D3D12_RESOURCE_STATE_GENERIC_READ);
    CountUpload(size);
}

void* BufferD3D12::Map(int offset, int size)
{
    if (m_Resource == nullptr)
    {
        printf_console("d3d12: attempting to map a null buffer\n");
        return nullptr;
    }
    // Widening to 64 bits keeps the sum from overflowing: offset 2147483000 plus size 1000 exceeds
    // the int range.
    if (offset < 0 || size < 0 || static_cast<std::int64_t>(offset) + size > m_Size)
    {
        printf_console("d3d12: mapping [%d, %d) is outside a buffer of size %d\n", offset, offset + size,
                       m_Size);
        return nullptr;
    }
    // A partial write stays in the current resource, since replacing it would lose the other
    // bytes. For a buffer of 1024, Map(256, 128) records the range 256 to 384 and returns the
    // address at byte 256.
    if (offset != 0 || (size != 0 && size != m_Size))
    {
        m_WriteBegin = static_cast<std::uint32_t>(offset);
        m_WriteEnd = static_cast<std::uint32_t>(offset + size);
    }
    else
    {
        // The GPU may still read this frame's contents: a whole write takes a new resource.
        if (m_LastUse > m_Device.GetFrameFence().GetCompletedValue())
        {
            // Release clears both size and mode, so they are saved here for the replacement.
            const int keep = m_Size;
            const int mode = m_Mode;
            Release();
            m_Mode = mode;
            if (!CreateNative(keep))
                return nullptr;
        }
        m_WriteBegin = 0;
        m_WriteEnd = static_cast<std::uint32_t>(m_Size);
    }
    void* mapped = nullptr;
    const HRESULT result = m_Resource->Map(0, nullptr, &mapped);
    if (FAILED(result) || mapped == nullptr)
    {
        printf_console("d3d12: failed to map buffer %p of size %i [0x%X].\n", static_cast<void*>(m_Resource),
                       m_Size, static_cast<unsigned>(result));
        // An empty range makes a following Unmap do nothing, as no mapping is open.
        m_WriteBegin = m_WriteEnd = 0;
        return nullptr;
    }
    CountUpload(size);
    return static_cast<std::uint8_t*>(mapped) + offset;
}

void BufferD3D12::Unmap()
{
    // Equal ends mean nothing is mapped, so a repeated call returns here.
    if (m_WriteBegin == m_WriteEnd || m_Resource == nullptr)
        return;
    D3D12_RANGE written;
    written.Begin = m_WriteBegin;
    written.End = m_WriteEnd;
    m_Resource->Unmap(0, &written);
    m_WriteBegin = m_WriteEnd = 0;
}

void BufferD3D12::Release()
{
    if (m_Resource != nullptr)
    {
        // The tracking entry goes first, while the pointer still identifies this resource.
        ForgetResource(m_Resource);
        // Queued for one past the frame fence's current value: at 41 it waits for 42, so commands
        // already recorded can still use the resource.
        QueueDeferredRelease(kDeferredReleaseCOM, m_Resource, m_Device.GetFrameFence().GetValue() + 1);
        m_Resource = nullptr;
    }
    m_Mode = kD3D12BufferModeReleased;
    m_Size = 0;
    m_WriteBegin = m_WriteEnd = 0;
}
