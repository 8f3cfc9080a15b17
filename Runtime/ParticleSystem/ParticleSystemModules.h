#pragma once
// The always-present modules of a particle system: emission (how many particles a step
// emits), initial (their start values, gravity, the particle limit) and shape (where they start
// and in which direction they fly). Each serializes after the "enabled" flag every module has.

#include "Runtime/Foundation/Containers/ParticleCollisionCache.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include <cstdint>

class Mesh;
class ParticleBuffer;
class ParticleSystem;
struct ParticleSystemSettings;
struct ParticleSystemPlayState;

// Automatic seeds: a process-wide counter starting at 4919; each request answers the next value.
uint32_t NextAutomaticRandomSeed();

// The state every module serializes first.
struct ParticleSystemModule
{
    bool enabled = false;
    template <class TransferFunction> void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

enum EmissionType
{
    kEmissionTypeTime = 0,
    kEmissionTypeDistance = 1
};

// One recorded emission of a system rebuilt in closed form: when, how long ago, the carried
// fraction and the spacing (already times the step length) then, and how many particles (the
// first rateCount of them from the rate, the rest from bursts).
struct ProceduralEmissionEvent
{
    float emissionTime = 0.0f; // the system time at the end of the emission step
    float elapsedTime = 0.0f;  // time simulated since that step
    float carryOver = 0.0f;
    float spacing = 0.0f;
    uint32_t count = 0;
    uint32_t rateCount = 0;
};

struct EmissionCounterState
{
    float particleSpacing = 0.0f;
    float carryOver = 0.0f;
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum
    {
        kMaxBursts = 4
    };
    EmissionModule();

    void CheckConsistency();
    static void CalculateEmitCount(EmissionCounterState& state, uint32_t& total, uint32_t& rateCount,
                                   const EmissionModule& settings, const Vector3f& emitterVelocity,
                                   float fromTime, float toTime, float stepDuration, float cycleLength);
    static uint32_t AccumulateBursts(const EmissionModule& settings, float lower, float upper);
    // The largest particle total that bursts add within one lifetime.
    uint32_t LargestBurstTotal(float lifetime) const;

    static const char* GetTypeString() { return "EmissionModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t type = kEmissionTypeTime;
    MinMaxCurve rate;
    uint16_t burstCounts[kMaxBursts] = {30, 30, 30, 30};
    float burstTimes[kMaxBursts] = {0, 0, 0, 0};
    uint8_t burstCount = 0;
};

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();

    void CheckConsistency();
    void ResetSeed(const ParticleSystemSettings& settings);
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state) const;
    void Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                ParticleBuffer& ps, size_t first, size_t end, float dt) const;
    void Start(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
               ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first, float emissionTime);
    // Appends the still living particles of one recorded emission.
    void StartProcedural(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                         ParticleBuffer& ps, const Matrix4x4f& matrix, const ProceduralEmissionEvent& event);

    static const char* GetTypeString() { return "InitialModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier = 0.0f;
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;
    Rand random;
};

enum ShapeType
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeDisc = 4,
    kShapeBoxVolume = 5,
    kShapeMesh = 6,
    kShapeConeRim = 7,
    kShapeConeLengthDisc = 8,
    kShapeConeLengthRim = 9,
    kShapeDisc = 10,
    kShapeDiscRim = 11,
    kShapeLine = 12
};

enum MeshPlacementMode
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2
};

struct ShapeMeshVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

struct ShapeMeshTriangle
{
    float area;
    uint16_t indices[3];
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();

    void CheckConsistency();
    void ResetSeed(const ParticleSystemSettings& settings);
    void AwakeFromLoad(ParticleSystem* system, const ParticleSystemSettings& settings);
    void BuildMeshCache();
    void ClearMesh() { m_ResolvedMesh = nullptr; }
    void DetachMesh();
    void Start(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
               ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first);
    void AddProceduralBounds(MinMaxAABB& bounds, const Vector3f& scale, float minDistance,
                             float maxDistance) const;

    // Builds the cache from vertex records and a triangle list (the mesh path and the tests).
    void SetMeshCache(const ShapeMeshVertex* vertices, size_t vertexCount, const uint32_t* indices,
                      size_t indexCount);
    void SetResolvedMeshForCache(Mesh* mesh) { m_ResolvedMesh = mesh; }
    bool HasMeshSamples() const
    {
        return m_ResolvedMesh != nullptr && !m_Vertices.empty() && !m_Triangles.empty();
    }

    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t type = kShapeConeDisc;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f, boxY = 1.0f, boxZ = 1.0f;
    float arc = 360.0f;
    int32_t placementMode = kMeshPlacementVertex;
    PPtr<Mesh> mesh;
    bool randomDirection = false;
    Rand random;

private:
    Mesh* m_ResolvedMesh = nullptr;
    ParticleSystem* m_System = nullptr;
    // Enters the owning system in the mesh's list of users, so the mesh's change and
    // deletion messages reach it.
    ListNode<Object> m_MeshUser;
    AABB m_MeshBounds;
    dynamic_array<ShapeMeshVertex> m_Vertices;
    dynamic_array<ShapeMeshTriangle> m_Triangles;
    float m_TotalArea = 0.0f;
};

// Size over lifetime: a factor on the drawn size (the stored size stays).
class SizeModule : public ParticleSystemModule
{
public:
    void Update(const ParticleBuffer& ps, float* sizes, size_t first, size_t end) const;
    static const char* GetTypeString() { return "SizeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
    }
    MinMaxCurve curve;
};

// Angular velocity over lifetime, in radians per second, added to the per-step accumulator.
class RotationModule : public ParticleSystemModule
{
public:
    void Update(ParticleBuffer& ps, size_t first, size_t end) const;
    // Closed form: the rotation accumulated since birth.
    void UpdateProcedural(ParticleBuffer& ps) const;
    static const char* GetTypeString() { return "RotationModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
    }
    MinMaxCurve curve;
};

// Colour over lifetime, multiplied into the drawn colour.
class ColorModule : public ParticleSystemModule
{
public:
    void Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t first, size_t end) const;
    static const char* GetTypeString() { return "ColorModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }
    MinMaxGradient gradient;
};

enum SheetAnimationType
{
    kSheetWholeSheet = 0,
    kSheetSingleRow = 1
};

// Texture sheet animation: each particle's place in a sheet of tilesX x tilesY frames.
class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    void CheckConsistency();
    void GetNumTiles(int& x, int& y) const
    {
        x = tilesX;
        y = tilesY;
    }
    // Frame values (a fraction of all frames) of particles [first, end).
    void Update(const ParticleBuffer& ps, float* frames, size_t first, size_t end) const;
    static const char* GetTypeString() { return "UVModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }
    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kSheetWholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};

// Velocity over lifetime: three curves added to the per-step animated velocity.
class VelocityModule : public ParticleSystemModule
{
public:
    void Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                ParticleBuffer& ps, size_t first, size_t end) const;
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                          ParticleBuffer& ps) const;
    // The displacement the curves can cause within a lifetime of `time` seconds.
    void GetBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float time) const;
    static const char* GetTypeString() { return "VelocityModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
};

// Force over lifetime: an acceleration per axis, added to the velocity.
class ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    void Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                ParticleBuffer& ps, size_t first, size_t end, float dt);
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                          ParticleBuffer& ps) const;
    void CalculateProceduralBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float time) const;
    static const char* GetTypeString() { return "ForceModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    Rand random;
};

// One wind zone as the external forces module sees it for one frame.
struct WindRecord
{
    Vector3f position;
    Vector3f direction;
    int32_t mode; // 0 directional, 1 spherical
    float radius;
    float strength;
};

// The scene's wind zones, scaled by a multiplier.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    // Main thread: this frame's record of every zone in the wind manager's list, in list order.
    void CollectWindZones(ParticleSystemPlayState& state) const;
    void Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                ParticleBuffer& ps, size_t first, size_t end, float dt) const;
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
    float multiplier = 1.0f;
};

// Limits the particles' speed (or each axis) over their lifetime, damping the excess.
class ClampVelocityModule : public ParticleSystemModule
{
public:
    void CheckConsistency();
    void Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                ParticleBuffer& ps, size_t first, size_t end, float dt) const;
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
    MinMaxCurve x, y, z, magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0f;
};

// The speed interval of the by-speed modules, stored as a "Vector2f".
struct SpeedRange
{
    float x = 0.0f;
    float y = 1.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    // The normalized speed: clamp(speed x k - x x k, 0, 1) with k = 1 / (y - x).
    float Normalize(float speed) const;
};

// Size by speed: a factor on the drawn size over the speed range.
class SizeBySpeedModule : public ParticleSystemModule
{
public:
    void CheckConsistency();
    void Update(const ParticleBuffer& ps, float* sizes, size_t first, size_t end) const;
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range");
    }
    MinMaxCurve curve;
    SpeedRange range;
};

// Rotation by speed: angular velocity over the speed range.
class RotationBySpeedModule : public ParticleSystemModule
{
public:
    void CheckConsistency();
    void Update(ParticleBuffer& ps, size_t first, size_t end) const;
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range");
    }
    MinMaxCurve curve;
    SpeedRange range;
};

// Colour by speed, multiplied into the drawn colour.
class ColorBySpeedModule : public ParticleSystemModule
{
public:
    void CheckConsistency();
    void Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t first, size_t end) const;
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }
    MinMaxGradient gradient;
    SpeedRange range;
};

class Transform;

enum CollisionType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1
};

struct ParticleCollisionPlane
{
    Vector3f normal;
    float d; // points x with normal . x + d = 0
};

struct ParticleCollisionCandidate;

// Collisions with up to six planes, or with the colliders of the physics world through the
// raycast interface (quality 1 and 2 cast a budget of rays per frame and remember the surfaces
// found per cell and direction).
class CollisionModule : public ParticleSystemModule
{
public:
    void CheckConsistency();
    // Main thread, before an update: this frame's planes in the simulation space.
    void PreparePlanes(const ParticleSystemSettings& settings, ParticleSystemPlayState& state) const;
    // The collision pass over particles [first, end of store); may kill particles.
    // With a system, collisions fire its collision sub-emitters and kills go through its
    // death handling.
    void Update(const ParticleSystemSettings& settings, ParticleSystemPlayState& state, ParticleBuffer& ps,
                size_t first, float dt, ParticleSystem* system = nullptr) const;
    static const char* GetTypeString() { return "CollisionModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        static const char* const kPlanes[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(planes[i], kPlanes[i]);
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(particleRadius, "particleRadius");
        transfer.Align();
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(quality, "quality");
        transfer.Align();
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Align();
    }
    int32_t type = kCollisionPlanes;
    PPtr<Transform> planes[6];
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    float particleRadius = 0.01f;
    BitField collidesWith{0xFFFFFFFFu};
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;

    size_t GetCachedSurfaceCount() const { return m_Cache.size(); }

private:
    bool DetectPlanes(const ParticleSystemPlayState& state, const ParticleBuffer& ps, size_t first,
                      ParticleCollisionCandidate* candidates) const;
    // Answers the number of rays cast.
    uint32_t DetectWorld(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                         const ParticleBuffer& ps, size_t first, size_t batchStart, uint32_t budget, float dt,
                         ParticleCollisionCandidate* candidates) const;
    // Surfaces found by world queries; used only by the owning system's job.
    mutable ParticleCollisionCache m_Cache;
};

enum SubEmitterKind
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2
};

// Other systems that this system's particles emit at their birth, collisions and deaths.
class SubModule : public ParticleSystemModule
{
public:
    // The targets of a kind that resolve, in field order, without gaps (at most 2).
    int GetEmitters(int kind, ParticleSystem* out[2]) const;
    int CountEmitters(int kind) const;
    static const char* GetTypeString() { return "SubModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(targets[0], "subEmitterBirth");
        transfer.Transfer(targets[1], "subEmitterBirth1");
        transfer.Transfer(targets[2], "subEmitterCollision");
        transfer.Transfer(targets[3], "subEmitterCollision1");
        transfer.Transfer(targets[4], "subEmitterDeath");
        transfer.Transfer(targets[5], "subEmitterDeath1");
    }
    PPtr<ParticleSystem> targets[6];
};

// The per-frame world raycast budget of the systems with world collisions (quality above 0 share
// the quality level's budget); advances each system's skip countdown.
struct RaycastBudgetEntry
{
    bool takesPart;
    int32_t quality;
    uint32_t particleCount;
    int32_t* lastQuality;
    int32_t* interval;
    int32_t* countdown;
    uint32_t budget; // out
};
void DistributeRaycastBudget(RaycastBudgetEntry* entries, size_t count, int32_t qualityBudget);

// The module value of value(c, t, r): scalar, the fast forms, or the curves.
float EvaluateModuleCurve(const MinMaxCurve& curve, float t, float r);
// Each channel of c becomes (c x (m + 1)) >> 8: white leaves c unchanged.
ColorRGBA32 MultiplyColors(ColorRGBA32 c, ColorRGBA32 m);

template <class TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(type, "m_Type");
    transfer.Transfer(rate, "rate");
    static const char* const kCounts[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimes[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstCounts[i], kCounts[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstTimes[i], kTimes[i]);
    transfer.Transfer(burstCount, "m_BurstCount");
    transfer.Align();
    if (transfer.IsReading() && burstCount > kMaxBursts)
        burstCount = kMaxBursts;
}

template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    TransferEnabled(transfer);
    enabled = true;
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}

template <class TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsOldVersion(1) && type == kShapeConeDisc)
        randomDirection = true;
}
