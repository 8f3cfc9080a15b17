#pragma once
// The display values the device back ends make swap chains, extra displays' swap chains and
// OpenGL contexts with. The player builds the record from the quality level, the player
// settings and the command line whenever the display is set up or applied again (start-up,
// a resolution request, a change of quality level) and passes it by value: to the device it
// creates (which keeps it, GfxDevice::GetDisplaySettings), through the resolution switch and
// the back ends' swap-chain and context set-up, and to the extra displays. The back ends read
// only the record they were given, never those settings themselves.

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
    int adapterIndex = 0;               // "adapter <index>": the Direct3D adapter (11, 12: its output)
    int gpuIndex = -1;                  // "gpu <index>": the Direct3D 11 and 12 GPU; -1 the back end's choice
};

// The switches of the current command line.
GfxDeviceSwitches GfxDeviceSwitchesFromCommandLine();

struct GfxDisplaySettings
{
    // The game resolution asked for; 0 x 0 before the first one is applied.
    int width = 0;
    int height = 0;
    bool fullScreen = false;
    int refreshRate = 0;           // preferred refresh rate in Hz; 0 for the default
    int samples = 0;               // anti-aliasing samples asked for; 0 or 1 for none
    int vSyncCount = 0;            // vertical blanks per present; 0 presents at once
    bool stereo = false;           // OpenGL pixel formats ask for a stereo buffer
    bool linearColorSpace = false; // sRGB back buffers
    GfxDeviceSwitches switches;
};
