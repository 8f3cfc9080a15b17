/*
 * Packs and unpacks the fixed-layout system packets field by field, so struct padding and the
 * machine's byte order never reach the datagram. Each packet writer lays down the shared 11-byte
 * header first and then puts its own fields from offset 11 on. The writers take no length, so the
 * caller's buffer must hold the whole packet; the readers check the length through a ByteCursor.
 */
#include "Runtime/Network/ZnetWire.h"

#include <cstring>

void ZnetWriteSystemHeader(uint8_t* p, const ZnetSystemHeader& header)
{
    // Bytes 0 and 1 are zero in every system packet; ZnetReadSystemHeader starts at offset 2 and
    // does not check them.
    ZnetPut16(p, 0);
    p[2] = header.type;
    ZnetPut16(p + 3, header.packetId);
    ZnetPut16(p + 5, header.session);
    ZnetPut16(p + 7, header.senderId);
    ZnetPut16(p + 9, header.receiverId);
}

bool ZnetReadSystemHeader(const uint8_t* p, size_t length, ZnetSystemHeader& header)
{
    ByteCursor fields = ZnetFieldsAt(p, length, 2);
    header.type = fields.U8();
    header.packetId = fields.U16BE();
    header.session = fields.U16BE();
    header.senderId = fields.U16BE();
    header.receiverId = fields.U16BE();
    // All the fields are assigned even when this is false, so test the result before using any.
    return fields.Ok();
}

void ZnetWriteConnectionRequest(uint8_t* p, const ZnetSystemHeader& header, uint32_t checksum)
{
    ZnetWriteSystemHeader(p, header);
    ZnetPut32(p + 11, kZnetLibraryVersion);
    ZnetPut32LE(p + 15, checksum);
}

void ZnetWriteConnectionCookie(uint8_t* p, uint16_t session, uint16_t receiverId, const uint8_t* cookie)
{
    ZnetWriteSystemHeader(p, ZnetSystemHeader{kZnetConnectionCookie, 0, session, 0, receiverId});
    memcpy(p + kZnetSystemHeaderSize, cookie, kZnetRequestCookieSize);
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

bool ZnetReadPing(const uint8_t* p, size_t length, ZnetPingFields& ping)
{
    ByteCursor fields = ZnetFieldsAt(p, length, kZnetSystemHeaderSize);
    ping.sendTime = fields.U32BE();
    ping.echoTime = fields.U32BE();
    ping.holdTime = fields.U32BE();
    ping.overflowPercent = fields.U8();
    ping.networkPercent = fields.U8();
    ping.receiverSession = fields.U16LE();
    return fields.Ok();
}
