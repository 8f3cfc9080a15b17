/*
 * Rebuilds one baked tile with obstacle shapes cut out of it and writes the result as a new tile
 * blob. RebuildCarvedTile drives the steps in order: read the blob, turn each shape into hulls,
 * clip a working mesh, snap heights, finalize, build detail meshes, serialize. The mesh is held
 * relative to the tile centre c, which is added back on writing. The blob's size is counted before
 * it is filled, so CountCarvedDetail and WriteCarvedDetailMeshes must choose between baked,
 * clipped and fan detail in the same way.
 */
#include "Runtime/Navigation/CarvedTileRebuild.h"

#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/TileDetailCache.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const int kMaxVertices = 65535;
} // namespace

namespace
{
// An uncarved polygon keeps its baked detail mesh only while it keeps its baked corner count: the
// repair pass can merge one of its corners into a neighbour's (when a collapsed sliver shared
// it), and the baked triangles' corner indices would then reach past its corners. Such a
// polygon is written with a fan like a carved piece without detail.
bool KeepsBakedDetail(const DynamicMesh& mesh, size_t i, const TileSections& s)
{
    const DynamicMesh::Poly& p = mesh.GetPoly(i);
    return !p.carved && p.vertCount == s.polys[mesh.GetSourcePolygon(i)].vertCount;
}
} // namespace

uint8_t ClassifyVertexOnPolyEdges(const Vector3f& point, const Vector3f* corners, int n)
{
    uint8_t mask = 0;
    for (int k = 0; k < n && k < 8; ++k)
        if (dtDistancePtSegSqr2D(point, corners[k], corners[(k + 1) % n]) < 0.0001f)
            mask = static_cast<uint8_t>(mask | (1u << k));
    return mask;
}

// Needs n >= 3 and room for n - 2 triangles from triBase; returns the next free triangle index.
// The record has no vertices of its own, as indices below n name the polygon's corners. For n = 4
// the triangles are (0, 1, 2) with edges 0 and 1 on the boundary and (0, 2, 3) with edges 1 and 2;
// the shared diagonal stays unflagged.
int TriangulatePolyFan(int triBase, dtPolyDetail& m, int n, dtDetailTri* tris)
{
    m.vertBase = 0;
    m.triBase = static_cast<uint32_t>(triBase);
    m.vertCount = 0;
    m.triCount = static_cast<uint16_t>(n - 2);
    for (int i = 2; i < n; ++i)
    {
        dtDetailTri& t = tris[triBase + i - 2];
        t.v[0] = 0;
        t.v[1] = static_cast<uint16_t>(i - 1);
        t.v[2] = static_cast<uint16_t>(i);
        uint16_t flags = kDetailEdge1OnPolyBoundary; // the fan's outer edge is a polygon edge
        if (i == 2)
            flags |= kDetailEdge0OnPolyBoundary;
        if (i == n - 1)
            flags |= kDetailEdge2OnPolyBoundary;
        t.flags = flags;
    }
    return triBase + n - 2;
}

// These totals size the arrays that WriteCarvedDetailMeshes fills, so a change to the choice of
// branch has to be made in both. A fan adds n - 2 triangles and no vertices.
void CountCarvedDetail(int& outVerts, int& outTris, const DynamicMesh& mesh, const TileSections& s,
                       const CarvedPolyDetailSlots& details)
{
    outVerts = 0;
    outTris = 0;
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
    {
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        if (!KeepsBakedDetail(mesh, i, s))
        {
            if (const CarvedPolyDetail* d = details[i])
            {
                outVerts += static_cast<int>(d->verts.size());
                outTris += static_cast<int>(d->indices.size() / 3);
            }
            else
                outTris += p.vertCount - 2;
        }
        else
        {
            const dtPolyDetail& d = s.detailMeshes[mesh.GetSourcePolygon(i)];
            outVerts += d.vertCount;
            outTris += d.triCount;
        }
    }
}

// Direction counts as well as position: with this winding, a polygon inside the tile runs towards
// -z along the max x side. The low bits number the side: 0 max x, 2 max z, 4 min x, 6 min z.
// Vertices must already be in world coordinates, like the header's bounds.
void MarkTilePortalEdges(int polyCount, dtPoly* polys, const Vector3f* verts, const dtMeshHeader& h)
{
    for (int i = 0; i < polyCount; ++i)
    {
        dtPoly& poly = polys[i];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.neis[k] != 0)
                continue;
            const Vector3f& a = verts[poly.verts[k]];
            const Vector3f& b = verts[poly.verts[(k + 1) % poly.vertCount]];
            const float dx = b.x - a.x, dz = b.z - a.z;
            if (dz < 0.0f && std::max(std::fabs(a.x - h.bmax[0]), std::fabs(b.x - h.bmax[0])) < 0.01f)
                poly.neis[k] = 0x8000;
            else if (dx > 0.0f && std::max(std::fabs(a.z - h.bmax[2]), std::fabs(b.z - h.bmax[2])) < 0.01f)
                poly.neis[k] = 0x8002;
            else if (dz > 0.0f && std::max(std::fabs(a.x - h.bmin[0]), std::fabs(b.x - h.bmin[0])) < 0.01f)
                poly.neis[k] = 0x8004;
            else if (dx < 0.0f && std::max(std::fabs(a.z - h.bmin[2]), std::fabs(b.z - h.bmin[2])) < 0.01f)
                poly.neis[k] = 0x8006;
        }
    }
}

void WriteCarvedDetailMeshes(dtPolyDetail* detailMeshes, Vector3f* detailVerts, dtDetailTri* detailTris,
                             const DynamicMesh& mesh, const TileSections& s, const Vector3f& c,
                             const CarvedPolyDetailSlots& details)
{
    int vb = 0, tb = 0;
    Vector3f corners[DT_VERTS_PER_POLYGON];
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
    {
        const DynamicMesh::Poly& p = mesh.GetPoly(i);
        dtPolyDetail& m = detailMeshes[i];
        if (KeepsBakedDetail(mesh, i, s))
        {
            // Baked triangles are copied unchanged: their indices are relative to the polygon, so
            // only the two bases move. That holds because the corner count is the same.
            const dtPolyDetail& d = s.detailMeshes[mesh.GetSourcePolygon(i)];
            m.vertBase = static_cast<uint32_t>(vb);
            m.triBase = static_cast<uint32_t>(tb);
            m.vertCount = d.vertCount;
            m.triCount = d.triCount;
            memcpy(detailVerts + vb, s.detailVerts + d.vertBase, sizeof(Vector3f) * d.vertCount);
            memcpy(detailTris + tb, s.detailTris + d.triBase, sizeof(dtDetailTri) * d.triCount);
            vb += d.vertCount;
            tb += d.triCount;
            continue;
        }
        const int n = p.vertCount;
        const CarvedPolyDetail* detail = details[i];
        if (detail == nullptr)
        {
            tb = TriangulatePolyFan(tb, m, n, detailTris);
            continue;
        }
        // The detail vertices already include c, so the corners need it too before distances
        // between them are taken.
        for (int k = 0; k < n; ++k)
            corners[k] = mesh.GetVertex(p.verts[k]) + c;
        const int nv = static_cast<int>(detail->verts.size());
        const int nt = static_cast<int>(detail->indices.size() / 3);
        m.vertBase = static_cast<uint32_t>(vb);
        m.triBase = static_cast<uint32_t>(tb);
        m.vertCount = static_cast<uint16_t>(nv);
        m.triCount = static_cast<uint16_t>(nt);
        std::vector<uint8_t> mask(static_cast<size_t>(nv));
        for (int j = 0; j < nv; ++j)
        {
            detailVerts[vb + j] = detail->verts[j];
            mask[j] = ClassifyVertexOnPolyEdges(detail->verts[j], corners, n);
        }
        for (int t = 0; t < nt; ++t)
        {
            const uint16_t i0 = detail->indices[3 * t], i1 = detail->indices[3 * t + 1],
                           i2 = detail->indices[3 * t + 2];
            dtDetailTri& tri = detailTris[tb + t];
            // Indices 0 to n - 1 name the polygon's corners and the detail vertices follow: with n
            // = 5, detail vertex 2 is written as 7.
            tri.v[0] = static_cast<uint16_t>(n + i0);
            tri.v[1] = static_cast<uint16_t>(n + i1);
            tri.v[2] = static_cast<uint16_t>(n + i2);
            uint16_t flags = 0;
            // A triangle edge is on the outline only when both ends share a polygon edge. Masks 3
            // and 2 share bit 1; masks 1 and 4 share none, so that edge crosses the interior
            // although both ends touch the outline.
            if (mask[i0] & mask[i1])
                flags |= kDetailEdge0OnPolyBoundary;
            if (mask[i1] & mask[i2])
                flags |= kDetailEdge1OnPolyBoundary;
            if (mask[i2] & mask[i0])
                flags |= kDetailEdge2OnPolyBoundary;
            tri.flags = flags;
        }
        vb += nv;
        tb += nt;
    }
}

// Returns null with outSize 0 when the size is out of range or the allocation fails; otherwise the
// caller owns the dtAlloc block.
unsigned char* CreateCarvedTileData(const Vector3f& c, const DynamicMesh& mesh, int& outSize,
                                    const CarvedPolyDetailSlots& details, const TileSections& s)
{
    outSize = 0;
    const int np = static_cast<int>(mesh.GetPolyCount());
    const int nv = static_cast<int>(mesh.GetVertexCount());
    int ndv = 0, ndt = 0;
    CountCarvedDetail(ndv, ndt, mesh, s, details);
    dtMeshHeader header = *s.header;
    header.polyCount = np;
    header.vertCount = nv;
    header.detailMeshCount = np;
    header.detailVertCount = ndv;
    header.detailTriCount = ndt;
    // The baked bounding-volume tree describes the old polygons, so the new tile carries none.
    header.bvNodeCount = 0;
    const int64_t size = dtNavMeshDataSize(header);
    if (size <= 0 || size > 0x7fffffff)
        return nullptr;
    unsigned char* blob = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(size)));
    if (blob == nullptr)
        return nullptr;
    memset(blob, 0, static_cast<size_t>(size));
    outSize = static_cast<int>(size);

    // The arrays follow the header without gaps, and the steps of 12 and 32 bytes must equal the
    // element sizes. With 100 vertices and 50 polygons, polys starts 1200 bytes and detailMeshes
    // 2800 bytes after the header.
    unsigned char* p = blob + sizeof(dtMeshHeader);
    Vector3f* verts = reinterpret_cast<Vector3f*>(p);
    p += 12 * static_cast<size_t>(nv);
    dtPoly* polys = reinterpret_cast<dtPoly*>(p);
    p += 32 * static_cast<size_t>(np);
    dtPolyDetail* detailMeshes = reinterpret_cast<dtPolyDetail*>(p);
    p += 12 * static_cast<size_t>(np);
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(p);
    p += 12 * static_cast<size_t>(ndv);
    dtDetailTri* detailTris = reinterpret_cast<dtDetailTri*>(p);

    for (int i = 0; i < nv; ++i)
        verts[i] = mesh.GetVertex(static_cast<size_t>(i)) + c;
    for (int i = 0; i < np; ++i)
    {
        const DynamicMesh::Poly& mp = mesh.GetPoly(static_cast<size_t>(i));
        dtPoly& poly = polys[i];
        memcpy(poly.verts, mp.verts, sizeof(poly.verts));
        memcpy(poly.neis, mp.neis, sizeof(poly.neis));
        poly.area = s.polys[mesh.GetSourcePolygon(static_cast<size_t>(i))].area;
        // Area 3 sets flag 8; an area of 32 or more would shift past the integer's width and gets
        // no flag.
        poly.flags = poly.area < 32 ? 1u << poly.area : 0u;
        poly.vertCount = mp.vertCount;
    }
    // This has to follow the copy loop: it reads the finished vertices and fills only neighbour
    // entries that are still 0.
    MarkTilePortalEdges(np, polys, verts, *s.header);
    WriteCarvedDetailMeshes(detailMeshes, detailVerts, detailTris, mesh, s, c, details);
    memcpy(blob, &header, sizeof(header));
    return blob;
}

CarvedTileStatus RebuildCarvedTile(unsigned char*& outData, int& outSize, const unsigned char* bakedBlob,
                                   int bakedSize, int shapeCount, const NavMeshCarveShape* shapes,
                                   float walkableHeight, float walkableRadius, float tileSize)
{
    outData = nullptr;
    outSize = 0;
    if (shapeCount <= 0)
        return kCarvedTileUnchanged;
    TileSections sections;
    if (!ReadTileSections(bakedBlob, bakedSize, sections))
        return kCarvedTileInvalid;
    const dtMeshHeader& h = *sections.header;
    const Vector3f c((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f,
                     (h.bmin[2] + h.bmax[2]) * 0.5f);

    TileDetailCache cache;
    BuildTileDetailCache(cache, sections, c);
    CarvePlanes volume(kMemTempAlloc);
    volume.reserve(32);
    std::vector<CarveHull> hulls, shapeHulls;
    const float padR = walkableRadius * kCarvePadFactor;
    const float padH = walkableHeight * kCarvePadFactor;
    for (int i = 0; i < shapeCount; ++i)
    {
        const NavMeshCarveShape& shape = shapes[i];
        bool built = false;
        if (shape.shape == 0)
            built = BuildCapsuleCarvePoints(shape, c, volume, walkableHeight, walkableRadius);
        else if (shape.shape == 1)
            built = BuildBoxCarvePoints(shape, c, volume, walkableHeight, walkableRadius);
        if (!built)
            continue;
        // The query box is widened sideways and downwards but not upwards, matching the way the
        // volume was grown.
        Vector3f qmin = shape.bounds.GetMin() - c, qmax = shape.bounds.GetMax() - c;
        qmin.x -= padR;
        qmin.y -= padH;
        qmin.z -= padR;
        qmax.x += padR;
        qmax.z += padR;
        // shapeHulls is scratch for one shape; its hulls are moved out so that ClipPolys gets
        // those of all shapes in one call.
        if (BuildCarveHulls(shapeHulls, volume, MinMaxAABB(qmin, qmax), cache, sections))
            for (CarveHull& hull : shapeHulls)
                hulls.push_back(std::move(hull));
        shapeHulls.clear();
    }

    // The mesh is built with q, and detail vertices are welded at the same distance: a tile size
    // of 64 gives about 0.0039.
    const float q = tileSize / 16384.0f;
    DynamicMesh mesh(q);
    FillDynamicMeshFromTile(c, sections, mesh);
    if (!mesh.ClipPolys(hulls))
        return kCarvedTileUnchanged;
    // Indices are 16-bit: a mesh that outgrew them would be written wrapped.
    if (mesh.GetVertexCount() > static_cast<size_t>(kMaxVertices))
        return kCarvedTileInvalid;
    // When no polygon is left, the status is still kCarvedTileBuilt, with outData null and outSize
    // 0.
    if (mesh.GetPolyCount() > 0)
    {
        SnapCarvedVertexHeights(mesh, cache);
        mesh.Finalize();
        // Slots are indexed by polygon of the finished mesh, so they are sized after Finalize;
        // they are released only once their contents have been copied into the blob.
        CarvedPolyDetailSlots slots(mesh.GetPolyCount(), nullptr);
        BuildCarvedPolyDetails(slots, mesh, cache, c, q);
        outData = CreateCarvedTileData(c, mesh, outSize, slots, sections);
        FreeCarvedPolyDetails(slots);
    }
    return kCarvedTileBuilt;
}
