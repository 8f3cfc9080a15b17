#pragma once
// Writers of web streams that go to the asset-bundle cache: the memory writers of
// WebStreamWriter.h, extracting instead into a fresh temporary folder under the cache root
// after making room for the data, then listing the files in an "__info" and moving the
// folder into place under the name of the URL and version. Run on the stream's thread.

#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Web/WebStreamWriter.h"

#include <cstdint>
#include <string>

// The shared steps: Prepare chooses the temporary folder after freeing space (refusing when
// the cache cannot make room), Finalize writes the info file and moves the folder into place.
template <class MemoryWriter> class DownloadCacheWriter : public MemoryWriter
{
public:
    template <class... Args>
    DownloadCacheWriter(const std::string& url, const Hash128& version, Args&&... args)
        : MemoryWriter(std::forward<Args>(args)...), m_URL(url), m_Version(version)
    {
    }

    bool PrepareTarget() override;
    bool Finalize() override;
    // The final folder once Finalize succeeded.
    const std::string& GetFinalFolder() const { return m_FinalFolder; }

private:
    std::string m_URL;
    Hash128 m_Version;
    std::string m_FinalFolder;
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
