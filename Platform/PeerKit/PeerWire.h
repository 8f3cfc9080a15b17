#pragma once
// The datagrams the kit's peers exchange, and their parsers. Every number is big-endian.
//
// Outside a connection a datagram is its type byte, the kit's 4-byte magic, then the body:
//   connection request: GUID (8), secure (1), target address as the requester sees it (6),
//                       password length (1), password bytes; a secured request has password
//                       length 0, then the requester's public key (32), the cookie of the
//                       server's hello reply (24) and the password sealed under a random nonce
//                       (nonce (24), sealed bytes, tag (16); SecureChannel.h), everything
//                       before it authenticated with it
//   connection reply:   GUID (8), result (1), the requester's address as we see it (6), time (8);
//                       the answer to a secured request adds its proof, sealed for the requester
//                       with everything before it authenticated: the server's salt (32) when
//                       accepted, nothing for a refusal (nonce (24), sealed bytes, tag (16))
//   secure hello:       zero bytes as many as the reply's body (a secured requester asks for the
//                       server's public key; the padding keeps the answer no larger than it)
//   secure hello reply: the server's public key (32), the cookie of the requester's address (24)
//   unconnected ping:   time (8), only-if-accepting (1), GUID (8)
//   unconnected pong:   echoed time (8), GUID (8)
//   out of band:        plug-in bytes
// A connected datagram is kConnected, an acknowledgement count (2) and that many message
// numbers (4 each), then records to the end: flags (1: bit 7 internal, bits 0-2 reliability),
// ordering channel (1), message number (4, reliable kinds), order or sequence index (4,
// sequenced and ordered kinds), payload length (2), payload. On a secured connection every
// connected datagram travels sealed as kSecured (SecureChannel.h).

#include "Platform/PeerKit/PeerKit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PeerKit::Wire
{
constexpr std::uint32_t kMagic = 0x5A504B31u;
// Largest payload of one message; larger sends are refused.
constexpr std::size_t kMaxMessageBytes = 60000;
// Records are packed into datagrams up to this size (a single bigger record travels alone).
constexpr std::size_t kDatagramTarget = 1400;
constexpr std::size_t kMaxDatagramBytes = 65507;

enum DatagramType : std::uint8_t
{
    kConnectionRequest = 0xA1,
    kConnectionReply = 0xA2,
    kUnconnectedPing = 0xA3,
    kUnconnectedPong = 0xA4,
    kOutOfBand = 0xA5,
    kSecureHello = 0xA6,
    kSecureHelloReply = 0xA7,
    kConnected = 0xC0,
    kSecured = 0xC1,
};

enum ReplyResult : std::uint8_t
{
    kReplyAccepted = 0,
    kReplyAlreadyConnected = 1,
    kReplyNoFreeIncoming = 2,
    kReplyInvalidPassword = 3,
    kReplyBanned = 4,
    kReplySecurityMismatch = 5,
};

// Internal record payloads (flag bit 7): their first byte.
enum InternalMessage : std::uint8_t
{
    kInternalPing = 1,       // then the sender's time (8)
    kInternalPong = 2,       // then the echoed time (8) and the answerer's time (8)
    kInternalDisconnect = 3, // the sender closes the connection
};

constexpr std::size_t kKeyBytes = 32;
// A server's cookie: its time (8) and a keyed hash of the address and that time (16).
constexpr std::size_t kCookieBytes = 24;
// The body of a secure hello reply, and of the padded hello that asks for it.
constexpr std::size_t kSecureHelloBodyBytes = kKeyBytes + kCookieBytes;
// Bytes of a secured request's head before its sealed password, magic and type byte included.
constexpr std::size_t kSecuredRequestHeadBytes = 5 + 8 + 1 + 6 + 1 + kKeyBytes + kCookieBytes;
// Bytes of a connection reply before a secured answer's proof, magic and type byte included.
constexpr std::size_t kReplyHeadBytes = 5 + 8 + 1 + 6 + 8;
// A sealed proof: nonce and tag around the salt (accepted) or nothing (refused).
constexpr std::size_t kRefusalProofBytes = 24 + 16;
constexpr std::size_t kAcceptedProofBytes = kRefusalProofBytes + kKeyBytes;

struct ConnectionRequest
{
    PeerGUID guid;
    bool secure = false;
    SystemAddress target;
    std::string password; // unsecured requests only
    // Secured requests: the requester's public key and the sealed password (pointing into the
    // parsed body; WriteConnectionRequest appends these bytes as given).
    std::array<std::uint8_t, kKeyBytes> publicKey{};
    std::array<std::uint8_t, kCookieBytes> cookie{};
    const std::uint8_t* sealedPassword = nullptr;
    std::size_t sealedPasswordLength = 0;
};

struct ConnectionReply
{
    PeerGUID guid;
    std::uint8_t result = kReplyAccepted;
    SystemAddress yourAddress;
    std::uint64_t time = 0;
    // The answer to a secured request: its sealed proof (pointing into the parsed body;
    // WriteConnectionReply appends these bytes as given).
    const std::uint8_t* proof = nullptr;
    std::size_t proofLength = 0;
};

struct UnconnectedPing
{
    std::uint64_t time = 0;
    bool onlyIfAccepting = false;
    PeerGUID guid;
};

struct UnconnectedPong
{
    std::uint64_t time = 0;
    PeerGUID guid;
};

struct Record
{
    bool internal = false;
    std::uint8_t reliability = kUnreliable;
    std::uint8_t channel = 0;
    std::uint32_t messageNumber = 0;
    std::uint32_t orderIndex = 0;
    const std::uint8_t* payload = nullptr; // points into the datagram
    std::size_t length = 0;
};

struct ConnectedDatagram
{
    std::vector<std::uint32_t> acks;
    std::vector<Record> records;
};

bool IsReliable(std::uint8_t reliability);
bool HasOrderIndex(std::uint8_t reliability);

// Type byte and magic checked; false for anything else.
bool ParseOffline(const std::uint8_t* data, std::size_t length, DatagramType& type, const std::uint8_t*& body,
                  std::size_t& bodyLength);
bool ParseConnectionRequest(const std::uint8_t* body, std::size_t length, ConnectionRequest& request);
bool ParseConnectionReply(const std::uint8_t* body, std::size_t length, ConnectionReply& reply);
bool ParseSecureHelloReply(const std::uint8_t* body, std::size_t length,
                           std::array<std::uint8_t, kKeyBytes>& key,
                           std::array<std::uint8_t, kCookieBytes>& cookie);
bool ParseUnconnectedPing(const std::uint8_t* body, std::size_t length, UnconnectedPing& ping);
bool ParseUnconnectedPong(const std::uint8_t* body, std::size_t length, UnconnectedPong& pong);
// A whole connected datagram (type byte included); false when any part is cut short or a
// record has an unknown reliability, channel or length.
bool ParseConnected(const std::uint8_t* data, std::size_t length, ConnectedDatagram& datagram);

std::vector<std::uint8_t> WriteConnectionRequest(const ConnectionRequest& request);
std::vector<std::uint8_t> WriteConnectionReply(const ConnectionReply& reply);
std::vector<std::uint8_t> WriteSecureHello();
std::vector<std::uint8_t> WriteSecureHelloReply(const std::uint8_t* publicKey, const std::uint8_t* cookie);
std::vector<std::uint8_t> WriteUnconnectedPing(const UnconnectedPing& ping);
std::vector<std::uint8_t> WriteUnconnectedPong(const UnconnectedPong& pong);
std::vector<std::uint8_t> WriteOutOfBand(const std::uint8_t* data, std::size_t length);
// One record in its wire form (appended to `out`).
void AppendRecord(std::vector<std::uint8_t>& out, const Record& record);
// The head of a connected datagram with its acknowledgements.
void BeginConnected(std::vector<std::uint8_t>& out, const std::uint32_t* acks, std::size_t ackCount);

std::uint64_t ReadBigEndian64(const std::uint8_t* bytes);
void WriteBigEndian64(std::uint8_t* bytes, std::uint64_t value);
} // namespace PeerKit::Wire
