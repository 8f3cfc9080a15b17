// The physics module's entry in the run-time's start-up list: the kit builds the main scene's
// collision configuration on a thread of its own, and the main scene, made when the manager's
// class initialises, takes it instead of building one.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(PhysicsStartup, TheStartUpListBuildsTheMainScenesCollisionPoolsAndTheMainSceneTakesThem)
{
    if (physx::PxGetPhysics() != nullptr)
        GTEST_SKIP() << "an earlier test of this process started the physics";
    StartupCallbackRegistry::ExecuteInitializations();
    ASSERT_TRUE(physx::PxWaitForPreparedCollisionConfiguration()) << "nothing was built ahead";
    phystest::EnsurePhysics();
    ASSERT_NE(nullptr, physx::PxGetPhysics());
    EXPECT_FALSE(physx::PxWaitForPreparedCollisionConfiguration()) << "the main scene built its own";
}
} // namespace

namespace
{
struct UnusedAllocator : physx::PxAllocatorCallback
{
    void* allocate(size_t, const char*, const char*, int) override { return nullptr; }
    void deallocate(void*) override {}
};

// The configuration built on the kit's thread comes from the engine's allocator, whose thread
// heap serves that thread; freed on the main thread (by a release or a scene's), every block
// goes back and the engine's totals read as before the build.
TEST(PhysicsStartup, APreparedConfigurationFreedOnTheMainThreadLeavesTheEnginesTotalsAsBefore)
{
    phystest::EnsurePhysics();
    // The engine's allocator set, which the player builds first thing, keeps the totals.
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeAllocators();
    UnusedAllocator unused; // Bullet keeps the engine's allocator it was given first
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        physx::PxReleaseSpareCollisionConfiguration();
        const size_t before = MemoryManager::GetTotalAllocatedMemory();
        physx::PxPrepareCollisionConfiguration(unused);
        const bool built = physx::PxWaitForPreparedCollisionConfiguration();
        const size_t whileSpare = MemoryManager::GetTotalAllocatedMemory();
        physx::PxReleaseSpareCollisionConfiguration();
        const size_t after = MemoryManager::GetTotalAllocatedMemory();
        ASSERT_TRUE(built);
        EXPECT_GT(whileSpare, before + 1024 * 1024) << "the build's blocks are not counted";
        EXPECT_EQ(before, after);
    }
}
} // namespace
