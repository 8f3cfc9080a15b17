/*
 * Checks the block-based compressed stream format, the LZ4 and deflate helpers beneath or beside
 * it, and the listing of zip entries. Small helpers build streams, headers and blocks byte by
 * byte, so the tests can compare the codec's output with a known layout and feed it damaged input.
 * A compressed stream is a 12-byte header of three little-endian words (signature, work buffer
 * size, total unpacked size), followed by blocks that start with their packed and unpacked sizes.
 * Most round trips go through memory streams, and a scripted stream stands in where the
 * destination must have no memory buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"
#include "Plugin/kernel/Utilities/Compression.h"

namespace
{
namespace fs = std::filesystem;
using Bytes = std::string;
using nbprv::Util::kCompressedStreamBlockSize;

// The C++ standard fixes the mt19937 sequence, so a seed gives the same bytes on every run. Such
// data hardly compresses, which exercises the worst case for packed sizes.
Bytes RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

// Compressible text: words from a small vocabulary.
Bytes TextBytes(size_t size)
{
    static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon "};
    // The seed is fixed, so two calls with the same size return equal text. The zip test relies on
    // this when it rebuilds the expected contents instead of keeping them.
    std::mt19937 random(7);
    Bytes out;
    while (out.size() < size)
        out += words[random() % 5];
    // The loop stops at or past the wanted size, so the last word may be cut in the middle.
    out.resize(size);
    return out;
}

std::shared_ptr<nbprv::MemoryStream> Memory(const Bytes& bytes)
{
    // The name matters: Compress derives its default result name from it, giving "Compressed
    // source" in the empty-source test.
    return nbprv::MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), true, true,
                                       "source");
}

Bytes Contents(nbprv::IStream& stream)
{
    // Takes the whole buffer whatever the current position is. A null buffer counts as empty,
    // since a string may not be built from a null pointer.
    const auto* data = static_cast<const char*>(stream.GetBuffer());
    return data != nullptr ? Bytes(data, stream.GetLength()) : Bytes();
}

uint32_t U32At(const Bytes& bytes, size_t at)
{
    // Each char goes through uint8_t first, because char may be signed: 0xAA would otherwise widen
    // to 0xFFFFFFAA and overwrite the higher bytes. The caller makes sure that four bytes exist
    // from the given offset.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

void Put32(Bytes& out, uint32_t value)
{
    // Lowest byte first, independent of the machine's own byte order: 0xC0AA5E55 becomes 55 5E AA
    // C0.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Takes the two sizes unchecked, so that a test can state values which contradict the blocks that
// follow.
Bytes Header(uint32_t workBufferSize, uint32_t size)
{
    Bytes out;
    Put32(out, 0xC0AA5E55u);
    Put32(out, workBufferSize);
    Put32(out, size);
    return out;
}

// One block: the LZ4 encoding of data, with the sizes written as given (or as they are).
Bytes Block(const Bytes& data, int64_t packedSize = -1, int64_t unpackedSize = -1)
{
    // The bound is the room needed for the worst case, so packing cannot run out of space even
    // when the data grows; the string is then trimmed to the length really written.
    Bytes packed(static_cast<size_t>(nbprv::Util::LZ4CompressBound(static_cast<int>(data.size()))), '\0');
    const int n = nbprv::Util::LZ4Compress(data.data(), packed.data(), static_cast<int>(data.size()));
    packed.resize(static_cast<size_t>(n));
    Bytes out;
    // Only negative arguments mean the real size; 0 would be written as given. The packed bytes
    // stay valid either way, so a test can make just one size field lie.
    Put32(out, packedSize >= 0 ? static_cast<uint32_t>(packedSize) : static_cast<uint32_t>(packed.size()));
    Put32(out, unpackedSize >= 0 ? static_cast<uint32_t>(unpackedSize) : static_cast<uint32_t>(data.size()));
    return out + packed;
}

TEST(CompressionTest, EmptySourceWritesExactlyTheHeader)
{
    auto source = Memory("");
    auto destination = nbprv::MemoryStream::Create();
    ASSERT_TRUE(nbprv::Util::CompressStream(source, destination));
    // The explicit length is needed because the bytes contain zeros; without it the string would
    // end after the four signature bytes. The second word, 00 00 04 00, is 0x40000 or 262144, the
    // work buffer size.
    EXPECT_EQ(Contents(*destination), Bytes("\x55\x5E\xAA\xC0\x00\x00\x04\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(destination->GetPosition(), 12u); // neither truncated nor rewound

    // CompressStream leaves the destination at its end, so reading it back needs a rewind by hand.
    // Compress, tested below, returns a stream already at position 0.
    ASSERT_TRUE(destination->Seek(0, nbprv::SeekOrigin::Begin));
    auto restored = nbprv::MemoryStream::Create();
    ASSERT_TRUE(nbprv::Util::DecompressStream(destination, restored));
    EXPECT_EQ(restored->GetLength(), 0u);

    auto compressed = nbprv::Util::Compress(Memory(""));
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->GetLength(), 12u);
    EXPECT_EQ(compressed->GetPosition(), 0u);
    EXPECT_STREQ(compressed->GetName(), "Compressed source");
}

TEST(CompressionTest, BlocksSplitAtTheWorkBufferSize)
{
    struct Case
    {
        size_t size;
        std::vector<uint32_t> unpackedSizes;
    };
    // The second row pins the boundary: a source of exactly one work buffer gives one block, with
    // no empty block after it. One byte more starts a second block holding that byte.
    const Case cases[] = {
        {1, {1}},
        {kCompressedStreamBlockSize, {kCompressedStreamBlockSize}},
        {kCompressedStreamBlockSize + 1, {kCompressedStreamBlockSize, 1}},
        {3 * kCompressedStreamBlockSize + 100,
         {kCompressedStreamBlockSize, kCompressedStreamBlockSize, kCompressedStreamBlockSize, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const Bytes data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        auto compressed = nbprv::Util::Compress(Memory(data), "packed");
        ASSERT_TRUE(compressed) << c.size;
        EXPECT_STREQ(compressed->GetName(), "packed");
        const Bytes bytes = Contents(*compressed);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(U32At(bytes, 0), 0xC0AA5E55u);
        EXPECT_EQ(U32At(bytes, 4), kCompressedStreamBlockSize);
        EXPECT_EQ(U32At(bytes, 8), c.size);
        std::vector<uint32_t> unpacked;
        // Walks the blocks: past the 12-byte header, each step reads the unpacked size at offset
        // 4, then skips the 8 bytes of sizes plus the packed bytes. Landing exactly on the end
        // shows there are no stray or missing bytes.
        size_t at = 12;
        while (at + 8 <= bytes.size())
        {
            unpacked.push_back(U32At(bytes, at + 4));
            at += 8 + U32At(bytes, at);
        }
        EXPECT_EQ(at, bytes.size()) << c.size;
        EXPECT_EQ(unpacked, c.unpackedSizes) << c.size;

        auto restored = nbprv::Util::Decompress(compressed);
        ASSERT_TRUE(restored) << c.size;
        EXPECT_EQ(restored->GetPosition(), 0u);
        EXPECT_STREQ(restored->GetName(), "Decompressed packed");
        // Comparing inside EXPECT_TRUE keeps a failure from printing several hundred kilobytes of
        // binary data.
        EXPECT_TRUE(Contents(*restored) == data) << c.size;
    }
}

TEST(CompressionTest, RoundTripsIntoStreamsWithAndWithoutAMemoryBuffer)
{
    // Two full blocks and a shorter third, 536633 bytes in all, so the writes to the destination
    // cover both full and partial blocks.
    const Bytes data = TextBytes(2 * kCompressedStreamBlockSize + 12345);
    auto compressed = nbprv::Util::Compress(Memory(data));
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->GetLength(), data.size() / 2); // the text really compresses

    // A destination without a memory buffer receives each block through Write.
    auto plain = std::make_shared<nbtest::ScriptedStream>();
    ASSERT_TRUE(nbprv::Util::DecompressStream(compressed, plain));
    EXPECT_TRUE(plain->data == data);
    // DecompressStream rewinds this destination when it succeeds, unlike CompressStream.
    EXPECT_EQ(plain->position, 0u);

    // A destination that takes fewer bytes than offered fails.
    ASSERT_TRUE(compressed->Seek(0, nbprv::SeekOrigin::Begin));
    auto small = std::make_shared<nbtest::ScriptedStream>();
    // The first block unpacks to 262144 bytes, so the very first write already falls short.
    small->capacity = 1000;
    EXPECT_FALSE(nbprv::Util::DecompressStream(compressed, small));
}

TEST(CompressionTest, UncompressedSourceIsCopied)
{
    // Without the signature the bytes are passed through, including the ones already read while
    // looking for it.
    auto restored = nbprv::Util::Decompress(Memory("plain bytes, no signature"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(Contents(*restored), "plain bytes, no signature");
    EXPECT_EQ(restored->GetPosition(), 0u);

    // Too short to seek back over the signature that was looked for.
    EXPECT_FALSE(nbprv::Util::DecompressStream(Memory("ab"), nbprv::MemoryStream::Create()));
    EXPECT_FALSE(nbprv::Util::Decompress(Memory("ab")));
}

TEST(CompressionTest, MalformedHeadersAndBlocksFail)
{
    const Bytes ten = "0123456789";
    const Bytes twenty = ten + ten;
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    // Each row breaks one rule and keeps the rest valid, so a failure points to a single check.
    // For example, Header(16, 11) with Block(ten, -1, 11) agrees on 11 bytes everywhere, and only
    // the decoded length of 10 gives it away. Header(262144, 10) with twenty bytes fits the work
    // buffer, so only the total size can refuse it. The cut at 12 + 8 + 3 keeps the header, both
    // block sizes and three packed bytes.
    const Case cases[] = {
        {"size 0 whatever the work buffer size", Header(999999, 0), true},
        {"work buffer size 0", Header(0, 10) + Block(ten), false},
        {"work buffer size 262145", Header(kCompressedStreamBlockSize + 1, 10) + Block(ten), false},
        {"header cut short", Header(16, 10).substr(0, 9), false},
        {"valid single block", Header(16, 10) + Block(ten), true},
        {"small work buffer, two blocks", Header(10, 20) + Block(ten) + Block(ten), true},
        {"decoded length shorter than the unpacked size", Header(16, 11) + Block(ten, -1, 11), false},
        {"decoded length longer than the unpacked size", Header(16, 9) + Block(ten, -1, 9), false},
        {"unpacked size beyond the work buffer", Header(10, 20) + Block(twenty), false},
        {"block would pass the destination", Header(262144, 10) + Block(twenty), false},
        {"second block would pass the destination", Header(16, 15) + Block(ten) + Block(ten), false},
        {"packed size beyond the work buffer", Header(16, 10) + Block(ten, 100000), false},
        {"packed bytes cut short", (Header(16, 10) + Block(ten)).substr(0, 12 + 8 + 3), false},
        {"block sizes cut short", Header(16, 10) + Bytes("\x05\x00\x00", 3), false},
        {"stream ends before all blocks", Header(16, 20) + Block(ten), false},
        {"garbage block data", Header(16, 10) + Bytes("\x04\x00\x00\x00\x0A\x00\x00\x00\xFF\xFF\xFF\xFF", 12),
         false},
    };
    for (const Case& c : cases)
    {
        // Captures the log for the row, because bad input must be reported by the return value
        // alone.
        nbtest::LogCapture log;
        auto memory = nbprv::MemoryStream::Create();
        EXPECT_EQ(nbprv::Util::DecompressStream(Memory(c.bytes), memory), c.ok) << c.what;
        // The same bytes go through a destination without a memory buffer, which takes a different
        // path in the decoder; both must agree. The source stream is built anew because the first
        // run moved its position.
        auto plain = std::make_shared<nbtest::ScriptedStream>();
        EXPECT_EQ(nbprv::Util::DecompressStream(Memory(c.bytes), plain), c.ok)
            << c.what << " (no memory buffer)";
        EXPECT_TRUE(log.Records().empty()) << c.what;
        // The row with size 0 succeeds but has only a header, so there are no contents to compare.
        // The two-block row unpacks to twenty bytes, hence the comparison of the first ten only.
        if (c.ok && c.bytes.size() > 12)
        {
            EXPECT_EQ(Contents(*memory).substr(0, 10), ten) << c.what;
            EXPECT_EQ(plain->data.substr(0, 10), ten) << c.what;
        }
    }
}

TEST(CompressionTest, StreamCodecRefusesMissingOrWrongStreams)
{
    auto readable = Memory("data");
    // Both directions must refuse this one as a destination, while the other streams here are
    // null.
    auto readOnly = nbprv::MemoryStream::Create("x", 1, false, true, "ro");
    EXPECT_FALSE(nbprv::Util::CompressStream(nullptr, nbprv::MemoryStream::Create()));
    EXPECT_FALSE(nbprv::Util::CompressStream(readable, nullptr));
    EXPECT_FALSE(nbprv::Util::CompressStream(readable, readOnly));
    EXPECT_FALSE(nbprv::Util::DecompressStream(nullptr, nbprv::MemoryStream::Create()));
    EXPECT_FALSE(nbprv::Util::DecompressStream(readable, readOnly));
    EXPECT_FALSE(nbprv::Util::Compress(nullptr));
    EXPECT_FALSE(nbprv::Util::Decompress(nullptr));
}

TEST(CompressionTest, Lz4BlockHelpers)
{
    // The bound is n + n / 255 + 16 with integer division: 255 adds 1, and 262144 adds 1028.
    EXPECT_EQ(nbprv::Util::LZ4CompressBound(0), 16);
    EXPECT_EQ(nbprv::Util::LZ4CompressBound(255), 255 + 1 + 16);
    EXPECT_EQ(nbprv::Util::LZ4CompressBound(262144), 262144 + 1028 + 16);
    char buffer[64] = {};
    // The buffer has only 64 bytes, so the helpers must turn these sizes down before reading or
    // writing anything; a call that went ahead would run far past the array.
    EXPECT_EQ(nbprv::Util::LZ4Compress(buffer, buffer, 0x0FFFFFFF), -1);
    EXPECT_EQ(nbprv::Util::LZ4CompressHC(buffer, buffer, 0x0FFFFFFF), -1);
    EXPECT_EQ(nbprv::Util::LZ4Decompress(buffer, buffer, 0x0FFFFFFF), -1);
    EXPECT_EQ(nbprv::Util::LZ4Compress(buffer, buffer, -1), -1);

    const Bytes data = TextBytes(5000);
    for (const bool hc : {false, true})
    {
        Bytes packed(static_cast<size_t>(nbprv::Util::LZ4CompressBound(5000)), '\0');
        const int n = hc ? nbprv::Util::LZ4CompressHC(data.data(), packed.data(), 5000)
                         : nbprv::Util::LZ4Compress(data.data(), packed.data(), 5000);
        ASSERT_GT(n, 0);
        Bytes out(5000, '\0');
        // The return values differ in meaning: LZ4Decompress is given the unpacked size and
        // returns the packed bytes it consumed, n, while LZ4DecompressBounded is given the packed
        // size and returns the bytes it wrote, 5000.
        EXPECT_EQ(nbprv::Util::LZ4Decompress(packed.data(), out.data(), 5000), n);
        EXPECT_EQ(out, data);
        Bytes bounded(5000, '\0');
        EXPECT_EQ(nbprv::Util::LZ4DecompressBounded(packed.data(), n, bounded.data(), 5000), 5000);
        EXPECT_EQ(bounded, data);
        // A capacity one short of the block cannot hold it.
        EXPECT_LT(nbprv::Util::LZ4DecompressBounded(packed.data(), n, bounded.data(), 4999), 0);
    }
}

TEST(CompressionTest, DeflateAndInflateRoundTrip)
{
    // A single byte, text that shrinks well and noise that does not.
    for (const Bytes& data : {Bytes("x"), TextBytes(100000), RandomBytes(70000, 3)})
    {
        for (const bool raw : {false, true})
        {
            std::vector<uint8_t> packed;
            ASSERT_TRUE(nbprv::Util::Deflate(data.data(), data.size(), raw, packed));
            ASSERT_FALSE(packed.empty());
            if (!raw)
            {
                // These two checks hold only with the zlib framing; raw deflate data has no
                // header. The first two bytes, read as a big-endian number, must divide by 31:
                // 0x789C is 30876, or 31 * 996.
                EXPECT_EQ(packed[0] & 0x0F, 8); // zlib header: method deflate
                EXPECT_EQ(((packed[0] << 8) | packed[1]) % 31, 0);
            }
            std::vector<uint8_t> out = {1, 2, 3}; // cleared first
            ASSERT_TRUE(nbprv::Util::Inflate(packed.data(), packed.size(), raw, out));
            EXPECT_TRUE(Bytes(out.begin(), out.end()) == data);

            // The other framing does not read it.
            EXPECT_FALSE(nbprv::Util::Inflate(packed.data(), packed.size(), !raw, out)) << raw;
            // Cut short, it fails.
            EXPECT_FALSE(nbprv::Util::Inflate(packed.data(), packed.size() / 2, raw, out)) << raw;
        }
    }
    // The leftover 9 shows that empty input succeeds and still clears the output, rather than
    // returning early with old contents.
    std::vector<uint8_t> out = {9};
    EXPECT_TRUE(nbprv::Util::Deflate("", 0, false, out));
    EXPECT_TRUE(out.empty());
    out = {9};
    EXPECT_TRUE(nbprv::Util::Inflate("", 0, true, out));
    EXPECT_TRUE(out.empty());
    const Bytes junk = RandomBytes(300, 11);
    EXPECT_FALSE(nbprv::Util::Inflate(junk.data(), junk.size(), false, out));
}

TEST(CompressionTest, ListZipEntriesOfAnArchiveWithTwoFiles)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/nbcompXXXXXX";
    const fs::path folder = mkdtemp(pattern);
    {
        // The unnamed streams are destroyed at the end of each statement, so both files are
        // flushed and closed before zip reads them.
        std::ofstream(folder / "first.txt") << TextBytes(4000);
        std::ofstream(folder / "second.txt") << "second";
    }
    const fs::path archive = folder / "two.zip";
    // Two runs on the same archive give one deflated entry and, through -0, one stored entry. The
    // -X option leaves out extra file attributes, on which the exact offset checked below depends.
    const std::string command = "cd '" + folder.string() + "' && zip -q -X '" + archive.string() +
                                "' first.txt && zip -q -X -0 '" + archive.string() + "' second.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(archive, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The archive is held in memory from here on, so the folder can go before any check that might
    // end the test.
    fs::remove_all(folder);

    std::vector<nbprv::ZipEntry> entries;
    ASSERT_TRUE(nbprv::Util::ListZipEntries(Memory(bytes), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "first.txt");
    EXPECT_TRUE(entries[0].compressed);
    EXPECT_EQ(entries[0].size, 4000u);
    // A local file header is 30 fixed bytes followed by the name, and "first.txt" has nine
    // characters; the data starts right after.
    EXPECT_EQ(entries[0].offset, 30u + 9u);
    std::vector<uint8_t> out;
    // Zip entries hold deflate data without the zlib header, hence raw.
    ASSERT_TRUE(nbprv::Util::Inflate(bytes.data() + entries[0].offset, entries[0].compressedSize, true, out));
    EXPECT_TRUE(Bytes(out.begin(), out.end()) == TextBytes(4000));
    EXPECT_EQ(entries[1].name, "second.txt");
    EXPECT_FALSE(entries[1].compressed);
    // A stored entry can be compared directly, with no inflating.
    EXPECT_EQ(bytes.substr(entries[1].offset, entries[1].size), "second");

    // A cut archive keeps the entries listed before the error.
    const Bytes cut = bytes.substr(0, entries[1].offset - 5);
    EXPECT_FALSE(nbprv::Util::ListZipEntries(Memory(cut), entries));
    EXPECT_EQ(entries.size(), 1u);
}
} // namespace
