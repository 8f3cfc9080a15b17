#pragma once
// Temporary render textures: buffers handed out for one use and kept for reuse; entries
// not used for a number of frames are released. Created during engine initialisation and
// cleaned up at engine clean-up.

#include <cstddef>
#include <cstdint>
#include <vector>

class TempRenderTexturePool
{
public:
    struct Entry
    {
        int32_t width;
        int32_t height;
        int32_t format;
        bool inUse;
        int32_t lastUsedFrame;
    };

    // A buffer of that size and format: a free matching entry, else a new one. Returns the
    // entry's index; release it with ReleaseTempBuffer.
    int GetTempBuffer(int width, int height, int format);
    void ReleaseTempBuffer(int index);
    // Ends a frame: the frame counter advances.
    void NextFrame() { ++m_Frame; }
    // Releases the free entries not used in the last `frames` frames (0: every free entry).
    void ReleaseUnused(int frames);
    // Releases every entry, in use or not.
    void ReleaseAll();

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    int GetLiveEntryCount() const;

private:
    std::vector<Entry> m_Entries; // released entries have width 0
    int32_t m_Frame = 0;
};

void CreateTempRenderTexturePool();
void CleanupTempRenderTexturePool();
// Null before creation and after clean-up.
TempRenderTexturePool* GetTempRenderTexturePool();

namespace RenderTexture
{
// Releases the device resources of every render texture (temporary ones included).
void ReleaseAll();
} // namespace RenderTexture

// The procedural-material system; this build has none (null).
class SubstanceSystem;
SubstanceSystem* GetSubstanceSystem();

// Draws the software cursor texture at the mouse position when one is set and the screen
// manager shows the cursor; this build has no software cursor texture: nothing is drawn.
void DrawSoftwareCursor();
