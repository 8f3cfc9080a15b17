#pragma once
// Read-only views of a named set of files: a folder on disk (DirArchive), a zip file
// (ZipArchive) and an overlay of several archives (UnifiedArchive), behind one interface that
// iterates the file names, answers whether a name is present and opens a file as a stream.
//
// Names are compared byte for byte. A folder archive never reaches outside its folder: an
// absolute name, a name with a ':' (which the kernel's file layer would read as a location
// prefix) or a name whose ".." parts climb out is absent.
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/NonCopyable.h"
#include "Plugin/kernel/Utilities/Compression.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
// Bounds on what reading a package may unpack: settings of the process, read when an entry is
// opened or a package is read or extracted. A downloaded package is hostile until its checksums
// say otherwise, and a few hundred kilobytes of deflate data can claim gigabytes.
struct UnpackLimits
{
    // One file of an archive (a zip entry's declared uncompressed size).
    static constexpr uint32_t kDefaultMaximumEntrySize = 32u * 1024 * 1024;
    // A package's "manifest.json".
    static constexpr uint32_t kDefaultMaximumManifestSize = 1u * 1024 * 1024;
    // Everything one extraction writes.
    static constexpr uint64_t kDefaultMaximumPackageSize = 128ull * 1024 * 1024;

    uint32_t maximumEntrySize = kDefaultMaximumEntrySize;
    uint32_t maximumManifestSize = kDefaultMaximumManifestSize;
    uint64_t maximumPackageSize = kDefaultMaximumPackageSize;

    // Any thread; Set takes effect for entries opened and extractions started afterwards.
    static UnpackLimits Get();
    static void Set(const UnpackLimits& limits);
};

class Archive : public std::enable_shared_from_this<Archive>, private nbprv::NonCopyable
{
public:
    // A cursor over an archive's files.
    class IteratorToken
    {
    public:
        virtual ~IteratorToken() = default;
        // A new token on the same file, owned by the caller alone.
        virtual std::unique_ptr<IteratorToken> Clone() const = 0;
        // Moves to the next file; false when there is none.
        virtual bool MoveNext() = 0;
        // The current file's name, valid until the token moves or dies.
        virtual const char* GetName() const = 0;
    };

    // Holds at most one token; without one it is the end iterator. Iterators are equal only
    // when they hold the same token (so two live iterators always differ); copies clone.
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(std::unique_ptr<IteratorToken> token) : m_Token(std::move(token)) {}
        Iterator(const Iterator& other) : m_Token(other.m_Token ? other.m_Token->Clone() : nullptr) {}
        Iterator(Iterator&&) noexcept = default;
        Iterator& operator=(const Iterator& other)
        {
            if (this != &other)
                m_Token = other.m_Token ? other.m_Token->Clone() : nullptr;
            return *this;
        }
        Iterator& operator=(Iterator&&) noexcept = default;

        // Advances; the token is dropped (end iterator) when there is no next file.
        Iterator& operator++()
        {
            if (m_Token && !m_Token->MoveNext())
                m_Token.reset();
            return *this;
        }
        // The current name; "" for the end iterator.
        const char* operator*() const { return m_Token ? m_Token->GetName() : ""; }
        bool operator==(const Iterator& other) const { return m_Token == other.m_Token; }
        bool operator!=(const Iterator& other) const { return !(*this == other); }
        bool IsEnd() const { return !m_Token; }

    private:
        std::unique_ptr<IteratorToken> m_Token;
    };

    // A zip archive when the path opens as a file for reading, else a folder archive on it
    // (also when nothing exists there). Never empty.
    static std::shared_ptr<Archive> Create(const char* path);
    static std::shared_ptr<Archive> Create(const nb::string& path);
    // An overlay over a copy of the list; a later archive hides an earlier one.
    static std::shared_ptr<Archive> Create(const std::vector<std::shared_ptr<Archive>>& archives);

    virtual ~Archive() = default;
    // Positioned on the first file; equal to the end iterator for an archive without files.
    virtual Iterator CreateIterator() = 0;
    virtual bool Contains(const char* name) = 0;
    // Empty when the file is not in the archive or cannot be opened.
    virtual std::shared_ptr<nbprv::IStream> OpenStream(const char* name) = 0;
    // A stream for one read from front to back (hashing, extracting), which need not hold the
    // file in memory; it may not seek. By default the same as OpenStream.
    virtual std::shared_ptr<nbprv::IStream> OpenSequentialStream(const char* name)
    {
        return OpenStream(name);
    }

    // The path the archive was created on; empty for an overlay.
    const nb::string& GetName() const { return m_Name; }

    // Joins name onto folder when the result lies inside folder: false (out untouched) for an
    // empty name, an absolute one ('/' or '\' first, or a drive), one holding ':', and one whose
    // ".." parts climb above folder. Either separator is accepted; "." and empty parts are
    // dropped, ".." removes the part before it, and the result uses '/'.
    static bool CombineInside(const nb::string& folder, const char* name, nb::string& out);

protected:
    explicit Archive(nb::string name) : m_Name(std::move(name)) {}

    nb::string m_Name;
};

class DirArchive : public Archive
{
public:
    explicit DirArchive(nb::string folder) : Archive(std::move(folder)) {}

    Iterator CreateIterator() override;
    // File::Exists on the joined path.
    bool Contains(const char* name) override;
    // A new file stream on the joined path.
    std::shared_ptr<nbprv::IStream> OpenStream(const char* name) override;

private:
    class DirectoryIteratorToken;
};

class ZipArchive : public Archive
{
public:
    // Reads the entry list from the local file headers; a file that does not open, or whose
    // header walk fails, leaves the archive without file and entries.
    explicit ZipArchive(nb::string path);

    Iterator CreateIterator() override;
    bool Contains(const char* name) override { return FindEntry(name) != nullptr; }
    // The entry's stream, buffered: stored entries read in place from the zip file (the stream
    // keeps a shared archive alive), deflated entries as an independent copy in memory.
    std::shared_ptr<nbprv::IStream> OpenStream(const char* name) override;
    // Deflated entries inflate as they are read instead of into memory.
    std::shared_ptr<nbprv::IStream> OpenSequentialStream(const char* name) override;

    // The first entry in file order whose name equals name byte for byte; null when none.
    const nbprv::ZipEntry* FindEntry(const char* name) const;
    // A window on the entry's stored data; for a deflated entry an inflating stream over it, or
    // with buffered the inflated content copied into memory. Empty for no entry, an entry whose
    // declared size passes UnpackLimits::maximumEntrySize, a stored entry whose two sizes differ,
    // and (buffered) a deflated entry that does not inflate to its declared size; each logged.
    // An unbuffered deflated stream delivers exactly the declared size: data that ends early or
    // goes on past it makes the stream fail (logged), after which it reads nothing and is never
    // at its end.
    std::shared_ptr<nbprv::IStream> GetStreamForEntry(const nbprv::ZipEntry* entry, bool buffered);

    const std::vector<nbprv::ZipEntry>& GetEntries() const { return m_Entries; }

private:
    class ZipIteratorToken;

    std::shared_ptr<nbprv::IStream> m_File;
    std::vector<nbprv::ZipEntry> m_Entries;
    // Serialises every positioned read of the shared file stream.
    nbprv::CriticalSection m_Lock;
};

class UnifiedArchive : public Archive
{
public:
    explicit UnifiedArchive(std::vector<std::shared_ptr<Archive>> archives)
        : Archive(nb::string()), m_Archives(std::move(archives))
    {
    }

    // The last archive's files first, then the earlier archives' (duplicates reported again).
    Iterator CreateIterator() override;
    // Asked from the last archive to the first; the first answer wins.
    bool Contains(const char* name) override;
    // The first stream that an archive opens, asked from the last to the first.
    std::shared_ptr<nbprv::IStream> OpenStream(const char* name) override;
    std::shared_ptr<nbprv::IStream> OpenSequentialStream(const char* name) override;

    const std::vector<std::shared_ptr<Archive>>& GetArchives() const { return m_Archives; }

private:
    class MultiIteratorToken;

    std::vector<std::shared_ptr<Archive>> m_Archives;
};
} // namespace nbx
