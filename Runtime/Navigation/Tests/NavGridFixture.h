#pragma once
// A navigation mesh of square grid tiles, optionally with a hole of missing cells, and a query
// over it, for the corridor, queue, boundary and crowd tests.

#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshTestFixture.h"

#include <vector>

namespace navtest
{
class NavGridTest : public NavTest
{
protected:
    void TearDown() override
    {
        dtFreeNavMeshQuery(query);
        query = nullptr;
        NavTest::TearDown();
    }

    // tilesX x tilesZ tiles of 4 cells; cells whose centre lies in the hole are left out.
    void makeGrid(int tilesX, int tilesZ, bool hole = false, float holeMin = 3.0f, float holeMax = 9.0f)
    {
        makeMesh();
        blobs.clear();
        blobs.reserve(static_cast<size_t>(tilesX * tilesZ));
        for (int ty = 0; ty < tilesZ; ++ty)
            for (int tx = 0; tx < tilesX; ++tx)
            {
                TileOptions o{tx, ty};
                o.hasHole = hole;
                o.holeMinX = o.holeMinZ = holeMin;
                o.holeMaxX = o.holeMaxZ = holeMax;
                blobs.push_back(MakeGridTile(o));
                ASSERT_EQ(DT_SUCCESS, add(blobs.back()));
            }
        query = dtAllocNavMeshQuery(mesh.get(), 4096);
        ASSERT_NE(nullptr, query);
    }

    dtPolyRef polyAt(const Vector3f& p)
    {
        dtPolyRef ref = 0;
        query->findNearestPoly(p, Vector3f(0.1f, 1.0f, 0.1f), &filter, &ref, nullptr);
        return ref;
    }

    std::vector<dtPolyRef> findPath(const Vector3f& s, const Vector3f& e)
    {
        query->initSlicedFindPath(polyAt(s), polyAt(e), s, e, &filter);
        query->updateSlicedFindPath(65535, nullptr);
        int count = 0;
        query->finalizeSlicedFindPath(&count);
        std::vector<dtPolyRef> path(static_cast<size_t>(count) + 1);
        int got = 0;
        query->getPathResult(path.data(), &got, count + 1);
        path.resize(static_cast<size_t>(got));
        return path;
    }

    std::vector<Blob> blobs;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter = AllAreas();
};
} // namespace navtest
