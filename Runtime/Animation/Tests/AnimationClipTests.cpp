// The animation clip: its time range and length, run-time curve edits with their messages
// and notifications, the copy of a time range, and the motion queries.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using animtest::FloatCurveOf;

namespace
{
// The callback is a plain function without an object, so what it sees is kept at file level. SetUp
// resets both variables, and the table tests zero the counter again for each case.
int s_ChangedCalls = 0;
AnimationClip* s_LastChanged = nullptr;
// Stores the pointer without dereferencing it, because the destruction of a clip calls this with
// null.
void CountClipChanges(AnimationClip* clip, ListElement&)
{
    ++s_ChangedCalls;
    s_LastChanged = clip;
}

class AnimationClipTest : public ::testing::Test
{
protected:
    // The clip exists before the counters are zeroed and the callback is installed, so nothing its
    // creation does is counted. The log is cleared last for the same reason.
    void SetUp() override
    {
        clip = animtest::NewClip();
        s_ChangedCalls = 0;
        s_LastChanged = nullptr;
        AnimationClip::SetAnimationClipChangedCallback(&CountClipChanges);
        logcapture::Lines().clear();
    }
    // The callback goes first: destroying a clip calls it, and it must not outlast the test that
    // counts with it.
    void TearDown() override
    {
        AnimationClip::SetAnimationClipChangedCallback(nullptr);
        animtest::DestroyClip(clip);
    }
    AnimationClip* clip = nullptr;
};
} // namespace

TEST_F(AnimationClipTest, RangeAndLengthByContent)
{
    // Never notified: the initial cache answers (0, 0) and length 0.
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetRange());
    EXPECT_FLOAT_EQ(0.0f, clip->GetLength());
    // A clip without content gets the range (0, 1) once it is told of a change, so the length
    // moves from 0 to 1.
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());
    EXPECT_FLOAT_EQ(1.0f, clip->GetLength());

    // Object-reference keys at 0 and 1 s at 30 frames per second: one frame more.
    PPtrCurve frames;
    // Both keys are default-made and only the second gets a time, so the range is expected to
    // start at 0.
    frames.curve.resize(2);
    frames.curve[1].time = 1.0f;
    // The rate must be set before ClipWasModified, which computes the range with the rate of that
    // moment: 1 + 1/30 s.
    clip->SetSampleRate(30.0f);
    clip->GetPPtrCurves().push_back(frames);
    clip->ClipWasModified();
    EXPECT_FLOAT_EQ(0.0f, clip->GetRange().first);
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 30.0f, clip->GetRange().second);
    // Changing the frame rate alone leaves the cached range.
    clip->SetSampleRate(10.0f);
    // A range computed anew at 10 frames per second would end at 1.1 s.
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 30.0f, clip->GetRange().second);
    // Takes the object-reference curve away; otherwise its keys would take part in the range of
    // the events below.
    clip->ClearCurves();

    // Events only: their span; the length is the range's stop.
    AnimationEventList events(2);
    // The later event comes first in the list, so the range cannot simply be read from the first
    // and last entries as written here.
    events[0].time = 2.0f;
    events[1].time = 0.5f;
    clip->SetEvents(events);
    EXPECT_EQ(std::make_pair(0.5f, 2.0f), clip->GetRange());
    // The span of the events is 1.5 s, but the length is 2.
    EXPECT_FLOAT_EQ(2.0f, clip->GetLength());
    // An empty list removes the events, whose start at 0.5 s would otherwise lie before the first
    // key of the next step.
    clip->SetEvents(AnimationEventList());

    // Keys from 1 s to 3 s: length 3, the end of the range rather than its span.
    clip->SetCurve("", 23, 0, "m_Color.r", nullptr, false);
    const AnimationCurve curve = FloatCurveOf({{1.0f, 0.0f}, {3.0f, 1.0f}});
    clip->SetCurve("", 23, 0, "m_Color.r", &curve, true);
    EXPECT_FLOAT_EQ(3.0f, clip->GetLength());
}

TEST_F(AnimationClipTest, MuscleClipSpanIsTheLengthOfAClipThatIsNotLegacy)
{
    clip->SetLegacy(false);
    // The constant is written in place through the returned pointer. That pointer is good until
    // the muscle clip is dropped.
    ClipMuscleConstant* constant = clip->EnsureMuscleClip(0);
    constant->m_StartTime = 0.25f;
    constant->m_StopTime = 1.25f;
    // Set on this first constant and not on the second, which is how the IsLooping check below
    // shows that nothing is carried over.
    constant->m_LoopTime = true;
    clip->ClipWasModified(); // drops the muscle clip: the range stop is the length again
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_FLOAT_EQ(1.0f, clip->GetLength());
    // The earlier pointer went with the dropped muscle clip, so the constant is fetched again and
    // its times are filled in anew.
    constant = clip->EnsureMuscleClip(0);
    constant->m_StartTime = 0.25f;
    constant->m_StopTime = 1.25f;
    // 1.25 − 0.25 = 1: the start is taken off, so the stop time of 1.25 is not the answer.
    EXPECT_FLOAT_EQ(1.0f, clip->GetLength());
    EXPECT_FLOAT_EQ(1.0f, clip->GetAverageDuration());
    EXPECT_FALSE(clip->IsLooping());
    clip->SetLegacy(true); // a legacy clip uses its curves
    EXPECT_FLOAT_EQ(1.0f, clip->GetLength());
    EXPECT_EQ(std::vector<int32_t>{clip->GetInstanceID()}, clip->GetAnimationClips());
}

// Each case calls SetCurve once on a new clip and checks four things: the message, the curve
// records left behind, the float curves and the number of notifications.
TEST_F(AnimationClipTest, SetCurveRefusals)
{
    const AnimationCurve curve = FloatCurveOf({{0.0f, 1.0f}, {1.0f, 2.0f}});
    struct Case
    {
        const char* name;
        bool legacy;
        int classID;
        const char* property;
        // False passes a null curve, which asks SetCurve for a removal.
        bool withCurve;
        // Null means that the log must stay empty.
        const char* message;
        // The expected numbers of records after the call. A refused component can still leave an
        // empty record, as the two cases with 1 show.
        size_t rotations, scales;
        int notifications;
    };
    const Case cases[] = {
        {"not legacy", false, 4, "m_LocalPosition.x", true,
         "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", 0, 0, 0},
        {"not a component", true, -1, "m_LocalPosition.x", true,
         "Can't assign curve because the type does not inherit from Component.", 0, 0, 0},
        // A capital letter is not a component: the record stays, empty, and the clip is told.
        {"capital component", true, 4, "localScale.X", true,
         "Can't assign curve because localScale.X is not a valid Transform property.", 0, 1, 1},
        {"no component letter", true, 4, "m_LocalRotation", true,
         "Can't assign curve because m_LocalRotation is not a valid Transform property.", 1, 0, 1},
        {"removing one component", true, 4, "m_LocalRotation.x", false,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire "
         "animation curve with m_LocalRotation.",
         0, 0, 0},
        // Removing a rotation curve of a path that has none: nothing at all.
        {"removing what is not there", true, 4, "m_LocalRotation", false, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* subject = animtest::NewClip(c.legacy);
        // Cleared after the clip is made, so that the log and the counter hold just what SetCurve
        // does.
        logcapture::Lines().clear();
        s_ChangedCalls = 0;
        subject->SetCurve("Hips", c.classID, 0, c.property, c.withCurve ? &curve : nullptr, true);
        if (c.message != nullptr)
            EXPECT_TRUE(logcapture::Has(c.message));
        else
            EXPECT_TRUE(logcapture::Lines().empty());
        EXPECT_EQ(c.rotations, subject->GetRotationCurves().size());
        EXPECT_EQ(c.scales, subject->GetScaleCurves().size());
        // Only the capital component case leaves a scale record, so the index needs this guard.
        // The record exists but has no keys.
        if (!subject->GetScaleCurves().empty())
            EXPECT_EQ(0, subject->GetScaleCurves()[0].curve.GetKeyCount());
        // A refused name must not end up as a float curve either.
        EXPECT_TRUE(subject->GetFloatCurves().empty());
        EXPECT_EQ(c.notifications, s_ChangedCalls);
        animtest::DestroyClip(subject);
    }
}

TEST_F(AnimationClipTest, SetCurvePicksTheFamilyByClassAndName)
{
    const AnimationCurve curve = FloatCurveOf({{0.0f, 1.0f}, {1.0f, 2.0f}});
    // A RectTransform's position is a float curve with that attribute; a Transform's is a
    // position curve.
    clip->SetCurve("Panel", 224, 0, "m_LocalPosition.x", &curve, true);
    // Stops the test here if the curve went elsewhere, since the next lines index the list.
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ("m_LocalPosition.x", clip->GetFloatCurves()[0].attribute);
    EXPECT_EQ(224, clip->GetFloatCurves()[0].classID);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    // The name without its "m_" prefix is accepted too and lands in the position curves.
    clip->SetCurve("Hips", 4, 0, "localPosition.y", &curve, true);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    // The second key holds 2 in y, the component that was set. Components that were not set read
    // 0.
    EXPECT_FLOAT_EQ(2.0f, clip->GetPositionCurves()[0].curve.GetKey(1).value.y);
    EXPECT_FLOAT_EQ(0.0f, clip->GetPositionCurves()[0].curve.GetKey(1).value.x);
    // Setting the same float property again replaces it; removing it takes it away.
    const AnimationCurve other = FloatCurveOf({{0.0f, 5.0f}});
    // The new curve has one key and the old one had two, so a key count of 1 tells replacing from
    // merging.
    clip->SetCurve("Panel", 224, 0, "m_LocalPosition.x", &other, true);
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ(1, clip->GetFloatCurves()[0].curve.GetKeyCount());
    clip->SetCurve("Panel", 224, 0, "m_LocalPosition.x", nullptr, true);
    EXPECT_TRUE(clip->GetFloatCurves().empty());
    // A vector curve is removed by the property name without a component, whereas the float curve
    // above was removed by its full name.
    clip->SetCurve("Hips", 4, 0, "m_LocalPosition", nullptr, true);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
}

// Four calls with the same path must fill one rotation record, whose keys are the union of the key
// times of the four components.
TEST_F(AnimationClipTest, RotationBuiltComponentByComponentUnitesTheKeyTimes)
{
    const char* names[] = {"m_LocalRotation.x", "m_LocalRotation.y", "m_LocalRotation.z",
                           "m_LocalRotation.w"};
    for (int i = 0; i < 4; ++i)
    {
        // Curve i has keys at i × 0.25 s and at 2 s. The four first keys differ and the last is
        // shared, which makes 4 + 1 = 5 key times.
        const AnimationCurve curve = FloatCurveOf({{float(i) * 0.25f, 0.5f}, {2.0f, 0.5f}});
        clip->SetCurve("Hips", 4, 0, names[i], &curve, true);
    }
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    const AnimationCurveQuat& rotation = clip->GetRotationCurves()[0].curve;
    ASSERT_EQ(5, rotation.GetKeyCount());
    const float times[] = {0.0f, 0.25f, 0.5f, 0.75f, 2.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(times[k], rotation.GetKey(k).time) << k;
    // At 2 s all four components are 0.5, a quaternion of length 1, so normalising it would not
    // change the expected value.
    EXPECT_FLOAT_EQ(0.5f, rotation.GetKey(4).value.w);
    // One notification for each SetCurve, also when it adds to a record that is already there.
    EXPECT_EQ(4, s_ChangedCalls);
    EXPECT_EQ(clip, s_LastChanged);
}

TEST_F(AnimationClipTest, NotificationsOfEachOperation)
{
    // Needed so that the following steps can show which operation keeps the muscle clip and which
    // drops it. Making it does not notify: the count after the next call is 1.
    clip->EnsureMuscleClip(0);
    clip->EnsureQuaternionContinuity(); // the callback only
    EXPECT_EQ(1, s_ChangedCalls);
    EXPECT_NE(nullptr, clip->GetMuscleClip());
    AnimationEvent event;
    event.time = 0.3f;
    clip->AddEvent(event); // keeps the muscle clip
    EXPECT_EQ(2, s_ChangedCalls);
    EXPECT_NE(nullptr, clip->GetMuscleClip());
    clip->ClearCurves(); // drops it; events stay
    EXPECT_EQ(3, s_ChangedCalls);
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(1u, clip->GetEvents().size());
    // Destruction hands the callback a null clip.
    AnimationClip* doomed = animtest::NewClip();
    // The callback is still installed here, unlike in TearDown, so it sees this destruction.
    animtest::DestroyClip(doomed);
    EXPECT_EQ(nullptr, s_LastChanged);
}

// An insertion goes in front of the events with an equal time. The list grows as [first], [second,
// first], [early, second, first], so later additions at one time come earlier.
TEST_F(AnimationClipTest, AddEventGoesBeforeEventsOfTheSameTime)
{
    AnimationEvent first;
    first.time = 1.0f;
    first.functionName = "first";
    AnimationEvent second = first;
    second.functionName = "second";
    AnimationEvent early = first;
    early.time = 0.5f;
    early.functionName = "early";
    clip->AddEvent(first);
    clip->AddEvent(second);
    clip->AddEvent(early);
    ASSERT_EQ(3u, clip->GetEvents().size());
    EXPECT_EQ("early", clip->GetEvents()[0].functionName);
    EXPECT_EQ("second", clip->GetEvents()[1].functionName);
    EXPECT_EQ("first", clip->GetEvents()[2].functionName);
}

TEST_F(AnimationClipTest, CopyClipCurvesInRange)
{
    // Each value equals its key time. The same curve feeds a float property and a rotation
    // component, so both copy paths get the same keys.
    const AnimationCurve curve = FloatCurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    clip->SetCurve("", 23, 0, "m_Color.r", &curve, true);
    clip->SetCurve("Hips", 4, 0, "m_LocalRotation.w", &curve, true);
    // The rate of the source gives the length of the frame added for a loop, here 1/30 s.
    clip->SetSampleRate(30.0f);
    struct Case
    {
        const char* name;
        float start, stop;
        bool loop;
        // The number of curves expected in each of the two families.
        size_t copied;
        // Measured from the start of the range: copying 1 s to 2 s ends at 1, because the copied
        // keys are moved so that the range starts at 0. Unused when nothing is copied.
        float lastTime;
    };
    const Case cases[] = {
        {"swapped bounds", 2.0f, 1.0f, false, 1, 1.0f},
        {"shorter than 0.001 s", 1.0f, 1.0005f, false, 0, 0.0f},
        {"loop key one frame after the range", 0.0f, 1.0f, true, 1, 1.0f + 1.0f / 30.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* destination = animtest::NewClip();
        s_ChangedCalls = 0;
        CopyClipCurvesInRange(*clip, *destination, c.start, c.stop, c.loop);
        // The copy leaves the callback alone, even when it has written curves.
        EXPECT_EQ(0, s_ChangedCalls);
        ASSERT_EQ(c.copied, destination->GetFloatCurves().size());
        ASSERT_EQ(c.copied, destination->GetRotationCurves().size());
        if (c.copied != 0)
        {
            const AnimationCurve& copied = destination->GetFloatCurves()[0].curve;
            EXPECT_FLOAT_EQ(c.lastTime, copied.GetKey(copied.GetKeyCount() - 1).time);
            EXPECT_EQ("m_Color.r", destination->GetFloatCurves()[0].attribute);
            const AnimationCurveQuat& rotation = destination->GetRotationCurves()[0].curve;
            EXPECT_FLOAT_EQ(c.lastTime, rotation.GetKey(rotation.GetKeyCount() - 1).time);
        }
        animtest::DestroyClip(destination);
    }
}

// The three curves pile up on one clip, so the answer turns true through the last one. The root
// curve and the unknown name do not count as muscles.
TEST_F(AnimationClipTest, HumanMotionNeedsAMuscleCurveBeyondTheRootCurves)
{
    const AnimationCurve curve = FloatCurveOf({{0.0f, 0.0f}});
    clip->SetCurve("", 95, 0, "RootT.x", &curve, false);
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->SetCurve("", 95, 0, "Not A Muscle", &curve, false);
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->SetCurve("", 95, 0, "Spine Front-Back", &curve, false);
    EXPECT_TRUE(clip->IsHumanMotion());
}
