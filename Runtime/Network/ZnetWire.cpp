#include "Runtime/Network/ZnetWire.h"

void ZnetWriteSystemHeader(uint8_t* p, const ZnetSystemHeader& header)
{
    ZnetPut16(p, 0);
    p[2] = header.type;
    ZnetPut16(p + 3, header.packetId);
    ZnetPut16(p + 5, header.session);
    ZnetPut16(p + 7, header.senderId);
    ZnetPut16(p + 9, header.receiverId);
}

ZnetSystemHeader ZnetReadSystemHeader(const uint8_t* p)
{
    return ZnetSystemHeader{p[2], ZnetGet16(p + 3), ZnetGet16(p + 5), ZnetGet16(p + 7), ZnetGet16(p + 9)};
}

void ZnetWriteConnectionRequest(uint8_t* p, const ZnetSystemHeader& header, uint32_t checksum)
{
    ZnetWriteSystemHeader(p, header);
    ZnetPut32(p + 11, kZnetLibraryVersion);
    ZnetPut32LE(p + 15, checksum);
}

void ZnetWriteDisconnect(uint8_t* p, const ZnetSystemHeader& header, uint8_t reason)
{
    ZnetWriteSystemHeader(p, header);
    ZnetPut32LE(p + 11, kZnetLibraryVersion);
    p[15] = reason;
}

void ZnetWritePing(uint8_t* p, const ZnetSystemHeader& header, const ZnetPingFields& ping)
{
    ZnetWriteSystemHeader(p, header);
    ZnetPut32(p + 11, ping.sendTime);
    ZnetPut32(p + 15, ping.echoTime);
    ZnetPut32(p + 19, ping.holdTime);
    p[23] = ping.overflowPercent;
    p[24] = ping.networkPercent;
    ZnetPut16LE(p + 25, ping.receiverSession);
}

ZnetPingFields ZnetReadPing(const uint8_t* p)
{
    return ZnetPingFields{ZnetGet32(p + 11),  ZnetGet32(p + 15), ZnetGet32(p + 19), p[23], p[24],
                          ZnetGet16LE(p + 25)};
}
