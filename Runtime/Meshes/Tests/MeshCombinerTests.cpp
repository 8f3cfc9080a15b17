// Mesh combining: vertices one instance after another, merged or per-instance sub-meshes,
// mirrored windings, lightmap coordinates, normals under scaling, bones and bind poses, and
// the inputs that are skipped or stop the operation.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One triangle (x from `x0`), with normals and uv0 when asked.
void MakeTriangle(Mesh& mesh, float x0, bool normals, bool uv)
{
    // Corners lie at x0, x0 + 1 and x0 again, so the x of a combined vertex tells which input mesh
    // it came from.
    const Vector3f positions[] = {Vector3f(x0, 0, 0), Vector3f(x0 + 1, 0, 0), Vector3f(x0, 1, 0)};
    const Vector3f up[] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector2f uvs[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    const uint16_t indices[] = {0, 1, 2};
    // A failed ASSERT leaves this helper but not the test that called it. The name set below
    // matters too: the expected log lines quote "triangle".
    ASSERT_TRUE(SetMeshTriangles(mesh, positions, normals ? up : nullptr, uv ? uvs : nullptr, 3, indices, 3));
    mesh.SetName("triangle");
}

CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
{
    // Fields not set here keep their defaults; tests that need a sub-mesh index, a lightmap scale
    // or a vertex offset change the instance after it is pushed.
    CombineInstance instance;
    instance.mesh = mesh;
    instance.transform = transform;
    return instance;
}

std::vector<uint32_t> Indices(const Mesh& mesh, size_t subMesh)
{
    std::vector<uint32_t> out;
    mesh.GetTriangles(out, subMesh);
    return out;
}

Vector3f Channel3(Mesh& mesh, int channel, uint32_t vertex)
{
    // The pair holds the address of this vertex's value and the stride, which is not needed for a
    // single read. The copy takes three floats whatever the channel's format, so the channel must
    // be present and hold at least that.
    const std::pair<uint8_t*, uint32_t> it = mesh.GetVertexData().GetChannelStrideIterator(channel, vertex);
    Vector3f v;
    std::memcpy(&v, it.first, sizeof(v));
    return v;
}

Vector2f Uv(Mesh& mesh, int set, uint32_t vertex)
{
    const std::pair<uint8_t*, uint32_t> it =
        mesh.GetVertexData().GetChannelStrideIterator(kShaderChannelTexCoord0 + set, vertex);
    Vector2f v;
    std::memcpy(&v, it.first, sizeof(v));
    return v;
}
} // namespace

TEST(MeshCombiner, MergedAndSeparateSubMeshesAndMirroredWinding)
{
    meshtest::ScopedMesh a, b, target;
    MakeTriangle(*a, 0.0f, true, false);
    MakeTriangle(*b, 5.0f, true, false);
    CombineInstances instances;
    instances.push_back(Instance(a.mesh));
    instances.push_back(Instance(b.mesh));

    // The first flag merges everything into one sub-mesh, the second applies the instance
    // matrices.
    CombineMeshes(instances, *target, true, true);
    ASSERT_EQ(6u, target->GetVertexCount());
    ASSERT_EQ(1u, target->GetSubMeshCount());
    // The second mesh's indices 0, 1, 2 are raised by the 3 vertices that precede it, giving 3, 4,
    // 5.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Indices(*target, 0));
    EXPECT_FLOAT_EQ(5.0f, Channel3(*target, kShaderChannelVertex, 3).x);

    // The target is reused: each call replaces what the previous one built, so the count goes from
    // one sub-mesh to two. Indices still address the whole vertex array, hence 3, 4, 5 in the
    // second.
    CombineMeshes(instances, *target, false, true);
    ASSERT_EQ(2u, target->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Indices(*target, 0));
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), Indices(*target, 1));

    // Scale -1 on x mirrors the second instance: its triangle comes reversed.
    Matrix4x4f mirror = Matrix4x4f::identity;
    // The determinant becomes -1, which turns the triangle's facing round. Reversing 3, 4, 5 to 5,
    // 4, 3 makes up for that; the vertices themselves keep their order.
    mirror.Get(0, 0) = -1.0f;
    instances[1].transform = mirror;
    CombineMeshes(instances, *target, true, true);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 5, 4, 3}), Indices(*target, 0));
    EXPECT_FLOAT_EQ(-5.0f, Channel3(*target, kShaderChannelVertex, 3).x);
    // Without matrices nothing moves.
    CombineMeshes(instances, *target, true, false);
    // The mirror matrix is still stored in the second instance, so 5 rather than -5 shows that the
    // flag, not the matrix, decides.
    EXPECT_FLOAT_EQ(5.0f, Channel3(*target, kShaderChannelVertex, 3).x);
}

TEST(MeshCombiner, LightmapCoordinatesDefaultNormalsAndScaledNormals)
{
    meshtest::ScopedMesh lit, plain, target;
    // The two inputs differ in channels: this one has uv0 but no normals, the other has both. The
    // target needs normals for all six vertices, so the gap must be filled.
    MakeTriangle(*lit, 0.0f, false, true);
    MakeTriangle(*plain, 0.0f, true, true);
    CombineInstances instances;
    instances.push_back(Instance(lit.mesh));
    // x and y scale the coordinates, z and w offset them. The second instance keeps its default,
    // which must act as scale 1 and offset 0.
    instances[0].lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    Matrix4x4f stretch = Matrix4x4f::identity;
    stretch.Get(0, 0) = 4.0f; // non-uniform
    instances.push_back(Instance(plain.mesh, stretch));
    CombineMeshes(instances, *target, true, true);
    ASSERT_TRUE(target->HasChannel(kShaderChannelTexCoord1));
    // uv1 = uv0 x 0.5 + (0.25, 0) for the lit instance; the identity copies uv0.
    EXPECT_FLOAT_EQ(0.75f, Uv(*target, 1, 1).x);
    // Vertex 2 has uv0 (0, 1), so y is 1 x 0.5 + 0 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, Uv(*target, 1, 2).y);
    // Vertex 4 is vertex 1 of the second mesh, with uv0 (1, 0).
    EXPECT_FLOAT_EQ(1.0f, Uv(*target, 1, 4).x);
    // The first mesh had no normals: (0, 1, 0); the stretched one keeps unit normals.
    EXPECT_FLOAT_EQ(1.0f, Channel3(*target, kShaderChannelNormal, 0).y);
    EXPECT_FLOAT_EQ(1.0f, Magnitude(Channel3(*target, kShaderChannelNormal, 3)));

    // A uniform scale keeps the normals' lengths.
    Matrix4x4f grow = Matrix4x4f::identity;
    // Multiplied by this matrix alone, the normal (0, 0, 1) would come out with length 3, so the
    // combiner has to undo the scale, while the position (1, 0, 0) does move to x = 3.
    for (int i = 0; i < 3; ++i)
        grow.Get(i, i) = 3.0f;
    instances[1].transform = grow;
    CombineMeshes(instances, *target, true, true);
    EXPECT_FLOAT_EQ(1.0f, Channel3(*target, kShaderChannelNormal, 3).z);
    EXPECT_FLOAT_EQ(3.0f, Channel3(*target, kShaderChannelVertex, 4).x);
}

TEST(MeshCombiner, BindPosesAddUpAndBoneIndicesMove)
{
    meshtest::ScopedMesh a, b, target;
    MakeTriangle(*a, 0.0f, false, false);
    MakeTriangle(*b, 0.0f, false, false);
    const Matrix4x4f poses[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    // Different counts, 2 and 3, make the shift visible: the target gets 2 + 3 = 5 poses, and the
    // second mesh's start at index 2.
    a->SetBindposes(poses, 2);
    b->SetBindposes(poses, 3);
    BoneInfluence weights[3];
    for (BoneInfluence& w : weights)
    {
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 1;
    }
    ASSERT_TRUE(a->SetBoneWeights(weights, 3));
    ASSERT_TRUE(b->SetBoneWeights(weights, 3));
    CombineInstances instances;
    instances.push_back(Instance(a.mesh));
    instances.push_back(Instance(b.mesh));
    CombineMeshes(instances, *target, true, true);
    EXPECT_EQ(5u, target->GetBindposeCount());
    ASSERT_EQ(6u, target->GetSkin().size());
    EXPECT_EQ(1, target->GetSkin()[0].boneIndex[0]);
    // Bone 1 of the second mesh becomes 1 + 2 = 3. Unshifted, its vertices would follow a bone of
    // the first mesh.
    EXPECT_EQ(3, target->GetSkin()[3].boneIndex[0]);
    EXPECT_FLOAT_EQ(1.0f, target->GetSkin()[3].weight[0]);
}

TEST(MeshCombiner, BadInputsAreSkippedOrStopWithTheTargetUnchanged)
{
    meshtest::ScopedMesh a, hidden, target;
    MakeTriangle(*a, 0.0f, false, false);
    MakeTriangle(*hidden, 0.0f, false, false);
    hidden->SetIsReadable(false);
    // Starting at x = 7 lets the checks below tell an untouched target from one rebuilt out of the
    // input at x = 0.
    MakeTriangle(*target, 7.0f, false, false);
    target->SetName("target");

    CombineInstances instances;
    instances.push_back(Instance(nullptr));
    instances.push_back(Instance(a.mesh));
    // The mesh has a single sub-mesh, so 3 is out of range. The same mesh is pushed again below
    // with the default index and is accepted, so the skip concerns the instance, not the mesh.
    instances.back().subMeshIndex = 3;
    instances.push_back(Instance(hidden.mesh));
    instances.push_back(Instance(a.mesh));
    // Captured lines pile up across calls; clearing them ties the matches below to this one call.
    logcapture::Lines().clear();
    CombineMeshes(instances, *target, true, true);
    EXPECT_TRUE(logcapture::Has("Combine mesh instance 0 is null."));
    EXPECT_TRUE(logcapture::Has("Submesh index 3 is invalid for mesh triangle."));
    EXPECT_TRUE(logcapture::Has("Cannot combine mesh that does not allow access: triangle"));
    EXPECT_EQ(3u, target->GetVertexCount()); // only the last instance
    EXPECT_FLOAT_EQ(0.0f, Channel3(*target, kShaderChannelVertex, 0).x);

    // The target among the inputs stops everything.
    MakeTriangle(*target, 7.0f, false, false);
    // MakeTriangle has just renamed the target, which is why the message below says "triangle" and
    // not "target". The bad instances are still in the list, but this one stops the whole
    // operation instead of being skipped.
    instances.push_back(Instance(target.mesh));
    logcapture::Lines().clear();
    CombineMeshes(instances, *target, true, true);
    EXPECT_TRUE(
        logcapture::Has("Cannot combine into a mesh that is also in the CombineInstances input: triangle"));
    EXPECT_FLOAT_EQ(7.0f, Channel3(*target, kShaderChannelVertex, 0).x);

    // More vertices than 16-bit indices address: refused, target unchanged.
    std::vector<Vector3f> many(40000, Vector3f(1, 2, 3));
    // Each mesh fits 16-bit indices by itself, but two give 80,000 vertices, above the 65,536 such
    // indices can address. The vertex total decides, although just three vertices of each mesh are
    // indexed.
    std::vector<uint16_t> indices = {0, 1, 2};
    meshtest::ScopedMesh big;
    ASSERT_TRUE(SetMeshTriangles(*big, many.data(), nullptr, nullptr, 40000, indices.data(), 3));
    CombineInstances two;
    two.push_back(Instance(big.mesh));
    two.push_back(Instance(big.mesh));
    logcapture::Lines().clear();
    CombineMeshes(two, *target, true, true);
    EXPECT_TRUE(logcapture::Has("more than 16-bit indices address"));
    EXPECT_EQ(3u, target->GetVertexCount());
    EXPECT_FLOAT_EQ(7.0f, Channel3(*target, kShaderChannelVertex, 0).x);
}

TEST(MeshCombiner, StaticBatchingPassesBuildOneMeshAndIndexItAtTheStoredOffsets)
{
    meshtest::ScopedMesh a, b;
    MakeTriangle(*a, 0.0f, true, false);
    MakeTriangle(*b, 2.0f, true, false);
    CombineInstances vertices;
    vertices.push_back(Instance(a.mesh));
    vertices.push_back(Instance(b.mesh));
    // The vertex pass fixes the layout: a takes vertices 0 to 2, b takes 3 to 5. The index pass
    // relies on that.
    Mesh* combined = StaticBatchingCombineVertices(vertices, "Combined Mesh (root: scene)");
    ASSERT_NE(nullptr, combined);
    EXPECT_STREQ("Combined Mesh (root: scene)", combined->GetName());
    EXPECT_EQ(6u, combined->GetVertexCount());

    // The index pass takes the instances in another order, each at its own offset.
    CombineInstances indices;
    indices.push_back(Instance(b.mesh));
    // The offset must match where the vertex pass put this mesh. It is read from the instance, not
    // counted up from the list order, which is reversed here.
    indices.back().vertexOffset = 3;
    indices.push_back(Instance(a.mesh));
    indices.back().vertexOffset = 0;
    StaticBatchingCombineIndices(indices, *combined);
    // Sub-meshes follow the order of the index list, so b's triangle is sub-mesh 0.
    ASSERT_EQ(2u, combined->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), Indices(*combined, 0));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Indices(*combined, 1));
    EXPECT_FALSE(combined->GetIsReadable());
    EXPECT_TRUE(combined->GetKeepIndices());
    // No ScopedMesh holds the combined mesh, so the test destroys it by hand.
    Object::DestroySingleObject(combined);
}
