#pragma once
// The per-camera render loop: turns one culled view into an opaque and a transparent list of
// render objects (one per visible renderer and material slot that the shader choice keeps),
// hands the opaque list to the loop of the rendering path, draws the skybox, runs the opaque
// image filters, draws the transparent list and finishes the depth textures. The path loops
// themselves (forward, vertex-lit, deferred) are installed through RenderLoopPasses.

#include "Runtime/Rendering/CameraRenderRecord.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>
#include <map>

class BuildSettings;
class CameraView;
class GraphicsSettings;
class LightmapSettings;
class Texture2D;
class QualitySettings;
struct QualitySetting;
class RenderSettings;
class RenderTexture;
class Shader;
class ShadowMapCache;
struct CullResults;
struct VisibleRendererRecord;
namespace Zelva
{
class Material;
}

enum
{
    kOpaqueQueueEnd = 2501,      // opaque pass: queues [0, 2501)
    kTransparentQueueEnd = 5000, // transparent pass: queues [2501, 5000)
    kBuiltinRenderTextureCount = 15,
    kBuiltinRenderTextureCurrentActive = 1,
    kRenderObjectNoSubShader = 0x7FFF
};

struct RenderObjectData
{
    Zelva::Material* material = nullptr;
    int16_t queue = 0;
    uint16_t subsetIndex = 0;
    // Bits 0-14: sub-shader chosen by the replacement rule (kRenderObjectNoSubShader when none);
    // bit 15: the transform has an odd negative scale.
    uint16_t subShaderAndFlip = kRenderObjectNoSubShader;
    uint16_t materialIndex = 0;
    uint32_t lightmapIndices = 0;
    int32_t staticBatchIndex = 0;
    float distanceKey = 0.0f;
    float viewDepth = 0.0f;
    const VisibleRendererRecord* record = nullptr;
    Shader* shader = nullptr;
    uint16_t distanceSortPriority = 0;
    uint32_t sortingKey = 0;

    int GetSubShaderIndex() const { return subShaderAndFlip & 0x7FFF; }
    bool GetOddNegativeScale() const { return (subShaderAndFlip & 0x8000) != 0; }
};
typedef dynamic_array<RenderObjectData> RenderObjectDataContainer;

class ImageFilters;
namespace ShaderLab
{
class ShaderPassContext;
}

// An object that wants to run at a render queue (halo manager, projectors). The forward and
// vertex-lit loops call RenderRenderable once per pass that covers the hook's queue, before the
// first object of a later queue; a hook without anything to draw keeps the empty body.
class RenderQueueHook
{
public:
    virtual ~RenderQueueHook() = default;
    virtual void RenderRenderable(const CullResults& cullResults, ShaderLab::ShaderPassContext& context)
    {
        (void)cullResults;
        (void)context;
    }
};
typedef std::multimap<int, RenderQueueHook*> RenderQueueHookMap;

// The render-queue hooks, as the camera layer's render manager keeps them: it installs this
// when it is created, and it answers null once it is destroyed. Without it no hook runs. (The
// view being rendered is what the loop and the steps are handed, never looked up.)
struct RenderPipelineCameraHooks
{
    const RenderQueueHookMap* (*renderQueueHooks)() = nullptr;
};
void SetRenderPipelineCameraHooks(const RenderPipelineCameraHooks& hooks);
// Null while no render manager exists.
const RenderQueueHookMap* GetRenderQueueHookMap();

// Sets the device's world matrix with its transform type before a renderer or command buffer
// draws a mesh; bit 2 (odd negative scale) of the type selects inverted face culling.
void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType);

struct RenderLoop
{
    CameraView* camera = nullptr;
    CameraRenderRecord record;
    CullResults* cullResults = nullptr;
    void* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    bool sortOrthographic = false;
    bool skipRenderables = false;
    bool hasReplacementShader = false;
    int queueStart = 0;
    int queueEnd = 0;
    RenderObjectDataContainer opaqueObjects;
    RenderObjectDataContainer transparentObjects;
    RenderTexture* builtinTextures[kBuiltinRenderTextureCount] = {};
    bool previousWireframe = false;
    // The camera's image filters and their temporary targets (owned).
    ImageFilters* imageFilters = nullptr;
};
ImageFilters& GetImageFilters(RenderLoop& loop);
// Runs the view's command buffers of one render event through the loop's record; nothing
// without a view or without the service.
void InvokeCameraRenderEvent(const RenderLoop& loop, int eventType);
// Writes the record's legacy ambient constants into the device's built-in values; nothing
// without ambient. The probe is read from the record where the objects' lighting is set up.
void SetupRecordAmbient(const CameraRenderRecord& record);
// Takes the values of the settings into the record: the ambient of the render settings (none
// when there are none), the quality level's, the light-map, graphics and build settings'
// values (their defaults without them).
void FillRecordSettings(CameraRenderRecord& record, const RenderSettings* render,
                        const QualitySettings* quality, const LightmapSettings* lightmaps,
                        const GraphicsSettings* graphics = nullptr, const BuildSettings* build = nullptr);

// The path loops the dispatch calls; each is installed by the module that builds it. A
// missing forward or vertex-lit loop draws nothing but still clears the target when asked to.
struct RenderLoopPasses
{
    void (*forward)(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool noBatching,
                    bool clearFirst) = nullptr;
    void (*vertexLit)(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque,
                      bool clearFirst) = nullptr;
    // The deferred loops fill forwardObjects with the opaque objects that have no deferred pass.
    void (*deferredShading)(RenderLoop& loop, RenderObjectDataContainer& objects,
                            RenderObjectDataContainer& forwardObjects, RenderTexture*& depthTexture,
                            RenderTexture*& depthNormalsTexture, bool& depthIsCopy) = nullptr;
    void (*deferredLighting)(RenderLoop& loop, RenderObjectDataContainer& objects,
                             RenderObjectDataContainer& forwardObjects, RenderTexture*& depthTexture,
                             RenderTexture*& depthNormalsTexture, bool& depthIsCopy) = nullptr;
    // The depth textures after transparent geometry.
    void (*afterTransparentDepth)(RenderLoop& loop, RenderTexture* depthTexture,
                                  RenderTexture* depthNormalsTexture, bool depthIsCopy,
                                  RenderObjectDataContainer& transparentObjects, Shader* replacementShader,
                                  int replacementTag) = nullptr;
    // Runs the camera's image filters (opaque ones or all) from source into target.
    void (*runImageFilters)(RenderLoop& loop, RenderTexture* target, bool needsRT, bool opaqueOnly,
                            bool usesScreen, bool hdr) = nullptr;
    // Returns a temporary render texture to its pool.
    void (*releaseTempTexture)(RenderTexture* texture) = nullptr;
    // The active render target (what built-in slot 1 reads).
    RenderTexture* (*getActiveRenderTexture)() = nullptr;
};
void SetRenderLoopPasses(const RenderLoopPasses& passes);
const RenderLoopPasses& GetRenderLoopPasses();

// Puts one path loop into its slot of the installed passes; the other slots stay as they are.
template <typename Pass> void InstallRenderLoopPass(Pass RenderLoopPasses::*slot, Pass pass)
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    passes.*slot = pass;
    SetRenderLoopPasses(passes);
}
// Empties the slot only while it still holds this loop: a module removed after another one
// took its slot leaves the newer loop in place.
template <typename Pass> void RemoveRenderLoopPass(Pass RenderLoopPasses::*slot, Pass pass)
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    if (passes.*slot == pass)
        passes.*slot = nullptr;
    SetRenderLoopPasses(passes);
}

RenderLoop* CreateRenderLoop(CameraView& camera);
void DeleteRenderLoop(RenderLoop* loop);

// The render of one culled view on a rendering path (0 vertex-lit, 1 forward, 2 legacy
// deferred lighting, 3 deferred shading).
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cullResults,
                  ShadowMapCache* shadowMapCache, bool skipRenderables);

// The loop's preparation and list building (the start of DoRenderLoop): camera values, the
// replacement state, both lists rebuilt from the visible records.
void PrepareRenderLoop(RenderLoop& loop, CullResults& cullResults, ShadowMapCache* shadowMapCache,
                       bool skipRenderables);

void SetBuiltinTexture(RenderLoop& loop, int type, RenderTexture* texture);
// Slot 1 always answers the active render texture.
RenderTexture* GetBuiltinTexture(const RenderLoop& loop, int type);
void ReleaseBuiltinTextures(RenderLoop& loop);

void RenderImageFiltersStep(RenderLoop& loop, RenderTexture* target, bool opaqueOnly);

// The replacement rule: the sub-shader of `replacement` that draws a material whose shader is
// `materialShader`: 0 without a tag (tag < 0); else the first sub-shader whose value of the
// tag equals the material's override value (overrideValue, -1 for none) or, without one, the
// value in the material shader's active sub-shader. -1 when there is no value or no match.
int ReplacementSubShaderIndex(const Shader* materialShader, const Shader* replacement, int tag,
                              int overrideValue);

// One pass of one render object as the forward and vertex-lit loops sort them.
struct RenderPassSortEntry
{
    const RenderObjectData* object = nullptr;
    int objectIndex = 0;
    int passIndex = 0;
    bool firstPass = false;
};

// The top 8 bits of the distance key's bit pattern: a coarse depth bucket.
uint32_t RenderObjectDepthBucket(float distanceKey);

// Strict orders of the lists; the bucket takes part only with useBucket (the camera's
// opaque depth sorting). Ties of every key fall back to the object index.
bool ForwardOpaquePassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket);
bool ForwardTransparentPassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket);
bool VertexLitOpaquePassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket);
bool VertexLitTransparentPassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket);
// The deferred loops sort the objects themselves; legacy deferred lighting adds the distance
// sort priority as a last key.
bool DeferredObjectLess(const RenderObjectData& a, const RenderObjectData& b, bool useBucket,
                        bool legacyLighting);

// The vertex-lit lists' sort: an introspective sort on the calling thread.
void SortVertexLitPasses(RenderPassSortEntry* entries, size_t count, bool opaque, bool useBucket);
