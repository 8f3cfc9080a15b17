// Sphere and capsule overlaps against the exact shapes of colliders: corners, edges and faces
// of boxes, convex and concave meshes, and the caps and sides of capsules, each probed just
// inside and just outside.

#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace phystest;

namespace
{
// Stands a box, a capsule, a concave mesh and a convex hull 100 units apart, brings a sphere
// within a few hundredths of a unit of a chosen surface point, and checks that CheckSphere,
// OverlapSphere and CheckCapsule agree on whether it touches. The mesh colliders share one cube
// mesh, made before the physics service is installed and destroyed before the service is removed.
// A second test aims zero and NaN probes at a box and expects nothing back.
class PhysicsOverlapTest : public ::testing::Test, public PhysicsFixture
{
protected:
    PhysicsOverlapTest() : m_Mesh(NewUnitCubeMesh()) { InstallPhysicsService(); }
    ~PhysicsOverlapTest() override
    {
        Object::DestroySingleObject(m_Mesh);
        RemovePhysicsService();
    }
    Collider* MeshAt(const Vector3f& position, bool convex)
    {
        Zelva::GameObject* go = Keep(NewBody(convex ? "hull" : "mesh", position));
        MeshCollider* collider = AddComponent<MeshCollider>(go);
        PPtr<Mesh> reference;
        // The collider refers to the mesh by instance ID, so m_Mesh has to stay alive while the
        // collider uses it.
        reference.SetInstanceID(m_Mesh->GetInstanceID());
        collider->SetSharedMesh(reference);
        // The same cube is tested either as its triangles or as a convex hull; mesh and flag are
        // both set before Activate.
        collider->SetConvex(convex);
        Activate(go);
        return collider;
    }
    // The collider goes live with its default dimensions, so whatever a caller sets on the
    // returned pointer changes an already active shape.
    template <class T> T* PrimitiveAt(const char* name, const Vector3f& position)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        T* collider = AddComponent<T>(go);
        Activate(go);
        return collider;
    }

    Mesh* m_Mesh;
};

// There is no guard for a zero vector, so callers must pass one with length.
Vector3f Unit(const Vector3f& v)
{
    return v / Magnitude(v);
}
} // namespace

TEST_F(PhysicsOverlapTest, SpheresAndCapsulesMeetCornersEdgesAndFacesExactly)
{
    // Each collider stands far from the others; the probes are placed relative to it.
    const Vector3f boxAt(0.0f, 0.0f, 0.0f), capsuleAt(100.0f, 0.0f, 0.0f), meshAt(200.0f, 0.0f, 0.0f),
        hullAt(300.0f, 0.0f, 0.0f);
    Collider* box = PrimitiveAt<BoxCollider>("box", boxAt);
    // A unit capsule along y: radius 0.5, its segment from y -0.5 to 0.5.
    auto* capsule = PrimitiveAt<CapsuleCollider>("capsule", capsuleAt);
    // Height counts the caps: 2.0 / 2 - 0.5 leaves the segment ends at y = ±0.5 and the tips at y
    // = ±1, where the tip cases probe. It is set after activation, so those cases also need the
    // live shape to follow the change.
    capsule->SetHeight(2.0f);
    Collider* mesh = MeshAt(meshAt, false);
    Collider* hull = MeshAt(hullAt, true);

    const Vector3f corner(0.5f, 0.5f, 0.5f), edge(0.5f, 0.5f, 0.0f), face(0.5f, 0.0f, 0.0f);
    // A point at 45 degrees on the upper cap: 0.5 / sqrt(2) is about 0.354, so (0.354, 0.854, 0)
    // lies exactly 0.5 from the cap's centre at (0, 0.5, 0).
    const float diagonal = 0.5f / std::sqrt(2.0f);
    struct Case
    {
        const char* name;
        Collider* target;
        Vector3f at;      // the target's place
        Vector3f feature; // the surface point probed, from the target's place
        Vector3f outward; // the direction the probe lies in from the feature
        float radius;
        float gap; // the probe's surface from the feature: negative inside
    } cases[] = {
        // A box corner 0.028 inside a sphere of radius 1.5 at (1.35, 1.35, 1.35).
        {"box corner, the reported sphere", box, boxAt, corner, Unit(corner), 1.5f,
         Magnitude(Vector3f(0.85f, 0.85f, 0.85f)) - 1.5f},
        {"box corner just inside", box, boxAt, corner, Unit(corner), 0.3f, -0.005f},
        {"box corner just outside", box, boxAt, corner, Unit(corner), 0.3f, 0.005f},
        {"box edge just inside", box, boxAt, edge, Unit(edge), 0.3f, -0.005f},
        {"box edge just outside", box, boxAt, edge, Unit(edge), 0.3f, 0.005f},
        {"box face just inside", box, boxAt, face, Unit(face), 0.3f, -0.001f},
        {"box face just outside", box, boxAt, face, Unit(face), 0.3f, 0.001f},
        {"capsule tip just inside", capsule, capsuleAt, Vector3f(0.0f, 1.0f, 0.0f),
         Vector3f(0.0f, 1.0f, 0.0f), 0.3f, -0.005f},
        {"capsule tip just outside", capsule, capsuleAt, Vector3f(0.0f, 1.0f, 0.0f),
         Vector3f(0.0f, 1.0f, 0.0f), 0.3f, 0.005f},
        {"capsule cap just inside", capsule, capsuleAt, Vector3f(diagonal, 0.5f + diagonal, 0.0f),
         Unit(Vector3f(1.0f, 1.0f, 0.0f)), 0.3f, -0.005f},
        {"capsule cap just outside", capsule, capsuleAt, Vector3f(diagonal, 0.5f + diagonal, 0.0f),
         Unit(Vector3f(1.0f, 1.0f, 0.0f)), 0.3f, 0.005f},
        {"capsule side just inside", capsule, capsuleAt, face, Unit(face), 0.3f, -0.001f},
        {"capsule side just outside", capsule, capsuleAt, face, Unit(face), 0.3f, 0.001f},
        {"mesh corner just inside", mesh, meshAt, corner, Unit(corner), 0.3f, -0.005f},
        {"mesh corner just outside", mesh, meshAt, corner, Unit(corner), 0.3f, 0.005f},
        {"mesh edge just inside", mesh, meshAt, edge, Unit(edge), 0.3f, -0.005f},
        {"mesh edge just outside", mesh, meshAt, edge, Unit(edge), 0.3f, 0.005f},
        {"mesh face just inside", mesh, meshAt, face, Unit(face), 0.3f, -0.001f},
        {"mesh face just outside", mesh, meshAt, face, Unit(face), 0.3f, 0.001f},
        {"hull corner just inside", hull, hullAt, corner, Unit(corner), 0.3f, -0.005f},
        {"hull corner just outside", hull, hullAt, corner, Unit(corner), 0.3f, 0.005f},
        {"hull edge just inside", hull, hullAt, edge, Unit(edge), 0.3f, -0.005f},
        {"hull edge just outside", hull, hullAt, edge, Unit(edge), 0.3f, 0.005f},
        {"hull face just inside", hull, hullAt, face, Unit(face), 0.3f, -0.001f},
        {"hull face just outside", hull, hullAt, face, Unit(face), 0.3f, 0.001f},
    };
    PhysicsManager& manager = Manager();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No case has a gap of exactly zero, so mere touching is left undecided.
        const bool inside = c.gap < 0.0f;
        // The centre sits radius + gap from the feature. A gap of -0.005 with radius 0.3 puts it
        // 0.295 away, so the sphere reaches 0.005 past the surface. In the first case the distance
        // is about 1.472, or 0.85 along each axis, which gives (1.35, 1.35, 1.35).
        const Vector3f centre = c.at + c.feature + c.outward * (c.radius + c.gap);
        EXPECT_EQ(inside, manager.CheckSphere(centre, c.radius, 0xFFFFFFFFu, 0));
        const std::vector<Collider*>& found = manager.OverlapSphere(centre, c.radius, 0xFFFFFFFFu, 0);
        // Comparing whole vectors also fails on a duplicate or on a collider other than the
        // target.
        EXPECT_EQ(inside ? std::vector<Collider*>{c.target} : std::vector<Collider*>{}, found);
        // A capsule probe whose nearest end is the sphere: its segment points away.
        const Vector3f far = centre + c.outward * 0.5f;
        // The second end lies 0.5 further out, so the capsule comes no nearer to the target than
        // the sphere did and must give the same answer.
        EXPECT_EQ(inside, manager.CheckCapsule(centre, far, c.radius, 0xFFFFFFFFu, 0));
    }
}

TEST_F(PhysicsOverlapTest, DegenerateProbesFindNothing)
{
    // The box surrounds the origin, so an empty answer comes from the degenerate probe and not
    // from an empty scene.
    PrimitiveAt<BoxCollider>("box", Vector3f(0.0f, 0.0f, 0.0f));
    PhysicsManager& manager = Manager();
    const float nan = std::nanf("");
    // A zero radius finds nothing even though its centre is inside the box.
    EXPECT_FALSE(manager.CheckSphere(Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0xFFFFFFFFu, 0));
    EXPECT_FALSE(manager.CheckSphere(Vector3f(0.0f, 0.0f, 0.0f), nan, 0xFFFFFFFFu, 0));
    // One NaN coordinate is enough to void the probe, although the radius is valid.
    EXPECT_TRUE(manager.OverlapSphere(Vector3f(nan, 0.0f, 0.0f), 1.0f, 0xFFFFFFFFu, 0).empty());
    EXPECT_TRUE(manager.OverlapSphere(Vector3f(0.0f, 0.0f, 0.0f), nan, 0xFFFFFFFFu, 0).empty());
}
