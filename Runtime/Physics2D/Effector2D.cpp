/*
 * Turns contacts on colliders used by an effector into forces, velocity changes or changed contact
 * properties. EffectorContactBegin looks at both fixtures of a contact, builds a record from the
 * effector's side, stores a copy if the effector needs the fixed step, and hands the record to
 * OnContactAdded if the effector is enabled; EffectorContactEnd removes the copy. The area, point
 * and surface kinds walk these records in OnFixedStep and act on the other body, while the
 * platform kind works in OnContactAdded. Loading writes the fields directly, so CheckConsistency
 * repeats the limits that the setters apply.
 */
#include "Runtime/Physics2D/Effector2D.h"

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>
#include <cstddef>

namespace
{
const float kEffectorRange = 1000000.0f;

float ClampEffector(float value, float lower, float upper)
{
    // The negated comparison also catches NaN, for which a comparison is false: a NaN drag becomes
    // 0 and a NaN force -1000000. A plain value < lower would let NaN through.
    if (!(value >= lower))
        return lower;
    return value > upper ? upper : value;
}

Collider2D* ColliderOfFixture(const SolverFixture2D* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->m_UserData) : nullptr;
}

// Views a contact from one side; first says whether that side is fixture A. With first = false,
// own is fixture B with m_ChildB, and other is fixture A with m_ChildA.
EffectorContactRecord2D RecordFrom(SolverContact2D* contact, bool first)
{
    SolverFixture2D* own = first ? contact->m_FixtureA : contact->m_FixtureB;
    SolverFixture2D* other = first ? contact->m_FixtureB : contact->m_FixtureA;
    EffectorContactRecord2D record;
    record.collider = ColliderOfFixture(own);
    // body is looked up through the collider and may stay null, which later code tests for.
    // otherBody comes straight from the fixture and is used without such a test.
    record.body = record.collider != nullptr ? record.collider->GetBody() : nullptr;
    record.fixture = own;
    record.childIndex = first ? contact->m_ChildA : contact->m_ChildB;
    record.otherCollider = ColliderOfFixture(other);
    record.otherBody = other->m_Body;
    record.otherFixture = other;
    record.otherChildIndex = first ? contact->m_ChildB : contact->m_ChildA;
    // The contact is borrowed, and its address is the key by which EffectorContactEnd finds the
    // record, so a stored record must not outlive it.
    record.contact = contact;
    record.isFirst = first;
    return record;
}

// The effector of a collider that takes part in one.
Effector2D* ActiveEffectorOf(const Collider2D* collider)
{
    // The result may be a disabled effector; callers test GetEnabled themselves, because contacts
    // are recorded for disabled effectors too.
    return collider != nullptr && collider->GetUsedByEffector() ? collider->GetAttachedEffector() : nullptr;
}

// One direction of the pair test: what x's effector says about y. EffectorsAllowPair runs it both
// ways, so either side can refuse.
bool SideAllows(const Collider2D* x, const Collider2D* y)
{
    if (!x->GetUsedByEffector())
        return true;
    const Effector2D* effector = x->GetAttachedEffector();
    if (effector == nullptr || effector->RefusesAllColliders())
        return false;
    // The mask must share a bit with y's layer mask: 0x5 accepts 0x4 and refuses 0x2. Whether the
    // mask is switched on is not asked here; MaskDecides answers that.
    if ((effector->GetColliderMask() & y->GetGameObject().GetLayerMask()) == 0)
        return false;
    // A collider without a body, or with a static one, is refused even when its layer is in the
    // mask.
    const SolverBody2D* body = y->GetBody();
    return body != nullptr && body->m_Type != kSolverStaticBody;
}
} // namespace

// Effector2D

Effector2D::Effector2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Lets FromLink get from a bare list node back to its effector. The pointer stored here and
    // the cast there must name the same type.
    m_Link.holder = this;
}

Effector2D::~Effector2D()
{
    // Without this the manager's list could keep a node inside a destroyed object. The node may
    // never have been linked, as with effectors that need no fixed step.
    m_Link.Unlink();
}

Effector2D* Effector2D::FromLink(ListNode2D* node)
{
    return static_cast<Effector2D*>(node->holder);
}

template <class TransferFunction> void Effector2D::Transfer(TransferFunction& transfer)
{
    // The sequence of calls is the binary layout and the strings name the stored fields, so
    // reordering or renaming changes how existing data loads. Align follows the bool so that the
    // mask starts at an aligned position.
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Effector2D)

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = BitField(0xFFFFFFFFu);
}

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded values bypass SetColliderMask, so the refilter which that setter would start has to
    // happen here.
    if (mode == kDefaultAwakeFromLoad || (mode & 0x4) || (mode & 0x10))
        RefreshColliders();
}

void Effector2D::MainThreadCleanup()
{
    m_Link.Unlink();
    Super::MainThreadCleanup();
}

void Effector2D::AddToManager()
{
    // Effectors without per-step work stay out of the list. If there is no manager, the effector
    // is left unlinked.
    if (!RequiresFixedStep())
        return;
    if (PhysicsManager2D* manager = Physics2DWorldState::GetManager())
        manager->AddEffector(m_Link);
}

void Effector2D::RemoveFromManager()
{
    if (RequiresFixedStep())
        m_Link.Unlink();
}

void Effector2D::RefreshColliders()
{
    // While the effector is disabled or has no game object, a changed mask is stored but no
    // fixture is refiltered.
    if (!GetEnabled() || m_GameObject == nullptr)
        return;
    for (int i = 0; i < m_GameObject->GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(m_GameObject->GetComponentClassIDAtIndex(i),
                                          Collider2D::GetClassIDStatic()))
            continue;
        auto* collider = static_cast<Collider2D*>(m_GameObject->GetComponentPtrAtIndex(i));
        if (collider->GetEnabled() && collider->GetUsedByEffector() && collider->GetShapeCount() > 0)
            collider->RefilterFixtures();
    }
}

void Effector2D::SetUseColliderMask(bool use)
{
    // Stored before the refresh, because filtering may consult MaskDecides and has to see the new
    // value.
    m_UseColliderMask = use;
    RefreshColliders();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    RefreshColliders();
}

void Effector2D::EffectorContactBegin(SolverContact2D* contact)
{
    // Both sides are tried because each collider can have an effector of its own; one contact then
    // gives two records with own and other swapped.
    for (bool first : {true, false})
    {
        const Collider2D* own = ColliderOfFixture(first ? contact->m_FixtureA : contact->m_FixtureB);
        Effector2D* effector = ActiveEffectorOf(own);
        if (effector == nullptr)
            continue;
        EffectorContactRecord2D record = RecordFrom(contact, first);
        // The stored record is a copy, so edits that OnContactAdded makes to its argument do not
        // reach it, though both share the contact. Recording ignores the enabled state, so
        // contacts that began while disabled are known once the effector is enabled.
        if (effector->RequiresFixedStep())
            effector->m_Records.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactAdded(record);
    }
}

void Effector2D::EffectorContactPreSolve(SolverContact2D* contact)
{
    for (bool first : {true, false})
    {
        const Collider2D* own = ColliderOfFixture(first ? contact->m_FixtureA : contact->m_FixtureB);
        Effector2D* effector = ActiveEffectorOf(own);
        if (effector == nullptr || !effector->GetEnabled())
            continue;
        // Built afresh instead of being searched for in m_Records, since effectors without a fixed
        // step have no record stored by EffectorContactBegin.
        EffectorContactRecord2D record = RecordFrom(contact, first);
        effector->OnContactPreSolve(record);
    }
}

void Effector2D::EffectorContactEnd(SolverContact2D* contact)
{
    for (const SolverFixture2D* fixture : {contact->m_FixtureA, contact->m_FixtureB})
    {
        const Collider2D* collider = ColliderOfFixture(fixture);
        // Unlike at the start of a contact, GetUsedByEffector is not tested: the flag may have
        // been cleared since, and the record still has to go before its contact pointer goes
        // stale.
        Effector2D* effector = collider != nullptr ? collider->GetAttachedEffector() : nullptr;
        if (effector == nullptr)
            continue;
        // Each side removes at most one record. If both colliders share an effector, two records
        // were stored and the two passes take out one each. The break is required, as erase
        // invalidates the iterator.
        for (auto it = effector->m_Records.begin(); it != effector->m_Records.end(); ++it)
            if (it->contact == contact)
            {
                effector->m_Records.erase(it);
                break;
            }
    }
}

bool Effector2D::MaskDecides(const Collider2D* a, const Collider2D* b)
{
    // One side with the mask switched on is enough to decide for the pair; its partner may have no
    // effector at all.
    for (const Collider2D* c : {a, b})
    {
        const Effector2D* effector = c->GetUsedByEffector() ? c->GetAttachedEffector() : nullptr;
        if (effector != nullptr && effector->GetUseColliderMask())
            return true;
    }
    return false;
}

bool Effector2D::EffectorsAllowPair(const Collider2D* a, const Collider2D* b)
{
    return a->GetEnabled() && b->GetEnabled() && SideAllows(a, b) && SideAllows(b, a);
}

float Effector2D::DrawMagnitude(float magnitude, float variation)
{
    // Variation extends from magnitude in one direction, not around it: 10 with variation 4 gives
    // 10 to 14, with -4 it gives 6 to 10. The generator advances even when variation is 0.
    const float r = m_Random.GetFloat();
    return r * variation + magnitude;
}

void Effector2D::ApplyDrag(SolverBody2D* body, float drag, float angularDrag, float timeStep)
{
    // Only static bodies are left out. A body that is neither static nor dynamic is still slowed,
    // although the callers give it no force.
    if (body == nullptr || body->m_Type == kSolverStaticBody)
        return;
    if (drag > 0.0f)
    {
        // With positive drag and time step the factor lies between 0 and 1, so strong drag slows a
        // body without reversing it. Drag 5 and a step of 0.02 give 1 / 1.1, which turns a speed
        // of 11 into 10.
        const float factor = static_cast<float>(1.0 / (static_cast<double>(drag) * timeStep + 1.0));
        const Vector2f v(body->m_LinearVelocity.x * factor, body->m_LinearVelocity.y * factor);
        // A body already at rest is not woken, so drag alone does not keep it from sleeping.
        if (v.x * v.x + v.y * v.y > 0.0f)
            body->Wake();
        body->m_LinearVelocity = v;
    }
    if (angularDrag > 0.0f && (body->m_Flags & SolverBody2D::kFixedRotation) == 0)
    {
        const float w = static_cast<float>(1.0 / (static_cast<double>(angularDrag) * timeStep + 1.0) *
                                           static_cast<double>(body->m_AngularVelocity));
        if (w * w > 0.0f)
            body->Wake();
        body->m_AngularVelocity = w;
    }
}

Vector2f Effector2D::ChildCentre(const SolverFixture2D* fixture, int childIndex)
{
    Aabb2D box;
    // ChildBox applies the body's transform, so the result is in world space. It is the middle of
    // the bounding box, not the centroid of the shape: corners (1, 2) and (3, 6) give (2, 4).
    fixture->m_Shape->ChildBox(&box, fixture->m_Body->m_Xf, childIndex);
    return Vector2f((box.lower.x + box.upper.x) * 0.5f, (box.lower.y + box.upper.y) * 0.5f);
}

// AreaEffector2D

AreaEffector2D::AreaEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

AreaEffector2D::~AreaEffector2D() = default;

void AreaEffector2D::InitializeClass()
{
    // Data that holds the angle under m_ForceDirection is read into m_ForceAngle.
    RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

template <class TransferFunction> void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // Has to follow the reads, because it overrides what they left in the field. Data of version 1
    // gets the global angle, whereas Reset chooses the local one.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_UseGlobalAngle = true;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The angle is clamped, not wrapped: 720 becomes 359.9999 and not 0.
    m_ForceAngle = ClampEffector(m_ForceAngle, -359.9999f, 359.9999f);
    m_ForceMagnitude = ClampEffector(m_ForceMagnitude, -kEffectorRange, kEffectorRange);
    m_ForceVariation = ClampEffector(m_ForceVariation, -kEffectorRange, kEffectorRange);
    m_Drag = ClampEffector(m_Drag, 0.0f, kEffectorRange);
    m_AngularDrag = ClampEffector(m_AngularDrag, 0.0f, kEffectorRange);
    // The field is an unsigned byte, so this one test covers all values outside 0 and 1.
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

void AreaEffector2D::SetForceAngle(float degrees)
{
    m_ForceAngle = ClampEffector(degrees, -359.9999f, 359.9999f);
}
void AreaEffector2D::SetForceMagnitude(float value)
{
    m_ForceMagnitude = ClampEffector(value, -kEffectorRange, kEffectorRange);
}
void AreaEffector2D::SetForceVariation(float value)
{
    m_ForceVariation = ClampEffector(value, -kEffectorRange, kEffectorRange);
}
void AreaEffector2D::SetDrag(float value)
{
    m_Drag = ClampEffector(value, 0.0f, kEffectorRange);
}
void AreaEffector2D::SetAngularDrag(float value)
{
    m_AngularDrag = ClampEffector(value, 0.0f, kEffectorRange);
}

void AreaEffector2D::OnFixedStep(float timeStep)
{
    // One draw per step is shared by all records, so touching bodies are pushed equally hard
    // within a step.
    const float m = DrawMagnitude(m_ForceMagnitude, m_ForceVariation);
    float a = DegreesToRadians2D(m_ForceAngle);
    // A local angle turns with the object: a force angle of 90 degrees on an object rotated by 90
    // gives 180, a push along world -x.
    if (!m_UseGlobalAngle && m_GameObject != nullptr)
        if (const Transform* transform = m_GameObject->QueryComponentTransform())
            a += QuaternionToZAngle2D(transform->GetRotation());
    const Vector2f f(std::cos(a) * m, std::sin(a) * m);
    // Works per contact, not per body: a body recorded twice receives the force and the drag
    // twice.
    for (const EffectorContactRecord2D& record : m_Records)
    {
        SolverBody2D* b = record.otherBody;
        if (b->m_Type == kSolverDynamicBody)
        {
            b->Wake();
            // The force depends on the body being awake after the call; the drag further down does
            // not.
            if (b->IsAwake())
            {
                b->m_Force = Vector2f(b->m_Force.x + f.x, b->m_Force.y + f.y);
                if (m_ForceTarget == 1)
                {
                    // Pushing at the child's centre instead of the centre of mass adds the torque
                    // r × f. An arm of (2, 0) and a force of (0, 10) give 2 × 10 - 0 × 0 = 20.
                    const Vector2f p = ChildCentre(record.otherFixture, record.otherChildIndex);
                    const Vector2f r(p.x - b->m_Sweep.c.x, p.y - b->m_Sweep.c.y);
                    b->m_Torque += r.x * f.y - r.y * f.x;
                }
            }
        }
        ApplyDrag(b, m_Drag, m_AngularDrag, timeStep);
    }
}

// PointEffector2D

PointEffector2D::PointEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

PointEffector2D::~PointEffector2D() = default;

template <class TransferFunction> void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D)

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = 0;
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceMagnitude = ClampEffector(m_ForceMagnitude, -kEffectorRange, kEffectorRange);
    m_ForceVariation = ClampEffector(m_ForceVariation, -kEffectorRange, kEffectorRange);
    // The lower bound is not 0, because with a scale of 0 the divisor k in OnFixedStep would be 1
    // at any distance and the falloff modes would act like the constant one.
    m_DistanceScale = ClampEffector(m_DistanceScale, 0.0001f, kEffectorRange);
    m_Drag = ClampEffector(m_Drag, 0.0f, kEffectorRange);
    m_AngularDrag = ClampEffector(m_AngularDrag, 0.0f, kEffectorRange);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    // Falls back to 2, not 0, which matches OnFixedStep: there a mode other than 0 and 1 divides
    // by k squared.
    if (m_ForceMode > 2)
        m_ForceMode = 2;
}

void PointEffector2D::SetForceMagnitude(float value)
{
    m_ForceMagnitude = ClampEffector(value, -kEffectorRange, kEffectorRange);
}
void PointEffector2D::SetForceVariation(float value)
{
    m_ForceVariation = ClampEffector(value, -kEffectorRange, kEffectorRange);
}
void PointEffector2D::SetDistanceScale(float value)
{
    m_DistanceScale = ClampEffector(value, 0.0001f, kEffectorRange);
}
void PointEffector2D::SetDrag(float value)
{
    m_Drag = ClampEffector(value, 0.0f, kEffectorRange);
}
void PointEffector2D::SetAngularDrag(float value)
{
    m_AngularDrag = ClampEffector(value, 0.0f, kEffectorRange);
}

void PointEffector2D::OnFixedStep(float timeStep)
{
    const float m = DrawMagnitude(m_ForceMagnitude, m_ForceVariation);
    for (const EffectorContactRecord2D& record : m_Records)
    {
        Vector2f s;
        // Source 1 measures from the effector's own touching child. Otherwise a non-static body
        // gives its position; with a static body or none the transform's x and y are used, or the
        // world origin if there is no transform.
        if (m_ForceSource == 1)
            s = ChildCentre(record.fixture, record.childIndex);
        else if (record.body == nullptr || record.body->m_Type == kSolverStaticBody)
        {
            const Transform* transform = record.collider->GetGameObject().QueryComponentTransform();
            const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            s = Vector2f(p.x, p.y);
        }
        else
            s = record.body->GetPosition();
        SolverBody2D* b = record.otherBody;
        // Aiming at the centre of mass makes r zero below, so the torque line needs no condition
        // of its own.
        const Vector2f t =
            m_ForceTarget == 1 ? ChildCentre(record.otherFixture, record.otherChildIndex) : b->m_Sweep.c;
        // Points from source to target, so a positive size pushes away and a negative one, like
        // the default -10, pulls in.
        Vector2f d(t.x - s.x, t.y - s.y);
        float distance = Magnitude(d);
        // Nearly coincident points give no usable direction. d is then left undivided, and its
        // tiny length keeps the force small instead of dividing by almost zero.
        if (distance < 1.1920929e-7f)
            distance = 0.0f;
        else
            d = d / distance;
        // k is at least 1, so closeness cannot raise the force above m. With m = -10, scale 1 and
        // distance 2, modes 0, 1 and 2 give -10, -5 and -2.5; at distance 0.5 all three give -10.
        const float k = std::fmax(m_DistanceScale * distance, 1.0f);
        const float size = m_ForceMode == 0 ? m : m_ForceMode == 1 ? m / k : m / (k * k);
        const Vector2f f(d.x * size, d.y * size);
        if (b->m_Type == kSolverDynamicBody)
        {
            b->Wake();
            if (b->IsAwake())
            {
                b->m_Force = Vector2f(b->m_Force.x + f.x, b->m_Force.y + f.y);
                const Vector2f r(t.x - b->m_Sweep.c.x, t.y - b->m_Sweep.c.y);
                b->m_Torque += r.x * f.y - r.y * f.x;
            }
        }
        ApplyDrag(b, m_Drag, m_AngularDrag, timeStep);
    }
}

namespace
{
// The record's contact normal from the effector's collider towards the other one, and the
// first contact point; false for a contact without manifold points (a trigger's).
bool RecordNormal(const EffectorContactRecord2D& record, Vector2f& normal, Vector2f& point)
{
    const SolverContact2D* contact = record.contact;
    if (contact->m_Manifold.pointCount <= 0)
        return false;
    WorldContactPoints2D world;
    world.Compute(&contact->m_Manifold, contact->m_FixtureA->m_Body->m_Xf,
                  contact->m_FixtureA->m_Shape->m_Radius, contact->m_FixtureB->m_Body->m_Xf,
                  contact->m_FixtureB->m_Shape->m_Radius);
    // The computed normal runs from fixture A to fixture B, so it is turned round when the
    // effector's collider is B: (0, 1) becomes (0, -1).
    normal = record.isFirst ? world.normal : Vector2f(-world.normal.x, -world.normal.y);
    point = world.points[0];
    return true;
}

float MixedFriction(const SolverContact2D* contact)
{
    // The geometric mean: 0.4 and 0.9 give 0.6, and one fixture with zero friction makes the
    // contact frictionless.
    return std::sqrt(contact->m_FixtureA->m_Friction * contact->m_FixtureB->m_Friction);
}

float MixedRestitution(const SolverContact2D* contact)
{
    // The bouncier fixture wins: 0.2 and 0.5 give 0.5.
    return std::fmax(contact->m_FixtureA->m_Restitution, contact->m_FixtureB->m_Restitution);
}

float HalfArcCosine(float degrees)
{
    // Gives the smallest cosine a unit normal may have with the arc's middle axis. An arc of 120
    // degrees reaches 60 to either side, so the limit is 0.5; at 360 it falls to -1 and excludes
    // nothing.
    const float half = degrees * 0.5f;
    return std::cos(DegreesToRadians2D(half));
}

float ClampArc(float value, float upper)
{
    // Negative input and NaN both become 0, the narrowest arc.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > upper ? upper : value;
}
} // namespace

// PlatformEffector2D

PlatformEffector2D::PlatformEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

PlatformEffector2D::~PlatformEffector2D() = default;

void PlatformEffector2D::InitializeClass()
{
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

template <class TransferFunction> void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_SurfaceArc = 180.0f;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = 1.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceArc = ClampArc(m_SurfaceArc, 360.0f);
    // 180 is enough, because the side arc is applied around local left and again around local
    // right.
    m_SideArc = ClampArc(m_SideArc, 180.0f);
}

void PlatformEffector2D::OnContactAdded(EffectorContactRecord2D& record)
{
    // With this combination nothing below would alter the contact, so the normal need not be
    // computed.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    Vector2f n, point;
    if (!RecordNormal(record, n, point))
        return;
    float s = 0.0f, c = 1.0f;
    // s and c describe the platform's rotation. A non-static body supplies its solver rotation,
    // otherwise the transform's Z angle is used, and without a transform the initial values mean
    // no rotation.
    if (record.body != nullptr && record.body->m_Type != kSolverStaticBody)
    {
        s = record.body->m_Xf.q.s;
        c = record.body->m_Xf.q.c;
    }
    else if (const Transform* transform = record.collider->GetGameObject().QueryComponentTransform())
    {
        const float z = QuaternionToEuler(transform->GetRotation()).z;
        s = std::sin(z);
        c = std::cos(z);
    }
    // Applies the inverse rotation, so the arcs turn with the platform. Rotated by 90 degrees (s =
    // 1, c = 0), a world normal of (-1, 0) becomes x = 0, y = 1, the platform's own top.
    const float x = n.x * c + n.y * s;
    const float y = n.y * c - n.x * s;
    SolverContact2D* contact = record.contact;
    // Keeps normals within the arc around local up. An arc of 120 gives a limit of 0.5, so y = 0.4
    // is disabled; such a contact needs no material, hence the early return.
    if (m_UseOneWay && y < HalfArcCosine(m_SurfaceArc))
    {
        contact->m_Flags |= SolverContact2D::kKeptDisabled;
        contact->m_Flags &= ~SolverContact2D::kEnabled;
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    const float side = HalfArcCosine(m_SideArc);
    // A side contact has its normal close to local left or right: with an arc of 1 degree, side is
    // about 0.99996. Other contacts take the values mixed from both fixtures.
    if (!(x < -side || x > side))
    {
        contact->m_Friction = MixedFriction(contact);
        contact->m_Restitution = MixedRestitution(contact);
        return;
    }
    // The switches are independent: only one that is off zeroes its property, and the other
    // property keeps the value the contact came with.
    if (!m_UseSideFriction)
        contact->m_Friction = 0.0f;
    if (!m_UseSideBounce)
        contact->m_Restitution = 0.0f;
}

void PlatformEffector2D::RefreshColliders()
{
    // The contacts go, and the refiltered fixtures meet again under the new settings.
    std::vector<SolverContact2D*> contacts;
    for (const EffectorContactRecord2D& record : m_Records)
        contacts.push_back(record.contact);
    if (SolverWorld2D* world = Physics2DWorldState::GetWorld(); world != nullptr && !world->IsLocked())
        for (SolverContact2D* contact : contacts)
            world->m_ContactManager.RemoveContact(contact);
    Effector2D::RefreshColliders();
}

void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RefreshColliders();
}
void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    // Limited and stored before the refresh, so contacts that begin afterwards are judged by the
    // new arc.
    m_SurfaceArc = ClampArc(degrees, 360.0f);
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RefreshColliders();
}
void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampArc(degrees, 180.0f);
    RefreshColliders();
}

// SurfaceEffector2D

SurfaceEffector2D::SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

SurfaceEffector2D::~SurfaceEffector2D() = default;

template <class TransferFunction> void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D)

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = ClampEffector(m_Speed, -kEffectorRange, kEffectorRange);
    m_SpeedVariation = ClampEffector(m_SpeedVariation, -kEffectorRange, kEffectorRange);
    // Scales the speed correction of a single step; above 1 it would carry a body past the target
    // speed.
    m_ForceScale = ClampEffector(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetSpeed(float speed)
{
    m_Speed = ClampEffector(speed, -kEffectorRange, kEffectorRange);
}
void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    m_SpeedVariation = ClampEffector(variation, -kEffectorRange, kEffectorRange);
}
void SurfaceEffector2D::SetForceScale(float scale)
{
    m_ForceScale = ClampEffector(scale, 0.0f, 1.0f);
}
void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    // OnContactAdded runs only when a contact begins, so bodies already touching need this to
    // notice the change.
    UpdateContactMaterials();
}
void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    UpdateContactMaterials();
}

void SurfaceEffector2D::UpdateContactMaterials()
{
    for (const EffectorContactRecord2D& record : m_Records)
    {
        // Recomputed from the fixtures, so switching a property back on restores what had been set
        // to 0.
        record.contact->m_Friction = m_UseFriction ? MixedFriction(record.contact) : 0.0f;
        record.contact->m_Restitution = m_UseBounce ? MixedRestitution(record.contact) : 0.0f;
    }
}

void SurfaceEffector2D::OnContactAdded(EffectorContactRecord2D& record)
{
    if (!m_UseFriction)
        record.contact->m_Friction = 0.0f;
    if (!m_UseBounce)
        record.contact->m_Restitution = 0.0f;
}

// The step length is unused: each step removes a share of the speed difference directly, so the
// correction follows the number of steps, not their duration.
void SurfaceEffector2D::OnFixedStep(float)
{
    for (const EffectorContactRecord2D& record : m_Records)
    {
        Vector2f n, p0;
        // Records without manifold points (trigger contacts) are skipped.
        if (!RecordNormal(record, n, p0))
            continue;
        // Drawn per record, unlike in the area and point effectors, so two bodies can be driven at
        // different speeds in the same step.
        const float s = DrawMagnitude(m_Speed, m_SpeedVariation);
        // The normal turned clockwise by a quarter turn: on a surface facing up, (0, 1) gives (1,
        // 0), so positive speed drives to the right.
        const Vector2f tangent(n.y, -n.x);
        SolverBody2D* b = record.otherBody;
        const Vector2f& v = b->m_LinearVelocity;
        const float dx =
            static_cast<float>(static_cast<double>(tangent.x * s) - static_cast<double>(v.x * tangent.x));
        const float dy =
            static_cast<float>(static_cast<double>(tangent.y * s) - static_cast<double>(v.y * tangent.y));
        // The mass here cancels against m_InvMass below, so heavy and light bodies are corrected
        // alike. On level ground with speed 4, v.x = 1, mass 2 and scale 0.1: dx = 3, k = 0.2, j.x
        // = 0.6, and v.x rises by 0.3.
        const float k = b->m_Mass * m_ForceScale;
        const Vector2f j(dx * k, dy * k);
        // At the centre of mass the arm r is zero and the spin stays as it is; at the contact
        // point the impulse can also turn the body.
        const Vector2f p = m_UseContactForce ? p0 : b->m_Sweep.c;
        if (b->m_Type != kSolverDynamicBody)
            continue;
        b->Wake();
        if (!b->IsAwake())
            continue;
        b->m_LinearVelocity =
            Vector2f(b->m_LinearVelocity.x + j.x * b->m_InvMass, b->m_LinearVelocity.y + j.y * b->m_InvMass);
        const Vector2f r(p.x - b->m_Sweep.c.x, p.y - b->m_Sweep.c.y);
        b->m_AngularVelocity += b->m_InvInertia * (r.x * j.y - r.y * j.x);
    }
}
