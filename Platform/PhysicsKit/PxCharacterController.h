#pragma once
// The kit's character controllers: upright capsules moved by explicit displacements. A
// controller owns a kinematic actor whose one shape is its capsule; a move sweeps that
// capsule through the scene in three passes (up by the step offset, sideways with sliding
// along what it meets, down by the step offset and the downward part of the motion), keeps
// the contact offset between the capsule and what it touches, and reports every touched
// shape or controller to the hit report during the move. The own shape, trigger shapes and
// the shapes the capsule starts in (however many) never block. A move takes what its passes
// may meet once, from a box around all of them, without the other controllers every sweep of
// it starts in or none reaches (a crowd in one spot is left out whole, by the broad phase's
// controllers' tree). A move that starts inside other controllers (a crowd whose members
// overlap) meets only the nearest few dozen others; one that starts inside none meets every
// one its passes may reach. One manager per scene owns its controllers; releasing the manager
// releases them. A controller is found from its actor by one hash look-up, and released
// without a search (the last controller takes its place in the manager's list). Main thread
// only.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstddef>
#include <vector>

namespace physx
{
// Controller positions are kept in double precision.
struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

namespace PxControllerCollisionFlag
{
enum Enum : PxU32
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4
};
}

namespace PxControllerShapeType
{
enum Enum
{
    eBOX = 0,
    eCAPSULE = 1
};
}

class PxController;

struct PxControllerHit
{
    PxController* controller = nullptr; // the moving controller
    PxExtendedVec3 worldPos;            // the contact point
    PxVec3 worldNormal;                 // the contact normal, towards the moving controller
    PxVec3 dir;                         // the unit direction of the pass that touched
    float length = 0.0f;                // the length of that pass
};
struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
};
struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

// Called during a move, once per touch, in the order found.
class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
};

// Whether two controllers collide with each other.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    const PxFilterData* mFilterData = nullptr;        // passed to the scene queries
    PxQueryFilterCallback* mFilterCallback = nullptr; // with ePREFILTER/ePOSTFILTER in mFilterFlags
    PxU32 mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

struct PxCapsuleControllerDesc
{
    PxControllerShapeType::Enum type = PxControllerShapeType::eCAPSULE;
    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0.0f, 1.0f, 0.0f);
    float slopeLimit = 0.707f; // cosine of the steepest walkable slope
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    int climbingMode = 0;    // 0 easy, 1 constrained
    int nonWalkableMode = 0; // 0 prevent climbing
    bool registerDeletionListener = true;
    PxUserControllerHitReport* reportCallback = nullptr;
    PxMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f; // of the caps
    float height = 0.0f; // of the cylinder between the caps
    // Type capsule or box, scale coefficient >= 0, volume growth >= 1, density >= 0, slope
    // limit >= 0, step offset >= 0, contact offset > 0, a material, radius > 0, height > 0 and
    // step offset <= 2 * radius + height.
    bool isValid() const;
};

class PxControllerManager;
class PxController
{
public:
    // Moves by the displacement (not at all when it is shorter than minDistance) and returns
    // the collision flags of the move. Ground steeper than the slope limit is not climbed: it
    // holds the up-slope part of the motion as a wall would, and sets the sides flag. The
    // sweep does not depend on the elapsed time: no controller rides on what it stands on.
    PxU32 move(const PxVec3& displacement, float minDistance, float elapsedTime,
               const PxControllerFilters& filters, const void* obstacles = nullptr);
    const PxExtendedVec3& getPosition() const { return m_Position; }
    // Teleports the controller (no sweep).
    bool setPosition(const PxExtendedVec3& position);
    float getRadius() const { return m_Radius; }
    bool setRadius(float radius);
    float getHeight() const { return m_Height; }
    bool setHeight(float height);
    float getStepOffset() const { return m_StepOffset; }
    void setStepOffset(float offset) { m_StepOffset = offset; }
    float getContactOffset() const { return m_ContactOffset; }
    void setContactOffset(float offset) { m_ContactOffset = offset; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    PxRigidDynamic* getActor() const { return m_Actor; }
    void* getUserData() const { return m_UserData; }
    // Forgets cached touches; this controller keeps none, so it only counts for the call log.
    void invalidateCache();
    // Removes the controller from its manager and releases its actor.
    void release();

private:
    friend class PxControllerManager;
    PxController() = default;
    ~PxController() = default;
    void UpdateShape();
    void UpdatePose();
    // The sweeps of a move meet only what `near` lists (MoveBounds' candidates).
    bool Sweep(const std::vector<PxRigidActor*>& near, const PxExtendedVec3& from, const PxVec3& direction,
               float distance, const PxControllerFilters& filters, PxSweepHit& hit) const;
    // A box holding every volume the passes of a move of this displacement may sweep.
    PxBounds3 MoveBounds(const PxVec3& displacement, float step) const;
    // The controllers every sweep of a move starts inside, and those no sweep reaches, left out
    // of its candidates as the broad phase reports them: the mover, how far sideways from its
    // position its sweeps start (with room for rounding), how far across beyond it they reach,
    // how far above it they start at most (none starts below it), and its capsule's radius and
    // core half height as the sweeps take them.
    struct Crowd
    {
        const PxController* mover;
        double sideways;
        double beyond;
        double rise;
        float radius;
        float halfHeight;
        // Set once InCrowd or CrowdWithin has left out a controller because the move starts
        // inside it at every sweep: the move is one of a crowd whose members overlap.
        mutable bool startsInside = false;
    };
    Crowd CrowdOfMove(const PxVec3& displacement, float step) const;
    static bool InCrowd(const void* crowd, const PxActorImpl& actor);
    // Whether InCrowd leaves out every controller of the manager whose broad-phase bounds lie
    // within the box, so that a walk of the broad phase's controllers leaves the box out whole.
    static bool CrowdWithin(const void* crowd, const PxVec3& minimum, const PxVec3& maximum);
    // The square of the distance between the mover's position and the other controller's.
    static double CrowdDistance2(const void* crowd, const PxActorImpl& actor);
    void Report(const PxSweepHit& hit, const PxVec3& direction, float length);
    struct Touch
    {
        PxSweepHit hit;
        PxVec3 direction;
        float length;
    };
    // The up, side and down passes from the position with the step offset given; tooHigh
    // tells that a side contact lay higher than a step above the capsule's bottom, tooSteep
    // that the move met a slope steeper than the limit on its way up. With steepIsWall such
    // slopes are not looked for (the caller already takes them as walls). The slide along
    // what the side pass meets stops once less than minDistance is left.
    PxU32 RunPasses(const std::vector<PxRigidActor*>& near, const PxVec3& displacement, float step,
                    float minDistance, bool steepIsWall, const PxControllerFilters& filters,
                    PxExtendedVec3& position, std::vector<Touch>& touches, bool& tooHigh,
                    bool& tooSteep) const;
    // Whether ground of this contact normal may be walked up (the slope limit's cosine).
    bool Walkable(const PxVec3& normal) const;

    PxControllerManager* m_Manager = nullptr;
    PxRigidDynamic* m_Actor = nullptr;
    PxShape* m_Shape = nullptr;
    PxUserControllerHitReport* m_Report = nullptr;
    void* m_UserData = nullptr;
    PxExtendedVec3 m_Position;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_StepOffset = 0.0f;
    float m_ContactOffset = 0.0f;
    float m_SlopeLimit = 0.0f;
    // The controller's place in its manager's list.
    std::size_t m_Index = 0;
    // Whether its last move started inside other controllers at every sweep (its next one
    // most likely does too).
    bool m_Crowded = false;
};

class PxControllerManager
{
public:
    // Null (with an error) for a descriptor that is not valid.
    PxController* createController(const PxCapsuleControllerDesc& description);
    PxU32 getNbControllers() const { return static_cast<PxU32>(m_Controllers.size()); }
    PxController* getController(PxU32 index) const
    {
        return index < m_Controllers.size() ? m_Controllers[index] : nullptr;
    }
    // The controller whose actor this is, or null.
    PxController* controllerOfActor(const PxRigidActor* actor) const;
    PxScene& getScene() const { return *m_Scene; }
    // Releases every controller and the manager.
    void release();

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene& scene);
    friend class PxController;
    PxControllerManager() = default;
    ~PxControllerManager() = default;
    PxScene* m_Scene = nullptr;
    std::vector<PxController*> m_Controllers;
    // No controller of the manager has had a smaller radius or height (they are never raised
    // again).
    float m_LeastRadius = 3.4e38f;
    float m_LeastHeight = 3.4e38f;
    // The actors a move's passes may meet, kept so that a move allocates nothing once it has
    // grown; in use during a move's passes.
    std::vector<PxRigidActor*> m_Near;
    bool m_NearInUse = false;
};

// A manager on the scene; null when the physics object does not exist.
PxControllerManager* PxCreateControllerManager(PxScene& scene);
} // namespace physx
