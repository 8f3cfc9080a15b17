// Physic materials: their data (with the old field name), the setters' corrections, the two
// numberings of the combine modes, per-collider copies, and colliders whose shapes use them
// in the stepped world.

#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace phystest;

namespace
{
// Owns every material the tests create, whether through NewMaterial or handed over through Adopt,
// and destroys them when the test ends.
class PhysicMaterialTest : public ::testing::Test, public PhysicsFixture
{
protected:
    ~PhysicMaterialTest() override
    {
        for (PhysicMaterial* material : m_Materials)
            Object::DestroySingleObject(material);
    }
    // Reset fills in the defaults before the awake, which hands the values to the kit material.
    // The tests therefore find GetPhysXMaterial() ready as soon as this returns.
    PhysicMaterial* NewMaterial(const char* name)
    {
        auto* material = static_cast<PhysicMaterial*>(
            Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Materials.push_back(material);
        return material;
    }
    // Takes ownership of a material made elsewhere. Each one may be adopted only once, as a second
    // entry in the list would destroy it twice.
    PhysicMaterial* Adopt(PhysicMaterial* material)
    {
        m_Materials.push_back(material);
        return material;
    }

private:
    std::vector<PhysicMaterial*> m_Materials;
};
} // namespace

TEST_F(PhysicMaterialTest, DataUnderTheOldBouncinessNameLoads)
{
    PhysicMaterial* source = NewMaterial("rubber");
    source->SetBounciness(0.75f);
    source->SetDynamicFriction(0.25f);
    source->SetBounceCombine(3);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // Only the name in the type tree changes; the bytes stay as written. Together they look like
    // data saved under the old name, which the reader has to match to the present field.
    lighttest::RenameTreeField(tree, "bounciness", "bouncyness");
    PhysicMaterial* target = NewMaterial("target");
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    EXPECT_EQ(0.75f, target->GetBounciness());
    EXPECT_EQ(0.25f, target->GetDynamicFriction());
    EXPECT_EQ(3, target->GetStoredBounceCombine());
    // The name is part of the data too, so "target" is replaced by the source's name.
    EXPECT_STREQ("rubber", target->GetName());
    // The awake hands the values to its kit material.
    target->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, target->GetPhysXMaterial());
    EXPECT_EQ(0.75f, target->GetPhysXMaterial()->getRestitution());
    EXPECT_EQ(physx::PxCombineMode::eMAX, target->GetPhysXMaterial()->getRestitutionCombineMode());
}

TEST_F(PhysicMaterialTest, CombineModesAreStoredInTheKitsNumbering)
{
    PhysicMaterial* material = NewMaterial("ice");
    struct Case
    {
        // Scripts and stored data number the modes differently: 1 and 2 trade places, so script 1
        // (multiply) is stored as 2 and reads back as 1. Values outside 0 to 3, here 7 and -1,
        // become 0, the average.
        int script, stored;
        physx::PxCombineMode::Enum kit;
        int readBack;
    } cases[] = {
        {0, 0, physx::PxCombineMode::eAVERAGE, 0}, {1, 2, physx::PxCombineMode::eMULTIPLY, 1},
        {2, 1, physx::PxCombineMode::eMIN, 2},     {3, 3, physx::PxCombineMode::eMAX, 3},
        {7, 0, physx::PxCombineMode::eAVERAGE, 0}, {-1, 0, physx::PxCombineMode::eAVERAGE, 0},
    };
    for (const Case& c : cases)
    {
        // One material serves all rows, so each row starts from the previous one's modes. The row
        // for 7 follows the one that stored 3, so its 0 must really have been written.
        material->SetFrictionCombine(c.script);
        material->SetBounceCombine(c.script);
        EXPECT_EQ(c.stored, material->GetStoredFrictionCombine()) << c.script;
        EXPECT_EQ(c.stored, material->GetStoredBounceCombine()) << c.script;
        EXPECT_EQ(c.kit, material->GetPhysXMaterial()->getFrictionCombineMode()) << c.script;
        EXPECT_EQ(c.kit, material->GetPhysXMaterial()->getRestitutionCombineMode()) << c.script;
        EXPECT_EQ(c.readBack, material->GetFrictionCombine()) << c.script;
        EXPECT_EQ(c.readBack, material->GetBounceCombine()) << c.script;
    }
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreCorrectedWithAnError)
{
    PhysicMaterial* material = NewMaterial("Rubber");
    material->SetBounciness(1.5f);
    // The message quotes the value as it was passed in, not the corrected one.
    EXPECT_EQ(1, gotest::CountLogged("Physics material Rubber cannot have bounciness = 1.500000"));
    EXPECT_EQ(1.0f, material->GetBounciness());
    EXPECT_EQ(1.0f, material->GetPhysXMaterial()->getRestitution());
    // Bounciness is held between 0 and 1, so -0.5 becomes 0 just as 1.5 became 1. The frictions
    // are tested at their lower bound of 0.
    material->SetBounciness(-0.5f);
    EXPECT_EQ(0.0f, material->GetBounciness());
    material->SetDynamicFriction(-1.0f);
    EXPECT_EQ(1, gotest::CountLogged("Physics material Rubber cannot have dynamicFriction = -1.000000"));
    EXPECT_EQ(0.0f, material->GetDynamicFriction());
    material->SetStaticFriction(-2.0f);
    EXPECT_EQ(1, gotest::CountLogged("Physics material Rubber cannot have staticFriction = -2.000000"));
    // Read from the kit material, to show that the corrected value is the one that reaches the
    // simulation.
    EXPECT_EQ(0.0f, material->GetPhysXMaterial()->getStaticFriction());
    // In range: stored as given, nothing logged.
    objtest::LoggedMessages().clear();
    material->SetBounciness(0.3f);
    material->SetStaticFriction(0.9f);
    EXPECT_EQ(0.3f, material->GetPhysXMaterial()->getRestitution());
    EXPECT_EQ(0.9f, material->GetPhysXMaterial()->getStaticFriction());
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(PhysicMaterialTest, PerColliderCopiesKeepTheirOwner)
{
    PhysicMaterial* shared = NewMaterial("Metal");
    // The three numbers differ from each other, as do the two modes, so a copy that mixed up its
    // fields would show.
    shared->SetDynamicFriction(0.2f);
    shared->SetStaticFriction(0.3f);
    shared->SetBounciness(0.4f);
    shared->SetFrictionCombine(2);
    shared->SetBounceCombine(3);
    Zelva::GameObject* owner = Keep(NewBody("owner", Vector3f(0.0f, 0.0f, 0.0f)));

    PhysicMaterial* copy = Adopt(PhysicMaterial::GetInstantiatedMaterial(shared, owner));
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Metal (Instance)", copy->GetName());
    // The owner is kept as an instance ID; that is how a later call can tell that the copy already
    // belongs to this object.
    EXPECT_EQ(owner->GetInstanceID(), copy->GetOwner());
    EXPECT_EQ(0.2f, copy->GetDynamicFriction());
    EXPECT_EQ(0.3f, copy->GetStaticFriction());
    EXPECT_EQ(0.4f, copy->GetBounciness());
    EXPECT_EQ(2, copy->GetFrictionCombine());
    EXPECT_EQ(3, copy->GetBounceCombine());
    ASSERT_NE(nullptr, copy->GetPhysXMaterial());
    // A kit material of its own lets the copy change without altering the colliders that use the
    // shared one.
    EXPECT_NE(shared->GetPhysXMaterial(), copy->GetPhysXMaterial());
    // Returns the same pointer, so the result is compared here and not adopted a second time.
    EXPECT_EQ(copy, PhysicMaterial::GetInstantiatedMaterial(copy, owner)) << "already the owner's copy";

    // Without a source the copy starts from the defaults, such as a dynamic friction of 0.6, and
    // without an owner it stores 0. A null owner matches that 0 in the next call, which returns
    // the same material.
    PhysicMaterial* fresh = Adopt(PhysicMaterial::GetInstantiatedMaterial(nullptr, nullptr));
    EXPECT_STREQ("Default (Instance)", fresh->GetName());
    EXPECT_EQ(0, fresh->GetOwner());
    EXPECT_EQ(0.6f, fresh->GetDynamicFriction());
    EXPECT_EQ(fresh, PhysicMaterial::GetInstantiatedMaterial(fresh, nullptr));
}

TEST_F(PhysicMaterialTest, ACollidersMaterialDecidesHowItBounces)
{
    PhysicMaterial* bouncy = NewMaterial("bouncy");
    bouncy->SetBounciness(1.0f);
    bouncy->SetBounceCombine(3); // maximum: the floor's 0 does not damp it
    Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    // Ten units wide and one high, so the floor's top is at y = 0.5. It keeps the default material
    // in both runs.
    AddComponent<BoxCollider>(floor)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    Activate(floor);

    // Indexed by withMaterial: 0 for the default material, 1 for the bouncy one.
    float highest[2] = {0.0f, 0.0f};
    for (int withMaterial = 0; withMaterial < 2; ++withMaterial)
    {
        // Not passed to Keep, because each pass destroys its own ball at the end.
        Zelva::GameObject* ball = NewBody("ball", Vector3f(0.0f, 3.0f, 0.0f));
        SphereCollider* sphere = AddComponent<SphereCollider>(ball);
        AddComponent<Rigidbody>(ball);
        Activate(ball);
        if (withMaterial)
        {
            PhysicMaterialRef reference;
            reference.SetInstanceID(bouncy->GetInstanceID());
            // Set after activation, so the setter has to swap the material on a shape that already
            // exists.
            sphere->SetMaterial(reference);
            EXPECT_EQ(bouncy->GetPhysXMaterial(), sphere->GetShape()->getMaterial());
        }
        else
            EXPECT_EQ(GetDefaultPhysicsMaterial(), sphere->GetShape()->getMaterial());
        // Fall onto the floor, then note the highest point after the first contact.
        bool touched = false;
        for (int i = 0; i < 150; ++i)
        {
            Manager().FixedUpdate();
            const float y = ball->QueryComponentTransform()->GetPosition().y;
            // Stays true once the centre has dropped below 1.1. Heights are recorded only from
            // then on; otherwise the start at 3.0 would be the highest point in both runs.
            touched = touched || y < 1.1f;
            if (touched)
                highest[withMaterial] = std::max(highest[withMaterial], y);
        }
        // The ball leaves the world before the next pass, so the second one falls from the same
        // place without meeting the first.
        ball->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
        gotest::DestroyTree(ball);
    }
    EXPECT_LT(highest[0], 1.2f) << "the default material does not bounce";
    EXPECT_GT(highest[1], 2.0f) << "the bouncy material sends the ball back up";
}
