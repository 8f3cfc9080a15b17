#pragma once
// The kernel's byte stream: counted reads and writes at a current position, single bytes, Seek
// with an origin, capability queries and whole-stream copies. Streams are passed around by
// shared pointer; BaseStream gives every operation a default so a concrete stream overrides
// only what it supports. Counts, positions and lengths are unsigned 32-bit.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
enum class SeekOrigin : int32_t
{
    Begin = 0,
    Current = 1,
    End = 2,
};

namespace Internal
{
// The seek rule of the streams with a known length: the target is offset (Begin), position +
// offset (Current) or length + offset (End) in 32-bit arithmetic, so a negative offset moves
// backwards and a target before the start wraps beyond any length. False for another origin or
// a target past length.
inline bool ResolveSeekTarget(uint32_t position, uint32_t length, int32_t offset, SeekOrigin origin,
                              uint32_t& target)
{
    uint32_t base;
    switch (origin)
    {
    case SeekOrigin::Begin:
        base = 0;
        break;
    case SeekOrigin::Current:
        base = position;
        break;
    case SeekOrigin::End:
        base = length;
        break;
    default:
        return false;
    }
    target = base + static_cast<uint32_t>(offset);
    return target <= length;
}
} // namespace Internal

class IStream : private NonCopyable
{
public:
    virtual ~IStream() = default;
    // Start of the stream's memory buffer, for streams that have one.
    virtual const void* GetBuffer() = 0;
    virtual void Close() = 0;
    // Copies up to count bytes and advances; 0 means end of data or failure.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    // The next byte as 0..255, or -1.
    virtual int32_t ReadByte() = 0;
    virtual uint32_t WriteByte(uint8_t value) = 0;
    // False when the stream cannot seek or the target is out of bounds (position unchanged).
    virtual bool Seek(int32_t offset, SeekOrigin origin) = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool CanRead() = 0;
    virtual bool CanWrite() = 0;
    virtual bool CanSeek() = 0;
    virtual bool SetLength(uint32_t length) = 0;
    virtual uint32_t GetLength() = 0;
    virtual bool HasLength() = 0;
    virtual bool IsEOF() = 0;
    // Never null; used in every stream error message.
    virtual const char* GetName() = 0;
    // Copies everything from the current position to the end into destination.
    virtual bool CopyTo(std::shared_ptr<IStream> destination) = 0;
    // Copies exactly count bytes into destination.
    virtual bool CopyFragmentTo(std::shared_ptr<IStream> destination, uint32_t count) = 0;
};

class BaseStream : public IStream
{
public:
    const void* GetBuffer() override { return nullptr; }
    void Close() override {}
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int32_t ReadByte() override;
    uint32_t WriteByte(uint8_t value) override;
    bool Seek(int32_t, SeekOrigin) override { return false; }
    uint32_t GetPosition() override { return 0; }
    bool CanRead() override { return false; }
    bool CanWrite() override { return false; }
    bool CanSeek() override { return false; }
    bool SetLength(uint32_t) override { return false; }
    uint32_t GetLength() override { return 0; }
    bool HasLength() override { return false; }
    bool IsEOF() override { return GetPosition() >= GetLength(); }
    const char* GetName() override { return ""; }
    bool CopyTo(std::shared_ptr<IStream> destination) override;
    bool CopyFragmentTo(std::shared_ptr<IStream> destination, uint32_t count) override;
};
} // namespace nbprv
