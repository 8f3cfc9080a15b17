// Cooking meshes for the kit: the memory stream's growth and reads, collision triangles from
// sub-meshes of each primitive type, convex and triangle meshes cooked to bytes and made
// again from them, and cooked bytes that are not whole meshes.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
// Adds nothing of its own to PhysicsFixture, which the tests that cook or extract meshes run on.
// The memory stream test needs none of it and is a plain TEST.
class CookingTest : public ::testing::Test, public PhysicsFixture
{
};

// A unit cube of 8 corners around the origin, its 12 triangles in one triangle sub-mesh.
void MakeCube(Mesh& mesh)
{
    std::vector<Vector3f> corners;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y and bit 2 for z. Corner 5, binary
    // 101, is (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    // Every two triangles make one face, and all of them wind outwards. The first pair, 0, 2, 1
    // and 1, 2, 3, is the face at z = -0.5.
    const uint16_t triangles[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh.SetVertices(corners.data(), corners.size());
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(triangles, 36, 0, kPrimitiveTriangles);
}

std::vector<uint16_t> ToVector(const dynamic_array<uint16_t>& values)
{
    return std::vector<uint16_t>(values.begin(), values.end());
}
} // namespace

TEST(MemoryStream, GrowsByABlockOrTwiceTheWriteAndReadsNoFurtherThanItsEnd)
{
    // The first write leaves 6 of 4096 bytes free. Writing 5 more fits, while 6 would fill the
    // block exactly and already makes it grow. Writes of up to 4096 add one block, giving 8192.
    // The write of 6000 is larger than a block, so twice its size is added: 4096 + 12000 = 16096.
    struct Case
    {
        uint32_t write;
        uint32_t size;
    } cases[] = {{10, 8192}, {4096, 8192}, {6000, 16096}, {6, 8192}, {5, 4096}};
    std::vector<uint8_t> bytes(8000, 0x5a);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Each row gets a new stream, because the expected sizes hold only for a stream that has
        // 4090 bytes in it.
        MemoryStream stream(4096u);
        ASSERT_EQ(4090u, stream.write(bytes.data(), 4090));
        EXPECT_EQ(4096u, stream.GetSize());
        ASSERT_EQ(c.write, stream.write(bytes.data(), c.write));
        EXPECT_EQ(c.size, stream.GetSize()) << "writing " << c.write;
        EXPECT_EQ(4090u + c.write, stream.GetWrittenBytes());
    }

    // Over a caller's block: reads stop at its end.
    uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryStream over(block, sizeof(block));
    uint8_t out[8] = {};
    // The block has 10 bytes, so the three reads of 8 return 8, 2 and 0. A read at the end is
    // shortened and reports its true length, and the bytes of out beyond that length keep their
    // earlier contents.
    EXPECT_EQ(8u, over.read(out, 8));
    EXPECT_EQ(7, out[7]);
    EXPECT_EQ(2u, over.read(out, 8));
    EXPECT_EQ(9, out[1]);
    EXPECT_EQ(0u, over.read(out, 8));
}

TEST_F(CookingTest, SubMeshesOfTrianglesAndStripsMergeAndOthersAreRefused)
{
    meshtest::ScopedMesh mesh;
    mesh->SetName("Rock");
    const Vector3f points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}};
    mesh->SetVertices(points, 5);
    mesh->SetSubMeshCount(2, false);
    const uint16_t list[] = {0, 1, 2};
    // Each window of three neighbouring entries is a triangle: 1, 3, 4 and then 3, 4, 2. A strip
    // turns round at every step, so the second one has its first two indices swapped and comes out
    // as 4, 3, 2.
    const uint16_t strip[] = {1, 3, 4, 2};
    mesh->SetIndices(list, 3, 0, kPrimitiveTriangles);
    mesh->SetIndices(strip, 4, 1, kPrimitiveTriangleStrip);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices, remap;
    ASSERT_TRUE(ExtractCollisionTriangles(*mesh, vertices, indices, remap));
    EXPECT_EQ(5u, vertices.size());
    // The list, then the strip's two windows (the second with its winding reversed).
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 3, 4, 4, 3, 2}), ToVector(indices));

    // A quad sub-mesh: the message with the hint and the mesh's name.
    const uint16_t quad[] = {0, 1, 3, 2};
    // Only sub-mesh 0 changes and the strip in sub-mesh 1 stays good, so one unsupported sub-mesh
    // is enough to refuse the whole mesh.
    mesh->SetIndices(quad, 4, 0, kPrimitiveQuads);
    EXPECT_FALSE(ExtractCollisionTriangles(*mesh, vertices, indices, remap));
    EXPECT_EQ(
        1, gotest::CountLogged(
               "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". "
               "Please use either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked "
               "\"Keep Quads\" on your model's Import Settings. , Mesh asset path \"\" Mesh name \"Rock\""));
    mesh->SetIndices(quad, 4, 0, kPrimitiveLines);
    EXPECT_FALSE(ExtractCollisionTriangles(*mesh, vertices, indices, remap));
    EXPECT_EQ(1,
              gotest::CountLogged("unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" "
                                  "or \"Triangles\". , Mesh asset path"));

    // Not readable: refused with its message; no vertices: refused silently.
    mesh->SetIndices(list, 3, 0, kPrimitiveTriangles);
    // Sub-mesh 0 was made a triangle list again just before, so the readable flag is the only
    // cause left for the refusal.
    mesh->SetIsReadable(false);
    EXPECT_FALSE(ExtractCollisionTriangles(*mesh, vertices, indices, remap));
    EXPECT_EQ(1,
              gotest::CountLogged("CollisionMeshData couldn't be created because the mesh has been marked as "
                                  "non-accessible. , Mesh asset path \"\" Mesh name \"Rock\""));
    // Emptied so that the check for silence below sees only what the mesh without vertices logs.
    objtest::LoggedMessages().clear();
    meshtest::ScopedMesh empty;
    EXPECT_FALSE(ExtractCollisionTriangles(*empty, vertices, indices, remap));
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(CookingTest, CookedBytesGiveTheSameHullAndTriangles)
{
    meshtest::ScopedMesh mesh;
    MakeCube(*mesh);
    dynamic_array<uint8_t> bytes;
    CookMeshToBytes(*mesh, true, true, bytes);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(0u, GetPhysicsCooking()->getParams().targetPlatform) << "the parameters are restored";
    // The first argument chooses the kind of mesh, and the result has to be cast to that same
    // kind: convex for true, triangle mesh for false.
    auto* fromBytes =
        static_cast<physx::PxConvexMesh*>(CreatePhysXMeshFromBytes(true, bytes.data(), bytes.size()));
    auto* fromMesh =
        static_cast<physx::PxConvexMesh*>(CreatePhysXMeshFromMesh(*mesh, true, Matrix4x4f::identity, 0));
    ASSERT_NE(nullptr, fromBytes);
    ASSERT_NE(nullptr, fromMesh);
    // Fatal, because the comparison further down reads 8 points from both meshes.
    ASSERT_EQ(8u, fromBytes->getNbVertices());
    ASSERT_EQ(fromMesh->getNbVertices(), fromBytes->getNbVertices());
    EXPECT_EQ(0, std::memcmp(fromMesh->getVertices(), fromBytes->getVertices(), 8 * sizeof(physx::PxVec3)));
    EXPECT_NEAR(1.0f, fromBytes->getVolume(), 1e-4f);
    // Meshes made by these two functions belong to the caller, who has to release each of them.
    fromBytes->release();
    fromMesh->release();

    // A scaled and mirrored triangle mesh: the points scaled, the windings reversed.
    Matrix4x4f mirror = Matrix4x4f::identity;
    // A negative scale on one axis turns the mesh inside out, which is why the windings have to be
    // reversed to keep the faces pointing outwards. A corner at x = -0.5 moves to x = 1.
    mirror.SetScale(Vector3f(-2.0f, 1.0f, 1.0f));
    auto* plain =
        static_cast<physx::PxTriangleMesh*>(CreatePhysXMeshFromMesh(*mesh, false, Matrix4x4f::identity, 0));
    auto* mirrored = static_cast<physx::PxTriangleMesh*>(CreatePhysXMeshFromMesh(*mesh, false, mirror, 0x5));
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, mirrored);
    ASSERT_EQ(12u, mirrored->getNbTriangles());
    EXPECT_EQ(-2.0f * plain->getVertices()[0].x, mirrored->getVertices()[0].x);
    for (physx::PxU32 t = 0; t < 12; ++t)
    {
        // Three indices per triangle, so triangle t starts at 3 * t. The first index stays and the
        // other two change places: 0, 2, 1 becomes 0, 1, 2.
        const physx::PxU16* a = plain->getTriangles() + 3 * t;
        const physx::PxU16* b = mirrored->getTriangles() + 3 * t;
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[1], b[2]);
        EXPECT_EQ(a[2], b[1]);
    }
    plain->release();
    mirrored->release();
}

TEST_F(CookingTest, BytesThatAreNotAWholeMeshGiveNullAndAnError)
{
    meshtest::ScopedMesh mesh;
    MakeCube(*mesh);
    dynamic_array<uint8_t> convex, triangles;
    CookMeshToBytes(*mesh, true, false, convex);
    CookMeshToBytes(*mesh, false, false, triangles);
    // The cases below cut the data at byte 24 and write into it at bytes 20 and 24, so it must be
    // longer than that.
    ASSERT_GT(triangles.size(), 24u);

    struct Case
    {
        const char* what;
        bool convexKind;
        std::vector<uint8_t> bytes;
    };
    // Most cases start from a good triangle mesh and spoil one thing in it, so a refusal can be
    // put down to that one change.
    std::vector<Case> cases;
    cases.push_back({"empty", true, {}});
    cases.push_back({"header only", false, std::vector<uint8_t>(triangles.begin(), triangles.begin() + 24)});
    cases.push_back({"one byte short", false, std::vector<uint8_t>(triangles.begin(), triangles.end() - 1)});
    cases.push_back({"convex as triangles", false, std::vector<uint8_t>(convex.begin(), convex.end())});
    cases.push_back({"triangles as convex", true, std::vector<uint8_t>(triangles.begin(), triangles.end())});
    std::vector<uint8_t> magic(triangles.begin(), triangles.end());
    magic[0] = 'X';
    cases.push_back({"magic", false, magic});
    std::vector<uint8_t> index(triangles.begin(), triangles.end());
    index[index.size() - 2] = 8; // the last triangle names point 8 of 8
    index[index.size() - 1] = 0;
    cases.push_back({"index past the points", false, index});
    std::vector<uint8_t> huge(triangles.begin(), triangles.end());
    // This is 536870912 triangles, which would need about 3.2 billion bytes of 16-bit indices. The
    // count has to be checked against the length of the data before anything is read or allocated
    // by it.
    const uint32_t many = 0x20000000u;
    std::memcpy(huge.data() + 20, &many, 4);
    cases.push_back({"triangle count past the data", false, huge});
    std::vector<uint8_t> nan(triangles.begin(), triangles.end());
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Byte 24 follows the header and holds the first coordinate of the first point. The length and
    // the counts stay right, so only a look at the value itself can find the fault.
    std::memcpy(nan.data() + 24, &notANumber, 4);
    cases.push_back({"a point that is not finite", false, nan});

    for (const Case& c : cases)
    {
        // Each case has to log its own single message, so those of the case before are dropped.
        objtest::LoggedMessages().clear();
        EXPECT_EQ(nullptr, CreatePhysXMeshFromBytes(c.convexKind, c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(1, gotest::CountLogged("the cooked data is not valid")) << c.what;
    }
}

TEST_F(CookingTest, TheModuleServiceCooksTheMeshesOfMeshes)
{
    // The service has to be there before the mesh is asked for its cooked forms, and it may be
    // removed only after the inner block has destroyed the mesh.
    InstallPhysicsService();
    {
        // The mesh gives its cooked meshes back through the service when it goes.
        meshtest::ScopedMesh mesh;
        MakeCube(*mesh);
        // The shared meshes stay the property of the mesh and are not released here, unlike the
        // one made from bytes further down.
        auto* triangles = static_cast<physx::PxTriangleMesh*>(mesh->GetSharedPxMesh());
        ASSERT_NE(nullptr, triangles);
        EXPECT_EQ(12u, triangles->getNbTriangles());
        auto* hull = static_cast<physx::PxConvexMesh*>(mesh->GetSharedPxConvexMesh());
        ASSERT_NE(nullptr, hull);
        EXPECT_EQ(8u, hull->getNbVertices());
        EXPECT_EQ(mesh->GetSharedPxMesh(), triangles) << "cooked once, then shared";

        // The same mesh cooked to bytes reads back as a triangle mesh of the same size.
        std::vector<uint8_t> bytes;
        // The service writes into a std::vector, while the module's own function used in the tests
        // above fills a dynamic_array.
        GetIPhysics()->CookMeshToBytes(*mesh, false, false, bytes);
        ASSERT_FALSE(bytes.empty());
        auto* fromBytes =
            static_cast<physx::PxTriangleMesh*>(CreatePhysXMeshFromBytes(false, bytes.data(), bytes.size()));
        ASSERT_NE(nullptr, fromBytes);
        EXPECT_EQ(12u, fromBytes->getNbTriangles());
        fromBytes->release();
    }
    RemovePhysicsService();
    EXPECT_EQ(nullptr, GetIPhysics());
}
