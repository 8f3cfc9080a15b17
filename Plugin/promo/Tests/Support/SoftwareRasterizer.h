#pragma once
// Replays recorded draw calls into an RGBA frame: textured rectangles and triangle lists under
// their matrices, texels sampled at the nearest texel and multiplied by the vertex or rectangle
// colour, blended by draw mode (0 replaces, 1 adds, 2 blends by alpha). Texture format 0 is RGBA
// bytes, format 1 one coverage byte drawn as white with that alpha. Pixels are covered when their
// centre lies inside a triangle (top-left rule, so shared edges are drawn once).
#include <cstdint>
#include <string>
#include <vector>

#include "Plugin/promo/Tests/Support/DrawRecorder.h"

namespace nbtest
{
struct Frame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba; // rows from the top

    Frame() = default;
    Frame(int32_t w, int32_t h, uint32_t background);
    uint32_t At(int32_t x, int32_t y) const;
};

class SoftwareRasterizer
{
public:
    SoftwareRasterizer(int32_t width, int32_t height, uint32_t background = 0xFF000000u);

    void Replay(const std::vector<RecordedCall>& calls);
    void Draw(const RecordedCall& call);
    const Frame& GetFrame() const { return m_Frame; }
    int32_t GetDrawMode() const { return m_Mode; }
    // The mode the display was in before the replayed calls (0 when never set): calls recorded
    // from the middle of a session carry no SetDrawMode while the mode stays the same.
    void SetDrawMode(int32_t mode) { m_Mode = mode; }

private:
    struct Vertex
    {
        float x, y, u, v; // screen position, normalised texture coordinate
        uint32_t color;
    };
    void Triangle(const RecordedTexture* texture, const Vertex& a, const Vertex& b, const Vertex& c);
    Vertex Transform(const float* matrix, float x, float y, float u, float v, uint32_t color) const;
    void Blend(int32_t x, int32_t y, const float rgba[4]);

    Frame m_Frame;
    int32_t m_Mode = 0;
};

// PNG files through stb_image_write / stb_image.
bool WritePng(const std::string& path, const Frame& frame);
bool ReadPng(const std::string& path, Frame& frame);
// The pixels whose largest channel difference exceeds the tolerance.
size_t CountDifferentPixels(const Frame& a, const Frame& b, int tolerance);
} // namespace nbtest
