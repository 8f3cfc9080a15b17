#pragma once
// Set-up shared by the detail tests: a terrain asset with a detail map, small RGBA32 textures
// to make quad prototypes from, and count rectangles filled with one value. Objects made are
// destroyed by the holder.

#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <vector>

namespace terraintest
{
class DetailTestObjects
{
public:
    ~DetailTestObjects()
    {
        for (Object* object : m_Objects)
            if (Object::IDToPointer(object->GetInstanceID()) != nullptr)
                Object::DestroySingleObject(object);
    }
    // A 64 x 64 terrain asset (65 samples, heights 0) with a detail map.
    TerrainData* Data(int detailResolution, int perPatch)
    {
        TerrainData* data = NewTerrainData(65, Vector3f(64, 8, 64));
        data->GetDetailDatabase().SetDetailResolution(detailResolution, perPatch);
        m_Objects.push_back(data);
        return data;
    }
    Texture2D* Texture(int size, const ColorRGBA32& colour)
    {
        auto* texture = static_cast<Texture2D*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1, 0);
        std::vector<ColorRGBA32> pixels(size_t(size) * size, colour);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        m_Objects.push_back(texture);
        return texture;
    }
    void Keep(Object* object) { m_Objects.push_back(object); }

private:
    std::vector<Object*> m_Objects;
};

inline DetailPrototype QuadPrototype(Texture2D* texture, DetailRenderMode mode = kDetailMeshGrass)
{
    DetailPrototype p;
    p.prototypeTexture = PPtr<Texture2D>(texture);
    p.renderMode = mode;
    return p;
}

// Writes the value into every sample of the rectangle for the prototype.
inline void FillLayer(DetailDatabase& details, int x, int y, int w, int h, int prototype, int value)
{
    std::vector<int> counts(size_t(w) * h, value);
    details.SetLayer(x, y, w, h, prototype, counts.data());
}
} // namespace terraintest
