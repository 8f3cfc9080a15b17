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
// make room for even by evicting everything it may), each file makes room for itself as it
// begins (evicting the least recently used entries only as far as the files written so far
// need: a stream that declares more than it holds evicts nothing for it), Finalize writes the
// info file and moves the folder into place.
template <class MemoryWriter> class DownloadCacheWriter : public MemoryWriter
{
public:
    template <class... Args>
    DownloadCacheWriter(const std::string& url, const Hash128& version, Args&&... args)
        : MemoryWriter(std::forward<Args>(args)...), m_URL(url), m_Version(version)
    {
    }

    bool PrepareTarget() override;
    bool ReserveFile(uint32_t length) override;
    bool Finalize() override;
    // The final folder once Finalize succeeded.
    const std::string& GetFinalFolder() const { return m_FinalFolder; }

private:
    std::string m_URL;
    Hash128 m_Version;
    std::string m_FinalFolder;
    uint64_t m_Reserved = 0; // what the files begun take in the cache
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
