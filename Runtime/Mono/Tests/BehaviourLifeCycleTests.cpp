// The script cache's method table with its signature checks, and the behaviour's life
// cycle, messages and calls with an argument, over the started runtime with C# test scripts.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/IPhysics2D.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/PhysicsCollision.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace monotest;
using Zelva::GameObject;

namespace
{
// Stands in for the 3D physics module: a collision record becomes the managed Collision.
class TestPhysics : public IPhysics
{
public:
    // The message must carry a pointer to a Collision, as the message test sets it up with
    // SetData. One without data converts to null.
    MonoObject* ConvertContactToMono(const MessageData& data) override
    {
        const Collision* collision = data.GetDataPtr<Collision>();
        return collision != nullptr ? ConvertContactToManagedCollision(*collision) : nullptr;
    }
};

// Bound as LifeJournal::DestroyNow, so that a test script can destroy its own behaviour from
// inside a callback. The native object goes at once, while the managed method that asked for it is
// still running.
void DestroyNow(MonoObject* behaviour)
{
    Zelva::DestroyObjectHighLevelImpl(
        static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(behaviour)), false);
}

class BehaviourLifeCycleTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the steps below already call into the scripting
        // runtime.
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        // Static, so the internal call and the Behaviour class are set up once per process,
        // however many tests use the fixture.
        static bool prepared = false;
        if (!prepared)
        {
            prepared = true;
            gMonoFunctions.mono_add_internal_call("LifeJournal::DestroyNow",
                                                  reinterpret_cast<const void*>(&DestroyNow));
            Behaviour::InitializeClass();
        }
        // The message tables as start-up builds them, with the script handler of class 114
        // (again for each test: another fixture of the process may have begun them anew).
        gotest::RegisterMessageHandlersWith(+[] { MonoBehaviour::InitializeClass(); });
        SetIPhysics(&m_Physics);
        // The journal is kept on the managed side and is not tied to the fixture object, so
        // entries of an earlier test could otherwise show up in this one.
        ClearJournal();
    }
    void TearDown() override
    {
        DestroyObjects();
        // The registered pointer leads to a member of this fixture, so it has to be withdrawn
        // before the fixture goes away.
        SetIPhysics(nullptr);
    }
    void DestroyObjects()
    {
        // A test may already have lost an object, so the stored pointer is not followed until the
        // ID recorded in Attach still resolves to the same address. Reading the ID from the object
        // here would touch freed memory.
        for (GameObject* go : m_Objects)
            if (Object::IDToPointer(m_ObjectIDs[go]) == go)
                gotest::DestroyWithComponents(go);
        m_Objects.clear();
        m_ObjectIDs.clear();
        // Scripts go after the game objects whose behaviours refer to them. There is no liveness
        // check as above, so a test must not destroy a script it got from Script or Attach.
        for (MonoScript* script : m_Scripts)
            Object::DestroySingleObject(script);
        m_Scripts.clear();
    }

    // Makes a new script object on each call, even for a class name used before. The class's
    // method table is built before this returns, which is why signature errors can be read from
    // the log straight afterwards.
    MonoScript* Script(const char* className)
    {
        // Produced objects already carry an instance ID.
        MonoScript* script = NewObject<MonoScript>();
        script->Init("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        return script;
    }
    // A game object with a transform and a behaviour of the script, not yet active; Load
    // activates it, which awakes its components.
    MonoBehaviour* Attach(const char* className, bool enabled = true)
    {
        GameObject* go = gotest::NewGameObject(className);
        gotest::NewTransformOf<Transform>(go);
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(Script(className)));
        // Switched off before Load, so the behaviour is already disabled when the activation
        // awakes it.
        if (!enabled)
            behaviour->SetEnabled(false);
        m_Objects.push_back(go);
        // Recorded while the object is certainly alive; DestroyObjects depends on it.
        m_ObjectIDs[go] = go->GetInstanceID();
        return behaviour;
    }
    static void Load(MonoBehaviour* behaviour) { behaviour->GetGameObject().Activate(); }
    static void ClearJournal()
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "LifeJournal", "Clear");
        invocation.Invoke();
    }
    // The entries come joined by commas in the order they were written, so one string comparison
    // checks which callbacks ran, their order and that no other was journalled. An empty journal
    // gives an empty string.
    static std::string Journal()
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "LifeJournal", "Joined");
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke()));
    }
    // All Update calls come before the first LateUpdate. Delayed calls are not stepped here, so in
    // tests without a delayed-call manager a pending Start shows up just before the behaviour's
    // first Update.
    static void RunFrame()
    {
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
    }
    // False can mean no cache, an index past the end of the table or an empty entry. The index
    // must not be negative, as only the upper end is checked.
    bool Entry(MonoScript* script, int index)
    {
        const MonoScriptCache* cache = script->GetScriptCache();
        return cache != nullptr && index < static_cast<int>(cache->methods.size()) &&
               !cache->methods[index].IsEmpty();
    }

    TestPhysics m_Physics;
    std::vector<GameObject*> m_Objects;
    std::map<GameObject*, int32_t> m_ObjectIDs;
    std::vector<MonoScript*> m_Scripts;
};
} // namespace

TEST_F(BehaviourLifeCycleTest, MethodTableKeepsTheCallbacksWhoseSignaturesFit)
{
    struct Case
    {
        const char* className;
        int index;
        bool filled;
    };
    // Messages follow the built-in callbacks in the table, each at the built-in count plus its
    // message ID. If there were 20 built-in entries, message 5 would sit at index 25. The size
    // check at the end of the test rests on the same layout.
    const int onCollisionEnter = kScriptMethodBuiltinCount + kEnterContact.messageID;
    const int onCollisionStay = kScriptMethodBuiltinCount + kStayContact.messageID;
    const int onTriggerEnter = kScriptMethodBuiltinCount + kEnterTrigger.messageID;
    const int onPause = kScriptMethodBuiltinCount + kPlayerPause.messageID;
    const int onJointBreak = kScriptMethodBuiltinCount + kJointBreak.messageID;
    const int onQuit = kScriptMethodBuiltinCount + kPlayerQuit.messageID;
    // The coroutine entry for Start is filled for both kinds of script, so it does not tell them
    // apart. The plain Start entry does: empty for the coroutine, filled for the ordinary method.
    const Case cases[] = {
        // A coroutine Start or Main fills only the entries the engine starts coroutines from.
        {"CoroutineStartScript", kScriptMethodStart, false},
        {"CoroutineStartScript", kScriptMethodCoroutineStart, true},
        {"CoroutineStartScript", kScriptMethodMain, false},
        {"CoroutineStartScript", kScriptMethodCoroutineMain, true},
        {"PlainStartScript", kScriptMethodStart, true},
        {"PlainStartScript", kScriptMethodCoroutineStart, true},
        {"PlainStartScript", kScriptMethodCoroutineMain, true},
        // Rejected signatures leave their entries empty.
        {"Foo", kScriptMethodUpdate, false},
        {"Foo", kScriptMethodLateUpdate, false},
        {"Foo", kScriptMethodOnRenderImage, false},
        {"Foo", kScriptMethodOnAudioFilterRead, false},
        {"Foo", onCollisionEnter, false},
        {"Foo", onQuit, false},
        // Base classes and System.Object parameters are accepted.
        {"TextureImageScript", kScriptMethodOnRenderImage, true},
        {"TextureImageScript", kScriptMethodOnAudioFilterRead, true},
        {"TextureImageScript", onTriggerEnter, true},
        {"TextureImageScript", onCollisionEnter, true},
        {"ObjectImageScript", kScriptMethodOnRenderImage, true},
        {"ObjectImageScript", onCollisionStay, true},
        {"ObjectImageScript", onPause, true},
        {"ObjectImageScript", onJointBreak, true},
        // A private base-class Update serves a class without one; a static one never does.
        {"DerivedUpdater", kScriptMethodUpdate, true},
        {"DerivedUpdater", kScriptMethodLateUpdate, true},
        {"StaticUpdater", kScriptMethodUpdate, false},
    };
    // Class names repeat in the table, so many rows make a further script of a class whose cache
    // already exists and read another entry of it.
    for (const Case& c : cases)
        EXPECT_EQ(Entry(Script(c.className), c.index), c.filled) << c.className << " entry " << c.index;

    // Comparing method pointers shows which class an entry came from, which a filled entry alone
    // cannot. The same pointer for Update means the derived class uses the base's method;
    // different ones for LateUpdate mean it uses its own.
    MonoScript* derived = Script("DerivedUpdater");
    MonoScript* base = Script("BaseUpdater");
    const MonoScriptCache* derivedCache = derived->GetScriptCache();
    const MonoScriptCache* baseCache = base->GetScriptCache();
    EXPECT_EQ(derivedCache->methods[kScriptMethodUpdate].method,
              baseCache->methods[kScriptMethodUpdate].method);
    EXPECT_NE(derivedCache->methods[kScriptMethodLateUpdate].method,
              baseCache->methods[kScriptMethodLateUpdate].method)
        << "the derived class's LateUpdate hides the base's";
    EXPECT_EQ(derivedCache->methods.size(),
              static_cast<size_t>(kScriptMethodBuiltinCount +
                                  Zelva::GameObject::GetMessageHandler().GetMessageCount()));
}

TEST_F(BehaviourLifeCycleTest, SignatureErrorsAreScriptErrorsAgainstTheScript)
{
    // The capture has to be open before the script is made, because the errors are logged while
    // its method table is being built.
    logcapture::ScopedCapture log;
    MonoScript* script = Script("Foo");
    // The texts are compared whole, line breaks included. The three prefixes "Script error (Foo)",
    // "Script error(Foo)" and "Script error:" differ in the messages themselves and must stay
    // different here.
    const std::string expected[] = {
        "Script error (Foo): Update() can not take parameters.",
        "Script error (Foo): LateUpdate() can not be a coroutine.",
        "Script error (Foo): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will "
        "be "
        "ignored.",
        "Script error(Foo): OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and "
        "Int32.\nThe function will be ignored.",
        "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message "
        "will be "
        "ignored.",
        "Script error: OnCollisionExit\nThe message must have 0 or 1 parameters.\nThe message will be "
        "ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be "
        "ignored.",
    };
    for (const std::string& message : expected)
    {
        int found = 0;
        for (const logcapture::Entry& entry : log.Entries())
            if (entry.message == message)
            {
                ++found;
                EXPECT_EQ(entry.mode, 0x804) << message;
                // The ID must be that of the script object made above, which ties each line to the
                // script and not to some behaviour.
                EXPECT_EQ(entry.instanceID, script->GetInstanceID()) << message;
            }
        // Seven texts found once each, together with the total of seven entries checked below,
        // leave no room for a repeated or unexpected line.
        EXPECT_EQ(found, 1) << message;
    }
    EXPECT_EQ(log.Size(), std::size(expected)) << "no other error for the class";
    // The cache is built once per class: a second script of it logs nothing.
    log.Clear();
    Script("Foo");
    EXPECT_TRUE(log.Empty());
}

// Each row is checked twice, straight after activation and again after two frames, so a callback
// that comes too early fails the first comparison and a repeated Start the second.
TEST_F(BehaviourLifeCycleTest, LifeCycleRunsAwakeEnableMainStartThenTheFrameCalls)
{
    struct Case
    {
        const char* className;
        bool enabled;
        const char* afterLoad;
        const char* afterTwoFrames;
        bool enabledAfter;
        int exceptionsLogged;
    };
    const Case cases[] = {
        {"LifeCycleScript", true, "Awake,OnEnable",
         "Awake,OnEnable,Main,Start,Update,LateUpdate,Update,LateUpdate", true, 0},
        // An exception from Awake disables the behaviour at once: OnDisable, no OnEnable or Start.
        {"ThrowingAwakeScript", true, "Awake,OnDisable", "Awake,OnDisable", false, 1},
        // A disabled behaviour is awoken at load but not enabled.
        {"LifeCycleScript", false, "Awake", "Awake", false, 0},
        // Destroyed inside Awake: nothing after it, and the frames go on.
        {"SelfDestroyingAwakeScript", true, "Awake", "Awake", false, 0},
    };
    for (const Case& c : cases)
    {
        // Destroying the previous row's objects can itself write OnDisable and OnDestroy, so the
        // journal is cleared after it and not before.
        DestroyObjects();
        ClearJournal();
        LoggedEntries().clear();
        MonoBehaviour* behaviour = Attach(c.className, c.enabled);
        // Taken before Load, since the self-destroying script frees the behaviour during it. From
        // then on only the ID may be used to ask about the object.
        const int32_t id = behaviour->GetInstanceID();
        Load(behaviour);
        EXPECT_EQ(Journal(), c.afterLoad) << c.className;
        RunFrame();
        RunFrame();
        EXPECT_EQ(Journal(), c.afterTwoFrames) << c.className;
        MonoBehaviour* alive = dynamic_zelva_object_cast<MonoBehaviour>(Object::IDToPointer(id));
        // A destroyed behaviour resolves to null and counts as not enabled, so false in the table
        // covers both the disabled and the destroyed rows.
        EXPECT_EQ(alive != nullptr && alive->GetEnabled(), c.enabledAfter) << c.className;
        EXPECT_EQ(CountLogged("awake failed"), c.exceptionsLogged) << c.className;
    }
}

// Main and Start must appear once in the whole journal although the behaviour is enabled three
// times.
TEST_F(BehaviourLifeCycleTest, DisablingCancelsTheStartAndReenablingRunsItOnce)
{
    MonoBehaviour* behaviour = Attach("LifeCycleScript");
    Load(behaviour);
    // No frame has run yet, so the first Start is still pending. Disabling drops it and enabling
    // asks for it again; were the first one kept, Main and Start would appear twice.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    RunFrame();
    // The same switch after Start has run: the journal gains OnDisable and OnEnable, and the next
    // frame goes straight to Update.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(Journal(), "Awake,OnEnable,OnDisable,OnEnable,Main,Start,Update,LateUpdate,OnDisable,OnEnable,"
                         "Update,LateUpdate");
    EXPECT_TRUE(behaviour->GetDidStart());
}

TEST_F(BehaviourLifeCycleTest, MessagesReachDisabledBehavioursOnlyWhenTheirOptionsAllowIt)
{
    MonoBehaviour* behaviour = Attach("LifeCycleScript");
    Load(behaviour);
    GameObject& go = behaviour->GetGameObject();
    // A default record is enough, because the test looks at whether the message arrives and not at
    // the contact's contents.
    Collision collision;
    struct Send
    {
        const MessageIdentifier* message;
        bool enabled;
        const char* journal;
    };
    // The collision and pause messages arrive while the behaviour is disabled, whereas kPreRender
    // arrives only while it is enabled.
    const Send sends[] = {
        {&kEnterContact, true, "OnCollisionEnter:collision"},
        {&kEnterContact, false, "OnCollisionEnter:collision"},
        {&kPreRender, true, "OnPreRender"},
        {&kPreRender, false, ""},
        {&kPlayerPause, false, "OnApplicationPause:True"},
    };
    for (const Send& send : sends)
    {
        // Changing the enabled state runs OnEnable or OnDisable, which write to the journal, so
        // the clearing has to come after it.
        behaviour->SetEnabled(send.enabled);
        ClearJournal();
        // Built anew for each row, so no argument is left over from the one before; kPreRender is
        // sent with no data at all.
        MessageData data;
        if (send.message == &kEnterContact)
            data.SetData(&collision, kMessageParamCollision);
        else if (send.message == &kPlayerPause)
            data.SetBool(true);
        go.SendMessageAny(*send.message, data);
        EXPECT_EQ(Journal(), send.journal) << send.message->messageName << " enabled " << send.enabled;
    }
    // The last row left the behaviour disabled, yet it still counts as handling kPreRender. The
    // answer reflects which methods the script has, not whether a message would be delivered right
    // now.
    EXPECT_TRUE(go.WillHandleMessage(kPreRender));
    EXPECT_FALSE(go.WillHandleMessage(kBecameVisible));
    // Compared for equality, so any further flag would fail the test as well as a missing one.
    EXPECT_EQ(behaviour->CalculateSupportedMessages(), static_cast<uint32_t>(kHasCollisionEnterExit));

    // Without a physics module the collision cannot be converted and is not delivered.
    SetIPhysics(nullptr);
    ClearJournal();
    MessageData data;
    data.SetData(&collision, kMessageParamCollision);
    // The behaviour is still disabled, but the second row showed that this does not stop a
    // collision message. The empty journal is therefore down to the missing conversion.
    go.SendMessageAny(kEnterContact, data);
    EXPECT_EQ(Journal(), "");
}

TEST_F(BehaviourLifeCycleTest, AThrowOrASelfDestructionInTheFrameLeavesTheOtherBehavioursRunning)
{
    // The scripts run in the order they are loaded, with the counting one last, so its entry in
    // each frame proves that the throw and the destruction before it did not end the pass.
    MonoBehaviour* throwing = Attach("ThrowingUpdateScript");
    MonoBehaviour* destroying = Attach("SelfDestroyingUpdateScript");
    MonoBehaviour* counting = Attach("CountingUpdateScript");
    const int32_t destroyingID = destroying->GetInstanceID();
    for (MonoBehaviour* behaviour : {throwing, destroying, counting})
        Load(behaviour);
    LoggedEntries().clear();
    RunFrame();
    RunFrame();
    // The first frame gives Throw, then Destroy,OnDisable,OnDestroy,After from the script that
    // destroys itself, then Count. The second gives only Throw,Count. Nothing from loading
    // appears, so the journal needs no clearing before the frames.
    EXPECT_EQ(Journal(), "Throw,Destroy,OnDisable,OnDestroy,After,Count,Throw,Count")
        << "the destroyed behaviour finishes its managed method and is never called again";
    EXPECT_EQ(Object::IDToPointer(destroyingID), nullptr);
    // One exception per frame over two frames: the throwing behaviour is called again after its
    // first failure.
    EXPECT_EQ(CountLogged("update failed"), 2);
    EXPECT_TRUE(throwing->GetEnabled()) << "only Awake's exception disables";
}

// An argument that cannot be used ends in one of two ways: a count mismatch is logged and the call
// skipped, while an argument of an unsuitable type comes back as an exception.
TEST_F(BehaviourLifeCycleTest, CallWithArgumentMatchesConvertsOrReports)
{
    MonoBehaviour* behaviour = Attach("ArgumentScript");
    const CommonScriptingClasses& common = Common();
    float floatValue = 2.7f;
    int32_t intValue = -3;
    MonoObject* boxedFloat =
        gMonoFunctions.mono_value_box(scripting_domain_get(), common.floatSingle, &floatValue);
    MonoObject* boxedInt = gMonoFunctions.mono_value_box(scripting_domain_get(), common.int32, &intValue);
    MonoObject* text = reinterpret_cast<MonoObject*>(scripting_string_new("abc"));
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* journal;
        const char* logged;
    };
    // The 2.7 handed to TakeInt arrives as 2, cut off and not rounded to 3. A method without
    // parameters is still called and the argument dropped, but a null argument for a method that
    // needs one is refused and not passed on as null.
    const Case cases[] = {
        {"TakeInt", boxedFloat, "int:2", nullptr},
        {"TakeFloat", boxedInt, "float:-300", nullptr},
        {"TakeString", text, "string:abc", nullptr},
        {"TakeObject", boxedInt, "object:-3", nullptr},
        {"TakeNothing", boxedInt, "nothing", nullptr},
        {"TakeTwo", boxedInt, "",
         "Failed to call function TakeTwo of class ArgumentScript\nCalling function TakeTwo with 1 parameter "
         "but "
         "the function requires 2."},
        {"TakeInt", nullptr, "",
         "Failed to call function TakeInt of class ArgumentScript\nCalling function TakeInt with no "
         "parameters "
         "but the function requires 1."},
    };
    for (const Case& c : cases)
    {
        // The journal and log are emptied for each row, because the log check expects exactly one
        // matching line and the journal is compared whole.
        ClearJournal();
        LoggedEntries().clear();
        MonoObject* exception = nullptr;
        behaviour->CallMethodWithArgument(behaviour->FindMethod(c.method), c.argument, &exception);
        ScriptingExceptionInfo info;
        if (exception != nullptr)
            Scripting::ExtractExceptionInfo(exception, info);
        // This holds for the refused rows too: a wrong parameter count is reported through the log
        // and leaves the exception null.
        EXPECT_EQ(exception, nullptr) << c.method << ": " << info.message;
        EXPECT_EQ(Journal(), c.journal) << c.method;
        if (c.logged != nullptr)
            EXPECT_EQ(CountLogged(c.logged), 1) << c.method;
    }
    // An exception comes back to the caller unlogged.
    LoggedEntries().clear();
    MonoObject* exception = nullptr;
    behaviour->CallMethodWithArgument(behaviour->FindMethod("Throws"), boxedInt, &exception);
    EXPECT_NE(exception, nullptr);
    // The caller receives the exception and decides what to do with it. An exception from Update,
    // by contrast, is logged by the frame call itself, as the frame test counts.
    EXPECT_EQ(CountLogged("bad -3"), 0);
    // Through the managed binder: an argument the engine does not match (a string for an int).
    exception = nullptr;
    behaviour->CallMethodWithArgument(behaviour->FindMethod("TakeLong"), text, &exception);
    EXPECT_NE(exception, nullptr) << "the managed binder refuses a string for a long";
}

TEST_F(BehaviourLifeCycleTest, BoxedNumbersConvertTowardZero)
{
    const CommonScriptingClasses& common = Common();
    struct Case
    {
        double value;
        int32_t expected;
    };
    // -2.7 gives -2, where rounding down would give -3. The last two rows lie outside the 32-bit
    // range and must stop at its ends: 1e12 becomes 2147483647. A direct C++ cast of such a value
    // is undefined, so the limit has to be applied before the cast.
    const Case cases[] = {{2.7, 2}, {-2.7, -2}, {0.0, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    for (const Case& c : cases)
    {
        // A modifiable copy, because the row is const and the boxing call takes a plain pointer to
        // the value.
        double value = c.value;
        MonoObject* boxed = gMonoFunctions.mono_value_box(scripting_domain_get(), common.floatDouble, &value);
        MonoObject* converted = ConvertBoxedNumber(boxed, 8);
        // An assertion and not an expectation, since the next line unboxes the result and cannot
        // do so with null.
        ASSERT_NE(converted, nullptr) << c.value;
        EXPECT_EQ(*static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(converted)), c.expected) << c.value;
    }
    int32_t same = 5;
    MonoObject* boxed = gMonoFunctions.mono_value_box(scripting_domain_get(), common.int32, &same);
    // Compares pointers: when the type already fits, no new box is made.
    EXPECT_EQ(ConvertBoxedNumber(boxed, 8), boxed) << "the same type is passed as it is";
    EXPECT_EQ(ConvertBoxedNumber(boxed, 14), nullptr) << "no string conversion";
}

TEST_F(BehaviourLifeCycleTest, CopiedScriptReferenceGivesTheCloneItsOwnInstanceOfTheSameClass)
{
    MonoBehaviour* withScript = Attach("LifeCycleScript");
    // Not attached to a game object and not known to the fixture, hence the explicit destruction
    // at the end of the test.
    MonoBehaviour* byClass = NewObject<MonoBehaviour>();
    byClass->SetClass(ScriptClass("CountingUpdateScript"));
    ASSERT_EQ(byClass->GetScript().GetInstanceID(), 0)
        << "a class without a registered script keeps no script";
    // The two sources cover a class reached through a script and one set directly. For the second
    // both script IDs are 0, so the class comparison is the one that shows the copy worked.
    for (MonoBehaviour* source : {withScript, byClass})
    {
        MonoBehaviour* copy = NewObject<MonoBehaviour>();
        copy->CopyScriptReference(*source);
        EXPECT_EQ(copy->GetScript().GetInstanceID(), source->GetScript().GetInstanceID());
        EXPECT_EQ(copy->GetClass(), source->GetClass());
        EXPECT_TRUE(copy->HasManagedInstance());
        // Two behaviours sharing one managed object would overwrite each other's fields, so the
        // copy must have created its own.
        EXPECT_NE(copy->GetInstance(), source->GetInstance());
        Object::DestroySingleObject(copy);
    }
    Object::DestroySingleObject(byClass);
}

TEST_F(BehaviourLifeCycleTest, StartRunsInTheNextDelayedCallPassAndDisablingCancelsIt)
{
    // The test supplies its own delayed-call manager, so that it can step the pending Start
    // separately from the frame calls. It must be given an instance ID and stored in the context
    // before the first Load, or Start would have no manager to wait in.
    DelayedCallManager* calls =
        static_cast<DelayedCallManager*>(DelayedCallManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(calls);
    StoreManagerInContext(ManagerContext::kDelayedCallManager, calls);

    MonoBehaviour* started = Attach("LifeCycleScript");
    Load(started);
    EXPECT_EQ(Journal(), "Awake,OnEnable");
    calls->Update(2);
    EXPECT_EQ(Journal(), "Awake,OnEnable,Main,Start")
        << "Start runs in the delayed-call pass, before any Update";
    // A further pass followed by a frame adds only Update and LateUpdate, so the Start that has
    // run is neither repeated by the manager nor run again by the first Update.
    calls->Update(2);
    RunFrame();
    EXPECT_EQ(Journal(), "Awake,OnEnable,Main,Start,Update,LateUpdate");

    ClearJournal();
    // The first behaviour is still alive and enabled, but no frame is run from here on, so the
    // journal holds the second one's callbacks alone.
    MonoBehaviour* cancelled = Attach("LifeCycleScript");
    Load(cancelled);
    cancelled->SetEnabled(false);
    calls->Update(2);
    EXPECT_EQ(Journal(), "Awake,OnEnable,OnDisable") << "the pending Start was cancelled";
    cancelled->SetEnabled(true);
    // Two passes follow the re-enabling and Start appears once, so the cancelled request did not
    // survive beside the new one.
    calls->Update(2);
    calls->Update(4);
    EXPECT_EQ(Journal(), "Awake,OnEnable,OnDisable,OnEnable,Main,Start");

    // The order matters: the objects go while the manager can still be reached, then the leftover
    // calls are dropped, and the context entry is emptied before the manager is destroyed.
    // Otherwise later tests would find a pointer to a freed manager.
    DestroyObjects();
    calls->ClearAll();
    StoreManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    Object::DestroySingleObject(calls);
}
