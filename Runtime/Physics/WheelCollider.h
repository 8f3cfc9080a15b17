#pragma once
// WheelCollider (class 146): one wheel of the kit vehicle without drive train that the wheels
// found on a rigid body's game object or below it make of the body's dynamic actor. A wheel
// has no shape: the vehicle registry casts its suspension ray and steps the vehicles. The
// wheel keeps its suspension, wheel and tyre set-up and its two friction curves (read in place
// by the tyre-force function), and answers the controls and wheel-state queries of scripts.
// At most 20 wheels per body; disabled slots are reused. Main thread only.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointParameters.h"

namespace physx
{
class PxVehicleNoDrive;
class PxVehicleWheelsSimData;
} // namespace physx

struct WheelFrictionCurve
{
    float extremumSlip;
    float extremumValue;
    float asymptoteSlip;
    float asymptoteValue;
    float stiffness;
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "m_ExtremumSlip");
        transfer.Transfer(extremumValue, "m_ExtremumValue");
        transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(asymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(stiffness, "m_Stiffness");
    }
};

// What a wheel touches: sixteen 32-bit words (four vectors, three floats, the collider).
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(WheelCollider, "WheelCollider", Collider, 146, false, true)
public:
    enum
    {
        kMaxWheelsPerVehicle = 20
    };

    WheelCollider(MemLabelId label, ObjectCreationMode mode);
    ~WheelCollider() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    bool SupportsMaterial() const override { return false; }
    bool SupportsIsTrigger() const override { return false; }
    void CreateIfActiveAndEnabled() override;
    void ScaleChanged() override {}
    Rigidbody* GetRigidbody() const override { return m_AttachedRigidbody; }
    void Create(const Rigidbody* ignore) override;
    void Cleanup() override;
    void TransformChanged(uint32_t mask) override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Friction[0]; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Friction[1]; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    // Degrees, clamped to [-360, 360]; not a number or below 0.00001 in size is 0.
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    float GetRpm() const;
    float GetSprungMass() const;
    bool IsGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    // Nothing is written without an attached rigid body.
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    // Logs "Invalid configuration of vehicle substeps." unless all three are above 0.
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    int GetWheelIndex() const { return m_WheelIndex; }
    // The wheel's offsets from the body's centre of mass (valid while it is part of a vehicle).
    Vector3f GetWheelCentreOffset() const;
    Vector3f GetSuspensionForceOffset() const;

    // The sprung masses of every enabled wheel of the vehicle for the total mass.
    static void UpdateVehicleSprungMasses(physx::PxVehicleNoDrive& vehicle, float totalMass);
    // The engine's tyre-force function (the shader data is a wheel's two friction curves).
    static void ComputeTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip,
                                 float camber, float wheelOmega, float wheelRadius, float recipWheelRadius,
                                 float restTireLoad, float normalisedTireLoad, float tireLoad, float gravity,
                                 float recipGravity, float& wheelTorque, float& tireLongForceMag,
                                 float& tireLatForceMag, float& tireAlignMoment);
    // A friction curve's value at a slip magnitude.
    static float EvaluateCurve(const WheelFrictionCurve& curve, float slip);

private:
    Rigidbody* FindRigidbody(const Rigidbody* ignore) const;
    physx::PxVehicleNoDrive* Vehicle() const;
    void AddWheel(Rigidbody& body);
    void SetUpWheel(physx::PxVehicleNoDrive& vehicle, physx::PxVehicleWheelsSimData& wheels, int w);
    void PlaceWheel(physx::PxVehicleWheelsSimData& wheels, int w) const;
    void ApplyForcePoints(physx::PxVehicleWheelsSimData& wheels, int w) const;
    void ApplySuspensionTravel(physx::PxVehicleWheelsSimData& wheels, int w) const;
    void ApplyWheelSize(physx::PxVehicleWheelsSimData& wheels, int w) const;
    float ScaleY() const;
    void WakeBody() const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    // Forward, then sideways: the tyre-force function reads the pair as one block.
    WheelFrictionCurve m_Friction[2];
    Rigidbody* m_AttachedRigidbody = nullptr;
    int32_t m_WheelIndex = -1;
};

// Every wheel of the body's vehicle leaves it, which frees the vehicle.
void ReleaseVehicleOf(Rigidbody& body);
