#pragma once
// The kernel's IPv4 TCP socket interface: the client side (connect, then receive and send) and
// the server side (bind and listen, accept). Every operation stores its outcome as one of the
// SocketError codes, which GetLastError returns. Sockets are held by shared pointers made with
// their concrete type, so the interface is never deleted through; its destructor is protected.
//
// The factories make the Berkeley-sockets implementation (Socket_Berkley.cpp).
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
struct SocketState
{
    enum Type : int32_t
    {
        Closed = 0,     // no descriptor
        Connecting = 1, // client socket after Connect, until the connection is confirmed
        Listening = 2,  // bound and listening
        Connected = 3,  // data may be received and sent
    };
};

struct SocketError
{
    enum Type : int32_t
    {
        None = 0,
        InvalidState = -1,
        ResolveFailed = -2,
        CreateFailed = -3,
        ConnectFailed = -4,
        BindFailed = -5,
        AcceptFailed = -7,
        ReceiveFailed = -8,
        SendFailed = -9,
        ConnectionReset = -10,
        WouldBlock = -11,     // Receive without data, Accept without a pending connection
        SendWouldBlock = -12, // Send without room in the send buffer
    };
};

class ISocket : private NonCopyable
{
public:
    // A new closed socket, or empty on failure.
    static std::shared_ptr<ISocket> Create();
    // Create, then a blocking Connect; the socket whatever Connect gave, empty when it could not
    // be created.
    static std::shared_ptr<ISocket> CreateAndConnect(const char* host, int port);
    // Create, non-blocking, Connect; empty unless Connect gave 0 (the attempt is running).
    static std::shared_ptr<ISocket> CreateAndConnectAsync(const char* host, int port);

    // Connects to host:port; in non-blocking mode returns 0 at once while the attempt runs.
    virtual int Connect(const char* host, int port) = 0;
    // A listening socket on the port; address is dotted IPv4 text or null for any address.
    virtual int Bind(const char* address, int port) = 0;
    virtual int Accept(std::shared_ptr<ISocket>& out) = 0;
    virtual bool SetBlocking(bool blocking) = 0;
    // Bytes received (0 when the peer closed, or would block with WouldBlock stored), -1 on failure.
    virtual int Receive(char* buffer, int size) = 0;
    // Bytes sent (0 when it would block, with SendWouldBlock stored), -1 on failure.
    virtual int Send(const char* data, int size) = 0;
    virtual void Close() = 0;
    virtual int GetLastError() = 0;
    // A SocketState value.
    virtual int GetState() = 0;
    // IPv4 address in network byte order.
    virtual uint32_t GetAddress() = 0;
    virtual int GetPort() = 0;

protected:
    ~ISocket() = default;
};

namespace Berkley
{
// The Berkeley-sockets family of the interface; SocketImpl is its one implementation.
class Socket : public ISocket
{
public:
    static std::shared_ptr<ISocket> Create();

protected:
    ~Socket() = default;
};
} // namespace Berkley
} // namespace nbprv
