/*
 * Gives carved pieces the heights and detail triangles of the baked polygon they came from.
 * QueryDetailTriangles feeds two callbacks: one samples the height under a vertex, the other clips
 * triangles to a piece's outline and welds the resulting points. Snapping edits the mesh itself,
 * while building only reads it and fills one heap record per piece, which FreeCarvedPolyDetails
 * must release. A piece whose slot stays null is later written as a plain fan.
 */
#include "Runtime/Navigation/CarvedPolyDetail.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshMath.h"

#include <limits>

// The starting height is the point's own, so a query that meets no triangle leaves the vertex
// where it was.
DetailHeightSampler::DetailHeightSampler(const Vector3f& position)
    : m_Position(position), m_Height(position.y), m_Best(std::numeric_limits<float>::max())
{
}

void DetailHeightSampler::ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                                           const int32_t* triangleIndices, int count)
{
    for (int t = 0; t < count; ++t)
    {
        const Vector3f& a = cache.TriVertex(range, triangleIndices[t], 0);
        const Vector3f& b = cache.TriVertex(range, triangleIndices[t], 1);
        const Vector3f& cc = cache.TriVertex(range, triangleIndices[t], 2);
        float h = 0.0f;
        if (dtClosestHeightPointTriangle(m_Position, a, b, cc, h))
        {
            // Distance 0 turns off the edge search for later triangles, but the containment test
            // still runs, so of several containing triangles the last one sets the height.
            m_Height = h;
            m_Best = 0.0f;
            continue;
        }
        if (!(m_Best > 0.0f))
            continue;
        const Vector3f* edges[3][2] = {{&a, &b}, {&b, &cc}, {&cc, &a}};
        float bestD = std::numeric_limits<float>::max(), bestHeight = m_Height;
        for (const auto& edge : edges)
        {
            float s = 0.0f;
            const float d = dtDistancePtSegSqr2D(m_Position, *edge[0], *edge[1], s);
            if (d < bestD)
            {
                bestD = d;
                // The height is interpolated along the edge: ends at 1 and 3 with s = 0.25 give
                // 1.5.
                bestHeight = edge[0]->y + (edge[1]->y - edge[0]->y) * s;
            }
        }
        if (m_Best > bestD)
        {
            m_Height = bestHeight;
            m_Best = bestD;
        }
    }
}

void SnapCarvedVertexHeights(DynamicMesh& mesh, const TileDetailCache& cache)
{
    // Each vertex remembers one source polygon; where pieces of different sources share it, the
    // last piece visited wins. Vertices used by no carved piece keep -1 and their height.
    dynamic_array<int32_t> owner(mesh.GetVertexCount(), -1, kMemTempAlloc);
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
    {
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        if (!p.carved)
            continue;
        for (int k = 0; k < p.vertCount; ++k)
            owner[p.verts[k]] = mesh.GetSourcePolygon(i);
    }
    for (size_t v = 0; v < owner.size(); ++v)
    {
        if (owner[v] == -1 || static_cast<size_t>(owner[v]) >= cache.ranges.size())
            continue;
        Vector3f& p = mesh.EditVertex(v);
        DetailHeightSampler sampler(p);
        // The box reaches 0.1 sideways so that a vertex on the rim of its source surface can still
        // meet a triangle.
        QueryDetailTriangles(cache, cache.ranges[static_cast<size_t>(owner[v])],
                             Vector3f(p.x - 0.1f, p.y, p.z - 0.1f), Vector3f(p.x + 0.1f, p.y, p.z + 0.1f),
                             sampler);
        p.y = sampler.m_Height;
    }
}

DetailTriangleClipper::DetailTriangleClipper(CarvedPolyDetail& detail, const CarvePlanes& planes,
                                             VertexWelder& welder)
    : m_Detail(detail), m_Planes(planes), m_Welder(welder), m_Working(kMemTempAlloc), m_Scratch(kMemTempAlloc)
{
}

void DetailTriangleClipper::ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                                             const int32_t* triangleIndices, int count)
{
    for (int t = 0; t < count; ++t)
    {
        m_Working.resize_uninitialized(3);
        for (int k = 0; k < 3; ++k)
            m_Working[k] = cache.TriVertex(range, triangleIndices[t], k);
        ClipPolygonByPlanes(m_Working, m_Planes, m_Scratch);
        const size_t n = m_Working.size();
        if (n < 2)
            continue;
        const int32_t a = m_Welder.FindOrAdd(m_Working[0]);
        int32_t b = m_Welder.FindOrAdd(m_Working[1]);
        // The clipped polygon is fanned from its first point. Welding can join neighbouring
        // points, and triangles with a repeated index are dropped: indices 4, 5, 5, 6 skip (4, 5,
        // 5) and give (4, 5, 6).
        for (size_t k = 2; k < n; ++k)
        {
            const int32_t e = m_Welder.FindOrAdd(m_Working[k]);
            if (a != b && b != e && a != e)
            {
                m_Detail.indices.push_back(static_cast<uint16_t>(a));
                m_Detail.indices.push_back(static_cast<uint16_t>(b));
                m_Detail.indices.push_back(static_cast<uint16_t>(e));
            }
            b = e;
        }
    }
}

void BuildCarvedPolyDetails(CarvedPolyDetailSlots& slots, const DynamicMesh& mesh,
                            const TileDetailCache& cache, const Vector3f& c, float q)
{
    CarvePlanes planes(kMemTempAlloc);
    CarvePolygon corners(kMemTempAlloc);
    planes.reserve(8);
    corners.reserve(8);
    VertexWelder welder(q);
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
    {
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        if (!p.carved)
            continue;
        const size_t source = static_cast<size_t>(mesh.GetSourcePolygon(i));
        if (source >= cache.ranges.size())
            continue;
        const DetailRange& r = cache.ranges[source];
        if (p.vertCount == r.vertCount)
            continue;
        mesh.GetPolyVertices(static_cast<int>(i), corners);
        BuildPolygonEdgePlanes(planes, corners);
        Vector3f bmin = corners[0], bmax = corners[0];
        for (const Vector3f& v : corners)
        {
            bmin = Min(bmin, v);
            bmax = Max(bmax, v);
        }
        bmin.x -= 2.0f * q;
        bmin.z -= 2.0f * q;
        bmax.x += 2.0f * q;
        bmax.z += 2.0f * q;
        CarvedPolyDetail* detail = new (kMemTempAlloc, false, 16, __FILE__, __LINE__) CarvedPolyDetail();
        if (detail == nullptr)
            continue; // written as a fan
        detail->polygon = static_cast<int32_t>(i);
        slots[i] = detail;
        // One welder serves all pieces, so it must be pointed at this record's vertices before the
        // query; otherwise the points would go to the previous piece.
        welder.Reset(q, &detail->verts);
        DetailTriangleClipper clipper(*detail, planes, welder);
        QueryDetailTriangles(cache, r, bmin, bmax, clipper);
        // The centre is added only after the query, because the planes, the cache and the welding
        // all work in tile-local coordinates.
        for (Vector3f& v : detail->verts)
            v = v + c;
    }
}

void FreeCarvedPolyDetails(CarvedPolyDetailSlots& slots)
{
    for (CarvedPolyDetail*& detail : slots)
        if (detail != nullptr)
        {
            // The label has to match the one the record was allocated with.
            delete_internal(detail, kMemTempAlloc);
            detail = nullptr;
        }
    slots.clear();
}
