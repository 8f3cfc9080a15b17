#pragma once
// LOD selection: one compact record per registered LOD group (world reference point, world
// size, switch distances, fade parameters) and, per camera, the selected level mask and fade
// of every record, computed at most once per millisecond of real time. Scene culling drops
// renderers whose LOD bits are not selected and turns the fade into a per-renderer LOD fade.

#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <vector>

enum
{
    kMaximumLODLevels = 8
};

// LOD data sets of one cull: 0 is the scene's manager, the others belong to terrain tree
// renderers (ITerrainManager::CollectTreeLODData).
enum
{
    kMaxLODDataSets = 64
};

// What a LOD group hands the manager to fill its record.
struct LODGroupRecordSource
{
    const void* group = nullptr;
    Vector3f worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float worldSize = 1.0f;
    int fadeMode = 0; // 0 none, 1 cross-fade, 2 percentage
    bool animateCrossFading = false;
    int lodCount = 0; // at most 8 are taken
    float screenRelativeHeights[kMaximumLODLevels] = {};
    float fadeTransitionWidths[kMaximumLODLevels] = {};
    // The last level holds exactly one renderer and it is a billboard renderer.
    bool lastLevelIsSingleBillboard = false;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float worldSize = 0.0f;
    float cullDistanceSquared = 0.0f;
    int lodCount = 0;
    float switchDistances[kMaximumLODLevels] = {};
    // 0 none; > 0 transition width; -0.0 percentage fade; bit patterns 0x80000001 / 0x80000003
    // animated fades (entering from the coarser level only / both directions).
    float fadeParameters[kMaximumLODLevels] = {};
    const void* group = nullptr;
    int forcedMask = 0;
};

class LODGroupManager
{
public:
    LODGroupManager();

    // Appends a record and answers its index (1 or more).
    int AddLODGroup(const LODGroupRecordSource& source);
    void UpdateLODGroupRecord(int index, const LODGroupRecordSource& source);
    void UpdateReferencePoint(int index, const Vector3f& point);
    // The last record moves into index; answers the group that now owns index (null when the
    // removed record was the last one).
    const void* RemoveLODGroup(int index);
    // level < 0 resumes selection; a level outside the record's count warns and changes nothing.
    bool ForceLOD(int index, int level);
    void Clear();

    int GetRecordCount() const { return int(m_Records.size()); }
    const LODGroupRecord& GetRecord(int index) const { return m_Records[size_t(index)]; }

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeDuration = seconds; }

    // The camera's selection, recomputed when more than 1 ms of real time passed since its last
    // update; states older than the cross-fade duration are dropped afterwards.
    LODDataRecord PrepareLODData(const CullingParameters& parameters, int32_t camera, double realTime,
                                 float deltaTime);
    void RemoveCamera(int32_t camera);
    int GetCameraStateCount() const { return int(m_CameraStates.size()); }

private:
    struct CameraState
    {
        int32_t camera = 0;
        double lastUpdate = -1.0;
        std::vector<uint8_t> masks;
        std::vector<float> fades;
    };
    void CalculateLODMasks(CameraState& state, const CullingParameters& parameters, float deltaTime);

    std::vector<LODGroupRecord> m_Records;
    std::vector<CameraState> m_CameraStates;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeDuration = 0.5f;
};

// The scene's manager (LOD data set 0).
LODGroupManager& GetLODGroupManager();
