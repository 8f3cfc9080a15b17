// Property blocks: records in insertion order over one float buffer, the first of equal names
// winning, replacement refused for another shape, colours kept in the active colour space,
// appending with moved offsets, the value hash and views of caller storage.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks a property block through its public lookups and its raw record and float ranges. Values
// are added, replaced or appended under numeric names, then read back by name, by record offset or
// as the whole float buffer. The hash is a stored value that ComputeHash refreshes, so the tests
// call it before comparing filled blocks. Colour tests depend on a process-wide colour-space
// query, which BlockColorSpace installs for one scope.
ShaderLab::FastPropertyName BlockTestName(int id)
{
    ShaderLab::FastPropertyName name;
    // The index is set directly, so no name table has to exist; the IDs need only be distinct
    // within a test.
    name.index = id;
    return name;
}

std::vector<float> BlockFloats(const MaterialPropertyBlock& block)
{
    return std::vector<float>(block.GetBufferBegin(), block.GetBufferEnd());
}

// Makes the active colour space report the given value while the object lives. The destructor
// removes the query, so that later tests do not inherit it.
struct BlockColorSpace
{
    explicit BlockColorSpace(int space)
    {
        // The lambda captures nothing and therefore reads a static. The static is shared by all
        // instances, so two overlapping objects would both report the later value.
        static int s_Space = 0;
        s_Space = space;
        SetActiveColorSpaceQuery([] { return s_Space; });
    }
    ~BlockColorSpace() { SetActiveColorSpaceQuery(nullptr); }
};
} // namespace

TEST(MaterialPropertyBlockTest, EmptyHashAddingAndFirstRecordWins)
{
    MaterialPropertyBlock block;
    EXPECT_EQ(MaterialPropertyBlock::s_ZeroHash, 0xe37c4f59u);
    EXPECT_EQ(block.GetHash(), 0xe37c4f59u);
    // Recomputing on an empty block must give the initial value again, so that a new block and a
    // rehashed empty one compare equal.
    block.ComputeHash();
    EXPECT_EQ(block.GetHash(), 0xe37c4f59u) << "the hash of no bytes";
    EXPECT_TRUE(block.IsEmpty());

    const ShaderLab::FastPropertyName a = BlockTestName(11), b = BlockTestName(12), m = BlockTestName(13);
    block.AddPropertyFloat(a, 1.0f);
    // The second record under the same name is stored as well: it counts towards the 4 records and
    // the buffer size, but lookups stop at the first.
    block.AddPropertyFloat(a, 2.0f);
    block.AddPropertyVector(b, Vector4f(1, 2, 3, 4));
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // One element differs from identity, so the lookup below proves that the stored values are
    // read and not a default matrix.
    matrix.m_Data[12] = 7.0f;
    block.AddPropertyMatrix(m, matrix);
    ASSERT_EQ(block.GetPropertyCount(), 4u);
    EXPECT_EQ(*block.FindFloat(a), 1.0f) << "the first of two";
    EXPECT_EQ(block.FindVector(b)[2], 3.0f);
    EXPECT_EQ(block.FindMatrix(m)[12], 7.0f);
    EXPECT_EQ(block.FindFloat(b), nullptr) << "another shape";
    // Offsets count floats: 1 + 1 + 4 = 6 lie before the matrix, and its 16 bring the buffer to
    // 22.
    EXPECT_EQ(block.GetPropertiesBegin()[3].offset, 6u);
    EXPECT_EQ(block.GetBufferEnd() - block.GetBufferBegin(), 22);
    EXPECT_EQ(block.GetHash(), 0xe37c4f59u) << "adding does not rehash";
    block.ComputeHash();
    const uint32_t filled = block.GetHash();
    EXPECT_NE(filled, 0xe37c4f59u);

    // Equal values under other names hash equally.
    MaterialPropertyBlock other;
    // Same floats in the same order under different names: the hash covers the buffer, not the
    // names, so an equal hash does not mean equal properties.
    other.AddPropertyFloat(BlockTestName(90), 1.0f);
    other.AddPropertyFloat(BlockTestName(91), 2.0f);
    other.AddPropertyVector(BlockTestName(92), Vector4f(1, 2, 3, 4));
    other.AddPropertyMatrix(BlockTestName(93), matrix);
    other.ComputeHash();
    EXPECT_EQ(other.GetHash(), filled);

    MaterialPropertyBlock copy(block);
    EXPECT_EQ(BlockFloats(copy), BlockFloats(block));
    EXPECT_EQ(copy.GetHash(), filled);
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
    // Clear resets the stored hash itself; no ComputeHash is needed afterwards.
    EXPECT_EQ(block.GetHash(), 0xe37c4f59u);
    block = copy;
    EXPECT_EQ(BlockFloats(block), BlockFloats(copy));
    const MaterialPropertyBlock& self = block;
    // Self-assignment through an alias: an assignment that emptied its target before copying would
    // lose the 4 records.
    block = self;
    EXPECT_EQ(block.GetPropertyCount(), 4u);
}

TEST(MaterialPropertyBlockTest, ReplaceOfAnotherShapeIsRefusedAndPartialFloatsFillAVector)
{
    const ShaderLab::FastPropertyName f = BlockTestName(21), v = BlockTestName(22), t = BlockTestName(23);
    MaterialPropertyBlock block;
    block.AddPropertyFloat(f, 3.0f);
    // Old log lines are dropped first, so the message found below must come from this replacement.
    logcapture::Lines().clear();
    block.ReplacePropertyVector(f, Vector4f(9, 9, 9, 9));
    EXPECT_TRUE(logcapture::Has("The material property is different from already stored property."));
    EXPECT_EQ(BlockFloats(block), std::vector<float>{3.0f}) << "unchanged";
    EXPECT_EQ(block.GetPropertyCount(), 1u);

    block.ReplacePropertyFloat(f, 4.0f);
    EXPECT_EQ(BlockFloats(block), std::vector<float>{4.0f});

    block.ReplacePartialFloatProperty(v, 5.0f, 4, 2);
    // The name was absent, so a record of width 4 was added with zeros and component 2 set to 5;
    // the leading 4 is the earlier float.
    EXPECT_EQ(BlockFloats(block), (std::vector<float>{4.0f, 0.0f, 0.0f, 5.0f, 0.0f}));
    block.ReplacePartialFloatProperty(v, 6.0f, 4, 0);
    EXPECT_EQ(block.FindVector(v)[0], 6.0f);
    block.ReplacePartialFloatProperty(v, 6.0f, 4, 7);
    EXPECT_EQ(block.GetBufferEnd() - block.GetBufferBegin(), 5) << "a component past the width is ignored";

    // Textures: a float record of the name is taken over; FindTexture wants a dimension.
    EXPECT_EQ(block.FindTexture(f), 0);
    // Unlike the vector above, a texture may replace a float record of the same name; the record
    // then carries a dimension, and FindTexture accepts it.
    block.ReplacePropertyTexture(f, kTexDim2D, 77);
    EXPECT_EQ(block.FindTexture(f), 77);
    block.AddPropertyFloat(t, 1.0f);
    EXPECT_EQ(block.FindTexture(t), 0) << "a float is no texture";
}

TEST(MaterialPropertyBlockTest, ColoursAreStoredLinearInLinearSpaceAndReadBackAsGiven)
{
    const ShaderLab::FastPropertyName c = BlockTestName(31), p = BlockTestName(32);
    for (int space : {0, 1})
    {
        BlockColorSpace colorSpace(space);
        MaterialPropertyBlock block;
        block.AddPropertyColor(c, ColorRGBAf(0.5f, 0.25f, 0.75f, 0.5f));
        const float* stored = block.FindVector(c);
        ASSERT_NE(stored, nullptr);
        EXPECT_FLOAT_EQ(stored[0], space == 1 ? GammaToLinearSpace(0.5f) : 0.5f);
        EXPECT_EQ(stored[3], 0.5f) << "alpha kept";
        ColorRGBAf back;
        ASSERT_TRUE(block.GetColor(c, back));
        // The stored value has been converted there and back, so a small rounding error is
        // allowed.
        EXPECT_NEAR(back.r, 0.5f, 1e-5f);
        EXPECT_NEAR(back.g, 0.25f, 1e-5f);
        // Component 3 is alpha. AddPropertyColor leaves it alone, while the partial call converts
        // whichever component it is given.
        block.ReplacePartialFloatColorProperty(p, 0.5f, 4, 3);
        EXPECT_FLOAT_EQ(block.FindVector(p)[3], space == 1 ? GammaToLinearSpace(0.5f) : 0.5f)
            << "the partial colour converts alpha too";
        EXPECT_FALSE(block.GetColor(BlockTestName(39), back));
    }
}

TEST(MaterialPropertyBlockTest, AppendMovesOffsetsAndAViewReadsCallerStorage)
{
    MaterialPropertyBlock base;
    base.AddPropertyVector(BlockTestName(41), Vector4f(1, 2, 3, 4));
    base.AddPropertyFloat(BlockTestName(42), 5.0f);
    MaterialPropertyBlock tail;
    tail.AddPropertyFloat(BlockTestName(43), 6.0f);
    base.Append(tail);
    ASSERT_EQ(base.GetPropertyCount(), 3u);
    // In the tail the record had offset 0; the 4 + 1 floats already in the base move it to 5. Left
    // unmoved, it would read the vector's first component.
    EXPECT_EQ(base.GetPropertiesBegin()[2].offset, 5u);
    EXPECT_EQ(*base.FindFloat(BlockTestName(43)), 6.0f);

    std::vector<MaterialPropertyBlock::Property> records(base.GetPropertiesBegin(), base.GetPropertiesEnd());
    std::vector<float> values(base.GetBufferBegin(), base.GetBufferEnd());
    // The view points into these two vectors, so they must outlive it and must not reallocate
    // while it is in use.
    MaterialPropertyBlock view(records.data(), records.size(), values.data(), values.size());
    // A view starts with hash 0, not the hash of an empty block, until ComputeHash is called.
    EXPECT_EQ(view.GetHash(), 0u);
    EXPECT_EQ(view.FindFloat(BlockTestName(43)), values.data() + 5) << "reads the caller's floats";
    MaterialPropertyBlock owned(view);
    EXPECT_NE(owned.FindFloat(BlockTestName(43)), values.data() + 5) << "a copy owns its storage";
    EXPECT_EQ(*owned.FindFloat(BlockTestName(43)), 6.0f);
}
