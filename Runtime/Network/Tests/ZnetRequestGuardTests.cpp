// The host's guard against unconfirmed connection requests: the cookies it hands out (bound to
// the address, the request's naming bytes and the time) and the requests it lets each address
// send.

#include "Runtime/Network/Tests/ZnetTestSupport.h"
#include "Runtime/Network/ZnetRequestGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{
using namespace znettest;

struct Address
{
    uint8_t bytes[128] = {};
    uint32_t length = 0;
};

Address At(const char* host, uint16_t port, int family = kZnetFamilyIPv4)
{
    Address a;
    const int length = ResolveAddress(host, port, a.bytes, sizeof(a.bytes), family);
    EXPECT_GT(length, 0) << host;
    a.length = uint32_t(length);
    return a;
}

TEST(ZnetRequestGuard, ACookieHoldsForItsAddressItsRequestAndAtMostEightSeconds)
{
    ZnetRequestGuard guard;
    ASSERT_TRUE(guard.IsReady());
    const Address sender = At("127.0.0.1", 5000);
    const uint8_t bound[4] = {0x12, 0x35, 0, 1}; // session and sender ID
    // At the start of a time step: the cookie holds through the next one.
    const uint32_t made = 100 * ZnetRequestGuard::kCookieStepMs;
    uint8_t cookie[ZnetRequestGuard::kCookieSize];
    ASSERT_TRUE(guard.MakeCookie(sender.bytes, sender.length, bound, sizeof(bound), made, cookie));
    uint8_t tampered[sizeof(cookie)];
    memcpy(tampered, cookie, sizeof(cookie));
    tampered[7] ^= 1;
    const uint8_t otherSession[4] = {0x12, 0x37, 0, 1};
    struct Case
    {
        const char* name;
        Address address;
        const uint8_t* bound;
        uint32_t now;
        const uint8_t* cookie;
        bool good;
    };
    const Case cases[] = {
        {"at once", sender, bound, made, cookie, true},
        {"at the end of the next step", sender, bound, made + 2 * ZnetRequestGuard::kCookieStepMs - 1, cookie,
         true},
        {"late", sender, bound, made + 2 * ZnetRequestGuard::kCookieStepMs, cookie, false},
        {"from the future", sender, bound, made - 1, cookie, false},
        {"from another port", At("127.0.0.1", 5001), bound, made, cookie, false},
        {"from another host", At("127.0.0.2", 5000), bound, made, cookie, false},
        {"the same address in its IPv4-mapped form", At("::ffff:127.0.0.1", 5000, kZnetFamilyIPv6), bound,
         made, cookie, true},
        {"for another session", sender, otherSession, made, cookie, false},
        {"one bit changed", sender, bound, made, tampered, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guard.CheckCookie(c.address.bytes, c.address.length, c.bound, 4, c.now, c.cookie), c.good);
    }
    // Another host's secret gives other cookies for the same request.
    ZnetRequestGuard other;
    EXPECT_FALSE(other.CheckCookie(sender.bytes, sender.length, bound, sizeof(bound), made, cookie));
}

// One address gets its burst and then one request each refill, however many it sends; others
// keep their own; the table of addresses stays bounded through a flood from many.
TEST(ZnetRequestGuard, RequestsPerAddressAreLimited)
{
    struct Case
    {
        const char* name;
        int addresses;
    };
    const Case cases[] = {
        {"10,000 a second from one address", 1},
        {"10,000 a second from 1,000 addresses", 1000},
        {"10,000 a second from 10,000 addresses", 10000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZnetRequestGuard guard;
        std::vector<Address> addresses;
        for (int i = 0; i < c.addresses; ++i)
            addresses.push_back(
                At(("127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)).c_str(),
                   uint16_t(6000 + i % 7)));
        std::vector<int> admitted(addresses.size(), 0);
        const uint32_t start = 50000;
        // 10,000 requests over one second, spread evenly over the addresses.
        for (int n = 0; n < 10000; ++n)
        {
            const uint32_t now = start + uint32_t(n / 10);
            const size_t from = size_t(n) % addresses.size();
            if (guard.Admit(addresses[from].bytes, addresses[from].length, now))
                ++admitted[from];
            EXPECT_LE(guard.GetTrackedAddresses(), size_t(ZnetRequestGuard::kMaxAddresses));
        }
        // The burst and what one second refills.
        const int most = int(ZnetRequestGuard::kBurst + 1000 / ZnetRequestGuard::kRefillMs);
        int total = 0;
        for (int count : admitted)
        {
            EXPECT_LE(count, most);
            total += count;
        }
        EXPECT_LE(total, std::min<int>(10000, c.addresses * most));
        if (c.addresses == 1)
            EXPECT_GE(total, int(ZnetRequestGuard::kBurst));
        // A newcomer is let in once the flood's allowances refill.
        const Address newcomer = At("127.0.200.1", 7000);
        EXPECT_TRUE(guard.Admit(newcomer.bytes, newcomer.length, start + 2000));
    }
}

// The ports of one host share its allowance, in either form of its address; a full table takes
// every newcomer at once, however many addresses a flood comes from (it used to refuse them
// until some of the flood's allowances were whole again).
TEST(ZnetRequestGuard, PortsShareTheirHostsAllowanceAndNewcomersAlwaysGetIn)
{
    {
        ZnetRequestGuard guard;
        int admitted = 0;
        for (int port = 0; port < 1000; ++port)
        {
            const Address from = port % 2 == 0
                                     ? At("127.0.0.9", uint16_t(20000 + port))
                                     : At("::ffff:127.0.0.9", uint16_t(20000 + port), kZnetFamilyIPv6);
            admitted += guard.Admit(from.bytes, from.length, 1000);
        }
        EXPECT_EQ(admitted, int(ZnetRequestGuard::kBurst));
        EXPECT_EQ(guard.GetTrackedAddresses(), 1u);
        // Another host keeps its own.
        const Address other = At("127.0.0.10", 20000);
        EXPECT_TRUE(guard.Admit(other.bytes, other.length, 1000));
    }
    // 1,000,000 spoofed addresses, 100,000 a second, each sending once; a newcomer every 1,000.
    ZnetRequestGuard guard;
    Address spoofed = At("127.0.0.1", 9000);
    Address newcomer = At("127.0.0.1", 9001);
    const uint32_t start = 50000;
    int refused = 0;
    for (uint32_t n = 0; n < 1000000; ++n)
    {
        const uint32_t now = start + n / 100;
        const uint32_t host = htonl(0x7F000000u | (n + 1)); // 127.0.0.1 onwards
        memcpy(spoofed.bytes + offsetof(sockaddr_in, sin_addr), &host, sizeof(host));
        guard.Admit(spoofed.bytes, spoofed.length, now);
        if (n % 1000 == 999)
        {
            const uint32_t fresh = htonl(0x7F800000u | (n / 1000)); // 127.128.x.y
            memcpy(newcomer.bytes + offsetof(sockaddr_in, sin_addr), &fresh, sizeof(fresh));
            refused += !guard.Admit(newcomer.bytes, newcomer.length, now);
        }
    }
    EXPECT_EQ(refused, 0);
    EXPECT_LE(guard.GetTrackedAddresses(), size_t(ZnetRequestGuard::kMaxAddresses));
}
} // namespace
