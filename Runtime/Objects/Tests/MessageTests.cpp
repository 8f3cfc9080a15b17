/*
 * Drives the message system end to end: handlers are registered per class,
 * InitializeMessageHandlers puts them in force, and a message sent through a GameObject is checked
 * against what the handlers recorded. The handlers append to the shared list s_Received, so
 * comparing that list checks both who was called and in which order. The fixture starts message
 * registration afresh before each of its tests. A test must then register its handlers, initialize
 * them, build its objects and send, in that order. The last tests check the message data, the
 * start-up table and the component entry layout without the fixture.
 */
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using namespace gotest;
using Zelva::GameObject;

namespace
{
// Call log shared by the handlers below. RecordA and RecordB write "tag:letter:message name", so
// "d:A:OnApplicationQuit" means that component "d" was served by RecordA.
std::vector<std::string> s_Received;

// The receiver arrives as an untyped pointer and is cast without a check, so this handler may be
// registered only for classes whose objects are TestComponents.
void RecordA(void* receiver, int messageID, MessageData&)
{
    s_Received.push_back(static_cast<TestComponent*>(receiver)->Tag() +
                         ":A:" + GameObject::GetMessageHandler().MessageIDToName(messageID));
}

// Differs from RecordA just in the letter it logs, which lets a test tell which of two competing
// registrations was used.
void RecordB(void* receiver, int messageID, MessageData&)
{
    s_Received.push_back(static_cast<TestComponent*>(receiver)->Tag() +
                         ":B:" + GameObject::GetMessageHandler().MessageIDToName(messageID));
}

class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the logs are cleared, so that anything logged while the messages are
        // numbered does not count towards a test's own CountLogged checks.
        BeginMessageRegistration();
        s_Received.clear();
        objtest::LoggedMessages().clear();
    }
};
} // namespace

TEST_F(MessageTest, MessagesAreNumberedInByteWiseNameOrder)
{
    const MessageHandler& handler = GameObject::GetMessageHandler();
    // 68 numbered messages take the IDs 0 to 67. The identifier with ID -1 is registered too but
    // takes no number, so the registered list is longer than this count.
    EXPECT_EQ(handler.GetMessageCount(), 68);
    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    EXPECT_EQ(kOnWillRenderObject.messageID, 67);
    EXPECT_EQ(kDestroyedComponentNotification.messageID, -1);
    EXPECT_STREQ(handler.MessageIDToName(0), "ForceRecreateCollider");
    EXPECT_STREQ(handler.MessageIDToName(67), "OnWillRenderObject");
    // Every numbered identifier carries the index of its name, and the names ascend byte-wise
    // ("OnCollisionEnter" before "OnCollisionEnter2D", upper case before lower case).
    for (int i = 0; i + 1 < handler.GetMessageCount(); ++i)
        EXPECT_LT(std::strcmp(handler.MessageIDToName(i), handler.MessageIDToName(i + 1)), 0) << i;
    // "OnCollisionEnter" is a prefix of "OnCollisionEnter2D", so it sorts first, and with no name
    // between them the two IDs are neighbours.
    EXPECT_EQ(kEnterContact.messageID + 1, kCollisionEnter2D.messageID);
    // Identifiers with kDontNumber are left out because their ID is -1, which is no index into the
    // name table.
    for (MessageIdentifier* identifier : MessageIdentifier::GetRegisteredMessages())
        if (!identifier->HasOption(MessageIdentifier::kDontNumber))
            EXPECT_STREQ(handler.MessageIDToName(identifier->messageID), identifier->messageName);
    // A name without a number gives the same -1 that the identifier itself carries.
    EXPECT_EQ(handler.MessageNameToIndex("OnDestroyedComponent"), -1);
    EXPECT_EQ(handler.MessageIDToParameter(kJointBreak.messageID), kMessageParamFloat);
}

TEST_F(MessageTest, ConflictingDefinitionsAreLoggedAndTheFirstWins)
{
    // Each of the two differs from the built-in "OnJointBreak" in one respect that is checked
    // below: this one in the parameter type, the next one in the options while keeping the float.
    MessageIdentifier otherParam("OnJointBreak", kMessageParamInt, MessageIdentifier::kSendToScripts);
    MessageIdentifier otherOptions("OnJointBreak", kMessageParamFloat, MessageIdentifier::kNoOptions);
    MessageIdentifier::RegisterMessage(otherParam);
    MessageIdentifier::RegisterMessage(otherOptions);
    // The conflicts are found while numbering, so it has to run again with the two extra
    // identifiers in the list.
    BeginMessageRegistration();
    std::vector<MessageIdentifier*>& list = MessageIdentifier::GetRegisteredMessages();
    // The list holds plain pointers and both identifiers live on this test's stack. They are taken
    // out before the checks, so a later numbering cannot reach them once the test has returned.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](MessageIdentifier* m) { return m == &otherParam || m == &otherOptions; }),
               list.end());

    EXPECT_EQ(
        CountLogged("There are conflicting definitions of the message: OnJointBreak. The parameter of one "
                    "message has to be the same across all definitions of that message."),
        1);
    EXPECT_EQ(CountLogged("There are conflicting options of the message: OnJointBreak"), 1);
    // Definitions that share a name share one number, so the two extra ones do not raise the
    // count, and the parameter type stays the float of the first definition.
    EXPECT_EQ(GameObject::GetMessageHandler().GetMessageCount(), 68);
    EXPECT_EQ(GameObject::GetMessageHandler().MessageIDToParameter(kJointBreak.messageID),
              kMessageParamFloat);
    // The rejected definition still receives the ID of its name, so sending through it would
    // address the same message.
    EXPECT_EQ(otherParam.messageID, kJointBreak.messageID);
    // Numbers the messages once more from the restored list, so that no result of the two local
    // definitions is left for the next test.
    BeginMessageRegistration();
}

TEST_F(MessageTest, MessageReachesOnlyComponentsThatHandleIt)
{
    GameObject::RegisterMessageHandler(kTestComponentA, kPlayerQuit, &RecordA, 0);
    GameObject::RegisterMessageHandler(kTestComponentB, kLayerChanged, &RecordB, 0);
    // Comes after the registrations because this step works out what each class answers to,
    // including what a derived class takes over from its base.
    GameObject::InitializeMessageHandlers();

    GameObject* go = NewGameObject();
    go->AddComponentInternal(NewComponent(kTestComponentA, "a"));
    go->AddComponentInternal(NewComponent(kTestComponentB, "b"));
    go->AddComponentInternal(NewComponent(kTestComponentC, "c"));
    go->AddComponentInternal(NewComponent(kTestDerivedFromA, "d"));
    // Adding a component sends a message of its own, so the log is emptied to leave just the sends
    // under test.
    s_Received.clear();

    MessageData data;
    // The components are visited in the order they were added. "b" and "c" have no handler for
    // this message and are passed over, which leaves "a" and "d".
    go->SendMessageAny(kPlayerQuit, data);
    // The derived class inherits its base's handler.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"a:A:OnApplicationQuit", "d:A:OnApplicationQuit"}));
    EXPECT_TRUE(go->WillHandleMessage(kPlayerQuit));
    EXPECT_FALSE(go->WillHandleMessage(kPlayerPause));

    s_Received.clear();
    // Index 2 is "c", which has no handler itself. A component's SendMessage goes to the whole
    // object, so "b" receives it.
    go->GetComponentPtrAtIndex(2)->SendMessage(kLayerChanged);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"b:B:OnLayersChanged"}));

    // A message that is not numbered is not sent.
    s_Received.clear();
    go->SendMessageAny(kDestroyedComponentNotification, data);
    EXPECT_TRUE(s_Received.empty());
    DestroyWithComponents(go);
}

TEST_F(MessageTest, LaterRegistrationReplacesAndOwnHandlerBeatsInheritedOne)
{
    // Class B is registered twice for the same message to show that the second call wins. The
    // derived class gets its own entry beside the one of its base A, and its own must be used.
    GameObject::RegisterMessageHandler(kTestComponentA, kPlayerQuit, &RecordA, 0);
    GameObject::RegisterMessageHandler(kTestComponentB, kPlayerQuit, &RecordA, 0);
    GameObject::RegisterMessageHandler(kTestComponentB, kPlayerQuit, &RecordB, 0);
    GameObject::RegisterMessageHandler(kTestDerivedFromA, kPlayerQuit, &RecordB, 0);
    GameObject::InitializeMessageHandlers();

    GameObject* go = NewGameObject();
    go->AddComponentInternal(NewComponent(kTestComponentB, "b"));
    go->AddComponentInternal(NewComponent(kTestDerivedFromA, "d"));
    s_Received.clear();
    MessageData data;
    go->SendMessageAny(kPlayerQuit, data);
    // An "A" in either entry would mean that the replaced or the inherited handler had been
    // called.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"b:B:OnApplicationQuit", "d:B:OnApplicationQuit"}));
    DestroyWithComponents(go);
}

TEST_F(MessageTest, HandlerWithWrongParameterTypeIsReportedAndDisabled)
{
    // kDidAddComponent carries a Component (2); one handler states a float, one states nothing.
    GameObject::RegisterMessageHandler(kTestComponentA, kDidAddComponent, &RecordA, kMessageParamFloat);
    // A stated type of 0 makes no claim about the parameter and therefore passes the check, just
    // as the matching 2 does on the next line. The float stated for class A does not.
    GameObject::RegisterMessageHandler(kTestComponentB, kDidAddComponent, &RecordB, 0);
    GameObject::RegisterMessageHandler(kTestComponentC, kDidAddComponent, &RecordB, 2);
    GameObject::InitializeMessageHandlers();

    // The text is built at run time because it contains the class ID. The two numbers at its end
    // are the handler's type first and the message's type second.
    char expected[512];
    snprintf(expected, sizeof(expected),
             "The message: OnDidAddComponent in the class with classID: %d uses a parameter type that is "
             "different "
             "from the message's parameter type: %d != %d.",
             static_cast<int>(kTestComponentA), static_cast<int>(kMessageParamFloat), 2);
    EXPECT_EQ(CountLogged(expected), 1);
    const MessageHandler& handler = GameObject::GetMessageHandler();
    EXPECT_FALSE(handler.HasMessageCallback(kDidAddComponent.messageID, kTestComponentA));
    // The derived class inherits the mismatching registration and is disabled too.
    EXPECT_FALSE(handler.HasMessageCallback(kDidAddComponent.messageID, kTestDerivedFromA));
    EXPECT_TRUE(handler.HasMessageCallback(kDidAddComponent.messageID, kTestComponentB));
    EXPECT_TRUE(handler.HasMessageCallback(kDidAddComponent.messageID, kTestComponentC));

    GameObject* go = NewGameObject();
    go->AddComponentInternal(NewComponent(kTestComponentA, "a"));
    // Adding "a" sends kDidAddComponent, and the disabled handler must stay silent. The log is
    // still empty from SetUp, so no clearing is needed here.
    EXPECT_TRUE(s_Received.empty());
    go->AddComponentInternal(NewComponent(kTestComponentB, "b"));
    // The new component hears of its own addition.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"b:B:OnDidAddComponent"}));
    DestroyWithComponents(go);
}

namespace
{
// Handlers are given just the component, so the object they change is reached through this
// pointer. It must be set before the first send.
GameObject* s_Target = nullptr;
// Guards against endless growth: "late" has the same class as its creator and is visited by the
// same send, so without the flag it would add another component in turn.
bool s_Added = false;

// When "first" is called, the component at index 1 is taken out in the middle of the send. With
// first, second, third, that removes "second" and moves "third" to index 1.
void RemoveNextComponent(void* receiver, int, MessageData&)
{
    s_Received.push_back(static_cast<TestComponent*>(receiver)->Tag());
    if (s_Target->GetComponentCount() > 1 && static_cast<TestComponent*>(receiver)->Tag() == "first")
        s_Target->RemoveComponentAtIndex(1);
}

void AddComponentOnce(void* receiver, int, MessageData&)
{
    s_Received.push_back(static_cast<TestComponent*>(receiver)->Tag());
    if (!s_Added)
    {
        s_Added = true;
        s_Target->AddComponentInternal(NewComponent(kTestComponentA, "late"));
    }
}
} // namespace

TEST_F(MessageTest, SendSeesComponentsRemovedOrAddedByHandlers)
{
    GameObject::RegisterMessageHandler(kTestComponentA, kPlayerQuit, &RemoveNextComponent, 0);
    GameObject::RegisterMessageHandler(kTestComponentA, kPlayerPause, &AddComponentOnce, kMessageParamBool);
    GameObject::InitializeMessageHandlers();

    s_Target = NewGameObject();
    s_Target->AddComponentInternal(NewComponent(kTestComponentA, "first"));
    TestComponent* second = NewComponent(kTestComponentA, "second");
    s_Target->AddComponentInternal(second);
    s_Target->AddComponentInternal(NewComponent(kTestComponentA, "third"));
    MessageData data;
    s_Target->SendMessageAny(kPlayerQuit, data);
    // "second" is gone before its turn, and "third" is neither skipped nor called twice although
    // its index changed during the send.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(second->GetGameObjectPtr(), nullptr);
    // Removing a component detaches it without destroying it. The object no longer knows "second",
    // so DestroyWithComponents would not reach it and it is destroyed by hand.
    Object::DestroySingleObject(second);

    s_Received.clear();
    // Reset so that the handler adds its component in this run as well, even when the test is
    // repeated in one process.
    s_Added = false;
    data.SetBool(true);
    s_Target->SendMessageAny(kPlayerPause, data);
    // "late" is appended while the send is under way and still receives the message, so the send
    // looks at the current component list and not at a copy taken at its start.
    EXPECT_EQ(s_Received, (std::vector<std::string>{"first", "third", "late"}));
    DestroyWithComponents(s_Target);
}

namespace
{
// The answer CanHandle gives, set by the test. The counter beside it shows whether the check was
// asked at all.
bool s_CanHandle = false;
int s_CanHandleCalls = 0;
void GeneralHandler(void* receiver, int messageID, MessageData&)
{
    s_Received.push_back(static_cast<TestComponent*>(receiver)->Tag() +
                         ":all:" + GameObject::GetMessageHandler().MessageIDToName(messageID));
}
// Says yes only when the test allows it and the data has type 0, the type of a fresh MessageData.
// The positive answer below thus also shows that the query passes data without a parameter.
bool CanHandle(void*, int, MessageData& data)
{
    ++s_CanHandleCalls;
    return s_CanHandle && data.type == 0;
}
} // namespace

TEST_F(MessageTest, AllMessagesHandlerCoversScriptMessagesAndAsksItsCheck)
{
    GameObject::RegisterAllMessagesHandler(kTestComponentC, &GeneralHandler, &CanHandle);
    // The same class also gets an entry of its own for one message, which must take precedence
    // over the general handler.
    GameObject::RegisterMessageHandler(kTestComponentC, kLayerChanged, &RecordB, 0);
    GameObject::InitializeMessageHandlers();
    const MessageHandler& handler = GameObject::GetMessageHandler();
    // Option 1 messages reach the all-messages handler; others only through their own entry.
    EXPECT_TRUE(handler.HasMessageCallback(kPlayerQuit.messageID, kTestComponentC));
    EXPECT_FALSE(handler.HasMessageCallback(kTransformChanged.messageID, kTestComponentC));
    EXPECT_TRUE(handler.HasMessageCallback(kLayerChanged.messageID, kTestComponentC));

    GameObject* go = NewGameObject();
    go->AddComponentInternal(NewComponent(kTestComponentC, "s"));
    s_Received.clear();
    MessageData data;
    // On a first run s_CanHandle is still false here, yet the message is delivered: the check
    // answers WillHandleMessage and does not hold back a send.
    go->SendMessageAny(kPlayerQuit, data);
    go->SendMessageAny(kLayerChanged, data);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"s:all:OnApplicationQuit", "s:B:OnLayersChanged"}));

    // Counting starts after the sends, so the expected 2 comes from the two queries that follow.
    s_CanHandleCalls = 0;
    s_CanHandle = false;
    EXPECT_FALSE(go->WillHandleMessage(kPlayerQuit));
    s_CanHandle = true;
    EXPECT_TRUE(go->WillHandleMessage(kPlayerQuit));
    EXPECT_EQ(s_CanHandleCalls, 2);
    // An own handler answers without the check.
    EXPECT_TRUE(go->WillHandleMessage(kLayerChanged));
    EXPECT_EQ(s_CanHandleCalls, 2);
    DestroyWithComponents(go);
}

TEST_F(MessageTest, RegisteringAnUnnumberedMessageIsRefused)
{
    GameObject::RegisterMessageHandler(kTestComponentA, kDestroyedComponentNotification, &RecordA, 0);
    // The refusal happens at registration and is logged there, so the initialization that follows
    // has no entry for ID -1 to deal with.
    EXPECT_EQ(CountLogged("not numbered: OnDestroyedComponent"), 1);
    GameObject::InitializeMessageHandlers();
    EXPECT_EQ(GameObject::GetMessageHandler().GetMessageCount(), 68);
}

TEST_F(MessageTest, SupportedMessagesMaskIsRecomputedAndAnnounced)
{
    GameObject::InitializeMessageHandlers();
    GameObject* go = NewGameObject();
    TestComponent* a = NewComponent(kTestComponentA, "a");
    TestComponent* b = NewComponent(kTestComponentB, "b");
    // The object's mask is the bitwise OR of what its components report, so each component gets a
    // different bit.
    a->supportedMask = kTransformChangedMask;
    b->supportedMask = kHasOnTriggerStay;
    go->AddComponentInternal(a);
    // Drops what adding "a" journalled, so that the next comparison shows the effect of adding "b"
    // alone.
    Journal().clear();
    go->AddComponentInternal(b);
    EXPECT_EQ(go->GetSupportedMessages(), static_cast<uint32_t>(kTransformChangedMask | kHasOnTriggerStay));
    // "b" journals its awake entry first, and then both components are told the new mask in
    // component order. 520 is 512 + 8, the two bits combined.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"b:awake0", "a:mask520", "b:mask520"}));

    // Unchanged: nobody is told.
    Journal().clear();
    go->SetSupportedMessagesDirty();
    EXPECT_TRUE(Journal().empty());

    // Sets the mask to 0 without working it out again, although both components still report their
    // bits.
    go->InvalidateSupportedMessages();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);

    // Being destroyed: the mask stays 0 and nobody is told.
    go->GetSupportedMessagesRecalculate();
    // From here on marking the mask dirty no longer recomputes it. Without this call the same two
    // components would bring it back to 520.
    go->WillDestroyGameObject();
    Journal().clear();
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
    EXPECT_TRUE(Journal().empty());
    DestroyWithComponents(go);
}

TEST_F(MessageTest, SendToAllActiveGameObjectsSkipsInactiveOnes)
{
    GameObject::RegisterMessageHandler(kTestComponentA, kPlayerFocus, &RecordA, kMessageParamBool);
    GameObject::InitializeMessageHandlers();
    GameObject* active = NewGameObject("on");
    GameObject* inactive = NewGameObject("off");
    active->AddComponentInternal(NewComponent(kTestComponentA, "on"));
    inactive->AddComponentInternal(NewComponent(kTestComponentA, "off"));
    // A new object is not active until this call. "off" is left as it was created, so the
    // broadcast must pass it by.
    active->Activate();
    s_Received.clear();
    MessageData data;
    data.SetBool(true);
    SendMessageToAllActiveGameObjects(kPlayerFocus, data);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"on:A:OnApplicationFocus"}));

    // One object's message goes only to a class that handles it.
    s_Received.clear();
    // Sending straight to a component does not ask whether its object is active, so "off" is
    // reached here. The next line addresses the GameObject itself, which has no handler and does
    // not pass the message on to its components.
    SendMessageIfHandled(inactive->GetComponentPtrAtIndex(0), kPlayerFocus, data);
    SendMessageIfHandled(inactive, kPlayerFocus, data);
    EXPECT_EQ(s_Received, (std::vector<std::string>{"off:A:OnApplicationFocus"}));
    // The data still carries the bool set above, which fits the focus message but not the joint
    // message, whose parameter is a float.
    EXPECT_TRUE(Zelva::CheckMessageDataType(kPlayerFocus.messageID, data));
    EXPECT_FALSE(Zelva::CheckMessageDataType(kJointBreak.messageID, data));
    DestroyWithComponents(active);
    DestroyWithComponents(inactive);
}

TEST(MessageDataTest, ValueIsPointerSizedAndCarriesEveryKind)
{
    // 64-bit layout: type, padding, a pointer-sized value, the script object pointer.
    EXPECT_EQ(sizeof(MessageData), 24u);
    // The value has to hold a pointer as well as a number, so its size follows the platform's
    // pointer: 4 bytes type + 4 padding + 8 value + 8 script pointer = 24.
    EXPECT_EQ(sizeof(MessageData::data), sizeof(void*));
    MessageData data;
    EXPECT_EQ(data.type, 0);
    EXPECT_EQ(data.data, 0);
    EXPECT_EQ(data.scriptParameter, nullptr);
    data.SetFloat(-2.5f);
    EXPECT_EQ(data.type, kMessageParamFloat);
    EXPECT_EQ(data.GetFloat(), -2.5f);
    // A negative number shows that the sign survives the trip through the wider, pointer-sized
    // value.
    data.SetInt(-7);
    EXPECT_EQ(data.GetInt(), -7);
    int target = 0;
    // The type given with a pointer is stored as it is. 1234 is an arbitrary number that shows it
    // comes back unchanged.
    data.SetData(&target, 1234);
    EXPECT_EQ(data.GetDataPtr<int>(), &target);
    EXPECT_EQ(data.type, 1234);
}

TEST(MessageRegistrationTest, StartUpRegistersTheEngineMessagesOnceInTableOrder)
{
    StartupCallbackRegistry::ExecuteInitializations();
    // Asks for the built-in messages a second time after start-up. The count of 1 for kPlayerQuit
    // below shows that the repeat adds no duplicate.
    MessageIdentifier::RegisterBuiltinMessages();
    const std::vector<MessageIdentifier*>& list = MessageIdentifier::GetRegisteredMessages();
    // Stops the test when the list is too short, because index 68 is read below. It is a lower
    // bound, so further messages may follow the table.
    ASSERT_GE(list.size(), 69u);
    EXPECT_EQ(list[0], &kEnterTrigger);
    EXPECT_EQ(list[23], &kDestroyedComponentNotification);
    EXPECT_EQ(list[68], &kDidModifyBillboardBounds);
    EXPECT_EQ(std::count(list.begin(), list.end(), &kPlayerQuit), 1);
    EXPECT_STREQ(kServerInitialized.scriptParamName, "NetworkPlayer");
    // Options are bits: 5 is 4 + 1, where 1 is the option that lets an all-messages handler
    // receive the message. The next one has just the 4.
    EXPECT_EQ(kOnWillRenderObject.options, 5);
    EXPECT_EQ(kDidVelocityChange.options, 4);
}

TEST(GameObjectLayoutTest, ComponentEntryHoldsClassIDAndPointer)
{
    // 64-bit layout: the class ID, padding, the component pointer.
    EXPECT_EQ(sizeof(GameObject::ComponentPair), 16u);
    // The 4-byte class ID is followed by 4 bytes of padding, so that the pointer starts at a
    // multiple of 8.
    EXPECT_EQ(offsetof(GameObject::ComponentPair, component), 8u);
}
