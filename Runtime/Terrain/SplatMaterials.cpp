/*
 * Keeps a terrain's splat pass materials and base-map material in step with the terrain data, the
 * material template and the legacy specular values. FindShaders picks the shaders, then
 * UpdateMaterials creates, fills or destroys materials to match, with the splat passes before the
 * base map because the base map asks the pass materials which properties they have. The setters
 * return early when nothing changed and otherwise end in UpdateMaterials. A stored template CRC
 * decides whether the template's properties are copied again; the terrain's own values are written
 * after that copy, so they win over it.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <string>

namespace
{
using ShaderLab::FastPropertyName;

// Interned on first use and kept for the process. A first use before the property-name table
// exists (a terrain made before start-up) queues each name with its text until the table is
// built, so the texts are literals: they must outlive the queue.
struct SplatPropertyNames
{
    FastPropertyName mainTex{"_MainTex"}, control{"_Control"}, specColor{"_SpecColor"},
        shininess{"_Shininess"}, specularTex{"_SpecularTex"}, metallicTex{"_MetallicTex"};
    FastPropertyName splat[4]{FastPropertyName("_Splat0"), FastPropertyName("_Splat1"),
                              FastPropertyName("_Splat2"), FastPropertyName("_Splat3")};
    FastPropertyName normal[4]{FastPropertyName("_Normal0"), FastPropertyName("_Normal1"),
                               FastPropertyName("_Normal2"), FastPropertyName("_Normal3")};
    FastPropertyName specular[4]{FastPropertyName("_Specular0"), FastPropertyName("_Specular1"),
                                 FastPropertyName("_Specular2"), FastPropertyName("_Specular3")};
    FastPropertyName metallic[4]{FastPropertyName("_Metallic0"), FastPropertyName("_Metallic1"),
                                 FastPropertyName("_Metallic2"), FastPropertyName("_Metallic3")};
    FastPropertyName smoothness[4]{FastPropertyName("_Smoothness0"), FastPropertyName("_Smoothness1"),
                                   FastPropertyName("_Smoothness2"), FastPropertyName("_Smoothness3")};
};
// The static is built on the first call, so no name is interned before something asks for it.
const SplatPropertyNames& SplatNames()
{
    static const SplatPropertyNames names;
    return names;
}

// FindShaders reads these by position. The base-map entry here is plain "Diffuse"; only the
// specular set names a base shader of its own.
const char* const kStandardNames[3] = {"Nature/Terrain/Standard",
                                       "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const char* const kDiffuseNames[3] = {"Nature/Terrain/Diffuse",
                                      "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
const char* const kSpecularNames[3] = {"Nature/Terrain/Specular",
                                       "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                       "Hidden/TerrainEngine/Splatmap/Specular-Base"};

int NormalMapKeyword()
{
    static int keyword = FindOrCreateShaderKeyword("_TERRAIN_NORMAL_MAP");
    return keyword;
}

// Returns null when the script mapper does not exist, so callers treat that case like an unknown
// shader name.
Shader* FindShaderNamed(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// Takes the slot by reference and clears it, because a null slot is what tells the update methods
// to create a material again.
void DestroyMaterial(Zelva::Material*& material)
{
    if (material != nullptr)
        Object::DestroySingleObject(material);
    material = nullptr;
}

// An instance ID of 0 means no reference and gives null without converting the PPtr.
Zelva::Material* ResolveMaterial(const PPtr<Zelva::Material>& reference)
{
    return reference.GetInstanceID() != 0 ? static_cast<Zelva::Material*>(reference) : nullptr;
}

// Shaders differ in which of these properties they declare, so a missing one is skipped rather
// than set.
void SetTextureIfPresent(Zelva::Material& material, const FastPropertyName& name, Texture* texture)
{
    if (material.HasProperty(name))
        material.SetTexture(name, texture);
}

// Adds a saved texture entry with scale 1 and offset 0 when the sheet has none under this name. An
// existing entry keeps its scale and offset.
void EnsureSavedTexture(Zelva::Material& material, const FastPropertyName& name)
{
    ZelvaPropertySheet::TexEnvMap& textures = material.GetSavedProperties().m_TexEnvs;
    if (textures.find(name) != textures.end())
        return;
    ZelvaTexEnv& entry = textures[name];
    entry.m_Scale = Vector2f(1.0f, 1.0f);
    entry.m_Offset = Vector2f(0.0f, 0.0f);
}
} // namespace

const char* const* SplatMaterials::ShaderNames(TerrainShaderSet shaders)
{
    switch (shaders)
    {
    case kTerrainShadersStandard:
        return kStandardNames;
    case kTerrainShadersSpecular:
        return kSpecularNames;
    // Covers the diffuse set and also a value outside the enum, so the result is never null.
    default:
        return kDiffuseNames;
    }
}

SplatMaterials::SplatMaterials(PPtr<TerrainData> data, PPtr<Zelva::Material> materialTemplate,
                               TerrainShaderSet shaders, const ColorRGBA32& specular, float shininess)
    : m_TerrainData(data), m_Template(materialTemplate), m_Shaders(shaders), m_Specular(specular),
      m_Shininess(shininess)
{
    // The shaders must be chosen first: UpdateMaterials creates its materials from these pointers.
    FindShaders();
    UpdateMaterials();
}

SplatMaterials::~SplatMaterials()
{
    // Shaders are only referenced here, so their pointers are dropped; the materials are owned and
    // get destroyed.
    m_FirstPassShader = m_AddPassShader = m_BasemapShader = nullptr;
    DestroyMaterials();
}

void SplatMaterials::DestroyMaterials()
{
    for (Zelva::Material*& material : m_SplatMaterials)
        DestroyMaterial(material);
    DestroyMaterial(m_BasemapMaterial);
    // Forgetting the CRC makes the next update treat the template as changed, so the materials
    // made then receive its properties.
    m_TemplateCRC = -1;
}

// The shaders do not depend on the terrain data, so the existing materials are kept and only
// refilled.
void SplatMaterials::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    m_TerrainData = data;
    UpdateMaterials();
}

void SplatMaterials::SetTemplateAndShaders(PPtr<Zelva::Material> materialTemplate, TerrainShaderSet shaders)
{
    if (materialTemplate == m_Template && shaders == m_Shaders)
        return;
    m_Template = materialTemplate;
    m_Shaders = shaders;
    // An update creates materials only in empty slots. Without this step the old materials would
    // stay in use with the shaders they were made from.
    DestroyMaterials();
    FindShaders();
    UpdateMaterials();
}

// The values are stored in any case, but they reach the materials only while no template resolves;
// see applyLegacy in UpdateMaterials.
void SplatMaterials::SetLegacySpecular(const ColorRGBA32& specular, float shininess)
{
    if (specular.r == m_Specular.r && specular.g == m_Specular.g && specular.b == m_Specular.b &&
        specular.a == m_Specular.a && shininess == m_Shininess)
        return;
    m_Specular = specular;
    m_Shininess = shininess;
    UpdateMaterials();
}

// The first-pass shader is the template's if it has one, else the set's first name. The other two
// are looked up as dependencies of that shader, then by the set's names. If no first-pass shader
// was found, those lookups are skipped and all three go to the fallback.
void SplatMaterials::FindShaders()
{
    const char* const* names = ShaderNames(m_Shaders);
    m_FirstPassShader = m_AddPassShader = m_BasemapShader = nullptr;
    if (Zelva::Material* materialTemplate = ResolveMaterial(m_Template))
    {
        const PPtr<Object>& shader = materialTemplate->GetShaderPPtr();
        if (shader.GetInstanceID() != 0)
            m_FirstPassShader = dynamic_zelva_object_cast<Shader>(static_cast<Object*>(shader));
    }
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = FindShaderNamed(names[0]);
    if (m_FirstPassShader != nullptr)
    {
        // Dependencies come before the built-in names so that a template's shader can bring its
        // own add-pass and base-map shaders.
        m_AddPassShader = m_FirstPassShader->GetDependency("AddPassShader");
        m_BasemapShader = m_FirstPassShader->GetDependency("BaseMapShader");
        if (m_AddPassShader == nullptr)
            m_AddPassShader = FindShaderNamed(names[1]);
        if (m_BasemapShader == nullptr)
            m_BasemapShader = FindShaderNamed(names[2]);
    }
    // One flag for all three shaders, so a call logs at most one message. The message appears even
    // when "Diffuse" is found; when it is not, the pointer stays null.
    bool fellBack = false;
    for (Shader** shader : {&m_FirstPassShader, &m_AddPassShader, &m_BasemapShader})
        if (*shader == nullptr)
        {
            *shader = FindShaderNamed("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
            "shader in Graphics settings.");
}

// Can be called repeatedly: existing materials are reused and refilled, and the template is copied
// only when its CRC differs from the last one. With a stored CRC of -1 and a template CRC of 7,
// the first call copies and stores 7; the next call finds 7 again and writes only the terrain's
// values.
void SplatMaterials::UpdateMaterials()
{
    Zelva::Material* materialTemplate = ResolveMaterial(m_Template);
    const int64_t crc = materialTemplate != nullptr ? int64_t(materialTemplate->ComputeCRC()) : 0;
    Zelva::Material* copySource = crc != m_TemplateCRC ? materialTemplate : nullptr;
    // The legacy colour and shininess stand in for a template, so they are applied only when there
    // is none.
    const bool applyLegacy = materialTemplate == nullptr;
    UpdateSplatPassMaterials(copySource, applyLegacy);
    UpdateBasemapMaterial(copySource, applyLegacy);
    if (TerrainData* data = m_TerrainData)
    {
        // Asked after the passes are updated, since the answer comes from the properties of their
        // materials. Slot 0 of each property stands for all four.
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(SomeSplatMaterialHas(SplatNames().smoothness[0]));
        data->GetSplatDatabase().SetMaterialRequiresMetallic(SomeSplatMaterialHas(SplatNames().metallic[0]));
    }
    m_TemplateCRC = crc;
}

bool SplatMaterials::SomeSplatMaterialHas(const ShaderLab::FastPropertyName& name)
{
    for (Zelva::Material* material : m_SplatMaterials)
        if (material != nullptr && material->HasProperty(name))
            return true;
    return false;
}

// Bytes are scaled to the range 0 to 1, so 127 becomes about 0.498.
void SplatMaterials::ApplyLegacySpecular(Zelva::Material& material)
{
    if (material.HasProperty(SplatNames().specColor))
        material.SetColor(SplatNames().specColor, ColorRGBAf(m_Specular.r / 255.0f, m_Specular.g / 255.0f,
                                                             m_Specular.b / 255.0f, m_Specular.a / 255.0f));
    if (material.HasProperty(SplatNames().shininess))
        material.SetFloat(SplatNames().shininess, m_Shininess);
}

// Uses one pass per alpha texture, but at least one, so a terrain without layers or data still has
// a first-pass material. Two alpha textures fill slots 0 and 1 and empty slots 2 to 7; alpha
// textures past the eighth get no pass.
void SplatMaterials::UpdateSplatPassMaterials(Zelva::Material* copySource, bool applyLegacy)
{
    TerrainData* data = m_TerrainData;
    const int passes = data != nullptr ? std::max(1, data->GetSplatDatabase().GetAlphaTextureCount()) : 1;
    for (int i = 0; i < kMaxSplatPasses; ++i)
    {
        Zelva::Material*& slot = m_SplatMaterials[i];
        if (i >= passes)
        {
            // Slots past the last pass must be null, because GetSplatMaterials takes the first
            // null as the end of the list.
            DestroyMaterial(slot);
            continue;
        }
        if (slot == nullptr)
        {
            slot = Zelva::Material::CreateMaterial(i == 0 ? m_FirstPassShader : m_AddPassShader,
                                                   kMaterialHideFlags);
            if (slot == nullptr)
                continue;
            // Each pass is queued one step after the one before it, so the add passes draw over
            // the first pass. A shader queue of 2000 gives 2000, 2001, 2002 and so on.
            slot->SetCustomRenderQueue(slot->GetActualRenderQueue() + i);
        }
        if (copySource != nullptr)
        {
            // The queue is put back after the copy, so the pass order holds whatever queue the
            // template carries.
            const int queue = slot->GetCustomRenderQueue();
            slot->CopyPropertiesFromMaterial(*copySource);
            slot->SetCustomRenderQueue(queue);
        }
        SetupSplatPassMaterial(*slot, i, data);
        if (applyLegacy)
            ApplyLegacySpecular(*slot);
    }
}

// Fills one pass material with its control texture and the values of its four layers. Without
// terrain data it only clears the textures, so that none of the previous data's textures stay
// bound.
void SplatMaterials::SetupSplatPassMaterial(Zelva::Material& material, int pass, TerrainData* data)
{
    if (data == nullptr)
    {
        SetTextureIfPresent(material, SplatNames().mainTex, nullptr);
        SetTextureIfPresent(material, SplatNames().control, nullptr);
        for (int k = 0; k < 4; ++k)
        {
            SetTextureIfPresent(material, SplatNames().splat[k], nullptr);
            SetTextureIfPresent(material, SplatNames().normal[k], nullptr);
        }
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(SplatNames().mainTex))
        material.SetTexture(SplatNames().mainTex, splats.GetBasemap());
    // Only shaders tagged as taking four splats per pass receive layer values; others get just the
    // base map as main texture.
    if (material.GetTag("SplatCount", false, std::string()) != "4")
        return;
    const Vector3f size = data->GetHeightmap().GetSize();
    const std::vector<SplatPrototype>& layers = splats.GetSplatPrototypes();
    const int count = static_cast<int>(layers.size());
    // The count check matters for pass 0 of a terrain without alpha textures, which still has a
    // material.
    if (material.HasProperty(SplatNames().control))
        material.SetTexture(SplatNames().control,
                            pass < splats.GetAlphaTextureCount() ? splats.GetAlphaTexture(pass) : nullptr);
    ShaderKeywordSet keywords = material.GetShaderKeywordSet();
    // Cleared first and enabled again by any layer with a normal map, so the keyword goes away
    // when the last normal map is removed.
    keywords.Disable(NormalMapKeyword());
    for (int k = 0; k < 4; ++k)
    {
        // Maps the slot to the database's layer order: slot 2 of pass 1 is layer 6.
        const int l = pass * 4 + k;
        if (l < count)
        {
            const SplatPrototype& p = layers[size_t(l)];
            Texture2D* texture =
                p.texture.GetInstanceID() != 0 ? static_cast<Texture2D*>(p.texture) : nullptr;
            if (material.HasProperty(SplatNames().splat[k]))
            {
                // The scale is the number of tile repeats across the terrain: 600 units with
                // 15-unit tiles give 40. The offset below is in units too and ends as a fraction
                // of a tile: 3 / 600 * 40 = 0.2, which is 3 / 15. The tile's y runs along the
                // terrain's z.
                const Vector2f scale(size.x / p.tileSize.x, size.z / p.tileSize.y);
                material.SetTexture(SplatNames().splat[k], texture);
                material.SetTextureScale(SplatNames().splat[k], scale);
                material.SetTextureOffset(SplatNames().splat[k], Vector2f(p.tileOffset.x / size.x * scale.x,
                                                                          p.tileOffset.y / size.z * scale.y));
            }
            if (material.HasProperty(SplatNames().normal[k]))
            {
                Texture2D* normal =
                    p.normalMap.GetInstanceID() != 0 ? static_cast<Texture2D*>(p.normalMap) : nullptr;
                material.SetTexture(SplatNames().normal[k], normal);
                if (normal != nullptr)
                    keywords.Enable(NormalMapKeyword());
            }
            if (material.HasProperty(SplatNames().specular[k]))
                material.SetColor(
                    SplatNames().specular[k],
                    ColorRGBAf(p.specularMetallic.x, p.specularMetallic.y, p.specularMetallic.z, 0.0f));
            if (material.HasProperty(SplatNames().metallic[k]))
                material.SetFloat(SplatNames().metallic[k], p.specularMetallic.w);
            // A layer texture whose format has alpha gets 1 and the layer's own smoothness is
            // ignored. With no texture, or one without alpha, the layer's value is used.
            if (material.HasProperty(SplatNames().smoothness[k]))
                material.SetFloat(SplatNames().smoothness[k],
                                  texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat())
                                      ? 1.0f
                                      : p.smoothness);
        }
        else
        {
            // Materials are reused, so slots without a layer are reset. With five layers, pass 1
            // fills slot 0 with layer 4 and clears slots 1 to 3; otherwise a removed layer's
            // textures would remain.
            SetTextureIfPresent(material, SplatNames().splat[k], nullptr);
            SetTextureIfPresent(material, SplatNames().normal[k], nullptr);
            if (material.HasProperty(SplatNames().specular[k]))
                material.SetColor(SplatNames().specular[k], ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
            if (material.HasProperty(SplatNames().metallic[k]))
                material.SetFloat(SplatNames().metallic[k], 0.0f);
        }
    }
    material.SetShaderKeywords(keywords);
}

// Needs both a shader and terrain data; if either is gone the material is destroyed and
// GetBasemapMaterial returns null.
void SplatMaterials::UpdateBasemapMaterial(Zelva::Material* copySource, bool applyLegacy)
{
    TerrainData* data = m_TerrainData;
    if (m_BasemapShader == nullptr || data == nullptr)
    {
        DestroyMaterial(m_BasemapMaterial);
        return;
    }
    if (m_BasemapMaterial == nullptr)
        m_BasemapMaterial = Zelva::Material::CreateMaterial(m_BasemapShader, kMaterialHideFlags);
    if (m_BasemapMaterial == nullptr)
        return;
    // The second texture goes to the metallic property if any splat pass has one, else to the
    // specular property. This is why the splat passes must be updated first.
    const FastPropertyName& texProperty =
        SomeSplatMaterialHas(SplatNames().metallic[0]) ? SplatNames().metallicTex : SplatNames().specularTex;
    if (copySource != nullptr)
    {
        m_BasemapMaterial->CopyPropertiesFromMaterial(*copySource);
        EnsureSavedTexture(*m_BasemapMaterial, SplatNames().mainTex);
        EnsureSavedTexture(*m_BasemapMaterial, texProperty);
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    // Set on every update, after any template copy, so the terrain's textures replace the
    // template's.
    m_BasemapMaterial->SetTexture(SplatNames().mainTex, splats.GetBasemap());
    m_BasemapMaterial->SetTexture(texProperty, splats.GetSpecularMetallicBasemap());
    if (applyLegacy)
        ApplyLegacySpecular(*m_BasemapMaterial);
}

// The pointers stay owned by this object. A later update with fewer passes, or a change of
// shaders, destroys them, so callers must not keep them across updates.
void SplatMaterials::GetSplatMaterials(dynamic_array<Zelva::Material*>& out) const
{
    for (Zelva::Material* material : m_SplatMaterials)
    {
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}
