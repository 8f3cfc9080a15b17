#pragma once
// The live particles of one particle system: a structure of arrays, one entry per particle in
// every present array, so each module's loop runs over one or two tight arrays. Optional arrays
// (axis of rotation, angular velocity, up to two emission accumulators) exist only when a module
// needs them and are then kept at the particle count like the others.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// The 84-byte record through which scripts read and write particles (little-endian fields).
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float angularVelocity;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;      // remaining seconds
    float startLifetime; // seconds
    float emitAccumulator[2];
};
static_assert(sizeof(ScriptParticle) == 84, "ScriptParticle is the scripts' 84-byte record");
static_assert(offsetof(ScriptParticle, lifetime) == 68, "lifetime sits at byte 68");

// One hit of a particle, recorded by the collision module.
struct CollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t targetInstanceID; // the store is sorted by it
};

class ParticleBuffer
{
public:
    ParticleBuffer();
    ~ParticleBuffer();
    ParticleBuffer(const ParticleBuffer&) = delete;
    ParticleBuffer& operator=(const ParticleBuffer&) = delete;

    size_t Count() const { return position.size(); }

    // Every present array to n entries; new entries are left uninitialised.
    void Resize(size_t n);
    void Reserve(size_t n);
    // Appends one particle from a record (startLifetime must not be 0).
    void AddParticle(const ScriptParticle& record);
    void CopyFromScript(const ScriptParticle* records, size_t n);
    void CopyToScript(ScriptParticle* records, size_t n) const;
    void CopyParticle(size_t i, size_t j);
    void SwapParticles(size_t i, size_t j);
    // Copies every particle of `source` to entries first.. of this (already sized) store.
    void AppendRange(const ParticleBuffer& source, size_t first, bool copyAxis, bool copyAccumulators);
    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    void SetAccumulatorCount(int n);
    void SetCollisionEventsEnabled(bool enabled);
    bool GetCollisionEventsEnabled() const { return hasCollisionEvents; }
    // Points every present array into one caller-owned block laid out as BlockSize describes.
    void WrapExternal(void* block, size_t n);
    // Bytes of the block WrapExternal expects for n particles with this store's flags.
    size_t BlockSize(size_t n) const;

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> angularVelocity;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[2];

    dynamic_array<CollisionEventRecord> collisionEvents[2];
    int collisionWriteIndex = 0;

    bool hasAxisOfRotation = false;
    bool hasAngularVelocity = false;
    bool hasCollisionEvents = false;
    int32_t accumulatorCount = 0;

private:
    template <class F> void ForEachArray(F f);
};

// A per-particle random value in [0, 1]: one output of a generator seeded with seed + offset.
inline float ParticleRandom(uint32_t seed, uint32_t streamOffset)
{
    Rand generator(seed + streamOffset);
    return Rand::GetFloatFromInt(generator.Get());
}

inline Vector3f ParticleRandom3(uint32_t seed, uint32_t streamOffset)
{
    Rand generator(seed + streamOffset);
    const float x = Rand::GetFloatFromInt(generator.Get());
    const float y = Rand::GetFloatFromInt(generator.Get());
    const float z = Rand::GetFloatFromInt(generator.Get());
    return Vector3f(x, y, z);
}
