#pragma once
// The legacy particle emitter base (88): the particles of one legacy effect, their timed and
// explicit emission, the frame update of the emitter and its companions on the game object
// (animator, world collider, renderer), and the exchange of particles with scripts. The
// emitters to update sit in one process-wide list, oldest insertion updated first.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdint>

// One legacy particle; position and velocity in world space, or in the emitter's space
// (its position and rotation, no scale) when the emitter does not simulate in world space.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds left
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "a legacy particle is twelve 32-bit words");

typedef dynamic_array<LegacyParticle> LegacyParticleArray;

// Removes particle i by moving the last one into its place (particle order is not kept).
inline void KillLegacyParticle(LegacyParticleArray& particles, size_t i)
{
    particles[i] = particles[particles.size() - 1];
    particles.pop_back();
}

// The managed particle exchanged with scripts (rotations in degrees, colour as floats).
struct LegacyScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};
static_assert(sizeof(LegacyScriptParticle) == 60, "a managed particle is 60 bytes");

// What the emitter tells its companions each frame.
struct ParticleEmitterInfo
{
    MinMaxAABB bounds; // of the particle positions, in particle space
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

enum
{
    kMaxLegacyParticles = 16250
};

// The four generators of the legacy particles, each reseeded to its seed after a scene load.
enum LegacyParticleGenerator
{
    kEmissionRateGenerator = 0, // seed 5
    kEllipsoidGenerator = 1,    // seed 3
    kMeshGenerator = 2,         // seed 4
    kAnimatorGenerator = 3      // seed 2
};
Rand& GetLegacyParticleRand(LegacyParticleGenerator which);
void ReseedLegacyParticleRand(LegacyParticleGenerator which);

// Random helpers of the legacy emitters (each draw one float of the generator in [0, 1]).
Vector3f RandomUnitVector(Rand& generator);
Vector3f RandomPointInsideUnitSphere(Rand& generator);

class ParticleEmitter : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(ParticleEmitter, "ParticleEmitter", Zelva::Component, 88, true, false)
public:
    ParticleEmitter(MemLabelId label, ObjectCreationMode mode);
    ~ParticleEmitter() override;
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    void Deactivate(Zelva::DeactivateOperation operation) override;

    // The frame hook: every listed emitter, oldest first; nothing below 0.0001 s.
    static void UpdateParticleEmitters();
    // This emitter, then its animator, world collider and renderer (also the script Simulate).
    void UpdateParticleSystem(float deltaTime);
    void TimedEmit(float deltaTime);
    void Emit(unsigned count, float invDeltaTime);
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                      const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees);
    void SetParticles(const LegacyScriptParticle* particles, int count);
    void ReadParticles(LegacyScriptParticle* out, int first, int count) const;
    void ClearParticles();
    void SetEmit(bool emit);
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void ResetEmitterPosition();
    void UpdateListMembership(bool active);
    bool IsInList() const { return m_ListNode.next != nullptr; }

    // Sets the energy of a new particle from the generator; the frame's dt is added so the
    // animator's step of the same frame leaves the full life.
    void InitParticleEnergy(Rand& generator, LegacyParticle& particle, float deltaTime) const;

    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    ParticleEmitterInfo& GetInfo() { return m_Info; }
    const ParticleEmitterInfo& GetInfo() const { return m_Info; }

    bool GetEnabled() const { return m_Enabled; }
    bool GetEmit() const { return m_Emit; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }
    float GetMinSize() const { return m_MinSize; }
    void SetMinSize(float value) { m_MinSize = value; }
    float GetMaxSize() const { return m_MaxSize; }
    void SetMaxSize(float value) { m_MaxSize = value; }
    float GetMinEnergy() const { return m_MinEnergy; }
    void SetMinEnergy(float value) { m_MinEnergy = value; }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    void SetMaxEnergy(float value) { m_MaxEnergy = value; }
    float GetMinEmission() const { return m_MinEmission; }
    void SetMinEmission(float value) { m_MinEmission = value; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMaxEmission(float value) { m_MaxEmission = value; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& value) { m_WorldVelocity = value; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& value) { m_LocalVelocity = value; }
    const Vector3f& GetRndVelocity() const { return m_RndVelocity; }
    void SetRndVelocity(const Vector3f& value) { m_RndVelocity = value; }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float value) { m_EmitterVelocityScale = value; }
    const Vector3f& GetTangentVelocity() const { return m_TangentVelocity; }
    void SetTangentVelocity(const Vector3f& value) { m_TangentVelocity = value; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float value) { m_AngularVelocity = value; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    void SetRndAngularVelocity(float value) { m_RndAngularVelocity = value; }
    bool GetRndRotation() const { return m_RndRotation; }
    void SetRndRotation(bool value) { m_RndRotation = value; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }

protected:
    // Initialises the particles from `first` to the end (already appended, zero-filled) and
    // adds their positions to the info bounds; an emitter with nowhere to place them shrinks
    // the array back to `first`.
    virtual void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                const Matrix3x3f& rotation, int first) = 0;
    // The emitter's velocity and rotation for new particles (world space: the transform's
    // rotation and the emitter's own motion).
    void CalcEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime);
    void UpdateListMembershipFromGameObject() { UpdateListMembership(IsActive()); }

    // The steps every new particle shares, in the order of their draws from the generator:
    // its place between the last and this frame's emitter position (two draws; the caller
    // adds the turned offset), a random velocity in the rndVelocity box turned by the
    // rotation (three), rotation and angular velocity (one or two), size and opaque white (one).
    void SpreadInFrame(Rand& generator, LegacyParticle& particle, const Vector3f& velocity,
                       float deltaTime) const;
    void AddRandomVelocity(Rand& generator, LegacyParticle& particle, const Matrix3x3f& rotation) const;
    void SetRandomRotation(Rand& generator, LegacyParticle& particle) const;
    void SetRandomSizeAndWhite(Rand& generator, LegacyParticle& particle) const;

    bool m_Enabled;
    bool m_Emit;
    bool m_OneShot;
    float m_MinSize, m_MaxSize;
    float m_MinEnergy, m_MaxEnergy;
    float m_MinEmission, m_MaxEmission;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_RndVelocity;
    float m_EmitterVelocityScale;
    Vector3f m_TangentVelocity;
    float m_AngularVelocity;
    float m_RndAngularVelocity;
    bool m_RndRotation;
    bool m_UseWorldSpace;
    LegacyParticleArray m_Particles;
    float m_EmissionAccumulator;
    Vector3f m_CurrentPosition;
    Vector3f m_PreviousPosition;
    bool m_FirstFrame;
    ParticleEmitterInfo m_Info;

public:
    // A node of the emitter list (both links null while out of it).
    struct ListNode
    {
        ListNode* next = nullptr;
        ListNode* previous = nullptr;
        ParticleEmitter* emitter = nullptr;
    };

private:
    ListNode m_ListNode;
};
