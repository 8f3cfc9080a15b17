#pragma once
// The reflection-probe manager: the registered probes, a flat copy of their boxes, textures
// and decode values rebuilt once per frame, the scene's default reflection (a cube map by
// instance ID and its intensity, given by the render settings), and the two queries that
// choose and weigh probes for bounds: the render loops' blend data per renderer and the
// script API's list of closest probes.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <deque>
#include <vector>

class ReflectionProbe;
class RenderTexture;
class Texture;
class Transform;

// Cube-probe renders in progress; the sky set-up leaves the sun out of the sky meanwhile.
extern int gReflectionProbeRenderCount;

// One step of a real-time probe render.
enum ReflectionProbeRequestKind
{
    kProbeRequestRenderFaces = 0,
    kProbeRequestFilterFirst = 1,
    kProbeRequestFilterSecondAndFinish = 2,
    kProbeRequestComplete = 3
};

struct ReflectionProbeRenderRequest
{
    ReflectionProbe* probe;
    int faceMask; // bit i: cube face i; 63 all six
    int kind;
};

// The working textures of one render shape: the face renders go into the target, the
// filtering alternates with the scratch texture.
struct ProbeRenderCacheEntry
{
    Hash128 key;
    bool free = true;
    RenderTexture* target = nullptr;
    RenderTexture* scratch = nullptr;
    // The textures' instance IDs: at shutdown the object clean-up may have destroyed them
    // before the manager goes.
    int32_t targetID = 0;
    int32_t scratchID = 0;

    void RenderFaces(ReflectionProbe& probe, int faceMask, bool occlusionCulling);
    // Step 1: mip 1 from the face renders; step 2: mips 2 to the end, the final pass.
    void Filter(int step);
};

// What real-time probe rendering asks of the camera layer, installed by the player. A missing
// renderer draws nothing; a missing filter or copy behaves as without its shader (false, -1):
// nothing is filtered or copied and the probe still finishes.
struct ReflectionProbeRenderHooks
{
    // The faces in the mask of a cube probe, seen from its position, into a cube texture.
    void (*renderCubeProbe)(ReflectionProbe& probe, RenderTexture& cube, int faceMask,
                            bool occlusionCulling) = nullptr;
    // A card probe, seen by an orthographic camera, into a square 2D texture.
    void (*renderCardProbe)(ReflectionProbe& probe, RenderTexture& texture, bool occlusionCulling) = nullptr;
    bool (*convolveCubemap)(RenderTexture& source, RenderTexture& scratch, int faceMask, int firstMip,
                            int lastMip, bool final) = nullptr;
    int (*blendCubemap)(RenderTexture& first, RenderTexture& second, float factor,
                        Texture& destination) = nullptr;
};
void SetReflectionProbeRenderHooks(const ReflectionProbeRenderHooks& hooks);
const ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks();

// Destroys the texture unless its instance ID no longer names it (destroyed elsewhere).
void DestroyProbeTextureIfAlive(RenderTexture* texture, int32_t instanceID);

// A new working or result texture for the probe: its resolution, HDR or default format, cube
// or 2D by type, sRGB in linear rendering without HDR, hidden and not saved.
RenderTexture* CreateReflectionProbeTexture(ReflectionProbe& probe, bool mipmaps);

// The `usage` arguments are a renderer's reflection-probe usage: 1 blend probes, 2 blend
// probes and the default reflection, 3 the best probe alone (0, off, never asks).

// One probe as the shaders see it.
struct ReflectionProbeRenderData
{
    AABB box;
    TextureID texture;
    Vector4f decodeValues;
    Vector3f probePosition;
    float boxProjection;
};

// What a renderer receives: two probes and the weight of the first (the second gets the
// rest). A plain value without padding, compared byte for byte by the render loops.
struct ReflectionProbeBlendData
{
    ReflectionProbeRenderData entries[2];
    float weight;
};
static_assert(sizeof(ReflectionProbeBlendData) == 2 * 60 + 4, "blend data has no padding");
void ClearReflectionProbeBlendData(ReflectionProbeBlendData& data);

struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe;
    float weight;
};

struct ReflectionProbeCubeData
{
    TextureID texture;
    Vector4f decodeValues;
    Vector3f probePosition;
    float boxProjection;
    int importance;
};

struct ReflectionProbeCardFrame
{
    Vector3f position;
    Vector3f forward;
};

struct ReflectionProbeCardData
{
    Vector3f xAxis;
    Vector3f yAxis;
    TextureID texture;
    Vector4f decodeValues;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();

    // Stores the scene's default reflection (0: none) and rebuilds the probe data.
    void SetDefaultReflection(int32_t cubemapInstanceID, float intensity);
    int32_t GetDefaultReflectionID() const { return m_DefaultReflectionID; }
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    // How often the default reflection was set (each set rebuilds the default probe data).
    int GetDefaultReflectionUpdateCount() const { return m_UpdateCount; }
    // The default reflection when it resolves, else the black cube map.
    Texture* GetDefaultReflectionTexture() const;
    Vector4f GetDefaultReflectionDecodeValues() const;
    void GetDefaultBlendData(ReflectionProbeBlendData& out) const { out = m_DefaultBlendData; }

    void AddProbe(ReflectionProbe& probe);
    // Drops the probe (its index becomes -1; the last probe takes its place).
    void RemoveProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // Rebuilds the flat copy of every registered probe, in list order.
    void RebuildProbeData();
    // Rewrites the probe's entry at index (nothing for -1) and stores the index in the probe.
    void UpdateProbeData(ReflectionProbe& probe, int index);
    // Rewrites only the texture and decode values of the probe's entry.
    void SetProbeTexture(ReflectionProbe& probe, Texture* texture);

    // The two probes and weight for a renderer with these world bounds and probe anchor.
    void GetProbeBlendData(const AABB& bounds, Transform* anchor, int usage,
                           ReflectionProbeBlendData& out) const;

    // Real-time rendering. A complete render (kind 3) runs at the next processing, at most
    // one per probe; the other kinds queue, one running per processing. Requests of probes
    // that are not registered are not added.
    void AddRequest(int kind, ReflectionProbe& probe, int faceMask);
    // Once per frame after the cameras: every-frame probes, the probe data, the requests.
    void Update();
    void ScheduleEveryFrameProbes();
    // Nothing runs while the quality level disallows real-time probes.
    void ProcessRenderRequests();
    void RunRequest(const ReflectionProbeRenderRequest& request);
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    ProbeRenderCacheEntry* AcquireRenderCacheEntry(ReflectionProbe& probe);
    void FinishProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbeRenderRequest>& GetImmediateRequests() const
    {
        return m_ImmediateRequests;
    }
    const std::deque<ReflectionProbeRenderRequest>& GetQueuedRequests() const { return m_QueuedRequests; }
    int GetRealtimeProbesAllowed() const { return m_RealtimeProbesAllowed; }
    size_t GetRenderCacheSize() const { return m_RenderCache.size(); }

    const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const dynamic_array<ReflectionProbeCubeData>& GetCubeData() const { return m_CubeData; }
    const dynamic_array<ReflectionProbeCardFrame>& GetCardFrames() const { return m_CardFrames; }
    const dynamic_array<ReflectionProbeCardData>& GetCardData() const { return m_CardData; }

private:
    void WriteCubeEntry(ReflectionProbe& probe, int index, Texture* texture);
    void WriteCardEntry(ReflectionProbe& probe, int index, Texture* texture);
    void RebuildDefaultBlendData();
    bool IsRegistered(const ReflectionProbe& probe) const;
    ProbeRenderCacheEntry& EntryOf(ReflectionProbe& probe);
    void CopyProbeResult(ReflectionProbe& probe, ProbeRenderCacheEntry& entry);

    int32_t m_DefaultReflectionID = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int m_UpdateCount = 0;
    dynamic_array<ReflectionProbe*> m_Probes;
    int m_RealtimeProbesAllowed = -1;
    dynamic_array<ProbeRenderCacheEntry*> m_RenderCache;
    dynamic_array<ReflectionProbeRenderRequest> m_ImmediateRequests;
    std::deque<ReflectionProbeRenderRequest> m_QueuedRequests;
    dynamic_array<AABB> m_CubeBounds;
    dynamic_array<ReflectionProbeCubeData> m_CubeData;
    dynamic_array<ReflectionProbeCardFrame> m_CardFrames;
    dynamic_array<ReflectionProbeCardData> m_CardData;
    ReflectionProbeBlendData m_DefaultBlendData;
};

// The probes that affect the bounds with their weights (the script query): the anchor's own
// cube probe alone, else every overlapping probe best first, only the first two weighted.
void GetClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage,
                                std::vector<ReflectionProbeBlendInfo>& out);

// The single instance, or null while the render settings class is not initialised.
ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
