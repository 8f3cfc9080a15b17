/*
 * Copies a tile's detail surface into flat arrays relative to the tile centre and finds the
 * triangles whose boxes meet an x-z rectangle. The build first fills vertices, triangles and one
 * range per detail mesh, then makes a second pass that appends a tree for each polygon with more
 * than 6 triangles. A query takes one of those ranges and either walks its tree or reports all its
 * triangles. Ranges hold offsets into the shared arrays, so they are valid only with the cache
 * they were built in.
 */
#include "Runtime/Navigation/TileDetailCache.h"

#include "Runtime/Navigation/DynamicMesh.h"

#include <algorithm>

namespace
{
// Appends the subtree for items imin to imax - 1 in depth-first order: the node itself, its first
// half, then its second half. imax must be greater than imin, as the first item seeds the box.
void SubdivideDetailBV(dynamic_array<DetailBVNode>& nodes, dynamic_array<DetailBVNode>& items, int imin,
                       int imax)
{
    const int n = imax - imin;
    // The node is remembered by index, not by reference, because the recursive calls append to the
    // same array and may move it.
    const int icur = static_cast<int>(nodes.size());
    DetailBVNode node;
    node.bmin = items[imin].bmin;
    node.bmax = items[imin].bmax;
    for (int i = imin + 1; i < imax; ++i)
    {
        node.bmin = Min(node.bmin, items[i].bmin);
        node.bmax = Max(node.bmax, items[i].bmax);
    }
    node.i = 0;
    nodes.push_back(node);
    if (n < 2)
    {
        nodes[icur].i = items[imin].i;
        return;
    }
    // Split along the longest side of the box; on a tie the earlier axis wins.
    const Vector3f e = node.bmax - node.bmin;
    int axis = 0;
    if (e.y > e.x)
        axis = 1;
    if (e.z > e[axis])
        axis = 2;
    std::sort(items.begin() + imin, items.begin() + imax,
              [axis](const DetailBVNode& a, const DetailBVNode& b)
              { return (a.bmin[axis] + a.bmax[axis]) * 0.5f < (b.bmin[axis] + b.bmax[axis]) * 0.5f; });
    // Halving by count, not by position, leaves both sides non-empty for two or more items, so the
    // recursion ends even when all centres coincide.
    const int split = imin + n / 2;
    SubdivideDetailBV(nodes, items, imin, split);
    SubdivideDetailBV(nodes, items, split, imax);
    // Known only once both halves are appended. With 2 triangles the root is node 0 and the size
    // is 3, giving -2; an inner node has at least two nodes after it, so its value is never 0 and
    // cannot pass for a leaf.
    nodes[icur].i = icur - static_cast<int>(nodes.size()) + 1;
}
} // namespace

bool BuildDetailBVTree(const Vector3f* polyVerts, dynamic_array<DetailBVNode>& nodes,
                       const uint16_t* polyTris, int triCount)
{
    nodes.clear();
    dynamic_array<DetailBVNode> items(kMemTempAlloc);
    items.resize_uninitialized(static_cast<size_t>(triCount));
    for (int t = 0; t < triCount; ++t)
    {
        // Indices count from the polygon's first vertex, and the stride is 4 because the flags
        // follow the three indices.
        const Vector3f& a = polyVerts[polyTris[4 * t + 0]];
        const Vector3f& b = polyVerts[polyTris[4 * t + 1]];
        const Vector3f& c = polyVerts[polyTris[4 * t + 2]];
        items[t].bmin = Min(Min(a, b), c);
        items[t].bmax = Max(Max(a, b), c);
        // Sorting reorders the items, so each carries its triangle number along.
        items[t].i = t;
    }
    if (triCount > 0)
        SubdivideDetailBV(nodes, items, 0, triCount);
    return true;
}

void BuildTileDetailCache(TileDetailCache& cache, const TileSections& s, const Vector3f& c)
{
    const dtMeshHeader& h = *s.header;
    cache.verts.clear();
    cache.nodes.clear();
    cache.verts.reserve(static_cast<size_t>(h.vertCount + h.detailVertCount));
    cache.tris.resize_uninitialized(4 * static_cast<size_t>(h.detailTriCount));
    cache.ranges.resize_uninitialized(static_cast<size_t>(h.detailMeshCount));
    int total = 0;
    for (int p = 0; p < h.detailMeshCount; ++p)
    {
        DetailRange& r = cache.ranges[p];
        r.vertBase = static_cast<int32_t>(cache.verts.size());
        r.vertCount = 0;
        r.triBase = 0;
        r.triCount = 0;
        r.nodeBase = 0;
        r.nodeCount = 0;
        // Detail meshes beyond the polygon count keep an all-zero range, which queries and bounds
        // treat as empty.
        if (p >= h.polyCount)
            continue;
        const dtPoly& poly = s.polys[p];
        const dtPolyDetail& d = s.detailMeshes[p];
        r.vertCount = d.vertCount + poly.vertCount;
        // Corners must come before detail vertices: a triangle index below the corner count means
        // a corner, and higher ones continue into the detail vertices.
        for (int k = 0; k < poly.vertCount; ++k)
            cache.verts.push_back(s.verts[poly.verts[k]] - c);
        for (int k = 0; k < d.vertCount; ++k)
            cache.verts.push_back(s.detailVerts[d.vertBase + k] - c);
        r.triBase = static_cast<int32_t>(d.triBase);
        r.triCount = d.triCount;
        for (int t = 0; t < d.triCount; ++t)
        {
            const dtDetailTri& tri = s.detailTris[d.triBase + t];
            // Triangles keep their position from the tile, so triBase works for both the source
            // and the copy.
            uint16_t* out = &cache.tris[4 * (static_cast<size_t>(d.triBase) + t)];
            out[0] = tri.v[0];
            out[1] = tri.v[1];
            out[2] = tri.v[2];
            out[3] = tri.flags;
        }
        // Counts only triangles that will go into a tree. A tree of n triangles has 2 n - 1 nodes,
        // so reserving twice this total is enough.
        if (d.triCount > 6)
            total += d.triCount;
    }
    if (total <= 0)
        return;
    cache.nodes.reserve(2 * static_cast<size_t>(total));
    dynamic_array<DetailBVNode> tree(kMemTempAlloc);
    for (DetailRange& r : cache.ranges)
    {
        if (r.triCount <= 6)
            continue;
        BuildDetailBVTree(&cache.verts[static_cast<size_t>(r.vertBase)], tree,
                          &cache.tris[4 * static_cast<size_t>(r.triBase)], r.triCount);
        r.nodeBase = static_cast<int32_t>(cache.nodes.size());
        r.nodeCount = static_cast<int32_t>(tree.size());
        for (const DetailBVNode& node : tree)
            cache.nodes.push_back(node);
    }
}

void QueryDetailTriangles(const TileDetailCache& cache, const DetailRange& range, const Vector3f& qmin,
                          const Vector3f& qmax, DetailTriangleCallback& callback)
{
    int32_t batch[kDetailTriangleBatch];
    int count = 0;
    auto add = [&](int32_t index)
    {
        // A full batch is sent only when another triangle arrives, so exactly 32 hits make one
        // call, from the end of the function, and no hits make none.
        if (count == kDetailTriangleBatch)
        {
            callback.ProcessTriangles(cache, range, batch, count);
            count = 0;
        }
        batch[count++] = index;
    };
    if (range.nodeCount < 1)
    {
        for (int t = 0; t < range.triCount; ++t)
            add(range.triBase + t);
    }
    else
    {
        int d = 0;
        while (d < range.nodeCount)
        {
            const DetailBVNode& node = cache.nodes[static_cast<size_t>(range.nodeBase + d)];
            // Heights are ignored, and the strict comparisons let boxes that merely touch overlap.
            const bool overlap = !(qmin.x > node.bmax.x || node.bmin.x > qmax.x || qmin.z > node.bmax.z ||
                                   node.bmin.z > qmax.z);
            if (node.i >= 0 && overlap)
                add(range.triBase + node.i);
            // An overlapping inner node steps to its first child, and a leaf steps on whether it
            // was hit or not.
            if (overlap || node.i >= 0)
                ++d;
            else
                d -= node.i;
        }
    }
    if (count > 0)
        callback.ProcessTriangles(cache, range, batch, count);
}

MinMaxAABB GetDetailPolyBounds(const TileDetailCache& cache, int polyIndex)
{
    const DetailRange& r = cache.ranges[static_cast<size_t>(polyIndex)];
    if (r.vertCount <= 0)
        return MinMaxAABB();
    // Starts from a real vertex so that the origin is not drawn into the box. The result is
    // tile-local and covers corners as well as detail vertices.
    MinMaxAABB bounds(cache.verts[static_cast<size_t>(r.vertBase)],
                      cache.verts[static_cast<size_t>(r.vertBase)]);
    for (int k = 1; k < r.vertCount; ++k)
        bounds.Encapsulate(cache.verts[static_cast<size_t>(r.vertBase + k)]);
    return bounds;
}
