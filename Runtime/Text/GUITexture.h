#pragma once
// GUITexture (131): a screen-space GUI element that shows a texture over a camera's picture.
// Its transform places it in normalised camera coordinates (position the centre, scale the
// size); the pixel inset moves its lower-left corner and grows its size; the four borders
// are nine-slice widths in pixels.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Text/GUIElement.h"

#include <cstdint>

class DynamicVBO;
class Texture;
struct DynamicVBOChunkHandle;
namespace ShaderLab
{
class PropertySheet;
}
namespace Zelva
{
class Material;
}

class GUITexture : public GUIElement
{
    ZELVA_DECLARE_OBJECT_CLASS(GUITexture, "GUITexture", GUIElement, 131, false, false)
public:
    GUITexture(MemLabelId label, ObjectCreationMode mode);
    // Forgets the shared material (it is not destroyed).
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    // Stores the texture (null clears it) and the data size and mip skip it is drawn with.
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;

    // The texture size and mip skip the element last prepared its drawing for.
    int32_t GetCachedWidth() const { return m_CachedWidth; }
    int32_t GetCachedHeight() const { return m_CachedHeight; }
    int32_t GetCachedMipSkip() const { return m_CachedMipSkip; }

private:
    // Reads the texture's data size and mip skip; answers whether they changed.
    bool RefreshTextureSize(const Texture& texture);

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset;
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipSkip = 0;
};

// One vertex of the drawn grid: position (z 0), colour in the device's byte order, texture
// coordinate.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// The 16 vertices (4 * row + column, y upward) of the nine-slice grid of a rectangle: its edges
// snapped to whole pixels (halves upward), the inner lines at the borders in pixels on screen
// and in texels of the source rectangle. Borders wider than the rectangle cross; nothing clamps.
void BuildGUITextureNineSlice(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source,
                              int left, int right, int top, int bottom, ColorRGBA32 color,
                              GUITextureVertex* out);

// The geometry of a texture drawn into a screen rectangle whose y grows downward (the
// immediate-mode GUI's coordinates): without borders a quad of 4 vertices and 6 indices, with
// any border the 16-vertex nine-slice grid and its 54 indices, the source rectangle's lower
// edge on the screen rectangle's lower edge (y + height). Edges snap as in the nine-slice grid.
// `vertices` holds 16 and `indices` 54; answers the vertex count (4 or 16) and sets the index
// count.
int BuildDrawTextureGeometry(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source,
                             int left, int right, int top, int bottom, ColorRGBA32 color,
                             GUITextureVertex* vertices, uint16_t* indices, int& indexCount);
// Draws a texture into a screen rectangle with the current matrices: a source rectangle in
// normalised texture coordinates, nine-slice borders in pixels, a vertex colour and a
// material (null: the built-in GUI texture material), once per pass of the material. The
// material keeps the texture as its "_MainTex" afterwards. A null texture is logged.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int left, int right,
                    int top, int bottom, ColorRGBA32 color, Zelva::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Zelva::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Zelva::Material* material);
// The share of a padded device copy that the texture's data fills, both sizes shifted right by
// the mip skip: (data >> skip) / (device >> skip) per axis, 1 for a device size below 1.
Vector2f GUITextureNPOTScale(int dataWidth, int dataHeight, int deviceWidth, int deviceHeight, int mipSkip);
// The material's "_MainTex" becomes the texture (its saved property too), drawn as the GUI
// draws it (see UpdateGUIMainTexScale).
void ApplyGUIMainTex(Zelva::Material& material, Texture& texture, int width, int height);
// Draws a released chunk of GUI vertices once for each pass of the material that sets up (a
// pass that gives no channels is skipped), then frees it.
void DrawGUIChunkWithEveryPass(Zelva::Material& material, DynamicVBO& vbo, DynamicVBOChunkHandle& chunk);
// A vertex colour in the device's byte order.
ColorRGBA32 GUIVertexColor(ColorRGBA32 color);
// Assigns the texture to the sheet's "_MainTex". A 2D texture whose size (width, height) is
// not a power of two and whose device copy had to be padded is bound through its padded
// (unscaled) copy with the share its data fills as the scale; any other texture with the
// scale (1, 1). The offset is (0, 0) either way.
void UpdateGUIMainTexScale(ShaderLab::PropertySheet& sheet, const Texture& texture, int width, int height);

template <class TransferFunction> void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kDebugPropertyMask);
    transfer.Transfer(m_Color, "m_Color", kDebugPropertyMask);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
