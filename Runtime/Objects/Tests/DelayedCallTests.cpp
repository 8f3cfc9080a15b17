#include "Runtime/Objects/GameManagers/DelayedCallManager.h"

#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{
typedef DelayedCallManager DCM;
typedef std::vector<std::string> Names;

double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

// What the calls and clean-ups did, in order.
Names& Journal()
{
    static Names journal;
    return journal;
}

// The user data of a test entry: its name and an optional action run inside the call.
struct Entry
{
    std::string name;
    std::function<void()> action;
};

void RecordCall(Object*, void* userData)
{
    Entry* entry = static_cast<Entry*>(userData);
    Journal().push_back(entry->name);
    if (entry->action)
        entry->action();
}

void OtherCall(Object*, void* userData)
{
    Journal().push_back("other:" + static_cast<Entry*>(userData)->name);
}

void RecordCleanup(void* userData)
{
    Journal().push_back("cleanup:" + static_cast<Entry*>(userData)->name);
}

bool NameIs(void* userData, void* cancelData)
{
    return static_cast<Entry*>(userData)->name == *static_cast<std::string*>(cancelData);
}

std::vector<int32_t> g_HighLevelDestroyed;
void RecordHighLevelDestroy(Object* object, bool)
{
    g_HighLevelDestroyed.push_back(object->GetInstanceID());
}

class DelayedCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        Journal().clear();
        g_HighLevelDestroyed.clear();
        g_Now = 10.0;
        TimeManager::SetRealtimeSource(&FakeClock);
        time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(time);
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->SetMaximumDeltaTime(100.0f);
        time->ResetTime(true);
        manager = static_cast<DCM*>(DCM::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(manager);
        StoreManagerInContext(ManagerContext::kTimeManager, time);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, manager);
        owner = MakeThing();
        // Two frames bring the frame clock to 0.02; from then on it follows the fake clock.
        NextFrame(0.0);
        NextFrame(0.0);
    }

    void TearDown() override
    {
        // Nothing may be called once the test's entries are gone.
        if (manager != nullptr)
        {
            Journal().clear();
            manager->ClearAll();
            Object::DestroySingleObject(manager);
        }
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(time);
        for (Object* thing : things)
            if (thing != nullptr)
                Object::DestroySingleObject(thing);
        TimeManager::SetRealtimeSource(nullptr);
        Zelva::SetDestroyObjectHighLevelHook(nullptr);
    }

    Object* MakeThing()
    {
        Object* thing =
            Object::Produce(objtest::TestThing::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        things.push_back(thing);
        return thing;
    }

    void NextFrame(double seconds)
    {
        g_Now += seconds;
        time->Update();
    }

    Entry* NewEntry(const std::string& name)
    {
        entries.push_back(Entry{name, nullptr});
        return &entries.back();
    }

    // Queues a named entry on the owner.
    Entry* Schedule(const std::string& name, float delay, int mode = DCM::kCallFixedClock | DCM::kCallInFrame,
                    float repeatRate = 0.0f, bool withCleanup = false, Object* object = nullptr)
    {
        Entry* entry = NewEntry(name);
        CallDelayed(&RecordCall, object != nullptr ? object : owner, delay, entry, repeatRate,
                    withCleanup ? &RecordCleanup : nullptr, mode);
        return entry;
    }

    Names Pass(int mask = DCM::kCallInFrame)
    {
        Journal().clear();
        manager->Update(mask);
        return Journal();
    }

    TimeManager* time = nullptr;
    DCM* manager = nullptr;
    Object* owner = nullptr;
    std::vector<Object*> things;
    std::deque<Entry> entries;
};

TEST_F(DelayedCallTest, ClassIdentityAndEntryLayout)
{
    EXPECT_EQ(98, DCM::GetClassIDStatic());
    EXPECT_EQ(6, DCM::Super::GetClassIDStatic());
    EXPECT_STREQ("DelayedCallManager", DCM::GetClassStringStatic());
    EXPECT_EQ(98, manager->GetClassID());
    // 64-bit layout of an entry and of one pool block (three links and a colour word first).
    EXPECT_EQ(64u, sizeof(DCM::Callback));
    EXPECT_EQ(96u, GetDelayedCallNodeBlockSize());
    EXPECT_EQ(manager, GetDelayedCallManager());
    EXPECT_EQ(0x43, DCM::kCallFixedClock | DCM::kCallInFrame | DCM::kCallOnClear);
}

TEST_F(DelayedCallTest, EqualTimesRunInScheduleOrderAndNewEntriesWaitForTheNextPass)
{
    Entry* first = Schedule("first", 0.5f);
    Schedule("second", 0.5f);
    Schedule("early", 0.25f);
    // Scheduled from inside a call that is due, with a negative delay: still the next pass.
    first->action = [this] { Schedule("fromCall", -1.0f); };
    EXPECT_EQ(Names{}, Pass());
    NextFrame(1.0);
    EXPECT_EQ((Names{"early", "first", "second"}), Pass());
    EXPECT_EQ((Names{"fromCall"}), Pass());
    EXPECT_TRUE(manager->GetCallQueue().empty());
    // Entries made between passes run in the next pass.
    Schedule("between", -1.0f);
    EXPECT_EQ((Names{"between"}), Pass());
}

TEST_F(DelayedCallTest, OverdueRepeatingCallAloneCatchesUpOnePeriodPerPass)
{
    Schedule("repeat", 0.0f, DCM::kCallFixedClock | DCM::kCallInFrame, 0.1f);
    NextFrame(0.45);
    // Due at 0, 0.1, ..., 0.4 (from the fixed clock) with now = 0.47: five passes run it once each.
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_EQ((Names{"repeat"}), Pass()) << "pass " << pass;
    EXPECT_EQ(Names{}, Pass());
    ASSERT_EQ(1u, manager->GetCallQueue().size());
    EXPECT_NEAR(0.5, manager->GetCallQueue().begin()->time, 1e-6);
}

TEST_F(DelayedCallTest, RepeatingCallsCopyRunsAgainWhenItLandsBehindTheNextDueEntry)
{
    Schedule("repeat", 0.0f, DCM::kCallFixedClock | DCM::kCallInFrame, 0.1f);
    Schedule("single", 0.05f);
    NextFrame(0.45);
    EXPECT_EQ((Names{"repeat", "single", "repeat"}), Pass());
    // The copy of the copy lies before nothing due: one run per pass from now on.
    EXPECT_EQ((Names{"repeat"}), Pass());
}

TEST_F(DelayedCallTest, ModeMasksSelectThePasses)
{
    struct Case
    {
        int mode;
        int passMask;
        bool runs;
    };
    const Case cases[] = {
        {DCM::kCallInFrame, DCM::kCallAtEndOfFrame, false},
        {DCM::kCallInFrame, DCM::kCallInFrame, true},
        {DCM::kCallAtEndOfFrame, DCM::kCallInFrame, false},
        {DCM::kCallAtEndOfFrame, DCM::kCallAtEndOfFrame, true},
        {DCM::kCallAfterLevelLoad, DCM::kCallInFrame, false},
        {DCM::kCallAfterLevelLoad, DCM::kCallAfterLevelLoad, true},
        {DCM::kCallFixedClock | DCM::kCallInFrame, DCM::kCallInFrame, true},
        {DCM::kCallFixedClock, DCM::kCallInFrame, false},
        {0x04, DCM::kCallInFrame | DCM::kCallAtEndOfFrame | DCM::kCallAfterLevelLoad, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pass " << c.passMask);
        manager->ClearAll();
        Schedule("call", -1.0f, c.mode);
        EXPECT_EQ(c.runs ? Names{"call"} : Names{}, Pass(c.passMask));
        EXPECT_EQ(c.runs ? 0u : 1u, manager->GetCallQueue().size());
    }
}

TEST_F(DelayedCallTest, EveryFramePollRunsOncePerFrameUntilCancelled)
{
    // Mode 0x0A, no delay, repeat rate -1: a coroutine polling once per frame.
    Entry* poll = Schedule("poll", 0.0f, DCM::kCallInFrame | DCM::kCallNotBeforeNextFrame, -1.0f, true);
    EXPECT_EQ(Names{}, Pass()); // not in the frame it was made in
    int runs = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame(0.01);
        const Names ran = Pass();
        EXPECT_EQ((Names{"poll"}), ran);
        EXPECT_EQ(Names{}, Pass()); // a second pass in the same frame does not run it
        runs += static_cast<int>(ran.size());
    }
    EXPECT_EQ(3, runs);
    // It cancels itself from inside its call; its clean-up runs once.
    poll->action = [this] { manager->CancelCallDelayed(owner, &RecordCall); };
    NextFrame(0.01);
    EXPECT_EQ((Names{"poll", "cleanup:poll"}), Pass());
    NextFrame(0.01);
    EXPECT_EQ(Names{}, Pass());
    EXPECT_TRUE(manager->GetCallQueue().empty());
}

TEST_F(DelayedCallTest, NotBeforeNextFrameWaitsForTheNextFrameEvenWhenDue)
{
    Schedule("next", -1.0f, DCM::kCallInFrame | DCM::kCallNotBeforeNextFrame);
    EXPECT_EQ(time->GetFrameCount() + 1, manager->GetCallQueue().begin()->frame);
    EXPECT_EQ(Names{}, Pass());
    EXPECT_EQ(Names{}, Pass(DCM::kCallInFrame | DCM::kCallAtEndOfFrame));
    NextFrame(0.01);
    EXPECT_EQ((Names{"next"}), Pass());
    // Without the bit there is no frame condition.
    Schedule("now", -1.0f, DCM::kCallInFrame);
    EXPECT_EQ(-1, manager->GetCallQueue().begin()->frame);
    EXPECT_EQ((Names{"now"}), Pass());
}

TEST_F(DelayedCallTest, DestroyedObjectsEntryIsDroppedWithItsCleanupButNoCall)
{
    Object* doomed = MakeThing();
    Schedule("doomed", 0.1f, DCM::kCallFixedClock | DCM::kCallInFrame, 0.0f, true, doomed);
    Schedule("kept", 0.1f, DCM::kCallFixedClock | DCM::kCallInFrame, 0.0f, true);
    Object::DestroySingleObject(doomed);
    things[1] = nullptr;
    EXPECT_EQ(Names{}, Pass()); // not due yet: nothing happens
    NextFrame(0.2);
    EXPECT_EQ((Names{"cleanup:doomed", "kept", "cleanup:kept"}), Pass());
    // An entry without an object is dropped the same way.
    Entry* loose = NewEntry("loose");
    CallDelayed(&RecordCall, PPtr<Object>(), -1.0f, loose, 0.0f, &RecordCleanup, DCM::kCallInFrame);
    EXPECT_EQ((Names{"cleanup:loose"}), Pass());
}

// Without a stand-in the engine's own high-level destruction runs when the delay is over: the
// object is gone afterwards and its instance ID resolves to nothing.
TEST_F(DelayedCallTest, DelayedDestructionDestroysTheObjectWhenDue)
{
    Object* victim = MakeThing();
    const int32_t id = victim->GetInstanceID();
    DestroyObjectDelayed(victim, 0.5f);
    NextFrame(0.2);
    Pass();
    EXPECT_EQ(Object::IDToPointer(id), victim) << "destroyed before its time";
    NextFrame(0.4);
    Pass();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    things.back() = nullptr; // destroyed by the delayed call
    Zelva::DestroyObjectHighLevel(nullptr); // nothing to destroy: no crash
}

TEST_F(DelayedCallTest, ClearAllCarriesOutPendingDestructionsAndReleasesEveryUserDataOnce)
{
    Zelva::SetDestroyObjectHighLevelHook(&RecordHighLevelDestroy);
    Object* victim = MakeThing();
    Object* gone = MakeThing();
    DestroyObjectDelayed(victim, 30.0f);
    DestroyObjectDelayed(gone, 30.0f);
    EXPECT_EQ(0x43, manager->GetCallQueue().begin()->mode);
    Object::DestroySingleObject(gone);
    things[2] = nullptr;
    Schedule("onClear", 5.0f, DCM::kCallInFrame | DCM::kCallOnClear, 0.0f, true);
    Schedule("plain", 5.0f, DCM::kCallInFrame, 0.0f, true);
    Schedule("repeating", 1.0f, DCM::kCallInFrame, 2.0f, true);
    // A clear-time call that cancels a later entry: that entry's clean-up still runs once.
    Entry* canceller = Schedule("canceller", 0.5f, DCM::kCallInFrame | DCM::kCallOnClear, 0.0f, true);
    canceller->action = [this]
    {
        std::string name = "plain";
        manager->CancelCallDelayed(owner, &RecordCall, &NameIs, &name);
    };

    Journal().clear();
    manager->ClearAll();
    EXPECT_EQ((Names{"canceller", "cleanup:plain", "cleanup:canceller", "cleanup:repeating", "onClear",
                     "cleanup:onClear"}),
              Journal());
    EXPECT_EQ((std::vector<int32_t>{victim->GetInstanceID()}), g_HighLevelDestroyed);
    EXPECT_TRUE(manager->GetCallQueue().empty());
    // Cleaning the manager up clears it the same way.
    Schedule("atCleanup", 5.0f, DCM::kCallInFrame | DCM::kCallOnClear, 0.0f, true);
    Journal().clear();
    Object::DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ((Names{"atCleanup", "cleanup:atCleanup"}), Journal());
    EXPECT_EQ(nullptr, GetDelayedCallManager());
}

TEST_F(DelayedCallTest, CancellingTheNextEntryFromInsideACallDoesNotSkipTheOneAfter)
{
    Entry* a = Schedule("a", 0.1f);
    Schedule("b", 0.2f, DCM::kCallFixedClock | DCM::kCallInFrame, 0.0f, true);
    Schedule("c", 0.3f);
    a->action = [this]
    {
        std::string name = "b";
        manager->CancelCallDelayed(owner, &RecordCall, &NameIs, &name);
    };
    NextFrame(1.0);
    EXPECT_EQ((Names{"a", "cleanup:b", "c"}), Pass());
}

TEST_F(DelayedCallTest, CancelAndQueryMatchObjectCallAndPredicate)
{
    Object* other = MakeThing();
    Schedule("x", 1.0f, DCM::kCallInFrame, 0.0f, true);
    Schedule("y", 1.0f, DCM::kCallInFrame, 0.0f, true);
    Schedule("x", 1.0f, DCM::kCallInFrame, 0.0f, true, other);
    Entry* viaOther = NewEntry("z");
    CallDelayed(&OtherCall, owner, 1.0f, viaOther, 0.0f, &RecordCleanup, DCM::kCallInFrame);

    std::string x = "x";
    std::string missing = "w";
    EXPECT_TRUE(manager->HasDelayedCall(owner, &RecordCall));
    EXPECT_TRUE(manager->HasDelayedCall(owner, &RecordCall, &NameIs, &x));
    EXPECT_FALSE(manager->HasDelayedCall(owner, &RecordCall, &NameIs, &missing));
    EXPECT_FALSE(manager->HasDelayedCall(PPtr<Object>(), &RecordCall));

    Journal().clear();
    manager->CancelCallDelayed(owner, &RecordCall, &NameIs, &x);
    EXPECT_EQ((Names{"cleanup:x"}), Journal());
    EXPECT_FALSE(manager->HasDelayedCall(owner, &RecordCall, &NameIs, &x));
    EXPECT_TRUE(manager->HasDelayedCall(other, &RecordCall, &NameIs, &x));

    Journal().clear();
    manager->CancelCallDelayedEither(owner, &RecordCall, &OtherCall);
    EXPECT_EQ((Names{"cleanup:y", "cleanup:z"}), Journal());
    EXPECT_EQ(1u, manager->GetCallQueue().size());
    EXPECT_EQ(other->GetInstanceID(), manager->GetCallQueue().begin()->object);
}

TEST_F(DelayedCallTest, DueTimeCountsFromTheClockTheModeNames)
{
    // After a frame and its fixed steps the fixed clock is a little behind the frame clock.
    NextFrame(1.0);
    while (time->StepFixedTime())
    {
    }
    const double frameTime = time->GetDynamicTimeHolder().m_CurFrameTime;
    const double fixedTime = time->GetFixedTime();
    ASSERT_LT(fixedTime, frameTime);

    struct Case
    {
        int mode;
        double expectedBase;
    };
    ASSERT_FALSE(time->IsUsingFixedTimeStep());
    const Case cases[] = {
        {DCM::kCallFixedClock, fixedTime},
        {DCM::kCallFixedClock | DCM::kCallInFrame, fixedTime},
        {DCM::kCallInFrame, frameTime},
        {DCM::kCallAtEndOfFrame, frameTime}, // neither: the active clock, here the frame clock
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        manager->ClearAll();
        Schedule("t", 2.0f, c.mode);
        EXPECT_DOUBLE_EQ(c.expectedBase + 2.0, manager->GetCallQueue().begin()->time);
        EXPECT_EQ(manager->GetCallObjectTimeStamp(), manager->GetCallQueue().begin()->timeStamp);
    }
}

TEST_F(DelayedCallTest, EntriesComeFromTheManagersPool)
{
    const size_t before = MemoryPool::s_MemoryPools != nullptr ? MemoryPool::s_MemoryPools->count : 0;
    for (int i = 0; i < 50; ++i)
        Schedule("many", 100.0f + i);
    ASSERT_NE(nullptr, MemoryPool::s_MemoryPools);
    // The pool registered itself once, on first use (possibly by an earlier test).
    EXPECT_LE(MemoryPool::s_MemoryPools->count, before + 1);
    bool found = false;
    for (size_t i = 0; i < MemoryPool::s_MemoryPools->count; ++i)
    {
        MemoryPool* pool = MemoryPool::s_MemoryPools->pools[i];
        if (pool->GetBlockSize() == GetDelayedCallNodeBlockSize() && pool->GetBubbleSize() == 32768 &&
            pool->GetAllocatedBytes() > 0)
            found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(50u, manager->GetCallQueue().size());
}
} // namespace
