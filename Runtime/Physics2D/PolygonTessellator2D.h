#pragma once
// Decomposes closed 2D paths (odd winding: nested paths make holes, overlaps cancel in pairs)
// into convex pieces of at most 8 vertices, counter-clockwise. The tessellator behind it
// yields triangles; neighbouring triangles are merged while the piece stays convex.

#include "Runtime/Foundation/Math/Vector2.h"

#include <vector>

class PolygonTessellator2D
{
public:
    enum
    {
        kMaxPieceVertices = 8
    };
    typedef std::vector<Vector2f> Piece;

    // Adds one closed contour (at least 3 points; fewer, or any point that is not finite or
    // lies beyond 1e6 of the origin, and the contour is ignored).
    void AddContour(const Vector2f* points, int count);
    bool HasContours() const { return !m_Contours.empty(); }
    // The convex pieces of every contour added so far; false when the tessellator failed.
    bool Tessellate(std::vector<Piece>& pieces) const;

private:
    std::vector<std::vector<Vector2f>> m_Contours;
};
