#pragma once
// The frame loop: PlayerLoop produces one frame of the player. Modules never call each
// other per frame; each module's registration fills slots of the exported table
// gPlayerLoopCallbacks (PlayerLoopCallbacks.h), and PlayerLoop calls every filled slot at
// its fixed place. Main thread only.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

// Runs one frame. In batch mode the mouse position check, the deferred present and the
// normal render step (cameras, GUI pass, present) are left out; every simulation step runs.
void PlayerLoop(bool batchMode);

// The frame-rate step of the frame start: computes the rate from the quality level's vSync
// count, the script's target frame rate and the display's refresh rate, waits on the time
// manager, then advances the time manager's frame clock.
void PlayerWaitForTargetFrameRate();

// The rate the frame-rate step waits for: with a vSync count above 0 the refresh rate (60
// when it is 0 or less) divided by the count, else the target frame rate; 0 or less gives
// 1000, anything above 1000 is capped at 1000.
float CalculatePlayerTargetFrameRate(int vSyncCount, int targetFrameRate, int refreshRate);

// The render step: off-screen and on-screen cameras, the GUI pass, the end of rendering;
// with presentNow the frame is also ended and presented.
void PlayerRenderFrame(bool presentNow);

// Presents the finished frame when the main window is visible, and resets the frame
// statistics.
void PresentPlayerFrame();

// Presentation at the end of the frame: kGfxPresentThreadedClient presents now,
// kGfxPresentDirect only when the resolution changed this frame (otherwise the frame is
// presented at the start of the next one); any other value presents nothing.
void HandleFramePresent(GfxPresentMode presentMode);

// Process-wide frame statistics (main thread): high-resolution ticks spent in each phase,
// reset whenever a frame is presented.
struct PlayerFrameStats
{
    uint64_t fixedUpdateTicks;
    uint64_t physicsTicks;
    uint64_t updateTicks; // Update and LateUpdate
    uint64_t delayedCallTicks;
    uint64_t skinnedMeshTicks;
    uint64_t animationTicks;
    uint64_t renderingTicks;
    int fixedStepCount; // fixed steps granted in the frame
};
const PlayerFrameStats& GetPlayerFrameStats();

// Frames PlayerLoop completed in this process (counted at the end of each frame; a skipped or
// re-entered frame does not count; never reset).
int GetPlayerLoopFrameCount();

// Frame state flags, for the message loop and tests.
bool IsPlayerLoopInFrame();
bool IsPlayerFramePresentPending();
bool IsPlayerResolutionChanged();

// For benchmarks: when set, the frame-rate step computes the rate and advances the time
// manager but does not wait. Not a player option.
void SetPlayerSkipFrameRateWait(bool skip);
