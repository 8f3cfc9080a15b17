// Mesh colliders: hulls on moving bodies, triangles on static and kinematic ones, the refused
// concave configurations and their message at the next step, the shared and the baked kit
// meshes under each kind of scale, and the mesh's deletion.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace phystest;

namespace
{
// A unit cube mesh (8 corners, 12 triangles) named "Crate".
Mesh* NewCube()
{
    Mesh* mesh = meshtest::NewMesh();
    mesh->SetName("Crate");
    std::vector<Vector3f> corners;
    // The bits of i pick the corner: bit 0 sets the sign of x, bit 1 of y, bit 2 of z. So i = 5
    // (binary 101) gives (0.5, -0.5, 0.5), and corner 0 is (-0.5, -0.5, -0.5), the one the scale
    // test looks up by index.
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    // Two triangles per face, in the order -z, +z, -y, +y, -x, +x. The order matters: the texture
    // coordinate test counts on triangle 1 having the corners 1, 2, 3.
    const uint16_t triangles[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->SetVertices(corners.data(), corners.size());
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangles, 36, 0, kPrimitiveTriangles);
    return mesh;
}

// Holds one cube mesh that every collider made by Collider() refers to, so a test can see whether
// colliders share the mesh's kit data or get their own. A test may destroy the mesh itself,
// provided it clears m_Mesh afterwards.
class MeshColliderTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // The bases are built before m_Mesh and the service is installed last, in the body.
    MeshColliderTest() : m_Mesh(NewCube()) { InstallPhysicsService(); }
    ~MeshColliderTest() override
    {
        // Null once a test has destroyed the mesh itself; without the check it would be destroyed
        // twice. This body runs before the PhysicsFixture base is torn down, so the mesh goes
        // first.
        if (m_Mesh != nullptr)
            Object::DestroySingleObject(m_Mesh);
        RemovePhysicsService();
    }
    // A mesh collider on a new object at a position and scale; activated unless asked not to.
    MeshCollider* Collider(const char* name, const Vector3f& position, const Vector3f& scale, bool convex,
                           bool withBody = false, bool kinematic = false)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        go->QueryComponentTransform()->SetLocalScale(scale);
        MeshCollider* collider = AddComponent<MeshCollider>(go);
        // The collider gets its mesh through an instance ID, not a pointer.
        PPtr<Mesh> reference;
        reference.SetInstanceID(m_Mesh->GetInstanceID());
        collider->SetSharedMesh(reference);
        collider->SetConvex(convex);
        // The kinematic flag counts only together with withBody; without a body it is ignored.
        if (withBody)
            AddComponent<Rigidbody>(go)->SetIsKinematic(kinematic);
        // Activation comes last, so the collider becomes active with its scale, mesh, convex flag
        // and body already set. Activating earlier would let it pass through half-finished
        // configurations, which could add messages to the ones the tests count.
        Activate(go);
        return collider;
    }
    // Owned by the fixture; null after a test has destroyed it.
    Mesh* m_Mesh;
};

const Vector3f kOne(1.0f, 1.0f, 1.0f);
} // namespace

TEST_F(MeshColliderTest, AHullFallsOntoATriangleFloor)
{
    // The unit cube scaled by (10, 1, 10) spans -5 to 5 in x and z, with its top at y = 0.5.
    MeshCollider* floor = Collider("floor", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f), false);
    ASSERT_NE(nullptr, floor->GetShape());
    EXPECT_EQ(physx::eTRIANGLEMESH, floor->GetShape()->getGeometryType());
    MeshCollider* box = Collider("box", Vector3f(0.0f, 3.0f, 0.0f), kOne, true, true);
    ASSERT_NE(nullptr, box->GetShape());
    EXPECT_EQ(physx::eCONVEXMESH, box->GetShape()->getGeometryType());
    // The hull is the one the mesh itself holds, not a copy made for this collider.
    EXPECT_EQ(m_Mesh->GetSharedPxConvexMesh(), box->GetShape()->getGeometry().convexMesh);
    // Steps enough for the box to fall and settle. Its lowest points start at 2.5, two units above
    // the floor's top; at rest its centre is 0.5 + 0.5 = 1.0, and the tolerance of 0.03 leaves
    // room for the solver's contact error.
    for (int i = 0; i < 200; ++i)
        Manager().FixedUpdate();
    EXPECT_NEAR(1.0f, box->GetGameObject().QueryComponentTransform()->GetPosition().y, 0.03f);

    // Rays hit the triangles and name the one they hit.
    RaycastHit hit;
    // At x = z = 2 the ray passes beside the box, which covers only about -0.5 to 0.5, and meets
    // the floor's top at 0.5.
    ASSERT_TRUE(Manager().Raycast(Ray(Vector3f(2.0f, 5.0f, 2.0f), Vector3f(0.0f, -1.0f, 0.0f)), 100.0f, hit,
                                  0xFFFFFFFFu, 0));
    EXPECT_EQ(floor, hit.collider);
    EXPECT_NEAR(0.5f, hit.point.y, 1e-3f);
    EXPECT_GE(hit.faceIndex, 0);
    EXPECT_LT(hit.faceIndex, 12);
}

TEST_F(MeshColliderTest, ConcaveShapesOnMovingBodiesAreRefusedAtTheNextStep)
{
    MeshCollider* moving = Collider("moving", Vector3f(0.0f, 0.0f, 0.0f), kOne, false, true, false);
    // The refusal is immediate, since there is no shape, but its message waits in the manager's
    // queue: one is deferred and none is logged yet.
    EXPECT_EQ(nullptr, moving->GetShape());
    EXPECT_EQ(1u, Manager().GetDeferredMessageCount());
    EXPECT_EQ(0, gotest::CountLogged("Non-convex MeshCollider"));
    Manager().FixedUpdate();
    EXPECT_EQ(1, gotest::CountLogged(
                     "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in "
                     "Zelva 5.\nIf you want to use a non-convex mesh either make the Rigidbody "
                     "kinematic or remove the Rigidbody component. Scene hierarchy path "
                     "\"moving\", Mesh asset path \"\" Mesh name \"Crate\""));
    // A second step must add nothing, which shows that the first one emptied the queue.
    Manager().FixedUpdate();
    EXPECT_EQ(1, gotest::CountLogged("Non-convex MeshCollider")) << "logged once per creation";

    // On a kinematic body the triangles are allowed.
    MeshCollider* kinematic = Collider("kinematic", Vector3f(5.0f, 0.0f, 0.0f), kOne, false, true, true);
    ASSERT_NE(nullptr, kinematic->GetShape());
    EXPECT_EQ(physx::eTRIANGLEMESH, kinematic->GetShape()->getGeometryType());

    // Concave triggers: refused both ways, the collider unchanged.
    kinematic->SetIsTrigger(true);
    // Unlike the refused body above, this one is logged by the setter itself, with no step in
    // between.
    EXPECT_FALSE(kinematic->GetIsTrigger());
    EXPECT_EQ(1, gotest::CountLogged("Triggers on concave MeshColliders are not supported"));
    // The same conflict from the other side: a convex trigger is valid, so here it is
    // SetConvex(false) that must be refused. The log is not cleared in between, so the count rises
    // from 1 to 2.
    MeshCollider* trigger = Collider("trigger", Vector3f(-5.0f, 0.0f, 0.0f), kOne, true);
    trigger->SetIsTrigger(true);
    ASSERT_TRUE(trigger->GetIsTrigger());
    trigger->SetConvex(false);
    EXPECT_TRUE(trigger->GetConvex());
    EXPECT_EQ(2, gotest::CountLogged("Triggers on concave MeshColliders are not supported"));
}

TEST_F(MeshColliderTest, ScalesShareTheMeshesKitMeshUnlessTheyMirrorOrSkew)
{
    // Taken before the first collider exists, when the cube has no kit mesh yet. The later counts
    // are relative to it, so kit meshes that exist for other reasons do not disturb them.
    const physx::PxU32 before = physx::PxGetNbMeshes();
    MeshCollider* a = Collider("a", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f), false);
    MeshCollider* b = Collider("b", Vector3f(5.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f), false);
    MeshCollider* stretched =
        Collider("stretched", Vector3f(10.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 3.0f), false);
    // One negative axis turns the cube inside out, which is what sets this collider apart from the
    // stretched one.
    MeshCollider* mirrored =
        Collider("mirrored", Vector3f(15.0f, 0.0f, 0.0f), Vector3f(2.0f, -1.0f, 1.0f), false);
    for (MeshCollider* c : {a, b, stretched, mirrored})
        ASSERT_NE(nullptr, c->GetShape());
    physx::PxTriangleMesh* shared = static_cast<physx::PxTriangleMesh*>(m_Mesh->GetSharedPxMesh());
    const physx::PxGeometry ga = a->GetShape()->getGeometry(), gb = b->GetShape()->getGeometry();
    EXPECT_EQ(shared, ga.triangleMesh);
    EXPECT_EQ(shared, gb.triangleMesh);
    // The shared mesh stays unscaled; the collider's scale travels in the shape's geometry, which
    // is how colliders of different sizes can use one mesh.
    EXPECT_EQ(2.0f, ga.scale.scale.y);
    EXPECT_TRUE(a->UsesSharedMesh());
    const physx::PxGeometry gs = stretched->GetShape()->getGeometry();
    EXPECT_EQ(shared, gs.triangleMesh) << "no rotation: the per-axis scale";
    EXPECT_EQ(3.0f, gs.scale.scale.z);

    const physx::PxGeometry gm = mirrored->GetShape()->getGeometry();
    EXPECT_FALSE(mirrored->UsesSharedMesh());
    EXPECT_NE(shared, gm.triangleMesh);
    // With the scale already in the points, the geometry's own scale must be 1, or it would be
    // applied twice. Corner 0 at (-0.5, -0.5, -0.5) times (2, -1, 1) becomes (-1, 0.5, -0.5).
    EXPECT_EQ(1.0f, gm.scale.scale.x);
    EXPECT_EQ(1.0f, gm.scale.scale.y);
    EXPECT_EQ(-0.5f * -1.0f, gm.triangleMesh->getVertices()[0].y) << "the scale is in the points";
    EXPECT_EQ(-0.5f * 2.0f, gm.triangleMesh->getVertices()[0].x);
    EXPECT_EQ(before + 2, physx::PxGetNbMeshes()) << "the shared mesh and the mirrored one";

    // Re-scaling the mirrored collider keeps one dedicated mesh; a plain scale returns it to
    // the shared one and lets the dedicated mesh go.
    Transform* t = mirrored->GetGameObject().QueryComponentTransform();
    // Every y here is negative, so each pass needs a newly baked mesh. At y = -3 corner 0 moves to
    // -0.5 * -3 = 1.5, while the unchanged count shows that the previous pass's mesh was released.
    for (float y : {-2.0f, -3.0f, -4.0f})
    {
        t->SetLocalScale(Vector3f(2.0f, y, 1.0f));
        EXPECT_EQ(before + 2, physx::PxGetNbMeshes()) << y;
        EXPECT_EQ(-0.5f * y, mirrored->GetShape()->getGeometry().triangleMesh->getVertices()[0].y);
    }
    t->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(mirrored->UsesSharedMesh());
    EXPECT_EQ(shared, mirrored->GetShape()->getGeometry().triangleMesh);
    EXPECT_EQ(before + 1, physx::PxGetNbMeshes());

    // The same reference again changes nothing; destroying the mesh releases every shape.
    physx::PxShape* shape = a->GetShape();
    PPtr<Mesh> same;
    same.SetInstanceID(m_Mesh->GetInstanceID());
    a->SetSharedMesh(same);
    // An identical shape pointer shows that the setter left the shape alone instead of rebuilding
    // it.
    EXPECT_EQ(shape, a->GetShape());
    Object::DestroySingleObject(m_Mesh);
    // Cleared so that the fixture's destructor does not destroy the mesh again.
    m_Mesh = nullptr;
    for (MeshCollider* c : {a, b, stretched, mirrored})
        EXPECT_EQ(nullptr, c->GetShape());
    // With the shapes gone, nothing holds the shared kit mesh either, so the count is back at its
    // start.
    EXPECT_EQ(before, physx::PxGetNbMeshes());
}

// A ray's hit on a mesh collider says where in its triangle it landed, so that its texture
// coordinate is the mesh's at the hit: a flat 2 x 1 quad of two triangles with uv = (x / 2, z),
// met straight down at (0.2, 0.7), reads (0.1, 0.7), through the scene's ray and through the
// collider's own. A mesh without uv reads (0, 0) and logs nothing.
TEST_F(MeshColliderTest, AHitsTextureCoordinateIsTheMeshsAtThePoint)
{
    struct Case
    {
        const char* name;
        bool uv;
        Vector2f expected;
    };
    const Case cases[] = {{"with uv", true, Vector2f(0.1f, 0.7f)},
                          {"without uv", false, Vector2f(0.0f, 0.0f)}};
    float place = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The quads stand at x = 10 and x = 20 and are 2 wide, so neither case's ray can meet the
        // other's collider.
        place += 10.0f;
        Mesh* quad = meshtest::NewMesh();
        const Vector3f corners[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f),
                                    Vector3f(2.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
        quad->SetVertices(corners, 4);
        if (c.uv)
        {
            std::vector<Vector2f> uvs;
            for (const Vector3f& corner : corners)
                uvs.push_back(Vector2f(corner.x / 2.0f, corner.z));
            quad->SetUv(0, uvs.data(), uvs.size());
        }
        // The diagonal from corner 0 to corner 2 splits the quad along z = x / 2. The point (0.2,
        // 0.7) lies above it, since 0.7 > 0.1, so triangle 0 is hit. Both triangles are wound to
        // face up, towards the ray.
        const uint16_t triangles[] = {0, 3, 2, 0, 2, 1};
        quad->SetSubMeshCount(1, false);
        quad->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
        Zelva::GameObject* go = Keep(NewBody("canvas", Vector3f(place, 0.0f, 0.0f)));
        MeshCollider* collider = AddComponent<MeshCollider>(go);
        PPtr<Mesh> reference;
        reference.SetInstanceID(quad->GetInstanceID());
        collider->SetSharedMesh(reference);
        Activate(go);
        // Cleared after the setup, so the check for an empty log further down covers the ray
        // queries and the texture lookup only.
        objtest::LoggedMessages().clear();

        const Ray ray(Vector3f(place + 0.2f, 5.0f, 0.7f), Vector3f(0.0f, -1.0f, 0.0f));
        RaycastHit hit;
        ASSERT_TRUE(Manager().Raycast(ray, 100.0f, hit, 0xFFFFFFFFu, 0));
        EXPECT_EQ(collider, hit.collider);
        EXPECT_EQ(0, hit.faceIndex) << "the first triangle holds the point";
        EXPECT_NEAR(0.0f, Magnitude(hit.point - Vector3f(place + 0.2f, 0.0f, 0.7f)), 1e-4f);
        // Corners 0, 3, 2 weighted (1 - u - v), u, v: 0.3, 0.6, 0.1.
        EXPECT_NEAR(0.6f, hit.barycentric[0], 1e-4f);
        EXPECT_NEAR(0.1f, hit.barycentric[1], 1e-4f);
        // The weights 0.3, 0.6, 0.1 on the UVs (0, 0), (0, 1), (1, 1) of corners 0, 3, 2 give
        // (0.1, 0.7).
        const Vector2f uv =
            CalculateRaycastTexCoord(hit.collider, Vector2f(hit.barycentric[0], hit.barycentric[1]),
                                     hit.point, static_cast<uint32_t>(hit.faceIndex), 0);
        EXPECT_NEAR(c.expected.x, uv.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, uv.y, 1e-4f);

        // The collider's own ray takes another path than the scene's and must report the same
        // triangle and weights.
        Collider::RaycastHitRecord own;
        ASSERT_TRUE(collider->Raycast(ray.GetOrigin(), ray.GetDirection(), 100.0f, own));
        EXPECT_EQ(0, own.faceIndex);
        EXPECT_NEAR(hit.barycentric[0], own.barycentric[0], 1e-5f);
        EXPECT_NEAR(hit.barycentric[1], own.barycentric[1], 1e-5f);
        EXPECT_TRUE(objtest::LoggedMessages().empty());

        // The fixture destroys only m_Mesh, so each pass destroys the quad it made.
        Object::DestroySingleObject(quad);
    }
}

// Other modules read a mesh collider's and a mesh filter's mesh through the service.
TEST_F(MeshColliderTest, TheServiceNamesTheMeshOfAColliderAndOfAFilter)
{
    MeshCollider* collider = Collider("rock", Vector3f(0.0f, 0.0f, 0.0f), kOne, false);
    IPhysics* service = GetIPhysics();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(m_Mesh->GetInstanceID(), service->GetMeshColliderMeshID(*collider));
    MeshFilter* filter = AddComponent<MeshFilter>(&collider->GetGameObject());
    PPtr<Mesh> reference;
    reference.SetInstanceID(m_Mesh->GetInstanceID());
    filter->SetSharedMesh(reference);
    EXPECT_EQ(m_Mesh->GetInstanceID(), service->GetMeshFilterMeshID(*filter));
    // Each query is handed the other's component type, so the service has to check the type and
    // answer 0 instead of reading a mesh from it.
    EXPECT_EQ(0, service->GetMeshFilterMeshID(*collider)) << "another component has none";
    EXPECT_EQ(0, service->GetMeshColliderMeshID(*filter));
}

// A mesh collider's hit blends the hit triangle's UVs by its barycentric coordinate; the
// second set serves channel 1 only when the mesh has it.
TEST_F(MeshColliderTest, AHitsTextureCoordinateComesFromItsTriangle)
{
    std::vector<Vector2f> uvs;
    // Corner i gets the UV (i, 10 * i), so the blended value tells which corners were used and
    // with what weights.
    for (int i = 0; i < 8; ++i)
        uvs.push_back(Vector2f(static_cast<float>(i), 10.0f * static_cast<float>(i)));
    m_Mesh->SetUv(0, uvs.data(), uvs.size());
    MeshCollider* collider = Collider("rock", Vector3f(0.0f, 0.0f, 0.0f), kOne, false);
    const Vector2f barycentric(0.25f, 0.5f);
    // The cube's centre, which lies on none of its triangles: the expected UV can come only from
    // the triangle index and the barycentric coordinate.
    const Vector3f point(0.0f, 0.0f, 0.0f);
    // Triangle 1 has the corners 1, 2, 3: 1 * 0.25 + 2 * 0.25 + 3 * 0.5 = 2.25.
    const Vector2f uv = CalculateRaycastTexCoord(collider, barycentric, point, 1, 0);
    EXPECT_FLOAT_EQ(2.25f, uv.x);
    EXPECT_FLOAT_EQ(22.5f, uv.y);
    EXPECT_EQ(uv, CalculateRaycastTexCoord(collider, barycentric, point, 1, 1)) << "no second set: the first";
    // Index 99 is past the cube's 12 triangles; it yields zero instead of reading beyond the index
    // data, and so does a null collider.
    EXPECT_EQ(Vector2f(0.0f, 0.0f), CalculateRaycastTexCoord(collider, barycentric, point, 99, 0))
        << "no such triangle";
    EXPECT_EQ(Vector2f(0.0f, 0.0f), CalculateRaycastTexCoord(nullptr, barycentric, point, 1, 0));
}
