// The fixed step the physics manager simulates by: a step that is not above zero (damaged
// data read without its check) stops the simulation with one error, not one per frame.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/TimeManagerTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace phystest;

namespace
{
class PhysicsStepTest : public ::testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override
    {
        time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(time);
        time->Reset();
        StoreManagerInContext(ManagerContext::kTimeManager, time);
    }
    void TearDown() override
    {
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(time);
    }
    void LoadStep(float step) { timetest::LoadUnchecked(*time, step, 1.0f / 3.0f, 1.0f); }

    TimeManager* time = nullptr;
};

TEST_F(PhysicsStepTest, ANonPositiveStepIsRefusedWithOneErrorUntilAValidOneComes)
{
    for (const float step : {0.0f, -1.0f, std::nanf("")})
    {
        SCOPED_TRACE(step);
        objtest::LoggedMessages().clear();
        LoadStep(step);
        const double simulated = Manager().GetSimulatedTime();
        for (int frame = 0; frame < 50; ++frame)
            Manager().FixedUpdate();
        EXPECT_EQ(simulated, Manager().GetSimulatedTime());
        EXPECT_EQ(1, gotest::CountLogged("is not above zero; physics does not step"));

        // A valid step simulates again, and a later bad one is reported again (once).
        LoadStep(0.02f);
        Manager().FixedUpdate();
        EXPECT_NEAR(simulated + 0.02, Manager().GetSimulatedTime(), 1e-6);
        LoadStep(step);
        Manager().FixedUpdate();
        Manager().FixedUpdate();
        EXPECT_EQ(2, gotest::CountLogged("is not above zero; physics does not step"));
        LoadStep(0.02f);
        Manager().FixedUpdate();
    }
}
} // namespace
