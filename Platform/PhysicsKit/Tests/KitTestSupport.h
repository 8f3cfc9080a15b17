#pragma once
// The kit for the kit layer's tests: one foundation (its allocator serves Bullet for the rest
// of the process, so it outlives every test) and one physics object, made on first use, with
// the errors the layer reported.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kittest
{
class Allocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};
class Errors : public physx::PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// One kit for the process: the first foundation's allocator serves Bullet for the rest of
// the process, so it must outlive every test.
struct Kit
{
    Allocator allocator;
    Errors errors;
    physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
    physx::PxPhysics* physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation,
                                                       physx::PxTolerancesScale(), false, nullptr);
};
inline Kit& TheKit()
{
    static Kit* kit = new Kit();
    return *kit;
}
} // namespace kittest
