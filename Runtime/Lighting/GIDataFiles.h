#pragma once
// The precomputed real-time GI data files: one file per system (or probe set) and kind,
// named after the 128-bit hash of its content, read from the scene's GI folder. Most kinds
// are kit objects read by the kit's container reader; the radiosity normal texture and the
// chart-ID map are the engine's own layouts.

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <cstdint>
#include <string>

class FileAccessor;

enum GIDataFileKind
{
    kGIInputWorkspace,
    kGIVisibilityData,
    kGIAlbedoWorkspaceMaterialData,
    kGIRadiosityCore,
    kGIRadiosityNormalTexture,
    kGIChartIdMap,
    kGIProbeSetCore,
    kGIDataFileKindCount
};

// "ref" for 0, "sse" for 1 and -1, "ps3" for 3, "neo" for 5, "nil" otherwise.
const char* GetGIPlatformName(int platformType);
// The kind's extension with the platform suffix for the kinds that carry one.
std::string GetGIDataFileExtension(GIDataFileKind kind, int platformType);
// "<first two hash digits>/<hash text>.<extension>".
std::string GetGIDataFilePath(const Hash128& hash, const std::string& extension);

// The folder an archive's GI files fall back to: the base's grandparent joined with
// "Lightmaps" ("archive:/CAB-x/GI/scene" gives "archive:/CAB-x/Lightmaps").
std::string GetGIArchiveFallbackFolder(const std::string& baseFolder);

// Opens base/relative for reading; an "archive:/" base falls back to the archive's
// "Lightmaps" folder. Logs the relative path on failure unless quiet.
bool OpenGIDataFile(FileAccessor& accessor, const std::string& baseFolder, const std::string& relativePath,
                    bool quiet);

// The kit's stream over an open file, with a one-page read cache.
class GIFileStream : public Geo::IGeoStream
{
public:
    enum
    {
        kPageSize = 4096
    };
    explicit GIFileStream(FileAccessor& accessor);
    ~GIFileStream() override;
    std::size_t Write(const void* source, std::size_t size, std::size_t count) override;
    std::size_t Read(void* destination, std::size_t size, std::size_t count) override;
    std::int64_t Tell() override { return m_Position; }
    bool Seek(std::int64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() override { return m_Eof; }
    bool IsOk() override { return m_Healthy; }

    // Bytes between the position and the end of the file (0 past the end).
    std::uint64_t BytesLeft();

private:
    bool FlushWrites();

    FileAccessor& m_Accessor;
    bool m_Healthy;
    bool m_Eof;
    std::int64_t m_Position;
    std::int64_t m_CacheStart;
    std::int64_t m_CacheLength;
    bool m_CacheDirty;
    unsigned char m_Cache[kPageSize];
};

// The radiosity normal texture, in one 16-byte-aligned block: header, then the texels.
struct GIRadiosityNormalTexture
{
    std::int32_t width;
    std::int32_t height;
    std::uint32_t* texels;
};
void FreeGIRadiosityNormalTexture(GIRadiosityNormalTexture* texture);

// The chart identifiers of a system's albedo render target, one per texel.
struct GIChartIdMap
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t* ids = nullptr; // none when width x height <= 0
    ~GIChartIdMap();
};

// Readers of the engine's two layouts over any kit stream (also used by the fuzz target).
// Null on a short or inconsistent file; width x height is checked against `bytesLeft`
// before anything is allocated.
GIRadiosityNormalTexture* ReadGIRadiosityNormalTexture(Geo::IGeoStream& stream, std::uint64_t bytesLeft);
bool ReadGIChartIdMap(Geo::IGeoStream& stream, std::uint64_t bytesLeft, GIChartIdMap** result);

// The kit container layout of each kit kind and the section selection the loaders use.
const Enlighten::KitObjectLayout& GetGIKitLayout(GIDataFileKind kind);
std::uint32_t GetGIKitSelection(GIDataFileKind kind);

// Loaders: true when the object was loaded, or when quiet is set and the file opened (then
// the object may be null). Objects are freed with the kit's Free functions.
bool LoadGIInputWorkspace(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                          Enlighten::KitObject** result);
bool LoadGIVisibilityData(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                          Enlighten::KitBlock** result);
bool LoadGIAlbedoWorkspaceMaterialData(const std::string& baseFolder, const Hash128& hash, int platformType,
                                       bool quiet, Enlighten::KitObject** result);
bool LoadGIRadiosityCore(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                         Enlighten::KitObject** result);
bool LoadGIRadiosityNormalTexture(const std::string& baseFolder, const Hash128& hash, int platformType,
                                  bool quiet, GIRadiosityNormalTexture** result);
bool LoadGIChartIdMap(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                      GIChartIdMap** result);
bool LoadGIProbeSetCore(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                        Enlighten::KitObject** result);
