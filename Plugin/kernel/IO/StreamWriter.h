#pragma once
// Typed writing over a shared stream: fixed-width values as raw little-endian bytes, strings
// with a 32-bit or a compact multibyte length prefix, raw blocks, texts, and writing at an
// absolute position. Failures are reported by short counts.
#include <array>
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class IStreamWriter : private NonCopyable
{
public:
    virtual ~IStreamWriter() = default;
    virtual std::shared_ptr<IStreamWriter> GetSelf() = 0;
    virtual std::shared_ptr<IStream> GetStream() = 0;
    virtual void Close() = 0;
    // A 32-bit length, then the bytes.
    virtual uint32_t Write(const nb::string& text) = 0;
    virtual uint32_t Write(const std::array<uint8_t, 20>& block) = 0;
    virtual uint32_t Write(bool value) = 0;
    virtual uint32_t Write(uint64_t value) = 0;
    virtual uint32_t Write(int32_t value) = 0;
    virtual uint32_t Write(int8_t value) = 0;
    virtual uint32_t Write(uint16_t value) = 0;
    virtual uint32_t Write(uint32_t value) = 0;
    virtual uint32_t Write(float value) = 0;
    virtual uint32_t Write(uint8_t value) = 0;
    // The stream's Write unchanged.
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    // A C string would silently pick the bool overload: use WriteText or an nb::string.
    uint32_t Write(const char* text) = delete;
    // A compact length prefix of 1 to 5 bytes, then the bytes.
    virtual uint32_t WriteMBString(const nb::string& text) = 0;
    // The text's bytes without prefix or terminator.
    virtual uint32_t WriteText(const char* text) = 0;
    virtual uint32_t WriteText(const nb::string& text) = 0;
    // Writes at position and restores the previous position; 0 when the stream cannot seek.
    virtual uint32_t WriteAtPos(const void* buffer, uint32_t count, uint32_t position) = 0;
};

class BaseStreamWriter : public IStreamWriter
{
public:
    ~BaseStreamWriter() override;
    std::shared_ptr<IStreamWriter> GetSelf() override { return m_Self.lock(); }
    std::shared_ptr<IStream> GetStream() override { return m_Stream; }
    void Close() override;
    uint32_t Write(const nb::string& text) override;
    uint32_t Write(const std::array<uint8_t, 20>& block) override { return WriteRaw(block.data(), 20); }
    uint32_t Write(bool value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(uint64_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(int32_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(int8_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(uint16_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(uint32_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(float value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(uint8_t value) override { return WriteRaw(&value, sizeof(value)); }
    uint32_t Write(const void* buffer, uint32_t count) override { return WriteRaw(buffer, count); }
    uint32_t Write(const char* text) = delete;
    uint32_t WriteMBString(const nb::string& text) override;
    uint32_t WriteText(const char* text) override;
    uint32_t WriteText(const nb::string& text) override;
    uint32_t WriteAtPos(const void* buffer, uint32_t count, uint32_t position) override;
    // Binds the writer; false when self or stream is empty.
    virtual bool Initialize(const std::shared_ptr<IStreamWriter>& self,
                            const std::shared_ptr<IStream>& stream, bool closeOnDestroy);

protected:
    uint32_t WriteRaw(const void* buffer, uint32_t count);

private:
    std::weak_ptr<IStreamWriter> m_Self;
    std::shared_ptr<IStream> m_Stream;
    bool m_CloseOnDestroy = false;
};

class StreamWriter : public BaseStreamWriter
{
public:
    // A writer over the stream; empty when the stream is empty.
    static std::shared_ptr<IStreamWriter> Create(const std::shared_ptr<IStream>& stream, bool closeOnDestroy);
    // A writer over a file stream opened with these arguments, closed with the writer; empty
    // when the file cannot be opened.
    static std::shared_ptr<IStreamWriter>
    Create(const char* path, FileMode mode, FileLocation location = FileLocation::Application,
           FileImplementation implementation = FileImplementation::Default);
};

namespace Internal
{
class StreamWriterImpl : public StreamWriter
{
public:
    bool Initialize(const std::shared_ptr<IStreamWriter>& self, const std::shared_ptr<IStream>& stream,
                    bool closeOnDestroy) override
    {
        return StreamWriter::Initialize(self, stream, closeOnDestroy);
    }
};
} // namespace Internal
} // namespace nbprv
