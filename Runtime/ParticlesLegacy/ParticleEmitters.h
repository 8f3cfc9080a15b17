/*
 * Declares two emitters that share the ParticleEmitter base and differ in how SetupParticles gives
 * new particles their starting state. The ellipsoid emitter needs only its radii and inner range.
 * The mesh emitter keeps a mesh reference, two mode switches, a normal velocity range and a cursor
 * that lasts between calls. The private helpers handle one particle at a time, so SetupParticles
 * is the entry point for a batch. The inline setters store what they are given and check nothing.
 */
#pragma once
// The two concrete legacy emitters: particles in an ellipsoid (or an ellipsoidal shell)
// around the emitter (15), or on the vertices or triangles of a mesh (87), each drawing its
// random values from its own generator in a fixed order so a scene replays identically.

#include "Runtime/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Serialization/PPtr.h"

class Mesh;

class EllipsoidParticleEmitter : public ParticleEmitter
{
    // The id 15 and the base class are fixed here. ParticleRenderer does not look for this id but
    // for 88, and treats the result as a ParticleEmitter, so the base must stay ParticleEmitter.
    ZELVA_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter", ParticleEmitter, 15,
                               false, false)
public:
    EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector3f& GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& value) { m_Ellipsoid = value; }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float value) { m_MinEmitterRange = value; }

protected:
    // Velocity and rotation are shared by the whole batch, while each particle is passed on by
    // reference to be filled in place.
    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                        int first) override;

private:
    void SetupParticle(LegacyParticle& particle, const Vector3f& velocity, const Matrix3x3f& rotation,
                       float deltaTime);

    Vector3f m_Ellipsoid;
    float m_MinEmitterRange;
};

class MeshParticleEmitter : public ParticleEmitter
{
    ZELVA_DECLARE_OBJECT_CLASS(MeshParticleEmitter, "MeshParticleEmitter", ParticleEmitter, 87, false, false)
public:
    MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;

    bool GetInterpolateTriangles() const { return m_InterpolateTriangles; }
    void SetInterpolateTriangles(bool value) { m_InterpolateTriangles = value; }
    bool GetSystematic() const { return m_Systematic; }
    void SetSystematic(bool value) { m_Systematic = value; }
    float GetMinNormalVelocity() const { return m_MinNormalVelocity; }
    // Neither end of the range is compared with the other here, so a minimum above the maximum is
    // stored as it is.
    void SetMinNormalVelocity(float value) { m_MinNormalVelocity = value; }
    float GetMaxNormalVelocity() const { return m_MaxNormalVelocity; }
    void SetMaxNormalVelocity(float value) { m_MaxNormalVelocity = value; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

protected:
    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                        int first) override;

private:
    // Only declared here. The helpers below take it by reference, so its layout can change without
    // touching this header.
    struct Source;
    void SetupParticleFromVertex(LegacyParticle& particle, const Source& source, size_t vertex,
                                 const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);
    // The corners are 16-bit indices, which limits the vertices they can name to 0 through 65535.
    void SetupParticleOnTriangle(LegacyParticle& particle, const Source& source, const uint16_t* corners,
                                 const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);
    void FinishParticle(LegacyParticle& particle, const Vector3f& offset, const Vector3f& normal,
                        const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);

    bool m_InterpolateTriangles;
    bool m_Systematic;
    float m_MinNormalVelocity;
    float m_MaxNormalVelocity;
    PPtr<Mesh> m_Mesh;
    // Has no accessor and starts at 0 in the class itself, unlike the fields above, which have no
    // initialiser here.
    int32_t m_VertexCursor = 0;
};
