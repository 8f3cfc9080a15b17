// Packed bit vectors: bit order, quantised floats and quaternions, the mesh channel check,
// and stored counts that do not fit their bytes.

#include "Runtime/Foundation/Utilities/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Test-side writer: items of `bits` bits, least significant bit first.
std::vector<uint8_t> PackTestItems(const std::vector<uint32_t>& items, int bits)
{
    std::vector<uint8_t> bytes((items.size() * bits + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t item : items)
        for (int j = 0; j < bits; ++j, ++bit)
            if ((item >> j) & 1)
                bytes[bit / 8] |= uint8_t(1u << (bit % 8));
    return bytes;
}
} // namespace

TEST(PackedBitVector, IntegersStraddleBytesLeastSignificantBitFirst)
{
    EXPECT_EQ(PackTestItems({1, 2, 31}, 5), (std::vector<uint8_t>{0x41, 0x7C}));
    for (int bits : {1, 5, 8, 11, 17, 32})
    {
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < 13; ++i)
            items.push_back((0x9E3779B9u * (i + 1)) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1));
        PackedIntVector packed;
        packed.m_NumItems = uint32_t(items.size());
        packed.m_Data = PackTestItems(items, bits);
        packed.m_BitSize = uint8_t(bits);
        std::vector<uint32_t> out(items.size());
        ASSERT_TRUE(UnpackInts(packed, out.data())) << bits;
        EXPECT_EQ(out, items) << bits;
        if (bits <= 16)
        {
            std::vector<uint16_t> out16(items.size());
            ASSERT_TRUE(UnpackInts(packed, out16.data()));
            EXPECT_EQ(std::vector<uint32_t>(out16.begin(), out16.end()), items);
        }
    }
    PackedIntVector zeroBits;
    zeroBits.m_NumItems = 3;
    std::vector<uint32_t> out(3, 7);
    ASSERT_TRUE(UnpackInts(zeroBits, out.data()));
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0, 0}));
}

TEST(PackedBitVector, StoredCountsBeyondTheBytesAreRefused)
{
    PackedIntVector ints;
    ints.m_NumItems = 4;
    ints.m_BitSize = 5;
    ints.m_Data = {0x41, 0x7C}; // 20 bits asked, 16 stored
    std::vector<uint32_t> out(4, 7);
    EXPECT_FALSE(UnpackInts(ints, out.data()));
    ints.m_NumItems = 1;
    ints.m_BitSize = 33;
    ints.m_Data.assign(8, 0xFF);
    EXPECT_FALSE(UnpackInts(ints, out.data()));
    EXPECT_EQ(out, (std::vector<uint32_t>(4, 7))) << "nothing written";

    PackedFloatVector floats;
    floats.m_NumItems = 0xFFFFFFFFu;
    floats.m_BitSize = 8;
    floats.m_Data = {1, 2, 3};
    float dest[3] = {};
    EXPECT_FALSE(UnpackFloats(floats, dest, 1, 4));
    floats.m_NumItems = 3;
    EXPECT_FALSE(UnpackFloats(floats, dest, 1, 4, 1, 3)) << "items past m_NumItems";

    PackedQuatVector quats;
    quats.m_NumItems = 2;
    quats.m_Data.assign(7, 0);
    Quaternionf q[2];
    EXPECT_FALSE(UnpackQuaternions(quats, q));
}

TEST(PackedBitVector, FloatsScaleIntoTheRangeAndScatterInChunks)
{
    PackedFloatVector packed;
    packed.m_NumItems = 6;
    packed.m_BitSize = 8;
    packed.m_Start = -1.0f;
    packed.m_Range = 2.0f;
    packed.m_Data = PackTestItems({0, 255, 0, 51, 102, 255}, 8);
    // Two floats per 12-byte chunk: the third float of each chunk is left alone.
    float dest[9];
    for (float& f : dest)
        f = 42.0f;
    ASSERT_TRUE(UnpackFloats(packed, dest, 2, 12, 0, 3));
    EXPECT_FLOAT_EQ(dest[0], -1.0f);
    EXPECT_FLOAT_EQ(dest[1], 1.0f);
    EXPECT_EQ(dest[2], 42.0f);
    EXPECT_FLOAT_EQ(dest[3], -1.0f);
    EXPECT_FLOAT_EQ(dest[4], -0.6f);
    EXPECT_FLOAT_EQ(dest[6], -0.2f);
    EXPECT_FLOAT_EQ(dest[7], 1.0f);
    // A start item and the default chunk count (items / itemsPerChunk).
    float tail[2] = {};
    ASSERT_TRUE(UnpackFloats(packed, tail, 1, 4, 4, 2));
    EXPECT_FLOAT_EQ(tail[0], -0.2f);
    EXPECT_FLOAT_EQ(tail[1], 1.0f);
    // Zero bits: every value is the start.
    PackedFloatVector flat;
    flat.m_NumItems = 2;
    flat.m_Start = 3.5f;
    float two[2] = {};
    ASSERT_TRUE(UnpackFloats(flat, two, 1, 4));
    EXPECT_EQ(two[0], 3.5f);
    EXPECT_EQ(two[1], 3.5f);
}

TEST(PackedBitVector, QuaternionsRebuildTheLargestComponent)
{
    // Header 3 (w largest, positive): x takes 9 bits, y and z 10.
    const uint32_t item = 3u | (511u << 3) | (0u << 12) | (1023u << 22);
    // Header 0|4 (x largest, negative): y 9 bits at mid-scale, z and w 10 bits.
    const uint32_t mid9 = 255, mid10 = 511;
    const uint32_t item2 = 4u | (mid9 << 3) | (mid10 << 12) | (mid10 << 22);
    PackedQuatVector packed;
    packed.m_NumItems = 2;
    packed.m_Data = PackTestItems({item, item2}, 32);
    Quaternionf q[2];
    ASSERT_TRUE(UnpackQuaternions(packed, q));
    EXPECT_FLOAT_EQ(q[0].x, 1.0f);
    EXPECT_FLOAT_EQ(q[0].y, -1.0f);
    EXPECT_FLOAT_EQ(q[0].z, 1.0f);
    EXPECT_EQ(q[0].w, 0.0f) << "squares above 1: the radicand is clamped at 0";
    EXPECT_NEAR(q[1].y, 0.0f, 0.005f);
    EXPECT_NEAR(q[1].x, -1.0f, 0.0001f);
    EXPECT_FALSE(std::isnan(q[1].x));
}

TEST(PackedBitVector, CompressedMeshChannelCountsAndCompressionBits)
{
    CompressedMesh mesh;
    mesh.m_Vertices.m_NumItems = 6;
    mesh.m_Normals.m_NumItems = 4;
    mesh.m_NormalSigns.m_NumItems = 2;
    EXPECT_TRUE(IsCompressedMeshConsistent(mesh));
    mesh.m_NormalSigns.m_NumItems = 3;
    EXPECT_FALSE(IsCompressedMeshConsistent(mesh));
    mesh.m_NormalSigns.m_NumItems = 2;
    mesh.m_Tangents.m_NumItems = 4;
    mesh.m_TangentSigns.m_NumItems = 4;
    mesh.m_FloatColors.m_NumItems = 8;
    EXPECT_TRUE(IsCompressedMeshConsistent(mesh));
    mesh.m_FloatColors.m_NumItems = 6;
    EXPECT_FALSE(IsCompressedMeshConsistent(mesh));
    mesh.m_FloatColors.m_NumItems = 0;
    mesh.m_Vertices.m_NumItems = 7;
    EXPECT_FALSE(IsCompressedMeshConsistent(mesh));

    const int expected[4][4] = {{-1, -1, -1, -1}, {20, 8, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    for (int level = 0; level < 4; ++level)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(GetMeshCompressionBits(level)[c], expected[level][c]) << level;
}
