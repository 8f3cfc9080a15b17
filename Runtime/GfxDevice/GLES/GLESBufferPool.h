#pragma once
// The process-wide pool of the core/ES device's GL buffers. A buffer its user lets go is
// kept while the GPU may still read it (drawn with in the last four frames), then offered
// again to the next request of the same usage kind and a similar size; buffers that stay
// unused are deleted, large ones sooner than small ones. Only the thread that owns the GL
// context uses the pool; it is unlocked.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <map>

class DataBufferGLES;
class GLESApi;

enum
{
    // DataBufferGLES usage kinds 0 to 8, one free list each.
    kGLESBufferUsageCount = 9,
    // A buffer drawn with fewer frames ago than this may still be read by the GPU.
    kGLESBufferInFlightFrames = 4,
    // The free lists are pruned on every frame divisible by this.
    kGLESBufferCollectInterval = 10,
};

class GLESBufferPool
{
public:
    GLESBufferPool() = default;
    GLESBufferPool(const GLESBufferPool&) = delete;
    GLESBufferPool& operator=(const GLESBufferPool&) = delete;
    // Deletes every buffer it holds (DeleteAllBuffers).
    ~GLESBufferPool();

    // The call layer the buffers create, fill and delete their GL buffers through, and
    // whether the driver maps buffer ranges. The device attaches itself at initialisation;
    // without a call layer no GL call is made.
    void Attach(GLESApi* api, bool mappedRanges);
    GLESApi* Api() const { return m_Api; }
    bool HasMappedRanges() const { return m_MappedRanges; }

    // The clock of every frame stamp of the pool's buffers; starts at 0.
    uint32_t GetFrame() const { return m_Frame; }

    // A free buffer of the usage kind of at least `size` bytes (the smallest such, keeping
    // its own size), unless that one holds twice the request or more; else a new buffer of
    // exactly that size and kind, without GL storage until its first write.
    DataBufferGLES* GetBuffer(size_t size, int usage);
    // Takes a buffer back (DataBufferGLES::Release calls this): onto the pending list while
    // it is in flight, else into the free list of its kind.
    void Release(DataBufferGLES* buffer);

    // Once per frame (the device's EndFrame): advances the frame, moves buffers no longer in
    // flight from the pending to the free lists, and every tenth frame prunes.
    void FrameTick();
    // Deletes free buffers whose idle frames plus min(size x 50 / 300000, 50) reach 59.
    void CollectUnusedBuffers();
    // Deletes every pending and free buffer with its GL buffer.
    void DeleteAllBuffers();
    // The same without any GL call: each GL name is cleared first (the context's objects are
    // already gone).
    void ForgetAllBuffers();

    size_t PendingCount() const { return m_Pending.size(); }
    size_t FreeCount(int usage) const;

private:
    void InsertFree(DataBufferGLES* buffer);
    void DestroyAll(bool forget);

    uint32_t m_Frame = 0;
    dynamic_array<DataBufferGLES*> m_Pending;
    std::multimap<size_t, DataBufferGLES*> m_Free[kGLESBufferUsageCount];
    GLESApi* m_Api = nullptr;
    bool m_MappedRanges = false;
};

// The process-wide pool, created (under the device's memory label) on the first call.
GLESBufferPool& GetGLESBufferPool();
// Null until the first GetGLESBufferPool.
GLESBufferPool* GetGLESBufferPoolIfExists();
// Deletes every buffer, frees the pool and clears the process-wide pointer (device
// destructor); nothing when there is no pool.
void DestroyGLESBufferPool();
