#pragma once
// What the files of the physics kit share: the records kept beside each kit object, the
// conversions to and from Bullet, and the few helpers and counters several files use. Private
// to the kit.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/ExactOverlap.h"
#include "Platform/PhysicsKit/PhysicsKitBroadphase.h"
#include "Platform/PhysicsKit/PxCloth.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace physx
{
// Notes a call in the call log when it is enabled.
void LogCall(const char* name, const void* object);
// Reports an error through the foundation's callback when its level is enabled.
void ReportError(int code, const char* message);

// Counts every change of a shape's filter data or flags: the pairs Report keeps for sleeping
// bodies are walked again after one.
inline PxU32 s_FilterChanges = 0;

inline bool Finite(float v)
{
    return std::isfinite(v);
}
inline bool Finite(const PxVec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
inline bool Finite(const PxQuat& q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}
inline bool Finite(const PxTransform& t)
{
    return Finite(t.p) && Finite(t.q);
}

inline btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
inline PxVec3 FromBt(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat FromBt(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform FromBt(const btTransform& t)
{
    return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
}

// A cooked triangle mesh: its points and 16-bit triangles, and Bullet's tree over them, which
// every shape using the mesh shares under its own scale.
struct PxTriangleMeshImpl
{
    std::vector<PxVec3> points;
    std::vector<PxU16> triangles;
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* tree = nullptr;
};

struct PxHeightFieldImpl;

// Bullet's height-field shape over a field's heights, with its ray accelerator: the lowest and
// highest height of each chunk of 16 x 16 cells, so that a ray steps over the chunks its height
// range misses instead of walking their cells. Chunk (i, j) covers samples i x 16 to i x 16 + 16
// along x and the same along z (neighbouring chunks share their edge samples).
class AcceleratedHeightfield : public btHeightfieldTerrainShape
{
public:
    static constexpr int kChunk = 16;

    AcceleratedHeightfield(const PxHeightFieldImpl& field);
    // Builds every chunk's range from the heights.
    void BuildChunks() { buildAccelerator(kChunk); }
    // Recomputes the ranges of the chunks holding samples of rows [rowFirst, rowLast] and
    // columns [columnFirst, columnLast] (clamped into the field).
    void RefreshChunks(int rowFirst, int rowLast, int columnFirst, int columnLast);
    // Takes another shape's ranges: both read the same heights.
    void CopyChunks(const AcceleratedHeightfield& from);
    size_t ChunkCount() const { return size_t(m_vboundsGrid.size()); }
};

// The samples as given, and the heights in Bullet's order (x fastest: index column x rows +
// row) as floats, which the Bullet shapes read in place. The field keeps one shape of its own
// whose chunk ranges follow every change of the heights; every shape made over the field
// (an actor's, or a query's for the time of the query) copies them when made and is kept in
// `users` so that a later change reaches it.
struct PxHeightFieldImpl
{
    PxU32 rows = 0, columns = 0;
    std::vector<PxU32> samples;
    std::vector<float> heights;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;
    float minHeight = 0.0f, maxHeight = 0.0f;
    AcceleratedHeightfield* shape = nullptr;
    std::mutex usersMutex;
    std::vector<AcceleratedHeightfield*> users;

    static int Height(PxU32 sample) { return static_cast<int16_t>(sample & 0xFFFFu); }
    // A new shape for new bounds or a new size, its chunks built from all the heights.
    void RebuildShape();
    // After the heights of rows [rowFirst, rowLast] x columns [columnFirst, columnLast] changed
    // within the same bounds: only the chunks holding them are recomputed.
    void RefreshShape(int rowFirst, int rowLast, int columnFirst, int columnLast);
    void AddUser(AcceleratedHeightfield* user);
    void RemoveUser(AcceleratedHeightfield* user);
    ~PxHeightFieldImpl() { delete shape; }
};

// Makes the Bullet shape for a geometry (null for a kind Bullet cannot hold).
btCollisionShape* MakeBulletShape(const PxGeometry& geometry);

// The Bullet shape of one query's geometry, for as long as the query runs: a box, sphere or
// capsule is held inside this object (a query on them takes nothing from the allocator), the
// mesh kinds are made by MakeBulletShape and freed with it. Get() is null where
// MakeBulletShape would give null.
class QueryShape
{
public:
    explicit QueryShape(const PxGeometry& geometry);
    ~QueryShape();
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;
    btCollisionShape* Get() const { return m_Shape; }

private:
    std::variant<std::monostate, btBoxShape, btSphereShape, btCapsuleShapeX> m_Primitive;
    btCollisionShape* m_Made = nullptr;
    btCollisionShape* m_Shape = nullptr;
};
// Shapes hold the meshes of their geometry.
void AcquireGeometry(const PxGeometry& geometry);
void ReleaseGeometry(const PxGeometry& geometry);

// What the layer keeps per shape beside the kit object: its geometry, pose, flags, filter
// data, material, offsets and the Bullet objects that stand for it.
struct PxShapeImpl
{
    PxShape* owner = nullptr;
    PxRigidActor* actor = nullptr;
    PxGeometry geometry;
    PxTransform localPose;
    PxU32 flags = 0;
    PxFilterData simulation;
    PxFilterData query;
    PxMaterial* material = nullptr;
    float contactOffset = 0.02f;
    float restOffset = 0.0f;
    btCollisionShape* shape = nullptr;
    // A trigger shape: a no-response object that follows the actor.
    btCollisionObject* follower = nullptr;
    // The place among the actor's simulation shapes in its compound (0 for a lone shape), or -1.
    int childIndex = -1;
    // Changes whenever the filter data or the flags change, so cached filter results renew.
    PxU32 filterGeneration = 0;
    uint64_t serial = 0;

    bool IsTrigger() const { return (flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
    bool IsSimulation() const { return (flags & PxShapeFlag::eSIMULATION_SHAPE) != 0 && !IsTrigger(); }
};

// The Bullet object of a collision object's user pointer: the actor, and the shape when the
// object is a shape's follower.
struct ObjectRecord
{
    PxActorImpl* actor = nullptr;
    PxShapeImpl* shape = nullptr;
};

class PxController;
struct PxActorImpl;

// Candidates a caller of a box query has no use for, asked of each before it is listed. The
// crowd test, when given, is asked of the parts of the controllers' tree while every member of
// that tree belongs to `owner`: true when every controller whose bounds lie within the box would
// be left out by the test, so that the part is left out whole.
// With `nearest` above 0 and the crowd test in force, once `crowded` reads true (the test has
// met a controller the caller starts inside), at most `nearest` of owner's controllers that
// the test keeps are listed: those whose positions lie nearest to `from` (`distance2` gives the
// square of that distance, which a controller's broad-phase bounds, holding its position, can
// only undercut), ties in scene order. The controllers' tree is then walked nearest part first,
// and from then on only until no part left can hold a nearer one, or until it has tested
// `tested` of its leaves (kept or left out) when that is above 0. Until `crowded` reads true
// nothing is left out for the limit. With `nearestFirst` (a caller that expects to be crowded)
// the walk goes nearest part first from the start; the list is the same either way.
struct CandidateLeaveOut
{
    bool (*test)(const void* context, const PxActorImpl& actor) = nullptr;
    const void* context = nullptr;
    bool (*crowd)(const void* context, const PxVec3& minimum, const PxVec3& maximum) = nullptr;
    const void* owner = nullptr;
    std::size_t nearest = 0;
    std::size_t tested = 0;
    PxVec3 from;
    double (*distance2)(const void* context, const PxActorImpl& actor) = nullptr;
    const bool* crowded = nullptr;
    bool nearestFirst = false;
    bool operator()(const PxActorImpl& actor) const { return test(context, actor); }
};

struct PxActorImpl
{
    PxRigidActor* owner = nullptr;
    PxScene* scene = nullptr;
    std::vector<PxShape*> shapes;
    PxTransform pose;
    PxTransform massLocal;
    float mass = 1.0f;
    PxVec3 inertia = PxVec3(1.0f, 1.0f, 1.0f);
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float maxAngularVelocity = 7.0f;
    float maxDepenetrationVelocity = 1e32f;
    float sleepThreshold = 0.005f;
    PxU32 positionIterations = 4;
    PxU32 velocityIterations = 1;
    PxU32 actorFlags = 0;
    PxU32 bodyFlags = 0;
    // The body's linear velocity in the last step it was awake in, before the step's solve.
    btVector3 preSolverVelocity = btVector3(0, 0, 0);
    bool hasTarget = false;
    PxTransform target;
    btCompoundShape* compound = nullptr;
    btEmptyShape* empty = nullptr;
    // The one simulation shape that is the body's own collision shape, when the actor has a
    // single one whose pose is the mass frame (no compound is needed to place it).
    PxShapeImpl* lone = nullptr;
    btRigidBody* body = nullptr;
    ObjectRecord record;
    bool inWorld = false;
    // The actor's place in its scene's list.
    size_t sceneSlot = 0;
    // The character controller this actor is the body of, if any, and its manager (the body
    // joins the broad phase's controllers' tree under it).
    PxController* controller = nullptr;
    const void* controllerOwner = nullptr;
    // Whether the actor has a query shape that no Bullet object of its own covers (neither
    // simulated nor a trigger).
    bool strayQueryShapes = false;
    void NoteStrayQueryShapes();
    // The joints that name this actor.
    std::vector<PxJointImpl*> joints;
    void RebuildJoints();
    void DetachJoints();

    bool Kinematic() const { return (bodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    // The Bullet body's frame: the actor's pose times the mass frame.
    btTransform BodyTransform() const { return ToBt(pose) * ToBt(massLocal); }
    void PoseFromBody() { pose = FromBt(body->getWorldTransform() * ToBt(massLocal).inverse()); }
    void RebuildCompound();
    // Continuous detection, while the body asks for it: the least motion in one step that
    // sweeps the body, half the smallest extent of its smallest simulation shape (0: none).
    // Follows the shapes: RebuildCompound and the flag's setter bring it up to date.
    float continuousThreshold = 0.0f;
    void UpdateContinuous();
    void SyncFollowers();
    void DropFollower(PxShapeImpl& shape);
    void ApplyMass();
    void UpdateFollowers();
    // After a step that may have moved the body: its pose, its kinematic target and velocity
    // done, its angular speed held to the largest, its trigger shapes' objects moved along.
    void AfterStep();
};

// What the layer keeps per joint: its actors and frames, its break values and flags, and the
// Bullet constraint that stands for it while its actors are in a scene.
struct PxJointImpl
{
    PxJoint* owner = nullptr;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxTransform frames[2];
    float breakForce = FLT_MAX;
    float breakTorque = FLT_MAX;
    PxU32 flags = 0;
    btTypedConstraint* constraint = nullptr;
    PxSceneImpl* scene = nullptr;
    btJointFeedback feedback;
    btVector3 force = btVector3(0, 0, 0);
    btVector3 torque = btVector3(0, 0, 0);
    void Rebuild();
    void Detach();
    void Link();
    void Unlink();
    // Before each step: drive velocities, the revolute free spin and the soft limits.
    void BeforeStep(float dt);
    // After each solve, for a D6 joint with projection on: when the locked linear axes are
    // apart by more than the linear tolerance, or (all three angular axes locked) the frames
    // are turned apart by more than the angular tolerance, the dynamic body (the second actor's
    // when both are) is moved so that the error is exactly the tolerance. Velocities stay.
    void Project();
    // After each solve, for a fixed joint: the anchors that the velocity-level solve leaves
    // apart (a spinning pair opens (w dt)^2 x its radius in a step) are put together again,
    // each dynamic body moved by its share of the pair's inverse masses. Turns and velocities
    // stay. Errors within kWeldProjectionSlop are left to the solver.
    void ProjectWeld();
    // The joint's two frames in world space (an actor-less side's frame is already one) and
    // which sides are dynamic bodies; false while an actor has no body yet.
    bool WorldFrames(btTransform frame[2], bool dynamic[2]) const;
};
// The anchor distance below which a weld is not projected (metres).
constexpr float kWeldProjectionSlop = 1e-5f;

struct PairState
{
    uint64_t creation = 0;
    bool touching = false;
    // The pair flags of the filter and the shapes' filter generations they were made at: they
    // answer while both generations match.
    bool filtered = false;
    PxU32 generation0 = 0;
    PxU32 generation1 = 0;
    PxU32 pairFlags = 0;
};

class KitWorld;

struct PxSceneImpl
{
    PxScene* owner = nullptr;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btOverlappingPairCache* pairCache = nullptr;
    KitBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    KitWorld* world = nullptr;
    btOverlapFilterCallback* pairFilter = nullptr;
    PxVec3 gravity;
    float bounceThreshold = 2.0f;
    PxU32 flags = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    PxSimulationEventCallback* callback = nullptr;
    // The actors in the order they were added; an actor that leaves leaves a hole (null), and
    // the list closes up once holes are half of it, so that leaving costs constant time.
    std::vector<PxRigidActor*> actors;
    size_t actorHoles = 0;
    std::vector<PxCloth*> cloths;
    // Filter results per shape pair (ordered by serial), with the generations they were made at.
    struct FilterResult
    {
        PxU32 generation0, generation1;
        PxU32 filterFlags;
        PxU32 pairFlags;
    };
    struct SerialPairHash
    {
        size_t operator()(const std::pair<uint64_t, uint64_t>& key) const
        {
            return std::hash<uint64_t>()(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
        }
    };
    std::unordered_map<std::pair<uint64_t, uint64_t>, FilterResult, SerialPairHash> filterCache;
    // The serials of shapes that left the scene (a serial is never given again): the next
    // report drops their known pairs, and the filter cache drops their results once there are
    // as many of them as half its results.
    std::unordered_set<uint64_t> forgottenPairs;
    std::unordered_set<uint64_t> forgottenFilters;
    // The pairs that touched after the previous step, in the order of their shapes' serials;
    // Report merges the new touches into a second list and swaps the two, so a step allocates
    // nothing once both have grown.
    struct KnownPair
    {
        std::pair<uint64_t, uint64_t> key;
        PxShapeImpl* a;
        PxShapeImpl* b;
        PairState state;
    };
    std::vector<KnownPair> pairs;
    std::vector<KnownPair> nextPairs;
    uint64_t nextPairSerial = 1;
    // The touching points of one manifold that belong to one shape pair, for Report, which
    // keeps the list between steps: points is a mask of the manifold's point indices.
    struct TouchPoint
    {
        std::pair<uint64_t, uint64_t> key;
        PxShapeImpl* a;
        PxShapeImpl* b;
        const btPersistentManifold* manifold;
        size_t sequence;
        uint32_t points;
        bool swap;
    };
    std::vector<TouchPoint> touchPoints;
    // A pair's event for the callback, in the order the pairs were made.
    struct PairEvent
    {
        uint64_t order;
        PxShapeImpl* a;
        PxShapeImpl* b;
        PxU32 events;
        PxU32 flags;
        // The pair's touching points, [begin, end) of touches; empty for a lost pair.
        size_t begin;
        size_t end;
    };
    // The steps of Report.
    void ReportBrokenJoints();
    void GatherTouchPoints(bool keepFrozen);
    void MergeTouchesIntoPairs(bool keepFrozen, std::vector<PairEvent>& events);
    void SendPairEvents(std::vector<PairEvent>& events);
    // What lets Report leave the pairs of sleeping bodies as they were (a manifold between two
    // bodies that both slept through the narrow phase is not touched by it): a manifold of
    // such a pair went away, a contact offset changed, or the step ran without a report.
    bool frozenPairsStale = true;
    PxU32 filterChangesSeen = 0;
    // The known touching pairs whose filter asks to hear that they persist: they report in
    // every step, so Report walks every manifold while there are any.
    size_t persistingPairs = 0;
    // Trigger shapes in the world: their objects are tested in every step.
    size_t followers = 0;
    // The serial of the last internal step of the world, the bodies that were awake in it (each
    // stamped with the serial in its second user index), the steps since the last report, and
    // whether the world is inside a step.
    int stepSerial = 0;
    int awakeBodies = 0;
    int stepsSinceReport = 0;
    bool stepping = false;
    // The joints with a constraint in this world, and those that broke in the last step.
    std::vector<PxJointImpl*> joints;
    std::vector<PxJointImpl*> broken;
    void CheckJoints();
    void StepWorld(float dt);
    std::atomic<bool> stepDone{true};
    bool stepPending = false;
    float stepDt = 0.0f;
    PxBaseTask* completion = nullptr;

    const FilterResult& Filter(PxShapeImpl& a, PxShapeImpl& b);
    void PrepareStep();
    void FinishStep();
    void Report();
    void ForgetShape(PxShapeImpl* shape);
    bool Forgotten(const KnownPair& pair) const
    {
        return !forgottenPairs.empty() &&
               (forgottenPairs.count(pair.key.first) != 0 || forgottenPairs.count(pair.key.second) != 0);
    }
    void AddActorToList(PxRigidActor& actor);
    void RemoveActorFromList(PxActorImpl& actor);
    // Scene queries take their candidates from the broad phase: the actors whose Bullet
    // objects' bounds meet the query's volume, and the actors with stray query shapes, sorted
    // into scene order so that hits come in the order a walk over every actor gives them. A
    // query only reads the scene (the candidates go into the caller's list), as the walk did.
    std::unordered_set<PxActorImpl*> strayQueryActors;
    // The candidates of a box, and of a box (castMin, castMax about the origin) moved from
    // from along the unit direction for the distance; the list to walk (the given one, or the
    // scene's own list when queries walk every actor).
    // A candidate for which `leaveOut` answers true is not listed (nor sorted).
    const std::vector<PxRigidActor*>& CandidatesInBox(std::vector<PxRigidActor*>& out,
                                                      const btVector3& minimum, const btVector3& maximum,
                                                      const CandidateLeaveOut* leaveOut = nullptr) const;
    const std::vector<PxRigidActor*>& CandidatesAlong(std::vector<PxRigidActor*>& out, const btVector3& from,
                                                      const btVector3& direction, float distance,
                                                      const btVector3& castMin,
                                                      const btVector3& castMax) const;
    const std::vector<PxRigidActor*>& FinishCandidates(std::vector<PxRigidActor*>& out,
                                                       const CandidateLeaveOut* leaveOut = nullptr) const;
    // The broad phase's fixed tree holds the objects that stayed put. Bullet moves each one in
    // by a single insertion and refines about 1 % of the tree a pass, so a tree that many
    // objects entered or left at once (a level load, a burst of creations or removals) makes
    // every query walk more of it. Around each pass of the step the scene counts the leaves
    // that came and went since the tree was last rebuilt; once they reach a quarter of its
    // leaves (and at least kFixedTreeRebuildChurn) the tree is rebuilt whole, top-down; below
    // that Bullet's own refinement keeps it. A rebuild keeps the leaves (the proxies' own).
    static constexpr size_t kFixedTreeRebuildChurn = 64;
    // The rebuild splits down to groups this small and pairs those up bottom-up, which costs
    // the cube of the group's size (128 leaves by Bullet's default): a rebuild of 30,000 leaves
    // in groups of 8 takes some 20 ms.
    static constexpr int kFixedTreeBottomUpLeaves = 8;
    size_t fixedTreeChurn = 0;
    int fixedTreeLeaves = 0;
    size_t fixedTreeRebuilds = 0;
    void BeforeBroadPhasePass();
    void AfterBroadPhasePass();
    // The tree of objects that moved lately, where every new object enters, is grown by single
    // insertions as well: a burst of creations (a level's colliders, made one after another)
    // would make each insertion descend further. It is rebuilt whenever it has doubled since
    // its last rebuild or pass (from kFixedTreeRebuildChurn leaves on), which keeps the
    // insertions short for the cost of a few rebuilds of the burst.
    int movingTreeLeaves = 0;
    void AfterObjectAdded();
    // Whether the collision object took part in the last step's narrow phase as an awake body
    // (anything but a rigid body, a trigger's object, always does).
    bool AwakeInLastStep(const btCollisionObject* object) const;
    bool PairFrozen(const KnownPair& pair) const;
};
// The scene's Bullet world. Its step leaves sleeping bodies alone: before the narrow phase
// only the awake ones are damped (as the kit defines damping: v / (1 + dt * damping); Bullet's
// own damping stays 0) and moved ahead, and each is stamped with the step's serial, so the
// layer knows afterwards which manifolds the step can have touched. Bounds are updated for
// awake objects only: every call that moves a sleeping or static one updates its bounds. A
// step in which no object is awake tests no pair (the narrow phase skips two sleeping
// objects) and has no island to solve: it keeps only the broad phase's upkeep.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(PxSceneImpl& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
             btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Scene(scene)
    {
        setForceUpdateAllAabbs(false);
    }

    // Whether a body that moves could move in the next step: one that is awake.
    bool AnyBodyAwake() const
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (m_nonStaticRigidBodies[i]->isActive())
                return true;
        return false;
    }

protected:
    void internalSingleStepSimulation(btScalar dt) override
    {
        m_Scene.stepping = true;
        ++m_Scene.stepsSinceReport;
        btDiscreteDynamicsWorld::internalSingleStepSimulation(dt);
        m_Scene.stepping = false;
    }
    void predictUnconstraintMotion(btScalar dt) override
    {
        const int serial = ++m_Scene.stepSerial;
        int awake = 0;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isActive())
                continue;
            body->setUserIndex2(serial);
            ++awake;
            auto* record = static_cast<const ObjectRecord*>(body->getUserPointer());
            if (body->isStaticOrKinematicObject())
            {
                if (record != nullptr)
                    record->actor->preSolverVelocity = body->getLinearVelocity();
                continue;
            }
            if (record != nullptr)
            {
                const PxActorImpl& a = *record->actor;
                body->setLinearVelocity(body->getLinearVelocity() / (1.0f + dt * a.linearDamping));
                body->setAngularVelocity(body->getAngularVelocity() / (1.0f + dt * a.angularDamping));
            }
            body->applyDamping(dt);
            if (record != nullptr)
                record->actor->preSolverVelocity = body->getLinearVelocity();
            body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
        }
        m_Scene.awakeBodies = awake;
    }
    void updateAabbs() override
    {
        int active = 0;
        for (int i = 0; i < m_collisionObjects.size(); ++i)
        {
            btCollisionObject* object = m_collisionObjects[i];
            if (!object->isActive())
                continue;
            ++active;
            updateSingleAabb(object);
        }
        m_ActiveObjects = active;
    }
    void performDiscreteCollisionDetection() override
    {
        updateAabbs();
        m_Scene.BeforeBroadPhasePass();
        computeOverlappingPairs();
        m_Scene.AfterBroadPhasePass();
        if (m_ActiveObjects > 0)
            m_dispatcher1->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(),
                                                     getDispatchInfo(), m_dispatcher1);
    }
    // As Bullet's, but the continuous sweep is the kit's: a body asking for it that moves
    // further than its threshold sweeps each of its simulation shapes (a compound's too) and
    // stops at the first shape that its pair's filter makes continuous.
    void integrateTransforms(btScalar dt) override;
    void calculateSimulationIslands() override
    {
        if (m_ActiveObjects > 0)
            btDiscreteDynamicsWorld::calculateSimulationIslands();
    }

public:
    // The bodies that can move (dynamic and kinematic), in Bullet's order.
    const btAlignedObjectArray<btRigidBody*>& MovingBodies() const { return m_nonStaticRigidBodies; }
    void solveConstraints(btContactSolverInfo& info) override
    {
        if (m_ActiveObjects > 0)
            btDiscreteDynamicsWorld::solveConstraints(info);
    }
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^
                                       btBroadphaseProxy::StaticFilter) override
    {
        btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
        m_Scene.AfterObjectAdded();
    }
    void addRigidBody(btRigidBody* body) override
    {
        btDiscreteDynamicsWorld::addRigidBody(body);
        NoteMovingBody(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override
    {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        NoteMovingBody(body);
    }
    // As Bullet's, which finds the body among the moving ones by a walk over them: the last
    // one takes its place.
    void removeRigidBody(btRigidBody* body) override
    {
        const int slot = body->getUserIndex3();
        const int last = m_nonStaticRigidBodies.size() - 1;
        if (slot >= 0 && slot <= last && m_nonStaticRigidBodies[slot] == body)
        {
            m_nonStaticRigidBodies.swap(slot, last);
            m_nonStaticRigidBodies[slot]->setUserIndex3(slot);
            m_nonStaticRigidBodies.pop_back();
        }
        else
            m_nonStaticRigidBodies.remove(body);
        body->setUserIndex3(-1);
        btCollisionWorld::removeCollisionObject(body);
    }

private:
    // A body added to the moving ones is the last of them; its third user index keeps its place.
    void NoteMovingBody(btRigidBody* body)
    {
        const int last = m_nonStaticRigidBodies.size() - 1;
        if (last >= 0 && m_nonStaticRigidBodies[last] == body)
            body->setUserIndex3(last);
    }

    PxSceneImpl& m_Scene;
    // The objects awake when the last step updated the bounds.
    int m_ActiveObjects = 0;
};

// The scene of a shape's actor, if it has one.
inline PxSceneImpl* SceneOf(const PxShapeImpl* shape)
{
    if (shape == nullptr || shape->actor == nullptr || shape->actor->getScene() == nullptr)
        return nullptr;
    return shape->actor->getScene()->impl();
}

// Whether the filter lets two of the kit's shapes meet: pairs within one actor never do, other
// pairs of one scene as its filter shader says.
bool ShapePairAllowed(const btCollisionShape* s0, const btCollisionShape* s1);

// The broadphase side of the filter: the default group and mask test, no pairs within one
// actor or between two static actors (a kinematic body is a moving one here, whatever its
// Bullet group); a shape's follower against a single-shape object runs the filter shader here,
// compounds run it per child pair.
struct PairFilter : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0 ||
            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0)
            return false;
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        auto* r0 = static_cast<ObjectRecord*>(o0->getUserPointer());
        auto* r1 = static_cast<ObjectRecord*>(o1->getUserPointer());
        if (r0 == nullptr || r1 == nullptr)
            return true;
        if (r0->actor == r1->actor)
            return false;
        if (!r0->actor->owner->isRigidDynamic() && !r1->actor->owner->isRigidDynamic())
            return false;
        if (r0->shape != nullptr && r1->shape != nullptr)
            return ShapePairAllowed(r0->shape->shape, r1->shape->shape);
        return true;
    }
};

// The narrow phase side of the filter for a body whose single shape is its collision shape,
// against another single shape.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

// Combines the materials of a new contact.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int);

// For a caller that sweeps many times within one region (a character controller's move): the
// actors whose broad-phase bounds meet the box, in scene order (the list filled, or the scene's
// own when queries walk every actor), and a scene sweep against such a list instead of the broad
// phase's candidates along it. The sweep answers as PxScene::sweep does when the list holds the
// actors whose bounds meet the volume it sweeps.
const std::vector<PxRigidActor*>& CandidatesNear(const PxScene& scene, const PxBounds3& bounds,
                                                 std::vector<PxRigidActor*>& out,
                                                 const CandidateLeaveOut* leaveOut = nullptr);
bool SweepAmong(const PxScene& scene, const std::vector<PxRigidActor*>& candidates,
                const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                float distance, PxSweepBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                PxQueryFilterCallback* filterCallback);

// Brings the object's broad-phase bounds up to date unless they already hold its shape where it is.
void RefreshBounds(btCollisionWorld& world, btCollisionObject& object);
} // namespace physx
