/*
 * Builds the reflection layer of deferred shading in a temporary colour buffer that is tested
 * against the camera's existing depth and stencil. RenderDeferredReflections first fills the
 * buffer with the default reflection, then blends the sorted probes over it, so later draws win
 * where volumes overlap. For each probe, the distance of its grown box from the near and far
 * planes decides between a full-screen quad, the cube's far side, the cube alone, or a stencil
 * marking followed by the cube. One material serves the whole pass, so blend factors, probe values
 * and the quad flag must be in place before SetPassSlow, and state overrides follow it.
 */
#include "Runtime/Rendering/RenderLoops/DeferredReflections.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredLights.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// Shared by the cameras that run this pass, so blend factors set during one run are still on it at
// the next.
Zelva::Material* s_ReflReflectionsMaterial = nullptr;
// An instance ID rather than a pointer, so a cube mesh that has been destroyed fails to resolve
// instead of leaving a dangling pointer.
int32_t s_ReflCubeMeshID = 0;

enum
{
    kReflBuiltinRenderTextureReflections = 14,
    kReflEventBeforeReflections = 21,
    kReflEventAfterReflections = 22,
    kReflCompareEqual = 3,
    kReflCompareGreater = 5,
    kReflCompareAlways = 8,
    kReflStencilKeep = 0,
    kReflStencilZero = 1,
    kReflCullFront = 1,
    // The blend factors reach the shader as plain floats through ReflSetBlend, so their numbers
    // must stay those the blend state understands.
    kReflBlendZero = 0,
    kReflBlendOne = 1,
    kReflBlendSrcAlpha = 5,
    kReflBlendOneMinusSrcAlpha = 10
};

// Tries the half-float format for HDR, then format 8, then ARGB32. An HDR camera on a device
// without half-float targets therefore falls through to the same choices as an LDR one. The last
// choice is returned without a capability check, so the caller must still handle a failed
// creation.
int ReflReflectionsBufferFormat(bool hdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (hdr && caps.supportsRenderTextureFormat[kRTFormatARGBHalf])
        return kRTFormatARGBHalf;
    if (caps.supportsRenderTextureFormat[8])
        return 8;
    return kRTFormatARGB32;
}

// Resolves the remembered ID first and searches by name when that fails. A failed search stores 0,
// so the next call searches again; callers must accept null.
Mesh* ReflCubeMesh()
{
    if (Mesh* mesh = PPtr<Mesh>::FromInstanceID(s_ReflCubeMeshID))
        return mesh;
    Mesh* mesh = FindBuiltinMesh("Cube.fbx");
    s_ReflCubeMeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    return mesh;
}

void ReflSetBlend(Zelva::Material& material, int src, int dst)
{
    material.SetFloat(ShaderLab::FastPropertyName("_SrcBlend"), float(src));
    material.SetFloat(ShaderLab::FastPropertyName("_DstBlend"), float(dst));
}

// The flag lives on the global property sheet and keeps its value between draws, so it has to be
// set again for each probe as well as for the default reflection.
void ReflSetLightAsQuad(bool asQuad)
{
    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        globals->SetFloat(PropertyNameToID("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
}

float ReflProbeImportance(const ReflectionProbe* probe)
{
    return probe != nullptr ? float(probe->GetImportance()) : 1.0f;
}

// Squared length of the half-size, which orders boxes like the length itself without a square
// root. The blend distance is not included.
float ReflProbeExtentSq(const ReflectionProbe* probe)
{
    if (probe == nullptr)
        return 0.0f;
    const Vector3f e = probe->GetGlobalAABB().GetExtent();
    return e.x * e.x + e.y * e.y + e.z * e.z;
}
} // namespace

Zelva::Material* GetDeferredReflectionsMaterial(const GraphicsSettings* settings)
{
    return settings != nullptr
               ? UpdateDeferredMaterial(settings->m_DeferredReflections, s_ReflReflectionsMaterial, 1)
               : nullptr;
}

void SortDeferredReflectionProbes(ReflectionProbe** probes, size_t count)
{
    // With equal importance, extents (10, 10, 10) and (2, 2, 2) give 300 and 12, so the large box
    // is drawn first and the small one blends over it. A probe of importance 2 comes after both.
    // std::sort is not stable: probes equal in both keys may end up in either order.
    std::sort(probes, probes + count,
              [](const ReflectionProbe* a, const ReflectionProbe* b)
              {
                  const float ia = ReflProbeImportance(a), ib = ReflProbeImportance(b);
                  if (ia != ib)
                      return ia < ib;
                  return ReflProbeExtentSq(a) > ReflProbeExtentSq(b);
              });
}

float DeferredReflectionBlendDistance(float blendDistance)
{
    // 0.5 stays 0.5, while zero, negative values and NaN (for which the comparison is false) all
    // give 0.001, so the result is always positive.
    return blendDistance > 0.001f ? blendDistance : 0.001f;
}

namespace
{
// The reflections buffer, a temporary texture of the camera's range; null (logged) when it
// cannot be made.
RenderTexture* CreateReflectionsBuffer(bool hdr)
{
    const int format = ReflReflectionsBufferFormat(hdr);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* buffer =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, RenderTextureFormat(format), 0, 0, 1)
                        : nullptr;
    if (buffer != nullptr)
    {
        buffer->SetName("Deferred Reflections");
        buffer->SetFilterMode(0);
    }
    // Covers both failures: no pool or no buffer handed out, and a buffer whose surfaces could not
    // be made. In the second case the buffer goes back to the pool here; on success it stays
    // checked out and passes to the caller.
    if (buffer == nullptr || !buffer->Create())
    {
        if (buffer != nullptr)
            pool->ReleaseTempBuffer(buffer);
        char message[96];
        std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", format);
        ZELVA_LOG_WITH_FILE(message, __LINE__, kLogModeWarning, 0);
        return nullptr;
    }
    return buffer;
}

// The default reflection's values as a probe of infinite extent.
ReflectionProbeData WholeScreenReflectionValues()
{
    ReflectionProbeData values = GetDefaultReflectionProbeData();
    // With an infinite extent no point on screen lies outside the box, so the default reflection
    // has no edge to fade at.
    const float inf = std::numeric_limits<float>::infinity();
    values.probe0.center = Vector3f(0.0f, 0.0f, 0.0f);
    values.probe0.extent = Vector3f(inf, inf, inf);
    values.probe0.position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    values.blend = 1.0f;
    values.probe1 = values.probe0;
    // The w components follow the layout of SetProbeValues: 0 in probe0 turns box projection off,
    // and the 1 in probe1 takes the place of the blend distance.
    values.probe1.position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    return values;
}

// The probes' stencil states: drawn where the surface is not marked as lit, and where it is
// marked inside the probe's box (clearing the mark).
void CreateProbeStencilStates(GfxDevice& device, const DeviceStencilState*& plainStencil,
                              const DeviceStencilState*& markedStencil)
{
    GfxStencilState plainDesc;
    plainDesc.stencilEnable = 1;
    // Compared with reference 0x80, this mask passes pixels that have bit 0x80 set, whatever their
    // other bits are.
    plainDesc.readMask = 0x80;
    plainDesc.writeMask = 0xFF;
    plainDesc.stencilFuncFront = plainDesc.stencilFuncBack = kReflCompareEqual;
    GfxStencilState markedDesc = plainDesc;
    // Reference 0x90 demands both bit 0x80 and the mark 0x10. The write mask limits the zeroing to
    // the mark: a pixel at 0xD0 passes (0xD0 & 0x90 = 0x90) and becomes 0xC0, so bit 0x80 survives
    // for the following probes.
    markedDesc.readMask = 0x90;
    markedDesc.writeMask = 0x10;
    markedDesc.stencilPassOpFront = markedDesc.stencilPassOpBack = kReflStencilZero;
    // Zeroing on stencil and depth failure too clears the mark wherever the cube rasterises, not
    // just where it shades. A leftover mark would let the next marked probe draw on surfaces
    // outside its own box.
    markedDesc.stencilFailOpFront = markedDesc.stencilFailOpBack = kReflStencilZero;
    markedDesc.stencilZFailOpFront = markedDesc.stencilZFailOpBack = kReflStencilZero;
    plainStencil = device.CreateStencilState(plainDesc);
    markedStencil = device.CreateStencilState(markedDesc);
}

// A probe's values: its box (centre c, extent e), cube map, box projection and blend distance b.
void SetProbeValues(ReflectionProbeData& values, ReflectionProbe& probe, const Vector3f& c, const Vector3f& e,
                    float b)
{
    // The box goes in without the blend distance, although the cube drawn for it is grown; the
    // shader gets the distance separately.
    values.probe0.center = c;
    values.probe0.extent = e;
    Texture* texture = probe.GetTexture();
    values.probe0.texture = texture != nullptr ? texture->GetTextureID() : 0;
    values.probe0.decodeValues = probe.GetHDRDecodeValues();
    const Vector3f position = probe.GetPosition();
    values.probe0.position =
        Vector4f(position.x, position.y, position.z, probe.GetBoxProjection() ? 1.0f : 0.0f);
    values.blend = 1.0f;
    // The copy must come after probe0 is complete and before probe1's position is replaced,
    // because that position's w carries the blend distance instead of the box-projection flag.
    values.probe1 = values.probe0;
    values.probe1.position = Vector4f(0.0f, 0.0f, 0.0f, DeferredReflectionBlendDistance(b));
}
} // namespace

void RenderDeferredReflections(RenderLoop& loop, RenderTexture* cameraTarget, RenderTexture*& reflections)
{
    if (loop.camera == nullptr || !IsGfxDevice())
        return;
    // 1. The material.
    Zelva::Material* material = GetDeferredReflectionsMaterial(loop.record.graphics);
    if (material == nullptr)
    {
        ZELVA_LOG_WITH_FILE("Failed to create deferred reflections materials", __LINE__, kLogModeWarning, 0);
        return;
    }
    CameraView& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();

    // 2. The buffer.
    RenderTexture* buffer = CreateReflectionsBuffer(camera.GetUsingHDR());
    if (buffer == nullptr)
        return;
    // Handed out before anything is drawn; from here on there is no early return, and the buffer
    // is not released in this function.
    reflections = buffer;
    SetBuiltinTexture(loop, kReflBuiltinRenderTextureReflections, buffer);

    // 3-4. Bound with the camera target's depth-stencil surface and cleared.
    RenderSurfaceHandle color = buffer->GetColorSurfaceHandle();
    const RenderSurfaceHandle depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* textures[1] = {buffer};
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0);
    // Clears colour alone. The bound depth-stencil surface holds the scene's depth and the stencil
    // bits that the probe draws test, so clearing it would break them.
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    InvokeCameraRenderEvent(loop, kReflEventBeforeReflections);

    // 5. The clip planes along the view direction.
    const float nearPlane = camera.GetProjectionNear() * 1.001f;
    const float farPlane = camera.GetProjectionFar() * 0.999f;
    const Vector3f axis = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The camera looks down its negative Z axis, hence the minus sign; dividing by the length
    // removes any scale. A degenerate axis gives a zero direction instead of a division by zero.
    const Vector3f viewDir = axisLength > 1e-5f ? axis * (-1.0f / axisLength) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f& eye = loop.cameraPosition;
    // Makes dot(viewDir, p) + planeD the distance of a point p in front of the eye, the same
    // measure as the clip distances.
    const float planeD = -(viewDir.x * eye.x + viewDir.y * eye.y + viewDir.z * eye.z);

    // 6. States and the cube.
    GfxRasterState frontRaster;
    frontRaster.cullMode = kReflCullFront;
    const DeviceRasterState* cullFront = device.CreateRasterState(frontRaster);
    GfxDepthState greaterDesc;
    greaterDesc.depthWrite = 0;
    greaterDesc.depthFunc = kReflCompareGreater;
    const DeviceDepthState* depthGreater = device.CreateDepthState(greaterDesc);
    GfxDepthState alwaysDesc;
    alwaysDesc.depthWrite = 0;
    alwaysDesc.depthFunc = kReflCompareAlways;
    const DeviceDepthState* depthAlways = device.CreateDepthState(alwaysDesc);
    SetDefaultStencilState();
    Mesh* cube = ReflCubeMesh();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);

    // 7. The default reflection over the whole screen, replacing what is there.
    ReflectionProbeData values = WholeScreenReflectionValues();
    ApplyReflectionProbeValues(batch, values);
    ReflSetLightAsQuad(true);
    // The shared material can still hold the alpha blend of an earlier run, so replacing must be
    // set explicitly, and before SetPassSlow.
    ReflSetBlend(*material, kReflBlendOne, kReflBlendZero);
    const ChannelAssigns* channels = material->SetPassSlow(0, context, keywords, 0, false);
    // Set after the pass so that it overrides the pass's own depth state; the quad sits at the
    // near plane and has to cover every pixel whatever the depth there.
    device.SetDepthState(depthAlways);
    DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);

    // 8. The probes, least important and largest first.
    std::vector<ReflectionProbe*> probes;
    // Sorting works on a copy of the pointers, so the manager's own order is untouched. Without a
    // manager or probes the loop does nothing and the default reflection remains.
    if (const ReflectionProbes* manager = GetReflectionProbes())
        probes.assign(manager->GetProbes().begin(), manager->GetProbes().end());
    SortDeferredReflectionProbes(probes.data(), probes.size());
    ReflSetBlend(*material, kReflBlendSrcAlpha, kReflBlendOneMinusSrcAlpha);

    const DeviceStencilState* plainStencil = nullptr;
    const DeviceStencilState* markedStencil = nullptr;
    CreateProbeStencilStates(device, plainStencil, markedStencil);
    (void)kReflStencilKeep;

    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        // a. The unit cube scaled to the box grown by the blend distance.
        const float b = probe->GetBlendDistance();
        const AABB box = probe->GetGlobalAABB();
        const Vector3f c = box.GetCenter();
        const Vector3f e = box.GetExtent();
        const Vector3f grown(e.x + b, e.y + b, e.z + b);
        Matrix4x4f matrix;
        // Extents are half-sizes, hence the factor 2: an extent of 2 with a blend distance of 0.5
        // grows to 2.5 and scales the unit cube to 5.
        matrix.SetScale(grown * 2.0f);
        matrix.SetPosition(c);

        // b. The probe's values.
        SetProbeValues(values, *probe, c, e, b);
        ApplyReflectionProbeValues(batch, values);

        // c. Against the clip planes.
        const float r = std::sqrt(grown.x * grown.x + grown.y * grown.y + grown.z * grown.z);
        const float d = viewDir.x * c.x + viewDir.y * c.y + viewDir.z * c.z + planeD;
        const bool intersectsNear = nearPlane >= d - r;
        const bool intersectsFar = d + r >= farPlane;
        const bool asQuad = intersectsNear && intersectsFar;
        ReflSetLightAsQuad(asQuad);

        // d. The marking of the surface inside the box.
        const bool marking = !intersectsNear && !intersectsFar;
        if (marking && cube != nullptr)
        {
            const ChannelAssigns* markChannels = MarkLightVolumeStencil(context, 0, 0x80);
            if (markChannels != nullptr)
                DrawUtil::DrawMesh(*markChannels, *cube, matrix, -1);
            SetDefaultBlendState();
        }

        // e-f. The probe.
        channels = material->SetPassSlow(0, context, keywords, 0, false);
        if (asQuad)
        {
            DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);
            continue;
        }
        // The near plane may cut away the cube's front faces, or the eye may be inside it. Drawing
        // the back faces with depth Greater still reaches the surfaces that lie in front of the
        // cube's far side.
        if (intersectsNear)
        {
            device.SetRasterState(cullFront);
            device.SetDepthState(depthGreater);
        }
        device.SetStencilState(marking ? markedStencil : plainStencil, marking ? 0x90 : 0x80);
        if (cube != nullptr && channels != nullptr)
            DrawUtil::DrawMesh(*channels, *cube, matrix, -1);
    }

    // 10. The default stencil state again, then the camera's after-reflections event.
    SetDefaultStencilState();
    InvokeCameraRenderEvent(loop, kReflEventAfterReflections);
}
