/*
 * Filters fixture pairs for the solver and turns its per-fixture contact events into enter, stay
 * and exit messages for scripts. Begin, pre-solve and end events update one record per collider
 * pair in m_Pairs. DispatchMessages then copies the records that need a message into m_Pending and
 * delivers from there, so script callbacks can change m_Pairs without disturbing a walk over it.
 * Changes to colliders and bodies come in through the methods that set or remove pairs, which also
 * mark the pending copies. CreateCollisionObject builds the managed view of a record from one of
 * its two sides.
 */
#include "Runtime/Physics2D/ContactTracker2D.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstring>
#include <vector>

namespace
{
// Fixtures carry their collider in m_UserData. The result is null for a missing fixture and for
// one with no collider behind it.
Collider2D* ColliderOf(const SolverFixture2D* fixture)
{
    return fixture != nullptr ? static_cast<Collider2D*>(fixture->m_UserData) : nullptr;
}

// Decides in OnContactEnd whether an ended pair may still send an exit. A missing, inactive or
// disabled collider makes the pair kDead, which is dropped without a message.
bool BothLive(const Collider2D* a, const Collider2D* b)
{
    return a != nullptr && b != nullptr && a->IsActive() && b->IsActive() && a->GetEnabled() &&
           b->GetEnabled();
}

bool Names(const ContactRecord2D& record, const Collider2D& collider)
{
    return record.collider == &collider || record.otherCollider == &collider;
}

bool NamesBody(const ContactRecord2D& record, const Rigidbody2D& body)
{
    return record.rigidbody == &body || record.otherRigidbody == &body;
}

// A missing body counts as awake, so a pair in which one collider has no rigidbody keeps getting
// stay messages.
bool Asleep(const Rigidbody2D* body)
{
    return body != nullptr && body->IsSleeping();
}

// Colliders without a rigidbody, or whose rigidbody has no solver body, are measured against the
// shared ground body.
SolverBody2D* SolverBodyOf(const Rigidbody2D* body)
{
    if (body != nullptr && body->GetBody() != nullptr)
        return body->GetBody();
    return Physics2DWorldState::GetGroundBody();
}

// Velocity of the body's material at a world point: the linear part plus the spin around the sweep
// centre. With centre (0, 0), velocity (1, 0), angular velocity 2 and point (0, 3), r is (0, 3)
// and the result is (1 - 2 * 3, 0) = (-5, 0).
Vector2f PointVelocity(const SolverBody2D* body, const Vector2f& point)
{
    if (body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f r(point.x - body->m_Sweep.c.x, point.y - body->m_Sweep.c.y);
    return Vector2f(body->m_LinearVelocity.x - body->m_AngularVelocity * r.y,
                    body->m_LinearVelocity.y + body->m_AngularVelocity * r.x);
}
} // namespace

// Filter

bool ColliderContactFilter2D::CanCollide(SolverFixture2D* fixtureA, SolverFixture2D* fixtureB)
{
    // Two bodies that are not dynamic cannot push each other, so the pair is refused unless one
    // fixture is a sensor, which still has to report overlaps.
    if (fixtureA->m_Body->m_Type != kSolverDynamicBody && fixtureB->m_Body->m_Type != kSolverDynamicBody &&
        !fixtureA->m_Sensor && !fixtureB->m_Sensor)
        return false;
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    // Fixtures without a collider have no layer, effector or ignore list to consult, so they are
    // let through.
    if (a == nullptr || b == nullptr)
        return true;
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // Effector masks replace the layer collision table rather than add to it: when MaskDecides is
    // true, the table is not read. Without settings the layer test is skipped.
    if (Effector2D::MaskDecides(a, b))
    {
        if (!Effector2D::EffectorsAllowPair(a, b))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettings())
        if (settings->GetIgnoreLayerCollision(static_cast<int>(a->GetGameObject().GetLayer()),
                                              static_cast<int>(b->GetGameObject().GetLayer())))
            return false;
    // Pairs ignored one by one are refused here whichever branch decided above.
    PhysicsManager2D* manager = Physics2DWorldState::GetManager();
    return manager == nullptr || !manager->GetIgnoreCollision(a, b);
}

// Tracker

ContactTracker2D::~ContactTracker2D() = default;

// The order of the arguments does not matter: IDs 42 and -7 give (-7, 42) both ways. The solver
// may therefore report the two fixtures in either order and still reach the same record. A null
// collider counts as ID 0.
ContactTracker2D::PairKey ContactTracker2D::KeyOf(const Collider2D* a, const Collider2D* b)
{
    const int32_t ia = a != nullptr ? a->GetInstanceID() : 0;
    const int32_t ib = b != nullptr ? b->GetInstanceID() : 0;
    return ia < ib ? PairKey(ia, ib) : PairKey(ib, ia);
}

void ContactTracker2D::OnContactBegin(SolverContact2D* contact)
{
    Effector2D::EffectorContactBegin(contact);
    Collider2D* a = ColliderOf(contact->m_FixtureA);
    Collider2D* b = ColliderOf(contact->m_FixtureB);
    if (a == nullptr || b == nullptr)
        return;
    // Read after the effector call, so that a change it makes to the contact's enabled flag
    // reaches the record.
    const bool enabled = contact->IsEnabled();
    ContactRecord2D& record = m_Pairs[KeyOf(a, b)];
    // A running record means that other fixtures of the same two colliders already touch, so the
    // contact is just counted. A box resting on two pieces of one polygon gives a count of 2 but a
    // single enter.
    if (record.state == ContactRecord2D::kEntered || record.state == ContactRecord2D::kStaying)
    {
        if (record.collider != nullptr)
        {
            ++record.fixtureContactCount;
            record.enabled = enabled;
            return;
        }
    }
    // A suspended pair that touches again before the next dispatch goes on as kStaying and keeps
    // its dispatched flag, so rebuilding a collider's fixtures causes neither an exit nor a second
    // enter. Other states start over as kEntered, including the kDead of a record that operator[]
    // has just made.
    const bool resumes = record.state == ContactRecord2D::kSuspended;
    const bool dispatched = resumes && record.dispatched;
    // Clears the count, points and normal left from an earlier touch; the flags that must survive
    // were saved above.
    record = ContactRecord2D();
    record.rigidbody = a->GetAttachedRigidbody();
    record.otherRigidbody = b->GetAttachedRigidbody();
    record.collider = a;
    record.otherCollider = b;
    record.fixtureContactCount = 1;
    // One sensor is enough to make the pair a trigger. The contact that opens the record settles
    // this for later fixture contacts too.
    record.isTrigger = contact->m_FixtureA->m_Sensor || contact->m_FixtureB->m_Sensor;
    record.enabled = enabled;
    record.state = resumes ? ContactRecord2D::kStaying : ContactRecord2D::kEntered;
    record.dispatched = dispatched;
}

void ContactTracker2D::OnPreSolve(SolverContact2D* contact, const ContactManifold2D*)
{
    Collider2D* a = ColliderOf(contact->m_FixtureA);
    Collider2D* b = ColliderOf(contact->m_FixtureB);
    auto it = m_Pairs.find(KeyOf(a, b));
    if (it == m_Pairs.end())
        return;
    // kKeptDisabled holds a contact off until it ends: kEnabled is cleared again at each pre-solve
    // and the effector is not asked.
    if (contact->m_Flags & SolverContact2D::kKeptDisabled)
        contact->m_Flags &= ~SolverContact2D::kEnabled;
    else
        Effector2D::EffectorContactPreSolve(contact);
    ContactRecord2D& record = it->second;
    record.enabled = contact->IsEnabled();
    // Exited and dead records take the new enabled flag but keep their old geometry.
    if (record.state != ContactRecord2D::kEntered && record.state != ContactRecord2D::kStaying &&
        record.state != ContactRecord2D::kSuspended)
        return;
    const SolverFixture2D* fa = contact->m_FixtureA;
    const SolverFixture2D* fb = contact->m_FixtureB;
    WorldContactPoints2D world;
    world.Compute(&contact->m_Manifold, fa->m_Body->m_Xf, fa->m_Shape->m_Radius, fb->m_Body->m_Xf,
                  fb->m_Shape->m_Radius);
    // Several fixture contacts of one pair write to the same record, so the last one solved
    // supplies the points, normal and velocity. Both array slots are copied, and pointCount tells
    // how many of them count.
    record.pointCount = contact->m_Manifold.pointCount;
    record.normal = world.normal;
    for (int i = 0; i < 2; ++i)
    {
        record.points[i] = world.points[i];
        record.separations[i] = world.separations[i];
    }
    // The velocity of B as seen from A, taken at the first contact point before the solver changes
    // the velocities. The subtraction order fixes the sign that CreateCollisionObject flips for a
    // swapped view.
    const SolverBody2D* bodyA = SolverBodyOf(a->GetAttachedRigidbody());
    const SolverBody2D* bodyB = SolverBodyOf(b->GetAttachedRigidbody());
    const Vector2f va = PointVelocity(bodyA, record.points[0]);
    const Vector2f vb = PointVelocity(bodyB, record.points[0]);
    record.relativeVelocity = Vector2f(vb.x - va.x, vb.y - va.y);
}

void ContactTracker2D::OnContactEnd(SolverContact2D* contact)
{
    Effector2D::EffectorContactEnd(contact);
    // Undoes the hold described in OnPreSolve, so the contact does not carry a disabled state past
    // its end.
    contact->m_Flags &= ~SolverContact2D::kKeptDisabled;
    contact->m_Flags |= SolverContact2D::kEnabled;
    Collider2D* a = ColliderOf(contact->m_FixtureA);
    Collider2D* b = ColliderOf(contact->m_FixtureB);
    auto it = m_Pairs.find(KeyOf(a, b));
    if (it == m_Pairs.end())
        return;
    ContactRecord2D& record = it->second;
    // The pair ends with its last fixture contact: from a count of 2, the first end leaves 1 and
    // the colliders still touch.
    if (--record.fixtureContactCount > 0)
        return;
    if (BothLive(record.collider, record.otherCollider))
    {
        // A suspended record waits here for a new begin. If none comes before the dispatch,
        // DispatchMessages turns it into an exit.
        if (record.state == ContactRecord2D::kDead || record.state == ContactRecord2D::kSuspended)
            return;
        // A pair that began and ended between two dispatches was never announced, so it is erased
        // and scripts get neither an enter nor an exit.
        if (record.dispatched)
            record.state = ContactRecord2D::kExited;
        else
            m_Pairs.erase(it);
    }
    else
        record.state = ContactRecord2D::kDead;
}

// Works in two passes: the first settles the state of the records and collects copies, the second
// calls scripts. Calling scripts from the first pass would let them erase the record that the
// iterator stands on.
void ContactTracker2D::DispatchMessages()
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        ContactRecord2D& record = it->second;
        // Nothing touched again since the suspension, so the pair has really separated.
        if (record.state == ContactRecord2D::kSuspended)
            record.state = ContactRecord2D::kExited;
        if (record.state == ContactRecord2D::kExited)
        {
            // The copy carries the exit, so the record can leave the map at once and a later touch
            // starts as a new pair.
            m_Pending.push_back(record);
            it = m_Pairs.erase(it);
            continue;
        }
        if (record.state == ContactRecord2D::kDead)
        {
            it = m_Pairs.erase(it);
            continue;
        }
        // From here on scripts may have heard of the pair, so its end has to be announced.
        record.dispatched = true;
        // Stay messages stop while both rigidbodies sleep. An enter is sent even then, because the
        // test needs kStaying.
        if (!(record.state == ContactRecord2D::kStaying && record.rigidbody != nullptr &&
              record.otherRigidbody != nullptr && Asleep(record.rigidbody) && Asleep(record.otherRigidbody)))
            m_Pending.push_back(record);
        // Set after the copy was taken, so the copy still says kEntered on the first dispatch and
        // later ones say kStaying.
        record.state = ContactRecord2D::kStaying;
        ++it;
    }
    // Scripts may change or remove colliders while their messages are delivered; the tracker
    // then marks the pending copies, which stay where they are (nothing is appended now).
    for (size_t i = 0; i < m_Pending.size(); ++i)
        Deliver(m_Pending[i]);
    // Swapping with an empty vector releases the memory as well as the elements, which clear()
    // would not do.
    std::vector<ContactRecord2D>().swap(m_Pending);
}

// Sends one message to up to four receivers, in the order body A, collider A, body B, collider B.
void ContactTracker2D::Deliver(ContactRecord2D& record)
{
    // When the rigidbody and the collider share a game object, the collider's slot is emptied,
    // because SendMessageAny on the rigidbody already addresses that object. A collider on a child
    // object keeps its own message.
    Zelva::Component* targetA = record.collider;
    if (record.rigidbody != nullptr && record.collider != nullptr &&
        record.rigidbody->GetGameObjectPtr() == record.collider->GetGameObjectPtr())
        targetA = nullptr;
    Zelva::Component* targetB = record.otherCollider;
    if (record.otherRigidbody != nullptr && record.otherCollider != nullptr &&
        record.otherRigidbody->GetGameObjectPtr() == record.otherCollider->GetGameObjectPtr())
        targetB = nullptr;
    Zelva::Component* receivers[4] = {record.rigidbody, targetA, record.otherRigidbody, targetB};
    // Read once, so that a callback that marks the record does not change which message the
    // remaining receivers get.
    const int state = record.state;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            // An earlier receiver may have changed one of the colliders. With the setting on, the
            // remaining receivers are then skipped; otherwise they still get the message.
            const Physics2DSettings* settings = GetPhysics2DSettings();
            if (settings != nullptr && settings->GetChangeStopsCallbacks() &&
                (record.state == ContactRecord2D::kDead || record.state == ContactRecord2D::kSuspended))
                return;
        }
        Zelva::Component* receiver = receivers[i];
        if (receiver == nullptr || receiver->GetGameObjectPtr() == nullptr)
            continue;
        MessageData data;
        const MessageIdentifier* message;
        if (record.isTrigger)
        {
            message = state == ContactRecord2D::kEntered  ? &kTriggerEnter2D
                      : state == ContactRecord2D::kExited ? &kTriggerExit2D
                                                          : &kTriggerStay2D;
            // Each side is handed the other side's collider: slots 0 and 1 belong to A and receive
            // B.
            Collider2D* argument = i < 2 ? record.otherCollider : record.collider;
            data.SetData(argument, Collider2D::GetClassIDStatic());
        }
        else
        {
            message = state == ContactRecord2D::kEntered  ? &kCollisionEnter2D
                      : state == ContactRecord2D::kExited ? &kCollisionExit2D
                                                          : &kCollisionStay2D;
            // For A's receivers the view is swapped, so the collision object describes B as the
            // thing that was hit. The flag must be set before each send because the same record
            // serves both sides.
            record.swapped = i < 2;
            data.SetData(&record, kMessageParamCollision2D);
        }
        receiver->SendMessageAny(*message, data);
    }
}

// Answers from the records, not from a new geometry test. Disabled contacts and suspended, exited
// or dead pairs do not count as touching.
bool ContactTracker2D::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    if (a == b)
        return false;
    auto it = m_Pairs.find(KeyOf(a, b));
    return it != m_Pairs.end() && it->second.enabled &&
           (it->second.state == ContactRecord2D::kEntered || it->second.state == ContactRecord2D::kStaying);
}

// Walks over all pairs, since the map is keyed by both IDs and cannot be searched by one collider.
bool ContactTracker2D::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    for (const auto& [key, record] : m_Pairs)
    {
        if (!record.enabled ||
            (record.state != ContactRecord2D::kEntered && record.state != ContactRecord2D::kStaying))
            continue;
        // The collider may sit on either side of the record; null means that the pair does not
        // involve it.
        const Collider2D* other = record.collider == collider        ? record.otherCollider
                                  : record.otherCollider == collider ? record.collider
                                                                     : nullptr;
        if (other != nullptr &&
            (other->GetGameObject().GetLayerMask() & static_cast<uint32_t>(layerMask)) != 0)
            return true;
    }
    return false;
}

// Dead records stay dead, so a later suspension cannot revive a pair.
void ContactTracker2D::SetPairStatesForCollider(const Collider2D& collider, int state)
{
    for (auto& [key, record] : m_Pairs)
        if (Names(record, collider) && record.state != ContactRecord2D::kDead)
            record.state = state;
    // Pending copies become kDead whatever state was passed, which lets Deliver stop between
    // receivers.
    for (ContactRecord2D& copy : m_Pending)
        if (Names(copy, collider))
            copy.state = ContactRecord2D::kDead;
}

// Drops the pairs at once, without an exit message. An end event that the solver sends afterwards
// finds no record and returns.
void ContactTracker2D::RemovePairsOfCollider(const Collider2D& collider)
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
        it = Names(it->second, collider) ? m_Pairs.erase(it) : std::next(it);
    // Copies are marked, not erased: erasing would shift the vector under the reference that
    // Deliver is holding.
    for (ContactRecord2D& copy : m_Pending)
        if (Names(copy, collider))
            copy.state = ContactRecord2D::kDead;
}

// Does the same for pairs that name the body on either side, whichever colliders they have.
void ContactTracker2D::RemovePairsOfRigidbody(const Rigidbody2D& body)
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
        it = NamesBody(it->second, body) ? m_Pairs.erase(it) : std::next(it);
    for (ContactRecord2D& copy : m_Pending)
        if (NamesBody(copy, body))
            copy.state = ContactRecord2D::kDead;
}

// The script object

namespace
{
// Writes a reference field of a boxed or array-held value through the runtime's barrier.
void StoreReference(void* slot, MonoObject* value)
{
    gMonoFunctions.mono_gc_wbarrier_generic_store(slot, value);
}

MonoClassField* FieldNamed(MonoClass* klass, const char* name)
{
    return gMonoFunctions.mono_class_get_field_from_name(klass, name);
}
} // namespace

// Returns null when the scripting classes, a needed field or an allocation is missing. The caller
// picks the side through record.swapped.
MonoObject* CreateCollisionObject(const ContactRecord2D& record)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (common.collision2D == nullptr || common.contactPoint2D == nullptr)
        return nullptr;
    const bool swapped = record.swapped;
    Object* rigidbody = swapped ? static_cast<Object*>(record.otherRigidbody) : record.rigidbody;
    Object* collider = swapped ? static_cast<Object*>(record.otherCollider) : record.collider;
    Object* other = swapped ? static_cast<Object*>(record.collider) : record.otherCollider;
    // The normal and the velocity are stored from A's side to B's, so the swapped view negates
    // both. A stored normal of (0, 1) reads as (0, -1) there.
    const float sign = swapped ? -1.0f : 1.0f;
    const float normal[2] = {record.normal.x * sign, record.normal.y * sign};
    const float velocity[2] = {record.relativeVelocity.x * sign, record.relativeVelocity.y * sign};

    MonoClassField* pointField = FieldNamed(common.contactPoint2D, "m_Point");
    MonoClassField* normalField = FieldNamed(common.contactPoint2D, "m_Normal");
    MonoClassField* colliderField = FieldNamed(common.contactPoint2D, "m_Collider");
    MonoClassField* otherField = FieldNamed(common.contactPoint2D, "m_OtherCollider");
    if (pointField == nullptr || normalField == nullptr || colliderField == nullptr || otherField == nullptr)
        return nullptr;
    MonoFunctionTable& mono = gMonoFunctions;
    const int32_t elementSize = mono.mono_class_array_element_size(common.contactPoint2D);
    // Offsets of a value type's fields count the object header of its boxed form.
    const int header = static_cast<int>(2 * sizeof(void*));
    // Keeps the array length within the two points a record can hold: -1 gives 0 and 3 gives 2.
    const uint32_t count = static_cast<uint32_t>(record.pointCount < 0   ? 0
                                                 : record.pointCount > 2 ? 2
                                                                         : record.pointCount);
    MonoArray* contacts = scripting_array_new(common.contactPoint2D, elementSize, count);
    if (contacts == nullptr)
        return nullptr;
    MonoObject* colliderWrapper = Scripting::ScriptingWrapperFor(collider);
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(other);
    for (uint32_t i = 0; i < count; ++i)
    {
        char* element = static_cast<char*>(scripting_array_element_ptr(contacts, i, elementSize));
        const float point[2] = {record.points[i].x, record.points[i].y};
        // Array elements have no object header, so it is taken off the offset. With 8-byte
        // pointers the header is 16, and a field at offset 24 lies 8 bytes into the element.
        std::memcpy(element + mono.mono_field_get_offset(pointField) - header, point, sizeof(point));
        std::memcpy(element + mono.mono_field_get_offset(normalField) - header, normal, sizeof(normal));
        // References must go through the write barrier so the garbage collector learns of them;
        // the plain floats above can be copied directly.
        StoreReference(element + mono.mono_field_get_offset(colliderField) - header, colliderWrapper);
        StoreReference(element + mono.mono_field_get_offset(otherField) - header, otherWrapper);
    }

    MonoObject* result = scripting_object_new(common.collision2D);
    if (result == nullptr)
        return nullptr;
    MonoClassField* rigidbodyField = FieldNamed(common.collision2D, "m_Rigidbody");
    MonoClassField* ownColliderField = FieldNamed(common.collision2D, "m_Collider");
    MonoClassField* contactsField = FieldNamed(common.collision2D, "m_Contacts");
    MonoClassField* velocityField = FieldNamed(common.collision2D, "m_RelativeVelocity");
    MonoClassField* enabledField = FieldNamed(common.collision2D, "m_Enabled");
    if (rigidbodyField == nullptr || ownColliderField == nullptr || contactsField == nullptr ||
        velocityField == nullptr || enabledField == nullptr)
        return nullptr;
    int32_t enabled = record.enabled ? 1 : 0;
    // mono_field_set_value takes a reference itself but a value type by address, hence the plain
    // wrappers beside the pointers to velocity and enabled.
    mono.mono_field_set_value(result, rigidbodyField, Scripting::ScriptingWrapperFor(rigidbody));
    mono.mono_field_set_value(result, ownColliderField, colliderWrapper);
    mono.mono_field_set_value(result, contactsField, contacts);
    mono.mono_field_set_value(result, velocityField, const_cast<float*>(velocity));
    mono.mono_field_set_value(result, enabledField, &enabled);
    return result;
}
