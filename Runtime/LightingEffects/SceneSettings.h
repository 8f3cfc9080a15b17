#pragma once
// The per-scene occlusion settings: the scene's baked occlusion tome (loaded through the
// occlusion-culling module from the stored bytes) and the renderers and portals its objects
// and gates stand for. Registered by the occlusion-culling module.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

class Renderer;
class OcclusionPortal;
struct UmbraOcclusionData;

class SceneSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(SceneSettings, "SceneSettings", LevelGameManager, 29, false, false)
public:
    SceneSettings(MemLabelId label, ObjectCreationMode mode);
    ~SceneSettings() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool ShouldWriteForBuild() const override { return m_Tome != nullptr; }
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    UmbraOcclusionData* GetTome() const { return m_Tome; }
    const dynamic_array<PPtr<Renderer>>& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPVSPortalsArray() const { return m_PVSPortalsArray; }
    dynamic_array<PPtr<Renderer>>& GetPVSObjectsArray() { return m_PVSObjectsArray; }
    dynamic_array<PPtr<OcclusionPortal>>& GetPVSPortalsArray() { return m_PVSPortalsArray; }

private:
    void ReleaseTome();
    void LoadTome(const dynamic_array<uint8_t>& bytes);

    UmbraOcclusionData* m_Tome = nullptr;
    dynamic_array<PPtr<Renderer>> m_PVSObjectsArray;
    dynamic_array<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

SceneSettings* GetSceneSettings();
