#pragma once
// Broadcast discovery's sender: one per transport, made by the first start and kept until the
// transport goes. The script thread fills it while its flag is 0 and then sets the flag to 1
// (running); a stop sets 2, which the worker's next pass turns back to 0. The worker sends the
// packet to every broadcast address each interval while the flag is 1. The flag is the only
// field both threads write.

#include "Runtime/Network/ZnetSocket.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum ZnetBroadcastFlag : int32_t
{
    kZnetBroadcastStopped = 0,
    kZnetBroadcastRunning = 1,
    kZnetBroadcastStopRequested = 2
};

class ZnetBroadcaster
{
public:
    // The address list (network byte order) is copied; it never changes afterwards.
    ZnetBroadcaster(const uint32_t* addresses, int32_t count);
    ZnetBroadcaster(const ZnetBroadcaster&) = delete;
    ZnetBroadcaster& operator=(const ZnetBroadcaster&) = delete;

    // The socket with broadcasting enabled; false when either step failed (logged by the caller).
    bool IsSocketValid() const { return m_Socket.IsValid(); }
    bool EnableBroadcast() { return m_Socket.EnableBroadcast(); }
    int32_t GetFlag() const { return m_Flag.load(); }

    // Script thread, flag 0 only: the packet for the sending host's port, the credentials and
    // the payload (null: empty); then the flag becomes 1.
    void Start(uint16_t destinationPort, uint16_t hostPort, uint32_t key, uint32_t version,
               uint32_t subversion, const uint8_t* payload, uint16_t length, uint32_t interval, uint32_t now);
    // Script thread: a running broadcaster is asked to stop.
    void RequestStop();
    // Worker: a stop request ends here; a running broadcaster sends when its interval passed.
    void Pass(uint32_t now);

    int32_t GetAddressCount() const { return m_AddressCount; }

private:
    uint32_t m_LastSend = 0;
    uint32_t m_Interval = 0;
    uint16_t m_Port = 0;
    uint16_t m_PacketLength = 0;
    ZnetSocket m_Socket;
    std::atomic<int32_t> m_Flag{kZnetBroadcastStopped};
    std::vector<uint8_t> m_Packet;
    uint32_t m_Addresses[16] = {};
    int32_t m_AddressCount = 0;
};
