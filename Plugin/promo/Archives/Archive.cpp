/*
 * Opens files by name from a folder, a zip file or a stack of archives, and walks their names with
 * cloneable tokens. A zip archive reads its entry list once, on construction; opening an entry
 * then goes from a name lookup through the size limit to a window on the one shared file, with an
 * inflater and a size check on top for deflated data. Windows share the archive's file and lock,
 * so streams and tokens hold a reference to an archive that is itself held by a shared_ptr. An
 * overlay asks its archives from last to first and delegates the work to them. The unpack limits
 * are process-wide state behind their own mutex.
 */
#include "Plugin/promo/Archives/Archive.h"

#include <algorithm>
#include <mutex>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/DeflateStream.h"
#include "Plugin/kernel/IO/Directory.h"
#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/RangeStream.h"
#include "Plugin/kernel/IO/StreamWrapper.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Folders.h"

namespace nbx
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A stream that reads the archive's shared file (a stored entry's window, or an inflater over
// one) and keeps the archive, and with it the file's lock, alive while it is used.
class ArchiveEntryStream : public nbprv::BaseStreamWrapper
{
public:
    static std::shared_ptr<nbprv::IStream> Wrap(std::shared_ptr<nbprv::IStream> inner,
                                                std::shared_ptr<const Archive> keep)
    {
        // A null inner stream gives a null result, so GetStreamForEntry can pass on the window
        // without testing it first.
        if (!inner)
            return {};
        auto stream = std::make_shared<ArchiveEntryStream>();
        // Seekability is taken from the inner stream, whereas SizedEntryStream passes false
        // because its byte count holds only for reading front to back.
        if (!stream->Initialize(inner, true, false, inner->CanSeek()))
            return {};
        stream->m_Keep = std::move(keep);
        return stream;
    }

private:
    std::shared_ptr<const Archive> m_Keep;
};

// An inflating stream that delivers exactly the entry's declared size. Data that ends before it
// or goes on past it (a header that lies about the size) fails the stream with one logged
// error: it then reads nothing more and never reports its end, so a reader that stops at a read
// of 0 can tell the failure from the end.
class SizedEntryStream : public nbprv::BaseStreamWrapper
{
public:
    static std::shared_ptr<nbprv::IStream> Wrap(std::shared_ptr<nbprv::IStream> inner,
                                                std::shared_ptr<const Archive> keep,
                                                const nb::string& archive, const nbprv::ZipEntry& entry)
    {
        if (!inner)
            return {};
        auto stream = std::make_shared<SizedEntryStream>();
        if (!stream->Initialize(inner, true, false, false))
            return {};
        stream->m_Keep = std::move(keep);
        stream->m_Archive = archive;
        stream->m_Entry = entry.name;
        stream->m_Declared = entry.size;
        return stream;
    }

    // Reads at most what is left of the declared size, then probes for surplus data as soon as
    // that size is reached. With 100 bytes declared and 90 delivered, a request for 64 asks the
    // inner stream for 10. A return of 0 means a null buffer, a zero count, the end or a failure;
    // IsEOF tells the end from a failure.
    uint32_t Read(void* buffer, uint32_t count) override
    {
        if (m_Failed || buffer == nullptr || count == 0)
            return 0;
        if (m_Delivered == m_Declared)
        {
            CheckEnd();
            return 0;
        }
        // The subtraction cannot wrap, because m_Delivered stays at or below m_Declared and the
        // case where they are equal has already returned.
        const uint32_t read = m_Inner->Read(buffer, std::min(count, m_Declared - m_Delivered));
        if (read == 0)
        {
            Fail(true);
            return 0;
        }
        m_Delivered += read;
        // The end is checked before the last block is handed out. If surplus data follows, the
        // caller gets 0 instead of that block, although the buffer has been written and
        // m_Delivered already counts it.
        if (m_Delivered == m_Declared && !CheckEnd())
            return 0;
        return read;
    }

    // Gives -1 at the end and after a failure alike.
    int32_t ReadByte() override
    {
        uint8_t value = 0;
        return Read(&value, 1) == 1 ? value : -1;
    }

    uint32_t GetPosition() override { return m_Delivered; }
    uint32_t GetLength() override { return m_Declared; }
    bool HasLength() override { return true; }
    // May read from the inner stream: at the declared size the end has to be confirmed first. An
    // entry of 0 declared bytes is therefore checked here before any Read, and stays "not at end"
    // if it turns out to hold data.
    bool IsEOF() override
    {
        if (!m_Failed && m_Delivered == m_Declared)
            CheckEnd();
        return !m_Failed && m_Delivered == m_Declared;
    }

private:
    // At the declared size: the data must end here as well.
    bool CheckEnd()
    {
        // The probe consumes a byte of the inner stream, so it runs once; later calls answer from
        // m_Failed.
        if (m_EndChecked || m_Failed)
            return !m_Failed;
        m_EndChecked = true;
        uint8_t extra = 0;
        if (m_Inner->Read(&extra, 1) != 0)
            Fail(false);
        return !m_Failed;
    }

    // Failure is permanent: nothing resets m_Failed, and the tests of it in Read and CheckEnd keep
    // a second message from being logged.
    void Fail(bool endedEarly)
    {
        m_Failed = true;
        if (endedEarly)
            nbprv::LogError(__FILE__, __LINE__, "nbx::ZipArchive::GetStreamForEntry", 0,
                            "ZipArchive(%s): Entry \"%s\" ends after %u of its %u bytes.", m_Archive.c_str(),
                            m_Entry.c_str(), m_Delivered, m_Declared);
        else
            nbprv::LogError(__FILE__, __LINE__, "nbx::ZipArchive::GetStreamForEntry", 0,
                            "ZipArchive(%s): Entry \"%s\" holds more than its declared %u bytes.",
                            m_Archive.c_str(), m_Entry.c_str(), m_Declared);
    }

    std::shared_ptr<const Archive> m_Keep;
    nb::string m_Archive;
    nb::string m_Entry;
    uint32_t m_Declared = 0;
    uint32_t m_Delivered = 0;
    bool m_EndChecked = false;
    bool m_Failed = false;
};

// Guards g_Limits, whose three values are copied as one, so a reader never sees half of a
// concurrent Set.
std::mutex g_LimitsLock;
UnpackLimits g_Limits;
} // namespace

UnpackLimits UnpackLimits::Get()
{
    std::lock_guard<std::mutex> guard(g_LimitsLock);
    return g_Limits;
}

void UnpackLimits::Set(const UnpackLimits& limits)
{
    std::lock_guard<std::mutex> guard(g_LimitsLock);
    g_Limits = limits;
}

std::shared_ptr<Archive> Archive::Create(const char* path)
{
    return Create(nb::string(path != nullptr ? path : ""));
}

std::shared_ptr<Archive> Archive::Create(const nb::string& path)
{
    // The choice depends on existence alone, not on content: an existing file that is no zip still
    // becomes a ZipArchive, one without entries.
    if (!path.empty() && nbprv::File::Exists(path.c_str()))
        return std::make_shared<ZipArchive>(path);
    return std::make_shared<DirArchive>(path);
}

// Null pointers are dropped here because the overlay's methods dereference each element untested;
// a list given straight to the UnifiedArchive constructor must not hold any.
std::shared_ptr<Archive> Archive::Create(const std::vector<std::shared_ptr<Archive>>& archives)
{
    std::vector<std::shared_ptr<Archive>> copy;
    copy.reserve(archives.size());
    for (const std::shared_ptr<Archive>& archive : archives)
    {
        if (archive)
            copy.push_back(archive);
    }
    return std::make_shared<UnifiedArchive>(std::move(copy));
}

// Resolves the name purely as text, part by part, without touching the disk. With folder "data",
// "a/./b/../c.txt" pushes a and b, pops b, pushes c.txt and gives "data/a/c.txt". "a/../../b"
// fails at the second "..", when no part is left to remove.
bool Archive::CombineInside(const nb::string& folder, const char* name, nb::string& out)
{
    // A ':' anywhere also covers drive names ("C:x").
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0]))
        return false;
    std::vector<nb::string> parts;
    nb::string part;
    // The loop has no end condition because the terminating NUL must also close the last part; the
    // break comes after that part is handled.
    for (const char* p = name;; ++p)
    {
        const char c = *p;
        if (c == ':')
            return false;
        if (c != '\0' && !IsSeparator(c))
        {
            part += c;
            continue;
        }
        if (part == "..")
        {
            if (parts.empty())
                return false;
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(std::move(part));
        }
        // Also puts the string back into a known state after the move above.
        part.clear();
        if (c == '\0')
            break;
    }
    // Names such as "." or "a/.." resolve to the folder itself, which is not a file inside it.
    if (parts.empty())
        return false;
    nb::string joined = folder;
    for (const nb::string& item : parts)
    {
        // An empty folder gets no separator, so the result stays relative instead of starting at
        // the root.
        if (!joined.empty() && !IsSeparator(joined.back()))
            joined += '/';
        joined += item;
    }
    out = std::move(joined);
    return true;
}

// --- folder archive ----------------------------------------------------------------------

class DirArchive::DirectoryIteratorToken : public Archive::IteratorToken
{
public:
    // Starts before the first entry: MoveNext has to succeed once before the token goes into an
    // Iterator, as CreateIterator does.
    explicit DirectoryIteratorToken(const nbprv::Directory& listing) : m_Listing(listing) {}

    std::unique_ptr<IteratorToken> Clone() const override
    {
        return std::make_unique<DirectoryIteratorToken>(*this);
    }

    bool MoveNext() override
    {
        // Skips whatever is not a plain file, such as the subfolders met in the recursive listing.
        while (const nbprv::DirEntry* entry = m_Listing.Next())
        {
            if (entry->type == nbprv::DirEntry::File)
                return true;
        }
        return false;
    }

    const char* GetName() const override
    {
        const nbprv::DirEntry* entry = m_Listing.GetCurrent();
        return entry != nullptr ? entry->name.c_str() : "";
    }

private:
    nbprv::Directory m_Listing;
};

Archive::Iterator DirArchive::CreateIterator()
{
    auto token =
        std::make_unique<DirectoryIteratorToken>(nbprv::Directory(m_Name, nbprv::Directory::Recursive));
    if (!token->MoveNext())
        return Iterator();
    return Iterator(std::move(token));
}

bool DirArchive::Contains(const char* name)
{
    nb::string path;
    return CombineInside(m_Name, name, path) && nbprv::File::Exists(path.c_str());
}

std::shared_ptr<nbprv::IStream> DirArchive::OpenStream(const char* name)
{
    nb::string path;
    if (!CombineInside(m_Name, name, path))
        return {};
    return nbprv::FileStream::OpenRead(path.c_str());
}

// --- zip archive -------------------------------------------------------------------------

class ZipArchive::ZipIteratorToken : public Archive::IteratorToken
{
public:
    // Starts on the entry at position, without a first MoveNext. The entries are held by
    // reference, so when keep is null the caller must keep the archive alive.
    ZipIteratorToken(std::shared_ptr<const Archive> keep, const std::vector<nbprv::ZipEntry>& entries,
                     size_t position)
        : m_Keep(std::move(keep)), m_Entries(entries), m_Position(position)
    {
    }

    std::unique_ptr<IteratorToken> Clone() const override
    {
        return std::make_unique<ZipIteratorToken>(m_Keep, m_Entries, m_Position);
    }

    bool MoveNext() override
    {
        // The position stops at the size of the list, so further calls keep returning false.
        if (m_Position < m_Entries.size())
            ++m_Position;
        return m_Position < m_Entries.size();
    }

    const char* GetName() const override
    {
        return m_Position < m_Entries.size() ? m_Entries[m_Position].name.c_str() : "";
    }

private:
    // Keeps a shared archive alive while the token reads its immutable list.
    std::shared_ptr<const Archive> m_Keep;
    const std::vector<nbprv::ZipEntry>& m_Entries;
    size_t m_Position;
};

// File and entries are set together, after the listing has succeeded. A non-null m_File therefore
// means the list was read, and neither changes afterwards, which lets tokens and entry pointers
// refer into m_Entries.
ZipArchive::ZipArchive(nb::string path) : Archive(std::move(path))
{
    std::shared_ptr<nbprv::IStream> file = nbprv::FileStream::OpenRead(m_Name.c_str());
    if (!file)
        return;
    std::vector<nbprv::ZipEntry> entries;
    if (!nbprv::Util::ListZipEntries(file, entries))
        return;
    m_File = std::move(file);
    m_Entries = std::move(entries);
}

Archive::Iterator ZipArchive::CreateIterator()
{
    // A token at position 0 of an empty list would be a live iterator without a file, so the end
    // iterator is returned instead.
    if (m_Entries.empty())
        return Iterator();
    // lock() gives null when no shared_ptr owns the archive; the token then does not extend its
    // life.
    return Iterator(std::make_unique<ZipIteratorToken>(weak_from_this().lock(), m_Entries, 0));
}

// A linear search, so each lookup costs time in proportion to the number of entries. The pointer
// refers into m_Entries and is valid as long as the archive.
const nbprv::ZipEntry* ZipArchive::FindEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const nbprv::ZipEntry& entry : m_Entries)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::shared_ptr<nbprv::IStream> ZipArchive::OpenStream(const char* name)
{
    return GetStreamForEntry(FindEntry(name), true);
}

std::shared_ptr<nbprv::IStream> ZipArchive::OpenSequentialStream(const char* name)
{
    return GetStreamForEntry(FindEntry(name), false);
}

std::shared_ptr<nbprv::IStream> ZipArchive::GetStreamForEntry(const nbprv::ZipEntry* entry, bool buffered)
{
    if (entry == nullptr || !m_File)
        return {};
    const uint32_t limit = UnpackLimits::Get().maximumEntrySize;
    // Tested on the declared size before any data is read or memory filled. A size equal to the
    // limit passes: with the default, 33554432 bytes are accepted and 33554433 refused.
    if (entry->size > limit)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::ZipArchive::GetStreamForEntry", 0,
                        "ZipArchive(%s): Entry \"%s\" unpacks to %u bytes, more than the limit of %u.",
                        m_Name.c_str(), entry->name.c_str(), entry->size, limit);
        return {};
    }
    // The window is given the address of m_Lock and reads through m_File, which is why the
    // wrappers below must hold the archive.
    std::shared_ptr<nbprv::IStream> window =
        nbprv::RangeStream::Create(m_File, entry->offset, entry->compressedSize, &m_Lock, true);
    if (!entry->compressed)
    {
        // Stored data is its own size: a header whose two sizes differ lies about one of them.
        if (entry->size != entry->compressedSize)
        {
            nbprv::LogError(__FILE__, __LINE__, "nbx::ZipArchive::GetStreamForEntry", 0,
                            "ZipArchive(%s): Stored entry \"%s\" declares %u bytes but holds %u.",
                            m_Name.c_str(), entry->name.c_str(), entry->size, entry->compressedSize);
            return {};
        }
        return ArchiveEntryStream::Wrap(window, weak_from_this().lock());
    }

    std::shared_ptr<nbprv::IStream> inflater;
    if (window)
        inflater = nbprv::DeflateStream::Create(window, nbprv::DeflateStream::kDecompress, true, true);
    if (!inflater)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::ZipArchive::GetStreamForEntry", 0,
                        "ZipArchive(%s): Failed to create deflate \"%s\" entry->", m_Name.c_str(),
                        entry->name.c_str());
        return {};
    }
    std::shared_ptr<nbprv::IStream> sized =
        SizedEntryStream::Wrap(inflater, weak_from_this().lock(), m_Name, *entry);
    if (!buffered || !sized)
        return sized;

    // The copy holds at most the declared size, which the limit above bounds.
    std::shared_ptr<nbprv::IStream> memory = nbprv::MemoryStream::Create();
    if (!memory)
        return {};
    constexpr uint32_t kChunk = 65536;
    std::vector<uint8_t> chunk(kChunk);
    // Ends well only when IsEOF has confirmed the exact size. After a failure IsEOF stays false
    // and Read gives 0, so the loop returns an empty pointer rather than a truncated copy.
    while (!sized->IsEOF())
    {
        const uint32_t read = sized->Read(chunk.data(), kChunk);
        if (read == 0 || memory->Write(chunk.data(), read) != read)
            return {};
    }
    // Writing left the position at the end; the caller expects to read from the first byte.
    memory->Seek(0, nbprv::SeekOrigin::Begin);
    return memory;
}

// --- overlay -----------------------------------------------------------------------------

class UnifiedArchive::MultiIteratorToken : public Archive::IteratorToken
{
public:
    // Walks archives[index] down to archives[0]; current is the iterator of archives[index].
    MultiIteratorToken(std::shared_ptr<const Archive> keep,
                       const std::vector<std::shared_ptr<Archive>>& archives, size_t index, Iterator current)
        : m_Keep(std::move(keep)), m_Archives(archives), m_Index(index), m_Current(std::move(current))
    {
    }

    // Copying m_Current clones the nested token too, so the two walks advance independently.
    std::unique_ptr<IteratorToken> Clone() const override
    {
        return std::make_unique<MultiIteratorToken>(m_Keep, m_Archives, m_Index, m_Current);
    }

    // Moves onto the first file at or after the current position; false when none is left.
    bool Settle()
    {
        // A loop rather than a single step, because several archives in a row may have no files.
        // With three archives of which the last two are empty, the index goes from 2 through 1 to
        // 0 before a file is found.
        while (m_Current.IsEnd())
        {
            if (m_Index == 0)
            {
                m_Done = true;
                return false;
            }
            --m_Index;
            m_Current = m_Archives[m_Index]->CreateIterator();
        }
        return true;
    }

    bool MoveNext() override
    {
        if (m_Done)
            return false;
        ++m_Current;
        // Running off the end of one archive continues with the first file of the one before it.
        return Settle();
    }

    const char* GetName() const override { return *m_Current; }

private:
    std::shared_ptr<const Archive> m_Keep;
    const std::vector<std::shared_ptr<Archive>>& m_Archives;
    size_t m_Index;
    Iterator m_Current;
    bool m_Done = false;
};

Archive::Iterator UnifiedArchive::CreateIterator()
{
    // Also keeps the unsigned size() - 1 below from wrapping.
    if (m_Archives.empty())
        return Iterator();
    const size_t last = m_Archives.size() - 1;
    auto token = std::make_unique<MultiIteratorToken>(weak_from_this().lock(), m_Archives, last,
                                                      m_Archives[last]->CreateIterator());
    // The last archive may have no files, so the token is settled before it is wrapped; an
    // Iterator must stand on a file.
    if (!token->Settle())
        return Iterator();
    return Iterator(std::move(token));
}

bool UnifiedArchive::Contains(const char* name)
{
    for (auto it = m_Archives.rbegin(); it != m_Archives.rend(); ++it)
    {
        if ((*it)->Contains(name))
            return true;
    }
    return false;
}

std::shared_ptr<nbprv::IStream> UnifiedArchive::OpenStream(const char* name)
{
    for (auto it = m_Archives.rbegin(); it != m_Archives.rend(); ++it)
    {
        // The search ends at a stream, not at a name: an archive that holds the name but returns
        // no stream is passed over, and an earlier archive may supply the file.
        if (std::shared_ptr<nbprv::IStream> stream = (*it)->OpenStream(name))
            return stream;
    }
    return {};
}

// Forwards to each archive's own sequential form. The inherited default would call OpenStream, and
// deflated zip entries would then be unpacked into memory.
std::shared_ptr<nbprv::IStream> UnifiedArchive::OpenSequentialStream(const char* name)
{
    for (auto it = m_Archives.rbegin(); it != m_Archives.rend(); ++it)
    {
        if (std::shared_ptr<nbprv::IStream> stream = (*it)->OpenSequentialStream(name))
            return stream;
    }
    return {};
}
} // namespace nbx
