/*
 * Creates, fills and locks Direct3D 9 vertex and index buffers, and builds native vertex
 * declarations from channel layouts. One buffer class serves both kinds: a flag selects which
 * native pointer is live, and locking goes through their common base. The buffer mode decides
 * usage, memory pool and lock flags together, so these have to change as a set. UpdateNative must
 * have created the buffer before LockNative can succeed, and a successful lock is ended by
 * UnlockNative.
 */
#include "Runtime/GfxDevice/D3D/D3D9Buffers.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

using namespace d3d;

namespace
{
bool IsDynamicD3D9Mode(int mode)
{
    return mode == kGfxBufferModeDynamic || mode == kGfxBufferModeDynamicNoDiscard;
}

std::uint32_t LockFlagsFor(int mode, int offset)
{
    if (mode == kGfxBufferModeDynamic)
        return D3DLOCK_DISCARD;
    // Offset 0 starts a new pass through the buffer and takes fresh memory. Later offsets promise
    // not to touch data the GPU may still be reading, so the lock need not wait.
    if (mode == kGfxBufferModeDynamicNoDiscard)
        return offset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    // Discard and no-overwrite are valid only for buffers created with dynamic usage, so the other
    // modes lock without flags.
    return 0;
}

void CountD3D9Upload(bool index, int bytes)
{
    // Uploads are counted only while a device exists and its frame timer is running.
    if (!IsGfxDevice())
        return;
    GfxDeviceStats& stats = GetRealGfxDevice().GetFrameStats();
    if (!stats.timerRunning)
        return;
    if (index)
    {
        ++stats.indexUploads;
        stats.indexUploadBytes += static_cast<std::uint64_t>(bytes);
    }
    else
    {
        ++stats.vertexUploads;
        stats.vertexUploadBytes += static_cast<std::uint64_t>(bytes);
    }
}
} // namespace

D3D9Buffer* BufferD3D9::Native() const
{
    return m_Index ? static_cast<D3D9Buffer*>(m_IndexBuffer) : static_cast<D3D9Buffer*>(m_VertexBuffer);
}

void BufferD3D9::ReleaseNative()
{
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    m_IndexBuffer = nullptr;
    m_VertexBuffer = nullptr;
    // A zero size keeps the fields consistent with having no buffer, also when the creation that
    // follows fails.
    m_Size = 0;
}

void BufferD3D9::UpdateNative(int mode, int tag, int size, const void* data)
{
    m_Tag = tag;
    // The native buffer is reused only if size and mode both match; a smaller size also recreates
    // it.
    if (Native() == nullptr || size != m_Size || mode != m_Mode)
    {
        m_Mode = mode;
        ReleaseNative();
        const bool dynamic = IsDynamicD3D9Mode(mode);
        const std::uint32_t usage = dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : 0;
        // Direct3D 9 does not allow dynamic usage in the managed pool. Default-pool buffers must
        // be released before a device reset, while managed ones survive it.
        const D3DPOOL pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        IDirect3DDevice9* device = GetD3DDevice();
        // Stays in place when there is no device or the size is not positive, so those cases take
        // the failure path below.
        HRESULT result = D3DERR_INVALIDCALL;
        if (device != nullptr && size > 0)
            result = m_Index ? device->CreateIndexBuffer(static_cast<std::uint32_t>(size), usage,
                                                         D3DFMT_INDEX16, pool, &m_IndexBuffer, nullptr)
                             : device->CreateVertexBuffer(static_cast<std::uint32_t>(size), usage, 0, pool,
                                                          &m_VertexBuffer, nullptr);
        if (FAILED(result) || Native() == nullptr)
        {
            // With both pointers null, the next update tries to create the buffer again.
            m_IndexBuffer = nullptr;
            m_VertexBuffer = nullptr;
            printf_console("D3D9: failed to create %s buffer of size %d [%s]\n", m_Index ? "index" : "vertex",
                           size, GetD3D9ErrorText(result));
            return;
        }
        m_Size = size;
    }
    // Null data only allocates; the contents are then written through LockNative.
    if (data == nullptr)
        return;
    void* target = nullptr;
    // Offset 0 makes both dynamic modes discard, which fits because the copy replaces the whole
    // buffer. The data must hold at least m_Size bytes.
    if (SUCCEEDED(Native()->Lock(0, static_cast<std::uint32_t>(m_Size), &target, LockFlagsFor(m_Mode, 0))) &&
        target != nullptr)
    {
        std::memcpy(target, data, static_cast<size_t>(m_Size));
        UnlockNative();
    }
}

void* BufferD3D9::LockNative(int offset, int size)
{
    const char* kind = m_Index ? "index" : "vertex";
    D3D9Buffer* native = Native();
    if (native == nullptr)
    {
        printf_console("D3D9: attempt to lock null %s buffer\n", kind);
        return nullptr;
    }
    // For an index buffer, size 0 means the whole buffer.
    const int lockSize = m_Index && size == 0 ? m_Size : size;
    void* pointer = nullptr;
    // Negative values are rejected before the casts, which would turn -1 into 4294967295.
    const HRESULT result = offset < 0 || lockSize < 0 ? D3DERR_INVALIDCALL
                                                      : native->Lock(static_cast<std::uint32_t>(offset),
                                                                     static_cast<std::uint32_t>(lockSize),
                                                                     &pointer, LockFlagsFor(m_Mode, offset));
    if (FAILED(result) || pointer == nullptr)
    {
        printf_console("D3D9: failed to lock %s buffer %p of size %i [%s]\n", kind,
                       static_cast<void*>(native), m_Size, GetD3D9ErrorText(result));
        return nullptr;
    }
    CountD3D9Upload(m_Index, m_Index ? m_Size : size);
    return pointer;
}

void BufferD3D9::UnlockNative()
{
    D3D9Buffer* native = Native();
    if (native == nullptr)
        return;
    const HRESULT result = native->Unlock();
    if (FAILED(result))
        printf_console("D3D9: failed to unlock %s buffer %p of size %i [%s]\n", m_Index ? "index" : "vertex",
                       static_cast<void*>(native), m_Size, GetD3D9ErrorText(result));
}

// ---- Vertex declarations ----

namespace
{
struct ChannelSemantic
{
    std::uint8_t usage;
    std::uint8_t index;
};
// Indexed by channel number: channels 3 to 6 become texture coordinates 0 to 3, and channel 7 is
// the tangent.
const ChannelSemantic kChannelSemantics[kD3D9VertexChannelCount] = {
    {D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0},   {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_TEXCOORD, 1}, {D3DDECLUSAGE_TEXCOORD, 2},
    {D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_TANGENT, 0},
};

std::uint8_t DeclTypeOf(int format, int dimension)
{
    // The float types are consecutive, so dimension 3 gives FLOAT1 + 2, which is FLOAT3.
    if (format == 0 && dimension >= 1 && dimension <= 4)
        return static_cast<std::uint8_t>(D3DDECLTYPE_FLOAT1 + (dimension - 1));
    if (format == 1 && dimension == 2)
        return D3DDECLTYPE_FLOAT16_2;
    if (format == 1 && dimension == 4)
        return D3DDECLTYPE_FLOAT16_4;
    // A colour is one packed four-byte value, so its dimension is not looked at.
    if (format == 2)
        return D3DDECLTYPE_D3DCOLOR;
    return D3DDECLTYPE_UNUSED;
}
} // namespace

std::vector<D3DVERTEXELEMENT9> MakeD3D9VertexElements(const D3D9ChannelInfo channels[kD3D9VertexChannelCount])
{
    std::vector<D3DVERTEXELEMENT9> elements;
    // Grouping by stream puts the elements in ascending stream order, and in channel order within
    // a stream. A channel on stream 4 or higher is left out.
    for (int stream = 0; stream < 4; ++stream)
        for (int channel = 0; channel < kD3D9VertexChannelCount; ++channel)
        {
            const D3D9ChannelInfo& info = channels[channel];
            if (info.dimension == 0 || info.stream != stream)
                continue;
            elements.push_back({static_cast<std::uint16_t>(stream), info.offset,
                                DeclTypeOf(info.format, info.dimension), 0, kChannelSemantics[channel].usage,
                                kChannelSemantics[channel].index});
        }
    // The runtime reads elements up to this end marker, so it is present even when no channel is.
    elements.push_back(D3DDECL_END());
    return elements;
}

VertexDeclarationD3D9::~VertexDeclarationD3D9()
{
    if (m_Native != nullptr)
        m_Native->Release();
}

VertexDeclaration* VertexDeclarationCacheD3D9::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    D3D9ChannelInfo channels[kD3D9VertexChannelCount];
    std::memcpy(channels, &layout, sizeof(channels));
    const std::vector<D3DVERTEXELEMENT9> elements = MakeD3D9VertexElements(channels);
    // Stays null without a device or when creation fails; the caller still gets a declaration
    // object, holding null.
    IDirect3DVertexDeclaration9* native = nullptr;
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->CreateVertexDeclaration(elements.data(), &native);
    // The new object takes over the reference from the create call and releases it in its
    // destructor.
    return new VertexDeclarationD3D9(native);
}

void VertexDeclarationCacheD3D9::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}
