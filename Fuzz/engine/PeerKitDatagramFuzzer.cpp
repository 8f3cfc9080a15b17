// Parses arbitrary bytes as a datagram of the peer-to-peer kit (the offline kinds and the
// connected form with its records), as a remote-call packet, and as bit-stream fields and
// compressed strings. No parser may read outside the bytes, and what a parser accepts must
// stay inside them.
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/PeerWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
        if (Wire::ParseConnectionRequest(body, bodyLength, request) && request.password.size() > kMaxPasswordLength)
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

    static Peer* peer = [] {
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
        if (!StringCompressor::DecodeString(text, 4096, stream) && !stream.Read(address) && !stream.Read(guid) &&
            !stream.Read(value))
            stream.IgnoreBits(1);
        if (text.size() > 4096 || stream.GetReadOffset() <= before)
            abort();
    }
    return 0;
}
