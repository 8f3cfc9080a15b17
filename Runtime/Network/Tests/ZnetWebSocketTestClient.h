#pragma once
// A hand-written WebSocket client for the WebSocket host's tests: a non-blocking TCP socket on
// 127.0.0.1 that performs the opening handshake, sends masked frames of any form (including
// ones the library's own client would never write), reads the server's frames and answers its
// pings only when asked to. One thread uses a client (the test's, or the benchmark's sender).

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace znettest
{
struct WsFrame
{
    uint8_t opcode;
    std::vector<uint8_t> payload;
};

class WsTestClient
{
public:
    enum
    {
        kBinary = 2,
        kText = 1,
        kContinuation = 0,
        kClose = 8,
        kPing = 9,
        kPong = 10
    };

    // The handshake's own headers besides the fixed ones.
    static constexpr const char* kGameProtocol = "Sec-WebSocket-Protocol: zelvagame\r\n";

    explicit WsTestClient(uint16_t port, bool answerPings = true, const std::string& headers = kGameProtocol)
        : m_AnswerPings(answerPings)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_Connected = connect(m_Socket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
        fcntl(m_Socket, F_SETFL, fcntl(m_Socket, F_GETFL, 0) | O_NONBLOCK);
        const std::string request =
            std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n") +
            headers + "\r\n";
        Write(reinterpret_cast<const uint8_t*>(request.data()), request.size());
    }
    ~WsTestClient() { Close(); }
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    void Close()
    {
        if (m_Socket >= 0)
            close(m_Socket);
        m_Socket = -1;
    }
    // Reads what arrived: the handshake answer, then frames (pings answered when asked to).
    void Poll()
    {
        uint8_t buffer[65536];
        for (;;)
        {
            if (m_Socket < 0)
                return;
            const ssize_t n = recv(m_Socket, buffer, sizeof(buffer), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            {
                m_PeerClosed = true;
                Close();
                return;
            }
            if (n < 0)
                return;
            m_In.insert(m_In.end(), buffer, buffer + n);
            Parse();
        }
    }
    bool Connected() const { return m_Connected; }
    bool Upgraded() const { return m_Upgraded; }
    bool PeerClosed() const { return m_PeerClosed; }
    // Frames other than pings, in arrival order; pings are counted.
    std::vector<WsFrame>& Frames() { return m_Frames; }
    int Pings() const { return m_Pings; }

    // Bytes as they are, after the handshake (any frame, well formed or not).
    void SendRaw(const uint8_t* bytes, size_t length) { Write(bytes, length); }
    // One masked frame: opcode, FIN flag and payload as given.
    void SendFrame(uint8_t opcode, const std::vector<uint8_t>& payload, bool fin = true)
    {
        std::vector<uint8_t> frame;
        frame.push_back(uint8_t((fin ? 0x80 : 0) | opcode));
        const uint64_t length = payload.size();
        if (length < 126)
            frame.push_back(uint8_t(0x80 | length));
        else if (length <= 0xFFFF)
        {
            frame.push_back(0x80 | 126);
            frame.push_back(uint8_t(length >> 8));
            frame.push_back(uint8_t(length));
        }
        else
        {
            frame.push_back(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                frame.push_back(uint8_t(length >> (8 * i)));
        }
        const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.insert(frame.end(), mask, mask + 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frame.push_back(uint8_t(payload[i] ^ mask[i % 4]));
        Write(frame.data(), frame.size());
    }

private:
    void Write(const uint8_t* bytes, size_t length)
    {
        size_t sent = 0;
        while (sent < length && m_Socket >= 0)
        {
            const ssize_t n = send(m_Socket, bytes + sent, length - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
            else
                usleep(100);
        }
    }
    void Parse()
    {
        if (!m_Upgraded)
        {
            const std::string text(m_In.begin(), m_In.end());
            const size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            m_Upgraded = text.compare(0, 12, "HTTP/1.1 101") == 0;
            m_In.erase(m_In.begin(), m_In.begin() + long(end + 4));
        }
        while (m_In.size() >= 2)
        {
            size_t header = 2;
            uint64_t length = m_In[1] & 0x7F;
            if (length == 126)
            {
                header = 4;
                if (m_In.size() < header)
                    return;
                length = (uint64_t(m_In[2]) << 8) | m_In[3];
            }
            else if (length == 127)
            {
                header = 10;
                if (m_In.size() < header)
                    return;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | m_In[2 + size_t(i)];
            }
            if (m_In.size() < header + length)
                return;
            WsFrame frame{
                uint8_t(m_In[0] & 0x0F),
                std::vector<uint8_t>(m_In.begin() + long(header), m_In.begin() + long(header + length))};
            m_In.erase(m_In.begin(), m_In.begin() + long(header + length));
            if (frame.opcode == kPing)
            {
                ++m_Pings;
                if (m_AnswerPings)
                    SendFrame(kPong, frame.payload);
            }
            else
                m_Frames.push_back(frame);
        }
    }

    int m_Socket = -1;
    bool m_Connected = false;
    bool m_AnswerPings;
    bool m_Upgraded = false;
    bool m_PeerClosed = false;
    int m_Pings = 0;
    std::vector<uint8_t> m_In;
    std::vector<WsFrame> m_Frames;
};
} // namespace znettest
