#pragma once
// Writers of web streams that go to the asset-bundle cache: the memory writers of
// WebStreamWriter.h, extracting instead into a fresh temporary folder under the cache root
// after making room for the data, then listing the files in an "__info" and moving the
// folder into place under the name of the URL and version. Run on the stream's thread.

#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Web/WebStreamWriter.h"

#include <cstdint>
#include <string>

// The shared steps: Prepare chooses the temporary folder (refusing a stream the cache could not
// make room for even by evicting everything it may: its declared total, or what its directory
// shows its files and folders take), each file makes room for itself and for the folders above
// it that are still missing as it begins (evicting the least recently used entries only as far
// as what is made so far needs: a stream that declares more than it holds evicts nothing for
// it), Finalize writes the info file and moves the folder into place. The cache counts every
// folder at kCachedFolderCost, the entry's own folder included. A writer that did not finish
// leaves its temporary folder to RemoveCacheFolderLater: the thread that lets it go does not
// wait for a large tree to be removed.
template <class MemoryWriter> class DownloadCacheWriter : public MemoryWriter
{
public:
    template <class... Args>
    DownloadCacheWriter(const std::string& url, const Hash128& version, Args&&... args)
        : MemoryWriter(std::forward<Args>(args)...), m_URL(url), m_Version(version)
    {
    }

    ~DownloadCacheWriter() override;
    bool PrepareTarget() override;
    bool ReserveFile(uint32_t length) override;
    bool ReserveFolders(const std::string& parent) override;
    bool Finalize() override;
    // The final folder once Finalize succeeded.
    const std::string& GetFinalFolder() const { return m_FinalFolder; }

private:
    // Counts `bytes` more against the cache, evicting as far as needed; false when they do not fit.
    bool Reserve(uint64_t bytes);

    std::string m_URL;
    Hash128 m_Version;
    std::string m_FinalFolder;
    uint64_t m_Reserved = 0;    // what the files and folders begun take in the cache
    uint64_t m_FoldersMade = 0; // below the target folder
};

class LzmaCacheWriter : public DownloadCacheWriter<LzmaMemoryWriter>
{
public:
    LzmaCacheWriter(const std::string& url, const Hash128& version) : DownloadCacheWriter(url, version) {}
    int GetType() const override { return kWebStreamLzmaCache; }
};

class RawCacheWriter : public DownloadCacheWriter<RawMemoryWriter>
{
public:
    RawCacheWriter(const std::string& url, const Hash128& version, uint32_t total)
        : DownloadCacheWriter(url, version, total)
    {
    }
    int GetType() const override { return kWebStreamRawCache; }
    // Real files are created by opening them.
    bool CreateFile(const std::string&, uint32_t) override { return true; }
};
