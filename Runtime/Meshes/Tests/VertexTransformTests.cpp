// The vertex kernels: the packed batch transform (channel order, defaults, normal matrices),
// the per-channel writer, smooth vertex normals and the guarded inverse square root.

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Meshes/VertexTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
uint32_t KernelBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // -0 and +0 both come out of sums with zero terms; they compare as one.
    return bits == 0x80000000u ? 0u : bits;
}

float KernelFloat(const std::vector<uint8_t>& bytes, size_t floatIndex)
{
    float value;
    std::memcpy(&value, bytes.data() + floatIndex * 4, 4);
    return value;
}

// One interleaved source vertex: position, normal, tangent, then two extra words.
struct KernelSourceVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    uint32_t extra[2];
};
static_assert(sizeof(KernelSourceVertex) == 48, "packed source vertex");

const KernelSourceVertex kKernelSource[2] = {
    {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f, -1.0f}, {0xAABBCCDDu, 0x11223344u}},
    {{-1.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0x01020304u, 0x05060708u}},
};

Matrix4x4f KernelTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

Matrix4x4f KernelScale(float x, float y, float z)
{
    Matrix4x4f m;
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// A quarter turn about z ((x, y, z) -> (-y, x, z)) and a lift of 5 along z.
Matrix4x4f KernelQuarterTurnLifted()
{
    Matrix4x4f m = KernelTranslation(0.0f, 0.0f, 5.0f);
    m.Get(0, 0) = 0.0f;
    m.Get(0, 1) = -1.0f;
    m.Get(1, 0) = 1.0f;
    m.Get(1, 1) = 0.0f;
    return m;
}

std::vector<uint32_t> FloatWords(std::initializer_list<float> values)
{
    std::vector<uint32_t> words;
    for (float v : values)
        words.push_back(KernelBits(v));
    return words;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace

TEST(VertexTransform, TransformBatchVerticesPacksTheChannelsInOrder)
{
    const std::vector<uint32_t> white = {0xFFFFFFFFu};
    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        bool normal;
        bool tangent;
        int extraBytes; // 0: no extra block
        uint32_t flags;
        unsigned vertexCount;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"positions only: 12 bytes a vertex", KernelTranslation(10.0f, 0.0f, 0.0f), false, false, 0, 0, 2,
         FloatWords({11.0f, 2.0f, 3.0f, 9.0f, 0.0f, 0.5f})},
        {"normal and tangent through the 3x3 part, tangent w kept", KernelQuarterTurnLifted(), true, true, 0,
         0, 2,
         Join({FloatWords({-2.0f, 1.0f, 8.0f, -1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f}),
               FloatWords({0.0f, -1.0f, 5.5f, -1.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f})})},
        {"defaults for a source without normal and tangent", KernelTranslation(0.0f, 1.0f, 0.0f), false,
         false, 0, kBatchDefaultNormal | kBatchDefaultTangent, 1,
         FloatWords({1.0f, 3.0f, 3.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f})},
        {"a source normal wins over the default flag", KernelScale(2.0f, 2.0f, 2.0f), true, false, 0,
         kBatchDefaultNormal, 1,
         // A uniform scale of 2 doubles the normal's length: nothing is renormalised.
         FloatWords({2.0f, 4.0f, 6.0f, 0.0f, 2.0f, 0.0f})},
        {"colour and texture defaults sit after the normal, then the extra words, tangent last", Matrix4x4f(),
         true, true, 8, kBatchDefaultColor | kBatchDefaultTexCoord0, 2,
         Join({FloatWords({1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f}),
               white,
               FloatWords({0.0f, 0.0f}),
               {0xAABBCCDDu, 0x11223344u},
               FloatWords({1.0f, 1.0f, 0.0f, -1.0f}),
               FloatWords({-1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f}),
               white,
               FloatWords({0.0f, 0.0f}),
               {0x01020304u, 0x05060708u},
               FloatWords({0.0f, 1.0f, 0.0f, 1.0f})})},
        {"six extra bytes copy one word", Matrix4x4f(), false, false, 6, 0, 2,
         Join({FloatWords({1.0f, 2.0f, 3.0f}),
               {0xAABBCCDDu},
               FloatWords({-1.0f, 0.0f, 0.5f}),
               {0x01020304u}})},
        {"non-uniform scale: normals through the plain 3x3 part", KernelScale(2.0f, 1.0f, 1.0f), true, true,
         0, 0, 1, FloatWords({2.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 0.0f, -1.0f})},
        {"non-uniform scale: inverse transpose for normals, tangents stay plain",
         KernelScale(2.0f, 1.0f, 1.0f), true, true, 0, kBatchInverseTransposeNormals, 2,
         Join({FloatWords({2.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 0.0f, -1.0f}),
               FloatWords({-2.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f})})},
        {"inverse transpose alone selects no default loop", KernelScale(1.0f, 1.0f, 4.0f), false, false, 0,
         kBatchInverseTransposeNormals, 1, FloatWords({1.0f, 2.0f, 12.0f})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One sentinel word past the expected output must stay untouched.
        std::vector<uint8_t> out((c.expected.size() + 1) * 4, 0xCD);
        const KernelSourceVertex* src = kKernelSource;
        TransformBatchVertices(out.data(), c.matrix, c.vertexCount, src,
                               c.normal ? int(offsetof(KernelSourceVertex, normal)) : -1,
                               c.tangent ? int(offsetof(KernelSourceVertex, tangent)) : -1,
                               int(sizeof(KernelSourceVertex)), c.extraBytes > 0 ? src[0].extra : nullptr,
                               int(sizeof(KernelSourceVertex)), c.extraBytes, c.flags);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(KernelBits(KernelFloat(out, i)), c.expected[i]) << "word " << i;
        uint32_t sentinel;
        std::memcpy(&sentinel, out.data() + c.expected.size() * 4, 4);
        EXPECT_EQ(sentinel, 0xCDCDCDCDu);
    }
}

TEST(VertexTransform, WriteTransformedVerticesScalesDirectionsBackToUnit)
{
    const float positions[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const float normal[3] = {0.0f, 0.0f, -1.0f};
    const uint32_t colours[2] = {0x11223344u, 0x55667788u};
    const float uv0[2][2] = {{0.25f, 0.75f}, {0.5f, 1.0f}};
    const float uv1[2] = {3.0f, 4.0f};
    const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};

    // Uniform scale 2 and a move of 1 along x: positions scale, unit directions stay unit.
    Matrix4x4f matrix = KernelScale(2.0f, 2.0f, 2.0f);
    matrix.Get(0, 3) = 1.0f;
    // 3 + 3 + 1 + 2 + 2 + 4 words per vertex; the normal, uv1 and tangent repeat (stride 0).
    std::vector<uint8_t> out(2 * 15 * 4 + 4, 0xCD);
    WriteTransformedVertices(out.data(), matrix, 2, positions, 12, normal, 0, colours, 4, uv0, 8, uv1, 0,
                             tangent, 0);
    const std::vector<uint32_t> expected =
        Join({FloatWords({3.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f}),
              {0x11223344u},
              FloatWords({0.25f, 0.75f, 3.0f, 4.0f, 1.0f, 0.0f, 0.0f, -1.0f}),
              FloatWords({1.0f, 2.0f, 0.0f, 0.0f, 0.0f, -1.0f}),
              {0x55667788u},
              FloatWords({0.5f, 1.0f, 3.0f, 4.0f, 1.0f, 0.0f, 0.0f, -1.0f})});
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(KernelBits(KernelFloat(out, i)), expected[i]) << "word " << i;
    EXPECT_EQ(KernelBits(KernelFloat(out, expected.size())), 0xCDCDCDCDu);

    // Positions alone: 12 bytes a vertex.
    std::vector<uint8_t> bare(2 * 12, 0);
    WriteTransformedVertices(bare.data(), matrix, 2, positions, 12, nullptr, 0, nullptr, 0, nullptr, 0,
                             nullptr, 0, nullptr, 0);
    EXPECT_EQ(KernelFloat(bare, 3), 1.0f);
    EXPECT_EQ(KernelFloat(bare, 4), 2.0f);

    // A first column of length 1e-7 is not divided by: the directions keep the matrix's scale.
    const Matrix4x4f tiny = KernelScale(1e-7f, 3.0f, 3.0f);
    const float along[3] = {0.0f, 1.0f, 0.0f};
    std::vector<uint8_t> small(6 * 4, 0);
    WriteTransformedVertices(small.data(), tiny, 1, positions[0], 12, along, 12, nullptr, 0, nullptr, 0,
                             nullptr, 0, nullptr, 0);
    EXPECT_EQ(KernelFloat(small, 4), 3.0f);
}

TEST(VertexTransform, CalculateVertexNormalsIsAreaWeightedAndLeavesUnusedVerticesZero)
{
    // 0-2: the unit right triangle; 3: used by no triangle; 4: used only by a degenerate one.
    const float triangle[5][3] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {7.0f, 7.0f, 7.0f}, {2.0f, 2.0f, 2.0f}};
    const uint32_t indices[] = {0, 1, 2, 4, 4, 4,
                                // Names a vertex past the normals: skipped, nothing written past them.
                                0, 1, 5};
    // Normals 16 bytes apart; the fourth float of each and a slot past the end are sentinels.
    std::vector<float> normals(6 * 4, 9.0f);
    CalculateVertexNormals(triangle, 12, indices, 5, 3, normals.data(), 16);
    for (int v = 0; v < 3; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(normals[size_t(v) * 4 + 0], 0.0f);
        EXPECT_EQ(normals[size_t(v) * 4 + 1], 0.0f);
        EXPECT_EQ(normals[size_t(v) * 4 + 2], 1.0f);
        EXPECT_EQ(normals[size_t(v) * 4 + 3], 9.0f);
    }
    for (int v : {3, 4})
    {
        SCOPED_TRACE(v);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(normals[size_t(v) * 4 + size_t(k)], 0.0f);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(normals[20 + size_t(k)], 9.0f);

    // A vertex shared by a triangle of area 2 facing +z and one of area 0.5 facing +x leans
    // four times as much towards +z (unit-normal averaging would give 45 degrees).
    const float shared[5][3] = {
        {0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const uint32_t sharedIndices[] = {0, 1, 2, 0, 3, 4};
    float sharedNormals[5][3];
    CalculateVertexNormals(shared, 12, sharedIndices, 5, 2, sharedNormals, 12);
    const float root17 = std::sqrt(17.0f);
    EXPECT_FLOAT_EQ(sharedNormals[0][0], 1.0f / root17);
    EXPECT_FLOAT_EQ(sharedNormals[0][1], 0.0f);
    EXPECT_FLOAT_EQ(sharedNormals[0][2], 4.0f / root17);
    EXPECT_EQ(sharedNormals[3][0], 1.0f);
    EXPECT_EQ(sharedNormals[1][2], 1.0f);
}

TEST(VertexTransform, InvSqrtOrZero)
{
    EXPECT_EQ(KernelBits(InvSqrtOrZero(0.0f)), 0u);
    const float negativeZero = InvSqrtOrZero(-0.0f);
    EXPECT_EQ(negativeZero, 0.0f);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_FALSE(std::signbit(InvSqrtOrZero(0.0f)));
    EXPECT_EQ(InvSqrtOrZero(4.0f), 0.5f);
    EXPECT_EQ(InvSqrtOrZero(0.25f), 2.0f);
}
