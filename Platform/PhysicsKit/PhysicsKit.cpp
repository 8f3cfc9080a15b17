#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/ExactOverlap.h"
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

namespace physx
{
namespace
{
bool s_CallLogEnabled = false;
std::vector<PxCallRecord> s_CallLog;
std::mutex s_CallLogMutex;

void LogCall(const char* name, const void* object)
{
    if (!s_CallLogEnabled)
        return;
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLog.push_back(PxCallRecord{name, object});
}

PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;

void ReportError(int code, const char* message)
{
    if (s_Foundation != nullptr && (s_Foundation->getErrorLevel() & code) != 0)
        s_Foundation->getErrorCallback().reportError(code, message, __FILE__, 0);
}

// The allocator of the first foundation serves Bullet for the rest of the process: blocks
// made while a foundation lived may be freed after it was released.
PxAllocatorCallback* s_BulletAllocator = nullptr;

void* BulletAllocate(size_t size, int alignment)
{
    (void)alignment; // every block is 16-aligned, the most Bullet asks for
    return s_BulletAllocator->allocate(size, "bullet", __FILE__, __LINE__);
}
void BulletFree(void* pointer)
{
    if (pointer != nullptr)
        s_BulletAllocator->deallocate(pointer);
}

bool Finite(float v)
{
    return std::isfinite(v);
}
bool Finite(const PxVec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool Finite(const PxQuat& q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}
bool Finite(const PxTransform& t)
{
    return Finite(t.p) && Finite(t.q);
}

btVector3 ToBt(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
btQuaternion ToBt(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
btTransform ToBt(const PxTransform& t)
{
    return btTransform(ToBt(t.q), ToBt(t.p));
}
PxVec3 FromBt(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
PxQuat FromBt(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
PxTransform FromBt(const btTransform& t)
{
    return PxTransform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
}

} // namespace

// A cooked triangle mesh: its points and 16-bit triangles, and Bullet's tree over them, which
// every shape using the mesh shares under its own scale.
struct PxTriangleMeshImpl
{
    std::vector<PxVec3> points;
    std::vector<PxU16> triangles;
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* tree = nullptr;
};

// The samples as given, and the heights in Bullet's order (x fastest: index column x rows +
// row) as floats, which the Bullet shape reads in place.
struct PxHeightFieldImpl
{
    PxU32 rows = 0, columns = 0;
    std::vector<PxU32> samples;
    std::vector<float> heights;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;
    float minHeight = 0.0f, maxHeight = 0.0f;
    btHeightfieldTerrainShape* shape = nullptr;

    static int Height(PxU32 sample) { return static_cast<int16_t>(sample & 0xFFFFu); }
    void RebuildShape()
    {
        delete shape;
        shape = new btHeightfieldTerrainShape(static_cast<int>(rows), static_cast<int>(columns),
                                              heights.data(), minHeight, maxHeight, 1, false);
    }
};

namespace
{
// Hull shapes keep a thin margin, so that their surface stays where the points are.
const float kHullMargin = 0.005f;

// A height field's Bullet shape, centred on its bounds as Bullet keeps it, moved so that
// sample (0, 0) at height 0 lies at the shape's origin. It reads the field's heights in place.
class HeightFieldShape : public btCompoundShape
{
public:
    explicit HeightFieldShape(const PxGeometry& geometry) : btCompoundShape(false, 1)
    {
        const PxHeightFieldImpl& f = *geometry.heightField->impl();
        m_Field = new btHeightfieldTerrainShape(static_cast<int>(f.rows), static_cast<int>(f.columns),
                                                f.heights.data(), f.minHeight, f.maxHeight, 1, false);
        m_Field->setLocalScaling(btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
        const btVector3 centre(0.5f * float(f.rows - 1) * geometry.rowScale,
                               0.5f * (f.minHeight + f.maxHeight) * geometry.heightScale,
                               0.5f * float(f.columns - 1) * geometry.columnScale);
        addChildShape(btTransform(btQuaternion::getIdentity(), centre), m_Field);
    }
    ~HeightFieldShape() override { delete m_Field; }

private:
    btHeightfieldTerrainShape* m_Field;
};

btCollisionShape* MakeBulletShape(const PxGeometry& geometry)
{
    switch (geometry.type)
    {
    case eBOX:
        return new btBoxShape(ToBt(geometry.halfExtents));
    case eSPHERE:
        return new btSphereShape(geometry.radius);
    case eCAPSULE:
        return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
    case eCONVEXMESH:
    {
        const PxConvexMesh& mesh = *geometry.convexMesh;
        auto* hull = new btConvexHullShape(&mesh.getVertices()->x, static_cast<int>(mesh.getNbVertices()),
                                           sizeof(PxVec3));
        hull->setLocalScaling(ToBt(geometry.scale.scale));
        hull->setMargin(kHullMargin);
        return hull;
    }
    case eTRIANGLEMESH:
        return new btScaledBvhTriangleMeshShape(geometry.triangleMesh->impl()->tree,
                                                ToBt(geometry.scale.scale));
    case eHEIGHTFIELD:
        return new HeightFieldShape(geometry);
    default:
        return nullptr;
    }
}

// Shapes hold the meshes of their geometry.
void AcquireGeometry(const PxGeometry& geometry)
{
    if (geometry.type == eCONVEXMESH)
        geometry.convexMesh->acquireReference();
    else if (geometry.type == eTRIANGLEMESH)
        geometry.triangleMesh->acquireReference();
    else if (geometry.type == eHEIGHTFIELD)
        geometry.heightField->acquireReference();
}
void ReleaseGeometry(const PxGeometry& geometry)
{
    if (geometry.type == eCONVEXMESH)
        geometry.convexMesh->release();
    else if (geometry.type == eTRIANGLEMESH)
        geometry.triangleMesh->release();
    else if (geometry.type == eHEIGHTFIELD)
        geometry.heightField->release();
}
} // namespace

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
};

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
    btDbvtBroadphase* broadphase = nullptr;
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
    const std::vector<PxRigidActor*>& CandidatesInBox(std::vector<PxRigidActor*>& out,
                                                      const btVector3& minimum,
                                                      const btVector3& maximum) const;
    const std::vector<PxRigidActor*>& CandidatesAlong(std::vector<PxRigidActor*>& out, const btVector3& from,
                                                      const btVector3& direction, float distance,
                                                      const btVector3& castMin,
                                                      const btVector3& castMax) const;
    const std::vector<PxRigidActor*>& FinishCandidates(std::vector<PxRigidActor*>& out) const;
    // Whether the collision object took part in the last step's narrow phase as an awake body
    // (anything but a rigid body, a trigger's object, always does).
    bool AwakeInLastStep(const btCollisionObject* object) const;
    bool PairFrozen(const KnownPair& pair) const;
};

namespace
{
uint64_t s_NextShapeSerial = 1;

PxU32 Attributes(const PxShapeImpl& shape)
{
    PxU32 attributes = shape.actor->isRigidDynamic() ? 1u : 0u;
    if (shape.IsTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    if (shape.actor->isRigidDynamic() && shape.actor->impl()->Kinematic())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    return attributes;
}

PxSceneImpl* SceneOf(const PxShapeImpl* shape)
{
    if (shape == nullptr || shape->actor == nullptr || shape->actor->getScene() == nullptr)
        return nullptr;
    return shape->actor->getScene()->impl();
}

bool ShapePairAllowed(const btCollisionShape* s0, const btCollisionShape* s1)
{
    auto* a = static_cast<PxShapeImpl*>(s0->getUserPointer());
    auto* b = static_cast<PxShapeImpl*>(s1->getUserPointer());
    if (a == nullptr || b == nullptr)
        return true;
    PxSceneImpl* scene = SceneOf(a);
    if (scene == nullptr || scene != SceneOf(b))
        return true;
    // Two triggers meet like any other pair: the filter shader decides (two static actors
    // never reach here).
    if (a->actor == b->actor)
        return false;
    return (scene->Filter(*a, *b).filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
}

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
// against another single shape: a compound runs the filter shader per child pair, these pairs
// run it here, in every step they are tested. A pair the filter refuses loses its manifold.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Bullet tests no pair of two sleeping objects.
    if (!o0->isActive() && !o1->isActive())
        return;
    const btCollisionShape* s0 = o0->getCollisionShape();
    const btCollisionShape* s1 = o1->getCollisionShape();
    if (s0->getUserPointer() != nullptr && s1->getUserPointer() != nullptr && !s0->isCompound() &&
        !s1->isCompound() && dispatcher.needsCollision(o0, o1))
    {
        auto* r0 = static_cast<const ObjectRecord*>(o0->getUserPointer());
        auto* r1 = static_cast<const ObjectRecord*>(o1->getUserPointer());
        // Two triggers' objects were filtered when their pair was made.
        const bool followers = r0 != nullptr && r1 != nullptr && r0->shape != nullptr && r1->shape != nullptr;
        if (!followers && !ShapePairAllowed(s0, s1))
        {
            if (pair.m_algorithm != nullptr)
            {
                pair.m_algorithm->~btCollisionAlgorithm();
                dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
                pair.m_algorithm = nullptr;
            }
            return;
        }
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

float CombineMaterialValues(float a, float b, int mode)
{
    switch (mode)
    {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}
// Materials combine by the higher of their modes; contacts slower than the bounce threshold along the
// normal do not bounce.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int)
{
    auto* a = static_cast<PxShapeImpl*>(w0->getCollisionShape()->getUserPointer());
    auto* b = static_cast<PxShapeImpl*>(w1->getCollisionShape()->getUserPointer());
    if (a == nullptr || b == nullptr || a->material == nullptr || b->material == nullptr)
        return false;
    const PxMaterial& ma = *a->material;
    const PxMaterial& mb = *b->material;
    // Bullet keeps one friction per contact: the combined dynamic friction.
    float friction =
        CombineMaterialValues(ma.getDynamicFriction(), mb.getDynamicFriction(),
                              std::max(ma.getFrictionCombineMode(), mb.getFrictionCombineMode()));
    if ((ma.getFlags() | mb.getFlags()) & PxMaterialFlag::eDISABLE_FRICTION)
        friction = 0.0f;
    point.m_combinedFriction = friction;
    point.m_combinedRestitution =
        CombineMaterialValues(ma.getRestitution(), mb.getRestitution(),
                              std::max(ma.getRestitutionCombineMode(), mb.getRestitutionCombineMode()));
    PxSceneImpl* scene = SceneOf(a);
    const btRigidBody* body0 = btRigidBody::upcast(w0->getCollisionObject());
    const btRigidBody* body1 = btRigidBody::upcast(w1->getCollisionObject());
    btVector3 v0(0, 0, 0), v1(0, 0, 0);
    if (body0 != nullptr)
        v0 = body0->getVelocityInLocalPoint(point.m_positionWorldOnA - body0->getCenterOfMassPosition());
    if (body1 != nullptr)
        v1 = body1->getVelocityInLocalPoint(point.m_positionWorldOnB - body1->getCenterOfMassPosition());
    const float speed = std::fabs((v0 - v1).dot(point.m_normalWorldOnB));
    if (scene != nullptr && speed < scene->bounceThreshold)
        point.m_combinedRestitution = 0.0f;
    return true;
}

} // namespace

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
        computeOverlappingPairs();
        if (m_ActiveObjects > 0)
            m_dispatcher1->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(),
                                                     getDispatchInfo(), m_dispatcher1);
    }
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

// The broad phase's pairs, with the partners of every proxy, so that the pairs of one proxy
// are visited without a walk over all pairs: when its object leaves the world, and when its
// shape changes and its pairs' collision algorithms are cleared. Each pair knows where each
// proxy stands in the other's list, so that a pair leaves both lists in constant time (a
// floor may have thousands of partners).
class KitPairCache : public btHashedOverlappingPairCache
{
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
    {
        const int before = getNumOverlappingPairs();
        btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        if (getNumOverlappingPairs() > before)
            Link(proxy0, proxy1);
        return pair;
    }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                btDispatcher* dispatcher) override
    {
        const int before = getNumOverlappingPairs();
        void* info = btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
        if (getNumOverlappingPairs() < before)
            Unlink(proxy0, proxy1);
        return info;
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        auto found = m_Partners.find(proxy);
        if (found == m_Partners.end())
            return;
        const std::vector<btBroadphaseProxy*> partners = found->second;
        for (btBroadphaseProxy* partner : partners)
            removeOverlappingPair(proxy, partner, dispatcher);
    }
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        auto found = m_Partners.find(proxy);
        if (found == m_Partners.end())
            return;
        for (btBroadphaseProxy* partner : found->second)
            if (btBroadphasePair* pair = findPair(proxy, partner))
                cleanOverlappingPair(*pair, dispatcher);
    }

private:
    using Key = std::pair<const btBroadphaseProxy*, const btBroadphaseProxy*>;
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.first) * 31u ^ std::hash<const void*>()(key.second);
        }
    };
    // Where each proxy of a pair stands in the other's list: first's place in second's
    // list, and second's place in first's.
    struct Places
    {
        uint32_t firstInSecond;
        uint32_t secondInFirst;
    };
    static Key KeyOf(const btBroadphaseProxy* a, const btBroadphaseProxy* b)
    {
        return std::less<const btBroadphaseProxy*>()(a, b) ? Key(a, b) : Key(b, a);
    }
    // The place of partner in owner's list, in the pair's record.
    static uint32_t& PlaceOf(Places& places, const Key& key, const btBroadphaseProxy* owner)
    {
        return owner == key.first ? places.secondInFirst : places.firstInSecond;
    }
    void Link(btBroadphaseProxy* a, btBroadphaseProxy* b)
    {
        const Key key = KeyOf(a, b);
        std::vector<btBroadphaseProxy*>& first = m_Partners[key.first];
        std::vector<btBroadphaseProxy*>& second = m_Partners[key.second];
        m_Places[key] = Places{static_cast<uint32_t>(second.size()), static_cast<uint32_t>(first.size())};
        first.push_back(const_cast<btBroadphaseProxy*>(key.second));
        second.push_back(const_cast<btBroadphaseProxy*>(key.first));
    }
    void Unlink(btBroadphaseProxy* a, btBroadphaseProxy* b)
    {
        const Key key = KeyOf(a, b);
        auto found = m_Places.find(key);
        if (found == m_Places.end())
            return;
        const Places places = found->second;
        m_Places.erase(found);
        Drop(key.first, places.secondInFirst);
        Drop(key.second, places.firstInSecond);
    }
    // Takes the entry at the place out of the owner's list: the last one moves there.
    void Drop(const btBroadphaseProxy* owner, uint32_t place)
    {
        auto found = m_Partners.find(owner);
        std::vector<btBroadphaseProxy*>& list = found->second;
        const uint32_t last = static_cast<uint32_t>(list.size() - 1);
        if (place != last)
        {
            list[place] = list[last];
            PlaceOf(m_Places.find(KeyOf(owner, list[place]))->second, KeyOf(owner, list[place]), owner) =
                place;
        }
        list.pop_back();
        if (list.empty())
            m_Partners.erase(found);
    }

    std::unordered_map<const btBroadphaseProxy*, std::vector<btBroadphaseProxy*>> m_Partners;
    std::unordered_map<Key, Places, KeyHash> m_Places;
};

namespace
{
// Counts every change of a shape's filter data or flags: the pairs Report keeps for sleeping
// bodies are walked again after one.
PxU32 s_FilterChanges = 0;

// The scene's dispatcher: a manifold that goes away outside the narrow phase of awake bodies
// may have been one of a sleeping pair, which Report then no longer keeps unexamined.
class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(PxSceneImpl& scene, btCollisionConfiguration* configuration)
        : btCollisionDispatcher(configuration), m_Scene(scene)
    {
    }
    void releaseManifold(btPersistentManifold* manifold) override
    {
        if (!m_Scene.stepping || (!m_Scene.AwakeInLastStep(manifold->getBody0()) &&
                                  !m_Scene.AwakeInLastStep(manifold->getBody1())))
            m_Scene.frozenPairsStale = true;
        btCollisionDispatcher::releaseManifold(manifold);
    }

private:
    PxSceneImpl& m_Scene;
};
} // namespace

bool PxSceneImpl::AwakeInLastStep(const btCollisionObject* object) const
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body == nullptr || body->getUserIndex2() == stepSerial;
}

bool PxSceneImpl::PairFrozen(const KnownPair& pair) const
{
    return !pair.a->IsTrigger() && !pair.b->IsTrigger() && !AwakeInLastStep(pair.a->actor->impl()->body) &&
           !AwakeInLastStep(pair.b->actor->impl()->body);
}

PxTransform PxTransformMultiply(const PxTransform& a, const PxTransform& b)
{
    return FromBt(ToBt(a) * ToBt(b));
}

bool PxGeometry::isValid() const
{
    switch (type)
    {
    case eBOX:
        return Finite(halfExtents) && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
    case eSPHERE:
        return Finite(radius) && radius > 0.0f;
    case eCAPSULE:
        return Finite(radius) && Finite(halfHeight) && radius > 0.0f && halfHeight >= 0.0f;
    case eCONVEXMESH:
    case eTRIANGLEMESH:
        return (type == eCONVEXMESH ? convexMesh != nullptr : triangleMesh != nullptr) &&
               Finite(scale.scale) && Finite(scale.rotation) && scale.scale.x != 0.0f &&
               scale.scale.y != 0.0f && scale.scale.z != 0.0f;
    case eHEIGHTFIELD:
        return heightField != nullptr && Finite(heightScale) && Finite(rowScale) && Finite(columnScale) &&
               heightScale > 0.0f && rowScale > 0.0f && columnScale > 0.0f;
    default:
        return false;
    }
}
PxGeometry PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& scale)
{
    PxGeometry g;
    g.type = eCONVEXMESH;
    g.convexMesh = mesh;
    g.scale = scale;
    return g;
}
PxGeometry PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& scale)
{
    PxGeometry g;
    g.type = eTRIANGLEMESH;
    g.triangleMesh = mesh;
    g.scale = scale;
    return g;
}

PxGeometry PxHeightFieldGeometry(PxHeightField* field, PxU32 flags, float heightScale, float rowScale,
                                 float columnScale)
{
    PxGeometry g;
    g.type = eHEIGHTFIELD;
    g.heightField = field;
    g.heightFieldFlags = flags;
    g.heightScale = heightScale;
    g.rowScale = rowScale;
    g.columnScale = columnScale;
    return g;
}

PxGeometry PxBoxGeometry(float hx, float hy, float hz)
{
    PxGeometry g;
    g.type = eBOX;
    g.halfExtents = PxVec3(hx, hy, hz);
    return g;
}
PxGeometry PxSphereGeometry(float radius)
{
    PxGeometry g;
    g.type = eSPHERE;
    g.radius = radius;
    return g;
}
PxGeometry PxCapsuleGeometry(float radius, float halfHeight)
{
    PxGeometry g;
    g.type = eCAPSULE;
    g.radius = radius;
    g.halfHeight = halfHeight;
    return g;
}

// Tasks

void PxBaseTask::release() {}
void PxBaseTask::addReference()
{
    __atomic_add_fetch(&m_References, 1, __ATOMIC_ACQ_REL);
}
void PxBaseTask::removeReference()
{
    if (__atomic_sub_fetch(&m_References, 1, __ATOMIC_ACQ_REL) == 0)
    {
        run();
        release();
    }
}
int PxBaseTask::getReference() const
{
    return __atomic_load_n(&m_References, __ATOMIC_ACQUIRE);
}

namespace
{
// The step of a scene as one task of the dispatcher.
struct StepTask : PxBaseTask
{
    PxSceneImpl* scene = nullptr;
    void run() override
    {
        scene->StepWorld(scene->stepDt);
        PxBaseTask* completion = scene->completion;
        scene->completion = nullptr;
        scene->stepDone.store(true, std::memory_order_release);
        if (completion != nullptr)
            completion->removeReference();
    }
    const char* getName() const override { return "Simulation Step"; }
    void release() override { delete this; }
};
} // namespace

// Contact pairs

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    const PxU32 count = std::min(contactCount, bufferSize);
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = points[i];
    return count;
}

// Materials

void PxMaterial::setStaticFriction(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid value");
    m_StaticFriction = value;
}
void PxMaterial::setDynamicFriction(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid value");
    m_DynamicFriction = value;
}
void PxMaterial::setRestitution(float value)
{
    if (!Finite(value) || value < 0.0f || value > 1.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitution: invalid value");
    m_Restitution = value;
}
void PxMaterial::setFlag(PxMaterialFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
}
void PxMaterial::release()
{
    if (m_Physics != nullptr)
    {
        auto& list = m_Physics->m_Materials;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_Physics = nullptr;
    }
    m_Released = true;
    if (m_ShapeReferences == 0)
        delete this;
}
void PxMaterial::removeShapeReference()
{
    if (--m_ShapeReferences == 0 && m_Released)
        delete this;
}

// Shapes

PxShape::~PxShape()
{
    if (m_Impl != nullptr)
    {
        if (m_Impl->follower != nullptr)
            delete static_cast<ObjectRecord*>(m_Impl->follower->getUserPointer());
        delete m_Impl->follower;
        delete m_Impl->shape;
        ReleaseGeometry(m_Impl->geometry);
        if (m_Impl->material != nullptr)
            m_Impl->material->removeShapeReference();
        delete m_Impl;
    }
}
PxGeometryType PxShape::getGeometryType() const
{
    return m_Impl->geometry.type;
}
PxGeometry PxShape::getGeometry() const
{
    return m_Impl->geometry;
}
void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (!geometry.isValid() || geometry.type != m_Impl->geometry.type)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: invalid geometry");
    LogCall("setGeometry", this);
    AcquireGeometry(geometry);
    ReleaseGeometry(m_Impl->geometry);
    m_Impl->geometry = geometry;
    btCollisionShape* replacement = MakeBulletShape(geometry);
    replacement->setUserPointer(m_Impl);
    btCollisionShape* old = m_Impl->shape;
    m_Impl->shape = replacement;
    if (m_Impl->follower != nullptr)
        m_Impl->follower->setCollisionShape(replacement);
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
    delete old;
}
PxTransform PxShape::getLocalPose() const
{
    return m_Impl->localPose;
}
void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setLocalPose: pose is not valid");
    LogCall("setLocalPose", this);
    m_Impl->localPose = pose;
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
}
PxU32 PxShape::getFlags() const
{
    return m_Impl->flags;
}
void PxShape::setFlags(PxU32 flags)
{
    LogCall("setFlags", this);
    m_Impl->flags = flags;
    ++m_Impl->filterGeneration;
    ++s_FilterChanges;
    if (m_Impl->actor != nullptr)
        m_Impl->actor->impl()->RebuildCompound();
}
PxFilterData PxShape::getSimulationFilterData() const
{
    return m_Impl->simulation;
}
void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    LogCall("setSimulationFilterData", this);
    m_Impl->simulation = data;
    ++m_Impl->filterGeneration;
    ++s_FilterChanges;
}
PxFilterData PxShape::getQueryFilterData() const
{
    return m_Impl->query;
}
void PxShape::setQueryFilterData(const PxFilterData& data)
{
    m_Impl->query = data;
}
void PxShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    if (count == 0 || materials == nullptr || materials[0] == nullptr)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: no material");
    materials[0]->addShapeReference();
    if (m_Impl->material != nullptr)
        m_Impl->material->removeShapeReference();
    m_Impl->material = materials[0];
}
PxMaterial* PxShape::getMaterial() const
{
    return m_Impl->material;
}
void PxShape::setContactOffset(float offset)
{
    if (!Finite(offset) || offset <= m_Impl->restOffset)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: invalid offset");
    m_Impl->contactOffset = offset;
    // A touch is a point within the two shapes' contact offsets.
    if (PxSceneImpl* scene = SceneOf(m_Impl))
        scene->frozenPairsStale = true;
}
float PxShape::getContactOffset() const
{
    return m_Impl->contactOffset;
}
void PxShape::setRestOffset(float offset)
{
    if (!Finite(offset) || offset >= m_Impl->contactOffset)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxShape::setRestOffset: invalid offset");
    m_Impl->restOffset = offset;
}
float PxShape::getRestOffset() const
{
    return m_Impl->restOffset;
}
PxRigidActor* PxShape::getActor() const
{
    return m_Impl->actor;
}

PxTransform PxShapeExt::getGlobalPose(const PxShape& shape, const PxRigidActor& actor)
{
    return PxTransformMultiply(actor.getGlobalPose(), shape.getLocalPose());
}

// Actors

void PxActorImpl::RebuildCompound()
{
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    const btTransform massInverse = ToBt(massLocal).inverse();
    PxShapeImpl* only = nullptr;
    int simulationShapes = 0;
    for (PxShape* shape : shapes)
    {
        PxShapeImpl& s = *shape->impl();
        s.childIndex = -1;
        if (s.IsSimulation())
        {
            only = &s;
            ++simulationShapes;
        }
    }
    // A single shape that sits exactly on the mass frame is the body's collision shape itself
    // (a height field's shape is a compound of its own and stays a child).
    lone = nullptr;
    if (simulationShapes == 1 && !only->shape->isCompound())
    {
        const btTransform child = massInverse * ToBt(only->localPose);
        if (child.getOrigin().isZero() && child.getBasis() == btMatrix3x3::getIdentity())
            lone = only;
    }
    if (lone != nullptr)
    {
        lone->childIndex = 0;
        body->setCollisionShape(lone->shape);
    }
    else
    {
        for (PxShape* shape : shapes)
        {
            PxShapeImpl& s = *shape->impl();
            if (!s.IsSimulation())
                continue;
            s.childIndex = compound->getNumChildShapes();
            compound->addChildShape(massInverse * ToBt(s.localPose), s.shape);
        }
        body->setCollisionShape(compound->getNumChildShapes() > 0 ? static_cast<btCollisionShape*>(compound)
                                                                  : static_cast<btCollisionShape*>(empty));
    }
    if (inWorld)
    {
        PxSceneImpl* s = scene->impl();
        if (btBroadphaseProxy* proxy = body->getBroadphaseHandle())
            s->broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, s->dispatcher);
        s->world->updateSingleAabb(body);
    }
    SyncFollowers();
    UpdateFollowers();
    NoteStrayQueryShapes();
}

void PxActorImpl::NoteStrayQueryShapes()
{
    strayQueryShapes = false;
    for (PxShape* shape : shapes)
    {
        const PxShapeImpl& s = *shape->impl();
        if ((s.flags & PxShapeFlag::eSCENE_QUERY_SHAPE) && !s.IsSimulation() && !s.IsTrigger())
            strayQueryShapes = true;
    }
    if (!inWorld)
        return;
    if (strayQueryShapes)
        scene->impl()->strayQueryActors.insert(this);
    else
        scene->impl()->strayQueryActors.erase(this);
}

namespace
{
// Brings the object's broad-phase bounds up to date unless they already hold its shape where it
// is (as they mostly do after a step: Bullet's bounds cover the predicted pose too).
void RefreshBounds(btCollisionWorld& world, btCollisionObject& object)
{
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (proxy != nullptr)
    {
        btVector3 minimum, maximum;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), minimum, maximum);
        if (proxy->m_aabbMin.x() <= minimum.x() && proxy->m_aabbMin.y() <= minimum.y() &&
            proxy->m_aabbMin.z() <= minimum.z() && maximum.x() <= proxy->m_aabbMax.x() &&
            maximum.y() <= proxy->m_aabbMax.y() && maximum.z() <= proxy->m_aabbMax.z())
            return;
    }
    world.updateSingleAabb(&object);
}
} // namespace

// In a scene, every trigger shape has a follower and no other shape has one.
void PxActorImpl::SyncFollowers()
{
    for (PxShape* shape : shapes)
    {
        PxShapeImpl& s = *shape->impl();
        const bool wanted = inWorld && s.IsTrigger();
        if (s.follower != nullptr && !wanted)
            DropFollower(s);
        if (s.follower == nullptr && wanted)
        {
            s.follower = new btCollisionObject();
            s.follower->setCollisionShape(s.shape);
            s.follower->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            s.follower->setUserPointer(new ObjectRecord{this, &s});
            ++scene->impl()->followers;
            // Every group, a static trigger's too: Bullet files kinematic bodies with the static
            // ones, and a kinematic body entering a static trigger is heard. The pair filter
            // refuses two static actors.
            scene->impl()->world->addCollisionObject(s.follower, btBroadphaseProxy::SensorTrigger,
                                                     btBroadphaseProxy::AllFilter);
        }
    }
}

void PxActorImpl::DropFollower(PxShapeImpl& s)
{
    if (s.follower == nullptr)
        return;
    if (inWorld)
    {
        scene->impl()->world->removeCollisionObject(s.follower);
        --scene->impl()->followers;
    }
    delete static_cast<ObjectRecord*>(s.follower->getUserPointer());
    delete s.follower;
    s.follower = nullptr;
}

void PxActorImpl::ApplyMass()
{
    if (!owner->isRigidDynamic())
        return;
    if (Kinematic())
    {
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                              btCollisionObject::CF_STATIC_OBJECT));
        body->setMassProps(mass, ToBt(inertia));
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    body->updateInertiaTensor();
}

void PxActorImpl::UpdateFollowers()
{
    for (PxShape* shape : shapes)
        if (btCollisionObject* follower = shape->impl()->follower)
        {
            follower->setWorldTransform(ToBt(pose) * ToBt(shape->impl()->localPose));
            // Queries between steps find the trigger where it is now.
            if (inWorld)
                RefreshBounds(*scene->impl()->world, *follower);
        }
}

PxRigidActor::~PxRigidActor()
{
    if (m_Impl == nullptr)
        return;
    // Joints that named the actor lose it (a joint keeps acting on what is left).
    for (PxJointImpl* joint : std::vector<PxJointImpl*>(m_Impl->joints))
    {
        joint->Detach();
        joint->Unlink();
        for (PxRigidActor*& actor : joint->actors)
            if (actor == this)
                actor = nullptr;
        joint->Link();
        joint->Rebuild();
    }
    for (PxShape* shape : m_Impl->shapes)
        delete shape;
    delete m_Impl->body;
    delete m_Impl->compound;
    delete m_Impl->empty;
    delete m_Impl;
}

void PxRigidActor::release()
{
    LogCall("releaseActor", this);
    if (m_Impl->scene != nullptr)
        m_Impl->scene->removeActor(*this, false);
    delete this;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return m_Impl->pose;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid");
    m_Impl->pose = pose;
    m_Impl->body->setWorldTransform(m_Impl->BodyTransform());
    m_Impl->body->setInterpolationWorldTransform(m_Impl->body->getWorldTransform());
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->world->updateSingleAabb(m_Impl->body);
    m_Impl->UpdateFollowers();
    if (autowake && m_Dynamic && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials,
                                   PxU32 materialCount, PxU32 shapeFlags)
{
    if (!geometry.isValid())
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: geometry is not valid");
        return nullptr;
    }
    if (materialCount == 0 || materials == nullptr || materials[0] == nullptr)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: no material");
        return nullptr;
    }
    PxShape* shape = new PxShape();
    PxShapeImpl* s = new PxShapeImpl();
    shape->m_Impl = s;
    s->owner = shape;
    s->actor = this;
    s->geometry = geometry;
    s->flags = shapeFlags;
    s->material = materials[0];
    s->material->addShapeReference();
    AcquireGeometry(geometry);
    s->serial = s_NextShapeSerial++;
    s->shape = MakeBulletShape(geometry);
    s->shape->setUserPointer(s);
    m_Impl->shapes.push_back(shape);
    LogCall("createShape", shape);
    m_Impl->RebuildCompound();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool)
{
    auto& list = m_Impl->shapes;
    auto found = std::find(list.begin(), list.end(), &shape);
    if (found == list.end())
        return;
    LogCall("detachShape", &shape);
    list.erase(found);
    m_Impl->DropFollower(*shape.m_Impl);
    if (m_Impl->scene != nullptr)
        m_Impl->scene->impl()->ForgetShape(shape.m_Impl);
    m_Impl->RebuildCompound();
    delete &shape;
}

PxU32 PxRigidActor::getNbShapes() const
{
    return static_cast<PxU32>(m_Impl->shapes.size());
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Impl->shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->shapes[i];
    return written;
}

PxScene* PxRigidActor::getScene() const
{
    return m_Impl->scene;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_Impl->actorFlags = value ? (m_Impl->actorFlags | flag) : (m_Impl->actorFlags & ~PxU32(flag));
    if (flag == PxActorFlag::eDISABLE_GRAVITY && m_Dynamic)
    {
        btRigidBody* body = m_Impl->body;
        if (value)
        {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            if (m_Impl->scene != nullptr)
                body->setGravity(ToBt(m_Impl->scene->getGravity()));
        }
    }
}

PxU32 PxRigidActor::getActorFlags() const
{
    return m_Impl->actorFlags;
}

// Dynamic actors

float PxRigidDynamic::getMass() const
{
    return m_Impl->mass;
}
void PxRigidDynamic::setMass(float mass)
{
    if (!Finite(mass) || mass < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMass: invalid mass");
    m_Impl->mass = mass;
    m_Impl->ApplyMass();
}
PxVec3 PxRigidDynamic::getMassSpaceInertiaTensor() const
{
    return m_Impl->inertia;
}
void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!Finite(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setMassSpaceInertiaTensor: invalid");
    m_Impl->inertia = inertia;
    m_Impl->ApplyMass();
}
PxTransform PxRigidDynamic::getCMassLocalPose() const
{
    return m_Impl->massLocal;
}
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setCMassLocalPose: invalid pose");
    m_Impl->massLocal = pose;
    m_Impl->RebuildJoints();
    m_Impl->body->setWorldTransform(m_Impl->BodyTransform());
    m_Impl->RebuildCompound();
}
float PxRigidDynamic::getLinearDamping() const
{
    return m_Impl->linearDamping;
}
void PxRigidDynamic::setLinearDamping(float damping)
{
    if (!Finite(damping) || damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: invalid");
    m_Impl->linearDamping = damping;
}
float PxRigidDynamic::getAngularDamping() const
{
    return m_Impl->angularDamping;
}
void PxRigidDynamic::setAngularDamping(float damping)
{
    if (!Finite(damping) || damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: invalid");
    m_Impl->angularDamping = damping;
}
PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBt(m_Impl->body->getLinearVelocity());
}
void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearVelocity: invalid");
    m_Impl->body->setLinearVelocity(ToBt(velocity));
    if (autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}
PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBt(m_Impl->body->getAngularVelocity());
}
void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularVelocity: invalid");
    m_Impl->body->setAngularVelocity(ToBt(velocity));
    if (autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}
float PxRigidDynamic::getMaxAngularVelocity() const
{
    return m_Impl->maxAngularVelocity;
}
void PxRigidDynamic::setMaxAngularVelocity(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMaxAngularVelocity: invalid");
    m_Impl->maxAngularVelocity = value;
}
float PxRigidDynamic::getMaxDepenetrationVelocity() const
{
    return m_Impl->maxDepenetrationVelocity;
}
void PxRigidDynamic::setMaxDepenetrationVelocity(float value)
{
    if (!(value > 0.0f))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setMaxDepenetrationVelocity: invalid");
    m_Impl->maxDepenetrationVelocity = value;
}
float PxRigidDynamic::getSleepThreshold() const
{
    return m_Impl->sleepThreshold;
}
void PxRigidDynamic::setSleepThreshold(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: invalid");
    m_Impl->sleepThreshold = value;
    // The threshold is a kinetic energy per unit mass: the speed that carries it.
    const float speed = std::sqrt(2.0f * value);
    m_Impl->body->setSleepingThresholds(speed, speed);
}
void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    m_Impl->positionIterations = std::clamp<PxU32>(positionIterations, 1, 255);
    m_Impl->velocityIterations = std::clamp<PxU32>(velocityIterations, 1, 255);
}
void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_Impl->positionIterations;
    velocityIterations = m_Impl->velocityIterations;
}
void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const PxU32 old = m_Impl->bodyFlags;
    m_Impl->bodyFlags = value ? (old | flag) : (old & ~PxU32(flag));
    if (flag == PxRigidBodyFlag::eKINEMATIC && old != m_Impl->bodyFlags)
    {
        LogCall("setKinematic", this);
        m_Impl->hasTarget = false;
        const bool inWorld = m_Impl->inWorld;
        PxScene* scene = m_Impl->scene;
        // The broadphase group of the body follows its kind: re-add it.
        if (inWorld)
            scene->impl()->world->removeRigidBody(m_Impl->body);
        m_Impl->ApplyMass();
        if (inWorld)
        {
            scene->impl()->world->addRigidBody(m_Impl->body);
            if (m_Impl->actorFlags & PxActorFlag::eDISABLE_GRAVITY)
                m_Impl->body->setGravity(btVector3(0, 0, 0));
        }
    }
    if (flag == PxRigidBodyFlag::eENABLE_CCD)
    {
        // Continuous detection: the swept sphere of the body's smallest half extent.
        btVector3 minimum, maximum;
        m_Impl->body->getCollisionShape()->getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 half = (maximum - minimum) * 0.5f;
        const float radius = std::max(0.0f, std::min({half.x(), half.y(), half.z()}));
        m_Impl->body->setCcdMotionThreshold(value ? radius : 0.0f);
        m_Impl->body->setCcdSweptSphereRadius(value ? radius * 0.5f : 0.0f);
    }
}
PxU32 PxRigidDynamic::getRigidBodyFlags() const
{
    return m_Impl->bodyFlags;
}
void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!Finite(target))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidDynamic::setKinematicTarget: invalid pose");
    if (!m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    m_Impl->hasTarget = true;
    m_Impl->target = target;
}
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_Impl->hasTarget)
        return false;
    target = m_Impl->target;
    return true;
}
void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!Finite(force))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addForce: force is not valid");
    if (m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return;
    LogCall("addForce", this);
    btRigidBody* body = m_Impl->body;
    const btVector3 f = ToBt(force);
    switch (mode)
    {
    case PxForceMode::eFORCE:
        body->applyCentralForce(f);
        break;
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + f);
        break;
    case PxForceMode::eACCELERATION:
        body->applyCentralForce(f * m_Impl->mass);
        break;
    }
    if (autowake)
        body->activate(true);
}
void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!Finite(torque))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addTorque: torque is not valid");
    if (m_Impl->Kinematic() || m_Impl->scene == nullptr)
        return;
    btRigidBody* body = m_Impl->body;
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
    case PxForceMode::eFORCE:
        body->applyTorque(t);
        break;
    case PxForceMode::eIMPULSE:
        body->applyTorqueImpulse(t);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setAngularVelocity(body->getAngularVelocity() + t);
        break;
    case PxForceMode::eACCELERATION:
        body->setAngularVelocity(body->getAngularVelocity());
        body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    if (autowake)
        body->activate(true);
}
bool PxRigidDynamic::isSleeping() const
{
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING ||
           (m_Impl->scene == nullptr && !m_Impl->Kinematic());
}
void PxRigidDynamic::wakeUp()
{
    LogCall("wakeUp", this);
    m_Impl->body->activate(true);
}
void PxRigidDynamic::putToSleep()
{
    if (m_Impl->Kinematic())
        return;
    m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
    m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
}

// Rigid-body helpers

namespace
{
float ShapeVolume(const PxGeometry& g)
{
    const float pi = 3.14159265f;
    switch (g.type)
    {
    case eBOX:
        return 8.0f * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
    case eSPHERE:
        return 4.0f / 3.0f * pi * g.radius * g.radius * g.radius;
    case eCAPSULE:
        return pi * g.radius * g.radius * 2.0f * g.halfHeight +
               4.0f / 3.0f * pi * g.radius * g.radius * g.radius;
    case eCONVEXMESH:
        return g.convexMesh->getVolume() * std::fabs(g.scale.scale.x * g.scale.scale.y * g.scale.scale.z);
    default:
        return 0.0f;
    }
}

// Mass properties of the actor's shapes at a uniform density: the mass, the centre of mass and
// the inertia tensor about it in the actor's frame.
bool ComputeMassProperties(PxActorImpl& a, bool includeNonSim, float density, float& mass, btVector3& centre,
                           btMatrix3x3& tensor)
{
    mass = 0.0f;
    centre.setZero();
    tensor.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
    struct Part
    {
        float m;
        btTransform pose;
        btVector3 inertia;
    };
    std::vector<Part> parts;
    for (PxShape* shape : a.shapes)
    {
        PxShapeImpl& s = *shape->impl();
        if (s.IsTrigger() || (!includeNonSim && !s.IsSimulation()))
            continue;
        const float m = ShapeVolume(s.geometry) * density;
        btVector3 inertia;
        s.shape->calculateLocalInertia(m, inertia);
        parts.push_back(Part{m, ToBt(s.localPose), inertia});
        mass += m;
        centre += ToBt(s.localPose.p) * m;
    }
    if (parts.empty() || !(mass > 0.0f))
        return false;
    centre /= mass;
    for (const Part& part : parts)
    {
        const btMatrix3x3& r = part.pose.getBasis();
        btMatrix3x3 local;
        local.setValue(part.inertia.x(), 0, 0, 0, part.inertia.y(), 0, 0, 0, part.inertia.z());
        btMatrix3x3 world = r * local * r.transpose();
        const btVector3 d = part.pose.getOrigin() - centre;
        const float d2 = d.length2();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                world[i][j] += part.m * ((i == j ? d2 : 0.0f) - d[i] * d[j]);
        for (int i = 0; i < 3; ++i)
            tensor[i] += world[i];
    }
    return true;
}

bool ApplyMassProperties(PxRigidDynamic& body, float targetMass, bool fromDensity, float density,
                         bool includeNonSim)
{
    PxActorImpl& a = *body.impl();
    float mass;
    btVector3 centre;
    btMatrix3x3 tensor;
    if (!ComputeMassProperties(a, includeNonSim, fromDensity ? density : 1.0f, mass, centre, tensor))
    {
        if (!fromDensity)
            body.setMass(targetMass);
        return false;
    }
    const float scale = fromDensity ? 1.0f : targetMass / mass;
    btMatrix3x3 rotation;
    btMatrix3x3 diagonal = tensor;
    diagonal.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    LogCall("setMassAndUpdateInertia", &body);
    a.massLocal = PxTransform(FromBt(centre), FromBt(q.normalized()));
    a.RebuildJoints();
    a.mass = fromDensity ? mass : targetMass;
    a.inertia = PxVec3(std::fabs(diagonal[0][0]) * scale, std::fabs(diagonal[1][1]) * scale,
                       std::fabs(diagonal[2][2]) * scale);
    a.body->setWorldTransform(a.BodyTransform());
    a.RebuildCompound();
    a.ApplyMass();
    return true;
}
} // namespace

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3*,
                                             bool includeNonSim)
{
    if (!Finite(mass) || mass <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia: invalid mass");
        return false;
    }
    return ApplyMassProperties(body, mass, false, 0.0f, includeNonSim);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3*,
                                          bool includeNonSim)
{
    if (!Finite(density) || density <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia: invalid density");
        return false;
    }
    return ApplyMassProperties(body, 0.0f, true, density, includeNonSim);
}

void PxRigidBodyExt::addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                                   PxForceMode::Enum mode, bool wakeup)
{
    if (!Finite(force) || !Finite(position))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidBodyExt::addForceAtPos: invalid argument");
    if (mode != PxForceMode::eFORCE && mode != PxForceMode::eIMPULSE)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRigidBodyExt::addForceAtPos: force or impulse only");
    PxActorImpl& a = *body.impl();
    const btVector3 centre = a.body->getCenterOfMassPosition();
    const btVector3 torque = (ToBt(position) - centre).cross(ToBt(force));
    body.addForce(force, mode, wakeup);
    body.addTorque(FromBt(torque), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidDynamic& body, const PxVec3& force,
                                             const PxVec3& position, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    const btTransform t = ToBt(pose);
    addForceAtPos(body, FromBt(t.getBasis() * ToBt(force)), FromBt(t * ToBt(position)), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position)
{
    const btRigidBody* b = body.impl()->body;
    return FromBt(b->getVelocityInLocalPoint(ToBt(position) - b->getCenterOfMassPosition()));
}

// Geometry queries

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose,
                                          float inflation)
{
    PxBounds3 bounds;
    btCollisionShape* shape = geometry.isValid() && Finite(pose) ? MakeBulletShape(geometry) : nullptr;
    if (shape == nullptr)
    {
        bounds.minimum = bounds.maximum = pose.p;
        return bounds;
    }
    // A box shape keeps its half extents less the collision margin and adds the margin back
    // in its bounds: they are the box's own.
    btVector3 minimum, maximum;
    shape->getAabb(ToBt(pose), minimum, maximum);
    delete shape;
    const btVector3 centre = (minimum + maximum) * 0.5f;
    btVector3 half = (maximum - minimum) * 0.5f;
    half *= inflation;
    bounds.minimum = FromBt(centre - half);
    bounds.maximum = FromBt(centre + half);
    return bounds;
}

namespace
{
// One ray against a box, exactly (slabs in the box's frame): Bullet's convex ray test misses
// faces within the collision margin of the ray's start, which short rays near a face need.
bool RaycastBox(const PxVec3& halfExtents, const btTransform& transform, const PxVec3& origin,
                const PxVec3& unitDirection, float maxDistance, PxRaycastHit& hit)
{
    const btVector3 from = ToBt(origin);
    const btVector3 o = transform.invXform(from);
    const btVector3 d = transform.getBasis().transpose() * ToBt(unitDirection);
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
    int axis = -1;
    float side = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(d[i]) < 1e-12f)
        {
            if (std::fabs(o[i]) > h[i])
                return false;
            continue;
        }
        const float t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        const float near = std::min(t1, t2), far = std::max(t1, t2);
        if (near > enter)
        {
            enter = near;
            axis = i;
            side = t1 < t2 ? -1.0f : 1.0f;
        }
        leave = std::min(leave, far);
    }
    if (enter > leave || leave < 0.0f || enter > maxDistance)
        return false;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (enter <= 0.0f || axis < 0)
    {
        // Starting inside: met at once.
        hit.position = origin;
        hit.normal = PxVec3(-unitDirection.x, -unitDirection.y, -unitDirection.z);
        hit.distance = 0.0f;
        return true;
    }
    btVector3 normal(0, 0, 0);
    normal[axis] = side;
    hit.position = FromBt(from + ToBt(unitDirection) * enter);
    hit.normal = FromBt(transform.getBasis() * normal);
    hit.distance = enter;
    return true;
}

// Where a point of a triangle mesh's triangle lies in it: the point is corner 0 times
// (1 - u - v) plus corner 1 times u plus corner 2 times v. The point is in the shape's frame,
// the corners are scaled by the geometry's scale. False for a triangle that is not in the mesh
// or has no area.
bool TriangleCoordinates(const PxGeometry& geometry, PxU32 triangle, const btVector3& point, float& u,
                         float& v)
{
    const PxTriangleMeshImpl& mesh = *geometry.triangleMesh->impl();
    if (triangle >= mesh.triangles.size() / 3)
        return false;
    btVector3 corner[3];
    for (int i = 0; i < 3; ++i)
    {
        const PxU16 index = mesh.triangles[3 * triangle + i];
        if (index >= mesh.points.size())
            return false;
        corner[i] = ToBt(mesh.points[index]) * ToBt(geometry.scale.scale);
    }
    const btVector3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0], p = point - corner[0];
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const float p1 = p.dot(e1), p2 = p.dot(e2);
    const float determinant = d11 * d22 - d12 * d12;
    if (!(std::fabs(determinant) > 1e-20f))
        return false;
    u = (d22 * p1 - d12 * p2) / determinant;
    v = (d11 * p2 - d12 * p1) / determinant;
    return true;
}

// One ray against one Bullet shape at a world transform; a ray that starts inside a convex
// shape meets it at distance 0.
bool RaycastShape(const PxGeometry& geometry, const btCollisionShape* shape, const btTransform& transform,
                  const PxVec3& origin, const PxVec3& unitDirection, float maxDistance, PxRaycastHit& hit)
{
    if (geometry.type == eBOX)
        return RaycastBox(geometry.halfExtents, transform, origin, unitDirection, maxDistance, hit);
    // The ray is cut to what can reach the shape, so a very long ray keeps its precision.
    btVector3 minimum, maximum;
    shape->getAabb(transform, minimum, maximum);
    const float reach =
        (ToBt(origin) - (minimum + maximum) * 0.5f).length() + (maximum - minimum).length() + 1.0f;
    const float length = std::min(maxDistance, reach);
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(unitDirection) * length;
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(shape));
    object.setWorldTransform(transform);
    // Also notes the triangle a mesh was hit on.
    struct Closest : btCollisionWorld::ClosestRayResultCallback
    {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int triangle = -1;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray, bool normalInWorldSpace) override
        {
            triangle = ray.m_localShapeInfo != nullptr ? ray.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(ray, normalInWorldSpace);
        }
    } result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, shape, transform,
                                    result);
    if (!result.hasHit())
        return false;
    hit.faceIndex = geometry.type == eTRIANGLEMESH && result.triangle >= 0
                        ? static_cast<PxU32>(result.triangle)
                        : 0xFFFFFFFFu;
    hit.position = FromBt(result.m_hitPointWorld);
    hit.normal = FromBt(result.m_hitNormalWorld);
    hit.distance = result.m_closestHitFraction * length;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    if (hit.faceIndex != 0xFFFFFFFFu &&
        TriangleCoordinates(geometry, hit.faceIndex, transform.invXform(result.m_hitPointWorld), hit.u,
                            hit.v))
        hit.flags |= PxHitFlag::eUV;
    const btVector3 local = transform.invXform(from);
    bool inside = false;
    if (geometry.type == eBOX)
    {
        const PxVec3& h = geometry.halfExtents;
        inside = std::fabs(local.x()) <= h.x && std::fabs(local.y()) <= h.y && std::fabs(local.z()) <= h.z;
    }
    else if (geometry.type == eSPHERE)
        inside = local.length() <= geometry.radius;
    else if (geometry.type == eCAPSULE)
    {
        const float x = std::clamp(local.x(), -geometry.halfHeight, geometry.halfHeight);
        inside = (local - btVector3(x, 0, 0)).length() <= geometry.radius;
    }
    if (inside)
        hit.distance = 0.0f;
    return true;
}
} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDirection, const PxGeometry& geometry,
                               const PxTransform& pose, float maxDistance, PxU32, PxU32 maxHits,
                               PxRaycastHit* hits, bool)
{
    if (maxHits == 0 || hits == nullptr)
        return 0;
    if (!Finite(origin) || !Finite(unitDirection) || !Finite(pose) || !geometry.isValid() ||
        !(maxDistance >= 0.0f))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::raycast: invalid argument");
        return 0;
    }
    btCollisionShape* shape = MakeBulletShape(geometry);
    hits[0] = PxRaycastHit();
    const bool hit = RaycastShape(geometry, shape, ToBt(pose), origin, unitDirection, maxDistance, hits[0]);
    delete shape;
    return hit ? 1 : 0;
}

// Scenes

const PxSceneImpl::FilterResult& PxSceneImpl::Filter(PxShapeImpl& a, PxShapeImpl& b)
{
    PxShapeImpl* first = a.serial < b.serial ? &a : &b;
    PxShapeImpl* second = first == &a ? &b : &a;
    auto key = std::make_pair(first->serial, second->serial);
    auto found = filterCache.find(key);
    if (found != filterCache.end() && found->second.generation0 == first->filterGeneration &&
        found->second.generation1 == second->filterGeneration)
        return found->second;
    FilterResult result{first->filterGeneration, second->filterGeneration, 0, 0};
    if (filterShader != nullptr)
        result.filterFlags = filterShader(Attributes(*first), first->simulation, Attributes(*second),
                                          second->simulation, result.pairFlags, nullptr, 0);
    else
        result.pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return filterCache[key] = result;
}

void PxSceneImpl::ForgetShape(PxShapeImpl* shape)
{
    forgottenPairs.insert(shape->serial);
    // Without reports (no steps), the known pairs are cleared of them once they outnumber
    // the pairs.
    if (forgottenPairs.size() > pairs.size())
    {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [this](const KnownPair& pair) { return Forgotten(pair); }),
                    pairs.end());
        forgottenPairs.clear();
    }
    forgottenFilters.insert(shape->serial);
    if (forgottenFilters.size() > 16 && 2 * forgottenFilters.size() > filterCache.size())
    {
        for (auto it = filterCache.begin(); it != filterCache.end();)
            it = forgottenFilters.count(it->first.first) != 0 || forgottenFilters.count(it->first.second) != 0
                     ? filterCache.erase(it)
                     : std::next(it);
        forgottenFilters.clear();
    }
}

void PxSceneImpl::AddActorToList(PxRigidActor& actor)
{
    actor.impl()->sceneSlot = actors.size();
    actors.push_back(&actor);
}

void PxSceneImpl::RemoveActorFromList(PxActorImpl& actor)
{
    actors[actor.sceneSlot] = nullptr;
    if (++actorHoles * 2 <= actors.size())
        return;
    size_t kept = 0;
    for (PxRigidActor* other : actors)
        if (other != nullptr)
        {
            other->impl()->sceneSlot = kept;
            actors[kept++] = other;
        }
    actors.resize(kept);
    actorHoles = 0;
}

namespace
{
bool s_QueriesWalkEveryActor = false;

// Takes the actor of every Bullet object the broad phase reports.
struct CandidateCallback : btBroadphaseRayCallback
{
    explicit CandidateCallback(std::vector<PxRigidActor*>& list) : out(list) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (const auto* record = static_cast<const ObjectRecord*>(object->getUserPointer()))
            if (record->actor != nullptr && record->actor->owner != nullptr)
                out.push_back(record->actor->owner);
        return true;
    }
    std::vector<PxRigidActor*>& out;
};
} // namespace

void PxSetQueriesWalkEveryActor(bool walk)
{
    s_QueriesWalkEveryActor = walk;
}

const std::vector<PxRigidActor*>& PxSceneImpl::FinishCandidates(std::vector<PxRigidActor*>& out) const
{
    for (PxActorImpl* actor : strayQueryActors)
        out.push_back(actor->owner);
    // An actor comes once for each of its Bullet objects (its body, each trigger) that met the
    // query.
    std::sort(out.begin(), out.end(),
              [](const PxRigidActor* a, const PxRigidActor* b)
              { return a->impl()->sceneSlot < b->impl()->sceneSlot; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

const std::vector<PxRigidActor*>& PxSceneImpl::CandidatesInBox(std::vector<PxRigidActor*>& out,
                                                               const btVector3& minimum,
                                                               const btVector3& maximum) const
{
    if (s_QueriesWalkEveryActor)
        return actors;
    CandidateCallback callback(out);
    broadphase->aabbTest(minimum, maximum, callback);
    return FinishCandidates(out);
}

const std::vector<PxRigidActor*>& PxSceneImpl::CandidatesAlong(std::vector<PxRigidActor*>& out,
                                                               const btVector3& from,
                                                               const btVector3& direction, float distance,
                                                               const btVector3& castMin,
                                                               const btVector3& castMax) const
{
    if (s_QueriesWalkEveryActor)
        return actors;
    // Nothing lies beyond the bounds of everything in the broad phase: a long ray stops there,
    // so that its end stays finite (with room to spare for rounding, when the start lies far
    // out).
    btVector3 worldMin, worldMax;
    broadphase->getBroadphaseAabb(worldMin, worldMax);
    const float reach = ((from - (worldMin + worldMax) * 0.5f).length() + (worldMax - worldMin).length() +
                         (castMax - castMin).length()) *
                            1.001f +
                        1.0f;
    const float length = std::min(distance, reach);
    if (!(length > 1e-4f))
    {
        // A short cast is the box around its start.
        const btVector3 end = from + direction * std::max(length, 0.0f);
        btVector3 minimum = from, maximum = from;
        minimum.setMin(end);
        maximum.setMax(end);
        return CandidatesInBox(out, minimum + castMin, maximum + castMax);
    }
    CandidateCallback callback(out);
    for (int i = 0; i < 3; ++i)
        callback.m_rayDirectionInverse[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
    for (int i = 0; i < 3; ++i)
        callback.m_signs[i] = callback.m_rayDirectionInverse[i] < 0.0f;
    callback.m_lambda_max = length;
    broadphase->rayTest(from, from + direction * length, callback, castMin, castMax);
    return FinishCandidates(out);
}

void PxSceneImpl::PrepareStep()
{
    int iterations = 1;
    for (PxRigidActor* actor : actors)
    {
        if (actor == nullptr || !actor->isRigidDynamic())
            continue;
        PxActorImpl& a = *actor->impl();
        iterations = std::max<int>(iterations, static_cast<int>(a.positionIterations));
        if (a.Kinematic() && a.hasTarget)
        {
            a.pose = a.target;
            a.body->setWorldTransform(a.BodyTransform());
            // Its trigger shapes are at the target in this step's tests, as its solid ones are.
            a.UpdateFollowers();
        }
    }
    world->getSolverInfo().m_numIterations = iterations;
}

void PxActorImpl::AfterStep()
{
    PoseFromBody();
    hasTarget = false;
    // A kinematic body's velocity is its move of this step; it is done.
    if (Kinematic())
    {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    const btVector3 w = body->getAngularVelocity();
    const float speed = w.length();
    if (speed > maxAngularVelocity && speed > 0.0f)
        body->setAngularVelocity(w * (maxAngularVelocity / speed));
    // The step's bounds were those before the solve moved the body (and where Bullet predicted
    // it): queries until the next step find it where it is.
    if (inWorld)
        RefreshBounds(*scene->impl()->world, *body);
    UpdateFollowers();
}

// Only the world's moving bodies that are awake after the step can have moved: a static actor
// moves only when told to, and Bullet puts bodies to sleep before it integrates them. A
// joint's projection may also have moved a sleeping body back into its limits.
void PxSceneImpl::FinishStep()
{
    const btAlignedObjectArray<btRigidBody*>& moving = world->MovingBodies();
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->isActive())
            if (const auto* record = static_cast<const ObjectRecord*>(moving[i]->getUserPointer()))
                record->actor->AfterStep();
    for (PxJointImpl* joint : joints)
        for (PxRigidActor* actor : joint->actors)
            if (actor != nullptr && actor->isRigidDynamic() && !actor->impl()->body->isActive())
                actor->impl()->AfterStep();
    CheckJoints();
}

namespace
{
PxShapeImpl* ShapeOfPoint(const btCollisionObject* object, int index)
{
    auto* record = static_cast<const ObjectRecord*>(object->getUserPointer());
    if (record == nullptr)
        return nullptr;
    if (record->shape != nullptr)
        return record->shape;
    if (record->actor->lone != nullptr)
        return record->actor->lone;
    for (PxShape* shape : record->actor->shapes)
        if (shape->impl()->childIndex == index || (index < 0 && shape->impl()->childIndex == 0))
            return shape->impl();
    return nullptr;
}
} // namespace

// Reports after a step: every manifold's points are grouped per shape pair and compared with
// the pairs that touched after the previous step: new pairs are found, old ones persist, the
// missing ones are lost. Each pair reports only the events its filter flags ask for, and its
// points are gathered only when it reports them: a scene whose bodies nobody listens to pays
// for one sorted list of touching points (kept between steps) and the walk over its pairs.
// The narrow phase leaves the manifold of two bodies that both sleep as it was, so while no
// such manifold went away, no filter or contact offset changed and no pair asks to hear that
// it persists, the pairs of sleeping bodies stand as they were without being looked at: only
// the manifolds of awake bodies are grouped and sorted, and a step in which nothing was awake
// costs nothing here.
void PxSceneImpl::Report()
{
    ReportBrokenJoints();
    const bool keepFrozen = !frozenPairsStale && stepsSinceReport <= 1 &&
                            filterChangesSeen == s_FilterChanges && persistingPairs == 0;
    frozenPairsStale = false;
    stepsSinceReport = 0;
    filterChangesSeen = s_FilterChanges;
    if (keepFrozen && awakeBodies == 0 && followers == 0 && forgottenPairs.empty())
        return;
    GatherTouchPoints(keepFrozen);
    std::vector<PairEvent> events;
    MergeTouchesIntoPairs(keepFrozen, events);
    if (callback == nullptr)
        return;
    SendPairEvents(events);
}

// Tells the callback which joints broke in the last step.
void PxSceneImpl::ReportBrokenJoints()
{
    if (!broken.empty())
    {
        std::vector<PxConstraintInfo> infos;
        for (PxJointImpl* joint : broken)
        {
            PxConstraintInfo info;
            info.externalReference = joint->owner;
            infos.push_back(info);
        }
        broken.clear();
        if (callback != nullptr)
            callback->onConstraintBreak(infos.data(), static_cast<PxU32>(infos.size()));
    }
}

void PxSceneImpl::GatherTouchPoints(bool keepFrozen)
{
    // The touching points in pair order, the points of a pair in manifold order: one entry
    // for the points of a manifold that follow one another with the same pair (usually all).
    std::vector<TouchPoint>& touches = touchPoints;
    touches.clear();
    const int manifoldCount = dispatcher->getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (keepFrozen && !AwakeInLastStep(manifold->getBody0()) && !AwakeInLastStep(manifold->getBody1()))
            continue;
        TouchPoint* entry = nullptr;
        // The points of a manifold mostly name the same child shapes: each side's shape is
        // looked up again only when its index changes.
        int index0 = 0, index1 = 0;
        PxShapeImpl* a = nullptr;
        PxShapeImpl* b = nullptr;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (p == 0 || point.m_index0 != index0)
                a = ShapeOfPoint(manifold->getBody0(), index0 = point.m_index0);
            if (p == 0 || point.m_index1 != index1)
                b = ShapeOfPoint(manifold->getBody1(), index1 = point.m_index1);
            if (a == nullptr || b == nullptr || a->actor == b->actor)
                continue;
            if (point.getDistance() > a->contactOffset + b->contactOffset)
                continue;
            const bool swap = b->serial < a->serial;
            PxShapeImpl* first = swap ? b : a;
            PxShapeImpl* second = swap ? a : b;
            const std::pair<uint64_t, uint64_t> key(first->serial, second->serial);
            if (entry != nullptr && entry->key == key)
            {
                entry->points |= 1u << p;
                continue;
            }
            touches.push_back(TouchPoint{key, first, second, manifold, touches.size(), 1u << p, swap});
            entry = &touches.back();
        }
    }
    std::sort(touches.begin(), touches.end(),
              [](const TouchPoint& x, const TouchPoint& y)
              { return x.key != y.key ? x.key < y.key : x.sequence < y.sequence; });
}

void PxSceneImpl::MergeTouchesIntoPairs(bool keepFrozen, std::vector<PairEvent>& events)
{
    const std::vector<TouchPoint>& touches = touchPoints;
    // The pairs no touch was seen for are lost, unless both of their bodies slept through the
    // step: the touching pairs and the known pairs are both in pair order, so one walk meets
    // every known pair once.
    std::vector<KnownPair>& next = nextPairs;
    next.clear();
    size_t persisting = 0;
    auto keep = [&next, &persisting](const KnownPair& pair)
    {
        next.push_back(pair);
        if ((pair.state.pairFlags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0 && !pair.a->IsTrigger() &&
            !pair.b->IsTrigger())
            ++persisting;
    };
    // A pair of a shape that left the scene goes without a word (its shapes may be gone).
    auto settle = [this, &events, keepFrozen, &keep](const KnownPair& pair)
    {
        if (Forgotten(pair))
            return;
        if (keepFrozen && PairFrozen(pair))
            return keep(pair);
        const PxU32 flags = Filter(*pair.a, *pair.b).pairFlags;
        if (pair.state.touching && (flags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            events.push_back(
                PairEvent{pair.state.creation, pair.a, pair.b, PxPairFlag::eNOTIFY_TOUCH_LOST, flags, 0, 0});
    };
    size_t known = 0;
    for (size_t begin = 0; begin < touches.size();)
    {
        const std::pair<uint64_t, uint64_t> key = touches[begin].key;
        size_t end = begin + 1;
        while (end < touches.size() && touches[end].key == key)
            ++end;
        while (known < pairs.size() && pairs[known].key < key)
            settle(pairs[known++]);
        KnownPair pair{key, touches[begin].a, touches[begin].b, PairState()};
        if (known < pairs.size() && pairs[known].key == key)
        {
            // A shape that left the scene and came back makes its pairs anew.
            if (!Forgotten(pairs[known]))
                pair.state = pairs[known].state;
            ++known;
        }
        PairState& state = pair.state;
        if (state.creation == 0)
            state.creation = nextPairSerial++;
        if (!state.filtered || state.generation0 != pair.a->filterGeneration ||
            state.generation1 != pair.b->filterGeneration)
        {
            const FilterResult& filter = Filter(*pair.a, *pair.b);
            state.filtered = true;
            state.generation0 = filter.generation0;
            state.generation1 = filter.generation1;
            state.pairFlags = filter.pairFlags;
        }
        const PxU32 flags = state.pairFlags;
        const PxU32 happened =
            state.touching ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        const bool trigger = pair.a->IsTrigger() || pair.b->IsTrigger();
        state.touching = true;
        if ((flags & happened) != 0 && !(trigger && happened == PxPairFlag::eNOTIFY_TOUCH_PERSISTS))
            events.push_back(PairEvent{state.creation, pair.a, pair.b, happened, flags, begin, end});
        keep(pair);
        begin = end;
    }
    while (known < pairs.size())
        settle(pairs[known++]);
    pairs.swap(next);
    persistingPairs = persisting;
    forgottenPairs.clear();
}

void PxSceneImpl::SendPairEvents(std::vector<PairEvent>& events)
{
    const std::vector<TouchPoint>& touches = touchPoints;
    // Every pair has its own creation number: the order is total.
    std::sort(events.begin(), events.end(),
              [](const PairEvent& x, const PairEvent& y) { return x.order < y.order; });
    std::vector<PxContactPairPoint> points;
    for (const PairEvent& event : events)
    {
        if (event.a->IsTrigger() || event.b->IsTrigger())
        {
            PxTriggerPair pair;
            const bool firstIsTrigger = event.a->IsTrigger();
            pair.triggerShape = firstIsTrigger ? event.a->owner : event.b->owner;
            pair.otherShape = firstIsTrigger ? event.b->owner : event.a->owner;
            pair.status = event.events;
            callback->onTrigger(&pair, 1);
            continue;
        }
        PxContactPairHeader header;
        header.actors[0] = event.a->actor;
        header.actors[1] = event.b->actor;
        for (int side = 0; side < 2; ++side)
        {
            const PxRigidActor* actor = header.actors[side];
            if (actor == nullptr || !actor->isRigidDynamic())
                continue;
            const PxActorImpl& a = *actor->impl();
            header.preSolverVelocities[side] =
                FromBt(AwakeInLastStep(a.body) ? a.preSolverVelocity : a.body->getLinearVelocity());
        }
        PxContactPair pair;
        pair.shapes[0] = event.a->owner;
        pair.shapes[1] = event.b->owner;
        pair.events = event.events;
        if (event.end > event.begin && (event.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) != 0)
        {
            points.clear();
            bool impulses = false;
            for (size_t i = event.begin; i < event.end; ++i)
                for (int p = 0; p < touches[i].manifold->getNumContacts(); ++p)
                {
                    if ((touches[i].points & (1u << p)) == 0)
                        continue;
                    const btManifoldPoint& point = touches[i].manifold->getContactPoint(p);
                    const bool swap = touches[i].swap;
                    PxContactPairPoint out;
                    out.position = FromBt(swap ? point.m_positionWorldOnA : point.m_positionWorldOnB);
                    const btVector3 normal = swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                    out.normal = FromBt(normal);
                    out.separation = point.getDistance();
                    out.impulse = FromBt(normal * point.getAppliedImpulse());
                    impulses = impulses || point.getAppliedImpulse() != 0.0f;
                    points.push_back(out);
                }
            pair.contactCount = static_cast<PxU32>(points.size());
            pair.points = points.data();
            if (impulses)
                pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
        }
        callback->onContact(header, &pair, 1);
    }
}

namespace
{
// One collision configuration kept from the last released scene for the next one. Its
// constructor writes every block of its contact and algorithm pools (some megabytes), which
// made each scene re-creation (a single scene load recreates an empty scene) cost milliseconds
// of page faults. A released scene has returned every block to the pools, so the next scene
// starts from the same state a new configuration has.
std::mutex s_SpareConfigurationLock;
btDefaultCollisionConfiguration* s_SpareConfiguration = nullptr;

btDefaultCollisionConfiguration* TakeCollisionConfiguration()
{
    {
        std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
        if (s_SpareConfiguration != nullptr)
            return std::exchange(s_SpareConfiguration, nullptr);
    }
    return new btDefaultCollisionConfiguration();
}

void GiveBackCollisionConfiguration(btDefaultCollisionConfiguration* configuration)
{
    {
        std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
        if (s_SpareConfiguration == nullptr)
        {
            s_SpareConfiguration = configuration;
            return;
        }
    }
    delete configuration;
}

void FreeSpareCollisionConfiguration()
{
    std::lock_guard<std::mutex> lock(s_SpareConfigurationLock);
    delete std::exchange(s_SpareConfiguration, nullptr);
}
} // namespace

PxScene::~PxScene()
{
    if (m_Impl == nullptr)
        return;
    // Actors still in the scene leave it, the last added first.
    const std::vector<PxRigidActor*> left(m_Impl->actors);
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        if (*it != nullptr)
            removeActor(**it, false);
    while (!m_Impl->cloths.empty())
        removeActor(*m_Impl->cloths.back());
    delete m_Impl->world;
    delete m_Impl->solver;
    delete m_Impl->broadphase;
    delete m_Impl->pairCache;
    delete m_Impl->dispatcher;
    GiveBackCollisionConfiguration(m_Impl->configuration);
    delete m_Impl->pairFilter;
    delete m_Impl;
}

void PxScene::release()
{
    LogCall("releaseScene", this);
    fetchResults(true);
    delete this;
}

void PxScene::addActor(PxRigidActor& actor)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxScene::addActor: the actor is already in a scene");
    LogCall("addActor", &actor);
    a.scene = this;
    m_Impl->AddActorToList(actor);
    btRigidBody* body = a.body;
    body->setWorldTransform(a.BodyTransform());
    body->setInterpolationWorldTransform(body->getWorldTransform());
    m_Impl->world->addRigidBody(body);
    if (a.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
        body->setGravity(btVector3(0, 0, 0));
    a.inWorld = true;
    a.RebuildCompound();
    a.RebuildJoints();
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != this)
        return;
    LogCall("removeActor", &actor);
    a.DetachJoints();
    m_Impl->world->removeRigidBody(a.body);
    for (PxShape* shape : a.shapes)
    {
        a.DropFollower(*shape->impl());
        m_Impl->ForgetShape(shape->impl());
    }
    a.inWorld = false;
    m_Impl->strayQueryActors.erase(&a);
    a.scene = nullptr;
    m_Impl->RemoveActorFromList(a);
}

PxU32 PxScene::getNbActors(PxU32 typeFlags) const
{
    PxU32 count = 0;
    for (PxRigidActor* actor : m_Impl->actors)
        if (actor != nullptr &&
            typeFlags & (actor->isRigidDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                                 : PxActorTypeSelectionFlag::eRIGID_STATIC))
            ++count;
    return count;
}

PxU32 PxScene::getActors(PxU32 typeFlags, PxRigidActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 index = 0, written = 0;
    for (PxRigidActor* actor : m_Impl->actors)
    {
        if (actor == nullptr ||
            !(typeFlags & (actor->isRigidDynamic() ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                                   : PxActorTypeSelectionFlag::eRIGID_STATIC)))
            continue;
        if (index++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = actor;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (!Finite(gravity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: gravity is not valid");
    LogCall("setGravity", this);
    m_Impl->gravity = gravity;
    m_Impl->world->setGravity(ToBt(gravity));
}
PxVec3 PxScene::getGravity() const
{
    return m_Impl->gravity;
}
void PxScene::setBounceThresholdVelocity(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::setBounceThresholdVelocity: invalid");
    LogCall("setBounceThresholdVelocity", this);
    m_Impl->bounceThreshold = value;
}
float PxScene::getBounceThresholdVelocity() const
{
    return m_Impl->bounceThreshold;
}
void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback)
{
    m_Impl->callback = callback;
}
PxSimulationEventCallback* PxScene::getSimulationEventCallback() const
{
    return m_Impl->callback;
}
PxU32 PxScene::getFlags() const
{
    return m_Impl->flags;
}

PxCpuDispatcher* PxScene::getCpuDispatcher() const
{
    return m_Impl->cpuDispatcher;
}

void PxScene::resetFiltering(PxRigidActor& actor)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != this)
        return;
    LogCall("resetFiltering", &actor);
    btOverlappingPairCache* cache = m_Impl->broadphase->getOverlappingPairCache();
    if (btBroadphaseProxy* proxy = a.body->getBroadphaseHandle())
        cache->cleanProxyFromPairs(proxy, m_Impl->dispatcher);
    ++s_FilterChanges;
    for (PxShape* shape : a.shapes)
    {
        ++shape->impl()->filterGeneration;
        if (shape->impl()->follower != nullptr)
            if (btBroadphaseProxy* proxy = shape->impl()->follower->getBroadphaseHandle())
                cache->cleanProxyFromPairs(proxy, m_Impl->dispatcher);
    }
}

void PxScene::simulate(float dt, PxBaseTask* completionTask)
{
    if (!Finite(dt) || dt <= 0.0f)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxScene::simulate: the time step must be greater than zero");
        if (completionTask != nullptr)
        {
            // Nothing runs: the completion task still gets its turn.
            completionTask->addReference();
            completionTask->removeReference();
        }
        return;
    }
    if (m_Impl->stepPending)
        fetchResults(true);
    LogCall("simulate", this);
    m_Impl->PrepareStep();
    m_Impl->stepDt = dt;
    m_Impl->stepPending = true;
    m_Impl->stepDone.store(false, std::memory_order_release);
    m_Impl->completion = completionTask;
    if (completionTask != nullptr)
        completionTask->addReference();
    auto* step = new StepTask();
    step->scene = m_Impl;
    // A step in which no body is awake has next to nothing to do: handing it to a worker would
    // cost more (waking the worker) than running it here, so it runs on the calling thread and
    // its results are ready when simulate returns.
    if (m_Impl->cpuDispatcher != nullptr && m_Impl->world->AnyBodyAwake())
        m_Impl->cpuDispatcher->submitTask(*step);
    else
    {
        step->run();
        step->release();
    }
}

bool PxScene::checkResults(bool block) const
{
    if (!m_Impl->stepPending)
        return true;
    while (block && !m_Impl->stepDone.load(std::memory_order_acquire))
        std::this_thread::yield();
    return m_Impl->stepDone.load(std::memory_order_acquire);
}

bool PxScene::fetchResults(bool block)
{
    if (!m_Impl->stepPending)
        return true;
    if (!checkResults(block))
        return false;
    m_Impl->stepPending = false;
    LogCall("fetchResults", this);
    m_Impl->FinishStep();
    // The cloths step here, on the fetching thread: their owners read them right after.
    for (size_t i = 0; i < m_Impl->cloths.size(); ++i)
        m_Impl->cloths[i]->step(m_Impl->stepDt, m_Impl->gravity);
    m_Impl->Report();
    return true;
}

PxU32 PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                      PxFilterObjectAttributes attributes1, PxFilterData, PxU32& pairFlags,
                                      const void*, PxU32)
{
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
    {
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
        return PxFilterFlag::eDEFAULT;
    }
    pairFlags =
        PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND;
    return PxFilterFlag::eDEFAULT;
}

void PxScene::addActor(PxCloth& cloth)
{
    if (cloth.m_Scene != nullptr)
        return ReportError(PxErrorCode::eINVALID_OPERATION,
                           "PxScene::addActor: the cloth is already in a scene");
    LogCall("addCloth", &cloth);
    cloth.m_Scene = this;
    m_Impl->cloths.push_back(&cloth);
}

void PxScene::removeActor(PxCloth& cloth)
{
    if (cloth.m_Scene != this)
        return;
    LogCall("removeCloth", &cloth);
    cloth.m_Scene = nullptr;
    auto& list = m_Impl->cloths;
    list.erase(std::remove(list.begin(), list.end(), &cloth), list.end());
}

PxU32 PxScene::getNbCloths() const
{
    return PxU32(m_Impl->cloths.size());
}

PxU32 PxScene::getCloths(PxCloth** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Impl->cloths.size() && written < bufferSize; ++i)
        buffer[written++] = m_Impl->cloths[i];
    return written;
}

// Foundation and physics object

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator,
                                 PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION || s_Foundation != nullptr)
        return nullptr;
    s_Foundation = new PxFoundation();
    s_Foundation->m_Allocator = &allocator;
    s_Foundation->m_Error = &errorCallback;
    if (s_BulletAllocator == nullptr)
    {
        s_BulletAllocator = &allocator;
        btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
    }
    return s_Foundation;
}

void PxFoundation::release()
{
    if (s_Foundation == this)
        s_Foundation = nullptr;
    delete this;
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool,
                           void*)
{
    if (version != PX_PHYSICS_VERSION || s_Physics != nullptr)
        return nullptr;
    s_Physics = new PxPhysics();
    s_Physics->m_Foundation = &foundation;
    s_Physics->m_Scale = scale;
    gCompoundChildShapePairCallback = &ShapePairAllowed;
    gCompoundCompoundChildShapePairCallback = &ShapePairAllowed;
    gContactAddedCallback = &ContactAdded;
    return s_Physics;
}

void PxPhysics::release()
{
    for (PxMaterial* material : std::vector<PxMaterial*>(m_Materials))
        material->release();
    m_Materials.clear();
    if (s_Physics == this)
        s_Physics = nullptr;
    FreeSpareCollisionConfiguration();
    delete this;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& description)
{
    if (!Finite(description.gravity))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: gravity is not valid");
        return nullptr;
    }
    PxScene* scene = new PxScene();
    PxSceneImpl* s = new PxSceneImpl();
    scene->m_Impl = s;
    s->owner = scene;
    s->configuration = TakeCollisionConfiguration();
    s->dispatcher = new KitDispatcher(*s, s->configuration);
    s->dispatcher->setNearCallback(&NearCallback);
    s->pairCache = new KitPairCache();
    s->broadphase = new btDbvtBroadphase(s->pairCache);
    s->solver = new btSequentialImpulseConstraintSolver();
    s->world = new KitWorld(*s, s->dispatcher, s->broadphase, s->solver, s->configuration);
    s->pairFilter = new PairFilter();
    s->broadphase->getOverlappingPairCache()->setOverlapFilterCallback(s->pairFilter);
    s->gravity = description.gravity;
    s->world->setGravity(ToBt(description.gravity));
    s->bounceThreshold = description.bounceThresholdVelocity;
    s->flags = description.flags;
    s->cpuDispatcher = description.cpuDispatcher;
    s->filterShader = description.filterShader;
    s->callback = description.simulationEventCallback;
    LogCall("createScene", scene);
    return scene;
}

struct PxActorMaker
{
    template <class T> static T* MakeActor(const PxTransform& pose)
    {
        T* actor = new T();
        PxActorImpl* a = new PxActorImpl();
        a->owner = actor;
        a->pose = pose;
        a->record.actor = a;
        a->compound = new btCompoundShape(true, 0);
        a->empty = new btEmptyShape();
        const bool dynamic = actor->isRigidDynamic();
        btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, a->empty,
                                                      dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
        a->body = new btRigidBody(info);
        a->body->setUserPointer(&a->record);
        a->body->setCollisionFlags(a->body->getCollisionFlags() |
                                   btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        a->body->setWorldTransform(a->BodyTransform());
        a->body->setDamping(0.0f, 0.0f);
        const float speed = std::sqrt(2.0f * a->sleepThreshold);
        a->body->setSleepingThresholds(speed, speed);
        actor->m_Impl = a;
        return actor;
    }
};

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!Finite(pose))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic: pose is not valid");
        return nullptr;
    }
    PxRigidStatic* actor = PxActorMaker::MakeActor<PxRigidStatic>(pose);
    LogCall("createRigidStatic", actor);
    return actor;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!Finite(pose))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: pose is not valid");
        return nullptr;
    }
    PxRigidDynamic* actor = PxActorMaker::MakeActor<PxRigidDynamic>(pose);
    LogCall("createRigidDynamic", actor);
    return actor;
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // Shapes name their material with a 16-bit index.
    if (m_Materials.size() >= 65535)
        return nullptr;
    PxMaterial* material = new PxMaterial();
    material->m_Physics = this;
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    m_Materials.push_back(material);
    return material;
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

PxPhysics* PxGetPhysics()
{
    return s_Physics;
}

bool PxInitExtensions(PxPhysics&)
{
    return true;
}
void PxCloseExtensions() {}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
        return nullptr;
    return new PxCooking(params);
}
void PxCooking::release()
{
    delete this;
}

void PxStepWorldDirectly(PxScene& scene, float dt)
{
    scene.impl()->StepWorld(dt);
}

// Scene queries

namespace
{
// Whether the ray from origin along direction meets the box before length (slab test).
bool RayMeetsBox(const btVector3& origin, const btVector3& direction, float length, const btVector3& minimum,
                 const btVector3& maximum)
{
    float near = 0.0f, far = length;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis], d = direction[axis];
        if (std::fabs(d) < 1e-12f)
        {
            if (o < minimum[axis] || o > maximum[axis])
                return false;
            continue;
        }
        float t0 = (minimum[axis] - o) / d, t1 = (maximum[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

bool BoxesOverlap(const btVector3& min0, const btVector3& max0, const btVector3& min1, const btVector3& max1)
{
    return min0.x() <= max1.x() && min1.x() <= max0.x() && min0.y() <= max1.y() && min1.y() <= max0.y() &&
           min0.z() <= max1.z() && min1.z() <= max0.z();
}

// Whether two shapes at their transforms touch or overlap, as exact shapes; Bullet's contact
// test answers the kinds of pair the exact test leaves open.
bool ShapesOverlap(btCollisionWorld& world, const btCollisionShape* a, const btTransform& ta,
                   const btCollisionShape* b, const btTransform& tb)
{
    const OverlapAnswer exact = ExactShapesOverlap(a, ta, b, tb);
    if (exact != OverlapAnswer::kUndecided)
        return exact == OverlapAnswer::kOverlap;
    struct Found : btCollisionWorld::ContactResultCallback
    {
        bool found = false;
        bool needsCollision(btBroadphaseProxy*) const override { return true; }
        // Bullet also reports points a little apart (within its contact threshold): only
        // touching or penetrating points make an overlap.
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override
        {
            if (point.getDistance() <= 0.0f)
                found = true;
            return 0;
        }
    } result;
    btCollisionObject objectA, objectB;
    objectA.setCollisionShape(const_cast<btCollisionShape*>(a));
    objectA.setWorldTransform(ta);
    objectB.setCollisionShape(const_cast<btCollisionShape*>(b));
    objectB.setWorldTransform(tb);
    world.contactPairTest(&objectA, &objectB, result);
    return result.found;
}

// One scene query: the candidate actors' shapes in scene order, the filters around each exact
// test, and the hits sorted into the buffer as their types ask.
template <class Hit> class QueryRun
{
public:
    QueryRun(PxHitBuffer<Hit>& buffer, const PxQueryFilterData& filterData, PxQueryFilterCallback* callback,
             PxU32 hitFlags)
        : m_Buffer(buffer), m_Data(filterData), m_Callback(callback), m_HitFlags(hitFlags)
    {
        buffer.hasBlock = false;
        buffer.nbTouches = 0;
    }

    // Calls cull(shape, transform) for a cheap bounds test and test(shape, transform, hit, limit)
    // for the exact one, with the distance of the closest block found so far.
    template <class Cull, class Test>
    void Run(const std::vector<PxRigidActor*>& candidates, Cull cull, Test test)
    {
        const PxU32 flags = m_Data.flags;
        for (PxRigidActor* actor : candidates)
        {
            if (actor == nullptr)
                continue;
            const bool dynamic = actor->isRigidDynamic();
            if ((dynamic && !(flags & PxQueryFlag::eDYNAMIC)) ||
                (!dynamic && !(flags & PxQueryFlag::eSTATIC)))
                continue;
            const btTransform actorPose = ToBt(actor->impl()->pose);
            for (PxShape* shape : actor->impl()->shapes)
            {
                PxShapeImpl& s = *shape->impl();
                if (!(s.flags & (PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) ||
                    s.shape == nullptr)
                    continue;
                const btTransform transform = actorPose * ToBt(s.localPose);
                if (!cull(s, transform))
                    continue;
                PxU32 type = PxQueryHitType::eBLOCK;
                PxU32 hitFlags = m_HitFlags;
                if ((flags & PxQueryFlag::ePREFILTER) && m_Callback != nullptr)
                    type = m_Callback->preFilter(m_Data.data, shape, actor, hitFlags);
                if (type == PxQueryHitType::eNONE)
                    continue;
                Hit hit;
                hit.shape = shape;
                hit.actor = actor;
                const float limit = m_Buffer.hasBlock ? Distance(m_Buffer.block) : FLT_MAX;
                if (!test(s, transform, hit, limit))
                    continue;
                if ((flags & PxQueryFlag::ePOSTFILTER) && m_Callback != nullptr)
                    type = m_Callback->postFilter(m_Data.data, Location(hit));
                if (type == PxQueryHitType::eNONE)
                    continue;
                if (flags & PxQueryFlag::eNO_BLOCK)
                    type = PxQueryHitType::eTOUCH;
                if (flags & PxQueryFlag::eANY_HIT)
                {
                    if (type == PxQueryHitType::eTOUCH && m_Buffer.maxNbTouches > 0)
                        m_Buffer.touches[m_Buffer.nbTouches++] = hit;
                    else
                    {
                        m_Buffer.block = hit;
                        m_Buffer.hasBlock = true;
                    }
                    return;
                }
                if (type == PxQueryHitType::eBLOCK)
                {
                    if (!m_Buffer.hasBlock || Distance(hit) < Distance(m_Buffer.block))
                    {
                        m_Buffer.block = hit;
                        m_Buffer.hasBlock = true;
                    }
                }
                else if (m_Buffer.nbTouches < m_Buffer.maxNbTouches)
                    m_Buffer.touches[m_Buffer.nbTouches++] = hit;
            }
        }
        // Touches beyond the closest block are not reported.
        if (m_Buffer.hasBlock)
        {
            PxU32 kept = 0;
            for (PxU32 i = 0; i < m_Buffer.nbTouches; ++i)
                if (Distance(m_Buffer.touches[i]) <= Distance(m_Buffer.block))
                    m_Buffer.touches[kept++] = m_Buffer.touches[i];
            m_Buffer.nbTouches = kept;
        }
    }

private:
    static float Distance(const PxLocationHit& hit) { return hit.distance; }
    static float Distance(const PxOverlapHit&) { return 0.0f; }
    static const PxLocationHit& Location(const PxLocationHit& hit) { return hit; }
    static PxLocationHit Location(const PxOverlapHit& hit)
    {
        PxLocationHit location;
        static_cast<PxQueryHit&>(location) = hit;
        return location;
    }

    PxHitBuffer<Hit>& m_Buffer;
    const PxQueryFilterData& m_Data;
    PxQueryFilterCallback* m_Callback;
    PxU32 m_HitFlags;
};

bool QueryArgumentsValid(const PxVec3& direction, float distance, const char* name)
{
    if (Finite(direction) && std::fabs(ToBt(direction).length() - 1.0f) < 1e-3f && distance >= 0.0f &&
        !std::isnan(distance))
        return true;
    ReportError(PxErrorCode::eINVALID_PARAMETER, name);
    return false;
}
} // namespace

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                      PxRaycastBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCallback) const
{
    QueryRun<PxRaycastHit> run(hits, filterData, filterCallback, hitFlags);
    if (!Finite(origin) ||
        !QueryArgumentsValid(unitDirection, distance, "PxScene::raycast: the ray is not valid"))
        return false;
    distance = std::min(distance, FLT_MAX);
    const btVector3 from = ToBt(origin), direction = ToBt(unitDirection);
    std::vector<PxRigidActor*> candidates;
    run.Run(
        m_Impl->CandidatesAlong(candidates, from, direction, distance, btVector3(0, 0, 0),
                                btVector3(0, 0, 0)),
        [&](const PxShapeImpl& s, const btTransform& transform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            return RayMeetsBox(from, direction, distance, minimum, maximum);
        },
        [&](const PxShapeImpl& s, const btTransform& transform, PxRaycastHit& hit, float)
        {
            return RaycastShape(s.geometry, s.shape, transform, origin, unitDirection, distance, hit) &&
                   hit.distance <= distance;
        });
    return hits.getNbAnyHits() > 0;
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                    float distance, PxSweepBuffer& hits, PxU32 hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCallback, float inflation) const
{
    QueryRun<PxSweepHit> run(hits, filterData, filterCallback, hitFlags);
    if (!geometry.isValid() || !Finite(pose) || !Finite(inflation) ||
        !QueryArgumentsValid(unitDirection, distance, "PxScene::sweep: the sweep is not valid"))
    {
        if (!geometry.isValid() || !Finite(pose))
            ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::sweep: the geometry is not valid");
        return false;
    }
    if (geometry.type == eTRIANGLEMESH)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::sweep: a triangle mesh cannot be swept");
        return false;
    }
    distance = std::min(distance, FLT_MAX);
    PxGeometry grown = geometry;
    grown.radius += inflation;
    grown.halfExtents = FromBt(ToBt(grown.halfExtents) + btVector3(inflation, inflation, inflation));
    btCollisionShape* cast = MakeBulletShape(grown.isValid() ? grown : geometry);
    const btTransform start = ToBt(pose);
    btVector3 castMin, castMax;
    cast->getAabb(btTransform(start.getBasis(), btVector3(0, 0, 0)), castMin, castMax);
    const btVector3 from = start.getOrigin(), direction = ToBt(unitDirection);
    std::vector<PxRigidActor*> candidates;
    run.Run(
        m_Impl->CandidatesAlong(candidates, from, direction, distance, castMin, castMax),
        [&](const PxShapeImpl& s, const btTransform& transform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            return RayMeetsBox(from, direction, distance, minimum + castMin, maximum + castMax);
        },
        [&](const PxShapeImpl& s, const btTransform& transform, PxSweepHit& hit, float)
        {
            // Bullet's sweep passes over shapes it starts in: those are hits at distance 0.
            if (ShapesOverlap(*m_Impl->world, cast, start, s.shape, transform))
            {
                hit.distance = 0.0f;
                hit.position = pose.p;
                hit.normal = FromBt(-direction);
                hit.flags = PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL;
                return true;
            }
            btVector3 minimum, maximum;
            s.shape->getAabb(transform, minimum, maximum);
            const float reach = (from - (minimum + maximum) * 0.5f).length() + (maximum - minimum).length() +
                                (castMax - castMin).length() + 1.0f;
            const float length = std::min(distance, reach);
            btTransform end = start;
            end.setOrigin(from + direction * length);
            btCollisionWorld::ClosestConvexResultCallback result(from, end.getOrigin());
            btCollisionObject object;
            object.setCollisionShape(s.shape);
            object.setWorldTransform(transform);
            btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(cast), start, end, &object,
                                                s.shape, transform, result, 0.0f);
            if (!result.hasHit())
                return false;
            hit.distance = result.m_closestHitFraction * length;
            hit.position = FromBt(result.m_hitPointWorld);
            hit.normal = FromBt(result.m_hitNormalWorld);
            hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
            return hit.distance <= distance;
        });
    delete cast;
    return hits.getNbAnyHits() > 0;
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapBuffer& hits,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCallback) const
{
    QueryRun<PxOverlapHit> run(hits, filterData, filterCallback, 0);
    if (!geometry.isValid() || !Finite(pose))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::overlap: the geometry is not valid");
        return false;
    }
    btCollisionShape* probe = MakeBulletShape(geometry);
    const btTransform transform = ToBt(pose);
    btVector3 probeMin, probeMax;
    probe->getAabb(transform, probeMin, probeMax);
    std::vector<PxRigidActor*> candidates;
    run.Run(
        m_Impl->CandidatesInBox(candidates, probeMin, probeMax),
        [&](const PxShapeImpl& s, const btTransform& shapeTransform)
        {
            btVector3 minimum, maximum;
            s.shape->getAabb(shapeTransform, minimum, maximum);
            return BoxesOverlap(minimum, maximum, probeMin, probeMax);
        },
        [&](const PxShapeImpl& s, const btTransform& shapeTransform, PxOverlapHit&, float)
        { return ShapesOverlap(*m_Impl->world, probe, transform, s.shape, shapeTransform); });
    delete probe;
    return hits.getNbAnyHits() > 0;
}

namespace
{
// The body's shapes that sweep: those that take part in queries or the simulation.
template <class Visit> void ForEachSweptShape(PxRigidDynamic& body, Visit visit)
{
    const std::vector<PxShape*>& shapes = body.impl()->shapes;
    for (PxU32 i = 0; i < shapes.size(); ++i)
    {
        const PxShapeImpl& s = *shapes[i]->impl();
        if (!s.IsTrigger() && (s.flags & (PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE)))
            visit(i, s.geometry, PxShapeExt::getGlobalPose(*shapes[i], body));
    }
}
} // namespace

bool PxRigidBodyExt::linearSweepSingle(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection,
                                       float distance, PxU32 outputFlags, PxSweepHit& closestHit,
                                       PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCallback, float inflation)
{
    bool found = false;
    ForEachSweptShape(body,
                      [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose)
                      {
                          PxSweepBuffer buffer;
                          if (scene.sweep(geometry, pose, unitDirection, distance, buffer, outputFlags,
                                          filterData, filterCallback, inflation) &&
                              buffer.hasBlock && (!found || buffer.block.distance < closestHit.distance))
                          {
                              closestHit = buffer.block;
                              shapeIndex = index;
                              found = true;
                          }
                      });
    return found;
}

int PxRigidBodyExt::linearSweepMultiple(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection,
                                        float distance, PxU32 outputFlags, PxSweepHit* touchHits,
                                        PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize,
                                        PxSweepHit& block, int& blockingShapeIndex, bool& overflow,
                                        const PxQueryFilterData& filterData,
                                        PxQueryFilterCallback* filterCallback, float inflation)
{
    PxU32 count = 0;
    overflow = false;
    blockingShapeIndex = -1;
    std::vector<PxSweepHit> touches(touchHitBufferSize);
    ForEachSweptShape(body,
                      [&](PxU32 index, const PxGeometry& geometry, const PxTransform& pose)
                      {
                          PxSweepBuffer buffer(touches.data(), touchHitBufferSize);
                          if (!scene.sweep(geometry, pose, unitDirection, distance, buffer, outputFlags,
                                           filterData, filterCallback, inflation))
                              return;
                          if (buffer.hasBlock &&
                              (blockingShapeIndex < 0 || buffer.block.distance < block.distance))
                          {
                              block = buffer.block;
                              blockingShapeIndex = static_cast<int>(index);
                          }
                          for (PxU32 i = 0; i < buffer.nbTouches; ++i)
                          {
                              if (count == touchHitBufferSize)
                              {
                                  overflow = true;
                                  return;
                              }
                              touchHits[count] = touches[i];
                              if (touchHitShapeIndices != nullptr)
                                  touchHitShapeIndices[count] = index;
                              ++count;
                          }
                          overflow = overflow || buffer.nbTouches == touchHitBufferSize;
                      });
    return overflow ? -1 : static_cast<int>(count);
}

// Joints

void PxActorImpl::RebuildJoints()
{
    for (PxJointImpl* joint : joints)
        joint->Rebuild();
}

void PxActorImpl::DetachJoints()
{
    for (PxJointImpl* joint : joints)
        joint->Detach();
}

void PxJointImpl::Link()
{
    for (PxRigidActor* actor : actors)
        if (actor != nullptr)
        {
            auto& list = actor->impl()->joints;
            if (std::find(list.begin(), list.end(), this) == list.end())
                list.push_back(this);
        }
}

void PxJointImpl::Unlink()
{
    for (PxRigidActor* actor : actors)
        if (actor != nullptr)
        {
            auto& list = actor->impl()->joints;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
}

void PxJointImpl::Detach()
{
    if (constraint == nullptr)
        return;
    scene->world->removeConstraint(constraint);
    auto& list = scene->joints;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete constraint;
    constraint = nullptr;
    scene = nullptr;
}

namespace
{
// The distance joint as one row on the distance between the two anchor points, active only
// when the distance leaves the range by more than the tolerance; the spring makes it soft.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB,
                       const PxDistanceJoint& joint)
        : btTypedConstraint(D6_SPRING_2_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB),
          m_Min(joint.getMinDistance()), m_Max(joint.getMaxDistance()), m_Tolerance(joint.getTolerance()),
          m_Stiffness(joint.getStiffness()), m_Damping(joint.getDamping()),
          m_Flags(joint.getDistanceJointFlags())
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Side != 0 ? 1 : 0;
        info->nub = 6 - info->m_numConstraintRows;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 n = m_Direction;
        const btVector3 rA = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 rB = m_WorldB - m_rbB.getCenterOfMassPosition();
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = -n[k];
            info->m_J1angularAxis[k] = -rA.cross(n)[k];
            if (info->m_J2linearAxis != nullptr)
                info->m_J2linearAxis[k] = n[k];
            info->m_J2angularAxis[k] = rB.cross(n)[k];
        }
        const float target = m_Side > 0 ? m_Max : m_Min;
        if (m_Flags & PxDistanceJointFlag::eSPRING_ENABLED)
        {
            // An implicit spring and damper: the row holds the speed along it at the one the
            // spring and damper reach at the end of the step,
            //   v' = (v - K h k x) / (1 + K h (h k + c)),
            // with x the distance beyond the range's end, v the speed the step would reach
            // without the row (the bodies' forces included) and 1 / K the row's mass. At rest
            // the spring holds the forces along it: x = f / k.
            const float h = 1.0f / info->fps;
            const btVector3 turnA = rA.cross(n), turnB = rB.cross(n);
            const float inverseMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                      turnA.dot(m_rbA.getInvInertiaTensorWorld() * turnA) +
                                      turnB.dot(m_rbB.getInvInertiaTensorWorld() * turnB);
            const btVector3 vA = m_rbA.getLinearVelocity() + m_rbA.getTotalForce() * (m_rbA.getInvMass() * h);
            const btVector3 vB = m_rbB.getLinearVelocity() + m_rbB.getTotalForce() * (m_rbB.getInvMass() * h);
            const btVector3 wA =
                m_rbA.getAngularVelocity() + m_rbA.getInvInertiaTensorWorld() * m_rbA.getTotalTorque() * h;
            const btVector3 wB =
                m_rbB.getAngularVelocity() + m_rbB.getInvInertiaTensorWorld() * m_rbB.getTotalTorque() * h;
            const float v = n.dot(vB - vA) + turnB.dot(wB) - turnA.dot(wA);
            const float x = m_Distance - target;
            info->m_constraintError[0] = (v - inverseMass * h * m_Stiffness * x) /
                                         (1.0f + inverseMass * h * (h * m_Stiffness + m_Damping));
            info->cfm[0] = 0.0f;
        }
        else
        {
            info->m_constraintError[0] = info->fps * info->erp * (target - m_Distance);
            info->cfm[0] = 0.0f;
        }
        // Too far: only pull; too close: only push.
        info->m_lowerLimit[0] = m_Side > 0 ? -SIMD_INFINITY : 0.0f;
        info->m_upperLimit[0] = m_Side > 0 ? 0.0f : SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    void Measure()
    {
        m_WorldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        m_WorldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 d = m_WorldB - m_WorldA;
        m_Distance = d.length();
        m_Direction = m_Distance > 1e-6f ? d / m_Distance : btVector3(1, 0, 0);
        m_Side = 0;
        if ((m_Flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && m_Distance > m_Max + m_Tolerance)
            m_Side = 1;
        else if ((m_Flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && m_Distance < m_Min - m_Tolerance &&
                 m_Distance > 1e-6f)
            m_Side = -1;
    }

    btVector3 m_PivotA, m_PivotB;
    float m_Min, m_Max, m_Tolerance, m_Stiffness, m_Damping;
    PxU32 m_Flags;
    btVector3 m_WorldA, m_WorldB, m_Direction;
    float m_Distance = 0.0f;
    int m_Side = 0;
};

// The kit's motion of Bullet's D6 axis k (0-2 linear, 3 twist, 4 and 5 the swings).
PxD6Axis::Enum D6AxisMotion(int k)
{
    return static_cast<PxD6Axis::Enum>(k);
}

// The drive acting on Bullet's D6 axis k: the linear drives, then the twist and swing drives
// or, when it has any effect, the slerp drive on all three rotations.
PxD6JointDrive D6AxisDrive(const PxD6Joint& d6, int k)
{
    if (k < 3)
        return d6.getDrive(static_cast<PxD6Drive::Enum>(k));
    const PxD6JointDrive slerp = d6.getDrive(PxD6Drive::eSLERP);
    if (slerp.stiffness > 0.0f || slerp.damping > 0.0f)
        return slerp;
    return d6.getDrive(k == 3 ? PxD6Drive::eTWIST : PxD6Drive::eSWING);
}

// The drive's target velocity on axis k, in the first actor's joint frame.
float D6AxisVelocity(const PxD6Joint& d6, int k)
{
    PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    return k < 3 ? (&linear.x)[k] : (&angular.x)[k - 3];
}

// A drive with a damper and a target velocity pushes the axis towards that velocity.
bool D6VelocityDriven(const PxD6Joint& d6, int k)
{
    return D6AxisDrive(d6, k).damping > 0.0f && D6AxisVelocity(d6, k) != 0.0f;
}

// The range of a limited axis: the linear limit both ways, the twist pair, each swing both
// ways (Bullet's y rotation of this order stays within a quarter turn).
void D6LimitRange(const PxD6Joint& d6, int k, float& lower, float& upper)
{
    if (k < 3)
    {
        lower = -d6.getLinearLimit().value;
        upper = d6.getLinearLimit().value;
    }
    else if (k == 3)
    {
        lower = d6.getTwistLimit().lower;
        upper = d6.getTwistLimit().upper;
    }
    else
    {
        const PxJointLimitCone cone = d6.getSwingLimit();
        upper = k == 4 ? std::min(cone.yAngle, 1.5f) : std::min(cone.zAngle, 3.1f);
        lower = -upper;
    }
}

// A limited axis whose limit has a spring or a damper: the limit is soft, a spring beyond the
// range pulling the axis back.
bool D6LimitSpring(const PxD6Joint& d6, int k, float& lower, float& upper, float& stiffness, float& damping)
{
    if (d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eLIMITED)
        return false;
    if (k < 3)
    {
        stiffness = d6.getLinearLimit().stiffness;
        damping = d6.getLinearLimit().damping;
    }
    else if (k == 3)
    {
        stiffness = d6.getTwistLimit().stiffness;
        damping = d6.getTwistLimit().damping;
    }
    else
    {
        stiffness = d6.getSwingLimit().stiffness;
        damping = d6.getSwingLimit().damping;
    }
    if (stiffness <= 0.0f && damping <= 0.0f)
        return false;
    D6LimitRange(d6, k, lower, upper);
    return true;
}

// A soft limit on an axis no drive holds: Bullet's spring of the axis serves as the limit's
// spring. On a driven axis the drive has that spring, and the step pushes the limit's own.
bool D6SoftLimit(const PxD6Joint& d6, int k, float& lower, float& upper, float& stiffness, float& damping)
{
    if (!D6LimitSpring(d6, k, lower, upper, stiffness, damping))
        return false;
    const PxD6JointDrive drive = D6AxisDrive(d6, k);
    return drive.stiffness <= 0.0f && drive.damping <= 0.0f;
}

// The restitution of a limited axis' limit and the least speed into the limit that bounces.
void D6LimitBounce(const PxD6Joint& d6, int k, float& restitution, float& threshold)
{
    if (k < 3)
    {
        restitution = d6.getLinearLimit().restitution;
        threshold = d6.getLinearLimit().bounceThreshold;
    }
    else if (k == 3)
    {
        restitution = d6.getTwistLimit().restitution;
        threshold = d6.getTwistLimit().bounceThreshold;
    }
    else
    {
        restitution = d6.getSwingLimit().restitution;
        threshold = d6.getSwingLimit().bounceThreshold;
    }
    restitution = std::max(0.0f, std::min(restitution, 1.0f));
}

// A revolute joint's limit on Bullet's hinge. The hinge turns a joint that hits its limit back
// at its relaxation factor times the bias factor times its speed, so the relaxation is the
// restitution over the bias: a limit without restitution stops the joint, one of 1 sends it
// back as fast as it came. A bounce is only allowed while the joint turns at least at the
// limit's bounce threshold.
// The angular part of a D6 joint's projection. The solver holds each locked or limited
// angular axis on Bullet's angles of the joint: x, y and z angles whose x-y-z turn carries the
// constraint's second frame back onto its first. The projection measures on the same angles:
// the nearest turn the axes allow has every locked angle at 0, every limited one clamped to its
// range and every free one as it is, and a turn further than the tolerance from it is pulled
// back to the tolerance. `turn` is the second actor's frame in the first one's; with the world
// as the first actor the constraint's frames run the other way. True when the turn changed.
bool ProjectD6Turn(const PxD6Joint& d6, bool worldFirst, float tolerance, btQuaternion& turn)
{
    bool bounded = false;
    for (int k = 3; k < 6; ++k)
        bounded |= d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eFREE;
    if (!bounded)
        return false;
    // The turn from the constraint's second frame to its first, as Rx(a) Ry(b) Rz(c).
    const btQuaternion back = worldFirst ? turn : turn.inverse();
    const btMatrix3x3 m(back);
    btScalar angles[3];
    angles[1] = std::asin(std::max(btScalar(-1), std::min(btScalar(1), m[0][2])));
    if (std::fabs(m[0][2]) < btScalar(1) - btScalar(1e-6))
    {
        angles[0] = std::atan2(-m[1][2], m[2][2]);
        angles[2] = std::atan2(-m[0][1], m[0][0]);
    }
    else
    {
        angles[0] = std::atan2(m[2][1], m[1][1]);
        angles[2] = 0;
    }
    btScalar allowed[3];
    for (int i = 0; i < 3; ++i)
    {
        const int k = i + 3;
        allowed[i] = angles[i];
        const PxD6Motion::Enum motion = d6.getMotion(D6AxisMotion(k));
        if (motion == PxD6Motion::eLOCKED)
            allowed[i] = 0;
        else if (motion == PxD6Motion::eLIMITED)
        {
            float lower, upper;
            D6LimitRange(d6, k, lower, upper);
            allowed[i] = std::max(btScalar(lower), std::min(btScalar(upper), angles[i]));
        }
    }
    const btQuaternion nearest = btQuaternion(btVector3(1, 0, 0), allowed[0]) *
                                 btQuaternion(btVector3(0, 1, 0), allowed[1]) *
                                 btQuaternion(btVector3(0, 0, 1), allowed[2]);
    btQuaternion away = nearest.inverse() * back;
    if (away.getW() < 0)
        away = -away;
    const float angle = 2.0f * std::acos(std::min(1.0f, float(away.getW())));
    if (angle <= tolerance || angle <= 1e-6f)
        return false;
    const btQuaternion projected = nearest * btQuaternion::getIdentity().slerp(away, tolerance / angle);
    turn = worldFirst ? projected : projected.inverse();
    return true;
}

// A revolute joint's angle, limits and drive speed count the turn of the second actor relative
// to the first (as the D6 joint's drive velocities do); Bullet's hinge counts the turn of the
// constraint's first body relative to its second. That first body is the joint's first actor
// unless the first actor is the world: the sign that takes the kit's angle or speed to Bullet's.
float BulletAngleSign(const PxJointImpl& joint)
{
    return joint.actors[0] != nullptr ? -1.0f : 1.0f;
}

// A kit range [lower, upper] in Bullet's sense.
void BulletRange(float sign, float& lower, float& upper)
{
    if (sign < 0.0f)
    {
        const float kitLower = lower;
        lower = -upper;
        upper = -kitLower;
    }
}

void SetHingeLimit(btHingeConstraint& hinge, float sign, const PxJointAngularLimitPair& limit,
                   bool allowBounce)
{
    const float bias = 0.3f;
    const float restitution = allowBounce ? std::max(0.0f, std::min(limit.restitution, 1.0f)) : 0.0f;
    float lower = limit.lower, upper = limit.upper;
    BulletRange(sign, lower, upper);
    hinge.setLimit(lower, upper, 0.9f, bias, restitution / bias);
}

btTypedConstraint* MakeConstraint(PxJoint& joint, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                  const btTransform& frameB, float dt)
{
    // Bullet's hinge turns about the frames' z axis, the kit's about x.
    const btQuaternion xToZ(btVector3(0, 1, 0), SIMD_HALF_PI);
    switch (joint.getConcreteType())
    {
    case PxJointConcreteType::eFIXED:
        return new btFixedConstraint(a, b, frameA, frameB);
    case PxJointConcreteType::eDISTANCE:
        return new DistanceConstraint(a, b, frameA.getOrigin(), frameB.getOrigin(),
                                      static_cast<const PxDistanceJoint&>(joint));
    case PxJointConcreteType::eREVOLUTE:
    {
        const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(joint);
        btTransform turnA = frameA, turnB = frameB;
        turnA.setRotation(frameA.getRotation() * xToZ);
        turnB.setRotation(frameB.getRotation() * xToZ);
        auto* hinge = new btHingeConstraint(a, b, turnA, turnB);
        const PxU32 flags = revolute.getRevoluteJointFlags();
        const float sign = BulletAngleSign(*joint.impl());
        if (flags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            SetHingeLimit(*hinge, sign, revolute.getLimit(), true);
        if (flags & PxRevoluteJointFlag::eDRIVE_ENABLED)
            hinge->enableAngularMotor(true, sign * revolute.getDriveVelocity(),
                                      std::min(revolute.getDriveForceLimit(), 1e30f) * dt);
        return hinge;
    }
    case PxJointConcreteType::eD6:
    {
        const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
        auto* six = new btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ);
        // Bullet's axes 0-2 are the linear motions, 3 the twist, 4 and 5 the swings.
        for (int k = 0; k < 6; ++k)
        {
            const PxD6Motion::Enum motion = d6.getMotion(D6AxisMotion(k));
            float lower = 0.0f, upper = 0.0f;
            float stiffness = 0.0f, damping = 0.0f;
            if (motion == PxD6Motion::eFREE || D6LimitSpring(d6, k, lower, upper, stiffness, damping))
            {
                // Free, or limited by a spring that the step switches on beyond the range.
                lower = 1.0f;
                upper = -1.0f;
            }
            else if (motion == PxD6Motion::eLIMITED)
            {
                D6LimitRange(d6, k, lower, upper);
                // A hard limit lets the axis move freely up to it (Bullet's own stop
                // correction would slow it down long before) and bounces back by its
                // restitution; the step switches the bounce off below the limit's threshold.
                six->setParam(BT_CONSTRAINT_STOP_ERP, 1.0f, k);
                float restitution, threshold;
                D6LimitBounce(d6, k, restitution, threshold);
                six->setBounce(k, restitution);
            }
            six->setLimit(k, lower, upper);
        }
        const PxTransform target = d6.getDrivePosition();
        btVector3 targetAngles;
        btTransform(ToBt(target.q)).getBasis().getEulerZYX(targetAngles[2], targetAngles[1], targetAngles[0]);
        targetAngles[0] = 2.0f * std::atan2(target.q.x, target.q.w);
        // The drives as springs towards the drive pose. An axis driven at a velocity gets its
        // damping from the step instead (Bullet's spring damps towards rest).
        for (int k = 0; k < 6; ++k)
        {
            const PxD6JointDrive drive = D6AxisDrive(d6, k);
            const bool velocity = D6VelocityDriven(d6, k);
            if (drive.stiffness <= 0.0f && (drive.damping <= 0.0f || velocity))
                continue;
            six->enableSpring(k, true);
            six->setStiffness(k, drive.stiffness);
            six->setDamping(k, velocity ? 0.0f : drive.damping);
            six->setEquilibriumPoint(k, k < 3 ? (&target.p.x)[k] : targetAngles[k - 3]);
        }
        return six;
    }
    default:
        return nullptr;
    }
}
} // namespace

// A joint acts while its first actor (or, without one, its second) is in a scene and the
// other is in the same scene or is the world.
void PxJointImpl::Rebuild()
{
    Detach();
    if (flags & PxConstraintFlag::eBROKEN)
        return;
    int own = actors[0] != nullptr ? 0 : 1;
    PxRigidActor* first = actors[own];
    PxRigidActor* second = actors[1 - own];
    if (first == nullptr || !first->impl()->inWorld)
        return;
    PxScene* world = first->impl()->scene;
    if (second != nullptr && (!second->impl()->inWorld || second->impl()->scene != world))
        return;
    const btTransform frameA = ToBt(first->impl()->massLocal).inverse() * ToBt(frames[own]);
    const btTransform frameB = second != nullptr
                                   ? ToBt(second->impl()->massLocal).inverse() * ToBt(frames[1 - own])
                                   : ToBt(frames[1 - own]);
    btRigidBody& bodyB = second != nullptr ? *second->impl()->body : btTypedConstraint::getFixedBody();
    const float dt = world->impl()->stepDt > 0.0f ? world->impl()->stepDt : 0.02f;
    constraint = MakeConstraint(*owner, *first->impl()->body, bodyB, frameA, frameB, dt);
    if (constraint == nullptr)
        return;
    constraint->setJointFeedback(&feedback);
    constraint->enableFeedback(true);
    scene = world->impl();
    scene->world->addConstraint(constraint, (flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
    scene->joints.push_back(this);
    first->impl()->body->activate(true);
    if (second != nullptr)
        second->impl()->body->activate(true);
}

// After a step: the joints' forces, and those past their break values break.
void PxSceneImpl::CheckJoints()
{
    for (PxJointImpl* joint : std::vector<PxJointImpl*>(joints))
    {
        joint->force = joint->feedback.m_appliedForceBodyA;
        joint->torque = joint->feedback.m_appliedTorqueBodyA;
        if (joint->force.length() > joint->breakForce || joint->torque.length() > joint->breakTorque)
        {
            joint->flags |= PxConstraintFlag::eBROKEN;
            joint->Detach();
            broken.push_back(joint);
        }
    }
}

// The second actor's velocity relative to the first along D6 axis k (at the second frame's
// origin for a linear axis), with the inverse of the mass (or inertia) the axis moves and
// each body's lever arm to that origin.
float D6RelativeAxisVelocity(btRigidBody* const bodies[2], const btTransform frame[2], int k,
                             btVector3 arms[2], float& inverseMass)
{
    const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
    float velocity = 0.0f;
    inverseMass = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        if (bodies[i] == nullptr)
            continue;
        const float side = i == 1 ? 1.0f : -1.0f;
        const btMatrix3x3& inertia = bodies[i]->getInvInertiaTensorWorld();
        if (k < 3)
        {
            arms[i] = frame[1].getOrigin() - bodies[i]->getCenterOfMassPosition();
            velocity += side * bodies[i]->getVelocityInLocalPoint(arms[i]).dot(axis);
            const btVector3 turn = arms[i].cross(axis);
            inverseMass += bodies[i]->getInvMass() + turn.dot(inertia * turn);
        }
        else
        {
            velocity += side * bodies[i]->getAngularVelocity().dot(axis);
            inverseMass += axis.dot(inertia * axis);
        }
    }
    return velocity;
}

// Before a step: the velocity drives of a D6 joint push each driven axis by their damper
// towards the target velocity (never past it in one step, nor beyond the force limit); a soft
// limit's spring holds while the axis is beyond its range; a free-spinning revolute motor only
// acts while the joint turns slower than its target, in the target's direction.
void PxJointImpl::BeforeStep(float dt)
{
    if (constraint == nullptr)
        return;
    if (owner->getConcreteType() == PxJointConcreteType::eREVOLUTE)
    {
        const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(*owner);
        const PxU32 revoluteFlags = revolute.getRevoluteJointFlags();
        auto* hinge = static_cast<btHingeConstraint*>(constraint);
        const btVector3 axis = hinge->getRigidBodyA().getWorldTransform().getBasis() *
                               hinge->getFrameOffsetA().getBasis().getColumn(2);
        const float spin =
            (hinge->getRigidBodyA().getAngularVelocity() - hinge->getRigidBodyB().getAngularVelocity())
                .dot(axis);
        const PxJointAngularLimitPair limit = revolute.getLimit();
        if ((revoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) && limit.restitution > 0.0f)
            SetHingeLimit(*hinge, BulletAngleSign(*this), limit, std::fabs(spin) >= limit.bounceThreshold);
        if (!(revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) ||
            !(revoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN))
            return;
        const float target = hinge->getMotorTargetVelocity();
        hinge->enableMotor(target > 0.0f ? spin < target : target < 0.0f ? spin > target : true);
        return;
    }
    if (owner->getConcreteType() != PxJointConcreteType::eD6)
        return;
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(*owner);
    auto* six = static_cast<btGeneric6DofSpring2Constraint*>(constraint);
    btRigidBody* bodies[2] = {nullptr, nullptr};
    btTransform frame[2];
    for (int i = 0; i < 2; ++i)
    {
        frame[i] = ToBt(frames[i]);
        if (actors[i] == nullptr)
            continue;
        bodies[i] = actors[i]->impl()->body;
        frame[i] = bodies[i]->getWorldTransform() * ToBt(actors[i]->impl()->massLocal).inverse() * frame[i];
    }
    bool pushed = false;
    for (int k = 0; k < 6; ++k)
    {
        if (!D6VelocityDriven(d6, k))
            continue;
        const PxD6JointDrive drive = D6AxisDrive(d6, k);
        const float target = D6AxisVelocity(d6, k);
        const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const float velocity = D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass);
        if (inverseMass <= 0.0f)
            continue;
        const float most = std::min(std::fabs(target - velocity) / inverseMass, drive.forceLimit * dt);
        const float impulse = std::max(-most, std::min(most, drive.damping * (target - velocity) * dt));
        for (int i = 0; i < 2; ++i)
        {
            if (bodies[i] == nullptr)
                continue;
            const btVector3 push = axis * (i == 1 ? impulse : -impulse);
            if (k < 3)
                bodies[i]->applyImpulse(push, arms[i]);
            else
                bodies[i]->applyTorqueImpulse(push);
            pushed = true;
        }
    }
    six->calculateTransforms();
    for (int k = 0; k < 6; ++k)
    {
        float lower, upper, stiffness, damping;
        if (!D6SoftLimit(d6, k, lower, upper, stiffness, damping))
            continue;
        const float position = k < 3 ? six->getRelativePivotPosition(k) : six->getAngle(k - 3);
        const bool beyond = position < lower || position > upper;
        six->enableSpring(k, beyond);
        if (!beyond)
            continue;
        six->setStiffness(k, stiffness);
        six->setDamping(k, damping);
        six->setEquilibriumPoint(k, position < lower ? lower : upper);
    }
    // A soft limit on a driven axis: beyond the range, the limit's spring and damper push the
    // axis back towards it. Bullet's offsets along the axes run the way the second actor moves
    // relative to the first, its angles the other way; both turn round when the first actor is
    // the world (the constraint's first body is then the second actor).
    const float linearSign = actors[0] != nullptr ? 1.0f : -1.0f;
    for (int k = 0; k < 6; ++k)
    {
        float lower, upper, stiffness, damping;
        if (!D6LimitSpring(d6, k, lower, upper, stiffness, damping) ||
            D6SoftLimit(d6, k, lower, upper, stiffness, damping))
            continue;
        const float position =
            k < 3 ? linearSign * six->getRelativePivotPosition(k) : -linearSign * six->getAngle(k - 3);
        if (position >= lower && position <= upper)
            continue;
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const float velocity = D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass);
        if (inverseMass <= 0.0f)
            continue;
        const float beyond = position < lower ? position - lower : position - upper;
        const float impulse = -(stiffness * beyond + damping * velocity) * dt;
        const btVector3 axis = frame[0].getBasis().getColumn(k % 3);
        for (int i = 0; i < 2; ++i)
        {
            if (bodies[i] == nullptr)
                continue;
            const btVector3 push = axis * (i == 1 ? impulse : -impulse);
            if (k < 3)
                bodies[i]->applyImpulse(push, arms[i]);
            else
                bodies[i]->applyTorqueImpulse(push);
            pushed = true;
        }
    }
    // A hard limit bounces only off an axis moving at least at the limit's threshold.
    for (int k = 0; k < 6; ++k)
    {
        float lower, upper, stiffness, damping;
        if (d6.getMotion(D6AxisMotion(k)) != PxD6Motion::eLIMITED ||
            D6LimitSpring(d6, k, lower, upper, stiffness, damping))
            continue;
        float restitution, threshold;
        D6LimitBounce(d6, k, restitution, threshold);
        if (restitution <= 0.0f || threshold <= 0.0f)
            continue;
        btVector3 arms[2];
        float inverseMass = 0.0f;
        const float speed = std::fabs(D6RelativeAxisVelocity(bodies, frame, k, arms, inverseMass));
        six->setBounce(k, speed >= threshold ? restitution : 0.0f);
    }
    if (pushed)
        for (btRigidBody* body : bodies)
            if (body != nullptr)
                body->activate(true);
}

void PxJointImpl::Project()
{
    if (constraint == nullptr || owner->getConcreteType() != PxJointConcreteType::eD6 ||
        (owner->getConstraintFlags() & PxConstraintFlag::ePROJECTION) == 0)
        return;
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(*owner);
    btTransform frame[2];
    bool dynamic[2] = {false, false};
    for (int i = 0; i < 2; ++i)
    {
        frame[i] = ToBt(frames[i]);
        if (actors[i] == nullptr)
            continue;
        const PxActorImpl& a = *actors[i]->impl();
        if (a.body == nullptr)
            return;
        frame[i] = a.body->getWorldTransform() * ToBt(a.massLocal).inverse() * frame[i];
        dynamic[i] = actors[i]->isRigidDynamic() && !a.Kinematic();
    }
    const int moved = dynamic[1] ? 1 : dynamic[0] ? 0 : -1;
    if (moved < 0)
        return;
    // The second frame in the first one's space.
    const btTransform relative = frame[0].inverse() * frame[1];
    btVector3 offset = relative.getOrigin();
    btVector3 locked(0, 0, 0);
    for (int k = 0; k < 3; ++k)
        if (d6.getMotion(D6AxisMotion(k)) == PxD6Motion::eLOCKED)
            locked[k] = offset[k];
    bool projected = false;
    const float linearTolerance = std::max(0.0f, d6.getProjectionLinearTolerance());
    const float apart = locked.length();
    if (apart > linearTolerance)
    {
        offset -= locked * (1.0f - linearTolerance / apart);
        projected = true;
    }
    btQuaternion turn = relative.getRotation();
    const float angularTolerance = std::max(0.0f, d6.getProjectionAngularTolerance());
    if (ProjectD6Turn(d6, actors[0] == nullptr, angularTolerance, turn))
        projected = true;
    if (!projected)
        return;
    const btTransform corrected(turn, offset);
    PxActorImpl& a = *actors[moved]->impl();
    const btTransform movedFrame = moved == 1 ? frame[0] * corrected : frame[1] * corrected.inverse();
    const btTransform body = movedFrame * ToBt(frames[moved]).inverse() * ToBt(a.massLocal);
    a.body->setWorldTransform(body);
    a.body->setInterpolationWorldTransform(body);
    // The world updates the bounds of awake bodies only.
    scene->world->updateSingleAabb(a.body);
}

void PxSceneImpl::StepWorld(float dt)
{
    for (PxJointImpl* joint : joints)
        joint->BeforeStep(dt);
    world->stepSimulation(dt, 0);
    for (PxJointImpl* joint : joints)
        joint->Project();
}

PxJoint::PxJoint(PxU32 type) : m_Type(type)
{
    m_Impl = new PxJointImpl();
    m_Impl->owner = this;
    m_Constraint.m_Joint = this;
}

PxJoint::~PxJoint()
{
    m_Impl->Detach();
    m_Impl->Unlink();
    if (m_Impl->scene == nullptr)
        for (PxRigidActor* actor : m_Impl->actors)
            if (actor != nullptr && actor->impl()->scene != nullptr)
            {
                auto& list = actor->impl()->scene->impl()->broken;
                list.erase(std::remove(list.begin(), list.end(), m_Impl), list.end());
            }
    delete m_Impl;
}

void PxJoint::release()
{
    LogCall("releaseJoint", this);
    delete this;
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    LogCall("setActors", this);
    m_Impl->Detach();
    m_Impl->Unlink();
    m_Impl->actors[0] = actor0;
    m_Impl->actors[1] = actor1;
    m_Impl->Link();
    m_Impl->Rebuild();
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Impl->actors[0];
    actor1 = m_Impl->actors[1];
}

void PxJoint::setLocalPose(PxU32 actor, const PxTransform& pose)
{
    if (actor > 1 || !Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setLocalPose: invalid argument");
    LogCall("setLocalPose", this);
    m_Impl->frames[actor] = pose;
    m_Impl->Rebuild();
}

PxTransform PxJoint::getLocalPose(PxU32 actor) const
{
    return m_Impl->frames[actor > 1 ? 1 : actor];
}

void PxJoint::setBreakForce(float force, float torque)
{
    if (std::isnan(force) || std::isnan(torque) || force < 0.0f || torque < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: invalid argument");
    LogCall("setBreakForce", this);
    m_Impl->breakForce = force;
    m_Impl->breakTorque = torque;
}

void PxJoint::getBreakForce(float& force, float& torque) const
{
    force = m_Impl->breakForce;
    torque = m_Impl->breakTorque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    const PxU32 before = m_Impl->flags;
    m_Impl->flags = value ? (before | flag) : (before & ~PxU32(flag));
    // Collision between the two bodies is decided when the constraint joins the world.
    if ((before ^ m_Impl->flags) & PxConstraintFlag::eCOLLISION_ENABLED)
        m_Impl->Rebuild();
}

PxU32 PxJoint::getConstraintFlags() const
{
    return m_Impl->flags;
}

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = FromBt(m_Joint->impl()->force);
    angular = FromBt(m_Joint->impl()->torque);
}

PxU32 PxConstraint::getFlags() const
{
    return m_Joint->getConstraintFlags();
}

namespace
{
template <class Joint>
Joint* CreateJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                   const PxTransform& frame1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !Finite(frame0) || !Finite(frame1))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxJointCreate: invalid actors or frames");
        return nullptr;
    }
    auto* joint = new Joint();
    joint->impl()->frames[0] = frame0;
    joint->impl()->frames[1] = frame1;
    joint->setActors(actor0, actor1);
    return joint;
}
} // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxFixedJoint>(actor0, frame0, actor1, frame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxDistanceJoint>(actor0, frame0, actor1, frame1);
}

namespace
{
bool ValidDistanceValue(float value, const char* name)
{
    if (Finite(value) && value >= 0.0f)
        return true;
    ReportError(PxErrorCode::eINVALID_PARAMETER, name);
    return false;
}
} // namespace

void PxDistanceJoint::setMinDistance(float distance)
{
    if (!ValidDistanceValue(distance, "PxDistanceJoint::setMinDistance: invalid value"))
        return;
    m_MinDistance = distance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setMaxDistance(float distance)
{
    if (!ValidDistanceValue(distance, "PxDistanceJoint::setMaxDistance: invalid value"))
        return;
    m_MaxDistance = distance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setTolerance(float tolerance)
{
    if (!ValidDistanceValue(tolerance, "PxDistanceJoint::setTolerance: invalid value"))
        return;
    m_Tolerance = tolerance;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setStiffness(float stiffness)
{
    if (!ValidDistanceValue(stiffness, "PxDistanceJoint::setStiffness: invalid value"))
        return;
    m_Stiffness = stiffness;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setDamping(float damping)
{
    if (!ValidDistanceValue(damping, "PxDistanceJoint::setDamping: invalid value"))
        return;
    m_Damping = damping;
    m_Impl->Rebuild();
}
void PxDistanceJoint::setDistanceJointFlags(PxU32 flags)
{
    m_DistanceFlags = flags;
    m_Impl->Rebuild();
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxRevoluteJoint>(actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1)
{
    return CreateJoint<PxD6Joint>(actor0, frame0, actor1, frame1);
}

namespace
{
bool ValidLimit(const PxJointAngularLimitPair& limit)
{
    return Finite(limit.lower) && Finite(limit.upper) && limit.lower <= limit.upper &&
           Finite(limit.restitution) && Finite(limit.contactDistance);
}
} // namespace

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    if (!ValidLimit(limit))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setLimit: invalid limit");
    m_Limit = limit;
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setDriveVelocity(float velocity)
{
    if (!Finite(velocity))
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRevoluteJoint::setDriveVelocity: invalid value");
    m_DriveVelocity = velocity;
    m_Impl->Rebuild();
}
void PxRevoluteJoint::setDriveForceLimit(float limit)
{
    if (std::isnan(limit) || limit < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER,
                           "PxRevoluteJoint::setDriveForceLimit: invalid value");
    m_DriveForceLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    if (axis > PxD6Axis::eSWING2)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setMotion: invalid axis");
    m_Motion[axis] = motion;
    m_Impl->Rebuild();
}
void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    if (!ValidLimit(limit))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setTwistLimit: invalid limit");
    m_TwistLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    if (index > PxD6Drive::eSLERP || !Finite(drive.stiffness) || !Finite(drive.damping) ||
        drive.stiffness < 0.0f || drive.damping < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrive: invalid drive");
    m_Drive[index] = drive;
    m_Impl->Rebuild();
}
void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    if (!Finite(limit.value) || limit.value < 0.0f || !Finite(limit.contactDistance))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setLinearLimit: invalid limit");
    m_LinearLimit = limit;
    m_Impl->Rebuild();
}
void PxD6Joint::setSwingLimit(const PxJointLimitCone& cone)
{
    if (!Finite(cone.yAngle) || !Finite(cone.zAngle) || cone.yAngle < 0.0f || cone.zAngle < 0.0f ||
        !Finite(cone.contactDistance))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setSwingLimit: invalid cone");
    m_SwingLimit = cone;
    m_Impl->Rebuild();
}
void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!Finite(linear) || !Finite(angular))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDriveVelocity: invalid velocity");
    m_DriveLinearVelocity = linear;
    m_DriveAngularVelocity = angular;
    m_Impl->Rebuild();
}
void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!Finite(pose))
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrivePosition: invalid pose");
    m_DrivePosition = pose;
    m_Impl->Rebuild();
}

// Cooked meshes

namespace
{
// The layer's cooked form: magic, version, kind (1 convex, 2 triangles), flags, point count,
// triangle count (all 32-bit, little-endian), the points (three floats each), the triangles
// (three 16-bit indices each).
const char kCookedMagic[4] = {'Z', 'P', 'X', 'M'};
const PxU32 kCookedVersion = 1;
const PxU32 kCookedConvex = 1;
const PxU32 kCookedTriangles = 2;
const PxU32 kHeaderSize = 24;
const PxU32 kMaxHullPoints = 256;
std::mutex s_CookingMutex;

bool WriteAll(PxOutputStream& stream, const void* data, size_t size)
{
    return size == 0 || stream.write(data, static_cast<PxU32>(size)) == size;
}

bool WriteCooked(PxOutputStream& stream, PxU32 kind, PxU32 flags, const std::vector<PxVec3>& points,
                 const std::vector<PxU16>& triangles)
{
    unsigned char header[kHeaderSize];
    const PxU32 fields[5] = {kCookedVersion, kind, flags, static_cast<PxU32>(points.size()),
                             static_cast<PxU32>(triangles.size() / 3)};
    std::memcpy(header, kCookedMagic, 4);
    std::memcpy(header + 4, fields, sizeof(fields));
    return WriteAll(stream, header, sizeof(header)) &&
           WriteAll(stream, points.data(), points.size() * sizeof(PxVec3)) &&
           WriteAll(stream, triangles.data(), triangles.size() * sizeof(PxU16));
}

// Reads count records of T in blocks, so that a count the data does not hold allocates no
// more than what was actually there.
template <class T> bool ReadRecords(PxInputStream& stream, PxU32 count, std::vector<T>& out)
{
    const PxU32 kBlock = 4096;
    out.clear();
    while (out.size() < count)
    {
        const PxU32 n = std::min<PxU32>(kBlock, count - static_cast<PxU32>(out.size()));
        const size_t at = out.size();
        out.resize(at + n);
        const PxU32 bytes = n * static_cast<PxU32>(sizeof(T));
        if (stream.read(out.data() + at, bytes) != bytes)
            return false;
    }
    return true;
}

bool ReadCooked(PxInputStream& stream, PxU32 kind, std::vector<PxVec3>& points, std::vector<PxU16>& triangles)
{
    unsigned char header[kHeaderSize];
    if (stream.read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kCookedMagic, 4) != 0)
        return false;
    PxU32 fields[5];
    std::memcpy(fields, header + 4, sizeof(fields));
    const PxU32 pointCount = fields[3], triangleCount = fields[4];
    if (fields[0] != kCookedVersion || fields[1] != kind || pointCount > 65536u)
        return false;
    if (kind == kCookedConvex ? (triangleCount != 0 || pointCount < 4 || pointCount > kMaxHullPoints)
                              : (triangleCount == 0 || pointCount < 3 || triangleCount > 0x7FFFFFFFu / 3u))
        return false;
    if (!ReadRecords(stream, pointCount, points) || !ReadRecords(stream, triangleCount * 3u, triangles))
        return false;
    for (const PxVec3& p : points)
        if (!Finite(p))
            return false;
    for (PxU16 index : triangles)
        if (index >= pointCount)
            return false;
    return true;
}

bool ReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out)
{
    if (data.data == nullptr || data.count == 0 || data.stride < sizeof(PxVec3))
        return false;
    out.resize(data.count);
    for (PxU32 i = 0; i < data.count; ++i)
    {
        std::memcpy(&out[i], static_cast<const unsigned char*>(data.data) + size_t(i) * data.stride,
                    sizeof(PxVec3));
        if (!Finite(out[i]))
            return false;
    }
    return true;
}

// The hull of the points; false when they span no volume.
bool ComputeHull(const std::vector<PxVec3>& points, btConvexHullComputer& hull)
{
    hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    return hull.vertices.size() >= 4 && hull.faces.size() >= 4;
}

float HullVolume(const btConvexHullComputer& hull)
{
    float volume = 0.0f;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        while (edge->getTargetVertex() != first->getSourceVertex())
        {
            const btVector3& b = hull.vertices[edge->getSourceVertex()];
            const btVector3& c = hull.vertices[edge->getTargetVertex()];
            volume += a.dot(b.cross(c)) / 6.0f;
            edge = edge->getNextEdgeOfFace();
        }
    }
    return std::fabs(volume);
}

// At most limit of the points: the farthest-point choice, starting from the first.
std::vector<PxVec3> ReducePoints(const std::vector<PxVec3>& points, size_t limit)
{
    std::vector<PxVec3> kept{points[0]};
    std::vector<float> nearest(points.size(), FLT_MAX);
    while (kept.size() < limit)
    {
        const btVector3 last = ToBt(kept.back());
        size_t best = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            nearest[i] = std::min(nearest[i], (ToBt(points[i]) - last).length2());
            if (nearest[i] > nearest[best])
                best = i;
        }
        if (nearest[best] <= 0.0f)
            break;
        kept.push_back(points[best]);
    }
    return kept;
}
} // namespace

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream)
{
    std::lock_guard<std::mutex> lock(s_CookingMutex);
    std::vector<PxVec3> points;
    if (!ReadPoints(desc.points, points))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the points are not valid");
        return false;
    }
    const size_t limit = std::min<size_t>(std::max<PxU16>(desc.vertexLimit, 4), kMaxHullPoints);
    btConvexHullComputer hull;
    if (!ComputeHull(points, hull))
    {
        ReportError(PxErrorCode::eINVALID_OPERATION, "PxCooking::cookConvexMesh: the points span no volume");
        return false;
    }
    if (static_cast<size_t>(hull.vertices.size()) > limit)
    {
        std::vector<PxVec3> hullPoints;
        for (int i = 0; i < hull.vertices.size(); ++i)
            hullPoints.push_back(FromBt(hull.vertices[i]));
        if (!ComputeHull(ReducePoints(hullPoints, limit), hull))
            return false;
    }
    std::vector<PxVec3> kept;
    for (int i = 0; i < hull.vertices.size(); ++i)
        kept.push_back(FromBt(hull.vertices[i]));
    return WriteCooked(stream, kCookedConvex, 0, kept, {});
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    std::lock_guard<std::mutex> lock(s_CookingMutex);
    std::vector<PxVec3> points;
    const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = sixteen ? 2 : 4;
    if (!ReadPoints(desc.points, points) || points.size() > 65536 || desc.triangles.data == nullptr ||
        desc.triangles.count == 0 || desc.triangles.stride < 3 * indexSize)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: the mesh is not valid");
        return false;
    }
    std::vector<PxU16> triangles(size_t(desc.triangles.count) * 3);
    const auto* base = static_cast<const unsigned char*>(desc.triangles.data);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const unsigned char* at = base + size_t(t) * desc.triangles.stride + size_t(k) * indexSize;
            PxU32 index = 0;
            if (sixteen)
            {
                PxU16 small;
                std::memcpy(&small, at, 2);
                index = small;
            }
            else
                std::memcpy(&index, at, 4);
            if (index >= points.size())
            {
                ReportError(PxErrorCode::eINVALID_PARAMETER,
                            "PxCooking::cookTriangleMesh: a triangle names a point past the end");
                return false;
            }
            triangles[size_t(t) * 3 + k] = static_cast<PxU16>(index);
        }
    // Flipped normals: the other winding.
    if (desc.flags & PxMeshFlag::eFLIPNORMALS)
        for (size_t t = 0; t < triangles.size(); t += 3)
            std::swap(triangles[t + 1], triangles[t + 2]);
    return WriteCooked(stream, kCookedTriangles, desc.flags & PxMeshFlag::eFLIPNORMALS, points, triangles);
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    std::vector<PxVec3> points;
    std::vector<PxU16> none;
    btConvexHullComputer hull;
    if (!ReadCooked(stream, kCookedConvex, points, none) || !ComputeHull(points, hull))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createConvexMesh: the cooked data is not valid");
        return nullptr;
    }
    auto* mesh = new PxConvexMesh();
    mesh->m_Points = std::move(points);
    mesh->m_Volume = HullVolume(hull);
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    auto* impl = new PxTriangleMeshImpl();
    if (!ReadCooked(stream, kCookedTriangles, impl->points, impl->triangles))
    {
        delete impl;
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createTriangleMesh: the cooked data is not valid");
        return nullptr;
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(impl->triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(impl->triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(PxU16);
    part.m_numVertices = static_cast<int>(impl->points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(impl->points.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    impl->array = new btTriangleIndexVertexArray();
    impl->array->addIndexedMesh(part, PHY_SHORT);
    impl->tree = new btBvhTriangleMeshShape(impl->array, true);
    auto* mesh = new PxTriangleMesh();
    mesh->m_Impl = impl;
    return mesh;
}

namespace
{
std::atomic<PxU32> s_LiveMeshes{0};
}
PxU32 PxGetNbMeshes()
{
    return s_LiveMeshes.load();
}
PxConvexMesh::PxConvexMesh()
{
    ++s_LiveMeshes;
}
PxConvexMesh::~PxConvexMesh()
{
    --s_LiveMeshes;
}
PxTriangleMesh::PxTriangleMesh()
{
    ++s_LiveMeshes;
}

void PxConvexMesh::release()
{
    if (--m_References == 0)
        delete this;
}

PxTriangleMesh::~PxTriangleMesh()
{
    --s_LiveMeshes;
    delete m_Impl->tree;
    delete m_Impl->array;
    delete m_Impl;
}
void PxTriangleMesh::release()
{
    if (--m_References == 0)
        delete this;
}
PxU32 PxTriangleMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->points.size());
}
const PxVec3* PxTriangleMesh::getVertices() const
{
    return m_Impl->points.data();
}
PxU32 PxTriangleMesh::getNbTriangles() const
{
    return static_cast<PxU32>(m_Impl->triangles.size() / 3);
}
const PxU16* PxTriangleMesh::getTriangles() const
{
    return m_Impl->triangles.data();
}

// The call log

void PxSetCallLogEnabled(bool enabled)
{
    s_CallLogEnabled = enabled;
}
const std::vector<PxCallRecord>& PxGetCallLog()
{
    return s_CallLog;
}
void PxClearCallLog()
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLog.clear();
}
size_t PxCountCalls(const char* name, const void* object)
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    size_t count = 0;
    for (const PxCallRecord& record : s_CallLog)
        if (record.name == name && (object == nullptr || record.object == object))
            ++count;
    return count;
}
} // namespace physx

namespace physx
{
namespace
{
std::atomic<PxU32> s_LiveHeightFields{0};
}
bool PxHeightFieldDesc::isValid(bool subField) const
{
    const PxU32 least = subField ? 1u : 2u;
    return nbRows >= least && nbColumns >= least && format == PxHeightFieldFormat::eS16_TM &&
           samples.data != nullptr && samples.stride >= 4;
}
PxU32 PxGetNbHeightFields()
{
    return s_LiveHeightFields.load();
}
PxHeightField::PxHeightField() : m_Impl(new PxHeightFieldImpl())
{
    ++s_LiveHeightFields;
}
PxHeightField::~PxHeightField()
{
    --s_LiveHeightFields;
    delete m_Impl->shape;
    delete m_Impl;
}
void PxHeightField::release()
{
    if (--m_References == 0)
        delete this;
}
PxU32 PxHeightField::getNbRows() const
{
    return m_Impl->rows;
}
PxU32 PxHeightField::getNbColumns() const
{
    return m_Impl->columns;
}
PxU32 PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    if (row >= m_Impl->rows || column >= m_Impl->columns)
        return 0;
    return m_Impl->samples[size_t(row) * m_Impl->columns + column];
}
int PxHeightField::getHeight(PxU32 row, PxU32 column) const
{
    row = std::min(row, m_Impl->rows - 1);
    column = std::min(column, m_Impl->columns - 1);
    return PxHeightFieldImpl::Height(getSample(row, column));
}
float PxHeightField::getThickness() const
{
    return m_Impl->thickness;
}
float PxHeightField::getConvexEdgeThreshold() const
{
    return m_Impl->convexEdgeThreshold;
}
PxU32 PxHeightField::getFlags() const
{
    return m_Impl->flags;
}
float PxHeightField::getMinHeight() const
{
    return m_Impl->minHeight;
}
float PxHeightField::getMaxHeight() const
{
    return m_Impl->maxHeight;
}

bool PxHeightField::modifySamples(int startColumn, int startRow, const PxHeightFieldDesc& subField,
                                  bool shrinkBounds)
{
    LogCall("PxHeightField::modifySamples", this);
    if (!subField.isValid(true))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxHeightField::modifySamples: the sub-field is not valid");
        return false;
    }
    PxHeightFieldImpl& f = *m_Impl;
    const auto* bytes = static_cast<const unsigned char*>(subField.samples.data);
    for (PxU32 r = 0; r < subField.nbRows; ++r)
    {
        const int64_t row = int64_t(startRow) + r;
        if (row < 0 || row >= int64_t(f.rows))
            continue;
        for (PxU32 c = 0; c < subField.nbColumns; ++c)
        {
            const int64_t column = int64_t(startColumn) + c;
            if (column < 0 || column >= int64_t(f.columns))
                continue;
            PxU32 sample;
            std::memcpy(&sample, bytes + (size_t(r) * subField.nbColumns + c) * subField.samples.stride, 4);
            f.samples[size_t(row) * f.columns + size_t(column)] = sample;
            f.heights[size_t(column) * f.rows + size_t(row)] = float(PxHeightFieldImpl::Height(sample));
        }
    }
    float lo = f.heights[0], hi = f.heights[0];
    for (float h : f.heights)
    {
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    if (!shrinkBounds)
    {
        lo = std::min(lo, f.minHeight);
        hi = std::max(hi, f.maxHeight);
    }
    if (lo != f.minHeight || hi != f.maxHeight)
    {
        f.minHeight = lo;
        f.maxHeight = hi;
        f.RebuildShape();
    }
    return true;
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& description)
{
    LogCall("PxPhysics::createHeightField", this);
    if (!description.isValid())
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createHeightField: the description is not valid");
        return nullptr;
    }
    auto* field = new PxHeightField();
    PxHeightFieldImpl& f = *field->m_Impl;
    f.rows = description.nbRows;
    f.columns = description.nbColumns;
    f.thickness = description.thickness;
    f.convexEdgeThreshold = description.convexEdgeThreshold;
    f.flags = description.flags;
    const size_t count = size_t(f.rows) * f.columns;
    f.samples.resize(count);
    f.heights.resize(count);
    const auto* bytes = static_cast<const unsigned char*>(description.samples.data);
    for (size_t k = 0; k < count; ++k)
        std::memcpy(&f.samples[k], bytes + k * description.samples.stride, 4);
    f.minHeight = FLT_MAX;
    f.maxHeight = -FLT_MAX;
    for (PxU32 r = 0; r < f.rows; ++r)
        for (PxU32 c = 0; c < f.columns; ++c)
        {
            const float h = float(PxHeightFieldImpl::Height(f.samples[size_t(r) * f.columns + c]));
            f.heights[size_t(c) * f.rows + r] = h;
            f.minHeight = std::min(f.minHeight, h);
            f.maxHeight = std::max(f.maxHeight, h);
        }
    f.RebuildShape();
    return field;
}
} // namespace physx
