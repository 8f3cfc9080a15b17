/*
 * Turns each wheel component into one wheel slot of a kit vehicle shared by all wheels on the same
 * Rigidbody. Create finds the body and either reuses a disabled slot or has AddWheel rebuild the
 * vehicle with one more; Cleanup disables the slot and drops the vehicle with its last wheel. The
 * fields hold the unscaled settings, and the setters store them and pass them on while a slot
 * exists. The registry's step fills the wheel results that the ground and pose getters read, and
 * the kit calls ComputeTireForce with the component's own friction curves.
 */
#include "Runtime/Physics/WheelCollider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace physx;

namespace
{
const float kMinWheelSize = 0.00001f;
const float kMinWheelMass = 0.00001f;
const float kMinDampingRate = 0.001f;
const float kMinSprungMass = 0.00001f;
const float kDefaultRadius = 0.5f;
const float kDefaultSuspensionDistance = 0.3f;
const float kPi = 3.14159265358979f;

// The larger of the value and the floor; not a number becomes the floor.
float AtLeast(float value, float floor)
{
    // The comparison is false for not a number, which is why the floor has to be the second
    // branch; std::max with its arguments in the other order could let it through.
    return value > floor ? value : floor;
}

PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Suspension travel in the body's space: adding a multiple of it lowers a point, subtracting
// raises it.
const Vector3f kTravelDirection(0.0f, -1.0f, 0.0f);

void WheelLayerChanged(void* receiver, int, MessageData&)
{
    auto* wheel = static_cast<WheelCollider*>(receiver);
    Rigidbody* body = wheel->GetRigidbody();
    PxVehicleNoDrive* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    if (vehicle == nullptr || wheel->GetWheelIndex() < 0 || wheel->GetGameObjectPtr() == nullptr)
        return;
    PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
    const PxU32 w = static_cast<PxU32>(wheel->GetWheelIndex());
    // Only the layer word changes. The collider handle in word 1 and the vehicle tag in word 2
    // must survive, or the pre-filter would treat the ray as blank or let it hit its own car.
    PxFilterData data = wheels.getSceneQueryFilterData(w);
    data.word0 = wheel->GetGameObject().GetLayer();
    wheels.setSceneQueryFilterData(w, data);
}
void WheelForceRecreate(void* receiver, int, MessageData&)
{
    // Create first gives up a slot the wheel already has, so this works for a wheel with or
    // without one.
    static_cast<WheelCollider*>(receiver)->Create(nullptr);
}
void WheelTransformChanged(void* receiver, int, MessageData& data)
{
    // Messages that arrive while the manager has them switched off are dropped, and the wheel
    // stays where it was last placed.
    if (PhysicsManager::TransformMessagesEnabled())
        static_cast<WheelCollider*>(receiver)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}
} // namespace

WheelCollider::WheelCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Radius(kDefaultRadius),
      m_SuspensionDistance(kDefaultSuspensionDistance), m_ForceAppPointDistance(0.0f), m_Mass(20.0f),
      m_WheelDampingRate(0.25f)
{
    m_SuspensionSpring.spring = 35000.0f;
    m_SuspensionSpring.damper = 4500.0f;
    m_SuspensionSpring.targetPosition = 0.5f;
    // Entry 0 is the forward curve and entry 1 the sideways one; ComputeTireForce relies on this
    // order. The same defaults stand in Reset and SmartReset and have to change together.
    m_Friction[0] = WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    m_Friction[1] = WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
}

WheelCollider::~WheelCollider()
{
    // The base destructor's clean-up would not reach this class's.
    Cleanup();
}

void WheelCollider::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(WheelCollider::GetClassIDStatic(), kLayerChanged,
                                              &WheelLayerChanged, 0);
    Zelva::GameObject::RegisterMessageHandler(WheelCollider::GetClassIDStatic(), kForceRecreateCollider,
                                              &WheelForceRecreate, 0);
    Zelva::GameObject::RegisterMessageHandler(WheelCollider::GetClassIDStatic(), kTransformChanged,
                                              &WheelTransformChanged, kMessageParamInt);
}

// No material and no trigger flag: the component's fields, the wheel's, then the enabled flag.
template <class TransferFunction> void WheelCollider::Transfer(TransferFunction& transfer)
{
    // Goes to the component's own fields past the Collider level, so the enabled flag has to be
    // transferred here as well.
    Zelva::Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", 0x800);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 0x800);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", 0x800);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", 0x800);
    transfer.Transfer(m_Friction[0], "m_ForwardFriction");
    transfer.Transfer(m_Friction[1], "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

void WheelCollider::Reset()
{
    // Writes the fields directly, so a wheel that already has a slot keeps its kit settings;
    // SmartReset goes through the setters and reaches the slot too.
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = kDefaultRadius;
    m_SuspensionSpring.spring = 35000.0f;
    m_SuspensionSpring.damper = 4500.0f;
    m_SuspensionSpring.targetPosition = 0.5f;
    m_SuspensionDistance = kDefaultSuspensionDistance;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Friction[0] = WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    m_Friction[1] = WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
}

void WheelCollider::SmartReset()
{
    Super::SmartReset();
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    JointSpring spring;
    spring.spring = 35000.0f;
    spring.damper = 4500.0f;
    spring.targetPosition = 0.5f;
    SetSuspensionSpring(spring);
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f});
    SetSidewaysFriction(WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f});
}

void WheelCollider::CheckConsistency()
{
    Zelva::Component::CheckConsistency();
    // std::clamp hands back not a number unchanged, since both its comparisons are false, so the
    // test below is still needed. A value in 0 to 1 splits the travel into two parts that are not
    // negative.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
    // Not a number reads as the rest position's floor.
    if (std::isnan(m_SuspensionSpring.targetPosition))
        m_SuspensionSpring.targetPosition = 0.0f;
    // Stored values below the setters' floors read as the floors.
    m_Mass = AtLeast(m_Mass, kMinWheelMass);
    m_WheelDampingRate = AtLeast(m_WheelDampingRate, kMinDampingRate);
    // The wheel's place and size reach every suspension ray of the vehicle: a stored value that
    // is not finite would have the physics refuse each ray of every step. The centre falls back
    // to the game object's place, radius and travel to their defaults.
    if (!IsFinite(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    if (!IsFinite(m_Radius))
        m_Radius = kDefaultRadius;
    if (!IsFinite(m_SuspensionDistance))
        m_SuspensionDistance = kDefaultSuspensionDistance;
}

void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A wheel with a slot gets the loaded fields pushed into the kit through the setters. One
    // without a slot needs nothing here, because SetUpWheel reads the fields when the slot is
    // made.
    if (Vehicle() != nullptr && m_WheelIndex >= 0)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_Friction[0]);
        SetSidewaysFriction(m_Friction[1]);
    }
    Super::AwakeFromLoad(mode);
}

void WheelCollider::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

void WheelCollider::CreateIfActiveAndEnabled()
{
    // An index of -1 means that the wheel has no slot, so repeated calls do not rebuild a wheel
    // that exists.
    if (m_WheelIndex == -1 && m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled)
        Create(nullptr);
}

// Takes the nearest Rigidbody, first on the own game object and then up the parents. The ignored
// body is passed over and the search goes on above it, so a wheel can settle on another body while
// that one is still attached.
Rigidbody* WheelCollider::FindRigidbody(const Rigidbody* ignore) const
{
    if (m_GameObject == nullptr)
        return nullptr;
    auto* own = static_cast<Rigidbody*>(
        m_GameObject->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
    if (own != nullptr && own != ignore)
        return own;
    Transform* transform = m_GameObject->QueryComponentTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (Zelva::GameObject* go = parent->GetGameObjectPtr())
        {
            auto* body = static_cast<Rigidbody*>(
                go->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
            if (body != nullptr && body != ignore)
                return body;
        }
    return nullptr;
}

PxVehicleNoDrive* WheelCollider::Vehicle() const
{
    // Null without an attached body or while that body has no vehicle. Callers also check
    // m_WheelIndex, since a vehicle alone does not mean that this wheel has a slot in it.
    return m_AttachedRigidbody != nullptr ? m_AttachedRigidbody->GetVehicle() : nullptr;
}

float WheelCollider::ScaleY() const
{
    // The world y scale sizes radius, travel and force point alike. It can be negative, so callers
    // take its absolute value.
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
}

void WheelCollider::WakeBody() const
{
    // A sleeping body is not simulated, so without this a changed setting would show no effect
    // until something else woke the car.
    if (m_AttachedRigidbody != nullptr && m_AttachedRigidbody->GetActor() != nullptr)
        m_AttachedRigidbody->GetActor()->wakeUp();
}

void WheelCollider::Create(const Rigidbody* ignore)
{
    // The former slot is given up first, since both index and attached body are about to be
    // overwritten and Cleanup needs them to find it.
    if (m_WheelIndex != -1)
        Cleanup();
    Rigidbody* body = FindRigidbody(ignore);
    if (body == nullptr)
    {
        ErrorStringObject("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    if (body->GetActor() == nullptr)
        body->Create(true);
    // Attached before the set-up because SetUpWheel and PlaceWheel read mass, transform and
    // vehicle index through this pointer. Each failure below clears it again, so that no body
    // stays attached without a slot.
    m_AttachedRigidbody = body;
    if (body->GetActor() == nullptr)
    {
        ErrorStringObject(
            "Could not create actor. Maybe you are using too many colliders or rigidbodies in your "
            "scene?",
            GetInstanceID());
        m_AttachedRigidbody = nullptr;
        return;
    }
    // A wheel that left keeps its slot in the vehicle, merely disabled. Taking the first such slot
    // avoids a rebuild and leaves the other wheels' indexes alone.
    if (PxVehicleNoDrive* vehicle = body->GetVehicle())
    {
        PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
        for (PxU32 w = 0; w < wheels.getNbWheels(); ++w)
            if (wheels.getIsWheelDisabled(w))
            {
                m_WheelIndex = static_cast<int32_t>(w);
                SetUpWheel(*vehicle, wheels, static_cast<int>(w));
                // Has the next vehicle step write the car's number into its shapes and rays again.
                MarkVehicleDirty(body->GetVehicleIndex());
                return;
            }
    }
    AddWheel(*body);
}

void WheelCollider::AddWheel(Rigidbody& body)
{
    // The wheel count is fixed when a vehicle is allocated, so one more wheel means a new vehicle
    // of n + 1. The old wheels keep their indexes 0 to n - 1, the new one takes n, and the old
    // vehicle goes at the end.
    PxVehicleNoDrive* old = body.GetVehicle();
    const PxU32 n = old != nullptr ? old->getNbWheels() : 0;
    if (n >= kMaxWheelsPerVehicle)
    {
        ErrorStringObject("Could not create wheel collider.  Maximum number of wheels per actor is 20.",
                          GetInstanceID());
        m_AttachedRigidbody = nullptr;
        return;
    }
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(n + 1);
    auto* results = new PxWheelQueryResult[n + 1];
    PxWheelQueryResult* oldResults = body.GetWheelQueryResults();
    // Carrying the last results over lets the existing wheels still report their ground contact
    // until the next vehicle step.
    for (PxU32 i = 0; i < n && oldResults != nullptr; ++i)
        results[i] = oldResults[i];
    // Saved now because SetVehicle overwrites the body's index, and the removal of the old vehicle
    // below still needs it.
    const int oldIndex = body.GetVehicleIndex();
    const int index = AddVehicle(vehicle, results, n + 1);
    body.SetVehicle(vehicle, results, index);
    delete[] oldResults;
    m_WheelIndex = static_cast<int32_t>(n);

    PxVehicleWheelsSimData* wheels = PxVehicleWheelsSimData::allocate(n + 1);
    // Longitudinal slip is a speed difference divided by a speed; this floor under the divisor
    // keeps it from blowing up near standstill.
    wheels->setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        const PxVehicleWheelsSimData& oldWheels = *old->mWheelsSimData;
        wheels->setTireLoadFilterData(oldWheels.getTireLoadFilterData());
        for (PxU32 i = 0; i < n; ++i)
        {
            wheels->copy(oldWheels, i, i);
            vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
            PxFilterData data = oldWheels.getSceneQueryFilterData(i);
            // The copied rays carry the old vehicle's number, so they get the new one: index 3
            // becomes tag 4 in the upper half, and the lower 16 bits stay.
            data.word2 = (data.word2 & 0xFFFFu) | (static_cast<PxU32>(index + 1) << 16);
            wheels->setSceneQueryFilterData(i, data);
        }
    }
    // The new wheel is written into the separate set-up data, so SetUpWheel leaves the sprung
    // masses alone for now.
    SetUpWheel(*vehicle, *wheels, static_cast<int>(n));
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), *wheels);
    // The rest state stops the wheels and clears their controls, so speeds, angles and torques are
    // carried over after it, not before.
    vehicle->setToRestState();
    for (PxU32 i = 0; i <= n; ++i)
        vehicle->mWheelsDynData.setUserData(i, i < n && old != nullptr ? old->mWheelsDynData.getUserData(i)
                                                                       : static_cast<void*>(this));
    for (PxU32 i = 0; i < n && old != nullptr; ++i)
    {
        // The spin goes on from the old vehicle; otherwise adding a wheel to a moving car would
        // make the others start turning from zero.
        vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
        // The controls stay with the wheels.
        vehicle->setDriveTorque(i, old->getDriveTorque(i));
        vehicle->setBrakeTorque(i, old->getBrakeTorque(i));
        vehicle->setSteerAngle(i, old->getSteerAngle(i));
    }
    // The kit gets a pointer to the component's own curves, not a copy. This is why the friction
    // setters merely write the field and wake the body.
    vehicle->mWheelsDynData.setTireForceShaderData(n, m_Friction);
    vehicle->mWheelsDynData.setTireForceShaderFunction(&WheelCollider::ComputeTireForce);
    // The set-up data has done its work once the vehicle is set up; from here on the vehicle's own
    // data counts.
    wheels->free();
    if (old != nullptr)
    {
        // The new vehicle is last in the registry, so this moves it into the old index and tells
        // the body. With vehicles 0 to 2 and this car at 1, the new one is added at 3 and ends at
        // 1. It must already be set up with its actor to be told.
        RemoveVehicle(old, oldIndex);
        old->free();
    }
    // The sprung masses once the vehicle holds every wheel's final set-up.
    UpdateVehicleSprungMasses(*vehicle, body.GetMass());
}

void WheelCollider::SetUpWheel(PxVehicleNoDrive& vehicle, PxVehicleWheelsSimData& wheels, int w)
{
    const PxU32 i = static_cast<PxU32>(w);
    wheels.enableWheel(i);
    // Five sub-steps per step below 5 m/s and one above it. The setting belongs to the whole
    // vehicle, not to this wheel.
    wheels.setSubStepCount(5.0f, 5, 1);
    const float y = ScaleY();
    // A mirrored object has a negative scale, hence the absolute value, and the floor keeps a zero
    // radius or scale from giving a wheel without size.
    const float r = AtLeast(std::fabs(m_Radius * y), kMinWheelSize);
    const float d = AtLeast(std::fabs(m_SuspensionDistance * y), kMinWheelSize);
    const float t = m_SuspensionSpring.targetPosition;

    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    // The target position splits the travel between up and down: 0.3 m at 0.5 gives 0.15 m each
    // way, and at 0.25 it gives 0.225 m of compression and 0.075 m of droop.
    suspension.mMaxCompression = (1.0f - t) * d;
    suspension.mMaxDroop = t * d;
    // A stand-by value: the body's whole mass, until UpdateVehicleSprungMasses shares it out among
    // the wheels.
    suspension.mSprungMass = m_AttachedRigidbody != nullptr ? m_AttachedRigidbody->GetMass() : 1.0f;
    wheels.setSuspensionData(i, suspension);

    PxVehicleWheelData wheel;
    wheel.mRadius = r;
    wheel.mWidth = 0.1f;
    wheel.mMass = m_Mass;
    // The inertia of a solid cylinder about its axle: 20 kg at 0.5 m gives 0.5 * 20 * 0.25 = 2.5.
    wheel.mMOI = 0.5f * m_Mass * r * r;
    wheel.mDampingRate = 0.25f;
    wheel.mMaxBrakeTorque = 1500.0f;
    wheel.mMaxHandBrakeTorque = 0.0f;
    wheel.mMaxSteer = 0.0f;
    wheel.mToeAngle = 0.0f;
    wheels.setWheelData(i, wheel);

    PxVehicleTireData tire;
    tire.mLatStiffX = 2.0f;
    tire.mLatStiffY = 17.90493f;
    tire.mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    tire.mCamberStiffnessPerUnitGravity = 5.729578f;
    // The registry's friction table has a single tyre type, 0.
    tire.mType = 0;
    wheels.setTireData(i, tire);
    wheels.setSuspTravelDirection(i, ToPx(kTravelDirection));
    PlaceWheel(wheels, w);

    vehicle.mWheelsDynData.setUserData(i, this);
    // With -1 no shape of the actor is tied to the wheel, so the kit moves none along with it.
    wheels.setWheelShapeMapping(i, -1);
    const uint32_t layer = m_GameObject != nullptr ? m_GameObject->GetLayer() : 0u;
    const int index = m_AttachedRigidbody != nullptr ? m_AttachedRigidbody->GetVehicleIndex() : -1;
    // The words the pre-filter reads: layer, collider handle, then the vehicle number in the upper
    // half of word 2. Without a vehicle the index -1 gives tag 0.
    wheels.setSceneQueryFilterData(i,
                                   PxFilterData(layer, TakeHandle(), static_cast<PxU32>(index + 1) << 16, 0));
    vehicle.mWheelsDynData.setTireForceShaderData(i, m_Friction);
    // A vehicle being built gets its sprung masses once it holds every wheel.
    if (vehicle.mWheelsSimData == &wheels && m_AttachedRigidbody != nullptr)
        UpdateVehicleSprungMasses(vehicle, m_AttachedRigidbody->GetMass());
}

void WheelCollider::PlaceWheel(PxVehicleWheelsSimData& wheels, int w) const
{
    if (m_AttachedRigidbody == nullptr || m_GameObject == nullptr)
        return;
    const Transform* own = m_GameObject->QueryComponentTransform();
    const Transform* bodyTransform = m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    if (own == nullptr || bodyTransform == nullptr)
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    const Vector3f massCentre =
        bodyPosition + RotateVectorByQuat(bodyRotation, m_AttachedRigidbody->GetCenterOfMass());
    // The wheel's place relative to the centre of mass, turned into the body's axes. It comes from
    // world positions, so the scale of the hierarchy is already in it.
    const Vector3f p = RotateVectorByQuat(Inverse(bodyRotation), own->TransformPoint(m_Center) - massCentre);
    const float y = ScaleY();
    const float d = AtLeast(std::fabs(m_SuspensionDistance * y), kMinWheelSize);
    const float t = m_SuspensionSpring.targetPosition;
    // The component's centre is the top of the travel, while the kit wants the rest point below
    // it. With the centre level with the centre of mass, 0.3 m of travel and a target of 0.5, the
    // rest point has y = -0.15, and full compression of 0.15 leads back up to 0.
    const Vector3f centre = p + kTravelDirection * ((1.0f - t) * d);
    wheels.setWheelCentreOffset(static_cast<PxU32>(w), ToPx(centre));
    // The force points hang on the centre just stored, so they have to follow each time it moves.
    ApplyForcePoints(wheels, w);
}

void WheelCollider::ApplyForcePoints(PxVehicleWheelsSimData& wheels, int w) const
{
    const PxU32 i = static_cast<PxU32>(w);
    const float y = ScaleY();
    const float r = AtLeast(std::fabs(m_Radius * y), kMinWheelSize);
    const float f = m_ForceAppPointDistance * std::fabs(y);
    const PxVec3 c = wheels.getWheelCentreOffset(i);
    // A force distance of 0 puts the point at the wheel's lowest point at rest, and a positive one
    // raises it. With the centre at y = -0.15 and a radius of 0.35, the point is at -0.5; a
    // distance of 0.1 makes it -0.4.
    const Vector3f point = FromPx(c) + kTravelDirection * (r - f);
    wheels.setSuspForceAppPointOffset(i, ToPx(point));
    wheels.setTireForceAppPointOffset(i, ToPx(point));
}

void WheelCollider::ApplySuspensionTravel(PxVehicleWheelsSimData& wheels, int w) const
{
    const PxU32 i = static_cast<PxU32>(w);
    // Read, changed and written back whole, so that spring, damper and sprung mass stay as they
    // are.
    PxVehicleSuspensionData suspension = wheels.getSuspensionData(i);
    const float d = AtLeast(std::fabs(m_SuspensionDistance * ScaleY()), kMinWheelSize);
    const float t = m_SuspensionSpring.targetPosition;
    suspension.mMaxCompression = (1.0f - t) * d;
    suspension.mMaxDroop = t * d;
    wheels.setSuspensionData(i, suspension);
}

void WheelCollider::ApplyWheelSize(PxVehicleWheelsSimData& wheels, int w) const
{
    const PxU32 i = static_cast<PxU32>(w);
    PxVehicleWheelData wheel = wheels.getWheelData(i);
    const float r = AtLeast(std::fabs(m_Radius * ScaleY()), kMinWheelSize);
    wheel.mRadius = r;
    // The inertia depends on the radius and has to change with it, here from the mass the kit
    // already holds.
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    wheels.setWheelData(i, wheel);
}

// Works out the share of the body's mass that each enabled wheel carries. One wheel's move changes
// the shares of the others, so all are computed again together.
void WheelCollider::UpdateVehicleSprungMasses(PxVehicleNoDrive& vehicle, float totalMass)
{
    PxVehicleWheelsSimData& wheels = *vehicle.mWheelsSimData;
    std::vector<PxU32> enabled;
    std::vector<PxVec3> offsets;
    for (PxU32 w = 0; w < wheels.getNbWheels(); ++w)
    {
        if (wheels.getIsWheelDisabled(w))
            continue;
        // Each wheel is placed anew first, since its offset is measured from the centre of mass
        // and that may have moved.
        if (auto* wheel = static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(w)))
            wheel->PlaceWheel(wheels, static_cast<int>(w));
        // Disabled slots drop out, so position k in the lists is not the wheel's slot; this list
        // leads back to it.
        enabled.push_back(w);
        offsets.push_back(wheels.getWheelCentreOffset(w));
    }
    if (enabled.empty())
        return;
    std::vector<float> masses(enabled.size());
    // The offsets already start at the centre of mass, so it is passed as the origin. The 1 picks
    // y as the axis of gravity.
    PxVehicleComputeSprungMasses(static_cast<PxU32>(enabled.size()), offsets.data(), PxVec3(0.0f, 0.0f, 0.0f),
                                 totalMass, 1, masses.data());
    // A negative share can come out when the centre of mass lies outside the wheels. The mass is
    // then split evenly: 1000 kg on four wheels is 250 kg each.
    if (std::any_of(masses.begin(), masses.end(), [](float m) { return m < 0.0f; }))
        std::fill(masses.begin(), masses.end(), totalMass / static_cast<float>(enabled.size()));
    for (size_t k = 0; k < enabled.size(); ++k)
    {
        PxVehicleSuspensionData suspension = wheels.getSuspensionData(enabled[k]);
        suspension.mSprungMass = AtLeast(masses[k], kMinSprungMass);
        wheels.setSuspensionData(enabled[k], suspension);
    }
}

void WheelCollider::Cleanup()
{
    // Nothing to do without a slot, so the destructor can call this again after Deactivate already
    // has.
    if (m_WheelIndex == -1)
        return;
    if (PxVehicleNoDrive* vehicle = Vehicle())
    {
        const PxU32 w = static_cast<PxU32>(m_WheelIndex);
        PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
        // With the pointer cleared, the mass sharing and ReleaseVehicleOf no longer reach this
        // component through the slot.
        vehicle->mWheelsDynData.setUserData(w, nullptr);
        // The slot is disabled rather than taken out, so the other wheels' indexes stay valid and
        // Create can reuse it. Its blank filter data keeps its ray from hitting anything.
        wheels.disableWheel(w);
        wheels.setSceneQueryFilterData(w, PxFilterData());
        bool anyEnabled = false;
        for (PxU32 i = 0; i < wheels.getNbWheels(); ++i)
            anyEnabled = anyEnabled || !wheels.getIsWheelDisabled(i);
        if (!anyEnabled)
        {
            // Index and results are read from the body before SetVehicle clears both. The vehicle
            // leaves the registry before it is freed, since the registry holds plain pointers.
            RemoveVehicle(vehicle, m_AttachedRigidbody->GetVehicleIndex());
            PxWheelQueryResult* results = m_AttachedRigidbody->GetWheelQueryResults();
            m_AttachedRigidbody->SetVehicle(nullptr, nullptr, -1);
            vehicle->free();
            delete[] results;
        }
    }
    m_WheelIndex = -1;
    m_AttachedRigidbody = nullptr;
}

void WheelCollider::TransformChanged(uint32_t mask)
{
    // With this bit the body is looked for again. If it is still the same one nothing changes;
    // otherwise an active and enabled wheel is created on the new body. Either way the placing
    // below is left out.
    if (mask & 0x20u)
    {
        if (FindRigidbody(nullptr) == m_AttachedRigidbody)
            return;
        if (m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    PxVehicleNoDrive* vehicle = Vehicle();
    if (vehicle == nullptr || m_WheelIndex < 0)
        return;
    PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
    PlaceWheel(wheels, m_WheelIndex);
    // The wheel's new place shifts the load on the other wheels too.
    UpdateVehicleSprungMasses(*vehicle, m_AttachedRigidbody->GetMass());
    // Radius and travel follow the y scale, so they are worked out again just for messages that
    // carry this bit.
    if (mask & 8u)
    {
        ApplyWheelSize(wheels, m_WheelIndex);
        ApplySuspensionTravel(wheels, m_WheelIndex);
    }
    WakeBody();
}

// --- setters --------------------------------------------------------------------------------

void WheelCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (Vehicle() == nullptr || m_WheelIndex < 0)
        return;
    // The value 3 has neither bit 0x20 nor bit 8, so the wheel is placed and the masses are shared
    // again, without a new search for the body or a change of size.
    TransformChanged(3);
    WakeBody();
}

void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        // The radius does not move the wheel's centre, but the force points lie a radius below it
        // and have to follow.
        ApplyForcePoints(*vehicle->mWheelsSimData, m_WheelIndex);
        ApplyWheelSize(*vehicle->mWheelsSimData, m_WheelIndex);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& given)
{
    // A spring with a part that is not a number is refused whole, and the former one stays in
    // force.
    if (RefuseNotANumber("WheelCollider.suspensionSpring", {given.spring, given.damper, given.targetPosition},
                         GetInstanceID()))
        return;
    // As a joint's spring: a spring or damper below 0 would push the car the wrong way.
    JointSpring spring = given;
    spring.spring = ClampJointValue(spring.spring, 0.0f, kJointFloatCeiling);
    spring.damper = ClampJointValue(spring.damper, 0.0f, kJointFloatCeiling);
    m_SuspensionSpring = spring;
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
        // The target position decides how far below the component's centre the wheel rests, so a
        // new spring can move the wheel.
        PlaceWheel(wheels, m_WheelIndex);
        PxVehicleSuspensionData suspension = wheels.getSuspensionData(static_cast<PxU32>(m_WheelIndex));
        suspension.mSpringStrength = spring.spring;
        suspension.mSpringDamperRate = spring.damper;
        wheels.setSuspensionData(static_cast<PxU32>(m_WheelIndex), suspension);
        // Comes after the write above because it reads the stored suspension back; a copy taken
        // earlier would overwrite the new travel.
        ApplySuspensionTravel(wheels, m_WheelIndex);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        // The rest point lies (1 - target) of the travel below the centre, so a longer travel
        // lowers the wheel as well as widening its range.
        PlaceWheel(*vehicle->mWheelsSimData, m_WheelIndex);
        ApplySuspensionTravel(*vehicle->mWheelsSimData, m_WheelIndex);
        WakeBody();
    }
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    m_ForceAppPointDistance = distance;
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        ApplyForcePoints(*vehicle->mWheelsSimData, m_WheelIndex);
        WakeBody();
    }
}

void WheelCollider::SetMass(float mass)
{
    m_Mass = AtLeast(mass, kMinWheelMass);
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
        PxVehicleWheelData wheel = wheels.getWheelData(static_cast<PxU32>(m_WheelIndex));
        wheel.mMass = m_Mass;
        // mRadius already includes the scale, so the inertia fits the wheel's real size.
        wheel.mMOI = 0.5f * m_Mass * wheel.mRadius * wheel.mRadius;
        wheels.setWheelData(static_cast<PxU32>(m_WheelIndex), wheel);
        WakeBody();
    }
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    m_WheelDampingRate = AtLeast(rate, kMinDampingRate);
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
        PxVehicleWheelData wheel = wheels.getWheelData(static_cast<PxU32>(m_WheelIndex));
        wheel.mDampingRate = m_WheelDampingRate;
        wheels.setWheelData(static_cast<PxU32>(m_WheelIndex), wheel);
        WakeBody();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    m_Friction[0] = curve;
    // The curve itself needs no call, since the kit reads m_Friction through the pointer it was
    // given.
    if (Vehicle() != nullptr && m_WheelIndex >= 0)
        WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_Friction[1] = curve;
    if (Vehicle() != nullptr && m_WheelIndex >= 0)
        WakeBody();
}

// A torque that is not a number, or infinite, would spin the wheel to not-a-number for good (and
// with it the body's velocities, which the kit then refuses every step): it is taken as 0, as a
// steer angle that is not a number is.
namespace
{
float FiniteTorque(float torque)
{
    return std::isfinite(torque) ? torque : 0.0f;
}
} // namespace

void WheelCollider::SetMotorTorque(float torque)
{
    torque = FiniteTorque(torque);
    // The torque lives in the vehicle alone: without a slot it is dropped, and the getter returns
    // 0. AddWheel carries it over when the vehicle is rebuilt.
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        vehicle->setDriveTorque(static_cast<PxU32>(m_WheelIndex), torque);
        WakeBody();
    }
}

void WheelCollider::SetBrakeTorque(float torque)
{
    torque = FiniteTorque(torque);
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        vehicle->setBrakeTorque(static_cast<PxU32>(m_WheelIndex), torque);
        WakeBody();
    }
}

void WheelCollider::SetSteerAngle(float degrees)
{
    float angle = std::clamp(degrees, -360.0f, 360.0f);
    // Not a number passes through the clamp, so it is tested here by itself. Tiny angles are made
    // exactly 0.
    if (std::isnan(degrees) || std::fabs(angle) < 0.00001f)
        angle = 0.0f;
    if (PxVehicleNoDrive* vehicle = Vehicle(); vehicle != nullptr && m_WheelIndex >= 0)
    {
        // The kit takes radians: 90 degrees becomes about 1.571, and 400 is first held at 360.
        vehicle->setSteerAngle(static_cast<PxU32>(m_WheelIndex), angle * kPi / 180.0f);
        WakeBody();
    }
}

// --- getters --------------------------------------------------------------------------------

float WheelCollider::GetMotorTorque() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0 ? vehicle->getDriveTorque(static_cast<PxU32>(m_WheelIndex))
                                                   : 0.0f;
}
float WheelCollider::GetBrakeTorque() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0 ? vehicle->getBrakeTorque(static_cast<PxU32>(m_WheelIndex))
                                                   : 0.0f;
}
float WheelCollider::GetSteerAngle() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0
               ? vehicle->getSteerAngle(static_cast<PxU32>(m_WheelIndex)) * 180.0f / kPi
               : 0.0f;
}
float WheelCollider::GetRpm() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    // From radians per second to turns per minute: a 0.35 m wheel rolling at 6.5 m/s turns at
    // 18.57 rad/s, which is about 177 rpm.
    return vehicle != nullptr && m_WheelIndex >= 0
               ? vehicle->mWheelsDynData.getWheelRotationSpeed(static_cast<PxU32>(m_WheelIndex)) /
                     (2.0f * kPi) * 60.0f
               : 0.0f;
}
float WheelCollider::GetSprungMass() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0
               ? vehicle->mWheelsSimData->getSuspensionData(static_cast<PxU32>(m_WheelIndex)).mSprungMass
               : 0.0f;
}
bool WheelCollider::IsGrounded() const
{
    if (Vehicle() == nullptr || m_WheelIndex < 0)
        return false;
    const PxWheelQueryResult* results = m_AttachedRigidbody->GetWheelQueryResults();
    // Tells the state as of the last vehicle step, not of the current moment.
    return results != nullptr && !results[m_WheelIndex].isInAir;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    if (Vehicle() == nullptr || m_WheelIndex < 0)
        return false;
    const PxWheelQueryResult* results = m_AttachedRigidbody->GetWheelQueryResults();
    // Without a contact shape the hit is left untouched and false comes back; the collider below
    // is read through that shape.
    if (results == nullptr || results[m_WheelIndex].tireContactShape == nullptr)
        return false;
    const PxWheelQueryResult& r = results[m_WheelIndex];
    hit.point = FromPx(r.tireContactPoint);
    hit.normal = FromPx(r.tireContactNormal);
    hit.forwardDir = FromPx(r.tireLongitudinalDir);
    hit.sidewaysDir = FromPx(r.tireLateralDir);
    hit.force = r.suspSpringForce;
    hit.forwardSlip = r.longitudinalSlip;
    hit.sidewaysSlip = r.lateralSlip;
    hit.collider = static_cast<Collider*>(r.tireContactShape->userData);
    return true;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    // Position and rotation keep the caller's values when the wheel has no slot, so they should be
    // set beforehand.
    if (m_AttachedRigidbody == nullptr)
        return;
    PxVehicleNoDrive* vehicle = Vehicle();
    const Transform* bodyTransform = m_AttachedRigidbody->GetGameObject().QueryComponentTransform();
    if (vehicle == nullptr || m_WheelIndex < 0 || bodyTransform == nullptr)
        return;
    const PxU32 w = static_cast<PxU32>(m_WheelIndex);
    const PxWheelQueryResult* results = m_AttachedRigidbody->GetWheelQueryResults();
    const float jounce = results != nullptr ? results[w].suspJounce : 0.0f;
    const float steer = results != nullptr ? results[w].steerAngle : 0.0f;
    // The stored offset is the rest point seen from the centre of mass. Compression raises it, and
    // adding the centre of mass makes it relative to the body's origin: -0.15 + 0.15 - 0.3 = -0.3
    // at full compression.
    const Vector3f local = FromPx(vehicle->mWheelsSimData->getWheelCentreOffset(w)) -
                           kTravelDirection * jounce + m_AttachedRigidbody->GetCenterOfMass();
    const float spin = vehicle->mWheelsDynData.getWheelRotationAngle(w);
    const Quaternionf aboutY(0.0f, std::sin(steer * 0.5f), 0.0f, std::cos(steer * 0.5f));
    const Quaternionf aboutX(std::sin(spin * 0.5f), 0.0f, 0.0f, std::cos(spin * 0.5f));
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    position = bodyPosition + RotateVectorByQuat(bodyRotation, local);
    // The spin about the axle applies first and the steering then turns the spinning wheel; in the
    // other order the steering axis would roll with the wheel.
    rotation = bodyRotation * (aboutY * aboutX);
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold,
                                             int stepsAboveThreshold)
{
    // Written as a negated comparison so that a threshold that is not a number is refused too.
    if (!(speedThreshold > 0.0f) || stepsBelowThreshold <= 0 || stepsAboveThreshold <= 0)
    {
        ErrorStringObject("Invalid configuration of vehicle substeps.", GetInstanceID());
        return;
    }
    // Applies to all wheels of the vehicle, whichever of them is asked; without a vehicle the call
    // has no effect.
    if (PxVehicleNoDrive* vehicle = Vehicle())
        vehicle->mWheelsSimData->setSubStepCount(speedThreshold, static_cast<PxU32>(stepsBelowThreshold),
                                                 static_cast<PxU32>(stepsAboveThreshold));
}

Vector3f WheelCollider::GetWheelCentreOffset() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0
               ? FromPx(vehicle->mWheelsSimData->getWheelCentreOffset(static_cast<PxU32>(m_WheelIndex)))
               : Vector3f(0.0f, 0.0f, 0.0f);
}
Vector3f WheelCollider::GetSuspensionForceOffset() const
{
    PxVehicleNoDrive* vehicle = Vehicle();
    return vehicle != nullptr && m_WheelIndex >= 0
               ? FromPx(vehicle->mWheelsSimData->getSuspForceAppPointOffset(static_cast<PxU32>(m_WheelIndex)))
               : Vector3f(0.0f, 0.0f, 0.0f);
}

// --- tyre forces ----------------------------------------------------------------------------

float WheelCollider::EvaluateCurve(const WheelFrictionCurve& curve, float slip)
{
    const float xs = curve.extremumSlip, xv = curve.extremumValue;
    const float as = curve.asymptoteSlip, av = curve.asymptoteValue;
    // Callers pass the slip without its sign. With an extremum slip of 0 this branch is not
    // entered, so the division below has no zero divisor.
    if (slip < xs)
    {
        const float u = slip / xs;
        const float u2 = u * u;
        const float u3 = u2 * u;
        // Rises from 0 to the extremum value and levels out there, so it joins the next part
        // without a kink. With the default forward curve a slip of 0.2 gives u = 0.5 and 0.5 +
        // 0.25 - 0.125 = 0.625.
        return (u + u2 - u3) * xv;
    }
    if (slip < as)
    {
        // Reached only if the asymptote slip lies above the extremum slip, so the divisor is
        // positive.
        const float u = (slip - xs) / (as - xs);
        const float u2 = u * u;
        const float u3 = u2 * u;
        // An S-shaped fall from the peak to the asymptote, flat at both ends: slip 0.6 between 0.4
        // and 0.8 gives u = 0.5 and 1 - 0.5 * 0.5 = 0.75.
        return xv + (av - xv) * (3.0f * u2 - 2.0f * u3);
    }
    return av;
}

void WheelCollider::ComputeTireForce(const void* shaderData, float, float longSlip, float latSlip, float,
                                     float, float wheelRadius, float, float, float, float tireLoad, float,
                                     float, float& wheelTorque, float& tireLongForceMag,
                                     float& tireLatForceMag, float& tireAlignMoment)
{
    const auto* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    // The outputs are cleared first, so a wheel without curves gives no force and no torque.
    wheelTorque = tireLongForceMag = tireLatForceMag = tireAlignMoment = 0.0f;
    if (curves == nullptr)
        return;
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    // The forward force has the sign of the slip and the sideways one the opposite sign, against
    // the slide.
    float f = EvaluateCurve(forward, std::fabs(longSlip)) * (longSlip < 0.0f ? -1.0f : 1.0f);
    float s = -(EvaluateCurve(sideways, std::fabs(latSlip)) * (latSlip < 0.0f ? -1.0f : 1.0f));
    const float fr = f / forward.extremumValue;
    const float sr = s / sideways.extremumValue;
    // Measures the combined grip against an ellipse whose half-axes are the two peak values. At
    // full grip both ways k is 2, and dividing by 1.414 leaves about 71 % of each; their ratio,
    // and so the direction, stays.
    const float k = fr * fr + sr * sr;
    if (k > 1.0f)
    {
        const float root = std::sqrt(k);
        f /= root;
        s /= root;
    }
    // Stiffness scales the force after the limit, so it raises the peak as well. A curve value of
    // 0.625 with stiffness 1 and a load of 2500 N gives 1562.5 N.
    tireLongForceMag = forward.stiffness * f * tireLoad;
    tireLatForceMag = sideways.stiffness * s * tireLoad;
    // The road's reaction on the wheel: a force that drives the car forward slows the spin. 1000 N
    // at a radius of 0.35 gives -350 N m.
    wheelTorque = -tireLongForceMag * wheelRadius;
    tireAlignMoment = 0.0f;
}

void ReleaseVehicleOf(Rigidbody& body)
{
    PxVehicleNoDrive* vehicle = body.GetVehicle();
    if (vehicle == nullptr)
        return;
    const PxU32 n = vehicle->getNbWheels();
    // The wheels are collected before any of them leaves, because the last Cleanup frees the
    // vehicle that holds the pointers.
    std::vector<WheelCollider*> wheels;
    for (PxU32 w = 0; w < n; ++w)
        if (auto* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(w)))
            wheels.push_back(wheel);
    for (WheelCollider* wheel : wheels)
        wheel->Cleanup();
    // Wheels without a collider (none normally) leave with the vehicle.
    if (PxVehicleNoDrive* left = body.GetVehicle())
    {
        RemoveVehicle(left, body.GetVehicleIndex());
        // Fetched before SetVehicle clears the body's pointer, as the array still has to be
        // deleted.
        PxWheelQueryResult* results = body.GetWheelQueryResults();
        body.SetVehicle(nullptr, nullptr, -1);
        left->free();
        delete[] results;
    }
}
