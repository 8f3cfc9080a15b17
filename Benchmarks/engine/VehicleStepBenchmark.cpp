// The vehicle step of 32 four-wheel cars on a floor (one batch of 128 suspension rays, then
// the vehicle update) against the same step with each ray cast singly through the scene, in
// the same run. Prints the ratio.

#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Physics/WheelCollider.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
// Sets up a grid of cars once and advances them in two ways. The batched function makes a single
// call into the engine's vehicle step, which finds the cars without being handed them. The other
// function redoes the work by hand: for each wheel it derives a ray from the actor pose and
// suspension data, casts it, stores the hit in the wheel's state, and then updates all vehicles
// together. Both act on the same bodies, and main compares their times.
constexpr int kCars = 32;
constexpr float kStep = 0.02f;

// Keeps the car bodies in creation order for the single-ray step, together with the friction table
// that its update call needs. The batched step uses neither.
struct Fixture
{
    std::vector<Rigidbody*> bodies;
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs* friction = nullptr;
    Fixture()
    {
        phystest::EnsurePhysics();
        // Call logging would otherwise add its own cost to the physics calls being timed.
        physx::PxSetCallLogEnabled(false);
        Zelva::GameObject* floor = phystest::NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f));
        // The box is centred on the origin and 1 high, so the surface the wheels meet lies at y
        // 0.5.
        phystest::AddComponent<BoxCollider>(floor)->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
        phystest::Activate(floor);
        // An 8 x 4 grid of cars, 4 apart, each at rest on four wheels.
        for (int i = 0; i < kCars; ++i)
        {
            // The remainder picks the column and the integer division the row: car 0 is at x -14,
            // z -6 and car 31 at x 14, z 6, which centres the grid on the floor.
            Zelva::GameObject* car =
                phystest::NewBody("car", Vector3f((i % 8) * 4.0f - 14.0f, 1.25f, (i / 8) * 4.0f - 6.0f));
            phystest::AddComponent<BoxCollider>(car)->SetSize(Vector3f(1.0f, 0.4f, 2.0f));
            Rigidbody* body = phystest::AddComponent<Rigidbody>(car);
            body->SetMass(1500.0f);
            for (int w = 0; w < 4; ++w)
            {
                // Bit 0 of w picks the side and bit 1 the end: wheel 0 is at x -0.6, z 0.7 and
                // wheel 3 at x 0.6, z -0.7, relative to the car.
                Zelva::GameObject* wheel = phystest::NewBody(
                    "wheel", Vector3f((w & 1) ? 0.6f : -0.6f, -0.2f, (w & 2) ? -0.7f : 0.7f), car);
                wheel->ActivateInternal(true);
                phystest::AddComponent<WheelCollider>(wheel)->SetRadius(0.4f);
            }
            // The car is activated last, once its body and all four wheels are in place.
            phystest::Activate(car);
            bodies.push_back(body);
        }
        // Room for one tyre type and one surface type.
        friction = physx::PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The registry's pre-filter shader as a scene query filter.
class WheelFilter : public physx::PxQueryFilterCallback
{
public:
    // Runs the same filter function as the registry, so both steps decide on shapes by the same
    // rule. A null shape returns 0, which means no hit.
    physx::PxU32 preFilter(const physx::PxFilterData& data, const physx::PxShape* shape,
                           const physx::PxRigidActor*, physx::PxU32& flags) override
    {
        return shape != nullptr ? WheelRaycastPreFilter(data, shape->getQueryFilterData(), nullptr, 0, flags)
                                : 0u;
    }
    // The rays below do not ask for post-filtering, so this is here because the interface requires
    // it.
    physx::PxU32 postFilter(const physx::PxFilterData&, const physx::PxLocationHit&) override
    {
        return physx::PxQueryHitType::eBLOCK;
    }
};

// Goes through the engine's own quaternion rotation; both types name their components x, y, z and
// w, so they are copied across one by one.
physx::PxVec3 Rotate(const physx::PxQuat& q, const physx::PxVec3& v)
{
    const Vector3f r = RotateVectorByQuat(Quaternionf(q.x, q.y, q.z, q.w), Vector3f(v.x, v.y, v.z));
    return physx::PxVec3(r.x, r.y, r.z);
}

// The suspension rays of every wheel cast one by one through the scene, then the update.
void StepWithSingleRays(Fixture& fixture)
{
    physx::PxScene* scene = GetPhysicsScene();
    WheelFilter filter;
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    std::vector<physx::PxVehicleWheelQueryResult> results;
    for (Rigidbody* body : fixture.bodies)
    {
        physx::PxVehicleNoDrive* vehicle = body->GetVehicle();
        physx::PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
        const physx::PxTransform pose = actor->getGlobalPose();
        // Wheel centre offsets are measured from the centre of mass, so its world position is
        // needed as the origin. The offsets themselves are turned by the actor's rotation.
        const physx::PxTransform mass = physx::PxTransformMultiply(pose, actor->getCMassLocalPose());
        const physx::PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
        for (physx::PxU32 w = 0; w < sim.getNbWheels(); ++w)
        {
            physx::PxVehicleWheelsDynData::Wheel& state = vehicle->mWheelsDynData.state(w);
            const float compression = sim.getSuspensionData(w).mMaxCompression;
            const float radius = sim.getWheelData(w).mRadius;
            const physx::PxVec3 travel = Rotate(pose.q, sim.getSuspTravelDirection(w));
            const physx::PxVec3 centre = Rotate(pose.q, sim.getWheelCentreOffset(w));
            // The ray starts above the wheel, at its top when fully compressed, by going back
            // against the travel direction. With compression 0.1, radius 0.4 and travel straight
            // down, that is 0.5 above the wheel centre.
            state.rayStart = physx::PxVec3(mass.p.x + centre.x - travel.x * (compression + radius),
                                           mass.p.y + centre.y - travel.y * (compression + radius),
                                           mass.p.z + centre.z - travel.z * (compression + radius));
            state.rayDirection = travel;
            // Reaches from that start to the bottom of the wheel at full droop. Continuing the
            // example with droop 0.1, the length is 0.1 + 0.1 + 0.8 = 1.0, which ends 0.5 below
            // the centre.
            state.rayLength = compression + sim.getSuspensionData(w).mMaxDroop + 2.0f * radius;
            physx::PxRaycastBuffer hit;
            // The pre-filter flag is required for the callback to be consulted; static and dynamic
            // actors are both searched.
            scene->raycast(
                state.rayStart, travel, state.rayLength, hit, physx::PxHitFlag::eDEFAULT,
                physx::PxQueryFilterData(sim.getSceneQueryFilterData(w), physx::PxQueryFlag::eSTATIC |
                                                                             physx::PxQueryFlag::eDYNAMIC |
                                                                             physx::PxQueryFlag::ePREFILTER),
                &filter);
            // Written on a miss as well, so a hit from an earlier step cannot linger in the
            // wheel's state.
            state.hit = hit.hasBlock;
            state.hitDistance = hit.block.distance;
            state.hitPoint = hit.block.position;
            state.hitNormal = hit.block.normal;
            state.hitShape = hit.block.shape;
            state.hitActor = hit.block.actor;
        }
        // Vehicles and results are matched by index in the update call, so both lists have to grow
        // together. The result buffer belongs to the body; the entry just points to it.
        vehicles.push_back(vehicle);
        physx::PxVehicleWheelQueryResult entry;
        entry.wheelQueryResults = body->GetWheelQueryResults();
        entry.nbWheelQueryResults = vehicle->getNbWheels();
        results.push_back(entry);
    }
    physx::PxVehicleUpdates(kStep, scene->getGravity(), *fixture.friction,
                            static_cast<physx::PxU32>(vehicles.size()), vehicles.data(), results.data());
}

void BM_VehicleStepBatched(benchmark::State& state)
{
    // Called for its side effect: the cars have to exist before the first step is timed.
    GetFixture();
    for (auto _ : state)
        VehicleStep(kStep);
    // Reports the wheel slots in use; 32 cars with four wheels each make 128.
    state.counters["rays"] = static_cast<double>(GetVehicleWheelSlotCount());
}

void BM_VehicleStepSingleRays(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
        StepWithSingleRays(fixture);
}

BENCHMARK(BM_VehicleStepBatched)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehicleStepSingleRays)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_VehicleStepBatched");
    auto base = reporter.functionTimes.find("BM_VehicleStepSingleRays");
    // Both times are needed, so a filtered run that leaves one out prints no ratio.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // A value of 0.8 prints as 0.800 (-20.0%), meaning the batch took a fifth less time.
        const double ratio = ours->second / base->second;
        std::printf("VehicleStepBatched / VehicleStepSingleRays: %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
