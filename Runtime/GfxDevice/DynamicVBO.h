#pragma once
// Geometry rebuilt every frame (immediate drawing, sprites, lines, the device's own utility
// drawing) goes through the device's dynamic geometry buffer: the caller asks for a chunk
// of vertex and index space, writes into the returned pointers, releases the chunk with
// the counts it actually wrote and draws it. DynamicGeometryBuffer suballocates the
// device's own vertex and index buffers: modes 1 and 4 give each chunk a buffer of its
// own per frame, mode 2 appends chunks into shared buffers.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class ChannelAssigns;
class GfxDevice;

struct DynamicVBOChunk
{
    bool indexed = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    uint32_t frame = 0xFFFFFFFFu;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// Owned by the caller; the chunk record is made on the first request and reused.
struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    uint16_t* ibPtr = nullptr;
    DynamicVBOChunk* chunk = nullptr;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    // Space for vertexCount vertices of `stride` bytes and indexCount 16-bit indices; false
    // (both pointers null) when anything fails.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                          GfxPrimitiveType topology, DynamicVBOChunkHandle& handle) = 0;
    // How much was written (at most what was asked); closes the chunk for drawing.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                              uint32_t actualIndices) = 0;
    // Draws a released chunk; zero arguments take the chunk's own values.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           VertexDeclaration* declaration, uint32_t stride = 0, uint32_t firstVertex = 0,
                           uint32_t vertexCount = 0, uint32_t firstIndexByte = 0,
                           uint32_t indexCount = 0) = 0;
    virtual void EndFrame() {}
    // Frees the handle's chunk record.
    virtual void FreeChunk(DynamicVBOChunkHandle& handle);
};

class DynamicGeometryBuffer : public DynamicVBO
{
public:
    // Modes 1, 2 or 4; minimum buffer sizes in bytes (0: none).
    DynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBytes = 0,
                          uint32_t minIndexBytes = 0);
    ~DynamicGeometryBuffer() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                      uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                   VertexDeclaration* declaration, uint32_t stride = 0, uint32_t firstVertex = 0,
                   uint32_t vertexCount = 0, uint32_t firstIndexByte = 0, uint32_t indexCount = 0) override;
    // Restarts writing at the beginning of the buffers.
    void EndFrame() override;

    int GetMode() const { return m_Mode; }
    uint32_t GetFrame() const { return m_Frame; }
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }

private:
    template <typename Buffer>
    void* BeginWrite(std::vector<Buffer*>& buffers, int& current, uint32_t& offset, uint32_t bytes,
                     uint32_t stride, uint32_t minBytes, Buffer*& chosen, bool isIndex);
    void FinishWrite(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount);

    GfxDevice& m_Device;
    int m_Mode;
    std::vector<VertexBuffer*> m_VertexBuffers;
    std::vector<IndexBuffer*> m_IndexBuffers;
    int m_CurrentVB = -1;
    int m_CurrentIB = -1;
    uint32_t m_VBOffset = 0;
    uint32_t m_IBOffset = 0;
    uint32_t m_MinVertexBytes;
    uint32_t m_MinIndexBytes;
    uint32_t m_Frame = 0;
    std::vector<uint16_t> m_QuadIndices;
};
