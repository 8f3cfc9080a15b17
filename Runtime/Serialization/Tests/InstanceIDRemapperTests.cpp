#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace
{
typedef SerializedObjectIdentifier Id;

void ExpectMapsBack(const Remapper& remapper, int32_t instanceID, const Id& expected)
{
    Id identifier;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier)) << instanceID;
    EXPECT_EQ(identifier.serializedFileIndex, expected.serializedFileIndex) << instanceID;
    EXPECT_EQ(identifier.localIdentifierInFile, expected.localIdentifierInFile) << instanceID;
}
} // namespace

TEST(InstanceIDRemapper, HandsOutEvenIDsOncePerIdentifierAndMapsBothWays)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, 1)), 2);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, 7)), 4);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, 1)), 2);
    // Local IDs are ordered as signed 64-bit numbers and do not collide across files.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 1)), 6);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, -5)), 8);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, int64_t(1) << 40)), 10);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 10);
    EXPECT_EQ(remapper.GetMappedCount(), 5u);

    ExpectMapsBack(remapper, 2, Id(0, 1));
    ExpectMapsBack(remapper, 4, Id(0, 7));
    ExpectMapsBack(remapper, 6, Id(1, 1));
    ExpectMapsBack(remapper, 8, Id(0, -5));
    ExpectMapsBack(remapper, 10, Id(0, int64_t(1) << 40));

    Id identifier(3, 3);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(12, identifier));
    EXPECT_EQ(identifier.serializedFileIndex, -1);
    EXPECT_EQ(identifier.localIdentifierInFile, 0);

    // File index -1 names no file: 0, and nothing is mapped or counted.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(-1, 4)), 0);
    EXPECT_EQ(remapper.GetMappedCount(), 5u);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 10);
}

TEST(InstanceIDRemapper, ABatchOfOneFileGivesWhatSingleRequestsGiveInAnyOrder)
{
    // Each batch runs after the same earlier requests, once through the batch and once one by
    // one; both remappers must answer the same IDs and keep the same two-way maps.
    const std::vector<std::vector<int64_t>> batches = {
        {1, 2, 3, 4, 5},         // ascending, all new
        {1, 3, 5, 6, 8, 9},      // ascending, some mapped already
        {9, 2, 7, 1, 12, -4, 7}, // any order, a repeat
        {-3, 0, 3, 10, int64_t(1) << 40},
        {},
    };
    for (const std::vector<int64_t>& batch : batches)
    {
        Remapper single, batched;
        for (Remapper* remapper : {&single, &batched})
        {
            remapper->GetOrGenerateInstanceID(Id(2, 3));
            remapper->GetOrGenerateInstanceID(Id(1, 5));
            remapper->GetOrGenerateInstanceID(Id(1, 9));
            remapper->GetOrGenerateInstanceID(Id(0, 8));
        }
        std::vector<int32_t> expected;
        for (int64_t localID : batch)
            expected.push_back(single.GetOrGenerateInstanceID(Id(1, localID)));
        std::vector<int32_t> got(batch.size(), -1);
        const int32_t highestBefore = batched.GetHighestInstanceID();
        std::vector<uint8_t> generated(batch.size(), 7);
        batched.GetOrGenerateInstanceIDs(1, batch.data(), int(batch.size()), got.data(), generated.data());
        EXPECT_EQ(got, expected) << batch.size();
        // Marked where the ID was handed out: above the counter's value before the batch, at
        // its first place in the batch.
        for (size_t i = 0; i < batch.size(); ++i)
        {
            const bool first = std::find(got.begin(), got.begin() + i, got[i]) == got.begin() + i;
            EXPECT_EQ(generated[i], got[i] > highestBefore && first ? 1 : 0) << batch[i];
        }
        EXPECT_EQ(batched.GetHighestInstanceID(), single.GetHighestInstanceID());
        EXPECT_EQ(batched.GetMappedCount(), single.GetMappedCount());
        for (size_t i = 0; i < batch.size(); ++i)
            ExpectMapsBack(batched, got[i], Id(1, batch[i]));
        // Later single requests find what the batch entered.
        for (size_t i = 0; i < batch.size(); ++i)
            EXPECT_EQ(batched.GetOrGenerateInstanceID(Id(1, batch[i])), got[i]);
        EXPECT_EQ(batched.GetOrGenerateInstanceID(Id(2, 3)), single.GetOrGenerateInstanceID(Id(2, 3)));
    }

    // File -1 maps nothing; inside an open range the range's IDs come back unmapped.
    Remapper remapper;
    const int64_t locals[] = {1, 2};
    int32_t ids[2] = {-1, -1};
    remapper.GetOrGenerateInstanceIDs(-1, locals, 2, ids);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 0);
    ASSERT_TRUE(remapper.OpenPreallocatedRange(4, 1, 2));
    remapper.GetOrGenerateInstanceIDs(4, locals, 2, ids);
    EXPECT_EQ(ids[0], remapper.GetPreallocatedInstanceID(1));
    EXPECT_EQ(ids[1], remapper.GetPreallocatedInstanceID(2));
    EXPECT_EQ(remapper.GetMappedCount(), 0u);
    remapper.ClosePreallocatedRange();
    // The range's IDs were never mapped: afterwards the objects get mapped IDs.
    const int32_t mapped = remapper.GetOrGenerateInstanceID(Id(4, 1));
    EXPECT_GT(mapped, remapper.GetPreallocatedRangeEnd());
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
}

// A contiguous batch answers later look-ups of its file; a removed mapping is never answered
// from it again.
TEST(InstanceIDRemapper, ARemovedMappingIsNotAnsweredFromTheLastBatch)
{
    const int64_t locals[] = {10, 11, 12, 13};
    for (bool wholeFile : {false, true})
    {
        Remapper remapper;
        int32_t ids[4] = {};
        remapper.GetOrGenerateInstanceIDs(3, locals, 4, ids);
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 12)), ids[2]);
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 14)), ids[3] + 2) << "past the batch: mapped";
        std::vector<int32_t> dropped;
        if (wholeFile)
            remapper.RemoveCompleteSerializedFileIndex(3, dropped);
        else
            remapper.RemoveInstanceID(ids[2]);
        const int32_t again = remapper.GetOrGenerateInstanceID(Id(3, 12));
        EXPECT_NE(again, ids[2]);
        ExpectMapsBack(remapper, again, Id(3, 12));
        SerializedObjectIdentifier identifier;
        EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(ids[2], identifier));
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 11)) == ids[1], !wholeFile);
    }
}

// File index -1 is never answered from the run the last look-up found, whether that run was
// forgotten by a removal or not, and whether a range is open for another file.
TEST(InstanceIDRemapper, FileIndexMinusOneGivesZeroAfterAnyEarlierLookUp)
{
    for (bool removeFirst : {false, true})
        for (bool rangeOpen : {false, true})
        {
            Remapper remapper;
            const int32_t first = remapper.GetOrGenerateInstanceID(Id(3, 0));
            remapper.GetOrGenerateInstanceID(Id(3, 1));
            remapper.GetOrGenerateInstanceID(Id(3, 2));
            // Found again: the run of file 3 is the one remembered.
            EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 0)), first);
            if (removeFirst)
                remapper.RemoveInstanceID(first);
            if (rangeOpen)
            {
                ASSERT_TRUE(remapper.OpenPreallocatedRange(5, 0, 7));
            }
            const size_t mapped = remapper.GetMappedCount();
            for (int64_t local : {0, 1, 2, 5})
                EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(-1, local)), 0)
                    << "local " << local << (removeFirst ? ", after a removal" : "")
                    << (rangeOpen ? ", range open" : "");
            EXPECT_EQ(remapper.GetMappedCount(), mapped);
        }
}

TEST(InstanceIDRemapper, NodesComeFromTheRemapperPool)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetPool().GetBlockSize(), size_t(Remapper::kNodeBlockSize));
    EXPECT_EQ(remapper.GetPool().GetBubbleSize(), size_t(16384));
    EXPECT_EQ(remapper.GetPool().GetBubbleCount(), 0u);
    remapper.GetOrGenerateInstanceID(Id(0, 1));
    // Both maps' nodes (56 bytes on a 64-bit build) fit the pool's blocks.
    EXPECT_EQ(remapper.GetPool().GetBubbleCount(), 1u);
    EXPECT_EQ(remapper.GetPool().GetAllocLabel(), MemLabelId(kMemPoolAllocId));
}

TEST(InstanceIDRemapper, DoneLoadingManagersRaisesTheCounterOnlyWhenLower)
{
    objtest::EnsureClassTable();
    {
        PersistentManager manager;
        Remapper& remapper = manager.GetRemapper();
        remapper.SetHighestInstanceID(40);
        manager.DoneLoadingManagers();
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(2, 9)), 10002);
        EXPECT_EQ(manager.GetHighestInstanceID(), 10002);
    }
    {
        PersistentManager manager;
        manager.GetRemapper().SetHighestInstanceID(12000);
        manager.DoneLoadingManagers();
        EXPECT_EQ(manager.GetHighestInstanceID(), 12000);
        EXPECT_EQ(manager.GetRemapper().GetOrGenerateInstanceID(Id(2, 9)), 12002);
    }
}

TEST(InstanceIDRemapper, PreallocatedRangeAnswersWithoutMapEntries)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(100);
    ASSERT_TRUE(remapper.OpenPreallocatedRange(5, 0, 7));
    EXPECT_EQ(remapper.GetPreallocatedRangeStart(), 102);
    EXPECT_EQ(remapper.GetPreallocatedRangeEnd(), 116);
    EXPECT_EQ(remapper.GetPreallocatedFileIndex(), 5);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 116);

    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 3)), 108);
    EXPECT_EQ(remapper.GetPreallocatedInstanceID(3), 108);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 0)), 102);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 7)), 116);
    EXPECT_EQ(remapper.GetMappedCount(), 0u);
    ExpectMapsBack(remapper, 108, Id(5, 3));
    ExpectMapsBack(remapper, 116, Id(5, 7));
    // Other files still use the counter, past the range.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(4, 3)), 118);
    // A local ID beyond the range would land on the counter's next IDs: it is mapped instead.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 9)), 120);
    ExpectMapsBack(remapper, 120, Id(5, 9));
    // Removing a preallocated ID leaves the range alone.
    remapper.RemoveInstanceID(108);
    ExpectMapsBack(remapper, 108, Id(5, 3));

    remapper.ClosePreallocatedRange();
    EXPECT_FALSE(remapper.IsPreallocatedRangeOpen());
    EXPECT_EQ(remapper.GetPreallocatedRangeStart(), 0);
    EXPECT_EQ(remapper.GetPreallocatedRangeEnd(), 0);
    EXPECT_EQ(remapper.GetPreallocatedFileIndex(), -1);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 3)), 122);
    ExpectMapsBack(remapper, 122, Id(5, 3));
    Id identifier;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(108, identifier));
}

// Local IDs are 64-bit but instance IDs 32-bit: a range whose IDs would wrap is not opened.
TEST(InstanceIDRemapper, RangesThatWouldWrapAreRefused)
{
    const int64_t kLargest = std::numeric_limits<int32_t>::max();
    struct Case
    {
        int32_t counter;
        int64_t smallest;
        int64_t largest;
        bool opens;
        int32_t end;
    };
    const Case cases[] = {
        {100, 0, 7, true, 116},
        {100, 0, 0, true, 102},
        {100, 0, -1, true, 102},                                     // no local IDs: an empty range
        {100, -1, 7, false, 0},                                      // negative local ID
        {100, 0, int64_t(1) << 31, false, 0},                        // 2 x M alone passes 2^31
        {100, 0, (int64_t(1) << 32) + 3, false, 0},                  // low 32 bits would look small
        {100, 0, (kLargest - 102) / 2, true, int32_t(kLargest - 1)}, // the last range that fits
        {100, 0, (kLargest - 102) / 2 + 1, false, 0},
        {int32_t(kLargest - 1), 0, 0, false, 0}, // start itself would pass
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Remapper remapper;
        remapper.SetHighestInstanceID(c.counter);
        EXPECT_EQ(remapper.OpenPreallocatedRange(5, c.smallest, c.largest), c.opens) << c.largest;
        if (c.opens)
        {
            EXPECT_EQ(remapper.GetPreallocatedRangeEnd(), c.end);
            EXPECT_EQ(remapper.GetHighestInstanceID(), c.end);
            EXPECT_GT(remapper.GetOrGenerateInstanceID(Id(5, 0)), c.counter);
        }
        else
        {
            // Nothing changed; IDs come from the counter and stay positive and distinct.
            EXPECT_FALSE(remapper.IsPreallocatedRangeOpen());
            EXPECT_EQ(remapper.GetHighestInstanceID(), c.counter);
            if (c.counter < kLargest - 4)
            {
                const int32_t a = remapper.GetOrGenerateInstanceID(Id(5, c.largest));
                const int32_t b = remapper.GetOrGenerateInstanceID(Id(5, c.smallest));
                EXPECT_EQ(a, c.counter + 2);
                EXPECT_EQ(b, c.counter + 4);
                ExpectMapsBack(remapper, a, Id(5, c.largest));
            }
        }
    }
}

TEST(InstanceIDRemapper, RemovedIdentifiersGetFreshIDs)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, 1)), 2);
    remapper.RemoveInstanceID(2);
    remapper.RemoveInstanceID(2); // a second removal and an unknown ID are no-ops
    remapper.RemoveInstanceID(-44);
    Id identifier;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(2, identifier));
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(0, 1)), 4);
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
}

TEST(InstanceIDRemapper, RemovingAFileDropsExactlyItsMappings)
{
    Remapper remapper;
    const int32_t before = remapper.GetOrGenerateInstanceID(Id(2, std::numeric_limits<int64_t>::max()));
    const int32_t a = remapper.GetOrGenerateInstanceID(Id(3, std::numeric_limits<int64_t>::min()));
    const int32_t b = remapper.GetOrGenerateInstanceID(Id(3, 0));
    const int32_t c = remapper.GetOrGenerateInstanceID(Id(3, std::numeric_limits<int64_t>::max()));
    const int32_t after = remapper.GetOrGenerateInstanceID(Id(4, std::numeric_limits<int64_t>::min()));

    std::vector<int32_t> dropped = {77};
    remapper.RemoveCompleteSerializedFileIndex(3, dropped);
    std::sort(dropped.begin(), dropped.end());
    std::vector<int32_t> expected = {a, b, c, 77};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dropped, expected);

    Id identifier;
    for (int32_t id : {a, b, c})
        EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(id, identifier));
    ExpectMapsBack(remapper, before, Id(2, std::numeric_limits<int64_t>::max()));
    ExpectMapsBack(remapper, after, Id(4, std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(remapper.GetMappedCount(), 2u);
    // The counter never goes back.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 0)), after + 2);
}

TEST(InstanceIDRemapper, LoadedInstanceIDsOfAFileAreThoseAliveInTheObjectTable)
{
    objtest::EnsureClassTable();
    Remapper remapper;
    remapper.SetHighestInstanceID(20000);
    const int32_t alive = remapper.GetOrGenerateInstanceID(Id(6, 1));
    const int32_t notLoaded = remapper.GetOrGenerateInstanceID(Id(6, 2));
    const int32_t otherFile = remapper.GetOrGenerateInstanceID(Id(7, 1));
    Object* object =
        Object::Produce(objtest::TestThing::GetClassIDStatic(), alive, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    Object* other = Object::Produce(objtest::TestThing::GetClassIDStatic(), otherFile, kMemBaseObject,
                                    kCreateObjectDefault);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Object::IDToPointer(alive), object);

    std::set<int32_t> loaded = {5};
    remapper.GetAllLoadedInstanceIDsAtFileIndex(6, loaded);
    EXPECT_EQ(loaded, (std::set<int32_t>{5, alive}));
    EXPECT_EQ(loaded.count(notLoaded), 0u);
    Object::DestroyObjectLocked(object);
    Object::DestroyObjectLocked(other);
}

namespace
{
// The two-way table as plain maps of single mappings, to hold the remapper's answers against.
struct ModelRemapper
{
    std::map<std::pair<int32_t, int64_t>, int32_t> forward;
    std::map<int32_t, std::pair<int32_t, int64_t>> reverse;
    int32_t highest = 0;

    int32_t Get(int32_t file, int64_t localID)
    {
        auto found = forward.find({file, localID});
        if (found != forward.end())
            return found->second;
        highest += 2;
        forward[{file, localID}] = highest;
        reverse[highest] = {file, localID};
        return highest;
    }
    void Remove(int32_t instanceID)
    {
        auto found = reverse.find(instanceID);
        if (found == reverse.end())
            return;
        forward.erase(found->second);
        reverse.erase(found);
    }
    std::vector<int32_t> RemoveFile(int32_t file)
    {
        std::vector<int32_t> dropped;
        for (auto i = forward.begin(); i != forward.end();)
            if (i->first.first == file)
            {
                dropped.push_back(i->second);
                reverse.erase(i->second);
                i = forward.erase(i);
            }
            else
                ++i;
        return dropped;
    }
};
} // namespace

// Runs of mappings are split, shortened, re-keyed, extended and dropped by a long mixed
// sequence of requests; every answer, the dropped lists (in local-ID order) and both
// directions of every mapping must stay what plain single mappings give.
TEST(InstanceIDRemapper, MixedRequestsAnswerAsSingleMappingsDo)
{
    Remapper remapper;
    ModelRemapper model;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const int32_t file = int32_t(next(3));
        const int64_t localID = int64_t(next(40)) - 5;
        switch (next(6))
        {
        case 0:
        case 1:
            ASSERT_EQ(remapper.GetOrGenerateInstanceID(Id(file, localID)), model.Get(file, localID)) << step;
            break;
        case 2:
        {
            // A batch: ascending with gaps, or shuffled.
            std::vector<int64_t> locals;
            const int length = int(next(12));
            int64_t at = localID;
            for (int i = 0; i < length; ++i)
                locals.push_back(at += int64_t(next(3)));
            if (next(2) == 0)
                for (size_t i = locals.size(); i > 1; --i)
                    std::swap(locals[i - 1], locals[next(uint32_t(i))]);
            std::vector<int32_t> got(locals.size(), -1);
            remapper.GetOrGenerateInstanceIDs(file, locals.data(), int(locals.size()), got.data());
            for (size_t i = 0; i < locals.size(); ++i)
                ASSERT_EQ(got[i], model.Get(file, locals[i])) << step;
            break;
        }
        case 3:
        case 4:
        {
            // Remove a mapped ID (or, now and then, one never handed out).
            int32_t instanceID = int32_t(next(uint32_t(model.highest + 4)));
            if (!model.reverse.empty() && next(4) != 0)
            {
                auto pick = model.reverse.lower_bound(instanceID);
                instanceID = pick != model.reverse.end() ? pick->first : model.reverse.begin()->first;
            }
            remapper.RemoveInstanceID(instanceID);
            model.Remove(instanceID);
            break;
        }
        default:
            if (next(8) == 0)
            {
                std::vector<int32_t> dropped;
                remapper.RemoveCompleteSerializedFileIndex(file, dropped);
                ASSERT_EQ(dropped, model.RemoveFile(file)) << step;
            }
            break;
        }
        ASSERT_EQ(remapper.GetMappedCount(), model.reverse.size()) << step;
        ASSERT_EQ(remapper.GetHighestInstanceID(), model.highest) << step;
        if (step % 50 == 0 || step > 3900)
            for (int32_t instanceID = -2; instanceID <= model.highest + 2; ++instanceID)
            {
                Id identifier;
                auto found = model.reverse.find(instanceID);
                ASSERT_EQ(remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier),
                          found != model.reverse.end())
                    << step << " " << instanceID;
                if (found != model.reverse.end())
                {
                    ASSERT_EQ(identifier.serializedFileIndex, found->second.first) << instanceID;
                    ASSERT_EQ(identifier.localIdentifierInFile, found->second.second) << instanceID;
                }
            }
    }
    // The sequence really exercised runs longer than one.
    EXPECT_LT(remapper.GetRunCount(), remapper.GetMappedCount());
}

// A file handed out as a whole costs one run; a removal in its middle splits it in two and
// leaves every other mapping in place.
TEST(InstanceIDRemapper, AWholeFileIsOneRunAndARemovalSplitsIt)
{
    Remapper remapper;
    std::vector<int64_t> locals(1000);
    for (size_t i = 0; i < locals.size(); ++i)
        locals[i] = int64_t(i) + 1;
    std::vector<int32_t> ids(locals.size());
    remapper.GetOrGenerateInstanceIDs(7, locals.data(), int(locals.size()), ids.data());
    EXPECT_EQ(remapper.GetRunCount(), 1u);
    EXPECT_EQ(remapper.GetMappedCount(), 1000u);
    // Single requests for the next local IDs extend it.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(7, 1001)), ids.back() + 2);
    EXPECT_EQ(remapper.GetRunCount(), 1u);

    remapper.RemoveInstanceID(ids[499]);
    EXPECT_EQ(remapper.GetRunCount(), 2u);
    Id identifier;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(ids[499], identifier));
    for (size_t i : {size_t(0), size_t(498), size_t(500), size_t(999)})
    {
        ExpectMapsBack(remapper, ids[i], Id(7, locals[i]));
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(7, locals[i])), ids[i]);
    }
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(7, 500)), ids.back() + 4) << "removed: a fresh ID";
}
