#include "Plugin/kernel/IO/DeflateStream.h"

#include <algorithm>
#include <cstring>

namespace nbprv
{
namespace
{
int CodecLevel(int levelCode)
{
    switch (levelCode)
    {
    case 0:
        return 9;
    case 2:
        return 1;
    case 3:
        return 0;
    default:
        return 6;
    }
}

std::shared_ptr<DeflateStream> Make(std::shared_ptr<IStream> inner, int mode, int level, bool raw,
                                    bool leaveOpen)
{
    auto stream = std::make_shared<Internal::DeflateStreamImpl>();
    if (!stream->Initialize(std::move(inner), mode, level, raw, leaveOpen))
        return nullptr;
    return stream;
}
} // namespace

std::shared_ptr<DeflateStream> DeflateStream::Create(std::shared_ptr<IStream> inner, int mode, bool raw,
                                                     bool leaveOpen)
{
    return Make(std::move(inner), mode, 3, raw, leaveOpen);
}

std::shared_ptr<DeflateStream> DeflateStream::CreateCompressor(std::shared_ptr<IStream> inner, int level,
                                                               bool raw, bool leaveOpen)
{
    return Make(std::move(inner), kCompress, level, raw, leaveOpen);
}

std::shared_ptr<DeflateStream> DeflateStream::CreateZlibCompressor(std::shared_ptr<IStream> inner, int level,
                                                                   bool leaveOpen)
{
    return Make(std::move(inner), kCompress, level, false, leaveOpen);
}

std::shared_ptr<DeflateStream> DeflateStream::CreateRawCompressor(std::shared_ptr<IStream> inner, int level,
                                                                  bool leaveOpen)
{
    return Make(std::move(inner), kCompress, level, true, leaveOpen);
}

std::shared_ptr<DeflateStream> DeflateStream::CreateZlibDecompressor(std::shared_ptr<IStream> inner,
                                                                     bool leaveOpen)
{
    return Make(std::move(inner), kDecompress, 3, false, leaveOpen);
}

std::shared_ptr<DeflateStream> DeflateStream::CreateRawDecompressor(std::shared_ptr<IStream> inner,
                                                                    bool leaveOpen)
{
    return Make(std::move(inner), kDecompress, 3, true, leaveOpen);
}

namespace Internal
{
DeflateStreamImpl::~DeflateStreamImpl()
{
    if (m_Started)
    {
        if (m_Mode == kCompress)
            deflateEnd(&m_Stream);
        else
            inflateEnd(&m_Stream);
    }
    if (m_Inner && !m_LeaveOpen)
        m_Inner->Close();
}

bool DeflateStreamImpl::Initialize(std::shared_ptr<IStream> inner, int mode, int level, bool raw,
                                   bool leaveOpen)
{
    if (!inner || m_Started)
        return false;
    m_Mode = mode;
    m_Level = level;
    m_LeaveOpen = leaveOpen;
    m_Finished = false;
    m_InputEnded = false;
    m_Pending = nullptr;
    m_PendingCount = 0;
    m_Stream = z_stream{};
    const int windowBits = raw ? -15 : 15;
    const int result = mode == kCompress ? deflateInit2(&m_Stream, CodecLevel(level), Z_DEFLATED, windowBits,
                                                        6, Z_DEFAULT_STRATEGY)
                                         : inflateInit2(&m_Stream, windowBits);
    if (result != Z_OK)
        return false;
    m_Started = true;
    m_Inner = std::move(inner);
    m_Input.assign(kBufferSize, 0);
    m_Output.assign(kBufferSize, 0);
    m_Stream.next_out = m_Output.data();
    m_Stream.avail_out = kBufferSize;
    m_Stream.avail_in = 0;
    return true;
}

uint32_t DeflateStreamImpl::Read(void* buffer, uint32_t count)
{
    if (m_Finished || !m_Started)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    while (count > delivered)
    {
        if (m_PendingCount > 0)
        {
            const uint32_t k = std::min(m_PendingCount, count - delivered);
            std::memcpy(out + delivered, m_Pending, k);
            m_Pending += k;
            m_PendingCount -= k;
            delivered += k;
            if (delivered == count)
                break;
        }
        if (m_PendingCount > 0)
            continue;
        // After a codec failure only the output of that refill is delivered.
        if (m_Finished)
            break;

        // Refill the output buffer until the codec produces something or ends.
        m_Stream.next_out = m_Output.data();
        m_Stream.avail_out = kBufferSize;
        while (!m_InputEnded && m_Stream.avail_out == kBufferSize)
        {
            if (m_Stream.avail_in == 0)
            {
                m_Stream.next_in = m_Input.data();
                m_Stream.avail_in = m_Inner->Read(m_Input.data(), kBufferSize);
            }
            int result;
            if (m_Mode == kCompress)
                result = deflate(&m_Stream, m_Inner->IsEOF() ? Z_FINISH : Z_NO_FLUSH);
            else
                result = inflate(&m_Stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
            {
                m_InputEnded = true;
                break;
            }
            if (result != Z_OK)
            {
                m_Finished = true;
                break;
            }
        }
        m_Pending = m_Output.data();
        m_PendingCount = kBufferSize - m_Stream.avail_out;
        if (m_PendingCount == 0)
        {
            m_Finished = true;
            break;
        }
    }
    return delivered;
}

void DeflateStreamImpl::Close()
{
    if (m_Inner)
        m_Inner->Close();
}
} // namespace Internal
} // namespace nbprv
