// The Direct3D 9 device's buffers and draws.

#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"

using namespace d3d;

IndexBuffer* GfxDeviceD3D9::CreateIndexBuffer()
{
    IndexBufferD3D9* buffer = new IndexBufferD3D9();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D9::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                      int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<IndexBufferD3D9*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D9::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<IndexBufferD3D9*>(buffer)->Lock(static_cast<int>(firstIndex * 2),
                                                       static_cast<int>(count * 2));
}

void GfxDeviceD3D9::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<IndexBufferD3D9*>(buffer)->Unlock();
}

void GfxDeviceD3D9::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<IndexBufferD3D9*>(buffer);
}

VertexBuffer* GfxDeviceD3D9::CreateVertexBuffer()
{
    VertexBufferD3D9* buffer = new VertexBufferD3D9();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D9::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<VertexBufferD3D9*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D9::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<VertexBufferD3D9*>(buffer)->Lock(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceD3D9::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<VertexBufferD3D9*>(buffer)->Unlock();
}

void GfxDeviceD3D9::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferD3D9*>(buffer);
}

void GfxDeviceD3D9::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration, const ChannelAssigns&)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || IsD3D9DeviceLost())
        return;
    for (int i = 0; i < streamCount; ++i)
    {
        const VertexBufferD3D9* buffer =
            streams != nullptr ? static_cast<const VertexBufferD3D9*>(streams[i].buffer) : nullptr;
        if (buffer == nullptr || buffer->GetNativeBuffer() == nullptr)
            return;
        device->SetStreamSource(static_cast<std::uint32_t>(i), buffer->GetNativeBuffer(), 0,
                                streams[i].stride);
    }
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    if (indices != nullptr)
    {
        indexBuffer = static_cast<IndexBufferD3D9*>(indices)->GetNativeBuffer();
        if (indexBuffer == nullptr)
            return;
    }
    const VertexDeclarationD3D9* d3dDeclaration = static_cast<const VertexDeclarationD3D9*>(declaration);
    device->SetVertexDeclaration(d3dDeclaration != nullptr ? d3dDeclaration->GetNative() : nullptr);

    bool firstDrawn = true;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const D3D9Primitives primitives =
            GetD3D9Primitives(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount);
        if (primitives.count == 0)
            continue;
        if (indexBuffer != nullptr)
        {
            device->SetIndices(indexBuffer);
            device->DrawIndexedPrimitive(primitives.type, static_cast<std::int32_t>(range.baseVertex),
                                         range.firstVertex, range.vertexCount, range.firstIndexByte / 2,
                                         primitives.count);
        }
        else
            device->DrawPrimitive(primitives.type, range.firstVertex, primitives.count);
        if (m_Stats.timerRunning)
        {
            m_Stats.generalPrimitives += static_cast<int>(primitives.count);
            m_Stats.plain.primitives += static_cast<int>(primitives.count);
            m_Stats.plain.vertices += static_cast<int>(range.vertexCount);
            ++m_Stats.plain.drawCalls;
            if (firstDrawn)
                ++m_Stats.plain.calls;
        }
        firstDrawn = false;
    }
}
