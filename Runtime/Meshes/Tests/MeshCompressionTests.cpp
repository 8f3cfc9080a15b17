// Mesh compression: the bit layout and quantisation of the packers, what the compressor
// writes for each channel and for bone weights, the decoder's rebuilding of every channel,
// and records the decoder refuses (with the mesh left as it was).

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using CompressionTestMesh = meshtest::ScopedMesh;

// A mesh of `count` vertices with the given channels in their default formats (uv dimension
// overridable), positions spread over a few units, one triangle.
void FillCompressionTestMesh(Mesh& mesh, uint32_t count, uint32_t channels, int uv0Dimension = 2,
                             int uv2Dimension = 2)
{
    // Works on a copy, so the shared default layout stays as it is for the other tests.
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[kShaderChannelTexCoord0].dimension = uint8_t(uv0Dimension);
    layout.channels[kShaderChannelTexCoord2].dimension = uint8_t(uv2Dimension);
    // The vertex storage must have its size and channels before WriteChannel can fill it.
    mesh.GetVertexData().ResizeWithChannels(count, channels, 0, kVertexStreamsDefault, layout);
    std::vector<Vector3f> positions;
    // The remainders keep x in 0 to 6, y in 0 to 2 and z in -2 to 0, so with several vertices the
    // position range is not zero and the packer really has to store bits.
    for (uint32_t v = 0; v < count; ++v)
        positions.push_back(Vector3f(float(v % 7), float(v % 5) * 0.5f, -float(v % 3)));
    // Positions are the one channel written here; a test that checks the values of another channel
    // writes them itself.
    mesh.WriteChannel(kShaderChannelVertex, positions.data(), sizeof(Vector3f), 0, count);
    const uint16_t indices[] = {0, 1, 2};
    // The index buffer is sized in bytes: three 16-bit indices take 6. The sub-mesh counts below
    // are set by hand because nothing derives them from the raw buffer.
    mesh.GetIndexBuffer().resize_uninitialized(sizeof(indices));
    std::memcpy(mesh.GetIndexBuffer().data(), indices, sizeof(indices));
    mesh.GetSubMeshes()[0].indexCount = 3;
    mesh.GetSubMeshes()[0].vertexCount = count;
}

std::vector<uint32_t> UnpackedInts(const PackedIntVector& packed)
{
    // The size comes from the item count, not from the packed bytes: a list of zeros has items but
    // no bytes.
    std::vector<uint32_t> out(packed.m_NumItems);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_TRUE(UnpackInts(packed, out.data()));
    return out;
}

// A consistent record of three vertices with positions only and one triangle.
CompressedMesh ThreeVertexRecord()
{
    CompressedMesh record;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The arguments after the source are items per chunk, the stride in bytes, the number of
    // chunks, the bit width, and whether that width adjusts to the range. Here 3 chunks of 3
    // floats give 9 items.
    PackFloats(record.m_Vertices, positions, 3, 12, 3, 16, false);
    const uint16_t indices[3] = {0, 1, 2};
    // The largest index, 2, needs 2 bits, so the three indices take 6 bits and fit one byte. The
    // "packed bytes cut short" case therefore empties the data by removing one byte.
    PackInts(record.m_Triangles, indices, 3);
    return record;
}
} // namespace

TEST(MeshCompression, PackingBitLayoutAndQuantisation)
{
    PackedIntVector ints;
    const uint16_t fiveThree[2] = {5, 3};
    PackInts(ints, fiveThree, 2);
    EXPECT_EQ(2u, ints.m_NumItems);
    // The width follows the largest value: 5 needs 3 bits.
    EXPECT_EQ(3, ints.m_BitSize);
    ASSERT_EQ(1u, ints.m_Data.size());
    // The first value fills the lowest bits: 5 + (3 << 3) = 29 = 0x1D.
    EXPECT_EQ(0x1D, ints.m_Data[0]);

    const uint32_t zeros[5] = {0, 0, 0, 0, 0};
    // Zeros need no bits at all, so the item count alone has to carry the length. Reusing the same
    // vector also shows that the earlier contents are replaced.
    PackInts(ints, zeros, 5);
    EXPECT_EQ(5u, ints.m_NumItems);
    EXPECT_EQ(0, ints.m_BitSize);
    EXPECT_TRUE(ints.m_Data.empty());
    EXPECT_EQ(std::vector<uint32_t>(5, 0u), UnpackedInts(ints));

    // Values run on across byte boundaries.
    const uint32_t wide[3] = {0x1FF, 0x0AB, 0x155};
    PackInts(ints, wide, 3);
    EXPECT_EQ(9, ints.m_BitSize);
    // Three values of 9 bits make 27 bits, rounded up to 4 bytes.
    EXPECT_EQ(4u, ints.m_Data.size());
    EXPECT_EQ(std::vector<uint32_t>(wide, wide + 3), UnpackedInts(ints));

    PackedFloatVector floats;
    const float thirds[3] = {0.0f, 0.5f, 1.0f};
    PackFloats(floats, thirds, 1, sizeof(float), 3, 8, false);
    EXPECT_EQ(8, floats.m_BitSize);
    EXPECT_EQ(0.0f, floats.m_Start);
    EXPECT_EQ(1.0f, floats.m_Range);
    // Each value is its share of the range times 255, rounded to nearest: 0.5 gives 127.5 and is
    // stored as 128.
    EXPECT_EQ(std::vector<uint8_t>({0, 128, 255}), floats.m_Data);

    const float same[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    // With a range of 0 there is nothing to quantise: the start value alone rebuilds every item,
    // so no bits are stored.
    PackFloats(floats, same, 2, 2 * sizeof(float), 2, 8, false);
    EXPECT_EQ(0, floats.m_BitSize);
    EXPECT_EQ(0.0f, floats.m_Range);
    EXPECT_EQ(2.5f, floats.m_Start);
    EXPECT_TRUE(floats.m_Data.empty());
    float back[4] = {};
    ASSERT_TRUE(UnpackFloats(floats, back, 2, 2 * sizeof(float)));
    EXPECT_EQ(std::vector<float>(4, 2.5f), std::vector<float>(back, back + 4));

    // The adjusted width grows or shrinks with the range: 10 + 2 bits for 4, 10 - 1 for 0.5.
    const float rangeFour[2] = {-1.0f, 3.0f};
    // With a single chunk there is no next one to step to, so the stride can be 0.
    PackFloats(floats, rangeFour, 2, 0, 1, 10, true);
    EXPECT_EQ(12, floats.m_BitSize);
    const float rangeHalf[2] = {0.25f, 0.75f};
    PackFloats(floats, rangeHalf, 2, 0, 1, 10, true);
    EXPECT_EQ(9, floats.m_BitSize);

    // At 32 bits the largest value is stored as 4,294,967,295 (single precision would round
    // it to 2^32), and reads back as the top of the range.
    const float big[2] = {0.0f, 8.0f};
    // A range of 8 would add 3 bits to the 32 asked for, but the width stops at 32.
    PackFloats(floats, big, 2, 0, 1, 32, true);
    EXPECT_EQ(32, floats.m_BitSize);
    ASSERT_EQ(8u, floats.m_Data.size());
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), floats.m_Data);
    ASSERT_TRUE(UnpackFloats(floats, back, 2, 2 * sizeof(float)));
    EXPECT_FLOAT_EQ(0.0f, back[0]);
    EXPECT_FLOAT_EQ(8.0f, back[1]);

    // No values: the search's initial extremes.
    PackFloats(floats, nullptr, 3, 12, 0, 16, false);
    EXPECT_EQ(0u, floats.m_NumItems);
    EXPECT_TRUE(floats.m_Data.empty());
    EXPECT_TRUE(std::isinf(floats.m_Start) && floats.m_Start > 0.0f);
}

TEST(MeshCompression, BoneWeightsAreStoredInThirtyFirsts)
{
    struct Case
    {
        float weights[4];
        std::vector<uint32_t> storedWeights;
        std::vector<uint32_t> storedBones;
    };
    // Weights are stored in units of 1/31, and a vertex's list ends once they add up to 31 or
    // after three weights. So 0.5 and 0.5, each 15.5 units, become 15 and 16. For 0.4, 0.3, 0.2,
    // 0.1 the units 12, 9, 6 are stored; the fourth weight is the remaining 4, and just its bone
    // index is written. All-zero weights count as a whole first bone.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.0f, 0.0f}, {15, 16}, {10, 11}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {12, 9, 6}, {10, 11, 12, 13}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {31}, {10}},
        {{1.0f, 0.0f, 0.0f, 0.0f}, {31}, {10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedWeights.size());
        CompressionTestMesh mesh;
        FillCompressionTestMesh(*mesh, 3, 1u << kShaderChannelVertex);
        mesh->GetSkin().resize_initialized(3);
        for (BoneInfluence& influence : mesh->GetSkin())
            for (int k = 0; k < 4; ++k)
            {
                influence.weight[k] = c.weights[k];
                // Indices 10 to 13 show which of the four slots a stored bone came from.
                influence.boneIndex[k] = 10 + k;
            }
        CompressedMesh record;
        CompressMesh(*mesh, record, GetMeshCompressionBits(2));
        const std::vector<uint32_t> weights = UnpackedInts(record.m_Weights);
        const std::vector<uint32_t> bones = UnpackedInts(record.m_BoneIndices);
        // All three vertices carry the same weights, so the totals are three times one vertex's
        // list. A match of the first part is then enough for the contents.
        ASSERT_EQ(3 * c.storedWeights.size(), weights.size());
        ASSERT_EQ(3 * c.storedBones.size(), bones.size());
        EXPECT_EQ(c.storedWeights,
                  std::vector<uint32_t>(weights.begin(), weights.begin() + c.storedWeights.size()));
        EXPECT_EQ(c.storedBones, std::vector<uint32_t>(bones.begin(), bones.begin() + c.storedBones.size()));

        // The decoder walks the lists back into whole vertices whose weights sum to 1.
        CompressionTestMesh decoded;
        ASSERT_TRUE(DecompressMesh(record, *decoded));
        ASSERT_EQ(3u, decoded->GetSkin().size());
        // This is the third vertex. It decodes correctly only if the decoder stepped over the
        // right number of entries for the first two: in the four-bone case it starts at weight 6
        // and bone index 8.
        const BoneInfluence& first = decoded->GetSkin()[2];
        EXPECT_NEAR(1.0f, first.weight[0] + first.weight[1] + first.weight[2] + first.weight[3], 1e-6f);
        EXPECT_EQ(10, first.boneIndex[0]);
    }
}

TEST(MeshCompression, CompressorFillsTheChannelsMembers)
{
    CompressionTestMesh mesh;
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                              (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord2) |
                              (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);
    // uv0 has two components and uv2 three, with no uv1 between them, so both the gap and the
    // differing sizes must survive the round trip.
    FillCompressionTestMesh(*mesh, 4, channels, 2, 3);
    // The vector has unit length (0.36 + 0.64 = 1). That is needed because z is not stored: the
    // decoder rebuilds its size from x and y and takes its direction from the sign.
    std::vector<Vector3f> normals(4, Vector3f(0.0f, 0.6f, -0.8f));
    mesh->WriteChannel(kShaderChannelNormal, normals.data(), sizeof(Vector3f), 0, 4);
    std::vector<Vector4f> tangents(4, Vector4f(0.6f, 0.0f, 0.8f, -1.0f));
    mesh->WriteChannel(kShaderChannelTangent, tangents.data(), sizeof(Vector4f), 0, 4);

    CompressedMesh record;
    CompressMesh(*mesh, record, GetMeshCompressionBits(2));
    // Each UV set has four bits, the lowest set first: 4 marks it as present and the low two bits
    // hold the dimension less one. 0x5 is uv0 with 2 components, 0 is the absent uv1, and 0x6 is
    // uv2 with 3.
    EXPECT_EQ(0x605u, record.m_UVInfo);
    EXPECT_EQ(12u, record.m_Vertices.m_NumItems);
    EXPECT_EQ(16, record.m_Vertices.m_BitSize);
    EXPECT_EQ(4u * (2 + 3), record.m_UV.m_NumItems);
    // x and y of 4 normals make 8 items.
    EXPECT_EQ(8u, record.m_Normals.m_NumItems);
    // Every normal has z <= 0: the signs are all 0 and take no bits.
    EXPECT_EQ(4u, record.m_NormalSigns.m_NumItems);
    EXPECT_EQ(0, record.m_NormalSigns.m_BitSize);
    EXPECT_TRUE(record.m_NormalSigns.m_Data.empty());
    // Tangents take two signs per vertex, first that of z (0.8 gives 1), then that of w (-1 gives
    // 0).
    EXPECT_EQ(std::vector<uint32_t>({1, 0, 1, 0, 1, 0, 1, 0}), UnpackedInts(record.m_TangentSigns));
    EXPECT_EQ(16u, record.m_FloatColors.m_NumItems);
    EXPECT_EQ(3u, record.m_Triangles.m_NumItems);
    EXPECT_EQ(0u, record.m_Weights.m_NumItems);
    EXPECT_TRUE(IsCompressedMeshConsistent(record));

    // And the decoder gives the same channels back.
    CompressionTestMesh decoded;
    ASSERT_TRUE(DecompressMesh(record, *decoded));
    EXPECT_EQ(4u, decoded->GetVertexCount());
    // The whole mask is compared, so a channel added by the decoder would fail as surely as a lost
    // one.
    EXPECT_EQ(channels, decoded->GetAvailableChannels());
    EXPECT_EQ(3, decoded->GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension);
    std::vector<Vector3f> decodedNormals(4);
    decoded->ExtractNormalArray(decodedNormals.data());
    // x and y were quantised and z is computed from them, so the values are near, not equal. The
    // tangent's w below is exact because it comes straight from its sign.
    EXPECT_NEAR(0.6f, decodedNormals[1].y, 0.01f);
    EXPECT_NEAR(-0.8f, decodedNormals[1].z, 0.01f);
    std::vector<Vector4f> decodedTangents(4);
    decoded->ExtractTangentArray(decodedTangents.data());
    EXPECT_NEAR(0.8f, decodedTangents[3].z, 0.01f);
    EXPECT_EQ(-1.0f, decodedTangents[3].w);
}

TEST(MeshCompression, DecoderRebuildsEachChannel)
{
    // UV info 0x46: uv0 of dimension 3, uv1 of dimension 1 whose items follow uv0's.
    {
        CompressedMesh record = ThreeVertexRecord();
        record.m_UVInfo = 0x46;
        // uv0 takes 3 x 3 = 9 items and uv1 takes 3 x 1 = 3. As each item equals its own position,
        // uv1 must read 9, 10, 11; interleaved sets would give other values.
        float uvs[12];
        for (int i = 0; i < 12; ++i)
            uvs[i] = float(i);
        PackFloats(record.m_UV, uvs, 12, 0, 1, 16, true);
        CompressionTestMesh mesh;
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        EXPECT_EQ(3, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension);
        EXPECT_EQ(1, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension);
        float uv1[3];
        ASSERT_TRUE(mesh->ExtractUvArray(1, uv1, 1));
        EXPECT_NEAR(9.0f, uv1[0], 0.01f);
        EXPECT_NEAR(11.0f, uv1[2], 0.01f);
    }
    // Older data without UV info: 4 items per vertex are uv0 and uv1.
    {
        // The UV info keeps its default here, so the layout has to come from the count: 12 items
        // over 3 vertices is 4 each, read as two sets of 2 components.
        CompressedMesh record = ThreeVertexRecord();
        const float uvs[12] = {0, 0, 1, 0, 0, 1, 0.5f, 0.5f, 0.25f, 0.25f, 1, 1};
        PackFloats(record.m_UV, uvs, 12, 0, 1, 16, true);
        CompressionTestMesh mesh;
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        EXPECT_TRUE(mesh->HasChannel(kShaderChannelTexCoord0));
        EXPECT_TRUE(mesh->HasChannel(kShaderChannelTexCoord1));
        EXPECT_EQ(2, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension);
    }
    // A normal (0.8, 0.8) has no real z: it is scaled to unit length with z 0 (-0 for sign 0).
    {
        CompressedMesh record = ThreeVertexRecord();
        // For the first pair x² + y² is 1.28, so z² would be negative. Dividing by the root, about
        // 1.131, gives 0.7071 for both.
        const float pairs[6] = {0.8f, 0.8f, 0.0f, 0.0f, -1.0f, 1.0f};
        PackFloats(record.m_Normals, pairs, 2, 2 * sizeof(float), 3, 8, false);
        const uint32_t signs[3] = {0, 1, 1};
        PackInts(record.m_NormalSigns, signs, 3);
        CompressionTestMesh mesh;
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        std::vector<Vector3f> normals(3);
        mesh->ExtractNormalArray(normals.data());
        EXPECT_NEAR(0.7071f, normals[0].x, 1e-3f);
        EXPECT_NEAR(0.7071f, normals[0].y, 1e-3f);
        EXPECT_EQ(0.0f, normals[0].z);
        // Comparing with 0 cannot tell -0 from 0, so the sign bit is checked separately.
        EXPECT_TRUE(std::signbit(normals[0].z));
    }
    // Colours: a range leaving [0, 1] gives a float channel, else 8-bit colours.
    {
        CompressedMesh record = ThreeVertexRecord();
        // The minimum of -0.5 does not fit 8-bit colours, which cover 0 to 1. It is also the start
        // of the packed range, so it decodes almost exactly despite the 8 bits.
        const float colors[12] = {-0.5f, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1};
        PackFloats(record.m_FloatColors, colors, 4, 4 * sizeof(float), 3, 8, false);
        CompressionTestMesh mesh;
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        EXPECT_EQ(kChannelFormatFloat, mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
        ColorRGBAf out[3];
        ASSERT_TRUE(mesh->ExtractColorArray(out));
        EXPECT_NEAR(-0.5f, out[0].r, 1e-6f);

        // Record and mesh are both reused with new colours, so this decode must also switch the
        // existing channel from floats back to bytes.
        const float unit[12] = {0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1};
        PackFloats(record.m_FloatColors, unit, 4, 4 * sizeof(float), 3, 8, false);
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        EXPECT_EQ(kChannelFormatColor, mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
        ColorRGBA32 bytes[3];
        ASSERT_TRUE(mesh->ExtractColorArray(bytes));
        EXPECT_EQ(128, bytes[1].r);
        EXPECT_EQ(255, bytes[2].a);
    }
    // Weights: 31 is one whole bone; 10, 10, 10 leave 1/31 to a fourth bone.
    {
        CompressedMesh record = ThreeVertexRecord();
        // Vertex 0 uses 31 and bone 1. Vertex 1 reads 10, 10, 10, stops after three weights at 30,
        // and gives the missing 1 to a fourth bone, using bones 2 to 5. Vertex 2 uses the last 31
        // and bone 6. That is why there are 5 weights but 6 bone indices.
        const uint32_t weights[5] = {31, 10, 10, 10, 31};
        const uint32_t bones[6] = {1, 2, 3, 4, 5, 6};
        PackInts(record.m_Weights, weights, 5);
        PackInts(record.m_BoneIndices, bones, 6);
        CompressionTestMesh mesh;
        ASSERT_TRUE(DecompressMesh(record, *mesh));
        ASSERT_EQ(3u, mesh->GetSkin().size());
        const BoneInfluence& one = mesh->GetSkin()[0];
        EXPECT_EQ(1.0f, one.weight[0]);
        EXPECT_EQ(1, one.boneIndex[0]);
        EXPECT_EQ(0.0f, one.weight[1]);
        const BoneInfluence& four = mesh->GetSkin()[1];
        EXPECT_FLOAT_EQ(10.0f / 31.0f, four.weight[2]);
        EXPECT_FLOAT_EQ(1.0f / 31.0f, four.weight[3]);
        EXPECT_EQ(5, four.boneIndex[3]);
        EXPECT_EQ(6, mesh->GetSkin()[2].boneIndex[0]);
    }
    // No positions at all: a mesh of 0 vertices.
    {
        CompressionTestMesh mesh;
        FillCompressionTestMesh(*mesh, 3, 1u << kShaderChannelVertex);
        // An empty record is valid, not corrupt: the call succeeds and clears the 3 vertices and
        // the index data the mesh held before.
        ASSERT_TRUE(DecompressMesh(CompressedMesh(), *mesh));
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    }
}

TEST(MeshCompression, CorruptRecordsAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* what;
        void (*damage)(CompressedMesh&);
    };
    // Each entry breaks a single rule of a record that is otherwise consistent. The first sets 7
    // vertex items, which is not a multiple of the 3 components of a position.
    const Case cases[] = {
        {"7 vertex items", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 7; }},
        {"normals without one sign per vertex",
         [](CompressedMesh& r)
         {
             // Six equal values pack to no bytes, so the packed data itself is sound; what is
             // wrong is 3 normals with no signs beside them.
             const float pairs[6] = {};
             PackFloats(r.m_Normals, pairs, 2, 8, 3, 8, false);
         }},
        {"uvs shorter than their info says",
         [](CompressedMesh& r)
         {
             // 0x5 announces uv0 with 2 components, which needs 6 items for 3 vertices, but 4 are
             // packed.
             r.m_UVInfo = 0x5;
             const float uvs[4] = {0, 1, 2, 3};
             PackFloats(r.m_UV, uvs, 4, 0, 1, 10, true);
         }},
        {"weights of fewer vertices",
         [](CompressedMesh& r)
         {
             // Each 31 completes a vertex, so the list runs out after two of the three.
             const uint32_t weights[2] = {31, 31};
             PackInts(r.m_Weights, weights, 2);
             PackInts(r.m_BoneIndices, weights, 2);
         }},
        {"fewer bone indices than weights",
         [](CompressedMesh& r)
         {
             const uint32_t weights[3] = {31, 31, 31};
             PackInts(r.m_Weights, weights, 3);
             PackInts(r.m_BoneIndices, weights, 2);
         }},
        {"packed bytes cut short", [](CompressedMesh& r) { r.m_Triangles.m_Data.pop_back(); }},
        {"an index at the vertex count",
         [](CompressedMesh& r)
         {
             // Three vertices allow indices 0 to 2, so 3 is the first bad one. It still fits 2
             // bits, so the packing is sound and the value itself has to be checked.
             const uint16_t indices[3] = {0, 1, 3};
             PackInts(r.m_Triangles, indices, 3);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh record for each case keeps one damage from hiding another.
        CompressedMesh record = ThreeVertexRecord();
        c.damage(record);
        CompressionTestMesh mesh;
        mesh->SetName("victim");
        // The mesh differs from the record in vertex count (5 against 3) and has normals, so a
        // decoder that resized it before finishing its checks would be noticed.
        FillCompressionTestMesh(*mesh, 5, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
        // Copies the raw vertex bytes, so the comparison after the refused decode covers every
        // channel at once.
        const std::vector<uint8_t> before(mesh->GetVertexDataPointer(),
                                          mesh->GetVertexDataPointer() + mesh->GetVertexDataSize());
        logcapture::Lines().clear();
        EXPECT_FALSE(DecompressMesh(record, *mesh));
        EXPECT_TRUE(logcapture::Has("Corrupt compressed mesh 'victim'"));
        EXPECT_EQ(5u, mesh->GetVertexCount());
        // The index buffer is measured in bytes: the original three 16-bit indices.
        EXPECT_EQ(6u, mesh->GetIndexBuffer().size());
        EXPECT_EQ(before, std::vector<uint8_t>(mesh->GetVertexDataPointer(),
                                               mesh->GetVertexDataPointer() + mesh->GetVertexDataSize()));
    }
}
