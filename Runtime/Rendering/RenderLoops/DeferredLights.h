#pragma once
// The light pass of the deferred paths: every light that lights the view is drawn into the
// lighting buffer as the smallest shape that covers it on screen (a quad over its screen
// rectangle, a sphere or a pyramid mesh), its pixels restricted by the stencil classes the
// geometry pass wrote, with its shadow map prepared, rendered or taken from the camera's
// shadow-map cache on the way. The geometry helpers (light volume meshes, viewport quad,
// volume stencil marking) are shared with the legacy deferred lighting loop and the deferred
// reflection probes.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
struct LightRenderData;
class Mesh;
class Texture;
struct CachedShadowMap;
struct ShadowMapRenderData;
struct VisibleLight;
struct VisibleLightList;
namespace ShaderLab
{
class ShaderPassContext;
}
namespace Zelva
{
class Material;
}

// One light of the pass: the light, its shadow casters prepared for this frame (or null) and
// the shadow map an earlier pass of this camera made for it (or null).
struct DeferredLightEntry
{
    const VisibleLight* visibleLight = nullptr;
    ShadowMapRenderData* prepared = nullptr;
    const CachedShadowMap* cached = nullptr;
};

struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries;
    // The main light's entry (visibleLight null when there is no main light); drawn last.
    DeferredLightEntry mainLight;
};

// The lights that light the view, in list order, the main light apart. A light without a
// cached shadow map gets its casters prepared against the receiver bounds when it has a
// shadowed-light record and the quality level has shadows.
void BuildDeferredLightList(DeferredLightList& list, const VisibleLightList& lights, RenderLoop& loop,
                            const MinMaxAABB& receiverBounds);
// Releases every prepared shadow-caster set and empties the list.
void FreeDeferredLightList(DeferredLightList& list);

// How one light is drawn: as a screen quad or a volume mesh, with or without the stencil
// marking of its volume, from inside its volume (far side, depth Greater), and the stencil
// masks of its passes (two for a baked light, drawn with the lightmap fade the second time).
struct DeferredLightShape
{
    bool asQuad = false;
    bool marking = false;
    bool insideVolume = false;
    int passCount = 1;
    uint32_t stencilMasks[2] = {0, 0};
};
DeferredLightShape ComputeDeferredLightShape(const VisibleLight& light);

// _LightMatrix0 of a light: the cookie projection of a spot light, the cookie tiling of a
// directional light, the world-to-light matrix of a point light; the identity for an area
// light (left as it was).
bool ComputeDeferredLightMatrix(const VisibleLight& light, Matrix4x4f& out);

// The stencil states of a light's pass: reads the deferred bit (and the no-lightmap bit for a
// mixed light) and the light's layer bits; with marking it also reads, and clears as it
// draws, the scratch bit the marking set.
GfxStencilState DeferredLightStencilState(bool marking, int bakeType, uint32_t layerBits);
int DeferredLightStencilReference(bool marking, uint32_t mask);

// The three built-in volume meshes, looked up once (and again while they do not resolve).
void LoadLightVolumeMeshes();
// Binds the light's cookie (or the render's default spot cookie) as "_LightTexture0" on the
// material; returns it (null when there is none).
Texture* SetLightCookieTexture(const RenderLoop& loop, const LightRenderData* light, Zelva::Material& material);
// Draws the light's volume mesh, or a quad over its screen rectangle (directional, area or
// asQuad) at the camera's near plane.
void DrawLightGeometry(RenderLoop& loop, const VisibleLight& light, const Vector3f& position,
                       const Matrix4x4f& lightMatrix, bool asQuad, const ChannelAssigns* channels);
// A quad over the viewport rectangle [x0, x1] x [y0, y1] at depth z, each corner carrying its
// camera-space point as the normal (the view ray of the pixel).
void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0,
                      float y1, float z);
// Sets the depth-only state that marks, in stencil bit 4, the pixels whose surface lies inside
// the closed volume drawn next; returns the channel assignments of the pass it set.
const ChannelAssigns* MarkLightVolumeStencil(ShaderLab::ShaderPassContext& context, uint32_t layerBits,
                                             uint32_t baseReference);
// The blend state the marking left behind is replaced by the default one (all channels, One/Zero).
void SetDefaultBlendState();
// The disabled stencil state (all Keep) set with reference 0.
void SetDefaultStencilState();

// The volume meshes as loaded (null while they do not resolve): 0 icosahedron, 1 icosphere,
// 2 pyramid. The reflection pass looks up the cube itself.
Mesh* GetLightVolumeMesh(int which);
// A built-in mesh by name (null when it does not exist).
Mesh* FindBuiltinMesh(const char* name);

// Where one light of a pass is drawn and with what; shared by the deferred shading and the
// legacy lighting loops.
struct DeferredLightPass
{
    RenderLoop* loop = nullptr;
    Zelva::Material* material = nullptr;
    int materialPass = 0;
    // Deferred shading sets _SrcBlend/_DstBlend (1/1 in HDR, 2/0 in LDR); the legacy loop does not.
    bool setBlend = true;
    bool hdr = false;
    int qualityShadows = 2;
    RenderTexture* lightingBuffer = nullptr;
    RenderSurfaceHandle lightingColor;
    RenderSurfaceHandle depth;
    Vector4f fade = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const LayerStencilBits* layerBits = nullptr;
    bool forwardReceivers = false;
    // Called before a light draws to make its target exist and be active (the legacy loop
    // creates its light buffer on the first light); null: the lighting buffer is bound.
    void (*ensureTarget)(DeferredLightPass& pass, bool afterShadowMap) = nullptr;
    void* user = nullptr;
};
void RenderDeferredLight(DeferredLightPass& pass, const DeferredLightEntry& entry,
                         ShaderLab::ShaderPassContext& context);

// The light pass of deferred shading: events 6 and 7 around every light of the list (the main
// light last), into G-buffer target 3 with the deferred shading material's pass 0.
void RenderDeferredLights(RenderLoop& loop, DeferredLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const gbuffer[kGBufferTargetCount],
                          const RenderSurfaceHandle& lightingColor, const RenderSurfaceHandle& depth,
                          const Vector4f& fade, const LayerStencilBits& layerBits, bool forwardReceivers,
                          Zelva::Material& material, bool hdr);
