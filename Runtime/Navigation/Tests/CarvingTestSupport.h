/*
 * Turns plain lists of vertices and polygons into a tile blob that the carving code can read,
 * without a bake. MakeCustomTile first adds up the counts, since the header's counts fix the size
 * of the blob, then allocates it zeroed and fills the sections polygon by polygon. The callback
 * copies what a detail query reports so that a test can compare it afterwards.
 */
#pragma once
// Tile blobs of any polygons for the carving tests: the given vertices and polygons (tile
// winding), every polygon with a fan detail mesh over its corners unless detail triangles are
// given, no links between polygons and no tree. Also a recorder of detail-query callbacks.

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/TileDetailCache.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <cstring>
#include <vector>

namespace navtest
{
// Without detailTris, verts needs at least three entries, because size - 2 triangles are counted
// for the fan. That fan uses corners alone, so detailVerts matter just when detailTris name them.
struct CustomPoly
{
    std::vector<uint16_t> verts;
    uint8_t area = 0;
    // Extra detail vertices and triangles (indices: corners first, then these vertices).
    std::vector<Vector3f> detailVerts;
    std::vector<dtDetailTri> detailTris;
};

inline Blob MakeCustomTile(const Vector3f& bmin, const Vector3f& bmax, const std::vector<Vector3f>& verts,
                           const std::vector<CustomPoly>& polys)
{
    int detailVerts = 0, detailTris = 0;
    for (const CustomPoly& p : polys)
    {
        detailVerts += static_cast<int>(p.detailVerts.size());
        detailTris += p.detailTris.empty() ? static_cast<int>(p.verts.size()) - 2
                                           : static_cast<int>(p.detailTris.size());
    }
    dtMeshHeader h{};
    h.magic = DT_NAVMESH_MAGIC;
    h.version = DT_NAVMESH_VERSION;
    h.polyCount = static_cast<int>(polys.size());
    h.vertCount = static_cast<int>(verts.size());
    h.detailMeshCount = h.polyCount;
    h.detailVertCount = detailVerts;
    h.detailTriCount = detailTris;
    for (int k = 0; k < 3; ++k)
    {
        h.bmin[k] = bmin[k];
        h.bmax[k] = bmax[k];
    }
    h.bvQuantFactor = 1.0f;
    Blob b;
    b.size = static_cast<int>(dtNavMeshDataSize(h));
    // The zero fill matters: neis is never written below, and zero there leaves the edges
    // unlinked.
    b.words.assign(static_cast<size_t>(b.size) / 4, 0u);
    memcpy(b.data(), &h, sizeof(h));
    memcpy(b.at<Vector3f>(b.vertsOffset()), verts.data(), verts.size() * sizeof(Vector3f));
    Vector3f* dv = b.at<Vector3f>(b.detailVertsOffset());
    // Running totals over all polygons; their values at the start of a polygon become its vertBase
    // and triBase.
    int vb = 0, tb = 0;
    for (size_t i = 0; i < polys.size(); ++i)
    {
        const CustomPoly& p = polys[i];
        dtPoly& poly = b.polys()[i];
        for (size_t k = 0; k < p.verts.size(); ++k)
            poly.verts[k] = p.verts[k];
        poly.vertCount = static_cast<uint8_t>(p.verts.size());
        poly.area = p.area;
        poly.flags = 1u << p.area;
        dtPolyDetail& d = b.details()[i];
        d.vertBase = static_cast<uint32_t>(vb);
        d.triBase = static_cast<uint32_t>(tb);
        d.vertCount = static_cast<uint16_t>(p.detailVerts.size());
        for (const Vector3f& v : p.detailVerts)
            dv[vb++] = v;
        if (p.detailTris.empty())
        {
            const int n = static_cast<int>(p.verts.size());
            // A square gives (0, 1, 2) with flags 5 and (0, 2, 3) with flags 0x14; a lone triangle
            // gets 0x15.
            for (int k = 2; k < n; ++k)
                b.tris()[tb++] =
                    dtDetailTri{{0, static_cast<uint16_t>(k - 1), static_cast<uint16_t>(k)},
                                static_cast<uint16_t>(4 | (k == 2 ? 1 : 0) | (k == n - 1 ? 0x10 : 0))};
            d.triCount = static_cast<uint16_t>(n - 2);
        }
        else
        {
            for (const dtDetailTri& t : p.detailTris)
                b.tris()[tb++] = t;
            d.triCount = static_cast<uint16_t>(p.detailTris.size());
        }
    }
    return b;
}

// Remembers every batch a detail query hands over.
struct RecordingTriangleCallback : DetailTriangleCallback
{
    std::vector<int> batchSizes;
    std::vector<int32_t> triangles;
    void ProcessTriangles(const TileDetailCache&, const DetailRange&, const int32_t* indices,
                          int count) override
    {
        // count is the length of indices. The batches are joined in triangles, and batchSizes
        // keeps where each one ended.
        batchSizes.push_back(count);
        triangles.insert(triangles.end(), indices, indices + count);
    }
};
} // namespace navtest
