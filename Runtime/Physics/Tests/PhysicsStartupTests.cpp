// The physics module's entry in the run-time's start-up list: the kit builds the main scene's
// collision configuration on a thread of its own, and the main scene, made when the manager's
// class initialises, takes it instead of building one.

#include "Platform/PhysicsKit/PhysicsKit.h"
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
