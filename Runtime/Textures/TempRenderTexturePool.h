#pragma once
// Temporary render textures: ordinary RenderTexture objects handed out for one use and kept
// for reuse by a later request with exactly the same properties; a free texture nobody asked
// for during more than the given number of frames is destroyed. Textures are held by
// instance ID, so one destroyed behind the pool's back simply no longer resolves. Created
// during engine initialisation and cleaned up at engine clean-up.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/PPtr.h"
// The frame loop reaches the software cursor through this header.
#include "Runtime/Textures/SoftwareCursor.h"

#include <cstdint>
#include <list>
#include <set>

class RenderTexture;

// Request flags.
enum TempBufferFlags
{
    kTempBufferCubemap = 1 << 0,
    kTempBufferDeferredCreation = 1 << 1,
    kTempBufferSampleOnlyDepth = 1 << 2,
};

// Read/write mode of a request: 0 follows the active colour space.
enum
{
    kTempBufferColorSpaceDefault = 0,
    kTempBufferColorSpaceLinear = 1,
    kTempBufferColorSpaceSRGB = 2,
};

class TempRenderTexturePool
{
public:
    // A texture with those properties: the oldest matching free one, else a new one (handed
    // out even when its creation failed). Sides below 1 come from the current camera's pixel
    // viewport (-n: divided by n). Null for an invalid request: anti-aliasing other than 1,
    // 2, 4 or 8, a cube map that is not square and power of two, or a viewport-relative size
    // without a current camera.
    RenderTexture* GetTempBuffer(int width, int height, DepthBufferFormat depthFormat,
                                 RenderTextureFormat colorFormat, uint32_t flags, int readWriteMode,
                                 int antiAliasing);
    // The texture goes back to the free list (keeping its surfaces); a texture that was not
    // handed out logs an error.
    void ReleaseTempBuffer(RenderTexture* texture);
    // The same for a texture its users hold by instance ID (0 or an ID that no longer
    // resolves: nothing).
    void ReleaseTempBuffer(int32_t instanceID);
    // Ends a frame: destroys the free textures older than `maximumAge` frames (0: all).
    void UpdateTempBuffers(int maximumAge);
    // Destroys every texture of the pool, handed out or free.
    void ReleaseAllTempBuffers();

    int GetFreeCount() const { return m_FreeCount; }
    int GetInUseCount() const { return int(m_InUse.size()); }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFrame() const { return m_Frame; }

private:
    struct FreeEntry
    {
        int frame;
        PPtr<RenderTexture> texture;
    };
    struct InstanceIDLess
    {
        bool operator()(const PPtr<RenderTexture>& a, const PPtr<RenderTexture>& b) const
        {
            return a.GetInstanceID() < b.GetInstanceID();
        }
    };
    std::list<FreeEntry> m_Free;
    int m_FreeCount = 0;
    std::set<PPtr<RenderTexture>, InstanceIDLess> m_InUse;
    int m_CreatedCount = 0;
    int m_Frame = 0;
};

void CreateTempRenderTexturePool();
// Empties the pool without destroying its textures and deletes it.
void CleanupTempRenderTexturePool();
// Null before creation and after clean-up.
TempRenderTexturePool* GetTempRenderTexturePool();

// The procedural-material system: null until the procedural-material classes create it.
class SubstanceSystem;
SubstanceSystem* GetSubstanceSystem();
void SetSubstanceSystemInstance(SubstanceSystem* system);
