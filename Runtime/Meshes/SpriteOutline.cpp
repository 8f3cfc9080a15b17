/*
 * Turns the opaque pixels of a sprite rectangle into simplified polygon outlines and, on request,
 * a triangle mesh. Alpha is thresholded, grown by the extrude distance and stored as bits for
 * pixel corners; contours are traced from a working copy and erased by inverting their inside, so
 * a hole surfaces as a contour after the solid around it. SpriteOutline::Build traces and reduces
 * all contours before simplifying, because automatic detail depends on totals over the paths.
 * Outer paths run counter-clockwise with y up and holes clockwise; normals, removal costs and the
 * tessellator's winding rule rely on that. The generating functions at the end convert region
 * pixels to units around the pivot.
 */
#include "Runtime/Meshes/SpriteOutline.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/GLUTessellator.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace
{
// Neighbour offsets in 45 degree steps, counter-clockwise with y up, starting at the left.
// GetDirectionIndex numbers directions in the same order, so neighbouring headings differ by one
// modulo 8.
const int kDirections[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

int Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

Vector2f Pos(const OutlinePoint& p)
{
    return Vector2f(p.x, p.y);
}

int Wrap(int i, int n)
{
    // The remainder takes the sign of i, hence the second addition: Wrap(-1, 5) goes -1, 4, 4. n
    // must not be zero.
    return ((i % n) + n) % n;
}

int PopCount(unsigned v)
{
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit.
    for (; v != 0; v &= v - 1)
        ++count;
    return count;
}

float Snap(float v)
{
    // Halves go up, also below zero: 2.5 gives 3 and -0.5 gives 0, where std::round would give -1.
    return std::floor(v + 0.5f);
}
} // namespace

// ---- CornerMap

bool CornerMap::Get(int x, int y) const
{
    // Corners outside the map read as unset, which lets the tracer probe all eight neighbours of
    // an edge corner without range tests.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const size_t bit = size_t(x) + size_t(y) * size_t(width);
    // Rows are packed without padding, 32 corners to a word. In a map 9 wide, corner (3, 4) is bit
    // 39: word 1, bit 7.
    return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
}

void CornerMap::Set(int x, int y, bool value)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    const size_t bit = size_t(x) + size_t(y) * size_t(width);
    if (value)
        m_Bits[bit >> 5] |= 1u << (bit & 31);
    else
        m_Bits[bit >> 5] &= ~(1u << (bit & 31));
}

void CornerMap::Toggle(int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    const size_t bit = size_t(x) + size_t(y) * size_t(width);
    m_Bits[bit >> 5] ^= 1u << (bit & 31);
}

// Scans from the lowest row up and from left to right, so the corner found has nothing set to its
// left or in the rows below. FindNextContour relies on this when it picks the starting direction.
bool CornerMap::FindFirstSet(int& x, int& y) const
{
    for (size_t word = 0; word < m_Bits.size(); ++word)
    {
        // __builtin_ctz is undefined for zero, so empty words have to be skipped first.
        if (m_Bits[word] == 0)
            continue;
        const size_t bit = word * 32 + size_t(__builtin_ctz(m_Bits[word]));
        x = int(bit % size_t(width));
        y = int(bit / size_t(width));
        return true;
    }
    return false;
}

// City-block distance from each pixel to the nearest set one, in two passes. The first carries
// distances from the lower and left neighbours, the second from the upper and right ones; together
// they cover every direction.
void CornerMap::ComputeDistances(const std::vector<uint8_t>& set, int w, int h, std::vector<int>& d)
{
    d.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int& v = d[size_t(x) + size_t(y) * w];
            if (set[size_t(x) + size_t(y) * w])
            {
                v = 0;
                continue;
            }
            // Larger than any real distance, which is at most w + h - 2, so it stands for "nothing
            // reached yet".
            v = w + h;
            if (y > 0)
                v = std::min(v, d[size_t(x) + size_t(y - 1) * w] + 1);
            if (x > 0)
                v = std::min(v, d[size_t(x - 1) + size_t(y) * w] + 1);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            int& v = d[size_t(x) + size_t(y) * w];
            if (y + 1 < h)
                v = std::min(v, d[size_t(x) + size_t(y + 1) * w] + 1);
            if (x + 1 < w)
                v = std::min(v, d[size_t(x + 1) + size_t(y) * w] + 1);
        }
}

// Builds the corner bits from the alpha mask. A pixel counts as opaque only when its alpha is
// above the tolerance, so tolerance 0 still leaves out fully transparent pixels.
void CornerMap::Create(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned extrude)
{
    std::vector<uint8_t> set(size_t(w) * size_t(h));
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = pixels[i].a > alphaTolerance ? 1 : 0;
    if (extrude != 0)
    {
        std::vector<int> distances;
        ComputeDistances(set, w, h, distances);
        // The mask grows in a diamond, not a square: with extrude 1 a lone pixel gains its four
        // side neighbours but no diagonal ones.
        for (size_t i = 0; i < set.size(); ++i)
            if (unsigned(distances[i]) <= extrude)
                set[i] = 1;
    }
    // w pixels have w + 1 corners in a row. An 8 by 8 region has 81 corners and takes three words.
    width = w + 1;
    height = h + 1;
    m_Bits.assign((size_t(width) * size_t(height) + 31) / 32, 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (set[size_t(x) + size_t(y) * w])
            {
                // Marking all four corners puts contours on the pixels' outer edges; a 2 by 2
                // block spans corners 0 to 2 and encloses its full area of 4.
                Set(x, y, true);
                Set(x + 1, y + 1, true);
                Set(x, y + 1, true);
                Set(x + 1, y, true);
            }
}

// ---- tracing

int GetDirectionIndex(float ax, float ay, float bx, float by)
{
    static const int kTable[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return kTable[Sign(ax - bx) * 3 - Sign(ay - by) + 4];
}

bool SpriteOutline::FindNeighbour(int prevX, int prevY, int curX, int curY, int& nextX, int& nextY) const
{
    const int d = GetDirectionIndex(float(prevX), float(prevY), float(curX), float(curY));
    if (d < 0)
        return false;
    // The search starts just past the corner the trace came from and turns counter-clockwise,
    // which keeps it on the rim. The previous corner is tried last, so the trace can walk back out
    // of a dead end.
    for (int k = 0; k < 8; ++k)
    {
        const int* dir = kDirections[(d + k) & 7];
        const int x = curX + dir[0], y = curY + dir[1];
        if (workingMap.Get(x, y))
        {
            nextX = x;
            nextY = y;
            return true;
        }
    }
    return false;
}

// Inverts everything inside the contour, then clears its own corners. Solid inside becomes unset
// and holes become set, so the next search finds the holes, and after them any islands within.
// Spans run from each row crossing to the column of the first point; corners covered an even
// number of times return to their old value.
void SpriteOutline::EraseContour(const std::vector<OutlinePoint>& p)
{
    const size_t n = p.size();
    if (n == 0)
        return;
    const int refX = int(p[0].x);
    float prevY = p[n - 1].y;
    auto toggleSpan = [&](const OutlinePoint& rep)
    {
        const int x = int(rep.x), y = int(rep.y);
        for (int t = std::min(x, refX); t < std::max(x, refX); ++t)
            workingMap.Toggle(t, y);
    };
    size_t i = 0;
    while (i < n)
    {
        // A horizontal run counts as one crossing. Its rightmost point stands for it when the
        // contour came from below, its leftmost when it came from above.
        OutlinePoint rep = p[i];
        for (size_t j = i + 1; j < n && p[j].y == rep.y; ++j)
        {
            if (rep.x < p[j].x && rep.y > prevY)
                rep = p[j];
            else if (p[j].x < rep.x && prevY > rep.y)
                rep = p[j];
            i = j;
        }
        toggleSpan(rep);
        ++i;
        // If the contour leaves the row to the side it came from, the run is a peak or a valley
        // and not a crossing. Toggling the same span again cancels the first: rows 3, 4, 4, 3
        // leave row 4 unchanged by that run.
        if (i < n && prevY != rep.y && p[i].y == prevY)
            toggleSpan(rep);
        prevY = rep.y;
    }
    // The spans leave out their right end and handle rim corners unevenly, so the rim is cleared
    // explicitly.
    for (const OutlinePoint& point : p)
        workingMap.Set(int(point.x), int(point.y), false);
}

// Traces, erases and returns the next contour with a positive area, or false once no corner is
// set. Contours enclosing less than 4 square pixels are dropped.
bool SpriteOutline::FindNextContour(std::vector<OutlinePoint>& contour, int& sign, float& area)
{
    for (;;)
    {
        contour.clear();
        int x, y;
        if (!workingMap.FindFirstSet(x, y))
            return false;
        // The working map has been inverted by earlier contours, but the reference map has not. A
        // start corner that is unset there must therefore lie in a hole.
        sign = referenceMap.Get(x, y) ? OutlinePath::kOuter : OutlinePath::kHole;
        // The trace pretends to arrive from the left, where FindFirstSet guarantees there is no
        // set corner.
        int prevX = x - 1, prevY = y, curX = x, curY = y;
        area = 0.0f;
        // A contour never has more points than the map has corners.
        const size_t limit = size_t(workingMap.width) * size_t(workingMap.height) + 1;
        for (;;)
        {
            OutlinePoint point;
            point.x = float(curX);
            point.y = float(curY);
            contour.push_back(point);
            int nextX, nextY;
            if (!FindNeighbour(prevX, prevY, curX, curY, nextX, nextY) || contour.size() > limit)
                break;
            // Shoelace sum; positive for counter-clockwise travel. The closing step back to the
            // start is added before the loop ends.
            area += (float(nextY) * float(curX) - float(nextX) * float(curY)) * 0.5f;
            if (nextX == x && nextY == y)
                break;
            prevX = curX;
            prevY = curY;
            curX = nextX;
            curY = nextY;
        }
        // Must come before the size test: if a small contour stayed in the map, the next pass
        // would find the same start corner and never get further.
        EraseContour(contour);
        if (std::fabs(area) < 4.0f)
            continue;
        // Fixes the direction of travel so that the solid lies on the left of outer paths and
        // holes alike.
        if ((sign == OutlinePath::kOuter && area < 0.0f) || (sign == OutlinePath::kHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);
        return true;
    }
}

// ---- reduction to straight runs

namespace
{
// Keeps the points needed to follow the closed index range from s to e, splitting at the farthest
// point. Only end points are pushed, since the start was already pushed as the end of the
// preceding range; this avoids duplicates and keeps path order.
void SplitSegment(const std::vector<OutlinePoint>& p, int s, int e, std::vector<int>& kept)
{
    const int n = int(p.size());
    for (;;)
    {
        if (Wrap(s + 1, n) == e || s == e)
            break;
        const float A = p[s].y - p[e].y;
        const float B = p[e].x - p[s].x;
        const float C = -(A * p[s].x + B * p[s].y);
        int f = s;
        float largest = -1.0f;
        for (int idx = s;; idx = Wrap(idx + 1, n))
        {
            const float v = std::fabs(A * p[idx].x + B * p[idx].y + C);
            if (v > largest)
            {
                largest = v;
                f = idx;
            }
            if (idx == e)
                break;
        }
        // The values are distances scaled by the chord's length, so this tests for more than half
        // a pixel of deviation along an axis. For a chord from (0, 0) to (4, 2) the limit is 2:
        // point (1, 1) scores 2 and is dropped, (2, 2) scores 4 and splits the range.
        if (!(largest > std::max(std::fabs(A), std::fabs(B)) * 0.5f) || f == s || f == e)
            break;
        // Recursion handles the part before the split and the loop goes on with the part after it,
        // so kept is filled in order.
        SplitSegment(p, s, f, kept);
        s = f;
    }
    kept.push_back(e);
}
} // namespace

// Cuts the traced path into runs that look like one straight line, thins each run with
// SplitSegment, then pushes the points away from the solid by offsetDistance.
void ReduceToStraightSegments(OutlinePath& path, float offsetDistance)
{
    std::vector<OutlinePoint>& p = path.points;
    const int n = int(p.size());
    if (n < 3)
        return;
    std::vector<int> corners(1, 0);
    unsigned flags = 0;
    int current = -1;
    for (int i = 0; i < n; ++i)
    {
        const OutlinePoint& b = p[Wrap(i + 1, n)];
        const int d = GetDirectionIndex(p[i].x, p[i].y, b.x, b.y);
        if (d < 0)
            continue;
        flags |= 1u << d;
        // A straight line on a grid uses at most two neighbouring headings. A run ends when a step
        // is more than 45 degrees off its first heading or brings in a third one; headings 3 and 5
        // each fit 4, but not all in one run.
        if (current < 0)
            current = d;
        else if ((d != current && d != ((current + 7) & 7) && d != ((current + 1) & 7)) ||
                 PopCount(flags) > 2)
        {
            flags = 0;
            current = -1;
            corners.push_back(i);
        }
    }
    std::vector<int> kept;
    const size_t m = corners.size();
    // The modulo joins the last corner back to the first, so the closing run is reduced as well.
    for (size_t k = 1; k <= m; ++k)
        SplitSegment(p, corners[k - 1], corners[k % m], kept);
    std::vector<OutlinePoint> reduced;
    reduced.reserve(kept.size());
    for (int index : kept)
        reduced.push_back(p[index]);
    p.swap(reduced);
    // Normals are computed for the whole path before any point moves, since each depends on the
    // positions of both neighbours.
    for (int i = 0; i < int(p.size()); ++i)
        path.ComputeVertexNormal(i);
    for (OutlinePoint& point : p)
    {
        point.x += offsetDistance * point.normalX;
        point.y += offsetDistance * point.normalY;
    }
}

// Averages the unit normals of the two adjoining edges, each on the right of the direction of
// travel and so away from the solid. For a corner at (0, 0) between (0, 4) and (4, 0) these are
// (-1, 0) and (0, -1), giving about (-0.71, -0.71). Zero-length edges contribute nothing.
void OutlinePath::ComputeVertexNormal(int i)
{
    const int n = int(points.size());
    if (n < 3)
        return;
    const OutlinePoint& prev = points[Wrap(i - 1, n)];
    OutlinePoint& cur = points[Wrap(i, n)];
    const OutlinePoint& next = points[Wrap(i + 1, n)];
    auto normalized = [](float x, float y)
    {
        const float length = std::sqrt(x * x + y * y);
        return length > 0.00001f ? Vector2f(x / length, y / length) : Vector2f(0.0f, 0.0f);
    };
    const Vector2f a = normalized(next.y - cur.y, cur.x - next.x);
    const Vector2f b = normalized(cur.y - prev.y, prev.x - cur.x);
    const Vector2f normal = normalized(a.x + b.x, a.y + b.y);
    cur.normalX = normal.x;
    cur.normalY = normal.y;
}

void OutlinePath::ComputeBounds()
{
    if (points.empty())
        return;
    float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (const OutlinePoint& p : points)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The outward offset can push points past the image, for instance to -0.71, so the box is
    // limited to the image. Simplify later clips outer paths to this box.
    auto clamp = [](float v, int limit) { return v < 0.0f ? 0.0f : (v > float(limit) ? float(limit) : v); };
    bounds[0] = clamp(minX, imageWidth);
    bounds[1] = clamp(minY, imageHeight);
    bounds[2] = clamp(maxX, imageWidth);
    bounds[3] = clamp(maxY, imageHeight);
}

// ---- simplification

bool AlmostEqualUlps(float x, float y, int maxUlps)
{
    if (std::signbit(x) != std::signbit(y))
        return x == y;
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    const int64_t diff = int64_t(bx & 0x7fffffffu) - int64_t(by & 0x7fffffffu);
    return (diff < 0 ? -diff : diff) <= maxUlps;
}

float TriangleCross(const Vector2f& p, const Vector2f& q, const Vector2f& r)
{
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Returns the number of real roots. Unused roots stay at -1, which PickRoot treats as unusable, so
// a linear equation can go through the same path.
int SolveQuadratic(float a, float b, float c, float& r1, float& r2)
{
    r1 = -1.0f;
    r2 = -1.0f;
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) > 0.00001f)
        {
            r1 = -c / b;
            return 1;
        }
        return 0;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0;
    const float s = std::sqrt(disc);
    r1 = (s - b) * (0.5f / a);
    r2 = (-s - b) * (0.5f / a);
    return 2;
}

// Prefers the smaller of two positive roots, otherwise the larger one, and refuses a negative
// result. Roots 2 and 1 give 1; -3.3 and 1.25 give 1.25.
bool PickRoot(float r1, float r2, float& root)
{
    if (r1 > 0.0f && r2 > 0.0f)
        root = r1 < r2 ? r1 : r2;
    else
        root = std::max(r1, r2);
    return !(root < 0.0f && !AlmostEqualUlps(root, 0.0f, 10));
}

namespace
{
// Twice the signed area of the triangle between C and the line from P to N; positive when C lies
// on the left of it, the solid's side, which makes C a dent.
float ConvexityValue(const OutlinePoint& P, const OutlinePoint& C, const OutlinePoint& N)
{
    return (N.x - P.x) * (C.y - P.y) - (N.y - P.y) * (C.x - P.x);
}
} // namespace

void OutlinePath::ComputeConvexity(int i)
{
    const int n = int(points.size());
    if (n < 3)
        return;
    const OutlinePoint& P = points[Wrap(i - 1, n)];
    OutlinePoint& C = points[Wrap(i, n)];
    const OutlinePoint& N = points[Wrap(i + 1, n)];
    const float k = ConvexityValue(P, C, N);
    bool reflex = k > 0.0f;
    // A point exactly on the line has no bend, so the direction from P to N decides: upward, or
    // leftward when level, counts as reflex.
    if (k == 0.0f)
        reflex = P.y != N.y ? (P.y - N.y < 0.0f) : (N.x - P.x < 0.0f);
    C.convexity = reflex ? 1 : -1;
}

// A dent is removed by joining its neighbours directly. The cost is twice the area this adds to
// the solid, and -1 marks a vertex that may not go.
void OutlinePath::ComputeReflexCost(int i)
{
    const int n = int(points.size());
    if (n < 3)
        return;
    OutlinePoint& C = points[Wrap(i, n)];
    const float k = ConvexityValue(points[Wrap(i - 1, n)], C, points[Wrap(i + 1, n)]);
    C.removalCost = (k > 0.0f || AlmostEqualUlps(k, 0.0f, 10)) ? k : -1.0f;
    C.offsetT = 0.0f;
}

// A convex vertex cannot just be dropped, as that would cut into the solid. Instead P and N slide
// along their normals by a common distance t until the line between them passes through C. With P
// (0, 0), C (2, -1), N (4, 0) and normals (-0.6, -0.8) and (0.6, -0.8), t is 1.25 and the new edge
// runs from (-0.75, -1) to (4.75, -1).
void OutlinePath::ComputeConvexCost(int i)
{
    const int n = int(points.size());
    // Two neighbours on either side are read, and with fewer than five points they would coincide.
    if (n < 5)
        return;
    const OutlinePoint& PP = points[Wrap(i - 2, n)];
    const OutlinePoint& P = points[Wrap(i - 1, n)];
    OutlinePoint& C = points[Wrap(i, n)];
    const OutlinePoint& N = points[Wrap(i + 1, n)];
    const OutlinePoint& NN = points[Wrap(i + 2, n)];
    C.removalCost = -1.0f;
    C.offsetT = 0.0f;
    const float dot = P.normalY * N.normalY + P.normalX * N.normalX;
    // Refuses neighbours whose normals are at right angles or more apart, and those whose normals
    // are practically parallel.
    if (dot < 0.0f || AlmostEqualUlps(dot, 0.0f, 10) || AlmostEqualUlps(dot, 1.0f, 10))
        return;
    // Coefficients in t of the condition that the moved P, the moved N and C lie on one line.
    const float a = P.normalY * N.normalX - P.normalX * N.normalY;
    const float b = -((P.y - N.y) * (-P.normalX) + P.normalY * (P.x - N.x) +
                      (N.normalY - P.normalY) * (-(C.x - P.x)) + (N.normalX - P.normalX) * (C.y - P.y));
    const float c = (P.y - N.y) * (-(C.x - P.x)) + (P.x - N.x) * (C.y - P.y);
    float r1, r2, t;
    if (SolveQuadratic(a, b, c, r1, r2) == 0)
        return;
    if (!PickRoot(r1, r2, t))
        return;
    const Vector2f p2(P.x + t * P.normalX, P.y + t * P.normalY);
    const Vector2f n2(N.x + t * N.normalX, N.y + t * N.normalY);
    // The four slivers added between the old and the moved edges, again as twice the area, so that
    // the result is comparable with the reflex cost.
    const long double cost =
        (long double)TriangleCross(Pos(PP), p2, Pos(P)) + (long double)TriangleCross(p2, Pos(C), Pos(P)) +
        (long double)TriangleCross(Pos(C), n2, Pos(N)) + (long double)TriangleCross(n2, Pos(NN), Pos(N));
    C.removalCost = float(cost);
    C.offsetT = t;
}

int OutlinePath::FindCheapestVertex() const
{
    int best = -1;
    float bestValue = 0.0f;
    for (int i = 0; i < int(points.size()); ++i)
    {
        const OutlinePoint& p = points[i];
        if (!(p.removalCost >= 0.0f))
            continue;
        // Adding the error left by earlier removals nearby spreads the loss along the path instead
        // of wearing down one stretch. On a tie the lowest index wins.
        const float value = p.accumulatedError + p.removalCost;
        if (best < 0 || value < bestValue)
        {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

// Tests the segment from A to B against the path's edges. Edges sharing an end with it are
// skipped, since they touch it without crossing; parallel edges are skipped too. Apart from those,
// mere contact counts as a crossing.
bool OutlinePath::SegmentCrossesPath(const OutlinePoint& A, const OutlinePoint& B, int skipAround) const
{
    const int n = int(points.size());
    for (int k = 0; k < n; ++k)
    {
        const int k1 = Wrap(k + 1, n);
        if (skipAround >= 0 && (k == skipAround || k1 == skipAround))
            continue;
        const OutlinePoint& E0 = points[k];
        const OutlinePoint& E1 = points[k1];
        auto same = [](const OutlinePoint& u, const OutlinePoint& v) { return u.x == v.x && u.y == v.y; };
        if (same(E0, A) || same(E1, B) || same(E0, B) || same(A, E1))
            continue;
        const float den = (B.x - A.x) * (E1.y - E0.y) - (B.y - A.y) * (E1.x - E0.x);
        if (std::fabs(den) < 0.00001f)
            continue;
        const float s = ((A.y - E0.y) * (E1.x - E0.x) - (A.x - E0.x) * (E1.y - E0.y)) / den;
        const float u = ((A.y - E0.y) * (B.x - A.x) - (A.x - E0.x) * (B.y - A.y)) / den;
        if (s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f)
            return true;
    }
    return false;
}

bool OutlinePath::RemoveCheapestVertex()
{
    const int count = int(points.size());
    if (count < 5)
        return false;
    // Each refused vertex has its cost set to -1 and is not offered again in this call, so count +
    // 1 attempts are enough to run out of candidates.
    for (int attempt = 0; attempt < count + 1; ++attempt)
    {
        const int i = FindCheapestVertex();
        if (i < 0)
            return false;
        OutlinePoint& C = points[i];
        OutlinePoint& P = points[Wrap(i - 1, count)];
        OutlinePoint& N = points[Wrap(i + 1, count)];
        const float c = C.removalCost, t = C.offsetT;
        if (C.convexity > 0)
        {
            if (SegmentCrossesPath(P, N))
            {
                C.removalCost = -1.0f;
                continue;
            }
            P.accumulatedError += c;
            N.accumulatedError += c;
            workList.push_back(i);
            workList.push_back(Wrap(i + 1, count));
        }
        else
        {
            const OutlinePoint& PP = points[Wrap(i - 2, count)];
            const OutlinePoint& NN = points[Wrap(i + 2, count)];
            OutlinePoint p2 = P, n2 = N;
            p2.x += t * P.normalX;
            p2.y += t * P.normalY;
            n2.x += t * N.normalX;
            n2.y += t * N.normalY;
            // The edges into and out of the removed point go with it; C lies on the new
            // edge by construction, so testing against them would refuse every removal.
            if (SegmentCrossesPath(p2, n2, i) || SegmentCrossesPath(PP, p2, i) ||
                SegmentCrossesPath(n2, NN, i))
            {
                C.removalCost = -1.0f;
                continue;
            }
            P.x = p2.x;
            P.y = p2.y;
            N.x = n2.x;
            N.y = n2.y;
            P.accumulatedError += c;
            N.accumulatedError += c;
            // Moving P and N changes the normals and costs of the two points on either side, so
            // all four are queued for Simplify to recompute.
            workList.push_back(Wrap(i - 2, count));
            workList.push_back(Wrap(i - 1, count));
            workList.push_back(Wrap(i + 1, count));
            workList.push_back(Wrap(i + 2, count));
        }
        points.erase(points.begin() + i);
        // Indices behind the erased point move down by one. An entry may end up equal to the new
        // size, which is why Simplify wraps entries before using them.
        for (int& entry : workList)
            if (entry > i)
                --entry;
        return true;
    }
    return false;
}

// Clips the closed path against one side of the bounds. An edge yields its end point if that is
// inside, preceded by the crossing point when the edge enters; an edge that leaves yields just the
// crossing. Travel direction is kept.
void OutlinePath::ClipToBounds(int side)
{
    const int n = int(points.size());
    if (n == 0)
        return;
    const bool vertical = side == kClipLeft || side == kClipRight;
    const float limit = side == kClipLeft     ? bounds[0]
                        : side == kClipRight  ? bounds[2]
                        : side == kClipBottom ? bounds[1]
                                              : bounds[3];
    auto inside = [&](const OutlinePoint& p)
    {
        switch (side)
        {
        case kClipLeft:
            return p.x >= limit;
        case kClipRight:
            return p.x <= limit;
        case kClipBottom:
            return p.y >= limit;
        default:
            return p.y <= limit;
        }
    };
    auto intersect = [&](const OutlinePoint& a, const OutlinePoint& b)
    {
        OutlinePoint r;
        const double dx = double(b.x) - double(a.x), dy = double(b.y) - double(a.y);
        if (vertical)
        {
            r.x = limit;
            // For an edge from (-1, 2) to (3, 4) and a limit of 0 this gives y = 2 + 1 * 0.5 =
            // 2.5.
            r.y = dx == 0.0 ? a.y : float(double(a.y) + (double(limit) - double(a.x)) * (dy / dx));
        }
        else
        {
            r.y = limit;
            r.x = (dx == 0.0 || dy == 0.0) ? a.x
                                           : float(double(a.x) + (double(limit) - double(a.y)) / (dy / dx));
        }
        return r;
    };
    std::vector<OutlinePoint> out;
    out.reserve(size_t(n) + 4);
    for (int i = 0; i < n; ++i)
    {
        const OutlinePoint& cur = points[i];
        const OutlinePoint& next = points[Wrap(i + 1, n)];
        if (inside(next))
        {
            if (!inside(cur))
                out.push_back(intersect(cur, next));
            out.push_back(next);
        }
        else if (inside(cur))
            out.push_back(intersect(cur, next));
    }
    points.swap(out);
}

// Here detail is the share of points to remove, from 0 to 1. Work restarts from savedPoints, so
// repeated calls do not build on each other.
void OutlinePath::Simplify(float detail)
{
    points = savedPoints;
    const int n = int(points.size());
    const float x = std::min(std::max(detail, 0.0f), 1.0f);
    int target = int((1.0 - double(x)) * double(float(n)));
    if (n >= 5)
    {
        target = std::max(target, 5);
        workList.clear();
        for (int i = 0; i < n; ++i)
            workList.push_back(i);
        for (;;)
        {
            const int m = int(points.size());
            // Normals of all queued points come first, because the cost of a convex vertex reads
            // its neighbours' normals.
            for (int index : workList)
            {
                ComputeVertexNormal(Wrap(index, m));
                ComputeConvexity(Wrap(index, m));
            }
            for (int index : workList)
            {
                const int w = Wrap(index, m);
                if (points[w].convexity > 0)
                    ComputeReflexCost(w);
                else
                    ComputeConvexCost(w);
            }
            workList.clear();
            if (!RemoveCheapestVertex())
                break;
            // m is the count before this removal. Twenty points with detail 0.5 have a target of
            // 10, and the loop ends at nine unless it runs out of removable vertices earlier.
            if (m <= target)
                break;
        }
        workList.clear();
    }
    // Sliding neighbours outward can carry an outer path beyond its bounds. A hole's points slide
    // into the hole, and holes are not clipped.
    if (sign == kOuter)
    {
        ClipToBounds(kClipLeft);
        ClipToBounds(kClipRight);
        ClipToBounds(kClipBottom);
        ClipToBounds(kClipTop);
    }
}

// ---- the working set

float SpriteOutline::ComputeAutoReduction(float a, float netArea) const
{
    float s = 0.0f;
    for (const SpriteOutlinePath& path : paths)
        s += path.sign == OutlinePath::kHole ? 2.0f : float(int(path.points.size()) - 2);
    if (!(s > 0.0f))
        return 0.0f;
    const float r = 1.0f - (a * netArea) / s;
    return std::min(std::max(r, 0.0f), 1.0f);
}

void SpriteOutline::Build(const ColorRGBA32* region, int w, int h, float detail, uint8_t alphaTolerance,
                          bool holeDetection, unsigned extrude, float offsetDistance)
{
    paths.clear();
    referenceMap.Create(region, w, h, alphaTolerance, extrude);
    workingMap = referenceMap;
    const float total = float(w * h);
    float netArea = 0.0f;
    std::vector<OutlinePoint> contour;
    int sign;
    float area;
    while (FindNextContour(contour, sign, area))
    {
        if (sign == OutlinePath::kHole)
        {
            // Skipped holes were already erased from the working map, so the loop still moves on,
            // and their area stays counted as solid.
            if (!holeDetection)
                continue;
            // With automatic detail, holes under a quarter of the region are filled in: below 1024
            // square pixels for 64 by 64.
            if (area < total * 0.25f && detail < 0.0f)
                continue;
            netArea -= area;
        }
        else
            netArea += area;
        SpriteOutlinePath path;
        path.points = contour;
        path.imageWidth = w;
        path.imageHeight = h;
        path.sign = sign;
        path.area = area;
        ReduceToStraightSegments(path, offsetDistance);
        path.ComputeBounds();
        // Simplify starts from this copy, so it has to be taken after the reduction and offset.
        path.savedPoints = path.points;
        paths.push_back(std::move(path));
    }
    if (detail < 0.0f)
        detail = ComputeAutoReduction(1000.0f / 2457600.0f, netArea);
    for (SpriteOutlinePath& path : paths)
    {
        path.Simplify(detail);
        for (OutlinePoint& p : path.points)
        {
            p.x = Snap(p.x);
            p.y = Snap(p.y);
        }
    }
}

std::vector<Vector2f> SpriteOutline::GetPath(size_t index) const
{
    std::vector<Vector2f> out;
    if (index >= paths.size())
        return out;
    for (const OutlinePoint& p : paths[index].points)
        out.push_back(Pos(p));
    // Rounding to whole pixels can line points up, so redundant ones are removed here, on the
    // copy.
    RemoveCollinearPoints(out);
    return out;
}

bool SpriteOutline::GetBounds(Rectf& rect) const
{
    if (paths.empty())
        return false;
    float minX = paths[0].bounds[0], minY = paths[0].bounds[1], maxX = paths[0].bounds[2],
          maxY = paths[0].bounds[3];
    for (const SpriteOutlinePath& path : paths)
    {
        minX = std::min(minX, path.bounds[0]);
        minY = std::min(minY, path.bounds[1]);
        maxX = std::max(maxX, path.bounds[2]);
        maxY = std::max(maxY, path.bounds[3]);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// Measures to the closest point of the segment itself, not of the endless line. A segment of zero
// length is treated as the point a.
bool PointNearSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    float t = lengthSq > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey) <= 0.0001f;
}

void RemoveCollinearPoints(std::vector<Vector2f>& points)
{
    size_t i = 0;
    while (i + 2 < points.size())
    {
        // After an erase i stays put, so the same start is tested against its new successors.
        if (PointNearSegment(points[i + 1], points[i], points[i + 2]))
            points.erase(points.begin() + long(i) + 1);
        else
            ++i;
    }
    // The loop never tests the first and last points as middle points, so the closing seam is
    // checked separately.
    if (points.size() >= 3 && PointNearSegment(points[0], points.back(), points[1]))
        points.erase(points.begin());
    if (points.size() >= 3 && PointNearSegment(points.back(), points[points.size() - 2], points[0]))
        points.pop_back();
}

// ---- triangulation

namespace
{
struct TessContext
{
    std::deque<GLdouble> storage; // stable addresses for input and combined vertices
    std::vector<Vector2f> corners;
    bool failed = false;

    GLdouble* Store(double x, double y)
    {
        storage.push_back(x);
        GLdouble* first = &storage.back();
        storage.push_back(y);
        storage.push_back(0.0);
        return first;
    }
};

void GLAPIENTRY TessBegin(GLenum, void*) {}
// Does nothing, but registering an edge flag callback makes GLU emit separate triangles only,
// never fans or strips. That is what lets corners be read in threes.
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY TessVertex(void* vertex, void* data)
{
    const GLdouble* v = static_cast<const GLdouble*>(vertex);
    static_cast<TessContext*>(data)->corners.push_back(Vector2f(float(v[0]), float(v[1])));
}
// GLU calls this where contours cross or points merge and needs a new vertex. Only the position
// matters, so the blend weights are ignored.
void GLAPIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    *out = static_cast<TessContext*>(data)->Store(coords[0], coords[1]);
}
void GLAPIENTRY TessError(GLenum, void* data)
{
    static_cast<TessContext*>(data)->failed = true;
}
} // namespace

// With no paths the outputs are left untouched; if the tessellator is unavailable or reports an
// error they come back empty.
void SpriteOutline::Triangulate(std::vector<Vector2f>& outPoints, std::vector<int>& outIndices) const
{
    if (paths.empty())
        return;
    outPoints.clear();
    outIndices.clear();
    const GLUTessellatorCalls* glu = GetGLUTessellator();
    GLUtesselator* tess = glu != nullptr ? glu->newTess() : nullptr;
    if (tess == nullptr)
        return;
    typedef void(GLAPIENTRY * Callback)();
    glu->callback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&TessBegin));
    glu->callback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&TessEdgeFlag));
    glu->callback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&TessVertex));
    glu->callback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessCombine));
    glu->callback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&TessError));
    // Outer paths add one and holes subtract one, so a hole inside one solid comes to zero and
    // stays open, while outer paths that overlap after the offset merge.
    glu->property(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // Giving the normal fixes the plane, so GLU need not derive one, and makes the triangles
    // counter-clockwise.
    glu->normal(tess, 0.0, 0.0, 1.0);

    TessContext context;
    glu->beginPolygon(tess, &context);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::vector<Vector2f> points = GetPath(i);
        if (points.empty())
            continue;
        glu->beginContour(tess);
        for (const Vector2f& p : points)
        {
            GLdouble* v = context.Store(p.x, p.y);
            // The pointer is passed twice: once as the coordinates and once as the data handed
            // back to TessVertex.
            glu->vertex(tess, v, v);
        }
        glu->endContour(tess);
    }
    // The tessellation and its callbacks run here at the latest, so context has to outlive this
    // call.
    glu->endPolygon(tess);
    glu->deleteTess(tess);
    if (context.failed)
        return;

    const size_t cornerCount = context.corners.size() - context.corners.size() % 3;
    for (size_t k = 0; k < cornerCount; ++k)
    {
        const Vector2f& v = context.corners[k];
        int found = -1;
        // Triangles repeat shared corners; matching positions are merged into one vertex. Rounding
        // waits until after this loop, so the comparison sees the tessellator's own positions.
        for (size_t j = 0; j < outPoints.size(); ++j)
            if (std::fabs(outPoints[j].x - v.x) <= 0.00001f && std::fabs(outPoints[j].y - v.y) <= 0.00001f)
            {
                found = int(j);
                break;
            }
        if (found < 0)
        {
            found = int(outPoints.size());
            outPoints.push_back(v);
        }
        outIndices.push_back(found);
    }
    for (Vector2f& p : outPoints)
    {
        p.x = Snap(p.x);
        p.y = Snap(p.y);
    }
}

// ---- the whole process

bool GetSpritePixelRegion(int dataWidth, int dataHeight, const Rectf& rect, int& xmin, int& ymin, int& xmax,
                          int& ymax)
{
    const float fxmin = std::floor(rect.x), fymin = std::floor(rect.y);
    const float fxmax = std::ceil(rect.x + rect.width), fymax = std::ceil(rect.y + rect.height);
    // Compared as floats so that huge or NaN rectangles fail before any integer conversion.
    if (!(fxmin >= 0.0f) || !(fymin >= 0.0f) || !(fxmax <= float(dataWidth) + 1.0f) ||
        !(fymax <= float(dataHeight) + 1.0f))
        return true;
    xmin = int(fxmin);
    ymin = int(fymin);
    xmax = std::min(int(fxmax), dataWidth);
    ymax = std::min(int(fymax), dataHeight);
    return false;
}

void GenerateSpriteOutlineFromPixels(const ColorRGBA32* pixels, int dataWidth, int dataHeight,
                                     const SpriteOutlineSettings& settings,
                                     const SpriteOutlineOutputs& outputs)
{
    const Rectf& rect = settings.rect;
    int xmin, ymin, xmax, ymax;
    if (pixels == nullptr || GetSpritePixelRegion(dataWidth, dataHeight, rect, xmin, ymin, xmax, ymax))
        return;
    const int w = xmax - xmin, h = ymax - ymin;
    // A rectangle of zero size passes GetSpritePixelRegion, for example x 5 and width 0, and is
    // stopped here.
    if (w <= 0 || h <= 0)
        return;
    std::vector<ColorRGBA32> region(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&region[size_t(y) * w], &pixels[size_t(y + ymin) * dataWidth + xmin],
                    size_t(w) * sizeof(ColorRGBA32));

    // The setting says how much to keep, Build takes how much to remove: 0.25 becomes 0.75.
    // Negative values pass through and select automatic detail.
    const float detail = settings.detail >= 0.0f ? 1.0f - std::min(settings.detail, 1.0f) : settings.detail;
    const unsigned extrude = settings.extrude == 0 ? 1u : std::min(settings.extrude, 32u);
    SpriteOutline outline;
    outline.Build(region.data(), w, h, detail, settings.alphaTolerance, settings.holeDetection, extrude,
                  1.0f);

    const float ppu = settings.pixelsToUnits;
    // The pivot in region pixels. For x 10, width 20, no offset and 100 pixels per unit, px is 10
    // and the transform's x offset 20. Region point 20 becomes 0.1, and 0.1 * 100 + 20 = 30 is its
    // column in the texture.
    const float px = float(w) * 0.5f + settings.offset.x - (rect.x - float(xmin));
    const float py = float(h) * 0.5f + settings.offset.y - (rect.y - float(ymin));
    if (outputs.uvTransform)
        *outputs.uvTransform = Vector4f(ppu, rect.x + px, ppu, rect.y + py);
    if (outputs.paths)
    {
        outputs.paths->resize(outline.paths.size());
        for (size_t i = 0; i < outline.paths.size(); ++i)
        {
            const std::vector<Vector2f> points = outline.GetPath(i);
            dynamic_array<Vector2f>& out = (*outputs.paths)[i];
            out.clear();
            for (const Vector2f& p : points)
                out.push_back(Vector2f((p.x - px) / ppu, (p.y - py) / ppu));
        }
    }
    if (outputs.vertices && outputs.indices)
    {
        std::vector<Vector2f> points;
        std::vector<int> indices;
        outline.Triangulate(points, indices);
        // Without triangles the caller's existing vertices and indices are kept.
        if (!indices.empty())
        {
            outputs.vertices->clear();
            outputs.indices->clear();
            // Reading the list backwards turns every triangle around, from counter-clockwise to
            // clockwise: 0 1 2, 2 1 3 becomes 3 1 2, 2 1 0.
            for (auto it = indices.rbegin(); it != indices.rend(); ++it)
                outputs.indices->push_back(uint16_t(*it));
            for (const Vector2f& p : points)
            {
                SpriteVertex v;
                v.pos = Vector3f((p.x - px) / ppu, (p.y - py) / ppu, 0.0f);
                v.uv = Vector2f(0.0f, 0.0f);
                outputs.vertices->push_back(v);
            }
        }
    }
    // Bounds are in pixels from the region's corner; without any path the whole region is
    // reported.
    if (outputs.outRect && !outline.GetBounds(*outputs.outRect))
        *outputs.outRect = Rectf(0.0f, 0.0f, float(w), float(h));
}

void GenerateSpriteOutline(PPtr<Texture2D> texture, const SpriteOutlineSettings& settings,
                           const SpriteOutlineOutputs& outputs)
{
    Texture2D* tex = texture;
    if (tex == nullptr)
        return;
    const int dataWidth = tex->GetDataWidth(), dataHeight = tex->GetDataHeight();
    int xmin, ymin, xmax, ymax;
    // The rectangle is checked before the pixel buffer is allocated and read, so an unusable one
    // costs nothing.
    if (dataWidth <= 0 || dataHeight <= 0 ||
        GetSpritePixelRegion(dataWidth, dataHeight, settings.rect, xmin, ymin, xmax, ymax))
        return;
    std::vector<ColorRGBA32> pixels(size_t(dataWidth) * size_t(dataHeight));
    if (!tex->GetPixels32(0, pixels.data(), int(pixels.size())))
    {
        ErrorString(
            "Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
            "the texture readable?");
        return;
    }
    GenerateSpriteOutlineFromPixels(pixels.data(), dataWidth, dataHeight, settings, outputs);
}
