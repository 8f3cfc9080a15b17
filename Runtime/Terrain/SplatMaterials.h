#pragma once
// The materials a terrain draws its heightmap with: up to eight splat pass materials near the
// camera (pass i blends layers 4i to 4i + 3 over the earlier passes) and the base-map material
// beyond the base-map distance. The shaders come from the terrain's material template or from
// the built-in set its material type selects; missing ones fall back to "Diffuse" with one
// logged error. Every material is made here (hide flags 61), by UpdateMaterials (the first
// one comes from the terrain's per-camera pass, not from the constructor), and destroyed here.
// Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/Material.h"

class Shader;
class TerrainData;
namespace Zelva
{
class Material;
}

// The built-in shader set a material type selects (headed by "Nature/Terrain/Standard",
// "Nature/Terrain/Diffuse" and "Nature/Terrain/Specular").
enum TerrainShaderSet
{
    kTerrainShadersStandard = 0,
    kTerrainShadersDiffuse = 1,
    kTerrainShadersSpecular = 2
};

class SplatMaterials
{
public:
    enum
    {
        kMaxSplatPasses = 8,
        kMaterialHideFlags = 61
    };

    SplatMaterials(PPtr<TerrainData> data, PPtr<Zelva::Material> materialTemplate, TerrainShaderSet shaders,
                   const ColorRGBA32& specular, float shininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void SetTerrainData(PPtr<TerrainData> data);
    void SetTemplateAndShaders(PPtr<Zelva::Material> materialTemplate, TerrainShaderSet shaders);
    // Compared byte by byte and by value.
    void SetLegacySpecular(const ColorRGBA32& specular, float shininess);
    void UpdateMaterials();
    // Appends the splat pass materials in pass order, up to the first empty slot.
    void GetSplatMaterials(dynamic_array<Zelva::Material*>& out) const;
    Zelva::Material* GetBasemapMaterial() const { return m_BasemapMaterial; }
    PPtr<Zelva::Material> GetTemplate() const { return m_Template; }
    TerrainShaderSet GetShaderSet() const { return m_Shaders; }
    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBasemapShader() const { return m_BasemapShader; }

    // The three shader names of a set: first pass, add pass, base map.
    static const char* const* ShaderNames(TerrainShaderSet shaders);

private:
    void FindShaders();
    void DestroyMaterials();
    void UpdateSplatPassMaterials(Zelva::Material* copySource, bool applyLegacy);
    void SetupSplatPassMaterial(Zelva::Material& material, int pass, TerrainData* data);
    void UpdateBasemapMaterial(Zelva::Material* copySource, bool applyLegacy);
    void ApplyLegacySpecular(Zelva::Material& material);
    bool SomeSplatMaterialHas(const ShaderLab::FastPropertyName& name);

    PPtr<TerrainData> m_TerrainData;
    PPtr<Zelva::Material> m_Template;
    TerrainShaderSet m_Shaders;
    ColorRGBA32 m_Specular;
    float m_Shininess;
    // The template's CRC at the last update; -1 when none was seen.
    int64_t m_TemplateCRC = -1;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Shader* m_BasemapShader = nullptr;
    Zelva::Material* m_SplatMaterials[kMaxSplatPasses] = {};
    Zelva::Material* m_BasemapMaterial = nullptr;
};
