#pragma once
// The materials a terrain draws its heightmap with: up to eight splat passes near the camera
// and the base-map material beyond the base-map distance. The splat layers are not built yet:
// a terrain with a custom material (a template) draws with the template as its one splat
// pass and as its base-map material; the built-in shader sets give no material (the patches
// are still queued, without one). Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/Material.h"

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
        kMaxSplatPasses = 8
    };

    SplatMaterials(PPtr<TerrainData> data, PPtr<Zelva::Material> materialTemplate, TerrainShaderSet shaders,
                   const ColorRGBA32& specular, float shininess)
        : m_TerrainData(data), m_Template(materialTemplate), m_Shaders(shaders), m_Specular(specular),
          m_Shininess(shininess)
    {
    }

    void SetTerrainData(PPtr<TerrainData> data) { m_TerrainData = data; }
    void SetTemplateAndShaders(PPtr<Zelva::Material> materialTemplate, TerrainShaderSet shaders)
    {
        m_Template = materialTemplate;
        m_Shaders = shaders;
    }
    void SetLegacySpecular(const ColorRGBA32& specular, float shininess)
    {
        m_Specular = specular;
        m_Shininess = shininess;
    }
    void UpdateMaterials() {}
    // The splat pass materials in pass order, up to the first empty slot.
    void GetSplatMaterials(dynamic_array<Zelva::Material*>& out) const
    {
        out.clear();
        if (Zelva::Material* material = m_Template)
            out.push_back(material);
    }
    Zelva::Material* GetBasemapMaterial() const { return m_Template; }
    PPtr<Zelva::Material> GetTemplate() const { return m_Template; }
    TerrainShaderSet GetShaderSet() const { return m_Shaders; }

private:
    PPtr<TerrainData> m_TerrainData;
    PPtr<Zelva::Material> m_Template;
    TerrainShaderSet m_Shaders;
    ColorRGBA32 m_Specular;
    float m_Shininess;
};
