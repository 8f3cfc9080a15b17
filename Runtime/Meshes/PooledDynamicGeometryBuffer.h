#pragma once
// The player's dynamic geometry buffer: the device's DynamicGeometryBuffer with its chunk
// records taken from one process-wide pool of 255-record blocks, so per-frame geometry
// allocates nothing from the general heap after warm-up. A record goes back to the pool at
// the end of the frame in which it was freed (draws of that frame may still name it), once
// its frame stamp is not later than the frame ending; the stamp comparison survives the
// frame counter's wrap. The pool is shared by every device's buffer (a threaded device's
// worker included) and guarded by a lock of an atomic counter and a semaphore.

#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PooledDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    PooledDynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBytes = 0,
                                uint32_t minIndexBytes = 0);
    // Records still waiting for the end of a frame go back to the pool.
    ~PooledDynamicGeometryBuffer() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    // The record waits for the end of the frame; the handle is cleared at once.
    void FreeChunk(DynamicVBOChunkHandle& handle) override;
    // Recycles the freed records of this and past frames, then restarts the buffers.
    void EndFrame() override;

    // The device factory the player installs (SetDynamicVBOFactory).
    static DynamicVBO* Create(GfxDevice& device, int mode, uint32_t minVertexBytes, uint32_t minIndexBytes);

    // The pool as tests see it.
    static size_t GetPoolBlockCount();
    static size_t GetPoolFreeRecordCount();
    size_t GetPendingFreeCount() const { return m_Pending.size(); }
    // The shared frame counter records are stamped with (setting it is for tests).
    static uint32_t GetSharedFrame();
    static void SetSharedFrame(uint32_t frame);

private:
    // Freed records waiting for the end of their frame.
    std::vector<DynamicVBOChunk*> m_Pending;
};

// A record from the pool (zeroed, topology -1, never stamped), or null when none can be had.
DynamicVBOChunk* AllocatePooledChunk();
// Hands the record back; a record the pool did not make is deleted instead.
void ReleasePooledChunk(DynamicVBOChunk* chunk);
// True when the record was made by the pool.
bool IsPooledChunk(const DynamicVBOChunk* chunk);
// Whether a record stamped `stamp` may be recycled at the end of `frame`: stamped, and not
// later than the frame (modulo the counter's wrap).
bool IsChunkStampRecyclable(uint32_t stamp, uint32_t frame);
