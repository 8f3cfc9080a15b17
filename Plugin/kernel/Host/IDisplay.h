#pragma once
// What the promotion library draws on. Texture handles are opaque pointer-sized values owned by
// the display (null: no texture). Matrices are 16 floats, a column-major 4x4 transform, passed by
// address; colours are packed 32-bit values, red in the low byte and alpha in the high byte;
// positions and texture coordinates are arrays of float pairs, colours arrays of packed colours.
// Texture format 0 is four bytes a pixel (red, green, blue, alpha), format 1 one byte (coverage).
#include <cstdint>

#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
using TextureHandle = void*;

class IDisplay : private NonCopyable
{
public:
    static constexpr int kTextureFormatCount = 7;
    // Bit of a capabilities entry: textures of that format can be created.
    static constexpr uint8_t kCanCreate = 1;

    /* 0 */ virtual ~IDisplay() = default;
    // The drawing area.
    /* 1 */ virtual Rect GetViewport() = 0;
    // A table of kTextureFormatCount one-byte entries, one per texture format.
    /* 2 */ virtual const uint8_t* GetCapabilities() = 0;
    /* 3 */ virtual void SetDrawMode(int32_t mode) = 0;
    // Null on failure.
    /* 4 */ virtual TextureHandle CreateTexture(int32_t width, int32_t height, int32_t format,
                                                const void* pixels, int32_t byteCount) = 0;
    // pixels hold the whole texture; rect names the part that changed.
    /* 5 */ virtual bool UpdateTexture(TextureHandle texture, const Rect* rect, const void* pixels,
                                       int32_t byteCount) = 0;
    /* 6 */ virtual void DestroyTexture(TextureHandle texture) = 0;
    // Draws the source rectangle (in texels) as a quad with local corners (0, 0) and
    // (width, height), mapped by the matrix.
    /* 7 */ virtual void DrawTexturedRect(TextureHandle texture, const float* matrix, const RectF* rect,
                                          uint32_t color) = 0;
    /* 8 */ virtual void DrawIndexedTriangles(TextureHandle texture, const float* matrix,
                                              const float* positions, const float* texCoords,
                                              const uint32_t* colors, int32_t vertexCount,
                                              const int32_t* indices, int32_t indexCount) = 0;
    /* 9 */ virtual void DrawTriangles(TextureHandle texture, const float* matrix, const float* positions,
                                       const float* texCoords, const uint32_t* colors,
                                       int32_t vertexCount) = 0;
    /* 10 */ virtual float GetScale() = 0;
};
} // namespace nbx
