/*
 * Turns a polyline into a ribbon that faces the camera. BuildLineStrip takes each point into
 * camera space, finds the sideways direction there and writes a vertex on either side of it.
 * Colours come from LineGradientColor when a gradient is set and from ChannelAt otherwise.
 */
#include "Runtime/Meshes/LineStrip.h"

#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cmath>

namespace
{
// Column 3 holds the translation; there is no divide by w, so the matrix has to be affine.
Vector3f TransformToCamera(const Matrix4x4f& m, const Vector3f& p)
{
    // Double precision from single-precision inputs, stored as single.
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = double(m.Get(r, 0)) * p.x + double(m.Get(r, 1)) * p.y + double(m.Get(r, 2)) * p.z +
                 double(m.Get(r, 3));
    return Vector3f(float(out[0]), float(out[1]), float(out[2]));
}

// Blends one byte and rounds to nearest: 0 to 255 at t = 0.5 gives 127.5 + 0.5, stored as 128.
uint8_t ChannelAt(uint8_t start, uint8_t end, float t)
{
    float c = float(start) / 255.0f * (1.0f - t) + float(end) / 255.0f * t;
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return uint8_t(int(c * 255.0f + 0.5f));
}
} // namespace

ColorRGBA32 LineGradientColor(const ColorRGBA32* gradient, float t)
{
    // Fixed point: the bits from 16 up pick the segment and bits 8 to 15 the weight. t = 0.5 gives
    // k = 131071, so segment 1 with weight 255, almost entry 2. The index stops at 3 because entry
    // index + 1 is read as well.
    const int64_t k = int64_t(t * 262143.0f);
    int index = int(k >> 16);
    index = index < 0 ? 0 : (index > 3 ? 3 : index);
    const uint32_t f = uint32_t((k >> 8) & 0xFF);
    const uint32_t a = gradient[index].GetUInt32(), b = gradient[index + 1].GetUInt32();
    // Two bytes are blended in one multiplication, with eight spare bits between them; the mask
    // drops the fractions and borrows that land there.
    const uint32_t lanes02 =
        (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t lanes13 =
        ((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * f + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return ColorRGBA32(lanes02 | lanes13);
}

void BuildLineStrip(LineParameters& parameters, const Vector3f* points, int count)
{
    if (points == nullptr || count < 2 || parameters.vertexDestination == nullptr)
        return;
    const Matrix4x4f& m = parameters.worldToCamera;
    const bool swapColor = GetGraphicsCaps().usesOtherColorByteOrder;
    LineStripVertex* out = parameters.vertexDestination;
    Vector3f current = TransformToCamera(m, points[0]);
    Vector3f next = TransformToCamera(m, points[1]);
    Vector3f direction = current - next;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            current = next;
            // The last point has no successor and keeps the direction of the segment before it.
            if (i + 1 < count)
            {
                next = TransformToCamera(m, points[i + 1]);
                direction = current - next;
            }
        }
        // Follows the point's index, not the distance: the middle one of 5 points has t = 0.5
        // wherever it lies. The division needs the count of at least 2 checked above.
        const float t = float(i) / float(count - 1);
        const float halfWidth = (parameters.endWidth * t + parameters.startWidth * (1.0f - t)) * 0.5f;
        // The x and y of cross(current, direction), the normal of the plane through the camera and
        // the segment. On screen it stands at right angles to the line.
        const float cx = current.y * direction.z - current.z * direction.y;
        const float cy = current.z * direction.x - current.x * direction.z;
        const float q = cx * cx + cy * cy;
        // A repeated point or a segment aimed straight at the camera gives a zero product. Both
        // vertices then fall on the point instead of dividing by zero.
        const float factor = q == 0.0f ? 0.0f : 1.0f / std::sqrt(q);
        const Vector3f offset(cx * factor * halfWidth, cy * factor * halfWidth, 0.0f);

        ColorRGBA32 color;
        if (parameters.colorGradient != nullptr)
            color = LineGradientColor(parameters.colorGradient, t);
        else
            for (int c = 0; c < 4; ++c)
                color[c] = ChannelAt(parameters.m_StartColor[c], parameters.m_EndColor[c], t);
        if (swapColor)
            std::swap(color.r, color.b);

        out[0].position = current - offset;
        out[1].position = current + offset;
        for (int c = 0; c < 4; ++c)
            out[0].color[c] = out[1].color[c] = color[c];
        out[0].u = out[1].u = t;
        out[0].v = 1.0f;
        out[1].v = 0.0f;
        out += 2;
        // Uses the point as passed in, before the camera transform and without the ribbon's width.
        if (parameters.bounds != nullptr)
            parameters.bounds->Encapsulate(points[i]);
    }
}
