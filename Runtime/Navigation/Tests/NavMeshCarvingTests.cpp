// The carving scheduler through the runtime's two frame hooks: holes appear a frame after an
// obstacle comes to rest, baked tiles come back when it leaves, the pad decides which tiles are
// rebuilt, new data is carved at once, and the result does not depend on registration order.

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace navtest;

// Drives obstacle carving through the manager's two frame hooks on a strip of two tiles.
// LateUpdate collects changes and starts the tile jobs, and the following Update installs their
// results, so a change needs two whole frames, or one LateUpdate and one Update, to show in the
// mesh. Tests look at the job list between those calls and at the tile data or a point query after
// them. Baked tiles are recognised by their data pointer, which the mesh uses in place.
class NavMeshCarvingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeNavMeshManager();
        manager = GetNavMeshManager();
        // Two 4 x 4 tiles: x 0-8, z 0-4, agents of radius 0.5 and height 2.
        data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
        for (int i = 0; i < 2; ++i)
            data->EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(TileOptions{i, 0})));
        ASSERT_EQ(1, manager->LoadData(data.data));
    }
    void TearDown() override
    {
        removeAll();
        CleanupNavMeshManager();
    }
    void removeAll()
    {
        for (Zelva::GameObject* go : objects)
        {
            // Components leave the manager before their object is destroyed. The list is emptied
            // afterwards because tests also call this half way through and then add new carvers.
            if (NavMeshObstacle* obstacle = go->QueryComponent<NavMeshObstacle>())
                obstacle->RemoveFromManager();
            if (NavMeshAgent* agent = go->QueryComponent<NavMeshAgent>())
                agent->RemoveFromManager();
            gotest::DestroyWithComponents(go);
        }
        objects.clear();
    }
    NavMeshObstacle* newCarver(const Vector3f& position, const Vector3f& size = Vector3f(1, 2, 1))
    {
        Zelva::GameObject* go = gotest::NewSceneObject("carver");
        objects.push_back(go);
        go->QueryComponentTransform()->SetPosition(position);
        NavMeshObstacle* obstacle = NewNavObject<NavMeshObstacle>();
        go->AddComponentInternal(obstacle);
        obstacle->SetSize(size);
        // The centre is raised by half the height so that the box stands on the ground at the
        // object's position. Size and carving are set before the obstacle is registered, so the
        // manager first sees it complete.
        obstacle->SetCenter(Vector3f(0, size.y * 0.5f, 0));
        obstacle->SetCarving(true);
        obstacle->AddToManager();
        return obstacle;
    }
    // The frame loop's order: the before-Update hook, the behaviours, the after-Update hook.
    void frame()
    {
        manager->Update();
        manager->LateUpdate();
    }
    const dtMeshTile* tile(int x) const { return manager->GetNavMesh()->getTileAt(1, x, 0); }
    const unsigned char* baked(int x) const
    {
        return data->GetNavMeshTiles()[static_cast<size_t>(x)].m_MeshData.data();
    }
    bool onMesh(const Vector3f& p) const
    {
        dtQueryFilter filter = AllAreas();
        dtPolyRef ref = 0;
        Vector3f nearest;
        // The search box is only 0.01 wide on x and z, so a polygon counts only if it lies
        // practically under the point. The reference stays 0 when none is found, as in a hole.
        manager->GetNavMeshQuery()->findNearestPoly(p, Vector3f(0.01f, 1, 0.01f), &filter, &ref, &nearest);
        return ref != 0;
    }
    std::vector<int> rebuiltTiles() const
    {
        std::vector<int> xs;
        NavMeshCarving* carving = manager->GetCarving();
        for (size_t i = 0; i < carving->GetTileJobCount(); ++i)
            xs.push_back(carving->GetTileJob(i).x);
        // Sorted so that the expectations do not depend on the order in which jobs were made.
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    NavMeshManager* manager = nullptr;
    ScopedNavMeshData data;
    std::vector<Zelva::GameObject*> objects;
};

TEST_F(NavMeshCarvingTest, AHoleAFrameLaterAndTheBakedTileBackAfterRemoval)
{
    ASSERT_NE(nullptr, manager->GetCarving());
    // The box spans x 1.5 to 2.5. Grown by the agent radius 0.5 the hole reaches from 1 to 3, so
    // 1.2 is off the mesh and 0.5 is still on it.
    NavMeshObstacle* obstacle = newCarver(Vector3f(2, 0, 2));
    frame();
    EXPECT_EQ(baked(0), tile(0)->data) << "the jobs run while the frame goes on";
    EXPECT_EQ((std::vector<int>{0}), rebuiltTiles());
    EXPECT_TRUE(onMesh(Vector3f(2, 0, 2)));
    frame();
    EXPECT_NE(baked(0), tile(0)->data) << "the carved tile replaced the baked one";
    EXPECT_FALSE(onMesh(Vector3f(2, 0, 2)));
    EXPECT_FALSE(onMesh(Vector3f(1.2f, 0, 2))) << "the hole reaches an agent radius beyond the box";
    EXPECT_TRUE(onMesh(Vector3f(0.5f, 0, 2)));
    EXPECT_EQ(baked(1), tile(1)->data) << "the other tile is out of reach";
    frame();
    EXPECT_TRUE(rebuiltTiles().empty()) << "nothing changed: nothing rebuilt";

    obstacle->RemoveFromManager();
    // The first frame schedules the restoration and the second one installs it.
    frame();
    frame();
    EXPECT_EQ(baked(0), tile(0)->data) << "restored";
    EXPECT_TRUE(onMesh(Vector3f(2, 0, 2)));
    // A tile reference changes when a tile is removed and added again, so an equal one shows that
    // the tile was left alone.
    const dtTileRef ref = manager->GetNavMesh()->getTileRefAt(1, 0, 0);
    manager->RestoreBakedTile(1, 0, 0);
    EXPECT_EQ(ref, manager->GetNavMesh()->getTileRefAt(1, 0, 0)) << "a baked tile in place is not re-added";
}

TEST_F(NavMeshCarvingTest, ThePadDecidesWhichTilesAreRebuilt)
{
    // Bounds up to x 3.6: within 1.415 x 0.5 of tile 1 (from x 4); up to x 3.2: not.
    struct Case
    {
        const char* name;
        float x;
        std::vector<int> tiles;
    };
    // A reused slot first cleans the bounds it carved before, so the nearer case runs second.
    const Case cases[] = {{"short of the pad", 2.7f, {0}}, {"reached through the pad", 3.1f, {0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pad is 1.415 x 0.5 = 0.7075. At x 2.7 the box ends at 3.2 and the padded bounds at
        // about 3.91, short of tile 1 at 4. At 3.1 they end at about 4.31 and reach it.
        newCarver(Vector3f(c.x, 0, 2));
        manager->LateUpdate();
        EXPECT_EQ(c.tiles, rebuiltTiles());
        // Finishes the jobs just inspected. The removal and two frames after it bring the baked
        // tiles back before the next case.
        manager->Update();
        removeAll();
        frame();
        frame();
    }
    // A move rebuilds the tiles under both the old and the new bounds.
    NavMeshObstacle* o = newCarver(Vector3f(1, 0, 2));
    // Without this the obstacle would have to come to rest before it carves, and the move would
    // not show in the next LateUpdate.
    o->SetCarveOnlyStationary(false);
    frame();
    frame();
    o->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(7, 0, 2));
    // The test reports the move itself, with the bit for a changed position.
    o->OnTransformChanged(1);
    manager->LateUpdate();
    EXPECT_EQ((std::vector<int>{0, 1}), rebuiltTiles());
    manager->Update();
    EXPECT_TRUE(onMesh(Vector3f(1, 0, 2)));
    EXPECT_FALSE(onMesh(Vector3f(7, 0, 2)));
}

TEST_F(NavMeshCarvingTest, NewlyLoadedDataIsCarvedInItsFirstUpdate)
{
    newCarver(Vector3f(6, 0, 2));
    frame();
    frame();
    // The obstacle stays registered while the data is unloaded, and nothing about it changes
    // before the reload.
    manager->UnloadData(data.data);
    EXPECT_EQ(nullptr, manager->GetNavMesh());
    ASSERT_EQ(1, manager->LoadData(data.data));
    EXPECT_EQ(baked(1), tile(1)->data);
    manager->LateUpdate();
    EXPECT_EQ((std::vector<int>{1}), rebuiltTiles()) << "no obstacle changed, the surface is new";
    manager->Update();
    EXPECT_FALSE(onMesh(Vector3f(6, 0, 2)));
}

TEST_F(NavMeshCarvingTest, RegistrationOrderDoesNotChangeTheCarvedTile)
{
    std::vector<std::vector<unsigned char>> results;
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        // Grown by 0.5 the boxes cover x 1.2 to 2.8, z 0.7 to 2.3 and x 1.5 to 3.7, z 1.8 to 3.2.
        // They overlap, so the order of cutting could show in the polygons, and both stay within
        // tile 0.
        const Vector3f a(2, 0, 1.5f), b(2.6f, 0, 2.5f), sizeA(0.6f, 2, 0.6f), sizeB(1.2f, 2, 0.4f);
        if (reversed)
            newCarver(b, sizeB), newCarver(a, sizeA);
        else
            newCarver(a, sizeA), newCarver(b, sizeB);
        frame();
        frame();
        const dtMeshTile* t = tile(0);
        ASSERT_NE(baked(0), t->data);
        // The bytes are copied because the carved tile is replaced when the obstacles go.
        results.emplace_back(t->data, t->data + t->dataSize);
        // Both passes have to start from the baked tile, so the carvers are removed and two frames
        // restore it.
        removeAll();
        frame();
        frame();
    }
    EXPECT_EQ(results[0], results[1]);
}

// An agent placed before the hole is cut walks round it: its polygon is replaced under it, and
// the path it asks for afterwards goes past the carved tile's new polygons.
TEST_F(NavMeshCarvingTest, AnAgentWalksRoundTheCarvedHole)
{
    // The carver stands on the border at x 4, so both tiles are cut. The hole covers x 3 to 5 and
    // z 1 to 3, which leaves a strip one unit wide on either side.
    newCarver(Vector3f(4, 0, 2));
    Zelva::GameObject* go = gotest::NewSceneObject("walker");
    objects.push_back(go);
    Transform* t = go->QueryComponentTransform();
    t->SetPosition(Vector3f(1, 0, 2));
    NavMeshAgent* agent = NewNavObject<NavMeshAgent>();
    go->AddComponentInternal(agent);
    agent->AddToManager();
    ASSERT_TRUE(agent->IsOnNavMesh());

    TimeManager* time = NewNavObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    time->SetCaptureFramerate(50);
    Object* previousTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    bool arrived = false;
    for (int f = 0; f < 1000 && !arrived; ++f)
    {
        time->Update();
        manager->Update();
        // Frame 0 schedules the hole and the Update of frame 1 installs it, so by frame 2 the path
        // is asked for on the carved mesh.
        if (f == 2)
            ASSERT_TRUE(agent->SetDestination(Vector3f(7, 0, 2)));
        manager->LateUpdate();
        const Vector3f p = t->GetPosition();
        // The forbidden area is the hole drawn in by 0.2 on each side, which leaves room for
        // cutting a corner slightly.
        ASSERT_FALSE(p.x > 3.2f && p.x < 4.8f && p.z > 1.2f && p.z < 2.8f)
            << "inside the hole at frame " << f;
        arrived = f > 2 && Magnitude(p - Vector3f(7, 0, 2)) < 0.1f;
    }
    // The previous manager returns to the context before the test's own is destroyed.
    StoreManagerInContext(ManagerContext::kTimeManager, previousTime);
    Object::DestroySingleObject(time);
    EXPECT_TRUE(arrived) << t->GetPosition().x << " " << t->GetPosition().z;
}
