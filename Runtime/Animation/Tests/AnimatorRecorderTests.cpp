// The animator's recorder: the frame ring and its limit, the unbounded recording, the times
// before the first frame, playback, rewinding with a negative speed and the speed setter, on
// a real generic Animator playing the sample game's controller (Idle, then the looping Move
// once "Speed" > 0.5, whose clip takes the root's x from 0 to 2 over one second).

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorRecorder.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A frame step that binary floats hold exactly, so accumulated times compare exactly.
constexpr float kStep = 1.0f / 16.0f;

void EnsureRecorderClasses()
{
    static bool done = false;
    if (done)
        return;
    // The flag is static, so the registration below runs once per process however many tests ask
    // for it.
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    // The Animator class is registered before all classes are initialized, and its message
    // handlers are set up after that.
    Object::InitializeAllClasses();
    gotest::RegisterMessageHandlersWith(+[] { Animator::InitializeClass(); });
}

// A clip of one second; with `toX` its dense curves take the root's x from 0 to toX.
AnimationClip* NewSampleClip(const char* name, bool loop, const float* toX)
{
    AnimationClip* clip = animtest::NewClip(false, name);
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = loop;
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    // The curve record is set even when it stays empty, so a clip without toX still lasts one
    // second but moves nothing and has no binding.
    Clip* curves = NewBlobRecord<Clip>(allocator);
    muscle->m_Clip.Set(curves);
    if (toX == nullptr)
        return clip;
    DenseClip& dense = curves->m_DenseClip;
    // Two frames at one sample per second span the whole clip: frame 0 at 0 s and frame 1 at 1 s.
    // With three curves per frame that takes 2 * 3 = 6 samples.
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, allocator);
    // Samples are stored frame by frame, x, y, z each time, so index 3 is the x of the second
    // frame. With toX = 2 the root is at x = 1 halfway through.
    const float samples[6] = {0.0f, 0.0f, 0.0f, *toX, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding position;
    // Path 0 is the animated root itself. One position binding covers the three dense curves.
    position.path = 0;
    position.attribute = 1;
    position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// An active object whose Animator plays the sample game's controller.
struct SampleAnimatedObject
{
    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    AnimatorController* controller = nullptr;
    Zelva::GameObject* root = nullptr;
    Animator* animator = nullptr;

    SampleAnimatedObject()
    {
        // The controller is built from the bottom up: clips, then the constant with its one layer,
        // two states and one parameter, then the object that plays it. The constant's records come
        // from the controller's own allocator, so they live as long as the controller. The
        // animator gets the controller last, when nothing in it changes any more.
        EnsureRecorderClasses();
        const float moveTo = 2.0f;
        idle = NewSampleClip("Sample Idle", false, nullptr);
        move = NewSampleClip("Sample Move", true, &moveTo);
        controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
        // Creates the record for one array slot and returns a reference to it, so the fields can
        // be filled in place. The array must have been allocated with more than index slots first.
        auto record = [&](auto& array, uint32_t index) -> auto&
        {
            return *NewBlobRecordIn(allocator, array, index);
        };
        ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
        AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
        LayerConstant& layer = record(constant->m_LayerArray, 0);
        layer.m_Binding = CRC32OfString("Base Layer");
        layer.m_DefaultWeight = 1.0f;
        AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
        StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
        machine.m_MotionSetCount = 1;
        machine.m_DefaultState = 0;
        const char* const names[2] = {"Idle", "Move"};
        AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 2, allocator);
        for (uint32_t s = 0; s < 2; ++s)
        {
            StateConstant& state = record(machine.m_StateConstantArray, s);
            const std::string path = std::string("Base Layer.") + names[s];
            state.m_NameID = CRC32OfString(names[s]);
            // The path hash covers the layer name too, "Base Layer.Idle" or "Base Layer.Move",
            // while m_NameID hashes the bare state name that the tests compare.
            state.m_PathID = CRC32OfString(path.c_str());
            state.m_FullPathID = state.m_PathID;
            // Only state 1, Move, loops.
            state.m_Loop = s == 1;
            state.m_Speed = 1.0f;
            AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1,
                              allocator);
            state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
            AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
            BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
            AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
            BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
            // The clip ID is an index into the controller's clip list: 0 is the idle clip and 1
            // the moving one. It depends on the order of the two push_back calls further down.
            node.m_ClipID = s;
            node.m_Duration = 1.0f;
            // Only Idle gets a way out; Move has no transition and keeps playing even if the
            // parameter drops again.
            if (s != 0)
                continue;
            AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, 1, allocator);
            TransitionConstant& transition = record(state.m_TransitionConstantArray, 0);
            transition.m_DestinationState = 1;
            // With no exit time and a duration of zero, the switch does not wait for the clip to
            // end and has no blend, so a recorded frame shows one state or the other.
            transition.m_HasExitTime = false;
            transition.m_TransitionDuration = 0.0f;
            transition.m_InterruptionSource = kInterruptionSourceNone;
            AllocateBlobArray(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 1,
                              allocator);
            ConditionConstant& condition = record(transition.m_ConditionConstantArray, 0);
            condition.m_ConditionMode = kConditionModeGreater;
            // The condition finds its parameter by this hash, which must equal the ID of the value
            // declared below.
            condition.m_EventID = CRC32OfString("Speed");
            condition.m_EventThreshold = 0.5f;
        }
        AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                          allocator);
        // The entry selector leads to state 0, so the controller starts in Idle, in line with
        // m_DefaultState.
        SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
        entry.m_IsEntry = true;
        AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
        record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
        ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
        AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
        values->m_ValueArray.Get()[0] = ValueConstant{CRC32OfString("Speed"), 0, kParameterFloat, 0};
        constant->m_Values.Set(values);
        ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
        // One float parameter needs one float slot among the defaults; the value declared above
        // uses index 0.
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
        constant->m_DefaultValues.Set(defaults);
        controller->SetController(constant, 0);
        // The order must follow the clip IDs in the states: idle at 0, move at 1.
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(move));

        root = gotest::NewSceneObject("Sample Animated Cube");
        root->Activate();
        animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        root->AddComponentInternal(animator);
        animator->SetRuntimeAnimatorController(controller);
    }
    ~SampleAnimatedObject()
    {
        // The object goes first, because its animator still uses the controller; then the
        // controller, and last the clips that it lists.
        gotest::DestroyTree(root);
        controller->MainThreadCleanup();
        Object::DestroySingleObject(controller);
        animtest::DestroyClip(idle);
        animtest::DestroyClip(move);
    }
    // The struct owns raw pointers that its destructor destroys, so a copy would destroy them
    // twice.
    SampleAnimatedObject(const SampleAnimatedObject&) = delete;

    // The result is dereferenced unchecked, so the animator must have a controller set when this
    // or a helper built on it is called.
    AnimatorControllerPlayable& Playable() const { return *animator->GetControllerPlayable(); }
    void SetSpeedParameter(float value) { Playable().SetFloat(CRC32OfString("Speed"), value); }
    float X() const { return root->QueryComponentTransform()->GetLocalPosition().x; }
    AnimatorStateInfo State() const
    {
        AnimatorStateInfo info;
        Playable().GetCurrentAnimatorStateInfo(0, info);
        return info;
    }
    // Reads the flag in the controller's own memory, which is separate from the recorder mode. A
    // rewind sets it while the mode is still recording.
    bool InPlayback() const { return Playable().GetControllerMemory()->m_InPlayback; }
    // Each pass is one full update of 1/16 s, so sixteen of them make one second of a clip.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            animator->UpdateAnimator(kStep);
    }
};

// What one frame left: the state, its normalized time and the root's x.
struct Seen
{
    int32_t nameID;
    // Measured in clip lengths, not seconds; the sample clips last one second, so at speed 1 both
    // numbers agree.
    float time;
    float x;
};

TEST(AnimatorRecorder, ARequestAboveTheLimitWarnsAndTheRingKeepsTheLastFrames)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    ASSERT_TRUE(animator.IsBound());
    // The capture begins after the object is built, so the count of one below covers the recording
    // request alone.
    logcapture::ScopedCapture log;
    animator.StartRecording(20000);
    const std::vector<logcapture::Entry> logged = log.Entries();
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.",
              logged[0].message);
    EXPECT_EQ(512, logged[0].mode);
    EXPECT_EQ(Animator::kRecorderRecord, animator.GetRecorderMode());
    const AnimatorRecorder& recorder = animator.GetRecorder();
    EXPECT_EQ(10000, recorder.GetFrameCount());

    // Half-second frames keep the times exact: frame k is at k / 2.
    for (int i = 0; i < 10000; ++i)
        animator.UpdateAnimator(0.5f);
    // The first recorded frame is at 0 even though its update had a delta of 0.5. The last of
    // 10000 frames is therefore at 9999 / 2 = 4999.5.
    EXPECT_EQ(0.0f, animator.GetRecorderStartTime());
    EXPECT_EQ(4999.5f, animator.GetRecorderStopTime());
    // Five more frames wrap the ring over its five oldest.
    for (int i = 0; i < 5; ++i)
        animator.UpdateAnimator(0.5f);
    // Frames 0 to 4 are overwritten, so the oldest one left is frame 5 at 2.5 and the newest is
    // frame 10004 at 5002.
    EXPECT_EQ(2.5f, animator.GetRecorderStartTime());
    EXPECT_EQ(5002.0f, animator.GetRecorderStopTime());
    // In a full ring the oldest frame sits right after the newest: frame 10004 is in slot 4 and
    // frame 5 in slot 5.
    EXPECT_EQ(5, recorder.GetStartIndex());
    EXPECT_EQ(4, recorder.GetLastIndex());
    EXPECT_EQ(10000u, recorder.GetFrames().size());
    // Wrapping must leave no slot empty: each of them still holds a copy of the controller memory.
    for (const AnimatorRecordedFrame& frame : recorder.GetFrames())
        ASSERT_NE(nullptr, frame.m_Memory);
}

TEST(AnimatorRecorder, AFrameCountOfZeroAppendsEveryFrame)
{
    // A negative count means the same as zero and is reported as 0.
    for (int32_t frameCount : {0, -3})
    {
        SCOPED_TRACE(frameCount);
        SampleAnimatedObject object;
        object.animator->StartRecording(frameCount);
        EXPECT_EQ(0, object.animator->GetRecorder().GetFrameCount());
        object.Frames(25);
        const AnimatorRecorder& recorder = object.animator->GetRecorder();
        EXPECT_EQ(25u, recorder.GetFrames().size());
        // Nothing is overwritten without a limit, so the start stays at slot 0 and the last index
        // is the number of frames less one.
        EXPECT_EQ(0, recorder.GetStartIndex());
        EXPECT_EQ(24, recorder.GetLastIndex());
        EXPECT_EQ(0.0f, object.animator->GetRecorderStartTime());
        EXPECT_EQ(24 * kStep, object.animator->GetRecorderStopTime());
    }
}

TEST(AnimatorRecorder, TimesAreMinusOneBeforeTheFirstFrameAndThePlaybackTimeOutsidePlayback)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    EXPECT_EQ(-1.0f, animator.GetRecorderStartTime());
    EXPECT_EQ(-1.0f, animator.GetRecorderStopTime());
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime());
    animator.StartRecording(10);
    // Starting a recording stores nothing yet; the times stay at -1 until the first update.
    EXPECT_EQ(-1.0f, animator.GetRecorderStartTime());
    EXPECT_EQ(-1.0f, animator.GetRecorderStopTime());
    animator.SetPlaybackTime(0.1f); // not in playback: ignored
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime());
    object.Frames(3);
    EXPECT_EQ(0.0f, animator.GetRecorderStartTime());
    // Three updates give frames at 0, 1 and 2 steps, so the last one is at two steps.
    EXPECT_EQ(2 * kStep, animator.GetRecorderStopTime());
    // Recorded frames alone do not give a playback time; the animator must be in playback.
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime());
    // Playback does not start while recording.
    animator.StartPlayback();
    EXPECT_EQ(Animator::kRecorderRecord, animator.GetRecorderMode());
    // The recording has to be stopped first, and then the same StartPlayback call takes effect.
    animator.StopRecording();
    animator.StartPlayback();
    EXPECT_EQ(Animator::kRecorderPlayback, animator.GetRecorderMode());
    EXPECT_TRUE(object.InPlayback());
    animator.SetPlaybackTime(kStep);
    EXPECT_EQ(kStep, animator.GetPlaybackTime());
    // Recording does not start during a playback.
    animator.StartRecording(10);
    EXPECT_EQ(Animator::kRecorderPlayback, animator.GetRecorderMode());
    animator.StopPlayback();
    EXPECT_EQ(Animator::kRecorderOffline, animator.GetRecorderMode());
    EXPECT_FALSE(object.InPlayback());
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime());
}

TEST(AnimatorRecorder, APlaybackTimeOutsideTheRecordingRestoresItsFirstOrLastFrame)
{
    struct Case
    {
        const char* name;
        float time;
        int32_t frame; // the frame restored
        float pending; // the delta the next frame evaluates
    };
    // The recording holds six frames at 0 to 5 steps, so it ends at 5/16 = 0.3125. For a time of
    // 1.0 the last frame is restored and 1.0 - 0.3125 = 0.6875 is left to evaluate. At 3.5 steps
    // frame 3 is restored and half a step, 0.03125, is left.
    const Case cases[] = {
        {"before the first frame: the first, evaluated backwards", -0.25f, 0, -0.25f},
        {"on a frame", 3 * kStep, 3, 0.0f},
        {"between frames: the one before", 3.5f * kStep, 3, 0.5f * kStep},
        {"after the last frame: the last, evaluated forward", 1.0f, 5, 1.0f - 5 * kStep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleAnimatedObject object;
        Animator& animator = *object.animator;
        animator.StartRecording(10);
        object.Frames(6);
        animator.StopRecording();
        animator.StartPlayback();
        animator.SetPlaybackTime(c.time);
        // The getter returns the time that was asked for, not that of the frame restored, even
        // when it lies outside the recording.
        EXPECT_EQ(c.time, animator.GetPlaybackTime());
        EXPECT_EQ(c.frame, animator.GetRecorder().GetCurrentIndex());
        EXPECT_FLOAT_EQ(c.pending, animator.GetPendingPlaybackDelta());
        object.Frames(1);
        // The next update uses up the pending delta, so it is applied once.
        EXPECT_EQ(0.0f, animator.GetPendingPlaybackDelta());
    }
}

TEST(AnimatorRecorder, WithoutRecordedFramesAPlaybackTimeLeavesTimeAndDeltaAtZero)
{
    SampleAnimatedObject object;
    object.animator->StartPlayback();
    object.animator->SetPlaybackTime(0.5f);
    // The time is 0 and not -1, because playback did start; there is just no frame to restore.
    EXPECT_EQ(0.0f, object.animator->GetPlaybackTime());
    EXPECT_EQ(0.0f, object.animator->GetPendingPlaybackDelta());
}

TEST(AnimatorRecorder, TheSpeedSetterFollowsTheRecorderMode)
{
    struct Case
    {
        const char* name;
        Animator::RecorderMode mode;
        float speed;
        float stored;
        bool inPlayback;
    };
    const Case cases[] = {
        {"offline: a negative speed is stored as 0", Animator::kRecorderOffline, -1.5f, 0.0f, false},
        {"offline: a positive speed is kept", Animator::kRecorderOffline, 2.0f, 2.0f, false},
        {"recording: a negative speed rewinds", Animator::kRecorderRecord, -1.5f, -1.5f, true},
        {"recording: a positive speed records", Animator::kRecorderRecord, 0.5f, 0.5f, false},
        // The controller stays off its own step during a playback whatever the speed.
        {"playback: a negative speed is kept", Animator::kRecorderPlayback, -1.0f, -1.0f, true},
        {"playback: a positive speed is kept", Animator::kRecorderPlayback, 3.0f, 3.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleAnimatedObject object;
        Animator& animator = *object.animator;
        if (c.mode == Animator::kRecorderRecord)
            animator.StartRecording(10);
        if (c.mode == Animator::kRecorderPlayback)
            animator.StartPlayback();
        // Confirms the setup reached the intended mode, since the start calls can be refused
        // without an error.
        ASSERT_EQ(c.mode, animator.GetRecorderMode());
        animator.SetSpeed(c.speed);
        EXPECT_EQ(c.stored, animator.GetSpeed());
        EXPECT_EQ(c.inPlayback, object.InPlayback());
        // The stored speed, after any clamping, is also what the controller's input receives.
        EXPECT_EQ(c.stored, object.Playable().GetControllerInput()->m_SpeedMultiplier);
    }
    // Leaving a playback takes a negative speed back to 0.
    SampleAnimatedObject object;
    object.animator->StartPlayback();
    object.animator->SetSpeed(-2.0f);
    // A negative speed is allowed in playback but not offline, so leaving playback has to clamp
    // it.
    object.animator->StopPlayback();
    EXPECT_EQ(0.0f, object.animator->GetSpeed());
}

// Idle for five frames, then Move: what each recorded frame showed.
std::vector<Seen> RecordSample(SampleAnimatedObject& object, int frames, int32_t frameCount)
{
    std::vector<Seen> seen;
    // The recording is still running on return, so a caller that wants to play it back must stop
    // it first.
    object.animator->StartRecording(frameCount);
    for (int i = 0; i < frames; ++i)
    {
        // The parameter rises before the sixth update, so frames 0 to 4 are recorded in Idle.
        if (i == 5)
            object.SetSpeedParameter(1.0f);
        object.Frames(1);
        // The entry at index k describes recorded frame k, whose time is k * kStep.
        seen.push_back({object.State().m_NameID, object.State().m_NormalizedTime, object.X()});
    }
    return seen;
}

TEST(AnimatorRecorder, APlaybackShowsTheRecordedStateTimeAndPose)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    const std::vector<Seen> seen = RecordSample(object, 30, 100);
    const int32_t idle = int32_t(CRC32OfString("Idle"));
    const int32_t move = int32_t(CRC32OfString("Move"));
    // These checks make sure the samples include both states and a root that really moved;
    // otherwise the comparisons below could pass without showing anything.
    ASSERT_EQ(idle, seen[2].nameID);
    ASSERT_EQ(move, seen[20].nameID);
    ASSERT_GT(seen[29].x, 0.5f);
    animator.StopRecording();
    animator.StartPlayback();
    // The order jumps forwards and then back from 29 to 7, so a frame has to be restored from its
    // own data and not from the one shown before it.
    for (int k : {2, 12, 20, 29, 7})
    {
        SCOPED_TRACE(k);
        animator.SetPlaybackTime(k * kStep);
        // Setting the time restores the controller's memory; the update after it evaluates the
        // clip and writes the pose to the root.
        object.Frames(1);
        EXPECT_EQ(seen[size_t(k)].nameID, object.State().m_NameID);
        EXPECT_FLOAT_EQ(seen[size_t(k)].time, object.State().m_NormalizedTime);
        EXPECT_NEAR(seen[size_t(k)].x, object.X(), 1e-5f);
        // Without a new playback time the pose holds.
        object.Frames(2);
        EXPECT_FLOAT_EQ(seen[size_t(k)].time, object.State().m_NormalizedTime);
        EXPECT_NEAR(seen[size_t(k)].x, object.X(), 1e-5f);
    }
    // Half a frame past frame 20 evaluates the remainder forward (Move: x is twice the time).
    animator.SetPlaybackTime(20.5f * kStep);
    object.Frames(1);
    EXPECT_EQ(move, object.State().m_NameID);
    EXPECT_FLOAT_EQ(seen[20].time + 0.5f * kStep, object.State().m_NormalizedTime);
    // Half a step is 1/32 s and Move travels two units per second, so x grows by 2/32, which is
    // one kStep.
    EXPECT_NEAR(seen[20].x + kStep, object.X(), 1e-5f);

    // After the playback the controller goes on by itself from the restored frame.
    animator.StopPlayback();
    object.Frames(1);
    // Half a step came from the playback remainder and one whole step from the update after it, so
    // the state is 1.5 steps past frame 20.
    EXPECT_FLOAT_EQ(seen[20].time + 1.5f * kStep, object.State().m_NormalizedTime);
}

// A memory laid out for the sample controller must not be copied into another controller's.
TEST(AnimatorRecorder, FramesRecordedForAnotherControllerAreNotRestored)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    RecordSample(object, 10, 100);
    animator.StopRecording();
    auto* other = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    {
        // The inner block ends the builder before the controller whose allocator it was given is
        // cleaned up.
        TreeBuilder tree(4, &other->GetConstantAllocator());
        other->SetController(tree.constant, 0);
        animator.SetRuntimeAnimatorController(other);
        ASSERT_TRUE(animator.IsBound());
        const int32_t stateBefore = object.State().m_NameID;
        animator.StartPlayback();
        // Frame 6 was recorded in Move, so restoring it by mistake would show as a change of state
        // below.
        animator.SetPlaybackTime(6 * kStep);
        // The refused restore leaves the playback time at 0, as with an empty recording.
        EXPECT_EQ(0.0f, animator.GetPlaybackTime());
        EXPECT_EQ(0.0f, animator.GetPendingPlaybackDelta());
        object.Frames(1);
        EXPECT_EQ(stateBefore, object.State().m_NameID);
        // Back on the recorded controller the frames play again.
        animator.SetRuntimeAnimatorController(object.controller);
        // The recorded frames outlived both controller changes, so they need not be recorded
        // again.
        animator.StartPlayback();
        animator.SetPlaybackTime(6 * kStep);
        EXPECT_EQ(6 * kStep, animator.GetPlaybackTime());
        object.Frames(1);
        EXPECT_EQ(int32_t(CRC32OfString("Move")), object.State().m_NameID);
        // The animator lets go of its controller before the objects behind it are destroyed.
        animator.SetRuntimeAnimatorController(nullptr);
    }
    other->MainThreadCleanup();
    Object::DestroySingleObject(other);
}

TEST(AnimatorRecorder, ANegativeSpeedWhileRecordingRewindsAndRecordingResumesThere)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    const std::vector<Seen> seen = RecordSample(object, 20, 100);
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, animator.GetSpeed());
    for (int back = 1; back <= 3; ++back)
    {
        SCOPED_TRACE(back);
        object.Frames(1);
        // The last of the twenty frames is 19, and each update at speed -1 goes back one step: to
        // 18, then 17, then 16.
        const size_t k = size_t(19 - back);
        EXPECT_EQ(float(k) * kStep, animator.GetRecorder().GetCurrentTime());
        EXPECT_FLOAT_EQ(seen[k].time, object.State().m_NormalizedTime);
        EXPECT_NEAR(seen[k].x, object.X(), 1e-5f);
    }
    // Rewinding records nothing.
    EXPECT_EQ(19 * kStep, animator.GetRecorderStopTime());
    // A positive speed ends the rewind. The next update starts from frame 16, so its result is
    // stored as frame 17 in place of the old one.
    animator.SetSpeed(1.0f);
    EXPECT_FALSE(object.InPlayback());
    object.Frames(1);
    // The new frame follows frame 16; the frames after it are gone.
    EXPECT_EQ(17 * kStep, animator.GetRecorderStopTime());
    EXPECT_EQ(17, animator.GetRecorder().GetLastIndex());
    // The state goes on from the memory restored for frame 16, one step further, and not from
    // where the recording had ended.
    EXPECT_FLOAT_EQ(seen[16].time + kStep, object.State().m_NormalizedTime);
}

TEST(AnimatorRecorder, AnUnboundedRecordingDropsTheFramesAfterARewoundFrame)
{
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    RecordSample(object, 10, 0);
    animator.SetSpeed(-1.0f);
    object.Frames(4); // back to frame 5
    animator.SetSpeed(1.0f);
    object.Frames(1);
    const AnimatorRecorder& recorder = animator.GetRecorder();
    // Frames 0 to 5 stay and the new one becomes frame 6, seven in all; the old frames 6 to 9 are
    // dropped from the list.
    EXPECT_EQ(7u, recorder.GetFrames().size());
    EXPECT_EQ(6, recorder.GetLastIndex());
    EXPECT_EQ(6 * kStep, animator.GetRecorderStopTime());
    EXPECT_EQ(6, recorder.GetCurrentIndex());
}

TEST(AnimatorRecorder, RecordingBeforeAnAllocationWarnsAndRecordsNothing)
{
    EnsureRecorderClasses();
    AnimatorRecorder recorder(kMemAnimation);
    logcapture::ScopedCapture log;
    // The recorder is used on its own here, with no AllocateFrames call, so there is no slot to
    // write to and the frame is refused with a warning.
    recorder.RecordFrame(0.1f, AnimatorWorkspaceRecord(), nullptr);
    const std::vector<logcapture::Entry> logged = log.Entries();
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("Could not record Animator. Frame allocation has failed.", logged[0].message);
    EXPECT_EQ(512, logged[0].mode);
    EXPECT_EQ(-1.0f, recorder.GetStartTime());
    // With nothing recorded the search returns null, so its callers must check the result.
    EXPECT_EQ(nullptr, recorder.FindFrame(0.0f));
}

TEST(AnimatorRecorder, AFrameKeepsTheRootAsTheWorkspaceRecord)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.AllocateFrames(2);
    AnimatorWorkspaceRecord workspace;
    workspace.m_RootX.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    workspace.m_RootX.q = float4(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    recorder.RecordFrame(0.0f, workspace, nullptr);
    // The same workspace object is changed and recorded again; the first frame must keep its own
    // copy with x = 1.
    workspace.m_RootX.t.x = 5.0f;
    recorder.RecordFrame(0.25f, workspace, nullptr);
    // 0.1 lies between the frames at 0 and 0.25, and the search takes the earlier one.
    const AnimatorRecordedFrame* frame = recorder.FindFrame(0.1f);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(0.0f, frame->m_Time);
    // The stored size is a multiple of 16 bytes.
    EXPECT_EQ(0u, frame->m_WorkspaceSize % 16);
    const AnimatorWorkspaceRecord* restored = RecordedWorkspace(*frame);
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(1.0f, restored->m_RootX.t.x);
    EXPECT_EQ(3.0f, restored->m_RootX.t.z);
    EXPECT_EQ(0.70710678f, restored->m_RootX.q.y);
    // A null controller memory is accepted, and the frame then carries the workspace alone.
    EXPECT_EQ(nullptr, frame->m_Memory);
    // 0.3 is past the last frame at 0.25, so that last frame is returned, with x = 5.
    EXPECT_EQ(5.0f, RecordedWorkspace(*recorder.FindFrame(0.3f))->m_RootX.t.x);
}
} // namespace

// The speed scales a forced update's delta once (the state machine scales by the speed input
// itself), and a playback's remainder past its frame, recorded time, not at all.
TEST(AnimatorRecorder, AForcedUpdateAndAPlaybackApplyTheSpeedOnce)
{
    struct Case
    {
        const char* name;
        float speed;
    };
    const Case cases[] = {{"speed 1", 1.0f}, {"speed 2", 2.0f}, {"speed 0.5", 0.5f}, {"speed 0", 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleAnimatedObject object;
        // One update at the normal speed gives a starting time, so the check below measures just
        // the two updates made at the new speed.
        object.Frames(1);
        const float before = object.State().m_NormalizedTime;
        object.animator->SetSpeed(c.speed);
        object.Frames(2);
        // Idle lasts one second.
        EXPECT_FLOAT_EQ(before + 2.0f * kStep * c.speed, object.State().m_NormalizedTime);
    }
    SampleAnimatedObject object;
    Animator& animator = *object.animator;
    const std::vector<Seen> seen = RecordSample(object, 10, 100);
    animator.StopRecording();
    animator.StartPlayback();
    animator.SetSpeed(2.0f);
    // Half a step past frame 2, in Idle.
    animator.SetPlaybackTime(2.5f * kStep);
    object.Frames(1);
    // Half a step past frame 2 is midway between frames 2 and 3. If the speed of 2 scaled the
    // remainder, the state would already be at the time of frame 3.
    EXPECT_FLOAT_EQ((seen[2].time + seen[3].time) * 0.5f, object.State().m_NormalizedTime);
}
