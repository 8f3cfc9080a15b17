#pragma once
// The height field of a terrain asset: a square grid of 16-bit samples (0..32766 is the full
// height range, world height = sample x scale.y / 32766), sample (x, z) at index
// x x height + z. The grid is cut into patches of 16 x 16 cells on levels 0 (finest, stride 1)
// up to the single root patch; per patch the heightmap keeps its geometric error (for the
// renderer's level of detail, +infinity while pending) and its normalized minimum and maximum.
// It owns the kit heightfield that terrain colliders build their shapes from and tells its
// physics users when it changes. Queries clamp their indices and never fail. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"

#include <cstddef>
#include <cstdint>

class TerrainData;
class TerrainRenderer;

// What a height rectangle reaching past the grid is refused with, read or written.
inline constexpr const char* kHeightsOutOfBoundsMessage =
    "Trying to access out-of-bounds terrain height information.";
namespace physx
{
class PxHeightField;
}

// A collider built on a heightmap's heightfield: it links its node into the heightmap's
// physics users while it exists and rebuilds its shape when told.
class HeightmapPhysicsUser
{
public:
    virtual ~HeightmapPhysicsUser() = default;
    // The heightfield was recreated or its samples changed (the collider's shape re-creation,
    // without a rigid body).
    virtual void RecreateHeightfieldShape() = 0;
};

// Where the heightfield description's samples come from: the temporary allocator (16-byte
// aligned, null on failure). Tests put an allocator in its place that returns null or blocks
// of malloc_internal under kMemTempAlloc; null restores the default.
typedef void* (*HeightmapPhysicsSampleAllocator)(size_t size);
void SetHeightmapPhysicsSampleAllocator(HeightmapPhysicsSampleAllocator allocator);

class Heightmap
{
public:
    // Patches are 16 x 16 cells, 17 x 17 samples.
    enum
    {
        kPatchSize = 17,
        kMaxHeight = 32766
    };

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // A normalized height as a stored sample: rounded to nearest, clamped to 0..32766.
    static int16_t EncodeHeight(float normalized);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    // The raw sample at a storage index (tests and the renderer's checks).
    const dynamic_array<int16_t>& GetRawHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

    int GetPatchIndex(int x, int z, int level) const;
    // Patches on all levels: 4^0 + ... + 4^levels (0 for an empty heightmap).
    int GetPatchCount() const;
    Vector3f GetSize() const;
    // World height of a sample, indices clamped into the grid (0 for an empty grid).
    float GetHeight(int x, int z) const;
    float GetInterpolatedHeight(float x, float z) const;
    Vector3f GetInterpolatedNormal(float x, float z) const;
    // Slope in degrees at a normalized point.
    float GetSteepness(float x, float z) const;
    // Normalized heights of the rectangle, rows along z: out[j x width + i].
    void GetHeights(int xBase, int zBase, int width, int height, float* out) const;
    // Writes the rectangle; one past an edge is refused whole with the out-of-bounds error
    // (false), and a height that is not a number is written as 0, with one warning per call.
    bool SetHeights(int xBase, int zBase, int width, int height, const float* in, bool delayLOD);
    // Whether the rectangle lies inside the grid (it may reach the last sample).
    bool ContainsRectangle(int xBase, int zBase, int width, int height) const;

    int GetAdjustedSize(int resolution) const;
    // The levels and the side (samples) SetResolution gives a requested resolution, which it
    // first clamps to [0, 34816].
    static void ResolutionShape(int resolution, int& levels, int& width);
    void SetResolution(int resolution);
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);

    float GetPrecomputedError(int x, int z, int level) const;
    AABB GetPatchBounds(int x, int z, int level) const;
    AABB GetBounds() const;
    // Computes every pending patch's error and bounds and lists its index, in patch order.
    void RecomputeInvalidPatches(dynamic_array<int>& recomputed);

    physx::PxHeightField* GetPhysicsHeightField();
    void CreatePhysicsHeightField();
    void RecreatePhysicsHeightField();
    void NotifyPhysicsUsers();
    // Links the node at the front (unlinking it first): a user that relinks while it rebuilds
    // is not told again in the same round.
    void AddPhysicsUser(ListNode<HeightmapPhysicsUser>& node) { m_PhysicsUsers.push_front(node); }
    bool HasPhysicsHeightField() const { return m_PhysicsHeightField != nullptr; }

    // Writes the 17 x 17 vertices of one render patch; each output advances by its stride.
    void FillPatchVertices(Vector3f* positions, int positionStride, Vector3f* normals, int normalStride,
                           float* uvs, int uvStride, int x, int z, int level,
                           const TerrainRenderer* renderer) const;
    // World height of a sample that may lie beyond the grid, read from the renderer's
    // neighbouring terrains (which share their border samples with this one).
    float GetHeightRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const;

    // A loaded grid whose arrays do not match its width, height and levels is logged and
    // emptied (the readers call this after a transfer).
    bool ValidateLoadedData();

private:
    float WorldHeight(size_t index) const { return float(m_Heights[index]) * m_Scale.y / float(kMaxHeight); }
    float ClampedHeight(int x, int z) const;
    Vector3f SobelNormal(int x, int z) const;
    Vector3f SobelNormalRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const;
    void PatchHeights(int x, int z, int level, float heights[kPatchSize][kPatchSize]) const;
    void RecomputeMinMax(int x, int z, int level);
    float ComputeMaximumHeightError(int x, int z, int level) const;
    void UpdatePatches(int xStart, int zStart, int width, int height, bool delayed);
    size_t ClampIndex(uint64_t index) const;
    void ReleasePhysicsHeightField();
    void NotifyOwner(int flags);

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    List<HeightmapPhysicsUser> m_PhysicsUsers;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    physx::PxHeightField* m_PhysicsHeightField = nullptr;
};

template <class TransferFunction> void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    if (transfer.IsReading())
        ValidateLoadedData();
}
