/*
 * Cuts convex hulls out of the polygons of a navmesh tile and turns the remains back into a
 * connected polygon mesh. A tile blob is first checked and split by ReadTileSections, then loaded
 * by FillDynamicMeshFromTile, carved by ClipPolys and cleaned up by Finalize. Polygons refer to
 * vertices by index, so welding close points to one index is what later lets neighbours find each
 * other. m_Polys and m_Sources run in parallel and must be changed together, as the source index
 * decides which hulls apply to a piece. Finalize comes last, because it renumbers the vertices
 * without updating the weld hash.
 */
#include "Runtime/Navigation/DynamicMesh.h"

#include "Runtime/Navigation/NavMeshMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Fills sections with pointers straight into blob, so the blob must outlive them. On failure
// sections stays in its reset state, because the result is built in a local and assigned after the
// last check.
bool ReadTileSections(const unsigned char* blob, int blobSize, TileSections& sections)
{
    sections = TileSections();
    if (blob == nullptr || blobSize < static_cast<int>(sizeof(dtMeshHeader)))
        return false;
    const dtMeshHeader* h = reinterpret_cast<const dtMeshHeader*>(blob);
    if (h->magic != DT_NAVMESH_MAGIC || h->version != DT_NAVMESH_VERSION)
        return false;
    // The size must match exactly: a blob with trailing bytes is refused just like a truncated
    // one.
    if (dtNavMeshDataSize(*h) != static_cast<int64_t>(blobSize))
        return false;
    // The sizes are multiples of four, so the sections follow each other without padding.
    const unsigned char* p = blob + sizeof(dtMeshHeader);
    TileSections s;
    s.header = h;
    s.verts = reinterpret_cast<const Vector3f*>(p);
    p += 12 * static_cast<size_t>(h->vertCount);
    s.polys = reinterpret_cast<const dtPoly*>(p);
    p += 32 * static_cast<size_t>(h->polyCount);
    s.detailMeshes = reinterpret_cast<const dtPolyDetail*>(p);
    p += 12 * static_cast<size_t>(h->detailMeshCount);
    s.detailVerts = reinterpret_cast<const Vector3f*>(p);
    p += 12 * static_cast<size_t>(h->detailVertCount);
    s.detailTris = reinterpret_cast<const dtDetailTri*>(p);
    p += 8 * static_cast<size_t>(h->detailTriCount);
    s.bvNodes = h->bvNodeCount > 0 ? reinterpret_cast<const dtBVNode*>(p) : nullptr;

    // Everything the rebuild follows from one array into another must stay inside the blob.
    if (h->detailMeshCount < h->polyCount)
        return false;
    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtPoly& poly = s.polys[i];
        if (poly.vertCount > DT_VERTS_PER_POLYGON)
            return false;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.verts[k] >= h->vertCount)
                return false;
            // Internal neighbours are stored as index + 1 with 0 for none, so a value equal to
            // polyCount is still valid. Values with DT_EXT_LINK set are not polygon indices and
            // skip the range check.
            const uint16_t nei = poly.neis[k];
            if (nei != 0 && (nei & DT_EXT_LINK) == 0 && nei > h->polyCount)
                return false;
        }
        const dtPolyDetail& d = s.detailMeshes[i];
        // Widened to 64 bits so that a large base plus its count cannot wrap round and pass the
        // test.
        if (static_cast<int64_t>(d.vertBase) + d.vertCount > h->detailVertCount ||
            static_cast<int64_t>(d.triBase) + d.triCount > h->detailTriCount)
            return false;
        for (int t = 0; t < d.triCount; ++t)
        {
            const dtDetailTri& tri = s.detailTris[d.triBase + t];
            // Detail triangles number the polygon's own corners first and its detail vertices
            // after them: with 4 corners and 2 detail vertices, 0 to 5 are valid.
            for (int k = 0; k < 3; ++k)
                if (tri.v[k] >= poly.vertCount + d.vertCount)
                    return false;
        }
    }
    sections = s;
    return true;
}

// One distance drives both welding and clipping: points closer than it share a vertex, and points
// closer than it to a plane count as lying on the plane.
DynamicMesh::DynamicMesh(float weldDistance)
    : m_Polys(kMemTempAlloc), m_Verts(kMemTempAlloc), m_Sources(kMemTempAlloc), m_WeldDistance(weldDistance),
      m_Cell(weldDistance * 10.0f), m_Chain(kMemTempAlloc), m_ClipEpsilon(weldDistance)
{
    // -1 ends a hash chain, so each bucket starts out empty.
    for (int32_t& head : m_Heads)
        head = -1;
}

void DynamicMesh::Reserve(size_t vertexCount, size_t polyCount)
{
    m_Polys.reserve(polyCount);
    m_Sources.reserve(polyCount);
    m_Verts.reserve(vertexCount);
}

// Unrelated cells may share a bucket, so a lookup still has to compare distances. The unsigned
// casts make negative cells wrap in a defined way, and the mask relies on kBucketCount being a
// power of two.
int DynamicMesh::CellBucket(int ix, int iy, int iz)
{
    const uint32_t hash =
        static_cast<uint32_t>(ix) * 835u + static_cast<uint32_t>(iy) * 65u + static_cast<uint32_t>(iz) * 799u;
    return static_cast<int>(hash & (kBucketCount - 1));
}

int DynamicMesh::Bucket(const Vector3f& p) const
{
    return CellBucket(Cell(p.x), Cell(p.y), Cell(p.z));
}

// Appends without looking for a close vertex, so indices follow the order of the calls. m_Chain
// grows in step with m_Verts: entry i holds the next older vertex in the same bucket.
int DynamicMesh::AddVertex(const Vector3f& p)
{
    const int index = static_cast<int>(m_Verts.size());
    m_Verts.push_back(p);
    const int bucket = Bucket(p);
    m_Chain.push_back(m_Heads[bucket]);
    m_Heads[bucket] = index;
    return index;
}

// Returns the first vertex found strictly within the weld distance, which need not be the nearest
// one. With a weld distance of 0 nothing matches and each call adds a vertex.
int DynamicMesh::FindOrAddVertex(const Vector3f& p)
{
    const float d = m_WeldDistance;
    const float d2 = d * d;
    // Visits the cells that the box p ± d overlaps, since a matching vertex may lie just across a
    // cell border.
    for (int iz = Cell(p.z - d); iz <= Cell(p.z + d); ++iz)
        for (int iy = Cell(p.y - d); iy <= Cell(p.y + d); ++iy)
            for (int ix = Cell(p.x - d); ix <= Cell(p.x + d); ++ix)
            {
                const int bucket = CellBucket(ix, iy, iz);
                for (int32_t i = m_Heads[bucket]; i != -1; i = m_Chain[static_cast<size_t>(i)])
                    if (SqrMagnitude(m_Verts[static_cast<size_t>(i)] - p) < d2)
                        return i;
            }
    return AddVertex(p);
}

// Corners beyond DT_VERTS_PER_POLYGON are dropped. Neighbours start at zero, meaning unconnected,
// and ConnectPolys relies on that because it writes only the links it finds.
void DynamicMesh::AddPolygon(const uint16_t* verts, int count, int sourcePolygon)
{
    Poly poly;
    memset(&poly, 0, sizeof(poly));
    count = std::min(count, DT_VERTS_PER_POLYGON);
    for (int k = 0; k < count; ++k)
        poly.verts[k] = verts[k];
    poly.vertCount = static_cast<uint8_t>(count);
    m_Polys.push_back(poly);
    m_Sources.push_back(sourcePolygon);
}

void DynamicMesh::GetPolyVertices(int poly, dynamic_array<Vector3f>& out) const
{
    const Poly& p = m_Polys[static_cast<size_t>(poly)];
    out.resize_uninitialized(p.vertCount);
    for (int k = 0; k < p.vertCount; ++k)
        out[k] = m_Verts[p.verts[k]];
}

// ---------------------------------------------------------------------------------------
// Repair

bool IsDegeneratePoly(const dynamic_array<Vector3f>& vertices, const uint16_t* verts, int count,
                      float epsilon)
{
    if (count < 3)
        return true;
    const Vector3f& a = vertices[verts[0]];
    float area2 = 0.0f, maxDist2 = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        const Vector3f& v = vertices[verts[i]];
        if (i >= 2)
        {
            const Vector3f& u = vertices[verts[i - 1]];
            // Sums the fan around the first corner, giving twice the signed area.
            area2 += (v.x - a.x) * (u.z - a.z) - (v.z - a.z) * (u.x - a.x);
        }
        maxDist2 = std::max(maxDist2, SqrMagnitude(v - a));
    }
    const float e = 0.01f * epsilon;
    return area2 <= 0.0f || area2 * area2 <= e * e * maxDist2;
}

void DynamicMesh::ReplaceVertex(uint16_t from, uint16_t to)
{
    for (Poly& p : m_Polys)
        for (int k = 0; k < p.vertCount; ++k)
            if (p.verts[k] == from)
                p.verts[k] = to;
}

// Fills the gap with the last polygon, so order is lost and index i holds an unvisited polygon
// afterwards. Loops that call this must not advance i.
void DynamicMesh::RemovePolyAt(size_t i)
{
    m_Polys[i] = m_Polys.back();
    m_Polys.pop_back();
    m_Sources[i] = m_Sources.back();
    m_Sources.pop_back();
}

// Removes a sliver by merging its corners along the shortest edges, across the whole mesh, so that
// the neighbours close over the gap. Other polygons can end up with repeated corners, which
// RemoveDuplicateVertices clears later.
void DynamicMesh::CollapsePoly(size_t i)
{
    Poly copy = m_Polys[i];
    int count = copy.vertCount;
    float lengths[DT_VERTS_PER_POLYGON];
    // Measured once up front; the loop below shifts these values and does not measure again after
    // a merge.
    for (int k = 0; k < count; ++k)
        lengths[k] = SqrMagnitude(m_Verts[copy.verts[(k + 1) % count]] - m_Verts[copy.verts[k]]);
    while (count >= 3)
    {
        int k = 0;
        for (int j = 1; j < count; ++j)
            if (lengths[j] < lengths[k])
                k = j;
        // With corners 4, 7, 9 and 4-7 the shortest edge, every 4 in the mesh becomes 7 and the
        // copy shrinks to 7, 9, which ends the loop.
        ReplaceVertex(copy.verts[k], copy.verts[(k + 1) % count]);
        for (int j = k; j + 1 < count; ++j)
        {
            copy.verts[j] = copy.verts[j + 1];
            lengths[j] = lengths[j + 1];
        }
        --count;
    }
    RemovePolyAt(i);
}

void DynamicMesh::RemoveDegeneratePolys()
{
    size_t i = 0;
    while (i < m_Polys.size())
    {
        if (IsDegeneratePoly(m_Verts, m_Polys[i].verts, m_Polys[i].vertCount, m_ClipEpsilon))
            CollapsePoly(i);
        else
            ++i;
    }
}

void DynamicMesh::RemoveDuplicateVertices()
{
    size_t j = 0;
    while (j < m_Polys.size())
    {
        Poly& p = m_Polys[j];
        int l = 0;
        // l stays put after a removal, so a run such as 5, 5, 5, 8 shrinks to 5, 8. The last
        // corner is compared with the first, so 3, 5, 8, 3 becomes 5, 8, 3.
        while (l < p.vertCount && p.vertCount > 1)
        {
            const int next = (l + 1) % p.vertCount;
            if (p.verts[l] == p.verts[next])
            {
                for (int k = next; k + 1 < p.vertCount; ++k)
                    p.verts[k] = p.verts[k + 1];
                --p.vertCount;
                p.verts[p.vertCount] = 0;
            }
            else
                ++l;
        }
        if (p.vertCount < 3)
            RemovePolyAt(j);
        else
            ++j;
    }
}

// Drops unreferenced vertices and numbers the rest by first use: polygons 7, 2, 9 and 2, 7, 4
// become 0, 1, 2 and 1, 0, 3. m_Heads and m_Chain keep the old numbering, so FindOrAddVertex
// belongs before this step.
void DynamicMesh::CompactVertices()
{
    dynamic_array<int32_t> remap(m_Verts.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> compact(kMemTempAlloc);
    compact.reserve(m_Verts.size());
    for (Poly& p : m_Polys)
        for (int k = 0; k < p.vertCount; ++k)
        {
            int32_t& to = remap[p.verts[k]];
            if (to == -1)
            {
                to = static_cast<int32_t>(compact.size());
                compact.push_back(m_Verts[p.verts[k]]);
            }
            p.verts[k] = static_cast<uint16_t>(to);
        }
    m_Verts.swap(compact);
}

// Neighbours with the same winding walk a shared edge in opposite directions. The first pass
// records edges running from lower to higher index, and the second matches those running the other
// way.
void DynamicMesh::ConnectPolys()
{
    struct Edge
    {
        uint16_t vert[2];
        uint16_t poly[2];
        uint16_t edge[2];
    };
    dynamic_array<Edge> edges(kMemTempAlloc);
    // first and next form a linked list of edges per lower vertex, so a lookup walks only the
    // edges starting there.
    dynamic_array<int32_t> first(m_Verts.size(), -1, kMemTempAlloc);
    dynamic_array<int32_t> next(kMemTempAlloc);
    for (size_t j = 0; j < m_Polys.size(); ++j)
    {
        const Poly& p = m_Polys[j];
        for (int k = 0; k < p.vertCount; ++k)
        {
            const uint16_t v0 = p.verts[k], v1 = p.verts[(k + 1) % p.vertCount];
            if (v0 < v1)
            {
                Edge e;
                e.vert[0] = v0;
                e.vert[1] = v1;
                e.poly[0] = static_cast<uint16_t>(j);
                e.edge[0] = static_cast<uint16_t>(k);
                e.poly[1] = 0xffff;
                e.edge[1] = 0xffff;
                next.push_back(first[v0]);
                first[v0] = static_cast<int32_t>(edges.size());
                edges.push_back(e);
            }
        }
    }
    for (size_t j = 0; j < m_Polys.size(); ++j)
    {
        const Poly& p = m_Polys[j];
        for (int k = 0; k < p.vertCount; ++k)
        {
            const uint16_t v0 = p.verts[k], v1 = p.verts[(k + 1) % p.vertCount];
            if (v0 > v1)
                for (int32_t e = first[v1]; e != -1; e = next[static_cast<size_t>(e)])
                {
                    Edge& edge = edges[static_cast<size_t>(e)];
                    if (edge.vert[0] == v1 && edge.vert[1] == v0)
                    {
                        edge.poly[1] = static_cast<uint16_t>(j);
                        edge.edge[1] = static_cast<uint16_t>(k);
                        break;
                    }
                }
        }
    }
    // If edge 1 of polygon 0 meets edge 0 of polygon 2, polygon 0 gets neis[1] = 3 and polygon 2
    // gets neis[0] = 1. Edges without a partner keep 0.
    for (const Edge& e : edges)
        if (e.poly[1] != 0xffff)
        {
            m_Polys[e.poly[0]].neis[e.edge[0]] = static_cast<uint16_t>(e.poly[1] + 1);
            m_Polys[e.poly[1]].neis[e.edge[1]] = static_cast<uint16_t>(e.poly[0] + 1);
        }
}

// The order matters: collapsing slivers creates repeated corners, removing those can drop
// polygons, and only then is it known which vertices are still used. Connecting comes last because
// it stores final polygon indices.
void DynamicMesh::Finalize()
{
    RemoveDegeneratePolys();
    RemoveDuplicateVertices();
    CompactVertices();
    ConnectPolys();
}

// ---------------------------------------------------------------------------------------
// Clipping

int ClipPolyByPlane(const Plane& plane, MeshPolygon& out, const MeshPolygon& in, float epsilon,
                    dynamic_array<uint16_t>& tags, int planeIndex)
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
        float d = plane.GetDistanceToPoint(in[k]);
        // Snapping to zero keeps the cut from making tiny edges next to a corner that is almost on
        // the plane.
        if (std::fabs(d) < epsilon)
            d = 0.0f;
        dist[k] = d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    if (hi < 0.0f)
        return -1;
    if (lo > 0.0f)
        return 1;
    if (n == 1)
        return -1;

    // A tag names the origin of the edge that arrives at its vertex: the index of the source
    // corner where that edge ends, or kPlaneTag with the index of the plane that cut it.
    const uint16_t planeTag = static_cast<uint16_t>(kPlaneTag | planeIndex);
    dynamic_array<uint16_t> newTags(kMemTempAlloc);
    newTags.reserve(n + 2);
    out.clear();
    Vector3f prev = in[n - 1];
    float dprev = dist[n - 1];
    for (size_t k = 0; k < n; ++k)
    {
        const Vector3f& cur = in[k];
        const float dc = dist[k];
        if (dc < 0.0f && dprev > 0.0f)
        {
            // Both branches weight the outer point by the inner distance, so an edge gives the
            // same point whichever way it is walked. With distances 3 and -1, t is 0.25: a quarter
            // of the outer point and three quarters of the inner.
            const float t = -dc / (dprev - dc);
            out.push_back(prev * t + cur * (1.0f - t));
            newTags.push_back(planeTag);
        }
        else if (dc > 0.0f && dprev < 0.0f)
        {
            const float t = -dprev / (dc - dprev);
            out.push_back(cur * t + prev * (1.0f - t));
            newTags.push_back(tags[k]);
        }
        if (dc <= 0.0f)
        {
            out.push_back(cur);
            // Coming from the front onto a corner that lies on the plane, the arriving edge runs
            // along the plane.
            newTags.push_back(dprev > 0.0f && dc == 0.0f ? planeTag : tags[k]);
        }
        prev = cur;
        dprev = dc;
    }
    tags.swap(newTags);
    return 0;
}

// Clips poly in place against each plane and empties it when one plane has all of it in front.
// Otherwise the return value reflects the last plane only, so ClipPolys tests for an empty polygon
// instead.
int ClipPolyByHull(MeshPolygon& poly, const dynamic_array<Plane>& planes, MeshPolygon& temp,
                   dynamic_array<uint16_t>& tags, float epsilon)
{
    tags.resize_uninitialized(poly.size());
    for (size_t k = 0; k < poly.size(); ++k)
        tags[k] = static_cast<uint16_t>(k);
    int r = -1;
    for (size_t i = 0; i < planes.size(); ++i)
    {
        r = ClipPolyByPlane(planes[i], temp, poly, epsilon, tags, static_cast<int>(i));
        if (r == 1)
        {
            poly.clear();
            tags.clear();
            return 1;
        }
        if (r == 0)
            poly.assign(temp.begin(), temp.end());
    }
    return r;
}

bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return SqrMagnitude(Cross(c - a, b - a)) == 0.0f;
}

// Covers P minus C with triangles that keep the winding of P. Take P = (0,0), (0,4), (4,4), (4,0)
// in xz and a hull plane keeping x <= 1: C is (1,0), (0,0), (0,4), (1,4). The cut edge gives
// triangle (1,0), (1,4), (4,4), and the fan around (1,0) adds (1,0), (4,4), (4,0).
void DynamicMesh::SubtractClipped(std::vector<MeshPolygon>& pieces, const MeshPolygon& P,
                                  const MeshPolygon& C, const dynamic_array<uint16_t>& tags,
                                  const CarveHull& hull) const
{
    pieces.clear();
    const int np = static_cast<int>(P.size());
    const int nc = static_cast<int>(C.size());
    MeshPolygon tri(kMemTempAlloc);
    tri.resize_uninitialized(3);
    auto emit = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        tri[0] = a;
        tri[1] = b;
        tri[2] = c;
        pieces.push_back(tri);
    };
    // used[k] marks the edge of P arriving at corner k as covered, either because part of it
    // borders C or because a fan has taken it.
    dynamic_array<uint8_t> used(static_cast<size_t>(np), 0, kMemTempAlloc);
    for (int j = 0; j < nc; ++j)
        if ((tags[j] & kPlaneTag) == 0 && tags[j] < np)
            used[tags[j]] = 1;

    // C is a single touching point, so all of P remains, fanned around it. If the point is a
    // corner of P, the triangles using it twice are dropped.
    if (nc == 1)
    {
        for (int k = 0; k < np; ++k)
            if (!IsDegenerateTriangle(C[0], P[k], P[(k + 1) % np]))
                emit(C[0], P[k], P[(k + 1) % np]);
        return;
    }

    dynamic_array<int32_t> fanStart(static_cast<size_t>(nc), -1, kMemTempAlloc);
    dynamic_array<int32_t> fanEnd(static_cast<size_t>(nc), -1, kMemTempAlloc);
    for (int j = 0; j < nc; ++j)
    {
        if ((tags[j] & kPlaneTag) == 0)
            continue;
        const size_t q = tags[j] & ~kPlaneTag;
        if (q >= hull.planes.size())
            continue;
        const Plane& plane = hull.planes[q];
        int m = -1;
        // Picks the corner of P farthest beyond the plane as apex. Starting at the epsilon skips
        // cut edges that have nothing of P behind them.
        float best = m_ClipEpsilon;
        for (int k = 0; k < np; ++k)
        {
            const float d = plane.GetDistanceToPoint(P[k]);
            if (d > best)
            {
                best = d;
                m = k;
            }
        }
        if (m == -1)
            continue;
        const int prev = (j + nc - 1) % nc;
        // For a corner of C, fanStart is the apex of its arriving edge and fanEnd that of its
        // leaving edge. The gap between the two is filled by the fans below.
        fanStart[j] = m;
        fanEnd[prev] = m;
        if (!IsDegenerateTriangle(C[j], C[prev], P[m]))
            emit(C[j], C[prev], P[m]);
    }
    for (int k = 0; k < nc; ++k)
    {
        // Each step marks one uncut vertex, so a fan never takes more than np steps.
        if (fanStart[k] != -1)
            for (int d = fanStart[k], steps = 0; d != fanEnd[k] && steps < np; ++steps)
            {
                const int e = (d + 1) % np;
                if (used[e] || IsDegenerateTriangle(C[k], P[d], P[e]))
                    break;
                emit(C[k], P[d], P[e]);
                used[e] = 1;
                d = e;
            }
        // Walks backwards for corners where only the leaving edge was cut, or where the forward
        // walk stopped early.
        if (fanEnd[k] != -1)
            for (int d = fanEnd[k], steps = 0; d != fanStart[k] && steps < np; ++steps)
            {
                const int e = (d + np - 1) % np;
                if (used[d] || IsDegenerateTriangle(C[k], P[e], P[d]))
                    break;
                emit(C[k], P[e], P[d]);
                used[d] = 1;
                d = e;
            }
    }
}

// Demands a clear turn at each corner, so nearly straight ones fail. The negated comparison also
// rejects NaN.
bool IsConvexWithMargin(const MeshPolygon& poly)
{
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
        if (!(dtTriArea2D(poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n]) > 0.01f))
            return false;
    return true;
}

// Joins A and B across the first edge they share in opposite directions. Two triangles give 3 + 3
// - 2 = 4 corners, as the shared ones count once. out must not be A or B, and may hold a rejected
// polygon when the result is false.
bool TryMergePolys(MeshPolygon& out, const MeshPolygon& A, const MeshPolygon& B)
{
    const int na = static_cast<int>(A.size()), nb = static_cast<int>(B.size());
    if (na < 3 || nb < 3 || na + nb - 2 > DT_VERTS_PER_POLYGON)
        return false;
    int fi = -1, fj = -1;
    for (int i = 0; i < na && fi == -1; ++i)
        for (int j = 1; j <= nb; ++j)
        {
            const Vector3f& bj = B[j % nb];
            const Vector3f& bp = B[(j - 1) % nb];
            if (bj == A[i] && bp == A[(i + 1) % na])
            {
                fi = i;
                fj = j % nb;
                break;
            }
        }
    if (fi == -1)
        return false;
    // Tests the corners at both ends of the shared edge first, since those are the ones the merge
    // changes.
    if (!(dtTriArea2D(A[(fi + na - 1) % na], A[fi], B[(fj + 1) % nb]) > 0.0f) ||
        !(dtTriArea2D(A[(fi + 1) % na], A[(fi + 2) % na], B[(fj + nb - 2) % nb]) > 0.0f))
        return false;
    out.clear();
    // A contributes all corners but A[fi], and B all but the one equal to A[fi + 1], so each
    // shared corner appears once.
    for (int k = 1; k < na; ++k)
        out.push_back(A[(fi + k) % na]);
    for (int k = 0; k < nb - 1; ++k)
        out.push_back(B[(fj + k) % nb]);
    return IsConvexWithMargin(out);
}

void MergePieces(std::vector<MeshPolygon>& pieces)
{
    MeshPolygon merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        MeshPolygon current = pieces[i];
        // Going from the back lets a merged piece be erased without skipping any that are still to
        // be tried.
        for (size_t m = pieces.size() - 1; m > i; --m)
            if (TryMergePolys(merged, current, pieces[m]))
            {
                current = merged;
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(m));
            }
        pieces[i] = current;
    }
}

// Returns true once a hull meets a polygon, even if it only touches it. A polygon entirely inside
// a hull yields no pieces and disappears.
bool DynamicMesh::ClipPolys(const std::vector<CarveHull>& hulls)
{
    std::vector<MeshPolygon> pieces;
    pieces.reserve(12);
    MeshPolygon uncut(kMemTempAlloc), clipped(kMemTempAlloc), temp(kMemTempAlloc);
    uncut.reserve(6);
    clipped.reserve(32);
    temp.reserve(32);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    tags.reserve(32);
    bool changed = false;
    for (const CarveHull& hull : hulls)
    {
        // Pieces are appended past n, so they are not tested against the hull that made them but
        // are seen by the next one.
        const size_t n = m_Polys.size();
        size_t removed = 0;
        for (size_t i = 0; i < n; ++i)
        {
            if (std::find(hull.polys.begin(), hull.polys.end(), m_Sources[i]) == hull.polys.end())
                continue;
            GetPolyVertices(static_cast<int>(i), clipped);
            ClipPolyByHull(clipped, hull.planes, temp, tags, m_ClipEpsilon);
            if (clipped.empty())
                continue;
            changed = true;
            GetPolyVertices(static_cast<int>(i), uncut);
            SubtractClipped(pieces, uncut, clipped, tags, hull);
            MergePieces(pieces);
            const int source = m_Sources[i];
            // Slots below removed are dead, and the first live polygon moves into the slot of the
            // cut one. With four polygons and cuts at 1 and 3, slots 2 and 3 end up holding
            // polygons 2 and 0, and the first two slots are erased below.
            m_Polys[i] = m_Polys[removed];
            m_Sources[i] = m_Sources[removed];
            ++removed;
            for (const MeshPolygon& piece : pieces)
            {
                Poly poly;
                memset(&poly, 0, sizeof(poly));
                const size_t count = std::min<size_t>(piece.size(), DT_VERTS_PER_POLYGON);
                // Welding gives pieces and their neighbours common vertex indices, which
                // ConnectPolys needs to link them.
                for (size_t k = 0; k < count; ++k)
                    poly.verts[k] = static_cast<uint16_t>(FindOrAddVertex(piece[k]));
                poly.vertCount = static_cast<uint8_t>(count);
                poly.carved = 1;
                m_Polys.push_back(poly);
                // The piece inherits its source index so that later hulls listing that polygon
                // still cut it.
                m_Sources.push_back(source);
            }
        }
        if (removed > 0)
        {
            m_Polys.erase(m_Polys.begin(), m_Polys.begin() + removed);
            m_Sources.erase(m_Sources.begin(), m_Sources.begin() + removed);
        }
    }
    return changed;
}

// Expects an empty mesh: AddVertex keeps the tile's vertex order, so the polygons can copy their
// indices unchanged, which welding here could break. Each polygon's tile index becomes its source.
void FillDynamicMeshFromTile(const Vector3f& centre, const TileSections& s, DynamicMesh& mesh)
{
    const dtMeshHeader& h = *s.header;
    mesh.Reserve(static_cast<size_t>(h.vertCount), static_cast<size_t>(h.polyCount));
    for (int i = 0; i < h.vertCount; ++i)
    {
        const Vector3f& v = s.verts[i];
        // Subtracts in double and rounds once at the end, which keeps precision for tiles far from
        // the origin.
        mesh.AddVertex(Vector3f(static_cast<float>(static_cast<double>(v.x) - centre.x),
                                static_cast<float>(static_cast<double>(v.y) - centre.y),
                                static_cast<float>(static_cast<double>(v.z) - centre.z)));
    }
    for (int i = 0; i < h.polyCount; ++i)
        mesh.AddPolygon(s.polys[i].verts, s.polys[i].vertCount, i);
}
