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

// Edge flags of a detail triangle (dtDetailTri::flags): two bits per edge, edge k running from
// v[k] to v[(k + 1) % 3]; the low bit of a pair marks an edge that lies on its polygon's boundary.
constexpr uint16_t kDetailEdge0OnPolyBoundary = 1 << 0; // v[0] to v[1]
constexpr uint16_t kDetailEdge1OnPolyBoundary = 1 << 2; // v[1] to v[2]
constexpr uint16_t kDetailEdge2OnPolyBoundary = 1 << 4; // v[2] to v[0]

// Shapes as the tile job sorted them.
CarvedTileStatus RebuildCarvedTile(unsigned char*& outData, int& outSize, const unsigned char* bakedBlob,
                                   int bakedSize, int shapeCount, const NavMeshCarveShape* shapes,
                                   float walkableHeight, float walkableRadius, float tileSize);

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
