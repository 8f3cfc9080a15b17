#pragma once
// Reader of archive files: a header, a block table and a directory of named nodes, the
// nodes' bytes stored in a sequence of blocks each compressed on its own (none, LZMA or
// LZ4). Reads address the uncompressed stream at any offset; compressed blocks are decoded
// on demand and kept in a cache shared by every reading thread. Besides the current layout
// ("ZelvaFS") three older ones are read ("ZelvaArchive", "ZelvaRaw", "ZelvaWeb").
//
// Every number of the file is big-endian. Archives are outside data: each count and size is
// checked against what the file holds before anything is allocated for it.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class Decompressor;
class ChunkedMemoryFileData;

struct ArchiveStorageHeader
{
    std::string signature;
    uint32_t formatVersion;
    std::string minimumEngineVersion;
    std::string engineVersion;
    uint64_t totalSize;
    uint32_t compressedBlockTableSize;
    uint32_t uncompressedBlockTableSize;
    uint32_t flags;
};

struct ArchiveStorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveStorageNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

class ArchiveStorageReader
{
public:
    enum
    {
        kHeaderFlagCompressionMask = 0x3F,
        kHeaderFlagBlocksAndDirectoryInfoCombined = 0x40,
        kHeaderFlagBlocksInfoAtTheEnd = 0x80,
        kHeaderFlagLimit = 0x100,
        kBlockFlagCompressionMask = 0x3F,
        kBlockFlagStreamed = 0x40,
        kNodeFlagDirectory = 1,
        kMaxFormatVersion = 6,
        kCompressionKindCount = 5,
        kStreamStepSize = 128 * 1024
    };
    // The layouts a caller takes (Open's `kinds`), by signature.
    enum : uint32_t
    {
        kKindCurrent = 1, // "ZelvaFS"
        kKindArchive = 2, // "ZelvaArchive"
        kKindRaw = 4,     // "ZelvaRaw"
        kKindWeb = 8,     // "ZelvaWeb"
        kKindAny = 15
    };
    // A packed block table may unpack to at most this many times the archive file's size (and
    // kBlockTableFloor however small the file): its sizes, flags and paths describe what the
    // file holds, so a header declaring more is refused before anything is allocated for it.
    static constexpr uint64_t kBlockTableFileRatio = 8;
    static constexpr uint64_t kBlockTableFloor = 1024 * 1024;
    static constexpr double kCacheKeepSeconds = 0.5;
    static constexpr double kCacheWaitSeconds = 0.01;

    ArchiveStorageReader();
    ~ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    // 0 on success, 1 when data is missing or a read failed, -1 when the file cannot be
    // opened or is no valid archive (both logged with the file's name). `kinds` are the layouts
    // the caller takes: an archive of another is refused with 2 once its signature is read,
    // before anything else of it is read or allocated, without a message (GetHeader's signature
    // says which it is).
    int Open(const char* path, uint32_t kinds = kKindAny);
    int Open(const std::string& path, uint32_t kinds = kKindAny) { return Open(path.c_str(), kinds); }
    // The same over an entry (a disk path or a buffer entry); the entry is opened for reading.
    int Open(const FileSystemEntry& entry, uint32_t kinds = kKindAny);

    // Positions and sizes in the uncompressed stream. False outside the stream or when a
    // block cannot be read; else true with the bytes delivered (fewer at the stream's end).
    bool Read(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead);

    // Appends one record per node whose path begins with the prefix (nodes are sorted by
    // path: the scan ends at the first node after the matching run). Filter bit 8 drops
    // every record, kSkipDotNames those whose last component begins with ".".
    void ListNodes(const char* prefix, dynamic_array<FileEntryInfo>& out, uint32_t filter);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const std::vector<ArchiveStorageBlock>& GetBlocks() const { return m_Blocks; }
    // The nodes; empty until the directory has been read.
    std::vector<ArchiveStorageNode> GetNodes();
    bool IsDirectoryRead() const { return m_DirectoryRead.load(std::memory_order_acquire); }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint64_t GetUncompressedSize() const
    {
        return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back();
    }
    uint64_t GetBytesRead() const { return m_BytesRead.load(std::memory_order_relaxed); }
    // Blocks decoded so far (whole blocks, or the first step of a streamed one).
    uint64_t GetBlockDecodeCount() const { return m_BlockDecodes.load(std::memory_order_relaxed); }

    const std::string& GetMountPath() const { return m_MountPath; }
    void SetMountPath(const std::string& path) { m_MountPath = path; }

    // The clock of the block cache (seconds); the high-resolution clock by default, which
    // null restores.
    typedef double (*ClockFunction)();
    static void SetClock(ClockFunction clock);

private:
    struct CachedBlock;
    class HeaderSource;

    int ReadHeader(uint32_t kinds);
    int ReadCurrentHeader(HeaderSource& source);
    int ReadArchiveLayout(HeaderSource& source);
    int ReadRawOrWebLayout(HeaderSource& source, bool web);
    int ParseBlockTable(HeaderSource& source);
    static bool ParseNodes(HeaderSource& source, std::vector<ArchiveStorageNode>& nodes);
    static bool ParseLegacyDirectory(HeaderSource& source, std::vector<ArchiveStorageNode>& nodes);
    void ComputeOffsets();
    void TryLegacyDirectory(uint64_t position, const void* data, uint64_t size);

    bool ReadFromBlock(size_t index, uint64_t offset, uint64_t size, void* destination, uint64_t* count);
    bool ReadFileAt(uint64_t compressedPosition, uint64_t size, void* destination, uint64_t* count);
    Decompressor* GetDecompressor(int kind);
    CachedBlock* FindOrAcquireCachedBlock(size_t index, uint64_t offset, bool* mustFill);
    int FillWholeBlock(CachedBlock& record);
    int DecompressMore(CachedBlock& record);
    void ReleaseStreamState(CachedBlock& record);
    static double Now();

    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[16];
    std::vector<ArchiveStorageBlock> m_Blocks;
    std::vector<uint64_t> m_UncompressedStarts;
    std::vector<uint64_t> m_CompressedStarts;
    std::vector<ArchiveStorageNode> m_Nodes;
    Mutex m_NodesMutex;

    FileAccessor m_File;
    bool m_FileOpen;
    uint64_t m_FileSize;
    Mutex m_FileMutex;
    uint64_t m_DataOffset;
    std::atomic<uint64_t> m_BytesRead;
    std::atomic<uint64_t> m_BlockDecodes;
    std::atomic<bool> m_DirectoryRead;
    bool m_WebSkip;
    std::string m_MountPath;

    std::vector<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    Decompressor* m_Decompressors[kCompressionKindCount];
    Mutex m_DecompressorMutex;
    ChunkedMemoryFileData* m_LegacyDirectoryStream;
};
