// The cloth component over the kit's particle cloth: initialisation from the skinned mesh
// renderer's mesh and its refusals, the setters' clamps, fading out, the renderer's hand-off
// with the write-back into its vertex bytes, and the stored form.

#include "Platform/PhysicsKit/PxCloth.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
// A flat grid of n x n vertices, spacing 0.25, in the x-z plane, two triangles per cell.
Mesh* NewGrid(int n)
{
    Mesh* mesh = meshtest::NewMesh();
    mesh->SetName("Sheet");
    // Points go in row by row, so vertex i has column i % n and row i / n. For n = 3, vertex 7
    // lies at x = 0.25, z = 0.5. Tests further down rely on this order when they pin the row z = 0
    // as the indices below 3, and when they lay out skinned bytes by hand to match the mesh.
    std::vector<Vector3f> points;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            points.push_back(Vector3f(0.25f * x, 0.0f, 0.25f * z));
    std::vector<uint16_t> triangles;
    // The last row and the last column start no cell, so there are (n - 1) x (n - 1) cells. A grid
    // of n = 4 has 9 cells and 18 triangles.
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x)
        {
            // The corners of the cell are a and b on this row, c and d on the next. In a 3 x 3
            // grid the first cell has a = 0, b = 1, c = 3 and d = 4, which gives the triangles 0,
            // 3, 1 and 1, 3, 4. The indices are 16 bits wide, so n may be 256 at most.
            const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n),
                           d = uint16_t(c + 1);
            // Both triangles share the diagonal from b to c and wind the same way, so their
            // normals agree. Turning only one of them round would make the normals cancel at the
            // vertices the two share.
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    mesh->SetVertices(points.data(), points.size());
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
    mesh->SetIsReadable(true);
    return mesh;
}

// Fixture that owns the meshes of a test, while the game objects go to PhysicsFixture through
// Keep. Its destructor body runs before the PhysicsFixture base is destroyed, so the meshes are
// destroyed while that base is still whole. A test must not destroy a mesh that is in m_Meshes.
class ClothTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // The log is shared between tests, and many of them expect a message exactly once, so it has
    // to start empty.
    ClothTest() { objtest::LoggedMessages().clear(); }
    ~ClothTest() override
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
    }
    Mesh* Grid(int n)
    {
        m_Meshes.push_back(NewGrid(n));
        return m_Meshes.back();
    }
    // A cloth on a skinned mesh renderer of the mesh (none without one), activated.
    Cloth* NewCloth(Mesh* mesh, Zelva::GameObject** out = nullptr, bool withRenderer = true)
    {
        // The order matters: the renderer and its mesh are in place before the cloth is added, and
        // activation comes last, so the cloth finds its mesh when it is built. The height of 5 is
        // not arbitrary either, as the world bounds test computes its expected box from it.
        Zelva::GameObject* go = Keep(NewBody("sheet", Vector3f(0.0f, 5.0f, 0.0f)));
        if (withRenderer)
            AddComponent<SkinnedMeshRenderer>(go)->SetMesh(mesh);
        Cloth* cloth = AddComponent<Cloth>(go);
        Activate(go);
        if (out != nullptr)
            *out = go;
        return cloth;
    }
    std::vector<Mesh*> m_Meshes;
};

// A time manager with a fixed frame step for the late updates.
class ScopedTime
{
public:
    ScopedTime()
    {
        // The manager is completely set up before it is stored in the context, so nothing can
        // fetch a half-initialised one from there. Code that runs late updates reads its frame
        // step through that slot.
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    ~ScopedTime()
    {
        // The slot is cleared before the manager is destroyed, so the context never holds a
        // dangling pointer. It is set to null and not to an earlier manager, so two of these
        // objects must not be nested.
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
    }
    float DeltaTime() const { return m_Time->GetDeltaTime(); }

private:
    TimeManager* m_Time;
};
} // namespace

TEST_F(ClothTest, AGridBecomesAClothOfItsWeldedVerticesInTheClothScene)
{
    Cloth* cloth = NewCloth(Grid(4));
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    // No two grid points coincide, so welding removes nothing and the 4 x 4 vertices give 16
    // particles.
    EXPECT_EQ(16u, cloth->GetKitCloth()->getNbParticles());
    // This check is fatal because the next lines index into the list, which would read past its
    // end if it were short.
    ASSERT_EQ(16u, cloth->GetCoefficients().size());
    EXPECT_EQ(FLT_MAX, cloth->GetCoefficients()[3].maxDistance) << "new particles move freely";
    EXPECT_EQ(FLT_MAX, cloth->GetCoefficients()[3].collisionSphereDistance);
    EXPECT_EQ(GetClothScene(), cloth->GetKitCloth()->getScene());
    // The kit cloth points back to its component, so code that holds only the kit object can find
    // its owner.
    EXPECT_EQ(cloth, cloth->GetKitCloth()->userData);
    // The face normals of the grid point up: (c - a) x (b - a) of each (a, c, b) triangle.
    ASSERT_EQ(16u, cloth->GetNormals().size());
    // Vertex 5 is in column 1 of row 1, an inner vertex whose normal is built from the triangles
    // all round it.
    EXPECT_NEAR(1.0f, cloth->GetNormals()[5].y, 1e-5f);
    // The default settings reached the kit cloth.
    EXPECT_FLOAT_EQ(120.0f, cloth->GetKitCloth()->getSolverFrequency());
    EXPECT_FLOAT_EQ(0.5f, cloth->GetKitCloth()->getFrictionCoefficient());
    // The grid's 9 cells make 18 triangles. The factor and the divisor of 2 cancel, so the
    // expected number is 18.
    EXPECT_EQ(18u * 2u / 2u, cloth->GetKitCloth()->getNbVirtualParticles()) << "one per triangle";
}

TEST_F(ClothTest, InitialisationRefusalsLeaveNoKitCloth)
{
    // No renderer.
    Cloth* lone = NewCloth(nullptr, nullptr, false);
    EXPECT_EQ(nullptr, lone->GetKitCloth());
    EXPECT_EQ(1, gotest::CountLogged("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));

    // Every particle pinned: after the coefficients are stored, a re-activation refuses.
    Zelva::GameObject* go = nullptr;
    Cloth* pinned = NewCloth(Grid(3), &go);
    ASSERT_NE(nullptr, pinned->GetKitCloth());
    // SetCoefficients takes a bare pointer without a count, so the array must hold one entry per
    // particle. Sizing it from the component's own list keeps the two equal.
    std::vector<ClothConstrainCoefficients> zero(pinned->GetCoefficients().size());
    for (ClothConstrainCoefficients& c : zero)
        c.maxDistance = 0.0f;
    pinned->SetCoefficients(zero.data());
    // The refusal belongs to building the cloth, so the object is taken through a deactivation and
    // an activation to have it built again. The coefficients have to survive the release of the
    // kit cloth for the second build to see them.
    go->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(nullptr, pinned->GetKitCloth()) << "deactivation releases the kit cloth";
    Activate(go);
    EXPECT_EQ(nullptr, pinned->GetKitCloth());
    EXPECT_EQ(1,
              gotest::CountLogged("All cloth particles are fixed so the Cloth component is not initialized"));

    // 65536 distinct vertices: more particles than a 16-bit map can address.
    Mesh* big = meshtest::NewMesh();
    m_Meshes.push_back(big);
    std::vector<Vector3f> points;
    // Each i gives its own point, from (0, 0, 0) up to (255, 0, 255) for i = 65535, so welding
    // cannot bring the number down. One particle fewer would still fit the indices 0 to 65535.
    for (int i = 0; i < 65536; ++i)
        points.push_back(Vector3f(float(i % 256), 0.0f, float(i / 256)));
    // One triangle with an area is enough: its corners are (0, 0, 0), (0, 0, 1) and (1, 0, 0), so
    // the index data gives no cause of its own for a refusal.
    const uint16_t triangle[] = {0, 256, 1};
    big->SetVertices(points.data(), points.size());
    big->SetSubMeshCount(1, false);
    big->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    big->SetIsReadable(true);
    Cloth* huge = NewCloth(big);
    EXPECT_EQ(nullptr, huge->GetKitCloth());
    EXPECT_EQ(1, gotest::CountLogged("Cannot initialize Cloth: Unable to extract collision mesh"));
}

TEST_F(ClothTest, SettersClampWithTheirMessages)
{
    Cloth* cloth = NewCloth(Grid(3));
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    // Pairs a setter with its getter through member pointers, so that one loop can check every
    // float property the same way. The value goes in by set, and expected is what get must return
    // afterwards.
    struct Case
    {
        const char* name;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value, expected;
        const char* message; // or null
    };
    // The rows go past both ends of the ranges. Damping 0.3 is the row inside its range: it must
    // be kept as it is and log nothing. Stretching stiffness has 0 outside its range, unlike the
    // others, so its row for 0 expects a message as well.
    const Case cases[] = {
        {"stretching 0", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f,
         "value must be greater than 0"},
        {"stretching 2", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 2.0f, 1.0f,
         "value must be smaller than or equal to 1"},
        {"bending -1", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -1.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {"damping 0.3", &Cloth::SetDamping, &Cloth::GetDamping, 0.3f, 0.3f, nullptr},
        {"friction 1.5", &Cloth::SetFriction, &Cloth::GetFriction, 1.5f, 1.0f,
         "value must be smaller than or equal to 1"},
        {"mass scale -2", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {"sleep -1", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f,
         "value must be greater than or equal to 0"},
        // Not a number (from a stored file or a script) falls below every range.
        {"damping NaN", &Cloth::SetDamping, &Cloth::GetDamping, NAN, 0.0f,
         "value must be greater than or equal to 0"},
        {"stretching NaN", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, NAN, 0.0f,
         "value must be greater than 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several rows share a message text, such as stretching 2 and friction 1.5, so without
        // this the count would grow from row to row.
        objtest::LoggedMessages().clear();
        (cloth->*c.set)(c.value);
        // The comparison is exact. A NaN that got through the clamp would fail here too, because
        // NaN equals nothing, not even itself.
        EXPECT_EQ(c.expected, (cloth->*c.get)());
        if (c.message != nullptr)
            EXPECT_EQ(1, gotest::CountLogged(c.message));
        else
            EXPECT_TRUE(objtest::LoggedMessages().empty());
    }
    // Applied to the kit: stretching 0 in both stretch phases, the damping on every axis.
    cloth->SetStretchingStiffness(0.0f);
    // The NaN row of the loop left the damping at 0, so a value other than 0 is set before the
    // kit's copy is read.
    cloth->SetDamping(0.3f);
    EXPECT_EQ(0.0f,
              cloth->GetKitCloth()->getStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL).stiffness);
    EXPECT_EQ(0.0f,
              cloth->GetKitCloth()->getStretchConfig(physx::PxClothFabricPhaseType::eHORIZONTAL).stiffness);
    EXPECT_FLOAT_EQ(0.3f, cloth->GetKitCloth()->getDampingCoefficient().y);
    objtest::LoggedMessages().clear();
    // The frequency is unsigned, so 0 is the only value below its minimum of 1.
    cloth->SetSolverFrequency(0);
    EXPECT_EQ(1u, cloth->GetSolverFrequency());
    EXPECT_EQ(1, gotest::CountLogged("value must be greater than or equal to 1"));
    EXPECT_FLOAT_EQ(1.0f, cloth->GetKitCloth()->getSolverFrequency());
}

TEST_F(ClothTest, FadingOutOverHalfASecondDisablesTheComponent)
{
    // The fade advances by the time manager's frame step, so the manager has to exist before the
    // first late update.
    ScopedTime time;
    const float dt = time.DeltaTime();
    ASSERT_GT(dt, 0.0f);
    Cloth* cloth = NewCloth(Grid(3));
    // This fade-out is replaced by the fade-in that follows, with no late update between them. The
    // weight of 1 after the first update shows that the later request is the one that counts.
    cloth->SetEnabledFading(false, 0.5f);
    // The weight starts at 0 (faded in from the skinned pose): fade it in first.
    cloth->SetEnabledFading(true, 0.0f);
    cloth->LateUpdate();
    EXPECT_EQ(1.0f, cloth->GetFadeWeight());
    cloth->SetEnabledFading(false, 0.5f);
    // Adding 0.5 before the cast rounds to the nearest whole number of frames, so that a quotient
    // like 24.9999 does not lose one. With a step of 0.02 this gives 25 frames, and the loop below
    // runs 24 of them.
    const int frames = int(0.5f / dt + 0.5f);
    for (int i = 0; i + 1 < frames; ++i)
        cloth->LateUpdate();
    EXPECT_TRUE(cloth->GetEnabled()) << "one frame before half a second has passed";
    // Each update takes dt / 0.5 off the weight, so with one frame left exactly that share
    // remains. For a step of 0.02 it is 0.04.
    EXPECT_NEAR(dt / 0.5f, cloth->GetFadeWeight(), 1e-4f);
    cloth->LateUpdate();
    // The last update has to end at exactly 0, with rounding errors neither leaving a remainder
    // nor taking the weight below zero.
    EXPECT_EQ(0.0f, cloth->GetFadeWeight());
    EXPECT_FALSE(cloth->GetEnabled());
    EXPECT_TRUE(cloth->GetKitCloth()->isSleeping()) << "a disabled cloth is put to sleep";
}

TEST_F(ClothTest, TheHandOffPinsWhatIsPinnedAndWritesTheSimulationBack)
{
    // GetIPhysics returns the installed service, so this comes before the hand-off, and the
    // service is removed again at the end so that it does not stay for the next test.
    InstallPhysicsService();
    Cloth* cloth = NewCloth(Grid(3));
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    // Row z = 0 pinned; the rest may fall 1 unit at most.
    std::vector<ClothConstrainCoefficients> coefficients(cloth->GetCoefficients().size());
    // Indices 0 to 2 are the row z = 0. A max distance of 0 pins a particle to its skinned
    // position, while 1 lets it move that far from it.
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i].maxDistance = i < 3 ? 0.0f : 1.0f;
    cloth->SetCoefficients(coefficients.data());
    // Faded in at once (a cloth starts from the skinned pose and fades in).
    cloth->SetEnabledFading(true, 0.0f);
    cloth->LateUpdate();
    // The renderer's vertex bytes: position then normal, 24 bytes a vertex, in the root's frame.
    std::vector<uint8_t> bytes(9 * 24);
    for (int v = 0; v < 9; ++v)
    {
        const Vector3f p(0.25f * (v % 3), 0.0f, 0.25f * (v / 3)), n(0.0f, -1.0f, 0.0f);
        std::memcpy(&bytes[v * 24], &p, 12);
        std::memcpy(&bytes[v * 24 + 12], &n, 12);
    }
    IPhysics* service = GetIPhysics();
    ASSERT_NE(nullptr, service);
    // Each frame goes hand-off, step, write-back, and the order is needed. The hand-off tells the
    // cloth where the vertex bytes are, the step moves the particles, and WriteBack, which takes
    // no arguments, stores the result through the pointers kept from the hand-off. The bytes must
    // therefore stay alive and in place until WriteBack has run.
    for (int frame = 0; frame < 60; ++frame)
    {
        service->ClothSkinning(cloth, bytes.data(), bytes.data() + 12, 24, false);
        cloth->GetKitCloth()->step(1.0f / 60.0f, physx::PxVec3(0.0f, -9.81f, 0.0f));
        cloth->WriteBack();
    }
    // Reads the height out of the renderer's bytes and not out of the cloth, so the checks below
    // cover the write-back itself. The copy avoids reading a byte buffer through a float pointer.
    auto y = [&](int v)
    {
        Vector3f p;
        std::memcpy(&p, &bytes[v * 24], 12);
        return p.y;
    };
    EXPECT_NEAR(0.0f, y(1), 1e-5f) << "a pinned vertex stays";
    EXPECT_LT(y(7), -0.05f) << "a free vertex falls";
    EXPECT_GE(y(7), -1.0f - 1e-4f) << "but no further than its max distance";
    // Compared exactly, because both are meant to be the same stored float and not two separate
    // computations.
    EXPECT_EQ(cloth->GetVertices()[7].y, y(7)) << "the script-visible vertices are the written ones";
    RemovePhysicsService();
}

TEST_F(ClothTest, StoredCoefficientsAreOwnedCopies)
{
    Cloth* cloth = NewCloth(Grid(2));
    // Only entry 2 is changed. The other fields keep their default values, so the check on
    // collisionSphereDistance below shows that an untouched field survives storing as well.
    std::vector<ClothConstrainCoefficients> coefficients(4);
    coefficients[2].maxDistance = 0.25f;
    cloth->SetCoefficients(coefficients.data());
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBytes(buffer, *cloth, 0);
    // The copy is produced without a game object and is never activated. Its coefficients can
    // therefore come only from the stored bytes and not from building a cloth over a mesh.
    Cloth* copy = static_cast<Cloth*>(
        Object::Produce(Cloth::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    ReadObjectFromBytes(*copy, buffer, 0);
    // The stored bytes are gone; the copy keeps its own coefficients.
    std::fill(buffer.begin(), buffer.end(), uint8_t(0xFF));
    ASSERT_EQ(4u, copy->GetCoefficients().size());
    // If the copy still pointed into the buffer, this float would now consist of 0xFF bytes. That
    // pattern is a NaN, so the comparison would fail.
    EXPECT_EQ(0.25f, copy->GetCoefficients()[2].maxDistance);
    EXPECT_EQ(FLT_MAX, copy->GetCoefficients()[2].collisionSphereDistance);
    // Nothing else owns the copy, since it was not added to an object given to Keep, so it is
    // destroyed by hand.
    Object::DestroySingleObject(copy);
}

TEST_F(ClothTest, AnotherMeshInTheRendererRebuildsTheClothWithFreshCoefficients)
{
    Zelva::GameObject* go = nullptr;
    Cloth* cloth = NewCloth(Grid(3), &go);
    // In spite of the name, the particles are only limited to 0.5 here. That value differs from
    // the unlimited default, so coefficients left over from the old cloth would show in the last
    // check.
    std::vector<ClothConstrainCoefficients> pinned(9);
    for (ClothConstrainCoefficients& c : pinned)
        c.maxDistance = 0.5f;
    cloth->SetCoefficients(pinned.data());
    go->QueryComponent<SkinnedMeshRenderer>()->SetMesh(Grid(4));
    // The buffer is sized for the new mesh: 16 vertices with a position of 12 bytes each and no
    // normals. All positions are zero, which is enough here because only the counts and the
    // coefficients are looked at.
    std::vector<uint8_t> bytes(16 * 12, 0);
    cloth->ProcessSkinnedVertices(bytes.data(), nullptr, 12, false);
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    EXPECT_EQ(16u, cloth->GetKitCloth()->getNbParticles());
    ASSERT_EQ(16u, cloth->GetCoefficients().size());
    EXPECT_EQ(FLT_MAX, cloth->GetCoefficients()[0].maxDistance) << "the old coefficients were emptied";
}

TEST_F(ClothTest, RootMotionDragsOnlyAPinnedCloth)
{
    ScopedTime time;
    struct Case
    {
        const char* name;
        float maxDistance;
        bool dragged;
    };
    const Case cases[] = {{"free", FLT_MAX, false}, {"pinned corner", 0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        Mesh* mesh = Grid(3);
        Cloth* cloth = NewCloth(mesh, &go);
        std::vector<ClothConstrainCoefficients> coefficients(9);
        // Only particle 0 differs between the two cases. FLT_MAX leaves it unlimited like the
        // rest, so the first case has no pinned particle at all, while one zero is enough to make
        // the second a pinned cloth.
        coefficients[0].maxDistance = c.maxDistance;
        cloth->SetCoefficients(coefficients.data());
        // Re-activation rebuilds the cloth with this particle pinned (or not).
        go->Deactivate(Zelva::kNormalDeactivate);
        Activate(go);
        ASSERT_NE(nullptr, cloth->GetKitCloth());
        // This late update comes before the move so that the cloth has the old position to measure
        // from. The next one then sees a motion of 1 unit along x.
        cloth->LateUpdate();
        go->QueryComponentTransform()->SetPosition(Vector3f(1.0f, 5.0f, 0.0f));
        cloth->LateUpdate();
        const physx::PxVec3 a = cloth->GetKitCloth()->getExternalAcceleration();
        // The free cloth must get exactly no acceleration along x, and the pinned one some. The
        // direction is then checked on its own: a move towards +x has to push the particles
        // towards -x.
        EXPECT_EQ(c.dragged, a.x != 0.0f) << a.x;
        if (c.dragged)
            EXPECT_LT(a.x, 0.0f) << "against the motion";
    }
}

TEST_F(ClothTest, WithoutASkinnedPoseTheBindPoseDrivesTheCloth)
{
    InstallPhysicsService();
    Zelva::GameObject* go = nullptr;
    Cloth* cloth = NewCloth(Grid(3), &go);
    ASSERT_NE(nullptr, cloth->GetKitCloth());
    std::vector<ClothConstrainCoefficients> coefficients(cloth->GetCoefficients().size());
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i].maxDistance = i < 3 ? 0.0f : 1.0f;
    cloth->SetCoefficients(coefficients.data());
    cloth->SetEnabledFading(true, 0.0f);
    cloth->LateUpdate();
    IPhysics* service = GetIPhysics();
    ASSERT_NE(nullptr, service);
    Vector3f centre, extents;
    for (int frame = 0; frame < 60; ++frame)
    {
        // The targets last for one frame only: ProcessBindPose sets them, WriteBack uses them and
        // ClearWriteBackTargets drops them. From the second frame on, this check shows that the
        // clearing at the end of the frame before took effect.
        EXPECT_FALSE(cloth->HasWriteBackTargets());
        cloth->ProcessBindPose();
        ASSERT_TRUE(cloth->HasWriteBackTargets());
        cloth->GetKitCloth()->step(1.0f / 60.0f, physx::PxVec3(0.0f, -9.81f, 0.0f));
        // No renderer buffer was handed over in this test, so the results are read from the
        // cloth's own vertex list afterwards.
        cloth->WriteBack();
        cloth->ClearWriteBackTargets();
    }
    const std::vector<Vector3f>& vertices = cloth->GetVertices();
    EXPECT_NEAR(0.0f, vertices[1].y, 1e-5f) << "a pinned vertex stays at its bind pose";
    EXPECT_LT(vertices[7].y, -0.05f) << "a free vertex falls";
    EXPECT_GE(vertices[7].y, -1.0f - 1e-4f) << "but no further than its max distance from the bind pose";
    // The world box the renderer is culled by holds the fallen sheet (the object is at y = 5).
    ASSERT_TRUE(service->GetClothWorldBounds(cloth, centre, extents));
    // Starting at 0 is right because the pinned row stays at height 0 and the rest hangs below it.
    float lowest = 0.0f;
    for (const Vector3f& v : vertices)
        lowest = std::min(lowest, v.y);
    // The vertices are relative to the object, which is neither turned nor scaled, so adding its
    // height of 5 gives world heights. The box is a centre with half sizes: if the lowest vertex
    // is at -0.4, its bottom lies at 4.6. Its top stays at 5, where the pinned row is.
    EXPECT_NEAR(5.0f + lowest, centre.y - extents.y, 1e-4f);
    EXPECT_NEAR(5.0f, centre.y + extents.y, 1e-3f);
    go->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(service->GetClothWorldBounds(cloth, centre, extents)) << "released, it simulates no more";
    RemovePhysicsService();
}

TEST_F(ClothTest, AClothAddedAtRunTimeHasACoefficientPerParticleAndKeepsItsShape)
{
    // Added as a script adds it (the add path resets the component once it is attached),
    // in each order a script may take; then frames of hand-off, step and write-back while
    // the cloth fades in from the skinned pose.
    ScopedTime time;
    InstallPhysicsService();
    enum Order
    {
        kClothAfterMesh,
        kMeshAfterCloth,
        kAddedWhileInactive
    };
    struct Case
    {
        const char* name;
        Order order;
    };
    const Case cases[] = {{"cloth added to an active object with its mesh", kClothAfterMesh},
                          {"mesh given after the cloth", kMeshAfterCloth},
                          {"added while inactive, then activated", kAddedWhileInactive}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = Grid(4);
        Zelva::GameObject* go = Keep(NewBody("flag", Vector3f(0.0f, 5.0f, 0.0f)));
        // Activation is held back for the third order until both components are on the object, so
        // there the cloth is first built by the activation further down.
        if (c.order != kAddedWhileInactive)
            Activate(go);
        std::string error;
        // The leading :: picks the global function that adds a component by its class name and
        // reports a failure in error, instead of the template helper that NewCloth uses.
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(::AddComponent(*go, "SkinnedMeshRenderer", &error));
        ASSERT_NE(nullptr, renderer) << error;
        if (c.order != kMeshAfterCloth)
            renderer->SetMesh(mesh);
        auto* cloth = static_cast<Cloth*>(::AddComponent(*go, "Cloth", &error));
        ASSERT_NE(nullptr, cloth) << error;
        if (c.order == kMeshAfterCloth)
            renderer->SetMesh(mesh);
        if (c.order == kAddedWhileInactive)
            Activate(go);

        std::vector<uint8_t> bytes(16 * 12);
        for (int v = 0; v < 16; ++v)
        {
            const Vector3f p(0.25f * (v % 4), 0.0f, 0.25f * (v / 4));
            std::memcpy(&bytes[v * 12], &p, 12);
        }
        for (int frame = 0; frame < 12; ++frame)
        {
            // The late update comes before the hand-off, so the cloth has to be ready from the
            // mesh alone in all three orders. It also moves the fade on, so the 12 frames run with
            // a changing weight.
            cloth->LateUpdate();
            // Built by then, with no hand-off needed: in batch mode none comes to a cloth
            // that is not yet in the cloth scene.
            ASSERT_NE(nullptr, cloth->GetKitCloth());
            GetIPhysics()->ClothSkinning(cloth, bytes.data(), nullptr, 12, false);
            // Only the first frame is checked, because a missing or limited coefficient has to
            // show before a step has moved any particle.
            if (frame == 0)
            {
                // Before the first step: one coefficient per particle, each unlimited.
                EXPECT_EQ(cloth->GetKitCloth()->getNbParticles(), cloth->GetCoefficients().size());
                for (const ClothConstrainCoefficients& k : cloth->GetCoefficients())
                {
                    EXPECT_EQ(FLT_MAX, k.maxDistance);
                    EXPECT_EQ(FLT_MAX, k.collisionSphereDistance);
                }
            }
            cloth->GetKitCloth()->step(time.DeltaTime(), physx::PxVec3(0.0f, -9.81f, 0.0f));
            cloth->WriteBack();
        }
        // A free sheet falls whole: every vertex keeps its place across the sheet.
        for (int v = 0; v < 16; ++v)
        {
            Vector3f p;
            std::memcpy(&p, &bytes[v * 12], 12);
            // The tolerance of 0.02 is less than a tenth of the spacing of 0.25, so a vertex
            // written to a neighbour's place, or a sheet drawn together, would fail here.
            EXPECT_NEAR(0.25f * (v % 4), p.x, 0.02f) << "vertex " << v;
            EXPECT_NEAR(0.25f * (v / 4), p.z, 0.02f) << "vertex " << v;
            EXPECT_LT(p.y, 0.0f) << "vertex " << v << " falls";
        }
    }
    RemovePhysicsService();
}

TEST_F(ClothTest, AMeshReplacedByOneOfAnotherSizeRebuildsTheClothOverItsVertices)
{
    // The renderer's mesh changes under a simulating cloth whose coefficients were set; the
    // next hand-off brings the new mesh's vertices. The cloth is built again over them, with
    // fresh unlimited coefficients, and every vertex written back is a number.
    ScopedTime time;
    InstallPhysicsService();
    struct Case
    {
        const char* name;
        int before, after; // grid sides
    };
    // The grids go from 16 to 9 vertices, from 9 to 25 and from 9 to 9. In the last case the
    // number of vertices does not reveal the change, so only the fresh coefficients show that the
    // cloth was built again.
    const Case cases[] = {
        {"fewer vertices", 4, 3}, {"more vertices", 3, 5}, {"another mesh of the same size", 3, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        Cloth* cloth = NewCloth(Grid(c.before), &go);
        ASSERT_NE(nullptr, cloth->GetKitCloth());
        std::vector<ClothConstrainCoefficients> limited(cloth->GetCoefficients().size());
        for (ClothConstrainCoefficients& k : limited)
            k.maxDistance = 0.5f;
        cloth->SetCoefficients(limited.data());
        // Runs count frames over a flat grid of the given side and returns the bytes as the last
        // write-back left them. Each call starts from newly laid out vertices, so nothing of the
        // old mesh's buffer reaches the new cloth.
        auto frames = [&](int side, int count)
        {
            std::vector<uint8_t> bytes(size_t(side * side) * 24);
            for (int v = 0; v < side * side; ++v)
            {
                const Vector3f p(0.25f * (v % side), 0.0f, 0.25f * (v / side)), n(0.0f, 1.0f, 0.0f);
                std::memcpy(&bytes[v * 24], &p, 12);
                std::memcpy(&bytes[v * 24 + 12], &n, 12);
            }
            for (int frame = 0; frame < count; ++frame)
            {
                // In the first frame after the mesh was changed, this update runs before any
                // vertices of the new mesh have arrived, so it has to cope with a cloth that still
                // belongs to the old mesh.
                cloth->LateUpdate();
                GetIPhysics()->ClothSkinning(cloth, bytes.data(), bytes.data() + 12, 24, false);
                // A fatal gtest check cannot be used in a function that returns a value, so the
                // lambda leaves early here and the ASSERT after the call reports the missing kit
                // cloth.
                if (cloth->GetKitCloth() == nullptr)
                    return bytes;
                cloth->GetKitCloth()->step(time.DeltaTime(), physx::PxVec3(0.0f, -9.81f, 0.0f));
                cloth->WriteBack();
            }
            return bytes;
        };
        frames(c.before, 3);
        go->QueryComponent<SkinnedMeshRenderer>()->SetMesh(Grid(c.after));
        const std::vector<uint8_t> bytes = frames(c.after, 5);
        const size_t count = size_t(c.after * c.after);
        ASSERT_NE(nullptr, cloth->GetKitCloth());
        EXPECT_EQ(count, cloth->GetKitCloth()->getNbParticles());
        ASSERT_EQ(count, cloth->GetCoefficients().size());
        for (const ClothConstrainCoefficients& k : cloth->GetCoefficients())
            EXPECT_EQ(FLT_MAX, k.maxDistance) << "the old coefficients were emptied";
        ASSERT_EQ(count, cloth->GetVertices().size());
        for (size_t v = 0; v < count; ++v)
        {
            // Six floats are one vertex of 24 bytes: the position in 0 to 2 and the normal in 3 to
            // 5. The height is therefore written[1].
            float written[6];
            std::memcpy(written, &bytes[v * 24], sizeof(written));
            for (float f : written)
                EXPECT_TRUE(std::isfinite(f)) << "vertex " << v;
            EXPECT_LT(written[1], 0.0f) << "vertex " << v << " falls freely";
        }
    }
    RemovePhysicsService();
}

TEST_F(ClothTest, OutOfRangeDampingAndSolverFrequenciesAreClampedAndTheClothStaysFinite)
{
    ScopedTime time;
    struct Case
    {
        const char* name;
        float damping;
        uint32_t frequency;
        float keptDamping;
        uint32_t keptFrequency;
        const char* message; // or null
    };
    // In each row at most one of the two settings is out of range, so one message is expected at
    // the most. The other setting must come through unchanged.
    const Case cases[] = {
        {"damping NaN", NAN, 120, 0.0f, 120, "value must be greater than or equal to 0"},
        {"damping negative", -0.25f, 120, 0.0f, 120, "value must be greater than or equal to 0"},
        {"damping float max", FLT_MAX, 120, 1.0f, 120, "value must be smaller than or equal to 1"},
        {"damping 0", 0.0f, 120, 0.0f, 120, nullptr},
        {"frequency 0", 0.2f, 0, 0.2f, 1, "value must be greater than or equal to 1"},
        // A script's negative frequency arrives as a huge unsigned one: the kit caps the
        // iterations of a step, so it costs a bounded amount and stays finite.
        {"frequency from a negative", 0.2f, uint32_t(-1), 0.2f, uint32_t(-1), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cloth* cloth = NewCloth(Grid(3));
        ASSERT_NE(nullptr, cloth->GetKitCloth());
        // Cleared after the cloth was built, so only messages from the two setters are counted.
        objtest::LoggedMessages().clear();
        cloth->SetDamping(c.damping);
        cloth->SetSolverFrequency(c.frequency);
        EXPECT_EQ(c.keptDamping, cloth->GetDamping());
        EXPECT_EQ(c.keptFrequency, cloth->GetSolverFrequency());
        EXPECT_EQ(c.keptDamping, cloth->GetKitCloth()->getDampingCoefficient().x);
        // Both sides go through the same conversion to float. The largest unsigned value,
        // 4294967295, has no exact float and becomes 4294967296, so comparing it as an integer
        // would fail.
        EXPECT_EQ(float(c.keptFrequency), cloth->GetKitCloth()->getSolverFrequency());
        if (c.message != nullptr)
            EXPECT_EQ(1, gotest::CountLogged(c.message));
        else
            EXPECT_TRUE(objtest::LoggedMessages().empty());
        // All nine skinned positions start at the origin, a pose without any extent. The cloth has
        // to give finite numbers even when the distances between its vertices in the pose are
        // zero.
        std::vector<uint8_t> bytes(9 * 12, 0);
        for (int frame = 0; frame < 5; ++frame)
        {
            cloth->LateUpdate();
            cloth->ProcessSkinnedVertices(bytes.data(), nullptr, 12, false);
            cloth->GetKitCloth()->step(time.DeltaTime(), physx::PxVec3(0.0f, -9.81f, 0.0f));
            cloth->WriteBack();
        }
        for (const Vector3f& v : cloth->GetVertices())
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST_F(ClothTest, ARebuiltClothStartsFromItsSkinnedPoseWhereverItsObjectIs)
{
    // A cloth built again (its object re-activated, or its renderer given a mesh of another
    // size) on an object 5 units above the origin: its first step must not take the way from
    // the origin to the object for motion of its frame, which would throw the free particles
    // 5 units against their pinned row.
    ScopedTime time;
    InstallPhysicsService();
    struct Case
    {
        const char* name;
        bool replaceMesh;
    };
    const Case cases[] = {{"re-activated", false}, {"mesh replaced by a larger one", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        Cloth* cloth = NewCloth(Grid(3), &go);
        ASSERT_NE(nullptr, cloth->GetKitCloth());
        // The lambda below captures this by reference, so changing it also changes the size of the
        // grid that the next frame hands over.
        int side = 3;
        auto frame = [&]()
        {
            std::vector<uint8_t> bytes(size_t(side * side) * 12);
            for (int v = 0; v < side * side; ++v)
            {
                const Vector3f p(0.25f * (v % side), 0.0f, 0.25f * (v / side));
                std::memcpy(&bytes[v * 12], &p, 12);
            }
            cloth->LateUpdate();
            cloth->ProcessSkinnedVertices(bytes.data(), nullptr, 12, false);
            // A fatal check inside a lambda leaves only the lambda. The test itself goes on, and
            // its later checks then run on whatever the cloth holds.
            ASSERT_NE(nullptr, cloth->GetKitCloth());
            cloth->GetKitCloth()->step(1.0f / 60.0f, physx::PxVec3(0.0f, -9.81f, 0.0f));
            cloth->WriteBack();
        };
        // One frame runs on the first cloth, so the component has some history before it is built
        // again. A cloth that had never moved would not show whether old state is carried over.
        frame();
        std::vector<ClothConstrainCoefficients> pinned(cloth->GetCoefficients().size());
        for (size_t i = 0; i < pinned.size(); ++i)
            pinned[i].maxDistance = i < 3 ? 0.0f : FLT_MAX;
        // The pins matter for the re-activated cloth, which keeps its coefficients. When the mesh
        // is replaced the cloth starts with fresh, unlimited ones, so that case runs without a
        // pinned row.
        cloth->SetCoefficients(pinned.data());
        if (c.replaceMesh)
        {
            // Set together with the new mesh, so that the next frame hands over 16 vertices and
            // not 9.
            side = 4;
            go->QueryComponent<SkinnedMeshRenderer>()->SetMesh(Grid(side));
        }
        else
        {
            go->Deactivate(Zelva::kNormalDeactivate);
            Activate(go);
        }
        frame();
        const std::vector<Vector3f>& vertices = cloth->GetVertices();
        ASSERT_EQ(size_t(side * side), vertices.size());
        // One frame of fall from rest is 9.81 / 60^2 = 2.7 mm at most.
        for (int v = 0; v < side * side; ++v)
        {
            const Vector3f rest(0.25f * (v % side), 0.0f, 0.25f * (v / side));
            // The limit of 10 mm is nearly four times the fall of one frame, which leaves room for
            // the solver, and it is still far below the 5 units that a wrongly measured motion
            // would cause.
            EXPECT_LT(Magnitude(vertices[v] - rest), 0.01f) << "vertex " << v;
        }
    }
    RemovePhysicsService();
}

TEST_F(ClothTest, AChangeOfGravityWakesASleepingClothUnlessItIsDisabled)
{
    // A still sheet falls asleep without gravity; switching its gravity on, or giving the scene
    // gravity again, wakes it at its next late update and it falls. A disabled cloth (which the
    // late behaviour manager no longer updates) is kept asleep through both.
    struct Case
    {
        const char* name;
        bool disabled;
        bool bySceneGravity; // else by useGravity
    };
    const Case cases[] = {
        {"useGravity switched on", false, false},
        {"the scene's gravity changed", false, true},
        {"useGravity switched on while disabled", true, false},
        {"the scene's gravity changed while disabled", true, true},
    };
    // The particle data may be read only between lock and unlock, so the height is copied out
    // before the data is given back.
    auto height = [](physx::PxCloth& kit, physx::PxU32 particle)
    {
        physx::PxClothParticleData* data = kit.lockParticleData();
        const float y = data->particles[particle].pos.y;
        data->unlock();
        return y;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Gravity belongs to the scene and outlasts a single case, so each one sets its own
        // starting value.
        Manager().SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
        Cloth* cloth = NewCloth(Grid(3));
        physx::PxCloth* kit = cloth->GetKitCloth();
        ASSERT_NE(nullptr, kit);
        cloth->SetSleepThreshold(0.1f);
        if (c.bySceneGravity)
            Manager().SetGravity(Vector3f(0.0f, 0.0f, 0.0f));
        else
            cloth->SetUseGravity(false);
        cloth->LateUpdate();
        // At most 200 steps of 1 ms, and fewer once the cloth sleeps. In the useGravity cases the
        // scene's gravity passed here is still -9.81, so the sheet can only come to rest if the
        // cloth itself leaves that gravity out.
        for (int frame = 0; frame < 200 && !kit->isSleeping(); ++frame)
            kit->step(0.001f, kit->getScene()->getGravity());
        ASSERT_TRUE(kit->isSleeping()) << "a still cloth falls asleep";
        // Disabling comes after the cloth has fallen asleep, so all four cases meet the change of
        // gravity in the same state.
        if (c.disabled)
            cloth->SetEnabled(false);
        if (c.bySceneGravity)
            Manager().SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
        else
            cloth->SetUseGravity(true);
        if (!c.disabled)
            cloth->LateUpdate();
        // An enabled cloth has to be awake already, before any step has run: the late update alone
        // must have woken it.
        EXPECT_EQ(c.disabled, kit->isSleeping());
        const float before = height(*kit, 4);
        // 100 steps of 1 ms are 0.1 s. A free fall over that time is 9.81 x 0.1 x 0.1 / 2 = 0.049,
        // so the 0.04 asked for below leaves some room for damping. Particle 4 is the middle of
        // the 3 x 3 grid.
        for (int frame = 0; frame < 100; ++frame)
            kit->step(0.001f, kit->getScene()->getGravity());
        if (c.disabled)
            EXPECT_EQ(before, height(*kit, 4)) << "kept asleep";
        else
            EXPECT_LT(height(*kit, 4), before - 0.04f) << "falls about 5 cm in 0.1 s";
    }
    Manager().SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
}
