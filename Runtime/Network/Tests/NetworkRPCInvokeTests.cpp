// Remote calls on scripts: arguments checked against the RPC method's parameters and packed,
// then unpacked into managed values and invoked, with the errors a script sees for wrong
// counts, types, nulls, unsupported types and methods without the RPC attribute.

#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Network/NetworkRPCInvoke.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class NetworkRPCInvokeTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        viewtest::EnsureClasses();
        monotest::ScriptingFixture::SetUp();
        arguments = ScriptClass("RPCArguments");
        ASSERT_NE(nullptr, arguments);
        view = viewtest::NewView("rpc", &go);
        receiver = AddScript("RPCReceiver");
        Call("Clear");
    }
    void TearDown() override { gotest::DestroyWithComponents(go); }

    MonoBehaviour* AddScript(const char* className)
    {
        MonoBehaviour* script = monotest::NewObject<MonoBehaviour>();
        go->AddComponentInternal(script);
        script->SetScriptAndClass(ScriptClass(className), nullptr);
        return script;
    }
    // A static method of RPCArguments: its object[] result, or its text.
    MonoArray* Arguments(const char* method, std::vector<void*> parameters = {})
    {
        MonoMethod* found = gMonoFunctions.mono_class_get_method_from_name(
            arguments, method, static_cast<int>(parameters.size()));
        MonoException* exception = nullptr;
        MonoObject* result =
            gMonoFunctions.mono_runtime_invoke(found, nullptr, parameters.data(), &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return reinterpret_cast<MonoArray*>(result);
    }
    std::string Call(const char* method) { return monotest::CallForString(arguments, method, {}); }

    // Packs the arguments for the method, then invokes the packed call as a receiver would.
    bool SendAndInvoke(const char* method, MonoArray* values, PeerKit::BitStream& payload)
    {
        if (!PackRPCParameters(*go, method, payload, values, *view))
            return false;
        payload.ResetReadPointer();
        InvokeRPCOnScripts(*go, method, payload, PeerKit::SystemAddress(0x0100007Fu, 5000), 2500,
                           NetworkViewID::AllocatedID(3), *view);
        return true;
    }

    MonoClass* arguments = nullptr;
    Zelva::GameObject* go = nullptr;
    NetworkView* view = nullptr;
    MonoBehaviour* receiver = nullptr;
};

TEST_F(NetworkRPCInvokeTest, ValuesRoundTripAndTheReceiverFillsTheMessageInformation)
{
    PeerKit::BitStream payload;
    ASSERT_TRUE(SendAndInvoke("Values", Arguments("Values"), payload));
    // bool, int, float, "hello", Vector3, Quaternion, player, short view ID.
    EXPECT_EQ(payload.GetNumberOfBitsUsed(), 1u + 32u + 32u + (16u + 40u) + 96u + 128u + 32u + 16u);
    // The sender is unknown here (-1); the time stamp is the sender's milliseconds / 1000.
    EXPECT_EQ("Values True -7 2500 hello 1000,2000,3000 1000 0 0 -1 2500", Call("Last"));
}

TEST_F(NetworkRPCInvokeTest, ArraysTravelAsACountAndTheirElements)
{
    PeerKit::BitStream payload;
    ASSERT_TRUE(SendAndInvoke("Arrays", Arguments("Arrays"), payload));
    // 10 bytes; 2 ints; two texts one by one; one Vector3.
    EXPECT_EQ(payload.GetNumberOfBitsUsed(),
              (32u + 80u) + (32u + 64u) + (32u + (16u + 8u) + (16u + 16u)) + (32u + 96u));
    EXPECT_EQ("Arrays 10:10 4,-5 a|bc 1:8000", Call("Last"));
}

TEST_F(NetworkRPCInvokeTest, WrongArgumentsAreRefusedWithTheirMessages)
{
    const struct
    {
        const char* method;
        const char* arguments;
        int count;
        const char* message;
    } cases[] = {
        {"One", "Ints", 2,
         "Sending RPC 'One' failed because the number of supplied parameters doesn't match the rpc "
         "declaration. "
         "Expected 1 but got 2 parameters."},
        {"Three", "Ints", 0, "doesn't match the rpc declaration. Expected 3 but got 0 parameters."},
        {"Three", "Ints", 2,
         "Sending RPC 'Three' failed because the number of supplied parameters doesn't match the RPC "
         "declaration. "
         "Expected 3 but got 2 parameters."},
        {"One", "AFloat", -1,
         "Sending RPC failed because 'One' parameter 0 didn't match the RPC declaration. Expected "
         "'System.Int32' "
         "but got 'System.Single'"},
        {"One", "ANull", -1, "Sending RPC failed because 'One' parameter 0 was null"},
        {"Single", "AByte", -1,
         "Sending RPC failed because 'Single' parameter 0 (System.Byte) is not supported."},
        {"NoAttribute", "AnInt", -1,
         "RPC call failed because the function 'NoAttribute' in 'RPCReceiver' does not have the RPC "
         "attribute."},
        {"Missing", "AnInt", -1,
         "RPC call failed because the function 'Missing' does not exist in the any script attached to'rpc'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        MonoArray* values = nullptr;
        if (c.count >= 0)
        {
            int count = c.count;
            values = Arguments(c.arguments, {&count});
        }
        else
            values = Arguments(c.arguments);
        PeerKit::BitStream payload;
        monotest::LoggedEntries().clear();
        EXPECT_FALSE(PackRPCParameters(*go, c.method, payload, values, *view));
        EXPECT_EQ(1, monotest::CountLogged(c.message));
        EXPECT_EQ(0u, payload.GetNumberOfBitsUsed());
    }
}

TEST_F(NetworkRPCInvokeTest, AMethodOnTwoScriptsIsWrittenOnceAndRunsOnTheFirst)
{
    AddScript("SecondReceiver");
    PeerKit::BitStream payload;
    ASSERT_TRUE(SendAndInvoke("One", Arguments("AnInt"), payload));
    EXPECT_EQ(32u, payload.GetNumberOfBitsUsed());
    EXPECT_EQ("One 5", Call("Last"));
    EXPECT_EQ("", Call("SecondLast"));
}

TEST_F(NetworkRPCInvokeTest, AnEnumeratorRunsAndAShortPayloadIsRefused)
{
    PeerKit::BitStream payload;
    ASSERT_TRUE(SendAndInvoke("Later", Arguments("AnInt"), payload));
    EXPECT_EQ("Later 5", Call("Last"));

    // A payload that ends before the declared parameters do invokes nothing.
    Call("Clear");
    PeerKit::BitStream shortPayload;
    shortPayload.Write1();
    monotest::LoggedEntries().clear();
    InvokeRPCOnScripts(*go, "Values", shortPayload, PeerKit::SystemAddress(0x0100007Fu, 5000), 0,
                       NetworkViewID::AllocatedID(3), *view);
    EXPECT_EQ("", Call("Last"));
    EXPECT_EQ(
        1, monotest::CountLogged("Failed to invoke arriving RPC method because the parameters didn't match "
                                 "the function declaration. 'Values' of 'RPCReceiver'."));

    // An array count beyond the payload is refused before anything is allocated for it.
    PeerKit::BitStream hugeArray;
    hugeArray.Write(static_cast<int32_t>(0x7FFFFFFF));
    monotest::LoggedEntries().clear();
    InvokeRPCOnScripts(*go, "Arrays", hugeArray, PeerKit::SystemAddress(0x0100007Fu, 5000), 0,
                       NetworkViewID::AllocatedID(3), *view);
    EXPECT_EQ(1, monotest::CountLogged("Failed to invoke arriving RPC method"));
}

TEST_F(NetworkRPCInvokeTest, AScriptExceptionIsLoggedAndTheCallCountsAsFailed)
{
    PeerKit::BitStream payload;
    ASSERT_TRUE(PackRPCParameters(*go, "Fails", payload, Arguments("AnInt"), *view));
    payload.ResetReadPointer();
    ScriptingMethodMono method;
    ASSERT_EQ(1, FindRPCMethod(*view, *receiver, "Fails", method));
    monotest::LoggedEntries().clear();
    EXPECT_FALSE(InvokeRPC(*receiver, method, payload, PeerKit::SystemAddress(0x0100007Fu, 5000), 0,
                           NetworkViewID::AllocatedID(3), *view));
    EXPECT_EQ(1, monotest::CountLogged("fails 5"));
}
// Script calls between peers over localhost: a client's call to the server runs only there; a
// buffered call of the server runs at once on the server, then on the connected client and on a
// client that connects later.
TEST_F(NetworkRPCInvokeTest, CallsTravelBetweenPeersAndABufferedOneReachesALaterClient)
{
    viewtest::Manager server;
    viewtest::Manager client;
    viewtest::Manager later;
    NetworkManager::RegisterScriptRPCName("One");
    std::vector<Zelva::GameObject*> objects;
    auto peerView = [&](NetworkManager& manager) -> NetworkView*
    {
        Zelva::GameObject* object = nullptr;
        NetworkView* peerView = viewtest::NewView("peer", &object);
        MonoBehaviour* script = monotest::NewObject<MonoBehaviour>();
        object->AddComponentInternal(script);
        script->SetScriptAndClass(ScriptClass("RPCReceiver"), nullptr);
        manager.AddToSyncedViews(peerView->GetManagerNode());
        viewtest::InSlot slot(&manager);
        peerView->SetViewID(NetworkViewID::SceneID(1, 0));
        manager.RegisterPendingScriptRPCNames();
        objects.push_back(object);
        return peerView;
    };
    NetworkView* serverView = peerView(*server.manager);
    NetworkView* clientView = peerView(*client.manager);
    NetworkView* laterView = peerView(*later.manager);
    for (NetworkManager* manager : {server.manager, client.manager, later.manager})
        manager->SetSendRate(0.0f);
    ASSERT_EQ(0, server->InitializeServer(4, 0, false));
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetListenPort(), 0, ""));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                               [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));

    {
        viewtest::InSlot slot(client.manager);
        clientView->RPC("One", 0, Arguments("AnInt"));
    }
    EXPECT_EQ("0", Call("Calls"));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager}, [&] { return Call("Calls") == "1"; }));
    EXPECT_EQ("One 5", Call("Last"));

    int one = 1;
    {
        viewtest::InSlot slot(server.manager);
        serverView->RPC("One", 6, Arguments("Ints", {&one}));
    }
    EXPECT_EQ("2", Call("Calls"));
    ASSERT_EQ(1u, server->GetRPCBuffer().size());
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager}, [&] { return Call("Calls") == "3"; }));

    ASSERT_EQ(0, later->Connect("127.0.0.1", server->GetListenPort(), 0, ""));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager, later.manager},
                               [&] { return Call("Calls") == "4"; }));
    EXPECT_EQ("One 1", Call("Last"));
    (void)laterView;
    for (NetworkManager* manager : {later.manager, client.manager, server.manager})
        manager->Disconnect(100);
    for (Zelva::GameObject* object : objects)
        gotest::DestroyWithComponents(object);
}
} // namespace
