// Feeds arbitrary bytes as a server's response to the socket HTTP client over a scripted
// socket: the status line, header lines and content are parsed from them. The transfer must end
// (completed or failed) without a crash; a completed one delivers every byte after the headers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/kernel/Network/Http/HttpClient.h"
#include "Plugin/kernel/Network/Http/HttpVocabulary.h"
#include "Plugin/kernel/Network/Socket.h"

using namespace nbprv;

namespace
{
// Connected at once; accepts every send; hands out the script in pieces whose sizes come from
// the first input byte, then reports the peer's close.
class ScriptedSocket : public ISocket
{
public:
    ScriptedSocket(const uint8_t* data, size_t size, size_t step) : m_Data(data, data + size), m_Step(step) {}

    int Connect(const char*, int) override
    {
        m_State = SocketState::Connected;
        return m_Error = SocketError::None;
    }
    int Bind(const char*, int) override { return m_Error = SocketError::InvalidState; }
    int Accept(std::shared_ptr<ISocket>&) override { return m_Error = SocketError::InvalidState; }
    bool SetBlocking(bool) override { return true; }
    int Receive(char* buffer, int size) override
    {
        if (m_State != SocketState::Connected)
        {
            m_Error = SocketError::InvalidState;
            return -1;
        }
        m_Error = SocketError::None;
        const size_t count = std::min({m_Step, static_cast<size_t>(size), m_Data.size() - m_At});
        std::memcpy(buffer, m_Data.data() + m_At, count);
        m_At += count;
        return static_cast<int>(count);
    }
    int Send(const char*, int size) override
    {
        m_Error = SocketError::None;
        return size;
    }
    void Close() override { m_State = SocketState::Closed; }
    int GetLastError() override { return m_Error; }
    int GetState() override { return m_State; }
    uint32_t GetAddress() override { return 0; }
    int GetPort() override { return 80; }

private:
    std::string m_Data;
    size_t m_Step;
    size_t m_At = 0;
    int m_State = SocketState::Closed;
    int m_Error = SocketError::None;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 32;
    HttpClient::Settings settings;
    settings.bufferSize = 64; // small, so over-long lines and refills are reached
    settings.timeout = 1000;
    std::shared_ptr<HttpClient> client = HttpClient::Create(
        Uri("http://127.0.0.1:80"), settings,
        [&] { return std::shared_ptr<ISocket>(std::make_shared<ScriptedSocket>(data + 1, size - 1, step)); });
    HttpClientResponse response = client->Send(HttpRequest(Uri("/r"), HttpMethod::Get));
    nb::string content;
    Check(response.ReadContentAsString(content));
    Check(response.IsCompleted() || response.IsFailed());
    if (response.IsCompleted())
        Check(content.size() <= size);
    for (const auto& [name, value] : response.GetResponseHeaders())
        Check(name.size() <= 64 && value.size() <= 64);
    return 0;
}
