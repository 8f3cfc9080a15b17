/*
 * Draws the detail meshes of one terrain for one camera, patch by patch and render mode by render
 * mode. Render works in a fixed order: it refreshes the prototypes, works out a window of patches
 * around the camera, fetches patch meshes through GetPatch, marks the visible ones and then queues
 * a renderer for each of those. The frame counter links these steps, since GetPatch stamps an
 * entry with it and the collection at the end drops entries with an older stamp. The reload
 * methods only remove cache entries; the next Render that needs such a patch builds it again.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{
using ShaderLab::FastPropertyName;

// Interned on first use (the name table exists by then).
struct DetailPropertyNames
{
    FastPropertyName maxDistanceSqr{"_maxDistanceSqr"}, cameraPosition{"_CameraPosition"},
        waveAndDistance{"_WaveAndDistance"}, wavingTint{"_WavingTint"}, cameraRight{"_CameraRight"},
        cameraUp{"_CameraUp"}, mainTex{"_MainTex"}, cutoff{"_Cutoff"};
};
const DetailPropertyNames& DetailNames()
{
    static const DetailPropertyNames names;
    return names;
}

// Indexed by render mode, so the order must follow DetailRenderMode; a swap would give one mode
// the shader of another.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass"};

// Vectors of length 1e-5 or less become zero, because dividing by such a length would blow up
// rounding noise or divide by zero. Render relies on this when the camera looks straight up or
// down.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Clears the mesh but leaves built set, so callers have to drop the entry as well; GetPatch would
// otherwise hand back the old entry and build no new mesh.
void DestroyMesh(DetailRenderer::PatchEntry& entry)
{
    if (entry.mesh != nullptr)
        Object::DestroySingleObject(entry.mesh);
    entry.mesh = nullptr;
}
} // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> data, const Vector3f& position)
    : m_TerrainData(data), m_TerrainSize(0.0f, 0.0f, 0.0f), m_Position(position)
{
    m_LightmapScaleOffset[0] = m_LightmapScaleOffset[1] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    ScriptMapper* mapper = GetScriptMapper();
    bool missing = false;
    // A mode whose shader is not found falls back to Diffuse. The error is logged once after the
    // loop, however many modes were affected.
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kDetailShaderNames[mode]) : nullptr;
        if (shader == nullptr)
        {
            missing = true;
            shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
        m_Materials[mode] = Zelva::Material::CreateMaterial(shader, 61);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(DetailNames().cutoff, 0.375f);
    }
    if (missing)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
            "shader in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

// The ceiling counts a partly covered patch as a whole one, and the extra 1 makes up for the
// camera being rounded to a patch border. With 16 patches over 160 units, a distance of 25 gives
// 2.5, rounded up to 3, plus 1: a reach of 4.
void DetailRenderer::ComputeReach(int patchCount, const Vector3f& size, float distance, int& rx, int& rz)
{
    rx = int(std::ceil(double(patchCount) * distance / size.x)) + 1;
    rz = int(std::ceil(double(patchCount) * distance / size.z)) + 1;
}

DetailRenderer::PatchEntry& DetailRenderer::GetPatch(int x, int y, DetailRenderMode mode, float density)
{
    TerrainData* data = m_TerrainData;
    const int P = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    PatchEntry& entry = m_Caches[mode][P * y + x];
    // Density counts only at this moment; a later call with another density returns the mesh as it
    // is until the entry is dropped.
    if (!entry.built)
    {
        entry.mesh = data != nullptr ? data->GetDetailDatabase().BuildMesh(x, y, m_TerrainSize, mode, density)
                                     : nullptr;
        entry.empty = entry.mesh == nullptr;
        // The coordinates are stored because a key cannot be split without the patch count it was
        // made with: key 20 is patch (4, 1) at 16 patches a side but (4, 2) at 8.
        entry.x = x;
        entry.y = y;
        // Set even when no mesh came back, so a patch with nothing to show in this mode is asked
        // of the database once and not on every frame.
        entry.built = true;
    }
    entry.lastUsedFrame = m_Frame;
    return entry;
}

void DetailRenderer::Render(Camera& camera, float distance, int layer, float density, bool collect)
{
    density = std::clamp(density, 0.0f, 1.0f);
    ++m_Frame;
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    DetailDatabase& details = data->GetDetailDatabase();
    if (IsWorldPlaying())
        if (const TimeManager* time = GetTimeManager())
            m_WaveTime += details.m_WavingGrassStrength * time->GetDeltaTime() * 0.05f;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int P = details.GetPatchCount();
    // With P at 0 the upper bound in clampPatch would be -1, below its lower bound, which
    // std::clamp does not allow.
    if (P == 0)
        return;

    // Has to come before the atlas texture is fetched and before GetPatch builds meshes, so that
    // both work from the refreshed prototypes.
    details.RefreshPrototypesIfDirty();
    for (Zelva::Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(DetailNames().mainTex))
            material->SetTexture(DetailNames().mainTex, details.GetAtlasTexture());

    Transform* eye = camera.GetGameObject().QueryComponentTransform();
    const Vector3f rel = eye->GetPosition() - m_Position;
    const Vector3f& size = m_TerrainSize;
    // Rounds to the nearest patch border: with 16 patches over 160 units, a camera at 47 is at 4.7
    // patches and gives 5.
    const int cx = int(std::floor(P * rel.x / size.x + 0.5f));
    const int cz = int(std::floor(P * rel.z / size.z + 0.5f));
    int rx = 0, rz = 0;
    ComputeReach(P, size, distance, rx, rz);
    // The 64-bit sums cannot overflow when a huge distance makes the reach very large. A camera
    // beside the terrain gets a window squeezed onto the edge patches, and the distance test below
    // still decides about those.
    auto clampPatch = [P](int64_t v) { return int(std::clamp<int64_t>(v, 0, P - 1)); };
    const int x0 = clampPatch(int64_t(cx) - rx), x1 = clampPatch(int64_t(cx) + rx);
    const int z0 = clampPatch(int64_t(cz) - rz), z1 = clampPatch(int64_t(cz) + rz);
    const float distanceSqr = distance * distance;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    bool useMode[kDetailRenderModeCount] = {true, true, true};
    {
        Zelva::Material* billboard = m_Materials[kDetailBillboard];
        Shader* shader =
            billboard != nullptr ? dynamic_zelva_object_cast<Shader>(billboard->GetShader()) : nullptr;
        useMode[kDetailBillboard] = shader != nullptr && shader->IsSupported();
    }

    // Patches the loop below does not visit would otherwise keep last frame's flag and be drawn
    // again.
    for (PatchCache& cache : m_Caches)
        for (auto& item : cache)
            item.second.visible = false;
    // Without collection the loop covers the whole terrain, so meshes are built ahead of need, but
    // only patches inside the window can become visible.
    const int zs = collect ? z0 : 0, ze = collect ? z1 : P - 1;
    const int xs = collect ? x0 : 0, xe = collect ? x1 : P - 1;
    for (int z = zs; z <= ze; ++z)
        for (int x = xs; x <= xe; ++x)
        {
            if (details.IsPatchEmpty(x, z))
                continue;
            const bool inWindow = x >= x0 && x <= x1 && z >= z0 && z <= z1;
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                if (!useMode[mode])
                    continue;
                PatchEntry& entry = GetPatch(x, z, DetailRenderMode(mode), density);
                bool visible = inWindow && !entry.empty && entry.mesh != nullptr;
                if (visible)
                {
                    // The mesh bounds are relative to the terrain origin, as rel is, so the
                    // distance test needs no conversion. The frustum planes are in world space,
                    // hence the shift by m_Position.
                    const AABB& local = entry.mesh->GetLocalAABB();
                    if (CalculateSqrDistance(rel, local) > distanceSqr)
                        visible = false;
                    else
                    {
                        const AABB world(local.GetCenter() + m_Position, local.GetExtent());
                        visible = IntersectAABBFrustumFull(world, planes);
                    }
                }
                entry.visible = visible;
            }
        }

    const Vector3f upLocal = eye->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
    // Dropping the camera-space z projects the world's up axis onto the view plane, which keeps
    // billboards upright when the camera rolls. Looking straight down leaves nothing of it, so up
    // and right both become zero.
    const Vector3f up = NormalizeOrZero(eye->TransformDirection(Vector3f(upLocal.x, upLocal.y, 0.0f)));
    const Vector3f right = NormalizeOrZero(Cross(eye->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f)), up));
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Zelva::Material* material = m_Materials[mode];
        MaterialPropertyBlock block;
        block.AddPropertyFloat(DetailNames().maxDistanceSqr, distanceSqr);
        block.AddPropertyVector(DetailNames().cameraPosition, Vector4f(rel.x, rel.y, rel.z, 1.0f / distanceSqr));
        block.AddPropertyVector(DetailNames().waveAndDistance,
                                Vector4f(m_WaveTime, details.m_WavingGrassSpeed * 0.4f,
                                         mode == kDetailMeshLit ? 0.0f : details.m_WavingGrassAmount * 6.0f,
                                         distanceSqr));
        block.AddPropertyColor(DetailNames().wavingTint, details.m_WavingGrassTint);
        block.AddPropertyVector(DetailNames().cameraRight, Vector4f(right.x, right.y, right.z, 0.0f));
        block.AddPropertyVector(DetailNames().cameraUp, Vector4f(up.x, up.y, up.z, 0.0f));
        // Computed once the last property is in; the same block then serves each visible patch of
        // this mode.
        block.ComputeHash();
        for (auto& item : m_Caches[mode])
        {
            PatchEntry& entry = item.second;
            if (!entry.visible)
                continue;
            MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
                matrix, entry.mesh,
                PPtr<Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0), layer,
                kShadowCastingOff, true, 0, &camera);
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(block);
            for (int type = 0; type < 2; ++type)
            {
                const uint16_t index = m_LightmapIndices.indices[type];
                // 0xFFFF is the 16-bit mark for no lightmap and has to become -1, as a plain
                // widening would give index 65535.
                renderer->SetLightmapIndexIntNoDirty(index == 0xFFFF ? -1 : int(index), LightmapType(type));
                renderer->SetLightmapSTNoDirty(m_LightmapScaleOffset[type], LightmapType(type));
            }
        }
    }

    if (collect)
        for (PatchCache& cache : m_Caches)
            for (auto it = cache.begin(); it != cache.end();)
            {
                // GetPatch stamped the patches of the window in this frame, including those the
                // frustum test hid, so turning the camera on the spot does not throw meshes away.
                // Meshes queued above carry the current stamp and are kept.
                if (it->second.lastUsedFrame < m_Frame)
                {
                    DestroyMesh(it->second);
                    it = cache.erase(it);
                }
                else
                    ++it;
            }
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    const int P = details.GetPatchCount();
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            const PatchEntry& entry = it->second;
            // An entry of an earlier, larger map lies outside the patches now there.
            const bool outside = entry.x >= P || entry.y >= P;
            if (outside || details.IsPatchDirty(entry.x, entry.y))
            {
                DestroyMesh(it->second);
                it = cache.erase(it);
            }
            else
                ++it;
        }
}

// Also the way to make a new density take effect on patches that are already built.
void DetailRenderer::ReloadAllDetails()
{
    for (PatchCache& cache : m_Caches)
    {
        for (auto& item : cache)
            DestroyMesh(item.second);
        cache.clear();
    }
}

void DetailRenderer::Cleanup()
{
    // Pointers are reset after destruction, so the destructor can run this again after an explicit
    // call without destroying anything twice.
    for (Zelva::Material*& material : m_Materials)
    {
        if (material != nullptr)
            Object::DestroySingleObject(material);
        material = nullptr;
    }
    ReloadAllDetails();
}
