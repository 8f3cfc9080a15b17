// Tearing down a scene of many rigid bodies: the bodies go one at a time, as their objects
// are destroyed, in time in proportion to their number, and the floor they stood on stays.

#include "Runtime/Foundation/Tests/ThreadProcessorTime.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace phystest;

// Processor time of the calling thread: the teardown runs on it.
double ThreadSeconds()
{
    return threadtime::Nanoseconds() * 1e-9;
}

// Seconds of the thread's processor time to destroy n boxes with rigid bodies that stand on a floor (the best
// of two scenes); the floor is left with nothing on it.
double TeardownSeconds(int n)
{
    double best = 1e9;
    for (int run = 0; run < 2; ++run)
    {
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        Zelva::GameObject* floor = NewBody("floor", Vector3f(0.0f, -0.5f, 0.0f));
        AddComponent<BoxCollider>(floor)->SetSize(Vector3f(2.0f * side + 4.0f, 1.0f, 2.0f * side + 4.0f));
        Activate(floor);
        std::vector<Zelva::GameObject*> boxes;
        for (int i = 0; i < n; ++i)
        {
            Zelva::GameObject* box =
                NewBody("box", Vector3f(2.0f * (i % side) - side, 0.5f, 2.0f * (i / side) - side));
            AddComponent<BoxCollider>(box);
            AddComponent<Rigidbody>(box);
            Activate(box);
            boxes.push_back(box);
        }
        Manager().FixedUpdate();
        Manager().FixedUpdate();
        const double start = ThreadSeconds();
        for (Zelva::GameObject* box : boxes)
        {
            box->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyTree(box);
        }
        best = std::min(best, ThreadSeconds() - start);
        const physx::PxU32 types =
            physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        EXPECT_EQ(GetPhysicsScene()->getNbActors(types), 1u) << "the floor";
        floor->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
        gotest::DestroyTree(floor);
    }
    return best;
}

TEST(PhysicsTeardown, DestroyingManyBodiesTakesTimeInProportionToTheirNumber)
{
    EnsurePhysics();
    physx::PxSetCallLogEnabled(false);
    const double small = TeardownSeconds(500);
    const double large = TeardownSeconds(8000);
    physx::PxSetCallLogEnabled(true);
    // Sixteen times the bodies: sixteen times the time when each body's removal costs its own
    // pairs (up to twice that as the larger scene falls out of the caches, more when other
    // programs share them), 256 times when each walks the scene's.
    EXPECT_LT(large, 96.0 * small) << small << " s for 500 bodies, " << large << " s for 8000";
}
} // namespace
