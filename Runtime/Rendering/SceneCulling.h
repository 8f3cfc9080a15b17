#pragma once
// Scene culling: turns the renderer lists of one camera (the scene's static and dynamic
// renderers, the scene's and the camera's one-frame renderers, the terrain's renderers) into
// lists of visible indices, with the culling mask, LOD selection, the frustum or the
// occlusion module, per-layer cull distances and an optional filter. The lists are culled in
// ranges on the job queue; afterwards the culling-output callbacks, the per-renderer-type
// callbacks and the will-render-object message run on the main thread.

#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Meshes/BaseRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class CameraView;
class Shader;
struct LightPair;
struct UmbraQueryBuffer;

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,   // a far plane per layer
    kLayerCullSpherical = 2 // a radius per layer around the cull position; 0 = no limit
};

enum CullingListIndex
{
    kCullListStatic = 0,             // the occlusion data's static renderers (occlusion order)
    kCullListDynamic = 1,            // the scene's other renderers
    kCullListSceneIntermediate = 2,  // the scene's one-frame renderers
    kCullListCameraIntermediate = 3, // the camera's one-frame renderers
    kCullListTerrain = 4,
    kCullListCount = 5
};

enum
{
    kMaxCullingPlanes = 10,
    kCullingFarPlane = 5,
    kCullingLayerCount = 32,
    kCullingMinNodesPerJob = 256
};

struct CullingParameters
{
    bool isOrthographic = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int pixelHeight = 0;
    Plane planes[kMaxCullingPlanes];
    int planeCount = 0;
    std::uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[kCullingLayerCount] = {};
    int layerCullMode = kLayerCullNone;
    // The planes in groups of four (x, y, z of four normals, four distances); the last group
    // repeats the last plane. optimizedPlaneCount is the padded count.
    float optimizedPlanes[((kMaxCullingPlanes + 3) / 4) * 16] = {};
    int optimizedPlaneCount = 0;
    Matrix4x4f worldToClipMatrix;
    Vector3f cullPosition = Vector3f(0.0f, 0.0f, 0.0f);

    // Copies at most kMaxCullingPlanes planes and packs them.
    void SetPlanes(const Plane* source, int count);
};

// One LOD manager's selection for this cull: per LOD group, the selected-level mask and fade.
struct LODDataRecord
{
    const std::uint8_t* selectedMasks = nullptr;
    const float* fades = nullptr;
    int count = 0;
};

// Last filter of every range: keeps a subset of list.indices[0, list.size) in place and sets
// list.size to the kept count.
typedef void (*CullingFilterFunc)(const SceneNode* nodes, const AABB* bounds, IndexList& list,
                                  void* userData);

struct SceneCullingParameters : CullingParameters
{
    RendererCullData renderers[kCullListCount];
    const LODDataRecord* lodData = nullptr;
    int lodDataCount = 0;
    bool isForwardPath = false;
    bool needsLighting = false;
    int renderingPath = 0;
    int cameraType = 0;
    IndexList* occlusionOutput = nullptr;
    UmbraOcclusionData* occlusionData = nullptr;
    UmbraSceneBuffer* occlusionBuffer = nullptr;
    int singleOcclusionJob = 0;
    int occlusionQueryOption = 0;
    CullingFilterFunc customFilter = nullptr;
    void* customFilterUserData = nullptr;
    // Mixed-mode lights leave lightmapped renderers out of their shadow casters.
    bool excludeLightmappedShadowCasters = false;
};

struct VisibleRendererRecord
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    bool litByOffViewLight = false;
};

struct SceneCullingJobData;

// The results of one camera cull, read by that camera's renders. The owner waits for the
// fences (WaitForCullResults) before destroying it.
struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    JobFence occlusionFence;
    JobFence cullingFence;
    IndexList visible[kCullListCount];
    bool useOcclusion = false;
    UmbraQueryBuffer* occlusionQueryBuffer = nullptr;
    JobFence visibleRecordsFence;
    dynamic_array<VisibleRendererRecord> visibleRecords;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    dynamic_array<BaseRenderer*> rendererTypeLists[11];
    SceneCullingParameters parameters;
    dynamic_array<SceneNode> terrainNodes;
    dynamic_array<AABB> terrainBounds;
    bool culled = false;
    // The replacement shader of the view (null for none) and its tag ID (-1 for none).
    Shader* replacementShader = nullptr;
    int replacementTag = -1;

    // Lights of a cull that needs lighting: the lights the camera sees, and per visible record
    // i its importance-ordered lights lightPairs[lightOffsets[i], lightOffsets[i + 1]) (both
    // empty when the cull built no per-object lists).
    VisibleLightList visibleLights;
    std::vector<LightPair> lightPairs;
    std::vector<int> lightOffsets;

    // The shadow casters of the shadowed lights, culled by the shadow-map module (which owns
    // what this holds); the lights point at their part through VisibleLight::shadowedLight.
    std::shared_ptr<void> shadowCasterCulling;

    // Storage behind the visible lists and the job records.
    dynamic_array<int> visibleStorage[kCullListCount];
    std::unique_ptr<SceneCullingJobData> jobData;
};

// Allocates visible list i with the given reserve.
void AllocateVisibleList(CullResults& results, int list, int reserve);

// With occlusion data: list 0 reserved for the static objects and a query buffer over it;
// the use-occlusion flag follows the data (null data: frustum culling).
void PrepareOcclusion(CullResults& results, UmbraOcclusionData* occlusionData, UmbraSceneBuffer* sceneBuffer);
// Lists 0-2 from the renderer scene, 3 from the camera's one-frame renderers, 4 from the
// terrain manager (none in this build); allocates the visible lists that are still missing.
void PrepareRendererLists(CullResults& results, const RendererCullData& cameraIntermediate);
void ScheduleOcclusionQueries(CullResults& results);
// Schedules the list jobs and the visible-record job, then completes on the main thread. The
// view (null: none) gives the light culling its eye; the renderer-culled callbacks get the camera.
void RunSceneCulling(CullResults& results, const CameraView* view, const Camera* camera);
void WaitForCullResults(CullResults& results);

// The tests of one node (mask, renderer present and not pending removal, LOD) and of the
// layer distance, as the range jobs apply them.
bool SceneNodePassesNodeTest(const SceneCullingParameters& parameters, const SceneNode& node);
bool SceneNodePassesLayerDistance(const CullingParameters& parameters, const SceneNode& node,
                                  const AABB& bounds);
// Culls nodes [start, start + count) of a list with the frustum: node test, box test against
// the optimized planes, layer distance, filter. Writes the kept indices to out and returns
// how many.
int CullNodeRangeWithFrustum(const SceneCullingParameters& parameters, const RendererCullData& list,
                             int start, int count, int* out);

// The LOD fade of a visible renderer whose levels are rendererMask, in a group whose selection
// is selectedMask with fade.
float ComputeRendererLODFade(uint32_t rendererMask, uint32_t selectedMask, float fade);
