/*
 * Finds duplicate vertices with a chained hash table built as it goes: each vertex looks up its
 * position's bucket, walks the chain of vertices already kept, and either maps to a match or is
 * kept and linked in. The input checks run before the first write, so refused arrays stay as they
 * were. Indices are rewritten last, once the remap is complete.
 */
#include "Runtime/Foundation/Utilities/VertexWeld.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t WeldFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Only the low bits pick a bucket, and floats such as 1.0 have zeros there, so the shifts fold
// higher bits down.
uint32_t WeldPositionHash(const Vector3f& p)
{
    uint32_t m = (WeldFloatBits(p.y) * 11u + WeldFloatBits(p.x) - WeldFloatBits(p.z) * 17u) & 0x7FFFFFFFu;
    m = (((m >> 10) ^ m) >> 12) ^ m;
    return m;
}

bool WeldSameSkin(const BoneInfluence& a, const BoneInfluence& b)
{
    // The negated <= makes a NaN weight count as different.
    for (int l = 0; l < 4; ++l)
        if (!(std::fabs(a.weight[l] - b.weight[l]) <= 0.000001f) || a.boneIndex[l] != b.boneIndex[l])
            return false;
    return true;
}

constexpr size_t kMaxWeldVertices = 65536;
} // namespace

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence, 16>& skin,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    const bool hasSkin = !skin.empty();
    if (n > kMaxWeldVertices || (hasSkin && skin.size() != n))
        return false;
    for (uint16_t index : indices)
        if (index >= n)
            return false;

    // A power of two lets a mask pick the bucket: 5 vertices give 8 buckets, 0 give 1.
    size_t bucketCount = 1;
    while (bucketCount < n)
        bucketCount <<= 1;
    dynamic_array<int32_t> buckets(bucketCount, -1, kMemTempAlloc);
    dynamic_array<int32_t> next(n, -1, kMemTempAlloc);
    remap.resize_uninitialized(n);

    // Kept vertex k is written to slot k <= j, so the compaction works in place; when every
    // vertex is unique each one is written onto itself.
    size_t k = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f p = positions[j];
        const size_t bucket = WeldPositionHash(p) & (bucketCount - 1);
        int32_t match = -1;
        // Links are slots of kept vertices, all below k, so skin[o] is already compacted data.
        for (int32_t o = buckets[bucket]; o != -1; o = next[o])
        {
            const Vector3f& q = positions[o];
            if (q.x == p.x && q.y == p.y && q.z == p.z && (!hasSkin || WeldSameSkin(skin[j], skin[o])))
            {
                match = o;
                break;
            }
        }
        if (match >= 0)
        {
            remap[j] = uint16_t(match);
            continue;
        }
        // For positions A, B, A, C the remap becomes 0, 1, 0, 2 and k ends at 3.
        remap[j] = uint16_t(k);
        positions[k] = p;
        if (hasSkin)
            skin[k] = skin[j];
        next[k] = buckets[bucket];
        buckets[bucket] = int32_t(k);
        ++k;
    }
    if (k == n)
        return false;

    positions.resize_uninitialized(k);
    if (hasSkin)
        skin.resize_uninitialized(k);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap)
{
    dynamic_array<BoneInfluence, 16> noSkin(kMemDynamicArray);
    return WeldVertexArray(positions, noSkin, indices, remap);
}
