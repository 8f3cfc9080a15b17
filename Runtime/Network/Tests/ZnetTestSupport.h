#pragma once
// Shared set-up of the transport tests: the transport-wide buses and counters, hosts bound to
// 127.0.0.1 on free ports, a hand-driven clock (every pass gets the test's "now"), a pump that
// runs receive and update passes of several hosts until nothing moves, connected host pairs,
// raw UDP peers that capture (with their senders) or inject datagrams, and blocks holding
// hand-made datagrams.
// Everything runs on the test thread: no worker thread is started.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetSocket.h"
#include "Runtime/Network/ZnetWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace znettest
{
// The big-endian field of a captured datagram at `offset`, read through a checked cursor: a
// field past the datagram's end reads as zero and fails the test.
inline uint16_t WireU16(const std::vector<uint8_t>& bytes, size_t offset)
{
    ByteCursor fields = ZnetFieldsAt(bytes.data(), bytes.size(), offset);
    const uint16_t value = fields.U16BE();
    EXPECT_TRUE(fields.Ok()) << "a 16-bit field at " << offset << " of " << bytes.size() << " bytes";
    return value;
}
inline uint32_t WireU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    ByteCursor fields = ZnetFieldsAt(bytes.data(), bytes.size(), offset);
    const uint32_t value = fields.U32BE();
    EXPECT_TRUE(fields.Ok()) << "a 32-bit field at " << offset << " of " << bytes.size() << " bytes";
    return value;
}

inline ConnectionConfig Config(std::initializer_list<uint8_t> channels)
{
    ConnectionConfig config;
    for (uint8_t type : channels)
        config.AddChannel(type);
    return config;
}

struct Transport
{
    ZnetTransportBuses buses{2000, 1024, 1024};
    ZnetTransportCounters counters;
    // The hand-driven clock starts 100 s ahead of the process's clock (milliseconds since
    // start-up), on which each host makes its records and its timer wheel: so every test meets
    // the same two clocks however long the process has run (a fixed start fell behind the
    // process's clock after 100 s, and the hosts' timers stopped firing).
    uint32_t now = ZnetNow() + 100000;
    std::vector<ZnetHost*> hosts;

    ~Transport()
    {
        for (ZnetHost* host : hosts)
            ZnetHost::Destroy(host);
    }

    ZnetHost* Add(const HostTopology& topology)
    {
        ZnetHost* host = ZnetHost::Create(buses, counters, topology, "127.0.0.1", 0);
        if (host != nullptr)
        {
            host->m_Id = int32_t(hosts.size());
            host->GetReactor().m_Now = now;
            hosts.push_back(host);
        }
        return host;
    }

    static uint16_t Port(ZnetHost* host) { return GetLocalPort(host->GetReactor().GetSocket().GetHandle()); }

    // One receive pass and one update of every host at the current time.
    void Pass()
    {
        for (ZnetHost* host : hosts)
        {
            ZnetHostReactor& reactor = host->GetReactor();
            reactor.m_Now = now;
            uint32_t budget = 1024;
            reactor.ReceivePass(budget);
            reactor.Update();
        }
    }
    // Passes while the clock advances by step, for the given milliseconds.
    void Run(uint32_t milliseconds, uint32_t step = 1)
    {
        for (uint32_t t = 0; t < milliseconds; t += step)
        {
            now += step;
            Pass();
        }
    }

    // The script-side connect: reserves the slot, sets the peer's address and state 4.
    uint16_t Connect(ZnetHost* from, ZnetHost* to) { return ConnectTo(from, Port(to)); }
    uint16_t ConnectTo(ZnetHost* from, uint16_t port)
    {
        const CompiledHostTopology& topology = from->GetTopology();
        for (uint16_t id = uint16_t(topology.m_SpecialConfigCount + 1); id < topology.m_ConnectionCount; ++id)
            if (from->GetSlot(id).Change(kZnetSlotFree, kZnetSlotReserved))
            {
                ZnetConnection& conn = from->GetConnection(id);
                const int length = ResolveAddress("127.0.0.1", port, conn.m_Address, sizeof(conn.m_Address),
                                                  from->GetFamily());
                EXPECT_GT(length, 0);
                conn.m_AddressLength = uint32_t(length);
                from->GetSlot(id).SetState(kZnetSlotConnecting);
                return id;
            }
        return 0;
    }
};

struct Delivery
{
    int32_t result = kZnetReceiveNothing;
    int32_t connection = -1;
    int32_t channel = -1;
    int32_t size = 0;
    uint8_t error = 0;
    std::vector<uint8_t> bytes;
};

inline Delivery Receive(ZnetHost* host, int32_t bufferSize = 4096)
{
    Delivery r;
    r.bytes.resize(size_t(bufferSize));
    r.result = host->Receive(r.connection, r.channel, r.bytes.data(), bufferSize, r.size, r.error);
    if (r.result == kZnetReceiveData && r.error == 0)
        r.bytes.resize(size_t(r.size));
    return r;
}

// Every event until nothing is left.
inline std::vector<Delivery> ReceiveAll(ZnetHost* host)
{
    std::vector<Delivery> all;
    for (;;)
    {
        Delivery r = Receive(host);
        if (r.result == kZnetReceiveNothing)
            return all;
        all.push_back(r);
    }
}

// A client and a server host connected to each other (both have taken their connect event).
struct Pair
{
    Transport transport;
    ZnetHost* server = nullptr;
    ZnetHost* client = nullptr;
    uint16_t clientId = 0; // the client's connection
    uint16_t serverId = 0; // the server's connection

    Pair(const ConnectionConfig& config, uint16_t connections = 2)
    {
        server = transport.Add(HostTopology(config, connections));
        client = transport.Add(HostTopology(config, connections));
        if (server == nullptr || client == nullptr)
            return;
        clientId = transport.Connect(client, server);
        for (int i = 0; i < 50 && (clientId == 0 || serverId == 0); ++i)
        {
            transport.Run(2);
            for (const Delivery& r : ReceiveAll(server))
                if (r.result == kZnetReceiveConnect)
                    serverId = uint16_t(r.connection);
            for (const Delivery& r : ReceiveAll(client))
            {
                if (r.result == kZnetReceiveConnect)
                {
                    EXPECT_EQ(r.connection, clientId);
                }
            }
        }
    }
    bool Connected() const
    {
        return serverId != 0 && client->GetSlot(clientId).GetState() == kZnetSlotConnected &&
               server->GetSlot(serverId).GetState() == kZnetSlotConnected;
    }
};

// A plain UDP socket on 127.0.0.1 that captures what hosts send and sends hand-made datagrams.
struct RawPeer
{
    std::unique_ptr<ZnetSocket> socket;
    uint16_t port = 0;

    // Bound to a free port of `host` (any loopback address 127.x.y.z serves as another machine).
    explicit RawPeer(const char* host = "127.0.0.1")
    {
        int family = 0;
        socket.reset(new ZnetSocket(BindUdpSocket(host, 0, family)));
        port = GetLocalPort(socket->GetHandle());
    }
    // The datagrams waiting, each as bytes.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> all;
        uint8_t buffer[4096];
        uint8_t from[128];
        for (;;)
        {
            uint32_t length = sizeof(from);
            const int n = socket->ReceiveFrom(buffer, sizeof(buffer), from, length);
            if (n < 0)
                return all;
            all.emplace_back(buffer, buffer + std::min<size_t>(size_t(n), sizeof(buffer)));
        }
    }
    struct Datagram
    {
        std::vector<uint8_t> bytes;
        uint8_t from[128];
        uint32_t fromLength;
    };
    // The datagrams waiting, with their senders.
    std::vector<Datagram> DrainFrom()
    {
        std::vector<Datagram> all;
        uint8_t buffer[4096];
        for (;;)
        {
            Datagram d;
            d.fromLength = sizeof(d.from);
            const int n = socket->ReceiveFrom(buffer, sizeof(buffer), d.from, d.fromLength);
            if (n < 0)
                return all;
            d.bytes.assign(buffer, buffer + std::min<size_t>(size_t(n), sizeof(buffer)));
            all.push_back(d);
        }
    }
    void SendToAddress(const uint8_t* address, uint32_t length, const std::vector<uint8_t>& bytes)
    {
        socket->SendTo(bytes.data(), int(bytes.size()), address, length);
    }
    void SendTo(ZnetHost* host, const std::vector<uint8_t>& bytes)
    {
        uint8_t address[128];
        const int length =
            ResolveAddress("127.0.0.1", Transport::Port(host), address, sizeof(address), kZnetFamilyIPv4);
        socket->SendTo(bytes.data(), int(bytes.size()), address, uint32_t(length));
    }
};

// The cookie of a host's answer to a request (type 8, 19 bytes), or nothing.
inline std::vector<uint8_t> CookieOf(const std::vector<uint8_t>& answer)
{
    if (answer.size() != kZnetConnectionCookieSize || answer[2] != kZnetConnectionCookie)
        return {};
    return std::vector<uint8_t>(answer.begin() + kZnetSystemHeaderSize, answer.end());
}

// A hand-made request sent from the raw peer as a client of this build sends it: the host
// answers with a cookie, and the request goes again carrying it. False when no cookie came.
template <class Pass>
bool SendConfirmedRequest(RawPeer& peer, ZnetHost* host, std::vector<uint8_t> request, Pass pass)
{
    peer.SendTo(host, request);
    pass();
    for (const std::vector<uint8_t>& answer : peer.Drain())
    {
        const std::vector<uint8_t> cookie = CookieOf(answer);
        if (cookie.empty())
            continue;
        request.insert(request.end(), cookie.begin(), cookie.end());
        peer.SendTo(host, request);
        return true;
    }
    return false;
}

// A received-datagram block with the bytes (one reference, which the caller releases).
inline ZnetBlock* DatagramBlock(Transport& transport, const std::vector<uint8_t>& bytes)
{
    ZnetBlock* block = transport.buses.m_Received.TakeBlock();
    memcpy(block->Data(), bytes.data(), bytes.size());
    block->m_Length = uint16_t(bytes.size());
    const int length =
        ResolveAddress("127.0.0.1", 9, block->m_Address, sizeof(block->m_Address), kZnetFamilyIPv4);
    block->m_AddressLength = uint32_t(length);
    return block;
}

// As above, sent from the address `receiver` knows its peer by (a connection takes datagrams
// from there only).
inline ZnetBlock* DatagramBlock(Transport& transport, const std::vector<uint8_t>& bytes,
                                const ZnetConnection& receiver)
{
    ZnetBlock* block = DatagramBlock(transport, bytes);
    memcpy(block->m_Address, receiver.m_Address, receiver.m_AddressLength);
    block->m_AddressLength = receiver.m_AddressLength;
    return block;
}

// A user packet from the peer of `conn` (its next packet ID and session), with the given
// acknowledgement bytes and messages appended.
inline std::vector<uint8_t> UserPacket(const ZnetConnection& peer, uint16_t packetId,
                                       const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> bytes(6);
    ZnetPut16(bytes.data(), peer.m_RemoteId);
    ZnetPut16(bytes.data() + 2, packetId);
    ZnetPut16(bytes.data() + 4, peer.m_Session);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Runs the code with standard output captured and answers what it printed.
template <class F> std::string Console(F code)
{
    printf_console("%s", ""); // the log stream is chosen on its first use: before the capture
    testing::internal::CaptureStdout();
    code();
    return testing::internal::GetCapturedStdout();
}
} // namespace znettest
