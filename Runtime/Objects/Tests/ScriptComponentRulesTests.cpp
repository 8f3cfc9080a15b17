// The component rules of script components, with a scripting bridge of fake script classes:
// the checks of the script's type, single inclusion and required types when adding, the
// script dependents when removing, and destruction of a script component that is already
// being destroyed.

#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
// Script components share this one engine class ID. Which fake class a component stands for is
// found in the scriptOf map of the bridge.
constexpr ClassIDType kScript = 114;

// A fake managed class. Its script, when it has one, is the class itself seen as an opaque
// script handle: the object model passes scripts back to the bridge without touching them.
struct FakeClass
{
    std::string name;
    std::string nameSpace;
    // Queries for kinship, required types and single inclusion walk this chain upwards, so rules
    // set on a base also hold for classes derived from it.
    FakeClass* base = nullptr;
    bool hasScript = true;
    // Derived from the script component class: a script can be made for it.
    bool scriptComponent = true;
    // Zero marks a usable script; the other values that the tests use make the rules refuse it,
    // each with its message.
    int typeCode = 0;
    bool editor = false;
    // When left empty, the class name serves as the script name. Setting both shows which of the
    // two a message uses.
    std::string scriptName;
    // May contain null entries, which the rules are expected to pass over.
    std::vector<FakeClass*> required;
    bool disallowMultiple = false;
};

// Holds what the function table below answers from. Lambdas that become plain function pointers
// cannot capture, so they reach this state through s_Bridge.
struct FakeBridge
{
    std::map<ClassIDType, FakeClass*> engineClasses;
    std::map<std::string, FakeClass*> byName;
    // Says which class a component is bound to. A component without an entry has a null class and
    // an empty name.
    std::map<const Component*, FakeClass*> scriptOf;
    std::set<const Component*> destroying;
    // Records bindings in call order, so a test can check that a required script is bound before
    // the one that requires it.
    std::vector<std::string> bindings;
    bool destroyOnBind = false;
};
// Points at the bridge of the running fixture. It is set before the function table is installed
// and cleared after the table has been replaced.
FakeBridge* s_Bridge = nullptr;

FakeClass* Fake(void* klass)
{
    return static_cast<FakeClass*>(klass);
}
FakeClass* FakeOfScript(Object* script)
{
    return reinterpret_cast<FakeClass*>(script);
}

// The table is filled by position, so the order of the functions must match the members of
// ScriptComponentFunctions. The functions look up their data at the time of the call, and changes
// a test makes later take effect at once.
const ScriptComponentFunctions kFakeFunctions = {
    [](void* klass) -> Object*
    { return Fake(klass)->hasScript ? reinterpret_cast<Object*>(klass) : nullptr; },
    [](Object* script) { return FakeOfScript(script)->typeCode; },
    [](Object* script) { return FakeOfScript(script)->editor; },
    [](Object* script)
    {
        FakeClass* klass = FakeOfScript(script);
        return klass->scriptName.empty() ? klass->name : klass->scriptName;
    },
    [](void* klass) { return Fake(klass)->name.c_str(); },
    [](void* klass) { return Fake(klass)->nameSpace.c_str(); },
    [](void* klass, void* base)
    {
        // The walk starts at the class itself, so a class counts as its own kind. A null class
        // matches nothing.
        for (FakeClass* c = Fake(klass); c != nullptr; c = c->base)
            if (c == base)
                return true;
        return false;
    },
    [](void* klass, std::vector<void*>& types)
    {
        // The list handed in is replaced, not extended. A class's own requirements come first,
        // then those of its base: for NeedsBase that is DerivedPlayer, followed by Player, null,
        // Plain and Rigidbody.
        types.clear();
        for (FakeClass* c = Fake(klass); c != nullptr; c = c->base)
            types.insert(types.end(), c->required.begin(), c->required.end());
    },
    [](void* klass) -> void*
    {
        // The walk does not stop at the first hit, so the topmost restricting class wins. For
        // DerivedSingle the answer is Single, the class that carries the rule.
        FakeClass* result = nullptr;
        for (FakeClass* c = Fake(klass); c != nullptr; c = c->base)
            if (c->disallowMultiple)
                result = c;
        return result;
    },
    [](ClassIDType classID) -> void*
    {
        auto found = s_Bridge->engineClasses.find(classID);
        return found != s_Bridge->engineClasses.end() ? found->second : nullptr;
    },
    [](const char* name) -> void*
    {
        auto found = s_Bridge->byName.find(name);
        return found != s_Bridge->byName.end() ? found->second : nullptr;
    },
    [](Component& component) -> void*
    {
        auto found = s_Bridge->scriptOf.find(&component);
        return found != s_Bridge->scriptOf.end() ? found->second : nullptr;
    },
    [](Component& component)
    {
        auto found = s_Bridge->scriptOf.find(&component);
        return found != s_Bridge->scriptOf.end() ? found->second->name : std::string();
    },
    [](Component& component) { return s_Bridge->destroying.count(&component) != 0; },
    [](Component& component, Object* script, void* klass)
    {
        // The class is recorded before anything else happens. A binding without a script handle is
        // logged by its bare name, so "Loose" and "Loose+script" can be told apart.
        s_Bridge->scriptOf[&component] = Fake(klass);
        s_Bridge->bindings.push_back(Fake(klass)->name + (script != nullptr ? "+script" : ""));
        if (s_Bridge->destroyOnBind)
        {
            // The map entry goes first, because the component's address is no longer a valid key
            // once it is destroyed. Nothing may touch the component after the next call.
            s_Bridge->scriptOf.erase(&component);
            Zelva::DestroyObjectHighLevel(&component);
        }
    },
    [](void* klass) -> Object*
    {
        // A null result tells the rules that the class can never be a script component, and leads
        // to the "neither an engine component nor a script" refusal.
        if (!Fake(klass)->scriptComponent)
            return nullptr;
        // The change stays with the class, so later queries for its script find one.
        Fake(klass)->hasScript = true;
        return reinterpret_cast<Object*>(klass);
    },
    nullptr,
};

// Installs the fake bridge around each test and offers helpers to build game objects. Objects made
// with Thing are remembered and destroyed by TearDown, while the bridge is still in place.
class ScriptComponentRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGameObjectClasses();
        objtest::LoggedMessages().clear();
        s_Bridge = &m_Bridge;
        // The table in use before is kept and put back by TearDown, so other tests in the same
        // process are not affected.
        m_Previous = SetScriptComponentFunctions(&kFakeFunctions);

        m_Rigidbody.name = "Rigidbody";
        m_Rigidbody.nameSpace = "ZelvaEngine";
        m_Collider.name = "Collider";
        // The lower-case namespace is deliberate test data: the class is still expected to be
        // treated as an engine class, as the "abstract" row further down shows. It has no entry in
        // engineClasses either.
        m_Collider.nameSpace = "zelvaengine";
        m_Transform.name = "Transform";
        m_Transform.nameSpace = "ZelvaEngine";
        m_Bridge.engineClasses[4] = &m_Transform;
        m_Bridge.engineClasses[54] = &m_Rigidbody;
        // The player classes have no namespace and stand for user scripts. DerivedPlayer exists to
        // show that a derived script can satisfy a requirement for Player.
        m_Player.name = "Player";
        m_DerivedPlayer.name = "DerivedPlayer";
        m_DerivedPlayer.base = &m_Player;
    }
    void TearDown() override
    {
        // Destruction may ask the bridge about a component, so the objects go before the function
        // table and s_Bridge are taken away.
        for (GameObject* go : m_Objects)
            DestroyWithComponents(go);
        SetScriptComponentFunctions(m_Previous);
        s_Bridge = nullptr;
    }

    // Components are attached directly, without asking CanAddComponent, so a test can set up any
    // starting state. Engine components come first: Thing({4, 54}, {&a, &b}) has a at index 2 and
    // b at index 3.
    GameObject* Thing(std::initializer_list<ClassIDType> native,
                      std::initializer_list<FakeClass*> scripts = {})
    {
        GameObject* go = NewGameObject("Thing");
        m_Objects.push_back(go);
        for (ClassIDType id : native)
            GameObject::AddComponentInternal(*go, *NewComponent(id, "n"));
        for (FakeClass* klass : scripts)
            AddScript(*go, klass);
        return go;
    }
    Component* AddScript(GameObject& go, FakeClass* klass)
    {
        Component* component = NewComponent(kScript, "s");
        // The class is entered before the component is attached, so that a question to the bridge
        // during attachment already finds the answer.
        m_Bridge.scriptOf[component] = klass;
        GameObject::AddComponentInternal(go, *component);
        return component;
    }

    // The plan as "classID" or "114:Name" entries.
    static std::vector<std::string> Plan(const ComponentPlan& plan)
    {
        std::vector<std::string> entries;
        for (const ComponentPlanEntry& entry : plan)
            entries.push_back(entry.second != nullptr
                                  ? std::to_string(entry.first) + ":" + Fake(entry.second)->name
                                  : std::to_string(entry.first));
        return entries;
    }

    // A new fixture object is made for each test, so the bridge and the fake classes start afresh
    // and changes to them do not carry over.
    FakeBridge m_Bridge;
    const ScriptComponentFunctions* m_Previous = nullptr;
    std::vector<GameObject*> m_Objects;
    FakeClass m_Transform, m_Rigidbody, m_Collider, m_Player, m_DerivedPlayer;
};

TEST_F(ScriptComponentRulesTest, ScriptTypeCodesRefuseWithTheirOwnMessages)
{
    struct Case
    {
        int code;
        bool editor;
        const char* message; // empty: accepted
    };
    // The editor flag decides the message for code -1 alone: with -3 the file name message wins
    // although the flag is set. Codes -2 and 1 both give the general "needs to derive" text.
    const Case cases[] = {
        {0, false, ""},
        // Usable scripts pass even when they are editor scripts.
        {0, true, ""},
        {-3, true,
         "Can't add script behaviour MyScript. The scripts file name does not match the name of the class "
         "defined in the script!"},
        {-1, true,
         "Can't add script behaviour MyScript because it is an editor script. To attach a script it needs "
         "to be outside the 'Editor' folder."},
        {-1, false,
         "Script MyScript has not finished compilation yet. Please wait until compilation of the script "
         "has finished and try again."},
        {-4, false, "Can't add script behaviour MyScript. The script class can't be abstract!"},
        {-5, false, "Can't add script behaviour MyScript. The script can't be an interface!"},
        {-6, false, "Can't add script behaviour MyScript. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour MyScript. The script needs to derive from MonoBehaviour!"},
        {1, false, "Can't add script behaviour MyScript. The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        FakeClass klass;
        klass.name = "MyClass";
        klass.scriptName = "MyScript";
        klass.typeCode = c.code;
        klass.editor = c.editor;
        // A new game object and empty plans for each row keep one row's outcome from influencing
        // the next.
        GameObject* go = Thing({4});
        ComponentPlan result, pending;
        std::string error;
        const bool ok = CanAddComponent(*go, kScript, &klass, result, pending, &error);
        // The call must succeed exactly when the row's message is empty, so one table covers
        // accepted and refused scripts.
        EXPECT_EQ(ok, c.message[0] == '\0') << c.code << " " << error;
        EXPECT_EQ(error, c.message) << c.code;
        if (ok)
        {
            // The plan carries the class, hence "MyClass", whereas the messages above speak of the
            // script, "MyScript".
            EXPECT_EQ(Plan(result), (std::vector<std::string>{"114:MyClass"}));
        }
    }
    // Without a script there is nothing to check.
    FakeClass noScript;
    noScript.name = "Loose";
    noScript.hasScript = false;
    // This code would be refused as an abstract class if it were asked for. Acceptance shows that
    // the type check is skipped when there is no script.
    noScript.typeCode = -4;
    ComponentPlan result, pending;
    // The error string is optional: null is accepted here.
    EXPECT_TRUE(CanAddComponent(*Thing({4}), kScript, &noScript, result, pending, nullptr));
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

// Single inclusion covers the whole family below the restricting class, in both directions: base
// present and derived added, and the reverse.
TEST_F(ScriptComponentRulesTest, SingleInclusionNamesTheExistingAndTheRestrictingClass)
{
    FakeClass single, derived, other;
    single.name = "Single";
    single.disallowMultiple = true;
    derived.name = "DerivedSingle";
    derived.base = &single;
    other.name = "Other";

    std::string error;
    ComponentPlan result, pending;
    // The unrelated script stands before Single, so the search has to go past a component that
    // does not conflict.
    GameObject* withSingle = Thing({4}, {&other, &single});
    EXPECT_FALSE(CanAddComponent(*withSingle, kScript, &derived, result, pending, &error));
    EXPECT_EQ(error,
              "Can't add 'DerivedSingle' to Thing because a 'Single' is already added to the game object!");

    // Both lists are filled by the call, and pending entries count as present in later checks, so
    // leftovers could change the next result.
    result.clear();
    pending.clear();
    GameObject* withDerived = Thing({4}, {&derived});
    // The existing component is a DerivedSingle while the rule belongs to Single. Since the names
    // differ, the message gains a second line that names the restricting class; in the case above
    // they are the same and the line is absent.
    EXPECT_FALSE(CanAddComponent(*withDerived, kScript, &single, result, pending, &error));
    EXPECT_EQ(error, "Can't add 'Single' to Thing because a 'DerivedSingle' is already added to the game "
                     "object!\nA GameObject can only contain one 'Single' component");

    // Other scripts, and classes without the rule, do not count.
    result.clear();
    pending.clear();
    EXPECT_TRUE(CanAddComponent(*Thing({4}, {&other}), kScript, &derived, result, pending, &error));
    result.clear();
    pending.clear();
    // A second Other is allowed beside the one already there, since neither it nor a base of it
    // restricts the count.
    EXPECT_TRUE(CanAddComponent(*withSingle, kScript, &other, result, pending, &error));
}

TEST_F(ScriptComponentRulesTest, RequiredTypesArePlannedBeforeTheScriptInDeclarationOrder)
{
    FakeClass plain, needs, needsBase, cycleA, cycleB, needsAbstract, needsConflicting, notComponent,
        needsNotComponent;
    plain.name = "Plain";
    plain.hasScript = false;
    notComponent.name = "Settings";
    notComponent.nameSpace = "Game";
    notComponent.hasScript = false;
    // Cannot be turned into a script, so requiring it has to fail. It differs from Plain, which
    // has no script either but can be given one.
    notComponent.scriptComponent = false;
    needsNotComponent.name = "NeedsSettings";
    needsNotComponent.required = {&m_Player, &notComponent};
    needs.name = "Needs";
    needs.required = {&m_Player, nullptr, &plain, &m_Rigidbody};
    needsBase.name = "NeedsBase";
    needsBase.required = {&m_DerivedPlayer};
    needsBase.base = &needs;
    cycleA.name = "CycleA";
    cycleB.name = "CycleB";
    // The two classes require each other. Planning ends because a class that is already pending
    // counts as present when the circle comes back to it.
    cycleA.required = {&cycleB};
    cycleB.required = {&cycleA};
    needsAbstract.name = "NeedsAbstract";
    needsAbstract.required = {&m_Collider};
    needsConflicting.name = "NeedsConflicting";
    needsConflicting.required = {&m_Rigidbody};

    struct Case
    {
        const char* what;
        FakeClass* add;
        std::vector<ClassIDType> native;
        std::vector<FakeClass*> scripts;
        std::vector<std::string> plan;
        const char* message;
    };
    // In an accepted plan the class being added comes last, behind what it requires. In a refusal
    // the requirements that were fine do not help: NeedsSettings fails on its second type although
    // Player could be added.
    const Case cases[] = {
        // A null entry is passed over; a script class without a script gets one.
        {"empty", &needs, {4}, {}, {"114:Player", "114:Plain", "54", "114:Needs"}, ""},
        // A derived script already present meets the requirement; so does a component whose
        // managed class is the required engine class.
        {"met", &needs, {4, 54}, {&m_DerivedPlayer}, {"114:Plain", "114:Needs"}, ""},
        // The class's own requirements come before its base's; DerivedPlayer then meets
        // Player through the pending list.
        {"bases", &needsBase, {4}, {}, {"114:DerivedPlayer", "114:Plain", "54", "114:NeedsBase"}, ""},
        {"cycle", &cycleA, {4}, {}, {"114:CycleB", "114:CycleA"}, ""},
        {"abstract",
         &needsAbstract,
         {4},
         {},
         {},
         "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "},
        {"conflict",
         &needsConflicting,
         {4, 50},
         {},
         {},
         "Can't add component 'Rigidbody' to Thing because it conflicts with the existing 'Rigidbody2D' "
         "derived "
         "component!"},
        {"not a component",
         &needsNotComponent,
         {4},
         {},
         {},
         "Can't add 'NeedsSettings' to Thing because the type 'Game.Settings' it requires is neither an "
         "engine component nor a script derived from MonoBehaviour."},
    };
    // The classes are shared by the rows. Once a script has been made for Plain, later rows find
    // it with one, and their expected plans are the same either way.
    for (const Case& c : cases)
    {
        GameObject* go = Thing({});
        // The component IDs come from a vector in the row, which cannot be turned into the
        // initializer list that Thing takes, so they are added one by one.
        for (ClassIDType id : c.native)
            GameObject::AddComponentInternal(*go, *NewComponent(id, "n"));
        for (FakeClass* klass : c.scripts)
            AddScript(*go, klass);
        ComponentPlan result, pending;
        std::string error;
        const bool ok = CanAddComponent(*go, kScript, c.add, result, pending, &error);
        EXPECT_EQ(ok, c.message[0] == '\0') << c.what << ": " << error;
        // A refusal is compared by prefix: rfind with position 0 can match only at the start. The
        // "abstract" message goes on after its last "or", and its remainder is left open here.
        if (ok)
            EXPECT_EQ(Plan(result), c.plan) << c.what;
        else
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
    }
}

TEST_F(ScriptComponentRulesTest, EngineRequirementWithoutABoundManagedClassIsFoundByItsClassID)
{
    // The managed class table knows no rigid body: the existing one is still seen.
    m_Bridge.engineClasses.erase(54);
    FakeClass needs;
    needs.name = "Needs";
    needs.required = {&m_Rigidbody};
    ComponentPlan result, pending;
    std::string error;
    EXPECT_TRUE(CanAddComponent(*Thing({4, 54}), kScript, &needs, result, pending, &error)) << error;
    // The plan has no "54" entry, so the rigid body was recognised as present even though the
    // bridge returns no class for it.
    EXPECT_EQ(Plan(result), (std::vector<std::string>{"114:Needs"}));
}

TEST_F(ScriptComponentRulesTest, RemovalNamesScriptDependentsUnlessAnotherComponentMeetsThem)
{
    FakeClass needsBody, needsPlayer;
    needsBody.name = "NeedsBody";
    needsBody.required = {&m_Rigidbody};
    needsPlayer.name = "NeedsPlayer";
    needsPlayer.required = {&m_Player};

    // The order is transform 0, rigid body 1, NeedsBody 2, Player 3, NeedsPlayer 4; the index
    // lookups below depend on it.
    GameObject* go = Thing({4, 54}, {&needsBody, &m_Player, &needsPlayer});
    Component* rigidbody = go->GetComponentPtrAtIndex(1);
    Component* player = go->GetComponentPtrAtIndex(3);
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*rigidbody, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because NeedsBody (Script) depends on it");
    EXPECT_FALSE(CanRemoveComponent(*player, &error));
    EXPECT_EQ(error, "Can't remove Player (Script) because NeedsPlayer (Script) depends on it");
    // The dependents themselves may go.
    EXPECT_TRUE(CanRemoveComponent(*go->GetComponentPtrAtIndex(2), &error));
    // The string still held the refusal from the call before, so an empty one shows that success
    // clears it.
    EXPECT_TRUE(error.empty());

    // A derived script meets the requirement as well: the player has no dependent then.
    Component* derived = AddScript(*go, &m_DerivedPlayer);
    // Removing Player now leaves DerivedPlayer, which still satisfies NeedsPlayer.
    EXPECT_TRUE(CanRemoveComponent(*player, &error)) << error;
    // And the derived one, being its own kind, is carried by the player.
    EXPECT_TRUE(CanRemoveComponent(*derived, &error)) << error;

    // Two scripts of the same class: one may go even though the requirement names it.
    GameObject* twice = Thing({4}, {&m_Player, &m_Player, &needsPlayer});
    // Index 1 is the first of the two players; the second remains and meets the requirement.
    EXPECT_TRUE(CanRemoveComponent(*twice->GetComponentPtrAtIndex(1), &error)) << error;
}

TEST_F(ScriptComponentRulesTest, AddingByNameProducesThePlanAndBindsEachScript)
{
    // The script component class gets a factory of recording components for this test.
    Object::RTTI* record = Object::ClassIDToRTTI(kScript);
    ASSERT_NE(record, nullptr);
    const Object::FactoryFunction previousFactory = record->factory;
    // Without captures the lambda converts to the plain function type of the factory. Components
    // it makes are TestComponents under the script class ID, so no real script component is
    // needed.
    record->factory = [](MemLabelId, ObjectCreationMode) -> Object*
    {
        void* memory = malloc_internal(sizeof(TestComponent), 16, kMemBaseObject, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        return new (memory) TestComponent(kScript, "produced");
    };
    FakeClass needs, loose;
    needs.name = "Needs";
    needs.required = {&m_Player};
    loose.name = "Loose";
    loose.hasScript = false;
    // The map knows the bare names. The first call below asks for "ZelvaEngine.Needs" and finds
    // this entry, so the namespace prefix is removed before the bridge is asked.
    m_Bridge.byName["Needs"] = &needs;
    m_Bridge.byName["Loose"] = &loose;

    GameObject* go = Thing({4});
    std::string error;
    Component* added = AddComponent(*go, "ZelvaEngine.Needs", &error);
    ASSERT_NE(added, nullptr) << error;
    // Three components: the transform, the required Player and Needs itself.
    EXPECT_EQ(go->GetComponentCount(), 3);
    // The component returned is the one that was asked for, not the Player added on its behalf.
    EXPECT_EQ(m_Bridge.scriptOf[added], &needs);
    EXPECT_EQ(m_Bridge.bindings, (std::vector<std::string>{"Player+script", "Needs+script"}));
    // A class without a script is bound by its class alone.
    m_Bridge.bindings.clear();
    EXPECT_NE(AddComponent(*go, "Loose", &error), nullptr);
    EXPECT_EQ(m_Bridge.bindings, (std::vector<std::string>{"Loose"}));

    // A script that destroys its own component while it is bound: null, nothing left behind.
    m_Bridge.destroyOnBind = true;
    // Four components at this point. The failed call must leave four: the new component was
    // attached, bound and destroyed within it, and its address is not returned.
    const int count = go->GetComponentCount();
    EXPECT_EQ(AddComponent(*go, "Loose", &error), nullptr);
    EXPECT_EQ(go->GetComponentCount(), count);
    m_Bridge.destroyOnBind = false;

    // Unknown names still give the engine's message.
    EXPECT_EQ(AddComponent(*go, "Nothing", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Nothing' doesn't exist!");
    record->factory = previousFactory;
}

// A script component marked as being destroyed survives a second request with a logged message;
// without the mark the same call removes it.
TEST_F(ScriptComponentRulesTest, DestroyingAScriptComponentWhoseDestructionBegunIsRefused)
{
    GameObject* go = Thing({4}, {&m_Player});
    Component* script = go->GetComponentPtrAtIndex(1);
    // The ID is taken while the component is alive. After destruction the pointer must not be
    // followed, but the ID can still be looked up.
    const int32_t id = script->GetInstanceID();
    m_Bridge.destroying.insert(script);
    Zelva::DestroyObjectHighLevel(script);
    EXPECT_EQ(
        CountLogged("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                    "OnDisable or OnDestroy."),
        1);
    // The refusal has no side effects: the component is still registered under its ID and still in
    // the list of its game object.
    EXPECT_EQ(Object::IDToPointer(id), script);
    EXPECT_EQ(go->GetComponentCount(), 2);

    // Not marked: it goes.
    m_Bridge.destroying.clear();
    Zelva::DestroyObjectHighLevel(script);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Just the transform is left, so destruction also took the component out of the list.
    EXPECT_EQ(go->GetComponentCount(), 1);
}
} // namespace
