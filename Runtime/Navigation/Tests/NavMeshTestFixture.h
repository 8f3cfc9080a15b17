#pragma once

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace navtest
{
inline void* TestAlloc(size_t size)
{
    return malloc(size);
}
inline void TestFree(void* p)
{
    free(p);
}
inline void* TestRealloc(void* p, size_t size)
{
    return realloc(p, size);
}

// Installs the five allocation hooks over malloc/realloc/free for the test and removes them
// after it.
class NavTest : public ::testing::Test
{
protected:
    void SetUp() override { dtAllocSetCustom(TestAlloc, TestFree, TestAlloc, TestFree, TestRealloc); }
    void TearDown() override
    {
        mesh.reset();
        dtRemoveAllocHooks();
    }

    struct MeshDeleter
    {
        void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    };

    dtNavMesh* makeMesh(const dtNavMeshParams& params = GridParams())
    {
        mesh.reset(dtAllocNavMesh());
        EXPECT_EQ(DT_SUCCESS, mesh->init(params));
        return mesh.get();
    }

    // Adds a blob the test keeps alive; returns the status.
    dtStatus add(Blob& blob, int surfaceID = 0, dtTileRef* ref = nullptr)
    {
        return mesh->addTile(blob.data(), blob.size, 0, surfaceID, ref);
    }

    std::unique_ptr<dtNavMesh, MeshDeleter> mesh;
};

// A connection of radius 0.5, no cost modifier, flags 1, one-way unless asked.
inline dtOffMeshConnectionParams OffMeshParams(const Vector3f& start, const Vector3f& end,
                                               uint8_t bidirectional = 0)
{
    dtOffMeshConnectionParams p{};
    p.startPos = start;
    p.endPos = end;
    p.radius = 0.5f;
    p.costModifier = -1.0f;
    p.flags = 1;
    p.bidirectional = bidirectional;
    return p;
}

inline int CountLinks(const dtNavMesh* mesh, dtPolyRef ref)
{
    int n = 0;
    for (const dtLink* l = mesh->getFirstLink(ref); l != nullptr; l = mesh->getLink(l->next))
        ++n;
    return n;
}
} // namespace navtest
