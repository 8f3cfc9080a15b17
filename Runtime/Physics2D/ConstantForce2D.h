#pragma once
// PhysicsUpdateBehaviour2D (class 246, abstract): 2D components that act on their game
// object's Rigidbody2D once per fixed step through the fixed-update behaviour manager.
// ConstantForce2D (class 247) adds a world force, a body-relative force and a torque
// (stored in degrees) every fixed step.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D", Behaviour, 246, true,
                               false)
public:
    PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    BehaviourListNode m_FixedUpdateNode;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    ZELVA_DECLARE_OBJECT_CLASS(ConstantForce2D, "ConstantForce2D", PhysicsUpdateBehaviour2D, 247, false,
                               false)
public:
    ConstantForce2D(MemLabelId label, ObjectCreationMode mode);
    ~ConstantForce2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float degrees) { m_Torque = degrees; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque = 0.0f;
};
