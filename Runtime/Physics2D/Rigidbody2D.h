#pragma once
// Rigidbody2D (class 50): makes its game object a moving 2D body. It owns one solver body
// in the 2D world, created from its transform and its fields, on which the colliders of its
// game object and of the children below it put their fixtures. Physics writes the transform
// after each fixed step; a script or animation that moves the transform moves the body.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cstdint>
#include <vector>

class Collider2D;

class Rigidbody2D : public Zelva::Component, public SolverBodyOwner2D
{
    ZELVA_DECLARE_OBJECT_CLASS(Rigidbody2D, "Rigidbody2D", Zelva::Component, 50, false, true)
public:
    enum
    {
        kSerializedVersion = 2
    };
    enum Constraints
    {
        kFreezePositionX = 0x1,
        kFreezePositionY = 0x2,
        kFreezeRotation = 0x4
    };

    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // What the solver asks of the body's owner.
    float GetMass() const override { return m_Mass; }
    bool IsInertiaOverridden() const override { return m_InertiaOverridden; }
    float GetInertiaOverride() const override { return m_InertiaOverride; }
    bool IsCentreOfMassOverridden() const override { return m_CentreOfMassOverridden; }
    Vector2f GetCentreOfMassOverride() const override { return m_CentreOfMassOverride; }
    void RebuildConstraints(bool noRecreate) override;

    void CreateBody();
    void DestroyBody(Zelva::DeactivateOperation operation = Zelva::kNormalDeactivate);
    void RecreateAttachedJoints();
    void ResetBody();
    void RecreateChildColliders();
    void RefilterAttachedColliders();
    // The rigid body a collider on the game object attaches to: its own when active and not
    // the excluded one, else the nearest such one up the parents.
    static Rigidbody2D* FindAttachedRigidbody2D(Zelva::GameObject* gameObject, const Rigidbody2D* exclude);

    void SetFreezeRotation(bool on);
    void SetConstraints(int value);
    int GetConstraints() const { return m_Constraints; }
    void SetIsKinematic(bool on);
    bool GetIsKinematic() const { return m_IsKinematic; }
    // Turns the body to the angle (radians) within the next step.
    void MoveRotation(float radians);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    float GetStoredMass() const { return m_Mass; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    int GetSleepingMode() const { return m_SleepingMode; }
    int GetCollisionDetection() const { return m_CollisionDetection; }
    // The linear velocity scripts see: the saved one while a kinematic move is pending.
    Vector2f GetVelocity() const;

    // Script-facing operations: angles in degrees (per second), radians inside the solver.
    enum ForceMode2D
    {
        kForce = 0,
        kImpulse = 1
    };
    void SetMass(float mass);
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& point);
    Vector2f GetWorldCenterOfMass() const;
    float GetInertia() const;
    void SetInertia(float value);
    void SetLinearDrag(float value);
    void SetAngularDrag(float value);
    void SetGravityScale(float value);
    void SetSleepMode(int mode);
    void SetCollisionDetectionMode(int mode);
    void SetSimulated(bool on);
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    void MovePosition(const Vector2f& target);
    void MoveRotationDegrees(float degrees);
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& point, int mode);
    void AddTorque(float torque, int mode);
    void Sleep();
    void WakeUp();
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouchingLayers(int layerMask) const;

    bool IsSimulated() const { return m_Body != nullptr && m_Body->IsActive(); }
    bool IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
    int GetAttachedColliders(std::vector<Collider2D*>& out) const;

    SolverBody2D* GetBody() const { return m_Body; }
    // False from a deactivation until the next awakening: a collider that looks for its body
    // then does not bring the body back.
    bool MayCreateBody() const { return !m_Deactivated; }
    SolverJoint2D* GetLockXJoint() const { return m_LockXJoint; }
    SolverJoint2D* GetLockYJoint() const { return m_LockYJoint; }
    InterpolationState2D& GetInterpolationState() { return m_Interpolation; }
    ListNode2D& GetDepthLink() { return m_DepthLink; }
    static Rigidbody2D* FromDepthLink(ListNode2D* node);

    void OnTransformChanged(uint32_t mask);

    // Root motion of an animator (the built-in animator-move message): the position and
    // rotation deltas of the frame, the gravity weight and the handled flag.
    struct RootMotion2D
    {
        Vector3f deltaPosition;
        // The root's new rotation (not a change): its turn about z is the body's new angle.
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        float gravityWeight = 0.0f;
        bool handled = false;
    };
    void OnAnimatorMove(RootMotion2D& motion);

private:
    bool PositionMovedSinceWrite(const Transform& transform) const;
    SolverJoint2D* MakeLockJoint(const Vector2f& axis);

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    uint8_t m_SleepingMode = 1;
    uint8_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;

    bool m_CentreOfMassOverridden = false;
    bool m_InertiaOverridden = false;
    Vector2f m_CentreOfMassOverride;
    float m_InertiaOverride = 1.0f;
    SolverBody2D* m_Body = nullptr;
    bool m_Deactivated = false;
    SolverJoint2D* m_LockXJoint = nullptr;
    SolverJoint2D* m_LockYJoint = nullptr;
    ListNode2D m_DepthLink;
    InterpolationState2D m_Interpolation;
};
