// Wheels rolling on the road: a rear-driven car's wheels spin at the road speed within the
// slip their friction curve gives, accelerating, cruising and braking, above the speed where
// the vehicle takes one sub-step per step.

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace phystest;

namespace
{
const float kWheelRadius = 0.35f;

class WheelRollTest : public testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override { ASSERT_EQ(GetVehicleCount(), 0) << "an earlier test left a vehicle"; }

    // A 1000 kg racing car (centre of mass 0.3 m low, 20 kg wheels of radius 0.35, springs of
    // 35000 with dampers of 4500) on a long track; wheels 0, 1 in front, 2, 3 behind.
    void NewCar()
    {
        Zelva::GameObject* track = Keep(NewBody("track", Vector3f(0.0f, -10.5f, 0.0f)));
        AddComponent<BoxCollider>(track)->SetSize(Vector3f(20.0f, 1.0f, 400.0f));
        Activate(track);
        Zelva::GameObject* go = Keep(NewBody("car", Vector3f(0.0f, -9.2f, -180.0f)));
        AddComponent<BoxCollider>(go)->SetSize(Vector3f(1.6f, 0.4f, 3.6f));
        m_Car = AddComponent<Rigidbody>(go);
        const Vector3f places[] = {Vector3f(-0.8f, -0.3f, 1.3f), Vector3f(0.8f, -0.3f, 1.3f),
                                   Vector3f(-0.8f, -0.3f, -1.3f), Vector3f(0.8f, -0.3f, -1.3f)};
        for (const Vector3f& place : places)
        {
            Zelva::GameObject* child = Keep(NewBody("wheel", place, go));
            child->ActivateInternal(true);
            m_Wheels.push_back(AddComponent<WheelCollider>(child));
        }
        Activate(go);
        m_Car->SetMass(1000.0f);
        m_Car->SetCenterOfMass(Vector3f(0.0f, -0.3f, 0.0f));
        for (WheelCollider* wheel : m_Wheels)
        {
            wheel->SetRadius(kWheelRadius);
            wheel->SetMass(20.0f);
            wheel->SetSuspensionDistance(0.3f);
            JointSpring spring = wheel->GetSuspensionSpring();
            spring.spring = 35000.0f;
            spring.damper = 4500.0f;
            spring.targetPosition = 0.5f;
            wheel->SetSuspensionSpring(spring);
        }
        for (int step = 0; step < 50; ++step)
            Manager().FixedUpdate();
    }

    void Controls(float rearMotor, float brake)
    {
        for (size_t i = 0; i < m_Wheels.size(); ++i)
        {
            m_Wheels[i]->SetMotorTorque(i >= 2 ? rearMotor : 0.0f);
            m_Wheels[i]->SetBrakeTorque(brake);
        }
    }
    float RoadSpeed() const { return m_Car->GetVelocity().z; }
    float RollingSpeed(int wheel) const
    {
        return m_Wheels[wheel]->GetRpm() / 60.0f * 2.0f * 3.14159265f * kWheelRadius;
    }

    Rigidbody* m_Car = nullptr;
    std::vector<WheelCollider*> m_Wheels;
};
} // namespace

// The car speeds up from rest with 500 N m on each rear wheel to 6.5 m/s, holds on with 60 N m
// for a second, then brakes with 300 N m on every wheel down to 5.2 m/s. In each phase, past
// its first 10 steps and while above 5.2 m/s (one vehicle sub-step per step), each wheel's slip
// (its rolling speed against the road's, over the road's) is what the forward curve (extremum
// at 0.4) gives for the torque it passes to the road: the driven wheels under 20 % ahead,
// braked ones under 20 % behind, the free front wheels within 3 %; and no wheel's slip swings by
// more than 2 % from one step to the next.
TEST_F(WheelRollTest, WheelsRollAtTheRoadSpeedWithinTheirCurvesSlip)
{
    NewCar();
    const struct
    {
        const char* name;
        float motor, brake;
        float until; // the road speed that ends the phase (speeding up: above, braking: below)
        int steps;
        float rearLow, rearHigh, frontLow, frontHigh;
    } phases[] = {
        {"accelerating", 500.0f, 0.0f, 6.5f, 400, 0.0f, 0.2f, -0.03f, 0.03f},
        {"cruising", 60.0f, 0.0f, 0.0f, 50, 0.0f, 0.05f, -0.03f, 0.03f},
        {"braking", 0.0f, 300.0f, 5.2f, 400, -0.2f, 0.0f, -0.2f, 0.0f},
    };
    for (const auto& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        Controls(phase.motor, phase.brake);
        float last[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int sampled = 0;
        for (int step = 0; step < phase.steps; ++step)
        {
            Manager().FixedUpdate();
            const float road = RoadSpeed();
            if (phase.brake > 0.0f ? road < phase.until : (phase.until > 0.0f && road > phase.until))
                break;
            if (step < 10 || road < 5.2f)
                continue;
            for (int w = 0; w < 4; ++w)
            {
                const float slip = (RollingSpeed(w) - road) / road;
                const bool rear = w >= 2;
                EXPECT_GE(slip, rear ? phase.rearLow : phase.frontLow)
                    << "wheel " << w << ", step " << step << ", road " << road << " m/s";
                EXPECT_LE(slip, rear ? phase.rearHigh : phase.frontHigh)
                    << "wheel " << w << ", step " << step << ", road " << road << " m/s";
                if (sampled > 0)
                    EXPECT_LT(std::fabs(slip - last[w]), 0.02f) << "wheel " << w << ", step " << step;
                last[w] = slip;
            }
            ++sampled;
        }
        EXPECT_GT(sampled, 10) << "steps checked above 5.2 m/s";
    }
}
