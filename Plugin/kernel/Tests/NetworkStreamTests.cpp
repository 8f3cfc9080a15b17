/*
 * Drives NetworkStream over a scripted socket instead of a real connection. A test queues outcomes
 * in receives or sends, calls Read or Write on the stream, then looks at the bytes, the recorded
 * sent text and the call counters. The outcomes fall into two groups: would-block results return 0
 * and leave the stream open, while errors and a peer's shutdown return 0, close the socket and put
 * the stream at its end. The socket is shared with the test, so its counters can still be read
 * after the stream is gone.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Plugin/kernel/IO/NetworkStream.h"

namespace
{
// A socket that replays scripted receive and send outcomes.
class TestSocket final : public nbprv::ISocket
{
public:
    // One scripted call: result is what the call returns, code is what GetLastError then reports.
    // The stream has to look at both, because a result of 0 means "try later" with WouldBlock but
    // "peer closed" with None.
    struct Outcome
    {
        int result;
        int code;
        std::string data; // delivered by a receive
    };

    // The assignment yields the stored code, so the caller gets the same value back that
    // GetLastError reports.
    int Connect(const char*, int) override { return lastError = nbprv::SocketError::InvalidState; }
    int Bind(const char*, int) override { return lastError = nbprv::SocketError::InvalidState; }
    int Accept(std::shared_ptr<ISocket>&) override { return lastError = nbprv::SocketError::InvalidState; }
    bool SetBlocking(bool) override { return true; }
    // With nothing scripted this acts as an idle open connection. Otherwise one outcome is used up
    // per call, and a positive result is cut to the bytes that were copied: " world" with result 6
    // read into 3 bytes gives " wo" and returns 3. The remaining "rld" is dropped with the
    // outcome.
    int Receive(char* buffer, int size) override
    {
        ++receiveCalls;
        if (receives.empty())
            return Store({0, nbprv::SocketError::WouldBlock, ""});
        Outcome outcome = receives.front();
        receives.pop_front();
        const int n = std::min<int>(size, static_cast<int>(outcome.data.size()));
        outcome.data.copy(buffer, static_cast<size_t>(n));
        if (outcome.result > 0)
            outcome.result = n;
        return Store(outcome);
    }
    // With nothing scripted the whole buffer is accepted. A scripted positive result records that
    // many bytes from data, so it must not exceed size.
    int Send(const char* data, int size) override
    {
        if (sends.empty())
        {
            sent.append(data, static_cast<size_t>(size));
            return Store({size, nbprv::SocketError::None, ""});
        }
        Outcome outcome = sends.front();
        sends.pop_front();
        if (outcome.result > 0)
            sent.append(data, static_cast<size_t>(outcome.result));
        return Store(outcome);
    }
    // Counts repeated calls too, so a test can tell one close from two.
    void Close() override
    {
        ++closeCalls;
        state = nbprv::SocketState::Closed;
    }
    int GetLastError() override { return lastError; }
    int GetState() override { return state; }
    uint32_t GetAddress() override { return 0x0100007F; }
    int GetPort() override { return 80; }

    int Store(const Outcome& outcome)
    {
        lastError = outcome.code;
        return outcome.result;
    }

    std::deque<Outcome> receives;
    std::deque<Outcome> sends;
    std::string sent;
    // Starts connected because Create refuses the other states tried below.
    int state = nbprv::SocketState::Connected;
    int lastError = 0;
    int closeCalls = 0;
    int receiveCalls = 0;
};

TEST(NetworkStreamTest, CreationNeedsAConnectedSocketAndAValidMode)
{
    EXPECT_FALSE(nbprv::NetworkStream::Create(nullptr, "none"));
    for (const int state :
         {nbprv::SocketState::Closed, nbprv::SocketState::Connecting, nbprv::SocketState::Listening})
    {
        auto socket = std::make_shared<TestSocket>();
        socket->state = state;
        EXPECT_FALSE(nbprv::NetworkStream::Create(socket, 2, "s")) << state;
    }
    auto socket = std::make_shared<TestSocket>();
    // Modes 0 to 2 are valid, so 3 is the first value past the range.
    EXPECT_FALSE(nbprv::NetworkStream::Create(socket, 3, "append"));

    struct Case
    {
        int mode;
        bool canRead;
        bool canWrite;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}})
    {
        // One socket serves all three streams, as destroying a stream does not close it. The null
        // name must come back as an empty string.
        auto stream = nbprv::NetworkStream::Create(socket, c.mode, nullptr);
        ASSERT_TRUE(stream) << c.mode;
        EXPECT_EQ(stream->CanRead(), c.canRead) << c.mode;
        EXPECT_EQ(stream->CanWrite(), c.canWrite) << c.mode;
        EXPECT_FALSE(stream->CanSeek());
        EXPECT_FALSE(stream->HasLength());
        EXPECT_FALSE(stream->Seek(0, nbprv::SeekOrigin::Begin));
        EXPECT_EQ(stream->GetPosition(), 0u);
        EXPECT_EQ(stream->GetLength(), 0u);
        EXPECT_STREQ(stream->GetName(), "");
        EXPECT_EQ(stream->GetSocket(), socket);
    }
    auto named = nbprv::NetworkStream::Create(socket, "peer");
    ASSERT_TRUE(named);
    EXPECT_STREQ(named->GetName(), "peer");
    EXPECT_TRUE(named->CanRead() && named->CanWrite());
}

TEST(NetworkStreamTest, ReadsAndWritesGoThroughTheSocket)
{
    auto socket = std::make_shared<TestSocket>();
    // Three receives for three reads: data, a would-block, then more data. The would-block in the
    // middle shows that the stream can be read again after it.
    socket->receives = {{5, 0, "hello"}, {0, nbprv::SocketError::WouldBlock, ""}, {6, 0, " world"}};
    auto stream = nbprv::NetworkStream::Create(socket, "peer");
    char buffer[16] = {};
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 0u); // would block: still open
    EXPECT_FALSE(stream->IsEOF());
    EXPECT_EQ(stream->Read(buffer, 3), 3u); // a short buffer takes what fits
    EXPECT_EQ(std::string(buffer, 3), " wo");
    EXPECT_EQ(socket->closeCalls, 0);

    // No send is scripted yet, so the socket takes all 7 bytes. The script is set only after this
    // call.
    EXPECT_EQ(stream->Write("request", 7), 7u);
    socket->sends = {{0, nbprv::SocketError::SendWouldBlock, ""}, {3, 0, ""}};
    EXPECT_EQ(stream->Write("abcdef", 6), 0u);
    // The socket takes 3 of the 6 bytes, and Write passes that count on. Only "abc" is added to
    // the record, so resending the rest is up to the caller.
    EXPECT_EQ(stream->Write("abcdef", 6), 3u);
    EXPECT_EQ(socket->sent, "requestabc");
    EXPECT_EQ(socket->closeCalls, 0);
    EXPECT_FALSE(stream->IsEOF());
    EXPECT_EQ(stream->Read(buffer, 0), 0u);
    EXPECT_EQ(socket->receiveCalls, 3); // a read of nothing does not reach the socket
}

TEST(NetworkStreamTest, FailuresAndThePeersShutdownCloseTheSocket)
{
    struct Case
    {
        const char* what;
        bool receive;
        TestSocket::Outcome outcome;
    };
    const Case cases[] = {
        {"receive failure", true, {-1, nbprv::SocketError::ReceiveFailed, ""}},
        {"reset while receiving", true, {-1, nbprv::SocketError::ConnectionReset, ""}},
        {"peer closed the connection", true, {0, nbprv::SocketError::None, ""}},
        {"send failure", false, {-1, nbprv::SocketError::SendFailed, ""}},
        {"reset while sending", false, {-1, nbprv::SocketError::ConnectionReset, ""}},
    };
    for (const Case& c : cases)
    {
        // The receive flag picks the queue for the outcome here and the matching stream call
        // below.
        auto socket = std::make_shared<TestSocket>();
        (c.receive ? socket->receives : socket->sends).push_back(c.outcome);
        auto stream = nbprv::NetworkStream::Create(socket, "peer");
        char buffer[8];
        const uint32_t n = c.receive ? stream->Read(buffer, sizeof(buffer)) : stream->Write("data", 4);
        EXPECT_EQ(n, 0u) << c.what;
        EXPECT_EQ(socket->closeCalls, 1) << c.what;
        EXPECT_TRUE(stream->IsEOF()) << c.what;
    }
}

TEST(NetworkStreamTest, CloseClosesTheSocketAndDestructionDoesNot)
{
    auto socket = std::make_shared<TestSocket>();
    {
        // This stream dies at the closing brace without a Close call; the count of 0 after it
        // shows that the destructor leaves the socket open.
        auto stream = nbprv::NetworkStream::Create(socket, "peer");
        ASSERT_TRUE(stream);
    }
    EXPECT_EQ(socket->closeCalls, 0);
    auto stream = nbprv::NetworkStream::Create(socket, "peer");
    stream->Close();
    EXPECT_EQ(socket->closeCalls, 1);
    EXPECT_TRUE(stream->IsEOF());
}
} // namespace
