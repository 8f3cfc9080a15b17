#pragma once
// The kit's vehicles without drive train: a rigid dynamic actor carried by up to 20 wheels.
// Each wheel is a suspension (a spring and damper along a travel direction), a wheel (radius,
// mass, inertia, damping, drive, brake and steer) and a tyre whose forces come from the
// caller's tyre-force function. A wheel has no shape: one suspension ray per wheel and step
// (cast by a batch query with the caller's pre-filter shader) finds the ground.
//
// What a step does, for each enabled wheel, in sub-steps of the step (the sub-step count set
// per vehicle by the speed threshold): the ray's hit gives the jounce (the wheel centre's
// compression from rest, clamped to the travel); the spring force is the sprung mass's weight
// plus stiffness x jounce plus damper x jounce speed (not below 0) and is the tyre load (the
// jounce speed is the jounce's change since the previous update plus what the earlier
// sub-steps, their impulses less the gravity of their time, and the other wheels' suspension
// impulses of the sub-step beyond their sprung weights changed of the body's speed at the
// wheel, so that a wheel at rest is held by its spring alone, whatever its damper; the other
// wheels are taken once in each order and the two forces averaged, so that no wheel's place in
// the list tilts the body; a wheel that just touched down takes the body's speed at it); the
// tyre frame is the body's forward axis (+z) steered about the travel direction and laid in the
// contact plane; the slips are the contact point's speeds (less the ground's, on a ground that
// moves) against the wheel's (the longitudinal one over at least the minimum slip denominator),
// every wheel's from the body's motion as the sub-step found it (with the gravity the step adds
// after the update taken as acting through it); the tyre-force function gives the forces and
// the wheel torque (the lateral forces of all the wheels scaled down alike where together they
// would carry the contacts' sideways speeds past zero within the sub-step); the suspension force
// pushes along the contact normal at the suspension force point, the tyre forces act at the
// tyre force point, as impulses on the body; the wheel's rotation speed integrates the drive,
// brake, tyre and damping torques (the tyre's torque and its longitudinal force are taken at
// the spin the sub-step ends with, an implicit step, so that a long sub-step does not swing
// the spin about the rolling speed). Wheels in the air spin down by their damping only.
// Everything runs on the calling thread; main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace physx
{
struct PxVehicleSuspensionData
{
    float mSpringStrength = 0.0f;
    float mSpringDamperRate = 0.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct PxVehicleWheelData
{
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 0.0f;
    float mToeAngle = 0.0f;
};

struct PxVehicleTireData
{
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.95493f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.729578f;
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
};

struct PxVehicleTireLoadFilterData
{
    float mMinNormalisedLoad = 0.0f;
    float mMinFilteredNormalisedLoad = 0.2308f;
    float mMaxNormalisedLoad = 3.0f;
    float mMaxFilteredNormalisedLoad = 3.0f;
};

// The tyre forces of one wheel: from the shader data, the slips, the wheel radius and the tyre
// load, the wheel torque and the longitudinal and lateral force magnitudes (and an aligning
// moment the kit does not use).
typedef void (*PxVehicleComputeTireForce)(const void* shaderData, float tireFriction, float longSlip,
                                          float latSlip, float camber, float wheelOmega, float wheelRadius,
                                          float recipWheelRadius, float restTireLoad,
                                          float normalisedTireLoad, float tireLoad, float gravity,
                                          float recipGravity, float& wheelTorque, float& tireLongForceMag,
                                          float& tireLatForceMag, float& tireAlignMoment);

// What the last step found for one wheel. A fresh record is in the air, touches nothing, has
// surface type 0xFFFFFFFF and an identity local pose.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// The per-wheel set-up of a vehicle, and its vehicle-wide settings.
class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return m_NbWheels; }

    void setSuspensionData(PxU32 wheel, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 wheel) const;
    void setWheelData(PxU32 wheel, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 wheel) const;
    void setTireData(PxU32 wheel, const PxVehicleTireData& data);
    const PxVehicleTireData& getTireData(PxU32 wheel) const;
    void setSuspTravelDirection(PxU32 wheel, const PxVec3& direction);
    const PxVec3& getSuspTravelDirection(PxU32 wheel) const;
    // Offsets from the actor's centre of mass, in the actor's frame.
    void setSuspForceAppPointOffset(PxU32 wheel, const PxVec3& offset);
    const PxVec3& getSuspForceAppPointOffset(PxU32 wheel) const;
    void setTireForceAppPointOffset(PxU32 wheel, const PxVec3& offset);
    const PxVec3& getTireForceAppPointOffset(PxU32 wheel) const;
    void setWheelCentreOffset(PxU32 wheel, const PxVec3& offset);
    const PxVec3& getWheelCentreOffset(PxU32 wheel) const;
    void setWheelShapeMapping(PxU32 wheel, int shape);
    int getWheelShapeMapping(PxU32 wheel) const;
    void setSceneQueryFilterData(PxU32 wheel, const PxFilterData& data);
    const PxFilterData& getSceneQueryFilterData(PxU32 wheel) const;
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { m_TireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }
    void setMinLongSlipDenominator(float value) { m_MinLongSlipDenominator = value; }
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    // Below the threshold speed (the body's forward speed) the step is cut into stepsBelow
    // sub-steps, at or above it into stepsAbove.
    void setSubStepCount(float thresholdSpeed, PxU32 stepsBelow, PxU32 stepsAbove);
    float getSubStepThresholdSpeed() const { return m_SubStepThreshold; }
    PxU32 getSubStepsBelow() const { return m_SubStepsBelow; }
    PxU32 getSubStepsAbove() const { return m_SubStepsAbove; }
    void disableWheel(PxU32 wheel);
    void enableWheel(PxU32 wheel);
    bool getIsWheelDisabled(PxU32 wheel) const;
    // Copies wheel `from` of the other set-up (its data and enabled state) into wheel `to`.
    void copy(const PxVehicleWheelsSimData& other, PxU32 from, PxU32 to);

    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection = PxVec3(0.0f, -1.0f, 0.0f);
        PxVec3 suspForcePoint;
        PxVec3 tireForcePoint;
        PxVec3 centre;
        int shapeMapping = -1;
        PxFilterData queryFilter;
        bool disabled = false;
    };

private:
    PxVehicleWheelsSimData() = default;
    ~PxVehicleWheelsSimData();
    friend class PxVehicleNoDrive;
    Wheel* m_Wheels = nullptr;
    PxU32 m_NbWheels = 0;
    PxVehicleTireLoadFilterData m_TireLoadFilter;
    float m_MinLongSlipDenominator = 4.0f;
    float m_SubStepThreshold = 5.0f;
    PxU32 m_SubStepsBelow = 3;
    PxU32 m_SubStepsAbove = 1;
};

// The per-wheel state of a vehicle.
class PxVehicleWheelsDynData
{
public:
    void setWheelRotationSpeed(PxU32 wheel, float speed);
    float getWheelRotationSpeed(PxU32 wheel) const;
    void setWheelRotationAngle(PxU32 wheel, float angle);
    float getWheelRotationAngle(PxU32 wheel) const;
    void setTireForceShaderData(PxU32 wheel, const void* data);
    const void* getTireForceShaderData(PxU32 wheel) const;
    void setTireForceShaderFunction(PxVehicleComputeTireForce function) { m_TireForce = function; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_TireForce; }
    void setUserData(PxU32 wheel, void* data);
    void* getUserData(PxU32 wheel) const;
    // Every wheel still, the suspensions at rest.
    void setToRestState();

    struct Wheel
    {
        float rotationSpeed = 0.0f;
        float rotationAngle = 0.0f;
        float jounce = 0.0f;
        bool hadJounce = false;
        // The jounce as the previous update left it (whether the wheel touched then): the
        // damper's compression speed is its change over the update.
        float previousJounce = 0.0f;
        bool previousHadJounce = false;
        const void* shaderData = nullptr;
        void* userData = nullptr;
        // The last suspension ray's hit.
        bool hit = false;
        float hitDistance = 0.0f;
        PxVec3 hitPoint;
        PxVec3 hitNormal;
        PxShape* hitShape = nullptr;
        PxRigidActor* hitActor = nullptr;
        // Within an update: whether the wheel touches the ground, its directions and arms in the
        // world (the suspension's travel, the wheel centre's arm, the direction the suspension
        // pushes the body, the tyre's directions, the contact's offset from the centre of mass)
        // and what a unit impulse along the push or the tyre's directions turns the body by, and the
        // mass the push moves along the travel at the wheel; and
        // within a sub-step, its suspension force and its tyre's slips, forces, wheel torque and
        // rolling spin.
        bool touching = false;
        PxVec3 travel, arm, push, pushAngular;
        float pushMass = 0.0f;
        PxVec3 longitudinal, lateral, longitudinalAngular, lateralAngular, contactOffset;
        // The ground's velocity at the contact: the tyre's slips are against it.
        PxVec3 groundVelocity;
        float springForce = 0.0f;
        float longSlip = 0.0f, latSlip = 0.0f, longForce = 0.0f, latForce = 0.0f;
        float tyreTorque = 0.0f, rollingSpeed = 0.0f;
        PxVec3 rayStart;
        PxVec3 rayDirection;
        float rayLength = 0.0f;
    };
    // The state of a wheel (which must exist).
    Wheel& state(PxU32 wheel) { return m_Wheels[wheel]; }

private:
    friend class PxVehicleNoDrive;
    Wheel* m_Wheels = nullptr;
    PxU32 m_NbWheels = 0;
    PxVehicleComputeTireForce m_TireForce = nullptr;
};

class PxVehicleNoDrive
{
public:
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    void free();
    // Takes over a copy of the wheel set-up and carries the actor (which must be dynamic).
    void setup(PxPhysics* physics, PxRigidDynamic* actor, const PxVehicleWheelsSimData& wheels);
    void setToRestState();
    PxU32 getNbWheels() const { return mWheelsSimData->getNbWheels(); }
    PxRigidDynamic* getRigidDynamicActor() const { return m_Actor; }

    void setDriveTorque(PxU32 wheel, float torque);
    float getDriveTorque(PxU32 wheel) const;
    void setBrakeTorque(PxU32 wheel, float torque);
    float getBrakeTorque(PxU32 wheel) const;
    // Radians about the travel direction's opposite (a positive angle turns right).
    void setSteerAngle(PxU32 wheel, float angle);
    float getSteerAngle(PxU32 wheel) const;

    PxVehicleWheelsSimData* mWheelsSimData = nullptr;
    PxVehicleWheelsDynData mWheelsDynData;

    // The kit's own step of the vehicle (see the top of this header).
    void update(float dt, const PxVec3& gravity, PxWheelQueryResult* results, PxU32 resultCount);

private:
    PxVehicleNoDrive() = default;
    ~PxVehicleNoDrive();
    PxRigidDynamic* m_Actor = nullptr;
    float* m_Drive = nullptr;
    float* m_Brake = nullptr;
    float* m_Steer = nullptr;
};

// One surface type against one tyre type; the kit's tyre model takes its friction from the
// tyre-force function, so the table only keeps the values.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 nbTireTypes, PxU32 nbSurfaceTypes);
    void release();
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float friction);
    float getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;

private:
    PxVehicleDrivableSurfaceToTireFrictionPairs() = default;
    std::vector<float> m_Friction;
    PxU32 m_NbTireTypes = 0;
    PxU32 m_NbSurfaceTypes = 0;
};

// The batch query of the suspension rays: raycasts queued, then executed together into the
// caller's result buffer (the nearest accepted hit of each). The shapes whose bounds meet the
// box around all the rays are the candidates of the whole batch (found once, by bounds alone:
// each ray's own test is exact). The pre-filter shader sees the ray's filter data and each
// candidate shape's query filter data and returns a PxQueryHitType.
typedef PxU32 (*PxBatchQueryPreFilterShader)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                             const void* constantBlock, PxU32 constantBlockSize,
                                             PxU32& hitFlags);

struct PxRaycastQueryResult
{
    PxRaycastHit block;
    bool hasBlock = false;
    PxU32 queryStatus = 0;
};

struct PxBatchQueryDesc
{
    explicit PxBatchQueryDesc(PxU32 maxRaycasts) : maxRaycastsPerExecute(maxRaycasts) {}
    PxU32 maxRaycastsPerExecute;
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
};

class PxBatchQuery
{
public:
    // Queues one ray; refused (error) beyond the capacity.
    void raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                 const PxFilterData& filterData);
    // Casts the queued rays into the result buffer, in queue order, and empties the queue.
    void execute();
    void release();
    PxU32 getCapacity() const { return m_Desc.maxRaycastsPerExecute; }
    const PxBatchQueryDesc& getDesc() const { return m_Desc; }

private:
    friend PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);
    explicit PxBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : m_Scene(&scene), m_Desc(desc) {}
    struct Ray
    {
        PxVec3 origin;
        PxVec3 direction;
        float distance;
        PxFilterData filter;
    };
    enum
    {
        kMaxCandidates = 1024
    };
    PxScene* m_Scene;
    PxBatchQueryDesc m_Desc;
    std::vector<Ray> m_Queued;
    std::vector<PxOverlapHit> m_Touches;
};

// The scene's batch query over the caller's buffers (the kit's form of the scene's
// createBatchQuery); null without result buffers.
PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// One suspension ray per enabled wheel of each vehicle, in vehicle and wheel order, written to
// the results (which must hold the vehicles' wheel count); every vehicle keeps its wheels' hits.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults);
// Steps every vehicle by dt with the gravity, writing each wheel's state to its query result.
void PxVehicleUpdates(float dt, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& friction, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results);
// The sprung masses of wheels at the coordinates (relative to the centre of mass at
// `centreOfMass`) that hold the total mass level: the masses sum to the total and their
// moments about the centre of mass cancel on the two axes other than the gravity axis (0 x,
// 1 y, 2 z); of all such the one nearest an even share. Wheels on one line (or a point) hold
// the moment about the line only.
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates,
                                  const PxVec3& centreOfMass, float totalMass, PxU32 gravityDirection,
                                  float* sprungMasses);
} // namespace physx
