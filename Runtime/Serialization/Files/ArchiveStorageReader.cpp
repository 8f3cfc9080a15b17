/*
 * Opens an archive in one of four layouts and reads it as one run of uncompressed bytes. Open
 * parses the header into blocks, nodes and a data offset, then sums the block sizes; Read finds
 * the block by binary search over those sums and passes pieces to ReadFromBlock, which takes
 * stored blocks straight from the file and others through a cache of decoded records. Where the
 * header yields no directory, it is picked up from bytes that callers read. Open must succeed
 * before Read. File, nodes, decompressors and cache list have separate mutexes, and cache records
 * have their own lock and reference count.
 */
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"

#include "Runtime/Foundation/Files/Decompressor.h"
#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/Files/FileStream.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kArchiveSignatureCurrent[] = "ZelvaFS";
const char kArchiveSignatureArchive[] = "ZelvaArchive";
const char kArchiveSignatureRaw[] = "ZelvaRaw";
const char kArchiveSignatureWeb[] = "ZelvaWeb";
const char kArchiveGenericMinimumVersion[] = "5.x.x";

// The LZMA stream of a "ZelvaWeb" archive: 5 property bytes, then an 8-byte length field
// the decoder must not see.
const uint64_t kWebPropertyBytes = 5;
const uint64_t kWebSkippedBytes = 8;

// A block table is small (sizes, flags, paths); a declared expansion beyond this factor of
// its compressed size is refused before anything is allocated for it.
const uint64_t kArchiveBlockTableMaxExpansion = 1024;

// The most a block's bytes can expand: LZ4 stays below 255 to 1 by its format; for LZMA the
// bound is generous. A block declaring more is damaged, and its buffer is never allocated.
uint64_t ArchiveMaxUncompressedSize(int kind, uint64_t compressedSize)
{
    // For 100 compressed bytes the bound is 100 * 256 + 64 = 25,664 with kinds 2 and 3, and
    // 819,264 with the others. The added 64 leaves room for very small blocks. Block sizes are
    // 32-bit values, so the product fits in 64 bits.
    const uint64_t ratio = (kind == 2 || kind == 3) ? 256 : 8192;
    return compressedSize * ratio + 64;
}

// One clock for the whole process, not one per reader; null selects the high-resolution timer.
// Cache records store times from it, so changing it while blocks are cached shifts their apparent
// age.
ArchiveStorageReader::ClockFunction s_ArchiveClock = nullptr;

// The start tick is taken on the first call, so results begin near 0, where a double still keeps
// fine steps. The value is meant for differences, not as a time of day.
double ArchiveHighResolutionSeconds()
{
    static const uint64_t start = GetHighResolutionTicks();
    return static_cast<double>(TicksToNanoseconds(GetElapsedTicks(start))) * 1e-9;
}

// Accepts both kinds of slash; a path without one is returned whole, and a path that ends in one
// gives an empty name. The path must not be null.
const char* ArchiveFileNameOf(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// An LZMA block starts with 5 property bytes, the last four the dictionary size the decoder
// allocates. A dictionary larger than the block's output is never referenced beyond it, so
// it is cut to that size (at least 4 KiB): a damaged or hostile size cannot make the decoder
// allocate gigabytes, and the decoded bytes are the same.
void ClampArchiveLzmaDictionary(uint8_t* properties, uint64_t uncompressedSize)
{
    // The size is little-endian in bytes 1 to 4, so the caller must hold at least 5 bytes. Byte 0
    // carries the other coder parameters and stays as it is.
    uint32_t dictionary = ByteCursor(properties + 1, 4).U32LE();
    const uint64_t needed = std::max<uint64_t>(uncompressedSize, 4096);
    if (dictionary <= needed)
        return;
    // The cast loses no bits, because needed is below a 32-bit value here. For an output of 1000
    // bytes and a dictionary of 64 MiB, needed is 4096 and the four bytes become 00 10 00 00.
    dictionary = static_cast<uint32_t>(needed);
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = uint8_t(dictionary >> (8 * i));
}

// Makes one attempt and does not wait; false tells the caller to look for another record. The
// acquire pairs with the release in UnlockArchiveCacheRecord, so the next holder sees the fields
// the last one wrote.
bool TryLockArchiveCacheRecord(std::atomic<int>& word)
{
    int expected = 0;
    return word.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void UnlockArchiveCacheRecord(std::atomic<int>& word)
{
    word.store(0, std::memory_order_release);
}
} // namespace

// Holds one decoded block, or a window sliding over one. A whole block is shared: once it is
// filled, its readers hold just a reference. A streamed record serves one reader at a time, who
// keeps the lock for the entire read because decoding replaces the window. A record can be given
// to another block when its lock is free, its references are 0 and its keep time has passed.
struct ArchiveStorageReader::CachedBlock
{
    CachedBlock() : data(kMemFile), input(kMemFile) {}

    // Position in m_Blocks, or -1 for a record without usable contents. A failed fill sets -1,
    // which is how waiting threads learn of the failure.
    std::atomic<int> index{-1};
    // Offset of data[0] within the block's uncompressed bytes. It stays 0 for a whole block; a
    // stream record with start 200 and 100 bytes of data serves offsets 200 to 299.
    uint64_t start = 0;
    dynamic_array<uint8_t> data;
    std::atomic<int> references{0};
    std::atomic<int> lock{0};
    // Written by every reader of the record, also readers sharing it without its lock.
    std::atomic<double> lastUsed{-1e9};
    // Has to be freed by streamDecompressor, the one that created it, so the two fields belong
    // together.
    void* streamState = nullptr;
    Decompressor* streamDecompressor = nullptr;
    bool streamed = false;
    dynamic_array<uint8_t> input;
    // How much of input the decoder has taken; input is refilled once this reaches its size.
    size_t inputConsumed = 0;
    // Counts bytes fetched from the file, not bytes decoded, so the next fetch starts at the
    // block's compressed start plus this value.
    uint64_t compressedRead = 0;
};

// Sequential big-endian reading of header parts, from the archive file or from a
// decompressed block table in memory. Remaining() is what the source still holds, so a
// count can be checked before it is trusted.
class ArchiveStorageReader::HeaderSource
{
public:
    explicit HeaderSource(FileAccessor& file)
        : m_File(&file), m_Memory(nullptr), m_Size(file.Size()), m_Position(0)
    {
        m_Position = file.Position();
    }
    // The memory is borrowed and must outlive the source.
    HeaderSource(const uint8_t* memory, uint64_t size)
        : m_File(nullptr), m_Memory(memory), m_Size(size), m_Position(0)
    {
    }

    uint64_t Position() const { return m_Position; }
    uint64_t Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }

    // The end itself is a legal position, which leaves nothing remaining. m_Position changes only
    // when the seek succeeds.
    bool Seek(uint64_t position)
    {
        if (m_File != nullptr)
        {
            if (position > m_Size || !m_File->Seek(static_cast<int64_t>(position), kSeekBegin))
                return false;
        }
        else if (position > m_Size)
            return false;
        m_Position = position;
        return true;
    }

    bool Bytes(void* out, uint64_t count)
    {
        if (count == 0)
            return true;
        if (count > Remaining())
            return false;
        if (m_File != nullptr)
        {
            uint64_t got = 0;
            // A partial read is a failure too. m_Position then stays where it was, so Remaining()
            // is still above 0, which ReadHeader uses to tell a failed read from a file that
            // ended.
            if (!m_File->Read(count, out, &got) || got != count)
                return false;
        }
        else if (count > 0)
            std::memcpy(out, m_Memory + m_Position, static_cast<size_t>(count));
        m_Position += count;
        return true;
    }

    // The count is compared before it is added, so the sum cannot wrap: with 10 bytes left, a
    // count near 2^64 is refused by the comparison.
    bool Skip(uint64_t count) { return count <= Remaining() && Seek(m_Position + count); }

    bool U16(uint16_t* value)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        *value = ByteCursor(b, sizeof(b)).U16BE();
        return true;
    }
    bool U32(uint32_t* value)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        *value = ByteCursor(b, sizeof(b)).U32BE();
        return true;
    }
    // Built from two big-endian halves, the high one first: 1 followed by 2 gives 0x100000002.
    bool U64(uint64_t* value)
    {
        uint32_t high, low;
        if (!U32(&high) || !U32(&low))
            return false;
        *value = (uint64_t(high) << 32) | low;
        return true;
    }
    // A zero-terminated text; false when the source ends before the terminator.
    bool Text(std::string& text)
    {
        text.clear();
        if (m_File == nullptr)
        {
            const uint8_t* begin = m_Memory + std::min(m_Position, m_Size);
            const void* zero = std::memchr(begin, 0, static_cast<size_t>(Remaining()));
            if (zero == nullptr)
                return false;
            size_t length = static_cast<const uint8_t*>(zero) - begin;
            text.assign(reinterpret_cast<const char*>(begin), length);
            m_Position += length + 1;
            return true;
        }
        // A file is read in pieces of up to 256 bytes and then wound back to just behind the
        // terminator. A text of 5 characters at position 20 leaves the source at 26, however much
        // was read ahead. Longer texts are collected over several rounds.
        char piece[256];
        for (;;)
        {
            uint64_t count = std::min<uint64_t>(sizeof(piece), Remaining());
            if (count == 0)
                return false;
            uint64_t start = m_Position;
            if (!Bytes(piece, count))
                return false;
            const void* zero = std::memchr(piece, 0, static_cast<size_t>(count));
            if (zero != nullptr)
            {
                size_t length = static_cast<const char*>(zero) - piece;
                text.append(piece, length);
                return Seek(start + length + 1);
            }
            text.append(piece, static_cast<size_t>(count));
        }
    }

private:
    FileAccessor* m_File;
    const uint8_t* m_Memory;
    uint64_t m_Size;
    uint64_t m_Position;
};

// ---------------------------------------------------------------------------------------

ArchiveStorageReader::ArchiveStorageReader()
    : m_FileOpen(false), m_FileSize(0), m_DataOffset(0), m_BytesRead(0), m_BlockDecodes(0),
      m_DirectoryRead(false), m_WebSkip(false), m_LegacyDirectoryStream(nullptr)
{
    // Until Open has parsed a file, the reader describes itself as an empty archive in the current
    // layout.
    m_Header.signature = kArchiveSignatureCurrent;
    m_Header.formatVersion = kMaxFormatVersion;
    m_Header.minimumEngineVersion = kArchiveGenericMinimumVersion;
    m_Header.engineVersion = GetBuildEngineVersion();
    m_Header.totalSize = 0;
    m_Header.compressedBlockTableSize = 0;
    m_Header.uncompressedBlockTableSize = 0;
    m_Header.flags = 0;
    std::memset(m_Hash, 0, sizeof(m_Hash));
    for (Decompressor*& slot : m_Decompressors)
        slot = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    // Stream states go first: freeing one calls the decompressor that made it, and the
    // decompressors are destroyed in the next loop.
    for (CachedBlock* record : m_Cache)
    {
        ReleaseStreamState(*record);
        delete_internal(record, kMemFile);
    }
    for (Decompressor*& slot : m_Decompressors)
        DestroyDecompressor(slot);
    if (m_LegacyDirectoryStream != nullptr)
        m_LegacyDirectoryStream->Release();
    if (m_FileOpen)
        m_File.Close();
}

void ArchiveStorageReader::SetClock(ClockFunction clock)
{
    s_ArchiveClock = clock;
}

double ArchiveStorageReader::Now()
{
    return s_ArchiveClock != nullptr ? s_ArchiveClock() : ArchiveHighResolutionSeconds();
}

int ArchiveStorageReader::Open(const char* path, uint32_t kinds)
{
    FileSystemEntry entry(path != nullptr ? path : "");
    // A null path becomes an empty entry so that it can be built, and is then refused. An entry
    // without a handler is refused the same way, before a file is touched.
    if (path == nullptr || entry.AccessorHandler() == nullptr)
    {
        ErrorString(Format("Unable to open archive file: %s", ArchiveFileNameOf(path != nullptr ? path : ""))
                        .c_str());
        return -1;
    }
    return Open(entry, kinds);
}

// Returns 0 when the archive is ready, 1 when the header is cut short or cannot be read through, 2
// when its layout is not among kinds, and -1 when the file does not open or the header holds
// unacceptable values. Results 1 and 2 are not logged, so a caller can probe files quietly.
int ArchiveStorageReader::Open(const FileSystemEntry& entry, uint32_t kinds)
{
    const char* name = ArchiveFileNameOf(entry.Path());
    if (!m_File.Open(entry, kFileRead))
    {
        m_File.Close();
        ErrorString(Format("Unable to open archive file: %s", name).c_str());
        return -1;
    }
    m_FileOpen = true;
    // Must be known before ReadHeader, which limits the declared table size by the file size.
    m_FileSize = m_File.Size();
    int result = ReadHeader(kinds);
    if (result != 0)
    {
        m_File.Close();
        // Cleared so that the destructor does not close the file a second time.
        m_FileOpen = false;
        if (result == -1)
            ErrorString(Format("Unable to read header from archive file: %s", name).c_str());
        return result;
    }
    ComputeOffsets();
    return 0;
}

// Turns block sizes into running totals, with one entry more than there are blocks. Uncompressed
// sizes 100 and 50 give 0, 100, 150: entry i is where block i starts and the last is the total. It
// has to run after ReadHeader, which may still shorten the first block's compressed size.
void ArchiveStorageReader::ComputeOffsets()
{
    m_UncompressedStarts.assign(1, 0);
    m_CompressedStarts.assign(1, 0);
    m_UncompressedStarts.reserve(m_Blocks.size() + 1);
    m_CompressedStarts.reserve(m_Blocks.size() + 1);
    for (const ArchiveStorageBlock& block : m_Blocks)
    {
        m_UncompressedStarts.push_back(m_UncompressedStarts.back() + block.uncompressedSize);
        m_CompressedStarts.push_back(m_CompressedStarts.back() + block.compressedSize);
    }
}

int ArchiveStorageReader::ReadHeader(uint32_t kinds)
{
    HeaderSource source(m_File);
    if (!source.Seek(0))
        return 1;
    std::string signature;
    // With nothing remaining, the file ended before the terminator and is too short (1). A failed
    // read leaves bytes remaining and gives -1.
    if (!source.Text(signature))
        return source.Remaining() == 0 ? 1 : -1;
    m_Header.signature = signature;
    // The kind first: a caller that takes one layout reads nothing of another (its block table
    // may be large).
    const uint32_t kind = signature == kArchiveSignatureCurrent   ? uint32_t(kKindCurrent)
                          : signature == kArchiveSignatureArchive ? uint32_t(kKindArchive)
                          : signature == kArchiveSignatureRaw     ? uint32_t(kKindRaw)
                          : signature == kArchiveSignatureWeb     ? uint32_t(kKindWeb)
                                                                  : 0u;
    // An unknown signature has kind 0 and passes this test on purpose of the final else below,
    // where it ends in -1 and not in 2.
    if (kind != 0 && (kinds & kind) == 0)
        return 2;
    int result;
    if (signature == kArchiveSignatureArchive)
        result = ReadArchiveLayout(source);
    else if (signature == kArchiveSignatureRaw)
        result = ReadRawOrWebLayout(source, false);
    else if (signature == kArchiveSignatureWeb)
        result = ReadRawOrWebLayout(source, true);
    else if (signature == kArchiveSignatureCurrent)
        result = ReadCurrentHeader(source);
    else
        return -1;
    if (result != 0)
        return result;
    // The seek also checks the data offset: one beyond the end of the file fails here, before a
    // block is read.
    if (!source.Seek(m_DataOffset))
        return 1;
    if (signature == kArchiveSignatureWeb && !m_Blocks.empty() &&
        m_Blocks[0].compressedSize > kWebSkippedBytes)
    {
        // The block size now counts the bytes the decoder will see: 1008 becomes 1000, while
        // ReadFileAt steps over the 8 hidden bytes, so stream positions stay continuous. The test
        // above also keeps the subtraction from wrapping below 0.
        m_WebSkip = true;
        m_Blocks[0].compressedSize -= kWebSkippedBytes;
    }
    return 0;
}

// Parses the fixed fields, then the block table, which follows the header or stands at the end of
// the archive and may be packed. A packed table is unpacked into temporary memory, so
// ParseBlockTable handles both cases through a HeaderSource.
int ArchiveStorageReader::ReadCurrentHeader(HeaderSource& source)
{
    ArchiveStorageHeader& h = m_Header;
    if (!source.U32(&h.formatVersion) || !source.Text(h.minimumEngineVersion) ||
        !source.Text(h.engineVersion) || !source.U64(&h.totalSize) ||
        !source.U32(&h.compressedBlockTableSize) || !source.U32(&h.uncompressedBlockTableSize) ||
        !source.U32(&h.flags))
        return 1;
    const int kind = h.flags & kHeaderFlagCompressionMask;
    if (h.formatVersion > kMaxFormatVersion || h.uncompressedBlockTableSize < h.compressedBlockTableSize ||
        h.flags >= kHeaderFlagLimit || kind >= kCompressionKindCount)
        return -1;
    // A table that would unpack to more than the file can describe is a lying header: refused
    // before it is read (it used to be unpacked, up to 1,024 times its packed size, first).
    if (kind != 0 &&
        h.uncompressedBlockTableSize > std::max(kBlockTableFloor, m_FileSize * kBlockTableFileRatio))
        return -1;
    // Taken before the next seek moves the source: it is where the table starts, or where the data
    // starts when the table is at the end.
    const uint64_t headerLength = source.Position();
    uint64_t tablePosition = headerLength;
    if (h.flags & kHeaderFlagBlocksInfoAtTheEnd)
    {
        if (h.totalSize < h.compressedBlockTableSize || h.totalSize == 0)
            return 1;
        // With a total of 1000 and a table of 60 bytes, the table starts at 940. The test above
        // keeps this subtraction from wrapping.
        tablePosition = h.totalSize - h.compressedBlockTableSize;
    }
    if (!source.Seek(tablePosition))
        return 1;

    if (kind == 0)
    {
        int parsed = ParseBlockTable(source);
        if (parsed != 0)
            return parsed;
    }
    else
    {
        Decompressor* decompressor = CreateDecompressor(kind, kMemTempAlloc);
        if (decompressor == nullptr)
            return -1;
        // Both sizes are checked before the buffers are made. The division rounds down, so 10
        // packed bytes may declare up to 11,263 (11,263 / 1024 is 10), while 11,264 is refused.
        if (h.compressedBlockTableSize > source.Remaining() ||
            h.uncompressedBlockTableSize / kArchiveBlockTableMaxExpansion > h.compressedBlockTableSize)
        {
            DestroyDecompressor(decompressor);
            return 1;
        }
        dynamic_array<uint8_t> packed(kMemTempAlloc);
        dynamic_array<uint8_t> table(kMemTempAlloc);
        packed.resize_uninitialized(h.compressedBlockTableSize);
        table.resize_uninitialized(h.uncompressedBlockTableSize);
        size_t packedSize = packed.size();
        size_t tableSize = table.size();
        bool ok = source.Bytes(packed.data(), packed.size());
        // Has to come before decoding, since the decoder takes its dictionary size from these
        // bytes.
        if (ok && kind == kCompressionLZMA && packed.size() >= 5)
            ClampArchiveLzmaDictionary(packed.data(), h.uncompressedBlockTableSize);
        ok = ok && decompressor->Decompress(packed.data(), &packedSize, table.data(), &tableSize) &&
             tableSize == h.uncompressedBlockTableSize;
        DestroyDecompressor(decompressor);
        if (!ok)
            return 1;
        HeaderSource memory(table.data(), table.size());
        int parsed = ParseBlockTable(memory);
        if (parsed != 0)
            return parsed;
    }
    // A table at the end does not shift the data, which then follows the header directly.
    m_DataOffset = headerLength;
    if (!(h.flags & kHeaderFlagBlocksInfoAtTheEnd))
        m_DataOffset += h.compressedBlockTableSize;
    return 0;
}

// Reads the hash, the blocks and, if the flag says so, the nodes. Blocks and nodes are gathered in
// local vectors and swapped in at the end, so a truncated table leaves m_Blocks and m_Nodes as
// they were. Without the flag the directory stays unread, and Read later looks for it in the data.
int ArchiveStorageReader::ParseBlockTable(HeaderSource& source)
{
    uint32_t count;
    if (!source.Bytes(m_Hash, sizeof(m_Hash)) || !source.U32(&count))
        return 1;
    // Ten bytes per block must be there before the table is sized.
    if (uint64_t(count) * 10 > source.Remaining())
        return 1;
    std::vector<ArchiveStorageBlock> blocks(count);
    for (ArchiveStorageBlock& block : blocks)
        if (!source.U32(&block.uncompressedSize) || !source.U32(&block.compressedSize) ||
            !source.U16(&block.flags))
            return 1;
    std::vector<ArchiveStorageNode> nodes;
    if ((m_Header.flags & kHeaderFlagBlocksAndDirectoryInfoCombined) && !ParseNodes(source, nodes))
        return 1;
    m_Blocks.swap(blocks);
    if (m_Header.flags & kHeaderFlagBlocksAndDirectoryInfoCombined)
    {
        Mutex::AutoLock lock(m_NodesMutex);
        m_Nodes.swap(nodes);
        // Set after the swap and with release order, so a thread that sees the flag with acquire
        // order also sees the nodes.
        m_DirectoryRead.store(true, std::memory_order_release);
    }
    return 0;
}

bool ArchiveStorageReader::ParseNodes(HeaderSource& source, std::vector<ArchiveStorageNode>& nodes)
{
    uint32_t count;
    // A node takes at least 21 bytes (offset, size, flags and the path's terminator).
    if (!source.U32(&count) || uint64_t(count) * 21 > source.Remaining())
        return false;
    // The check above limits this allocation: with 210 bytes left, at most 10 nodes are made.
    nodes.resize(count);
    for (ArchiveStorageNode& node : nodes)
        if (!source.U64(&node.offset) || !source.U64(&node.size) || !source.U32(&node.flags) ||
            !source.Text(node.path))
            return false;
    return true;
}

// Parses the older directory form: path first, then 32-bit offset and size. It has no flags, so
// nodes get 0. False can also mean that the bytes are not complete yet, and TryLegacyDirectory
// then tries again with more.
bool ArchiveStorageReader::ParseLegacyDirectory(HeaderSource& source, std::vector<ArchiveStorageNode>& nodes)
{
    uint32_t count;
    // Path terminator, offset and size: at least 9 bytes a node.
    if (!source.U32(&count) || uint64_t(count) * 9 > source.Remaining())
        return false;
    nodes.resize(count);
    for (ArchiveStorageNode& node : nodes)
    {
        uint32_t offset, size;
        if (!source.Text(node.path) || !source.U32(&offset) || !source.U32(&size))
            return false;
        node.offset = offset;
        node.size = size;
        node.flags = 0;
    }
    return true;
}

// Follows two jumps: the position after the signature leads to the header, and an offset relative
// to that header leads to the directory. The directory holds the data offset, the nodes and then
// the block offsets. Format version 5 is the one accepted.
int ArchiveStorageReader::ReadArchiveLayout(HeaderSource& source)
{
    uint64_t headerPosition;
    if (!source.U64(&headerPosition) || !source.Seek(headerPosition))
        return 1;
    ArchiveStorageHeader& h = m_Header;
    uint32_t unused[2], directoryOffset;
    if (!source.U32(&h.formatVersion))
        return 1;
    if (h.formatVersion != 5)
        return -1;
    if (!source.Text(h.minimumEngineVersion) || !source.Text(h.engineVersion) || !source.Bytes(m_Hash, 16) ||
        !source.U32(&unused[0]) || !source.U32(&unused[1]) || !source.U32(&directoryOffset) ||
        !source.Seek(headerPosition + directoryOffset))
        return 1;
    uint32_t dataOffset;
    std::vector<ArchiveStorageNode> nodes;
    if (!source.U32(&dataOffset) || !ParseNodes(source, nodes))
        return 1;
    uint32_t count;
    if (!source.U32(&count))
        return 1;
    std::vector<ArchiveStorageBlock> blocks;
    if (count > 0)
    {
        // n + 1 uncompressed offsets (8 bytes) and n + 1 compressed entries (16 bytes).
        const uint64_t entries = uint64_t(count) + 1;
        // The two arrays take 8 + 16 = 24 bytes an entry, so 3 blocks need 4 entries, or 96 bytes.
        // Checking this first bounds the vectors made below.
        if (entries * 24 > source.Remaining())
            return 1;
        std::vector<uint64_t> uncompressed(entries);
        for (uint64_t& offset : uncompressed)
            if (!source.U64(&offset))
                return 1;
        blocks.resize(count);
        uint64_t previousCompressed = 0;
        // Sizes are differences between neighbouring offsets: uncompressed offsets 0, 100, 250
        // give blocks of 100 and 150. Entry i closes block i - 1 and opens block i, so the last
        // entry opens none and its flags are dropped.
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t compressed;
            uint32_t kind, streamed;
            if (!source.U64(&compressed) || !source.U32(&kind) || !source.U32(&streamed))
                return 1;
            if (i > 0)
            {
                ArchiveStorageBlock& block = blocks[i - 1];
                // For decreasing offsets this wraps round, which is defined for unsigned values;
                // the test below refuses that case before a size is stored.
                uint64_t u = uncompressed[i] - uncompressed[i - 1];
                uint64_t c = compressed - previousCompressed;
                // Decreasing offsets, or a block beyond 32 bits, are a damaged table.
                if (uncompressed[i] < uncompressed[i - 1] || compressed < previousCompressed ||
                    u > UINT32_MAX || c > UINT32_MAX)
                    return -1;
                block.uncompressedSize = static_cast<uint32_t>(u);
                block.compressedSize = static_cast<uint32_t>(c);
            }
            if (i < count)
                blocks[i].flags = static_cast<uint16_t>((kind & kBlockFlagCompressionMask) |
                                                        ((streamed & 1) ? kBlockFlagStreamed : 0));
            previousCompressed = compressed;
        }
    }
    h.compressedBlockTableSize = dataOffset;
    h.uncompressedBlockTableSize = dataOffset;
    h.flags = kHeaderFlagBlocksAndDirectoryInfoCombined;
    m_DataOffset = dataOffset;
    m_Blocks.swap(blocks);
    Mutex::AutoLock lock(m_NodesMutex);
    m_Nodes.swap(nodes);
    m_DirectoryRead.store(true, std::memory_order_release);
    return 0;
}

// Handles two layouts that describe their data as a single streamed block, stored for raw and LZMA
// for web. The fields depend on the format version: a total size from 2, four more skipped bytes
// from 3, the hash from 4.
int ArchiveStorageReader::ReadRawOrWebLayout(HeaderSource& source, bool web)
{
    ArchiveStorageHeader& h = m_Header;
    if (!source.U32(&h.formatVersion) || !source.Text(h.minimumEngineVersion) ||
        !source.Text(h.engineVersion))
        return 1;
    if (h.formatVersion >= 4 && (!source.Bytes(m_Hash, 16) || !source.Skip(4)))
        return 1;
    uint32_t unused, headerSize, levelsToDownload, levelCount;
    if (!source.U32(&unused) || !source.U32(&headerSize) || !source.U32(&levelsToDownload) ||
        !source.U32(&levelCount))
        return 1;
    if (levelCount < levelsToDownload)
        return -1;
    if (uint64_t(levelCount) * 8 > source.Remaining())
        return 1;
    // A pair is overwritten by the next, so the last level's end offsets remain as the sizes of
    // the single block. Levels (10, 40) and (25, 90) give 25 compressed and 90 uncompressed bytes.
    // Without levels the block is empty and Read refuses every position.
    uint32_t compressedEnd = 0, uncompressedEnd = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!source.U32(&compressedEnd) || !source.U32(&uncompressedEnd))
            return 1;
    uint32_t totalSize = 0;
    if (h.formatVersion >= 2 && !source.U32(&totalSize))
        return 1;
    if (h.formatVersion >= 3 && !source.Skip(4))
        return 1;
    h.totalSize = totalSize;
    h.flags = 0;
    ArchiveStorageBlock block;
    block.uncompressedSize = uncompressedEnd;
    block.compressedSize = compressedEnd;
    block.flags = static_cast<uint16_t>((web ? int(kCompressionLZMA) : int(kCompressionNone)) |
                                        int(kBlockFlagStreamed));
    m_Blocks.assign(1, block);
    m_DataOffset = headerSize;
    // Raw data can be parsed for its directory at once. A failure here is not an error: the result
    // stays 0 and Read tries again with the bytes it delivers. Web data is packed, so its
    // directory has to wait for those reads.
    if (!web && source.Seek(headerSize))
    {
        std::vector<ArchiveStorageNode> nodes;
        if (ParseLegacyDirectory(source, nodes))
        {
            Mutex::AutoLock lock(m_NodesMutex);
            m_Nodes.swap(nodes);
            m_DirectoryRead.store(true, std::memory_order_release);
        }
    }
    return 0;
}

// Returns a copy made under the lock, so the caller's list is unaffected if the directory arrives
// later.
std::vector<ArchiveStorageNode> ArchiveStorageReader::GetNodes()
{
    Mutex::AutoLock lock(m_NodesMutex);
    return m_Nodes;
}

// Appends the nodes whose path begins with prefix; a null or empty prefix excludes none. The
// comparison is plain text, not by path part, so "a" also matches "ab/c".
void ArchiveStorageReader::ListNodes(const char* prefix, dynamic_array<FileEntryInfo>& out, uint32_t filter)
{
    Mutex::AutoLock lock(m_NodesMutex);
    const size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    bool matched = false;
    for (const ArchiveStorageNode& node : m_Nodes)
    {
        if (prefixLength > 0 && node.path.compare(0, prefixLength, prefix) != 0)
        {
            // Relies on matching nodes standing together in the list: the first mismatch after a
            // match ends the search.
            if (matched)
                break;
            continue;
        }
        matched = true;
        // Archive nodes count as visible files, so this filter leaves the output without
        // additions.
        if (filter & kSkipVisibleFiles)
            continue;
        if (filter & kSkipDotNames)
        {
            // Looks at the last path part: "a/.b" is skipped, ".a/b" is not. A path that ends in a
            // slash has an empty last part and is kept.
            size_t slash = node.path.rfind('/');
            size_t first = slash == std::string::npos ? 0 : slash + 1;
            if (first < node.path.size() && node.path[first] == '.')
                continue;
        }
        FileEntryInfo info{};
        // The path is cut to leave one byte free. The entry was zeroed above, so that byte
        // terminates the text.
        size_t length = std::min<size_t>(node.path.size(), kFileSystemMaxPathBuffer - 1);
        std::memcpy(info.path, node.path.data(), length);
        info.isDirectory = (node.flags & kNodeFlagDirectory) != 0;
        out.push_back(info);
    }
}

// ---------------------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    // Stays 0 when a later block fails, although earlier blocks may already have been written to
    // the destination.
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (m_Blocks.empty() || position >= m_UncompressedStarts.back())
        return false;
    // The block holding the position: the last start at or below it.
    size_t index = static_cast<size_t>(
        std::upper_bound(m_UncompressedStarts.begin(), m_UncompressedStarts.end(), position) -
        m_UncompressedStarts.begin() - 1);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t delivered = 0;
    // With starts 0, 100, 150, position 100 selects block 1: upper_bound finds 150 at entry 2, and
    // one less is 1. Reading 30 bytes at 90 takes 10 from block 0 at offset 90, then 20 from block
    // 1 at offset 0.
    for (; index < m_Blocks.size() && delivered < size; ++index)
    {
        uint64_t offset = delivered == 0 ? position - m_UncompressedStarts[index] : 0;
        uint64_t piece = std::min<uint64_t>(size - delivered, m_Blocks[index].uncompressedSize - offset);
        uint64_t got = 0;
        if (!ReadFromBlock(index, offset, piece, out + delivered, &got))
            return false;
        delivered += got;
        if (got == 0)
            break;
    }
    if (!IsDirectoryRead() && delivered > 0)
        TryLegacyDirectory(position, destination, delivered);
    if (bytesRead != nullptr)
        *bytesRead = delivered;
    return true;
}

// Finds the directory in data that callers read anyway. The first read at position 0 may hold it
// whole; otherwise bytes are collected until a parse succeeds. Nothing is collected before a read
// starts at 0.
void ArchiveStorageReader::TryLegacyDirectory(uint64_t position, const void* data, uint64_t size)
{
    Mutex::AutoLock lock(m_NodesMutex);
    // Tested again under the lock, since another thread may have completed the directory after the
    // test in Read.
    if (IsDirectoryRead())
        return;
    std::vector<ArchiveStorageNode> nodes;
    if (m_LegacyDirectoryStream == nullptr)
    {
        if (position != 0)
            return;
        HeaderSource direct(static_cast<const uint8_t*>(data), size);
        if (ParseLegacyDirectory(direct, nodes))
        {
            m_Nodes.swap(nodes);
            m_DirectoryRead.store(true, std::memory_order_release);
            return;
        }
        m_LegacyDirectoryStream =
            new (kMemFile, false, 16, __FILE__, __LINE__) ChunkedMemoryFileData(kMemFile);
    }
    // Bytes already held are not added twice: reads of 0 to 99 and 100 to 199 extend the
    // collection, while repeating the first changes nothing.
    if (position < m_LegacyDirectoryStream->Size())
        return;
    m_LegacyDirectoryStream->WriteAt(position, size, data);
    void* joined = nullptr;
    bool parsed = false;
    if (m_LegacyDirectoryStream->LockData(&joined) && joined != nullptr)
    {
        HeaderSource accumulated(static_cast<const uint8_t*>(joined), m_LegacyDirectoryStream->Size());
        parsed = ParseLegacyDirectory(accumulated, nodes);
    }
    m_LegacyDirectoryStream->UnlockData(joined);
    if (parsed)
    {
        m_Nodes.swap(nodes);
        m_DirectoryRead.store(true, std::memory_order_release);
        // The nodes own copies of their paths, so the collected bytes are no longer needed.
        m_LegacyDirectoryStream->Release();
        m_LegacyDirectoryStream = nullptr;
    }
}

bool ArchiveStorageReader::ReadFileAt(uint64_t compressedPosition, uint64_t size, void* destination,
                                      uint64_t* count)
{
    *count = 0;
    // Positions count from the start of the packed data. True means that no read failed, not that
    // the full size arrived, so callers must compare the count.
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    Mutex::AutoLock lock(m_FileMutex);
    // With the skip, stream bytes from 5 on lie 8 bytes further in the file.
    if (m_WebSkip && compressedPosition < kWebPropertyBytes && compressedPosition + size > kWebPropertyBytes)
    {
        // A request for 100 bytes at position 0 is split: 5 bytes from m_DataOffset, then 95 for
        // stream position 5, read at m_DataOffset + 13.
        uint64_t head = kWebPropertyBytes - compressedPosition;
        uint64_t got = 0;
        if (!m_File.ReadAt(m_DataOffset + compressedPosition, head, out, &got))
            return false;
        *count = got;
        m_BytesRead.fetch_add(got, std::memory_order_relaxed);
        // Going on after a short head would leave a gap in the output.
        if (got < head)
            return true;
        compressedPosition += head;
        out += head;
        size -= head;
    }
    uint64_t filePosition = m_DataOffset + compressedPosition;
    if (m_WebSkip && compressedPosition >= kWebPropertyBytes)
        filePosition += kWebSkippedBytes;
    uint64_t got = 0;
    if (!m_File.ReadAt(filePosition, size, out, &got))
        return false;
    *count += got;
    m_BytesRead.fetch_add(got, std::memory_order_relaxed);
    return true;
}

// Decompressors are made on first need, one per kind, and kept until the destructor. Kind 0 and
// kinds out of range give null. FindOrAcquireCachedBlock calls this with m_CacheMutex held, so
// code under m_DecompressorMutex must not take the cache mutex.
Decompressor* ArchiveStorageReader::GetDecompressor(int kind)
{
    if (kind <= 0 || kind >= kCompressionKindCount)
        return nullptr;
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (m_Decompressors[kind] == nullptr)
        m_Decompressors[kind] = CreateDecompressor(kind, kMemFile);
    return m_Decompressors[kind];
}

// Clearing both pointers makes a second call do nothing, so it can be used on a record in whatever
// state.
void ArchiveStorageReader::ReleaseStreamState(CachedBlock& record)
{
    if (record.streamState != nullptr && record.streamDecompressor != nullptr)
        record.streamDecompressor->FreeStreamState(record.streamState);
    record.streamState = nullptr;
    record.streamDecompressor = nullptr;
}

// Returns a record with one reference taken for the caller. A whole block that is already cached
// comes back without its lock; a streamed or newly assigned record comes back locked, and the
// caller must unlock it. With mustFill set the caller also has to decode. Null means that another
// thread's decode of this block failed.
ArchiveStorageReader::CachedBlock*
ArchiveStorageReader::FindOrAcquireCachedBlock(size_t index, uint64_t offset, bool* mustFill)
{
    *mustFill = false;
    CachedBlock* waitFor = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (CachedBlock* record : m_Cache)
        {
            if (record->index.load(std::memory_order_acquire) != static_cast<int>(index))
                continue;
            if (!record->streamed)
            {
                // Taken under m_CacheMutex, so the record cannot be given to another block while
                // this thread waits outside the mutex.
                record->references.fetch_add(1, std::memory_order_acq_rel);
                waitFor = record;
                break;
            }
            // A busy stream is not waited for. The search goes on and may end with a second record
            // for the same block, which decodes on its own.
            if (TryLockArchiveCacheRecord(record->lock))
            {
                // The previous holder may have set the index to -1 before unlocking, so it is read
                // again. An offset equal to the window's end is accepted, because decoding
                // continues exactly there; one before the window is not, because streams run
                // forward.
                if (record->index.load() == static_cast<int>(index) && offset >= record->start &&
                    offset <= record->start + record->data.size())
                {
                    record->references.fetch_add(1, std::memory_order_acq_rel);
                    return record;
                }
                UnlockArchiveCacheRecord(record->lock);
            }
        }
        if (waitFor == nullptr)
        {
            // The oldest idle record not used within the keep time, else a new one.
            const double now = Now();
            CachedBlock* chosen = nullptr;
            for (CachedBlock* record : m_Cache)
            {
                // Locks are tried, not waited for, because waiting here would hold up other
                // readers at m_CacheMutex. The best candidate stays locked during the scan and is
                // unlocked when an older one replaces it.
                if (!TryLockArchiveCacheRecord(record->lock))
                    continue;
                if (record->references.load(std::memory_order_acquire) != 0 ||
                    now - record->lastUsed.load(std::memory_order_relaxed) < kCacheKeepSeconds ||
                    (chosen != nullptr && record->lastUsed.load(std::memory_order_relaxed) >=
                                              chosen->lastUsed.load(std::memory_order_relaxed)))
                {
                    UnlockArchiveCacheRecord(record->lock);
                    continue;
                }
                if (chosen != nullptr)
                    UnlockArchiveCacheRecord(chosen->lock);
                chosen = record;
            }
            if (chosen == nullptr)
            {
                // Reached when the existing records are locked, referenced or within their keep
                // time, so the list grows with the number of blocks in use at once. Records are
                // deleted in the destructor.
                chosen = new (kMemFile, false, 16, __FILE__, __LINE__) CachedBlock();
                // Relaxed order is enough, because no other thread can reach the record before it
                // enters the list.
                chosen->lock.store(1, std::memory_order_relaxed);
                m_Cache.push_back(chosen);
            }
            const ArchiveStorageBlock& block = m_Blocks[index];
            const int kind = block.flags & kBlockFlagCompressionMask;
            const bool streamed = (block.flags & kBlockFlagStreamed) != 0;
            Decompressor* decompressor = GetDecompressor(kind);
            if (chosen->streamDecompressor != decompressor || !streamed)
                ReleaseStreamState(*chosen);
            // From here on a search for this block finds this record. Searches run under
            // m_CacheMutex, which is held until the remaining fields are reset, so they do not see
            // a half-assigned record.
            chosen->index.store(static_cast<int>(index), std::memory_order_release);
            chosen->streamed = streamed;
            chosen->start = 0;
            chosen->data.clear_dealloc();
            chosen->input.clear_dealloc();
            chosen->inputConsumed = 0;
            chosen->compressedRead = 0;
            chosen->references.store(1, std::memory_order_release);
            *mustFill = true;
            return chosen;
        }
    }
    // A whole block another thread is decoding: wait until it is complete or failed.
    while (waitFor->lock.load(std::memory_order_acquire) != 0 &&
           waitFor->index.load(std::memory_order_acquire) == static_cast<int>(index))
        Thread::Sleep(kCacheWaitSeconds);
    // The decoding thread sets -1 first and unlocks second, so a free lock with the index
    // unchanged means complete data. On failure the reference is given back, or the record could
    // not be reused.
    if (waitFor->index.load(std::memory_order_acquire) != static_cast<int>(index))
    {
        waitFor->references.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return waitFor;
}

// Decodes the complete block while the caller holds the record's lock. Returns 0 on success, -1
// for data that cannot be decoded, -2 for a failed file read and 1 for a block cut short;
// ReadFromBlock takes anything but 0 as failure.
int ArchiveStorageReader::FillWholeBlock(CachedBlock& record)
{
    const ArchiveStorageBlock& block = m_Blocks[record.index.load()];
    const uint64_t compressedStart = m_CompressedStarts[record.index.load()];
    Decompressor* decompressor = GetDecompressor(block.flags & kBlockFlagCompressionMask);
    if (decompressor == nullptr)
        return -1;
    // The stored bytes must lie inside the file, and their declared expansion must be
    // possible, before a buffer is sized for either.
    if (m_DataOffset + compressedStart + block.compressedSize + (m_WebSkip ? kWebSkippedBytes : 0) >
        m_FileSize)
        return 1;
    if (block.compressedSize != block.uncompressedSize &&
        block.uncompressedSize >
            ArchiveMaxUncompressedSize(block.flags & kBlockFlagCompressionMask, block.compressedSize))
        return -1;
    record.data.resize_uninitialized(block.uncompressedSize);
    uint64_t got = 0;
    if (block.compressedSize != block.uncompressedSize)
    {
        record.input.resize_uninitialized(block.compressedSize);
        if (!ReadFileAt(compressedStart, block.compressedSize, record.input.data(), &got))
            return -2;
        if (got != block.compressedSize)
            return 1;
        if ((block.flags & kBlockFlagCompressionMask) == kCompressionLZMA && record.input.size() >= 5)
            ClampArchiveLzmaDictionary(record.input.data(), block.uncompressedSize);
        size_t sourceSize = record.input.size();
        size_t outputSize = record.data.size();
        bool ok = decompressor->Decompress(record.input.data(), &sourceSize, record.data.data(), &outputSize);
        // A whole block is decoded in one go, so the packed bytes are dropped and the cached
        // record keeps just the output.
        record.input.clear_dealloc();
        if (!ok || outputSize != block.uncompressedSize)
            return -1;
    }
    else
    {
        // Equal sizes: the block is stored raw whatever its kind.
        if (!ReadFileAt(compressedStart, block.compressedSize, record.data.data(), &got))
            return -2;
        if (got != block.compressedSize)
            return 1;
    }
    m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Moves a streamed record on by one step: the bytes after the current window are decoded and
// replace it. Decoder state and unused input carry over between calls. Returns 0 for a full step,
// 1 when the input ended or the decoder stalled, with the bytes produced so far kept, and a
// negative value on failure.
int ArchiveStorageReader::DecompressMore(CachedBlock& record)
{
    const int index = record.index.load();
    const ArchiveStorageBlock& block = m_Blocks[index];
    const uint64_t compressedStart = m_CompressedStarts[index];
    const int kind = block.flags & kBlockFlagCompressionMask;
    Decompressor* decompressor = GetDecompressor(kind);
    if (kind != 0 && decompressor == nullptr)
        return -1;
    // The expansion bound counts only the compressed bytes the file really holds.
    if (decompressor != nullptr)
    {
        // A block that claims 500 bytes but starts at 900 in a file of 1000 holds 100, and the
        // bound is worked out from those 100.
        const uint64_t start = m_DataOffset + compressedStart + (m_WebSkip ? kWebSkippedBytes : 0);
        const uint64_t held =
            start < m_FileSize ? std::min<uint64_t>(block.compressedSize, m_FileSize - start) : 0;
        if (block.uncompressedSize > ArchiveMaxUncompressedSize(kind, held))
            return -1;
    }
    if (decompressor != nullptr && record.streamState == nullptr)
    {
        if (!decompressor->CreateStreamState(&record.streamState))
        {
            record.streamState = nullptr;
            return -1;
        }
        record.streamDecompressor = decompressor;
    }
    // True on a block's first step, so a block counts as one decode however many steps follow.
    if (record.start == 0 && record.data.empty() && record.compressedRead == 0)
        m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
    // Gives up the old window. With start 0 and 100 bytes held, start becomes 100; in a block of
    // 150 bytes the next step then asks for 50 at most.
    record.start += record.data.size();
    const uint64_t outputSize = std::min<uint64_t>(block.uncompressedSize - record.start, kStreamStepSize);
    record.data.resize_uninitialized(static_cast<size_t>(outputSize));
    uint64_t produced = 0;
    int result = 0;
    while (produced < outputSize)
    {
        if (record.inputConsumed >= record.input.size())
        {
            uint64_t next = std::min<uint64_t>(block.compressedSize - record.compressedRead, kStreamStepSize);
            if (next == 0)
            {
                result = 1;
                break;
            }
            record.input.resize_uninitialized(static_cast<size_t>(next));
            uint64_t got = 0;
            // Fewer bytes than asked are accepted, and the loop fetches again. No bytes at all,
            // where the block table promises more, count as a failed read.
            if (!ReadFileAt(compressedStart + record.compressedRead, next, record.input.data(), &got) ||
                got == 0)
            {
                result = -2;
                break;
            }
            record.input.resize_uninitialized(static_cast<size_t>(got));
            // The property bytes stand at the front of the stream's first input; later pieces are
            // plain stream data and must not be altered.
            if (kind == kCompressionLZMA && record.compressedRead == 0 && got >= 5)
                ClampArchiveLzmaDictionary(record.input.data(), block.uncompressedSize);
            record.inputConsumed = 0;
            record.compressedRead += got;
        }
        size_t available = record.input.size() - record.inputConsumed;
        size_t room = static_cast<size_t>(outputSize - produced);
        if (decompressor == nullptr)
        {
            size_t piece = std::min(available, room);
            std::memcpy(record.data.data() + produced, record.input.data() + record.inputConsumed, piece);
            record.inputConsumed += piece;
            produced += piece;
            continue;
        }
        // True when the block's input has been fetched completely and this step reaches the
        // block's end, so the decoder knows that nothing follows.
        const bool final = record.compressedRead == block.compressedSize &&
                           record.start + outputSize == block.uncompressedSize;
        size_t consumed = available;
        size_t written = room;
        if (!decompressor->DecompressStream(record.streamState, record.input.data() + record.inputConsumed,
                                            &consumed, record.data.data() + produced, &written, final))
        {
            result = -1;
            break;
        }
        // Neither side moved, so another round with the same input and room would repeat without
        // end.
        if (consumed == 0 && written == 0)
        {
            result = 1;
            break;
        }
        record.inputConsumed += consumed;
        produced += written;
    }
    // Cut to what was decoded; the uninitialized rest would otherwise pass for valid window
    // contents in ReadFromBlock.
    record.data.resize_uninitialized(static_cast<size_t>(produced));
    return result;
}

// Copies part of one block, which must contain the offset. True with a short count means that the
// block's data ended early; false means that reading or decoding failed.
bool ArchiveStorageReader::ReadFromBlock(size_t index, uint64_t offset, uint64_t size, void* destination,
                                         uint64_t* count)
{
    *count = 0;
    const ArchiveStorageBlock& block = m_Blocks[index];
    // Stored blocks bypass the cache, streamed or not: their bytes go from the file straight to
    // the destination.
    if ((block.flags & kBlockFlagCompressionMask) == 0)
        return ReadFileAt(m_CompressedStarts[index] + offset, size, destination, count);

    bool mustFill = false;
    CachedBlock* record = FindOrAcquireCachedBlock(index, offset, &mustFill);
    if (record == nullptr)
        return false;
    const bool streamed = record->streamed;
    if (mustFill)
    {
        int result = streamed ? DecompressMore(*record) : FillWholeBlock(*record);
        // A streamed step may return 1 and still have produced bytes, so it is accepted here; a
        // whole block must be complete.
        if (result < 0 || (!streamed && result != 0))
        {
            // The order matters to waiting threads: -1 first, unlock last, so that whoever sees
            // the lock free also sees that the contents are gone.
            record->index.store(-1, std::memory_order_release);
            record->data.clear_dealloc();
            record->references.fetch_sub(1, std::memory_order_acq_rel);
            UnlockArchiveCacheRecord(record->lock);
            return false;
        }
        // Lets waiting threads go on. The data is complete now and stays unchanged while
        // references are held, so copying needs no lock.
        if (!streamed)
            UnlockArchiveCacheRecord(record->lock);
    }

    uint8_t* out = static_cast<uint8_t*>(destination);
    bool ok = true;
    // Alternates between copying from the window and moving it on. With a window of 0 to 99 and a
    // read of 50 bytes at 80, 20 bytes are copied, DecompressMore moves the window to 100, and the
    // other 30 follow from there.
    while (*count < size)
    {
        const uint64_t at = offset + *count;
        const uint64_t held = record->start + record->data.size();
        if (at >= record->start && at < held)
        {
            uint64_t piece = std::min<uint64_t>(size - *count, held - at);
            std::memcpy(out + *count, record->data.data() + (at - record->start), static_cast<size_t>(piece));
            *count += piece;
            continue;
        }
        // Ends with a short count when no further step can help: a whole block has no steps, a
        // stream cannot go back, and a window at the block's end has nothing after it.
        if (!streamed || at < record->start || held >= block.uncompressedSize)
            break;
        int result = DecompressMore(*record);
        if (result < 0)
        {
            ok = false;
            break;
        }
        // The input ended without new bytes, so another step would give nothing either.
        if (record->data.empty())
            break;
    }
    // Stamped before the reference is dropped, so the record's keep time already counts from this
    // read when it becomes idle.
    record->lastUsed.store(Now(), std::memory_order_relaxed);
    if (!ok && streamed)
    {
        // A damaged stream: the record is freed for reuse.
        record->index.store(-1, std::memory_order_release);
        record->data.clear_dealloc();
        ReleaseStreamState(*record);
    }
    // For a stream the reference goes before the lock, so the next thread to lock the record does
    // not find this reader's reference still on it.
    record->references.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        UnlockArchiveCacheRecord(record->lock);
    return ok;
}
