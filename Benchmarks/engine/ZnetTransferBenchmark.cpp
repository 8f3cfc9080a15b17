// 100,000 messages of 64 bytes from one transport host to another in the same process, over
// loopback and the worker thread: a reliable channel against an unreliable one, same run. The
// sender queues until its connection's queue is full, the receiver reads everything waiting,
// until all messages have arrived (reliable) or nothing more comes for 200 ms (unreliable,
// whose losses are counted). Prints the time ratio and the unreliable channel's delivery.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Network/ZnetManager.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
const int kMessages = 100000;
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
int Transfer(ZnetManager& manager, int32_t server, int32_t client, int32_t connection, int channel)
{
    std::vector<uint8_t> message(kSize, 7);
    std::vector<uint8_t> buffer(2048);
    int sent = 0;
    int received = 0;
    auto lastArrival = std::chrono::steady_clock::now();
    // The queue is filled up to its limit and no further, so no refusal is logged.
    const ZnetConnectionSlot& slot = manager.GetHost(client)->GetSlot(uint16_t(connection));
    while (received < kMessages)
    {
        uint8_t error = 0;
        while (sent < kMessages && slot.m_OutgoingCount.load() < 4000 &&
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
        else if (sent == kMessages && now - lastArrival > std::chrono::milliseconds(200))
            break; // unreliable: the rest was lost
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return received;
}

void RunTransfer(benchmark::State& state, int channel)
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
        g_LastDelivered = Transfer(manager, server, client, connection, channel);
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
BENCHMARK(BM_ZnetReliable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZnetUnreliable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ZnetReliable", "BM_ZnetUnreliable");
    benchmark::Shutdown();
    return 0;
}
