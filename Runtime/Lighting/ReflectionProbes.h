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
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class ReflectionProbe;
class Texture;
class Transform;

// A renderer's reflection-probe usage.
enum ReflectionProbeUsage
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3
};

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

    const dynamic_array<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const dynamic_array<ReflectionProbeCubeData>& GetCubeData() const { return m_CubeData; }
    const dynamic_array<ReflectionProbeCardFrame>& GetCardFrames() const { return m_CardFrames; }
    const dynamic_array<ReflectionProbeCardData>& GetCardData() const { return m_CardData; }

private:
    void WriteCubeEntry(ReflectionProbe& probe, int index, Texture* texture);
    void WriteCardEntry(ReflectionProbe& probe, int index, Texture* texture);
    void RebuildDefaultBlendData();

    int32_t m_DefaultReflectionID = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int m_UpdateCount = 0;
    dynamic_array<ReflectionProbe*> m_Probes;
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
