/*
 * Bounces an emitter's particles off scene colliders, working backwards from where each particle
 * already stands. UpdateParticleCollider rebuilds a particle's last step from its velocity and the
 * frame time, raycasts along it in world space, then writes the result back in the space the
 * emitter uses. The particles must have been moved before the call, since the ray starts one step
 * behind the current position. The constructor and Reset give the settings the same defaults, and
 * Transfer carries them to and from serialized data.
 */
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"

#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>

WorldParticleCollider::WorldParticleCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_BounceFactor(0.5f), m_CollisionEnergyLoss(0.0f), m_CollidesWith(0xFFFFFFFFu),
      m_SendCollisionMessage(false), m_MinKillVelocity(0.0f)
{
}

template <class TransferFunction> void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool takes a single byte, so padding is needed to bring the next float back to an
    // aligned offset.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

void WorldParticleCollider::UpdateParticleCollider(LegacyParticleArray& particles, ParticleEmitterInfo& info,
                                                   float deltaTime)
{
    const IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr || m_GameObject == nullptr)
        return;
    // Local space: particles are moved into the world by the emitter's position and rotation.
    Matrix3x3f rotation;
    Vector3f translation(0.0f, 0.0f, 0.0f);
    Matrix4x4f toWorld;
    const bool local = !info.useWorldSpace;
    if (local)
    {
        Transform* transform = m_GameObject->QueryComponentTransform();
        // This matrix has no scale, so its 3x3 part is a pure rotation and the transpose is enough
        // to undo it below.
        toWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f();
        rotation = toWorld;
        translation = toWorld.GetPosition();
    }
    for (size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        // Slightly over half the size, so a bounced particle rests just clear of the surface.
        const float radius = p.size * 0.51f;
        const Vector3f velocity = local ? rotation.MultiplyVector3(p.velocity) : p.velocity;
        const Vector3f position = local ? toWorld.MultiplyPoint3(p.position) : p.position;
        const Vector3f step = velocity * deltaTime;
        const float length = Magnitude(step);
        RaycastHit hit;
        // The length test runs first, so a particle at rest never reaches the division by length.
        if (length < 0.00001f || !raycast->Raycast(Ray(position - step, step / length),
                                                   length + p.size * 0.5f, m_CollidesWith.m_Bits, 0, hit))
        {
            ++i;
            continue;
        }
        const Vector3f scaled = velocity * m_BounceFactor;
        // Mirrors the damped velocity about the surface: (3, -4, 0) at factor 0.5 is (1.5, -2, 0),
        // and a normal of (0, 1, 0) turns it into (1.5, 2, 0).
        const Vector3f reflected = scaled - hit.normal * (2.0f * Dot(scaled, hit.normal));
        const Vector3f placed = hit.point + hit.normal * radius;
        if (local)
        {
            p.position = rotation.MultiplyVector3Transpose(placed - translation);
            p.velocity = rotation.MultiplyVector3Transpose(reflected);
        }
        else
        {
            p.position = placed;
            p.velocity = reflected;
        }
        if (m_SendCollisionMessage && hit.collider != nullptr)
            if (Zelva::GameObject* other = static_cast<Zelva::Component*>(hit.collider)->GetGameObjectPtr())
            {
                Zelva::GameObject* own = m_GameObject;
                own->SendMessage(kParticleCollisionEvent, other, Zelva::GameObject::GetClassIDStatic());
                other->SendMessage(kParticleCollisionEvent, own, Zelva::GameObject::GetClassIDStatic());
            }
        p.energy -= m_CollisionEnergyLoss;
        // Compares squares to avoid a root: a speed of 2.5 gives 6.25, which is below 9 for a
        // minimum of 3, so that particle goes.
        if (p.energy <= 0.0f || SqrMagnitude(p.velocity) < m_MinKillVelocity * m_MinKillVelocity)
        {
            // The index stays where it is after a kill, so the same slot is tested again against
            // the new size.
            KillLegacyParticle(particles, i);
            continue;
        }
        info.bounds.Encapsulate(p.position);
        ++i;
    }
}
