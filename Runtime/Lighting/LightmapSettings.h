#pragma once
// LightmapSettings (class 157): the scene's lightmap manager in manager-context slot 23.
// It holds the baked lightmap references, the lightmaps mode, the global-illumination
// settings, the real-time GI CPU budget, the light-probe asset reference, the realtime GI
// scene mapping and the texture records of the real-time GI output, and stores them in the
// scene's file. It turns the lightmap references into texture IDs for the render loops, answers
// light-probe queries through the probe asset, and keeps lightmaps, GI systems and renderer
// lightmap indices consistent while scenes are loaded additively and unloaded.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include "Runtime/Foundation/Math/Color.h"

#include <cstdint>
#include <utility>
#include <vector>

class AwakeFromLoadQueue;
class LightProbes;
class SphericalHarmonicsL2;
class Texture2D;
class Vector3f;

// Stored as "GISettings", version 2.
struct GISettings
{
    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float bounceScale = 1.0f;
    float indirectOutputScale = 1.0f;
    float albedoBoost = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
    uint32_t environmentLightingMode = 0; // 0 real-time, 1 baked
    bool enableBakedLightmaps = true;
    bool enableRealtimeLightmaps = true;
};

// One baked lightmap: its colour and its indirect (directional) texture.
struct LightmapData
{
    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    PPtr<Texture2D> lightmap;
    PPtr<Texture2D> indirectLightmap;
};

// The textures the real-time GI output gives one system atlas.
struct RealtimeLightmapTextureIDs
{
    TextureID ids[3] = {0, 0, 0};
};

// The lightmaps one loaded scene contributed: [first, first + count) of the list.
struct LightmapSceneRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
};

// The (colour, indirect) texture IDs of one lightmap entry.
struct LightmapTextureIDs
{
    TextureID lightmap = 0;
    TextureID indirectLightmap = 0;
};

class LightmapSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(LightmapSettings, "LightmapSettings", LevelGameManager, 157, false, true)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    ~LightmapSettings() override;

    // Lightmaps mode 1, CPU usage 25, default GI settings; lightmaps, probes and the
    // mapping stay.
    void Reset() override;
    void ResetDefaults();
    // Rebuilds the lightmap texture IDs.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Stored fields, in file order: the base's, "m_EnlightenSceneMapping", "m_LightProbes",
    // "m_Lightmaps", "m_LightmapsMode" (aligned), "m_GISettings", "m_RuntimeCPUUsage". Reading
    // rebuilds the scene mapping's renderer lookup.
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 5
    };

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the lightmap references by a copy, forgets the scene ranges and resolves the
    // textures again.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }

    // At most this many lightmaps: 0xFFFE and 0xFFFF are markers in renderer indices.
    static constexpr int kMaxLightmaps = 65533;
    // Appends a scene's lightmaps with a range for the scene (nothing for n <= 0); refused
    // with an error when the total would pass kMaxLightmaps.
    void AppendLightmaps(int sceneHandle, const std::vector<LightmapData>& lightmaps);
    // Removes the scene's block. Returns (first index after it, -count) when later ranges
    // moved down, else (-1, 0).
    std::pair<int, int> RemoveLightmapsForScene(int sceneHandle);
    const std::vector<LightmapSceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    // One range for the whole list (none when there are no lightmaps).
    void ResetLightmapSceneRanges(int sceneHandle);

    // One (colour, indirect) pair per lightmap; a missing or unloadable texture gives the
    // built-in black texture.
    void ResolveLightmapTextures();
    const std::vector<LightmapTextureIDs>& GetLightmapTextureIDs() const { return m_LightmapTextureIDs; }
    // Counts every change of any manager's texture IDs (lightmaps or real-time GI output), so
    // that the render loops rebuild their binding tables only then.
    static uint32_t GetTextureIDsGeneration();
    // The pair of a renderer's baked index; an index past the list (left by a refused append)
    // gives the black texture twice.
    LightmapTextureIDs GetLightmapTextureIDsForIndex(int index) const;

    // The light-probe asset the reference resolves to, or null.
    LightProbes* GetLightProbesAsset() const;
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    // The blended probe at a point with the GI output scale; zero and hint -1 without an asset.
    void GetInterpolatedLightProbe(const Vector3f& position, int& cell, SphericalHarmonicsL2& probe) const;
    // One probe of the asset; zero without an asset.
    void GetLightProbeCoefficients(int index, SphericalHarmonicsL2& probe) const;
    // The decode values of the first lightmap's texture ("zelva_Lightmap_HDR").
    ColorRGBAf GetLightmapDecodeValues() const;
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }

    int GetLightmapsMode() const { return m_LightmapsMode; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    GISettings& GetGISettings() { return m_GISettings; }
    GISceneMapping& GetGISceneMapping() { return m_GISceneMapping; }
    const GISceneMapping& GetGISceneMapping() const { return m_GISceneMapping; }

    // Stores the reference to the light-probe asset (null clears it).
    void SetLightProbes(Object* probes) { m_LightProbes = PPtr<Object>(probes); }
    PPtr<Object> GetLightProbes() const { return m_LightProbes; }

    // Replaces the real-time GI output records by a copy of `count` records (a negative
    // count counts as 0; a null source leaves them zero).
    void SetGIOutputRecords(const RealtimeLightmapTextureIDs* records, int count);
    const std::vector<RealtimeLightmapTextureIDs>& GetGIOutputRecords() const { return m_GIOutputRecords; }

private:
    PPtr<Object> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = 1;
    GISettings m_GISettings;
    GISceneMapping m_GISceneMapping;
    int m_RuntimeCPUUsage = 25;
    std::vector<RealtimeLightmapTextureIDs> m_GIOutputRecords;
    std::vector<LightmapTextureIDs> m_LightmapTextureIDs;
    std::vector<LightmapSceneRange> m_LightmapSceneRanges;
};

// Raises every queued renderer's baked index by bakedOffset and real-time index by
// realtimeOffset (markers 0xFFFE and up kept); the renderer module installs it.
typedef void (*PatchLoadedLightmapIndicesFunction)(AwakeFromLoadQueue& queue, int bakedOffset,
                                                   int realtimeOffset);
// Lowers the lightmap indices of every remaining renderer and terrain above a removed block
// (see ShiftPackedLightmapIndices); installed with the renderer scene.
typedef void (*ShiftRendererLightmapIndicesFunction)(int bakedFirst, int bakedDelta, int realtimeFirst,
                                                     int realtimeDelta);
void SetLightmapRendererHooks(PatchLoadedLightmapIndicesFunction patch,
                              ShiftRendererLightmapIndicesFunction shift);

// The scene callbacks: a loaded scene's lightmaps, GI systems and probes are merged into the
// current manager in the additive modes (1, 5) and its own manager destroyed; in the other
// modes the scene's ranges start anew. Unloading removes the scene's blocks and shifts the
// renderers above them.
void HandleSceneLoadedForLightmaps(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
void HandleSceneUnloadedForLightmaps(int sceneHandle);
// Registers and unregisters both with the global callbacks (the player's start-up).
void RegisterLightmapSceneCallbacks();
void UnregisterLightmapSceneCallbacks();
