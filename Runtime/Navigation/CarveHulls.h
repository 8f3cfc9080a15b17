#pragma once
// From one carving shape to the regions it cuts out of one tile. The shape becomes a carve
// volume: a convex set of planes enclosing it grown by the agent radius sideways and the agent
// height downwards. The volume is met with the tile's detail surface: for every connected group
// of touched polygons the surface points inside it, projected to the ground plane, give one
// vertical-sided CarveHull. Tile-local coordinates (relative to the tile centre c); temporary
// storage; one thread per tile.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/CarveGeometry.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/TileDetailCache.h"

#include <vector>

struct NavMeshCarveShape;

// The eight corners of a box shape, then BuildCarveVolume.
bool BuildBoxCarvePoints(const NavMeshCarveShape& shape, const Vector3f& c, CarvePlanes& volume,
                         float walkableHeight, float walkableRadius);
// 34 points around a capsule shape (two rings per end and the poles), then BuildCarveVolume.
bool BuildCapsuleCarvePoints(const NavMeshCarveShape& shape, const Vector3f& c, CarvePlanes& volume,
                             float walkableHeight, float walkableRadius);
// Side planes of the grown outline, the bottom and top planes along the shape's up direction and,
// for a shape leaning more than 10 degrees, a world bottom and top plane. False (volume empty)
// when the grown outline has fewer than 3 points.
bool BuildCarveVolume(const NavMeshCarveShape& shape, const Vector3f& c, float walkableHeight,
                      float walkableRadius, const Vector3f* points, int count, CarvePlanes& volume);
// False when no polygon's cached bounds overlap queryBox (hulls empty); otherwise one hull per
// connected group of overlapping polygons, empty where the group's surface misses the volume.
bool BuildCarveHulls(std::vector<CarveHull>& hulls, const CarvePlanes& volume, const MinMaxAABB& queryBox,
                     const TileDetailCache& cache, const TileSections& sections);

// Collects the detail-surface points of the triangles it is given that lie inside the volume.
class CarveVertexCollector : public DetailTriangleCallback
{
public:
    CarveVertexCollector(const CarvePlanes& volume, VertexWelder& welder);
    void ProcessTriangles(const TileDetailCache& cache, const DetailRange& range,
                          const int32_t* triangleIndices, int count) override;
    bool m_Hit;

private:
    const CarvePlanes& m_Volume;
    VertexWelder& m_Welder;
    CarvePolygon m_Working;
    CarvePolygon m_Scratch;
};
