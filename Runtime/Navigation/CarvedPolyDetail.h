#pragma once
// Heights and detail meshes of the pieces that carving cut: new vertices are snapped onto the
// baked detail surface of the polygon their piece came from, and pieces get the baked detail
// triangles of their source clipped to their own outline. Tile-local coordinates until
// BuildCarvedPolyDetails adds the tile centre back to the detail vertices it made. One thread.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/CarveGeometry.h"
#include "Runtime/Navigation/TileDetailCache.h"

#include <cstdint>
#include <vector>

class DynamicMesh;

struct CarvedPolyDetail
{
    int32_t polygon = 0;
    dynamic_array<Vector3f> verts{kMemTempAlloc};   // world coordinates once built
    dynamic_array<uint16_t> indices{kMemTempAlloc}; // three per triangle
};

// One slot per polygon of the finished mesh; null where a piece has no new detail mesh.
typedef std::vector<CarvedPolyDetail*> CarvedPolyDetailSlots;

// After ClipPolys, before Finalize: every vertex of a carved piece onto its source's surface.
void SnapCarvedVertexHeights(DynamicMesh& mesh, const TileDetailCache& cache);
// After Finalize; slots has one null entry per polygon.
void BuildCarvedPolyDetails(CarvedPolyDetailSlots& slots, const DynamicMesh& mesh,
                            const TileDetailCache& cache, const Vector3f& c, float q);
void FreeCarvedPolyDetails(CarvedPolyDetailSlots& slots);

// The surface height under a point: the containing triangle's, else the nearest edge point's.
class DetailHeightSampler : public DetailTriangleCallback
{
public:
    explicit DetailHeightSampler(const Vector3f& position);
    void ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                          const int32_t* triangleIndices, int count) override;
    Vector3f m_Position;
    float m_Height;
    float m_Best;
};

// Clips detail triangles to a piece's edge planes into the piece's record.
class DetailTriangleClipper : public DetailTriangleCallback
{
public:
    DetailTriangleClipper(CarvedPolyDetail& detail, const CarvePlanes& planes, VertexWelder& welder);
    void ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                          const int32_t* triangleIndices, int count) override;

private:
    CarvedPolyDetail& m_Detail;
    const CarvePlanes& m_Planes;
    VertexWelder& m_Welder;
    CarvePolygon m_Working;
    CarvePolygon m_Scratch;
};
