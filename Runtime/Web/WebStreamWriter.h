#pragma once
// Writers of a web stream's data block: they take the stored data (after the container
// header) in order and in chunks, decompress it ("ZelvaWeb", LZMA) or take it as is
// ("ZelvaRaw"), read the file directory at the block's start and write every file into a
// folder of the memory file system ("mem:/...") as its bytes come by. Asset-bundle loading
// then reads the writer's entries: names and the paths where the files now are.
//
// The data block: a big-endian u32 file count, then per file a zero-terminated name, a u32
// offset and a u32 size (offsets from the block's first byte), then the files' bytes.

#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class File;
class MemoryFileSystem;

struct WebStreamFileEntry
{
    std::string name;
    std::string path; // empty until the file is complete, then folder + "/" + name
    uint32_t end = 0;
    uint32_t start = 0;
};

enum WebStreamWriterType
{
    kWebStreamLzmaMemory = 0,
    kWebStreamLzmaCache = 1,
    kWebStreamRawMemory = 2,
    kWebStreamRawCache = 3
};

inline bool IsMemoryWebStreamWriter(int type)
{
    return type == kWebStreamLzmaMemory || type == kWebStreamRawMemory;
}

class WebStreamWriter
{
public:
    enum
    {
        kOutputBufferSize = 262144
    };

    WebStreamWriter();
    virtual ~WebStreamWriter();
    WebStreamWriter(const WebStreamWriter&) = delete;
    WebStreamWriter& operator=(const WebStreamWriter&) = delete;

    // Stored data in stream order, without the container header.
    virtual void Feed(const uint8_t* data, uint32_t length) = 0;
    // After the last data: the CRC test, then Finalize. False on any error.
    virtual bool Finish();
    virtual void Abort() = 0;
    virtual int GetType() const = 0;
    virtual uint32_t GetTotal() const = 0;
    // The bytes of the data block written so far: the stream's thread writes them, the main
    // thread polls the count for the levels that are ready, and the bytes below it are then
    // readable there too.
    virtual uint32_t GetProduced() const = 0;
    virtual bool Finalize() { return true; }
    // Chooses and creates the folder the files go to.
    virtual bool PrepareTarget();
    // Raw memory writers make the memory file of its full size first.
    virtual bool CreateFile(const std::string&, uint32_t) { return true; }
    // Before a file of `length` bytes is made: false when there is no room for it (the stream
    // then ends with "Not enough space in cache to write file.").
    virtual bool ReserveFile(uint32_t) { return true; }
    // Before the folders above a file are made (`parent` is the file's folder): false when
    // there is no room for those still missing (the stream then ends with the same error).
    virtual bool ReserveFolders(const std::string&) { return true; }

    void AddEntry(const std::string& name, uint32_t start, uint32_t end);
    // Writes the chunk of the data block that begins at `position` into the entries' files.
    void WriteData(const uint8_t* data, uint32_t length, uint32_t position);

    bool HasError() const { return !m_Error.empty(); }
    std::string GetError();
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    // A copy of the entries, taken under the lock.
    std::vector<WebStreamFileEntry> GetEntries();
    std::string GetFirstFileName();
    const std::string& GetTargetFolder() const { return m_TargetFolder; }

    enum DirectoryParse
    {
        kDirectoryComplete,
        kDirectoryIncomplete,
        kDirectoryInvalid
    };

    // Reads the directory as its bytes arrive, each byte once, holding only the entry being
    // read. It is bounded before anything is kept: the directory may not reach past the first
    // entry's offset nor the block's total, so a count whose entries cannot fit there is
    // invalid at once. An entry is invalid when its name is absolute, climbs above the folder,
    // is longer than kMaxNameLength, lies more than kMaxNameFolders folders deep or repeats an
    // earlier one, or when its range ends past the block's total. The folders the names need
    // are counted once each (a folder many names share is one folder), each at
    // kWebStreamFileOverhead of the held bytes, since extracting makes a record for it.
    class DirectoryReader
    {
    public:
        enum
        {
            kMaxNameLength = 1024,
            // The folders above a name's file, at most.
            kMaxNameFolders = 480,
            // The distinct folders below the target that a directory's names may need: a
            // bound of its own beside the entry limit, as the cache's maximum bounds nothing
            // by default.
            kMaxFolders = 16384,
            // A one-byte name, its terminator, the offset and the size.
            kSmallestEntry = 10
        };
        // `entryLimit` is the most entries a directory may hold (TooManyEntries past it).
        explicit DirectoryReader(uint64_t blockTotal, uint32_t entryLimit = 0xFFFFFFFFu);
        // Takes the directory's bytes from the start of `data`; `used` tells how many were
        // the directory's. Once complete or invalid the result stays.
        DirectoryParse Add(const uint8_t* data, size_t size, size_t& used);
        std::vector<WebStreamFileEntry>& GetEntries() { return m_Entries; }
        // What the entries read so far cost, for the writer's size limit: their records in
        // memory and each file's WebStreamFileCost.
        uint64_t GetHeldBytes() const { return m_Held; }
        // The directory was invalid because its count is past the entry limit.
        bool TooManyEntries() const { return m_TooManyEntries; }
        // The directory was invalid because a name lies deeper than kMaxNameFolders.
        bool TooDeep() const { return m_TooDeep; }
        // The directory was invalid because its names need more than kMaxFolders folders.
        bool TooManyFolders() const { return m_TooManyFolders; }
        // The distinct folders below the target that the names read so far need.
        uint64_t GetFolderCount() const { return m_Folders.size(); }

    private:
        DirectoryParse AddEntry();
        // Counts the folders of a normalised name that no earlier name needed; false when it
        // lies too deep or needs a folder past kMaxFolders.
        bool AddFolders(const std::string& name);

        uint64_t m_BlockTotal;
        uint64_t m_Bound;
        uint32_t m_EntryLimit;
        bool m_TooManyEntries = false;
        bool m_TooDeep = false;
        bool m_TooManyFolders = false;
        // Every folder once, keyed by its parent's number (4 bytes) and its own name: a tree of
        // numbered folders, so that a deep name costs its components, not its prefixes.
        std::unordered_map<std::string, uint32_t> m_Folders;
        uint64_t m_Consumed = 0;
        bool m_HaveCount = false;
        uint32_t m_Count = 0;
        size_t m_NameEnd = 0; // 0 until the current entry's terminator was read
        std::vector<uint8_t> m_Partial;
        std::vector<WebStreamFileEntry> m_Entries;
        std::unordered_set<std::string> m_Names;
        uint64_t m_Held = 0;
        DirectoryParse m_State = kDirectoryIncomplete;
    };

    // Parses a directory from `data` (a block of `blockTotal` bytes at most). Short data is
    // incomplete (more may come); see DirectoryReader for what is invalid. Both leave
    // "Invalid Zelva Web File (Can't read Directory)." in `error`.
    static DirectoryParse ParseDirectory(const uint8_t* data, size_t size,
                                         std::vector<WebStreamFileEntry>& entries, std::string& error,
                                         uint64_t blockTotal = 0xFFFFFFFFull);

    // A flag that, once true, stops the writer between two steps of its work (the stream's
    // quit); the writer then counts as aborted.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_Cancel = cancel; }

protected:
    void SetError(const std::string& error);
    void CloseFiles();
    bool IsCancelled() const { return m_Cancel != nullptr && m_Cancel->load(std::memory_order_relaxed); }
    // Refuses a block whose declared size is past the limit; false with the error set.
    bool CheckDeclaredTotal(uint64_t total);

    // Once the directory is read and the folder made: the empty files created, the entries'
    // order by start set up.
    void BeginFiles();

    std::vector<WebStreamFileEntry> m_Entries;
    Mutex m_Lock;
    std::string m_Error;
    uint32_t m_ExpectedCRC = 0;
    uint32_t m_CRC = 0;

    // Extraction state.
    std::string m_TargetFolder;
    std::string m_OpenName;
    File* m_Output = nullptr;
    File* m_LockFile = nullptr;
    uint32_t m_BytesWritten = 0;
    std::unique_ptr<DirectoryReader> m_DirectoryReader;
    // The entries by start, and the next one no chunk has reached yet: a chunk looks only at
    // the entries it overlaps (m_Live: begun by an earlier chunk, not yet passed).
    std::vector<uint32_t> m_ByStart;
    size_t m_NextByStart = 0;
    std::vector<uint32_t> m_Live;
    bool m_DirectoryParsed = false;
    bool m_Aborted = false;
    // Bytes the extraction holds against the size limit: the directory's entries and every
    // file it names at its WebStreamFileCost.
    uint64_t m_Held = 0;
    // The folders below the target folder that the directory's names need.
    uint64_t m_FolderCount = 0;
    uint64_t m_SizeLimit;
    uint32_t m_EntryLimit;
    const std::atomic<bool>* m_Cancel = nullptr;
};

// Decompresses LZMA data (the 13-byte header, then one stream) into the memory file system.
class LzmaMemoryWriter : public WebStreamWriter
{
public:
    LzmaMemoryWriter();
    ~LzmaMemoryWriter() override;
    void Feed(const uint8_t* data, uint32_t length) override;
    bool Finish() override;
    void Abort() override;
    int GetType() const override { return kWebStreamLzmaMemory; }
    uint32_t GetTotal() const override { return m_Total; }
    uint32_t GetProduced() const override { return m_Produced.load(std::memory_order_acquire); }

private:
    void FreeDecoder();

    bool m_HeaderRead = false;
    void* m_Decoder = nullptr; // lzma_stream
    uint32_t m_Total = 0;
    std::atomic<uint32_t> m_Produced{0}; // written by the stream's thread only
    uint8_t* m_OutputBuffer = nullptr;
};

// Takes stored data as is into the memory file system.
class RawMemoryWriter : public WebStreamWriter
{
public:
    explicit RawMemoryWriter(uint32_t total);
    ~RawMemoryWriter() override;
    void Feed(const uint8_t* data, uint32_t length) override;
    void Abort() override { m_Aborted = true; }
    int GetType() const override { return kWebStreamRawMemory; }
    uint32_t GetTotal() const override { return m_Total; }
    uint32_t GetProduced() const override { return m_Processed.load(std::memory_order_acquire); }
    bool CreateFile(const std::string& path, uint32_t size) override;

private:
    uint32_t m_Total;
    std::atomic<uint32_t> m_Processed{0}; // written by the stream's thread only
    uint8_t* m_Staging = nullptr;
};

// The dictionary block the LZMA decoders share (one at a time); freed at shutdown.
enum
{
    kWebStreamSharedDictionarySize = 8388608
};
bool IsWebStreamSharedDictionaryInUse();

// The most a web stream's data block may unpack to: its directory as held in memory and every
// file it names at what the file costs (WebStreamFileCost), counted as soon as the directory
// names it. Writers made later take the value; a stream past it ends with the error below.
// Default kDefaultWebStreamSizeLimit.
enum : uint64_t
{
    kDefaultWebStreamSizeLimit = 1073741824ull,
    // A memory file is made of 8 KiB chunks (a file in the cache takes whole disk blocks, at
    // most as much), and each file holds records of its own besides (its node, its chunk
    // table, its entry): a small file costs far more than its bytes.
    kWebStreamFileChunk = 8192,
    kWebStreamFileOverhead = 1024
};
// What a file of `size` bytes costs against the size limit: its bytes rounded up to whole
// chunks, and the per-file overhead.
inline uint64_t WebStreamFileCost(uint64_t size)
{
    return (size + kWebStreamFileChunk - 1) / kWebStreamFileChunk * kWebStreamFileChunk +
           kWebStreamFileOverhead;
}
void SetWebStreamSizeLimit(uint64_t bytes);
uint64_t GetWebStreamSizeLimit();
// "Invalid Zelva Web File (it unpacks to more than N bytes, the limit)."
std::string WebStreamSizeLimitError(uint64_t limit);

// The most files a web stream's directory may name; writers made later take the value, and a
// directory that names more ends the stream with the error below at once.
enum : uint32_t
{
    kDefaultWebStreamEntryLimit = 16384
};
void SetWebStreamEntryLimit(uint32_t entries);
uint32_t GetWebStreamEntryLimit();
// "Invalid Zelva Web File (it names more than N files, the limit)."
std::string WebStreamEntryLimitError(uint32_t limit);
// "Invalid Zelva Web File (a name lies more than N folders deep, the limit)."
std::string WebStreamNameDepthError();
// "Invalid Zelva Web File (its names need more than N folders, the limit)."
std::string WebStreamFolderLimitError();
