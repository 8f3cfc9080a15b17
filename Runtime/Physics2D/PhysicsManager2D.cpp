/*
 * Runs the 2D solver against the scene: SetupPhysics2DModule publishes the manager,
 * Physics2DWorldState::Create then caches it beside a new solver world in one static record and
 * installs two player-loop hooks that find the manager through that record. The fixed-step hook
 * runs the effectors, shifts the stored poses, simulates, copies the solver poses to the
 * transforms and only then dispatches contact messages. The update hook blends or extrapolates
 * between the poses which the fixed step stored. The record owns the world, the tracker and the
 * filter but only borrows the manager, so it has to be torn down before the manager is deleted.
 */
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
// The tracker and filter are embedded, so their addresses hold while worlds are destroyed and
// rebuilt. The world is given pointers to both and therefore has to die before the record. The
// manager is borrowed and is not deleted with the record.
struct WorldStateRecord
{
    PhysicsManager2D* manager = nullptr;
    SolverWorld2D* world = nullptr;
    SolverBody2D* groundBody = nullptr;
    ContactTracker2D tracker;
    ColliderContactFilter2D filter;
};

// Null before Create and after Destroy; the accessors below turn that into a null answer, which
// callers test for.
WorldStateRecord* s_State = nullptr;

// Allocates with at least 16-byte alignment (a type aligned to 8 gets 16, one aligned to 64 keeps
// 64) and constructs in place. Returns null when the allocation fails. The object has to be
// released by DeleteUnder with the same label.
template <class T> T* NewUnder(MemLabelId label)
{
    void* memory =
        malloc_internal(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, 0, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T() : nullptr;
}

template <class T> void DeleteUnder(T* object, MemLabelId label)
{
    if (object == nullptr)
        return;
    // The object was built by placement new in labelled memory, so destruction and release are two
    // separate steps and plain delete must not be used.
    object->~T();
    free_alloc_internal(object, label);
}

// The manager is looked up on each call, so the hook does nothing while there is no world state or
// no manager in it.
void Physics2DFixedUpdateHook()
{
    if (PhysicsManager2D* manager = Physics2DWorldState::GetManager())
        manager->SimulateFixedStep();
}

void Physics2DUpdateHook()
{
    if (PhysicsManager2D* manager = Physics2DWorldState::GetManager())
        manager->Interpolate();
}

bool Finite(float value)
{
    return IsFinite2D(value);
}

// Steps back from the embedded link to the state that contains it. Valid only for nodes that are
// an InterpolationState2D's link; a list head has no state around it, so walks must stop before
// converting the head.
InterpolationState2D* StateFromLink(ListNode2D* node)
{
    return reinterpret_cast<InterpolationState2D*>(reinterpret_cast<char*>(node) -
                                                   offsetof(InterpolationState2D, link));
}
} // namespace

// Lists

void ListNode2D::Unlink()
{
    if (!IsLinked())
        return;
    prev->next = next;
    next->prev = prev;
    // A null next is what IsLinked tests, so clearing the pointers makes a second Unlink harmless.
    prev = next = nullptr;
}

void ListNode2D::AppendTo(ListNode2D& head)
{
    // Leaving the current list first lets a node be moved to another list, or to the end of the
    // same one, with a single call.
    Unlink();
    // In a circular list head.prev is the tail, and in an empty list it is the head itself, so the
    // same four writes serve both cases. head.prev may be overwritten only after the old tail has
    // been linked to this node.
    prev = head.prev;
    next = &head;
    head.prev->next = this;
    head.prev = this;
}

// Interpolation state

void InterpolationState2D::Reset(bool withPose)
{
    // Without a valid flag InterpolateAt skips the body until the next Shift. Passing true also
    // collapses both stored poses onto the last written one, so a later blend does not start from
    // an outdated place.
    valid = false;
    if (withPose)
    {
        previousPosition = currentPosition = writtenPosition;
        previousRotation = currentRotation = writtenRotation;
    }
}

// Runs before the solver step: the last result becomes the start of the blend and WriteBack then
// overwrites the current pose. For a body that WriteBack skips because it sleeps, both poses stay
// equal.
void InterpolationState2D::Shift()
{
    previousPosition = currentPosition;
    previousRotation = currentRotation;
    valid = true;
}

void InterpolationState2D::RestoreMovePosition()
{
    if (!movePositionPending)
        return;
    // Cleared before the body is looked up, so a pending move is dropped even when the solver body
    // has gone.
    movePositionPending = false;
    SolverBody2D* body = owner != nullptr ? owner->GetBody() : nullptr;
    if (body == nullptr)
        return;
    if (body->m_Type != kSolverStaticBody)
    {
        body->m_LinearVelocity = savedVelocity;
        // Waking only for a non-zero velocity lets a body that was at rest before the move stay
        // asleep.
        if (savedVelocity.x != 0.0f || savedVelocity.y != 0.0f)
            body->Wake();
    }
    // The damping is read again from the component instead of from a saved copy, so a drag value
    // changed during the move takes effect.
    body->m_LinearDamping = owner->GetLinearDrag();
}

void InterpolationState2D::RestoreMoveRotation()
{
    if (!moveRotationPending)
        return;
    moveRotationPending = false;
    SolverBody2D* body = owner != nullptr ? owner->GetBody() : nullptr;
    if (body == nullptr)
        return;
    // Static bodies and bodies with fixed rotation get no angular velocity back; the damping below
    // is restored for them all the same.
    if (body->m_Type != kSolverStaticBody && (body->m_Flags & SolverBody2D::kFixedRotation) == 0)
    {
        body->m_AngularVelocity = savedAngularVelocity;
        if (savedAngularVelocity != 0.0f)
            body->Wake();
    }
    body->m_AngularDamping = owner->GetAngularDrag();
}

// Rotation helpers

float QuaternionToZAngle2D(const Quaternionf& q)
{
    float z = q.z, w = q.w;
    // q and -q are the same rotation. With w non-negative the result stays within -pi to pi: z =
    // 0.707, w = -0.707 would give 270 degrees, but after the flip it gives the equivalent -90
    // degrees.
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}

Quaternionf ZOnlyRotation2D(const Quaternionf& q)
{
    const float half = 0.5f * QuaternionToZAngle2D(q);
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Splits the rotation into a tilt followed by a turn about z, cancels that turn and applies the
// new one. A rotation of 30 degrees about z given an angle of pi / 2 ends at 90 degrees, not 120,
// because the old turn is removed first.
Quaternionf ReplaceTwistRotation(const Quaternionf& rotation, float angle)
{
    Quaternionf q = rotation;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    const Quaternionf twist = ZOnlyRotation2D(q);
    // For a unit quaternion the conjugate is the inverse, and with only z and w set that means
    // negating z.
    const Quaternionf inverseTwist(0.0f, 0.0f, -twist.z, twist.w);
    const float half = 0.5f * angle;
    const Quaternionf turn(0.0f, 0.0f, std::sin(half), std::cos(half));
    return turn * inverseTwist * q;
}

// Manager

PhysicsManager2D::PhysicsManager2D()
{
    // A head has to point at itself before use: walks end on returning to the head, and AppendTo
    // dereferences head.prev, which is null by default.
    for (ListNode2D& head : m_DepthLists)
        head.MakeHead();
    m_InterpolationList.MakeHead();
    m_EffectorList.MakeHead();
    Object::FindAllDerivedClasses(Collider2D::GetClassIDStatic(), m_ColliderClasses, false);
}

PhysicsManager2D::~PhysicsManager2D()
{
    // The members stay as they are; only the heads forget them.
    for (ListNode2D& head : m_DepthLists)
        head.MakeHead();
    m_InterpolationList.MakeHead();
    m_EffectorList.MakeHead();
}

MonoObject* PhysicsManager2D::ConvertContactToMono(const MessageData& data)
{
    const ContactRecord2D* record = data.GetDataPtr<ContactRecord2D>();
    return record != nullptr ? CreateCollisionObject(*record) : nullptr;
}

bool PhysicsManager2D::GetRayIntersectionFirst(const Vector3f& origin, const Vector3f& direction,
                                               float distance, int layerMask, RaycastHit2D& hit) const
{
    return PhysicsQuery2D::GetRayIntersection(origin, direction, distance, layerMask, &hit, 1) == 1;
}

Zelva::GameObject* PhysicsManager2D::GetHitGameObject(const RaycastHit2D& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

// Files the body by the depth its transform has at the time of the call; a later change of depth
// needs another call, which moves the body because AppendTo unlinks first. Without a transform the
// depth is 0.
void PhysicsManager2D::AddRigidbody(Rigidbody2D& body)
{
    int depth = 0;
    if (Zelva::GameObject* go = body.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            depth = GetTransformDepth(*transform);
    // Depths beyond the last list share it: a depth of 70 goes to list 63, where the order is that
    // of adding.
    depth = std::clamp(depth, 0, kDepthListCount - 1);
    body.GetDepthLink().AppendTo(m_DepthLists[depth]);
    // The interpolation list is not edited here; the next WriteBack rebuilds it in depth order.
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthLink().Unlink();
    // The interpolation link has to go at once, since InterpolateAt may walk that list and use
    // each state's owner before the next WriteBack rebuilds it.
    body.GetInterpolationState().link.Unlink();
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::CollectRigidbodies(std::vector<Rigidbody2D*>& out) const
{
    for (const ListNode2D& head : m_DepthLists)
        for (ListNode2D* n = head.next; n != &head; n = n->next)
            out.push_back(Rigidbody2D::FromDepthLink(n));
}

// The order of the phases matters: effectors act before the solver step, poses are shifted before
// WriteBack replaces them, and messages go out last so that their receivers see the new
// transforms. Returns without doing anything when there is no world.
void PhysicsManager2D::SimulateFixedStep()
{
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    if (world == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    // The fallback values here and below (0.02 s, 8 and 3 iterations) apply only while the time
    // manager or the settings object does not exist.
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;

    for (ListNode2D* n = m_EffectorList.next; n != &m_EffectorList;)
    {
        Effector2D* effector = Effector2D::FromLink(n);
        // The successor is taken before the call, so the effector may unlink itself while it
        // handles the step.
        n = n->next;
        if (!effector->GetRecords().empty())
            effector->OnFixedStep(dt);
    }

    for (ListNode2D* n = m_InterpolationList.next; n != &m_InterpolationList; n = n->next)
    {
        InterpolationState2D* state = StateFromLink(n);
        if (!state->owner->IsSimulated())
            continue;
        // The list dates from an earlier WriteBack, so a body on it may have had its interpolation
        // turned off since; its stored poses are then marked invalid instead of shifted.
        if (state->owner->GetInterpolation() != 0)
            state->Shift();
        else
            state->Reset(false);
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
    const int positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
    world->Simulate(dt, velocityIterations, positionIterations);

    WriteBack();

    // Immediate destruction is held off while the tracker walks its messages, because the
    // receivers may ask to destroy objects it still refers to. The former value is put back, not
    // simply false, so an outer caller's setting survives.
    const bool disabled = Object::GetDisableImmediateDestruction();
    Object::SetDisableImmediateDestruction(true);
    if (ContactTracker2D* tracker = Physics2DWorldState::GetTracker())
        tracker->DispatchMessages();
    Object::SetDisableImmediateDestruction(disabled);
}

// Copies the solver's poses into the transforms in order of depth. Writing a parent also moves its
// children, so a child must be written after it to end at its own solver pose.
void PhysicsManager2D::WriteBack()
{
    SetTransformMessagesEnabled(false);
    // A dirty list is emptied here and refilled in the walk below, which gives it the same order
    // by depth as the write-back.
    if (m_InterpolationListDirty)
        while (m_InterpolationList.next != &m_InterpolationList)
            m_InterpolationList.next->Unlink();
    for (ListNode2D& head : m_DepthLists)
    {
        for (ListNode2D* n = head.next; n != &head;)
        {
            ListNode2D* next = n->next;
            Rigidbody2D* rb = Rigidbody2D::FromDepthLink(n);
            n = next;
            // Bodies that are not simulated keep their pending moves and stay out of a rebuilt
            // interpolation list. The steps below rely on a simulated body having a solver body.
            if (!rb->IsSimulated())
                continue;
            InterpolationState2D& state = rb->GetInterpolationState();
            // The restores come before the awake test, so a kinematic move ends after one step
            // even if the body fell asleep in it, and a body woken by its restored velocity is
            // still considered for writing.
            state.RestoreMovePosition();
            state.RestoreMoveRotation();
            // Sleeping bodies are added too. The dirty flag is cleared after this pass, so one
            // left out now would not be interpolated after waking until something else marked the
            // list dirty.
            if (m_InterpolationListDirty && rb->GetInterpolation() != 0)
                state.link.AppendTo(m_InterpolationList);
            SolverBody2D* body = rb->GetBody();
            if (!body->IsAwake())
                continue;
            // One NaN or infinite value among the three is enough for a reset, which happens
            // before the pose is read for the transform.
            if (!Finite(body->GetPosition().x) || !Finite(body->GetPosition().y) || !Finite(body->GetAngle()))
                rb->ResetBody();
            Transform* transform = rb->GetGameObject().QueryComponentTransform();
            if (transform == nullptr)
                continue;
            // The solver works in the plane, so z is kept from the transform, and the rotation
            // below likewise keeps its tilt.
            Vector3f position = transform->GetPosition();
            position.x = body->GetPosition().x;
            position.y = body->GetPosition().y;
            const Quaternionf rotation = ReplaceTwistRotation(transform->GetRotation(), body->GetAngle());
            // Raised around the transform write so that the change can be told from one made by
            // other code.
            state.writingTransform = true;
            transform->SetPositionAndRotationSafe(position, rotation);
            // The current pose is the step's result, which the next Shift turns into the start of
            // a blend; the written pose records what was last put into the transform.
            state.writtenPosition = state.currentPosition = position;
            state.writtenRotation = state.currentRotation = rotation;
            state.writingTransform = false;
        }
    }
    // Lowered only after the whole walk, because the flag is tested for each body inside it.
    m_InterpolationListDirty = false;
    SetTransformMessagesEnabled(true);
}

void PhysicsManager2D::Interpolate()
{
    if (m_InterpolationList.next == &m_InterpolationList)
        return;
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    // Both times are doubles in the time manager; they are rounded to floats before they
    // are subtracted.
    InterpolateAt(static_cast<float>(time->GetCurTime()), static_cast<float>(time->GetFixedTime()),
                  time->GetFixedDeltaTime());
}

// Mode 1 draws the body between its last two steps; any other non-zero mode projects it ahead of
// the last step. Nothing here touches the solver bodies.
void PhysicsManager2D::InterpolateAt(float now, float fixedTime, float fixedDt)
{
    if (m_InterpolationList.next == &m_InterpolationList)
        return;
    SetTransformMessagesEnabled(false);
    // Restored at the end together with the general flag; the loop skips bodies with continue, not
    // return, so both are always raised again.
    m_RigidbodyTransformMessagesEnabled = false;
    for (ListNode2D* n = m_InterpolationList.next; n != &m_InterpolationList; n = n->next)
    {
        InterpolationState2D* state = StateFromLink(n);
        Rigidbody2D* rb = state->owner;
        const int mode = rb->GetInterpolation();
        // An invalid state has had no Shift since it was reset or created, so its previous pose
        // cannot be blended from yet.
        if (!rb->IsSimulated() || !state->valid || mode == 0 || rb->IsSleeping())
            continue;
        Transform* transform = rb->GetGameObject().QueryComponentTransform();
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        // z is read from the transform each frame, so a z set by other code between steps is kept.
        const float presentZ = transform->GetPosition().z;
        if (mode == 1)
        {
            // With the last step at 1.02, a step of 0.02 and now at 1.03, t is 0.5 and the body is
            // shown halfway between the two poses, so it trails the simulation by up to one step.
            // A frame later than a full step is clamped to the current pose, and a zero step
            // length also gives the current pose.
            float t = fixedDt > 0.0f ? (now - fixedTime) / fixedDt : 1.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            position = state->currentPosition * t + state->previousPosition * (1.0f - t);
            position.z = presentZ;
            rotation = Slerp(state->previousRotation, state->currentRotation, t);
        }
        else
        {
            // Starting at x = 2 with a velocity of 3, a frame 0.01 s after the step shows x =
            // 2.03. The time is not clamped, and the rotation stays at that of the last step.
            const float e = now - fixedTime;
            const Vector2f velocity = rb->GetVelocity();
            position = Vector3f(state->currentPosition.x + velocity.x * e,
                                state->currentPosition.y + velocity.y * e, presentZ);
            rotation = state->currentRotation;
        }
        state->writingTransform = true;
        transform->SetPositionAndRotationSafe(position, rotation);
        // Only the written pose changes. Storing the displayed pose as current would make the next
        // Shift start its blend from a pose the solver did not produce.
        state->writtenPosition = position;
        state->writtenRotation = rotation;
        state->writingTransform = false;
    }
    m_RigidbodyTransformMessagesEnabled = true;
    SetTransformMessagesEnabled(true);
}

void PhysicsManager2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    // The smaller instance ID goes first, so both argument orders share one entry: IDs 40 and 12
    // are stored as (12, 40). GetIgnoreCollision must order its key in the same way.
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    const std::pair<int32_t, int32_t> key(a->GetInstanceID(), b->GetInstanceID());
    if (ignore)
        m_IgnoredPairs.insert(key);
    else if (m_IgnoredPairs.erase(key) == 0)
        return;
    // The set alone is only consulted on filtering, so the fixtures of both colliders are
    // refiltered to apply the change to pairs that already exist.
    a->RefilterFixtures();
    b->RefilterFixtures();
}

bool PhysicsManager2D::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    int32_t first = a->GetInstanceID(), second = b->GetInstanceID();
    if (second < first)
        std::swap(first, second);
    return m_IgnoredPairs.count(std::make_pair(first, second)) != 0;
}

// The ID can be on either side of a pair, so the whole set is scanned; erase returns the next
// element, which keeps the iterator usable. No fixtures are refiltered.
void PhysicsManager2D::ForgetCollider(const Collider2D& collider)
{
    const int32_t id = collider.GetInstanceID();
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
        it = (it->first == id || it->second == id) ? m_IgnoredPairs.erase(it) : std::next(it);
}

void PhysicsManager2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr)
        return;
    // The matrix is updated even without a world; the walk below only brings fixtures already in
    // the world into line with it.
    settings->IgnoreLayerCollision(layerA, layerB, ignore);
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    if (world == nullptr)
        return;
    for (SolverBody2D* body = world->m_BodyList; body != nullptr; body = body->m_Next)
    {
        // The ground body is passed over here: it is static. The test for user data protects the
        // cast below.
        if (body->m_Type == kSolverStaticBody || body->m_UserData == nullptr)
            continue;
        const Rigidbody2D* rb = static_cast<Rigidbody2D*>(body->m_UserData);
        const int layer = static_cast<int>(rb->GetGameObject().GetLayer());
        if (layer != layerA && layer != layerB)
            continue;
        for (SolverFixture2D* f = body->m_FixtureList; f != nullptr; f = f->m_Next)
            f->RefreshFilter();
    }
}

bool PhysicsManager2D::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layerA, layerB);
}

bool PhysicsManager2D::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || s_State == nullptr)
        return false;
    return s_State->tracker.IsTouching(a, b);
}

bool PhysicsManager2D::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    if (collider == nullptr || s_State == nullptr)
        return false;
    return s_State->tracker.IsTouchingLayers(collider, layerMask);
}

void PhysicsManager2D::SetPairStatesForCollider(const Collider2D& collider, int state)
{
    if (s_State != nullptr)
        s_State->tracker.SetPairStatesForCollider(collider, state);
}

void PhysicsManager2D::RemovePairsOfCollider(const Collider2D& collider)
{
    if (s_State != nullptr)
        s_State->tracker.RemovePairsOfCollider(collider);
}

void PhysicsManager2D::RemovePairsOfRigidbody(const Rigidbody2D& body)
{
    if (s_State != nullptr)
        s_State->tracker.RemovePairsOfRigidbody(body);
}

// World state

void Physics2DWorldState::Create()
{
    if (s_State != nullptr)
        return;
    WorldStateRecord* record = NewUnder<WorldStateRecord>(kMemPhysics);
    if (record == nullptr)
        return;
    record->manager = static_cast<PhysicsManager2D*>(GetIPhysics2D());
    // Must be set before CreateWorld, which returns at once without a record and stores the world
    // in it.
    s_State = record;
    // A starting gravity only; the settings object passes its own through ApplyGravity.
    CreateWorld(Vector2f(0.0f, -9.81f));
    SetPlayerLoopSlot(kPlayerLoopPhysics2DFixedUpdate, &Physics2DFixedUpdateHook);
    SetPlayerLoopSlot(kPlayerLoopPhysics2DUpdate, &Physics2DUpdateHook);
}

// Overwrites the stored world pointer, so an existing world must be destroyed first, as
// ResetWorldIfEmpty does. If the allocation fails, the record stays without a world and GetWorld
// answers null.
void Physics2DWorldState::CreateWorld(const Vector2f& gravity)
{
    if (s_State == nullptr)
        return;
    void* memory = malloc_internal(sizeof(SolverWorld2D), 16, kMemPhysics2D, 0, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    SolverWorld2D* world = new (memory) SolverWorld2D(gravity);
    world->InstallContactEvents(&s_State->tracker);
    world->InstallPairFilter(&s_State->filter);
    SolverBodyDef2D def;
    def.type = kSolverStaticBody;
    def.sleepAllowed = true;
    def.awake = true;
    def.active = true;
    def.gravityScale = 1.0f;
    s_State->world = world;
    // The ground body counts as one of the world's bodies, which ResetWorldIfEmpty allows for.
    s_State->groundBody = world->CreateBody(&def);
}

void Physics2DWorldState::DestroyWorld()
{
    if (s_State == nullptr || s_State->world == nullptr)
        return;
    // The ground body is destroyed while the world that created it is still alive. The record
    // itself stays, ready for another CreateWorld.
    if (s_State->groundBody != nullptr)
        s_State->world->DestroyBody(s_State->groundBody);
    s_State->groundBody = nullptr;
    s_State->world->~SolverWorld2D();
    free_alloc_internal(s_State->world, kMemPhysics2D);
    s_State->world = nullptr;
}

void Physics2DWorldState::ResetWorldIfEmpty()
{
    if (s_State == nullptr || s_State->world == nullptr)
        return;
    SolverWorld2D* world = s_State->world;
    SolverBody2D* ground = s_State->groundBody;
    // One body is the ground itself, so a count of 1 still means empty, while 2 means that some
    // rigid body remains.
    if (world->m_BodyCount > 1 || world->m_JointCount != 0)
        return;
    // Fixtures or joints hanging on the ground body do not raise the body count, so they are
    // checked separately; rebuilding would destroy them.
    if (ground != nullptr && (ground->m_FixtureList != nullptr || ground->m_JointList != nullptr))
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    DestroyWorld();
    CreateWorld(gravity);
}

void Physics2DWorldState::Destroy()
{
    if (s_State == nullptr)
        return;
    // The hooks go first, so the player loop cannot step a world that is being taken down.
    ClearPlayerLoopSlot(kPlayerLoopPhysics2DFixedUpdate, &Physics2DFixedUpdateHook);
    ClearPlayerLoopSlot(kPlayerLoopPhysics2DUpdate, &Physics2DUpdateHook);
    DestroyWorld();
    WorldStateRecord* record = s_State;
    // DestroyWorld still needs the record, so the pointer is cleared after it, but before the
    // record is deleted: an accessor called from its destructors then finds null, not a
    // half-destroyed record.
    s_State = nullptr;
    DeleteUnder(record, kMemPhysics);
}

SolverWorld2D* Physics2DWorldState::GetWorld()
{
    return s_State != nullptr ? s_State->world : nullptr;
}

SolverBody2D* Physics2DWorldState::GetGroundBody()
{
    return s_State != nullptr ? s_State->groundBody : nullptr;
}

PhysicsManager2D* Physics2DWorldState::GetManager()
{
    return s_State != nullptr ? s_State->manager : nullptr;
}

ContactTracker2D* Physics2DWorldState::GetTracker()
{
    return s_State != nullptr ? &s_State->tracker : nullptr;
}

// Module registration

namespace
{
// These small wrappers register one class each and serve as the plain function pointers that
// RegisterPhysics2DClasses passes on.
void RegisterSettingsOnly()
{
    Physics2DSettings::RegisterClass();
}
void RegisterRigidbodyOnly()
{
    Rigidbody2D::RegisterClass();
}
void RegisterMaterialOnly()
{
    PhysicsMaterial2D::RegisterClass();
}
void RegisterColliderOnly()
{
    Collider2D::RegisterClass();
}
void RegisterPolygonOnly()
{
    PolygonCollider2D::RegisterClass();
}
void RegisterEdgeOnly()
{
    EdgeCollider2D::RegisterClass();
}
void RegisterCircleOnly()
{
    CircleCollider2D::RegisterClass();
}
void RegisterBoxOnly()
{
    BoxCollider2D::RegisterClass();
}
void RegisterJointOnly()
{
    Joint2D::RegisterClass();
}
void RegisterAnchoredJointOnly()
{
    AnchoredJoint2D::RegisterClass();
}
void RegisterDistanceJointOnly()
{
    DistanceJoint2D::RegisterClass();
}
void RegisterSpringJointOnly()
{
    SpringJoint2D::RegisterClass();
}
void RegisterHingeJointOnly()
{
    HingeJoint2D::RegisterClass();
}
void RegisterSliderJointOnly()
{
    SliderJoint2D::RegisterClass();
}
void RegisterWheelJointOnly()
{
    WheelJoint2D::RegisterClass();
}
void RegisterEffectorOnly()
{
    Effector2D::RegisterClass();
}
void RegisterAreaEffectorOnly()
{
    AreaEffector2D::RegisterClass();
}
void RegisterPointEffectorOnly()
{
    PointEffector2D::RegisterClass();
}
void RegisterPlatformEffectorOnly()
{
    PlatformEffector2D::RegisterClass();
}
void RegisterSurfaceEffectorOnly()
{
    SurfaceEffector2D::RegisterClass();
}
void RegisterUpdateBehaviourOnly()
{
    PhysicsUpdateBehaviour2D::RegisterClass();
}
void RegisterConstantForceOnly()
{
    ConstantForce2D::RegisterClass();
}
} // namespace

void RegisterPhysics2DClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work starts, so later calls return at once.
    s_Registered = true;
    GlobalGameManager::RegisterClass();
    // The callbacks are the registration, the initialisation, an unused slot and the clean-up.
    // Only the settings and Joint2D pass a clean-up here.
    RegisterInitializeClassCallback(Physics2DSettings::GetClassIDStatic(), &RegisterSettingsOnly,
                                    &Physics2DSettings::InitializeClass, nullptr,
                                    &Physics2DSettings::CleanupClass);
    RegisterInitializeClassCallback(Rigidbody2D::GetClassIDStatic(), &RegisterRigidbodyOnly,
                                    &Rigidbody2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(PhysicsMaterial2D::GetClassIDStatic(), &RegisterMaterialOnly, nullptr,
                                    nullptr, nullptr);
    // The general collider class comes before its shapes; the joints and effectors below follow
    // the same order, base before derived.
    RegisterInitializeClassCallback(Collider2D::GetClassIDStatic(), &RegisterColliderOnly,
                                    &Collider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(CircleCollider2D::GetClassIDStatic(), &RegisterCircleOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(PolygonCollider2D::GetClassIDStatic(), &RegisterPolygonOnly,
                                    &PolygonCollider2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(BoxCollider2D::GetClassIDStatic(), &RegisterBoxOnly, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(EdgeCollider2D::GetClassIDStatic(), &RegisterEdgeOnly, nullptr, nullptr,
                                    nullptr);
    // The joint components: without their classes a scene's joints would not load.
    RegisterInitializeClassCallback(Joint2D::GetClassIDStatic(), &RegisterJointOnly,
                                    &Joint2D::InitializeClass, nullptr, &Joint2D::CleanupClass);
    RegisterInitializeClassCallback(AnchoredJoint2D::GetClassIDStatic(), &RegisterAnchoredJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(DistanceJoint2D::GetClassIDStatic(), &RegisterDistanceJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(SpringJoint2D::GetClassIDStatic(), &RegisterSpringJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(HingeJoint2D::GetClassIDStatic(), &RegisterHingeJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(SliderJoint2D::GetClassIDStatic(), &RegisterSliderJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(WheelJoint2D::GetClassIDStatic(), &RegisterWheelJointOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(PhysicsUpdateBehaviour2D::GetClassIDStatic(),
                                    &RegisterUpdateBehaviourOnly, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ConstantForce2D::GetClassIDStatic(), &RegisterConstantForceOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(Effector2D::GetClassIDStatic(), &RegisterEffectorOnly, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(AreaEffector2D::GetClassIDStatic(), &RegisterAreaEffectorOnly,
                                    &AreaEffector2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(PointEffector2D::GetClassIDStatic(), &RegisterPointEffectorOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(PlatformEffector2D::GetClassIDStatic(), &RegisterPlatformEffectorOnly,
                                    &PlatformEffector2D::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(SurfaceEffector2D::GetClassIDStatic(), &RegisterSurfaceEffectorOnly,
                                    nullptr, nullptr, nullptr);
}

void SetupPhysics2DModule()
{
    if (GetIPhysics2D() != nullptr)
        return;
    // If the allocation fails the interface stays null, and a later call tries again.
    SetIPhysics2D(NewUnder<PhysicsManager2D>(kMemPhysics2D));
}

// Physics2DWorldState::Destroy has to come first, because its record keeps its own pointer to this
// manager and the hooks use it. The interface is cleared before the deletion so that it does not
// hand out a dying manager; a null manager is accepted.
void CleanupPhysics2DModule()
{
    PhysicsManager2D* manager = static_cast<PhysicsManager2D*>(GetIPhysics2D());
    SetIPhysics2D(nullptr);
    DeleteUnder(manager, kMemPhysics2D);
}
