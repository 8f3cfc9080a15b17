/*
 * Tests the base object without a real managed runtime: its flags word, its event list,
 * destruction in two phases, and the handle that ties it to a script wrapper. The fixture swaps in
 * a small fake runtime whose handles live in the map s_Handles, and puts the previous one back
 * afterwards. Object code calls the fake through the function table, and the tests then look at
 * the map and at the wrapper's fields to see which handles were made, weakened or freed. Callbacks
 * write to logs held by the tests, which makes the order of calls checkable.
 */
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>

using namespace objtest;

namespace
{
// A managed runtime in miniature: wrappers with the two fields the engine writes, and a
// handle table whose weak handles lose their target when the wrapper is "collected".
struct FakeWrapper
{
    void* cachedPtr = nullptr;
    int32_t instanceID = 0;
};

// The target is a plain pointer to a wrapper on a test's stack. The handle does not own it.
struct FakeHandle
{
    MonoObject* target;
    bool weak;
};

// A freed handle is erased, so the size of this map shows whether the code under test left a
// handle behind.
std::map<ScriptingGCHandle, FakeHandle> s_Handles;
// Starts at 1 because 0 stands for "no handle". It is not reset between tests, so a stale handle
// from an earlier test cannot match a new one.
ScriptingGCHandle s_NextHandle = 1;

ScriptingGCHandle NewHandle(MonoObject* object, bool weak)
{
    s_Handles[s_NextHandle] = FakeHandle{object, weak};
    return s_NextHandle++;
}

// The entries are matched to the table's members by position: new strong handle, new weak handle,
// free, get target, set the wrapper's pointer, set its instance ID. Their order must follow the
// struct.
const ScriptingRuntimeFunctions kFakeRuntime = {
    [](MonoObject* o) { return NewHandle(o, false); },
    [](MonoObject* o) { return NewHandle(o, true); },
    [](ScriptingGCHandle h) { s_Handles.erase(h); },
    [](ScriptingGCHandle h) -> MonoObject*
    {
        // Looks up with find, since indexing with an unknown handle would add an entry and upset
        // the size checks.
        auto found = s_Handles.find(h);
        return found != s_Handles.end() ? found->second.target : nullptr;
    },
    [](MonoObject* w, void* p) { reinterpret_cast<FakeWrapper*>(w)->cachedPtr = p; },
    [](MonoObject* w, int32_t id) { reinterpret_cast<FakeWrapper*>(w)->instanceID = id; },
};

// Clears the target of the weak handles but keeps their entries, so a handle whose wrapper is gone
// still has to be freed by its owner.
void CollectWrapper(MonoObject* wrapper)
{
    for (auto& entry : s_Handles)
        if (entry.second.weak && entry.second.target == wrapper)
            entry.second.target = nullptr;
}

MonoObject* AsMono(FakeWrapper& wrapper)
{
    return reinterpret_cast<MonoObject*>(&wrapper);
}

class ObjectBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClassTable();
        s_Handles.clear();
        // Keeps the table that was installed before, so that TearDown can restore it for tests
        // outside this fixture.
        m_Previous = SetScriptingRuntimeFunctions(&kFakeRuntime);
    }
    void TearDown() override { SetScriptingRuntimeFunctions(m_Previous); }

    // Makes an object of class 14 through the class table. Though 0 is passed to Produce, the
    // object can be found by its instance ID afterwards. The caller has to destroy it.
    TestThing* Make()
    {
        return static_cast<TestThing*>(Object::Produce(14, 0, kMemBaseObject, kCreateObjectDefault));
    }

    const ScriptingRuntimeFunctions* m_Previous = nullptr;
};

struct EventRecord
{
    std::vector<std::pair<int, int>> calls; // (which callback, event code)
    Object* sender = nullptr;
};

void RecordOne(void* user, Object* sender, int code)
{
    static_cast<EventRecord*>(user)->calls.push_back({1, code});
    static_cast<EventRecord*>(user)->sender = sender;
}
void RecordTwo(void* user, Object*, int code)
{
    static_cast<EventRecord*>(user)->calls.push_back({2, code});
}
void RemoveSelf(void* user, Object* sender, int code)
{
    static_cast<EventRecord*>(user)->calls.push_back({3, code});
    // Removes the very entry that is being invoked. An entry is identified by callback and user
    // pointer together, so the same pointer has to be passed.
    sender->RemoveEvent(&RemoveSelf, user);
}
} // namespace

TEST_F(ObjectBaseTest, NewObjectStateAndFlagsWord)
{
    // The constructor keeps whatever the class-ID bits held and sets the label.
    alignas(16) unsigned char memory[sizeof(TestThing)];
    // Fills the memory with ones so that bits the constructor leaves alone can be recognized. The
    // writes are volatile because the compiler could otherwise drop them as dead before the
    // placement new.
    for (unsigned char& byte : memory)
        *reinterpret_cast<volatile unsigned char*>(&byte) = 0xFF;
    TestThing* thing = new (memory) TestThing(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(thing->GetInstanceID(), 0);
    EXPECT_FALSE(thing->IsInstanceIDCreated());
    EXPECT_EQ(thing->GetHideFlags(), 0);
    EXPECT_EQ(thing->GetTemporaryFlags(), 0);
    EXPECT_FALSE(thing->IsPersistent());
    EXPECT_EQ(thing->GetMemoryLabelIdentifier(), kMemBaseObjectId);
    EXPECT_EQ(thing->GetMemoryLabel(), MemLabelId(kMemBaseObjectId));
    // 0x7FF is eleven set bits, the class-ID part of the fill pattern. The real ID 14 is there
    // only after CalculateCachedClassID has run.
    EXPECT_EQ(thing->GetClassID(), 0x7FF);
    EXPECT_EQ(Object::CalculateCachedClassID(thing), thing);
    EXPECT_EQ(thing->GetClassID(), 14);
    EXPECT_EQ(thing->GetMemoryLabelIdentifier(), kMemBaseObjectId);
    EXPECT_STREQ(thing->GetName(), "");
    EXPECT_EQ(thing->GetRuntimeMemorySize(), 0);

    thing->SetHideFlagsObjectOnly(0xFF);
    // Six bits are kept: 0xFF cut down to 0x3F is 63.
    EXPECT_EQ(thing->GetHideFlags(), 63);
    // TestHideFlag asks whether every given bit is set, which holds for an empty mask.
    // TestHideFlagAny asks for at least one, which an empty mask cannot satisfy.
    EXPECT_TRUE(thing->TestHideFlag(0));
    EXPECT_FALSE(thing->TestHideFlagAny(0));
    EXPECT_FALSE(thing->TestHideFlag(64));
    EXPECT_TRUE(thing->TestHideFlag(1 | 8));
    thing->SetHideFlags(8);
    EXPECT_EQ(thing->GetHideFlags(), 8);
    // 9 is 8 + 1 and just the 8 is set, so the test for every bit fails while the test for any bit
    // succeeds.
    EXPECT_FALSE(thing->TestHideFlag(9));
    EXPECT_TRUE(thing->TestHideFlagAny(9));

    thing->SetTemporaryFlags(1);
    EXPECT_EQ(thing->GetTemporaryFlags(), 1);
    thing->SetTemporaryFlags(2); // only the low bit counts
    EXPECT_EQ(thing->GetTemporaryFlags(), 0);
    thing->SetIsPersistent(true);
    EXPECT_TRUE(thing->IsPersistent());
    thing->SetIsPersistent(false);
    EXPECT_FALSE(thing->IsPersistent());
    // None of the setters touched the label or the class ID.
    EXPECT_EQ(thing->GetMemoryLabelIdentifier(), kMemBaseObjectId);
    EXPECT_EQ(thing->GetClassID(), 14);
    EXPECT_EQ(thing->GetHideFlags(), 8);
    // The object lives in a local array, so its destructor is called directly and no memory is
    // freed.
    thing->~TestThing();
}

TEST_F(ObjectBaseTest, ClassStatics)
{
    EXPECT_EQ(Object::GetClassIDStatic(), 0);
    EXPECT_STREQ(Object::GetClassStringStatic(), "Object");
    EXPECT_STREQ(Object::GetPPtrTypeString(), "PPtr<Object>");
    EXPECT_TRUE(Object::IsAbstract());
    EXPECT_EQ(Object::PRODUCE(kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(EditorExtension::GetClassIDStatic(), 18);
    EXPECT_STREQ(EditorExtension::GetPPtrTypeString(), "PPtr<EditorExtension>");
    EXPECT_FALSE(EditorExtension::IsAbstract());
    Object* extension = EditorExtension::PRODUCE(kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetClassIDVirtualInternal(), 18);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(extension) % 16, 0u);
    Object::FinishDestroy(extension);
}

TEST_F(ObjectBaseTest, EventsAddRemoveInvoke)
{
    TestThing* thing = Make();
    EventRecord record;
    thing->AddEvent(&RecordOne, &record);
    thing->AddEvent(&RecordTwo, &record);
    thing->AddEvent(&RecordOne, &record); // the same pair twice gives two entries
    EXPECT_TRUE(thing->HasEvent(&RecordTwo, &record));
    // The callback is registered, but with another user pointer, so it does not match.
    EXPECT_FALSE(thing->HasEvent(&RecordTwo, nullptr));

    thing->InvokeEvent(0);
    // Front to back: the latest added first.
    EXPECT_EQ(record.calls, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 0}}));
    EXPECT_EQ(record.sender, thing);

    thing->RemoveEvent(&RecordOne, &record); // removes the front one only
    thing->RemoveEvent(&RecordTwo, nullptr); // no match: nothing happens
    record.calls.clear();
    thing->InvokeEvent(1);
    // Before the removal the list was RecordOne, RecordTwo, RecordOne from the front. Without its
    // front entry, RecordTwo comes first.
    EXPECT_EQ(record.calls, (std::vector<std::pair<int, int>>{{2, 1}, {1, 1}}));
    EXPECT_TRUE(thing->HasEvent(&RecordOne, &record));
    Object::DestroyObjectLocked(thing);
}

TEST_F(ObjectBaseTest, CallbackMayRemoveItsOwnEntryWhileInvoked)
{
    TestThing* thing = Make();
    EventRecord record;
    thing->AddEvent(&RecordTwo, &record);
    thing->AddEvent(&RemoveSelf, &record);
    thing->AddEvent(&RecordOne, &record);
    // RemoveSelf sits in the middle, so the walk has to carry on to RecordTwo after the current
    // entry has been removed.
    thing->InvokeEvent(5);
    EXPECT_EQ(record.calls, (std::vector<std::pair<int, int>>{{1, 5}, {3, 5}, {2, 5}}));
    EXPECT_FALSE(thing->HasEvent(&RemoveSelf, &record));
    record.calls.clear();
    thing->InvokeEvent(6);
    EXPECT_EQ(record.calls, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}}));
    Object::DestroyObjectLocked(thing);
}

namespace
{
// The destroyed callback gets just an ID and no user pointer, so it finds its log through this
// static. It points to a local of the test, which therefore has to unregister the callback before
// it returns.
std::vector<std::string>* s_DestroyedLog = nullptr;
void OnDestroyEvent(void* user, Object* sender, int code)
{
    // "in" or "out" records whether the ID still leads to an object at that moment, which fixes
    // the point of the table removal between the two callbacks.
    static_cast<std::vector<std::string>*>(user)->push_back(
        "event:" + std::to_string(code) + ":" + std::to_string(sender->GetInstanceID()) + ":" +
        (Object::IDToPointer(sender->GetInstanceID()) ? "in" : "out"));
}
void OnDestroyed(int32_t instanceID)
{
    s_DestroyedLog->push_back("destroyed:" + std::to_string(instanceID) + ":" +
                              (Object::IDToPointer(instanceID) ? "in" : "out"));
}
} // namespace

TEST_F(ObjectBaseTest, TwoPhaseDestructionOrder)
{
    std::vector<std::string> log;
    s_DestroyedLog = &log;
    Object::RegisterDestroyedCallback(&OnDestroyed);

    TestThing* thing = Make();
    thing->destroyLog = &log;
    // Saved now, because BeginDestroy sets the object's own ID to 0.
    const int32_t id = thing->GetInstanceID();
    const std::string idText = std::to_string(id);
    thing->AddEvent(&OnDestroyEvent, &log);
    FakeWrapper wrapper;
    // Both fields get values other than their defaults, so the checks after BeginDestroy can see
    // that they were cleared.
    wrapper.cachedPtr = thing;
    wrapper.instanceID = id;
    thing->SetCachedScriptingObject(AsMono(wrapper));
    EXPECT_EQ(s_Handles.size(), 1u);

    Object::BeginDestroy(thing);
    // Event (still in the table), table removal, destroyed callback, cleanup (ID still set).
    EXPECT_EQ(log, (std::vector<std::string>{"event:2:" + idText + ":in", "destroyed:" + idText + ":out",
                                             "cleanup:" + idText}));
    // Between the phases: unreachable, ID 0, no wrapper link, no events.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The object may still be read here: its memory stays valid until FinishDestroy.
    EXPECT_EQ(thing->GetInstanceID(), 0);
    EXPECT_EQ(thing->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(thing->GetGCHandle(), 0u);
    EXPECT_FALSE(thing->HasEvent(&OnDestroyEvent, &log));
    EXPECT_EQ(wrapper.instanceID, 0);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_TRUE(s_Handles.empty());

    Object::FinishDestroy(thing);
    EXPECT_EQ(log.back(), "destructor");
    // Event, destroyed callback, cleanup and destructor: one entry each, with the destructor added
    // by the second phase alone.
    EXPECT_EQ(log.size(), 4u);

    Object::RegisterDestroyedCallback(nullptr);
    Object* other = Make();
    Object::DestroySingleObject(other); // no callback now
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(ObjectBaseTest, DestroyVariantsAndNulls)
{
    Object::DestroyObjectNoLock(nullptr);
    Object::DestroyObjectLocked(nullptr);
    Object::DestroySingleObject(nullptr);
    // Neither 0 nor an ID that is not in the table leads to an object, and both calls must simply
    // return.
    Object::DestroyObjectByInstanceID(0);
    Object::DestroyObjectByInstanceID(-999999);

    std::vector<std::string> log;
    TestThing* thing = Make();
    thing->destroyLog = &log;
    const int32_t id = thing->GetInstanceID();
    Object::DestroyObjectByInstanceID(id);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // No event and no destroyed callback is registered here, so just the cleanup and the
    // destructor report, the cleanup still with the ID.
    EXPECT_EQ(log, (std::vector<std::string>{"cleanup:" + std::to_string(id), "destructor"}));

    TestThing* persistent = Make();
    persistent->SetIsPersistent(true);
    const int32_t persistentID = persistent->GetInstanceID();
    Object::DestroySingleObject(persistent); // no persistent manager installed: only destroyed
    EXPECT_EQ(Object::IDToPointer(persistentID), nullptr);

    EXPECT_FALSE(Object::GetDisableImmediateDestruction());
    Object::SetDisableImmediateDestruction(true);
    EXPECT_TRUE(Object::GetDisableImmediateDestruction());
    // The switch is static and would otherwise stay on for the tests that follow.
    Object::SetDisableImmediateDestruction(false);
}

TEST_F(ObjectBaseTest, WeakHandleRoundTrips)
{
    TestThing* thing = Make();
    EXPECT_FALSE(thing->RevertWeakHandle()); // no handle
    thing->SetupWeakHandle();                // no handle: nothing
    EXPECT_EQ(thing->GetGCHandle(), 0u);

    FakeWrapper wrapper;
    wrapper.cachedPtr = thing;
    thing->SetCachedScriptingObject(AsMono(wrapper));
    const ScriptingGCHandle strong = thing->GetGCHandle();
    ASSERT_NE(strong, 0u);
    EXPECT_FALSE(s_Handles[strong].weak);

    thing->SetupWeakHandle();
    const ScriptingGCHandle weak = thing->GetGCHandle();
    EXPECT_NE(weak, 0u);
    // The weak handle is a new entry and the strong one is freed. The lookup uses at, which fails
    // on a missing handle instead of creating an entry.
    EXPECT_TRUE(s_Handles.at(weak).weak);
    EXPECT_EQ(s_Handles.count(strong), 0u);
    // While the handle is weak the object reports no wrapper, even though the wrapper is still
    // alive.
    EXPECT_EQ(thing->GetCachedScriptingObject(), nullptr);

    // The wrapper is still alive: held strongly again.
    EXPECT_TRUE(thing->RevertWeakHandle());
    EXPECT_EQ(thing->GetCachedScriptingObject(), AsMono(wrapper));
    EXPECT_FALSE(s_Handles.at(thing->GetGCHandle()).weak);
    // A single entry means that the weak handle was freed when the strong one took its place.
    EXPECT_EQ(s_Handles.size(), 1u);

    // Collected while weak: the revert fails and leaves no handle.
    thing->SetupWeakHandle();
    // The target is cleared while the object holds just a weak handle, so the revert that follows
    // finds nothing to hold.
    CollectWrapper(AsMono(wrapper));
    EXPECT_FALSE(thing->RevertWeakHandle());
    EXPECT_EQ(thing->GetGCHandle(), 0u);
    EXPECT_EQ(thing->GetCachedScriptingObject(), nullptr);
    // The failed revert has to free the weak handle as well. Just resetting the object's field to
    // 0 would leave an entry here.
    EXPECT_TRUE(s_Handles.empty());
    Object::DestroyObjectLocked(thing);
}
