// Cars on wheel colliders that stay where they are put and go where they are driven: a parked
// car, braked or free, stands still where it settled, on a floor and on a floor of boxes; a
// driven car goes straight, a braked one stops, a steered one turns as far right as left, and a
// braked one on a gentle slope creeps straight down it no faster than its tyres let it.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A row of half-metre boxes sunk into the floor, their tops 5 cm above it, side by side
    // along x, centred on (x, z).
    void NewBoxRow(float x, float z, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Zelva::GameObject* go =
                Keep(NewBody("box", Vector3f(x + 0.5f * (float(i) - 0.5f * float(count - 1)), 0.3f, z)));
            AddComponent<BoxCollider>(go)->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
            Activate(go);
        }
    }
    // A 1200 kg car with a unit box, its centre at (x, 1.2, z), on four wheels of radius 0.4 with
    // the default suspension, 0.2 below its centre at (+-0.6, +-0.7): wheels 0 and 1 in front.
    // Wheels at (+-halfTrack, +-halfBase) instead, and with the sideways curve's extremum slip
    // and stiffness, when given.
    Rigidbody* NewCar(float x, float z, std::vector<WheelCollider*>& wheels, float halfTrack = 0.6f,
                      float halfBase = 0.7f, float sidewaysExtremumSlip = 0.0f,
                      float sidewaysStiffness = 0.0f)
    {
        Zelva::GameObject* car = Keep(NewBody("car", Vector3f(x, 1.2f, z)));
        AddComponent<BoxCollider>(car);
        Rigidbody* body = AddComponent<Rigidbody>(car);
        body->SetMass(1200.0f);
        for (const Vector3f& place :
             {Vector3f(-halfTrack, -0.2f, halfBase), Vector3f(halfTrack, -0.2f, halfBase),
              Vector3f(-halfTrack, -0.2f, -halfBase), Vector3f(halfTrack, -0.2f, -halfBase)})
        {
            Zelva::GameObject* child = Keep(NewBody("wheel", place, car));
            child->ActivateInternal(true);
            WheelCollider* wheel = AddComponent<WheelCollider>(child);
            wheel->SetRadius(0.4f);
            if (sidewaysStiffness > 0.0f)
            {
                WheelFrictionCurve curve = wheel->GetSidewaysFriction();
                curve.extremumSlip = sidewaysExtremumSlip;
                curve.stiffness = sidewaysStiffness;
                wheel->SetSidewaysFriction(curve);
            }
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
// off: none moves 1 mm, turns or tilts, or rolls faster than it settled, and all wheels stay on
// the ground. The boxes lie under the whole car, under its rear wheels only (it stands tilted,
// its front wheels on the floor), or come under it row by row from behind while it stands (it
// rises by their 5 cm). Free wheels leave nothing but their damping to stop a car that rolls,
// so what the settling gives it stays with it: the one settling on two levels pitches and keeps
// a fraction of a millimetre a second.
TEST_F(WheelGripTest, AParkedCarStandsStillWhereItSettled)
{
    enum Boxes
    {
        kNoBoxes,
        kUnderAll,
        kUnderTheRear,
        kComingUnder
    };
    const struct
    {
        const char* name;
        Boxes boxes;
        float brake;
        float moves; // m, at most
    } cases[] = {
        {"braked on the floor", kNoBoxes, 10000.0f, 0.001f},
        {"free on the floor", kNoBoxes, 0.0f, 0.001f},
        {"braked on a floor of boxes", kUnderAll, 10000.0f, 0.001f},
        {"free on a floor of boxes", kUnderAll, 0.0f, 0.001f},
        {"braked with its rear wheels on boxes", kUnderTheRear, 10000.0f, 0.001f},
        {"free with its rear wheels on boxes", kUnderTheRear, 0.0f, 0.01f},
        {"braked while boxes come under it", kComingUnder, 10000.0f, 0.001f},
        {"free while boxes come under it", kComingUnder, 0.0f, 0.001f},
    };
    // Eight rows of eight boxes from 1.75 behind the car's centre to 1.75 ahead of it; the
    // rear wheels stand over the third and fourth, the front wheels over the fifth and sixth.
    const int kRows = 8;
    const auto rowZ = [](int row) { return -1.75f + 0.5f * float(row); };
    NewFloor(300.0f);
    struct Parked
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        Vector3f settled;
        float speed, heading, tilt;
    };
    std::vector<Parked> cars;
    float x = -105.0f;
    for (const auto& c : cases)
    {
        Parked parked;
        for (int row = 0; row < kRows; ++row)
            if (c.boxes == kUnderAll || (c.boxes == kUnderTheRear && rowZ(row) < 0.0f))
                NewBoxRow(x, rowZ(row), 8);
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
        parked.speed = Horizontal(parked.body->GetVelocity());
        parked.heading = Heading(*parked.body);
        parked.tilt = Tilt(*parked.body);
    }
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 20 == 0 && i / 20 < kRows)
            for (size_t c = 0; c < cars.size(); ++c)
                if (cases[c].boxes == kComingUnder)
                    NewBoxRow(cars[c].settled.x, rowZ(i / 20), 8);
        step();
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Parked& parked = cars[i];
        const Vector3f p = parked.body->GetPosition();
        EXPECT_LE(Horizontal(parked.body->GetVelocity()), parked.speed + 1e-5f) << "rolls no faster";
        EXPECT_LT(Horizontal(p - parked.settled), cases[i].moves)
            << "from " << parked.settled.x << ", " << parked.settled.z << " to " << p.x << ", " << p.z;
        const float rise = cases[i].boxes == kComingUnder ? 0.05f : 0.0f;
        EXPECT_NEAR(p.y, parked.settled.y + rise, 0.001f);
        EXPECT_NEAR(Heading(*parked.body), parked.heading, 0.01f);
        EXPECT_NEAR(Tilt(*parked.body), parked.tilt, 1e-3f);
        if (cases[i].boxes != kUnderTheRear)
            EXPECT_LT(Tilt(*parked.body), 1e-3f);
        for (WheelCollider* wheel : parked.wheels)
            EXPECT_TRUE(wheel->IsGrounded());
    }
}

// Cars set off from rest with 300 N m on every wheel; one keeps on, one then brakes with
// 3,000 N m on every wheel (its tyres lock), two are steered 10 degrees right and left at some
// 4 m/s with 100 N m on. What each ends with: its speed, its heading and how far it went aside
// of the line it set off on. A car turns as far left as right.
TEST_F(WheelGripTest, ADrivenCarGoesStraightStopsAndTurnsAsItsControlsSay)
{
    const struct
    {
        const char* name;
        int drivenSteps; // with 300 N m on every wheel
        int thenSteps;
        float thenMotor, thenBrake, thenSteer;
        float speedLow, speedHigh;     // m/s, at the end
        float headingLow, headingHigh; // degrees, at the end
        float asideMax;                // m, at the end
    } cases[] = {
        // Without slip 3,000 N would take the car to 7.5 m/s in 3 s.
        {"driven straight", 150, 0, 0.0f, 0.0f, 0.0f, 5.5f, 7.5f, -0.2f, 0.2f, 0.02f},
        // From some 6.3 m/s, braked to a stop by its tyres' friction.
        {"driven, then braked", 150, 300, 0.0f, 3000.0f, 0.0f, 0.0f, 0.01f, -0.2f, 0.2f, 0.02f},
        // A wheelbase of 1.4 m steered 10 degrees turns some 7 degrees a metre, over some 9 m.
        {"steered right", 100, 100, 100.0f, 0.0f, 10.0f, 3.0f, 7.0f, 50.0f, 80.0f, 10.0f},
        {"steered left", 100, 100, 100.0f, 0.0f, -10.0f, 3.0f, 7.0f, -80.0f, -50.0f, 10.0f},
    };
    NewFloor(400.0f);
    struct Driven
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        Vector3f start, braking, end;
        float brakingSpeed, speed, heading;
        int grounded;
    };
    std::vector<Driven> cars;
    float x = -90.0f;
    int longest = 0;
    for (const auto& c : cases)
    {
        Driven car;
        car.body = NewCar(x, 0.0f, car.wheels);
        cars.push_back(car);
        x += 60.0f;
        longest = std::max(longest, c.drivenSteps + c.thenSteps);
    }
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    for (Driven& car : cars)
        car.start = car.body->GetPosition();
    for (int step = 0; step < longest; ++step)
    {
        for (size_t i = 0; i < cars.size(); ++i)
        {
            const auto& c = cases[i];
            if (step < c.drivenSteps)
                Controls(cars[i].wheels, 300.0f, 0.0f, 0.0f);
            else if (step >= c.drivenSteps + c.thenSteps)
                Controls(cars[i].wheels, 0.0f, 10000.0f, 0.0f);
            else
                Controls(cars[i].wheels, c.thenMotor, c.thenBrake, c.thenSteer);
            if (step == c.drivenSteps)
            {
                cars[i].braking = cars[i].body->GetPosition();
                cars[i].brakingSpeed = Horizontal(cars[i].body->GetVelocity());
            }
        }
        Manager().FixedUpdate();
        for (size_t i = 0; i < cars.size(); ++i)
            if (step + 1 == cases[i].drivenSteps + cases[i].thenSteps)
            {
                Driven& car = cars[i];
                car.end = car.body->GetPosition();
                car.speed = Horizontal(car.body->GetVelocity());
                car.heading = Heading(*car.body);
                car.grounded = int(std::count_if(car.wheels.begin(), car.wheels.end(),
                                                 [](WheelCollider* wheel) { return wheel->IsGrounded(); }));
            }
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        const auto& c = cases[i];
        const Driven& car = cars[i];
        SCOPED_TRACE(c.name);
        EXPECT_GE(car.speed, c.speedLow);
        EXPECT_LE(car.speed, c.speedHigh);
        EXPECT_GE(car.heading, c.headingLow);
        EXPECT_LE(car.heading, c.headingHigh);
        EXPECT_LT(std::fabs(car.end.x - car.start.x), c.asideMax);
        EXPECT_GT(car.end.z - car.start.z, 4.0f) << "set off forward";
        EXPECT_EQ(car.grounded, 4);
        if (c.thenBrake > 0.0f)
        {
            // Between what the curve's extremum (all of the load) and its asymptote (half of
            // it) would stop the car in, with a little for the wheels to lock.
            const float shortest = car.brakingSpeed * car.brakingSpeed / (2.0f * 9.81f);
            const float stopped = car.end.z - car.braking.z;
            EXPECT_GT(stopped, 0.95f * shortest);
            EXPECT_LT(stopped, 1.05f * 2.0f * shortest);
        }
    }
    EXPECT_NEAR(cars[2].heading, -cars[3].heading, 0.5f) << "as far right as left";
}

// A car braked on a floor sloping 0.05 (a pull of 588 N down it) creeps down it: its tyres
// only grip as they slip, and at its speed the forward curve's friction at its wheels' slips
// carries the pull. It goes straight down, neither turning nor drifting aside.
TEST_F(WheelGripTest, ABrakedCarOnAGentleSlopeCreepsStraightDownAsItsTyresLetIt)
{
    const float slope = 0.05f;
    NewFloor(400.0f, slope);
    std::vector<WheelCollider*> wheels;
    Rigidbody* body = NewCar(0.0f, 0.0f, wheels);
    for (int i = 0; i < 100; ++i)
    {
        Controls(wheels, 0.0f, 10000.0f, 0.0f);
        Manager().FixedUpdate();
    }
    const Vector3f start = body->GetPosition();
    const float startSpeed = body->GetVelocity().z;
    for (int i = 0; i < 500; ++i)
    {
        Controls(wheels, 0.0f, 10000.0f, 0.0f);
        Manager().FixedUpdate();
    }
    const Vector3f v = body->GetVelocity();
    EXPECT_GT(v.z, 0.02f) << "creeps down the slope";
    EXPECT_LT(v.z, 0.15f);
    EXPECT_NEAR(v.z, startSpeed, 0.005f) << "at a steady speed";
    EXPECT_LT(std::fabs(v.x), 0.001f) << "straight down";
    EXPECT_LT(std::fabs(body->GetPosition().x - start.x), 0.005f);
    EXPECT_NEAR(Heading(*body), 0.0f, 0.05f);
    float carried = 0.0f;
    for (WheelCollider* wheel : wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        carried +=
            WheelCollider::EvaluateCurve(wheel->GetForwardFriction(), std::fabs(hit.forwardSlip)) * hit.force;
    }
    const float pull = 1200.0f * 9.81f * std::sin(slope);
    EXPECT_NEAR(carried, pull, 0.15f * pull) << "the tyres' friction carries the pull";
}

// Cars whose tyres grip hard for the body: a unit box with its wheels 2.5 m ahead and behind its
// centre (its inertia is small for where they stand), and a car with steep sideways curves. Set
// rolling or sliding aside, each settles: its slide stops and its turn dies out, rather than
// swinging from one side to the other step after step.
TEST_F(WheelGripTest, ACarWhoseTyresGripHardForItsBodySettles)
{
    const struct
    {
        const char* name;
        float halfTrack, halfBase;
        float extremumSlip, stiffness; // of the sideways curve (0: the default curve)
        Vector3f velocity;             // set once it stands
        float brake;
    } cases[] = {
        {"wheels far from the centre, rolling", 1.0f, 2.5f, 0.0f, 0.0f, Vector3f(0.3f, 0.0f, 1.0f), 0.0f},
        {"wheels far from the centre, braked", 1.0f, 2.5f, 0.0f, 0.0f, Vector3f(0.3f, 0.0f, 3.0f), 3000.0f},
        {"wheels further from the centre, braked", 1.0f, 3.5f, 0.0f, 0.0f, Vector3f(0.3f, 0.0f, 3.0f),
         3000.0f},
        {"steep sideways curves, sliding aside", 0.6f, 0.7f, 0.1f, 10.0f, Vector3f(0.5f, 0.0f, 0.0f), 0.0f},
    };
    NewFloor(400.0f);
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        float lastYaw = 0.0f;
        int reversals = 0;
    };
    std::vector<Car> cars(std::size(cases));
    float x = -150.0f;
    for (size_t i = 0; i < cars.size(); ++i, x += 60.0f)
        cars[i].body = NewCar(x, 0.0f, cars[i].wheels, cases[i].halfTrack, cases[i].halfBase,
                              cases[i].extremumSlip, cases[i].stiffness);
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    for (size_t i = 0; i < cars.size(); ++i)
        cars[i].body->SetVelocity(cases[i].velocity);
    for (int step = 0; step < 400; ++step)
    {
        for (size_t i = 0; i < cars.size(); ++i)
            Controls(cars[i].wheels, 0.0f, cases[i].brake, 0.0f);
        Manager().FixedUpdate();
        for (Car& car : cars)
        {
            const float yaw = car.body->GetAngularVelocity().y;
            if (step >= 100 && std::fabs(yaw) > 0.01f && yaw * car.lastYaw < 0.0f)
                ++car.reversals;
            car.lastYaw = yaw;
        }
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Car& car = cars[i];
        const Vector3f w = car.body->GetAngularVelocity();
        EXPECT_LT(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), 0.01f) << "turns no more";
        EXPECT_LT(std::fabs(car.body->GetVelocity().x), 0.01f) << "slides aside no more";
        EXPECT_LE(car.reversals, 5) << "its turn swings from one side to the other";
        EXPECT_LT(Tilt(*car.body), 1e-3f);
        for (WheelCollider* wheel : car.wheels)
            EXPECT_TRUE(wheel->IsGrounded());
    }
}

// Cars set down tipped onto their sides or their noses, their boxes' edges on the floor, fall
// over and lie still: a wheel whose ray starts inside the floor is buried, not on the ground,
// and pushes nothing. Nothing gains energy (per kilogram, the speed's and the height's).
TEST_F(WheelGripTest, ACarTippedOverFallsAndLiesStill)
{
    const struct
    {
        const char* name;
        Vector3f euler; // degrees
    } cases[] = {
        {"on its side, 60 degrees", Vector3f(0.0f, 0.0f, 60.0f)},
        {"on its side, 70 degrees", Vector3f(0.0f, 0.0f, 70.0f)},
        {"on its side, 85 degrees", Vector3f(0.0f, 0.0f, 85.0f)},
        {"on its nose, 60 degrees", Vector3f(60.0f, 0.0f, 0.0f)},
        {"on its nose, 70 degrees", Vector3f(70.0f, 0.0f, 0.0f)},
    };
    NewFloor(2000.0f);
    const auto energy = [](const Rigidbody& body)
    {
        const Vector3f v = body.GetVelocity();
        return 0.5f * (v.x * v.x + v.y * v.y + v.z * v.z) + 9.81f * body.GetPosition().y;
    };
    struct Tipped
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        Vector3f start;
        float energy = 0.0f, most = 0.0f;
    };
    std::vector<Tipped> cars(std::size(cases));
    float x = -120.0f;
    for (size_t i = 0; i < cars.size(); ++i, x += 60.0f)
    {
        Tipped& car = cars[i];
        car.body = NewCar(x, 0.0f, car.wheels);
        car.body->SetPosition(Vector3f(x, 1.4f, 0.0f));
        car.body->SetRotation(EulerToQuaternion(cases[i].euler * (3.14159265f / 180.0f)));
        car.start = car.body->GetPosition();
        car.energy = car.most = energy(*car.body);
    }
    for (int step = 0; step < 600; ++step)
    {
        Manager().FixedUpdate();
        for (Tipped& car : cars)
            car.most = std::max(car.most, energy(*car.body));
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Tipped& car = cars[i];
        EXPECT_LT(car.most, car.energy + 1.0f) << "gains no energy";
        EXPECT_LT(Horizontal(car.body->GetVelocity()), 0.01f) << "lies still";
        EXPECT_LT(Horizontal(car.body->GetPosition() - car.start), 2.0f) << "where it fell";
        EXPECT_GT(Tilt(*car.body), 1.0f) << "over, not back on its wheels";
    }
}

// A unit box on wheels 2.5 and 3.5 m ahead and behind its centre (a wheel there moves some
// 20 kg of the 1200 kg body, against a sprung mass of 300 kg), driven from 3 m/s with 300 N m on
// every wheel past 5 m/s, where the vehicle takes one 20 ms sub-step a step: its dampers act as
// strong as can stop what their wheels move within the sub-step, and it stays on its wheels.
TEST_F(WheelGripTest, ACarThatTurnsEasilyUnderItsWheelsStaysOnThemPastTheSubStepThreshold)
{
    const struct
    {
        const char* name;
        float halfBase, steer;
    } cases[] = {
        {"wheels 2.5 m out, straight", 2.5f, 0.0f},
        {"wheels 2.5 m out, steered", 2.5f, 20.0f},
        {"wheels 3.5 m out, straight", 3.5f, 0.0f},
        {"wheels 3.5 m out, steered", 3.5f, 20.0f},
    };
    NewFloor(1000.0f);
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        float height = 0.0f, fastest = 0.0f;
        bool allGrounded = true;
    };
    std::vector<Car> cars(std::size(cases));
    float x = -150.0f;
    for (size_t i = 0; i < cars.size(); ++i, x += 100.0f)
        cars[i].body = NewCar(x, -100.0f, cars[i].wheels, 1.0f, cases[i].halfBase);
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    for (Car& car : cars)
    {
        car.height = car.body->GetPosition().y;
        car.body->SetVelocity(Vector3f(0.0f, 0.0f, 3.0f));
    }
    for (int step = 0; step < 400; ++step)
    {
        for (size_t i = 0; i < cars.size(); ++i)
            Controls(cars[i].wheels, 300.0f, 0.0f, cases[i].steer);
        Manager().FixedUpdate();
        for (Car& car : cars)
        {
            car.fastest = std::max(car.fastest, Horizontal(car.body->GetVelocity()));
            for (WheelCollider* wheel : car.wheels)
                car.allGrounded = car.allGrounded && wheel->IsGrounded();
        }
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Car& car = cars[i];
        EXPECT_GT(car.fastest, 6.0f) << "went past the threshold";
        // 3,000 N would take it to 23 m/s in 8 s.
        EXPECT_LT(car.fastest, 23.0f);
        EXPECT_TRUE(car.allGrounded) << "a wheel left the ground";
        EXPECT_LT(Tilt(*car.body), 0.1f) << "leans no more than a turn leans it";
        EXPECT_NEAR(car.body->GetPosition().y, car.height, 0.05f);
    }
}

// A braked car parked on a kinematic platform rides with it as the platform slides at 1 m/s or
// turns at 0.3 rad/s about its centre (the car 3 m off it): its tyres grip the platform, not the
// world under it.
TEST_F(WheelGripTest, ABrakedCarRidesAPlatformThatMoves)
{
    const struct
    {
        const char* name;
        Vector3f velocity; // m/s
        float turn;        // rad/s about y
    } cases[] = {
        {"sliding", Vector3f(1.0f, 0.0f, 0.0f), 0.0f},
        {"turning", Vector3f(0.0f, 0.0f, 0.0f), 0.3f},
    };
    NewFloor(400.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Vector3f centre(-50.0f + 100.0f * float(i), 2.0f, 0.0f);
        Zelva::GameObject* platformObject = Keep(NewBody("platform", centre));
        AddComponent<BoxCollider>(platformObject)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
        Rigidbody* platform = AddComponent<Rigidbody>(platformObject);
        platform->SetIsKinematic(true);
        Activate(platformObject);
        std::vector<WheelCollider*> wheels;
        Rigidbody* body = NewCar(centre.x + 3.0f, 0.0f, wheels);
        body->SetPosition(Vector3f(centre.x + 3.0f, 3.2f, 0.0f));
        for (int step = 0; step < 100; ++step)
        {
            Controls(wheels, 0.0f, 10000.0f, 0.0f);
            Manager().FixedUpdate();
        }
        const Vector3f start = body->GetPosition();
        const float heading = Heading(*body);
        const float kSteps = 250, kStep = 0.02f;
        for (int step = 1; step <= kSteps; ++step)
        {
            Controls(wheels, 0.0f, 10000.0f, 0.0f);
            const float t = kStep * float(step);
            platform->MovePosition(centre + cases[i].velocity * t);
            platform->MoveRotation(EulerToQuaternion(Vector3f(0.0f, cases[i].turn * t, 0.0f)));
            Manager().FixedUpdate();
        }
        // Where the point of the platform the car stood on went (on the turning one the tyres
        // slip a little outwards as they hold the car on its circle).
        const float t = kStep * kSteps, angle = cases[i].turn * t;
        const Vector3f offset = start - centre;
        const Vector3f expected = centre + cases[i].velocity * t +
                                  Vector3f(offset.x * std::cos(angle) + offset.z * std::sin(angle), offset.y,
                                           -offset.x * std::sin(angle) + offset.z * std::cos(angle));
        const Vector3f p = body->GetPosition();
        EXPECT_LT(Horizontal(p - expected), 0.3f)
            << "at " << p.x << ", " << p.z << " rather than " << expected.x << ", " << expected.z;
        float turned = Heading(*body) - heading;
        EXPECT_NEAR(turned, angle * 57.2957795f, 1.0f) << "turned with it";
        for (WheelCollider* wheel : wheels)
            EXPECT_TRUE(wheel->IsGrounded());
    }
}
