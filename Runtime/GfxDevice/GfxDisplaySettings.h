#pragma once
// The display values the device back ends make swap chains, extra displays' swap chains and
// OpenGL contexts with. The player builds the record from the quality level, the player
// settings and the command line whenever the display is set up or applied again (start-up,
// a resolution request, a change of quality level) and hands it down here; the back ends
// read only this record, never those settings themselves. Main thread only.

struct GfxDisplaySettings
{
    int samples = 0;               // anti-aliasing samples asked for; 0 or 1 for none
    int vSyncCount = 0;            // vertical blanks per present; 0 presents at once
    bool stereo = false;           // OpenGL pixel formats ask for a stereo buffer
    bool linearColorSpace = false; // sRGB back buffers
};

// Stores the record the next swap chains and contexts are made with; the default record
// (no samples, no vertical sync, mono, gamma) until the player hands one down.
void SetGfxDisplaySettings(const GfxDisplaySettings& settings);
const GfxDisplaySettings& GetGfxDisplaySettings();
