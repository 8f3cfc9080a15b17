#pragma once
// LightmapSettings (class 157): the scene's lightmap manager in manager-context slot 23.
// It holds the lightmaps mode, the global-illumination settings, the real-time GI CPU
// budget, the light-probe asset reference, the realtime GI scene mapping and the texture
// records of the real-time GI output. Baked lightmaps are not streamed in this build and the
// fields are not serialized yet; the manager exists so that scenes naming it load and the
// slot accessor finds it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <vector>

struct GISettings
{
    float bounceScale = 1.0f;
    float indirectOutputScale = 1.0f;
    float albedoBoost = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
    uint32_t environmentLightingMode = 0; // 0 real-time, 1 baked
    bool enableBakedLightmaps = true;
    bool enableRealtimeLightmaps = true;
};

// The textures the real-time GI output gives one system atlas.
struct RealtimeLightmapTextureIDs
{
    TextureID ids[3] = {0, 0, 0};
};

class LightmapSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(LightmapSettings, "LightmapSettings", LevelGameManager, 157, false, true)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    // Lightmaps mode 1, CPU usage 25, default GI settings; lightmaps, probes and the
    // mapping stay.
    void Reset() override;
    void ResetDefaults();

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
    int m_LightmapsMode = 1;
    GISettings m_GISettings;
    GISceneMapping m_GISceneMapping;
    int m_RuntimeCPUUsage = 25;
    std::vector<RealtimeLightmapTextureIDs> m_GIOutputRecords;
};
