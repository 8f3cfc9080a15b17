// The kernel's IPv4 TCP sockets over POSIX sockets. A non-blocking Connect returns at once; a
// handler thread then polls the descriptor in 50 ms steps until the connection is confirmed,
// fails, or 30 seconds have passed. Sends use MSG_NOSIGNAL, so a peer that went away gives an
// error code instead of a signal to the host process.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Socket.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Thread.h"
#include "Plugin/kernel/Utilities/Clock.h"

namespace nbprv
{
namespace
{
constexpr int kPollStepMilliseconds = 50;
constexpr uint64_t kConnectTimeoutMilliseconds = 30000;
constexpr size_t kHandlerStackSize = 65536;
constexpr int kListenBacklog = 10;

bool SetDescriptorBlocking(int descriptor, bool blocking)
{
    const int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(descriptor, F_SETFL, wanted) == 0;
}

class SocketImpl : public Berkley::Socket
{
public:
    struct ConnectionHandler
    {
        explicit ConnectionHandler(SocketImpl* owner) : socket(owner) {}
        ~ConnectionHandler()
        {
            cancel.store(true);
            Thread* running = thread.load();
            if (running != nullptr && threadId.load() != GetCurrentThreadId())
                running->Join();
        }

        SocketImpl* socket;
        std::atomic<bool> started{false};
        std::atomic<bool> connectIssued{false};
        std::atomic<bool> cancel{false};
        std::atomic<Thread*> thread{nullptr};
        std::atomic<uint32_t> threadId{0};
        // The thread object; kept by the handler so it outlives the start handshake.
        std::unique_ptr<Thread> threadObject;
    };

    SocketImpl() : m_Lock("nbprv::SocketImpl") {}

    virtual ~SocketImpl()
    {
        // Owners normally close their sockets; a descriptor still open here is closed rather
        // than leaked.
        const int descriptor = m_Descriptor.load();
        if (descriptor >= 0)
            ::close(descriptor);
        Reset();
    }

    bool Initialize(const std::shared_ptr<SocketImpl>& self)
    {
        m_Self = self;
        return true;
    }

    int Connect(const char* host, int port) override
    {
        ScopedCriticalSection guard(m_Lock);
        if (m_State.load() != SocketState::Closed)
            return Store(SocketError::InvalidState);

        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr ||
            found->ai_addrlen < sizeof(sockaddr_in))
        {
            if (found != nullptr)
                freeaddrinfo(found);
            return Store(SocketError::ResolveFailed);
        }
        sockaddr_in address{};
        std::memcpy(&address, found->ai_addr, sizeof(address));
        freeaddrinfo(found);

        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return Store(SocketError::CreateFailed);
        m_Descriptor.store(descriptor);
        SetDescriptorBlocking(descriptor, m_Blocking);

        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_State.store(SocketState::Connecting);
        m_Address = address.sin_addr.s_addr;
        m_Port = port;

        auto handler = std::make_shared<ConnectionHandler>(this);
        m_Handler = handler;
        const bool blocking = m_Blocking;
        if (!blocking && !StartHandler(handler))
        {
            ::close(descriptor);
            Reset();
            return Store(SocketError::ConnectFailed);
        }

        const int result =
            ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        const int error = result == 0 ? 0 : errno;
        if (result == 0 || (!blocking && (error == EINPROGRESS || error == EWOULDBLOCK || error == EAGAIN)))
        {
            if (!blocking)
            {
                WaitStarted(*handler);
                handler->connectIssued.store(true);
            }
            else
            {
                // A blocking connect that returned is complete.
                m_State.store(SocketState::Connected);
            }
            return Store(SocketError::None);
        }

        if (!blocking)
            WaitStarted(*handler);
        ::close(descriptor);
        Reset();
        if (!blocking)
            handler->connectIssued.store(true);
        return Store(SocketError::ConnectFailed);
    }

    int Bind(const char* text, int port) override
    {
        if (m_State.load() != SocketState::Closed)
            return Store(SocketError::InvalidState);
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return Store(SocketError::CreateFailed);
        m_Descriptor.store(descriptor);
        SetDescriptorBlocking(descriptor, m_Blocking);
        const int32_t reuse = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (text != nullptr)
        {
            in_addr parsed{};
            // inet_pton takes exactly four decimal parts of 0-255 without leading zeros.
            if (inet_pton(AF_INET, text, &parsed) == 1)
                address.sin_addr = parsed;
            else
                LogError(__FILE__, __LINE__, "nbprv::SocketImpl::Bind", 0, "Failed to convert %s to address.",
                         text);
        }
        m_State.store(SocketState::Listening);
        m_Address = address.sin_addr.s_addr;
        m_Port = port;

        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(descriptor, kListenBacklog) != 0)
        {
            ::close(descriptor);
            Reset();
            return Store(SocketError::BindFailed);
        }
        if (port == 0)
        {
            // Port 0 asks the system for a free one; report the one it chose.
            sockaddr_in bound{};
            socklen_t length = sizeof(bound);
            if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
                m_Port = ntohs(bound.sin_port);
        }
        return Store(SocketError::None);
    }

    int Accept(std::shared_ptr<ISocket>& out) override
    {
        if (m_State.load() != SocketState::Listening)
            return Store(SocketError::InvalidState);
        std::shared_ptr<ISocket> created = ISocket::Create();
        if (!created)
            return Store(SocketError::AcceptFailed);
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        const int descriptor =
            ::accept4(m_Descriptor.load(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (descriptor < 0)
            return Store(errno == EWOULDBLOCK || errno == EAGAIN ? SocketError::WouldBlock
                                                                 : SocketError::AcceptFailed);
        auto* accepted = static_cast<SocketImpl*>(created.get());
        accepted->m_Descriptor.store(descriptor);
        accepted->m_Address = peer.sin_addr.s_addr;
        accepted->m_Port = m_Port;
        accepted->m_State.store(SocketState::Connected);
        out = created;
        return Store(SocketError::None);
    }

    bool SetBlocking(bool blocking) override
    {
        const int descriptor = m_Descriptor.load();
        if (descriptor < 0)
        {
            m_Blocking = blocking;
            return true;
        }
        if (!SetDescriptorBlocking(descriptor, blocking))
            return false;
        m_Blocking = blocking;
        return true;
    }

    int Receive(char* buffer, int size) override
    {
        if (m_State.load() != SocketState::Connected)
        {
            Store(SocketError::InvalidState);
            return -1;
        }
        const ssize_t count =
            ::recv(m_Descriptor.load(), buffer, size > 0 ? static_cast<size_t>(size) : 0, 0);
        return Transferred(count, SocketError::WouldBlock, SocketError::ReceiveFailed);
    }

    int Send(const char* data, int size) override
    {
        if (m_State.load() != SocketState::Connected)
        {
            Store(SocketError::InvalidState);
            return -1;
        }
        const ssize_t count =
            ::send(m_Descriptor.load(), data, size > 0 ? static_cast<size_t>(size) : 0, MSG_NOSIGNAL);
        return Transferred(count, SocketError::SendWouldBlock, SocketError::SendFailed);
    }

    void Close() override
    {
        if (m_State.load() == SocketState::Closed)
            return;
        const int descriptor = m_Descriptor.load();
        if (descriptor >= 0)
        {
            ::shutdown(descriptor, SHUT_RDWR);
            ::close(descriptor);
        }
        Reset();
    }

    int GetLastError() override { return m_LastError.load(); }
    int GetState() override { return m_State.load(); }
    uint32_t GetAddress() override { return m_Address; }
    int GetPort() override { return m_Port; }

private:
    int Store(int code)
    {
        m_LastError.store(code);
        return code;
    }

    int Transferred(ssize_t count, int wouldBlock, int failed)
    {
        if (count >= 0)
        {
            Store(SocketError::None);
            return static_cast<int>(count);
        }
        const int error = errno;
        if (error == EWOULDBLOCK || error == EAGAIN)
        {
            Store(wouldBlock);
            return 0;
        }
        Store(error == ECONNRESET || error == EPIPE ? SocketError::ConnectionReset : failed);
        return -1;
    }

    void Reset()
    {
        ScopedCriticalSection guard(m_Lock);
        m_Handler.reset();
        m_Descriptor.store(-1);
        m_State.store(SocketState::Closed);
        m_Address = 0;
        m_Port = 0;
        m_LastError.store(SocketError::None);
    }

    static void WaitStarted(const ConnectionHandler& handler)
    {
        while (!handler.started.load())
            SleepMilliseconds(1);
    }

    bool StartHandler(const std::shared_ptr<ConnectionHandler>& handler)
    {
        handler->threadObject = std::make_unique<Thread>();
        // The new thread takes over this reference; the starter's frame may be gone by the
        // time its procedure runs.
        auto* reference = new std::shared_ptr<ConnectionHandler>(handler);
        if (!handler->threadObject->Start(&SocketImpl::HandlerProc, kHandlerStackSize, reference))
        {
            delete reference;
            handler->threadObject.reset();
            return false;
        }
        return true;
    }

    static int32_t HandlerProc(void* parameter, Thread* thread)
    {
        std::unique_ptr<std::shared_ptr<ConnectionHandler>> reference(
            static_cast<std::shared_ptr<ConnectionHandler>*>(parameter));
        std::shared_ptr<ConnectionHandler> handler = std::move(*reference);
        reference.reset();
        handler->thread.store(thread);
        handler->threadId.store(GetCurrentThreadId());
        RunHandler(*handler);
        handler->thread.store(nullptr);
        return 0;
    }

    static void RunHandler(ConnectionHandler& handler)
    {
        std::shared_ptr<SocketImpl> socket = handler.socket->m_Self.lock();
        handler.started.store(true);
        while (!handler.connectIssued.load())
            SleepMilliseconds(1);
        if (!socket || socket->m_State.load() != SocketState::Connecting)
            return;

        const uint64_t start = Util::GetMilliseconds();
        while (socket->m_State.load() == SocketState::Connecting)
        {
            ScopedCriticalSection guard(socket->m_Lock);
            if (socket->m_State.load() != SocketState::Connecting)
                return; // closed meanwhile
            pollfd entry{};
            entry.fd = socket->m_Descriptor.load();
            entry.events = POLLOUT;
            const int ready = ::poll(&entry, 1, kPollStepMilliseconds);
            bool failed = handler.cancel.load() || ready < 0;
            if (!failed && ready > 0)
            {
                int error = 0;
                socklen_t length = sizeof(error);
                const bool broken = (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
                                    getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
                                    error != 0;
                if (!broken && (entry.revents & POLLOUT) != 0)
                {
                    socket->m_State.store(SocketState::Connected);
                    socket->Store(SocketError::None);
                    return;
                }
                failed = true;
            }
            if (!failed && ready == 0 && Util::GetMilliseconds() - start < kConnectTimeoutMilliseconds)
                continue;
            ::close(entry.fd);
            socket->Reset();
            socket->Store(SocketError::ConnectFailed);
            return;
        }
    }

    std::weak_ptr<SocketImpl> m_Self;
    std::atomic<int> m_Descriptor{-1};
    std::atomic<int32_t> m_State{SocketState::Closed};
    uint32_t m_Address = 0;
    int m_Port = 0;
    std::atomic<int> m_LastError{SocketError::None};
    bool m_Blocking = true;
    CriticalSection m_Lock;
    std::shared_ptr<ConnectionHandler> m_Handler;
};
} // namespace

std::shared_ptr<ISocket> Berkley::Socket::Create()
{
    auto socket = std::make_shared<SocketImpl>();
    if (!socket->Initialize(socket))
        return nullptr;
    return socket;
}

std::shared_ptr<ISocket> ISocket::Create()
{
    return Berkley::Socket::Create();
}

std::shared_ptr<ISocket> ISocket::CreateAndConnect(const char* host, int port)
{
    std::shared_ptr<ISocket> socket = Create();
    if (socket)
        socket->Connect(host, port);
    return socket;
}

std::shared_ptr<ISocket> ISocket::CreateAndConnectAsync(const char* host, int port)
{
    std::shared_ptr<ISocket> socket = Create();
    if (!socket)
        return nullptr;
    socket->SetBlocking(false);
    if (socket->Connect(host, port) != SocketError::None)
        return nullptr;
    return socket;
}
} // namespace nbprv
