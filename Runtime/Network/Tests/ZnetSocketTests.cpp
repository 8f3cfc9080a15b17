// The datagram socket layer on the loopback interface: binding (also a taken port), dual-stack
// reception, numeric resolution, address text and silent would-block reads.

#include "Runtime/Network/ZnetSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
TEST(ZnetSocket, BindAnyIsDualStackAndTakenPortIsRefused)
{
    int family = 0;
    const int handle = BindUdpSocket(nullptr, 0, family);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(family, kZnetFamilyIPv6);
    ZnetSocket server(handle);
    // The constructor receives only the handle, so the family has to be passed on separately.
    server.SetFamily(family);
    ASSERT_TRUE(server.IsValid());
    const uint16_t port = GetLocalPort(handle);
    ASSERT_NE(port, 0xFFFF);

    testing::internal::CaptureStdout();
    int secondFamily = 0;
    // `server` still holds the port, so the second bind must fail and print the reason, which is
    // captured for the next check.
    EXPECT_EQ(BindUdpSocket(nullptr, port, secondFamily), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Only one usage of each socket address"),
              std::string::npos);

    // An IPv4 sender reaches the dual-stack socket; its source reads as a mapped address.
    int clientFamily = 0;
    ZnetSocket client(BindUdpSocket("127.0.0.1", 0, clientFamily));
    ASSERT_TRUE(client.IsValid());
    EXPECT_EQ(clientFamily, kZnetFamilyIPv4);
    uint8_t to[kZnetSocketAddressSize];
    // Resolved in the client's family, not the server's: an IPv4 socket cannot send to an IPv6
    // address.
    const int toLength = ResolveAddress("127.0.0.1", port, to, sizeof(to), kZnetFamilyIPv4);
    ASSERT_GT(toLength, 0);
    EXPECT_EQ(ZnetFamilyOfAddress(to, uint32_t(toLength)), kZnetFamilyIPv4);
    ASSERT_TRUE(client.SendTo("hello", 5, to, uint32_t(toLength)));

    char buffer[16] = {};
    uint8_t from[kZnetSocketAddressSize];
    int received = -1;
    // Reads do not wait, so up to 200 tries are made with a 1 ms pause after each miss.
    for (int i = 0; i < 200 && received < 0; ++i)
    {
        // Goes in as the buffer's capacity and comes back as the address length, so it is set
        // again for each try.
        uint32_t fromLength = sizeof(from);
        received = server.ReceiveFrom(buffer, sizeof(buffer), from, fromLength);
        if (received >= 0)
        {
            EXPECT_EQ(AddressToText(from, fromLength),
                      "::ffff:127.0.0.1:" + std::to_string(GetLocalPort(client.GetHandle())));
            char host[64];
            int fromPort = 0;
            AddressToHostAndPort(from, fromLength, host, sizeof(host), fromPort);
            EXPECT_STREQ(host, "::ffff:127.0.0.1");
            EXPECT_EQ(fromPort, GetLocalPort(client.GetHandle()));
        }
        else
            usleep(1000);
    }
    // Also fails if the datagram never came, since `received` is then still -1.
    ASSERT_EQ(received, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // Nothing more waits: a silent -1.
    uint32_t fromLength = sizeof(from);
    EXPECT_EQ(server.ReceiveFrom(buffer, sizeof(buffer), from, fromLength), -1);
}

TEST(ZnetSocket, ResolveTakesNumericAddressesOnly)
{
    uint8_t address[kZnetSocketAddressSize];
    // An IPv4 text asked for as IPv6 comes back in the mapped form, which a dual-stack socket
    // needs to reach an IPv4 peer.
    const int mapped = ResolveAddress("10.0.0.5", 7777, address, sizeof(address), kZnetFamilyIPv6);
    ASSERT_GT(mapped, 0);
    EXPECT_EQ(ZnetFamilyOfAddress(address, uint32_t(mapped)), kZnetFamilyIPv6);
    EXPECT_EQ(AddressToText(address, uint32_t(mapped)), "::ffff:10.0.0.5:7777");

    testing::internal::CaptureStdout();
    // Most machines could resolve this name, so the -1 shows that no name lookup is made in either
    // family.
    EXPECT_EQ(ResolveAddress("localhost", 7777, address, sizeof(address), kZnetFamilyIPv4), -1);
    EXPECT_EQ(ResolveAddress("localhost", 7777, address, sizeof(address), kZnetFamilyIPv6), -1);
    // The address text is valid; 7 is simply neither of the two families. This gives the "invalid
    // address" line, while the names give the getaddrinfo one.
    EXPECT_EQ(ResolveAddress("1.2.3.4", 1, address, sizeof(address), 7), -1);
    EXPECT_EQ(ResolveAddress(nullptr, 1, address, sizeof(address), kZnetFamilyIPv4), -1);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("getaddrinfo: "), std::string::npos);
    EXPECT_NE(console.find("invalid address {1.2.3.4} or port {1}"), std::string::npos);
}

TEST(ZnetSocket, BroadcastListSkipsLoopback)
{
    uint32_t list[16];
    const int count = EnumerateBroadcastAddresses(list, 16);
    // Zero is a valid count: a machine with only the loopback interface has nothing to list.
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NE(list[i] & 0xFF, 127u) << i; // never 127.x.x.x (first byte in network order)
        // Comparing each entry with those before it covers every pair, so no broadcast address may
        // be listed twice.
        for (int k = 0; k < i; ++k)
            EXPECT_NE(list[i], list[k]);
    }
}
} // namespace
