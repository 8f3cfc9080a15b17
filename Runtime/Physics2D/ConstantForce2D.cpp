/*
 * Applies a stored force, relative force and torque to the Rigidbody2D on the same game object at
 * each fixed update. PhysicsUpdateBehaviour2D supplies the schedule: its list node joins the fixed
 * behaviour manager in AddToManager and leaves in RemoveFromManager. ConstantForce2D adds the
 * values and, in FixedUpdate, the pushes themselves.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D()
{
    // The list must not keep a node inside a destroyed object, even if RemoveFromManager did not
    // run.
    m_FixedUpdateNode.RemoveFromList();
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicsUpdateBehaviour2D)

ConstantForce2D::ConstantForce2D(MemLabelId label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode)
{
}

ConstantForce2D::~ConstantForce2D() = default;

template <class TransferFunction> void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One non-finite component clears its whole vector, while the other vector and the torque are
    // judged separately.
    for (Vector2f* field : {&m_Force, &m_RelativeForce})
        if (!IsFinite2D(field->x) || !IsFinite2D(field->y))
            *field = Vector2f(0.0f, 0.0f);
    if (!IsFinite2D(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    if (m_GameObject == nullptr)
        return;
    // Looked up anew in each call, so a body added or removed later needs no notice here.
    auto* body = static_cast<Rigidbody2D*>(
        m_GameObject->QueryComponentExactTypeImplementation(Rigidbody2D::GetClassIDStatic()));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, Rigidbody2D::kForce);
    body->AddRelativeForce(m_RelativeForce, Rigidbody2D::kForce);
    // m_Torque is stored in degrees, so 90 is passed on as about 1.5708.
    body->AddTorque(DegreesToRadians2D(m_Torque), Rigidbody2D::kForce);
}
