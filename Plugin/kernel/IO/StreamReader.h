#pragma once
// Typed reading over a shared stream: fixed-width values as raw little-endian bytes, strings
// with a 32-bit or a compact multibyte length prefix, raw blocks, whole-text reading, skipping.
// Failures are reported by short counts.
#include <array>
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class IStreamReader : private NonCopyable
{
public:
    virtual ~IStreamReader() = default;
    // The reader's shared owner; empty when it has expired.
    virtual std::shared_ptr<IStreamReader> GetSelf() = 0;
    virtual std::shared_ptr<IStream> GetStream() = 0;
    virtual void Close() = 0;
    // A 32-bit length, then that many bytes.
    virtual uint32_t Read(nb::string& text) = 0;
    virtual uint32_t Read(std::array<uint8_t, 20>& block) = 0;
    virtual uint32_t Read(bool& value) = 0;
    virtual uint32_t Read(uint64_t& value) = 0;
    virtual uint32_t Read(int32_t& value) = 0;
    virtual uint32_t Read(int8_t& value) = 0;
    virtual uint32_t Read(uint16_t& value) = 0;
    virtual uint32_t Read(uint32_t& value) = 0;
    virtual uint32_t Read(float& value) = 0;
    virtual uint32_t Read(uint8_t& value) = 0;
    // The stream's Read unchanged.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // A compact length prefix of 1 to 5 bytes, then that many bytes.
    virtual uint32_t ReadMBString(nb::string& text) = 0;
    virtual nb::string ReadToEnd() = 0;
    virtual uint32_t Skip(uint32_t count) = 0;
    // True when the stream cannot deliver data now.
    virtual bool IsEOF() = 0;
};

class BaseStreamReader : public IStreamReader
{
public:
    ~BaseStreamReader() override;
    std::shared_ptr<IStreamReader> GetSelf() override { return m_Self.lock(); }
    std::shared_ptr<IStream> GetStream() override { return m_Stream; }
    void Close() override;
    uint32_t Read(nb::string& text) override;
    uint32_t Read(std::array<uint8_t, 20>& block) override { return ReadRaw(block.data(), 20); }
    uint32_t Read(bool& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(uint64_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(int32_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(int8_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(uint16_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(uint32_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(float& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(uint8_t& value) override { return ReadRaw(&value, sizeof(value)); }
    uint32_t Read(void* buffer, uint32_t count) override { return ReadRaw(buffer, count); }
    uint32_t ReadMBString(nb::string& text) override;
    nb::string ReadToEnd() override;
    uint32_t Skip(uint32_t count) override;
    bool IsEOF() override;
    // Binds the reader; false when self or stream is empty.
    virtual bool Initialize(const std::shared_ptr<IStreamReader>& self,
                            const std::shared_ptr<IStream>& stream, bool closeOnDestroy);

protected:
    uint32_t ReadRaw(void* buffer, uint32_t count);
    uint32_t DoReadString(nb::string& text, uint32_t length);

private:
    std::weak_ptr<IStreamReader> m_Self;
    std::shared_ptr<IStream> m_Stream;
    bool m_CloseOnDestroy = false;
};

class StreamReader : public BaseStreamReader
{
public:
    // A reader over the stream; empty when the stream is empty.
    static std::shared_ptr<IStreamReader> Create(const std::shared_ptr<IStream>& stream, bool closeOnDestroy);
    // A reader over a file stream opened with these arguments, closed with the reader; empty
    // when the file cannot be opened.
    static std::shared_ptr<IStreamReader>
    Create(const char* path, FileMode mode, FileLocation location = FileLocation::Application,
           FileImplementation implementation = FileImplementation::Default);
};

namespace Internal
{
class StreamReaderImpl : public StreamReader
{
public:
    bool Initialize(const std::shared_ptr<IStreamReader>& self, const std::shared_ptr<IStream>& stream,
                    bool closeOnDestroy) override
    {
        return StreamReader::Initialize(self, stream, closeOnDestroy);
    }
};
} // namespace Internal
} // namespace nbprv
