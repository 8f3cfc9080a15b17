// The 3D physics module's binding table driven from C# in the running managed runtime: the
// queries with their direction rule and hit conversion, the null-reference rule for missing
// engine objects, the obsolete members, the material and the component calls.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Physics/PhysicsScriptBindings.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Platform/PhysicsKit/PxCloth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
// Each fixture test invokes a method of the managed class PhysicsProbe by name and compares the
// one string it returns, so a single comparison covers a run of binding calls. Native getters and
// log counts then confirm what the string cannot show. Setup registers the binding table, finds
// the probe class and places a floor box, in that order. Objects get their components first and
// are activated last. The one test outside the fixture reads only the table itself. Lengths in the
// strings are in thousandths: 4500 is 4.5.
const void* BindingNamed(const char* name)
{
    const BindingTable& table = GetPhysicsBindingTable();
    // Names and functions are parallel arrays under one index, and a null name ends both.
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::strcmp(table.names[i], name) == 0)
            return table.functions[i];
    // A name that is not in the table gives null.
    return nullptr;
}

// ScriptingFixture is the gtest base here and brings the managed runtime; PhysicsFixture is a
// plain class mixed in beside it, so only one SetUp chain exists.
class PhysicsScriptBindingsTest : public monotest::ScriptingFixture, public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // Overriding hides the base's SetUp, so it is called by hand, ahead of the table and the
        // class lookup that build on it.
        monotest::ScriptingFixture::SetUp();
        // Mono finds an internal call by its registered name, so the table goes in before a probe
        // method first runs.
        RegisterBindingTable(GetPhysicsBindingTable());
        probe = ScriptClass("PhysicsProbe");
        ASSERT_NE(probe, nullptr);
        // A unit box at the origin: its top face lies at y = 0.5.
        floor = Box("floor", Vector3f(0.0f, 0.0f, 0.0f));
        // Whatever the setup itself logged is dropped, so a test counts only its own entries.
        monotest::LoggedEntries().clear();
    }
    // Makes an active object with a box collider centred on the position. Activation follows the
    // adding, so the object wakes with its collider already there.
    BoxCollider* Box(const char* name, const Vector3f& position)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        BoxCollider* box = AddComponent<BoxCollider>(go);
        Activate(go);
        return box;
    }
    // Arguments follow Mono's invoke convention: a value type is passed as the address of its
    // value, a reference as the object pointer itself. Floats passed this way must therefore live
    // until the call returns.
    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return monotest::CallForString(probe, method, std::move(arguments));
    }
    // Takes the wrapper from the native object, so it serves live objects only. A test of a
    // destroyed object fetches the wrapper beforehand and uses Call.
    std::string CallOn(const char* method, Object* object)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_NE(wrapper, nullptr);
        return Call(method, {wrapper});
    }

    // Looked up anew for each test; its methods are called without an instance.
    MonoClass* probe = nullptr;
    // The target of most queries. Its top at 0.5 and a reported distance of 4.5 put the start of
    // the probe's downward ray at y = 5.
    BoxCollider* floor = nullptr;
};
} // namespace

// One pass over the table collects the counts, the class order and the duplicates; the later
// checks compare those collections.
TEST(PhysicsScriptBindingTable, NamesAreUniqueAndGroupedByClass)
{
    const BindingTable& table = GetPhysicsBindingTable();
    std::map<std::string, int> perClass;
    std::set<std::string> names;
    std::string previous;
    // Holds each class already met, entered at its first name. For a sequence Joint, HingeJoint,
    // Joint the third step inserts Joint again, the insert fails and the split group is reported.
    std::set<std::string> closed;
    std::vector<std::string> classOrder;
    int total = 0;
    for (int i = 0; table.names[i] != nullptr; ++i, ++total)
    {
        const std::string name = table.names[i];
        SCOPED_TRACE(name);
        EXPECT_NE(table.functions[i], nullptr);
        EXPECT_TRUE(names.insert(name).second) << "registered twice";
        // The prefix is 12 characters long and the next line cuts at that offset, so a name
        // without it ends the test here.
        ASSERT_EQ(name.rfind("ZelvaEngine.", 0), 0u);
        // For "ZelvaEngine.Cloth::get_damping" the "::" is at 17, so 17 - 12 = 5 characters from
        // offset 12 give "Cloth".
        const std::string klass = name.substr(12, name.find("::") - 12);
        if (klass != previous)
        {
            EXPECT_TRUE(closed.insert(klass).second) << "the class's names are not together";
            previous = klass;
            classOrder.push_back(klass);
        }
        ++perClass[klass];
    }
    // Compared as a whole map, so a class that is missing, extra or of another size fails. A new
    // binding needs its class's count raised here and the total below as well.
    const std::map<std::string, int> expected = {{"Physics", 33},
                                                 {"RaycastHit", 1},
                                                 {"ContactPoint", 1},
                                                 {"PhysicMaterial", 15},
                                                 {"Rigidbody", 66},
                                                 {"Collider", 14},
                                                 {"BoxCollider", 4},
                                                 {"SphereCollider", 4},
                                                 {"CapsuleCollider", 8},
                                                 {"MeshCollider", 4},
                                                 {"CharacterController", 19},
                                                 {"WheelCollider", 30},
                                                 {"Cloth", 42},
                                                 {"Joint", 18},
                                                 {"HingeJoint", 14},
                                                 {"SpringJoint", 10},
                                                 {"CharacterJoint", 20},
                                                 {"ConfigurableJoint", 62},
                                                 {"ConstantForce", 8}};
    EXPECT_EQ(perClass, expected);
    // The sum of the nineteen counts above.
    EXPECT_EQ(373, total);
    // A std::map sorts its keys and so loses the table's order; the order is checked separately
    // through the vector filled at each change of class.
    const std::vector<std::string> order = {"Physics",
                                            "RaycastHit",
                                            "ContactPoint",
                                            "PhysicMaterial",
                                            "Rigidbody",
                                            "Collider",
                                            "BoxCollider",
                                            "SphereCollider",
                                            "CapsuleCollider",
                                            "MeshCollider",
                                            "CharacterController",
                                            "WheelCollider",
                                            "Cloth",
                                            "Joint",
                                            "HingeJoint",
                                            "SpringJoint",
                                            "CharacterJoint",
                                            "ConfigurableJoint",
                                            "ConstantForce"};
    EXPECT_EQ(order, classOrder);
    // The cloth's names in their table order.
    const char* const cloth[] = {"get_sleepThreshold",
                                 "set_sleepThreshold",
                                 "get_bendingStiffness",
                                 "set_bendingStiffness",
                                 "get_stretchingStiffness",
                                 "set_stretchingStiffness",
                                 "get_damping",
                                 "set_damping",
                                 "INTERNAL_get_externalAcceleration",
                                 "INTERNAL_set_externalAcceleration",
                                 "INTERNAL_get_randomAcceleration",
                                 "INTERNAL_set_randomAcceleration",
                                 "get_useGravity",
                                 "set_useGravity",
                                 "get_selfCollision",
                                 "set_selfCollision",
                                 "get_enabled",
                                 "set_enabled",
                                 "get_vertices",
                                 "get_normals",
                                 "get_friction",
                                 "set_friction",
                                 "get_collisionMassScale",
                                 "set_collisionMassScale",
                                 "get_useContinuousCollision",
                                 "set_useContinuousCollision",
                                 "get_useVirtualParticles",
                                 "set_useVirtualParticles",
                                 "INTERNAL_CALL_ClearTransformMotion",
                                 "get_coefficients",
                                 "set_coefficients",
                                 "get_worldVelocityScale",
                                 "set_worldVelocityScale",
                                 "get_worldAccelerationScale",
                                 "set_worldAccelerationScale",
                                 "SetEnabledFading",
                                 "get_solverFrequency",
                                 "set_solverFrequency",
                                 "get_capsuleColliders",
                                 "set_capsuleColliders",
                                 "get_sphereColliders",
                                 "set_sphereColliders"};
    int first = 0;
    // 19 is the length of the prefix with its "::", so only names of exactly this class match.
    // Without any, the search stops at the closing null.
    while (table.names[first] != nullptr && std::strncmp(table.names[first], "ZelvaEngine.Cloth::", 19) != 0)
        ++first;
    for (int k = 0; k < 42; ++k)
    {
        // Stops at the end of the table before the comparison could read a null name or an entry
        // past it.
        ASSERT_NE(nullptr, table.names[first + k]);
        EXPECT_EQ(std::string("ZelvaEngine.Cloth::") + cloth[k], table.names[first + k]);
    }

    // Shared functions: the obsolete settings, and the primitive colliders' radius getter.
    EXPECT_EQ(BindingNamed("ZelvaEngine.Physics::get_sleepVelocity"),
              BindingNamed("ZelvaEngine.PhysicMaterial::get_staticFriction2"));
    EXPECT_EQ(BindingNamed("ZelvaEngine.SphereCollider::get_radius"),
              BindingNamed("ZelvaEngine.CapsuleCollider::get_radius"));
    // Assigning either property runs the same function, so both store a material in the same way.
    EXPECT_EQ(BindingNamed("ZelvaEngine.Collider::set_material"),
              BindingNamed("ZelvaEngine.Collider::set_sharedMaterial"));
}

TEST_F(PhysicsScriptBindingsTest, RaycastsNormaliseTheirDirectionOrCastNothing)
{
    // The probe's hit already holds the floor when the tested direction is used. That is why a
    // case without a hit still shows 4500 and 1000: only the collider is cleared, while distance
    // and normal keep their earlier values.
    struct Case
    {
        const char* name;
        float direction[3];
        const char* expected; // collider before, hit, any hit, collider after, distance, normal y
    };
    const Case cases[] = {
        {"zero", {0.0f, 0.0f, 0.0f}, "floor False False null 4500 1000"},
        // Not above the 0.00001 length: no query, and the out hit's collider is still cleared.
        {"too short", {0.0f, -0.000001f, 0.0f}, "floor False False null 4500 1000"},
        {"long", {0.0f, -2.0f, 0.0f}, "floor True True floor 4500 1000"},
        {"away", {0.0f, 3.0f, 0.0f}, "floor False False null 4500 1000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Copies, since the cases are const and the invoke takes pointers to non-const data.
        float dx = c.direction[0], dy = c.direction[1], dz = c.direction[2];
        // In the "long" case the direction has length 2, yet the distance is 4500 and not 2250: it
        // is measured along the unit direction, not in multiples of the vector given.
        EXPECT_EQ(Call("RaycastDown", {&dx, &dy, &dz}), c.expected);
    }
}

TEST_F(PhysicsScriptBindingsTest, RaycastAllGivesAnArrayOfWrappedHits)
{
    // Its top is at 2.0 + 0.5 = 2.5, which is 2.5 below the ray's start at 5; the floor's top is
    // 4.5 below. The expected string lists the farther floor first, so the array is not sorted by
    // distance.
    Box("upper", Vector3f(0.0f, 2.0f, 0.0f));
    float dx = 0.0f, dy = -1.0f, dz = 0.0f;
    EXPECT_EQ(Call("RaycastAll", {&dx, &dy, &dz}), "2:floor@4500,upper@2500");
    dy = 0.0f;
    EXPECT_EQ(Call("RaycastAll", {&dx, &dy, &dz}), "0:") << "too short a direction: an empty array";
    EXPECT_EQ(Call("Overlap"), "Collider BoxCollider:floor True False");
}

TEST_F(PhysicsScriptBindingsTest, IgnoreCollisionRaisesForAMissingCollider)
{
    BoxCollider* other = Box("other", Vector3f(5.0f, 0.0f, 0.0f));
    // The string holds the outcome of two attempts: one raises, the other goes through. The native
    // check that follows shows that the successful one really reached the pair.
    EXPECT_EQ(Call("Ignore", {Scripting::ScriptingWrapperFor(floor), Scripting::ScriptingWrapperFor(other)}),
              "NullReferenceException none");
    EXPECT_TRUE(floor->IsCollisionIgnored(*other));

    BoxCollider* doomed = Box("doomed", Vector3f(-5.0f, 0.0f, 0.0f));
    // Fetched while the collider still lives. The managed object outlasts the native one, and that
    // leftover is what a script would hold; the later tests of destroyed objects do the same.
    MonoObject* dead = Scripting::ScriptingWrapperFor(doomed);
    Zelva::DestroyObjectHighLevelImpl(doomed, false);
    // The other collider is alive, so one missing partner is enough to raise.
    EXPECT_EQ(Call("IgnoreDestroyed", {dead, Scripting::ScriptingWrapperFor(other)}),
              "NullReferenceException NullReferenceException");
}

TEST_F(PhysicsScriptBindingsTest, SettingsReachTheManagerAndObsoleteOnesReadZero)
{
    // The manager is shared with the other tests of the process, so the three settings that the
    // probe changes are saved and put back at the end.
    const Vector3f gravity = phystest::Manager().GetGravity();
    const float bounce = phystest::Manager().GetBounceThreshold();
    const int iterations = phystest::Manager().GetSolverIterationCount();
    // EXPECT lets the test go on after a mismatch, so the restoring lines below still run.
    EXPECT_EQ(Call("Settings"), "3500 0 0 0 -5000 9 True False");
    // The 3500 of the string is this 3.5, read from the native side.
    EXPECT_EQ(phystest::Manager().GetBounceThreshold(), 3.5f);
    phystest::Manager().SetGravity(gravity);
    phystest::Manager().SetBounceThreshold(bounce);
    phystest::Manager().SetSolverIterationCount(iterations);
}

TEST_F(PhysicsScriptBindingsTest, MaterialsAreMadeAndInstancedFromScripts)
{
    EXPECT_EQ(Call("Material"), "Ice 250 Maximum 0");
    // The collider's own instance is made once; it becomes the shared material too.
    EXPECT_EQ(CallOn("OwnMaterial", floor), "Default (Instance) True True");
}

TEST_F(PhysicsScriptBindingsTest, ComponentCallsReachTheirObjects)
{
    // The collider's own raycast reports the calling wrapper as the hit's collider.
    EXPECT_EQ(CallOn("ColliderRaycast", floor), "True True 4500");

    // At y = 4 the body hangs clear of the floor.
    Zelva::GameObject* go = Keep(NewBody("body", Vector3f(0.0f, 4.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    EXPECT_EQ(CallOn("Body", body), "2500 750 0 True False");
    // The native values confirm that the script's setters reached this component and did not
    // merely echo back: 2500 in the string is a mass of 2.5.
    EXPECT_EQ(body->GetMass(), 2.5f);
    EXPECT_TRUE(body->GetIsKinematic());
    // The live body is the control: the same four calls raise nothing, so the exceptions expected
    // below come from the destruction alone.
    EXPECT_EQ(CallOn("Sweep", body), "none none none none");

    // A destroyed body: too short a sweep raises nothing (it does not look at the body), the
    // rest raise the null-reference exception.
    Zelva::GameObject* doomedObject = Keep(NewBody("doomed body", Vector3f(10.0f, 4.0f, 0.0f)));
    Rigidbody* doomed = AddComponent<Rigidbody>(doomedObject);
    Activate(doomedObject);
    MonoObject* dead = Scripting::ScriptingWrapperFor(doomed);
    Zelva::DestroyObjectHighLevelImpl(doomed, false);
    EXPECT_EQ(Call("Sweep", {dead}), "none none NullReferenceException NullReferenceException");
}

TEST_F(PhysicsScriptBindingsTest, ControllerCallsMoveAndReport)
{
    // Standing just above the floor (bottom at 0.55), so a move down lands on it.
    Zelva::GameObject* go = Keep(NewBody("walker", Vector3f(0.0f, 1.55f, 0.0f)));
    CharacterController* controller = AddComponent<CharacterController>(go);
    Activate(go);
    // The 2000 is a height of 2, and half of it below the centre gives 1.55 - 1 = 0.55, a gap of
    // 0.05 above the floor's top.
    EXPECT_EQ(CallOn("Controller", controller), "300 2000 1100 4 True 4 0");
    EXPECT_EQ(controller->GetStepOffset(), 1.1f);

    MonoObject* dead = Scripting::ScriptingWrapperFor(controller);
    Zelva::DestroyObjectHighLevelImpl(controller, false);
    EXPECT_EQ(Call("DeadController", {dead}), "NullReferenceException NullReferenceException");
}

TEST_F(PhysicsScriptBindingsTest, JointAndForceCallsStoreWhatTheSettersKeep)
{
    Zelva::GameObject* go = Keep(NewBody("hinged", Vector3f(0.0f, 10.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    // The joint and the constant force both act on the body of their own object, so the body is
    // added before them.
    AddComponent<Rigidbody>(go);
    HingeJoint* hinge = AddComponent<HingeJoint>(go);
    ConstantForce* constant = AddComponent<ConstantForce>(go);
    Activate(go);
    EXPECT_EQ(CallOn("Hinge", hinge), "-20 30 0 True 90 True");

    // The connected body that was destroyed reads as null.
    Zelva::GameObject* other = Keep(NewBody("other", Vector3f(0.0f, 12.0f, 0.0f)));
    AddComponent<BoxCollider>(other);
    Rigidbody* otherBody = AddComponent<Rigidbody>(other);
    Activate(other);
    // Set from the native side, so the script call that follows tests reading alone. The joint
    // keeps a PPtr and not a raw pointer, which lets a destroyed target read as null.
    hinge->SetConnectedBody(PPtr<Rigidbody>(otherBody));
    EXPECT_EQ(CallOn("Connected", hinge), "other");
    Zelva::DestroyObjectHighLevelImpl(otherBody, false);
    EXPECT_EQ(CallOn("Connected", hinge), "null");
    // Given again after its destruction, it is refused with one warning: its wrapper no longer
    // names it, so the joint would otherwise take it silently as the world.
    Zelva::GameObject* gone = Keep(NewBody("gone", Vector3f(0.0f, 14.0f, 0.0f)));
    AddComponent<BoxCollider>(gone);
    Rigidbody* goneBody = AddComponent<Rigidbody>(gone);
    Activate(gone);
    MonoObject* goneWrapper = Scripting::ScriptingWrapperFor(goneBody);
    Zelva::DestroyObjectHighLevelImpl(goneBody, false);
    // Cleared right before the call, so the count of one below belongs to that call only.
    monotest::LoggedEntries().clear();
    EXPECT_EQ(Call("ConnectTo", {Scripting::ScriptingWrapperFor(hinge), goneWrapper}), "null");
    EXPECT_EQ(1, monotest::CountLogged("The connected body given to the joint has been destroyed; the joint "
                                       "holds its body to the world."));

    // A disabled constant force keeps what it is given.
    constant->SetEnabled(false);
    EXPECT_EQ(CallOn("Force", constant), "5000 1000 False");
    // The torque is stored in the native component although it is disabled and applies nothing.
    EXPECT_EQ(constant->GetTorque(), Vector3f(0.0f, 0.0f, 5.0f));

    // Five units beside the hinged body, so the two do not touch.
    Zelva::GameObject* configured = Keep(NewBody("configured", Vector3f(5.0f, 10.0f, 0.0f)));
    AddComponent<BoxCollider>(configured);
    AddComponent<Rigidbody>(configured);
    ConfigurableJoint* joint = AddComponent<ConfigurableJoint>(configured);
    Activate(configured);
    EXPECT_EQ(CallOn("Configurable", joint), "Limited 177 10 Position 180 Free");
}

TEST_F(PhysicsScriptBindingsTest, WheelCallsOfAWheelInTheAir)
{
    Zelva::GameObject* go = Keep(NewBody("car", Vector3f(0.0f, 20.0f, 0.0f)));
    AddComponent<Rigidbody>(go);
    WheelCollider* wheel = AddComponent<WheelCollider>(go);
    Activate(go);
    // An index of -1 means that the wheel has no place in a simulated vehicle, and the calls below
    // would have nothing to act on.
    ASSERT_NE(wheel->GetWheelIndex(), -1);
    monotest::LoggedEntries().clear();
    objtest::LoggedMessages().clear();
    EXPECT_EQ(CallOn("Wheel", wheel), "False 7000 360000 0 500 35000000 400");
    // Searches for the text in each line and asks for at least one match, not for exactly one.
    bool logged = false;
    for (const std::string& line : objtest::LoggedMessages())
        logged = logged || line.find("Invalid configuration of vehicle substeps.") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PhysicsScriptBindingsTest, ClothCallsKeepTheirCountsAndCollidersFromScripts)
{
    Mesh* mesh = meshtest::NewMesh();
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    // Two triangles share the edge 1-2 and make a unit square. Both are wound the same way, so
    // their normals agree.
    const uint16_t triangles[6] = {0, 2, 1, 1, 2, 3};
    mesh->SetVertices(points, 4);
    // The submesh has to exist before indices are written to submesh 0.
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh->SetIsReadable(true);
    Zelva::GameObject* go = Keep(NewBody("sheet", Vector3f(0.0f, 8.0f, 0.0f)));
    // The renderer gets its mesh before the cloth is added and activated, since the cloth takes
    // its vertices from there.
    AddComponent<SkinnedMeshRenderer>(go)->SetMesh(mesh);
    Cloth* cloth = AddComponent<Cloth>(go);
    Activate(go);
    // One coefficient for each of the four vertices shows that the cloth was built; the rest of
    // the test relies on it.
    ASSERT_EQ(4u, cloth->GetCoefficients().size());
    Zelva::GameObject* holder = Keep(NewBody("capsule", Vector3f(3.0f, 8.0f, 0.0f)));
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(holder);
    // Both colliders sit on the object named "capsule", and a component answers with its object's
    // name, so "capsule" in the result can mean either.
    SphereCollider* sphere = AddComponent<SphereCollider>(holder);
    Activate(holder);
    Zelva::GameObject* doomedHolder = Keep(NewBody("doomed", Vector3f(-3.0f, 8.0f, 0.0f)));
    CapsuleCollider* doomed = AddComponent<CapsuleCollider>(doomedHolder);
    Activate(doomedHolder);
    MonoObject* dead = Scripting::ScriptingWrapperFor(doomed);
    Zelva::DestroyObjectHighLevelImpl(doomed, false);
    objtest::LoggedMessages().clear();
    EXPECT_EQ(
        Call("ClothCalls", {Scripting::ScriptingWrapperFor(cloth), Scripting::ScriptingWrapperFor(capsule),
                            dead, Scripting::ScriptingWrapperFor(sphere)}),
        "4 4 500 NullReferenceException NullReferenceException 2 capsule null capsule capsule False");
    // Coefficients in a number other than four are refused with this message, and the cloth still
    // reports four.
    EXPECT_EQ(1, gotest::CountLogged("Number of coefficients must match number of vertices!"));
    // The destroyed collider is stored as no reference; the pair of one sphere is a sphere only.
    ASSERT_EQ(2u, cloth->GetCapsuleColliders().size());
    // Instance ID 0 is the null reference. The slot stays in the list, so the script reads back as
    // many entries as it gave.
    EXPECT_EQ(0, cloth->GetCapsuleColliders()[1].GetInstanceID());
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    EXPECT_EQ(3u, cloth->GetKitCloth()->getNbCollisionSpheres()) << "one sphere, two for the capsule";
    // The list holds two entries but the simulation gets one capsule, as the empty slot adds
    // nothing.
    EXPECT_EQ(1u, cloth->GetKitCloth()->getNbCollisionCapsules());
    // The mesh was not handed to Keep as the objects were, so it is destroyed by hand.
    Object::DestroySingleObject(mesh);
}
