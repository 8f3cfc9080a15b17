#include "Runtime/Objects/GameManagers/TimeManager.h"

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Objects/Tests/TimeManagerTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <limits>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A clock the tests move by hand; every read may also advance it by a fixed tick, as a
// real clock does while the frame-rate wait spins.
double g_Now = 0.0;
double g_TickPerRead = 0.0;
int g_Reads = 0;
std::vector<double> g_Sleeps;
bool g_Interactive = true;

double FakeClock()
{
    ++g_Reads;
    const double now = g_Now;
    g_Now += g_TickPerRead;
    return now;
}

// A quit request that comes this far into a sleep ends it there (0: none comes).
double g_QuitAfter = 0.0;

bool FakeSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
    if (g_QuitAfter > 0.0 && g_QuitAfter < seconds)
    {
        g_Now += g_QuitAfter;
        return false;
    }
    g_Now += seconds;
    return true;
}

bool FakeInteractive()
{
    return g_Interactive;
}

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        g_Now = 100.0; // real time does not start at 0
        g_TickPerRead = 0.0;
        g_Reads = 0;
        g_Sleeps.clear();
        g_QuitAfter = 0.0;
        g_Interactive = true;
        TimeManager::SetRealtimeSource(&FakeClock);
        TimeManager::SetSleepFunction(&FakeSleep);
        TimeManager::SetInteractiveQuery(&FakeInteractive);
        time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(time);
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->ResetTime(true);
        objtest::LoggedMessages().clear();
    }

    void TearDown() override
    {
        Object::DestroySingleObject(time);
        TimeManager::SetRealtimeSource(nullptr);
        TimeManager::SetSleepFunction(nullptr);
        TimeManager::SetInteractiveQuery(nullptr);
    }

    // One frame of the frame loop: advance the clock, update, count the fixed steps.
    int Frame(double realSeconds)
    {
        g_Now += realSeconds;
        time->Update();
        int steps = 0;
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }

    TimeManager* time = nullptr;
};

TEST_F(TimeManagerTest, DefaultsAndClassIdentity)
{
    EXPECT_EQ(5, TimeManager::GetClassIDStatic());
    EXPECT_EQ(6, TimeManager::Super::GetClassIDStatic());
    EXPECT_STREQ("TimeManager", TimeManager::GetClassStringStatic());
    EXPECT_FALSE(TimeManager::IsAbstract());
    EXPECT_EQ(5, time->GetClassIDVirtualInternal());
    EXPECT_FLOAT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(0.33333334f, time->GetMaximumDeltaTime());
    EXPECT_EQ(1.0f, time->GetTimeScale());
    EXPECT_FLOAT_EQ(50.0f, time->GetFixedTimeHolder().m_InvDeltaTime);
    EXPECT_EQ(0.02f, time->GetFixedTimeHolder().m_SmoothDeltaTime);
}

TEST_F(TimeManagerTest, FirstFramesAfterResetStandStillThenNominalThenFollowTheClock)
{
    const float scales[] = {1.0f, 0.5f, 2.0f};
    for (float scale : scales)
    {
        SCOPED_TRACE(scale);
        for (bool smallerStep : {false, true})
        {
            time->SetTimeScale(scale);
            if (smallerStep)
                time->SetFixedDeltaTime(0.01f);
            time->ResetTime(true);

            g_Now += 0.7;
            time->Update();
            EXPECT_EQ(0.0, time->GetCurTime());
            EXPECT_EQ(0.02f, time->GetDeltaTime());
            EXPECT_EQ(1, time->GetFrameCount());

            g_Now += 0.1;
            time->Update();
            EXPECT_EQ(static_cast<float>(0.02 * scale), static_cast<float>(time->GetCurTime()));
            EXPECT_EQ(static_cast<float>(0.02 * scale), time->GetDeltaTime());

            // From now on time follows the clock (scaled): 0.05 s of real time.
            const double before = time->GetCurTime();
            g_Now += 0.05;
            time->Update();
            EXPECT_NEAR(before + 0.05 * scale, time->GetCurTime(), 1e-6);
            EXPECT_NEAR(0.05 * scale, time->GetDeltaTime(), 1e-6);
            EXPECT_NEAR(1.0 / (0.05 * scale), time->GetInvDeltaTime(), 1e-2);
            EXPECT_EQ(3, time->GetFrameCount());
            EXPECT_EQ(3, time->GetRenderFrameCount());
        }
    }
}

TEST_F(TimeManagerTest, LevelLoadRestartsTheSamePatternAndLevelTime)
{
    Frame(0.01);
    Frame(0.01);
    Frame(0.25);
    Frame(0.25);
    const double atLoad = time->GetCurTime();
    ASSERT_GT(atLoad, 0.4);
    time->ResetLevelLoadTime();

    g_Now += 0.3;
    time->Update();
    EXPECT_EQ(atLoad, time->GetCurTime());
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());
    g_Now += 0.3;
    time->Update();
    EXPECT_NEAR(0.02, time->GetCurTime() - atLoad, 1e-9);
    EXPECT_NEAR(0.02, time->GetTimeSinceLevelLoad(), 1e-9);
    g_Now += 0.1;
    time->Update();
    EXPECT_NEAR(0.12, time->GetTimeSinceLevelLoad(), 1e-6);
}

TEST_F(TimeManagerTest, LongFrameIsClampedAndTheFixedLoopRunsTheWholeStepsThatFit)
{
    // Frame 1: time stands still, one fixed step at fixed time 0.
    EXPECT_EQ(1, Frame(0.0));
    EXPECT_EQ(0.0, time->GetFixedTime());
    // Frame 2: the nominal 0.02 brings exactly one more step.
    EXPECT_EQ(1, Frame(0.5));
    // A 2 s frame advances by the maximum: 0.33333334; 16 steps fit after 0.02 (carry 0).
    const double before = time->GetCurTime();
    EXPECT_EQ(16, Frame(2.0));
    EXPECT_EQ(0.33333334f, time->GetDeltaTime());
    EXPECT_NEAR(0.33333334f, time->GetCurTime() - before, 1e-12);
    EXPECT_FALSE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(time->GetDynamicTimeHolder().m_CurFrameTime, time->GetCurTime());
    // Fixed time never runs ahead of frame time, and less than one step is left over.
    EXPECT_LE(time->GetFixedTime(), time->GetCurTime());
    EXPECT_LT(time->GetCurTime() - time->GetFixedTime(), 0.02);
    // With a carry of 0.0133 the next 2 s frame fits 17 steps.
    EXPECT_EQ(17, Frame(2.0));

    // Time scale 2 doubles the clamped advance.
    time->SetTimeScale(2.0f);
    const double beforeScaled = time->GetCurTime();
    Frame(2.0);
    EXPECT_NEAR(2.0 * 0.33333334f, time->GetCurTime() - beforeScaled, 1e-6);
}

TEST_F(TimeManagerTest, FixedStepMakesTheFixedClockActiveAndReturnsToTheFrameClock)
{
    g_Now += 0.0;
    time->Update();
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_FALSE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(0.02f, time->GetDeltaTime()); // the frame clock's delta after a reset
    Frame(0.02);
    Frame(0.1);
    g_Now += 0.1;
    time->Update();
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTime(), time->GetCurTime());
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_NEAR(time->GetFixedTimeHolder().m_LastFrameTime + 0.02, time->GetFixedTime(), 1e-7);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTheFrameClockAndTheFixedLoop)
{
    time->SetTimeScale(0.0f);
    EXPECT_EQ(1, Frame(0.1));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0, Frame(0.1));
        EXPECT_EQ(0.0, time->GetCurTime());
        EXPECT_EQ(0.0f, time->GetDeltaTime());
        EXPECT_EQ(1.0f, time->GetInvDeltaTime());
    }
    // Unscaled time still follows the clock.
    EXPECT_NEAR(0.5, time->GetUnscaledTime(), 1e-9);
    EXPECT_NEAR(0.1, time->GetUnscaledDeltaTime(), 1e-9);
}

TEST_F(TimeManagerTest, SettersClampAndRefuse)
{
    time->SetTimeScale(101.0f);
    EXPECT_EQ(1.0f, time->GetTimeScale());
    ASSERT_EQ(1u, objtest::LoggedMessages().size());
    const std::string& logged = objtest::LoggedMessages()[0];
    EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.",
              logged.substr(0, logged.find('\n')));
    time->SetTimeScale(-0.5f);
    EXPECT_EQ(1.0f, time->GetTimeScale());
    EXPECT_EQ(2u, objtest::LoggedMessages().size());
    time->SetTimeScale(0.0f);
    EXPECT_EQ(0.0f, time->GetTimeScale());
    time->SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, time->GetTimeScale());
    EXPECT_EQ(2u, objtest::LoggedMessages().size());

    struct Case
    {
        float step;
        float expectedStep;
        float expectedMaximum;
    };
    const Case cases[] = {{0.0f, 0.0001f, 0.33333334f},
                          {-3.0f, 0.0001f, 0.33333334f},
                          {0.05f, 0.05f, 0.33333334f},
                          {20.0f, 10.0f, 10.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        time->Reset();
        time->SetFixedDeltaTime(c.step);
        EXPECT_EQ(c.expectedStep, time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedStep, time->GetFixedTimeHolder().m_SmoothDeltaTime);
        EXPECT_EQ(1.0f / c.expectedStep, time->GetFixedTimeHolder().m_InvDeltaTime);
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumDeltaTime());
    }

    time->Reset();
    time->SetMaximumDeltaTime(0.001f);
    EXPECT_EQ(0.02f, time->GetMaximumDeltaTime());
    time->SetMaximumDeltaTime(0.5f);
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());
}

TEST_F(TimeManagerTest, CheckConsistencyClampsALoadedStep)
{
    struct Recorder
    {
        void Transfer(float& value, const char* name, int flags)
        {
            names.push_back(name);
            this->flags.push_back(flags);
            if (values != nullptr && !values->empty())
            {
                value = values->front();
                values->erase(values->begin());
            }
        }
        std::vector<std::string> names;
        std::vector<int> flags;
        std::vector<float>* values = nullptr;
    };
    Recorder writer;
    time->Transfer(writer);
    EXPECT_EQ((std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"}),
              writer.names);
    EXPECT_EQ((std::vector<int>{0x800, 0x800, 0x800}), writer.flags);

    // A file with a fixed step of 50 and a maximum of 0.1.
    std::vector<float> stored = {50.0f, 0.1f, 3.0f};
    Recorder reader;
    reader.values = &stored;
    time->Transfer(reader);
    time->CheckConsistency();
    time->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(10.0f, time->GetFixedDeltaTime());
    EXPECT_EQ(10.0f, time->GetMaximumDeltaTime());
    EXPECT_EQ(3.0f, time->GetTimeScale());
    EXPECT_EQ(0.1f, time->GetFixedTimeHolder().m_InvDeltaTime);
    EXPECT_EQ(10.0f, time->GetFixedTimeHolder().m_SmoothDeltaTime);
}

TEST_F(TimeManagerTest, SerializedFormThroughTheBackEnds)
{
    time->SetTimeScale(2.5f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *time, 0);
    ASSERT_EQ(12u, bytes.size());
    float stored[3];
    std::memcpy(stored, bytes.data(), sizeof(stored));
    EXPECT_EQ(0.02f, stored[0]);
    EXPECT_EQ(0.33333334f, stored[1]);
    EXPECT_EQ(2.5f, stored[2]);

    // A record with other values reads back into the fields.
    const float record[3] = {0.05f, 0.25f, 0.5f};
    std::memcpy(bytes.data(), record, sizeof(record));
    ReadObjectFromBytes(*time, bytes, 0);
    EXPECT_EQ(0.05f, time->GetFixedDeltaTime());
    EXPECT_EQ(0.25f, time->GetMaximumDeltaTime());
    EXPECT_EQ(0.5f, time->GetTimeScale());

    TypeTree tree;
    BuildTypeTreeForObject(*time, tree, 0);
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("TimeManager", root.Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        fields.push_back(std::string(child.Name()) + ":" + child.Type() + ":" +
                         std::to_string(child.GetNode().m_ByteSize) + ":" +
                         std::to_string(child.GetNode().m_MetaFlag));
    }
    EXPECT_EQ((std::vector<std::string>{"Fixed Timestep:float:4:2048",
                                        "Maximum Allowed Timestep:float:4:2048", "m_TimeScale:float:4:2048"}),
              fields);
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesByAFixedAmount)
{
    time->SetTimeScale(2.0f);
    time->SetCaptureFramerate(30);
    double previous = time->GetCurTime();
    const double reals[] = {0.0, 3.0, 0.001, 0.5};
    for (double real : reals)
    {
        g_Now += real;
        time->Update();
        EXPECT_NEAR(1.0 / 15.0, time->GetCurTime() - previous, 1e-9);
        previous = time->GetCurTime();
    }
    // Setting the rate again after a reset is needed: a reset clears it.
    time->ResetTime(true);
    EXPECT_EQ(0, time->GetCaptureFramerate());
}

TEST_F(TimeManagerTest, PauseGivesOneNominalFrameAndRestartsTheSmoothing)
{
    Frame(0.01);
    Frame(0.01);
    for (int i = 0; i < 5; ++i)
        Frame(0.05);
    EXPECT_NEAR(0.05f, time->GetSmoothDeltaTime(), 0.01f);
    time->SetPause(true);
    const double before = time->GetCurTime();
    g_Now += 3.0;
    time->Update();
    EXPECT_NEAR(0.02, time->GetCurTime() - before, 1e-9);
    // The weight restarts: the next frame's smoothed delta is that frame's own delta.
    Frame(0.1);
    EXPECT_NEAR(0.1f, time->GetSmoothDeltaTime(), 1e-5f);
    EXPECT_EQ(0.2f, time->GetDynamicTimeHolder().m_SmoothingWeight);
}

TEST_F(TimeManagerTest, TinyFramesAdvanceByTheMinimumStep)
{
    Frame(0.0);
    Frame(0.0);
    const double before = time->GetCurTime();
    Frame(0.0);
    EXPECT_NEAR(0.00001, time->GetCurTime() - before, 1e-12);
    EXPECT_EQ(1.0f, time->GetInvDeltaTime());
    EXPECT_EQ(1.0f, CalcInvDeltaTime(0.00001f));
    EXPECT_EQ(4.0f, CalcInvDeltaTime(0.25f));
    EXPECT_EQ(1.0f, CalcInvDeltaTime(-1.0f));
}

TEST_F(TimeManagerTest, RealtimeCountsFromTheLastReset)
{
    g_Now += 4.0;
    EXPECT_EQ(4.0, time->GetRealtime());
    time->ResetTime(true);
    g_Now += 1.5;
    EXPECT_EQ(1.5, time->GetRealtime());
}

TEST_F(TimeManagerTest, FrameRateWaitSleepsMostOfTheFrameAndKeepsTheCadence)
{
    // The first wait only records the sync point.
    time->WaitForTargetFrameRate(50.0f);
    const double start = time->GetLastSyncEnd();
    ASSERT_TRUE(g_Sleeps.empty());

    // A frame that took 5 ms at 50 fps: sleep the rest minus 0.1 ms, then spin.
    g_TickPerRead = 0.00001;
    g_Now += 0.005;
    time->WaitForTargetFrameRate(50.0f);
    const double frame = 1.0 / 50.0f - 0.0001;
    ASSERT_EQ(1u, g_Sleeps.size());
    EXPECT_NEAR(frame - 0.005, g_Sleeps[0], 1e-4);
    // The sync point moves by exactly one frame, not to the time the wait ended.
    EXPECT_EQ(start + frame, time->GetLastSyncEnd());

    // A late frame neither sleeps nor keeps the cadence.
    g_TickPerRead = 0.0;
    g_Now = time->GetLastSyncEnd() + 0.05;
    time->WaitForTargetFrameRate(50.0f);
    EXPECT_EQ(1u, g_Sleeps.size());
    EXPECT_EQ(g_Now, time->GetLastSyncEnd());

    // No target: only the sync point moves.
    g_Now += 0.001;
    time->WaitForTargetFrameRate(0.0f);
    time->WaitForTargetFrameRate(-1.0f);
    EXPECT_EQ(1u, g_Sleeps.size());
    EXPECT_EQ(g_Now, time->GetLastSyncEnd());
}

TEST_F(TimeManagerTest, FrameRateWaitEndsWhenTheClockStops)
{
    time->WaitForTargetFrameRate(30.0f);
    // The sleep does not move this clock and reads do not either: the spin must give up.
    TimeManager::SetSleepFunction(
        [](double seconds)
        {
            g_Sleeps.push_back(seconds);
            return true;
        });
    g_Now += 0.001;
    const int readsBefore = g_Reads;
    time->WaitForTargetFrameRate(30.0f);
    EXPECT_EQ(1u, g_Sleeps.size());
    EXPECT_LT(g_Reads - readsBefore, 5000);
    EXPECT_EQ(g_Now, time->GetLastSyncEnd());
}

TEST_F(TimeManagerTest, FrameRateWaitSkipsASecondCallAtTheSameInstantOnlyWhenInteractive)
{
    time->WaitForTargetFrameRate(60.0f);
    // Same instant, interactive: no wait.
    time->WaitForTargetFrameRate(60.0f);
    EXPECT_TRUE(g_Sleeps.empty());
    // Same instant in batch mode: the wait runs.
    g_Interactive = false;
    g_TickPerRead = 0.0001;
    time->WaitForTargetFrameRate(60.0f);
    EXPECT_EQ(1u, g_Sleeps.size());
}
TEST(FrameWaitWakeMarginTest, NarrowsAfterAnEarlyWakeUpAndWidensAfterALateOne)
{
    struct Case
    {
        const char* name;
        double margin;
        double lateness;
        double expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"woke inside the margin: the wait spun, so narrower", 0.00002, 0.00001, 0.000019},
        {"woke before the instant it asked for", 0.00002, -0.000005, 0.000019},
        {"woke as the margin ran out: wider", 0.00002, 0.00002, 0.00002025},
        {"woke very late: no wider than a little late", 0.00002, 0.005, 0.00002025},
        // A margin of zero means no spin at all; it cannot go below.
        {"never below zero", 0.0000005, 0.0, 0.0},
        {"never above 0.3 ms", 0.0003, 0.01, 0.0003},
        {"unknown lateness keeps the margin", 0.00002, nan, 0.00002},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, FrameWaitWakeMargin(c.margin, c.lateness), 1e-12);
    }
}

// Wake-ups from 5 to 45 us late, evenly spread: the margin settles where one in five is
// earlier than it (13 us), whatever it started from.
TEST(FrameWaitWakeMarginTest, SettlesWhereOneWakeUpInFiveNeedsASpin)
{
    for (const double start : {0.0, 0.0003})
    {
        SCOPED_TRACE(start);
        double margin = start;
        for (int i = 0; i < 20000; ++i)
            margin = FrameWaitWakeMargin(margin, 0.000005 + 0.000001 * double((i * 17) % 41));
        EXPECT_NEAR(0.000013, margin, 0.000002);
    }
}

// The real clock and the default sleep: at 1,000 frames a second (the cap of an uncapped
// player) the rest of a frame is below the millisecond a plain sleep counts in, so a wait that only spun would hold the thread's
// processor for the whole frame. The wait must keep the cadence on the real clock and leave
// the processor for most of it. The bounds are wide: the tests run many at once.
TEST_F(TimeManagerTest, FrameRateWaitSleepsTheSubMillisecondRestOnTheRealClock)
{
    TimeManager::SetRealtimeSource(nullptr);
    TimeManager::SetSleepFunction(nullptr);
    g_Interactive = false;
    constexpr int kFrames = 400;
    constexpr float kRate = 1000.0f;
    time->WaitForTargetFrameRate(kRate);
    const double firstSync = time->GetLastSyncEnd();
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < kFrames; ++i)
        time->WaitForTargetFrameRate(kRate);
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double frame = 1.0 / kRate - 0.0001;
    // Each wait ends one frame after the last, so the frames take at least their time.
    EXPECT_GE(wall, kFrames * frame * 0.98);
    EXPECT_GE(time->GetLastSyncEnd() - firstSync, kFrames * frame * 0.98);
    // A spinning wait would take about as much processor time as wall time. A sleep and its
    // wake-up cost a few microseconds of the 900, and the spin after the sleep is short while
    // wake-ups come on time (under 1 % here). On a loaded machine they come late and the
    // learned margin widens, at most to 0.3 ms: then up to a third of each frame spins, so the
    // bound sits above that and far below a wait that only spins.
    EXPECT_LT(cpu, wall * 0.5) << "cpu " << cpu << " s over " << wall << " s";
}
using timetest::LoadUnchecked;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();
const float kLargest = std::numeric_limits<float>::max();

// The load's consistency check brings damaged values into the setters' ranges: the fixed
// step silently, the time scale with one warning.
TEST_F(TimeManagerTest, LoadedValuesOutOfRangeAreClampedByTheConsistencyCheck)
{
    struct Case
    {
        const char* name;
        float fixedStep, maximumStep, scale;
        float expectedStep, expectedMaximum, expectedScale;
        bool warns;
    };
    const Case cases[] = {
        {"sound values stay", 0.02f, 0.25f, 2.0f, 0.02f, 0.25f, 2.0f, false},
        {"scale NaN is normal speed", 0.02f, 0.25f, kNaN, 0.02f, 0.25f, 1.0f, true},
        {"scale +inf is the largest allowed", 0.02f, 0.25f, kInfinity, 0.02f, 0.25f, 100.0f, true},
        {"scale FLT_MAX too", 0.02f, 0.25f, kLargest, 0.02f, 0.25f, 100.0f, true},
        {"scale -inf stops time", 0.02f, 0.25f, -kInfinity, 0.02f, 0.25f, 0.0f, true},
        {"scale -1 too", 0.02f, 0.25f, -1.0f, 0.02f, 0.25f, 0.0f, true},
        {"scale 100 is allowed", 0.02f, 0.25f, 100.0f, 0.02f, 0.25f, 100.0f, false},
        {"step NaN is the smallest step", kNaN, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f, false},
        {"step -1 too", -1.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f, false},
        {"step 0 too", 0.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f, false},
        {"step +inf is the largest step, and raises the maximum", kInfinity, 0.25f, 1.0f, 10.0f, 10.0f, 1.0f,
         false},
        {"maximum NaN becomes the step", 0.02f, kNaN, 1.0f, 0.02f, 0.02f, 1.0f, false},
        {"maximum -1 too", 0.02f, -1.0f, 1.0f, 0.02f, 0.02f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        objtest::LoggedMessages().clear();
        LoadUnchecked(*time, c.fixedStep, c.maximumStep, c.scale);
        time->CheckConsistency();
        EXPECT_EQ(c.expectedStep, time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumDeltaTime());
        EXPECT_EQ(c.expectedScale, time->GetTimeScale());
        EXPECT_EQ(c.warns ? 1 : 0, gotest::CountLogged("The time scale"));
        EXPECT_EQ(objtest::LoggedMessages().size(), c.warns ? 1u : 0u);
    }
}

// Values that escaped the check (a caller that loads without it) must not spin the fixed-step
// loop: a NaN or infinite frame time grants a step at every call.
TEST_F(TimeManagerTest, FixedStepLoopEndsEveryFrameWhateverTheValues)
{
    struct Case
    {
        const char* name;
        float fixedStep, maximumStep, scale;
        int maximumSteps; // in one frame of 0.5 s
    };
    const Case cases[] = {
        {"sound values: the whole frame's steps", 0.02f, 1.0f / 3.0f, 1.0f, 18},
        {"scale NaN", 0.02f, 1.0f / 3.0f, kNaN, 1},
        {"scale +inf", 0.02f, 1.0f / 3.0f, kInfinity, 1},
        // The frame advances by 1e38 s: finite, so the steps are capped, not refused.
        {"scale FLT_MAX", 0.02f, 1.0f / 3.0f, kLargest, 1000001},
        {"infinite maximum: the frame's own delta", 0.02f, kInfinity, 1.0f, 26},
        {"largest maximum and scale 100 at the smallest step", 0.0001f, kLargest, 100.0f, 1000001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadUnchecked(*time, c.fixedStep, c.maximumStep, c.scale);
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->ResetTime(true);
        int most = 0;
        for (int frame = 0; frame < 6; ++frame)
            most = std::max(most, Frame(0.5));
        EXPECT_LE(most, c.maximumSteps);
        EXPECT_GE(most, 1);
    }
}

TEST_F(TimeManagerTest, FixedClockThatFallsBehindItsBoundSkipsAheadToTheFrame)
{
    time->ResetTime(true);
    Frame(0.0);
    Frame(0.0);
    // A frame of 0.25 s at scale 1 is 12 or 13 steps; a bound of 18 never cuts it.
    EXPECT_GE(Frame(0.25), 12);
    // A fixed step made smaller than the bound allows (the bound follows the step): the clock
    // catches up at once instead of carrying its backlog from frame to frame.
    EXPECT_EQ(18, time->GetMaximumFixedStepsPerFrame());
    time->SetMaximumDeltaTime(10.0f);
    Frame(5.0); // 10 s allowed: 250 steps of 0.02 due
    time->SetMaximumDeltaTime(1.0f / 3.0f);
    const double fixedBefore = time->GetFixedTime();
    EXPECT_LE(Frame(0.02), 2);
    EXPECT_LE(time->GetFixedTime() - fixedBefore, 0.05);
}

TEST_F(TimeManagerTest, FrameRateWaitNeverAimsBelowOneFrameASecond)
{
    time->WaitForTargetFrameRate(30.0f);
    for (const float rate : {60.0f / 1055846128.0f, 0.5f, 1e-30f})
    {
        SCOPED_TRACE(rate);
        g_Sleeps.clear();
        g_Now += 0.001;
        time->WaitForTargetFrameRate(rate);
        ASSERT_EQ(1u, g_Sleeps.size());
        EXPECT_LE(g_Sleeps[0], 1.0);
        EXPECT_GT(g_Sleeps[0], 0.99);
    }
}

TEST_F(TimeManagerTest, FrameRateWaitEndsWhenAQuitRequestEndsItsSleep)
{
    time->WaitForTargetFrameRate(1.0f);
    g_QuitAfter = 0.05;
    g_TickPerRead = 0.0001;
    const double before = g_Now;
    const int readsBefore = g_Reads;
    time->WaitForTargetFrameRate(1.0f);
    // No spin for the rest of the second: the wait returns at the quit request.
    EXPECT_LT(g_Reads - readsBefore, 10);
    EXPECT_LT(g_Now - before, 0.06);
    EXPECT_NEAR(g_Now, time->GetLastSyncEnd(), 0.001);
}
} // namespace
