#pragma once
// Joint2D (class 230, abstract) and AnchoredJoint2D (class 229, abstract): the base of the
// 2D joint components. A joint ties the solver body of its game object's Rigidbody2D (body
// A) to that of the connected Rigidbody2D, or to the ground body when none is connected
// (body B), while it is enabled on an active game object. DistanceJoint2D (class 232) keeps
// the anchors at a fixed distance.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Serialization/PPtr.h"

class Rigidbody2D;

class Joint2D : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Joint2D, "Joint2D", Behaviour, 230, true, false)
public:
    enum
    {
        kSerializedVersion = 3
    };
    Joint2D(MemLabelId label, ObjectCreationMode mode);
    ~Joint2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Each kind builds its definition and hands it to CreateSolverJoint.
    virtual void CreateJoint() = 0;
    virtual void DestroyJoint(bool forget);
    void RecreateJoint(bool forget);

    SolverBody2D* GetBodyA() const;
    SolverBody2D* GetBodyB() const;
    void SetConnectedBody(int32_t instanceID);
    Rigidbody2D* GetConnectedBody() const;
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    SolverJoint2D* GetSolverJoint() const { return m_Joint; }

protected:
    void CreateSolverJoint(SolverJointDef2D& def);
    // The common preconditions: this game object active, and a connected body's too.
    bool MayCreate() const;
    bool LiveAndEnabled() const { return IsActive() && GetEnabled(); }

    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    int32_t m_LastConnectedBody = 0;
    SolverJoint2D* m_Joint = nullptr;
};

class AnchoredJoint2D : public Joint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(AnchoredJoint2D, "AnchoredJoint2D", Joint2D, 229, true, false)
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);

protected:
    // The anchors of a definition: this one scaled by this transform's lossy scale, the
    // connected one by the connected body's (unscaled on the ground body).
    Vector2f ScaledAnchor() const;
    Vector2f ScaledConnectedAnchor() const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};

class DistanceJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(DistanceJoint2D, "DistanceJoint2D", AnchoredJoint2D, 232, false, false)
public:
    DistanceJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~DistanceJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool only);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

private:
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

// A joint motor: target speed and the largest force (or torque) it may apply.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    static const char* GetTypeString() { return "JointMotor2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

// A wheel's suspension: damping ratio, frequency and the axis direction in degrees.
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// SpringJoint2D (class 231): the anchors held at a distance through a spring.
class SpringJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(SpringJoint2D, "SpringJoint2D", AnchoredJoint2D, 231, false, false)
public:
    SpringJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~SpringJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

private:
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

// WheelJoint2D (class 235): the connected body turns freely about the anchor and moves along
// the suspension axis against a spring, with an optional motor; never joined to the world.
class WheelJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(WheelJoint2D, "WheelJoint2D", AnchoredJoint2D, 235, false, false)
public:
    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~WheelJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};

// Angle limits of a hinge, in degrees.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

// Translation limits of a slider.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

// HingeJoint2D (class 233): the anchors pinned together, the bodies turning about them, with
// an optional motor and angle limits, through the solver's revolute joint. Angles are degrees
// here and radians in the solver.
class HingeJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(HingeJoint2D, "HingeJoint2D", AnchoredJoint2D, 233, false, false)
public:
    HingeJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~HingeJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;
    void DestroyJoint(bool forget) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The definition CreateJoint hands to the solver.
    void FillDefinition(RevoluteSolverJointDef2D& def) const;
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointAngleLimits2D& limits);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }

    // Read-outs of the running joint; 0 without one (and for a time step below 0.0001).
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    float GetMotorTorque(float timeStep) const;

private:
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
    bool m_UseSavedReferenceAngle = false;
    float m_SavedReferenceAngle = 0.0f;
};

// SliderJoint2D (class 234): the connected body slides along one axis of this body, with an
// optional motor and translation limits, through the solver's prismatic joint.
class SliderJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(SliderJoint2D, "SliderJoint2D", AnchoredJoint2D, 234, false, false)
public:
    SliderJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~SliderJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;
    void DestroyJoint(bool forget) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void FillDefinition(PrismaticSolverJointDef2D& def) const;
    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointTranslationLimits2D& limits);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }

    // Read-outs of the running joint; 0 without one (and for a time step below 0.0001). The
    // joint speed is in the solver's linear units per second.
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    float GetMotorForce(float timeStep) const;

private:
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseSavedReferenceAngle = false;
    float m_SavedReferenceAngle = 0.0f;
};
