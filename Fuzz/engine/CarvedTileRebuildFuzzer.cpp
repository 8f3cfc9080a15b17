// Carves arbitrary bytes taken as a baked navigation tile, as a data file would hand the blob
// to the carving jobs: a box and a capsule at the header's bounds. A blob refused by the magic,
// version, size or index checks gives status 2 and no output; an accepted one may give any
// status, and a carved result must be a blob the checks accept again, exactly its counts' size.
// Nothing may read outside the blob, and nothing may hang.
#include "Runtime/Navigation/CarvedTileRebuild.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/ObstacleShapes.h"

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

float Finite(float v)
{
    return (v == v && v > -1e6f && v < 1e6f) ? v : 0.0f;
}

NavMeshCarveShape ShapeAt(int kind, const Vector3f& center, float half)
{
    NavMeshCarveShape s{};
    s.shape = kind;
    s.center = center;
    s.extents = Vector3f(half, half * 2.0f, half);
    s.xAxis = Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(0, 0, 1);
    Vector3f e;
    if (kind == 0)
        CalcCapsuleWorldExtents(e, s.extents, s.xAxis, s.yAxis, s.zAxis);
    else
        CalcBoxWorldExtents(e, s.extents, s.xAxis, s.yAxis, s.zAxis);
    s.bounds = MinMaxAABB(center - e, center + e);
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    dtAllocSetCustom(FuzzAlloc, FuzzFree, FuzzAlloc, FuzzFree, FuzzRealloc);
    unsigned char* blob = static_cast<unsigned char*>(malloc(size == 0 ? 1 : size));
    if (size > 0)
        memcpy(blob, data, size);
    Vector3f center(0, 0, 0);
    if (size >= sizeof(dtMeshHeader))
    {
        dtMeshHeader h;
        memcpy(&h, blob, sizeof(h));
        for (int k = 0; k < 3; ++k)
            center[k] = Finite((Finite(h.bmin[k]) + Finite(h.bmax[k])) * 0.5f);
    }
    const NavMeshCarveShape shapes[2] = {ShapeAt(1, center, 0.4f),
                                         ShapeAt(0, center + Vector3f(0.7f, 0, 0.3f), 0.3f)};
    unsigned char* out = nullptr;
    int outSize = 0;
    TileSections sections;
    const bool readable = ReadTileSections(blob, static_cast<int>(size), sections);
    const int status =
        RebuildCarvedTile(out, outSize, blob, static_cast<int>(size), 2, shapes, 2.0f, 0.5f, 4.0f);
    if (!readable && (status != 2 || out != nullptr))
        abort();
    if (out != nullptr)
    {
        TileSections carved;
        if (status != 0 || !ReadTileSections(out, outSize, carved) || carved.header->bvNodeCount != 0)
            abort();
        dtFree(out);
    }
    free(blob);
    dtRemoveAllocHooks();
    return 0;
}
