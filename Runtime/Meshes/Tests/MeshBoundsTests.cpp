// The mesh's bounds with blend shapes, the bone index check and its cache, the 1- and 2-bone
// skin layouts, the per-bone boxes, and the blend-shape lookups.

#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using BoundsTestMesh = meshtest::ScopedMesh;

// Four vertices of a unit square in z = 0; two sub-meshes: a triangle over 0-2 and an empty one.
void FillBoundsSquare(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0),
                                   Vector3f(0, 1, 0)};
    const uint16_t indices[3] = {0, 1, 2};
    // A fatal failure here returns from this helper only, so the calling test would carry on with
    // whatever the mesh holds by then.
    ASSERT_TRUE(SetMeshTriangles(mesh, positions, nullptr, nullptr, 4, indices, 3));
    SubMesh empty;
    // The offset is in bytes: three 16-bit indices end at byte 6, which is where this sub-mesh
    // starts.
    empty.firstByte = 6;
    mesh.GetSubMeshes().push_back(empty);
}

// The extent is half the size of the box: one that runs from 0 to 6 in y has centre 3 and extent
// 3.
void ExpectBox(const AABB& box, Vector3f center, Vector3f extent)
{
    EXPECT_EQ(center, box.GetCenter());
    EXPECT_EQ(extent, box.GetExtent());
}
} // namespace

TEST(MeshBounds, BlendShapesGrowTheMeshBoxButNotTheSubMeshBoxes)
{
    BoundsTestMesh mesh;
    FillBoundsSquare(*mesh);
    BlendShapeVertex lift;
    lift.vertex = Vector3f(0.0f, 5.0f, 0.0f);
    // Vertex 2 sits at (1, 1, 0), so the offset takes it to y = 6 and the mesh box has to span 0
    // to 6 in y.
    lift.index = 2;
    mesh->GetBlendShapeData().vertices.push_back(lift);
    // A record past the vertices moves nothing.
    lift.index = 4;
    // With four vertices, 4 is the first index out of range. Had the record counted, the box would
    // have stretched to x = 100 or beyond.
    lift.vertex = Vector3f(100.0f, 0.0f, 0.0f);
    mesh->GetBlendShapeData().vertices.push_back(lift);

    mesh->RecalculateBounds();
    ExpectBox(mesh->GetLocalAABB(), Vector3f(0.5f, 3.0f, 0.0f), Vector3f(0.5f, 3.0f, 0.0f));
    // The triangle uses the lifted vertex 2, yet its box ends at y = 1: sub-mesh boxes come from
    // the undisplaced positions.
    ExpectBox(mesh->GetBounds(0), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f));
    // A sub-mesh without indices has a zero box.
    ExpectBox(mesh->GetBounds(1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    // A box that is plainly not zero goes in first, so that the zero box after the recalculation
    // must come from the recalculation.
    mesh->SetBounds(1, AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    ExpectBox(mesh->GetBounds(1), Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    mesh->RecalculateSubmeshBounds(1);
    ExpectBox(mesh->GetBounds(1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    // No vertices: a zero box even with blend-shape records.
    BoundsTestMesh empty;
    empty->GetBlendShapeData().vertices.push_back(lift);
    // As above, the old box differs from zero, which shows that it is reset and not just left
    // alone.
    empty->SetBounds(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)));
    empty->RecalculateBounds();
    ExpectBox(empty->GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST(MeshBounds, BoneIndexCheckIsCachedUntilTheSkinCacheIsCleared)
{
    BoundsTestMesh mesh;
    FillBoundsSquare(*mesh);
    // An empty skin passes for any positive count.
    EXPECT_TRUE(mesh->VerifyBoneIndices(1));
    // The check on the empty skin may have left a cached answer, so it is dropped before the skin
    // gets its vertices.
    mesh->ClearSkinCache();

    mesh->GetSkin().resize_initialized(4);
    // This influence has weight zero, but its bone index still counts towards the largest one.
    // Bone 2 needs a count of at least 3, so 3 passes and 2 fails.
    mesh->GetSkin()[3].boneIndex[1] = 2;
    EXPECT_TRUE(mesh->VerifyBoneIndices(3));
    EXPECT_EQ(2, mesh->GetMaxBoneIndexCache());
    EXPECT_FALSE(mesh->VerifyBoneIndices(2));

    mesh->GetSkin()[0].boneIndex[2] = 3;
    EXPECT_TRUE(mesh->VerifyBoneIndices(3)) << "the cached largest index answers until cleared";
    mesh->ClearSkinCache();
    EXPECT_FALSE(mesh->VerifyBoneIndices(3));

    mesh->GetSkin()[0].boneIndex[2] = -1;
    mesh->ClearSkinCache();
    EXPECT_FALSE(mesh->VerifyBoneIndices(3));
    // The skin is valid again from here on, with 2 as its largest index, but the refusal is cached
    // and neither this edit nor the new bind poses renew it.
    mesh->GetSkin()[0].boneIndex[2] = 0;
    mesh->GetBindpose().resize_initialized(3);
    EXPECT_FALSE(mesh->VerifyBoneIndices(3)) << "a negative index stays refused until cleared";
    mesh->ClearSkinCache();
    EXPECT_TRUE(mesh->VerifyBoneIndices(3));
}

TEST(MeshBounds, SkinLayouts)
{
    BoundsTestMesh mesh;
    FillBoundsSquare(*mesh);
    EXPECT_EQ(nullptr, mesh->GetSkinInfluence(4));
    mesh->GetSkin().resize_initialized(4);
    // The reference points into the skin array, so the array must not be resized while it is in
    // use.
    BoneInfluence& first = mesh->GetSkin()[0];
    first.weight[0] = 0.5f;
    first.weight[1] = 0.25f;
    first.weight[2] = 0.25f;
    first.boneIndex[0] = 7;
    first.boneIndex[1] = 3;
    // Four bones per vertex is the layout of the skin itself, so the array is handed out without a
    // copy. There is no layout for three bones, hence null.
    EXPECT_EQ(mesh->GetSkin().data(), mesh->GetSkinInfluence(4));
    EXPECT_EQ(nullptr, mesh->GetSkinInfluence(3));

    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    ASSERT_NE(nullptr, two);
    // The third weight is dropped and the other two are scaled to add up to 1: 0.5 / 0.75 = 2/3
    // and 0.25 / 0.75 = 1/3.
    EXPECT_FLOAT_EQ(2.0f / 3.0f, two[0].weight[0]);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, two[0].weight[1]);
    EXPECT_EQ(7, two[0].boneIndex[0]);
    EXPECT_EQ(3, two[0].boneIndex[1]);
    // Two zero weights give the first bone the whole vertex.
    EXPECT_EQ(1.0f, two[1].weight[0]);
    EXPECT_EQ(0.0f, two[1].weight[1]);

    const int32_t* one = static_cast<const int32_t*>(mesh->GetSkinInfluence(1));
    ASSERT_NE(nullptr, one);
    // The one-bone layout is a bare bone index per vertex, without weights.
    EXPECT_EQ(7, one[0]);
    EXPECT_EQ(0, one[1]);
}

TEST(MeshBounds, BoneBoxesInBoneSpace)
{
    BoundsTestMesh mesh;
    FillBoundsSquare(*mesh);
    Matrix4x4f moved;
    moved.SetIdentity();
    // Row 0, column 3 holds the x translation, so this bind pose moves mesh points by 10 along x
    // into the space of bone 1.
    moved.Get(0, 3) = 10.0f;
    Matrix4x4f identity;
    identity.SetIdentity();
    mesh->GetBindpose().push_back(identity);
    mesh->GetBindpose().push_back(moved);
    mesh->GetSkin().resize_initialized(4);
    // Vertex 1 and 2 belong to bone 1; vertex 3 has no weight at all.
    for (int v = 0; v < 3; ++v)
    {
        mesh->GetSkin()[v].weight[0] = 1.0f;
        mesh->GetSkin()[v].boneIndex[0] = v == 0 ? 0 : 1;
    }
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetCachedBonesBounds();
    ASSERT_EQ(2u, boxes.size());
    // Bone 0 owns vertex 0 alone. Vertex 3 at (0, 1, 0) also names bone 0, through its zeroed
    // index, and would raise the maximum to y = 1 if weightless influences counted.
    EXPECT_EQ(Vector3f(0, 0, 0), boxes[0].GetMin());
    EXPECT_EQ(Vector3f(0, 0, 0), boxes[0].GetMax());
    // Vertices 1 and 2 at (1, 0, 0) and (1, 1, 0) become (11, 0, 0) and (11, 1, 0) under the bind
    // pose.
    EXPECT_EQ(Vector3f(11, 0, 0), boxes[1].GetMin());
    EXPECT_EQ(Vector3f(11, 1, 0), boxes[1].GetMax());

    // A blend-shape offset widens the box of the bone owning the vertex.
    BlendShapeVertex lift;
    lift.vertex = Vector3f(0.0f, 0.0f, 2.0f);
    lift.index = 1;
    mesh->GetBlendShapeData().vertices.push_back(lift);
    mesh->ClearSkinCache();
    EXPECT_EQ(Vector3f(11, 0, 0), mesh->GetCachedBonesBounds()[1].GetMin());
    EXPECT_EQ(Vector3f(11, 1, 2), mesh->GetCachedBonesBounds()[1].GetMax());

    // An index outside the bind poses: an error and no boxes, on every call.
    mesh->GetSkin()[3].boneIndex[0] = 2;
    // Two bind poses allow bones 0 and 1 only. The index is refused even though vertex 3 has no
    // weight.
    mesh->ClearSkinCache();
    logcapture::Lines().clear();
    EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
    EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
    // Two calls give two lines, so the failure is reported afresh each time and not hidden by a
    // cached empty result.
    EXPECT_EQ(2, std::count(logcapture::Lines().begin(), logcapture::Lines().end(),
                            std::string("Bone influences index is not within the number of bones.")));
}

TEST(MeshBounds, BlendShapeChannelLookups)
{
    BoundsTestMesh mesh;
    BlendShapeData data;
    const char* names[3] = {"Smile", "Blink", "Frown"};
    for (int i = 0; i < 3; ++i)
    {
        BlendShapeChannel channel;
        channel.SetName(names[i]);
        // Each channel has a single frame, so channel i uses entry i of both the shapes and the
        // full weights.
        channel.frameIndex = i;
        channel.frameCount = 1;
        data.channels.push_back(channel);
        data.shapes.push_back(BlendShape());
        data.fullWeights.push_back(100.0f);
    }
    mesh->SwapBlendShapeData(data);
    ASSERT_EQ(3u, data.channels.size()) << "the argument is left as it was";
    // This reference stays bound to the mesh's own data, which is how the checks after Clear() see
    // the emptied arrays.
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    EXPECT_EQ(3u, mesh->GetBlendShapeChannelCount());
    EXPECT_STREQ("Blink", shapes.GetChannelName(1));
    // An index one past the end or below zero gives an empty string, not null, so callers can use
    // the result as text.
    EXPECT_STREQ("", shapes.GetChannelName(3));
    EXPECT_STREQ("", shapes.GetChannelName(-1));
    EXPECT_EQ(2, shapes.FindChannelIndex("Frown"));
    // Lookups by name and by hash both tell upper from lower case.
    EXPECT_EQ(-1, shapes.FindChannelIndex("frown"));
    EXPECT_EQ(CRC32OfString("Blink"), shapes.channels[1].nameHash);
    EXPECT_EQ(1, shapes.FindChannelIndexByHash(CRC32OfString("Blink")));
    EXPECT_EQ(-1, shapes.FindChannelIndexByHash(CRC32OfString("blink")));

    mesh->GetBlendShapeData().Clear();
    EXPECT_TRUE(shapes.channels.empty() && shapes.shapes.empty() && shapes.fullWeights.empty() &&
                shapes.vertices.empty());
}
