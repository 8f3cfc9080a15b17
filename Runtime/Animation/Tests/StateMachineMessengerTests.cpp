// State machine behaviour messages delivered to real script behaviours (Scripts/
// StateBehaviourProbe.cs): the arguments each message carries, the controller argument of a
// method that asks for one, exceptions, an unknown message bit, and a behaviour that tears the
// animator down in the middle of a delivery.

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineMessenger.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Script behaviours on one game object receive messenger deliveries and write what they got into a
// text log, which the tests read back and compare. The messenger looks a state or machine up in
// the host's description by ID and layer, follows the matching range through the index list and
// ends at the behaviours' instance IDs. SetUp fills those lists anew for each test, so a test may
// damage them freely. This flag is the host's liveness, shared with a native function that script
// code can call during a delivery.
bool gHostAlive = true;

void TearDownHost()
{
    gHostAlive = false;
}

// The lists are public so that the fixture can fill them and a test can bend them after the
// messenger has been constructed with the host's address.
class ProbeHost : public StateMachineBehaviourHost
{
public:
    bool IsInitialized() const override { return gHostAlive; }
    bool HasBehaviours() const override { return !instances.empty(); }
    const dynamic_array<int32_t>& GetBehaviourInstances() const override { return instances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override
    {
        return &description;
    }
    dynamic_array<int32_t> instances{kMemTempAlloc};
    StateMachineBehaviourVectorDescription description;
};

class StateMachineMessengerTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        monotest::ScriptingFixture::SetUp();
        monotest::EnsureScriptClasses();
        // The internal call is registered for the process, not for one fixture object, so a static
        // flag keeps later tests from adding it again.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            gMonoFunctions.mono_add_internal_call("StateBehaviourHooks::TearDown",
                                                  reinterpret_cast<const void*>(&TearDownHost));
        }
        probe = ScriptClass("StateBehaviourProbe");
        ASSERT_NE(nullptr, probe);
        owner = gotest::NewSceneObject("Owner");
        owner->Activate();
        // A test that ran the teardown hook leaves the flag false, and the next test would start
        // with an uninitialized host.
        gHostAlive = true;
        messenger.Bind(owner, nullptr);
        // State 300 of layer 0 and state machine 77 of layer 0 have both behaviours.
        host.instances.push_back(AddScript()->GetInstanceID());
        host.instances.push_back(AddScript()->GetInstanceID());
        host.description.m_StateMachineBehaviourIndices.push_back(0);
        host.description.m_StateMachineBehaviourIndices.push_back(1);
        StateKey state;
        state.m_StateID = 300;
        state.m_LayerIndex = 0;
        // Start 0 and count 2 cover index slots 0 and 1, which hold instances 0 and 1. The same
        // range serves both keys, so state 300 and machine 77 reach the same two behaviours.
        StateRange both;
        both.m_StartIndex = 0;
        both.m_Count = 2;
        host.description.m_StateMachineBehaviourRanges.push_back({state, both});
        StateKey machine;
        machine.m_StateID = 77;
        machine.m_LayerIndex = 0;
        host.description.m_StateMachineBehaviourRanges.push_back({machine, both});
        // Taking the log also empties it, so text from an earlier test cannot leak into the first
        // comparison.
        TakeLog();
        monotest::LoggedEntries().clear();
    }
    void TearDown() override
    {
        // The behaviours go with their owner before the script objects they refer to are
        // destroyed.
        gotest::DestroyTree(owner);
        for (Object* object : m_Scripts)
            Object::DestroySingleObject(object);
    }
    MonoBehaviour* AddScript()
    {
        MonoScript* script = monotest::NewObject<MonoScript>();
        script->Init("", "StateBehaviourProbe", "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        MonoBehaviour* behaviour = monotest::NewObject<MonoBehaviour>();
        owner->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
        return behaviour;
    }
    std::string TakeLog() { return monotest::CallForString(probe, "TakeLog", {}); }
    AnimatorStateInfo Info() const
    {
        AnimatorStateInfo info;
        info.m_NameID = 100;
        info.m_FullPathID = 300;
        info.m_NormalizedTime = 0.25f;
        return info;
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* owner = nullptr;
    std::vector<Object*> m_Scripts;
    ProbeHost host;
    // Declared after the host because members are initialized in declaration order and destroyed
    // in reverse, so the host outlives the messenger.
    StateMachineMessenger messenger{&host};
};

TEST_F(StateMachineMessengerTest, MessagesReachEveryBehaviourOfTheStateWithTheirArguments)
{
    EXPECT_TRUE(messenger.SendStateMessage(Info(), 0, kStateMessageEnter));
    // The range is found by the full path ID 300, not by the name ID 100. The normalized time 0.25
    // is printed as 25.
    EXPECT_EQ("enter 300 100 t 25 layer 0 by Owner;enter 300 100 t 25 layer 0 by Owner;", TakeLog());
    EXPECT_TRUE(messenger.SendStateMessage(Info(), 0, kStateMessageExit));
    EXPECT_EQ("exit with controller null;exit with controller null;", TakeLog());
    EXPECT_TRUE(messenger.SendStateMachineMessage(77, 0, kStateMachineMessageEnter));
    EXPECT_EQ("machine enter 77;machine enter 77;", TakeLog());
    // Another layer, or a state without behaviours, sends nothing.
    EXPECT_TRUE(messenger.SendStateMessage(Info(), 1, kStateMessageEnter));
    EXPECT_TRUE(messenger.SendStateMachineMessage(78, 0, kStateMachineMessageEnter));
    EXPECT_EQ("", TakeLog());
}

TEST_F(StateMachineMessengerTest, ExceptionMakesTheResultFalseAndUnknownBitsAreLogged)
{
    EXPECT_FALSE(messenger.SendStateMessage(Info(), 0, kStateMessageUpdate));
    // Two entries show that an exception in the first behaviour does not stop delivery to the
    // second.
    EXPECT_EQ(2, monotest::CountLogged("from the behaviour"));
    monotest::LoggedEntries().clear();
    EXPECT_TRUE(messenger.SendStateMessage(Info(), 0, 256));
    // The logged ID is hexadecimal: 256 is 0x100. It is reported once per behaviour, and the
    // result stays true because no exception was thrown.
    EXPECT_EQ(2, monotest::CountLogged("Unknow Message ID: 100"));
    EXPECT_EQ("", TakeLog());
}

TEST_F(StateMachineMessengerTest, BehaviourThatTearsTheAnimatorDownEndsTheDelivery)
{
    EXPECT_TRUE(messenger.IsValid());
    messenger.SendStateMessage(Info(), 0, kStateMessageIK);
    EXPECT_EQ("ik;", TakeLog()) << "the second behaviour is not called";
    EXPECT_FALSE(messenger.IsValid());
}

TEST_F(StateMachineMessengerTest, RangesPastTheListsAreSkipped)
{
    host.description.m_StateMachineBehaviourIndices[1] = 9; // no such behaviour
    // Five slots are asked for, but the index list has two. Slot 0 leads to a behaviour, slot 1
    // holds 9 with only two instances present, and slots 2 to 4 do not exist, so one call remains.
    host.description.m_StateMachineBehaviourRanges[0].second.m_Count = 5;
    EXPECT_TRUE(messenger.SendStateMessage(Info(), 0, kStateMessageEnter));
    EXPECT_EQ("enter 300 100 t 25 layer 0 by Owner;", TakeLog());
}
} // namespace
