#pragma once
// The kit for the kit layer's tests: one foundation (its allocator serves Bullet for the rest
// of the process, so it outlives every test) and one physics object, made on first use, with
// the errors the layer reported; and a scene stepped on the calling thread (Stage) with a
// filter whose pair flags a test chooses, box actors (released with it while they are in
// it), and a record of the contact and trigger events it reported.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kittest
{
class Allocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++ThreadAllocations();
        LiveBlocks().fetch_add(1);
        if (void (*hook)() = OnAllocate().load())
            hook();
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            LiveBlocks().fetch_sub(1);
        std::free(pointer);
    }
    // How many blocks taken from this allocator by any thread are not yet given back.
    static std::atomic<int64_t>& LiveBlocks()
    {
        static std::atomic<int64_t> count{0};
        return count;
    }
    // Called on the allocating thread before each block is handed out, while set: a test's look
    // at the threads that allocate through the kit.
    static std::atomic<void (*)()>& OnAllocate()
    {
        static std::atomic<void (*)()> hook{nullptr};
        return hook;
    }
    // How many blocks the calling thread has taken from this allocator (Bullet's included).
    static uint64_t& ThreadAllocations()
    {
        static thread_local uint64_t count = 0;
        return count;
    }
};
class Errors : public physx::PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// One kit for the process: the first foundation's allocator serves Bullet for the rest of
// the process, so it must outlive every test.
struct Kit
{
    Allocator allocator;
    Errors errors;
    physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
    physx::PxPhysics* physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation,
                                                       physx::PxTolerancesScale(), false, nullptr);
};
inline Kit& TheKit()
{
    static Kit* kit = new Kit();
    return *kit;
}

// The contact events one scene reported, in order; trigger events carry the trigger first.
struct Events : physx::PxSimulationEventCallback
{
    struct Event
    {
        physx::PxShape* a;
        physx::PxShape* b;
        physx::PxU32 events;
        physx::PxU32 points;
    };
    std::vector<Event> contacts;
    std::vector<Event> triggers;

    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxRigidActor**, physx::PxU32) override {}
    void onSleep(physx::PxRigidActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader&, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
            contacts.push_back(
                Event{pairs[i].shapes[0], pairs[i].shapes[1], pairs[i].events, pairs[i].contactCount});
    }
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
            triggers.push_back(Event{pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, 0});
    }
    // How many events of the pair (either way round) the list holds with the event bit set.
    static int Count(const std::vector<Event>& list, const physx::PxShape* x, const physx::PxShape* y,
                     physx::PxU32 event)
    {
        int count = 0;
        for (const Event& e : list)
            if (((e.a == x && e.b == y) || (e.a == y && e.b == x)) && (e.events & event) != 0)
                ++count;
        return count;
    }
    void Clear()
    {
        contacts.clear();
        triggers.clear();
    }
};

// A scene with the earth's gravity, stepped at 60 Hz on the calling thread. Its filter lets
// every pair collide and asks for the pair flags in `pairFlags` (triggers: touch found and
// lost), and the shapes of one box collide unless one of them has `ignoredWord` in word0 of
// its simulation filter data.
struct Stage
{
    static physx::PxU32& PairFlags()
    {
        static physx::PxU32 flags = 0;
        return flags;
    }
    static constexpr physx::PxU32 kIgnoredWord = 0xDEADu;
    static constexpr physx::PxU32 kFoundAndLost =
        physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    static physx::PxU32 Filter(physx::PxFilterObjectAttributes a0, physx::PxFilterData d0,
                               physx::PxFilterObjectAttributes a1, physx::PxFilterData d1,
                               physx::PxU32& pairFlags, const void*, physx::PxU32)
    {
        if (d0.word0 == kIgnoredWord || d1.word0 == kIgnoredWord)
            return physx::PxFilterFlag::eSUPPRESS;
        if (physx::PxFilterObjectIsTrigger(a0) || physx::PxFilterObjectIsTrigger(a1))
        {
            pairFlags = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
            return physx::PxFilterFlag::eDEFAULT;
        }
        pairFlags =
            physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_DISCRETE_CONTACT | PairFlags();
        return physx::PxFilterFlag::eDEFAULT;
    }

    explicit Stage(physx::PxU32 pairFlags, physx::PxCpuDispatcher* dispatcher = nullptr)
    {
        PairFlags() = pairFlags;
        physx::PxSceneDesc description(physx::PxTolerancesScale{});
        description.cpuDispatcher = dispatcher;
        description.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
        description.filterShader = &Filter;
        description.simulationEventCallback = &events;
        scene = TheKit().physics->createScene(description);
        scene->setGravity(description.gravity);
        material = TheKit().physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    // The actors still in the scene go with it.
    ~Stage()
    {
        const physx::PxU32 types =
            physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        std::vector<physx::PxRigidActor*> actors(scene->getNbActors(types));
        scene->getActors(types, actors.data(), static_cast<physx::PxU32>(actors.size()));
        for (physx::PxRigidActor* actor : actors)
            actor->release();
        scene->release();
        material->release();
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // A box of the half extents at the position, dynamic (mass 1) or static, in the scene; its
    // shape at the local pose.
    physx::PxRigidActor* Box(const physx::PxVec3& position, const physx::PxVec3& half, bool dynamic,
                             const physx::PxTransform& local = physx::PxTransform(),
                             physx::PxU32 shapeFlags = physx::PxShapeFlag::eSIMULATION_SHAPE |
                                                       physx::PxShapeFlag::eSCENE_QUERY_SHAPE)
    {
        const physx::PxTransform pose(position, physx::PxQuat());
        physx::PxRigidActor* actor =
            dynamic ? static_cast<physx::PxRigidActor*>(TheKit().physics->createRigidDynamic(pose))
                    : TheKit().physics->createRigidStatic(pose);
        physx::PxShape* shape =
            actor->createShape(physx::PxBoxGeometry(half.x, half.y, half.z), &material, 1, shapeFlags);
        shape->setLocalPose(local);
        if (dynamic)
            physx::PxRigidBodyExt::setMassAndUpdateInertia(*static_cast<physx::PxRigidDynamic*>(actor), 1.0f);
        scene->addActor(*actor);
        return actor;
    }
    static physx::PxShape* ShapeOf(const physx::PxRigidActor& actor, physx::PxU32 index = 0)
    {
        physx::PxShape* shape = nullptr;
        actor.getShapes(&shape, 1, index);
        return shape;
    }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            scene->simulate(1.0f / 60.0f);
            scene->fetchResults(true);
        }
    }
    // Steps until the body sleeps (at most 10 s); whether it did.
    bool StepUntilAsleep(const physx::PxRigidDynamic& body)
    {
        for (int i = 0; i < 600 && !body.isSleeping(); ++i)
            Step();
        return body.isSleeping();
    }

    Events events;
    physx::PxScene* scene = nullptr;
    physx::PxMaterial* material = nullptr;
};
} // namespace kittest
