#pragma once
// Index and vertex buffers of the Direct3D 11 device: one native buffer each, re-created when
// the size or the update mode changes and rewritten in place (a discarding map) when a
// dynamic buffer keeps both. Mode 2 buffers map continuing writes (offset above 0) without
// discarding, so several draws can append into one buffer within a frame.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

enum
{
    // The mode of a buffer whose native buffer was released.
    kD3D11BufferModeReleased = 5
};

class BufferD3D11
{
public:
    d3d::ID3D11Buffer* GetNativeBuffer() const { return m_Buffer; }
    int GetD3D11Mode() const { return m_NativeMode; }
    int GetTag() const { return m_Tag; }
    int GetNativeSize() const { return m_Size; }
    // Drops the native buffer: mode 5, size 0.
    void ReleaseNative();

protected:
    BufferD3D11(bool index) : m_Index(index) {}
    ~BufferD3D11() { ReleaseNative(); }
    // A writable pointer at `offset` into the mapped buffer, or null (logged).
    void* LockNative(int offset, int size);
    void UnlockNative();
    bool CreateNative(int mode, int size, const void* data);
    void CountUpload(int bytes) const;

    bool m_Index;
    int m_NativeMode = 0;
    int m_Tag = 0;
    int m_Size = 0;
    d3d::ID3D11Buffer* m_Buffer = nullptr;
};

class IndexBufferD3D11 final : public IndexBuffer, public BufferD3D11
{
public:
    IndexBufferD3D11() : BufferD3D11(true) {}
    void Update(int mode, int tag, int size, const void* data);
    void* Lock(int offset, int size) { return LockNative(offset, size); }
    void Unlock() { UnlockNative(); }
};

class VertexBufferD3D11 final : public VertexBuffer, public BufferD3D11
{
public:
    VertexBufferD3D11() : BufferD3D11(false) {}
    void Update(int mode, int tag, int size, const void* data);
    void* Lock(int offset, int size) { return LockNative(offset, size); }
    void Unlock() { UnlockNative(); }
};
