// Hands arbitrary bytes to the transport's WebSocket host as what a client sends after the
// opening handshake: frames of any form, length and masking, cut anywhere. The first byte
// picks how the rest goes out: even, in one write; odd, in writes of a few bytes with a pass
// of the host between them, so that messages reach the host in pieces. The host's passes run
// until the connection ends or nothing more comes, and the script side reads every event with
// a small and a large buffer. No read may leave a frame and no message may exceed a block.
#include "Runtime/Network/Tests/ZnetWebSocketTestClient.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWebSocketHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
struct Server
{
    ZnetTransportBuses buses{2000, 1024, 1024};
    std::unique_ptr<ZnetWebSocketHost> host;
    uint32_t now = ZnetNow();

    Server()
    {
        ConnectionConfig config;
        config.AddChannel(0);
        host.reset(ZnetWebSocketHost::Create(buses, HostTopology(config, 8), "127.0.0.1", 0));
        if (host == nullptr)
            abort();
    }
    void Pass(znettest::WsTestClient& client)
    {
        host->Service(++now);
        client.Poll();
    }
    // Every event waiting; false once a disconnect came.
    bool Drain()
    {
        bool connected = true;
        uint8_t buffer[4096];
        for (int i = 0; i < 4096; ++i)
        {
            int32_t connection = 0, channel = 0, received = 0;
            uint8_t error = 0;
            const int32_t result = host->Receive(connection, channel, buffer,
                                                 (i & 1) ? 4 : int32_t(sizeof(buffer)), received, error);
            if (result == kZnetReceiveNothing)
                break;
            if (result == kZnetReceiveDisconnect)
                connected = false;
            if (result == kZnetReceiveData && (received < 0 || received > 2000))
                abort();
        }
        return connected;
    }
};

Server& TheServer()
{
    static Server* server = new Server();
    return *server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Server& server = TheServer();
    znettest::WsTestClient client(server.host->GetPort());
    for (int i = 0; i < 200 && !client.Upgraded() && !client.PeerClosed(); ++i)
        server.Pass(client);
    server.Drain();
    const bool pieces = data[0] & 1;
    const size_t step = pieces ? 1 + (data[0] >> 1) % 7 : size;
    for (size_t at = 1; at < size; at += step)
    {
        client.SendRaw(data + at, at + step < size ? step : size - at);
        if (pieces)
            server.Pass(client);
    }
    for (int i = 0; i < 30 && !client.PeerClosed(); ++i)
    {
        server.Pass(client);
        server.Drain();
    }
    client.Close();
    // The session ends (its ID comes back) before the next input.
    for (int i = 0; i < 200 && server.Drain(); ++i)
        server.Pass(client);
    return 0;
}
