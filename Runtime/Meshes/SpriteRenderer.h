#pragma once
// The sprite renderer (class 212): draws one sprite at its game object's transform, tinted
// by a colour. It has no mesh of its own: each draw copies the sprite's vertices into the
// device's dynamic geometry buffer, and runs of sprite renderers that share a material are
// merged into dynamic batches of at most 2048 indices. The sprite's texture reaches the
// shader through the renderer's property block.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/Sprite.h"

#include <cstdint>

class ChannelAssigns;
struct BatchInstance;
class MaterialPropertyBlock;

class SpriteRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer", Renderer, 212, false, true)
public:
    enum
    {
        kMaxBatchIndices = 2048
    };

    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }

    bool GetGeometrySize(int& indexCount, int& vertexCount) const;
    // The sprite's arrays, null where GetGeometrySize is false.
    void GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices) const;

    // The default material of class 212 (the built-in "Sprites-Default.mat"), loaded once the
    // engine's graphics are up.
    static PPtr<Object> GetDefaultSpriteMaterial();
    static void LoadDefaultSpriteMaterial();
    static void CleanupClass();

private:
    Sprite* ResolveSprite() const;
    void RefreshPropertyBlock(const Sprite& sprite);
    static void RenderBatch(const BatchInstance* instances, size_t count, int indexTotal, int vertexTotal,
                            const ChannelAssigns& channels);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};

void SetupSpritePropertyBlock(MaterialPropertyBlock& block, const SpriteRenderData& renderData);
// The tint as a 32-bit vertex colour (bytes in memory order).
uint32_t ConvertSpriteColor(const ColorRGBAf& color);
// Position, colour and first texture coordinate, plus normal and tangent when the pass
// reads them.
uint32_t CalculateSpriteChannelMask(const ChannelAssigns& channels);

// Puts the sprite renderer's class callbacks into the class registry and its default
// material load into the graphics-initialised callbacks; the player calls it at start-up.
void RegisterSpriteRendererClass();
// Lets a RectTransform's SmartReset size itself from its game object's sprite renderer; the
// class's initialisation installs it.
void InstallRectTransformSpriteSizing();
