#pragma once
// CharacterController (class 143): a collider that moves a character by explicit
// displacements instead of by forces. Its shape belongs to a kit capsule controller (an
// upright capsule that slides along walls and climbs steps) rather than to an actor of its
// own. All controllers share the one controller manager of the physics scene, one hit
// report and one controller-versus-controller filter. Main thread only.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>
#include <vector>

namespace physx
{
class PxController;
class PxControllerManager;
} // namespace physx

class CharacterController : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(CharacterController, "CharacterController", Collider, 143, false, true)
public:
    enum CollisionFlags : uint32_t
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4
    };

    CharacterController(MemLabelId label, ObjectCreationMode mode);
    ~CharacterController() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Registers the handler of the animator's built-in move message.
    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void SmartReset() override;
    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() const override;
    void Create(const Rigidbody* ignore) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t mask) override;

    // Moves by the displacement (world units); the collision flags of the move, 0 without a
    // kit controller.
    uint32_t Move(const Vector3f& motion);
    // Moves with the horizontal speed plus the gravity gathered while falling; whether the
    // controller is grounded afterwards.
    bool SimpleMove(const Vector3f& speed);
    // An animator's root motion: moves by the delta position with the gathered gravity weighed
    // in, then takes the rotation and marks the record handled. Nothing while disabled.
    void ApplyRootMotion(Rigidbody::RootMotion& motion);
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float limit);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);

    // The capsule sized by the transform's lossy world scale: kit radius r (the caps) and
    // kit height h (the cylinder between them).
    void ScaledCapsule(float& radius, float& height) const;
    physx::PxController* GetController() const { return m_Controller; }

    // One touch of a move, as the hit report records it.
    struct HitRecord
    {
        Collider* collider = nullptr;
        Vector3f point;
        Vector3f normal;
        Vector3f moveDirection;
        float moveLength = 0.0f;
    };
    // The touches recorded by the last move that were not taken out yet.
    static const std::vector<HitRecord>& PendingHits();
    // Takes the pending touches out, leaving none.
    static std::vector<HitRecord> TakePendingHits();

private:
    void ApplyScaledCapsule();
    void ApplyDetectCollisions();
    // Logs why the descriptor was refused; false when nothing was found.
    bool DiagnoseRefusal(float radius, float height) const;

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    physx::PxController* m_Controller = nullptr;
    bool m_DetectCollisions = true;
    bool m_MovingTransform = false;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_SimpleMoveVelocity;
    uint32_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
};

// The controller manager of the physics scene: made with the scene, released with it.
physx::PxControllerManager* GetControllerManager();
void CreateControllerManager();
void ReleaseControllerManager();
