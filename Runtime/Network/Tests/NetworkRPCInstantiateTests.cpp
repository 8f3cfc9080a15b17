// Network.Instantiate and Network.Destroy: the instantiate call's body, view IDs handed to the
// network views of a hierarchy, the receiving side's checks, and an object instantiated by the
// server appearing on a client over localhost and being destroyed there again.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/NetworkInstantiate.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"
#include "Runtime/Objects/BaseClasses/CloneObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
NetworkPrefabGUID TestGUID(uint32_t first)
{
    NetworkPrefabGUID guid;
    guid.data[0] = first;
    guid.data[1] = 0x22222222u;
    guid.data[2] = 0x80000000u;
    guid.data[3] = 4u;
    return guid;
}

NetworkInstantiateBody SampleBody(size_t viewIDs)
{
    NetworkInstantiateBody body;
    body.group = 3;
    body.guid = TestGUID(0x11111111u);
    body.componentIndex = 255;
    body.position = Vector3f(1, 2, 3);
    body.rotation = Quaternionf(0, 0.5f, 0, 1);
    for (size_t i = 0; i < viewIDs; ++i)
        body.viewIDs.push_back(NetworkViewID::AllocatedID(static_cast<uint32_t>(100 + i)));
    return body;
}

TEST(NetworkRPCInstantiateTest, TheBodyRoundTripsAndItsLengthsAreChecked)
{
    PeerKit::BitStream stream;
    NetworkInstantiateBody body = SampleBody(2);
    StatePacker writer(&stream, false);
    ASSERT_TRUE(SerializeInstantiateBody(writer, body));
    // group, GUID, index, position, rotation, count, two short view IDs.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u + 128u + 8u + 96u + 128u + 32u + 2u * 16u);

    NetworkInstantiateBody read;
    StatePacker reader(&stream, true);
    ASSERT_TRUE(SerializeInstantiateBody(reader, read));
    EXPECT_EQ(3, read.group);
    EXPECT_TRUE(read.guid == body.guid);
    EXPECT_EQ(255, read.componentIndex);
    EXPECT_EQ(2.0f, read.position.y);
    EXPECT_EQ(0.5f, read.rotation.y);
    EXPECT_EQ(body.viewIDs, read.viewIDs);

    // Cut short: the body is refused.
    PeerKit::BitStream cut(stream.GetData(), 20, true);
    NetworkInstantiateBody shortBody;
    StatePacker shortReader(&cut, true);
    EXPECT_FALSE(SerializeInstantiateBody(shortReader, shortBody));

    // A view-ID count larger than the rest of the message could hold is refused before anything
    // is allocated for it.
    PeerKit::BitStream huge;
    NetworkInstantiateBody none = SampleBody(0);
    StatePacker hugeWriter(&huge, false);
    SerializeInstantiateBody(hugeWriter, none);
    huge.SetWriteOffset(huge.GetNumberOfBitsUsed() - 32);
    huge.Write(static_cast<int32_t>(0x7FFFFFFF));
    huge.Write(static_cast<int32_t>(0));
    NetworkInstantiateBody hugeBody;
    StatePacker hugeReader(&huge, true);
    EXPECT_FALSE(SerializeInstantiateBody(hugeReader, hugeBody));
    EXPECT_TRUE(hugeBody.viewIDs.empty());
}

class NetworkRPCInstantiateHierarchyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = viewtest::NewView("root", &rootObject, false);
        child = viewtest::NewView("child", &childObject, false);
        childObject->QueryComponentTransform()->SetParent(rootObject->QueryComponentTransform(),
                                                          Transform::kKeepLocalValues);
    }
    void TearDown() override
    {
        gotest::DestroyWithComponents(childObject);
        gotest::DestroyWithComponents(rootObject);
    }
    Transform& RootTransform() { return *rootObject->QueryComponentTransform(); }

    gotest::TransformFactoryScope transformFactory;

    Zelva::GameObject* rootObject = nullptr;
    Zelva::GameObject* childObject = nullptr;
    NetworkView* root = nullptr;
    NetworkView* child = nullptr;
};

TEST_F(NetworkRPCInstantiateHierarchyTest, ViewsAreCountedAndGetTheirIDsDepthFirst)
{
    int count = 0;
    const NetworkViewID* none = nullptr;
    AssignViewIDs(RootTransform(), none, count, false);
    EXPECT_EQ(2, count);

    const NetworkViewID three[] = {NetworkViewID::AllocatedID(5), NetworkViewID::AllocatedID(6),
                                   NetworkViewID::AllocatedID(7)};
    const NetworkViewID* list = three;
    count = 3;
    AssignViewIDs(RootTransform(), list, count, true);
    EXPECT_EQ(NetworkViewID::AllocatedID(5), root->GetViewID());
    EXPECT_EQ(NetworkViewID::AllocatedID(6), child->GetViewID());
    EXPECT_EQ(1, count);

    const NetworkViewID one[] = {NetworkViewID::AllocatedID(9)};
    list = one;
    count = 1;
    AssignViewIDs(RootTransform(), list, count, true);
    EXPECT_EQ(NetworkViewID::AllocatedID(9), root->GetViewID());
    EXPECT_EQ(NetworkViewID::AllocatedID(6), child->GetViewID());
    EXPECT_EQ(-1, count);
}

TEST_F(NetworkRPCInstantiateHierarchyTest, TheReceiverChecksAssetIndexAndViewCount)
{
    viewtest::SlotManager manager;
    manager->SetDebugLevel(0);
    auto receive = [&](const NetworkInstantiateBody& sent) -> Object*
    {
        PeerKit::BitStream stream;
        NetworkInstantiateBody copy = sent;
        StatePacker writer(&stream, false);
        SerializeInstantiateBody(writer, copy);
        NetworkMessageInfo info;
        return manager->ReceiveInstantiate(stream, info);
    };

    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, receive(SampleBody(2)));
    EXPECT_TRUE(logcapture::Has("failed because the asset couldn't be found in the project"));

    manager->GetAssetToPrefab()[TestGUID(0x11111111u)] = PPtr<Zelva::GameObject>(rootObject);
    NetworkInstantiateBody outOfBounds = SampleBody(2);
    outOfBounds.componentIndex = 7;
    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, receive(outOfBounds));
    EXPECT_TRUE(logcapture::Has("Network.Instantiate component index is out of bounds."));

    // Three IDs for two views: both get theirs and the mismatch is logged; the clone is kept.
    logcapture::Lines().clear();
    Object* clone = receive(SampleBody(3));
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(logcapture::Has("received non-matching number of view id's as contained in prefab"));
    Zelva::GameObject* cloneObject = GetGameObjectOfObject(clone);
    ASSERT_NE(nullptr, cloneObject);
    EXPECT_NE(rootObject, cloneObject);
    EXPECT_EQ(2.0f, cloneObject->QueryComponentTransform()->GetPosition().y);
    NetworkView* cloneView = cloneObject->QueryComponent<NetworkView>();
    ASSERT_NE(nullptr, cloneView);
    EXPECT_EQ(NetworkViewID::AllocatedID(100), cloneView->GetViewID());
    // The clone woke up: it is among the manager's views (the inactive prefab gives an inactive clone).
    EXPECT_EQ(cloneView, manager->GetAllViews().front()->GetData());

    // Index 0 (the transform) gives the clone of that component.
    NetworkInstantiateBody component = SampleBody(2);
    component.componentIndex = 0;
    Object* componentClone = receive(component);
    ASSERT_NE(nullptr, componentClone);
    EXPECT_TRUE(componentClone->IsDerivedFrom(Transform::GetClassIDStatic()));

    gotest::DestroyTree(GetGameObjectOfObject(componentClone));
    gotest::DestroyTree(cloneObject);
}

TEST(NetworkRPCInstantiateTest, NothingIsInstantiatedOrDestroyedWithoutARightToIt)
{
    viewtest::SlotManager manager;
    Zelva::GameObject* go = nullptr;
    NetworkView* view = viewtest::NewView("prefab", &go);
    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, manager->Instantiate(*go, Vector3f(), Quaternionf(), 0));
    EXPECT_TRUE(logcapture::Has("Failed Network.Instantiate because we are not connected."));

    ASSERT_EQ(0, manager->InitializeServer(2, 0, false));
    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, manager->Instantiate(*go, Vector3f(), Quaternionf(), 0));
    EXPECT_TRUE(logcapture::Has("The object prefab must be a prefab in the project view."));
    (void)view;
    manager->Disconnect(0);
    gotest::DestroyWithComponents(go);
}

// The server instantiates a prefab with a network view: the client builds the same object with
// the same view ID; Network.Destroy then removes it on the client too.
TEST(NetworkRPCInstantiateTest, AnObjectInstantiatedByTheServerAppearsOnTheClientAndIsDestroyedThere)
{
    gotest::TransformFactoryScope transformFactory;
    viewtest::Manager server;
    viewtest::Manager client;
    server->SetSendRate(0.0f);
    client->SetSendRate(0.0f);
    // An active prefab (made while no manager is in the slot, so it joins no lists).
    Zelva::GameObject* prefab = nullptr;
    viewtest::NewView("prefab", &prefab);
    const NetworkPrefabGUID guid = TestGUID(0x33333333u);
    for (NetworkManager* manager : {server.manager, client.manager})
    {
        manager->GetAssetToPrefab()[guid] = PPtr<Zelva::GameObject>(prefab);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ASSERT_EQ(0, server->InitializeServer(4, 0, false));
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetListenPort(), 0, ""));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                               [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));

    Object* local = nullptr;
    {
        viewtest::InSlot slot(server.manager);
        local = server->Instantiate(*prefab, Vector3f(0, 3, 0), Quaternionf(), 0);
    }
    ASSERT_NE(nullptr, local);
    NetworkView* serverView = GetGameObjectOfObject(local)->QueryComponent<NetworkView>();
    const NetworkViewID id = serverView->GetViewID();
    EXPECT_EQ(NetworkViewID::AllocatedID(1), id);
    // The call is buffered for later players.
    ASSERT_EQ(1u, server->GetRPCBuffer().size());
    EXPECT_EQ("__RPCNetworkInstantiate", server->GetRPCBuffer().front().name);
    EXPECT_EQ(id, server->GetRPCBuffer().front().viewID);

    NetworkView* clientView = nullptr;
    {
        viewtest::InSlot slot(client.manager);
        ASSERT_TRUE(
            viewtest::Pump({server.manager, client.manager}, [&] { return !client->GetAllViews().empty(); }));
        clientView = client->GetAllViews().front()->GetData();
    }
    EXPECT_EQ(id, clientView->GetViewID());
    EXPECT_EQ(3.0f, clientView->GetGameObjectPtr()->QueryComponentTransform()->GetPosition().y);

    {
        viewtest::InSlot slot(server.manager);
        server->DestroyViewID(id);
    }
    {
        viewtest::InSlot slot(client.manager);
        EXPECT_TRUE(
            viewtest::Pump({server.manager, client.manager}, [&] { return !clientView->GetEnabled(); }));
    }
    // A client may destroy only its own player's objects; a player without objects destroys nothing.
    logcapture::Lines().clear();
    client->DestroyPlayerObjects(0);
    EXPECT_TRUE(logcapture::Has("A client can only destroy his own player objects, 0 is a remote player"));
    server->DestroyPlayerObjects(7);
    EXPECT_TRUE(logcapture::Has("No objects for the given player ID were deleted 7"));
    server->Disconnect(100);
    client->Disconnect(100);
    gotest::DestroyWithComponents(prefab);
}
} // namespace
