#pragma once
// The transport's byte layout: every datagram holds one packet. Multi-byte fields are most
// significant byte first except where a peer expects otherwise (the checksum of a request,
// the version of a disconnect, the session echo of a ping and long acknowledgement masks are
// least significant byte first); those exceptions are part of the format and stay as they are.
// The readers go through a ByteCursor over the datagram's own length: a field beyond the end
// fails the read, and the caller refuses the datagram as it refuses any malformed one.

#include "Runtime/FoundationHash/ByteCursor.h"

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
    // The host's answer to a request without a good cookie: the cookie the request must carry.
    kZnetConnectionCookie = 8,
    kZnetBroadcast = 9
};

enum
{
    kZnetSystemHeaderSize = 11,
    kZnetMinUserPacketSize = 6,
    kZnetConnectionRequestSize = 19,
    kZnetRelayConnectionRequestSize = 31,
    // A request that carries a cookie has it after its own fields.
    kZnetRequestCookieSize = 8,
    kZnetConnectionCookieSize = 19,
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
// A cursor over a datagram of `length` bytes standing at `offset`: every field is read through
// it, so a datagram too short for a field fails the cursor instead of being read past its end,
// and the caller refuses it as malformed.
inline ByteCursor ZnetFieldsAt(const uint8_t* p, size_t length, size_t offset)
{
    ByteCursor fields(p, length);
    fields.Seek(offset);
    return fields;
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
// False when the `length` bytes at p are shorter than the header.
bool ZnetReadSystemHeader(const uint8_t* p, size_t length, ZnetSystemHeader& header);

// A type 1 request (19 bytes).
void ZnetWriteConnectionRequest(uint8_t* p, const ZnetSystemHeader& header, uint32_t checksum);
// A type 8 packet (19 bytes): the header names the requester's connection and echoes its
// session, the cookie follows.
void ZnetWriteConnectionCookie(uint8_t* p, uint16_t session, uint16_t receiverId, const uint8_t* cookie);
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
// False when the `length` bytes at p are shorter than a ping.
bool ZnetReadPing(const uint8_t* p, size_t length, ZnetPingFields& ping);
