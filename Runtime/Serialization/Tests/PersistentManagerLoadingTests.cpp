// Loading objects through the persistent manager: dereferences, preallocation of linked
// objects, integration, batch loads on another thread, whole-file loads with sequential
// IDs, reloading, and a loading thread racing the main thread.

#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace pmtest;
using Zelva::GameObject;

namespace
{
// Counts the recorded awakes per instance ID, so the size of the map is the number of distinct
// objects awoken and a value above 1 means a repeated awake. wrongMode is added to and not reset,
// so a caller starts it at 0; passing null skips the mode check.
std::map<int32_t, int> AwakeCountByID(int* wrongMode = nullptr)
{
    // Awakes are recorded under this mutex, so it stays held for the whole walk. The caller gets
    // its own map and can read it without the lock.
    Mutex::AutoLock lock(AwakeMutex());
    std::map<int32_t, int> counts;
    for (const AwakeCall& call : AwakeCalls())
    {
        ++counts[call.instanceID];
        if (wrongMode != nullptr && call.mode != kDefaultAwakeFromLoadInvokeMonoBehaviour)
            ++*wrongMode;
    }
    return counts;
}
} // namespace

// Only the component is dereferenced here. The game object has to arrive through the component's
// link to it, and both must leave the integration table together.
TEST_F(PersistentManagerTest, LoadingAComponentPreallocatesItsGameObjectAndAwakesBothInOnePass)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        // The test framework has already run SetUp before the body and runs TearDown after it. The
        // calls in this loop come on top of those, so the fixture has to accept two SetUp calls in
        // a row and two TearDown calls in a row.
        SetUp();
        const std::string path = Write("scene.assets", GameObjectFile(bigEndian));
        // Drops whatever was recorded while the file was built, so the counts below belong to this
        // load alone.
        ClearAwakes();
        PersistentManager& pm = *m_Manager;
        // Asking for the instance IDs maps them but loads nothing; the objects appear only with
        // the dereference below.
        const int32_t goID = pm.InstanceIDFromPathAndLocalID(path, 1);
        const int32_t partID = pm.InstanceIDFromPathAndLocalID(path, 2);

        PPtr<PMPart> reference = PPtr<PMPart>::FromInstanceID(partID);
        // The conversion from PPtr to a raw pointer is what triggers the synchronous load.
        PMPart* part = reference;
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->m_Value, 42);
        EXPECT_EQ(Object::IDToPointer(partID), part);
        GameObject* gameObject = dynamic_zelva_object_cast<GameObject>(Object::IDToPointer(goID));
        ASSERT_NE(gameObject, nullptr);
        EXPECT_EQ(part->GetGameObjectPtr(), gameObject);
        // The file's game object has no transform: the load's consistency check adds one, first.
        ASSERT_EQ(gameObject->GetComponentCount(), 2);
        EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), 4);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), part);
        // An empty table shows that both objects moved on to the instance ID registry and neither
        // was left waiting for a later integration.
        EXPECT_EQ(pm.GetIntegrationTableSize(), 0u);

        // Each awoken once, with mode 3; the game object was registered before the
        // component awoke (one registration pass, then one awake pass).
        ASSERT_EQ(AwakeCalls().size(), 1u);
        EXPECT_EQ(AwakeCalls()[0].instanceID, partID);
        EXPECT_EQ(AwakeCalls()[0].mode, int(kDefaultAwakeFromLoadInvokeMonoBehaviour));
        EXPECT_TRUE(AwakeCalls()[0].gameObjectRegistered);
        EXPECT_EQ(GameObjectAwakes(), std::vector<int32_t>{goID});
        Object::DestroyObjectLocked(part);
        Object::DestroyObjectLocked(gameObject);
        TearDown();
    }
}

TEST_F(PersistentManagerTest, DereferencingWhileReadingIsRefusedAndLogged)
{
    // Thing 1 refers to thing 2, and thing 2 refers to nothing: local ID 0 is the null reference.
    const std::string path = Write("refs.assets", ThingsFile({1, 2}, {Local(0, 2), Local(0, 0)}));
    PersistentManager& pm = *m_Manager;
    EXPECT_FALSE(PersistentManager::IsReadingOnThisThread());
    PMThing::s_DereferenceWhileReading = true;
    // A non-null marker that is never dereferenced. Finding null afterwards proves that the
    // refused dereference wrote its answer; a null start value would prove nothing.
    PMThing::s_DereferenceResult = reinterpret_cast<Object*>(16);
    serialtest::LogCapture log;
    Object* first = ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(path, 1));
    // The switch is static and outlives the test, so it goes off before the first ASSERT can
    // return early and leave it on for later tests.
    PMThing::s_DereferenceWhileReading = false;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PMThing::s_DereferenceResult, nullptr);
    // The flag was true inside the read and is false before and after it, so it follows the read
    // itself and does not stick to the thread.
    EXPECT_TRUE(PMThing::s_ReadingOnThisThread);
    EXPECT_FALSE(PersistentManager::IsReadingOnThisThread());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
              "(Constructors of C# classes may not load objects either eg. ZireroDADEveruva.TextContent "
              "should be moved to OnEnable. See stacktrace.)");
    // The referenced object was not loaded by the refused dereference; it loads later.
    const int32_t second = pm.InstanceIDFromPathAndLocalID(path, 2);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
    // The refusal did not damage the reference: m_Ref still holds the ID, and the same dereference
    // succeeds once no read is running.
    Object* loaded = static_cast<PMThing*>(first)->m_Ref;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), second);
    Object::DestroyObjectLocked(first);
    Object::DestroyObjectLocked(loaded);
}

TEST_F(PersistentManagerTest, ObjectsThatCannotBeProducedLoadAsNullWithTheClassLogged)
{
    // A valid class ID that no class of this program took.
    int16_t unregistered = 310;
    // Walks down from 310 to the first ID without a class record. If 310 is taken and 309 is free,
    // it stops at 309. If 301 to 310 are all taken it stops at 300, and the ASSERT below decides
    // whether that one can be used.
    while (unregistered > 300 && Object::ClassIDToRTTI(unregistered) != nullptr)
        --unregistered;
    ASSERT_EQ(Object::ClassIDToRTTI(unregistered), nullptr);
    WriterDescription d = ThingsFile({1});
    // The object entry and the type entry must name the same class, so the ID is replaced in all
    // three places. Otherwise the file would contradict itself and the load could fail for another
    // reason than the missing class.
    d.objects[0].classID = unregistered;
    d.objects[0].typeID = unregistered;
    d.types[0].typeID = unregistered;
    const std::string path = Write("odd.assets", d);
    serialtest::LogCapture log;
    EXPECT_EQ(ReadObjectFromPersistentManager(m_Manager->InstanceIDFromPathAndLocalID(path, 1)), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Could not produce class with ID " + std::to_string(unregistered));
    // The failed production must leave no entry behind, or a later integration would meet an ID
    // without an object.
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
}

TEST_F(PersistentManagerTest, AFinishedThreadedReadIntegratesWithoutTheMainLock)
{
    const std::string path = Write("scene.assets", ThingsFile({1, 2, 3}));
    PersistentManager& pm = *m_Manager;
    // Object 2 is left out on purpose: the table must hold the two requested objects and not the
    // whole file.
    const int32_t ids[] = {pm.InstanceIDFromPathAndLocalID(path, 1),
                           pm.InstanceIDFromPathAndLocalID(path, 3)};

    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false, release = false;
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            pm.LoadObjectsThreaded(ids, 2, progress);
            // Hold the main lock: the main thread's dereference must not need it.
            pm.Lock();
            {
                // Waiting on the condition gives up this local mutex but not the manager's main
                // lock. The test thread can therefore set release while the main lock stays taken.
                std::unique_lock<std::mutex> lock(mutex);
                loaded = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            pm.Unlock();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a loader that notified before this thread began to wait.
        changed.wait(lock, [&] { return loaded; });
    }
    // These queries run while the loader holds the main lock. If one of them needed that lock, the
    // test would hang here, because the loader waits for a release that comes further down.
    EXPECT_EQ(pm.GetIntegrationTableSize(), 2u);
    EXPECT_NE(pm.FindLoadedThreadedObject(ids[0]), nullptr);
    // The threaded part of the awake has already run on the loader; the main-thread awake is
    // recorded only after the dereference below.
    EXPECT_EQ(static_cast<PMThing*>(pm.FindLoadedThreadedObject(ids[0]))->m_ThreadedAwakes, 1);
    Object* object = ReadObjectFromPersistentManager(ids[0]);
    ASSERT_NE(object, nullptr);
    // ThingsFile stores 100 plus the local ID in m_A, so object 1 reads back as 101.
    EXPECT_EQ(static_cast<PMThing*>(object)->m_A, 101);
    EXPECT_EQ(Object::IDToPointer(ids[0]), object);
    // The dereference took only its own object out of the table, from 2 entries to 1. The other
    // finished object stays until it is integrated itself.
    EXPECT_EQ(pm.GetIntegrationTableSize(), 1u);
    ASSERT_EQ(AwakeCalls().size(), 1u);
    EXPECT_EQ(AwakeCalls()[0].mode, int(kDefaultAwakeFromLoadInvokeMonoBehaviour));
    {
        // The release must come before the join: the loader keeps the main lock until it sees the
        // flag.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    loader.join();

    // The rest goes into an awake queue through IntegrateThreadedObjects.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Passes one ID, the second of the array. The object is registered and leaves the table at
    // once, while its awake is put in the queue, which this test inspects but does not run.
    pm.IntegrateThreadedObjects(&ids[1], 1, queue);
    EXPECT_EQ(pm.GetIntegrationTableSize(), 0u);
    ASSERT_EQ(queue.GetBucket(AwakeFromLoadQueue::kAssetQueue).size(), 1u);
    Object* third = queue.GetBucket(AwakeFromLoadQueue::kAssetQueue)[0].object;
    EXPECT_EQ(Object::IDToPointer(ids[1]), third);
    Object::DestroyObjectLocked(object);
    Object::DestroyObjectLocked(third);
}

// The batch mixes the kinds of ID a caller may pass: one already alive, the null ID, one whose
// object the file lacks, and one to load. Only the last leads to a read, yet each moves the
// progress on, so the progress can reach its total.
TEST_F(PersistentManagerTest, BatchLoadsSkipAliveAndUnknownIDsButAdvanceTheProgress)
{
    const std::string path = Write("scene.assets", ThingsFile({1, 2}));
    PersistentManager& pm = *m_Manager;
    const int32_t alive = pm.InstanceIDFromPathAndLocalID(path, 1);
    Object* first = ReadObjectFromPersistentManager(alive);
    ASSERT_NE(first, nullptr);
    const int32_t second = pm.InstanceIDFromPathAndLocalID(path, 2);
    // The file holds local IDs 1 and 2 only. An instance ID can be had for a local ID the file
    // lacks; the load finds out and skips it.
    const int32_t missing = pm.InstanceIDFromPathAndLocalID(path, 9);

    struct Seen
    {
        std::vector<int32_t> ids;
    } seen;
    // Starts outside the range of a progress value, so an output that was never written would be
    // noticed.
    std::atomic<float> output{-1.0f};
    LoadProgress progress;
    progress.progress = &output;
    progress.scale = 0.5f;
    progress.totalItems = 4.0f;
    // The callback is a captureless function with a user pointer, so its state travels through the
    // void pointer. seen must outlive the load, which it does as a local of the test.
    progress.callbacks.push_back(std::make_pair(
        [](Object* object, void* user) { static_cast<Seen*>(user)->ids.push_back(object->GetInstanceID()); },
        static_cast<void*>(&seen)));
    const int32_t ids[] = {alive, 0, missing, second};
    pm.LoadObjectsThreaded(ids, 4, progress);
    EXPECT_FLOAT_EQ(progress.currentItem, 4.0f);
    // Four of four items are done, so the output reaches the scale itself: 4 / 4 x 0.5 = 0.5.
    EXPECT_FLOAT_EQ(output, 0.5f);
    // Skipped items count as progress but do not reach the callbacks.
    EXPECT_EQ(seen.ids, std::vector<int32_t>{second});
    std::set<int32_t> loading;
    pm.GetInstanceIDsBeingLoaded(loading);
    // An object counts as being loaded until it is integrated, even when its read has finished.
    // The object that was alive beforehand is not part of the set.
    EXPECT_EQ(loading, std::set<int32_t>{second});

    // A progress without a total reports 1; the count stays at the total.
    LoadProgress empty;
    empty.progress = &output;
    empty.ItemProcessed();
    EXPECT_FLOAT_EQ(output, 1.0f);
    EXPECT_FLOAT_EQ(empty.currentItem, 0.0f);

    pm.Lock();
    pm.IntegrateAllThreadedObjects();
    pm.Unlock();
    EXPECT_NE(Object::IDToPointer(second), nullptr);
    Object::DestroyObjectLocked(first);
    Object::DestroyObjectLocked(Object::IDToPointer(second));
}

TEST_F(PersistentManagerTest, WholeFileLoadsWithSequentialIDsReserveOneRange)
{
    const std::string path =
        Write("level.assets", ThingsFile({2, 5, 7}, {Local(0, 7), Local(0, 0), Local(0, 2)}));
    PersistentManager& pm = *m_Manager;
    // Fixes the starting point, so the reserved range can be predicted. Instance IDs of mapped
    // objects advance in steps of 2, which makes 10002 the next one.
    pm.GetRemapper().SetHighestInstanceID(10000);
    LoadProgress progress;
    const int64_t localIDs[] = {2, 5, 7};
    int32_t instanceIDs[3] = {0, 0, 0};
    // The flag true asks for sequential IDs, and a result of 0 means success. The IDs come back in
    // instanceIDs at the positions of their local IDs.
    ASSERT_EQ(pm.LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 3, true, progress), 0);
    // Largest local ID 7: start 10002, end 10002 + 14; ID = start + 2 x local ID.
    EXPECT_EQ(instanceIDs[0], 10006);
    EXPECT_EQ(instanceIDs[1], 10012);
    EXPECT_EQ(instanceIDs[2], 10016);
    // The highest ID has moved to the end of the range, so IDs handed out later cannot collide
    // with it. The range must also be closed again, or later loads would go on taking IDs from it.
    EXPECT_EQ(pm.GetRemapper().GetHighestInstanceID(), 10016);
    EXPECT_FALSE(pm.GetRemapper().IsPreallocatedRangeOpen());
    pm.Lock();
    pm.IntegrateAllThreadedObjects();
    pm.Unlock();
    for (int i = 0; i < 3; ++i)
    {
        PMThing* thing = dynamic_zelva_object_cast<PMThing>(Object::IDToPointer(instanceIDs[i]));
        ASSERT_NE(thing, nullptr);
        // An object loaded with a sequential ID is not tied to its file the way a mapped one is;
        // the fallback test below expects the opposite.
        EXPECT_FALSE(thing->IsPersistent());
        EXPECT_EQ(thing->m_A, 100 + localIDs[i]);
    }
    // Objects 2 and 7 refer to each other, so one reference points forward and one back in reading
    // order. Both must be translated with the reserved range. Comparing the IDs avoids a
    // dereference that could load something by itself.
    EXPECT_EQ(static_cast<PMThing*>(Object::IDToPointer(instanceIDs[0]))->m_Ref.GetInstanceID(),
              instanceIDs[2]);
    EXPECT_EQ(static_cast<PMThing*>(Object::IDToPointer(instanceIDs[2]))->m_Ref.GetInstanceID(),
              instanceIDs[0]);
    for (int32_t id : instanceIDs)
        Object::DestroyObjectLocked(Object::IDToPointer(id));

    // A count of -1 with null arrays asks for the whole file. The path does not exist, so the
    // result is 1 instead of 0.
    EXPECT_EQ(pm.LoadFileCompletelyThreaded(PathOf("missing"), nullptr, nullptr, -1, false, progress), 1);
}

TEST_F(PersistentManagerTest, SequentialIDsFallBackToMappedIDsWhenTheRangeWouldWrap)
{
    // Local IDs that a 32-bit range cannot hold: a negative one, and one past 2^30.
    struct Case
    {
        const char* what;
        // With the formula start + 2 x local ID, -5 would give 10002 - 10 = 9992, which lies below
        // the reserved start. The value 2^31 would need 10002 + 2^32, which no 32-bit ID can hold.
        std::vector<int64_t> localIDs;
    } cases[] = {{"negative", {-5, 3}}, {"huge", {1, int64_t(1) << 31}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string path = Write("level.assets", ThingsFile(c.localIDs));
        PersistentManager& pm = *m_Manager;
        pm.GetRemapper().SetHighestInstanceID(10000);
        LoadProgress progress;
        std::vector<int32_t> ids(c.localIDs.size(), 0);
        // Sequential IDs are requested, but falling back is no failure: the load still answers 0.
        ASSERT_EQ(pm.LoadFileCompletelyThreaded(path, c.localIDs.data(), ids.data(), int(ids.size()), true,
                                                progress),
                  0);
        // Mapped IDs are handed out in list order, one step of 2 per object, whatever the local ID
        // is. That is why both cases expect the same two numbers.
        EXPECT_EQ(ids, (std::vector<int32_t>{10002, 10004}));
        pm.Lock();
        pm.IntegrateAllThreadedObjects();
        pm.Unlock();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            Object* object = Object::IDToPointer(ids[i]);
            ASSERT_NE(object, nullptr);
            // Mapped objects keep their link to the file, so they are persistent and the instance
            // ID can be turned back into the original local ID, including a negative one or one
            // beyond 32 bits.
            EXPECT_TRUE(object->IsPersistent());
            SerializedObjectIdentifier identifier;
            ASSERT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(ids[i], identifier));
            EXPECT_EQ(identifier.localIdentifierInFile, c.localIDs[i]);
            Object::DestroyObjectLocked(object);
        }
        TearDown();
    }
}

// Every read of a batch ends marked loaded, the last one too (also when items after it are
// skipped); a progress callback already finds its object loaded.
TEST_F(PersistentManagerTest, EveryObjectOfAFileBatchIsMarkedLoadedBeforeItsCallbackAndAtTheEnd)
{
    // Both passes check the table after the batch. The pass with a callback also checks the state
    // at the moment of each callback.
    for (bool withCallback : {false, true})
    {
        SCOPED_TRACE(withCallback ? "with a callback" : "without callbacks");
        SetUp();
        const std::string path = Write("level.assets", ThingsFile({2, 5, 7}));
        PersistentManager& pm = *m_Manager;
        struct Seen
        {
            PersistentManager* manager;
            std::vector<int32_t> loadedAtCallback;
        } seen{&pm, {}};
        LoadProgress progress;
        if (withCallback)
            progress.callbacks.push_back(std::make_pair(
                [](Object* object, void* user)
                {
                    Seen& s = *static_cast<Seen*>(user);
                    // An ID is noted only if the table already answers this very object as loaded.
                    // An object marked too late would therefore be absent from the list compared
                    // below.
                    if (s.manager->FindLoadedThreadedObject(object->GetInstanceID()) == object)
                        s.loadedAtCallback.push_back(object->GetInstanceID());
                },
                static_cast<void*>(&seen)));
        // Local ID 9 is not in the file: the batch ends with a skipped item.
        const int64_t localIDs[] = {2, 5, 7, 9};
        int32_t instanceIDs[4] = {0, 0, 0, 0};
        ASSERT_EQ(pm.LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 4, false, progress), 0);
        EXPECT_FLOAT_EQ(progress.currentItem, 0.0f) << "no total was given";
        // Three entries for four requested items: the skipped one adds nothing to the table.
        EXPECT_EQ(pm.GetIntegrationTableSize(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(pm.FindLoadedThreadedObject(instanceIDs[i]), nullptr) << localIDs[i];
        // FindThreadedObject also finds objects that are produced but not yet read, so null here
        // says more than a failed search for a loaded object would.
        EXPECT_EQ(pm.FindThreadedObject(instanceIDs[3]), nullptr);
        if (withCallback)
            EXPECT_EQ(seen.loadedAtCallback,
                      (std::vector<int32_t>{instanceIDs[0], instanceIDs[1], instanceIDs[2]}));
        pm.Lock();
        pm.IntegrateAllThreadedObjects();
        pm.Unlock();
        for (int i = 0; i < 3; ++i)
        {
            PMThing* thing = dynamic_zelva_object_cast<PMThing>(Object::IDToPointer(instanceIDs[i]));
            ASSERT_NE(thing, nullptr);
            EXPECT_EQ(thing->m_A, 100 + localIDs[i]);
            Object::DestroyObjectLocked(thing);
        }
        TearDown();
    }
}

// A batch longer than the groups the loading thread works in: when an object is read, every
// object before it is marked loaded (its threaded awake has run) and the progress counts the
// object itself, with and without callbacks.
TEST_F(PersistentManagerTest, EachReadOfALongBatchSeesTheObjectsBeforeItMarkedLoaded)
{
    // Has to stay larger than the loader's group size. In a batch that fits into one group, no
    // read would have an earlier group to look back on.
    constexpr int kCount = 150;
    struct Watch
    {
        // Points into locals of one pass of the loop. The batch load runs to its end within that
        // pass, so the pointers stay valid for every call of the hook. Mismatches are counted here
        // and checked once afterwards.
        PersistentManager* manager = nullptr;
        const LoadProgress* progress = nullptr;
        const int32_t* instanceIDs = nullptr;
        int reads = 0;
        int unmarkedBefore = 0;
        int progressOff = 0;
    };
    // Static, so that the captureless read hook below can reach the current Watch.
    static Watch* s_Watch = nullptr;
    for (bool withCallback : {false, true})
    {
        SCOPED_TRACE(withCallback ? "with a callback" : "without callbacks");
        SetUp();
        std::vector<int64_t> localIDs;
        std::vector<LocalSerializedObjectIdentifier> refs;
        for (int64_t local = 1; local <= kCount; ++local)
        {
            localIDs.push_back(local);
            // Each thing refers to the one before it. The first gets local ID 0, the null
            // reference.
            refs.push_back(LocalSerializedObjectIdentifier{0, local - 1});
        }
        const std::string path = Write("long.assets", ThingsFile(localIDs, refs));
        PersistentManager& pm = *m_Manager;
        LoadProgress progress;
        progress.totalItems = float(kCount);
        if (withCallback)
            progress.callbacks.push_back(std::make_pair([](Object*, void*) {}, nullptr));
        // The hook looks at entries of this array while the load is still running, so the load
        // must have filled in the IDs of earlier objects by then. The vector must not be resized
        // after its data pointer is handed out.
        std::vector<int32_t> instanceIDs(kCount, 0);
        Watch watch;
        watch.manager = &pm;
        watch.progress = &progress;
        watch.instanceIDs = instanceIDs.data();
        s_Watch = &watch;
        PMThing::s_OnRead = [](PMThing& thing)
        {
            Watch& w = *s_Watch;
            // m_A is 100 plus the local ID, and local IDs start at 1, so local ID 150 gives 250 -
            // 101 = 149, the last index. The hook relies on m_A having been read before it is
            // called.
            const int index = thing.m_A - 101;
            ++w.reads;
            // The object being read is already counted: the first read sees 1 and the last sees
            // 150. Whole numbers this small are exact in a float, so the plain comparison holds.
            if (w.progress->currentItem != float(index + 1))
                ++w.progressOff;
            // Checks every earlier object at every read, which makes 0 + 1 + ... + 149 = 11175
            // lookups per pass. This catches a group whose marking is put off until the group
            // ends.
            for (int k = 0; k < index; ++k)
                if (w.manager->FindLoadedThreadedObject(w.instanceIDs[k]) == nullptr)
                    ++w.unmarkedBefore;
        };
        // The result is kept and asserted later, so the hook is cleared before anything can return
        // from the test. A hook left in place would reach through s_Watch to a Watch that no
        // longer exists.
        const int result =
            pm.LoadFileCompletelyThreaded(path, localIDs.data(), instanceIDs.data(), kCount, false, progress);
        PMThing::s_OnRead = nullptr;
        ASSERT_EQ(result, 0);
        EXPECT_EQ(watch.reads, kCount);
        EXPECT_EQ(watch.unmarkedBefore, 0);
        EXPECT_EQ(watch.progressOff, 0);
        EXPECT_FLOAT_EQ(progress.currentItem, float(kCount));
        EXPECT_EQ(pm.GetIntegrationTableSize(), size_t(kCount));
        pm.Lock();
        pm.IntegrateAllThreadedObjects();
        pm.Unlock();
        for (int i = 0; i < kCount; ++i)
        {
            PMThing* thing = dynamic_zelva_object_cast<PMThing>(Object::IDToPointer(instanceIDs[size_t(i)]));
            ASSERT_NE(thing, nullptr) << i;
            EXPECT_EQ(thing->m_A, 101 + i);
            // The threaded awake must run once per object, neither skipped nor repeated where one
            // group ends and the next begins.
            EXPECT_EQ(thing->m_ThreadedAwakes, 1);
            EXPECT_EQ(thing->m_Ref.GetInstanceID(), i > 0 ? instanceIDs[size_t(i - 1)] : 0);
        }
        for (int32_t instanceID : instanceIDs)
            Object::DestroyObjectLocked(Object::IDToPointer(instanceID));
        TearDown();
    }
}

TEST_F(PersistentManagerTest, WholeFileLoadWithoutAListLoadsEveryObject)
{
    // Three pairs make six objects: game objects at the odd local IDs and their components at the
    // even ones.
    const std::string path = Write("level.assets", GameObjectFile(false, 3));
    ClearAwakes();
    PersistentManager& pm = *m_Manager;
    LoadProgress progress;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress), 0);
    // The caller gave no total. A load without a list sets it to the number of objects in the file
    // and counts up to it.
    EXPECT_FLOAT_EQ(progress.totalItems, 6.0f);
    EXPECT_FLOAT_EQ(progress.currentItem, 6.0f);
    EXPECT_EQ(pm.GetIntegrationTableSize(), 6u);
    pm.Lock();
    pm.IntegrateAllThreadedObjects();
    pm.Unlock();
    int wrongMode = 0;
    const std::map<int32_t, int> counts = AwakeCountByID(&wrongMode);
    // This record holds the three components; game object awakes are kept in a separate list,
    // checked below.
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(wrongMode, 0);
    EXPECT_EQ(GameObjectAwakes().size(), 3u);
    for (int64_t local = 1; local <= 6; ++local)
    {
        Object* object = Object::IDToPointer(pm.InstanceIDFromPathAndLocalID(path, local));
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsPersistent());
        // Even local IDs are the components. at() throws for an ID that was never awoken, so a
        // missing awake fails the test as surely as a repeated one.
        if (local % 2 == 0)
        {
            EXPECT_EQ(counts.at(object->GetInstanceID()), 1);
        }
    }
    // Runs backwards, so each component is destroyed before its game object. Asking for an ID
    // again answers the one mapped earlier.
    for (int64_t local = 6; local >= 1; --local)
        Object::DestroyObjectLocked(Object::IDToPointer(pm.InstanceIDFromPathAndLocalID(path, local)));
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredValues)
{
    const std::string path = Write("scene.assets", ThingsFile({1}));
    PersistentManager& pm = *m_Manager;
    PMThing* thing = dynamic_zelva_object_cast<PMThing>(
        ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(path, 1)));
    ASSERT_NE(thing, nullptr);
    // A value the file does not contain, so the 101 after the reload can only come from reading it
    // again.
    thing->m_A = -1;
    EXPECT_TRUE(pm.ReloadFromDisk(thing));
    EXPECT_EQ(thing->m_A, 101);
    // One awake from the first load and one from the reload: a reload awakes the same object
    // again.
    EXPECT_EQ(AwakeCalls().size(), 2u);

    // Made in memory and never written, so the manager knows no file for it. This gives the first
    // of the two messages checked below.
    PMThing* runtime = MakeObject<PMThing>(kThingClassID);
    serialtest::LogCapture log;
    EXPECT_FALSE(pm.ReloadFromDisk(runtime));
    // The file is gone: its IDs stay mapped, but nothing can be read any more.
    pm.UnloadStream(path, true);
    std::filesystem::remove(path);
    EXPECT_FALSE(pm.ReloadFromDisk(thing));
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "Trying to reload asset from disk that is not stored on disk");
    EXPECT_EQ(log.Messages()[1], "Trying to reload asset but can't find object on disk");
    Object::DestroyObjectLocked(runtime);
    Object::DestroyObjectLocked(thing);
}

// A loading thread loads batches of components (each preallocating its game object) and
// whole files, and asks for load errors, while the main thread dereferences objects of the
// same files, integrates finished batches and reads file state. Every object must come out
// exactly once, awoken once with mode 3, linked to its own game object.
TEST_F(PersistentManagerTest, StressALoadingThreadAgainstTheMainThread)
{
    // 120 pairs in batches of 8 give 15 batches, enough rounds for the two threads to meet in the
    // same files.
    const int kPairs = 120;
    const int kThings = 150;
    const std::string scene = Write("scene.assets", GameObjectFile(false, kPairs));
    std::vector<int64_t> thingIDs;
    std::vector<LocalSerializedObjectIdentifier> refs;
    for (int i = 1; i <= kThings; ++i)
    {
        thingIDs.push_back(i);
        // Links the things into a ring: thing 1 refers to 2, and thing 150 refers back to 1.
        refs.push_back(Local(0, i % kThings + 1));
    }
    const std::string things = Write("things.assets", ThingsFile(thingIDs, refs));
    // A file that must report a load error each time it is asked about, from either thread, while
    // the other files load normally.
    const std::string broken = Write("broken.assets", ThingsFile({1}, {}, 16));
    PersistentManager& pm = *m_Manager;
    ClearAwakes();

    // Filled completely before the loader starts and only read afterwards, so both threads can use
    // these vectors without a lock.
    std::vector<int32_t> partIDs, goIDs, thingInstanceIDs;
    for (int i = 0; i < kPairs; ++i)
    {
        // Pair i takes two neighbouring local IDs: for i = 0 the game object is 1 and the
        // component 2, for i = 1 they are 3 and 4.
        goIDs.push_back(pm.InstanceIDFromPathAndLocalID(scene, 2 * i + 1));
        partIDs.push_back(pm.InstanceIDFromPathAndLocalID(scene, 2 * i + 2));
    }
    for (int64_t local : thingIDs)
        thingInstanceIDs.push_back(pm.InstanceIDFromPathAndLocalID(things, local));

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex, like loaderDone. wrongMessages is atomic instead, because both threads add
    // to it outside the mutex.
    std::deque<int> finishedBatches;
    bool loaderDone = false;
    std::atomic<int> wrongMessages{0};
    const int kBatch = 8;
    std::thread loader(
        [&]
        {
            for (int start = 0; start < kPairs; start += kBatch)
            {
                LoadProgress progress;
                const int count = std::min(kBatch, kPairs - start);
                // Only components are requested. Their game objects come in through preallocation,
                // while the main thread may be loading the same pair.
                pm.LoadObjectsThreaded(&partIDs[size_t(start)], count, progress);
                if (pm.GetLoadErrorMessage(broken).empty() || !pm.GetLoadErrorMessage(scene).empty())
                    ++wrongMessages;
                if (pm.GetSerializedFile(things) == nullptr)
                    ++wrongMessages;
                pm.SetPathRemap("stress remap", start % 2 ? things : "");
                // Taken after the loading and held only to the end of this round, so the next
                // batch does not run under the mutex the main thread waits on.
                std::lock_guard<std::mutex> lock(mutex);
                finishedBatches.push_back(start);
                changed.notify_all();
            }
            // Half of the things in one batch; the main thread takes the rest one by one.
            LoadProgress progress;
            // Takes the first 75 things. Those the main thread has loaded in the meantime are
            // already alive, and must not be produced a second time.
            pm.LoadObjectsThreaded(thingInstanceIDs.data(), kThings / 2, progress);
            std::lock_guard<std::mutex> lock(mutex);
            loaderDone = true;
            changed.notify_all();
        });

    // Main thread: dereference things and parts while the loader runs.
    size_t next = 0;
    for (;;)
    {
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Waits without a predicate on purpose: a timeout or a spurious wakeup just starts
            // another round, so the main thread keeps dereferencing while a batch is still being
            // read.
            changed.wait_for(lock, std::chrono::microseconds(200));
            // Evaluated before the list is cleared. If the last batch is still listed when the
            // loader finishes, another full round follows. The round that finds done true also
            // integrates and checks before it leaves the loop.
            done = loaderDone && finishedBatches.empty();
            finishedBatches.clear();
        }
        pm.Lock();
        pm.IntegrateAllThreadedObjects();
        pm.Unlock();
        // next runs on across rounds. Since 7 and 150 share no factor, the things are all visited
        // within 150 steps, in scattered order. The step of 5 over 120 parts visits 24 of them, so
        // the others come in through the loader's batches.
        for (int k = 0; k < 3; ++k, ++next)
        {
            // Index n is local ID n + 1, so its value is 100 + n + 1: for next = 1 the index is 7
            // and m_A must be 108. The dereference may find the object alive, finished in the
            // table, or not loaded at all, and must give the same result each time.
            PMThing* thing = PPtr<PMThing>::FromInstanceID(thingInstanceIDs[(next * 7) % kThings]);
            if (thing == nullptr || thing->m_A != 100 + int((next * 7) % kThings) + 1)
                ++wrongMessages;
            PMPart* part = PPtr<PMPart>::FromInstanceID(partIDs[(next * 5) % kPairs]);
            if (part == nullptr || part->GetGameObjectInstanceID() != goIDs[(next * 5) % kPairs])
                ++wrongMessages;
        }
        if (pm.GetLoadErrorMessage(broken).empty())
            ++wrongMessages;
        if (done)
            break;
    }
    loader.join();
    // After the join no other thread can add entries, so this last pass has to leave the table
    // empty.
    pm.Lock();
    pm.IntegrateAllThreadedObjects();
    pm.Unlock();
    EXPECT_EQ(wrongMessages.load(), 0);
    EXPECT_EQ(pm.GetIntegrationTableSize(), 0u);

    // Every thing and part loads exactly once and was awoken once with mode 3.
    for (int32_t id : thingInstanceIDs)
        EXPECT_NE(static_cast<PMThing*>(PPtr<PMThing>::FromInstanceID(id)), nullptr);
    for (int i = 0; i < kPairs; ++i)
    {
        PMPart* part = PPtr<PMPart>::FromInstanceID(partIDs[size_t(i)]);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->m_Value, 42 + i);
        GameObject* gameObject = part->GetGameObjectPtr();
        ASSERT_NE(gameObject, nullptr);
        EXPECT_EQ(gameObject->GetInstanceID(), goIDs[size_t(i)]);
        EXPECT_EQ(Object::IDToPointer(goIDs[size_t(i)]), gameObject);
        // With the transform the load's consistency check gave it (the file has none).
        ASSERT_EQ(gameObject->GetComponentCount(), 2);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), part);
    }
    int wrongMode = 0;
    const std::map<int32_t, int> counts = AwakeCountByID(&wrongMode);
    EXPECT_EQ(wrongMode, 0);
    // 120 components and 150 things make 270 distinct IDs. Together with the check for exactly 1
    // per ID, this rules out both a lost awake and a second copy that was awoken as well.
    EXPECT_EQ(counts.size(), size_t(kPairs + kThings));
    for (const auto& entry : counts)
        EXPECT_EQ(entry.second, 1) << entry.first;
    EXPECT_EQ(GameObjectAwakes().size(), size_t(kPairs));

    for (int32_t id : thingInstanceIDs)
        Object::DestroyObjectLocked(Object::IDToPointer(id));
    for (int i = 0; i < kPairs; ++i)
    {
        Object::DestroyObjectLocked(Object::IDToPointer(goIDs[size_t(i)]));
        Object::DestroyObjectLocked(Object::IDToPointer(partIDs[size_t(i)]));
    }
}

namespace
{
// Stand-ins of the scripting classes under their class IDs, registered only when the
// program has none (the scripting module's own classes serve otherwise).
class PMBehaviour : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(PMBehaviour, "MonoBehaviour", EditorExtension, 114, false, true)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMBehaviour(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer) { EditorExtension::Transfer(transfer); }
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMBehaviour)

class PMScript : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(PMScript, "MonoScript", EditorExtension, 115, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMScript(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        // The same template also runs when an object is written into a test file, so only reading
        // passes are counted.
        if (transfer.IsReading())
            ++s_Reads;
    }
    // Shared by all instances; a test that uses the count sets it back to 0 first.
    static inline int s_Reads = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PMScript)

struct Binding
{
    int32_t behaviour;
    int32_t script;
    // Null when the hook was given no script object, even though the script's ID is known.
    Object* scriptObject;
};
// Reached through a function because the hooks are captureless. There is no lock: the tests that
// use it do all their loading on the test's own thread, and clear the list before they install a
// hook.
std::vector<Binding>& Bindings()
{
    static std::vector<Binding> bindings;
    return bindings;
}
// The classes 114 and 115 with factories for the length of a test: another test of this
// program may have entered one of the two without the other, or both as plain records, which
// get the stand-ins' factories lent.
void EnsureScriptClasses()
{
    if (Object::ClassIDToRTTI(114) == nullptr || Object::ClassIDToRTTI(115) == nullptr)
    {
        if (Object::ClassIDToRTTI(114) == nullptr)
            RegisterInitializeClassCallback(
                114, [] { PMBehaviour::RegisterClass(); }, nullptr, nullptr, nullptr);
        if (Object::ClassIDToRTTI(115) == nullptr)
            RegisterInitializeClassCallback(
                115, [] { PMScript::RegisterClass(); }, nullptr, nullptr, nullptr);
        // Runs the callbacks entered above. The records have to exist before a LentFactory looks
        // them up.
        Object::InitializeAllClasses();
    }
}

struct LentFactory
{
    // Must stay declared before previous: members are initialised in declaration order, and
    // previous is read through record. The class must already be registered, because the record is
    // dereferenced without a check; the tests assert this first.
    Object::RTTI* record;
    Object::FactoryFunction previous;
    LentFactory(ClassIDType classID, Object::FactoryFunction factory)
        : record(Object::ClassIDToRTTI(classID)), previous(record->factory)
    {
        // Lends the factory only to a record without one, so a real class keeps producing its own
        // objects.
        if (record->factory == nullptr)
            record->factory = factory;
    }
    // Correct in both cases: it takes a lent factory back, or writes the record's own factory over
    // itself.
    ~LentFactory() { record->factory = previous; }
};

// The stand-ins for class 114 are no components, which the object model's repair of a load
// (installed by an earlier test of the process) takes class 114 for: their loads go without it.
struct WithoutLoadRepair
{
    // Initialised before the constructor body runs, so it holds the function that was installed
    // before the body sets null.
    AwakeFromLoadQueue::RepairFunction saved = AwakeFromLoadQueue::GetRepairFunction();
    WithoutLoadRepair() { AwakeFromLoadQueue::SetRepairFunction(nullptr); }
    ~WithoutLoadRepair() { AwakeFromLoadQueue::SetRepairFunction(saved); }
    // A copy would restore the saved function when it is destroyed, possibly while the original
    // still needs the repair switched off.
    WithoutLoadRepair(const WithoutLoadRepair&) = delete;
    WithoutLoadRepair& operator=(const WithoutLoadRepair&) = delete;
};

// A script object or a script component of the script type index (-1 none) at the local ID.
void AddScripted(WriterDescription& d, int16_t classID, int64_t localID, int16_t scriptIndex)
{
    // Goes through the class record's factory, so in these tests the LentFactory objects must
    // exist before the first call.
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    ObjectHolder holder(object);
    AddObject(d, *object, localID, ReferenceTable());
    // Changes the entry AddObject has just appended, so nothing may be added to the description in
    // between.
    d.objects.back().scriptTypeIndex = scriptIndex;
}
} // namespace

TEST_F(PersistentManagerTest, ScriptComponentsAreBoundToTheScriptTheirFileNames)
{
    EnsureScriptClasses();
    ASSERT_NE(Object::ClassIDToRTTI(114), nullptr);
    ASSERT_NE(Object::ClassIDToRTTI(115), nullptr);
    // Comes after the ASSERTs because LentFactory dereferences the class records. Both are
    // restored when the test ends, on an early return too.
    LentFactory behaviourFactory(114, &PMBehaviour::PRODUCE), scriptFactory(115, &PMScript::PRODUCE);
    WithoutLoadRepair withoutRepair;

    // 1 a script, 2 a component of it, 3 a component whose script is an object of another
    // class (4), 5 a component whose script lives in another file.
    WriterDescription d = ThingsFile({4});
    // A component's script type index selects an entry here. The first number of an entry is the
    // file: 0 is this file, 1 the first external one. So index 2 means local ID 9 in
    // scripts.assets.
    d.scriptTypes = {Local(0, 1), Local(0, 4), Local(1, 9)};
    FileIdentifier other;
    other.pathName = "scripts.assets";
    d.externals = {other};
    auto addScripted = [&](int16_t classID, int64_t localID, int16_t scriptIndex)
    { AddScripted(d, classID, localID, scriptIndex); };
    // Empties the object list but keeps the rest of the description, including the type entry for
    // the thing. The objects can then be added in the order of their local IDs, with the thing
    // taken from a second description.
    d.objects.clear();
    addScripted(115, 1, -1);
    addScripted(114, 2, 0);
    addScripted(114, 3, 1);
    WriterDescription thing = ThingsFile({4});
    d.objects.push_back(thing.objects[0]);
    addScripted(114, 5, 2);
    const std::string path = Write("scripted.assets", d);

    PersistentManager& pm = *m_Manager;
    Bindings().clear();
    SetPersistentManagerScriptBindingHook(
        [](Object& behaviour, int32_t script, Object* scriptObject) {
            Bindings().push_back(Binding{behaviour.GetInstanceID(), script, scriptObject});
        });
    std::vector<Object*> loaded;
    // The script (1) and the thing (4) come first, so they are alive when components 2 and 3 are
    // bound. That makes the null for component 3 a matter of class and not of load order.
    for (int64_t local : {1, 4, 2, 3, 5})
    {
        loaded.push_back(ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(path, local)));
        ASSERT_NE(loaded.back(), nullptr) << local;
    }
    SetPersistentManagerScriptBindingHook(nullptr);

    // One call per component; neither the script object nor the thing triggers the hook.
    ASSERT_EQ(Bindings().size(), 3u);
    EXPECT_EQ(Bindings()[0].behaviour, pm.InstanceIDFromPathAndLocalID(path, 2));
    EXPECT_EQ(Bindings()[0].script, pm.InstanceIDFromPathAndLocalID(path, 1));
    EXPECT_EQ(Bindings()[0].scriptObject, loaded[0]);
    EXPECT_EQ(Bindings()[1].script, pm.InstanceIDFromPathAndLocalID(path, 4));
    EXPECT_EQ(Bindings()[1].scriptObject, nullptr); // alive, but not a script
    // The test writes no scripts.assets, yet the reference still gets its mapped ID. The binding
    // passes on which script is meant even when the object cannot be had.
    EXPECT_EQ(Bindings()[2].script, pm.InstanceIDFromPathAndLocalID("scripts.assets", 9));
    EXPECT_EQ(Bindings()[2].scriptObject, nullptr);
    for (Object* object : loaded)
        Object::DestroyObjectLocked(object);
}

namespace
{
// What the read of the referring thing saw: the bindings made by then.
size_t s_BindingsDuringRead = 0;
} // namespace

// A script component that its file stores before its script, met through a reference while an
// earlier object is read (the way a script field's reference preallocates it): the batch
// loads read the file's scripts first, and the synchronous load of a script component its
// own, so the component is bound to its script object when it is produced, and the script
// is read once.
TEST_F(PersistentManagerTest, ScriptStoredAfterItsComponentIsReadBeforeTheComponentIsMet)
{
    EnsureScriptClasses();
    ASSERT_NE(Object::ClassIDToRTTI(114), nullptr);
    ASSERT_NE(Object::ClassIDToRTTI(115), nullptr);
    LentFactory behaviourFactory(114, &PMBehaviour::PRODUCE), scriptFactory(115, &PMScript::PRODUCE);
    WithoutLoadRepair withoutRepair;
    const bool countsScriptReads = Object::ClassIDToRTTI(115)->factory == &PMScript::PRODUCE;

    struct Case
    {
        const char* what;
        // Loads the file and answers the thing's instance ID.
        std::function<int32_t(PersistentManager&, const std::string&)> load;
    } cases[] = {
        {"whole file",
         [](PersistentManager& pm, const std::string& path)
         {
             LoadProgress progress;
             EXPECT_EQ(pm.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress), 0);
             return pm.InstanceIDFromPathAndLocalID(path, 1);
         }},
        {"sequential IDs, with a callback",
         [](PersistentManager& pm, const std::string& path)
         {
             LoadProgress progress;
             progress.callbacks.push_back(std::make_pair([](Object*, void*) {}, nullptr));
             const int64_t localIDs[] = {1, 2, 3};
             int32_t instanceIDs[3] = {0, 0, 0};
             EXPECT_EQ(pm.LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 3, true, progress), 0);
             // Sequential IDs are not the ones mapped to the path, so the answer comes from the
             // array the load filled in.
             return instanceIDs[0];
         }},
        {"listed objects",
         [](PersistentManager& pm, const std::string& path)
         {
             LoadProgress progress;
             // The script is listed last, after the thing that leads to its component. Reading in
             // plain list order would meet the component before its script.
             const int32_t ids[] = {pm.InstanceIDFromPathAndLocalID(path, 1),
                                    pm.InstanceIDFromPathAndLocalID(path, 2),
                                    pm.InstanceIDFromPathAndLocalID(path, 3)};
             pm.LoadObjectsThreaded(ids, 3, progress);
             return ids[0];
         }},
        {"the component on demand, then the thing",
         [](PersistentManager& pm, const std::string& path)
         {
             // Here the component and its script are loaded before the thing is read, so the
             // binding already exists when the read hook looks.
             EXPECT_NE(ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(path, 2)), nullptr);
             const int32_t id = pm.InstanceIDFromPathAndLocalID(path, 1);
             EXPECT_NE(ReadObjectFromPersistentManager(id), nullptr);
             return id;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Closes the set-up of the framework or of the previous case first, so each case starts
        // with a new fixture state and the framework's own TearDown ends the last one.
        TearDown();
        SetUp();
        // 1 a thing referring to 2, 2 a script component of 3, 3 its script.
        WriterDescription d = ThingsFile({1}, {Local(0, 2)});
        d.scriptTypes = {Local(0, 3)};
        AddScripted(d, 114, 2, 0);
        AddScripted(d, 115, 3, -1);
        const std::string path = Write("later-script.assets", d);

        PersistentManager& pm = *m_Manager;
        Bindings().clear();
        s_BindingsDuringRead = 0;
        PMScript::s_Reads = 0;
        SetPersistentManagerScriptBindingHook(
            [](Object& behaviour, int32_t script, Object* scriptObject) {
                Bindings().push_back(Binding{behaviour.GetInstanceID(), script, scriptObject});
            });
        // Preallocating the reference in the middle of the read is how the component is met early.
        // The number of bindings right afterwards tells whether it was bound at that moment or
        // only later.
        PMThing::s_OnRead = [](PMThing& thing)
        {
            GetPersistentManagerPtr()->PreallocateObjectThreaded(thing.m_Ref.GetInstanceID());
            s_BindingsDuringRead = Bindings().size();
        };
        const int32_t thingID = c.load(pm, path);
        // Both hooks are static state, so they are removed before the ASSERTs below can return.
        PMThing::s_OnRead = nullptr;
        SetPersistentManagerScriptBindingHook(nullptr);
        pm.Lock();
        pm.IntegrateAllThreadedObjects();
        pm.Unlock();

        PMThing* thing = dynamic_zelva_object_cast<PMThing>(Object::IDToPointer(thingID));
        ASSERT_NE(thing, nullptr);
        Object* behaviour = Object::IDToPointer(thing->m_Ref.GetInstanceID());
        ASSERT_NE(behaviour, nullptr);
        // One binding during the read and still one at the end: the component was bound when it
        // was produced, and not again when its own turn in the batch came.
        EXPECT_EQ(s_BindingsDuringRead, 1u);
        ASSERT_EQ(Bindings().size(), 1u);
        EXPECT_EQ(Bindings()[0].behaviour, behaviour->GetInstanceID());
        Object* script = Object::IDToPointer(Bindings()[0].script);
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->IsDerivedFrom(115));
        EXPECT_EQ(Bindings()[0].scriptObject, script);
        // A script read ahead of the others must be passed over when its own place in the list is
        // reached; otherwise the count would be 2.
        if (countsScriptReads)
            EXPECT_EQ(PMScript::s_Reads, 1);
        for (Object* object : {static_cast<Object*>(thing), behaviour, script})
            Object::DestroyObjectLocked(object);
    }
}

// The loading thread asks for load errors and files while the main thread reads objects:
// these take the main lock like every other registry operation.
TEST_F(PersistentManagerTest, FileStateQueriesWaitForTheMainLock)
{
    const std::string path = Write("scene.assets", ThingsFile({1}, {}, 16));
    PersistentManager& pm = *m_Manager;
    struct Case
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"GetLoadErrorMessage", [&] { pm.GetLoadErrorMessage(path); }},
        {"GetSerializedFile", [&] { pm.GetSerializedFile(path); }},
        {"SetPathRemap", [&] { pm.SetPathRemap("remapped", path); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::atomic<bool> finished{false};
        // Held by the test thread while another thread makes the call. The second thread matters,
        // since the question is whether the call waits for a lock held elsewhere.
        pm.Lock();
        std::thread caller(
            [&]
            {
                c.call();
                finished = true;
            });
        // Gives a call that does not take the lock time to finish and set the flag.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(finished.load());
        // Has to come before the join, because the caller cannot end while the lock is held.
        pm.Unlock();
        caller.join();
        EXPECT_TRUE(finished.load());
    }
}

TEST_F(PersistentManagerTest, ReadingAnAliveObjectAnswersItInsteadOfASecondCopy)
{
    const std::string path = Write("scene.assets", ThingsFile({1}));
    PersistentManager& pm = *m_Manager;
    const int32_t id = pm.InstanceIDFromPathAndLocalID(path, 1);
    Object* object = ReadObjectFromPersistentManager(id);
    ASSERT_NE(object, nullptr);
    // Marks the living object: a second read from the file would bring back 101, so the 5 checked
    // below shows that nothing was read over it.
    static_cast<PMThing*>(object)->m_A = 5;
    // Two different ways in, the manager's read and the general resolve, must both answer the
    // living object without another awake or a leftover table entry.
    EXPECT_EQ(pm.ReadObject(id), object);
    EXPECT_EQ(LoadOrResolveInstanceID(id, true), object);
    EXPECT_EQ(static_cast<PMThing*>(object)->m_A, 5);
    EXPECT_EQ(AwakeCalls().size(), 1u);
    EXPECT_EQ(pm.GetIntegrationTableSize(), 0u);
    Object::DestroyObjectLocked(object);
}

TEST_F(PersistentManagerTest, APreallocatedObjectWhoseFileWentAwayIntegratesWithItsDefaults)
{
    const std::string path = Write("scene.assets", ThingsFile({1}));
    PersistentManager& pm = *m_Manager;
    const int32_t id = pm.InstanceIDFromPathAndLocalID(path, 1);
    // Produces the object and enters it in the table without reading its data.
    Object* produced = pm.PreallocateObjectThreaded(id);
    ASSERT_NE(produced, nullptr);
    // A repeated request answers the same object, so two references to one ID cannot produce two
    // copies.
    EXPECT_EQ(pm.PreallocateObjectThreaded(id), produced);
    // The two lookups differ in just this state: the object is in the table, but it does not count
    // as loaded.
    EXPECT_EQ(pm.FindThreadedObject(id), produced);
    EXPECT_EQ(pm.FindLoadedThreadedObject(id), nullptr);
    pm.UnloadStream(path, true);
    std::filesystem::remove(path);

    // The remaining-objects pass cannot read it; it ends and keeps the produced object.
    pm.LoadRemainingPreallocatedObjects();
    EXPECT_EQ(pm.GetIntegrationTableSize(), 1u);
    pm.Lock();
    pm.IntegrateAllThreadedObjects();
    pm.Unlock();
    EXPECT_EQ(Object::IDToPointer(id), produced);
    // The file stored 101, but it was gone before the read. The object keeps the value it was
    // produced with, and is still registered so that references to it resolve.
    EXPECT_EQ(static_cast<PMThing*>(produced)->m_A, 0);
    Object::DestroyObjectLocked(produced);
}
