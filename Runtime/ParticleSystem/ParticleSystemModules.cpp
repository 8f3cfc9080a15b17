/*
 * Fills a particle buffer and advances it: emission counts, start values, emitter shapes, curves
 * over lifetime and speed, forces, speed limits, collisions and the lookup of sub-emitters. The
 * modules work on the same ParticleBuffer arrays over an index range, so the order of calls
 * matters. InitialModule writes a new particle before ShapeModule moves and turns it, and its
 * Update clears the animated and angular velocities that later modules add to. The velocity array
 * lasts from step to step, while animatedVelocity is rebuilt in each one. The UpdateProcedural
 * methods do not step: they apply the integral of their curves at the particle's age.
 */
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Terrain/WindZone.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
// Shared by all systems that have no seed of their own; atomic, so concurrent callers get
// different values.
std::atomic<uint32_t> s_AutomaticSeed{4919};
// Process-wide flag, so the missing physics module is logged once and not per system or per frame.
std::atomic<bool> s_GravityWarningShown{false};

// A seed of 0 means "choose one". Each call then takes a new automatic seed, so two modules of one
// system get different sequences, and a reset does not replay the last run. With a nonzero seed
// the modules start from the same state and a reset repeats the run.
void SeedFromSettings(Rand& random, const ParticleSystemSettings& settings)
{
    random.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticRandomSeed());
}
} // namespace

uint32_t NextAutomaticRandomSeed()
{
    // The increment comes first, so the first seed handed out is 4920. Values repeat only after
    // the 32-bit counter has wrapped.
    return ++s_AutomaticSeed;
}

// ---- Emission ---------------------------------------------------------------------------

EmissionModule::EmissionModule()
{
    enabled = true;
}

// Brings loaded or edited values into the ranges the counting code expects. The burst count is
// limited before the loop below it, which indexes the fixed burst arrays with it.
void EmissionModule::CheckConsistency()
{
    if (rate.scalar < 0.0f)
        rate.SetScalar(0.0f);
    if (burstCount > kMaxBursts)
        burstCount = kMaxBursts;
    for (int i = 0; i < burstCount; ++i)
        burstTimes[i] = std::max(burstTimes[i], 0.0f);
}

// Sums the bursts whose time lies in the half-open range [lower, upper). With steps that join up,
// a burst at exactly 1.0 is left out of the step 0.9 to 1.0 and fires in the step 1.0 to 1.1, so
// it is counted once.
uint32_t EmissionModule::AccumulateBursts(const EmissionModule& settings, float lower, float upper)
{
    uint32_t sum = 0;
    // The limit is applied here as well, so settings that have not been through CheckConsistency
    // cannot lead the loop past the arrays.
    const int count = std::min<int>(settings.burstCount, kMaxBursts);
    for (int i = 0; i < count; ++i)
        if (settings.burstTimes[i] >= lower && settings.burstTimes[i] < upper)
            sum += settings.burstCounts[i];
    return sum;
}

namespace
{
// Turns a fractional particle amount into a whole count and keeps the remainder for the next step.
// With 0.8 carried over and an amount of 0.4, the sum is 1.2: one particle is emitted and 0.2 is
// carried on. Without the carry, a low rate at a high frame rate would emit nothing.
void CountRate(EmissionCounterState& state, float amount, uint32_t& total, uint32_t& rateCount)
{
    // The distance between two particles as a fraction of the step: an amount of 4 gives 0.25.
    // Tiny amounts use 1 to avoid a division by zero or a huge spacing.
    state.particleSpacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    float carry = state.carryOver + amount;
    // A rate or emitter speed without sensible bounds (from a file or a script) yields an
    // undefined or enormous count: nothing for an undefined one, at most 2^30 particles (the
    // particle limit then applies) for an enormous one.
    constexpr float kMaxCount = 1073741824.0f;
    uint32_t n;
    // Written as a negated comparison so that NaN lands here too; a plain "carry < 0" would let it
    // through to the integer conversion. Resetting the carry keeps one bad step from spoiling the
    // later ones.
    if (!(carry >= 0.0f))
    {
        n = 0;
        carry = 0.0f;
    }
    else if (carry >= kMaxCount)
    {
        n = uint32_t(kMaxCount);
        // The remainder is dropped, or the excess would be emitted again in the steps that follow.
        carry = 0.0f;
    }
    else
    {
        n = static_cast<uint32_t>(carry);
        carry -= static_cast<float>(n);
    }
    state.carryOver = carry;
    // Bursts are added to the total afterwards by the caller, so the first rateCount particles are
    // the evenly spaced ones and the rest come from bursts.
    total = rateCount = n;
}

float RateAt(const EmissionModule& settings, float t)
{
    // The blend factor is fixed at 1, so the rate takes no random draw. Negative curve values
    // count as no emission.
    return std::max(settings.rate.Evaluate(t, 1.0f), 0.0f);
}
} // namespace

// Works out how many particles a step emits, from the rate and the bursts. Times are positions
// within the cycle, so fromTime greater than toTime means that the step ran over the end of the
// cycle. cycleLength must not be zero, because the curve time is found by dividing by it.
void EmissionModule::CalculateEmitCount(EmissionCounterState& state, uint32_t& total, uint32_t& rateCount,
                                        const EmissionModule& settings, const Vector3f& emitterVelocity,
                                        float fromTime, float toTime, float stepDuration, float cycleLength)
{
    if (settings.type == kEmissionTypeDistance)
    {
        // Here the rate is per unit of distance: a speed of 3, a rate of 2 and a step of 0.1 give
        // an amount of 0.6. Only the speed counts, not the direction, and the early return leaves
        // bursts out for this type.
        const float amount =
            Magnitude(emitterVelocity) * (RateAt(settings, toTime / cycleLength) * stepDuration);
        CountRate(state, amount, total, rateCount);
        return;
    }
    // Negative times, before the system's start, are cut to 0, so a step that lies wholly before
    // it emits nothing.
    const float from = std::max(fromTime, 0.0f);
    const float to = std::max(toTime, 0.0f);
    float upper = to;
    float extra = 0.0f;
    // Equal times are not a wrap; they give an amount of 0 and an empty burst range.
    const bool wrapped = from > to;
    if (wrapped)
    {
        // The part after the wrap uses the rate at its own end. With a cycle of 5, a step from 4.9
        // to 0.1 and a constant rate of 10, this adds 1 to the 1 from the tail of the cycle, so
        // two particles are due.
        extra = RateAt(settings, to / cycleLength) * to;
        upper = cycleLength;
    }
    const float amount = (upper - from) * RateAt(settings, upper / cycleLength) + extra;
    CountRate(state, amount, total, rateCount);
    if (!wrapped)
        total += AccumulateBursts(settings, from, to);
    else
    {
        total += AccumulateBursts(settings, 0.0f, to);
        // The small margin lets a burst placed exactly at the end of the cycle fire, since the
        // upper bound itself is excluded.
        total += AccumulateBursts(settings, from, cycleLength + 0.0001f);
    }
}

// Finds the greatest number of burst particles that can be alive together: for each burst, it adds
// those that follow within one lifetime. The inner loop stops at the first burst outside that
// window, so the times must be in ascending order. Bursts of 10 at 0, 20 at 1 and 30 at 5 with a
// lifetime of 2 give sums of 30, 20 and 30, so the result is 30.
uint32_t EmissionModule::LargestBurstTotal(float lifetime) const
{
    uint32_t largest = 0;
    const int count = std::min<int>(burstCount, kMaxBursts);
    for (int i = 0; i < count; ++i)
    {
        uint32_t sum = burstCounts[i];
        for (int j = i + 1; j < count && burstTimes[j] <= burstTimes[i] + lifetime; ++j)
            sum += burstCounts[j];
        largest = std::max(largest, sum);
    }
    return largest;
}

// ---- Initial ----------------------------------------------------------------------------

namespace
{
// Writes the start values of particle i: at the emitter's origin, flying along its forward axis.
void WriteStartParticle(ParticleBuffer& ps, size_t i, const Matrix4x4f& matrix, float lifetime,
                        float agePercent, float size, float rotation, ColorRGBA32 color, uint32_t seed)
{
    ps.position[i] = matrix.GetPosition();
    // The length of this vector is the particle's start speed as far as ShapeModule::Start is
    // concerned; it keeps the length and replaces the direction.
    ps.velocity[i] = matrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    ps.agePercent[i] = agePercent;
    // Stored inverted, so a particle ages with a multiplication. The callers must pass a lifetime
    // above zero; both raise it to at least 0.00001.
    ps.invStartLifetime[i] = 1.0f / lifetime;
    ps.size[i] = size;
    ps.rotation[i] = rotation;
    ps.color[i] = color;
    ps.randomSeed[i] = seed;
    // The optional arrays are written only when the buffer carries them.
    if (ps.hasAngularVelocity)
        ps.angularVelocity[i] = 0.0f;
    if (ps.hasAxisOfRotation)
        ps.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    // A slot may have held a dead particle, so its emission remainders must not pass to the new
    // one.
    for (int a = 0; a < ps.accumulatorCount; ++a)
        ps.emitAccumulator[a][i] = 0.0f;
}
} // namespace

InitialModule::InitialModule() : random(0)
{
    enabled = true;
}

void InitialModule::CheckConsistency()
{
    // The lower limit keeps the later divisions by lifetime well away from zero. The setter is
    // called only when the limit changed something.
    const float lifetime = std::clamp(startLifetime.scalar, 0.05f, 100000.0f);
    if (lifetime != startLifetime.scalar)
        startLifetime.SetScalar(lifetime);
    if (startSize.scalar < 0.0f)
        startSize.SetScalar(0.0f);
    maxNumParticles = std::max(maxNumParticles, 0);
}

void InitialModule::ResetSeed(const ParticleSystemSettings& settings)
{
    SeedFromSettings(random, settings);
}

// Returns gravity in the space the particles are simulated in, scaled by gravityModifier. Without
// a physics module a fixed (0, -9.81, 0) is used, and the warning appears only if the modifier
// would make gravity visible.
Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings,
                                   const ParticleSystemPlayState& state) const
{
    Vector3f g(0.0f, -9.81f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
        g = physics->GetGravity();
    else if (gravityModifier != 0.0f && !s_GravityWarningShown.exchange(true))
        ZELVA_LOG_WITH_FILE(
            "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using "
            "a default value for gravity. Disable stripping in Player Settings to fix this.",
            __LINE__, 512, 0);
    // Scaling comes after the source is chosen, so it applies to the physics value and to the
    // default alike.
    g = g * gravityModifier;
    // Particles that move with the transform live in its local space, so world gravity is turned
    // into that space; otherwise a rotated emitter would bend the direction of fall.
    if (settings.moveWithTransform)
    {
        Matrix4x4f inverse;
        Matrix4x4f::Invert_General3D(state.localToWorld, inverse);
        g = inverse.MultiplyVector3(g);
    }
    return g;
}

// Starts the step for living particles: it adds gravity and clears the values that are rebuilt
// each step. It must run before VelocityModule, RotationModule and RotationBySpeedModule, which
// add to the cleared arrays; run later, it would wipe out their work.
void InitialModule::Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                           ParticleBuffer& ps, size_t first, size_t end, float dt) const
{
    const Vector3f d = GetGravity(settings, state) * dt;
    // A change of at most 0.0001 in length is skipped, which spares the loop for a zero modifier.
    // Gravity of 9.81 over 0.02 s gives 0.196 and passes.
    if (SqrMagnitude(d) > 1e-8f)
        for (size_t i = first; i < end; ++i)
            ps.velocity[i] += d;
    // VelocityModule adds its full value in each step, so without this reset the value would pile
    // up from step to step.
    for (size_t i = first; i < end; ++i)
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    if (ps.hasAngularVelocity)
        for (size_t i = first; i < end; ++i)
            ps.angularVelocity[i] = 0.0f;
}

// Writes the particles from first to the end of the buffer, which the caller has already enlarged.
// ShapeModule::Start has to follow, as it builds on the position, velocity and colour set here.
void InitialModule::Start(const ParticleSystemSettings& settings, const ParticleSystemPlayState&,
                          ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first, float emissionTime)
{
    const float t = emissionTime / settings.lengthInSec;
    const size_t end = ps.Count();
    for (size_t i = first; i < end; ++i)
    {
        // Five draws are made per particle in a fixed order, whatever modes the curves use.
        // Changing the order or leaving out a draw changes the look of every system with a fixed
        // seed.
        const uint32_t k = Rand::GetByteFromInt(random.Get());
        const float rSize = random.GetFloat();
        const float rLife = random.GetFloat();
        const float rRot = random.GetFloat();
        const uint32_t seed = random.Get();
        float lifetime = startLifetime.Evaluate(t, rLife);
        // The negated test also catches NaN. Without the floor, the inverse lifetime would become
        // infinite or undefined.
        if (!(lifetime > 0.00001f))
            lifetime = 0.00001f;
        WriteStartParticle(ps, i, matrix, lifetime, 0.0f, std::max(startSize.Evaluate(t, rSize), 0.0f),
                           startRotation.Evaluate(t, rRot), startColor.Evaluate(t, k), seed);
    }
}

// Creates the particles of one past emission event as they are at the present moment, skipping
// those that have already died. The buffer grows by one for each survivor, so there are no gaps to
// close later.
void InitialModule::StartProcedural(const ParticleSystemSettings& settings, const ParticleSystemPlayState&,
                                    ParticleBuffer& ps, const Matrix4x4f& matrix,
                                    const ProceduralEmissionEvent& event)
{
    const float t = event.emissionTime / settings.lengthInSec;
    for (uint32_t k = 0; k < event.count; ++k)
    {
        const uint32_t colorByte = Rand::GetByteFromInt(random.Get());
        const float rSize = random.GetFloat();
        const float rLife = random.GetFloat();
        const float rRot = random.GetFloat();
        float lifetime = startLifetime.Evaluate(t, rLife);
        if (!(lifetime > 0.00001f))
            lifetime = 0.00001f;
        // Rate particles are spread over their step, burst particles share one moment. With an
        // elapsed time of 2, a spacing of 0.1 and a carry of 0.5, particle k = 2 has an age of
        // 2.25, while a burst particle has an age of 2.
        const float age =
            event.elapsedTime + (k < event.rateCount ? event.spacing * (event.carryOver + float(k)) : 0.0f);
        const float remaining = lifetime - age;
        if (!(remaining > 0.0f))
            continue; // the seed draw is not made for a particle that is already gone
        const size_t i = ps.Count();
        ps.Resize(i + 1);
        const float size = std::max(startSize.Evaluate(t, rSize), 0.0f);
        const float rotation = startRotation.Evaluate(t, rRot);
        const ColorRGBA32 color = startColor.Evaluate(t, colorByte);
        // A lifetime of 5 with 3 remaining gives an age of 40 percent. The seed is drawn here, as
        // the last draw for this particle.
        WriteStartParticle(ps, i, matrix, lifetime, (1.0f - remaining / lifetime) * 100.0f, size, rotation,
                           color, random.Get());
    }
}

// ---- Shape ------------------------------------------------------------------------------

namespace
{
// A draw of 0 gives b and a draw of 1 gives a. Swapping the ends would keep the distribution but
// change the results for a given seed.
float Range(Rand& random, float a, float b)
{
    const float r = random.GetFloat();
    return (1.0f - r) * b + r * a;
}

Vector3f RandomUnitVector(Rand& random)
{
    // An even z and an even angle spread the points evenly over the sphere; two even angles would
    // crowd them at the poles.
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float angle = Range(random, 0.0f, 2.0f * kPi);
    // Rounding can push 1 - z * z just below zero, and its root would be NaN.
    const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
    return Vector3f(std::cos(angle) * s, std::sin(angle) * s, z);
}

Vector3f RandomPointInsideUnitSphere(Rand& random)
{
    const Vector3f v = RandomUnitVector(random);
    // The volume grows with the cube of the radius, so the cube root of the draw keeps the density
    // even. A draw of 0.125 gives a radius of 0.5, which encloses an eighth of the volume.
    return v * std::pow(random.GetFloat(), 0.33333334f);
}

Vector2f RandomPointOnUnitCircle(Rand& random)
{
    const float angle = Range(random, 0.0f, 2.0f * kPi);
    return Vector2f(std::cos(angle), std::sin(angle));
}

Vector2f RandomPointInsideUnitCircle(Rand& random)
{
    const Vector2f c = RandomPointOnUnitCircle(random);
    // The square root does the same for an area: a draw of 0.75 leaves 0.25 and gives a radius of
    // 0.5, which encloses a quarter of the disc.
    const float s = std::sqrt(1.0f - random.GetFloat());
    return Vector2f(c.x * s, c.y * s);
}

Vector2f NormalizedCircle(Vector2f c)
{
    const float length = std::sqrt(c.x * c.x + c.y * c.y);
    return length < 0.00001f ? Vector2f(0.0f, 0.0f) : Vector2f(c.x / length, c.y / length);
}

// Returns three weights that add up to 1. A pair outside the triangle is folded back in: 0.8 and
// 0.7 become 0.2 and 0.3, leaving 0.5 for the third. Folding needs no new draw, so the number of
// draws stays at two.
Vector3f RandomTriangleWeights(Rand& random)
{
    float a = random.GetFloat(), b = random.GetFloat();
    if (a + b > 1.0f)
        a = 1.0f - a, b = 1.0f - b;
    return Vector3f(a, b, 1.0f - a - b);
}

// An integer in [min, max) from one draw.
int RangedRandom(Rand& random, int minimum, int maximum)
{
    const int span = maximum - minimum;
    // An empty range returns the minimum without taking a draw, and it also keeps the modulo below
    // from dividing by zero.
    if (span <= 0)
        return minimum;
    return minimum + int(random.Get() % uint32_t(span));
}

// Moves a point of the triangle onto one of its edges: one weight is set to 0 and halved between
// the other two, so the sum remains 1. Weights (0.4, 0.5, 0.1) become (0, 0.7, 0.3) in case 0.
Vector3f RandomEdgeWeights(Rand& random)
{
    const Vector3f w = RandomTriangleWeights(random);
    const float g = w.x, h = w.y, l = w.z;
    switch (RangedRandom(random, 0, 3))
    {
    case 0:
        return Vector3f(0.0f, h + g / 2.0f, l + g / 2.0f);
    case 1:
        return Vector3f(g + h / 2.0f, 0.0f, l + h / 2.0f);
    default:
        return Vector3f(g + l / 2.0f, h + l / 2.0f, 0.0f);
    }
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Vectors that are too short become zero instead of being blown up, so callers have to cope
    // with a zero direction.
    return length < 0.00001f ? Vector3f(0.0f, 0.0f, 0.0f) : v / length;
}
} // namespace

ShapeModule::ShapeModule() : random(0), m_Vertices(kMemParticles), m_Triangles(kMemParticles)
{
    enabled = true;
}

// Keeps the shape usable by Start and AddProceduralBounds. The type is kept within 0 to 12, and
// the radius stays above zero.
void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 12);
    radius = std::max(radius, 0.01f);
    angle = std::clamp(angle, 0.0f, 90.0f);
    length = std::max(length, 0.0f);
    boxX = std::max(boxX, 0.0f);
    boxY = std::max(boxY, 0.0f);
    boxZ = std::max(boxZ, 0.0f);
    arc = std::clamp(arc, 0.0f, 360.0f);
    placementMode = std::clamp(placementMode, 0, 2);
}

void ShapeModule::ResetSeed(const ParticleSystemSettings& settings)
{
    SeedFromSettings(random, settings);
}

// Unlinks this module from its mesh and forgets the pointer. The cached vertices and triangles
// stay as they are, since they are copies.
void ShapeModule::DetachMesh()
{
    m_MeshUser.RemoveFromList();
    m_ResolvedMesh = nullptr;
}

// Connects the module to its mesh after loading: it resolves the reference, registers as a user of
// the mesh, copies the mesh data and seeds the generator.
void ShapeModule::AwakeFromLoad(ParticleSystem* system, const ParticleSystemSettings& settings)
{
    // The node may still be linked to the mesh of an earlier load, so it is taken out before it is
    // given new data and added again.
    m_MeshUser.RemoveFromList();
    m_System = system;
    m_MeshUser.SetData(static_cast<Object*>(system));
    m_ResolvedMesh = mesh.IsNull() ? nullptr : static_cast<Mesh*>(mesh);
    if (m_ResolvedMesh != nullptr && system != nullptr)
        m_ResolvedMesh->AddObjectUser(m_MeshUser);
    BuildMeshCache();
    ResetSeed(settings);
}

// Copies the mesh into the arrays that Start samples, with the area of each triangle and their
// sum. The old contents are cleared first, so the call may be repeated.
void ShapeModule::SetMeshCache(const ShapeMeshVertex* vertices, size_t vertexCount, const uint32_t* indices,
                               size_t indexCount)
{
    m_Vertices.clear();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    for (size_t i = 0; i < vertexCount; ++i)
        m_Vertices.push_back(vertices[i]);
    // Reads whole triples only; with 7 indices, the last one is ignored.
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        // Indices outside the vertices (or beyond 16 bits) cannot be sampled.
        if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount ||
            vertexCount > 65536)
            continue;
        ShapeMeshTriangle triangle;
        const Vector3f& a = vertices[indices[t]].position;
        const Vector3f& b = vertices[indices[t + 1]].position;
        const Vector3f& c = vertices[indices[t + 2]].position;
        // Half the length of the cross product of two edges is the triangle's area. A flattened
        // triangle gets area 0 and adds nothing to the sum.
        triangle.area = 0.5f * Magnitude(Cross(b - a, c - a));
        for (int k = 0; k < 3; ++k)
            triangle.indices[k] = static_cast<uint16_t>(indices[t + k]);
        m_Triangles.push_back(triangle);
        m_TotalArea += triangle.area;
    }
    // The largest triangles come first, so the running-sum search in Start tends to end early. The
    // sort is stable, so triangles of equal area keep their mesh order and a fixed seed finds the
    // same one.
    std::stable_sort(m_Triangles.begin(), m_Triangles.end(),
                     [](const ShapeMeshTriangle& x, const ShapeMeshTriangle& y) { return x.area > y.area; });
}

// Copies the first submesh of the resolved mesh, along with its bounds, into the module. It must
// run again when the mesh changes, because Start reads the copy and not the mesh.
void ShapeModule::BuildMeshCache()
{
    if (m_ResolvedMesh == nullptr)
    {
        m_Vertices.clear();
        m_Triangles.clear();
        m_TotalArea = 0.0f;
        return;
    }
    Mesh& source = *m_ResolvedMesh;
    if (source.GetSubMeshCount() == 0)
    {
        m_ResolvedMesh = nullptr;
        return;
    }
    const GfxPrimitiveType topology = source.GetSubMeshFast(0).topology;
    // Points and lines have no area to spread particles over, so the mesh is dropped for them.
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
    {
        m_ResolvedMesh = nullptr;
        return;
    }
    std::vector<uint32_t> triangles;
    source.GetTriangles(triangles, 0);
    const uint32_t vertexCount = source.GetVertexCount();
    std::vector<ShapeMeshVertex> vertices(vertexCount);
    StrideIterator<Vector3f> positions = source.GetVertexBegin();
    StrideIterator<Vector3f> normals = source.GetNormalBegin();
    StrideIterator<ColorRGBA32> colors = source.GetColorBegin();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        vertices[i].position = positions.GetPointer() != nullptr ? positions[i] : Vector3f(0.0f, 0.0f, 0.0f);
        // A zero normal gives no direction: without randomDirection, Start then leaves the
        // particle with no velocity.
        vertices[i].normal = normals.GetPointer() != nullptr ? normals[i] : Vector3f(0.0f, 0.0f, 0.0f);
        // White leaves the start colour unchanged in the multiplication that Start does.
        vertices[i].color = colors.GetPointer() != nullptr ? colors[i] : ColorRGBA32(255, 255, 255, 255);
    }
    m_MeshBounds = source.GetLocalAABB();
    SetMeshCache(vertices.data(), vertices.size(), triangles.data(), triangles.size());
}

// Moves new particles from the emitter's origin to a random place on the shape and turns their
// velocity to fit it. It expects the values of InitialModule::Start or StartProcedural in the
// buffer: it adds to the position, keeps the speed and multiplies the colour.
void ShapeModule::Start(const ParticleSystemSettings&, const ParticleSystemPlayState& state,
                        ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first)
{
    const float A = angle / 360.0f * 2.0f * kPi;
    const float r = radius;
    const float sinA = std::sin(A), cosA = std::cos(A);
    const size_t end = ps.Count();
    // Without mesh samples the particles remain as InitialModule wrote them, at the origin and
    // flying forward.
    if (type == kShapeMesh && !HasMeshSamples())
        return;
    for (size_t i = first; i < end; ++i)
    {
        Vector3f p(0.0f, 0.0f, 0.0f), d(0.0f, 0.0f, 1.0f);
        // Set by shapes that have already applied randomDirection in their own way, so that the
        // common step below leaves them alone.
        bool directionHandled = false;
        bool hasSampleColor = false;
        ColorRGBA32 sampleColor;
        switch (type)
        {
        case kShapeSphereVolume:
        case kShapeHemisphereVolume:
        case kShapeSphereSurface:
        case kShapeHemisphereSurface:
        {
            const bool volume = type == kShapeSphereVolume || type == kShapeHemisphereVolume;
            p = (volume ? RandomPointInsideUnitSphere(random) : RandomUnitVector(random)) * r;
            // Folding z upwards maps the lower half onto the upper one, which stays evenly filled
            // and needs no rejected draws.
            if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
                p.z = std::fabs(p.z);
            // Measured from the centre, the position is also the outward direction; its length is
            // removed later by Normalized.
            d = p;
            break;
        }
        case kShapeConeDisc:
        case kShapeConeRim:
        {
            const Vector2f c = type == kShapeConeDisc ? RandomPointInsideUnitCircle(random)
                                                      : NormalizedCircle(RandomPointOnUnitCircle(random));
            p = Vector3f(c.x * r, c.y * r, 0.0f);
            // The place on the disc sets the tilt: at 30 degrees, a particle in the centre flies
            // straight ahead and one at the rim point (1, 0) flies along (0.5, 0, 0.866).
            Vector2f cd = c;
            // A random direction remains inside the cone here: it is the tilt of some other point
            // of the disc, not a direction from the whole sphere.
            if (randomDirection)
                cd = RandomPointInsideUnitCircle(random);
            d = Vector3f(cd.x * sinA, cd.y * sinA, cosA);
            directionHandled = true;
            break;
        }
        case kShapeBoxVolume:
        {
            // The draws are separate statements because C++ does not fix the order in which
            // constructor arguments are evaluated; drawn inside the constructor call, one seed
            // could give different boxes on different compilers.
            const float z = Range(random, -boxZ * 0.5f, boxZ * 0.5f);
            const float y = Range(random, -boxY * 0.5f, boxY * 0.5f);
            const float x = Range(random, -boxX * 0.5f, boxX * 0.5f);
            p = Vector3f(x, y, z);
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        }
        case kShapeConeLengthDisc:
        case kShapeConeLengthRim:
        {
            const Vector2f c = type == kShapeConeLengthDisc
                                   ? RandomPointInsideUnitCircle(random)
                                   : NormalizedCircle(RandomPointOnUnitCircle(random));
            d = Vector3f(c.x * sinA, c.y * sinA, cosA);
            // The particle starts somewhere along its own line of flight, up to length from the
            // disc. The direction is normalized first, so that length is a true distance for
            // points inside the disc as well.
            p = Vector3f(c.x * r, c.y * r, 0.0f) + Normalized(d) * (random.GetFloat() * length);
            break;
        }
        case kShapeDisc:
        {
            const float a = Range(random, 0.0f, arc / 360.0f * 2.0f * kPi);
            // The radius is drawn evenly, without a square root, so particles are denser towards
            // the centre. The small lower bound keeps the position, which is also the direction,
            // from being zero.
            const float rho = Range(random, 0.00001f, r);
            p = Vector3f(std::cos(a) * rho, std::sin(a) * rho, 0.0f);
            d = p;
            break;
        }
        case kShapeDiscRim:
        {
            const float a = Range(random, 0.0f, arc / 360.0f * 2.0f * kPi);
            p = Vector3f(std::cos(a) * r, std::sin(a) * r, 0.0f);
            d = p;
            break;
        }
        case kShapeLine:
            p = Vector3f(Range(random, -r, r), 0.0f, 0.0f);
            d = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        case kShapeMesh:
        {
            // Vertices are equally likely, whatever the size of the triangles around them.
            if (placementMode == kMeshPlacementVertex)
            {
                const ShapeMeshVertex& v =
                    m_Vertices[size_t(RangedRandom(random, 0, int(m_Vertices.size())))];
                p = v.position, d = v.normal, sampleColor = v.color;
            }
            else
            {
                // Chooses a triangle with a probability proportional to its area. With areas 3, 2
                // and 1, a value of 4 lies beyond the first sum of 3 but within the second of 5,
                // so the second triangle is taken. If rounding leaves the value above the final
                // sum, index 0 stays chosen, which is the largest triangle.
                const float u = Range(random, 0.0f, m_TotalArea);
                size_t chosen = 0;
                float sum = 0.0f;
                for (size_t t = 0; t < m_Triangles.size(); ++t)
                {
                    sum += m_Triangles[t].area;
                    if (u <= sum)
                    {
                        chosen = t;
                        break;
                    }
                }
                const ShapeMeshTriangle& tri = m_Triangles[chosen];
                const Vector3f w = placementMode == kMeshPlacementEdge ? RandomEdgeWeights(random)
                                                                       : RandomTriangleWeights(random);
                const ShapeMeshVertex& v0 = m_Vertices[tri.indices[0]];
                const ShapeMeshVertex& v1 = m_Vertices[tri.indices[1]];
                const ShapeMeshVertex& v2 = m_Vertices[tri.indices[2]];
                // The same weights blend position, normal and colour, so the three belong to one
                // point of the surface.
                p = v0.position * w.x + v1.position * w.y + v2.position * w.z;
                d = v0.normal * w.x + v1.normal * w.y + v2.normal * w.z;
                for (int c = 0; c < 4; ++c)
                {
                    float value = (v0.color[c] / 255.0f) * w.x + (v1.color[c] / 255.0f) * w.y +
                                  (v2.color[c] / 255.0f) * w.z;
                    value = std::clamp(value, 0.0f, 1.0f);
                    // Adding 0.5 before the cut rounds to the nearest step instead of darkening
                    // the colour.
                    sampleColor[c] = uint8_t(value * 255.0f + 0.5f);
                }
            }
            hasSampleColor = true;
            break;
        }
        default:
            break;
        }
        // Replaces the shape's direction with one from the whole sphere; the position on the shape
        // is kept.
        if (randomDirection && !directionHandled)
            d = RandomUnitVector(random);
        d = Normalized(d);
        // The scale applies to the position but not to the direction, so a stretched emitter does
        // not change the way particles fly.
        p = Scale(p, state.emitterScale);
        // Only the speed of the earlier velocity is used. It has to be read before the next line
        // overwrites it.
        const float speed = Magnitude(ps.velocity[i]);
        ps.velocity[i] = matrix.MultiplyVector3(d * speed);
        const Vector3f offset = matrix.MultiplyVector3(p);
        ps.position[i] += offset;
        if (ps.hasAxisOfRotation)
        {
            // This is the cross product of the z axis and the direction, so it is perpendicular to
            // both. It shrinks to nothing when the particle flies along z; then the offset from
            // the emitter is used in the same way, and finally the y axis.
            Vector3f a(-d.y, d.x, 0.0f);
            if (SqrMagnitude(a) <= 0.01f)
                a = Vector3f(-offset.y, offset.x, 0.0f);
            if (SqrMagnitude(a) <= 0.01f)
                a = Vector3f(0.0f, 1.0f, 0.0f);
            ps.axisOfRotation[i] = Normalized(a);
        }
        // Adding 1 to the sample makes 255 neutral: 200 with a sample of 255 stays 200, and with
        // 127 it becomes 100.
        if (hasSampleColor)
        {
            ColorRGBA32& c = ps.color[i];
            for (int k = 0; k < 4; ++k)
                c[k] = uint8_t((uint32_t(c[k]) * (uint32_t(sampleColor[k]) + 1)) / 256);
        }
    }
}

// Enlarges bounds by the region that particles of this shape can reach. It takes the box of start
// positions and the range of each direction component, then stretches them by the distances flown.
// For a disc cone of radius 1 at 30 degrees with a distance of 10, the box runs from (-6, -6, 0)
// to (6, 6, 10). The cases must follow the positions and directions that Start produces.
void ShapeModule::AddProceduralBounds(MinMaxAABB& bounds, const Vector3f& scale, float minDistance,
                                      float maxDistance) const
{
    const float A = angle / 360.0f * 2.0f * kPi;
    const float s = std::sin(A), c = std::cos(A), r = radius, L = length;
    Vector3f lo(-r, -r, -r), hi(r, r, r);
    switch (type)
    {
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface:
        lo.z = 0.0f;
        break;
    // The particles start on a flat disc, so the box has no depth until the distance is added.
    case kShapeConeDisc:
    case kShapeConeRim:
        lo.z = hi.z = 0.0f;
        break;
    case kShapeBoxVolume:
        hi = Vector3f(boxX, boxY, boxZ) * 0.5f;
        lo = -hi;
        break;
    case kShapeMesh:
        // Uses the bounds copied from the mesh; without a mesh, the box shrinks to the emitter's
        // origin.
        if (m_ResolvedMesh != nullptr)
            lo = m_MeshBounds.GetMin(), hi = m_MeshBounds.GetMax();
        else
            lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
        break;
    case kShapeConeLengthDisc:
    case kShapeConeLengthRim:
        // At full length the rim has moved outwards by sin * length and forwards by cos * length.
        lo = Vector3f(-(r + s * L), -(r + s * L), 0.0f);
        hi = Vector3f(r + s * L, r + s * L, c * L);
        break;
    case kShapeDisc:
    case kShapeDiscRim:
        // A flat shape gets a little thickness, so the box does not collapse.
        lo.z = -0.1f, hi.z = 0.1f;
        break;
    case kShapeLine:
        lo = Vector3f(-r, -0.1f, -0.1f), hi = Vector3f(r, 0.1f, 0.1f);
        break;
    default:
        break;
    }
    // Scaled before the distances are added, as in Start, where the scale does not affect the
    // flight.
    lo = Scale(lo, scale);
    hi = Scale(hi, scale);
    Vector3f dirLo(-1.0f, -1.0f, -1.0f), dirHi(1.0f, 1.0f, 1.0f);
    // Disc cones are left out because their random directions remain inside the cone, which the
    // branch further down describes.
    if (randomDirection && type != kShapeConeDisc && type != kShapeConeRim)
    {
        // With directions from the whole sphere, flying backwards covers the same region as flying
        // forwards, so the sign is dropped.
        minDistance = std::fabs(minDistance);
        maxDistance = std::fabs(maxDistance);
    }
    else if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
        dirLo = Vector3f(-1.0f, -1.0f, 0.0f);
    else if (type == kShapeConeDisc || type == kShapeConeRim || type == kShapeConeLengthDisc ||
             type == kShapeConeLengthRim)
        dirLo = Vector3f(-s, -s, 0.0f), dirHi = Vector3f(s, s, 1.0f);
    else if (type == kShapeBoxVolume)
        dirLo = Vector3f(0.0f, 0.0f, 0.0f), dirHi = Vector3f(0.0f, 0.0f, 1.0f);
    else if (type == kShapeLine)
        dirLo = Vector3f(0.0f, 0.0f, 0.0f), dirHi = Vector3f(0.0f, 1.0f, 0.0f);
    bounds.Encapsulate(lo + dirLo * maxDistance);
    bounds.Encapsulate(hi + dirHi * maxDistance);
    // A negative distance swaps the two corners; Min and Max put them back in order.
    bounds.Encapsulate(Min(dirLo * minDistance, dirHi * minDistance));
    bounds.Encapsulate(Max(dirLo * minDistance, dirHi * minDistance));
}

// ---- Size, rotation and colour over lifetime -------------------------------------------

float EvaluateModuleCurve(const MinMaxCurve& curve, float t, float r)
{
    if (curve.minMaxState == kCurveModeScalar)
        return curve.scalar;
    if (curve.isOptimized)
    {
        if (curve.minMaxState == kCurveModeCurve)
            return curve.maxPolynomial.Evaluate(t);
        return (1.0f - r) * curve.minPolynomial.Evaluate(t) + r * curve.maxPolynomial.Evaluate(t);
    }
    return curve.EvaluateSlow(t, r);
}

// Multiplies two colours with integers only. Adding 1 before the shift makes 255 neutral: (200 *
// 256) >> 8 is 200 again, while a factor of 0 gives 0.
ColorRGBA32 MultiplyColors(ColorRGBA32 c, ColorRGBA32 m)
{
    for (int k = 0; k < 4; ++k)
        c[k] = uint8_t((uint32_t(c[k]) * (uint32_t(m[k]) + 1)) >> 8);
    return c;
}

namespace
{
float Speed(const ParticleBuffer& ps, size_t i)
{
    // The two parts are added first, because a particle moves with their sum.
    return Magnitude(ps.velocity[i] + ps.animatedVelocity[i]);
}

uint32_t RandomByte(uint32_t seed, uint32_t streamOffset)
{
    // A new generator from the same seed yields the same byte in every frame, so a particle keeps
    // its place between two gradients and does not flicker. The mask and the shift keep the top 8
    // of 23 bits, a value from 0 to 255.
    Rand generator(seed + streamOffset);
    return (generator.Get() & 0x7FFFFFu) >> 15;
}
} // namespace

// Multiplies the sizes in the caller's array, so the stored start size is untouched and several
// size modules can be chained. The constant added to the seed separates this random value from
// those of the other modules.
void SizeModule::Update(const ParticleBuffer& ps, float* sizes, size_t first, size_t end) const
{
    for (size_t i = first; i < end; ++i)
    {
        const float value = EvaluateModuleCurve(curve, ps.agePercent[i] * 0.01f,
                                                ParticleRandom(ps.randomSeed[i], uint32_t(-1926462415)));
        // A curve below zero hides the particle instead of turning it inside out.
        sizes[i] *= std::max(value, 0.0f);
    }
}

// Adds to the angular velocity that InitialModule::Update has cleared. The seed constant is the
// same as in UpdateProcedural, so a particle gets the same curve whichever way it is simulated.
void RotationModule::Update(ParticleBuffer& ps, size_t first, size_t end) const
{
    if (!ps.hasAngularVelocity)
        return;
    for (size_t i = first; i < end; ++i)
        ps.angularVelocity[i] += EvaluateModuleCurve(curve, ps.agePercent[i] * 0.01f,
                                                     ParticleRandom(ps.randomSeed[i], 1793934638u));
}

// Finds the rotation built up since birth from the integral of the curve. The integral runs over
// normalized age, so it is multiplied by the lifetime: a constant of 2 at 50 percent of a 4 second
// lifetime gives 2 * 0.5 / 0.25 = 4.
void RotationModule::UpdateProcedural(ParticleBuffer& ps) const
{
    // These are working copies, because integrating changes a polynomial in place and the curve
    // must stay usable for normal evaluation.
    TwoSegmentCubic fastMax = curve.maxPolynomial, fastMin = curve.minPolynomial;
    SegmentedCubic slowMax, slowMin;
    const bool fast = curve.isOptimized;
    if (fast)
        fastMax.Integrate(), fastMin.Integrate();
    else
    {
        const bool pair = curve.minMaxState == kCurveModeRandomBetweenCurves ||
                          curve.minMaxState == kCurveModeRandomBetweenScalars;
        slowMax.Build(curve.maxCurve, curve.scalar);
        // For a single curve both ends are built from the same data, so the random blend below has
        // no effect on it.
        slowMin.Build(pair ? curve.minCurve : curve.maxCurve, curve.scalar);
        slowMax.Integrate();
        slowMin.Integrate();
    }
    for (size_t i = 0; i < ps.Count(); ++i)
    {
        const float a = ps.agePercent[i] * 0.01f;
        const float r = ParticleRandom(ps.randomSeed[i], 1793934638u);
        float high, low;
        if (curve.minMaxState == kCurveModeScalar)
            high = low = curve.scalar * a;
        else if (fast)
            high = fastMax.EvaluateIntegral(a), low = fastMin.EvaluateIntegral(a);
        else
            high = slowMax.EvaluateIntegral(a), low = slowMin.EvaluateIntegral(a);
        ps.rotation[i] += (high * r + low * (1.0f - r)) / ps.invStartLifetime[i];
    }
}

// Like the size module, this works on the caller's colours, so the start colour in the buffer
// remains what it was at birth.
void ColorModule::Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t first, size_t end) const
{
    for (size_t i = first; i < end; ++i)
    {
        colors[i] = MultiplyColors(colors[i], gradient.Evaluate(ps.agePercent[i] * 0.01f,
                                                                RandomByte(ps.randomSeed[i], 1494990940u)));
    }
}

// ---- Texture sheet animation -----------------------------------------------------------

UVModule::UVModule()
{
    enabled = false;
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // A whole number of cycles, at least one (NaN and huge values become 1 and 1e9).
    cycles = std::isfinite(cycles) ? std::clamp(std::trunc(cycles), 1.0f, 1.0e9f) : 1.0f;
    // Depends on tilesY, which must already have been raised to at least 1.
    rowIndex = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1);
    const float scalar = std::clamp(frameOverTime.scalar, 0.0f, 1.0f);
    // The second test also covers NaN, which passes through the clamp unchanged; it is replaced by
    // 0.
    if (scalar != frameOverTime.scalar || !(frameOverTime.scalar == frameOverTime.scalar))
        frameOverTime.SetScalar(scalar == scalar ? scalar : 0.0f);
}

// Writes the animation position of each particle as a fraction of the whole sheet. In single-row
// mode the fraction is squeezed into one row. With 4 by 2 tiles, row 1 begins at 0.5 and a
// progress of 0.25 gives 0.625, which is tile 5 of 8 counted from 0.
void UVModule::Update(const ParticleBuffer& ps, float* frames, size_t first, size_t end) const
{
    // The share of the sheet that one row takes, which comes to 1 / tilesY.
    const float h = (1.0f / float(tilesX * tilesY)) * float(tilesX);
    for (size_t i = first; i < end; ++i)
    {
        const float p =
            frameOverTime.Evaluate(ps.agePercent[i] * 0.01f, ParticleRandom(ps.randomSeed[i], 326370691u));
        float q = cycles * p;
        // Keeps the fraction, so the animation starts again with each cycle: 3 cycles at a curve
        // value of 0.5 give 1.5, which becomes 0.5.
        q = q - std::floor(q);
        if (animationType == kSheetWholeSheet)
            frames[i] = q;
        else if (animationType == kSheetSingleRow)
        {
            float start;
            if (!randomRow)
                start = std::floor(float(rowIndex) * h * float(tilesY)) * h;
            else
                start =
                    std::floor(ParticleRandom(ps.randomSeed[i], uint32_t(-1353703356)) * float(tilesY)) * h;
            frames[i] =
                randomRow ? (start + h) * q + (1.0f - q) * start : (1.0f - q) * start + q * (start + h);
        }
    }
}

// ---- Velocity over lifetime (and the three-curve helpers the force module shares)
// --------------------------------------------------------------

namespace
{
bool IsRandomMode(const MinMaxCurve& c)
{
    return c.minMaxState == kCurveModeRandomBetweenCurves || c.minMaxState == kCurveModeRandomBetweenScalars;
}

// One integral form of a curve: the polynomial one when the triple has it, else segmented.
struct IntegralPair
{
    TwoSegmentCubic fastMax, fastMin;
    SegmentedCubic slowMax, slowMin;
    bool fast = false;
    // Prepares both integrals once, ahead of the loop over the particles. useFast may be true only
    // if the curve has valid polynomials; the callers pass it when all three axes have them.
    void Build(const MinMaxCurve& c, bool useFast)
    {
        fast = useFast;
        if (fast)
        {
            fastMax = c.maxPolynomial;
            fastMin = c.minPolynomial;
            fastMax.Integrate();
            fastMin.Integrate();
        }
        else
        {
            slowMax.Build(c.maxCurve, c.scalar);
            slowMin.Build(IsRandomMode(c) ? c.minCurve : c.maxCurve, c.scalar);
            slowMax.Integrate();
            slowMin.Integrate();
        }
    }
    // Returns the integral from birth to the normalized age a. The caller multiplies it by the
    // lifetime to get a distance.
    float Displacement(float a, float r) const
    {
        const float high = fast ? fastMax.EvaluateIntegral(a) : slowMax.EvaluateIntegral(a);
        const float low = fast ? fastMin.EvaluateIntegral(a) : slowMin.EvaluateIntegral(a);
        return high * r + low * (1.0f - r);
    }
};
} // namespace

namespace
{
// The force of one particle from its three curves, by the modes the triple qualifies for.
Vector3f EvaluateTriple(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, float a,
                        const Vector3f& r)
{
    // Tries the cheap cases first. One axis without polynomials sends the three of them down the
    // slow path. The blend between lower and upper polynomials needs a random mode on each axis;
    // other optimized triples read the upper polynomials.
    if (x.minMaxState == kCurveModeScalar && y.minMaxState == kCurveModeScalar &&
        z.minMaxState == kCurveModeScalar)
        return Vector3f(x.scalar, y.scalar, z.scalar);
    if (!(x.isOptimized && y.isOptimized && z.isOptimized))
        return Vector3f(x.EvaluateSlow(a, r.x), y.EvaluateSlow(a, r.y), z.EvaluateSlow(a, r.z));
    if (IsRandomMode(x) && IsRandomMode(y) && IsRandomMode(z))
        return Vector3f((1.0f - r.x) * x.minPolynomial.Evaluate(a) + r.x * x.maxPolynomial.Evaluate(a),
                        (1.0f - r.y) * y.minPolynomial.Evaluate(a) + r.y * y.maxPolynomial.Evaluate(a),
                        (1.0f - r.z) * z.minPolynomial.Evaluate(a) + r.z * z.maxPolynomial.Evaluate(a));
    return Vector3f(x.maxPolynomial.Evaluate(a), y.maxPolynomial.Evaluate(a), z.maxPolynomial.Evaluate(a));
}

// Holds the first and second integrals of one force curve: the first gives the velocity gained,
// the second the distance covered.
struct DoubleIntegralPair
{
    TwoSegmentCubic fastMax, fastMin, fastMax2, fastMin2;
    SegmentedCubic slowMax, slowMin, slowMax2, slowMin2;
    bool fast = false;
    void Build(const MinMaxCurve& c, bool useFast)
    {
        fast = useFast;
        if (fast)
        {
            // The second pair is copied before Integrate runs, because both integrations start
            // from the plain curve and change it in place.
            fastMax = fastMax2 = c.maxPolynomial;
            fastMin = fastMin2 = c.minPolynomial;
            fastMax.Integrate(), fastMin.Integrate();
            fastMax2.DoubleIntegrate(), fastMin2.DoubleIntegrate();
        }
        else
        {
            slowMax.Build(c.maxCurve, c.scalar);
            slowMin.Build(IsRandomMode(c) ? c.minCurve : c.maxCurve, c.scalar);
            slowMax2 = slowMax, slowMin2 = slowMin;
            slowMax.Integrate(), slowMin.Integrate();
            slowMax2.DoubleIntegrate(), slowMin2.DoubleIntegrate();
        }
    }
    // Must be multiplied by the lifetime, and the result of Double by its square. A constant force
    // of 2 at half of a 4 second lifetime gives 2 * 0.5 * 4 = 4 for the velocity and 2 * 0.125 *
    // 16 = 4 for the distance.
    float Single(float a, float r) const
    {
        return fast ? (1.0f - r) * fastMin.EvaluateIntegral(a) + r * fastMax.EvaluateIntegral(a)
                    : (1.0f - r) * slowMin.EvaluateIntegral(a) + r * slowMax.EvaluateIntegral(a);
    }
    float Double(float a, float r) const
    {
        return fast
                   ? (1.0f - r) * fastMin2.EvaluateDoubleIntegral(a) + r * fastMax2.EvaluateDoubleIntegral(a)
                   : (1.0f - r) * slowMin2.EvaluateDoubleIntegral(a) + r * slowMax2.EvaluateDoubleIntegral(a);
    }
};

// The displacement box of a triple's ranges over a time, moved into local space for world values.
MinMaxAABB TripleBox(const Vector3f& lo, const Vector3f& hi, bool inWorldSpace,
                     const Matrix4x4f& localToWorld)
{
    if (!inWorldSpace)
        return MinMaxAABB(lo, hi);
    Matrix4x4f inverse;
    Matrix4x4f::Invert_General3D(localToWorld, inverse);
    MinMaxAABB out;
    // All eight corners are converted, because after a rotation the extremes may come from a
    // corner other than lo or hi. The bits of the counter choose the side: corner 5 takes hi.x,
    // lo.y and hi.z.
    for (int corner = 0; corner < 8; ++corner)
        out.Encapsulate(inverse.MultiplyPoint3(
            Vector3f((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z)));
    return out;
}
} // namespace

// Adds the curve's velocity to animatedVelocity and not to velocity, so it counts for this step
// and vanishes when the curve drops to zero.
void VelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                            ParticleBuffer& ps, size_t first, size_t end) const
{
    Matrix4x4f toSimulation;
    // The curves may be meant in world or local space and the particles may be simulated in
    // either. When the two agree, no matrix is applied.
    const bool convert =
        SelectModuleSpaceMatrix(toSimulation, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    for (size_t i = first; i < end; ++i)
    {
        Vector3f v = EvaluateTriple(x, y, z, ps.agePercent[i] * 0.01f,
                                    ParticleRandom3(ps.randomSeed[i], uint32_t(-520366028)));
        if (convert)
            v = toSimulation.MultiplyVector3(v);
        ps.animatedVelocity[i] += v;
    }
}

// Moves particles straight to the place the curves would have carried them since birth. It also
// adds the velocity at the present age, so that later readers of the speed see the same value as
// in a stepped simulation.
void VelocityModule::UpdateProcedural(const ParticleSystemSettings& settings,
                                      const ParticleSystemPlayState& state, ParticleBuffer& ps) const
{
    Matrix4x4f toSimulation;
    const bool convert =
        SelectModuleSpaceMatrix(toSimulation, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    // The fast form is used only if all three axes have it, the same condition as in
    // EvaluateTriple.
    const bool fast = x.isOptimized && y.isOptimized && z.isOptimized;
    IntegralPair forms[3];
    forms[0].Build(x, fast);
    forms[1].Build(y, fast);
    forms[2].Build(z, fast);
    for (size_t i = 0; i < ps.Count(); ++i)
    {
        const float a = ps.agePercent[i] * 0.01f;
        const Vector3f r = ParticleRandom3(ps.randomSeed[i], uint32_t(-520366028));
        Vector3f P(forms[0].Displacement(a, r.x), forms[1].Displacement(a, r.y),
                   forms[2].Displacement(a, r.z));
        // Dividing by the inverse lifetime turns the integral over normalized age into a distance.
        // It does not apply to V, which is already a velocity.
        P = P / ps.invStartLifetime[i];
        Vector3f V(x.Evaluate(a, r.x), y.Evaluate(a, r.y), z.Evaluate(a, r.z));
        if (convert)
        {
            P = toSimulation.MultiplyVector3(P);
            V = toSimulation.MultiplyVector3(V);
        }
        ps.position[i] += P;
        ps.animatedVelocity[i] += V;
    }
}

// Scales the range of the curve's integral by the time to get the box of possible displacements.
void VelocityModule::GetBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float time) const
{
    Vector3f lo, hi;
    x.GetIntegralRange(lo.x, hi.x);
    y.GetIntegralRange(lo.y, hi.y);
    z.GetIntegralRange(lo.z, hi.z);
    out = TripleBox(lo * time, hi * time, inWorldSpace, localToWorld);
}

// ---- Force over lifetime and external forces ---------------------------------------------

ForceModule::ForceModule()
{
    // The start state of seed 0.
    random.x = 0;
    random.y = 1;
    random.z = 1812433254u;
    random.w = 1900727103u;
}

// Adds force times step to the lasting velocity, so its effect remains after the force ends. With
// randomizePerFrame, each particle takes three new draws per step from the module's own generator,
// and the result depends on the number and order of particles; otherwise the random values come
// from the particle's seed and stay fixed.
void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                         ParticleBuffer& ps, size_t first, size_t end, float dt)
{
    Matrix4x4f toSimulation;
    const bool convert =
        SelectModuleSpaceMatrix(toSimulation, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    for (size_t i = first; i < end; ++i)
    {
        const float a = ps.agePercent[i] * 0.01f;
        Vector3f F;
        if (randomizePerFrame)
        {
            // Separate statements fix the order of the draws as x, y, z.
            const float r1 = Rand::GetFloatFromInt(random.Get());
            const float r2 = Rand::GetFloatFromInt(random.Get());
            const float r3 = Rand::GetFloatFromInt(random.Get());
            F = Vector3f(x.Evaluate(a, r1), y.Evaluate(a, r2), z.Evaluate(a, r3));
        }
        else
            F = EvaluateTriple(x, y, z, a, ParticleRandom3(ps.randomSeed[i], 306581307u));
        if (convert)
            F = toSimulation.MultiplyVector3(F);
        ps.velocity[i] += F * dt;
    }
}

// Applies the whole effect of the force since birth in one go. The random values come from the
// particle seeds with the same constant as in Update, and the module's generator is not advanced.
void ForceModule::UpdateProcedural(const ParticleSystemSettings& settings,
                                   const ParticleSystemPlayState& state, ParticleBuffer& ps) const
{
    Matrix4x4f toSimulation;
    const bool convert =
        SelectModuleSpaceMatrix(toSimulation, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    const bool fast = x.isOptimized && y.isOptimized && z.isOptimized;
    DoubleIntegralPair forms[3];
    forms[0].Build(x, fast);
    forms[1].Build(y, fast);
    forms[2].Build(z, fast);
    for (size_t i = 0; i < ps.Count(); ++i)
    {
        const float a = ps.agePercent[i] * 0.01f;
        const float T = 1.0f / ps.invStartLifetime[i];
        const Vector3f r = ParticleRandom3(ps.randomSeed[i], 306581307u);
        Vector3f D(forms[0].Double(a, r.x), forms[1].Double(a, r.y), forms[2].Double(a, r.z));
        Vector3f S(forms[0].Single(a, r.x), forms[1].Single(a, r.y), forms[2].Single(a, r.z));
        // Two integrations over normalized age need two factors of lifetime, one integration needs
        // one.
        D = D * (T * T);
        S = S * T;
        if (convert)
        {
            D = toSimulation.MultiplyVector3(D);
            S = toSimulation.MultiplyVector3(S);
        }
        ps.position[i] += D;
        ps.velocity[i] += S;
    }
}

// Distance under a force grows with the square of the time, hence time * time and not time as for
// velocities.
void ForceModule::CalculateProceduralBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float time) const
{
    Vector3f lo, hi;
    x.GetDoubleIntegralRange(lo.x, hi.x);
    y.GetDoubleIntegralRange(lo.y, hi.y);
    z.GetDoubleIntegralRange(lo.z, hi.z);
    out = TripleBox(lo * (time * time), hi * (time * time), inWorldSpace, localToWorld);
}

// Copies the wind zones into the play state, so that Update reads plain records and does not touch
// scene objects. It must run before Update, which otherwise works with the records of an earlier
// call.
void ExternalForcesModule::CollectWindZones(ParticleSystemPlayState& state) const
{
    // Cleared before the manager is checked, so that a missing manager means no wind and not old
    // wind.
    state.windRecords.clear();
    WindManager* zones = GetWindManager();
    if (zones == nullptr)
        return;
    size_t count = 0;
    // Counted first so the records can be reserved in one allocation. Zones without a transform
    // are skipped later, so the count is an upper limit.
    for (ListNode<WindZone>* node = zones->front(); node != zones->end(); node = node->GetNext())
        ++count;
    state.windRecords.reserve(count);
    TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const double f0 = double(now) * 3.1415927;
    for (ListNode<WindZone>* node = zones->front(); node != zones->end(); node = node->GetNext())
    {
        const WindZone& zone = *node->GetData();
        Zelva::GameObject* go = zone.GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        WindRecord record;
        record.position = transform->GetPosition();
        const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
        // The third column of the matrix is the transform's z axis in world space, the direction
        // the wind blows.
        record.direction = Vector3f(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2));
        record.mode = zone.GetMode();
        record.radius = zone.GetRadius();
        // The main strength, pulsing over time.
        const double f = double(zone.GetWindPulseFrequency()) * f0;
        // Three cosines of different speeds make a pulse that does not repeat quickly. Their sum
        // lies between -3 and 3, so 0.333 brings it to about -1 to 1. At time 0, with a magnitude
        // of 0.5 and a main strength of 2, the result is about 3.
        const double waves = std::cos(f) + std::cos(0.375 * f) + std::cos(0.05 * f);
        record.strength =
            float((0.333 * waves * double(zone.GetWindPulseMagnitude()) + 1.0) * double(zone.GetWindMain()));
        state.windRecords.push_back(record);
    }
}

// Adds the recorded wind to the velocities. A directional zone (mode 0) affects the particles
// equally; a spherical one (mode 1) depends on the distance from its centre, and other modes do
// nothing.
void ExternalForcesModule::Update(const ParticleSystemSettings& settings,
                                  const ParticleSystemPlayState& state, ParticleBuffer& ps, size_t first,
                                  size_t end, float dt) const
{
    // Zones are recorded in world space. They are brought into the particles' space once per zone,
    // which is cheaper than converting each particle.
    Matrix4x4f W = Matrix4x4f::identity;
    if (settings.moveWithTransform)
        Matrix4x4f::Invert_General3D(state.localToWorld, W);
    // The box is compared with converted zone positions, so state.bounds has to be in simulation
    // space and up to date.
    const Vector3f boxCenter = state.bounds.GetCenter(), boxExtent = state.bounds.GetExtent();
    for (const WindRecord& record : state.windRecords)
    {
        const Vector3f p = W.MultiplyPoint3(record.position);
        const Vector3f d = W.MultiplyVector3(record.direction);
        const float s = record.strength * multiplier;
        if (record.mode == 1)
        {
            // Only a sphere that touches the particles' box does any work.
            const Vector3f nearest = Max(boxCenter - boxExtent, Min(p, boxCenter + boxExtent));
            if (SqrMagnitude(nearest - p) > record.radius * record.radius)
                continue;
            for (size_t i = first; i < end; ++i)
            {
                // Points from the particle to the zone, so a positive strength draws particles in
                // and a negative one pushes them away.
                const Vector3f v = p - ps.position[i];
                const float l = Magnitude(v);
                const Vector3f u = l > 1e-5f ? v / l : Vector3f(0.0f, 0.0f, 0.0f);
                // The force falls off with the square of the relative distance: full at the
                // centre, 0.75 at half the radius and zero from the radius outwards. A radius of 0
                // gives no force instead of a division by zero.
                const float k = record.radius > 0.0f ? std::clamp(l / record.radius, 0.0f, 1.0f) : 1.0f;
                ps.velocity[i] += u * (s * (1.0f - k * k) * dt);
            }
        }
        else if (record.mode == 0)
            for (size_t i = first; i < end; ++i)
                ps.velocity[i] += d * (s * dt);
    }
}

// ---- Clamp velocity ----------------------------------------------------------------------

namespace
{
// Moves the size of v part of the way towards the limit and keeps its sign. With v = -10, a limit
// of 4 and d = 0.5 the result is -7. Values within the limit are unchanged.
float ClampTowards(float v, float limit, float d)
{
    const float m = std::fabs(v);
    const float clamped = limit < m ? (1.0f - d) * m + d * limit : m;
    return v < 0.0f ? -clamped : clamped;
}
} // namespace

void ClampVelocityModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    // NaN passes through the clamp, so it is tested for separately.
    if (!(dampen == dampen))
        dampen = 0.0f;
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
    {
        // A speed limit cannot be negative; the negated test catches NaN too.
        if (!(curve->scalar > 0.0f))
            curve->scalar = 0.0f;
        // The scalar was written directly, and the polynomials are built from it, so they must be
        // rebuilt or they would still hold the old scale.
        curve->isOptimized = curve->BuildPolynomials(curve->scalar);
    }
}

// Pulls the total velocity towards a limit, either by its length or axis by axis. It limits the
// sum of both velocity parts, so it must run after VelocityModule has filled animatedVelocity.
void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemPlayState& state,
                                 ParticleBuffer& ps, size_t first, size_t end, float dt) const
{
    // Makes the damping independent of the frame rate: dampen is the share taken off in 1/30 s.
    // With dampen 0.5, a step of 1/60 s takes 0.293, and two such steps leave 0.707 * 0.707 = 0.5
    // of the excess.
    const float d = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
    auto total = [&ps](size_t i)
    {
        const Vector3f& a = ps.velocity[i];
        const Vector3f& b = ps.animatedVelocity[i];
        return Vector3f(float(double(a.x) + b.x), float(double(a.y) + b.y), float(double(a.z) + b.z));
    };
    if (!separateAxis)
    {
        for (size_t i = first; i < end; ++i)
        {
            const float t = ps.agePercent[i] * 0.01f;
            float limit;
            if (magnitude.minMaxState == kCurveModeScalar)
                limit = magnitude.scalar;
            else
            {
                const float r = ParticleRandom(ps.randomSeed[i], 322376503u);
                if (!magnitude.isOptimized)
                    limit = magnitude.EvaluateSlow(t, r);
                else if (IsRandomMode(magnitude))
                    limit = (1.0f - r) * magnitude.minPolynomial.Evaluate(t) +
                            r * magnitude.maxPolynomial.Evaluate(t);
                else
                    limit = magnitude.maxPolynomial.Evaluate(t);
            }
            const Vector3f V = total(i);
            const float sumSquares = V.x * V.x + V.y * V.y + V.z * V.z;
            const float speed = float(std::sqrt(double(sumSquares)));
            // A particle that hardly moves has no usable direction; its total velocity becomes
            // zero.
            const Vector3f direction = speed > 1e-5f ? V / speed : Vector3f(0.0f, 0.0f, 0.0f);
            // The animated part is subtracted again, because it is added back when the particle
            // moves; the sum is then exactly the limited velocity.
            ps.velocity[i] = direction * ClampTowards(speed, limit, d) - ps.animatedVelocity[i];
        }
        return;
    }
    // Separate limits belong to the axes of the module's space, so the velocity is converted
    // there, limited and converted back. A limit on the length needs no such step.
    Matrix4x4f toSimulation, toModule;
    const bool convert = SelectModuleSpaceMatrices(toSimulation, toModule, !settings.moveWithTransform,
                                                   inWorldSpace, state.localToWorld);
    for (size_t i = first; i < end; ++i)
    {
        const float t = ps.agePercent[i] * 0.01f;
        const Vector3f r = ParticleRandom3(ps.randomSeed[i], 322376503u);
        Vector3f V = total(i);
        if (convert)
            V = toModule.MultiplyVector3(V);
        V = Vector3f(ClampTowards(V.x, x.Evaluate(t, r.x), d), ClampTowards(V.y, y.Evaluate(t, r.y), d),
                     ClampTowards(V.z, z.Evaluate(t, r.z), d));
        if (convert)
            V = toSimulation.MultiplyVector3(V);
        ps.velocity[i] = V - ps.animatedVelocity[i];
    }
}

// ---- By-speed modules ----------------------------------------------------------------------

float SpeedRange::Normalize(float speed) const
{
    const float k = 1.0f / (y - x);
    return std::clamp(speed * k - x * k, 0.0f, 1.0f);
}

// Keeps the range from being empty by lowering its start: 5 to 5 becomes 4.999 to 5.
void SizeBySpeedModule::CheckConsistency()
{
    if (range.x > range.y - 0.001f)
        range.x = range.y - 0.001f;
}

// Here the end of the range gives way instead: 5 to 5 becomes 5 to 5.001.
void RotationBySpeedModule::CheckConsistency()
{
    if (range.y < range.x + 0.001f)
        range.y = range.x + 0.001f;
}

void ColorBySpeedModule::CheckConsistency()
{
    range.x = std::min(range.x, range.y - 0.001f);
}

// Sizes are scaled by the speed at the moment of the call, so velocities must be final before it
// runs.
void SizeBySpeedModule::Update(const ParticleBuffer& ps, float* sizes, size_t first, size_t end) const
{
    // A constant does not depend on the speed, so neither the square root nor the random value is
    // needed.
    if (curve.minMaxState == kCurveModeScalar)
    {
        for (size_t i = first; i < end; ++i)
            sizes[i] *= std::max(curve.scalar, 0.0f);
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        const float value = EvaluateModuleCurve(curve, range.Normalize(Speed(ps, i)),
                                                ParticleRandom(ps.randomSeed[i], uint32_t(-209354897)));
        sizes[i] *= std::max(value, 0.0f);
    }
}

// Adds to the angular velocity in the same way as RotationModule, so both modules can be active
// together.
void RotationBySpeedModule::Update(ParticleBuffer& ps, size_t first, size_t end) const
{
    if (!ps.hasAngularVelocity)
        return;
    for (size_t i = first; i < end; ++i)
        ps.angularVelocity[i] +=
            curve.minMaxState == kCurveModeScalar
                ? curve.scalar
                : EvaluateModuleCurve(curve, range.Normalize(Speed(ps, i)),
                                      ParticleRandom(ps.randomSeed[i], uint32_t(-557535583)));
}

void ColorBySpeedModule::Update(const ParticleBuffer& ps, ColorRGBA32* colors, size_t first, size_t end) const
{
    float scale, offset;
    // The range is the same for the whole batch, so the division is done once and the loop only
    // multiplies and adds.
    RangeToScaleOffset(range.x, range.y, scale, offset);
    for (size_t i = first; i < end; ++i)
    {
        const float t = std::clamp(Speed(ps, i) * scale + offset, 0.0f, 1.0f);
        colors[i] =
            MultiplyColors(colors[i], gradient.Evaluate(t, RandomByte(ps.randomSeed[i], 1089181156u)));
    }
}

// ---- Collision -----------------------------------------------------------------------------

void CollisionModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    // A bounce above 1 is allowed and throws particles back faster than they arrived.
    bounce = std::clamp(bounce, 0.0f, 2.0f);
    energyLossOnCollision = std::clamp(energyLossOnCollision, 0.0f, 1.0f);
    particleRadius = std::max(particleRadius, 0.01f);
}

// Turns the plane transforms into plane equations in simulation space. It has to run before
// Update, which reads the list, and again whenever a plane or the emitter moves.
void CollisionModule::PreparePlanes(const ParticleSystemSettings& settings,
                                    ParticleSystemPlayState& state) const
{
    state.collisionPlanes.clear();
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* transform = reference.IsNull() ? nullptr : static_cast<Transform*>(reference);
        if (transform == nullptr)
            continue;
        // The plane faces along the transform's y axis.
        Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        Vector3f point = transform->GetPosition();
        if (settings.moveWithTransform)
        {
            normal = state.worldToLocal.MultiplyVector3(normal);
            point = state.worldToLocal.MultiplyPoint3(point);
        }
        // The conversion may change the length of the normal. Dividing both parts by it makes
        // Dot(normal, p) + d a true distance: a floor at height 2 has d = -2, so a point at height
        // 5 is 3 away. A normal of zero length or NaN is skipped.
        const float length = Magnitude(normal);
        if (!(length > 0.0f))
            continue;
        state.collisionPlanes.push_back(
            ParticleCollisionPlane{normal / length, -Dot(normal, point) / length});
    }
}

// What the detection found for one particle: the surface to respond to (d = kNoPlane for
// none), whether it is the exact hit of this sub-step's path, and who was hit.
struct ParticleCollisionCandidate
{
    Vector3f normal;
    float d;
    bool exact;
    int32_t collider;
    int32_t receiver;
};

namespace
{
// A marker that is assigned and copied but not calculated with, so the exact comparison in Update
// is reliable.
const float kNoPlane = 3.4028235e38f;
// Lifts world contacts slightly off the surface, so the next path does not start inside it.
const float kWorldContactRadius = 0.00001f;

void ClearCandidate(ParticleCollisionCandidate& c, bool exact, int32_t id)
{
    c.normal = Vector3f(0.0f, 0.0f, 0.0f);
    c.d = kNoPlane;
    c.exact = exact;
    c.collider = id;
    c.receiver = id;
}

// Every particle of a system with world collisions may query the physics world from its job:
// the queries of concurrent jobs take turns.
std::mutex s_WorldQueryMutex;
} // namespace

// Finds for each particle the first plane in the list that it touches or has passed; the others
// are not examined, so the order of the planes matters in corners. Returns false if nothing was
// hit, and Update then skips the response.
bool CollisionModule::DetectPlanes(const ParticleSystemPlayState& state, const ParticleBuffer& ps,
                                   size_t first, ParticleCollisionCandidate* candidates) const
{
    bool found = false;
    for (size_t i = first; i < ps.Count(); ++i)
    {
        ParticleCollisionCandidate& c = candidates[i];
        ClearCandidate(c, false, 0);
        for (const ParticleCollisionPlane& plane : state.collisionPlanes)
            if (Dot(plane.normal, ps.position[i]) + plane.d <= particleRadius)
            {
                c.normal = plane.normal;
                c.d = plane.d;
                found = true;
                break;
            }
    }
    return found;
}

// Fills a candidate for each particle from first on, by casting rays or by reading the surface
// cache. At quality 0 each particle gets a ray for its own path. At higher qualities a batch
// limited by budget casts rays that refill the cache, and the rest look up what earlier rays have
// found. Returns the number of rays, which Update takes off the budget.
uint32_t CollisionModule::DetectWorld(const ParticleSystemSettings& settings,
                                      const ParticleSystemPlayState& state, const ParticleBuffer& ps,
                                      size_t first, size_t batchStart, uint32_t budget, float dt,
                                      ParticleCollisionCandidate* candidates) const
{
    const size_t count = ps.Count();
    const bool useCache = quality > 0;
    const bool local = settings.moveWithTransform;
    const size_t batchFirst = useCache ? batchStart : first;
    const size_t batchEnd = useCache ? std::min(count, batchStart + size_t(budget)) : count;
    const float probe = std::max(voxelSize, 4.0f * voxelSize);
    // Positions have already been advanced when this runs, so the start of the step is found by
    // going back along the velocity.
    auto previous = [&](size_t i) { return ps.position[i] - (ps.velocity[i] + ps.animatedVelocity[i]) * dt; };
    auto toWorldPoint = [&](const Vector3f& p) { return local ? state.localToWorld.MultiplyPoint3(p) : p; };
    auto toWorldVector = [&](const Vector3f& v) { return local ? state.localToWorld.MultiplyVector3(v) : v; };

    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    rays.reserve(batchEnd > batchFirst ? batchEnd - batchFirst : 0);
    for (size_t i = batchFirst; i < batchEnd; ++i)
    {
        // A surface found without the cache lies on the particle's real path. With the cache the
        // ray may reach beyond it, so Update has to check that the surface is crossed in this
        // step.
        ClearCandidate(candidates[i], !useCache, -1);
        const Vector3f start = previous(i);
        Vector3f end = ps.position[i];
        if (useCache)
        {
            const Vector3f path = end - start;
            const float length = Magnitude(path);
            // The ray is stretched or cut to the probe length, so it also finds surfaces that the
            // particle will meet later. A particle at rest gets a ray of no length instead of a
            // division by zero.
            end = length > 0.0f ? start + path * (probe / length) : start;
        }
        // The ray's index is its place in the batch.
        rays.push_back(BatchedRaycast(uint32_t(rays.size()), toWorldPoint(start), toWorldPoint(end)));
    }

    IRaycast* raycast = GetRaycastInterface();
    dynamic_array<BatchedRaycastResult> hits(kMemTempAlloc);
    if (raycast != nullptr && rays.size() > 0)
    {
        std::lock_guard<std::mutex> lock(s_WorldQueryMutex);
        raycast->BatchIntersect(rays, hits, collidesWith.m_Bits, useCache, 0);
    }
    for (const BatchedRaycastResult& hit : hits)
    {
        if (hit.index >= rays.size())
            continue;
        // Hits can be fewer than rays, so the index leads back to the particle.
        const size_t i = batchFirst + hit.index;
        Vector3f point = hit.point, normal = hit.normal;
        if (local)
        {
            point = state.worldToLocal.MultiplyPoint3(point);
            normal = state.worldToLocal.MultiplyVector3(normal);
        }
        ParticleCollisionCandidate& c = candidates[i];
        c.normal = normal;
        // Puts the hit point on the plane: Dot(normal, p) + d is zero there. Both must be in the
        // same space, so this follows the conversion.
        c.d = -Dot(normal, point);
        c.collider = hit.colliderInstanceID;
        c.receiver = hit.rigidbodyInstanceID;
        if (useCache)
        {
            const BatchedRaycast& ray = rays[hit.index];
            ParticleCollisionCacheValue value;
            value.record[0] = normal.x;
            value.record[1] = normal.y;
            value.record[2] = normal.z;
            value.record[3] = c.d;
            value.word = uint32_t(c.collider);
            value.reference = uint32_t(c.receiver);
            // The key is made from the ray in world space, the same as in the lookup below, while
            // the stored plane is in simulation space and can be used without conversion.
            m_Cache.Store(ray.start, ray.end - ray.start, value, voxelSize);
        }
    }

    // With the cache, the particles outside this frame's batch collide with cached surfaces.
    if (useCache)
        for (size_t i = first; i < count; ++i)
        {
            if (i >= batchFirst && i < batchEnd)
                continue;
            ParticleCollisionCandidate& c = candidates[i];
            ClearCandidate(c, false, -1);
            const Vector3f start = previous(i);
            ParticleCollisionCacheValue value;
            if (m_Cache.Lookup(toWorldPoint(start), toWorldVector(ps.position[i] - start), voxelSize, value))
            {
                c.normal = Vector3f(value.record[0], value.record[1], value.record[2]);
                c.d = value.record[3];
                c.collider = int32_t(value.word);
                c.receiver = int32_t(value.reference);
            }
        }
    return uint32_t(rays.size());
}

// Finds collisions for the particles from first on, bounces them, ages or kills them and records
// events. It runs after the positions have been advanced by dt. The plane list must be ready for
// plane collisions. Particles may change places and the buffer may shrink, so indices held by the
// caller are no longer valid afterwards.
void CollisionModule::Update(const ParticleSystemSettings& settings, ParticleSystemPlayState& state,
                             ParticleBuffer& ps, size_t first, float dt, ParticleSystem* system) const
{
    size_t count = ps.Count();
    if (first >= count)
        return;
    // Must come before the reference to the event list is taken further down.
    ps.SetCollisionEventsEnabled(collisionMessages);
    const bool world = type == kCollisionWorld;
    if (!world && type != kCollisionPlanes)
        return;

    // Continues where the last batch ended, so that each particle gets its turn. With 1000
    // particles and a budget of 300 the batches start at 0, 300, 600 and 900; the next start,
    // 1200, is out of range and goes back to first.
    const size_t batchStart =
        state.raycastStart < count && state.raycastStart >= first ? size_t(state.raycastStart) : first;
    const uint32_t budget = state.raycastBudget;
    dynamic_array<ParticleCollisionCandidate> candidates(kMemTempAlloc);
    // The memory is not initialized. Detection fills the entries from first on, and the loop below
    // reads no others.
    candidates.resize_uninitialized(count);
    bool respond;
    if (world)
    {
        const uint32_t cast =
            DetectWorld(settings, state, ps, first, batchStart, budget, dt, candidates.data());
        // Lowered with each call, so several sub-steps of one frame share the frame's budget.
        state.raycastBudget = budget > cast ? budget - cast : 0;
        respond = true;
    }
    else
        respond = DetectPlanes(state, ps, first, candidates.data());
    state.raycastStart = uint32_t(std::min<size_t>(batchStart + budget, 0xFFFFFFFFu));
    if (!respond)
        return;

    // The share of the normal part to be removed after the reflection: with bounce 1 nothing is
    // taken, with bounce 0 the particle slides along the surface.
    const float kBounce = 1.0f - bounce, kDamp = 1.0f - dampen;
    const float minKill2 = minKillSpeed * minKillSpeed;
    const float R = world ? kWorldContactRadius : particleRadius;
    const dynamic_array<SubEmitterEmitData>* collisionEmitters =
        system != nullptr ? &state.subEmitters[kSubEmitterCollision] : nullptr;
    dynamic_array<CollisionEventRecord>& events = ps.collisionEvents[ps.collisionWriteIndex];
    bool recorded = false;
    // The loop has no step of its own, because after a kill the same index holds another particle
    // that still has to be handled.
    for (size_t i = first; i < count;)
    {
        const ParticleCollisionCandidate& c = candidates[i];
        if (c.d == kNoPlane)
        {
            ++i;
            continue;
        }
        const Vector3f& n = c.normal;
        const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
        Vector3f contact;
        if (world)
        {
            const Vector3f step = v * dt;
            const Vector3f prev = ps.position[i] - step;
            const float N = Dot(n, step);
            // The point of the step at which the path meets the plane, as a fraction: starting 2
            // above it and moving down by 4 gives 0.5. For a cached surface it must lie between 0
            // and 1 with the particle moving against the normal, or this step has no collision.
            const float t = N != 0.0f ? -(Dot(n, prev) + c.d) / N : 0.0f;
            // A path along the surface has no crossing point, exact hit or not.
            if (N == 0.0f || (!c.exact && (N > 0.0f || t < 0.0f || t > 1.0f)))
            {
                ++i;
                continue;
            }
            contact = prev + step * t + n * R;
        }
        else
        {
            const float sDistance = Dot(n, ps.position[i]) + c.d;
            const float N = Dot(n, v);
            if (sDistance > R || N == 0.0f)
            {
                ++i;
                continue;
            }
            // Shifts the particle along its path to where its distance is the radius. With a
            // radius of 1, a distance of 0.5 and a normal speed of -2, the time is -0.25, so it
            // goes back by a quarter of a second.
            contact = ps.position[i] + v * (-(sDistance - R) / N);
        }
        // Reflection about the surface through the contact point, damped, with the bounce on
        // the normal part.
        const Vector3f o = ps.position[i] - contact;
        const Vector3f o1 = (o - n * (2.0f * Dot(n, o))) * kDamp;
        const Vector3f o2 = o1 - n * (Dot(n, o1) * kBounce);
        ps.position[i] = contact + o2;
        const Vector3f w = (v - n * (2.0f * Dot(n, v))) * kDamp;
        // With an upward normal, a velocity of (2, -4, 0) is mirrored to (2, 4, 0); a bounce of
        // 0.5 then leaves (2, 2, 0). The offset from the contact point is treated in the same way
        // above, so position and velocity agree.
        const Vector3f w1 = w - n * (Dot(n, w) * kBounce);
        // The reflected value is the total velocity, so the animated part is taken out before
        // storing.
        ps.velocity[i] = w1 - ps.animatedVelocity[i];
        if (collisionEmitters != nullptr)
            for (size_t e = 0; e < collisionEmitters->size(); ++e)
            {
                // A new state for each trigger, so no fraction of a particle passes from one
                // collision to the next.
                EmissionCounterState fresh;
                system->TriggerSubEmitter(fresh, (*collisionEmitters)[e], kSubEmitterCollision, int(e), i,
                                          0.0001f, 0.0001f, 1.0f);
            }
        // The loss shortens the life: 0.2 adds 20 percentage points to the age. It comes before
        // the kill test so that it takes effect at once.
        ps.agePercent[i] += energyLossOnCollision * 100.0f;
        // Surfaces without a collider (the planes) record nothing.
        if (ps.hasCollisionEvents && c.collider != 0)
        {
            CollisionEventRecord event;
            event.intersection =
                settings.moveWithTransform ? state.localToWorld.MultiplyPoint3(contact) : contact;
            // Events are reported in world space, so local simulations convert contact, normal and
            // velocity. The velocity is the one before the bounce.
            event.normal = settings.moveWithTransform ? state.localToWorld.MultiplyVector3(n) : n;
            event.velocity = settings.moveWithTransform ? state.localToWorld.MultiplyVector3(v) : v;
            event.colliderInstanceID = c.collider;
            event.targetInstanceID = c.receiver;
            events.push_back(event);
            recorded = true;
        }
        if (ps.agePercent[i] > 100.0f || SqrMagnitude(ps.velocity[i] + ps.animatedVelocity[i]) < minKill2)
        {
            if (system != nullptr)
                system->KillParticle(i, count);
            else
            {
                // Fills the gap with the last particle and shortens the range, which avoids moving
                // the others but changes their order.
                ps.CopyParticle(i, count - 1);
                --count;
            }
            // The last particle took this place: its candidate comes with it.
            candidates[i] = candidates[count];
            continue;
        }
        ++i;
    }
    // Cuts off the places of the particles that died in the loop.
    ps.Resize(count);
    // Groups the events by the object that was hit, so one receiver's events lie side by side;
    // within a group the stable sort keeps the order in which they were recorded.
    if (recorded)
        std::stable_sort(events.begin(), events.end(),
                         [](const CollisionEventRecord& a, const CollisionEventRecord& b)
                         { return a.targetInstanceID < b.targetInstanceID; });
}

// Shares one frame's rays among the systems with world collisions. Entries at quality 0 get a ray
// per particle outside the budget. The others get an equal share first, and what small systems
// leave over goes to those that need more, in list order. With a budget of 100 for systems of 10
// and 200 particles, the first gets 10 and the second 50 + 40 = 90. The pointers in an entry lead
// to counters that must survive from frame to frame.
void DistributeRaycastBudget(RaycastBudgetEntry* entries, size_t count, int32_t qualityBudget)
{
    size_t shared = 0;
    for (size_t i = 0; i < count; ++i)
    {
        RaycastBudgetEntry& e = entries[i];
        if (e.quality != *e.lastQuality)
        {
            // A new quality raycasts at once, then every interval + 1 frames (frames 1, 6, 11 at
            // low quality).
            *e.interval = e.quality == 2 ? 4 : 0;
            *e.countdown = 0;
            *e.lastQuality = e.quality;
        }
        e.budget = 0;
        // A system whose countdown is still running gets no rays in this frame.
        e.takesPart = e.takesPart && *e.countdown == 0;
        if (e.takesPart && e.quality == 0)
            e.budget = e.particleCount;
        else if (e.takesPart)
            ++shared;
    }
    if (shared > 0)
    {
        int64_t B = qualityBudget;
        // Counted in 64 bits with a floor of 0, so a negative budget gives no rays instead of a
        // huge unsigned number.
        const int64_t share = std::max<int64_t>(B / int64_t(shared), 0);
        for (size_t i = 0; i < count; ++i)
            if (entries[i].takesPart && entries[i].quality != 0)
            {
                entries[i].budget = uint32_t(std::min<int64_t>(share, entries[i].particleCount));
                B = std::max<int64_t>(B - entries[i].budget, 0);
            }
        for (size_t i = 0; i < count; ++i)
            if (entries[i].takesPart && entries[i].quality != 0)
            {
                // What the system could still use, limited by what is left. Earlier entries are
                // served first, so late ones may get nothing extra.
                const int64_t more =
                    std::min<int64_t>(int64_t(entries[i].particleCount) - entries[i].budget, B);
                entries[i].budget += uint32_t(std::max<int64_t>(more, 0));
                B = std::max<int64_t>(B - more, 0);
            }
    }
    // Runs for all entries, including those that took no part, so the rhythm of a system does not
    // depend on whether it had particles to cast.
    for (size_t i = 0; i < count; ++i)
    {
        int32_t& countdown = *entries[i].countdown;
        countdown = countdown > 0 ? countdown - 1 : *entries[i].interval;
    }
}

// ---- Sub-emitters --------------------------------------------------------------------------

int SubModule::GetEmitters(int kind, ParticleSystem* out[2]) const
{
    if (kind < 0 || kind > 2)
        return 0;
    int count = 0;
    for (int i = 0; i < 2; ++i)
    {
        const PPtr<ParticleSystem>& reference = targets[kind * 2 + i];
        ParticleSystem* target = reference.IsNull() ? nullptr : static_cast<ParticleSystem*>(reference);
        if (target != nullptr)
            out[count++] = target;
    }
    return count;
}

// Resolves the references again at each call, so a target that has been removed since is no longer
// counted.
int SubModule::CountEmitters(int kind) const
{
    ParticleSystem* targets[2];
    return GetEmitters(kind, targets);
}
