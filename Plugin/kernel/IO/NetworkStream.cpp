/*
 * Adapts a connected socket to the stream interface. Each Read or Write makes a single socket call
 * and hands the result to AfterOperation, which decides whether the connection is finished and
 * closes it. Callers get 0 both when nothing could be moved yet and when the connection ended;
 * IsEOF tells the two apart.
 */
#include "Plugin/kernel/IO/NetworkStream.h"

#include <climits>

namespace nbprv
{
std::shared_ptr<NetworkStream> NetworkStream::Create(std::shared_ptr<ISocket> socket, int mode,
                                                     const char* name)
{
    if (!socket || socket->GetState() != SocketState::Connected || mode == 3)
        return nullptr;
    return std::make_shared<Internal::NetworkStreamImpl>(std::move(socket), mode, name);
}

std::shared_ptr<NetworkStream> NetworkStream::Create(std::shared_ptr<ISocket> socket, const char* name)
{
    return Create(std::move(socket), 2, name);
}

namespace Internal
{
NetworkStreamImpl::NetworkStreamImpl(std::shared_ptr<ISocket> socket, int mode, const char* name)
    : m_Name(name != nullptr ? name : ""), m_Socket(std::move(socket)), m_Mode(mode)
{
}

uint32_t NetworkStreamImpl::Read(void* buffer, uint32_t count)
{
    // Must return before the socket call: a receive of 0 bytes without an error would look like
    // the peer's shutdown in AfterOperation and close the socket.
    if (count == 0)
        return 0;
    // The socket takes an int size, so a larger request is cut to INT_MAX and comes back as a
    // short read.
    const int size = count > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    const int result = m_Socket->Receive(static_cast<char*>(buffer), size);
    AfterOperation(result, true);
    return result > 0 ? static_cast<uint32_t>(result) : 0;
}

uint32_t NetworkStreamImpl::Write(const void* buffer, uint32_t count)
{
    if (count == 0)
        return 0;
    const int size = count > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    const int result = m_Socket->Send(static_cast<const char*>(buffer), size);
    AfterOperation(result, false);
    return result > 0 ? static_cast<uint32_t>(result) : 0;
}

void NetworkStreamImpl::AfterOperation(int result, bool receiving)
{
    // The error code is read before any Close here, so it still describes the operation just made.
    const int code = m_Socket->GetLastError();
    if (code == SocketError::WouldBlock || code == SocketError::SendWouldBlock)
        return;
    const bool failed = code == SocketError::ReceiveFailed || code == SocketError::SendFailed ||
                        code == SocketError::ConnectionReset;
    // A receive of 0 bytes without an error is the peer's orderly shutdown.
    const bool peerClosed = receiving && code == SocketError::None && result == 0;
    if ((failed || peerClosed) && m_Socket->GetState() != SocketState::Closed)
        m_Socket->Close();
}
} // namespace Internal
} // namespace nbprv
