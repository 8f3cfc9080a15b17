/*
 * Draws a list of GI renderers with their materials' meta passes, and resolves stored instance IDs
 * to loaded objects through one class-checked look-up. InstallGIMetaDraw registers the draw
 * function as a callback, so it runs when the GI meta pass calls it, with a mode and request
 * flags. Each list entry is resolved to its mesh renderer, its atlas placement goes into the
 * lightmap built-ins, and its subsets are then drawn one by one.
 */
#include "Runtime/LightingEffects/GIMetaDraw.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Lighting/GIMetaPass.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"

#include <utility>
#include <vector>

namespace
{
const int kTerrainClassID = 218;

// The class ID is compared for equality, so an object of a derived class gives null too. The
// static_casts in the typed look-ups below rely on this test.
Object* FindLoadedOfClass(int instanceID, int classID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == classID ? object : nullptr;
}

void DrawGIMetaList(GIMetaMode mode, const GIMetaRenderer* renderers, int rendererCount,
                    std::uint32_t requestFlags)
{
    Zelva::Material* fallback = Zelva::Material::GetDefaultDiffuseMaterial();
    // Looked up once, as the fallback is the same for the whole list.
    const int fallbackPass = FindMetaPass(fallback);
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    std::vector<std::pair<Zelva::Material*, int>> drawList;
    for (int r = 0; r < rendererCount; ++r)
    {
        const GIMetaRenderer& entry = renderers[r];
        // The list is reused between entries; without the clear, the previous renderer's materials
        // would be drawn with this one's mesh.
        drawList.clear();
        Mesh* mesh = nullptr;
        Mesh* extraStreams = nullptr;
        if (MeshRenderer* renderer = FindMeshRendererByInstanceID(entry.instanceID); renderer != nullptr)
        {
            for (int i = 0; i < renderer->GetMaterialCount(); ++i)
                drawList.emplace_back(
                    PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(i).GetInstanceID())
                        .
                        operator->(),
                    renderer->GetSubsetIndex(i));
            mesh = renderer->GetCachedMesh();
            extraStreams = renderer->GetAdditionalVertexStreams();
        }
        if (drawList.empty() || mesh == nullptr)
            continue;
        const Vector4f scaleOffset(entry.atlasScaleOffset[0], entry.atlasScaleOffset[1],
                                   entry.atlasScaleOffset[2], entry.atlasScaleOffset[3]);
        // Both built-ins get the entry's atlas rectangle, before the subset loop because all its
        // subsets share it.
        SetDeviceBuiltinVector("zelva_LightmapST", scaleOffset);
        SetDeviceBuiltinVector("zelva_DynamicLightmapST", scaleOffset);
        for (const auto& [listed, subMesh] : drawList)
        {
            Zelva::Material* material = listed;
            int pass = FindMetaPass(material);
            if (material == nullptr || pass < 0)
            {
                // Only material and pass are replaced; the subset index stays. With three
                // materials of which the second has no meta pass, subset two is still drawn, in
                // the default diffuse material.
                material = fallback;
                pass = fallbackPass;
            }
            if (material == nullptr || pass < 0)
            {
                printf_console(
                    "GI: material does not have Meta pass, and could not find default material. Object "
                    "will not be affecting GI.\n");
                continue;
            }
            // This runs after the fallback choice, so a replaced material is judged by the default
            // material's flags. Other modes draw regardless of flags.
            if (mode == kGIMetaEmission &&
                !ShouldDrawMetaEmission(requestFlags, material->GetGlobalIlluminationFlags()))
                continue;
            Shader* shader = dynamic_cast<Shader*>(material->GetShader());
            const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
            // A null result means there are no channels to draw with, so the subset is skipped.
            if (const ChannelAssigns* channels =
                    material->SetPassSlow(pass, context, GetGlobalPassKeywords(), subShader, false))
                DrawUtil::DrawMeshRaw(*channels, *mesh, subMesh, entry.instanceID, extraStreams);
        }
    }
}
} // namespace

MeshRenderer* FindMeshRendererByInstanceID(int instanceID)
{
    return static_cast<MeshRenderer*>(FindLoadedOfClass(instanceID, MeshRenderer::GetClassIDStatic()));
}

Object* FindTerrainByInstanceID(int instanceID)
{
    // No terrain class exists in this build; an ID of class 218 would be one.
    return FindLoadedOfClass(instanceID, kTerrainClassID);
}

Light* FindLightByInstanceID(int instanceID)
{
    return static_cast<Light*>(FindLoadedOfClass(instanceID, Light::GetClassIDStatic()));
}

void InstallGIMetaDraw()
{
    SetGIMetaDrawFunction(&DrawGIMetaList);
}
