/*
 * Runs the physics kit for the whole process: it creates the SDK and the main scene, steps them
 * from player loop hooks and shuts them down again. In a fixed step the kit's callbacks only queue
 * records; once the step has been fetched, body poses are written to the transforms and the queued
 * trigger, collision and joint events go out as messages. Between steps Interpolate shows blended
 * poses, which are put back before the next fixed update. Kit objects are file-level statics
 * shared by all manager instances, while settings, body lists and queues belong to the manager.
 * Cloth has a separate scene, made on demand and stepped before rendering.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Platform/PhysicsKit/PxCloth.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace physx;

namespace
{
const char* const kCouldNotLoadPhysics = "Couldn't load physics";

// The others are built on the foundation, so it is created first and released last. A null
// s_Physics is the test used throughout for a kit that is not loaded.
PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxCooking* s_Cooking = nullptr;
PxScene* s_Scene = nullptr;
// Both are lowered while the manager itself writes poses into transforms, so that code asking
// through the two getters can tell those writes from a move made by the game.
bool s_TransformMessages = true;
bool s_RigidbodyTransformMessages = true;

// Handle n lives in slot n - 1, which leaves 0 free to mean no collider. Released slots are nulled
// and their handles kept in s_FreeHandles for reuse, so the table does not shrink.
std::vector<Collider*> s_ColliderTable;
std::vector<uint32_t> s_FreeHandles;

// Blocks of the kit: 16-aligned under the physics label.
struct EngineAllocator : PxAllocatorCallback
{
    // The kit's SIMD data needs the 16-byte alignment. The label must match the one given in
    // deallocate.
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return malloc_internal(size, 16, kMemPhysics, 0, __FILE__, __LINE__);
    }
    void deallocate(void* pointer) override { free_alloc_internal(pointer, kMemPhysics); }
};

struct EngineErrorReporter : PxErrorCallback
{
    void reportError(int code, const char* message, const char* file, int line) override
    {
        // Debug and performance warnings are dropped, information goes to the log file once, and
        // every other code is logged as an error with the kit's own file and line.
        if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
            return;
        if (code == PxErrorCode::eDEBUG_INFO)
        {
            DebugStringToFileOnce(message, kLogModeLog, 0);
            return;
        }
        ZELVA_LOG_NAMED_FILE(message, file, line, kLogModeError, 0, 0);
    }
};

// Each submitted task becomes one job of the engine queue that runs it and then releases it.
// The dispatcher keeps the jobs' IDs: the stepping thread waits for them before it lets its
// tasks go, so that no worker is still inside a task (or its completion task) afterwards.
struct EngineDispatcher : PxCpuDispatcher
{
    static void RunTask(void* data)
    {
        auto* task = static_cast<PxBaseTask*>(data);
        // Releasing may let the task's continuation start and gives the task up, so nothing may
        // touch it after that call.
        task->run();
        task->release();
    }
    void submitTask(PxBaseTask& task) override
    {
        JobQueue* queue = JobQueueExists() ? GetJobQueue() : nullptr;
        // Without a running queue the task is finished on the calling thread before this returns.
        // No ID is recorded, so WaitForSubmitted has nothing to wait for.
        if (queue == nullptr || queue->IsShutDown())
            return RunTask(&task);
        const JobGroupID id =
            queue->ScheduleJob(&RunTask, &task, queue->GetAnyJobGroupID(), JobQueue::kNormalJobQueuePriority);
        // Tasks running on workers submit further tasks, so the list is shared between threads and
        // needs the lock.
        Mutex::AutoLock lock(m_Mutex);
        m_Submitted.push_back(id);
    }
    PxU32 getWorkerCount() const override { return JobQueueExists() ? GetJobQueueThreadCount() : 0; }

    // Waits until every job submitted so far has returned; the waiting thread runs a job
    // itself when no worker has taken it yet.
    void WaitForSubmitted()
    {
        // Repeats because a job may submit others while it is waited for. If A submits B, the
        // first pass waits for A, the second finds B, and a later pass finds the list empty and
        // returns.
        for (;;)
        {
            std::vector<JobGroupID> submitted;
            {
                // The IDs are taken out under the lock but waited for outside it; a job calling
                // submitTask would otherwise block on the mutex while this thread waits for that
                // job.
                Mutex::AutoLock lock(m_Mutex);
                submitted.swap(m_Submitted);
            }
            if (submitted.empty())
                return;
            JobQueue* queue = GetJobQueue();
            for (const JobGroupID& id : submitted)
                queue->WaitForJobGroup(id, false);
        }
    }

private:
    Mutex m_Mutex;
    std::vector<JobGroupID> m_Submitted;
};

// The task whose run tells the step that the simulation has finished.
struct CompletionTask : PxBaseTask
{
    // The release store pairs with the acquire load in the stepping loops, so a thread that sees
    // true also sees what was written before it.
    std::atomic<bool> done{false};
    void run() override { done.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
};

// The foundation and the scenes keep using these objects, so they have static storage and outlive
// every kit object.
EngineAllocator s_Allocator;
EngineErrorReporter s_ErrorReporter;
EngineDispatcher s_Dispatcher;

// The main scene's collision pools are built on a thread of the kit's from the run-time's
// start-up on (the allocators exist by then), while the main thread goes on to the command
// line, the script runtime's start and the engine's set-up; the main scene takes them. A
// start-up that ends before it frees them with the run-time's clean-up.
void PrepareMainSceneCollisionPools(void*)
{
    PxPrepareCollisionConfiguration(s_Allocator);
}
void ReleasePreparedCollisionPools(void*)
{
    PxReleaseSpareCollisionConfiguration();
}
StartupCallbackRegistrar s_PrepareMainScenePools(&PrepareMainSceneCollisionPools,
                                                 &ReleasePreparedCollisionPools);

Collider* ColliderOf(const PxShape* shape)
{
    // Rests on userData having been set from a Collider pointer: a cast from void* makes no
    // adjustment for a derived class.
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// The manager's simulation-event callback: it only queues records.
struct EventCallback : PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        // The kit's constraint leads to its joint, and the joint's userData to the component. The
        // instance ID is queued, not the pointer, so DeliverBrokenJoints can find out that the
        // component has gone in the meantime.
        for (PxU32 i = 0; i < count; ++i)
            if (auto* joint = static_cast<PxJoint*>(constraints[i].externalReference))
                if (auto* owner = static_cast<Joint*>(joint->userData))
                    manager->QueueBrokenJoint(owner->GetInstanceID());
    }
    void onWake(PxRigidActor**, PxU32) override {}
    void onSleep(PxRigidActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        // With a removed actor the header's actor pointers may refer to freed objects, so the
        // whole report is dropped before any userData is read.
        if (manager == nullptr || (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 |
                                                   PxContactPairHeaderFlag::eREMOVED_ACTOR_1)))
            return;
        for (PxU32 i = 0; i < count; ++i)
        {
            const PxContactPair& pair = pairs[i];
            if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
                continue;
            // The record is handed to the manager's queue, which owns it until DeliverCollisions,
            // ForgetShape or the manager's destructor deletes it.
            Collision* record = new Collision();
            record->events = pair.events;
            // Side 0 and side 1 keep the kit's order for both the body and the collider;
            // DeliverCollisions relies on the two arrays matching.
            for (int side = 0; side < 2; ++side)
            {
                record->rigidbody[side] = static_cast<Rigidbody*>(header.actors[side]->userData);
                record->collider[side] = ColliderOf(pair.shapes[side]);
            }
            if (pair.contactCount > 0)
            {
                PxContactPairPoint points[Collision::kMaxContacts];
                // Points beyond kMaxContacts are left out, and the impulse summed below then
                // covers the extracted points only.
                const PxU32 n = pair.extractContacts(points, Collision::kMaxContacts);
                for (PxU32 p = 0; p < n; ++p)
                {
                    ContactPoint contact;
                    contact.thisCollider = record->collider[0];
                    contact.otherCollider = record->collider[1];
                    contact.point =
                        Vector3f(points[p].position.x, points[p].position.y, points[p].position.z);
                    contact.normal = Vector3f(points[p].normal.x, points[p].normal.y, points[p].normal.z);
                    record->contacts.push_back(contact);
                    // The impulse values are filled in only when this flag is set; without it the
                    // record's impulse is left as it was created.
                    if (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES)
                        record->impulse +=
                            Vector3f(points[p].impulse.x, points[p].impulse.y, points[p].impulse.z);
                }
            }
            // The speed the two met with, before the contact's impulses: after them an inelastic
            // hit leaves next to nothing, which is of no use to an impact sound or damage.
            const PxVec3& v0 = header.preSolverVelocities[0];
            const PxVec3& v1 = header.preSolverVelocities[1];
            // Velocity of side 0 minus that of side 1: bodies meeting head-on at 5 and -2 along
            // one axis give 7.
            record->relativeVelocity = Vector3f(v0.x, v0.y, v0.z) - Vector3f(v1.x, v1.y, v1.z);
            manager->QueueCollision(record);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        for (PxU32 i = 0; i < count; ++i)
        {
            const PxTriggerPair& pair = pairs[i];
            // A removed shape's pairs left both maps when the engine removed it (ForgetShape);
            // its owner may be gone, so nothing of it is read here.
            if (pair.flags &
                (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
                continue;
            // The queue holds bare collider pointers. ForgetCollider and ForgetShape null them
            // when a collider or its shape goes, before the events are delivered.
            manager->QueueTrigger(PhysicsManager::TriggerEvent{pair.status, ColliderOf(pair.triggerShape),
                                                               ColliderOf(pair.otherShape)});
        }
    }
};
EventCallback s_EventCallback;

// Makes the main scene and leaves the kit with two materials, of which the first is the one
// GetDefaultPhysicsMaterial hands out. The values given here are starting values; the manager's
// AwakeFromLoad puts its own gravity and default surface over them.
void CreateMainScene(bool adaptiveForce)
{
    PxSceneDesc description(s_Physics->getTolerancesScale());
    description.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    description.cpuDispatcher = &s_Dispatcher;
    description.filterShader = &PhysicsManager::SimulationFilter;
    description.flags |= PxSceneFlag::eENABLE_CCD;
    // This is the one place the setting reaches the kit, so a changed value takes effect when
    // RecreateSceneAfterUnload builds the next scene.
    if (adaptiveForce)
        description.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    s_Scene = s_Physics->createScene(description);
    if (s_Scene == nullptr)
        return;
    s_Scene->setGravity(PxVec3(0.0f, -9.81f, 0.0f));
    PxMaterial* materials[2] = {nullptr, nullptr};
    // The materials belong to the SDK, not to the scene. On a rebuild the two from the first time
    // are found again and set back instead of being created twice.
    const PxU32 count = s_Physics->getMaterials(materials, 2);
    PxMaterial* standard = count > 0 ? materials[0] : s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    // Written even to a material that was found, because ApplyDefaultMaterial may have put other
    // values into it since.
    standard->setStaticFriction(1.0f);
    standard->setDynamicFriction(1.0f);
    standard->setRestitution(0.01f);
    PxMaterial* bouncy = count > 1 ? materials[1] : s_Physics->createMaterial(0.0f, 0.0f, 1.0f);
    bouncy->setStaticFriction(0.0f);
    bouncy->setDynamicFriction(0.0f);
    bouncy->setRestitution(1.0f);
    bouncy->setFlag(PxMaterialFlag::eDISABLE_FRICTION, true);
}

// The hooks look the manager up on every call and do nothing while there is none, so the loop
// slots can be filled before a manager exists.
void PhysicsFixedUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedUpdate();
}
void PhysicsUpdateHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Interpolate();
}
void PhysicsTimeScaleZeroHook()
{
    // Looks the manager up and does nothing more.
    (void)GetPhysicsManager();
}
float s_SmoothedClothTimeStep = 0.0f;
PxScene* s_ClothScene = nullptr;

void ReleaseClothScene()
{
    if (s_ClothScene == nullptr)
        return;
    s_ClothScene->release();
    // The null lets GetOrCreateClothScene build a new scene when the next cloth needs one.
    s_ClothScene = nullptr;
}

// Calls visit(owner) for the component of every cloth in the cloth scene.
template <class Visit> void ForEachClothOwner(Visit visit)
{
    // Requires an existing cloth scene, which the callers check first. The cloths are copied into
    // a list before any owner is visited, and those without an owner are passed over.
    const PxU32 count = s_ClothScene->getNbCloths();
    dynamic_array<PxCloth*> cloths(count, nullptr, kMemTempAlloc);
    const PxU32 fetched = s_ClothScene->getCloths(cloths.data(), count);
    for (PxU32 i = 0; i < fetched; ++i)
        if (Cloth* owner = static_cast<Cloth*>(cloths[i]->userData))
            visit(*owner);
}

// Steps the cloth scene by the frame's time step (only while the world plays), then lets
// every cloth read back its particles.
void StepClothScene(float dt)
{
    if (IsWorldPlaying() && dt > 0.0f)
    {
        CompletionTask completion;
        s_ClothScene->simulate(dt, &completion);
        // The task starts with a reference held here. Until it is dropped the count cannot reach
        // zero, run is not called and the loop below would spin forever.
        completion.removeReference();
        s_Dispatcher.WaitForSubmitted();
        while (!completion.done.load(std::memory_order_acquire))
            std::this_thread::yield();
        // Must come before the write-back, which reads the particles this call makes current.
        s_ClothScene->fetchResults(true);
    }
    ForEachClothOwner(
        [](Cloth& owner)
        {
            owner.WriteBack();
            // Next frame's hand-off brings the renderer's bytes again (a renderer that is not
            // skinned then, or is destroyed, must not be written to).
            owner.ClearWriteBackTargets();
        });
}

void FeedBindPoses()
{
    ForEachClothOwner(
        [](Cloth& owner)
        {
            // Targets set at this point mean that a renderer handed its skinned data to the cloth
            // this frame; only the others take the bind pose.
            if (!owner.HasWriteBackTargets())
                owner.ProcessBindPose();
        });
}

// Frame order for cloth: renderers hand over their skinned data, the cloth scene steps and writes
// back, and the result is uploaded. The smoothed time step is kept up first, even while no cloth
// scene exists.
void PhysicsPreRenderHook()
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Zero means no sample yet, so the first step is taken whole. After that a frame counts for
    // one hundredth: a smoothed 0.02 followed by a frame of 0.12 gives 0.0012 + 0.0198 = 0.021,
    // which damps hitches.
    s_SmoothedClothTimeStep =
        s_SmoothedClothTimeStep == 0.0f ? dt : 0.01f * dt + 0.99f * s_SmoothedClothTimeStep;
    if (s_ClothScene == nullptr)
        return;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    // Has to run before the step, since it gives the cloths their input and their write-back
    // targets, and it collects the renderers that UploadCloths handles at the end.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &renderers);
    // In batch mode no camera draws, so no renderer is visible and none was skinned: each
    // cloth takes its mesh's bind pose instead, so that it still simulates.
    if (IsBatchmode())
        FeedBindPoses();
    // A scene whose last cloth has gone is released here instead of being stepped empty.
    if (s_ClothScene->getNbCloths() > 0)
        StepClothScene(dt);
    else
        ReleaseClothScene();
    SkinnedMeshRenderer::UploadCloths(renderers);
}
void PhysicsPreFixedUpdateHook()
{
    // Takes the displayed poses back out of the transforms, so that the fixed update starts from
    // the simulated ones.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RestoreInterpolatedPoses();
}

bool LayerInRange(int layer)
{
    return layer >= 0 && layer < PhysicsManager::kLayerCount;
}

void LogLayerRange()
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "layer numbers must be between 0 and %d",
                  PhysicsManager::kLayerCount - 1);
    ErrorString(buffer);
}

void ResizeMatrix(std::vector<uint32_t>& matrix)
{
    // Rows already present keep their bits. Missing rows are added with all bits set, which means
    // that the layer collides with every layer.
    matrix.resize(PhysicsManager::kLayerCount, 0xFFFFFFFFu);
}
} // namespace

PxScene* GetClothScene()
{
    return s_ClothScene;
}

// Creates the scene at the first request and returns that same one afterwards; the result is null
// without the kit or when creation fails. It uses the kit's default filter, so the layer matrix
// and ignored pairs play no part in it.
PxScene* GetOrCreateClothScene()
{
    if (s_ClothScene != nullptr || s_Physics == nullptr)
        return s_ClothScene;
    PxSceneDesc description(s_Physics->getTolerancesScale());
    const PhysicsManager* manager = GetPhysicsManager();
    // Later changes come through SetGravity, which updates this scene as well.
    const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    description.gravity = PxVec3(gravity.x, gravity.y, gravity.z);
    description.cpuDispatcher = &s_Dispatcher;
    description.filterShader = &PxDefaultSimulationFilterShader;
    s_ClothScene = s_Physics->createScene(description);
    if (s_ClothScene != nullptr)
        s_ClothScene->setGravity(description.gravity);
    return s_ClothScene;
}

float GetSmoothedClothTimeStep()
{
    return s_SmoothedClothTimeStep;
}

PxPhysics* GetPhysicsSDK()
{
    return s_Physics;
}
PxScene* GetPhysicsScene()
{
    return s_Scene;
}
PxCooking* GetPhysicsCooking()
{
    return s_Cooking;
}
PxFoundation* GetPhysicsFoundation()
{
    return s_Foundation;
}
// Asks the SDK for its first material, the standard one set up by CreateMainScene, and gives null
// when the kit is not loaded or holds no material.
PxMaterial* GetDefaultPhysicsMaterial()
{
    PxMaterial* material = nullptr;
    if (s_Physics == nullptr || s_Physics->getMaterials(&material, 1, 0) != 1)
        return nullptr;
    return material;
}

bool PhysicsManager::TransformMessagesEnabled()
{
    return s_TransformMessages;
}

bool PhysicsManager::RigidbodyTransformMessagesEnabled()
{
    return s_RigidbodyTransformMessages;
}

uint32_t PhysicsManager::AcquireColliderHandle(Collider* collider)
{
    // The handle released last is used first: with handles 1 to 3 given out and 2 released, the
    // next caller gets 2 and the one after it 4.
    if (!s_FreeHandles.empty())
    {
        const uint32_t handle = s_FreeHandles.back();
        s_FreeHandles.pop_back();
        s_ColliderTable[handle - 1] = collider;
        return handle;
    }
    s_ColliderTable.push_back(collider);
    return static_cast<uint32_t>(s_ColliderTable.size());
}

void PhysicsManager::ReleaseColliderHandle(uint32_t handle)
{
    // Handle 0 and handles the table never gave out are ignored.
    if (handle == 0 || handle > s_ColliderTable.size())
        return;
    // Until the slot is reused, filter data that still carries the handle resolves to null, which
    // IsPairIgnored takes as not ignored.
    s_ColliderTable[handle - 1] = nullptr;
    s_FreeHandles.push_back(handle);
}

Collider* PhysicsManager::ColliderFromHandle(uint32_t handle)
{
    return handle != 0 && handle <= s_ColliderTable.size() ? s_ColliderTable[handle - 1] : nullptr;
}

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_BounceThreshold(2.0f),
      m_SleepThreshold(0.005f), m_DefaultContactOffset(0.01f), m_SolverIterationCount(6),
      m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false),
      m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu)
{
    // Each depth list is a ring with its root as the sentinel, and an empty one points at itself.
    // The walks stop on reaching the root again, so this must be done before any body is linked.
    for (int d = 0; d < kMaxDepth; ++d)
        m_DepthLists[d].prev = m_DepthLists[d].next = &m_DepthLists[d];
    if (s_Physics != nullptr)
    {
        ApplyDefaultMaterial();
        s_Scene->setSimulationEventCallback(nullptr);
        // The callback object is shared and looks the manager up on each event, so it holds no
        // pointer to this instance.
        s_Scene->setSimulationEventCallback(&s_EventCallback);
    }
}

PhysicsManager::~PhysicsManager()
{
    // Entries that ForgetShape has nulled may be among these; deleting null does nothing.
    for (Collision* record : m_Collisions)
        delete record;
    // The roots are members of this object, so nodes left linked would point into freed memory.
    // Unlinking the first node until the root points at itself empties each ring.
    for (int d = 0; d < kMaxDepth; ++d)
        while (m_DepthLists[d].next != &m_DepthLists[d])
            UnlinkRigidbody(*m_DepthLists[d].next);
}

// Builds the kit from the foundation upwards and then fills the loop slots. A failure to create
// the foundation or the SDK is fatal and returns early, leaving s_Physics null for the tests
// elsewhere.
void PhysicsManager::InitializeClass()
{
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    CreatePhysicsRaycastService();
    s_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, s_Allocator, s_ErrorReporter);
    if (s_Foundation == nullptr)
    {
        FatalErrorString(kCouldNotLoadPhysics);
        return;
    }
    // One scale is used for the SDK and the cooking, so that meshes are cooked under the same
    // tolerances as they are simulated with.
    PxTolerancesScale scale;
    s_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_Foundation, scale, false, nullptr);
    if (s_Physics == nullptr)
    {
        FatalErrorString(kCouldNotLoadPhysics);
        return;
    }
    if (!PxInitExtensions(*s_Physics))
        FatalErrorString("PxInitExtensions failed!");
    s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_Foundation, PxCookingParams(scale));
    // No manager's settings are consulted here, so the first scene always starts without adaptive
    // force.
    CreateMainScene(false);
    // The controller manager and the vehicle registry are set up after the scene and have to be
    // released before it.
    CreateControllerManager();
    if (s_Scene != nullptr)
        CreateVehicleRegistry(*s_Scene);
    SetPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate, &PhysicsFixedUpdateHook);
    SetPlayerLoopSlot(kPlayerLoopPhysicsUpdate, &PhysicsUpdateHook);
    SetPlayerLoopSlot(kPlayerLoopPhysicsTimeScaleZero, &PhysicsTimeScaleZeroHook);
    SetPlayerLoopSlot(kPlayerLoopPhysicsPreRender, &PhysicsPreRenderHook);
    SetPlayerLoopSlot(kPlayerLoopPhysicsPreFixedUpdate, &PhysicsPreFixedUpdateHook);
    GlobalCallbacks::Get().didUnloadScene.Register(&PhysicsManager::RecreateSceneAfterUnload);
}

// Swaps the main scene for a new one after an unload, provided that nothing is left in it.
// Settings and materials live outside the scene and are put back at the end.
void PhysicsManager::RecreateSceneAfterUnload()
{
    if (s_Physics == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
    {
        // The remembered pairs point at colliders, which may have gone with the unloaded scene.
        manager->m_TriggerStay.clear();
        manager->m_Triggers.clear();
    }
    if (s_Scene != nullptr)
    {
        s_Scene->fetchResults(true);
        // Any rigid actor still present, such as one of an object kept across the load, holds the
        // current scene in use. The function then leaves scene, materials, controllers and
        // registry as they are.
        if (s_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC |
                                 PxActorTypeSelectionFlag::eRIGID_DYNAMIC) != 0)
            return;
        PhysicMaterial::ReleaseAllPhysXMaterials();
        ReleaseControllerManager();
        ReleaseVehicleRegistry();
        // Detached first, so that releasing the scene reports nothing to the manager.
        s_Scene->setSimulationEventCallback(nullptr);
        s_Scene->release();
        s_Scene = nullptr;
    }
    CreateMainScene(manager != nullptr && manager->m_EnableAdaptiveForce);
    if (s_Scene == nullptr)
        return;
    CreateControllerManager();
    CreateVehicleRegistry(*s_Scene);
    if (manager != nullptr)
        s_Scene->setSimulationEventCallback(&s_EventCallback);
    // The scene is ready by now, so the materials can make their kit side again from their fields.
    // The manager follows, because its default material is copied from one of them.
    PhysicMaterial::RecreateAllPhysXMaterials();
    // The new scene has only the values from CreateMainScene; this gives it the manager's gravity,
    // bounce threshold and default surface.
    if (manager != nullptr)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Undoes InitializeClass. The loop slots and the unload callback are cleared first, so nothing
// calls into the kit while it is taken down.
void PhysicsManager::CleanupClass()
{
    DestroyPhysicsRaycastService();
    GlobalCallbacks::Get().didUnloadScene.Unregister(&PhysicsManager::RecreateSceneAfterUnload);
    ClearPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate, &PhysicsFixedUpdateHook);
    ClearPlayerLoopSlot(kPlayerLoopPhysicsUpdate, &PhysicsUpdateHook);
    ClearPlayerLoopSlot(kPlayerLoopPhysicsTimeScaleZero, &PhysicsTimeScaleZeroHook);
    ClearPlayerLoopSlot(kPlayerLoopPhysicsPreRender, &PhysicsPreRenderHook);
    ClearPlayerLoopSlot(kPlayerLoopPhysicsPreFixedUpdate, &PhysicsPreFixedUpdateHook);
    // Start-up may have stopped between the foundation and the SDK; then the foundation is all
    // there is to release.
    if (s_Physics == nullptr)
    {
        if (s_Foundation != nullptr)
            s_Foundation->release();
        s_Foundation = nullptr;
        return;
    }
    // Materials, controllers, registry and scenes are all objects of the SDK and must go while it
    // still exists. The extensions are closed before the SDK, and the foundation is released after
    // it.
    PhysicMaterial::ReleaseAllPhysXMaterials();
    ReleaseControllerManager();
    ReleaseVehicleRegistry();
    ReleaseClothScene();
    if (s_Scene != nullptr)
    {
        s_Scene->setSimulationEventCallback(nullptr);
        s_Scene->release();
        s_Scene = nullptr;
    }
    if (s_Cooking != nullptr)
        s_Cooking->release();
    s_Cooking = nullptr;
    PxCloseExtensions();
    s_Physics->release();
    s_Physics = nullptr;
    s_Foundation->release();
    s_Foundation = nullptr;
}

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Gravity, "m_Gravity", 0x800);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 0x800);
    // Read into a local, so that a loaded value can be put through the setter below instead of
    // going straight into the member.
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    // True when writing, when the field was found, or when the reader does not deal with older
    // layouts. It must be asked right after its own transfer, since it tells of the last property
    // only.
    const bool sleepRead =
        !transfer.IsReading() || transfer.DidReadLastProperty() || !transfer.IsReadingBackwardsCompatible();
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    const bool offsetRead =
        !transfer.IsReading() || transfer.DidReadLastProperty() || !transfer.IsReadingBackwardsCompatible();
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    const bool iterationsRead =
        !transfer.IsReading() || transfer.DidReadLastProperty() || !transfer.IsReadingBackwardsCompatible();
    if (transfer.IsReading())
    {
        // Values read pass through the setters' rules, and only with the kit loaded.
        if (s_Physics != nullptr)
        {
            // Through the setters a loaded iteration count of 500 becomes 100, and a contact
            // offset of 0 is logged and leaves the present value. A field missing from older data
            // is skipped altogether.
            if (sleepRead)
                SetSleepThreshold(sleepThreshold);
            if (offsetRead)
                SetDefaultContactOffset(contactOffset);
            if (iterationsRead)
                SetSolverIterationCount(iterations);
        }
    }
    // Data of serialized version 1 holds the same flag under another name.
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Pads after the single-byte flags, so that the matrix starts on an aligned offset; reader and
    // writer must both do it at this point.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (s_Physics == nullptr)
        return;
    // Transfer wrote these members without touching the scene, so they are handed over here.
    s_Scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    s_Scene->setBounceThresholdVelocity(m_BounceThreshold);
    ApplyDefaultMaterial();
}

// The reference is resolved by instance ID, so an asset that is not set, not loaded or not a
// material counts as none. The kit's starting friction of 1 then becomes 0.6 and its restitution
// of 0.01 becomes 0.
void PhysicsManager::ApplyDefaultMaterial()
{
    // A named material copies itself into the kit's default material; without one the
    // default material takes the engine's values.
    if (PhysicMaterial* named = PhysicMaterial::FromInstanceID(m_DefaultMaterial.GetInstanceID()))
    {
        named->ApplyToDefaultMaterial();
        return;
    }
    if (PxMaterial* material = GetDefaultPhysicsMaterial())
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0.0f);
    }
}

// Without the kit the members keep their values. With it only the members change; the scene gets
// gravity and bounce threshold at the next AwakeFromLoad.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (s_Physics == nullptr)
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    ResizeMatrix(m_LayerCollisionMatrix);
    m_SolverIterationCount = 6;
    m_TriggerStay.clear();
    m_Triggers.clear();
}

void PhysicsManager::MainThreadCleanup()
{
    // These are pointers to nodes the manager does not own, so they are dropped and not deleted.
    m_Interpolated.clear();
    m_DeferredMessages.clear();
    for (int d = 0; d < kMaxDepth; ++d)
        while (m_DepthLists[d].next != &m_DepthLists[d])
            UnlinkRigidbody(*m_DepthLists[d].next);
    // Only the manager of the context slot is the scene's callback; another instance (a copy
    // being read) leaves it attached.
    if (s_Scene != nullptr && GetPhysicsManager() == this)
        s_Scene->setSimulationEventCallback(nullptr);
    Super::MainThreadCleanup();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Setting the same gravity again must not wake every sleeping body.
    if (gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    // The cloth scene is handled before the test for the main scene, so it follows the gravity
    // even when there is no main scene.
    if (s_ClothScene != nullptr)
    {
        s_ClothScene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
        // A cloth asleep under the old gravity is not at rest under the new one.
        ForEachClothOwner([](Cloth& owner) { owner.GravityChanged(); });
    }
    if (s_Scene == nullptr)
        return;
    s_Scene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    // The kit does not simulate sleeping bodies, so one at rest would hang in place after gravity
    // turned. Only an actor that is in a scene may be woken.
    ForEachRigidbody(
        [](Rigidbody& body)
        {
            if (body.GetActor() != nullptr && body.IsInScene())
                body.GetActor()->wakeUp();
        });
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (s_Physics == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // Shapes that already exist are not touched by this setter.
    if (!(value > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (s_Physics == nullptr || value == m_BounceThreshold)
        return;
    m_BounceThreshold = value;
    s_Scene->setBounceThresholdVelocity(value);
}

void PhysicsManager::SetSleepThreshold(float value)
{
    if (s_Physics != nullptr)
        m_SleepThreshold = value;
}

void PhysicsManager::SetSolverIterationCount(int value)
{
    // A count of 0 becomes 1 and 500 becomes 100. Only the member changes; no existing body is
    // visited.
    if (s_Physics != nullptr)
        m_SolverIterationCount = std::clamp(value, 1, 100);
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRange();
        return false;
    }
    // A set bit means that the layers collide. With row 8 at 0xFFFFFDFF bit 9 is clear, so layers
    // 8 and 9 ignore each other.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRange();
        return;
    }
    // Asking one half is enough because this method changes both. Leaving here also spares the
    // walk over all actors when nothing would change.
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        // Both halves are changed, so the filter gets the same answer whichever shape comes first.
        // For a layer against itself the two writes hit the same bit.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    if (s_Scene == nullptr)
        return;
    // The kit filters a pair when it first appears and keeps the result, so actors that already
    // overlap must be filtered again for the change to show.
    const PxU32 types = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    std::vector<PxRigidActor*> actors(s_Scene->getNbActors(types));
    s_Scene->getActors(types, actors.data(), static_cast<PxU32>(actors.size()));
    for (PxRigidActor* actor : actors)
    {
        // Two static actors make no pair. A pair of a static and a dynamic actor is reached
        // through the dynamic one, whose shape is in one of the two layers.
        if (!actor->isRigidDynamic())
            continue;
        std::vector<PxShape*> shapes(actor->getNbShapes());
        actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
        for (PxShape* shape : shapes)
        {
            // The low byte of word0 is the shape's layer, the same layout that SimulationFilter
            // reads.
            const uint32_t layer = shape->getSimulationFilterData().word0 & 0xFFu;
            if (layer == static_cast<uint32_t>(layer1) || layer == static_cast<uint32_t>(layer2))
            {
                // Filtering is reset for the whole actor, so the first matching shape settles it.
                s_Scene->resetFiltering(*actor);
                break;
            }
        }
    }
}

void PhysicsManager::IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore)
{
    // Both shapes must exist, because the reset below reaches the actors through them.
    if (collider1.GetShape() == nullptr || collider2.GetShape() == nullptr)
    {
        ErrorString(
            "Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision");
        return;
    }
    if (collider1.IsCollisionIgnored(collider2) == ignore)
        return;
    if (s_Scene != nullptr)
    {
        // This only marks the actors; the kit filters them in its next step, by which time the two
        // calls below have stored the new state.
        s_Scene->resetFiltering(*collider1.GetShape()->getActor());
        s_Scene->resetFiltering(*collider2.GetShape()->getActor());
    }
    // Stored on both colliders, since IsPairIgnored asks only the first of the pair and the kit
    // may present the two in either order.
    collider1.SetIgnoreCollision(collider2, ignore);
    collider2.SetIgnoreCollision(collider1, ignore);
}

bool PhysicsManager::IsPairIgnored(const PxFilterData& data0, const PxFilterData& data1)
{
    Collider* a = ColliderFromHandle(data0.word1);
    Collider* b = ColliderFromHandle(data1.word1);
    // A handle that no longer resolves to a collider makes the pair count as not ignored.
    return a != nullptr && b != nullptr && a->IsCollisionIgnored(*b);
}

// Decides for each new pair whether it is dropped and which events it reports. In the filter data
// word0 holds the layer in its low 8 bits and pair flags above them, word1 holds the collider
// handle, and word2 holds a disabling bit and the group bits compared below. The kit may call this
// on worker threads during a step, so it only reads the matrix and the handle table.
uint32_t PhysicsManager::SimulationFilter(uint32_t attributes0, PxFilterData data0, uint32_t attributes1,
                                          PxFilterData data1, uint32_t& pairFlags, const void*, uint32_t)
{
    PhysicsManager* manager = GetPhysicsManager();
    const int layer0 = static_cast<int>(data0.word0 & 0xFFu);
    const int layer1 = static_cast<int>(data1.word0 & 0xFFu);
    const bool layersIgnored = manager != nullptr && layer0 < kLayerCount && layer1 < kLayerCount &&
                               manager->GetIgnoreLayerCollision(layer0, layer1);
    // The bit on either shape is enough to drop the pair.
    const bool disabled = ((data0.word2 | data1.word2) & 0x10u) != 0;
    // A suppressed pair is filtered again when the filter data of one side changes, so it can come
    // back while the two still overlap.
    if (layersIgnored || IsPairIgnored(data0, data1) || disabled)
        return PxFilterFlag::eSUPPRESS;
    // What either side asks for is granted to the pair: word0 values of 0x0408 and 0x1003 stand
    // for layers 8 and 3 and give 0x04 | 0x10 = 0x14.
    pairFlags = (data0.word0 >> 8) | (data1.word0 >> 8);
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
        pairFlags |= 0x0014u;
    else
        pairFlags |= 0x0401u;
    const uint32_t a = data0.word2 & 0xFFFFu;
    const uint32_t b = data1.word2 & 0xFFFFu;
    // A bit on one side matches the bit two places lower on the other: a = 0x4 and b = 0x1 give
    // (0x4 >> 2) & 0x1 = 1, which adds the flags. The mask takes results in bits 2 and 3 out, so a
    // = 0x20 and b = 0x8 give 8 and add nothing.
    if ((((a >> 2) & b) | ((b >> 2) & a)) & 0xFFF3u)
        pairFlags |= 0x0801u;
    return PxFilterFlag::eDEFAULT;
}

// Files a body under its depth in the hierarchy. Depths from kMaxDepth - 1 up are reported and
// share the last list, and negative ones go into the first.
void PhysicsManager::SetRigidbodyDepth(RigidbodyListNode& node, int depth)
{
    if (depth >= kMaxDepth - 1)
    {
        ErrorString(
            "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kMaxDepth - 1;
    }
    if (depth < 0)
        depth = 0;
    // A node can be in one ring only, so it leaves its old list before it joins the new one.
    UnlinkRigidbody(node);
    RigidbodyListNode& root = m_DepthLists[depth];
    // Inserting just before the root puts the node at the end of its list, so bodies of equal
    // depth keep the order in which they were added.
    node.prev = root.prev;
    node.next = &root;
    root.prev->next = &node;
    root.prev = &node;
    node.list = depth;
}

void PhysicsManager::UnlinkRigidbody(RigidbodyListNode& node)
{
    // Nodes that are not linked are left alone, so it can be called twice or before the first
    // link.
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
    node.list = -1;
}

void PhysicsManager::RemoveInterpolation(InterpolationNode* node)
{
    // Does nothing for a node that is not registered, and the others keep their order.
    m_Interpolated.erase(std::remove(m_Interpolated.begin(), m_Interpolated.end(), node),
                         m_Interpolated.end());
}

namespace
{
// Events of a collider belong to its rigidbody when it has one, which may sit on another game
// object, and otherwise to the collider itself.
Zelva::Component* OwnerOf(Collider* collider)
{
    Rigidbody* body = collider->GetRigidbody();
    return body != nullptr ? static_cast<Zelva::Component*>(body) : static_cast<Zelva::Component*>(collider);
}

// The trigger message rule: the trigger hears of the other, the other's owner hears of the
// trigger, the other itself when it is a trigger below another owner, and the trigger's owner
// when it sits on another game object.
void SendTriggerMessage(const MessageIdentifier& message, Collider& t, Collider& o)
{
    // Example: trigger t on a child of a body touches a plain box o without a body. The child
    // hears of o, the box hears of t, and the body's object hears of o, which makes three
    // messages.
    Zelva::Component* rt = OwnerOf(&t);
    Zelva::Component* ro = OwnerOf(&o);
    t.GetGameObject().SendMessage(message, &o, Collider::GetClassIDStatic());
    ro->GetGameObject().SendMessage(message, &t, Collider::GetClassIDStatic());
    // When o is its own owner or shares the owner's game object, the message above has reached it,
    // and the comparison prevents a second one.
    if (ro->GetGameObjectPtr() != o.GetGameObjectPtr() && o.GetIsTrigger())
        o.GetGameObject().SendMessage(message, &t, Collider::GetClassIDStatic());
    if (rt->GetGameObjectPtr() != t.GetGameObjectPtr())
        rt->GetGameObject().SendMessage(message, &o, Collider::GetClassIDStatic());
}

template <class Map, class Pred> void EraseIf(Map& map, Pred pred)
{
    // Erasing invalidates the current iterator, so the walk goes on from the one that erase
    // returns.
    for (auto it = map.begin(); it != map.end();)
        it = pred(it->second) ? map.erase(it) : std::next(it);
}
} // namespace

void PhysicsManager::ForgetCollider(Collider& collider)
{
    EraseIf(m_Triggers,
            [&](const TriggerPairValue& v) { return v.trigger == &collider || v.other == &collider; });
    EraseIf(m_TriggerStay,
            [&](const TriggerPairValue& v) { return v.trigger == &collider || v.other == &collider; });
    // Queued events are nulled in place, and DeliverTriggers passes over them.
    for (TriggerEvent& event : m_TriggerEvents)
        if (event.trigger == &collider || event.other == &collider)
            event.trigger = event.other = nullptr;
}

void PhysicsManager::ForgetRigidbody(Rigidbody& body)
{
    // The body is found through the colliders, so this must run while they still refer to it.
    EraseIf(m_Triggers, [&](const TriggerPairValue& v)
            { return v.trigger->GetRigidbody() == &body || v.other->GetRigidbody() == &body; });
}

// Used when a collider starts to need stay messages for pairs that are touching already: they are
// copied from m_Triggers, marked fresh. DeliverTriggers removes an ended pair from both maps, so
// the duplicate entry does not outlast the touch.
void PhysicsManager::ColliderWantsTriggerStay(Collider& collider)
{
    for (auto& [key, value] : m_Triggers)
        if (value.trigger == &collider || value.other == &collider)
            m_TriggerStay[key] =
                TriggerPairValue{true, value.trigger, value.other, value.triggerShape, value.otherShape};
}

void PhysicsManager::RigidbodyWantsTriggerStay(Rigidbody& body)
{
    // The same copy, for pairs in which either collider belongs to the body.
    for (auto& [key, value] : m_Triggers)
        if (value.trigger->GetRigidbody() == &body || value.other->GetRigidbody() == &body)
            m_TriggerStay[key] =
                TriggerPairValue{true, value.trigger, value.other, value.triggerShape, value.otherShape};
}

// Removes what refers to a shape that is about to go, while its userData still leads to the
// collider.
void PhysicsManager::ForgetShape(PxShape* shape)
{
    ForgetShapeInWheelResults(shape);
    Collider* collider = ColliderOf(shape);
    if (collider != nullptr)
    {
        auto made = [&](const TriggerPairValue& v)
        {
            // The shape is compared as well as the collider, so pairs made with another shape of
            // the same collider stay.
            return (v.trigger == collider && v.triggerShape == shape) ||
                   (v.other == collider && v.otherShape == shape);
        };
        EraseIf(m_Triggers, made);
        EraseIf(m_TriggerStay, made);
        // Queued events carry no shape, so all of the collider's events are dropped.
        for (TriggerEvent& event : m_TriggerEvents)
            if (event.trigger == collider || event.other == collider)
                event.trigger = event.other = nullptr;
    }
    for (Collision*& record : m_Collisions)
        if (record != nullptr && (record->collider[0] == collider || record->collider[1] == collider))
        {
            // The queue owns the record; the null left in its slot is what DeliverCollisions
            // skips.
            delete record;
            record = nullptr;
        }
}

void PhysicsManager::DeferColliderMessage(int32_t instanceID, const char* message)
{
    // Keeps one message per object, the latest, at the front. Messages for objects 1, 2 and then 1
    // again are therefore logged as 1, 2.
    ForgetDeferredMessage(instanceID);
    m_DeferredMessages.insert(m_DeferredMessages.begin(), std::make_pair(instanceID, std::string(message)));
}

void PhysicsManager::ForgetDeferredMessage(int32_t instanceID)
{
    m_DeferredMessages.erase(std::remove_if(m_DeferredMessages.begin(), m_DeferredMessages.end(),
                                            [&](const std::pair<int32_t, std::string>& entry)
                                            { return entry.first == instanceID; }),
                             m_DeferredMessages.end());
}

void PhysicsManager::LogDeferredMessages()
{
    std::vector<std::pair<int32_t, std::string>> entries;
    // Taken out before logging, so a message deferred meanwhile waits for the next fixed step and
    // does not disturb this loop.
    entries.swap(m_DeferredMessages);
    for (const auto& entry : entries)
    {
        // The object is looked up by ID because it may have been destroyed since the message was
        // queued. For a mesh collider the text also names its mesh.
        Object* object = Object::IDToPointer(entry.first);
        std::string text = entry.second + " " + GetSceneHierarchyPathText(object);
        if (auto* collider = dynamic_zelva_object_cast<MeshCollider>(object))
            if (const Mesh* mesh = collider->GetSharedMesh())
                text += MeshAssetText(*mesh);
        ErrorStringObject(text.c_str(), entry.first);
    }
}

// One fixed step: log deferred messages, remember start poses, simulate and wait, write the poses
// back, then deliver triggers, stays, collisions and broken joints. Messages go out only after the
// kit has finished, so scripts may change the scene from them.
void PhysicsManager::FixedUpdate()
{
    if (s_Physics == nullptr || s_Scene == nullptr)
        return;
    // Comes before the time step is tested, so these messages appear even when the step is
    // refused.
    LogDeferredMessages();
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    // The negated comparison catches NaN too. The flag keeps the error from being repeated at
    // every call, and the next valid step arms it again.
    if (!(dt > 0.0f))
    {
        if (!m_RefusedStepReported)
        {
            char text[160];
            snprintf(text, sizeof(text),
                     "The fixed time step %g is not above zero; physics does not step until it is.",
                     double(dt));
            ErrorString(text);
            m_RefusedStepReported = true;
        }
        return;
    }
    m_RefusedStepReported = false;
    for (InterpolationNode* node : m_Interpolated)
    {
        node->reset = 0;
        // The pose before the step is the start that Interpolate blends from; only mode 1 needs
        // it. Clearing reset lets the node be shown again.
        if (node->body->GetInterpolation() == 1)
        {
            node->position = node->body->GetPosition();
            node->rotation = node->body->GetRotation();
        }
    }
    // Runs before simulate with the same time step, so that its results take part in this step.
    VehicleStep(dt);
    CompletionTask completion;
    s_Scene->simulate(dt, &completion);
    // Gives up this function's own reference; the task can run only after that.
    completion.removeReference();
    // The step is one job; once it has returned, the completion task (on this stack) has run
    // and no thread holds it any more.
    s_Dispatcher.WaitForSubmitted();
    while (!completion.done.load(std::memory_order_acquire))
        std::this_thread::yield();
    // Makes the new state readable and calls the event callbacks on this thread, which fills the
    // queues delivered below.
    s_Scene->fetchResults(true);
    m_SimulatedTime += dt;
    // Comes before the messages, so that scripts answering them see the transforms of the finished
    // step.
    WriteBack();
    // The event queues hold plain pointers to colliders and bodies, so an object destroyed by one
    // message must survive until the others have gone out.
    Object::SetDisableImmediateDestruction(true);
    DeliverTriggers();
    DeliverTriggerStays();
    DeliverCollisions();
    DeliverBrokenJoints();
    Object::SetDisableImmediateDestruction(false);
}

void PhysicsManager::WriteBack()
{
    // Tells the code behind TransformMessagesEnabled that the moves below come from the kit
    // itself.
    s_TransformMessages = false;
    m_NotificationsEnabled = false;
    ForEachRigidbody(
        [](Rigidbody& body)
        {
            PxRigidDynamic* actor = body.GetActor();
            // A sleeping actor has not moved, so its transform is left alone.
            if (actor == nullptr || !body.IsInScene() || actor->isSleeping())
                return;
            // Comes before the pose is read, so that the transform receives what the constraints
            // leave.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            if (body.GetRuntimeFlags() & 1)
                return;
            const PxTransform pose = actor->getGlobalPose();
            Transform* transform = body.GetGameObject().QueryComponentTransform();
            if (transform == nullptr)
                return;
            transform->SetPositionAndRotationSafe(Vector3f(pose.p.x, pose.p.y, pose.p.z),
                                                  Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
            Zelva::GameObject& go = body.GetGameObject();
            // The velocity is fetched only when something on the object will handle the message.
            if (go.WillHandleMessage(kDidVelocityChange))
            {
                Vector3f velocity = body.GetVelocity();
                go.SendMessage(kDidVelocityChange, &velocity, kMessageParamVelocity);
            }
        });
    s_TransformMessages = true;
    m_NotificationsEnabled = true;
}

void PhysicsManager::DeliverTriggers()
{
    std::vector<TriggerEvent> events;
    // Events queued while messages go out collect in the emptied member and are not mixed into
    // this loop.
    events.swap(m_TriggerEvents);
    for (const TriggerEvent& event : events)
    {
        // Skips events nulled by ForgetCollider or ForgetShape, and colliders that have lost their
        // shape since, for instance by being switched off in an earlier message.
        if (event.trigger == nullptr || event.other == nullptr || event.trigger->GetShape() == nullptr ||
            event.other->GetShape() == nullptr)
            continue;
        // The trigger's handle comes first, so that the end of a touch finds the entry its start
        // made.
        const std::pair<uint32_t, uint32_t> key(event.trigger->GetHandle(), event.other->GetHandle());
        const MessageIdentifier* message = nullptr;
        if (event.event == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // Only pairs with an owner that handles stay go into the map that is walked at every
            // step; the rest wait in m_Triggers in case one asks later.
            const bool stay = OwnerOf(event.trigger)->GetGameObject().WillHandleMessage(kStayTrigger) ||
                              OwnerOf(event.other)->GetGameObject().WillHandleMessage(kStayTrigger);
            (stay ? m_TriggerStay : m_Triggers)[key] = TriggerPairValue{
                true, event.trigger, event.other, event.trigger->GetShape(), event.other->GetShape()};
            message = &kEnterTrigger;
        }
        else if (event.event == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // Either map may hold the pair, and both do after a collider or body asked for stays
            // during the touch.
            m_TriggerStay.erase(key);
            m_Triggers.erase(key);
            message = &kExitTrigger;
        }
        if (message == nullptr)
            continue;
        // Sent after the maps are up to date, because a script may change colliders in its answer.
        SendTriggerMessage(*message, *event.trigger, *event.other);
    }
}

void PhysicsManager::DeliverTriggerStays()
{
    // The pass walks the keys the map held when it began: a script answering a stay may switch
    // a collider off or make its shape again, which erases pairs (later ones too) from the map.
    std::vector<TriggerMap::key_type> keys;
    keys.reserve(m_TriggerStay.size());
    for (const auto& entry : m_TriggerStay)
        keys.push_back(entry.first);
    for (const TriggerMap::key_type& key : keys)
    {
        auto it = m_TriggerStay.find(key);
        if (it == m_TriggerStay.end())
            continue;
        TriggerPairValue& value = it->second;
        // A pair entered in this step is only unmarked here, so its first stay message comes one
        // step after its enter message.
        if (value.fresh)
        {
            value.fresh = false;
            continue;
        }
        // Another shape pointer means that the collider was rebuilt, and the remembered touch
        // belongs to the old shape.
        if (value.trigger->GetShape() == nullptr || value.other->GetShape() == nullptr ||
            value.trigger->GetShape() != value.triggerShape || value.other->GetShape() != value.otherShape)
        {
            m_TriggerStay.erase(it);
            continue;
        }
        // A receiver may erase this entry, so value must not be used after the call.
        SendTriggerMessage(kStayTrigger, *value.trigger, *value.other);
    }
}

void PhysicsManager::DeliverCollisions()
{
    std::vector<Collision*> records;
    // A shape removed from within a message makes ForgetShape search the emptied member, so it
    // cannot delete the record in hand.
    records.swap(m_Collisions);
    for (Collision* record : records)
    {
        if (record == nullptr)
            continue;
        // One record can carry several events of its pair; they are sent in the order enter, exit,
        // stay.
        const MessageIdentifier* messages[3] = {nullptr, nullptr, nullptr};
        int count = 0;
        if (record->events & PxPairFlag::eNOTIFY_TOUCH_FOUND)
            messages[count++] = &kEnterContact;
        if (record->events & PxPairFlag::eNOTIFY_TOUCH_LOST)
            messages[count++] = &kExitContact;
        if (record->events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
            messages[count++] = &kStayContact;
        for (int m = 0; m < count; ++m)
            for (int side = 0; side < 2; ++side)
            {
                // Both receivers get the same record, and this tells which side is being
                // addressed, so it has to be set before each send.
                record->flipped = static_cast<uint8_t>(side);
                Object* receiver =
                    record->rigidbody[side] != nullptr ? record->rigidbody[side] : record->collider[side];
                // The body on a side is preferred and a side without one falls back to its
                // collider; when both are null nothing is sent.
                auto* component = static_cast<Zelva::Component*>(receiver);
                if (component != nullptr && component->GetGameObjectPtr() != nullptr)
                    component->GetGameObject().SendMessage(*messages[m], record, kMessageParamCollision);
            }
        delete record;
    }
}

void PhysicsManager::DeliverBrokenJoints()
{
    std::vector<int32_t> broken;
    broken.swap(m_BrokenJoints);
    // The broken joint goes at once, even while other destruction waits for the step's end.
    const bool disabled = Object::GetDisableImmediateDestruction();
    Object::SetDisableImmediateDestruction(false);
    // A joint destroyed since it broke no longer resolves from its ID and is passed over.
    for (int32_t instanceID : broken)
        if (auto* joint = dynamic_zelva_object_cast<Joint>(Object::IDToPointer(instanceID)))
            joint->Broke();
    // Puts back the state found on entry, which during a fixed step keeps destruction deferred.
    Object::SetDisableImmediateDestruction(disabled);
}

// Writes display poses for bodies that ask for them, between two fixed steps. The kit's own poses
// are not changed, and RestoreInterpolatedPoses undoes this later.
void PhysicsManager::Interpolate()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr || s_Physics == nullptr)
        return;
    const float step = time->GetFixedDeltaTime();
    const double since = time->GetCurTime() - time->GetFixedTime();
    // With a fixed step of 0.02 and 0.013 passed since the last one, t is 0.65. A step that is not
    // positive gives 1, the current pose, instead of a division by zero.
    const float t = step > 0.0f ? std::clamp(static_cast<float>(since / step), 0.0f, 1.0f) : 1.0f;
    const float e = static_cast<float>(since);
    // Both flags stay down for the whole loop, because these poses are for display and are not
    // moves made by the game.
    s_TransformMessages = false;
    s_RigidbodyTransformMessages = false;
    for (InterpolationNode* node : m_Interpolated)
    {
        Rigidbody* body = node->body;
        // A node marked for reset has no valid start pose until the next fixed step records one;
        // showing it now would blend from a stale place.
        if (node->reset != 0 || body->GetActor() == nullptr || body->IsSleeping())
            continue;
        Transform* transform = body->GetGameObject().QueryComponentTransform();
        if (transform == nullptr)
            continue;
        const Vector3f current = body->GetPosition();
        const Quaternionf rotation = body->GetRotation();
        // Mode 1 blends from the pose before the last step to the current one, so it shows the
        // body up to a step late: from 10 to 11 at t = 0.65 gives 10.65. Mode 2 carries the
        // current pose forward by the velocities and may overshoot.
        if (body->GetInterpolation() == 1)
            transform->SetPositionAndRotationSafe(current * t + node->position * (1.0f - t),
                                                  Slerp(node->rotation, rotation, t));
        else if (body->GetInterpolation() == 2)
        {
            const Vector3f w = body->GetAngularVelocity();
            const float speed = Magnitude(w);
            Quaternionf delta(0.0f, 0.0f, 0.0f, 1.0f);
            // Below this speed the axis w / speed is ill-defined, so the rotation stays the
            // identity.
            if (speed > 1e-5f)
            {
                // A quaternion holds half the angle: 2 radians per second over 0.01 seconds turns
                // by 0.02 and gives 0.01 here.
                const float half = 0.5f * speed * e;
                const Vector3f axis = w / speed * std::sin(half);
                delta = Quaternionf(axis.x, axis.y, axis.z, std::cos(half));
                if (Magnitude(delta) < 1e-5f)
                    delta = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            }
            // The turn is multiplied from the left because the angular velocity is given in world
            // space. A velocity of 5 over 0.013 seconds moves the body by 0.065.
            transform->SetPositionAndRotationSafe(current + body->GetVelocity() * e, delta * rotation);
        }
    }
    s_RigidbodyTransformMessages = true;
    s_TransformMessages = true;
}

void PhysicsManager::RestoreInterpolatedPoses()
{
    // Sleeping bodies are skipped here as in Interpolate, which leaves their transforms alone too.
    for (InterpolationNode* node : m_Interpolated)
    {
        Rigidbody* body = node->body;
        if (body->GetActor() == nullptr || body->IsSleeping())
            continue;
        if (Transform* transform = body->GetGameObject().QueryComponentTransform())
            transform->SetPositionAndRotationSafeWithoutNotification(body->GetPosition(),
                                                                     body->GetRotation());
    }
}

// Module registration

namespace
{
// These small functions give the table below one plain function pointer for each class.
void RegisterPhysicsManagerOnly()
{
    PhysicsManager::RegisterClass();
}
void RegisterColliderOnly()
{
    Collider::RegisterClass();
}
void RegisterRigidbodyOnly()
{
    Rigidbody::RegisterClass();
}
void RegisterBoxOnly()
{
    BoxCollider::RegisterClass();
}
void RegisterSphereOnly()
{
    SphereCollider::RegisterClass();
}
void RegisterCapsuleOnly()
{
    CapsuleCollider::RegisterClass();
}
void RegisterPhysicMaterialOnly()
{
    PhysicMaterial::RegisterClass();
}
void RegisterMeshColliderOnly()
{
    MeshCollider::RegisterClass();
}
void RegisterConstantForceOnly()
{
    ConstantForce::RegisterClass();
}
void RegisterJointOnly()
{
    Joint::RegisterClass();
}
void RegisterFixedJointOnly()
{
    FixedJoint::RegisterClass();
}
void RegisterHingeJointOnly()
{
    HingeJoint::RegisterClass();
}
void RegisterSpringJointOnly()
{
    SpringJoint::RegisterClass();
}
void RegisterCharacterJointOnly()
{
    CharacterJoint::RegisterClass();
}
void RegisterConfigurableJointOnly()
{
    ConfigurableJoint::RegisterClass();
}
void RegisterWheelColliderOnly()
{
    // The base class has to be registered before the derived one. The test avoids registering it
    // again when the collider entry has already run.
    if (Object::ClassIDToRTTI(Collider::GetClassIDStatic()) == nullptr)
        Collider::RegisterClass();
    WheelCollider::RegisterClass();
}
void RegisterCharacterControllerOnly()
{
    Collider::RegisterClass();
    CharacterController::RegisterClass();
}
void RegisterClothOnly()
{
    Cloth::RegisterClass();
}
} // namespace

// Each entry holds a class ID, the registering function, and the initialising and clean-up
// functions, null where a class has none. Only the manager has a clean-up function, which takes
// the whole kit down.
const std::vector<PhysicsClassRegistration>& GetPhysicsClassRegistrations()
{
    // In the order of the class IDs.
    static const std::vector<PhysicsClassRegistration> s_Table = {
        {Rigidbody::GetClassIDStatic(), &RegisterRigidbodyOnly, &Rigidbody::InitializeClass, nullptr},
        {PhysicsManager::GetClassIDStatic(), &RegisterPhysicsManagerOnly, &PhysicsManager::InitializeClass,
         &PhysicsManager::CleanupClass},
        {Collider::GetClassIDStatic(), &RegisterColliderOnly, &Collider::InitializeClass, nullptr},
        {Joint::GetClassIDStatic(), &RegisterJointOnly, nullptr, nullptr},
        {HingeJoint::GetClassIDStatic(), &RegisterHingeJointOnly, nullptr, nullptr},
        {MeshCollider::GetClassIDStatic(), &RegisterMeshColliderOnly, &MeshCollider::InitializeClass,
         nullptr},
        {BoxCollider::GetClassIDStatic(), &RegisterBoxOnly, nullptr, nullptr},
        {ConstantForce::GetClassIDStatic(), &RegisterConstantForceOnly, nullptr, nullptr},
        {PhysicMaterial::GetClassIDStatic(), &RegisterPhysicMaterialOnly, &PhysicMaterial::InitializeClass,
         nullptr},
        {SphereCollider::GetClassIDStatic(), &RegisterSphereOnly, nullptr, nullptr},
        {CapsuleCollider::GetClassIDStatic(), &RegisterCapsuleOnly, nullptr, nullptr},
        {FixedJoint::GetClassIDStatic(), &RegisterFixedJointOnly, nullptr, nullptr},
        {CharacterController::GetClassIDStatic(), &RegisterCharacterControllerOnly,
         &CharacterController::InitializeClass, nullptr},
        {CharacterJoint::GetClassIDStatic(), &RegisterCharacterJointOnly, nullptr, nullptr},
        {SpringJoint::GetClassIDStatic(), &RegisterSpringJointOnly, nullptr, nullptr},
        {WheelCollider::GetClassIDStatic(), &RegisterWheelColliderOnly, &WheelCollider::InitializeClass,
         nullptr},
        {ConfigurableJoint::GetClassIDStatic(), &RegisterConfigurableJointOnly, nullptr, nullptr},
        {Cloth::GetClassIDStatic(), &RegisterClothOnly, nullptr, nullptr},
    };
    return s_Table;
}

void RegisterPhysicsClasses()
{
    static bool s_Registered = false;
    // Later calls do nothing, so no class gets its callbacks registered twice.
    if (s_Registered)
        return;
    s_Registered = true;
    // The manager's base class, which is not in the table, is registered before the entries are
    // handed over.
    GlobalGameManager::RegisterClass();
    for (const PhysicsClassRegistration& entry : GetPhysicsClassRegistrations())
        RegisterInitializeClassCallback(entry.classID, entry.registerClass, entry.initClass, nullptr,
                                        entry.cleanupClass);
}
