// The sealing of secured connections: keys agree, damage and replays are refused.
#include "Platform/PeerKit/SecureChannel.h"

#include "Platform/PeerKit/PeerWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PeerKit;
using namespace PeerKit::Secure;

namespace
{
// Channels of both ends of one connection, from fixed seeds.
struct ChannelPair
{
    // Both are placeholders until the constructor assigns keyed channels over them.
    Channel client;
    Channel server;

    // Everything here is fixed, so each ChannelPair built in this file holds the same keys and
    // salt. The checks are EXPECT rather than ASSERT because a fatal gtest assertion returns from
    // the function, which a constructor does not allow.
    ChannelPair()
    {
        std::uint8_t seed[32] = {};
        const KeyPair clientKeys = KeyPairFromSeed(seed);
        // One changed byte is enough to give the server a different key pair from the client's.
        seed[0] = 1;
        const KeyPair serverKeys = KeyPairFromSeed(seed);
        SessionKeys clientSide;
        SessionKeys serverSide;
        // Each end combines its own key pair with nothing but the other's public key. The two
        // results must mirror each other, one side's transmit key being the other's receive key,
        // or no datagram would open.
        EXPECT_TRUE(ClientKeys(clientKeys, serverKeys.publicKey.data(), clientSide));
        EXPECT_TRUE(ServerKeys(serverKeys, clientKeys.publicKey.data(), serverSide));
        // The first byte is 9 and the rest are zero. Both ends must mix in the same salt, since it
        // goes into the keys of the session.
        const std::uint8_t salt[kSaltBytes] = {9};
        client = Channel(Salted(clientSide, salt));
        server = Channel(Salted(serverSide, salt));
    }
};

// Builds a plain connected datagram: the type byte, two zero bytes, then the text. "payload"
// therefore gives 3 + 7 = 10 bytes.
std::vector<std::uint8_t> Datagram(const std::string& text)
{
    std::vector<std::uint8_t> plain = {Wire::kConnected, 0, 0};
    plain.insert(plain.end(), text.begin(), text.end());
    return plain;
}
} // namespace

TEST(PeerKitSecureChannel, BothDirectionsOpenWhatTheOtherEndSealed)
{
    ChannelPair pair;
    const std::vector<std::uint8_t> plain = Datagram("a known payload");
    const std::vector<std::uint8_t> sealed = pair.client.Seal(plain.data(), plain.size());
    ASSERT_EQ(sealed.size(), plain.size() + kSealOverhead);
    EXPECT_EQ(sealed[0], Wire::kSecured);
    EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find("known"), std::string::npos);
    std::vector<std::uint8_t> opened;
    ASSERT_EQ(pair.server.Open(sealed.data(), sealed.size(), opened), OpenResult::kOpened);
    EXPECT_EQ(opened, plain);

    const std::vector<std::uint8_t> back = pair.server.Seal(plain.data(), plain.size());
    ASSERT_EQ(pair.client.Open(back.data(), back.size(), opened), OpenResult::kOpened);
    EXPECT_EQ(opened, plain);
    // A datagram does not open at the end that sealed it (each direction has its own key).
    Channel sender = ChannelPair().client;
    // The fresh sender has received nothing yet, so the refusal below cannot come from its replay
    // window; only the key can cause it.
    const std::vector<std::uint8_t> own = sender.Seal(plain.data(), plain.size());
    EXPECT_EQ(sender.Open(own.data(), own.size(), opened), OpenResult::kForged);
    // Another salt, another session: its datagrams do not open here.
    SessionKeys other;
    // Only the transmit key is set, because this channel only ever seals.
    other.transmit[0] = 1;
    Channel stranger(other);
    stranger.Seal(plain.data(), plain.size()); // number 0 arrived here already: take number 1
    const std::vector<std::uint8_t> foreign = stranger.Seal(plain.data(), plain.size());
    EXPECT_EQ(pair.server.Open(foreign.data(), foreign.size(), opened), OpenResult::kForged);
    // The buffer held the opened payload earlier in the test, so this also shows that a refused
    // datagram leaves no old plaintext behind.
    EXPECT_TRUE(opened.empty());
}

// The rows run in order against one server channel, and each result depends on the datagrams
// accepted before it. Reordering or removing a row changes what the later ones should expect.
TEST(PeerKitSecureChannel, ReplayWindow)
{
    ChannelPair pair;
    const std::vector<std::uint8_t> plain = Datagram("x");
    std::vector<std::vector<std::uint8_t>> sealed;
    // A channel numbers its datagrams from 0, so the index in this vector is also the sequence
    // number. The highest one used below is kReplayWindow + 9, the last one sealed here.
    for (std::size_t i = 0; i < kReplayWindow + 10; ++i)
        sealed.push_back(pair.client.Seal(plain.data(), plain.size()));
    std::vector<std::uint8_t> opened;
    struct Case
    {
        const char* name;
        std::size_t sequence;
        OpenResult expected;
    };
    // Once kReplayWindow + 8 has arrived, number 9 is kReplayWindow - 1 behind it and still opens,
    // while number 7 is kReplayWindow + 1 behind and is refused. Number 7 never arrived before:
    // kReplayed also covers datagrams too old to be tracked.
    const Case cases[] = {
        {"the first arrives late", 5, OpenResult::kOpened},
        {"an earlier one still inside the window", 2, OpenResult::kOpened},
        {"the same again", 2, OpenResult::kReplayed},
        {"the newest so far", 5, OpenResult::kReplayed},
        {"one far ahead moves the window", kReplayWindow + 8, OpenResult::kOpened},
        {"one that fell behind the window", 7, OpenResult::kReplayed},
        {"the oldest inside the window", 9, OpenResult::kOpened},
        {"the one just before the newest", kReplayWindow + 7, OpenResult::kOpened},
        {"the newest again", kReplayWindow + 8, OpenResult::kReplayed},
        {"after the newest", kReplayWindow + 9, OpenResult::kOpened},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& datagram = sealed[c.sequence];
        EXPECT_EQ(pair.server.Open(datagram.data(), datagram.size(), opened), c.expected);
    }
}

TEST(PeerKitSecureChannel, DamagedAndTruncatedDatagramsAreRefusedWithoutMovingTheWindow)
{
    ChannelPair pair;
    const std::vector<std::uint8_t> plain = Datagram("payload");
    const std::vector<std::uint8_t> good = pair.client.Seal(plain.data(), plain.size());
    struct Case
    {
        const char* name;
        // For the empty row data() may be a null pointer, so Open is also called with a size of
        // zero and possibly no buffer.
        std::vector<std::uint8_t> bytes;
        OpenResult expected;
    };
    // Copies the genuine datagram and inverts the top bit of one byte, leaving its length intact.
    // The index is not checked, so it must be below good.size().
    auto flip = [&](std::size_t at)
    {
        std::vector<std::uint8_t> d = good;
        d[at] ^= 0x80;
        return d;
    };
    // Datagrams that are too short or carry the wrong type are kMalformed; those that look right
    // but fail authentication are kForged. Cutting one byte leaves kSealOverhead + 9 bytes, still
    // long enough to reach the second check. The changed sequence number matters most for the
    // window: had it been recorded before authentication, the genuine number 0 could be refused
    // afterwards.
    const Case cases[] = {
        {"empty", {}, OpenResult::kMalformed},
        {"the type byte only", {Wire::kSecured}, OpenResult::kMalformed},
        {"a plain connected datagram", plain, OpenResult::kMalformed},
        {"shorter than a sealed empty datagram",
         std::vector<std::uint8_t>(good.begin(), good.begin() + kSealOverhead + 2), OpenResult::kMalformed},
        {"the last byte cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1), OpenResult::kForged},
        {"the type byte changed", flip(0), OpenResult::kMalformed},
        {"the sequence number changed", flip(4), OpenResult::kForged},
        {"a sealed byte flipped", flip(10), OpenResult::kForged},
        {"a tag byte flipped", flip(good.size() - 1), OpenResult::kForged},
    };
    std::vector<std::uint8_t> opened;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pair.server.Open(c.bytes.data(), c.bytes.size(), opened), c.expected);
        EXPECT_TRUE(opened.empty());
    }
    // None of them counted as arrived: the genuine one still opens.
    ASSERT_EQ(pair.server.Open(good.data(), good.size(), opened), OpenResult::kOpened);
    EXPECT_EQ(opened, plain);
}

TEST(PeerKitSecureChannel, SealOnceBindsItsAdditionalBytes)
{
    const Key key = {1, 2, 3};
    const std::uint8_t head[] = {5, 6, 7};
    const std::string secret = "hidden door";
    const std::vector<std::uint8_t> sealed =
        SealOnce(key, reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size(), head, sizeof head);
    // The additional bytes are authenticated but not carried in the result, so the opener must
    // supply the same ones. Here the size is the nonce, 11 secret bytes and the tag.
    EXPECT_EQ(sealed.size(), kNonceBytes + secret.size() + kTagBytes);
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(OpenOnce(key, sealed.data(), sealed.size(), head, sizeof head, plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), secret);
    const std::uint8_t otherHead[] = {5, 6, 8};
    EXPECT_FALSE(OpenOnce(key, sealed.data(), sealed.size(), otherHead, sizeof otherHead, plain));
    // One byte less than an empty secret would take when sealed, so there is no room for both
    // nonce and tag.
    EXPECT_FALSE(OpenOnce(key, sealed.data(), kNonceBytes + kTagBytes - 1, head, sizeof head, plain));
    const std::vector<std::uint8_t> again =
        SealOnce(key, reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size(), head, sizeof head);
    EXPECT_NE(again, sealed) << "a fresh nonce every time";
}

TEST(PeerKitSecureChannel, PasswordsCompareByTheirWholeBytes)
{
    struct Case
    {
        const char* name;
        std::string given;
        std::string expected;
        bool same;
    };
    // The embedded-zero strings are built with an explicit length of 7. Without it both would end
    // at the zero as "hid" and compare equal, hiding the difference in their last byte.
    const Case cases[] = {
        {"equal", "hidden door", "hidden door", true},
        {"both empty", "", "", true},
        {"a prefix", "hidden doo", "hidden door", false},
        {"longer", "hidden doors", "hidden door", false},
        {"one byte differs", "hidden Door", "hidden door", false},
        {"an embedded zero", std::string("hid\0den", 7), std::string("hid\0dem", 7), false},
        {"empty against a password", "", "pw", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SamePassword(c.given, c.expected), c.same);
    }
}

TEST(PeerKitSecureChannel, ACookieHoldsForItsAddressAndLifetimeOnly)
{
    Key secret{};
    secret[3] = 9;
    const SystemAddress address(0x0100007Fu, 4000);
    std::uint8_t cookie[kCookieBytes];
    MakeCookie(secret, address, 10000, cookie);
    Key otherSecret = secret;
    otherSecret[0] ^= 1;
    std::uint8_t damaged[kCookieBytes];
    // The damaged cookie is a copy, so the rows that use the genuine one are unaffected.
    std::memcpy(damaged, cookie, sizeof damaged);
    damaged[kCookieBytes - 1] ^= 1;
    struct Case
    {
        const char* name;
        const Key* secret;
        SystemAddress address;
        // A bare pointer without a length: it must refer to kCookieBytes bytes that outlive the
        // loop, as the two local arrays do.
        const std::uint8_t* cookie;
        std::uint64_t now;
        bool holds;
    };
    // Each refused row changes a single input of the first one, so the refusal can be traced to
    // it. The cookie is made at 10000 and checked with a lifetime of 30000, so 40000 is the last
    // moment it holds. The row at 9999 matters because the times are unsigned: 9999 - 10000 would
    // wrap to a huge age, not a negative one.
    const Case cases[] = {
        {"at once", &secret, address, cookie, 10000, true},
        {"at the end of its lifetime", &secret, address, cookie, 40000, true},
        {"past its lifetime", &secret, address, cookie, 40001, false},
        {"from the future", &secret, address, cookie, 9999, false},
        {"another port", &secret, SystemAddress(0x0100007Fu, 4001), cookie, 10000, false},
        {"another host", &secret, SystemAddress(0x0200007Fu, 4000), cookie, 10000, false},
        {"another server's secret", &otherSecret, address, cookie, 10000, false},
        {"a changed byte", &secret, address, damaged, 10000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckCookie(*c.secret, c.address, c.cookie, c.now, 30000), c.holds);
    }
}
