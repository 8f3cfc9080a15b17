// CPU skinning: the record's block layout, the kernels for 1, 2 and 4 bones per vertex with
// and without normals and tangents, the last vertex's scratch path, the copy and rotation
// without bones, the records the kernels refuse, and the blend-shape stage before (or
// instead of) the bones.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshSkinning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The skin stream: position, normal, tangent (40 bytes).
struct SkinTestVertex
{
    // Byte offsets are 0, 12 and 24, so a 16-byte access to the position also covers normal[0],
    // and one to the normal also covers tangent[0]. Several expectations below rest on this order.
    float position[3];
    float normal[3];
    float tangent[4];
};
// 12 + 12 + 16 leaves no padding, which is why whole vertices can be compared with memcmp.
static_assert(sizeof(SkinTestVertex) == 40, "the skin stream's stride");

// Reaches the kernel through an untyped pointer, so both weights must come first and both indices
// after them, matching what is read when bonesPerVertex is 2.
struct SkinTestInfluence2
{
    // The weights are used as given: the kernel test passes a pair that sums to 0.5 and expects a
    // result of half size.
    float weight[2];
    uint32_t index[2];
};

// Get takes row, then column. The offset sits in the fourth column, so it moves positions but has
// no effect on normals and tangents.
Matrix4x4f SkinTestTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Builds a record over the caller's buffers. It keeps raw pointers into both vectors and the
// influences, so these must outlive the deform call and must not be resized before it. The
// matrices are copied into the record's own block. The caller frees the record with Release,
// unless DeformSkinnedMeshJob is given it.
SkinMeshInfo* MakeSkinTestRecord(std::vector<SkinTestVertex>& source,
                                 std::vector<SkinTestVertex>& destination, const void* influences,
                                 int bonesPerVertex, const std::vector<Matrix4x4f>& bones)
{
    // An empty bone list still leaves room for one matrix, because a request for no bones and no
    // shapes reserves a slot. The test without bones puts its rotation there.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(int(bones.size()), 0);
    info->bonesPerVertex = bonesPerVertex;
    info->influences = influences;
    // Allocate reserves the space but leaves the count at 0, so it has to be set here before the
    // bones take part.
    info->boneCount = int(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        info->boneMatrices[i] = bones[i];
    info->source = source.data();
    info->destination = destination.data();
    info->sourceStride = info->destinationStride = sizeof(SkinTestVertex);
    info->normalOffset = offsetof(SkinTestVertex, normal);
    info->tangentOffset = offsetof(SkinTestVertex, tangent);
    // Both channels start switched on; a test that wants fewer clears the flags before it deforms.
    info->hasNormals = info->hasTangents = true;
    info->vertexCount = int(source.size());
    return info;
}

// The position is the origin, so the skinned position is simply the blended translation. The -1 in
// the tangent's fourth component is the handedness, which must come through unchanged.
const SkinTestVertex kSkinTestVertex = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0, -1}};
} // namespace

// Checks the single block behind a record: the header rounded up to 64 bytes, then 64 bytes per
// matrix, then the blend-shape weights.
TEST(SkinnedMeshSkinningTest, TheRecordBlockIsAlignedAndSizedForBonesAndShapes)
{
    EXPECT_EQ(kSkinMeshInfoRecordSize % 64, 0u);
    EXPECT_GE(kSkinMeshInfoRecordSize, sizeof(SkinMeshInfo));
    // Together with the check for a multiple of 64, this pins the size to the smallest multiple
    // that holds the struct.
    EXPECT_LT(kSkinMeshInfoRecordSize - sizeof(SkinMeshInfo), 64u);
    EXPECT_EQ(kSkinMeshInfoRecordSize, 192u) << "the 64-bit record rounded up to 64 bytes";

    // Each row is a bone count and a shape count. For {2, 5} the weights start at 192 + 2 * 64 =
    // 320. For {0, 4} there is no matrix slot, so boneMatrices and blendShapeWeights both point at
    // byte 192.
    const int cases[][2] = {{0, 0}, {3, 0}, {2, 5}, {0, 4}};
    for (const auto& c : cases)
    {
        SkinMeshInfo* info = SkinMeshInfo::Allocate(c[0], c[1]);
        ASSERT_NE(info, nullptr);
        const uint8_t* block = reinterpret_cast<const uint8_t*>(info);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(info->boneMatrices), block + kSkinMeshInfoRecordSize);
        // The number of matrix slots expected: one when both counts are 0, otherwise exactly the
        // bones asked for.
        const int bones = c[0] == 0 && c[1] == 0 ? 1 : c[0];
        if (c[1] == 0)
            EXPECT_EQ(info->blendShapeWeights, nullptr);
        else
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(info->blendShapeWeights),
                      block + kSkinMeshInfoRecordSize + 64 * bones);
        EXPECT_EQ(info->boneCount, 0) << "the record starts zeroed";
        EXPECT_EQ(info->destination, nullptr);
        // The whole block is writable.
        for (int i = 0; i < bones; ++i)
            info->boneMatrices[i].SetIdentity();
        // Runs after the matrices are written. An overlap or a block that is too short would be
        // written over here, which a memory checker can report.
        for (int i = 0; i < c[1]; ++i)
            info->blendShapeWeights[i] = 1.0f;
        SkinMeshInfo::Release(info);
    }
    // Releasing null must be accepted and do nothing.
    SkinMeshInfo::Release(nullptr);
}

// The blended translation is 0.25 * (4, 0, 0) + 0.75 * (0, 8, 0) = (1, 6, 0). The weights sum to 1
// and neither bone rotates or scales, so normal and tangent come out as they went in. All these
// values are exact in float, hence the plain EXPECT_EQ.
TEST(SkinnedMeshSkinningTest, TwoBoneBlendMovesThePositionAndKeepsNormalAndHandedness)
{
    // Two vertices: the first through the direct loop, the last through the scratch records.
    std::vector<SkinTestVertex> source = {kSkinTestVertex, kSkinTestVertex};
    std::vector<SkinTestVertex> destination(2);
    // Both vertices get the same influence, so the two code paths must give identical results.
    const SkinTestInfluence2 influences[2] = {{{0.25f, 0.75f}, {0, 1}}, {{0.25f, 0.75f}, {0, 1}}};
    SkinMeshInfo* info = MakeSkinTestRecord(source, destination, influences, 2,
                                            {SkinTestTranslation(4, 0, 0), SkinTestTranslation(0, 8, 0)});
    DeformSkinnedMesh(*info);
    for (const SkinTestVertex& v : destination)
    {
        EXPECT_EQ(v.position[0], 1.0f);
        EXPECT_EQ(v.position[1], 6.0f);
        EXPECT_EQ(v.position[2], 0.0f);
        EXPECT_EQ(v.normal[0], 0.0f);
        EXPECT_EQ(v.normal[1], 1.0f);
        EXPECT_EQ(v.normal[2], 0.0f);
        EXPECT_EQ(v.tangent[0], 1.0f);
        EXPECT_EQ(v.tangent[3], -1.0f);
    }
    SkinMeshInfo::Release(info);
}

// Runs each bone count through one set of four matrices and compares with a sum worked out by
// hand. No step divides by the weight sum or restores unit length, so a result scaled by 0.5 is
// the expected one.
TEST(SkinnedMeshSkinningTest, EveryKernelMatchesTheBlendedMatrixAndNormalsAreNotRenormalized)
{
    // Weights summing to 0.5 halve the normal; positions and tangents follow the same matrix.
    Matrix4x4f scaleBone;
    scaleBone.SetIdentity();
    // Scaling x alone makes a skinned tangent, which points along x, differ from a copied one: 2
    // against 1.
    scaleBone.Get(0, 0) = 2.0f;
    const std::vector<Matrix4x4f> bones = {scaleBone, SkinTestTranslation(0, 0, 4),
                                           SkinTestTranslation(2, 0, 0), SkinTestTranslation(0, 2, 0)};
    const SkinTestVertex vertex = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0, 1}};
    // With one bone per vertex the influence is a bare index with no weight.
    const uint32_t oneBone[3] = {0, 0, 0};
    const SkinTestInfluence2 twoBones[3] = {
        {{0.25f, 0.25f}, {0, 1}}, {{0.25f, 0.25f}, {0, 1}}, {{0.25f, 0.25f}, {0, 1}}};
    BoneInfluence fourBones[3];
    for (BoneInfluence& b : fourBones)
        for (int i = 0; i < 4; ++i)
        {
            // Four weights of 0.125 sum to 0.5, the same total as the two-bone rows, so both
            // expect a normal of 0.5.
            b.weight[i] = 0.125f;
            b.boneIndex[i] = i;
        }
    struct KernelCase
    {
        int bonesPerVertex;
        const void* influences;
        bool normals, tangents;
        // Worked from the vertex (1, 1, 1). Two bones: 0.25 * ((2, 1, 1) + (1, 1, 5)) = (0.75,
        // 0.5, 1.5). Four bones: 0.125 * ((2, 1, 1) + (1, 1, 5) + (3, 1, 1) + (1, 3, 1)) = (0.875,
        // 0.75, 1). The four-bone tangent x is 0.125 * (2 + 1 + 1 + 1) = 0.625.
        float position[3], normalY, tangentX;
    } cases[] = {
        {1, oneBone, true, true, {2, 1, 1}, 1.0f, 2.0f},
        {1, oneBone, false, true, {2, 1, 1}, 1.0f, 1.0f}, // a tangent without a normal is not skinned
        {2, twoBones, true, false, {0.75f, 0.5f, 1.5f}, 0.5f, 1.0f},
        {4, fourBones, true, true, {0.875f, 0.75f, 1.0f}, 0.5f, 0.625f},
    };
    for (const KernelCase& c : cases)
    {
        // Three vertices put two through the direct loop and the last through the scratch records.
        std::vector<SkinTestVertex> source(3, vertex);
        // The value 9 occurs in neither the source nor the expected results, so a component that
        // still holds it was not written.
        std::vector<SkinTestVertex> destination(3, SkinTestVertex{{9, 9, 9}, {9, 9, 9}, {9, 9, 9, 9}});
        SkinMeshInfo* info = MakeSkinTestRecord(source, destination, c.influences, c.bonesPerVertex, bones);
        info->hasNormals = c.normals;
        info->hasTangents = c.tangents;
        DeformSkinnedMesh(*info);
        for (const SkinTestVertex& v : destination)
        {
            EXPECT_FLOAT_EQ(v.position[0], c.position[0]) << c.bonesPerVertex;
            EXPECT_FLOAT_EQ(v.position[1], c.position[1]) << c.bonesPerVertex;
            EXPECT_FLOAT_EQ(v.position[2], c.position[2]) << c.bonesPerVertex;
            // Each 16-byte store carries the source's fourth lane: the position's is the first
            // normal component, the normal's the first tangent component (copied, not skinned).
            EXPECT_EQ(v.normal[0], 0.0f) << c.bonesPerVertex;
            // Without normals only the position is stored. Its 16 bytes end at normal[0], so
            // normal[1] keeps the fill value.
            EXPECT_EQ(v.normal[1], c.normals ? c.normalY : 9.0f) << c.bonesPerVertex;
            if (c.normals && c.tangents)
                EXPECT_FLOAT_EQ(v.tangent[0], c.tangentX) << c.bonesPerVertex;
            else
                EXPECT_EQ(v.tangent[0], c.normals ? 1.0f : 9.0f)
                    << "the tangent was skinned without both channels";
            // The normal's store covers bytes 12 to 27 and tangent[1] starts at 28. It therefore
            // changes only when the tangent itself is stored.
            EXPECT_EQ(v.tangent[1], c.normals && c.tangents ? 0.0f : 9.0f) << c.bonesPerVertex;
        }
        SkinMeshInfo::Release(info);
    }
}

// With a single vertex the last-vertex path is the only one that runs, so nothing from the direct
// loop can hide a mistake in it.
TEST(SkinnedMeshSkinningTest, ASingleVertexGoesThroughScratchAndStaysInsideTightBuffers)
{
    // Buffers of exactly one vertex, guard bytes after: a position-only stream of 12 bytes
    // would have its 16-byte position lane reach 4 bytes past the vertex without the scratch
    // step; the full 40-byte stream ends its tangent lane exactly at the end.
    struct LayoutCase
    {
        int stride;
        bool normalsAndTangents;
    } layouts[] = {{40, true}, {12, false}};
    for (const LayoutCase& layout : layouts)
    {
        // The row number is a pointer difference into the array, which works only because the loop
        // variable is a reference and not a copy.
        SCOPED_TRACE(testing::Message() << "row " << (&layout - layouts));
        // The 16 extra bytes keep a full 16-byte access at the last position inside the
        // allocation, so an overrun shows up as changed bytes and not as a crash. The source and
        // destination fills differ, so bytes copied from past the source would be visible too.
        std::vector<uint8_t> sourceBytes(size_t(layout.stride) + 16, 0xAB);
        std::vector<uint8_t> destinationBytes(size_t(layout.stride) + 16, 0xCD);
        // Copies only as much of the vertex as the stride holds: for 12 bytes, just the position.
        std::memcpy(sourceBytes.data(), &kSkinTestVertex, size_t(layout.stride));
        const uint32_t influence = 0;
        SkinMeshInfo* info = SkinMeshInfo::Allocate(1, 0);
        info->bonesPerVertex = 1;
        info->influences = &influence;
        info->boneCount = 1;
        info->boneMatrices[0] = SkinTestTranslation(0, 0, 3);
        info->source = sourceBytes.data();
        info->destination = destinationBytes.data();
        info->sourceStride = info->destinationStride = layout.stride;
        // In the 12-byte layout these offsets lie at or beyond the vertex's end, so the cleared
        // channel flags are what keeps them from being used.
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->hasNormals = info->hasTangents = layout.normalsAndTangents;
        info->vertexCount = 1;
        DeformSkinnedMesh(*info);
        // Zeroed first because the 12-byte layout fills only the position.
        SkinTestVertex out = {};
        std::memcpy(&out, destinationBytes.data(), size_t(layout.stride));
        EXPECT_EQ(out.position[2], 3.0f) << layout.stride;
        if (layout.normalsAndTangents)
        {
            EXPECT_EQ(out.normal[1], 1.0f);
            EXPECT_EQ(out.tangent[3], -1.0f);
        }
        // For the short layout, a 16-byte store written straight to the destination would alter
        // bytes 12 to 15, the first four checked here.
        for (size_t i = size_t(layout.stride); i < destinationBytes.size(); ++i)
            EXPECT_EQ(destinationBytes[i], 0xCD) << "byte " << i << " past the vertex changed";
        SkinMeshInfo::Release(info);
    }
}

// A record is refused as a whole: no vertex may be written, not even those whose own influences
// are valid.
TEST(SkinnedMeshSkinningTest, RefusedRecordsLeaveTheDestinationAsItWas)
{
    const std::vector<Matrix4x4f> bones = {SkinTestTranslation(1, 0, 0), SkinTestTranslation(0, 1, 0)};
    // Two matrices allow indices 0 and 1, so index 2 is the first one out of range. It belongs to
    // the second vertex while the first is valid, so the indices must be checked before anything
    // is stored.
    const SkinTestInfluence2 outOfRange[2] = {{{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {0, 2}}};
    // These indices are valid, which leaves the bone count of 3 as the reason for the refusal.
    const SkinTestInfluence2 inRange[2] = {{{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {1, 0}}};
    struct RefusedCase
    {
        const char* what;
        int bonesPerVertex;
        const void* influences;
    } cases[] = {
        {"3 bones per vertex", 3, inRange},
        {"a bone index past the matrices", 2, outOfRange},
    };
    for (const RefusedCase& c : cases)
    {
        std::vector<SkinTestVertex> source(2, kSkinTestVertex);
        const SkinTestVertex marker = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7, 7}};
        std::vector<SkinTestVertex> destination(2, marker);
        SkinMeshInfo* info = MakeSkinTestRecord(source, destination, c.influences, c.bonesPerVertex, bones);
        DeformSkinnedMesh(*info);
        EXPECT_EQ(std::memcmp(&destination[0], &marker, 40), 0) << c.what;
        EXPECT_EQ(std::memcmp(&destination[1], &marker, 40), 0) << c.what;
        SkinMeshInfo::Release(info);
    }
}

// With no bones, the matrix pointer decides: null copies the vertices, and a matrix transforms
// them. The position (1, 0, 5) becomes (0, 1, 5) under the rotation, and the tangent's fourth
// component stays -1 either way.
TEST(SkinnedMeshSkinningTest, WithoutBonesTheSourceIsCopiedAndOptionallyRotated)
{
    Matrix4x4f rotation; // 90 degrees about z: x -> y
    rotation.SetIdentity();
    rotation.Get(0, 0) = 0;
    rotation.Get(1, 0) = 1;
    rotation.Get(0, 1) = -1;
    rotation.Get(1, 1) = 0;
    for (bool withMatrix : {false, true})
    {
        std::vector<SkinTestVertex> source(3, SkinTestVertex{{1, 0, 5}, {0, 1, 0}, {1, 0, 0, -1}});
        std::vector<SkinTestVertex> destination(3);
        SkinMeshInfo* info = MakeSkinTestRecord(source, destination, nullptr, 1, {});
        info->boneCount = 0;
        // The count stays 0 in both cases, so this slot acts as a transform for the whole mesh and
        // not as a bone.
        if (withMatrix)
            info->boneMatrices[0] = rotation;
        else
            info->boneMatrices = nullptr;
        // The job applies the override, deforms and frees the record.
        std::vector<SkinTestVertex> mapped(3);
        info->destinationOverride = mapped.data();
        // The record belongs to the job from here on, so info must not be read or released
        // afterwards. The vectors are still the test's own.
        DeformSkinnedMeshJob(info);
        for (const SkinTestVertex& v : mapped)
        {
            EXPECT_EQ(v.position[0], withMatrix ? 0.0f : 1.0f);
            EXPECT_EQ(v.position[1], withMatrix ? 1.0f : 0.0f);
            EXPECT_EQ(v.position[2], 5.0f);
            EXPECT_EQ(v.tangent[3], -1.0f);
        }
        // The vector started zeroed, and any vertex written to it would have z = 5.
        EXPECT_EQ(destination[0].position[2], 0.0f) << "the override replaced the destination";
    }
}

namespace
{
// One frame's offsets: (vertex index, position, normal, tangent offsets).
struct BlendTestOffset
{
    // Offsets are sparse: each entry names the vertex it moves, and vertices that are not listed
    // stay put.
    uint32_t index;
    Vector3f position, normal, tangent;
};

struct BlendTestFrame
{
    // The weight at which the offsets apply in full; smaller weights scale them down.
    float fullWeight;
    std::vector<BlendTestOffset> offsets;
    bool hasNormals = true;
    bool hasTangents = true;
};

// Appends one channel of consecutive frames.
void AddBlendTestChannel(BlendShapeData& data, const std::vector<BlendTestFrame>& frames)
{
    BlendShapeChannel channel;
    // Taken before the loop adds shapes, so it is the index of this channel's first frame. Taken
    // later it would point past them.
    channel.frameIndex = int32_t(data.shapes.size());
    channel.frameCount = int32_t(frames.size());
    for (const BlendTestFrame& frame : frames)
    {
        BlendShape shape;
        // Also read before the push: a shape owns the run of vertices that starts at the array's
        // current end.
        shape.firstVertex = uint32_t(data.vertices.size());
        shape.vertexCount = uint32_t(frame.offsets.size());
        shape.hasNormals = frame.hasNormals;
        shape.hasTangents = frame.hasTangents;
        for (const BlendTestOffset& offset : frame.offsets)
        {
            BlendShapeVertex vertex;
            vertex.vertex = offset.position;
            vertex.normal = offset.normal;
            vertex.tangent = offset.tangent;
            vertex.index = offset.index;
            data.vertices.push_back(vertex);
        }
        data.shapes.push_back(shape);
        // Pushed together with the shape, so that one index finds both a frame and its full
        // weight.
        data.fullWeights.push_back(frame.fullWeight);
    }
    data.channels.push_back(channel);
}

// A record without bones over the skin stream, with one weight per entry.
SkinMeshInfo* MakeBlendTestRecord(std::vector<SkinTestVertex>& source,
                                  std::vector<SkinTestVertex>& destination, const BlendShapeData& data,
                                  const std::vector<float>& weights)
{
    // No bones are requested, so the block holds no matrix slot, only the weights after the
    // header.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(0, int(weights.size()));
    info->source = source.data();
    info->destination = destination.data();
    info->sourceStride = info->destinationStride = sizeof(SkinTestVertex);
    info->normalOffset = offsetof(SkinTestVertex, normal);
    info->tangentOffset = offsetof(SkinTestVertex, tangent);
    info->hasNormals = info->hasTangents = true;
    info->vertexCount = int(source.size());
    // Allocate leaves this pointing at the place where the weights begin. A non-null pointer with
    // no bones means a transform, so the weights would be read as a matrix.
    info->boneMatrices = nullptr;
    // Only the address is kept, so the data must live until the deform is done.
    info->blendShapeData = &data;
    info->blendShapeWeightCount = int(weights.size());
    for (size_t i = 0; i < weights.size(); ++i)
        info->blendShapeWeights[i] = weights[i];
    return info;
}

const SkinTestVertex kBlendTestVertex = {{1, 2, 3}, {0, 1, 0}, {1, 0, 0, -1}};
const Vector3f kBlendTestNone(0, 0, 0);
} // namespace

// The factor is 50 / 100 = 0.5. Position: (1, 2, 3) + 0.5 * (2, 4, 6) = (2, 4, 6). Normal: (0, 1,
// 0) + 0.5 * (0, -2, 2) = (0, 0, 1). Tangent: (1, 0, 0) + 0.5 * (-2, 2, 0) = (0, 1, 0), with its
// fourth component left at -1.
TEST(SkinnedMeshSkinningTest, AShapeAtHalfItsFullWeightMovesPositionNormalAndTangentByHalf)
{
    // A mesh without bones: the shaped vertices are the result. Vertex 0 is not in the frame.
    BlendShapeData data;
    AddBlendTestChannel(data, {{100.0f, {{1, Vector3f(2, 4, 6), Vector3f(0, -2, 2), Vector3f(-2, 2, 0)}}}});
    std::vector<SkinTestVertex> source(3, kBlendTestVertex);
    std::vector<SkinTestVertex> destination(3);
    SkinMeshInfo* info = MakeBlendTestRecord(source, destination, data, {50.0f});
    std::vector<SkinTestVertex> mapped(3);
    info->destinationOverride = mapped.data();
    DeformSkinnedMeshJob(info);

    const SkinTestVertex expected = {{2, 4, 6}, {0, 0, 1}, {0, 1, 0, -1}};
    EXPECT_EQ(std::memcmp(&mapped[1], &expected, sizeof(expected)), 0)
        << mapped[1].position[0] << " " << mapped[1].normal[1] << " " << mapped[1].tangent[0];
    // The neighbours on both sides must match bit for bit, which catches an offset applied to the
    // wrong index.
    EXPECT_EQ(std::memcmp(&mapped[0], &kBlendTestVertex, sizeof(kBlendTestVertex)), 0);
    EXPECT_EQ(std::memcmp(&mapped[2], &kBlendTestVertex, sizeof(kBlendTestVertex)), 0);
    EXPECT_EQ(std::memcmp(&source[1], &kBlendTestVertex, sizeof(kBlendTestVertex)), 0)
        << "the source changed";
}

// Below the first frame the factor is weight / full weight, so 25 / 50 gives half of 10. Between
// two frames both are mixed: 75 lies halfway from 50 to 100, giving 0.5 * 10 + 0.5 * 20 = 15.
// Above the last frame nothing is extrapolated.
TEST(SkinnedMeshSkinningTest, ChannelWeightsMixTheFramesAndSkipTinyWeights)
{
    // Channel 0: frames at full weights 50 and 100 moving x by 10 and 20. Channel 1: one frame
    // at full weight 1 moving y by 10000 (so that a factor of 0.00011 shows).
    BlendShapeData data;
    AddBlendTestChannel(data, {{50.0f, {{0, Vector3f(10, 0, 0), kBlendTestNone, kBlendTestNone}}},
                               {100.0f, {{0, Vector3f(20, 0, 0), kBlendTestNone, kBlendTestNone}}}});
    AddBlendTestChannel(data, {{1.0f, {{0, Vector3f(0, 10000, 0), kBlendTestNone, kBlendTestNone}}}});
    struct WeightCase
    {
        float weights[2];
        // Written as the source's x = 1 or y = 2 plus the offset. The smallest weight that applies
        // gives 2 + 10000 * 0.00011 = 3.1.
        float x, y;
    } cases[] = {
        {{25, 0}, 1 + 5, 2},      // below the first frame: frame 1 at 0.5
        {{50, 0}, 1 + 10, 2},     // exactly at the first frame
        {{75, 0}, 1 + 15, 2},     // frames 1 and 2 at 0.5 each
        {{100, 0}, 1 + 20, 2},    // frame 2 alone
        {{150, 0}, 1 + 20, 2},    // above the last: frame 2 at factor 1
        {{0, 0}, 1, 2},           // zero weights leave the vertex alone
        {{-50, 0.0001f}, 1, 2},   // negative and 0.0001 are left out
        {{0, 0.00011f}, 1, 3.1f}, // 0.00011 applies
        {{0, 3}, 1, 10002},       // one frame: the factor stops at 1
        {{25, 0.5f}, 6, 5002},    // two channels add up
    };
    for (const WeightCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        std::vector<SkinTestVertex> source(1, kBlendTestVertex);
        std::vector<SkinTestVertex> destination(1);
        SkinMeshInfo* info = MakeBlendTestRecord(source, destination, data, {c.weights[0], c.weights[1]});
        DeformSkinnedMesh(*info);
        EXPECT_FLOAT_EQ(destination[0].position[0], c.x) << c.weights[0] << " " << c.weights[1];
        EXPECT_FLOAT_EQ(destination[0].position[1], c.y) << c.weights[0] << " " << c.weights[1];
        EXPECT_EQ(destination[0].position[2], 3.0f);
        SkinMeshInfo::Release(info);
    }
    // A weight above all three entries gives 1 and not 2, so the frame after the returned one
    // still exists.
    EXPECT_EQ(FindBlendShapeFrame(3, data.fullWeights.data(), 1000.0f), 1);
}

// A normal moves only if the frame and the vertices both have normals. A tangent needs tangents in
// both and also normals in both, so the two rows that lack normals expect neither to move.
TEST(SkinnedMeshSkinningTest, NormalAndTangentOffsetsNeedThemInBothTheVerticesAndTheFrame)
{
    const Vector3f move(1, 1, 1);
    struct ChannelCase
    {
        const char* what;
        bool frameNormals, frameTangents, vertexNormals, vertexTangents;
        bool normalMoves, tangentMoves;
    } cases[] = {
        {"all", true, true, true, true, true, true},
        {"frame without tangents", true, false, true, true, true, false},
        {"frame without normals", false, true, true, true, false, false},
        {"vertices without tangents", true, true, true, false, true, false},
        {"vertices without normals", true, true, false, true, false, false},
    };
    for (const ChannelCase& c : cases)
    {
        BlendShapeData data;
        // Weight 1 at full weight 1 gives a factor of 1, so each channel that takes part moves by
        // exactly 1.
        BlendTestFrame frame = {1.0f, {{0, move, move, move}}};
        frame.hasNormals = c.frameNormals;
        frame.hasTangents = c.frameTangents;
        AddBlendTestChannel(data, {frame});
        std::vector<SkinTestVertex> source(1, kBlendTestVertex);
        std::vector<SkinTestVertex> destination(1);
        SkinMeshInfo* info = MakeBlendTestRecord(source, destination, data, {1.0f});
        info->hasNormals = c.vertexNormals;
        info->hasTangents = c.vertexTangents;
        DeformSkinnedMesh(*info);
        const SkinTestVertex& v = destination[0];
        EXPECT_EQ(v.position[0], 2.0f) << c.what;
        EXPECT_EQ(v.normal[0], c.normalMoves ? 1.0f : 0.0f) << c.what;
        // An unmoved tangent reads 1 although the destination started at 0: the copy carries the
        // whole vertex, even channels whose flags are off.
        EXPECT_EQ(v.tangent[0], c.tangentMoves ? 2.0f : 1.0f) << c.what;
        EXPECT_EQ(v.tangent[3], -1.0f) << c.what << ": the handedness was blended";
        SkinMeshInfo::Release(info);
    }
}

// Uses both stages in one record. The expected position is (1 + 2, 2, 3 + 10) = (3, 2, 13), which
// needs the shape's offset and the bone's translation together.
TEST(SkinnedMeshSkinningTest, ShapesApplyBeforeTheBones)
{
    // The shape moves x by 2, then the bone translates by (0, 0, 10): skinning the shaped
    // vertex, not the source. Two vertices: the direct loop and the scratch record.
    BlendShapeData data;
    AddBlendTestChannel(data, {{1.0f,
                                {{0, Vector3f(2, 0, 0), kBlendTestNone, kBlendTestNone},
                                 {1, Vector3f(2, 0, 0), kBlendTestNone, kBlendTestNone}}}});
    std::vector<SkinTestVertex> source(2, kBlendTestVertex);
    std::vector<SkinTestVertex> destination(2);
    const uint32_t influences[2] = {0, 0};
    // One bone and one weight: the matrix takes the first 64 bytes after the header and the weight
    // follows it.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(1, 1);
    info->bonesPerVertex = 1;
    info->influences = influences;
    info->boneCount = 1;
    info->boneMatrices[0] = SkinTestTranslation(0, 0, 10);
    info->source = source.data();
    info->destination = destination.data();
    info->sourceStride = info->destinationStride = sizeof(SkinTestVertex);
    info->normalOffset = offsetof(SkinTestVertex, normal);
    info->tangentOffset = offsetof(SkinTestVertex, tangent);
    info->hasNormals = info->hasTangents = true;
    info->vertexCount = 2;
    info->blendShapeData = &data;
    info->blendShapeWeightCount = 1;
    info->blendShapeWeights[0] = 1.0f;
    DeformSkinnedMesh(*info);
    // A record can be deformed more than once, as the last test does, so its source must name the
    // caller's vertices again after the call.
    EXPECT_EQ(info->source, source.data()) << "the record kept the scratch block as its source";
    SkinMeshInfo::Release(info);
    for (const SkinTestVertex& v : destination)
    {
        EXPECT_EQ(v.position[0], 3.0f);
        EXPECT_EQ(v.position[1], 2.0f);
        EXPECT_EQ(v.position[2], 13.0f);
        EXPECT_EQ(v.tangent[3], -1.0f);
    }
    // The shaped positions must not be written back, or a second deform would add the offset
    // twice.
    EXPECT_EQ(source[0].position[0], 1.0f);
}

// Bad shape data does not refuse the record as a bad bone index does: the faulty entry, frame or
// channel drops out and the rest is applied.
TEST(SkinnedMeshSkinningTest, ShapeDataPointingOutsideItsArraysOrTheVerticesIsSkipped)
{
    // Every broken piece is left out; the one sound channel still applies.
    BlendShapeData data;
    // Index 5 does not exist in a mesh of two vertices and is skipped alone. The next entry of the
    // same frame still moves vertex 0 from x = 1 to 2.
    AddBlendTestChannel(data, {{1.0f,
                                {{5, Vector3f(100, 0, 0), kBlendTestNone, kBlendTestNone},
                                 {0, Vector3f(1, 0, 0), kBlendTestNone, kBlendTestNone}}}});
    AddBlendTestChannel(data, {{1.0f, {{0, Vector3f(0, 100, 0), kBlendTestNone, kBlendTestNone}}}});
    // The array holds three records in all. The whole frame is dropped, including its one real
    // record, so y stays 2 and does not become 102.
    data.shapes[1].vertexCount = 1000; // the frame's records run past the vertices array
    BlendShapeChannel pastFrames;
    // Starts at a valid shape, but 1 + 7 goes past the two that exist, so checking the start alone
    // would not be enough.
    pastFrames.frameIndex = 1;
    pastFrames.frameCount = 7; // past the shapes
    data.channels.push_back(pastFrames);
    BlendShapeChannel negative;
    negative.frameIndex = -1;
    negative.frameCount = 1;
    data.channels.push_back(negative);
    // Five weights for four channels.
    std::vector<SkinTestVertex> source(2, kBlendTestVertex);
    std::vector<SkinTestVertex> destination(2);
    // The fifth weight has no channel and must not lead to a read past the channels array.
    SkinMeshInfo* info = MakeBlendTestRecord(source, destination, data, {1, 1, 1, 1, 1});
    DeformSkinnedMesh(*info);
    EXPECT_EQ(destination[0].position[0], 2.0f);
    EXPECT_EQ(destination[0].position[1], 2.0f);
    EXPECT_EQ(std::memcmp(&destination[1], &kBlendTestVertex, sizeof(kBlendTestVertex)), 0);

    // Without blend-shape data the weights change nothing.
    info->blendShapeData = nullptr;
    std::vector<SkinTestVertex> copied(2);
    info->destination = copied.data();
    DeformSkinnedMesh(*info);
    EXPECT_EQ(std::memcmp(copied.data(), source.data(), sizeof(SkinTestVertex) * 2), 0);
    SkinMeshInfo::Release(info);
}
