// The physics kit's reader of cooked meshes (bytes stored with meshes in asset files): the
// first byte picks a convex or a triangle mesh, the rest are the cooked bytes. A mesh that is
// made is measured and hit with a ray, so that its tree and hull are used.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace physx;

namespace
{
struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};
struct Errors : PxErrorCallback
{
    void reportError(int, const char*, const char*, int) override {}
};

struct Input : PxInputStream
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    Input(const uint8_t* d, size_t s) : data(d), size(s) {}
    PxU32 read(void* destination, PxU32 count) override
    {
        const size_t n = std::min<size_t>(count, size - at);
        if (n > 0)
            std::memcpy(destination, data + at, n);
        at += n;
        return static_cast<PxU32>(n);
    }
};

PxPhysics& Kit()
{
    static Allocator allocator;
    static Errors errors;
    static PxPhysics* physics = []
    {
        PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        return PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
    }();
    return *physics;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    PxPhysics& physics = Kit();
    Input input(data + 1, size - 1);
    PxGeometry geometry;
    if (data[0] & 1)
    {
        PxConvexMesh* mesh = physics.createConvexMesh(input);
        if (mesh == nullptr)
            return 0;
        geometry = PxConvexMeshGeometry(mesh, PxMeshScale(PxVec3(1.0f, 2.0f, 1.0f)));
    }
    else
    {
        PxTriangleMesh* mesh = physics.createTriangleMesh(input);
        if (mesh == nullptr)
            return 0;
        geometry = PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(1.0f, 2.0f, 1.0f)));
    }
    PxGeometryQuery::getWorldBounds(geometry, PxTransform());
    PxRaycastHit hit;
    PxGeometryQuery::raycast(PxVec3(0.0f, 100.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), geometry, PxTransform(),
                             1000.0f, PxHitFlag::eDEFAULT, 1, &hit);
    if (geometry.type == eCONVEXMESH)
        geometry.convexMesh->release();
    else
        geometry.triangleMesh->release();
    return 0;
}
