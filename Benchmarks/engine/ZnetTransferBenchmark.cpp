// 100,000 messages of 64 bytes from one transport host to another in the same process, over
// loopback and the worker thread: a reliable channel against an unreliable one, same run. The
// sender queues until its connection's queue is full, the receiver reads everything waiting,
// until all messages have arrived (reliable) or nothing more comes for 200 ms (unreliable,
// whose losses are counted). Prints the time ratio and the unreliable channel's delivery.
// Second pair: 10,000 messages of 64 bytes from one WebSocket client (a thread of its own)
// through the WebSocket host to the script, against the same count over the reliable UDP
// channel; prints that ratio too.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Network/Tests/ZnetWebSocketTestClient.h"
#include "Runtime/Network/ZnetManager.h"
#include "Runtime/Network/ZnetWebSocketHost.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
const int kMessages = 100000;
const int kWebSocketMessages = 10000;
const int kSize = 64;
int g_LastDelivered = 0;

// Connects a client host to a server host of the transport; false after 2 s without success.
bool ConnectHosts(ZnetManager& manager, int32_t& server, int32_t& client, int32_t& connection)
{
    ConnectionConfig config;
    config.AddChannel(3);
    config.AddChannel(0);
    config.SetMinUpdateTimeout(1);
    config.SetAckDelay(1);
    config.SetMaxSentMessageQueueSize(4096);
    HostTopology topology(config, 1);
    topology.m_ReceivedPoolSize = 8192;
    server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    client = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    uint8_t error = 0;
    const uint16_t port = GetLocalPort(manager.GetHost(server)->GetReactor().GetSocket().GetHandle());
    connection = manager.Connect(client, "127.0.0.1", port, 0, error);
    int connects = 0;
    for (int i = 0; i < 2000 && connects < 2; ++i)
    {
        int32_t host, conn, channel, size;
        if (manager.Receive(host, conn, channel, nullptr, 0, size, error) == kZnetReceiveConnect)
            ++connects;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return connects == 2;
}

// Sends the messages on the channel; answers how many arrived.
int Transfer(ZnetManager& manager, int32_t server, int32_t client, int32_t connection, int channel,
             int messages = kMessages)
{
    std::vector<uint8_t> message(kSize, 7);
    std::vector<uint8_t> buffer(2048);
    int sent = 0;
    int received = 0;
    auto lastArrival = std::chrono::steady_clock::now();
    // The queue is filled up to its limit and no further, so no refusal is logged.
    const ZnetConnectionSlot& slot = manager.GetHost(client)->GetSlot(uint16_t(connection));
    while (received < messages)
    {
        uint8_t error = 0;
        while (sent < messages && slot.m_OutgoingCount.load() < 4000 &&
               manager.Send(client, connection, channel, message.data(), kSize, error))
            ++sent;
        bool any = false;
        for (;;)
        {
            int32_t conn, ch, size;
            const int32_t result =
                manager.ReceiveFromHost(server, conn, ch, buffer.data(), int32_t(buffer.size()), size, error);
            if (result == kZnetReceiveNothing)
                break;
            if (result == kZnetReceiveData)
            {
                ++received;
                any = true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (any)
            lastArrival = now;
        else if (sent == messages && now - lastArrival > std::chrono::milliseconds(200))
            break; // unreliable: the rest was lost
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return received;
}

void RunTransfer(benchmark::State& state, int channel, int messages = kMessages)
{
    GlobalConfig global;
    global.InitThreadAwakeTimeout(1);
    for (auto _ : state)
    {
        ZnetManager::Init(&global);
        ZnetManager& manager = *ZnetManager::Get();
        int32_t server, client, connection;
        if (!ConnectHosts(manager, server, client, connection))
        {
            state.SkipWithError("the hosts did not connect");
            ZnetManager::Shutdown();
            return;
        }
        g_LastDelivered = Transfer(manager, server, client, connection, channel, messages);
        ZnetManager::Shutdown();
    }
    state.counters["delivered"] = g_LastDelivered;
}

void BM_ZnetReliable(benchmark::State& state)
{
    RunTransfer(state, 0);
}
void BM_ZnetUnreliable(benchmark::State& state)
{
    RunTransfer(state, 1);
}
void BM_ZnetUdpReliable10k(benchmark::State& state)
{
    RunTransfer(state, 0, kWebSocketMessages);
}

// The client connects, waits for the upgrade and sends every frame (the channel byte, then
// the payload); the script reads until all have arrived.
void BM_ZnetWebSocket10k(benchmark::State& state)
{
    GlobalConfig global;
    global.InitThreadAwakeTimeout(1);
    for (auto _ : state)
    {
        ZnetManager::Init(&global);
        ZnetManager& manager = *ZnetManager::Get();
        ConnectionConfig config;
        config.AddChannel(3);
        HostTopology topology(config, 4);
        topology.m_ReceivedPoolSize = 16384; // the whole burst can wait for the script
        if (manager.AddWebsocketHost(topology, "127.0.0.1", 0) != kZnetWebSocketHostId)
        {
            state.SkipWithError("no WebSocket host");
            ZnetManager::Shutdown();
            return;
        }
        const uint16_t port = manager.GetWebSocketHost()->GetPort();
        std::atomic<bool> done{false};
        std::thread sender(
            [port, &done]
            {
                znettest::WsTestClient client(port);
                for (int i = 0; i < 5000 && !client.Upgraded(); ++i)
                {
                    client.Poll();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::vector<uint8_t> frame(kSize + 1, 7);
                frame[0] = 0;
                for (int i = 0; i < kWebSocketMessages; ++i)
                    client.SendFrame(znettest::WsTestClient::kBinary, frame);
                // Kept open until the script has read everything: closing would end the session.
                while (!done.load())
                {
                    client.Poll();
                    if (client.PeerClosed())
                        break;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
        std::vector<uint8_t> buffer(2048);
        int received = 0;
        auto last = std::chrono::steady_clock::now();
        while (received < kWebSocketMessages &&
               std::chrono::steady_clock::now() - last < std::chrono::seconds(5))
        {
            int32_t host, conn, channel, size;
            uint8_t error = 0;
            const int32_t result =
                manager.Receive(host, conn, channel, buffer.data(), int32_t(buffer.size()), size, error);
            if (result == kZnetReceiveData)
            {
                ++received;
                last = std::chrono::steady_clock::now();
            }
            else if (result == kZnetReceiveNothing)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        g_LastDelivered = received;
        done.store(true);
        sender.join();
        ZnetManager::Shutdown();
    }
    state.counters["delivered"] = g_LastDelivered;
}

BENCHMARK(BM_ZnetReliable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZnetUnreliable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZnetWebSocket10k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZnetUdpReliable10k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ZnetReliable", "BM_ZnetUnreliable");
    reporter.PrintRatio("BM_ZnetWebSocket10k", "BM_ZnetUdpReliable10k");
    benchmark::Shutdown();
    return 0;
}
