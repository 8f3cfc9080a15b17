#pragma once
// Reading and writing the items of graphics command records on a ThreadedStreamBuffer.
// Every item starts on a 4-byte boundary and occupies its size rounded up to 4 (padding
// written as zeros); addresses are 8 bytes here and are copied with memcpy, so no item
// needs more than 4-byte alignment in the stream.

#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

inline std::uint32_t GfxStreamRoundUp4(std::uint32_t size)
{
    return (size + 3u) & ~3u;
}

// Records of types the stream copies byte for byte: the channel assignment of a draw and
// the vertex channel layout that keys a vertex declaration.
const std::uint32_t kGfxChannelAssignsSize = 36;
const std::uint32_t kGfxVertexChannelsLayoutSize = 32;
// Vertex streams a draw can use.
const int kGfxMaxVertexStreams = 4;

// Bytes an address occupies in a record on this build.
const std::uint32_t kGfxStreamAddressSize = sizeof(void*);

// Reserves size bytes rounded up to 4; the padding is zeroed. Null when the stream failed.
inline void* GfxStreamReserve(ThreadedStreamBuffer& stream, std::uint32_t size)
{
    const std::uint32_t rounded = GfxStreamRoundUp4(size);
    std::uint8_t* p = static_cast<std::uint8_t*>(stream.GetWriteDataPointer(rounded));
    if (p != nullptr && rounded != size)
        std::memset(p + size, 0, rounded - size);
    return p;
}

template <typename T> inline void GfxStreamWrite(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied byte for byte");
    if (void* p = GfxStreamReserve(stream, sizeof(T)))
        std::memcpy(p, &value, sizeof(T));
}

inline void GfxStreamWriteBytes(ThreadedStreamBuffer& stream, const void* data, std::uint32_t size)
{
    if (size == 0)
        return;
    if (void* p = GfxStreamReserve(stream, size))
    {
        if (data != nullptr)
            std::memcpy(p, data, size);
        else
            std::memset(p, 0, size);
    }
}

inline void GfxStreamWriteAddress(ThreadedStreamBuffer& stream, const void* address)
{
    GfxStreamWrite(stream, address);
}

// A 32-bit length counting the terminating zero, then the characters and the zero.
inline void GfxStreamWriteString(ThreadedStreamBuffer& stream, const char* text)
{
    const std::uint32_t length = text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) + 1 : 1;
    GfxStreamWrite<std::uint32_t>(stream, length);
    if (std::uint8_t* p = static_cast<std::uint8_t*>(GfxStreamReserve(stream, length)))
    {
        if (length > 1)
            std::memcpy(p, text, length - 1);
        p[length - 1] = 0;
    }
}

// Reader side. A stream that cannot deliver (cut-short view) yields zeros.
inline const void* GfxStreamReadBytes(ThreadedStreamBuffer& stream, std::uint32_t size)
{
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer(GfxStreamRoundUp4(size));
}

template <typename T> inline T GfxStreamRead(ThreadedStreamBuffer& stream)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied byte for byte");
    T value;
    if (const void* p = GfxStreamReadBytes(stream, sizeof(T)))
        std::memcpy(&value, p, sizeof(T));
    else
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
    return value;
}

template <typename T> inline T* GfxStreamReadAddress(ThreadedStreamBuffer& stream)
{
    return static_cast<T*>(GfxStreamRead<void*>(stream));
}

// The characters in place in the stream (zero-terminated), or "" for a broken record.
inline const char* GfxStreamReadString(ThreadedStreamBuffer& stream)
{
    const std::uint32_t length = GfxStreamRead<std::uint32_t>(stream);
    const char* p = static_cast<const char*>(GfxStreamReadBytes(stream, length));
    if (p == nullptr || length == 0 || p[length - 1] != 0)
        return "";
    return p;
}
