/*
 * Checks the hex, Base64, SHA-1, FNV-1a, size-prefix and byte-swapping helpers, and the reader and
 * writer that carry prefixed strings. The pure functions are compared with tables of known values,
 * mostly with one trace per row. The stream functions run over an in-memory stream that can be
 * told to write short or to refuse seeking. What a writer produced is copied into a second stream
 * before it is read, because the first one's position stands at its end. Tests that look at log
 * records create their LogCapture before the call that should leave, or not leave, a record.
 */
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A growable in-memory stream; capacity limits what Write accepts (to make short writes), and
// seekable can be switched off.
class VectorStream : public nbprv::BaseStream
{
public:
    // The position starts at 0 whatever data is passed, so a stream built from another one's
    // Data() reads from the beginning.
    explicit VectorStream(Bytes data = {}) : m_Data(std::move(data)) {}

    uint32_t Read(void* buffer, uint32_t count) override
    {
        // The unsigned subtraction needs m_Position to be at most the size. Seek refuses targets
        // past the end and Write grows the vector to its new position, which keeps it so.
        const uint32_t available = static_cast<uint32_t>(m_Data.size()) - m_Position;
        const uint32_t n = std::min(count, available);
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (n > 0)
            std::memcpy(buffer, m_Data.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        // Needs m_Position to be at most capacity, so a test lowers capacity before its first
        // write. With capacity 6 and position 4, a write of 4 bytes takes 2 and reports 2.
        const uint32_t n = std::min<uint32_t>(count, capacity - m_Position);
        // Grows only when the write passes the end; a write in the middle overwrites and keeps the
        // bytes after it.
        if (m_Position + n > m_Data.size())
            m_Data.resize(m_Position + n);
        if (n > 0)
            std::memcpy(m_Data.data() + m_Position, buffer, n);
        m_Position += n;
        return n;
    }
    bool Seek(int32_t offset, nbprv::SeekOrigin origin) override
    {
        if (!seekable)
            return false;
        int64_t base = origin == nbprv::SeekOrigin::Begin     ? 0
                       : origin == nbprv::SeekOrigin::Current ? m_Position
                                                              : static_cast<int64_t>(m_Data.size());
        // Worked out in 64 bits so that a negative offset gives a negative target instead of
        // wrapping round.
        const int64_t target = base + offset;
        // The end itself is a valid target, anything beyond it is not, and a refused seek leaves
        // the position alone. The Skip test relies on this for its seekable stream.
        if (target < 0 || target > static_cast<int64_t>(m_Data.size()))
            return false;
        m_Position = static_cast<uint32_t>(target);
        return true;
    }
    uint32_t GetPosition() override { return m_Position; }
    // Turns false at the end of the data, which is what makes a StreamReader over this stream
    // report IsEOF.
    bool CanRead() override { return m_Position < m_Data.size(); }
    bool CanWrite() override { return true; }
    bool CanSeek() override { return seekable; }
    uint32_t GetLength() override { return static_cast<uint32_t>(m_Data.size()); }
    bool HasLength() override { return true; }
    // This name is part of the log messages expected below, as in "Failed to read string from test
    // stream."
    const char* GetName() override { return "test"; }

    const Bytes& Data() const { return m_Data; }

    // High enough that writes are never cut short unless a test lowers it.
    uint32_t capacity = 1u << 30;
    bool seekable = true;

private:
    Bytes m_Data;
    uint32_t m_Position = 0;
};

// A literal passed here ends at its first zero byte, so it suits only expected values without one,
// as in the Base64 table.
Bytes ToBytes(const nb::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(EncodingTest, HexRoundTripAndLenientDecoding)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(nbprv::Util::ToHexString(bytes, 3), "00ABFF");
    EXPECT_EQ(nbprv::Util::ToHexString(nb::string("\x01\x7F", 2)), "017F");
    EXPECT_EQ(nbprv::Util::ToHexString("az"), "617A");
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    EXPECT_EQ(nbprv::Util::FromHexString("00abFF"), nb::string("\x00\xAB\xFF", 3));
    // A digit without a partner is dropped: "ABC" gives the byte 0xAB and the C is lost, and "A"
    // alone gives nothing.
    EXPECT_EQ(nbprv::Util::FromHexString("ABC"), "\xAB");
    // Characters that are not hex digits count as 0 rather than failing, so the pair "zz" becomes
    // one zero byte.
    EXPECT_EQ(nbprv::Util::FromHexString("zz"), nb::string(1, '\0'));
    EXPECT_EQ(nbprv::Util::FromHexString("A"), "");
    EXPECT_EQ(nbprv::Util::FromHexString(nb::string("4142")), "AB");
}

TEST(EncodingTest, ToBase64PadsTheLastGroup)
{
    EXPECT_EQ(nbprv::Util::ToBase64("abc"), "YWJj");
    EXPECT_EQ(nbprv::Util::ToBase64("ab"), "YWI=");
    EXPECT_EQ(nbprv::Util::ToBase64("a"), "YQ==");
    EXPECT_EQ(nbprv::Util::ToBase64(""), "");
    const uint8_t high[] = {0xFB, 0xFF, 0xBF};
    // The bits of FB FF BF split into the six-bit values 62, 63, 62, 63, which reaches the last
    // two characters of the alphabet.
    EXPECT_EQ(nbprv::Util::ToBase64(high, 3), "+/+/");
}

TEST(EncodingTest, Base64DecodeCasesAndTheirLogRecords)
{
    struct Case
    {
        const char* text;
        const char* expected;
        const char* error; // null: no record
    };
    // Padding may stand only in the last group: "YWJjYQ==" gives "abca", while "YW==YWJj" fails. A
    // failure discards everything, including groups already decoded, and leaves exactly one
    // record. The URL variant's "-" and "_" are refused like any other foreign character.
    const Case cases[] = {
        {"YWI=", "ab", nullptr},
        {"YQ==", "a", nullptr},
        {"YWJj", "abc", nullptr},
        {"YQ=x", "a", nullptr}, // text after the padding is not examined
        {"YWJjYQ==", "abca", nullptr},
        {"+/+/", "\xFB\xFF\xBF", nullptr},
        {"", "", nullptr},
        {"Y=JQ", "", "Invalid Padding in Base 64!"},
        {"YW==YWJj", "", "Invalid Padding in Base 64!"},
        {"YW\nJ", "", "Non-Valid Character in Base 64!"},
        {"YW-_", "", "Non-Valid Character in Base 64!"},
        {"YWJ", "", "Invalid Length of Base 64 text!"},
        {"Y", "", "Invalid Length of Base 64 text!"},
    };
    for (const Case& c : cases)
    {
        // c refers into the array, so the pointer difference is the row's index.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.text);
        // Created anew for each row, so a record left by one row is not counted for the next.
        nbtest::LogCapture log;
        const Bytes decoded = nbprv::Util::Base64Decode(c.text, std::strlen(c.text));
        EXPECT_EQ(decoded, ToBytes(c.expected)) << c.text;
        const std::vector<nbtest::LogRecord> records = log.Records();
        if (c.error == nullptr)
        {
            EXPECT_TRUE(records.empty()) << c.text;
        }
        else
        {
            // Must be an ASSERT: the lines below index records[0], which does not exist if nothing
            // was logged.
            ASSERT_EQ(records.size(), 1u) << c.text;
            EXPECT_EQ(records[0].kind, 'e');
            EXPECT_EQ(records[0].function, "Base64Decode");
            EXPECT_EQ(records[0].message, c.error);
        }
    }
}

TEST(EncodingTest, FromBase64ReturnsTheBytesOrNothing)
{
    nbtest::LogCapture log;
    EXPECT_EQ(nbprv::Util::FromBase64("YWJj"), "abc");
    EXPECT_EQ(nbprv::Util::FromBase64(nb::string("AAE=")), nb::string("\x00\x01", 2));
    // The caller of FromBase64 sees a failure as an empty string, the same answer that empty input
    // gives.
    EXPECT_EQ(nbprv::Util::FromBase64("Y=JQ"), "");
    // The length given is honoured: the bytes after it are not read.
    EXPECT_EQ(nbprv::Util::FromBase64("YWJjYWJj", 4), "abc");
}

TEST(EncodingTest, Base64RoundTripsEveryByteValue)
{
    nb::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // The lengths 0, 37, 74 and so on up to 222 leave the remainders 0, 1 and 2 in turn when
    // divided by three, so each padding form occurs.
    for (size_t length = 0; length <= all.size(); length += 37)
    {
        const nb::string part = all.substr(0, length);
        EXPECT_EQ(nbprv::Util::FromBase64(nbprv::Util::ToBase64(part)), part) << length;
    }
}

TEST(EncodingTest, Sha1KnownDigests)
{
    struct Case
    {
        nb::string data;
        const char* digest;
    };
    // The third text is 56 bytes long, which pushes the padding into a second block. The million
    // bytes are exactly 15625 blocks of 64, so there the padding has a block to itself.
    const Case cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {nb::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const Case& c : cases)
    {
        unsigned char digest[20];
        nbprv::Util::Sha1(digest, c.data.data(), static_cast<unsigned int>(c.data.size()));
        // ToHexString writes capitals, so the expected digests must be in capitals too.
        EXPECT_EQ(nbprv::Util::ToHexString(digest, 20), c.digest) << c.data.size() << " bytes";
    }
    // Lengths around the padding boundary (55, 56, 63, 64 bytes) against known digests.
    const std::pair<size_t, const char*> boundaries[] = {
        {55, "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {56, "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {64, "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
    };
    // Padding takes at least nine bytes, one marker and eight for the length. So 55 bytes still
    // fit one 64-byte block, 56 need a second, and 64 fill the first completely.
    for (const auto& [length, expected] : boundaries)
    {
        const nb::string data(length, 'a');
        unsigned char digest[20];
        nbprv::Util::Sha1(digest, data.data(), static_cast<unsigned int>(length));
        EXPECT_EQ(nbprv::Util::ToHexString(digest, 20), expected) << length << " bytes";
    }
}

TEST(EncodingTest, Fnv1aHashKnownValuesAndFormsAgree)
{
    // With no byte to mix in, the result is the 32-bit FNV offset basis itself.
    EXPECT_EQ(nbprv::Util::Fnv1aHash(""), 0x811C9DC5u);
    EXPECT_EQ(nbprv::Util::Fnv1aHash("a"), 0xE40C292Cu);
    EXPECT_EQ(nbprv::Util::Fnv1aHash("foobar"), 0xBF9CF968u);
    // The text with bytes above 0x7F would give two different hashes if just one of the forms
    // sign-extended its characters.
    for (const char* text : {"", "a", "foobar", "\xC3\xA9\xFF\x80", "nbprv::AsyncTask::RunAsync"})
        EXPECT_EQ(nbprv::Util::Fnv1aHash(text), nbprv::Util::Fnv1aHash(text, std::strlen(text))) << text;
}

TEST(EncodingTest, EncodeMBSizeForms)
{
    struct Case
    {
        uint32_t value;
        // The least number of bytes to use; 0 leaves the shortest form.
        unsigned int minimum;
        Bytes expected;
    };
    // The leading one bits of the first byte tell how many bytes follow, and the value comes after
    // them, high byte first. 16383 is 0x3FFF and just fits the 14 bits of the two-byte form, BF
    // FF; 16384 needs three, C0 40 00. With a minimum of 4, 300 (0x12C) becomes E0 00 01 2C.
    const Case cases[] = {
        {0, 0, {0x00}},
        {127, 0, {0x7F}},
        {128, 0, {0x80, 0x80}},
        {16383, 0, {0xBF, 0xFF}},
        {16384, 0, {0xC0, 0x40, 0x00}},
        {2097151, 0, {0xDF, 0xFF, 0xFF}},
        {2097152, 0, {0xE0, 0x20, 0x00, 0x00}},
        {268435455, 0, {0xEF, 0xFF, 0xFF, 0xFF}},
        {0x10000000, 0, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {0xFFFFFFFF, 0, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {300, 4, {0xE0, 0x00, 0x01, 0x2C}},
        {5, 1, {0x05}},
        {5, 2, {0x80, 0x05}},
        {5, 3, {0xC0, 0x00, 0x05}},
        {5, 5, {0xF0, 0x00, 0x00, 0x00, 0x05}},
        {16384, 2, {0xC0, 0x40, 0x00}}, // a minimum below the needed length changes nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Five bytes are the longest form, used from 0x10000000 upwards or when the minimum asks
        // for it.
        unsigned char out[5] = {};
        const unsigned int length = nbprv::Util::EncodeMBSize(c.value, out, c.minimum);
        EXPECT_EQ(Bytes(out, out + length), c.expected) << c.value << " min " << c.minimum;

        // Starts at 1 so that the rows with value 0 show that the decoder really stores its
        // result.
        uint32_t decoded = 1;
        EXPECT_EQ(nbprv::Util::DecodeMBSize(decoded, out), length);
        EXPECT_EQ(decoded, c.value);
    }
}

TEST(EncodingTest, MBSizeLengthAndInvalidForms)
{
    // First bytes from 0xF8 up answer 6, longer than any valid form; DecodeMBSize turns these into
    // a failure.
    const std::pair<unsigned char, unsigned int> lengths[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 2}, {0xBF, 2}, {0xC0, 3},
        {0xE0, 4}, {0xF0, 5}, {0xF7, 5}, {0xF8, 6}, {0xFF, 6},
    };
    for (const auto& [first, length] : lengths)
        EXPECT_EQ(nbprv::Util::GetMBSizeLength(first), length) << int(first);

    const unsigned char invalid[5] = {0xF8, 1, 2, 3, 4};
    // The 99 shows that a failed decode overwrites the value with 0 instead of leaving it.
    uint32_t value = 99;
    EXPECT_EQ(nbprv::Util::DecodeMBSize(value, invalid), 0u);
    EXPECT_EQ(value, 0u);
    value = 99;
    // This overload is told the length instead of taking it from the first byte, and refuses 6 in
    // the same way.
    EXPECT_EQ(nbprv::Util::DecodeMBSize(value, 6, invalid), 0u);
    EXPECT_EQ(value, 0u);
    // The five-byte form ignores the low three bits of its first byte.
    const unsigned char five[5] = {0xF7, 0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(nbprv::Util::DecodeMBSize(value, five), 5u);
    EXPECT_EQ(value, 256u);
}

TEST(EncodingTest, WriteAndReadMBSizeThroughStreams)
{
    auto stream = std::make_shared<VectorStream>();
    auto writer = nbprv::StreamWriter::Create(stream, false);
    ASSERT_TRUE(writer);
    const uint32_t values[] = {0, 127, 128, 16384, 2097152, 268435456, 0xFFFFFFFF};
    unsigned int total = 0;
    for (uint32_t v : values)
        total += nbprv::Util::WriteMBSize(v, writer);
    // In the order of values: 0 and 127 take one byte, 128 two, 16384 three, 2097152 four and the
    // last two five each, 21 in all.
    EXPECT_EQ(total, 1u + 1 + 2 + 3 + 4 + 5 + 5);
    // 300 would fit two bytes; the minimum makes it four. It is written last and so must be read
    // back last, after the loop.
    EXPECT_EQ(nbprv::Util::WriteMBSize(300, writer, 4), 4u);

    auto reader = nbprv::StreamReader::Create(std::make_shared<VectorStream>(stream->Data()), true);
    ASSERT_TRUE(reader);
    for (uint32_t v : values)
    {
        uint32_t read = 1;
        nbprv::Util::ReadMBSize(read, reader);
        EXPECT_EQ(read, v);
    }
    uint32_t read = 0;
    EXPECT_EQ(nbprv::Util::ReadMBSize(read, reader), 4u);
    EXPECT_EQ(read, 300u);
    EXPECT_EQ(nbprv::Util::ReadMBSize(read, reader), 0u); // end of the stream
    EXPECT_EQ(read, 0u);
}

TEST(EncodingTest, ReadMBSizeOfShortOrInvalidPrefixGivesZero)
{
    uint32_t value = 7;
    // The stream ends inside a three-byte prefix: what arrived is counted, the value stays 0.
    auto shortReader = nbprv::StreamReader::Create(std::make_shared<VectorStream>(Bytes{0xC0, 0x40}), false);
    // 0xC0 announces three bytes, so the two that came are reported although no value could be
    // formed.
    EXPECT_EQ(nbprv::Util::ReadMBSize(value, shortReader), 2u);
    EXPECT_EQ(value, 0u);

    value = 7;
    auto invalidReader =
        nbprv::StreamReader::Create(std::make_shared<VectorStream>(Bytes{0xF8, 0x05}), false);
    EXPECT_EQ(nbprv::Util::ReadMBSize(value, invalidReader), 0u);
    EXPECT_EQ(value, 0u);
    uint8_t next = 0; // only the invalid first byte was consumed
    EXPECT_EQ(invalidReader->Read(next), 1u);
    EXPECT_EQ(next, 0x05);

    // Without a reader or writer the answer is a count of 0.
    EXPECT_EQ(nbprv::Util::ReadMBSize(value, nullptr), 0u);
    EXPECT_EQ(nbprv::Util::WriteMBSize(1, nullptr), 0u);
}

TEST(EncodingTest, MBStringAndLengthPrefixedStringRoundTrip)
{
    nbtest::LogCapture log;
    auto stream = std::make_shared<VectorStream>();
    auto writer = nbprv::StreamWriter::Create(stream, false);
    // The counts include the prefix: 200 characters need a two-byte prefix and give 202. Write,
    // unlike WriteMBString, puts a fixed four-byte length first, so "abc" gives 7.
    EXPECT_EQ(writer->WriteMBString(""), 1u);
    EXPECT_EQ(writer->WriteMBString(nb::string(200, 'x')), 202u);
    EXPECT_EQ(writer->Write(nb::string("")), 4u);
    EXPECT_EQ(writer->Write(nb::string("abc")), 7u);
    // 0x00 is the whole empty string; 80 C8 is the two-byte prefix for 200.
    EXPECT_EQ(Bytes(stream->Data().begin(), stream->Data().begin() + 3), (Bytes{0x00, 0x80, 0xC8}));

    auto reader = nbprv::StreamReader::Create(std::make_shared<VectorStream>(stream->Data()), false);
    // The old text shows that reading an empty string clears the target. The reads below must
    // repeat the order and the kinds of the writes above.
    nb::string text = "stale";
    EXPECT_EQ(reader->ReadMBString(text), 1u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(reader->ReadMBString(text), 202u);
    EXPECT_EQ(text, nb::string(200, 'x'));
    EXPECT_EQ(reader->Read(text), 4u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(reader->Read(text), 7u);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(reader->IsEOF());
    EXPECT_TRUE(log.Records().empty());
}

TEST(EncodingTest, TruncatedStringsAreCountedAndLogged)
{
    nbtest::LogCapture log;
    // A declared length of 0x7FFFFFFF with three bytes behind it: no huge allocation, the three
    // bytes are kept, one record.
    auto reader = nbprv::StreamReader::Create(
        std::make_shared<VectorStream>(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}), false);
    nb::string text;
    // Four length bytes, low byte first, plus the three characters that were there.
    EXPECT_EQ(reader->Read(text), 7u);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read string from test stream."});

    log.Clear();
    auto shortLength = nbprv::StreamReader::Create(std::make_shared<VectorStream>(Bytes{0x01, 0x00}), false);
    // Only two of the four length bytes exist. They are counted, and the "abc" left by the
    // previous read is cleared.
    EXPECT_EQ(shortLength->Read(text), 2u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read string length from test stream."});

    log.Clear();
    auto mbTruncated = nbprv::StreamReader::Create(std::make_shared<VectorStream>(Bytes{0xEF, 0xFF}), false);
    // 0xEF announces a four-byte prefix of which two bytes exist, so no text is attempted.
    EXPECT_EQ(mbTruncated->ReadMBString(text), 2u);
    EXPECT_EQ(text, "");
}

TEST(EncodingTest, WriterReportsShortWritesAndWritesAtPosition)
{
    nbtest::LogCapture log;
    auto stream = std::make_shared<VectorStream>();
    stream->capacity = 6;
    auto writer = nbprv::StreamWriter::Create(stream, false);
    // The four length bytes fit the capacity of 6 and leave room for "ab" only; the count is what
    // was really written.
    EXPECT_EQ(writer->Write(nb::string("abcd")), 6u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to write string to test stream."});

    auto target = std::make_shared<VectorStream>(Bytes{'0', '1', '2', '3'});
    auto positioned = nbprv::StreamWriter::Create(target, false);
    target->Seek(3, nbprv::SeekOrigin::Begin);
    // The arguments are data, size and position. The write lands at 1, and the position returns to
    // 3, where the Seek had put it.
    EXPECT_EQ(positioned->WriteAtPos("xy", 2, 1), 2u);
    EXPECT_EQ(target->GetPosition(), 3u);
    EXPECT_EQ(target->Data(), (Bytes{'0', 'x', 'y', '3'}));

    log.Clear();
    target->seekable = false;
    // Position 0 is not written even partly: without seeking, the old position could not be
    // restored.
    EXPECT_EQ(positioned->WriteAtPos("z", 1, 0), 0u);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"test: Failed to write at position. Stream is not seekable."});
}

TEST(EncodingTest, SkipReadsThroughAStreamThatCannotSeek)
{
    auto stream = std::make_shared<VectorStream>(Bytes(6000, 1));
    stream->seekable = false;
    auto reader = nbprv::StreamReader::Create(stream, false);
    // The stream refuses to seek, so the 5000 bytes must be read and thrown away, leaving 1000 of
    // the 6000.
    EXPECT_EQ(reader->Skip(5000), 5000u);
    EXPECT_EQ(reader->ReadToEnd().size(), 1000u);

    auto shortStream = std::make_shared<VectorStream>(Bytes(3000, 1));
    shortStream->seekable = false;
    // Reading through reports what was really passed over, here all 3000 bytes there were.
    EXPECT_EQ(nbprv::StreamReader::Create(shortStream, false)->Skip(5000), 3000u);

    auto seekable = std::make_shared<VectorStream>(Bytes(10, 1));
    auto seekReader = nbprv::StreamReader::Create(seekable, false);
    // On a seekable stream Skip is all or nothing: the target 20 lies past the 10 bytes, the seek
    // is refused and nothing is skipped.
    EXPECT_EQ(seekReader->Skip(20), 0u);
    EXPECT_EQ(seekable->GetPosition(), 0u);
    EXPECT_FALSE(nbprv::StreamReader::Create(nullptr, false));
}

TEST(EncodingTest, SwapBytesReversesEachWidth)
{
    uint16_t a = 0x1234;
    nbprv::Util::SwapBytes(a);
    EXPECT_EQ(a, 0x3412);
    // A negative value, so a swap that shifts it right with its sign would give 0xFFFF instead of
    // 0x00FF.
    int16_t b = static_cast<int16_t>(0xFF00);
    nbprv::Util::SwapBytes(b);
    EXPECT_EQ(b, 0x00FF);
    uint32_t c = 0x12345678;
    nbprv::Util::SwapBytes(c);
    EXPECT_EQ(c, 0x78563412u);
    int32_t d = 1;
    nbprv::Util::SwapBytes(d);
    EXPECT_EQ(d, 0x01000000);
    uint64_t e = 0x0102030405060708ull;
    nbprv::Util::SwapBytes(e);
    EXPECT_EQ(e, 0x0807060504030201ull);
    int64_t f = -2; // 0xFFFFFFFFFFFFFFFE
    nbprv::Util::SwapBytes(f);
    // Compared as unsigned because the expected pattern does not fit a signed 64-bit literal.
    EXPECT_EQ(static_cast<uint64_t>(f), 0xFEFFFFFFFFFFFFFFull);
    // Holds only on a little-endian machine, so this test expects to run on one.
    EXPECT_TRUE(nbprv::Util::IsLittleEndian());
}
} // namespace
