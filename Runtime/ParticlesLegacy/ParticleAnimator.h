#pragma once
// The legacy particle animator (12): ages the particles of its game object's emitter and
// removes the dead ones, animates their colour through five keys over their life, damps,
// pushes (constant and random force) and turns their velocity, moves and grows them, and can
// destroy its game object once the effect is over.

#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class ParticleAnimator : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(ParticleAnimator, "ParticleAnimator", Zelva::Component, 12, false, false)
public:
    ParticleAnimator(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdateAnimator(LegacyParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    bool WillAutoDestruct(const ParticleEmitterInfo& info) const;

    void GetColorAnimation(ColorRGBAf out[5]) const;
    void SetColorAnimation(const ColorRGBAf colors[5]);

    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool value) { m_DoesAnimateColor = value; }
    const Vector3f& GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& value) { m_WorldRotationAxis = value; }
    const Vector3f& GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& value) { m_LocalRotationAxis = value; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float value) { m_SizeGrow = value; }
    const Vector3f& GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& value) { m_RndForce = value; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value) { m_Damping = value; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool value) { m_StopSimulation = value; }
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    // As read from data: on keeps a state of 2.
    void SetAutodestruct(bool value) { m_Autodestruct = value ? (m_Autodestruct == 2 ? 2 : 1) : 0; }
    // As set by a script: on arms again (state 1), also from state 2.
    void SetAutodestructFromScript(bool value) { m_Autodestruct = value ? 1 : 0; }
    int GetAutodestructState() const { return m_Autodestruct; }

private:
    void UpdateParticles(LegacyParticleArray& particles, ParticleEmitterInfo& info, float deltaTime) const;

    bool m_DoesAnimateColor;
    ColorRGBA32 m_ColorAnimation[5];
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    float m_SizeGrow;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_Damping;
    bool m_StopSimulation;
    // 0 off, 1 armed, 2 armed and particles have existed.
    int m_Autodestruct;
};
