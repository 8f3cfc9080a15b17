#pragma once
// The particle system's collision cache: collision results keyed by a position cell and the
// dominant axis of a direction, in a dense hash map with 64-bit keys.

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

// What the particle code stores per cell and direction; kept and returned unchanged.
struct ParticleCollisionCacheValue
{
    float record[4]; // the 16-byte collision record
    uint32_t word;
    uint32_t reference;
};

class ParticleCollisionCache
{
public:
    // Seed of the key hash: 0xdeadbeef in the high half, 409413374 in the low half.
    static constexpr uint64_t kSeed = (0xdeadbeefull << 32) | 0x186726feull;

    explicit ParticleCollisionCache(MemLabelId label = MemLabelId(kMemParticlesId));

    // Cell of a position: x and z divided by the cell size, y by four times it, each rounded
    // toward minus infinity. A quotient outside the 32-bit range (or not a number) gives
    // INT32_MIN.
    static void ComputeCell(const Vector3f& position, float cellSize, int32_t cell[3]);
    // 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z for the component of largest magnitude (x first,
    // ties to the earlier axis; a zero component counts as negative).
    static uint32_t DirectionCode(const Vector3f& direction);
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize);

    // Stores the value, overwriting one already stored for the same cell and direction.
    // Returns false when the key equals one of the table's two reserved keys; such a cell
    // and direction is never cached (a look-up then misses).
    bool Store(const Vector3f& position, const Vector3f& direction, const ParticleCollisionCacheValue& value,
               float cellSize);
    // The stored value, or false when there is none.
    bool Lookup(const Vector3f& position, const Vector3f& direction, float cellSize,
                ParticleCollisionCacheValue& value) const;

    size_t size() const { return m_Map.size(); }
    void clear() { m_Map.clear(); }

    static uint64_t EmptyKey();
    static uint64_t DeletedKey();

private:
    // The high 32 bits of the key select the bucket.
    struct KeyHash
    {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key >> 32); }
    };

    dense_hash_map<uint64_t, ParticleCollisionCacheValue, KeyHash> m_Map;
};
