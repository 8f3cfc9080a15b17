// Key exchange and datagram sealing of secured connections over libsodium.
#include "Platform/PeerKit/SecureChannel.h"

#include "Platform/PeerKit/PeerWire.h"

#include <sodium.h>

#include <cstring>

namespace PeerKit::Secure
{
namespace
{
// libsodium takes these buffers as bare pointers without sizes, so a differing constant would mean
// reads or writes past an array. The build stops instead.
static_assert(crypto_kx_PUBLICKEYBYTES == kPublicKeyBytes && crypto_kx_SECRETKEYBYTES == 32 &&
              crypto_kx_SESSIONKEYBYTES == 32 && crypto_kx_SEEDBYTES == 32);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kNonceBytes &&
              crypto_aead_xchacha20poly1305_ietf_ABYTES == kTagBytes &&
              crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

constexpr std::size_t kHeadBytes = 9; // kSecured and the sequence number

// The sequence number in the last eight bytes of the nonce, the rest zero.
void SequenceNonce(std::uint64_t sequence, std::uint8_t* nonce)
{
    // Sequence 258 gives a nonce that ends in 01 02 after zeros. Different sequence numbers give
    // different nonces, so a key stays sound only while no number is used twice with it.
    std::memset(nonce, 0, kNonceBytes);
    Wire::WriteBigEndian64(nonce + kNonceBytes - 8, sequence);
}

Key HashWithSalt(const Key& key, const std::uint8_t* salt)
{
    Key out{};
    crypto_generichash_state state;
    // The null key makes this a plain hash, of the key's bytes followed by the salt's. Both ends
    // must feed them in this order to reach the same result.
    crypto_generichash_init(&state, nullptr, 0, out.size());
    crypto_generichash_update(&state, key.data(), key.size());
    crypto_generichash_update(&state, salt, kSaltBytes);
    crypto_generichash_final(&state, out.data(), out.size());
    return out;
}
} // namespace

bool Initialize()
{
    // The static runs sodium_init once, even with several threads arriving together. It returns 1
    // when the library was already set up, so only a negative result is a failure, and that is
    // remembered for good.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

KeyPair GenerateKeyPair()
{
    // If the library cannot start, the pair comes back as constructed, with no error reported.
    KeyPair pair;
    if (Initialize())
        crypto_kx_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

KeyPair KeyPairFromSeed(const std::uint8_t* seed)
{
    KeyPair pair;
    // The same 32-byte seed gives the same pair each time.
    if (Initialize())
        crypto_kx_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed);
    return pair;
}

void RandomBytes(std::uint8_t* out, std::size_t length)
{
    if (Initialize())
        randombytes_buf(out, length);
}

bool KeyedHash(const Key& key, const std::uint8_t* data, std::size_t length, std::uint8_t* out,
               std::size_t outLength)
{
    // libsodium accepts output lengths only within this range. On false nothing has been written
    // to `out`.
    if (outLength < crypto_generichash_BYTES_MIN || outLength > crypto_generichash_BYTES_MAX || !Initialize())
        return false;
    return crypto_generichash(out, outLength, data, length, key.data(), key.size()) == 0;
}

bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t length)
{
    // sodium_memcmp takes the same time wherever the first difference lies. False can also mean
    // that the library did not start.
    return Initialize() && sodium_memcmp(a, b, length) == 0;
}

void Wipe(void* bytes, std::size_t length)
{
    if (bytes != nullptr && length > 0)
        sodium_memzero(bytes, length);
}

void Wipe(std::string& text)
{
    // Wiping has to come first: after clear() the size is 0 and nothing would be overwritten.
    Wipe(text.data(), text.size());
    text.clear();
}

bool SamePassword(const std::string& given, const std::string& expected)
{
    // Hashing brings both passwords to the same size, so inputs of different lengths can be
    // compared over a fixed number of bytes and the time taken does not show where they differ.
    std::uint8_t a[crypto_generichash_BYTES];
    std::uint8_t b[crypto_generichash_BYTES];
    if (!Initialize())
        return false;
    crypto_generichash(a, sizeof a, reinterpret_cast<const std::uint8_t*>(given.data()), given.size(),
                       nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const std::uint8_t*>(expected.data()), expected.size(),
                       nullptr, 0);
    const bool same = sodium_memcmp(a, b, sizeof a) == 0;
    // The digests are derived from the passwords, so they are erased from the stack before
    // returning.
    sodium_memzero(a, sizeof a);
    sodium_memzero(b, sizeof b);
    return same;
}

namespace
{
// The size is declared in both headers; a difference would shift every field after the cookie in a
// request.
static_assert(kCookieBytes == Wire::kCookieBytes);
constexpr std::size_t kCookieHashBytes = kCookieBytes - 8;

void CookieHash(const Key& secret, const SystemAddress& address, std::uint64_t time, std::uint8_t* out)
{
    // Address, port and time in 14 bytes. MakeCookie and CheckCookie both come through here, so
    // the layout can change in one place, but cookies already handed out then stop matching.
    std::uint8_t input[4 + 2 + 8];
    std::memcpy(input, &address.binaryAddress, 4);
    input[4] = static_cast<std::uint8_t>(address.port >> 8);
    input[5] = static_cast<std::uint8_t>(address.port);
    Wire::WriteBigEndian64(input + 6, time);
    crypto_generichash(out, kCookieHashBytes, input, sizeof input, secret.data(), secret.size());
}
} // namespace

void MakeCookie(const Key& secret, const SystemAddress& address, std::uint64_t time, std::uint8_t* out)
{
    // The time travels in the clear in front of the hash, so CheckCookie can recompute the hash
    // from the cookie and the address, with no record kept per requester.
    Wire::WriteBigEndian64(out, time);
    if (Initialize())
        CookieHash(secret, address, time, out + 8);
}

bool CheckCookie(const Key& secret, const SystemAddress& address, const std::uint8_t* cookie,
                 std::uint64_t now, std::uint64_t lifetimeMs)
{
    if (cookie == nullptr || !Initialize())
        return false;
    const std::uint64_t time = Wire::ReadBigEndian64(cookie);
    // A time in the future is refused first, which also keeps the unsigned subtraction from
    // wrapping. With now 50000 and a lifetime of 10000, a cookie from 40000 passes and one from
    // 39999 does not.
    if (time > now || now - time > lifetimeMs)
        return false;
    std::uint8_t expected[kCookieHashBytes];
    // The time came from the cookie itself, but the hash covers it, so an altered time or another
    // address gives a different hash.
    CookieHash(secret, address, time, expected);
    return sodium_memcmp(expected, cookie + 8, kCookieHashBytes) == 0;
}

bool ClientKeys(const KeyPair& own, const std::uint8_t* serverPublicKey, SessionKeys& out)
{
    // The client's receive key equals the server's transmit key and the other way round, so one
    // end must call this and the other ServerKeys. It fails if libsodium rejects the peer's public
    // key.
    return Initialize() &&
           crypto_kx_client_session_keys(out.receive.data(), out.transmit.data(), own.publicKey.data(),
                                         own.secretKey.data(), serverPublicKey) == 0;
}

bool ServerKeys(const KeyPair& own, const std::uint8_t* clientPublicKey, SessionKeys& out)
{
    return Initialize() &&
           crypto_kx_server_session_keys(out.receive.data(), out.transmit.data(), own.publicKey.data(),
                                         own.secretKey.data(), clientPublicKey) == 0;
}

SessionKeys Salted(const SessionKeys& keys, const std::uint8_t* salt)
{
    SessionKeys out;
    // Both directions take the same salt, so the two ends still match crosswise. A new salt gives
    // new keys even when the key pairs stay the same.
    out.receive = HashWithSalt(keys.receive, salt);
    out.transmit = HashWithSalt(keys.transmit, salt);
    return out;
}

std::vector<std::uint8_t> SealOnce(const Key& key, const std::uint8_t* plain, std::size_t length,
                                   const std::uint8_t* additional, std::size_t additionalLength)
{
    // Laid out as nonce, sealed bytes, tag, which is how OpenOnce takes it apart; an empty input
    // gives 40 bytes.
    std::vector<std::uint8_t> out(kNonceBytes + length + kTagBytes);
    RandomBytes(out.data(), kNonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, &sealedLength, plain, length,
                                               additional, additionalLength, nullptr, out.data(), key.data());
    out.resize(kNonceBytes + sealedLength);
    return out;
}

bool OpenOnce(const Key& key, const std::uint8_t* sealed, std::size_t length, const std::uint8_t* additional,
              std::size_t additionalLength, std::vector<std::uint8_t>& plain)
{
    if (sealed == nullptr || length < kNonceBytes + kTagBytes || !Initialize())
        return false;
    // The minimum length was checked above, so this cannot wrap; exactly 40 bytes opens to an
    // empty result.
    plain.resize(length - kNonceBytes - kTagBytes);
    unsigned long long openedLength = 0;
    // The additional bytes must be identical to those given to SealOnce, or the tag does not match
    // and the opening fails.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &openedLength, nullptr, sealed + kNonceBytes,
                                                   length - kNonceBytes, additional, additionalLength, sealed,
                                                   key.data()) != 0)
    {
        plain.clear();
        return false;
    }
    plain.resize(openedLength);
    return true;
}

Channel::~Channel()
{
    // Erases the session keys so they do not linger in freed memory.
    Wipe(&m_Keys, sizeof m_Keys);
}

std::vector<std::uint8_t> Channel::Seal(const std::uint8_t* plain, std::size_t length)
{
    std::vector<std::uint8_t> out(kHeadBytes + length + kTagBytes);
    // Each call takes a new number, even if sealing then fails. Reusing one would repeat a nonce
    // under the same key, which breaks the cipher's secrecy.
    const std::uint64_t sequence = m_SendSequence++;
    out[0] = Wire::kSecured;
    Wire::WriteBigEndian64(out.data() + 1, sequence);
    std::uint8_t nonce[kNonceBytes];
    SequenceNonce(sequence, nonce);
    unsigned long long sealedLength = 0;
    if (!Initialize())
        return {};
    // The type byte and sequence number are sent in the clear but authenticated as additional
    // data, so they must be in place before this call.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kHeadBytes, &sealedLength, plain, length,
                                               out.data(), kHeadBytes, nullptr, nonce,
                                               m_Keys.transmit.data());
    out.resize(kHeadBytes + sealedLength);
    return out;
}

OpenResult Channel::Open(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& plain)
{
    // Cleared first so that any refusal leaves the caller with an empty buffer.
    plain.clear();
    // A sealed datagram holds at least the connected datagram's three head bytes.
    if (data == nullptr || length < kHeadBytes + kTagBytes + 3 || data[0] != Wire::kSecured || !Initialize())
        return OpenResult::kMalformed;
    // Not yet authenticated at this point, so it may only be used to look things up.
    const std::uint64_t sequence = Wire::ReadBigEndian64(data + 1);
    // The window is asked before the check (cheap refusal of old numbers) and moved only after it.
    if (m_ReceivedAny && sequence <= m_HighestReceived &&
        (m_HighestReceived - sequence >= kReplayWindow || m_Seen.test(m_HighestReceived - sequence)))
        return OpenResult::kReplayed;
    std::uint8_t nonce[kNonceBytes];
    SequenceNonce(sequence, nonce);
    plain.resize(length - kHeadBytes - kTagBytes);
    unsigned long long openedLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &openedLength, nullptr, data + kHeadBytes,
                                                   length - kHeadBytes, data, kHeadBytes, nonce,
                                                   m_Keys.receive.data()) != 0)
    {
        plain.clear();
        return OpenResult::kForged;
    }
    plain.resize(openedLength);
    // Bit n of m_Seen stands for the number m_HighestReceived - n. The first datagram that opens
    // sets the window's position, whatever its number is.
    if (!m_ReceivedAny)
    {
        m_ReceivedAny = true;
        m_HighestReceived = sequence;
        m_Seen.reset();
        m_Seen.set(0);
    }
    else if (sequence > m_HighestReceived)
    {
        // Moving the highest number up shifts the older marks by the same distance: going from 10
        // to 13 puts 10's mark on bit 3 and 13's on bit 0.
        const std::uint64_t ahead = sequence - m_HighestReceived;
        // A jump of a whole window or more leaves no old mark in range, so all are dropped.
        if (ahead >= kReplayWindow)
            m_Seen.reset();
        else
            m_Seen <<= static_cast<std::size_t>(ahead);
        m_Seen.set(0);
        m_HighestReceived = sequence;
    }
    else
        m_Seen.set(static_cast<std::size_t>(m_HighestReceived - sequence));
    return OpenResult::kOpened;
}
} // namespace PeerKit::Secure
