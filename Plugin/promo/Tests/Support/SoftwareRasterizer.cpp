/*
 * Replay feeds the calls in order to Draw, which either changes the blend mode or breaks a shape
 * into triangles. Transform brings their corners to screen space, Triangle finds the covered
 * pixels and interpolates, Sample reads the texel and Blend writes the result into the frame. The
 * mode persists from call to call, so the order of calls matters. Textures are read through the
 * recorded pointer at replay time, so a draw sees the pixels of the last upload, even one recorded
 * after it.
 */
#include "Plugin/promo/Tests/Support/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace nbtest
{
namespace
{
// Channel 0 is the lowest byte: 0xFF000000 gives 0 for channels 0 to 2 and 1 for channel 3, the
// alpha.
float Channel(uint32_t color, int i)
{
    return float((color >> (8 * i)) & 0xFF) / 255.0f;
}

// The texel as four floats (white for a missing texture or pixels).
void Sample(const RecordedTexture* texture, float u, float v, float out[4])
{
    // White is the neutral factor, so without a texel the vertex colour comes through unchanged.
    // The one-byte format also relies on it, because it overwrites the alpha only.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0)
        return;
    // Clamping keeps the far edge inside: with width 4, u = 1 gives 4 and is pulled back to texel
    // 3. Coordinates outside 0 to 1 repeat the border texel and do not wrap.
    const int x = std::clamp(int(std::floor(u * float(texture->width))), 0, texture->width - 1);
    const int y = std::clamp(int(std::floor(v * float(texture->height))), 0, texture->height - 1);
    const size_t i = size_t(y) * size_t(texture->width) + size_t(x);
    if (texture->format == 1)
    {
        if (i < texture->pixels.size())
            out[3] = float(texture->pixels[i]) / 255.0f;
        return;
    }
    if (i * 4 + 3 < texture->pixels.size())
        for (int c = 0; c < 4; ++c)
            out[c] = float(texture->pixels[i * 4 + size_t(c)]) / 255.0f;
}

// Twice the signed area of the triangle a, b, p. The sign tells on which side of the line a-b the
// point lies, and 0 means on it. For (0,0), (4,0), (0,4) it is 4 * 4 - 0 = 16.
float Edge(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}
} // namespace

Frame::Frame(int32_t w, int32_t h, uint32_t background) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4)
{
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (int c = 0; c < 4; ++c)
            rgba[i * 4 + size_t(c)] = uint8_t(background >> (8 * c));
}

// Packs the bytes in the order the constructor unpacks them, so an untouched pixel returns the
// background value. x and y must lie inside the frame.
uint32_t Frame::At(int32_t x, int32_t y) const
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16 |
           uint32_t(rgba[i + 3]) << 24;
}

SoftwareRasterizer::SoftwareRasterizer(int32_t width, int32_t height, uint32_t background)
    : m_Frame(width, height, background)
{
}

void SoftwareRasterizer::Replay(const std::vector<RecordedCall>& calls)
{
    for (const RecordedCall& call : calls)
        Draw(call);
}

// The matrix is column-major with the translation in elements 12 and 13. The input z is 0, so
// elements 8 to 11 drop out. A w of 2 halves both coordinates; a w of 0 leaves them undivided.
SoftwareRasterizer::Vertex SoftwareRasterizer::Transform(const float* m, float x, float y, float u, float v,
                                                         uint32_t color) const
{
    float sx = m[0] * x + m[4] * y + m[12];
    float sy = m[1] * x + m[5] * y + m[13];
    const float w = m[3] * x + m[7] * y + m[15];
    if (w != 0.0f && w != 1.0f)
    {
        sx /= w;
        sy /= w;
    }
    return Vertex{sx, sy, u, v, color};
}

void SoftwareRasterizer::Draw(const RecordedCall& call)
{
    switch (call.kind)
    {
    case RecordedCall::kSetDrawMode:
        m_Mode = call.mode;
        break;
    case RecordedCall::kDrawTexturedRect:
    {
        const RecordedTexture* t = call.texture;
        const float tw = t != nullptr && t->width > 0 ? float(t->width) : 1.0f;
        const float th = t != nullptr && t->height > 0 ? float(t->height) : 1.0f;
        // The rectangle's size is used twice, as texels and as the local size of the quad, while
        // its x and y only choose the part of the texture. The matrix alone places the quad. A
        // rect of 8, 0, 16, 16 in a texture 32 wide spans u from 0.25 to 0.75.
        const float w = call.rect[2], h = call.rect[3];
        const float u0 = call.rect[0] / tw, v0 = call.rect[1] / th;
        const float u1 = (call.rect[0] + w) / tw, v1 = (call.rect[1] + h) / th;
        const Vertex a = Transform(call.matrix, 0, 0, u0, v0, call.color);
        const Vertex b = Transform(call.matrix, w, 0, u1, v0, call.color);
        const Vertex c = Transform(call.matrix, w, h, u1, v1, call.color);
        const Vertex d = Transform(call.matrix, 0, h, u0, v1, call.color);
        Triangle(t, a, b, c);
        Triangle(t, a, c, d);
        break;
    }
    case RecordedCall::kDrawTriangles:
    case RecordedCall::kDrawIndexedTriangles:
    {
        const size_t count = call.colors.size();
        auto vertex = [&](size_t i)
        {
            return Transform(call.matrix, call.positions[i * 2], call.positions[i * 2 + 1],
                             call.texCoords[i * 2], call.texCoords[i * 2 + 1], call.colors[i]);
        };
        if (call.kind == RecordedCall::kDrawTriangles)
        {
            // The bound drops an incomplete last triangle: with 7 vertices it draws from 0 and 3
            // and stops at 6.
            for (size_t i = 0; i + 2 < count; i += 3)
                Triangle(call.texture, vertex(i), vertex(i + 1), vertex(i + 2));
        }
        else
        {
            for (size_t i = 0; i + 2 < call.indices.size(); i += 3)
            {
                const int32_t a = call.indices[i], b = call.indices[i + 1], c = call.indices[i + 2];
                // An index outside the vertex arrays skips its own triangle only; the following
                // ones are still drawn.
                if (a < 0 || b < 0 || c < 0 || size_t(a) >= count || size_t(b) >= count || size_t(c) >= count)
                    continue;
                Triangle(call.texture, vertex(size_t(a)), vertex(size_t(b)), vertex(size_t(c)));
            }
        }
        break;
    }
    default:
        break;
    }
}

void SoftwareRasterizer::Triangle(const RecordedTexture* texture, const Vertex& a, const Vertex& b0,
                                  const Vertex& c0)
{
    // Counter-clockwise in screen space (y down) after this swap.
    Vertex b = b0, c = c0;
    // The area is doubled like the edge values below, so their ratios are true weights. Returning
    // on 0 also keeps the division by area defined.
    float area = Edge(a.x, a.y, b.x, b.y, c.x, c.y);
    if (area == 0.0f)
        return;
    if (area < 0.0f)
    {
        // Exchanging two corners flips the sign, so triangles of either winding are drawn. The
        // inside test and the edge rule below both need a positive area.
        std::swap(b, c);
        area = -area;
    }
    // Clamping the bounding box to the frame keeps the writes in bounds, since Blend does not
    // check its coordinates.
    const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(m_Frame.width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(m_Frame.height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    // Top-left rule: a pixel centre exactly on an edge belongs to it only for top or left edges.
    auto owns = [](const Vertex& p, const Vertex& q)
    {
        // For corners (0,0), (4,0), (0,4), the top edge has dx 4 and dy 0 and owns its pixels, the
        // left edge runs upwards with dy -4 and owns them too, and the slanted edge with dy 4 does
        // not.
        const float dx = q.x - p.x, dy = q.y - p.y;
        return (dy == 0.0f && dx > 0.0f) || dy < 0.0f;
    };
    const bool ownA = owns(b, c), ownB = owns(c, a), ownC = owns(a, b);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Each value belongs to the edge opposite its corner and grows towards that corner.
            // The three add up to area, so la, lb and lc add up to 1.
            const float wa = Edge(b.x, b.y, c.x, c.y, px, py);
            const float wb = Edge(c.x, c.y, a.x, a.y, px, py);
            const float wc = Edge(a.x, a.y, b.x, b.y, px, py);
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            if ((wa == 0 && !ownA) || (wb == 0 && !ownB) || (wc == 0 && !ownC))
                continue;
            const float la = wa / area, lb = wb / area, lc = wc / area;
            const float u = la * a.u + lb * b.u + lc * c.u;
            const float v = la * a.v + lb * b.v + lc * c.v;
            float texel[4];
            Sample(texture, u, v, texel);
            float rgba[4];
            for (int i = 0; i < 4; ++i)
                rgba[i] = texel[i] *
                          (la * Channel(a.color, i) + lb * Channel(b.color, i) + lc * Channel(c.color, i));
            Blend(x, y, rgba);
        }
}

void SoftwareRasterizer::Blend(int32_t x, int32_t y, const float src[4])
{
    // Mode 0, like any value other than 1 and 2, stores the colour without regard to alpha. In
    // mode 2, a source of 1 with alpha 0.5 over black gives 0.5, stored as 128. In mode 1 sums
    // above 1 saturate at 255.
    uint8_t* dst = &m_Frame.rgba[(size_t(y) * size_t(m_Frame.width) + size_t(x)) * 4];
    for (int i = 0; i < 3; ++i)
    {
        const float d = float(dst[i]) / 255.0f;
        float r = src[i];
        if (m_Mode == 1)
            r = d + src[i] * src[3];
        else if (m_Mode == 2)
            r = src[i] * src[3] + d * (1.0f - src[3]);
        dst[i] = uint8_t(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f));
    }
    dst[3] = 255;
}

bool WritePng(const std::string& path, const Frame& frame)
{
    return stbi_write_png(path.c_str(), frame.width, frame.height, 4, frame.rgba.data(), frame.width * 4) !=
           0;
}

bool ReadPng(const std::string& path, Frame& frame)
{
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes the decoder expand other layouts to RGBA, which the size of the
    // copy below relies on. On failure the frame is left as it was.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (data == nullptr)
        return false;
    frame.width = w;
    frame.height = h;
    frame.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

size_t CountDifferentPixels(const Frame& a, const Frame& b, int tolerance)
{
    // Frames of different size are not compared; the pixel count of the larger one is returned,
    // 200 for 10 x 10 against 20 x 10.
    if (a.width != b.width || a.height != b.height)
        return size_t(std::max(a.width * a.height, b.width * b.height));
    size_t different = 0;
    for (size_t i = 0; i < size_t(a.width) * size_t(a.height); ++i)
    {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c])));
        // A pixel counts once however many channels differ, and a difference equal to the
        // tolerance still passes.
        if (worst > tolerance)
            ++different;
    }
    return different;
}
} // namespace nbtest
