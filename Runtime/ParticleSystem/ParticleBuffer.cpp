/*
 * Stores particles as parallel arrays, one per property, where the same index in each array is the
 * same particle. ForEachArray visits the arrays in use, and resizing, copying, swapping and
 * wrapping go through it so that they stay equally long. Axis, angular velocity and accumulators
 * are optional and must be switched on before code that touches them. Conversion to and from
 * ScriptParticle translates remaining lifetime into an age percentage and an inverse lifetime.
 * BlockSize and WrapExternal place the arrays in one outside memory block.
 */
#include "Runtime/ParticleSystem/ParticleBuffer.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstring>
#include <utility>

ParticleBuffer::ParticleBuffer()
    : position(kMemParticles), velocity(kMemParticles), animatedVelocity(kMemParticles),
      axisOfRotation(kMemParticles), rotation(kMemParticles), angularVelocity(kMemParticles),
      size(kMemParticles), color(kMemParticles), randomSeed(kMemParticles), agePercent(kMemParticles),
      invStartLifetime(kMemParticles), emitAccumulator{dynamic_array<float>(kMemParticles),
                                                       dynamic_array<float>(kMemParticles)},
      collisionEvents{dynamic_array<CollisionEventRecord>(kMemParticles),
                      dynamic_array<CollisionEventRecord>(kMemParticles)}
{
}

ParticleBuffer::~ParticleBuffer() = default;

// Calls f on every present per-particle array, in the block order of WrapExternal.
template <class F> void ParticleBuffer::ForEachArray(F f)
{
    // A new per-particle array has to be added here, in BlockSize and in the functions that name
    // the arrays one by one: AddParticle, the two script copies and AppendRange.
    f(position);
    f(velocity);
    f(animatedVelocity);
    f(rotation);
    if (hasAngularVelocity)
        f(angularVelocity);
    f(size);
    f(color);
    f(randomSeed);
    f(agePercent);
    f(invStartLifetime);
    if (hasAxisOfRotation)
        f(axisOfRotation);
    for (int i = 0; i < accumulatorCount; ++i)
        f(emitAccumulator[i]);
}

void ParticleBuffer::Resize(size_t n)
{
    ForEachArray([n](auto& array) { array.resize_uninitialized(n); });
}

void ParticleBuffer::Reserve(size_t n)
{
    ForEachArray([n](auto& array) { array.reserve(n); });
}

namespace
{
void StoreAges(const ScriptParticle& record, float& agePercent, float& invStartLifetime)
{
    // Age runs from 0 to 100: a start lifetime of 5 with 2 left gives 60 and an inverse of 0.2.
    // The test avoids 0 / 0, which would store NaN as the age.
    agePercent = record.startLifetime == 0.0f
                     ? 0.0f
                     : (record.startLifetime - record.lifetime) / record.startLifetime * 100.0f;
    invStartLifetime = 1.0f / record.startLifetime;
}
} // namespace

void ParticleBuffer::AddParticle(const ScriptParticle& record)
{
    // The index is taken before the arrays grow, so it names the new last slot. That slot is
    // uninitialized, and every array in use must be written below.
    const size_t i = Count();
    ForEachArray([](auto& array) { array.resize_uninitialized(array.size() + 1); });
    position[i] = record.position;
    velocity[i] = record.velocity;
    animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    rotation[i] = record.rotation;
    size[i] = record.size;
    color[i] = record.color;
    randomSeed[i] = record.randomSeed;
    StoreAges(record, agePercent[i], invStartLifetime[i]);
    if (hasAxisOfRotation)
        axisOfRotation[i] = record.axisOfRotation;
    if (hasAngularVelocity)
        angularVelocity[i] = record.angularVelocity;
    for (int a = 0; a < accumulatorCount; ++a)
        emitAccumulator[a][i] = 0.0f;
}

// Overwrites the first n particles without resizing, so the arrays must already hold that many.
// The axis and both accumulators are written unconditionally and therefore have to be enabled
// first; only angular velocity is checked.
void ParticleBuffer::CopyFromScript(const ScriptParticle* records, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const ScriptParticle& record = records[i];
        position[i] = record.position;
        velocity[i] = record.velocity;
        animatedVelocity[i] = record.animatedVelocity;
        axisOfRotation[i] = record.axisOfRotation;
        rotation[i] = record.rotation;
        if (hasAngularVelocity)
            angularVelocity[i] = record.angularVelocity;
        size[i] = record.size;
        color[i] = record.color;
        randomSeed[i] = record.randomSeed;
        StoreAges(record, agePercent[i], invStartLifetime[i]);
        emitAccumulator[0][i] = record.emitAccumulator[0];
        emitAccumulator[1][i] = record.emitAccumulator[1];
    }
}

// Needs the axis and both accumulators enabled, as CopyFromScript does. Without angular velocity,
// the record's field keeps whatever it held.
void ParticleBuffer::CopyToScript(ScriptParticle* records, size_t n) const
{
    for (size_t i = 0; i < n; ++i)
    {
        ScriptParticle& record = records[i];
        record.position = position[i];
        record.velocity = velocity[i];
        record.animatedVelocity = animatedVelocity[i];
        record.axisOfRotation = axisOfRotation[i];
        record.rotation = rotation[i];
        if (hasAngularVelocity)
            record.angularVelocity = angularVelocity[i];
        record.size = size[i];
        record.color = color[i];
        record.randomSeed = randomSeed[i];
        // Reverses StoreAges: age 60 with inverse 0.2 gives 0.4 / 0.2 = 2 seconds left. A start
        // lifetime of 0 was stored as infinity, and both divisions turn it back into 0.
        record.lifetime = (1.0f - agePercent[i] * 0.01f) / invStartLifetime[i];
        record.startLifetime = 1.0f / invStartLifetime[i];
        record.emitAccumulator[0] = emitAccumulator[0][i];
        record.emitAccumulator[1] = emitAccumulator[1][i];
    }
}

// Particle j overwrites particle i, and j itself is unchanged.
void ParticleBuffer::CopyParticle(size_t i, size_t j)
{
    ForEachArray([i, j](auto& array) { array[i] = array[j]; });
}

void ParticleBuffer::SwapParticles(size_t i, size_t j)
{
    ForEachArray([i, j](auto& array) { std::swap(array[i], array[j]); });
}

namespace
{
template <class T> void CopyInto(dynamic_array<T>& to, const dynamic_array<T>& from, size_t first)
{
    // The target must already reach first plus the source's size, as nothing grows here. The check
    // keeps a null pointer from an empty array out of memcpy, which does not allow one even for
    // zero bytes.
    if (!from.empty())
        std::memcpy(static_cast<void*>(to.data() + first), from.data(), from.size() * sizeof(T));
}
} // namespace

// Copies all of source to the slots starting at first, after the caller has resized this buffer.
// Axis or accumulators that are not copied stay as they were, for the caller to fill.
void ParticleBuffer::AppendRange(const ParticleBuffer& source, size_t first, bool copyAxis,
                                 bool copyAccumulators)
{
    CopyInto(position, source.position, first);
    CopyInto(velocity, source.velocity, first);
    CopyInto(animatedVelocity, source.animatedVelocity, first);
    CopyInto(rotation, source.rotation, first);
    if (hasAngularVelocity)
        CopyInto(angularVelocity, source.angularVelocity, first);
    CopyInto(size, source.size, first);
    CopyInto(color, source.color, first);
    CopyInto(randomSeed, source.randomSeed, first);
    CopyInto(agePercent, source.agePercent, first);
    CopyInto(invStartLifetime, source.invStartLifetime, first);
    if (copyAxis && hasAxisOfRotation)
        CopyInto(axisOfRotation, source.axisOfRotation, first);
    if (copyAccumulators)
        for (int a = 0; a < accumulatorCount; ++a)
            CopyInto(emitAccumulator[a], source.emitAccumulator[a], first);
}

// Existing particles get the up axis; from then on ForEachArray keeps the array in step with the
// others.
void ParticleBuffer::EnableAxisOfRotation()
{
    hasAxisOfRotation = true;
    axisOfRotation.resize_initialized(Count(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleBuffer::EnableAngularVelocity()
{
    hasAngularVelocity = true;
    angularVelocity.resize_initialized(Count(), 0.0f);
}

void ParticleBuffer::SetAccumulatorCount(int n)
{
    // Starts at the old count, so accumulators already in use keep their values and newly used
    // ones begin at 0. It has to run before the count is replaced.
    for (int a = accumulatorCount; a < n && a < 2; ++a)
        emitAccumulator[a].resize_initialized(Count(), 0.0f);
    accumulatorCount = n < 0 ? 0 : (n > 2 ? 2 : n);
}

void ParticleBuffer::SetCollisionEventsEnabled(bool enabled)
{
    if (enabled == hasCollisionEvents)
        return;
    hasCollisionEvents = enabled;
    if (!enabled)
    {
        collisionEvents[0].clear_dealloc();
        collisionEvents[1].clear_dealloc();
    }
}

size_t ParticleBuffer::BlockSize(size_t n) const
{
    // Three vectors, the rotation and five more single values, each of 4 bytes, make 60 bytes per
    // particle. With both optional arrays and two accumulators it is 21 values, or 84 bytes.
    size_t floats = 3 * 3 + 1 + 5 + accumulatorCount;
    if (hasAngularVelocity)
        floats += 1;
    if (hasAxisOfRotation)
        floats += 3;
    return floats * 4 * n;
}

// Points the arrays at consecutive stretches of block, which must hold BlockSize(n) bytes and
// outlive their use. The optional arrays must be the same ones as when the size was computed, or
// the later arrays would run past the end.
void ParticleBuffer::WrapExternal(void* block, size_t n)
{
    unsigned char* cursor = static_cast<unsigned char*>(block);
    ForEachArray(
        [&cursor, n](auto& array)
        {
            using Element = std::remove_reference_t<decltype(array[0])>;
            array.assign_external(reinterpret_cast<Element*>(cursor), n);
            cursor += sizeof(Element) * n;
        });
}
