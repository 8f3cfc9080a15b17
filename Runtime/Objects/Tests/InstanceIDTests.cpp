/*
 * Checks how objects get their instance IDs, how the process-wide table maps an ID back to its
 * object, and what happens when the table has no answer. The object tests go through the static
 * functions of Object and share one ID counter and one table, so they compare loaded counts with a
 * starting value and destroy what they create. The table tests work on a private
 * InstanceIdToObjectPtrHashMap filled with made-up pointers, covering sizing, growth, erasing and
 * shrinking. The last group installs a recording persistent manager in place of the current one
 * and compares its call log with the calls a lookup, a destruction or a PPtr should cause.
 */
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace objtest;

namespace
{
class InstanceIDTest : public ::testing::Test
{
protected:
    // Objects here are produced from class numbers such as 14 and 18, so the class table has to
    // exist before the first Produce.
    void SetUp() override { EnsureClassTable(); }
    // Passing 0 as the ID asks for a fresh run-time ID, which is negative. In the default mode the
    // object is also entered in the table, so it must leave through a call that removes the entry;
    // objects made with kCreateObjectFromNonMainThread stay out of the table until registered.
    static Object* Make(ObjectCreationMode mode = kCreateObjectDefault)
    {
        return Object::Produce(14, 0, kMemBaseObject, mode);
    }
};

// Stands for objects in the table without allocating them.
Object* FakeObject(uintptr_t n)
{
    // Multiplying by 16 gives each n its own aligned address. Start n at 1: FakeObject(0) would be
    // null, which is also what Find returns for a missing key. The pointers may be compared but
    // not dereferenced.
    return reinterpret_cast<Object*>(n * 16);
}
} // namespace

// The counter starts fresh only in a process of the test's own (as CTest runs it; its name
// says so).
TEST_F(InstanceIDTest, RunTimeIDsStepDownAndJumpAfterManagersInItsOwnProcess)
{
    std::vector<Object*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Make());
    // Each new object takes the counter two lower, so three objects get -12, -14 and -16.
    EXPECT_EQ(made[0]->GetInstanceID(), -12);
    EXPECT_EQ(made[1]->GetInstanceID(), -14);
    EXPECT_EQ(made[2]->GetInstanceID(), -16);

    // Finishing the managers moves the counter from -16 to -10000 and the manager's highest ID to
    // 10000. The next object steps down from there and gets -10002.
    PersistentManager manager;
    manager.DoneLoadingManagers();
    EXPECT_EQ(manager.GetHighestInstanceID(), 10000);
    made.push_back(Make());
    EXPECT_EQ(made.back()->GetInstanceID(), -10002);

    // Already past -10000: a second call leaves the counter alone.
    Object::DoneLoadingManagers();
    made.push_back(Make());
    EXPECT_EQ(made.back()->GetInstanceID(), -10004);
    for (Object* object : made)
        Object::DestroyObjectLocked(object);
}

TEST_F(InstanceIDTest, LookupsAndRegistration)
{
    // 0 means no object, while -1 and -2 are the table's own empty and deleted markers. None of
    // them may come back as an entry.
    EXPECT_EQ(Object::IDToPointer(0), nullptr);
    EXPECT_EQ(Object::IDToPointer(-1), nullptr);
    EXPECT_EQ(Object::IDToPointer(-2), nullptr);
    // Other tests run in the same process may share the table, so counts are checked as
    // differences from this value.
    const int before = Object::GetLoadedObjectCount();

    Object* first = Make();
    const int32_t id = first->GetInstanceID();
    EXPECT_EQ(Object::IDToPointer(id), first);
    EXPECT_EQ(Object::IDToPointerNoThreadCheck(id), first);
    EXPECT_EQ(Object::IDToPointerThreadSafe(id), first);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);
    EXPECT_TRUE(InstanceIDIsAvailable(id));
    EXPECT_EQ(LoadOrResolveInstanceID(id, false), first);
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(id, true), first);
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(id, false), first);

    // Entering an ID that is present keeps the first object.
    Object* second = Object::Produce(14, id, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(second, nullptr);
    Object::RegisterInstanceID(second);
    Object::InsertObjectInMap(second);
    EXPECT_EQ(Object::IDToPointer(id), first);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);
    Object::FinishDestroy(second); // never entered: only the second phase applies

    // This removes the table entry as well as the object. The ID is negative, so once the entry is
    // gone the persistent manager cannot supply an object for it either.
    Object::DestroyObjectLocked(first);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_FALSE(InstanceIDIsAvailable(id));
    EXPECT_EQ(ReadObjectFromPersistentManager(id), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(0), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}

// A small batch takes the plain loop, a large one is entered in the table's slot order:
// both leave the same table. Among objects sharing an ID the first in the batch keeps it,
// and the marker keys are refused; either makes the answer false.
TEST_F(InstanceIDTest, RegisteringABatchEntersEveryObjectAndKeepsTheFirstOfAnID)
{
    // The two sizes drive the two ways of entering a batch. The two flags are combined differently
    // for each size, so the two answers of the registration call are checked independently of each
    // other.
    struct Case
    {
        const char* name;
        size_t count;
        bool withClashAndMarker;
        // One object's expected ID is not its own.
        bool oneExpectedIDDiffers;
    };
    const Case cases[] = {{"small, unique", 5, false, false},
                          {"small, clash and marker key", 5, true, true},
                          {"large, unique", 20000, false, true},
                          {"large, clash and marker key", 20000, true, false}};
    // The IDs run on across the cases, from 1200000002 in steps of two, so no case reuses an ID of
    // an earlier one. They are positive and cannot meet run-time IDs; the roughly 40000 steps stay
    // far below the int32_t limit.
    int32_t nextID = 1200000000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int before = Object::GetLoadedObjectCount();
        std::vector<Object*> batch;
        for (size_t i = 0; i < c.count; ++i)
        {
            nextID += 2;
            batch.push_back(Object::Produce(14, nextID, kMemBaseObject, kCreateObjectFromNonMainThread));
            ASSERT_NE(batch.back(), nullptr);
        }
        std::vector<Object*> refused;
        if (c.withClashAndMarker)
        {
            // A later object with the ID of one in the middle, and one carrying the empty key.
            refused.push_back(Object::Produce(14, batch[c.count / 2]->GetInstanceID(), kMemBaseObject,
                                              kCreateObjectFromNonMainThread));
            refused.push_back(Object::Produce(14, -1, kMemBaseObject, kCreateObjectFromNonMainThread));
            // The duplicate goes directly behind the object whose ID it shares. With a count of 5
            // the original is at index 2, the duplicate at 3 and the marker-key object at 6.
            // Entering in slot order must still respect batch order between equal IDs, or the
            // duplicate would win.
            batch.insert(batch.begin() + std::ptrdiff_t(c.count / 2) + 1, refused[0]);
            batch.push_back(refused[1]);
        }
        std::vector<int32_t> expectedIDs;
        for (Object* object : batch)
            expectedIDs.push_back(object->GetInstanceID());
        // The changed position holds an ordinary object in both cases that use it: index 5 of 7 in
        // the small clash case, index 19998 of 20000 in the large unique one. A differing expected
        // ID only turns idsAsExpected false; the object is still entered under its own ID, as the
        // count below confirms.
        if (c.oneExpectedIDDiffers)
            expectedIDs[batch.size() - 2] += 2;
        bool registered = false;
        // Starts as the opposite of the expected answer, so the check fails if the call leaves it
        // unwritten.
        bool idsAsExpected = !c.oneExpectedIDDiffers;
        {
            // RegisterInstanceIDsNoLock leaves locking to its caller, so the creation mutex is
            // held around it. The inner scope releases it before the lookups and the destruction
            // that follow.
            Mutex::AutoLock lock(GetObjectCreationMutex());
            registered = Object::RegisterInstanceIDsNoLock(batch.data(), batch.size(), expectedIDs.data(),
                                                           &idsAsExpected);
        }
        EXPECT_EQ(registered, !c.withClashAndMarker);
        EXPECT_EQ(idsAsExpected, !c.oneExpectedIDDiffers);
        EXPECT_EQ(Object::GetLoadedObjectCount(), before + int(c.count));
        // Counts the accepted objects that their own ID leads back to. An object displaced by its
        // duplicate would leave the total one short.
        size_t found = 0;
        for (Object* object : batch)
            if (std::find(refused.begin(), refused.end(), object) == refused.end() &&
                Object::IDToPointer(object->GetInstanceID()) == object)
                ++found;
        EXPECT_EQ(found, c.count);
        EXPECT_EQ(Object::IDToPointer(-1), nullptr);
        for (Object* object : refused)
            Object::FinishDestroy(object); // never entered: only the second phase applies
        // The refused objects are already destroyed, but their pointers are still in the batch.
        // The search compares addresses only, so they are skipped without being touched or
        // destroyed a second time.
        for (Object* object : batch)
            if (std::find(refused.begin(), refused.end(), object) == refused.end())
                Object::DestroyObjectLocked(object);
        EXPECT_EQ(Object::GetLoadedObjectCount(), before);
    }
}

TEST_F(InstanceIDTest, ANewIDForAnObjectInTheTableGivesUpItsOldEntry)
{
    const int before = Object::GetLoadedObjectCount();
    Object* object = Make();
    const int32_t first = object->GetInstanceID();
    // The object is already in the table, so its entry has to move to the new ID: one object, one
    // entry. If the old entry stayed, destroying the object under its second ID would leave the
    // first one pointing at freed memory.
    Object::AllocateAndAssignInstanceID(object);
    const int32_t second = object->GetInstanceID();
    EXPECT_NE(second, first);
    EXPECT_EQ(Object::IDToPointer(first), nullptr) << "the old ID no longer names the object";
    EXPECT_EQ(Object::IDToPointer(second), object);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);
    Object::DestroyObjectLocked(object);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before) << "nothing left behind for the searches to meet";
}

TEST_F(InstanceIDTest, CheckInstanceIDsLoadedClearsLoadedEntries)
{
    Object* loaded = Object::Produce(14, 0, kMemBaseObject, kCreateObjectDefault);
    // The array is edited in place: an ID whose object is in the table becomes 0, the others keep
    // their value and position. Here only the middle ID is loaded, so {5, id, 7} becomes {5, 0,
    // 7}.
    int32_t ids[] = {5, loaded->GetInstanceID(), 7};
    Object::CheckInstanceIDsLoaded(ids, 3);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 7);
    Object::DestroyObjectLocked(loaded);
}

TEST_F(InstanceIDTest, SearchesByClass)
{
    Object* a = Make();
    Object* b = Make();
    // An explicit positive ID stands for an object from a file. It sorts after the run-time IDs,
    // which are negative and fall with each creation, so b comes before a.
    Object* fromFile = Object::Produce(14, 20, kMemBaseObject, kCreateObjectDefault);
    Object* extension = Object::Produce(18, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(extension, nullptr);

    // The 77 already in the vector shows that results are added to the existing content and that
    // sorting covers the whole vector. The exact lists hold only if no other test has left an
    // object of these classes in the table.
    std::vector<int32_t> ids = {77};
    Object::FindInstanceIDsOfType(14, ids, true);
    EXPECT_EQ(ids, (std::vector<int32_t>{b->GetInstanceID(), a->GetInstanceID(), 20, 77}));
    std::vector<int32_t> sortedAll;
    // Class 14 derives from class 18, so a search for 18 also returns the objects of class 14,
    // while the search for 14 above leaves the extension out.
    Object::FindInstanceIDsOfType(18, sortedAll, true);
    EXPECT_EQ(sortedAll,
              (std::vector<int32_t>{extension->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID(), 20}));

    std::vector<Object*> objects;
    Object::FindObjectsOfType(14, objects, true);
    EXPECT_EQ(objects, (std::vector<Object*>{b, a, fromFile}));

    std::vector<int32_t> multi;
    // The class list ends with -1. Three objects match both 14 and 18 and one matches 18 alone;
    // counting an object once per matching class would give 7 instead of 4.
    Object::FindInstanceIDsOfTypes(multi, 14, 18, -1); // each object once
    EXPECT_EQ(multi.size(), 4u);
    std::vector<Object*> none;
    Object::FindObjectsOfTypes(none, 4, 2, -1);
    EXPECT_TRUE(none.empty());

    EXPECT_TRUE(Object::FindAnyObjectOfType(14));
    EXPECT_FALSE(Object::FindAnyObjectOfType(2));
    EXPECT_FALSE(Object::FindAnyObjectOfType(999));
    for (Object* object : {a, b, fromFile, extension})
        Object::DestroyObjectLocked(object);
    EXPECT_FALSE(Object::FindAnyObjectOfType(14));
}

TEST_F(InstanceIDTest, ThreadSafeLookupWhileAnotherThreadCreates)
{
    // Readers under the lock while a writer creates and destroys objects (which may grow the
    // table); every found pointer is the object of its ID.
    std::vector<Object*> stable;
    for (int i = 0; i < 64; ++i)
        stable.push_back(Make());
    // Readers add mismatches to an atomic counter, which is checked once after they have been
    // joined.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                    for (Object* object : stable)
                        if (Object::IDToPointerThreadSafe(object->GetInstanceID()) != object)
                            ++wrong;
            });
    std::vector<Object*> churn;
    // Twenty rounds of 2000 creations and destructions keep entries coming and going around the 64
    // stable ones. The readers look up only the stable objects, which stay alive until the threads
    // are done.
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 2000; ++i)
            churn.push_back(Make());
        for (Object* object : churn)
            Object::DestroyObjectLocked(object);
        churn.clear();
    }
    // The readers use this function's locals by reference, so they must be stopped and joined
    // before the stable objects are destroyed and the locals go out of scope.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    for (Object* object : stable)
        Object::DestroyObjectLocked(object);
}

TEST(InstanceIdTable, SizingRule)
{
    // The result is a power of two, at least 32 and at least the second argument, with the count
    // below half of it. So 15 fits 32 slots, 16 already needs 64, and 65537 passes over 131072,
    // whose half is 65536, to 262144.
    EXPECT_EQ(InstanceIdToObjectPtrHashMap::min_buckets(0, 0), 32u);
    EXPECT_EQ(InstanceIdToObjectPtrHashMap::min_buckets(15, 0), 32u);
    EXPECT_EQ(InstanceIdToObjectPtrHashMap::min_buckets(16, 0), 64u);
    EXPECT_EQ(InstanceIdToObjectPtrHashMap::min_buckets(0, 0x20000), 0x20000u);
    EXPECT_EQ(InstanceIdToObjectPtrHashMap::min_buckets(65537, 0), 262144u);
    // Jenkins' integer hash of a few keys.
    EXPECT_EQ(InstanceIDHashFunctor()(0), 0x6B4ED927u);
    EXPECT_EQ(InstanceIDHashFunctor()(-12), 0x8A5E3B9Bu);
}

TEST(InstanceIdTable, StartsAt131072SlotsAndDoublesPastHalf)
{
    InstanceIdToObjectPtrHashMap table(0x20000);
    EXPECT_EQ(table.bucket_count(), 131072u);
    // The table may fill to half, 65536 of 131072. The shrink limit is a fifth, 26214.4 cut to
    // 26214.
    EXPECT_EQ(table.enlarge_threshold(), 65536u);
    EXPECT_EQ(table.shrink_threshold(), 26214u);
    for (int32_t i = 1; i <= 65536; ++i)
        ASSERT_TRUE(table.Insert(i, FakeObject(i)));
    EXPECT_EQ(table.bucket_count(), 131072u);
    // The 65536th entry only reached the limit; this one passes it and doubles the table. Every
    // key must survive the move to new slots.
    EXPECT_TRUE(table.Insert(65537, FakeObject(65537)));
    EXPECT_EQ(table.bucket_count(), 262144u);
    EXPECT_EQ(table.size(), 65537u);
    for (int32_t i = 1; i <= 65537; ++i)
        ASSERT_EQ(table.Find(i), FakeObject(i)) << i;
}

TEST(InstanceIdTable, EraseKeepsSizeUntilNextInsertThenShrinks)
{
    InstanceIdToObjectPtrHashMap table(32);
    for (int32_t i = 0; i < 1000; ++i)
        table.Insert(-12 - 2 * i, FakeObject(i + 1));
    const size_t grown = table.bucket_count();
    // 1000 entries are more than half of 1024 but less than half of 2048.
    EXPECT_EQ(grown, 2048u);
    for (int32_t i = 0; i < 995; ++i)
        ASSERT_TRUE(table.Erase(-12 - 2 * i));
    EXPECT_FALSE(table.Erase(-12));
    // Erasing only marks slots as deleted, so the slot count stays at 2048 while size drops to 5
    // and 995 marked slots remain. Erasing an absent key returns false and changes nothing.
    EXPECT_EQ(table.bucket_count(), grown);
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.num_deleted(), 995u);
    EXPECT_EQ(table.Find(-12), nullptr);

    // The next insert shrinks the table (never below 32 slots) and drops the deleted slots.
    EXPECT_TRUE(table.Insert(4, FakeObject(9999)));
    EXPECT_EQ(table.bucket_count(), 32u);
    EXPECT_EQ(table.num_deleted(), 0u);
    EXPECT_EQ(table.size(), 6u);
    // The survivors are the keys -2002 to -2010, which have been moved into the 32-slot table.
    for (int32_t i = 995; i < 1000; ++i)
        EXPECT_EQ(table.Find(-12 - 2 * i), FakeObject(i + 1));
    EXPECT_EQ(table.Find(4), FakeObject(9999));

    // Erase and re-insert of every key keeps them findable.
    for (int32_t i = 995; i < 1000; ++i)
    {
        table.Erase(-12 - 2 * i);
        // The new pointer differs from the old one, for instance FakeObject(1002) instead of
        // FakeObject(996) for key -2002, so a leftover old entry would show up in the lookups
        // below.
        EXPECT_TRUE(table.Insert(-12 - 2 * i, FakeObject(i + 7)));
    }
    for (int32_t i = 995; i < 1000; ++i)
        EXPECT_EQ(table.Find(-12 - 2 * i), FakeObject(i + 7));

    // The empty and deleted markers are never keys.
    EXPECT_FALSE(table.Insert(-1, FakeObject(1)));
    EXPECT_FALSE(table.Insert(-2, FakeObject(1)));
    EXPECT_EQ(table.Find(-1), nullptr);
}

namespace
{
// A persistent manager that records what the object model asks of it.
class RecordingPersistentManager : public PersistentManager
{
public:
    Object* LoadObjectByInstanceID(int32_t id) override
    {
        // Logged before the ID is compared, so requests that find nothing appear in the log too.
        calls.push_back("load:" + std::to_string(id));
        return id == fileID ? fileObject : nullptr;
    }
    Object* ReadObject(int32_t id) override
    {
        calls.push_back("read:" + std::to_string(id));
        return id == fileID ? fileObject : nullptr;
    }
    Object* FindPartiallyLoadedObject(int32_t id) override
    {
        calls.push_back("partial:" + std::to_string(id));
        return id == partialID ? fileObject : nullptr;
    }
    // Not logged, so availability checks leave no trace in the expected call lists.
    bool IsObjectAvailable(int32_t id) override { return id == fileID; }
    void RemoveObjectFromFileMapping(int32_t id, bool removeFromFile) override
    {
        calls.push_back("remove:" + std::to_string(id) + (removeFromFile ? ":file" : ":mapping"));
    }
    void InstanceIDToLocalSerializedObjectIdentifier(int32_t id,
                                                     LocalSerializedObjectIdentifier& out) override
    {
        out.localSerializedFileIndex = 3;
        // Widened before multiplying, because the product leaves the 32-bit range: ID 7 becomes
        // 7000000000. The reverse function divides by the same factor, so a value cut to 32 bits
        // on the way would not come back as 7.
        out.localIdentifierInFile = int64_t(id) * 1000000000LL;
    }
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& in,
                                                     int32_t& id) override
    {
        id = static_cast<int32_t>(in.localIdentifierInFile / 1000000000LL);
    }

    std::vector<std::string> calls;
    // Not owned: the test that sets it also destroys the object. The same object answers for
    // fileID and partialID.
    Object* fileObject = nullptr;
    int32_t fileID = 0;
    int32_t partialID = 0;
};

class PersistentLookupTest : public InstanceIDTest
{
protected:
    void SetUp() override
    {
        InstanceIDTest::SetUp();
        // The installed manager is process-wide and this one is a member of the fixture, so
        // TearDown must put the previous one back before the fixture is destroyed.
        m_Previous = SetPersistentManager(&manager);
    }
    void TearDown() override { SetPersistentManager(m_Previous); }
    RecordingPersistentManager manager;
    PersistentManager* m_Previous = nullptr;
};
} // namespace

TEST_F(PersistentLookupTest, FileIDsResolveThroughThePersistentManager)
{
    // Kept out of the table on purpose, since an object found there would be returned without
    // asking the manager.
    Object* notInTable = Object::Produce(14, 501, kMemBaseObject, kCreateObjectFromNonMainThread);
    manager.fileObject = notInTable;
    manager.fileID = 501;
    manager.partialID = 503;

    EXPECT_EQ(ReadObjectFromPersistentManager(501), notInTable);
    EXPECT_EQ(ReadObjectFromPersistentManager(-12), nullptr); // run-time IDs never load
    EXPECT_EQ(LoadOrResolveInstanceID(501, false), notInTable);
    EXPECT_EQ(LoadOrResolveInstanceID(501, true), notInTable);
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(503, true), notInTable);
    EXPECT_EQ(InstanceIDToObjectPartiallyLoadedThreadSafe(505, true), nullptr);
    EXPECT_TRUE(InstanceIDIsAvailable(501));
    EXPECT_FALSE(InstanceIDIsAvailable(505));
    // The flag of LoadOrResolveInstanceID picks the route: false loads, true reads. The second
    // load:501 shows that the first answer was not entered in the table, and -12 is missing
    // because it was turned away before reaching the manager.
    EXPECT_EQ(manager.calls,
              (std::vector<std::string>{"load:501", "load:501", "read:501", "partial:503", "partial:505"}));

    LocalSerializedObjectIdentifier identifier;
    InstanceIDToLocalSerializedObjectIdentifier(7, identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 3);
    EXPECT_EQ(identifier.localIdentifierInFile, 7000000000LL);
    int32_t back = 0;
    LocalSerializedObjectIdentifierToInstanceID(identifier, back);
    EXPECT_EQ(back, 7);
    Object::FinishDestroy(notInTable);
}

TEST_F(PersistentLookupTest, DestroyingDropsTheFileMapping)
{
    Object* persistent = Make();
    persistent->SetIsPersistent(true);
    // IDs are read before destruction, as the objects cannot be asked afterwards.
    const int32_t persistentID = persistent->GetInstanceID();
    Object::DestroySingleObject(persistent);

    Object* plain = Make();
    const int32_t plainID = plain->GetInstanceID();
    Object::DestroySingleObject(plain); // not persistent: the manager is not asked

    Object* byID = Make();
    const int32_t byIDValue = byID->GetInstanceID();
    Object::DestroyObjectByInstanceID(byIDValue);
    Object::DestroyObjectByInstanceID(999); // absent: the mapping is dropped all the same

    // DestroySingleObject asks for removal from the file as well, and only for a persistent
    // object. DestroyObjectByInstanceID drops just the mapping, whether or not the object is
    // persistent or even exists.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"remove:" + std::to_string(persistentID) + ":file",
                                                       "remove:" + std::to_string(byIDValue) + ":mapping",
                                                       "remove:999:mapping"}));
    EXPECT_EQ(Object::IDToPointer(persistentID), nullptr);
    EXPECT_EQ(Object::IDToPointer(plainID), nullptr);
    EXPECT_EQ(Object::IDToPointer(byIDValue), nullptr);
}

TEST_F(PersistentLookupTest, ReferencesResolveLiveThenFileObjectsOfTheirClass)
{
    Object* live = Make();
    Object* extension = Object::Produce(18, 0, kMemBaseObject, kCreateObjectDefault);
    Object* onDisk = Object::Produce(14, 601, kMemBaseObject, kCreateObjectFromNonMainThread);
    manager.fileObject = onDisk;
    manager.fileID = 601;

    EXPECT_EQ(static_cast<Object*>(PPtr<Object>()), nullptr);
    EXPECT_EQ(static_cast<TestThing*>(PPtr<TestThing>(static_cast<TestThing*>(live))), live);
    // A reference to a base class accepts an object of a derived class.
    EXPECT_EQ(static_cast<EditorExtension*>(PPtr<EditorExtension>::FromInstanceID(live->GetInstanceID())),
              live);
    // Another class than the reference's reads as null.
    EXPECT_EQ(static_cast<TestThing*>(PPtr<TestThing>::FromInstanceID(extension->GetInstanceID())), nullptr);
    EXPECT_TRUE(manager.calls.empty());
    // Not live: positive IDs load, negative ones do not.
    EXPECT_EQ(static_cast<TestThing*>(PPtr<TestThing>::FromInstanceID(601)), onDisk);
    // Run-time IDs are even, so -99 cannot belong to a live object. Being negative, it gives null
    // without a call to the manager, which leaves the single load in the log.
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(-99)), nullptr);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"load:601"}));

    // The first two are in the table and need the full destruction; onDisk was never entered, so
    // only the second phase applies.
    Object::DestroyObjectLocked(live);
    Object::DestroyObjectLocked(extension);
    Object::FinishDestroy(onDisk);
}
