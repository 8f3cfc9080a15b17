/*
 * Turns a renderer's lightmap placement and reflection probes into built-in shader parameters on
 * the device. Probe data is gathered into a plain record first and written in a separate step, so
 * a caller can compare or reuse records without touching the device. The parameters are shared
 * device state that queued draws still depend on, so the functions taking a batch flush it before
 * changing them. Parameters are looked up by name, and a name that isn't found is skipped
 * silently.
 */
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/Texture.h"

#include <initializer_list>
#include <string>

namespace
{
const Vector4f kDefaultLightmapST(1.0f, 1.0f, 0.0f, 0.0f);

bool RenderLoopHasNoLightmap(uint16_t index)
{
    // Masking off the lowest bit makes two values mean "no lightmap": 0xFFFE and 0xFFFF. 0xFFFD
    // masks to 0xFFFC and so still counts as a real index.
    return (index & 0xFFFE) == 0xFFFE;
}

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int slot = -1;
    if (FindBuiltinVectorParam(name, &slot))
        device.GetBuiltinParamValues().SetVectorParam(slot, value);
}

void SetBuiltinVector(GfxDevice& device, const BuiltinParamName& name, const Vector4f& value)
{
    int slot = -1;
    if (name.Find(&slot))
        device.GetBuiltinParamValues().SetVectorParam(slot, value);
}

// A name that can't be found counts as a mismatch, so the caller then takes its writing path.
bool BuiltinVectorIs(GfxDevice& device, const BuiltinParamName& name, const Vector4f& value)
{
    int slot = -1;
    return name.Find(&slot) && device.GetBuiltinParamValues().GetVectorParam(slot) == value;
}

// The lightmap placements, set for every object.
const BuiltinParamName kLightmapSTName(BuiltinParamName::kVector, "zelva_LightmapST");
const BuiltinParamName kDynamicLightmapSTName(BuiltinParamName::kVector, "zelva_DynamicLightmapST");

void BindCubemap(GfxDevice& device, const char* name, TextureID id)
{
    int slot = -1;
    if (!FindBuiltinTexEnvParam(name, &slot))
        return;
    BuiltinTexEnv& env = device.GetBuiltinParamValues().GetWritableTexEnvParam(slot);
    // The texture ID goes into both words 2 and 3; word 1 keeps whatever it held.
    env.words[0] = kTexDimCube;
    env.words[2] = static_cast<int32_t>(id);
    env.words[3] = static_cast<int32_t>(id);
}

// The w of the box minimum carries a value unrelated to the box: the blend factor for probe 0 and
// a constant 1 for probe 1.
void ApplyProbeSlot(GfxDevice& device, const ReflectionProbeSlot& probe, int index, float boxMinW)
{
    const char* const cube = index == 0 ? "zelva_SpecCube0" : "zelva_SpecCube1";
    const std::string prefix = cube;
    BindCubemap(device, cube, probe.texture);
    SetBuiltinVector(device, (prefix + "_HDR").c_str(), probe.decodeValues);
    // The extent is a half size: centre (0, 1, 0) with extent (5, 1, 5) gives a maximum of (5, 2,
    // 5) and a minimum of (-5, 0, -5).
    const Vector3f max = probe.center + probe.extent;
    const Vector3f min = probe.center - probe.extent;
    SetBuiltinVector(device, (prefix + "_BoxMax").c_str(), Vector4f(max.x, max.y, max.z, 1.0f));
    SetBuiltinVector(device, (prefix + "_BoxMin").c_str(), Vector4f(min.x, min.y, min.z, boxMinW));
    SetBuiltinVector(device, (prefix + "_ProbePosition").c_str(), probe.position);
}
} // namespace

ReflectionProbeData GetDefaultReflectionProbeData()
{
    ReflectionProbeData data;
    for (ReflectionProbeSlot* slot : {&data.probe0, &data.probe1})
    {
        slot->center = Vector3f(0.0f, 0.0f, 0.0f);
        slot->extent = Vector3f(0.0f, 0.0f, 0.0f);
        slot->texture = 0;
        slot->decodeValues = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        slot->position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    data.blend = 1.0f;
    if (const ReflectionProbes* probes = GetReflectionProbes())
    {
        // Decode values of a linear-range cube map at the default reflection's intensity.
        const float intensity = probes->GetDefaultReflectionIntensity();
        const int32_t instanceID = probes->GetDefaultReflectionID();
        // An ID of 0 skips the lookup, and an object that isn't a texture casts to null; both end
        // as texture 0 below, while the decode values still carry the intensity.
        const Texture* texture =
            instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr;
        for (ReflectionProbeSlot* slot : {&data.probe0, &data.probe1})
        {
            slot->texture = texture != nullptr ? texture->GetTextureID() : 0;
            slot->decodeValues = Vector4f(intensity, 1.0f, 0.0f, 0.0f);
        }
    }
    return data;
}

void GetReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds,
                            const ReflectionProbeData& defaultData, ReflectionProbeData& out)
{
    const ReflectionProbes* probes = GetReflectionProbes();
    const int usage = int(renderer.GetReflectionProbeUsage());
    // These cases never reach the blend query, so the anchor and bounds matter only when cube
    // probes are registered and the renderer uses them.
    if (probes == nullptr || usage == kReflectionProbesOff || probes->GetCubeData().empty())
    {
        out = defaultData;
        return;
    }
    Transform* anchor = renderer.GetProbeAnchor();
    ReflectionProbeBlendData blend;
    probes->GetProbeBlendData(worldBounds, anchor, usage, blend);
    ReflectionProbeSlot* slots[2] = {&out.probe0, &out.probe1};
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeRenderData& entry = blend.entries[i];
        slots[i]->center = entry.box.m_Center;
        slots[i]->extent = entry.box.m_Extent;
        slots[i]->texture = entry.texture;
        slots[i]->decodeValues = entry.decodeValues;
        // The box-projection value travels in w, next to the probe position in xyz.
        slots[i]->position = Vector4f(entry.probePosition, entry.boxProjection);
    }
    out.blend = blend.weight;
}

void ApplyReflectionProbeValues(BatchRenderer& batch, const ReflectionProbeData& data)
{
    // Draws already queued belong to objects using the previous probe values, so they must be
    // submitted before those values are overwritten.
    if (batch.GetQueuedCount() != 0)
        batch.Flush();
    GfxDevice& device = batch.GetDevice();
    ApplyProbeSlot(device, data.probe0, 0, data.blend);
    ApplyProbeSlot(device, data.probe1, 1, 1.0f);
}

void ApplyLightmapST(BatchRenderer& batch, const BaseRenderer& renderer, bool staticBatched)
{
    GfxDevice& device = batch.GetDevice();
    // Both indices must be empty. A renderer with only a dynamic lightmap still takes the path at
    // the end, which writes both vectors.
    const bool noLightmap = RenderLoopHasNoLightmap(renderer.GetLightmapIndex(kStaticLightmap)) &&
                            RenderLoopHasNoLightmap(renderer.GetLightmapIndex(kDynamicLightmap));
    if (noLightmap || staticBatched)
    {
        // Returning early keeps the batch open, so a run of objects without lightmaps isn't split
        // by rewriting identical values.
        if (BuiltinVectorIs(device, kLightmapSTName, kDefaultLightmapST) &&
            BuiltinVectorIs(device, kDynamicLightmapSTName, kDefaultLightmapST))
            return;
        if (batch.GetQueuedCount() != 0)
            batch.Flush();
        SetBuiltinVector(device, kLightmapSTName, kDefaultLightmapST);
        SetBuiltinVector(device, kDynamicLightmapSTName, kDefaultLightmapST);
        return;
    }
    // There is no comparison on this path: each lightmapped object that isn't statically batched
    // flushes, even if its vectors equal the current ones.
    batch.Flush();
    SetBuiltinVector(device, kLightmapSTName, renderer.GetLightmapST(kStaticLightmap));
    SetBuiltinVector(device, kDynamicLightmapSTName, renderer.GetLightmapST(kDynamicLightmap));
}

// Only the static lightmap counts here; a dynamic one alone leaves the identity. Nothing is
// flushed, as the function sees the device and not the batch, so draws relying on the old matrix
// must be submitted beforehand.
void ApplyLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, bool staticBatched)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (!RenderLoopHasNoLightmap(renderer.GetLightmapIndex(kStaticLightmap)) && !staticBatched)
    {
        const Vector4f& st = renderer.GetLightmapST(kStaticLightmap);
        // Scale sits on the diagonal and offset in column 3. With st = (0.5, 0.5, 0.25, 0), the
        // coordinate (1, 1) maps to (0.75, 0.5).
        matrix.Get(0, 0) = st.x;
        matrix.Get(1, 1) = st.y;
        matrix.Get(0, 3) = st.z;
        matrix.Get(1, 3) = st.w;
    }
    int slot = -1;
    if (FindBuiltinMatrixParam("zelva_LightmapMatrix", &slot))
        device.GetBuiltinParamValues().SetMatrixParam(slot, matrix);
}
