/*
 * Converts between triangle lists and triangle strips, keeping each triangle's winding. Going to
 * strips, StripifyInto links triangles across shared edges, then lets StripBuilder grow a strip
 * from each triangle not yet used, those with the fewest neighbours first. Join finally chains the
 * strips into one through repeated vertices. Going back, each window of three indices is a
 * triangle unless two of them are equal, which is how those repeats vanish again.
 */
#include "Runtime/Foundation/Utilities/TriangleStrips.h"

#include <algorithm>
#include <array>
#include <new>

namespace
{
template <typename T> int CountStripWindows(const T* strip, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        const T a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++triangles;
    }
    return triangles;
}

// Appends to out without clearing it. The first pass counts the triangles so that the vector grows
// at most once.
template <typename In, typename Out> void DestripifyInto(const In* strip, int count, std::vector<Out>& out)
{
    out.reserve(out.size() + 3 * size_t(CountStripWindows(strip, count)));
    for (int i = 0; i + 2 < count; ++i)
    {
        const In a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        // Winding alternates along a strip, so odd windows swap their first two vertices: 0 1 2 3
        // gives 0 1 2 and 2 1 3. The test uses the window's position, so skipped windows still
        // count towards it.
        if (i & 1)
            out.insert(out.end(), {Out(b), Out(a), Out(c)});
        else
            out.insert(out.end(), {Out(a), Out(b), Out(c)});
    }
}

constexpr uint32_t kStripNoNeighbour = 0xFFFFFFFFu;
// The low 30 bits hold a triangle index; an int index count allows about 716 million triangles,
// which fits. Edge numbers stop at 2, so a real link cannot equal kStripNoNeighbour, whose top
// bits are 3.
constexpr uint32_t kStripTriangleMask = 0x3FFFFFFFu;

struct StripTriangle
{
    uint32_t v[3];
    uint32_t link[3]; // neighbour on edge 0 {v0,v1}, 1 {v0,v2}, 2 {v1,v2}; shared edge number in the top bits
};

// Edge number of the unordered pair {a, b} in the triangle, or -1.
int FindStripEdge(const StripTriangle& t, uint32_t a, uint32_t b)
{
    auto is = [&](uint32_t p, uint32_t q) { return (p == a && q == b) || (p == b && q == a); };
    if (is(t.v[0], t.v[1]))
        return 0;
    if (is(t.v[0], t.v[2]))
        return 1;
    if (is(t.v[1], t.v[2]))
        return 2;
    return -1;
}

// Tells the direction in which the triangle's own winding runs along an edge. Two neighbours with
// matching winding run along their shared edge in opposite directions.
bool StripHasDirectedEdge(const StripTriangle& t, uint32_t from, uint32_t to)
{
    return (t.v[0] == from && t.v[1] == to) || (t.v[1] == from && t.v[2] == to) ||
           (t.v[2] == from && t.v[0] == to);
}

struct StripEdge
{
    uint32_t small, large, triangle;
};

// Collects three edges per triangle with their vertices ordered, so that both users of an edge
// sort next to each other. Returns false when an edge has three or more users, since a link holds
// one neighbour.
bool BuildStripAdjacency(const uint32_t* indices, uint32_t triangleCount,
                         std::vector<StripTriangle>& triangles)
{
    triangles.resize(triangleCount);
    std::vector<StripEdge> edges;
    edges.reserve(size_t(triangleCount) * 3);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        triangles[t] = {{a, b, c}, {kStripNoNeighbour, kStripNoNeighbour, kStripNoNeighbour}};
        edges.push_back({std::min(a, b), std::max(a, b), t});
        edges.push_back({std::min(a, c), std::max(a, c), t});
        edges.push_back({std::min(b, c), std::max(b, c), t});
    }
    // Larger vertex most significant, then smaller vertex, then triangle.
    std::sort(edges.begin(), edges.end(),
              [](const StripEdge& x, const StripEdge& y)
              {
                  if (x.large != y.large)
                      return x.large < y.large;
                  if (x.small != y.small)
                      return x.small < y.small;
                  return x.triangle < y.triangle;
              });
    for (size_t i = 0; i < edges.size();)
    {
        size_t end = i + 1;
        while (end < edges.size() && edges[end].small == edges[i].small && edges[end].large == edges[i].large)
            ++end;
        if (end - i > 2)
            return false; // an edge shared by more than two triangles
        if (end - i == 2)
        {
            const uint32_t ta = edges[i].triangle, tb = edges[i + 1].triangle;
            const int ea = FindStripEdge(triangles[ta], edges[i].small, edges[i].large);
            const int eb = FindStripEdge(triangles[tb], edges[i].small, edges[i].large);
            if (ea < 0 || eb < 0)
                return false;
            // Each side stores the other triangle together with the edge's number in that other
            // triangle.
            triangles[ta].link[ea] = tb | (uint32_t(eb) << 30);
            triangles[tb].link[eb] = ta | (uint32_t(ea) << 30);
        }
        i = end;
    }
    return true;
}

// Grows strips one at a time and keeps them until Join. It holds a reference to the triangles,
// which must outlive it.
class StripBuilder
{
public:
    explicit StripBuilder(const std::vector<StripTriangle>& triangles)
        : m_Triangles(triangles), m_Used(triangles.size(), false), m_TrialMarks(triangles.size(), 0)
    {
        // One vertex and one triangle buffer per trial, reused by every strip: a strip holds
        // at most every triangle once.
        for (int trial = 0; trial < 3; ++trial)
        {
            m_TrialVertices[trial].resize(triangles.size() + 5);
            m_TrialTriangles[trial].resize(triangles.size() + 2);
        }
    }

    // Vertices of one strip from triangle t over the start edge (x, y); marks every
    // triangle taken for the current trial. Returns the number of vertices written.
    uint32_t FollowStrip(uint32_t t, uint32_t x, uint32_t y, uint32_t* vertices, uint32_t* strip, int parity)
    {
        uint32_t written = 0;
        vertices[written++] = x;
        vertices[written++] = y;
        for (;;)
        {
            const StripTriangle& tri = m_Triangles[t];
            // The new vertex is the one not on the entry edge. A triangle with repeated indices
            // may have none, and then v[2] stands.
            uint32_t z = tri.v[2];
            for (uint32_t v : tri.v)
                if (v != x && v != y)
                {
                    z = v;
                    break;
                }
            vertices[written] = z;
            strip[written - 2] = t;
            ++written;
            m_TrialMarks[t] = m_Trial;
            const int edge = FindStripEdge(tri, y, z);
            parity ^= 1;
            if (edge < 0 || tri.link[edge] == kStripNoNeighbour)
                break;
            const uint32_t u = tri.link[edge] & kStripTriangleMask;
            // The current triangle is marked before this test, so a strip cannot turn back into
            // itself or enter a finished strip.
            if (m_Used[u] || m_TrialMarks[u] == m_Trial)
                break;
            // The neighbour must run along the shared edge opposite to the current triangle. As
            // winding alternates along the strip, the expected direction flips with parity; a
            // neighbour wound the other way ends the strip.
            if (parity == 1 ? !StripHasDirectedEdge(m_Triangles[u], z, y)
                            : !StripHasDirectedEdge(m_Triangles[u], y, z))
                break;
            t = u;
            x = y;
            y = z;
        }
        return written;
    }

    // The longest of three trial strips through t; appends it and returns its triangle count.
    uint32_t BuildLongestStripFrom(uint32_t t)
    {
        const StripTriangle& tri = m_Triangles[t];
        const uint32_t starts[3][2] = {{tri.v[0], tri.v[1]}, {tri.v[2], tri.v[0]}, {tri.v[1], tri.v[2]}};
        uint32_t lengths[3] = {}, forward[3] = {};
        int best = 0;
        // Each trial enters t over a different edge, following t's winding. On equal lengths the
        // earlier trial wins.
        for (int trial = 0; trial < 3; ++trial)
        {
            // Each trial sees the triangles of finished strips and its own as taken.
            ++m_Trial;
            uint32_t* v = m_TrialVertices[trial].data();
            uint32_t* s = m_TrialTriangles[trial].data();
            const uint32_t l1 = FollowStrip(t, starts[trial][0], starts[trial][1], v, s, 0);
            // Turning the forward part round puts t last, so the strip can go on from t's other
            // side. The second call starts at t again and rewrites its three vertices and its one
            // triangle entry, hence the 3 subtracted below: 5 vertices forward and 4 back make 6,
            // or 4 triangles.
            std::reverse(v, v + l1);
            std::reverse(s, s + (l1 - 2));
            const uint32_t back = FollowStrip(t, v[l1 - 3], v[l1 - 2], v + (l1 - 3), s + (l1 - 3), 1);
            lengths[trial] = back + l1 - 3;
            forward[trial] = l1;
            if (lengths[trial] > lengths[best])
                best = trial;
        }
        const uint32_t length = lengths[best];
        std::vector<uint32_t> strip(m_TrialVertices[best].begin(), m_TrialVertices[best].begin() + length);
        for (uint32_t i = 0; i < length - 2; ++i)
            m_Used[m_TrialTriangles[best][i]] = true;
        bool duplicatedFirst = false;
        // After the reversal t's window starts at forward - 3 with its vertices in opposite order,
        // which is right only at an odd position. An odd forward count puts it at an even one, so
        // the winding needs repair.
        if (forward[best] & 1)
        {
            // Swapping the middle vertices is enough here: z y x becomes z x y, the same turn as x
            // y z.
            if (length == 3 || length == 4)
                std::swap(strip[1], strip[2]);
            else
            {
                std::reverse(strip.begin(), strip.end());
                // Reversing the whole strip moves t's window to length - forward. If that is odd,
                // a repeated first vertex shifts it to an even place: length 6 and forward 5 give
                // 1, so the strip becomes 7 vertices long.
                if ((length - forward[best]) & 1)
                {
                    strip.insert(strip.begin(), strip.front());
                    duplicatedFirst = true;
                }
            }
        }
        m_Strips.push_back(std::move(strip));
        m_StartsDuplicated.push_back(duplicatedFirst);
        // The repeated vertex adds no triangle, so the count comes from the length before it.
        return length - 2;
    }

    bool IsUsed(uint32_t t) const { return m_Used[t]; }

    void Join(std::vector<uint32_t>& out) const
    {
        size_t total = 0;
        // Joining adds at most three vertices per strip: two for the bridge and one for parity.
        for (size_t i = 0; i < m_Strips.size(); ++i)
            total += m_Strips[i].size() + 3;
        std::vector<uint32_t> joined;
        joined.reserve(total);
        for (size_t i = 0; i < m_Strips.size(); ++i)
        {
            const std::vector<uint32_t>& strip = m_Strips[i];
            size_t first = 0;
            if (i > 0)
            {
                // Repeating the last and the next first vertex makes each window across the seam
                // degenerate. 1 2 3 and 4 5 6 give 1 2 3 3 4, an odd size, so one more 4 goes in
                // before the second strip.
                joined.push_back(joined.back());
                joined.push_back(strip.front());
                // Every strip must start on an even position to keep its winding.
                if (joined.size() & 1)
                {
                    // Such a strip already begins with a repeat made for parity; leaving it out
                    // corrects the position and saves a vertex.
                    if (m_StartsDuplicated[i])
                        first = 1;
                    else
                        joined.push_back(strip.front());
                }
            }
            joined.insert(joined.end(), strip.begin() + first, strip.end());
        }
        joined.shrink_to_fit();
        out.swap(joined);
    }

private:
    const std::vector<StripTriangle>& m_Triangles;
    std::vector<bool> m_Used;
    // Triangles taken by the current trial carry its number.
    std::vector<uint32_t> m_TrialMarks;
    // Raised before each trial, so the initial marks of 0 match no trial and the marks need no
    // clearing between trials.
    uint32_t m_Trial = 0;
    std::vector<uint32_t> m_TrialVertices[3];
    std::vector<uint32_t> m_TrialTriangles[3];
    std::vector<std::vector<uint32_t>> m_Strips;
    std::vector<bool> m_StartsDuplicated;
};

bool StripifyInto(const uint32_t* indices, int count, std::vector<uint32_t>& out)
{
    // One or two indices left over after the last full triangle are ignored.
    const uint32_t triangleCount = count > 0 ? uint32_t(count / 3) : 0;
    if (triangleCount == 0)
        return false;
    std::vector<StripTriangle> triangles;
    if (!BuildStripAdjacency(indices, triangleCount, triangles))
        return false;
    // Triangles with fewer neighbours start strips first; ties in triangle order.
    std::vector<uint32_t> order(triangleCount);
    std::vector<int> degree(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        order[t] = t;
        degree[t] = int(std::count_if(std::begin(triangles[t].link), std::end(triangles[t].link),
                                      [](uint32_t link) { return link != kStripNoNeighbour; }));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return degree[a] < degree[b]; });
    StripBuilder builder(triangles);
    uint32_t done = 0;
    // A strip may use up triangles further down the order, so used ones are skipped, and the loop
    // ends once all are placed.
    for (size_t i = 0; i < order.size() && done < triangleCount; ++i)
        if (!builder.IsUsed(order[i]))
            done += builder.BuildLongestStripFrom(order[i]);
    builder.Join(out);
    return true;
}
} // namespace

int CountTrianglesInStrip(const uint16_t* strip, int count)
{
    return CountStripWindows(strip, count);
}

int CountTrianglesInStrip(const uint32_t* strip, int count)
{
    return CountStripWindows(strip, count);
}

void Destripify(const uint16_t* strip, int count, std::vector<uint16_t>& out)
{
    DestripifyInto(strip, count, out);
}

void Destripify(const uint16_t* strip, int count, std::vector<uint32_t>& out)
{
    DestripifyInto(strip, count, out);
}

void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& out)
{
    DestripifyInto(strip, count, out);
}

// The result replaces what out held. On false, whether for no triangles, an edge with too many
// users or exhausted memory, out is empty and the caller still has its list.
bool Stripify(const uint32_t* indices, int count, std::vector<uint32_t>& out)
{
    out.clear();
    try
    {
        if (StripifyInto(indices, count, out))
            return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    out.clear();
    return false;
}
