// Interpolated and extrapolated rigid bodies driven by the frame loop's clock: the pose drawn
// between fixed steps never reaches back into the simulation, and a script that moves the
// transform between steps still moves the body.

#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace phystest;

namespace
{
class RigidbodyInterpolationTest : public testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        StoreManagerInContext(ManagerContext::kTimeManager, m_Previous);
        Object::DestroySingleObject(m_Time);
    }

    // Restarts the clocks: fixed steps of the length, frames at the rate.
    void StartClock(float fixedStep, int framesPerSecond)
    {
        m_Time->SetFixedDeltaTime(fixedStep);
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(framesPerSecond);
        m_Steps = 0;
    }

    // One frame as the player loop runs it: the fixed steps the clock grants (the first
    // restoring the simulated poses, each running what the test asks before the step), then
    // the frame's interpolation.
    void Frame(const std::function<void()>& beforeStep = {})
    {
        m_Time->Update();
        int steps = 0;
        while (m_Time->StepFixedTime())
        {
            if (++steps == 1)
                CallPlayerLoopSlot(kPlayerLoopPhysicsPreFixedUpdate);
            if (beforeStep)
                beforeStep();
            CallPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate);
            ++m_Steps;
        }
        CallPlayerLoopSlot(kPlayerLoopPhysicsUpdate);
    }

    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    int m_Steps = 0;
};
} // namespace

namespace
{
const float kGravity = 9.81f;
const float kGlideSpeed = 5.0f;

enum class Motion
{
    kFalling,  // a dynamic cube falling from rest
    kGliding,  // a dynamic cube at 5 m/s along x without gravity
    kKinematic // a kinematic ghost moved by MovePosition at 5 m/s along x
};

struct Clock
{
    const char* name;
    float fixedStep;
    int framesPerSecond;
};
const Clock kClocks[] = {{"fixed step longer than the frame", 0.02f, 60},
                         {"fixed step shorter than the frame", 0.01f, 30}};

// Where the body is after n fixed steps of length dt (the kit's steps: velocity first, then
// position), along the axis it moves on, and its speed along that axis.
float SimulatedAt(Motion motion, int n, float dt)
{
    if (motion == Motion::kFalling)
        return -kGravity * dt * dt * float(n) * float(n + 1) * 0.5f;
    return kGlideSpeed * dt * float(n);
}
float SpeedAt(Motion motion, int n, float dt)
{
    return motion == Motion::kFalling ? -kGravity * dt * float(n) : kGlideSpeed;
}
} // namespace

// For each mode, motion and clock: every frame of one second the simulated pose is the closed
// form of the steps taken (the drawn pose never drags it), and the drawn pose is the simulated
// one (none), the blend of the last two steps (interpolate) or the last step carried on by its
// speed (extrapolate).
TEST_F(RigidbodyInterpolationTest, TheDrawnPoseNeverMovesTheSimulatedBody)
{
    const struct
    {
        const char* name;
        int mode;
    } modes[] = {{"none", 0}, {"interpolate", 1}, {"extrapolate", 2}};
    const struct
    {
        const char* name;
        Motion motion;
    } motions[] = {{"falling from rest", Motion::kFalling},
                   {"gliding at 5 m/s", Motion::kGliding},
                   {"kinematic ghost moved at 5 m/s", Motion::kKinematic}};
    for (const Clock& clock : kClocks)
        for (const auto& m : motions)
            for (const auto& mode : modes)
            {
                SCOPED_TRACE(std::string(mode.name) + ", " + m.name + ", " + clock.name);
                const Motion motion = m.motion;
                Zelva::GameObject* go = NewBody("cube", Vector3f(0.0f, 0.0f, 0.0f));
                AddComponent<BoxCollider>(go);
                Rigidbody* body = AddComponent<Rigidbody>(go);
                Activate(go);
                body->SetUseGravity(motion == Motion::kFalling);
                body->SetIsKinematic(motion == Motion::kKinematic);
                body->SetInterpolation(mode.mode);
                StartClock(clock.fixedStep, clock.framesPerSecond);
                if (motion == Motion::kGliding)
                    body->SetVelocity(Vector3f(kGlideSpeed, 0.0f, 0.0f));
                const float dt = clock.fixedStep;
                Transform* transform = go->QueryComponentTransform();
                auto along = [motion](const Vector3f& v) { return motion == Motion::kFalling ? v.y : v.x; };
                float worstSimulated = 0.0f, worstDrawn = 0.0f;
                for (int frame = 0; frame < clock.framesPerSecond; ++frame)
                {
                    Frame(
                        [&]
                        {
                            if (motion == Motion::kKinematic)
                                body->MovePosition(
                                    Vector3f(SimulatedAt(motion, m_Steps + 1, dt), 0.0f, 0.0f));
                        });
                    const int n = m_Steps;
                    const float simulated = SimulatedAt(motion, n, dt);
                    worstSimulated =
                        std::max(worstSimulated, std::fabs(along(body->GetPosition()) - simulated));
                    const float since = float(m_Time->GetCurTime() - m_Time->GetFixedTime());
                    float drawn = simulated;
                    if (mode.mode == 1)
                    {
                        const float t = std::clamp(since / dt, 0.0f, 1.0f);
                        drawn = simulated * t + SimulatedAt(motion, n - 1, dt) * (1.0f - t);
                    }
                    else if (mode.mode == 2)
                    {
                        // A kinematic body carries on by the speed the kit gives it.
                        const float speed = motion == Motion::kKinematic ? along(body->GetVelocity())
                                                                         : SpeedAt(motion, n, dt);
                        drawn = simulated + speed * since;
                    }
                    worstDrawn = std::max(worstDrawn, std::fabs(along(transform->GetPosition()) - drawn));
                }
                EXPECT_LT(worstSimulated, 1e-4f) << "the simulated pose follows the steps";
                EXPECT_LT(worstDrawn, 1e-4f) << "the drawn pose is the mode's";
                EXPECT_NEAR(m_Steps * dt, 1.0f, 2.0f * dt) << "one second of steps";
                go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
                gotest::DestroyTree(go);
            }
}

// A script that moves the transform between steps (after the frame's interpolation) still
// teleports the body, and the blend then starts from the new place: the drawn pose never
// reaches back to where the body was.
TEST_F(RigidbodyInterpolationTest, AScriptMovingTheTransformBetweenStepsTeleportsTheBody)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode == 1 ? "interpolate" : "extrapolate");
        Zelva::GameObject* go = Keep(NewBody("glider", Vector3f(0.0f, 0.0f, 0.0f)));
        AddComponent<BoxCollider>(go);
        Rigidbody* body = AddComponent<Rigidbody>(go);
        Activate(go);
        body->SetUseGravity(false);
        body->SetInterpolation(mode);
        StartClock(0.02f, 60);
        body->SetVelocity(Vector3f(kGlideSpeed, 0.0f, 0.0f));
        for (int frame = 0; frame < 30; ++frame)
            Frame();
        Transform* transform = go->QueryComponentTransform();
        transform->SetPosition(Vector3f(0.0f, 50.0f, 0.0f));
        EXPECT_NEAR(body->GetPosition().x, 0.0f, 1e-5f);
        EXPECT_NEAR(body->GetPosition().y, 50.0f, 1e-5f);
        const int teleported = m_Steps;
        for (int frame = 0; frame < 30; ++frame)
        {
            Frame();
            const float simulated = kGlideSpeed * 0.02f * float(m_Steps - teleported);
            ASSERT_NEAR(body->GetPosition().x, simulated, 1e-4f) << "frame " << frame;
            ASSERT_NEAR(body->GetPosition().y, 50.0f, 1e-4f) << "frame " << frame;
            const Vector3f drawn = transform->GetPosition();
            ASSERT_NEAR(drawn.y, 50.0f, 1e-4f) << "frame " << frame;
            ASSERT_GE(drawn.x, -1e-4f) << "frame " << frame;
            ASSERT_LE(drawn.x, simulated + kGlideSpeed * 0.02f + 1e-4f) << "frame " << frame;
        }
    }
}

// The mode switched every frame (none, interpolate, extrapolate, and values past them) never
// moves the simulated body, and the drawn pose stays finite and within a step's travel.
TEST_F(RigidbodyInterpolationTest, InterpolationSwitchedEveryFrameLeavesTheFallAlone)
{
    Zelva::GameObject* go = Keep(NewBody("cube", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(go);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    Activate(go);
    StartClock(0.02f, 60);
    const int sequence[] = {1, 0, 2, 1, 2, 0, 0, 1, 7, 2};
    Transform* transform = go->QueryComponentTransform();
    for (int frame = 0; frame < 60; ++frame)
    {
        body->SetInterpolation(sequence[frame % 10]);
        Frame();
        const float simulated = SimulatedAt(Motion::kFalling, m_Steps, 0.02f);
        ASSERT_NEAR(body->GetPosition().y, simulated, 1e-4f) << "frame " << frame;
        const Vector3f drawn = transform->GetPosition();
        ASSERT_TRUE(std::isfinite(drawn.x) && std::isfinite(drawn.y) && std::isfinite(drawn.z));
        const float step = kGravity * 0.02f * 0.02f * float(m_Steps + 1);
        ASSERT_NEAR(drawn.y, simulated, step + 1e-4f) << "frame " << frame;
    }
}
