#pragma once
// The display values the device back ends make swap chains, extra displays' swap chains and
// OpenGL contexts with. The player builds the record from the quality level, the player
// settings and the command line whenever the display is set up or applied again (start-up,
// a resolution request, a change of quality level) and hands it down here; the back ends
// read only this record, never those settings themselves. Main thread only.

// The command-line switches that choose how a back end behaves (each "-name" on the command
// line; GfxDeviceSwitchesFromCommandLine reads them).
struct GfxDeviceSwitches
{
    // "force-feature-level-9-1", -9-2, -9-3, -10-0, -10-1, -11-0, in that order: the
    // Direct3D 11 feature levels asked for before the default ones.
    static constexpr int kFeatureLevelCount = 6;
    bool forceFeatureLevel[kFeatureLevelCount] = {};
    bool d3d11NoSingleThreaded = false; // "force-d3d11-no-singlethreaded"
    bool d3d11NoThreads = false;        // "force-d3d11-nothreads"
    bool d3d12Debug = false;            // "force-d3d12-debug"
    bool driverTypeWarp = false;        // "force-driver-type-warp"
    bool multiGpu = false;              // "force-multigpu <count>"
    int multiGpuCount = 0;              // the count's number (0 when not one); the back end clamps it
    bool desktopGLContext = false;      // "force-desktop-glcontext"
    bool clamped = false;               // "force-clamped": only the API level's core features
    bool noExtensions = false;          // "no-extensions": no OpenGL extension counts as present
    bool batchMode = false;             // "batchmode": a failed hardware device falls back to WARP
};

// The switches of the current command line.
GfxDeviceSwitches GfxDeviceSwitchesFromCommandLine();

struct GfxDisplaySettings
{
    int samples = 0;               // anti-aliasing samples asked for; 0 or 1 for none
    int vSyncCount = 0;            // vertical blanks per present; 0 presents at once
    bool stereo = false;           // OpenGL pixel formats ask for a stereo buffer
    bool linearColorSpace = false; // sRGB back buffers
    GfxDeviceSwitches switches;
};

// Stores the record the next device, swap chains and contexts are made with; the default
// record (no samples, no vertical sync, mono, gamma, no switches) until the player hands one
// down.
void SetGfxDisplaySettings(const GfxDisplaySettings& settings);
const GfxDisplaySettings& GetGfxDisplaySettings();
// Replaces the stored record's switches with the current command line's, keeping its display
// values: for the back ends' tests, which choose the switches through the command line.
void TakeGfxDeviceSwitchesFromCommandLine();
