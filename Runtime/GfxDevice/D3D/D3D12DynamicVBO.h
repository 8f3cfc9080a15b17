#pragma once
// The Direct3D 12 dynamic geometry buffer: chunk memory is carved, 1 KiB aligned, out of the
// device's persistently mapped upload buffers and drawn from there through vertex and index
// buffer views, so no buffer is created, mapped or copied per chunk. The upload buffers go
// back to the device's pool once per frame, tagged with the submission fence, and are
// reused only after the GPU has read them.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstdint>
#include <vector>

class GfxDeviceD3D12;
struct D3D12UploadBuffer;

// A chunk's record: where its memory lives on the GPU. Records come from a process-wide
// pool and stay on its live list until the frame's end recycles those that got memory.
struct D3D12ChunkRecord : DynamicVBOChunk
{
    std::uint64_t vertexAddress = 0; // 0: no vertex memory yet
    std::uint64_t indexAddress = 0;
    std::uint32_t vertexBytes = 0;
    std::uint32_t indexBytes = 0;
    D3D12ChunkRecord* next = nullptr;
};

enum
{
    kD3D12ChunkRecordsPerBlock = 255,
    kD3D12DynamicAlignment = 1024,
};

// A block of the record pool; a free record's first byte holds the index of the next free one.
struct D3D12ChunkRecordBlock
{
    D3D12ChunkRecord records[kD3D12ChunkRecordsPerBlock];
    D3D12ChunkRecordBlock* next;
    std::uint8_t freeHead;
    std::uint8_t freeCount;
};

class DynamicVBOD3D12 : public DynamicVBO
{
public:
    explicit DynamicVBOD3D12(GfxDeviceD3D12& device);
    ~DynamicVBOD3D12() override;

    // A fresh record per request (the handle's earlier one is recycled at the frame's end);
    // false with both pointers null when no memory can be had or nothing would be drawn.
    bool GetChunk(std::uint32_t stride, std::uint32_t vertexCount, std::uint32_t indexCount,
                  GfxPrimitiveType topology, DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, std::uint32_t actualVertices,
                      std::uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                   VertexDeclaration* declaration, std::uint32_t stride = 0, std::uint32_t firstVertex = 0,
                   std::uint32_t vertexCount = 0, std::uint32_t firstIndexByte = 0,
                   std::uint32_t indexCount = 0) override;
    // Gives the records that got memory back to the pool.
    void EndFrame() override { RecycleChunkRecords(); }
    // The record stays on the live list until the frame's end.
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

    D3D12ChunkRecord* AllocateChunkRecord();
    void RecycleChunkRecords();
    void* AllocateVertexMemory(std::uint32_t bytes, D3D12ChunkRecord& chunk);
    void* AllocateIndexMemory(std::uint32_t bytes, D3D12ChunkRecord& chunk);
    // Once per frame with the submission fence's current value: every upload buffer goes
    // back to the device's pool, and the next allocation starts with none.
    void ReleaseUploadBuffers(std::uint64_t fenceValue);

    const std::vector<D3D12UploadBuffer*>& GetUploadBuffers() const { return m_UploadBuffers; }

private:
    void* Allocate(std::uint32_t bytes, std::uint64_t& address);
    void FreeRecord(D3D12ChunkRecord* record);

    GfxDeviceD3D12& m_Device;
    std::vector<D3D12UploadBuffer*> m_UploadBuffers;
};

// Records of the process-wide pool that are on the live list, and blocks it holds.
std::size_t GetD3D12LiveChunkRecordCount();
std::size_t GetD3D12ChunkRecordBlockCount();
