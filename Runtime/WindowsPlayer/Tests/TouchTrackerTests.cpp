/*
 * Drives TouchTracker with hand-timed contacts and checks the slots, phases and tap counts it
 * reports, then the mouse input and GUI events it derives from them. Contacts enter through
 * TouchAt, FinishFrame moves the table on to the next frame, and CurrentTouches takes a snapshot
 * to compare. The mouse tests also use the shared input object and GUI event queue, so their
 * fixture clears both before and after each run. A last test covers the sensor readings when no
 * sensor is present.
 */
#include "Runtime/WindowsPlayer/Input/TouchTracker.h"

#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/Sensors.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 96 DPI: the tap radius is about 15 pixels.
constexpr float kTouchTestDpi = 96.0f;

// Feeds one contact with its time in milliseconds; the last argument is the same for all contacts,
// so the tests vary only ID, place, phase and time.
void TouchAt(TouchTracker& tracker, int systemId, float x, float y, int phase, std::int64_t milliseconds)
{
    tracker.AddTouchEvent(systemId, x, y, phase, milliseconds, 1000);
}

// Relies on GetTouch returning false at the first index past the last touch. The index is a
// position in the list and not the touch's ID.
std::vector<Touch> CurrentTouches(const TouchTracker& tracker)
{
    std::vector<Touch> touches;
    Touch touch;
    for (int i = 0; tracker.GetTouch(i, touch); ++i)
        touches.push_back(touch);
    return touches;
}

TEST(TouchTrackerTest, ATouchThatLiftsWithinOneFrameBeginsThenEndsAndItsSlotExpiresLater)
{
    TouchTracker tracker(kTouchTestDpi);
    TouchAt(tracker, 7, 10, 10, kTouchBegan, 1000);
    TouchAt(tracker, 7, 10, 10, kTouchEnded, 1050);
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    // Both events arrived in one frame, so the end is held back: this frame shows the beginning
    // and the next one the end. A quick tap would otherwise never be seen to begin.
    EXPECT_EQ(CurrentTouches(tracker)[0].phase, kTouchBegan);
    tracker.FinishFrame();
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    EXPECT_EQ(CurrentTouches(tracker)[0].phase, kTouchEnded);
    tracker.FinishFrame();
    // The touch is no longer listed, yet its slot stays reserved for a possible second tap.
    EXPECT_EQ(tracker.GetTouchCount(), 0);

    // 250 ms later the ended touch still holds ID 0; 410 ms after it ended it is freed.
    TouchAt(tracker, 8, 200, 200, kTouchBegan, 1300);
    EXPECT_EQ(CurrentTouches(tracker)[0].id, 1);
    TouchAt(tracker, 9, 300, 300, kTouchBegan, 1460);
    const std::vector<Touch> touches = CurrentTouches(tracker);
    // The list follows the slots and not the order of arrival, so system ID 9 comes before the
    // older 8.
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].id, 0); // the freed first slot, taken by system ID 9
    EXPECT_EQ(touches[1].id, 1);
}

TEST(TouchTrackerTest, ASecondTapNearbyReusesTheSlotWithATapCountOfTwoUnlessTheDpiIsZero)
{
    struct Case
    {
        float dpi;
        float secondX;
        std::int64_t secondTime;
        int expectedTaps;
    };
    // The radius is 0.4 / 2.54 x 96, about 15.1 pixels, and the time runs from the lift at 1050.
    // Row 0 is 2 pixels and 150 ms away and counts as a second tap. Row 1 is 30 pixels away and
    // row 2 is 450 ms late. Row 3 is at the very same place after 50 ms, but with a DPI of zero no
    // second tap is recognised.
    const Case cases[] = {{kTouchTestDpi, 12, 1200, 2},
                          {kTouchTestDpi, 40, 1200, 1}, // farther than 0.4 cm
                          {kTouchTestDpi, 12, 1500, 1}, // later than 0.4 s
                          {0.0f, 10, 1100, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        TouchTracker tracker(c.dpi);
        TouchAt(tracker, 3, 10, 10, kTouchBegan, 1000);
        tracker.FinishFrame();
        TouchAt(tracker, 3, 10, 10, kTouchEnded, 1050);
        tracker.FinishFrame();
        TouchAt(tracker, 3, c.secondX, 10, kTouchBegan, c.secondTime);
        const std::vector<Touch> touches = CurrentTouches(tracker);
        ASSERT_EQ(touches.size(), 1u);
        EXPECT_EQ(touches[0].tapCount, c.expectedTaps) << c.dpi << " " << c.secondX << " " << c.secondTime;
        // The contact returns with the same system ID 3 and gets ID 0 in every row, even where the
        // tap count starts again at 1.
        EXPECT_EQ(touches[0].id, 0);
        EXPECT_EQ(touches[0].phase, kTouchBegan);
    }
}

TEST(TouchTrackerTest, RunningTouchesKeepTheirIdsAndANewOneTakesTheLowestFree)
{
    TouchTracker tracker(kTouchTestDpi);
    TouchAt(tracker, 100, 10, 10, kTouchBegan, 1000);
    TouchAt(tracker, 200, 300, 10, kTouchBegan, 1000);
    std::vector<Touch> touches = CurrentTouches(tracker);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].id, 0);
    EXPECT_EQ(touches[1].id, 1);
    tracker.FinishFrame();
    TouchAt(tracker, 100, 10, 10, kTouchEnded, 1100);
    tracker.FinishFrame();
    tracker.FinishFrame();
    // 900 ms have passed since touch 100 lifted, well over the 0.4 s for which a slot is held.
    TouchAt(tracker, 300, 500, 500, kTouchBegan, 2000);
    touches = CurrentTouches(tracker);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].id, 0); // the new touch in the freed slot
    EXPECT_EQ(touches[1].id, 1); // the running touch kept its ID
    EXPECT_EQ(touches[1].phase, kTouchStationary);

    // A move under half a pixel leaves it stationary but still updates its delta.
    TouchAt(tracker, 200, 300.3f, 10, kTouchMoved, 2010);
    touches = CurrentTouches(tracker);
    EXPECT_EQ(touches[1].phase, kTouchStationary);
    // The tolerance is needed because floats near 300 are about 0.00003 apart, so the difference
    // is not exactly 0.3.
    EXPECT_NEAR(touches[1].deltaPosition[0], 0.3f, 1e-4f);
    // Nearly 10 pixels, so this move does pass the half-pixel limit and changes the phase.
    TouchAt(tracker, 200, 310, 10, kTouchMoved, 2020);
    EXPECT_EQ(CurrentTouches(tracker)[1].phase, kTouchMoved);
}

TEST(TouchTrackerTest, WithMultiTouchOffASecondFingerIsIgnored)
{
    TouchTracker tracker(kTouchTestDpi);
    tracker.SetMultiTouchEnabled(false);
    EXPECT_FALSE(tracker.IsMultiTouchEnabled());
    TouchAt(tracker, 1, 10, 10, kTouchBegan, 1000);
    TouchAt(tracker, 2, 50, 50, kTouchBegan, 1000);
    EXPECT_EQ(tracker.GetTouchCount(), 1);
    tracker.FinishFrame();
    // The second finger is refused in a later frame too, as long as the first is still down.
    TouchAt(tracker, 2, 50, 50, kTouchBegan, 1020);
    EXPECT_EQ(tracker.GetTouchCount(), 1);
    EXPECT_EQ(tracker.GetDownTouchCount(), 1);
}

TEST(TouchTrackerTest, BadContactsLeaveTheTableConsistent)
{
    TouchTracker tracker(kTouchTestDpi);
    // More than 32 contacts: the rest are ignored.
    for (int id = 0; id < 40; ++id)
        TouchAt(tracker, 1000 + id, static_cast<float>(id * 50), 0, kTouchBegan, 1000);
    EXPECT_EQ(tracker.GetTouchCount(), TouchTracker::kMaxTouches);
    // Unknown system IDs that do not begin, and unknown phases.
    TouchAt(tracker, 5, 1, 1, kTouchMoved, 1010);
    TouchAt(tracker, 6, 1, 1, kTouchEnded, 1010);
    // System ID 1000 is a known touch, so here it is the phase 9 that has to be ignored, without
    // losing the touch.
    TouchAt(tracker, 1000, 1, 1, 9, 1010);
    EXPECT_EQ(tracker.GetTouchCount(), TouchTracker::kMaxTouches);
    // Time stamps that go backwards.
    tracker.FinishFrame();
    TouchAt(tracker, 1001, 60, 0, kTouchEnded, 10);
    tracker.FinishFrame();
    // The touch begins 5 ms before its own recorded end. The negative interval must not leave its
    // slot stuck, so the table is expected to be full again.
    TouchAt(tracker, 1001, 60, 0, kTouchBegan, 5);
    std::vector<Touch> touches = CurrentTouches(tracker);
    EXPECT_EQ(touches.size(), 32u);
    std::vector<bool> seen(32, false);
    for (const Touch& touch : touches)
    {
        // These two must stop the test, since the ID is used as an index into seen right after.
        // With 32 touches and no duplicates, each ID from 0 to 31 appears once.
        ASSERT_GE(touch.id, 0);
        ASSERT_LT(touch.id, 32);
        EXPECT_FALSE(seen[static_cast<std::size_t>(touch.id)]) << "duplicate ID " << touch.id;
        seen[static_cast<std::size_t>(touch.id)] = true;
    }
    Touch beyond;
    EXPECT_FALSE(tracker.GetTouch(32, beyond));
    EXPECT_FALSE(tracker.GetTouch(-1, beyond));
}

// Adds a clean simulated mouse and an empty GUI event queue to the player shell fixture, because
// both outlive a single test.
class TouchMouseTest : public shelltest::PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it touches the input state.
        if (IsSkipped())
            return;
        ResetSimulatedMouseState();
        GetGUIEventQueue().ClearEvents();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is nothing prepared to clean up.
        if (!m_Prepared)
            return;
        ResetSimulatedMouseState();
        GetGUIEventQueue().ClearEvents();
        PlayerShellTest::TearDown();
    }
};

TEST_F(TouchMouseTest, TwoFingersHoldBothButtonsAndLiftingQueuesTheReleasesWithFarAwayOnes)
{
    m_Input->SetSimulateMouseWithTouches(true);
    TouchTracker tracker(kTouchTestDpi);
    TouchAt(tracker, 1, 100, 100, kTouchBegan, 1000);
    TouchAt(tracker, 2, 200, 100, kTouchBegan, 1000);
    tracker.SimulateMouseWithTouches();
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(324));
    float x = 0, y = 0;
    m_Input->GetMousePosition(x, y);
    // (100 + 200) / 2 = 150.
    EXPECT_FLOAT_EQ(x, 150.0f); // the average position
    tracker.FinishFrame();
    m_Input->InputEndFrame();
    // The presses are dropped here, so the queue checked below holds only what the lifting adds.
    GetGUIEventQueue().ClearEvents();

    TouchAt(tracker, 1, 100, 100, kTouchEnded, 1100);
    TouchAt(tracker, 2, 200, 100, kTouchEnded, 1100);
    // The ended touches leave the list before the simulation runs, so it finds no finger down and
    // has to release both buttons.
    tracker.FinishFrame();
    m_Input->SetMouseDelta(0, 0);
    tracker.SimulateMouseWithTouches();
    EXPECT_FALSE(m_Input->GetKey(323));
    EXPECT_FALSE(m_Input->GetKey(324));
    InputEventQueue& queue = GetGUIEventQueue();
    ASSERT_EQ(queue.GetEventCount(), 4);
    const float far = 3.4028235e38f;
    // Each release at the real position is followed by one at the largest float. The far-away one
    // names button 0 even after the release of button 1.
    const int expectedButtons[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        const InputEvent& event = queue.GetEvent(i);
        EXPECT_EQ(event.type, InputEvent::kMouseUp) << i;
        EXPECT_EQ(event.button, expectedButtons[i]) << i;
        const bool farAway = i % 2 == 1;
        // Exact equality is right here: the coordinate is a constant that is stored, not the
        // result of a calculation.
        EXPECT_EQ(event.mousePosition[0] == far, farAway) << i;
        EXPECT_FLOAT_EQ(event.pressure, farAway ? 0.0f : 1.0f) << i;
    }
    // The release happens where the mouse last was, at the average of the two fingers.
    EXPECT_FLOAT_EQ(queue.GetEvent(0).mousePosition[0], 150.0f);
}

TEST_F(TouchMouseTest, WithoutSimulationTheTouchesStillMoveTheMouse)
{
    m_Input->SetSimulateMouseWithTouches(false);
    TouchTracker tracker(kTouchTestDpi);
    TouchAt(tracker, 1, 40, 60, kTouchBegan, 1000);
    tracker.SimulateMouseWithTouches();
    EXPECT_FALSE(m_Input->GetKey(323));
    float x = 0, y = 0;
    m_Input->GetMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 40.0f);
    EXPECT_FLOAT_EQ(y, 60.0f);
    // The press is still queued as a GUI event, with the touch's tap count as click count.
    ASSERT_GE(GetGUIEventQueue().GetEventCount(), 1);
    // Other events may come before the press, so the test looks at the last one instead of
    // expecting a fixed count.
    const InputEvent& last = GetGUIEventQueue().GetEvent(GetGUIEventQueue().GetEventCount() - 1);
    EXPECT_EQ(last.type, InputEvent::kMouseDown);
    EXPECT_EQ(last.clickCount, 1);
}
} // namespace

TEST(PlayerSensors, WithoutSensorsTheAttitudeIsTheIdentityAndEveryReadingIsZero)
{
    // A zero quaternion would be no rotation at all: scripts that rotate by it collapse.
    const Quaternionf attitude = GetGyroAttitude();
    EXPECT_EQ(attitude.x, 0.0f);
    EXPECT_EQ(attitude.y, 0.0f);
    EXPECT_EQ(attitude.z, 0.0f);
    EXPECT_EQ(attitude.w, 1.0f);
    for (const Vector3f& vector :
         {GetSensorAcceleration(), GetGyroRotationRate(), GetGyroRotationRateUnbiased(), GetGyroGravity(),
          GetGyroUserAcceleration(), GetCompassReading().rawVector})
    {
        EXPECT_EQ(vector.x, 0.0f);
        EXPECT_EQ(vector.y, 0.0f);
        EXPECT_EQ(vector.z, 0.0f);
    }
    const CompassReading compass = GetCompassReading();
    EXPECT_EQ(compass.magneticHeading + compass.trueHeading + compass.headingAccuracy, 0.0f);
    EXPECT_EQ(compass.timestamp, 0.0);
    const LocationReading location = GetLastLocationReading();
    EXPECT_EQ(location.latitude + location.longitude + location.altitude + location.horizontalAccuracy +
                  location.verticalAccuracy,
              0.0f);
    EXPECT_EQ(location.timestamp, 0.0);
}
