/*
 * Runs ArchiveStorageReader over archives put together in the tests: sound ones in several
 * layouts, whose bytes have to come back unchanged, and damaged ones, which have to be refused. A
 * builder returns the file's bytes, WriteArchive stores them in the test's own folder, Open reads
 * the header, and ReadAll or Read then takes positions in the uncompressed stream, not in the
 * file. The result of Open tells the outcomes apart: 0 for success, -1 for a file that is refused
 * or cannot be opened, 1 for missing data, 2 for a layout the caller did not ask for.
 */
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/Files/FileStream.h"
#include "Runtime/Serialization/Tests/ArchiveTestSupport.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using archivetest::ArchiveBlockSpec;
using archivetest::ArchiveBytes;
using archivetest::ArchiveLayoutOptions;
using archivetest::ArchiveNodeSpec;
using archivetest::ArchivePatternBytes;
using archivetest::BuildCurrentArchive;

// Writes archives into a per-test folder and opens readers over them.
class ArchiveStorageReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep parallel runs and other tests out of this
        // folder; the delete below clears what an earlier run under the same name may have left.
        m_Root = std::string(::testing::TempDir()) + "zelva_archive_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        DeleteFileOrDirectory(m_Root.c_str());
        ASSERT_TRUE(CreateDirectoryIfMissing(m_Root.c_str()));
    }
    void TearDown() override { DeleteFileOrDirectory(m_Root.c_str()); }

    // The default name is the same for each call, so a test that writes a second archive while a
    // reader is still open on the first passes another name.
    std::string WriteArchive(const ArchiveBytes& bytes, const std::string& name = "test.archive")
    {
        std::string path = m_Root + "/" + name;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function has to return the path.
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }

    static ArchiveBytes ReadAll(ArchiveStorageReader& reader, uint64_t position, uint64_t size, bool* ok)
    {
        ArchiveBytes out(size);
        // Starts at 0 and later trims the result, so a short read gives a shorter vector and
        // cannot match by way of the zeros the buffer was filled with.
        uint64_t got = 0;
        *ok = reader.Read(position, size, out.data(), &got);
        out.resize(got);
        return out;
    }

    std::string m_Root;
};

ArchiveBytes ConcatArchiveBytes(const ArchiveBytes& a, const ArchiveBytes& b)
{
    ArchiveBytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST_F(ArchiveStorageReaderTest, ReadsEveryBlockKindAndTableLayout)
{
    // One archive per table layout; each holds a raw, an LZMA and an LZ4 block, so a read
    // across all three must give the original bytes in order.
    const ArchiveBytes a = ArchivePatternBytes(5000, 1), b = ArchivePatternBytes(70000, 2),
                       c = ArchivePatternBytes(9000, 3);
    // 5000 + 70000 + 9000 = 84000 bytes, the uncompressed stream that the single node covers.
    const ArchiveBytes all = ConcatArchiveBytes(ConcatArchiveBytes(a, b), c);
    struct LayoutCase
    {
        const char* name;
        int tableKind;
        bool atEnd;
    } const cases[] = {{"raw table after header", 0, false},
                       {"raw table at end", 0, true},
                       {"LZ4 table", 2, false},
                       {"LZ4HC-kind table at end", 3, true},
                       {"LZMA table", 1, false}};
    for (const LayoutCase& layout : cases)
    {
        // The row number comes from the address of the element, which works only while layout is a
        // reference into cases and not a copy.
        SCOPED_TRACE(testing::Message() << "row " << (&layout - cases));
        ArchiveLayoutOptions options;
        options.tableKind = layout.tableKind;
        options.tableAtEnd = layout.atEnd;
        std::vector<ArchiveBlockSpec> blocks(3);
        blocks[0].data = a;
        blocks[1].data = b;
        blocks[1].kind = 1;
        blocks[2].data = c;
        blocks[2].kind = 2;
        ArchiveBytes file = BuildCurrentArchive(blocks, {{0, all.size(), 0, "CAB-all"}}, options);
        ArchiveStorageReader reader;
        ASSERT_EQ(reader.Open(WriteArchive(file)), 0) << layout.name;
        // The sum is 46 bytes. With the table in front, the block data begins after the packed
        // table; with the table at the end, it follows the header directly.
        const size_t headerLength = 7 + 5 + 7 + 27;
        EXPECT_EQ(reader.GetDataOffset(),
                  layout.atEnd ? headerLength : headerLength + reader.GetHeader().compressedBlockTableSize)
            << layout.name;
        ASSERT_EQ(reader.GetBlocks().size(), 3u);
        ASSERT_TRUE(reader.IsDirectoryRead());
        ASSERT_EQ(reader.GetNodes().size(), 1u);
        EXPECT_EQ(reader.GetNodes()[0].path, "CAB-all");
        EXPECT_EQ(reader.GetUncompressedSize(), all.size());
        bool ok = false;
        EXPECT_EQ(ReadAll(reader, 0, all.size(), &ok), all) << layout.name;
        EXPECT_TRUE(ok);
        // Straddling the LZMA/LZ4 boundary from the middle of the second block.
        const uint64_t from = a.size() + b.size() - 100;
        // Here from is 5000 + 70000 - 100 = 74900, so the 300 bytes are the last 100 of the LZMA
        // block and the first 200 of the LZ4 block.
        ArchiveBytes expected(all.begin() + from, all.begin() + from + 300);
        EXPECT_EQ(ReadAll(reader, from, 300, &ok), expected) << layout.name;
    }
}

TEST_F(ArchiveStorageReaderTest, ReadsAtAndBeyondTheEndOfTheStream)
{
    std::vector<ArchiveBlockSpec> blocks(2);
    blocks[0].data = ArchivePatternBytes(100, 4);
    blocks[1].data = ArchivePatternBytes(50, 5);
    blocks[1].kind = 2;
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, {}))), 0);
    uint8_t buffer[200];
    // Starts at 77 so that the 0 expected below shows that a failing read sets the count itself.
    uint64_t got = 77;
    EXPECT_FALSE(reader.Read(150, 1, buffer, &got)) << "the exact end is outside the stream";
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(reader.Read(1000, 1, buffer, &got));
    // A read running past the end delivers what the stream holds.
    EXPECT_TRUE(reader.Read(140, 60, buffer, &got));
    // 150 - 140 = 10 bytes are left. They begin at 40 in the second block, since the first one
    // ends at 100.
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(0, std::memcmp(buffer, blocks[1].data.data() + 40, 10));
}

TEST_F(ArchiveStorageReaderTest, BlockWithEqualSizesIsReadRawWhateverItsKind)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(4096, 6);
    // Kind 1 alone would send the bytes to the LZMA decoder, and the pattern is no LZMA stream;
    // the equal sizes have to win over the kind.
    blocks[0].kind = 1;
    blocks[0].storeRaw = true; // LZMA declared, but stored uncompressed
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, {}))), 0);
    bool ok = false;
    EXPECT_EQ(ReadAll(reader, 0, 4096, &ok), blocks[0].data);
    EXPECT_TRUE(ok);
}

TEST_F(ArchiveStorageReaderTest, InvalidHeadersAreRejectedWithTheFileNameOnly)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(10, 7);
    struct InvalidCase
    {
        const char* name;
        uint32_t version;
        uint32_t extraFlags;
    } const cases[] = {{"version 7", 7, 0}, {"flags of 256", 6, 0x100}};
    for (const InvalidCase& invalid : cases)
    {
        ArchiveLayoutOptions options;
        options.formatVersion = invalid.version;
        options.extraFlags = invalid.extraFlags;
        std::string path = WriteArchive(BuildCurrentArchive(blocks, {}, options), "bad.bundle");
        // A new capture for each row, so that the single message counted below belongs to this
        // row.
        serialtest::LogCapture log;
        ArchiveStorageReader reader;
        EXPECT_EQ(reader.Open(path), -1) << invalid.name;
        ASSERT_EQ(log.Messages().size(), 1u) << invalid.name;
        EXPECT_EQ(log.Messages()[0], "Unable to read header from archive file: bad.bundle") << invalid.name;
    }
    // Shared by the two opens below, whose messages are checked in the order of the calls.
    serialtest::LogCapture log;
    ArchiveStorageReader other;
    // These seven bytes carry a signature that no layout has, which gives -1 and a message. A
    // sound archive cut to seven bytes gives 1 and no message in the next test: wrong data is told
    // apart from missing data.
    EXPECT_EQ(other.Open(WriteArchive(ArchiveBytes{'N', 'o', 'p', 'e', 0, 1, 2}, "x.bin")), -1);
    ArchiveStorageReader missing;
    EXPECT_EQ(missing.Open(m_Root + "/sub/missing.bundle"), -1);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "Unable to read header from archive file: x.bin");
    EXPECT_EQ(log.Messages()[1], "Unable to open archive file: missing.bundle");
}

TEST_F(ArchiveStorageReaderTest, TruncatedAndOversizedTablesFailQuietly)
{
    std::vector<ArchiveBlockSpec> blocks(2);
    blocks[0].data = ArchivePatternBytes(3000, 8);
    blocks[0].kind = 2;
    blocks[1].data = ArchivePatternBytes(3000, 9);
    const ArchiveBytes good = BuildCurrentArchive(blocks, {{0, 6000, 0, "a"}, {10, 20, 1, "b"}});
    // Every cut of the header and table answers 1 (data missing) without a message.
    ArchiveStorageReader whole;
    ASSERT_EQ(whole.Open(WriteArchive(good, "whole.bin")), 0);
    // The data offset serves as the end of the table, which holds because this layout places the
    // table between the header and the blocks.
    const size_t tableEnd = size_t(whole.GetDataOffset());
    ASSERT_GT(tableEnd, 100u);
    // Steps of 7 sample the cuts, beginning with an empty file, and so fall inside fields as well
    // as between them.
    for (size_t cut = 0; cut < tableEnd; cut += 7)
    {
        serialtest::LogCapture log;
        ArchiveStorageReader reader;
        ArchiveBytes truncated(good.begin(), good.begin() + cut);
        EXPECT_EQ(reader.Open(WriteArchive(truncated, "cut.bin")), 1) << cut;
        EXPECT_TRUE(log.Messages().empty()) << cut;
    }
    // A block count and a node count far beyond what the table holds.
    const size_t headerLength = 7 + 5 + 7 + 27;
    // The header takes 46 bytes and 16 more come before the counts, so the block count is at 62.
    // It takes 4 bytes and each of the two block entries 10, which puts the node count at 86. Both
    // positions hold only for a table stored unpacked.
    for (size_t at : {headerLength + 16, headerLength + 16 + 4 + 2 * 10})
    {
        ArchiveBytes damaged = good;
        // This is the count's top byte: 2 becomes 0x7F000002, over two billion entries.
        damaged[at] = 0x7F;
        ArchiveStorageReader reader;
        EXPECT_EQ(reader.Open(WriteArchive(damaged, "count.bin")), 1) << at;
    }
}

TEST_F(ArchiveStorageReaderTest, DamagedBlockFailsTheReadAndFreesItsCacheRecord)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(20000, 10);
    blocks[0].kind = 2;
    ArchiveBytes file = BuildCurrentArchive(blocks, {});
    // Scramble the LZ4 data.
    for (size_t i = file.size() - 200; i < file.size(); ++i)
        file[i] = 0xFF;
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(file)), 0);
    uint8_t buffer[64];
    uint64_t got = 5;
    // Only the first 64 bytes are wanted and the damage sits at the end of the file, but an LZ4
    // block is decoded as a whole, so even this read has to fail.
    EXPECT_FALSE(reader.Read(0, sizeof(buffer), buffer, &got));
    EXPECT_FALSE(reader.Read(0, sizeof(buffer), buffer, &got)) << "retried, not served from a failed record";
    // The count covers successful decodes, so two failed attempts leave it at 0.
    EXPECT_EQ(reader.GetBlockDecodeCount(), 0u);
}

TEST_F(ArchiveStorageReaderTest, StreamedBlocksDecodeInStepsAndStreamedLz4Fails)
{
    std::vector<ArchiveBlockSpec> blocks(2);
    // 300000 = 2 * 131072 + 37856, so the third step is a partial one.
    blocks[0].data = ArchivePatternBytes(300000, 11); // three 128 KiB steps
    blocks[0].kind = 1;
    blocks[0].streamed = true;
    blocks[1].data = ArchivePatternBytes(1000, 12);
    blocks[1].kind = 2;
    blocks[1].streamed = true;
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, {}))), 0);
    bool ok = false;
    // Sequential reads continue the stream; a later read jumps ahead within it.
    EXPECT_EQ(ReadAll(reader, 0, 1000, &ok),
              ArchiveBytes(blocks[0].data.begin(), blocks[0].data.begin() + 1000));
    // Position 250000 lies in the second step, which ends at 262144: the read has to pass over the
    // bytes since 1000 and then cross into the third step.
    ArchiveBytes tail(blocks[0].data.begin() + 250000, blocks[0].data.end());
    EXPECT_EQ(ReadAll(reader, 250000, 50000, &ok), tail);
    EXPECT_TRUE(ok);
    // Back to the start: a new decode from the beginning.
    EXPECT_EQ(ReadAll(reader, 10, 20, &ok),
              ArchiveBytes(blocks[0].data.begin() + 10, blocks[0].data.begin() + 30));
    // Position 300000 is the first byte of the second block. Open accepted the archive although
    // that block combines LZ4 with streaming; the failure comes only when the block is read.
    uint8_t buffer[16];
    uint64_t got = 0;
    EXPECT_FALSE(reader.Read(300000, sizeof(buffer), buffer, &got)) << "a streamed LZ4 block cannot be read";
}

TEST_F(ArchiveStorageReaderTest, TwoThreadsReadingOneBlockDecodeItOnce)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(1 << 20, 13);
    blocks[0].kind = 1;
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, {}))), 0);
    ArchiveBytes first(4096), second(4096);
    bool firstOk = false, secondOk = false;
    // Both ranges lie in the one 1 MiB block. Whichever thread comes second has to use the first
    // one's decoded data, so the count checked at the end is 1 in either order of arrival.
    std::thread one([&] { firstOk = reader.Read(1000, 4096, first.data(), nullptr); });
    std::thread two([&] { secondOk = reader.Read(500000, 4096, second.data(), nullptr); });
    // The results and buffers are plain variables; joining both threads orders their writes before
    // the checks below.
    one.join();
    two.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(first, ArchiveBytes(blocks[0].data.begin() + 1000, blocks[0].data.begin() + 5096));
    EXPECT_EQ(second, ArchiveBytes(blocks[0].data.begin() + 500000, blocks[0].data.begin() + 504096));
    EXPECT_EQ(reader.GetBlockDecodeCount(), 1u);
}

TEST_F(ArchiveStorageReaderTest, CacheKeepsRecentBlocksAndReusesOldOnes)
{
    // A driven clock: a record is reused only once it was idle for half a second.
    static double s_Now = 100.0;
    // The lambda captures nothing and can still read s_Now because that variable is static. The
    // clock is set on the class and not on one reader.
    ArchiveStorageReader::SetClock([] { return s_Now; });
    std::vector<ArchiveBlockSpec> blocks(3);
    for (int i = 0; i < 3; ++i)
    {
        blocks[i].data = ArchivePatternBytes(2000, 20 + i);
        blocks[i].kind = 2;
    }
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, {}))), 0);
    uint8_t byte;
    // Decode number 1, at time 100.0.
    ASSERT_TRUE(reader.Read(0, 1, &byte, nullptr));
    // Block 0 has been idle for 0 seconds here, too short for its record to be taken over. This is
    // decode number 2.
    ASSERT_TRUE(reader.Read(2000, 1, &byte, nullptr)); // recent: a second record
    s_Now += 1.0;
    // Besides being a hit, this read makes block 0 the more recently used one: its last use is now
    // 101.0, while that of block 1 is still 100.0.
    ASSERT_TRUE(reader.Read(0, 1, &byte, nullptr)); // still cached
    EXPECT_EQ(reader.GetBlockDecodeCount(), 2u);
    // Block 1 has been idle for 1.0 second, past the half second, and block 0 for none. Block 2 is
    // decode number 3.
    ASSERT_TRUE(reader.Read(4000, 1, &byte, nullptr)); // takes the oldest idle record (block 1)
    ASSERT_TRUE(reader.Read(0, 1, &byte, nullptr));
    EXPECT_EQ(reader.GetBlockDecodeCount(), 3u) << "block 0 stayed cached";
    // Block 1 has lost its record, so it is unpacked again as decode number 4.
    ASSERT_TRUE(reader.Read(2000, 1, &byte, nullptr));
    EXPECT_EQ(reader.GetBlockDecodeCount(), 4u) << "block 1 was evicted";
    EXPECT_EQ(byte, blocks[1].data[0]);
    // Clearing the class-wide clock keeps the driven time out of tests that run later in the same
    // process.
    ArchiveStorageReader::SetClock(nullptr);
}

TEST_F(ArchiveStorageReaderTest, WebArchiveDirectoryAppearsAfterTheFirstRead)
{
    const ArchiveBytes one = ArchivePatternBytes(40000, 30), two = ArchivePatternBytes(200000, 31);
    ArchiveBytes content;
    ArchiveBytes file =
        archivetest::BuildWebArchive({{"mainData", one}, {"sharedassets0.assets", two}}, &content);
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(file)), 0);
    // In this layout the directory lies inside the block's data, at the start of the stream, so
    // there is nothing to list until a read has decoded it.
    EXPECT_FALSE(reader.IsDirectoryRead());
    EXPECT_TRUE(reader.GetNodes().empty());
    ASSERT_EQ(reader.GetBlocks().size(), 1u);
    bool ok = false;
    // These 256 bytes cover both directory entries, so a single read completes the list.
    ArchiveBytes start = ReadAll(reader, 0, 256, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(start, ArchiveBytes(content.begin(), content.begin() + 256));
    ASSERT_TRUE(reader.IsDirectoryRead());
    std::vector<ArchiveStorageNode> nodes = reader.GetNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].path, "sharedassets0.assets");
    // A node's offset is a position in the uncompressed stream and goes into Read as it is.
    EXPECT_EQ(ReadAll(reader, nodes[1].offset, nodes[1].size, &ok), two);
}

TEST_F(ArchiveStorageReaderTest, WebDirectoryAccumulatesOverShortReads)
{
    ArchiveBytes content;
    ArchiveBytes file =
        archivetest::BuildWebArchive({{"a/long/path/of/the/first/file.bin", ArchivePatternBytes(10, 32)},
                                      {"b", ArchivePatternBytes(10, 33)}},
                                     &content);
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(file)), 0);
    // Eight bytes are far less than one entry: the first path alone has 33 characters, so the
    // reader has to keep what earlier reads brought.
    uint8_t piece[8];
    // The pieces follow one another without a gap. The bound allows 25 reads, so a directory that
    // never completes ends in the failed check below and not in an endless loop.
    for (uint64_t at = 0; at < 200 && !reader.IsDirectoryRead(); at += sizeof(piece))
        ASSERT_TRUE(reader.Read(at, sizeof(piece), piece, nullptr));
    ASSERT_TRUE(reader.IsDirectoryRead());
    EXPECT_EQ(reader.GetNodes().size(), 2u);
}

TEST_F(ArchiveStorageReaderTest, ReadsLegacyArchiveLayout)
{
    // "ZelvaArchive": header position, header, then directory and cumulative block offsets.
    using namespace archivetest;
    const ArchiveBytes first = ArchivePatternBytes(3000, 40), second = ArchivePatternBytes(5000, 41);
    const ArchiveBytes packedSecond = CompressArchiveLz4(second);
    ArchiveBytes body;
    PutU32(body, 5);
    PutText(body, "5.x.x");
    PutText(body, "5.0.0f1");
    body.insert(body.end(), 16, 0);
    PutU32(body, 0);
    PutU32(body, 0);
    // The field sits 4 + 6 + 8 + 16 + 4 + 4 = 42 bytes into the body, each text counting its
    // closing zero.
    const size_t directoryOffsetAt = body.size();
    PutU32(body, 0); // patched below
    // 46, which is the value the field receives. It is counted from the start of the header, not
    // of the file.
    const size_t directoryStart = body.size();
    ArchiveBytes directory;
    PutU32(directory, 0); // data offset, patched below
    PutU32(directory, 1);
    PutU64(directory, 0);
    PutU64(directory, 8000);
    PutU32(directory, 0);
    PutText(directory, "CAB-legacy");
    // Two blocks take three cumulative offsets, 0, 3000 and 8000; the sizes are the differences,
    // 3000 and 5000.
    PutU32(directory, 2);
    PutU64(directory, 0);
    PutU64(directory, 3000);
    PutU64(directory, 8000);
    // Packed positions are cumulative too. The first block spans 3000 in both lists and is stored
    // raw, and the third entry only marks the end of the second block.
    const uint32_t compressedOffsets[3] = {0, 3000, uint32_t(3000 + packedSecond.size())};
    const uint32_t kinds[3] = {0, 2, 0};
    for (int i = 0; i < 3; ++i)
    {
        PutU64(directory, compressedOffsets[i]);
        PutU32(directory, kinds[i]);
        PutU32(directory, 0);
    }
    ArchiveBytes file;
    PutText(file, "ZelvaArchive");
    // The signature with its zero takes 13 bytes and this field 8, so the header starts at 21,
    // directly behind the field.
    const uint64_t headerPosition = file.size() + 8;
    PutU64(file, headerPosition);
    const uint32_t directoryOffset = uint32_t(directoryStart);
    // Overwrites the placeholder 0 in big-endian order, top byte first. It has to happen before
    // body is copied into file.
    for (int i = 0; i < 4; ++i)
        body[directoryOffsetAt + i] = uint8_t(directoryOffset >> (24 - 8 * i));
    // Unlike the directory offset, this one counts from the start of the file: 21 + 46 + 115 =
    // 182.
    const uint32_t dataOffset = uint32_t(headerPosition + body.size() + directory.size());
    for (int i = 0; i < 4; ++i)
        directory[i] = uint8_t(dataOffset >> (24 - 8 * i));
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), directory.begin(), directory.end());
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), packedSecond.begin(), packedSecond.end());

    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(file)), 0);
    EXPECT_EQ(reader.GetHeader().flags, 0x40u);
    ASSERT_EQ(reader.GetBlocks().size(), 2u);
    EXPECT_EQ(reader.GetBlocks()[1].uncompressedSize, 5000u);
    EXPECT_EQ(reader.GetBlocks()[1].flags, 2u);
    bool ok = false;
    EXPECT_EQ(ReadAll(reader, 0, 8000, &ok), ConcatArchiveBytes(first, second));

    // Decreasing cumulative offsets are a damaged table.
    ArchiveBytes damaged = file;
    // Counts back from the end of the file over both blocks' data, the three 16-byte packed
    // entries and two of the 8-byte offsets, which leads to the middle one of 0, 3000 and 8000.
    const size_t secondUncompressed = file.size() - first.size() - packedSecond.size() - 3 * 16 - 8 * 2;
    // 3000 is 0x0BB8; with 0xFF in place of 0x0B it becomes 0xFFB8 = 65464, above the 8000 that
    // follows, and the second block would get a negative size.
    damaged[secondUncompressed + 6] = 0xFF; // entry 1 above entry 2
    ArchiveStorageReader bad;
    EXPECT_EQ(bad.Open(WriteArchive(damaged, "damaged")), -1);
}

TEST_F(ArchiveStorageReaderTest, ListNodesScansTheMatchingRunAndFilters)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(100, 50);
    // The order matters: late.bin shares the folder's prefix but comes after the node named other,
    // outside the unbroken run.
    const std::vector<ArchiveNodeSpec> nodes = {{0, 1, 1, "assets"},
                                                {1, 1, 0, "assets/.hidden"},
                                                {2, 1, 0, "assets/a.bin"},
                                                {3, 1, 0, "other"},
                                                {4, 1, 0, "assets/late.bin"}};
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildCurrentArchive(blocks, nodes))), 0);
    dynamic_array<FileEntryInfo> listed;
    reader.ListNodes("assets", listed, 0);
    // The folder's own node counts as well: assets, .hidden and a.bin.
    ASSERT_EQ(listed.size(), 3u) << "the scan stops at the first node after the run";
    EXPECT_TRUE(listed[0].isDirectory);
    EXPECT_STREQ(listed[2].path, "assets/a.bin");
    listed.clear();
    reader.ListNodes("assets", listed, kSkipDotNames);
    EXPECT_EQ(listed.size(), 2u);
    listed.clear();
    reader.ListNodes("", listed, 0);
    EXPECT_EQ(listed.size(), 5u);
    listed.clear();
    // The call that listed five nodes lists none with this flag; the directory and the dot name
    // are left out too.
    reader.ListNodes("", listed, kSkipVisibleFiles);
    EXPECT_TRUE(listed.empty());
}

TEST_F(ArchiveStorageReaderTest, OpensAnArchiveHeldInMemory)
{
    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(777, 60);
    blocks[0].kind = 2;
    // Declared before the reader, so the buffer is destroyed after it.
    ArchiveBytes file = BuildCurrentArchive(blocks, {{0, 777, 0, "n"}});
    FileSystemEntry entry;
    MakeMemoryBufferEntry(entry, kMemFile, kFileRead, file.data(), file.size(), false);
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(entry), 0);
    bool ok = false;
    EXPECT_EQ(ReadAll(reader, 0, 777, &ok), blocks[0].data);
}
} // namespace

namespace
{
TEST_F(ArchiveStorageReaderTest, OversizedLzmaDictionaryIsCutToTheBlock)
{
    // A dictionary of 3.5 GB declared for a 20000-byte block, whole and streamed.
    for (bool streamed : {false, true})
    {
        std::vector<ArchiveBlockSpec> blocks(1);
        blocks[0].data = ArchivePatternBytes(20000, 80);
        blocks[0].kind = 1;
        blocks[0].streamed = streamed;
        ArchiveBytes file = BuildCurrentArchive(blocks, {});
        // Opened only to learn where the block's data starts, which is where its LZMA properties
        // lie.
        ArchiveStorageReader probe;
        ASSERT_EQ(probe.Open(WriteArchive(file, "probe")), 0);
        const size_t properties = size_t(probe.GetDataOffset());
        // The properties are one byte followed by the dictionary size in four little-endian bytes.
        // Offset 4 is the top byte of that size, and 0xD0 there makes it at least 0xD0000000 =
        // 3489660928.
        file[properties + 4] = 0xD0;
        ArchiveStorageReader reader;
        ASSERT_EQ(reader.Open(WriteArchive(file, "huge")), 0);
        bool ok = false;
        // Cutting the dictionary loses nothing, because a match cannot reach back beyond the start
        // of the 20000 bytes.
        EXPECT_EQ(ReadAll(reader, 0, 20000, &ok), blocks[0].data) << streamed;
        EXPECT_TRUE(ok);
    }
}
} // namespace

namespace
{
// A legacy "ZelvaRaw" archive of format version 1: one uncompressed block holding the
// directory and the files.
ArchiveBytes BuildRawArchiveForTest(const ArchiveBytes& file, uint32_t levelsToDownload, uint32_t levelCount)
{
    using namespace archivetest;
    ArchiveBytes content;
    PutU32(content, 1);
    PutText(content, "only.bin");
    // Where the file's bytes begin in the content: 4 for the count, 9 for the name with its zero
    // and 8 for this field and the size, 21 in all.
    PutU32(content, 4 + 9 + 8);
    PutU32(content, uint32_t(file.size()));
    content.insert(content.end(), file.begin(), file.end());
    ArchiveBytes header;
    PutText(header, "ZelvaRaw");
    PutU32(header, 1);
    PutText(header, "5.x.x");
    PutText(header, "5.6.7f1");
    // 27 bytes are written so far; the four words below add 16 and each level 8, which makes 51
    // for one level. It is computed before those words go in, since header.size() grows with them.
    const uint32_t headerSize = uint32_t(header.size() + 16 + 8 * levelCount);
    PutU32(header, 0);
    PutU32(header, headerSize);
    PutU32(header, levelsToDownload);
    PutU32(header, levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // Both sizes of a level are equal because the content is stored unpacked: 21 + 3000 = 3021
        // for the file used below.
        PutU32(header, uint32_t(content.size()));
        PutU32(header, uint32_t(content.size()));
    }
    header.insert(header.end(), content.begin(), content.end());
    return header;
}

TEST_F(ArchiveStorageReaderTest, RawArchiveDirectoryIsReadAtOpen)
{
    const ArchiveBytes file = ArchivePatternBytes(3000, 90);
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(WriteArchive(BuildRawArchiveForTest(file, 1, 1))), 0);
    // No read comes before this check, in contrast to the web layout, whose nodes appear only
    // after one.
    ASSERT_TRUE(reader.IsDirectoryRead());
    std::vector<ArchiveStorageNode> nodes = reader.GetNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].path, "only.bin");
    bool ok = false;
    EXPECT_EQ(ReadAll(reader, nodes[0].offset, nodes[0].size, &ok), file);
    EXPECT_EQ(reader.GetBlocks()[0].flags, 0x40u) << "one streamed, uncompressed block";

    ArchiveStorageReader fewer;
    // The header asks for 2 levels to be downloaded but describes only 1.
    EXPECT_EQ(fewer.Open(WriteArchive(BuildRawArchiveForTest(file, 2, 1), "fewer")), -1)
        << "fewer levels than to download";
}
} // namespace

namespace
{
// A block table whose header asks for more than the file can describe is refused before it is
// unpacked: a 4 MiB archive whose table unpacks to 1 GiB used to take the reader to 1 GiB
// resident first. The bound leaves real tables alone, and counts of 0, 1 and 2^32 - 1 and a
// table larger than the file are answered as before.
TEST_F(ArchiveStorageReaderTest, ALyingBlockTableIsRefusedBeforeItIsUnpacked)
{
    const uint32_t gib = 1u << 30;
    // The form: 1 MiB of LZMA data declaring 1,024 times as much.
    ArchiveBytes lzmaJunk = archivetest::CompressArchiveLzma(ArchiveBytes(4096, 0), false);
    // Keeps the genuine start of an LZMA stream and fills it up to 1 MiB with junk; the case is to
    // be refused by its sizes, before the junk would matter.
    lzmaJunk.resize(1 << 20, 0x5A);
    // A table of n blocks (each 1 byte, stored) and no nodes, packed by LZ4.
    auto blocks = [](uint32_t count, uint32_t declared)
    {
        // The entries written and the count declared are separate, so a table can claim blocks it
        // does not hold. Its length is 16 + 4 + 10 * count + 4 bytes.
        ArchiveBytes table(16, 0xAB);
        archivetest::PutU32(table, declared);
        for (uint32_t i = 0; i < count; ++i)
        {
            archivetest::PutU32(table, 1);
            archivetest::PutU32(table, 1);
            archivetest::PutU16(table, 0);
        }
        archivetest::PutU32(table, 0);
        return table;
    };
    struct Case
    {
        const char* name;
        ArchiveBytes file;
        int result;
    };
    // The table in all has 24 bytes, the same as none, but claims 4294967295 blocks.
    const ArchiveBytes one = blocks(1, 1), none = blocks(0, 0), all = blocks(0, 0xFFFFFFFFu);
    // Expected results: -1 for a size over the bound, 1 for a count or a table that runs out of
    // data, 0 for an archive that opens. A table of zeros within the bound opens because its block
    // and node counts both read as 0. The two rows around 1 MiB pin the limit to the byte.
    const Case cases[] = {
        {"LZ4 zeros unpacking to 1 GiB from 4 MiB",
         archivetest::BuildArchiveWithTable(archivetest::ArchiveLz4Zeros(gib), gib, 2), -1},
        {"1 MiB of LZMA declaring 1 GiB", archivetest::BuildArchiveWithTable(lzmaJunk, gib, 1), -1},
        // A few kilobytes of file: the 1 MiB floor holds.
        {"LZ4 zeros unpacking to 1 MiB",
         archivetest::BuildArchiveWithTable(archivetest::ArchiveLz4Zeros(1u << 20), 1u << 20, 2), 0},
        {"LZ4 zeros unpacking to 1 MiB and a byte",
         archivetest::BuildArchiveWithTable(archivetest::ArchiveLz4Zeros((1u << 20) + 1), (1u << 20) + 1, 2),
         -1},
        {"a count of 0",
         archivetest::BuildArchiveWithTable(archivetest::CompressArchiveLz4(none), uint32_t(none.size()), 2),
         0},
        {"a count of 1",
         archivetest::BuildArchiveWithTable(archivetest::CompressArchiveLz4(one), uint32_t(one.size()), 2,
                                            {7}),
         0},
        {"a count of 2^32 - 1",
         archivetest::BuildArchiveWithTable(archivetest::CompressArchiveLz4(all), uint32_t(all.size()), 2),
         1},
        {"a table larger than the file",
         archivetest::BuildArchiveWithTable(archivetest::CompressArchiveLz4(one), uint32_t(one.size()), 2,
                                            {7}),
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveBytes file = c.file;
        // The row is picked by its name, so renaming it there without changing this text would
        // leave the file whole. Four bytes are more than the one data byte, which is how the cut
        // reaches the packed table.
        if (std::string(c.name) == "a table larger than the file")
            file.resize(file.size() - 4); // the packed table runs past the end
        const std::string path = WriteArchive(file, "lying.bundle");
        // The peak is reset only after the file has been built and written, so that memory used
        // for that does not count. Where it cannot be reset, the memory check is left out.
        const bool measured = archivetest::ResetPeakResident();
        const uint64_t before = archivetest::PeakResidentKiB();
        serialtest::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        ArchiveStorageReader reader;
        EXPECT_EQ(reader.Open(path), c.result);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.1);
        // The limit is 64 MiB of growth, a sixteenth of the 1 GiB that unpacking the first table
        // would take.
        if (measured)
            EXPECT_LT(archivetest::PeakResidentKiB() - before, 64u * 1024u);
        if (c.result == -1)
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], "Unable to read header from archive file: lying.bundle");
        }
    }
}

// A caller that takes some layouts only is told the kind of another before anything past its
// signature is read; each layout still opens for the callers that take it.
TEST_F(ArchiveStorageReaderTest, ACallerThatTakesOneLayoutReadsNothingOfAnother)
{
    const ArchiveBytes lying =
        archivetest::BuildArchiveWithTable(archivetest::ArchiveLz4Zeros(1u << 30), 1u << 30, 2);
    serialtest::LogCapture log;
    ArchiveStorageReader reader;
    // With this table, reading on past the signature would end in -1 and a message, as in the test
    // above. The result 2 and the empty log show that the reader stopped before it.
    EXPECT_EQ(reader.Open(WriteArchive(lying, "current.bundle"), ArchiveStorageReader::kKindRaw), 2);
    EXPECT_EQ(reader.GetHeader().signature, "ZelvaFS");
    EXPECT_TRUE(reader.GetBlocks().empty());
    EXPECT_TRUE(log.Messages().empty());

    std::vector<ArchiveBlockSpec> blocks(1);
    blocks[0].data = ArchivePatternBytes(100, 3);
    const ArchiveBytes current = BuildCurrentArchive(blocks, {{0, 100, 0, "a"}});
    const ArchiveBytes web = archivetest::BuildWebArchive({{"CAB-a", ArchivePatternBytes(100, 4)}});
    struct Case
    {
        // The name is also the signature that the header is expected to hold.
        const char* name;
        ArchiveBytes file;
        uint32_t kind;
    };
    const Case cases[] = {
        {"ZelvaFS", current, ArchiveStorageReader::kKindCurrent},
        {"ZelvaWeb", web, ArchiveStorageReader::kKindWeb},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteArchive(c.file, "kind.bundle");
        ArchiveStorageReader own;
        EXPECT_EQ(own.Open(path, c.kind), 0);
        EXPECT_EQ(own.GetHeader().signature, c.name);
        ArchiveStorageReader others;
        // The kinds are single bits, so the mask stands for the layouts other than the file's own.
        EXPECT_EQ(others.Open(path, ArchiveStorageReader::kKindAny & ~c.kind), 2);
    }
}
} // namespace
