// The agent component: defaults and clamps, crowd parameters from the scale, placing and its
// warnings, the rotation write-back, and a walk around a hole through the runtime's update.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace navtest;

// Runs the agent component against a live navigation manager, with off-mesh links and obstacles
// beside it where they interact. Loading a grid stores in-memory tiles in the data asset and hands
// it to the manager, while making an agent only builds the object and its component, so a test
// decides itself when the agent is registered. Placement needs both the registration and a loaded
// mesh, in either order. Objects kept in the shared list are unregistered and destroyed before the
// manager is cleaned up. Warnings are checked through a captured log that outlives a single test.
class NavMeshAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeNavMeshManager();
        manager = GetNavMeshManager();
        // The captured lines are shared by all tests in the program, so a message left by an
        // earlier test could satisfy a check here if the list were not emptied.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (Zelva::GameObject* go : objects)
        {
            // Components leave the manager before their object is destroyed, and the manager goes
            // last. Some tests have already removed the agent or never added it, so this call also
            // meets agents that are not registered. Obstacles are not handled here; the test that
            // adds them removes them itself.
            if (NavMeshAgent* agent = go->QueryComponent<NavMeshAgent>())
                agent->RemoveFromManager();
            if (OffMeshLink* link = go->QueryComponent<OffMeshLink>())
                link->RemoveFromManager();
            gotest::DestroyWithComponents(go);
        }
        CleanupNavMeshManager();
    }
    // Builds a square of tiles by tiles tiles, each 4 units wide, so 3 gives a mesh from 0 to 12
    // on both axes. The hole covers 3 to 9 on x and z. Tiles are appended to the data, so this is
    // meant to be called once per test. A failed assertion here leaves only this helper, which is
    // why callers go on to assert that the agent is on the mesh.
    void loadGrid(int tiles, bool hole)
    {
        data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
        for (int ty = 0; ty < tiles; ++ty)
            for (int tx = 0; tx < tiles; ++tx)
            {
                TileOptions o{tx, ty};
                o.hasHole = hole;
                o.holeMinX = o.holeMinZ = 3.0f;
                o.holeMaxX = o.holeMaxZ = 9.0f;
                data->EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(o)));
            }
        ASSERT_EQ(1, manager->LoadData(data.data));
    }
    // The position is set before the component is added, so the agent starts from its final place.
    // The agent is not registered yet; the caller does that with AddToManager.
    NavMeshAgent* newAgent(const Vector3f& position)
    {
        Zelva::GameObject* go = gotest::NewSceneObject("agent");
        objects.push_back(go);
        go->QueryComponentTransform()->SetPosition(position);
        NavMeshAgent* agent = NewNavObject<NavMeshAgent>();
        go->AddComponentInternal(agent);
        return agent;
    }
    NavMeshManager* manager = nullptr;
    ScopedNavMeshData data;
    std::vector<Zelva::GameObject*> objects;
};

TEST_F(NavMeshAgentTest, DefaultsClampsAndCrowdParameters)
{
    NavMeshAgent* agent = newAgent(Vector3f(0, 0, 0));
    EXPECT_EQ(0.5f, agent->GetRadius());
    EXPECT_EQ(2.0f, agent->GetHeight());
    EXPECT_EQ(3.5f, agent->GetSpeed());
    EXPECT_EQ(120.0f, agent->GetAngularSpeed());
    EXPECT_EQ(8.0f, agent->GetAcceleration());
    EXPECT_EQ(50, agent->GetAvoidancePriority());
    EXPECT_EQ(4, agent->GetObstacleAvoidanceType());
    EXPECT_EQ(0xffffffffu, agent->GetAreaMask());
    EXPECT_TRUE(agent->GetUpdatePosition() && agent->GetUpdateRotation());
    EXPECT_FALSE(agent->IsOnNavMesh());

    // Out of range values are clamped and not refused: 150 becomes the upper limit 99, a negative
    // speed becomes 0, and a zero radius becomes 1e-5 so that it stays positive.
    agent->SetAvoidancePriority(150);
    agent->SetSpeed(-3.0f);
    agent->SetRadius(0.0f);
    EXPECT_EQ(99, agent->GetAvoidancePriority());
    EXPECT_EQ(0.0f, agent->GetSpeed());
    EXPECT_EQ(1e-5f, agent->GetRadius());

    agent->SetRadius(0.5f);
    // The radius follows the horizontal scale without its sign: z gives 3, which beats the 2 of x,
    // so 0.5 x 3 = 1.5. The height follows y alone, 2 x 1 = 2.
    agent->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, -3));
    dtCrowdAgentParams p = agent->BuildCrowdParams();
    EXPECT_EQ(1.5f, p.radius);
    EXPECT_EQ(2.0f, p.height);
    // A component priority of 0 reaches the crowd as 99, the other end of the range. With
    // avoidance type 0 the flags are compared for equality, so the check also shows that no bit
    // beyond the three automatic ones is set.
    agent->SetAvoidancePriority(0);
    agent->SetObstacleAvoidanceType(0);
    p = agent->BuildCrowdParams();
    EXPECT_EQ(99, p.priority);
    EXPECT_EQ(DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK | DT_CROWD_AUTO_BRAKING | DT_CROWD_AUTO_REPATH,
              p.updateFlags);
}

TEST_F(NavMeshAgentTest, PlacingWarnsWithoutAMeshOrFarFromIt)
{
    NavMeshAgent* agent = newAgent(Vector3f(0.5f, 0, 0.5f));
    agent->AddToManager();
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_TRUE(logcapture::Has("Failed to create agent because there is no valid NavMesh"));
    // Failing to find a place does not undo the registration. The agent is still counted, and that
    // is what lets the later load place it.
    EXPECT_EQ(1, manager->GetAgentCount());
    // Loading data places registered agents.
    loadGrid(1, false);
    EXPECT_TRUE(agent->IsOnNavMesh());
    logcapture::Lines().clear();
    // The single tile ends at 4, so this target is far off the mesh. A failed warp also costs the
    // agent the place it had, and the next successful warp puts it back without a new
    // registration.
    EXPECT_FALSE(agent->Warp(Vector3f(100, 0, 100)));
    EXPECT_TRUE(logcapture::Has("Failed to create agent because it is not close enough to the NavMesh"));
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_TRUE(agent->Warp(Vector3f(2.5f, 0, 2.5f)));
    // Unloading the last surface takes the agents off the crowd.
    manager->UnloadSurface(1);
    EXPECT_FALSE(agent->IsOnNavMesh());
    agent->RemoveFromManager();
    EXPECT_EQ(0, manager->GetAgentCount());
}

TEST_F(NavMeshAgentTest, TheHeadingTurnsTheShortWay)
{
    loadGrid(1, false);
    NavMeshAgent* agent = newAgent(Vector3f(2.0f, 0, 2.0f));
    agent->AddToManager();
    ASSERT_TRUE(agent->IsOnNavMesh());
    // Heading 0, velocity towards 350 degrees: the agent turns -10 degrees.
    const float a = -10.0f * 3.14159265f / 180.0f;
    // The heading is measured from +z towards +x, so sine goes to x and cosine to z. At the
    // default 120 degrees per second, one second is ample for 10 degrees, whereas the long way
    // round would need 350 and could not finish in this step.
    agent->SetVelocity(Vector3f(std::sin(a), 0, std::cos(a)));
    // Bit 1 stands for a written position and bit 2 for a written rotation, the same bits that
    // OnTransformChanged takes.
    EXPECT_EQ(1 | 2, agent->UpdateTransform(1.0f));
    EXPECT_NEAR(a, agent->GetCachedYaw(), 1e-5f);
    // Rotating the transform from outside makes the agent take the heading from it again.
    agent->OnTransformChanged(2);
    // Infinity marks a heading that is not cached, which no real angle can be mistaken for.
    EXPECT_TRUE(std::isinf(agent->GetCachedYaw()));
}

TEST_F(NavMeshAgentTest, AnAgentWalksAroundTheHoleThroughTheFrameLoopSlots)
{
    loadGrid(3, true);
    // The same walk is made twice with a fresh agent and a fresh time manager, and the recorded
    // positions are compared at the end to show that the simulation is repeatable.
    std::vector<Vector3f> runs[2];
    for (std::vector<Vector3f>& positions : runs)
    {
        NavMeshAgent* agent = newAgent(Vector3f(0.5f, 0, 6.2f));
        agent->AddToManager();
        ASSERT_TRUE(agent->IsOnNavMesh());
        // The straight line from z 6.2 to z 5.8 runs through the middle of the hole, so the agent
        // can arrive only by a detour.
        const Vector3f e(11.5f, 0, 5.8f);
        ASSERT_TRUE(manager->GetCrowd()->setDestination(agent->GetCrowdAgentHandle(), e));
        Transform* t = agent->GetGameObject().QueryComponentTransform();
        // The frame: the time manager stepping 1/50 s (capture frame rate), then the two
        // navigation slots of the frame loop around the (empty) behaviour update.
        TimeManager* time = NewNavObject<TimeManager>();
        time->Reset();
        time->ResetTime(true);
        time->SetCaptureFramerate(50);
        // The current time manager is remembered and put back before the test's own one is
        // destroyed, so that the context is not left pointing at a dead object.
        Object* previousTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        StoreManagerInContext(ManagerContext::kTimeManager, time);
        int steps = 0;
        for (int frame = 0; frame < 1000; ++frame)
        {
            time->Update();
            // The comparison adds 1 for a frame that stepped 0.02 s and 0 otherwise. If the sum
            // equals the number of recorded positions, no frame had another step.
            steps += std::fabs(time->GetDeltaTime() - 0.02f) < 1e-6f;
            gPlayerLoopCallbacks[kPlayerLoopNavMeshPreUpdate]();
            gPlayerLoopCallbacks[kPlayerLoopNavMeshPostUpdate]();
            const Vector3f p = t->GetPosition();
            positions.push_back(p);
            // The bounds are those of the hole, 3 to 9, drawn in by 0.01, because a path round a
            // corner may touch the edge itself.
            ASSERT_FALSE(p.x > 3.01f && p.x < 8.99f && p.z > 3.01f && p.z < 8.99f) << frame;
            // Arrival needs both the place and an exactly zero velocity. Without it the loop ends
            // after 1000 frames, 20 simulated seconds, and the distance check below reports the
            // failure.
            if (Magnitude(p - e) < 1e-3f && agent->GetVelocity() == Vector3f(0, 0, 0))
                break;
        }
        EXPECT_LT(Magnitude(positions.back() - e), 1e-3f) << "arrived";
        EXPECT_EQ(static_cast<int>(positions.size()), steps) << "every frame stepped 0.02 s";
        StoreManagerInContext(ManagerContext::kTimeManager, previousTime);
        Object::DestroySingleObject(time);
        agent->RemoveFromManager();
    }
    // The lengths must agree first, or the comparison would read past the end of the shorter run.
    // Comparing bytes demands identical floats, not merely close ones.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(0, memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vector3f)));
}

TEST_F(NavMeshAgentTest, OperationsGuardAnUnplacedAgent)
{
    // No mesh is loaded and the agent is never registered, so each call below takes its refusal
    // path: a neutral result and a warning carrying an operation name.
    NavMeshAgent* agent = newAgent(Vector3f(50, 0, 50));
    EXPECT_FALSE(agent->SetDestination(Vector3f(1, 0, 1)));
    EXPECT_TRUE(logcapture::Has(
        "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    EXPECT_TRUE(std::isinf(agent->GetRemainingDistance()));
    EXPECT_TRUE(logcapture::Has("\"GetRemainingDistance\" can only be called"));
    EXPECT_EQ(0.0f, agent->GetAreaCost(3));
    EXPECT_TRUE(logcapture::Has("\"GetAreaCost\" can only be called"));
    agent->Stop();
    EXPECT_TRUE(logcapture::Has("\"Stop\" can only be called"));
    NavQueryHit hit;
    EXPECT_FALSE(agent->FindClosestEdge(hit));
    // This warning names the operation DistanceToEdge, not FindClosestEdge, so a search of the log
    // has to use that name.
    EXPECT_TRUE(logcapture::Has("\"DistanceToEdge\" can only be called"));
    EXPECT_EQ(2, agent->GetPathStatus());
    EXPECT_FALSE(agent->HasPath());
    NavMeshPath path;
    // Copying from an unplaced agent still writes to the target. It receives status 2, the value
    // the agent itself reports, where a path that was found has 0.
    agent->CopyPathTo(path);
    EXPECT_EQ(2, path.status);
}

TEST_F(NavMeshAgentTest, OperationsOfAPlacedAgent)
{
    loadGrid(2, false);
    NavMeshAgent* agent = newAgent(Vector3f(0.5f, 0, 0.5f));
    agent->AddToManager();
    ASSERT_TRUE(agent->IsOnNavMesh());
    for (int bad : {32, -1})
    {
        logcapture::Lines().clear();
        // As an unsigned value -1 becomes 4294967295, so both indices lie above the last area, 31.
        // The log is cleared in each pass so that each index has to produce its own message.
        EXPECT_EQ(0.0f, agent->GetAreaCost(static_cast<unsigned>(bad)));
        EXPECT_TRUE(logcapture::Has("Area index out of bounds"));
    }
    agent->SetAreaCost(3, 4.0f);
    EXPECT_EQ(4.0f, agent->GetAreaCost(3));

    ASSERT_TRUE(agent->SetDestination(Vector3f(7.5f, 0, 7.5f)));
    // Setting a destination only files the request. The path stays pending until the crowd update
    // below works it out, while the destination can be read back at once.
    EXPECT_TRUE(agent->PathPending());
    EXPECT_EQ(Vector3f(7.5f, 0, 7.5f), agent->GetDestination());
    manager->UpdateCrowd(0.02f);
    EXPECT_FALSE(agent->PathPending());
    EXPECT_TRUE(agent->HasPath());
    EXPECT_EQ(0, agent->GetPathStatus());
    // The straight distance is 7 times the square root of 2, about 9.9. One step of 0.02 s from
    // rest hardly shortens it, so 9 is a bound with room to spare.
    EXPECT_GT(agent->GetRemainingDistance(), 9.0f);
    OffMeshLinkData link;
    EXPECT_FALSE(agent->GetNextOffMeshLinkData(link));
    EXPECT_EQ(0, link.valid);
    NavQueryHit hit;
    EXPECT_FALSE(agent->SamplePathPosition(0xffffffffu, 0.0f, hit));
    EXPECT_EQ(0.0f, hit.distance);
    // No wall within the first metre of the path: false, distance the whole metre.
    EXPECT_FALSE(agent->SamplePathPosition(0xffffffffu, 1.0f, hit));
    EXPECT_EQ(1.0f, hit.distance);

    // A script path: an invalid one resets, a computed one is installed.
    NavMeshPath path;
    // A path that was never computed is refused, and the attempt also drops the path the agent was
    // following.
    EXPECT_FALSE(agent->SetPath(path));
    EXPECT_FALSE(agent->HasPath());
    ASSERT_GT(agent->CalculatePolygonPath(Vector3f(6.5f, 0, 1.5f), path), 0);
    EXPECT_TRUE(agent->SetPath(path));
    NavMeshPath copy;
    agent->CopyPathTo(copy);
    EXPECT_EQ(path.polygons.size(), copy.polygons.size());
    agent->Stop();
    // Stopping shows as a flag on the crowd's own agent, so it is read there through the handle.
    EXPECT_NE(0, manager->GetCrowd()->getAgent(agent->GetCrowdAgentHandle())->flags & DT_CROWD_AGENT_STOPPED);
    agent->Resume();
    agent->ResetPath();
    EXPECT_FALSE(agent->HasPath());
}

TEST_F(NavMeshAgentTest, AnAgentAndAnObstacleOnOneObjectAreReported)
{
    const char* warning =
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead "
        "to errorneous behavior.";
    // Whichever component registers second has to report the clash, so both orders are run. The
    // first registration must stay silent even though the other component is already on the
    // object.
    for (int obstacleFirst = 0; obstacleFirst < 2; ++obstacleFirst)
    {
        NavMeshAgent* agent = newAgent(Vector3f(0, 0, 0));
        NavMeshObstacle* obstacle = NewNavObject<NavMeshObstacle>();
        agent->GetGameObject().AddComponentInternal(obstacle);
        // Clearing inside the loop keeps the warning of the first pass from answering for the
        // second.
        logcapture::Lines().clear();
        if (obstacleFirst)
        {
            obstacle->AddToManager();
            EXPECT_FALSE(logcapture::Has(warning));
            agent->AddToManager();
        }
        else
        {
            agent->AddToManager();
            EXPECT_FALSE(logcapture::Has(warning));
            obstacle->AddToManager();
        }
        EXPECT_TRUE(logcapture::Has(warning)) << obstacleFirst;
        EXPECT_EQ(1, manager->GetObstacleCount());
        // The obstacle is unregistered here because TearDown does so only for agents and links.
        obstacle->RemoveFromManager();
        EXPECT_EQ(0, manager->GetObstacleCount());
        EXPECT_FALSE(obstacle->IsRegistered());
        agent->RemoveFromManager();
    }
}

TEST_F(NavMeshAgentTest, AnOffMeshLinkJoinsTwoIslandsWhileEnabled)
{
    // Islands x 0..3 and 12..16 (z 0..4).
    data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    // Four tiles span x 0 to 16. The hole covers x 3 to 12 over the full depth, so tile 0 keeps 0
    // to 3, tile 3 keeps all of 12 to 16, and tiles 1 and 2 are left without polygons and are not
    // stored.
    for (int x = 0; x < 4; ++x)
    {
        TileOptions o{x, 0};
        o.hasHole = true;
        o.holeMinX = 3.0f;
        o.holeMaxX = 12.0f;
        o.holeMinZ = -1.0f;
        o.holeMaxZ = 5.0f;
        Blob b = MakeGridTile(o);
        if (b.header()->polyCount > 0)
            data->EditNavMeshTiles().push_back(TileFromBlob(b));
    }
    ASSERT_EQ(1, manager->LoadData(data.data));
    Zelva::GameObject* a = gotest::NewSceneObject("start");
    Zelva::GameObject* b = gotest::NewSceneObject("end");
    Zelva::GameObject* holder = gotest::NewSceneObject("link");
    objects.insert(objects.end(), {a, b, holder});
    // Each end lies half a unit inside its island, on either side of the 9 unit gap.
    a->QueryComponentTransform()->SetPosition(Vector3f(2.5f, 0, 2));
    b->QueryComponentTransform()->SetPosition(Vector3f(12.5f, 0, 2));
    OffMeshLink* link = NewNavObject<OffMeshLink>();
    holder->AddComponentInternal(link);
    holder->Activate();
    link->SetStartTransform(a->QueryComponentTransform());
    link->SetEndTransform(b->QueryComponentTransform());
    link->AddToManager();
    EXPECT_EQ(1, manager->GetOffMeshLinkCount());
    EXPECT_TRUE(holder->IsActive());
    link->PerFrameUpdate();
    const dtPolyRef ref = link->GetConnectionRef();
    ASSERT_NE(0u, ref);
    int userID = 0;
    // The connection carries the component's instance ID as its user ID, which leads from a
    // polygon of the mesh back to the link that made it.
    ASSERT_TRUE(dtStatusSucceed(manager->GetNavMesh()->getOffMeshConnectionUserID(ref, &userID)));
    EXPECT_EQ(link->GetInstanceID(), userID);
    EXPECT_EQ(0.5f, link->GetRadius());
    EXPECT_FALSE(link->GetOccupied());
    // Deactivating keeps the connection polygon and its reference but clears its flags, and a
    // polygon without flags passes no query filter. Activating sets the bit of the link's area
    // again, 1 << 0 = 1.
    link->SetActivated(false);
    EXPECT_EQ(0u, manager->GetNavMesh()->getPolyFlags(ref));
    link->SetActivated(true);
    EXPECT_EQ(1u, manager->GetNavMesh()->getPolyFlags(ref));
    // The "Not Walkable" area adds no connection.
    link->SetArea(1);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->SetArea(3);
    ASSERT_NE(0u, link->GetConnectionRef());
    // The flag is one bit per area: area 3 gives 1 << 3 = 8.
    EXPECT_EQ(8u, manager->GetNavMesh()->getPolyFlags(link->GetConnectionRef()));
    // Moving an end with auto update re-adds the connection.
    link->SetAutoUpdatePositions(true);
    // The old reference is kept for comparison, since a connection that is added anew gets a
    // different one.
    const dtPolyRef before = link->GetConnectionRef();
    b->QueryComponentTransform()->SetPosition(Vector3f(13.5f, 0, 2));
    link->PerFrameUpdate();
    EXPECT_NE(before, link->GetConnectionRef());
    // The manager dropping its mesh drops the connection.
    manager->Cleanup();
    // The link is still registered at this point; it has only lost its connection, and it can
    // still be removed in the usual way.
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->RemoveFromManager();
    EXPECT_EQ(0, manager->GetOffMeshLinkCount());
}

TEST_F(NavMeshAgentTest, BaseOffsetAndNextPositionKeepTheFootOnTheMesh)
{
    loadGrid(1, false);
    NavMeshAgent* agent = newAgent(Vector3f(1.5f, 0, 1.5f));
    agent->AddToManager();
    ASSERT_TRUE(agent->IsOnNavMesh());
    Transform* t = agent->GetGameObject().QueryComponentTransform();
    agent->SetBaseOffset(1.0f);
    EXPECT_EQ(Vector3f(1.5f, 1.0f, 1.5f), t->GetPosition()) << "the pivot one unit above the foot";
    EXPECT_EQ(Vector3f(1.5f, 1.0f, 1.5f), agent->GetNextPosition());
    // The position passed in is that of the pivot. The crowd stores the foot, so y becomes 1.0 -
    // 1.0 = 0, while the transform takes the pivot position at once, without a crowd update.
    agent->SetNextPosition(Vector3f(2.5f, 1.0f, 2.0f));
    EXPECT_EQ(Vector3f(2.5f, 0, 2.0f), manager->GetCrowd()->getAgent(agent->GetCrowdAgentHandle())->npos);
    EXPECT_EQ(Vector3f(2.5f, 1.0f, 2.0f), t->GetPosition());
    agent->SetRadius(3.0f);
    // This object has no renderer, so the reset goes back to the default radius 0.5 and offset 0
    // and does not measure anything.
    agent->SmartReset();
    EXPECT_EQ(0.5f, agent->GetRadius());
    EXPECT_EQ(0.0f, agent->GetBaseOffset());
}

// With a renderer the reset fits the agent to its bounds: radius max(c.x + e.x, c.z + e.z),
// height 2 (c.y + e.y), base offset c.y + e.y.
TEST_F(NavMeshAgentTest, SmartResetFitsTheAgentToTheRendererBounds)
{
    classtest::RegisterAbsent<Mesh>();
    classtest::EnsureRegistered<MeshRenderer>();
    for (Object::RTTI* record : {Object::ClassIDToRTTI(Mesh::GetClassIDStatic()),
                                 Object::ClassIDToRTTI(MeshRenderer::GetClassIDStatic())})
        ASSERT_NE(nullptr, record);
    classtest::UseOwnFactories<Mesh, MeshRenderer>();
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // With centre (0.25, 1, 0) and extent (0.5, 1.5, 0.25) the radius is max(0.75, 0.25) = 0.75,
    // the height 2 x 2.5 = 5 and the offset 2.5. The object stands at x 1.5, which does not enter
    // the result, so the bounds are taken in local space.
    mesh->SetLocalAABB(AABB(Vector3f(0.25f, 1.0f, 0.0f), Vector3f(0.5f, 1.5f, 0.25f)));
    NavMeshAgent* agent = newAgent(Vector3f(1.5f, 0, 1.5f));
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    agent->GetGameObject().AddComponentInternal(renderer);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    agent->SmartReset();
    EXPECT_FLOAT_EQ(0.75f, agent->GetRadius());
    EXPECT_FLOAT_EQ(5.0f, agent->GetHeight());
    EXPECT_FLOAT_EQ(2.5f, agent->GetBaseOffset());
    // The mesh is not a component of the object, so TearDown would not destroy it.
    Object::DestroySingleObject(mesh);
}
