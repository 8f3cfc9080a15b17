#pragma once
#include "Runtime/Foundation/Interfaces/IEnlighten.h"
// The engine's single owner of real-time global illumination: it loads the GI data the current
// scenes need, registers the systems and probe sets with the kit's update manager, feeds it the
// scene's albedo, emission, lights and sky environment, and publishes the output (per-atlas
// textures for the renderers, real-time probe coefficients for the light probes). Main thread.

#include "Platform/GIKit/GIUpdateManager.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/GITextureAllocator.h"
#include "Runtime/Lighting/RadiosityDataStore.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class HLRTManager;
class AtlasedSystem;
class Light;
class LightProbes;
class LightmapSettings;
class RenderSettings;
class Texture2D;
struct GIAtlasTextures;


// The GI folder of a scene path: "<directory>/GI/<file name without extension>".
std::string GetGIFolderForScenePath(const std::string& scenePath);

// Worker threads for p processors at a CPU usage in percent: p x usage / 100 (usage clamped
// to 0-100), at least 1.
int GetGIWorkerCount(int processorCount, int usagePercent);

// Hash of everything the light's kit record depends on (also its identifier in the kit).
Hash128 GetLightStateHash(const Light& light);
// Fills the kit record; false for a light of an unknown type or one that does not bounce.
bool ConvertLightToInputLight(const Light& light, const Enlighten::LightFalloffTable* falloff,
                              Enlighten::InputLight& record);
void FillLightFalloffTable(Enlighten::LightFalloffTable& table);

// The ambient environment: its hash (zero when there is none) and its six faces (+X, -X,
// +Y, -Y, +Z, -Z; resolution^2 RGBA float texels each).
Hash128 GetEnvironmentHash(const RenderSettings& settings);
bool BuildEnvironment(const RenderSettings& settings, int resolution, float* buffer);

// Also the data source of the GI debug snapshots (installed with the manager).
class EnlightenRuntimeManager : public IEnlighten, public IGISnapshotSource
{
public:
    explicit EnlightenRuntimeManager(int processorCount);
    ~EnlightenRuntimeManager() override;

    bool SetEmissive(int rendererInstanceID, const ColorRGBAf& colour) override;
    bool UpdateMaterialsForRenderer(int rendererInstanceID) override;
    void LoadGIData(const std::string& folder) override;
    void LoadGIDataForScene(int sceneHandle) override;
    void UpdateAllMaterials() override;

    // Marks the systems of the terrain's chunks the rectangle (terrain-normalised) touches.
    bool UpdateMaterialsForTerrain(int terrainInstanceID, float x, float y, float width, float height);
    void InvalidateEnvironment();
    void ReleaseInputBuffers() override;
    void SetSynchronousMode(bool value) { m_SynchronousMode = value; }
    bool GetSynchronousMode() const { return m_SynchronousMode; }

    // Once per frame.
    void Update();

    // Where a system's output slot writes inside its atlas texture (creating the atlas record
    // and its textures on first use); null for a system or atlas the mapping does not know.
    void* GetSystemOutputPointer(const Hash128& systemId, GIAtlasTextures** atlas, int slot);
    int GetSystemAtlasSize(const Hash128& systemId) const;
    Texture2D* GetSystemOutputTexture(const Hash128& dataHash, int index) override;
    void UpdateOutputTextureTable();

    void ProcessMaterialUpdates();
    bool RenderSystemInputs(const Hash128& systemId, bool emission, bool includeBaked);
    bool IssueAlbedoUpdate(const Hash128& systemId);
    bool WriteEmission(const Vector4f& scaleOffset, RadiosityData* data, const ColorRGBAf& colour);

    // The debug snapshots' view of a system (by its input-system hash). The input buffers are
    // reported only while they exist: asking does not allocate them. This kit's input
    // workspace carries no input points, so a system reports none.
    bool GetInputBuffer(const Hash128& systemId, int type, int& width, int& height,
                        const std::uint8_t*& texels) override;
    bool GetOutputSize(const Hash128& systemId, int& width, int& height) override;
    int GetInputPointCount(const Hash128& systemId) override;
    bool ReadInputLighting(const Hash128& systemId, std::vector<GIInputLightingPoint>& out) override;
    const GISceneMapping* GetSceneMapping() override;

    void UpdateEnvironment();
    void UpdateLights();
    void ClearLights();
    const Enlighten::LightFalloffTable* GetLightFalloffTable();

    void SyncSystems(GIHashSet& required, bool unload);
    void SyncProbeSets(GIHashSet& required, bool unload, LightProbes* lookup);
    bool AddProbeSet(const Hash128& hash, const Enlighten::KitObject* core, LightProbes* lookup);
    void ResetUpdateManager();
    void RefreshSolveProperties(bool force);
    void RemoveAll(bool unloadData);
    void Clear();
    void ReleaseAllAtlases();

    // Checks.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    RadiosityDataStore& GetStore() { return m_Store; }
    int GetWorkerCount() const { return m_WorkerCount; }
    std::uint64_t GetFrameCounter() const { return m_FrameCounter; }
    int GetOutputVersion() const override { return m_OutputVersion; }
    int GetAlbedoBatches() const override { return m_AlbedoBatches; }
    const std::vector<Hash128>& GetMaterialUpdates() const { return m_MaterialUpdates; }
    const std::vector<Hash128>& GetAlbedoUploads() const { return m_AlbedoUploads; }
    std::size_t GetAtlasCount() const { return m_Atlases.size(); }
    GIAtlasTextures* FindAtlas(const Hash128& atlasHash) const;
    std::size_t GetRegisteredSystemCount() { return m_LoadedSystems.Size(); }
    std::size_t GetRegisteredProbeSetCount() { return m_LoadedProbeSets.Size(); }
    const std::vector<SHProbeL1>& GetRealtimeProbes() const { return m_RealtimeProbes; }
    const Hash128& GetEnvironmentHashSent() const { return m_EnvironmentHash; }
    const Enlighten::SolveProperties& GetSolveProperties() const { return m_SolveProperties; }
    std::size_t GetGILightCount() const { return m_Lights.Size(); }

private:
    int CurrentWorkerCount() const;
    // The radiosity data of a system identifier (that of the zero hash when it has none).
    RadiosityData* FindSystemRadiosityData(const Hash128& systemId);
    // The light mask of the GI settings: 7 without baked lightmaps, 4 with real-time ones, else 0.
    int GetLightMask() const;

    bool m_SynchronousMode = false;
    std::vector<Hash128> m_MaterialUpdates;
    std::vector<Hash128> m_AlbedoUploads;
    int m_AlbedoBatches = 0;
    int m_OutputVersion = 0;
    RadiosityDataStore m_Store;
    int m_WorkerCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::SolveProperties m_SolveProperties;
    GITextureAllocator m_TextureAllocator;
    std::map<Hash128, Hash128, GIHashLess> m_SystemDataHash;
    std::map<Hash128, AtlasedSystem*, GIHashLess> m_Systems;
    std::map<Hash128, GIAtlasTextures*, GIHashLess> m_Atlases;
    SortedHashArray<GILightEntry> m_Lights;
    std::map<Hash128, Enlighten::CpuProbeSet*, GIHashLess> m_ProbeSets;
    std::vector<SHProbeL1> m_RealtimeProbes;
    SortedHashArray<GIRegisteredObject> m_LoadedSystems;
    SortedHashArray<GIRegisteredObject> m_LoadedProbeSets;
    Hash128 m_EnvironmentHash;
    // The settings the environment's hash was last taken from, bit for bit, and that hash:
    // while they stay the same the hash is not taken again. Not kept for a skybox material,
    // whose values change without notice.
    struct EnvironmentInputs
    {
        float intensity;
        std::int32_t mode;
        std::int32_t linear;
        float sky[4];
        float equator[4];
        float ground[4];
    };
    EnvironmentInputs m_EnvironmentInputs = {};
    bool m_EnvironmentInputsKept = false;
    Hash128 m_EnvironmentInputsHash;
    int m_EnvironmentResolution = 8;
    std::vector<float> m_EnvironmentBuffer;
    Hash128 m_EnvironmentId;
    std::uint64_t m_FrameCounter = 0;
    int m_ProcessorCount;
    Enlighten::LightFalloffTable* m_LightFalloffTable = nullptr;
};

EnlightenRuntimeManager* GetGIRuntimeManager();
bool HasGIRuntimeManager();

// Start-up: creates the manager, publishes it as IEnlighten, installs the atlas output
// service of the kit's systems and the scene load and unload hooks. Clean-up undoes it.
void InitializeGIRuntimeManager();
void CleanupGIRuntimeManager();
// The frame hook of the player loop's real-time GI slot.
void UpdateGIRuntimeManager();
