// The clip binding set: merging the bindings of several clips (constant or animated, order,
// kinds, per-clip tables), the controller's layer masks and parameter map, the limit of the
// 16-bit clip tables, clips by instance ID, and that every part goes back to the allocator.

#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/Tests/AnimatorBindingTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bindingtest;

namespace
{
const uint32_t kA = 0xA0u, kB = 0xB0u, kE = 0xE0u, kF = 0xF0u;

std::vector<int32_t> Table(const AnimationSetClip& clip, int table, uint32_t count)
{
    const int32_t* data = clip.m_Bindings[table];
    return data != nullptr ? std::vector<int32_t>(data, data + count) : std::vector<int32_t>();
}

class ClipBindingSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        // first: position A constant (1, 2, 3), position E constant (0, 0, 0), rotation B
        // animated, a float, a muscle curve and an object reference.
        first = NewBoundClip("first",
                             {TransformBinding(kB, kTransformChannelRotation), FloatBinding(kF, 7),
                              MuscleBinding(55), ObjectReferenceBinding(kF, 9),
                              TransformBinding(kA, kTransformChannelPosition),
                              TransformBinding(kE, kTransformChannelPosition)},
                             7, {1, 2, 3, 0, 0, 0});
        // second: position A constant with the same bits, position E constant but different,
        // rotation B constant (animated elsewhere), a scale on A, no float.
        second = NewBoundClip(
            "second",
            {TransformBinding(kA, kTransformChannelPosition), TransformBinding(kE, kTransformChannelPosition),
             TransformBinding(kB, kTransformChannelRotation), TransformBinding(kA, kTransformChannelScale)},
            0, {1, 2, 3, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    }
    void TearDown() override
    {
        animtest::DestroyClip(first);
        animtest::DestroyClip(second);
    }

    AnimationClip* first = nullptr;
    AnimationClip* second = nullptr;
    evaltest::CountingAllocator allocator;
};
} // namespace

TEST_F(ClipBindingSetTest, ConstantsEqualInEveryClipComeLastWithTheirValues)
{
    AnimationClip* clips[] = {first, nullptr, second};
    ClipBindingSet* set = CreateClipBindingSet(clips, 3, allocator);
    ASSERT_NE(nullptr, set);
    // Animated (E position, B rotation) in binding order, then the constants (A position, A scale).
    ASSERT_EQ(4u, set->m_TransformBindingCount);
    EXPECT_EQ(2u, set->m_AnimatedTransformBindingCount);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kE, kTransformChannelPosition},
                                                                 {kB, kTransformChannelRotation},
                                                                 {kA, kTransformChannelPosition},
                                                                 {kA, kTransformChannelScale}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, set->m_TransformBindings[i].m_Path);
        EXPECT_EQ(expected[i].second, set->m_TransformBindings[i].m_Channel);
    }
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1, 1, 1}),
              std::vector<float>(set->m_ConstantValues, set->m_ConstantValues + set->m_ConstantValueCount));
    // The muscle curve is not a float binding.
    ASSERT_EQ(1u, set->m_FloatBindingCount);
    EXPECT_EQ(7u, set->m_FloatBindings[0].attribute);
    ASSERT_EQ(1u, set->m_ObjectReferenceBindingCount);
    EXPECT_EQ(9u, set->m_ObjectReferenceBindings[0].attribute);

    const AnimationSet& animationSet = *set->m_AnimationSet;
    EXPECT_EQ(1u, animationSet.m_LayerCount);
    EXPECT_EQ(3u, animationSet.m_ClipCount);
    EXPECT_EQ(4, animationSet.m_Second);
    EXPECT_EQ(-1, animationSet.m_First);
    EXPECT_FALSE(animationSet.m_Flag);
    // first: B rotation at 0, float at 4, muscle 5, reference 6, A at 7, E at 10.
    const AnimationSetClip& a = animationSet.m_ClipConstant[0];
    EXPECT_EQ(a.m_Clip, first->GetMuscleClip());
    EXPECT_EQ((std::vector<int32_t>{10, 7}), Table(a, kClipBindingPositions, 2));
    EXPECT_EQ((std::vector<int32_t>{0}), Table(a, kClipBindingRotations, 1));
    EXPECT_EQ((std::vector<int32_t>{-1}), Table(a, kClipBindingScales, 1));
    EXPECT_EQ((std::vector<int32_t>{4}), Table(a, kClipBindingFloats, 1));
    EXPECT_EQ((std::vector<int32_t>{6}), Table(a, kClipBindingObjectReferences, 1));
    // Up to the last animated value met (E ends at 13).
    EXPECT_EQ(13u, a.m_TotalUsedOptimizedCurveCount);
    // The missing clip has no tables; second lacks the float and the reference.
    EXPECT_EQ(nullptr, animationSet.m_ClipConstant[1].m_Bindings[kClipBindingPositions]);
    const AnimationSetClip& b = animationSet.m_ClipConstant[2];
    EXPECT_EQ((std::vector<int32_t>{3, 0}), Table(b, kClipBindingPositions, 2));
    EXPECT_EQ((std::vector<int32_t>{6}), Table(b, kClipBindingRotations, 1));
    EXPECT_EQ((std::vector<int32_t>{10}), Table(b, kClipBindingScales, 1));
    EXPECT_EQ((std::vector<int32_t>{-1}), Table(b, kClipBindingFloats, 1));
    EXPECT_EQ((std::vector<int32_t>{-1}), Table(b, kClipBindingObjectReferences, 1));

    // The value table: float, object reference, then the transforms by channel ordinal.
    const ValueArrayConstant* values = GetClipBindingSetValues(*set);
    ASSERT_NE(nullptr, values);
    ASSERT_EQ(6u, values->m_ValueArraySize);
    struct Row
    {
        uint32_t id, type, index;
    };
    const Row rows[] = {{7, kValueFloat, 0},       {9, kValueInt, 0},       {kE, kValuePosition, 0},
                        {kB, kValueQuaternion, 0}, {kA, kValuePosition, 1}, {kA, kValueScale, 0}};
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, values->m_ValueArray.Get()[i].m_ID);
        EXPECT_EQ(rows[i].type, values->m_ValueArray.Get()[i].m_Type);
        EXPECT_EQ(rows[i].index, values->m_ValueArray.Get()[i].m_Index);
    }
    DestroyClipBindingSet(set, allocator);
}

TEST_F(ClipBindingSetTest, ControllerLayersMaskTheirValuesAndParametersMapToAnimatorCurves)
{
    const uint32_t gravity = CRC32OfString("GravityWeight");
    AnimationClip* animator =
        NewBoundClip("animator", {FloatBinding(0, 500, 95), FloatBinding(0, gravity, 95)}, 2, {});
    animator->GetMuscleClip()->m_IndexArray[3] = 40; // a root-motion curve, and 41 values needed
    ControllerFixture controller({{}, {{kB, 1.0f}, {kA, 0.0f}}, {{0x1234u, 0.5f}}},
                                 {{600, 0, kValueFloat, 0}, {500, 0, kValueFloat, 1}});
    AnimationClip* clips[] = {first, animator};
    EXPECT_EQ(nullptr, CreateControllerClipBindingSet(nullptr, clips, 2, allocator));
    ClipBindingSet* set = CreateControllerClipBindingSet(controller.constant, clips, 2, allocator);
    ASSERT_NE(nullptr, set);
    const AnimationSet& animationSet = *set->m_AnimationSet;
    ASSERT_EQ(3u, animationSet.m_LayerCount);
    ASSERT_EQ(2u, animationSet.m_ParameterCount);
    EXPECT_EQ(-1, animationSet.m_ParameterMap[0]);
    // Floats: 7 (class 114), 500 and GravityWeight (class 95), in binding order.
    const int32_t animatorFloat = animationSet.m_ParameterMap[1];
    ASSERT_GE(animatorFloat, 0);
    EXPECT_EQ(500u, set->m_FloatBindings[animatorFloat].attribute);
    ASSERT_GE(animationSet.m_First, 0);
    EXPECT_EQ(gravity, set->m_FloatBindings[animationSet.m_First].attribute);
    EXPECT_TRUE(animationSet.m_Flag);
    EXPECT_EQ(41u, animationSet.m_ClipConstant[1].m_TotalUsedOptimizedCurveCount);

    struct Case
    {
        const char* name;
        uint32_t layer;
        std::vector<uint8_t> positions, rotations, ints;
    };
    // Positions: E, A; rotation B; the object reference is the only int.
    const Case cases[] = {
        {"no mask: everything", 0, {1, 1}, {1}, {1}},
        {"B weighted, A at weight 0", 1, {0, 0}, {1}, {0}},
        {"an entry of weight above 0 opens the root only", 2, {0, 0}, {0}, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ValueArrayMask& mask = *animationSet.m_LayerMasks[c.layer];
        EXPECT_EQ(c.positions,
                  std::vector<uint8_t>(mask.m_PositionValues.Get(), mask.m_PositionValues.Get() + 2));
        EXPECT_EQ(c.rotations,
                  std::vector<uint8_t>(mask.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get() + 1));
        EXPECT_EQ(c.ints, std::vector<uint8_t>(mask.m_IntValues.Get(), mask.m_IntValues.Get() + 1));
        for (uint32_t f = 0; f < mask.m_FloatCount; ++f)
            EXPECT_EQ(1, mask.m_FloatValues.Get()[f]) << "float " << f;
    }
    DestroyClipBindingSet(set, allocator);
    animtest::DestroyClip(animator);
}

TEST_F(ClipBindingSetTest, CurveIndicesPastSixteenBitsAreLoggedAndLeftUnbound)
{
    std::vector<GenericBinding> bindings;
    for (uint32_t i = 0; i < 32770; ++i)
        bindings.push_back(FloatBinding(kF, 1000 + i));
    AnimationClip* big = NewBoundClip("big", bindings, 32770, {});
    logcapture::Lines().clear();
    ClipBindingSet* set = CreateClipBindingSet(&big, 1, allocator);
    ASSERT_NE(nullptr, set);
    const int32_t* floats = set->m_AnimationSet->m_ClipConstant[0].m_Bindings[kClipBindingFloats];
    EXPECT_EQ(32767, floats[32767]);
    EXPECT_EQ(-1, floats[32768]);
    EXPECT_EQ(-1, floats[32769]);
    EXPECT_TRUE(logcapture::Has("The clip 'big' has more curve values than an animator can bind"));
    DestroyClipBindingSet(set, allocator);
    animtest::DestroyClip(big);
}

TEST_F(ClipBindingSetTest, ClipsByInstanceIDSkipZeroAndMissingObjects)
{
    ControllerFixture controller({{}}, {});
    const int32_t ids[] = {0, second->GetInstanceID(), 987654321};
    ClipBindingSet* set = CreateControllerClipBindingSetFromIDs(controller.constant, ids, 3, allocator);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(3u, set->m_AnimationSet->m_ClipCount);
    EXPECT_EQ(nullptr, set->m_AnimationSet->m_ClipConstant[0].m_Clip);
    EXPECT_EQ(second->GetMuscleClip(), set->m_AnimationSet->m_ClipConstant[1].m_Clip);
    EXPECT_EQ(nullptr, set->m_AnimationSet->m_ClipConstant[2].m_Clip);
    // Only the second clip: every transform binding holds equal constants.
    EXPECT_EQ(0u, set->m_AnimatedTransformBindingCount);
    EXPECT_EQ(4u, set->m_TransformBindingCount);
    DestroyClipBindingSet(set, allocator);
}
