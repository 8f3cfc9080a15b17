/*
 * Clips polygons by planes, builds such planes from a polygon's edges, simplifies and offsets 2D
 * outlines, and merges nearly equal vertices. Point lists are closed loops in which the last point
 * joins the first. Clipping keeps the side where the plane distance is zero or negative, and the
 * edge planes are oriented to match.
 */
#include "Runtime/Navigation/CarveGeometry.h"

#include <cmath>
#include <limits>
#include <vector>

int ClipPolygonByPlane(const Plane& plane, const CarvePolygon& in, CarvePolygon& out)
{
    const size_t n = in.size();
    float stackDistances[32];
    std::vector<float> heapDistances;
    float* dist = stackDistances;
    if (n > 32)
    {
        heapDistances.resize(n);
        dist = heapDistances.data();
    }
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (size_t k = 0; k < n; ++k)
    {
        dist[k] = plane.GetDistanceToPoint(in[k]);
        lo = std::min(lo, dist[k]);
        hi = std::max(hi, dist[k]);
    }
    // Nothing lies in front, so the polygon stays whole and out is untouched. A polygon in the
    // plane and an empty one also end here, which keeps in[n - 1] below valid.
    if (hi <= 0.0f)
        return -1;
    // Wholly in front. A polygon that just touches the plane goes on: distances 0, 1, 2 leave a
    // single point in out.
    if (lo > 0.0f)
        return 1;
    out.clear();
    Vector3f prev = in[n - 1];
    float dp = dist[n - 1];
    for (size_t k = 0; k < n; ++k)
    {
        const Vector3f& p = in[k];
        const float dk = dist[k];
        if (dk < 0.0f && dp > 0.0f)
        {
            // Both branches interpolate from the inner point, so an edge walked in either
            // direction gives the same cut. Distances -1 and 3 give t = 0.25.
            const float t = -dk / (dp - dk);
            out.push_back(p * (1.0f - t) + prev * t);
        }
        else if (dk > 0.0f && dp < 0.0f)
        {
            const float t = -dp / (dk - dp);
            out.push_back(prev * (1.0f - t) + p * t);
        }
        // Points on the plane are kept here, and the strict tests above do not add them a second
        // time.
        if (dk <= 0.0f)
            out.push_back(p);
        prev = p;
        dp = dk;
    }
    return 0;
}

void ClipPolygonByPlanes(CarvePolygon& poly, const CarvePlanes& planes, CarvePolygon& scratch)
{
    for (const Plane& plane : planes)
    {
        if (poly.empty())
            return;
        const int r = ClipPolygonByPlane(plane, poly, scratch);
        // A result of -1 needs no copy, as the polygon is unchanged.
        if (r == 0)
            poly.assign(scratch.begin(), scratch.end());
        else if (r == 1)
        {
            poly.clear();
            return;
        }
    }
}

void BuildPolygonEdgePlanes(CarvePlanes& planes, const CarvePolygon& points)
{
    const size_t n = points.size();
    planes.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& a = points[i];
        const Vector3f& b = points[(i + 1) % n];
        // The normal points out of a polygon that runs clockwise with x to the right and z up: an
        // edge along +x gets +z.
        const float nx = -(b.z - a.z), nz = b.x - a.x;
        const float len = std::sqrt(nx * nx + nz * nz);
        Vector3f normal(0.0f, 0.0f, 0.0f);
        // A shorter edge keeps the zero normal. Its distance is 0 everywhere, so it clips nothing.
        if (len > 1e-5f)
            normal = Vector3f(nx / len, 0.0f, nz / len);
        planes[i] = Plane(normal, -Dot(normal, a));
    }
}

void SimplifyPolygon2D(CarveOutline2D& points, float tolerance)
{
    size_t i = 0;
    while (i < points.size() && points.size() > 2)
    {
        const size_t n = points.size();
        const Vector2f prev = points[(i + n - 1) % n];
        const Vector2f next = points[(i + 1) % n];
        const Vector2f s = next - prev;
        Vector2f v = points[i] - prev;
        const float s2 = Dot(s, s);
        if (s2 != 0.0f)
        {
            // Clamping measures to the segment, not the endless line. For (4, 0.05) between (0, 0)
            // and (10, 0), t is 0.4 and the distance 0.05, so a tolerance of 0.1 removes the
            // point.
            float t = Dot(v, s) / s2;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            v = s * t - v;
        }
        // After a removal i stays, because the next point has moved into its place.
        if (tolerance * tolerance > Dot(v, v))
            points.erase(points.begin() + i);
        else
            ++i;
    }
}

namespace
{
Vector2f UnitOrZero(const Vector2f& v)
{
    const float len = std::sqrt(Dot(v, v));
    return len > 1e-5f ? v / len : Vector2f(0.0f, 0.0f);
}
} // namespace

void OffsetConvexPolygon2D(CarveOutline2D& out, const CarveOutline2D& in, float distance)
{
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& a = in[(i + n - 1) % n];
        const Vector2f& b = in[i];
        const Vector2f& c = in[(i + 1) % n];
        const Vector2f eIn = UnitOrZero(b - a);
        const Vector2f eOut = UnitOrZero(c - b);
        const Vector2f nIn(-eIn.y, eIn.x);
        const Vector2f nOut(-eOut.y, eOut.x);
        const float cosTurn = Dot(eIn, eOut);
        // Beyond a right angle the corner gets two points, as a single mitre point would run ever
        // further out.
        if (cosTurn < -1e-4f)
        {
            const float f = std::fabs(cosTurn) * 0.75f + 0.25f;
            const Vector2f base = b + eIn * (f * distance);
            out.push_back(base + nIn * distance);
            out.push_back(base + nOut * distance);
        }
        else
        {
            // Dividing by the squared length puts the point at the distance from both edges:
            // normals (0, 1) and (1, 0) give m = (1, 1).
            Vector2f m = (nIn + nOut) * 0.5f;
            const float r2 = Dot(m, m);
            if (r2 > 0.0f)
                m = m / r2;
            out.push_back(b + m * distance);
        }
    }
}

// There is no output yet, so Reset must supply one before a point is added.
VertexWelder::VertexWelder(float tolerance)
    : m_Tolerance(tolerance), m_Cell(tolerance * 10.0f), m_Output(nullptr), m_Links(kMemTempAlloc)
{
    for (int32_t& head : m_Heads)
        head = -1;
}

void VertexWelder::Reset(float tolerance, dynamic_array<Vector3f>* output)
{
    m_Tolerance = tolerance;
    m_Cell = tolerance * 10.0f;
    m_Output = output;
    // Links are indexed like the output, so the output has to be empty at this point and grow only
    // through Add.
    m_Links.clear();
    for (int32_t& head : m_Heads)
        head = -1;
}

int32_t VertexWelder::Add(const Vector3f& p)
{
    const int32_t index = static_cast<int32_t>(m_Output->size());
    m_Output->push_back(p);
    const int bucket = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    // The new point heads its bucket's chain and links to the former head; -1 ends a chain.
    m_Links.push_back(m_Heads[bucket]);
    m_Heads[bucket] = index;
    return index;
}

int32_t VertexWelder::FindOrAdd(const Vector3f& p)
{
    const float t = m_Tolerance;
    const float t2 = t * t;
    const dynamic_array<Vector3f>& points = *m_Output;
    // A match may lie across a cell border, so all cells within the tolerance are searched. The
    // first match is returned, not the nearest.
    for (int iz = Cell(p.z - t); iz <= Cell(p.z + t); ++iz)
        for (int iy = Cell(p.y - t); iy <= Cell(p.y + t); ++iy)
            for (int ix = Cell(p.x - t); ix <= Cell(p.x + t); ++ix)
                for (int32_t i = m_Heads[Bucket(ix, iy, iz)]; i != -1; i = m_Links[static_cast<size_t>(i)])
                    if (SqrMagnitude(points[static_cast<size_t>(i)] - p) < t2)
                        return i;
    return Add(p);
}
