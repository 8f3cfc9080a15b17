// The mesh's editing operations: vertex limits, channel setters and their errors, copy on
// write, bone weights, normals, transformed copies, clearing, per-object copies, and the index
// side (triangle counts, quads, the sub-mesh slice chain, the sub-mesh count, reading back).

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using EditTestMesh = meshtest::ScopedMesh;

// Points are laid out in rows of four, so index 5 lands at (1, 1, 0). With a count of four or less
// every y is 0, which gives the flat boxes the bounds checks below rely on.
std::vector<Vector3f> EditTestPositions(size_t count)
{
    std::vector<Vector3f> positions;
    for (size_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i % 4), float(i / 4), 0.0f));
    return positions;
}

// The buffer is sized from the mesh's own vertex count, so a refused or dropped write shows up as
// a different length as well as different values.
std::vector<Vector3f> EditTestReadPositions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

// Counts matching lines, so a test can require exactly one message where a simple presence check
// would also pass for a repeated one.
size_t LinesWith(const std::string& text)
{
    return size_t(std::count_if(logcapture::Lines().begin(), logcapture::Lines().end(),
                                [&](const std::string& line)
                                { return line.find(text) != std::string::npos; }));
}
} // namespace

TEST(MeshEditing, VertexCountLimitsAndBounds)
{
    EditTestMesh mesh;
    // One more than the largest accepted count. 65536 is refused and the mesh stays empty, while
    // the first 65535 of the same positions are taken just below.
    const std::vector<Vector3f> many = EditTestPositions(65536);
    logcapture::Lines().clear();
    mesh->SetVertices(many.data(), 65536);
    EXPECT_TRUE(logcapture::Has("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(0u, mesh->GetVertexCount());
    mesh->SetVertices(many.data(), 65535);
    EXPECT_EQ(65535u, mesh->GetVertexCount());

    // Fewer positions than the indices reference: refused, the old ones kept.
    const std::vector<Vector3f> four = EditTestPositions(4);
    // Going from 65535 vertices down to 4 is allowed here because no index refers to a vertex yet.
    // The same kind of shrink is refused once the triangle below exists.
    mesh->SetVertices(four.data(), 4);
    // The highest index is 3, so the mesh now needs at least four vertices and a three-position
    // array must be turned away.
    const uint16_t indices[3] = {0, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    logcapture::Lines().clear();
    mesh->SetVertices(four.data(), 3);
    EXPECT_TRUE(
        logcapture::Has("Mesh.vertices is too small. The supplied vertex array has less vertices than "
                        "are referenced by the triangles array."));
    EXPECT_EQ(four, EditTestReadPositions(*mesh));

    // Rewriting as many positions keeps the box; another count recomputes it.
    const AABB box = mesh->GetLocalAABB();
    // The x values run from 0 to 3, so the centre is 1.5. y and z are 0 throughout.
    EXPECT_EQ(Vector3f(1.5f, 0.0f, 0.0f), box.GetCenter());
    std::vector<Vector3f> far = four;
    // Moved far outside the present box on purpose: the count is still 4, so the box must stay as
    // it was and no longer encloses this vertex. Code that needs fresh bounds after such a rewrite
    // cannot rely on the setter.
    far[0] = Vector3f(100.0f, 0.0f, 0.0f);
    mesh->SetVertices(far.data(), 4);
    EXPECT_EQ(box, mesh->GetLocalAABB());
    // The fifth position changes the count and forces a new box. x now spans 0 to 100, so the
    // centre moves to 50.
    far.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    mesh->SetVertices(far.data(), 5);
    EXPECT_EQ(Vector3f(50.0f, 0.0f, 0.0f), mesh->GetLocalAABB().GetCenter());
}

TEST(MeshEditing, ChannelSettersCheckTheirLength)
{
    EditTestMesh mesh;
    const std::vector<Vector3f> four = EditTestPositions(4);
    mesh->SetVertices(four.data(), 4);
    const std::vector<Vector3f> normals(4, Vector3f(0.0f, 0.0f, 1.0f));
    mesh->SetNormals(normals.data(), 4);
    ASSERT_TRUE(mesh->HasChannel(kShaderChannelNormal));

    logcapture::Lines().clear();
    // Three entries for four vertices. They point along y while the stored normals point along z,
    // so even a partial write would be noticed when the normals are read back.
    const std::vector<Vector3f> up(3, Vector3f(0.0f, 1.0f, 0.0f));
    mesh->SetNormals(up.data(), 3);
    EXPECT_TRUE(logcapture::Has("Mesh.normals is out of bounds. The supplied array needs to be the same size "
                                "as the Mesh.vertices array."));
    std::vector<Vector3f> kept(4);
    mesh->ExtractNormalArray(kept.data());
    EXPECT_EQ(normals, kept);
    // A null array with length 0 is the way to remove a channel, not an error. Bone weights follow
    // the same convention at the end of this test.
    mesh->SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelNormal));

    // UV sets: index 1 is named "uv2", every other one "uv"; out-of-range sets do nothing.
    const float uvs[12] = {};
    struct Case
    {
        int uv;
        const char* name;
    };
    // The three sets get an array one entry short of the four vertices. The two search texts
    // cannot match each other's message, because "Mesh.uv is out" does not occur in "Mesh.uv2 is
    // out".
    for (const Case& c : {Case{2, "Mesh.uv is out"}, Case{1, "Mesh.uv2 is out"}, Case{0, "Mesh.uv is out"}})
    {
        logcapture::Lines().clear();
        mesh->SetUv(c.uv, uvs, 2, 3);
        EXPECT_EQ(1u, LinesWith(c.name)) << c.uv;
    }
    logcapture::Lines().clear();
    // Set 4 and a component count of 5 are both outside what the setter takes. Unlike a wrong
    // length, they are ignored without a log line, and no channel appears.
    mesh->SetUv(4, uvs, 2, 4);
    mesh->SetUv(0, uvs, 5, 4);
    EXPECT_TRUE(logcapture::Lines().empty());
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelTexCoord0));
    // Three components for four vertices use exactly the 12 floats of the array. The channel keeps
    // the component count it was given.
    mesh->SetUv(2, uvs, 3, 4);
    EXPECT_EQ(3, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension);

    // The red value of 2.0 lies above the 0 to 1 range that byte colours can express, and the
    // channel is expected to be kept as floats with no byte swizzle recorded.
    const std::vector<ColorRGBAf> colors(4, ColorRGBAf(2.0f, 0.5f, 0.25f, 1.0f));
    mesh->SetColors(colors.data(), 4);
    EXPECT_EQ(kChannelFormatFloat, mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());

    // Raw stream data must match the stream's stride and fit the vertices.
    const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
    // Exactly four vertices of stream 0, so the failing calls below are refused for their
    // arguments and not for a short source buffer.
    std::vector<uint8_t> raw(stride * 4, 0);
    logcapture::Lines().clear();
    // The arguments are data, element size, count, first destination vertex and stream. Each of
    // the four calls breaks one of them and expects its own message.
    mesh->SetVertexData(raw.data(), stride + 1, 4, 0, 0);
    EXPECT_TRUE(logcapture::Has("Array in SetVertexData() has wrong element size. Got " +
                                std::to_string(stride + 1) + " but expected " + std::to_string(stride) +
                                "."));
    // Two vertices written from vertex 3 would end at 5, past the four that exist, so the count is
    // at fault. In the next call the start of 5 is itself already past the end.
    mesh->SetVertexData(raw.data(), stride, 2, 3, 0);
    EXPECT_TRUE(logcapture::Has("Invalid count in SetVertexDataRange()"));
    mesh->SetVertexData(raw.data(), stride, 1, 5, 0);
    EXPECT_TRUE(logcapture::Has("Invalid destOffset in SetVertexDataRange()"));
    mesh->SetVertexData(raw.data(), stride, 1, 0, 4);
    EXPECT_TRUE(logcapture::Has("Invalid stream index in SetVertexData"));

    // Bone weights: one per vertex.
    std::vector<BoneInfluence> weights(3);
    EXPECT_FALSE(mesh->SetBoneWeights(weights.data(), 3));
    weights.resize(4);
    EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
    EXPECT_EQ(4u, mesh->GetSkin().size());
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetSkin().empty());
}

// While someone else holds the shared data, an edit must go to a fresh copy. The test edits both
// vertices and indices after taking a reference and then looks at both versions.
TEST(MeshEditing, EditingLeavesDataOthersHoldUnchanged)
{
    EditTestMesh mesh;
    const std::vector<Vector3f> four = EditTestPositions(4);
    mesh->SetVertices(four.data(), 4);
    // This takes a reference that the test must give back with Release. From here on the mesh is
    // no longer the only holder, which is what makes the next write detach.
    SharedMeshGeometry* held = mesh->AcquireSharedMeshData();
    std::vector<Vector3f> moved = four;
    moved[2] = Vector3f(7.0f, 7.0f, 7.0f);
    mesh->SetVertices(moved.data(), 4);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    EXPECT_NE(held, &mesh->GetSharedMeshData());
    Vector3f heldPosition;
    // The mesh has positions only, so vertex 2 starts at 2 * 12 = 24 bytes into the data. The held
    // block is read directly because the mesh no longer points to it.
    std::memcpy(&heldPosition, held->m_VertexData.GetDataPtr() + 2 * sizeof(Vector3f), sizeof(Vector3f));
    EXPECT_EQ(four[2], heldPosition);
    EXPECT_TRUE(held->m_IndexBuffer.empty());
    EXPECT_EQ(moved, EditTestReadPositions(*mesh));
    // Released last, since the checks above still read through the pointer.
    held->Release();
}

TEST(MeshEditing, NormalsTransformedCopiesAndClearing)
{
    EditTestMesh mesh;
    // The corners run counter-clockwise seen from +z. For the first triangle the edges (1, 0, 0)
    // and (1, 1, 0) have the cross product (0, 0, 1), the normal expected at every corner.
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(SetMeshTriangles(*mesh, square, nullptr, nullptr, 4, indices, 6));
    mesh->RecalculateNormals();
    std::vector<Vector3f> normals(4);
    ASSERT_TRUE(mesh->ExtractNormalArray(normals.data()));
    EXPECT_EQ(std::vector<Vector3f>(4, Vector3f(0.0f, 0.0f, 1.0f)), normals);

    EditTestMesh copy;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Doubles x, and the next line moves y by 5 through the last column. Corner (1, 1, 0)
    // therefore becomes (2, 6, 0).
    matrix.Get(0, 0) = 2.0f;
    matrix.Get(1, 3) = 5.0f;
    copy->CopyTransformed(*mesh, matrix);
    const std::vector<Vector3f> positions = EditTestReadPositions(*copy);
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(Vector3f(2.0f, 6.0f, 0.0f), positions[2]);
    copy->ExtractNormalArray(normals.data());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), normals[1]);
    // Six 16-bit indices, copied as 12 bytes.
    EXPECT_EQ(12u, copy->GetIndexBuffer().size());

    // Clearing with true removes the vertices but keeps the channel layout; with false, as for the
    // other mesh below, the channels go too. Both leave one sub-mesh with no indices instead of
    // none.
    copy->Clear(true);
    EXPECT_EQ(0u, copy->GetVertexCount());
    EXPECT_TRUE(copy->HasChannel(kShaderChannelNormal));
    EXPECT_EQ(1u, copy->GetSubMeshCount());
    EXPECT_TRUE(copy->GetIndexBuffer().empty());
    mesh->Clear(false);
    EXPECT_EQ(0u, mesh->GetAvailableChannels());
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetSubMeshFast(0).indexCount);
}

TEST(MeshEditing, PerObjectCopies)
{
    EditTestMesh shared;
    shared->SetName("Rock");
    const std::vector<Vector3f> four = EditTestPositions(4);
    shared->SetVertices(four.data(), 4);
    gotest::EnsureGameObjectClasses();
    EditTestMesh owner;
    owner->SetName("Owner");

    Mesh* copy = Mesh::GetInstantiatedMesh(shared.mesh, *owner.mesh);
    ASSERT_NE(shared.mesh, copy);
    EXPECT_STREQ("Rock Instance", copy->GetName());
    EXPECT_EQ(four, EditTestReadPositions(*copy));
    // Asking again with the copy and the same owner returns the copy itself, so repeated calls do
    // not pile up new meshes.
    EXPECT_EQ(copy, Mesh::GetInstantiatedMesh(copy, *owner.mesh));
    // The copy is not wrapped in a scoped holder, so the test destroys it by hand.
    Object::DestroySingleObject(copy);

    // A mesh without vertex data is taken over, reset and named after the owner.
    EditTestMesh empty;
    EXPECT_EQ(empty.mesh, Mesh::GetInstantiatedMesh(empty.mesh, *owner.mesh));
    EXPECT_STREQ("Owner", empty->GetName());
}

TEST(MeshIndices, SettingIndices)
{
    EditTestMesh mesh;
    const std::vector<Vector3f> four = EditTestPositions(4);
    mesh->SetVertices(four.data(), 4);
    const uint16_t quad[4] = {0, 1, 2, 3};

    logcapture::Lines().clear();
    EXPECT_FALSE(mesh->SetIndices(quad, 4, 0, kPrimitiveTriangles));
    EXPECT_TRUE(logcapture::Has("Failed setting triangles. The number of supplied triangle indices must be a "
                                "multiple of 3."));
    EXPECT_TRUE(mesh->SetIndices(quad, 4, 0, kPrimitiveQuads));
    std::vector<uint32_t> triangles;
    // The quad is split along the diagonal from its first to its third corner: 0 1 2 3 becomes 0 1
    // 2 and 0 2 3. The stored sub-mesh itself stays a quad one.
    mesh->GetTriangles(triangles, 0);
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 2, 3}), triangles);
    EXPECT_EQ(0u, mesh->GetSubMeshFast(0).firstVertex);
    EXPECT_EQ(4u, mesh->GetSubMeshFast(0).vertexCount);

    // 32-bit indices keep their low 16 bits; an index at the vertex count is refused.
    const uint32_t wide[3] = {3, 2, 1};
    EXPECT_TRUE(mesh->SetIndices(wide, 3, 0, kPrimitiveTriangles));
    std::vector<uint32_t> back;
    mesh->GetIndices(back, 0);
    EXPECT_EQ(std::vector<uint32_t>({3, 2, 1}), back);
    // With four vertices the valid indices are 0 to 3, so 4 is the smallest one that must be
    // refused.
    const uint32_t past[3] = {0, 1, 4};
    logcapture::Lines().clear();
    EXPECT_FALSE(mesh->SetIndices(past, 3, 0, kPrimitiveTriangles));
    EXPECT_TRUE(logcapture::Has("Some indices are referencing out of bounds vertices. IndexCount: 3, "
                                "VertexCount: 4"));
    EXPECT_FALSE(mesh->SetIndices(wide, 3, 1, kPrimitiveTriangles));
    EXPECT_TRUE(logcapture::Has("Failed setting triangles. Submesh index is out of bounds."));

    // A null array: fine with no indices, refused with some unless only resizing.
    EXPECT_TRUE(mesh->SetIndicesComplex(nullptr, 0, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(0u, mesh->GetSubMeshFast(0).indexCount);
    logcapture::Lines().clear();
    EXPECT_FALSE(mesh->SetIndicesComplex(nullptr, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_TRUE(logcapture::Has("failed setting triangles. triangles is NULL"));
    // With the resize flag, room for three 16-bit indices is made (6 bytes) although no array is
    // given. Filling them is left to the caller.
    EXPECT_TRUE(mesh->SetIndicesComplex(nullptr, 3, 0, kPrimitiveTriangles, Mesh::kIndicesResizeOnly));
    EXPECT_EQ(6u, mesh->GetIndexBuffer().size());
}

TEST(MeshIndices, SubMeshSlicesStayContiguous)
{
    EditTestMesh mesh;
    const std::vector<Vector3f> four = EditTestPositions(4);
    mesh->SetVertices(four.data(), 4);
    mesh->SetSubMeshCount(2, false);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles));
    // Three 16-bit indices of sub-mesh 0 take bytes 0 to 5, so sub-mesh 1 starts at byte 6.
    EXPECT_EQ(6u, mesh->GetSubMeshFast(1).firstByte);

    // Growing sub-mesh 0 by 3 indices moves sub-mesh 1 by 6 bytes and keeps its indices.
    const uint16_t grown[6] = {0, 1, 2, 2, 1, 0};
    ASSERT_TRUE(mesh->SetIndices(grown, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(12u, mesh->GetSubMeshFast(1).firstByte);
    std::vector<uint32_t> indices;
    mesh->GetIndices(indices, 1);
    EXPECT_EQ(std::vector<uint32_t>({3, 2, 1}), indices);
    // Shrinking it back.
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(6u, mesh->GetSubMeshFast(1).firstByte);
    mesh->GetIndices(indices, 1);
    EXPECT_EQ(std::vector<uint32_t>({3, 2, 1}), indices);

    // A line sub-mesh is skipped by the triangle readers with one message.
    const uint16_t lines[2] = {0, 3};
    mesh->SetSubMeshCount(3, false);
    ASSERT_TRUE(mesh->SetIndices(lines, 2, 2, kPrimitiveLines));
    logcapture::Lines().clear();
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    // The triangles of sub-meshes 0 and 1 come one after the other, and the two line indices add
    // nothing.
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 3, 2, 1}), triangles);
    EXPECT_EQ(1u, LinesWith("Failed getting triangles. Submesh topology is lines or points."));
    uint32_t triangle[3];
    // Triangles are numbered across the sub-meshes: number 1 is the first of sub-mesh 1, which
    // begins with index 3. Number 2 would fall into the line sub-mesh, so it is refused.
    EXPECT_TRUE(mesh->ExtractTriangle(1, triangle));
    EXPECT_EQ(3u, triangle[0]);
    EXPECT_FALSE(mesh->ExtractTriangle(2, triangle));

    // The count: lowering cuts the buffer at the first removed sub-mesh, raising appends
    // empty triangle sub-meshes at the buffer's end, 0 empties everything.
    mesh->SetSubMeshCount(1, false);
    // Only the three indices of sub-mesh 0 remain. Raising the count again does not bring the
    // removed ones back.
    EXPECT_EQ(6u, mesh->GetIndexBuffer().size());
    mesh->SetSubMeshCount(3, false);
    ASSERT_EQ(3u, mesh->GetSubMeshCount());
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(6u, mesh->GetSubMeshFast(i).firstByte);
        EXPECT_EQ(0u, mesh->GetSubMeshFast(i).indexCount);
        EXPECT_EQ(kPrimitiveTriangles, mesh->GetSubMeshFast(i).topology);
    }
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(0u, mesh->GetSubMeshCount());
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}
