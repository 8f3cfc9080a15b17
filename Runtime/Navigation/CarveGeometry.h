#pragma once
// Small geometric routines of carving: clipping a convex point list by planes, the vertical
// edge planes of a polygon, simplifying and growing a 2D outline (x, z), and a 64-bucket
// spatial hash that merges nearly equal points. Planes are Foundation's Plane: a point is
// inside at a distance <= 0. Pure functions over caller-owned arrays; any thread.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

typedef dynamic_array<Vector3f> CarvePolygon;
typedef dynamic_array<Plane> CarvePlanes;
typedef dynamic_array<Vector2f> CarveOutline2D; // (x, z) pairs

// -1: every point inside (out untouched); 1: every point outside; 0: clipped into out.
// Any point count (the distances live on the stack up to 32 points, beyond on the heap).
int ClipPolygonByPlane(const Plane& plane, const CarvePolygon& in, CarvePolygon& out);
// Clips in place by every plane in order; stops empty at the first plane that removes all.
void ClipPolygonByPlanes(CarvePolygon& poly, const CarvePlanes& planes, CarvePolygon& scratch);
// One vertical plane per edge, normals out of a polygon of navigation winding; an edge shorter
// than 1e-5 gives the plane (0, 0, 0, 0), which keeps every point.
void BuildPolygonEdgePlanes(CarvePlanes& planes, const CarvePolygon& points);
// Removes points closer than tolerance to the segment between their neighbours.
void SimplifyPolygon2D(CarveOutline2D& points, float tolerance);
// Grows a convex outline by distance: a mitre point per corner, two at turns above 90 degrees.
void OffsetConvexPolygon2D(CarveOutline2D& out, const CarveOutline2D& in, float distance);

// The cell of a weld grid that holds a coordinate, held to +-2^30 (NaN in cell 0): far or
// broken points from outside data neither overflow the conversion nor make the walk over a
// point's neighbour cells endless.
inline int WeldGridCell(float coordinate, float cellSize)
{
    const float c = coordinate / cellSize;
    if (c != c)
        return 0;
    if (c <= -1073741824.0f)
        return -1073741824;
    if (c >= 1073741824.0f)
        return 1073741824;
    return static_cast<int>(c);
}

// Merges points closer than the tolerance (3D, strict) into one index of the output array.
class VertexWelder
{
public:
    explicit VertexWelder(float tolerance = 0.01f);
    // Empties the buckets and links and writes into output from now on (the caller empties it).
    void Reset(float tolerance, dynamic_array<Vector3f>* output);
    int32_t FindOrAdd(const Vector3f& p);
    int32_t Add(const Vector3f& p);

private:
    int Bucket(int ix, int iy, int iz) const
    {
        return static_cast<int>(
            (static_cast<uint32_t>(iz) * 31u + static_cast<uint32_t>(ix) * 3u + static_cast<uint32_t>(iy)) &
            63u);
    }
    int Cell(float v) const { return WeldGridCell(v, m_Cell); }

    float m_Tolerance;
    float m_Cell;
    dynamic_array<Vector3f>* m_Output;
    dynamic_array<int32_t> m_Links;
    int32_t m_Heads[64];
};
