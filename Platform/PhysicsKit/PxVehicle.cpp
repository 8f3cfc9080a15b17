#include "Platform/PhysicsKit/PxVehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace physx
{
namespace
{
PxVec3 VAdd(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
PxVec3 VSub(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
PxVec3 VScale(const PxVec3& a, float s)
{
    return PxVec3(a.x * s, a.y * s, a.z * s);
}
float VDot(const PxVec3& a, const PxVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
PxVec3 VCross(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float VLength(const PxVec3& a)
{
    return std::sqrt(VDot(a, a));
}
PxVec3 VNormalized(const PxVec3& a, const PxVec3& fallback)
{
    const float length = VLength(a);
    return length > 1e-6f ? VScale(a, 1.0f / length) : fallback;
}
PxQuat VConjugate(const PxQuat& q)
{
    return PxQuat(-q.x, -q.y, -q.z, q.w);
}
PxQuat VMultiply(const PxQuat& a, const PxQuat& b)
{
    return PxQuat(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
PxVec3 VRotate(const PxQuat& q, const PxVec3& v)
{
    const PxQuat r = VMultiply(VMultiply(q, PxQuat(v.x, v.y, v.z, 0.0f)), VConjugate(q));
    return PxVec3(r.x, r.y, r.z);
}
PxQuat VAxisAngle(const PxVec3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// The world inverse inertia applied to a vector: the body's principal axes are its centre of
// mass frame's; a zero inertia component is infinite (no turn about that axis).
PxVec3 ApplyInverseInertia(const PxQuat& frame, const PxVec3& inertia, const PxVec3& v)
{
    const PxVec3 local = VRotate(VConjugate(frame), v);
    const PxVec3 scaled(inertia.x > 0.0f ? local.x / inertia.x : 0.0f,
                        inertia.y > 0.0f ? local.y / inertia.y : 0.0f,
                        inertia.z > 0.0f ? local.z / inertia.z : 0.0f);
    return VRotate(frame, scaled);
}

// The pre-filter shader called by the scene's raycast for each candidate shape.
class ShaderFilter : public PxQueryFilterCallback
{
public:
    explicit ShaderFilter(PxBatchQueryPreFilterShader shader) : m_Shader(shader) {}
    PxU32 preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*,
                    PxU32& hitFlags) override
    {
        if (shape == nullptr)
            return PxQueryHitType::eNONE;
        return m_Shader(filterData, shape->getQueryFilterData(), nullptr, 0, hitFlags);
    }
    PxU32 postFilter(const PxFilterData&, const PxLocationHit&) override { return PxQueryHitType::eBLOCK; }

private:
    PxBatchQueryPreFilterShader m_Shader;
};
} // namespace

// --- wheel set-up ---------------------------------------------------------------------------

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    auto* data = new PxVehicleWheelsSimData();
    data->m_NbWheels = nbWheels;
    data->m_Wheels = new Wheel[nbWheels > 0 ? nbWheels : 1];
    return data;
}
void PxVehicleWheelsSimData::free()
{
    delete this;
}
PxVehicleWheelsSimData::~PxVehicleWheelsSimData()
{
    delete[] m_Wheels;
}

#define PX_WHEEL_ACCESSORS(Setter, Getter, Type, member)                                                     \
    void PxVehicleWheelsSimData::Setter(PxU32 wheel, const Type& value)                                      \
    {                                                                                                        \
        if (wheel < m_NbWheels)                                                                              \
            m_Wheels[wheel].member = value;                                                                  \
    }                                                                                                        \
    const Type& PxVehicleWheelsSimData::Getter(PxU32 wheel) const                                            \
    {                                                                                                        \
        return m_Wheels[wheel < m_NbWheels ? wheel : 0].member;                                              \
    }
PX_WHEEL_ACCESSORS(setSuspensionData, getSuspensionData, PxVehicleSuspensionData, suspension)
PX_WHEEL_ACCESSORS(setWheelData, getWheelData, PxVehicleWheelData, wheel)
PX_WHEEL_ACCESSORS(setTireData, getTireData, PxVehicleTireData, tire)
PX_WHEEL_ACCESSORS(setSuspTravelDirection, getSuspTravelDirection, PxVec3, travelDirection)
PX_WHEEL_ACCESSORS(setSuspForceAppPointOffset, getSuspForceAppPointOffset, PxVec3, suspForcePoint)
PX_WHEEL_ACCESSORS(setTireForceAppPointOffset, getTireForceAppPointOffset, PxVec3, tireForcePoint)
PX_WHEEL_ACCESSORS(setWheelCentreOffset, getWheelCentreOffset, PxVec3, centre)
PX_WHEEL_ACCESSORS(setSceneQueryFilterData, getSceneQueryFilterData, PxFilterData, queryFilter)
#undef PX_WHEEL_ACCESSORS

void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 wheel, int shape)
{
    if (wheel < m_NbWheels)
        m_Wheels[wheel].shapeMapping = shape;
}
int PxVehicleWheelsSimData::getWheelShapeMapping(PxU32 wheel) const
{
    return wheel < m_NbWheels ? m_Wheels[wheel].shapeMapping : -1;
}
void PxVehicleWheelsSimData::setSubStepCount(float thresholdSpeed, PxU32 stepsBelow, PxU32 stepsAbove)
{
    m_SubStepThreshold = thresholdSpeed;
    m_SubStepsBelow = stepsBelow;
    m_SubStepsAbove = stepsAbove;
}
void PxVehicleWheelsSimData::disableWheel(PxU32 wheel)
{
    if (wheel < m_NbWheels)
        m_Wheels[wheel].disabled = true;
}
void PxVehicleWheelsSimData::enableWheel(PxU32 wheel)
{
    if (wheel < m_NbWheels)
        m_Wheels[wheel].disabled = false;
}
bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 wheel) const
{
    return wheel >= m_NbWheels || m_Wheels[wheel].disabled;
}
void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& other, PxU32 from, PxU32 to)
{
    if (from < other.m_NbWheels && to < m_NbWheels)
        m_Wheels[to] = other.m_Wheels[from];
}

// --- wheel state ----------------------------------------------------------------------------

#define PX_DYN_ACCESSORS(Setter, Getter, Type, member, none)                                                 \
    void PxVehicleWheelsDynData::Setter(PxU32 wheel, Type value)                                             \
    {                                                                                                        \
        if (wheel < m_NbWheels)                                                                              \
            m_Wheels[wheel].member = value;                                                                  \
    }                                                                                                        \
    Type PxVehicleWheelsDynData::Getter(PxU32 wheel) const                                                   \
    {                                                                                                        \
        return wheel < m_NbWheels ? m_Wheels[wheel].member : none;                                           \
    }
PX_DYN_ACCESSORS(setWheelRotationSpeed, getWheelRotationSpeed, float, rotationSpeed, 0.0f)
PX_DYN_ACCESSORS(setWheelRotationAngle, getWheelRotationAngle, float, rotationAngle, 0.0f)
PX_DYN_ACCESSORS(setTireForceShaderData, getTireForceShaderData, const void*, shaderData, nullptr)
PX_DYN_ACCESSORS(setUserData, getUserData, void*, userData, nullptr)
#undef PX_DYN_ACCESSORS

void PxVehicleWheelsDynData::setToRestState()
{
    for (PxU32 i = 0; i < m_NbWheels; ++i)
    {
        m_Wheels[i].rotationSpeed = 0.0f;
        m_Wheels[i].rotationAngle = 0.0f;
        m_Wheels[i].jounce = 0.0f;
        m_Wheels[i].hadJounce = false;
        m_Wheels[i].previousJounce = 0.0f;
        m_Wheels[i].previousHadJounce = false;
        m_Wheels[i].hit = false;
    }
}

// --- the vehicle ----------------------------------------------------------------------------

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    auto* vehicle = new PxVehicleNoDrive();
    const PxU32 n = nbWheels > 0 ? nbWheels : 1;
    vehicle->mWheelsSimData = PxVehicleWheelsSimData::allocate(nbWheels);
    vehicle->mWheelsDynData.m_Wheels = new PxVehicleWheelsDynData::Wheel[n];
    vehicle->mWheelsDynData.m_NbWheels = nbWheels;
    vehicle->m_Drive = new float[n]();
    vehicle->m_Brake = new float[n]();
    vehicle->m_Steer = new float[n]();
    return vehicle;
}
void PxVehicleNoDrive::free()
{
    delete this;
}
PxVehicleNoDrive::~PxVehicleNoDrive()
{
    mWheelsSimData->free();
    delete[] mWheelsDynData.m_Wheels;
    delete[] m_Drive;
    delete[] m_Brake;
    delete[] m_Steer;
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* actor, const PxVehicleWheelsSimData& wheels)
{
    m_Actor = actor;
    const PxU32 n = std::min(wheels.getNbWheels(), mWheelsSimData->getNbWheels());
    for (PxU32 i = 0; i < n; ++i)
        mWheelsSimData->copy(wheels, i, i);
    mWheelsSimData->m_TireLoadFilter = wheels.m_TireLoadFilter;
    mWheelsSimData->m_MinLongSlipDenominator = wheels.m_MinLongSlipDenominator;
    mWheelsSimData->setSubStepCount(wheels.m_SubStepThreshold, wheels.m_SubStepsBelow,
                                    wheels.m_SubStepsAbove);
}

void PxVehicleNoDrive::setToRestState()
{
    mWheelsDynData.setToRestState();
    for (PxU32 i = 0; i < getNbWheels(); ++i)
        m_Drive[i] = m_Brake[i] = m_Steer[i] = 0.0f;
}

#define PX_CONTROL(Setter, Getter, array)                                                                    \
    void PxVehicleNoDrive::Setter(PxU32 wheel, float value)                                                  \
    {                                                                                                        \
        if (wheel < getNbWheels())                                                                           \
            array[wheel] = value;                                                                            \
    }                                                                                                        \
    float PxVehicleNoDrive::Getter(PxU32 wheel) const                                                        \
    {                                                                                                        \
        return wheel < getNbWheels() ? array[wheel] : 0.0f;                                                  \
    }
PX_CONTROL(setDriveTorque, getDriveTorque, m_Drive)
PX_CONTROL(setBrakeTorque, getBrakeTorque, m_Brake)
PX_CONTROL(setSteerAngle, getSteerAngle, m_Steer)
#undef PX_CONTROL

namespace
{
// The vehicle body during an update: its frames, and the velocities the wheels change sub-step by sub-step.
struct VehicleBody
{
    PxTransform massFrame;
    PxTransform centre;
    PxVec3 forward;
    PxVec3 inertia;
    float inverseMass;
    float g;
    PxVec3 linear;
    PxVec3 angular;
    // The velocities as the update found them.
    PxVec3 start;
    PxVec3 startAngular;
    // The body's motion as the current sub-step found it, with the gravity the step adds after
    // the update taken as if it acted through the update (the sprung weights' impulses stand for
    // it until then): the tyres' slips and the dampers' speeds are taken from it.
    PxVec3 stepLinear;
    PxVec3 stepAngular;
};

// The slip step of the tyre force's slope (a slip is a fraction of the ground speed).
constexpr float kSlopeSlipStep = 1e-3f;

// The tyre's wheel torque and longitudinal force taken at the spin the sub-step ends with
// rather than the one it starts with. Taken at the start, a stiff tyre on a light wheel over a
// long sub-step (one 20 ms sub-step above the threshold speed) pulls the spin past the rolling
// speed each sub-step, and the spin swings about it, far faster than the road on average. Where
// the tyre holds the spin back (its torque falls as the spin grows), the end spin is solved for
// with the torque's slope (an implicit step of the drive, the brake and the tyre); the body
// and the wheel both take the force and torque there, so the two stay equal and opposite.
void TakeTyreAtSubStepEnd(PxVehicleComputeTireForce tireForce, const PxVehicleWheelsDynData::Wheel& state,
                          const PxVehicleWheelsSimData::Wheel& w, float g, float spring, float longSlip,
                          float latSlip, float denominator, float drive, float brakeTorque, float h,
                          float& wheelTorque, float& longForce)
{
    const float radius = w.wheel.mRadius;
    if (tireForce == nullptr || !(radius > 0.0f) || !(denominator > 0.0f))
        return;
    const float restLoad = w.suspension.mSprungMass * g;
    float torqueAhead = 0.0f, longAhead = 0.0f, latAhead = 0.0f, alignAhead = 0.0f;
    tireForce(state.shaderData, 1.0f, longSlip + kSlopeSlipStep, latSlip, 0.0f, state.rotationSpeed, radius,
              1.0f / radius, restLoad, restLoad > 0.0f ? spring / restLoad : 0.0f, spring, g,
              g > 0.0f ? 1.0f / g : 0.0f, torqueAhead, longAhead, latAhead, alignAhead);
    // Per unit of spin: a slip step is denominator / radius of spin.
    const float perSpin = radius / denominator / kSlopeSlipStep;
    const float torqueSlope = (torqueAhead - wheelTorque) * perSpin;
    const float forceSlope = (longAhead - longForce) * perSpin;
    const float holding = -torqueSlope;
    if (!(holding > 0.0f) || !std::isfinite(holding) || !std::isfinite(forceSlope))
        return;
    const float inertia = w.wheel.mMOI > 0.0f ? w.wheel.mMOI : 1.0f;
    const float omega = state.rotationSpeed;
    // The end spin without the brake, then the brake's friction takes it towards 0 (not past).
    const float denominatorSpin = inertia + h * holding;
    const float free = omega + h * (drive + wheelTorque) / denominatorSpin;
    const float braked = std::max(0.0f, std::fabs(free) - h * std::fabs(brakeTorque) / denominatorSpin);
    const float change = std::copysign(braked, free) - omega;
    wheelTorque += torqueSlope * change;
    longForce += forceSlope * change;
}

// The wheel's jounce from its ray's hit, clamped to the compression travel; false when the
// ground is beyond the wheel's droop.
bool TakeJounce(const PxVehicleWheelsSimData::Wheel& w, PxVehicleWheelsDynData::Wheel& state)
{
    // The ray starts at the fully compressed wheel's top: the wheel centre lies a
    // radius below the hit's distance along it.
    const float jounce = w.suspension.mMaxCompression + 2.0f * w.wheel.mRadius - state.hitDistance;
    if (!(jounce >= -w.suspension.mMaxDroop))
        return false;
    state.jounce = std::min(jounce, w.suspension.mMaxCompression);
    state.hadJounce = true;
    return true;
}

// The velocity of the ground at a point of it: nothing for a static ground; for a kinematic
// body, the move its target asks of the point over this step (its velocity is the move of the
// step before, done); for another body, its velocity there.
PxVec3 GroundVelocity(const PxRigidActor* actor, const PxVec3& point, float dt)
{
    if (actor == nullptr || !actor->isRigidDynamic())
        return PxVec3();
    const auto& body = static_cast<const PxRigidDynamic&>(*actor);
    const PxTransform pose = body.getGlobalPose();
    if (body.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)
    {
        PxTransform target;
        if (!body.getKinematicTarget(target) || !(dt > 0.0f))
            return PxVec3();
        const PxQuat turn = VMultiply(target.q, VConjugate(pose.q));
        const PxVec3 moved = VAdd(target.p, VRotate(turn, VSub(point, pose.p)));
        return VScale(VSub(moved, point), 1.0f / dt);
    }
    const PxVec3 centre = PxTransformMultiply(pose, body.getCMassLocalPose()).p;
    return VAdd(body.getLinearVelocity(), VCross(body.getAngularVelocity(), VSub(point, centre)));
}

// The touching wheel's directions and arms for the update, in the world, from the body's pose
// as the update found it (it does not turn within the update): the suspension's travel, the
// wheel centre's arm from the centre of mass, the direction the suspension pushes the body, the
// tyre's directions, the contact's offset, and what a unit impulse of the suspension or of each
// tyre force turns the body by.
//
// The suspension pushes the body along the ground's normal at the contact. The ground holds the
// wheel up only along its normal (along the ground the tyre's forces act): pushing along a tilted
// body's travel instead, the suspension would drive a car stood on two levels, or with a wheel on
// a kerb, along level ground. A ground that faces away from the suspension leaves it its own
// travel.
void TakeWheelFrame(const VehicleBody& body, const PxVehicleWheelsSimData::Wheel& w,
                    PxVehicleWheelsDynData::Wheel& state, float steerAngle, float dt)
{
    const PxQuat& q = body.centre.q;
    state.travel = VRotate(q, w.travelDirection);
    state.arm = VRotate(q, w.centre);
    const PxVec3 up = VScale(state.travel, -1.0f);
    const PxVec3 normal = state.hitNormal;
    state.push = VDot(normal, up) > 0.0f ? normal : up;
    state.pushAngular =
        ApplyInverseInertia(body.massFrame.q, body.inertia, VCross(VRotate(q, w.suspForcePoint), state.push));
    // What a unit impulse of the suspension takes off the compression speed; its inverse is the
    // mass the suspension moves.
    const float response =
        -VDot(VAdd(VScale(state.push, body.inverseMass), VCross(state.pushAngular, state.arm)), state.travel);
    state.pushMass = response > 0.0f ? 1.0f / response : FLT_MAX;
    const PxQuat steer = VAxisAngle(up, steerAngle);
    const PxVec3 heading = VRotate(steer, body.forward);
    state.longitudinal = VNormalized(VSub(heading, VScale(normal, VDot(heading, normal))), heading);
    state.lateral = VCross(normal, state.longitudinal);
    const PxVec3 tyreArm = VRotate(q, w.tireForcePoint);
    state.longitudinalAngular =
        ApplyInverseInertia(body.massFrame.q, body.inertia, VCross(tyreArm, state.longitudinal));
    state.lateralAngular =
        ApplyInverseInertia(body.massFrame.q, body.inertia, VCross(tyreArm, state.lateral));
    state.contactOffset = VSub(state.hitPoint, body.centre.p);
    state.groundVelocity = GroundVelocity(state.hitActor, state.hitPoint, dt);
}

// The suspension force of a touching wheel over the sub-step h, with `sweep` and
// `sweepAngular` what the other wheels' suspension impulses of this sub-step, taken before it,
// changed of the body's velocities.
//
// The compression speed: the jounce's change since the previous update, plus what the earlier
// sub-steps changed of the body's speed at the wheel along the travel (their impulses less the
// gravity of their time: the sprung weights balance the gravity the step adds after the
// update, and counting them alone would have a parked car sag by its damper), plus what the
// sweep's impulses beyond the sprung weights changed. A wheel that just touched down has no
// earlier jounce and takes the body's speed at the wheel as the update found it. A damper
// stronger than what can stop the wheel's compression within a sub-step acts as that strong (it
// would overshoot): the sprung mass, or less where the body turns easily under the wheel (a
// wheel far from the centre of mass for the body's inertia moves a few kilograms of it).
float SuspensionForce(const VehicleBody& body, const PxVehicleWheelsSimData::Wheel& w,
                      const PxVehicleWheelsDynData::Wheel& state, float h, float dt, const PxVec3& sweep,
                      const PxVec3& sweepAngular)
{
    const PxVec3 changed = VAdd(VSub(body.stepLinear, body.start), sweep);
    const PxVec3 changedAngular = VAdd(VSub(body.stepAngular, body.startAngular), sweepAngular);
    float jounceSpeed = VDot(VAdd(changed, VCross(changedAngular, state.arm)), state.travel);
    if (state.previousHadJounce)
        jounceSpeed += (state.jounce - state.previousJounce) / dt;
    else
        jounceSpeed += VDot(VAdd(body.start, VCross(body.startAngular, state.arm)), state.travel);
    const float stopped = std::min(w.suspension.mSprungMass, state.pushMass);
    const float damper = std::max(0.0f, std::min(w.suspension.mSpringDamperRate, stopped / h));
    // The jounce holds for the whole update: a spring stiffer than what swings the mass it moves
    // about once an update would overshoot from step to step and fling the body off.
    const float stiffness = std::min(w.suspension.mSpringStrength, stopped / (dt * dt));
    const float spring = w.suspension.mSprungMass * body.g + stiffness * state.jounce + damper * jounceSpeed;
    return std::max(spring, 0.0f);
}

// What a suspension impulse of the force over h changes of the body's velocities.
void AddSuspensionImpulse(const VehicleBody& body, const PxVehicleWheelsDynData::Wheel& state, float force,
                          float h, PxVec3& linear, PxVec3& angular)
{
    linear = VAdd(linear, VScale(state.push, force * h * body.inverseMass));
    angular = VAdd(angular, VScale(state.pushAngular, force * h));
}

// The suspension forces of the touching wheels for one sub-step. Each wheel's damper answers
// the suspension impulses the wheels before it in the sweep give (the wheels share one body,
// and a damper that saw only the sub-step's start would act a sub-step late, and over one long
// sub-step swing the body); taken in one order only, the first wheel's impulse turns the body
// for the later ones and no two wheels see the same, so a level car at rest would tilt and
// creep. The sweep runs in both orders and each wheel takes the mean of its two forces.
void SuspensionForces(const VehicleBody& body, const PxVehicleWheelsSimData::Wheel* wheels,
                      PxVehicleWheelsDynData::Wheel* states, PxU32 n, float h, float dt)
{
    PxVec3 sweep, sweepAngular;
    PxU32 touching = 0;
    for (PxU32 i = 0; i < n; ++i)
        if (states[i].touching)
        {
            const float spring = SuspensionForce(body, wheels[i], states[i], h, dt, sweep, sweepAngular);
            states[i].springForce = spring;
            AddSuspensionImpulse(body, states[i], spring - wheels[i].suspension.mSprungMass * body.g, h,
                                 sweep, sweepAngular);
            ++touching;
        }
    if (touching < 2)
        return;
    sweep = sweepAngular = PxVec3();
    for (PxU32 i = n; i-- > 0;)
        if (states[i].touching)
        {
            const float spring = SuspensionForce(body, wheels[i], states[i], h, dt, sweep, sweepAngular);
            AddSuspensionImpulse(body, states[i], spring - wheels[i].suspension.mSprungMass * body.g, h,
                                 sweep, sweepAngular);
            states[i].springForce = 0.5f * (states[i].springForce + spring);
        }
}

// The tyre forces of a touching wheel over the sub-step h, with the body moving at `linear` and
// `angular`: the slips at the contact, and the forces and wheel torque the tyre-force function
// gives for them (taken at the spin the sub-step ends with).
void TyreForce(const VehicleBody& body, const PxVehicleWheelsSimData::Wheel& w,
               PxVehicleWheelsDynData::Wheel& state, float minLongSlipDenominator,
               PxVehicleComputeTireForce tireForce, float drive, float brakeTorque, float h,
               const PxVec3& linear, const PxVec3& angular, float& longSlip, float& latSlip, float& longForce,
               float& latForce, float& wheelTorque, float& rollingSpeed)
{
    const float radius = w.wheel.mRadius;
    const float spring = state.springForce;
    const PxVec3 pointVelocity =
        VSub(VAdd(linear, VCross(angular, state.contactOffset)), state.groundVelocity);
    const float longSpeed = VDot(pointVelocity, state.longitudinal);
    const float latSpeed = VDot(pointVelocity, state.lateral);
    const float wheelSpeed = state.rotationSpeed * radius;
    rollingSpeed = radius > 0.0f ? longSpeed / radius : 0.0f;
    const float denominator = std::max(std::fabs(longSpeed), minLongSlipDenominator);
    longSlip = (wheelSpeed - longSpeed) / denominator;
    latSlip = std::atan(latSpeed / denominator);

    wheelTorque = longForce = latForce = 0.0f;
    float align = 0.0f;
    if (tireForce != nullptr)
        tireForce(state.shaderData, 1.0f, longSlip, latSlip, 0.0f, state.rotationSpeed, radius,
                  radius > 0.0f ? 1.0f / radius : 0.0f, w.suspension.mSprungMass * body.g,
                  w.suspension.mSprungMass > 0.0f ? spring / (w.suspension.mSprungMass * body.g) : 0.0f,
                  spring, body.g, body.g > 0.0f ? 1.0f / body.g : 0.0f, wheelTorque, longForce, latForce,
                  align);
    TakeTyreAtSubStepEnd(tireForce, state, w, body.g, spring, longSlip, latSlip, denominator, drive,
                         brakeTorque, h, wheelTorque, longForce);
}

// What a tyre impulse of the forces over h changes of the body's velocities.
void AddTyreImpulse(const VehicleBody& body, const PxVehicleWheelsDynData::Wheel& state, float longForce,
                    float latForce, float h, PxVec3& linear, PxVec3& angular)
{
    linear = VAdd(linear, VScale(VAdd(VScale(state.longitudinal, longForce), VScale(state.lateral, latForce)),
                                 h * body.inverseMass));
    angular = VAdd(angular, VAdd(VScale(state.longitudinalAngular, longForce * h),
                                 VScale(state.lateralAngular, latForce * h)));
}

// The tyre forces of the touching wheels for one sub-step. Every tyre answers the body's motion
// as the sub-step found it: the wheels' impulses of one sub-step act together, and a wheel taken
// later does not answer the earlier wheels' impulses as if the body moved. Together, though, the
// tyres may answer the sideways slips they share more than once over: where the wheels stand
// far from the centre of mass for the body's inertia, or the sideways curves are steep, their
// lateral impulses would carry the contacts' sideways speeds past zero, and the body would swing
// from one side to the other, sub-step by sub-step, and never settle. The lateral forces are then
// scaled down alike, to what leaves the contacts' sideways speeds least (a least-squares fit over
// the touching wheels), so that no wheel's share changes against another's.
void TyreForces(const VehicleBody& body, const PxVehicleWheelsSimData::Wheel* wheels,
                PxVehicleWheelsDynData::Wheel* states, PxU32 n, float minLongSlipDenominator,
                PxVehicleComputeTireForce tireForce, const float* drive, const float* brake, float h)
{
    PxVec3 longLinear, longAngular, latLinear, latAngular;
    PxU32 touching = 0;
    for (PxU32 i = 0; i < n; ++i)
    {
        PxVehicleWheelsDynData::Wheel& state = states[i];
        if (!state.touching)
            continue;
        TyreForce(body, wheels[i], state, minLongSlipDenominator, tireForce, drive[i], brake[i], h,
                  body.stepLinear, body.stepAngular, state.longSlip, state.latSlip, state.longForce,
                  state.latForce, state.tyreTorque, state.rollingSpeed);
        AddTyreImpulse(body, state, state.longForce, 0.0f, h, longLinear, longAngular);
        AddTyreImpulse(body, state, 0.0f, state.latForce, h, latLinear, latAngular);
        ++touching;
    }
    if (touching < 2)
        return;
    // The sideways speeds the contacts would have after the longitudinal impulses, and what the
    // lateral impulses change of them.
    double along = 0.0, square = 0.0;
    for (PxU32 i = 0; i < n; ++i)
    {
        const PxVehicleWheelsDynData::Wheel& state = states[i];
        if (!state.touching)
            continue;
        const PxVec3 offset = state.contactOffset;
        const PxVec3 before =
            VSub(VAdd(VAdd(body.stepLinear, longLinear), VCross(VAdd(body.stepAngular, longAngular), offset)),
                 state.groundVelocity);
        const PxVec3 change = VAdd(latLinear, VCross(latAngular, offset));
        const double speed = VDot(before, state.lateral);
        const double changed = VDot(change, state.lateral);
        along += speed * changed;
        square += changed * changed;
    }
    if (!(square > 0.0) || !(-along < square))
        return;
    const float scale = static_cast<float>(std::max(0.0, -along / square));
    for (PxU32 i = 0; i < n; ++i)
        if (states[i].touching)
            states[i].latForce *= scale;
}

// The suspension and tyre impulses of a touching wheel applied to the body over the sub-step h.
// The result, when given, takes the contact.
void ApplyWheelContact(VehicleBody& body, const PxVehicleWheelsDynData::Wheel& state, float h,
                       PxWheelQueryResult* result)
{
    AddSuspensionImpulse(body, state, state.springForce, h, body.linear, body.angular);
    AddTyreImpulse(body, state, state.longForce, state.latForce, h, body.linear, body.angular);
    if (result != nullptr)
    {
        PxWheelQueryResult& r = *result;
        r.isInAir = false;
        r.tireContactActor = state.hitActor;
        r.tireContactShape = state.hitShape;
        r.tireSurfaceMaterial = state.hitShape != nullptr ? state.hitShape->getMaterial() : nullptr;
        r.tireSurfaceType = 0;
        r.tireContactPoint = state.hitPoint;
        r.tireContactNormal = state.hitNormal;
        r.tireFriction = 1.0f;
        r.suspJounce = state.jounce;
        r.suspSpringForce = state.springForce;
        r.tireLongitudinalDir = state.longitudinal;
        r.tireLateralDir = state.lateral;
        r.longitudinalSlip = state.longSlip;
        r.lateralSlip = state.latSlip;
    }
}

void SpinWheel(const PxVehicleWheelsSimData::Wheel& w, PxVehicleWheelsDynData::Wheel& state, float h,
               float drive, float brakeTorque, float tyreTorque, float rollingSpeed, bool touching)
{
    const float radius = w.wheel.mRadius;
    const float inertiaWheel = w.wheel.mMOI > 0.0f ? w.wheel.mMOI : 1.0f;
    // The wheel's spin: drive and tyre torques, then damping (implicit) and the brake's
    // friction (towards 0, not past it). The tyre's torque pulls the spin towards rolling at
    // the ground speed; it never carries it past that speed within a sub-step: past where drive
    // and brake alone would leave the spin.
    const float brake = h * std::fabs(brakeTorque) / inertiaWheel;
    auto braked = [brake](float spin)
    { return std::fabs(spin) <= brake ? 0.0f : spin - (spin > 0.0f ? brake : -brake); };
    const float driven = state.rotationSpeed + h * drive / inertiaWheel;
    const float withoutTyre = braked(driven);
    float omega = (driven + h * tyreTorque / inertiaWheel) / (1.0f + h * w.wheel.mDampingRate / inertiaWheel);
    omega = braked(omega);
    if (touching && radius > 0.0f && (withoutTyre - rollingSpeed) * (omega - rollingSpeed) < 0.0f)
        omega = rollingSpeed;
    state.rotationSpeed = omega;
    state.rotationAngle = std::fmod(state.rotationAngle + omega * h, 6.28318530718f);
}

// The suspension line and steering of the wheel, and for a wheel in the air, no contact.
void FinishWheelResult(PxWheelQueryResult& r, const PxVehicleWheelsSimData::Wheel& w,
                       const PxVehicleWheelsDynData::Wheel& state, float steerAngle, bool touching)
{
    r.suspLineStart = state.rayStart;
    r.suspLineDir = state.rayDirection;
    r.suspLineLength = state.rayLength;
    r.steerAngle = steerAngle;
    if (!touching)
    {
        r.isInAir = true;
        r.tireContactActor = nullptr;
        r.tireContactShape = nullptr;
        r.tireSurfaceMaterial = nullptr;
        r.tireSurfaceType = 0xFFFFFFFFu;
        r.suspJounce = -w.suspension.mMaxDroop;
        r.suspSpringForce = 0.0f;
        r.longitudinalSlip = 0.0f;
        r.lateralSlip = 0.0f;
    }
}
} // namespace

void PxVehicleNoDrive::update(float dt, const PxVec3& gravity, PxWheelQueryResult* results, PxU32 resultCount)
{
    if (m_Actor == nullptr || !(dt > 0.0f))
        return;
    PxVehicleWheelsSimData& sim = *mWheelsSimData;
    const PxU32 n = getNbWheels();
    bool driven = false;
    for (PxU32 i = 0; i < n; ++i)
        driven = driven || m_Drive[i] != 0.0f || m_Brake[i] != 0.0f;
    if (m_Actor->isSleeping())
    {
        if (!driven)
            return;
        m_Actor->wakeUp();
    }
    VehicleBody body;
    body.g = VLength(gravity);
    const float mass = m_Actor->getMass();
    body.inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    body.inertia = m_Actor->getMassSpaceInertiaTensor();
    // The wheel offsets are in the actor's frame from the centre of mass; the inertia is about
    // the centre of mass frame's axes.
    const PxTransform pose = m_Actor->getGlobalPose();
    body.massFrame = PxTransformMultiply(pose, m_Actor->getCMassLocalPose());
    body.centre = PxTransform(body.massFrame.p, pose.q);
    body.forward = VRotate(body.centre.q, PxVec3(0.0f, 0.0f, 1.0f));

    body.linear = m_Actor->getLinearVelocity();
    body.angular = m_Actor->getAngularVelocity();
    body.start = body.linear;
    body.startAngular = body.angular;
    const float speed = std::fabs(VDot(body.linear, body.forward));
    PxU32 steps = speed < sim.m_SubStepThreshold ? sim.m_SubStepsBelow : sim.m_SubStepsAbove;
    steps = std::max<PxU32>(steps, 1u);
    const float h = dt / static_cast<float>(steps);
    PxVehicleComputeTireForce tireForce = mWheelsDynData.m_TireForce;
    // The jounces and the wheels' frames hold for the whole update: the rays were cast once
    // and the body does not turn within it.
    for (PxU32 i = 0; i < n; ++i)
    {
        const PxVehicleWheelsSimData::Wheel& w = sim.m_Wheels[i];
        PxVehicleWheelsDynData::Wheel& state = mWheelsDynData.m_Wheels[i];
        state.previousJounce = state.jounce;
        state.previousHadJounce = state.hadJounce;
        state.touching = !w.disabled && state.hit && TakeJounce(w, state);
        if (state.touching)
            TakeWheelFrame(body, w, state, m_Steer[i], dt);
        else
        {
            // A disabled wheel keeps no compression either: the wheel set up in its slot again
            // touches down afresh, taking the body's speed at it, rather than answering the
            // compression the slot's wheel had when it left as if it changed within one update.
            state.jounce = -w.suspension.mMaxDroop;
            state.hadJounce = false;
        }
    }

    for (PxU32 step = 0; step < steps; ++step)
    {
        body.stepLinear = VAdd(body.linear, VScale(gravity, h * static_cast<float>(step)));
        body.stepAngular = body.angular;
        SuspensionForces(body, sim.m_Wheels, mWheelsDynData.m_Wheels, n, h, dt);
        TyreForces(body, sim.m_Wheels, mWheelsDynData.m_Wheels, n, sim.m_MinLongSlipDenominator, tireForce,
                   m_Drive, m_Brake, h);
        for (PxU32 i = 0; i < n; ++i)
        {
            const PxVehicleWheelsSimData::Wheel& w = sim.m_Wheels[i];
            PxVehicleWheelsDynData::Wheel& state = mWheelsDynData.m_Wheels[i];
            if (w.disabled)
                continue;
            PxWheelQueryResult* result = step + 1 == steps && i < resultCount ? &results[i] : nullptr;
            if (state.touching)
                ApplyWheelContact(body, state, h, result);
            SpinWheel(w, state, h, m_Drive[i], m_Brake[i], state.touching ? state.tyreTorque : 0.0f,
                      state.touching ? state.rollingSpeed : 0.0f, state.touching);
            if (result != nullptr)
                FinishWheelResult(*result, w, state, m_Steer[i], state.touching);
        }
    }
    m_Actor->setLinearVelocity(body.linear);
    m_Actor->setAngularVelocity(body.angular);
}

// --- friction table -------------------------------------------------------------------------

PxVehicleDrivableSurfaceToTireFrictionPairs*
PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 nbTireTypes, PxU32 nbSurfaceTypes)
{
    auto* pairs = new PxVehicleDrivableSurfaceToTireFrictionPairs();
    pairs->m_NbTireTypes = nbTireTypes;
    pairs->m_NbSurfaceTypes = nbSurfaceTypes;
    pairs->m_Friction.assign(static_cast<size_t>(nbTireTypes) * nbSurfaceTypes, 1.0f);
    return pairs;
}
void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    delete this;
}
void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType,
                                                                      float friction)
{
    if (surfaceType < m_NbSurfaceTypes && tireType < m_NbTireTypes)
        m_Friction[static_cast<size_t>(surfaceType) * m_NbTireTypes + tireType] = friction;
}
float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType,
                                                                       PxU32 tireType) const
{
    if (surfaceType < m_NbSurfaceTypes && tireType < m_NbTireTypes)
        return m_Friction[static_cast<size_t>(surfaceType) * m_NbTireTypes + tireType];
    return 0.0f;
}

// --- batch query ----------------------------------------------------------------------------

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    if (desc.userRaycastResultBuffer == nullptr && desc.maxRaycastsPerExecute > 0)
        return nullptr;
    return new PxBatchQuery(scene, desc);
}

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                           const PxFilterData& filterData)
{
    if (m_Queued.size() >= m_Desc.maxRaycastsPerExecute)
        return;
    m_Queued.push_back(Ray{origin, unitDirection, distance, filterData});
}

void PxBatchQuery::execute()
{
    // One overlap of the box around every queued ray finds the candidate shapes; each ray then
    // meets only the candidates whose bounds its segment touches and that its filter accepts.
    // A batch with more candidates than the overlap holds casts each ray through the scene.
    const size_t count = m_Queued.size();
    if (count == 0)
        return;
    PxVec3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    auto grow = [&](const PxVec3& p)
    {
        low = PxVec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = PxVec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    };
    for (const Ray& ray : m_Queued)
    {
        grow(ray.origin);
        grow(VAdd(ray.origin, VScale(ray.direction, ray.distance)));
    }
    const float pad = 1e-4f;
    const PxVec3 centre = VScale(VAdd(low, high), 0.5f);
    const PxVec3 half = VAdd(VScale(VSub(high, low), 0.5f), PxVec3(pad, pad, pad));

    // The candidates are the shapes whose bounds meet the box: the filter keeps each shape the
    // scene's bounds test passes and lets none on to its exact overlap test. The rays' own exact
    // tests follow, and the overlap test of a box as long as a batch's spread over several cars
    // misses some shapes that lie well inside it near its ends.
    class KeepCandidates : public PxQueryFilterCallback
    {
    public:
        explicit KeepCandidates(std::vector<PxOverlapHit>& kept) : m_Kept(kept) {}
        PxU32 preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor, PxU32&) override
        {
            if (m_Kept.size() < kMaxCandidates)
            {
                PxOverlapHit hit;
                hit.shape = const_cast<PxShape*>(shape);
                hit.actor = const_cast<PxRigidActor*>(actor);
                m_Kept.push_back(hit);
            }
            return PxQueryHitType::eNONE;
        }
        PxU32 postFilter(const PxFilterData&, const PxLocationHit&) override { return PxQueryHitType::eNONE; }

    private:
        std::vector<PxOverlapHit>& m_Kept;
    };
    m_Touches.clear();
    KeepCandidates keep(m_Touches);
    PxOverlapBuffer none;
    m_Scene->overlap(PxBoxGeometry(half.x, half.y, half.z), PxTransform(centre, PxQuat()), none,
                     PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC |
                                                           PxQueryFlag::ePREFILTER),
                     &keep);
    const bool complete = m_Touches.size() < kMaxCandidates;
    struct Candidate
    {
        PxShape* shape;
        PxRigidActor* actor;
        PxGeometry geometry;
        PxTransform pose;
        PxBounds3 bounds;
        PxFilterData filter;
    };
    std::vector<Candidate> shapes;
    if (complete)
        for (size_t i = 0; i < m_Touches.size(); ++i)
        {
            Candidate c;
            c.shape = m_Touches[i].shape;
            c.actor = m_Touches[i].actor;
            c.geometry = c.shape->getGeometry();
            c.pose = PxShapeExt::getGlobalPose(*c.shape, *c.actor);
            c.bounds = PxGeometryQuery::getWorldBounds(c.geometry, c.pose, 1.0f);
            c.filter = c.shape->getQueryFilterData();
            shapes.push_back(c);
        }

    ShaderFilter filter(m_Desc.preFilterShader);
    for (size_t i = 0; i < count; ++i)
    {
        const Ray& ray = m_Queued[i];
        PxRaycastQueryResult& result = m_Desc.userRaycastResultBuffer[i];
        result.hasBlock = false;
        result.block = PxRaycastHit();
        result.queryStatus = 1;
        if (!complete)
        {
            PxRaycastBuffer buffer;
            PxQueryFilterData data(ray.filter,
                                   PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC |
                                       (m_Desc.preFilterShader != nullptr ? PxQueryFlag::ePREFILTER : 0u));
            m_Scene->raycast(ray.origin, ray.direction, ray.distance, buffer, PxHitFlag::eDEFAULT, data,
                             m_Desc.preFilterShader != nullptr ? &filter : nullptr);
            result.hasBlock = buffer.hasBlock;
            result.block = buffer.block;
            continue;
        }
        const PxVec3 end = VAdd(ray.origin, VScale(ray.direction, ray.distance));
        const PxVec3 segLow(std::min(ray.origin.x, end.x) - pad, std::min(ray.origin.y, end.y) - pad,
                            std::min(ray.origin.z, end.z) - pad);
        const PxVec3 segHigh(std::max(ray.origin.x, end.x) + pad, std::max(ray.origin.y, end.y) + pad,
                             std::max(ray.origin.z, end.z) + pad);
        for (const Candidate& c : shapes)
        {
            if (c.bounds.maximum.x < segLow.x || c.bounds.minimum.x > segHigh.x ||
                c.bounds.maximum.y < segLow.y || c.bounds.minimum.y > segHigh.y ||
                c.bounds.maximum.z < segLow.z || c.bounds.minimum.z > segHigh.z)
                continue;
            PxU32 hitFlags = PxHitFlag::eDEFAULT;
            if (m_Desc.preFilterShader != nullptr &&
                m_Desc.preFilterShader(ray.filter, c.filter, nullptr, 0, hitFlags) == PxQueryHitType::eNONE)
                continue;
            PxRaycastHit hit;
            if (PxGeometryQuery::raycast(ray.origin, ray.direction, c.geometry, c.pose, ray.distance,
                                         PxHitFlag::eDEFAULT, 1, &hit) == 0)
                continue;
            if (result.hasBlock && !(hit.distance < result.block.distance))
                continue;
            hit.shape = c.shape;
            hit.actor = c.actor;
            result.block = hit;
            result.hasBlock = true;
        }
    }
    m_Queued.clear();
}

void PxBatchQuery::release()
{
    delete this;
}

// --- the steps ------------------------------------------------------------------------------

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults)
{
    if (batchQuery == nullptr || sceneQueryResults == nullptr)
        return;
    struct Slot
    {
        PxVehicleNoDrive* vehicle;
        PxU32 wheel;
    };
    std::vector<Slot> slots;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        PxRigidDynamic* actor = vehicle != nullptr ? vehicle->getRigidDynamicActor() : nullptr;
        if (actor == nullptr)
            continue;
        const PxTransform pose = actor->getGlobalPose();
        const PxTransform centre(PxTransformMultiply(pose, actor->getCMassLocalPose()).p, pose.q);
        const PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
        for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
        {
            PxVehicleWheelsDynData::Wheel& state = vehicle->mWheelsDynData.state(i);
            state.hit = false;
            if (sim.getIsWheelDisabled(i) || slots.size() >= nbSceneQueryResults ||
                slots.size() >= batchQuery->getCapacity())
                continue;
            const PxVehicleSuspensionData& suspension = sim.getSuspensionData(i);
            const float radius = sim.getWheelData(i).mRadius;
            const PxVec3 travel =
                VNormalized(VRotate(centre.q, sim.getSuspTravelDirection(i)), PxVec3(0.0f, -1.0f, 0.0f));
            const PxVec3 wheelCentre = VAdd(centre.p, VRotate(centre.q, sim.getWheelCentreOffset(i)));
            // From the top of the fully compressed wheel down to the bottom of the fully drooped one.
            state.rayStart = VSub(wheelCentre, VScale(travel, suspension.mMaxCompression + radius));
            state.rayDirection = travel;
            state.rayLength = suspension.mMaxCompression + suspension.mMaxDroop + 2.0f * radius;
            batchQuery->raycast(state.rayStart, travel, state.rayLength, sim.getSceneQueryFilterData(i));
            slots.push_back(Slot{vehicle, i});
        }
    }
    batchQuery->execute();
    for (size_t s = 0; s < slots.size(); ++s)
    {
        const PxRaycastQueryResult& result = sceneQueryResults[s];
        PxVehicleWheelsDynData::Wheel& state = slots[s].vehicle->mWheelsDynData.state(slots[s].wheel);
        // A ray that starts inside a shape meets it at once, with its own direction reversed for a
        // normal: the wheel is buried beyond its full compression and the hit says nowhere the
        // ground is. The body's colliders meet that shape; the wheel finds no ground. Taken as
        // ground, it would push the body along the ray with the spring fully compressed, which
        // for a car lying on its side is along the ground, step after step.
        state.hit = result.hasBlock && result.block.distance > 0.0f;
        if (!state.hit)
            continue;
        state.hitDistance = result.block.distance;
        state.hitPoint = result.block.position;
        state.hitNormal = VNormalized(result.block.normal, PxVec3(0.0f, 1.0f, 0.0f));
        state.hitShape = result.block.shape;
        state.hitActor = result.block.actor;
    }
}

void PxVehicleUpdates(float dt, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs&,
                      PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results)
{
    for (PxU32 v = 0; v < nbVehicles; ++v)
        if (vehicles[v] != nullptr)
            vehicles[v]->update(dt, gravity, results != nullptr ? results[v].wheelQueryResults : nullptr,
                                results != nullptr ? results[v].nbWheelQueryResults : 0);
}

void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates,
                                  const PxVec3& centreOfMass, float totalMass, PxU32 gravityDirection,
                                  float* sprungMasses)
{
    const PxU32 n = nbSprungMasses;
    if (n == 0)
        return;
    const float share = totalMass / static_cast<float>(n);
    // The two horizontal coordinates of each wheel relative to the centre of mass.
    const PxU32 a = gravityDirection == 0 ? 1 : 0;
    const PxU32 b = gravityDirection == 2 ? 1 : 2;
    auto coordinate = [&](PxU32 i, PxU32 axis)
    {
        const PxVec3& p = sprungMassCoordinates[i];
        const float value = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        const float origin = axis == 0 ? centreOfMass.x : axis == 1 ? centreOfMass.y : centreOfMass.z;
        return static_cast<double>(value - origin);
    };
    // Constraints: the masses sum to the total, and the moments about the centre of mass are
    // zero on the two horizontal axes. The even share plus A^T l with (A A^T) l = -A share
    // meets them with the smallest change; degenerate rows (wheels on one line) are dropped.
    std::vector<double> A(3 * n);
    for (PxU32 i = 0; i < n; ++i)
    {
        A[0 * n + i] = 1.0;
        A[1 * n + i] = coordinate(i, a);
        A[2 * n + i] = coordinate(i, b);
    }
    std::vector<int> used = {0};
    for (int axis = 1; axis < 3; ++axis)
    {
        double spread = 0.0;
        for (PxU32 i = 0; i < n; ++i)
            spread = std::max(spread, std::fabs(A[axis * n + i]));
        if (spread > 1e-6)
            used.push_back(axis);
    }
    for (;;)
    {
        const size_t m = used.size();
        double M[3][3] = {}, rhs[3] = {};
        for (size_t r = 0; r < m; ++r)
        {
            for (size_t c = 0; c < m; ++c)
                for (PxU32 i = 0; i < n; ++i)
                    M[r][c] += A[used[r] * n + i] * A[used[c] * n + i];
            double current = 0.0;
            for (PxU32 i = 0; i < n; ++i)
                current += A[used[r] * n + i] * share;
            const double target = used[r] == 0 ? totalMass : 0.0;
            rhs[r] = target - current;
        }
        // Gaussian elimination with partial pivoting.
        double lambda[3] = {};
        bool singular = false;
        for (size_t col = 0; col < m && !singular; ++col)
        {
            size_t pivot = col;
            for (size_t r = col + 1; r < m; ++r)
                if (std::fabs(M[r][col]) > std::fabs(M[pivot][col]))
                    pivot = r;
            if (std::fabs(M[pivot][col]) < 1e-9)
            {
                singular = true;
                break;
            }
            std::swap(M[pivot], M[col]);
            std::swap(rhs[pivot], rhs[col]);
            for (size_t r = col + 1; r < m; ++r)
            {
                const double f = M[r][col] / M[col][col];
                for (size_t c = col; c < m; ++c)
                    M[r][c] -= f * M[col][c];
                rhs[r] -= f * rhs[col];
            }
        }
        if (singular)
        {
            // Wheels on one slanted line: keep the sum and the moment about one axis.
            used.pop_back();
            continue;
        }
        for (size_t r = m; r-- > 0;)
        {
            double value = rhs[r];
            for (size_t c = r + 1; c < m; ++c)
                value -= M[r][c] * lambda[c];
            lambda[r] = value / M[r][r];
        }
        for (PxU32 i = 0; i < n; ++i)
        {
            double mass = share;
            for (size_t r = 0; r < m; ++r)
                mass += A[used[r] * n + i] * lambda[r];
            sprungMasses[i] = static_cast<float>(mass);
        }
        return;
    }
}
} // namespace physx
