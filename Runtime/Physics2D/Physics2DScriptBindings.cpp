// Internal calls of the 2D physics classes: the global settings and queries of Physics2D, the
// rigid body, the colliders, the joints, the material, the constant force and the effectors.
// Instance calls raise the empty null-reference exception for a missing target; structures
// travel by pointer; angles are degrees here and radians in the solver.
//
// A RaycastHit2D is written field by field at the managed struct's offsets (checked once
// against the native record: 40 bytes on 64-bit, the collider reference at 32), and its
// collider reference always through the runtime's write barrier.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Polygon2D.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A managed bool argument: only its low byte counts.
bool Flag(int32_t value)
{
    // The argument arrives as a full 32-bit word, so the bits above the low byte are masked off
    // before the test: 0x00000001 gives true, while 0x00000100 gives false although the word
    // itself is not zero. A plain comparison with zero would read the second as true.
    return (value & 0xFF) != 0;
}
// The result side of the same convention: a native bool leaves as exactly 1 or 0. The functions
// below return their answers through this and read bool arguments through Flag, so the conversion
// between the two forms stays in these two places.
ManagedBool Bool(bool value)
{
    return value ? 1 : 0;
}

// Resolves the wrapper an instance call was made on to its native object. A missing target raises
// inside this call, which is why the callers use the returned reference at once, with no null
// test. Collider arguments go through ColliderArgument instead, which gives null rather than
// raising.
template <class T> T& Self(MonoObject* self)
{
    return ScriptingSelf<T>(self);
}

// The reverse of Self: from a native object to its managed wrapper. Null maps to a null reference,
// so callers can pass the pointer of a query or a getter straight through, for instance that of an
// overlap test that found nothing or of a joint with no connected body.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The 3D ray of GetRayIntersection, as the managed Ray lays it out.
struct ManagedRay
{
    // The two vectors are read in place through a pointer that comes from managed code, so their
    // order is part of the contract. Swapping them would make the intersection queries take the
    // direction for the origin, and a field added in front would shift both.
    Vector3f origin;
    Vector3f direction;
};

// --- hits -------------------------------------------------------------------------------------

// The managed RaycastHit2D matches the native record up to the collider field: the floats are
// copied in one block, the reference stored through the write barrier.
const size_t kHitFloatBytes = offsetof(RaycastHit2D, collider);
// A compile-time check for builds with 8-byte pointers, where the collider follows the floats and
// the size is 32 + 8 = 40. With another pointer size the first condition is true and the assertion
// passes at once; the run-time check in HitLayoutMatches works from sizeof and offsetof and so
// covers those builds too.
static_assert(sizeof(void*) != 8 || (sizeof(RaycastHit2D) == 40 && offsetof(RaycastHit2D, collider) == 32),
              "the 64-bit hit record: 32 bytes of floats, then the collider");

// Looks the class up through the scripting manager on each call and keeps no copy. It is null
// while there is no manager; HitLayoutMatches then reports no match and HitArray gives no array.
MonoClass* HitClass()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetCommonClasses().raycastHit2D : nullptr;
}

// The gate in front of each write of a hit to managed memory: SingleHit, NonAllocHits and HitArray
// ask it before they call StoreHit. StoreHit copies raw bytes to fixed offsets, so with a managed
// struct of another size, or with its collider elsewhere, it would overwrite the wrong memory. A
// definite answer is found once and then kept.
bool HitLayoutMatches()
{
    static int s_Checked = 0; // 0 unknown, 1 matches, -1 differs
    // Any definite verdict ends the call here, so the reflection work below is not repeated for
    // each query: 1 gives true and -1 gives false.
    if (s_Checked != 0)
        return s_Checked > 0;
    MonoClass* klass = HitClass();
    // No verdict is stored on this path: a class that cannot be found now may be there later, so
    // the state stays 0 and the next call looks again. Storing -1 here would turn off the writing
    // of hits for the rest of the run.
    if (klass == nullptr)
        return false;
    MonoFunctionTable& mono = gMonoFunctions;
    // The field is found by its name, so the managed struct has to call it m_Collider. A renamed
    // field is not found, and the test below counts that as a mismatch.
    MonoClassField* field = mono.mono_class_get_field_from_name(klass, "m_Collider");
    // A value type's field offsets count the object header of its boxed form.
    const int32_t header = static_cast<int32_t>(2 * sizeof(void*));
    // The order of the three tests matters, since the field must be known to exist before its
    // offset is read. With 8-byte pointers the header is 2 * 8 = 16 bytes, so a reported offset of
    // 48 becomes 48 - 16 = 32 and equals kHitFloatBytes. The element size has to agree as well,
    // because the array writers step from one element to the next by sizeof(RaycastHit2D).
    const bool matches =
        field != nullptr &&
        scripting_class_array_element_size(klass) == static_cast<int32_t>(sizeof(RaycastHit2D)) &&
        mono.mono_field_get_offset(field) - header == static_cast<int32_t>(kHitFloatBytes);
    // The message is not repeated for each query, because the verdict is stored right after it and
    // later calls return at the top. From then on the single-hit calls still return their count
    // but write nothing, the NonAlloc casts return 0 and the All casts return null.
    if (!matches)
        ErrorString("The managed RaycastHit2D does not match the engine's hit record");
    s_Checked = matches ? 1 : -1;
    return matches;
}

// Writes one hit over a managed RaycastHit2D, which may be a struct of the caller or a slot of a
// managed array. HitLayoutMatches must have returned true beforehand. The element is overwritten
// completely: first the floats, then the reference that follows them.
void StoreHit(void* element, const RaycastHit2D& hit)
{
    // The copy stops just before the collider, because the native record holds a native pointer
    // there and the managed struct a reference to a wrapper. With the collider at offset 32, bytes
    // 0 to 31 are copied here and the store below fills the rest.
    std::memcpy(element, &hit, kHitFloatBytes);
    // The element may lie inside an array on the managed heap, so the garbage collector has to
    // learn of the new reference. A plain store could let a generational collector overlook it and
    // free a wrapper that is still in use. A hit without a collider stores a null reference.
    gMonoFunctions.mono_gc_wbarrier_generic_store(static_cast<char*>(element) + kHitFloatBytes,
                                                  WrapperOf(hit.collider));
}

// A single-hit query: the hit is written only when there is one.
int32_t SingleHit(int count, const RaycastHit2D& hit, void* out)
{
    // The layout is tested last, so that work is done just when there is a hit to write. The count
    // goes back to the caller in each case, and it is what tells a script whether there was a hit:
    // without one, the struct at out keeps whatever the caller had in it.
    if (count > 0 && out != nullptr && HitLayoutMatches())
        StoreHit(out, hit);
    return count;
}

// Up to the array's own length, into its elements; later elements keep their values.
template <class Query> int32_t NonAllocHits(MonoArray* results, Query query)
{
    // The length of the managed array becomes the limit of the query. A null array counts as
    // length 0 here and, like an empty one, ends the call before the query is run.
    const uint32_t capacity = mono_array_length_safe_wrapper(results);
    if (capacity == 0 || !HitLayoutMatches())
        return 0;
    // The hits go to a native buffer first. The query writes records that hold a native collider
    // pointer, while the managed elements need a wrapper reference in that place, so the query
    // cannot be pointed at the managed array itself.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The elements are left without values, so just those the query has filled may be read. The
    // loop below keeps to that by stopping at the returned count.
    hits.resize_uninitialized(capacity);
    // The loop relies on the query returning the number of hits written, not the number that
    // exist. For an array of 4 the count must lie between 0 and 4; a larger one would read past
    // the buffer and write past the managed array.
    const int count = query(hits.data(), static_cast<int>(capacity));
    const int32_t elementSize = static_cast<int32_t>(sizeof(RaycastHit2D));
    // With an array of 8 and 3 hits, elements 0 to 2 are replaced and 3 to 7 still show what an
    // earlier call left in them. A script therefore has to go by the returned count, not by the
    // array's length.
    for (int i = 0; i < count; ++i)
        StoreHit(scripting_array_element_ptr(results, static_cast<uint32_t>(i), elementSize), hits[i]);
    return count;
}

// A new array of exactly the hits found (an empty one for none).
MonoArray* HitArray(const dynamic_array<RaycastHit2D>& hits)
{
    // The class is needed to create the array and the layout must be verified before anything is
    // stored in it. If either fails the result is null, which is distinct from the empty array
    // that stands for no hits.
    MonoClass* klass = HitClass();
    if (klass == nullptr || !HitLayoutMatches())
        return nullptr;
    const int32_t elementSize = static_cast<int32_t>(sizeof(RaycastHit2D));
    // The length is settled here from the finished list. No hits still produce a real array of
    // length 0, so a script can loop over the result without a null test.
    MonoArray* array = scripting_array_new(klass, elementSize, static_cast<uint32_t>(hits.size()));
    if (array == nullptr)
        return nullptr;
    // The address of each slot is worked out from the native record size, which is valid because
    // the layout check has shown it to equal the managed element size. On 64-bit, hit 2 goes to
    // byte 2 * 40 = 80 after the first element.
    for (size_t i = 0; i < hits.size(); ++i)
        StoreHit(scripting_array_element_ptr(array, static_cast<uint32_t>(i), elementSize), hits[i]);
    return array;
}

// The shape shared by the All casts. The lambda handed in fills a growing temporary list, so no
// upper bound on the number of hits has to be chosen beforehand, and HitArray then copies the list
// into a managed array of just that size. The order of the hits is the one the query left.
template <class Query> MonoArray* AllHits(Query query)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    query(hits);
    return HitArray(hits);
}

// The colliders found, as a new array of the managed Collider2D class.
MonoArray* ColliderArray(const dynamic_array<Collider2D*>& found)
{
    // The element class is asked for by the class ID of Collider2D itself, not of a particular
    // shape. One array can therefore hold box, circle, edge and polygon colliders side by side.
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass =
        manager != nullptr ? manager->ClassIDToScriptingClass(Collider2D::GetClassIDStatic()) : nullptr;
    if (klass == nullptr)
        return nullptr;
    // The elements are references here, hence the size of a pointer; the hit arrays hold whole
    // structs instead and use the record size. An empty list gives an array of length 0.
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(found.size()));
    if (array == nullptr)
        return nullptr;
    // The conversion helper takes a list of plain Object pointers, so the colliders are first
    // copied into one, each converted to its base class and in the same order. The lists cannot
    // simply be reinterpreted, since they are different container types.
    std::vector<Object*> objects(found.begin(), found.end());
    ObjectListToScriptingArray(array, objects, 0);
    return array;
}

// The counterpart of AllHits for the overlap queries. These yield colliders alone, with no point
// or normal, so there is no hit record involved and HitLayoutMatches plays no part.
template <class Query> MonoArray* AllColliders(Query query)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    query(found);
    return ColliderArray(found);
}

// The first matches, as many as the array holds; later elements keep their values.
template <class Query> int32_t NonAllocColliders(MonoArray* results, Query query)
{
    // In contrast to NonAllocHits, the query is given no capacity: it gathers its matches in a
    // temporary native list and the surplus is dropped afterwards. What the call saves is the new
    // managed array, not the search, so a short results array does not make it look for fewer
    // colliders.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    query(found);
    // A null array counts as length 0, so nothing is written and 0 is returned, although the query
    // has run by then.
    const uint32_t length = mono_array_length_safe_wrapper(results);
    // The smaller of the two numbers: 5 colliders found and an array of 3 give 3, so the first
    // three in query order are stored and the returned 3 does not reveal that there were more.
    const uint32_t n = found.size() < length ? static_cast<uint32_t>(found.size()) : length;
    // The wrappers are stored one at a time through the array setter, not by a block copy of the
    // list: the list holds native pointers, and each has to be turned into its managed reference
    // first.
    for (uint32_t i = 0; i < n; ++i)
        scripting_array_set_object(results, i, WrapperOf(found[i]));
    return static_cast<int32_t>(n);
}

// Read anew for each query, so a changed setting applies from the next call on. Without a settings
// object the answer is true. The linecast and raycast bindings pass it along; the circle and box
// casts, the ray intersections and the overlap queries take no such argument.
bool StartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

// The native collider of a wrapper argument, null for a null or dead wrapper (no exception).
Collider2D* ColliderArgument(MonoObject* wrapper)
{
    // Used where a collider is an argument and not the target of the call. What null means is left
    // to the caller: the instance touch tests answer false, while the static calls on a pair pass
    // it on to the manager.
    return ScriptingObjectOf<Collider2D>(wrapper);
}

// --- Physics2D settings -----------------------------------------------------------------------
// The static calls raise nothing: without the settings object (never in a loaded game) the
// getters give zero and the setters do nothing.

#define P2D_SETTING(Name, Type, Getter, Setter)                                                              \
    Type Physics2D_get_##Name()                                                                              \
    {                                                                                                        \
        const Physics2DSettings* settings = GetPhysics2DSettings();                                          \
        return settings != nullptr ? settings->Getter() : Type();                                            \
    }                                                                                                        \
    void Physics2D_set_##Name(Type value)                                                                    \
    {                                                                                                        \
        if (Physics2DSettings* settings = GetPhysics2DSettings())                                            \
            settings->Setter(value);                                                                         \
    }
// The bool version of the pair above. It needs a macro of its own because a bool comes in as an
// int32_t that has to go through Flag and leaves as a ManagedBool. The null test stands to the
// left of the &&, so the getter is not called without a settings object and the flag reads as
// false.
#define P2D_FLAG(Name, Getter, Setter)                                                                       \
    ManagedBool Physics2D_get_##Name()                                                                       \
    {                                                                                                        \
        const Physics2DSettings* settings = GetPhysics2DSettings();                                          \
        return Bool(settings != nullptr && settings->Getter());                                              \
    }                                                                                                        \
    void Physics2D_set_##Name(int32_t value)                                                                 \
    {                                                                                                        \
        if (Physics2DSettings* settings = GetPhysics2DSettings())                                            \
            settings->Setter(Flag(value));                                                                   \
    }

// Each line defines two functions whose names are pasted together from its first argument:
// velocityIterations gives Physics2D_get_velocityIterations and Physics2D_set_velocityIterations.
// PAIR in the table at the end pastes the same names, so a change here has to be made there as
// well. The native accessors may be named differently, as with baumgarteTOIScale and
// GetBaumgarteTimeOfImpactScale.
P2D_SETTING(velocityIterations, int32_t, GetVelocityIterations, SetVelocityIterations)
P2D_SETTING(positionIterations, int32_t, GetPositionIterations, SetPositionIterations)
P2D_FLAG(queriesHitTriggers, GetQueriesHitTriggers, SetQueriesHitTriggers)
P2D_FLAG(queriesStartInColliders, GetQueriesStartInColliders, SetQueriesStartInColliders)
P2D_FLAG(changeStopsCallbacks, GetChangeStopsCallbacks, SetChangeStopsCallbacks)
P2D_SETTING(velocityThreshold, float, GetVelocityThreshold, SetVelocityThreshold)
P2D_SETTING(maxLinearCorrection, float, GetMaxLinearCorrection, SetMaxLinearCorrection)
P2D_SETTING(maxAngularCorrection, float, GetMaxAngularCorrection, SetMaxAngularCorrection)
P2D_SETTING(maxTranslationSpeed, float, GetMaxTranslationSpeed, SetMaxTranslationSpeed)
P2D_SETTING(maxRotationSpeed, float, GetMaxRotationSpeed, SetMaxRotationSpeed)
P2D_SETTING(minPenetrationForPenalty, float, GetMinPenetrationForPenalty, SetMinPenetrationForPenalty)
P2D_SETTING(baumgarteScale, float, GetBaumgarteScale, SetBaumgarteScale)
P2D_SETTING(baumgarteTOIScale, float, GetBaumgarteTimeOfImpactScale, SetBaumgarteTimeOfImpactScale)
P2D_SETTING(timeToSleep, float, GetTimeToSleep, SetTimeToSleep)
P2D_SETTING(linearSleepTolerance, float, GetLinearSleepTolerance, SetLinearSleepTolerance)
P2D_SETTING(angularSleepTolerance, float, GetAngularSleepTolerance, SetAngularSleepTolerance)

void Physics2D_INTERNAL_get_gravity(Vector2f* value)
{
    // Gravity is a structure, so it is written through a pointer and cannot use P2D_SETTING, which
    // returns by value. Without a settings object the zero vector is written explicitly, so the
    // caller's struct does not keep an old value.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    *value = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
}
void Physics2D_INTERNAL_set_gravity(const Vector2f* value)
{
    // The settings object takes the new gravity by way of its setter, as with the scalar settings,
    // so whatever the setter does besides storing the value happens for scripts too.
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetGravity(*value);
}

// --- Physics2D filtering and contacts ---------------------------------------------------------

PhysicsManager2D* Manager()
{
    // Fetched again for each call, since the module's set-up and clean-up create and delete the
    // manager. It may be null, and the functions below test for that: those that change something
    // do nothing, and those that ask something answer false.
    return Physics2DWorldState::GetManager();
}

// The last argument selects the direction of the change: true makes the two colliders ignore each
// other and false lets them collide again. The colliders are resolved without raising, so a null
// or destroyed one reaches the manager as a null pointer.
void Physics2D_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore)
{
    if (PhysicsManager2D* manager = Manager())
        manager->IgnoreCollision(ColliderArgument(collider1), ColliderArgument(collider2), Flag(ignore));
}
ManagedBool Physics2D_GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2)
{
    PhysicsManager2D* manager = Manager();
    // With no manager there is no record of ignored pairs, and the answer is false, which is also
    // the answer for a pair that was not set to ignore each other.
    return Bool(manager != nullptr &&
                manager->GetIgnoreCollision(ColliderArgument(collider1), ColliderArgument(collider2)));
}
// The matrix changes and the contacts of the bodies on either layer are refiltered.
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    if (PhysicsManager2D* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, Flag(ignore));
}
ManagedBool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const PhysicsManager2D* manager = Manager();
    return Bool(manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2));
}
// The static form, in which both colliders are arguments, so a missing one raises nothing. The
// instance call Collider2D_IsTouching below differs in that: it raises when its own target is
// missing.
ManagedBool Physics2D_IsTouching(MonoObject* collider1, MonoObject* collider2)
{
    PhysicsManager2D* manager = Manager();
    return Bool(manager != nullptr &&
                manager->IsTouching(ColliderArgument(collider1), ColliderArgument(collider2)));
}
ManagedBool Physics2D_IsTouchingLayers(MonoObject* collider, int32_t layerMask)
{
    PhysicsManager2D* manager = Manager();
    Collider2D* native = ColliderArgument(collider);
    // The collider is tested here before the manager is asked, in contrast to the pair calls
    // above, which pass their pointers on as they are. A null or destroyed collider thus answers
    // false, the same as one that touches nothing on the given layers.
    return Bool(manager != nullptr && native != nullptr && manager->IsTouchingLayers(native, layerMask));
}

// --- Physics2D queries ------------------------------------------------------------------------

int32_t Physics2D_Internal_Linecast(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                    float minDepth, float maxDepth, void* hit)
{
    // One record on the stack is enough, because the capacity of 1 passed with it asks the query
    // for a single hit.
    RaycastHit2D found;
    // The record is filled while the first argument is evaluated and is also passed as the second.
    // That works in whatever order the compiler evaluates the arguments, because SingleHit takes
    // the record by reference and reads it after the query has returned.
    return SingleHit(
        PhysicsQuery2D::Linecast(*start, *end, layerMask, minDepth, maxDepth, StartInColliders(), &found, 1),
        found, hit);
}
MonoArray* Physics2D_LinecastAll(const Vector2f* start, const Vector2f* end, int32_t layerMask,
                                 float minDepth, float maxDepth)
{
    // The two end points are copied out of the caller's structs before the search starts. The
    // lambda captures these locals, so the query reads native memory and not pointers handed over
    // by managed code.
    const Vector2f a = *start, b = *end;
    // The lambda ties the arguments of the linecast to the list that AllHits provides. It is run
    // and finished inside AllHits, so what it captures by reference cannot go out of scope before
    // it is used.
    return AllHits(
        [&](dynamic_array<RaycastHit2D>& out)
        { PhysicsQuery2D::LinecastAll(a, b, layerMask, minDepth, maxDepth, StartInColliders(), out); });
}
int32_t Physics2D_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results,
                                   int32_t layerMask, float minDepth, float maxDepth)
{
    // These copies are made before the results array is looked at, so both pointers have to be
    // valid even for a call whose array is null or empty and which therefore runs no query.
    const Vector2f a = *start, b = *end;
    return NonAllocHits(results,
                        [&](RaycastHit2D* hits, int capacity)
                        {
                            // The same query as in the single-hit call, given the length of the
                            // managed array in place of 1. Its return value passes through
                            // NonAllocHits and becomes the result of the call.
                            return PhysicsQuery2D::Linecast(a, b, layerMask, minDepth, maxDepth,
                                                            StartInColliders(), hits, capacity);
                        });
}

int32_t Physics2D_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                   int32_t layerMask, float minDepth, float maxDepth, void* hit)
{
    // A ray is given by a start, a direction and a distance, where the linecast has two end
    // points. The direction goes to the query as it came; it is not normalised in this binding.
    RaycastHit2D found;
    return SingleHit(PhysicsQuery2D::Raycast(*origin, *direction, distance, layerMask, minDepth, maxDepth,
                                             StartInColliders(), &found, 1),
                     found, hit);
}
MonoArray* Physics2D_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance,
                                int32_t layerMask, float minDepth, float maxDepth)
{
    // Just the two vectors are copied, because they come by pointer. The distance, the mask and
    // the depth range are parameters by value already, and the lambda captures them as they are.
    const Vector2f o = *origin, d = *direction;
    return AllHits(
        [&](dynamic_array<RaycastHit2D>& out) {
            // The start-in-colliders setting is read inside the lambda, when the query is about to
            // run. The single and the NonAlloc raycast use the same setting, so the three forms
            // agree on colliders that contain the origin.
            PhysicsQuery2D::RaycastAll(o, d, distance, layerMask, minDepth, maxDepth, StartInColliders(),
                                       out);
        });
}
// The parameters follow the managed declaration, in which the array stands between the direction
// and the distance, although the query takes its buffer last. Arguments of an internal call are
// matched by position, with no check of their types, so reordering them here without changing the
// managed side would mix up their values.
int32_t Physics2D_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results,
                                  float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    const Vector2f o = *origin, d = *direction;
    return NonAllocHits(results,
                        [&](RaycastHit2D* hits, int capacity)
                        {
                            // Here the arguments return to the query's own order, with the buffer
                            // and its capacity at the end.
                            return PhysicsQuery2D::Raycast(o, d, distance, layerMask, minDepth, maxDepth,
                                                           StartInColliders(), hits, capacity);
                        });
}

// Unlike the line and ray casts, this call passes no start-in-colliders flag, and neither do its
// two companions below. Changing that setting therefore alters nothing in what these bindings hand
// to the query.
int32_t Physics2D_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction,
                                      float distance, int32_t layerMask, float minDepth, float maxDepth,
                                      void* hit)
{
    RaycastHit2D found;
    // The radius follows the origin, as the two together describe the circle at its starting
    // place; the direction and the distance then say how far it is swept.
    return SingleHit(PhysicsQuery2D::CircleCast(*origin, radius, *direction, distance, layerMask, minDepth,
                                                maxDepth, &found, 1),
                     found, hit);
}
MonoArray* Physics2D_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction,
                                   float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // The origin and the direction are taken by value here for the same reason as in the raycasts.
    // The radius arrives by value and needs no copy.
    const Vector2f o = *origin, d = *direction;
    return AllHits(
        [&](dynamic_array<RaycastHit2D>& out)
        { PhysicsQuery2D::CircleCastAll(o, radius, d, distance, layerMask, minDepth, maxDepth, out); });
}
int32_t Physics2D_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction,
                                     MonoArray* results, float distance, int32_t layerMask, float minDepth,
                                     float maxDepth)
{
    // The direction is copied together with the origin before the array is checked. If the array
    // turns out to be null or empty, the lambda is not called and no sweep is made.
    const Vector2f o = *origin, d = *direction;
    return NonAllocHits(results,
                        [&](RaycastHit2D* hits, int capacity)
                        {
                            return PhysicsQuery2D::CircleCast(o, radius, d, distance, layerMask, minDepth,
                                                              maxDepth, hits, capacity);
                        });
}

// The angle is the rotation of the box and arrives in degrees, the unit used throughout these
// bindings. It is passed on without conversion, so a change of unit would have to be made together
// with the query that receives it.
int32_t Physics2D_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle,
                                   const Vector2f* direction, float distance, int32_t layerMask,
                                   float minDepth, float maxDepth, void* hit)
{
    RaycastHit2D found;
    // The path of the result is the same as for the other single-hit calls: the count tells
    // whether there was a hit, and the struct behind the last pointer is written just in that
    // case.
    return SingleHit(PhysicsQuery2D::BoxCast(*origin, *size, angle, *direction, distance, layerMask, minDepth,
                                             maxDepth, &found, 1),
                     found, hit);
}
MonoArray* Physics2D_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle,
                                const Vector2f* direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    // Three structures come by pointer in this call, so the size of the box is copied along with
    // the origin and the direction.
    const Vector2f o = *origin, s = *size, d = *direction;
    return AllHits(
        [&](dynamic_array<RaycastHit2D>& out)
        { PhysicsQuery2D::BoxCastAll(o, s, angle, d, distance, layerMask, minDepth, maxDepth, out); });
}
// As in the other NonAlloc casts, the array sits in front of the distance. The angle stands
// between two pointers, so a mistake in the order here would make a pointer be read as a number or
// the reverse.
int32_t Physics2D_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle,
                                  const Vector2f* direction, MonoArray* results, float distance,
                                  int32_t layerMask, float minDepth, float maxDepth)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    return NonAllocHits(results,
                        [&](RaycastHit2D* hits, int capacity) {
                            // The capacity is the length of the script's array, so a box sweep
                            // that would meet 10 colliders writes at most 4 hits into an array of
                            // 4.
                            return PhysicsQuery2D::BoxCast(o, s, angle, d, distance, layerMask, minDepth,
                                                           maxDepth, hits, capacity);
                        });
}

// Casts a ray given in three dimensions against the 2D colliders. The ray has a z of its own, so
// there is no minimum and maximum depth as in the other casts; the distance and the layer mask are
// its limits. The result has the same form as for the 2D casts and takes the same path back.
int32_t Physics2D_Internal_GetRayIntersection(const ManagedRay* ray, float distance, int32_t layerMask,
                                              void* hit)
{
    RaycastHit2D found;
    return SingleHit(
        PhysicsQuery2D::GetRayIntersection(ray->origin, ray->direction, distance, layerMask, &found, 1),
        found, hit);
}
MonoArray* Physics2D_GetRayIntersectionAll(const ManagedRay* ray, float distance, int32_t layerMask)
{
    // One assignment copies the origin and the direction together, and the lambda refers to this
    // copy and no longer to the managed ray.
    const ManagedRay r = *ray;
    return AllHits(
        [&](dynamic_array<RaycastHit2D>& out)
        { PhysicsQuery2D::GetRayIntersectionAll(r.origin, r.direction, distance, layerMask, out); });
}
int32_t Physics2D_GetRayIntersectionNonAlloc(const ManagedRay* ray, MonoArray* results, float distance,
                                             int32_t layerMask)
{
    // The ray is read before the length of the array is known, so it has to be valid even if the
    // array is null.
    const ManagedRay r = *ray;
    return NonAllocHits(results,
                        [&](RaycastHit2D* hits, int capacity) {
                            // The two halves of the ray are handed over separately, since
                            // ManagedRay exists just to match the managed layout and the query
                            // does not know the type.
                            return PhysicsQuery2D::GetRayIntersection(r.origin, r.direction, distance,
                                                                      layerMask, hits, capacity);
                        });
}

// A single overlap test returns the wrapper itself, not a count and a struct, so it needs no hit
// record and no layout check. A script sees null when no collider matches.
MonoObject* Physics2D_OverlapPoint(const Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return WrapperOf(PhysicsQuery2D::OverlapPoint(*point, layerMask, minDepth, maxDepth));
}
MonoArray* Physics2D_OverlapPointAll(const Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    // The point is copied for the lambda in the same way as the end points of the linecast. The
    // result is a new array on each call, of length 0 if nothing overlaps.
    const Vector2f p = *point;
    return AllColliders([&](dynamic_array<Collider2D*>& out)
                        { PhysicsQuery2D::OverlapPointAll(p, layerMask, minDepth, maxDepth, out); });
}
// Runs the same OverlapPointAll as the form above. The two differ in where the colliders go: here
// into the caller's array, cut off at its length, and there into a new array that holds the whole
// list.
int32_t Physics2D_OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int32_t layerMask,
                                       float minDepth, float maxDepth)
{
    const Vector2f p = *point;
    return NonAllocColliders(results, [&](dynamic_array<Collider2D*>& out)
                             { PhysicsQuery2D::OverlapPointAll(p, layerMask, minDepth, maxDepth, out); });
}

// Adds a radius to the point test and otherwise behaves in the same way: the result is one
// collider or null, with nothing to say how many others overlap the circle.
MonoObject* Physics2D_OverlapCircle(const Vector2f* point, float radius, int32_t layerMask, float minDepth,
                                    float maxDepth)
{
    return WrapperOf(PhysicsQuery2D::OverlapCircle(*point, radius, layerMask, minDepth, maxDepth));
}
MonoArray* Physics2D_OverlapCircleAll(const Vector2f* point, float radius, int32_t layerMask, float minDepth,
                                      float maxDepth)
{
    const Vector2f p = *point;
    return AllColliders([&](dynamic_array<Collider2D*>& out)
                        { PhysicsQuery2D::OverlapCircleAll(p, radius, layerMask, minDepth, maxDepth, out); });
}
// The radius comes before the array and the mask after it, which is the order of the managed
// declaration. The call to the query below puts them in the order the query expects.
int32_t Physics2D_OverlapCircleNonAlloc(const Vector2f* point, float radius, MonoArray* results,
                                        int32_t layerMask, float minDepth, float maxDepth)
{
    const Vector2f p = *point;
    return NonAllocColliders(
        results, [&](dynamic_array<Collider2D*>& out)
        { PhysicsQuery2D::OverlapCircleAll(p, radius, layerMask, minDepth, maxDepth, out); });
}

// The area is given by two points, which are passed on in the order they came. Sorting them into a
// lower and an upper corner is not done in this binding.
MonoObject* Physics2D_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                  float minDepth, float maxDepth)
{
    return WrapperOf(PhysicsQuery2D::OverlapArea(*pointA, *pointB, layerMask, minDepth, maxDepth));
}
MonoArray* Physics2D_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, int32_t layerMask,
                                    float minDepth, float maxDepth)
{
    // Both corners are copied so that the lambda does not reach back through the pointers; the
    // mask and the depth range are captured from the parameters.
    const Vector2f a = *pointA, b = *pointB;
    return AllColliders([&](dynamic_array<Collider2D*>& out)
                        { PhysicsQuery2D::OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, out); });
}
// As with the other two overlap shapes, the return value is the number of elements written and not
// the number found: 6 colliders in the area and an array of 2 return 2.
int32_t Physics2D_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, MonoArray* results,
                                      int32_t layerMask, float minDepth, float maxDepth)
{
    const Vector2f a = *pointA, b = *pointB;
    return NonAllocColliders(results, [&](dynamic_array<Collider2D*>& out)
                             { PhysicsQuery2D::OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, out); });
}

// --- instance-call helpers --------------------------------------------------------------------

#define GET_SET(Class, Name, Type, Getter, Setter)                                                           \
    Type Class##_get_##Name(MonoObject* self)                                                                \
    {                                                                                                        \
        return Self<Class>(self).Getter();                                                                   \
    }                                                                                                        \
    void Class##_set_##Name(MonoObject* self, Type value)                                                    \
    {                                                                                                        \
        Self<Class>(self).Setter(value);                                                                     \
    }
// The version of GET_SET for bools. The setter's argument is declared as int32_t and passed
// through Flag; declared through GET_SET with a native type, it would miss the masking to the low
// byte. The getter turns the native bool into 1 or 0.
#define GET_SET_FLAG(Class, Name, Getter, Setter)                                                            \
    ManagedBool Class##_get_##Name(MonoObject* self)                                                         \
    {                                                                                                        \
        return Bool(Self<Class>(self).Getter());                                                             \
    }                                                                                                        \
    void Class##_set_##Name(MonoObject* self, int32_t value)                                                 \
    {                                                                                                        \
        Self<Class>(self).Setter(Flag(value));                                                               \
    }
// The version for Vector2f properties. Structures travel by pointer, so the getter writes its
// result through one and returns nothing, and the names gain an INTERNAL_ prefix that VPAIR adds
// in the table too. The setter copies the vector first, so a native setter that takes a reference,
// such as SetAnchor, refers to this local and not to the caller's struct.
#define GET_SET_VECTOR(Class, Name, Getter, Setter)                                                          \
    void Class##_INTERNAL_get_##Name(MonoObject* self, Vector2f* value)                                      \
    {                                                                                                        \
        *value = Self<Class>(self).Getter();                                                                 \
    }                                                                                                        \
    void Class##_INTERNAL_set_##Name(MonoObject* self, const Vector2f* value)                                \
    {                                                                                                        \
        const Vector2f copy = *value;                                                                        \
        Self<Class>(self).Setter(copy);                                                                      \
    }

// --- Rigidbody2D ------------------------------------------------------------------------------

GET_SET_VECTOR(Rigidbody2D, position, GetPosition, SetPosition)
GET_SET(Rigidbody2D, rotation, float, GetRotation, SetRotation)
void Rigidbody2D_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector2f* position)
{
    // The position is read into a local before the body is resolved, as in the vector setters. If
    // the target is missing, the call raises and the copy is simply dropped.
    const Vector2f copy = *position;
    Self<Rigidbody2D>(self).MovePosition(copy);
}
// The angle is a plain float and comes by value, although the function carries the INTERNAL_CALL
// name of the calls with pointers. It goes to the native method that takes degrees, so it needs no
// conversion here.
void Rigidbody2D_INTERNAL_CALL_MoveRotation(MonoObject* self, float angle)
{
    Self<Rigidbody2D>(self).MoveRotationDegrees(angle);
}
// The vector properties have to use GET_SET_VECTOR here and VPAIR in the table, and the scalars
// GET_SET and PAIR. Mixing the two for one property pastes the name of a function that does not
// exist, and the build stops. The world centre of mass has a getter alone, so it is written out
// and not made by a macro.
GET_SET_VECTOR(Rigidbody2D, velocity, GetVelocity, SetVelocity)
GET_SET(Rigidbody2D, angularVelocity, float, GetAngularVelocity, SetAngularVelocity)
GET_SET(Rigidbody2D, mass, float, GetStoredMass, SetMass)
GET_SET_VECTOR(Rigidbody2D, centerOfMass, GetCenterOfMass, SetCenterOfMass)
void Rigidbody2D_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector2f* value)
{
    *value = Self<Rigidbody2D>(self).GetWorldCenterOfMass();
}
// The name in the second argument is the one scripts see, and the last two are the native
// accessors, so drag can be served by GetLinearDrag. Renaming an accessor needs a change just in
// its line here, while renaming the property changes the table and the managed side as well.
GET_SET(Rigidbody2D, inertia, float, GetInertia, SetInertia)
GET_SET(Rigidbody2D, drag, float, GetLinearDrag, SetLinearDrag)
GET_SET(Rigidbody2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
GET_SET(Rigidbody2D, gravityScale, float, GetGravityScale, SetGravityScale)
GET_SET_FLAG(Rigidbody2D, isKinematic, GetIsKinematic, SetIsKinematic)
// Bit 2 of the constraints is the frozen rotation.
ManagedBool Rigidbody2D_get_fixedAngle(MonoObject* self)
{
    // The mask 4 is 1 << 2 and picks out bit 2. A constraint value of 5, binary 101, gives 5 & 4 =
    // 4 and so true; a value of 3, binary 011, gives 0 and so false. The table binds
    // get_freezeRotation to this same function.
    return Bool((Self<Rigidbody2D>(self).GetConstraints() & 4) != 0);
}
void Rigidbody2D_set_fixedAngle(MonoObject* self, int32_t value)
{
    // The change is left to a method for this one constraint, so the binding does not have to read
    // the mask, merge the bit and write it back. The table also binds set_freezeRotation here, so
    // the two script properties cannot drift apart.
    Self<Rigidbody2D>(self).SetFreezeRotation(Flag(value));
}
// This property exposes the mask as a whole, including the bit that fixedAngle reads, so assigning
// it can change what fixedAngle and freezeRotation report.
GET_SET(Rigidbody2D, constraints, int32_t, GetConstraints, SetConstraints)
ManagedBool Rigidbody2D_IsSleeping(MonoObject* self)
{
    return Bool(Self<Rigidbody2D>(self).IsSleeping());
}
ManagedBool Rigidbody2D_IsAwake(MonoObject* self)
{
    // Awake is defined as not sleeping and has no state of its own, so for one body at one moment
    // exactly one of the two calls answers true.
    return Bool(!Self<Rigidbody2D>(self).IsSleeping());
}
void Rigidbody2D_Sleep(MonoObject* self)
{
    Self<Rigidbody2D>(self).Sleep();
}
void Rigidbody2D_WakeUp(MonoObject* self)
{
    Self<Rigidbody2D>(self).WakeUp();
}
// The last three settings travel as plain int32_t values. The bindings neither translate nor check
// them, so the numbers used by scripts must be those the native setters expect.
GET_SET_FLAG(Rigidbody2D, simulated, IsSimulated, SetSimulated)
GET_SET(Rigidbody2D, interpolation, int32_t, GetInterpolation, SetInterpolation)
GET_SET(Rigidbody2D, sleepMode, int32_t, GetSleepingMode, SetSleepMode)
GET_SET(Rigidbody2D, collisionDetectionMode, int32_t, GetCollisionDetection, SetCollisionDetectionMode)
ManagedBool Rigidbody2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    // The body is resolved before the argument is looked at. A missing target therefore raises
    // even if the collider is null as well, while a null or destroyed collider on a live body just
    // gives false.
    Rigidbody2D& body = Self<Rigidbody2D>(self);
    Collider2D* other = ColliderArgument(collider);
    return Bool(other != nullptr && body.IsTouching(other));
}
ManagedBool Rigidbody2D_IsTouchingLayers(MonoObject* self, int32_t layerMask)
{
    return Bool(Self<Rigidbody2D>(self).IsTouchingLayers(layerMask));
}
void Rigidbody2D_INTERNAL_CALL_AddForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    // The mode is passed on as the number that came from the script, with no conversion here; its
    // meaning is settled by the body's AddForce. The other force calls below treat it in the same
    // way.
    const Vector2f copy = *force;
    Self<Rigidbody2D>(self).AddForce(copy, mode);
}
void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector2f* force, int32_t mode)
{
    // The vector is not turned in this binding. That is left to AddRelativeForce, and calling
    // AddForce here by mistake would still compile, since both take the same arguments.
    const Vector2f copy = *force;
    Self<Rigidbody2D>(self).AddRelativeForce(copy, mode);
}
void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector2f* force,
                                                  const Vector2f* position, int32_t mode)
{
    // Both vectors have the same type, so nothing but their order tells them apart: the force
    // comes first and the point where it acts second, here as in the native method.
    const Vector2f f = *force, p = *position;
    Self<Rigidbody2D>(self).AddForceAtPosition(f, p, mode);
}
void Rigidbody2D_AddTorque(MonoObject* self, float torque, int32_t mode)
{
    // A torque in two dimensions is a single number, so nothing travels by pointer. For that
    // reason the function has no INTERNAL_CALL prefix and the table can bind it with ONE.
    Self<Rigidbody2D>(self).AddTorque(torque, mode);
}
// Defines a call that turns one vector into another through the named method of the body. The
// input is copied and the result kept in a local before anything is written, so the call also
// works when both pointers refer to the same struct. If the target is missing, the exception comes
// before the output is touched.
#define RIGIDBODY_VECTOR_QUERY(Name, Method)                                                                 \
    void Rigidbody2D_CUSTOM_INTERNAL_##Name(MonoObject* self, const Vector2f* input, Vector2f* value)        \
    {                                                                                                        \
        const Vector2f copy = *input;                                                                        \
        const Vector2f result = Self<Rigidbody2D>(self).Method(copy);                                        \
        value->x = result.x;                                                                                 \
        value->y = result.y;                                                                                 \
    }
// The first argument names the binding and the second the native method; they are alike in these
// lines but need not be. The script names of these functions repeat the class, as in
// INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint. ONE and CALL cannot paste such a name, so
// the table spells these entries out.
RIGIDBODY_VECTOR_QUERY(GetPoint, GetPoint)
RIGIDBODY_VECTOR_QUERY(GetRelativePoint, GetRelativePoint)
RIGIDBODY_VECTOR_QUERY(GetVector, GetVector)
RIGIDBODY_VECTOR_QUERY(GetRelativeVector, GetRelativeVector)
RIGIDBODY_VECTOR_QUERY(GetPointVelocity, GetPointVelocity)
RIGIDBODY_VECTOR_QUERY(GetRelativePointVelocity, GetRelativePointVelocity)

// --- colliders --------------------------------------------------------------------------------

GET_SET_FLAG(Collider2D, isTrigger, GetIsTrigger, SetIsTrigger)
GET_SET_FLAG(Collider2D, usedByEffector, GetUsedByEffector, SetUsedByEffector)
GET_SET_VECTOR(Collider2D, offset, GetOffset, SetOffset)
MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    // A null reference tells the script that the collider has no attached body. The property has
    // no setter, so the table binds it with ONE and not with PAIR.
    return WrapperOf(Self<Collider2D>(self).GetAttachedRigidbody());
}
int32_t Collider2D_get_shapeCount(MonoObject* self)
{
    return Self<Collider2D>(self).GetShapeCount();
}
void Collider2D_INTERNAL_get_bounds(MonoObject* self, AABB* value)
{
    *value = Self<Collider2D>(self).GetBounds();
}
int32_t Collider2D_get_errorState(MonoObject* self)
{
    // The state leaves as a number and the binding attaches no message to it, so turning it into
    // something readable is up to the managed side.
    return Self<Collider2D>(self).GetErrorState();
}
ManagedBool Collider2D_INTERNAL_CALL_OverlapPoint(MonoObject* self, const Vector2f* point)
{
    // The target is resolved once and kept, because the test below needs it twice: for its game
    // object and for its shape.
    Collider2D& collider = Self<Collider2D>(self);
    const Vector2f copy = *point;
    // The active state is tested first, so a collider on an inactive game object answers false and
    // its shape is not consulted at all.
    return Bool(collider.GetGameObject().IsActive() && collider.OverlapPoint(copy));
}
MonoObject* Collider2D_get_sharedMaterial(MonoObject* self)
{
    // Reads the material as a pointer, while the setter below works with an instance ID. A
    // collider without a material gives a null reference.
    PhysicsMaterial2D* material = Self<Collider2D>(self).GetMaterial();
    return WrapperOf(material);
}
void Collider2D_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Collider2D& collider = Self<Collider2D>(self);
    PhysicsMaterial2DRef reference;
    // The material is recorded by its instance ID, so its native object is not fetched at this
    // point. A null argument gives the ID 0, which stands for no material, so assigning null from
    // a script removes the one that was set.
    reference.SetInstanceID(material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0);
    collider.SetMaterial(reference);
}
ManagedBool Collider2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    // The target goes first so that a missing one raises whatever the argument is, in the same way
    // as in Rigidbody2D_IsTouching.
    Collider2D& own = Self<Collider2D>(self);
    Collider2D* other = ColliderArgument(collider);
    // A collider does not count as touching itself, and comparing the addresses settles that
    // before any contacts are searched. The null test has to come before the call, since the
    // argument may be a null or destroyed wrapper.
    return Bool(other != nullptr && other != &own && own.IsTouching(other));
}
ManagedBool Collider2D_IsTouchingLayers(MonoObject* self, int32_t layerMask)
{
    return Bool(Self<Collider2D>(self).IsTouchingLayers(layerMask));
}

// The shape classes add just their own data here. Trigger state, offset, material and the touch
// tests are defined once above for Collider2D, and they serve these classes as well because Self
// resolves a wrapper of a derived class to its base.
GET_SET(CircleCollider2D, radius, float, GetRadius, SetRadius)
GET_SET_VECTOR(BoxCollider2D, size, GetSize, SetSize)

MonoArray* Vector2Array(const Vector2f* points, size_t count)
{
    // As with the hits, the class comes from the scripting manager, and without it the result is
    // null. That differs from a call with a count of 0, which gives an array of length 0.
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().vector2 : nullptr;
    if (klass == nullptr)
        return nullptr;
    // The size of the native vector is used as the size of an element, so the managed Vector2 must
    // consist of the same two floats in the same order. The copies here and in Vector2Elements
    // both rest on that.
    MonoArray* array = scripting_array_new(klass, sizeof(Vector2f), static_cast<uint32_t>(count));
    // The elements are plain floats and hold no references, so one block copy does and no write
    // barrier is needed, unlike for the hits. The test on the count matters because an empty array
    // has no element 0 to take the address of, and because the polygon getter passes a null
    // pointer together with a count of 0.
    if (array != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector2f)), points,
                    count * sizeof(Vector2f));
    return array;
}
// The elements of a managed Vector2 array (none for null).
std::vector<Vector2f> Vector2Elements(MonoArray* array)
{
    // A null array counts as length 0, so assigning null to a points property looks the same to
    // the setters as assigning an empty array.
    const uint32_t count = mono_array_length_safe_wrapper(array);
    std::vector<Vector2f> points(count);
    // An empty array has no first element to address, hence the test. For 3 points the copy is 3 *
    // 8 = 24 bytes. The points end up in native memory, so the setters no longer depend on the
    // managed array.
    if (count > 0)
        std::memcpy(points.data(), scripting_array_element_ptr(array, 0, sizeof(Vector2f)),
                    count * sizeof(Vector2f));
    return points;
}

void EdgeCollider2D_Reset(MonoObject* self)
{
    Self<EdgeCollider2D>(self).Reset();
}
int32_t EdgeCollider2D_get_edgeCount(MonoObject* self)
{
    // The points form an open chain in which each point after the first adds one edge: 4 points
    // give 3 edges. There is no edge from the last point back to the first.
    return static_cast<int32_t>(Self<EdgeCollider2D>(self).GetPoints().size()) - 1;
}
int32_t EdgeCollider2D_get_pointCount(MonoObject* self)
{
    return static_cast<int32_t>(Self<EdgeCollider2D>(self).GetPoints().size());
}
MonoArray* EdgeCollider2D_get_points(MonoObject* self)
{
    // This is a reference to the collider's own list, and Vector2Array copies it. Changes a script
    // makes to the returned array therefore do not reach the collider until the array is assigned
    // back through the setter.
    const std::vector<Vector2f>& points = Self<EdgeCollider2D>(self).GetPoints();
    return Vector2Array(points.data(), points.size());
}
void EdgeCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    // The collider is resolved before the points are copied, so a missing target raises before the
    // vector has allocated anything.
    EdgeCollider2D& edge = Self<EdgeCollider2D>(self);
    const std::vector<Vector2f> points = Vector2Elements(value);
    // The collider itself judges the list and reports a refusal by returning false. The refusal is
    // logged and not raised, so the script carries on after the assignment and would have to read
    // the points back to notice it.
    if (!edge.SetPoints(points.data(), static_cast<int>(points.size())))
        ErrorString("Invalid points assigned to 2D edge collider.");
}

MonoArray* PolygonCollider2D_get_points(MonoObject* self)
{
    // The points property covers the first path alone. For a polygon with several paths a script
    // has to use GetPath, and GetTotalPointCount to learn how many points there are altogether.
    Polygon2D& polygon = Self<PolygonCollider2D>(self).GetPolygon();
    // With no paths there is no path 0 to read. The result is then an empty array and not null, so
    // scripts can treat such a polygon like any other.
    if (polygon.GetPathCount() == 0)
        return Vector2Array(nullptr, 0);
    const Polygon2D::Path& path = polygon.GetPath(0);
    return Vector2Array(path.data(), path.size());
}
void PolygonCollider2D_set_points(MonoObject* self, MonoArray* value)
{
    PolygonCollider2D& collider = Self<PolygonCollider2D>(self);
    const std::vector<Vector2f> points = Vector2Elements(value);
    // The polygon is edited in place through the reference from GetPolygon. That changes the
    // stored outline alone, so RecreateFixtures has to follow; without it the simulation would go
    // on with shapes made from the old points. SetPath and the path count setter below keep the
    // same order.
    collider.GetPolygon().SetPoints(points.data(), points.size());
    collider.RecreateFixtures(true, nullptr);
}
MonoArray* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
{
    // This must come before the conversion to size_t below, in which -1 would turn into a huge
    // number. It also stands before the target is resolved, so a negative index raises the
    // argument exception even for a missing target. The code after it relies on the raise not
    // returning.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    Polygon2D& polygon = Self<PolygonCollider2D>(self).GetPolygon();
    // The valid indexes run from 0 to one less than the path count: with 2 paths, 0 and 1 are
    // accepted and 2 raises. The conversion is sound because negative values have been dealt with
    // above.
    if (static_cast<size_t>(index) >= polygon.GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    const Polygon2D::Path& path = polygon.GetPath(static_cast<size_t>(index));
    return Vector2Array(path.data(), path.size());
}
void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, MonoArray* value)
{
    // The same test as in GetPath, made before the points are copied, so the exception is raised
    // while there is no allocated vector in this function.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    PolygonCollider2D& collider = Self<PolygonCollider2D>(self);
    const std::vector<Vector2f> points = Vector2Elements(value);
    // Replaces the outline of one path with the new points, the others being left to stand; as in
    // the points setter, the collider's shapes are rebuilt from the result afterwards.
    collider.GetPolygon().SetPath(index, points.data(), points.size());
    collider.RecreateFixtures(true, nullptr);
}
int32_t PolygonCollider2D_get_pathCount(MonoObject* self)
{
    return static_cast<int32_t>(Self<PolygonCollider2D>(self).GetPolygon().GetPathCount());
}
void PolygonCollider2D_set_pathCount(MonoObject* self, int32_t count)
{
    PolygonCollider2D& collider = Self<PolygonCollider2D>(self);
    // A negative count becomes 0 before the conversion to an unsigned type, which would otherwise
    // make an enormous number of it: -3 gives 0 paths, and 2 gives 2.
    collider.GetPolygon().SetPathCount(count > 0 ? static_cast<size_t>(count) : 0);
    collider.RecreateFixtures(true, nullptr);
}
int32_t PolygonCollider2D_GetTotalPointCount(MonoObject* self)
{
    Polygon2D& polygon = Self<PolygonCollider2D>(self).GetPolygon();
    // The sum runs over the paths, so an outline of 4 points with a hole of 3 gives 7, while the
    // points property of the same collider returns just the 4 of path 0.
    size_t total = 0;
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        total += polygon.GetPath(i).size();
    return static_cast<int32_t>(total);
}
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(MonoObject* self, int32_t sides, const Vector2f* scale,
                                                     const Vector2f* offset)
{
    // Resolving the target comes before the checks of the arguments, so a missing target raises,
    // whereas bad arguments on a live collider are just logged.
    PolygonCollider2D& collider = Self<PolygonCollider2D>(self);
    if (sides < 3)
    {
        // Three is the smallest count accepted, whatever the message says.
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        // Leaving here means the collider has not been touched, so it keeps the outline it had
        // before the call.
        return;
    }
    // Both axes have to be strictly positive. A scale of 0 would flatten the polygon to a line,
    // and a negative one would mirror it. A scale of (0, 1) is refused because of its x alone,
    // while (0.5, 2) is accepted.
    if (scale->x <= 0.0f || scale->y <= 0.0f)
    {
        ErrorString(
            "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        // Here too the present outline stays, since nothing has been changed yet.
        return;
    }
    // The offset is passed on without a check, as a polygon may be placed on any side of the
    // origin. In contrast to the point and path setters, no call to RecreateFixtures follows here.
    collider.CreatePrimitive(sides, *scale, *offset, true);
}

// --- joints -----------------------------------------------------------------------------------

MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    // Null is an ordinary answer here: it means that the joint ties its body to the ground and not
    // to another body.
    return WrapperOf(Self<Joint2D>(self).GetConnectedBody());
}
void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // Resolved ahead of the argument, so a missing joint raises before the body's wrapper is
    // examined.
    Joint2D& joint = Self<Joint2D>(self);
    // The body is handed over by its instance ID, in the same way as the shared material of a
    // collider. A null argument gives the ID 0, with which no body is connected and the joint
    // holds on to the ground body.
    joint.SetConnectedBody(body != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(body) : 0);
}
// Defined for the base classes, so these lines serve the concrete joints too: a hinge or a wheel
// reaches its anchors through Self on AnchoredJoint2D. The anchor setters are virtual, so a kind
// that overrides them has its own version called.
GET_SET_FLAG(Joint2D, enableCollision, GetEnableCollision, SetEnableCollision)
GET_SET_VECTOR(AnchoredJoint2D, anchor, GetAnchor, SetAnchor)
GET_SET_VECTOR(AnchoredJoint2D, connectedAnchor, GetConnectedAnchor, SetConnectedAnchor)

#define JOINT_REACTIONS(Class)                                                                               \
    void Class##_CUSTOM_INTERNAL_GetReactionForce(MonoObject* self, float timeStep, Vector2f* value)         \
    {                                                                                                        \
        *value = Self<Class>(self).GetReactionForce(timeStep);                                               \
    }                                                                                                        \
    float Class##_INTERNAL_CALL_GetReactionTorque(MonoObject* self, float timeStep)                          \
    {                                                                                                        \
        return Self<Class>(self).GetReactionTorque(timeStep);                                                \
    }

GET_SET(SpringJoint2D, distance, float, GetDistance, SetDistance)
GET_SET(SpringJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio)
GET_SET(SpringJoint2D, frequency, float, GetFrequency, SetFrequency)
JOINT_REACTIONS(SpringJoint2D)
GET_SET(DistanceJoint2D, distance, float, GetDistance, SetDistance)
GET_SET_FLAG(DistanceJoint2D, maxDistanceOnly, GetMaxDistanceOnly, SetMaxDistanceOnly)
JOINT_REACTIONS(DistanceJoint2D)

GET_SET_FLAG(HingeJoint2D, useMotor, GetUseMotor, SetUseMotor)
GET_SET_FLAG(HingeJoint2D, useLimits, GetUseLimits, SetUseLimits)
void HingeJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    *value = Self<HingeJoint2D>(self).GetMotor();
}
// The motor travels as one struct, so the managed one must hold the speed and the largest force in
// that order. To change just one of them, a script reads the struct, alters it and assigns the
// whole back; altering the struct alone does not reach the joint.
void HingeJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    // SetMotor takes its argument by reference, and the copy makes that a reference to a local and
    // not to the caller's memory.
    const JointMotor2D copy = *value;
    Self<HingeJoint2D>(self).SetMotor(copy);
}
void HingeJoint2D_INTERNAL_get_limits(MonoObject* self, JointAngleLimits2D* value)
{
    *value = Self<HingeJoint2D>(self).GetLimits();
}
// The lower angle comes first and the upper one second, both in degrees. The binding neither
// orders nor clamps them, and it does no conversion, since the solver's radians are a matter for
// the joint.
void HingeJoint2D_INTERNAL_set_limits(MonoObject* self, const JointAngleLimits2D* value)
{
    // Copied for the same reason as the motor: SetLimits works through a reference.
    const JointAngleLimits2D copy = *value;
    Self<HingeJoint2D>(self).SetLimits(copy);
}
int32_t HingeJoint2D_get_limitState(MonoObject* self)
{
    // The limit state comes from the running joint and not from the stored limits, so it is a
    // number to read and has no setter.
    return Self<HingeJoint2D>(self).GetLimitState();
}
float HingeJoint2D_get_referenceAngle(MonoObject* self)
{
    return Self<HingeJoint2D>(self).GetReferenceAngle();
}
float HingeJoint2D_get_jointAngle(MonoObject* self)
{
    return Self<HingeJoint2D>(self).GetJointAngle();
}
float HingeJoint2D_get_jointSpeed(MonoObject* self)
{
    // Passed on without a factor. The slider's function of the same name multiplies its value, so
    // the two should not be merged into one macro without keeping that difference.
    return Self<HingeJoint2D>(self).GetJointSpeed();
}
// Expands to two functions: the reaction force, a vector written through a pointer, and the
// reaction torque, a float returned directly. The table names them differently for that reason:
// the force is spelled out with its CUSTOM_INTERNAL name and the torque goes through ONE.
JOINT_REACTIONS(HingeJoint2D)
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    return Self<HingeJoint2D>(self).GetMotorTorque(timeStep);
}

// The angle gives the direction of the slide and is a stored setting, unlike the hinge's joint
// angle, which is read from the running joint and cannot be assigned.
GET_SET(SliderJoint2D, angle, float, GetAngle, SetAngle)
GET_SET_FLAG(SliderJoint2D, useMotor, GetUseMotor, SetUseMotor)
GET_SET_FLAG(SliderJoint2D, useLimits, GetUseLimits, SetUseLimits)
void SliderJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    *value = Self<SliderJoint2D>(self).GetMotor();
}
// Uses the same JointMotor2D as the hinge and the wheel, yet needs its own function, because Self
// has to be given the class on which SetMotor is declared.
void SliderJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    // The local copy again stands between the caller's struct and the reference that the setter
    // takes.
    const JointMotor2D copy = *value;
    Self<SliderJoint2D>(self).SetMotor(copy);
}
void SliderJoint2D_INTERNAL_get_limits(MonoObject* self, JointTranslationLimits2D* value)
{
    *value = Self<SliderJoint2D>(self).GetLimits();
}
// The limits of a slider are distances, held in a struct of their own. It has two floats like the
// hinge's angle limits, so a mix-up of the two would not show in the layout, just in the meaning
// of the numbers.
void SliderJoint2D_INTERNAL_set_limits(MonoObject* self, const JointTranslationLimits2D* value)
{
    const JointTranslationLimits2D copy = *value;
    Self<SliderJoint2D>(self).SetLimits(copy);
}
int32_t SliderJoint2D_get_limitState(MonoObject* self)
{
    return Self<SliderJoint2D>(self).GetLimitState();
}
float SliderJoint2D_get_referenceAngle(MonoObject* self)
{
    return Self<SliderJoint2D>(self).GetReferenceAngle();
}
float SliderJoint2D_get_jointTranslation(MonoObject* self)
{
    // The translation is returned as the joint gives it, with no factor, in contrast to the speed
    // below.
    return Self<SliderJoint2D>(self).GetJointTranslation();
}
// The script sees the translation speed scaled by the radians-to-degrees factor.
float SliderJoint2D_get_jointSpeed(MonoObject* self)
{
    // The factor is 180 divided by pi, about 57.3, so a slide of 2 units per second reads as about
    // 114.6 in a script. GetJointSpeed itself stays unscaled, so native callers and scripts see
    // different numbers for the same motion.
    return Self<SliderJoint2D>(self).GetJointSpeed() * kRadiansToDegrees2D;
}
// A slider's motor pushes along the axis, so the read-out is a force, where the hinge and the
// wheel, whose motors turn, report a torque. The time step is passed on unchanged.
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(MonoObject* self, float timeStep)
{
    return Self<SliderJoint2D>(self).GetMotorForce(timeStep);
}

void WheelJoint2D_INTERNAL_get_suspension(MonoObject* self, JointSuspension2D* value)
{
    *value = Self<WheelJoint2D>(self).GetSuspension();
}
// The damping ratio, the frequency and the angle are replaced together, in the order in which
// JointSuspension2D declares them. A script that wants to change one of them has to read the
// struct first and assign it back whole.
void WheelJoint2D_INTERNAL_set_suspension(MonoObject* self, const JointSuspension2D* value)
{
    const JointSuspension2D copy = *value;
    Self<WheelJoint2D>(self).SetSuspension(copy);
}
// The switch is separate from the motor struct, so a script can turn the motor off and on again
// without losing the speed and the force it has set.
GET_SET_FLAG(WheelJoint2D, useMotor, GetUseMotor, SetUseMotor)
void WheelJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    *value = Self<WheelJoint2D>(self).GetMotor();
}
// The third copy of this function, after those of the hinge and the slider. The motor is declared
// in each of these classes and not in their common base, so there is no base class through which
// one function could serve them.
void WheelJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    const JointMotor2D copy = *value;
    Self<WheelJoint2D>(self).SetMotor(copy);
}
float WheelJoint2D_get_jointTranslation(MonoObject* self)
{
    return Self<WheelJoint2D>(self).GetJointTranslation();
}
float WheelJoint2D_get_jointSpeed(MonoObject* self)
{
    // Returned without the factor that the slider applies to its speed.
    return Self<WheelJoint2D>(self).GetJointSpeed();
}
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    // Reads the motor's torque for the given time step, as in the hinge; nothing is stored and the
    // step is not checked in the binding.
    return Self<WheelJoint2D>(self).GetMotorTorque(timeStep);
}

// --- material and constant force --------------------------------------------------------------

void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    // Creates the native half of a material whose managed object exists already. The order of the
    // steps below matters: the object gets its defaults, then its name, and is joined to the
    // wrapper last.
    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(PhysicsMaterial2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // If no object could be made, the wrapper stays unconnected, and a later instance call through
    // it meets a missing target and raises.
    if (material == nullptr)
        return;
    // Gives the new material its default values. It comes before the wrapper is connected, so a
    // script cannot see the material without them.
    material->Reset();
    ICallString text{name};
    // A null name becomes an empty one, and the text is converted just when there is one. The
    // temporary string made by AsUTF8 lives until the end of the whole statement, so the pointer
    // taken from it stays valid while SetName runs.
    material->SetName(text.IsNull() ? "" : text.AsUTF8().c_str());
    // From here on Self finds the material through the wrapper, so the bounciness and friction
    // calls below work. Connecting it sooner would expose an object that is not yet set up.
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
GET_SET(PhysicsMaterial2D, bounciness, float, GetBounciness, SetBounciness)
GET_SET(PhysicsMaterial2D, friction, float, GetFriction, SetFriction)

GET_SET_VECTOR(ConstantForce2D, force, GetForce, SetForce)
GET_SET_VECTOR(ConstantForce2D, relativeForce, GetRelativeForce, SetRelativeForce)
GET_SET(ConstantForce2D, torque, float, GetTorque, SetTorque)

// --- effectors --------------------------------------------------------------------------------

GET_SET_FLAG(Effector2D, useColliderMask, GetUseColliderMask, SetUseColliderMask)
int32_t Effector2D_get_colliderMask(MonoObject* self)
{
    // The mask is unsigned in the engine and signed in scripts. The cast keeps the 32 bits as they
    // are, so a mask with every bit set, 0xFFFFFFFF, shows as -1.
    return static_cast<int32_t>(Self<Effector2D>(self).GetColliderMask());
}
void Effector2D_set_colliderMask(MonoObject* self, int32_t mask)
{
    // The reverse of the cast in the getter: -1 becomes 0xFFFFFFFF again, so a mask that is read
    // and assigned back does not change.
    Self<Effector2D>(self).SetColliderMask(static_cast<uint32_t>(mask));
}
// This and the next two calls have no setters and are bound with ONE. Each asks the effector a yes
// or no question through the base class, so one binding serves the different kinds.
ManagedBool Effector2D_get_requiresCollider(MonoObject* self)
{
    return Bool(Self<Effector2D>(self).RequiresCollider());
}
ManagedBool Effector2D_get_designedForTrigger(MonoObject* self)
{
    return Bool(Self<Effector2D>(self).DesignedForTrigger());
}
ManagedBool Effector2D_get_designedForNonTrigger(MonoObject* self)
{
    return Bool(Self<Effector2D>(self).DesignedForNonTrigger());
}

// Bools have to use GET_SET_FLAG, so that their arguments are cut to the low byte, while floats
// and the int32_t options use GET_SET. The area and the point effector both have a magnitude, a
// variation and drags; the pasted names do not clash, because each starts with its class.
GET_SET(AreaEffector2D, forceAngle, float, GetForceAngle, SetForceAngle)
GET_SET_FLAG(AreaEffector2D, useGlobalAngle, GetUseGlobalAngle, SetUseGlobalAngle)
GET_SET(AreaEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude)
GET_SET(AreaEffector2D, forceVariation, float, GetForceVariation, SetForceVariation)
GET_SET(AreaEffector2D, drag, float, GetDrag, SetDrag)
GET_SET(AreaEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
GET_SET(AreaEffector2D, forceTarget, int32_t, GetForceTarget, SetForceTarget)

GET_SET(PointEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude)
GET_SET(PointEffector2D, forceVariation, float, GetForceVariation, SetForceVariation)
GET_SET(PointEffector2D, distanceScale, float, GetDistanceScale, SetDistanceScale)
GET_SET(PointEffector2D, drag, float, GetDrag, SetDrag)
GET_SET(PointEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
GET_SET(PointEffector2D, forceSource, int32_t, GetForceSource, SetForceSource)
GET_SET(PointEffector2D, forceTarget, int32_t, GetForceTarget, SetForceTarget)
GET_SET(PointEffector2D, forceMode, int32_t, GetForceMode, SetForceMode)

GET_SET_FLAG(PlatformEffector2D, useOneWay, GetUseOneWay, SetUseOneWay)
GET_SET_FLAG(PlatformEffector2D, useSideFriction, GetUseSideFriction, SetUseSideFriction)
GET_SET_FLAG(PlatformEffector2D, useSideBounce, GetUseSideBounce, SetUseSideBounce)
GET_SET(PlatformEffector2D, surfaceArc, float, GetSurfaceArc, SetSurfaceArc)
GET_SET(PlatformEffector2D, sideArc, float, GetSideArc, SetSideArc)

GET_SET(SurfaceEffector2D, speed, float, GetSpeed, SetSpeed)
GET_SET(SurfaceEffector2D, speedVariation, float, GetSpeedVariation, SetSpeedVariation)
GET_SET(SurfaceEffector2D, forceScale, float, GetForceScale, SetForceScale)
GET_SET_FLAG(SurfaceEffector2D, useContactForce, GetUseContactForce, SetUseContactForce)
GET_SET_FLAG(SurfaceEffector2D, useFriction, GetUseFriction, SetUseFriction)
GET_SET_FLAG(SurfaceEffector2D, useBounce, GetUseBounce, SetUseBounce)

// --- the table --------------------------------------------------------------------------------

#define PAIR(X, Class, Name)                                                                                 \
    X("ZelvaEngine." #Class "::get_" #Name, Class##_get_##Name)                                              \
    X("ZelvaEngine." #Class "::set_" #Name, Class##_set_##Name)
#define VPAIR(X, Class, Name)                                                                                \
    X("ZelvaEngine." #Class "::INTERNAL_get_" #Name, Class##_INTERNAL_get_##Name)                            \
    X("ZelvaEngine." #Class "::INTERNAL_set_" #Name, Class##_INTERNAL_set_##Name)
#define ONE(X, Class, Name) X("ZelvaEngine." #Class "::" #Name, Class##_##Name)
#define CALL(X, Class, Name) X("ZelvaEngine." #Class "::INTERNAL_CALL_" #Name, Class##_##Name)

#define PHYSICS2D_BINDINGS(X)                                                                                \
    PAIR(X, Physics2D, velocityIterations)                                                                   \
    PAIR(X, Physics2D, positionIterations)                                                                   \
    VPAIR(X, Physics2D, gravity)                                                                             \
    PAIR(X, Physics2D, queriesHitTriggers)                                                                   \
    PAIR(X, Physics2D, queriesStartInColliders)                                                              \
    PAIR(X, Physics2D, changeStopsCallbacks)                                                                 \
    PAIR(X, Physics2D, velocityThreshold)                                                                    \
    PAIR(X, Physics2D, maxLinearCorrection)                                                                  \
    PAIR(X, Physics2D, maxAngularCorrection)                                                                 \
    PAIR(X, Physics2D, maxTranslationSpeed)                                                                  \
    PAIR(X, Physics2D, maxRotationSpeed)                                                                     \
    PAIR(X, Physics2D, minPenetrationForPenalty)                                                             \
    PAIR(X, Physics2D, baumgarteScale)                                                                       \
    PAIR(X, Physics2D, baumgarteTOIScale)                                                                    \
    PAIR(X, Physics2D, timeToSleep)                                                                          \
    PAIR(X, Physics2D, linearSleepTolerance)                                                                 \
    PAIR(X, Physics2D, angularSleepTolerance)                                                                \
    ONE(X, Physics2D, IgnoreCollision)                                                                       \
    ONE(X, Physics2D, GetIgnoreCollision)                                                                    \
    ONE(X, Physics2D, IgnoreLayerCollision)                                                                  \
    ONE(X, Physics2D, GetIgnoreLayerCollision)                                                               \
    ONE(X, Physics2D, IsTouching)                                                                            \
    ONE(X, Physics2D, IsTouchingLayers)                                                                      \
    CALL(X, Physics2D, Internal_Linecast)                                                                    \
    CALL(X, Physics2D, LinecastAll)                                                                          \
    CALL(X, Physics2D, LinecastNonAlloc)                                                                     \
    CALL(X, Physics2D, Internal_Raycast)                                                                     \
    CALL(X, Physics2D, RaycastAll)                                                                           \
    CALL(X, Physics2D, RaycastNonAlloc)                                                                      \
    CALL(X, Physics2D, Internal_CircleCast)                                                                  \
    CALL(X, Physics2D, CircleCastAll)                                                                        \
    CALL(X, Physics2D, CircleCastNonAlloc)                                                                   \
    CALL(X, Physics2D, Internal_BoxCast)                                                                     \
    CALL(X, Physics2D, BoxCastAll)                                                                           \
    CALL(X, Physics2D, BoxCastNonAlloc)                                                                      \
    CALL(X, Physics2D, Internal_GetRayIntersection)                                                          \
    CALL(X, Physics2D, GetRayIntersectionAll)                                                                \
    CALL(X, Physics2D, GetRayIntersectionNonAlloc)                                                           \
    CALL(X, Physics2D, OverlapPoint)                                                                         \
    CALL(X, Physics2D, OverlapPointAll)                                                                      \
    CALL(X, Physics2D, OverlapPointNonAlloc)                                                                 \
    CALL(X, Physics2D, OverlapCircle)                                                                        \
    CALL(X, Physics2D, OverlapCircleAll)                                                                     \
    CALL(X, Physics2D, OverlapCircleNonAlloc)                                                                \
    CALL(X, Physics2D, OverlapArea)                                                                          \
    CALL(X, Physics2D, OverlapAreaAll)                                                                       \
    CALL(X, Physics2D, OverlapAreaNonAlloc)                                                                  \
    VPAIR(X, Rigidbody2D, position)                                                                          \
    PAIR(X, Rigidbody2D, rotation)                                                                           \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_MovePosition", Rigidbody2D_INTERNAL_CALL_MovePosition)         \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_MoveRotation", Rigidbody2D_INTERNAL_CALL_MoveRotation)         \
    VPAIR(X, Rigidbody2D, velocity)                                                                          \
    PAIR(X, Rigidbody2D, angularVelocity)                                                                    \
    PAIR(X, Rigidbody2D, mass)                                                                               \
    VPAIR(X, Rigidbody2D, centerOfMass)                                                                      \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_get_worldCenterOfMass", Rigidbody2D_INTERNAL_get_worldCenterOfMass) \
    PAIR(X, Rigidbody2D, inertia)                                                                            \
    PAIR(X, Rigidbody2D, drag)                                                                               \
    PAIR(X, Rigidbody2D, angularDrag)                                                                        \
    PAIR(X, Rigidbody2D, gravityScale)                                                                       \
    PAIR(X, Rigidbody2D, isKinematic)                                                                        \
    PAIR(X, Rigidbody2D, fixedAngle)                                                                         \
    X("ZelvaEngine.Rigidbody2D::get_freezeRotation", Rigidbody2D_get_fixedAngle)                             \
    X("ZelvaEngine.Rigidbody2D::set_freezeRotation", Rigidbody2D_set_fixedAngle)                             \
    PAIR(X, Rigidbody2D, constraints)                                                                        \
    ONE(X, Rigidbody2D, IsSleeping)                                                                          \
    ONE(X, Rigidbody2D, IsAwake)                                                                             \
    ONE(X, Rigidbody2D, Sleep)                                                                               \
    ONE(X, Rigidbody2D, WakeUp)                                                                              \
    PAIR(X, Rigidbody2D, simulated)                                                                          \
    PAIR(X, Rigidbody2D, interpolation)                                                                      \
    PAIR(X, Rigidbody2D, sleepMode)                                                                          \
    PAIR(X, Rigidbody2D, collisionDetectionMode)                                                             \
    ONE(X, Rigidbody2D, IsTouching)                                                                          \
    ONE(X, Rigidbody2D, IsTouchingLayers)                                                                    \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_AddForce", Rigidbody2D_INTERNAL_CALL_AddForce)                 \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_AddRelativeForce", Rigidbody2D_INTERNAL_CALL_AddRelativeForce) \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_AddForceAtPosition",                                           \
      Rigidbody2D_INTERNAL_CALL_AddForceAtPosition)                                                          \
    ONE(X, Rigidbody2D, AddTorque)                                                                           \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",                         \
      Rigidbody2D_CUSTOM_INTERNAL_GetPoint)                                                                  \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",                 \
      Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint)                                                          \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",                        \
      Rigidbody2D_CUSTOM_INTERNAL_GetVector)                                                                 \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",                \
      Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector)                                                         \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",                 \
      Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity)                                                          \
    X("ZelvaEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",         \
      Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity)                                                  \
    PAIR(X, Collider2D, isTrigger)                                                                           \
    PAIR(X, Collider2D, usedByEffector)                                                                      \
    VPAIR(X, Collider2D, offset)                                                                             \
    ONE(X, Collider2D, get_attachedRigidbody)                                                                \
    ONE(X, Collider2D, get_shapeCount)                                                                       \
    ONE(X, Collider2D, INTERNAL_get_bounds)                                                                  \
    ONE(X, Collider2D, get_errorState)                                                                       \
    ONE(X, Collider2D, INTERNAL_CALL_OverlapPoint)                                                           \
    PAIR(X, Collider2D, sharedMaterial)                                                                      \
    ONE(X, Collider2D, IsTouching)                                                                           \
    ONE(X, Collider2D, IsTouchingLayers)                                                                     \
    PAIR(X, CircleCollider2D, radius)                                                                        \
    VPAIR(X, BoxCollider2D, size)                                                                            \
    ONE(X, EdgeCollider2D, Reset)                                                                            \
    ONE(X, EdgeCollider2D, get_edgeCount)                                                                    \
    ONE(X, EdgeCollider2D, get_pointCount)                                                                   \
    PAIR(X, EdgeCollider2D, points)                                                                          \
    PAIR(X, PolygonCollider2D, points)                                                                       \
    ONE(X, PolygonCollider2D, GetPath)                                                                       \
    ONE(X, PolygonCollider2D, SetPath)                                                                       \
    PAIR(X, PolygonCollider2D, pathCount)                                                                    \
    ONE(X, PolygonCollider2D, GetTotalPointCount)                                                            \
    ONE(X, PolygonCollider2D, INTERNAL_CALL_CreatePrimitive)                                                 \
    PAIR(X, Joint2D, connectedBody)                                                                          \
    PAIR(X, Joint2D, enableCollision)                                                                        \
    VPAIR(X, AnchoredJoint2D, anchor)                                                                        \
    VPAIR(X, AnchoredJoint2D, connectedAnchor)                                                               \
    PAIR(X, SpringJoint2D, distance)                                                                         \
    PAIR(X, SpringJoint2D, dampingRatio)                                                                     \
    PAIR(X, SpringJoint2D, frequency)                                                                        \
    X("ZelvaEngine.SpringJoint2D::SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce",                           \
      SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce)                                                        \
    ONE(X, SpringJoint2D, INTERNAL_CALL_GetReactionTorque)                                                   \
    PAIR(X, DistanceJoint2D, distance)                                                                       \
    PAIR(X, DistanceJoint2D, maxDistanceOnly)                                                                \
    X("ZelvaEngine.DistanceJoint2D::DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce",                       \
      DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce)                                                      \
    ONE(X, DistanceJoint2D, INTERNAL_CALL_GetReactionTorque)                                                 \
    PAIR(X, HingeJoint2D, useMotor)                                                                          \
    PAIR(X, HingeJoint2D, useLimits)                                                                         \
    VPAIR(X, HingeJoint2D, motor)                                                                            \
    VPAIR(X, HingeJoint2D, limits)                                                                           \
    ONE(X, HingeJoint2D, get_limitState)                                                                     \
    ONE(X, HingeJoint2D, get_referenceAngle)                                                                 \
    ONE(X, HingeJoint2D, get_jointAngle)                                                                     \
    ONE(X, HingeJoint2D, get_jointSpeed)                                                                     \
    X("ZelvaEngine.HingeJoint2D::HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce",                             \
      HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce)                                                         \
    ONE(X, HingeJoint2D, INTERNAL_CALL_GetReactionTorque)                                                    \
    ONE(X, HingeJoint2D, INTERNAL_CALL_GetMotorTorque)                                                       \
    PAIR(X, SliderJoint2D, angle)                                                                            \
    PAIR(X, SliderJoint2D, useMotor)                                                                         \
    PAIR(X, SliderJoint2D, useLimits)                                                                        \
    VPAIR(X, SliderJoint2D, motor)                                                                           \
    VPAIR(X, SliderJoint2D, limits)                                                                          \
    ONE(X, SliderJoint2D, get_limitState)                                                                    \
    ONE(X, SliderJoint2D, get_referenceAngle)                                                                \
    ONE(X, SliderJoint2D, get_jointTranslation)                                                              \
    ONE(X, SliderJoint2D, get_jointSpeed)                                                                    \
    ONE(X, SliderJoint2D, INTERNAL_CALL_GetMotorForce)                                                       \
    VPAIR(X, WheelJoint2D, suspension)                                                                       \
    PAIR(X, WheelJoint2D, useMotor)                                                                          \
    VPAIR(X, WheelJoint2D, motor)                                                                            \
    ONE(X, WheelJoint2D, get_jointTranslation)                                                               \
    ONE(X, WheelJoint2D, get_jointSpeed)                                                                     \
    ONE(X, WheelJoint2D, INTERNAL_CALL_GetMotorTorque)                                                       \
    ONE(X, PhysicsMaterial2D, Internal_Create)                                                               \
    PAIR(X, PhysicsMaterial2D, bounciness)                                                                   \
    PAIR(X, PhysicsMaterial2D, friction)                                                                     \
    VPAIR(X, ConstantForce2D, force)                                                                         \
    VPAIR(X, ConstantForce2D, relativeForce)                                                                 \
    PAIR(X, ConstantForce2D, torque)                                                                         \
    PAIR(X, Effector2D, useColliderMask)                                                                     \
    PAIR(X, Effector2D, colliderMask)                                                                        \
    ONE(X, Effector2D, get_requiresCollider)                                                                 \
    ONE(X, Effector2D, get_designedForTrigger)                                                               \
    ONE(X, Effector2D, get_designedForNonTrigger)                                                            \
    PAIR(X, AreaEffector2D, forceAngle)                                                                      \
    PAIR(X, AreaEffector2D, useGlobalAngle)                                                                  \
    PAIR(X, AreaEffector2D, forceMagnitude)                                                                  \
    PAIR(X, AreaEffector2D, forceVariation)                                                                  \
    PAIR(X, AreaEffector2D, drag)                                                                            \
    PAIR(X, AreaEffector2D, angularDrag)                                                                     \
    PAIR(X, AreaEffector2D, forceTarget)                                                                     \
    PAIR(X, PointEffector2D, forceMagnitude)                                                                 \
    PAIR(X, PointEffector2D, forceVariation)                                                                 \
    PAIR(X, PointEffector2D, distanceScale)                                                                  \
    PAIR(X, PointEffector2D, drag)                                                                           \
    PAIR(X, PointEffector2D, angularDrag)                                                                    \
    PAIR(X, PointEffector2D, forceSource)                                                                    \
    PAIR(X, PointEffector2D, forceTarget)                                                                    \
    PAIR(X, PointEffector2D, forceMode)                                                                      \
    PAIR(X, PlatformEffector2D, useOneWay)                                                                   \
    PAIR(X, PlatformEffector2D, useSideFriction)                                                             \
    PAIR(X, PlatformEffector2D, useSideBounce)                                                               \
    PAIR(X, PlatformEffector2D, surfaceArc)                                                                  \
    PAIR(X, PlatformEffector2D, sideArc)                                                                     \
    PAIR(X, SurfaceEffector2D, speed)                                                                        \
    PAIR(X, SurfaceEffector2D, speedVariation)                                                               \
    PAIR(X, SurfaceEffector2D, forceScale)                                                                   \
    PAIR(X, SurfaceEffector2D, useContactForce)                                                              \
    PAIR(X, SurfaceEffector2D, useFriction)                                                                  \
    PAIR(X, SurfaceEffector2D, useBounce)

ZELVA_DEFINE_BINDING_TABLE(kPhysics2DBindings, PHYSICS2D_BINDINGS)
} // namespace

// Stands outside the unnamed namespace because Physics2DModule.cpp calls this getter, while the
// table and the functions remain local. In the table, ONE uses the same name on both sides,
// whereas CALL adds INTERNAL_CALL_ to the script name alone: LinecastAll binds
// ZelvaEngine.Physics2D::INTERNAL_CALL_LinecastAll to Physics2D_LinecastAll. The script names are
// strings, so the compiler checks the functions but cannot notice a name that the managed side
// spells differently.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetPhysics2DBindingTable, kPhysics2DBindings)
