#include "Runtime/Objects/GameManagers/TimeManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
const float kMinimumFixedStep = 0.0001f;
const float kMaximumFixedStep = 10.0f;
// Frames that follow a reset or a pause advance by this nominal step.
const double kNominalFrameStep = 0.02;
const double kMinimumFrameStep = 0.00001;
// The time scale's range, as the script setter checks it.
const float kMaximumTimeScale = 100.0f;
// The lowest frame rate the frame-rate wait aims at: no frame waits longer than a second,
// whatever a (damaged) vertical-sync count or target frame rate asks for.
const float kMinimumTargetFrameRate = 1.0f;

// The frame-rate wait's sleep. A millisecond sleep cannot express the rest of a frame at a
// high frame rate (at 1,000 frames a second the rest is below one millisecond, which Sleep
// truncates to nothing, and the wait then spun the whole rest on the clock, holding a core).
// The rest is slept on the high-resolution timer instead, to an absolute instant a wake
// margin short of the end, and the wait's spin covers what is left. The margin is learned
// (FrameWaitWakeMargin): it settles where about one wake-up in five comes before the end, so
// the spin is short and rare. Most frames then start a few microseconds after their instant;
// the cadence does not drift, since the next instant is counted from this one, not from the
// wake-up. Only the main thread runs the wait.
double s_WakeMargin = 0.00002;

bool DefaultSleep(double seconds)
{
    const uint64_t start = GetHighResolutionTicks();
    const double wanted = seconds - s_WakeMargin;
    if (!(wanted > 0.0))
        return true;
    const double frequency = double(GetHighResolutionTicksFrequency());
    const uint64_t deadline = start + uint64_t(wanted * frequency);
    // A quit request ends the sleep: the frame goes on at once and its message pump takes it.
    if (!Thread::SleepPreciseUntil(deadline, true))
        return false;
    const double lateness = double(int64_t(GetHighResolutionTicks() - deadline)) / frequency;
    s_WakeMargin = FrameWaitWakeMargin(s_WakeMargin, lateness);
    return true;
}

// Until the player installs its own start-up clock and command-line answer, real time is
// the high-resolution clock counted from the first reading, and the player is interactive.
double DefaultRealtime()
{
    static const uint64_t start = GetHighResolutionTicks();
    return double(GetHighResolutionTicks() - start) / double(GetHighResolutionTicksFrequency());
}

bool DefaultInteractive()
{
    return true;
}

TimeManager::RealtimeSource s_RealtimeSource = &DefaultRealtime;
TimeManager::SleepFunction s_Sleep = &DefaultSleep;
TimeManager::InteractiveQuery s_Interactive = &DefaultInteractive;

void ZeroHolder(TimeHolder& holder)
{
    holder = TimeHolder{0.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f};
}

float ClampFixedStep(float step)
{
    if (!(step >= kMinimumFixedStep)) // NaN clamps to the minimum too
        return kMinimumFixedStep;
    return step > kMaximumFixedStep ? kMaximumFixedStep : step;
}

// A loaded time scale in the setter's range; NaN (no speed at all) is taken as normal speed.
float ClampLoadedTimeScale(float scale)
{
    if (std::isnan(scale))
        return 1.0f;
    return scale < 0.0f ? 0.0f : scale > kMaximumTimeScale ? kMaximumTimeScale : scale;
}
} // namespace

float CalcInvDeltaTime(float deltaTime)
{
    return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f;
}

double FrameWaitWakeMargin(double margin, double lateness)
{
    // Steps in the ratio 1 : 4, so the margin rests where one wake-up in five is earlier than
    // it. A wake-up that came very late moves it no more than a slightly late one: one slow
    // wake-up on a busy machine does not make every later frame spin.
    constexpr double kNarrow = 0.000001;
    constexpr double kWiden = kNarrow / 4.0;
    constexpr double kMaximum = 0.0003;
    if (std::isnan(lateness))
        return margin;
    margin += lateness < margin ? -kNarrow : kWiden;
    return margin < 0.0 ? 0.0 : margin > kMaximum ? kMaximum : margin;
}

void TimeManager::SetRealtimeSource(RealtimeSource source)
{
    s_RealtimeSource = source != nullptr ? source : &DefaultRealtime;
}

void TimeManager::SetSleepFunction(SleepFunction sleep)
{
    s_Sleep = sleep != nullptr ? sleep : &DefaultSleep;
}

void TimeManager::SetInteractiveQuery(InteractiveQuery query)
{
    s_Interactive = query != nullptr ? query : &DefaultInteractive;
}

double TimeManager::Now()
{
    return s_RealtimeSource();
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FirstFrameAfterReset(false), m_FirstFrameAfterPause(false),
      m_FirstFixedFrameAfterReset(false), m_FrameCount(0), m_RenderFrameCount(0), m_CaptureFramerate(0),
      m_RealtimeOffset(0.0), m_ZeroTime(0.0), m_LevelLoadOffset(0.0), m_UnscaledTime(0.0),
      m_UnscaledDeltaTime(0.0), m_IsInFixedTimeStep(false), m_TimeScale(1.0f), m_MaximumTimestep(1.0f / 3.0f),
      m_LastSyncEnd(0.0)
{
    ZeroHolder(m_FixedTime);
    ZeroHolder(m_DynamicTime);
    ZeroHolder(m_ActiveTime);
    m_FixedTime.m_DeltaTime = 0.02f;
    ResetTime(IsWorldPlaying());
}

void TimeManager::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)
{
    Transfer(transfer);
}
void TimeManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    Transfer(transfer);
}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void TimeManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    Transfer(transfer);
}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void TimeManager::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}

void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.m_DeltaTime = 0.02f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_TimeScale = 1.0f;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_FixedTime.m_DeltaTime = ClampFixedStep(m_FixedTime.m_DeltaTime);
    // Also a NaN maximum: frames are bounded by the fixed step then.
    if (!(m_MaximumTimestep >= m_FixedTime.m_DeltaTime))
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
    // A scale outside the setter's range (NaN or infinite from damaged data) would make every
    // frame's time NaN or infinite, and the fixed-step loop would never catch up with it.
    const float scale = ClampLoadedTimeScale(m_TimeScale);
    if (!(scale == m_TimeScale))
    {
        char text[160];
        snprintf(text, sizeof(text), "The time scale %g is out of range (0 to 100); %g is used.",
                 double(m_TimeScale), double(scale));
        WarningString(text);
        m_TimeScale = scale;
    }
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.m_CurFrameTime = 0.0;
    m_DynamicTime.m_LastFrameTime = 0.0;
    m_DynamicTime.m_DeltaTime = playing ? 0.02f : 0.0f;
    m_DynamicTime.m_InvDeltaTime = playing ? 50.0f : 0.0f;
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;

    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    m_ZeroTime = Now();
    m_RealtimeOffset = m_ZeroTime;
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::ResetLevelLoadTime()
{
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetPause(bool)
{
    m_FirstFrameAfterPause = true;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = Now();
    m_UnscaledDeltaTime = (now - m_ZeroTime) - m_UnscaledTime;
    m_UnscaledTime = now - m_ZeroTime;

    const double cur = m_DynamicTime.m_CurFrameTime;
    double t;
    if (m_CaptureFramerate > 0)
    {
        t = cur + (1.0 / m_CaptureFramerate) * m_TimeScale;
    }
    else if (m_FirstFrameAfterReset)
    {
        // Time stands still in the first frame after a reset.
        m_FirstFrameAfterReset = false;
        return;
    }
    else if (m_FirstFrameAfterPause)
    {
        t = cur + kNominalFrameStep * m_TimeScale;
    }
    else
    {
        const double elapsed = (now - m_RealtimeOffset) - cur;
        if (elapsed > m_MaximumTimestep)
            t = cur + static_cast<double>(m_TimeScale * m_MaximumTimestep);
        else if (elapsed < kMinimumFrameStep)
            t = cur + m_TimeScale * kMinimumFrameStep;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            t = now - m_RealtimeOffset;
        else
            t = cur + static_cast<double>(static_cast<float>(elapsed) * m_TimeScale);
    }

    m_DynamicTime.m_LastFrameTime = cur;
    m_DynamicTime.m_CurFrameTime = t;
    m_DynamicTime.m_DeltaTime = static_cast<float>(t - cur);
    m_DynamicTime.m_InvDeltaTime = CalcInvDeltaTime(m_DynamicTime.m_DeltaTime);

    // Exponential smoothing whose weight starts at 0 and approaches 1.
    m_DynamicTime.m_SmoothingWeight = m_DynamicTime.m_SmoothingWeight * 0.8f + 0.2f;
    const float g = 0.2f / m_DynamicTime.m_SmoothingWeight;
    m_DynamicTime.m_SmoothDeltaTime =
        (1.0f - g) * m_DynamicTime.m_SmoothDeltaTime + g * m_DynamicTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_RealtimeOffset = now - t;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

int TimeManager::GetMaximumFixedStepsPerFrame() const
{
    // The frame clock advances by at most the maximum time step times the scale; one step
    // more covers the remainder carried from earlier frames (and the first step after a reset,
    // which does not advance). A bound that is not a finite number (an infinite maximum time
    // step) is the frame's own delta in steps; a million steps is the most in any case.
    const double step = double(m_FixedTime.m_DeltaTime);
    double steps = double(m_MaximumTimestep) * double(m_TimeScale) / step;
    if (!std::isfinite(steps))
        steps = double(m_DynamicTime.m_DeltaTime) / step;
    // A frame time that is itself infinite or not a number: no count of steps catches up with
    // it, so the frame runs one.
    if (!std::isfinite(steps) || steps < 0.0)
        steps = 0.0;
    constexpr double kCeiling = 1000000.0;
    return int(std::ceil(std::min(steps, kCeiling))) + 1;
}

bool TimeManager::StepFixedTime()
{
    const bool due = !(m_DynamicTime.m_CurFrameTime <
                       m_FixedTime.m_CurFrameTime + static_cast<double>(m_FixedTime.m_DeltaTime)) ||
                     m_FirstFixedFrameAfterReset;
    const bool bounded = due && m_FixedStepsThisFrame >= GetMaximumFixedStepsPerFrame();
    // The fixed clock cannot keep up (or the frame time is not a number): it gives up the
    // steps it is behind, so no frame runs more than its bound.
    if (bounded)
        m_FixedTime.m_CurFrameTime = m_DynamicTime.m_CurFrameTime;
    if (!due || bounded)
    {
        m_FixedStepsThisFrame = 0;
        m_ActiveTime = m_DynamicTime;
        m_IsInFixedTimeStep = false;
        return false;
    }
    ++m_FixedStepsThisFrame;
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.m_CurFrameTime += m_FixedTime.m_DeltaTime;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrameAfterReset = false;
    m_IsInFixedTimeStep = true;
    return true;
}

void TimeManager::WaitForTargetFrameRate(float framesPerSecond)
{
    double now = Now();
    if (framesPerSecond > 0.0f)
    {
        framesPerSecond = std::max(framesPerSecond, kMinimumTargetFrameRate);
        const bool sameInstant =
            std::fabs(static_cast<float>(now) - static_cast<float>(m_LastSyncEnd)) <= 0.000001f;
        if (!(sameInstant && s_Interactive()))
        {
            const double frame = 1.0 / framesPerSecond - 0.0001;
            if (now - m_LastSyncEnd < frame)
            {
                // Sleep for most of the rest of the frame, then spin for the last part. A
                // quit request that ends the sleep ends the wait.
                if (!s_Sleep(frame - (now - m_LastSyncEnd)))
                {
                    m_LastSyncEnd = Now();
                    return;
                }
                double checkpoint = Now();
                int reads = 0;
                for (;;)
                {
                    const double time = Now();
                    if (time - m_LastSyncEnd >= frame)
                    {
                        m_LastSyncEnd += frame;
                        return;
                    }
                    // A clock that stopped moving would hold the loop for ever.
                    if (++reads == 1000)
                    {
                        if (time == checkpoint)
                            break;
                        checkpoint = time;
                        reads = 0;
                    }
                }
            }
        }
    }
    m_LastSyncEnd = Now();
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float step)
{
    step = ClampFixedStep(step);
    m_FixedTime.m_DeltaTime = step;
    m_FixedTime.m_SmoothDeltaTime = step;
    m_FixedTime.m_InvDeltaTime = 1.0f / step;
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
}

void TimeManager::SetMaximumDeltaTime(float step)
{
    m_MaximumTimestep = step > m_FixedTime.m_DeltaTime ? step : m_FixedTime.m_DeltaTime;
}

double TimeManager::GetRealtime() const
{
    return Now() - m_ZeroTime;
}
