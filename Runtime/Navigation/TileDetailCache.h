#pragma once
// The baked detail surface of one tile for a carved-tile rebuild: every polygon's corners and
// detail vertices side by side in one tile-local array, a copy of the detail triangles, and for
// every polygon with more than 6 detail triangles a small bounding-volume tree over them.
// Queries hand the triangles that may lie under an x-z box to a callback in batches of up to
// 32. Built once per rebuild, read-only afterwards; one thread.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

struct TileSections;

struct DetailRange
{
    int32_t vertBase;
    int32_t vertCount; // corners + detail vertices
    int32_t triBase;   // as in the blob
    int32_t triCount;
    int32_t nodeBase;
    int32_t nodeCount; // 0 without a tree
};

// A leaf has i >= 0 (a triangle counted from the polygon's first); an inner node has i < 0,
// -i being the number of nodes of its subtree after it (depth-first order).
struct DetailBVNode
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t i;
};

struct TileDetailCache
{
    dynamic_array<Vector3f> verts{kMemTempAlloc};
    dynamic_array<uint16_t> tris{kMemTempAlloc}; // four per triangle: three indices and the flags
    dynamic_array<DetailRange> ranges{kMemTempAlloc};
    dynamic_array<DetailBVNode> nodes{kMemTempAlloc};

    // Vertex k of a triangle of the polygon with this range.
    const Vector3f& TriVertex(const DetailRange& range, int triangle, int k) const
    {
        return verts[static_cast<size_t>(range.vertBase + tris[4 * static_cast<size_t>(triangle) + k])];
    }
};

class DetailTriangleCallback
{
public:
    virtual ~DetailTriangleCallback() = default;
    // triangleIndices count from the tile's first triangle; count is 1 to 32.
    virtual void ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                                  const int32_t* triangleIndices, int count) = 0;
};

const int kDetailTriangleBatch = 32;

// Sections as ReadTileSections checked them; c is the tile centre.
void BuildTileDetailCache(TileDetailCache& cache, const TileSections& sections, const Vector3f& c);
// One polygon's tree (2 n - 1 nodes for n triangles) into nodes, emptied first.
bool BuildDetailBVTree(const Vector3f* polyVerts, dynamic_array<DetailBVNode>& nodes,
                       const uint16_t* polyTris, int triCount);
void QueryDetailTriangles(const TileDetailCache& cache, const DetailRange& range, const Vector3f& qmin,
                          const Vector3f& qmax, DetailTriangleCallback& callback);
MinMaxAABB GetDetailPolyBounds(const TileDetailCache& cache, int polyIndex);
