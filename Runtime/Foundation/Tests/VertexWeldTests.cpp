// Welding: shared positions merge, skin keeps vertices apart, unsafe input is refused as is.

#include "Runtime/Foundation/Utilities/VertexWeld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Copies the elements into a std::vector, which compares by value and which gtest prints element
// by element when a check fails.
template <typename T, size_t A> std::vector<T> WeldToVector(const dynamic_array<T, A>& a)
{
    return std::vector<T>(a.begin(), a.end());
}

// The second weight and bone are fixed, so two influences made here differ only in the arguments.
BoneInfluence WeldSkin(float w0, int bone0)
{
    BoneInfluence b;
    b.weight[0] = w0;
    b.weight[1] = 0.25f;
    b.boneIndex[0] = bone0;
    b.boneIndex[1] = 1;
    return b;
}
} // namespace

TEST(VertexWeld, SharedPositionsMergeInFirstOccurrenceOrder)
{
    dynamic_array<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0),
                                         Vector3f(1, 2, 3), Vector3f(1, 0, 0)};
    dynamic_array<uint16_t> indices = {0, 1, 2, 2, 3, 4};
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertexArray(positions, indices, remap));
    // The remap has one entry per old vertex, holding its new index. Vertex 2 repeats 0 and vertex
    // 4 repeats 1, while vertex 3 is the third distinct one and becomes 2.
    EXPECT_EQ(WeldToVector(remap), (std::vector<uint16_t>{0, 1, 0, 2, 1}));
    // Each index i is replaced by remap[i], so the old index 3 becomes 2. The number of indices
    // stays the same, even where a triangle now names one vertex twice.
    EXPECT_EQ(WeldToVector(indices), (std::vector<uint16_t>{0, 1, 0, 0, 2, 1}));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[2], Vector3f(1, 2, 3));

    // Unique vertices leave everything as it was and give the identity remap.
    dynamic_array<Vector3f> unique = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    dynamic_array<uint16_t> uniqueIndices = {2, 1, 0};
    // False also means that nothing merged; the remap is still filled in that case.
    ASSERT_FALSE(WeldVertexArray(unique, uniqueIndices, remap));
    EXPECT_EQ(WeldToVector(remap), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(WeldToVector(uniqueIndices), (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(unique.size(), 3u);

    dynamic_array<Vector3f> none;
    dynamic_array<uint16_t> noIndices;
    EXPECT_FALSE(WeldVertexArray(none, noIndices, remap));
}

TEST(VertexWeld, SkinWeldsOnlyNearlyEqualWeightsOfTheSameBones)
{
    struct Case
    {
        BoneInfluence second;
        bool welds;
    };
    // The tolerance lies between the first two differences, 0.000001 and 0.00001. The last row has
    // equal weights but another bone, which keeps the vertices apart even though that bone's
    // weight is 0.
    const Case cases[] = {
        {WeldSkin(0.000001f, 0), true},
        {WeldSkin(0.00001f, 0), false},
        {WeldSkin(0.0f, 2), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        dynamic_array<Vector3f> positions = {Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
        dynamic_array<BoneInfluence, 16> skin;
        skin.push_back(WeldSkin(0.0f, 0));
        skin.push_back(c.second);
        dynamic_array<uint16_t> indices = {0, 1};
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(WeldVertexArray(positions, skin, indices, remap), c.welds);
        EXPECT_EQ(positions.size(), c.welds ? 1u : 2u);
        // The skin runs parallel to the positions, so a merge has to shorten both by the same
        // vertices.
        EXPECT_EQ(skin.size(), c.welds ? 1u : 2u);
        EXPECT_EQ(indices[1], c.welds ? 0 : 1);
    }
}

TEST(VertexWeld, UnsafeInputIsRefusedUnchanged)
{
    dynamic_array<uint16_t> remap;
    {
        // An index past the vertex count would read outside the remap.
        dynamic_array<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        dynamic_array<uint16_t> indices = {0, 1, 2};
        EXPECT_FALSE(WeldVertexArray(positions, indices, remap));
        EXPECT_EQ(positions.size(), 2u);
        EXPECT_EQ(WeldToVector(indices), (std::vector<uint16_t>{0, 1, 2}));
    }
    {
        // More vertices than a 16-bit remap can address.
        dynamic_array<Vector3f> positions(65537, Vector3f(0, 0, 0));
        // The indices themselves are in range here, so the vertex count alone causes the refusal:
        // the last of 65537 vertices has index 65536, one more than 16 bits hold.
        dynamic_array<uint16_t> indices = {0, 1};
        EXPECT_FALSE(WeldVertexArray(positions, indices, remap));
        EXPECT_EQ(positions.size(), 65537u);
        EXPECT_EQ(WeldToVector(indices), (std::vector<uint16_t>{0, 1}));
    }
    {
        // A skin of the wrong length.
        dynamic_array<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        dynamic_array<BoneInfluence, 16> skin;
        // One influence for two vertices leaves the second vertex without skin data to compare.
        skin.push_back(WeldSkin(0.5f, 0));
        dynamic_array<uint16_t> indices = {0, 1};
        EXPECT_FALSE(WeldVertexArray(positions, skin, indices, remap));
        EXPECT_EQ(positions.size(), 2u);
    }
    {
        // 65536 vertices still weld: every vertex lands on one of 256 positions.
        dynamic_array<Vector3f> positions(65536, Vector3f(0, 0, 0));
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = Vector3f(float(i % 256), 0, 0);
        dynamic_array<uint16_t> indices = {65535};
        ASSERT_TRUE(WeldVertexArray(positions, indices, remap));
        EXPECT_EQ(positions.size(), 256u);
        // Vertex 65535 has x = 65535 % 256 = 255. The first 256 vertices are all distinct and keep
        // their numbers, so it maps to 255.
        EXPECT_EQ(indices[0], 255);
    }
}
