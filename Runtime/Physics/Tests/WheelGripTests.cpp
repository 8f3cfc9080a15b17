// Cars on wheel colliders that stay where they are put and go where they are driven: a parked
// car, braked or free, stands still where it settled, on a floor and on a floor of boxes; a
// driven car goes straight, a braked one stops, a steered one turns as far right as left, and a
// braked one on a gentle slope creeps straight down it no faster than its tyres let it.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
class WheelGripTest : public testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override { ASSERT_EQ(GetVehicleCount(), 0) << "an earlier test left a vehicle"; }

    // A floor whose top is at 0.5, turned about x by the slope (radians).
    void NewFloor(float side, float slope = 0.0f)
    {
        Zelva::GameObject* floorObject = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
        AddComponent<BoxCollider>(floorObject)->SetSize(Vector3f(side, 1.0f, side));
        floorObject->QueryComponentTransform()->SetLocalRotation(
            EulerToQuaternion(Vector3f(slope, 0.0f, 0.0f)));
        Activate(floorObject);
    }
    // Half-metre boxes sunk into the floor, their tops 5 cm above it, side by side in a square
    // of `side` boxes centred on (x, z).
    void NewBoxes(float x, float z, int side)
    {
        const float corner = -0.25f * float(side - 1);
        for (int i = 0; i < side * side; ++i)
        {
            const Vector3f place(x + corner + 0.5f * float(i % side), 0.3f,
                                 z + corner + 0.5f * float(i / side));
            Zelva::GameObject* go = Keep(NewBody("box", place));
            AddComponent<BoxCollider>(go)->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
            Activate(go);
        }
    }
    // A 1200 kg car with a unit box, its centre at (x, 1.2, z), on four wheels of radius 0.4 with
    // the default suspension, 0.2 below its centre at (+-0.6, +-0.7): wheels 0 and 1 in front.
    Rigidbody* NewCar(float x, float z, std::vector<WheelCollider*>& wheels)
    {
        Zelva::GameObject* car = Keep(NewBody("car", Vector3f(x, 1.2f, z)));
        AddComponent<BoxCollider>(car);
        Rigidbody* body = AddComponent<Rigidbody>(car);
        body->SetMass(1200.0f);
        for (const Vector3f& place : {Vector3f(-0.6f, -0.2f, 0.7f), Vector3f(0.6f, -0.2f, 0.7f),
                                      Vector3f(-0.6f, -0.2f, -0.7f), Vector3f(0.6f, -0.2f, -0.7f)})
        {
            Zelva::GameObject* child = Keep(NewBody("wheel", place, car));
            child->ActivateInternal(true);
            WheelCollider* wheel = AddComponent<WheelCollider>(child);
            wheel->SetRadius(0.4f);
            wheels.push_back(wheel);
        }
        Activate(car);
        return body;
    }
    static void Controls(const std::vector<WheelCollider*>& wheels, float motor, float brake, float steer)
    {
        for (size_t i = 0; i < wheels.size(); ++i)
        {
            wheels[i]->SetMotorTorque(motor);
            wheels[i]->SetBrakeTorque(brake);
            wheels[i]->SetSteerAngle(i < 2 ? steer : 0.0f);
        }
    }
    static float Horizontal(const Vector3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
    // The car's heading about y in degrees, positive to the right of +z (towards +x).
    static float Heading(const Rigidbody& body)
    {
        const Vector3f forward = RotateVectorByQuat(body.GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
        return std::atan2(forward.x, forward.z) * 57.2957795f;
    }
    static float Tilt(const Rigidbody& body)
    {
        const Vector3f up = RotateVectorByQuat(body.GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        return std::acos(std::min(1.0f, up.y));
    }
};
} // namespace

// Parked cars settle for 200 steps, then stand for 2,000 more (40 s) with their brakes on or
// off: none moves 1 mm, turns or tilts, and all wheels stay on the ground. Free wheels leave
// nothing to stop a car that rolls, so what the settling gives it stays with it.
TEST_F(WheelGripTest, AParkedCarStandsStillWhereItSettled)
{
    const struct
    {
        const char* name;
        bool onBoxes;
        float brake;
    } cases[] = {
        {"braked on the floor", false, 10000.0f},
        {"free on the floor", false, 0.0f},
        {"braked on a floor of boxes", true, 10000.0f},
        {"free on a floor of boxes", true, 0.0f},
    };
    NewFloor(200.0f);
    struct Parked
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        Vector3f settled;
        float heading;
    };
    std::vector<Parked> cars;
    float x = -60.0f;
    for (const auto& c : cases)
    {
        Parked parked;
        if (c.onBoxes)
            NewBoxes(x, 0.0f, 8);
        parked.body = NewCar(x, 0.0f, parked.wheels);
        cars.push_back(parked);
        x += 30.0f;
    }
    const auto step = [&]
    {
        for (size_t i = 0; i < cars.size(); ++i)
            Controls(cars[i].wheels, 0.0f, cases[i].brake, 0.0f);
        Manager().FixedUpdate();
    };
    for (int i = 0; i < 200; ++i)
        step();
    for (Parked& parked : cars)
    {
        parked.settled = parked.body->GetPosition();
        parked.heading = Heading(*parked.body);
    }
    for (int i = 0; i < 2000; ++i)
        step();
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Parked& parked = cars[i];
        const Vector3f p = parked.body->GetPosition();
        EXPECT_LT(Horizontal(p - parked.settled), 0.001f)
            << "from " << parked.settled.x << ", " << parked.settled.z << " to " << p.x << ", " << p.z;
        EXPECT_NEAR(p.y, parked.settled.y, 0.001f);
        EXPECT_NEAR(Heading(*parked.body), parked.heading, 0.01f);
        EXPECT_LT(Tilt(*parked.body), 1e-3f);
        for (WheelCollider* wheel : parked.wheels)
            EXPECT_TRUE(wheel->IsGrounded());
    }
}
