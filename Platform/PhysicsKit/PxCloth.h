#pragma once
// The kit's particle cloth: a fabric cooked from a triangle mesh (distance constraints in
// phases, and tethers to the pinned particles) and a cloth actor that simulates its particles
// with position-based dynamics in the frame of its global pose.
//
// What one step of a cloth does, in iterations of 1 / solver frequency: the frame's motion
// since the last step (global pose to target pose) is taken out of the particles by the
// inertia scale; each particle with an inverse weight above 0 moves by its velocity (damped)
// plus gravity (unless disabled) and the external acceleration; then the phases' distance
// constraints pull by their stiffness, the tethers hold particles within their stretch limit
// of their pinned anchors, the motion constraints keep each particle inside its sphere (a
// radius of 0 or less pins it), the separation constraints keep it outside its sphere, and
// the collision spheres and capsules (tapered between two spheres) push particles (and the
// virtual particles of the triangles) out, with friction. With swept contact a particle meets
// a collider anywhere along its path of the iteration, not only where it ends up; under a
// collision mass scale a particle that collided weighs 1 + scale * (its collision's velocity
// change) times more in the next iteration's distance constraints. Iterations are all 1 /
// solver frequency long, whatever the frames: a step runs them until the newest is at or past
// its end, and shows the particles interpolated between the two newest at the end of the
// frame, so a cloth falls and comes to rest alike however its frames are cut. An iteration
// after one of another length (the frequency changed) carries its displacement scaled by the
// ratio of their lengths (a time-corrected step). A
// cloth whose particles all move slower than the sleep velocity for kClothSleepAfterSlowSeconds
// falls asleep; another external acceleration, or wakeUp, wakes it; setting particles, poses or
// constraints does not.
//
// Particles, constraints and collision spheres are all in the cloth's frame. A cloth steps
// when its scene steps (on the thread that fetches the scene's results); main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <vector>

namespace physx
{
// The rate the damping coefficients are given at, in Hz: a coefficient d takes d of the
// velocity away in each tenth of a second.
const float kDampingReferenceFrequency = 10.0f;

// The most iterations a cloth solves in a second, whatever its solver frequency: in shorter
// iterations the velocity a particle gains from gravity is lost to the rounding of its float
// position (g h^2 against the spacing of floats near a position a few units from the origin).
const float kMaxSolverIterationRate = 1000.0f;

// How long every particle of a cloth must move slower than its sleep velocity before it
// falls asleep: three frames at 60 Hz, what games have always seen, at any frame length.
const float kClothSleepAfterSlowSeconds = 0.05f;

struct PxClothParticle
{
    PxClothParticle() = default;
    PxClothParticle(const PxVec3& position, float weight) : pos(position), invWeight(weight) {}
    PxVec3 pos;
    float invWeight = 0.0f; // 0: the particle does not move
};
static_assert(sizeof(PxClothParticle) == 16, "a particle is four floats");

// A sphere a particle must stay inside (motion) or outside (separation).
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius = 0.0f;
};
typedef PxClothParticleMotionConstraint PxClothParticleSeparationConstraint;
struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius = 0.0f;
};

namespace PxClothFabricPhaseType
{
enum Enum : PxU32
{
    eINVALID = 0,
    eVERTICAL = 1,
    eHORIZONTAL = 2,
    eBENDING = 3,
    eSHEARING = 4,
    eCOUNT = 5
};
}
namespace PxClothFlag
{
enum Enum : PxU32
{
    eGPU = 1,
    eSWEPT_CONTACT = 2,
    eSCENE_COLLISION = 4
};
}

struct PxClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};
struct PxClothTetherConfig
{
    PxClothTetherConfig() = default;
    PxClothTetherConfig(float s, float limit) : stiffness(s), stretchLimit(limit) {}
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

// The mesh a fabric is cooked from: points (with an inverse weight each, read from
// invMasses: 0 pins) and triangles of 16-bit (PxMeshFlag::e16_BIT_INDICES) or 32-bit indices.
struct PxClothMeshDesc
{
    PxBoundedData points;
    PxBoundedData invMasses;
    PxBoundedData triangles;
    PxU32 flags = 0;
};

// The cooked constraints of a cloth: each distance constraint joins two particles at their
// rest length in one phase; each particle has a tether to its nearest pinned particle (along
// the mesh's edges when geodesic), none when nothing is pinned.
class PxClothFabric
{
public:
    struct Constraint
    {
        PxU32 first, second;
        float restLength;
        PxClothFabricPhaseType::Enum phase;
    };
    struct Tether
    {
        PxU32 anchor; // 0xFFFFFFFF: none
        float length;
    };
    void release();
    PxU32 getNbParticles() const { return m_NbParticles; }
    // The distinct phase types that have constraints.
    PxU32 getNbPhases() const;
    PxU32 getNbConstraints(PxClothFabricPhaseType::Enum phase) const;
    const std::vector<Constraint>& getConstraints() const { return m_Constraints; }
    const std::vector<Tether>& getTethers() const { return m_Tethers; }
    PxU32 getNbTethers() const;
    const std::vector<PxU32>& getTriangles() const { return m_Triangles; }
    int getReferenceCount() const { return m_References; }

private:
    friend PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc&, const PxVec3&, bool);
    friend class PxCloth;
    friend class PxPhysics;
    PxClothFabric() = default;
    ~PxClothFabric() = default;
    PxU32 m_NbParticles = 0;
    std::vector<Constraint> m_Constraints;
    std::vector<Tether> m_Tethers;
    std::vector<PxU32> m_Triangles;
    int m_References = 1;
};
// Cooks a fabric: stretch edges are vertical when they lie within 45 degrees of the gravity
// direction, else horizontal; two triangles sharing an edge add a bending constraint between
// their far corners. Null, with an error, for no points, no triangles, a stride too small or
// an index past the points.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether = true);

class PxCloth;
// The particles of a locked cloth: current and previous positions, readable until unlock.
struct PxClothParticleData
{
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();
    PxCloth* owner = nullptr;
};

class PxCloth
{
public:
    // Leaves the scene; the fabric keeps its own reference until it is released.
    void release();
    PxClothFabric* getFabric() const { return m_Fabric; }
    PxU32 getNbParticles() const { return PxU32(m_Particles.size()); }
    PxScene* getScene() const { return m_Scene; }

    // Null while the particles are already locked.
    PxClothParticleData* lockParticleData();
    bool isLocked() const { return m_Locked; }
    // Both arrays have getNbParticles() entries; null previous: the current ones.
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);

    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return m_Pose; }
    // Where the frame is to be at the end of the next step.
    void setTargetPose(const PxTransform& pose);
    // The next step does not take the frame's motion out of the particles.
    void clearInterpolation();

    // Null removes them; otherwise one per particle.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    PxU32 getNbMotionConstraints() const { return PxU32(m_Motion.size()); }
    const PxClothParticleMotionConstraint* getMotionConstraints() const { return m_Motion.data(); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    PxU32 getNbSeparationConstraints() const { return PxU32(m_Separation.size()); }

    // Replaces the spheres and drops the capsules; at most 32 spheres.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const { return PxU32(m_Spheres.size()); }
    const PxClothCollisionSphere* getCollisionSpheres() const { return m_Spheres.data(); }
    void addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const { return PxU32(m_Capsules.size() / 2); }

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config) { m_Tether = config; }
    PxClothTetherConfig getTetherConfig() const { return m_Tether; }
    // Each component in [0, 1] (others are clamped, not a number is 0): the share of a
    // particle's velocity along that axis lost in each 1 / kDampingReferenceFrequency seconds,
    // the same at any solver frequency; 0 is undamped, 1 lets nothing but the constraints
    // move a particle.
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const { return m_Damping; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxU32 getActorFlags() const { return m_ActorFlags; }
    void setInertiaScale(float scale);
    float getInertiaScale() const { return m_InertiaScale; }
    void setFrictionCoefficient(float friction);
    float getFrictionCoefficient() const { return m_Friction; }
    void setCollisionMassScale(float scale);
    float getCollisionMassScale() const { return m_CollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    PxU32 getClothFlags() const { return m_ClothFlags; }
    // Each virtual particle: three particle indices and a weight-table index (4 entries);
    // its position is the weighted sum of the three.
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const { return PxU32(m_VirtualIndices.size() / 4); }
    // At least 1 (others are ignored); the steps iterate at most kMaxSolverIterationRate a
    // second.
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const { return m_SolverFrequency; }
    void setSleepLinearVelocity(float threshold);
    float getSleepLinearVelocity() const { return m_SleepVelocity; }
    // A value other than the one held wakes the cloth.
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }

    bool isSleeping() const { return m_Sleeping; }
    void wakeUp();
    void putToSleep();

    // The particles' box in world space, its half extents scaled by the inflation.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;

    // Runs one step of dt seconds under the gravity (world frame); the scene calls it.
    void step(float dt, const PxVec3& gravity);

    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxScene;
    friend struct PxClothParticleData;
    PxCloth() = default;
    ~PxCloth() = default;
    // Pushes the particles (and virtual particles) out of the collision spheres and capsules;
    // h is the iteration's time step.
    void SolveCollisions(PxClothParticle* p, const PxClothParticle* before, float h);
    // The particles callers see from the two newest iterations, at the end of the frame.
    void ShowSimulated();

    PxClothFabric* m_Fabric = nullptr;
    PxScene* m_Scene = nullptr;
    // What callers see: the particles at the end of the last step. The solver's own are the
    // newest iteration's (m_Simulated) and the one before (m_Previous); the newest is m_Ahead
    // seconds past the end of the last step, less than one iteration.
    std::vector<PxClothParticle> m_Particles;
    std::vector<PxClothParticle> m_Simulated;
    std::vector<PxClothParticle> m_Previous;
    double m_Ahead = 0.0;
    // Per particle, the factor of its inverse weight for the next iteration's constraints: 1,
    // or less after a collision under a collision mass scale.
    std::vector<float> m_CollisionWeight;
    PxClothParticleData m_LockData;
    bool m_Locked = false;
    PxTransform m_Pose;
    PxTransform m_TargetPose;
    bool m_HasTarget = false;
    std::vector<PxClothParticleMotionConstraint> m_Motion;
    std::vector<PxClothParticleSeparationConstraint> m_Separation;
    std::vector<PxClothCollisionSphere> m_Spheres;
    std::vector<PxU32> m_Capsules;
    std::vector<PxU32> m_VirtualIndices;
    std::vector<PxVec3> m_VirtualWeights;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    PxVec3 m_Damping;
    PxU32 m_ActorFlags = 0;
    PxU32 m_ClothFlags = 0;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.0f;
    float m_CollisionMassScale = 0.0f;
    float m_SolverFrequency = 60.0f;
    float m_SleepVelocity = 0.0f;
    PxVec3 m_ExternalAcceleration;
    bool m_Sleeping = false;
    // How long the particles have all been slower than the sleep velocity.
    double m_SlowTime = 0.0;
    // The length of the last iteration stepped (0 before the first).
    float m_LastIterationTime = 0.0f;
};
} // namespace physx
