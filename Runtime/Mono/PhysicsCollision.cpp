#include "Runtime/Mono/PhysicsCollision.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstring>
#include <vector>

namespace
{
// The managed ContactPoint: point, normal, this collider's and the other collider's ID.
struct ManagedContactPoint
{
    float point[3];
    float normal[3];
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
};
static_assert(sizeof(ManagedContactPoint) == 32, "a managed contact point is 32 bytes");

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

void StoreVector(float* out, const Vector3f& value, float sign)
{
    out[0] = value.x * sign;
    out[1] = value.y * sign;
    out[2] = value.z * sign;
}
} // namespace

MonoObject* ConvertContactToManagedCollision(const Collision& collision)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (common.collision == nullptr || common.contactPoint == nullptr)
        return nullptr;

    const bool flipped = collision.flipped != 0;
    const int side = flipped ? 0 : 1;
    MonoObject* rigidbody = Scripting::ScriptingWrapperFor(collision.rigidbody[side]);
    MonoObject* collider = Scripting::ScriptingWrapperFor(collision.collider[side]);
    float relativeVelocity[3];
    StoreVector(relativeVelocity, collision.relativeVelocity, flipped ? 1.0f : -1.0f);

    const uint32_t count = static_cast<uint32_t>(collision.contacts.size());
    MonoArray* contacts = scripting_array_new(common.contactPoint, sizeof(ManagedContactPoint), count);
    if (contacts == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ContactPoint& contact = collision.contacts[i];
        ManagedContactPoint element;
        StoreVector(element.point, contact.point, 1.0f);
        StoreVector(element.normal, contact.normal, flipped ? -1.0f : 1.0f);
        element.thisColliderInstanceID = InstanceIDOf(flipped ? contact.otherCollider : contact.thisCollider);
        element.otherColliderInstanceID =
            InstanceIDOf(flipped ? contact.thisCollider : contact.otherCollider);
        std::memcpy(scripting_array_element_ptr(contacts, i, sizeof(ManagedContactPoint)), &element,
                    sizeof(element));
    }

    MonoObject* result = scripting_object_new(common.collision);
    if (result == nullptr)
        return nullptr;
    // The managed fields in declaration order: impulse, relative velocity, rigid body,
    // collider, contacts; written through the runtime so that references are recorded.
    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(common.collision, fields);
    if (fields.size() < 5)
        return nullptr;
    float impulse[3];
    StoreVector(impulse, collision.impulse, 1.0f);
    MonoFunctionTable& mono = gMonoFunctions;
    mono.mono_field_set_value(result, fields[0], impulse);
    mono.mono_field_set_value(result, fields[1], relativeVelocity);
    mono.mono_field_set_value(result, fields[2], rigidbody);
    mono.mono_field_set_value(result, fields[3], collider);
    mono.mono_field_set_value(result, fields[4], contacts);
    return result;
}
