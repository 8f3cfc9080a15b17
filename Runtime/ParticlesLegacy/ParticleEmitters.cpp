/*
 * Places and launches newly appended legacy particles, either within an ellipsoid or on the
 * vertices or triangles of a mesh. SetupParticles receives zero-filled entries from `first`
 * onwards, gives each its energy, position, velocity, spin, size and colour with the help of the
 * base class, and grows the info bounds by its position. Each emitter kind draws from its own
 * generator, shared by its instances and reseeded after a scene load. The order and number of
 * draws therefore decide what every later particle looks like, and moving a step that draws
 * changes the effect.
 */
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>

namespace
{
// A plain function without arguments, because the scene-load callback needs one address that can
// be registered and later unregistered.
void ReseedEllipsoid()
{
    ReseedLegacyParticleRand(kEllipsoidGenerator);
}

void ReseedMesh()
{
    ReseedLegacyParticleRand(kMeshGenerator);
}

// SetupParticles is given no time step, so it is fetched here. Without a time manager the step is
// 0, and new particles get no extra energy for the frame.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// The cube root offsets the growth of volume with radius, so points do not crowd at the centre.
// `minimumRange` is thus a fraction of the volume, not of the radius: with 0.125, k runs from 1 at
// r = 0 down to 0.5 at r = 1. With 0 the whole ellipsoid is filled, with 1 only its surface.
Vector3f RandomPointInEllipsoid(Rand& generator, const Vector3f& extents, float minimumRange)
{
    const Vector3f direction = RandomUnitVector(generator);
    const float r = generator.GetFloat();
    const float k = std::pow(r * minimumRange + (1.0f - r), 0.33333334f);
    return Scale(direction, extents) * k;
}

Vector3f RandomBarycentricCoord(Rand& generator)
{
    float r1 = generator.GetFloat();
    float r2 = generator.GetFloat();
    // Two free weights cover a square, twice the triangle. Folding the outer half back keeps the
    // third weight from going negative and the spread even: 0.7 and 0.6 become 0.3 and 0.4,
    // leaving 0.3.
    if (r1 + r2 > 1.0f)
    {
        r1 = 1.0f - r1;
        r2 = 1.0f - r2;
    }
    return Vector3f(r1, r2, 1.0f - r1 - r2);
}

// lo + (x mod (hi - lo)) of one 32-bit draw; lo when the range is empty.
uint32_t RangedRandom(Rand& generator, uint32_t lo, uint32_t hi)
{
    // Drawn before the range is tested, so an empty range still advances the generator by one
    // step. The test below also keeps the modulo from dividing by zero.
    const uint32_t x = generator.Get();
    return lo < hi ? lo + x % (hi - lo) : lo;
}

} // namespace

// EllipsoidParticleEmitter

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Ellipsoid(1.0f, 1.0f, 1.0f), m_MinEmitterRange(0.0f)
{
}

void EllipsoidParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().didLoadScene.Register(&ReseedEllipsoid);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().didLoadScene.Unregister(&ReseedEllipsoid);
}

// The calls fix the field order in the stream, so reordering them breaks data already written in
// binary form. The base fields come first.
template <class TransferFunction> void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 2048);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                              const Matrix3x3f& rotation, int first)
{
    const float deltaTime = FrameDeltaTime();
    for (size_t i = size_t(first); i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, rotation, deltaTime);
        m_Info.bounds.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& particle, const Vector3f& velocity,
                                             const Matrix3x3f& rotation, float deltaTime)
{
    Rand& generator = GetLegacyParticleRand(kEllipsoidGenerator);
    InitParticleEnergy(generator, particle, deltaTime);
    // The in-frame spread is drawn before the offset.
    SpreadInFrame(generator, particle, velocity, deltaTime);
    const Vector3f offset = RandomPointInEllipsoid(generator, m_Ellipsoid, m_MinEmitterRange);
    particle.position = particle.position + rotation.MultiplyVector3(offset);
    // Assigned, not added, so it has to come before the steps that add to the velocity.
    particle.velocity = velocity;
    AddRandomVelocity(generator, particle, rotation);
    SetRandomRotation(generator, particle);
    // Along the shape's directions, from the unturned offset.
    const Vector3f d1 = NormalizeSafe(Vector3f(offset.z, 0.0f, -offset.x));
    const Vector3f d2 = NormalizeSafe(Vector3f(offset.x, 0.0f, -offset.y));
    // Points from the centre out through the offset, so m_TangentVelocity.z is an outward speed:
    // offset (0, 3, 4) gives (0, 0.6, 0.8). It is still unturned, hence the rotation applied
    // below.
    const Vector3f d3 = NormalizeSafe(offset);
    particle.velocity = particle.velocity + rotation.MultiplyVector3(d1 * m_TangentVelocity.x);
    particle.velocity = particle.velocity + rotation.MultiplyVector3(d2 * m_TangentVelocity.y);
    particle.velocity = particle.velocity + rotation.MultiplyVector3(d3 * m_TangentVelocity.z);
    SetRandomSizeAndWhite(generator, particle);
}

// MeshParticleEmitter

// What a set-up reads of the mesh: positions, normals (may be absent), sub-mesh 0's indices.
struct MeshParticleEmitter::Source
{
    // The iterators and the index pointer refer to data owned elsewhere, so a Source must not
    // outlive the SetupParticles call that fills it.
    StrideIterator<Vector3f> positions;
    StrideIterator<Vector3f> normals;
    bool hasNormals = false;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
    Matrix3x3f scale;        // the transform's scale and shear
    Matrix3x3f normalMatrix; // inverse transpose of rotation x scale
};

MeshParticleEmitter::MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_InterpolateTriangles(false), m_Systematic(false), m_MinNormalVelocity(0.0f),
      m_MaxNormalVelocity(0.0f)
{
}

void MeshParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().didLoadScene.Register(&ReseedMesh);
}

void MeshParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().didLoadScene.Unregister(&ReseedMesh);
}

template <class TransferFunction> void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // Pads after the two bools so that the floats start on an aligned position.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::Reset()
{
    // Restores the same defaults as the constructor, so the two have to change together.
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                         const Matrix3x3f& rotation, int first)
{
    Source source;
    Matrix4x4f scaleDelta;
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    if (transform != nullptr)
        transform->CalculateTransformMatrixScaleDelta(scaleDelta);
    source.scale = scaleDelta;
    // The inverse transpose keeps normals perpendicular to a surface under uneven scale: scaling x
    // by 2 turns the direction (1, 1, 0) into (0.5, 1, 0). Because the rotation is included,
    // normals come out already turned, while offsets are only scaled and are turned later in
    // FinishParticle.
    source.normalMatrix = rotation;
    source.normalMatrix *= source.scale;
    source.normalMatrix.InvertTranspose();
    const float deltaTime = FrameDeltaTime();

    Mesh* mesh = m_Mesh;
    // The order matters: sub-mesh 0 may only be asked for once the count shows it exists. A mesh
    // without indices is unusable even for the modes that read only vertices.
    const bool usable = mesh != nullptr && mesh->GetSubMeshCount() > 0 &&
                        mesh->GetSubMesh(0).indexCount != 0 && mesh->GetVertexCount() != 0 &&
                        mesh->GetVertexBegin().GetPointer() != nullptr;
    if (usable)
    {
        source.positions = mesh->GetVertexBegin();
        source.normals = mesh->GetNormalBegin();
        source.hasNormals = source.normals.GetPointer() != nullptr;
        source.indices = mesh->GetSubMeshBuffer16(0);
        source.indexCount = mesh->GetSubMesh(0).indexCount;
        source.topology = mesh->GetSubMesh(0).topology;
        source.vertexCount = mesh->GetVertexCount();
        // With a count of 0 the triangle modes stop at the check for three indices below, while
        // the vertex modes carry on, as they read no indices.
        if (source.indices == nullptr)
            source.indexCount = 0;
    }
    else
    {
        // The emitter's own origin, without a normal.
        static Vector3f origin(0.0f, 0.0f, 0.0f);
        // Stride 0 makes each index read the same point. The point is static because the iterator
        // keeps its address after this block ends.
        source.positions = StrideIterator<Vector3f>(&origin, 0);
        source.vertexCount = 1;
    }

    const uint16_t* idx = source.indices;
    // Here k is the last index of a strip triangle, so it must be at least 2 and below the index
    // count. Strips repeat indices to join pieces: in 0 1 2 2 3, k = 3 names 1 2 2 and has no
    // area.
    auto degenerate = [idx](uint32_t k)
    { return idx[k - 2] == idx[k - 1] || idx[k - 1] == idx[k] || idx[k - 2] == idx[k]; };
    if (usable && !m_Systematic && m_InterpolateTriangles &&
        (source.topology == kPrimitiveTriangles || source.topology == kPrimitiveTriangleStrip))
    {
        // Index data too short for one triangle, or a strip of only degenerate triangles, has
        // nowhere to place a particle: the emitter emits nothing.
        bool any = source.indexCount >= 3;
        if (any && source.topology == kPrimitiveTriangleStrip)
        {
            any = false;
            // One proper triangle is enough. This scan is also what lets the search loop further
            // down end, since that loop redraws until it finds one.
            for (uint32_t k = 2; k < source.indexCount && !any; ++k)
                any = !degenerate(k);
        }
        if (!any)
        {
            // Drops only the particles appended for this call; those before `first` stay.
            particles.resize_uninitialized(size_t(first));
            return;
        }
    }

    Rand& generator = GetLegacyParticleRand(kMeshGenerator);
    for (size_t i = size_t(first); i < particles.size(); ++i)
    {
        LegacyParticle& particle = particles[i];
        if (!usable)
            SetupParticleFromVertex(particle, source, 0, velocity, rotation, deltaTime);
        else if (m_Systematic)
        {
            // The cursor lasts between calls, so emission resumes where it stopped. It is checked
            // before use because the mesh may since have been replaced by one with fewer vertices.
            if (m_VertexCursor < 0 || uint32_t(m_VertexCursor) >= source.vertexCount)
                m_VertexCursor = 0;
            SetupParticleFromVertex(particle, source, size_t(m_VertexCursor), velocity, rotation, deltaTime);
            if (uint32_t(++m_VertexCursor) >= source.vertexCount)
                m_VertexCursor = 0;
        }
        else if (m_InterpolateTriangles)
        {
            if (source.topology == kPrimitiveTriangles)
            {
                // Energy is drawn here, before the triangle is chosen, because
                // SetupParticleOnTriangle does not set it. The vertex path sets it itself.
                InitParticleEnergy(generator, particle, deltaTime);
                // The upper bound is exclusive and leftover indices are ignored: 13 indices give 4
                // triangles, t runs from 0 to 3, and t = 3 starts at index 9.
                const uint32_t t = RangedRandom(generator, 0, source.indexCount / 3);
                SetupParticleOnTriangle(particle, source, source.indices + 3 * t, velocity, rotation,
                                        deltaTime);
            }
            else if (source.topology == kPrimitiveTriangleStrip)
            {
                InitParticleEnergy(generator, particle, deltaTime);
                uint32_t k = RangedRandom(generator, 2, source.indexCount);
                // A degenerate pick is redrawn, then walked forward to the next proper triangle.
                // In 0 1 1 1 2 3 a redraw of k = 3 moves on to 5, the triangle 1 2 3. If the walk
                // reaches the end without success, the outer loop draws again.
                while (degenerate(k))
                {
                    k = RangedRandom(generator, 2, source.indexCount);
                    while (degenerate(k) && k + 1 < source.indexCount)
                        ++k;
                }
                SetupParticleOnTriangle(particle, source, idx + k - 2, velocity, rotation, deltaTime);
            }
            else
                // Other topologies have no triangles to place on: the particle stays
                // zero-filled and dies at the animator's next step.
                continue;
        }
        else
        {
            // The vertex is drawn before the energy, the reverse of the triangle branches.
            const uint32_t vertex = RangedRandom(generator, 0, source.vertexCount);
            SetupParticleFromVertex(particle, source, vertex, velocity, rotation, deltaTime);
        }
        // Particles skipped by the `continue` above do not get here, so their zero position does
        // not stretch the bounds.
        m_Info.bounds.Encapsulate(particle.position);
    }
}

// `vertex` must be below the vertex count, as it is not checked here. Without mesh normals the
// zero normal cancels the normal speed in FinishParticle.
void MeshParticleEmitter::SetupParticleFromVertex(LegacyParticle& particle, const Source& source,
                                                  size_t vertex, const Vector3f& velocity,
                                                  const Matrix3x3f& rotation, float deltaTime)
{
    Rand& generator = GetLegacyParticleRand(kMeshGenerator);
    InitParticleEnergy(generator, particle, deltaTime);
    const Vector3f offset = source.scale.MultiplyVector3(source.positions[vertex]);
    const Vector3f normal = source.hasNormals
                                ? NormalizeSafe(source.normalMatrix.MultiplyVector3(source.normals[vertex]))
                                : Vector3f(0.0f, 0.0f, 0.0f);
    FinishParticle(particle, offset, normal, velocity, rotation, deltaTime);
}

// Expects the energy to be set already and `corners` to point at three readable indices.
void MeshParticleEmitter::SetupParticleOnTriangle(LegacyParticle& particle, const Source& source,
                                                  const uint16_t* corners, const Vector3f& velocity,
                                                  const Matrix3x3f& rotation, float deltaTime)
{
    Rand& generator = GetLegacyParticleRand(kMeshGenerator);
    const Vector3f b = RandomBarycentricCoord(generator);
    // Indices past the vertices read nothing: the corner counts as the first vertex.
    auto corner = [&](int i) { return corners[i] < source.vertexCount ? size_t(corners[i]) : size_t(0); };
    // The weights add up to 1, so the point stays within the triangle. Blending happens in mesh
    // space, before the scale is applied.
    const Vector3f local = source.positions[corner(0)] * b.x + source.positions[corner(1)] * b.y +
                           source.positions[corner(2)] * b.z;
    const Vector3f offset = source.scale.MultiplyVector3(local);
    Vector3f normal(0.0f, 0.0f, 0.0f);
    // A blend of differing unit normals is shorter than 1, so it is normalised again to keep the
    // launch speed independent of the point chosen.
    if (source.hasNormals)
        normal = NormalizeSafe(source.normalMatrix.MultiplyVector3(source.normals[corner(0)] * b.x +
                                                                   source.normals[corner(1)] * b.y +
                                                                   source.normals[corner(2)] * b.z));
    FinishParticle(particle, offset, normal, velocity, rotation, deltaTime);
}

void MeshParticleEmitter::FinishParticle(LegacyParticle& particle, const Vector3f& offset,
                                         const Vector3f& normal, const Vector3f& velocity,
                                         const Matrix3x3f& rotation, float deltaTime)
{
    Rand& generator = GetLegacyParticleRand(kMeshGenerator);
    // Sets the base position that the turned offset is then added to, so it has to run first.
    SpreadInFrame(generator, particle, velocity, deltaTime);
    particle.position = particle.position + rotation.MultiplyVector3(offset);
    const float r = generator.GetFloat();
    // r = 0 gives the maximum and r = 1 the minimum: with 1 and 3, r = 0.25 gives 2.5. The draw is
    // made even when the normal is zero, so the number of draws does not depend on the mesh having
    // normals.
    const float speed = m_MaxNormalVelocity * (1.0f - r) + m_MinNormalVelocity * r;
    // The normal is used without the rotation because the normal matrix has already applied it;
    // turning it again would aim the particle off the surface normal.
    particle.velocity = normal * speed + velocity;
    AddRandomVelocity(generator, particle, rotation);
    SetRandomRotation(generator, particle);
    SetRandomSizeAndWhite(generator, particle);
}
