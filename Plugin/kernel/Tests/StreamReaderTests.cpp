#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace
{
using nbprv::MemoryStream;
using nbprv::StreamReader;
using nbprv::StreamWriter;
using nbtest::ScriptedStream;

std::shared_ptr<MemoryStream> StreamOf(const std::string& bytes, const char* name = "mem")
{
    return MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), false, true, name);
}

TEST(StreamReaderTest, MBStringsRoundTripAtThePrefixBoundaries)
{
    struct Case
    {
        uint32_t length;
        uint32_t prefixBytes;
        uint8_t firstByte;
    };
    const Case cases[] = {
        {0, 1, 0x00},     {1, 1, 0x01},     {127, 1, 0x7F},     {128, 2, 0x80},
        {16383, 2, 0xBF}, {16384, 3, 0xC0}, {2097151, 3, 0xDF}, {2097152, 4, 0xE0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        nb::string text(c.length, '\0');
        for (uint32_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        auto stream = MemoryStream::Create("mb");
        auto writer = StreamWriter::Create(stream, false);
        EXPECT_EQ(writer->WriteMBString(text), c.prefixBytes + c.length);
        ASSERT_EQ(stream->GetLength(), c.prefixBytes + c.length);
        EXPECT_EQ(static_cast<const uint8_t*>(stream->GetBuffer())[0], c.firstByte);

        ASSERT_TRUE(stream->Seek(0, nbprv::SeekOrigin::Begin));
        auto reader = StreamReader::Create(stream, false);
        nb::string back = "stale";
        EXPECT_EQ(reader->ReadMBString(back), c.prefixBytes + c.length);
        EXPECT_EQ(back, text);
        EXPECT_TRUE(reader->IsEOF());
    }
}

TEST(StreamReaderTest, LargePrefixFormsThroughTheEncoderAndDecoder)
{
    struct Case
    {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {268435455u, {0xEF, 0xFF, 0xFF, 0xFF}},
        {268435456u, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {0xFFFFFFFFu, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        unsigned char encoded[5] = {};
        const unsigned int length = nbprv::Util::EncodeMBSize(c.value, encoded);
        ASSERT_EQ(length, c.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + length), c.bytes);
        uint32_t decoded = 0;
        EXPECT_EQ(nbprv::Util::DecodeMBSize(decoded, encoded), length);
        EXPECT_EQ(decoded, c.value);

        // The reader takes the same prefix from a stream; the body is missing here, so the text
        // is empty and one string message is logged.
        nbtest::LogCapture log;
        auto reader = StreamReader::Create(StreamOf(std::string(encoded, encoded + length)), false);
        nb::string text;
        EXPECT_EQ(reader->ReadMBString(text), length);
        EXPECT_EQ(text, "");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read string from mem stream."});
    }
}

TEST(StreamReaderTest, LengthCutShortInsideThePrefix)
{
    for (const std::string& bytes : {std::string(""), std::string("\x05", 1), std::string("\x05\x00", 2),
                                    std::string("\x05\x00\x00", 3)})
    {
        SCOPED_TRACE(bytes.size());
        nbtest::LogCapture log;
        auto reader = StreamReader::Create(StreamOf(bytes, "short"), false);
        nb::string text = "stale";
        EXPECT_EQ(reader->Read(text), bytes.size());
        EXPECT_EQ(text, "");
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"Failed to read string length from short stream."});
    }
}

TEST(StreamReaderTest, BodyCutShortKeepsTheBytesObtained)
{
    struct Case
    {
        std::string bytes;
        bool mb;
        uint32_t result;
        std::string text;
    };
    const std::string longBody(3000, 'q');
    const Case cases[] = {
        {std::string("\x0A\x00\x00\x00"
                     "abc",
                     7),
         false, 7, "abc"},
        {std::string("\x0A\x00\x00\x00", 4), false, 4, ""},
        {std::string("\xFF\xFF\xFF\x7F", 4) + longBody, false, 4 + 3000, longBody},
        {std::string("\x0A"
                     "abc",
                     4),
         true, 4, "abc"},
        {std::string("\x81\x00"
                     "xy",
                     4),
         true, 4, "xy"},
        {std::string("\xF0\x7F\xFF\xFF\xFF", 5) + longBody, true, 5 + 3000, longBody},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mb << " " << c.bytes.size());
        nbtest::LogCapture log;
        auto reader = StreamReader::Create(StreamOf(c.bytes, "cut"), false);
        nb::string text;
        EXPECT_EQ(c.mb ? reader->ReadMBString(text) : reader->Read(text), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read string from cut stream."});
    }
}

TEST(StreamReaderTest, DeclaredLengthNeverReservesMoreThanTheStreamHolds)
{
    // 2 GiB declared, 3000 bytes present: the text ends with about what arrived.
    const std::string body(3000, 'r');
    const std::string bytes = std::string("\xFF\xFF\xFF\x7F", 4) + body;
    {
        auto reader = StreamReader::Create(StreamOf(bytes), false);
        nbtest::LogCapture log;
        nb::string text;
        EXPECT_EQ(reader->Read(text), 3004u);
        EXPECT_EQ(text, body);
        EXPECT_LE(text.capacity(), 2 * body.size());
    }
    {
        // Without a length the text grows as the bytes arrive.
        auto unsized = std::make_shared<ScriptedStream>(bytes);
        unsized->hasLength = false;
        auto reader = StreamReader::Create(unsized, false);
        nbtest::LogCapture log;
        nb::string text;
        EXPECT_EQ(reader->Read(text), 3004u);
        EXPECT_EQ(text, body);
        EXPECT_LE(text.capacity(), 2 * body.size());
    }
}

TEST(StreamReaderTest, MalformedMBPrefixesConsumeAtMostTheirBytes)
{
    struct Case
    {
        std::string bytes;
        uint32_t result;
        uint32_t position;
    };
    const Case cases[] = {
        {"", 0, 0}, // not even the first byte
        {std::string("\xF8"
                     "abc",
                     4),
         1, 1}, // 11111xxx is no prefix
        {std::string("\xFF\xFF", 2), 1, 1},
        {std::string("\xC0", 1), 1, 1},             // 3-byte prefix with nothing behind
        {std::string("\xE0\x01", 2), 2, 2},         // 4-byte prefix cut after 2
        {std::string("\xF0\x01\x02\x03", 4), 4, 4}, // 5-byte prefix cut after 4
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        nbtest::LogCapture log;
        auto stream = StreamOf(c.bytes);
        auto reader = StreamReader::Create(stream, false);
        nb::string text = "stale";
        EXPECT_EQ(reader->ReadMBString(text), c.result);
        EXPECT_EQ(text, "");
        EXPECT_EQ(stream->GetPosition(), c.position);
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(StreamReaderTest, FixedWidthValuesAreRawLittleEndianBytes)
{
    const std::string bytes = std::string("\x01", 1) + std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8) +
                              std::string("\xFE\xFF\xFF\xFF", 4) + std::string("\x80", 1) +
                              std::string("\x34\x12", 2) + std::string("\x78\x56\x34\x12", 4) +
                              std::string("\x00\x00\xC0\x3F", 4) + std::string("\xAB", 1) +
                              std::string(20, '\x5A') + std::string("\x01\x02\x03", 3);
    auto reader = StreamReader::Create(StreamOf(bytes), false);
    bool flag = false;
    uint64_t wide = 0;
    int32_t signed32 = 0;
    int8_t signed8 = 0;
    uint16_t half = 0;
    uint32_t word = 0;
    float real = 0;
    uint8_t octet = 0;
    std::array<uint8_t, 20> block{};
    EXPECT_EQ(reader->Read(flag), 1u);
    EXPECT_EQ(reader->Read(wide), 8u);
    EXPECT_EQ(reader->Read(signed32), 4u);
    EXPECT_EQ(reader->Read(signed8), 1u);
    EXPECT_EQ(reader->Read(half), 2u);
    EXPECT_EQ(reader->Read(word), 4u);
    EXPECT_EQ(reader->Read(real), 4u);
    EXPECT_EQ(reader->Read(octet), 1u);
    EXPECT_EQ(reader->Read(block), 20u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(wide, 0x1122334455667788ull);
    EXPECT_EQ(signed32, -2);
    EXPECT_EQ(signed8, -128);
    EXPECT_EQ(half, 0x1234);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(real, 1.5f);
    EXPECT_EQ(octet, 0xAB);
    EXPECT_EQ(block, (std::array<uint8_t, 20>{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                              0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
    // Three bytes left: a 4-byte value is incomplete and the count says so.
    word = 0;
    EXPECT_EQ(reader->Read(word), 3u);
    EXPECT_EQ(reader->Read(word), 0u);

    // The writer lays the same values out identically.
    auto out = MemoryStream::Create("out");
    auto writer = StreamWriter::Create(out, false);
    EXPECT_EQ(writer->Write(true) + writer->Write(static_cast<uint64_t>(0x1122334455667788ull)) +
                  writer->Write(static_cast<int32_t>(-2)) + writer->Write(static_cast<int8_t>(-128)) +
                  writer->Write(static_cast<uint16_t>(0x1234)) +
                  writer->Write(static_cast<uint32_t>(0x12345678u)) + writer->Write(1.5f) +
                  writer->Write(static_cast<uint8_t>(0xAB)) + writer->Write(block) +
                  writer->Write(static_cast<const void*>("\x01\x02\x03"), 3),
              bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(out->GetBuffer()), out->GetLength()), bytes);
}

TEST(StreamReaderTest, SkipSeeksOrReadsThrough)
{
    {
        auto stream = std::make_shared<ScriptedStream>(std::string(6000, 's'));
        stream->seekable = false;
        auto reader = StreamReader::Create(stream, false);
        EXPECT_EQ(reader->Skip(5000), 5000u);
        EXPECT_EQ(stream->readCalls, 2); // 4096, then 904
        EXPECT_EQ(stream->position, 5000u);
        EXPECT_EQ(reader->ReadToEnd().size(), 1000u);
    }
    {
        auto stream = std::make_shared<ScriptedStream>(std::string(3000, 's'));
        stream->seekable = false;
        EXPECT_EQ(StreamReader::Create(stream, false)->Skip(5000), 3000u);
    }
    auto memory = StreamOf("0123456789");
    auto reader = StreamReader::Create(memory, false);
    EXPECT_EQ(reader->Skip(4), 4u);
    EXPECT_EQ(memory->GetPosition(), 4u);
    EXPECT_EQ(reader->Skip(7), 0u); // past the end: refused, position kept
    EXPECT_EQ(memory->GetPosition(), 4u);
    EXPECT_EQ(reader->Skip(6), 6u);
    EXPECT_TRUE(reader->IsEOF());
}

TEST(StreamReaderTest, ReadToEndCollectsEverythingLeft)
{
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    auto stream = std::make_shared<ScriptedStream>(bytes);
    stream->maxRead = 700;
    stream->position = 10;
    auto reader = StreamReader::Create(stream, false);
    EXPECT_EQ(reader->ReadToEnd(), bytes.substr(10));
    EXPECT_EQ(reader->ReadToEnd(), "");

    auto unreadable = std::make_shared<ScriptedStream>("abc");
    unreadable->readable = false;
    EXPECT_EQ(StreamReader::Create(unreadable, false)->ReadToEnd(), "");
}

TEST(StreamReaderTest, LifecycleSelfAndClosing)
{
    EXPECT_FALSE(StreamReader::Create(std::shared_ptr<nbprv::IStream>(), true));
    for (const bool closeOnDestroy : {false, true})
    {
        auto stream = std::make_shared<ScriptedStream>("abc");
        {
            auto reader = StreamReader::Create(stream, closeOnDestroy);
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->GetSelf(), reader);
            EXPECT_EQ(reader->GetStream(), stream);
            EXPECT_FALSE(reader->IsEOF());
        }
        EXPECT_EQ(stream->closeCalls, closeOnDestroy ? 1 : 0);
        EXPECT_EQ(stream.use_count(), 1); // released either way
    }
    auto stream = std::make_shared<ScriptedStream>("abc");
    auto reader = StreamReader::Create(stream, false);
    reader->Close();
    EXPECT_EQ(stream->closeCalls, 1);

    // A memory stream at its end can no longer be read: the reader is at its end.
    auto memory = StreamOf("ab");
    ASSERT_TRUE(memory->Seek(0, nbprv::SeekOrigin::End));
    EXPECT_TRUE(StreamReader::Create(memory, false)->IsEOF());
}
} // namespace
