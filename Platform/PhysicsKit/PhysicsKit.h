#pragma once
// The 3D physics kit: the foundation, physics object, scene, actors, shapes and materials
// the engine's physics module calls, with the kit's own numbering of flags and modes. The
// simulation behind it is Bullet; no Bullet type appears here. Values the layer cannot take
// (non-finite geometry, poses, velocities, forces) are refused with an error through the
// foundation's error callback and change nothing.
//
// Every call that changes the world can be recorded in the call log (off by default), so
// tests can see which kit calls the engine made.

#include <cstddef>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace physx
{
typedef uint32_t PxU32;
typedef uint16_t PxU16;
typedef float PxReal;

enum
{
    PX_PHYSICS_VERSION = 0x03030100
};

struct PxVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    PxVec3() = default;
    PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
};

struct PxQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    PxQuat() = default;
    PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() = default;
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
};
// a * b: b expressed in a's frame, taken to the world.
PxTransform PxTransformMultiply(const PxTransform& a, const PxTransform& b);

struct PxBounds3
{
    PxVec3 minimum, maximum;
};

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
};

struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// Geometry type numbers.
enum PxGeometryType
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eINVALID = -1
};

class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;
class PxInputStream;
class PxCloth;
class PxClothFabric;
struct PxClothParticle;

// The shared kit objects a reference count keeps (cooked meshes, height fields): one release
// for every kind, which drops the caller's reference.
class PxBase
{
public:
    virtual void release() = 0;

protected:
    virtual ~PxBase() = default;
};

// A mesh's scale in a shape (the rotation of the scale axes is kept but not applied).
struct PxMeshScale
{
    PxMeshScale() = default;
    explicit PxMeshScale(const PxVec3& s) : scale(s) {}
    PxVec3 scale = PxVec3(1.0f, 1.0f, 1.0f);
    PxQuat rotation;
};

// One geometry: a primitive, or a cooked convex or triangle mesh under a scale; the fields
// that do not apply stay 0.
struct PxGeometry
{
    PxGeometryType type = eINVALID;
    PxVec3 halfExtents;      // box
    float radius = 0.0f;     // sphere, capsule
    float halfHeight = 0.0f; // capsule: half of the straight length, along local x
    PxConvexMesh* convexMesh = nullptr;
    PxTriangleMesh* triangleMesh = nullptr;
    PxMeshScale scale;
    // Height field: sample (row, column) stands at (row x rowScale, height x heightScale,
    // column x columnScale) in the shape's frame.
    PxHeightField* heightField = nullptr;
    float heightScale = 0.0f;
    float rowScale = 0.0f;
    float columnScale = 0.0f;
    PxU32 heightFieldFlags = 0;
    bool isValid() const;
};
PxGeometry PxBoxGeometry(float hx, float hy, float hz);
PxGeometry PxSphereGeometry(float radius);
PxGeometry PxCapsuleGeometry(float radius, float halfHeight);
PxGeometry PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& scale = PxMeshScale());
PxGeometry PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& scale = PxMeshScale());
PxGeometry PxHeightFieldGeometry(PxHeightField* field, PxU32 flags, float heightScale, float rowScale,
                                 float columnScale);

namespace PxShapeFlag
{
enum Enum
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8
};
}

namespace PxPairFlag
{
enum Enum
{
    eSOLVE_CONTACT = 0x1,
    eMODIFY_CONTACTS = 0x2,
    eNOTIFY_TOUCH_FOUND = 0x4,
    eNOTIFY_TOUCH_PERSISTS = 0x8,
    eNOTIFY_TOUCH_LOST = 0x10,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800
};
}

namespace PxFilterFlag
{
enum Enum
{
    eDEFAULT = 0,
    eKILL = 1,
    eSUPPRESS = 2
};
}

namespace PxFilterObjectFlag
{
enum Enum
{
    eKINEMATIC = 0x10,
    eTRIGGER = 0x20
};
}
// The object type is in the low bits: 0 static, 1 dynamic.
typedef PxU32 PxFilterObjectAttributes;
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eTRIGGER) != 0;
}

typedef PxU32 (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                          PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                          PxU32& pairFlags, const void* constantBlock,
                                          PxU32 constantBlockSize);
// The kit's own filter: triggers report touches, every other pair collides (eSOLVE_CONTACT,
// discrete contact, touch found).
PxU32 PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                      PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                      PxU32& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

namespace PxSceneFlag
{
enum Enum
{
    eENABLE_ACTIVETRANSFORMS = 0x1,
    eENABLE_CCD = 0x4,
    eADAPTIVE_FORCE = 0x10
};
}

namespace PxActorFlag
{
enum Enum
{
    eVISUALIZATION = 1,
    eDISABLE_GRAVITY = 2,
    eSEND_SLEEP_NOTIFIES = 4,
    eDISABLE_SIMULATION = 8
};
}

namespace PxRigidBodyFlag
{
enum Enum
{
    eKINEMATIC = 1,
    eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
    eENABLE_CCD = 4
};
}

namespace PxForceMode
{
enum Enum
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3
};
}

namespace PxCombineMode
{
enum Enum
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3
};
}

namespace PxMaterialFlag
{
enum Enum
{
    eDISABLE_FRICTION = 1,
    eDISABLE_STRONG_FRICTION = 2
};
}

namespace PxActorTypeSelectionFlag
{
enum Enum
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2
};
}

// Error codes of the error callback.
namespace PxErrorCode
{
enum Enum
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1
};
}

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* pointer) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
};

// A unit of work of the simulation. The continuation counting of the kit: a task runs when its
// last reference is removed.
class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by the dispatcher once the task has run.
    virtual void release();
    void addReference();
    // Runs the task on this thread when the count drops to zero.
    void removeReference();
    int getReference() const;

private:
    int m_References = 0;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    // Runs the task (later, on any thread) and then releases it.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxShape;
class PxRigidActor;
class PxScene;
class PxConstraint;
// What a constraint's external reference is.
namespace PxConstraintExtIDs
{
enum Enum
{
    eJOINT = 1
};
}

struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0.0f;
    PxVec3 normal;
    PxVec3 impulse;
};

namespace PxContactPairFlag
{
enum Enum
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eINTERNAL_HAS_IMPULSES = 4
};
}

namespace PxContactPairHeaderFlag
{
enum Enum
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2
};
}

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU32 flags = 0;
    // Each actor's linear velocity in the last step before its contacts were solved (the speed
    // the actors met with); zero for a static actor.
    PxVec3 preSolverVelocities[2];
};

// One shape pair of a contact report: the events (touch found 0x4, persists 0x8, lost 0x10)
// the pair's flags ask for, and its contact points.
struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 events = 0;
    PxU32 flags = 0;
    PxU32 contactCount = 0;
    const PxContactPairPoint* points = nullptr;
    // Copies at most bufferSize points and returns how many.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
};

namespace PxTriggerPairFlag
{
enum Enum
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2
};
}

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxShape* otherShape = nullptr;
    PxU32 status = 0; // 0x4 touch found, 0x10 touch lost
    PxU32 flags = 0;
};

struct PxConstraintInfo
{
    void* externalReference = nullptr;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxRigidActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxRigidActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

class PxMaterial
{
public:
    float getStaticFriction() const { return m_StaticFriction; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getRestitution() const { return m_Restitution; }
    void setStaticFriction(float value);
    void setDynamicFriction(float value);
    void setRestitution(float value);
    void setFlag(PxMaterialFlag::Enum flag, bool value);
    PxU32 getFlags() const { return m_Flags; }
    // Two touching materials combine with the higher of their two modes.
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_FrictionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    // The caller lets the material go; it is freed once no shape uses it any more.
    void release();
    // The layer's shapes hold their material with these.
    void addShapeReference() { ++m_ShapeReferences; }
    void removeShapeReference();

private:
    friend class PxPhysics;
    PxMaterial() = default;
    float m_StaticFriction = 0.0f;
    float m_DynamicFriction = 0.0f;
    float m_Restitution = 0.0f;
    PxU32 m_Flags = 0;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
    int m_ShapeReferences = 0;
    bool m_Released = false;
    class PxPhysics* m_Physics = nullptr;
};

struct PxShapeImpl;
class PxShape
{
public:
    PxGeometryType getGeometryType() const;
    PxGeometry getGeometry() const;
    // Refused (error, no change) for an invalid geometry or one of another type.
    void setGeometry(const PxGeometry& geometry);
    PxTransform getLocalPose() const;
    void setLocalPose(const PxTransform& pose);
    PxU32 getFlags() const;
    void setFlags(PxU32 flags);
    PxFilterData getSimulationFilterData() const;
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const;
    void setQueryFilterData(const PxFilterData& data);
    void setMaterials(PxMaterial* const* materials, PxU32 count);
    PxMaterial* getMaterial() const;
    void setContactOffset(float offset);
    float getContactOffset() const;
    void setRestOffset(float offset);
    float getRestOffset() const;
    PxRigidActor* getActor() const;
    void* userData = nullptr;

    PxShapeImpl* impl() const { return m_Impl; }

private:
    friend class PxRigidActor;
    friend struct PxSceneImpl;
    PxShape() = default;
    ~PxShape();
    PxShapeImpl* m_Impl = nullptr;
};

struct PxActorImpl;
class PxRigidActor
{
public:
    bool isRigidDynamic() const { return m_Dynamic; }
    bool isRigidStatic() const { return !m_Dynamic; }
    // Releases the actor and its shapes (removing it from its scene first).
    void release();
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
                         PxU32 shapeFlags);
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const;
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    // The constraints of the joints that name the actor, in the order they were linked.
    PxU32 getNbConstraints() const;
    PxU32 getConstraints(PxConstraint** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxScene* getScene() const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxU32 getActorFlags() const;
    void* userData = nullptr;

    PxActorImpl* impl() const { return m_Impl; }

protected:
    friend class PxPhysics;
    friend class PxScene;
    friend struct PxSceneImpl;
    friend struct PxActorMaker;
    explicit PxRigidActor(bool dynamic) : m_Dynamic(dynamic) {}
    virtual ~PxRigidActor();
    PxActorImpl* m_Impl = nullptr;
    bool m_Dynamic;
};

class PxRigidStatic : public PxRigidActor
{
    friend class PxPhysics;
    friend struct PxActorMaker;
    PxRigidStatic() : PxRigidActor(false) {}
};

class PxRigidDynamic : public PxRigidActor
{
public:
    float getMass() const;
    void setMass(float mass);
    PxVec3 getMassSpaceInertiaTensor() const;
    // A zero component is an infinite inertia about that axis.
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxTransform getCMassLocalPose() const;
    void setCMassLocalPose(const PxTransform& pose);
    float getLinearDamping() const;
    void setLinearDamping(float damping);
    float getAngularDamping() const;
    void setAngularDamping(float damping);
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    float getMaxAngularVelocity() const;
    void setMaxAngularVelocity(float value);
    float getMaxDepenetrationVelocity() const;
    void setMaxDepenetrationVelocity(float value);
    float getSleepThreshold() const;
    void setSleepThreshold(float value);
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1);
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxU32 getRigidBodyFlags() const;
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

private:
    friend class PxPhysics;
    friend struct PxActorMaker;
    PxRigidDynamic() : PxRigidActor(true) {}
};

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    PxTolerancesScale tolerancesScale;
    PxVec3 gravity;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxU32 flags = 0;
    float bounceThresholdVelocity = 2.0f;
};

// Scene queries.
namespace PxQueryFlag
{
enum Enum : PxU32
{
    eSTATIC = 0x1,
    eDYNAMIC = 0x2,
    ePREFILTER = 0x4,
    ePOSTFILTER = 0x8,
    eANY_HIT = 0x10,
    eNO_BLOCK = 0x20
};
}
namespace PxHitFlag
{
enum Enum : PxU32
{
    ePOSITION = 0x1,
    eNORMAL = 0x2,
    eDISTANCE = 0x4,
    eUV = 0x8,
    eMESH_BOTH_SIDES = 0x80,
    eDEFAULT = 0x7
};
}
namespace PxQueryHitType
{
enum Enum : PxU32
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2
};
}

struct PxQueryHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};
struct PxLocationHit : PxQueryHit
{
    PxU32 flags = 0;
    PxVec3 position;
    PxVec3 normal;
    float distance = 0.0f;
};
struct PxRaycastHit : PxLocationHit
{
    float u = 0.0f, v = 0.0f;
};
struct PxSweepHit : PxLocationHit
{
};
struct PxOverlapHit : PxQueryHit
{
};

// What a query reports: the closest blocking hit and the touches, in the order found, up to
// the caller's touch buffer (the rest are lost).
template <class Hit> struct PxHitBuffer
{
    explicit PxHitBuffer(Hit* touchBuffer = nullptr, PxU32 touchCount = 0)
        : touches(touchBuffer), maxNbTouches(touchCount)
    {
    }
    Hit block;
    bool hasBlock = false;
    Hit* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
    PxU32 getNbAnyHits() const { return nbTouches + (hasBlock ? 1u : 0u); }
};
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& d, PxU32 f) : data(d), flags(f) {}
    PxFilterData data;
    PxU32 flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

// The caller's filter: before the exact test of a candidate shape (with the ePREFILTER flag)
// and after it (with ePOSTFILTER); each returns a PxQueryHitType.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual PxU32 preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                            PxU32& hitFlags) = 0;
    virtual PxU32 postFilter(const PxFilterData& filterData, const PxLocationHit& hit) = 0;
};

struct PxSceneImpl;
class PxScene
{
public:
    void release();
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxU32 typeFlags) const;
    PxU32 getActors(PxU32 typeFlags, PxRigidActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    void setBounceThresholdVelocity(float value);
    float getBounceThresholdVelocity() const;
    void setSimulationEventCallback(PxSimulationEventCallback* callback);
    PxSimulationEventCallback* getSimulationEventCallback() const;
    PxU32 getFlags() const;
    PxCpuDispatcher* getCpuDispatcher() const;
    // Scene queries over the shapes with the scene-query or trigger flag. Each returns whether
    // the buffer holds any hit. A sweep reports shapes that overlap its geometry at the start
    // at distance 0.
    bool raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, PxRaycastBuffer& hits,
                 PxU32 hitFlags = PxHitFlag::eDEFAULT,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCallback = nullptr) const;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
               float distance, PxSweepBuffer& hits, PxU32 hitFlags = PxHitFlag::eDEFAULT,
               const PxQueryFilterData& filterData = PxQueryFilterData(),
               PxQueryFilterCallback* filterCallback = nullptr, float inflation = 0.0f) const;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapBuffer& hits,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCallback = nullptr) const;
    // Cloths (PxCloth.h) step with the scene, after its world, in the order added.
    void addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    PxU32 getNbCloths() const;
    PxU32 getCloths(PxCloth** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    // Drops the actor's shape pairs so that the filter runs for them again.
    void resetFiltering(PxRigidActor& actor);
    // Submits one step of dt seconds to the scene's dispatcher; the completion task gets a
    // reference that the step removes when it has finished.
    void simulate(float dt, PxBaseTask* completionTask = nullptr);
    // Whether the submitted step has finished; with block, waits for it. Then delivers the
    // step's reports to the simulation-event callback (on this thread) and returns true.
    bool fetchResults(bool block);
    bool checkResults(bool block = false) const;

    PxSceneImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    PxScene() = default;
    ~PxScene();
    PxSceneImpl* m_Impl = nullptr;
};

class PxFoundation
{
public:
    void release();
    void setErrorLevel(int mask) { m_ErrorLevel = mask; }
    int getErrorLevel() const { return m_ErrorLevel; }
    PxErrorCallback& getErrorCallback() const { return *m_Error; }
    PxAllocatorCallback& getAllocatorCallback() const { return *m_Allocator; }

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation() = default;
    PxAllocatorCallback* m_Allocator = nullptr;
    PxErrorCallback* m_Error = nullptr;
    int m_ErrorLevel = PxErrorCode::eMASK_ALL;
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

// Heightfields: rows x columns 32-bit samples, row-major (sample (r, c) at r x columns + c);
// bits 0-15 the signed height, byte 2 the material index with the tessellation bit 0x80,
// byte 3 a second material index. Rows run along local x, columns along local z. The shape
// behind it is a Bullet heightfield over a copy of the heights; the layer keeps the samples
// too, so they read back exactly as given.
namespace PxHeightFieldFormat
{
enum Enum : PxU32
{
    eS16_TM = 1
};
}
namespace PxHeightFieldFlag
{
enum Enum : PxU32
{
    eNO_BOUNDARY_EDGES = 1
};
}
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxU32 format = PxHeightFieldFormat::eS16_TM;
    PxBoundedData samples; // stride: bytes from one sample to the next (at least 4)
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;
    // Rows and columns at least 2 (a sub-field for modifySamples: at least 1), the known
    // format, a sample pointer and a stride of at least 4 bytes.
    bool isValid(bool subField = false) const;
};
struct PxHeightFieldImpl;
class PxHeightField : public PxBase
{
public:
    // Drops one reference; the last frees the field.
    void release() override;
    void acquireReference() { ++m_References; }
    int getReferenceCount() const { return m_References; }
    PxU32 getNbRows() const;
    PxU32 getNbColumns() const;
    // The raw 32-bit sample, 0 outside the grid.
    PxU32 getSample(PxU32 row, PxU32 column) const;
    // The signed 16-bit height of a sample (clamped into the grid).
    int getHeight(PxU32 row, PxU32 column) const;
    float getThickness() const;
    float getConvexEdgeThreshold() const;
    PxU32 getFlags() const;
    // The height range the shape's bounds cover (grown by modifications, shrunk only on
    // request).
    float getMinHeight() const;
    float getMaxHeight() const;
    // Writes the sub-field's samples at (startRow, startColumn); the parts outside the grid
    // are dropped. Refused (error, false) for an invalid sub-field.
    bool modifySamples(int startColumn, int startRow, const PxHeightFieldDesc& subField,
                       bool shrinkBounds = false);
    PxHeightFieldImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    PxHeightField();
    ~PxHeightField() override;
    PxHeightFieldImpl* m_Impl = nullptr;
    int m_References = 1;
};
// The heightfields alive in the layer.
PxU32 PxGetNbHeightFields();

class PxPhysics
{
public:
    void release();
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() const { return *m_Foundation; }
    PxScene* createScene(const PxSceneDesc& description);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    PxU32 getNbMaterials() const { return static_cast<PxU32>(m_Materials.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    // Meshes from cooked bytes; null, with an error, for bytes that are not a whole mesh of
    // the kind.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    // A heightfield from the description; null, with an error, for an invalid one.
    PxHeightField* createHeightField(const PxHeightFieldDesc& description);
    // A cloth of the fabric's particles (one per fabric particle) at the pose (PxCloth.h);
    // it holds a reference to the fabric. Null, with an error, without particles.
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric,
                         const PxClothParticle* particles, PxU32 clothFlags);

private:
    friend PxPhysics* PxCreatePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool, void*);
    friend class PxMaterial;
    PxPhysics() = default;
    PxFoundation* m_Foundation = nullptr;
    PxTolerancesScale m_Scale;
    std::vector<PxMaterial*> m_Materials;
};

// One foundation per process: a second call while one exists fails (null).
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator,
                                 PxErrorCallback& errorCallback);
// Fails (null) for a wrong version or a second physics object.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations, void* profileZoneManager);
// The physics object, or null before PxCreatePhysics and after its release.
PxPhysics* PxGetPhysics();
// Builds the next scene's collision configuration on a thread of the kit's own, so that the
// first writes of its contact and algorithm pools (some megabytes of fresh pages) fault on that
// thread instead of the one creating the scene. Nothing else differs: the scene takes the same
// configuration it would have built. A scene created while the build runs waits for it; one
// created before the thread began builds its own and the thread builds nothing. Does nothing
// while a configuration is spare or being built. The first call gives Bullet its allocator,
// as the first foundation does (a foundation created later keeps it); call it once the
// allocator can serve any thread.
void PxPrepareCollisionConfiguration(PxAllocatorCallback& allocator);
// Waits for a build queued or under way (taking none over) and tells whether a configuration
// is spare for the next scene.
bool PxWaitForPreparedCollisionConfiguration();
// Drops a build not yet begun, waits for one under way, and frees the spare configuration.
// PxPhysics::release and the process's exit (once a build was asked for) call it too.
void PxReleaseSpareCollisionConfiguration();
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// Byte streams for cooked meshes.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    // Returns the number of bytes written.
    virtual PxU32 write(const void* source, PxU32 count) = 0;
};
class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Returns the number of bytes read (fewer at the end of the data).
    virtual PxU32 read(void* destination, PxU32 count) = 0;
};

namespace PxConvexFlag
{
enum Enum : PxU32
{
    eFLIPNORMALS = 0x1,
    eCOMPUTE_CONVEX = 0x4
};
}
namespace PxMeshFlag
{
enum Enum : PxU32
{
    eFLIPNORMALS = 0x1,
    e16_BIT_INDICES = 0x2
};
}

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxU32 flags = 0;
    PxU16 vertexLimit = 256;
};
struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxBoundedData materialIndices;
    PxU32 flags = 0;
    float convexEdgeThreshold = 0.001f;
};

// The cooked meshes alive in the layer (both kinds).
PxU32 PxGetNbMeshes();

// A cooked convex hull: at most 256 points.
class PxConvexMesh : public PxBase
{
public:
    void release() override;
    PxU32 getNbVertices() const { return static_cast<PxU32>(m_Points.size()); }
    const PxVec3* getVertices() const { return m_Points.data(); }
    // The hull's volume at scale 1.
    float getVolume() const { return m_Volume; }
    int getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }

private:
    friend class PxPhysics;
    PxConvexMesh();
    ~PxConvexMesh() override;
    std::vector<PxVec3> m_Points;
    float m_Volume = 0.0f;
    int m_References = 1;
};

// A cooked triangle mesh with 16-bit indices; triangles keep the cooked order, so a hit's
// face index is the index of the source triangle.
struct PxTriangleMeshImpl;
class PxTriangleMesh : public PxBase
{
public:
    void release() override;
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbTriangles() const;
    const PxU16* getTriangles() const;
    int getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
    PxTriangleMeshImpl* impl() const { return m_Impl; }

private:
    friend class PxPhysics;
    PxTriangleMesh();
    ~PxTriangleMesh() override;
    PxTriangleMeshImpl* m_Impl = nullptr;
    int m_References = 1;
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& scale)
        : skinWidth(0.025f * scale.length), areaTestEpsilon(0.06f * scale.length * scale.length)
    {
    }
    // The platform the bytes are cooked for (stored only: the bytes are the same for every one).
    PxU32 targetPlatform = 0;
    float skinWidth;
    float areaTestEpsilon;
    float meshSizePerformanceTradeOff = 0.55f;
    PxU32 meshPreprocessParams = 0;
};
// The cooking object: its parameters, and cooking of meshes into the layer's own byte form
// (a header, the counts, the points, the 16-bit triangles). Cooking holds a lock.
class PxCooking
{
public:
    void release();
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    // The convex hull of the points (eCOMPUTE_CONVEX), at most the vertex limit of them.
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream);
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);

private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}
    PxCookingParams m_Params;
};
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

// Joints between two actors (the second may be null: the world), each with a local frame per
// actor. The layer checks their forces after every step against the break force and torque
// and reports a broken joint through the scene's callback (onConstraintBreak, with the
// joint as external reference); a broken joint stops acting.
namespace PxConstraintFlag
{
enum Enum : PxU32
{
    eBROKEN = 0x1,
    eCOLLISION_ENABLED = 0x8,
    ePROJECTION = 0x6,
    eVISUALIZATION = 0x20,
    eDISABLE_PREPROCESSING = 0x200
};
}
namespace PxJointConcreteType
{
enum Enum : PxU32
{
    eSPHERICAL = 256,
    eREVOLUTE = 257,
    ePRISMATIC = 258,
    eFIXED = 259,
    eDISTANCE = 260,
    eD6 = 261
};
}

struct PxJointImpl;
class PxJoint;
// The joint's solver row set: its last forces and its response threshold (stored only).
class PxConstraint
{
public:
    // The joint the constraint belongs to; typeID is PxConstraintExtIDs::eJOINT.
    void* getExternalReference(PxU32& typeID) const
    {
        typeID = PxConstraintExtIDs::eJOINT;
        return m_Joint;
    }
    void getForce(PxVec3& linear, PxVec3& angular) const;
    void setMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float getMinResponseThreshold() const { return m_MinResponseThreshold; }
    PxU32 getFlags() const;

private:
    friend class PxJoint;
    PxJoint* m_Joint = nullptr;
    float m_MinResponseThreshold = 0.0f;
};

class PxJoint
{
public:
    void release();
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    void setLocalPose(PxU32 actor, const PxTransform& pose);
    PxTransform getLocalPose(PxU32 actor) const;
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxU32 getConstraintFlags() const;
    PxConstraint* getConstraint() { return &m_Constraint; }
    PxU32 getConcreteType() const { return m_Type; }
    PxJointImpl* impl() const { return m_Impl; }
    void* userData = nullptr;

protected:
    explicit PxJoint(PxU32 type);
    virtual ~PxJoint();
    friend struct PxJointImpl;
    PxJointImpl* m_Impl = nullptr;
    PxConstraint m_Constraint;
    PxU32 m_Type;
};

class PxFixedJoint : public PxJoint
{
public:
    PxFixedJoint() : PxJoint(PxJointConcreteType::eFIXED) {}
};
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1);

namespace PxDistanceJointFlag
{
enum Enum : PxU32
{
    eMAX_DISTANCE_ENABLED = 2,
    eMIN_DISTANCE_ENABLED = 4,
    eSPRING_ENABLED = 8
};
}
// Keeps the distance between the two frames' origins in a range: beyond it by more than the
// tolerance, a spring (or, without the spring flag, a hard limit) pulls or pushes back.
class PxDistanceJoint : public PxJoint
{
public:
    PxDistanceJoint() : PxJoint(PxJointConcreteType::eDISTANCE) {}
    void setMinDistance(float distance);
    float getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(float distance);
    float getMaxDistance() const { return m_MaxDistance; }
    void setTolerance(float tolerance);
    float getTolerance() const { return m_Tolerance; }
    void setStiffness(float stiffness);
    float getStiffness() const { return m_Stiffness; }
    void setDamping(float damping);
    float getDamping() const { return m_Damping; }
    void setDistanceJointFlags(PxU32 flags);
    PxU32 getDistanceJointFlags() const { return m_DistanceFlags; }

private:
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.025f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    PxU32 m_DistanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);

// An angle range in radians, with the limit's response.
struct PxJointAngularLimitPair
{
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float distance)
        : lower(lowerLimit), upper(upperLimit), contactDistance(distance)
    {
    }
    float lower = 0.0f;
    float upper = 0.0f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

namespace PxRevoluteJointFlag
{
enum Enum : PxU32
{
    eLIMIT_ENABLED = 1,
    eDRIVE_ENABLED = 2,
    eDRIVE_FREESPIN = 4
};
}
// Rotation about the frames' x axis, with an optional limit and a velocity drive; with free
// spin the drive only speeds the joint up towards its velocity, never brakes it. The limit and
// the drive velocity count the second actor's turn relative to the first (the world's, for a
// joint of one body to the world, turns the other way from the body).
class PxRevoluteJoint : public PxJoint
{
public:
    PxRevoluteJoint() : PxJoint(PxJointConcreteType::eREVOLUTE) {}
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const { return m_Limit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    PxU32 getRevoluteJointFlags() const { return m_Flags; }
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const { return m_DriveForceLimit; }

private:
    PxJointAngularLimitPair m_Limit;
    PxU32 m_Flags = 0;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = FLT_MAX;
};
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);

// A distance along each limited linear motion, in both directions.
struct PxJointLinearLimit
{
    PxJointLinearLimit() = default;
    PxJointLinearLimit(float limit, float distance) : value(limit), contactDistance(distance) {}
    float value = 0.0f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

// A swing cone: the largest swing about the frames' y and z axes, in radians.
struct PxJointLimitCone
{
    PxJointLimitCone() = default;
    PxJointLimitCone(float y, float z, float distance) : yAngle(y), zAngle(z), contactDistance(distance) {}
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

namespace PxD6Axis
{
enum Enum : PxU32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eTWIST = 3,
    eSWING1 = 4,
    eSWING2 = 5
};
}
namespace PxD6Motion
{
enum Enum : PxU32
{
    eLOCKED = 0,
    eLIMITED = 1,
    eFREE = 2
};
}
namespace PxD6Drive
{
enum Enum : PxU32
{
    eX = 0,
    eY = 1,
    eZ = 2,
    eSWING = 3,
    eTWIST = 4,
    eSLERP = 5
};
}
struct PxD6JointDrive
{
    PxD6JointDrive() = default;
    PxD6JointDrive(float s, float d, float limit, PxU32 f = 0)
        : stiffness(s), damping(d), forceLimit(limit), flags(f)
    {
    }
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = FLT_MAX;
    PxU32 flags = 0;
};
// Six motions, each locked, limited (the linear limit, the twist pair, the swing cone's angle
// about y and about z, each swing at most a quarter turn here) or free. The linear drives act
// towards the drive pose's position, the twist drive (or the slerp drive) about x and the
// swing drive (or the slerp drive) about y and z towards its rotation. A limit with a spring
// or damper is soft: the axis may pass it while the spring pulls it back.
class PxD6Joint : public PxJoint
{
public:
    PxD6Joint() : PxJoint(PxJointConcreteType::eD6) {}
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return m_Motion[axis]; }
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const { return m_TwistLimit; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const { return m_Drive[index]; }
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const { return m_DrivePosition; }
    void setSwingLimit(const PxJointLimitCone& cone);
    PxJointLimitCone getSwingLimit() const { return m_SwingLimit; }
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const { return m_LinearLimit; }
    // The target velocity of the second actor relative to the first, in the first's joint
    // frame: each drive with a damper pushes its axes towards it.
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const
    {
        linear = m_DriveLinearVelocity;
        angular = m_DriveAngularVelocity;
    }
    // Stored only.
    void setProjectionLinearTolerance(float tolerance) { m_ProjectionLinear = tolerance; }
    float getProjectionLinearTolerance() const { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(float tolerance) { m_ProjectionAngular = tolerance; }
    float getProjectionAngularTolerance() const { return m_ProjectionAngular; }

private:
    PxJointLimitCone m_SwingLimit;
    PxJointLinearLimit m_LinearLimit;
    PxVec3 m_DriveLinearVelocity;
    PxVec3 m_DriveAngularVelocity;
    float m_ProjectionLinear = 1e10f;
    float m_ProjectionAngular = 3.1415927f;
    PxD6Motion::Enum m_Motion[6] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                    PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointAngularLimitPair m_TwistLimit;
    PxD6JointDrive m_Drive[6];
    PxTransform m_DrivePosition;
};
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                           PxRigidActor* actor1, const PxTransform& frame1);

namespace PxRigidBodyExt
{
// Mass, centre of mass and inertia from the actor's simulation shapes (non-simulation shapes
// excluded unless asked for), scaled to the given mass.
bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose = nullptr,
                             bool includeNonSimShapes = false);
bool updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose = nullptr,
                          bool includeNonSimShapes = false);
// Force and impulse only.
void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                   PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
void addLocalForceAtLocalPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                             PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
PxVec3 getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position);
} // namespace PxRigidBodyExt

namespace PxRigidBodyExt
{
// Sweeps of the body's shapes (at their poses) through the scene: the closest blocking hit,
// with the index of the body's shape that made it; or every touch, up to the buffer's size,
// with the count returned (-1 when the buffer overflowed).
bool linearSweepSingle(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection, float distance,
                       PxU32 outputFlags, PxSweepHit& closestHit, PxU32& shapeIndex,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCallback = nullptr, float inflation = 0.0f);
int linearSweepMultiple(PxRigidDynamic& body, PxScene& scene, const PxVec3& unitDirection, float distance,
                        PxU32 outputFlags, PxSweepHit* touchHits, PxU32* touchHitShapeIndices,
                        PxU32 touchHitBufferSize, PxSweepHit& block, int& blockingShapeIndex, bool& overflow,
                        const PxQueryFilterData& filterData = PxQueryFilterData(),
                        PxQueryFilterCallback* filterCallback = nullptr, float inflation = 0.0f);
} // namespace PxRigidBodyExt

namespace PxGeometryQuery
{
PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.0f);
// At most one hit; returns the number of hits written.
PxU32 raycast(const PxVec3& origin, const PxVec3& unitDirection, const PxGeometry& geometry,
              const PxTransform& pose, float maxDistance, PxU32 hitFlags, PxU32 maxHits, PxRaycastHit* hits,
              bool anyHit = false);
} // namespace PxGeometryQuery

namespace PxShapeExt
{
PxTransform getGlobalPose(const PxShape& shape, const PxRigidActor& actor);
}

// For benchmarks: one step of dt seconds of the scene's world, run directly on this thread,
// without the layer's work around it (kinematic targets, poses, reports).
void PxStepWorldDirectly(PxScene& scene, float dt);

// For tests and benchmarks: scene queries visit every actor of the scene instead of the
// broad phase's candidates near the query (the reference their answers must equal). Off by
// default; main thread only.
void PxSetQueriesWalkEveryActor(bool walk);
// For tests: sweeps meet every shape through Bullet's convex cast, capsules against boxes,
// spheres and parallel capsules too (the reference their exact sweeps must agree with). Off by
// default; main thread only.
void PxSetSweepsCastEveryShape(bool cast);
// For tests: the broad-phase tree nodes this thread's box queries (overlaps, short casts)
// have tested, counted from the thread's start.
uint64_t PxQueryTreeNodesTested();
// For tests: how many times the scene's broad phase rebuilt its tree of objects at rest.
size_t PxSceneFixedTreeRebuilds(const PxScene& scene);

// The call log: when on, every call of the kit that changes the world appends its name and
// the object it acted on (the actor, shape or scene) to the log.
struct PxCallRecord
{
    std::string name;
    const void* object;
};
void PxSetCallLogEnabled(bool enabled);
const std::vector<PxCallRecord>& PxGetCallLog();
void PxClearCallLog();
// How many records of the name the log holds (for the object, when one is given).
size_t PxCountCalls(const char* name, const void* object = nullptr);
} // namespace physx
