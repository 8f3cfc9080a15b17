/*
 * Keeps the vehicles of the physics scene in arrays addressed by index and steps them together.
 * Wheel colliders add and remove vehicles, which can change a vehicle's index, so what depends on
 * the index is marked dirty and renewed at the start of VehicleStep. That step then grows the ray
 * batch if the wheels outgrew it, casts the suspension rays, which WheelRaycastPreFilter screens
 * by the tags just written, and runs the vehicle update on the hits. CreateVehicleRegistry
 * supplies the scene, batch and friction table, without which no vehicle is updated.
 */
#include "Runtime/Physics/VehicleRegistry.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>
#include <new>
#include <vector>

using namespace physx;

namespace
{
const PxU32 kInitialBatchCapacity = 128;
const PxU32 kBatchHeadroom = 32;

// The batch query's memory: a header, then n raycast results and n raycast hits, 16-byte
// aligned under the physics label.
struct BatchBlock
{
    PxRaycastQueryResult* results;
    PxRaycastHit* hits;
    PxBatchQueryPreFilterShader shader;
    PxU32 capacity;
};

// Entry i of vehicles and entry i of results belong to the same vehicle, and PxVehicleUpdates
// receives both arrays side by side, so they must grow, shrink and move together.
struct Registry
{
    std::vector<PxVehicleNoDrive*> vehicles;
    std::vector<PxVehicleWheelQueryResult> results;
    // The indexes to tag again. A set bit in dirtyBits stops MarkVehicleDirty from listing an
    // index a second time, and clearing the bit cancels an entry without a search through this
    // list.
    std::vector<int> dirty;
    std::vector<bool> dirtyBits;
    // The sum of the vehicles' wheel counts, each rounded up to a multiple of 4.
    uint32_t wheelCount = 0;
    PxScene* scene = nullptr;
    BatchBlock* block = nullptr;
    PxBatchQuery* batch = nullptr;
    PxVehicleDrivableSurfaceToTireFrictionPairs* friction = nullptr;
};
Registry s_Registry;

size_t BlockHeader()
{
    // Rounds the header up to a multiple of 16 so that the results behind it keep the allocation's
    // alignment: 28 bytes would give (28 + 15) & ~15 = 32, and 32 stays 32.
    return (sizeof(BatchBlock) + 15u) & ~size_t(15u);
}

void FreeBatch()
{
    // The batch goes before the block because its buffers lie inside the block.
    if (s_Registry.batch != nullptr)
        s_Registry.batch->release();
    s_Registry.batch = nullptr;
    if (s_Registry.block != nullptr)
        free_alloc_internal(s_Registry.block, kMemPhysics);
    s_Registry.block = nullptr;
}

void MakeBatch(PxU32 capacity)
{
    // The old batch and block go before anything can fail, so both are null after an early return.
    // VehicleStep then finds no block and tries again in the next step.
    FreeBatch();
    if (s_Registry.scene == nullptr)
        return;
    const size_t bytes = BlockHeader() + capacity * (sizeof(PxRaycastQueryResult) + sizeof(PxRaycastHit));
    void* memory = malloc_internal(bytes, 16, kMemPhysics, 0, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    char* bytesStart = static_cast<char*>(memory);
    auto* block = static_cast<BatchBlock*>(memory);
    block->results = reinterpret_cast<PxRaycastQueryResult*>(bytesStart + BlockHeader());
    block->hits =
        reinterpret_cast<PxRaycastHit*>(bytesStart + BlockHeader() + capacity * sizeof(PxRaycastQueryResult));
    for (PxU32 i = 0; i < capacity; ++i)
    {
        // The memory is raw, so each element is constructed in place.
        new (&block->results[i]) PxRaycastQueryResult();
        new (&block->hits[i]) PxRaycastHit();
    }
    block->shader = &WheelRaycastPreFilter;
    block->capacity = capacity;
    s_Registry.block = block;
    PxBatchQueryDesc desc(capacity);
    desc.userRaycastResultBuffer = block->results;
    desc.userRaycastTouchBuffer = block->hits;
    desc.preFilterShader = block->shader;
    s_Registry.batch = PxCreateBatchQuery(*s_Registry.scene, desc);
}

// Bits 16-31 of word 2 take the vehicle number.
PxFilterData Tagged(PxFilterData data, int index)
{
    // The low 16 bits stay, as the pre-filter reads a flag there. Index 2 on a word of 0x10 gives
    // 0x00030010; the + 1 keeps tag 0 free for "no vehicle".
    data.word2 = (data.word2 & 0xFFFFu) | (static_cast<PxU32>(index + 1) << 16);
    return data;
}

void Retag(int index)
{
    PxVehicleNoDrive* vehicle = s_Registry.vehicles[index];
    if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
    {
        PxShape* shapes[8];
        const PxU32 total = actor->getNbShapes();
        // Fetches the shapes eight at a time: 20 shapes take rounds starting at 0, 8 and 16, the
        // last with four shapes.
        for (PxU32 start = 0; start < total; start += 8)
        {
            const PxU32 count = actor->getShapes(shapes, 8, start);
            for (PxU32 i = 0; i < count; ++i)
                shapes[i]->setQueryFilterData(Tagged(shapes[i]->getQueryFilterData(), index));
        }
    }
    // The rays need the same number as the body's shapes, since the pre-filter recognises the own
    // car by equal tags.
    PxVehicleWheelsSimData& wheels = *vehicle->mWheelsSimData;
    for (PxU32 w = 0; w < wheels.getNbWheels(); ++w)
        wheels.setSceneQueryFilterData(w, Tagged(wheels.getSceneQueryFilterData(w), index));
}
} // namespace

int AddVehicle(PxVehicleNoDrive* vehicle, PxWheelQueryResult* results, uint32_t wheelCount)
{
    // The vehicle need not have its actor yet: AddWheel calls this before the kit set-up because
    // it needs the index for the ray tags.
    const int index = static_cast<int>(s_Registry.vehicles.size());
    s_Registry.vehicles.push_back(vehicle);
    PxVehicleWheelQueryResult entry;
    entry.wheelQueryResults = results;
    entry.nbWheelQueryResults = wheelCount;
    s_Registry.results.push_back(entry);
    // Each vehicle takes whole groups of four slots: 5 wheels on top of 4 slots give (4 + 5 + 3) &
    // ~3 = 12.
    s_Registry.wheelCount = (s_Registry.wheelCount + wheelCount + 3u) & ~3u;
    MarkVehicleDirty(index);
    return index;
}

void RemoveVehicle(PxVehicleNoDrive* vehicle, int index)
{
    // The index has to hold this very vehicle; otherwise nothing is removed.
    if (index < 0 || index >= static_cast<int>(s_Registry.vehicles.size()) ||
        s_Registry.vehicles[index] != vehicle)
        return;
    const uint32_t wheels = s_Registry.results[index].nbWheelQueryResults;
    // Takes back exactly the rounded share: 12 slots less 5 wheels is 7, which & ~3 turns into the
    // 4 from before.
    s_Registry.wheelCount = s_Registry.wheelCount >= wheels ? (s_Registry.wheelCount - wheels) & ~3u : 0u;
    const int last = static_cast<int>(s_Registry.vehicles.size()) - 1;
    if (index != last)
    {
        s_Registry.vehicles[index] = s_Registry.vehicles[last];
        s_Registry.results[index] = s_Registry.results[last];
        // The moved vehicle's shapes and rays still carry its former number until the next step
        // tags them.
        MarkVehicleDirty(index);
        // The owner is reached through the actor, so a vehicle must have been set up on its body
        // before it can be told of a move.
        if (PxRigidDynamic* actor = s_Registry.vehicles[index]->getRigidDynamicActor())
            if (auto* owner = static_cast<Rigidbody*>(actor->userData))
                owner->SetVehicleIndex(index);
    }
    s_Registry.vehicles.pop_back();
    s_Registry.results.pop_back();
    // The last index is gone. Clearing its bit makes VehicleStep skip an entry still listed for
    // it, and lets a vehicle added at that index later be marked afresh.
    if (last < static_cast<int>(s_Registry.dirtyBits.size()))
        s_Registry.dirtyBits[last] = false;
}

void MarkVehicleDirty(int index)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= s_Registry.dirtyBits.size())
        s_Registry.dirtyBits.resize(static_cast<size_t>(index) + 1, false);
    if (s_Registry.dirtyBits[index])
        return;
    s_Registry.dirtyBits[index] = true;
    s_Registry.dirty.push_back(index);
}

void ForgetShapeInWheelResults(const PxShape* shape)
{
    // A null shape would match the wheels that touch nothing.
    if (shape == nullptr)
        return;
    for (const PxVehicleWheelQueryResult& entry : s_Registry.results)
        for (PxU32 i = 0; i < entry.nbWheelQueryResults; ++i)
        {
            PxWheelQueryResult& result = entry.wheelQueryResults[i];
            if (result.tireContactShape != shape)
                continue;
            // GetGroundHit reads the collider through the shape pointer, so it must not outlive
            // the shape. The air flag changes with it to keep IsGrounded in agreement.
            result.tireContactActor = nullptr;
            result.tireContactShape = nullptr;
            result.isInAir = true;
        }
    // The hit a wheel keeps until the next rays goes as well.
    for (PxVehicleNoDrive* vehicle : s_Registry.vehicles)
        for (PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
        {
            PxVehicleWheelsDynData::Wheel& state = vehicle->mWheelsDynData.state(i);
            if (state.hitShape == shape)
            {
                state.hit = false;
                state.hitShape = nullptr;
                state.hitActor = nullptr;
            }
        }
}

void VehicleStep(float dt)
{
    // Tags come before the rays, whose filter compares them. An index listed twice is handled once
    // because the first visit clears its bit, and an index past the end is skipped.
    for (int index : s_Registry.dirty)
        if (index < static_cast<int>(s_Registry.dirtyBits.size()) && s_Registry.dirtyBits[index])
        {
            s_Registry.dirtyBits[index] = false;
            if (index < static_cast<int>(s_Registry.vehicles.size()))
                Retag(index);
        }
    s_Registry.dirty.clear();
    std::fill(s_Registry.dirtyBits.begin(), s_Registry.dirtyBits.end(), false);

    // For example, 132 slots against a capacity of 128 make a batch for 164 rays; without a block
    // the new capacity is at least 128.
    if (s_Registry.block == nullptr || s_Registry.block->capacity < s_Registry.wheelCount)
        MakeBatch(std::max(s_Registry.wheelCount + kBatchHeadroom,
                           s_Registry.block == nullptr ? kInitialBatchCapacity : 0u));
    if (s_Registry.vehicles.empty() || s_Registry.batch == nullptr || s_Registry.scene == nullptr)
        return;
    const PxU32 count = static_cast<PxU32>(s_Registry.vehicles.size());
    PxVehicleSuspensionRaycasts(s_Registry.batch, count, s_Registry.vehicles.data(),
                                s_Registry.block->capacity, s_Registry.block->results);
    PxVehicleUpdates(dt, s_Registry.scene->getGravity(), *s_Registry.friction, count,
                     s_Registry.vehicles.data(), s_Registry.results.data());
}

void CreateVehicleRegistry(PxScene& scene)
{
    ReleaseVehicleRegistry();
    s_Registry.scene = &scene;
    s_Registry.vehicles.reserve(256);
    s_Registry.results.reserve(256);
    MakeBatch(kInitialBatchCapacity);
    // One surface type and one tyre type, with friction 1 between them; SetUpWheel gives its tyres
    // the matching type 0.
    s_Registry.friction = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    s_Registry.friction->setTypePairFriction(0, 0, 1.0f);
}

void ReleaseVehicleRegistry()
{
    // The owners let their vehicles go (their wheels leave them); a vehicle without an owner
    // is freed here.
    while (!s_Registry.vehicles.empty())
    {
        // Taking the last vehicle each time means that no other one has to move. The owner's
        // release may already have removed it, so the end of the list is looked at again before
        // freeing.
        const int index = static_cast<int>(s_Registry.vehicles.size()) - 1;
        PxVehicleNoDrive* vehicle = s_Registry.vehicles[index];
        PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
        auto* owner = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
        if (owner != nullptr && owner->GetVehicle() == vehicle)
            ReleaseVehicleOf(*owner);
        if (!s_Registry.vehicles.empty() && s_Registry.vehicles.back() == vehicle)
        {
            RemoveVehicle(vehicle, index);
            vehicle->free();
        }
    }
    s_Registry.dirty.clear();
    s_Registry.dirtyBits.clear();
    s_Registry.wheelCount = 0;
    FreeBatch();
    if (s_Registry.friction != nullptr)
        s_Registry.friction->release();
    s_Registry.friction = nullptr;
    s_Registry.scene = nullptr;
}

uint32_t WheelRaycastPreFilter(PxFilterData query, PxFilterData object, const void*, uint32_t, uint32_t&)
{
    // Tag 0 stands for no vehicle, so two untagged sides do not pass for the same car.
    const PxU32 ownTag = query.word2 >> 16;
    if (ownTag != 0 && ownTag == (object.word2 >> 16))
        return PxQueryHitType::eNONE;
    // A wheel that left its vehicle has blank filter data, put there by Cleanup, so its slot's ray
    // hits nothing.
    if (query.word1 == 0 && query.word3 == 0)
        return PxQueryHitType::eNONE;
    const Collider* collider = PhysicsManager::ColliderFromHandle(object.word1);
    if (collider != nullptr && collider->GetIsTrigger())
        return PxQueryHitType::eNONE;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int>(query.word0 & 0xFFu),
                                                               static_cast<int>(object.word0 & 0xFFu)))
        return PxQueryHitType::eNONE;
    if (PhysicsManager::IsPairIgnored(query, object))
        return PxQueryHitType::eNONE;
    if (((query.word2 | object.word2) & 0x10u) != 0)
        return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

int GetVehicleCount()
{
    return static_cast<int>(s_Registry.vehicles.size());
}
uint32_t GetVehicleWheelSlotCount()
{
    return s_Registry.wheelCount;
}
uint32_t GetVehicleBatchCapacity()
{
    return s_Registry.block != nullptr ? s_Registry.block->capacity : 0u;
}
PxVehicleNoDrive* GetVehicleAt(int index)
{
    return index >= 0 && index < GetVehicleCount() ? s_Registry.vehicles[index] : nullptr;
}
