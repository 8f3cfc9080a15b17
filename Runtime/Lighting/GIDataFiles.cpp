/*
 * Turns a content hash and a file kind into a path, opens that file with an archive fallback, and
 * decodes it into a kit object, a kit block or one of two engine texel layouts. The public loaders
 * funnel into LoadKind, which opens the file, wraps it in a GIFileStream, runs the decoder it was
 * given and reports failure. GIFileStream keeps one page buffer that serves both reads and
 * gathered writes, so pending writes must reach the file before the buffer is refilled. Texel
 * counts are checked against the bytes left before memory is requested. Objects that load
 * successfully belong to the caller.
 */
#include "Runtime/Lighting/GIDataFiles.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Indexed directly by GIDataFileKind, so the order must follow the enum: kGIRadiosityCore is 3 and
// gives "rsc". A new kind needs its entry at the same position here.
const char* const kKindExtensions[kGIDataFileKindCount] = {"iws", "vis", "taw", "rsc", "rnt", "ecm", "rpc"};

const std::uint32_t kRadiosityCoreBits[] = {1, 2};
const std::uint32_t kInputWorkspaceBits[] = {1, 2, 4, 8, 16};
const std::uint32_t kAlbedoWorkspaceBits[] = {1};
const std::uint32_t kProbeSetCoreBits[] = {1, 8, 2, 4, 16};

// The last number of each layout equals the length of the bit table it points to, so the two must
// change together.
const Enlighten::KitObjectLayout kRadiosityCoreLayout = {32, 48, true, kRadiosityCoreBits, 2};
const Enlighten::KitObjectLayout kInputWorkspaceLayout = {15, 16, true, kInputWorkspaceBits, 5};
const Enlighten::KitObjectLayout kAlbedoWorkspaceLayout = {3, 16, true, kAlbedoWorkspaceBits, 1};
const Enlighten::KitObjectLayout kProbeSetCoreLayout = {27, 128, false, kProbeSetCoreBits, 5};
const Enlighten::KitObjectLayout kNoLayout = {0, 0, false, nullptr, 0};

// The folder decides whether the joined path is made absolute; an absolute one, as judged by
// IsAbsoluteFilePath, is used as joined.
bool OpenForReading(FileAccessor& accessor, const std::string& folder, const std::string& relativePath)
{
    std::string path = JoinPath(folder, relativePath);
    if (!IsAbsoluteFilePath(folder.c_str()))
        path = PathToAbsolute(path.c_str());
    FileSystemEntry entry(path.c_str());
    return accessor.Open(entry, kFileRead);
}

bool ReadInt32(Geo::IGeoStream& stream, std::int32_t* value)
{
    // Read returns the number of whole items, so one item of four bytes makes a short read show up
    // as 0. The bytes are assembled explicitly as little-endian, which keeps the result
    // independent of the host; on failure the output is left untouched.
    unsigned char bytes[4];
    if (stream.Read(bytes, 4, 1) != 1)
        return false;
    *value = ByteCursor(bytes, sizeof(bytes)).I32LE();
    return true;
}

// Width and height of an engine layout, and the texel count they give, refused when either
// is negative or the texels need more bytes than remain.
bool ReadTexelHeader(Geo::IGeoStream& stream, std::uint64_t bytesLeft, std::int32_t* width,
                     std::int32_t* height, std::uint64_t* count)
{
    if (!ReadInt32(stream, width) || !ReadInt32(stream, height) || *width < 0 || *height < 0)
        return false;
    *count = std::uint64_t(std::int64_t(*width) * std::int64_t(*height));
    // `bytesLeft` was taken before the header was read, hence the 8 bytes subtracted; the first
    // test keeps that subtraction from wrapping. Dividing the remainder by 4 avoids multiplying
    // the count: with 72 bytes left at most 16 texels pass, so 4 x 4 is accepted and 4 x 5
    // refused.
    return bytesLeft >= 8 && *count <= (bytesLeft - 8) / 4;
}

// Texels arrive as little-endian 32-bit values.
bool ReadTexels(Geo::IGeoStream& stream, std::uint32_t* texels, std::uint64_t count)
{
    if (count == 0)
        return true;
    if (stream.Read(texels, 4, std::size_t(count)) != count)
        return false;
    // Converted in place, one value at a time; on a little-endian host the values stay as they
    // were read.
    for (std::uint64_t i = 0; i < count; ++i)
        texels[i] = ByteCursor(texels + i, 4).U32LE();
    return true;
}

// Shared load steps: path, open, decode through `decode`, report.
template <class Decode>
bool LoadKind(GIDataFileKind kind, const std::string& baseFolder, const Hash128& hash, int platformType,
              bool quiet, Decode decode)
{
    const std::string relativePath = GetGIDataFilePath(hash, GetGIDataFileExtension(kind, platformType));
    FileAccessor accessor;
    if (!OpenGIDataFile(accessor, baseFolder, relativePath, quiet))
        return false;
    bool loaded;
    {
        // The inner scope ends the stream before the accessor is closed, because the stream's
        // destructor flushes through that accessor.
        GIFileStream stream(accessor);
        loaded = decode(stream);
    }
    accessor.Close();
    // With quiet set, a failed decode still returns true, so quiet callers must test the result
    // pointer and not just the return value. A file that could not be opened has already returned
    // false above.
    if (loaded || quiet)
        return true;
    ErrorString(Format("Failed reading from: '%s'.\n", relativePath.c_str()).c_str());
    return false;
}

bool LoadKitObject(GIDataFileKind kind, const std::string& baseFolder, const Hash128& hash, int platformType,
                   bool quiet, Enlighten::KitObject** result)
{
    *result = nullptr;
    // The result was cleared first, so it is null also when the file does not open and the decoder
    // never runs. Layout and selection are both looked up by the same kind, which keeps them
    // matched.
    return LoadKind(kind, baseFolder, hash, platformType, quiet,
                    [&](GIFileStream& stream)
                    {
                        *result =
                            Enlighten::ReadKitObject(stream, GetGIKitLayout(kind), GetGIKitSelection(kind));
                        return *result != nullptr;
                    });
}
} // namespace

const char* GetGIPlatformName(int platformType)
{
    switch (platformType)
    {
    case 0:
        return "ref";
    case 1:
    // Both values give the same suffix and therefore the same file names.
    case -1:
        return "sse";
    case 3:
        return "ps3";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

std::string GetGIDataFileExtension(GIDataFileKind kind, int platformType)
{
    // Checked before the table is indexed; an invalid kind yields an empty extension.
    if (kind < 0 || kind >= kGIDataFileKindCount)
        return std::string();
    std::string extension = kKindExtensions[kind];
    // Just these three kinds have a file per platform: for platform 1 the input workspace becomes
    // "iws.sse", while the visibility data stays "vis" on every platform.
    if (kind == kGIInputWorkspace || kind == kGIRadiosityCore || kind == kGIProbeSetCore)
        extension += std::string(".") + GetGIPlatformName(platformType);
    return extension;
}

std::string GetGIDataFilePath(const Hash128& hash, const std::string& extension)
{
    // The leading two digits form a subfolder and are repeated in the file name: a hash text
    // starting "3fa0" is found under "3f/3fa0...".
    const std::string text = Hash128ToString(hash);
    return text.substr(0, 2) + "/" + text + "." + extension;
}

std::string GetGIArchiveFallbackFolder(const std::string& baseFolder)
{
    // Two components are removed, so the base must end in the GI folder and the scene folder for
    // the result to land beside them.
    return JoinPath(DeleteLastPathNameComponent(DeleteLastPathNameComponent(baseFolder)), "Lightmaps");
}

bool OpenGIDataFile(FileAccessor& accessor, const std::string& baseFolder, const std::string& relativePath,
                    bool quiet)
{
    if (OpenForReading(accessor, baseFolder, relativePath))
        return true;
    // The prefix is nine characters long; a shorter base compares unequal and gets no fallback.
    if (baseFolder.compare(0, 9, "archive:/") == 0)
    {
        // The same accessor is used for the second attempt, so it is closed first.
        accessor.Close();
        if (OpenForReading(accessor, GetGIArchiveFallbackFolder(baseFolder), relativePath))
            return true;
    }
    if (!quiet)
        ErrorString(Format("Failed opening GI file: '%s'.\n", relativePath.c_str()).c_str());
    return false;
}

// A cache length of 0 means nothing is cached, so the first non-empty read has to go to the file.
// The accessor is held by reference and must outlive the stream.
GIFileStream::GIFileStream(FileAccessor& accessor)
    : m_Accessor(accessor), m_Healthy(true), m_Eof(false), m_Position(0), m_CacheStart(0), m_CacheLength(0),
      m_CacheDirty(false)
{
}

GIFileStream::~GIFileStream()
{
    FlushWrites();
}

std::uint64_t GIFileStream::BytesLeft()
{
    // The size is unsigned, so a position at or past the end is handled before the subtraction,
    // which would otherwise wrap to a huge count and defeat the texel checks that rely on it.
    const std::uint64_t size = m_Accessor.Size();
    return m_Position < 0 || std::uint64_t(m_Position) >= size ? 0 : size - std::uint64_t(m_Position);
}

std::size_t GIFileStream::Read(void* destination, std::size_t size, std::size_t count)
{
    // Refuses a request whose byte count would overflow; otherwise the product could wrap to a
    // small number and the caller would believe more had been read.
    if (size != 0 && count > SIZE_MAX / size)
    {
        m_Healthy = false;
        return 0;
    }
    const std::size_t bytes = size * count;
    if (bytes == 0 || m_Position < 0)
        return 0;
    // Must come before any page load, since that overwrites m_Cache and would lose gathered
    // writes. The flushed bytes stay in the buffer and can still serve this read.
    FlushWrites();
    const std::int64_t end = m_Position + std::int64_t(bytes);
    const bool cached = m_Position >= m_CacheStart && end <= m_CacheStart + m_CacheLength;
    if (!cached)
    {
        const std::int64_t pageStart = m_Position / kPageSize * kPageSize;
        // A page is loaded only when the request lies wholly inside it. Four bytes at 4090 end at
        // 4094 and load the page at 0; ten bytes at 4090 end at 4100, so they are read directly
        // and the cache is left alone.
        if (end <= pageStart + kPageSize)
        {
            std::uint64_t read = 0;
            if (!m_Accessor.ReadAt(std::uint64_t(pageStart), kPageSize, m_Cache, &read))
            {
                // The buffer contents are unknown after a failed read, so the cache is marked
                // empty.
                m_CacheStart = m_CacheLength = 0;
                m_Healthy = false;
                return 0;
            }
            m_CacheStart = pageStart;
            // May be less than a page near the end of the file; the test below uses this real
            // length, never kPageSize.
            m_CacheLength = std::int64_t(read);
        }
    }
    if (m_Position >= m_CacheStart && end <= m_CacheStart + m_CacheLength)
    {
        std::memcpy(destination, m_Cache + (m_Position - m_CacheStart), bytes);
        m_Position = end;
        return count;
    }
    // Reached by requests that cross a page boundary and by those reaching beyond a page that came
    // back short.
    std::uint64_t read = 0;
    if (!m_Accessor.ReadAt(std::uint64_t(m_Position), bytes, destination, &read))
        read = 0;
    // The position moves only for a complete read. After a short one it stays put, while the
    // return value still counts the whole items received.
    if (read == bytes)
        m_Position = end;
    else
    {
        m_Healthy = false;
        m_Eof = true;
    }
    return std::size_t(read / size);
}

bool GIFileStream::FlushWrites()
{
    if (!m_CacheDirty)
        return true;
    // Cleared before the write, so a page is attempted once; a failure is remembered in m_Healthy,
    // which nothing here sets back to true.
    m_CacheDirty = false;
    std::uint64_t written = 0;
    if (!m_Accessor.WriteAt(std::uint64_t(m_CacheStart), std::uint64_t(m_CacheLength), m_Cache, &written) ||
        written != std::uint64_t(m_CacheLength))
    {
        m_Healthy = false;
        return false;
    }
    return true;
}

std::size_t GIFileStream::Write(const void* source, std::size_t size, std::size_t count)
{
    if (size != 0 && count > SIZE_MAX / size)
        return 0;
    const std::size_t bytes = size * count;
    if (bytes == 0 || m_Position < 0)
        return 0;
    // Gather while the write continues the cached bytes and stays within one page of its start.
    const bool continues = m_CacheDirty && m_Position == m_CacheStart + m_CacheLength;
    // With 4000 bytes gathered, 200 more would make 4200, so the 4000 are flushed and a new run
    // starts at the current position. Buffered read data is not dirty, so it never counts as a run
    // and is dropped here.
    if (!continues || m_CacheLength + std::int64_t(bytes) > kPageSize)
    {
        if (!FlushWrites())
            return 0;
        m_CacheStart = m_Position;
        m_CacheLength = 0;
    }
    if (m_CacheLength + std::int64_t(bytes) <= kPageSize)
    {
        std::memcpy(m_Cache + m_CacheLength, source, bytes);
        m_CacheLength += std::int64_t(bytes);
        m_CacheDirty = true;
        m_Position += std::int64_t(bytes);
        return count;
    }
    // Only a write larger than a page gets this far. Earlier bytes were flushed above, so writing
    // directly keeps the file order.
    m_CacheLength = 0;
    std::uint64_t written = 0;
    if (!m_Accessor.WriteAt(std::uint64_t(m_Position), bytes, source, &written) || written != bytes)
    {
        m_Healthy = false;
        return std::size_t(written / size);
    }
    m_Position += std::int64_t(bytes);
    return count;
}

void FreeGIRadiosityNormalTexture(GIRadiosityNormalTexture* texture)
{
    // Header and texels share one block, so this single free releases both; `texels` must not be
    // freed separately.
    if (texture != nullptr)
        free_alloc_internal(texture, kMemGI);
}

GIChartIdMap::~GIChartIdMap()
{
    if (ids != nullptr)
        free_alloc_internal(ids, kMemGI);
}

GIRadiosityNormalTexture* ReadGIRadiosityNormalTexture(Geo::IGeoStream& stream, std::uint64_t bytesLeft)
{
    std::int32_t width = 0, height = 0;
    std::uint64_t count = 0;
    if (!ReadTexelHeader(stream, bytesLeft, &width, &height, &count))
        return nullptr;
    // Rounds the header up to a multiple of 16 so that the texels behind it are 16-byte aligned
    // like the block: a 12-byte header would take 16, and so does a 16-byte one.
    const std::size_t headerSize = (sizeof(GIRadiosityNormalTexture) + 15) / 16 * 16;
    void* block = malloc_internal(headerSize + std::size_t(count) * 4, 16, kMemGI,
                                  kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    GIRadiosityNormalTexture* texture = static_cast<GIRadiosityNormalTexture*>(block);
    texture->width = width;
    texture->height = height;
    texture->texels = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(block) + headerSize);
    if (!ReadTexels(stream, texture->texels, count))
    {
        // The whole block goes, so a caller never sees a partly filled texture.
        FreeGIRadiosityNormalTexture(texture);
        return nullptr;
    }
    return texture;
}

bool ReadGIChartIdMap(Geo::IGeoStream& stream, std::uint64_t bytesLeft, GIChartIdMap** result)
{
    *result = nullptr;
    std::int32_t width = 0, height = 0;
    std::uint64_t count = 0;
    if (!ReadTexelHeader(stream, bytesLeft, &width, &height, &count))
        return false;
    GIChartIdMap* map = new (std::nothrow) GIChartIdMap();
    if (map == nullptr)
        return false;
    map->width = width;
    map->height = height;
    // An empty map is a success with null `ids`, so users must check the size or the pointer
    // before reading identifiers.
    if (count > 0)
    {
        map->ids = static_cast<std::uint32_t*>(malloc_internal(
            std::size_t(count) * 4, 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (map->ids == nullptr || !ReadTexels(stream, map->ids, count))
        {
            // The destructor releases `ids` if it was allocated, which covers both failures in the
            // condition.
            delete map;
            return false;
        }
    }
    *result = map;
    return true;
}

const Enlighten::KitObjectLayout& GetGIKitLayout(GIDataFileKind kind)
{
    switch (kind)
    {
    case kGIInputWorkspace:
        return kInputWorkspaceLayout;
    case kGIAlbedoWorkspaceMaterialData:
        return kAlbedoWorkspaceLayout;
    case kGIRadiosityCore:
        return kRadiosityCoreLayout;
    case kGIProbeSetCore:
        return kProbeSetCoreLayout;
    default:
        // Kinds that are not read through ReadKitObject get the empty layout: visibility data is a
        // kit block, and the normal texture and chart map have readers of their own.
        return kNoLayout;
    }
}

std::uint32_t GetGIKitSelection(GIDataFileKind kind)
{
    // The values are bit masks to be read beside the kind's bit table: 4 is one entry of
    // kInputWorkspaceBits, 255 covers all five of kProbeSetCoreBits (together 31), and 0 contains
    // none of kRadiosityCoreBits.
    switch (kind)
    {
    case kGIInputWorkspace:
        return 4;
    case kGIAlbedoWorkspaceMaterialData:
        return 1;
    case kGIRadiosityCore:
        return 0;
    case kGIProbeSetCore:
        return 255;
    default:
        return 0;
    }
}

bool LoadGIInputWorkspace(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                          Enlighten::KitObject** result)
{
    return LoadKitObject(kGIInputWorkspace, baseFolder, hash, platformType, quiet, result);
}

bool LoadGIAlbedoWorkspaceMaterialData(const std::string& baseFolder, const Hash128& hash, int platformType,
                                       bool quiet, Enlighten::KitObject** result)
{
    return LoadKitObject(kGIAlbedoWorkspaceMaterialData, baseFolder, hash, platformType, quiet, result);
}

bool LoadGIRadiosityCore(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                         Enlighten::KitObject** result)
{
    return LoadKitObject(kGIRadiosityCore, baseFolder, hash, platformType, quiet, result);
}

bool LoadGIProbeSetCore(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                        Enlighten::KitObject** result)
{
    return LoadKitObject(kGIProbeSetCore, baseFolder, hash, platformType, quiet, result);
}

bool LoadGIVisibilityData(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                          Enlighten::KitBlock** result)
{
    *result = nullptr;
    // Bypasses LoadKitObject because a kit block is read without a layout or selection.
    return LoadKind(kGIVisibilityData, baseFolder, hash, platformType, quiet,
                    [&](GIFileStream& stream)
                    {
                        *result = Enlighten::ReadKitBlock(stream);
                        return *result != nullptr;
                    });
}

bool LoadGIRadiosityNormalTexture(const std::string& baseFolder, const Hash128& hash, int platformType,
                                  bool quiet, GIRadiosityNormalTexture** result)
{
    *result = nullptr;
    // The stream is still at position 0 here, so BytesLeft is the whole file size and bounds the
    // allocation. The caller releases the texture with FreeGIRadiosityNormalTexture.
    return LoadKind(kGIRadiosityNormalTexture, baseFolder, hash, platformType, quiet,
                    [&](GIFileStream& stream)
                    {
                        *result = ReadGIRadiosityNormalTexture(stream, stream.BytesLeft());
                        return *result != nullptr;
                    });
}

bool LoadGIChartIdMap(const std::string& baseFolder, const Hash128& hash, int platformType, bool quiet,
                      GIChartIdMap** result)
{
    *result = nullptr;
    // Success comes from the reader's return value and the map is created with new, so the caller
    // releases it with delete, which also frees the identifiers.
    return LoadKind(kGIChartIdMap, baseFolder, hash, platformType, quiet,
                    [&](GIFileStream& stream)
                    { return ReadGIChartIdMap(stream, stream.BytesLeft(), result); });
}
