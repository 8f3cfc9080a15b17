/*
 * Pins down the exact bytes and the failure behaviour of the kit's bit streams, string coding,
 * address and GUID texts, and datagram parsers. Most tests write into a stream or buffer, compare
 * it with hand-worked bytes or read it back, and then check that a refused read leaves the
 * position and the old value alone. Tables of cases run through one loop, with a label or the
 * input printed on failure. The tests share no state and open no connection themselves, but the
 * address test asks the machine's resolver, so its outcome also depends on how that machine
 * resolves names.
 */
#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/PeerWire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PeerKit;

namespace
{
// A partly filled last byte is included whole, so 11 bits give two bytes. The expected values
// therefore also fix the unused low bits, which must be zero.
std::vector<std::uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<std::uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// These bytes are what another peer has to understand, so a change that breaks a case here changes
// the wire format, even if reading back still works.
TEST(PeerKitBitStream, WritesTheWireFormOfEachKind)
{
    // The bit count is checked beside the bytes because padding hides it: a single 1 bit and the
    // full byte 0x80 both show as 0x80.
    struct Case
    {
        const char* what;
        void (*write)(BitStream&);
        std::size_t bits;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"bits most significant first",
         [](BitStream& s)
         {
             // The bits 1, 0, 1 fill the byte from the top: 1010 0000 is 0xA0.
             s.Write1();
             s.Write0();
             s.Write1();
         },
         3,
         {0xA0}},
        {"bool", [](BitStream& s) { s.Write(true); }, 1, {0x80}},
        {"16-bit big-endian", [](BitStream& s) { s.Write(std::uint16_t(0x1234)); }, 16, {0x12, 0x34}},
        {"32-bit big-endian", [](BitStream& s) { s.Write(std::int32_t(-2)); }, 32, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"64-bit big-endian",
         [](BitStream& s) { s.Write(std::uint64_t(0x0102030405060708ull)); },
         64,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"float as its IEEE pattern", [](BitStream& s) { s.Write(1.0f); }, 32, {0x3F, 0x80, 0x00, 0x00}},
        {"double as its IEEE pattern", [](BitStream& s) { s.Write(-2.0); }, 64, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {"32-bit after one bit: no alignment",
         [](BitStream& s)
         {
             // The leading 1 pushes the value down by one bit. The first byte becomes 1100 0000,
             // and the value's last 1 lands alone at the top of the fifth byte, as 0x80.
             s.Write1();
             s.Write(std::uint32_t(0x80000001u));
         },
         33,
         {0xC0, 0x00, 0x00, 0x00, 0x80}},
        {"n bits: whole little-endian bytes first, then the low bits of the last",
         [](BitStream& s)
         {
             // 0xBC goes out whole; of 0x0A only the low four bits, 1010, are left to write, and
             // they land in the top half of the second byte, as 0xA0.
             const std::uint8_t bytes[2] = {0xBC, 0x0A}; // 0x0ABC in little-endian order
             s.WriteBits(bytes, 12);
         },
         12,
         {0xBC, 0xA0}},
        {"n bits not right-aligned take the high bits of the last byte",
         [](BitStream& s)
         {
             // With false as the last argument the top four bits, 1011, are taken. Right-aligned,
             // the same call would take the low four, which are zero.
             std::uint8_t bytes[1] = {0xB0};
             s.WriteBits(bytes, 4, false);
         },
         4,
         {0xB0}},
        {"system address: inverted address bytes, then the port",
         [](BitStream& s) { s.Write(SystemAddress(htonl(0x7F000001u), 0x1234)); },
         48,
         {0x80, 0xFF, 0xFF, 0xFE, 0x12, 0x34}},
        {"byte copy", [](BitStream& s) { s.Write("ab", 2); }, 16, {'a', 'b'}},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        c.write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.what;
        EXPECT_EQ(Bytes(stream), c.bytes) << c.what;
    }
}

// Offsets 0 to 7 cover each position a value can start at within a byte, so both the aligned and
// the shifted ways through the stream are exercised.
TEST(PeerKitBitStream, ReadsBackEveryKindAtAnyBitOffset)
{
    for (int offset = 0; offset < 8; ++offset)
    {
        BitStream stream;
        // The prefix alternates 1 and 0, and it is checked again on reading, so a value that
        // spills over its neighbours shows up.
        for (int i = 0; i < offset; ++i)
            stream.Write(i % 2 == 0);
        stream.Write(std::uint8_t(0xA5));
        stream.Write(std::int16_t(-300));
        stream.Write(std::uint32_t(0xDEADBEEFu));
        stream.Write(std::int64_t(-5));
        // 3.5 and 0.125 have exact binary forms, so the plain equality checks below are sound.
        stream.Write(3.5f);
        stream.Write(0.125);
        stream.Write(SystemAddress(htonl(0xC0A80102u), 7777));
        stream.Write(PeerGUID{0x1122334455667788ull});

        for (int i = 0; i < offset; ++i)
        {
            bool bit = false;
            ASSERT_TRUE(stream.Read(bit));
            EXPECT_EQ(bit, i % 2 == 0);
        }
        std::uint8_t u8 = 0;
        std::int16_t i16 = 0;
        std::uint32_t u32 = 0;
        std::int64_t i64 = 0;
        float f = 0;
        double d = 0;
        SystemAddress address;
        PeerGUID guid;
        // The reads must follow the order of the writes, as the stream carries no type marks. The
        // chain stops at the first read that fails.
        ASSERT_TRUE(stream.Read(u8) && stream.Read(i16) && stream.Read(u32) && stream.Read(i64) &&
                    stream.Read(f) && stream.Read(d) && stream.Read(address) && stream.Read(guid))
            << "offset " << offset;
        EXPECT_EQ(u8, 0xA5);
        EXPECT_EQ(i16, -300);
        EXPECT_EQ(u32, 0xDEADBEEFu);
        EXPECT_EQ(i64, -5);
        EXPECT_EQ(f, 3.5f);
        EXPECT_EQ(d, 0.125);
        EXPECT_EQ(address, SystemAddress(htonl(0xC0A80102u), 7777));
        EXPECT_EQ(guid.g, 0x1122334455667788ull);
        // Nothing may be left over: each read has to consume exactly as many bits as its write
        // produced.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

// The stream holds 17 bits, one more than the 16-bit value, so reads of 32 and 48 bits both fall
// short although some data is there. A reader can thus try a read, fail, and go on from the same
// place.
TEST(PeerKitBitStream, ShortReadsFailAndKeepThePosition)
{
    BitStream stream;
    stream.Write(std::uint16_t(7));
    stream.Write1();
    std::uint32_t value = 99;
    EXPECT_FALSE(stream.Read(value));
    // A failed read must not touch its target; 99 is there to reveal a partial write.
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    SystemAddress address;
    EXPECT_FALSE(stream.Read(address));
    // 18 is one bit too many. Had this failed call moved the position, the skip of 16 below would
    // not succeed and leave exactly the final 1 bit.
    EXPECT_FALSE(stream.IgnoreBits(18));
    EXPECT_TRUE(stream.IgnoreBits(16));
    bool bit = false;
    EXPECT_TRUE(stream.Read(bit));
    EXPECT_TRUE(bit);
    EXPECT_FALSE(stream.Read(bit));

    stream.ResetReadPointer();
    std::uint16_t first = 0;
    EXPECT_TRUE(stream.Read(first));
    EXPECT_EQ(first, 7);
    stream.SetReadOffset(1000); // clamped to the bits written
    EXPECT_EQ(stream.GetReadOffset(), 17u);
}

TEST(PeerKitBitStream, CopiesStreamsAndBitRanges)
{
    BitStream head;
    head.Write1();
    head.Write0();
    head.Write1();
    BitStream tail;
    tail.Write(std::uint8_t(0xFF));
    BitStream joined;
    joined.Write(head);
    joined.Write(tail);
    // 101 followed by eight ones is 1011 1111 111, so 0xBF and then 0xE0 with five padding bits.
    EXPECT_EQ(joined.GetNumberOfBitsUsed(), 11u);
    EXPECT_EQ(Bytes(joined), (std::vector<std::uint8_t>{0xBF, 0xE0}));

    // Part of another stream, from its read position.
    joined.IgnoreBits(2);
    BitStream part;
    // After two skipped bits, nine ones remain. Five of them make 1111 1000, or 0xF8, and the copy
    // moves the source's read position on, so a second request for five finds four and is refused.
    EXPECT_TRUE(part.Write(joined, 5));
    EXPECT_EQ(part.GetNumberOfBitsUsed(), 5u);
    EXPECT_EQ(Bytes(part), (std::vector<std::uint8_t>{0xF8}));
    EXPECT_FALSE(part.Write(joined, 5)); // only 4 left

    // A stream over the caller's bytes reads them and copies before it writes.
    const std::uint8_t outside[2] = {0x12, 0x34};
    // The false asks for no copy, so `outside` has to stay alive while the stream still reads from
    // it.
    BitStream over(outside, sizeof outside, false);
    std::uint16_t read = 0;
    EXPECT_TRUE(over.Read(read));
    EXPECT_EQ(read, 0x1234);
    // Writing appends after the 16 bits supplied, wherever the read position is, and must leave
    // the caller's array as it was.
    over.Write(std::uint8_t(0x56));
    EXPECT_EQ(outside[0], 0x12);
    EXPECT_EQ(Bytes(over), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));

    // Overwriting bits in the middle keeps the neighbours.
    BitStream patched;
    patched.Write(std::uint16_t(0xFFFF));
    // Bit 4 counts from the top of the first byte, so clearing it turns 1111 1111 into 1111 0111,
    // 0xF7.
    patched.SetWriteOffset(4);
    patched.Write0();
    // The write position is also the stream's length. Left at 5 after the single bit, it would
    // hide the second byte from the comparison.
    patched.SetWriteOffset(16);
    EXPECT_EQ(Bytes(patched), (std::vector<std::uint8_t>{0xF7, 0xFF}));

    BitStream aligned;
    aligned.Write1();
    std::uint8_t block[2] = {0xAB, 0xCD};
    // The single bit is padded with seven zeros to 0x80 so that the block starts on a byte
    // boundary. The aligned read further down skips the same seven bits.
    aligned.WriteAlignedBytes(block, 2);
    EXPECT_EQ(Bytes(aligned), (std::vector<std::uint8_t>{0x80, 0xAB, 0xCD}));
    bool bit = false;
    aligned.Read(bit);
    std::uint8_t back[2] = {};
    EXPECT_TRUE(aligned.ReadAlignedBytes(back, 2));
    EXPECT_EQ(back[1], 0xCD);
}

TEST(PeerKitStringCompressor, RoundTripsAndKeepsItsLimits)
{
    // The list holds the edges: an empty text, one of exactly the limit, and one with a zero byte
    // inside, whose length of 8 is given because a plain literal would end at that zero.
    const std::string texts[] = {"", "a", "Hello, network!", std::string(4096, 'x'),
                                 std::string("with\0nul", 8)};
    for (const std::string& text : texts)
    {
        BitStream stream;
        stream.Write1(); // unaligned on purpose
        StringCompressor::EncodeString(text, 4096, stream);
        bool bit = false;
        stream.Read(bit);
        // The old content has to be replaced, and for the empty text this is the only visible
        // effect.
        std::string back = "junk";
        ASSERT_TRUE(StringCompressor::DecodeString(back, 4096, stream));
        EXPECT_EQ(back, text);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }

    // Encoding keeps at most the limit; decoding keeps at most its own limit but reads the
    // whole text so the stream stays in step.
    BitStream longer;
    StringCompressor::EncodeString(std::string(5000, 'y'), 4096, longer);
    // A marker behind the text: it reads back as 0x42 only if decoding consumed all 4096
    // characters, although it keeps just ten.
    longer.Write(std::uint8_t(0x42));
    std::string back;
    ASSERT_TRUE(StringCompressor::DecodeString(back, 10, longer));
    EXPECT_EQ(back, std::string(10, 'y'));
    std::uint8_t after = 0;
    EXPECT_TRUE(longer.Read(after));
    EXPECT_EQ(after, 0x42);
    longer.ResetReadPointer();
    ASSERT_TRUE(StringCompressor::DecodeString(back, 4096, longer));
    EXPECT_EQ(back.size(), 4096u);

    char buffer[6];
    BitStream small;
    StringCompressor::EncodeString("abcdefgh", 4096, small);
    // The terminating zero counts towards the buffer's size, so six bytes hold five characters.
    ASSERT_TRUE(StringCompressor::DecodeString(buffer, sizeof buffer, small));
    EXPECT_STREQ(buffer, "abcde");

    // A text cut short fails and leaves the stream where it was.
    BitStream cut;
    // The length announces 50 bytes and only three follow. The read offset must return to 0, so
    // the length that was already read is given back too.
    cut.Write(std::uint16_t(50));
    cut.Write("abc", 3);
    EXPECT_FALSE(StringCompressor::DecodeString(back, 4096, cut));
    EXPECT_EQ(cut.GetReadOffset(), 0u);
}

TEST(PeerKitAddress, TextFormsOfAddressesAndGuids)
{
    EXPECT_EQ(kUnassignedSystemAddress.ToString(), "UNASSIGNED_SYSTEM_ADDRESS");
    EXPECT_EQ(kUnassignedGUID.ToString(), "UNASSIGNED_RAKNET_GUID");
    const SystemAddress local(htonl(0x7F000001u), 25000);
    EXPECT_EQ(local.ToString(), "127.0.0.1:25000");
    EXPECT_EQ(local.ToString(false), "127.0.0.1");

    struct Case
    {
        const char* text;
        bool ok;
        const char* result;
    };
    const Case cases[] = {
        {"10.1.2.3", true, "10.1.2.3:9"},
        {"10.1.2.3:4000", true, "10.1.2.3:4000"},
        {"UNASSIGNED_SYSTEM_ADDRESS", true, "UNASSIGNED_SYSTEM_ADDRESS"},
        {"10.1.2", false, "1.1.1.1:9"},
        {"10.1.2.3:70000", false, "1.1.1.1:9"},
        {"10.1.2.3:", false, "1.1.1.1:9"},
        {"", false, "1.1.1.1:9"},
    };
    for (const Case& c : cases)
    {
        SystemAddress address(htonl(0x01010101u), 9);
        EXPECT_EQ(address.FromString(c.text), c.ok) << c.text;
        EXPECT_EQ(address.ToString(), c.result) << c.text;
    }

    SystemAddress named(htonl(0x01010101u), 9);
    // Only the address part is replaced; port 9 survives both this call and the failed one below,
    // which must also keep the address found here. The .invalid ending is reserved and meant never
    // to resolve.
    EXPECT_TRUE(named.SetBinaryAddress("localhost"));
    EXPECT_EQ(named.ToString(), "127.0.0.1:9");
    EXPECT_FALSE(named.SetBinaryAddress("no-such-host.invalid"));
    EXPECT_EQ(named.ToString(), "127.0.0.1:9");
    EXPECT_EQ(ResolveHostName("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveHostName("192.168.4.5"), "192.168.4.5");
    EXPECT_EQ(ResolveHostName("no-such-host.invalid"), "");

    PeerGUID guid{1234567890123ull};
    PeerGUID back;
    EXPECT_TRUE(back.FromString(guid.ToString().c_str()));
    EXPECT_EQ(back, guid);
    EXPECT_TRUE(back.FromString("UNASSIGNED_RAKNET_GUID"));
    EXPECT_TRUE(back.IsUnassigned());
    // Refused are an empty text, trailing characters, a sign, and a number of 23 digits, where 64
    // bits hold at most 20.
    for (const char* bad : {"", "12x", "-1", "99999999999999999999999"})
        EXPECT_FALSE(back.FromString(bad)) << bad;
}

TEST(PeerKitWire, RejectsDatagramsThatAreCutShortOrMalformed)
{
    Wire::ConnectionRequest request;
    request.guid = PeerGUID{42};
    request.target = SystemAddress(htonl(0x7F000001u), 100);
    request.password = "secret";
    const std::vector<std::uint8_t> bytes = Wire::WriteConnectionRequest(request);
    Wire::DatagramType type;
    const std::uint8_t* body = nullptr;
    std::size_t bodyLength = 0;
    ASSERT_TRUE(Wire::ParseOffline(bytes.data(), bytes.size(), type, body, bodyLength));
    EXPECT_EQ(type, Wire::kConnectionRequest);
    Wire::ConnectionRequest parsed;
    ASSERT_TRUE(Wire::ParseConnectionRequest(body, bodyLength, parsed));
    EXPECT_EQ(parsed.password, "secret");
    EXPECT_EQ(parsed.target, request.target);
    // Every shorter length must be refused. The loop stops before the full length, which has just
    // been parsed with success.
    for (std::size_t cut = 0; cut < bodyLength; ++cut)
        EXPECT_FALSE(Wire::ParseConnectionRequest(body, cut, parsed)) << cut;
    std::vector<std::uint8_t> badMagic = bytes;
    // One flipped bit is enough: the magic has to match exactly.
    badMagic[2] ^= 1;
    EXPECT_FALSE(Wire::ParseOffline(badMagic.data(), badMagic.size(), type, body, bodyLength));

    // A connected datagram: one ack, one reliable ordered record.
    const std::uint32_t acks[] = {7};
    std::vector<std::uint8_t> datagram;
    Wire::BeginConnected(datagram, acks, 1);
    const std::uint8_t payload[] = {130, 1, 2};
    Wire::Record record;
    record.reliability = kReliableOrdered;
    record.channel = 3;
    record.messageNumber = 11;
    record.orderIndex = 5;
    record.payload = payload;
    record.length = sizeof payload;
    Wire::AppendRecord(datagram, record);
    Wire::ConnectedDatagram parsedDatagram;
    ASSERT_TRUE(Wire::ParseConnected(datagram.data(), datagram.size(), parsedDatagram));
    ASSERT_EQ(parsedDatagram.records.size(), 1u);
    EXPECT_EQ(parsedDatagram.acks, std::vector<std::uint32_t>{7});
    EXPECT_EQ(parsedDatagram.records[0].orderIndex, 5u);
    EXPECT_EQ(parsedDatagram.records[0].channel, 3);
    // The type byte, a two-byte count of acknowledgements and one acknowledgement of four bytes:
    // the record starts at offset 7.
    const std::size_t recordStart = 1 + 2 + 4;
    for (std::size_t cut = 1; cut < datagram.size(); ++cut)
    {
        // Cut right after the acknowledgements it is a valid datagram without records.
        EXPECT_EQ(Wire::ParseConnected(datagram.data(), cut, parsedDatagram), cut == recordStart) << cut;
    }

    struct Bad
    {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    // Each row overwrites one byte of a good datagram: the record's first byte, which holds the
    // reliability and the flags, or the channel byte after it.
    const Bad bads[] = {
        {"reliability out of range", recordStart, 0x07},
        {"unknown flag bits", recordStart, 0x43},
        {"channel out of range", recordStart + 1, 32},
    };
    for (const Bad& bad : bads)
    {
        // A fresh copy for each row, so that a refusal is due to that row's byte alone.
        std::vector<std::uint8_t> broken = datagram;
        broken[bad.at] = bad.value;
        EXPECT_FALSE(Wire::ParseConnected(broken.data(), broken.size(), parsedDatagram)) << bad.what;
    }
    std::vector<std::uint8_t> empty = datagram;
    // The payload is the last three bytes and its length the two before them. Both length bytes
    // are zeroed and the payload is cut off, so the datagram is consistent otherwise and only the
    // zero length can be the cause of the refusal.
    empty[empty.size() - 4] = 0; // payload length 0
    empty[empty.size() - 5] = 0;
    empty.resize(empty.size() - 3);
    EXPECT_FALSE(Wire::ParseConnected(empty.data(), empty.size(), parsedDatagram));
    std::vector<std::uint8_t> manyAcks = datagram;
    // The count now claims at least 255 acknowledgements, which would need 1020 bytes, far more
    // than the datagram has. The parser has to compare the count with the bytes left before it
    // reads them.
    manyAcks[1] = 0xFF; // more acknowledgements than bytes
    EXPECT_FALSE(Wire::ParseConnected(manyAcks.data(), manyAcks.size(), parsedDatagram));
}
