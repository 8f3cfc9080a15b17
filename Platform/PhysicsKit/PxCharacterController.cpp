#include "Platform/PhysicsKit/PxCharacterController.h"

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <cmath>

namespace physx
{
// Named, so the helpers stay apart from the kit's others in a batched build.
namespace controllerkit
{
const float kMinSize = 1e-05f;
const int kMaxSlideIterations = 4;
// A contact normal whose up part is at most this is a wall or a ceiling, not a slope.
const float kMinWallNormal = 1e-3f;
// How far above the start a move must end on steep ground to count as climbing it.
const double kClimbTolerance = 1e-4;
// A move that starts inside other controllers (one of a crowd whose members overlap, such as
// thousands made in one spot and walking apart) sweeps against at most this many others, the
// nearest to it, and tests at most kMaxCrowdTested leaves of the broad phase's controllers'
// tree, the nearest first (the members it starts inside, which it leaves out, are the
// nearest): otherwise each move of such a crowd would sweep a share of the whole crowd. A move
// that starts inside no other controller takes every one its passes may meet.
const std::size_t kMaxCrowdCandidates = 64;
const std::size_t kMaxCrowdTested = 256;

void ReportControllerError(const char* message)
{
    if (PxPhysics* physics = PxGetPhysics())
    {
        PxFoundation& foundation = physics->getFoundation();
        if (foundation.getErrorLevel() & PxErrorCode::eINVALID_PARAMETER)
            foundation.getErrorCallback().reportError(PxErrorCode::eINVALID_PARAMETER, message, __FILE__, 0);
    }
}

float Length(const PxVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const PxVec3& a, const PxVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

PxVec3 Scaled(const PxVec3& v, float s)
{
    return PxVec3(v.x * s, v.y * s, v.z * s);
}

PxExtendedVec3 Moved(const PxExtendedVec3& p, const PxVec3& direction, float distance)
{
    return PxExtendedVec3(p.x + double(direction.x) * distance, p.y + double(direction.y) * distance,
                          p.z + double(direction.z) * distance);
}

bool FiniteVector(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Kit capsules lie along their local x axis; a controller stands along y.
const PxQuat kUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f);

// The squared distance between an upright capsule core of this half height centred at `from`
// and another controller's.
double CoresDistance2(const PxExtendedVec3& from, float halfHeight, const PxController& other)
{
    const PxExtendedVec3& at = other.getPosition();
    const double dx = at.x - from.x, dz = at.z - from.z;
    const double gap =
        std::max(std::fabs(at.y - from.y) - double(halfHeight) - double(other.getHeight()) * 0.5, 0.0);
    return dx * dx + dz * dz + gap * gap;
}

// The controller's own query filter: skips the own shape and trigger shapes, then asks the
// caller's filter; after the exact test it drops the shapes the capsule already overlaps at the
// start of the sweep (hits at distance 0 without a point), so that a controller pushed into
// things can still move out of them, and then asks the caller's post-filter when it has one.
class SweepFilter : public PxQueryFilterCallback
{
public:
    // The sweep starts at `from` with a capsule of this radius and core half height.
    SweepFilter(const PxShape* own, const PxControllerFilters& filters, const PxControllerManager& manager,
                const PxController& controller, const PxExtendedVec3& from, float radius, float halfHeight)
        : m_Own(own), m_Filters(filters), m_Manager(manager), m_Controller(controller), m_From(from),
          m_Radius(radius), m_HalfHeight(halfHeight)
    {
    }
    PxU32 preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                    PxU32& hitFlags) override
    {
        if (shape == nullptr)
            return PxQueryHitType::eBLOCK;
        if (shape == m_Own || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE))
            return PxQueryHitType::eNONE;
        if (PxController* other = m_Manager.controllerOfActor(actor))
        {
            // Another controller the capsule starts in would be dropped after the exact test
            // whatever the filters say: in a crowd standing in one spot that is every other one,
            // so neither the filters nor the test are asked.
            if (StartsInside(*other))
                return PxQueryHitType::eNONE;
            if (m_Filters.mCCTFilterCallback != nullptr &&
                !m_Filters.mCCTFilterCallback->filter(m_Controller, *other))
                return PxQueryHitType::eNONE;
        }
        if ((m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER) && m_Filters.mFilterCallback != nullptr)
            return m_Filters.mFilterCallback->preFilter(filterData, shape, actor, hitFlags);
        return PxQueryHitType::eBLOCK;
    }
    PxU32 postFilter(const PxFilterData& filterData, const PxLocationHit& hit) override
    {
        if (hit.distance <= 0.0f && !(hit.flags & PxHitFlag::ePOSITION))
            return PxQueryHitType::eNONE;
        if ((m_Filters.mFilterFlags & PxQueryFlag::ePOSTFILTER) && m_Filters.mFilterCallback != nullptr)
            return m_Filters.mFilterCallback->postFilter(filterData, hit);
        return PxQueryHitType::eBLOCK;
    }

private:
    // Both capsules stand upright: their cores are vertical segments, and the capsules overlap
    // (or touch) where the cores come within the sum of the radii.
    bool StartsInside(const PxController& other) const
    {
        const double reach = double(m_Radius) + double(other.getRadius());
        return CoresDistance2(m_From, m_HalfHeight, other) <= reach * reach;
    }

    const PxShape* m_Own;
    const PxControllerFilters& m_Filters;
    const PxControllerManager& m_Manager;
    const PxController& m_Controller;
    const PxExtendedVec3 m_From;
    const float m_Radius;
    const float m_HalfHeight;
};
} // namespace controllerkit

using namespace controllerkit;

bool PxCapsuleControllerDesc::isValid() const
{
    if (type != PxControllerShapeType::eCAPSULE && type != PxControllerShapeType::eBOX)
        return false;
    if (!(scaleCoeff >= 0.0f) || !(volumeGrowth >= 1.0f) || !(density >= 0.0f) || !(slopeLimit >= 0.0f))
        return false;
    if (!(stepOffset >= 0.0f) || !(contactOffset > 0.0f) || material == nullptr)
        return false;
    if (!(radius > 0.0f) || !(height > 0.0f))
        return false;
    return stepOffset <= 2.0f * radius + height;
}

// Manager

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    if (PxGetPhysics() == nullptr)
        return nullptr;
    auto* manager = new PxControllerManager();
    manager->m_Scene = &scene;
    return manager;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& description)
{
    PxPhysics* physics = PxGetPhysics();
    if (!description.isValid() || physics == nullptr)
    {
        ReportControllerError("PxControllerManager::createController: the descriptor is not valid");
        return nullptr;
    }
    auto* controller = new PxController();
    controller->m_Manager = this;
    controller->m_Report = description.reportCallback;
    controller->m_UserData = description.userData;
    controller->m_Position = description.position;
    controller->m_Radius = description.radius;
    controller->m_Height = description.height;
    controller->m_StepOffset = description.stepOffset;
    controller->m_ContactOffset = description.contactOffset;
    controller->m_SlopeLimit = description.slopeLimit;
    controller->m_Actor = physics->createRigidDynamic(PxTransform());
    if (controller->m_Actor == nullptr)
    {
        delete controller;
        return nullptr;
    }
    controller->m_Actor->impl()->controller = controller;
    controller->m_Actor->impl()->controllerOwner = this;
    m_LeastRadius = std::min(m_LeastRadius, description.radius);
    m_LeastHeight = std::min(m_LeastHeight, description.height);
    controller->m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxMaterial* material = description.material;
    controller->m_Shape = controller->m_Actor->createShape(
        PxCapsuleGeometry(description.radius, description.height * 0.5f), &material, 1,
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    if (controller->m_Shape == nullptr)
    {
        controller->m_Actor->release();
        delete controller;
        return nullptr;
    }
    controller->m_Shape->setLocalPose(PxTransform(PxVec3(0.0f, 0.0f, 0.0f), kUpright));
    controller->UpdatePose();
    m_Scene->addActor(*controller->m_Actor);
    controller->m_Index = m_Controllers.size();
    m_Controllers.push_back(controller);
    return controller;
}

PxController* PxControllerManager::controllerOfActor(const PxRigidActor* actor) const
{
    // The actor knows the controller it is the body of; one of another manager is not ours.
    if (actor == nullptr || actor->impl() == nullptr)
        return nullptr;
    PxController* controller = actor->impl()->controller;
    return controller != nullptr && controller->m_Manager == this ? controller : nullptr;
}

void PxControllerManager::release()
{
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
    delete this;
}

// Controller

void PxController::release()
{
    auto& list = m_Manager->m_Controllers;
    if (m_Index < list.size() && list[m_Index] == this)
    {
        list[m_Index] = list.back();
        list[m_Index]->m_Index = m_Index;
        list.pop_back();
    }
    if (m_Actor != nullptr)
    {
        m_Actor->impl()->controller = nullptr;
        m_Actor->impl()->controllerOwner = nullptr;
        m_Actor->release();
    }
    delete this;
}

void PxController::invalidateCache() {}

void PxController::UpdateShape()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
}

void PxController::UpdatePose()
{
    m_Actor->setGlobalPose(
        PxTransform(PxVec3(static_cast<float>(m_Position.x), static_cast<float>(m_Position.y),
                           static_cast<float>(m_Position.z)),
                    PxQuat()),
        true);
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Position = position;
    UpdatePose();
    return true;
}

bool PxController::setRadius(float radius)
{
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return false;
    m_Radius = radius;
    m_Manager->m_LeastRadius = std::min(m_Manager->m_LeastRadius, radius);
    UpdateShape();
    return true;
}

bool PxController::setHeight(float height)
{
    if (!(height > 0.0f) || !std::isfinite(height))
        return false;
    m_Height = height;
    m_Manager->m_LeastHeight = std::min(m_Manager->m_LeastHeight, height);
    UpdateShape();
    return true;
}

bool PxController::Sweep(const std::vector<PxRigidActor*>& near, const PxExtendedVec3& from,
                         const PxVec3& direction, float distance, const PxControllerFilters& filters,
                         PxSweepHit& hit) const
{
    const PxTransform pose(
        PxVec3(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z)), kUpright);
    const float radius = std::max(m_Radius, kMinSize), halfHeight = std::max(m_Height, kMinSize) * 0.5f;
    const PxGeometry capsule = PxCapsuleGeometry(radius, halfHeight);
    SweepFilter filter(m_Shape, filters, *m_Manager, *this, from, radius, halfHeight);
    PxQueryFilterData data;
    if (filters.mFilterData != nullptr)
        data.data = *filters.mFilterData;
    // The post-filter drops the shapes the capsule starts in, however many there are: one pass
    // finds the nearest of the rest (the floor under a crowd standing in one spot).
    data.flags = (filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) |
                 PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
    PxSweepBuffer buffer;
    if (!SweepAmong(m_Manager->getScene(), near, capsule, pose, direction, distance, buffer,
                    PxHitFlag::eDEFAULT, data, &filter) ||
        !buffer.hasBlock)
        return false;
    hit = buffer.block;
    return true;
}

void PxController::Report(const PxSweepHit& hit, const PxVec3& direction, float length)
{
    if (m_Report == nullptr)
        return;
    if (PxController* other = m_Manager->controllerOfActor(hit.actor))
    {
        PxControllersHit record;
        record.controller = this;
        record.other = other;
        record.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
        record.worldNormal = hit.normal;
        record.dir = direction;
        record.length = length;
        m_Report->onControllerHit(record);
        return;
    }
    PxControllerShapeHit record;
    record.controller = this;
    record.shape = hit.shape;
    record.actor = hit.actor;
    record.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
    record.worldNormal = hit.normal;
    record.dir = direction;
    record.length = length;
    m_Report->onShapeHit(record);
}

bool PxController::Walkable(const PxVec3& normal) const
{
    // A normal pointing down (a ceiling) or level with the up axis is no slope at all.
    return !(normal.y > kMinWallNormal) || normal.y >= m_SlopeLimit;
}

PxU32 PxController::RunPasses(const std::vector<PxRigidActor*>& near, const PxVec3& displacement, float step,
                              float minDistance, bool steepIsWall, const PxControllerFilters& filters,
                              PxExtendedVec3& position, std::vector<Touch>& touches, bool& tooHigh,
                              bool& tooSteep) const
{
    PxU32 flags = 0;
    tooHigh = false;
    tooSteep = false;
    const PxVec3 up(0.0f, 1.0f, 0.0f);
    const PxVec3 side(displacement.x, 0.0f, displacement.z);
    const float rise = std::max(displacement.y, 0.0f);
    const float upDistance = rise + step;
    const float downDistance = std::max(-displacement.y, 0.0f) + step;
    // The lowest point of the capsule before the move: contacts above it by more than the step
    // offset are walls or edges, not steps.
    const double bottom = m_Position.y - double(m_Height) * 0.5 - double(m_Radius);
    PxSweepHit hit;

    // Up.
    if (upDistance > 0.0f)
    {
        float moved = upDistance;
        if (Sweep(near, position, up, upDistance + m_ContactOffset, filters, hit))
        {
            moved = std::clamp(hit.distance - m_ContactOffset, 0.0f, upDistance);
            if (rise > 0.0f && hit.distance - m_ContactOffset < rise)
            {
                flags |= PxControllerCollisionFlag::eCOLLISION_UP;
                touches.push_back(Touch{hit, up, upDistance});
            }
        }
        position = Moved(position, up, moved);
    }

    // Sideways, sliding along what is met.
    PxVec3 remaining = side;
    for (int i = 0; i < kMaxSlideIterations; ++i)
    {
        const float length = Length(remaining);
        // What is left after a contact goes on only while it is worth a move.
        if (!(length > 1e-6f) || (i > 0 && length < minDistance))
            break;
        const PxVec3 direction = Scaled(remaining, 1.0f / length);
        if (!Sweep(near, position, direction, length + m_ContactOffset, filters, hit))
        {
            position = Moved(position, direction, length);
            break;
        }
        if (step > 0.0f && double(hit.position.y) > bottom + double(m_StepOffset))
            tooHigh = true;
        if (!steepIsWall && !Walkable(hit.normal))
            tooSteep = true;
        const float moved = std::clamp(hit.distance - m_ContactOffset, 0.0f, length);
        position = Moved(position, direction, moved);
        flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
        touches.push_back(Touch{hit, direction, length});
        remaining = Scaled(direction, length - moved);
        // Slide along the wall: drop the part of the rest that goes into it (sideways only).
        PxVec3 normal(hit.normal.x, 0.0f, hit.normal.z);
        const float normalLength = Length(normal);
        if (!(normalLength > 1e-6f))
            break;
        normal = Scaled(normal, 1.0f / normalLength);
        const float into = Dot(remaining, normal);
        if (into < 0.0f)
            remaining = PxVec3(remaining.x - normal.x * into, 0.0f, remaining.z - normal.z * into);
    }

    // Down.
    if (downDistance > 0.0f)
    {
        const PxVec3 down(0.0f, -1.0f, 0.0f);
        float moved = downDistance;
        if (Sweep(near, position, down, downDistance + m_ContactOffset, filters, hit))
        {
            moved = std::clamp(hit.distance - m_ContactOffset, 0.0f, downDistance);
            // Ground found higher than a step (an edge the round bottom came down on).
            if (step > 0.0f && double(hit.position.y) > bottom + double(m_StepOffset) + double(rise))
                tooHigh = true;
            // Ground too steep to walk on, met above where the move started: the move climbed
            // it through the step pass.
            if (!steepIsWall && !Walkable(hit.normal) &&
                position.y - double(moved) > m_Position.y + kClimbTolerance)
                tooSteep = true;
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            touches.push_back(Touch{hit, down, downDistance});
        }
        position = Moved(position, down, moved);
    }
    return flags;
}

PxBounds3 PxController::MoveBounds(const PxVec3& displacement, float step) const
{
    // The passes start at the position, climb at most the rise and the step, slide sideways at
    // most the length of the sideways part in all, come down at most the fall and the step below
    // the start, and each sweep reaches the contact offset beyond where it stops.
    const double sideways =
        std::sqrt(double(displacement.x) * displacement.x + double(displacement.z) * displacement.z);
    const double up = std::max(displacement.y, 0.0f) + double(step);
    const double down = std::max(-displacement.y, 0.0f) + double(step);
    const double radius = std::max(m_Radius, kMinSize), half = std::max(m_Height, kMinSize) * 0.5;
    // Room for the rounding of positions far out and of Bullet's bounds.
    const double slack =
        0.05 + 1e-5 * std::max({std::fabs(m_Position.x), std::fabs(m_Position.y), std::fabs(m_Position.z)});
    const double across = radius + sideways + m_ContactOffset + slack;
    const double reach = radius + half + m_ContactOffset + slack;
    PxBounds3 bounds;
    bounds.minimum = PxVec3(float(m_Position.x - across), float(m_Position.y - reach - down),
                            float(m_Position.z - across));
    bounds.maximum =
        PxVec3(float(m_Position.x + across), float(m_Position.y + reach + up), float(m_Position.z + across));
    return bounds;
}

PxController::Crowd PxController::CrowdOfMove(const PxVec3& displacement, float step) const
{
    // Every sweep of the move starts at most the sideways length of the move from the position
    // across, and between the position and the rise and the step above it (the up pass goes
    // first, the slide keeps the height, the down pass starts where those ended): another
    // controller whose core stays within the sum of the radii from every such start is one the
    // capsule starts in at every sweep, which the filter would drop each time. In a crowd
    // standing in one spot that is nearly everything the box holds, so it is left out before
    // the list is sorted. No sweep reaches further across than the sideways length and the
    // contact offset beyond the position: a controller whose core lies further than the sum of
    // the radii beyond that is met by none (a crowd walking apart holds many of them in the
    // corners of the move's box). A millimetre across and up covers the rounding of the starts.
    const double sideways =
        std::sqrt(double(displacement.x) * displacement.x + double(displacement.z) * displacement.z);
    return Crowd{this,
                 sideways + 1e-3,
                 sideways + double(m_ContactOffset) + 1e-3,
                 std::max(displacement.y, 0.0f) + double(step) + 1e-3,
                 std::max(m_Radius, kMinSize),
                 std::max(m_Height, kMinSize) * 0.5f};
}

bool PxController::InCrowd(const void* context, const PxActorImpl& actor)
{
    const Crowd& crowd = *static_cast<const Crowd*>(context);
    const PxController* other = actor.controller;
    // The mover's own body, which its sweeps pass over, is left out too (it would take a place
    // among the nearest of a crowded move's candidates).
    if (other == crowd.mover)
        return true;
    if (other == nullptr || other->m_Manager != crowd.mover->m_Manager)
        return false;
    // The farthest start across, and the largest gap between the cores along the height over
    // the starts' heights (the lowest start or the highest is the farthest from the other).
    const PxExtendedVec3& at = crowd.mover->m_Position;
    const PxExtendedVec3& to = other->m_Position;
    const double dx = to.x - at.x, dz = to.z - at.z;
    const double apart = std::sqrt(dx * dx + dz * dz);
    const double reach = double(crowd.radius) + double(other->m_Radius);
    if (apart > reach + crowd.beyond)
        return true;
    const double across = apart + crowd.sideways;
    const double along = std::max(std::fabs(to.y - at.y), std::fabs(to.y - (at.y + crowd.rise)));
    const double gap = std::max(along - double(crowd.halfHeight) - double(other->m_Height) * 0.5, 0.0);
    if (!(across * across + gap * gap < reach * reach))
        return false;
    crowd.startsInside = true;
    return true;
}

bool PxController::CrowdWithin(const void* context, const PxVec3& minimum, const PxVec3& maximum)
{
    // A controller whose bounds lie in the box has its core in the box less its radius, which
    // is at least the least radius of the manager's controllers, and its core is at least the
    // least height long (the world's bounds add a contact threshold besides: room for
    // rounding). When InCrowd's test holds for the farthest such core from every start, it
    // holds for every one of them.
    const Crowd& crowd = *static_cast<const Crowd*>(context);
    const PxControllerManager& manager = *crowd.mover->m_Manager;
    const double least = manager.m_LeastRadius, core = manager.m_LeastHeight;
    const double reach = double(crowd.radius) + least;
    // A box wider across than the reach on both sides holds cores beyond it (most parts of the
    // tree a move meets away from a crowd).
    if (double(maximum.x) - double(minimum.x) - 2.0 * least > 2.0 * reach ||
        double(maximum.z) - double(minimum.z) - 2.0 * least > 2.0 * reach)
        return false;
    const PxExtendedVec3& at = crowd.mover->m_Position;
    const auto farthest = [least](double low, double high, double from)
    { return std::max(std::fabs(low + least - from), std::fabs(high - least - from)); };
    const double dx = farthest(minimum.x, maximum.x, at.x), dz = farthest(minimum.z, maximum.z, at.z);
    const double across = std::sqrt(dx * dx + dz * dz) + crowd.sideways;
    // A core lies between the box's bottom and top less the radius; its top is at least the
    // core's length above that bottom, its bottom at least as far below that top.
    const double bottom = double(minimum.y) + least, top = double(maximum.y) - least;
    const double gap = std::max({0.0, (top - core) - (at.y + crowd.halfHeight),
                                 (at.y + crowd.rise - crowd.halfHeight) - (bottom + core)});
    if (!(across * across + gap * gap < reach * reach))
        return false;
    // A part of the tree holds at least one controller.
    crowd.startsInside = true;
    return true;
}

double PxController::CrowdDistance2(const void* context, const PxActorImpl& actor)
{
    const PxExtendedVec3& at = static_cast<const Crowd*>(context)->mover->m_Position;
    const PxExtendedVec3& to = actor.controller->m_Position;
    const double dx = to.x - at.x, dy = to.y - at.y, dz = to.z - at.z;
    return dx * dx + dy * dy + dz * dz;
}

PxU32 PxController::move(const PxVec3& displacement, float minDistance, float,
                         const PxControllerFilters& filters, const void*)
{
    if (!FiniteVector(displacement))
    {
        ReportControllerError("PxController::move: the displacement is not valid");
        return 0;
    }
    if (Length(displacement) < minDistance)
        return 0;
    // The step offset is climbed only by a move that goes sideways.
    const bool sideways = displacement.x != 0.0f || displacement.z != 0.0f;
    float step = sideways ? std::max(m_StepOffset, 0.0f) : 0.0f;
    PxExtendedVec3 position = m_Position;
    std::vector<Touch> touches;
    bool tooHigh = false;
    bool tooSteep = false;
    // What every pass may meet, found once for the move: the manager's list unless a move is
    // already using it (one made from a filter callback).
    std::vector<PxRigidActor*> ownList;
    const bool shared = !m_Manager->m_NearInUse;
    m_Manager->m_NearInUse = true;
    const Crowd crowd = CrowdOfMove(displacement, step);
    const PxBounds3 bounds = MoveBounds(displacement, step);
    const CandidateLeaveOut leaveOut{&PxController::InCrowd,
                                     &crowd,
                                     &PxController::CrowdWithin,
                                     m_Manager,
                                     kMaxCrowdCandidates,
                                     kMaxCrowdTested,
                                     PxVec3(float(m_Position.x), float(m_Position.y), float(m_Position.z)),
                                     &PxController::CrowdDistance2,
                                     &crowd.startsInside,
                                     m_Crowded};
    const std::vector<PxRigidActor*>& near =
        CandidatesNear(m_Manager->getScene(), bounds, shared ? m_Manager->m_Near : ownList, &leaveOut);
    PxU32 flags = RunPasses(near, displacement, step, minDistance, false, filters, position, touches, tooHigh,
                            tooSteep);
    if (tooHigh || tooSteep)
    {
        // Something higher than a step, or a slope steeper than the limit, was met: the move
        // goes again without stepping up and with steep slopes taken as walls, so the capsule
        // slides along their foot instead of creeping up them. Going down one stays free.
        position = m_Position;
        touches.clear();
        flags = RunPasses(near, displacement, 0.0f, minDistance, true, filters, position, touches, tooHigh,
                          tooSteep);
    }
    m_Crowded = crowd.startsInside;
    if (shared)
        m_Manager->m_NearInUse = false;
    m_Position = position;
    UpdatePose();
    for (const Touch& touch : touches)
        Report(touch.hit, touch.direction, touch.length);
    return flags;
}
} // namespace physx
