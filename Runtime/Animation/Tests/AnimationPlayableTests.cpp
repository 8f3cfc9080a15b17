// The animation playables: clip time, clip sampling through the clip table's bindings, the
// mixer's weighted sum and its short cut, the layer mixer's override blend and its one-layer
// case, pose snapshots, the parameter answers, the graph helpers and the value filling of clips;
// root motion summed by the mixer and blended by the layer mixer, motion re-expressed against
// a root-motion bone, and humanoid clips played through a clip node.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanoidClipEvaluation.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/Tests/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using playtest::Frame;
using playtest::PlayableWorld;
using playtest::TestClip;

// Records the output it was asked to fill and writes float 0 as marked.
class ProbePlayable : public AnimationPlayable
{
public:
    // Writes straight into the output without a clip or the clip table, so the output needs room
    // for at least one float value.
    void Evaluate(const EvaluationInput&, const EvaluationParams&, EvaluationOutput& output) override
    {
        seen = &output;
        output.m_Values->m_FloatValues.Get()[0] = value;
        output.m_Mask->m_FloatValues.Get()[0] = 1;
    }
    // Good for comparing addresses only, since a temporary output may be gone once the evaluation
    // has ended.
    EvaluationOutput* seen = nullptr;
    float value = 0.0f;
};

// The node belongs to no one yet: the caller connects it below a root or destroys it itself.
template <class T> T* Node(BlobAllocator& allocator)
{
    return CreateAnimationNode<T>(allocator);
}

// Holds a world with one float value, x, and three clips. Tests build a graph under a node from
// Root, evaluate it into `output` and read x back. TearDown frees whatever hangs below the
// registered roots.
struct PlayableFixture : ::testing::Test
{
    // The single float value has the default 2, which differs from what the clips give, so a
    // result shows where it came from.
    PlayableWorld world{{2.0f}};
    TestClip rampA{"A", 1.0f};     // x 0 → 1 over 1 s
    TestClip constantB{"B", 1.0f}; // x = 4
    // Its constant 9 is not bound to x, so a result with a share of 9 would mean that the binding
    // was ignored.
    TestClip silent{"silent", 1.0f};
    EvaluationOutput* output = nullptr;
    // Holds just the top of each graph. A node connected below a root must not be listed too, or
    // TearDown would destroy it twice.
    std::vector<AnimationPlayable*> roots;

    void SetUp() override
    {
        rampA.Ramp(0.0f, 1.0f);
        constantB.Constant(4.0f);
        silent.Constant(9.0f);
        // The second list gives, for each clip, the curve that drives x. With −1 the clip drives
        // nothing.
        world.BindClips({&rampA, &constantB, &silent}, {0, 0, -1});
        output = world.NewOutput();
    }
    // Each graph is released before its nodes are destroyed. The world is a member of the fixture,
    // so its allocator is still there for both steps.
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
    // The node is not registered in `roots`. It has to be connected below a registered node so
    // that TearDown reaches it.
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
    // The first update covers 0.1 s, which at speed 2 moves the clip by 0.2 s.
    FrameData first = Frame(1, 0.0, 0.1);
    clip->PrepareFrame(&first, nullptr);
    clip->PrepareFrame(&first, nullptr); // the same update reaches the node twice
    // Counting the repeated update a second time would give 0.4.
    EXPECT_FLOAT_EQ(0.2f, clip->m_Time);
    FrameData second = Frame(2, 0.1, 0.2);
    clip->PrepareFrame(&second, nullptr);
    // 0.2 + 2 × 0.1 = 0.4, and the time before the step becomes the previous time.
    EXPECT_FLOAT_EQ(0.4f, clip->m_Time);
    EXPECT_FLOAT_EQ(0.2f, clip->m_PreviousTime);
    // The ramp's value equals its time, so the sampled x shows the time that was used.
    EXPECT_NEAR(0.4f, world.EvaluateRoot(*clip, *output), 1e-6f);

    clip->SetPlayState(kPlayStatePaused);
    FrameData third = Frame(3, 0.2, 0.3);
    clip->PrepareFrame(&third, nullptr);
    EXPECT_FLOAT_EQ(0.4f, clip->m_Time) << "a paused clip keeps its time";
}

TEST_F(PlayableFixture, MixerSumsWeightedInputsAndFillsTheRestFromDefaults)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    // Port −1 appends an input, so the order of connection gives the indices that SetInputWeight
    // takes.
    ConnectAnimation(ClipNode(rampA, 0.4f), mixer, 0, -1);
    ConnectAnimation(ClipNode(constantB), mixer, 0, -1);
    mixer->SetInputWeight(0, 0.25f);
    mixer->SetInputWeight(1, 0.75f);
    // 0.25 × 0.4 + 0.75 × 4 = 3.1. The weights add up to 1, so the default has no share.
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
    // No weight has been set, so the input still has the weight 1 that it got when it was
    // connected.
    EXPECT_FLOAT_EQ(5.0f, world.EvaluateRoot(*mixer, *output));
    // The probe must have been handed the very output of the mixer, not one whose values were
    // copied over later.
    EXPECT_EQ(output, probe->seen);

    mixer->SetInputWeight(0, 0.5f);
    // 2.5 from the probe and 1 from the default for the missing half give 3.5.
    EXPECT_FLOAT_EQ(0.5f * 5.0f + 0.5f * 2.0f, world.EvaluateRoot(*mixer, *output));
    EXPECT_NE(output, probe->seen) << "a weighted input evaluates into a temporary";
}

TEST_F(PlayableFixture, LayerMixerWithOneInputIgnoresItsWeight)
{
    // Both ways of holding the layer outputs must give the same value. Each round makes a new
    // root, and both are freed in TearDown.
    for (bool cached : {true, false})
    {
        SCOPED_TRACE(cached ? "cached layer outputs" : "temporary layer outputs");
        auto* layers = Root<AnimationLayerMixerPlayable>();
        layers->m_CacheLayerOutputs = cached;
        ConnectAnimation(ClipNode(constantB), layers, 0, -1);
        // Had the weight been applied over the default, the result would be 0.25 × 4 + 0.75 × 2 =
        // 2.5 and not 4.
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
        // The lower layer writes nothing to x, so the upper layer has no earlier value to blend
        // from.
        ConnectAnimation(ClipNode(silent), layers, 0, -1);
        ConnectAnimation(ClipNode(constantB), layers, 0, -1);
        layers->SetInputWeight(1, 0.5f);
        // Connecting an input makes its layer. Asking for a layer past the last input answers
        // null.
        ASSERT_NE(nullptr, layers->GetLayer(1));
        EXPECT_EQ(nullptr, layers->GetLayer(2));
        // Half way from the default 2 to 4 is 3. Blending from the silent clip's 9 would give 6.5.
        EXPECT_FLOAT_EQ(2.0f + 0.5f * (4.0f - 2.0f), world.EvaluateRoot(*layers, *output));
        // After the final fill the mask marks what nobody wrote.
        EXPECT_EQ(0, output->m_Mask->m_FloatValues.Get()[0]);

        // A layer whose value mask leaves x out does not write it.
        ValueArrayMask* leaveOut = CreateValueArrayMask(world.table->constant, world.allocator);
        // The mask is attached by pointer, and the test keeps the ownership.
        layers->GetLayer(1)->m_ValueMask = leaveOut;
        // With x left out above and unwritten below, the final fill supplies the default 2 and
        // marks it with 1.
        EXPECT_FLOAT_EQ(2.0f, world.EvaluateRoot(*layers, *output));
        EXPECT_EQ(1, output->m_Mask->m_FloatValues.Get()[0]);
        // The mixer lives until TearDown, so the pointer is taken back before the mask is
        // destroyed.
        layers->GetLayer(1)->m_ValueMask = nullptr;
        DestroyValueArrayMask(leaveOut, world.allocator);
    }
}

TEST_F(PlayableFixture, ClipWithoutMuscleClipFollowsItsWriteDefaultsFlag)
{
    AnimationClipPlayable* clip = Root<AnimationClipPlayable>();
    // A marker that is neither the default nor a clip's value, so an untouched output can be
    // recognised.
    output->m_Values->m_FloatValues.Get()[0] = 7.0f;
    EvaluationParams params;
    // Evaluated directly and not through EvaluateRoot, whose final fill would put the default over
    // what the node left.
    clip->Evaluate(world.input, params, *output);
    EXPECT_EQ(0, output->m_Mask->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(7.0f, output->m_Values->m_FloatValues.Get()[0]);

    // With the flag off, the node itself writes the default 2 over the marker and sets the mask.
    // With the flag on, it left the value alone and cleared the mask.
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
    // The captured state is both parts, the value and its mask, so both are set to something that
    // can be recognised in the replay.
    output->m_Values->m_FloatValues.Get()[0] = 6.0f;
    output->m_Mask->m_FloatValues.Get()[0] = 1;
    // The capture reads the output handed to the binding pass and takes the request back, so one
    // request gives one capture.
    snapshot->BindingPass(world.input, output);
    EXPECT_FALSE(snapshot->m_CaptureRequested);

    // A second output, so that the replay must come from the snapshot's own copy and not from
    // values still standing in the first output.
    EvaluationOutput* later = world.NewOutput();
    // Changed after the capture: a second capture would make the replay give 1 and not 6.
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
    // These variables are there to be passed by address. The test looks at the return values, not
    // at what is stored in them.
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
    // The plain connection raises the flag, unlike ConnectAnimation above, although both add the
    // input in the same way.
    Playable::Connect(b, mixer, 0, -1);
    EXPECT_TRUE(mixer->IsTopologyChanged());
    // The binding pass lowers the flag again. This call also shows that the mixer's pass takes a
    // null output.
    mixer->BindingPass(world.input, nullptr);
    EXPECT_FALSE(mixer->IsTopologyChanged());

    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    mixer->CollectAnimationClips(clips);
    // The clips come in the order of the inputs, whichever of the two ways connected them.
    ASSERT_EQ(2u, clips.size());
    EXPECT_EQ(rampA.clip, clips[0]);
    EXPECT_EQ(constantB.clip, b->GetPlayedAsset());

    DisconnectAnimation(mixer, 1);
    EXPECT_FALSE(mixer->IsTopologyChanged());
    // After the disconnection this node is out of the mixer's reach, so TearDown would not free
    // it.
    b->DestroySubtree(world.allocator);
}

// Counts its destructions, so that a teardown shows every node freed once.
class CountedPlayable : public AnimationPlayable
{
public:
    ~CountedPlayable() override { ++destroyed; }
    // Shared by all instances, so every case has to zero it before its own teardown.
    static int destroyed;
};
int CountedPlayable::destroyed = 0;

// Each case wires a graph, runs the teardown from node 0 and compares the number of destructor
// calls with the number of nodes.
TEST(AnimationPlayableTeardown, FreesEveryNodeOnceWhateverTheShapeOfTheGraph)
{
    // Wider and deeper than the bounded walks that prefetch a graph before its refresh and
    // before the outermost teardown; cycles and a node in several ports must neither loop nor
    // free twice.
    struct Case
    {
        const char* name;
        int nodes;
        // Connects the made nodes (0 is the root the teardown starts from).
        void (*wire)(const std::vector<CountedPlayable*>& made);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"a chain of 300", 300,
         [](const std::vector<CountedPlayable*>& made)
         {
             // Each node hangs below the one before it, so the last one is 299 steps from the
             // root.
             for (size_t i = 1; i < made.size(); ++i)
                 ASSERT_TRUE(Playable::Connect(made[i], made[i - 1], 0, -1));
         }},
        {"a fan of 300 under the root", 300,
         [](const std::vector<CountedPlayable*>& made)
         {
             for (size_t i = 1; i < made.size(); ++i)
                 ASSERT_TRUE(Playable::Connect(made[i], made[0], 0, -1));
         }},
        {"a tree of fans, 1 + 20 + 400", 421,
         [](const std::vector<CountedPlayable*>& made)
         {
             // Nodes 1 to 20 hang below the root, and each of them takes the next 20: nodes 21 to
             // 40 go to 1, 41 to 60 to 2, and node 420 goes to (420 − 21) / 20 + 1 = 20.
             for (size_t i = 1; i < made.size(); ++i)
                 ASSERT_TRUE(Playable::Connect(made[i], made[i <= 20 ? 0 : (i - 21) / 20 + 1], 0, -1));
         }},
        {"a cycle back to the root", 3,
         [](const std::vector<CountedPlayable*>& made)
         {
             ASSERT_TRUE(Playable::Connect(made[1], made[0], 0, -1));
             ASSERT_TRUE(Playable::Connect(made[2], made[1], 0, -1));
             // Closes the ring by making the root an input of the last node, so a walk over the
             // inputs comes back to its start.
             ASSERT_TRUE(Playable::Connect(made[0], made[2], 0, -1));
         }},
        {"one node in every port of its mixer", 2,
         [](const std::vector<CountedPlayable*>& made)
         {
             // The node has one output: later connections stop after taking the input.
             ASSERT_TRUE(Playable::Connect(made[1], made[0], 0, -1));
             // The results are not checked, because these connections do not complete. What
             // matters is the input each of them leaves behind.
             for (int port = 1; port < 3; ++port)
                 Playable::Connect(made[1], made[0], 0, -1);
             // Three ports now hold the same node, so a teardown that went by ports would destroy
             // it three times.
             ASSERT_EQ(3, made[0]->GetInputCount());
             ASSERT_EQ(made[1], made[0]->GetInputPort(2).playable);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the nodes are made, and used both to create and to destroy them, so it
        // outlives the graph.
        HeapBlobAllocator heap(kMemAnimation);
        std::vector<CountedPlayable*> made;
        for (int i = 0; i < c.nodes; ++i)
            made.push_back(CreateAnimationNode<CountedPlayable>(heap));
        c.wire(made);
        // Zeroed just before the teardown, so that the cases before this one do not count.
        CountedPlayable::destroyed = 0;
        // What a teardown runs first (the animator's, before its graph's refresh).
        made[0]->PrefetchGraph();
        made[0]->DestroySubtree(heap);
        // A smaller number means that nodes were left over, a larger one that some were destroyed
        // twice.
        EXPECT_EQ(c.nodes, CountedPlayable::destroyed);
    }
}

TEST_F(PlayableFixture, WeightedPassCarriesInputWeightsDownToEachClip)
{
    // Only clips with events record a window; the weights still travel through every mixer.
    auto* mixer = Root<AnimationMixerPlayable>();
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Hit";
    // Just this clip gets an event, so the other input must add nothing to the list.
    rampA.clip->AddEvent(event);
    ConnectAnimation(ClipNode(rampA, 0.25f), mixer, 0, -1);
    ConnectAnimation(ClipNode(constantB), mixer, 0, -1);
    mixer->SetInputWeight(0, 0.5f);
    dynamic_array<AnimationEventRequest> events(kMemTempAlloc);
    mixer->WeightedPass(0.5f, events);
    ASSERT_EQ(1u, events.size());
    // The weight passed in times the weight of the input: 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, events[0].m_Weight);
    EXPECT_EQ(rampA.clip, events[0].m_Clip);
    // The request carries the time of the clip node, set above to the same number as the expected
    // weight.
    EXPECT_FLOAT_EQ(0.25f, events[0].m_Time);
}

TEST(ClipValueFilling, BoundValuesTakeTheSampleAndUnboundOnesTheDefault)
{
    // Three different defaults, so that each value shows which default it took.
    PlayableWorld world({10.0f, 20.0f, 30.0f});
    AnimationSetClip entry;
    // Float 0 reads curve 1, float 1 a curve past the output, float 2 nothing.
    int32_t floats[3] = {1, 5, -1};
    // The entry refers to the local array, which has to live as long as the entry is used.
    entry.m_Bindings[kClipBindFloat] = floats;
    float samples[2] = {0.5f, 1.5f};
    ClipOutput clipOutput;
    clipOutput.values = samples;
    // The count limits the valid curve indices to 0 and 1, so a binding to curve 5 is treated like
    // none.
    clipOutput.count = 2;
    EvaluationOutput* out = world.NewOutput();
    // This byte goes into the mask of values that got no sample. Both settings must give the same
    // values and differ in the mask alone.
    for (uint8_t unbound : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(unbound));
        FillValuesFromClip(*world.defaults, entry, clipOutput, *out->m_Values, *out->m_Mask, unbound);
        const float* v = out->m_Values->m_FloatValues.Get();
        const uint8_t* m = out->m_Mask->m_FloatValues.Get();
        // Float 0 is bound to curve 1, so it takes the second sample.
        EXPECT_FLOAT_EQ(1.5f, v[0]);
        EXPECT_EQ(1, m[0]);
        EXPECT_FLOAT_EQ(20.0f, v[1]);
        EXPECT_EQ(unbound, m[1]);
        EXPECT_FLOAT_EQ(30.0f, v[2]);
        EXPECT_EQ(unbound, m[2]);
    }

    ClipMuscleConstant constant;
    // One pair for each curve: the value at the start and at the stop of the clip.
    ValueDelta deltas[2] = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    constant.m_ValueArrayDelta.Set(deltas);
    constant.m_ValueArrayDeltaSize = 2;
    ValueArray* start = CreateValueArray(world.table->constant, world.allocator);
    ValueArray* stop = CreateValueArray(world.table->constant, world.allocator);
    // All values are let through, so float 1 is skipped because curve 5 lies past the two deltas
    // and not because of the mask.
    SetMask(*out->m_Mask, 1);
    FillClipStartStopValues(constant, entry, *start, *stop, *out->m_Mask);
    // The bindings serve here too: float 0 reads curve 1 and gets the pair (3, 4).
    EXPECT_FLOAT_EQ(3.0f, start->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(4.0f, stop->m_FloatValues.Get()[0]);
    EXPECT_FLOAT_EQ(0.0f, start->m_FloatValues.Get()[1]) << "a curve past the deltas is left alone";
    DestroyValueArray(start, world.allocator);
    DestroyValueArray(stop, world.allocator);
    world.Free(out);
}

// A full mask has bits 0 to 65 set. Index 66 is the first one past it, and 1000 lies far beyond,
// where the test must answer false as well.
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

namespace
{
using evaltest::ExpectNear4;
using evaltest::ExpectNearXform;
using playtest::PlayableWorld;
using playtest::TestClip;

// A rotation about y by `angle` radians. A quaternion holds the half angle, so a quarter turn
// gives y = w ≈ 0.707.
float4 YawQuat(float angle)
{
    return float4(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
}

// Expects a quaternion that is not zero, since it divides by the length.
float4 Normalised(const float4& q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / n, q.y / n, q.z / n, q.w / n);
}

// A generic clip of 1 s driving float 0 (constant `x`) whose motion curves walk `walk` along x
// and turn `turn` radians about y.
struct MotionClip
{
    TestClip clip;
    // The clip constant refers to this storage, so the vector must not change size once the
    // constructor has set it.
    std::vector<ValueDelta> deltas;

    MotionClip(const char* name, float x, float walk, float turn) : clip(name, 1.0f)
    {
        const float4 q = YawQuat(turn);
        // Two frames of four curves each, one frame after the other: x, the position along x, and
        // the y and w of the rotation. The first frame stands at the origin without a turn.
        clip.data.dense = {x, 0.0f, 0.0f, 1.0f, x, walk, q.y, q.w};
        clip.data.Link(0, 2, 4, 1.0f);
        // The same four curves as pairs of start and stop. They must agree with the two frames
        // above.
        deltas = {{x, x}, {0.0f, walk}, {0.0f, q.y}, {1.0f, q.w}};
        ClipMuscleConstant& c = *clip.constant;
        c.m_Clip.Set(&clip.data.clip);
        c.m_ValueArrayDelta.Set(deltas.data());
        c.m_ValueArrayDeltaSize = uint32_t(deltas.size());
        // The motion entries are three for the position and then four for the rotation. So +0 is x
        // of the position, +4 is y and +6 is w of the rotation, matched to curves 1, 2 and 3.
        c.m_IndexArray[kMotionCurveGroup + 0] = 1;
        c.m_IndexArray[kMotionCurveGroup + 4] = 2;
        c.m_IndexArray[kMotionCurveGroup + 6] = 3;
    }
};

// Like the first fixture, but with clips that carry motion and an output with room for it. `walk`
// goes straight, while `turn` goes three times as far and rotates, so a blend of the two differs
// from either.
struct MotionFixture : ::testing::Test
{
    PlayableWorld world{{2.0f}};
    MotionClip walk{"walk", 1.0f, 1.0f, 0.0f};
    MotionClip turn{"turn", 5.0f, 3.0f, 0.8f};
    EvaluationOutput* output = nullptr;
    std::vector<AnimationPlayable*> roots;

    void SetUp() override
    {
        world.BindClips({&walk.clip, &turn.clip}, {0, 0});
        // Set before any graph is prepared or evaluated, since the input is handed to both steps.
        world.input.m_HasMotion = true;
        output = CreateEvaluationOutput(world.table->constant, true, false, true, world.allocator);
        ASSERT_NE(nullptr, output);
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
        T* node = CreateAnimationNode<T>(world.allocator);
        roots.push_back(node);
        return node;
    }
    // Played from 0.2 s to 0.6 s.
    AnimationClipPlayable* ClipNode(MotionClip& clip)
    {
        auto* node = CreateAnimationNode<AnimationClipPlayable>(world.allocator);
        node->m_Clip = clip.clip.clip;
        // The second call turns the time of the first into the previous time, which gives the
        // motion a step of 0.4 s to measure.
        node->SetTime(0.2f);
        node->SetTime(0.6f);
        return node;
    }
    // The whole pass the animator runs; the motion as it leaves FinishEvaluation.
    MotionOutput Evaluate(AnimationPlayable& root)
    {
        world.EvaluateRoot(root, *output);
        // Returned by value, because the next evaluation writes into the same output and the tests
        // compare several results.
        return *output->m_Motion;
    }
};

TEST_F(MotionFixture, MixerGivesTheWeightedMotionOfItsInputs)
{
    auto* mixer = Root<AnimationMixerPlayable>();
    AnimationClipPlayable* a = ClipNode(walk);
    AnimationClipPlayable* b = ClipNode(turn);
    ConnectAnimation(a, mixer, 0, -1);
    ConnectAnimation(b, mixer, 0, -1);
    // Prepares the two clips through the mixer, after which they can also be evaluated on their
    // own.
    PrepareGraph(mixer, world.input);
    // Each input evaluated alone gives the reference from which the expected mix is computed.
    const MotionOutput ma = Evaluate(*a);
    const MotionOutput mb = Evaluate(*b);
    // If these were zero, the sums below would agree whatever the mixer did with the velocities.
    ASSERT_GT(mb.velocity.x, 0.0f);
    ASSERT_GT(std::fabs(mb.angularVelocity.y), 0.0f);

    struct Case
    {
        float wa, wb;
    };
    // Two of the pairs add up to 1. The pair 0.25 / 0.25 leaves a half missing, which shows what
    // is scaled and what is divided back.
    for (const Case c : {Case{0.25f, 0.75f}, Case{0.25f, 0.25f}, Case{0.5f, 0.5f}})
    {
        SCOPED_TRACE(testing::Message() << c.wa << " / " << c.wb);
        mixer->SetInputWeight(0, c.wa);
        mixer->SetInputWeight(1, c.wb);
        const MotionOutput m = Evaluate(*mixer);
        // Velocities and positions are summed and not divided back: a total below 1 scales them.
        ExpectNear4(ma.velocity * c.wa + mb.velocity * c.wb, m.velocity);
        ExpectNear4(ma.angularVelocity * c.wa + mb.angularVelocity * c.wb, m.angularVelocity);
        ExpectNear4(ma.motionX.t * c.wa + mb.motionX.t * c.wb, m.motionX.t);
        // The missing weight turns toward the identity rotation.
        const float missing = std::max(0.0f, 1.0f - c.wa - c.wb);
        // For 0.25 / 0.25 the missing 0.5 goes into w, and the sum is then brought back to length
        // 1.
        ExpectNear4(Normalised(ma.motionX.q * c.wa + mb.motionX.q * c.wb + float4(0.0f, 0.0f, 0.0f, missing)),
                    m.motionX.q, 1e-3f);
        EXPECT_NEAR(1.0f, m.gravityWeight, 1e-6f) << "the weighted gravity is divided back";
    }
}

// The upper layer has weight 0.5 in all cases, so a share of 0.5 means that its motion was blended
// and 0 that it was left out.
TEST_F(MotionFixture, LayerMixerBlendsMotionOfOverrideLayersWithAMotionFlag)
{
    struct Case
    {
        const char* name;
        bool motionFlag;
        bool additive;
        float expectedShare; // of the upper layer's motion
    };
    for (bool cached : {true, false})
        for (const Case c : {Case{"override layer", true, false, 0.5f},
                             Case{"layer without motion flag", false, false, 0.0f},
                             Case{"additive layer", true, true, 0.0f}})
        {
            SCOPED_TRACE(testing::Message() << c.name << (cached ? ", cached" : ", temporary"));
            // Each of the six rounds builds its own graph, so nothing cached in one can reach the
            // next.
            auto* layers = Root<AnimationLayerMixerPlayable>();
            layers->m_CacheLayerOutputs = cached;
            AnimationClipPlayable* a = ClipNode(walk);
            AnimationClipPlayable* b = ClipNode(turn);
            ConnectAnimation(a, layers, 0, -1);
            ConnectAnimation(b, layers, 0, -1);
            layers->SetInputWeight(1, 0.5f);
            // The lower layer carries motion in every case, so what changes comes from the upper
            // layer's settings.
            layers->GetLayer(0)->m_Motion = true;
            layers->GetLayer(1)->m_Motion = c.motionFlag;
            layers->GetLayer(1)->m_Additive = c.additive;
            PrepareGraph(layers, world.input);
            const MotionOutput ma = Evaluate(*a);
            const MotionOutput mb = Evaluate(*b);
            const MotionOutput m = Evaluate(*layers);
            const float x = c.expectedShare;
            // With a share of 0 this is the motion of the lower layer alone, and with 0.5 it is
            // the mean of both.
            ExpectNear4(ma.velocity + (mb.velocity - ma.velocity) * x, m.velocity);
            ExpectNear4(ma.angularVelocity + (mb.angularVelocity - ma.angularVelocity) * x,
                        m.angularVelocity);
            ExpectNear4(ma.motionX.t + (mb.motionX.t - ma.motionX.t) * x, m.motionX.t);
            // Without a share, the lower rotation itself is expected. The blend is computed just
            // for the case where both layers count.
            ExpectNear4(x == 0.0f ? ma.motionX.q : QuatLerp(ma.motionX.q, mb.motionX.q, x), m.motionX.q,
                        1e-4f);
        }
}

// Root (0) → hips (1, 1 up) → bone (2, 0.5 further up), the root at identity in the default pose.
struct RootBoneRig
{
    // The blocks of the rig come from this allocator, so the destructor and Compute use the same
    // one.
    HeapBlobAllocator allocator{kMemAnimation};
    Skeleton* skeleton = nullptr;
    SkeletonPose* defaults = nullptr;
    AvatarConstant avatar;

    RootBoneRig()
    {
        skeleton = CreateSkeleton(3, 0, allocator);
        // Gives the parents −1, 0 and 1, a single chain whose first node has no parent.
        for (int32_t i = 0; i < 3; ++i)
            skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        defaults = CreateSkeletonPose(*skeleton, allocator);
        // The positions are relative to the parent, so the bone stands at 1 + 0.5 = 1.5 above the
        // root.
        defaults->m_X.Get()[1].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        defaults->m_X.Get()[2].t = float4(0.0f, 0.5f, 0.0f, 0.0f);
        // The avatar refers to the blocks made here, and the destructor below frees them itself.
        avatar.m_AvatarSkeleton.Set(skeleton);
        avatar.m_DefaultPose.Set(defaults);
        avatar.m_RootMotionBoneIndex = 2;
    }
    ~RootBoneRig()
    {
        // The list is built before the loop starts, so the inner pointers are read while their
        // owners still exist. The inner arrays are then released ahead of the blocks that refer to
        // them.
        for (void* p : {static_cast<void*>(defaults->m_X.Get()), static_cast<void*>(defaults),
                        static_cast<void*>(skeleton->m_Node.Get()), static_cast<void*>(skeleton->m_ID.Get()),
                        static_cast<void*>(skeleton)})
            ReleaseBlob(p, allocator);
    }
    xform Compute(const xform& x)
    {
        xform result = x;
        // The function changes the frames in place through an array of pointers, so it gets a copy
        // and the argument stays as it was.
        xform* frames[1] = {&result};
        ComputeRootBoneMotion(avatar, frames, 1, allocator);
        return result;
    }
};

TEST(RootBoneMotion, MotionIsReExpressedAgainstTheBonesDefaultPlace)
{
    RootBoneRig rig;
    xform moved;
    moved.t = float4(2.0f, 0.0f, 0.0f, 0.0f);
    // The hips follow the root to (2, 1, 0); the bone's default place (0, 1.5, 0) seen from them.
    xform expected;
    // (0, 1.5, 0) − (2, 1, 0) = (−2, 0.5, 0).
    expected.t = float4(-2.0f, 0.5f, 0.0f, 0.0f);
    ExpectNearXform(expected, rig.Compute(moved));

    xform turned;
    turned.q = YawQuat(1.5707964f);
    const xform r = rig.Compute(turned);
    // The offset of 0.5 lies along the axis of the turn, so turning leaves it as it is. The
    // rotation comes out as the opposite of the turn.
    ExpectNear4(float4(0.0f, 0.5f, 0.0f, 0.0f), r.t);
    ExpectNear4(QuatConj(turned.q), r.q);

    // Several frames in one call each start from the default pose.
    xform a = moved, b = turned;
    // Were the second frame computed from the pose the first one left, it would differ from the
    // result of its own single call.
    xform* frames[2] = {&a, &b};
    ComputeRootBoneMotion(rig.avatar, frames, 2, rig.allocator);
    ExpectNearXform(rig.Compute(moved), a);
    ExpectNearXform(rig.Compute(turned), b);

    // The skeleton's root as the bone, or one past the skeleton: the motion is kept.
    for (int32_t bone : {0, 3})
    {
        // Index 0 is the root itself and 3 is the first index past the three nodes. The rig is
        // changed last, since the checks above need bone 2.
        rig.avatar.m_RootMotionBoneIndex = bone;
        ExpectNearXform(moved, rig.Compute(moved));
    }
}

TEST_F(MotionFixture, ClipOnARootMotionBoneRigGivesTheBoneRelativeMotion)
{
    RootBoneRig rig;
    AnimationClipPlayable* plain = ClipNode(turn);
    // The node is not connected to anything, so it is registered as a root for TearDown to free.
    roots.push_back(plain);
    EvaluationParams params;
    params.m_LinearVelocityBlending = true;
    PrepareGraph(plain, world.input);
    plain->Evaluate(world.input, params, *output);
    // A copy of the motion without an avatar, kept because the next evaluation overwrites the
    // output.
    const MotionOutput generic = *output->m_Motion;

    world.input.m_Avatar = &rig.avatar;
    plain->Evaluate(world.input, params, *output);
    // The node must give what the helper gives for the same motion, so the bone step comes after
    // the ordinary motion evaluation.
    ExpectNearXform(rig.Compute(generic.motionX), output->m_Motion->motionX);
    EXPECT_FLOAT_EQ(0.0f, output->m_Motion->gravityWeight) << "a root-motion bone rig takes no gravity";

    // On an additive layer the motion is neutral, with zero velocity and the identity frame,
    // although the clip moves.
    params.m_Additive = true;
    plain->Evaluate(world.input, params, *output);
    ExpectNear4(float4(), output->m_Motion->velocity);
    ExpectNearXform(xform(), output->m_Motion->motionX);
    // The rig ends with this test while the input belongs to the fixture, so the pointer is taken
    // out.
    world.input.m_Avatar = nullptr;
}

// The walk a root-motion bone rig makes: the animator moves the object by the motion's velocity
// over the frame (MotionStateX), which the bone's re-expressed motion frames leave as the clip
// gives it, so a clip walking forward along x walks the object forward, bone or no bone.
TEST_F(MotionFixture, ARootMotionBoneRigWalksTheWayItsClipMoves)
{
    RootBoneRig rig;
    AnimationClipPlayable* node = ClipNode(walk);
    roots.push_back(node);
    EvaluationParams params;
    params.m_LinearVelocityBlending = true;
    // Equal to the step from 0.2 s to 0.6 s that ClipNode sets up.
    params.m_DeltaTime = 0.4f;
    PrepareGraph(node, world.input);
    node->Evaluate(world.input, params, *output);
    const MotionOutput generic = *output->m_Motion;
    world.input.m_Avatar = &rig.avatar;
    node->Evaluate(world.input, params, *output);
    const MotionOutput bone = *output->m_Motion;
    world.input.m_Avatar = nullptr;
    EXPECT_GT(generic.velocity.x, 0.0f) << "the clip walks forward along x";
    // The bone changes the frames of the motion, as the tests above show, but the velocity stays
    // the same.
    ExpectNear4(generic.velocity, bone.velocity);
    ExpectNear4(MotionStateX(generic).t, MotionStateX(bone).t);
    // Two displacements of zero would also be equal, so this makes sure that the object moves at
    // all.
    EXPECT_GT(MotionStateX(bone).t.x, 0.0f);
}

// A humanoid clip of 1 s: the body walks 1 along x and turns, the feet stand still, the first
// body muscle goes 0.5 → 0.9.
struct HumanTestClip
{
    // The places of the curves within a frame. The sample data, the deltas and the index array all
    // use this order, so a new curve goes before kCount and needs a value in both frames.
    enum
    {
        kRootTx,
        kRootTy,
        kRootQy,
        kRootQw,
        kLeftTx,
        kLeftTy,
        kLeftTz,
        kRightTx,
        kRightTy,
        kRightTz,
        kDoF0,
        kCount
    };
    TestClip clip{"human", 1.0f};
    // Referred to by the clip constant, so it must stay as it is after the constructor.
    std::vector<ValueDelta> deltas;

    HumanTestClip()
    {
        const float first[kCount] = {0.0f, 1.0f, 0.0f, 1.0f, -0.1f, -0.9f, 0.3f, 0.1f, -0.9f, -0.2f, 0.5f};
        const float last[kCount] = {1.0f, 1.0f, 0.2f, 1.0f, -0.1f, -0.9f, 0.3f, 0.1f, -0.9f, -0.2f, 0.9f};
        // The first frame and then the last one, without a gap, kCount values each.
        clip.data.dense.assign(first, first + kCount);
        clip.data.dense.insert(clip.data.dense.end(), last, last + kCount);
        clip.data.Link(0, 2, kCount, 1.0f);
        for (int i = 0; i < kCount; ++i)
            deltas.push_back(ValueDelta{first[i], last[i]});
        ClipMuscleConstant& c = *clip.constant;
        c.m_Clip.Set(&clip.data.clip);
        c.m_ValueArrayDelta.Set(deltas.data());
        c.m_ValueArrayDeltaSize = uint32_t(deltas.size());
        // Entries that are not driven, such as z of the root position, are left as the constant
        // has them.
        c.m_IndexArray[kRootCurveGroup + 0] = kRootTx;
        c.m_IndexArray[kRootCurveGroup + 1] = kRootTy;
        c.m_IndexArray[kRootCurveGroup + 4] = kRootQy;
        c.m_IndexArray[kRootCurveGroup + 6] = kRootQw;
        // A goal has seven entries, three for the position and four for the rotation, so the right
        // foot starts 7 after the left. Just the positions are driven.
        for (int axis = 0; axis < 3; ++axis)
        {
            c.m_IndexArray[kFirstGoalCurveGroup + axis] = kLeftTx + axis;
            c.m_IndexArray[kFirstGoalCurveGroup + 7 + axis] = kRightTx + axis;
        }
        c.m_IndexArray[kFirstBodyDoFEntry] = kDoF0;
        // The start frames repeat the positions of the first frame, for the root and for both
        // feet.
        c.m_StartX.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        c.m_LeftFootStartX.t = float4(-0.1f, -0.9f, 0.3f, 0.0f);
        c.m_RightFootStartX.t = float4(0.1f, -0.9f, -0.2f, 0.0f);
    }

    // The evaluation of the clip from 0.25 s to 0.5 s without a playable.
    void EvaluateDirectly(bool mirror, MotionOutput& motion, HumanPose& pose, BlobAllocator& allocator)
    {
        // Runs the same steps that a clip node is expected to run, which gives the tests a
        // reference that does not depend on the playables.
        const ClipMuscleConstant& c = *clip.constant;
        ClipInput input;
        input.previousTime = 0.25f;
        input.time = 0.5f;
        input.targetTime = 1.0f;
        input.mirror = mirror;
        ClipMemory* memory = CreateClipMemory(clip.data.clip, kCount, allocator);
        ClipOutput* values = CreateClipOutput(clip.data.clip, allocator);
        // Fills the motion at the previous time first. EvaluateHumanClip then gets this motion
        // together with the values sampled at the current time, so the order cannot be changed.
        SamplePreviousMotion(c, input, motion, *memory);
        float effective = 0.0f, cycles = 0.0f;
        const float t = ComputeClipTime(input.time, c.m_StartTime, c.m_StopTime, c.m_CycleOffset,
                                        c.m_LoopTime, input.speed, &effective, &cycles, false);
        SampleClip(clip.data.clip, t, *memory, *values);
        EvaluateHumanClip(c, input, *values, motion, pose, *memory);
        // The results are in the caller's motion and pose, so the work buffers can go.
        DestroyClipOutput(values, allocator);
        DestroyClipMemory(memory, allocator);
    }
};

// Compares the root, the goals and the muscles up to their full capacity, so entries that the clip
// does not drive must agree as well.
void ExpectSamePose(const HumanPose& expected, const HumanPose& actual)
{
    ExpectNearXform(expected.m_RootX, actual.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        ExpectNearXform(expected.m_GoalArray[g].m_X, actual.m_GoalArray[g].m_X);
    for (uint32_t i = 0; i < kHumanDoFCapacity; ++i)
        EXPECT_NEAR(expected.m_DoFArray[i], actual.m_DoFArray[i], 1e-6f) << i;
}

TEST(HumanoidClipPlayable, GivesThePoseAndMotionOfTheHumanoidClipEvaluation)
{
    PlayableWorld world({2.0f});
    HumanTestClip human;
    // The clip drives no float value. Everything the test looks at comes through the human pose
    // and the motion.
    world.BindClips({&human.clip}, {-1});
    world.input.m_Humanoid = true;
    for (bool mirror : {false, true})
    {
        SCOPED_TRACE(mirror ? "mirrored" : "as stored");
        EvaluationOutput* out =
            CreateEvaluationOutput(world.table->constant, false, true, false, world.allocator);
        ASSERT_NE(nullptr, out);
        auto* node = CreateAnimationNode<AnimationClipPlayable>(world.allocator);
        node->m_Clip = human.clip.clip;
        node->m_Mirror = mirror;
        // The same step from 0.25 s to 0.5 s that EvaluateDirectly takes.
        node->SetTime(0.25f);
        node->SetTime(0.5f);
        PrepareGraph(node, world.input);
        EvaluationParams params;
        params.m_LinearVelocityBlending = true; // the velocities as the clip evaluation left them
        node->Evaluate(world.input, params, *out);

        MotionOutput motion;
        HumanPose pose;
        human.EvaluateDirectly(mirror, motion, pose, world.allocator);
        // The square accepts either direction, so the check holds for the mirrored round too. It
        // rules out a comparison of zeros.
        ASSERT_GT(motion.velocity.x * motion.velocity.x, 0.0f);
        ExpectSamePose(pose, *out->m_HumanPose);
        // The output holds two human poses, and the node has to fill both alike.
        ExpectSamePose(pose, *out->m_SecondHumanPose);
        const MotionOutput& m = *out->m_Motion;
        ExpectNear4(motion.velocity, m.velocity);
        ExpectNear4(motion.angularVelocity, m.angularVelocity);
        ExpectNearXform(motion.motionX, m.motionX);
        ExpectNearXform(motion.prevLeftFootX, m.prevLeftFootX);
        ExpectNearXform(motion.prevRightFootX, m.prevRightFootX);
        EXPECT_NEAR(motion.leftFootSpeedT, m.leftFootSpeedT, 1e-5f);
        EXPECT_FLOAT_EQ(motion.deltaTime, m.deltaTime);
        EXPECT_FLOAT_EQ(0.0f, m.gravityWeight);

        // On an additive layer: the difference to the clip's first pose, neutral goals and motion.
        params.m_Additive = true;
        node->Evaluate(world.input, params, *out);
        // 0.5 is the muscle's value in the first frame, which an additive layer takes off.
        EXPECT_NEAR(pose.m_DoFArray[0] - 0.5f, out->m_HumanPose->m_DoFArray[0], 1e-5f);
        for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
            ExpectNearXform(xform(), out->m_HumanPose->m_GoalArray[g].m_X);
        ExpectNear4(float4(), out->m_Motion->velocity);
        ExpectNearXform(xform(), out->m_Motion->motionX);
        ExpectSamePose(*out->m_HumanPose, *out->m_SecondHumanPose);

        // The output and the node are made anew in each round and there is no fixture to free
        // them, so this happens before the next round.
        ReleaseGraph(node);
        node->DestroySubtree(world.allocator);
        world.Free(out);
    }
}

TEST(HumanoidClipPlayable, MixerSumsHumanMotionUnderTheLayersMask)
{
    PlayableWorld world({2.0f});
    HumanTestClip human;
    world.BindClips({&human.clip}, {-1});
    world.input.m_Humanoid = true;
    EvaluationOutput* out = CreateEvaluationOutput(world.table->constant, false, true, true, world.allocator);
    ASSERT_NE(nullptr, out);
    auto* mixer = CreateAnimationNode<AnimationMixerPlayable>(world.allocator);
    AnimationClipPlayable* clips[2];
    for (int k = 0; k < 2; ++k)
    {
        clips[k] = CreateAnimationNode<AnimationClipPlayable>(world.allocator);
        clips[k]->m_Clip = human.clip.clip;
        // The first clip goes from 0.1 s to 0.3 s and the second from 0.5 s to 0.8 s. The
        // different steps keep their results apart.
        clips[k]->SetTime(0.1f + 0.4f * k);
        clips[k]->SetTime(0.3f + 0.5f * k);
        ConnectAnimation(clips[k], mixer, 0, -1);
        mixer->SetInputWeight(k, 0.5f);
    }
    PrepareGraph(mixer, world.input);
    EvaluationParams params;
    params.m_LinearVelocityBlending = true;
    // Includes the root bit, which the last part of the test turns off to see the difference.
    SetFullMask(params.m_HumanMask);
    MotionOutput alone[2];
    float dof[2];
    for (int k = 0; k < 2; ++k)
    {
        // Both clips write into the same output, so the motion and the muscle are copied out
        // before the next one runs.
        clips[k]->Evaluate(world.input, params, *out);
        alone[k] = *out->m_Motion;
        dof[k] = out->m_HumanPose->m_DoFArray[0];
    }
    // With equal speeds the larger value and the mean would be the same, and the check below would
    // show nothing.
    ASSERT_NE(alone[0].leftFootSpeedT, alone[1].leftFootSpeedT);

    mixer->Evaluate(world.input, params, *out);
    const MotionOutput& m = *out->m_Motion;
    ExpectNear4((alone[0].velocity + alone[1].velocity) * 0.5f, m.velocity);
    EXPECT_NEAR(0.5f * (dof[0] + dof[1]), out->m_HumanPose->m_DoFArray[0], 1e-5f);
    EXPECT_FLOAT_EQ(std::max(alone[0].leftFootSpeedT, alone[1].leftFootSpeedT), m.leftFootSpeedT)
        << "feet speeds keep the larger, not the mean";
    EXPECT_NEAR(1.0f, m.pivotFactor, 1e-6f);
    ExpectNear4((alone[0].prevRootX.t + alone[1].prevRootX.t) * 0.5f, m.prevRootX.t);

    // Without the root bit in the mask the shared part and the root take no part.
    SetMaskBit(params.m_HumanMask, kMaskRootBit, false);
    // The output still holds the values of the run before, so zeros here mean that the mixer wrote
    // neutral values and did not just skip them.
    mixer->Evaluate(world.input, params, *out);
    ExpectNear4(float4(), out->m_Motion->velocity);
    ExpectNear4(float4(), out->m_Motion->prevRootX.t);

    ReleaseGraph(mixer);
    mixer->DestroySubtree(world.allocator);
    world.Free(out);
}
} // namespace
