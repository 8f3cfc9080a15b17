// Feeds arbitrary bytes to the readers of the peer kit's secured connections: a channel opens
// them as a sealed datagram (what it opens must parse or be refused within its bytes), the
// connection-request parser reads them with its sealed password, and a running secured peer that
// holds a secured connection from the fuzzing sender gets them cut into datagrams. Each piece is
// a mode byte and a 16-bit length before its bytes: mode 0 hands the bytes over as they are, 1
// seals them first with the sender's channel (so that the connected-datagram handling behind the
// seal runs), 2 sends the last sealed datagram again, 3 sends it with one byte flipped.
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

Secure::KeyPair FixedKeys(std::uint8_t tag)
{
    std::uint8_t seed[32] = {};
    seed[0] = tag;
    return Secure::KeyPairFromSeed(seed);
}

// What the receiver sends back to the fuzzing sender during the handshake.
struct Answers
{
    std::mutex mutex;
    std::vector<std::uint8_t> helloReply;
    std::vector<std::uint8_t> reply;
};

// A running secured peer and the fuzzing sender's channel to it, made by a real handshake: the
// receiver's answers are taken from its outgoing datagrams (nobody listens at the sender's
// address).
struct SecuredReceiver
{
    Peer* peer = nullptr;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    SystemAddress sender{0x0100007Fu, 9}; // 127.0.0.1:9 in network order
    Secure::KeyPair senderKeys = FixedKeys(2);

    SecuredReceiver()
    {
        peer = CreatePeer();
        if (!peer->InitializeSecurity())
            abort();
        SocketDescriptor socket(0, "127.0.0.1");
        peer->Startup(4, 1, &socket, 1);
        peer->SetMaximumIncomingConnections(4);
        peer->SetIncomingPassword("pw", 2);
        std::shared_ptr<Answers> into = answers;
        peer->SetDatagramFilter(
            [into](bool outgoing, const std::uint8_t* data, std::size_t length)
            {
                if (!outgoing || length < 5)
                    return true;
                std::lock_guard<std::mutex> lock(into->mutex);
                if (data[0] == Wire::kSecureHelloReply)
                    into->helloReply.assign(data, data + length);
                else if (data[0] == Wire::kConnectionReply)
                    into->reply.assign(data, data + length);
                return true;
            });
    }

    // A new secured connection from the sender; false when the handshake did not complete.
    bool Connect(Secure::Channel& channel)
    {
        const std::vector<std::uint8_t> hello = Wire::WriteSecureHello();
        peer->InjectDatagram(sender, hello.data(), hello.size());
        std::vector<std::uint8_t> helloReply;
        {
            std::lock_guard<std::mutex> lock(answers->mutex);
            helloReply.swap(answers->helloReply);
        }
        std::array<std::uint8_t, Wire::kKeyBytes> serverKey{};
        std::array<std::uint8_t, Wire::kCookieBytes> cookie{};
        Secure::SessionKeys keys;
        if (helloReply.size() != hello.size() ||
            !Wire::ParseSecureHelloReply(helloReply.data() + 5, helloReply.size() - 5, serverKey, cookie) ||
            !Secure::ClientKeys(senderKeys, serverKey.data(), keys))
            return false;
        Wire::ConnectionRequest request;
        request.guid = PeerGUID{77};
        request.secure = true;
        request.target = peer->GetInternalID();
        request.publicKey = senderKeys.publicKey;
        request.cookie = cookie;
        std::vector<std::uint8_t> datagram = Wire::WriteConnectionRequest(request);
        const std::uint8_t password[] = {'p', 'w'};
        const std::vector<std::uint8_t> sealed =
            Secure::SealOnce(keys.transmit, password, sizeof password, datagram.data(), datagram.size());
        datagram.insert(datagram.end(), sealed.begin(), sealed.end());
        peer->InjectDatagram(sender, datagram.data(), datagram.size());
        std::vector<std::uint8_t> reply;
        {
            std::lock_guard<std::mutex> lock(answers->mutex);
            reply.swap(answers->reply);
        }
        Wire::ConnectionReply parsed;
        std::vector<std::uint8_t> salt;
        if (reply.size() < 5 || !Wire::ParseConnectionReply(reply.data() + 5, reply.size() - 5, parsed) ||
            parsed.result != Wire::kReplyAccepted || parsed.proof == nullptr ||
            !Secure::OpenOnce(keys.receive, parsed.proof, parsed.proofLength, reply.data(),
                              Wire::kReplyHeadBytes, salt) ||
            salt.size() != Wire::kKeyBytes)
            return false;
        channel = Secure::Channel(Secure::Salted(keys, salt.data()));
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The channel alone.
    static Secure::Channel reader = []
    {
        Secure::SessionKeys keys;
        Secure::ServerKeys(FixedKeys(1), FixedKeys(2).publicKey.data(), keys);
        return Secure::Channel(keys);
    }();
    std::vector<std::uint8_t> plain;
    if (reader.Open(data, size, plain) == Secure::OpenResult::kOpened)
    {
        if (plain.size() + Secure::kSealOverhead != size)
            abort();
        Wire::ConnectedDatagram datagram;
        if (Wire::ParseConnected(plain.data(), plain.size(), datagram))
            for (const Wire::Record& record : datagram.records)
                if (record.payload < plain.data() ||
                    record.payload + record.length > plain.data() + plain.size())
                    abort();
    }
    else if (!plain.empty())
        abort();

    // The request parser and the sealed password behind it.
    Wire::DatagramType type;
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    Wire::ConnectionRequest request;
    if (Wire::ParseOffline(data, size, type, body, bodyLength) &&
        Wire::ParseConnectionRequest(body, bodyLength, request) && request.secure)
    {
        if (request.sealedPassword < body ||
            request.sealedPassword + request.sealedPasswordLength > body + bodyLength ||
            bodyLength - request.sealedPasswordLength + 5 != Wire::kSecuredRequestHeadBytes)
            abort();
        Secure::SessionKeys keys;
        if (Secure::ServerKeys(FixedKeys(1), request.publicKey.data(), keys) &&
            Secure::OpenOnce(keys.receive, request.sealedPassword, request.sealedPasswordLength, data,
                             Wire::kSecuredRequestHeadBytes, plain) &&
            plain.size() > kMaxPasswordLength)
            abort();
    }

    // The running peer.
    static SecuredReceiver receiver;
    Secure::Channel channel;
    if (!receiver.Connect(channel))
        abort(); // the handshake itself must work every time
    std::vector<std::uint8_t> lastSealed;
    for (size_t at = 0; at + 3 <= size;)
    {
        const std::uint8_t mode = data[at] & 3;
        const size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        const uint8_t* piece = data + at;
        at += take;
        switch (mode)
        {
        case 0:
            if (take > 0)
                receiver.peer->InjectDatagram(receiver.sender, piece, take);
            break;
        case 1:
            lastSealed = channel.Seal(piece, take);
            receiver.peer->InjectDatagram(receiver.sender, lastSealed.data(), lastSealed.size());
            break;
        case 2:
            if (!lastSealed.empty())
                receiver.peer->InjectDatagram(receiver.sender, lastSealed.data(), lastSealed.size());
            break;
        default:
            if (!lastSealed.empty())
            {
                std::vector<std::uint8_t> damaged = lastSealed;
                damaged[(take > 0 ? piece[0] : 0) % damaged.size()] ^= 0x10;
                receiver.peer->InjectDatagram(receiver.sender, damaged.data(), damaged.size());
            }
            break;
        }
    }
    while (Packet* packet = receiver.peer->Receive())
    {
        if (packet->length == 0 || packet->data == nullptr)
            abort();
        receiver.peer->DeallocatePacket(packet);
    }
    receiver.peer->CloseConnection(receiver.sender, false);
    return 0;
}
