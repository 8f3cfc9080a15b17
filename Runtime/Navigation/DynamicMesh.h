#pragma once
// The editable polygon mesh of a carved-tile rebuild: polygons of at most six vertices over one
// shared vertex array (16-bit indices), each remembering the baked polygon it came from, with a
// 2048-bucket hash that welds vertices closer than the weld distance. Filled from a baked tile,
// cut by carve hulls (ClipPolys), then repaired (Finalize): degenerate polygons collapsed,
// repeated and unused vertices dropped, neighbours linked. Tile-local coordinates (baked
// positions minus the tile centre); all storage temporary, one mesh per rebuild and thread.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/CarveGeometry.h"
#include "Runtime/Navigation/NavMesh.h"

#include <cstdint>
#include <vector>

// Pointers into a tile blob; the BV pointer is null without a tree.
struct TileSections
{
    const dtMeshHeader* header = nullptr;
    const Vector3f* verts = nullptr;
    const dtPoly* polys = nullptr;
    const dtPolyDetail* detailMeshes = nullptr;
    const Vector3f* detailVerts = nullptr;
    const dtDetailTri* detailTris = nullptr;
    const dtBVNode* bvNodes = nullptr;
};

// False unless the blob holds the tile magic and version, counts that are not negative, a size
// that is exactly what the counts give, and polygon and detail indices inside their arrays.
bool ReadTileSections(const unsigned char* blob, int blobSize, TileSections& sections);

typedef dynamic_array<Vector3f> MeshPolygon;

// A convex region to cut (its planes' common inside) and the baked polygons it may touch.
struct CarveHull
{
    dynamic_array<Plane> planes{kMemTempAlloc};
    dynamic_array<int32_t> polys{kMemTempAlloc};
};

// Edge tags of a clipped polygon, one per vertex, for the edge ending at that vertex: the uncut
// polygon's edge ending at its vertex `tag`, or, with kPlaneTag set, hull plane (tag & 0x7fff).
// Sixteen bits so that hulls of any plane count keep distinct tags.
const uint16_t kPlaneTag = 0x8000;

// The part of poly inside every plane (empty when outside one), its tags in tags; the result of
// the last plane (-1 inside, 0 clipped, 1 outside). Vertices within epsilon of a plane are on it.
int ClipPolyByHull(MeshPolygon& poly, const dynamic_array<Plane>& planes, MeshPolygon& temp,
                   dynamic_array<uint16_t>& tags, float epsilon);
int ClipPolyByPlane(const Plane& plane, MeshPolygon& out, const MeshPolygon& in, float epsilon,
                    dynamic_array<uint16_t>& tags, int planeIndex);
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Greedy merge of triangles back into convex polygons of at most six vertices.
void MergePieces(std::vector<MeshPolygon>& pieces);
bool TryMergePolys(MeshPolygon& out, const MeshPolygon& a, const MeshPolygon& b);
bool IsConvexWithMargin(const MeshPolygon& poly);
bool IsDegeneratePoly(const dynamic_array<Vector3f>& vertices, const uint16_t* verts, int count,
                      float epsilon);

class DynamicMesh
{
public:
    struct Poly
    {
        uint16_t neis[DT_VERTS_PER_POLYGON];
        uint16_t verts[DT_VERTS_PER_POLYGON];
        uint8_t vertCount;
        uint8_t carved;
    };
    static const int kBucketCount = 2048;

    explicit DynamicMesh(float weldDistance);

    void Reserve(size_t vertexCount, size_t polyCount);
    int AddVertex(const Vector3f& p);
    int FindOrAddVertex(const Vector3f& p);
    // At most six vertices are kept.
    void AddPolygon(const uint16_t* verts, int count, int sourcePolygon);
    void GetPolyVertices(int poly, dynamic_array<Vector3f>& out) const;
    // Cuts every hull out of the polygons it lists; true when some polygon was cut.
    bool ClipPolys(const std::vector<CarveHull>& hulls);
    void Finalize();

    size_t GetPolyCount() const { return m_Polys.size(); }
    size_t GetVertexCount() const { return m_Verts.size(); }
    const Poly& GetPoly(size_t i) const { return m_Polys[i]; }
    int GetSourcePolygon(size_t i) const { return m_Sources[i]; }
    const Vector3f& GetVertex(size_t i) const { return m_Verts[i]; }
    Vector3f& EditVertex(size_t i) { return m_Verts[i]; }
    float GetClipEpsilon() const { return m_ClipEpsilon; }

    // Triangulates the uncut polygon minus its clipped part (tags as ClipPolyByHull leaves them).
    void SubtractClipped(std::vector<MeshPolygon>& pieces, const MeshPolygon& uncut,
                         const MeshPolygon& clipped, const dynamic_array<uint16_t>& tags,
                         const CarveHull& hull) const;

    // The repair steps of Finalize, in its order.
    void RemoveDegeneratePolys();
    void RemoveDuplicateVertices();
    void CompactVertices();
    void ConnectPolys();

private:
    int Bucket(const Vector3f& p) const;
    int Cell(float v) const { return WeldGridCell(v, m_Cell); }
    // The hash bucket of a cell, wrapping (unsigned) on far cells.
    static int CellBucket(int ix, int iy, int iz);
    void CollapsePoly(size_t i);
    void ReplaceVertex(uint16_t from, uint16_t to);
    void RemovePolyAt(size_t i);

    dynamic_array<Poly> m_Polys;
    dynamic_array<Vector3f> m_Verts;
    dynamic_array<int32_t> m_Sources;
    float m_WeldDistance;
    float m_Cell;
    dynamic_array<int32_t> m_Chain;
    int32_t m_Heads[kBucketCount];
    float m_ClipEpsilon;
};

// Every baked vertex (minus centre, in order: vertex i of the mesh is vertex i of the tile) and
// every baked polygon with its index as source. Baked links and flags are not copied.
void FillDynamicMeshFromTile(const Vector3f& centre, const TileSections& sections, DynamicMesh& mesh);
