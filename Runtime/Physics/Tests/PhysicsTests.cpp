// The 3D physics module over the kit: the manager's settings and their data, the layer
// matrix and the simulation filter, colliders' shapes and their flags, rigid-body mass,
// forces and rotations, the scale rules of the primitive colliders, and stepped scenes with
// their trigger and collision messages.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace phystest;
using phystest::Heard;
using physx::PxFilterData;

namespace
{
// Drives the physics module through the live manager and the kit's scene: tests build objects with
// NewBody and AddComponent, activate them, step with FixedUpdate, then compare transforms, kit
// state, the kit's call log and the messages heard. The fixture base starts physics once per
// process and clears the call log and the logged messages before each test, but not the Heard
// lists, which tests clear themselves. Its destructor destroys the objects given to Keep, newest
// first. The manager and its scene outlive a test, so tests that change gravity or the layer
// matrix put them back. Several serialization tests work on objects of their own, written to
// bytes, patched and read again.
class PhysicsTest : public ::testing::Test, public PhysicsFixture
{
};

// The manager's fields written with the binary writer, one field patched, read back.
PhysicsManager* ReadPatchedManager(void (*patch)(dynamic_array<uint8_t>& bytes))
{
    // This first manager only supplies the bytes and is destroyed before they are patched. The
    // second one is handed to the caller, who must destroy it.
    auto* source = static_cast<PhysicsManager*>(
        Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The patches find their place by the defaults Reset leaves: a contact offset of 0.01 and a
    // matrix of 32 rows. Other values here would move or hide those marks.
    source->Reset();
    // The tree is built from the object that is written, so it describes the same layout as the
    // bytes. A patch may change values or the length of the last array, but not the order of the
    // fields.
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    Object::DestroySingleObject(source);
    patch(bytes);
    auto* target = static_cast<PhysicsManager*>(
        Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    target->Reset();
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
    // cannot stand in a function that returns a pointer.
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    return target;
}

// Compares the four raw bytes at every offset, aligned or not, so the value has to match bit for
// bit and the first match wins. With no match the result is bytes.size(), which is not a valid
// index.
size_t FindFloat(const dynamic_array<uint8_t>& bytes, float value)
{
    // The bound adds to i instead of subtracting from the size: with fewer than four bytes an
    // unsigned size() - 4 would wrap to a huge number and the loop would read past the end.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &value, 4) == 0)
            return i;
    return bytes.size();
}

// Overwrites four bytes in place, in the machine's own byte order. memcpy is used because the
// offset need not be aligned. The caller must make sure that at + 4 is within the array, as
// nothing grows here.
void PutInt(dynamic_array<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// The row count and rows at the end of the written manager.
void SetMatrixRows(dynamic_array<uint8_t>& bytes, int rows)
{
    // Relies on the matrix being the last field and still holding 32 rows: a four-byte count and
    // 32 rows of four bytes, so it starts 132 bytes before the end. A field written after the
    // matrix would break this.
    const size_t start = bytes.size() - 4 - 32 * 4;
    bytes.resize(start);
    // For 10 rows the new tail is 4 + 40 = 44 bytes, for 40 rows 4 + 160 = 164, so the announced
    // count and the data present agree.
    const size_t size = start + 4 + static_cast<size_t>(rows) * 4;
    bytes.resize(size);
    PutInt(bytes, start, rows);
    // Row 0 differs from the others, so a read that shifts the rows by one is noticed as well as
    // one that loses them.
    for (int i = 0; i < rows; ++i)
        PutInt(bytes, start + 4 + static_cast<size_t>(i) * 4, i == 0 ? 1 : 0x7);
}

// Looks through everything logged since the list was last cleared. A test that expects the same
// text twice has to clear the list in between, or the first message answers for the second.
bool Logged(const char* text)
{
    return gotest::CountLogged(text) > 0;
}
} // namespace

TEST_F(PhysicsTest, SettingsReadFromDataPassTheSettersRules)
{
    // A contact offset of 0 is refused and the default stays.
    PhysicsManager* manager = ReadPatchedManager(
        [](dynamic_array<uint8_t>& bytes)
        {
            // The first 0.01 in the bytes is taken to be the contact offset. The logged refusal
            // checked below confirms it, since a patch to another field would not bring that
            // message.
            const size_t at = FindFloat(bytes, 0.01f);
            ASSERT_LT(at, bytes.size());
            // An integer zero has the same four bytes as 0.0f, so PutInt can patch a float field
            // here.
            PutInt(bytes, at, 0);
        });
    EXPECT_TRUE(Logged("The default contact offset must be greater than zero"));
    EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());
    Object::DestroySingleObject(manager);

    // Iteration counts are clamped to 1..100; the count follows the contact offset.
    for (const auto& [stored, expected] : {std::pair<int, int>{-5, 1}, {1000, 100}, {17, 17}})
    {
        // The patch parameter is a plain function pointer, and only a lambda without captures
        // converts to one. A static local can be used without a capture; it is assigned on its own
        // line because a static initialiser would run for the first case only.
        static int s_Stored;
        s_Stored = stored;
        // The four bytes after the contact offset hold the iteration count. A stored -5 has to
        // come back as 1, 1000 as 100, and 17, being in range, unchanged.
        manager = ReadPatchedManager([](dynamic_array<uint8_t>& bytes)
                                     { PutInt(bytes, FindFloat(bytes, 0.01f) + 4, s_Stored); });
        EXPECT_EQ(expected, manager->GetSolverIterationCount()) << "stored " << stored;
        Object::DestroySingleObject(manager);
    }

    // Reset keeps the stored rows and fills or cuts the matrix to 32.
    for (int rows : {10, 40})
    {
        static int s_Rows;
        s_Rows = rows;
        manager = ReadPatchedManager([](dynamic_array<uint8_t>& bytes) { SetMatrixRows(bytes, s_Rows); });
        // Reading alone keeps the number of rows found in the data, 10 or 40. It is the Reset that
        // follows which brings the matrix to 32, so both states are checked.
        ASSERT_EQ(static_cast<size_t>(rows), manager->GetLayerCollisionMatrix().size());
        manager->Reset();
        const std::vector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        ASSERT_EQ(32u, matrix.size());
        EXPECT_EQ(1u, matrix[0]);
        // With 10 stored rows, rows 1 to 9 keep 0x7 and rows 10 to 31 are filled with all bits
        // set. With 40, rows 1 to 31 keep 0x7 and the last eight are cut off.
        for (int i = 1; i < 32; ++i)
            EXPECT_EQ(i < rows ? 0x7u : 0xFFFFFFFFu, matrix[i]) << "row " << i << " of " << rows;
        Object::DestroySingleObject(manager);
    }
}

TEST_F(PhysicsTest, AMatrixRowCountPastTheDataIsRefused)
{
    // Runs the same damaged data through both ways of reading, the one guided by the type tree and
    // the streamed one, as each has to deal with the count itself.
    for (bool tolerant : {true, false})
    {
        auto* source = static_cast<PhysicsManager*>(
            Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        TypeTree tree;
        BuildTypeTreeForObject(*source, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *source, 0);
        // A billion rows announced, two present.
        const size_t start = bytes.size() - 4 - 32 * 4;
        // Twelve bytes stay after the start of the matrix: the count and two rows of four bytes. A
        // reader that trusted the count would ask for about 4 GB.
        bytes.resize(start + 12);
        PutInt(bytes, start, 1000000000);
        if (tolerant)
            lighttest::ReadTolerant(*source, tree, bytes);
        else
        {
            streamtest::ReadStreamed(*source, bytes);
        }
        // The manager read into already had 32 rows from its Reset, so the bound allows it to keep
        // them or to end up with fewer, but not to grow towards the announced count.
        EXPECT_LE(source->GetLayerCollisionMatrix().size(), 32u) << (tolerant ? "tolerant" : "streamed");
        Object::DestroySingleObject(source);
    }
}

TEST_F(PhysicsTest, TheMisspeltBounceThresholdIsReadUnderItsNewName)
{
    auto* source = static_cast<PhysicsManager*>(
        Object::Produce(PhysicsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetBounceThreshold(7.5f);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // The object is read back into itself, so it first gets another value. Without this, 7.5 would
    // still be there even if the renamed field had been skipped.
    source->SetBounceThreshold(2.0f);
    // Only the name in the tree changes; the bytes stay as written. The data then looks like data
    // saved under the misspelt name, and the value must still arrive.
    lighttest::RenameTreeField(tree, "m_BounceThreshold", "m_BounceTreshold");
    EXPECT_TRUE(lighttest::ReadTolerant(*source, tree, bytes));
    EXPECT_EQ(7.5f, source->GetBounceThreshold());
    Object::DestroySingleObject(source);
}

TEST_F(PhysicsTest, TheLayerMatrixChangesBothRowsAndRefiltersOnlyDynamicActors)
{
    Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    floor->SetLayer(8);
    AddComponent<BoxCollider>(floor);
    Zelva::GameObject* box = Keep(NewBody("box", Vector3f(0.0f, 3.0f, 0.0f)));
    box->SetLayer(9);
    AddComponent<BoxCollider>(box);
    AddComponent<Rigidbody>(box);
    // The third body is on layer 3, which the change to layers 8 and 9 does not touch. It is there
    // to show that refiltering is limited to the affected layers and does not reach every dynamic
    // actor.
    Zelva::GameObject* other = Keep(NewBody("other", Vector3f(5.0f, 3.0f, 0.0f)));
    other->SetLayer(3);
    AddComponent<BoxCollider>(other);
    AddComponent<Rigidbody>(other);
    for (Zelva::GameObject* go : {floor, box, other})
        Activate(go);
    PhysicsManager& manager = Manager();
    // Making the actors may itself log kit calls, so the log is emptied after activation and the
    // counts below belong to the matrix changes alone.
    physx::PxClearCallLog();

    manager.IgnoreLayerCollision(8, 9, true);
    // The relation is kept in both rows: bit 9 of row 8 and bit 8 of row 9. This is why the query
    // with the layers swapped gives the same answer.
    EXPECT_EQ(0u, manager.GetLayerCollisionMatrix()[8] & (1u << 9));
    EXPECT_EQ(0u, manager.GetLayerCollisionMatrix()[9] & (1u << 8));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(9, 8));
    const auto* boxActor = box->QueryComponent<Rigidbody>()->GetActor();
    const auto* floorActor = floor->QueryComponent<BoxCollider>()->GetShape()->getActor();
    EXPECT_EQ(1u, physx::PxCountCalls("resetFiltering", boxActor));
    EXPECT_EQ(0u, physx::PxCountCalls("resetFiltering", floorActor)) << "static actors are not refiltered";
    // Counted without an actor, the total covers the whole scene. One call in all, together with
    // one on the box, proves that nothing else was refiltered.
    EXPECT_EQ(1u, physx::PxCountCalls("resetFiltering")) << "the layer-3 body is left alone";
    manager.IgnoreLayerCollision(8, 9, true);
    EXPECT_EQ(1u, physx::PxCountCalls("resetFiltering")) << "the same request again changes nothing";
    manager.IgnoreLayerCollision(8, 9, false);
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(8, 9));

    // A copy, not a reference, so the comparison after the refused call really sets the old matrix
    // against the new one. Layer 32 is the first number out of range.
    const std::vector<uint32_t> before = manager.GetLayerCollisionMatrix();
    manager.IgnoreLayerCollision(3, 32, true);
    EXPECT_TRUE(Logged("layer numbers must be between 0 and 31"));
    EXPECT_EQ(before, manager.GetLayerCollisionMatrix());
    // The setter has just logged the same text. Without clearing it, the check on the getter below
    // would pass even if the getter logged nothing.
    objtest::LoggedMessages().clear();
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(-1, 0));
    EXPECT_TRUE(Logged("layer numbers must be between 0 and 31"));
}

TEST_F(PhysicsTest, TheSimulationFilterDecidesEveryPair)
{
    // The two colliders are never activated and need no shapes: the filter is called directly, and
    // all it gets of them is their handles in word 1 of the filter data.
    Collider* a = AddComponent<SphereCollider>(Keep(NewBody("a", Vector3f(0, 0, 0))));
    Collider* b = AddComponent<SphereCollider>(Keep(NewBody("b", Vector3f(0, 0, 0))));
    a->SetIgnoreCollision(*b, true);
    Manager().IgnoreLayerCollision(4, 5, true);
    const uint32_t kTrigger = physx::PxFilterObjectFlag::eTRIGGER;
    struct Case
    {
        PxFilterData first, second;
        uint32_t attributes0, attributes1;
        uint32_t result, pairFlags;
    };
    // A recognisable value put into the pair flags before each call. Finding it afterwards shows
    // that the filter wrote nothing for a pair it dropped.
    const uint32_t untouched = 0xABCDu;
    // Word 0 carries the layer in its low bits and the report flags shifted up by 8, word 1 the
    // collider's handle, word 2 the actor and collision bits. For example, 0x21c00 and 0x21400
    // give 0x21c | 0x214 = 0x21c, and the solving contact adds 0x401. In the sixth row 0x14 is
    // already contained in 0x214, so the result is exactly 0x214, without the 0x401.
    const Case cases[] = {
        // Ignored layers, an ignored pair and collisions disabled (word 2 bit 0x10) drop it.
        {{4, 0, 2, 0}, {5, 0, 1, 0}, 1, 0, 2, untouched},
        {{0, a->GetHandle(), 2, 0}, {0, b->GetHandle(), 1, 0}, 1, 0, 2, untouched},
        {{0, 0, 2 | 0x10, 0}, {0, 0, 1, 0}, 1, 0, 2, untouched},
        // The report flags of both sides, then touch found/lost with a trigger, else solve.
        {{0x21c00, 0, 2, 0}, {0x21400, 0, 1, 0}, 1, 0, 0, 0x21c | 0x401},
        {{0, 0, 2, 0}, {0, 0, 1, 0}, 1 | kTrigger, 0, 0, 0x14},
        {{0x21400, 0, 2, 0}, {0, 0, 1, 0}, 1, kTrigger, 0, 0x214 | 0x14},
        // Continuous against static, continuous-dynamic against dynamic: continuous contacts.
        {{0, 0, 6, 0}, {0, 0, 1, 0}, 1, 0, 0, 0x401 | 0x801},
        {{0, 0, 14, 0}, {0, 0, 2, 0}, 1, 1, 0, 0x401 | 0x801},
        {{0, 0, 6, 0}, {0, 0, 2, 0}, 1, 1, 0, 0x401},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        uint32_t flags = untouched;
        // The constant block is null and its size 0: what the filter needs beyond its arguments,
        // the ignored layers and pairs, it takes from the state set up above.
        EXPECT_EQ(c.result, PhysicsManager::SimulationFilter(c.attributes0, c.first, c.attributes1, c.second,
                                                             flags, nullptr, 0))
            << "case " << i;
        EXPECT_EQ(c.pairFlags, flags) << "case " << i;
    }
    // The layer matrix belongs to the manager shared by all tests of the process; left as it is,
    // layers 4 and 5 would go on ignoring each other in later tests.
    Manager().IgnoreLayerCollision(4, 5, false);
    a->SetIgnoreCollision(*b, false);
}

TEST_F(PhysicsTest, ColliderShapesCarryTheirFlagsFilterDataAndMaterial)
{
    // The same values appear in the filter test shifted up by 8 in word 0. Asking for stay
    // messages adds the bit 0x8 to the 0x214 of enter and exit.
    EXPECT_EQ(0u, ContactReportFlagsFromMessages(0));
    EXPECT_EQ(0x214u, ContactReportFlagsFromMessages(kHasCollisionEnterExit));
    EXPECT_EQ(0x21cu, ContactReportFlagsFromMessages(kHasCollisionStay | kHasCollisionEnterExit));

    Zelva::GameObject* go = Keep(NewBody("trigger", Vector3f(1.0f, 2.0f, 3.0f)));
    go->SetLayer(6);
    BoxCollider* trigger = AddComponent<BoxCollider>(go);
    trigger->SetIsTrigger(true);
    Activate(go);
    ASSERT_NE(trigger->GetShape(), nullptr);
    EXPECT_EQ(0xeu, trigger->GetShape()->getFlags());
    const PxFilterData data = trigger->GetShape()->getSimulationFilterData();
    // Just the layer: nothing on this object listens for collisions, so no report flags are added
    // above it.
    EXPECT_EQ(6u, data.word0);
    EXPECT_EQ(trigger->GetHandle(), data.word1);
    // The object has no Rigidbody, so its shape hangs on a static actor; a dynamic one would have
    // bit 2 here.
    EXPECT_EQ(1u, data.word2) << "a static actor";
    EXPECT_EQ(0u, data.word3);
    EXPECT_EQ(0u, trigger->GetShape()->getQueryFilterData().word2);

    // Without a default material the kit's default takes friction 0.6/0.6, restitution 0.
    physx::PxMaterial* material = trigger->GetShape()->getMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(0.6f, material->getStaticFriction());
    EXPECT_EQ(0.6f, material->getDynamicFriction());
    EXPECT_EQ(0.0f, material->getRestitution());

    // A ray that starts inside the box misses; one from outside hits its face.
    Collider::RaycastHitRecord hit;
    EXPECT_FALSE(trigger->Raycast(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f), 100.0f, hit));
    ASSERT_TRUE(trigger->Raycast(Vector3f(-5.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                 std::numeric_limits<float>::infinity(), hit));
    // The unit box is centred at x = 1, so its near face is at 0.5. From x = -5 that is 5.5 away,
    // and an infinite ray length is accepted.
    EXPECT_NEAR(5.5f, hit.distance, 1e-4f);
    EXPECT_NEAR(0.5f, hit.point.x, 1e-4f);

    trigger->SetContactOffset(0.0f);
    EXPECT_TRUE(Logged("Contact offset must be greater than zero"));
    // The refused 0 leaves the earlier value in place, while the accepted 0.05 set next must also
    // reach the shape that already exists.
    EXPECT_EQ(0.01f, trigger->GetContactOffset());
    trigger->SetContactOffset(0.05f);
    EXPECT_EQ(0.05f, trigger->GetShape()->getContactOffset());

    // Disabling takes the shape and its static actor away; enabling makes them again.
    trigger->SetEnabled(false);
    EXPECT_EQ(nullptr, trigger->GetShape());
    trigger->SetEnabled(true);
    EXPECT_NE(nullptr, trigger->GetShape());
}

TEST_F(PhysicsTest, ARefusedShapeLeavesTheColliderWithoutShapeOrActor)
{
    Zelva::GameObject* go = Keep(NewBody("endless", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* box = AddComponent<BoxCollider>(go);
    // The size is set before activation, when there is no shape yet. The kit gets to refuse it
    // only when Activate tries to make one.
    box->SetSize(Vector3f(std::numeric_limits<float>::infinity(), 1.0f, 1.0f));
    // The count is taken beforehand and compared afterwards, so the test does not depend on the
    // scene being empty. It would rise by one if the actor made for the refused shape stayed
    // behind.
    const physx::PxU32 before =
        GetPhysicsScene()->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC);
    Activate(go);
    EXPECT_EQ(nullptr, box->GetShape());
    EXPECT_EQ(before, GetPhysicsScene()->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC));
    EXPECT_TRUE(Logged("geometry is not valid"));
}

TEST_F(PhysicsTest, RigidbodyMassForcesAndRotations)
{
    Zelva::GameObject* go = Keep(NewBody("body", Vector3f(0.0f, 10.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_TRUE(body->IsInScene());

    // Explicit mass properties: the clamped mass reaches the actor.
    body->SetInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
    // The mass is held between 1e-07 and 1e9: 0 is raised to the lower limit, 5e9 cut to the upper
    // one and 3 kept. The stored value and the kit's value have to agree after each call.
    for (const auto& [given, expected] : {std::pair<float, float>{0.0f, 1e-07f}, {5e9f, 1e9f}, {3.0f, 3.0f}})
    {
        body->SetMass(given);
        EXPECT_EQ(expected, body->GetStoredMass()) << given;
        EXPECT_EQ(expected, body->GetActor()->getMass()) << given;
    }
    // One zero component is enough for the whole tensor to be refused.
    body->SetInertiaTensor(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(Logged("Inertia tensor must be larger then zero in all coordinates."));

    // Velocity change on 2 kg: an impulse of twice the vector, the velocity grows by it.
    body->SetMass(2.0f);
    body->SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
    physx::PxClearCallLog();
    body->AddForce(Vector3f(1.0f, 2.0f, 3.0f), Rigidbody::kVelocityChange);
    EXPECT_EQ(1u, physx::PxCountCalls("addForce", body->GetActor()));
    const Vector3f v = body->GetVelocity();
    EXPECT_FLOAT_EQ(1.0f, v.x);
    EXPECT_FLOAT_EQ(2.0f, v.y);
    EXPECT_FLOAT_EQ(3.0f, v.z);
    body->AddForce(Vector3f(0.0f, 0.0f, 0.0f), Rigidbody::kImpulse);
    // The log is not cleared after the first force, so a total still at one means the zero vector
    // never reached the kit.
    EXPECT_EQ(1u, physx::PxCountCalls("addForce")) << "a zero vector is ignored";

    // Rotations must be unit length within 0.01.
    const float s = 1.005f;
    // 1.005 is off by 0.005 and passes, 1.02 is off by 0.02 and is refused. An accepted quaternion
    // is stored as given, not normalised, so w reads back as 1.005 and still does after the
    // refusal.
    body->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, s));
    EXPECT_FALSE(Logged("Rotation quaternions must be unit length."));
    EXPECT_FLOAT_EQ(s, body->GetRotation().w);
    body->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.02f));
    EXPECT_TRUE(Logged("Rotation quaternions must be unit length."));
    EXPECT_FLOAT_EQ(s, body->GetRotation().w) << "refused";
}

// The module registers its eighteen classes in the order of their IDs, 54 to 183.
TEST(PhysicsModule, RegistersItsClassesInIDOrder)
{
    const std::vector<int> expected = {54,  55,  56,  57,  59,  64,  65,  75,  134,
                                       135, 136, 138, 143, 144, 145, 146, 153, 183};
    std::vector<int> ids;
    for (const PhysicsClassRegistration& entry : GetPhysicsClassRegistrations())
    {
        ids.push_back(entry.classID);
        EXPECT_NE(nullptr, entry.registerClass) << entry.classID;
    }
    // Comparing the whole list catches a missing, doubled or misplaced class, not just a wrong
    // count.
    EXPECT_EQ(expected, ids);
    // The manager's entry starts and stops the kit.
    EXPECT_EQ(&PhysicsManager::InitializeClass, GetPhysicsClassRegistrations()[1].initClass);
    EXPECT_EQ(&PhysicsManager::CleanupClass, GetPhysicsClassRegistrations()[1].cleanupClass);
}

// Other modules find the service only between the module's initialisation and its clean-up.
TEST_F(PhysicsTest, TheServiceExistsFromInitialisationToCleanUp)
{
    // Starting the managed runtime loads the modules, which installs the service for the rest
    // of the process: a test that ran earlier in this process may have done so. Clean up first
    // and put back what was there at the end.
    const bool installedBefore = GetIPhysics() != nullptr;
    // Removal is called whether or not a service is installed, so the checks below start from the
    // same state in both cases.
    RemovePhysicsService();
    ASSERT_EQ(GetIPhysics(), nullptr) << "nothing installed before initialisation";
    InstallPhysicsService();
    EXPECT_NE(GetIPhysics(), nullptr);
    RemovePhysicsService();
    EXPECT_EQ(GetIPhysics(), nullptr) << "nothing left after clean-up";
    if (installedBefore)
        InstallPhysicsService();
}

// The module's service answers other modules: a body's velocity (audio sources under a rigid
// body) and the settings' gravity (particle systems).
TEST_F(PhysicsTest, TheModuleServiceGivesBodyVelocityAndGravity)
{
    Zelva::GameObject* go = Keep(NewBody("moving", Vector3f(0.0f, 10.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    body->SetVelocity(Vector3f(1.0f, -2.0f, 3.0f));
    InstallPhysicsService();
    IPhysics* service = GetIPhysics();
    ASSERT_NE(nullptr, service);
    const Vector3f v = service->GetRigidbodyVelocity(*body);
    EXPECT_FLOAT_EQ(1.0f, v.x);
    EXPECT_FLOAT_EQ(-2.0f, v.y);
    EXPECT_FLOAT_EQ(3.0f, v.z);
    // Another component has no velocity.
    BoxCollider* collider = go->QueryComponent<BoxCollider>();
    ASSERT_NE(nullptr, collider);
    // The service accepts any component and has to tell a rigid body from the rest. For a collider
    // it gives the zero vector, although the same object has a moving body.
    EXPECT_EQ(0.0f, SqrMagnitude(service->GetRigidbodyVelocity(*collider)));
    GetPhysicsManager()->SetGravity(Vector3f(0.0f, -3.5f, 1.0f));
    EXPECT_FLOAT_EQ(-3.5f, service->GetGravity().y);
    EXPECT_FLOAT_EQ(1.0f, service->GetGravity().z);
    // Gravity is a setting of the shared manager; tests that let a box fall later in the process
    // need it pointing down again.
    GetPhysicsManager()->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    RemovePhysicsService();
}

TEST_F(PhysicsTest, AVersionOneRigidbodyFreezesRotationFromItsOldFlag)
{
    Rigidbody* source = static_cast<Rigidbody*>(
        Object::Produce(Rigidbody::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    // The value 1 is chosen for its bytes: on a little-endian machine the first of the four is 1
    // and the rest are 0, so the old one-byte field put in its place reads as true.
    source->SetConstraints(1);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // The old field: one byte in the first place of the constraints, aligned after it.
    TypeTreeIterator node = lighttest::LightingTreeChild(tree.Root(), "m_Constraints");
    ASSERT_FALSE(node.IsNull());
    TypeTreeNode& field = tree.GetNodes()[node.GetNodeIndex()];
    field.m_NameStrOffset = tree.InternString("m_FreezeRotation");
    field.m_TypeStrOffset = tree.InternString("bool");
    // The field now takes one byte, and the alignment flag set next makes the reader skip the
    // other three. The fields after it keep their offsets; without the flag they would be read
    // three bytes too early.
    field.m_ByteSize = 1;
    field.m_MetaFlag |= 0x4000;
    lighttest::SetTreeVersion(tree, 1);
    Rigidbody* target = static_cast<Rigidbody*>(
        Object::Produce(Rigidbody::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    target->Reset();
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    // 0x70 is 0x10 | 0x20 | 0x40, rotation frozen about all three axes. The 1 in the bytes must be
    // taken as a yes, not as a constraint bit, so it does not show up in the result.
    EXPECT_EQ(0x70, target->GetConstraints());
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}

TEST_F(PhysicsTest, PrimitiveGeometryFollowsTheScaleRules)
{
    Zelva::GameObject* boxObject = Keep(NewBody("box", Vector3f(0, 0, 0)));
    boxObject->QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, -3.0f, 0.0f));
    BoxCollider* box = AddComponent<BoxCollider>(boxObject);
    box->SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    // Half of size times absolute scale: 1 * 2 / 2 = 1 and 2 * 3 / 2 = 3, the minus sign dropped.
    // In z the scale of 0 would give an extent of 0, so the smallest allowed value, the float
    // epsilon, takes its place.
    const Vector3f h = box->ScaledHalfExtents();
    EXPECT_EQ(1.0f, h.x);
    EXPECT_EQ(3.0f, h.y);
    EXPECT_EQ(1.1920929e-07f, h.z);

    Zelva::GameObject* sphereObject = Keep(NewBody("sphere", Vector3f(0, 0, 0)));
    sphereObject->QueryComponentTransform()->SetLocalScale(Vector3f(1.0f, 4.0f, 2.0f));
    SphereCollider* sphere = AddComponent<SphereCollider>(sphereObject);
    // A sphere cannot be stretched, so the largest scale counts: the default radius 0.5 times 4
    // gives 2, and the scales 1 and 2 play no part.
    EXPECT_EQ(2.0f, sphere->ScaledRadius());
    Activate(sphereObject);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(2.0f, sphere->GetShape()->getGeometry().radius);

    Zelva::GameObject* capsuleObject = Keep(NewBody("capsule", Vector3f(0, 0, 0)));
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(capsuleObject);
    Activate(capsuleObject);
    ASSERT_NE(capsule->GetShape(), nullptr);
    EXPECT_EQ(0.5f, capsule->GetShape()->getGeometry().radius);
    // The default capsule has height 1 and radius 0.5, so its two caps use up the whole height and
    // the straight part would be 1 / 2 - 0.5 = 0. A small positive length is used in its place.
    EXPECT_EQ(5e-06f, capsule->GetShape()->getGeometry().halfHeight);
    const physx::PxQuat q = capsule->GetShape()->getActor()->getGlobalPose().q;
    // The kit's capsules lie along x, so a y capsule needs this turn; -0.7071 is the sine of half
    // of -90 degrees.
    EXPECT_NEAR(-0.70710677f, q.z, 1e-6f) << "a y capsule turns -90 degrees about z";

    // A centre offset scales with the transform.
    Zelva::GameObject* offsetObject = Keep(NewBody("offset", Vector3f(0, 0, 0)));
    offsetObject->QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    BoxCollider* offset = AddComponent<BoxCollider>(offsetObject);
    offset->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    Activate(offsetObject);
    ASSERT_NE(offset->GetShape(), nullptr);
    // The object stays at the origin. The centre (0, 1, 0) times the scale 2 puts the static actor
    // at y = 2.
    EXPECT_FLOAT_EQ(2.0f, offset->GetShape()->getActor()->getGlobalPose().p.y);
}

TEST_F(PhysicsTest, TriggersEnterInTheirStepAndStayFromTheNext)
{
    Heard().clear();
    Zelva::GameObject* zone = Keep(NewBody("zone", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* trigger = AddComponent<BoxCollider>(zone);
    // The zone reaches from -2 to 2 on each axis and the ball starts at its centre, so the overlap
    // is there from the first step.
    trigger->SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    trigger->SetIsTrigger(true);
    gotest::TestComponent* listener = gotest::NewComponent(kPhysicsListenerClass, "zone");
    zone->AddComponentInternal(listener);
    Zelva::GameObject* ball = Keep(NewBody("ball", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<SphereCollider>(ball);
    Rigidbody* body = AddComponent<Rigidbody>(ball);
    body->SetUseGravity(false);
    Activate(zone);
    Activate(ball);
    body->SetUseGravity(false);

    Manager().FixedUpdate();
    // The whole list is compared, so a stay sent in the same step as the enter would fail the test
    // too.
    EXPECT_EQ((std::vector<std::string>{"zone:OnTriggerEnter"}), Heard());
    Heard().clear();
    Manager().FixedUpdate();
    EXPECT_EQ((std::vector<std::string>{"zone:OnTriggerStay"}), Heard())
        << "the first stay comes one step later";
    Heard().clear();
    // The body is placed far outside the zone in one go; the next step must find the pair gone,
    // send the exit and no further stay.
    body->SetPosition(Vector3f(50.0f, 0.0f, 0.0f));
    Manager().FixedUpdate();
    EXPECT_EQ((std::vector<std::string>{"zone:OnTriggerExit"}), Heard());
    // The exit must also remove the pair from the manager's stay list, or stays would be sent for
    // it in every later step.
    EXPECT_EQ(0u, Manager().GetTriggerStayCount());
}

TEST_F(PhysicsTest, ABoxFallsOntoTheFloorAndReportsItsCollision)
{
    Heard().clear();
    Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(floor)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    Zelva::GameObject* box = Keep(NewBody("box", Vector3f(0.0f, 1.2f, 0.0f)));
    AddComponent<BoxCollider>(box);
    Rigidbody* body = AddComponent<Rigidbody>(box);
    gotest::TestComponent* listener = gotest::NewComponent(kPhysicsListenerClass, "box");
    // The mask has to be set before the supported messages are recalculated below, since that is
    // where the object learns that a component wants enter and exit messages.
    listener->supportedMask = kHasCollisionEnterExit;
    box->AddComponentInternal(listener);
    Activate(floor);
    Activate(box);
    box->GetSupportedMessagesRecalculate();
    // The body is told by hand what its object now supports, before the first step, so that the
    // contact of the landing is already one that gets reported.
    body->SupportedMessagesDidChange(box->GetSupportedMessages());
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    // The floor's top is at 0.5 and the box is half a unit deep below its centre, so it comes to
    // rest at 1.0 after a fall of 0.2.
    EXPECT_NEAR(1.0f, box->QueryComponentTransform()->GetPosition().y, 0.01f);
    ASSERT_FALSE(Heard().empty());
    EXPECT_EQ("box:OnCollisionEnter", Heard().front());
}

// A collision reports the speed the two met with, not what the contact left of it: a box that
// lands at 5 m/s and stops reads about 5, both on the way in and from its record's owner side.
TEST_F(PhysicsTest, ACollisionsRelativeVelocityIsTheSpeedOfTheHit)
{
    Heard().clear();
    HeardRelativeVelocities().clear();
    Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(30.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(floor)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    // The box's underside is at 0.6 and the floor's top at 0.5, so there is a gap of 0.1 to cross.
    // With gravity off, the speed at the hit is the 5 it was given.
    Zelva::GameObject* box = Keep(NewBody("box", Vector3f(30.0f, 1.1f, 0.0f)));
    AddComponent<BoxCollider>(box);
    Rigidbody* body = AddComponent<Rigidbody>(box);
    body->SetUseGravity(false);
    gotest::TestComponent* listener = gotest::NewComponent(kPhysicsListenerClass, "box");
    listener->supportedMask = kHasCollisionEnterExit;
    box->AddComponentInternal(listener);
    Activate(floor);
    Activate(box);
    box->GetSupportedMessagesRecalculate();
    body->SupportedMessagesDidChange(box->GetSupportedMessages());
    body->SetVelocity(Vector3f(0.0f, -5.0f, 0.0f));
    for (int i = 0; i < 10; ++i)
        Manager().FixedUpdate();
    // Makes sure that the contact really stopped the box; otherwise a reported 5 could just as
    // well be the speed left after the hit.
    EXPECT_LT(std::fabs(body->GetVelocity().y), 0.5f) << "the hit stopped the box";
    ASSERT_FALSE(Heard().empty());
    EXPECT_EQ("box:OnCollisionEnter", Heard().front());
    ASSERT_FALSE(HeardRelativeVelocities().empty());
    const Vector3f hit = HeardRelativeVelocities().front();
    // Only the length is compared, so the test does not fix which of the two sides the velocity is
    // measured from. The checks on x and z hold it to the vertical.
    EXPECT_NEAR(5.0f, Magnitude(hit), 0.3f);
    EXPECT_NEAR(0.0f, hit.x, 0.01f);
    EXPECT_NEAR(0.0f, hit.z, 0.01f);
}

TEST_F(PhysicsTest, DeepHierarchiesShareTheLastDepthList)
{
    RigidbodyListNode node;
    Manager().SetRigidbodyDepth(node, 70);
    EXPECT_TRUE(
        Logged("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    // The lists are numbered 0 to 63, so a depth of 70 is put into the last one. A following call
    // with a valid depth moves the same node without unlinking it first.
    EXPECT_EQ(63, node.list);
    Manager().SetRigidbodyDepth(node, 2);
    EXPECT_EQ(2, node.list);
    // The node lives on this test's stack. It has to leave the manager's list before the test
    // returns, or the list would keep a pointer to memory that is gone.
    Manager().UnlinkRigidbody(node);
    EXPECT_FALSE(node.IsLinked());
}

TEST_F(PhysicsTest, ARecordWithEveryEventSendsEnterExitStayToBothSides)
{
    // Neither object is activated, so the two boxes make no contacts of their own although they
    // are at the same place, and the messages below come from the hand-made record alone.
    Zelva::GameObject* a = Keep(NewBody("a", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* colliderA = AddComponent<BoxCollider>(a);
    a->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, "a"));
    Zelva::GameObject* b = Keep(NewBody("b", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* colliderB = AddComponent<BoxCollider>(b);
    b->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, "b"));
    Heard().clear();
    Collision* record = new Collision();
    record->events = 0x4 | 0x8 | 0x10;
    record->collider[0] = colliderA;
    record->collider[1] = colliderB;
    // The record was made with new and is not deleted here: queueing hands it over to the manager,
    // and it must not be used after the step.
    Manager().QueueCollision(record);
    Manager().FixedUpdate();
    // The order is by event, then by side: both colliders hear the enter before either hears the
    // exit, and the stay comes last even though all three bits are in one record.
    EXPECT_EQ((std::vector<std::string>{"a:OnCollisionEnter", "b:OnCollisionEnter", "a:OnCollisionExit",
                                        "b:OnCollisionExit", "a:OnCollisionStay", "b:OnCollisionStay"}),
              Heard());
}

TEST_F(PhysicsTest, TheKitRefusesNonFiniteValuesWithAnError)
{
    using namespace physx;
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Made directly with the kit, without a game object, so the fixture does not know about it and
    // the test has to release it at the end.
    PxRigidDynamic* actor = GetPhysicsSDK()->createRigidDynamic(PxTransform());
    ASSERT_NE(actor, nullptr);
    GetPhysicsScene()->addActor(*actor);
    PxMaterial* material = GetDefaultPhysicsMaterial();
    struct Case
    {
        const char* what;
        void (*call)(PxRigidDynamic&, PxMaterial*, float);
        float value;
    };
    const Case cases[] = {
        {"createShape",
         [](PxRigidDynamic& a, PxMaterial* m, float v)
         { EXPECT_EQ(nullptr, a.createShape(PxBoxGeometry(v, 1, 1), &m, 1, 1)); },
         nan},
        {"createShape",
         [](PxRigidDynamic& a, PxMaterial* m, float v)
         { EXPECT_EQ(nullptr, a.createShape(PxSphereGeometry(v), &m, 1, 1)); },
         inf},
        {"setGlobalPose",
         [](PxRigidDynamic& a, PxMaterial*, float v)
         { a.setGlobalPose(PxTransform(PxVec3(v, 0, 0), PxQuat())); },
         nan},
        {"setLinearVelocity",
         [](PxRigidDynamic& a, PxMaterial*, float v) { a.setLinearVelocity(PxVec3(0, v, 0)); }, inf},
        {"addForce", [](PxRigidDynamic& a, PxMaterial*, float v) { a.addForce(PxVec3(0, 0, v)); }, nan},
        {"addTorque", [](PxRigidDynamic& a, PxMaterial*, float v) { a.addTorque(PxVec3(v, 0, 0)); }, inf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two of the cases expect the text createShape. Without clearing the list, the message of
        // the first would satisfy the second.
        objtest::LoggedMessages().clear();
        c.call(*actor, material, c.value);
        EXPECT_TRUE(Logged(c.what)) << c.what;
        const PxTransform pose = actor->getGlobalPose();
        const PxVec3 v = actor->getLinearVelocity();
        EXPECT_TRUE(std::isfinite(pose.p.x) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            << c.what << " changed the actor";
        // No case may leave a shape attached, neither a refused one nor one made and then found
        // invalid.
        EXPECT_EQ(0u, actor->getNbShapes());
    }
    actor->release();
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirTransformAndTheirMoves)
{
    Zelva::GameObject* go = Keep(NewBody("mover", Vector3f(0.0f, 5.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    body->SetIsKinematic(true);
    ASSERT_TRUE(body->GetIsKinematic());
    Transform* transform = go->QueryComponentTransform();

    // Moved through its transform: the body follows and the step leaves the transform alone.
    transform->SetPosition(Vector3f(1.0f, 5.0f, 0.0f));
    // Bit 1 of the runtime flags marks a body moved through its transform. MovePosition clears it
    // below, as from then on the body leads and the step writes the transform.
    EXPECT_EQ(1, body->GetRuntimeFlags() & 1);
    Manager().FixedUpdate();
    EXPECT_FLOAT_EQ(1.0f, body->GetPosition().x);
    EXPECT_FLOAT_EQ(5.0f, transform->GetPosition().y) << "no gravity on a kinematic body";

    // MovePosition: the target is reached in the next step and written back again.
    body->MovePosition(Vector3f(2.0f, 6.0f, 0.0f));
    EXPECT_EQ(0, body->GetRuntimeFlags() & 1);
    Manager().FixedUpdate();
    EXPECT_FLOAT_EQ(2.0f, body->GetPosition().x);
    EXPECT_FLOAT_EQ(6.0f, transform->GetPosition().y);

    // Dynamic again: it falls.
    body->SetIsKinematic(false);
    Manager().FixedUpdate();
    // A single step of gravity is enough to bring it below the 6.0 that MovePosition left it at.
    EXPECT_LT(transform->GetPosition().y, 6.0f);
}

TEST_F(PhysicsTest, FrozenRotationZeroesTheInertiaAboutThatAxis)
{
    Zelva::GameObject* go = Keep(NewBody("frozen", Vector3f(0.0f, 5.0f, 0.0f)));
    AddComponent<BoxCollider>(go)->SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    const Vector3f free = body->GetInertiaTensor();
    EXPECT_GT(free.x, 0.0f);
    EXPECT_GT(free.y, 0.0f);
    // 0x10 freezes the rotation about x, which is why only the x inertia becomes zero. 0x04 is set
    // along with it and leaves the y inertia as it was.
    body->SetConstraints(0x10 | 0x04);
    const Vector3f frozen = body->GetInertiaTensor();
    EXPECT_EQ(0.0f, frozen.x);
    EXPECT_EQ(free.y, frozen.y);
    // Released with implicit mass properties: the shapes give the inertia again.
    body->SetConstraints(0);
    // The earlier value must come back from the shapes: once the component has been set to zero,
    // it cannot be worked out from the tensor itself.
    EXPECT_FLOAT_EQ(free.x, body->GetInertiaTensor().x);

    // A body whose colliders are all triggers: the given mass, centre at the origin, inertia 1.
    Zelva::GameObject* ghost = Keep(NewBody("ghost", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* sensor = AddComponent<BoxCollider>(ghost);
    // The sensor's centre is moved to y = 2 so that a wrong result shows: if triggers counted
    // towards the mass, the centre of mass would not be at 0.
    sensor->SetCenter(Vector3f(0.0f, 2.0f, 0.0f));
    sensor->SetIsTrigger(true);
    Rigidbody* ghostBody = AddComponent<Rigidbody>(ghost);
    ghostBody->SetMass(3.0f);
    Activate(ghost);
    ghostBody->UpdateMassDistribution();
    EXPECT_EQ(3.0f, ghostBody->GetActor()->getMass());
    EXPECT_EQ(0.0f, ghostBody->GetCenterOfMass().y);
    EXPECT_EQ(1.0f, ghostBody->GetInertiaTensor().z);
}

namespace
{
// Writes the live manager, sets its adaptive-force byte, and reads it back in place.
void ReadAdaptiveForce(bool value)
{
    // This is the live manager, not a copy, so the setting stays changed until it is read back
    // with the other value.
    PhysicsManager& manager = Manager();
    TypeTree tree;
    BuildTypeTreeForObject(manager, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, manager, 0);
    // The contact offset, the iteration count, then the two one-byte switches.
    const size_t offset = FindFloat(bytes, manager.GetDefaultContactOffset());
    ASSERT_LT(offset + 10, bytes.size());
    // From the start of the contact offset, four bytes of offset and four of iteration count lead
    // to 8, the first switch; the second, at 9, is the one for adaptive force.
    bytes[offset + 9] = value ? 1 : 0;
    ASSERT_TRUE(lighttest::ReadTolerant(manager, tree, bytes));
    ASSERT_EQ(value, manager.GetEnableAdaptiveForce());
}
} // namespace

TEST_F(PhysicsTest, TheSceneIsMadeAgainOnlyAfterItsLastActorsAreGone)
{
    const physx::PxU32 allActors =
        physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    // The test depends on this: with actors left in the scene it would not be made again, and the
    // checks further down would fail for a reason that has nothing to do with them.
    ASSERT_EQ(0u, GetPhysicsScene()->getNbActors(allActors)) << "an earlier test left actors behind";
    // An earlier run of this test in the process leaves a scene made with adaptive force: the
    // scene is made again without it (no actors are left to keep it).
    if (GetPhysicsScene()->getFlags() & physx::PxSceneFlag::eADAPTIVE_FORCE)
    {
        ReadAdaptiveForce(false);
        PhysicsManager::RecreateSceneAfterUnload();
    }
    EXPECT_EQ(0u, GetPhysicsScene()->getFlags() & physx::PxSceneFlag::eADAPTIVE_FORCE);
    // Reading the setting does not change the scene that exists, whose flag was just found off.
    // The two now differ, so the flag on the second scene shows that it was made from the setting.
    ReadAdaptiveForce(true);

    // Another scene's objects still in the kit scene: it stays.
    Zelva::GameObject* floor = NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f));
    // Not given to Keep, because the floor has to be gone in the middle of the test and not at its
    // end.
    AddComponent<BoxCollider>(floor)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    Activate(floor);
    physx::PxScene* first = GetPhysicsScene();
    physx::PxClearCallLog();
    PhysicsManager::RecreateSceneAfterUnload();
    EXPECT_EQ(first, GetPhysicsScene());
    // The pointer alone would not prove that the scene stayed, since a new scene could be given
    // the same address; the log shows that nothing was released.
    EXPECT_EQ(0u, physx::PxCountCalls("releaseScene", first));
    floor->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
    gotest::DestroyTree(floor);

    // The last actors gone: a new scene, with the setting's adaptive force, the engine's
    // gravity and callback, that steps a falling box onto a floor; loaded materials make
    // their kit materials again.
    auto* material = static_cast<PhysicMaterial*>(
        Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetBounciness(0.5f);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    physx::PxClearCallLog();
    PhysicsManager::RecreateSceneAfterUnload();
    ASSERT_NE(nullptr, material->GetPhysXMaterial());
    EXPECT_EQ(0.5f, material->GetPhysXMaterial()->getRestitution());
    // The default and the bouncy one first, then this one among those of the materials that
    // are still loaded (earlier tests of the process may have left some).
    std::vector<physx::PxMaterial*> materials(GetPhysicsSDK()->getNbMaterials());
    ASSERT_GE(materials.size(), 3u);
    GetPhysicsSDK()->getMaterials(materials.data(), physx::PxU32(materials.size()));
    // The search starts at the third entry, behind the two built-in materials, so finding one of
    // those would not count. The material's exact place is left open because others may still be
    // loaded.
    EXPECT_NE(std::find(materials.begin() + 2, materials.end(), material->GetPhysXMaterial()),
              materials.end());
    Object::DestroySingleObject(material);
    // From here on the old pointer is only an address to look up in the log; the scene behind it
    // has been released.
    EXPECT_EQ(1u, physx::PxCountCalls("releaseScene", first));
    physx::PxScene* second = GetPhysicsScene();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(0u, second->getFlags() & physx::PxSceneFlag::eADAPTIVE_FORCE);
    EXPECT_NE(0u, second->getFlags() & physx::PxSceneFlag::eENABLE_CCD);
    EXPECT_FLOAT_EQ(Manager().GetGravity().y, second->getGravity().y);
    EXPECT_NE(nullptr, second->getSimulationEventCallback());
    EXPECT_EQ(0u, Manager().GetTriggerPairCount());
    // Puts the setting back, but the scene keeps the flag it was made with. This is why the test
    // begins by looking at the scene's flag.
    ReadAdaptiveForce(false);

    Zelva::GameObject* ground = Keep(NewBody("ground", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(ground)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    Zelva::GameObject* box = Keep(NewBody("box", Vector3f(0.0f, 2.0f, 0.0f)));
    AddComponent<BoxCollider>(box);
    AddComponent<Rigidbody>(box);
    Activate(ground);
    Activate(box);
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(1.0f, box->QueryComponentTransform()->GetPosition().y, 0.01f);
}

namespace
{
// A task that waits until it is let go, then notes the thread it ran on.
struct ProbeTask : physx::PxBaseTask
{
    std::atomic<bool> go{false};
    std::atomic<bool> ran{false};
    std::thread::id thread;
    void run() override
    {
        // Holds the task until the submitter has returned from submitTask and sets go; yielding
        // leaves the processor to other threads meanwhile.
        while (!go.load())
            std::this_thread::yield();
        thread = std::this_thread::get_id();
        // Stored after the thread id on purpose: a reader that sees ran as true is also sure to
        // see the finished id, which is not atomic itself.
        ran.store(true);
    }
    const char* getName() const override { return "Probe"; }
};
} // namespace

TEST_F(PhysicsTest, TheStepIsAJobOfTheEngineQueue)
{
    // The queue belongs to the process, so the test makes one only if there is none and later
    // destroys only the one it made.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(2);

    // A task given to the scene's dispatcher runs on a worker, not on the submitting thread.
    ProbeTask probe;
    physx::PxCpuDispatcher* dispatcher = GetPhysicsScene()->getCpuDispatcher();
    ASSERT_NE(nullptr, dispatcher);
    EXPECT_EQ(GetJobQueueThreadCount(), dispatcher->getWorkerCount());
    // The probe is not let go until the next line. A dispatcher that ran the task inside this call
    // would therefore never return from it.
    dispatcher->submitTask(probe);
    probe.go.store(true);
    // Waits at most 5000 times about a millisecond, so a task that never runs fails the test after
    // some five seconds and does not block it for good.
    for (int i = 0; i < 5000 && !probe.ran.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(probe.ran.load());
    EXPECT_NE(std::this_thread::get_id(), probe.thread);

    // Steps through the queue: the next step also waits for the probe's job to return (it is
    // on this stack), and a box still falls onto its floor, step after step.
    Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(floor)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    Zelva::GameObject* box = Keep(NewBody("box", Vector3f(0.0f, 3.0f, 0.0f)));
    AddComponent<BoxCollider>(box);
    AddComponent<Rigidbody>(box);
    Activate(floor);
    Activate(box);
    for (int i = 0; i < 200; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(1.0f, box->QueryComponentTransform()->GetPosition().y, 0.01f);
    // One simulate for each of the 200 updates. The log was cleared when the test began and no
    // step was made before the loop.
    EXPECT_EQ(200u, physx::PxCountCalls("simulate", GetPhysicsScene()));

    if (ownQueue)
        DestroyJobQueue();
}

// Reset colliders and joints fit themselves to the game object's renderer bounds, and take
// their defaults without a renderer.
TEST_F(PhysicsTest, ResetFitsCollidersAndJointsToTheRendererBounds)
{
    classtest::RegisterAbsent<Mesh>();
    classtest::EnsureRegistered<MeshRenderer>();
    phystest::UseRealFactory<Mesh>();
    phystest::UseRealFactory<MeshRenderer>();
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The box is given by its centre and its half extents, so the mesh measures 2 by 4 by 6 around
    // y = 0.5.
    mesh->SetLocalAABB(AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f)));

    for (bool withRenderer : {true, false})
    {
        SCOPED_TRACE(withRenderer);
        Zelva::GameObject* go = Keep(NewBody(withRenderer ? "drawn" : "bare", Vector3f(0.0f, 0.0f, 0.0f)));
        // The renderer is attached before the resets, because they look for its bounds on the same
        // object; the bare object of the second round shows the defaults.
        if (withRenderer)
            AddComponent<MeshRenderer>(go)->SetSharedMesh(PPtr<Mesh>(mesh));
        BoxCollider* box = AddComponent<BoxCollider>(go);
        SphereCollider* sphere = AddComponent<SphereCollider>(go);
        CapsuleCollider* capsule = AddComponent<CapsuleCollider>(go);
        HingeJoint* joint = AddComponent<HingeJoint>(go);
        FixedJoint* fixed = AddComponent<FixedJoint>(go);
        box->SmartReset();
        sphere->SmartReset();
        capsule->SmartReset();
        joint->Reset();
        fixed->Reset();
        EXPECT_EQ(fixed->GetAnchor(), Vector3f(0.0f, 0.0f, 0.0f)) << "a fixed joint's anchor is its centre";
        if (withRenderer)
        {
            EXPECT_EQ(box->GetSize(), Vector3f(2.0f, 4.0f, 6.0f));
            EXPECT_EQ(box->GetCenter(), Vector3f(0.0f, 0.5f, 0.0f));
            // The sphere takes the largest half extent, 3. The capsule takes the larger of x and
            // z, also 3, as its radius and twice the y extent, 4, as its height.
            EXPECT_FLOAT_EQ(sphere->GetRadius(), 3.0f);
            EXPECT_FLOAT_EQ(capsule->GetRadius(), 3.0f);
            EXPECT_FLOAT_EQ(capsule->GetHeight(), 4.0f);
            // The hinge goes to the middle of the top face: centre 0.5 plus half extent 2 gives y
            // = 2.5.
            EXPECT_EQ(joint->GetAnchor(), Vector3f(0.0f, 2.5f, 0.0f));
            // Added as a script adds it: the add path resets the component once attached.
            Zelva::GameObject* added = Keep(NewBody("added", Vector3f(0.0f, 0.0f, 0.0f)));
            AddComponent<MeshRenderer>(added)->SetSharedMesh(PPtr<Mesh>(mesh));
            Activate(added);
            std::string error;
            // The leading colons pick the engine's function, which takes a class name and an error
            // text; phystest has a template of the same name that resets the component before
            // attaching it.
            auto* addedFixed = static_cast<FixedJoint*>(::AddComponent(*added, "FixedJoint", &error));
            ASSERT_NE(nullptr, addedFixed) << error;
            EXPECT_EQ(addedFixed->GetAnchor(), Vector3f(0.0f, 0.0f, 0.0f));
            auto* addedHinge = static_cast<HingeJoint*>(::AddComponent(*added, "HingeJoint", &error));
            ASSERT_NE(nullptr, addedHinge) << error;
            EXPECT_EQ(addedHinge->GetAnchor(), Vector3f(0.0f, 2.5f, 0.0f));
        }
        else
        {
            EXPECT_EQ(box->GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
            EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.5f);
            EXPECT_FLOAT_EQ(capsule->GetRadius(), 0.5f);
            EXPECT_FLOAT_EQ(capsule->GetHeight(), 1.0f);
            EXPECT_EQ(joint->GetAnchor(), Vector3f(0.0f, 0.0f, 0.0f));
        }
        EXPECT_EQ(capsule->GetDirection(), 1);
    }
    Object::DestroySingleObject(mesh);
}
