#include "Runtime/Serialization/IntegrationTable.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Any distinct addresses serve as the records' objects: the table never dereferences them.
Object* FakeObject(int32_t instanceID)
{
    return reinterpret_cast<Object*>(uintptr_t(0x10000) + uintptr_t(uint32_t(instanceID)) * 16);
}

IntegrationRecord Record(int32_t instanceID)
{
    IntegrationRecord record;
    record.instanceID = instanceID;
    record.object = FakeObject(instanceID);
    return record;
}

// Every held ID is found with its own record, nothing else is found, and a walk visits each
// record once.
void ExpectHolds(IntegrationTable& table, const std::map<int32_t, bool>& expected, int32_t from, int32_t to)
{
    size_t held = 0;
    for (int32_t id = from; id <= to; ++id)
    {
        const bool present = expected.count(id) != 0;
        IntegrationRecord* record = table.Find(id);
        ASSERT_EQ(record != nullptr, present) << id;
        if (record != nullptr)
        {
            EXPECT_EQ(record->instanceID, id);
            EXPECT_EQ(record->object, FakeObject(id));
            EXPECT_EQ(record->loaded, expected.at(id)) << id;
            ++held;
        }
    }
    EXPECT_EQ(table.Size(), held);
    EXPECT_EQ(table.Empty(), held == 0);
    std::map<int32_t, int> visits;
    table.ForEach([&visits](IntegrationRecord& record) { ++visits[record.instanceID]; });
    EXPECT_EQ(visits.size(), held);
    for (const auto& visit : visits)
        EXPECT_EQ(visit.second, 1) << visit.first;
}
} // namespace

// A batch's records in the flat array and others in the hash map answer alike: inserting,
// finding, changing, erasing and walking; the array is given up when its last record goes.
TEST(IntegrationTable, FlatRunAndHashMapAnswerAlike)
{
    IntegrationTable table((MemLabelId(kMemSerializationId)));
    table.Reserve(4);
    table.Insert(Record(101)); // an odd ID in the hash map, next to the run's even IDs
    table.Insert(Record(90));
    ASSERT_TRUE(table.ReserveRun(100, 10)); // 100, 102, ..., 118
    // A second run while the first holds records, or one over an ID the hash map holds, is refused.
    table.Insert(Record(104));
    EXPECT_FALSE(table.ReserveRun(200, 5));

    std::map<int32_t, bool> expected = {{101, false}, {90, false}, {104, false}};
    for (int32_t id : {100, 118, 120, 98, 110})
    {
        table.Insert(Record(id));
        expected[id] = false;
    }
    table.Find(118)->loaded = true;
    table.Find(90)->loaded = true;
    expected[118] = expected[90] = true;
    ExpectHolds(table, expected, 80, 130);

    for (int32_t id : {104, 90, 111, 118})
    {
        table.Erase(id);
        expected.erase(id);
    }
    ExpectHolds(table, expected, 80, 130);
    // The run's last records go: its IDs are kept in the hash map from then on.
    table.Erase(100);
    table.Erase(110);
    expected.erase(100);
    expected.erase(110);
    ExpectHolds(table, expected, 80, 130);
    table.Insert(Record(112));
    expected[112] = false;
    ExpectHolds(table, expected, 80, 130);

    table.Clear();
    ExpectHolds(table, {}, 80, 130);
    // After the clear a run is accepted again, but not one over an ID the hash map holds.
    table.Insert(Record(7));
    EXPECT_FALSE(table.ReserveRun(7, 1));
    EXPECT_TRUE(table.ReserveRun(100, 10));
    table.Insert(Record(112));
    ExpectHolds(table, {{7, false}, {112, false}}, 0, 130);
}

// A large run used out of order: an ID far ahead before earlier ones, the walk in between.
// Slots never entered hold nothing, also when a second run takes storage that the first one
// left full of records.
TEST(IntegrationTable, LargeRunUsedOutOfOrderHoldsOnlyItsRecords)
{
    IntegrationTable table((MemLabelId(kMemSerializationId)));
    constexpr int32_t kFirst = 1000;
    constexpr size_t kSlots = 5000;
    const int32_t last = kFirst + 2 * int32_t(kSlots - 1);
    // Each round's IDs in the order entered; the walk is checked after each one. The second
    // round leaves out the first one's IDs, whose records the reused storage may still show.
    const std::vector<int32_t> rounds[] = {{kFirst + 6000, kFirst + 2, kFirst, last},
                                           {kFirst + 4, last - 2, kFirst + 9000}};
    for (const std::vector<int32_t>& ids : rounds)
    {
        ASSERT_TRUE(table.ReserveRun(kFirst, kSlots));
        std::map<int32_t, bool> expected;
        for (int32_t id : ids)
        {
            table.Insert(Record(id));
            expected[id] = false;
            std::vector<int32_t> walked, ascending;
            table.ForEach([&walked](IntegrationRecord& record) { walked.push_back(record.instanceID); });
            for (const auto& entry : expected)
                ascending.push_back(entry.first);
            EXPECT_EQ(walked, ascending) << id;
        }
        ExpectHolds(table, expected, kFirst - 10, last + 10);
        // Dropped with its records in place.
        table.Clear();
        ExpectHolds(table, {}, kFirst - 10, last + 10);
    }
}
