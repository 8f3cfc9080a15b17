// Parses arbitrary bytes as a datagram of the peer-to-peer kit (the offline kinds and the
// connected form with its records), as a remote-call packet, and as bit-stream fields and
// compressed strings; then hands them, cut into datagrams (a 16-bit length before each), to a
// running peer that has a connection from the sender, so that acknowledgements, duplicates,
// ordering and sequencing run on hostile input. No parser may read outside the bytes, and what a
// parser accepts must stay inside them.
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/PeerWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Ignore(PeerKit::RPCParameters* parameters)
{
    if (parameters->numberOfBitsOfData > 0 && parameters->input == nullptr)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace PeerKit;
    Wire::DatagramType type;
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    if (Wire::ParseOffline(data, size, type, body, bodyLength))
    {
        Wire::ConnectionRequest request;
        Wire::ConnectionReply reply;
        Wire::UnconnectedPing ping;
        Wire::UnconnectedPong pong;
        if (Wire::ParseConnectionRequest(body, bodyLength, request) &&
            request.password.size() > kMaxPasswordLength)
            abort();
        Wire::ParseConnectionReply(body, bodyLength, reply);
        Wire::ParseUnconnectedPing(body, bodyLength, ping);
        Wire::ParseUnconnectedPong(body, bodyLength, pong);
    }
    Wire::ConnectedDatagram datagram;
    if (Wire::ParseConnected(data, size, datagram))
    {
        for (const Wire::Record& record : datagram.records)
            if (record.payload < data || record.payload + record.length > data + size || record.length == 0)
                abort();
    }

    static Peer* peer = []
    {
        Peer* made = CreatePeer();
        made->RegisterAsRemoteProcedureCall("a", &Ignore);
        made->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &Ignore);
        return made;
    }();
    peer->HandleRPCPacket(data, size, kUnassignedSystemAddress);

    BitStream stream(data, size, false);
    std::string text;
    SystemAddress address;
    PeerGUID guid;
    std::uint32_t value = 0;
    while (stream.GetNumberOfUnreadBits() > 0)
    {
        const size_t before = stream.GetReadOffset();
        bool bit = false;
        stream.Read(bit);
        if (!StringCompressor::DecodeString(text, 4096, stream) && !stream.Read(address) &&
            !stream.Read(guid) && !stream.Read(value))
            stream.IgnoreBits(1);
        if (text.size() > 4096 || stream.GetReadOffset() <= before)
            abort();
    }

    // A running peer with a connection from the fuzzing sender (nobody listens at its address).
    static Peer* receiver = []
    {
        Peer* made = CreatePeer();
        SocketDescriptor socket(0, "127.0.0.1");
        made->Startup(4, 1, &socket, 1);
        made->SetMaximumIncomingConnections(4);
        return made;
    }();
    const SystemAddress sender(0x0100007Fu, 9); // 127.0.0.1:9 in network order
    Wire::ConnectionRequest hello;
    hello.guid = PeerGUID{77};
    hello.target = receiver->GetInternalID();
    const std::vector<uint8_t> request = Wire::WriteConnectionRequest(hello);
    receiver->InjectDatagram(sender, request.data(), request.size());
    for (size_t at = 0; at + 2 <= size;)
    {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        receiver->InjectDatagram(sender, data + at, take);
        at += take;
    }
    while (Packet* packet = receiver->Receive())
    {
        if (packet->length == 0 || packet->data == nullptr)
            abort();
        receiver->DeallocatePacket(packet);
    }
    receiver->CloseConnection(sender, false);
    return 0;
}
