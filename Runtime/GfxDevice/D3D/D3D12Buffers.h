#pragma once
// Index, vertex and compute buffers of the Direct3D 12 device: one committed buffer each,
// in an upload heap for the dynamic modes (written directly through a map) and in a default
// heap for static and GPU-written ones (written through the shared upload memory and a GPU
// copy). A whole-buffer map of a buffer the GPU may still read replaces the resource, so the
// CPU never writes memory in use; partial maps write in place.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDeviceD3D12;

enum
{
    // The mode of a buffer whose resource was released (or could not be made).
    kD3D12BufferModeReleased = 5,
};

enum D3D12BufferKind
{
    kD3D12BufferVertex = 0,
    kD3D12BufferIndex = 1,
    kD3D12BufferCompute = 2,
};

class BufferD3D12
{
public:
    BufferD3D12(GfxDeviceD3D12& device, D3D12BufferKind kind) : m_Device(device), m_Kind(kind) {}
    ~BufferD3D12() { Release(); }
    BufferD3D12(const BufferD3D12&) = delete;
    BufferD3D12& operator=(const BufferD3D12&) = delete;

    // Re-creates the resource when there is none or the size or heap class changes, then
    // writes `data` (null: nothing) over the start of the buffer.
    void Update(int mode, int tag, int size, const void* data);
    // A writable pointer at `offset`, or null (logged). Offset 0 with size 0 or the whole
    // size maps everything.
    void* Map(int offset, int size);
    // Ends the write of the last Map with its range as the written range.
    void Unmap();
    // The resource goes to the deferred-release queue: mode 5, size 0.
    void Release();
    // The frame that last draws from the buffer (the frame fence's next value).
    void MarkUsed(std::uint64_t frameFenceValue) { m_LastUse = frameFenceValue; }

    d3d::ID3D12Resource* GetResource() const { return m_Resource; }
    int GetD3D12Mode() const { return m_Mode; }
    int GetTag() const { return m_Tag; }
    int GetNativeSize() const { return m_Size; }
    D3D12BufferKind GetKind() const { return m_Kind; }
    std::uint64_t GetLastUse() const { return m_LastUse; }
    std::uint32_t GetWriteBegin() const { return m_WriteBegin; }
    std::uint32_t GetWriteEnd() const { return m_WriteEnd; }

private:
    bool CreateNative(int size);
    void CountUpload(int bytes) const;

    GfxDeviceD3D12& m_Device;
    int m_Mode = 0;
    int m_Tag = 0;
    int m_Size = 0;
    D3D12BufferKind m_Kind;
    d3d::ID3D12Resource* m_Resource = nullptr;
    std::uint64_t m_LastUse = 0;
    std::uint32_t m_WriteBegin = 0;
    std::uint32_t m_WriteEnd = 0;
};

class IndexBufferD3D12 final : public IndexBuffer, public BufferD3D12
{
public:
    explicit IndexBufferD3D12(GfxDeviceD3D12& device) : BufferD3D12(device, kD3D12BufferIndex) {}
};

class VertexBufferD3D12 final : public VertexBuffer, public BufferD3D12
{
public:
    explicit VertexBufferD3D12(GfxDeviceD3D12& device) : BufferD3D12(device, kD3D12BufferVertex) {}
};
