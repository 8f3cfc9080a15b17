#pragma once
// The process-wide registry of the kit vehicles that wheel colliders build on rigid bodies:
// the vehicles and their wheel query results by index (the vehicle number is index + 1), the
// vehicles whose shapes and wheel rays must be tagged with their number again, the total wheel
// slots (a multiple of 4), the batch query of the suspension rays (capacity 128 at first, then
// the wheel count + 32 whenever the wheels outgrow it) and the tyre friction table. The kit
// objects are made with the physics scene and released with it. Main thread only.

#include <cstdint>

namespace physx
{
class PxScene;
class PxShape;
class PxVehicleNoDrive;
struct PxWheelQueryResult;
struct PxFilterData;
} // namespace physx

// Appends the vehicle, marks it dirty and returns its index.
int AddVehicle(physx::PxVehicleNoDrive* vehicle, physx::PxWheelQueryResult* results, uint32_t wheelCount);
// Removes the vehicle at the index; the last vehicle moves into the freed index (its owner is
// told its new index).
void RemoveVehicle(physx::PxVehicleNoDrive* vehicle, int index);
void MarkVehicleDirty(int index);
// Every wheel result touching the shape touches nothing any more and is in the air.
void ForgetShapeInWheelResults(const physx::PxShape* shape);
// The fixed step's vehicle work: tags, batch capacity, suspension rays and the vehicle update.
void VehicleStep(float dt);

// The kit objects of the scene (the batch query and the friction table); the release also
// lets every vehicle go (its wheels leave it) and empties the registry.
void CreateVehicleRegistry(physx::PxScene& scene);
void ReleaseVehicleRegistry();

// The wheel rays' pre-filter: no hit on the own vehicle, without a collider, on triggers,
// ignored layers or colliders, or with collisions disabled; otherwise block (2).
uint32_t WheelRaycastPreFilter(physx::PxFilterData queryFilterData, physx::PxFilterData objectFilterData,
                               const void* constantBlock, uint32_t constantBlockSize, uint32_t& hitFlags);

// For tests and benchmarks.
int GetVehicleCount();
uint32_t GetVehicleWheelSlotCount();
uint32_t GetVehicleBatchCapacity();
physx::PxVehicleNoDrive* GetVehicleAt(int index);
