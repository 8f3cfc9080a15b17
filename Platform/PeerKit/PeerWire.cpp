// Writing and parsing the kit's datagrams. Every parser checks each length against the bytes
// that remain.
#include "Platform/PeerKit/PeerWire.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <algorithm>
#include <cstring>

namespace PeerKit::Wire
{
namespace
{
// The checked cursor with the bool-returning reads the parsers chain: each read fails when its
// bytes do not all remain, and once one has failed the rest fail too.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t length) : m_Cursor(data, length) {}

    // The cursor read runs while Take's arguments are evaluated, so Ok() inside Take already
    // reflects this read as well as any earlier failure.
    bool U8(std::uint8_t& value) { return Take(value, m_Cursor.U8()); }
    bool U16(std::uint16_t& value) { return Take(value, m_Cursor.U16BE()); }
    bool U32(std::uint32_t& value) { return Take(value, m_Cursor.U32BE()); }
    bool U64(std::uint64_t& value) { return Take(value, m_Cursor.U64BE()); }
    // The address is stored with its four bytes inverted, then its port.
    bool Address(SystemAddress& address)
    {
        // The port's two bytes are checked before anything is stored, so an address that is cut
        // short leaves the caller's value unchanged.
        const std::uint8_t* stored = m_Cursor.Bytes(4);
        if (stored == nullptr || !m_Cursor.Has(2))
            return false;
        std::uint8_t bytes[4];
        // Undoes the inversion done by PutAddress: stored 80 FF FF FE becomes 7F 00 00 01, which
        // is 127.0.0.1.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(~stored[i]);
        // Copied as raw bytes, so binaryAddress keeps the wire's byte order on every host, while
        // the port is rebuilt as an ordinary number.
        std::memcpy(&address.binaryAddress, bytes, 4);
        return U16(address.port);
    }
    bool Bytes(const std::uint8_t*& bytes, std::size_t count)
    {
        const std::uint8_t* at = m_Cursor.Bytes(count);
        if (at == nullptr)
            return false;
        bytes = at;
        return true;
    }
    std::size_t Remaining() const { return m_Cursor.Remaining(); }

private:
    // Writes the value only after a good read. A field whose read fails keeps what it held before,
    // which is why the parsers can chain reads with || and give up at the first failure.
    template <typename T> bool Take(T& value, T read)
    {
        if (!m_Cursor.Ok())
            return false;
        value = read;
        return true;
    }

    ByteCursor m_Cursor;
};

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value)
{
    out.push_back(value);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    // High byte first: 0x1234 goes out as 12 34.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // The shift has to be signed, because the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    // The old size is kept as an offset because resize may move the buffer; the pointer is taken
    // only afterwards.
    const std::size_t at = out.size();
    out.resize(at + 8);
    WriteBigEndian64(out.data() + at, value);
}

void PutAddress(std::vector<std::uint8_t>& out, const SystemAddress& address)
{
    std::uint8_t bytes[4];
    // Mirrors Reader::Address: four address bytes in memory order, each inverted, then the port,
    // six bytes in all.
    std::memcpy(bytes, &address.binaryAddress, 4);
    for (std::uint8_t byte : bytes)
        out.push_back(static_cast<std::uint8_t>(~byte));
    PutU16(out, address.port);
}

std::vector<std::uint8_t> Head(DatagramType type)
{
    // Starts every datagram sent outside a connection with the five bytes ParseOffline expects.
    // The reserve only sets capacity, so the body is appended right after the magic.
    std::vector<std::uint8_t> out;
    out.reserve(64);
    PutU8(out, type);
    PutU32(out, kMagic);
    return out;
}
} // namespace

std::uint64_t ReadBigEndian64(const std::uint8_t* bytes)
{
    // Reads exactly eight bytes with no length to check against, so the caller must have made sure
    // they exist.
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteBigEndian64(std::uint8_t* bytes, std::uint64_t value)
{
    // Fills from the last byte backwards, taking the lowest eight bits each time, so bytes[0] ends
    // up with the highest ones.
    for (int i = 7; i >= 0; --i)
    {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

bool IsReliable(std::uint8_t reliability)
{
    // Decides whether a record carries a message number. ParseConnected and AppendRecord both ask
    // here, so a change alters the wire format in both directions at once.
    return reliability == kReliable || reliability == kReliableOrdered || reliability == kReliableSequenced;
}

bool HasOrderIndex(std::uint8_t reliability)
{
    // Independent of IsReliable: kReliable has a message number but no index, kUnreliableSequenced
    // has an index but no message number, and the other two reliable kinds have both.
    return reliability == kUnreliableSequenced || reliability == kReliableOrdered ||
           reliability == kReliableSequenced;
}

bool ParseOffline(const std::uint8_t* data, std::size_t length, DatagramType& type, const std::uint8_t*& body,
                  std::size_t& bodyLength)
{
    Reader reader(data, length);
    std::uint8_t kind = 0;
    std::uint32_t magic = 0;
    if (!reader.U8(kind) || !reader.U32(magic) || magic != kMagic)
        return false;
    // kConnected and kSecured are refused here even when the magic follows them. A new type for
    // use outside a connection must be added to this list, or its datagrams are dropped.
    if (kind != kConnectionRequest && kind != kConnectionReply && kind != kUnconnectedPing &&
        kind != kUnconnectedPong && kind != kOutOfBand && kind != kSecureHello && kind != kSecureHelloReply)
        return false;
    type = static_cast<DatagramType>(kind);
    // Both reads succeeded, so length is at least 5 and the subtraction cannot wrap; a bare head
    // gives a body length of 0. The body points into the caller's buffer, and the outputs are set
    // only on success.
    body = data + 5;
    bodyLength = length - 5;
    return true;
}

bool ParseConnectionRequest(const std::uint8_t* body, std::size_t length, ConnectionRequest& request)
{
    Reader reader(body, length);
    std::uint8_t secure = 0;
    std::uint8_t passwordLength = 0;
    const std::uint8_t* password = nullptr;
    // The GUID and target are read straight into the request, so after a false return it may be
    // partly overwritten and must not be used.
    if (!reader.U64(request.guid.g) || !reader.U8(secure) || secure > 1 || !reader.Address(request.target) ||
        !reader.U8(passwordLength) || !reader.Bytes(password, passwordLength))
        return false;
    request.secure = secure != 0;
    request.password.assign(reinterpret_cast<const char*>(password), passwordLength);
    // Reset so that a request object used again does not keep a pointer into an earlier datagram.
    request.sealedPassword = nullptr;
    request.sealedPasswordLength = 0;
    // An unsecured request must end with its password; trailing bytes make it invalid.
    if (!request.secure)
        return reader.Remaining() == 0;
    // Secured: no password in the clear, then the key, the cookie and the sealed password (a
    // nonce, at most kMaxPasswordLength bytes, a tag).
    const std::uint8_t* key = nullptr;
    const std::uint8_t* cookie = nullptr;
    // 40 bytes, the size of an empty password once sealed.
    constexpr std::size_t kSealedMin = 24 + 16;
    if (passwordLength != 0 || !reader.Bytes(key, kKeyBytes) || !reader.Bytes(cookie, kCookieBytes) ||
        reader.Remaining() < kSealedMin || reader.Remaining() > kSealedMin + kMaxPasswordLength)
        return false;
    // The key and cookie are copied out, but the sealed password stays a pointer into the body, so
    // the datagram's buffer must live until it has been opened.
    std::memcpy(request.publicKey.data(), key, kKeyBytes);
    std::memcpy(request.cookie.data(), cookie, kCookieBytes);
    // The length is taken before Bytes moves the cursor. It covers all that remains, so nothing
    // can trail the sealed password.
    request.sealedPasswordLength = reader.Remaining();
    return reader.Bytes(request.sealedPassword, request.sealedPasswordLength);
}

bool ParseConnectionReply(const std::uint8_t* body, std::size_t length, ConnectionReply& reply)
{
    Reader reader(body, length);
    // The range check relies on kReplySecurityMismatch being the highest result; one added after
    // it would be refused until this line changes.
    if (!reader.U64(reply.guid.g) || !reader.U8(reply.result) || reply.result > kReplySecurityMismatch ||
        !reader.Address(reply.yourAddress) || !reader.U64(reply.time))
        return false;
    reply.proof = nullptr;
    // Whatever follows the time is the proof. None at all is valid here, as in the answer to an
    // unsecured request, so a caller that needs a proof must check for null itself.
    reply.proofLength = reader.Remaining();
    if (reply.proofLength == 0)
        return true;
    // An accepted reply carries a sealed 32-byte salt, 72 bytes with nonce and tag; a refusal
    // seals nothing and takes 40. Any other size is refused.
    if (reply.proofLength != (reply.result == kReplyAccepted ? kAcceptedProofBytes : kRefusalProofBytes))
        return false;
    return reader.Bytes(reply.proof, reply.proofLength);
}

bool ParseSecureHelloReply(const std::uint8_t* body, std::size_t length,
                           std::array<std::uint8_t, kKeyBytes>& key,
                           std::array<std::uint8_t, kCookieBytes>& cookie)
{
    // The body has a fixed size of 56 bytes, so one exact comparison covers both copies.
    if (body == nullptr || length != kSecureHelloBodyBytes)
        return false;
    std::memcpy(key.data(), body, kKeyBytes);
    std::memcpy(cookie.data(), body + kKeyBytes, kCookieBytes);
    return true;
}

bool ParseUnconnectedPing(const std::uint8_t* body, std::size_t length, UnconnectedPing& ping)
{
    Reader reader(body, length);
    std::uint8_t only = 0;
    // The flag must be 0 or 1 and the body exactly 17 bytes long.
    if (!reader.U64(ping.time) || !reader.U8(only) || only > 1 || !reader.U64(ping.guid.g) ||
        reader.Remaining() != 0)
        return false;
    ping.onlyIfAccepting = only != 0;
    return true;
}

bool ParseUnconnectedPong(const std::uint8_t* body, std::size_t length, UnconnectedPong& pong)
{
    Reader reader(body, length);
    return reader.U64(pong.time) && reader.U64(pong.guid.g) && reader.Remaining() == 0;
}

bool ParseConnected(const std::uint8_t* data, std::size_t length, ConnectedDatagram& datagram)
{
    // Cleared first so a reused datagram carries nothing over. After a false return the lists may
    // still hold what was parsed before the bad part.
    datagram.acks.clear();
    datagram.records.clear();
    Reader reader(data, length);
    std::uint8_t type = 0;
    std::uint16_t ackCount = 0;
    if (!reader.U8(type) || type != kConnected || !reader.U16(ackCount))
        return false;
    // Checked before the resize, so a count cannot claim more memory than the datagram backs:
    // 65535 acknowledgements would need 262140 bytes. It also guarantees the reads in the loop
    // below, whose results are therefore ignored.
    if (reader.Remaining() < std::size_t(ackCount) * 4)
        return false;
    datagram.acks.resize(ackCount);
    for (auto& ack : datagram.acks)
        reader.U32(ack);
    // There is no record count; records run to the end. Each pass consumes at least five bytes
    // (flags, channel, length and one payload byte), so the loop ends.
    while (reader.Remaining() > 0)
    {
        Record record;
        std::uint8_t flags = 0;
        std::uint16_t payloadLength = 0;
        if (!reader.U8(flags) || !reader.U8(record.channel))
            return false;
        // Bits 3 to 6 are unused and must be zero: 0x83 passes as an internal record of
        // reliability 3, while 0x08 is refused.
        if ((flags & 0x78) != 0)
            return false;
        record.internal = (flags & 0x80) != 0;
        record.reliability = flags & 0x07;
        if (record.reliability > kReliableSequenced || record.channel >= kNumberOfOrderingChannels)
            return false;
        // The message number comes before the index, as in AppendRecord. A kind that lacks either
        // field leaves it at the record's default of 0.
        if (IsReliable(record.reliability) && !reader.U32(record.messageNumber))
            return false;
        if (HasOrderIndex(record.reliability) && !reader.U32(record.orderIndex))
            return false;
        // Empty payloads are refused. The payload is not copied, so records are valid only as long
        // as the datagram's buffer.
        if (!reader.U16(payloadLength) || payloadLength == 0 || !reader.Bytes(record.payload, payloadLength))
            return false;
        record.length = payloadLength;
        datagram.records.push_back(record);
    }
    return true;
}

std::vector<std::uint8_t> WriteConnectionRequest(const ConnectionRequest& request)
{
    std::vector<std::uint8_t> out = Head(kConnectionRequest);
    PutU64(out, request.guid.g);
    PutU8(out, request.secure ? 1 : 0);
    PutAddress(out, request.target);
    if (request.secure)
    {
        // The parser demands a zero password length in a secured request, so request.password is
        // not sent even if it is set.
        PutU8(out, 0);
        out.insert(out.end(), request.publicKey.begin(), request.publicKey.end());
        out.insert(out.end(), request.cookie.begin(), request.cookie.end());
        // Without a sealed password the result stops after the cookie, at 77 bytes
        // (kSecuredRequestHeadBytes). That is the head the sealing authenticates;
        // ParseConnectionRequest refuses it as a whole request.
        if (request.sealedPassword != nullptr)
            out.insert(out.end(), request.sealedPassword,
                       request.sealedPassword + request.sealedPasswordLength);
        return out;
    }
    // A longer password is cut to kMaxPasswordLength without telling the caller.
    const std::size_t length = std::min<std::size_t>(request.password.size(), kMaxPasswordLength);
    PutU8(out, static_cast<std::uint8_t>(length));
    out.insert(out.end(), request.password.begin(),
               request.password.begin() + static_cast<std::ptrdiff_t>(length));
    return out;
}

std::vector<std::uint8_t> WriteConnectionReply(const ConnectionReply& reply)
{
    std::vector<std::uint8_t> out = Head(kConnectionReply);
    PutU64(out, reply.guid.g);
    PutU8(out, reply.result);
    PutAddress(out, reply.yourAddress);
    PutU64(out, reply.time);
    // With no proof the result is just the 28 bytes of kReplyHeadBytes, the part a proof
    // authenticates.
    if (reply.proof != nullptr)
        out.insert(out.end(), reply.proof, reply.proof + reply.proofLength);
    return out;
}

std::vector<std::uint8_t> WriteSecureHello()
{
    std::vector<std::uint8_t> out = Head(kSecureHello);
    // The padding makes the hello 61 bytes long, the same as the reply it asks for.
    out.resize(out.size() + kSecureHelloBodyBytes, 0);
    return out;
}

std::vector<std::uint8_t> WriteSecureHelloReply(const std::uint8_t* publicKey, const std::uint8_t* cookie)
{
    std::vector<std::uint8_t> out = Head(kSecureHelloReply);
    out.insert(out.end(), publicKey, publicKey + kKeyBytes);
    out.insert(out.end(), cookie, cookie + kCookieBytes);
    return out;
}

std::vector<std::uint8_t> WriteUnconnectedPing(const UnconnectedPing& ping)
{
    std::vector<std::uint8_t> out = Head(kUnconnectedPing);
    PutU64(out, ping.time);
    PutU8(out, ping.onlyIfAccepting ? 1 : 0);
    PutU64(out, ping.guid.g);
    return out;
}

std::vector<std::uint8_t> WriteUnconnectedPong(const UnconnectedPong& pong)
{
    std::vector<std::uint8_t> out = Head(kUnconnectedPong);
    PutU64(out, pong.time);
    PutU64(out, pong.guid.g);
    return out;
}

std::vector<std::uint8_t> WriteOutOfBand(const std::uint8_t* data, std::size_t length)
{
    std::vector<std::uint8_t> out = Head(kOutOfBand);
    out.insert(out.end(), data, data + length);
    return out;
}

void AppendRecord(std::vector<std::uint8_t>& out, const Record& record)
{
    // The mask keeps the reliability out of the bits that ParseConnected requires to be zero.
    PutU8(out, static_cast<std::uint8_t>((record.internal ? 0x80 : 0) | (record.reliability & 0x07)));
    PutU8(out, record.channel);
    if (IsReliable(record.reliability))
        PutU32(out, record.messageNumber);
    if (HasOrderIndex(record.reliability))
        PutU32(out, record.orderIndex);
    // The length field has 16 bits and the parser refuses 0, so record.length must lie between 1
    // and 65535; kMaxMessageBytes (60000) fits.
    PutU16(out, static_cast<std::uint16_t>(record.length));
    out.insert(out.end(), record.payload, record.payload + record.length);
}

void BeginConnected(std::vector<std::uint8_t>& out, const std::uint32_t* acks, std::size_t ackCount)
{
    // Appends without clearing, and the type must be the datagram's first byte, so `out` should be
    // empty here. AppendRecord calls follow. The count field holds at most 65535.
    PutU8(out, kConnected);
    PutU16(out, static_cast<std::uint16_t>(ackCount));
    for (std::size_t i = 0; i < ackCount; ++i)
        PutU32(out, acks[i]);
}
} // namespace PeerKit::Wire
