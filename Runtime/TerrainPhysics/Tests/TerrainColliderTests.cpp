// The terrain collider over a real heightmap and the real kit: its height-field shape where
// the heights are (rays, falling bodies, texture coordinates), what rebuilds and ends it, and
// the trees' colliders made from their prefabs' primitive colliders.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ITerrainPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace phystest;

void AddTerrainClasses()
{
    RegisterTerrainDataClass();
    UseRealFactory<TerrainData>();
    UseRealFactory<TerrainCollider>();
}

class TerrainColliderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ExtraClasses() = &AddTerrainClasses;
        ExtraMessageHandlers() = &TerrainCollider::InitializeClass;
        EnsurePhysics();
        if (GetITerrainManager() == nullptr)
            InitializeTerrainManager();
        InstallPhysicsService();
        InstallTerrainPhysicsService();
    }

    ~TerrainColliderTest() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            (*it)->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyTree(*it);
        }
    }

    // An asset of 33 x 33 samples over `size`, its normalized heights from a function of the
    // sample (x, z).
    template <class Heights> TerrainData* NewData(const Vector3f& size, Heights heights)
    {
        auto* data = static_cast<TerrainData*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(33);
        map.SetSize(size);
        const int w = map.GetWidth(), h = map.GetHeight();
        std::vector<float> values(size_t(w) * h);
        for (int x = 0; x < w; ++x)
            for (int z = 0; z < h; ++z)
                values[size_t(z) * w + x] = heights(x, z);
        map.SetHeights(0, 0, w, h, values.data(), false);
        return data;
    }
    TerrainData* FlatData(float normalized, const Vector3f& size = Vector3f(32, 10, 32))
    {
        return NewData(size, [normalized](int, int) { return normalized; });
    }

    TerrainCollider* NewTerrain(TerrainData* data, const Vector3f& position, bool activate = true)
    {
        Zelva::GameObject* go = Keep(NewBody("terrain", position));
        auto* collider = AddComponent<TerrainCollider>(go);
        collider->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        if (activate)
            Activate(go);
        return collider;
    }

    Zelva::GameObject* Keep(Zelva::GameObject* go)
    {
        m_Made.push_back(go);
        return go;
    }

    bool RayDown(float x, float z, RaycastHit& hit)
    {
        return Manager().Raycast(Ray(Vector3f(x, 100.0f, z), Vector3f(0.0f, -1.0f, 0.0f)), 500.0f, hit,
                                 0xFFFFFFFFu, 0);
    }

    std::vector<Zelva::GameObject*> m_Made;
};

TEST_F(TerrainColliderTest, RaysAndFallingBodiesMeetTheHeightmap)
{
    objtest::LoggedMessages().clear();
    // A ramp rising along x from 0 to the full 10 over 32 units.
    TerrainData* data = NewData(Vector3f(32, 10, 32), [](int x, int) { return float(x) / 32.0f; });
    TerrainCollider* collider = NewTerrain(data, Vector3f(5.0f, 2.0f, -3.0f));
    ASSERT_NE(nullptr, collider->GetShape());
    const physx::PxGeometry geometry = collider->GetShape()->getGeometry();
    EXPECT_EQ(physx::eHEIGHTFIELD, geometry.type);
    EXPECT_FLOAT_EQ(float(10.0 / 32766.0), geometry.heightScale);
    EXPECT_FLOAT_EQ(1.0f, geometry.rowScale);
    EXPECT_FLOAT_EQ(1.0f, geometry.columnScale);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, collider->GetInverseSize().x);
    EXPECT_FLOAT_EQ(0.1f, collider->GetInverseSize().y);

    // The terrain's rotation and scale never reach its collision: only its position.
    Transform* transform = collider->GetGameObject().QueryComponentTransform();
    transform->SetRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.1f)));
    transform->SetLocalScale(Vector3f(2.0f, 3.0f, 2.0f));

    struct Probe
    {
        float x, z; // across the terrain
        float height;
    };
    for (const Probe& p : {Probe{8.0f, 4.0f, 2.0f + 2.5f}, Probe{20.5f, 30.0f, 2.0f + 20.5f * 10.0f / 32.0f},
                           Probe{0.25f, 16.0f, 2.0f + 0.25f * 10.0f / 32.0f}})
    {
        RaycastHit hit;
        ASSERT_TRUE(RayDown(5.0f + p.x, -3.0f + p.z, hit)) << p.x << ", " << p.z;
        EXPECT_EQ(collider, hit.collider);
        EXPECT_NEAR(p.height, hit.point.y, 2e-3f) << p.x << ", " << p.z;
        // The hit's texture coordinate is its place across the terrain.
        const Vector2f uv = CalculateRaycastTexCoord(hit.collider, Vector2f(0.0f, 0.0f), hit.point, 0, 0);
        EXPECT_NEAR(p.x / 32.0f, uv.x, 1e-4f);
        EXPECT_NEAR(p.z / 32.0f, uv.y, 1e-4f);
    }
    RaycastHit miss;
    EXPECT_FALSE(RayDown(5.0f + 33.0f, -3.0f + 4.0f, miss)) << "beyond the terrain's far edge";

    // A ball dropped on a flat terrain comes to rest on its surface (height 3 + 4).
    TerrainCollider* flat = NewTerrain(FlatData(0.3f), Vector3f(100.0f, 4.0f, 0.0f));
    ASSERT_NE(nullptr, flat->GetShape());
    Zelva::GameObject* ball = Keep(NewBody("ball", Vector3f(116.0f, 12.0f, 16.0f)));
    AddComponent<SphereCollider>(ball);
    AddComponent<Rigidbody>(ball);
    Activate(ball);
    for (int i = 0; i < 200; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(7.5f, ball->QueryComponentTransform()->GetPosition().y, 0.05f);
    EXPECT_EQ(0, gotest::CountLogged("")) << "no message on the way";
}

TEST_F(TerrainColliderTest, WhatBuildsRebuildsAndEndsTheShape)
{
    objtest::LoggedMessages().clear();
    TerrainData* data = FlatData(0.5f);
    // Without an asset, or disabled, there is no shape and no message.
    TerrainCollider* bare = NewTerrain(nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(nullptr, bare->GetShape());
    EXPECT_EQ(nullptr, bare->GetTerrainData());
    TerrainCollider* disabled = NewTerrain(data, Vector3f(0.0f, 0.0f, 0.0f), false);
    disabled->SetEnabled(false);
    Activate(&disabled->GetGameObject());
    EXPECT_EQ(nullptr, disabled->GetShape());

    // Giving the asset later builds the shape; the same asset again keeps it.
    bare->SetTerrainData(data->GetInstanceID());
    physx::PxShape* shape = bare->GetShape();
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(data, bare->GetTerrainData());
    physx::PxClearCallLog();
    bare->SetTerrainData(data->GetInstanceID());
    EXPECT_EQ(shape, bare->GetShape());
    EXPECT_TRUE(physx::PxGetCallLog().empty());

    // Never a trigger: the request is logged and changes nothing.
    bare->SetIsTrigger(true);
    EXPECT_FALSE(bare->GetIsTrigger());
    EXPECT_EQ(1, gotest::CountLogged("TerrainColliders can no longer act as triggers since Zelva 5.0"));
    EXPECT_EQ(0u, bare->GetShape()->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE);

    // New heights reach the shape through the heightmap.
    RaycastHit hit;
    ASSERT_TRUE(RayDown(10.0f, 10.0f, hit));
    EXPECT_NEAR(5.0f, hit.point.y, 2e-3f);
    std::vector<float> raised(33 * 33, 0.8f);
    data->GetHeightmap().SetHeights(0, 0, 33, 33, raised.data(), false);
    ASSERT_NE(nullptr, bare->GetShape());
    ASSERT_TRUE(RayDown(10.0f, 10.0f, hit));
    EXPECT_NEAR(8.0f, hit.point.y, 2e-3f);

    // The asset's terrain-changed message: 256 (about to be destroyed) ends the shape, any
    // other value leaves it.
    for (int flags : {1, 2})
    {
        MessageData message;
        message.SetInt(flags);
        bare->GetGameObject().SendMessageAny(kTerrainChanged, message);
        EXPECT_NE(nullptr, bare->GetShape()) << flags;
    }
    MessageData destroyed;
    destroyed.SetInt(256);
    bare->GetGameObject().SendMessageAny(kTerrainChanged, destroyed);
    EXPECT_EQ(nullptr, bare->GetShape());
    // Ended, it no longer follows the heightmap.
    data->GetHeightmap().SetHeights(0, 0, 33, 33, raised.data(), false);
    EXPECT_EQ(nullptr, bare->GetShape());
}

TEST_F(TerrainColliderTest, TheTreeGridHoldsAboutSixtyFourTreesACell)
{
    struct Case
    {
        size_t trees;
        int side;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{64, 1}, Case{65, 2}, Case{256, 2}, Case{257, 3}})
        EXPECT_EQ(c.side, TerrainCollider::TreeGridSide(c.trees)) << c.trees;
}

TEST_F(TerrainColliderTest, TreesGetTheBoxesSpheresAndCapsulesOfTheirPrefabs)
{
    objtest::LoggedMessages().clear();
    // Prototype 0: a unit box one up on a child of layer 5, a disabled box, an inactive
    // child's sphere and a mesh collider (refused with a message).
    Zelva::GameObject* prefab = Keep(NewBody("tree", Vector3f(0.0f, 0.0f, 0.0f)));
    Zelva::GameObject* trunk = NewBody("trunk", Vector3f(0.0f, 1.0f, 0.0f), prefab);
    trunk->SetLayer(5);
    AddComponent<BoxCollider>(trunk);
    AddComponent<BoxCollider>(prefab)->SetEnabled(false);
    AddComponent<MeshCollider>(prefab);
    Zelva::GameObject* hidden = NewBody("hidden", Vector3f(0.0f, 0.0f, 0.0f), prefab);
    AddComponent<SphereCollider>(hidden);
    hidden->SetActiveBitInternal(false);
    // Prototype 1: a sphere of radius 0.5 (default) at the root.
    Zelva::GameObject* bush = Keep(NewBody("bush", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<SphereCollider>(bush);
    // Prefabs as loaded: marked active, never awoken (their colliders have no shapes).
    for (Zelva::GameObject* go : {prefab, trunk, bush})
        go->SetActiveBitInternal(true);

    TerrainData* data = FlatData(0.0f, Vector3f(64, 10, 64));
    std::vector<TreePrototype> prototypes(2);
    prototypes[0].prefab = PPtr<Zelva::GameObject>(prefab);
    prototypes[1].prefab = PPtr<Zelva::GameObject>(bush);
    data->GetTreeDatabase().SetTreePrototypes(prototypes);
    // 65 trees: a 2 x 2 grid. The first is scaled (2, 3); trees at x = 1 on the first row
    // fall into the first cell of the second row.
    std::vector<TreeInstance> trees(65);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        trees[i].position = Vector3f(0.1f, 0.0f, 0.1f);
        trees[i].index = 1;
    }
    trees[0].position = Vector3f(0.5f, 0.0f, 0.25f);
    trees[0].widthScale = 2.0f;
    trees[0].heightScale = 3.0f;
    trees[0].index = 0;
    trees[1].position = Vector3f(1.0f, 0.0f, 0.1f);
    data->GetTreeDatabase().SetTreeInstances(trees);

    TerrainCollider* collider = NewTerrain(data, Vector3f(10.0f, 1.0f, 20.0f));
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(
        1, gotest::CountLogged("TerrainCollider: MeshCollider is not supported on terrain at the moment."));
    const std::vector<physx::PxRigidStatic*>& actors = collider->GetTreeActors();
    ASSERT_EQ(4u, actors.size());
    // Cell 0 holds the 63 bushes, cell 1 the scaled tree (x 0.5 -> column 1, z 0.25 -> row
    // 0), cell 2 the bush at x = 1; cell 3 none.
    ASSERT_NE(nullptr, actors[0]);
    ASSERT_NE(nullptr, actors[1]);
    ASSERT_NE(nullptr, actors[2]);
    EXPECT_EQ(nullptr, actors[3]);
    EXPECT_EQ(63u, actors[0]->getNbShapes());
    ASSERT_EQ(1u, actors[1]->getNbShapes());
    EXPECT_EQ(1u, actors[2]->getNbShapes());

    // The box: half extents (1, 1.5, 1) at L + (0, 3, 0), L = (32, 0, 16); the actor at the
    // terrain's position; the trunk's layer; user data the terrain collider.
    physx::PxShape* box = nullptr;
    actors[1]->getShapes(&box, 1);
    const physx::PxGeometry g = box->getGeometry();
    ASSERT_EQ(physx::eBOX, g.type);
    EXPECT_FLOAT_EQ(1.0f, g.halfExtents.x);
    EXPECT_FLOAT_EQ(1.5f, g.halfExtents.y);
    EXPECT_FLOAT_EQ(1.0f, g.halfExtents.z);
    const physx::PxTransform local = box->getLocalPose();
    EXPECT_FLOAT_EQ(32.0f, local.p.x);
    EXPECT_FLOAT_EQ(3.0f, local.p.y);
    EXPECT_FLOAT_EQ(16.0f, local.p.z);
    EXPECT_FLOAT_EQ(10.0f, actors[1]->getGlobalPose().p.x);
    EXPECT_FLOAT_EQ(1.0f, actors[1]->getGlobalPose().p.y);
    EXPECT_EQ(5u, box->getSimulationFilterData().word0 & 0xFFu);
    EXPECT_EQ(5u, box->getQueryFilterData().word0 & 0xFFu);
    EXPECT_EQ(collider->GetShape()->getQueryFilterData().word0 & ~0xFFu,
              box->getQueryFilterData().word0 & ~0xFFu);
    EXPECT_EQ(collider->GetShape()->userData, box->userData);

    // A ray down onto the tree reports the terrain collider on the box's top.
    RaycastHit hit;
    ASSERT_TRUE(RayDown(42.0f, 36.0f, hit));
    EXPECT_EQ(collider, hit.collider);
    EXPECT_NEAR(1.0f + 3.0f + 1.5f, hit.point.y, 1e-3f);

    // Moving the terrain moves the trees with it.
    collider->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10.0f, 2.0f, 20.0f));
    EXPECT_FLOAT_EQ(2.0f, actors[1]->getGlobalPose().p.y);

    // The asset's destruction message ends the trees as well.
    MessageData destroyed;
    destroyed.SetInt(256);
    collider->GetGameObject().SendMessageAny(kTerrainChanged, destroyed);
    EXPECT_TRUE(collider->GetTreeActors().empty());
}

TEST_F(TerrainColliderTest, DataUnderTheOldTreeCollidersNameLoads)
{
    TerrainData* data = FlatData(0.5f);
    TerrainCollider* source = NewTerrain(data, Vector3f(0.0f, 0.0f, 0.0f), false);
    source->SetEnableTreeColliders(false);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    lighttest::RenameTreeField(tree, "m_EnableTreeColliders", "m_CreateTreeColliders");
    TerrainCollider* target = NewTerrain(nullptr, Vector3f(0.0f, 0.0f, 0.0f), false);
    ASSERT_TRUE(target->GetEnableTreeColliders());
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    EXPECT_FALSE(target->GetEnableTreeColliders());
    EXPECT_EQ(data, target->GetTerrainData());
}

TEST_F(TerrainColliderTest, TheServiceAddsACollider)
{
    TerrainData* data = FlatData(0.25f);
    Zelva::GameObject* go = Keep(NewBody("made", Vector3f(0.0f, 0.0f, 0.0f)));
    ASSERT_NE(nullptr, GetITerrainPhysics());
    GetITerrainPhysics()->CreateTerrainCollider(*go, *data);
    auto* collider = static_cast<TerrainCollider*>(go->QueryComponentImplementation(154));
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(data, collider->GetTerrainData());
    Activate(go);
    EXPECT_NE(nullptr, collider->GetShape());

    // The physics service's release drops a reference of any shared kit object.
    physx::PxHeightField* field = GetITerrainManager()->GetPhysicsHeightField(data->GetHeightmap());
    ASSERT_NE(nullptr, field);
    const int references = field->getReferenceCount();
    field->acquireReference();
    GetIPhysics()->ReleasePhysicsObject(field);
    EXPECT_EQ(references, field->getReferenceCount());
    GetIPhysics()->ReleasePhysicsObject(nullptr);
}
} // namespace

// Rays cross the field chunk by chunk, passing over the chunks whose heights they miss: a
// horizontal ray just above the ground meets a small raised patch only when the changed heights
// reached the chunks of the collider's shape, on a chunk's edge or inside one, and again after
// the resolution changed.
TEST_F(TerrainColliderTest, AHorizontalRayMeetsAPatchRaisedAfterTheColliderWasMade)
{
    auto* data = static_cast<TerrainData*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    data->Reset();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(65);
    map.SetSize(Vector3f(64, 10, 64));
    // A peak in a far corner keeps the bounds of every change below.
    const float peak = 1.0f;
    map.SetHeights(0, 0, 1, 1, &peak, false);
    TerrainCollider* collider = NewTerrain(data, Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, collider->GetShape());

    struct Case
    {
        const char* name;
        int resolution; // 0: as it is
        int x, z;       // the patch's first sample
    } cases[] = {
        {"inside a chunk", 0, 40, 40},
        {"on a chunk's edge", 0, 32, 20},
        {"after the resolution changed", 129, 50, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.resolution != 0)
        {
            map.SetResolution(c.resolution);
            map.SetSize(Vector3f(float(c.resolution - 1), 10, float(c.resolution - 1)));
            map.SetHeights(0, 0, 1, 1, &peak, false);
        }
        // Along +x at height 5, between the patch's second and third columns of samples.
        const float spacing = map.GetSize().x / float(map.GetWidth() - 1);
        const Ray ray(Vector3f(-1.0f, 5.0f, (float(c.z) + 1.25f) * spacing), Vector3f(1.0f, 0.0f, 0.0f));
        RaycastHit hit;
        EXPECT_FALSE(Manager().Raycast(ray, 500.0f, hit, 0xFFFFFFFFu, 0))
            << "nothing stands above the ground";
        const std::vector<float> raised(9, 0.8f);
        map.SetHeights(c.x, c.z, 3, 3, raised.data(), false);
        ASSERT_NE(nullptr, collider->GetShape());
        ASSERT_TRUE(Manager().Raycast(ray, 500.0f, hit, 0xFFFFFFFFu, 0));
        // Halfway up the slope from the sample before the patch (0) to its first (8).
        EXPECT_NEAR((float(c.x) - 1.0f + 5.0f / 8.0f) * spacing, hit.point.x, 1e-3f);
        const std::vector<float> flat(9, 0.0f);
        map.SetHeights(c.x, c.z, 3, 3, flat.data(), false);
    }
}
