#pragma once
// Secured connections of the kit: the key exchange at connect and the sealing of every connected
// datagram after it, over libsodium (X25519 key exchange, XChaCha20-Poly1305 sealing).
//
// A secured server holds a key pair and a cookie secret made when security is switched on. A
// secured client makes a fresh key pair for every connection request, asks the server for its
// public key (kSecureHello, padded to the size of its answer, / kSecureHelloReply, which adds a
// cookie: the server's time and a keyed hash of the asker's address and that time), and sends a
// connection request that carries its public key, the cookie and the password sealed with the
// client-to-server key (the head, cookie included, authenticated with it). A request whose cookie
// is not the server's for the sender's address, or too old, is dropped: a captured request
// replayed from elsewhere takes no slot. The server's answer to a request it opened is sealed
// with the server-to-client key; the client keeps every server key it was offered until one of
// them opens that answer, so a forged hello reply or answer does not end its attempt. The
// accepted answer carries a random salt of the server's, so a replayed request never opens a
// session whose datagrams an eavesdropper kept. Each direction's key is the exchange's key hashed
// with that salt. A client can be given the server's public key beforehand: another key is then
// never used, and the attempt ends with kIDRSAPublicKeyMismatch when only others came.
//
// A sealed datagram is kSecured, a sequence number (8, big-endian, from 0 per direction), then the
// connected datagram sealed (its bytes and a 16-byte tag). The nonce is the sequence number, so a
// key never seals twice with one nonce; the first nine bytes are authenticated too. The receiver
// keeps a window of the last kReplayWindow sequence numbers: a repeated or older one is refused.
//
// Not thread-safe: the peer calls a channel with its lock held.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PeerKit
{
struct SystemAddress;
}

namespace PeerKit::Secure
{
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kNonceBytes = 24;
constexpr std::size_t kTagBytes = 16;
// kSecured, the sequence number and the tag.
constexpr std::size_t kSealOverhead = 1 + 8 + kTagBytes;
constexpr std::size_t kReplayWindow = 1024;

using Key = std::array<std::uint8_t, 32>;

struct KeyPair
{
    Key publicKey{};
    Key secretKey{};
};

// Each direction's key of one connection.
struct SessionKeys
{
    Key receive{};
    Key transmit{};
};

// False when libsodium cannot start (no source of randomness); nothing else here works then.
bool Initialize();
KeyPair GenerateKeyPair();
// The same pair for the same 32-byte seed (tests and fuzzing).
KeyPair KeyPairFromSeed(const std::uint8_t* seed);
void RandomBytes(std::uint8_t* out, std::size_t length);
// The keyed hash (BLAKE2b) of `length` bytes, `outLength` bytes of it (16 to 64) into `out`;
// false when libsodium cannot start or the length is out of range.
bool KeyedHash(const Key& key, const std::uint8_t* data, std::size_t length, std::uint8_t* out,
               std::size_t outLength);
// Whether two byte runs of `length` are equal, compared in constant time.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length);
// Overwrites secrets that are done with (the compiler keeps the writes).
void Wipe(void* bytes, std::size_t length);
void Wipe(std::string& text);
// Whether two passwords are the same, compared in constant time over fixed-length hashes.
bool SamePassword(const std::string& given, const std::string& expected);

// The cookie of a secure hello reply for `address` at the server's `time` (ms), kCookieBytes
// (Wire) into `out`; CheckCookie: made with `secret` for `address`, at most `lifetimeMs` old.
constexpr std::size_t kCookieBytes = 24;
void MakeCookie(const Key& secret, const SystemAddress& address, std::uint64_t time, std::uint8_t* out);
bool CheckCookie(const Key& secret, const SystemAddress& address, const std::uint8_t* cookie,
                 std::uint64_t now, std::uint64_t lifetimeMs);

// The exchange's keys seen from either end; false for a public key that gives no shared key
// (a low-order point).
bool ClientKeys(const KeyPair& own, const std::uint8_t* serverPublicKey, SessionKeys& out);
bool ServerKeys(const KeyPair& own, const std::uint8_t* clientPublicKey, SessionKeys& out);
// Both keys hashed with the server's salt: the keys of the connected datagrams.
SessionKeys Salted(const SessionKeys& keys, const std::uint8_t* salt);

// Sealing of one message under a random nonce (the connection request's password): the nonce,
// then the sealed bytes and the tag. `additional` is authenticated, not sealed.
std::vector<std::uint8_t> SealOnce(const Key& key, const std::uint8_t* plain, std::size_t length,
                                   const std::uint8_t* additional, std::size_t additionalLength);
// False when the input is shorter than a nonce and a tag or fails its check.
bool OpenOnce(const Key& key, const std::uint8_t* sealed, std::size_t length, const std::uint8_t* additional,
              std::size_t additionalLength, std::vector<std::uint8_t>& plain);

enum class OpenResult
{
    kOpened,
    kMalformed, // not a sealed datagram, or too short for one
    kForged,    // the check failed: damaged, forged or sealed with another key
    kReplayed,  // authentic, but its sequence number arrived before or lies behind the window
};

class Channel
{
public:
    Channel() = default;
    explicit Channel(const SessionKeys& keys) : m_Keys(keys) {}
    Channel(const Channel&) = default;
    Channel& operator=(const Channel&) = default;
    ~Channel();

    // The sealed form of one connected datagram.
    std::vector<std::uint8_t> Seal(const std::uint8_t* plain, std::size_t length);
    // Opens a sealed datagram into `plain` (the connected datagram). Only kOpened moves the window.
    OpenResult Open(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& plain);

private:
    SessionKeys m_Keys;
    std::uint64_t m_SendSequence = 0;
    bool m_ReceivedAny = false;
    std::uint64_t m_HighestReceived = 0;
    std::bitset<kReplayWindow> m_Seen; // bit i: m_HighestReceived - i arrived
};
} // namespace PeerKit::Secure
