// Peers on 127.0.0.1 in one process.
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/PeerWire.h"
#include "Platform/PeerKit/SecureChannel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace PeerKit;

namespace
{
// Allocations through operator new on this thread while counting is on (the peer's own
// thread allocates as it likes meanwhile).
thread_local bool t_CountingAllocations = false;
// Thread-local like the flag, so a test reads just its own thread's count and needs no lock.
// Nothing here clears it between tests: a test sets it to 0 before it switches counting on.
thread_local std::size_t t_Allocations = 0;
} // namespace

// Replaces the global allocation function for the whole test program, so strings, vectors and the
// library's own objects come through here too. It counts and then hands out malloc memory; with
// counting off it behaves like an ordinary new.
void* operator new(std::size_t size)
{
    if (t_CountingAllocations)
        ++t_Allocations;
    // malloc(0) may return null, which would look like a failure, so a request for 0 bytes asks
    // for 1. Null then means one thing here: out of memory.
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    // This form of operator new must not return null: callers use the result without checking it,
    // so failure has to leave as an exception.
    throw std::bad_alloc();
}

// The blocks above come from malloc, so they go back to free (a checked build reports the
// library's own delete on them).
void operator delete(void* block) noexcept
{
    std::free(block);
}

// Compilers may call this sized form when they know the object's size. It has to release the block
// the same way as the unsized one, or a malloc block would reach another deallocator.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace
{
// Lets unique_ptr end a peer through the library's DestroyPeer instead of delete. The pointer's
// destructor also runs when an ASSERT macro returns early from a test, so no failed test leaves a
// peer behind.
struct PeerDeleter
{
    void operator()(Peer* peer) const { DestroyPeer(peer); }
};
using PeerPtr = std::unique_ptr<Peer, PeerDeleter>;

// A started peer on any free port of 127.0.0.1.
PeerPtr StartPeer(unsigned maxConnections = 8, unsigned maxIncoming = 8)
{
    PeerPtr peer(CreatePeer());
    // Port 0 asks the system for a free port, so tests can run beside each other without
    // colliding. The port that was really bound is read later with PortOf.
    SocketDescriptor socket(0, "127.0.0.1");
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a PeerPtr.
    EXPECT_TRUE(peer->Startup(maxConnections, 1, &socket, 1));
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

std::uint16_t PortOf(Peer& peer)
{
    // The number goes unchanged into Connect and Local. It is known only after Startup, because
    // StartPeer binds port 0.
    return peer.GetInternalID().port;
}

// An owned copy of a packet. The tests read it long after the peer's Packet has been given back,
// so it holds no pointer into the peer's memory.
struct Received
{
    std::vector<std::uint8_t> data;
    SystemAddress sender;
    PeerGUID guid;
};

// Waits for a packet whose identifier (after a time stamp) is `id`; other packets are kept in
// `others` when given.
bool WaitFor(Peer& peer, std::uint8_t id, Received* out = nullptr, int timeoutMs = 3000,
             std::vector<Received>* others = nullptr)
{
    // steady_clock is not moved by changes of the wall clock, so a time-out neither ends early nor
    // hangs. It is checked between batches: the inner loop first empties the queue, and a time-out
    // of 0 reads nothing at all.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        while (Packet* packet = peer.Receive())
        {
            // Everything is copied out before DeallocatePacket below, after which the packet must
            // not be touched.
            Received got{std::vector<std::uint8_t>(packet->data, packet->data + packet->length),
                         packet->systemAddress, packet->guid};
            std::uint8_t first = packet->data[0];
            // A stamped message is the stamp identifier, 8 bytes of time, then the real identifier
            // at index 9. The length check keeps that index inside the packet; a shorter one is
            // matched as kIDTimestamp itself. The copy in `got` keeps its stamp, so callers still
            // see kIDTimestamp at data[0].
            if (first == kIDTimestamp && packet->length > 9)
                first = packet->data[9];
            peer.DeallocatePacket(packet);
            // Returns on the first match and leaves later packets queued for the next call.
            // Packets before the match are gone unless `others` is given, so tests must wait for
            // packets in the order they arrive: waiting for a later one first loses the earlier
            // one.
            if (first == id)
            {
                if (out != nullptr)
                    *out = got;
                return true;
            }
            if (others != nullptr)
                others->push_back(got);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Takes packets for a while; every identifier seen.
std::vector<std::uint8_t> Drain(Peer& peer, int ms)
{
    // Also used just to keep a peer pumped. The packets are consumed and their contents lost, and
    // unlike WaitFor it does not look behind a time stamp: a stamped message is listed as
    // kIDTimestamp.
    std::vector<std::uint8_t> ids;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        while (Packet* packet = peer.Receive())
        {
            ids.push_back(packet->data[0]);
            peer.DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ids;
}

// The 32-bit values after the identifier of every `id` message, until `want` arrived or the
// time is up.
std::vector<int> ReadValues(Peer& peer, std::uint8_t id, std::size_t want, int timeoutMs)
{
    // Messages with other identifiers are taken and dropped. The result can hold more than `want`
    // values, since the inner loop empties the queue before the count is checked again; that is
    // how an unexpected duplicate shows up in the callers' size checks.
    std::vector<int> values;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (values.size() < want && std::chrono::steady_clock::now() < end)
    {
        while (Packet* packet = peer.Receive())
        {
            if (packet->data[0] == id)
            {
                BitStream in(packet->data, packet->length, false);
                // Skips the one-byte identifier, so the next read starts at the 32-bit value the
                // sender wrote after it.
                in.IgnoreBits(8);
                std::int32_t value = -1;
                in.Read(value);
                values.push_back(value);
            }
            peer.DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return values;
}

bool Connect(Peer& client, Peer& server, const char* password = nullptr)
{
    // A true result means that the attempt has begun, not that it succeeded: the outcome arrives
    // later as a packet. Without a password the length is 0, and strlen is not run on the null
    // pointer.
    return client.Connect("127.0.0.1", PortOf(server), password, password ? int(std::strlen(password)) : 0, 0,
                          12, 100);
}

SystemAddress Local(std::uint16_t port)
{
    // 0x7F000001 is 127.0.0.1. The address is given in network byte order by htonl, while the port
    // is passed as PortOf returns it.
    return SystemAddress(htonl(0x7F000001u), port);
}
} // namespace

TEST(PeerKitPeer, ConnectsAndBothSidesSeeTheConnection)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(Connect(*client, *server));
    EXPECT_FALSE(Connect(*client, *server)) << "a second request to the same system is refused at once";

    Received accepted;
    // The client's acceptance and the server's notice are separate packets in separate queues, so
    // both are awaited before any check of the connection state on either side.
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted, &accepted));
    EXPECT_EQ(accepted.sender, Local(PortOf(*server)));
    EXPECT_EQ(accepted.guid, server->GetMyGUID());
    Received incoming;
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection, &incoming));
    EXPECT_EQ(incoming.sender, Local(PortOf(*client)));
    EXPECT_EQ(incoming.guid, client->GetMyGUID());

    EXPECT_TRUE(client->IsConnected(Local(PortOf(*server))));
    EXPECT_TRUE(server->IsConnected(Local(PortOf(*client))));
    EXPECT_EQ(server->NumberOfConnections(), 1u);
    EXPECT_EQ(server->GetGuidFromSystemAddress(incoming.sender), client->GetMyGUID());
    EXPECT_EQ(server->GetSystemAddressFromGuid(client->GetMyGUID()), incoming.sender);
    // The address the server sees for the client, as the client learned it. On the loopback
    // nothing translates addresses, so it must equal the client's own bound port.
    EXPECT_EQ(client->GetExternalID(Local(PortOf(*server))), Local(PortOf(*client)));
    EXPECT_NE(client->GetMyGUID(), server->GetMyGUID());

    // A time-stamped message arrives with the time on the receiver's clock.
    BitStream stamped;
    // The layout the peers expect of a stamped message: stamp identifier, 64-bit time, then the
    // message's own identifier. 1 + 8 + 1 gives the 10 bytes checked on arrival.
    stamped.Write(kIDTimestamp);
    const std::uint64_t sent = GetTime();
    stamped.Write(sent);
    stamped.Write(std::uint8_t(140));
    ASSERT_TRUE(client->Send(stamped, kHighPriority, kReliableOrdered, 0, Local(PortOf(*server)), false));
    Received got;
    ASSERT_TRUE(WaitFor(*server, 140, &got));
    ASSERT_EQ(got.data.size(), 10u);
    // Starts at index 1, just behind the stamp identifier; the time travels with its most
    // significant byte first.
    const std::uint64_t onServer = Wire::ReadBigEndian64(got.data.data() + 1);
    // The values are unsigned, so the smaller is taken from the larger. With 1005 sent and 1000 on
    // the server the result is 5; subtracting the other way round would wrap to a huge number.
    EXPECT_LE(onServer > sent ? onServer - sent : sent - onServer, 50u);
}

// Every frame of a game on the network asks its peer for a packet, mostly finding none: such a
// call takes nothing from the heap, and a packet that arrives later is still handed out.
TEST(PeerKitPeer, AReceiveThatFindsNothingAllocatesNothing)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    // Empties the queue first, so the counted calls below start with nothing to hand out.
    while (Packet* packet = server->Receive())
        server->DeallocatePacket(packet);
    // Cleared before the flag goes up, so starting the two peers is not part of the count. No
    // gtest check stands between the two flag changes, because its own allocations on this thread
    // could be counted as well.
    t_Allocations = 0;
    t_CountingAllocations = true;
    int found = 0;
    for (int i = 0; i < 100; ++i)
        if (Packet* packet = server->Receive())
        {
            // A packet found here would make the count meaningless, so it is noted and asserted to
            // be 0 before the allocation count is judged.
            ++found;
            server->DeallocatePacket(packet);
        }
    t_CountingAllocations = false;
    ASSERT_EQ(found, 0) << "nothing was sent to the server";
    EXPECT_EQ(t_Allocations, 0u);

    // Shows that the quiet calls did not come from a queue that had stopped working: a real notice
    // still gets through after a hundred empty reads.
    ASSERT_TRUE(Connect(*client, *server));
    EXPECT_TRUE(WaitFor(*server, kIDNewIncomingConnection));
}

TEST(PeerKitPeer, RefusesWrongPasswordFullServerAndSecurityMismatch)
{
    // One incoming slot. The refused client below must not occupy it, or the first client with the
    // right password would find the server full.
    PeerPtr server = StartPeer(8, 1);
    server->SetIncomingPassword("open sesame", 11);
    char stored[32] = {};
    int length = 0;
    // With a null buffer the call just reports how many bytes the password has.
    server->GetIncomingPassword(nullptr, &length);
    EXPECT_EQ(length, 11);
    // The length works both ways: it goes in as the room in the buffer and comes back as the bytes
    // stored, so the string is built from that length and not from a terminator.
    length = sizeof stored;
    server->GetIncomingPassword(stored, &length);
    EXPECT_EQ(std::string(stored, std::size_t(length)), "open sesame");

    PeerPtr wrong = StartPeer();
    // One character short of the password, so a comparison of just the leading characters would
    // let it in. Connect itself still returns true; the refusal comes as a packet.
    ASSERT_TRUE(Connect(*wrong, *server, "open sesam"));
    Received refused;
    ASSERT_TRUE(WaitFor(*wrong, kIDInvalidPassword, &refused));
    EXPECT_EQ(refused.sender, Local(PortOf(*server)));
    EXPECT_FALSE(wrong->IsConnected(Local(PortOf(*server)), true));

    // Stays alive to the end of the test, so it holds the single incoming slot while the next
    // client tries.
    PeerPtr first = StartPeer();
    ASSERT_TRUE(Connect(*first, *server, "open sesame"));
    ASSERT_TRUE(WaitFor(*first, kIDConnectionRequestAccepted));

    PeerPtr second = StartPeer();
    ASSERT_TRUE(Connect(*second, *server, "open sesame"));
    EXPECT_TRUE(WaitFor(*second, kIDNoFreeIncomingConnections))
        << "the limit of one incoming connection is reached";

    // Built by hand because StartPeer has already called Startup when it returns, and security can
    // be switched on only before that, as the second InitializeSecurity call checks.
    PeerPtr secure(CreatePeer());
    ASSERT_TRUE(secure->InitializeSecurity());
    SocketDescriptor socket(0, "127.0.0.1");
    ASSERT_TRUE(secure->Startup(2, 1, &socket, 1));
    EXPECT_FALSE(secure->InitializeSecurity()) << "not while active";
    // Makes room again. With the limit still at one, the secured client could be refused because
    // the server is full, and the mismatch would not be tested.
    server->SetMaximumIncomingConnections(4);
    ASSERT_TRUE(Connect(*secure, *server, "open sesame"));
    EXPECT_TRUE(WaitFor(*secure, kIDRSAPublicKeyMismatch));

    // Nobody listens: the attempts run out.
    PeerPtr lonely = StartPeer();
    // The port is read while the peer is still running. Shutting that peer down then gives a port
    // that was valid a moment ago and where nobody answers any more.
    const std::uint16_t deadPort = PortOf(*wrong);
    wrong->Shutdown(0);
    ASSERT_TRUE(lonely->Connect("127.0.0.1", deadPort, nullptr, 0, 0, 3, 30));
    EXPECT_TRUE(WaitFor(*lonely, kIDConnectionAttemptFailed, nullptr, 2000));
    EXPECT_FALSE(lonely->IsConnected(Local(deadPort), true));
}

TEST(PeerKitPeer, StartupFailsOnAPortInUse)
{
    PeerPtr first = StartPeer();
    PeerPtr second(CreatePeer());
    // `first` is still running and owns this port, so the bind has to fail. Startup must then
    // report false and leave the peer inactive, and Send on such a peer returns false.
    SocketDescriptor taken(PortOf(*first), "127.0.0.1");
    EXPECT_FALSE(second->Startup(2, 1, &taken, 1));
    EXPECT_FALSE(second->IsActive());
    EXPECT_FALSE(second->Send("x", 1, kHighPriority, kReliable, 0, Local(PortOf(*first)), false));
}

TEST(PeerKitPeer, ReliableOrderedDeliveryUnderPacketLoss)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(Connect(*client, *server));
    // Both sides finish connecting before the filters go in, so the loss hits the messages and not
    // the handshake.
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection));

    // Every third datagram in each direction is lost.
    auto counter = std::make_shared<std::atomic<int>>(0);
    // Returning false drops the datagram. Counts 1 and 2 pass and 3 is lost, then 4 and 5 pass and
    // 6 is lost. Both peers' filters share one counter, which is atomic because they can run on
    // different threads, and the shared pointer keeps it alive as long as a filter holds it.
    auto drop = [counter](bool, const std::uint8_t*, std::size_t) { return ++*counter % 3 != 0; };
    client->SetDatagramFilter(drop);
    server->SetDatagramFilter(drop);

    constexpr int kMessages = 300;
    // The server's address is taken once; all messages of both parts go there without broadcast.
    const SystemAddress to = Local(PortOf(*server));
    for (int i = 0; i < kMessages; ++i)
    {
        BitStream message;
        message.Write(std::uint8_t(150));
        message.Write(std::int32_t(i));
        ASSERT_TRUE(client->Send(message, kHighPriority, kReliableOrdered, 0, to, false));
    }
    const std::vector<int> order = ReadValues(*server, 150, kMessages, 8000);
    // Checked before the loop below, which indexes up to kMessages - 1. A duplicate would make the
    // list too long or shift the values, so size and order together prove one delivery each.
    ASSERT_EQ(order.size(), std::size_t(kMessages));
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(order[std::size_t(i)], i) << "out of order at " << i;
    EXPECT_GT(counter->load(), kMessages) << "datagrams were resent";

    // Unreliable sequenced: what arrives is in order, older ones never after newer ones.
    for (int i = 0; i < 100; ++i)
    {
        BitStream message;
        message.Write(std::uint8_t(151));
        message.Write(std::int32_t(i));
        // Channel 1 has its own sequence, apart from the ordered messages on channel 0. The result
        // of Send is not checked, as the loss of some of these is what the test wants.
        client->Send(message, kHighPriority, kUnreliableSequenced, 1, to, false);
    }
    // All 100 are not expected to arrive, so this normally reads for the whole 300 ms and collects
    // what got through.
    const std::vector<int> sequenced = ReadValues(*server, 151, 100, 300);
    EXPECT_FALSE(sequenced.empty());
    EXPECT_LT(sequenced.size(), 100u) << "lost datagrams are not resent";
    // Strictly greater rules out duplicates as well as late arrivals: 4, 5, 7 passes, while 4, 4
    // or 7, 5 fails. Gaps are allowed.
    for (std::size_t i = 1; i < sequenced.size(); ++i)
        EXPECT_GT(sequenced[i], sequenced[i - 1]);
}

TEST(PeerKitPeer, BroadcastReachesEveryoneButTheExcludedSystem)
{
    PeerPtr server = StartPeer();
    PeerPtr a = StartPeer();
    PeerPtr b = StartPeer();
    ASSERT_TRUE(Connect(*a, *server));
    ASSERT_TRUE(Connect(*b, *server));
    ASSERT_TRUE(WaitFor(*a, kIDConnectionRequestAccepted));
    ASSERT_TRUE(WaitFor(*b, kIDConnectionRequestAccepted));
    // A client can hear of its acceptance before the server counts the connection. A broadcast
    // sent too early would miss `b`, so the server's own count decides when to go on.
    while (server->NumberOfConnections() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // 160 does not fit a signed char, and braces do not allow a narrowing conversion, hence the
    // cast. It reads back as byte 160 on arrival.
    const char message[] = {char(160), 'h', 'i'};
    // With the last argument true the address names the one system left out, not the receiver.
    // With false, as in the sends further down, it is the single receiver.
    ASSERT_TRUE(
        server->Send(message, sizeof message, kHighPriority, kReliableOrdered, 0, Local(PortOf(*a)), true));
    Received got;
    EXPECT_TRUE(WaitFor(*b, 160, &got));
    EXPECT_EQ(got.data, (std::vector<std::uint8_t>{160, 'h', 'i'}));
    // Asked after `b` has the message, so a copy for `a` would have left the server at about the
    // same time; 200 ms is then enough to notice it.
    EXPECT_FALSE(WaitFor(*a, 160, nullptr, 200));
    EXPECT_FALSE(server->Send(message, sizeof message, kHighPriority, kReliableOrdered, 0, Local(1), false))
        << "not connected";
    EXPECT_FALSE(server->Send(message, 0, kHighPriority, kReliableOrdered, 0, Local(PortOf(*a)), false));
    // Channels used elsewhere here are 0 and 1. Number 32 is out of range and refused at once, for
    // a receiver that is connected, so the channel is the reason.
    EXPECT_FALSE(
        server->Send(message, sizeof message, kHighPriority, kReliableOrdered, 32, Local(PortOf(*a)), false));
}

namespace
{
// What one remote call was given, copied out of RPCParameters, so the tests can examine it after
// the handler has returned.
struct CallRecord
{
    std::vector<std::uint8_t> bits;
    std::uint32_t bitCount = 0;
    SystemAddress sender;
    std::uint64_t time = 0;
    std::string name;
    int calls = 0;
};
// Global because the handler is registered as a plain function and can carry no state. It needs no
// lock: the handler runs inside HandleRPCPacket, which these tests call on their own thread. Tests
// assign {} before a call so that an earlier test leaves no trace.
CallRecord gCall;

void RecordCall(RPCParameters* parameters)
{
    gCall.bitCount = parameters->numberOfBitsOfData;
    // Rounds the bit count up to whole bytes: 33 bits give (33 + 7) / 8 = 5 bytes, and 0 bits give
    // an empty vector.
    gCall.bits.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    gCall.sender = parameters->sender;
    gCall.time = parameters->remoteTimestamp;
    gCall.name = parameters->functionName;
    ++gCall.calls;
}
} // namespace

TEST(PeerKitPeer, RemoteCallRoundTrip)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    // The name is registered on the side that executes the call. The client sends the same name
    // without registering anything.
    server->RegisterAsRemoteProcedureCall("__Test", &RecordCall);
    ASSERT_TRUE(Connect(*client, *server));
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection));

    BitStream parameters;
    parameters.Write(std::int32_t(77));
    parameters.Write1(); // 33 bits: not a whole number of bytes
    const std::uint64_t now = GetTime();
    gCall = {};
    ASSERT_TRUE(client->RPC("__Test", &parameters, kHighPriority, kReliableOrdered, 0, Local(PortOf(*server)),
                            false, &now));
    Received packet;
    // Finds the call although it is stamped, since WaitFor looks behind the stamp. The packet
    // still starts with kIDTimestamp, and HandleRPCPacket below is given it stamp and all.
    ASSERT_TRUE(WaitFor(*server, kIDRPC, &packet));
    EXPECT_EQ(packet.data[0], kIDTimestamp);
    // Null means that the call was found and made; otherwise the result is an error text.
    // Receiving the packet alone calls nothing, so this step is what runs RecordCall.
    EXPECT_EQ(server->HandleRPCPacket(packet.data.data(), packet.data.size(), packet.sender), nullptr);
    ASSERT_EQ(gCall.calls, 1);
    EXPECT_EQ(gCall.name, "__Test");
    // The exact count must survive the journey. Rounded up to bytes it would be 40, and the
    // handler could not tell seven padding bits from data.
    EXPECT_EQ(gCall.bitCount, 33u);
    BitStream back(gCall.bits.data(), gCall.bits.size(), false);
    std::int32_t value = 0;
    bool bit = false;
    EXPECT_TRUE(back.Read(value) && back.Read(bit));
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(bit);
    EXPECT_EQ(gCall.sender, Local(PortOf(*client)));
    EXPECT_LE(gCall.time > now ? gCall.time - now : now - gCall.time, 50u);

    // Without a time stamp and without parameters.
    ASSERT_TRUE(client->RPC("__Test", nullptr, kHighPriority, kReliableOrdered, 0, Local(PortOf(*server)),
                            false, nullptr));
    // The same two steps without a stamp: the call identifier now comes first, the handler sees 0
    // bits, and the time it is given is 0.
    ASSERT_TRUE(WaitFor(*server, kIDRPC, &packet));
    EXPECT_EQ(packet.data[0], kIDRPC);
    EXPECT_EQ(server->HandleRPCPacket(packet.data.data(), packet.data.size(), packet.sender), nullptr);
    EXPECT_EQ(gCall.calls, 2);
    EXPECT_EQ(gCall.bitCount, 0u);
    EXPECT_EQ(gCall.time, 0u);

    // Errors come back as text; nothing is called.
    BitStream unknown;
    unknown.Write(kIDRPC);
    // A call written by hand: identifier, length of the name, the name without a terminator, then
    // a 32-bit count of parameter bits. The name's length is correct and the count is 0, so the
    // unregistered name is the one thing to refuse.
    unknown.Write(std::uint8_t(5));
    unknown.Write("Other", 5);
    unknown.Write(std::uint32_t(0));
    const char* error =
        server->HandleRPCPacket(unknown.GetData(), unknown.GetNumberOfBytesUsed(), packet.sender);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("Other"), std::string::npos);
    const std::uint8_t notACall[] = {150, 1};
    EXPECT_NE(server->HandleRPCPacket(notACall, sizeof notACall, packet.sender), nullptr);
    BitStream lying;
    // Here the name is registered, so the refusal can come just from the bit count. Taken at its
    // word, the handler would copy 1000 bits, 125 bytes, from a packet that has none left.
    lying.Write(kIDRPC);
    lying.Write(std::uint8_t(6));
    lying.Write("__Test", 6);
    lying.Write(std::uint32_t(1000)); // more parameter bits than the packet holds
    EXPECT_NE(server->HandleRPCPacket(lying.GetData(), lying.GetNumberOfBytesUsed(), packet.sender), nullptr);
    // Three bytes, while a stamp alone takes nine: neither the time nor a call behind it can be
    // read.
    const std::uint8_t stampOnly[] = {kIDTimestamp, 0, 0};
    EXPECT_NE(server->HandleRPCPacket(stampOnly, sizeof stampOnly, packet.sender), nullptr);
    // Still the two calls from before, so none of the four bad packets reached the handler.
    EXPECT_EQ(gCall.calls, 2);

    // The relay form: marker, final receiver, then the call as sent directly.
    const SystemAddress finalReceiver(htonl(0x0A000001u), 4321);
    ASSERT_TRUE(client->RPC("__Test", &parameters, kHighPriority, kReliableOrdered, 0, Local(PortOf(*server)),
                            false, &now, kIDRelayedRPC, finalReceiver));
    ASSERT_TRUE(WaitFor(*server, kIDRelayedRPC, &packet));
    BitStream relayed(packet.data.data(), packet.data.size(), false);
    relayed.IgnoreBits(8);
    SystemAddress target;
    ASSERT_TRUE(relayed.Read(target));
    EXPECT_EQ(target, finalReceiver);
    // The marker takes 1 byte and the address 6, four for the host and two for the port, so the
    // call begins at offset 7. From there on it is an ordinary stamped call and can be handed to
    // HandleRPCPacket unchanged.
    EXPECT_EQ(packet.data[7], kIDTimestamp);
    EXPECT_EQ(server->HandleRPCPacket(packet.data.data() + 7, packet.data.size() - 7, packet.sender),
              nullptr);
    EXPECT_EQ(gCall.calls, 3);
    EXPECT_EQ(gCall.bitCount, 33u);

    server->UnregisterAsRemoteProcedureCall("__Test");
    // The same bytes that made call 3 a moment ago. Only the registration has gone, so that is
    // what the error comes from.
    EXPECT_NE(server->HandleRPCPacket(packet.data.data() + 7, packet.data.size() - 7, packet.sender),
              nullptr);
}

TEST(PeerKitPeer, PingsAnswerAndMeasure)
{
    PeerPtr server = StartPeer();
    PeerPtr pinger = StartPeer();
    // Works without a connection. The last argument is false here, so the server answers whether
    // or not it has free slots; the second ping passes true.
    pinger->Ping("127.0.0.1", PortOf(*server), false);
    Received pong;
    ASSERT_TRUE(WaitFor(*pinger, kIDPong, &pong));
    EXPECT_EQ(pong.sender, Local(PortOf(*server)));
    EXPECT_EQ(pong.guid, server->GetMyGUID());
    // The identifier and 8 bytes of time. Both peers live in one process and read the same clock,
    // so the time in it cannot lie ahead of GetTime now.
    ASSERT_EQ(pong.data.size(), 9u);
    EXPECT_LE(Wire::ReadBigEndian64(pong.data.data() + 1), GetTime());

    // Only when accepting connections: a server without free incoming slots stays silent.
    server->SetMaximumIncomingConnections(0);
    pinger->Ping("127.0.0.1", PortOf(*server), true);
    // A silent server can be told only by waiting, so this takes the full 200 ms when all is well.
    // The reverse case with free slots is covered by the connection that follows.
    EXPECT_FALSE(WaitFor(*pinger, kIDPong, nullptr, 200));

    server->SetMaximumIncomingConnections(2);
    PeerPtr client = StartPeer();
    client->SetOccasionalPing(true);
    EXPECT_EQ(client->GetLastPing(Local(PortOf(*server))), -1) << "not connected";
    ASSERT_TRUE(Connect(*client, *server));
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waits for the first measurement, which does not exist yet right after connecting: the
    // average stays below 0 until then. The deadline keeps a peer that never measures from hanging
    // the test; the checks below then report it.
    while (client->GetAveragePing(Local(PortOf(*server))) < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(client->GetLastPing(Local(PortOf(*server))), 0);
    EXPECT_LT(client->GetLastPing(Local(PortOf(*server))), 500);
}

TEST(PeerKitPeer, DisconnectionIsNotifiedAndLostConnectionsNoticed)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(Connect(*client, *server));
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    Received incoming;
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection, &incoming));

    // The second argument asks for the other side to be told. The server therefore reports a
    // disconnection, and not a lost connection after a time-out.
    client->CloseConnection(Local(PortOf(*server)), true);
    Received notice;
    ASSERT_TRUE(WaitFor(*server, kIDDisconnectionNotification, &notice));
    EXPECT_EQ(notice.sender, incoming.sender);
    EXPECT_FALSE(server->IsConnected(incoming.sender));
    EXPECT_FALSE(WaitFor(*client, kIDDisconnectionNotification, nullptr, 100))
        << "the closing side gets no notice";

    // Shutting down notifies every connection within the block time.
    PeerPtr second = StartPeer();
    ASSERT_TRUE(Connect(*second, *server));
    ASSERT_TRUE(WaitFor(*second, kIDConnectionRequestAccepted));
    // The notice is read here so that the next wait on the server starts behind it and finds the
    // disconnection of this same client.
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection));
    // The call may block up to 300 ms so the notices can still go out. By the time it returns the
    // peer is inactive, and the server must have its notice without waiting for a time-out.
    second->Shutdown(300);
    EXPECT_FALSE(second->IsActive());
    EXPECT_TRUE(WaitFor(*server, kIDDisconnectionNotification));
    // Counts both departures: the first client closed its connection above, and the second has
    // just shut down.
    EXPECT_EQ(server->NumberOfConnections(), 0u);

    // A reconnect from the same address after the close is a new connection.
    ASSERT_TRUE(Connect(*client, *server));
    EXPECT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));

    // A system that stops answering is lost after the connection's time-out.
    PeerPtr silent = StartPeer();
    // Called directly because the helper has no time-out argument. The 300 at the end shortens it,
    // so that the loss shows up well within the 2000 ms wait.
    ASSERT_TRUE(silent->Connect("127.0.0.1", PortOf(*server), nullptr, 0, 0, 12, 100, 300));
    ASSERT_TRUE(WaitFor(*silent, kIDConnectionRequestAccepted));
    // Lets datagrams in but none out. The server stays connected and hears everything, yet to the
    // client it looks dead, which leaves the client's time-out as the only way to notice.
    server->SetDatagramFilter([](bool outgoing, const std::uint8_t*, std::size_t) { return !outgoing; });
    EXPECT_TRUE(WaitFor(*silent, kIDConnectionLost, nullptr, 2000));
    EXPECT_FALSE(silent->IsConnected(Local(PortOf(*server))));
}

TEST(PeerKitNat, PunchthroughThroughAFacilitator)
{
    PeerPtr facilitator = StartPeer();
    NatPunchthroughServer facilitatorPlugin;
    facilitator->AttachPlugin(&facilitatorPlugin);
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    NatPunchthroughClient serverNat;
    NatPunchthroughClient clientNat;
    server->AttachPlugin(&serverNat);
    client->AttachPlugin(&clientNat);
    const SystemAddress facilitatorAddress = Local(PortOf(*facilitator));

    // No facilitator connection yet: the attempt fails at once.
    EXPECT_TRUE(clientNat.OpenNAT(server->GetMyGUID(), facilitatorAddress));
    Received failed;
    ASSERT_TRUE(WaitFor(*client, kIDNatPunchthroughFailed, &failed));
    EXPECT_EQ(failed.guid, server->GetMyGUID());
    // The identifier and one byte about the attempt, whose top bit tells that this side started
    // it. The mask keeps the lower bits out of the check.
    ASSERT_EQ(failed.data.size(), 2u);
    EXPECT_EQ(failed.data[1] & 0x80, 0x80) << "we started it";
    EXPECT_FALSE(clientNat.OpenNAT(kUnassignedGUID, facilitatorAddress));

    ASSERT_TRUE(Connect(*server, *facilitator));
    ASSERT_TRUE(Connect(*client, *facilitator));
    ASSERT_TRUE(WaitFor(*server, kIDConnectionRequestAccepted));
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    while (facilitator->NumberOfConnections() < 2)
    {
        // The facilitator is read while the count is polled, which both pumps it and throws away
        // its connection notices.
        Drain(*facilitator, 5);
    }

    // A target the facilitator does not know.
    EXPECT_TRUE(clientNat.OpenNAT(PeerGUID{12345}, facilitatorAddress));
    // Ends the pump loops. It is atomic because this thread sets it while the pumps read it, and
    // it is declared before the threads so that it outlives them.
    std::atomic<bool> stop{false};
    std::thread pump(
        [&]
        {
            // The facilitator has to be pumped while this thread is busy waiting on the client, or
            // its plugin would get no turn to answer. Until the thread is joined, no other thread
            // may read the facilitator's packets.
            while (!stop.load())
                Drain(*facilitator, 5);
        });
    // A failed assertion below returns early: the pumps are still stopped and joined, so the
    // test reports the failure instead of ending the program with a joinable thread.
    std::thread serverPump;
    // Holds references, so it is declared after the flag and both threads and destroyed before
    // them. serverPump starts out empty, which is why the destructor asks joinable first: joining
    // an empty or already joined thread throws.
    struct JoinPumps
    {
        std::atomic<bool>& stop;
        std::thread& pump;
        std::thread& serverPump;
        ~JoinPumps()
        {
            // Set before any join, because the loops end just when they see it; the other way
            // round the join would wait forever.
            stop = true;
            if (serverPump.joinable())
                serverPump.join();
            if (pump.joinable())
                pump.join();
        }
    } joinPumps{stop, pump, serverPump};
    Received unknown;
    ASSERT_TRUE(WaitFor(*client, kIDNatTargetNotConnected, &unknown));
    BitStream in(unknown.data.data(), unknown.data.size(), false);
    // Behind the identifier comes the GUID that was asked for, which tells a caller with several
    // attempts open which one failed.
    in.IgnoreBits(8);
    PeerGUID target;
    ASSERT_TRUE(in.Read(target));
    EXPECT_EQ(target.g, 12345u);

    EXPECT_TRUE(clientNat.OpenNAT(server->GetMyGUID(), facilitatorAddress));
    Received clientSide;
    Received serverSide;
    std::atomic<bool> serverDone{false};
    serverPump = std::thread(
        [&]
        {
            // EXPECT keeps going after a time-out. ASSERT would leave just this lambda, serverDone
            // would stay false, and the main thread would wait for it without end.
            EXPECT_TRUE(WaitFor(*server, kIDNatPunchthroughSucceeded, &serverSide, 4000));
            serverDone = true;
            // A peer answers punches only while it is pumped, and either side can have its
            // result first (the other answered its punches before the facilitator's word
            // reached it): each goes on until the other has its result too, as a game pumps
            // its peers every frame.
            while (!stop.load())
                Drain(*server, 5);
        });
    // The result is kept and asserted after the pumps have stopped. Returning here on a failure
    // would end the client's pumping while the server may still need its answers.
    const bool clientSucceeded = WaitFor(*client, kIDNatPunchthroughSucceeded, &clientSide, 4000);
    while (!serverDone.load())
        Drain(*client, 5);
    // Joining also makes serverSide readable here: the server thread writes it, and after the join
    // nothing else touches it.
    stop = true;
    serverPump.join();
    pump.join();
    ASSERT_TRUE(clientSucceeded);
    ASSERT_EQ(clientSide.data.size(), 2u);
    EXPECT_EQ(clientSide.data[1], 1) << "the client asked";
    EXPECT_EQ(clientSide.sender, Local(PortOf(*server)));
    EXPECT_EQ(clientSide.guid, server->GetMyGUID());
    ASSERT_EQ(serverSide.data.size(), 2u);
    // 0 on the side that was asked and 1 on the side that asked, so each can tell its part in the
    // attempt.
    EXPECT_EQ(serverSide.data[1], 0);
    EXPECT_EQ(serverSide.sender, Local(PortOf(*client)));

    // The path is open: the client connects straight to the server.
    ASSERT_TRUE(Connect(*client, *server));
    EXPECT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));

    NatTypeDetectionClient detection;
    EXPECT_FALSE(detection.DetectNATType(facilitatorAddress)) << "not attached";
    client->AttachPlugin(&detection);
    EXPECT_TRUE(detection.DetectNATType(facilitatorAddress));
    // The facilitator can be read on this thread again, since its pump was joined above. The
    // request arriving there shows that the client's plugin really sent something.
    EXPECT_TRUE(WaitFor(*facilitator, kIDNatTypeDetectionRequest));
    EXPECT_FALSE(detection.DetectNATType(Local(1))) << "not connected";
    // Detached while peers and plugins all still exist. The plugins are locals declared after the
    // peers, so they would otherwise be destroyed while the peers still refer to them.
    client->DetachPlugin(&detection);
    server->DetachPlugin(&serverNat);
    client->DetachPlugin(&clientNat);
}

namespace
{
// Builds what a connected system would put on the wire: the connected header, then the given
// records one after another. Several records in one datagram are processed in this order.
std::vector<std::uint8_t> ConnectedDatagram(const std::vector<Wire::Record>& records)
{
    std::vector<std::uint8_t> datagram;
    Wire::BeginConnected(datagram, nullptr, 0);
    for (const Wire::Record& record : records)
        Wire::AppendRecord(datagram, record);
    return datagram;
}

// A remote system at `remote` (nobody listens there) connects to `server` through injected
// datagrams; with `readNotice` the server's new-connection packet is waited for.
bool InjectConnection(Peer& server, const SystemAddress& remote, std::uint64_t guid, bool readNotice = true)
{
    Wire::ConnectionRequest request;
    request.guid = PeerGUID{guid};
    // The request names the address it is meant for, so the server's own bound address goes in.
    request.target = server.GetInternalID();
    const std::vector<std::uint8_t> hello = Wire::WriteConnectionRequest(request);
    server.InjectDatagram(remote, hello.data(), hello.size());
    // Waiting reads the server's queue and loses the packets before the notice. A caller that
    // needs its unread packets left alone passes false; the connection state can then be checked
    // directly, as the injected request has been dealt with when InjectDatagram returns.
    return readNotice ? WaitFor(server, kIDNewIncomingConnection) : server.IsConnected(remote);
}

Wire::Record MakeRecord(PacketReliability reliability, std::uint8_t channel, std::uint32_t number,
                        std::uint32_t index, const std::uint8_t* payload, std::size_t length,
                        bool internal = false)
{
    // messageNumber is what repeats of a reliable message are recognised by, and orderIndex gives
    // the place within the channel. They are separate, so a test can leave a gap in one and not in
    // the other.
    Wire::Record record;
    record.internal = internal;
    record.reliability = static_cast<std::uint8_t>(reliability);
    record.channel = channel;
    record.messageNumber = number;
    record.orderIndex = index;
    // Stores the pointer, not the bytes: the payload must stay alive until ConnectedDatagram has
    // written the record.
    record.payload = payload;
    record.length = length;
    return record;
}
} // namespace

TEST(PeerKitPeer, ArrivingRecordsAreOrderedDeduplicatedAndSequenced)
{
    PeerPtr server = StartPeer();
    const SystemAddress remote = Local(9); // nobody listens there: our answers go nowhere
    Wire::ConnectionRequest request;
    request.guid = PeerGUID{77};
    request.target = server->GetInternalID();
    const std::vector<std::uint8_t> hello = Wire::WriteConnectionRequest(request);
    server->InjectDatagram(remote, hello.data(), hello.size());
    Received incoming;
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection, &incoming));
    EXPECT_EQ(incoming.guid.g, 77u);

    // Ordered channel 0: indices 2, 0, 2 again, 1 arrive; 0, 1, 2 come out once each.
    const std::uint8_t m0[] = {200, 0};
    const std::uint8_t m1[] = {200, 1};
    const std::uint8_t m2[] = {200, 2};
    // Index 2 comes first and waits, 0 is delivered at once, and the second 2 is a repeat of one
    // already held. Then 1 fills the gap and releases 2 behind it, so the game sees 0, 1, 2.
    for (const auto& datagram : {ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 2, 2, m2, 2)}),
                                 ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 0, 0, m0, 2)}),
                                 ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 2, 2, m2, 2)}),
                                 ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 1, 1, m1, 2)})})
        server->InjectDatagram(remote, datagram.data(), datagram.size());
    // Sequenced channel 1: 5, then the older 3 (dropped), then 6.
    const std::uint8_t s5[] = {201, 5};
    const std::uint8_t s3[] = {201, 3};
    const std::uint8_t s6[] = {201, 6};
    // All three carry message number 0. They are unreliable, so the number must not make them look
    // like repeats; only the index decides: 5 passes, 3 is older than 5, 6 is newer.
    const auto sequenced = ConnectedDatagram({MakeRecord(kUnreliableSequenced, 1, 0, 5, s5, 2),
                                              MakeRecord(kUnreliableSequenced, 1, 0, 3, s3, 2),
                                              MakeRecord(kUnreliableSequenced, 1, 0, 6, s6, 2)});
    server->InjectDatagram(remote, sequenced.data(), sequenced.size());
    // A reliable number far beyond the window is not taken.
    const std::uint8_t far[] = {202};
    // Numbers 0 to 2 have been used, so 3 would be next and 100003 lies far ahead. Taking it would
    // oblige the peer to keep track of every number in between.
    const auto ahead = ConnectedDatagram({MakeRecord(kReliable, 0, 3 + 100000, 0, far, 1)});
    server->InjectDatagram(remote, ahead.data(), ahead.size());
    // A datagram from a system with no connection is ignored.
    const auto stranger = ConnectedDatagram({MakeRecord(kReliable, 0, 3, 0, far, 1)});
    server->InjectDatagram(Local(10), stranger.data(), stranger.size());

    std::vector<std::pair<int, int>> got;
    // One pass without waiting is enough, because the datagrams were handled inside the
    // InjectDatagram calls.
    while (Packet* packet = server->Receive())
    {
        // A one-byte packet gets -1 as its second value, so a stray 202 would appear in the list
        // and fail the comparison instead of reading past its end.
        got.emplace_back(packet->data[0], packet->length > 1 ? packet->data[1] : -1);
        server->DeallocatePacket(packet);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{200, 0}, {200, 1}, {200, 2}, {201, 5}, {201, 6}}));

    // The remote system closes: the notice arrives and the connection is gone.
    const std::uint8_t notice[] = {Wire::kInternalDisconnect};
    // Uses number 3, the next one due: had the record with 100003 been taken, or the stranger's 3
    // been counted for this connection, this could be mistaken for old. It is marked internal, so
    // the peer acts on it and the game gets a notice in its place.
    const auto closing = ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 3, 0, notice, 1, true)});
    server->InjectDatagram(remote, closing.data(), closing.size());
    Received closed;
    ASSERT_TRUE(WaitFor(*server, kIDDisconnectionNotification, &closed, 500));
    EXPECT_EQ(closed.sender, remote);
    EXPECT_FALSE(server->IsConnected(remote, true, true));
}

// What a connected system makes the peer hold is bounded in bytes, each message counted at what
// it holds: messages that wait for an earlier one of their channel, and the packets the game has
// not read yet. Past a limit the connection is closed, reported lost, and the warning names the
// limit; its unread packets go with it.
TEST(PeerKitPeer, HeldAndUnreadBytesOfAConnectionAreBounded)
{
    // Each row fills one of the two stores and expects the warning that names it. The other store
    // stays below its limit.
    struct Case
    {
        const char* name;
        bool gap; // the first message never comes: the others wait for it
        std::size_t limit;
        std::string warning;
    };
    // The limits come from the library's own cost functions, so ten messages meet them exactly
    // whatever the bookkeeping per message costs. A limit of 10 * 1000 bytes would be passed
    // earlier, as each message counts for more than its payload.
    const std::size_t held = 10 * HeldMessageCost(1000);
    const std::size_t unread = 10 * QueuedPacketCost(1000);
    const Case cases[] = {
        {"messages waiting for an earlier one", true, held,
         "the messages waiting for earlier ones would pass its limit of " + std::to_string(held) + " bytes"},
        {"packets the game has not read", false, unread,
         "its share of the incoming queue (messages the game has not read) would pass its limit of " +
             std::to_string(unread) + " bytes"},
    };
    EXPECT_GT(QueuedPacketCost(1), 64u) << "a one-byte message holds far more than its byte";
    EXPECT_GT(HeldMessageCost(1), 64u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerPtr server = StartPeer();
        // First the limit for messages that wait, then the one for unread packets. Both apply in
        // each row; the gap decides which one fills up.
        server->SetMemoryLimits(held, unread);
        std::vector<std::string> warnings;
        server->SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
        const SystemAddress remote = Local(9);
        ASSERT_TRUE(InjectConnection(*server, remote, 78));
        // Ten messages of 1000 bytes fit either limit exactly; the eleventh does not.
        std::vector<std::uint8_t> payload(1000, 7);
        payload[0] = 200;
        for (std::uint32_t i = 0; i < 11; ++i)
        {
            // With the gap the indices run from 1 to 11 and index 0 is missing, so everything
            // waits. The message numbers still run from 0 without a hole. Without the gap each
            // message is delivered to the queue at once.
            const std::uint32_t index = c.gap ? i + 1 : i;
            const auto datagram = ConnectedDatagram(
                {MakeRecord(kReliableOrdered, 0, i, index, payload.data(), payload.size())});
            server->InjectDatagram(remote, datagram.data(), datagram.size());
            // At i = 9 the tenth message brings the total to exactly the limit, which is allowed.
            // At i = 10 the eleventh would pass it, and the connection is gone as soon as the call
            // returns.
            EXPECT_EQ(server->IsConnected(remote), i < 10) << i;
        }
        EXPECT_FALSE(server->IsConnected(remote, true, true));
        std::vector<std::uint8_t> ids;
        while (Packet* packet = server->Receive())
        {
            ids.push_back(packet->data[0]);
            server->DeallocatePacket(packet);
        }
        // The ten unread messages have gone with the connection; what is left is the single report
        // of its loss.
        EXPECT_EQ(ids, std::vector<std::uint8_t>{kIDConnectionLost});
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(remote.ToString(true)), std::string::npos) << warnings[0];
    }
}

// While the game does not read (it loads a level), one connection that fills the queue is the
// one closed, not another whose small message arrives next; many small messages count at what
// they hold, so a flood of one-byte messages stops at the limit.
TEST(PeerKitPeer, TheConnectionHoldingTheUnreadBytesIsTheOneClosed)
{
    struct Case
    {
        const char* name;
        std::size_t heavyMessageBytes; // what the heavy sender sends, until it is closed
    };
    const Case cases[] = {
        {"large messages", 1000},
        {"one-byte messages", 1},
    };
    const std::size_t limit = 200000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerPtr server = StartPeer();
        // The limit on waiting messages stays at its default, so the unread bytes alone decide
        // here.
        server->SetMemoryLimits(kDefaultMemoryLimitBytes, limit);
        std::vector<std::string> warnings;
        server->SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
        const SystemAddress heavy = Local(9);
        const SystemAddress light = Local(10);
        ASSERT_TRUE(InjectConnection(*server, heavy, 80));
        // Alone, the heavy sender may take nearly the whole queue.
        std::vector<std::uint8_t> payload(c.heavyMessageBytes, 7);
        payload[0] = 200;
        // Rounded down, so this many messages fit and one more would not. If a packet cost 1100
        // bytes, 200000 / 1100 would give 181. With one-byte messages the cost per packet is far
        // smaller than for large ones, so many more fit.
        const std::size_t fits = limit / QueuedPacketCost(payload.size());
        std::uint32_t number = 0;
        for (; number < fits; ++number)
        {
            const auto datagram = ConnectedDatagram(
                {MakeRecord(kReliableOrdered, 0, number, number, payload.data(), payload.size())});
            server->InjectDatagram(heavy, datagram.data(), datagram.size());
        }
        ASSERT_TRUE(server->IsConnected(heavy));
        // The light one connects (its notice is read, the heavy sender's packets are not) and
        // sends one message of 300 bytes.
        ASSERT_TRUE(InjectConnection(*server, light, 81, /*readNotice=*/false));
        std::vector<std::uint8_t> small(300, 9);
        small[0] = 201;
        // Starts at number 0 and index 0 again: both are counted per connection, so the heavy
        // sender's numbers do not matter.
        const auto datagram =
            ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 0, 0, small.data(), small.size())});
        server->InjectDatagram(light, datagram.data(), datagram.size());
        EXPECT_TRUE(server->IsConnected(light));
        EXPECT_FALSE(server->IsConnected(heavy, true, true));
        std::vector<std::pair<std::uint8_t, SystemAddress>> got;
        while (Packet* packet = server->Receive())
        {
            got.emplace_back(packet->data[0], packet->systemAddress);
            server->DeallocatePacket(packet);
        }
        // The order shows what happened: the light one joined, the heavy one was closed to make
        // room, and then the light one's message was queued. No 200 is left, because the heavy
        // sender's unread messages were removed with it.
        const std::vector<std::pair<std::uint8_t, SystemAddress>> expected = {
            {kIDNewIncomingConnection, light}, {kIDConnectionLost, heavy}, {201, light}};
        EXPECT_EQ(got, expected);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(heavy.ToString(true)), std::string::npos) << warnings[0];
    }
}

// Idle connections do not shrink a playing connection's share of the unread bytes below an
// eighth of the limit: with fifteen idle ones beside it (a sixteenth share each) it may still
// queue an eighth, and is closed only past it.
TEST(PeerKitPeer, IdleConnectionsLeaveAPlayingOneItsShareFloor)
{
    const std::size_t cost = QueuedPacketCost(1000);
    // A multiple of 16 messages keeps the shares whole: a sixteenth is 10 messages and the floor
    // of an eighth is 20, so the two rules give clearly different results below.
    const std::size_t limit = 160 * cost;
    PeerPtr server = StartPeer(16, 16);
    server->SetMemoryLimits(kDefaultMemoryLimitBytes, limit);
    std::vector<std::string> warnings;
    server->SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
    const SystemAddress playing = Local(9);
    ASSERT_TRUE(InjectConnection(*server, playing, 70));
    // Ports 20 to 34 and GUIDs 100 to 114, all distinct, so each counts as a system of its own.
    // Their notices are read before the playing one sends anything and take up none of its share.
    for (std::uint64_t i = 0; i < 15; ++i)
        ASSERT_TRUE(InjectConnection(*server, Local(int(20 + i)), 100 + i));
    std::vector<std::uint8_t> payload(1000, 7);
    payload[0] = 200;
    // An eighth of the limit is 20 messages; the 21st passes it.
    for (std::uint32_t i = 0; i < 21; ++i)
    {
        const auto datagram =
            ConnectedDatagram({MakeRecord(kReliableOrdered, 0, i, i, payload.data(), payload.size())});
        server->InjectDatagram(playing, datagram.data(), datagram.size());
        // After 20 messages the connection stands exactly at the eighth and stays. Were the share
        // a plain sixteenth, it would already be closed at the eleventh.
        EXPECT_EQ(server->IsConnected(playing), i < 20) << i;
    }
    // Warnings reach the handler as the game reads.
    while (Packet* packet = server->Receive())
        server->DeallocatePacket(packet);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("its share of the incoming queue (messages the game has not read) would pass "
                               "its limit of " +
                               std::to_string(limit / 8) + " bytes"),
              std::string::npos)
        << warnings[0];
}

// Messages waiting for earlier ones are bounded for all connections together as well: past that
// ceiling the connection holding the most is closed, not the one whose message came last.
TEST(PeerKitPeer, AllConnectionsTogetherHoldNoMoreThanTheCeiling)
{
    const std::size_t cost = HeldMessageCost(100);
    PeerPtr server = StartPeer();
    // In costs of one message: 10 for each connection and 25 for all of them together. Three
    // connections at their own limit would hold 30, so the ceiling can be passed while nobody
    // exceeds a single limit.
    server->SetMemoryLimits(10 * cost, kDefaultMemoryLimitBytes, 25 * cost);
    std::vector<std::string> warnings;
    server->SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
    const SystemAddress remotes[] = {Local(9), Local(10), Local(11)};
    for (std::uint64_t i = 0; i < 3; ++i)
        ASSERT_TRUE(InjectConnection(*server, remotes[i], 90 + i));
    // Each sends messages 1, 2, ... of channel 0 and never message 0: they all wait.
    std::vector<std::uint8_t> payload(100, 7);
    payload[0] = 200;
    // Starts at message 1 on each call, so a second call for the same system repeats numbers it
    // has already sent. Number and index are equal, and index 0 stays missing.
    auto hold = [&](const SystemAddress& remote, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto datagram = ConnectedDatagram(
                {MakeRecord(kReliableOrdered, 0, i + 1, i + 1, payload.data(), payload.size())});
            server->InjectDatagram(remote, datagram.data(), datagram.size());
        }
    };
    hold(remotes[0], 10); // its own limit exactly
    hold(remotes[1], 8);
    hold(remotes[2], 7); // 25: the ceiling exactly
    for (const SystemAddress& remote : remotes)
        EXPECT_TRUE(server->IsConnected(remote));
    hold(remotes[2], 1); // message 1 again: already waiting, nothing more held
    EXPECT_TRUE(server->IsConnected(remotes[0]));
    // Number 8 is new, so the total would become 26. The third connection itself would hold just 8
    // of its 10; it is the shared ceiling that is passed.
    const auto eighth =
        ConnectedDatagram({MakeRecord(kReliableOrdered, 0, 8, 8, payload.data(), payload.size())});
    server->InjectDatagram(remotes[2], eighth.data(), eighth.size());
    // It holds 10 against 8 and 7. Closing it leaves room for the new message, and the other two
    // go on with 8 each.
    EXPECT_FALSE(server->IsConnected(remotes[0], true, true)) << "the one holding the most";
    EXPECT_TRUE(server->IsConnected(remotes[1]));
    EXPECT_TRUE(server->IsConnected(remotes[2]));
    // Reading is what brings the warning to the handler, so the list is checked after this.
    Drain(*server, 5);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("all connections waiting for earlier ones would pass its limit of " +
                               std::to_string(25 * cost)),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find(remotes[0].ToString(true)), std::string::npos) << warnings[0];
}

namespace
{
// A started peer with security switched on before the start.
PeerPtr StartSecuredPeer(unsigned maxConnections = 8, unsigned maxIncoming = 8)
{
    PeerPtr peer(CreatePeer());
    // Has to come before Startup, which is why StartPeer cannot be reused and changed afterwards.
    EXPECT_TRUE(peer->InitializeSecurity());
    SocketDescriptor socket(0, "127.0.0.1");
    EXPECT_TRUE(peer->Startup(maxConnections, 1, &socket, 1));
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    // Compares unsigned bytes with chars, which agree for ASCII text such as the tests look for.
    // Above 127 a signed char would never match.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Every datagram a peer sends, as sent.
struct Capture
{
    // The filter can run on the peer's own thread while the test reads, so the list is touched
    // under this lock on both sides.
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> datagrams;

    // Returns a joined copy, so the caller can search all datagrams at once without holding the
    // lock.
    std::vector<std::uint8_t> All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint8_t> all;
        for (const auto& datagram : datagrams)
            all.insert(all.end(), datagram.begin(), datagram.end());
        return all;
    }
};

void CaptureOutgoing(Peer& peer, const std::shared_ptr<Capture>& capture)
{
    // Only watches: it returns true for everything, so no datagram is dropped. The bytes are
    // copied because the pointer is lent for the call, and the filter shares ownership of the
    // capture.
    peer.SetDatagramFilter(
        [capture](bool outgoing, const std::uint8_t* data, std::size_t length)
        {
            if (outgoing)
            {
                std::lock_guard<std::mutex> lock(capture->mutex);
                capture->datagrams.emplace_back(data, data + length);
            }
            return true;
        });
}

// A secured client connected to a secured server with a password; both sides saw it.
struct SecuredPair
{
    // Members are destroyed in reverse, so the client goes before the server. Filters on the
    // client that point at the server rely on this.
    PeerPtr server = StartSecuredPeer();
    PeerPtr client = StartSecuredPeer();
    std::shared_ptr<Capture> clientSent = std::make_shared<Capture>();

    bool Connect()
    {
        server->SetIncomingPassword("hidden door", 11);
        // Set before the first datagram leaves, so the capture holds the handshake too, and with
        // it the connection request that carries the password.
        CaptureOutgoing(*client, clientSent);
        // The `::` is needed because this member hides the free function of the same name. Both
        // notices are taken here, so tests start with them out of the queues.
        return ::Connect(*client, *server, "hidden door") && WaitFor(*client, kIDConnectionRequestAccepted) &&
               WaitFor(*server, kIDNewIncomingConnection);
    }
    SystemAddress ServerAddress() const { return Local(PortOf(*server)); }
    SystemAddress ClientAddress() const { return Local(PortOf(*client)); }
};

// Sends one reliable message carrying `text` from the client to the server.
bool SendText(SecuredPair& pair, const std::string& text)
{
    // No length is written: the text is whatever follows the identifier, which is why receivers
    // compare from the second byte to the end.
    BitStream message;
    message.Write(std::uint8_t(160));
    message.Write(text.data(), text.size());
    return pair.client->Send(message, kHighPriority, kReliableOrdered, 0, pair.ServerAddress(), false);
}
} // namespace

TEST(PeerKitSecured, RemoteCallsTravelSealedAndThePasswordNeverInTheClear)
{
    SecuredPair pair;
    ASSERT_TRUE(pair.Connect());
    EXPECT_TRUE(pair.client->IsConnectionSecured(pair.ServerAddress()));
    EXPECT_TRUE(pair.server->IsConnectionSecured(pair.ClientAddress()));

    const std::string payload = "known payload: the treasure lies under the third palm";
    pair.server->RegisterAsRemoteProcedureCall("__Secret", &RecordCall);
    BitStream parameters;
    parameters.Write(payload.data(), payload.size());
    // Cleared because the record is shared with the other remote-call test; the counts of 1 and 2
    // below depend on it.
    gCall = {};
    ASSERT_TRUE(pair.client->RPC("__Secret", &parameters, kHighPriority, kReliableOrdered, 0,
                                 pair.ServerAddress(), false, nullptr));
    Received call;
    ASSERT_TRUE(WaitFor(*pair.server, kIDRPC, &call));
    ASSERT_EQ(pair.server->HandleRPCPacket(call.data.data(), call.data.size(), call.sender), nullptr);
    ASSERT_EQ(gCall.calls, 1);
    EXPECT_EQ(std::string(gCall.bits.begin(), gCall.bits.end()), payload);

    // And back: the server's call reaches the client.
    pair.client->RegisterAsRemoteProcedureCall("__Secret", &RecordCall);
    ASSERT_TRUE(pair.server->RPC("__Secret", &parameters, kHighPriority, kReliableOrdered, 0,
                                 pair.ClientAddress(), false, nullptr));
    ASSERT_TRUE(WaitFor(*pair.client, kIDRPC, &call));
    ASSERT_EQ(pair.client->HandleRPCPacket(call.data.data(), call.data.size(), call.sender), nullptr);
    EXPECT_EQ(gCall.calls, 2);

    const std::vector<std::uint8_t> wire = pair.clientSent->All();
    // Without this the checks below would pass on an empty capture. The capture holds just the
    // client's datagrams, so they speak for the client's call and its password.
    ASSERT_FALSE(wire.empty());
    EXPECT_FALSE(Contains(wire, "treasure")) << "the payload travelled in the clear";
    EXPECT_FALSE(Contains(wire, "__Secret")) << "the call's name travelled in the clear";
    EXPECT_FALSE(Contains(wire, "hidden door")) << "the password travelled in the clear";
    {
        std::lock_guard<std::mutex> lock(pair.clientSent->mutex);
        // The first byte is the kind of datagram. Once secured, the client must not send even one
        // of the plain connected kind. The lock is needed because the client is still running and
        // may be sending.
        for (const auto& datagram : pair.clientSent->datagrams)
            EXPECT_NE(datagram[0], Wire::kConnected) << "a connected datagram left unsealed";
    }
    const SecurityStatistics stats = pair.server->GetSecurityStatistics();
    EXPECT_GT(stats.opened, 0u);
    EXPECT_EQ(stats.tampered, 0u);
    EXPECT_EQ(stats.replayed, 0u);
}

TEST(PeerKitSecured, UnsecuredConnectionsKeepTheirPlainDatagrams)
{
    PeerPtr server = StartPeer();
    server->SetIncomingPassword("pw", 2);
    PeerPtr client = StartPeer();
    auto sent = std::make_shared<Capture>();
    CaptureOutgoing(*client, sent);
    ASSERT_TRUE(Connect(*client, *server, "pw"));
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted));
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection));
    EXPECT_FALSE(client->IsConnectionSecured(Local(PortOf(*server))));
    BitStream message;
    message.Write(std::uint8_t(160));
    message.Write("plain words", 11);
    ASSERT_TRUE(client->Send(message, kHighPriority, kReliableOrdered, 0, Local(PortOf(*server)), false));
    ASSERT_TRUE(WaitFor(*server, 160));
    const std::vector<std::uint8_t> wire = sent->All();
    // Also the counterpart to the sealed test: it proves that the capture and the search do find
    // text that travels openly.
    EXPECT_TRUE(Contains(wire, "plain words"));
    {
        std::lock_guard<std::mutex> lock(sent->mutex);
        ASSERT_FALSE(sent->datagrams.empty());
        // The first datagram is today's request: type, magic, GUID, secure 0, target, the password.
        const std::vector<std::uint8_t>& request = sent->datagrams.front();
        Wire::ConnectionRequest expected;
        expected.guid = client->GetMyGUID();
        expected.target = Local(PortOf(*server));
        expected.password = "pw";
        // Compares the whole datagram with one written from the expected fields, so a change in
        // the layout of unsecured requests shows up here.
        EXPECT_EQ(request, Wire::WriteConnectionRequest(expected));
        // 23 bytes in all: 5 for type and magic, 8 for the GUID, 1 for the secure flag, 6 for the
        // target address, 1 more, and 2 for the password. The sum pins the size even if the writer
        // used above changed along with the sender.
        EXPECT_EQ(request.size(), 5u + 8 + 1 + 6 + 1 + 2);
    }
}

TEST(PeerKitSecured, RefusalsOfASecuredServer)
{
    PeerPtr server = StartSecuredPeer();
    server->SetIncomingPassword("hidden door", 11);
    // One server takes all rows in turn. The client that is accepted comes last, so it also shows
    // that the three refusals before it left the server usable.
    struct Case
    {
        const char* name;
        bool secured;
        const char* password;
        std::uint8_t answer;
    };
    const Case cases[] = {
        {"an unsecured client", false, "hidden door", kIDRSAPublicKeyMismatch},
        {"a secured client with the wrong password", true, "hidden doo", kIDInvalidPassword},
        {"a secured client without a password", true, nullptr, kIDInvalidPassword},
        {"a secured client with the password", true, "hidden door", kIDConnectionRequestAccepted},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerPtr client = c.secured ? StartSecuredPeer() : StartPeer();
        ASSERT_TRUE(Connect(*client, *server, c.password));
        EXPECT_TRUE(WaitFor(*client, c.answer));
        // An answer alone is not enough: a refused client must not count as connected.
        EXPECT_EQ(client->IsConnected(Local(PortOf(*server))), c.answer == kIDConnectionRequestAccepted);
    }
}

TEST(PeerKitSecured, DamagedReplayedAndTruncatedDatagramsAreDropped)
{
    SecuredPair pair;
    ASSERT_TRUE(pair.Connect());
    // The sealed datagram that carries the next message is held back: the server never saw it.
    auto held = std::make_shared<std::vector<std::uint8_t>>();
    auto holding = std::make_shared<std::atomic<bool>>(true);
    pair.client->SetDatagramFilter(
        [held, holding](bool outgoing, const std::uint8_t* data, std::size_t length)
        {
            // The exchange comes last on purpose. Incoming, unsealed and short datagrams return
            // before it and leave the flag set, so the first suitable one takes it. Later ones
            // find it cleared and pass, so a single datagram is held back.
            if (!outgoing || data[0] != Wire::kSecured || length < 40 || !holding->exchange(false))
                return true;
            held->assign(data, data + length);
            return false;
        });
    ASSERT_TRUE(SendText(pair, "first message"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (holding->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // From here on the client's datagrams get through again, so the message can also reach the
    // server by being resent.
    pair.client->SetDatagramFilter(nullptr);
    const std::vector<std::uint8_t> sealed = *held;
    ASSERT_GT(sealed.size(), Secure::kSealOverhead);

    // Only these injections can be refused; the peers' own traffic goes on beside them.
    struct Case
    {
        // The change takes its datagram by value, so each row damages a fresh copy and `sealed`
        // stays intact for the checks after the loop.
        const char* name;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> change;
    };
    const Case cases[] = {
        {"a byte of the sealed part flipped",
         [](auto d)
         {
             d[d.size() / 2] ^= 0x20;
             return d;
         }},
        {"a byte of the tag flipped",
         [](auto d)
         {
             d.back() ^= 1;
             return d;
         }},
        {"the sequence number changed",
         [](auto d)
         {
             // Index 8 is the last byte of the sequence number, which follows the type byte. The
             // number is sent readable, but changing it must make the datagram fail to open.
             d[8] ^= 0x40;
             return d;
         }},
        {"cut before its tag",
         [](auto d)
         {
             d.resize(d.size() - 5);
             return d;
         }},
        {"only the head",
         [](auto d)
         {
             // Nine bytes are the type and the 8-byte sequence number, with nothing sealed behind
             // them. A reader that took the length for granted would run past the end.
             d.resize(9);
             return d;
         }},
        {"a plain connected datagram",
         [](auto) {
             // On a secured connection a plain datagram counts as tampered as well; otherwise
             // anyone could avoid the sealing by leaving it out.
             return std::vector<std::uint8_t>{Wire::kConnected, 0, 0};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, so the difference belongs to this one injection. `opened` is
        // not compared here because the peers' own traffic moves it at any time.
        const SecurityStatistics before = pair.server->GetSecurityStatistics();
        const std::vector<std::uint8_t> bad = c.change(sealed);
        pair.server->InjectDatagram(pair.ClientAddress(), bad.data(), bad.size());
        const SecurityStatistics after = pair.server->GetSecurityStatistics();
        EXPECT_EQ(after.tampered, before.tampered + 1);
        EXPECT_EQ(after.replayed, before.replayed);
    }
    // None of them moved the window: the genuine datagram opens once, then counts as replayed.
    SecurityStatistics before = pair.server->GetSecurityStatistics();
    // A damaged copy with a changed sequence number must not have marked any number as seen. If it
    // had, this first real delivery could be taken for a replay.
    pair.server->InjectDatagram(pair.ClientAddress(), sealed.data(), sealed.size());
    SecurityStatistics after = pair.server->GetSecurityStatistics();
    EXPECT_EQ(after.tampered, before.tampered);
    EXPECT_EQ(after.replayed, before.replayed);
    // Greater and not exactly one more, since other sealed datagrams from the client may have been
    // opened in between.
    EXPECT_GT(after.opened, before.opened);
    pair.server->InjectDatagram(pair.ClientAddress(), sealed.data(), sealed.size());
    EXPECT_EQ(pair.server->GetSecurityStatistics().replayed, after.replayed + 1);
    // The message arrived once, the caller heard of the refusals, and the connection works on.
    Received got;
    std::vector<Received> before160;
    // Packets on the way to the message are kept, because the reports of the refused datagrams are
    // among them.
    ASSERT_TRUE(WaitFor(*pair.server, 160, &got, 3000, &before160));
    EXPECT_EQ(std::string(got.data.begin() + 1, got.data.end()), "first message");
    std::vector<Received> after160;
    ASSERT_TRUE(SendText(pair, "second"));
    ASSERT_TRUE(WaitFor(*pair.server, 160, &got, 3000, &after160));
    // WaitFor returns the next message 160. Had the first been delivered again, by the injection
    // or by a resend, it would come up here in place of the second.
    EXPECT_EQ(std::string(got.data.begin() + 1, got.data.end()), "second") << "the first came twice";
    before160.insert(before160.end(), after160.begin(), after160.end());
    // The reports can be read in either of the two waits, so both lists are searched together.
    EXPECT_TRUE(std::any_of(before160.begin(), before160.end(),
                            [](const Received& r) { return r.data[0] == kIDModifiedPacket; }));
    EXPECT_TRUE(pair.server->IsConnected(pair.ClientAddress()));
}

TEST(PeerKitSecured, AFlippedByteOnTheWayIsDroppedAndTheMessageResent)
{
    SecuredPair pair;
    ASSERT_TRUE(pair.Connect());
    // From now on the first sealed datagram that carries the message reaches the server with one
    // bit flipped.
    auto flipped = std::make_shared<std::atomic<bool>>(false);
    // A plain pointer is enough: the pair destroys the client before the server, so the client's
    // filter cannot outlive what it points at. The address is worked out beforehand so that the
    // filter does not call back into the client.
    Peer* server = pair.server.get();
    const SystemAddress from = pair.ClientAddress();
    pair.client->SetDatagramFilter(
        [flipped, server, from](bool outgoing, const std::uint8_t* data, std::size_t length)
        {
            // The exchange returns false the first time, so one datagram is damaged and all later
            // ones pass. Short datagrams, up to 60 bytes, pass without using up that one chance.
            if (!outgoing || data[0] != Wire::kSecured || length <= 60 || flipped->exchange(true))
                return true;
            std::vector<std::uint8_t> damaged(data, data + length);
            // Flips one bit in the middle and delivers the copy in place of the real datagram,
            // which is then dropped. To the server it looks like damage on the way.
            damaged[length / 2] ^= 0x01;
            server->InjectDatagram(from, damaged.data(), damaged.size());
            return false;
        });
    // 80 characters and the identifier make 81 bytes, so the datagram that carries them is sure to
    // be longer than the 60 the filter lets pass.
    ASSERT_TRUE(SendText(pair, std::string(80, 'x')));
    Received got;
    ASSERT_TRUE(WaitFor(*pair.server, 160, &got, 5000));
    EXPECT_TRUE(flipped->load());
    EXPECT_EQ(got.data.size(), 81u);
    EXPECT_GE(pair.server->GetSecurityStatistics().tampered, 1u);
    // Keeps reading for 200 ms after the message has arrived; a second copy from another resend
    // would be listed here.
    const std::vector<std::uint8_t> later = Drain(*pair.server, 200);
    EXPECT_EQ(std::count(later.begin(), later.end(), std::uint8_t(160)), 0) << "delivered twice";
}

// The secure hello is answered only when padded to its answer's size: a claimed source gets no
// more bytes back than it sent.
TEST(PeerKitSecured, OnlyAPaddedHelloIsAnsweredAndNoLargerThanItIs)
{
    PeerPtr server = StartSecuredPeer();
    auto sent = std::make_shared<Capture>();
    CaptureOutgoing(*server, sent);
    const std::vector<std::uint8_t> padded = Wire::WriteSecureHello();
    // The two sides of the rule: the first 5 bytes alone, and a hello that lacks a single byte of
    // its padding, which tells an exact size check from a rough one.
    std::vector<std::uint8_t> bare(padded.begin(), padded.begin() + 5);
    std::vector<std::uint8_t> short1(padded.begin(), padded.end() - 1);
    for (const auto* hello : {&bare, &short1})
        server->InjectDatagram(Local(9), hello->data(), hello->size());
    {
        // The lock sits in its own block and is released before the next injection. The answer
        // passes through the capturing filter, which takes the same mutex and would otherwise wait
        // for this thread.
        std::lock_guard<std::mutex> lock(sent->mutex);
        EXPECT_TRUE(sent->datagrams.empty()) << "an unpadded hello was answered";
    }
    server->InjectDatagram(Local(9), padded.data(), padded.size());
    std::lock_guard<std::mutex> lock(sent->mutex);
    ASSERT_EQ(sent->datagrams.size(), 1u);
    EXPECT_EQ(sent->datagrams[0][0], Wire::kSecureHelloReply);
    EXPECT_LE(sent->datagrams[0].size(), padded.size());
}

namespace
{
// A hello reply as an impostor sends it: its own key and a made-up cookie.
std::vector<std::uint8_t> ForgedHelloReply(std::uint8_t tag)
{
    std::uint8_t seed[32] = {};
    // The tag makes the seeds differ, so each tag gives its own key pair, and the same tag gives
    // the same one on each run.
    seed[0] = tag;
    const Secure::KeyPair impostor = Secure::KeyPairFromSeed(seed);
    const std::uint8_t cookie[Wire::kCookieBytes] = {};
    return Wire::WriteSecureHelloReply(impostor.publicKey.data(), cookie);
}

std::vector<std::uint8_t> ForgedReply(std::uint8_t result, std::size_t proofBytes)
{
    Wire::ConnectionReply reply;
    reply.guid = PeerGUID{5};
    reply.result = result;
    reply.yourAddress = Local(1);
    // Filler of the requested length, so a reply can pass a check of its size and fail just on its
    // content. The vector must live until the reply is written, as the reply holds a pointer into
    // it; with 0 bytes the pointer is null.
    std::vector<std::uint8_t> proof(proofBytes, 0x5A);
    reply.proof = proofBytes > 0 ? proof.data() : nullptr;
    reply.proofLength = proofBytes;
    return Wire::WriteConnectionReply(reply);
}
} // namespace

// One spoofed answer from the server's address does not end a secured attempt: the client keeps
// every key offered until one opens the server's sealed answer.
TEST(PeerKitSecured, ForgedHelloRepliesAndAnswersDoNotEndTheAttempt)
{
    PeerPtr server = StartSecuredPeer();
    server->SetIncomingPassword("hidden door", 11);
    PeerPtr client = StartSecuredPeer();
    // The server's first hello reply is lost: the impostor's comes first.
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    // Lets everything out and drops the first hello reply that comes in: the exchange returns
    // false once and true from then on, so the repeated reply gets through.
    client->SetDatagramFilter(
        [dropped](bool outgoing, const std::uint8_t* data, std::size_t)
        { return outgoing || data[0] != Wire::kSecureHelloReply || dropped->exchange(true); });
    ASSERT_TRUE(Connect(*client, *server, "hidden door"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!dropped->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The forged datagrams must arrive before the client knows the server's real key. Going on
    // without the drop would test an easier case.
    ASSERT_TRUE(dropped->load());
    const SystemAddress serverAddress = Local(PortOf(*server));
    // Six in a row: a wrong key, two refusals without proof, a refusal and an acceptance with
    // proof of the right length but wrong content, and a second wrong key. The client has to hold
    // on to its attempt through all of them, with more than one false key on offer.
    for (const std::vector<std::uint8_t>& forged :
         {ForgedHelloReply(1), ForgedReply(Wire::kReplyInvalidPassword, 0),
          ForgedReply(Wire::kReplyNoFreeIncoming, 0),
          ForgedReply(Wire::kReplyInvalidPassword, Wire::kRefusalProofBytes),
          ForgedReply(Wire::kReplyAccepted, Wire::kAcceptedProofBytes), ForgedHelloReply(2)})
        client->InjectDatagram(serverAddress, forged.data(), forged.size());
    std::vector<Received> others;
    ASSERT_TRUE(WaitFor(*client, kIDConnectionRequestAccepted, nullptr, 3000, &others));
    // Any other packet before the acceptance fails the test, since a forged refusal must not even
    // be reported to the game.
    for (const Received& r : others)
        ADD_FAILURE() << "the client heard " << int(r.data[0]);
    EXPECT_TRUE(client->IsConnectionSecured(serverAddress));
    ASSERT_TRUE(WaitFor(*server, kIDNewIncomingConnection));
    BitStream message;
    message.Write(std::uint8_t(160));
    // Sends a message through the finished connection, which shows that both sides ended up with
    // the same keys and not merely that an acceptance was reported.
    ASSERT_TRUE(client->Send(message, kHighPriority, kReliableOrdered, 0, serverAddress, false));
    EXPECT_TRUE(WaitFor(*server, 160));
}

// A captured secured request carries the cookie of its sender's address: replayed from another
// address it takes no slot and draws no answer.
TEST(PeerKitSecured, ACapturedRequestReplayedFromElsewhereIsRefused)
{
    SecuredPair pair;
    ASSERT_TRUE(pair.Connect());
    std::vector<std::uint8_t> request;
    {
        std::lock_guard<std::mutex> lock(pair.clientSent->mutex);
        for (const auto& datagram : pair.clientSent->datagrams)
            if (datagram[0] == Wire::kConnectionRequest)
                request = datagram;
    }
    ASSERT_FALSE(request.empty());
    auto answered = std::make_shared<Capture>();
    // The capture starts now, after the real client has had its reply, so a connection reply found
    // later can only belong to a replay.
    CaptureOutgoing(*pair.server, answered);
    const SecurityStatistics before = pair.server->GetSecurityStatistics();
    for (std::uint16_t port : {9, 10, 11})
        pair.server->InjectDatagram(Local(port), request.data(), request.size());
    // One refusal for each of the three ports. The count of connections stays at 1, which is the
    // real client.
    EXPECT_EQ(pair.server->GetSecurityStatistics().tampered, before.tampered + 3);
    EXPECT_FALSE(pair.server->IsConnected(Local(9), true, true));
    EXPECT_EQ(pair.server->NumberOfConnections(), 1u);
    std::lock_guard<std::mutex> lock(answered->mutex);
    // Other datagrams may be here, since the server goes on talking to its real client. Only a
    // connection reply would mean that a replay was answered.
    for (const auto& datagram : answered->datagrams)
        EXPECT_NE(datagram[0], Wire::kConnectionReply) << "a replay was answered";
}

// With the server's key given beforehand the client seals its password for no other: an
// impostor that answers with its own key is refused with kIDRSAPublicKeyMismatch.
TEST(PeerKitSecured, AnExpectedServerKeyRefusesAnImpostor)
{
    PeerPtr server = StartSecuredPeer();
    server->SetIncomingPassword("hidden door", 11);
    std::uint8_t serverKey[kSecurityKeyBytes];
    ASSERT_TRUE(server->GetPublicKey(serverKey));
    std::uint8_t otherKey[kSecurityKeyBytes];
    std::memcpy(otherKey, serverKey, sizeof otherKey);
    // One bit is enough for a different key. The server stays the same in both rows, and the
    // client's expectation decides whether it looks genuine.
    otherKey[0] ^= 1;
    struct Case
    {
        const char* name;
        const std::uint8_t* expected;
        std::uint8_t answer;
    };
    const Case cases[] = {
        {"the server's key", serverKey, kIDConnectionRequestAccepted},
        {"another key: the server looks like an impostor", otherKey, kIDRSAPublicKeyMismatch},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerPtr client = StartSecuredPeer();
        // Given before Connect, because it is judged when the server's hello reply brings its key.
        client->SetExpectedServerKey(c.expected);
        std::uint8_t kept[kSecurityKeyBytes];
        ASSERT_TRUE(client->GetExpectedServerKey(kept));
        EXPECT_EQ(std::memcmp(kept, c.expected, sizeof kept), 0);
        auto sent = std::make_shared<Capture>();
        CaptureOutgoing(*client, sent);
        ASSERT_TRUE(client->Connect("127.0.0.1", PortOf(*server), "hidden door", 11, 0, 4, 50));
        EXPECT_TRUE(WaitFor(*client, c.answer));
        std::lock_guard<std::mutex> lock(sent->mutex);
        // The request is what carries the sealed password, so with the wrong key not one may
        // leave. An error reported after sending it would come too late.
        const bool requested =
            std::any_of(sent->datagrams.begin(), sent->datagrams.end(),
                        [](const std::vector<std::uint8_t>& d) { return d[0] == Wire::kConnectionRequest; });
        EXPECT_EQ(requested, c.answer == kIDConnectionRequestAccepted)
            << "the password was sealed for another key";
    }
    PeerPtr client = StartSecuredPeer();
    // Null takes the expectation back, after which the getter returns false. `serverKey` serves
    // here just as a buffer to write to.
    client->SetExpectedServerKey(nullptr);
    EXPECT_FALSE(client->GetExpectedServerKey(serverKey));
}

// A secured request that carries a password but knows no server key cannot tell an impostor from
// the server: the connect call warns once, and only then.
TEST(PeerKitSecured, APasswordWithoutAnExpectedServerKeyWarnsOnce)
{
    // The rows switch off one condition at a time: with a key known, without a password, or
    // without security there is nothing to warn about.
    struct Case
    {
        const char* name;
        bool secured;
        const char* password;
        bool expectKey;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"secured, a password, no key", true, "secret", false, 1},
        {"secured, a password, the server's key", true, "secret", true, 0},
        {"secured, no password", true, nullptr, false, 0},
        {"not secured", false, "secret", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerPtr client = c.secured ? StartSecuredPeer() : StartPeer();
        std::vector<std::string> warnings;
        client->SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
        if (c.expectKey)
        {
            // Any key will do: nobody answers, so it is never compared, and having one is what
            // keeps the warning away.
            const std::uint8_t key[kSecurityKeyBytes] = {1, 2, 3};
            client->SetExpectedServerKey(key);
        }
        // Nobody answers there: the attempts go on, and their retries warn no more.
        ASSERT_TRUE(client->Connect("127.0.0.1", 9, c.password, c.password ? int(std::strlen(c.password)) : 0,
                                    0, 3, 20));
        // Long enough for retries to happen. A warning tied to each request instead of the connect
        // call would raise the count above 1.
        Drain(*client, 150);
        ASSERT_EQ(warnings.size(), c.warnings);
        if (c.warnings > 0)
            EXPECT_NE(warnings[0].find("can learn the password"), std::string::npos) << warnings[0];
    }
}
