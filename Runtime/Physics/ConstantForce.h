/*
 * Holds two forces and two torques, one of each in world space and one in the body's own space.
 * The setters only store a value; it reaches the body in FixedUpdate, so several sets between two
 * steps leave just the last one in effect.
 */
#pragma once
// ConstantForce (75): pushes the Rigidbody of its game object every fixed step with a world and
// a local force and a world and a local torque.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

class ConstantForce : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(ConstantForce, "ConstantForce", Behaviour, 75, false, false)
public:
    ConstantForce(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& value) { m_RelativeForce = value; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& value) { m_Torque = value; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& value) { m_RelativeTorque = value; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    // The link in the fixed-update list. Adding and removing must pass this same node, and it is a
    // member, so its address stays valid for as long as the behaviour lives.
    BehaviourListNode m_FixedUpdateNode;
};
