// Adds arbitrary bytes as a navigation tile blob, as a data file or a downloaded bundle would
// hand it over. A refused blob must leave the mesh empty; an accepted one is searched: nearest
// polygons, a sliced path search between two corners of the tile, its corners, a ray cast and
// the other surface walks. Nothing may read outside the blob or the mesh's own arrays, and
// nothing may hang.
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void* FuzzAlloc(size_t size)
{
    return malloc(size);
}
void FuzzFree(void* p)
{
    free(p);
}
void* FuzzRealloc(void* p, size_t size)
{
    return realloc(p, size);
}

// A point inside the header's bounds for the fraction f of each axis; non-finite bounds give 0.
Vector3f BoundsPoint(const dtMeshHeader& h, float f)
{
    Vector3f p;
    for (int k = 0; k < 3; ++k)
    {
        const float v = h.bmin[k] + (h.bmax[k] - h.bmin[k]) * f;
        p[k] = (v == v && v > -1e30f && v < 1e30f) ? v : 0.0f;
    }
    return p;
}

void Search(const dtNavMesh* mesh, const dtMeshHeader& h)
{
    dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 256);
    if (query == nullptr)
        abort();
    dtQueryFilter filter;
    for (float& c : filter.areaCost)
        c = 1.0f;
    filter.areaMask = 0xffffffffu;
    const Vector3f ext(2.0f, 2.0f, 2.0f);
    const Vector3f a = BoundsPoint(h, 0.1f);
    const Vector3f b = BoundsPoint(h, 0.9f);
    dtPolyRef ra = 0, rb = 0;
    Vector3f pa, pb;
    query->findNearestPoly(a, ext, &filter, &ra, &pa);
    query->findNearestPoly(b, ext, &filter, &rb, &pb);
    if (ra != 0 && rb != 0)
    {
        dtPolyRef path[64];
        int count = 0;
        if (dtStatusInProgress(query->initSlicedFindPath(ra, rb, pa, pb, &filter)))
            query->updateSlicedFindPath(65535, nullptr);
        if (dtStatusSucceed(query->finalizeSlicedFindPath(&count)) &&
            dtStatusSucceed(query->getPathResult(path, &count, 64)))
        {
            if (count < 1 || count > 64)
                abort();
            Vector3f corners[32];
            unsigned char flags[32];
            dtPolyRef refs[32];
            int n = 0;
            query->findStraightPath(pa, pb, path, count, corners, flags, refs, &n, 32);
            if (n < 0 || n > 32)
                abort();
        }
        dtRaycastHit hit;
        int n = 0;
        query->raycast(ra, pa, pb, &filter, &hit, path, &n, 64);
        if (n < 0 || n > 64)
            abort();
        Vector3f moved;
        query->moveAlongSurface(ra, pa, pb, &filter, &moved, path, &n, 64);
        float dist;
        Vector3f hitPos = pa, normal;
        query->findDistanceToWall(ra, pa, &filter, &dist, &hitPos, &normal, nullptr);
        dtPolyRef parents[64];
        query->findLocalNeighbourhood(ra, pa, 3.0f, &filter, path, parents, &n, 64);
        float segs[6 * 16];
        query->getPolyWallSegments(ra, &filter, segs, path, &n, 16);
        float height;
        query->getPolyHeight(rb, pb, &height);
    }
    dtFreeNavMeshQuery(query);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    dtAllocSetCustom(FuzzAlloc, FuzzFree, FuzzAlloc, FuzzFree, FuzzRealloc);
    // The blob lives in a block of exactly its size, 16-byte aligned as the allocator gives it.
    unsigned char* blob = static_cast<unsigned char*>(malloc(size == 0 ? 1 : size));
    if (size > 0)
        memcpy(blob, data, size);

    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    if (size >= sizeof(dtMeshHeader))
    {
        // The tile size follows the blob's own bounds so that its cell is the one searched.
        dtMeshHeader h;
        memcpy(&h, blob, sizeof(h));
        const float w = h.bmax[0] - h.bmin[0];
        if (w > 0.01f && w < 1e6f)
            params.tileSize = w;
    }
    mesh->init(params);
    dtTileRef ref = 0;
    const dtStatus st = mesh->addTile(blob, static_cast<int>(size), 0, 0, &ref);
    if (dtStatusFailed(st))
    {
        if (mesh->getTileCount() != 0 || ref != 0)
            abort();
    }
    else
    {
        dtMeshHeader h;
        memcpy(&h, blob, sizeof(h));
        Search(mesh, h);
        if (dtStatusFailed(mesh->removeTile(ref, nullptr, nullptr)) || mesh->getTileCount() != 0)
            abort();
    }
    dtFreeNavMesh(mesh);
    free(blob);
    dtRemoveAllocHooks();
    return 0;
}
