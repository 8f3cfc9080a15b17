// The legacy OpenGL device's index and vertex buffers, vertex arrays and draws.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include <algorithm>
#include <cstring>

namespace
{
// Keeps index and vertex data in GL buffer objects or in client memory and draws from either
// through one path. Creation registers an object, an update gives it storage, and the begin and
// end write calls map and unmap a range of it. A draw turns the channel assignments into array
// slots, points the usable ones at their streams, disables the rest and then issues a GL call per
// range. Buffer bindings, array pointers and enable flags are cached on the device, so GL calls
// that bypass these caches would make later draws read the wrong data.
constexpr int kGLArraySlotCount = 28;
// Slots 0 to 2 are position, colour and normal, 4 to 11 texture coordinate units 0 to 7, and 12 to
// 27 generic attributes 0 to 15. Slot 3 has no GL array.
constexpr int kGLArraySlotTexCoord0 = 4;
constexpr int kGLArraySlotGeneric0 = 12;

GLenum GLVertexFormatType(int format)
{
    static const GLenum kTypes[] = {GL_FLOAT, GL_HALF_FLOAT_ARB, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    return format >= 0 && format < int(std::size(kTypes)) ? kTypes[format] : GL_FLOAT;
}

GLenum GLPrimitiveMode(int topology)
{
    static const GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS,
                                    GL_LINES,     GL_LINE_STRIP,     GL_POINTS};
    return topology >= 0 && topology < int(std::size(kModes)) ? kModes[topology] : GL_TRIANGLES;
}

// The cast is unchecked, so the pointer must be an IndexBufferGL. Null gives null, and the callers
// here dereference the result at once, so they test the buffer first.
GLBufferStorage* StorageOf(IndexBuffer* buffer)
{
    return buffer != nullptr ? &static_cast<IndexBufferGL*>(buffer)->storage : nullptr;
}
GLBufferStorage* StorageOf(VertexBuffer* buffer)
{
    return buffer != nullptr ? &static_cast<VertexBufferGL*>(buffer)->storage : nullptr;
}
} // namespace

int GetGLPrimitiveCount(int topology, int count)
{
    // Integer division drops partial primitives: 7 indices as triangles count 2. A triangle strip
    // of 5 indices counts 3, and the clamp keeps a strip of 1 from giving -1.
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return std::max(count - 2, 0);
    case kPrimitiveQuads:
        return count / 4;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return std::max(count - 1, 0);
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

VertexDeclaration* GfxDeviceGL::DeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    auto* declaration = new VertexDeclarationGL();
    // A raw byte copy, so VertexChannelsLayout must be at least as large as channels and have the
    // same byte layout. A change to one needs the same change in the other.
    std::memcpy(static_cast<void*>(declaration->channels), &layout, sizeof(declaration->channels));
    return declaration;
}

void GfxDeviceGL::DeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_Declarations.GetVertexDecl(layout);
}

void GfxDeviceGL::BindBufferCached(GLenum target, GLuint name)
{
    // The reference makes the assignment at the end update the device member itself. Targets other
    // than the element array share the vertex entry. A stale entry here would make the early
    // return skip a bind that GL needs.
    int& cached = target == GL_ELEMENT_ARRAY_BUFFER_ARB ? m_BoundIndexBuffer : m_BoundVertexBuffer;
    if (cached == int(name))
        return;
    m_GL.BindBuffer(target, name);
    cached = int(name);
}

void GfxDeviceGL::UpdateBuffer(GLBufferStorage& buffer, GLenum target, int mode, int tag, int size,
                               const void* data)
{
    if (buffer.mappedSize != 0)
        UnmapBuffer(buffer, target);
    buffer.tag = tag;
    size = std::max(size, 0);
    // Storage is replaced when there is no GL name yet or when the mode or size changed. Client
    // memory has name 0, so each update of it comes through here. A GL buffer with the same mode
    // and size keeps its storage and is rewritten through the mapping at the end.
    if (buffer.name == 0 || mode != buffer.mode || size != buffer.size)
    {
        buffer.mode = mode;
        buffer.size = size;
        if (mode == kGLBufferModeClientMemory)
        {
            if (buffer.name != 0)
            {
                BindBufferCached(target, 0);
                m_GL.DeleteBuffers(1, &buffer.name);
                buffer.name = 0;
            }
            buffer.clientData.resize(size_t(size)); // bytes added are zeroed
            if (data != nullptr && size > 0)
                std::memcpy(buffer.clientData.data(), data, size_t(size));
            buffer.streaming = false;
            return;
        }
        // The swap frees the memory, which clear would keep. The vector must be empty for a GL
        // buffer because MapBuffer and DrawBuffers tell the two kinds apart by clientData.empty().
        std::vector<uint8_t>().swap(buffer.clientData);
        if (buffer.name != 0)
        {
            // GL drops the binding of a bound buffer when it is deleted, and GenBuffers may return
            // the same number again. With the old number still cached, BindBufferCached would take
            // the new buffer as bound and skip the bind BufferData depends on.
            if ((target == GL_ELEMENT_ARRAY_BUFFER_ARB ? m_BoundIndexBuffer : m_BoundVertexBuffer) ==
                int(buffer.name))
                (target == GL_ELEMENT_ARRAY_BUFFER_ARB ? m_BoundIndexBuffer : m_BoundVertexBuffer) = 0;
            m_GL.DeleteBuffers(1, &buffer.name);
            buffer.name = 0;
        }
        m_GL.GenBuffers(1, &buffer.name);
        ResetBufferBindingsOutsideFrame();
        BindBufferCached(target, buffer.name);
        m_GL.BufferData(target, size, data, mode == 0 ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
        // Streaming needs both a nonzero mode and no initial data. The flag later selects explicit
        // flushing in MapBuffer and UnmapBuffer.
        buffer.streaming = data == nullptr && mode != 0;
        return;
    }
    if (data != nullptr)
    {
        void* destination = MapBuffer(buffer, target, 0, 0);
        if (destination != nullptr)
            std::memcpy(destination, data, size_t(size));
        UnmapBuffer(buffer, target);
    }
}

void* GfxDeviceGL::MapBuffer(GLBufferStorage& buffer, GLenum target, int offset, int size)
{
    if (buffer.IsNull())
    {
        printf_console("GL: attempt to use null buffer\n");
        return nullptr;
    }
    if (buffer.mappedSize != 0)
        UnmapBuffer(buffer, target);
    // Size 0 asks for the whole buffer, so it goes with offset 0: in a 100-byte buffer, offset 40
    // with size 0 becomes 40 + 100 and is refused. The check subtracts rather than adds, so large
    // values cannot overflow.
    if (size == 0)
        size = buffer.size;
    // A range outside the buffer is refused rather than handed out.
    if (offset < 0 || size < 0 || offset > buffer.size || size > buffer.size - offset)
    {
        printf_console("GL: buffer write range %d + %d outside a buffer of %d bytes\n", offset, size,
                       buffer.size);
        return nullptr;
    }
    buffer.mappedOffset = offset;
    // A nonzero mappedSize marks an open write, for client memory too. UpdateBuffer and
    // DestroyBuffer test it, and UnmapBuffer clears it.
    buffer.mappedSize = size;
    if (!buffer.clientData.empty())
        return buffer.clientData.data() + offset;
    ResetBufferBindingsOutsideFrame();
    BindBufferCached(target, buffer.name);
    const GraphicsCapsGL& gl = GetGraphicsCapsGL();
    const bool whole = offset == 0 && size == buffer.size;
    // Invalidating lets the driver give out fresh memory instead of waiting for draws that still
    // read the old bytes. The caller must therefore fill the whole range it asked for.
    if (gl.hasInvalidateSubData && buffer.streaming)
    {
        if (whole)
            m_GL.InvalidateBufferData(buffer.name);
        else
            m_GL.InvalidateBufferSubData(buffer.name, offset, size);
    }
    if (!gl.hasMapBufferRange)
    {
        // This call maps from the first byte, so the offset is added by hand. MapBufferRange below
        // returns a pointer already at the offset.
        uint8_t* mapped = static_cast<uint8_t*>(m_GL.MapBuffer(target, GL_WRITE_ONLY_ARB));
        return mapped != nullptr ? mapped + offset : nullptr;
    }
    // The invalidate bits discard the old contents of the buffer or range, so bytes left unwritten
    // become undefined. With explicit flush, written bytes are only sure to reach the buffer once
    // UnmapBuffer flushes them.
    const GLbitfield extra = buffer.streaming ? GL_MAP_FLUSH_EXPLICIT_BIT
                             : whole          ? GL_MAP_INVALIDATE_BUFFER_BIT
                                              : GL_MAP_INVALIDATE_RANGE_BIT;
    return m_GL.MapBufferRange(target, offset, size, GL_MAP_WRITE_BIT | extra);
}

void GfxDeviceGL::UnmapBuffer(GLBufferStorage& buffer, GLenum target)
{
    if (buffer.IsNull())
    {
        printf_console("OPENGL: attempt to use null buffer\n");
        return;
    }
    if (buffer.mappedSize != 0 && buffer.name != 0)
    {
        ResetBufferBindingsOutsideFrame();
        BindBufferCached(target, buffer.name);
        // The condition matches the one that chose GL_MAP_FLUSH_EXPLICIT_BIT, as GL rejects a
        // flush on a mapping made without it. The offset counts from the start of the mapped
        // range: a write of 64 bytes at 256 flushes from 0 for 64.
        if (buffer.streaming && GetGraphicsCapsGL().hasMapBufferRange)
            m_GL.FlushMappedBufferRange(target, 0, buffer.mappedSize);
        m_GL.UnmapBuffer(target);
    }
    buffer.mappedOffset = 0;
    buffer.mappedSize = 0;
}

void GfxDeviceGL::DestroyBuffer(GLBufferStorage& buffer, GLenum target)
{
    int& cached = target == GL_ELEMENT_ARRAY_BUFFER_ARB ? m_BoundIndexBuffer : m_BoundVertexBuffer;
    if (buffer.name != 0 && cached == int(buffer.name))
        cached = 0;
    if (buffer.mappedSize != 0)
        UnmapBuffer(buffer, target);
    if (buffer.name != 0)
        m_GL.DeleteBuffers(1, &buffer.name);
    buffer.name = 0;
    std::vector<uint8_t>().swap(buffer.clientData);
}

IndexBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    auto* buffer = new IndexBufferGL();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceGL::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                    int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, size_t(std::max(sizeInBytes, 0)));
    UpdateBuffer(*StorageOf(buffer), GL_ELEMENT_ARRAY_BUFFER_ARB, int(mode), int(secondMode), sizeInBytes,
                 data);
}

void* GfxDeviceGL::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    if (buffer == nullptr)
        return nullptr;
    // Indices are 16 bits, so positions and counts double into bytes: first 100 and count 50 give
    // offset 200 and size 100. A count of 0 arrives as size 0, the whole buffer.
    return MapBuffer(*StorageOf(buffer), GL_ELEMENT_ARRAY_BUFFER_ARB, int(firstIndex * 2), int(count * 2));
}

void GfxDeviceGL::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        UnmapBuffer(*StorageOf(buffer), GL_ELEMENT_ARRAY_BUFFER_ARB);
}

void GfxDeviceGL::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    DestroyBuffer(*StorageOf(buffer), GL_ELEMENT_ARRAY_BUFFER_ARB);
    UnregisterBuffer(buffer);
    // Deleting through the concrete type destroys the storage member too. It comes last because
    // both calls above are still given the object.
    delete static_cast<IndexBufferGL*>(buffer);
}

VertexBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    auto* buffer = new VertexBufferGL();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGL::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                     int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, size_t(std::max(sizeInBytes, 0)));
    UpdateBuffer(*StorageOf(buffer), GL_ARRAY_BUFFER_ARB, int(mode), int(secondMode), sizeInBytes, data);
}

void* GfxDeviceGL::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return MapBuffer(*StorageOf(buffer), GL_ARRAY_BUFFER_ARB, int(offset), int(size));
}

void GfxDeviceGL::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        UnmapBuffer(*StorageOf(buffer), GL_ARRAY_BUFFER_ARB);
}

void GfxDeviceGL::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    DestroyBuffer(*StorageOf(buffer), GL_ARRAY_BUFFER_ARB);
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferGL*>(buffer);
}

void GfxDeviceGL::BindArraySlot(int slot, const ArrayRecord& record)
{
    if (slot == 3)
    {
        printf_console("Warning: unspecified texcoord bound\n");
        return;
    }
    if (!(m_ArrayRecords[slot] == record))
    {
        m_ArrayRecords[slot] = record;
        // The pointer calls below capture the buffer bound at that moment, so the bind must come
        // first. With buffer 0 the pointer is a memory address, otherwise a byte offset.
        BindBufferCached(GL_ARRAY_BUFFER_ARB, record.buffer);
        if (slot == 0)
            m_GL.VertexPointer(record.components, record.type, record.stride, record.pointer);
        else if (slot == 1)
            m_GL.ColorPointer(record.components, record.type, record.stride, record.pointer);
        else if (slot == 2)
            m_GL.NormalPointer(record.type, record.stride, record.pointer);
        else if (slot < kGLArraySlotGeneric0)
        {
            // Texture coordinate calls act on the selected client unit: slot 6 selects unit 2.
            m_GL.ClientActiveTexture(GL_TEXTURE0_ARB + (slot - kGLArraySlotTexCoord0));
            m_GL.TexCoordPointer(record.components, record.type, record.stride, record.pointer);
        }
        else
            m_GL.VertexAttribPointer(slot - kGLArraySlotGeneric0, record.components, record.type, GL_TRUE,
                                     record.stride, record.pointer);
    }
    if (!m_ArrayEnabled[slot])
    {
        if (slot == 0)
            m_GL.EnableClientState(GL_VERTEX_ARRAY);
        else if (slot == 1)
            m_GL.EnableClientState(GL_COLOR_ARRAY);
        else if (slot == 2)
            m_GL.EnableClientState(GL_NORMAL_ARRAY);
        else if (slot < kGLArraySlotGeneric0)
        {
            m_GL.ClientActiveTexture(GL_TEXTURE0_ARB + (slot - kGLArraySlotTexCoord0));
            m_GL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
            m_GL.EnableVertexAttribArray(slot - kGLArraySlotGeneric0);
        m_ArrayEnabled[slot] = true;
    }
}

void GfxDeviceGL::DisableArraysOutside(uint32_t usedMask)
{
    static const GLenum kFixedArrays[] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGL& gl = GetGraphicsCapsGL();
    for (int slot = 0; slot < kGLArraySlotCount; ++slot)
    {
        if (!m_ArrayEnabled[slot] || (usedMask & (1u << slot)) != 0)
            continue;
        if (slot < 3)
            m_GL.DisableClientState(kFixedArrays[slot]);
        else if (slot >= kGLArraySlotTexCoord0 && slot < kGLArraySlotGeneric0)
        {
            if (slot - kGLArraySlotTexCoord0 >= caps.maxTexCoords)
                continue;
            m_GL.ClientActiveTexture(GL_TEXTURE0_ARB + (slot - kGLArraySlotTexCoord0));
            m_GL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else if (slot >= kGLArraySlotGeneric0)
        {
            if (slot - kGLArraySlotGeneric0 >= gl.maxVertexAttributes)
                continue;
            m_GL.DisableVertexAttribArray(slot - kGLArraySlotGeneric0);
        }
        m_ArrayEnabled[slot] = false;
        // Resetting the record makes the next use of the slot set its pointer again instead of
        // matching the old one.
        m_ArrayRecords[slot] = ArrayRecord();
    }
}

void GfxDeviceGL::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                              const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                              const ChannelAssigns& channels)
{
    if (ranges == nullptr || rangeCount <= 0)
        return;
    // Vertex arrays for the base vertex of the first range.
    const uint32_t targets = channels.GetTargetMap();
    const VertexDeclarationGL* layout = static_cast<const VertexDeclarationGL*>(declaration);
    uint32_t used = 0;
    // The shift ends the loop after the highest requested target: a map of 0x13 covers targets 0,
    // 1 and 4 and stops at 5.
    for (int target = 0; target < kGLArraySlotCount && (targets >> target) != 0; ++target)
    {
        if ((targets & (1u << target)) == 0)
            continue;
        const int source = channels.GetSourceForTarget(target);
        // A target skipped here or below gets no bit in used, so DisableArraysOutside turns its
        // array off and GL does not read a pointer left by an earlier draw.
        if (layout == nullptr || source < 0 || source >= 8)
            continue;
        const GLVertexChannel& channel = layout->channels[source];
        if (channel.dimension == 0)
        {
            // The mesh lacks the channel: a missing colour draws white.
            if (target == 1)
                m_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
            continue;
        }
        if (channel.stream >= streamCount || streams == nullptr || streams[channel.stream].buffer == nullptr)
            continue;
        const VertexStreamSource& stream = streams[channel.stream];
        const GLBufferStorage& storage = *StorageOf(stream.buffer);
        if (storage.IsNull())
            continue;
        used |= 1u << target;
        ArrayRecord record;
        record.buffer = storage.name;
        record.components = channel.dimension;
        record.type = GLVertexFormatType(channel.format);
        record.stride = int(stream.stride);
        const uint8_t* base = storage.clientData.empty() ? nullptr : storage.clientData.data();
        // With stride 32, base vertex 10 and channel offset 12 the pointer lies 332 bytes past the
        // base. For a GL buffer the base is null, which leaves the plain byte offset GL expects.
        record.pointer = base + size_t(stream.stride) * ranges[0].baseVertex + channel.offset;
        BindArraySlot(target, record);
    }
    DisableArraysOutside(used);
    BeforeDrawCall();

    int primitives = 0, vertices = 0;
    if (indices != nullptr)
    {
        const GLBufferStorage& storage = *StorageOf(indices);
        if (storage.IsNull())
            return;
        // Client memory has name 0, which unbinds the element buffer and makes GL read the last
        // DrawElements argument as an address. With another buffer bound it would be taken as an
        // offset.
        BindBufferCached(GL_ELEMENT_ARRAY_BUFFER_ARB, storage.name);
        const uint8_t* base = storage.clientData.empty() ? nullptr : storage.clientData.data();
        for (int i = 0; i < rangeCount; ++i)
        {
            const DrawBuffersRange& range = ranges[i];
            // firstIndexByte is already in bytes, so starting at index 30 means 60.
            m_GL.DrawElements(GLPrimitiveMode(range.topology), GLsizei(range.indexCount), GL_UNSIGNED_SHORT,
                              base + range.firstIndexByte);
            primitives += GetGLPrimitiveCount(range.topology, int(range.indexCount));
            vertices += int(range.vertexCount);
        }
    }
    else
    {
        for (int i = 0; i < rangeCount; ++i)
        {
            const DrawBuffersRange& range = ranges[i];
            m_GL.DrawArrays(GLPrimitiveMode(range.topology), GLint(range.firstVertex),
                            GLsizei(range.vertexCount));
            primitives += GetGLPrimitiveCount(range.topology, int(range.vertexCount));
            vertices += int(range.vertexCount);
        }
    }
    AddDrawCallStats(primitives, vertices, rangeCount);
}
