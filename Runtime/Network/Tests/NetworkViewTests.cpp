// The network view component: its defaults, stored form and lists, groups and scope bits, the
// transform serializer with its one-bit cost for unchanged values, the state message, and a
// view's state reaching the matching view of another peer over localhost.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using viewtest::NewView;

// Keeps the objects a test makes so that they are destroyed together. Managers and slot guards are
// locals of the test body, so they are gone before TearDown runs, and the slot holds its earlier
// content again by then.
class NetworkViewTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Zelva::GameObject* go : objects)
            gotest::DestroyWithComponents(go);
    }
    // Makes a view on its own scene object and notes the object for TearDown. Passing false leaves
    // the object inactive, so that a test can look at the view before it is enabled.
    NetworkView* View(const char* name, bool activate = true)
    {
        Zelva::GameObject* go = nullptr;
        NetworkView* view = NewView(name, &go, activate);
        objects.push_back(go);
        return view;
    }
    std::vector<Zelva::GameObject*> objects;
};

TEST_F(NetworkViewTest, DefaultsObserveTheTransformAndJoinTheListsOfTheManager)
{
    // Has to exist before the view is enabled, as the view finds its lists through the manager
    // slot.
    viewtest::SlotManager manager;
    NetworkView* view = View("view", false);
    EXPECT_EQ(NetworkView::kReliableDeltaCompressed, view->GetStateSynchronization());
    EXPECT_EQ(0, view->GetGroup());
    EXPECT_TRUE(view->GetViewID().IsUnassigned());
    EXPECT_EQ(0u, view->GetOwnerAddress().binaryAddress);
    EXPECT_EQ(view->GetGameObjectPtr()->QueryComponentTransform(), view->GetObserved());
    EXPECT_EQ(148, view->GetClassID());

    view->AwakeFromLoad(kDefaultAwakeFromLoad);
    view->GetGameObjectPtr()->Activate();
    // The lists hold nodes, not views: GetData leads from a node back to its view.
    EXPECT_EQ(view, manager->GetAllViews().front()->GetData());
    EXPECT_EQ(view, manager->GetSyncedViews().front()->GetData());
    EXPECT_TRUE(manager->GetNonSyncedViews().empty());

    // Without synchronisation the next enable puts it in the non-synced list.
    view->SetEnabled(false);
    EXPECT_TRUE(manager->GetSyncedViews().empty());
    // The mode is changed while the view is disabled, and enabling it afterwards picks the list. A
    // view with synchronisation is in the synced list, one without is in the other, and both kinds
    // are in the list of all views.
    view->SetStateSynchronization(NetworkView::kSyncOff);
    view->SetEnabled(true);
    EXPECT_EQ(view, manager->GetNonSyncedViews().front()->GetData());

    // Cleanup takes the view out of the lists, so the manager is left with no node of it.
    view->MainThreadCleanup();
    EXPECT_TRUE(manager->GetAllViews().empty());
    EXPECT_TRUE(manager->GetNonSyncedViews().empty());
}

TEST_F(NetworkViewTest, TheStoredFormHoldsSynchronisationObservedAndTheViewID)
{
    NetworkView* view = View("stored");
    // Not the default mode, so a copy that failed to read the field would still say
    // kReliableDeltaCompressed and fail.
    view->SetStateSynchronization(NetworkView::kUnreliable);
    view->SetViewID(NetworkViewID::SceneID(42, 3));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*view, bytes);
    NetworkView* copy = View("copy");
    // A new view observes its own transform. Clearing that first means the observed object can
    // only come from the stream.
    copy->SetObserved(nullptr);
    streamtest::ReadStreamed(*copy, bytes);
    EXPECT_EQ(NetworkView::kUnreliable, copy->GetStateSynchronization());
    // The stored reference names the same object, so the copy now observes the transform of the
    // first view and not its own.
    EXPECT_EQ(view->GetObserved(), copy->GetObserved());
    // The level prefix is not stored: it comes from the scene's load.
    EXPECT_EQ(NetworkViewID::SceneID(42, 0), copy->GetViewID());
}

TEST_F(NetworkViewTest, GroupsOutsideZeroToThirtyOneAreRefused)
{
    NetworkView* view = View("groups");
    // The rows build on each other: a refused group leaves the stored one alone, so 32 and -1 both
    // show the 31 set by the first row.
    const struct
    {
        int group;
        int stored;
        bool refused;
    } cases[] = {{31, 31, false}, {32, 31, true}, {-1, 31, true}, {0, 0, false}};
    for (const auto& c : cases)
    {
        // Lines of an earlier row would otherwise count for this one, and the accepted 0 after the
        // refused -1 would seem to have logged.
        logcapture::Lines().clear();
        view->SetGroup(c.group);
        EXPECT_EQ(c.stored, view->GetGroup()) << c.group;
        EXPECT_EQ(c.refused, logcapture::Has("Groups must be between 0 and 31.")) << c.group;
    }
}

TEST_F(NetworkViewTest, ScopeAndInitialStateBitsGrowByInitIndex)
{
    viewtest::SlotManager manager;
    NetworkView* view = View("scope");
    // Nothing has been set yet, so the index lies beyond the set. Reading there gives false and is
    // no error.
    EXPECT_FALSE(view->GetScopeBit(3));
    view->SetScopeBit(3, true);
    EXPECT_TRUE(view->GetScopeBit(3));
    // Setting bit 3 makes the set long enough for bit 2 as well, and that one has to start out
    // false.
    EXPECT_FALSE(view->GetScopeBit(2));
    view->SetScopeBit(3, false);
    EXPECT_FALSE(view->GetScopeBit(3));

    // Beyond the set and not sent: nothing; sent: the set grows.
    view->SetInitialStateSent(5, false);
    EXPECT_FALSE(view->GetInitialStateSent(5));
    view->SetInitialStateSent(5, true);
    EXPECT_TRUE(view->GetInitialStateSent(5));
    view->SetInitialStateSent(5, false);
    EXPECT_FALSE(view->GetInitialStateSent(5));

    // A player ID without a record is refused.
    logcapture::Lines().clear();
    EXPECT_FALSE(view->SetScope(9, true));
    // The view has no ID yet, which the message prints as AllocatedID: 0.
    EXPECT_TRUE(
        logcapture::Has("Player index 9 not found when setting scope in network view AllocatedID: 0"));
    // The two indexes differ on purpose: SetScope takes the player index 9, finds the record and
    // sets the bit at its init index, 1. With equal numbers a mix-up of the two would not show.
    PlayerTable player;
    player.playerIndex = 9;
    player.initIndex = 1;
    player.playerAddress = PeerKit::SystemAddress(0x0100007Fu, 4000);
    manager->GetPlayers().push_back(player);
    EXPECT_TRUE(view->SetScope(9, true));
    EXPECT_TRUE(view->GetScopeBit(1));

    // A reset forgets who got the initial state and who owns the view.
    view->ResetNetworkState();
    EXPECT_FALSE(view->GetInitialStateSent(5));
    EXPECT_EQ(0u, view->GetOwnerAddress().binaryAddress);
}

TEST_F(NetworkViewTest, TheTransformStateRoundTripsAndCostsOneBitPerUnchangedComponent)
{
    NetworkView* sender = View("sender");
    NetworkView* receiver = View("receiver");
    Transform& from = *sender->GetGameObjectPtr()->QueryComponentTransform();
    Transform& to = *receiver->GetGameObjectPtr()->QueryComponentTransform();
    // Seven of the ten components are not zero: three of the position, the w of the rotation and
    // three of the scale. The x, y and z of the rotation are the three zeros counted below.
    from.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));

    PeerKit::BitStream first;
    std::vector<uint8_t> sentState;
    // A null previous state of size 0 makes each component compare with 0, as in a first send: 7 *
    // 33 + 3 = 234 bits.
    StatePacker writer(&first, &sentState, nullptr, 0, false);
    EXPECT_TRUE(SerializeTransformState(from, writer));
    // 10 components against zeros: the changed ones cost 33 bits, the zero ones 1.
    EXPECT_EQ(first.GetNumberOfBitsUsed(), 7u * 33u + 3u);
    // Ten floats of 4 bytes. Components that cost only a flag are recorded as well.
    EXPECT_EQ(sentState.size(), 40u);

    std::vector<uint8_t> receivedState;
    StatePacker reader(&first, &receivedState, nullptr, 0, true);
    // The same function reads or writes, depending on the packer, so both sides go through the
    // components in one order.
    SerializeTransformState(to, reader);
    EXPECT_TRUE(reader.NoErrors());
    EXPECT_EQ(Vector3f(1, 2, 3).x, to.GetLocalPosition().x);
    EXPECT_EQ(3.0f, to.GetLocalPosition().z);
    EXPECT_EQ(2.0f, to.GetLocalScale().y);
    EXPECT_EQ(receivedState, sentState);

    // Unchanged: one bit per component and nothing reported.
    PeerKit::BitStream second;
    std::vector<uint8_t> next;
    // The state recorded by the first send is now the one to compare with. The return value says
    // whether a component changed, which lets a caller drop the message.
    StatePacker again(&second, &next, sentState.data(), static_cast<int>(sentState.size()), false);
    EXPECT_FALSE(SerializeTransformState(from, again));
    EXPECT_EQ(second.GetNumberOfBitsUsed(), 10u);
}

TEST_F(NetworkViewTest, TheStateMessageCarriesTheTimeStampIdentifierAndViewID)
{
    NetworkView* view = View("message");
    view->SetViewID(NetworkViewID::AllocatedID(12));
    PeerKit::BitStream stream;
    // Neither a state buffer nor a previous state is given, so the values go out plain, without
    // changed flags.
    EXPECT_TRUE(view->PackState(stream, nullptr, nullptr, 0, NetworkView::kInitialState));
    const uint8_t* data = stream.GetData();
    // The header is ten bytes: 27 marks a time stamp, the time fills bytes 1 to 8, and byte 9 is
    // the message identifier, 128 for an initial state.
    EXPECT_EQ(27, data[0]);
    EXPECT_EQ(128, data[9]);
    // Skips those ten bytes, 10 * 8 = 80 bits, to reach the view ID.
    stream.SetReadOffset(80);
    NetworkViewID id;
    ASSERT_TRUE(id.Read(stream));
    EXPECT_EQ(NetworkViewID::AllocatedID(12), id);
    // Then the plain transform state: 10 floats.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 320u);

    // An observed object of another class is refused.
    viewtest::SlotManager manager;
    // The view observes itself, and a NetworkView is not a class whose state can be packed.
    view->SetObserved(view);
    logcapture::Lines().clear();
    // The stream still holds the first message. Only the return value and the logged line matter
    // from here on.
    EXPECT_FALSE(view->PackState(stream, nullptr, nullptr, 0, NetworkView::kStateUpdate));
    EXPECT_TRUE(logcapture::Has("Network View synchronization of  NetworkView is not supported."));
}

TEST_F(NetworkViewTest, AReliableUpdateBeforeAnyInitialStateIsDroppedAnUnreliableOneApplied)
{
    viewtest::SlotManager manager;
    for (int sync : {NetworkView::kReliableDeltaCompressed, NetworkView::kUnreliable})
    {
        // Each mode gets a new pair of views, so nothing received under one mode carries over to
        // the other.
        NetworkView* sender = View("from");
        NetworkView* receiver = View("to");
        sender->SetStateSynchronization(sync);
        receiver->SetStateSynchronization(sync);
        sender->GetGameObjectPtr()->QueryComponentTransform()->SetLocalPosition(Vector3f(5, 0, 0));
        PeerKit::BitStream stream;
        std::vector<uint8_t> state;
        const bool reliable = sync == NetworkView::kReliableDeltaCompressed;
        // The reliable message is packed against a state buffer, the unreliable one plain. Both
        // are sent as updates although no initial state came first.
        sender->PackState(stream, reliable ? &state : nullptr, nullptr, 0, NetworkView::kStateUpdate);
        // The reader starts behind the header and the 16-bit view ID, at the first bit of the
        // state.
        stream.SetReadOffset(80 + 16);
        NetworkMessageInfo info;
        logcapture::Lines().clear();
        receiver->UnpackState(stream, info, NetworkView::kStateUpdate);
        EXPECT_EQ(reliable, logcapture::Has("but no initial state has ever been sent. Ignoring message."))
            << sync;
        // The receiver's transform starts at 0, so 0 means the message was dropped and 5 that it
        // was applied. An update of differences makes no sense without the state it builds on,
        // while a plain one is complete in itself.
        EXPECT_EQ(reliable ? 0.0f : 5.0f,
                  receiver->GetGameObjectPtr()->QueryComponentTransform()->GetLocalPosition().x)
            << sync;
    }
}

TEST_F(NetworkViewTest, AViewWhoseObservedObjectIsGoneLogsOnReceiptAndSendsNothing)
{
    NetworkView* view = View("orphan");
    view->SetObserved(nullptr);
    PeerKit::BitStream stream;
    EXPECT_FALSE(view->PackState(stream, nullptr, nullptr, 0, NetworkView::kInitialState));
    // Moves to the end, so there is nothing left to read and the logged line comes from the
    // missing object alone.
    stream.SetReadOffset(stream.GetNumberOfBitsUsed());
    NetworkMessageInfo info;
    logcapture::Lines().clear();
    view->UnpackState(stream, info, NetworkView::kInitialState);
    EXPECT_TRUE(logcapture::Has(
        "Receiving state for an object whose network view exists but the observed object no longer exists"));
}

// A physics module that keeps one rigid body's motion.
class StatePhysics : public IPhysics
{
public:
    MonoObject* ConvertContactToMono(const MessageData&) override { return nullptr; }
    // Answers for whatever component is asked about, as the test has a single body.
    bool GetRigidbodyState(Zelva::Component&, RigidbodyState& out) override
    {
        out = state;
        return true;
    }
    bool SetRigidbodyState(Zelva::Component&, const RigidbodyState& in) override
    {
        state = in;
        // Counts the calls, which lets the test tell a state applied once from one never applied.
        ++applied;
        return true;
    }
    // Both the source when packing and the target when unpacking.
    RigidbodyState state;
    int applied = 0;
};

TEST_F(NetworkViewTest, AnObservedRigidBodyTravelsThroughThePhysicsModule)
{
    StatePhysics physics;
    // The module is a local of this test but is installed for the whole program, so the earlier
    // one has to be put back before the test returns. The checks in between are EXPECT, which
    // carry on after a failure, so that last line is reached.
    IPhysics* previous = GetIPhysics();
    SetIPhysics(&physics);
    NetworkView* view = View("body");
    gotest::TestComponent* body = gotest::NewComponent(54, "rigidbody");
    view->GetGameObjectPtr()->AddComponentInternal(body);
    view->SetObserved(body);
    physics.state.position = Vector3f(1, 2, 3);
    physics.state.velocity = Vector3f(0, -9, 0);
    physics.state.angularVelocity = Vector3f(0, 0, 4);

    PeerKit::BitStream stream;
    EXPECT_TRUE(view->PackState(stream, nullptr, nullptr, 0, NetworkView::kInitialState));
    // Header, then position, rotation, velocity and angular velocity: 13 floats.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 80u + 16u + 13u * 32u);

    // Wiped so that the values checked below can only come from the stream.
    physics.state = RigidbodyState();
    stream.SetReadOffset(80 + 16);
    NetworkMessageInfo info;
    // The message was packed without a state buffer, so it is read in the mode that sends plain
    // values.
    view->SetStateSynchronization(NetworkView::kUnreliable);
    view->UnpackState(stream, info, NetworkView::kInitialState);
    EXPECT_EQ(1, physics.applied);
    EXPECT_EQ(2.0f, physics.state.position.y);
    EXPECT_EQ(-9.0f, physics.state.velocity.y);
    EXPECT_EQ(4.0f, physics.state.angularVelocity.z);
    SetIPhysics(previous);
}

// Two managers over localhost: the server's view sends its transform, the client's view with
// the same ID takes it; an unchanged transform sends nothing more.
TEST_F(NetworkViewTest, AServersViewSynchronisesItsTransformToTheClient)
{
    viewtest::Manager server;
    viewtest::Manager client;
    // Port 0 lets the system choose a free one, so test runs don't collide. The client asks the
    // server for the number it got.
    ASSERT_EQ(0, server->InitializeServer(4, 0, false));
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetListenPort(), 0, ""));
    // Both peers run on this thread, so each needs its frame step for the connection to come
    // about. A failure ends the test, as the code below takes the first player record.
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                               [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));

    NetworkView* source = View("source");
    NetworkView* target = View("target");
    const NetworkViewID id = NetworkViewID::SceneID(1, 0);
    // Each manager knows its own view; the client's is not its own (scene IDs are the server's).
    server->AddToSyncedViews(source->GetManagerNode());
    client->AddToSyncedViews(target->GetManagerNode());
    {
        // Setting an ID works out the owner through the manager in the slot, so the client's has
        // to be there while its view gets the ID. The guard puts the earlier one back at the end
        // of the block.
        viewtest::InSlot slot(client.manager);
        target->SetViewID(id);
    }
    EXPECT_EQ(0u, target->GetOwnerAddress().binaryAddress);
    // The server's manager stays in the slot for the rest of the test. The guard is declared after
    // both managers, so it is undone before they are destroyed.
    viewtest::InSlot slot(server.manager);
    source->SetViewID(id);
    EXPECT_EQ(server->GetPeer()->GetInternalID(PeerKit::kUnassignedSystemAddress), source->GetOwnerAddress());
    source->GetGameObjectPtr()->QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 6));

    // The first send to the client is its initial state, then updates follow.
    source->SendState(source->GetOwnerAddress(), true);
    // The record of who got the initial state is kept by the player's init index, not by its
    // position in the list.
    EXPECT_TRUE(source->GetInitialStateSent(server->GetPlayers()[0].initIndex));
    EXPECT_FALSE(source->GetLastSentState().empty());
    // A reference, so the conditions below see the current position after each frame.
    Transform& moved = *target->GetGameObjectPtr()->QueryComponentTransform();
    EXPECT_TRUE(
        viewtest::Pump({server.manager, client.manager}, [&] { return moved.GetLocalPosition().y == 5.0f; }));
    EXPECT_TRUE(target->HasReceivedInitialState());

    // At this level a send is logged. The later check that nothing is sent relies on it too, since
    // a missing line means something only while sends are logged.
    server->SetDebugLevel(2);
    logcapture::Lines().clear();
    source->GetGameObjectPtr()->QueryComponentTransform()->SetLocalPosition(Vector3f(4, 7, 6));
    source->SendState(source->GetOwnerAddress(), true);
    EXPECT_TRUE(logcapture::Has("Sending generic state update, broadcast on"));
    EXPECT_TRUE(
        viewtest::Pump({server.manager, client.manager}, [&] { return moved.GetLocalPosition().y == 7.0f; }));
    EXPECT_EQ(6.0f, moved.GetLocalPosition().z);

    // Nothing changed: nothing is sent.
    const std::vector<uint8_t> lastSent = source->GetLastSentState();
    logcapture::Lines().clear();
    source->SendState(source->GetOwnerAddress(), true);
    EXPECT_FALSE(logcapture::Has("Sending generic state update"));
    EXPECT_EQ(lastSent, source->GetLastSentState());

    // A client behind the relay proxy prefixes its state messages with 133.
    {
        // Packing asks the manager in the slot whether a proxy is used, so the client's has to be
        // there.
        viewtest::InSlot clientSlot(client.manager);
        client->SetUseProxy(true);
        PeerKit::BitStream relayed;
        target->PackState(relayed, nullptr, nullptr, 0, NetworkView::kStateUpdate);
        EXPECT_EQ(133, relayed.GetData()[0]);
        // The prefix moves the header along by one byte: the time stamp mark goes from 0 to 1 and
        // the identifier from 9 to 10. It is 127 here, the number of an update, where an initial
        // state has 128.
        EXPECT_EQ(27, relayed.GetData()[1]);
        EXPECT_EQ(127, relayed.GetData()[10]);
        client->SetUseProxy(false);
    }
    server->Disconnect(100);
    client->Disconnect(100);
}
} // namespace
