/*
 * Runs behaviours through the four behaviour managers and checks which are called, in what order,
 * and when they are registered or removed. Adding or enabling a behaviour on the active game
 * object leads to its AddToManager, which links its nodes into the managers' lists. A manager's
 * Update then reaches the behaviour's update method, and that appends "name:method" to one shared
 * log. The tests compare this log with an expected list, so it has to be cleared before a dispatch
 * whose calls are to be checked. The last test works on the linked list type by itself.
 */
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
enum
{
    kTestBehaviourClassID = 317 // free in the engine table, inside the derived-from matrix
};

// One list shared by all tests in the process, which is why SetUp empties it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A behaviour that registers with the managers its flags name, under its execution order,
// and records every call.
class TestBehaviour : public Behaviour
{
public:
    // Each node is constructed with this behaviour as its data, so that a manager walking its
    // lists can get from a node to the behaviour to call.
    TestBehaviour(const char* name, int order)
        : Behaviour(kMemBaseObject, kCreateObjectDefault), m_UpdateNode(this), m_FixedNode(this),
          m_LateNode(this), m_LastNode(this), m_Name(name), m_Order(order)
    {
    }
    // Has to be the ID that SetUp registers under Behaviour; the derived-from check goes by that
    // registration.
    ClassIDType GetClassIDVirtualInternal() const override { return kTestBehaviourClassID; }

    void AddToManager() override
    {
        ++addCount;
        // Sampled from inside the call: the tests expect true, so the flag must already be set
        // when AddToManager runs.
        addedFlagSeenInAdd = IsAddedToManager();
        if (useUpdate)
            GetBehaviourManager().AddBehaviour(m_UpdateNode, m_Order);
        if (useFixed)
            GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_Order);
        if (useLate)
            GetLateBehaviourManager().AddBehaviour(m_LateNode, m_Order);
        if (useLast)
            GetUpdateManager().AddBehaviour(m_LastNode, m_Order);
    }
    // Takes out all four nodes whatever the flags say, so a flag changed after registration cannot
    // leave a node linked. RemoveBehaviour is therefore also handed nodes that are in no list.
    void RemoveFromManager() override
    {
        ++removeCount;
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
        GetUpdateManager().RemoveBehaviour(m_LastNode);
    }
    // Reached from both GetBehaviourManager() and GetUpdateManager(); the log entry alone does not
    // tell which of the two made the call.
    void Update() override { Record("update"); }
    void FixedUpdate() override { Record("fixed"); }
    void LateUpdate() override { Record("late"); }

    void SetOrder(int order) { m_Order = order; }

    // The use flags are read when AddToManager runs. A test that changes them makes the behaviour
    // with attach false, sets the flags and only then adds it to the game object.
    bool useUpdate = true;
    bool useFixed = false;
    bool useLate = false;
    bool useLast = false;
    int addCount = 0;
    int removeCount = 0;
    bool addedFlagSeenInAdd = false;
    // Runs in the middle of a dispatch, so a test can enable and disable behaviours while the
    // manager is walking its lists.
    std::function<void(TestBehaviour&)> onCall;

private:
    void Record(const char* what)
    {
        // Logged before the hook runs, so a behaviour that disables itself in onCall still shows
        // up for that frame.
        Calls().push_back(m_Name + ":" + what);
        if (onCall)
            onCall(*this);
    }

    // One node per manager, because a node is in one list at a time: pushing a listed node moves
    // it. With four nodes a behaviour can be registered with all the managers at once.
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    BehaviourListNode m_LastNode;
    std::string m_Name;
    int m_Order;
};

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureGameObjectClasses();
        static bool registered = false;
        if (!registered)
        {
            // SetUp runs before each test, but the class table outlasts the fixture, so the class
            // is registered only the first time.
            registered = true;
            Object::RegisterClass(kTestBehaviourClassID, Behaviour::GetClassIDStatic(), "TestBehaviour",
                                  static_cast<int32_t>(sizeof(TestBehaviour)), nullptr, false, false);
            Object::InitializeAllClasses();
        }
        // Paired with CleanupClass in TearDown. The test that counts execution orders expects just
        // its own two, so lists of earlier tests must not carry over.
        Behaviour::InitializeClass();
        Calls().clear();
        go = gotest::NewGameObject("holder");
        // Must be active before behaviours are added; on an inactive game object they would not be
        // registered.
        go->SetActiveBitInternal(true);
    }

    void TearDown() override
    {
        // Disabling first takes the nodes out of the managers while both still exist. The
        // behaviours are then destroyed with the game object, and the managers are cleaned up
        // last.
        for (TestBehaviour* behaviour : made)
            behaviour->SetEnabled(false);
        gotest::DestroyWithComponents(go);
        Behaviour::CleanupClass();
    }

    // A behaviour added to the active game object (enabled, so registered at once).
    TestBehaviour* Make(const char* name, int order, bool attach = true)
    {
        void* memory = malloc_internal(sizeof(TestBehaviour), 16, kMemBaseObject, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        auto* behaviour = new (memory) TestBehaviour(name, order);
        Object::AllocateAndAssignInstanceID(behaviour);
        Object::CalculateCachedClassID(behaviour);
        made.push_back(behaviour);
        // With attach false the behaviour is on no game object and unregistered. The test must
        // then add it later, or destroy it and drop it from `made`.
        if (attach)
            go->AddComponentInternal(behaviour);
        return behaviour;
    }

    // Dispatches the GetBehaviourManager() lists only; the other three managers have to be updated
    // by the test. The log is returned as a copy, so later frames do not alter it.
    std::vector<std::string> Frame()
    {
        Calls().clear();
        GetBehaviourManager().Update();
        return Calls();
    }

    Zelva::GameObject* go = nullptr;
    // TearDown calls SetEnabled on each entry, so a test that destroys a behaviour itself has to
    // take it out of here.
    std::vector<TestBehaviour*> made;
};

typedef std::vector<std::string> Names;

TEST_F(BehaviourTest, ClassIdentityAndSerializedForm)
{
    EXPECT_EQ(8, Behaviour::GetClassIDStatic());
    EXPECT_EQ(2, Behaviour::Super::GetClassIDStatic());
    EXPECT_STREQ("Behaviour", Behaviour::GetClassStringStatic());
    EXPECT_TRUE(Behaviour::IsAbstract());
    // An abstract class produces no object, hence the concrete TestBehaviour.
    EXPECT_EQ(nullptr, Behaviour::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(Object::IsDerivedFromClassID(kTestBehaviourClassID, Behaviour::GetClassIDStatic()));

    // Passed to Behaviour::Transfer in place of a real stream, to capture the names, flags and
    // order of the fields.
    struct Recorder
    {
        void Transfer(uint8_t& value, const char* name, uint32_t flags)
        {
            log.push_back(std::string(name) + "/" + std::to_string(flags) + "/" + std::to_string(value));
            // Overwrites the field after logging its old value. GetEnabled() returning false
            // afterwards shows that the new value reached the member.
            value = stored;
        }
        // The component's fields come first (the game-object link).
        void Transfer(ImmediatePtr<Zelva::GameObject>&, const char* name, uint32_t flags)
        {
            log.push_back(std::string(name) + "/" + std::to_string(flags));
        }
        void Align() { log.push_back("align"); }
        uint32_t GetFlags() const { return 0; }
        bool IsReading() const { return false; }
        Names log;
        uint8_t stored = 0;
    };
    TestBehaviour* behaviour = Make("a", 0, false);
    Recorder recorder;
    behaviour->Transfer(recorder);
    // For the switch, 257 is the flags argument and 1 the value before it was overwritten. The
    // game-object link goes through the other overload, which logs no value.
    EXPECT_EQ((Names{"m_GameObject/65601", "m_Enabled/257/1", "align"}), recorder.log);
    EXPECT_FALSE(behaviour->GetEnabled());
    Object::DestroySingleObject(behaviour);
    made.clear();
}

TEST_F(BehaviourTest, ExecutionOrdersRunAscendingWhateverTheEnableOrder)
{
    Make("late", 100);
    Make("early", -100);
    Make("middle", 0);
    // Repeated to show that a dispatch leaves the order as it was: -100, 0, 100 each time, though
    // they were added as 100, -100, 0.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ((Names{"early:update", "middle:update", "late:update"}), Frame());
}

TEST_F(BehaviourTest, SameOrderKeepsTheEnableOrderAcrossFrames)
{
    TestBehaviour* a = Make("a", 5);
    Make("b", 5);
    Make("c", 5);
    EXPECT_EQ((Names{"a:update", "b:update", "c:update"}), Frame());
    // Re-enabling moves a behaviour to the end of its order.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ((Names{"b:update", "c:update", "a:update"}), Frame());
    EXPECT_EQ((Names{"b:update", "c:update", "a:update"}), Frame());
}

TEST_F(BehaviourTest, BehaviourEnabledDuringUpdateIsFirstCalledNextFrame)
{
    TestBehaviour* sleeper = Make("sleeper", 10);
    sleeper->SetEnabled(false);
    TestBehaviour* waker = Make("waker", 0);
    // A new execution order first used during the dispatch waits too.
    TestBehaviour* newcomer = Make("newcomer", 50);
    newcomer->SetEnabled(false);
    waker->onCall = [&](TestBehaviour&)
    {
        // Order 10 comes after the waker's 0, so the sleeper would still be reached in this frame
        // if nodes added during a dispatch joined the walk.
        sleeper->SetEnabled(true);
        newcomer->SetEnabled(true);
    };
    EXPECT_EQ((Names{"waker:update"}), Frame());
    waker->onCall = nullptr;
    EXPECT_EQ((Names{"waker:update", "sleeper:update", "newcomer:update"}), Frame());
}

TEST_F(BehaviourTest, DisablingDuringIterationIsSafe)
{
    TestBehaviour* a = Make("a", 0);
    TestBehaviour* b = Make("b", 0);
    TestBehaviour* c = Make("c", 0);
    TestBehaviour* d = Make("d", 0);
    // a disables itself; b disables the later c; d is removed and re-added by b.
    a->onCall = [](TestBehaviour& self) { self.SetEnabled(false); };
    b->onCall = [&](TestBehaviour&)
    {
        // Neither c nor d has been reached when b runs. Removing c cancels its call; d is linked
        // anew, so it counts as enabled during the dispatch and is first called in the next frame.
        c->SetEnabled(false);
        d->SetEnabled(false);
        d->SetEnabled(true);
    };
    EXPECT_EQ((Names{"a:update", "b:update"}), Frame());
    b->onCall = nullptr;
    EXPECT_EQ((Names{"b:update", "d:update"}), Frame());
    // Re-enabled behaviours come back at the end.
    a->onCall = nullptr;
    a->SetEnabled(true);
    c->SetEnabled(true);
    EXPECT_EQ((Names{"b:update", "d:update", "a:update", "c:update"}), Frame());
    // A behaviour that disables every behaviour, itself last, ends the dispatch cleanly.
    b->onCall = [&](TestBehaviour&)
    {
        // Here b is called first, so the three behaviours still to come vanish from the list, and
        // then the node being dispatched does too.
        for (TestBehaviour* each : {a, c, d, b})
            each->SetEnabled(false);
    };
    EXPECT_EQ((Names{"b:update"}), Frame());
    EXPECT_EQ(Names{}, Frame());
}

TEST_F(BehaviourTest, SetEnabledFollowsTheSwitchAndTheGameObject)
{
    // Registration needs both the switch on and an active game object. The counters show that
    // AddToManager and RemoveFromManager run when that combined state changes, not on every call.
    TestBehaviour* behaviour = Make("a", 0);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(1, behaviour->addCount);
    EXPECT_TRUE(behaviour->addedFlagSeenInAdd);
    // Enabling an enabled behaviour does nothing.
    behaviour->SetEnabled(true);
    EXPECT_EQ(1, behaviour->addCount);
    EXPECT_EQ(0, behaviour->removeCount);

    // Deactivating the game object takes the behaviour out; the switch stays on.
    go->SetSelfActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ(1, behaviour->removeCount);
    EXPECT_EQ(Names{}, Frame());
    // Disabling on an inactive game object clears the switch without another removal.
    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(1, behaviour->removeCount);
    // Activation does not register a disabled behaviour ...
    go->SetSelfActive(true);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(1, behaviour->addCount);
    // ... and enabling on the active game object does.
    behaviour->SetEnabled(true);
    EXPECT_EQ(2, behaviour->addCount);
    EXPECT_EQ((Names{"a:update"}), Frame());

    // The switch of a behaviour that is on no game object only changes the flag.
    TestBehaviour* loose = Make("loose", 0, false);
    loose->SetEnabled(false);
    loose->SetEnabled(true);
    EXPECT_EQ(0, loose->addCount);
    EXPECT_FALSE(loose->IsAddedToManager());
    Object::DestroySingleObject(loose);
    made.pop_back();
}

TEST_F(BehaviourTest, UpdateEnabledStateAndDeactivate)
{
    TestBehaviour* behaviour = Make("a", 0);
    behaviour->UpdateEnabledState(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(1, behaviour->removeCount);
    // The behaviour is already out, so a repeated request must not call RemoveFromManager again;
    // the second Deactivate below is the same case.
    behaviour->UpdateEnabledState(false);
    EXPECT_EQ(1, behaviour->removeCount);
    behaviour->UpdateEnabledState(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(2, behaviour->addCount);
    behaviour->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(2, behaviour->removeCount);
    behaviour->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(2, behaviour->removeCount);
    // AwakeFromLoad brings it back on the active game object.
    behaviour->AwakeFromLoad(kActivateAwakeFromLoad);
    // It comes back without a SetEnabled call, so neither UpdateEnabledState nor Deactivate had
    // turned the switch off.
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(3, behaviour->addCount);
}

TEST_F(BehaviourTest, EachManagerCallsItsOwnMethodOnItsOwnBehaviours)
{
    TestBehaviour* all = Make("all", 0, false);
    all->useFixed = all->useLate = all->useLast = true;
    go->AddComponentInternal(all);
    TestBehaviour* lastOnly = Make("last", 0, false);
    lastOnly->useUpdate = false;
    lastOnly->useLast = true;
    go->AddComponentInternal(lastOnly);

    EXPECT_EQ((Names{"all:update"}), Frame());
    Calls().clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    GetUpdateManager().Update();
    // GetBehaviourManager() is not run after the clear, so both "update" entries come from
    // GetUpdateManager(), in the order the two were added.
    EXPECT_EQ((Names{"all:fixed", "all:late", "all:update", "last:update"}), Calls());
    EXPECT_NE(&GetBehaviourManager(), &GetUpdateManager());
}

TEST_F(BehaviourTest, ListsAreKeptPerOrderAndListedNodesAreUnlinkedOnDestruction)
{
    TestBehaviour* a = Make("a", 3);
    Make("b", 7);
    a->SetEnabled(false);
    EXPECT_EQ(2, GetBehaviourManager().GetExecutionOrderCount());
    // Lists of an order live on after its last behaviour left.
    Frame();
    EXPECT_EQ(2, GetBehaviourManager().GetExecutionOrderCount());

    // A behaviour destroyed while still registered does not leave a dangling link.
    TestBehaviour* c = Make("c", 3);
    Frame();
    go->RemoveComponentAtIndex(go->GetComponentIndex(c));
    made.erase(std::find(made.begin(), made.end(), c));
    // The nodes are members of c and go with it; a link left in the list for order 3 would send
    // the next Frame into freed memory.
    Object::DestroySingleObject(c);
    EXPECT_EQ((Names{"b:update"}), Frame());
}

TEST_F(BehaviourTest, ListNodesAndHeads)
{
    int values[3] = {1, 2, 3};
    ListNode<int> n0(&values[0]), n1(&values[1]), n2(&values[2]);
    List<int> first;
    List<int> second;
    EXPECT_TRUE(first.empty());
    EXPECT_FALSE(n0.IsInList());
    first.push_back(n0);
    first.push_back(n1);
    second.push_back(n2);
    // Moves the nodes themselves, so `second` ends up empty and n2 follows n1 in `first`.
    first.append(second);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(3, first.size_slow());
    std::vector<int> seen;
    for (ListNode<int>* n = first.front(); n != first.end(); n = n->GetNext())
        seen.push_back(*n->GetData());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), seen);
    // Pushing a listed node moves it.
    first.push_back(n0);
    // The list went from n0, n1, n2 to n1, n2, n0.
    EXPECT_EQ(&n1, first.front());
    n1.RemoveFromList();
    EXPECT_FALSE(n1.IsInList());
    EXPECT_EQ(nullptr, n1.GetNext());
    EXPECT_EQ(nullptr, n1.GetPrev());
    // Removing an unlinked node changes nothing: n2 and n0 are still listed.
    n1.RemoveFromList();
    EXPECT_EQ(2, first.size_slow());
    // Clear must reset the nodes as well as the head, since they live outside the list and would
    // otherwise still report being in it.
    first.Clear();
    EXPECT_FALSE(n0.IsInList());
    EXPECT_FALSE(n2.IsInList());
}
} // namespace
