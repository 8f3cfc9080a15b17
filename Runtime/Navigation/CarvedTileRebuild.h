#pragma once
// The carved version of one baked tile: its polygons minus what the carving shapes of its tile
// job cover, with new detail meshes for the cut pieces, written as a fresh tile blob (no
// bounding-volume tree). Runs on job-queue workers, several tiles at once; it reads only its
// arguments, never changes the baked blob and keeps no state. The blob it returns comes from
// dtAlloc and belongs to the caller.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/CarvedPolyDetail.h"
#include "Runtime/Navigation/DynamicMesh.h"

#include <cstdint>

struct NavMeshCarveShape;

// The pad around carving shapes and tiles: the walkable radius (and height) times 1.415.
const float kCarvePadFactor = 1.415f;

enum CarvedTileStatus
{
    kCarvedTileBuilt = 0,     // the blob may be null when nothing is left
    kCarvedTileUnchanged = 1, // nothing was cut: keep the baked tile
    kCarvedTileInvalid = 2    // the baked blob is not usable, or the result would not fit 16-bit indices
};

// Shapes as the tile job sorted them.
int RebuildCarvedTile(unsigned char*& outData, int& outSize, const unsigned char* bakedBlob, int bakedSize,
                      int shapeCount, const NavMeshCarveShape* shapes, float walkableHeight,
                      float walkableRadius, float tileSize);

unsigned char* CreateCarvedTileData(const Vector3f& centre, const DynamicMesh& mesh, int& outSize,
                                    const CarvedPolyDetailSlots& details, const TileSections& sections);
void CountCarvedDetail(int& outDetailVerts, int& outDetailTris, const DynamicMesh& mesh,
                       const TileSections& sections, const CarvedPolyDetailSlots& details);
// Border edges on the tile's bounds (within 0.01) become portal edges (0x8000 + 2 x side).
void MarkTilePortalEdges(int polyCount, dtPoly* polys, const Vector3f* verts, const dtMeshHeader& header);
void WriteCarvedDetailMeshes(dtPolyDetail* detailMeshes, Vector3f* detailVerts, dtDetailTri* detailTris,
                             const DynamicMesh& mesh, const TileSections& sections, const Vector3f& centre,
                             const CarvedPolyDetailSlots& details);
int TriangulatePolyFan(int triBase, dtPolyDetail& detailMesh, int vertCount, dtDetailTri* detailTris);
// Bit k: the point lies within 0.01 (x-z) of edge k of the polygon.
uint8_t ClassifyVertexOnPolyEdges(const Vector3f& point, const Vector3f* corners, int cornerCount);
