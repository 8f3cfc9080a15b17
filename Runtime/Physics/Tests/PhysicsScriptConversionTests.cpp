// What the 3D physics hands to scripts, in the running managed runtime: query hits as a
// managed RaycastHit array with the colliders' wrappers, and a collision message's record as
// the managed Collision of the side being told.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Mono/PhysicsCollision.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsScriptConversion.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace phystest;

namespace
{
// Native results are converted and the managed side is then read back through raw Mono access,
// with no script code in between. Hits are compared as bytes up to their collider and then by
// wrapper; the collision's fields are fetched by name. Both tests first place active boxes,
// because the conversions look up wrappers of live colliders.
class PhysicsScriptConversionTest : public monotest::ScriptingFixture, public PhysicsFixture
{
protected:
    BoxCollider* Box(const char* name, const Vector3f& position)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        BoxCollider* box = AddComponent<BoxCollider>(go);
        Activate(go);
        return box;
    }
};
} // namespace

TEST_F(PhysicsScriptConversionTest, HitsBecomeAManagedArrayWithTheCollidersWrappers)
{
    BoxCollider* near = Box("near", Vector3f(3.0f, 0.0f, 0.0f));
    BoxCollider* far = Box("far", Vector3f(6.0f, 0.0f, 0.0f));
    // The near faces are at 3 - 0.5 = 2.5 and 6 - 0.5 = 5.5 along x, well within the length of
    // 100.
    std::vector<RaycastHit> hits = phystest::Manager().RaycastAll(
        Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), 100.0f, 0xFFFFFFFFu, 0);
    ASSERT_EQ(hits.size(), 2u);
    // Distinct marks in fields that would otherwise hold little of note, so a swapped or dropped
    // field shows up in the comparison.
    hits[0].barycentric[0] = 0.25f;
    hits[0].barycentric[1] = 0.5f;
    hits[1].faceIndex = 7;
    // A hit without a collider keeps a null reference.
    RaycastHit loose;
    loose.distance = 9.0f;
    hits.push_back(loose);

    MonoArray* array = ConvertRaycastHitsToScript(hits);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(scripting_array_length_safe(array), 3u);
    const int32_t size = scripting_class_array_element_size(Common().raycastHit);
    // Equal sizes are the ground for the byte comparison below: a managed element has a reference
    // where the native hit has its collider pointer, both one pointer wide.
    ASSERT_EQ(size, static_cast<int32_t>(sizeof(RaycastHit)));
    for (uint32_t i = 0; i < 3; ++i)
    {
        const char* element = static_cast<const char*>(scripting_array_element_ptr(array, i, size));
        // Point, normal, face index, distance and barycentric coordinate as they are.
        EXPECT_EQ(std::memcmp(element, &hits[i], offsetof(RaycastHit, collider)), 0) << "hit " << i;
        MonoObject* wrapper = nullptr;
        std::memcpy(&wrapper, element + offsetof(RaycastHit, collider), sizeof(wrapper));
        if (hits[i].collider == nullptr)
            EXPECT_EQ(wrapper, nullptr);
        else
        {
            // The very same wrapper object is expected, not just an equal one, so references
            // compare equal in scripts.
            EXPECT_EQ(wrapper, Scripting::ScriptingWrapperFor(hits[i].collider));
            EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper),
                      hits[i].collider->GetInstanceID());
        }
    }
    // RaycastAll promises no order, so either one is accepted; the loop above compares by index
    // and works with both.
    EXPECT_TRUE((hits[0].collider == near && hits[1].collider == far) ||
                (hits[0].collider == far && hits[1].collider == near));

    MonoArray* none = ConvertRaycastHitsToScript({});
    ASSERT_NE(none, nullptr) << "no hits give an empty array, not null";
    EXPECT_EQ(scripting_array_length_safe(none), 0u);
}

TEST_F(PhysicsScriptConversionTest, TheServiceTurnsACollisionMessageIntoTheManagedCollision)
{
    // The service is installed first, as the lookup that follows would otherwise have nothing to
    // return.
    InstallPhysicsService();
    IPhysics* service = GetIPhysics();
    ASSERT_NE(service, nullptr);
    BoxCollider* a = Box("a", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider* b = Box("b", Vector3f(0.0f, 1.0f, 0.0f));
    Collision record;
    record.collider[0] = a;
    record.collider[1] = b;
    record.relativeVelocity = Vector3f(0.0f, -2.0f, 0.0f);
    ContactPoint contact;
    contact.thisCollider = a;
    contact.otherCollider = b;
    record.contacts = {contact};
    record.flipped = 1; // side 1 (b) is told: it hears of a
    // The message carries only the record's address as an integer, so the record must stay alive
    // until the conversion is done.
    MessageData data(kMessageParamCollision, reinterpret_cast<intptr_t>(&record));

    MonoObject* managed = service->ConvertContactToMono(data);
    ASSERT_NE(managed, nullptr);
    MonoFunctionTable& mono = gMonoFunctions;
    MonoClass* klass = mono.mono_object_get_class(managed);
    EXPECT_EQ(klass, Common().collision);
    MonoObject* collider = nullptr;
    MonoArray* contacts = nullptr;
    // A struct field is copied out by value, so the vector fills these three floats; the reference
    // fields yield object pointers.
    float velocity[3];
    mono.mono_field_get_value(managed, mono.mono_class_get_field_from_name(klass, "m_Collider"), &collider);
    mono.mono_field_get_value(managed, mono.mono_class_get_field_from_name(klass, "m_Contacts"), &contacts);
    mono.mono_field_get_value(managed, mono.mono_class_get_field_from_name(klass, "m_RelativeVelocity"),
                              velocity);
    // With flipped at 1 the side told is collider[1], so the managed collision names the other
    // one, collider[0], which is a.
    EXPECT_EQ(collider, Scripting::ScriptingWrapperFor(a));
    EXPECT_EQ(scripting_array_length_safe(contacts), 1u);
    // The velocity arrives as stored: being told as side 1 does not change its sign.
    EXPECT_EQ(velocity[1], -2.0f);

    EXPECT_EQ(service->ConvertContactToMono(MessageData()), nullptr) << "a message without a record";
}
