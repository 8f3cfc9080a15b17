/*
 * Caches one collision value per grid cell and dominant direction axis, in a hash map keyed by a
 * 64-bit hash. Store and Lookup both go through ComputeKey, so a lookup has to pass the cell size
 * used when storing. The map is given just the hash, so inputs with equal hashes share an entry.
 */
#include "Runtime/Foundation/Containers/ParticleCollisionCache.h"

#include "Runtime/FoundationHash/MurmurHash.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Rounds toward minus infinity; values outside the 32-bit range and NaN give INT32_MIN, the
// value the processor's own conversion yields for them.
int32_t FloorToInt32(double quotient)
{
    const float rounded = std::floor(static_cast<float>(quotient));
    // Negated so that NaN, which fails both comparisons, also returns here; the cast below is
    // undefined outside this range.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}
} // namespace

ParticleCollisionCache::ParticleCollisionCache(MemLabelId label) : m_Map(label)
{
    m_Map.set_empty_key(EmptyKey());
    m_Map.set_deleted_key(DeletedKey());
}

void ParticleCollisionCache::ComputeCell(const Vector3f& position, float cellSize, int32_t cell[3])
{
    cell[0] = FloorToInt32(static_cast<double>(position.x) / static_cast<double>(cellSize));
    // Cells are four times as tall in y: with cellSize 0.5, y = 3 gives 3 / 2 = 1.5, cell 1.
    cell[1] = FloorToInt32(static_cast<double>(position.y) / static_cast<double>(4.0f * cellSize));
    cell[2] = FloorToInt32(static_cast<double>(position.z) / static_cast<double>(cellSize));
}

uint32_t ParticleCollisionCache::DirectionCode(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    // Ties go to x, then y: (-2, 2, 0) gives 1, and so does the zero vector.
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return direction.y > 0.0f ? 2u : 3u;
    return direction.z > 0.0f ? 4u : 5u;
}

uint64_t ParticleCollisionCache::ComputeKey(const Vector3f& position, const Vector3f& direction,
                                            float cellSize)
{
    int32_t cell[3];
    ComputeCell(position, cellSize, cell);
    unsigned char bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    return MurmurHash64A(bytes, sizeof(bytes), kSeed) ^ static_cast<uint64_t>(DirectionCode(direction));
}

uint64_t ParticleCollisionCache::EmptyKey()
{
    const Vector3f v(FLT_MAX, FLT_MAX, FLT_MAX);
    return ComputeKey(v, v, 1.0f);
}

uint64_t ParticleCollisionCache::DeletedKey()
{
    // FLT_MIN is the smallest positive normal float, so each quotient floors to 0 and the
    // three-way tie goes to positive x, code 0.
    const Vector3f v(FLT_MIN, FLT_MIN, FLT_MIN);
    return ComputeKey(v, v, 1.0f);
}

bool ParticleCollisionCache::Store(const Vector3f& position, const Vector3f& direction,
                                   const ParticleCollisionCacheValue& value, float cellSize)
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    // The reserved keys are keys of real cells (the deleted key is the cell at the origin
    // with a +x direction); entering one would corrupt the table, so it is not cached.
    if (key == m_Map.empty_key() || key == m_Map.deleted_key())
        return false;
    // Runs even when the key is present, so overwriting a value can also rebuild the table.
    m_Map.resize_delta(1);
    m_Map[key] = value;
    return true;
}

bool ParticleCollisionCache::Lookup(const Vector3f& position, const Vector3f& direction, float cellSize,
                                    ParticleCollisionCacheValue& value) const
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    if (key == m_Map.empty_key() || key == m_Map.deleted_key())
        return false;
    auto it = m_Map.find(key);
    if (it == m_Map.end())
        return false;
    // Written only on a hit; a miss leaves the caller's value as it was.
    value = it->second;
    return true;
}
