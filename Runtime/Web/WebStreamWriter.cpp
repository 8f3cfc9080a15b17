/*
 * Turns the data block of a web stream, arriving in pieces, into files in the memory file system.
 * A writer's Feed decodes the bytes (LZMA) or copies them through a staging buffer (raw) and hands
 * each piece, with its offset in the block, to WriteData. WriteData feeds the directory reader
 * until the directory is complete, then makes the target folder and cuts the files out of each
 * piece. Pieces must come in block order without gaps, because the directory and the CRC are
 * accumulated across calls; Finish comes after the last one. An error or an abort makes later Feed
 * calls return at once. The entry list and the error text are changed under m_Lock, so other
 * threads can ask for copies meanwhile.
 */
#include "Runtime/Web/WebStreamWriter.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/MemoryFileSystem.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// The shared 8 MiB dictionary: handed to the first decoder that asks for exactly that size.
std::mutex s_DictionaryLock;
// Stays allocated after a decoder gives it back, so the next decoder can take it over; only the
// cleanup callback frees it.
void* s_Dictionary = nullptr;
bool s_DictionaryInUse = false;
bool s_DictionaryCleanupRegistered = false;

// A dictionary still held by a decoder is left alone here. Once freed, the pointer is null again
// and a later request allocates a new block.
void FreeSharedDictionary(void*)
{
    std::lock_guard<std::mutex> lock(s_DictionaryLock);
    if (!s_DictionaryInUse)
    {
        free_alloc_internal(s_Dictionary, kMemFile);
        s_Dictionary = nullptr;
    }
}

// liblzma's allocation hook. A request for exactly the shared size gets the shared dictionary if
// it is free; a second decoder running at the same time, or a request of another size, gets a
// block of its own.
void* LzmaAlloc(void*, size_t count, size_t size)
{
    const size_t bytes = count * size;
    if (bytes == size_t(kWebStreamSharedDictionarySize))
    {
        std::lock_guard<std::mutex> lock(s_DictionaryLock);
        if (!s_DictionaryInUse)
        {
            if (s_Dictionary == nullptr)
            {
                s_Dictionary = malloc_internal(bytes, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory,
                                               __FILE__, __LINE__);
                if (s_Dictionary != nullptr && !s_DictionaryCleanupRegistered)
                {
                    // Set once and never cleared, so a dictionary that is freed and allocated
                    // again does not register the callback twice.
                    s_DictionaryCleanupRegistered = true;
                    StartupCallbackRegistry::Register(nullptr, &FreeSharedDictionary, 1);
                }
            }
            if (s_Dictionary != nullptr)
            {
                s_DictionaryInUse = true;
                return s_Dictionary;
            }
        }
    }
    // Also reached when the shared block could not be allocated. A null result is passed on to
    // liblzma, which reports it as a memory error.
    return malloc_internal(bytes, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

// Recognises the shared dictionary by its address and only marks it free; other blocks go back to
// the allocator.
void LzmaFree(void*, void* block)
{
    // liblzma may pass null, and null would compare equal to a shared dictionary that is not
    // allocated.
    if (block == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(s_DictionaryLock);
        if (block == s_Dictionary)
        {
            s_DictionaryInUse = false;
            return;
        }
    }
    free_alloc_internal(block, kMemFile);
}

// Has to serve both allocation and release of anything liblzma makes here: a block from LzmaAlloc
// may be the shared dictionary, which must not reach the normal free.
const lzma_allocator s_LzmaAllocator = {&LzmaAlloc, &LzmaFree, nullptr};

// A name is refused when it is absolute or, walked component by component, climbs above
// the folder it is extracted into.
bool IsSafeEntryName(const std::string& name)
{
    // The colon test refuses drive letters and mount prefixes such as "mem:/" anywhere in the
    // name, not just at its start.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    std::string slashed = name;
    ToForwardSlashesInPlace(slashed);
    // Depth after each component: "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1, 0, -1 and
    // is refused at once, even though it ends at 0.
    int depth = 0;
    for (const std::string& part : SplitStringByChar(slashed.data(), slashed.size(), '/'))
    {
        if (part == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (part != ".")
            ++depth;
    }
    // A name that ends at depth 0, such as "." or "a/..", means the target folder itself and
    // cannot be a file.
    return depth > 0;
}

const char* const kDirectoryError = "Invalid Zelva Web File (Can't read Directory).";
} // namespace

bool IsWebStreamSharedDictionaryInUse()
{
    std::lock_guard<std::mutex> lock(s_DictionaryLock);
    return s_DictionaryInUse;
}

namespace
{
// Read once by each writer's constructor: a new limit applies to writers made afterwards, not to
// one already running.
std::atomic<uint64_t> s_SizeLimit{kDefaultWebStreamSizeLimit};
}

void SetWebStreamSizeLimit(uint64_t bytes)
{
    s_SizeLimit = bytes;
}

uint64_t GetWebStreamSizeLimit()
{
    return s_SizeLimit.load();
}

// The limit is a parameter, so the message shows the one the writer checked against even if the
// global value has changed since.
std::string WebStreamSizeLimitError(uint64_t limit)
{
    return Format("Invalid Zelva Web File (it unpacks to more than %llu bytes, the limit).",
                  static_cast<unsigned long long>(limit));
}

namespace
{
std::atomic<uint32_t> s_EntryLimit{kDefaultWebStreamEntryLimit};
}

void SetWebStreamEntryLimit(uint32_t entries)
{
    s_EntryLimit = entries;
}

uint32_t GetWebStreamEntryLimit()
{
    return s_EntryLimit.load();
}

std::string WebStreamEntryLimitError(uint32_t limit)
{
    return Format("Invalid Zelva Web File (it names more than %u files, the limit).", unsigned(limit));
}

std::string WebStreamNameDepthError()
{
    return Format("Invalid Zelva Web File (a name lies more than %u folders deep, the limit).",
                  unsigned(WebStreamWriter::DirectoryReader::kMaxNameFolders));
}

std::string WebStreamFolderLimitError()
{
    return Format("Invalid Zelva Web File (its names need more than %u folders, the limit).",
                  unsigned(WebStreamWriter::DirectoryReader::kMaxFolders));
}

// ---------------------------------------------------------------------------------------
// WebStreamWriter

WebStreamWriter::WebStreamWriter()
    : m_SizeLimit(GetWebStreamSizeLimit()), m_EntryLimit(GetWebStreamEntryLimit())
{
}

// Both Feed methods call this before any data is written, so a block whose declared size is over
// the limit ends with an error and no files.
bool WebStreamWriter::CheckDeclaredTotal(uint64_t total)
{
    if (total <= m_SizeLimit)
        return true;
    SetError(WebStreamSizeLimitError(m_SizeLimit));
    return false;
}

WebStreamWriter::~WebStreamWriter()
{
    // Closed before the folder goes, since the lock file and any half-written output lie inside
    // it.
    CloseFiles();
    // A memory stream's files vanish with its writer, the whole folder in one go (the memory
    // file system removes everything under it under one lock, not file by file).
    if (!m_TargetFolder.empty() && DirectoryExists(m_TargetFolder.c_str()))
    {
        FileSystemEntry folder(m_TargetFolder.c_str());
        folder.Delete(true);
    }
}

// Can be called repeatedly: each pointer is nulled once its file is closed and deleted.
void WebStreamWriter::CloseFiles()
{
    if (m_Output != nullptr)
    {
        m_Output->Close();
        delete m_Output;
        m_Output = nullptr;
    }
    if (m_LockFile != nullptr)
    {
        m_LockFile->Close();
        delete m_LockFile;
        m_LockFile = nullptr;
    }
}

void WebStreamWriter::SetError(const std::string& error)
{
    Mutex::AutoLock lock(m_Lock);
    m_Error = error;
}

std::string WebStreamWriter::GetError()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Error;
}

// Returns a copy taken under the lock, because WriteData may still be filling in paths. An entry
// whose path is empty is not finished yet.
std::vector<WebStreamFileEntry> WebStreamWriter::GetEntries()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Entries;
}

std::string WebStreamWriter::GetFirstFileName()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Entries.empty() ? std::string() : m_Entries.front().name;
}

void WebStreamWriter::AddEntry(const std::string& name, uint32_t start, uint32_t end)
{
    WebStreamFileEntry entry;
    entry.name = name;
    entry.start = start;
    entry.end = end;
    m_Entries.push_back(entry);
}

// m_Bound is the offset by which the directory must have ended. It starts as the whole block and
// shrinks to the first file's offset once the first entry is known.
WebStreamWriter::DirectoryReader::DirectoryReader(uint64_t blockTotal, uint32_t entryLimit)
    : m_BlockTotal(blockTotal), m_Bound(blockTotal), m_EntryLimit(entryLimit)
{
}

// Reads the directory as a state machine that can be interrupted at any byte. m_Partial holds the
// unfinished item: first the four-byte count, then for each entry the name with its terminator
// followed by eight bytes of offset and length. If a chunk ends after two bytes of the count,
// those two are kept and the next call takes only the missing two. On return, used tells how many
// bytes were taken; reading stops right behind the last entry.
WebStreamWriter::DirectoryParse WebStreamWriter::DirectoryReader::Add(const uint8_t* data, size_t size,
                                                                      size_t& used)
{
    used = 0;
    while (m_State == kDirectoryIncomplete && used < size)
    {
        const uint8_t* at = data + used;
        const size_t left = size - used;
        size_t take;
        if (!m_HaveCount)
            take = std::min(left, 4 - m_Partial.size());
        else if (m_NameEnd == 0)
        {
            // The name up to its terminator, no further than the longest name allowed.
            const size_t scan = std::min(left, size_t(kMaxNameLength) + 1 - m_Partial.size());
            // Only the new bytes are searched; those already in m_Partial are known to hold no
            // terminator.
            const void* zero = std::memchr(at, 0, scan);
            take = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - at) + 1 : scan;
        }
        else
            take = std::min(left, m_NameEnd + 8 - m_Partial.size());
        m_Partial.insert(m_Partial.end(), at, at + take);
        used += take;
        m_Consumed += take;
        // Checked after every item taken, so a directory running past its bound is refused without
        // waiting for the entry to be complete.
        if (m_Consumed > m_Bound)
        {
            m_State = kDirectoryInvalid;
            break;
        }
        if (!m_HaveCount)
        {
            if (m_Partial.size() < 4)
                continue;
            // Big-endian: the bytes 00 00 01 02 give 258 entries.
            m_Count = uint32_t(m_Partial[0]) << 24 | uint32_t(m_Partial[1]) << 16 |
                      uint32_t(m_Partial[2]) << 8 | uint32_t(m_Partial[3]);
            m_Partial.clear();
            m_HaveCount = true;
            // The count is judged before any entry is read. After the limit, it is also refused
            // when that many entries of the smallest possible size would not fit before the bound.
            // A count of 0 is a complete, empty directory.
            if (m_Count > m_EntryLimit)
            {
                m_TooManyEntries = true;
                m_State = kDirectoryInvalid;
            }
            else if (m_Count == 0)
                m_State = kDirectoryComplete;
            else if (4 + uint64_t(m_Count) * kSmallestEntry > m_Bound)
                m_State = kDirectoryInvalid;
        }
        else if (m_NameEnd == 0)
        {
            // m_NameEnd counts the terminator, so it is at least 1 once a name has ended, even an
            // empty one; 0 therefore means the name is still being read. A name may have
            // kMaxNameLength characters: one more byte that is not the terminator makes the
            // directory invalid.
            if (m_Partial.back() == 0)
                m_NameEnd = m_Partial.size();
            else if (m_Partial.size() > size_t(kMaxNameLength))
                m_State = kDirectoryInvalid;
        }
        else if (m_Partial.size() == m_NameEnd + 8)
            m_State = AddEntry();
    }
    return m_State;
}

// Called when m_Partial holds exactly one whole entry; checks it, stores it and returns the
// reader's next state.
WebStreamWriter::DirectoryParse WebStreamWriter::DirectoryReader::AddEntry()
{
    ByteCursor entry(m_Partial.data(), m_Partial.size());
    std::string name;
    entry.Text(name);
    const uint32_t offset = entry.U32BE();
    const uint32_t length = entry.U32BE();
    // Reset before the checks, so the reader is ready for the next entry's name whenever this one
    // is accepted.
    m_Partial.clear();
    m_NameEnd = 0;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010 and fails,
    // where 32 bits would wrap to 0x10 and pass.
    if (!entry.Ok() || !IsSafeEntryName(name) || uint64_t(offset) + length > m_BlockTotal)
        return kDirectoryInvalid;
    // The files follow the directory: it ends at the first file's offset at the latest.
    if (m_Entries.empty())
        m_Bound = std::min<uint64_t>(m_Bound, offset);
    // Tested again because the first entry may just have lowered the bound: if 40 bytes are
    // consumed and the first file claims offset 30, the file would overlap the directory.
    if (m_Consumed > m_Bound)
        return kDirectoryInvalid;
    WebStreamFileEntry added;
    added.name = NormalizePath(name, true);
    added.start = offset;
    added.end = offset + length;
    // Compared after normalisation, so two spellings that normalise to one path count as
    // duplicates. Two entries with the same path would write to the same file.
    if (!m_Names.insert(added.name).second)
        return kDirectoryInvalid;
    if (!AddFolders(added.name))
        return kDirectoryInvalid;
    // Every file named is counted now, at what it will cost once made: a file made later is
    // then never past the limit, and a stream that cannot fit ends before any file is made.
    m_Held += sizeof(WebStreamFileEntry) + 2 * (added.name.size() + sizeof(std::string)) +
              WebStreamFileCost(length);
    m_Entries.push_back(std::move(added));
    if (m_Entries.size() == m_Count)
        return kDirectoryComplete;
    // The entries still to come need at least this much room before the first file; if it is not
    // there, the directory can never be completed.
    if (m_Consumed + uint64_t(m_Count - m_Entries.size()) * kSmallestEntry > m_Bound)
        return kDirectoryInvalid;
    return kDirectoryIncomplete;
}

// Counts the distinct folders the names need, as a tree of numbered nodes. For "a/b/x", "a" under
// folder 0 becomes 1 and "b" under 1 becomes 2; a following "a/c/y" finds 1 again and adds "c" as
// 3. The last component is the file and is not counted.
bool WebStreamWriter::DirectoryReader::AddFolders(const std::string& name)
{
    uint32_t parent = 0; // the target folder
    uint32_t depth = 0;
    size_t begin = 0;
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', begin))
    {
        if (++depth > kMaxNameFolders)
        {
            m_TooDeep = true;
            return false;
        }
        // The key is the parent's number as four raw bytes, then the component. The fixed-length
        // prefix keeps equal names under different parents apart without storing whole paths.
        std::string key(reinterpret_cast<const char*>(&parent), sizeof(parent));
        key.append(name, begin, slash - begin);
        // The number is taken before the insertion, so the first folder gets 1 and 0 stays
        // reserved for the target folder. If the key exists already, emplace keeps the old number.
        const auto added = m_Folders.emplace(std::move(key), uint32_t(m_Folders.size() + 1));
        if (added.second)
        {
            // Counted as the directory is read: the stream ends before any folder is made.
            if (m_Folders.size() > kMaxFolders)
            {
                m_TooManyFolders = true;
                return false;
            }
            m_Held += kWebStreamFileOverhead;
        }
        parent = added.first->second;
        begin = slash + 1;
    }
    return true;
}

// Reads a directory that must be entirely in the given data. Unlike in WriteData, an incomplete
// one is an error here too, and entries comes back empty.
WebStreamWriter::DirectoryParse WebStreamWriter::ParseDirectory(const uint8_t* data, size_t size,
                                                                std::vector<WebStreamFileEntry>& entries,
                                                                std::string& error, uint64_t blockTotal)
{
    DirectoryReader reader(blockTotal);
    size_t used = 0;
    const DirectoryParse parsed = reader.Add(data, size, used);
    entries = std::move(reader.GetEntries());
    if (parsed != kDirectoryComplete)
    {
        entries.clear();
        error = kDirectoryError;
    }
    return parsed;
}

// Chooses and creates a new folder for this stream. m_TargetFolder is set only once the folder
// exists; the destructor deletes whatever it names.
bool WebStreamWriter::PrepareTarget()
{
    FileSystem& fileSystem = GetFileSystem();
    fileSystem.MountMemoryFileSystem();
    if (!m_Entries.empty())
    {
        const std::string last = GetPathLastComponent(m_Entries.front().name);
        if (last.find("CAB-") != std::string::npos || last.find("BuildPlayer-") != std::string::npos ||
            last.find("CustomAssetBundle-") != std::string::npos)
        {
            const std::string candidate = "mem:/" + last;
            // A path that exists already is not shared: it may belong to another live stream,
            // whose destructor would delete this stream's files with it. If "mem:/CAB-1" is taken,
            // the search goes on with "mem:/ZelvaWebStream-1".
            if (!PathExists(candidate.c_str()) && fileSystem.CreateDirectoryRecursive(candidate.c_str()) &&
                DirectoryExists(candidate.c_str()))
            {
                m_TargetFolder = candidate;
                return true;
            }
        }
    }
    for (int n = 1; n <= 9999; ++n)
    {
        const std::string candidate = JoinPath("mem:/", "ZelvaWebStream-" + std::to_string(n));
        if (PathExists(candidate.c_str()))
            continue;
        if (fileSystem.CreateDirectoryRecursive(candidate.c_str()) && DirectoryExists(candidate.c_str()))
        {
            m_TargetFolder = candidate;
            return true;
        }
    }
    SetError("Couldn't create cache directory!");
    return false;
}

// position is the chunk's offset in the decompressed or stored data block, the same origin the
// entries' offsets use. The chunk that completes the directory therefore goes on to the file loop
// unchanged, and the directory bytes in front are skipped by the offset arithmetic.
void WebStreamWriter::WriteData(const uint8_t* data, uint32_t length, uint32_t position)
{
    if (HasError() || m_Aborted)
        return;
    if (!m_DirectoryParsed)
    {
        if (m_DirectoryReader == nullptr)
            m_DirectoryReader = std::make_unique<DirectoryReader>(GetTotal(), m_EntryLimit);
        size_t used = 0;
        const DirectoryParse parsed = m_DirectoryReader->Add(data, length, used);
        // Updated after every chunk, so a directory still incomplete is already stopped once the
        // files and names it has listed cost more than the limit.
        m_Held = m_DirectoryReader->GetHeldBytes();
        if (parsed == kDirectoryInvalid)
        {
            SetError(m_DirectoryReader->TooManyEntries()   ? WebStreamEntryLimitError(m_EntryLimit)
                     : m_DirectoryReader->TooDeep()        ? WebStreamNameDepthError()
                     : m_DirectoryReader->TooManyFolders() ? WebStreamFolderLimitError()
                                                           : std::string(kDirectoryError));
            return;
        }
        if (m_Held > m_SizeLimit)
        {
            SetError(WebStreamSizeLimitError(m_SizeLimit));
            return;
        }
        // A directory that is not all there yet is no error: more data may complete it.
        if (parsed != kDirectoryComplete)
            return;
        {
            Mutex::AutoLock lock(m_Lock);
            m_Entries = std::move(m_DirectoryReader->GetEntries());
        }
        // Has to be read before the reader is destroyed on the next line.
        m_FolderCount = m_DirectoryReader->GetFolderCount();
        m_DirectoryReader.reset();
        m_DirectoryParsed = true;
        if (!PrepareTarget())
            return;
        SetFileFlags(m_TargetFolder.c_str(), kFileFlagTemporary | kFileFlagDontIndex,
                     kFileFlagTemporary | kFileFlagDontIndex);
        // Stays open until CloseFiles, marking the folder as in use for as long as the stream's
        // files are needed.
        m_LockFile = new File();
        m_LockFile->Open(JoinPath(m_TargetFolder, "__lock").c_str(), kFileWrite);
        // Starting value of the running CRC; Finish applies CRC32Finish again to get the final
        // one. An expected CRC of 0 means no check, and then nothing is accumulated.
        if (m_ExpectedCRC != 0)
            m_CRC = CRC32Finish(0);
        BeginFiles();
        if (HasError())
            return;
    }

    // The entries this chunk reaches join the live ones; those it has passed leave.
    const uint64_t chunkEnd = uint64_t(position) + length;
    const size_t liveBefore = m_Live.size();
    // m_ByStart is sorted by start and m_NextByStart only moves forward, so each entry joins once
    // and a chunk costs no scan of the whole directory.
    while (m_NextByStart < m_ByStart.size() && m_Entries[m_ByStart[m_NextByStart]].start < chunkEnd)
        m_Live.push_back(m_ByStart[m_NextByStart++]);
    // In directory order, as the files are taken when several begin in one chunk.
    if (m_Live.size() != liveBefore)
        std::sort(m_Live.begin(), m_Live.end());
    // A chunk may hold several files. One file is open at a time: an entry met while another
    // is open waits for another pass, which is worth making only when a file was finished in
    // this one (entries that overlap each other would otherwise be passed over for ever). An
    // entry is written once per chunk.
    std::vector<bool> writtenFromThisChunk(m_Live.size(), false);
    bool repeat = true;
    while (repeat)
    {
        repeat = false;
        bool skipped = false;
        bool finished = false;
        for (size_t live = 0; live < m_Live.size(); ++live)
        {
            WebStreamFileEntry& entry = m_Entries[m_Live[live]];
            if (writtenFromThisChunk[live])
                continue;
            // Both ranges exclude their end: an entry ending exactly at position, or starting
            // exactly at chunkEnd, has no byte in this chunk.
            if (uint64_t(entry.start) >= chunkEnd || entry.end <= position)
                continue;
            // A path is set only when the file is complete, so it also marks the entry as done.
            if (!entry.path.empty())
                continue;
            const std::string path = m_TargetFolder + "/" + entry.name;
            if (m_Output != nullptr && m_OpenName != path)
            {
                skipped = true;
                continue;
            }
            if (m_Output == nullptr)
            {
                const std::string parent = DeleteLastPathNameComponent(path);
                // The space is reserved before anything is created, so a file that would go over
                // the limit leaves nothing behind.
                if (!ReserveFile(entry.end - entry.start) || !ReserveFolders(parent))
                {
                    SetError("Not enough space in cache to write file.");
                    return;
                }
                GetFileSystem().CreateDirectoryRecursive(parent.c_str());
                if (!CreateFile(path, entry.end - entry.start))
                {
                    SetError("Couldn't create cache file in memory!");
                    return;
                }
                m_Output = new File();
                if (!m_Output->Open(path.c_str(), kFileWrite))
                {
                    delete m_Output;
                    m_Output = nullptr;
                    SetError("Couldn't open the cache file!");
                    return;
                }
                // A file can span many chunks; the name tells later calls which entry the open
                // output belongs to.
                m_OpenName = path;
            }
            // For a file at 1200 to 2000, a chunk at 1000 of 500 bytes gives file offset 0, chunk
            // offset 200 and count 300. The next chunk, at 1500 with 600 bytes, gives file offset
            // 300 and chunk offset 0, and its count is cut from 600 to 500, which completes the
            // 800 bytes.
            const uint32_t fileOffset = position > entry.start ? position - entry.start : 0;
            const uint32_t chunkOffset = entry.start > position ? entry.start - position : 0;
            uint32_t count = length - chunkOffset;
            if (uint64_t(fileOffset) + count > entry.end - entry.start)
                count = entry.end - entry.start - fileOffset;
            if (!m_Output->WriteAt(fileOffset, data + chunkOffset, count))
            {
                SetError("Couldn't write to the cache file!");
                return;
            }
            m_BytesWritten += count;
            writtenFromThisChunk[live] = true;
            // Covers file contents only, in the order they are written; the directory and gaps
            // between files are left out.
            if (m_ExpectedCRC != 0)
                m_CRC = CRC32Accumulate(m_CRC, data + chunkOffset, count);
            if (fileOffset + count == entry.end - entry.start)
            {
                m_Output->Close();
                delete m_Output;
                m_Output = nullptr;
                m_OpenName.clear();
                finished = true;
                // The path is published last, after the file is closed, so whoever sees it through
                // GetEntries finds a complete file.
                Mutex::AutoLock lock(m_Lock);
                entry.path = path;
            }
        }
        // Say B stands before A in the directory and A, still open, ends in this chunk where B
        // begins: the first pass skips B and finishes A, the second writes B. Without a finished
        // file another pass could change nothing and would loop for ever.
        repeat = skipped && finished;
    }
    // Entries that are complete, or that the data has passed (an overlapped one that could
    // not be written stays unwritten, as before), need no more look.
    m_Live.erase(std::remove_if(m_Live.begin(), m_Live.end(),
                                [&](uint32_t index)
                                {
                                    const WebStreamFileEntry& entry = m_Entries[index];
                                    return !entry.path.empty() || entry.end <= chunkEnd;
                                }),
                 m_Live.end());
}

// Splits the entries in two: empty files are made here, since no chunk ever covers a byte of them,
// and the others are indexed by start offset for WriteData.
void WebStreamWriter::BeginFiles()
{
    // Empty files are complete as soon as the directory is read.
    m_ByStart.reserve(m_Entries.size());
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        WebStreamFileEntry& entry = m_Entries[index];
        if (entry.start != entry.end)
        {
            m_ByStart.push_back(uint32_t(index));
            continue;
        }
        const std::string path = m_TargetFolder + "/" + entry.name;
        const std::string parent = DeleteLastPathNameComponent(path);
        if (!ReserveFile(0) || !ReserveFolders(parent))
        {
            SetError("Not enough space in cache to write file.");
            return;
        }
        GetFileSystem().CreateDirectoryRecursive(parent.c_str());
        CreateFile(path, 0);
        File empty;
        if (empty.Open(path.c_str(), kFileWrite))
        {
            empty.Close();
            Mutex::AutoLock lock(m_Lock);
            entry.path = path;
        }
    }
    // Stable, so entries with equal starts keep directory order: starts 900, 300, 300 give the
    // indices 1, 2, 0.
    std::stable_sort(m_ByStart.begin(), m_ByStart.end(),
                     [this](uint32_t a, uint32_t b) { return m_Entries[a].start < m_Entries[b].start; });
}

// Call after the last Feed. Finalize runs only when there was no abort or error, the directory was
// complete and the CRC, if one is expected, matches.
bool WebStreamWriter::Finish()
{
    if (m_Aborted || HasError())
        return false;
    // A block that ended before its directory did holds no files it could name.
    if (!m_DirectoryParsed)
    {
        SetError(kDirectoryError);
        return false;
    }
    if (m_ExpectedCRC != 0)
    {
        const uint32_t computed = CRC32Finish(m_CRC);
        if (computed != m_ExpectedCRC)
        {
            char message[160];
            std::snprintf(
                message, sizeof(message),
                "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                m_ExpectedCRC, computed);
            SetError(message);
            return false;
        }
    }
    return Finalize();
}

// ---------------------------------------------------------------------------------------
// LzmaMemoryWriter

LzmaMemoryWriter::LzmaMemoryWriter() = default;

LzmaMemoryWriter::~LzmaMemoryWriter()
{
    FreeDecoder();
}

// Releases the decoder and the output buffer, and may be called again. lzma_end must come before
// the stream is deleted: it returns the decoder's memory through LzmaFree, which makes the shared
// dictionary available to the next stream.
void LzmaMemoryWriter::FreeDecoder()
{
    if (m_Decoder != nullptr)
    {
        lzma_stream* stream = static_cast<lzma_stream*>(m_Decoder);
        lzma_end(stream);
        delete_internal(stream, kMemFile);
        m_Decoder = nullptr;
    }
    if (m_OutputBuffer != nullptr)
    {
        free_alloc_internal(m_OutputBuffer, kMemFile);
        m_OutputBuffer = nullptr;
    }
}

// Frees the stream and the buffer that Feed works with, so it must not run while a Feed is in
// progress.
void LzmaMemoryWriter::Abort()
{
    m_Aborted = true;
    FreeDecoder();
}

// Gives the decoder's memory back early on success, though the writer lives on to keep its files.
// After a failure it stays until Abort or the destructor.
bool LzmaMemoryWriter::Finish()
{
    const bool finished = WebStreamWriter::Finish();
    if (finished)
        FreeDecoder();
    return finished;
}

// Decodes one piece of compressed input and passes the output on in steps of at most one buffer.
// The decoder keeps its state between calls, so the input may be split anywhere after the header.
void LzmaMemoryWriter::Feed(const uint8_t* data, uint32_t length)
{
    if (m_Aborted || HasError())
        return;
    if (!m_HeaderRead)
    {
        // The 13 header bytes, five of properties and eight of size, must all be in the first
        // call; they are not collected over several.
        if (length <= 12)
        {
            char message[128];
            std::snprintf(message, sizeof(message),
                          "Invalid Zelva Web File (LZMA header to short, got %d, needed %d).", int(length),
                          13);
            SetError(message);
            return;
        }
        lzma_options_lzma* options = nullptr;
        lzma_filter filters[2];
        filters[0].id = LZMA_FILTER_LZMA1;
        filters[0].options = nullptr;
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        lzma_ret result = lzma_properties_decode(&filters[0], &s_LzmaAllocator, data, 5);
        options = static_cast<lzma_options_lzma*>(filters[0].options);
        lzma_stream* stream = nullptr;
        if (result == LZMA_OK)
        {
            stream = new (kMemFile, false, 16, __FILE__, __LINE__) lzma_stream;
            if (stream != nullptr)
            {
                *stream = LZMA_STREAM_INIT;
                // Set before the decoder is initialised, so that its dictionary is requested
                // through LzmaAlloc.
                stream->allocator = &s_LzmaAllocator;
                result = lzma_raw_decoder(stream, filters);
            }
            else
                result = LZMA_MEM_ERROR;
        }
        // liblzma allocated the options while decoding the properties, and they are needed only to
        // set the decoder up, so they are freed on success and failure alike.
        if (options != nullptr)
            s_LzmaAllocator.free(nullptr, options);
        if (result != LZMA_OK)
        {
            if (stream != nullptr)
            {
                lzma_end(stream);
                delete_internal(stream, kMemFile);
            }
            char message[160];
            std::snprintf(message, sizeof(message),
                          "Invalid Zelva Web File (Couldn't Decode LZMA Header, Error %d, props: "
                          "%02x%02x%02x%02x%02x)",
                          int(result), data[0], data[1], data[2], data[3], data[4]);
            SetError(message);
            return;
        }
        // From here FreeDecoder owns the stream, including when the size check below fails.
        m_Decoder = stream;
        // The size after the five property bytes: its low word (the high word is not used).
        ByteCursor header(data, length);
        header.Skip(5);
        // Little-endian, unlike the directory's numbers: the bytes 00 00 10 00 mean 1048576.
        m_Total = header.U32LE();
        if (!CheckDeclaredTotal(m_Total))
            return;
        m_OutputBuffer = static_cast<uint8_t*>(
            malloc_internal(kOutputBufferSize, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        m_HeaderRead = true;
        data += 13;
        length -= 13;
    }
    lzma_stream* stream = static_cast<lzma_stream*>(m_Decoder);
    stream->next_in = data;
    stream->avail_in = length;
    for (;;)
    {
        // Each step decodes at most one output buffer: a stream told to quit stops here.
        if (IsCancelled())
        {
            m_Aborted = true;
            return;
        }
        uint32_t room = kOutputBufferSize;
        const uint32_t done = m_Produced.load(std::memory_order_relaxed);
        // Never decodes past the declared size: with 1000 bytes declared and 900 produced, only
        // 100 more are asked for. Once all are out, room is 0 and remaining input is ignored.
        if (m_Total - done < room)
            room = m_Total - done;
        if (room == 0)
            return;
        stream->next_out = m_OutputBuffer;
        stream->avail_out = room;
        const lzma_ret result = lzma_code(stream, LZMA_RUN);
        if (result != LZMA_OK && result != LZMA_STREAM_END)
        {
            SetError("Invalid Zelva Web File (Decompression Failure).");
            return;
        }
        const uint32_t produced = room - uint32_t(stream->avail_out);
        // With room left, no output means the input is used up; decoding goes on with the next
        // Feed.
        if (produced == 0)
            return;
        // Written first, counted afterwards: the counter is still this piece's offset in the
        // block, and a thread that reads the new count with acquire order also sees the work done
        // for those bytes.
        WriteData(m_OutputBuffer, produced, m_Produced.load(std::memory_order_relaxed));
        m_Produced.fetch_add(produced, std::memory_order_release);
        if (HasError() || result == LZMA_STREAM_END)
            return;
    }
}

// ---------------------------------------------------------------------------------------
// RawMemoryWriter

RawMemoryWriter::RawMemoryWriter(uint32_t total) : m_Total(total) {}

RawMemoryWriter::~RawMemoryWriter()
{
    if (m_Staging != nullptr)
        free_alloc_internal(m_Staging, kMemFile);
}

// The size is not used, and a file that exists already is accepted as it is.
bool RawMemoryWriter::CreateFile(const std::string& path, uint32_t)
{
    FileSystemEntry entry(path.c_str());
    return entry.Exists() || entry.CreateAsFile();
}

// Passes stored data on in pieces of at most kOutputBufferSize, checking for cancellation before
// each one, so a large feed can be stopped part way.
void RawMemoryWriter::Feed(const uint8_t* data, uint32_t length)
{
    if (m_Aborted || HasError() || !CheckDeclaredTotal(m_Total))
        return;
    if (m_Staging == nullptr)
        m_Staging = static_cast<uint8_t*>(
            malloc_internal(kOutputBufferSize, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Processed.load(std::memory_order_relaxed) > m_Total)
    {
        ErrorString(Format("Processing more than expected, %d < %d",
                           int(m_Processed.load(std::memory_order_relaxed)), int(m_Total))
                        .c_str());
        return;
    }
    while (length > 0)
    {
        if (IsCancelled())
        {
            m_Aborted = true;
            return;
        }
        const uint32_t piece = length < uint32_t(kOutputBufferSize) ? length : uint32_t(kOutputBufferSize);
        std::memcpy(m_Staging, data, piece);
        // Same order as in the LZMA writer: m_Processed is the piece's offset and moves on only
        // after the write.
        WriteData(m_Staging, piece, m_Processed.load(std::memory_order_relaxed));
        m_Processed.fetch_add(piece, std::memory_order_release);
        data += piece;
        length -= piece;
    }
}
