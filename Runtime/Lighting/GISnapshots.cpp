/*
 * Builds a Texture2D picture of one GI system's inputs or outputs. CreateGISnapshotTexture asks
 * the source for the size, finds the system's record in the scene mapping, then takes one of three
 * paths: output types are read out of the atlas texture, terrain inputs are assembled chunk by
 * chunk, and other inputs go through GetGISnapshotData. MakeSnapshotTexture turns the finished
 * texels into the texture. GetGISnapshotHash reads no texels, so it can be compared before a
 * picture is built. The only state kept between calls is the installed source pointer, which this
 * code never deletes.
 */
#include "Runtime/Lighting/GISnapshots.h"

#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstring>

namespace
{
IGISnapshotSource* s_SnapshotSource = nullptr;

// The current hash is both the seed and the result, so the order of chained values matters.
void ChainHash(Hash128& hash, int32_t value)
{
    SpookyHash::Hash128(&value, sizeof(value), &hash.u64[0], &hash.u64[1]);
}

// The chunk grid of a terrain whose first system is the hash (false for other systems).
bool TerrainChunkCounts(const GISceneMapping& mapping, const Hash128& system, int& nx, int& ny)
{
    // A record with a zero or negative count is treated as no terrain, which keeps the later
    // multiplications by nx and ny positive.
    return mapping.GetTerrainChunksSizeForHash(nx, ny, system) && nx > 0 && ny > 0;
}

int RoundHalfUp(float value)
{
    // Scale and offset are rounded fractions: with three columns, (2/3) / (1/3) may come out just
    // below 2, and plain truncation would then pick column 1.
    return int(std::floor(value + 0.5f));
}

// The snapshots of a terrain's nx x ny chunk systems side by side, each at the place its
// chunk scale and offset give.
bool AssembleTerrainSnapshot(IGISnapshotSource& source, const GISceneMapping& mapping, const Hash128& system,
                             int type, int width, int height, int nx, int ny, std::vector<ColorRGBA32>& out)
{
    // The chunk systems are taken to be nx * ny consecutive entries starting at this one; width
    // and height are the size of a single chunk and are used for all of them.
    const int first = mapping.FindSystemIndexByHash(system);
    const GIRendererInformation* firstRenderer = first >= 0 ? mapping.GetSystemRenderer(first) : nullptr;
    if (firstRenderer == nullptr)
        return false;
    const int32_t terrain = firstRenderer->renderer.GetInstanceID();
    const int fullWidth = width * nx;
    out.assign(size_t(fullWidth) * size_t(height * ny), ColorRGBA32(0, 0, 0, 0));
    std::vector<ColorRGBA32> chunk(size_t(width) * size_t(height));
    for (int k = 0; k < nx * ny; ++k)
    {
        // The chunk counts come from mapping data, so first + k can run past the system table; one
        // missing chunk fails the whole picture.
        const size_t index = size_t(first + k);
        if (index >= mapping.systems.size())
            return false;
        const Hash128& chunkHash = mapping.systems[index].inputSystemHash;
        Vector4f st;
        // The scratch buffer is reused for every chunk. A zero scale has to be refused here
        // because the next step divides by it.
        if (!GetGISnapshotData(source, chunkHash, type, chunk.data(), int(chunk.size())) ||
            !mapping.GetTerrainChunkUVST(st, terrain, chunkHash) || st.x == 0.0f || st.y == 0.0f)
            return false;
        const int column = RoundHalfUp(st.z / st.x);
        const int row = RoundHalfUp(st.w / st.y);
        if (column < 0 || column >= nx || row < 0 || row >= ny)
            return false;
        // Rows are copied one at a time because a chunk's rows are not contiguous in the full
        // picture. In a 2 x 2 grid of 16 x 16 chunks, the first row of the chunk at column 1, row
        // 1 starts at texel 16 * 32 + 16 = 528.
        for (int y = 0; y < height; ++y)
            std::memcpy(&out[size_t(row * height + y) * size_t(fullWidth) + size_t(column * width)],
                        &chunk[size_t(y) * size_t(width)], size_t(width) * sizeof(ColorRGBA32));
    }
    return true;
}

Texture2D* MakeSnapshotTexture(int type, int width, int height, const ColorRGBA32* texels)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemGI, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // The object already exists at this point, so a failed initialisation has to destroy it before
    // returning null.
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(Format("Zelva GI textype:%d (%dx%d)", type, width, height).c_str());
    const bool emissionOrOutput = type == kGISnapshotEmission || type == kGISnapshotOutput0;
    texture->SetUsageModeNoDirtyNoApply(emissionOrOutput ? 2 : 0);
    if (!emissionOrOutput)
        texture->SetStoredColorSpaceNoDirtyNoApply(1);
    if (type == kGISnapshotNone || type == kGISnapshotAlbedo || type == kGISnapshotEmission ||
        type == kGISnapshotInputLighting)
        texture->SetFilterMode(0);
    texture->SetPixels32(0, texels, width * height);
    texture->Apply(false, false);
    return texture;
}
} // namespace

IGISnapshotSource* GetGISnapshotSource()
{
    return s_SnapshotSource;
}

void SetGISnapshotSource(IGISnapshotSource* source)
{
    s_SnapshotSource = source;
}

Hash128 GetGISnapshotHash(const IGISnapshotSource& source, const Hash128& system, int type)
{
    // Chaining the type gives each snapshot type of a system its own hash. Type None chains no
    // counter, so its hash stays the same when the source's counters move.
    Hash128 hash = system;
    ChainHash(hash, type);
    if (type == kGISnapshotAlbedo || type == kGISnapshotEmission)
        ChainHash(hash, source.GetAlbedoBatches());
    else if (type == kGISnapshotOutput0 || type == kGISnapshotOutput1 || type == kGISnapshotInputLighting)
        ChainHash(hash, source.GetOutputVersion());
    return hash;
}

bool GetGIInputLightingSnapshotSize(int pointCount, int& width, int& height)
{
    if (pointCount <= 0)
        return false;
    // Ten points give 3 columns and floor(10 / 3 + 1) = 4 rows, 12 texels in all. Nine points also
    // give 3 x 4, since a full square still gets the extra row. One point gives 1 x 2.
    const int root = int(std::floor(std::sqrt(float(pointCount))));
    width = root > 1 ? root : 1;
    height = int(std::floor(float(pointCount) / float(width) + 1.0f));
    return true;
}

bool GetGISnapshotSize(IGISnapshotSource& source, const Hash128& system, int type, int& width, int& height)
{
    switch (type)
    {
    case kGISnapshotAlbedo:
    case kGISnapshotEmission:
    {
        const uint8_t* texels = nullptr;
        return source.GetInputBuffer(system, type, width, height, texels) && texels != nullptr;
    }
    // None has a size but no texels: GetGISnapshotData refuses it, so CreateGISnapshotTexture ends
    // with null for it.
    case kGISnapshotNone:
    case kGISnapshotOutput0:
    case kGISnapshotOutput1:
        return source.GetOutputSize(system, width, height);
    case kGISnapshotInputLighting:
        return GetGIInputLightingSnapshotSize(source.GetInputPointCount(system), width, height);
    default:
        return false;
    }
}

bool GetGISnapshotData(IGISnapshotSource& source, const Hash128& system, int type, ColorRGBA32* texels,
                       int texelCount)
{
    if (texels == nullptr || texelCount < 0)
        return false;
    if (type == kGISnapshotAlbedo || type == kGISnapshotEmission)
    {
        int width = 0;
        int height = 0;
        const uint8_t* buffer = nullptr;
        // The product is formed in 64 bits so that large dimensions cannot wrap round and pass the
        // capacity check.
        if (!source.GetInputBuffer(system, type, width, height, buffer) || buffer == nullptr || width < 0 ||
            height < 0 || int64_t(width) * height > texelCount)
            return false;
        std::memcpy(texels, buffer, size_t(width) * size_t(height) * 4);
        return true;
    }
    if (type != kGISnapshotInputLighting)
        return false;
    std::vector<GIInputLightingPoint> points;
    if (!source.ReadInputLighting(system, points))
        return false;
    // The grid usually has more texels than there are points; clearing all of them first leaves
    // the surplus with zero alpha, unlike the converted points.
    std::memset(static_cast<void*>(texels), 0, size_t(texelCount) * sizeof(ColorRGBA32));
    // The point list is read separately from the count that sized the buffer, so the shorter of
    // the two limits the loop.
    const size_t count = points.size() < size_t(texelCount) ? points.size() : size_t(texelCount);
    for (size_t k = 0; k < count; ++k)
    {
        const ColorRGBAf& c = points[k].lighting;
        texels[k] = ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g),
                                NormalizedFloatToByte(c.b), NormalizedFloatToByte(c.a));
    }
    return true;
}

Texture2D* CreateGISnapshotTexture(IGISnapshotSource& source, const Hash128& system, int type)
{
    int width = 0;
    int height = 0;
    const GISceneMapping* mapping = source.GetSceneMapping();
    if (!GetGISnapshotSize(source, system, type, width, height) || width <= 0 || height <= 0 ||
        mapping == nullptr)
        return nullptr;
    const GISystemInformation* record = mapping->FindSystemByHash(system);
    if (record == nullptr)
        return nullptr;
    int nx = 0;
    int ny = 0;
    const bool terrain = TerrainChunkCounts(*mapping, system, nx, ny);
    std::vector<ColorRGBA32> texels;
    if (type == kGISnapshotOutput0 || type == kGISnapshotOutput1)
    {
        Texture2D* output =
            source.GetSystemOutputTexture(record->radiositySystemHash, type == kGISnapshotOutput0 ? 0 : 1);
        if (output == nullptr)
            return nullptr;
        // Output chunks count the texel on a common border once: two chunks 17 wide give 16 * 2 +
        // 1 = 33, not 34. A single read from the first system's atlas offset then covers the whole
        // terrain.
        if (terrain)
        {
            width = (width - 1) * nx + 1;
            height = (height - 1) * ny + 1;
        }
        texels.resize(size_t(width) * size_t(height));
        if (!output->GetPixels(record->atlasOffsetX, record->atlasOffsetY, width, height, 0, texels.data(),
                               0))
            return nullptr;
    }
    else if (terrain)
    {
        // Input chunks do not overlap, so the full size is a plain multiple. The call needs the
        // size of one chunk, hence width and height grow only afterwards.
        if (!AssembleTerrainSnapshot(source, *mapping, system, type, width, height, nx, ny, texels))
            return nullptr;
        width *= nx;
        height *= ny;
    }
    else
    {
        texels.resize(size_t(width) * size_t(height));
        if (!GetGISnapshotData(source, system, type, texels.data(), int(texels.size())))
            return nullptr;
    }
    return MakeSnapshotTexture(type, width, height, texels.data());
}
