// Address services, pings and the connection test of the legacy networking layer.
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/SystemNetwork.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
uint32_t IP(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// A resolver of the test: names to records, everything else unknown (status 1).
std::map<std::string, PeerKit::DnsRecord>& FakeRecords()
{
    static std::map<std::string, PeerKit::DnsRecord> records;
    return records;
}
std::vector<std::string>& FakeQueries()
{
    static std::vector<std::string> queries;
    return queries;
}
int FakeQuery(const char* name, PeerKit::DnsRecord& first)
{
    FakeQueries().push_back(name);
    const auto found = FakeRecords().find(name);
    if (found == FakeRecords().end())
        return 1;
    first = found->second;
    return 0;
}

struct FakeResolver
{
    FakeResolver()
    {
        FakeRecords().clear();
        FakeQueries().clear();
        SetDNSQueryFunction(&FakeQuery);
    }
    ~FakeResolver() { SetDNSQueryFunction(nullptr); }
    void Add(const char* name, int type, const char* value)
    {
        FakeRecords()[name] = PeerKit::DnsRecord{type, value};
    }
};
} // namespace

TEST(NetworkUtility, DNSLookupFollowsAliasesAndReportsFailures)
{
    FakeResolver resolver;
    resolver.Add("service.example", 5, "edge.example");
    resolver.Add("edge.example", 5, "host.example");
    resolver.Add("host.example", 1, "10.0.0.7");
    resolver.Add("loop.example", 5, "loop.example");
    resolver.Add("text.example", 16, "");

    const char* found = DNSLookup("service.example");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "10.0.0.7");
    EXPECT_EQ(FakeQueries(), (std::vector<std::string>{"service.example", "edge.example", "host.example"}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(DNSLookup("missing.example"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DNSLookup: Error looking up missing.example (1)"),
              std::string::npos);
    FakeQueries().clear();
    EXPECT_EQ(DNSLookup("loop.example"), nullptr) << "an alias loop ends";
    EXPECT_EQ(FakeQueries().size(), std::size_t(kMaxAliasDepth + 1));
    EXPECT_EQ(DNSLookup("text.example"), nullptr) << "no address record";
}

TEST(NetworkUtility, ResolveServiceAddressFillsOnlyAnUnsetAddress)
{
    FakeResolver resolver;
    resolver.Add("facilitator.example", 1, "10.1.2.3");

    PeerKit::SystemAddress set(IP("192.168.0.9"), 50005);
    ResolveServiceAddress(set, "facilitator.example", nullptr, "unused");
    EXPECT_EQ(set, PeerKit::SystemAddress(IP("192.168.0.9"), 50005)) << "an address with an IP stays";

    PeerKit::SystemAddress unset(0u, 50005);
    ResolveServiceAddress(unset, "facilitator.example", nullptr, "unused");
    EXPECT_EQ(unset, PeerKit::SystemAddress(IP("10.1.2.3"), 50005)) << "the port is kept";

    // The resolver does not know the name; the kit's conversion (the hosts file) does.
    PeerKit::SystemAddress local(0u, 7);
    ResolveServiceAddress(local, "localhost", nullptr, "unused");
    EXPECT_EQ(local, PeerKit::SystemAddress(IP("127.0.0.1"), 7));

    logcapture::Lines().clear();
    PeerKit::SystemAddress nowhere(0u, 9);
    ResolveServiceAddress(nowhere, "nowhere.zelva.invalid", nullptr, "Cannot resolve the test service");
    EXPECT_EQ(nowhere.binaryAddress, 0u);
    EXPECT_EQ(nowhere.port, 9);
    EXPECT_TRUE(logcapture::Has("Cannot resolve the test service"));
}

TEST(NetworkUtility, LocalAddressesAndThePublicAddressTest)
{
    char addresses[kMaxLocalAddresses][kLocalAddressSlotSize];
    std::vector<uint32_t> eleven;
    eleven.push_back(IP("127.0.0.1"));
    for (int i = 1; i <= 11; ++i)
        eleven.push_back(IP(("10.0.0." + std::to_string(i)).c_str()));
    ASSERT_EQ(SelectLocalAddresses(eleven, addresses), 10);
    EXPECT_STREQ(addresses[0], "10.0.0.1");
    EXPECT_STREQ(addresses[9], "10.0.0.10");
    for (char c : std::string(addresses[0], kLocalAddressSlotSize).substr(8))
        EXPECT_EQ(c, '\0') << "slots are zero-filled";

    EXPECT_FALSE(HavePublicAddress(std::vector<uint32_t>{IP("127.0.0.1"), IP("192.168.1.10")}));
    EXPECT_TRUE(HavePublicAddress(std::vector<uint32_t>{IP("192.168.1.10"), IP("81.2.3.4")}));
    EXPECT_TRUE(HavePublicAddress(std::vector<uint32_t>{IP("81.2.3.4"), IP("192.168.1.10")}));
    EXPECT_FALSE(HavePublicAddress(std::vector<uint32_t>{}));
    EXPECT_FALSE(HavePublicAddress(std::vector<uint32_t>{IP("127.0.0.1")}));

    struct Case
    {
        const char* address;
        bool isPublic;
    };
    const Case cases[] = {
        {"10.0.0.1", false},   {"10.0.0.0", true},        {"10.255.255.255", true}, {"169.254.3.4", false},
        {"172.16.0.1", false}, {"172.31.255.254", false}, {"172.32.0.1", true},     {"192.168.1.10", false},
        {"192.168.0.0", true}, {"127.0.0.1", false},      {"81.2.3.4", true},       {"8.8.8.8", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPublicAddress(ntohl(IP(c.address))), c.isPublic) << c.address;

    // This machine's own table: no loopback entry, at most ten, and GetLocalIP gives dotted text.
    const int count = GetLocalAddresses(addresses);
    EXPECT_LE(count, kMaxLocalAddresses);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_STRNE(addresses[i], "127.0.0.1");
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, addresses[i], &parsed), 1) << addresses[i];
    }
    in_addr routed{};
    EXPECT_EQ(inet_pton(AF_INET, GetLocalIP().c_str(), &routed), 1);
}

TEST(NetworkUtility, PingMeasuresLoopbackAndGivesUpOnSilence)
{
    {
        unsigned roundTrip = 0;
        const std::uint8_t probe[4] = {1, 2, 3, 4};
        if (PeerKit::IcmpEcho(IP("127.0.0.1"), probe, sizeof probe, 1000, roundTrip) ==
            PeerKit::EchoResult::kUnavailable)
            GTEST_SKIP() << "this process may open no ICMP socket";
    }
    Ping* ping = new Ping("127.0.0.1");
    EXPECT_EQ(ping->GetTime(), -1);
    EXPECT_FALSE(ping->GetIsDone());
    ping->Retain(); // the routine's reference
    PingThreadEntry(ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_GE(ping->GetTime(), 0);
    EXPECT_LT(ping->GetTime(), 1000);
    ping->Release();

    // A text that is no address, and an address nobody answers for: no time, never done.
    for (const char* silent : {"not an address", "198.51.100.77"})
    {
        Ping* unanswered = new Ping(silent);
        unanswered->Retain();
        PingThreadEntry(unanswered);
        EXPECT_EQ(unanswered->GetTime(), -1) << silent;
        EXPECT_FALSE(unanswered->GetIsDone()) << silent;
        unanswered->Release();
    }
}

TEST(NetworkUtility, PingsRunOneAfterAnotherOnTheManagersThread)
{
    {
        unsigned roundTrip = 0;
        const std::uint8_t probe[1] = {0};
        if (PeerKit::IcmpEcho(IP("127.0.0.1"), probe, sizeof probe, 1000, roundTrip) ==
            PeerKit::EchoResult::kUnavailable)
            GTEST_SKIP() << "this process may open no ICMP socket";
    }
    viewtest::Manager manager;
    std::vector<Ping*> pings;
    for (int i = 0; i < 3; ++i)
    {
        pings.push_back(new Ping("127.0.0.1"));
        manager->PingAsync(pings.back());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto allDone = [&]
    {
        for (Ping* ping : pings)
            if (!ping->GetIsDone())
                return false;
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < end)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(allDone()) << "queued pings are started by the frame step";
    for (Ping* ping : pings)
        ping->Release();
}

namespace
{
// A connection tester on 127.0.0.1: answers NAT-type requests with `natType` (or with 254 when
// `answerPlain`), public-address requests with 254, and counts the connections it accepted.
struct FakeTester
{
    PeerKit::Peer* peer = PeerKit::CreatePeer();
    int natType = 0;
    bool answerPlain = false;
    bool silent = false;
    bool connectBack = false; // public-address test: connect to the port asked for instead of answering
    int connections = 0;
    int32_t requestedPort = -1;

    FakeTester()
    {
        PeerKit::SocketDescriptor socket(0, "127.0.0.1");
        peer->Startup(8, 1, &socket, 1);
        peer->SetMaximumIncomingConnections(8);
    }
    ~FakeTester() { PeerKit::DestroyPeer(peer); }
    PeerKit::SystemAddress Address() const { return peer->GetInternalID(); }

    void Pump()
    {
        while (PeerKit::Packet* packet = peer->Receive())
        {
            const uint8_t id = packet->data[0];
            if (id == PeerKit::kIDNewIncomingConnection)
                ++connections;
            else if (!silent && id == PeerKit::kIDNatTypeDetectionRequest)
            {
                const uint8_t answer[2] = {answerPlain ? ConnectionTester::kIDTesterAnswer
                                                       : PeerKit::kIDNatTypeDetectionResult,
                                           static_cast<uint8_t>(natType)};
                peer->Send(reinterpret_cast<const char*>(answer), answerPlain ? 1 : 2, PeerKit::kHighPriority,
                           PeerKit::kReliableOrdered, 0, packet->systemAddress, false);
            }
            else if (!silent && id == ConnectionTester::kIDPublicAddressTestRequest)
            {
                PeerKit::BitStream in(packet->data, packet->length, false);
                in.IgnoreBits(8);
                in.Read(requestedPort);
                if (connectBack)
                {
                    peer->Connect("127.0.0.1", static_cast<uint16_t>(requestedPort), nullptr, 0, 0, 12, 100);
                    peer->DeallocatePacket(packet);
                    continue;
                }
                const char answer = static_cast<char>(ConnectionTester::kIDTesterAnswer);
                peer->Send(&answer, 1, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0,
                           packet->systemAddress, false);
            }
            peer->DeallocatePacket(packet);
        }
    }
};

int64_t gTestClock = 1000;
int64_t TestClock()
{
    return gTestClock;
}

// Steps the tester (and the fake) until the status leaves -1.
int RunUntilResult(ConnectionTester& tester, FakeTester& fake)
{
    int status = ConnectionTester::kNoResult;
    for (int i = 0; i < 600 && status == ConnectionTester::kNoResult; ++i)
    {
        fake.Pump();
        status = tester.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}
} // namespace

TEST(ConnectionTester, NatTestMapsTheTestersAnswer)
{
    viewtest::Manager manager;
    manager->SetDebugLevel(1);
    struct Case
    {
        int natType;
        bool plain;
        int status;
    };
    const Case cases[] = {{0, false, 2}, {1, false, 7},  {2, false, 8}, {3, false, 5},
                          {4, false, 6}, {5, false, -2}, {0, true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        FakeTester fake;
        fake.natType = c.natType;
        fake.answerPlain = c.plain;
        PeerKit::SystemAddress address = fake.Address();
        ConnectionTester tester(*manager.manager, address);
        logcapture::Lines().clear();
        EXPECT_EQ(tester.RunTest(true), -1);
        EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kNatTest);
        EXPECT_EQ(tester.RunTest(true), -1) << "a running test is not started again";
        EXPECT_EQ(RunUntilResult(tester, fake), c.status) << "NAT type " << c.natType;
        EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kIdle);
        EXPECT_FALSE(tester.GetPeer()->IsActive()) << "the peer is shut down after the result";
        EXPECT_EQ(fake.connections, 1);
        EXPECT_TRUE(logcapture::Has("Starting NAT connection test."));
        if (c.natType == 5)
            EXPECT_TRUE(logcapture::Has("Connection Tester returned invalid NAT type."));
    }
}

TEST(ConnectionTester, TimeOutAndTheWaitBeforeAFailedTestIsRepeated)
{
    viewtest::Manager manager;
    FakeTester fake;
    fake.silent = true;
    PeerKit::SystemAddress address = fake.Address();
    ConnectionTester tester(*manager.manager, address);
    tester.SetClock(&TestClock);
    gTestClock = 1000;
    ASSERT_EQ(tester.RunTest(true), -1);
    for (int i = 0; i < 50; ++i)
    {
        fake.Pump();
        EXPECT_EQ(tester.Update(), -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    logcapture::Lines().clear();
    gTestClock += 61;
    EXPECT_EQ(tester.Update(), -2) << "the frame that notices the time-out";
    EXPECT_TRUE(logcapture::Has("Timeout during connection test"));
    EXPECT_EQ(tester.Update(), -1) << "the tester's own status stays -1";
    EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kIdle);

    // The next test starts again; the peer is still connected, so the detection starts at once.
    fake.silent = false;
    fake.natType = 1;
    EXPECT_EQ(tester.RunTest(true), -1);
    EXPECT_EQ(RunUntilResult(tester, fake), 7);

    // A refused test (the tester is full) fails; a new one waits for the time-out to pass.
    FakeTester full;
    full.peer->SetMaximumIncomingConnections(0);
    PeerKit::SystemAddress fullAddress = full.Address();
    ConnectionTester refused(*manager.manager, fullAddress);
    refused.SetClock(&TestClock);
    ASSERT_EQ(refused.RunTest(true), -1);
    EXPECT_EQ(RunUntilResult(refused, full), -2);
    EXPECT_EQ(refused.RunTest(true), -2);
    gTestClock += 30;
    EXPECT_EQ(refused.RunTest(true), -2);
    gTestClock += 31;
    EXPECT_EQ(refused.RunTest(true), -1) << "a new test after 60 seconds";
    EXPECT_EQ(refused.GetTestMode(), ConnectionTester::kNatTest);
}

TEST(ConnectionTester, PublicAddressTestAndTheManagersCachedStatus)
{
    viewtest::Manager manager;
    FakeTester fake;
    PeerKit::SystemAddress address = fake.Address();
    ConnectionTester tester(*manager.manager, address);
    if (HavePublicAddress())
    {
        // Not running as a server: nothing to connect back to.
        EXPECT_EQ(tester.RunTest(false), 4);
        EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kIdle);
    }
    else
    {
        EXPECT_EQ(tester.RunTest(false), -1) << "without a public address the NAT test runs";
        EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kNatTest);
    }
    tester.ReportConnectable();
    EXPECT_EQ(tester.GetStatus(), 2);
    EXPECT_EQ(tester.GetTestMode(), ConnectionTester::kIdle);

    // Through the manager: the status is cached until forced or until the address changes.
    manager->SetConnectionTesterAddress(fake.Address());
    EXPECT_EQ(manager->GetConnStatus(), -1);
    EXPECT_EQ(manager->TestConnection(true, false), -1);
    for (int i = 0; i < 600 && manager->GetConnStatus() == -1; ++i)
    {
        fake.Pump();
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(manager->GetConnStatus(), 2);
    EXPECT_EQ(manager->TestConnection(true, false), 2) << "cached";
    fake.natType = 4;
    EXPECT_EQ(manager->TestConnection(true, true), -1) << "forced: a new test";
    for (int i = 0; i < 600 && manager->GetConnStatus() == -1; ++i)
    {
        fake.Pump();
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(manager->GetConnStatus(), 6);
    manager->SetConnectionTesterAddress(fake.Address());
    EXPECT_EQ(manager->GetConnStatus(), -1) << "a new tester address resets the cached status";

    // The facilitator: an unset IP is resolved only when asked.
    FakeResolver resolver;
    EXPECT_EQ(manager->GetFacilitatorAddress(false).binaryAddress, 0u);
    logcapture::Lines().clear();
    EXPECT_EQ(manager->GetFacilitatorAddress(true).binaryAddress, 0u) << "the default host does not resolve";
    EXPECT_EQ(manager->GetFacilitatorAddress(true).port, 50005);
    EXPECT_TRUE(logcapture::Has("Cannot resolve facilitator address"));
    resolver.Add(kDefaultFacilitatorHost, 1, "10.9.8.7");
    EXPECT_EQ(manager->GetFacilitatorAddress(true), PeerKit::SystemAddress(IP("10.9.8.7"), 50005));
}

TEST(ConnectionTester, PublicAddressTestOfARunningServer)
{
    if (!HavePublicAddress())
        GTEST_SKIP() << "this machine has no public address: the public-address test does not run";
    viewtest::Manager manager;
    manager->SetDebugLevel(1);
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    const uint16_t listenPort = manager->GetListenPort();
    ASSERT_NE(listenPort, 0);

    // The tester answers 254 ...
    FakeTester answering;
    manager->SetConnectionTesterAddress(answering.Address());
    logcapture::Lines().clear();
    EXPECT_EQ(manager->TestConnection(false, true), -1);
    for (int i = 0; i < 600 && manager->GetConnStatus() == -1; ++i)
    {
        answering.Pump();
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(manager->GetConnStatus(), 3);
    EXPECT_EQ(answering.requestedPort, listenPort) << "message 253 carries the listen port";
    EXPECT_TRUE(logcapture::Has("Starting public address connection test."));
    EXPECT_TRUE(logcapture::Has("Connection Tester requesting test on external IP and port " +
                                std::to_string(listenPort)));

    // ... or connects back to the listen port: the server's dispatcher reports it connectable.
    FakeTester connecting;
    connecting.connectBack = true;
    manager->SetConnectionTesterAddress(connecting.Address());
    EXPECT_EQ(manager->TestConnection(false, true), -1);
    for (int i = 0; i < 600 && manager->GetConnStatus() == -1; ++i)
    {
        connecting.Pump();
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(manager->GetConnStatus(), 2);
    manager->NetworkUpdate();
    EXPECT_EQ(manager->GetConnStatus(), 2) << "the tester keeps the result";
    manager->Disconnect(0);
}
