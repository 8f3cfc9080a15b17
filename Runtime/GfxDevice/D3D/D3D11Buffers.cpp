/*
 * Creates, refills, maps and releases the Direct3D 11 buffers behind index and vertex data. Update
 * keeps the native buffer when it is dynamic and both size and mode are unchanged; otherwise it
 * releases the buffer and creates a new one. The shared base does the native work and adds uploads
 * to the device's frame statistics. Buffer pointer, mode and size together decide whether the next
 * Update can reuse the buffer, so they have to change together.
 */
#include "Runtime/GfxDevice/D3D/D3D11Buffers.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

using namespace d3d;

namespace
{
bool IsDynamicMode(int mode)
{
    return mode == kGfxBufferModeDynamic || mode == kGfxBufferModeDynamicNoDiscard;
}
} // namespace

// Can be called with no buffer present. Resetting mode and size along with the pointer makes the
// next Update take the creation path.
void BufferD3D11::ReleaseNative()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    m_Buffer = nullptr;
    m_NativeMode = kD3D11BufferModeReleased;
    m_Size = 0;
}

void BufferD3D11::CountUpload(int bytes) const
{
    // Without a device there are no statistics to add to, so the upload goes uncounted.
    if (!IsGfxDevice())
        return;
    GfxDeviceStats& stats = GetRealGfxDevice().GetFrameStats();
    if (!stats.timerRunning)
        return;
    if (m_Index)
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

// Only fills m_Buffer; the callers keep m_NativeMode and m_Size. The old buffer must be released
// beforehand, because its pointer is overwritten without a Release.
bool BufferD3D11::CreateNative(int mode, int size, const void* data)
{
    ID3D11Device* device = GetD3D11Device();
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = static_cast<UINT>(size);
    desc.Usage = IsDynamicMode(mode) ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
    desc.CPUAccessFlags = IsDynamicMode(mode) ? D3D11_CPU_ACCESS_WRITE : 0;
    desc.BindFlags =
        m_Index ? D3D11_BIND_INDEX_BUFFER
                : D3D11_BIND_VERTEX_BUFFER | (mode == kGfxBufferModeStreamOut ? D3D11_BIND_STREAM_OUTPUT : 0);
    D3D11_SUBRESOURCE_DATA initial;
    initial.pSysMem = data;
    HRESULT result = E_FAIL;
    // A size of zero or less is refused without calling the device and logged as E_INVALIDARG; a
    // missing device is logged as E_FAIL.
    if (device != nullptr && size > 0)
        result = device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, &m_Buffer);
    else if (device != nullptr)
        result = E_INVALIDARG;
    if (FAILED(result))
    {
        m_Buffer = nullptr;
        printf_console("d3d11: failed to create %s buffer of size %d [0x%X]\n", m_Index ? "index" : "vertex",
                       size, static_cast<unsigned>(result));
        return false;
    }
    return true;
}

void* BufferD3D11::LockNative(int offset, int size)
{
    const char* kind = m_Index ? "index" : "vertex";
    if (m_Buffer == nullptr)
    {
        printf_console("d3d11: attempt to lock null %s buffer\n", kind);
        return nullptr;
    }
    D3D11_MAP type = D3D11_MAP_WRITE;
    // Discard hands out fresh storage, so the GPU can go on reading the old contents. In the
    // no-discard mode only offset 0 does this: locks at 0, 256 and 512 discard once and then
    // append twice. The caller must not write over ranges the GPU may still be reading.
    if (m_NativeMode == kGfxBufferModeDynamic)
        type = D3D11_MAP_WRITE_DISCARD;
    else if (m_NativeMode == kGfxBufferModeDynamicNoDiscard)
        type = offset == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    D3D11_MAPPED_SUBRESOURCE mapped;
    ID3D11DeviceContext* context = GetD3D11Context();
    const HRESULT result = context != nullptr ? context->Map(m_Buffer, 0, type, 0, &mapped) : E_FAIL;
    // The order of the tests matters: mapped is filled in only when Map succeeds.
    if (FAILED(result) || mapped.pData == nullptr)
    {
        printf_console("d3d11: failed to lock %s buffer %p of size %i [0x%X].\n", kind,
                       static_cast<void*>(m_Buffer), m_Size, static_cast<unsigned>(result));
        return nullptr;
    }
    // Writes past the end of the native buffer would land outside it.
    if (offset < 0 || size < 0 || static_cast<std::int64_t>(offset) + size > m_Size)
    {
        // The map has already succeeded here, so it must be undone before null is returned. With a
        // size of 128, offset 96 and size 64 end at 160 and are refused. The sum is taken in 64
        // bits so that it cannot overflow.
        context->Unmap(m_Buffer, 0);
        printf_console("d3d11: failed to lock %s buffer %p of size %i [0x%X].\n", kind,
                       static_cast<void*>(m_Buffer), m_Size, static_cast<unsigned>(E_INVALIDARG));
        return nullptr;
    }
    CountUpload(size);
    // Map returns the start of the whole buffer, so the offset is added here.
    return static_cast<std::uint8_t*>(mapped.pData) + offset;
}

void BufferD3D11::UnlockNative()
{
    // Call it only after a LockNative that returned a pointer.
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->Unmap(m_Buffer, 0);
}

void IndexBufferD3D11::Update(int mode, int tag, int size, const void* data)
{
    m_Tag = tag;
    if (m_Buffer != nullptr && size == m_Size && mode == m_NativeMode && IsDynamicMode(mode))
    {
        // With no data the existing buffer and its contents stay; only the tag has changed.
        if (data == nullptr)
            return;
        D3D11_MAPPED_SUBRESOURCE mapped;
        ID3D11DeviceContext* context = GetD3D11Context();
        const HRESULT result =
            context != nullptr ? context->Map(m_Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) : E_FAIL;
        if (FAILED(result) || mapped.pData == nullptr)
        {
            printf_console("d3d11: failed to lock index buffer %p of size %i [0x%X].\n",
                           static_cast<void*>(m_Buffer), m_Size, static_cast<unsigned>(result));
            // Dropping the buffer makes the next Update create a new one instead of trying to map
            // this one again.
            ReleaseNative();
            return;
        }
        // After a discard the old contents are gone, so the whole buffer is rewritten.
        std::memcpy(mapped.pData, data, static_cast<size_t>(size));
        context->Unmap(m_Buffer, 0);
        CountUpload(size);
        return;
    }
    ReleaseNative();
    m_NativeMode = mode;
    m_Size = size;
    if (!CreateNative(mode, size, data))
    {
        // Resets the mode and size that were stored before the creation was tried.
        ReleaseNative();
        return;
    }
    if (data != nullptr)
        CountUpload(size);
}

void VertexBufferD3D11::Update(int mode, int tag, int size, const void* data)
{
    m_Tag = tag;
    if (m_Buffer != nullptr && size == m_Size && mode == m_NativeMode && IsDynamicMode(mode))
    {
        if (data == nullptr)
            return;
        // If Lock gives null the copy is skipped and the buffer is kept, whereas the index version
        // releases it.
        if (void* target = Lock(0, 0))
        {
            std::memcpy(target, data, static_cast<size_t>(size));
            Unlock();
        }
        return;
    }
    ReleaseNative();
    m_NativeMode = mode;
    // Stays 0 until creation has succeeded, so a failed Update does not leave the size of a buffer
    // that does not exist.
    m_Size = 0;
    if (!CreateNative(mode, size, data))
        return;
    SetD3D11DebugName(m_Buffer, Format("VertexBuffer-%d", size));
    m_Size = size;
    CountUpload(size);
}
