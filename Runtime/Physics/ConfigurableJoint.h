/*
 * Keeps the settings of a joint with six degrees of freedom in plain members and declares how they
 * reach the kit. The getters read those members and not the kit, so they answer before a kit joint
 * exists. The base class drives the rest: it calls Create while the game object is active, and
 * CalculateGlobalHingeSpace whenever it writes the joint frames, and both are overridden here.
 */
#pragma once
// ConfigurableJoint (153): the kit D6 joint almost one to one: a motion per degree of freedom,
// soft limits, drives towards a target pose, projection, a world-space frame and swapped
// bodies. Every change of a motion, limit, spring, drive or projection setting writes the
// whole configuration again.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointParameters.h"

class ConfigurableJoint : public Joint
{
    ZELVA_DECLARE_OBJECT_CLASS(ConfigurableJoint, "ConfigurableJoint", Joint, 153, false, true)
public:
    ConfigurableJoint(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    // Joint::AwakeFromLoad and Joint::SetConnectedBody call this on an active game object even
    // when a kit joint is already held, so it must stand being run again.
    void Create() override;
    // Joint::UpdateJointFrames takes the anchor, axis and normal from here in world space and
    // orients both bodies' frames by them. Axis and normal have to be perpendicular and of unit
    // length, since they become two directions of a rotation matrix.
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    virtual void SetSecondaryAxis(const Vector3f& axis);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }

    // Motions: 0 locked, 1 limited, 2 free; axis 0-2 linear x, y, z, 3-5 angular x, y, z.
    int GetMotion(int axis) const { return m_Motions[axis]; }
    void SetMotion(int axis, int motion);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    // Angular x has separate low and high limits that share one spring; angular y and z have one
    // limit each and share another.
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit);
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float distance);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float angle);
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    // Drives: 0-2 x, y, z; 3 angular YZ; 4 angular X; 5 slerp.
    const JointDrive& GetDrive(int index) const { return *Drives()[index]; }
    // To change one field of a drive, copy what GetDrive returns, edit the copy and pass it here;
    // the returned reference is const.
    void SetDrive(int index, const JointDrive& drive);
    void SetRotationDriveMode(int mode);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& position);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    void SetProjectionMode(int mode);
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetSwapBodies(bool value);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetConfiguredInWorldSpace(bool value);

    // Writes the whole configuration to the kit joint.
    void SetupD6();

private:
    JointDrive* const* Drives() const { return m_DrivePointers; }
    void ApplyValueRules();

    // Indexed by the axis numbers given at GetMotion, which does no range check: 4 is angular y,
    // and 6 would read past the end.
    int m_Motions[6];
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive, m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    // Follows the index order given at GetDrive, which is also the declaration order of the drives
    // above. GetDrive dereferences an entry directly, so all six must point at live drives; a
    // memberwise copy of the joint would copy the addresses, not the drives.
    JointDrive* m_DrivePointers[6];
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};
