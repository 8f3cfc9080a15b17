#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

// The scene mapping's records are stored field by field, without padding; the smallest sizes
// let the readers refuse a count the remaining bytes cannot hold.
template <> struct SerializeTraits<GIRendererInformation>
{
    typedef GIRendererInformation value_type;
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    static constexpr bool IsBasicType() { return false; }
    // Reference (4 + 8), rectangle (16), system (4), hash (16).
    static constexpr size_t kMinimumSerializedSize = 48;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.renderer, "renderer");
        transfer.Transfer(data.dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(data.systemId, "systemId");
        transfer.Transfer(data.instanceHash, "instanceHash");
    }
};

template <> struct SerializeTraits<GISystemInformation>
{
    typedef GISystemInformation value_type;
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 5 * 4 + 2 * 16;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.rendererIndex, "rendererIndex");
        transfer.Transfer(data.rendererSize, "rendererSize");
        transfer.Transfer(data.atlasIndex, "atlasIndex");
        transfer.Transfer(data.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(data.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(data.inputSystemHash, "inputSystemHash");
        transfer.Transfer(data.radiositySystemHash, "radiositySystemHash");
    }
};

template <> struct SerializeTraits<GISystemAtlasInformation>
{
    typedef GISystemAtlasInformation value_type;
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4 + 16 + 4;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.atlasSize, "atlasSize");
        transfer.Transfer(data.atlasHash, "atlasHash");
        transfer.Transfer(data.firstSystemId, "firstSystemId");
    }
};

template <> struct SerializeTraits<GITerrainChunksInformation>
{
    typedef GITerrainChunksInformation value_type;
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 3 * 4;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSystemId, "firstSystemId");
        transfer.Transfer(data.numChunksInX, "numChunksInX");
        transfer.Transfer(data.numChunksInY, "numChunksInY");
    }
};

namespace
{
// The scene mapping as stored: its four tables (the scene parts and the renderer lookup are
// runtime state). Reading rebuilds the lookup from the renderers read.
struct StoredGISceneMapping
{
    GISceneMapping* mapping;
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mapping->renderers, "m_Renderers");
        transfer.Transfer(mapping->systems, "m_Systems");
        transfer.Transfer(mapping->systemAtlases, "m_SystemAtlases");
        transfer.Transfer(mapping->terrainChunks, "m_TerrainChunks");
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            mapping->RebuildRendererLookup();
    }
};

// The light-probe asset's reference, stored under the asset's reference type.
struct StoredLightProbesReference
{
    PPtr<Object>* reference;
    static const char* GetTypeString() { return "PPtr<LightProbes>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        reference->Transfer(transfer);
    }
};
} // namespace

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(bounceScale, "m_BounceScale");
    transfer.Transfer(indirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(albedoBoost, "m_AlbedoBoost");
    transfer.Transfer(temporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(environmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(enableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(enableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    // Version 1 kept a "dynamic environment" switch instead of the lighting mode.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        environmentLightingMode = dynamicEnvironment ? 0u : 1u;
    }
}

template <class TransferFunction> void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmap, "m_Lightmap");
    transfer.Transfer(indirectLightmap, "m_IndirectLightmap");
}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    StoredGISceneMapping mapping = {&m_GISceneMapping};
    transfer.Transfer(mapping, "m_EnlightenSceneMapping");
    StoredLightProbesReference probes = {&m_LightProbes};
    transfer.Transfer(probes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");

    // Upgrades of older data, after every field is read.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_LightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.enableBakedLightmaps = true;
        m_GISettings.enableRealtimeLightmaps = false;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    ResetDefaults();
}

void LightmapSettings::ResetDefaults()
{
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::SetGIOutputRecords(const RealtimeLightmapTextureIDs* records, int count)
{
    m_GIOutputRecords.assign(size_t(std::max(count, 0)), RealtimeLightmapTextureIDs());
    if (records != nullptr)
        std::copy(records, records + m_GIOutputRecords.size(), m_GIOutputRecords.begin());
}

namespace
{
void RegisterLightmapSettingsClass()
{
    LightmapSettings::RegisterClass();
}

struct LightmapSettingsClassHooks
{
    LightmapSettingsClassHooks()
    {
        RegisterInitializeClassCallback(LightmapSettings::GetClassIDStatic(), &RegisterLightmapSettingsClass,
                                        nullptr, nullptr, nullptr);
    }
} s_LightmapSettingsClassHooks;
} // namespace
