// The obstacle component: defaults and setters, scaled extents, loading old data, the clamps,
// fitting to renderer bounds, the moving/stationary state, and the manager's per-frame choice
// between the crowd and carving.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navtest;

// Gives each test its own navigation manager and remembers the game objects made through
// newObstacle, which are the only ones TearDown destroys. Whatever a test produces by another
// route it has to destroy itself.
class NavMeshObstacleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeNavMeshManager();
        manager = GetNavMeshManager();
        // Cleared before the test body runs, so a later logcapture::Has can only match a line
        // logged by the running test.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (Zelva::GameObject* go : objects)
        {
            // Obstacles leave the manager while it still exists and before their game objects go,
            // so it keeps no entry for a destroyed component. The call is also made for obstacles
            // that were not registered, or that the test has already removed.
            if (NavMeshObstacle* obstacle = go->QueryComponent<NavMeshObstacle>())
                obstacle->RemoveFromManager();
            gotest::DestroyWithComponents(go);
        }
        CleanupNavMeshManager();
    }
    NavMeshObstacle* newObstacle(const Vector3f& position)
    {
        Zelva::GameObject* go = gotest::NewSceneObject("obstacle");
        objects.push_back(go);
        // The position is in place before the component is attached, and no change mask is sent
        // for it. The helper does not call AddToManager either; a test that needs the manager does
        // that itself.
        go->QueryComponentTransform()->SetPosition(position);
        NavMeshObstacle* obstacle = NewNavObject<NavMeshObstacle>();
        go->AddComponentInternal(obstacle);
        return obstacle;
    }
    Transform& transformOf(NavMeshObstacle* o) { return *o->GetGameObject().QueryComponentTransform(); }
    // The player delivers kTransformChanged through the message table its start-up builds; these
    // tests hand the component the same masks.
    void moveTo(NavMeshObstacle* o, const Vector3f& p)
    {
        // The transform is written first and the mask follows, so the component is told of a pose
        // it can already read. Masks 1, 2 and 8 go with position, rotation and scale; a bare
        // SetPosition would move the object without telling the obstacle.
        transformOf(o).SetPosition(p);
        o->OnTransformChanged(1);
    }
    void rotateTo(NavMeshObstacle* o, const Quaternionf& q)
    {
        transformOf(o).SetRotation(q);
        o->OnTransformChanged(2);
    }
    void scaleTo(NavMeshObstacle* o, const Vector3f& s)
    {
        transformOf(o).SetLocalScale(s);
        o->OnTransformChanged(8);
    }
    NavMeshManager* manager = nullptr;
    std::vector<Zelva::GameObject*> objects;
};

TEST_F(NavMeshObstacleTest, DefaultsAndSetters)
{
    NavMeshObstacle* o = newObstacle(Vector3f(0, 0, 0));
    EXPECT_EQ(NavMeshObstacle::kBox, o->GetShape());
    EXPECT_EQ(Vector3f(1, 2, 1), o->GetSize());
    EXPECT_EQ(Vector3f(0, 0, 0), o->GetCenter());
    EXPECT_FALSE(o->GetCarving());
    EXPECT_TRUE(o->GetCarveOnlyStationary());
    EXPECT_FLOAT_EQ(0.1f, o->GetMoveThreshold());
    EXPECT_FLOAT_EQ(0.5f, o->GetTimeToStationary());
    // No UpdateState has run yet; the first one raises the version to 1, as MovingAndStationary
    // checks.
    EXPECT_EQ(0, o->GetVersion());

    o->SetHeight(2.0f);
    EXPECT_EQ(1.0f, o->GetHeight()) << "the getter reads half of what the setter took";
    // The radius is written to both x and z, and zero is raised to a floor of 1e-5, so the shape
    // keeps a positive extent.
    o->SetRadius(0.0f);
    EXPECT_EQ(1e-5f, o->GetExtents().x);
    EXPECT_EQ(1e-5f, o->GetExtents().z);
    // Sizes are full lengths and extents are halves: (4, 6, 2) is stored as (2, 3, 1).
    o->SetSize(Vector3f(4, 6, 2));
    EXPECT_EQ(Vector3f(2, 3, 1), o->GetExtents());

    // The same shape again does not refit; another one does (no bounds: a capsule (0.5, 1, 0.5)).
    o->SetShape(NavMeshObstacle::kBox);
    EXPECT_EQ(Vector3f(2, 3, 1), o->GetExtents());
    // A change of shape replaces the extents set before it, so (2, 3, 1) is lost here. Code that
    // wants a particular size has to set the shape first and the size afterwards.
    o->SetShape(NavMeshObstacle::kCapsule);
    EXPECT_EQ(Vector3f(0.5f, 1, 0.5f), o->GetExtents());
    EXPECT_EQ(NavMeshObstacle::kCapsule, o->GetEffectiveShape());
    o->SetShape(7);
    EXPECT_EQ(7, o->GetShape()) << "the setter stores any value";
    EXPECT_EQ(NavMeshObstacle::kCapsule, o->GetEffectiveShape())
        << "carving and the crowd read it as a capsule";
    EXPECT_TRUE(logcapture::Has("Unknown NavMeshObstacle shape"));
    EXPECT_EQ(Vector3f(0.5f, 1, 0.5f), o->GetExtents()) << "the refit changed nothing";
}

TEST_F(NavMeshObstacleTest, ScaledExtentsAndCarveShape)
{
    NavMeshObstacle* o = newObstacle(Vector3f(4, 0, 2));
    // No mask is sent here: GetScaledExtents follows the transform's current scale, so it needs
    // neither a notification nor an UpdateState.
    transformOf(o).SetLocalScale(Vector3f(1, 1, 3));
    o->SetSize(Vector3f(1, 2, 1));
    // Half sizes (0.5, 1, 0.5) times the scale (1, 1, 3) give (0.5, 1, 1.5).
    EXPECT_EQ(Vector3f(0.5f, 1, 1.5f), o->GetScaledExtents()) << "a box scales per axis";
    o->SetShape(NavMeshObstacle::kCapsule);
    o->SetRadius(0.4f);
    // The radius stays circular under uneven scale: 0.4 x max(1, 3) = 1.2 on both axes.
    EXPECT_FLOAT_EQ(1.2f, o->GetScaledExtents().x) << "a capsule takes the larger of the x and z scales";
    EXPECT_FLOAT_EQ(1.2f, o->GetScaledExtents().z);

    transformOf(o).SetLocalScale(Vector3f(1, 1, 1));
    // Going back to a box refits the extents, so size and centre are set again after this call and
    // not before it.
    o->SetShape(NavMeshObstacle::kBox);
    o->SetSize(Vector3f(1, 2, 1));
    o->SetCenter(Vector3f(0, 1, 0));
    NavMeshCarveShape shape;
    o->FillCarveShape(shape);
    EXPECT_EQ(1, shape.shape);
    // The centre is the position (4, 0, 2) plus the local offset (0, 1, 0). The bounds follow as
    // centre minus and plus extents: x 4 -+ 0.5, y 1 -+ 1, z 2 -+ 0.5.
    EXPECT_EQ(Vector3f(4, 1, 2), shape.center);
    EXPECT_EQ(Vector3f(0.5f, 1, 0.5f), shape.extents);
    EXPECT_EQ(Vector3f(3.5f, 0, 1.5f), shape.bounds.GetMin());
    EXPECT_EQ(Vector3f(4.5f, 2, 2.5f), shape.bounds.GetMax());
    EXPECT_EQ(Vector3f(0, 1, 0), shape.yAxis);
}

namespace
{
// Stored forms of earlier versions: 1 a capsule of radius and height, 2 a shape and a size.
struct ObstacleVersion1
{
    float radius = 0.4f, height = 1.8f;
    // The old layouts report the component's own type name, so the tree built from them describes
    // a stored NavMeshObstacle.
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version number tells the reader which upgrade to apply. Together with the field
        // names it forms the stored format, so renaming a field here would make the test read
        // different data.
        transfer.SetVersion(1);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
    }
};
struct ObstacleVersion2
{
    // A box by default; the test overwrites it for each case. The size stays (2, 2, 2), which
    // makes halved and unhalved axes easy to tell apart in the result.
    int shape = 1;
    Vector3f size{2, 2, 2};
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(shape, "m_Shape");
        transfer.Transfer(size, "m_Size");
    }
};

// Reads a layout's data into a component of another layout. One pass over the layout records its
// fields in a type tree, a second writes the values as bytes, and the reader then interprets those
// bytes through the old tree. The function returns void because ASSERT_TRUE needs that; a failed
// write leaves only this helper, and the calling test goes on with an unread target.
template <class Layout> void ReadThroughTypeTree(Layout& layout, NavMeshObstacle& target)
{
    TypeTree tree;
    {
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(layout, "Base");
    }
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(streamtest::WriteStreamed(layout, bytes));
    streamtest::ReadSafeBinary(target, tree.Root(), bytes);
}
} // namespace

TEST_F(NavMeshObstacleTest, OlderDataIsUpgraded)
{
    NavMeshObstacle* v1 = newObstacle(Vector3f(0, 0, 0));
    ObstacleVersion1 old1;
    ReadThroughTypeTree(old1, *v1);
    // A version 1 record has no shape and becomes a capsule. Height 1.8 is halved to 0.9, and the
    // centre is raised by the same 0.9, so the capsule spans y 0 to 1.8 above its origin.
    EXPECT_EQ(NavMeshObstacle::kCapsule, v1->GetShape());
    EXPECT_FLOAT_EQ(0.4f, v1->GetExtents().x);
    EXPECT_FLOAT_EQ(0.9f, v1->GetExtents().y);
    EXPECT_FLOAT_EQ(0.4f, v1->GetExtents().z);
    EXPECT_FLOAT_EQ(0.9f, v1->GetCenter().y);
    // A fresh component starts with true, so this false comes from the upgrade and not from a
    // default left in place.
    EXPECT_FALSE(v1->GetCarveOnlyStationary());

    const struct
    {
        const char* name;
        int shape;
        Vector3f extents;
        // From the same size (2, 2, 2) the box halves every axis and keeps its centre at 0. The
        // capsule takes x and z unhalved as its radius, halves only the height, and moves its
        // centre up by that half height of 1.
        float centerY;
    } cases[] = {{"box", 1, Vector3f(1, 1, 1), 0.0f}, {"capsule", 0, Vector3f(2, 1, 2), 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshObstacle* o = newObstacle(Vector3f(0, 0, 0));
        ObstacleVersion2 old2;
        old2.shape = c.shape;
        ReadThroughTypeTree(old2, *o);
        EXPECT_EQ(c.shape, o->GetShape());
        EXPECT_EQ(c.extents, o->GetExtents());
        EXPECT_EQ(c.centerY, o->GetCenter().y);
        EXPECT_FALSE(o->GetCarveOnlyStationary());
    }
}

TEST_F(NavMeshObstacleTest, CurrentDataRoundTripsAndStoredValuesAreClamped)
{
    // Objects of no game object, so that the stored object reference is null on both sides.
    NavMeshObstacle* source = NewNavObject<NavMeshObstacle>();
    // The shape goes first because changing it refits the extents; centre and size set before it
    // could be overwritten.
    source->SetShape(NavMeshObstacle::kCapsule);
    source->SetCenter(Vector3f(1, 2, 3));
    source->SetSize(Vector3f(0, -4, 6));
    source->SetCarving(true);
    source->SetCarveOnlyStationary(false);
    source->SetMoveThreshold(-1.0f);
    source->SetTimeToStationary(0.25f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(streamtest::WriteStreamed(*source, bytes));
    NavMeshObstacle* copy = NewNavObject<NavMeshObstacle>();
    streamtest::ReadStreamed(*copy, bytes);
    EXPECT_EQ(NavMeshObstacle::kCapsule, copy->GetShape());
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetCenter());
    EXPECT_TRUE(copy->GetCarving());
    EXPECT_FALSE(copy->GetCarveOnlyStationary());
    EXPECT_FLOAT_EQ(0.25f, copy->GetTimeToStationary());
    // The clamps are checked after an explicit call, since reading the stream is a separate step.
    // Extents 0 / 2 and -4 / 2 end at the floor 1e-5, 6 / 2 = 3 is kept, and the threshold -1
    // becomes 0.
    copy->CheckConsistency();
    EXPECT_EQ(Vector3f(1e-5f, 1e-5f, 3), copy->GetExtents());
    EXPECT_EQ(0.0f, copy->GetMoveThreshold());

    copy->SetShape(5);
    copy->SetTimeToStationary(-2.0f);
    // Unlike GetEffectiveShape, which leaves the stored number alone, this rewrites the stored
    // shape itself, so GetShape changes from 5 to the capsule.
    copy->CheckConsistency();
    EXPECT_EQ(NavMeshObstacle::kCapsule, copy->GetShape()) << "an unknown stored shape becomes a capsule";
    EXPECT_EQ(0.0f, copy->GetTimeToStationary());
    // These two were not made by newObstacle, so TearDown does not know them.
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(copy);
}

TEST_F(NavMeshObstacleTest, FitExtentsRoundsTheRendererBounds)
{
    NavMeshObstacle* o = newObstacle(Vector3f(0, 0, 0));
    // Both classes have to be registered with their factories before Object::Produce is asked for
    // them below.
    classtest::RegisterAbsent<Mesh>();
    classtest::EnsureRegistered<MeshRenderer>();
    classtest::UseOwnFactories<Mesh, MeshRenderer>();
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The box is given as centre and half size. Fitting rounds to three decimals, so the half
    // width 0.12345 becomes 0.123.
    mesh->SetLocalAABB(AABB(Vector3f(0.0004f, 1.0f, 0.0f), Vector3f(0.12345f, 1.0f, 0.5f)));
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    o->GetGameObject().AddComponentInternal(renderer);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));

    o->FitExtents();
    EXPECT_FLOAT_EQ(0.123f, o->GetExtents().x);
    EXPECT_FLOAT_EQ(1.0f, o->GetExtents().y);
    EXPECT_FLOAT_EQ(0.5f, o->GetExtents().z);
    EXPECT_FLOAT_EQ(0.0f, o->GetCenter().x) << "0.0004 rounds to 0";
    EXPECT_FLOAT_EQ(1.0f, o->GetCenter().y);
    // The change of shape alone triggers the refit, with no second FitExtents call: the radius
    // becomes max(0.123, 0.5) = 0.5 on both axes.
    o->SetShape(NavMeshObstacle::kCapsule);
    EXPECT_FLOAT_EQ(0.5f, o->GetExtents().x) << "the larger of x and z";
    EXPECT_FLOAT_EQ(0.5f, o->GetExtents().z);
    // The mesh is not a component, so destroying the game object in TearDown would not release it.
    Object::DestroySingleObject(mesh);
}

// Carve-only-stationary with threshold 0.1: small moves stay stationary, a larger one starts the
// moving state, moves over a tenth of the threshold keep it, and 0.5 s of rest end it.
TEST_F(NavMeshObstacleTest, MovingAndStationary)
{
    NavMeshObstacle* o = newObstacle(Vector3f(0, 0, 0));
    o->UpdateState(0.1f);
    EXPECT_EQ(1, o->GetVersion()) << "the first frame takes the shape";
    // The update consumes the pending change flags, so the next frame reacts only to new
    // notifications.
    EXPECT_EQ(0u, o->GetChangeFlags());

    moveTo(o, Vector3f(0.05f, 0, 0));
    o->UpdateState(0.1f);
    EXPECT_FALSE(o->IsMoving());
    EXPECT_EQ(1, o->GetVersion());

    moveTo(o, Vector3f(0.2f, 0, 0));
    o->UpdateState(0.1f);
    EXPECT_TRUE(o->IsMoving());
    // The version rises once on entering the moving state and, further down, once on leaving it;
    // the frames between do not change it.
    EXPECT_EQ(2, o->GetVersion());

    // 0.02 from the snapshot (above 0.01) restarts the timer without a new version.
    for (int frame = 0; frame < 4; ++frame)
        o->UpdateState(0.1f);
    // Four frames have brought the timer to 0.4 s. This move restarts it and also becomes the new
    // reference point: the next position, 0.225, counts as 0.005 away from 0.22 and not as 0.025
    // away from 0.2.
    moveTo(o, Vector3f(0.22f, 0, 0));
    o->UpdateState(0.1f);
    EXPECT_TRUE(o->IsMoving());
    EXPECT_EQ(2, o->GetVersion());
    // 0.005 is under the small threshold: time keeps running.
    moveTo(o, Vector3f(0.225f, 0, 0));
    // Five frames add up to 0.5 s, which is not yet more than the limit, so the obstacle is still
    // moving. The sixth frame ends it.
    for (int frame = 0; frame < 5; ++frame)
    {
        o->UpdateState(0.1f);
        EXPECT_TRUE(o->IsMoving()) << frame;
    }
    o->UpdateState(0.1f);
    EXPECT_FALSE(o->IsMoving()) << "more than 0.5 s without a move";
    EXPECT_EQ(3, o->GetVersion());

    // Without carve-only-stationary every move over the threshold is a new shape, never moving.
    o->SetCarveOnlyStationary(false);
    // Lets the changed setting take effect before the version is read, so the comparison below
    // measures the move alone.
    o->UpdateState(0.1f);
    const int version = o->GetVersion();
    moveTo(o, Vector3f(1, 0, 0));
    o->UpdateState(0.1f);
    EXPECT_FALSE(o->IsMoving());
    EXPECT_EQ(version + 1, o->GetVersion());
}

TEST_F(NavMeshObstacleTest, RotationAndScaleCountByTheShapeSize)
{
    NavMeshObstacle* o = newObstacle(Vector3f(0, 0, 0));
    o->SetCarveOnlyStationary(false);
    // Takes the first snapshot. A time step of zero is enough in this test, because without
    // carve-only-stationary no rest time has to pass.
    o->UpdateState(0.0f);
    const int version = o->GetVersion();
    // |scale|^2 3 x extent size 1.5 x angle^2: 0.01 rad gives 0.0004, under 0.01; 0.1 rad over.
    rotateTo(o, EulerToQuaternion(Vector3f(0, 0.01f, 0)));
    o->UpdateState(0.0f);
    EXPECT_EQ(version, o->GetVersion());
    // For 0.1 rad the measure is 3 x 1.5 x 0.01 = 0.045, above the squared threshold 0.1 x 0.1 =
    // 0.01.
    rotateTo(o, EulerToQuaternion(Vector3f(0, 0.1f, 0)));
    o->UpdateState(0.0f);
    EXPECT_EQ(version + 1, o->GetVersion());
    scaleTo(o, Vector3f(1.2f, 1, 1));
    o->UpdateState(0.0f);
    EXPECT_EQ(version + 2, o->GetVersion());
}

TEST_F(NavMeshObstacleTest, TheManagerChoosesBetweenCrowdAndCarving)
{
    ScopedNavMeshData data;
    data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    data->EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(TileOptions{0, 0})));
    ASSERT_EQ(1, manager->LoadData(data.data));
    NavMeshObstacle* o = newObstacle(Vector3f(2, 0, 2));
    o->AddToManager();
    ASSERT_TRUE(o->IsRegistered());
    // The handles are looked up by this index, which belongs to the registration, and -1 stands
    // for having no handle.
    const int index = o->ManagerIndex();

    manager->UpdateObstacles(0.02f);
    EXPECT_NE(-1, manager->GetObstacleCrowdHandle(index)) << "not carving: avoided by the crowd";
    EXPECT_EQ(-1, manager->GetObstacleCarveHandle(index));

    // The setter does not swap the handles at once; the following UpdateObstacles does.
    o->SetCarving(true);
    manager->UpdateObstacles(0.02f);
    EXPECT_EQ(-1, manager->GetObstacleCrowdHandle(index)) << "carving at rest leaves the crowd";
    EXPECT_NE(-1, manager->GetObstacleCarveHandle(index));

    // A step of 0.5 exceeds the default threshold 0.1, and carve-only-stationary is on by default,
    // so the obstacle goes back to the crowd until it rests.
    moveTo(o, Vector3f(2.5f, 0, 2));
    manager->UpdateObstacles(0.02f);
    ASSERT_TRUE(o->IsMoving());
    EXPECT_NE(-1, manager->GetObstacleCrowdHandle(index)) << "moving: avoided, not carved";
    EXPECT_EQ(-1, manager->GetObstacleCarveHandle(index));
    // The handle is fetched anew, because the obstacle left the crowd while it was carving and has
    // entered it again since.
    const dtCrowdObstacle* crowdObstacle =
        manager->GetCrowd()->getObstacle(manager->GetObstacleCrowdHandle(index));
    EXPECT_EQ(DT_CROWD_OBSTACLE_BOX, crowdObstacle->shape);
    EXPECT_EQ(Vector3f(2.5f, 0, 2), crowdObstacle->position);
    // Runs the rest of a frame with the obstacle still moving and registered; nothing is compared,
    // it only has to complete.
    manager->LateUpdate();
    manager->Update();

    o->RemoveFromManager();
    EXPECT_FALSE(o->IsRegistered());
}
