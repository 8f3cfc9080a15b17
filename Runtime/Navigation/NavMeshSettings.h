#pragma once
// NavMeshSettings (class 196): the scene's navigation manager in manager slot 24. It names the
// scene's NavMeshData and hands it to the navigation runtime; additively loaded scenes move
// their data into the one live settings object. NavMeshObsolete (class 194) exists only so
// that old scenes referencing the former navigation asset can be read and reported.

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <map>
#include <vector>

class NavMeshObsolete : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshObsolete, "NavMeshObsolete", NamedObject, 194, false, false)
public:
    NavMeshObsolete(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshObsolete() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class NavMeshSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshSettings, "NavMeshSettings", LevelGameManager, 196, false, false)
public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldWriteForBuild() const override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void LoadSceneNavMeshData(int sceneHandle, const PPtr<NavMeshData>& data);
    void TakeSceneNavMeshData(int sceneHandle, NavMeshSettings& other);
    void OnSceneUnloaded(int sceneHandle);

    const PPtr<NavMeshData>& GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(const PPtr<NavMeshData>& data) { m_NavMeshData = data; }
    // The surface loaded for the scene, 0 when none.
    int GetSceneSurface(int sceneHandle) const;
    static int GetLiveCount();

private:
    PPtr<NavMeshData> m_NavMeshData;
    std::map<int, int> m_SceneSurfaces;
};

// The scene-load callback: an additive scene's settings hand their data to the live one.
void NavMeshSceneLoaded(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);

// The two classes' registration for the navigation module (NavigationModule.cpp); the settings
// class's initialisation starts the nav mesh manager and follows scene unloads.
void RegisterNavMeshObsoleteClassCallback();
void RegisterNavMeshSettingsClassCallback();
