/*
 * Presents part of a seekable stream as a stream of its own, starting at position 0. Each range
 * keeps its own position, and Seek changes only that number; the inner stream is moved when bytes
 * are next read. PositionInner and the inner read run under the optional lock, so another range
 * cannot move the inner stream between them. The lock does not cover the range's own position, so
 * one range is not for use by several threads at once.
 */
#include "Plugin/kernel/IO/RangeStream.h"

#include <algorithm>

namespace nbprv
{
namespace
{
// Enters an optional lock for its scope.
class OptionalLock
{
public:
    explicit OptionalLock(CriticalSection* lock) : m_Lock(lock)
    {
        // A null lock makes the guard do nothing, which suits ranges used from a single thread.
        if (m_Lock != nullptr)
            m_Lock->Enter();
    }
    ~OptionalLock()
    {
        if (m_Lock != nullptr)
            m_Lock->Leave();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    CriticalSection* m_Lock;
};
} // namespace

std::shared_ptr<RangeStream> RangeStream::Create(const std::shared_ptr<IStream>& inner, uint32_t start,
                                                 uint32_t length, bool leaveOpen)
{
    return Create(inner, start, length, nullptr, leaveOpen);
}

std::shared_ptr<RangeStream> RangeStream::Create(const std::shared_ptr<IStream>& inner, uint32_t start,
                                                 uint32_t length, CriticalSection* lock, bool leaveOpen)
{
    auto stream = std::make_shared<Internal::RangeStreamImpl>();
    if (!stream->Initialize(inner, start, length, lock, leaveOpen))
        return {};
    return stream;
}

namespace Internal
{
RangeStreamImpl::~RangeStreamImpl()
{
    // A virtual call in a destructor runs this class's version, so the inner stream is closed here
    // unless it was to be left open.
    if (!m_Closed)
        Close();
}

bool RangeStreamImpl::Initialize(const std::shared_ptr<IStream>& inner, uint32_t start, uint32_t length,
                                 CriticalSection* lock, bool leaveOpen)
{
    if (!inner || !inner->CanRead() || !inner->CanSeek())
        return false;
    if (!BaseStreamWrapper::Initialize(inner, true, false, true))
        return false;
    m_Position = 0;
    m_Start = start;
    m_Length = length;
    m_Closed = false;
    m_LeaveOpen = leaveOpen;
    m_Lock = lock;
    return true;
}

void RangeStreamImpl::Close()
{
    if (m_Closed)
        return;
    // Set first, so a second Close, or the destructor after Close, does not reach the inner stream
    // again.
    m_Closed = true;
    if (!m_LeaveOpen && m_Inner)
        m_Inner->Close();
}

bool RangeStreamImpl::PositionInner()
{
    // A window reaching past 4 GiB cannot be addressed with 32-bit positions.
    const uint32_t target = m_Start + m_Position;
    // An unsigned sum below m_Start has wrapped: start 0xFFFFFFF0 with position 0x20 gives 0x10.
    if (target < m_Start)
        return false;
    if (m_Inner->GetPosition() == target)
        return true;
    // Targets from 2 GiB up turn negative in the cast, and ResolveSeekTarget casts them back to
    // the same value. The position is checked afterwards in case an inner stream treats the offset
    // differently.
    return m_Inner->Seek(static_cast<int32_t>(target), SeekOrigin::Begin) && m_Inner->GetPosition() == target;
}

uint32_t RangeStreamImpl::Read(void* buffer, uint32_t count)
{
    if (m_Closed || !m_Inner)
        return 0;
    // Seek and the reads keep the position within the length, so this cannot wrap. In a 100-byte
    // window at position 90, a request for 50 becomes 10.
    const uint32_t wanted = std::min(count, m_Length - m_Position);
    if (wanted == 0)
        return 0;
    uint32_t n;
    {
        OptionalLock guard(m_Lock);
        if (!PositionInner())
            return 0;
        n = m_Inner->Read(buffer, wanted);
    }
    // The inner stream never delivers more than asked; the window's bound holds even if it did.
    n = std::min(n, wanted);
    // Advances by what was delivered, so after a short read the next one continues at the right
    // byte.
    m_Position += n;
    return n;
}

int32_t RangeStreamImpl::ReadByte()
{
    if (m_Closed || !m_Inner || m_Position >= m_Length)
        return -1;
    int32_t value;
    {
        OptionalLock guard(m_Lock);
        if (!PositionInner())
            return -1;
        value = m_Inner->ReadByte();
    }
    // A failed read leaves the position alone, so the same byte can be tried again.
    if (value != -1)
        ++m_Position;
    return value;
}

bool RangeStreamImpl::Seek(int32_t offset, SeekOrigin origin)
{
    if (m_Closed)
        return false;
    uint32_t target = 0;
    if (!ResolveSeekTarget(m_Position, m_Length, offset, origin, target))
        return false;
    m_Position = target;
    return true;
}

bool RangeStreamImpl::CanRead()
{
    return !m_Closed && m_Inner && m_Inner->CanRead();
}

bool RangeStreamImpl::CanSeek()
{
    return !m_Closed && m_Inner && m_Inner->CanSeek();
}
} // namespace Internal
} // namespace nbprv
