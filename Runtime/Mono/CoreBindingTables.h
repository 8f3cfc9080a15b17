#pragma once
// The core binding tables by name, and the places of the parts in the tables assembled from
// several parts. The numbers are the tables' registration order (1 first) and must not
// change: the runtime is given the core names in this order before any module's, and the
// order is recorded by the player's tests. A table is named after the class its names open
// with or, for table 9, after what its classes share. Any library may include this header;
// AddCoreBindingTable (ScriptBindingTable.h) takes these names.

enum CoreBindingTable
{
    kCoreTableSystemInfo = 1, // with Coroutine, ScriptableObject and Profiler
    kCoreTableLayerMask = 2,
    kCoreTableSortingLayer = 3,
    kCoreTableCrashReport = 4,
    kCoreTableAssetBundle = 5,
    kCoreTableAssetBundleManifest = 6,
    kCoreTableGradient = 7,
    kCoreTableCullingGroup = 8,
    kCoreTableGraphics = 9, // renderers, meshes, lighting settings, Screen, GL, Graphics
    kCoreTableReflectionProbe = 10,
    kCoreTableTexture = 11, // and every texture class
    kCoreTableGUIElement = 12,
    kCoreTableGizmos = 13,
    kCoreTableMath = 14,
    kCoreTableColorUtility = 15,
    kCoreTableAsyncOperation = 16,
    kCoreTableObject = 17,
    kCoreTableCamera = 18,
    kCoreTableComponent = 19,
    kCoreTableCompute = 20,
    kCoreTableGameObject = 21,
    kCoreTableMonoBehaviour = 22,
    kCoreTableTransform = 23,
    kCoreTableLODGroup = 24,
    kCoreTableShader = 25, // with Material and the shader variants
    kCoreTableTime = 26,
    kCoreTableBehaviour = 27,
    kCoreTableDebug = 28,
    kCoreTableDisplay = 29,
    kCoreTableLight = 30,
    kCoreTableDynamicGI = 31,
    kCoreTableGIDebugVisualisation = 32,
    kCoreTableRandom = 33,
    kCoreTableInput = 34,
    kCoreTableApplication = 35,
    kCoreTableSprite = 36,
    kCoreTableLightProbeGroup = 37,
    kCoreTableCursor = 38,
    kCoreTablePlayerPrefs = 39,
    kCoreTableBillboard = 40,
    kCoreTableDirectorPlayer = 41,
    kCoreTablePlayable = 42,
    kCoreTableCommandBuffer = 43,
    kCoreTableRectTransform = 44,
    kCoreTableSphericalHarmonics = 45,
    kCoreTableRuntimeUndo = 46,
    kCoreTableResources = 47,
    kCoreTableNetwork = 48, // the legacy networking classes
    kCoreTableTextAsset = 49,
    kCoreTableWWW = 50, // with Hash128, Caching, the log writer and the event queue
    kCoreTableProceduralMaterial = 51,
    kCoreTableWindZone = 52,

    // The last table's number is the count of tables.
    kCoreBindingTableCount = kCoreTableWindZone
};

// The places within the tables of several parts (a table's parts register in increasing place;
// a table of one part adds it at place 0). Gaps are left where the numbers came with gaps.
enum SystemInfoTablePlace
{
    kSystemInfoPlaceSystemInfo = 0,
    kSystemInfoPlaceCoroutine = 1,
    kSystemInfoPlaceScriptableObject = 2,
    kSystemInfoPlaceProfiler = 3
};

enum GradientTablePlace
{
    kGradientPlaceRecord = 0, // the record-owning gradient's fields
    kGradientPlaceGradient = 1
};

// Table 9 opens with the occlusion classes and ends with the static batching utility. The line
// and trail renderers and the geometry utility share one place: equal places keep the order
// they are added in, and the player adds the renderers first.
enum GraphicsTablePlace
{
    kGraphicsPlaceOcclusion = -30,
    kGraphicsPlaceRenderSettings = -23,
    kGraphicsPlaceQualitySettings = -22,
    kGraphicsPlaceMeshFilter = -21,
    kGraphicsPlaceCombineInstance = -20,
    kGraphicsPlaceMesh = -19,
    kGraphicsPlaceSkinnedMeshRenderer = -18,
    kGraphicsPlaceLensFlare = -17,
    kGraphicsPlaceRenderer = -15,
    kGraphicsPlaceProjector = -14,
    kGraphicsPlaceSkybox = -13,
    kGraphicsPlaceMaterialPropertyBlock = -10,
    kGraphicsPlaceRenderBufferHelper = -6,
    kGraphicsPlaceGraphics = -5,
    kGraphicsPlaceLightProbes = -4,
    kGraphicsPlaceLightmapSettings = -3,
    kGraphicsPlaceLineTrail = -1,
    kGraphicsPlaceGeometryUtility = -1,
    kGraphicsPlaceScreen = 0,
    kGraphicsPlaceGL = 5,
    kGraphicsPlaceStaticBatchingUtility = 20
};

enum TextureTablePlace
{
    kTexturePlaceTexture = 0,
    kTexturePlaceVolumeTexture = 1, // cube maps, volumes and sparse textures
    kTexturePlaceRenderTexture = 2
};

enum AsyncOperationTablePlace
{
    kAsyncOperationPlaceDestroy = 0, // the finaliser's release
    kAsyncOperationPlaceState = 1
};

enum CameraTablePlace
{
    kCameraPlaceMain = 0, // the tag search behind Camera.main
    kCameraPlaceCamera = 1
};

enum ApplicationTablePlace
{
    kApplicationPlaceApplication = 0,
    kApplicationPlaceState = 1 // with the weak listeners' callbacks
};

enum ResourcesTablePlace
{
    kResourcesPlaceObjects = 0, // the object services' search and unload
    kResourcesPlaceLoading = 1
};

enum WWWTablePlace
{
    kWWWPlaceWWW = 0, // Hash128, WWW and Caching
    kWWWPlaceLogWriter = 2,
    kWWWPlaceEventQueue = 4
};
