/*
 * Builds complete navigation tiles in memory, so that tests need no baked assets. MakeGridTile
 * numbers the cells that are not holes, builds the optional tree over them, fills a header and
 * then writes the arrays behind it. Blob finds each array from the counts in its own header, so
 * the header must be in place before an array is touched, and changing a count moves the arrays
 * after it. GridParams and AllAreas supply mesh parameters and a query filter that suit such
 * tiles.
 */
#pragma once

// Tile blobs for tests, the fuzz seed corpus and the benchmark: a tile is a grid of square
// cells, each one quad polygon with a triangle-fan detail mesh, optionally with a
// bounding-volume tree. Cells inside a world rectangle can be left out (a hole).

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshQuery.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace navtest
{
// Tests write TileOptions{1, 0} to set just the tile coordinates, so tileX and tileY must stay the
// first two members.
struct TileOptions
{
    int tileX = 0;
    int tileY = 0;
    int cells = 4;          // cells per tile side
    float cellWorld = 1.0f; // world size of one cell
    float height = 0.0f;
    bool bvTree = true;
    uint32_t flags = 1;
    uint8_t area = 0;
    // Cells whose centre lies inside [holeMin, holeMax] (world x, z) are left out.
    bool hasHole = false;
    float holeMinX = 0, holeMinZ = 0, holeMaxX = 0, holeMaxZ = 0;
    // Tree steps per world unit: at 10, a cell of 1 unit spans 10 steps.
    float quantFactor = 10.0f;
};

// A blob in 4-byte aligned storage.
struct Blob
{
    // Copying a Blob copies this storage, so a test can spoil a copy and keep its source intact.
    // Pointers from the accessors end with the vector's buffer, so they must be fetched again
    // after it grows.
    std::vector<uint32_t> words;
    // Length in bytes, not words. It doesn't follow changes to words or to the header's counts.
    int size = 0;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(words.data()); }
    dtMeshHeader* header() { return reinterpret_cast<dtMeshHeader*>(words.data()); }
    // Offsets of the arrays after the header.
    template <typename T> T* at(int64_t offset) { return reinterpret_cast<T*>(data() + offset); }
    // The arrays lie back to back in the order of these functions. A default tile has a 72-byte
    // header, 25 vertices and 16 polygons: vertices start at 72, polygons at 72 + 300 = 372,
    // detail meshes at 372 + 512 = 884, triangles at 884 + 192 = 1076 (no detail vertices) and the
    // tree at 1076 + 256 = 1332.
    int64_t vertsOffset() { return sizeof(dtMeshHeader); }
    int64_t polysOffset() { return vertsOffset() + 12 * int64_t(header()->vertCount); }
    int64_t detailOffset() { return polysOffset() + 32 * int64_t(header()->polyCount); }
    int64_t detailVertsOffset() { return detailOffset() + 12 * int64_t(header()->detailMeshCount); }
    int64_t detailTrisOffset() { return detailVertsOffset() + 12 * int64_t(header()->detailVertCount); }
    int64_t bvOffset() { return detailTrisOffset() + 8 * int64_t(header()->detailTriCount); }
    dtPoly* polys() { return at<dtPoly>(polysOffset()); }
    dtPolyDetail* details() { return at<dtPolyDetail>(detailOffset()); }
    dtDetailTri* tris() { return at<dtDetailTri>(detailTrisOffset()); }
    dtBVNode* nodes() { return at<dtBVNode>(bvOffset()); }
    // A copy the mesh may take ownership of (freed with dtFree).
    unsigned char* dtCopy() const
    {
        // Comes from dtAlloc because the mesh releases an owned tile through dtFree; memory from
        // new or a vector would not match.
        unsigned char* p = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(size)));
        memcpy(p, words.data(), static_cast<size_t>(size));
        return p;
    }
};

namespace detail
{
// One polygon's quantised box, with the polygon index that ends up in its leaf.
struct BVItem
{
    uint16_t bmin[3], bmax[3];
    int i;
};

// Appends the subtree for items [imin, imax) in depth-first order: the node, its left half, then
// its right half. The range must hold at least one item, as an empty one would never reach the
// leaf case; MakeGridTile checks polyCount first. For m items it appends 2m - 1 nodes.
inline void Subdivide(std::vector<BVItem>& items, int imin, int imax, std::vector<dtBVNode>& nodes)
{
    const int inum = imax - imin;
    const int icur = static_cast<int>(nodes.size());
    // Reserves this node's place ahead of its children. The finished node is stored by index
    // later, because the recursive calls may reallocate the vector.
    nodes.push_back(dtBVNode());
    dtBVNode node{};
    // The largest value lets the first item's minimum win; bmax starts at zero from the braces for
    // the same reason.
    node.bmin[0] = node.bmin[1] = node.bmin[2] = 0xffff;
    for (int i = imin; i < imax; ++i)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    if (inum == 1)
    {
        node.i = items[imin].i;
        nodes[icur] = node;
        return;
    }
    int axis = 0;
    // Starting below zero means an axis is taken even when the box has no extent. Equal extents
    // keep the lower axis.
    int best = -1;
    for (int k = 0; k < 3; ++k)
        if (node.bmax[k] - node.bmin[k] > best)
        {
            best = node.bmax[k] - node.bmin[k];
            axis = k;
        }
    std::sort(items.begin() + imin, items.begin() + imax,
              [axis](const BVItem& a, const BVItem& b) { return a.bmin[axis] < b.bmin[axis]; });
    // Splits by count, not position. With two or more items both halves are non-empty, so the
    // recursion ends.
    const int isplit = imin + inum / 2;
    Subdivide(items, imin, isplit, nodes);
    Subdivide(items, isplit, imax, nodes);
    // A negative value marks an inner node and gives the size of its subtree, the distance to skip
    // when the box misses. Two items give a root at 0 and leaves at 1 and 2, so the root stores
    // -(3 - 0) = -3.
    node.i = -(static_cast<int>(nodes.size()) - icur);
    nodes[icur] = node;
}

inline uint16_t Quantise(float v, float origin, float factor)
{
    const float q = (v - origin) * factor;
    // Clamped before the cast, since converting a float outside the target's range is undefined.
    // The fraction is cut off, not rounded.
    return static_cast<uint16_t>(std::clamp(q, 0.0f, 65535.0f));
}
} // namespace detail

inline Blob MakeGridTile(const TileOptions& o)
{
    const int n = o.cells;
    // Grid coordinates (tile times cells) in 64 bits: tiles at the coordinate limits overflow
    // an int.
    const float x0 = float(int64_t(o.tileX) * n) * o.cellWorld;
    const float z0 = float(int64_t(o.tileY) * n) * o.cellWorld;
    // Takes grid coordinates of the whole world, not of this tile, so it can also be asked about
    // cells just over the border.
    auto isHole = [&](int64_t gx, int64_t gz)
    {
        if (!o.hasHole)
            return false;
        const float cx = (float(gx) + 0.5f) * o.cellWorld;
        const float cz = (float(gz) + 0.5f) * o.cellWorld;
        return cx >= o.holeMinX && cx <= o.holeMaxX && cz >= o.holeMinZ && cz <= o.holeMaxZ;
    };
    // Polygon index of each cell, -1 for holes.
    std::vector<int> cellPoly(n * n, -1);
    int polyCount = 0;
    for (int cz = 0; cz < n; ++cz)
        for (int cx = 0; cx < n; ++cx)
            if (!isHole(int64_t(o.tileX) * n + cx, int64_t(o.tileY) * n + cz))
                cellPoly[cz * n + cx] = polyCount++;

    // The full vertex grid is kept even where holes leave vertices unused, so vertex indices don't
    // depend on the holes.
    const int vertCount = (n + 1) * (n + 1);
    const int triCount = 2 * polyCount;
    std::vector<dtBVNode> nodes;
    if (o.bvTree && polyCount > 0)
    {
        std::vector<detail::BVItem> items;
        for (int cz = 0; cz < n; ++cz)
            for (int cx = 0; cx < n; ++cx)
            {
                if (cellPoly[cz * n + cx] < 0)
                    continue;
                detail::BVItem it{};
                it.bmin[0] = detail::Quantise(x0 + cx * o.cellWorld, x0, o.quantFactor);
                it.bmax[0] = detail::Quantise(x0 + (cx + 1) * o.cellWorld, x0, o.quantFactor);
                // The tile is flat, so both ends are equal. The origin must be the header's bmin,
                // which lies 1 below the height: height 0 gives (0 + 1) * 10 = 10.
                it.bmin[1] = it.bmax[1] = detail::Quantise(o.height, o.height - 1.0f, o.quantFactor);
                it.bmin[2] = detail::Quantise(z0 + cz * o.cellWorld, z0, o.quantFactor);
                it.bmax[2] = detail::Quantise(z0 + (cz + 1) * o.cellWorld, z0, o.quantFactor);
                it.i = cellPoly[cz * n + cx];
                items.push_back(it);
            }
        detail::Subdivide(items, 0, static_cast<int>(items.size()), nodes);
    }

    dtMeshHeader h{};
    h.magic = DT_NAVMESH_MAGIC;
    h.version = DT_NAVMESH_VERSION;
    h.x = o.tileX;
    h.y = o.tileY;
    h.polyCount = polyCount;
    h.vertCount = vertCount;
    h.detailMeshCount = polyCount;
    // No extra detail vertices: the detail triangles use only the polygon's own four corners.
    h.detailVertCount = 0;
    h.detailTriCount = triCount;
    h.bvNodeCount = static_cast<int>(nodes.size());
    h.bmin[0] = x0;
    h.bmin[1] = o.height - 1.0f;
    h.bmin[2] = z0;
    h.bmax[0] = x0 + n * o.cellWorld;
    h.bmax[1] = o.height + 1.0f;
    h.bmax[2] = z0 + n * o.cellWorld;
    h.bvQuantFactor = o.quantFactor;

    Blob b;
    // Computed from the header's counts, so it must come after they are set.
    b.size = static_cast<int>(dtNavMeshDataSize(h));
    b.words.assign(static_cast<size_t>(b.size) / 4, 0u);
    memcpy(b.data(), &h, sizeof(h));

    Vector3f* verts = b.at<Vector3f>(b.vertsOffset());
    for (int vz = 0; vz <= n; ++vz)
        for (int vx = 0; vx <= n; ++vx)
            verts[vz * (n + 1) + vx] = Vector3f(x0 + vx * o.cellWorld, o.height, z0 + vz * o.cellWorld);

    dtPoly* polys = b.polys();
    dtPolyDetail* details = b.details();
    dtDetailTri* tris = b.tris();
    for (int cz = 0; cz < n; ++cz)
        for (int cx = 0; cx < n; ++cx)
        {
            const int pi = cellPoly[cz * n + cx];
            if (pi < 0)
                continue;
            dtPoly& p = polys[pi];
            auto v = [&](int vx, int vz) { return static_cast<uint16_t>(vz * (n + 1) + vx); };
            // Order (x0,z0), (x0,z1), (x1,z1), (x1,z0); edges face x-, z+, x+, z-.
            p.verts[0] = v(cx, cz);
            p.verts[1] = v(cx, cz + 1);
            p.verts[2] = v(cx + 1, cz + 1);
            p.verts[3] = v(cx + 1, cz);
            p.vertCount = 4;
            p.area = o.area;
            p.flags = o.flags;
            const int dx[4] = {-1, 0, 1, 0};
            const int dz[4] = {0, 1, 0, -1};
            // Direction codes in steps of two for the straight sides: x- is 4, z+ is 2, x+ is 0
            // and z- is 6, in the same edge order as dx and dz.
            const uint16_t side[4] = {4, 2, 0, 6};
            for (int e = 0; e < 4; ++e)
            {
                const int nx = cx + dx[e];
                const int nz = cz + dz[e];
                const int64_t gx = int64_t(o.tileX) * n + nx;
                const int64_t gz = int64_t(o.tileY) * n + nz;
                // An edge on the tile border becomes a portal, unless the cell across it falls in
                // the hole, which assumes the next tile was made with the same hole. For cell (0,
                // 0), edge 0 becomes DT_EXT_LINK | 4.
                if (nx < 0 || nz < 0 || nx >= n || nz >= n)
                    p.neis[e] = isHole(gx, gz) ? 0 : static_cast<uint16_t>(DT_EXT_LINK | side[e]);
                else
                {
                    const int other = cellPoly[nz * n + nx];
                    // Stored plus one, because 0 means no neighbour. For cell (0, 0) of four, edge
                    // 1 leads to polygon 4 and stores 5.
                    p.neis[e] = other < 0 ? 0 : static_cast<uint16_t>(other + 1);
                }
            }
            details[pi].vertBase = 0;
            details[pi].triBase = static_cast<uint32_t>(2 * pi);
            details[pi].vertCount = 0;
            details[pi].triCount = 2;
            // The two triangles share the diagonal from corner 0 to corner 2. The flags hold two
            // bits per edge and mark the quad's outer edges, leaving the diagonal unmarked.
            tris[2 * pi] = dtDetailTri{{0, 1, 2}, 4 | 1};
            tris[2 * pi + 1] = dtDetailTri{{0, 2, 3}, 4 | 0x10};
        }
    if (!nodes.empty())
        memcpy(b.nodes(), nodes.data(), nodes.size() * sizeof(dtBVNode));
    return b;
}

inline dtNavMeshParams GridParams(const TileOptions& o = TileOptions())
{
    dtNavMeshParams p{};
    // The tile size must equal the side of the blobs added, or their cells and the mesh's grid
    // would disagree. Only cells and cellWorld are read from the options.
    p.tileSize = o.cells * o.cellWorld;
    p.walkableHeight = 2.0f;
    p.walkableRadius = 0.5f;
    p.walkableClimb = 0.5f;
    p.cellSize = 0.1f;
    return p;
}

inline dtQueryFilter AllAreas()
{
    dtQueryFilter f{};
    // Each area costs 1, so path cost equals distance, and the mask admits all 32 areas.
    for (float& c : f.areaCost)
        c = 1.0f;
    f.areaMask = 0xffffffffu;
    return f;
}
} // namespace navtest
