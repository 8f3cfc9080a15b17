// Wheel colliders and the vehicle registry: the registry's wheel slots and batch capacity, the
// vehicle a body's wheels make (the wheel limit, slot reuse, freeing), the wheel's set-up
// (placement, clamps, sub-steps), the tyre-force curves, and a driven vehicle on a floor.

#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
std::vector<Vector3f> FourCorners()
{
    return {Vector3f(-0.6f, -0.2f, 0.7f), Vector3f(0.6f, -0.2f, 0.7f), Vector3f(-0.6f, -0.2f, -0.7f),
            Vector3f(0.6f, -0.2f, -0.7f)};
}

class WheelColliderTest : public testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override { ASSERT_EQ(GetVehicleCount(), 0) << "an earlier test left a vehicle"; }

    // An active body at the position with a unit box, and wheels on child objects at the
    // local places (each made before the body is activated).
    Rigidbody* NewCar(const Vector3f& position, const std::vector<Vector3f>& places,
                      std::vector<WheelCollider*>* wheels = nullptr, float mass = 1.0f)
    {
        Zelva::GameObject* go = Keep(NewBody("car", position));
        AddComponent<BoxCollider>(go);
        Rigidbody* body = AddComponent<Rigidbody>(go);
        body->SetMass(mass);
        for (const Vector3f& place : places)
        {
            Zelva::GameObject* child = Keep(NewBody("wheel", place, go));
            // Active in itself, so it is active with its father.
            child->ActivateInternal(true);
            WheelCollider* wheel = AddComponent<WheelCollider>(child);
            if (wheels != nullptr)
                wheels->push_back(wheel);
        }
        Activate(go);
        return body;
    }
    // A floor 200 m long whose top is at 0.5.
    void NewLongFloor()
    {
        Zelva::GameObject* floorObject = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
        AddComponent<BoxCollider>(floorObject)->SetSize(Vector3f(200.0f, 1.0f, 40.0f));
        Activate(floorObject);
    }
    // A 1200 kg car with its centre at (x, height, 0) on wheels of radius 0.4 with the damper.
    Rigidbody* NewHeavyCar(float x, float height, float damper, std::vector<WheelCollider*>& wheels)
    {
        Rigidbody* body = NewCar(Vector3f(x, height, 0.0f), FourCorners(), &wheels, 1200.0f);
        for (WheelCollider* wheel : wheels)
        {
            wheel->SetRadius(0.4f);
            JointSpring spring = wheel->GetSuspensionSpring();
            spring.damper = damper;
            wheel->SetSuspensionSpring(spring);
        }
        return body;
    }
    static size_t CountLoggedContaining(const char* text)
    {
        size_t count = 0;
        for (const std::string& line : objtest::LoggedMessages())
            count += line.find(text) != std::string::npos;
        return count;
    }
};

} // namespace

TEST_F(WheelColliderTest, TheRegistryKeepsWheelSlotsInFoursAndGrowsItsBatch)
{
    // A registry made anew, with its first batch: an earlier test of the process may have
    // grown the scene's (it keeps its batch while the scene lives).
    ASSERT_NE(GetPhysicsScene(), nullptr);
    CreateVehicleRegistry(*GetPhysicsScene());
    ASSERT_EQ(GetVehicleBatchCapacity(), 128u);
    physx::PxVehicleNoDrive* four = physx::PxVehicleNoDrive::allocate(4);
    physx::PxVehicleNoDrive* three = physx::PxVehicleNoDrive::allocate(3);
    physx::PxWheelQueryResult results[7];
    const int first = AddVehicle(four, results, 4);
    EXPECT_EQ(GetVehicleWheelSlotCount(), 4u);
    const int second = AddVehicle(three, results + 4, 3);
    EXPECT_EQ(GetVehicleWheelSlotCount(), 8u);
    RemoveVehicle(three, second);
    EXPECT_EQ(GetVehicleWheelSlotCount(), 4u);

    // 33 vehicles of four wheels: 132 slots outgrow the first batch of 128 at the next step.
    std::vector<physx::PxVehicleNoDrive*> more;
    std::vector<physx::PxWheelQueryResult> moreResults(32 * 4);
    for (int i = 0; i < 32; ++i)
    {
        more.push_back(physx::PxVehicleNoDrive::allocate(4));
        AddVehicle(more.back(), moreResults.data() + 4 * i, 4);
    }
    EXPECT_EQ(GetVehicleWheelSlotCount(), 132u);
    EXPECT_EQ(GetVehicleBatchCapacity(), 128u);
    VehicleStep(0.02f);
    EXPECT_EQ(GetVehicleBatchCapacity(), 164u);

    // Removing the first moves the last into its index.
    RemoveVehicle(four, first);
    EXPECT_EQ(GetVehicleAt(first), more.back());
    for (int i = GetVehicleCount() - 1; i >= 0; --i)
        RemoveVehicle(GetVehicleAt(i), i);
    EXPECT_EQ(GetVehicleWheelSlotCount(), 0u);
    for (physx::PxVehicleNoDrive* vehicle : more)
        vehicle->free();
    four->free();
    three->free();
}

TEST_F(WheelColliderTest, ABodyTakesTwentyWheelsAndReusesFreedSlots)
{
    std::vector<Vector3f> places(21, Vector3f(0.0f, -0.5f, 0.0f));
    std::vector<WheelCollider*> wheels;
    Rigidbody* body = NewCar(Vector3f(0.0f, 10.0f, 0.0f), places, &wheels);
    ASSERT_NE(body->GetVehicle(), nullptr);
    EXPECT_EQ(body->GetVehicle()->getNbWheels(), 20u);
    EXPECT_GE(
        CountLoggedContaining("Could not create wheel collider.  Maximum number of wheels per actor is 20."),
        1u);
    // The wheels awake in the scene's order: the one left outside is whichever came last.
    WheelCollider* outside = nullptr;
    WheelCollider* inSlotFive = nullptr;
    for (WheelCollider* wheel : wheels)
    {
        if (wheel->GetWheelIndex() == -1)
            outside = wheel;
        if (wheel->GetWheelIndex() == 5)
            inSlotFive = wheel;
    }
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(inSlotFive, nullptr);
    EXPECT_EQ(outside->GetRigidbody(), nullptr);

    inSlotFive->SetEnabled(false);
    EXPECT_TRUE(body->GetVehicle()->mWheelsSimData->getIsWheelDisabled(5));
    outside->SetEnabled(false);
    outside->SetEnabled(true);
    EXPECT_EQ(outside->GetWheelIndex(), 5) << "the freed slot is taken";
    EXPECT_EQ(outside->GetRigidbody(), body);
    EXPECT_EQ(body->GetVehicle()->getNbWheels(), 20u);

    // With every wheel off the vehicle goes; one wheel back makes a vehicle of one wheel.
    for (WheelCollider* wheel : wheels)
        wheel->SetEnabled(false);
    EXPECT_EQ(body->GetVehicle(), nullptr);
    EXPECT_EQ(body->GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehicleCount(), 0);
    wheels[3]->SetEnabled(true);
    ASSERT_NE(body->GetVehicle(), nullptr);
    EXPECT_EQ(body->GetVehicle()->getNbWheels(), 1u);
    EXPECT_EQ(wheels[3]->GetWheelIndex(), 0);
}

TEST_F(WheelColliderTest, AWheelWithoutABodyLogsAndStaysOutside)
{
    Zelva::GameObject* go = Keep(NewBody("lonely", Vector3f(0.0f, 0.0f, 0.0f)));
    WheelCollider* wheel = AddComponent<WheelCollider>(go);
    Activate(go);
    EXPECT_EQ(CountLoggedContaining("WheelCollider requires an attached Rigidbody to function."), 1u);
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    EXPECT_FALSE(wheel->IsGrounded());
    EXPECT_EQ(wheel->GetRpm(), 0.0f);
    WheelHit hit;
    EXPECT_FALSE(wheel->GetGroundHit(hit));
    Vector3f position(7.0f, 7.0f, 7.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    wheel->GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(7.0f, 7.0f, 7.0f)) << "nothing is written without a body";
}

TEST_F(WheelColliderTest, SettersClampAndConfigureTheVehicle)
{
    std::vector<WheelCollider*> wheels;
    Rigidbody* body = NewCar(Vector3f(0.0f, 10.0f, 0.0f), FourCorners(), &wheels);
    WheelCollider& wheel = *wheels[0];
    struct Steer
    {
        const char* name;
        float degrees;
        float applied;
    };
    const Steer steers[] = {{"in range", -30.0f, -30.0f},
                            {"above a turn", 400.0f, 360.0f},
                            {"below a turn", -720.0f, -360.0f},
                            {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f},
                            {"tiny", 0.000001f, 0.0f}};
    for (const Steer& c : steers)
    {
        SCOPED_TRACE(c.name);
        wheel.SetSteerAngle(c.degrees);
        EXPECT_NEAR(wheel.GetSteerAngle(), c.applied, 1e-3f);
    }
    wheel.SetMass(0.0f);
    EXPECT_EQ(wheel.GetMass(), 0.00001f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);

    physx::PxVehicleWheelsSimData& sim = *body->GetVehicle()->mWheelsSimData;
    wheel.ConfigureVehicleSubsteps(10.0f, 8, 2);
    EXPECT_EQ(sim.getSubStepsBelow(), 8u);
    objtest::LoggedMessages().clear();
    wheel.ConfigureVehicleSubsteps(5.0f, 0, 1);
    EXPECT_EQ(CountLoggedContaining("Invalid configuration of vehicle substeps."), 1u);
    EXPECT_EQ(sim.getSubStepThresholdSpeed(), 10.0f);
    EXPECT_EQ(sim.getSubStepsBelow(), 8u) << "the old sub-steps stay";
    // Setting up any wheel again brings back (5, 5, 1).
    wheels[1]->SetEnabled(false);
    wheels[1]->SetEnabled(true);
    EXPECT_EQ(sim.getSubStepThresholdSpeed(), 5.0f);
    EXPECT_EQ(sim.getSubStepsBelow(), 5u);
    EXPECT_EQ(sim.getSubStepsAbove(), 1u);

    // An even car holds a quarter of its mass on each wheel.
    float total = 0.0f;
    for (WheelCollider* w : wheels)
    {
        EXPECT_NEAR(w->GetSprungMass(), 0.25f * body->GetMass(), 1e-4f);
        total += w->GetSprungMass();
    }
    EXPECT_NEAR(total, body->GetMass(), 1e-4f);
}

TEST_F(WheelColliderTest, TheWheelIsPlacedFromTheCentreOfMassAlongItsTravel)
{
    // The centre 0.2 above the centre of mass; travel 0.3 with the rest at its middle, radius
    // 0.5, forces at the bottom of the wheel.
    std::vector<WheelCollider*> wheels;
    NewCar(Vector3f(0.0f, 10.0f, 0.0f), {Vector3f(0.0f, 0.2f, 0.0f)}, &wheels);
    WheelCollider& wheel = *wheels[0];
    EXPECT_NEAR(wheel.GetWheelCentreOffset().y, 0.05f, 1e-5f);
    EXPECT_NEAR(wheel.GetSuspensionForceOffset().y, -0.45f, 1e-5f);
    wheel.SetForceAppPointDistance(0.2f);
    EXPECT_NEAR(wheel.GetSuspensionForceOffset().y, -0.25f, 1e-5f);
    JointSpring spring = wheel.GetSuspensionSpring();
    spring.targetPosition = 1.0f;
    wheel.SetSuspensionSpring(spring);
    EXPECT_NEAR(wheel.GetWheelCentreOffset().y, 0.2f, 1e-5f)
        << "at full droop rest the centre is the wheel's place";
}

TEST_F(WheelColliderTest, TheFrictionCurvesAndTheTyreForce)
{
    const WheelFrictionCurve curve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    struct Case
    {
        const char* name;
        float slip;
        float value;
    };
    const Case cases[] = {{"no slip", 0.0f, 0.0f},
                          {"half the extremum", 0.2f, (0.5f + 0.25f - 0.125f) * 1.0f},
                          {"at the extremum", 0.4f, 1.0f},
                          {"between", 0.6f, 1.0f + (0.5f - 1.0f) * (3.0f * 0.25f - 2.0f * 0.125f)},
                          {"at the asymptote", 0.8f, 0.5f},
                          {"beyond", 5.0f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(WheelCollider::EvaluateCurve(curve, c.slip), c.value, 1e-6f);
    }

    const WheelFrictionCurve curves[2] = {curve, WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    float torque, longForce, latForce, align;
    WheelCollider::ComputeTireForce(curves, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 2.0f, 0.0f, 1.0f, 100.0f,
                                    9.81f, 0.1f, torque, longForce, latForce, align);
    EXPECT_EQ(longForce, 0.0f);
    EXPECT_FALSE(std::signbit(longForce)) << "zero slip counts as positive";
    // Both at their extremum: the pair is scaled back onto the friction circle.
    WheelCollider::ComputeTireForce(curves, 1.0f, 0.4f, 0.2f, 0.0f, 0.0f, 0.5f, 2.0f, 0.0f, 1.0f, 100.0f,
                                    9.81f, 0.1f, torque, longForce, latForce, align);
    EXPECT_NEAR(longForce, 100.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(latForce, -100.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(torque, -longForce * 0.5f, 1e-3f);
}

TEST_F(WheelColliderTest, ADrivenCarRollsOnTheFloorAndLosesADestroyedGround)
{
    Zelva::GameObject* floorObject = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider* floor = AddComponent<BoxCollider>(floorObject);
    floor->SetSize(Vector3f(40.0f, 1.0f, 40.0f));
    Activate(floorObject);
    std::vector<WheelCollider*> wheels;
    Rigidbody* body = NewCar(Vector3f(0.0f, 1.2f, 0.0f), FourCorners(), &wheels, 1500.0f);
    for (WheelCollider* wheel : wheels)
        wheel->SetRadius(0.4f);
    for (int step = 0; step < 50; ++step)
        Manager().FixedUpdate();
    for (WheelCollider* wheel : wheels)
        EXPECT_TRUE(wheel->IsGrounded());
    const float restHeight = body->GetPosition().y;
    // At rest the wheel centres sit the compression travel (0.15) below the wheels' places,
    // the wheels' bottoms (0.4 lower) on the floor's top at 0.5.
    EXPECT_NEAR(restHeight, 1.25f, 0.02f) << "the springs hold the car near its rest";
    EXPECT_NEAR(body->GetPosition().z, 0.0f, 0.03f) << "an undriven car stands";

    for (int step = 0; step < 50; ++step)
    {
        for (WheelCollider* wheel : wheels)
            wheel->SetMotorTorque(200.0f);
        Manager().FixedUpdate();
    }
    EXPECT_GT(body->GetPosition().z, 0.3f);
    EXPECT_NEAR(body->GetPosition().x, 0.0f, 0.05f) << "straight ahead";
    EXPECT_NEAR(body->GetPosition().y, restHeight, 0.05f);
    EXPECT_GT(wheels[0]->GetRpm(), 0.0f);
    WheelHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, floor);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_GT(hit.force, 0.0f);

    floor->SetEnabled(false);
    EXPECT_FALSE(wheels[0]->IsGrounded()) << "the ground that went is forgotten";
    EXPECT_FALSE(wheels[0]->GetGroundHit(hit));
}

// At rest the damper gives nothing: each wheel sits at its spring's target position and the
// wheels' forces carry the car's weight, whatever the damper (the largest is beyond what the
// sprung mass can take in a step and is held to that).
TEST_F(WheelColliderTest, AParkedCarSitsAtItsTargetWithItsWeightOnTheWheelsForAnyDamper)
{
    NewLongFloor();
    float place = -90.0f;
    for (float damper : {0.0f, 1000.0f, 4500.0f, 9000.0f, 1e9f})
    {
        SCOPED_TRACE("damper " + std::to_string(damper));
        std::vector<WheelCollider*> wheels;
        Rigidbody* body = NewHeavyCar(place, 1.25f, damper, wheels);
        place += 20.0f;
        for (int step = 0; step < 400; ++step)
            Manager().FixedUpdate();
        float force = 0.0f;
        for (WheelCollider* wheel : wheels)
        {
            WheelHit hit;
            ASSERT_TRUE(wheel->GetGroundHit(hit));
            force += hit.force;
            // The target position: the suspension distance's (1 - target) below the wheel's place.
            const Transform& own = *wheel->GetGameObject().QueryComponentTransform();
            const float target =
                own.GetPosition().y - 0.3f * (1.0f - wheel->GetSuspensionSpring().targetPosition);
            Vector3f centre;
            Quaternionf turn;
            wheel->GetWorldPose(centre, turn);
            EXPECT_NEAR(target, centre.y, 0.001f) << "the wheel at its target position";
        }
        EXPECT_NEAR(1200.0f * 9.81f, force, 0.01f * 1200.0f * 9.81f) << "the wheels carry the weight";
        const Vector3f p = body->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// Dropped from 0.3 m above its rest, a car stops bouncing sooner the stiffer its damper (all
// three below the spring's critical damping).
TEST_F(WheelColliderTest, ADroppedCarSettlesSoonerWithAStifferDamper)
{
    NewLongFloor();
    float place = -90.0f;
    float earlier = 1e9f;
    for (float damper : {1000.0f, 2000.0f, 4500.0f})
    {
        SCOPED_TRACE("damper " + std::to_string(damper));
        std::vector<WheelCollider*> wheels;
        Rigidbody* body = NewHeavyCar(place, 1.55f, damper, wheels);
        place += 20.0f;
        std::vector<float> heights;
        for (int step = 0; step < 300; ++step)
        {
            Manager().FixedUpdate();
            heights.push_back(body->GetPosition().y);
        }
        const float rest = heights.back();
        EXPECT_NEAR(1.25f, rest, 0.005f) << "at rest where the springs hold it";
        size_t settled = heights.size();
        while (settled > 0 && std::fabs(heights[settled - 1] - rest) < 0.005f)
            --settled;
        EXPECT_LT(float(settled), earlier) << "settles sooner than with the softer damper";
        earlier = float(settled);
    }
}

// A suspension spring that is not a number is refused with one warning; one below 0 is held to
// 0 as a joint's spring is; the car stays where its springs hold it.
TEST_F(WheelColliderTest, ASuspensionSpringThatIsNotANumberIsRefusedAndANegativeOneClamped)
{
    NewLongFloor();
    std::vector<WheelCollider*> wheels;
    Rigidbody* body = NewHeavyCar(0.0f, 1.25f, 4500.0f, wheels);
    objtest::LoggedMessages().clear();
    for (WheelCollider* wheel : wheels)
    {
        JointSpring spring = wheel->GetSuspensionSpring();
        spring.damper = std::numeric_limits<float>::quiet_NaN();
        wheel->SetSuspensionSpring(spring);
        EXPECT_EQ(4500.0f, wheel->GetSuspensionSpring().damper) << "kept";
        spring.damper = -100.0f;
        wheel->SetSuspensionSpring(spring);
        EXPECT_EQ(0.0f, wheel->GetSuspensionSpring().damper) << "clamped";
    }
    EXPECT_EQ(4u, CountLoggedContaining("is not a number")) << "one warning per refused setting";
    for (int step = 0; step < 200; ++step)
        Manager().FixedUpdate();
    const Vector3f p = body->GetPosition();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(1.25f, p.y, 0.03f);
}

// Stored values that are not finite (a damaged scene) are put right by the consistency check:
// the centre falls back to the wheel's place, radius and travel to their defaults, and the
// suspension rays of the steps that follow are cast without a refusal.
TEST_F(WheelColliderTest, TheConsistencyCheckPutsRightAWheelThatIsNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        Vector3f center;
        float radius;
        float distance;
    };
    const Case cases[] = {
        {"centre not a number", Vector3f(nan, 0.0f, 0.0f), 0.4f, 0.2f},
        {"centre infinite", Vector3f(0.0f, -inf, 0.0f), 0.4f, 0.2f},
        {"radius not a number", Vector3f(0.0f, 0.1f, 0.0f), nan, 0.2f},
        {"radius infinite", Vector3f(0.0f, 0.1f, 0.0f), inf, 0.2f},
        {"travel not a number", Vector3f(0.0f, 0.1f, 0.0f), 0.4f, nan},
        {"travel infinite", Vector3f(0.0f, 0.1f, 0.0f), 0.4f, -inf},
    };
    Zelva::GameObject* floorObject = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
    AddComponent<BoxCollider>(floorObject)->SetSize(Vector3f(40.0f, 1.0f, 40.0f));
    Activate(floorObject);
    std::vector<WheelCollider*> wheels;
    NewCar(Vector3f(0.0f, 1.2f, 0.0f), FourCorners(), &wheels, 1500.0f);
    WheelCollider& wheel = *wheels[0];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wheel.SetCenter(c.center);
        wheel.SetRadius(c.radius);
        wheel.SetSuspensionDistance(c.distance);
        wheel.CheckConsistency();
        const bool centreFinite =
            std::isfinite(c.center.x) && std::isfinite(c.center.y) && std::isfinite(c.center.z);
        EXPECT_EQ(wheel.GetCenter(), centreFinite ? c.center : Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(wheel.GetRadius(), std::isfinite(c.radius) ? c.radius : 0.5f);
        EXPECT_EQ(wheel.GetSuspensionDistance(), std::isfinite(c.distance) ? c.distance : 0.3f);
        // As a load does after the check: the stored values reach the vehicle again.
        wheel.AwakeFromLoad(kDidLoadFromDisk);
        objtest::LoggedMessages().clear();
        for (int step = 0; step < 5; ++step)
            Manager().FixedUpdate();
        EXPECT_EQ(CountLoggedContaining("invalid argument"), 0u);
    }
}

// A light body (1 kg, a rigid body's default, or 10 kg) on the default wheels, and a heavy car
// on springs of 10^7, stand on their wheels: a spring stiffer than one step can follow acts as
// stiff as it can, rather than throwing the car off the floor.
TEST_F(WheelColliderTest, ALightCarOrAStiffSpringStandsOnItsWheels)
{
    const struct
    {
        const char* name;
        float mass;
        float spring; // 0: the default
    } cases[] = {
        {"1 kg", 1.0f, 0.0f},
        {"10 kg", 10.0f, 0.0f},
        {"1200 kg on springs of 10^7", 1200.0f, 1e7f},
    };
    NewLongFloor();
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        float highest = 0.0f;
    };
    std::vector<Car> cars(std::size(cases));
    for (size_t i = 0; i < cars.size(); ++i)
    {
        Car& car = cars[i];
        // Set down 5 cm below where its springs hold it.
        car.body = NewCar(Vector3f(-60.0f + 30.0f * float(i), 1.2f, 0.0f), FourCorners(), &car.wheels,
                          cases[i].mass);
        for (WheelCollider* wheel : car.wheels)
        {
            wheel->SetRadius(0.4f);
            if (cases[i].spring > 0.0f)
            {
                JointSpring spring = wheel->GetSuspensionSpring();
                spring.spring = cases[i].spring;
                wheel->SetSuspensionSpring(spring);
            }
        }
    }
    for (int step = 0; step < 300; ++step)
    {
        Manager().FixedUpdate();
        for (Car& car : cars)
            car.highest = std::max(car.highest, car.body->GetPosition().y);
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Car& car = cars[i];
        const Vector3f v = car.body->GetVelocity();
        EXPECT_LT(car.highest, 1.6f) << "thrown up";
        EXPECT_NEAR(car.body->GetPosition().y, 1.25f, 0.02f);
        EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.01f);
        for (WheelCollider* wheel : car.wheels)
            EXPECT_TRUE(wheel->IsGrounded());
    }
}

// A wheel disabled for a while, then enabled again, on a parked car and on a car driven with
// 300 N m on every wheel: it touches down afresh, its first force near its share of the weight,
// rather than answering, as a compression speed, how far its corner sank on three wheels.
TEST_F(WheelColliderTest, AWheelEnabledAgainTouchesDownAfresh)
{
    const struct
    {
        const char* name;
        float motor;
    } cases[] = {{"parked", 0.0f}, {"driven", 300.0f}};
    NewLongFloor();
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
        float firstForce = 0.0f;
    };
    std::vector<Car> cars(std::size(cases));
    for (size_t i = 0; i < cars.size(); ++i)
        cars[i].body = NewHeavyCar(-60.0f + 40.0f * float(i), 1.25f, 4500.0f, cars[i].wheels);
    for (int step = 0; step < 300; ++step)
    {
        for (size_t i = 0; i < cars.size(); ++i)
        {
            for (WheelCollider* wheel : cars[i].wheels)
                wheel->SetMotorTorque(step >= 100 ? cases[i].motor : 0.0f);
            if (step == 150)
                cars[i].wheels[0]->SetEnabled(false);
            if (step == 200)
            {
                // Set up again, the wheel takes its torque anew.
                cars[i].wheels[0]->SetEnabled(true);
                cars[i].wheels[0]->SetMotorTorque(cases[i].motor);
            }
        }
        Manager().FixedUpdate();
        if (step == 200)
            for (Car& car : cars)
            {
                WheelHit hit;
                ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
                car.firstForce = hit.force;
            }
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Car& car = cars[i];
        // No more than its share of the weight and the spring fully compressed (0.15 of travel):
        // the corner sank while the car stood on three wheels, but the damper has no speed.
        const float weight = car.wheels[0]->GetSprungMass() * 9.81f;
        const float compressed = weight + car.wheels[0]->GetSuspensionSpring().spring * 0.15f;
        EXPECT_GT(car.firstForce, 0.5f * weight);
        EXPECT_LT(car.firstForce, compressed);
        for (WheelCollider* wheel : car.wheels)
            EXPECT_TRUE(wheel->IsGrounded());
        const Vector3f up = RotateVectorByQuat(car.body->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_GT(up.y, 0.995f) << "back on four wheels";
    }
}

// A motor or brake torque that is not a number, or is infinite, is taken as 0: the wheel keeps
// a finite spin and the car rolls on as its other controls say.
TEST_F(WheelColliderTest, ATorqueThatIsNotFiniteIsTakenAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float motor, brake;
    } cases[] = {
        {"motor not a number", nan, 0.0f},         {"motor infinite", infinity, 0.0f},
        {"motor minus infinite", -infinity, 0.0f}, {"brake not a number", 200.0f, nan},
        {"brake infinite", 200.0f, infinity},
    };
    NewLongFloor();
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
    };
    std::vector<Car> cars(std::size(cases));
    for (size_t i = 0; i < cars.size(); ++i)
        cars[i].body = NewHeavyCar(-80.0f + 35.0f * float(i), 1.25f, 4500.0f, cars[i].wheels);
    for (int step = 0; step < 100; ++step)
    {
        for (size_t i = 0; i < cars.size(); ++i)
            for (size_t w = 0; w < 4; ++w)
            {
                // Wheel 0 takes the row's torques; the others drive on.
                cars[i].wheels[w]->SetMotorTorque(w == 0 ? cases[i].motor : 200.0f);
                cars[i].wheels[w]->SetBrakeTorque(w == 0 ? cases[i].brake : 0.0f);
            }
        Manager().FixedUpdate();
    }
    for (size_t i = 0; i < cars.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const Car& car = cars[i];
        WheelCollider& wheel = *car.wheels[0];
        EXPECT_EQ(wheel.GetMotorTorque(), std::isfinite(cases[i].motor) ? cases[i].motor : 0.0f);
        EXPECT_EQ(wheel.GetBrakeTorque(), 0.0f);
        EXPECT_TRUE(std::isfinite(wheel.GetRpm()));
        EXPECT_GT(wheel.GetRpm(), 0.0f) << "rolls with the car";
        const Vector3f v = car.body->GetVelocity();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_GT(v.z, 1.0f) << "driven on by the other wheels";
    }
}
