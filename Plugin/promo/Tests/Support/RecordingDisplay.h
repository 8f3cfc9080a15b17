#pragma once
// A display that records every request in order, for tests of the drawing layer that look at
// exactly what it asks of its display. Texture handles are the addresses of recorded textures.
#include <cstring>
#include <deque>
#include <vector>

#include "Plugin/kernel/Host/IDisplay.h"
#include "Plugin/promo/Tests/Support/DrawRecorder.h"

namespace nbtest
{
class RecordingDisplay : public nbx::IDisplay
{
public:
    RecordingDisplay();

    nbx::Rect GetViewport() override { return viewport; }
    const uint8_t* GetCapabilities() override { return capabilities; }
    void SetDrawMode(int32_t mode) override;
    nbx::TextureHandle CreateTexture(int32_t width, int32_t height, int32_t format, const void* pixels,
                                     int32_t byteCount) override;
    bool UpdateTexture(nbx::TextureHandle texture, const nbx::Rect* rect, const void* pixels,
                       int32_t byteCount) override;
    void DestroyTexture(nbx::TextureHandle texture) override;
    void DrawTexturedRect(nbx::TextureHandle texture, const float* matrix, const nbx::RectF* rect,
                          uint32_t color) override;
    void DrawIndexedTriangles(nbx::TextureHandle texture, const float* matrix, const float* positions,
                              const float* texCoords, const uint32_t* colors, int32_t vertexCount,
                              const int32_t* indices, int32_t indexCount) override;
    void DrawTriangles(nbx::TextureHandle texture, const float* matrix, const float* positions,
                       const float* texCoords, const uint32_t* colors, int32_t vertexCount) override;
    float GetScale() override { return scale; }

    size_t Count(RecordedCall::Kind kind) const;
    // Textures created and not destroyed.
    size_t LiveTextures() const;

    nbx::Rect viewport{0, 0, 1366, 768};
    uint8_t capabilities[kTextureFormatCount] = {kCanCreate, 0, 0, 0, 0, 0, 0};
    float scale = 1.0f;
    bool failTextures = false; // CreateTexture answers null
    std::vector<RecordedCall> calls;
    std::deque<RecordedTexture> textures;
};
} // namespace nbtest
