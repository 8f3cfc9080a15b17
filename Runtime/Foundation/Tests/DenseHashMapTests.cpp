#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/Foundation/Containers/ParticleCollisionCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Identity hash so that probe positions are predictable.
struct IdentityHash
{
    size_t operator()(int key) const { return static_cast<size_t>(static_cast<unsigned>(key)); }
};

typedef dense_hash_map<int, int, IdentityHash> IntMap;

void MakeKeys(IntMap& map)
{
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
}
} // namespace

TEST(DenseHashMap, MinBucketsFollowsTheHalfFullRule)
{
    struct Case
    {
        size_t elements, wanted, expected;
    } cases[] = {{0, 0, 32},   {15, 0, 32}, {16, 0, 64},    {31, 0, 64},
                 {32, 0, 128}, {0, 33, 64}, {0, 1000, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IntMap::min_buckets(c.elements, c.wanted)) << c.elements << " " << c.wanted;
}

TEST(DenseHashMap, SeventeenthInsertGrowsTo64Buckets)
{
    IntMap map;
    MakeKeys(map);
    EXPECT_EQ(32u, map.bucket_count());
    EXPECT_EQ(16u, map.enlarge_threshold());
    EXPECT_EQ(6u, map.shrink_threshold());
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(map.insert(std::make_pair(i * 7, i)).second);
    EXPECT_EQ(32u, map.bucket_count());
    map.insert(std::make_pair(1000, 99));
    EXPECT_EQ(64u, map.bucket_count());
    EXPECT_EQ(32u, map.enlarge_threshold());
    EXPECT_EQ(17u, map.size());
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(map.end(), map.find(i * 7));
    EXPECT_EQ(99, map.find(1000)->second);
}

TEST(DenseHashMap, DuplicateInsertKeepsFirstValue)
{
    IntMap map;
    MakeKeys(map);
    EXPECT_TRUE(map.insert(std::make_pair(5, 1)).second);
    std::pair<IntMap::iterator, bool> again = map.insert(std::make_pair(5, 2));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(1, again.first->second);
    map[5] = 3;
    EXPECT_EQ(3, map.find(5)->second);
    EXPECT_EQ(1u, map.size());
}

TEST(DenseHashMap, EraseAndReinsertKeepEveryKeyFindable)
{
    // Keys 0, 32, 64 ... all start at bucket 0, so they share one probe chain; erasing from
    // the middle of the chain must not hide the keys behind it.
    IntMap map;
    MakeKeys(map);
    for (int i = 0; i < 10; ++i)
        map.insert(std::make_pair(i * 32, i));
    EXPECT_EQ(1u, map.erase(3 * 32));
    EXPECT_EQ(0u, map.erase(3 * 32));
    EXPECT_EQ(1u, map.num_deleted());
    for (int i = 0; i < 10; ++i)
    {
        if (i == 3)
            EXPECT_EQ(map.end(), map.find(i * 32));
        else
            ASSERT_NE(map.end(), map.find(i * 32)) << i;
    }
    // A new key of the same chain takes the deleted bucket.
    map.insert(std::make_pair(100 * 32, 100));
    EXPECT_EQ(0u, map.num_deleted());
    map.insert(std::make_pair(3 * 32, 33));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i == 3 ? 33 : i, map.find(i * 32)->second);
    EXPECT_EQ(100, map.find(100 * 32)->second);
    EXPECT_EQ(11u, map.size());
}

// An insertion takes the first deleted bucket of its key's probe sequence, else the empty
// bucket that ends it; iteration (bucket order) shows where each key went. Keys 0, 32, 64 ...
// share one chain of buckets 0, 1, 3, 6, 10, 15 ... in the 32-bucket table.
TEST(DenseHashMap, InsertTakesTheFirstFreeBucketOfItsProbeSequence)
{
    struct Case
    {
        std::vector<int> erased;
        std::vector<int> inserted;
        std::vector<int> bucketOrder;
    } cases[] = {
        // The two deleted buckets of the chain, first the earlier one.
        {{32, 96}, {320, 352}, {0, 320, 64, 352, 128, 160}},
        // No deleted bucket on the chain: the empty one after its end.
        {{}, {320}, {0, 32, 64, 96, 128, 160, 320}},
        // A key present already keeps its bucket and value; the deleted bucket stays free.
        {{64}, {0, 320}, {0, 32, 320, 96, 128, 160}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        IntMap map;
        MakeKeys(map);
        for (int i = 0; i < 6; ++i)
            map.insert(std::make_pair(i * 32, i));
        for (int key : c.erased)
            EXPECT_EQ(1u, map.erase(key));
        for (int key : c.inserted)
            map.insert(std::make_pair(key, key == 0 ? 99 : key));
        std::vector<int> order;
        for (IntMap::const_iterator it = map.begin(); it != map.end(); ++it)
            order.push_back(it->first);
        EXPECT_EQ(c.bucketOrder, order) << c.inserted.front();
        EXPECT_EQ(0, map.find(0)->second);
        EXPECT_EQ(c.bucketOrder.size(), map.size());
    }
}

// Keys entered with their hash given (insert_hashed) are found by the plain look-up, also
// across the growths the insertions trigger, and a key present already is refused.
TEST(DenseHashMap, InsertWithAGivenHashIsFoundByThePlainLookUp)
{
    for (int count : {10, 17, 1000})
    {
        IntMap map;
        MakeKeys(map);
        for (int i = 0; i < count; ++i)
        {
            map.prefetch_hashed(IdentityHash()(i * 5));
            EXPECT_TRUE(map.insert_hashed(std::make_pair(i * 5, i), IdentityHash()(i * 5)).second) << i;
        }
        EXPECT_FALSE(map.insert_hashed(std::make_pair(0, 7), IdentityHash()(0)).second);
        EXPECT_EQ(size_t(count), map.size());
        EXPECT_EQ(IntMap::min_buckets(size_t(count), 0), map.bucket_count());
        for (int i = 0; i < count; ++i)
        {
            IntMap::iterator it = map.find(i * 5);
            ASSERT_NE(map.end(), it) << count << " " << i;
            EXPECT_EQ(i, it->second);
        }
    }
}

TEST(DenseHashMap, ChurnAgainstReference)
{
    IntMap map;
    MakeKeys(map);
    bool present[500] = {};
    unsigned state = 12345;
    for (int step = 0; step < 20000; ++step)
    {
        state = state * 1103515245u + 12345u;
        int key = static_cast<int>((state >> 8) % 500);
        if ((state >> 20) & 1)
        {
            map[key] = key * 2;
            present[key] = true;
        }
        else
        {
            EXPECT_EQ(present[key] ? 1u : 0u, map.erase(key));
            present[key] = false;
        }
    }
    size_t expected = 0;
    for (int key = 0; key < 500; ++key)
    {
        expected += present[key];
        IntMap::iterator it = map.find(key);
        ASSERT_EQ(present[key], it != map.end()) << key;
        if (present[key])
        {
            EXPECT_EQ(key * 2, it->second);
        }
    }
    EXPECT_EQ(expected, map.size());
    size_t iterated = 0;
    for (IntMap::const_iterator it = map.begin(); it != map.end(); ++it)
        ++iterated;
    EXPECT_EQ(expected, iterated);
}

TEST(DenseHashMap, ShrinksAfterErasuresAtTheNextInsert)
{
    IntMap map;
    MakeKeys(map);
    for (int i = 0; i < 500; ++i)
        map.insert(std::make_pair(i, i));
    ASSERT_EQ(1024u, map.bucket_count());
    for (int i = 10; i < 500; ++i)
        map.erase(i);
    EXPECT_EQ(1024u, map.bucket_count()); // erasing never rebuilds
    map.insert(std::make_pair(5000, 1));
    // 10 live entries: halving goes on while the count stays above 32, down to the floor of 32.
    EXPECT_EQ(32u, map.bucket_count());
    EXPECT_EQ(11u, map.size());
    EXPECT_EQ(0u, map.num_deleted());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i, map.find(i)->second);

    IntMap larger;
    MakeKeys(larger);
    for (int i = 0; i < 500; ++i)
        larger.insert(std::make_pair(i, i));
    for (int i = 60; i < 500; ++i)
        larger.erase(i);
    larger.insert(std::make_pair(5000, 1));
    // 60 live: 512 -> 256 (60 >= 51.2 stops); the result must keep 60 >= 0.2 * count.
    EXPECT_EQ(256u, larger.bucket_count());
}

// Making room for a batch after most entries were erased gives the table that shrinking
// first and then growing gives, entry for entry and in the same bucket order, whether the
// batch brings it back to its old size (rebuilt into the same array), keeps it shrunk or
// grows it past the old size.
TEST(DenseHashMap, RoomForABatchAfterErasuresMatchesShrinkThenGrow)
{
    struct Case
    {
        size_t batch;
        size_t buckets;
    };
    for (const Case& c : {Case{490, 1024}, Case{300, 1024}, Case{5, 32}, Case{40, 128}, Case{2000, 4096}})
    {
        IntMap batched;
        IntMap stepped;
        for (IntMap* map : {&batched, &stepped})
        {
            MakeKeys(*map);
            // Keys 32 apart share a home bucket in every table up to 32 buckets.
            for (int i = 0; i < 500; ++i)
                map->insert(std::make_pair(i * 32, i));
            for (int i = 0; i < 500; ++i)
                if (i % 50 != 0)
                    map->erase(i * 32);
            ASSERT_EQ(1024u, map->bucket_count());
        }
        batched.resize(batched.size() + c.batch);
        stepped.resize(stepped.size()); // the shrink alone
        stepped.resize(stepped.size() + c.batch);
        SCOPED_TRACE(c.batch);
        EXPECT_EQ(c.buckets, batched.bucket_count());
        EXPECT_EQ(stepped.bucket_count(), batched.bucket_count());
        EXPECT_EQ(0u, batched.num_deleted());
        ASSERT_EQ(10u, batched.size());
        std::vector<std::pair<int, int>> inBatched(batched.begin(), batched.end());
        std::vector<std::pair<int, int>> inStepped(stepped.begin(), stepped.end());
        EXPECT_EQ(inStepped, inBatched);
        for (int i = 0; i < 500; i += 50)
            EXPECT_EQ(i, batched.find(i * 32)->second);
        for (size_t i = 0; i < c.batch; ++i)
            batched.insert(std::make_pair(100000 + int(i), 0));
        EXPECT_EQ(c.buckets, batched.bucket_count()); // the batch fits without another rebuild
    }
}

// Rounds of "load a batch, erase most of it" as a scene unload and reload does: the room made
// for each batch empties the array in place around the few live entries, which here sit next
// to one another (identity hash, neighbouring keys), several to a block of buckets. Contents
// and insert results follow a reference map; bucket order follows a twin table that shrinks
// and grows in two steps.
TEST(DenseHashMap, BatchesAfterMassErasuresAgainstReference)
{
    struct Case
    {
        int batch;     // keys entered per round
        int keepEvery; // a run of `keepRun` keys is kept out of every `keepEvery`
        int keepRun;
    };
    for (const Case& c : {Case{400, 97, 3}, Case{2000, 50, 4}, Case{3000, 500, 1}})
    {
        SCOPED_TRACE(c.batch);
        IntMap map;
        IntMap stepped;
        MakeKeys(map);
        MakeKeys(stepped);
        std::map<int, int> reference;
        for (int round = 0; round < 4; ++round)
        {
            // Each round's keys overlap the previous round's: some are live, some erased.
            const int first = round * c.batch / 2;
            map.resize(map.size() + size_t(c.batch));
            stepped.resize(stepped.size());
            stepped.resize(stepped.size() + size_t(c.batch));
            EXPECT_EQ(stepped.bucket_count(), map.bucket_count()) << round;
            EXPECT_EQ(0u, map.num_deleted()) << round;
            for (int key = first; key < first + c.batch; ++key)
            {
                const bool inserted = reference.insert(std::make_pair(key, round)).second;
                ASSERT_EQ(inserted, map.insert(std::make_pair(key, round)).second) << round << " " << key;
                stepped.insert(std::make_pair(key, round));
            }
            ASSERT_EQ(reference.size(), map.size()) << round;
            for (int key = first; key < first + c.batch; ++key)
                if (key % c.keepEvery >= c.keepRun)
                {
                    EXPECT_EQ(reference.erase(key), map.erase(key)) << round << " " << key;
                    stepped.erase(key);
                }
            ASSERT_EQ(reference.size(), map.size()) << round;
            std::map<int, int> contents(map.begin(), map.end());
            EXPECT_EQ(reference, contents) << round;
            std::vector<std::pair<int, int>> inMap(map.begin(), map.end());
            std::vector<std::pair<int, int>> inStepped(stepped.begin(), stepped.end());
            EXPECT_EQ(inStepped, inMap) << round;
        }
    }
}

// insert_hashed_reserved gives what insert_hashed gives (insert results, bucket order, counts),
// with room made beforehand (the single walk, also over deleted buckets left on a chain) and
// without (pending erasures or a full table: the plain path, which shrinks or grows).
TEST(DenseHashMap, ReservedInsertMatchesInsertHashed)
{
    struct Case
    {
        const char* name;
        std::vector<int> erased; // of the keys 0, 32, 64 ... 32 * 11 entered first
        bool makeRoom;           // resize() for the inserted keys before entering them
        std::vector<int> inserted;
    } cases[] = {
        {"room, fresh chain", {}, true, {384, 416, 5, 37, 0}},
        {"room, deleted buckets on the chain", {32, 96, 160}, true, {384, 416, 64, 96}},
        {"erasures pending", {32, 96, 160}, false, {384, 96, 7}},
        {"room, key present", {}, true, {0, 352, 320}},
        {"no room: grows", {}, false, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntMap plain;
        IntMap reserved;
        for (IntMap* map : {&plain, &reserved})
        {
            MakeKeys(*map);
            for (int i = 0; i < 12; ++i)
                map->insert(std::make_pair(i * 32, i));
            for (int key : c.erased)
                EXPECT_EQ(1u, map->erase(key));
            if (c.makeRoom)
                map->resize(map->size() + c.inserted.size());
        }
        for (int key : c.inserted)
        {
            const std::pair<int, int> entry(key, key + 1000);
            const auto expected = plain.insert_hashed(entry, IdentityHash()(key));
            const auto got = reserved.insert_hashed_reserved(entry, IdentityHash()(key));
            EXPECT_EQ(expected.second, got.second) << key;
            EXPECT_EQ(expected.first->second, got.first->second) << key;
        }
        EXPECT_EQ(plain.size(), reserved.size());
        EXPECT_EQ(plain.bucket_count(), reserved.bucket_count());
        EXPECT_EQ(plain.num_deleted(), reserved.num_deleted());
        std::vector<std::pair<int, int>> inPlain(plain.begin(), plain.end());
        std::vector<std::pair<int, int>> inReserved(reserved.begin(), reserved.end());
        EXPECT_EQ(inPlain, inReserved);
    }
}

TEST(DenseHashMap, CopyWithWantedBucketsDropsDeletedEntries)
{
    IntMap map;
    MakeKeys(map);
    for (int i = 0; i < 12; ++i)
        map.insert(std::make_pair(i, i + 1));
    map.erase(4);
    IntMap copy(map, 200);
    EXPECT_EQ(256u, copy.bucket_count());
    EXPECT_EQ(11u, copy.size());
    EXPECT_EQ(0u, copy.num_deleted());
    EXPECT_EQ(copy.end(), copy.find(4));
    EXPECT_EQ(12, copy.find(11)->second);
    IntMap assigned;
    assigned = map;
    EXPECT_EQ(11u, assigned.size());
    EXPECT_EQ(1, assigned.find(0)->second);
}

TEST(DenseHashMap, OwningValuesAreReleased)
{
    dense_hash_map<int, std::string, IdentityHash> map;
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    for (int i = 0; i < 100; ++i)
        map[i] = std::string(40, static_cast<char>('a' + i % 26));
    for (int i = 0; i < 90; ++i)
        map.erase(i);
    map[1000] = "x";
    EXPECT_EQ(std::string(40, 'a' + 95 % 26), map.find(95)->second);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(32u, map.bucket_count());
}

TEST(MurmurHash64A, DependsOnEveryByteSeedAndLength)
{
    const unsigned char bytes[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const uint64_t base = MurmurHash64A(bytes, 12, 42);
    EXPECT_EQ(base, MurmurHash64A(bytes, 12, 42));
    EXPECT_NE(base, MurmurHash64A(bytes, 12, 43));
    EXPECT_NE(base, MurmurHash64A(bytes, 11, 42));
    EXPECT_NE(base, MurmurHash64A(bytes, 13, 42));
    for (int i = 0; i < 12; ++i)
    {
        unsigned char changed[12];
        std::memcpy(changed, bytes, sizeof(changed));
        changed[i] ^= 0x40;
        EXPECT_NE(base, MurmurHash64A(changed, 12, 42)) << i;
    }
    // Unaligned input hashes the same as aligned input.
    alignas(8) unsigned char shifted[16] = {};
    std::memcpy(shifted + 1, bytes, 12);
    EXPECT_EQ(base, MurmurHash64A(shifted + 1, 12, 42));
}

TEST(ParticleCollisionCache, CellsRoundDownAndTheVerticalCellIsFourTimesTaller)
{
    struct Case
    {
        Vector3f position;
        float size;
        int32_t x, y, z;
    } cases[] = {
        {Vector3f(0.5f, 0.5f, 0.5f), 1.0f, 0, 0, 0},
        {Vector3f(-0.5f, -0.5f, -0.5f), 1.0f, -1, -1, -1},
        {Vector3f(2.0f, 7.9f, 3.99f), 1.0f, 2, 1, 3},
        {Vector3f(2.0f, 8.0f, -4.0f), 2.0f, 1, 1, -2},
        {Vector3f(FLT_MAX, -FLT_MAX, 0.0f), 1.0f, INT32_MIN, INT32_MIN, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        int32_t cell[3];
        ParticleCollisionCache::ComputeCell(c.position, c.size, cell);
        EXPECT_EQ(c.x, cell[0]);
        EXPECT_EQ(c.y, cell[1]);
        EXPECT_EQ(c.z, cell[2]);
    }
}

TEST(ParticleCollisionCache, DirectionCodes)
{
    struct Case
    {
        Vector3f direction;
        uint32_t code;
    } cases[] = {
        {Vector3f(1, 0, 0), 0}, {Vector3f(-1, 0, 0), 1},    {Vector3f(0, 2, 1), 2}, {Vector3f(0, -2, 1), 3},
        {Vector3f(0, 1, 3), 4}, {Vector3f(0.5f, 0, -3), 5}, {Vector3f(1, 1, 0), 0}, {Vector3f(1, 0.5f, 0), 0},
        {Vector3f(0, 1, 1), 2}, {Vector3f(0, 0, 0), 1},     {Vector3f(0, 0, 1), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, ParticleCollisionCache::DirectionCode(c.direction))
            << c.direction.x << "," << c.direction.y << "," << c.direction.z;
}

TEST(ParticleCollisionCache, KeysSplitByCellAndDirection)
{
    const Vector3f p(3.2f, 1.0f, -7.5f);
    const Vector3f q(3.9f, 3.9f, -7.1f); // same cell as p for size 1
    EXPECT_EQ(ParticleCollisionCache::ComputeKey(p, Vector3f(1, 1, 0), 1.0f),
              ParticleCollisionCache::ComputeKey(p, Vector3f(1, 0.5f, 0), 1.0f));
    EXPECT_EQ(ParticleCollisionCache::ComputeKey(p, Vector3f(0, 1, 0), 1.0f),
              ParticleCollisionCache::ComputeKey(q, Vector3f(0, 1, 0), 1.0f));
    EXPECT_NE(ParticleCollisionCache::ComputeKey(p, Vector3f(1, 0, 0), 1.0f),
              ParticleCollisionCache::ComputeKey(q, Vector3f(0, 1, 0), 1.0f));
    EXPECT_NE(ParticleCollisionCache::ComputeKey(p, Vector3f(1, 0, 0), 1.0f),
              ParticleCollisionCache::ComputeKey(p, Vector3f(1, 0, 0), 0.5f));
    // The direction only changes the low bits; the bucket hash (high half) is the cell's.
    const uint64_t a = ParticleCollisionCache::ComputeKey(p, Vector3f(1, 0, 0), 1.0f);
    const uint64_t b = ParticleCollisionCache::ComputeKey(p, Vector3f(0, 0, -1), 1.0f);
    EXPECT_EQ(a >> 32, b >> 32);
    EXPECT_EQ(5u, (a ^ b) & 0xFFFFFFFFu);
    EXPECT_NE(ParticleCollisionCache::EmptyKey(), ParticleCollisionCache::DeletedKey());
}

TEST(ParticleCollisionCache, StoreOverwritesAndLookupMisses)
{
    ParticleCollisionCache cache;
    ParticleCollisionCacheValue value = {{1.0f, 2.0f, 3.0f, 4.0f}, 0xABCDu, 77u};
    ParticleCollisionCacheValue out = {};
    EXPECT_FALSE(cache.Lookup(Vector3f(5, 5, 5), Vector3f(0, 1, 0), 1.0f, out));
    EXPECT_TRUE(cache.Store(Vector3f(5, 5, 5), Vector3f(0, 1, 0), value, 1.0f));
    ASSERT_TRUE(cache.Lookup(Vector3f(5.5f, 6, 5.5f), Vector3f(0, 2, 1), 1.0f, out));
    EXPECT_EQ(0, std::memcmp(&value, &out, sizeof(value)));
    EXPECT_FALSE(cache.Lookup(Vector3f(5, 5, 5), Vector3f(0, -1, 0), 1.0f, out));

    value.reference = 78u;
    EXPECT_TRUE(cache.Store(Vector3f(5, 5, 5), Vector3f(0, 1, 0), value, 1.0f));
    EXPECT_EQ(1u, cache.size());
    ASSERT_TRUE(cache.Lookup(Vector3f(5, 5, 5), Vector3f(0, 1, 0), 1.0f, out));
    EXPECT_EQ(78u, out.reference);

    for (int i = 0; i < 100; ++i)
        cache.Store(Vector3f(static_cast<float>(i), 0, 0), Vector3f(0, 0, -1), value, 1.0f);
    EXPECT_EQ(101u, cache.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(cache.Lookup(Vector3f(i + 0.5f, 0, 0), Vector3f(0, 0, -1), 1.0f, out)) << i;
}

TEST(ParticleCollisionCache, ReservedKeysAreNeverEntered)
{
    // The deleted key is the key of the cell at the origin with a +x direction, and the
    // empty key that of positions beyond the 32-bit cell range: neither may enter the table.
    ParticleCollisionCache cache;
    ParticleCollisionCacheValue value = {{1, 1, 1, 1}, 1u, 1u}, out = {};
    EXPECT_EQ(ParticleCollisionCache::DeletedKey(),
              ParticleCollisionCache::ComputeKey(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), 1.0f));
    EXPECT_FALSE(cache.Store(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), value, 1.0f));
    EXPECT_FALSE(cache.Store(Vector3f(1e30f, 1e30f, 1e30f), Vector3f(1, 0, 0), value, 1.0f));
    EXPECT_EQ(0u, cache.size());
    EXPECT_FALSE(cache.Lookup(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), 1.0f, out));
    // The neighbouring directions of the same cell are cached normally.
    EXPECT_TRUE(cache.Store(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1, 0, 0), value, 1.0f));
    EXPECT_TRUE(cache.Lookup(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1, 0, 0), 1.0f, out));
}
