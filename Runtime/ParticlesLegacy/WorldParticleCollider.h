#pragma once
// The legacy world particle collider (76): casts one ray per moving particle along the way it
// covered this frame and bounces it off the 3D physics world, optionally telling both game
// objects, and takes energy off or removes spent and slow particles.

#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class WorldParticleCollider : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(WorldParticleCollider, "WorldParticleCollider", Zelva::Component, 76, false,
                               false)
public:
    WorldParticleCollider(MemLabelId label, ObjectCreationMode mode);

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;

    void UpdateParticleCollider(LegacyParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float value) { m_BounceFactor = value; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith.m_Bits = mask; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool value) { m_SendCollisionMessage = value; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }

private:
    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    BitField m_CollidesWith;
    bool m_SendCollisionMessage;
    float m_MinKillVelocity;
};
