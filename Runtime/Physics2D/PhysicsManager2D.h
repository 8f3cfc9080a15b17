#pragma once
// The 2D physics manager behind IPhysics2D: it steps the solver world once per fixed step,
// writes the bodies' poses back into the transforms parent before child, delivers the step's
// collision and trigger messages and, once per frame, interpolates or extrapolates the poses
// of the rigid bodies that ask for it. It also keeps the collider pairs scripts told to
// ignore each other. Physics2DWorldState is the one record that holds the world, its static
// ground body, the contact tracker and the contact filter.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Interfaces/IPhysics2D.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class Collider2D;
class Rigidbody2D;
class SolverWorld2D;
class SolverBody2D;
class ContactTracker2D;
class ColliderContactFilter2D;
struct ContactRecord2D;
struct RaycastHit2D;
namespace Zelva
{
class GameObject;
}

// A node of the manager's intrusive lists (circular, with the list head as a node).
struct ListNode2D
{
    ListNode2D* prev = nullptr;
    ListNode2D* next = nullptr;
    // The object that holds the node (null for a list head), which the list's walks answer.
    void* holder = nullptr;
    bool IsLinked() const { return next != nullptr; }
    // A no-op for a node that is not linked.
    void Unlink();
    // Appends this node at the end of the list whose head is given.
    void AppendTo(ListNode2D& head);
    void MakeHead() { prev = next = this; }
};

// Per rigid body: the poses of the last two fixed steps, the last pose physics wrote, and
// the state of a kinematic move in force.
struct InterpolationState2D
{
    ListNode2D link;
    Rigidbody2D* owner = nullptr;
    Vector3f previousPosition;
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f writtenPosition;
    Quaternionf writtenRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f currentPosition;
    Quaternionf currentRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector2f savedVelocity;
    float savedAngularVelocity = 0.0f;
    bool writingTransform = false;
    bool valid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;

    void Reset(bool withPose);
    void Shift();
    void RestoreMovePosition();
    void RestoreMoveRotation();
};

class PhysicsManager2D : public IPhysics2D
{
public:
    enum
    {
        kDepthListCount = 64
    };

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    // IPhysics2D: the managed "Collision2D" of a collision message's data (kind 100007).
    MonoObject* ConvertContactToMono(const MessageData& data) override;

    // One fixed step (frame slot kPlayerLoopPhysics2DFixedUpdate) and the per-frame
    // interpolation (slot kPlayerLoopPhysics2DUpdate).
    void SimulateFixedStep();
    void Interpolate();
    // The interpolation at a frame time, the fixed time of the last step and the fixed step.
    void InterpolateAt(float now, float fixedTime, float fixedDt);

    // The 3D-ray query limited to one result (the camera's search for the 2D object under
    // the mouse); true when a hit was stored.
    bool GetRayIntersectionFirst(const Vector3f& origin, const Vector3f& direction, float distance,
                                 int layerMask, RaycastHit2D& hit) const override;
    // The receiver of a hit: the collider's attached rigid body's game object, else the
    // collider's own; null without a collider.
    Zelva::GameObject* GetHitGameObject(const RaycastHit2D& hit) const override;

    // The effectors that need a fixed-step pass.
    void AddEffector(ListNode2D& link) { link.AppendTo(m_EffectorList); }

    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);

    // While false the manager itself is writing transforms: colliders ignore the message
    // and rigid bodies follow only where they must. The second flag keeps rigid bodies out
    // of the transforms the interpolation writes.
    void SetTransformMessagesEnabled(bool on) { m_TransformMessagesEnabled = on; }
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    bool GetRigidbodyTransformMessagesEnabled() const { return m_RigidbodyTransformMessagesEnabled; }

    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    void ForgetCollider(const Collider2D& collider);
    size_t GetIgnoredPairCount() const { return m_IgnoredPairs.size(); }
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    // Forwarders to the contact tracker.
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    void SetPairStatesForCollider(const Collider2D& collider, int state);
    void RemovePairsOfCollider(const Collider2D& collider);
    void RemovePairsOfRigidbody(const Rigidbody2D& body);

    // The rigid bodies in write-back order (for tests and the benchmark).
    void CollectRigidbodies(std::vector<Rigidbody2D*>& out) const;
    bool IsInterpolationListDirty() const { return m_InterpolationListDirty; }
    void MarkInterpolationListDirty() { m_InterpolationListDirty = true; }

private:
    void WriteBack();

    std::set<std::pair<int32_t, int32_t>> m_IgnoredPairs;
    ListNode2D m_DepthLists[kDepthListCount];
    ListNode2D m_InterpolationList;
    ListNode2D m_EffectorList;
    std::vector<ClassIDType> m_ColliderClasses;
    bool m_TransformMessagesEnabled = true;
    bool m_RigidbodyTransformMessagesEnabled = true;
    bool m_InterpolationListDirty = true;
};

class Physics2DWorldState
{
public:
    static void Create();
    static void Destroy();
    static void CreateWorld(const Vector2f& gravity);
    static void DestroyWorld();
    // After the loaded scenes' objects were destroyed: an empty world is rebuilt with the
    // settings' gravity.
    static void ResetWorldIfEmpty();

    static SolverWorld2D* GetWorld();
    static SolverBody2D* GetGroundBody();
    static PhysicsManager2D* GetManager();
    static ContactTracker2D* GetTracker();
};

// The rotation helpers shared by the rigid body and the colliders: the turn about z of a
// rotation (w made non-negative first), as an angle in radians and as a rotation.
float QuaternionToZAngle2D(const Quaternionf& q);
Quaternionf ZOnlyRotation2D(const Quaternionf& q);
// The rotation with its turn about z replaced by the angle; tilts about x and y stay.
Quaternionf ReplaceTwistRotation(const Quaternionf& q, float angle);

// Registers the module's classes in the module's order (19, 50, 62, 53, 58, 60, 61, 68, 230, 229, 232, 246,
// 247).
void RegisterPhysics2DClasses();
