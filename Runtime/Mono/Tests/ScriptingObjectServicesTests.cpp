// The object services scripts call, over the started runtime and a small hierarchy of
// script components: messages with their argument rules, broadcast and upward walks,
// ScriptableObject creation, Destroy's immediate disabling, searches by managed type and
// component queries by type and by name.

#include "Runtime/Mono/ScriptComponentBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace monotest;
using Zelva::GameObject;

namespace
{
// Each test starts from the same four-node tree, fresh time and delayed call managers and an empty
// journal and log. Tests act mostly through static script methods and then read the journal the
// receivers write to, so the order of its entries shows the order of the calls.
class ObjectServicesTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the class lookups and script objects below use what
        // it prepares.
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        // The manager is made by calling PRODUCE directly, so its class ID, default values and
        // awake step are handled here before it is stored in the context.
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Calls = static_cast<DelayedCallManager*>(
            DelayedCallManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(m_Calls);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // Only these three classes get a script object. RuntimeDefinition and
        // Services.NamespacedReceiver are left out, and later tests depend on that to reach the
        // paths for classes without one.
        for (const char* name : {"MessageReceiver", "MarkedReceiver", "ServiceAsset"})
            m_Scripts.push_back(CreateMonoScriptForClass(ScriptClass(name)));

        // Root (root) -> Child (child, marked) -> Grandchild (grand); Root -> Sleeper (inactive).
        m_Root = Node("Root", nullptr, {{"MessageReceiver", "root"}});
        // The order in this list is the order in which the components are added, and messages
        // reach them in it: child before marked.
        m_Child = Node("Child", m_Root, {{"MessageReceiver", "child"}, {"MarkedReceiver", "marked"}});
        m_Grandchild = Node("Grandchild", m_Child, {{"MessageReceiver", "grand"}});
        m_Sleeper = Node("Sleeper", m_Root, {{"MessageReceiver", "sleeper"}});
        // The bits are set before the root is activated, so that one Activate call brings up the
        // branch down to Grandchild. Sleeper keeps a false bit and stays inactive under an active
        // parent.
        m_Child->SetActiveBitInternal(true);
        m_Grandchild->SetActiveBitInternal(true);
        m_Sleeper->SetActiveBitInternal(false);
        m_Root->Activate();
        ASSERT_TRUE(m_Grandchild->IsActive());
        ASSERT_FALSE(m_Sleeper->IsActive());
        // Taking the journal also empties it, so anything written while the tree was built cannot
        // show up in a test's first comparison.
        Journal();
        LoggedEntries().clear();
    }

    void TearDown() override
    {
        // Pending destructions run through the engine's high-level destruction.
        m_Calls->ClearAll();
        // Looked up by ID because a test may have destroyed the root, and so may the calls just
        // run. The stored pointer would then dangle, while the ID simply finds nothing.
        if (Object* root = Object::IDToPointer(m_RootID))
            gotest::DestroyTree(static_cast<GameObject*>(root));
        // The ScriptableObject instances the scripts made.
        std::vector<Object*> behaviours;
        // This runs after the tree is gone. Behaviours without a game object belong to no tree, so
        // destroying the root does not reach them.
        Object::FindObjectsOfType(MonoBehaviour::GetClassIDStatic(), behaviours);
        for (Object* object : behaviours)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
            // Both conditions are needed: the first spares components on game objects, the second
            // spares free-standing behaviours of other classes. A test that creates those has to
            // destroy them itself.
            if (behaviour->GetGameObjectPtr() == nullptr &&
                behaviour->GetClass() == ScriptClass("ServiceAsset"))
                Object::DestroySingleObject(behaviour);
        }
        for (MonoScript* script : m_Scripts)
            Object::DestroySingleObject(script);
        // The context lets go of both managers before they are destroyed, so it never points at
        // freed objects.
        StoreManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
    }

    struct Receiver
    {
        const char* className;
        const char* label;
    };
    // Adds a game object with labelled script components. A node without a father becomes the tree
    // that TearDown destroys, because its ID overwrites m_RootID, so a test should hang further
    // nodes below an existing one.
    GameObject* Node(const char* name, GameObject* father, std::initializer_list<Receiver> receivers)
    {
        GameObject* go = gotest::NewSceneObject(name, father);
        if (father == nullptr)
            m_RootID = go->GetInstanceID();
        for (const Receiver& receiver : receivers)
        {
            // "Namespace.Class" names a class in a namespace.
            const std::string fullName = receiver.className;
            // The split is at the last dot: "Services.NamespacedReceiver" gives the class
            // "NamespacedReceiver" in the namespace "Services". A name without a dot goes through
            // the plain lookup.
            const size_t dot = fullName.rfind('.');
            MonoClass* klass = dot == std::string::npos
                                   ? ScriptClass(receiver.className)
                                   : Manager().GetMonoClass(fullName.substr(dot + 1).c_str(),
                                                            fullName.substr(0, dot).c_str());
            std::string error;
            MonoBehaviour* behaviour =
                dynamic_zelva_object_cast<MonoBehaviour>(AddComponent(*go, 114, klass, &error));
            // ASSERT can't be used in a function that returns a value, so the failure is recorded
            // with its reason and the loop moves on to the next receiver.
            EXPECT_NE(behaviour, nullptr) << error;
            if (behaviour == nullptr)
                continue;
            // The label is stored in the script object and opens its journal entries, which tells
            // several receivers of one class apart.
            Static("SetLabel",
                   [&](ScriptingArguments& a)
                   {
                       a.AddObject(behaviour->GetInstance());
                       a.AddString(receiver.label);
                   });
            // Kept in creation order, since tests pick entries by index and read the enabled
            // states as one string.
            m_Behaviours.push_back(behaviour);
        }
        return go;
    }

    // Calls a static script method and fails the test if an exception escapes it. A null result is
    // passed on, because it is also what a method without a return value gives; the typed variants
    // below build on this.
    static MonoObject* Static(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "ObjectServiceCalls", method);
        EXPECT_FALSE(invocation.method.IsEmpty()) << method;
        if (add)
            add(invocation.arguments);
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    static int StaticInt(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        MonoObject* result = Static(method, add);
        // Stands for a missing result, so that a failed call does not pass for a real count such
        // as 0 or 1.
        return result != nullptr ? *static_cast<const int32_t*>(gMonoFunctions.mono_object_unbox(result))
                                 : -999;
    }
    static bool StaticBool(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        MonoObject* result = Static(method, add);
        return result != nullptr &&
               *static_cast<const uint8_t*>(gMonoFunctions.mono_object_unbox(result)) != 0;
    }
    static std::string StaticString(const char* method,
                                    const std::function<void(ScriptingArguments&)>& add = {})
    {
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(Static(method, add)));
    }
    // Returns what the receivers wrote since the last call, with entries parted by "|". Reading
    // has a side effect: a second call in a row would not return the same entries.
    static std::string Journal()
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "CoroutineJournal", "Take");
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke()));
    }
    static MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // Gives the managed type object of a script class, which is what the script-side queries take
    // as an argument.
    MonoObject* Type(const char* scriptClass) { return scripting_class_get_object(ScriptClass(scriptClass)); }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<MonoScript*> m_Scripts;
    // After SetUp this holds root, child, marked, grand and sleeper at indices 0 to 4. Entries are
    // not removed when an object is destroyed, so they may be used only while their objects live.
    std::vector<MonoBehaviour*> m_Behaviours;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    GameObject* m_Grandchild = nullptr;
    GameObject* m_Sleeper = nullptr;
    // Outlives the root itself, so a test or TearDown can ask whether the root still exists.
    int32_t m_RootID = 0;
};

TEST_F(ObjectServicesTest, SendMessageMatchesTheArgumentToTheParameter)
{
    MonoObject* floatValue = nullptr;
    {
        float value = 2.7f;
        // The one boxed value 2.7 serves every row that sends a value. TakeInt receives it as 2,
        // which tells truncation from rounding to 3.
        floatValue = gMonoFunctions.mono_value_box(scripting_domain_get(), Common().floatSingle, &value);
    }
    // A null logged text is itself a demand: the row then requires that the log stays empty.
    struct Case
    {
        const char* method;
        bool withValue;
        const char* journal;
        const char* logged;
    };
    const Case cases[] = {
        // A float sent to an int parameter is truncated toward zero.
        {"TakeInt", true, "root:int2", nullptr},
        {"TakeTwo", true, "",
         "Failed to call function TakeTwo of class MessageReceiver\nCalling function TakeTwo with 1 "
         "parameter but "
         "the function requires 2."},
        // A method without parameters is called without the value.
        {"Hello", true, "root:hello", nullptr},
        {"Hello", false, "root:hello", nullptr},
        // Nobody has it: nothing is called and nothing is reported.
        {"Missing", true, "", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        LoggedEntries().clear();
        Static("Send",
               [&](ScriptingArguments& a)
               {
                   a.AddObject(Wrapper(m_Root));
                   a.AddString(c.method);
                   // Sending no value and sending null are the same thing here, so the rows
                   // without a value pass a null object.
                   a.AddObject(c.withValue ? floatValue : nullptr);
               });
        EXPECT_EQ(Journal(), c.journal);
        // The message streamed in the else branch is evaluated only when the check fails. The log
        // then has an entry, so front() is not called on an empty list.
        if (c.logged != nullptr)
            EXPECT_EQ(CountLogged(c.logged), 1);
        else
            EXPECT_TRUE(LoggedEntries().empty()) << LoggedEntries().front().message;
    }

    // An inactive game object receives nothing and the call says so.
    EXPECT_FALSE(SendScriptMessage(*m_Sleeper, "Hello", nullptr));
    // Both components on Child answer, in the order they were added. Grandchild does not, since a
    // plain message stays on its own game object.
    EXPECT_TRUE(SendScriptMessage(*m_Child, "Hello", nullptr));
    EXPECT_EQ(Journal(), "child:hello|marked:hello");
}

TEST_F(ObjectServicesTest, BroadcastGoesDownAndUpwardsGoesUpOverActiveObjects)
{
    Static("Broadcast",
           [&](ScriptingArguments& a)
           {
               a.AddObject(Wrapper(m_Root));
               a.AddString("Hello");
           });
    // Parents come before their children, and the components of one object stay together. Sleeper
    // is a child of Root as well, but it is inactive and so has no entry.
    EXPECT_EQ(Journal(), "root:hello|child:hello|marked:hello|grand:hello");
    Static("Upwards",
           [&](ScriptingArguments& a)
           {
               a.AddObject(Wrapper(m_Grandchild));
               a.AddString("Hello");
           });
    // Going up reverses the order of the objects but not of the components: child still comes
    // before marked.
    EXPECT_EQ(Journal(), "grand:hello|child:hello|marked:hello|root:hello");
    // A component sends to its game object.
    Static("SendFromComponent",
           [&](ScriptingArguments& a)
           {
               // Index 1 is the MessageReceiver on Child. The other component there receives the
               // message too, so the sender only selects the game object.
               a.AddObject(m_Behaviours[1]->GetInstance());
               a.AddString("Hello");
           });
    EXPECT_EQ(Journal(), "child:hello|marked:hello");
}

TEST_F(ObjectServicesTest, AReceiverThatDestroysItsGameObjectEndsTheMessage)
{
    // Two receivers are needed here: the first destroys the object, and the second would write to
    // the journal if the message carried on.
    GameObject* doomed =
        Node("Doomed", m_Root, {{"MessageReceiver", "first"}, {"MessageReceiver", "second"}});
    doomed->SetActiveBitInternal(true);
    doomed->Activate();
    // An inactive object receives no messages, so without this guard a failed activation would
    // look like a fault in message delivery.
    ASSERT_TRUE(doomed->IsActive());
    // The ID is read now because the pointer is no longer valid once the message has been sent.
    const int32_t doomedID = doomed->GetInstanceID();
    EXPECT_TRUE(SendScriptMessage(*doomed, "DestroySelf", nullptr)) << "a call destroyed the game object";
    // There is no entry from "second". Sending stops once the object is gone, yet it still reports
    // true because a receiver had been called.
    EXPECT_EQ(Journal(), "first:destroy");
    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
}

TEST_F(ObjectServicesTest, ScriptableObjectsAreCreatedByNameTypeOrConstructor)
{
    EXPECT_FALSE(StaticBool("CreateByName", [](ScriptingArguments& a) { a.AddString("Nope"); }));
    EXPECT_EQ(CountLogged("Instance of Nope couldn't be created because there is no script with that name."),
              1);
    // Cleared between attempts so that each count covers a single creation call.
    LoggedEntries().clear();
    // MessageReceiver exists as a script but is a component class, so it is refused with a
    // different message from the one for an unknown name.
    EXPECT_FALSE(StaticBool("CreateByName", [](ScriptingArguments& a) { a.AddString("MessageReceiver"); }));
    EXPECT_EQ(
        CountLogged("Instance of MessageReceiver couldn't be created. The the script class needs to derive "
                    "from ScriptableObject."),
        1);
    EXPECT_TRUE(StaticBool("CreateByName", [](ScriptingArguments& a) { a.AddString("ServiceAsset"); }));
    EXPECT_EQ(StaticInt("CreateAssetAndCountAwake"), 1);

    LoggedEntries().clear();
    // Using new is reported but still works: the call gives 1 and the message is logged once.
    EXPECT_EQ(StaticInt("CreateWithNew"), 1) << "the object made with new is adopted by a behaviour";
    EXPECT_EQ(
        CountLogged("ServiceAsset must be instantiated using the ScriptableObject.CreateInstance method "
                    "instead of new ServiceAsset."),
        1);
}

TEST_F(ObjectServicesTest, ScriptableObjectsMadeFromTheirClassAloneAreCopiedWithTheirFields)
{
    // This is the precondition of the whole test. With a registered script the copies below would
    // no longer show that the class alone is enough.
    ASSERT_EQ(Manager().GetMonoScriptManager().FindRuntimeScript(ScriptClass("RuntimeDefinition")), nullptr)
        << "the class has no registered script";
    MonoObject* source = Static("MakeDefinition");
    ASSERT_NE(source, nullptr);
    // Turns name, number and list contents into one line of text, so a single comparison covers
    // all the copied fields.
    auto describe = [&](MonoObject* definition)
    { return StaticString("Describe", [&](ScriptingArguments& a) { a.AddObject(definition); }); };
    ASSERT_EQ(describe(source), "Sword 7 sword sharp");
    const int32_t sourceID = Scripting::GetInstanceIDFromScriptingWrapper(source);

    for (const char* form : {"Copy", "CopyGeneric"})
    {
        SCOPED_TRACE(form);
        LoggedEntries().clear();
        MonoObject* copy = Static(form, [&](ScriptingArguments& a) { a.AddObject(source); });
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(LoggedEntries().empty());
        EXPECT_EQ(scripting_object_get_class(copy), ScriptClass("RuntimeDefinition"));
        // Only the name changes, by the "(Clone)" suffix; the number and the list entries match
        // the source.
        EXPECT_EQ(describe(copy), "Sword(Clone) 7 sword sharp");
        const int32_t copyID = Scripting::GetInstanceIDFromScriptingWrapper(copy);
        EXPECT_NE(copyID, 0);
        EXPECT_NE(copyID, sourceID);
        // The link is followed both ways: the wrapper's ID leads to a native behaviour, and that
        // behaviour's managed instance is the same wrapper. Its own non-zero ID shows that it does
        // not share the source's native object.
        MonoBehaviour* native = dynamic_zelva_object_cast<MonoBehaviour>(Object::IDToPointer(copyID));
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetInstance(), copy);
        EXPECT_EQ(native->GetGameObjectPtr(), nullptr);

        // The copy's fields are its own, and destroying it leaves the source.
        Static("SetValue",
               [&](ScriptingArguments& a)
               {
                   a.AddObject(copy);
                   a.AddInt(9);
               });
        // SetValue changes the number to 9 and also appends "v9" to the list. The source keeps its
        // two entries, so the list was copied and not shared by reference.
        EXPECT_EQ(describe(copy), "Sword(Clone) 9 sword sharp,v9");
        EXPECT_EQ(describe(source), "Sword 7 sword sharp");
        // TearDown collects only leftover ServiceAsset instances, so a copy of this class has to
        // be destroyed here.
        Object::DestroySingleObject(native);
        EXPECT_EQ(describe(source), "Sword 7 sword sharp");
    }

    // Destroying the source leaves a copy.
    MonoObject* copy = Static("Copy", [&](ScriptingArguments& a) { a.AddObject(source); });
    ASSERT_NE(copy, nullptr);
    // The source is destroyed through its native object, found by the ID saved earlier. Describing
    // the copy afterwards shows that it reads nothing through the source.
    Object::DestroySingleObject(Object::IDToPointer(sourceID));
    EXPECT_EQ(describe(copy), "Sword(Clone) 7 sword sharp");
    Object::DestroySingleObject(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(copy)));

    // The script method catches the exception and returns it as text. One that escaped would fail
    // the check in Static instead.
    EXPECT_EQ(StaticString("InstantiateNull"),
              "ArgumentException: The thing you want to instantiate is null.");
    EXPECT_EQ(StaticString("InstantiateNullGeneric"),
              "ArgumentException: The thing you want to instantiate is null.");
}

TEST_F(ObjectServicesTest, DestroyDisablesBehavioursOfTheObjectAndItsChildrenAtOnce)
{
    // Gives one digit for each behaviour, in creation order, so a single string shows the state of
    // the whole tree.
    auto enabled = [&]
    {
        std::string states;
        for (MonoBehaviour* behaviour : m_Behaviours)
            states += behaviour->GetEnabled() ? '1' : '0';
        return states;
    };
    // root, child, marked, grand, sleeper
    Static("DestroyNull");
    // This call leaves all five behaviours enabled, even those on the object it names, so at once
    // disabling does not apply to it.
    Static("DestroyLater", [&](ScriptingArguments& a) { a.AddObject(Wrapper(m_Child)); });
    EXPECT_EQ(enabled(), "11111");
    Static("DestroyNow", [&](ScriptingArguments& a) { a.AddObject(Wrapper(m_Root)); });
    // Position by position: root, child and marked are 0, grand is 1 and sleeper is 0. Sleeper
    // counts as a direct child although it is inactive; Grandchild is one level too deep.
    EXPECT_EQ(enabled(), "00010") << "the root's and its direct children's behaviours, not the grandchild's";
    // The delayed calls are not run in this test, so the root still exists here and goes in
    // TearDown.
    EXPECT_NE(Object::IDToPointer(m_RootID), nullptr) << "the destruction itself is a delayed call";
}

TEST_F(ObjectServicesTest, SearchesAndQueriesByManagedType)
{
    // Active scene objects only, or everything loaded.
    EXPECT_EQ(StaticInt("CountReceivers"), 4);
    // The four active ones are root, child, marked and grand; sleeper makes five. MarkedReceiver
    // is therefore counted as a MessageReceiver too.
    EXPECT_EQ(StaticInt("CountAllReceivers"), 5);
    // The search for a class that is not an engine object is reported in the log and does not
    // raise into the script.
    EXPECT_TRUE(StaticBool("FindPlainClass"));
    EXPECT_EQ(CountLogged("FindAllObjectsOfType: The type has to be derived from ZelvaEngine.Object. Type is "
                          "ObjectServiceCalls."),
              1);

    // A script component of a namespaced class without a runtime script, under the inactive
    // object (queries by name do not look at activity).
    GameObject* named = Node("Named", m_Sleeper, {{"Services.NamespacedReceiver", "named"}});
    // A row uses either the type or the name: a non-null name selects the query by name, and the
    // type is then ignored.
    struct Case
    {
        const char* what;
        GameObject* target;
        MonoObject* type;
        const char* name;
        const char* found;
    };
    const Case cases[] = {
        {"script class", m_Child, Type("MarkedReceiver"), nullptr, "MarkedReceiver"},
        {"interface", m_Child, Type("IMarked"), nullptr, "MarkedReceiver"},
        {"interface, no match", m_Root, Type("IMarked"), nullptr, "null"},
        {"engine class", m_Root, scripting_class_get_object(EngineClass("Transform")), nullptr, "Transform"},
        {"engine name", m_Root, nullptr, "Transform", "Transform"},
        {"script name", m_Child, nullptr, "MarkedReceiver", "MarkedReceiver"},
        {"unknown name", m_Child, nullptr, "Nope", "null"},
        // No runtime script has that name: the script components' full class names decide.
        {"namespaced name", named, nullptr, "Services.NamespacedReceiver", "NamespacedReceiver"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both script helpers return the class name of the component they found, or the text
        // "null" when there was none, so the two kinds of query share one expected column.
        const std::string found = c.name != nullptr ? StaticString("ByName",
                                                                   [&](ScriptingArguments& a)
                                                                   {
                                                                       a.AddObject(Wrapper(c.target));
                                                                       a.AddString(c.name);
                                                                   })
                                                    : StaticString("ByType",
                                                                   [&](ScriptingArguments& a)
                                                                   {
                                                                       a.AddObject(Wrapper(c.target));
                                                                       a.AddObject(c.type);
                                                                   });
        EXPECT_EQ(found, c.found);
    }

    // Recursive queries: an inactive child counts only with includeInactive.
    auto inChildren = [&](bool includeInactive)
    {
        return StaticInt("InChildren",
                         [&](ScriptingArguments& a)
                         {
                             a.AddObject(Wrapper(m_Root));
                             a.AddObject(Type("MessageReceiver"));
                             a.AddBoolean(includeInactive);
                         });
    };
    // The four are root, child, marked and grand, so the search covers the starting object itself
    // and all levels below it, not just its direct children.
    EXPECT_EQ(inChildren(false), 4);
    // Two more than before: sleeper, and the named receiver created above beneath it. The
    // namespaced class therefore also counts as a MessageReceiver.
    EXPECT_EQ(inChildren(true), 6);
    // Starts at the given object and goes up: grand, then child and marked, then root. Sleeper is
    // not on that path.
    EXPECT_EQ(StaticInt("InParents",
                        [&](ScriptingArguments& a)
                        {
                            a.AddObject(Wrapper(m_Grandchild));
                            a.AddObject(Type("MessageReceiver"));
                        }),
              4);
    // A list longer than the result keeps its array; its count becomes the number found.
    EXPECT_EQ(StaticInt("IntoList", [&](ScriptingArguments& a) { a.AddObject(Wrapper(m_Child)); }), 21);

    // A null type raises into the script.
    EXPECT_EQ(StaticString("NullTypeQuery", [&](ScriptingArguments& a) { a.AddObject(Wrapper(m_Root)); }),
              "Type cannot be null.");
}
} // namespace
