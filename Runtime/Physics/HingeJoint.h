#pragma once
// HingeJoint (59): rotation about one axis with optional limits, motor and spring. It holds a
// kit revolute joint, or a kit D6 joint while the spring is used without the motor; switching
// rebuilds the kit joint with the same frames. Its angle is the negative of the kit's twist.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointParameters.h"

class HingeJoint : public Joint
{
    ZELVA_DECLARE_OBJECT_CLASS(HingeJoint, "HingeJoint", Joint, 59, false, true)
public:
    HingeJoint(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;

    void Create() override;
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits);
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor& motor);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetSpring(const JointSpring& spring);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseSpring(bool value);
    // Degrees and degrees per second; 0 without a kit joint.
    float GetAngle() const;
    float GetVelocity() const;

private:
    void Build();
    bool HoldsD6() const;
    void ApplyUseLimits();
    void ApplyLimits();
    void ApplyMotor();
    void ApplySpring();
    void WakeActors();

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_RestRotation;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_UsesD6 = false;
};
