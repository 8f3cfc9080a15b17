#include "Plugin/kernel/IO/StreamWriter.h"

#include <cstring>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
BaseStreamWriter::~BaseStreamWriter()
{
    if (m_CloseOnDestroy && m_Stream)
        m_Stream->Close();
}

void BaseStreamWriter::Close()
{
    if (m_Stream)
        m_Stream->Close();
}

bool BaseStreamWriter::Initialize(const std::shared_ptr<IStreamWriter>& self,
                                  const std::shared_ptr<IStream>& stream, bool closeOnDestroy)
{
    if (!self || !stream)
        return false;
    m_Self = self;
    m_Stream = stream;
    m_CloseOnDestroy = closeOnDestroy;
    return true;
}

uint32_t BaseStreamWriter::WriteRaw(const void* buffer, uint32_t count)
{
    return m_Stream ? m_Stream->Write(buffer, count) : 0;
}

uint32_t BaseStreamWriter::Write(const nb::string& text)
{
    const char* name = m_Stream ? m_Stream->GetName() : "";
    const auto size = static_cast<uint32_t>(text.size());
    const uint32_t lengthWritten = Write(size);
    if (lengthWritten < sizeof(size))
    {
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamWriter::Write", 0,
                 "Failed to write string length to %s stream.", name);
        return lengthWritten;
    }
    const uint32_t written = WriteRaw(text.data(), size);
    if (written != size)
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamWriter::Write", 0,
                 "Failed to write string to %s stream.", name);
    return 4 + written;
}

uint32_t BaseStreamWriter::WriteMBString(const nb::string& text)
{
    const auto size = static_cast<uint32_t>(text.size());
    unsigned char prefix[5];
    const unsigned int prefixLength = Util::EncodeMBSize(size, prefix);
    uint32_t written = WriteRaw(prefix, prefixLength);
    if (size != 0)
        written += WriteRaw(text.data(), size);
    return written;
}

uint32_t BaseStreamWriter::WriteText(const char* text)
{
    return text == nullptr ? 0 : WriteRaw(text, static_cast<uint32_t>(std::strlen(text)));
}

uint32_t BaseStreamWriter::WriteText(const nb::string& text)
{
    return WriteRaw(text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t BaseStreamWriter::WriteAtPos(const void* buffer, uint32_t count, uint32_t position)
{
    if (!m_Stream)
        return 0;
    const char* name = m_Stream->GetName();
    if (!m_Stream->CanSeek())
    {
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamWriter::WriteAtPos", 0,
                 "%s: Failed to write at position. Stream is not seekable.", name);
        return 0;
    }
    const uint32_t previous = m_Stream->GetPosition();
    if (!m_Stream->Seek(static_cast<int32_t>(position), SeekOrigin::Begin))
    {
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamWriter::WriteAtPos", 0,
                 "%s: Failed to write at position. Seek failed.", name);
        return 0;
    }
    const uint32_t written = WriteRaw(buffer, count);
    if (!m_Stream->Seek(static_cast<int32_t>(previous), SeekOrigin::Begin))
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamWriter::WriteAtPos", 0,
                 "%s: Failed to restore previous write position.", name);
    return written;
}

std::shared_ptr<IStreamWriter> StreamWriter::Create(const std::shared_ptr<IStream>& stream,
                                                    bool closeOnDestroy)
{
    auto writer = std::make_shared<Internal::StreamWriterImpl>();
    if (!writer->Initialize(writer, stream, closeOnDestroy))
        return {};
    return writer;
}

std::shared_ptr<IStreamWriter> StreamWriter::Create(const char* path, FileMode mode, FileLocation location,
                                                    FileImplementation implementation)
{
    std::shared_ptr<FileStream> stream = FileStream::Create(path, mode, location, implementation);
    if (!stream)
        return {};
    return Create(stream, true);
}
} // namespace nbprv
