/*
 * Reads strings and raw bytes from a stream and can own the duty of closing it. The two string
 * formats differ only in their length prefix: each reader decodes its prefix and leaves the text
 * to DoReadString. The methods that return a count report bytes consumed, prefix included, so a
 * caller can keep track of its place even after a failure. Initialize must succeed before use;
 * without a stream, reads give 0 bytes.
 */
#include "Plugin/kernel/IO/StreamReader.h"

#include <algorithm>
#include <exception>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
namespace
{
constexpr uint32_t kStringChunkSize = 1024;
constexpr uint32_t kSkipChunkSize = 4096;
} // namespace

BaseStreamReader::~BaseStreamReader()
{
    if (m_CloseOnDestroy && m_Stream)
        m_Stream->Close();
}

void BaseStreamReader::Close()
{
    // The pointer is kept, so with closeOnDestroy the destructor closes the same stream a second
    // time.
    if (m_Stream)
        m_Stream->Close();
}

bool BaseStreamReader::Initialize(const std::shared_ptr<IStreamReader>& self,
                                  const std::shared_ptr<IStream>& stream, bool closeOnDestroy)
{
    if (!self || !stream)
        return false;
    m_Self = self;
    m_Stream = stream;
    m_CloseOnDestroy = closeOnDestroy;
    return true;
}

uint32_t BaseStreamReader::ReadRaw(void* buffer, uint32_t count)
{
    return m_Stream ? m_Stream->Read(buffer, count) : 0;
}

uint32_t BaseStreamReader::Read(nb::string& text)
{
    uint32_t length = 0;
    const uint32_t read = Read(length);
    // An incomplete prefix gives no usable length, so no text is read; the bytes already taken are
    // still reported.
    if (read < sizeof(length))
    {
        text.clear();
        LogError(__FILE__, __LINE__, "nbprv::BaseStreamReader::Read", 0,
                 "Failed to read string length from %s stream.", m_Stream ? m_Stream->GetName() : "");
        return read;
    }
    // The 4 is the prefix. A prefix of 5 followed by five bytes returns 9; if only three bytes
    // follow, it returns 7 and text holds those three.
    return 4 + DoReadString(text, length);
}

uint32_t BaseStreamReader::DoReadString(nb::string& text, uint32_t length)
{
    text.clear();
    // The declared length comes from the data: reserve no more than the stream can still
    // deliver, and nothing for a stream without a length (the text then grows as bytes arrive).
    uint32_t reservation = 0;
    if (m_Stream && m_Stream->HasLength())
    {
        const uint32_t streamLength = m_Stream->GetLength();
        const uint32_t position = m_Stream->GetPosition();
        // A declared length of 4,000,000,000 with 100 bytes left reserves only 100. The comparison
        // keeps the subtraction from wrapping when the position is past the end.
        reservation = std::min(length, streamLength > position ? streamLength - position : 0u);
    }
    if (reservation > 0)
    {
        try
        {
            text.reserve(reservation);
        }
        catch (const std::exception&)
        {
            // Too large to reserve at once: append as the bytes arrive.
        }
    }
    char buffer[kStringChunkSize];
    uint32_t bytesLeft = length;
    while (bytesLeft > 0)
    {
        const uint32_t read = ReadRaw(buffer, std::min(kStringChunkSize, bytesLeft));
        if (read == 0)
        {
            LogError(__FILE__, __LINE__, "nbprv::BaseStreamReader::DoReadString", 0,
                     "Failed to read string from %s stream.", m_Stream ? m_Stream->GetName() : "");
            // The text that did arrive stays in place; a result below length tells the caller it
            // was cut short.
            return length - bytesLeft;
        }
        text.append(buffer, read);
        bytesLeft -= read;
    }
    return length;
}

uint32_t BaseStreamReader::ReadMBString(nb::string& text)
{
    uint32_t length = 0;
    unsigned char prefix[5] = {};
    uint8_t first = 0;
    if (Read(first) != 1)
    {
        text.clear();
        return 0;
    }
    prefix[0] = first;
    const unsigned int prefixLength = Util::GetMBSizeLength(first);
    // Checked before the rest is read, because prefix holds five bytes and a longer size would
    // write past it.
    if (prefixLength > 5)
    {
        text.clear();
        return 1; // not a valid prefix: only its first byte is consumed
    }
    const uint32_t rest = prefixLength > 1 ? ReadRaw(prefix + 1, prefixLength - 1) : 0;
    // A prefix cut off by the end of data is not decoded. If it needs 3 bytes and only one more
    // arrives, rest is 1 instead of 2 and the method returns 2.
    if (rest != prefixLength - 1)
    {
        text.clear();
        return 1 + rest;
    }
    Util::DecodeMBSize(length, prefixLength, prefix);
    return prefixLength + DoReadString(text, length);
}

nb::string BaseStreamReader::ReadToEnd()
{
    nb::string result;
    char buffer[kStringChunkSize];
    uint32_t read;
    // Appends by count, so zero bytes in the data are kept.
    while ((read = ReadRaw(buffer, kStringChunkSize)) != 0)
        result.append(buffer, read);
    return result;
}

uint32_t BaseStreamReader::Skip(uint32_t count)
{
    if (!m_Stream)
        return 0;
    // Seeking is all or nothing, while reading counts what was discarded. With 90 bytes left,
    // skipping 95 returns 0 and stays put on a seekable stream such as MemoryStreamImpl, but
    // returns 90 on one that cannot seek.
    if (m_Stream->CanSeek())
        return m_Stream->Seek(static_cast<int32_t>(count), SeekOrigin::Current) ? count : 0;
    char buffer[kSkipChunkSize];
    uint32_t bytesLeft = count;
    while (bytesLeft > 0)
    {
        const uint32_t read = ReadRaw(buffer, std::min(kSkipChunkSize, bytesLeft));
        if (read == 0)
            return count - bytesLeft;
        bytesLeft -= read;
    }
    return count;
}

bool BaseStreamReader::IsEOF()
{
    // A missing stream counts as ended. Otherwise the answer comes from CanRead, which for
    // MemoryStreamImpl turns false once its last byte is read.
    return !m_Stream || !m_Stream->CanRead();
}

std::shared_ptr<IStreamReader> StreamReader::Create(const std::shared_ptr<IStream>& stream,
                                                    bool closeOnDestroy)
{
    auto reader = std::make_shared<Internal::StreamReaderImpl>();
    // The reader is passed its own shared pointer, which exists only after make_shared, so this
    // cannot be done in the constructor.
    if (!reader->Initialize(reader, stream, closeOnDestroy))
        return {};
    return reader;
}

std::shared_ptr<IStreamReader> StreamReader::Create(const char* path, FileMode mode, FileLocation location,
                                                    FileImplementation implementation)
{
    std::shared_ptr<FileStream> stream = FileStream::Create(path, mode, location, implementation);
    if (!stream)
        return {};
    // The file stream is opened here and not handed to the caller, so the reader is told to close
    // it when destroyed.
    return Create(stream, true);
}
} // namespace nbprv
