#pragma once
// A read-only window [start, start + length) of a seekable inner stream. Every read positions
// the inner stream first, so several ranges over one inner stream do not disturb each other;
// ranges used from several threads share one lock that makes each seek-and-read atomic.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/IO/StreamWrapper.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
class RangeStream : public BaseStreamWrapper
{
public:
    // Empty when inner is empty or cannot read or seek. start and length are not checked
    // against the inner stream's length. Unless leaveOpen, closing or destroying the range
    // closes the inner stream.
    static std::shared_ptr<RangeStream> Create(const std::shared_ptr<IStream>& inner, uint32_t start,
                                               uint32_t length, bool leaveOpen);
    // The same; lock (not owned, may be null) is shared by every range over the same inner stream.
    static std::shared_ptr<RangeStream> Create(const std::shared_ptr<IStream>& inner, uint32_t start,
                                               uint32_t length, CriticalSection* lock, bool leaveOpen);

    virtual bool Initialize(const std::shared_ptr<IStream>& inner, uint32_t start, uint32_t length,
                            CriticalSection* lock, bool leaveOpen) = 0;
};

namespace Internal
{
class RangeStreamImpl : public RangeStream
{
public:
    ~RangeStreamImpl() override;

    bool Initialize(const std::shared_ptr<IStream>& inner, uint32_t start, uint32_t length,
                    CriticalSection* lock, bool leaveOpen) override;

    void Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int32_t ReadByte() override;
    uint32_t WriteByte(uint8_t) override { return 0; }
    bool Seek(int32_t offset, SeekOrigin origin) override;
    uint32_t GetPosition() override { return m_Position; }
    bool CanRead() override;
    bool CanWrite() override { return false; }
    bool CanSeek() override;
    bool SetLength(uint32_t) override { return false; }
    uint32_t GetLength() override { return m_Length; }
    bool HasLength() override { return true; }
    bool IsEOF() override { return m_Position == m_Length; }

private:
    // Moves the inner stream to the range's current byte unless it is there; the caller holds
    // the lock.
    bool PositionInner();

    uint32_t m_Position = 0;
    uint32_t m_Start = 0;
    uint32_t m_Length = 0;
    bool m_Closed = false;
    bool m_LeaveOpen = false;
    CriticalSection* m_Lock = nullptr;
};
} // namespace Internal
} // namespace nbprv
