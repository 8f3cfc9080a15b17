// The animation playables: clip time, clip sampling through the clip table's bindings, the
// mixer's weighted sum and its short cut, the layer mixer's override blend and its one-layer
// case, pose snapshots, the parameter answers, the graph helpers and the value filling of clips.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/Tests/PlayableTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using playtest::Frame;
using playtest::PlayableWorld;
using playtest::TestClip;

// Records the output it was asked to fill and writes float 0 as marked.
class ProbePlayable : public AnimationPlayable
{
public:
    void Evaluate(const EvaluationInput&, const EvaluationParams&, EvaluationOutput& output) override
    {
        seen = &output;
        output.m_Values->m_FloatValues.Get()[0] = value;
        output.m_Mask->m_FloatValues.Get()[0] = 1;
    }
    EvaluationOutput* seen = nullptr;
    float value = 0.0f;
};

template <class T> T* Node(BlobAllocator& allocator)
{
    return CreateAnimationNode<T>(allocator);
}

struct PlayableFixture : ::testing::Test
{
    PlayableWorld world{{2.0f}};
    TestClip rampA{"A", 1.0f};     // x 0 → 1 over 1 s
    TestClip constantB{"B", 1.0f}; // x = 4
    TestClip silent{"silent", 1.0f};
    EvaluationOutput* output = nullptr;
    std::vector<AnimationPlayable*> roots;

    void SetUp() override
    {
        rampA.Ramp(0.0f, 1.0f);
        constantB.Constant(4.0f);
        silent.Constant(9.0f);
        world.BindClips({&rampA, &constantB, &silent}, {0, 0, -1});
        output = world.NewOutput();
    }
    void TearDown() override
    {
        for (AnimationPlayable* root : roots)
        {
            ReleaseGraph(root);
            root->DestroySubtree(world.allocator);
        }
        world.Free(output);
    }
    template <class T> T* Root()
    {
        T* node = Node<T>(world.allocator);
        roots.push_back(node);
        return node;
    }
    AnimationClipPlayable* ClipNode(TestClip& clip, float time = 0.0f)
    {
        auto* node = Node<AnimationClipPlayable>(world.allocator);
        node->m_Clip = clip.clip;
        node->SetTime(time);
        return node;
    }
};

TEST_F(PlayableFixture, ClipAdvancesBySpeedOncePerUpdateAndSamplesItsTime)
{
    AnimationClipPlayable* clip = Root<AnimationClipPlayable>();
    clip->m_Clip = rampA.clip;
    clip->m_Speed = 2.0f;
    FrameData first = Frame(1, 0.0, 0.1);
    clip->PrepareFrame(&first, nullptr);
    clip->PrepareFrame(&first, nullptr); // the same update reaches the node twice
    EXPECT_FLOAT_EQ(0.2f, clip->m_Time);
    FrameData second = Frame(2, 0.1, 0.2);
    clip->PrepareFrame(&second, nullptr);
    EXPECT_FLOAT_EQ(0.4f, clip->m_Time);
    EXPECT_FLOAT_EQ(0.2f, clip->m_PreviousTime);
    EXPECT_NEAR(0.4f, world.EvaluateRoot(*clip, *output), 1e-6f);

    clip->SetPlayState(kPlayStatePaused);
    FrameData third = Frame(3, 0.2, 0.3);
    clip->PrepareFrame(&third, nullptr);
    EXPECT_FLOAT_EQ(0.4f, clip->m_Time) << "a paused clip keeps its time";
}

TEST_F(PlayableFixture, MixerSumsWeightedInputsAndFillsTheRestFromDefaults)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    ConnectAnimation(ClipNode(rampA, 0.4f), mixer, 0, -1);
    ConnectAnimation(ClipNode(constantB), mixer, 0, -1);
    mixer->SetInputWeight(0, 0.25f);
    mixer->SetInputWeight(1, 0.75f);
    EXPECT_NEAR(3.1f, world.EvaluateRoot(*mixer, *output), 1e-5f);

    // 0.25 + 0.25: the missing half is the default 2.
    mixer->SetInputWeight(1, 0.25f);
    EXPECT_NEAR(0.1f + 1.0f + 1.0f, world.EvaluateRoot(*mixer, *output), 1e-5f);

    mixer->SetInputWeight(0, 0.0f);
    mixer->SetInputWeight(1, 0.0f);
    EXPECT_FLOAT_EQ(2.0f, world.EvaluateRoot(*mixer, *output)) << "no active input: the defaults";
}

TEST_F(PlayableFixture, MixerWithOneInputOfWeightOneEvaluatesItStraightIntoItsOutput)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    auto* probe = Node<ProbePlayable>(world.allocator);
    probe->value = 5.0f;
    ConnectAnimation(probe, mixer, 0, -1);
    EXPECT_FLOAT_EQ(5.0f, world.EvaluateRoot(*mixer, *output));
    EXPECT_EQ(output, probe->seen);

    mixer->SetInputWeight(0, 0.5f);
    EXPECT_FLOAT_EQ(0.5f * 5.0f + 0.5f * 2.0f, world.EvaluateRoot(*mixer, *output));
    EXPECT_NE(output, probe->seen) << "a weighted input evaluates into a temporary";
}

TEST_F(PlayableFixture, LayerMixerWithOneInputIgnoresItsWeight)
{
    for (bool cached : {true, false})
    {
        SCOPED_TRACE(cached ? "cached layer outputs" : "temporary layer outputs");
        auto* layers = Root<AnimationLayerMixerPlayable>();
        layers->m_CacheLayerOutputs = cached;
        ConnectAnimation(ClipNode(constantB), layers, 0, -1);
        layers->SetInputWeight(0, 0.25f);
        EXPECT_FLOAT_EQ(4.0f, world.EvaluateRoot(*layers, *output));
    }
}

TEST_F(PlayableFixture, OverrideLayerBlendsOverAnUnwrittenValueFromItsDefault)
{
    for (bool cached : {true, false})
    {
        SCOPED_TRACE(cached ? "cached layer outputs" : "temporary layer outputs");
        auto* layers = Root<AnimationLayerMixerPlayable>();
        layers->m_CacheLayerOutputs = cached;
        ConnectAnimation(ClipNode(silent), layers, 0, -1);
        ConnectAnimation(ClipNode(constantB), layers, 0, -1);
        layers->SetInputWeight(1, 0.5f);
        ASSERT_NE(nullptr, layers->GetLayer(1));
        EXPECT_EQ(nullptr, layers->GetLayer(2));
        EXPECT_FLOAT_EQ(2.0f + 0.5f * (4.0f - 2.0f), world.EvaluateRoot(*layers, *output));
        // After the final fill the mask marks what nobody wrote.
        EXPECT_EQ(0, output->m_Mask->m_FloatValues.Get()[0]);

        // A layer whose value mask leaves x out does not write it.
        ValueArrayMask* leaveOut = CreateValueArrayMask(world.table->constant, world.allocator);
        layers->GetLayer(1)->m_ValueMask = leaveOut;
        EXPECT_FLOAT_EQ(2.0f, world.EvaluateRoot(*layers, *output));
        EXPECT_EQ(1, output->m_Mask->m_FloatValues.Get()[0]);
        layers->GetLayer(1)->m_ValueMask = nullptr;
        DestroyValueArrayMask(leaveOut, world.allocator);
    }
}

TEST_F(PlayableFixture, ClipWithoutMuscleClipFollowsItsWriteDefaultsFlag)
{
    AnimationClipPlayable* clip = Root<AnimationClipPlayable>();
    output->m_Values->m_FloatValues.Get()[0] = 7.0f;
    EvaluationParams params;
    clip->Evaluate(world.input, params, *output);
    EXPECT_EQ(0, output->m_Mask->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(7.0f, output->m_Values->m_FloatValues.Get()[0]);

    clip->m_WriteDefaults = false;
    clip->Evaluate(world.input, params, *output);
    EXPECT_EQ(1, output->m_Mask->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(2.0f, output->m_Values->m_FloatValues.Get()[0]);
}

TEST_F(PlayableFixture, SnapshotReplaysTheOutputItCaptured)
{
    auto* snapshot = Root<PoseSnapshotPlayable>();
    snapshot->Prepare(world.input);
    snapshot->m_CaptureRequested = true;
    output->m_Values->m_FloatValues.Get()[0] = 6.0f;
    output->m_Mask->m_FloatValues.Get()[0] = 1;
    snapshot->BindingPass(world.input, output);
    EXPECT_FALSE(snapshot->m_CaptureRequested);

    EvaluationOutput* later = world.NewOutput();
    output->m_Values->m_FloatValues.Get()[0] = 1.0f;
    snapshot->BindingPass(world.input, output); // captures once only
    snapshot->Evaluate(world.input, EvaluationParams(), *later);
    EXPECT_FLOAT_EQ(6.0f, later->m_Values->m_FloatValues.Get()[0]);
    EXPECT_EQ(1, later->m_Mask->m_FloatValues.Get()[0]);
    world.Free(later);
}

TEST_F(PlayableFixture, ParameterCallsAnswerOneWithoutAControllerBelow)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    ConnectAnimation(ClipNode(rampA), mixer, 0, -1);
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    EXPECT_EQ(1, mixer->SetFloat(7, 1.0f));
    EXPECT_EQ(1, mixer->GetFloat(7, &f));
    EXPECT_EQ(1, mixer->SetInteger(7, 1));
    EXPECT_EQ(1, mixer->GetInteger(7, &i));
    EXPECT_EQ(1, mixer->SetBool(7, true));
    EXPECT_EQ(1, mixer->GetBool(7, &b));
    EXPECT_EQ(1, mixer->SetTrigger(7));
    EXPECT_EQ(1, mixer->ResetTrigger(7));
}

TEST_F(PlayableFixture, GraphHelpersKeepInternalRewiringOutOfTheTopologyFlag)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    AnimationClipPlayable* a = ClipNode(rampA);
    ConnectAnimation(a, mixer, 0, -1);
    EXPECT_FALSE(mixer->IsTopologyChanged());
    AnimationClipPlayable* b = ClipNode(constantB);
    Playable::Connect(b, mixer, 0, -1);
    EXPECT_TRUE(mixer->IsTopologyChanged());
    mixer->BindingPass(world.input, nullptr);
    EXPECT_FALSE(mixer->IsTopologyChanged());

    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    mixer->CollectAnimationClips(clips);
    ASSERT_EQ(2u, clips.size());
    EXPECT_EQ(rampA.clip, clips[0]);
    EXPECT_EQ(constantB.clip, b->GetPlayedAsset());

    DisconnectAnimation(mixer, 1);
    EXPECT_FALSE(mixer->IsTopologyChanged());
    b->DestroySubtree(world.allocator);
}

TEST_F(PlayableFixture, WeightedPassCarriesInputWeightsDownToEachClip)
{
    // Only clips with events record a window; the weights still travel through every mixer.
    auto* mixer = Root<AnimationMixerPlayable>();
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Hit";
    rampA.clip->AddEvent(event);
    ConnectAnimation(ClipNode(rampA, 0.25f), mixer, 0, -1);
    ConnectAnimation(ClipNode(constantB), mixer, 0, -1);
    mixer->SetInputWeight(0, 0.5f);
    dynamic_array<AnimationEventRequest> events(kMemTempAlloc);
    mixer->WeightedPass(0.5f, events);
    ASSERT_EQ(1u, events.size());
    EXPECT_FLOAT_EQ(0.25f, events[0].m_Weight);
    EXPECT_EQ(rampA.clip, events[0].m_Clip);
    EXPECT_FLOAT_EQ(0.25f, events[0].m_Time);
}

TEST(ClipValueFilling, BoundValuesTakeTheSampleAndUnboundOnesTheDefault)
{
    PlayableWorld world({10.0f, 20.0f, 30.0f});
    AnimationSetClip entry;
    // Float 0 reads curve 1, float 1 a curve past the output, float 2 nothing.
    int32_t floats[3] = {1, 5, -1};
    entry.m_Bindings[kClipBindFloat] = floats;
    float samples[2] = {0.5f, 1.5f};
    ClipOutput clipOutput;
    clipOutput.values = samples;
    clipOutput.count = 2;
    EvaluationOutput* out = world.NewOutput();
    for (uint8_t unbound : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(unbound));
        FillValuesFromClip(*world.defaults, entry, clipOutput, *out->m_Values, *out->m_Mask, unbound);
        const float* v = out->m_Values->m_FloatValues.Get();
        const uint8_t* m = out->m_Mask->m_FloatValues.Get();
        EXPECT_FLOAT_EQ(1.5f, v[0]);
        EXPECT_EQ(1, m[0]);
        EXPECT_FLOAT_EQ(20.0f, v[1]);
        EXPECT_EQ(unbound, m[1]);
        EXPECT_FLOAT_EQ(30.0f, v[2]);
        EXPECT_EQ(unbound, m[2]);
    }

    ClipMuscleConstant constant;
    ValueDelta deltas[2] = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    constant.m_ValueArrayDelta.Set(deltas);
    constant.m_ValueArrayDeltaSize = 2;
    ValueArray* start = CreateValueArray(world.table->constant, world.allocator);
    ValueArray* stop = CreateValueArray(world.table->constant, world.allocator);
    SetMask(*out->m_Mask, 1);
    FillClipStartStopValues(constant, entry, *start, *stop, *out->m_Mask);
    EXPECT_FLOAT_EQ(3.0f, start->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(4.0f, stop->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(0.0f, start->m_FloatValues.Get()[1]) << "a curve past the deltas is left alone";
    DestroyValueArray(start, world.allocator);
    DestroyValueArray(stop, world.allocator);
    world.Free(out);
}

TEST(HumanPoseMaskTest, BitsPastTheMaskAreClear)
{
    HumanPoseMask mask;
    SetFullMask(mask);
    EXPECT_TRUE(HumanPoseMaskTest(mask, 0));
    EXPECT_TRUE(HumanPoseMaskTest(mask, 65));
    EXPECT_FALSE(HumanPoseMaskTest(mask, 66));
    EXPECT_FALSE(HumanPoseMaskTest(mask, 1000));
}
} // namespace
