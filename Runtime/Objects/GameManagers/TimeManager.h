#pragma once
// The global manager that owns every clock the engine and the scripts see: the frame clock
// (scaled and clamped game time), the fixed-step clock of FixedUpdate and physics, the
// unscaled real-time clock, the frame counters and the wait that holds the frame loop to a
// target frame rate. Context slot 7, fetched with GetTimeManager. Main thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>

// One clock's state.
struct TimeHolder
{
    double m_CurFrameTime;   // time of the current frame or step, seconds
    double m_LastFrameTime;  // time of the previous frame or step
    float m_DeltaTime;       // current - last (the fixed clock: the fixed time step)
    float m_SmoothDeltaTime; // exponentially smoothed delta
    float m_SmoothingWeight; // running weight of the smoothing
    float m_InvDeltaTime;    // reciprocal of the delta (see CalcInvDeltaTime)
};

// 1/dt when dt > 0.00001, else 1.
float CalcInvDeltaTime(float deltaTime);

// The frame-rate wait's wake margin after one sleep of the default sleep: the sleep asked to
// be woken `margin` seconds before the rest of the frame ends and woke `lateness` seconds
// after the instant it asked for (NaN: not known, the margin stays). A wake-up earlier than
// the margin (the wait then spins) narrows it by 1 us, a later one widens it by 0.25 us,
// within 0 to 0.3 ms; so the margin settles where one wake-up in five needs a spin.
double FrameWaitWakeMargin(double margin, double lateness);

class TimeManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TimeManager, "TimeManager", GlobalGameManager, 5, false, false)
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Every back end reaches Transfer; reference remapping has nothing to visit.
    void VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer) override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;

    // Advances the frame clock; called once per frame after the frame-rate wait.
    virtual void Update();

    // Makes the next fixed step the active clock and returns true when one is due;
    // otherwise makes the frame clock active again and returns false. The frame loop calls it
    // until it answers false; one such run grants at most GetMaximumFixedStepsPerFrame steps,
    // and a fixed clock that is further behind skips ahead to the frame time.
    bool StepFixedTime();
    // The most fixed steps one frame runs: the maximum time step times the time scale, in
    // fixed steps, rounded up, and one more; when that is not a finite number, the frame's
    // own delta in fixed steps (one step when that is not finite either); at most a million
    // and one.
    int GetMaximumFixedStepsPerFrame() const;
    // Holds the frame loop to the frame rate (no wait when it is 0 or less, and none longer
    // than a second: rates below 1 are taken as 1). A quit request that ends the sleep
    // (SleepFunction) ends the wait.
    void WaitForTargetFrameRate(float framesPerSecond);
    // Restarts every clock.
    void ResetTime(bool playing);
    // A level finished loading: level time restarts and the next two frames begin again.
    void ResetLevelLoadTime();
    // The pause state changed (the argument is not used): the next frame advances nominally.
    void SetPause(bool paused);

    // Refused (with a logged error) outside [0, 100]. A loaded scale is clamped to that range
    // by CheckConsistency (NaN becomes 1), with one warning.
    void SetTimeScale(float scale);
    // Clamped to [0.0001, 10]; raises the maximum time step to it when smaller.
    void SetFixedDeltaTime(float step);
    // The larger of the step and the fixed time step.
    void SetMaximumDeltaTime(float step);
    void SetCaptureFramerate(int framesPerSecond) { m_CaptureFramerate = framesPerSecond; }
    // The frame rate the frame loop holds to this frame when it is tied to vertical sync (0
    // when it is not); kept for the script API, not saved. Not the script's own target frame
    // rate (Application.targetFrameRate), which the player keeps.
    void SetVSyncTiedFrameRate(int framesPerSecond) { m_VSyncTiedFrameRate = framesPerSecond; }
    int GetVSyncTiedFrameRate() const { return m_VSyncTiedFrameRate; }

    // Readers of the script API's time values.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    double GetTimeSinceLevelLoad() const { return m_LevelLoadOffset + m_ActiveTime.m_CurFrameTime; }
    bool IsUsingFixedTimeStep() const { return m_IsInFixedTimeStep; }
    // Real time since the last reset.
    double GetRealtime() const;

    // The clocks themselves, for the services that schedule on them (delayed calls).
    const TimeHolder& GetActiveTimeHolder() const { return m_ActiveTime; }
    const TimeHolder& GetDynamicTimeHolder() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }
    double GetLastSyncEnd() const { return m_LastSyncEnd; }

    // The serialized fields, in file order (the manager base adds none of its own).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kSimpleEditorMetaFlag);
        transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSimpleEditorMetaFlag);
        transfer.Transfer(m_TimeScale, "m_TimeScale", kSimpleEditorMetaFlag);
    }
    enum
    {
        kSimpleEditorMetaFlag = 0x800
    };

    // The clock and the sleep the manager uses: real time in seconds and a sleep of a number
    // of seconds (by default Thread::SleepPreciseUntil to an instant a learned margin before
    // the end, see FrameWaitWakeMargin; the wait spins the rest). The sleep answers false
    // when a quit request ended it early. The player installs its
    // start-up clock (GetTimeSinceStartup) when it initialises the run-time; the default, and
    // what null restores, is the high-resolution clock. Process-wide; tests and tools that
    // drive time themselves install their own.
    typedef double (*RealtimeSource)();
    typedef bool (*SleepFunction)(double seconds);
    static void SetRealtimeSource(RealtimeSource source);
    static void SetSleepFunction(SleepFunction sleep);
    // Whether a player is interactive (neither batch nor automated mode) for the frame-rate
    // wait. The player installs the command line's answer (IsHumanControllingUs) when it
    // initialises the run-time; the default, and what null restores, is "interactive".
    typedef bool (*InteractiveQuery)();
    static void SetInteractiveQuery(InteractiveQuery query);

private:
    static double Now();

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    int32_t m_CaptureFramerate;
    double m_RealtimeOffset;
    double m_ZeroTime;
    double m_LevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;
    bool m_IsInFixedTimeStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    double m_LastSyncEnd;
    int32_t m_VSyncTiedFrameRate = 0;
    // Steps StepFixedTime granted since it last answered false.
    int32_t m_FixedStepsThisFrame = 0;
};
