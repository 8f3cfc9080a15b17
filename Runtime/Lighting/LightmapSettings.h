#pragma once
// LightmapSettings (class 157): the scene's lightmap manager in manager-context slot 23.
// It holds the baked lightmap references, the lightmaps mode, the global-illumination
// settings, the real-time GI CPU budget, the light-probe asset reference, the realtime GI
// scene mapping and the texture records of the real-time GI output, and stores them in the
// scene's file. Turning the lightmap references into texture IDs for the render loops and
// the lightmap ranges of additively loaded scenes are not built yet.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class Texture2D;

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

class LightmapSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(LightmapSettings, "LightmapSettings", LevelGameManager, 157, false, true)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    // Lightmaps mode 1, CPU usage 25, default GI settings; lightmaps, probes and the
    // mapping stay.
    void Reset() override;
    void ResetDefaults();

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
    // Replaces the lightmap references by a copy.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps) { m_Lightmaps = lightmaps; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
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
};
