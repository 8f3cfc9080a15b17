#pragma once
// The script API's binding tables beyond the player's own services: log writer, crash
// reports and profiler, screen and cursor, system information, math and layers, playables
// and director players, shaders and materials, textures and cameras. Each binding file adds
// its own tables to the core tables (the Add...BindingTables functions at the end);
// PlayerScriptBindings calls them with the player's parts.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <cstdint>

struct BindingTable;
struct MonoClass;
struct RenderSurfaceBase;
struct CommonScriptingClasses;

// The managed RenderBuffer: the render texture's instance ID, then the surface pointer.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

// The scripting manager's frequently used managed classes; null without a scripting manager.
const CommonScriptingClasses* GetScriptApiCommonClasses();
// One of those classes (null without a scripting manager).
MonoClass* GetScriptApiCommonClass(MonoClass* CommonScriptingClasses::*member);

const BindingTable& GetZelvaLogWriterBindingTable();
const BindingTable& GetCrashReportBindingTable();
const BindingTable& GetProfilerBindingTable();
const BindingTable& GetScreenBindingTable();
const BindingTable& GetCursorBindingTable();
const BindingTable& GetSystemInfoBindingTable();
const BindingTable& GetMathBindingTable();
const BindingTable& GetColorUtilityBindingTable();
const BindingTable& GetLayerMaskBindingTable();
const BindingTable& GetPlayableBindingTable();
const BindingTable& GetDirectorPlayerBindingTable();
const BindingTable& GetShaderMaterialBindingTable();
const BindingTable& GetTextureBindingTable();
const BindingTable& GetCameraBindingTable();
// Cubemap, Texture3D and SparseTexture: the rest of core table 11 after the Texture2D names.
const BindingTable& GetVolumeTextureBindingTable();
// RenderTexture: core table 11 after the volume textures.
const BindingTable& GetRenderTextureBindingTable();
// Sprite, SpriteRenderer and Sprites.DataUtility (core table 36); SortingLayer (core table 3).
const BindingTable& GetSpriteBindingTable();
const BindingTable& GetSortingLayerBindingTable();
// TrailRenderer and LineRenderer: core table 9, before the Screen names.
const BindingTable& GetLineTrailBindingTable();
// BillboardAsset and BillboardRenderer (core table 40).
const BindingTable& GetBillboardBindingTable();
// AssetBundleCreateRequest and AssetBundle (core table 5); AssetBundleManifest (core table 6).
const BindingTable& GetAssetBundleBindingTable();
const BindingTable& GetAssetBundleManifestBindingTable();
// Hash128, WWW and Caching: the start of core table 50.
const BindingTable& GetWWWBindingTable();
// Gizmos (core table 13), which draw nothing in the player.
const BindingTable& GetGizmoBindingTable();
// GeometryUtility: core table 9, after the trail and line renderers.
const BindingTable& GetGeometryUtilityBindingTable();
// Resources loading by path, built-in resources and unloading; text assets; the operation
// state of AsyncOperation; Application's quitting, scenes, identity, log callback and
// authorization.
const BindingTable& GetResourcesBindingTable();
const BindingTable& GetTextAssetBindingTable();
const BindingTable& GetAsyncOperationStateBindingTable();
const BindingTable& GetApplicationStateBindingTable();

class AsyncOperation;
struct MonoClass;
struct MonoObject;
// A new managed operation wrapper of the class holding the operation's reference; without
// the class (or the wrapper) the reference is given back and the result is null.
MonoObject* WrapAsyncOperation(AsyncOperation* operation, MonoClass* klass);
const BindingTable& GetMeshBindingTable();
const BindingTable& GetCombineInstanceBindingTable();
const BindingTable& GetStaticBatchingUtilityBindingTable();
const BindingTable& GetMaterialPropertyBlockBindingTable();
// The native block behind a managed MaterialPropertyBlock, null when it has none.
class MaterialPropertyBlock;
struct MonoObject;
const MaterialPropertyBlock* GetScriptPropertyBlock(MonoObject* block);
// The same block for the bindings that write into it (GetPropertyBlock's destination).
MaterialPropertyBlock* GetScriptPropertyBlockForWriting(MonoObject* block);
const BindingTable& GetRendererBindingTable();
const BindingTable& GetMeshFilterBindingTable();
const BindingTable& GetSkinnedMeshRendererBindingTable();
const BindingTable& GetComputeBindingTable();
const BindingTable& GetGraphicsBindingTable();
const BindingTable& GetGLBindingTable();
const BindingTable& GetCommandBufferBindingTable();
const BindingTable& GetQualitySettingsBindingTable();
const BindingTable& GetLightBindingTable();
// The current quality level's pixel light count, shared by QualitySettings and Light.
int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
// RenderBufferHelper: core table 9, before Graphics.
const BindingTable& GetRenderBufferHelperBindingTable();
// The native records behind a managed ComputeBuffer and CommandBuffer, null when released.
class ComputeBuffer;
class RenderingCommandBuffer;
ComputeBuffer* GetScriptComputeBuffer(MonoObject* buffer);
RenderingCommandBuffer* GetScriptCommandBuffer(MonoObject* buffer);
// RenderSettings, LightmapSettings and LightProbes (core table 9), LightProbeGroup (37) and
// SphericalHarmonicsL2 (45).
const BindingTable& GetRenderSettingsBindingTable();
const BindingTable& GetLightmapSettingsBindingTable();
const BindingTable& GetLightProbesBindingTable();
const BindingTable& GetLightProbeGroupBindingTable();
const BindingTable& GetSphericalHarmonicsBindingTable();
// ReflectionProbe (core table 10); LensFlare, Projector and Skybox (core table 9).
const BindingTable& GetReflectionProbeBindingTable();
const BindingTable& GetLensFlareBindingTable();
const BindingTable& GetProjectorBindingTable();
const BindingTable& GetSkyboxBindingTable();
// The wrapper of the object with this instance ID; null for 0 or when nothing is found.
MonoObject* ScriptWrapperOfInstanceID(int32_t instanceID);
// The instance ID of the live native object behind a wrapper; 0 for null or destroyed.
int32_t ScriptLiveInstanceID(MonoObject* wrapper);
// LODGroup (core table 24), CullingGroup (core table 8, which also installs the culling
// event hook), OcclusionArea and OcclusionPortal (the start of core table 9).
const BindingTable& GetLODGroupBindingTable();
const BindingTable& GetCullingGroupBindingTable();
// The engine's clean-up of the script culling groups never disposed (registered with the
// first group): each logs the finaliser's error and is disposed on the main thread, and its
// managed object's finaliser is left nothing to do.
void FinalizeUndisposedCullingGroups();
const BindingTable& GetOcclusionBindingTable();
// DynamicGI (core table 31) and GIDebugVisualisation (core table 32); the advertisement stub
// class, registered by the advertisement module's binding callback after the core tables.
const BindingTable& GetDynamicGIBindingTable();
const BindingTable& GetGIDebugVisualisationBindingTable();
const BindingTable& GetAdsStubBindingTable();
// ProceduralMaterial and ProceduralTexture (core table 51).
const BindingTable& GetProceduralMaterialBindingTable();
// GUIElement, GUITexture and GUILayer (core table 12).
const BindingTable& GetGUIElementBindingTable();
// The legacy networking classes: NetworkPlayer, NetworkViewID, Ping, NetworkView, Network,
// BitStream, MasterServer and NetworkMessageInfo (core table 48).
const BindingTable& GetNetworkBindingTable();

// Each binding file's parts of the core tables, at their tables and places (CoreBindingTables.h),
// through `add`. The player adds them before the runtime loads, in the order of its list (parts
// at one place keep that order).
void AddSystemInfoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddDebugScriptBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddMathBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddScreenBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddTextureBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddRenderTextureBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddCameraBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddResourcesBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddShaderMaterialBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddApplicationStateBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddPlayableBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddSpriteBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddLineTrailBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddBillboardBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddAssetBundleBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddWWWBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddGizmoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddGeometryUtilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddMeshBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddPropertyBlockBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddRendererBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddComputeBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddGraphicsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddCommandBufferBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddQualityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddLightBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddLightingSettingsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddLightingEffectsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddVisibilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddGIBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddProceduralBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddGUIElementBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddNetworkBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
