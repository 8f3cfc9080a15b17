/*
 * Computes frustum corners, slices and enclosing spheres, and clips convex hulls against planes.
 * The corner functions share one numbering: corners 0 to 3 lie on the near face and corner i + 4
 * is the far end of the edge that starts at i. Both hull functions run every polygon through
 * ClipPolygonAgainstPlane, one for a single plane and the other for the six sides of a box, where
 * each pass feeds the next. They add to the caller's bounds or points instead of resetting them.
 */
#include "Runtime/Foundation/Math/FrustumHelpers.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

namespace
{
// Entries i and i + 4 differ only in z. SliceFrustumCorners and kHullFaces depend on this order,
// so change them together.
const Vector3f kClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Faces of an eight-corner frustum with their winding.
const int kHullFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                              {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
} // namespace

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCorners[i], corners[i]);
}

void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8])
{
    // Read everything first so that out may be corners.
    Vector3f in[8];
    for (int i = 0; i < 8; ++i)
        in[i] = corners[i];
    for (int i = 0; i < 4; ++i)
    {
        // Fractions run along each edge from near to far: 0 gives the near corner, 1 the far one.
        out[i] = Lerp(in[i], in[i + 4], nearFraction);
        out[i + 4] = Lerp(in[i], in[i + 4], farFraction);
    }
}

void CircumscribedSphere(const Vector3f p[4], Vector3f& center, float& radius)
{
    float sq[4];
    for (int i = 0; i < 4; ++i)
        sq[i] = SqrMagnitude(p[i]);
    // Determinant of four rows given per point.
    auto det = [&](auto row)
    {
        Matrix4x4f m;
        for (int i = 0; i < 4; ++i)
            m.SetRow(i, row(i));
        return static_cast<float>(m.GetDeterminant());
    };
    // Each point satisfies 2 p·center + (radius² - |center|²) = |p|², which is linear in four
    // unknowns and solved here by Cramer's rule. That gives center = (dx, dy, dz) / 2a and radius²
    // = |center|² - c / a. Coplanar points make a zero, so the four must span a volume.
    const float a = det([&](int i) { return Vector4f(p[i].x, p[i].y, p[i].z, 1.0f); });
    const float dx = det([&](int i) { return Vector4f(sq[i], p[i].y, p[i].z, 1.0f); });
    const float dy = det([&](int i) { return Vector4f(p[i].x, sq[i], p[i].z, 1.0f); });
    const float dz = det([&](int i) { return Vector4f(p[i].x, p[i].y, sq[i], 1.0f); });
    const float c = det([&](int i) { return Vector4f(sq[i], p[i].x, p[i].y, p[i].z); });
    center = Vector3f(dx, dy, dz) * (0.5f / a);
    radius = Sqrt(SqrMagnitude(center) - c / a);
}

void BoundingSphereOfFrustumCorners(const Vector3f corners[8], Vector3f& center, float& radius)
{
    // Two near corners along one side and the two ends of a far diagonal; in a frustum with volume
    // these are not coplanar, as CircumscribedSphere needs.
    const Vector3f p[4] = {corners[0], corners[3], corners[5], corners[7]};

    // The far pair's midpoint, then the near pair's, when it encloses the other pair.
    const Vector3f farCenter = (p[2] + p[3]) * 0.5f;
    const float farR2 = SqrMagnitude(p[2] - farCenter);
    // Typical of wide frustums: with half-sizes 1 and 10 and faces 10 apart, farR2 is 200 and a
    // near corner is at 1 + 1 + 100 = 102, so the far midpoint is used.
    if (SqrMagnitude(p[0] - farCenter) <= farR2 && SqrMagnitude(p[1] - farCenter) <= farR2)
    {
        center = farCenter;
        radius = Sqrt(farR2);
        return;
    }
    const Vector3f nearCenter = (p[0] + p[1]) * 0.5f;
    const float nearR2 = SqrMagnitude(p[0] - nearCenter);
    if (SqrMagnitude(p[2] - nearCenter) <= nearR2 && SqrMagnitude(p[3] - nearCenter) <= nearR2)
    {
        center = nearCenter;
        radius = Sqrt(nearR2);
        return;
    }
    CircumscribedSphere(p, center, radius);
}

void GetPyramidPoints(float depth, float divisor, const Matrix4x4f& matrix, Vector3f points[5])
{
    // Half the side of the square base: depth 10 and divisor 2 give 5. The apex goes in points[0].
    const float s = depth / divisor;
    points[0] = matrix.GetPosition();
    points[1] = matrix.MultiplyPoint3(Vector3f(-s, -s, depth));
    points[2] = matrix.MultiplyPoint3(Vector3f(s, -s, depth));
    points[3] = matrix.MultiplyPoint3(Vector3f(s, s, depth));
    points[4] = matrix.MultiplyPoint3(Vector3f(-s, s, depth));
}

// Keeps the part on the plane's positive side; a point exactly on the plane counts as kept. An
// edge yields at most a hit and its end point, so out needs room for 2n points and must not
// overlap p. outCount restarts at 0, but cutCount continues from the caller's value, so cuts of
// several polygons can collect in one array. With only p[0] of a triangle behind, out receives
// hit, p[1], p[2], hit.
bool ClipPolygonAgainstPlane(int n, const Vector3f* p, const Plane& plane, int& outCount, Vector3f* out,
                             int& cutCount, Vector3f* cutPoints)
{
    outCount = 0;
    if (n < 3)
        return false;
    for (int i = 0; i < n; ++i)
    {
        const int j = (i + 1) % n;
        const bool iBehind = plane.GetDistanceToPoint(p[i]) < 0.0f;
        const bool jBehind = plane.GetDistanceToPoint(p[j]) < 0.0f;
        if (iBehind && jBehind)
            continue;
        if (iBehind != jBehind)
        {
            Vector3f hit;
            if (IntersectSegmentPlane(p[i], p[j], plane, hit))
            {
                out[outCount++] = hit;
                cutPoints[cutCount++] = hit;
            }
        }
        if (!jBehind)
            out[outCount++] = p[j];
    }
    return outCount > 0;
}

void CalculateClippedHullClipSpaceBounds(const Vector3f* polygonVertices, const uint8_t* vertexCounts,
                                         int polygonCount, const Plane& plane, const Matrix4x4f& worldToClip,
                                         MinMaxAABB& bounds)
{
    // A polygon has at most 255 vertices, so one clipped polygon fits in 510; each is
    // projected as soon as it is clipped, which bounds the working space to one polygon.
    Vector3f clipped[2 * 255];
    Vector3f cuts[255];
    const Vector3f* polygon = polygonVertices;
    for (int k = 0; k < polygonCount; ++k)
    {
        const int n = vertexCounts[k];
        int count = 0;
        int cutCount = 0;
        ClipPolygonAgainstPlane(n, polygon, plane, count, clipped, cutCount, cuts);
        polygon += n;
        for (int v = 0; v < count; ++v)
        {
            Vector3f projected;
            worldToClip.PerspectiveMultiplyPoint3(clipped[v], projected);
            // Grows the box passed in, so the caller must have initialised it.
            bounds.Encapsulate(projected);
        }
    }
    // Only x and y are limited to the clip square; z keeps its full extent.
    if (bounds.m_Min.x < -1.0f)
        bounds.m_Min.x = -1.0f;
    if (bounds.m_Min.y < -1.0f)
        bounds.m_Min.y = -1.0f;
    if (bounds.m_Max.x > 1.0f)
        bounds.m_Max.x = 1.0f;
    if (bounds.m_Max.y > 1.0f)
        bounds.m_Max.y = 1.0f;
}

namespace
{
// Polygons one after another with their vertex counts. Grows as needed, so clipping has no
// fixed capacity.
struct PolygonList
{
    dynamic_array<Vector3f> vertices;
    // Polygon k starts in vertices at the sum of the counts before it.
    dynamic_array<int> counts;

    void Clear()
    {
        vertices.clear();
        counts.clear();
    }
};
} // namespace

void CalculateBoundedFrustumHullPoints(const Vector3f corners[8], const Vector3f& direction,
                                       const MinMaxAABB& bounds, dynamic_array<Vector3f>& points)
{
    PolygonList lists[2];
    PolygonList* current = &lists[0];
    PolygonList* next = &lists[1];
    for (const int* face : kHullFaces)
    {
        for (int v = 0; v < 4; ++v)
            current->vertices.push_back(corners[face[v]]);
        current->counts.push_back(4);
    }

    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    // The normals point into the box, so clipping keeps what lies inside.
    const Plane planes[6] = {Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
                             Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};
    dynamic_array<Vector3f> cuts;
    for (int k = 0; k < 6 && !current->counts.empty(); ++k)
    {
        next->Clear();
        cuts.clear();
        size_t offset = 0;
        for (int n : current->counts)
        {
            const size_t outStart = next->vertices.size();
            const size_t cutStart = cuts.size();
            // Both arrays are sized for the worst case before their data pointers are taken, since
            // growing may move them, and are cut back to the real counts afterwards.
            next->vertices.resize_uninitialized(outStart + 2 * n);
            cuts.resize_uninitialized(cutStart + n);
            int outCount = 0;
            // Starting at cutStart makes the clipper append after the cuts of earlier faces.
            int cutCount = static_cast<int>(cutStart);
            ClipPolygonAgainstPlane(n, current->vertices.data() + offset, planes[k], outCount,
                                    next->vertices.data() + outStart, cutCount, cuts.data());
            next->vertices.resize_uninitialized(outStart + outCount);
            cuts.resize_uninitialized(cutCount);
            if (outCount > 0)
                next->counts.push_back(outCount);
            offset += n;
        }
        // The cap where this plane cut the hull.
        if (k < 5 && !cuts.empty())
        {
            // The cap closes the opening so that later planes can clip it too. The last plane
            // needs none: nothing clips after it, and its cuts are already among the clipped
            // polygons' vertices.
            for (const Vector3f& cut : cuts)
                next->vertices.push_back(cut);
            next->counts.push_back(static_cast<int>(cuts.size()));
        }
        std::swap(current, next);
    }

    if (current->counts.empty())
        return;
    points.reserve(points.size() + 2 * current->vertices.size());
    const Vector3f back = -direction;
    for (const Vector3f& vertex : current->vertices)
    {
        // Vertices shared by several faces are added once per face, so the result is a point set
        // with duplicates. Each vertex may also add the point where the ray against direction
        // leaves the box.
        points.push_back(vertex);
        Vector3f exitPoint;
        if (IntersectRayMinMaxAABBExit(vertex, back, bounds, exitPoint))
            points.push_back(exitPoint);
    }
}
