#pragma once
// The transport's byte layout: every datagram holds one packet. Multi-byte fields are most
// significant byte first except where a peer expects otherwise (the checksum of a request,
// the version of a disconnect, the session echo of a ping and long acknowledgement masks are
// least significant byte first); those exceptions are part of the format and stay as they are.
// The readers take a pointer and an offset the caller has checked against the length.

#include <cstddef>
#include <cstdint>

enum : uint32_t
{
    kZnetLibraryVersion = 0x00010001
};

enum ZnetSystemPacketType : uint8_t
{
    kZnetConnectionRequest = 1,
    kZnetRelayConnectionRequest = 2,
    kZnetDisconnect = 3,
    kZnetPing = 4,
    kZnetRelayRequest = 5,
    kZnetRelayDisconnect = 6,
    kZnetRelayKeepAlive = 7,
    kZnetBroadcast = 9
};

enum
{
    kZnetSystemHeaderSize = 11,
    kZnetMinUserPacketSize = 6,
    kZnetConnectionRequestSize = 19,
    kZnetRelayConnectionRequestSize = 31,
    kZnetDisconnectSize = 16,
    kZnetPingSize = 27,
    kZnetReceivedPingSize = 31, // the local arrival time appended
    kZnetRelayRequestSize = 27,
    kZnetRelayShortSize = 5, // a relay disconnect sent and a keep-alive
    kZnetRelayAnswerSize = 10,
    kZnetRelayDisconnectReceivedSize = 11,
    kZnetMessageHeaderSize = 3,
    kZnetRelayPrefixSize = 4,
    kZnetBroadcastHeaderSize = 49 // type 9: the port, the key block, version and subversion
};

// Reasons of a disconnect packet.
enum ZnetDisconnectReason : uint8_t
{
    kZnetReasonRequested = 0,
    kZnetReasonNoResources = 4,
    kZnetReasonVersion = 9,
    kZnetReasonChannelConfig = 10
};

inline void ZnetPut16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void ZnetPut32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void ZnetPut16LE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ZnetPut32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void ZnetPut64LE(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t ZnetGet16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t ZnetGet32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t ZnetGet16LE(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ZnetGet32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ZnetGet64LE(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// 32-bit clock and sequence comparisons that survive the counters' wrap-around.
inline bool ZnetTimeAfter(uint32_t a, uint32_t b)
{
    return int32_t(a - b) > 0;
}
inline bool ZnetSequenceNewer8(uint8_t a, uint8_t b)
{
    return int8_t(uint8_t(a - b)) > 0;
}

// The fields of a system packet header (types 1 to 4).
struct ZnetSystemHeader
{
    uint8_t type;
    uint16_t packetId;
    uint16_t session;
    uint16_t senderId;
    uint16_t receiverId;
};
void ZnetWriteSystemHeader(uint8_t* p, const ZnetSystemHeader& header);
ZnetSystemHeader ZnetReadSystemHeader(const uint8_t* p);

// A type 1 request (19 bytes).
void ZnetWriteConnectionRequest(uint8_t* p, const ZnetSystemHeader& header, uint32_t checksum);
// A type 3 packet (16 bytes).
void ZnetWriteDisconnect(uint8_t* p, const ZnetSystemHeader& header, uint8_t reason);

struct ZnetPingFields
{
    uint32_t sendTime;
    uint32_t echoTime;
    uint32_t holdTime;
    uint8_t overflowPercent;
    uint8_t networkPercent;
    uint16_t receiverSession;
};
// A type 4 packet (27 bytes).
void ZnetWritePing(uint8_t* p, const ZnetSystemHeader& header, const ZnetPingFields& ping);
ZnetPingFields ZnetReadPing(const uint8_t* p);
