// Drives a secured peer kit client that is requesting a connection with arbitrary answers from
// its server's address: hello replies (the server's own, with a cookie, and forged ones with
// any key), answers sealed for the client as the server seals them (accepted with a salt,
// refusals), forged answers with any proof, plain ones, and once accepted, datagrams sealed with
// the session's channel. Nobody listens at the server's address: the fuzzer plays the server
// from the client's outgoing datagrams.
//
// Each piece of the input is a mode byte and a 16-bit length before its bytes:
//   0 the bytes as a datagram          1 a hello reply of the bytes (key and cookie, padded)
//   2 the server's own hello reply      3 the accepted answer sealed, salt from the bytes
//   4 a refusal sealed, result byte 0   5 an answer with the bytes as its proof (result byte 0)
//   6 a plain answer (result byte 0)    7 the bytes sealed with the session's channel
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/PeerWire.h"
#include "Platform/PeerKit/SecureChannel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using namespace PeerKit;

// The client's secured requests as it sends them.
struct Sent
{
    std::mutex mutex;
    std::vector<std::uint8_t> request;
};

struct RequestingClient
{
    Peer* peer = nullptr;
    std::shared_ptr<Sent> sent = std::make_shared<Sent>();
    SystemAddress server{0x0100007Fu, 9}; // 127.0.0.1:9 in network order
    Secure::KeyPair serverKeys;

    RequestingClient()
    {
        std::uint8_t seed[32] = {};
        seed[0] = 1;
        serverKeys = Secure::KeyPairFromSeed(seed);
        peer = CreatePeer();
        if (!peer->InitializeSecurity())
            abort();
        SocketDescriptor socket(0, "127.0.0.1");
        if (!peer->Startup(4, 1, &socket, 1))
            abort();
        std::shared_ptr<Sent> into = sent;
        peer->SetDatagramFilter(
            [into](bool outgoing, const std::uint8_t* data, std::size_t length)
            {
                if (outgoing && length > Wire::kSecuredRequestHeadBytes &&
                    data[0] == Wire::kConnectionRequest)
                {
                    std::lock_guard<std::mutex> lock(into->mutex);
                    into->request.assign(data, data + length);
                }
                return false; // nothing leaves, nothing arrives but what the fuzzer injects
            });
    }

    void Inject(const std::vector<std::uint8_t>& datagram)
    {
        if (!datagram.empty())
            peer->InjectDatagram(server, datagram.data(), datagram.size());
    }

    // The exchange's keys as the server sees them, from the client's last request.
    bool ServerSide(Secure::SessionKeys& keys)
    {
        std::vector<std::uint8_t> request;
        {
            std::lock_guard<std::mutex> lock(sent->mutex);
            request = sent->request;
        }
        Wire::DatagramType type;
        const std::uint8_t* body = nullptr;
        std::size_t bodyLength = 0;
        Wire::ConnectionRequest parsed;
        return Wire::ParseOffline(request.data(), request.size(), type, body, bodyLength) &&
               Wire::ParseConnectionRequest(body, bodyLength, parsed) && parsed.secure &&
               Secure::ServerKeys(serverKeys, parsed.publicKey.data(), keys);
    }
};

std::vector<std::uint8_t> Answer(std::uint8_t result, const std::uint8_t* proof, std::size_t proofLength)
{
    Wire::ConnectionReply reply;
    reply.guid = PeerGUID{5};
    reply.result = result;
    reply.yourAddress = SystemAddress(0x0100007Fu, 1);
    reply.proof = proof;
    reply.proofLength = proofLength;
    return Wire::WriteConnectionReply(reply);
}

std::vector<std::uint8_t> Sealed(const Secure::SessionKeys& keys, std::uint8_t result,
                                 const std::uint8_t* salt)
{
    std::vector<std::uint8_t> datagram = Answer(result, nullptr, 0);
    const std::vector<std::uint8_t> proof =
        Secure::SealOnce(keys.transmit, salt, salt ? Wire::kKeyBytes : 0, datagram.data(), datagram.size());
    datagram.insert(datagram.end(), proof.begin(), proof.end());
    return datagram;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RequestingClient client;
    if (!client.peer->Connect("127.0.0.1", client.server.port, "pw", 2, 0, 1000, 60000))
        abort(); // the last input's attempt was ended
    const std::uint8_t cookie[Wire::kCookieBytes] = {};
    Secure::SessionKeys keys;
    bool haveKeys = false;
    std::unique_ptr<Secure::Channel> channel;
    for (size_t at = 0; at + 3 <= size;)
    {
        const std::uint8_t mode = data[at] & 7;
        const size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        const uint8_t* piece = data + at;
        at += take;
        const std::uint8_t result = take > 0 ? std::uint8_t(piece[0] % 6) : 0;
        switch (mode)
        {
        case 0:
            client.Inject(std::vector<std::uint8_t>(piece, piece + take));
            break;
        case 1:
        {
            std::uint8_t body[Wire::kSecureHelloBodyBytes] = {};
            std::memcpy(body, piece, take < sizeof body ? take : sizeof body);
            client.Inject(Wire::WriteSecureHelloReply(body, body + Wire::kKeyBytes));
            break;
        }
        case 2:
            client.Inject(Wire::WriteSecureHelloReply(client.serverKeys.publicKey.data(), cookie));
            haveKeys = client.ServerSide(keys);
            break;
        case 3:
            if (haveKeys)
            {
                std::uint8_t salt[Wire::kKeyBytes] = {};
                std::memcpy(salt, piece, take < sizeof salt ? take : sizeof salt);
                client.Inject(Sealed(keys, Wire::kReplyAccepted, salt));
                if (client.peer->IsConnectionSecured(client.server))
                    channel =
                        std::make_unique<Secure::Channel>(Secure::Salted(keys, salt)); // the server's end
            }
            break;
        case 4:
            if (haveKeys)
                client.Inject(Sealed(
                    keys, result == Wire::kReplyAccepted ? Wire::kReplyInvalidPassword : result, nullptr));
            break;
        case 5:
            client.Inject(Answer(result, take > 0 ? piece : nullptr, take));
            break;
        case 6:
            client.Inject(Answer(result, nullptr, 0));
            break;
        default:
            if (channel)
            {
                const std::vector<std::uint8_t> sealed = channel->Seal(piece, take);
                client.Inject(sealed);
            }
            break;
        }
    }
    while (Packet* packet = client.peer->Receive())
    {
        if (packet->length == 0 || packet->data == nullptr)
            abort();
        client.peer->DeallocatePacket(packet);
    }
    client.peer->CloseConnection(client.server, false);
    {
        std::lock_guard<std::mutex> lock(client.sent->mutex);
        client.sent->request.clear();
    }
    return 0;
}
