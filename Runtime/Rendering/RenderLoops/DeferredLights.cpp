/*
 * Draws the lights of a deferred view into the lighting buffer one after another, each as a light
 * volume or a screen quad. BuildDeferredLightList picks the lights and finds or prepares their
 * shadows, RenderDeferredLights sets the shared device state and sends the entries through
 * RenderDeferredLight, and FreeDeferredLightList gives the prepared shadows back afterwards. For
 * one light the order is keyword and cookie, shadow map, target, optional stencil marking, then
 * one or two shaded passes. DeferredLightPass carries the settings common to the lights of a run.
 * The IDs of the built-in meshes and the default cookie persist between calls.
 */
#include "Runtime/Rendering/RenderLoops/DeferredLights.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <cmath>
#include <cstring>

namespace
{
enum
{
    kLightMeshClassID = 43,
    kLightCompareEqual = 3,
    kLightCompareLessEqual = 4,
    kLightCompareGreater = 5,
    kLightCompareNotEqual = 6,
    kLightCompareAlways = 8,
    kLightStencilKeep = 0,
    kLightStencilZero = 1,
    kLightStencilInvert = 5,
    kLightCullOff = 0,
    kLightCullFront = 1,
    kLightCullBack = 2,
    kLightBlendZero = 0,
    kLightBlendOne = 1,
    kLightBlendDstColor = 2,
    // The stencil bit that volume marking flips and the shaded passes of a marked light test and
    // clear again. It must not hold lasting data, since the next marked light reuses it.
    kLightStencilScratchBit = 0x10,
    kLightEventBeforeLighting = 6,
    kLightEventAfterLighting = 7
};

// The order is fixed by DrawLightGeometry: 0 is the coarse mesh for point lights that are small on
// screen, 1 the finer one for large ones, 2 the spot light's volume. The instance IDs below use
// the same indices.
const char* const kLightVolumeMeshNames[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
int32_t s_LightVolumeMeshIDs[3] = {0, 0, 0};
int32_t s_LightDefaultSpotCookieID = 0;
bool s_LightDefaultSpotCookieLooked = false;

// Does nothing without a device or when the name is no built-in matrix, so callers need no check
// of their own.
void LightSetBuiltinMatrix(const char* name, const Matrix4x4f& value)
{
    int slot = -1;
    if (IsGfxDevice() && FindBuiltinMatrixParam(name, &slot))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(slot, value);
}

// This ID is the key of the shadow map cache. Looking up a map in BuildDeferredLightList and
// adding one in LightSetupLightShadows both go through here, so the two stay in step.
int LightInstanceIDOf(const VisibleLight& light)
{
    return light.data != nullptr ? light.data->instanceID : 0;
}

// A light without data counts as full strength, which makes the 1 - strength sent to the shaders
// 0.
float LightShadowStrengthOf(const VisibleLight& light)
{
    return light.data != nullptr ? light.data->shadows.m_Strength : 1.0f;
}

int LightShadowTypeOf(const VisibleLight& light)
{
    if (light.data != nullptr)
        return light.data->shadows.m_Type;
    return light.hasShadows ? 1 : 0;
}

// The light transform's local-to-world matrix without scale: the inverse of the rigid
// world-to-light matrix the light keeps.
Matrix4x4f LightLocalToWorld(const VisibleLight& light)
{
    Matrix4x4f world;
    // A matrix that cannot be inverted still gives a usable result: the light keeps its position
    // but loses its rotation.
    if (!Matrix4x4f::Invert_Full(light.worldToLocal, world))
    {
        world.SetIdentity();
        world.SetPosition(light.position);
    }
    return world;
}

// Accepts null, so the end of a light can call it whether or not a texture is left to return.
void LightReleaseTemp(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

// Four offsets of half a texel towards the corners of a texel, for filtering the shadow map. A
// 1024 wide map gives x = 0.5 / 1024, about 0.00049. A missing texture counts as 1 by 1, which
// keeps the division valid.
void LightSetShadowOffsets(RenderTexture* texture)
{
    const float w = texture != nullptr && texture->GetWidth() > 0 ? float(texture->GetWidth()) : 1.0f;
    const float h = texture != nullptr && texture->GetHeight() > 0 ? float(texture->GetHeight()) : 1.0f;
    const float x = 0.5f / w;
    const float y = 0.5f / h;
    SetDeviceBuiltinVector("_ShadowOffsets0", Vector4f(-x, -y, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets1", Vector4f(x, -y, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets2", Vector4f(-x, y, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets3", Vector4f(x, y, 0.0f, 0.0f));
}

// What the light's shadow step left: the texture bound and whether it goes back to the pool
// at the end of the light.
struct LightShadowResult
{
    bool hasShadows = false;
    // Null when the light has no shadow map or when the cache has taken it over; releasing it then
    // would pull the texture away from its later users.
    RenderTexture* releaseAtEnd = nullptr;
};

// Gets the light's shadow map from the cache or renders it now, binds it to the material and
// settles who owns it. It has to run before the lighting target is bound, since rendering a map
// changes the active target. The saved matrices are the caller's and are put back once the map is
// bound.
LightShadowResult LightSetupLightShadows(DeferredLightPass& pass, const DeferredLightEntry& entry,
                                         ShaderLab::ShaderPassContext& context, const Matrix4x4f& savedView,
                                         const Matrix4x4f& savedProjection)
{
    LightShadowResult result;
    const VisibleLight& light = *entry.visibleLight;
    RenderLoop& loop = *pass.loop;
    CameraView& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    // The keywords are reset even when there is nothing to render, because the previous light may
    // have left its shadow variant switched on.
    if ((entry.prepared == nullptr && entry.cached == nullptr) || pass.qualityShadows == 0)
    {
        SetShadowsOffKeywords(context);
        return result;
    }
    // Shadow quality 1 lowers any other shadow type to type 1, so type 2 becomes 1, while type 0
    // stays 0.
    int shadowType = LightShadowTypeOf(light);
    if (pass.qualityShadows == 1 && shadowType != 0)
        shadowType = 1;
    SetShadowKeywords(context, light.type, shadowType, false, true, loop.record.quality);
    device.SetViewMatrix(loop.worldToCamera);
    SetDefaultStencilState();

    CachedShadowMap record;
    // A cached map is used as it is, with its matrices and splits; only a prepared one is rendered
    // here and has its record filled from the preparation.
    if (entry.cached != nullptr)
    {
        record = *entry.cached;
        if (light.type == kLightPoint && light.data != nullptr)
        {
            const Vector3f p = light.position;
            SetDeviceBuiltinVector("_LightPositionRange",
                                   Vector4f(p.x, p.y, p.z, light.range > 0.0f ? 1.0f / light.range : 0.0f));
        }
    }
    else
    {
        record.shadowMap = CreateAndRenderShadowMap(*entry.prepared, context);
        record.cascadeCount = entry.prepared->cascadeCount;
        for (int i = 0; i < 4; ++i)
        {
            record.worldToShadow[i] = entry.prepared->worldToShadow[i];
            record.splitSpheres[i] = entry.prepared->splitSpheres[i];
        }
        std::memcpy(record.splitDistances, entry.prepared->splitDistances, sizeof(record.splitDistances));
        if (light.type == kLightPoint)
        {
            const Vector3f p = light.position;
            SetDeviceBuiltinVector("_LightPositionRange",
                                   Vector4f(p.x, p.y, p.z, light.range > 0.0f ? 1.0f / light.range : 0.0f));
        }
    }
    if (record.shadowMap == nullptr)
    {
        SetShadowsOffKeywords(context);
        return result;
    }

    const bool stereo = camera.GetStereoEnabled();
    RenderTexture* bound = record.shadowMap;
    // x is the light left in full shadow: a strength of 0.8 gives 0.2. RenderDeferredLight writes
    // this vector again for each shaded pass.
    SetDeviceBuiltinVector("_LightShadowData",
                           Vector4f(1.0f - LightShadowStrengthOf(light), 0.0f, 0.0f, 0.0f));
    if (light.type == kLightDirectional)
    {
        LightSetBuiltinMatrix("_World2Shadow", record.worldToShadow[0]);
        SetShadowReceiverParams(record.worldToShadow, record.cascadeCount, record.splitDistances,
                                record.splitSpheres, context);
        // Outside stereo a fresh map is collected into a screen-space texture, which replaces it
        // in the record before the record is offered to the cache, so a cached one needs no second
        // collection. In stereo the record keeps the original map, so the collection is repeated
        // for each use and its result lives only until the end of the light.
        if (stereo || entry.cached == nullptr)
        {
            if (RenderTexture* collected =
                    CollectScreenSpaceShadows(camera, light, record.shadowMap, shadowType, context))
            {
                bound = collected;
                if (stereo)
                    result.releaseAtEnd = collected;
                else
                {
                    // The original map has been read by now and nothing refers to it after the
                    // record changes, so it can go back at once. A cached map belongs to the cache
                    // and is left alone.
                    if (entry.cached == nullptr && collected != record.shadowMap)
                        LightReleaseTemp(record.shadowMap);
                    record.shadowMap = collected;
                }
            }
        }
    }
    else if (light.type == kLightSpot)
    {
        LightSetBuiltinMatrix("_World2Shadow", record.worldToShadow[0]);
    }

    if (entry.cached == nullptr)
    {
        // The map is worth keeping only if something will read it later: another stereo use or
        // forward receivers. A directional light's map is not kept for forward receivers when
        // screen-space shadows are not in use.
        const bool handOn = stereo || (pass.forwardReceivers &&
                                       !(light.type == kLightDirectional && !UsesScreenSpaceShadows()));
        const bool added = handOn && loop.shadowMapCache != nullptr &&
                           loop.shadowMapCache->Add(LightInstanceIDOf(light), record);
        // If the cache did not take the map, this light still owns it. It is normally still bound
        // for drawing and so released at the end; in stereo the collected texture already holds
        // that place and is the one bound, so the original map is released here.
        if (!added)
        {
            if (result.releaseAtEnd == nullptr)
                result.releaseAtEnd = record.shadowMap;
            else
                LightReleaseTemp(record.shadowMap);
        }
    }
    // The offsets must come from the texture that is really bound, which may be the collected one
    // with a different size from the shadow map.
    LightSetShadowOffsets(bound);
    pass.material->SetTexture(ShaderLab::FastPropertyName("_ShadowMapTexture"), bound);

    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetInvertProjectionMatrix(false);
    result.hasShadows = true;
    return result;
}

// Binds only when color or depth differ from the active surfaces, so a run of lights without
// shadows does not set the same target again and again.
void LightBindLightingTarget(DeferredLightPass& pass)
{
    GfxDevice& device = GetGfxDevice();
    if (device.GetActiveRenderColorSurface(0) == pass.lightingColor &&
        device.GetActiveRenderDepthSurface() == pass.depth)
        return;
    RenderTexture* textures[1] = {pass.lightingBuffer};
    RenderTexture::SetActive(1, &pass.lightingColor, pass.depth, textures, 0, -1, 0);
}
} // namespace

// Fills the list with entries that point into the given lights, so those must outlive it. Clearing
// here does not call ReleaseShadowMap; a list that was used before has to pass through
// FreeDeferredLightList first.
void BuildDeferredLightList(DeferredLightList& list, const VisibleLightList& lights, RenderLoop& loop,
                            const MinMaxAABB& receiverBounds)
{
    list.entries.clear_dealloc();
    list.mainLight = DeferredLightEntry();
    const int qualityShadows = loop.record.qualityShadows;
    // The main light sits at index 0 and is kept out of the entries, to be drawn last. The check
    // for an empty list also keeps the size minus first below from wrapping around.
    const size_t first = lights.hasMainLight && !lights.lights.empty() ? 1u : 0u;
    list.entries.reserve(lights.lights.size() - first);
    auto prepare = [&](const VisibleLight& light)
    {
        DeferredLightEntry entry;
        entry.visibleLight = &light;
        if (loop.shadowMapCache != nullptr)
            entry.cached = loop.shadowMapCache->Find(LightInstanceIDOf(light));
        // Preparing is skipped when the cache already has the map, when the light casts no shadow
        // or when quality turns shadows off. An entry therefore has a cached map, a prepared one
        // or neither, never both.
        if (entry.cached == nullptr && light.shadowedLight != nullptr && qualityShadows != 0 &&
            loop.cullResults != nullptr)
            entry.prepared = PrepareShadowMap(*loop.cullResults, loop.camera, light, receiverBounds);
        return entry;
    };
    for (size_t i = first; i < lights.lights.size(); ++i)
        if (lights.lights[i].lightsView)
            list.entries.push_back(prepare(lights.lights[i]));
    if (first == 1)
        list.mainLight = prepare(lights.lights[0]);
}

// Gives back the prepared shadows only; cached maps stay with the cache. Afterwards the list is
// empty and can be built again.
void FreeDeferredLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        ReleaseShadowMap(entry.prepared);
    ReleaseShadowMap(list.mainLight.prepared);
    list.entries.clear_dealloc();
    list.mainLight = DeferredLightEntry();
}

// Chooses the geometry from how the light meets the near and far planes. A point light that
// crosses only the near plane gives insideVolume, so its back faces are drawn; one that crosses
// neither is marked in the stencil if its bake type is 0; one that crosses both has no usable
// faces and becomes a quad, as a directional light always does.
DeferredLightShape ComputeDeferredLightShape(const VisibleLight& light)
{
    DeferredLightShape shape;
    const bool local = light.type == kLightSpot || light.type == kLightPoint;
    shape.asQuad = (light.intersectsNear && light.intersectsFar) || light.type == kLightDirectional;
    shape.marking = !light.intersectsNear && !light.intersectsFar && light.lightmapBakeType == 0 && local;
    shape.insideVolume = light.intersectsNear && !light.intersectsFar && local;
    switch (light.lightmapBakeType)
    {
    case 1:
        shape.passCount = 1;
        shape.stencilMasks[0] = kGBufferStencilNoLightmapOrProbes;
        break;
    case 2:
        shape.passCount = 2;
        shape.stencilMasks[0] = kGBufferStencilNoLightmapOrProbes;
        shape.stencilMasks[1] = 0;
        break;
    default:
        shape.passCount = 1;
        shape.stencilMasks[0] = 0;
        break;
    }
    return shape;
}

// Builds the matrix from world space to cookie coordinates. For an unknown type it returns false
// and leaves out untouched, and the caller then keeps the matrix it had.
bool ComputeDeferredLightMatrix(const VisibleLight& light, Matrix4x4f& out)
{
    const Matrix4x4f& L = light.worldToLocal;
    Matrix4x4f t, s, ts;
    t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.type)
    {
    case kLightSpot:
    {
        // Without light data the cotangent comes from the full angle in degrees: 90 gives a half
        // angle of 45 and a cotangent of 1.
        const float cotan = light.data != nullptr
                                ? light.data->cotanHalfSpotAngle
                                : 1.0f / std::tan(light.spotAngle * 0.5f * 3.14159265f / 180.0f);
        Matrix4x4f p, tp, tps;
        p.SetPerspectiveCotan(cotan, 0.0f, light.range);
        // The half scale puts the cone's edge at 0.5 from the center after the divide by w, and
        // the translation moves the result into the range 0 to 1 with the axis at 0.5.
        s.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        MultiplyMatrices4x4(&t, &p, &tp);
        MultiplyMatrices4x4(&tp, &s, &tps);
        MultiplyMatrices4x4(&tps, &L, &out);
        return true;
    }
    case kLightDirectional:
    {
        const float size = light.data != nullptr ? light.data->cookieSize : 10.0f;
        // With a cookie size of 10 the factor is 0.1, so light-space x from -5 to 5 maps to 0 to
        // 1. Size 0 gives factor 0 and puts each point at the cookie's center instead of dividing
        // by zero.
        const float inv = size != 0.0f ? 1.0f / size : 0.0f;
        s.SetScale(Vector3f(inv, inv, 0.0f));
        MultiplyMatrices4x4(&t, &s, &ts);
        MultiplyMatrices4x4(&ts, &L, &out);
        return true;
    }
    case kLightPoint:
        out = L;
        return true;
    default:
        return false;
    }
}

// The state for the shaded passes. The comparison is for equality under the read mask, and
// DeferredLightStencilReference leaves the layer bits out, so a pixel that carries one of them is
// not lit.
GfxStencilState DeferredLightStencilState(bool marking, int bakeType, uint32_t layerBits)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    uint32_t read = (bakeType == 1 ? 0xC0u : 0x80u) | layerBits;
    if (marking)
        read |= kLightStencilScratchBit;
    stencil.readMask = uint8_t(read);
    stencil.writeMask = marking ? uint8_t(kLightStencilScratchBit) : uint8_t(0xFF);
    stencil.stencilFuncFront = stencil.stencilFuncBack = kLightCompareEqual;
    // A marked light zeroes the scratch bit on pass, fail and depth fail alike, and the write mask
    // confines this to that bit. The volume thus clears its own marks while it shades, and the
    // next light starts without them.
    const uint8_t op = marking ? uint8_t(kLightStencilZero) : uint8_t(kLightStencilKeep);
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
    return stencil;
}

// Must agree with the read mask above: a marked light with mask 0 gives 0x80 + 0x10 = 0x90. The
// parts are added, so a mask containing 0x80 or 0x10 would carry into other bits.
int DeferredLightStencilReference(bool marking, uint32_t mask)
{
    return int(mask + 0x80u + (marking ? uint32_t(kLightStencilScratchBit) : 0u));
}

Mesh* FindBuiltinMesh(const char* name)
{
    PPtr<Mesh> mesh;
    mesh.SetInstanceID(GetBuiltinResourceManager().FindResourceID(kLightMeshClassID, name));
    return mesh;
}

// Meshes are kept by instance ID, so one that has been destroyed shows up as null and is looked up
// again. A mesh that is not found leaves ID 0 and is tried again on the next call.
void LoadLightVolumeMeshes()
{
    for (int i = 0; i < 3; ++i)
    {
        if (static_cast<Mesh*>(PPtr<Mesh>::FromInstanceID(s_LightVolumeMeshIDs[i])) != nullptr)
            continue;
        Mesh* mesh = FindBuiltinMesh(kLightVolumeMeshNames[i]);
        s_LightVolumeMeshIDs[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

Mesh* GetLightVolumeMesh(int which)
{
    return which >= 0 && which < 3 ? PPtr<Mesh>::FromInstanceID(s_LightVolumeMeshIDs[which]) : nullptr;
}

// Binds the light's own cookie or else the default one, whatever the light type, and returns it
// because the caller changes its mip bias. The result can be null when neither exists.
Texture* SetLightCookieTexture(const RenderLoop& loop, const LightRenderData* light, Zelva::Material& material)
{
    Texture* cookie = light != nullptr ? LightTexture(light->cookieID) : nullptr;
    if (cookie == nullptr)
    {
        // The default is taken from the record once and kept while it is alive; as long as the
        // record has none, each call asks again.
        if (!s_LightDefaultSpotCookieLooked ||
            static_cast<Texture*>(PPtr<Texture>::FromInstanceID(s_LightDefaultSpotCookieID)) == nullptr)
        {
            Texture2D* fallback = loop.record.defaultSpotCookie;
            s_LightDefaultSpotCookieID = fallback != nullptr ? fallback->GetInstanceID() : 0;
            s_LightDefaultSpotCookieLooked = fallback != nullptr;
        }
        cookie = PPtr<Texture>::FromInstanceID(s_LightDefaultSpotCookieID);
    }
    material.SetTexture(ShaderLab::FastPropertyName("_LightTexture0"), cookie);
    return cookie;
}

// Draws a rectangle given in viewport coordinates, 0 to 1 on each axis. The normal channel carries
// the camera-space point of each corner at distance z, which interpolates to a view ray per pixel;
// z does not affect the vertices themselves. The device's matrices are put back when the saved
// state leaves its scope.
void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0,
                      float y1, float z)
{
    if (loop.camera == nullptr || channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const CameraView& camera = *loop.camera;
    DeviceViewProjectionMatricesState saved(device);
    const Vector3f corners[4] = {Vector3f(x0, y0, z), Vector3f(x0, y1, z), Vector3f(x1, y1, z),
                                 Vector3f(x1, y0, z)};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = camera.ViewportToCameraPoint(corners[i]);
    LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), false, device);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateVertex(corners[i].x, corners[i].y, 0.0f);
    }
    device.ImmediateEnd();
}

// The given channels serve only the quad; the volumes bind position and normal themselves. A
// volume mesh that could not be loaded draws nothing.
void DrawLightGeometry(RenderLoop& loop, const VisibleLight& light, const Vector3f& position,
                       const Matrix4x4f& lightMatrix, bool asQuad, const ChannelAssigns* channels)
{
    const bool volume = !asQuad && (light.type == kLightPoint || light.type == kLightSpot);
    if (!volume)
    {
        // Slightly beyond the near plane, so that the rays do not start exactly on it. The
        // rectangle is stored as x, y, width and height: 0.25, 0.5, 0.5, 0.25 covers x 0.25 to
        // 0.75 and y 0.5 to 0.75.
        const float nearPlane = loop.camera != nullptr ? loop.camera->GetProjectionNear() * 1.001f : 0.0f;
        const float* r = light.screenRect;
        DrawViewportQuad(loop, channels, r[0], r[0] + r[2], r[1], r[1] + r[3], nearPlane);
        return;
    }
    ChannelAssigns meshChannels;
    const bool generic = GetGraphicsCaps().useGenericAttributesForImmediate;
    meshChannels.Bind(kShaderChannelVertex, generic ? 12 : 0);
    meshChannels.Bind(kShaderChannelNormal, generic ? 13 : 2);
    Matrix4x4f matrix;
    Mesh* mesh = nullptr;
    if (light.type == kLightPoint)
    {
        matrix.SetScale(Vector3f(light.range, light.range, light.range));
        matrix.SetPosition(position);
        // A light taller than a quarter of the viewport gets the finer mesh, where the coarse
        // outline would cover noticeably more or fewer pixels.
        mesh = GetLightVolumeMesh(light.screenRect[3] > 0.25f ? 1 : 0);
    }
    else
    {
        const float cotan = light.data != nullptr ? light.data->cotanHalfSpotAngle : 1.0f;
        // Range divided by the cotangent is range times the tangent of the half angle, the cone's
        // radius at its far end. Range 10 with a 90 degree cone gives 10, with a 60 degree cone
        // about 5.8.
        const float side = cotan != 0.0f ? light.range / cotan : light.range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, light.range));
        MultiplyMatrices4x4(&lightMatrix, &scale, &matrix);
        mesh = GetLightVolumeMesh(2);
    }
    if (mesh != nullptr)
        DrawUtil::DrawMesh(meshChannels, *mesh, matrix, -1);
}

// Needed after marking, which turns color writes off.
void SetDefaultBlendState()
{
    GfxDevice& device = GetGfxDevice();
    GfxBlendState blend;
    device.SetBlendState(device.CreateBlendState(blend));
}

void SetDefaultStencilState()
{
    GfxDevice& device = GetGfxDevice();
    GfxStencilState stencil;
    stencil.stencilEnable = 0;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kLightCompareAlways;
    device.SetStencilState(device.CreateStencilState(stencil), 0);
}

// Marks the pixels whose surface lies inside the light's volume. Both faces are drawn without
// color or depth writes, and each face that fails the depth test inverts the scratch bit. A
// surface inside fails only the back face and ends up set; one in front of the volume fails both
// and is clear again; one behind it fails none.
const ChannelAssigns* MarkLightVolumeStencil(ShaderLab::ShaderPassContext& context, uint32_t layerBits,
                                             uint32_t baseReference)
{
    GfxDevice& device = GetGfxDevice();
    Zelva::Material* material = Zelva::Material::GetDefault();
    const ChannelAssigns* channels =
        material != nullptr ? material->SetPassSlow(0, context, GetGlobalPassKeywords(), 0, false) : nullptr;
    // The states follow SetPassSlow so that they replace what the material's pass sets.
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0;
    blend.srcBlend = kLightBlendOne;
    blend.dstBlend = kLightBlendZero;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = kLightCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kLightCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kLightStencilScratchBit;
    stencil.stencilFuncFront = stencil.stencilFuncBack =
        layerBits == 0 ? kLightCompareAlways : kLightCompareNotEqual;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kLightStencilKeep;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kLightStencilKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kLightStencilInvert;
    device.SetStencilState(device.CreateStencilState(stencil), int(layerBits | baseReference));
    return channels;
}

void RenderDeferredLight(DeferredLightPass& pass, const DeferredLightEntry& entry,
                         ShaderLab::ShaderPassContext& context)
{
    if (entry.visibleLight == nullptr || pass.loop == nullptr || pass.loop->camera == nullptr ||
        pass.material == nullptr)
        return;
    const VisibleLight& light = *entry.visibleLight;
    RenderLoop& loop = *pass.loop;
    GfxDevice& device = GetGfxDevice();
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    // 1-2. The light's world matrix and keyword.
    const Matrix4x4f world = LightLocalToWorld(light);
    const Vector3f position = world.GetPosition();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    // Clears the whole range of light keywords first, so that just this light's variant is active
    // and nothing remains from the previous light.
    for (int bit = kLightKeywordSpot; bit <= kLightKeywordPointCookie; ++bit)
        keywords.Disable(bit);
    if (light.data != nullptr)
        keywords.Enable(light.data->keyword);
    else
        keywords.Enable(light.type == kLightSpot    ? kLightKeywordSpot
                        : light.type == kLightPoint ? kLightKeywordPoint
                                                    : kLightKeywordDirectional);

    // 3-4. Cookie projection and cookie.
    Matrix4x4f lightMatrix;
    if (ComputeDeferredLightMatrix(light, lightMatrix))
        LightSetBuiltinMatrix("_LightMatrix0", lightMatrix);
    Texture* cookie = SetLightCookieTexture(*pass.loop, light.data, *pass.material);
    const float cookieBias = cookie != nullptr ? cookie->GetMipMapBias() : 0.0f;
    // The strong negative bias makes sampling pick the sharpest mip level, as coordinate jumps at
    // depth edges would otherwise select blurred ones. The texture is shared with other users, so
    // the old bias must be restored before leaving.
    if (cookie != nullptr)
        cookie->SetMipMapBias(-8.0f);

    // 5. Shape and per-light values.
    const DeferredLightShape shape = ComputeDeferredLightShape(light);
    if (globals != nullptr)
    {
        globals->SetFloat(PropertyNameToID("_LightAsQuad"), shape.asQuad ? 1.0f : 0.0f);
        // A range of 10 gives 0.01; a range of 0 gives 0 rather than a division by zero.
        const float invRangeSq = light.range > 0.0f ? 1.0f / (light.range * light.range) : 0.0f;
        globals->SetVector(PropertyNameToID("_LightPos"),
                           Vector4f(position.x, position.y, position.z, invRangeSq));
        const Vector3f forward = world.GetAxisZ();
        globals->SetVector(PropertyNameToID("_LightDir"), Vector4f(forward.x, forward.y, forward.z, 0.0f));
        const ColorRGBAf& c = light.color;
        globals->SetVector(PropertyNameToID("_LightColor"), Vector4f(c.r, c.g, c.b, c.a));
    }
    pass.material->SetTexture(ShaderLab::FastPropertyName("_LightTextureB0"), GetAttenuationTexture());

    // 6. Shadows.
    const LightShadowResult shadows =
        LightSetupLightShadows(pass, entry, context, savedView, savedProjection);
    const float shadowFade = 1.0f - (light.data != nullptr ? LightShadowStrengthOf(light) : 1.0f);

    // 7. The target.
    if (pass.ensureTarget != nullptr)
        pass.ensureTarget(pass, shadows.hasShadows || entry.prepared != nullptr);
    else
        LightBindLightingTarget(pass);

    // 9-10. Volume marking.
    const uint32_t layerBits =
        pass.layerBits != nullptr ? LightLayerStencilBits(*pass.layerBits, light.cullingMask) : 0u;
    if (shape.marking)
    {
        const ChannelAssigns* channels = MarkLightVolumeStencil(context, layerBits, 0xC0);
        DrawLightGeometry(loop, light, position, world, false, channels);
        SetDefaultBlendState();
    }

    // 11. The passes.
    const Vector4f& F = pass.fade;
    GfxRasterState raster;
    // When the camera may be inside the volume, its front faces can be cut off by the near plane.
    // The back faces are drawn instead, with the depth test reversed so that only surfaces in
    // front of them are lit.
    raster.cullMode = shape.insideVolume ? kLightCullFront : kLightCullBack;
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = shape.insideVolume ? kLightCompareGreater : kLightCompareLessEqual;
    const DeviceStencilState* stencil = device.CreateStencilState(
        DeferredLightStencilState(shape.marking, light.lightmapBakeType, layerBits));
    for (int i = 0; i < shape.passCount; ++i)
    {
        // The last two fade values go to just one of the two vectors: to the shadow data in the
        // first pass, to the light-map fade in the second. Lights with a single pass use the first
        // arrangement.
        SetDeviceBuiltinVector("zelva_LightmapFade",
                               i == 0 ? Vector4f(F.x, F.y, 0.0f, 0.0f) : Vector4f(F.x, F.y, F.z, F.w));
        SetDeviceBuiltinVector("_LightShadowData", i == 0 ? Vector4f(shadowFade, F.y, F.z, F.w)
                                                          : Vector4f(shadowFade, F.y, 0.0f, 0.0f));
        // With HDR the lights add up; without it each one multiplies the buffer, so 0.5 over 0.5
        // leaves 0.25. The factors must be set before SetPassSlow applies the material.
        if (pass.setBlend)
        {
            pass.material->SetFloat(ShaderLab::FastPropertyName("_SrcBlend"),
                                    pass.hdr ? float(kLightBlendOne) : float(kLightBlendDstColor));
            pass.material->SetFloat(ShaderLab::FastPropertyName("_DstBlend"),
                                    pass.hdr ? float(kLightBlendOne) : float(kLightBlendZero));
        }
        const ChannelAssigns* channels =
            pass.material->SetPassSlow(pass.materialPass, context, keywords, 0, false);
        device.SetStencilState(stencil, DeferredLightStencilReference(shape.marking, shape.stencilMasks[i]));
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetDepthState(device.CreateDepthState(depth));
        DrawLightGeometry(loop, light, position, world, shape.asQuad, channels);
    }

    // 12. Clean-up of the light.
    LightReleaseTemp(shadows.releaseAtEnd);
    if (cookie != nullptr)
        cookie->SetMipMapBias(cookieBias);
}

// Draws a built list without freeing it; the prepared shadows remain the caller's to release.
void RenderDeferredLights(RenderLoop& loop, DeferredLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const gbuffer[kGBufferTargetCount],
                          const RenderSurfaceHandle& lightingColor, const RenderSurfaceHandle& depth,
                          const Vector4f& fade, const LayerStencilBits& layerBits, bool forwardReceivers,
                          Zelva::Material& material, bool hdr)
{
    (void)cameraTarget;
    GfxDevice& device = GetGfxDevice();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    LoadLightVolumeMeshes();
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr && gbuffer[2] != nullptr)
        globals->SetTexture(PropertyNameToID("_CameraNormalsTexture"), gbuffer[2]);

    // In wireframe the volumes and quads would light only the pixels along their edges, so it is
    // off for the lights and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertProjectionMatrix(false);
    SetDefaultStencilState();
    {
        DeviceMVPMatricesState savedMatrices(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        InvokeCameraRenderEvent(loop, kLightEventBeforeLighting);

        DeferredLightPass pass;
        pass.loop = &loop;
        pass.material = &material;
        pass.materialPass = 0;
        pass.setBlend = true;
        pass.hdr = hdr;
        pass.qualityShadows = loop.record.qualityShadows;
        pass.lightingBuffer = gbuffer[3];
        pass.lightingColor = lightingColor;
        pass.depth = depth;
        pass.fade = fade;
        pass.layerBits = &layerBits;
        pass.forwardReceivers = forwardReceivers;
        // The entries share one pass and one context, and the main light follows after all of
        // them.
        for (const DeferredLightEntry& entry : list.entries)
            RenderDeferredLight(pass, entry, context);
        if (list.mainLight.visibleLight != nullptr)
            RenderDeferredLight(pass, list.mainLight, context);

        // Resets shadow keywords and stencil before the command buffers of the after-lighting
        // event run, so they do not inherit the last light's state.
        SetShadowsOffKeywords(context);
        SetDefaultStencilState();
        InvokeCameraRenderEvent(loop, kLightEventAfterLighting);
    }
    device.SetWireframe(wireframe);
}
