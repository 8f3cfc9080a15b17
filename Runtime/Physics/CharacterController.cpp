/*
 * Drives a capsule-shaped character through the physics scene with a kit controller instead of a
 * simulated body. Create builds the controller from the serialized sizes and Cleanup gives it
 * back; the setters either adjust it in place or rebuild it. SimpleMove and ApplyRootMotion add
 * gravity to a shared vertical speed and pass a displacement to Move, which sweeps the capsule,
 * delivers the hit messages and writes the new position to the transform. One controller manager,
 * one hit report and one controller filter serve all the components, so the manager must exist
 * before Create can succeed.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PxCharacterController.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptConversion.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using namespace physx;

namespace
{
// Floor for the scaled radius and height, so a zero scale still yields a capsule with positive
// sizes.
const float kMinCapsuleSize = 0.00001f;

// Null until CreateControllerManager finds a physics scene, and null again after the release;
// Create makes no controller in that state.
PxControllerManager* s_ControllerManager = nullptr;

// Narrows the kit's extended coordinates to the engine's floats.
Vector3f ToVector(const PxExtendedVec3& p)
{
    return Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// Whether the two filter records' layers may collide and their colliders do not ignore each
// other.
bool FilterDataCollide(const PxFilterData& own, const PxFilterData& other)
{
    // The low eight bits of word0 hold the game object's layer, as Create stores it. Without a
    // manager the layers are not tested and only the ignored pairs count.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int>(own.word0 & 0xFFu),
                                                               static_cast<int>(other.word0 & 0xFFu)))
        return false;
    // The ignore test is asked in both directions, so it is enough for either record to name the
    // other.
    return !PhysicsManager::IsPairIgnored(own, other) && !PhysicsManager::IsPairIgnored(other, own);
}

// The hit report shared by every controller: it records the touches of a move for the
// controller's game object, when that object handles the hit message.
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Record(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Record(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->getUserData()) : nullptr);
    }
    // Filled while a kit move runs and emptied by TakePendingHits right after it, so records of
    // different moves do not mix.
    std::vector<CharacterController::HitRecord> pending;

private:
    // Copies the kit's hit into engine types, because the hit object is only lent for the
    // callback. The touched collider may be null and is recorded as such.
    void Record(const PxControllerHit& hit, Collider* touched)
    {
        auto* self = hit.controller != nullptr
                         ? static_cast<CharacterController*>(hit.controller->getUserData())
                         : nullptr;
        // Drops the hit early when nobody would receive the message, which spares the record and
        // the later script conversion.
        if (self == nullptr || self->GetGameObjectPtr() == nullptr ||
            !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
            return;
        CharacterController::HitRecord record;
        record.collider = touched;
        record.point = ToVector(hit.worldPos);
        record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        record.moveLength = hit.length;
        pending.push_back(record);
    }
};
ControllerHitReport s_HitReport;

// Controller against controller: the game-object layers and the shapes' query filter data.
class ControllerFilter : public PxControllerFilterCallback
{
public:
    // Returns true when the two controllers may block each other. Missing components, objects or
    // shapes count as colliding, so a pair is let through only on a definite rule.
    bool filter(const PxController& a, const PxController& b) override
    {
        auto* first = static_cast<CharacterController*>(a.getUserData());
        auto* second = static_cast<CharacterController*>(b.getUserData());
        if (first == nullptr || second == nullptr || first->GetGameObjectPtr() == nullptr ||
            second->GetGameObjectPtr() == nullptr)
            return true;
        if (const PhysicsManager* manager = GetPhysicsManager())
        {
            const auto& matrix = manager->GetLayerCollisionMatrix();
            const uint32_t layerA = first->GetGameObject().GetLayer() & 31u;
            const uint32_t layerB = second->GetGameObject().GetLayer() & 31u;
            // Each matrix row is a bit mask of the layers it meets: for layers 8 and 3, row 8 is
            // tested with 1 << 3, that is 8.
            if (layerA < matrix.size() && !(matrix[layerA] & (1u << layerB)))
                return false;
        }
        if (first->GetShape() == nullptr || second->GetShape() == nullptr)
            return true;
        return FilterDataCollide(first->GetShape()->getQueryFilterData(),
                                 second->GetShape()->getQueryFilterData());
    }
};
ControllerFilter s_ControllerFilter;

// The pre-filter of one controller's sweeps.
class ControllerQueryFilter : public PxQueryFilterCallback
{
public:
    explicit ControllerQueryFilter(const CharacterController& owner) : m_Owner(owner) {}
    // Decides for each shape whether the sweep stops at it (eBLOCK) or ignores it (eNONE). The
    // cheap tests come first and the hierarchy walk last.
    PxU32 preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*,
                    PxU32&) override
    {
        if (shape == nullptr)
            return PxQueryHitType::eBLOCK;
        // The sweep starts inside the controller's own capsule, which would otherwise block every
        // move.
        if (shape == m_Owner.GetShape())
            return PxQueryHitType::eNONE;
        if (!FilterDataCollide(filterData, shape->getQueryFilterData()))
            return PxQueryHitType::eNONE;
        // Colliders on the controller's own object or below it in the hierarchy.
        const auto* other = static_cast<const Collider*>(shape->userData);
        if (other != nullptr && other->GetGameObjectPtr() != nullptr && m_Owner.GetGameObjectPtr() != nullptr)
        {
            const Transform* otherTransform = other->GetGameObject().QueryComponentTransform();
            const Transform* ownTransform = m_Owner.GetGameObject().QueryComponentTransform();
            if (otherTransform != nullptr && ownTransform != nullptr &&
                IsChildOrSameTransform(*otherTransform, *ownTransform))
                return PxQueryHitType::eNONE;
        }
        return PxQueryHitType::eBLOCK;
    }
    // Move requests ePREFILTER only, so the choice made in preFilter stands; this override is
    // there because the interface demands it.
    PxU32 postFilter(const PxFilterData&, const PxLocationHit&) override { return PxQueryHitType::eBLOCK; }

private:
    const CharacterController& m_Owner;
};
// Message handler that unpacks the root motion and hands it on by pointer, so the handled flag set
// in ApplyRootMotion reaches the sender's data.
void ControllerRootMotion(void* receiver, int, MessageData& data)
{
    if (auto* motion = data.GetDataPtr<Rigidbody::RootMotion>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}
} // namespace

void CharacterController::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(CharacterController::GetClassIDStatic(), kAnimatorMoveBuiltin,
                                              &ControllerRootMotion, kMessageParamRootMotion);
}

PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}

void CreateControllerManager()
{
    // Any earlier manager goes first, together with its controllers. If there is no scene now, the
    // manager simply stays null.
    ReleaseControllerManager();
    if (PxScene* scene = GetPhysicsScene())
        s_ControllerManager = PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    // Components that still hold a kit controller let go of it first, so none keeps a pointer
    // into the released manager.
    while (s_ControllerManager->getNbControllers() > 0)
    {
        // Asks for index 0 each time because every release shortens the list; counting upwards
        // would skip controllers.
        PxController* controller = s_ControllerManager->getController(0);
        if (auto* owner = static_cast<CharacterController*>(controller->getUserData()))
            owner->Cleanup();
        else
            controller->release();
    }
    s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

const std::vector<CharacterController::HitRecord>& CharacterController::PendingHits()
{
    return s_HitReport.pending;
}

// Swapping moves the records out without copying them and leaves the shared list empty for the
// next move.
std::vector<CharacterController::HitRecord> CharacterController::TakePendingHits()
{
    std::vector<HitRecord> taken;
    taken.swap(s_HitReport.pending);
    return taken;
}

CharacterController::CharacterController(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f),
      m_SkinWidth(0.08f), m_MinMoveDistance(0.001f), m_Center(0.0f, 0.0f, 0.0f), m_Velocity(0.0f, 0.0f, 0.0f),
      m_SimpleMoveVelocity(0.0f, 0.0f, 0.0f)
{
}

CharacterController::~CharacterController()
{
    // The base destructor's clean-up would not reach this class's.
    Cleanup();
}

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    // Older files allowed steeper limits than the controller walks: anything from 45 up (or
    // not a number) reads as 45.
    if (transfer.IsVersionSmallerOrEqual(1) && !(m_SlopeLimit < 45.0f))
        m_SlopeLimit = 45.0f;
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

void CharacterController::Reset()
{
    // The fields are assigned directly instead of through the setters, so the lines below do not
    // resize or rebuild a live controller.
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// Fits the capsule to the object's local bounds, measured from the origin to the far faces. With
// centre (0, 1, 0) and extent (0.5, 1, 0.25) the radius becomes 0.5 and the height 2 * (1 + 1) =
// 4. Without bounds it falls back to 0.5 and 2.
void CharacterController::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(c.z + e.z, c.x + e.x));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    // Stored as false whatever was asked for, so a refused request also clears the flag.
    m_IsTrigger = false;
}

// Applies the world scale and gives the sizes in the kit's terms, where height is only the
// straight part between the two cap centres. The defaults at scale (2, 1, 1) give radius 0.3 * 2 =
// 0.6 and height 2 - 1.2 = 0.8. The absolute values let mirrored objects through.
void CharacterController::ScaledCapsule(float& radius, float& height) const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const float scaledHeight = std::max(std::fabs(m_Height * s.y), kMinCapsuleSize);
    const float scaledRadius = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    // A capsule wider than it is tall would go negative here: height 1 with radius 1 gives -1, and
    // the floor turns it into practically a sphere.
    height = std::max(scaledHeight - 2.0f * scaledRadius, kMinCapsuleSize);
    radius = std::max(scaledRadius, kMinCapsuleSize);
}

AABB CharacterController::GetBounds() const
{
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return Collider::GetBounds();
    float r, h;
    ScaledCapsule(r, h);
    // The half height adds one cap to half the straight part: the defaults give 1.4 / 2 + 0.3 = 1.
    // The object's rotation does not widen the box, as the capsule stands along world up.
    return AABB(m_GameObject->GetComponentTransform().TransformPoint(m_Center), Vector3f(r, h / 2.0f + r, r));
}

// Called after the kit has refused a description, to log the likely causes. Several can be logged
// in one call; false means none was found, and Create then logs a general error.
bool CharacterController::DiagnoseRefusal(float radius, float height) const
{
    bool found = false;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        found = true;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        found = true;
    }
    // Written as a negated comparison so that a value that is not a number is reported too.
    if (!(m_SkinWidth > 0.0f))
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        found = true;
    }
    if (!(m_StepOffset > 0.0f))
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        found = true;
    }
    // The limit is the full scaled capsule, straight part plus both caps: 1.4 + 2 * 0.3 = 2 for
    // the defaults.
    if (m_StepOffset > 2.0f * radius + height)
    {
        // The message names the scaled sizes the limit was computed from.
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer), "Step Offset must be less or equal to %g + %g * 2",
                      double(height), double(radius));
        ErrorStringObject(buffer, GetInstanceID());
        return true;
    }
    return found;
}

// Builds the kit controller anew from the current fields, replacing any existing one. The body
// argument is not used. On failure the component is left without a controller, and Move then
// returns 0.
void CharacterController::Create(const Rigidbody*)
{
    PxControllerManager* manager = s_ControllerManager;
    float r, h;
    ScaledCapsule(r, h);
    PxCapsuleControllerDesc description;
    description.type = PxControllerShapeType::eCAPSULE;
    description.upDirection = PxVec3(0.0f, 1.0f, 0.0f);
    description.invisibleWallHeight = 0.0f;
    description.maxJumpHeight = 0.0f;
    description.density = 10.0f;
    description.scaleCoeff = 0.8f;
    description.volumeGrowth = 1.5f;
    // The kit wants the cosine of the steepest walkable angle: 45 degrees gives about 0.707.
    // Angles past 90 have a negative cosine and are held at 0.
    description.slopeLimit =
        std::max(static_cast<float>(std::cos(double(m_SlopeLimit) * 2.0 * M_PI / 360.0)), 0.0f);
    description.contactOffset = m_SkinWidth;
    description.stepOffset = m_StepOffset;
    const Vector3f center =
        m_GameObject != nullptr ? m_GameObject->GetComponentTransform().TransformPoint(m_Center) : m_Center;
    description.position = PxExtendedVec3(center.x, center.y, center.z);
    description.radius = r;
    description.height = h;
    description.climbingMode = 1;
    description.nonWalkableMode = 0;
    description.registerDeletionListener = true;
    description.reportCallback = &s_HitReport;
    description.material = GetDefaultPhysicsMaterial();
    // The hit report, the controller filter and ReleaseControllerManager find their way back to
    // the component through this pointer.
    description.userData = this;

    // The old controller goes before the checks below, so a refused description does not leave an
    // outdated capsule in the scene.
    Cleanup();
    if (manager == nullptr)
        return;
    if (!description.isValid())
    {
        if (!DiagnoseRefusal(r, h))
            ErrorStringObject("Uncaught error", GetInstanceID());
        return;
    }
    m_Controller = manager->createController(description);
    if (m_Controller == nullptr)
        return;
    PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1);
    m_Shape = shape;
    // From here the controller exists without a shape, which is why the other methods test m_Shape
    // separately.
    if (m_Shape == nullptr)
        return;
    // Scene queries and hit callbacks read the collider back from the shape through this pointer.
    m_Shape->userData = this;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    const uint32_t layer = m_GameObject != nullptr ? (m_GameObject->GetLayer() & 0xFFu) : 0u;
    // Replaces only the low eight bits with the layer and keeps the rest: 0x100 with layer 9
    // becomes 0x109.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | layer;
    m_Shape->setSimulationFilterData(PxFilterData(word0, TakeHandle(), simulation.word2, 0));
    const PxFilterData query = m_Shape->getQueryFilterData();
    m_Shape->setQueryFilterData(PxFilterData(word0, TakeHandle(), query.word2, 0));
    // Has to follow the filter writes above, since it reads the simulation record back and edits
    // its word2.
    ApplyDetectCollisions();
}

// Does nothing without a controller, so the destructor, Create and ReleaseControllerManager can
// each call it at any point.
void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    // The shape belongs to the controller's actor and ends with it, so the physics manager has to
    // drop its references before the release.
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && m_Shape != nullptr)
        manager->ForgetShape(m_Shape);
    m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
}

// Resizes the live controller in place, so its position and filter data survive. Without a
// controller the new sizes wait in the fields until Create.
void CharacterController::ApplyScaledCapsule()
{
    if (m_Controller == nullptr)
        return;
    float r, h;
    ScaledCapsule(r, h);
    m_Controller->setRadius(r);
    m_Controller->setHeight(h);
}

void CharacterController::ScaleChanged()
{
    ApplyScaledCapsule();
}

void CharacterController::TransformChanged(uint32_t mask)
{
    // The controller's own write of the transform after a move.
    if (m_Controller == nullptr || m_MovingTransform)
        return;
    // Bit 8 leads to a resize and bit 1 to a new position; a mask of 9 does both, size first.
    if (mask & 8u)
        ApplyScaledCapsule();
    if ((mask & 1u) && m_GameObject != nullptr)
    {
        const Vector3f p = m_GameObject->GetComponentTransform().TransformPoint(m_Center);
        // Places the capsule directly, with no sweep and no hit messages.
        m_Controller->setPosition(PxExtendedVec3(p.x, p.y, p.z));
        // A character put somewhere else from outside does not carry on with the fall it had built
        // up.
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::ApplyDetectCollisions()
{
    if (m_Controller == nullptr || m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    // Bit 0x10 of word2 marks detection as switched off: 0x3 becomes 0x13 when off and 0x3 again
    // when on. The other bits are kept.
    data.word2 = m_DetectCollisions ? (data.word2 & ~0x10u) : (data.word2 | 0x10u);
    m_Shape->setSimulationFilterData(data);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    // The wish is kept even without a controller, and Create applies it later.
    m_DetectCollisions = detect;
    ApplyDetectCollisions();
}

// The centre enters the kit only through the start position in the description, so a live
// controller is rebuilt from the transform.
void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetSlopeLimit(float limit)
{
    m_SlopeLimit = limit;
    if (m_Controller != nullptr)
        Create(nullptr);
}

// Clamps the offset to between zero and m_Height, logging an error when it does: with height 2, an
// offset of 3 is stored as 2. A live controller takes the value without a rebuild.
void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ErrorStringObject("Step offset can't be negative", GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ErrorStringObject("Step offset can't be greater than the height of the character controller",
                          GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ErrorStringObject("Skin width can't be negative", GetInstanceID());
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyScaledCapsule();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyScaledCapsule();
}

// Sweeps the capsule by the given displacement and returns the kit's collision flags, or 0 without
// a controller. The hit messages go out before the flags, velocity and transform are updated, so
// scripts called from here still see the values of the previous move.
uint32_t CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    const Vector3f oldPosition = ToVector(m_Controller->getPosition());
    // Drops the geometry the kit kept from earlier sweeps, so this move tests the scene as it is
    // now.
    m_Controller->invalidateCache();
    // The filters hold only a pointer to this copy, so it has to live until the kit's move
    // returns.
    const PxFilterData ownData = m_Shape != nullptr ? m_Shape->getQueryFilterData() : PxFilterData();
    PhysicsManager* manager = GetPhysicsManager();
    const double now = manager != nullptr ? manager->GetSimulatedTime() : 0.0;
    // Measured in simulated physics time, not frame time: 1.00 to 1.02 gives 0.02. It is zero as
    // long as no positive time has been stored, and for a second move within the same physics
    // time.
    const double elapsed = m_LastMoveTime > 0.0 ? now - m_LastMoveTime : 0.0;
    m_LastMoveTime = now;

    ControllerQueryFilter queryFilter(*this);
    PxControllerFilters filters;
    filters.mFilterData = &ownData;
    filters.mFilterCallback = &queryFilter;
    // The prefilter flag is what makes the kit call ControllerQueryFilter. Other controllers are
    // judged separately by the filter on the next line.
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    filters.mCCTFilterCallback = &s_ControllerFilter;
    const uint32_t flags = m_Controller->move(PxVec3(motion.x, motion.y, motion.z), m_MinMoveDistance,
                                              static_cast<float>(elapsed), filters, nullptr);
    // The touches of this move leave the shared report before any script runs, so a move
    // made from a hit callback collects and delivers its own.
    const std::vector<HitRecord> hits = TakePendingHits();
    if (!hits.empty() && m_GameObject != nullptr)
    {
        // An object destroyed from a callback goes at the end of the frame, so the colliders
        // of the later records stay valid.
        const bool disabled = Object::GetDisableImmediateDestruction();
        // The earlier setting is saved and put back on both ways out. A move nested in a callback
        // therefore finds true and restores true, and the outer loop stays protected.
        Object::SetDisableImmediateDestruction(true);
        for (const HitRecord& hit : hits)
        {
            MessageData data;
            data.type = kMessageParamScriptObject;
            data.scriptParameter = ConvertControllerHitToScript(*this, hit.collider, hit.point, hit.normal,
                                                                hit.moveDirection, hit.moveLength);
            m_GameObject->SendMessageAny(kControllerColliderHit, data);
            // A script disabled or destroyed the controller: the move ends here.
            if (m_Controller == nullptr || m_GameObject == nullptr)
            {
                // This early exit leaves m_CollisionFlags, m_Velocity and the transform untouched
                // by this move.
                Object::SetDisableImmediateDestruction(disabled);
                return flags;
            }
        }
        Object::SetDisableImmediateDestruction(disabled);
    }

    m_CollisionFlags = flags;
    // Landing ends the fall, so the speed does not keep growing while the character stands. An
    // upward speed is kept.
    if ((flags & kCollidedBelow) && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    // Read again after the callbacks, which may have moved the controller themselves.
    const Vector3f newPosition = ToVector(m_Controller->getPosition());
    const TimeManager* time = GetTimeManager();
    // The velocity comes from the distance really covered, not the one requested: 0.1 units at an
    // inverse frame time of 50 gives 5, and a fully blocked move gives 0.
    m_Velocity = (newPosition - oldPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    if (m_GameObject != nullptr)
    {
        // Makes TransformChanged ignore the write below; otherwise it would set the controller's
        // position again and clear m_VerticalSpeed after every move.
        m_MovingTransform = true;
        // The kit's position is the centre of the capsule, so m_Center is passed along to place
        // the object's origin.
        m_GameObject->GetComponentTransform().SetPositionWithLocalOffset(newPosition, m_Center);
        m_MovingTransform = false;
    }
    return flags;
}

// Moves at a horizontal speed and adds gravity itself; speed.y is ignored. Returns whether the
// character is on the ground according to the latest stored flags.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
    // Gravity of -9.81 over 0.02 seconds adds -0.1962. On the ground Move clears the speed again,
    // so each call still presses down a little and the ground contact is found anew.
    m_VerticalSpeed += gravity.y * dt;
    Vector3f velocity;
    // These flags come from the previous move. While grounded, the horizontal speed is remembered;
    // in the air the remembered one is used, so the caller cannot steer a fall.
    if (m_CollisionFlags & kCollidedBelow)
    {
        m_SimpleMoveVelocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        velocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
    }
    else
        velocity = Vector3f(m_SimpleMoveVelocity.x, m_VerticalSpeed, m_SimpleMoveVelocity.z);
    Move(velocity * dt);
    return (m_CollisionFlags & kCollidedBelow) != 0;
}

// Moves by the animation's displacement, with the vertical part blended with gravity. A disabled
// component leaves the motion unhandled.
void CharacterController::ApplyRootMotion(Rigidbody::RootMotion& motion)
{
    if (!GetEnabled())
        return;
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    const float gravity = manager != nullptr ? manager->GetGravity().y : 0.0f;
    m_VerticalSpeed += gravity * dt;
    const float weight = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    Vector3f displacement = motion.deltaPosition;
    // The weight runs from 0, animation only, to 1, gravity only. With a speed of -2, a frame of
    // 0.02, an animated rise of 0.1 and weight 0.25 this gives -0.04 * 0.25 + 0.75 * 0.1 = 0.065.
    displacement.y = (m_VerticalSpeed * dt) * weight + (1.0f - weight) * motion.deltaPosition.y;
    Move(displacement);
    // Tested after Move because a hit callback can detach the component from its object.
    if (m_GameObject != nullptr)
        m_GameObject->GetComponentTransform().SetRotation(motion.rotation);
    motion.handled = true;
}
