#pragma once
// A test device whose vertex and index buffers keep their bytes in memory, so the dynamic
// geometry buffer can hand out chunks and tests can read what was written.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfxtest
{
class BytesVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
class BytesIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

template <class BaseDevice> class ByteBufferDevice : public BaseDevice
{
public:
    // The buffers the device's helpers made come from this class: they go back to it before
    // its part of the object is gone.
    ~ByteBufferDevice() override
    {
        this->ReleaseDynamicVBO();
        this->OnDelete();
    }
    IndexBuffer* CreateIndexBuffer() override { return new BytesIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new BytesVertexBuffer(); }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        static_cast<BytesVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void*, uint32_t) override
    {
        static_cast<BytesIndexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
};
} // namespace gfxtest
