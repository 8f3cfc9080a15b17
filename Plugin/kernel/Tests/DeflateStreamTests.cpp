/*
 * Checks the compressing and decompressing streams from outside, by pulling bytes through Read and
 * comparing them with known data. Input mostly comes from seeded helpers, sits in an in-memory
 * inner stream, and is drained with ReadAll. Framing has to agree on both sides, raw with raw and
 * zlib with zlib, except where a mismatch is the case under test. The last test turns to the
 * stream's properties and to who closes the inner stream.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/DeflateStream.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"
#include "Plugin/kernel/Utilities/Compression.h"

namespace
{
using Bytes = std::string;
using nbprv::DeflateStream;

// Builds compressible text that is the same on each run: the seed is fixed and mt19937's sequence
// is set by the standard. Whole words are appended until the size is reached, so the last one may
// overshoot and is cut by the resize.
Bytes TextBytes(size_t size)
{
    static const char* const words[] = {"stream ", "deflate ", "window ", "block\n", "huffman "};
    std::mt19937 random(5);
    Bytes out;
    while (out.size() < size)
        out += words[random() % 5];
    out.resize(size);
    return out;
}

// Noise from a fixed seed, which deflate can hardly shrink, so the round trip also covers input
// with next to no repeats.
Bytes RandomBytes(size_t size)
{
    std::mt19937 random(9);
    Bytes out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

std::shared_ptr<nbtest::ScriptedStream> Inner(const Bytes& bytes)
{
    return std::make_shared<nbtest::ScriptedStream>(bytes, "inner");
}

// Drains a stream and takes a short read as its end, so it relies on Read filling the whole piece
// until the data runs out. With 20000 bytes and pieces of 10000 the reads return 10000, 10000 and
// 0. The guard bounds the loop if a stream never reports its end.
Bytes ReadAll(nbprv::IStream& stream, uint32_t piece = 10000)
{
    Bytes out;
    std::vector<char> buffer(piece);
    for (int guard = 0; guard < 1000000; ++guard)
    {
        const uint32_t n = stream.Read(buffer.data(), piece);
        out.append(buffer.data(), n);
        if (n < piece)
            break;
    }
    return out;
}

TEST(DeflateStreamTest, CompressorsAndDecompressorsRoundTrip)
{
    for (const Bytes& data : {TextBytes(50000), RandomBytes(20000), Bytes("a")})
    {
        for (const bool raw : {true, false})
        {
            auto compressor = raw ? DeflateStream::CreateRawCompressor(Inner(data), 1, false)
                                  : DeflateStream::CreateZlibCompressor(Inner(data), 1, false);
            ASSERT_TRUE(compressor);
            const Bytes packed = ReadAll(*compressor);
            EXPECT_TRUE(compressor->IsEOF());
            // A zero-length read at the end must cope with a null buffer.
            EXPECT_EQ(compressor->Read(nullptr, 0), 0u);

            // The one-shot helpers read what the stream wrote.
            std::vector<uint8_t> inflated;
            // The helper gets the same raw flag, since it must know whether to expect the zlib
            // header and checksum.
            ASSERT_TRUE(nbprv::Util::Inflate(packed.data(), packed.size(), raw, inflated)) << raw;
            EXPECT_TRUE(Bytes(inflated.begin(), inflated.end()) == data);

            auto decompressor = raw ? DeflateStream::CreateRawDecompressor(Inner(packed), false)
                                    : DeflateStream::CreateZlibDecompressor(Inner(packed), false);
            ASSERT_TRUE(decompressor);
            EXPECT_FALSE(decompressor->IsEOF());
            EXPECT_TRUE(ReadAll(*decompressor) == data) << raw;
            char extra;
            EXPECT_EQ(decompressor->Read(&extra, 1), 0u);
            EXPECT_TRUE(decompressor->IsEOF());
        }
    }
}

TEST(DeflateStreamTest, ByteByByteReadsGiveTheSameBytes)
{
    const Bytes data = TextBytes(20000);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(nbprv::Util::Deflate(data.data(), data.size(), false, packed));
    auto decompressor =
        DeflateStream::CreateZlibDecompressor(Inner(Bytes(packed.begin(), packed.end())), false);
    ASSERT_TRUE(decompressor);
    Bytes out;
    // ReadByte returns a wider signed type, so a negative value can mark the end without clashing
    // with byte values 0 to 255.
    for (int32_t byte; (byte = decompressor->ReadByte()) >= 0;)
        out += static_cast<char>(byte);
    EXPECT_TRUE(out == data);
    EXPECT_TRUE(decompressor->IsEOF());
}

TEST(DeflateStreamTest, EmptyInputCompressesToAShortStream)
{
    auto compressor = DeflateStream::CreateRawCompressor(nbprv::MemoryStream::Create(), 0, false);
    ASSERT_TRUE(compressor);
    const Bytes packed = ReadAll(*compressor);
    // Even without data a deflate stream needs a final block, so the output is short but not
    // empty.
    EXPECT_FALSE(packed.empty());
    EXPECT_LE(packed.size(), 8u);
    auto decompressor = DeflateStream::CreateRawDecompressor(Inner(packed), false);
    char byte;
    EXPECT_EQ(decompressor->Read(&byte, 1), 0u);
    EXPECT_TRUE(decompressor->IsEOF());
    EXPECT_EQ(decompressor->Read(&byte, 1), 0u);
}

TEST(DeflateStreamTest, BadInputEndsTheStreamEarly)
{
    const Bytes data = TextBytes(30000);
    std::vector<uint8_t> zlibPacked;
    ASSERT_TRUE(nbprv::Util::Deflate(data.data(), data.size(), false, zlibPacked));
    const Bytes zlibBytes(zlibPacked.begin(), zlibPacked.end());
    std::vector<uint8_t> rawPacked;
    ASSERT_TRUE(nbprv::Util::Deflate(data.data(), data.size(), true, rawPacked));
    const Bytes rawBytes(rawPacked.begin(), rawPacked.end());
    Bytes corrupt = rawBytes;
    // The first third stays intact so decoding can start. After that each seventh byte changes,
    // because an XOR with a nonzero value never gives the same byte back. With 9000 bytes,
    // positions 3000, 3007, 3014 and so on are hit.
    for (size_t i = corrupt.size() / 3; i < corrupt.size(); i += 7)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);

    struct Case
    {
        const char* what;
        bool raw;
        Bytes input;
    };
    const Case cases[] = {
        {"zlib-framed data in a raw decompressor", true, zlibBytes},
        {"raw data in a zlib decompressor", false, rawBytes},
        {"truncated raw data", true, rawBytes.substr(0, rawBytes.size() / 2)},
        {"truncated zlib data", false, zlibBytes.substr(0, zlibBytes.size() / 2)},
        {"corrupt raw data", true, corrupt},
        {"empty input", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto stream = c.raw ? DeflateStream::CreateRawDecompressor(Inner(c.input), false)
                            : DeflateStream::CreateZlibDecompressor(Inner(c.input), false);
        // Bad input does not make the factory fail; it shows up later, as reads that come back
        // short.
        ASSERT_TRUE(stream);
        const Bytes out = ReadAll(*stream, 4000);
        EXPECT_LT(out.size(), data.size()) << c.what;
        // What came out before the failure must be a prefix of the text. Corrupt data is exempt,
        // since altered codes can decode to wrong bytes before an error is noticed. The exemption
        // looks for "corrupt" in the case's name, so renaming that case changes what is checked.
        EXPECT_TRUE(data.compare(0, out.size(), out) == 0 ||
                    std::string(c.what).find("corrupt") != std::string::npos)
            << c.what;
        EXPECT_TRUE(stream->IsEOF()) << c.what;
        char byte;
        EXPECT_EQ(stream->Read(&byte, 1), 0u) << c.what;
    }
}

TEST(DeflateStreamTest, LevelCodesSelectTheCodecLevel)
{
    const Bytes data = TextBytes(100000);
    std::vector<size_t> sizes;
    // The order fixes the indexes used below: sizes[3] belongs to code 3 and sizes[4] to the
    // unknown code 77.
    for (const int level : {0, 1, 2, 3, 77})
    {
        auto compressor = DeflateStream::CreateCompressor(Inner(data), level, true, false);
        ASSERT_TRUE(compressor);
        const Bytes packed = ReadAll(*compressor);
        sizes.push_back(packed.size());
        auto back = DeflateStream::CreateRawDecompressor(Inner(packed), false);
        EXPECT_TRUE(ReadAll(*back) == data) << level;
    }
    EXPECT_LE(sizes[0], sizes[1]);    // 9 against 6
    EXPECT_LE(sizes[1], sizes[2]);    // 6 against 1
    EXPECT_GT(sizes[3], data.size()); // stored: the data plus block headers
    EXPECT_EQ(sizes[4], sizes[1]);    // unknown codes are the default

    // The mode-taking factory compresses at code 3 (stored), and decompresses otherwise.
    auto stored = DeflateStream::Create(Inner(data), DeflateStream::kCompress, false, false);
    const Bytes packed = ReadAll(*stored);
    EXPECT_GT(packed.size(), data.size());
    auto back = DeflateStream::Create(Inner(packed), 5, false, false);
    EXPECT_TRUE(ReadAll(*back) == data);
}

TEST(DeflateStreamTest, StreamPropertiesCloseAndLeaveOpen)
{
    EXPECT_FALSE(DeflateStream::CreateRawDecompressor(nullptr, true));
    EXPECT_FALSE(DeflateStream::Create(nullptr, 0, true, true));

    // The test keeps its own reference so closeCalls can still be read after each wrapper is gone.
    auto inner = Inner("data");
    {
        auto stream = DeflateStream::CreateRawCompressor(inner, 1, true);
        ASSERT_TRUE(stream);
        EXPECT_TRUE(stream->CanRead());
        EXPECT_FALSE(stream->CanWrite());
        EXPECT_FALSE(stream->CanSeek());
        EXPECT_FALSE(stream->HasLength());
        EXPECT_FALSE(stream->Seek(0, nbprv::SeekOrigin::Begin));
        EXPECT_EQ(stream->Write("x", 1), 0u);
        EXPECT_EQ(stream->WriteByte(1), 0u);
        EXPECT_EQ(stream->GetPosition(), 0u);
        EXPECT_EQ(stream->GetLength(), 0u);
        EXPECT_EQ(stream->GetBuffer(), nullptr);
        EXPECT_STREQ(stream->GetName(), "inner");
    }
    EXPECT_EQ(inner->closeCalls, 0); // destroyed with leaveOpen: inner stays open
    {
        auto stream = DeflateStream::CreateRawCompressor(inner, 1, true);
        stream->Close(); // Close reaches the inner stream whatever leaveOpen says
        EXPECT_EQ(inner->closeCalls, 1);
    }
    // The destructor adds no second close here, because leaveOpen was set.
    EXPECT_EQ(inner->closeCalls, 1);
    {
        auto stream = DeflateStream::CreateRawDecompressor(inner, false);
    }
    EXPECT_EQ(inner->closeCalls, 2); // destroyed without leaveOpen: inner closed
}
} // namespace
