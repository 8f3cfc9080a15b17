#pragma once
// Index and vertex buffers of the Direct3D 9 device and its vertex declarations. A buffer
// keeps one native buffer, re-created only when the size or the update mode changes; static
// buffers live in the managed pool (they survive a reset), dynamic ones in the default pool
// and lock with DISCARD, or, in mode 2, with NOOVERWRITE when writing on past offset 0.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>

class BufferD3D9
{
public:
    int GetD3D9Mode() const { return m_Mode; }
    int GetTag() const { return m_Tag; }
    int GetNativeSize() const { return m_Size; }
    // True for a managed-pool buffer with contents (mode 0), which survives a reset.
    bool HoldsStaticData() const { return m_Size != 0 && m_Mode == kGfxBufferModeStatic; }
    // Releases the native buffer.
    void ReleaseNative();

protected:
    explicit BufferD3D9(bool index) : m_Index(index) {}
    ~BufferD3D9() { ReleaseNative(); }
    d3d::D3D9Buffer* Native() const;
    void UpdateNative(int mode, int tag, int size, const void* data);
    // A writable pointer for `size` bytes at `offset` (index buffers: 0 locks the whole
    // buffer), or null (logged).
    void* LockNative(int offset, int size);
    void UnlockNative();

    bool m_Index;
    int m_Mode = 0;
    int m_Tag = 0;
    int m_Size = 0;
    d3d::IDirect3DIndexBuffer9* m_IndexBuffer = nullptr;
    d3d::IDirect3DVertexBuffer9* m_VertexBuffer = nullptr;
};

class IndexBufferD3D9 final : public IndexBuffer, public BufferD3D9
{
public:
    IndexBufferD3D9() : BufferD3D9(true) {}
    void Update(int mode, int tag, int size, const void* data) { UpdateNative(mode, tag, size, data); }
    void* Lock(int offset, int size) { return LockNative(offset, size); }
    void Unlock() { UnlockNative(); }
    d3d::IDirect3DIndexBuffer9* GetNativeBuffer() const { return m_IndexBuffer; }
    void ResetForLostDevice() override { ReleaseNative(); }
};

class VertexBufferD3D9 final : public VertexBuffer, public BufferD3D9
{
public:
    VertexBufferD3D9() : BufferD3D9(false) {}
    void Update(int mode, int tag, int size, const void* data) { UpdateNative(mode, tag, size, data); }
    void* Lock(int offset, int size) { return LockNative(offset, size); }
    void Unlock() { UnlockNative(); }
    d3d::IDirect3DVertexBuffer9* GetNativeBuffer() const { return m_VertexBuffer; }
    void ResetForLostDevice() override { ReleaseNative(); }
};

// Per channel (vertex, normal, colour, uv0 to uv3, tangent): stream, offset, format (0 float,
// 1 half, 2 colour) and dimension (0: absent).
struct D3D9ChannelInfo
{
    std::uint8_t stream, offset, format, dimension;
};
enum
{
    kD3D9VertexChannelCount = 8
};

// The declaration elements of a channel layout: by stream 0 to 3, then channel order, and
// the end marker.
std::vector<d3d::D3DVERTEXELEMENT9>
MakeD3D9VertexElements(const D3D9ChannelInfo channels[kD3D9VertexChannelCount]);

class VertexDeclarationD3D9 : public VertexDeclaration
{
public:
    explicit VertexDeclarationD3D9(d3d::IDirect3DVertexDeclaration9* native) : m_Native(native) {}
    ~VertexDeclarationD3D9() override;
    d3d::IDirect3DVertexDeclaration9* GetNative() const { return m_Native; }

private:
    d3d::IDirect3DVertexDeclaration9* m_Native; // one reference owned, null when creation failed
};

class VertexDeclarationCacheD3D9 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D9() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
