#pragma once
// The deferred shading loop (the opaque pass of rendering path 3): draws every opaque object
// that has a deferred pass into a geometry buffer of four colour targets sharing the camera
// target's depth-stencil buffer, marks each pixel's lighting class in the stencil buffer,
// runs the camera's lighting events, resolves the lighting target into the camera target
// (LDR) and hands the objects without a deferred pass back for the forward loop.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class BaseRenderer;
class BatchRenderer;
class CameraView;
struct BuiltinShaderSettings;
struct ShaderKeywordSet;
class RenderTexture;
class Shader;
struct VisibleLightList;
namespace ShaderLab
{
class SubShader;
}
namespace Zelva
{
class Material;
}

enum
{
    kGBufferTargetCount = 4,
    kGBufferStencilDeferred = 0x80,
    kGBufferStencilNoLightmapOrProbes = 0x40,
    kGBufferStencilBeyondShadowDistance = 0x20,
    kGBufferStencilWriteMask = 0xEF,
    kLayerStencilBitCount = 4,
    // Built-in render texture types of the G-buffer targets (target i is 10 + i).
    kBuiltinRenderTextureGBuffer0 = 10,
    kBuiltinRenderTextureDepthNormals = 4,
    kBuiltinRenderTextureDeferredDepth = 5
};

// The stencil bits of layers some light does not light: the first four such layers (lowest
// first) get bits 3, 2, 1 and 0; every other layer -1. count keeps counting past four.
struct LayerStencilBits
{
    int8_t bits[32];
    uint32_t excludedMask = 0;
    int count = 0;
};
// From the culling masks of the scene's lights (a zero mask takes no part).
LayerStencilBits BuildLayerStencilBits(const uint32_t* cullingMasks, int count);
// From the light manager's list (no manager: no excluded layer).
LayerStencilBits BuildSceneLayerStencilBits(const RenderLoop& loop);
// The stencil bits of the layers a light with this culling mask does not light.
uint32_t LightLayerStencilBits(const LayerStencilBits& bits, uint32_t cullingMask);
// The G-buffer's stencil reference of an object.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool inShadowRange, int layerBit);
// The render-texture format of G-buffer target i (2 and 3 use ARGB2101010 when supported).
int GBufferTargetFormat(int index);

// The process-wide deferred shading material, kept on the graphics settings' shader (null
// without settings, when none is configured or it has too few passes).
Zelva::Material* GetDeferredShadingMaterial(const GraphicsSettings* settings);

// Pieces the deferred shading and legacy deferred lighting loops share.
// Brings the process-wide material of a built-in shader setting up to date (made, or moved to
// the setting's shader); null when the setting has no usable shader.
Zelva::Material* UpdateDeferredMaterial(const BuiltinShaderSettings& setting, Zelva::Material*& slot,
                                        int passCount);
// What the object-by-object passes re-apply only when it changes: material, shader, property
// block, pass key, lightmaps and LOD fade (with the transform's handedness).
struct DeferredObjectState
{
    Zelva::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t propertyHash = 0;
    uint32_t passKey = 0xFFFFFFFFu;
    uint32_t lightmaps = 0;
    float fade = -1.0f;
    // True when the object differs from the last one (the batch was flushed and the object's
    // fade and handedness set); a fade that only fails to match flushes the batch.
    bool Update(const RenderObjectData& object, uint32_t objectPropertyHash, BatchRenderer& batch,
                ShaderKeywordSet& keywords);
};
// The camera's current target texture (null: the back buffer).
RenderTexture* CurrentCameraTarget(const CameraView& camera);
// The first sub-shader with a pass of the light mode, -1 when there is none.
int FirstSubShaderWithPass(const Shader* shader, int lightMode);
// The object's sub-shader (its own choice, else the first with such a pass) when it has a
// pass of the light mode; null otherwise.
const ShaderLab::SubShader* ObjectSubShaderWithPass(const RenderObjectData& object, int lightMode);
// False when the object lies wholly beyond the shadow distance: its view depth and the depth
// of its nearest bounds corner are both beyond it.
bool ObjectInShadowRange(const RenderObjectData& object, const Matrix4x4f& view, float shadowDistance);
// Lit by light probes: uses probes under the scene's probe set-up and has no lightmap.
bool ObjectProbeLit(const RenderLoop& loop, const BaseRenderer& renderer, bool lightmapped);
// Starts sorting the records [first, last) in place into the deferred order, spread over up
// to four jobs beside the calling thread from 64 records on; the records may be read once
// `fence` (the clean-up job's) is synced. legacyLighting adds the distance sort priority key.
void SortDeferredObjects(RenderObjectData* first, RenderObjectData* last, bool depthBuckets,
                         bool legacyLighting, JobFence& fence);
// The index list 0..n-1 over the objects.
void MakeDeferredIndexList(size_t count, dynamic_array<int>& order);
// The lights of the loop's cull results (an empty list without them).
const VisibleLightList& DeferredLoopLights(const RenderLoop& loop);
// Whether forward-only objects go into the depth buffer after the geometry pass: the device
// samples depth, and the main light is a shadowed directional light or the camera wants a
// depth texture.
bool WantsForwardObjectsDepth(const CameraView& camera, const struct VisibleLight* mainLight);
// The end of a deferred loop: the view matrix from the loop, no face-winding flip, plain
// handedness.
void RestoreDeferredLoopState(RenderLoop& loop);
// Grows the receiver box by 0.01 on every side unless nothing was added to it.
void GrowReceiverBounds(MinMaxAABB& bounds);
// zelva_ShadowFadeCenterAndType from the camera's fade sphere; returns the fade vector
// F = (0, far / shadowDistance, fade scale, fade bias).
Vector4f SetupDeferredShadowFade(const CameraView& camera);
// zelva_Ambient: the render settings' flat ambient, made linear in linear colour space.
ColorRGBAf DeferredAmbientColor(const ColorRGBAf& flatAmbient, bool linear);
void SetupDeferredAmbient(const RenderLoop& loop);
// Whether the device copies the depth buffer into "Deferred Depth" after the geometry pass.
bool DeviceMakesDeferredDepthCopy();
// The copy (built-in type 5); depthCopied is set. Null when the pool gives no texture.
RenderTexture* MakeDepthCopy(RenderLoop& loop, RenderTexture* cameraTarget, bool& depthCopied);
// Binds the texture as "_CameraDepthTexture" with its size, texel size and scale (1, 1).
void BindCameraDepthTexture(RenderTexture* depthTexture);
// Draws forward-only objects with their shadow-caster passes into the depth buffer: all of
// them when the camera wants a depth texture, else the shadow receivers.
void RenderForwardObjectsDepth(RenderLoop& loop, const RenderObjectDataContainer& forwardObjects,
                               RenderSurfaceHandle color, RenderTexture* colorTexture,
                               RenderSurfaceHandle depth, bool depthTextureWanted);
// The depth-normals texture ("Camera DepthNormals", built-in type 4) from the shader
// "Hidden/Internal-CombineDepthNormals"; null without that shader.
RenderTexture* CombineDepthNormals(RenderLoop& loop);
// Adds the reflections buffer into the lighting target with the reflections material's pass 1.
void ComposeReflections(RenderLoop& loop, RenderTexture* reflections, RenderTexture* lighting,
                        RenderSurfaceHandle lightingColor, RenderSurfaceHandle depth, bool hdr);

// The loop. Outputs are reset at entry; forwardObjects receives the objects without a
// deferred pass in sorted order; depthResult is G-buffer target 0.
void RenderDeferredShading(RenderLoop& loop, RenderObjectDataContainer& objects,
                           RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                           RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                           bool& depthCopied);

// Installs the loop in the render-loop dispatch (player start-up) and removes it.
void InstallDeferredShadingRenderLoop();
void RemoveDeferredShadingRenderLoop();
