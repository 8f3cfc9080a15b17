/*
 * Applies four stored vectors to the Rigidbody on the same game object once per fixed step.
 * AddToManager and RemoveFromManager link and unlink the behaviour through one list node, and the
 * manager's list leads to FixedUpdate. The vectors are read afresh there, so a changed value
 * counts from the next step.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

ConstantForce::ConstantForce(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Force(0.0f, 0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f, 0.0f),
      m_Torque(0.0f, 0.0f, 0.0f), m_RelativeTorque(0.0f, 0.0f, 0.0f), m_FixedUpdateNode(this)
{
}

template <class TransferFunction> void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the order of the values in the stream; moving one misreads data
    // already written.
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    // Looked up anew in each step, so a Rigidbody added or removed later is noticed. The lookup
    // takes the exact class only.
    auto* body = m_GameObject != nullptr
                     ? static_cast<Rigidbody*>(
                           m_GameObject->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()))
                     : nullptr;
    if (body == nullptr)
    {
        // Logged again in each step for as long as the body is absent.
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.",
                          GetInstanceID());
        return;
    }
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}
