// Arbitrary closed paths through the polygon colliders' tessellation and convex
// decomposition: every piece has 3 to 8 vertices and turns counter-clockwise.
// Input: a byte of path count (up to 4), then per path a byte of point count (up to 40)
// followed by that many points as two little-endian floats each; a short input ends early.

#include "Runtime/Physics2D/PolygonTessellator2D.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    if (size < 1)
        return 0;
    const int paths = data[at++] % 5;
    PolygonTessellator2D tessellator;
    for (int p = 0; p < paths && at < size; ++p)
    {
        const int count = data[at++] % 41;
        std::vector<Vector2f> points;
        for (int i = 0; i < count && size - at >= 8; ++i)
        {
            float xy[2];
            std::memcpy(xy, data + at, sizeof(xy));
            at += sizeof(xy);
            points.emplace_back(xy[0], xy[1]);
        }
        tessellator.AddContour(points.data(), static_cast<int>(points.size()));
    }
    std::vector<PolygonTessellator2D::Piece> pieces;
    if (!tessellator.Tessellate(pieces))
        return 0;
    for (const PolygonTessellator2D::Piece& piece : pieces)
    {
        if (piece.size() < 3 || piece.size() > PolygonTessellator2D::kMaxPieceVertices)
            std::abort();
        for (size_t i = 0; i < piece.size(); ++i)
        {
            const Vector2f& o = piece[i];
            const Vector2f& a = piece[(i + 1) % piece.size()];
            const Vector2f& b = piece[(i + 2) % piece.size()];
            if (!((a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x) > 0.0f))
                std::abort();
        }
    }
    return 0;
}
