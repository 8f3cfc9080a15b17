// Internal calls of the 3D physics classes: the global settings and queries of Physics, the
// hit and contact members, the material, the colliders, the rigid body and the character
// controller. A binding converts its arguments and results and checks its target; every
// effect is the native operation's.
//
// Instance calls raise the empty null-reference exception for a missing target; structures
// travel by address; a bool argument counts by its low byte. A RaycastHit is written at the
// managed struct's offsets (checked once against the native record), its collider reference
// through the runtime's write barrier.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptBindings.h"
#include "Runtime/Physics/PhysicsScriptConversion.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialization/PPtr.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The argument arrives as a full 32-bit integer, but the bits above the lowest byte carry no
// meaning and may hold anything. Masking keeps them out of the result: 0x00000001 gives true,
// 0x00000100 gives false, and 0x00000101 gives true. Each binding that takes a managed bool and
// hands it on as a C++ bool goes through here, so a plain test against zero at a call site would
// give a different answer for 0x100.
bool Flag(int32_t value)
{
    return (value & 0xFF) != 0;
}
// The way back for a bool: managed code receives exactly 1 or 0. Getters and query results pass
// through here, while early exits that mean false return the literal 0 directly.
ManagedBool Bool(bool value)
{
    return value ? 1 : 0;
}

// Resolves a managed wrapper to the native object of class T and hands back a reference, so
// callers need no null test of their own. A missing target raises inside ScriptingSelf and the
// rest of the binding does not run. Whatever a binding does before this call therefore happens
// even for a dead target, which is why the order of the two matters in several functions below.
template <class T> T& Self(MonoObject* self)
{
    return ScriptingSelf<T>(self);
}

// Turns a native object into what managed code sees. A null pointer becomes a managed null, so
// callers can pass an optional object, such as the body of a collider that has none, without
// testing it first.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The scene's physics manager. A game without one answers queries with no hit, reads settings
// as zero and ignores writes, rather than reaching through a null manager.
PhysicsManager* Manager()
{
    // The manager is fetched anew for each call and never cached, so a binding follows whatever
    // manager exists at that moment. Callers must test the result before use; the null case is a
    // normal state here, not an error.
    return GetPhysicsManager();
}

// The unit form of a query direction. Each product in double precision, the sum and the root
// in float; false when the length is not above 0.00001 (the query is not made).
bool NormalizeDirection(const Vector3f& direction, Vector3f& unit)
{
    // Widening to double before multiplying keeps the squares of very small components from
    // vanishing, which matters because the length is compared with a very small limit further
    // down.
    const double x = direction.x, y = direction.y, z = direction.z;
    // The three products are added in double and rounded to float once, at this assignment. For
    // the direction (3, 0, 4) this is 25, the length becomes 5 and the unit vector (0.6, 0, 0.8).
    const float squared = static_cast<float>(x * x + y * y + z * z);
    const float length = std::sqrt(squared);
    // The test is written as a negated "greater than" so that a NaN length also ends here: every
    // comparison with NaN is false, and the negation makes it true. A plain "less or equal" would
    // let NaN through to the division. On this path unit is left unwritten, so callers must not
    // read it after a false result. The zero vector and (0.000001, 0, 0) are both refused.
    if (!(length > 0.00001f))
        return false;
    // The division uses the float length and the original float components, not the doubles. Since
    // the length is above the limit, it cannot be a division by zero.
    unit = Vector3f(direction.x / length, direction.y / length, direction.z / length);
    return true;
}

// An out hit: its collider becomes null before the query, and the whole record (with the
// collider's wrapper) is written on a hit.
void ClearHit(void* out)
{
    // A null out pointer and a managed struct whose layout differs from the native record are both
    // left alone. Only the collider reference is reset; the other fields of the caller's struct
    // keep their earlier contents when the query then misses.
    if (out != nullptr && ScriptRaycastHitMatches())
        ClearRaycastHitColliderInScript(out);
}
// The counterpart of ClearHit, called only after a query has reported a hit. The wrapper comes as
// a separate argument because the caller decides which managed object stands for the collider: the
// physics queries look it up from the hit, and a collider's own raycast passes the wrapper it was
// called on.
void WriteHit(void* out, const RaycastHit& hit, MonoObject* wrapper)
{
    // The same two conditions as in ClearHit, so a struct that was not cleared is not written
    // either. Writing at offsets that have not been confirmed could overwrite neighbouring managed
    // memory.
    if (out != nullptr && ScriptRaycastHitMatches())
        StoreRaycastHitToScript(out, hit, wrapper);
}

// The result of the "all hits" queries when they cannot be made. Managed callers can loop over it
// directly, because a refused query looks the same as one that found nothing.
MonoArray* EmptyHitArray()
{
    // An empty hit list goes through the same converter as a real result, so the array has the
    // same element type in both cases.
    return ConvertRaycastHitsToScript({});
}

// An engine-object argument as a reference: its instance ID, 0 for null.
template <class Ref> Ref ReferenceTo(MonoObject* wrapper)
{
    // Ref is any reference type with a SetInstanceID method; it is used here with PPtr of several
    // classes and with PhysicMaterialRef. The object itself is not looked up, only its ID is
    // carried over, so a setter that is given null ends up storing an empty reference with ID 0.
    Ref reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return reference;
}

// --- Physics ----------------------------------------------------------------------------------

void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    // One branch covers both cases, so the caller's struct is always written, with the zero vector
    // when there is no manager. Leaving it untouched would hand stale numbers to managed code.
    const PhysicsManager* manager = Manager();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}
void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    // The vector is copied out of the caller's struct before anything else happens. The native
    // setter then works on a local, and nothing it does can alias or change the caller's memory.
    // The other setters that take a structure by address follow the same pattern.
    const Vector3f copy = *value;
    if (PhysicsManager* manager = Manager())
        manager->SetGravity(copy);
}

// Generates the getter and setter of one global setting, named Physics_get_ and Physics_set_ plus
// the property name; the PAIR entries in the table rely on exactly that spelling. Type() is the
// zero value of the type, so it supplies 0.0f or 0 when there is no manager. It suits types that
// cross the boundary unchanged, such as float and int32_t. A bool needs Flag and Bool, and a
// vector travels by address, so those settings are written out by hand.
#define PHYSICS_SETTING(Name, Type, Getter, Setter)                                                          \
    Type Physics_get_##Name()                                                                                \
    {                                                                                                        \
        const PhysicsManager* manager = Manager();                                                           \
        return manager != nullptr ? manager->Getter() : Type();                                              \
    }                                                                                                        \
    void Physics_set_##Name(Type value)                                                                      \
    {                                                                                                        \
        if (PhysicsManager* manager = Manager())                                                             \
            manager->Setter(value);                                                                          \
    }

// Each line yields two functions; this one gives Physics_get_defaultContactOffset and
// Physics_set_defaultContactOffset. Values are passed on as they come, and any limits on them are
// up to the manager's setters. A new setting needs a line here and a PAIR line in the table.
PHYSICS_SETTING(defaultContactOffset, float, GetDefaultContactOffset, SetDefaultContactOffset)
PHYSICS_SETTING(bounceThreshold, float, GetBounceThreshold, SetBounceThreshold)
PHYSICS_SETTING(solverIterationCount, int32_t, GetSolverIterationCount, SetSolverIterationCount)
PHYSICS_SETTING(sleepThreshold, float, GetSleepThreshold, SetSleepThreshold)

ManagedBool Physics_get_queriesHitTriggers()
{
    // Written out rather than generated because the result must be a ManagedBool.
    const PhysicsManager* manager = Manager();
    // The null test comes first and short-circuits, so without a manager the answer is false and
    // the getter is not called.
    return Bool(manager != nullptr && manager->GetQueriesHitTriggers());
}
// The parameter is an int32_t and not a bool, so that Flag can pick out the low byte itself.
// Declared as a C++ bool, the value would be interpreted by the compiler's own rules for the
// argument.
void Physics_set_queriesHitTriggers(int32_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetQueriesHitTriggers(Flag(value));
}

// The obsolete settings of every class: a float that reads 0 and a setter that does nothing.
float ObsoleteFloatGetter()
{
    // The manager is not consulted, so the answer is 0 even when one exists. The same pair of
    // functions stands behind several Physics settings and behind the dynamicFriction2 and
    // staticFriction2 properties of PhysicMaterial.
    return 0.0f;
}
// The value is dropped without being stored, so a write followed by a read still gives 0. The
// entry has to exist all the same, because the table pairs a setter name with each of these
// properties.
void ObsoleteFloatSetter(float) {}

// A static call without a target object: the two layers are plain numbers, handed to the manager
// as received. With no manager the request is lost and is not remembered for a manager made later.
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    if (PhysicsManager* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, Flag(ignore));
}
// Reads back what IgnoreLayerCollision set. Without a manager no pair counts as ignored.
ManagedBool Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    // The pointer is const because this is a pure read; the setter above needs the mutable form.
    const PhysicsManager* manager = Manager();
    return Bool(manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2));
}
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore)
{
    // Both colliders are resolved before the manager is looked at. A null collider therefore
    // raises even in a game without physics, and if the second one is missing, the call raises
    // before anything has changed for the first.
    Collider& first = Self<Collider>(collider1);
    Collider& second = Self<Collider>(collider2);
    // The pair is passed as references, which is possible because Self has already ruled out null
    // for both.
    if (PhysicsManager* manager = Manager())
        manager->IgnoreCollision(first, second, Flag(ignore));
}

// An overlap test has no direction, so nothing is normalised and only the missing manager needs
// handling. The result is a plain yes or no; the colliders that were touched are not reported.
// OverlapSphere is the variant that lists them.
ManagedBool Physics_CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t trigger)
{
    PhysicsManager* manager = Manager();
    // The mask is signed on the managed side and a bit set on the native side. The cast keeps the
    // bits: -1 becomes 0xFFFFFFFF, which has each of the 32 bits set. The trigger argument is
    // handed on as a number for the manager to interpret.
    return Bool(manager != nullptr &&
                manager->CheckSphere(*position, radius, static_cast<uint32_t>(layerMask), trigger));
}
// The capsule is given by two points and a radius, all passed through unchanged. It follows the
// same rules as CheckSphere for the mask, the trigger argument and a missing manager.
ManagedBool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t layerMask,
                                 int32_t trigger)
{
    PhysicsManager* manager = Manager();
    // The structures are dereferenced only to the right of the null test, so without a manager the
    // two points are not read at all.
    return Bool(manager != nullptr &&
                manager->CheckCapsule(*start, *end, radius, static_cast<uint32_t>(layerMask), trigger));
}
// The cheapest form of raycast: it reports whether something was hit and has no out parameter, so
// there is no struct to clear or fill.
ManagedBool Physics_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance,
                                         int32_t layerMask, int32_t trigger)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // The order of the two tests saves the arithmetic when there is no manager. A direction that
    // is too short gives "no hit" rather than an exception, and unit may be used below only
    // because NormalizeDirection has returned true.
    if (manager == nullptr || !NormalizeDirection(*direction, unit))
        return 0;
    // The ray gets the unit direction, so distance is measured in world units along it whatever
    // length the caller's vector had. With direction (0, 0, 10) and distance 5, the ray reaches 5
    // units and not 50.
    return Bool(
        manager->RaycastTest(Ray(*origin, unit), distance, static_cast<uint32_t>(layerMask), trigger));
}
// A raycast that also fills in a hit record. The steps are: clear the caller's collider, check the
// manager and direction, query into a local record, then write the whole record. The return value
// tells the caller whether the rest of the struct is worth reading.
ManagedBool Physics_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, void* hit,
                                     float distance, int32_t layerMask, int32_t trigger)
{
    // Clearing comes first so that each of the early returns below leaves a null collider. If it
    // came after them, a refused query would leave the collider of an earlier call in the struct.
    ClearHit(hit);
    Vector3f unit;
    PhysicsManager* manager = Manager();
    if (manager == nullptr || !NormalizeDirection(*direction, unit))
        return 0;
    // The query writes to a native local and not to the managed struct, so whatever it leaves
    // there on a miss does not reach the caller.
    RaycastHit found;
    if (!manager->Raycast(Ray(*origin, unit), distance, found, static_cast<uint32_t>(layerMask), trigger))
        return 0;
    // The collider is stored natively as an object pointer; its managed wrapper is looked up only
    // now, when a hit is certain, so misses do not pay for it.
    WriteHit(hit, found, WrapperOf(found.collider));
    return 1;
}
// The capsule form of Internal_Raycast, with the same sequence of steps and the same promise about
// the cleared collider. Only the direction is normalised; the two end points and the radius go
// through unchanged.
ManagedBool Physics_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                         const Vector3f* direction, void* hit, float distance,
                                         int32_t layerMask, int32_t trigger)
{
    // As in the raycast, this must precede the first return.
    ClearHit(hit);
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // A sweep with no usable direction is refused here, so a capsule that already overlaps
    // something still reports no hit when the direction is zero.
    if (manager == nullptr || !NormalizeDirection(*direction, unit))
        return 0;
    RaycastHit found;
    // The unit direction and the distance are separate arguments here, where the raycast packs
    // origin and direction into a Ray.
    if (!manager->CapsuleCast(*point1, *point2, radius, unit, distance, found,
                              static_cast<uint32_t>(layerMask), trigger))
        return 0;
    WriteHit(hit, found, WrapperOf(found.collider));
    return 1;
}
// Returns each hit in an array in place of an out struct, so there is nothing to clear beforehand.
// The order of the hits is the manager's; nothing is sorted here.
MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance,
                              int32_t layerMask, int32_t trigger)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // Managed code receives an array of length zero here and not null, the same shape as a query
    // that was made and found nothing.
    if (manager == nullptr || !NormalizeDirection(*direction, unit))
        return EmptyHitArray();
    // The native list is a temporary that lives until the end of this statement, which is long
    // enough for the converter to build the managed array from it.
    return ConvertRaycastHitsToScript(
        manager->RaycastAll(Ray(*origin, unit), distance, static_cast<uint32_t>(layerMask), trigger));
}
// The array form of Internal_CapsuleCast. It shares the two refusal conditions and the converter
// with RaycastAll, so the results of both can be handled alike by managed code.
MonoArray* Physics_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                  const Vector3f* direction, float distance, int32_t layerMask,
                                  int32_t trigger)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // Both conditions must pass before unit is read in the call below.
    if (manager == nullptr || !NormalizeDirection(*direction, unit))
        return EmptyHitArray();
    return ConvertRaycastHitsToScript(manager->CapsuleCastAll(*point1, *point2, radius, unit, distance,
                                                              static_cast<uint32_t>(layerMask), trigger));
}
// Lists the colliders themselves, not hit records, so it builds an array of object references
// instead of using the hit converter. The result has one element for each collider the manager
// returns.
MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t trigger)
{
    PhysicsManager* manager = Manager();
    // The list starts empty and stays so without a manager. The code below then creates an array
    // of length zero, which keeps the missing manager from turning into a null result.
    std::vector<Collider*> found;
    if (manager != nullptr)
        found = manager->OverlapSphere(*position, radius, static_cast<uint32_t>(layerMask), trigger);
    // The element class is looked up through the scripting manager from the native class ID, which
    // makes the result an array of Collider whatever the concrete type of each element is.
    ScriptingManager* scripting = GetScriptingManager();
    MonoClass* klass =
        scripting != nullptr ? scripting->ClassIDToScriptingClass(Collider::GetClassIDStatic()) : nullptr;
    // Without the class no array can be made, so null is returned. This is different from an empty
    // array, which means that nothing was found.
    if (klass == nullptr)
        return nullptr;
    // The elements are references, so the element size is that of a pointer and not that of the
    // collider. Three colliders on a 64-bit platform need 3 times 8 = 24 bytes of element space.
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(found.size()));
    if (array == nullptr)
        return nullptr;
    // A vector of Collider pointers does not convert to a vector of Object pointers, even though
    // the elements do, so the list is copied element by element through the iterator constructor.
    const std::vector<Object*> objects(found.begin(), found.end());
    // Filling starts at index 0 and covers the whole array, because the array was created with
    // exactly the length of this list.
    ObjectListToScriptingArray(array, objects, 0);
    return array;
}

// --- ContactPoint -----------------------------------------------------------------------------

MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    // A contact point carries its collider as a number, not as a reference, and the lookup happens
    // only when the property is read.
    PPtr<Object> reference;
    reference.SetInstanceID(instanceID);
    // The reference converts to an object pointer at this point. If the ID no longer resolves to
    // an object, for example after its destruction, the pointer is null and so is the result.
    return WrapperOf(reference);
}

// --- RaycastHit -------------------------------------------------------------------------------

// A null collider reference is a null collider: (0, 0), nothing raised.
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* barycentric,
                                         const Vector3f* point, int32_t faceIndex, int32_t uvChannel,
                                         Vector2f* result)
{
    *result = CalculateRaycastTexCoord(ScriptingObjectOf<Collider>(collider), *barycentric, *point,
                                       static_cast<uint32_t>(faceIndex), uvChannel);
}

// --- PhysicMaterial ---------------------------------------------------------------------------

void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    // The managed constructor already has its wrapper object; this makes the native half that
    // belongs to it. Production goes by class ID and yields a general object, hence the cast to
    // the concrete type.
    auto* material = static_cast<PhysicMaterial*>(
        Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // If production fails, the wrapper stays unconnected, and no exception is raised at this
    // point.
    if (material == nullptr)
        return;
    // The reset runs before the name is set, so the caller's name is the last value written and
    // cannot be replaced by a default.
    SmartResetObject(*material);
    ICallString text{name};
    // A null managed string becomes an empty name, because SetName takes a C string. The text
    // returned by AsUTF8 is a temporary; it lives until the end of the full statement, so the
    // pointer stays valid during the call. Keeping the c_str pointer in a variable for a later
    // line would leave it dangling.
    material->SetName(text.IsNull() ? "" : text.AsUTF8().c_str());
    // Connecting comes last, when the material has its defaults and its name. From here on Self
    // can resolve the managed object to this material.
    Scripting::ConnectScriptingWrapperToObject(self, material);
}

// The accessor pair for a value that crosses the boundary unchanged, such as a float or an
// enumeration carried as int32_t. The Class argument does two jobs: it is the type that Self
// resolves to and the first part of the function name. GET_SET(Rigidbody, mass, float, ...) gives
// Rigidbody_get_mass and Rigidbody_set_mass, which PAIR(X, Rigidbody, mass) then finds.
#define GET_SET(Class, Name, Type, Getter, Setter)                                                           \
    Type Class##_get_##Name(MonoObject* self)                                                                \
    {                                                                                                        \
        return Self<Class>(self).Getter();                                                                   \
    }                                                                                                        \
    void Class##_set_##Name(MonoObject* self, Type value)                                                    \
    {                                                                                                        \
        Self<Class>(self).Setter(value);                                                                     \
    }
// The same for a bool property. The setter takes int32_t so that Flag can reduce it to its low
// byte, and the getter returns a ManagedBool. Using GET_SET with bool instead would bypass both
// conversions.
#define GET_SET_FLAG(Class, Name, Getter, Setter)                                                            \
    ManagedBool Class##_get_##Name(MonoObject* self)                                                         \
    {                                                                                                        \
        return Bool(Self<Class>(self).Getter());                                                             \
    }                                                                                                        \
    void Class##_set_##Name(MonoObject* self, int32_t value)                                                 \
    {                                                                                                        \
        Self<Class>(self).Setter(Flag(value));                                                               \
    }
// The same for a Vector3f, which travels by address, so the names carry INTERNAL_ and the table
// uses VPAIR. The getter stores only after Self and the native getter have returned, so a missing
// target leaves the caller's struct unchanged. The setter copies the input before resolving the
// target.
#define GET_SET_VECTOR(Class, Name, Getter, Setter)                                                          \
    void Class##_INTERNAL_get_##Name(MonoObject* self, Vector3f* value)                                      \
    {                                                                                                        \
        *value = Self<Class>(self).Getter();                                                                 \
    }                                                                                                        \
    void Class##_INTERNAL_set_##Name(MonoObject* self, const Vector3f* value)                                \
    {                                                                                                        \
        const Vector3f copy = *value;                                                                        \
        Self<Class>(self).Setter(copy);                                                                      \
    }

// The two combine modes are enumerations on the managed side and plain int32_t here; their values
// are neither checked nor translated. In the Collider group further down, enabled and isTrigger
// use the flag form because they are bools.
GET_SET(PhysicMaterial, dynamicFriction, float, GetDynamicFriction, SetDynamicFriction)
GET_SET(PhysicMaterial, staticFriction, float, GetStaticFriction, SetStaticFriction)
GET_SET(PhysicMaterial, bounciness, float, GetBounciness, SetBounciness)
GET_SET(PhysicMaterial, frictionCombine, int32_t, GetFrictionCombine, SetFrictionCombine)
GET_SET(PhysicMaterial, bounceCombine, int32_t, GetBounceCombine, SetBounceCombine)

// --- Collider and the primitive colliders -----------------------------------------------------

GET_SET_FLAG(Collider, enabled, GetEnabled, SetEnabled)
GET_SET_FLAG(Collider, isTrigger, GetIsTrigger, SetIsTrigger)
GET_SET(Collider, contactOffset, float, GetContactOffset, SetContactOffset)

MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    // A collider without a body is normal, and the property then reads null. The table lists it as
    // a single entry, as there is no setter.
    return WrapperOf(Self<Collider>(self).GetRigidbody());
}
// Returns the material the collider refers to, without making a copy. Changes made through the
// result affect each collider that uses the same material, which is the difference from
// Collider_get_material.
MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    Collider& collider = Self<Collider>(self);
    // The collider keeps a reference, not a pointer, so the object is looked up by the ID in it.
    // If that lookup gives no material, managed code sees null.
    return WrapperOf(PhysicMaterial::FromInstanceID(collider.GetMaterial().GetInstanceID()));
}
// Serves two properties: the table registers it for both set_sharedMaterial and set_material. The
// difference between the two exists only on reading. Assigning either one makes the collider refer
// to the given material itself and not to a copy.
void Collider_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Collider& collider = Self<Collider>(self);
    // A null material becomes a reference with ID 0, which removes the collider's material.
    collider.SetMaterial(ReferenceTo<PhysicMaterialRef>(material));
}
// The collider's own instance of its material, made on the first read.
MonoObject* Collider_get_material(MonoObject* self)
{
    // The reference is kept because the collider is used three times: to read its material, as the
    // owner passed for the instance, and to store the result.
    Collider& collider = Self<Collider>(self);
    // The material currently assigned, which may be one shared with other colliders, the
    // collider's own instance from an earlier read, or null.
    PhysicMaterial* shared = PhysicMaterial::FromInstanceID(collider.GetMaterial().GetInstanceID());
    // The helper is given the collider as the owner, so it can tell whether the material already
    // belongs to it. Its result may be the same object as its input.
    PhysicMaterial* own = PhysicMaterial::GetInstantiatedMaterial(shared, &collider);
    // Storing is needed only when a different material came back. When the collider already had
    // its own, both pointers are equal, and a mere read leaves the collider untouched.
    if (own != nullptr && own != shared)
    {
        // PhysicMaterialRef is filled by ID here because a native object is at hand; ReferenceTo
        // is for managed wrappers.
        PhysicMaterialRef reference;
        reference.SetInstanceID(own->GetInstanceID());
        // This makes the collider refer to its new instance. Without it the caller would adjust a
        // material that the collider does not use, and the next read would start again from the
        // shared one.
        collider.SetMaterial(reference);
    }
    // The instance is returned, not the shared material, so what the caller changes concerns this
    // collider alone.
    return WrapperOf(own);
}
void Collider_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* point)
{
    // The native method has a second output besides the point. The managed call has no place for
    // it, so it goes to a local and is dropped.
    float squared = 0.0f;
    Self<Collider>(self).ClosestPointOnBounds(*position, *point, squared);
}
// Reports the collider's bounding box through a pointer to the first of two vectors that lie next
// to each other in the caller's struct.
void Collider_INTERNAL_get_bounds(MonoObject* self, Vector3f* bounds)
{
    // The box is copied to a local so that both halves come from the same query of the collider.
    const AABB box = Self<Collider>(self).GetBounds();
    // The managed bounds are read as centre first and extent second, so the order of these two
    // stores is part of the layout. The caller's struct must have room for both vectors, six
    // floats in all.
    bounds[0] = box.GetCenter();
    bounds[1] = box.GetExtent();
}
// The hit's collider is the very wrapper the call was made on.
ManagedBool Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Ray* ray, void* hit,
                                                    float distance)
{
    // This stands before the target check, so the collider field is already null if the call then
    // raises for a missing target.
    ClearHit(hit);
    // The physics manager plays no part in this call: the ray is tested against this one collider,
    // which is why there is neither a layer mask nor a trigger argument.
    Collider& collider = Self<Collider>(self);
    // The collider reports its hits in a record type of its own, which has to be translated into
    // the RaycastHit that WriteHit expects.
    Collider::RaycastHitRecord record;
    // The direction is passed exactly as the caller's ray holds it. The physics queries above
    // normalise theirs first; this call does not.
    if (!collider.Raycast(ray->origin, ray->direction, distance, record))
        return 0;
    // The fields are copied one by one, since the two record types are unrelated. The collider
    // field is not among them because the reference is supplied separately by the wrapper
    // argument.
    RaycastHit found;
    found.point = record.point;
    found.normal = record.normal;
    found.distance = record.distance;
    found.faceIndex = record.faceIndex;
    // The barycentric pair is stored as two array elements and copied singly.
    // CalculateRaycastTexCoord takes the same pair together with the face index, so those values
    // must come from the same hit.
    found.barycentric[0] = record.barycentric[0];
    found.barycentric[1] = record.barycentric[1];
    // Passing self avoids a lookup and returns the same managed object the game made the call on.
    WriteHit(hit, found, self);
    return 1;
}

// The three vector properties of the box and the sphere use the macro. The radius of the sphere
// and of the capsule does not, because only their setters are separate; reading goes through
// PrimitiveRadiusGetter.
GET_SET_VECTOR(BoxCollider, center, GetCenter, SetCenter)
GET_SET_VECTOR(BoxCollider, size, GetSize, SetSize)
GET_SET_VECTOR(SphereCollider, center, GetCenter, SetCenter)
void SphereCollider_set_radius(MonoObject* self, float value)
{
    // Self asks for a SphereCollider here, unlike the shared getter, which accepts a general
    // Collider and then finds out the concrete type.
    Self<SphereCollider>(self).SetRadius(value);
}
// The capsule's centre is generated like the others, while its radius setter follows by hand for
// the same reason as the sphere's.
GET_SET_VECTOR(CapsuleCollider, center, GetCenter, SetCenter)
void CapsuleCollider_set_radius(MonoObject* self, float value)
{
    Self<CapsuleCollider>(self).SetRadius(value);
}
// The direction is an int32_t handed through without a check, so its meaning and its permitted
// values are left to the native setter.
GET_SET(CapsuleCollider, height, float, GetHeight, SetHeight)
GET_SET(CapsuleCollider, direction, int32_t, GetDirection, SetDirection)
// The sphere's and the capsule's radius getter are one function: the stored radius of either.
float PrimitiveRadiusGetter(MonoObject* self)
{
    // The target is resolved as the common base class, because the table registers this one
    // function under both get_radius names.
    Collider& collider = Self<Collider>(self);
    // The runtime cast decides which radius to read. A sphere and a capsule store it in unrelated
    // classes, so the object cannot simply be treated as one of them.
    if (auto* sphere = dynamic_zelva_object_cast<SphereCollider>(&collider))
        return sphere->GetRadius();
    if (auto* capsule = dynamic_zelva_object_cast<CapsuleCollider>(&collider))
        return capsule->GetRadius();
    // Reached only when the target is a collider of some other kind. The call must not return,
    // since no value follows it in a function that has to produce a float.
    Scripting::RaiseNullExceptionObject(self);
}

// The collider holds its mesh by reference; the cast turns that into a Mesh pointer, and an empty
// reference becomes null for managed code.
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return WrapperOf(static_cast<Mesh*>(Self<MeshCollider>(self).GetSharedMesh()));
}
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    MeshCollider& collider = Self<MeshCollider>(self);
    // Assigning null gives a reference with ID 0, so this is also the way to take the mesh away.
    // The mesh is passed on by ID alone and is not looked up here.
    collider.SetSharedMesh(ReferenceTo<PPtr<Mesh>>(mesh));
}
// The flag form again. In the Rigidbody group that follows, the macro is chosen by how the value
// travels: the vector form for velocities, the plain form for floats and enumerations, the flag
// form for bools.
GET_SET_FLAG(MeshCollider, convex, GetConvex, SetConvex)

// --- Rigidbody --------------------------------------------------------------------------------

GET_SET_VECTOR(Rigidbody, velocity, GetVelocity, SetVelocity)
GET_SET_VECTOR(Rigidbody, angularVelocity, GetAngularVelocity, SetAngularVelocity)
GET_SET(Rigidbody, drag, float, GetDrag, SetDrag)
GET_SET(Rigidbody, angularDrag, float, GetAngularDrag, SetAngularDrag)
GET_SET(Rigidbody, mass, float, GetMass, SetMass)
void Rigidbody_SetDensity(MonoObject* self, float density)
{
    // A setter without a getter, since density is only an input. The table lists it as a method
    // with the INTERNAL_CALL_ prefix and not as a property.
    Self<Rigidbody>(self).SetDensity(density);
}
// For constraints and collisionDetectionMode, further down in this group, the managed enumeration
// arrives as its number. Constraints in particular must stay a whole int32_t: passing it through
// Flag would reduce it to a single yes or no.
GET_SET_FLAG(Rigidbody, useGravity, GetUseGravity, SetUseGravity)
GET_SET(Rigidbody, maxDepenetrationVelocity, float, GetMaxDepenetrationVelocity, SetMaxDepenetrationVelocity)
GET_SET_FLAG(Rigidbody, isKinematic, GetIsKinematic, SetIsKinematic)
GET_SET_FLAG(Rigidbody, freezeRotation, GetFreezeRotation, SetFreezeRotation)
GET_SET(Rigidbody, constraints, int32_t, GetConstraints, SetConstraints)
GET_SET(Rigidbody, collisionDetectionMode, int32_t, GetCollisionDetectionMode, SetCollisionDetectionMode)

#define RIGIDBODY_FORCE(Name)                                                                                \
    void Rigidbody_##Name(MonoObject* self, const Vector3f* value, int32_t mode)                             \
    {                                                                                                        \
        const Vector3f copy = *value;                                                                        \
        Self<Rigidbody>(self).Name(copy, mode);                                                              \
    }
RIGIDBODY_FORCE(AddForce)
RIGIDBODY_FORCE(AddRelativeForce)
RIGIDBODY_FORCE(AddTorque)
RIGIDBODY_FORCE(AddRelativeTorque)
void Rigidbody_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position,
                                  int32_t mode)
{
    // Both vectors are copied before the body is resolved, as in the macro above for the simpler
    // forces. The mode is an enumeration value passed on as its number.
    const Vector3f f = *force, p = *position;
    Self<Rigidbody>(self).AddForceAtPosition(f, p, mode);
}
// The centre of the explosion is the only structure among the arguments, so it alone needs a copy;
// the four numbers arrive by value.
void Rigidbody_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                 float upwardsModifier, int32_t mode)
{
    // Read before the target check, which is the same order as in the other force calls.
    const Vector3f p = *position;
    Self<Rigidbody>(self).AddExplosionForce(force, p, radius, upwardsModifier, mode);
}
// Works on the body, where the Collider version works on a single shape. The table registers it
// through CALL, so its function name lacks the INTERNAL_CALL_ part that the Collider version
// spells out.
void Rigidbody_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* point)
{
    float squared = 0.0f;
    // The native method writes to a local, and the caller's point is assigned only after it has
    // returned. The position is therefore not disturbed during the calculation even if both
    // pointers refer to the same struct.
    Vector3f result;
    Self<Rigidbody>(self).ClosestPointOnBounds(*position, result, squared);
    *point = result;
}
// A read with an argument, so neither GET_SET_VECTOR nor the property entries fit. The offset and
// the result travel by address, and the result is stored only once the body has been resolved.
void Rigidbody_GetRelativePointVelocity(MonoObject* self, const Vector3f* offset, Vector3f* velocity)
{
    *velocity = Self<Rigidbody>(self).GetRelativePointVelocity(*offset);
}
// Differs from the previous function only in the native method it calls. Passing an offset here,
// or a point there, would compile without complaint, because both are plain vectors.
void Rigidbody_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* velocity)
{
    *velocity = Self<Rigidbody>(self).GetPointVelocity(*point);
}
// The centre of mass can be written, while the world-space form after it can only be read; the
// table therefore has a pair for the first and a single getter entry for the second.
GET_SET_VECTOR(Rigidbody, centerOfMass, GetCenterOfMass, SetCenterOfMass)
void Rigidbody_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector3f* value)
{
    *value = Self<Rigidbody>(self).GetWorldCenterOfMass();
}
void Rigidbody_INTERNAL_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self<Rigidbody>(self).GetInertiaTensorRotation();
}
void Rigidbody_INTERNAL_set_inertiaTensorRotation(MonoObject* self, const Quaternionf* value)
{
    // Written out by hand because the vector macro is fixed to Vector3f. The sequence is the same:
    // copy the caller's quaternion, resolve the body, call the setter.
    const Quaternionf copy = *value;
    Self<Rigidbody>(self).SetInertiaTensorRotation(copy);
}
// The inertia tensor itself is a vector and so fits the macro, unlike its rotation, which is a
// quaternion.
GET_SET_VECTOR(Rigidbody, inertiaTensor, GetInertiaTensor, SetInertiaTensor)
GET_SET_FLAG(Rigidbody, detectCollisions, GetDetectCollisions, SetDetectCollisions)
// The obsolete cone friction of every object: false, and a setter that does nothing.
ManagedBool ObsoleteFlagGetter(MonoObject*)
{
    // The target is not examined, so a destroyed body reads false here without an exception. The
    // obsolete sleep velocities below behave differently and do check the body.
    return 0;
}
// Accepts the wrapper and the value, looks at neither, and raises nothing.
void ObsoleteFlagSetter(MonoObject*, int32_t) {}
// Position is handled by the macro and rotation by the two functions after it, again because of
// the quaternion. These set the pose directly through SetPosition and SetRotation; MovePosition
// and MoveRotation below lead to different native operations.
GET_SET_VECTOR(Rigidbody, position, GetPosition, SetPosition)
void Rigidbody_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = Self<Rigidbody>(self).GetRotation();
}
void Rigidbody_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    // The copy keeps the order used throughout: first the caller's memory, then the target.
    const Quaternionf copy = *value;
    Self<Rigidbody>(self).SetRotation(copy);
}
void Rigidbody_MovePosition(MonoObject* self, const Vector3f* position)
{
    // The only difference from the generated position setter is the native method called, so the
    // two must not be merged.
    const Vector3f copy = *position;
    Self<Rigidbody>(self).MovePosition(copy);
}
void Rigidbody_MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    // As in MovePosition, the copy is taken before the body is resolved.
    const Quaternionf copy = *rotation;
    Self<Rigidbody>(self).MoveRotation(copy);
}
// The interpolation mode is an enumeration that passes through as a number in both directions.
GET_SET(Rigidbody, interpolation, int32_t, GetInterpolation, SetInterpolation)
void Rigidbody_Sleep(MonoObject* self)
{
    Self<Rigidbody>(self).Sleep();
}
// The one of the three sleep calls that returns something. It needs Bool because the result goes
// back to managed code, while Sleep and WakeUp only forward the request.
ManagedBool Rigidbody_IsSleeping(MonoObject* self)
{
    return Bool(Self<Rigidbody>(self).IsSleeping());
}
void Rigidbody_WakeUp(MonoObject* self)
{
    Self<Rigidbody>(self).WakeUp();
}
// This is the setting of a single body. The property of the same name on Physics belongs to the
// manager and is served by different functions.
GET_SET(Rigidbody, solverIterationCount, int32_t, GetSolverIterationCount, SetSolverIterationCount)
// Obsolete sleep velocities: 0 and nothing, once the body is known to exist.
float Rigidbody_get_sleepVelocity(MonoObject* self)
{
    // The call is made only for its check and the reference is dropped. Removing the line as
    // apparently useless would make the property read 0 on a destroyed body where it now raises.
    Self<Rigidbody>(self);
    return 0.0f;
}
void Rigidbody_set_sleepVelocity(MonoObject* self, float)
{
    // The same check for the setter; the value has no name because nothing reads it. The table
    // uses this pair a second time for sleepAngularVelocity.
    Self<Rigidbody>(self);
}
// Unlike the sleep velocities just above, this threshold is a working property that reaches the
// body.
GET_SET(Rigidbody, sleepThreshold, float, GetSleepThreshold, SetSleepThreshold)
GET_SET(Rigidbody, maxAngularVelocity, float, GetMaxAngularVelocity, SetMaxAngularVelocity)
// Too short a direction gives no hit before the body is looked at.
ManagedBool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, void* hit, float distance,
                                int32_t trigger)
{
    // Placed before both the direction test and the target check, so the collider reads null after
    // any outcome except a hit.
    ClearHit(hit);
    Vector3f unit;
    // With a zero direction the function returns false even for a missing body. Moving the target
    // check above this line would turn that quiet result into an exception.
    if (!NormalizeDirection(*direction, unit))
        return 0;
    // The body is resolved before the manager is tested, so a missing body raises even in a game
    // without a physics manager.
    Rigidbody& body = Self<Rigidbody>(self);
    PhysicsManager* manager = Manager();
    RaycastHit found;
    // Both failures end in the same "no hit" answer, and the short circuit keeps the sweep from
    // running without a manager. The sweep belongs to the manager and takes the body as an
    // argument. No layer mask is passed, in contrast to the casts of Physics.
    if (manager == nullptr || !manager->SweepTest(body, unit, distance, found, trigger))
        return 0;
    // The wrapper is that of the collider that was hit, not that of the moving body.
    WriteHit(hit, found, WrapperOf(found.collider));
    return 1;
}
// The array form of SweepTest with the same order of checks: direction, body, manager.
MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float distance,
                                  int32_t trigger)
{
    Vector3f unit;
    // As in the single form, this comes before the body is examined, so a short direction gives an
    // empty array and no exception.
    if (!NormalizeDirection(*direction, unit))
        return EmptyHitArray();
    Rigidbody& body = Self<Rigidbody>(self);
    PhysicsManager* manager = Manager();
    // Tested apart from the direction because the body check has to stand between the two.
    if (manager == nullptr)
        return EmptyHitArray();
    return ConvertRaycastHitsToScript(manager->SweepTestAll(body, unit, distance, trigger));
}

// --- CharacterController ----------------------------------------------------------------------

int32_t CharacterController_Move(MonoObject* self, const Vector3f* motion)
{
    // The motion is copied first, then the controller resolved, as for the vector setters.
    const Vector3f copy = *motion;
    // The result is a set of collision flags, returned as its number. The property collisionFlags
    // converts the same way, so managed code can treat both values alike.
    return static_cast<int32_t>(Self<CharacterController>(self).Move(copy));
}
// Takes a speed where Move takes a motion, and returns only a yes or no. The two call different
// native methods, so one cannot stand in for the other.
ManagedBool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    const Vector3f copy = *speed;
    return Bool(Self<CharacterController>(self).SimpleMove(copy));
}
// Read-only, like the velocity and the collision flags after it, so the table lists each of these
// as a single entry and not as a pair.
ManagedBool CharacterController_get_isGrounded(MonoObject* self)
{
    return Bool(Self<CharacterController>(self).IsGrounded());
}
void CharacterController_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Self<CharacterController>(self).GetVelocity();
}
int32_t CharacterController_get_collisionFlags(MonoObject* self)
{
    // The native flags are converted explicitly because the managed side expects a plain 32-bit
    // integer.
    return static_cast<int32_t>(Self<CharacterController>(self).GetCollisionFlags());
}
// The shape and the step settings are ordinary stored values. Only detectCollisions needs the flag
// form, and only the centre travels by address.
GET_SET(CharacterController, radius, float, GetRadius, SetRadius)
GET_SET(CharacterController, height, float, GetHeight, SetHeight)
GET_SET_VECTOR(CharacterController, center, GetCenter, SetCenter)
GET_SET(CharacterController, slopeLimit, float, GetSlopeLimit, SetSlopeLimit)
GET_SET(CharacterController, stepOffset, float, GetStepOffset, SetStepOffset)
GET_SET(CharacterController, skinWidth, float, GetSkinWidth, SetSkinWidth)
GET_SET_FLAG(CharacterController, detectCollisions, GetDetectCollisions, SetDetectCollisions)

// --- WheelCollider ----------------------------------------------------------------------------

GET_SET_VECTOR(WheelCollider, center, GetCenter, SetCenter)
GET_SET(WheelCollider, radius, float, GetRadius, SetRadius)
GET_SET(WheelCollider, suspensionDistance, float, GetSuspensionDistance, SetSuspensionDistance)
void WheelCollider_INTERNAL_get_suspensionSpring(MonoObject* self, JointSpring* value)
{
    *value = Self<WheelCollider>(self).GetSuspensionSpring();
}
void WheelCollider_INTERNAL_set_suspensionSpring(MonoObject* self, const JointSpring* value)
{
    // JointSpring is copied as a whole, which works because the managed struct and the native one
    // are treated as the same layout: the pointer from managed code is used directly as a
    // JointSpring pointer. A field added to one side only would shift those after it.
    const JointSpring copy = *value;
    Self<WheelCollider>(self).SetSuspensionSpring(copy);
}
// These are per-wheel floats. The two friction curves that follow have a macro of their own,
// because a curve is a structure that travels by address and must be copied before it is set.
GET_SET(WheelCollider, forceAppPointDistance, float, GetForceAppPointDistance, SetForceAppPointDistance)
GET_SET(WheelCollider, mass, float, GetMass, SetMass)
GET_SET(WheelCollider, wheelDampingRate, float, GetWheelDampingRate, SetWheelDampingRate)
#define WHEEL_CURVE(Name, Getter, Setter)                                                                    \
    void WheelCollider_INTERNAL_get_##Name(MonoObject* self, WheelFrictionCurve* value)                      \
    {                                                                                                        \
        *value = Self<WheelCollider>(self).Getter();                                                         \
    }                                                                                                        \
    void WheelCollider_INTERNAL_set_##Name(MonoObject* self, const WheelFrictionCurve* value)                \
    {                                                                                                        \
        const WheelFrictionCurve copy = *value;                                                              \
        Self<WheelCollider>(self).Setter(copy);                                                              \
    }
WHEEL_CURVE(forwardFriction, GetForwardFriction, SetForwardFriction)
WHEEL_CURVE(sidewaysFriction, GetSidewaysFriction, SetSidewaysFriction)
GET_SET(WheelCollider, motorTorque, float, GetMotorTorque, SetMotorTorque)
GET_SET(WheelCollider, brakeTorque, float, GetBrakeTorque, SetBrakeTorque)
GET_SET(WheelCollider, steerAngle, float, GetSteerAngle, SetSteerAngle)
ManagedBool WheelCollider_get_isGrounded(MonoObject* self)
{
    // Tells only whether there is contact; GetGroundHit supplies the details.
    return Bool(Self<WheelCollider>(self).IsGrounded());
}
// Three plain numbers are handed on together in one call, so the native side sees a consistent set
// and not three separate changes.
void WheelCollider_ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int32_t below,
                                            int32_t above)
{
    Self<WheelCollider>(self).ConfigureVehicleSubsteps(speedThreshold, below, above);
}
float WheelCollider_get_sprungMass(MonoObject* self)
{
    // A value the wheel reports and managed code cannot set, like the rotation speed below.
    return Self<WheelCollider>(self).GetSprungMass();
}
float WheelCollider_get_rpm(MonoObject* self)
{
    return Self<WheelCollider>(self).GetRpm();
}

// The managed WheelHit: the fifteen floats of the native record, then the collider reference
// at the managed field's own offset (checked once per engine assembly).
const size_t kWheelHitFloatBytes = offsetof(WheelHit, collider);
// WheelCollider_GetGroundHit copies 15 times 4 = 60 bytes in one block. If someone removed or
// moved a float in the native record, that copy would run into the native collider field; this
// stops the build instead. The comparison allows a gap, since alignment may place the collider a
// little after the sixtieth byte.
static_assert(offsetof(WheelHit, collider) >= 15 * sizeof(float), "fifteen floats, then the collider");
// Gives the position of the collider reference inside the managed struct, or -1 when it is unknown
// or unusable. Callers must test for a negative value before adding it to an address.
int32_t WheelHitColliderOffset()
{
    // The result is remembered together with the class it was found for. Comparing the class
    // pointer is enough to notice that a different engine assembly is in use, in which case the
    // check runs again.
    static MonoClass* s_Checked = nullptr;
    static int32_t s_Offset = -1;
    ScriptingManager* scripting = GetScriptingManager();
    // The class is searched for in the engine image held by the scripting manager; either of them
    // may be missing, and each step carries the null forward to a single test below.
    MonoImage* image = scripting != nullptr ? scripting->GetCommonClasses().engineImage : nullptr;
    MonoClass* klass =
        image != nullptr ? scripting_class_from_name(image, "ZelvaEngine", "WheelHit") : nullptr;
    // This failure is not remembered, so a later call tries again once the class can be found.
    if (klass == nullptr)
        return -1;
    // A negative result is remembered as well, so a mismatch costs one lookup and one message per
    // class and not one for each wheel query.
    if (klass == s_Checked)
        return s_Offset;
    MonoFunctionTable& mono = gMonoFunctions;
    // The field is looked up by its managed name, so the string must match the managed declaration
    // exactly. A null result is handled in the next calculation.
    MonoClassField* field = mono.mono_class_get_field_from_name(klass, "m_Collider");
    // A value type's field offsets count the object header of its boxed form.
    const int32_t header = static_cast<int32_t>(2 * sizeof(void*));
    // The out pointer refers to the bare struct, which has no header, so the header has to be
    // taken off. On a 64-bit platform it is 2 times 8 = 16 bytes: a reported offset of 80 becomes
    // 64. On a 32-bit one, 68 minus 8 becomes 60.
    const int32_t offset =
        field != nullptr ? static_cast<int32_t>(mono.mono_field_get_offset(field)) - header : -1;
    s_Checked = klass;
    // A collider placed lower would overlap the floats that are copied as one block. The bound is
    // cast to a signed type on purpose: compared as size_t, the -1 of a missing field would turn
    // into a huge number and pass the test.
    s_Offset = offset >= static_cast<int32_t>(kWheelHitFloatBytes) ? offset : -1;
    // Logged here and not by the caller, because this point is reached only once for each class.
    if (s_Offset < 0)
        ErrorString("The managed WheelHit does not match the engine's wheel hit record");
    return s_Offset;
}
// The caller's struct is left as it was when there is no hit.
ManagedBool WheelCollider_GetGroundHit(MonoObject* self, void* out)
{
    // The wheel fills a native local, so a failed query can leave partial data there without the
    // caller noticing.
    WheelHit hit;
    if (!Self<WheelCollider>(self).GetGroundHit(hit))
        return 0;
    // Looked up only after a real contact, which keeps wheels in the air from needing the managed
    // class at all.
    const int32_t offset = WheelHitColliderOffset();
    // When the struct cannot be written correctly, the call reports no hit. Returning true would
    // invite managed code to read fields that were never filled.
    if (out == nullptr || offset < 0)
        return 0;
    // Only the floats are copied as raw bytes. The native collider field after them is not a
    // managed reference, and copying the whole record would put a value into the struct that the
    // garbage collector cannot interpret.
    std::memcpy(out, &hit, 15 * sizeof(float));
    // The reference is stored through the write barrier so that the collector learns of it if the
    // struct lies in heap memory. A plain assignment could hide the reference from a generational
    // collector. WrapperOf may supply null, which then is what the caller sees.
    gMonoFunctions.mono_gc_wbarrier_generic_store(static_cast<char*>(out) + offset, WrapperOf(hit.collider));
    return 1;
}
void WheelCollider_GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation)
{
    // The locals start with the caller's own values. If the native method leaves either of them
    // unwritten, the caller gets back what was passed in and not an undefined pose.
    Vector3f p = *position;
    Quaternionf q = *rotation;
    // The native method receives the locals by reference, and the caller's structs are updated
    // together after it has returned.
    Self<WheelCollider>(self).GetWorldPose(p, q);
    *position = p;
    *rotation = q;
}

// --- Cloth ------------------------------------------------------------------------------------

GET_SET(Cloth, sleepThreshold, float, GetSleepThreshold, SetSleepThreshold)
GET_SET(Cloth, bendingStiffness, float, GetBendingStiffness, SetBendingStiffness)
GET_SET(Cloth, stretchingStiffness, float, GetStretchingStiffness, SetStretchingStiffness)
GET_SET(Cloth, damping, float, GetDamping, SetDamping)
GET_SET_VECTOR(Cloth, externalAcceleration, GetExternalAcceleration, SetExternalAcceleration)
GET_SET_VECTOR(Cloth, randomAcceleration, GetRandomAcceleration, SetRandomAcceleration)
GET_SET_FLAG(Cloth, useGravity, GetUseGravity, SetUseGravity)
GET_SET_FLAG(Cloth, enabled, GetEnabled, SetEnabled)
GET_SET(Cloth, friction, float, GetFriction, SetFriction)
GET_SET(Cloth, collisionMassScale, float, GetCollisionMassScale, SetCollisionMassScale)
GET_SET_FLAG(Cloth, useContinuousCollision, GetUseContinuousCollision, SetUseContinuousCollision)
GET_SET_FLAG(Cloth, useVirtualParticles, GetUseVirtualParticles, SetUseVirtualParticles)
GET_SET(Cloth, worldVelocityScale, float, GetWorldVelocityScale, SetWorldVelocityScale)
GET_SET(Cloth, worldAccelerationScale, float, GetWorldAccelerationScale, SetWorldAccelerationScale)
uint32_t Cloth_get_solverFrequency(MonoObject* self)
{
    // The frequency is unsigned on both sides, so it passes through without a cast.
    return Self<Cloth>(self).GetSolverFrequency();
}
void Cloth_set_solverFrequency(MonoObject* self, uint32_t value)
{
    Self<Cloth>(self).SetSolverFrequency(value);
}
// Self collision is not simulated: the property reads false and ignores writes.
ManagedBool Cloth_get_selfCollision(MonoObject*)
{
    return 0;
}
void Cloth_set_selfCollision(MonoObject*, int32_t) {}

// Finds a managed engine class by its name. It is used for element types that have no native class
// ID, where the capsule list can ask for its class by ID instead. The result is null when the
// scripting manager, the image or the class is missing.
MonoClass* ClothEngineClass(const char* name)
{
    ScriptingManager* scripting = GetScriptingManager();
    MonoImage* image = scripting != nullptr ? scripting->GetCommonClasses().engineImage : nullptr;
    return image != nullptr ? scripting_class_from_name(image, "ZelvaEngine", name) : nullptr;
}
// Shared by the vertices and the normals. The elements are plain floats without references, so one
// block copy is enough and no write barrier is needed. This relies on the managed Vector3 having
// the same size and order as Vector3f.
MonoArray* ClothVector3Array(const std::vector<Vector3f>& values)
{
    MonoArray* array = scripting_array_new(ClothEngineClass("Vector3"), sizeof(Vector3f),
                                           static_cast<uint32_t>(values.size()));
    // An empty list still yields an array, of length zero, but has no first element whose address
    // could be taken, so the copy is skipped. With four vectors of 12 bytes each, 48 bytes are
    // copied.
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), values.data(),
                    values.size() * sizeof(Vector3f));
    return array;
}
MonoArray* Cloth_get_vertices(MonoObject* self)
{
    // The result is a fresh copy on each read. Changing its elements does not move the cloth, and
    // reading the property inside a loop allocates an array every time.
    return ClothVector3Array(Self<Cloth>(self).GetVertices());
}
MonoArray* Cloth_get_normals(MonoObject* self)
{
    // The same copy for the normals; the comment on cost applies equally.
    return ClothVector3Array(Self<Cloth>(self).GetNormals());
}
void Cloth_INTERNAL_CALL_ClearTransformMotion(MonoObject* self)
{
    Self<Cloth>(self).ClearTransformMotion();
}
void Cloth_SetEnabledFading(MonoObject* self, int32_t enabled, float interpolationTime)
{
    // The two values go down in one call, so the switch and its fade time belong together. The
    // generated enabled property calls a different native method and takes no time.
    Self<Cloth>(self).SetEnabledFading(Flag(enabled), interpolationTime);
}
MonoArray* Cloth_get_coefficients(MonoObject* self)
{
    // Bound by reference, so the cloth's list is not duplicated before being copied into the
    // managed array.
    const std::vector<ClothConstrainCoefficients>& coefficients = Self<Cloth>(self).GetCoefficients();
    // The element size comes from the native type, while the class is the managed
    // ClothSkinningCoefficient. The two must agree in size and field order, since the bytes are
    // moved without translation in both directions.
    MonoArray* array =
        scripting_array_new(ClothEngineClass("ClothSkinningCoefficient"), sizeof(ClothConstrainCoefficients),
                            static_cast<uint32_t>(coefficients.size()));
    // The same guard as for the vectors: a cloth without coefficients gives an empty array and no
    // copy.
    if (array != nullptr && !coefficients.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(ClothConstrainCoefficients)),
                    coefficients.data(), coefficients.size() * sizeof(ClothConstrainCoefficients));
    return array;
}
void Cloth_set_coefficients(MonoObject* self, MonoArray* value)
{
    // The target is resolved before the array is looked at, so a missing cloth raises even when
    // the array is null as well.
    Cloth& cloth = Self<Cloth>(self);
    // The length is read before the null test below, hence the variant of the function meant for
    // an array that may be missing.
    const uint32_t length = scripting_array_length_safe(value);
    // The new array must have as many elements as the cloth has coefficients now. For a cloth with
    // 100 of them, an array of 99 or 101 is refused.
    if (value == nullptr || length != cloth.GetCoefficients().size())
    {
        // A wrong length is logged and not raised, and the cloth keeps its former coefficients.
        // The collider setters below raise for a null array instead.
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // Here both lengths are 0, so there is nothing to set, and the address of element 0 is not
    // asked for.
    if (length == 0)
        return;
    // The data is moved to native memory first, so the cloth works from a stable copy and not from
    // inside a managed array.
    std::vector<ClothConstrainCoefficients> copy(length);
    std::memcpy(copy.data(), scripting_array_element_ptr(value, 0, sizeof(ClothConstrainCoefficients)),
                length * sizeof(ClothConstrainCoefficients));
    // Only a pointer is passed, without a count. The native side has to assume its own number of
    // elements, which is what makes the length check above essential.
    cloth.SetCoefficients(copy.data());
}
MonoArray* Cloth_get_capsuleColliders(MonoObject* self)
{
    // The cloth stores references by ID, so this list can contain entries whose collider is gone;
    // they are resolved one at a time further down.
    const std::vector<PPtr<CapsuleCollider>>& list = Self<Cloth>(self).GetCapsuleColliders();
    ScriptingManager* scripting = GetScriptingManager();
    // The array is typed as CapsuleCollider through the class ID, so managed code needs no cast.
    MonoClass* klass = scripting != nullptr
                           ? scripting->ClassIDToScriptingClass(CapsuleCollider::GetClassIDStatic())
                           : nullptr;
    MonoArray* array =
        klass != nullptr ? scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(list.size()))
                         : nullptr;
    // One test covers both a missing class and a failed allocation, because the expression above
    // yields null for either.
    if (array == nullptr)
        return nullptr;
    // Each reference is resolved to a pointer in list order. An entry without an object adds a
    // null instead of being skipped, so index i in the array remains index i in the cloth's list.
    std::vector<Object*> objects;
    for (const PPtr<CapsuleCollider>& reference : list)
        objects.push_back(static_cast<CapsuleCollider*>(reference));
    // The object list has the same length as the array, so filling from 0 covers each element.
    ObjectListToScriptingArray(array, objects, 0);
    return array;
}
void Cloth_set_capsuleColliders(MonoObject* self, MonoArray* value)
{
    // Null is refused loudly here, since it is not taken to mean "no colliders"; an empty array is
    // the way to say that. The test precedes the target check, so a null array is reported even on
    // a missing cloth. The code below relies on this call not returning.
    if (value == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
    Cloth& cloth = Self<Cloth>(self);
    const uint32_t length = scripting_array_length(value);
    // This is the cloth's own list, not a copy, so the changes below take effect in place.
    std::vector<PPtr<CapsuleCollider>>& list = cloth.GetCapsuleColliders();
    // Replaces the contents with empty references and sets the new length in one step. Former
    // colliders are dropped, and the loop can then assign by index. With length 0 the list simply
    // becomes empty.
    list.assign(length, PPtr<CapsuleCollider>());
    for (uint32_t i = 0; i < length; ++i)
    {
        // The array holds references, so each element is itself a pointer to a wrapper and has to
        // be read through one more level of indirection.
        MonoObject* element =
            *static_cast<MonoObject**>(scripting_array_element_ptr(value, i, sizeof(MonoObject*)));
        // A null element becomes a reference with ID 0 and keeps its place in the list.
        list[i] = ReferenceTo<PPtr<CapsuleCollider>>(element);
    }
    // Called once after the list is complete. The list was edited directly, so this is the only
    // call here that tells the cloth about the change; calling it inside the loop would show it a
    // half-filled list.
    cloth.UpdateColliders();
}
// A managed ClothSphereColliderPair: two references, one pointer each.
struct ClothSpherePairInScript
{
    // This struct is laid over the elements of the managed array, so the order and the size of its
    // fields are fixed by the managed type. On a 64-bit platform an element takes 16 bytes, and
    // first lies at offset 0.
    MonoObject* first;
    // Lies one pointer after first. Swapping the two declarations would silently exchange the
    // spheres of each pair on both reading and writing.
    MonoObject* second;
};
MonoArray* Cloth_get_sphereColliders(MonoObject* self)
{
    // A pair of native references is stored for each entry, and both are resolved only in the loop
    // below.
    const std::vector<ClothSpherePair>& list = Self<Cloth>(self).GetSphereColliders();
    // The elements are value types holding two references each, so the element size is that of the
    // pair. ObjectListToScriptingArray, which fills arrays of single references, does not fit
    // here, and the elements are written by hand.
    MonoArray* array =
        scripting_array_new(ClothEngineClass("ClothSphereColliderPair"), sizeof(ClothSpherePairInScript),
                            static_cast<uint32_t>(list.size()));
    // Unlike the coefficient getter, which returns its array variable in either case, this one
    // leaves early because the loop would write through the array.
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < list.size(); ++i)
    {
        // The address of the pair inside the array itself, so the stores below change the array
        // and not a copy of the element.
        auto* element = static_cast<ClothSpherePairInScript*>(
            scripting_array_element_ptr(array, i, sizeof(ClothSpherePairInScript)));
        // Each half is a reference inside a heap object, so it must be stored through the write
        // barrier. A pair with only one sphere is allowed for: the missing half is written as
        // null.
        gMonoFunctions.mono_gc_wbarrier_generic_store(&element->first,
                                                      WrapperOf(static_cast<SphereCollider*>(list[i].first)));
        // The second store is a separate call, because the barrier function handles a single
        // reference at a time.
        gMonoFunctions.mono_gc_wbarrier_generic_store(
            &element->second, WrapperOf(static_cast<SphereCollider*>(list[i].second)));
    }
    return array;
}
void Cloth_set_sphereColliders(MonoObject* self, MonoArray* value)
{
    // The same treatment as for the capsule list: null raises, while an empty array clears the
    // list.
    if (value == nullptr)
        Scripting::RaiseNullException("sphereColliders array is null");
    Cloth& cloth = Self<Cloth>(self);
    const uint32_t length = scripting_array_length(value);
    // Again the cloth's own list, changed in place and followed by a single update at the end.
    std::vector<ClothSpherePair>& list = cloth.GetSphereColliders();
    // Default pairs fill the new length first, so the loop may index each position without growing
    // the list. Three pairs in the array give exactly three entries, whatever was there before.
    list.assign(length, ClothSpherePair());
    for (uint32_t i = 0; i < length; ++i)
    {
        // The element is only read, hence the const view; no write barrier is involved when taking
        // references out of managed memory.
        const auto* element = static_cast<const ClothSpherePairInScript*>(
            scripting_array_element_ptr(value, i, sizeof(ClothSpherePairInScript)));
        // The wrappers are turned into IDs and not kept, so the cloth does not hold managed
        // objects. A null half becomes ID 0.
        list[i].first = ReferenceTo<PPtr<SphereCollider>>(element->first);
        list[i].second = ReferenceTo<PPtr<SphereCollider>>(element->second);
    }
    // Placed after the loop for the same reason as in the capsule setter: the update should see
    // the finished list.
    cloth.UpdateColliders();
}

// --- joints and the constant force -------------------------------------------------------------

#define GET_SET_RECORD(Class, Name, Type, Getter, Setter)                                                    \
    void Class##_INTERNAL_get_##Name(MonoObject* self, Type* value)                                          \
    {                                                                                                        \
        *value = Self<Class>(self).Getter();                                                                 \
    }                                                                                                        \
    void Class##_INTERNAL_set_##Name(MonoObject* self, const Type* value)                                    \
    {                                                                                                        \
        const Type copy = *value;                                                                            \
        Self<Class>(self).Setter(copy);                                                                      \
    }

MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    // A joint without a connected body reads null. So does one whose reference no longer resolves
    // to a body.
    return WrapperOf(static_cast<Rigidbody*>(Self<Joint>(self).GetConnectedBody()));
}
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // The joint is resolved first because it issues the warning below as well as taking the new
    // body.
    Joint& joint = Self<Joint>(self);
    // A destroyed body's wrapper no longer names it: it reads as null, but the game meant a body.
    if (body != nullptr && Scripting::GetInstanceIDFromScriptingWrapper(body) == 0)
        joint.WarnDestroyedConnectedBody();
    // This runs in each case, also after the warning. With a destroyed body the reference has ID
    // 0, so the joint ends up with no connected body, just as if null had been assigned.
    joint.SetConnectedBody(ReferenceTo<PPtr<Rigidbody>>(body));
}
// These belong to the base class Joint and are registered under its name only, so the derived
// joints need no entries of their own for them. The hinge's motor, limits and spring further down
// are whole structures and use GET_SET_RECORD, which works like the vector macro with the type as
// a parameter.
GET_SET_VECTOR(Joint, axis, GetAxis, SetAxis)
GET_SET_VECTOR(Joint, anchor, GetAnchor, SetAnchor)
GET_SET_VECTOR(Joint, connectedAnchor, GetConnectedAnchor, SetConnectedAnchor)
GET_SET_FLAG(Joint, autoConfigureConnectedAnchor, GetAutoConfigureConnectedAnchor,
             SetAutoConfigureConnectedAnchor)
GET_SET(Joint, breakForce, float, GetBreakForce, SetBreakForce)
GET_SET(Joint, breakTorque, float, GetBreakTorque, SetBreakTorque)
GET_SET_FLAG(Joint, enableCollision, GetEnableCollision, SetEnableCollision)
GET_SET_FLAG(Joint, enablePreprocessing, GetEnablePreprocessing, SetEnablePreprocessing)

GET_SET_RECORD(HingeJoint, motor, JointMotor, GetMotor, SetMotor)
GET_SET_RECORD(HingeJoint, limits, JointLimits, GetLimits, SetLimits)
GET_SET_RECORD(HingeJoint, spring, JointSpring, GetSpring, SetSpring)
GET_SET_FLAG(HingeJoint, useMotor, GetUseMotor, SetUseMotor)
GET_SET_FLAG(HingeJoint, useLimits, GetUseLimits, SetUseLimits)
GET_SET_FLAG(HingeJoint, useSpring, GetUseSpring, SetUseSpring)
float HingeJoint_get_velocity(MonoObject* self)
{
    // A reading from the joint, not a stored setting, so there is no setter, and the table has a
    // single entry for it. The same holds for the angle.
    return Self<HingeJoint>(self).GetVelocity();
}
float HingeJoint_get_angle(MonoObject* self)
{
    return Self<HingeJoint>(self).GetAngle();
}

// Here spring is a plain float, while the hinge's property of the same name is a JointSpring
// structure. That is why this one uses GET_SET with a PAIR entry and the hinge uses GET_SET_RECORD
// with VPAIR. Choosing the wrong table macro would ask for a function name that does not exist,
// and the build would stop.
GET_SET(SpringJoint, spring, float, GetSpring, SetSpring)
GET_SET(SpringJoint, damper, float, GetDamper, SetDamper)
GET_SET(SpringJoint, minDistance, float, GetMinDistance, SetMinDistance)
GET_SET(SpringJoint, maxDistance, float, GetMaxDistance, SetMaxDistance)
GET_SET(SpringJoint, tolerance, float, GetTolerance, SetTolerance)

GET_SET_VECTOR(CharacterJoint, swingAxis, GetSwingAxis, SetSwingAxis)
GET_SET_RECORD(CharacterJoint, twistLimitSpring, SoftJointLimitSpring, GetTwistLimitSpring,
               SetTwistLimitSpring)
GET_SET_RECORD(CharacterJoint, swingLimitSpring, SoftJointLimitSpring, GetSwingLimitSpring,
               SetSwingLimitSpring)
GET_SET_RECORD(CharacterJoint, lowTwistLimit, SoftJointLimit, GetLowTwistLimit, SetLowTwistLimit)
GET_SET_RECORD(CharacterJoint, highTwistLimit, SoftJointLimit, GetHighTwistLimit, SetHighTwistLimit)
GET_SET_RECORD(CharacterJoint, swing1Limit, SoftJointLimit, GetSwing1Limit, SetSwing1Limit)
GET_SET_RECORD(CharacterJoint, swing2Limit, SoftJointLimit, GetSwing2Limit, SetSwing2Limit)
GET_SET_FLAG(CharacterJoint, enableProjection, GetEnableProjection, SetEnableProjection)
GET_SET(CharacterJoint, projectionDistance, float, GetProjectionDistance, SetProjectionDistance)
GET_SET(CharacterJoint, projectionAngle, float, GetProjectionAngle, SetProjectionAngle)

GET_SET_VECTOR(ConfigurableJoint, secondaryAxis, GetSecondaryAxis, SetSecondaryAxis)
#define CONFIGURABLE_MOTION(Name, Axis)                                                                      \
    int32_t ConfigurableJoint_get_##Name(MonoObject* self)                                                   \
    {                                                                                                        \
        return Self<ConfigurableJoint>(self).GetMotion(Axis);                                                \
    }                                                                                                        \
    void ConfigurableJoint_set_##Name(MonoObject* self, int32_t motion)                                      \
    {                                                                                                        \
        Self<ConfigurableJoint>(self).SetMotion(Axis, motion);                                               \
    }
CONFIGURABLE_MOTION(xMotion, 0)
CONFIGURABLE_MOTION(yMotion, 1)
CONFIGURABLE_MOTION(zMotion, 2)
CONFIGURABLE_MOTION(angularXMotion, 3)
CONFIGURABLE_MOTION(angularYMotion, 4)
CONFIGURABLE_MOTION(angularZMotion, 5)
GET_SET_RECORD(ConfigurableJoint, linearLimitSpring, SoftJointLimitSpring, GetLinearLimitSpring,
               SetLinearLimitSpring)
GET_SET_RECORD(ConfigurableJoint, angularXLimitSpring, SoftJointLimitSpring, GetAngularXLimitSpring,
               SetAngularXLimitSpring)
GET_SET_RECORD(ConfigurableJoint, angularYZLimitSpring, SoftJointLimitSpring, GetAngularYZLimitSpring,
               SetAngularYZLimitSpring)
GET_SET_RECORD(ConfigurableJoint, linearLimit, SoftJointLimit, GetLinearLimit, SetLinearLimit)
GET_SET_RECORD(ConfigurableJoint, lowAngularXLimit, SoftJointLimit, GetLowAngularXLimit, SetLowAngularXLimit)
GET_SET_RECORD(ConfigurableJoint, highAngularXLimit, SoftJointLimit, GetHighAngularXLimit,
               SetHighAngularXLimit)
GET_SET_RECORD(ConfigurableJoint, angularYLimit, SoftJointLimit, GetAngularYLimit, SetAngularYLimit)
GET_SET_RECORD(ConfigurableJoint, angularZLimit, SoftJointLimit, GetAngularZLimit, SetAngularZLimit)
GET_SET_VECTOR(ConfigurableJoint, targetPosition, GetTargetPosition, SetTargetPosition)
GET_SET_VECTOR(ConfigurableJoint, targetVelocity, GetTargetVelocity, SetTargetVelocity)
// Drives by index: 0-2 x, y, z; 3 angular YZ; 4 angular X; 5 slerp.
#define CONFIGURABLE_DRIVE(Name, Index)                                                                      \
    void ConfigurableJoint_INTERNAL_get_##Name(MonoObject* self, JointDrive* value)                          \
    {                                                                                                        \
        *value = Self<ConfigurableJoint>(self).GetDrive(Index);                                              \
    }                                                                                                        \
    void ConfigurableJoint_INTERNAL_set_##Name(MonoObject* self, const JointDrive* value)                    \
    {                                                                                                        \
        const JointDrive copy = *value;                                                                      \
        Self<ConfigurableJoint>(self).SetDrive(Index, copy);                                                 \
    }
CONFIGURABLE_DRIVE(xDrive, 0)
CONFIGURABLE_DRIVE(yDrive, 1)
CONFIGURABLE_DRIVE(zDrive, 2)
CONFIGURABLE_DRIVE(angularYZDrive, 3)
CONFIGURABLE_DRIVE(angularXDrive, 4)
CONFIGURABLE_DRIVE(slerpDrive, 5)
GET_SET_RECORD(ConfigurableJoint, targetRotation, Quaternionf, GetTargetRotation, SetTargetRotation)
GET_SET_VECTOR(ConfigurableJoint, targetAngularVelocity, GetTargetAngularVelocity, SetTargetAngularVelocity)
GET_SET(ConfigurableJoint, rotationDriveMode, int32_t, GetRotationDriveMode, SetRotationDriveMode)
GET_SET(ConfigurableJoint, projectionMode, int32_t, GetProjectionMode, SetProjectionMode)
GET_SET(ConfigurableJoint, projectionDistance, float, GetProjectionDistance, SetProjectionDistance)
GET_SET(ConfigurableJoint, projectionAngle, float, GetProjectionAngle, SetProjectionAngle)
GET_SET_FLAG(ConfigurableJoint, configuredInWorldSpace, GetConfiguredInWorldSpace, SetConfiguredInWorldSpace)
GET_SET_FLAG(ConfigurableJoint, swapBodies, GetSwapBodies, SetSwapBodies)

// The fields are written directly; nothing else happens.
GET_SET_VECTOR(ConstantForce, force, GetForce, SetForce)
GET_SET_VECTOR(ConstantForce, relativeForce, GetRelativeForce, SetRelativeForce)
GET_SET_VECTOR(ConstantForce, torque, GetTorque, SetTorque)
GET_SET_VECTOR(ConstantForce, relativeTorque, GetRelativeTorque, SetRelativeTorque)

// --- the table --------------------------------------------------------------------------------

#define PAIR(X, Class, Name)                                                                                 \
    X("ZelvaEngine." #Class "::get_" #Name, Class##_get_##Name)                                              \
    X("ZelvaEngine." #Class "::set_" #Name, Class##_set_##Name)
#define VPAIR(X, Class, Name)                                                                                \
    X("ZelvaEngine." #Class "::INTERNAL_get_" #Name, Class##_INTERNAL_get_##Name)                            \
    X("ZelvaEngine." #Class "::INTERNAL_set_" #Name, Class##_INTERNAL_set_##Name)
#define ONE(X, Class, Name) X("ZelvaEngine." #Class "::" #Name, Class##_##Name)
#define CALL(X, Class, Name) X("ZelvaEngine." #Class "::INTERNAL_CALL_" #Name, Class##_##Name)
#define OBSOLETE(X, Class, Name)                                                                             \
    X("ZelvaEngine." #Class "::get_" #Name, ObsoleteFloatGetter)                                             \
    X("ZelvaEngine." #Class "::set_" #Name, ObsoleteFloatSetter)

#define PHYSICS_BINDINGS(X)                                                                                  \
    VPAIR(X, Physics, gravity)                                                                               \
    PAIR(X, Physics, defaultContactOffset)                                                                   \
    PAIR(X, Physics, bounceThreshold)                                                                        \
    PAIR(X, Physics, solverIterationCount)                                                                   \
    PAIR(X, Physics, sleepThreshold)                                                                         \
    PAIR(X, Physics, queriesHitTriggers)                                                                     \
    OBSOLETE(X, Physics, sleepVelocity)                                                                      \
    OBSOLETE(X, Physics, sleepAngularVelocity)                                                               \
    OBSOLETE(X, Physics, minPenetrationForPenalty)                                                           \
    OBSOLETE(X, Physics, maxAngularVelocity)                                                                 \
    OBSOLETE(X, Physics, penetrationPenaltyForce)                                                            \
    ONE(X, Physics, IgnoreLayerCollision)                                                                    \
    ONE(X, Physics, GetIgnoreLayerCollision)                                                                 \
    ONE(X, Physics, IgnoreCollision)                                                                         \
    CALL(X, Physics, CheckSphere)                                                                            \
    CALL(X, Physics, CheckCapsule)                                                                           \
    CALL(X, Physics, Internal_RaycastTest)                                                                   \
    CALL(X, Physics, Internal_Raycast)                                                                       \
    CALL(X, Physics, Internal_CapsuleCast)                                                                   \
    CALL(X, Physics, RaycastAll)                                                                             \
    CALL(X, Physics, CapsuleCastAll)                                                                         \
    CALL(X, Physics, OverlapSphere)                                                                          \
    CALL(X, RaycastHit, CalculateRaycastTexCoord)                                                            \
    ONE(X, ContactPoint, ColliderFromInstanceId)                                                             \
    ONE(X, PhysicMaterial, Internal_CreateDynamicsMaterial)                                                  \
    PAIR(X, PhysicMaterial, dynamicFriction)                                                                 \
    PAIR(X, PhysicMaterial, staticFriction)                                                                  \
    PAIR(X, PhysicMaterial, bounciness)                                                                      \
    PAIR(X, PhysicMaterial, frictionCombine)                                                                 \
    PAIR(X, PhysicMaterial, bounceCombine)                                                                   \
    X("ZelvaEngine.PhysicMaterial::get_dynamicFriction2", ObsoleteFloatGetter)                               \
    X("ZelvaEngine.PhysicMaterial::set_dynamicFriction2", ObsoleteFloatSetter)                               \
    X("ZelvaEngine.PhysicMaterial::get_staticFriction2", ObsoleteFloatGetter)                                \
    X("ZelvaEngine.PhysicMaterial::set_staticFriction2", ObsoleteFloatSetter)                                \
    VPAIR(X, Rigidbody, velocity)                                                                            \
    VPAIR(X, Rigidbody, angularVelocity)                                                                     \
    PAIR(X, Rigidbody, drag)                                                                                 \
    PAIR(X, Rigidbody, angularDrag)                                                                          \
    PAIR(X, Rigidbody, mass)                                                                                 \
    CALL(X, Rigidbody, SetDensity)                                                                           \
    PAIR(X, Rigidbody, useGravity)                                                                           \
    PAIR(X, Rigidbody, maxDepenetrationVelocity)                                                             \
    PAIR(X, Rigidbody, isKinematic)                                                                          \
    PAIR(X, Rigidbody, freezeRotation)                                                                       \
    PAIR(X, Rigidbody, constraints)                                                                          \
    PAIR(X, Rigidbody, collisionDetectionMode)                                                               \
    CALL(X, Rigidbody, AddForce)                                                                             \
    CALL(X, Rigidbody, AddRelativeForce)                                                                     \
    CALL(X, Rigidbody, AddTorque)                                                                            \
    CALL(X, Rigidbody, AddRelativeTorque)                                                                    \
    CALL(X, Rigidbody, AddForceAtPosition)                                                                   \
    CALL(X, Rigidbody, AddExplosionForce)                                                                    \
    CALL(X, Rigidbody, ClosestPointOnBounds)                                                                 \
    CALL(X, Rigidbody, GetRelativePointVelocity)                                                             \
    CALL(X, Rigidbody, GetPointVelocity)                                                                     \
    VPAIR(X, Rigidbody, centerOfMass)                                                                        \
    X("ZelvaEngine.Rigidbody::INTERNAL_get_worldCenterOfMass", Rigidbody_INTERNAL_get_worldCenterOfMass)     \
    VPAIR(X, Rigidbody, inertiaTensorRotation)                                                               \
    VPAIR(X, Rigidbody, inertiaTensor)                                                                       \
    PAIR(X, Rigidbody, detectCollisions)                                                                     \
    X("ZelvaEngine.Rigidbody::get_useConeFriction", ObsoleteFlagGetter)                                      \
    X("ZelvaEngine.Rigidbody::set_useConeFriction", ObsoleteFlagSetter)                                      \
    VPAIR(X, Rigidbody, position)                                                                            \
    VPAIR(X, Rigidbody, rotation)                                                                            \
    CALL(X, Rigidbody, MovePosition)                                                                         \
    CALL(X, Rigidbody, MoveRotation)                                                                         \
    PAIR(X, Rigidbody, interpolation)                                                                        \
    CALL(X, Rigidbody, Sleep)                                                                                \
    CALL(X, Rigidbody, IsSleeping)                                                                           \
    CALL(X, Rigidbody, WakeUp)                                                                               \
    PAIR(X, Rigidbody, solverIterationCount)                                                                 \
    PAIR(X, Rigidbody, sleepVelocity)                                                                        \
    X("ZelvaEngine.Rigidbody::get_sleepAngularVelocity", Rigidbody_get_sleepVelocity)                        \
    X("ZelvaEngine.Rigidbody::set_sleepAngularVelocity", Rigidbody_set_sleepVelocity)                        \
    PAIR(X, Rigidbody, sleepThreshold)                                                                       \
    PAIR(X, Rigidbody, maxAngularVelocity)                                                                   \
    CALL(X, Rigidbody, SweepTest)                                                                            \
    CALL(X, Rigidbody, SweepTestAll)                                                                         \
    PAIR(X, Collider, enabled)                                                                               \
    ONE(X, Collider, get_attachedRigidbody)                                                                  \
    PAIR(X, Collider, isTrigger)                                                                             \
    PAIR(X, Collider, contactOffset)                                                                         \
    PAIR(X, Collider, sharedMaterial)                                                                        \
    X("ZelvaEngine.Collider::get_material", Collider_get_material)                                           \
    X("ZelvaEngine.Collider::set_material", Collider_set_sharedMaterial)                                     \
    ONE(X, Collider, INTERNAL_CALL_ClosestPointOnBounds)                                                     \
    ONE(X, Collider, INTERNAL_get_bounds)                                                                    \
    ONE(X, Collider, INTERNAL_CALL_Internal_Raycast)                                                         \
    VPAIR(X, BoxCollider, center)                                                                            \
    VPAIR(X, BoxCollider, size)                                                                              \
    VPAIR(X, SphereCollider, center)                                                                         \
    X("ZelvaEngine.SphereCollider::get_radius", PrimitiveRadiusGetter)                                       \
    X("ZelvaEngine.SphereCollider::set_radius", SphereCollider_set_radius)                                   \
    VPAIR(X, CapsuleCollider, center)                                                                        \
    X("ZelvaEngine.CapsuleCollider::get_radius", PrimitiveRadiusGetter)                                      \
    X("ZelvaEngine.CapsuleCollider::set_radius", CapsuleCollider_set_radius)                                 \
    PAIR(X, CapsuleCollider, height)                                                                         \
    PAIR(X, CapsuleCollider, direction)                                                                      \
    PAIR(X, MeshCollider, sharedMesh)                                                                        \
    PAIR(X, MeshCollider, convex)                                                                            \
    CALL(X, CharacterController, Move)                                                                       \
    CALL(X, CharacterController, SimpleMove)                                                                 \
    ONE(X, CharacterController, get_isGrounded)                                                              \
    ONE(X, CharacterController, INTERNAL_get_velocity)                                                       \
    ONE(X, CharacterController, get_collisionFlags)                                                          \
    PAIR(X, CharacterController, radius)                                                                     \
    PAIR(X, CharacterController, height)                                                                     \
    VPAIR(X, CharacterController, center)                                                                    \
    PAIR(X, CharacterController, slopeLimit)                                                                 \
    PAIR(X, CharacterController, stepOffset)                                                                 \
    PAIR(X, CharacterController, skinWidth)                                                                  \
    PAIR(X, CharacterController, detectCollisions)                                                           \
    VPAIR(X, WheelCollider, center)                                                                          \
    PAIR(X, WheelCollider, radius)                                                                           \
    PAIR(X, WheelCollider, suspensionDistance)                                                               \
    VPAIR(X, WheelCollider, suspensionSpring)                                                                \
    PAIR(X, WheelCollider, forceAppPointDistance)                                                            \
    PAIR(X, WheelCollider, mass)                                                                             \
    PAIR(X, WheelCollider, wheelDampingRate)                                                                 \
    VPAIR(X, WheelCollider, forwardFriction)                                                                 \
    VPAIR(X, WheelCollider, sidewaysFriction)                                                                \
    PAIR(X, WheelCollider, motorTorque)                                                                      \
    PAIR(X, WheelCollider, brakeTorque)                                                                      \
    PAIR(X, WheelCollider, steerAngle)                                                                       \
    ONE(X, WheelCollider, get_isGrounded)                                                                    \
    ONE(X, WheelCollider, ConfigureVehicleSubsteps)                                                          \
    ONE(X, WheelCollider, get_sprungMass)                                                                    \
    ONE(X, WheelCollider, GetGroundHit)                                                                      \
    ONE(X, WheelCollider, GetWorldPose)                                                                      \
    ONE(X, WheelCollider, get_rpm)                                                                           \
    PAIR(X, Cloth, sleepThreshold)                                                                           \
    PAIR(X, Cloth, bendingStiffness)                                                                         \
    PAIR(X, Cloth, stretchingStiffness)                                                                      \
    PAIR(X, Cloth, damping)                                                                                  \
    VPAIR(X, Cloth, externalAcceleration)                                                                    \
    VPAIR(X, Cloth, randomAcceleration)                                                                      \
    PAIR(X, Cloth, useGravity)                                                                               \
    PAIR(X, Cloth, selfCollision)                                                                            \
    PAIR(X, Cloth, enabled)                                                                                  \
    ONE(X, Cloth, get_vertices)                                                                              \
    ONE(X, Cloth, get_normals)                                                                               \
    PAIR(X, Cloth, friction)                                                                                 \
    PAIR(X, Cloth, collisionMassScale)                                                                       \
    PAIR(X, Cloth, useContinuousCollision)                                                                   \
    PAIR(X, Cloth, useVirtualParticles)                                                                      \
    ONE(X, Cloth, INTERNAL_CALL_ClearTransformMotion)                                                        \
    PAIR(X, Cloth, coefficients)                                                                             \
    PAIR(X, Cloth, worldVelocityScale)                                                                       \
    PAIR(X, Cloth, worldAccelerationScale)                                                                   \
    ONE(X, Cloth, SetEnabledFading)                                                                          \
    PAIR(X, Cloth, solverFrequency)                                                                          \
    PAIR(X, Cloth, capsuleColliders)                                                                         \
    PAIR(X, Cloth, sphereColliders)                                                                          \
    PAIR(X, Joint, connectedBody)                                                                            \
    VPAIR(X, Joint, axis)                                                                                    \
    VPAIR(X, Joint, anchor)                                                                                  \
    VPAIR(X, Joint, connectedAnchor)                                                                         \
    PAIR(X, Joint, autoConfigureConnectedAnchor)                                                             \
    PAIR(X, Joint, breakForce)                                                                               \
    PAIR(X, Joint, breakTorque)                                                                              \
    PAIR(X, Joint, enableCollision)                                                                          \
    PAIR(X, Joint, enablePreprocessing)                                                                      \
    VPAIR(X, HingeJoint, motor)                                                                              \
    VPAIR(X, HingeJoint, limits)                                                                             \
    VPAIR(X, HingeJoint, spring)                                                                             \
    PAIR(X, HingeJoint, useMotor)                                                                            \
    PAIR(X, HingeJoint, useLimits)                                                                           \
    PAIR(X, HingeJoint, useSpring)                                                                           \
    ONE(X, HingeJoint, get_velocity)                                                                         \
    ONE(X, HingeJoint, get_angle)                                                                            \
    PAIR(X, SpringJoint, spring)                                                                             \
    PAIR(X, SpringJoint, damper)                                                                             \
    PAIR(X, SpringJoint, minDistance)                                                                        \
    PAIR(X, SpringJoint, maxDistance)                                                                        \
    PAIR(X, SpringJoint, tolerance)                                                                          \
    VPAIR(X, CharacterJoint, swingAxis)                                                                      \
    VPAIR(X, CharacterJoint, twistLimitSpring)                                                               \
    VPAIR(X, CharacterJoint, swingLimitSpring)                                                               \
    VPAIR(X, CharacterJoint, lowTwistLimit)                                                                  \
    VPAIR(X, CharacterJoint, highTwistLimit)                                                                 \
    VPAIR(X, CharacterJoint, swing1Limit)                                                                    \
    VPAIR(X, CharacterJoint, swing2Limit)                                                                    \
    PAIR(X, CharacterJoint, enableProjection)                                                                \
    PAIR(X, CharacterJoint, projectionDistance)                                                              \
    PAIR(X, CharacterJoint, projectionAngle)                                                                 \
    VPAIR(X, ConfigurableJoint, secondaryAxis)                                                               \
    PAIR(X, ConfigurableJoint, xMotion)                                                                      \
    PAIR(X, ConfigurableJoint, yMotion)                                                                      \
    PAIR(X, ConfigurableJoint, zMotion)                                                                      \
    PAIR(X, ConfigurableJoint, angularXMotion)                                                               \
    PAIR(X, ConfigurableJoint, angularYMotion)                                                               \
    PAIR(X, ConfigurableJoint, angularZMotion)                                                               \
    VPAIR(X, ConfigurableJoint, linearLimitSpring)                                                           \
    VPAIR(X, ConfigurableJoint, angularXLimitSpring)                                                         \
    VPAIR(X, ConfigurableJoint, angularYZLimitSpring)                                                        \
    VPAIR(X, ConfigurableJoint, linearLimit)                                                                 \
    VPAIR(X, ConfigurableJoint, lowAngularXLimit)                                                            \
    VPAIR(X, ConfigurableJoint, highAngularXLimit)                                                           \
    VPAIR(X, ConfigurableJoint, angularYLimit)                                                               \
    VPAIR(X, ConfigurableJoint, angularZLimit)                                                               \
    VPAIR(X, ConfigurableJoint, targetPosition)                                                              \
    VPAIR(X, ConfigurableJoint, targetVelocity)                                                              \
    VPAIR(X, ConfigurableJoint, xDrive)                                                                      \
    VPAIR(X, ConfigurableJoint, yDrive)                                                                      \
    VPAIR(X, ConfigurableJoint, zDrive)                                                                      \
    VPAIR(X, ConfigurableJoint, targetRotation)                                                              \
    VPAIR(X, ConfigurableJoint, targetAngularVelocity)                                                       \
    PAIR(X, ConfigurableJoint, rotationDriveMode)                                                            \
    VPAIR(X, ConfigurableJoint, angularXDrive)                                                               \
    VPAIR(X, ConfigurableJoint, angularYZDrive)                                                              \
    VPAIR(X, ConfigurableJoint, slerpDrive)                                                                  \
    PAIR(X, ConfigurableJoint, projectionMode)                                                               \
    PAIR(X, ConfigurableJoint, projectionDistance)                                                           \
    PAIR(X, ConfigurableJoint, projectionAngle)                                                              \
    PAIR(X, ConfigurableJoint, configuredInWorldSpace)                                                       \
    PAIR(X, ConfigurableJoint, swapBodies)                                                                   \
    VPAIR(X, ConstantForce, force)                                                                           \
    VPAIR(X, ConstantForce, relativeForce)                                                                   \
    VPAIR(X, ConstantForce, torque)                                                                          \
    VPAIR(X, ConstantForce, relativeTorque)

ZELVA_DEFINE_BINDING_TABLE(kPhysicsBindings, PHYSICS_BINDINGS)
} // namespace

// The table and all the bindings have internal linkage, so this getter, defined outside the
// unnamed namespace, is the way for other code to reach them. The table is built from the
// PHYSICS_BINDINGS list, where each entry joins a managed name to a function and both are formed
// from the same tokens. A new binding is not available to managed code until it has a line in that
// list, and a line without its function does not compile.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetPhysicsBindingTable, kPhysicsBindings)
