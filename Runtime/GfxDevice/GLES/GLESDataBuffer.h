#pragma once
// The GL buffers of the core/ES device: DataBufferGLES, one GL buffer with its size, usage
// kind and frame stamps, recycled through the buffer pool; and the device's index and
// vertex buffers on top, which write through a mapped range or through a CPU staging copy.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>

class GLESApi;
class GLESBufferPool;

// Usage kinds of DataBufferGLES (5 and 8 are valid kinds this back end does not choose).
enum GLESDataBufferUsage
{
    kGLESUsageStaticVertex = 0,
    kGLESUsageDynamicVertex = 1,
    kGLESUsageStreamVertex = 2,
    kGLESUsageStaticIndex = 3,
    kGLESUsageDynamicIndex = 4,
    kGLESUsageComputeConstants = 6,
    kGLESUsageComputeBuffer = 7,
};

// The bind target of a kind above 8: a buffer of such a kind is never written.
constexpr int kGLESNoBindTarget = int(0xDEADDEAD);

// The GL usage hint of a kind: static draw for 0, 3 and 5, static copy for 2, dynamic draw
// otherwise (also for an invalid kind).
uint32_t GetGLESBufferUsageHint(int usage);
// The buffer-target kind (GLESApi) a buffer of the kind is bound to for uploads, maps and
// copies; kGLESNoBindTarget above 8.
int GetGLESBufferBindTarget(int usage, bool isMali, bool copyBuffers);

class DataBufferGLES
{
public:
    // No GL buffer yet; a kind above 8 logs "ERROR: Invalid DataBufferGLES usage: <kind>".
    DataBufferGLES(GLESBufferPool& pool, size_t size, int usage);
    // Deletes the GL buffer when it has one (ForgetGLBuffer first to skip that).
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Storage of `size` bytes (reallocating an existing GL buffer), filled from `data` when
    // given.
    void Allocate(size_t size, const void* data);
    // Allocate(size, none) when nothing is allocated or `size` exceeds the storage.
    void EnsureAllocated(size_t size);
    // Into unallocated storage a whole-buffer write from 0 allocates with the data; any other
    // write allocates the full size first. Stamps the modified frame.
    void Write(size_t offset, size_t size, const void* data);
    // Allocates when needed; null when the driver maps nothing or the kind is invalid.
    void* Map(size_t offset, size_t length, uint32_t access);
    // Only when the driver maps buffer ranges.
    void FlushMappedRange(size_t offset, size_t length);
    // Stamps the modified frame unless the mapping was read-only.
    void Unmap();
    // Copies from another buffer's GL buffer; allocates when needed.
    void CopyFrom(const DataBufferGLES& source, size_t readOffset, size_t writeOffset, size_t size);

    // Stamps the last use for drawing with the pool's current frame.
    void MarkUsed();
    // Fewer than four frames since the last use for drawing (unsigned 32-bit arithmetic).
    bool IsInFlight() const;
    // Hands the buffer back to its pool; the caller no longer uses it.
    void Release();
    // Clears the GL name without deleting it (the context's objects are gone).
    void ForgetGLBuffer() { m_Buffer = 0; }

    GLESBufferPool& GetPool() const { return *m_Pool; }
    uint32_t GetGLBuffer() const { return m_Buffer; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetUsageHint() const { return m_UsageHint; }
    // kGLESNoBindTarget for an invalid kind.
    int GetBindTarget() const;
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocatedFrame() const { return m_AllocatedFrame; }
    uint32_t GetModifiedFrame() const { return m_ModifiedFrame; }
    // 0 for a buffer never drawn with.
    uint32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    GLESApi* Api() const;
    bool Writable() const;

    GLESBufferPool* m_Pool;
    uint32_t m_Buffer = 0;
    size_t m_Size;
    int m_Usage;
    uint32_t m_UsageHint;
    bool m_Allocated = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocatedFrame = 0;
    uint32_t m_ModifiedFrame = 0;
    uint32_t m_LastUsedFrame = 0;
};

// The part the index and vertex buffers of this back end share: the current data buffer
// from the pool, the usage kind its engine mode gives, and the staging copy of drivers
// without mapped ranges.
class GLESBufferContents
{
public:
    GLESBufferContents(GLESBufferPool& pool, bool isIndex);
    // Releases the data buffer to the pool; the staging copy is freed with the object.
    ~GLESBufferContents();
    GLESBufferContents(const GLESBufferContents&) = delete;
    GLESBufferContents& operator=(const GLESBufferContents&) = delete;

    // The device's UpdateIndexBuffer / UpdateVertexBuffer: a changed mode swaps the usage
    // kind and lets the data buffer go; then `size` bytes from `data` (none: storage only)
    // into a data buffer that is large enough and not in flight.
    void Update(GfxBufferMode mode, uint32_t value, size_t size, const void* data);
    // Where the caller writes `size` bytes (0: the buffer's size) at `offset`: a mapped range
    // of the data buffer when the driver maps ranges, else the staging copy at the offset.
    void* BeginWrite(size_t offset, size_t size);
    // Finishes the write begun last: flushes and unmaps a mapped range, or copies the
    // staging bytes into the data buffer (and frees the copy of a static buffer).
    void EndWrite(size_t size);
    // A current data buffer of at least `size` bytes that is not in flight; a streamed
    // vertex buffer's storage is allocated at once.
    void EnsureDataBuffer(size_t size);
    // Stamps the data buffer's last use for drawing.
    void MarkUsed();

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    GfxBufferMode GetEngineMode() const { return m_Mode; }
    uint32_t GetValue() const { return m_Value; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    const dynamic_array<uint8_t>& GetStaging() const { return m_Staging; }

private:
    void ReleaseData();

    GLESBufferPool* m_Pool;
    bool m_IsIndex;
    GfxBufferMode m_Mode = kGfxBufferModeStatic;
    uint32_t m_Value = 0;
    size_t m_Size = 0;
    int m_Usage;
    DataBufferGLES* m_Data = nullptr;
    dynamic_array<uint8_t> m_Staging{kMemDynamicArray};
    size_t m_StagingOffset = 0;
    bool m_MappedWrite = false;
};

// The device's index and vertex buffers; the device links them into its lists.
class IndexBufferGLES final : public IndexBuffer, public GLESBufferContents
{
public:
    explicit IndexBufferGLES(GLESBufferPool& pool) : GLESBufferContents(pool, true) {}
};
class VertexBufferGLES final : public VertexBuffer, public GLESBufferContents
{
public:
    explicit VertexBufferGLES(GLESBufferPool& pool) : GLESBufferContents(pool, false) {}
};

// The device's own buffer behind a buffer, or null for none or another kind: an exact type
// check (both types are final), which at every draw costs less than a cast through their two
// bases.
inline IndexBufferGLES* AsGLESIndexBuffer(IndexBuffer* buffer)
{
    return buffer != nullptr && typeid(*buffer) == typeid(IndexBufferGLES) ? static_cast<IndexBufferGLES*>(buffer)
                                                                          : nullptr;
}
inline VertexBufferGLES* AsGLESVertexBuffer(VertexBuffer* buffer)
{
    return buffer != nullptr && typeid(*buffer) == typeid(VertexBufferGLES) ? static_cast<VertexBufferGLES*>(buffer)
                                                                           : nullptr;
}
