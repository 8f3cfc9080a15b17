/*
 * Hands out write space in the device's dynamic vertex and index buffers and turns the written
 * geometry into draws. GetChunk opens the writes through BeginWrite, ReleaseChunk trims the counts
 * and closes them through FinishWrite, and DrawChunk takes buffers and offsets from the chunk
 * record, so the calls must come in that order. Chunks share the current buffer positions and byte
 * offsets, so one must be released before the next is requested. Quads the device cannot draw
 * natively become indexed triangles on release. EndFrame rewinds the positions, after which new
 * chunks overwrite old ones.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <type_traits>

// Deletes only the record; the buffers it names belong to the geometry buffer. Resetting the
// handle makes a second call harmless and lets GetChunk allocate a new record.
void DynamicVBO::FreeChunk(DynamicVBOChunkHandle& handle)
{
    delete handle.chunk;
    handle = DynamicVBOChunkHandle();
}

DynamicGeometryBuffer::DynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBytes,
                                             uint32_t minIndexBytes)
    : m_Device(device), m_Mode(mode), m_MinVertexBytes(minVertexBytes), m_MinIndexBytes(minIndexBytes)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
}

DynamicGeometryBuffer::~DynamicGeometryBuffer()
{
    for (VertexBuffer* buffer : m_VertexBuffers)
        m_Device.DeleteVertexBuffer(buffer);
    for (IndexBuffer* buffer : m_IndexBuffers)
        m_Device.DeleteIndexBuffer(buffer);
}

namespace
{
// Rounds up to a power of two: 5 gives 8, 8 stays 8, 0 gives 1. Values above 0x80000000 have no
// 32-bit power above them and come back unchanged; the loop stops there before the shift would
// overflow to 0.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}
} // namespace

// Chooses the buffer for the next write, creates or resizes it as needed and opens it at the
// offset. `current` and `offset` are the caller's shared position and are updated in place. Null
// means no space could be had.
template <typename Buffer>
void* DynamicGeometryBuffer::BeginWrite(std::vector<Buffer*>& buffers, int& current, uint32_t& offset,
                                        uint32_t bytes, uint32_t stride, uint32_t minBytes, Buffer*& chosen,
                                        bool isIndex)
{
    if (m_Mode == 2)
    {
        if (current < 0)
        {
            current = 0;
        }
        else
        {
            // The offset is rounded up to a multiple of the stride because DrawChunk turns it into
            // a whole base vertex: offset 100 with stride 24 becomes 120, which is vertex 5.
            if (stride > 1)
                offset = (offset + stride - 1) / stride * stride;
            // A chunk that would end exactly at the buffer's end also moves on to the next buffer.
            if (current < int(buffers.size()) && offset + bytes >= buffers[current]->GetBufferSize())
            {
                ++current;
                offset = 0;
            }
        }
    }
    else
    {
        ++current;
        offset = 0;
    }
    if (current >= int(buffers.size()))
    {
        Buffer* created = nullptr;
        if constexpr (std::is_same_v<Buffer, VertexBuffer>)
            created = m_Device.CreateVertexBuffer();
        else
            created = m_Device.CreateIndexBuffer();
        if (created == nullptr)
            return nullptr;
        buffers.push_back(created);
        // An earlier failed creation can leave the position beyond the end of the list, so it is
        // set to the slot really filled.
        current = int(buffers.size()) - 1;
    }
    Buffer* buffer = buffers[current];
    const uint32_t required = std::max(bytes, minBytes);
    const size_t size = buffer->GetBufferSize();
    uint32_t newSize = 0;
    if (m_Mode == 2)
    {
        // Kept when large enough; the move to the next buffer above already left room
        // for these bytes behind the offset.
        if (size < required)
            newSize = NextPowerOfTwo(required);
    }
    else if (size != required)
    {
        // Here the size must match exactly, so a reused buffer is also made smaller when the new
        // chunk needs less.
        newSize = required;
    }
    if (newSize != 0)
    {
        // A null source sets only the size; the contents come through the write opened below. Mode
        // 4 is passed to the device as mode 1.
        if constexpr (std::is_same_v<Buffer, VertexBuffer>)
            m_Device.UpdateVertexBuffer(buffer, GfxBufferMode(m_Mode == 4 ? 1 : m_Mode),
                                        kGfxBufferModeDynamic, int(newSize), nullptr, 0);
        else
            m_Device.UpdateIndexBuffer(buffer, GfxBufferMode(m_Mode == 4 ? 1 : m_Mode), kGfxBufferModeDynamic,
                                       int(newSize), nullptr, 0);
    }
    // Catches a resize that did not take effect, before a write could run past the buffer's end.
    if (buffer->GetBufferSize() < offset + bytes)
        return nullptr;
    chosen = buffer;
    // Vertex writes are opened in bytes, index writes in 16-bit elements, hence the halving.
    if constexpr (std::is_same_v<Buffer, VertexBuffer>)
        return m_Device.BeginWriteVertices(buffer, offset, bytes);
    else
        return m_Device.BeginWriteIndices(buffer, offset / 2, bytes / 2);
}

// On failure the chunk record stays in the handle, for another request or FreeChunk, but must not
// be drawn.
bool DynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                     GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    // Held draws take their own chunks: they go before this one is open.
    FlushHeldDraws();
    if (handle.chunk == nullptr)
        handle.chunk = new DynamicVBOChunk();
    DynamicVBOChunk& chunk = *handle.chunk;
    chunk.indexed = indexCount != 0;
    chunk.stride = stride;
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
    chunk.topology = topology;
    chunk.vertexBuffer = nullptr;
    chunk.indexBuffer = nullptr;
    handle.vbPtr = nullptr;
    handle.ibPtr = nullptr;

    const bool quadsToConvert = topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads;
    bool ok = true;
    if (quadsToConvert)
    {
        // The caller writes its quad indices into this CPU array, as the index buffer space is
        // taken only on release, when the real count is known. The array is shared, so its pointer
        // is valid only until then.
        m_QuadIndices.assign(indexCount, 0);
        handle.ibPtr = indexCount != 0 ? m_QuadIndices.data() : nullptr;
    }
    // The product is formed in 64 bits so that a size beyond the 32-bit offsets is refused instead
    // of wrapping to a small one.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    if (vertexBytes > 0xFFFFFFFFu)
        ok = false;
    else if (vertexBytes > 0)
    {
        handle.vbPtr = BeginWrite(m_VertexBuffers, m_CurrentVB, m_VBOffset, uint32_t(vertexBytes), stride,
                                  m_MinVertexBytes, chunk.vertexBuffer, false);
        ok = handle.vbPtr != nullptr;
    }
    if (ok && !quadsToConvert && indexCount != 0)
    {
        handle.ibPtr =
            static_cast<uint16_t*>(BeginWrite(m_IndexBuffers, m_CurrentIB, m_IBOffset, indexCount * 2u,
                                              stride, m_MinIndexBytes, chunk.indexBuffer, true));
        ok = handle.ibPtr != nullptr;
    }
    if (!ok)
    {
        // Closes with zero counts a vertex write already opened when the index write fails,
        // without moving the offsets.
        FinishWrite(handle, 0, 0);
        handle.vbPtr = nullptr;
        handle.ibPtr = nullptr;
        return false;
    }
    chunk.frame = m_Frame;
    return true;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                                         uint32_t actualIndices)
{
    if (handle.chunk == nullptr)
        return;
    DynamicVBOChunk& chunk = *handle.chunk;
    // Clamped so that the offsets cannot advance past the space that was reserved.
    actualVertices = std::min(actualVertices, chunk.vertexCount);
    actualIndices = std::min(actualIndices, chunk.indexCount);
    chunk.vertexCount = actualVertices;
    chunk.indexCount = actualIndices;
    if (chunk.topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
    {
        // Quads without indices are counted by their vertices and get generated ones: 8 vertices
        // make 2 quads, 12 indices and 24 bytes. One to three left over at the end make no quad.
        const uint32_t a = chunk.indexed ? actualIndices : actualVertices;
        const uint32_t quads = a / 4;
        uint32_t written = 0;
        if (quads > 0)
        {
            uint16_t* out =
                static_cast<uint16_t*>(BeginWrite(m_IndexBuffers, m_CurrentIB, m_IBOffset, 12 * quads,
                                                  chunk.stride, m_MinIndexBytes, chunk.indexBuffer, true));
            if (out != nullptr)
            {
                for (uint32_t q = 0; q < quads; ++q)
                {
                    uint16_t v[4];
                    for (uint32_t k = 0; k < 4; ++k)
                        v[k] = chunk.indexed ? m_QuadIndices[q * 4 + k] : uint16_t(q * 4 + k);
                    const uint16_t six[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
                    std::copy(six, six + 6, out + q * 6);
                }
                written = 6 * quads;
            }
        }
        chunk.indexed = written != 0;
        chunk.topology = kPrimitiveTriangles;
        chunk.indexCount = written;
        // Swapping with an empty vector frees the storage, which clearing would keep.
        std::vector<uint16_t>().swap(m_QuadIndices);
    }
    FinishWrite(handle, chunk.vertexCount, chunk.indexCount);
}

void DynamicGeometryBuffer::FinishWrite(DynamicVBOChunkHandle& handle, uint32_t vertexCount,
                                        uint32_t indexCount)
{
    DynamicVBOChunk& chunk = *handle.chunk;
    // The start offsets are recorded before they advance. For converted quads BeginWrite has just
    // set the index offset, so this must run after the conversion.
    chunk.vertexByteOffset = m_VBOffset;
    chunk.indexByteOffset = m_IBOffset;
    const uint32_t vertexBytes = vertexCount * chunk.stride;
    m_VBOffset += vertexBytes;
    m_IBOffset += indexCount * 2;
    if (chunk.vertexBuffer != nullptr)
        m_Device.EndWriteVertices(chunk.vertexBuffer, vertexBytes);
    if (chunk.indexBuffer != nullptr)
        m_Device.EndWriteIndices(chunk.indexBuffer, indexCount);
}

void DynamicGeometryBuffer::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                                      VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                                      uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    if (handle.chunk == nullptr)
        return;
    const DynamicVBOChunk& chunk = *handle.chunk;
    if ((chunk.indexed && chunk.indexCount == 0) || chunk.vertexCount == 0)
        return;
    stride = stride != 0 ? stride : chunk.stride;
    vertexCount = vertexCount != 0 ? vertexCount : chunk.vertexCount;
    indexCount = indexCount != 0 ? indexCount : chunk.indexCount;
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(chunk.topology);
    range.vertexCount = vertexCount;
    // The chunk's place in the shared buffer is expressed as a base vertex, so indices stay
    // relative to the chunk's own first vertex. A stride passed by the caller must therefore
    // divide the byte offset evenly.
    const uint32_t baseVertex = (stride != 0 ? chunk.vertexByteOffset / stride : 0) + firstVertex;
    if (chunk.indexed)
    {
        range.indexCount = indexCount;
        // The caller's byte offset counts from the chunk's first index, not from the start of the
        // buffer.
        range.firstIndexByte = firstIndexByte + chunk.indexByteOffset;
        range.baseVertex = baseVertex;
    }
    else
    {
        range.firstVertex = baseVertex;
    }
    VertexStreamSource stream;
    stream.buffer = chunk.vertexBuffer;
    stream.stride = stride;
    m_Device.DrawBuffers(chunk.indexed ? chunk.indexBuffer : nullptr, &stream, 1, &range, 1, declaration,
                         channels);
}

void DynamicGeometryBuffer::EndFrame()
{
    // Mode 2 goes back to its first buffer; the other modes go to -1 because BeginWrite advances
    // before use. The buffers themselves are kept for the next frame.
    if (m_CurrentVB != -1)
        m_CurrentVB = m_Mode == 2 ? 0 : -1;
    if (m_CurrentIB != -1)
        m_CurrentIB = m_Mode == 2 ? 0 : -1;
    m_VBOffset = 0;
    m_IBOffset = 0;
    ++m_Frame;
    // Skips the value that a chunk record holds before its first successful request.
    if (m_Frame == 0xFFFFFFFFu)
        m_Frame = 0;
}
