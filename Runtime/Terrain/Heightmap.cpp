/*
 * Stores a terrain's heights as a square grid of 16-bit samples and keeps two things derived from
 * them in step: error and min-max values for a quadtree of patches, and an optional PhysX height
 * field. An edit runs through SetHeights, which encodes the samples, changes the physics field in
 * place, updates the overlapping patches and then notifies the owner. With delayed LOD the costly
 * errors are only marked as pending, and RecomputeInvalidPatches has to be called later to fill
 * them in. Samples are stored with z running fastest, at x * m_Height + z, and the physics rows
 * follow the same order.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Marks a patch whose error still has to be computed. A real error is finite for finite heights,
// so the two do not collide.
const float kPendingError = std::numeric_limits<float>::infinity();
const float kHeightmapPi = 3.1415927f;
// Physics samples: the 16-bit height, material 0 with the tessellation bit in byte 2.
const uint32_t kPhysicsSampleBits = 0x800000u;
const float kConvexEdgeThreshold = 4.0f;

void* DefaultPhysicsSampleAllocator(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                           __LINE__);
}
HeightmapPhysicsSampleAllocator s_PhysicsSampleAllocator = &DefaultPhysicsSampleAllocator;

// The cast to uint16_t stops sign extension: -1 becomes 0xFFFF and gives 0x80FFFF, where a direct
// widening would spill into the material bytes. A height of 1000 gives 0x8003E8.
uint32_t PhysicsSample(int16_t height)
{
    return uint32_t(uint16_t(height)) + kPhysicsSampleBits;
}

// Levels for a resolution: the power of two at or above resolution / 17, at least 2^1.
int LevelsForResolution(int64_t resolution)
{
    uint64_t v = uint64_t(resolution / 17);
    if (v == 0)
        return 1;
    // Subtracting 1 first keeps an exact power of two as it is; the shifts then fill in all lower
    // bits and adding 1 gives the power. For 513, 513 / 17 is 30, which becomes 32, so 5 levels.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v |= v >> 32;
    ++v;
    int level = 63 - __builtin_clzll(v);
    return std::max(level, 1);
}

// Each level has a quarter of the patches of the one below it, so 2 levels give 1 + 4 + 16 = 21.
int PatchCountForLevels(int levels)
{
    int64_t count = 0;
    for (int k = 0; k <= levels; ++k)
        count += int64_t(1) << (2 * k);
    return int(count);
}
} // namespace

// The samples block is freed with free_alloc_internal under kMemTempAlloc, so a replacement has to
// return memory that call can free, or null on failure. Passing null restores the default.
void SetHeightmapPhysicsSampleAllocator(HeightmapPhysicsSampleAllocator allocator)
{
    s_PhysicsSampleAllocator = allocator != nullptr ? allocator : &DefaultPhysicsSampleAllocator;
}

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain),
      m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // The users keep their nodes; they only leave the list.
    m_PhysicsUsers.Clear();
    ReleasePhysicsHeightField();
}

// Rounds to the nearest step, so a scaled value of 99.6 gives 100 and 99.4 gives 99. Values below
// 0 or above 1 end at the limits.
int16_t Heightmap::EncodeHeight(float normalized)
{
    const float t = normalized * float(kMaxHeight);
    float r = t + 0.5f;
    if (!(r == r))
        return 0;
    // Converting a float that does not fit into an int is undefined, so infinities and huge values
    // are cut down first. One step of room on each side is enough for the final clamp to catch
    // them.
    r = std::clamp(r, -1.0f, float(kMaxHeight) + 1.0f);
    int value = r >= 0.0f ? int(r) : int(r - 0.99999994f);
    return int16_t(std::clamp(value, 0, int(kMaxHeight)));
}

// Levels lie one after another, finest first. With m_Levels at 2, level 0 takes indices 0 to 15,
// level 1 takes 16 to 19 and level 2 is 20, so patch (1, 1) of level 1 is 16 + 2 + 1 = 19. The
// coordinates are not checked here.
int Heightmap::GetPatchIndex(int x, int z, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + z * (1 << (m_Levels - level)) + x;
}

int Heightmap::GetPatchCount() const
{
    return m_Width == 0 ? 0 : PatchCountForLevels(m_Levels);
}

// A side of n samples has n - 1 intervals. The y scale is the full height range itself, as SetSize
// stores it undivided.
Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

// Coordinates past an edge read the nearest edge sample, which lets the interpolation and normal
// filters below step outside the grid freely.
float Heightmap::ClampedHeight(int x, int z) const
{
    if (m_Heights.empty())
        return 0.0f;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    return WorldHeight(size_t(x) * size_t(m_Height) + size_t(z));
}

float Heightmap::GetHeight(int x, int z) const
{
    return ClampedHeight(x, z);
}

float Heightmap::GetInterpolatedHeight(float x, float z) const
{
    const float fx = x * float(m_Width - 1);
    const float fz = z * float(m_Height - 1);
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const float a = ClampedHeight(ix, iz);
    const float b = ClampedHeight(ix + 1, iz);
    const float c = ClampedHeight(ix, iz + 1);
    const float d = ClampedHeight(ix + 1, iz + 1);
    // The cell is split along the diagonal from a to d, and the point is interpolated within its
    // own triangle. For tx 0.75 and tz 0.25 the weights are a 0.25, b 0.5 and d 0.25; c takes no
    // part.
    if (tx > tz)
        return a + (b - a) * tx + (d - b) * tz;
    return a + (c - a) * tz + (d - c) * tx;
}

// The Sobel weights add up to 4 on each side and the samples are 2 apart, so a slope of 1 gives 8.
// That is why y is 8: such a slope yields (-8, 8, 0), a normal tilted by 45 degrees.
Vector3f Heightmap::SobelNormal(int x, int z) const
{
    auto H = [this](int sx, int sz) { return ClampedHeight(sx, sz); };
    const float dx = (H(x + 1, z - 1) + 2.0f * H(x + 1, z) + H(x + 1, z + 1) - H(x - 1, z - 1) -
                      2.0f * H(x - 1, z) - H(x - 1, z + 1)) /
                     m_Scale.x;
    const float dz = (H(x - 1, z + 1) + 2.0f * H(x, z + 1) + H(x + 1, z + 1) - H(x - 1, z - 1) -
                      2.0f * H(x, z - 1) - H(x + 1, z - 1)) /
                     m_Scale.z;
    return Normalize(Vector3f(-dx, 8.0f, -dz));
}

// Same filter as SobelNormal, but samples past an edge come from the adjoining terrain, so shading
// can run on across a seam.
Vector3f Heightmap::SobelNormalRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const
{
    auto H = [this, renderer](int sx, int sz) { return GetHeightRespectingNeighbors(sx, sz, renderer); };
    const float dx = (H(x + 1, z - 1) + 2.0f * H(x + 1, z) + H(x + 1, z + 1) - H(x - 1, z - 1) -
                      2.0f * H(x - 1, z) - H(x - 1, z + 1)) /
                     m_Scale.x;
    const float dz = (H(x - 1, z + 1) + 2.0f * H(x, z + 1) + H(x + 1, z + 1) - H(x - 1, z - 1) -
                      2.0f * H(x, z - 1) - H(x + 1, z - 1)) /
                     m_Scale.z;
    return Normalize(Vector3f(-dx, 8.0f, -dz));
}

Vector3f Heightmap::GetInterpolatedNormal(float x, float z) const
{
    const float fx = x * float(m_Width - 1);
    const float fz = z * float(m_Height - 1);
    const int ix = int(fx), iz = int(fz);
    const float tx = fx - float(ix), tz = fz - float(iz);
    const Vector3f a = SobelNormal(ix, iz) * (1.0f - tx) + SobelNormal(ix + 1, iz) * tx;
    const Vector3f b = SobelNormal(ix, iz + 1) * (1.0f - tx) + SobelNormal(ix + 1, iz + 1) * tx;
    const Vector3f n = a * (1.0f - tz) + b * tz;
    // Blending unit normals shortens them, so the result is normalized again; a zero vector is
    // returned as it is to avoid dividing by zero.
    const float length = Magnitude(n);
    return length != 0.0f ? n / length : n;
}

float Heightmap::GetSteepness(float x, float z) const
{
    const Vector3f n = GetInterpolatedNormal(x, z);
    // Rounding can push the dot product slightly above 1, for which acos returns NaN. The result
    // is in degrees, 0 for flat ground.
    const float cosine = std::clamp(Dot(n, Vector3f(0.0f, 1.0f, 0.0f)), -1.0f, 1.0f);
    return std::acos(cosine) * 0.5f / kHeightmapPi * 360.0f;
}

// The heights must not be empty: 0 - 1 would wrap round to the largest 64-bit value and let any
// index through.
size_t Heightmap::ClampIndex(uint64_t index) const
{
    const uint64_t last = uint64_t(m_Heights.size()) - 1;
    return size_t(std::min(index, last));
}

void Heightmap::GetHeights(int xBase, int zBase, int width, int height, float* out) const
{
    if (m_Heights.empty())
        return;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
        {
            // The output runs the other way round from the storage, with x fastest: in a rectangle
            // 3 wide, i = 2 and j = 1 goes to out[5]. Values are fractions of kMaxHeight, not
            // world heights.
            const uint64_t index = uint64_t(int64_t(xBase + i) * m_Height + zBase + j);
            out[size_t(j) * size_t(width) + size_t(i)] =
                float(m_Heights[ClampIndex(index)]) / float(kMaxHeight);
        }
}

bool Heightmap::ContainsRectangle(int xBase, int zBase, int width, int height) const
{
    // The ends are computed in 64 bits, so a large base plus a large width cannot overflow and
    // pass as inside.
    const int64_t xEnd = int64_t(xBase) + width, zEnd = int64_t(zBase) + height;
    return xBase >= 0 && zBase >= 0 && xEnd >= 0 && zEnd >= 0 && xEnd <= m_Width && zEnd <= m_Height;
}

bool Heightmap::SetHeights(int xBase, int zBase, int width, int height, const float* in, bool delayLOD)
{
    // A rectangle past an edge is refused whole: a sample clamped or wrapped into the grid would
    // land on another row, silently.
    if (!ContainsRectangle(xBase, zBase, width, height))
    {
        ErrorString(kHeightsOutOfBoundsMessage);
        return false;
    }
    if (m_Heights.empty() || width <= 0 || height <= 0)
        return true;
    size_t notANumber = 0;
    // NaN is the only value that differs from itself. Counting before the write gives one warning
    // for the whole call instead of one per sample.
    for (size_t k = 0; k < size_t(width) * size_t(height); ++k)
        notANumber += in[k] != in[k];
    if (notANumber > 0)
    {
        char text[160];
        snprintf(text, sizeof(text),
                 "SetHeights: %zu of the heights are not a number; they are written as 0.", notANumber);
        WarningString(text);
    }
    dynamic_array<uint32_t> samples(kMemTempAlloc);
    samples.resize_uninitialized(size_t(width) * size_t(height));
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
        {
            const int16_t sample = EncodeHeight(in[size_t(j) * size_t(width) + size_t(i)]);
            const uint64_t index = uint64_t(int64_t(xBase + i) * m_Height + zBase + j);
            m_Heights[ClampIndex(index)] = sample;
            // The physics block holds width rows of height columns, so it is indexed like
            // m_Heights and not like the input array.
            samples[size_t(i) * size_t(height) + size_t(j)] = PhysicsSample(sample);
        }
    if (m_PhysicsHeightField != nullptr)
    {
        physx::PxHeightFieldDesc sub;
        sub.nbRows = uint32_t(width);
        sub.nbColumns = uint32_t(height);
        sub.format = physx::PxHeightFieldFormat::eS16_TM;
        sub.samples.stride = 4;
        sub.samples.data = samples.data();
        sub.thickness = -m_Thickness;
        sub.convexEdgeThreshold = kConvexEdgeThreshold;
        sub.flags = 0;
        // The column comes before the row in this call, and columns run along z, so zBase is
        // passed first.
        m_PhysicsHeightField->modifySamples(zBase, xBase, sub, false);
        NotifyPhysicsUsers();
    }
    // With delayLOD only the errors are put off; the min-max heights are current when this
    // returns.
    UpdatePatches(xBase, zBase, width, height, delayLOD);
    NotifyOwner(delayLOD ? kTerrainHeightmapLODPending : kTerrainHeightmapChanged);
    return true;
}

int Heightmap::GetAdjustedSize(int resolution) const
{
    const int levels = LevelsForResolution(resolution);
    return (1 << levels) * 16 + 1;
}

// The limit of 34816 is 2048 * 17, which gives 11 levels and a width of 32769, the largest shape
// ValidateLoadedData accepts. A request for 1000 becomes 64 patches a side, 6 levels and 1025
// samples.
void Heightmap::ResolutionShape(int resolution, int& levels, int& width)
{
    levels = LevelsForResolution(std::clamp(resolution, 0, 34816));
    width = (1 << levels) * 16 + 1;
}

// Throws away all heights and starts flat. m_Scale stays as it was, so going from 513 to 1025
// samples doubles the world size along x and z until SetSize is called.
void Heightmap::SetResolution(int resolution)
{
    ResolutionShape(resolution, m_Levels, m_Width);
    m_Height = m_Width;
    m_Heights.clear_dealloc();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), 0);
    const size_t patches = size_t(PatchCountForLevels(m_Levels));
    m_PrecomputedError.clear_dealloc();
    // Zero is already the right error and the right min and max for a flat map, so no patch update
    // is needed.
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights.clear_dealloc();
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
    RecreatePhysicsHeightField();
    NotifyPhysicsUsers();
    NotifyOwner(kTerrainHeightmapChanged);
}

// Needs a resolution first, since the scale is the size divided by the number of intervals: 1000
// units over 513 samples give 1.953125 per step.
void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale.x = size.x / float(m_Width - 1);
    m_Scale.y = size.y;
    m_Scale.z = size.z / float(m_Height - 1);
    // The errors are in world units and change with the height scale, so all patches are computed
    // again.
    UpdatePatches(0, 0, m_Width, m_Height, false);
    RecreatePhysicsHeightField();
    NotifyPhysicsUsers();
    NotifyOwner(kTerrainHeightmapChanged);
}

void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreatePhysicsHeightField();
    NotifyPhysicsUsers();
    NotifyOwner(kTerrainHeightmapChanged);
}

// Returns infinity for a patch still waiting after a delayed edit, and 0 for an index outside the
// table.
float Heightmap::GetPrecomputedError(int x, int z, int level) const
{
    const int index = GetPatchIndex(x, z, level);
    if (index < 0 || size_t(index) >= m_PrecomputedError.size())
        return 0.0f;
    return m_PrecomputedError[size_t(index)];
}

// The box is relative to the terrain origin. At level 1, patch x = 2 spans samples 64 to 96,
// because one patch covers 16 steps of 2 samples.
AABB Heightmap::GetPatchBounds(int x, int z, int level) const
{
    const float s = float(1 << level);
    const int index = GetPatchIndex(x, z, level);
    float lo = 0.0f, hi = 0.0f;
    if (index >= 0 && 2 * size_t(index) + 1 < m_MinMaxPatchHeights.size())
    {
        lo = m_MinMaxPatchHeights[2 * size_t(index)];
        hi = m_MinMaxPatchHeights[2 * size_t(index) + 1];
    }
    const Vector3f minimum(16.0f * float(x) * s * m_Scale.x, lo * m_Scale.y,
                           16.0f * float(z) * s * m_Scale.z);
    const Vector3f maximum(16.0f * float(x + 1) * s * m_Scale.x, hi * m_Scale.y,
                           16.0f * float(z + 1) * s * m_Scale.z);
    Vector3f center = (minimum + maximum) * 0.5f;
    Vector3f extent = (maximum - minimum) * 0.5f;
    // A flat patch would have a box without height; the small minimum gives it some volume.
    extent.y = std::max(extent.y, 0.0001f);
    return AABB(center, extent);
}

AABB Heightmap::GetBounds() const
{
    return GetPatchBounds(0, 0, m_Levels);
}

// Reads every 2^level-th sample. Index 16 of one patch is the same sample as index 0 of the next,
// so neighbouring patches share their border.
void Heightmap::PatchHeights(int x, int z, int level, float heights[kPatchSize][kPatchSize]) const
{
    const int s = 1 << level;
    for (int i = 0; i < kPatchSize; ++i)
        for (int j = 0; j < kPatchSize; ++j)
            heights[i][j] = ClampedHeight((16 * x + i) * s, (16 * z + j) * s);
}

void Heightmap::RecomputeMinMax(int x, int z, int level)
{
    float heights[kPatchSize][kPatchSize];
    PatchHeights(x, z, level, heights);
    float lo = kPendingError, hi = -kPendingError;
    for (auto& row : heights)
        for (float h : row)
        {
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    const size_t index = size_t(GetPatchIndex(x, z, level));
    if (2 * index + 1 >= m_MinMaxPatchHeights.size())
        return;
    // Stored without the height scale, which GetPatchBounds multiplies back in.
    m_MinMaxPatchHeights[2 * index] = lo / m_Scale.y;
    m_MinMaxPatchHeights[2 * index + 1] = hi / m_Scale.y;
}

// Finds the largest vertical gap between the patch's coarse grid, interpolated bilinearly, and the
// full-resolution samples under it. Level 0 uses each sample, so its error is 0. The work grows
// fourfold per level, and at level 11 one patch covers about a billion samples, which is what the
// delayed path postpones.
float Heightmap::ComputeMaximumHeightError(int x, int z, int level) const
{
    if (level == 0)
        return 0.0f;
    float C[kPatchSize][kPatchSize];
    PatchHeights(x, z, level, C);
    const int s = 1 << level;
    const int n = 16 * s + 1;
    const float factor = 1.0f / float(17 * s);
    auto coarse = [factor](int i, int& r, int& r1, float& f)
    {
        // Comes to i / s: with s = 4, sample 5 lies at 1.25, between rows 1 and 2 with a fraction
        // of 0.25.
        const float scaled = float(i) * factor;
        const float c = scaled * 17.0f;
        r = int(c);
        f = c - float(r);
        // The last sample falls on row 16, whose next row would be outside the array.
        r1 = std::min(r + 1, 16);
        r = std::min(r, 16);
    };
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        int ri, ri1;
        float fi;
        coarse(i, ri, ri1, fi);
        for (int j = 0; j < n; ++j)
        {
            int rj, rj1;
            float fj;
            coarse(j, rj, rj1, fj);
            const float e = (C[ri1][rj] * fi + C[ri][rj] * (1.0f - fi)) * (1.0f - fj) +
                            (C[ri1][rj1] * fi + C[ri][rj1] * (1.0f - fi)) * fj;
            const float r = ClampedHeight(16 * x * s + i, 16 * z * s + j);
            worst = std::max(worst, std::fabs(r - e));
        }
    }
    return worst;
}

void Heightmap::UpdatePatches(int xStart, int zStart, int width, int height, bool delayed)
{
    if (m_Width == 0)
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        const int64_t f = int64_t(1) << level;
        for (int z = 0; z < count; ++z)
            for (int x = 0; x < count; ++x)
            {
                // The bounds are inclusive and slightly wide, because border samples belong to two
                // patches. At level 0, changing only sample 32 along x touches patches 1 and 2,
                // but not 0 or 3.
                const bool touched = f * (16 * x + 17) >= xStart && int64_t(xStart) + width >= 16 * x * f &&
                                     f * (16 * z + 17) >= zStart && 16 * z * f <= int64_t(zStart) + height;
                if (!touched)
                    continue;
                const size_t index = size_t(GetPatchIndex(x, z, level));
                if (index < m_PrecomputedError.size())
                    m_PrecomputedError[index] =
                        delayed ? kPendingError : ComputeMaximumHeightError(x, z, level);
                RecomputeMinMax(x, z, level);
            }
    }
}

// Finishes what delayed edits left open and returns the flat indices of the patches it computed.
// Writing the real error removes the mark, so a second call with no edit in between returns an
// empty list.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int>& recomputed)
{
    recomputed.clear();
    if (m_Width == 0)
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        for (int z = 0; z < count; ++z)
            for (int x = 0; x < count; ++x)
            {
                const int index = GetPatchIndex(x, z, level);
                if (size_t(index) >= m_PrecomputedError.size() ||
                    m_PrecomputedError[size_t(index)] != kPendingError)
                    continue;
                m_PrecomputedError[size_t(index)] = ComputeMaximumHeightError(x, z, level);
                RecomputeMinMax(x, z, level);
                recomputed.push_back(index);
            }
    }
}

void Heightmap::ReleasePhysicsHeightField()
{
    if (m_PhysicsHeightField != nullptr)
        m_PhysicsHeightField->release();
    m_PhysicsHeightField = nullptr;
}

namespace
{
// The description's samples, from the temporary allocator; null (logged) when that fails.
uint32_t* AllocatePhysicsSamples(uint64_t count, int32_t ownerID)
{
    const uint64_t bytes = count * 4;
    // The comparison matters where size_t has 32 bits, as the cast would otherwise cut the byte
    // count and give a block that is too small.
    void* block = bytes <= uint64_t(SIZE_MAX) ? s_PhysicsSampleAllocator(size_t(bytes)) : nullptr;
    if (block == nullptr)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Insufficient memory for allocating terrain physics data of %lld bytes",
                      (long long)bytes);
        ErrorStringObject(message, ownerID);
    }
    return static_cast<uint32_t*>(block);
}
} // namespace

void Heightmap::CreatePhysicsHeightField()
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    // The old field is released before the new one is made, so empty heights or a failed
    // allocation leave none at all, and GetPhysicsHeightField tries again on its next call.
    // Without a physics module nothing changes.
    ReleasePhysicsHeightField();
    if (m_Heights.empty())
        return;
    const uint64_t count = uint64_t(m_Width) * uint64_t(m_Height);
    uint32_t* samples = AllocatePhysicsSamples(count, m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
    if (samples == nullptr)
        return;
    for (uint64_t k = 0; k < count; ++k)
        samples[k] = PhysicsSample(m_Heights[size_t(k)]);
    physx::PxHeightFieldDesc description;
    description.nbRows = uint32_t(m_Width);
    description.nbColumns = uint32_t(m_Height);
    description.format = physx::PxHeightFieldFormat::eS16_TM;
    description.samples.stride = 4;
    description.samples.data = samples;
    description.thickness = -m_Thickness;
    description.convexEdgeThreshold = kConvexEdgeThreshold;
    description.flags = 0;
    m_PhysicsHeightField = physics->CreateHeightField(description);
    // The description points into this block, so it can be freed only after the field has been
    // created.
    free_alloc_internal(samples, kMemTempAlloc);
}

// Does nothing unless a field exists already; a terrain whose collision was never asked for does
// not pay for one on each change.
void Heightmap::RecreatePhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    CreatePhysicsHeightField();
}

// Creates the field on first request. The result can be null, so callers have to check it.
physx::PxHeightField* Heightmap::GetPhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightField();
    return m_PhysicsHeightField;
}

void Heightmap::NotifyPhysicsUsers()
{
    for (ListNode<HeightmapPhysicsUser>* node = m_PhysicsUsers.front(); node != m_PhysicsUsers.end();)
    {
        HeightmapPhysicsUser* user = node->GetData();
        node = node->GetNext(); // a user may relink its node while it rebuilds
        user->RecreateHeightfieldShape();
    }
}

void Heightmap::NotifyOwner(int flags)
{
    if (m_Owner != nullptr)
        m_Owner->UpdateUsers(flags);
}

// Walks to the adjoining terrain along x first and then, from there, along z, so a corner sample
// is reached through two neighbours. Where there is no neighbour, the coordinate stays outside and
// the final clamp takes the edge sample of the map reached so far.
float Heightmap::GetHeightRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const
{
    const Heightmap* map = this;
    auto neighbour = [](const TerrainRenderer* r, TerrainRenderer::Side side, const Heightmap*& heightmap)
    {
        if (r == nullptr)
            return static_cast<const TerrainRenderer*>(nullptr);
        const TerrainRenderer* n = r->GetNeighbor(side);
        if (n == nullptr)
            return static_cast<const TerrainRenderer*>(nullptr);
        TerrainData* data = n->GetTerrainData();
        if (data == nullptr)
            return static_cast<const TerrainRenderer*>(nullptr);
        heightmap = &data->GetHeightmap();
        return n;
    };
    if (x < 0)
        if (const TerrainRenderer* n = neighbour(renderer, TerrainRenderer::kLeft, map))
        {
            renderer = n;
            // Adjoining maps share their border samples, so -1 in a map next to one of 513 samples
            // becomes 511, one step inside the shared sample 512.
            x += map->m_Width - 1;
        }
    if (x >= map->m_Width)
    {
        // Saved beforehand because a successful neighbour call redirects map, and the shift needs
        // the width of the map being left: 513 becomes 1.
        const int width = map->m_Width;
        if (const TerrainRenderer* n = neighbour(renderer, TerrainRenderer::kRight, map))
        {
            renderer = n;
            x += 1 - width;
        }
    }
    if (z < 0)
        if (const TerrainRenderer* n = neighbour(renderer, TerrainRenderer::kBottom, map))
        {
            renderer = n;
            z += map->m_Height - 1;
        }
    if (z >= map->m_Height)
    {
        const int height = map->m_Height;
        if (const TerrainRenderer* n = neighbour(renderer, TerrainRenderer::kTop, map))
        {
            renderer = n;
            z += 1 - height;
        }
    }
    return map->ClampedHeight(x, z);
}

// Strides are in bytes and separate for each attribute, so the output can be one interleaved
// buffer or three arrays. Each needs room for kPatchSize * kPatchSize vertices, written with z
// fastest.
void Heightmap::FillPatchVertices(Vector3f* positions, int positionStride, Vector3f* normals,
                                  int normalStride, float* uvs, int uvStride, int x, int z, int level,
                                  const TerrainRenderer* renderer) const
{
    const int s = 1 << level;
    const float su = float(s) / float(m_Width - 1);
    const float sv = float(s) / float(m_Height - 1);
    const float u0 = float(16 * x * s) / float(m_Width - 1);
    const float v0 = float(16 * z * s) / float(m_Height - 1);
    auto* p = reinterpret_cast<unsigned char*>(positions);
    auto* n = reinterpret_cast<unsigned char*>(normals);
    auto* t = reinterpret_cast<unsigned char*>(uvs);
    for (int i = 0; i < kPatchSize; ++i)
        for (int j = 0; j < kPatchSize; ++j)
        {
            // These are full-resolution coordinates, and the normal filter looks one sample around
            // them whatever the level. A vertex therefore keeps its normal when the patch level
            // changes.
            const int sx = (16 * x + i) * s, sz = (16 * z + j) * s;
            *reinterpret_cast<Vector3f*>(p) =
                Vector3f(float(16 * x + i) * m_Scale.x * float(s), ClampedHeight(sx, sz),
                         float(16 * z + j) * m_Scale.z * float(s));
            *reinterpret_cast<Vector3f*>(n) = SobelNormalRespectingNeighbors(sx, sz, renderer);
            // Texture coordinates span the whole terrain: with 129 samples, level 1, x = 2 and i =
            // 16 give 0.5 + 0.25 = 0.75.
            reinterpret_cast<float*>(t)[0] = float(i) * su + u0;
            reinterpret_cast<float*>(t)[1] = float(j) * sv + v0;
            p += positionStride;
            n += normalStride;
            t += uvStride;
        }
}

bool Heightmap::ValidateLoadedData()
{
    // Heights read from a resource image are a view of the image's memory (edits write into
    // it); at an odd offset the samples could not be read in place and are copied.
    if (!m_Heights.owns_data() && reinterpret_cast<uintptr_t>(m_Heights.data()) % alignof(int16_t) != 0)
    {
        dynamic_array<int16_t> owned(kMemTerrain);
        owned.resize_uninitialized(m_Heights.size());
        std::memcpy(owned.data(), static_cast<const void*>(m_Heights.data()),
                    m_Heights.size() * sizeof(int16_t));
        m_Heights.swap(owned);
    }
    // A map is either empty in both directions or a square whose side follows from its levels,
    // such as 513 for 5.
    const bool shapeValid =
        m_Width >= 0 && m_Height >= 0 && m_Levels >= 0 && m_Levels <= 11 &&
        (m_Width == 0 ? m_Height == 0 : m_Width == (1 << m_Levels) * 16 + 1 && m_Height == m_Width);
    // Sizes are derived only from a shape already known to be sound (levels at most 11).
    const uint64_t samples = shapeValid ? uint64_t(m_Width) * uint64_t(m_Height) : 0;
    const uint64_t patches = shapeValid && m_Width != 0 ? uint64_t(PatchCountForLevels(m_Levels)) : 0;
    const char* problem = nullptr;
    if (!shapeValid)
        problem = "m_Width, m_Height and m_Levels";
    else if (m_Heights.size() != samples)
        problem = "m_Heights";
    else if (m_PrecomputedError.size() != patches)
        problem = "m_PrecomputedError";
    else if (m_MinMaxPatchHeights.size() != 2 * patches)
        problem = "m_MinMaxPatchHeights";
    // The self-comparisons are false only for NaN, so just that is refused in the scale.
    if (problem == nullptr && m_Scale.x == m_Scale.x && m_Scale.y == m_Scale.y && m_Scale.z == m_Scale.z)
        return true;
    if (problem == nullptr)
        problem = "m_Scale";
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Heightmap data does not match its size (%s): width %d, height %d, levels %d, %zu heights, "
                  "%zu errors, %zu min-max values; the heightmap is left empty",
                  problem, m_Width, m_Height, m_Levels, m_Heights.size(), m_PrecomputedError.size(),
                  m_MinMaxPatchHeights.size());
    ErrorStringObject(message, m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
    // Cleared only after the message has been built from the old sizes. Arrays and shape are reset
    // together, so the emptiness checks in the other methods agree with each other.
    m_Heights.clear_dealloc();
    m_PrecomputedError.clear_dealloc();
    m_MinMaxPatchHeights.clear_dealloc();
    m_Width = m_Height = m_Levels = 0;
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    return false;
}
