// The sampling of the legacy Animation component: layer priority and weight normalisation,
// rotations of opposite sign, additive states, the slow path beyond 32 states and the
// bound-property cache.

#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"

#include <gtest/gtest.h>

using legacytest::AnimatedRoot;

namespace
{
// The layer and weight given to one state in a case of the priority test.
struct Contribution
{
    int layer;
    float weight;
};
} // namespace

TEST(AnimationBlending, LayerPriorityAndNormalisation)
{
    // State "A" holds x = 1, state "B" x = 3.
    struct Case
    {
        const char* name;
        Contribution a;
        Contribution b;
        float expected;
    };
    // Weights are shared out within a layer, and a higher layer leaves only the rest to the lower
    // ones. Case two gives 0.25 * 1 + 0.75 * 3 = 2.5. Case three reaches the same 2.5 inside one
    // layer, as weights 1 and 3 are divided by their sum 4. In the last case the 0.4 is the only
    // weight present and is scaled up to 1.
    const Case cases[] = {
        {"the higher layer at full weight takes it all", {1, 1.0f}, {0, 1.0f}, 1.0f},
        {"the higher layer at 0.25 leaves 0.75 to the lower",
         {1, 0.25f},
         {0, 1.0f},
         0.25f * 1.0f + 0.75f * 3.0f},
        {"one layer: weights relative to each other", {0, 1.0f}, {0, 3.0f}, 0.25f * 1.0f + 0.75f * 3.0f},
        {"a single state at half weight drives fully", {0, 0.5f}, {0, 0.0f}, 1.0f},
        {"the lower layer alone when the higher has no weight", {1, 0.0f}, {0, 0.4f}, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own scene, so neither the position nor the bindings of the case
        // before can affect it.
        AnimatedRoot scene({legacytest::ConstantClip("A", 1.0f), legacytest::ConstantClip("B", 3.0f)});
        // Both states are enabled even where the weight is 0, so it is the weight and not the
        // enabled flag that takes a state out.
        for (auto [name, contribution] : {std::pair{"A", c.a}, std::pair{"B", c.b}})
        {
            AnimationState& state = scene.State(name);
            state.SetEnabled(true);
            state.SetLayer(contribution.layer);
            state.SetWeight(contribution.weight);
        }
        scene.animation->Sample();
        EXPECT_NEAR(c.expected, scene.X(), 1e-5f);
    }
}

// Layer weights are settled for each property on its own. If the full weight of layer 1 counted
// for the whole object, the root would get nothing from the lower layer and stay at 0 instead of
// 2.
TEST(AnimationBlending, APropertyOnlyTheLowerLayerAnimatesIsDrivenFully)
{
    AnimationClip* lower = legacytest::ConstantClip("Lower", 2.0f);
    // The higher layer animates a child only.
    AnimationClip* higher = legacytest::ConstantClip("Higher", 5.0f, "Child");
    AnimatedRoot scene({lower, higher});
    // The child must exist before the sample, which looks up the path "Child" below the root.
    Zelva::GameObject* child = gotest::NewSceneObject("Child", scene.root);
    scene.State("Higher").SetLayer(1);
    for (const char* name : {"Lower", "Higher"})
    {
        scene.State(name).SetEnabled(true);
        scene.State(name).SetWeight(1.0f);
    }
    scene.animation->Sample();
    EXPECT_FLOAT_EQ(2.0f, scene.X());
    EXPECT_FLOAT_EQ(5.0f, legacytest::LocalX(child));
}

TEST(AnimationBlending, OppositeRotationsBlendToTheFirst)
{
    // The quaternion already has length 1 (0.36 + 0.64). It and its negative describe the same
    // rotation, yet a plain average of the two at 0.5 each would be zero.
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    AnimatedRoot scene({legacytest::RotationClip("P", q), legacytest::RotationClip("N", q * -1.0f)});
    for (const char* name : {"P", "N"})
    {
        scene.State(name).SetEnabled(true);
        scene.State(name).SetWeight(0.5f);
    }
    scene.animation->Sample();
    const Quaternionf result = scene.root->QueryComponentTransform()->GetLocalRotation();
    // Sorted by name descending, "P" is blended first; "N" is flipped onto it.
    EXPECT_NEAR(q.y, result.y, 1e-5f);
    // Comparing the components themselves also fixes the sign: the negated quaternion would be the
    // same rotation but would fail here.
    EXPECT_NEAR(q.w, result.w, 1e-5f);
}

TEST(AnimationBlending, AdditiveStatesOffsetFromTheirFirstKeyWithWeightClampedToOne)
{
    struct Case
    {
        const char* name;
        float additiveWeight;
        float additiveTime;
        float expected;
    };
    // The added curve rises from 0 to 2 in one second, so at 0.5 s it lies 1 above its first key.
    // On the base of 1 this gives 1 + 1 * 1 = 2 at full weight and 1 + 0.5 * 1 = 1.5 at half.
    const Case cases[] = {
        {"at the first key's value nothing changes", 1.0f, 0.0f, 1.0f},
        {"half way adds 1", 1.0f, 0.5f, 2.0f},
        {"a weight of 2 acts as 1", 2.0f, 0.5f, 2.0f},
        {"a weight of 0.5 adds half", 0.5f, 0.5f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatedRoot scene({legacytest::ConstantClip("Base", 1.0f),
                            legacytest::PositionClip("Add", {{0.0f, 0.0f}, {1.0f, 2.0f}})});
        scene.State("Base").SetEnabled(true);
        scene.State("Base").SetWeight(1.0f);
        AnimationState& add = scene.State("Add");
        add.SetBlendMode(1);
        add.SetEnabled(true);
        add.SetWeight(c.additiveWeight);
        add.SetTime(c.additiveTime);
        scene.animation->Sample();
        EXPECT_NEAR(c.expected, scene.X(), 1e-5f);
    }
}

// No ordinary state writes x here, so nothing resets it between samples. Each sample adds the
// offset of 1 to what the last one left: 0 + 1 = 1, then 1 + 1 = 2. Sampling does not advance the
// time, so the offset stays the same.
TEST(AnimationBlending, APropertyOnlyAdditiveStatesAnimateIsOffsetAtEverySample)
{
    AnimatedRoot scene({legacytest::PositionClip("Add", {{0.0f, 0.0f}, {1.0f, 2.0f}})});
    AnimationState& add = scene.State("Add");
    add.SetBlendMode(1);
    add.SetEnabled(true);
    add.SetWeight(1.0f);
    add.SetTime(0.5f);
    scene.animation->Sample();
    EXPECT_FLOAT_EQ(1.0f, scene.X());
    scene.animation->Sample();
    EXPECT_FLOAT_EQ(2.0f, scene.X());
}

TEST(AnimationBlending, MoreThan32StatesTakeTheSlowPathUntilTheNumberDrops)
{
    std::vector<AnimationClip*> clips;
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i)
    {
        // Starting at 100 gives all names the same length, so their order as text is also their
        // order as numbers.
        names.push_back("S" + std::to_string(100 + i));
        clips.push_back(legacytest::ConstantClip(names.back().c_str(), float(i)));
    }
    AnimatedRoot scene(clips);
    for (const std::string& name : names)
    {
        scene.State(name.c_str()).SetEnabled(true);
        scene.State(name.c_str()).SetWeight(1.0f);
    }
    scene.animation->Sample();
    // The slow path reports no active states, which is how the test tells the two paths apart. The
    // blend must come out right on both.
    EXPECT_EQ(0, scene.animation->GetActiveStateCount()) << "33 candidates leave the fast path";
    EXPECT_NEAR(16.0f, scene.X(), 1e-4f) << "the mean of 0 ... 32";

    // S132 is the state holding 32. Without it 32 states remain, which still fit the fast path,
    // and their sum of 496 gives a mean of 15.5.
    scene.State("S132").SetEnabled(false);
    scene.animation->Sample();
    EXPECT_EQ(32, scene.animation->GetActiveStateCount());
    EXPECT_NEAR(15.5f, scene.X(), 1e-4f) << "the mean of 0 ... 31";
}

TEST(AnimationBlending, MixingTransformsExcludeOtherTransformsAfterTheRebuild)
{
    AnimationClip* clip = legacytest::ConstantClip("Both", 4.0f);
    // A copy and not a reference: push_back may move the vector's elements while the new one is
    // being added.
    Vector3Curve childCurve = clip->GetPositionCurves()[0];
    childCurve.path = "Child";
    clip->GetPositionCurves().push_back(childCurve);
    // The curve list was edited directly, so the clip has to be told that its contents changed.
    clip->ClipWasModified();
    AnimatedRoot scene({clip});
    Zelva::GameObject* child = gotest::NewSceneObject("Child", scene.root);
    AnimationState& state = scene.State("Both");
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    state.AddMixingTransform(*child->QueryComponentTransform(), false);
    scene.animation->Sample();
    EXPECT_FLOAT_EQ(4.0f, legacytest::LocalX(child));
    // The clip has a curve of value 4 for the root too. The 0 shows that this curve was left out
    // and not merely given a low weight.
    EXPECT_FLOAT_EQ(0.0f, scene.X()) << "the root lies outside the mixing transforms";
}

TEST(AnimationBlending, ADestroyedTargetRebindsAtTheNextSample)
{
    AnimatedRoot scene({legacytest::ConstantClip("Child", 6.0f, "Child")});
    Zelva::GameObject* child = gotest::NewSceneObject("Child", scene.root);
    AnimationState& state = scene.State("Child");
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    scene.animation->Sample();
    ASSERT_EQ(1u, scene.animation->GetBoundCurves().size());
    EXPECT_EQ(kLegacyLocalPosition, scene.animation->GetBoundCurves()[0].GetKind());

    // The binding made by the first sample still refers to the child at this point, so the next
    // sample has to look the path up again before it writes.
    gotest::DestroyTree(child);
    scene.animation->Sample();
    // The curve keeps its entry and is only marked as unbound.
    ASSERT_EQ(1u, scene.animation->GetBoundCurves().size());
    EXPECT_EQ(kLegacyUnbound, scene.animation->GetBoundCurves()[0].GetKind()) << "the path is gone";
    EXPECT_TRUE(scene.animation->GetAffectedTransforms().empty());
}
