#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "HostTestsSupport.h"
#include "Plugin/kernel/Network/Socket.h"

using nbprv::ISocket;
using nbprv::SocketError;
using nbprv::SocketState;

namespace
{
// Waits up to a few seconds while the socket's state is the given one.
void WaitWhileState(const std::shared_ptr<ISocket>& socket, int state)
{
    // The limit keeps a stuck socket from hanging the run. Nothing is reported on timeout, so
    // callers have to check the state themselves afterwards.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (socket->GetState() == state && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::shared_ptr<ISocket> Listener()
{
    // Bind also starts listening, and GetPort then gives the port the system assigned in place of
    // 0. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<ISocket> listener = ISocket::Create();
    EXPECT_EQ(listener->Bind("127.0.0.1", 0), SocketError::None);
    EXPECT_EQ(listener->GetState(), SocketState::Listening);
    EXPECT_NE(listener->GetPort(), 0);
    return listener;
}

std::shared_ptr<ISocket> AcceptOne(const std::shared_ptr<ISocket>& listener)
{
    // Stays null if Accept stores no socket, so callers check the result before using it.
    std::shared_ptr<ISocket> accepted;
    EXPECT_EQ(listener->Accept(accepted), SocketError::None);
    return accepted;
}

// A connected pair over 127.0.0.1: a non-blocking client and the socket accepted for it.
struct Pair
{
    std::shared_ptr<ISocket> listener = Listener();
    std::shared_ptr<ISocket> client;
    std::shared_ptr<ISocket> server;

    Pair()
    {
        client = ISocket::CreateAndConnectAsync("127.0.0.1", listener->GetPort());
        EXPECT_NE(client, nullptr);
        if (!client)
            return;
        server = AcceptOne(listener);
        WaitWhileState(client, SocketState::Connecting);
        EXPECT_EQ(client->GetState(), SocketState::Connected);
    }
    ~Pair()
    {
        for (auto* socket : {&client, &server, &listener})
            if (*socket)
                (*socket)->Close();
    }
};

// A port nobody listens on: bound by the system, then released.
int FreePort()
{
    std::shared_ptr<ISocket> probe = ISocket::Create();
    probe->Bind("127.0.0.1", 0);
    const int port = probe->GetPort();
    probe->Close();
    return port;
}
} // namespace

TEST(SocketTests, UnresolvableHostLeavesSocketClosed)
{
    std::shared_ptr<ISocket> socket = ISocket::Create();
    ASSERT_NE(socket, nullptr);
    // The "invalid" top-level domain is reserved and never resolves, so this does not depend on
    // the network.
    EXPECT_EQ(socket->Connect("nonexistent.invalid", 80), SocketError::ResolveFailed);
    EXPECT_EQ(socket->GetState(), SocketState::Closed);
    EXPECT_EQ(socket->GetLastError(), SocketError::ResolveFailed);
    // A host that cannot be resolved gives null at once, instead of a socket that would fail
    // later.
    EXPECT_EQ(ISocket::CreateAndConnectAsync("nonexistent.invalid", 80), nullptr);
}

TEST(SocketTests, NonBlockingConnectBecomesConnectedAndCarriesData)
{
    std::shared_ptr<ISocket> listener = Listener();
    std::shared_ptr<ISocket> client = ISocket::Create();
    ASSERT_TRUE(client->SetBlocking(false));
    // Here 0 means that the attempt has started, not that it succeeded. The outcome shows later in
    // the state.
    EXPECT_EQ(client->Connect("127.0.0.1", listener->GetPort()), 0);
    // The attempt is confirmed by the handler thread, never within Connect itself.
    EXPECT_EQ(client->GetState(), SocketState::Connecting);
    // A second Connect during the attempt is refused and must not disturb the first, which still
    // reaches Connected below.
    EXPECT_EQ(client->Connect("127.0.0.1", listener->GetPort()), SocketError::InvalidState);
    WaitWhileState(client, SocketState::Connecting);
    ASSERT_EQ(client->GetState(), SocketState::Connected);
    // The client reports its peer's address, in network byte order, hence htonl. The port is in
    // host order.
    EXPECT_EQ(client->GetAddress(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(client->GetPort(), listener->GetPort());

    // The client could become Connected before this call because the system completes the
    // handshake for connections waiting in the listen queue.
    std::shared_ptr<ISocket> server = AcceptOne(listener);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetState(), SocketState::Connected);
    // An accepted socket reports the port it was accepted on, not the client's own port.
    EXPECT_EQ(server->GetPort(), listener->GetPort());
    EXPECT_EQ(client->Send("hello", 5), 5);
    char buffer[16] = {};
    EXPECT_EQ(server->Receive(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // No data on the non-blocking client: 0 with WouldBlock; after the peer closes: 0 with None.
    EXPECT_EQ(client->Receive(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(client->GetLastError(), SocketError::WouldBlock);
    server->Close();
    // Gives the close time to arrive. Without the pause the next Receive could still find the
    // connection open and report WouldBlock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(client->Receive(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(client->GetLastError(), SocketError::None);
    client->Close();
    EXPECT_EQ(client->GetState(), SocketState::Closed);
    EXPECT_EQ(client->GetAddress(), 0u);
    listener->Close();
}

TEST(SocketTests, RefusedConnectEndsClosedWithConnectFailed)
{
    const int port = FreePort();
    std::shared_ptr<ISocket> client = ISocket::Create();
    client->SetBlocking(false);
    // Even a port that refuses connections gives 0 here. The refusal appears only afterwards, as
    // Closed together with ConnectFailed.
    ASSERT_EQ(client->Connect("127.0.0.1", port), 0);
    WaitWhileState(client, SocketState::Connecting);
    EXPECT_EQ(client->GetState(), SocketState::Closed);
    EXPECT_EQ(client->GetLastError(), SocketError::ConnectFailed);

    // Blocking: the failure comes from Connect itself, and the socket may connect again.
    std::shared_ptr<ISocket> blocking = ISocket::CreateAndConnect("127.0.0.1", port);
    // A non-null result does not mean connected: after a refused blocking attempt the socket is
    // still handed back, so that its error can be read.
    ASSERT_NE(blocking, nullptr);
    EXPECT_EQ(blocking->GetLastError(), SocketError::ConnectFailed);
    EXPECT_EQ(blocking->GetState(), SocketState::Closed);
    std::shared_ptr<ISocket> listener = Listener();
    EXPECT_EQ(blocking->Connect("127.0.0.1", listener->GetPort()), 0);
    EXPECT_EQ(blocking->GetState(), SocketState::Connected);
    blocking->Close();
    listener->Close();
}

TEST(SocketTests, BindAddressTexts)
{
    struct Case
    {
        const char* text;
        bool logged;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", false, htonl(INADDR_LOOPBACK)},
        {nullptr, false, 0},
        {"10.0.0.01", true, 0},
        {"256.1.1.1", true, 0},
        {"1.2.3", true, 0},
        {"1.2.3.4.5", true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.text);
        // Created anew for each row, so the messages compared below belong to this row alone.
        nbtest::LogCapture log;
        std::shared_ptr<ISocket> socket = ISocket::Create();
        EXPECT_EQ(socket->Bind(c.text, 0), SocketError::None) << (c.text ? c.text : "null");
        EXPECT_EQ(socket->GetAddress(), c.address);
        const std::vector<std::string> messages = log.Messages();
        if (c.logged)
            EXPECT_EQ(messages,
                      std::vector<std::string>{std::string("Failed to convert ") + c.text + " to address."});
        else
            EXPECT_TRUE(messages.empty());
        socket->Close();
    }
}

TEST(SocketTests, BindFailureClosesSocket)
{
    std::shared_ptr<ISocket> first = Listener();
    std::shared_ptr<ISocket> second = ISocket::Create();
    // The port is still held by the first listener. This differs from the last check, where
    // binding a socket that already listens is refused for its state.
    EXPECT_EQ(second->Bind("127.0.0.1", first->GetPort()), SocketError::BindFailed);
    EXPECT_EQ(second->GetState(), SocketState::Closed);
    EXPECT_EQ(first->Bind("127.0.0.1", 0), SocketError::InvalidState);
    first->Close();
}

TEST(SocketTests, WrongStateAndWouldBlock)
{
    std::shared_ptr<ISocket> closed = ISocket::Create();
    char buffer[4];
    // A wrong state gives -1, unlike a non-blocking Receive without data, which gives 0.
    EXPECT_EQ(closed->Receive(buffer, 4), -1);
    EXPECT_EQ(closed->GetLastError(), SocketError::InvalidState);
    EXPECT_EQ(closed->Send("x", 1), -1);
    EXPECT_EQ(closed->GetLastError(), SocketError::InvalidState);
    std::shared_ptr<ISocket> out;
    EXPECT_EQ(closed->Accept(out), SocketError::InvalidState);

    std::shared_ptr<ISocket> listener = ISocket::Create();
    // A blocking listener would wait in Accept for a client that never comes.
    listener->SetBlocking(false);
    ASSERT_EQ(listener->Bind("127.0.0.1", 0), 0);
    EXPECT_EQ(listener->Accept(out), SocketError::WouldBlock);
    EXPECT_EQ(out, nullptr);
    listener->Close();
}

TEST(SocketTests, SendAfterPeerResetGivesConnectionReset)
{
    // A raw listener, so the peer can abort its side with a reset (linger 0).
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(raw, 1), 0);
    socklen_t length = sizeof(address);
    // Reads back the port the system chose for port 0, which the client needs. It is in network
    // byte order, hence ntohs below.
    getsockname(raw, reinterpret_cast<sockaddr*>(&address), &length);

    std::shared_ptr<ISocket> client = ISocket::CreateAndConnectAsync("127.0.0.1", ntohs(address.sin_port));
    ASSERT_NE(client, nullptr);
    const int peer = ::accept(raw, nullptr, nullptr);
    WaitWhileState(client, SocketState::Connecting);
    ASSERT_EQ(client->GetState(), SocketState::Connected);
    // The fields are "on" and a timeout of 0 seconds, which makes close drop the connection with a
    // reset instead of the normal shutdown.
    linger abort{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    ::close(peer);
    // The reset has to reach the client first. Otherwise Send could still queue the 4 bytes and
    // return 4.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_EQ(client->Send("data", 4), -1);
    EXPECT_EQ(client->GetLastError(), SocketError::ConnectionReset);
    client->Close();
    ::close(raw);
}

TEST(SocketTests, DroppingConnectingSocketLetsHandlerEnd)
{
    std::shared_ptr<ISocket> listener = Listener();
    {
        // The block gives up the test's reference while the attempt may still be running, so the
        // handler thread has to keep the socket alive itself.
        std::shared_ptr<ISocket> client = ISocket::CreateAndConnectAsync("127.0.0.1", listener->GetPort());
        ASSERT_NE(client, nullptr);
    }
    // The handler holds its socket until the attempt ends; nothing here must crash or leak.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The listener is closed only after the pause, so the abandoned attempt still has something to
    // connect to.
    listener->Close();
}
