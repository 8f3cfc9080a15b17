/*
 * Keeps the joint's settings beside the kit joint instead of reading them back from it, so the
 * getters give the stored values, angles in degrees, whether or not a kit joint exists.
 */
#pragma once
// CharacterJoint (144): a ball and socket on a kit D6 joint with locked linear axes, twist
// limits about the axis and a swing cone from two swing limits, in degrees.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointParameters.h"

class CharacterJoint : public Joint
{
    ZELVA_DECLARE_OBJECT_CLASS(CharacterJoint, "CharacterJoint", Joint, 144, false, true)
public:
    CharacterJoint(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    virtual void SetSwingAxis(const Vector3f& axis);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    bool GetEnableProjection() const { return m_EnableProjection; }
    void SetEnableProjection(bool value);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float value);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float value);

private:
    // Shared body of the two swing setters: first picks swing 1, the cone's y angle, otherwise
    // swing 2, the z angle.
    void SetSwingLimit(const SoftJointLimit& limit, bool first);
    // Sends one end, already stored and clamped, to the kit; low tells which end it is.
    void ApplyTwistLimit(const SoftJointLimit& stored, bool low);

    // Need not be perpendicular to the joint's axis: CalculateGlobalHingeSpace straightens a copy,
    // and this field keeps what was given.
    Vector3f m_SwingAxis;
    // One spring serves both twist ends, as the kit's limit pair holds just one; the swing spring
    // below does the same for the cone.
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    // The two tolerances below reach the kit even while this is false, but matter only once
    // projection is on.
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};
