#pragma once
// The splat layer of a terrain asset: the surface layers (tiled textures with their specular
// or metallic values), the alpha maps that hold their per-texel weights (four layers per
// ARGB32 texture, layer l in texture l / 4, channel l mod 4) and the two textures computed
// from them: the base map (the pre-blended colour distant patches are drawn with) and the
// blended specular/metallic base map. Main thread, except the loading-thread base-map build.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <vector>

class TerrainData;

// A texture for a build on the loading thread: the texture when its data has been read, else
// null (a texture the file has not read yet exists there as an empty object made ahead).
Texture2D* ReadTextureThreadSafe(int32_t instanceID);

// One surface layer.
struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    // Specular colour in x, y, z; metallic value in w.
    Vector4f specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(tileOffset, "tileOffset");
        transfer.Transfer(specularMetallic, "specularMetallic");
        transfer.Transfer(smoothness, "smoothness");
    }
};

class SplatDatabase
{
public:
    enum
    {
        kMinResolution = 16,
        kMaxResolution = 2048,
        kBasemapHideFlags = 61
    };
    enum RegenerateMode
    {
        kRegenerateFull,
        kRegenerateLoadingThread
    };

    explicit SplatDatabase(TerrainData& owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    TerrainData& GetOwner() const { return m_Owner; }
    static const char* GetTypeString() { return "SplatDatabase"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad();
    void AwakeFromLoadThreaded();
    void DestroyBasemaps();

    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    void SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes);
    int GetAlphamapLayers() const { return static_cast<int>(m_Splats.size()); }
    int GetAlphaTextureCount() const { return static_cast<int>(m_AlphaTextures.size()); }
    Texture2D* GetAlphaTexture(int index) const;

    // Floats of the rectangle, layer-interleaved: output[(row * width + column) * L + layer].
    void GetAlphamaps(int x, int y, int width, int height, float* output) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* input);

    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolution(int value);
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolution(int value);

    void RecalculateBasemapIfDirty();
    void SetBasemapDirty(bool dirty) { m_BasemapDirty = dirty; }
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    Texture2D* GetBasemap();
    Texture2D* GetSpecularMetallicBasemap() const;
    void SetMaterialRequiresMetallic(bool flag);
    void SetMaterialRequiresSmoothness(bool flag);
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    int GetColorSpace() const { return m_ColorSpace; }

    // The per-texel layer weights as bytes, A * A * L of them (A the alpha-map resolution).
    void GetAlphamapWeights(std::vector<uint8_t>& weights, bool threaded);
    void RegenerateBasemap(RegenerateMode mode);

    static int ClampResolution(int value)
    {
        return value < kMinResolution ? kMinResolution : value > kMaxResolution ? kMaxResolution : value;
    }

private:
    void RecreateMissingAlphaTextures();
    Texture2D* CreateAlphaTexture(const ColorRGBAf& fill);
    int32_t OwnerID() const;

    TerrainData& m_Owner;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;

    Texture2D* m_Basemap = nullptr;
    Texture2D* m_SpecularMetallicBasemap = nullptr;
    bool m_BasemapDirty = true;
};

// Fills every texel of the texture's writable image with the colour (ARGB32 byte order for
// ARGB32 textures) and updates the image data.
void FillAlphaTexture(Texture2D& texture, const ColorRGBAf& color);

template <class TransferFunction> void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
    if (transfer.IsReading())
    {
        // Stored resolutions end in the range the setters keep, so a damaged asset cannot ask
        // for an enormous alpha map or base map.
        m_AlphamapResolution = ClampResolution(m_AlphamapResolution);
        m_BaseMapResolution = ClampResolution(m_BaseMapResolution);
    }
}
