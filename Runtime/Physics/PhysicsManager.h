#pragma once
// PhysicsManager (class 55, context slot 9): the project's 3D physics settings and the owner
// of the kit's world. Its class initialisation starts the kit once per process (foundation,
// physics, cooking, the scene with the engine's filter), installs the five frame hooks and
// its clean-up tears it down again. It steps the scene in every fixed step, writes poses back
// in hierarchy order and delivers trigger, collision and joint-break messages.

#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/PhysicsCollision.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace physx
{
class PxPhysics;
class PxScene;
class PxCooking;
class PxFoundation;
class PxShape;
class PxMaterial;
struct PxFilterData;
} // namespace physx

class Collider;
class Rigidbody;

struct PhysicMaterialTag
{
    static const char* GetPPtrTypeString() { return "PPtr<PhysicMaterial>"; }
};
typedef PPtr<PhysicMaterialTag> PhysicMaterialRef;

// An intrusive list node of the depth lists.
struct RigidbodyListNode
{
    RigidbodyListNode* prev = nullptr;
    RigidbodyListNode* next = nullptr;
    Rigidbody* owner = nullptr;
    int list = -1;
    bool IsLinked() const { return list >= 0; }
};

class PhysicsManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(PhysicsManager, "PhysicsManager", GlobalGameManager, 55, false, false)
public:
    enum
    {
        kSerializedVersion = 2,
        kLayerCount = 32,
        kMaxDepth = 64
    };

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // After the objects of an unloaded scene were destroyed: when the kit scene holds no
    // actor any more, it is created again (with the adaptive-force setting, which the first
    // scene, made before the settings were read, could not have).
    static void RecreateSceneAfterUnload();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Scene queries. Rays have unit directions; trigger interaction 0 takes the
    // "m_QueriesHitTriggers" setting, 1 ignores trigger shapes, 2 reports them. A multi-hit
    // query's result lives in the manager until the next multi-hit query.
    bool CheckSphere(const Vector3f& position, float radius, uint32_t layerMask, int triggerInteraction);
    bool CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, uint32_t layerMask,
                      int triggerInteraction);
    bool RaycastTest(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction);
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask, int triggerInteraction);
    bool CapsuleCast(const Vector3f& start, const Vector3f& end, float radius, const Vector3f& direction,
                     float distance, RaycastHit& hit, uint32_t layerMask, int triggerInteraction);
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float distance, uint32_t layerMask,
                                              int triggerInteraction);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& start, const Vector3f& end, float radius,
                                                  const Vector3f& direction, float distance,
                                                  uint32_t layerMask, int triggerInteraction);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& position, float radius, uint32_t layerMask,
                                                int triggerInteraction);
    // Sweeps of a body's shapes against the layers its own layer collides with.
    bool SweepTest(Rigidbody& body, const Vector3f& direction, float distance, RaycastHit& hit,
                   int triggerInteraction);
    const std::vector<RaycastHit>& SweepTestAll(Rigidbody& body, const Vector3f& direction, float distance,
                                                int triggerInteraction);
    bool QueriesReportTriggers(int triggerInteraction) const
    {
        return triggerInteraction == 0 ? m_QueriesHitTriggers : triggerInteraction == 2;
    }

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int value);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    const PhysicMaterialRef& GetDefaultMaterialRef() const { return m_DefaultMaterial; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore);

    // The simulation filter of the scene (a plain function: the kit calls it per shape pair).
    static uint32_t SimulationFilter(uint32_t attributes0, physx::PxFilterData data0, uint32_t attributes1,
                                     physx::PxFilterData data1, uint32_t& pairFlags, const void*, uint32_t);
    // True when both filter records name colliders and the first ignores the second.
    static bool IsPairIgnored(const physx::PxFilterData& data0, const physx::PxFilterData& data1);

    // The collider handle table: the 32-bit identity in word 1 of a shape's filter data.
    static uint32_t AcquireColliderHandle(Collider* collider);
    static void ReleaseColliderHandle(uint32_t handle);
    static Collider* ColliderFromHandle(uint32_t handle);

    // Depth ordering of rigid bodies; depths of 63 and more share list 63 (with a message).
    void SetRigidbodyDepth(RigidbodyListNode& node, int depth);
    void UnlinkRigidbody(RigidbodyListNode& node);
    template <class F> void ForEachRigidbody(F f)
    {
        for (int d = 0; d < kMaxDepth; ++d)
            for (RigidbodyListNode* n = m_DepthLists[d].next; n != &m_DepthLists[d];)
            {
                RigidbodyListNode* next = n->next;
                f(*n->owner);
                n = next;
            }
    }

    // Interpolation records (kept by the rigid bodies).
    struct InterpolationNode
    {
        Rigidbody* body = nullptr;
        Vector3f position;
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        int reset = 1;
    };
    void AddInterpolation(InterpolationNode* node) { m_Interpolated.push_back(node); }
    void RemoveInterpolation(InterpolationNode* node);

    // Trigger-pair maintenance for colliders and rigid bodies.
    void ForgetCollider(Collider& collider);
    void ForgetRigidbody(Rigidbody& body);
    void ColliderWantsTriggerStay(Collider& collider);
    void RigidbodyWantsTriggerStay(Rigidbody& body);
    // Drops the shape from the step's queued reports and erases the trigger pairs it made from
    // both maps: the kit says nothing more of a removed shape, so such a pair would neither
    // stay nor exit (a shape made again in its place enters anew).
    void ForgetShape(physx::PxShape* shape);
    size_t GetTriggerStayCount() const { return m_TriggerStay.size(); }
    size_t GetTriggerPairCount() const { return m_Triggers.size(); }

    // The fixed-step simulation (frame slot kPlayerLoopPhysicsFixedUpdate). A step that is not
    // above zero (or not a number) is refused before it reaches the kit: the simulation stands
    // still, and one error says so until a valid step comes again.
    void FixedUpdate();
    // Interpolation and extrapolation after the fixed steps (slot kPlayerLoopPhysicsUpdate).
    void Interpolate();
    // Restores the simulated poses before the first fixed step (slot kPlayerLoopPhysicsPreFixedUpdate).
    void RestoreInterpolatedPoses();
    double GetSimulatedTime() const { return m_SimulatedTime; }
    bool NotificationsEnabled() const { return m_NotificationsEnabled; }

    // Whether class-wide transform notifications reach colliders (off while simulated and
    // interpolated poses are written to transforms).
    static bool TransformMessagesEnabled();
    // Whether transform notifications reach rigid bodies at all: off while interpolated poses are
    // shown, so that a drawn pose never moves the simulated body.
    static bool RigidbodyTransformMessagesEnabled();

    // The kit's simulation-event callback queues these; the step drains them.
    struct TriggerEvent
    {
        uint32_t event;
        Collider* trigger;
        Collider* other;
    };
    void QueueTrigger(const TriggerEvent& event) { m_TriggerEvents.push_back(event); }
    void QueueCollision(Collision* record) { m_Collisions.push_back(record); }
    void QueueBrokenJoint(int32_t instanceID) { m_BrokenJoints.push_back(instanceID); }
    // Messages about colliders' meshes, logged at the next fixed step: one entry per object,
    // the newest first.
    void DeferColliderMessage(int32_t instanceID, const char* message);
    void ForgetDeferredMessage(int32_t instanceID);
    size_t GetDeferredMessageCount() const { return m_DeferredMessages.size(); }

private:
    struct TriggerPairValue
    {
        bool fresh;
        Collider* trigger;
        Collider* other;
        physx::PxShape* triggerShape;
        physx::PxShape* otherShape;
    };
    typedef std::map<std::pair<uint32_t, uint32_t>, TriggerPairValue> TriggerMap;

    void ApplyDefaultMaterial();
    void DeliverTriggers();
    void DeliverTriggerStays();
    void DeliverCollisions();
    void DeliverBrokenJoints();
    void WriteBack();

    Vector3f m_Gravity;
    PhysicMaterialRef m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_SolverIterationCount;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<Collision*> m_Collisions;
    std::vector<int32_t> m_BrokenJoints;
    std::vector<std::pair<int32_t, std::string>> m_DeferredMessages;
    void LogDeferredMessages();
    std::vector<InterpolationNode*> m_Interpolated;
    RigidbodyListNode m_DepthLists[kMaxDepth];
    bool m_NotificationsEnabled = true;
    double m_SimulatedTime = 0.0;
    // A refused step was reported (cleared by the next valid one).
    bool m_RefusedStepReported = false;
    TriggerMap m_TriggerStay;
    TriggerMap m_Triggers;
    // The results of the last multi-hit query.
    std::vector<RaycastHit> m_QueryHits;
    std::vector<Collider*> m_QueryColliders;
};

// The kit objects (null before start-up or when it failed).
physx::PxPhysics* GetPhysicsSDK();
physx::PxScene* GetPhysicsScene();
physx::PxCooking* GetPhysicsCooking();
physx::PxFoundation* GetPhysicsFoundation();
// The separate scene the cloths live in: null until a cloth asks for it (then made with the
// manager's gravity and the kit's default filter); the pre-render step releases it once no
// cloth is left in it, and the class clean-up at the latest.
physx::PxScene* GetClothScene();
physx::PxScene* GetOrCreateClothScene();
// The frame's time step, smoothed over frames (0 before the first pre-render step).
float GetSmoothedClothTimeStep();
// The first material of the physics object (the default material), or null.
physx::PxMaterial* GetDefaultPhysicsMaterial();

// Registers the module's classes (the managers, colliders, bodies, joints, constant force,
// character controller, wheel collider and cloth) in the class registry.
void RegisterPhysicsClasses();
// What RegisterPhysicsClasses registers, one entry per class, in the order of the class IDs.
struct PhysicsClassRegistration
{
    int classID;
    void (*registerClass)();
    void (*initClass)();
    void (*cleanupClass)();
};
const std::vector<PhysicsClassRegistration>& GetPhysicsClassRegistrations();

// The engine's raycast service over the physics manager's queries: made and installed at the
// start of the kit's start-up, removed at the class clean-up.
void CreatePhysicsRaycastService();
void DestroyPhysicsRaycastService();
