#pragma once
// A stream that forwards every operation to an inner stream behind three permission switches
// (read, write, seek). SetLength and the queries that do not move data are forwarded ungated;
// the copies run on the wrapper's own gated Read.
#include <memory>

#include "Plugin/kernel/IO/Stream.h"

namespace nbprv
{
class BaseStreamWrapper : public BaseStream
{
public:
    const void* GetBuffer() override;
    void Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    int32_t ReadByte() override;
    uint32_t WriteByte(uint8_t value) override;
    bool Seek(int32_t offset, SeekOrigin origin) override;
    uint32_t GetPosition() override;
    bool CanRead() override;
    bool CanWrite() override;
    bool CanSeek() override;
    bool SetLength(uint32_t length) override;
    uint32_t GetLength() override;
    bool HasLength() override;
    bool IsEOF() override;
    const char* GetName() override;

    // Binds the inner stream and the permissions; false when inner is empty.
    bool Initialize(const std::shared_ptr<IStream>& inner, bool allowRead, bool allowWrite, bool allowSeek);

    const std::shared_ptr<IStream>& GetInner() const { return m_Inner; }

protected:
    std::shared_ptr<IStream> m_Inner;
    bool m_AllowRead = false;
    bool m_AllowWrite = false;
    bool m_AllowSeek = false;
};

class StreamWrapper : public BaseStreamWrapper
{
public:
    // A wrapper over inner with the given permissions; empty when inner is empty.
    static std::shared_ptr<StreamWrapper> Create(const std::shared_ptr<IStream>& inner, bool allowRead,
                                                 bool allowWrite, bool allowSeek);
};
} // namespace nbprv
