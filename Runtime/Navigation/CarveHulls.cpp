/*
 * Turns one obstacle shape into a convex set of planes, then into the vertical-sided hulls it cuts
 * from a tile. The two shape functions only generate points and pass them to BuildCarveVolume,
 * which fills the planes. BuildCarveHulls groups the touched polygons, runs their detail triangles
 * through CarveVertexCollector and builds each hull from the welded points. One welder and one
 * point array serve all groups, so both are reset before each group, and the collector's hit flag
 * before each polygon.
 */
#include "Runtime/Navigation/CarveHulls.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <cmath>
#include <limits>

namespace
{
// The outline must wind so that (-dz, dx) points outwards: the edge from (0, 0) to (0, 2) gives
// the normal (-1, 0, 0), so a point at x = 1 has distance -1 and is inside. A degenerate edge gets
// a zero plane, which cuts nothing.
void AppendSidePlanes(CarvePlanes& planes, const CarveOutline2D& grown)
{
    const size_t n = grown.size();
    for (size_t j = 0; j < n; ++j)
    {
        const Vector2f& a = grown[j];
        const Vector2f& b = grown[(j + 1) % n];
        const float dx = b.x - a.x, dz = b.y - a.y;
        const float len = std::sqrt(dz * dz + dx * dx);
        Vector3f normal(0.0f, 0.0f, 0.0f);
        if (len > 1e-5f)
            normal = Vector3f(-dz / len, 0.0f, dx / len);
        planes.push_back(Plane(normal, -(normal.x * a.x + normal.z * a.y)));
    }
}
} // namespace

bool BuildBoxCarvePoints(const NavMeshCarveShape& shape, const Vector3f& c, CarvePlanes& volume,
                         float walkableHeight, float walkableRadius)
{
    const Vector3f p0 = shape.center - c;
    const Vector3f& e = shape.extents;
    Vector3f points[8];
    // The bits of i choose the signs: i = 5 is binary 101 and gives +x, -y, +z.
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f;
        const float sy = (i & 2) ? 1.0f : -1.0f;
        const float sz = (i & 4) ? 1.0f : -1.0f;
        points[i] = p0 + shape.xAxis * (sx * e.x) + shape.yAxis * (sy * e.y) + shape.zAxis * (sz * e.z);
    }
    return BuildCarveVolume(shape, c, walkableHeight, walkableRadius, points, 8, volume);
}

bool BuildCapsuleCarvePoints(const NavMeshCarveShape& shape, const Vector3f& c, CarvePlanes& volume,
                             float walkableHeight, float walkableRadius)
{
    float r = 0.0f, s = 0.0f;
    GetCapsuleRadiusAndHalfSegment(shape.extents, r, s);
    // The angle is 22.5 degrees, half the step between ring points. Octagon corners at r /
    // cos(22.5 degrees) make its sides touch the circle of radius r instead of cutting into it;
    // for r = 1, r1 is about 1.082 and r2 about 0.765.
    const float k = 1.0f / std::cos(0.39269909f);
    const float r1 = r * k;
    const float r2 = r * 0.70710677f * k;
    const Vector3f p0 = shape.center - c;
    const Vector3f& up = shape.yAxis;
    Vector3f points[34];
    int n = 0;
    for (int i = 0; i < 8; ++i)
    {
        const float a = static_cast<float>(static_cast<double>(i) * 0.125 * 3.14159265358979323846 * 2.0);
        const Vector3f d = shape.xAxis * std::cos(a) + shape.zAxis * std::sin(a);
        points[n++] = p0 + d * r1 - up * s;
        points[n++] = p0 + d * r1 + up * s;
        points[n++] = p0 + d * r2 - up * (s + r2);
        points[n++] = p0 + d * r2 + up * (s + r2);
    }
    points[n++] = p0 - up * (s + r1);
    points[n++] = p0 + up * (s + r1);
    return BuildCarveVolume(shape, c, walkableHeight, walkableRadius, points, n, volume);
}

bool BuildCarveVolume(const NavMeshCarveShape& shape, const Vector3f& c, float h, float r,
                      const Vector3f* points, int count, CarvePlanes& volume)
{
    volume.clear();
    dtPoint2DList flat(kMemTempAlloc), outline(kMemTempAlloc), grown(kMemTempAlloc);
    flat.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        flat.push_back(Vector2f(points[i].x, points[i].z));
    ConvexHull2D(outline, flat);
    SimplifyPolygon2D(outline, 0.1f * r);
    OffsetConvexPolygon2D(grown, outline, r);
    if (grown.size() < 3)
        return false;
    AppendSidePlanes(volume, grown);

    const Vector3f& e = shape.extents;
    // Multiplying each axis by its own y makes the result independent of the axis's sign, so u
    // never points down. The weight leaves out the axis's own extent, so a long axis counts
    // little: extents (0.1, 5, 0.1) weigh y by 0.1 but x and z by 5.
    const Vector3f u0 = shape.xAxis * (shape.xAxis.y * std::max(e.y, e.z)) +
                        shape.yAxis * (shape.yAxis.y * std::max(e.x, e.z)) +
                        shape.zAxis * (shape.zAxis.y * std::max(e.x, e.y));
    const float len = Magnitude(u0);
    Vector3f u = len > 1e-5f ? u0 / len : Vector3f(0.0f, 0.0f, 0.0f);
    if (SqrMagnitude(u) <= 1e-10f)
        u = Vector3f(0.0f, 1.0f, 0.0f);
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i)
    {
        const float d = Dot(u, points[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // This keeps points with Dot(u, p) >= lo - h. With lo = 0 and h = 2, ground 1.5 below the
    // shape is still carved, because an agent standing there would reach into it.
    volume.push_back(Plane(-u, lo - h));
    volume.push_back(Plane(u, -hi));
    // The space between two tilted planes can rise and fall past the shape's own height across the
    // widened outline, so beyond 10 degrees the world bounds limit it too.
    if (std::fabs(u.y) <= std::cos(0.17453292f))
    {
        const Vector3f bmin = shape.bounds.GetMin() - c;
        const Vector3f bmax = shape.bounds.GetMax() - c;
        volume.push_back(Plane(Vector3f(0.0f, -1.0f, 0.0f), bmin.y - h));
        volume.push_back(Plane(Vector3f(0.0f, 1.0f, 0.0f), -bmax.y));
    }
    return true;
}

CarveVertexCollector::CarveVertexCollector(const CarvePlanes& volume, VertexWelder& welder)
    : m_Hit(false), m_Volume(volume), m_Welder(welder), m_Working(kMemTempAlloc), m_Scratch(kMemTempAlloc)
{
}

void CarveVertexCollector::ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                                            const int32_t* triangleIndices, int count)
{
    for (int t = 0; t < count; ++t)
    {
        m_Working.resize_uninitialized(3);
        for (int k = 0; k < 3; ++k)
            m_Working[k] = cache.TriVertex(range, triangleIndices[t], k);
        ClipPolygonByPlanes(m_Working, m_Volume, m_Scratch);
        for (const Vector3f& p : m_Working)
            m_Welder.FindOrAdd(p);
        // The flag is only raised here, so it survives further calls within one query;
        // BuildCarveHulls lowers it.
        if (!m_Working.empty())
            m_Hit = true;
    }
}

bool BuildCarveHulls(std::vector<CarveHull>& hulls, const CarvePlanes& volume, const MinMaxAABB& box,
                     const TileDetailCache& cache, const TileSections& sections)
{
    hulls.clear();
    const int polyCount = sections.header->polyCount;
    // Marks: 0 outside the box, 1 overlapping but not yet grouped, 2 taken into a group.
    dynamic_array<uint8_t> mark(static_cast<size_t>(polyCount), 0, kMemTempAlloc);
    size_t marked = 0;
    for (int i = 0; i < polyCount; ++i)
        if (IntersectMinMaxAABB(box, GetDetailPolyBounds(cache, i)))
        {
            mark[i] = 1;
            ++marked;
        }
    hulls.reserve(marked);
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int i = 0; i < polyCount; ++i)
    {
        if (mark[i] != 1)
            continue;
        hulls.emplace_back();
        CarveHull& hull = hulls.back();
        mark[i] = 2;
        stack.push_back(i);
        while (!stack.empty())
        {
            const int j = stack.back();
            stack.pop_back();
            hull.polys.push_back(j);
            const dtPoly& poly = sections.polys[j];
            for (int e = 0; e < poly.vertCount; ++e)
            {
                const uint16_t nei = poly.neis[e];
                // Neighbours are stored as index + 1, so 5 means polygon 4 and 0 means none.
                // Marking before the push keeps a polygon from entering the stack twice through
                // two neighbours.
                if (nei != 0 && nei < DT_EXT_LINK && mark[nei - 1] == 1)
                {
                    mark[nei - 1] = 2;
                    stack.push_back(nei - 1);
                }
            }
        }
    }
    if (hulls.empty())
        return false;

    dynamic_array<Vector3f> points(kMemTempAlloc);
    VertexWelder welder(0.01f);
    CarveVertexCollector collector(volume, welder);
    dtPoint2DList flat(kMemTempAlloc), outline(kMemTempAlloc), grown(kMemTempAlloc);
    for (CarveHull& hull : hulls)
    {
        points.clear();
        // The welder hands out indices into points, so both are emptied together; old links would
        // name points that are gone.
        welder.Reset(0.01f, &points);
        for (size_t t = 0; t < hull.polys.size();)
        {
            collector.m_Hit = false;
            QueryDetailTriangles(cache, cache.ranges[static_cast<size_t>(hull.polys[t])], box.GetMin(),
                                 box.GetMax(), collector);
            if (!collector.m_Hit)
            {
                // The last polygon takes the freed slot, so t stays put to test it next.
                hull.polys[t] = hull.polys.back();
                hull.polys.pop_back();
            }
            else
                ++t;
        }
        if (points.empty())
        {
            hull.polys.clear();
            continue;
        }
        flat.clear();
        for (const Vector3f& p : points)
            flat.push_back(Vector2f(p.x, p.z));
        ConvexHull2D(outline, flat);
        SimplifyPolygon2D(outline, 0.01f);
        if (outline.size() < 3)
        {
            hull.polys.clear();
            continue;
        }
        // The sides move out by slightly more than the 0.01 simplification tolerance, so a corner
        // dropped for lying that close to its neighbours' line is still inside.
        OffsetConvexPolygon2D(grown, outline, 0.011f);
        AppendSidePlanes(hull.planes, grown);
    }
    return true;
}
