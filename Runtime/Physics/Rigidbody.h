#pragma once
// Rigidbody (class 54): makes its game object a simulated body. It owns one kit dynamic
// actor that the colliders of its game object and of descendants without a nearer rigid body
// hang their shapes on, keeps the serialized body settings, mass and inertia in step with the
// shapes, applies constraints and converts the engine's force modes into the kit's.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>

namespace physx
{
class PxRigidActor;
class PxRigidDynamic;
class PxVehicleNoDrive;
struct PxWheelQueryResult;
struct PxVec3;
struct PxQuat;
} // namespace physx

class Rigidbody : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Rigidbody, "Rigidbody", Zelva::Component, 54, false, true)
public:
    enum
    {
        kSerializedVersion = 2
    };
    // Engine force modes.
    enum ForceMode
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 5
    };
    // Bits of the constraints mask (stored, serialized and set by scripts as this int): the
    // position freezes per axis, then the rotation freezes per axis; bit 0 is unused. The axis
    // bits run X, Y, Z, so kFreezePositionX << axis is the bit of axis 0, 1 or 2.
    enum ConstraintFlags : int32_t
    {
        kFreezePositionX = 1 << 1,
        kFreezePositionY = 1 << 2,
        kFreezePositionZ = 1 << 3,
        kFreezeRotationX = 1 << 4,
        kFreezeRotationY = 1 << 5,
        kFreezeRotationZ = 1 << 6,
        kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ
    };

    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(bool inScene);
    // With a replacement, the joints that hold to the old actor move to it.
    void DestroyActor(bool recreateColliders, physx::PxRigidActor* replacement = nullptr);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void WakeUp();
    void SetPoseFromTransform();
    void UpdateInterpolationRecord();
    void TransformChanged(uint32_t mask);

    float GetMass() const;
    void SetMass(float mass);
    float GetStoredMass() const { return m_Mass; }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    void SetFreezeRotation(bool freeze);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    void SetInterpolation(int interpolation);
    int GetInterpolation() const { return m_Interpolate; }
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    // The rotation of the centre-of-mass frame (the inertia tensor's axes).
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Quaternionf GetInertiaTensorRotation() const;
    void SetCenterOfMass(const Vector3f& centre);
    Vector3f GetCenterOfMass() const;
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                           int mode);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    void SetDensity(float density);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    // Root motion of an animator (the built-in animator-move message): the delta position,
    // the new rotation, the gravity weight and the handled flag.
    struct RootMotion
    {
        Vector3f deltaPosition;
        Quaternionf rotation;
        float gravityWeight;
        bool handled;
    };
    void ApplyRootMotion(RootMotion& motion);
    bool IsSleeping() const;
    void Sleep();
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const;

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    // The vehicle its wheel colliders make of the actor, with one query result per wheel, and
    // its index in the vehicle registry (-1 without a vehicle).
    physx::PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    physx::PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    int GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicle(physx::PxVehicleNoDrive* vehicle, physx::PxWheelQueryResult* results, int index)
    {
        m_Vehicle = vehicle;
        m_WheelQueryResults = results;
        m_VehicleIndex = index;
    }
    void SetVehicleIndex(int index) { m_VehicleIndex = index; }
    bool IsInScene() const { return m_InScene; }
    bool GetImplicitMassProperties() const { return m_ImplicitMassProperties; }
    int GetRuntimeFlags() const { return m_RuntimeFlags; }
    PhysicsManager::InterpolationNode* GetInterpolationRecord() const { return m_Interpolation; }
    RigidbodyListNode& GetDepthNode() { return m_DepthNode; }

private:
    bool CheckQuaternion(const Quaternionf& q) const;
    void SetKinematicTargetPart(const physx::PxVec3* position, const physx::PxQuat* rotation);

    RigidbodyListNode m_DepthNode;
    physx::PxRigidDynamic* m_Actor = nullptr;
    physx::PxVehicleNoDrive* m_Vehicle = nullptr;
    physx::PxWheelQueryResult* m_WheelQueryResults = nullptr;
    int m_VehicleIndex = -1;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    bool m_InScene = false;
    bool m_ImplicitMassProperties = true;
    int m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    int m_RuntimeFlags = 0;
    PhysicsManager::InterpolationNode* m_Interpolation = nullptr;
};
